// The servers around the database jobs.
#include "LibDBServers.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include <firebird/Interface.h>

#include "LibDBFiles_p.h"
#include "LibServices.h"
#include "Processes.h"
#include "Services.h"
#include "d3Firebird.h"
#include "g3Paths.h"
#include "u3Classes.h"
#include "u3Logger.h"
#include "u3ProcUtils.h"
#include "u3ServUtils.h"
#include "u3SharedFolder.h"
#include "u3StrLib.h"
#include "u3Utils.h"
#include "u3Words.h"

namespace tool {

namespace {

constexpr double kProgramWaitDays = 0.000115;
// How long a database server asked to stop may still be seen running.
constexpr int kStoppingWaitMs = 5000;

std::mutex gSourceLock;
std::function<TStoppedServerList()> gSuiteSource;
// The suite's servers this process stopped: known to be the suite's when the record names them.
TStoppedServerList gStoppedHere;
// What the record keeps because this process could not start it (TakeServersLeftStopped).
std::string gLeftStopped;

std::string StoppedServerRecord();

// Notes what the record keeps stopped: in the log and for the job's end (each line once).
void NoteKept(const char* where, const std::string& line) {
    u3::LogError(where, line);
    std::lock_guard<std::mutex> lock(gSourceLock);
    if (gLeftStopped.find(line) != std::string::npos) return;
    gLeftStopped += (gLeftStopped.empty() ? "" : "\r\n") + line;
}

// Notes a server of the record left stopped: in the log and for the job's end.
void NoteLeftStopped(const char* where, const std::string& why) {
    NoteKept(where, u3::Word("LibDBServers.LeftStopped", "%s. It stays in %s for the next job",
                             {why, StoppedServerRecord()}));
}

// What a record that is there but not read (`why`) means for the servers it names.
std::string RecordNotReadText(const std::string& why) {
    return u3::Word("LibDBServers.RecordNotRead",
                    "The record of stopped servers %s is not read: %s. The servers it names are "
                    "not started from it, and it stays as it is: start them, or let the account "
                    "that wrote it run a job, then remove it",
                    {StoppedServerRecord(), why});
}

using dbfiles::BareName;

void AddToRecord(const TStoppedServerList& list);
void RemoveFromRecord(const TStoppedServerList& list);
bool IsSuiteServer(const TStoppedServer& s, const TStoppedServerList& suite);
void StartPluginProgram(const std::string& exePath);
void StartPluginService(const std::string& serviceName);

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
        list.push_back(
            {server->RunState, server->ServiceName, server->ExePath, server->ProcessId, {}});
    return list;
}

void StopSuiteServers(TStoppedServerList& list) {
    {
        std::lock_guard<std::mutex> lock(gSourceLock);
        list = gSuiteSource ? gSuiteSource() : SuiteServersFromRegistry();
        for (const TStoppedServer& s : list)
            if (!IsSuiteServer(s, gStoppedHere)) gStoppedHere.push_back(s);
    }
    for (TStoppedServer& s : list) s.DatabaseServer = false;
    AddToRecord(list);
    // Only what this job ended counts as stopped: a program that does not end (one this
    // account may not stop), is no longer the installation's program or has ended by itself is
    // no stopped server, and no job starts it again.
    TStoppedServerList running;
    const std::uint64_t waitMs = u3::DaysToMs(kProgramWaitDays);
    for (const TStoppedServer& s : list) {
        try {
            switch (s.RunState) {
                case 1: {
                    std::string why;
                    if (!StopServerProcess(s.ProcessId, s.ExePath, waitMs, why)) {
                        u3::LogError("StopSuiteServers",
                                     "Not stopped: " + s.ExePath + ": " + why +
                                         ": it is left as it is beside the job");
                        running.push_back(s);
                    }
                    break;
                }
                case 2:
                    u3::StopService(s.ServiceName);
                    break;
                case 3: {
                    u3::StopService(s.ServiceName);
                    // One attempt per remaining instance of the installation's program: a
                    // process that does not end is not asked again.
                    for (const std::uint32_t pid : ServerProcessIds(s.ExePath)) {
                        std::string why;
                        if (!StopServerProcess(pid, s.ExePath, waitMs, why))
                            u3::LogError("StopSuiteServers",
                                         "Not stopped: " + s.ExePath + ": " + why);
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
    RemoveFromRecord(running);
    std::erase_if(list, [&running](const TStoppedServer& s) {
        return std::any_of(running.begin(), running.end(), [&s](const TStoppedServer& r) {
            return r.ExePath == s.ExePath && r.ProcessId == s.ProcessId;
        });
    });
}

void StartSuiteServers(TStoppedServerList& list) {
    std::string failures;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        try {
            if (it->RunState == 1)
                StartPluginProgram(it->ExePath);
            else if (it->RunState == 2 || it->RunState == 3)
                StartPluginService(it->ServiceName);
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
constexpr const char* kRecordName = "dbserver.stopped";

std::string StoppedServerRecord() {
    return g3::GetDataDir() + kRecordName;
}

// One line of the record: a database server's entry "<state>\t<service>\t<program>\t<user>",
// a plug-in server's "S<state>\t<service>\t<program>\t". The user is noted for the log only:
// the account a server is started as comes from the installation.
std::string RecordLine(const TStoppedServer& s) {
    return (s.DatabaseServer ? "" : "S") + std::to_string(s.RunState) + "\t" + s.ServiceName +
           "\t" + s.ExePath + "\t" + (s.DatabaseServer ? s.User : std::string()) + "\n";
}

// Only this user may write the record (the next job starts what it names), and only the
// accounts of the installation's group read it where they share the data folder (their jobs keep
// its entries when they add theirs): a new record is made with those rights in the data folder,
// never wider for a moment, and renamed over the old one, so that a kill or a full disk leaves
// the old or the new record. An empty one is removed. Raises when it cannot be written.
void WriteRecordText(const u3::TSharedFolder& folder, const std::string& text) {
    if (text.empty()) {
        if (!folder.RemoveFile(kRecordName))
            u3::LogError("StopServers",
                         "Cannot remove " + StoppedServerRecord() + ": " + std::strerror(errno));
        return;
    }
    const mode_t mode = (folder.Info().st_mode & S_IWGRP) != 0 ? 0640 : 0600;
    try {
        folder.ReplaceFile(kRecordName, text, mode);
    } catch (const std::exception& e) {
        u3::LogError("StopServers", e.what());
        throw u3::Exception(std::string(e.what()) +
                            ". The servers are not stopped without their record");
    }
}

// Whether the account is one of the group: its own group or a member of it.
bool InGroup(uid_t uid, gid_t gid) {
    const std::optional<platform::AccountInfo> account = platform::LookUpAccount(uid);
    if (!account) return false;
    if (account->group == gid) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(account->name.c_str(), account->group, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(account->name.c_str(), account->group, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The record is read back only when it is a plain file that nobody but its writer may write,
// and its writer is this user, root, or (in a data folder shared by the installation's group,
// which only this user or root owns and nobody outside the group may write) an account of that
// group; `why` says what is wrong with it otherwise. `st` is what was opened and read.
bool TrustedRecord(const u3::TSharedFolder& data, const struct stat& st, std::string& why) {
    const struct stat& folder = data.Info();
    const bool shared = (folder.st_uid == 0 || folder.st_uid == ::geteuid()) &&
                        (folder.st_mode & S_IWGRP) != 0 && (folder.st_mode & S_IWOTH) == 0;
    const bool groupWriter = shared && st.st_uid != 0 && InGroup(st.st_uid, folder.st_gid);
    why = platform::UntrustedWriter(st, groupWriter ? st.st_uid : ::geteuid());
    return why.empty();
}

// The account the installed database server runs as: the owner of the folder of its security
// database, which the server writes (root's where the installation runs it as root); empty
// where that is not known.
std::string DatabaseServerAccount() {
    try {
        const char* dir = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
            Firebird::IConfigManager::DIR_SECDB);
        struct stat st {};
        if (!dir || !*dir || ::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
        const std::optional<platform::AccountInfo> account = platform::LookUpAccount(st.st_uid);
        return account ? account->name : std::string();
    } catch (...) {
        return {};
    }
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

// The programs of the installed database server that may be started from the record: its
// guardian and its server, in the folders the client library names for them.
bool IsInstalledServerProgram(const std::string& path) {
    const std::string real = u3::RealPath(path);
    if (real.empty()) return false;
    for (const std::string& dir : ServerProgramFolders())
        for (const char* name : {"fbguard", "firebird"})
            if (u3::RealPath(u3::IncludeSlash(dir) + name) == real) return true;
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

// The name of the account this process runs as.
std::string ThisAccount() {
    const std::optional<platform::AccountInfo> account = platform::LookUpAccount(::geteuid());
    return account ? account->name : std::string();
}

// Why this process cannot start the database server as the installation's account; empty when
// it can (it runs as that account, or may start programs as another).
std::string CannotStartAs(const std::string& account) {
    if (account.empty()) return "the account the installed database server runs as is not known";
    if (account == ThisAccount() || platform::StartsAsUser(account)) return {};
    return "only " + account + " or root may start it as " + account;
}

// The account the installation runs a plug-in server's program as: the owner of the program
// file (root's where the installation runs its servers as root; an installation that runs one
// as an account of its own gives it that account's program), as the checked start that starts
// it finds the file. Empty, with `why`, where that start refuses it. Neither the record nor the
// account of the job that stopped it has a say.
std::string ProgramAccount(const std::string& program, std::string& why) {
    std::string path = program;
    std::replace(path.begin(), path.end(), '\\', '/');
    why = "the account it runs as is not known";
    const std::optional<uid_t> owner = platform::CheckedProgramOwner(path, why);
    if (!owner) return {};
    const std::optional<platform::AccountInfo> account = platform::LookUpAccount(*owner);
    if (!account) why = "the account it runs as is not known";
    return account ? account->name : std::string();
}

// Why this process cannot start a plug-in server's program as `account`; empty when it can.
std::string CannotStartPluginAs(const std::string& account) {
    if (account.empty()) return "the account it runs as is not known";
    if (account == ThisAccount() || platform::StartsAsUser(account)) return {};
    if (account == "root") return "it runs as root, and only root may start it";
    return "it runs as " + account + ", and only " + account + " or root may start it";
}

// "Not started: <program>: <why>".
std::string NotStartedText(const std::string& program, const std::string& why) {
    return u3::Word("LibDBServers.NotStarted", "Not started: %s: %s", {program, why});
}

// Starts a program of this account's (checked as every start is) and waits until it runs; one
// that runs already counts as started. Raises with the reason when it is refused, ends right
// after its start or is not seen running.
void StartOwnProgram(const std::string& exePath, const std::string& parameters) {
    if (FindServerProcess(exePath) != 0) return;
    std::string why;
    if (!u3::StartExecute(exePath, parameters, false, &why) && FindServerProcess(exePath) == 0)
        throw u3::Exception(NotStartedText(exePath, why));
}

// Starts a stopped plug-in server's program as the account the installation runs it as, and
// waits until it runs. Raises when it cannot be started so.
void StartPluginProgram(const std::string& exePath) {
    std::string refused;
    const std::string account = ProgramAccount(exePath, refused);
    if (account.empty()) throw u3::Exception(NotStartedText(exePath, refused));
    if (const std::string why = CannotStartPluginAs(account); !why.empty())
        throw u3::Exception(NotStartedText(exePath, why));
    if (account == ThisAccount()) {
        StartOwnProgram(exePath, "/a /q");
        return;
    }
    if (FindServerProcess(exePath) != 0) return;
    std::string path = exePath;
    std::replace(path.begin(), path.end(), '\\', '/');
    // A plug-in server runs on in the foreground: its starter is left to run with it.
    platform::IProcesses& processes = platform::Processes();
    std::uint32_t pid = 0;
    try {
        pid = processes.StartChecked(path, {"/a", "/q"}, account);
    } catch (const std::exception& e) {
        throw u3::Exception("The error occurred while trying to start " + exePath + " as " +
                            account + ": " + e.what());
    }
    for (int i = 0; i < 100 && FindServerProcess(exePath) == 0 && processes.IsRunning(pid); ++i)
        u3::Sleep(100);
    if (FindServerProcess(exePath) == 0) {
        if (!processes.IsRunning(pid)) processes.Wait(pid);
        throw u3::Exception("The error occurred while trying to start " + exePath + " as " +
                            account);
    }
    processes.Detach(pid);
}

// Starts a stopped plug-in server's service. A service runs as the account that starts it, so
// only the account of the service's program starts it (the account the installation runs it
// as); raises otherwise, or when it fails to start.
void StartPluginService(const std::string& serviceName) {
    std::string program;
    try {
        program = platform::Services().Query(serviceName).binaryPath;
    } catch (const std::exception& e) {
        throw u3::Exception("Not started: the service " + serviceName + ": " + e.what());
    }
    std::string refused;
    const std::string account = ProgramAccount(program, refused);
    if (account.empty() || account != ThisAccount())
        throw u3::Exception("Not started: the service " + serviceName + ": " +
                            (account.empty() ? refused
                                             : "it runs as " + account + ", and only " + account +
                                                   " may start it"));
    u3::StartService(serviceName, "", "", -1, false);
}

// Starts one stopped server program as the installed server's account, and waits until it runs.
void StartServerProgram(const TStoppedServer& s) {
    const std::string parameters = ServerStartParameters(s.ExePath);
    const std::string account = DatabaseServerAccount();
    if (const std::string why = CannotStartAs(account); !why.empty())
        throw u3::Exception(NotStartedText(s.ExePath, why));
    if (account != ThisAccount()) {
        platform::StartAsUser(account, s.ExePath, u3::SplitParameters(parameters));
        for (int i = 0; i < 100 && FindServerProcess(s.ExePath) == 0; ++i) u3::Sleep(100);
        if (FindServerProcess(s.ExePath) == 0)
            throw u3::Exception("The error occurred while trying to start " + s.ExePath);
        return;
    }
    StartOwnProgram(s.ExePath, parameters);
}

// The record's fields of one line; false for a line that is no entry.
bool ParseRecordLine(const std::string& line, TStoppedServer& s) {
    std::vector<std::string> f;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    if (f.size() != 4) return false;
    s = TStoppedServer{};
    s.DatabaseServer = f[0] == "1" || f[0] == "2";
    if (s.DatabaseServer)
        s.RunState = f[0] == "1" ? 1 : 2;
    else if (f[0] == "S1" || f[0] == "S2" || f[0] == "S3")
        s.RunState = f[0][1] - '0';
    else
        return false;
    s.ServiceName = f[1];
    s.ExePath = f[2];
    s.User = s.DatabaseServer ? f[3] : std::string();
    return true;
}

// The entries of the record, read back only from a trusted file: checked and read through one
// descriptor, never through a link; `why` says why a record that is there is not read.
TStoppedServerList ReadRecord(const u3::TSharedFolder& folder, std::string& why) {
    TStoppedServerList list;
    std::string text;
    struct stat st {};
    if (!folder.ReadFile(kRecordName, text, st)) {
        if (errno == ELOOP || errno == EINVAL || errno == EMLINK)
            why = "it is not a plain file";
        else if (errno != ENOENT)
            why = std::string("it cannot be read: ") + std::strerror(errno);
        return list;
    }
    if (!TrustedRecord(folder, st, why)) return list;
    // Only whole lines count: a record cut while it was written ends inside its last line.
    const std::size_t end = text.find_last_of('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    for (const std::string& line : u3::SplitLines(text)) {
        TStoppedServer s;
        if (ParseRecordLine(line, s)) list.push_back(s);
    }
    return list;
}

// Adds entries to the record before what they name is stopped: a job killed while it stops
// leaves a record of everything it may have stopped. An entry already there is not repeated.
// Raises when the record cannot be written (nothing is stopped then).
void AddToRecord(const TStoppedServerList& list) {
    const u3::TSharedFolder folder(g3::GetDataDir(), true);
    std::string why;
    const TStoppedServerList old = ReadRecord(folder, why);
    // A record that is there and not read is not replaced: the servers it names would be
    // forgotten. Nothing is stopped without a record either.
    if (!why.empty()) {
        const std::string text = u3::Word(
            "LibDBServers.RecordNotReadStop",
            "The record of stopped servers %s is not read: %s. The job stops no server, so that "
            "the servers it names are not forgotten: start them, or let the account that wrote it "
            "run a job, then remove it",
            {StoppedServerRecord(), why});
        u3::LogError("StopServers", text);
        throw u3::Exception(text);
    }
    std::string text;
    for (const TStoppedServer& s : old) text += RecordLine(s);
    const std::string before = text;
    for (const TStoppedServer& s : list)
        if (s.RunState >= 1 && s.RunState <= 3 && text.find(RecordLine(s)) == std::string::npos)
            text += RecordLine(s);
    if (text != before) WriteRecordText(folder, text);
}

// Takes entries out of the record again: servers that were not stopped after all.
void RemoveFromRecord(const TStoppedServerList& list) {
    if (list.empty()) return;
    const u3::TSharedFolder folder(g3::GetDataDir());
    std::string why;
    const TStoppedServerList old = ReadRecord(folder, why);
    std::string text;
    for (const TStoppedServer& s : old) {
        bool gone = false;
        for (const TStoppedServer& r : list) gone = gone || RecordLine(r) == RecordLine(s);
        if (!gone) text += RecordLine(s);
    }
    if (why.empty()) WriteRecordText(folder, text);
}

// Whether a plug-in server of the record is one of the suite's servers now: only those are
// started from it.
bool IsSuiteServer(const TStoppedServer& s, const TStoppedServerList& suite) {
    for (const TStoppedServer& known : suite)
        if (s.RunState == 1 ? !s.ExePath.empty() && known.ExePath == s.ExePath
                            : !s.ServiceName.empty() && known.ServiceName == s.ServiceName)
            return true;
    return false;
}

}  // namespace

bool StoppedByTheJobs(long pid) {
    // By its program file (path and identity, asked of root's part for another account's
    // process), never by a name or a command line the process chose itself.
    if (pid <= 0 || pid > 0x7FFFFFFF) return false;
    const auto process = static_cast<std::uint32_t>(pid);
    for (const std::string& dir : ServerProgramFolders())
        for (const char* name : {"fbguard", "firebird"})
            if (IsServerProcess(process, u3::IncludeSlash(dir) + name)) return true;
    TStoppedServerList suite;
    try {
        std::lock_guard<std::mutex> lock(gSourceLock);
        suite = gSuiteSource ? gSuiteSource() : SuiteServersFromRegistry();
    } catch (const std::exception& e) {
        u3::LogError("StoppedByTheJobs", e.what());  // no suite known: the holder is named
    }
    for (const TStoppedServer& s : suite)
        if (!s.ExePath.empty() && IsServerProcess(process, s.ExePath)) return true;
    return false;
}

void StopDatabaseServer(TStoppedServerList& list) {
    // Kept to the embedded engine, the tool has no database server to stop.
    if (!d3::LocalServerAllowed()) return;
    std::vector<platform::ProcessInfo> processes;
    try {
        processes = platform::Processes().List();
    } catch (const std::exception& e) {
        u3::LogError("StopDatabaseServer", e.what());
    }
    // The installed server's programs only: a program of that name elsewhere is not the server
    // of this installation's databases. The program of a process this account may not look at
    // is asked of root's part; none is taken by its name.
    const auto installed = [](platform::ProcessInfo& p) {
        if (IsWindowsServerName(p.name)) return true;
        if (!p.path.empty()) return IsInstalledServerProgram(p.path);
        for (const std::string& dir : ServerProgramFolders()) {
            const std::string program = u3::IncludeSlash(dir) + p.name;
            if (IsServerProcess(p.pid, program)) {
                p.path = u3::RealPath(program);
                return true;
            }
        }
        return false;
    };
    bool guardian = false;
    for (platform::ProcessInfo& p : processes) guardian |= p.name == "fbguard" && installed(p);
    for (platform::ProcessInfo& p : processes) {
        const bool wanted = IsWindowsServerName(p.name) || p.name == "fbguard" ||
                            (!guardian && p.name == "firebird");
        if (wanted && installed(p) && !p.path.empty()) {
            TStoppedServer s{1, "", p.path, p.pid, platform::ProcessUserName(p.pid)};
            s.DatabaseServer = true;
            list.push_back(s);
        }
    }
    for (const char* part : {"ibserver.exe", "fbserver.exe"}) {
        u3::TStringList services;
        u3::GetServiceList(part, services, u3::kServiceActive);
        for (int i = 0; i < services.Count(); ++i) {
            TStoppedServer s{2, services[i], "", 0, ""};
            s.DatabaseServer = true;
            list.push_back(s);
        }
    }
    if (list.empty()) return;
    AddToRecord(list);
    TStoppedServerList running;
    for (const TStoppedServer& s : list) {
        if (s.RunState == 1) {
            std::string why;
            if (!StopServerProcess(s.ProcessId, s.ExePath, u3::DaysToMs(kProgramWaitDays), why) &&
                u3::IsProcessRunning(s.ProcessId))
                running.push_back(s);
        } else if (s.RunState == 2) {
            u3::StopService(s.ServiceName);
        }
    }
    if (running.empty()) return;
    // What still runs was not stopped: no job starts it again, and the database it serves is
    // not replaced under it.
    RemoveFromRecord(running);
    const TStoppedServer& s = running.front();
    throw u3::Exception("Cannot stop the database server " + s.ExePath + " (it runs as " +
                        platform::ProcessUserName(s.ProcessId) +
                        "): the database is not replaced while it runs");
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
    if (!failures.empty()) throw u3::Exception(failures);
}

std::string TakeServersLeftStopped() {
    std::lock_guard<std::mutex> lock(gSourceLock);
    return std::exchange(gLeftStopped, std::string());
}

void ShareServerRecord() {
    const u3::TSharedFolder folder(g3::GetDataDir());
    if (!folder.IsOpen() || (folder.Info().st_mode & S_IWGRP) == 0) return;
    const int fd = folder.OpenFile(kRecordName, O_RDONLY);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600)
        folder.GiveFolderGroup(fd, 0640);
    ::close(fd);
}

void StartRecordedServers() {
    const u3::TSharedFolder folder(g3::GetDataDir());
    std::string why;
    const TStoppedServerList record = ReadRecord(folder, why);
    if (!why.empty()) NoteKept("RestartStoppedServers", RecordNotReadText(why));
    if (record.empty()) return;
    TStoppedServerList suite;
    bool suiteRead = false;
    // What is refused or fails to start stays in the record.
    TStoppedServerList database, plugins, kept;
    for (const TStoppedServer& s : record) {
        if (!s.DatabaseServer) {
            bool known;
            {
                std::lock_guard<std::mutex> lock(gSourceLock);
                known = IsSuiteServer(s, gStoppedHere);
            }
            if (!known && !suiteRead) {
                std::lock_guard<std::mutex> lock(gSourceLock);
                try {
                    suite = gSuiteSource ? gSuiteSource() : SuiteServersFromRegistry();
                } catch (const std::exception& e) {
                    u3::LogError("RestartStoppedServers", e.what());
                }
                suiteRead = true;
            }
            if (known || IsSuiteServer(s, suite)) {
                plugins.push_back(s);
            } else {
                NoteLeftStopped("RestartStoppedServers",
                                u3::Word("LibDBServers.NotSuiteServer",
                                         "Not a server of the suite, not started: %s",
                                         {s.RunState == 1 ? s.ExePath : s.ServiceName}));
                kept.push_back(s);
            }
            continue;
        }
        if (s.RunState == 1 ? !IsInstalledServerProgram(s.ExePath)
                            : !IsDatabaseServerService(s.ServiceName)) {
            NoteLeftStopped("RestartStoppedDatabaseServer",
                            u3::Word("LibDBServers.NotDatabaseServer",
                                     "Not the database server, not started: %s",
                                     {s.RunState == 1 ? s.ExePath : s.ServiceName}));
            kept.push_back(s);
            continue;
        }
        // A program found running may be one that was asked to stop when the operation ended:
        // give it the time a stop may take before it counts as running.
        bool running = true;
        for (int waited = 0; running && waited <= kStoppingWaitMs; waited += 100) {
            running = s.RunState == 1 ? FindServerProcess(s.ExePath) != 0
                                      : u3::GetServiceProcessId(s.ServiceName) != 0;
            if (running && waited < kStoppingWaitMs) u3::Sleep(100);
        }
        if (!running) database.push_back(s);
    }
    // The database server first: the plug-in servers connect to it when they start. Each entry
    // on its own, so that what fails stays in the record and the rest leaves it.
    for (const TStoppedServer& s : database) {
        TStoppedServerList one{s};
        try {
            StartDatabaseServer(one);
        } catch (const std::exception& e) {
            NoteLeftStopped("RestartStoppedDatabaseServer", e.what());
            kept.push_back(s);
        }
    }
    for (auto it = plugins.rbegin(); it != plugins.rend(); ++it) {
        TStoppedServerList one{*it};
        try {
            StartSuiteServers(one);
        } catch (const std::exception& e) {
            NoteLeftStopped("RestartStoppedServers", e.what());
            kept.push_back(*it);
        }
    }
    if (kept.size() == record.size()) return;  // the record stays as it is
    std::string text;
    for (const TStoppedServer& s : record)
        if (std::any_of(kept.begin(), kept.end(),
                        [&s](const TStoppedServer& k) { return RecordLine(k) == RecordLine(s); }))
            text += RecordLine(s);
    try {
        WriteRecordText(folder, text);
    } catch (const std::exception& e) {
        u3::LogError("RestartStoppedServers", e.what());
    }
}

}  // namespace tool
