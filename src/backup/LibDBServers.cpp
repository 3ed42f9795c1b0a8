// The servers around the database jobs.
#include "LibDBServers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include <firebird/Interface.h>

#include "LibDBFiles_p.h"
#include "LibDBJobLock.h"
#include "LibServices.h"
#include "Processes.h"
#include "d3Firebird.h"
#include "g3Paths.h"
#include "u3Classes.h"
#include "u3ProcUtils.h"
#include "u3ServUtils.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace tool {

namespace {

constexpr double kProgramWaitDays = 0.000115;
// How long a database server asked to stop may still be seen running.
constexpr int kStoppingWaitMs = 5000;

std::mutex gSourceLock;
std::function<TStoppedServerList()> gSuiteSource;

using dbfiles::BareName;

}  // namespace

void SetSuiteServerSource(std::function<TStoppedServerList()> source) {
    std::lock_guard<std::mutex> lock(gSourceLock);
    gSuiteSource = std::move(source);
}

TStoppedServerList SuiteServersFromRegistry() {
    u3::TStringList text;
    ReadServerList(text);
    const std::string guardian = g3::NativePath(g3::GetGuardianExeName());
    if (!guardian.empty() && u3::FileExists(guardian))
        text.Add(std::string(g3::ini::GuardianExeName) + "=" + u3::ChangeFileExt(guardian, ".ini"));
    TStoppedServerList list;
    if (text.Count() == 0) return list;
    Te3ServerList servers;
    BuildServerList(servers, text, false);
    for (const auto& server : servers)
        list.push_back({server->RunState, server->ServiceName, server->ExePath, server->ProcessId, {}});
    return list;
}

void StopSuiteServers(TStoppedServerList& list) {
    {
        std::lock_guard<std::mutex> lock(gSourceLock);
        list = gSuiteSource ? gSuiteSource() : SuiteServersFromRegistry();
    }
    for (const TStoppedServer& s : list) {
        try {
            switch (s.RunState) {
                case 1:
                    u3::StopProcessExecute(s.ProcessId, kProgramWaitDays, s.ExePath);
                    break;
                case 2:
                    u3::StopService(s.ServiceName);
                    break;
                case 3: {
                    u3::StopService(s.ServiceName);
                    // One attempt per remaining instance: a process that does not end is
                    // not asked again.
                    std::vector<std::uint32_t> asked;
                    for (;;) {
                        const std::uint32_t pid = u3::FindProgramProcessId(s.ExePath);
                        if (pid == 0 || std::find(asked.begin(), asked.end(), pid) != asked.end())
                            break;
                        asked.push_back(pid);
                        u3::StopProcessExecute(pid, kProgramWaitDays, s.ExePath);
                    }
                    break;
                }
                default:
                    break;
            }
        } catch (const std::exception& e) {
            u3::LogError("StopSuiteServers", e.what());
        }
    }
}

void StartSuiteServers(TStoppedServerList& list) {
    std::string failures;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        try {
            if (it->RunState == 1)
                u3::StartExecute(it->ExePath, "/a /q", true);
            else if (it->RunState == 2 || it->RunState == 3)
                u3::StartService(it->ServiceName, "", "", -1, false);
        } catch (const std::exception& e) {
            u3::LogError("StartSuiteServers", e.what());
            failures += (failures.empty() ? "" : "\r\n") + std::string(e.what());
        }
    }
    if (!failures.empty()) throw u3::Exception(failures);
}

namespace {

// The database server's programs: the Windows ones by name; here the guardian of the Firebird
// server ("fbguard", which stops and restarts its server), else the server alone.
bool IsWindowsServerName(const std::string& name) {
    return platform::SameExecutable(name, "ibserver.exe") ||
           platform::SameExecutable(name, "fbserver.exe");
}

// The arguments a stopped server is started with again.
std::string ServerStartParameters(const std::string& path) {
    const std::string name = BareName(path);
    if (name == "fbguard") return "-daemon -forever";  // as the packaging's service unit does
    if (name == "firebird") return "";
    return "-a";
}
std::string StoppedServerRecord() {
    return g3::GetDataDir() + "dbserver.stopped";
}

// Only this user may read or write the record (the next job starts what it names): it is made
// with those rights, never wider for a moment. A record of an earlier stop is replaced whole.
void WriteStoppedRecord(const TStoppedServerList& list) {
    std::string text;
    for (const TStoppedServer& s : list)
        text += std::to_string(s.RunState) + "\t" + s.ServiceName + "\t" + s.ExePath + "\t" +
                s.User + "\n";
    std::error_code ec;
    std::filesystem::create_directories(g3::GetDataDir(), ec);
    const std::string path = StoppedServerRecord();
    ::unlink(path.c_str());
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (std::size_t at = 0; written && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) at += static_cast<std::size_t>(n);
    }
    if (written) written = ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!written) u3::LogError("StopDatabaseServer", "Cannot write " + path);
}

// The record is read back only when it is a plain file of this user or root that nobody else
// may write; `why` says what is wrong with it otherwise.
bool TrustedRecord(const std::string& path, std::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode))
        why = "it is not a plain file";
    else if (st.st_uid != ::geteuid() && st.st_uid != 0)
        why = "it belongs to user " + std::to_string(st.st_uid);
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = "others may write it";
    return why.empty();
}

// The folders of the installed database server's programs, as the client library knows them.
std::vector<std::string> ServerProgramFolders() {
    std::vector<std::string> folders;
    try {
        Firebird::IConfigManager* config = Firebird::fb_get_master_interface()->getConfigManager();
        for (unsigned code :
             {Firebird::IConfigManager::DIR_SBIN, Firebird::IConfigManager::DIR_BIN})
            if (const char* dir = config->getDirectory(code); dir && *dir) folders.push_back(dir);
    } catch (...) {
    }
    return folders;
}

// The canonical path of a file, empty when it does not exist.
std::string RealPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? std::string() : real.string();
}

// The programs of the installed database server that may be started from the record: its
// guardian and its server, in the folders the client library names for them.
bool IsInstalledServerProgram(const std::string& path) {
    const std::string real = RealPath(path);
    if (real.empty()) return false;
    for (const std::string& dir : ServerProgramFolders())
        for (const char* name : {"fbguard", "firebird"})
            if (RealPath(u3::IncludeSlash(dir) + name) == real) return true;
    return false;
}

// A service of the record is started only while its registration is still the database
// server's one (the rule by which it was stopped).
bool IsDatabaseServerService(const std::string& name) {
    for (const char* part : {"ibserver.exe", "fbserver.exe"}) {
        u3::TStringList services;
        u3::GetServiceList(part, services, u3::kServiceActive | u3::kServiceInactive);
        for (int i = 0; i < services.Count(); ++i)
            if (services[i] == name) return true;
    }
    return false;
}

// Starts one stopped server program as the user it ran as, and waits until it runs.
void StartServerProgram(const TStoppedServer& s) {
    const std::string parameters = ServerStartParameters(s.ExePath);
    if (platform::StartsAsUser(s.User)) {
        platform::StartAsUser(s.User, s.ExePath, u3::SplitParameters(parameters));
        for (int i = 0; i < 100 && u3::FindProgramProcessId(s.ExePath) == 0; ++i) u3::Sleep(100);
        if (u3::FindProgramProcessId(s.ExePath) == 0)
            throw u3::Exception("The error occurred while trying to start " + s.ExePath);
        return;
    }
    u3::StartExecute(s.ExePath, parameters, true);
}

}  // namespace

void StopDatabaseServer(TStoppedServerList& list) {
    // Kept to the embedded engine, the tool has no database server to stop.
    if (!d3::LocalServerAllowed()) return;
    std::vector<platform::ProcessInfo> processes;
    try {
        processes = platform::Processes().List();
    } catch (const std::exception& e) {
        u3::LogError("StopDatabaseServer", e.what());
    }
    bool guardian = false;
    for (const platform::ProcessInfo& p : processes) guardian |= p.name == "fbguard";
    for (const platform::ProcessInfo& p : processes) {
        const bool wanted = IsWindowsServerName(p.name) || p.name == "fbguard" ||
                            (!guardian && p.name == "firebird");
        if (wanted && !p.path.empty())
            list.push_back({1, "", p.path, p.pid, platform::ProcessUserName(p.pid)});
    }
    for (const char* part : {"ibserver.exe", "fbserver.exe"}) {
        u3::TStringList services;
        u3::GetServiceList(part, services, u3::kServiceActive);
        for (int i = 0; i < services.Count(); ++i) list.push_back({2, services[i], "", 0, ""});
    }
    if (list.empty()) return;
    WriteStoppedRecord(list);
    for (const TStoppedServer& s : list) {
        if (s.RunState == 1)
            u3::StopProcessExecute(s.ProcessId, kProgramWaitDays, s.ExePath);
        else if (s.RunState == 2)
            u3::StopService(s.ServiceName);
    }
}

void StartDatabaseServer(TStoppedServerList& list) {
    std::string failures;
    for (const TStoppedServer& s : list) {
        try {
            if (s.RunState == 1)
                StartServerProgram(s);
            else if (s.RunState == 2)
                u3::StartService(s.ServiceName, "", "", -1, false);
        } catch (const std::exception& e) {
            u3::LogError("StartDatabaseServer", e.what());
            failures += (failures.empty() ? "" : "\r\n") + std::string(e.what());
        }
    }
    if (!list.empty() && failures.empty()) ::unlink(StoppedServerRecord().c_str());
    if (!failures.empty()) throw u3::Exception(failures);
}

void StartRecordedDatabaseServers() {
    const std::string record = StoppedServerRecord();
    std::string why;
    if (!TrustedRecord(record, why)) {
        if (!why.empty())
            u3::LogError("RestartStoppedDatabaseServer", record + " is ignored: " + why);
        return;
    }
    std::string text;
    if (!u3::ReadFileText(record, text)) return;
    // Only whole lines count: a record cut while it was written ends inside its last line.
    const std::size_t end = text.find_last_of('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    TStoppedServerList list;
    for (const std::string& line : u3::SplitLines(text)) {
        std::vector<std::string> f;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (f.size() != 4 || (f[0] != "1" && f[0] != "2")) continue;
        TStoppedServer s{f[0] == "1" ? 1 : 2, f[1], f[2], 0, f[3]};
        if (s.RunState == 1 ? !IsInstalledServerProgram(s.ExePath)
                            : !IsDatabaseServerService(s.ServiceName)) {
            u3::LogError("RestartStoppedDatabaseServer",
                         "Not the database server, not started: " +
                             (s.RunState == 1 ? s.ExePath : s.ServiceName));
            continue;
        }
        // A program found running may be one that was asked to stop when the operation ended:
        // give it the time a stop may take before it counts as running.
        bool running = true;
        for (int waited = 0; running && waited <= kStoppingWaitMs; waited += 100) {
            running = s.RunState == 1 ? u3::FindProgramProcessId(s.ExePath) != 0
                                      : u3::GetServiceProcessId(s.ServiceName) != 0;
            if (running && waited < kStoppingWaitMs) u3::Sleep(100);
        }
        if (!running) list.push_back(s);
    }
    try {
        StartDatabaseServer(list);
        ::unlink(StoppedServerRecord().c_str());
    } catch (const std::exception& e) {
        u3::LogError("RestartStoppedDatabaseServer", e.what());
    }
}

void RestartStoppedDatabaseServer() {
    try {
        if (!TJobLock::RestartWhenIdle())
            u3::AppLogger().Log(2, "A database job runs: a stopped database server is left to it");
    } catch (const std::exception& e) {
        u3::LogError("RestartStoppedDatabaseServer", e.what());
    }
}

}  // namespace tool
