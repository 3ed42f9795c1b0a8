// Backup, restore and compaction of the forms database.
#include "LibDBBackup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>

#include <firebird/Interface.h>

#include "GridColumns.h"
#include "LibGridSort.h"
#include "LibOptions.h"
#include "LibServices.h"
#include "Processes.h"
#include "System.h"
#include "d3Firebird.h"
#include "d3Services.h"
#include "g3Paths.h"
#include "g3Serv.h"
#include "u3Classes.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3FileReplace.h"
#include "u3Logger.h"
#include "u3ProcUtils.h"
#include "u3SHA1.h"
#include "u3ServUtils.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace tool {

namespace {

// The fallback and also the upper bound of GetRestorePageBuffers.
constexpr int kDefaultPageBuffers = 8192;
// The page size passed to the restore service for every restored database.
constexpr int kRestorePageSize = 8192;
// The wait passed to StopProcessExecute for each program stopped, both suite servers and database
// server programs.
constexpr double kProgramWaitDays = 0.000115;
// How long a database server asked to stop may still be seen running.
constexpr int kStoppingWaitMs = 5000;
// The first word of a backup ZIP's comment. RestoreDatabase refuses an archive whose comment does
// not begin with it.
const char* const kZipMarker = "VUK_CLIENT___DB__";
// The exception text of BackupDatabase and RestoreDatabase when either file name is empty.
const char* const kEmptyNames = "ABackupFileName or ADBFileName is empty";
// The private folder of a ZIP restore's unpacked files.
constexpr const char* kPrivatePrefix = ".e3restore-";

// Guards gSuiteSource, which SetSuiteServerSource writes and StopSuiteServers reads.
std::mutex gSourceLock;
// When set, it replaces SuiteServersFromRegistry as the list of suite servers to stop.
std::function<TStoppedServerList()> gSuiteSource;

// Keeps the trailing slash so callers can append a name directly: "/d/x.bk" gives "/d/". A name
// without a slash gives "", which callers map to "." or "./".
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "/d/x.demo.bk" gives "x.demo.bk"; a path without a slash is returned whole.
std::string BareName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension with its dot ("" when none).
std::string ExtensionOf(const std::string& path) {
    const std::string name = BareName(path);
    // The dot is searched in the bare name only, so "/a.b/c" gives "" and "x.demo.bk" gives ".bk".
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// "x.demo.bk" gives "x.demo". ExtensionOf applied to that result gives the inner ".demo".
std::string WithoutExtension(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    return path.substr(0, path.size() - ext.size());
}

// stat follows links and only regular files count, so a directory named like a backup counts as
// absent.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Errors are ignored; an empty path does nothing.
void RemoveFile(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

// The fsync on the folder itself makes a new entry or a rename in it durable. A folder that cannot
// be opened is skipped silently.
void SyncFolderOf(const std::string& path) {
    const std::string dir = DirectoryOf(path).empty() ? "." : DirectoryOf(path);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The files of `directory` whose names begin with `prefix` (regular files only).
std::vector<std::string> FilesStartingWith(const std::string& directory,
                                           const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // A plain prefix match on the name. The result is sorted below, so archive members are
        // added in name order.
        if (name.compare(0, prefix.size(), prefix) == 0 && FileExists(directory + name))
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A private folder for a restore's unpacked files: beside the archive, or in the system's
// temporary folder where the archive's folder cannot be written.
class TPrivateFolder {
public:
    // Tries the archive's folder first, then the temporary path. mkdtemp replaces "XXXXXX" and
    // creates the folder with mode 0700, which the chmod widens.
    explicit TPrivateFolder(const std::string& besideFile) {
        for (const std::string& base : {DirectoryOf(besideFile), platform::System().TempPath()}) {
            std::string templ =
                (base.empty() ? std::string("./") : base) + kPrivatePrefix + "XXXXXX";
            if (::mkdtemp(templ.data())) {
                ::chmod(templ.c_str(), 0755);  // the database server reads the backup there
                FPath = templ + "/";
                return;
            }
        }
        // Reached only when neither folder could be created.
        throw u3::Exception("Couldn't create directory for " + besideFile);
    }
    // Removes the folder with everything in it; errors are swallowed through ec.
    ~TPrivateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);  // links inside are removed, not followed
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// ---- what killed operations leave behind ----
//
// A backup is written under "<name>.bk.~part" and gets its name only once its checksum file is
// written beside it; a restore works in "restoring<N><ext>" beside the database and unpacks a
// ZIP into a private ".e3restore-" folder; a compaction keeps its backup in
// "compressing<N>.bk". Every operation holds the installation's job lock shared while it works;
// one that gets it exclusively (no other operation runs) first removes what killed ones left in
// the folders it works in.

constexpr const char* kPartMarker = ".~part";

// "<stem><digits><ext>" (digits optional), as MakeUniqueFileName makes them.
bool IsNumberedName(const std::string& name, const std::string& stem,
                    std::initializer_list<const char*> extensions) {
    // For example, "restoring12.fdb" with stem "restoring" and {""}: the digits are skipped and
    // the rest is ".fdb". An empty extension accepts any single extension with no further dot or
    // slash, so it matches. "compressing3.sha1" matches {".bk", ".sha1"}; "compressing.bk.old"
    // does not.
    if (name.compare(0, stem.size(), stem) != 0) return false;
    std::size_t at = stem.size();
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    const std::string rest = name.substr(at);
    for (const char* ext : extensions)
        if (*ext ? rest == ext
                 : (rest.size() > 1 && rest[0] == '.' &&
                    rest.find_first_of("./", 1) == std::string::npos))
            return true;
    return false;
}

// True for an empty `end`; false when `text` is shorter than `end`.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether a process (the database engine) has the file open as a database: it holds a lock on it.
bool HeldByEngine(const std::string& path) {
    // O_NOFOLLOW makes a link fail to open, and such a file counts as not held. Only EWOULDBLOCK
    // from the non-blocking exclusive flock counts as held; any other error counts as not held.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Logs only when something was actually removed.
void RemoveLeftover(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::remove_all(path, ec) > 0)  // a link is removed, never followed
        u3::AppLogger().Log(2, "Removed what an interrupted database operation left: " + path);
}

// Removes the leftovers of killed operations from a folder; from a folder shared with other
// programs (the system's temporary folder) only the private folders.
void SweepFolder(const std::string& folder, bool privateOnly = false) {
    // `folder` must end with '/', because names are appended to it directly.
    if (folder.empty()) return;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // A private restore folder is removed only when this effective user owns it. Other folders
        // are never entered.
        if (S_ISDIR(st.st_mode)) {
            if (name.compare(0, std::strlen(kPrivatePrefix), kPrivatePrefix) == 0 &&
                st.st_uid == ::geteuid())
                RemoveLeftover(path);
            continue;
        }
        // Links, devices and other non-regular entries are left alone. With privateOnly, all files
        // are left alone too.
        if (!S_ISREG(st.st_mode) || privateOnly) continue;
        // A checksum file, an archive or a copy of a backup cut while it was written: the
        // writer's temporary, removed when no writer holds it.
        const std::size_t tmp = name.find(".~tmp");
        // For "x.bk.~tmp3" the target is "x.bk". SweepTemporaries on the target decides what goes.
        if (tmp != std::string::npos) {
            const std::string target = name.substr(0, tmp);
            if (EndsWith(target, ".bk") || EndsWith(target, ".sha1") || EndsWith(target, ".zip"))
                if (u3::SweepTemporaries(folder + target) > 0)
                    u3::AppLogger().Log(2,
                                        "Removed what an interrupted database operation "
                                        "left: " +
                                            path);
            continue;
        }
        // The part file goes. Its checksum file goes too, but only when the finished backup does
        // not exist: BackupDatabase writes the checksum before the rename.
        if (EndsWith(name, std::string(".bk") + kPartMarker)) {
            const std::string backup = path.substr(0, path.size() - std::strlen(kPartMarker));
            RemoveLeftover(path);
            if (!FileExists(backup)) RemoveLeftover(WithoutExtension(backup) + ".sha1");
        } else if (IsNumberedName(name, "compressing", {".bk", ".sha1"}) ||
                   (IsNumberedName(name, "restoring", {""}) && !HeldByEngine(path))) {
            // A compaction's numbered backup or checksum file is always removed. A "restoring"
            // file is removed only when no engine holds a lock on it.
            RemoveLeftover(path);
        }
    }
}

// The installation-wide job lock on "dbjobs.lock" in the data folder, held for the lifetime of the
// object.
class TJobLock {
public:
    // When the open fails, the job goes on without a lock or sweep, and the failure is logged.
    explicit TJobLock(const std::function<void()>& sweep) {
        std::error_code ec;
        std::filesystem::create_directories(g3::GetDataDir(), ec);
        const std::string path = g3::GetDataDir() + "dbjobs.lock";
        FHandle = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (FHandle < 0) {
            u3::LogError("DatabaseJob", "Cannot open " + path);
            return;
        }
        // Getting the lock exclusively without waiting means no other job is running, so the sweep
        // cannot remove a live file. The lock is then held shared, so other jobs may run but none
        // of them can sweep.
        if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0) sweep();
        ::flock(FHandle, LOCK_SH);
    }
    // Closing the descriptor releases the flock.
    ~TJobLock() {
        if (FHandle >= 0) ::close(FHandle);
    }
    // Not copyable: one descriptor carries one lock.
    TJobLock(const TJobLock&) = delete;
    TJobLock& operator=(const TJobLock&) = delete;

private:
    int FHandle = -1;
};

// Flushes a file that another descriptor (the database engine's) wrote.
void SyncFile(const std::string& path) {
    // A file that cannot be opened is skipped silently.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The checksum line of the content of `contentFile` for a backup named `name`.
std::string ChecksumLineAs(const std::string& contentFile, const std::string& name) {
    // The line binds the bare name and the content: the colon hex of the SHA1 of BareName(name), a
    // ':', then the hex SHA1 of the content. A part file checksummed as "x.bk" therefore gives the
    // same line as the finished "x.bk". A copy in another folder under the same bare name matches
    // too.
    return u3::BytesToColonHex(u3::SHA1OfString(BareName(name))) + ":" +
           u3::SHA1OfFileHex(contentFile);
}

d3::TServiceLogin LoginFor(const std::string& name, const std::string& user,
                           const std::string& password) {
    // For "/db/x.fdb" the text "localhost:/db/x.fdb" has one colon, so the server part is empty.
    // For "srv:/db/x.fdb" there are two colons, so it is "localhost".
    return d3::TServiceLogin{GetServerPart("localhost:" + name), user, password};
}

// Opens the restored database once, so that only a database the server can read replaces the
// old one.
void CheckOpens(const std::string& database, const std::string& user, const std::string& password) {
    // An attach failure throws out of here, so the caller never reaches the rename.
    d3::FbAttachment db;
    db.AttachLocal(database, user, password);
    db.Detach();
}

}  // namespace

// ---------------------------------------------------------------- names and sizes

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args) {
    // Each "%s" takes the next argument; a "%s" beyond the arguments becomes empty, and extra
    // arguments are dropped. For example, "a %s b %s" with {"x"} gives "a x b ". Any other '%' is
    // copied unchanged.
    std::string text;
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            if (arg != args.end()) text += *arg++;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

// Needs at least two colons: "srv:C:\db" gives "srv", while "/db/x" and "C:\db" give "". A server
// beginning with a backslash throws.
std::string GetServerPart(const std::string& name) {
    const std::size_t first = name.find(':');
    if (first == std::string::npos || name.find(':', first + 1) == std::string::npos) return {};
    const std::string server = name.substr(0, first);
    if (!server.empty() && server.front() == '\\') throw u3::Exception("Wrong network protocol");
    return server;
}

// "srv:C:\db" gives "C:\db"; a name with fewer than two colons is returned whole.
std::string GetDatabasePath(const std::string& name) {
    const std::size_t first = name.find(':');
    if (first == std::string::npos || name.find(':', first + 1) == std::string::npos) return name;
    return name.substr(first + 1);
}

// For example, with pageSize 8192 and freeMemory 16777216: (16777216 - 8388608) / 8192 = 1024, so
// the result is 1024. A page size of zero or below gives the default.
int GetRestorePageBuffers(int pageSize, std::uint64_t freeMemory) {
    if (pageSize <= 0) return kDefaultPageBuffers;
    const double pages =
        (static_cast<double>(freeMemory) - 8388608.0) / static_cast<double>(pageSize);
    const double rounded = std::nearbyint(pages);  // half to even in the default mode
    // Free memory below the subtracted amount makes pages zero or negative, which gives the
    // default. So does any result above kDefaultPageBuffers.
    if (!(rounded > 0) || rounded > kDefaultPageBuffers) return kDefaultPageBuffers;
    return static_cast<int>(rounded);
}

// Any failure to read free memory gives the default instead of an exception.
int GetRestorePageBuffers(int pageSize) {
    try {
        return GetRestorePageBuffers(pageSize, platform::System().FreeMemory());
    } catch (...) {
        return kDefaultPageBuffers;
    }
}

// Tries "<dir>restoring.fdb", then "<dir>restoring0.fdb", "<dir>restoring1.fdb" and so on,
// returning the first path that does not exist.
std::string MakeUniqueFileName(const std::string& directory, const std::string& name,
                               const std::string& extension) {
    std::string candidate = directory + name + extension;
    for (long counter = 0; std::filesystem::exists(candidate); ++counter)
        candidate = directory + name + std::to_string(counter) + extension;
    return candidate;
}

std::string ProductVersionOf(const std::string& fileVersion) {
    const std::size_t first = fileVersion.find('.');
    if (first == std::string::npos) return {};
    const std::size_t second = fileVersion.find('.', first + 1);
    if (second == std::string::npos) return {};
    return fileVersion.substr(0, second);
}

// An empty or missing FileVersion gives "", and the ZIP comment then carries that empty version.
std::string GetProductVersion() {
    return ProductVersionOf(
        u3::ReadIniString(g3::GetConfigFileName(), "VersionInfo", "FileVersion", ""));
}

// ---------------------------------------------------------------- checksums

std::string BackupChecksumLine(const std::string& fileName) {
    // Checksums the file under its own bare name.
    return ChecksumLineAs(fileName, fileName);
}

bool WriteTextFile(const std::string& fileName, const std::string& text) {
    return u3::WriteFileText(fileName, text);
}

bool WriteChecksumFile(const std::string& backupFile, const std::string& checksumFile) {
    return WriteTextFile(checksumFile, BackupChecksumLine(backupFile));
}

// Only the first line counts. A file that cannot be read gives "", which RestoreDatabase treats as
// a mismatch.
std::string ReadChecksumLine(const std::string& fileName) {
    std::string text;
    if (!u3::ReadFileText(fileName, text)) return {};
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

// ---------------------------------------------------------------- servers

void SetSuiteServerSource(std::function<TStoppedServerList()> source) {
    std::lock_guard<std::mutex> lock(gSourceLock);
    gSuiteSource = std::move(source);
}

// Each entry keeps the server's RunState, service name, program path and process id, with no user.
// The guardian is added only when its program file exists.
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

// Under the lock, the list is replaced by the source's result. Each server is stopped by its
// RunState. An error is logged rather than thrown, so the whole list still reaches
// StartSuiteServers.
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
                    // Ends when no instance is found, or when the one found was already asked, so
                    // a process that survives its stop ends the loop.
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

// Starts in reverse order of the stops. Every entry is tried; the failures are joined with CRLF
// and thrown once, after all of them.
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
    // Compared through SameExecutable, not by plain string equality.
    return platform::SameExecutable(name, "ibserver.exe") ||
           platform::SameExecutable(name, "fbserver.exe");
}

// The arguments a stopped server is started with again.
std::string ServerStartParameters(const std::string& path) {
    // "fbguard" gives "-daemon -forever", "firebird" gives no arguments, and any other program
    // gives "-a".
    const std::string name = BareName(path);
    if (name == "fbguard") return "-daemon -forever";  // as the packaging's service unit does
    if (name == "firebird") return "";
    return "-a";
}

// Names what StopDatabaseServer stopped, so that a later job can start it again if this one is
// killed.
std::string StoppedServerRecord() {
    return g3::GetDataDir() + "dbserver.stopped";
}

// One tab-separated line per server: RunState, service, path and user. The process id is not
// written, because RestartStoppedDatabaseServer reads these four fields only.
void WriteStoppedRecord(const TStoppedServerList& list) {
    std::string text;
    for (const TStoppedServer& s : list)
        text += std::to_string(s.RunState) + "\t" + s.ServiceName + "\t" + s.ExePath + "\t" +
                s.User + "\n";
    std::error_code ec;
    std::filesystem::create_directories(g3::GetDataDir(), ec);
    if (!u3::WriteFileText(StoppedServerRecord(), text))
        u3::LogError("StopDatabaseServer", "Cannot write " + StoppedServerRecord());
    // Only this user may write it: the next operation starts what it names.
    ::chmod(StoppedServerRecord().c_str(), 0600);
}

// The record is read back only when it is a plain file of this user or root that nobody else
// may write; `why` says what is wrong with it otherwise.
bool TrustedRecord(const std::string& path, std::string& why) {
    // lstat makes a link count as not plain. A missing file gives false with `why` empty, and the
    // caller does not log that.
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
    // DIR_SBIN first, then DIR_BIN. An exception keeps the folders found before it.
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
    // canonical also resolves links, so two paths to one file give the same text.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? std::string() : real.string();
}

// The programs of the installed database server that may be started from the record: its
// guardian and its server, in the folders the client library names for them.
bool IsInstalledServerProgram(const std::string& path) {
    // Comparing canonical paths lets a link or other spelling of the installed program match,
    // while a copy elsewhere does not.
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
    // Inactive services count as well, since a stopped service is inactive when it is checked.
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
    // For a user that StartsAsUser accepts, polls every 100 ms up to 100 times for the process and
    // throws if it never appears. Otherwise StartExecute is called without that wait.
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

// When the process list cannot be read, the failure is logged and only the services are stopped.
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
        // While fbguard runs, a "firebird" process is not listed: only the guardian is stopped.
        const bool wanted = IsWindowsServerName(p.name) || p.name == "fbguard" ||
                            (!guardian && p.name == "firebird");
        // A process without a known path is skipped, since the record and the restart need the
        // path.
        if (wanted && !p.path.empty())
            list.push_back({1, "", p.path, p.pid, platform::ProcessUserName(p.pid)});
    }
    for (const char* part : {"ibserver.exe", "fbserver.exe"}) {
        u3::TStringList services;
        u3::GetServiceList(part, services, u3::kServiceActive);
        // Only active services are listed, as RunState 2.
        for (int i = 0; i < services.Count(); ++i) list.push_back({2, services[i], "", 0, ""});
    }
    // Nothing is running, so no record is written.
    if (list.empty()) return;
    // The record is written before the first stop, so a job killed mid-way leaves it for
    // RestartStoppedDatabaseServer.
    WriteStoppedRecord(list);
    // An exception from a stop leaves this function. WithServersStopped then never calls start,
    // and the record stays for the next job.
    for (const TStoppedServer& s : list) {
        if (s.RunState == 1)
            u3::StopProcessExecute(s.ProcessId, kProgramWaitDays, s.ExePath);
        else if (s.RunState == 2)
            u3::StopService(s.ServiceName);
    }
}

// Every entry is tried. The record is unlinked only when the list was non-empty and every start
// succeeded; otherwise the joined failures are thrown.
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

// Starts again what a killed job left stopped, as named in the record. It runs before each backup
// and restore takes the job lock.
void RestartStoppedDatabaseServer() {
    const std::string record = StoppedServerRecord();
    std::string why;
    if (!TrustedRecord(record, why)) {
        if (!why.empty())
            u3::LogError("RestartStoppedDatabaseServer", record + " is ignored: " + why);
        return;
    }
    std::string text;
    if (!u3::ReadFileText(record, text)) return;
    TStoppedServerList list;
    for (const std::string& line : u3::SplitLines(text)) {
        std::vector<std::string> f;
        // For example, "1\t\t/usr/sbin/fbguard\tfirebird" gives {"1", "", "/usr/sbin/fbguard",
        // "firebird"}.
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        // Lines that are not four fields with a RunState of 1 or 2 are skipped. The process id is
        // 0 because it was never recorded.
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
        // Polls every 100 ms. With kStoppingWaitMs 5000 that is at most 51 checks and 50 sleeps,
        // stopping at the first check that finds it not running. A server still running after that
        // is left out of the list.
        for (int waited = 0; running && waited <= kStoppingWaitMs; waited += 100) {
            running = s.RunState == 1 ? u3::FindProgramProcessId(s.ExePath) != 0
                                      : u3::GetServiceProcessId(s.ServiceName) != 0;
            if (running && waited < kStoppingWaitMs) u3::Sleep(100);
        }
        if (!running) list.push_back(s);
    }
    // The record is also unlinked when the list is empty. A failing start is logged and leaves the
    // record for the next job.
    try {
        StartDatabaseServer(list);
        ::unlink(StoppedServerRecord().c_str());
    } catch (const std::exception& e) {
        u3::LogError("RestartStoppedDatabaseServer", e.what());
    }
}

namespace {

// Runs `work` with the servers of `stop` stopped, restarting them on every exit. A failure of
// the work wins over a failure of the restart (which is logged).
template <class Work>
void WithServersStopped(void (*stop)(TStoppedServerList&), void (*start)(TStoppedServerList&),
                        Work&& work) {
    // stop runs before the try, so an exception from stop skips start.
    TStoppedServerList list;
    stop(list);
    try {
        work();
    } catch (...) {
        try {
            start(list);
        } catch (const std::exception& e) {
            u3::LogError("RestartServers", e.what());
        }
        // The work's own exception is rethrown, not the restart's.
        throw;
    }
    // After successful work, a failing restart throws to the caller.
    start(list);
}

}  // namespace

// ---------------------------------------------------------------- backup

void BackupDatabase(const std::string& dbFileName, const std::string& userName,
                    const std::string& password, const std::string& backupFileName, bool zip,
                    std::string& resultFile) {
    // Both names must be non-empty before anything is stopped or locked.
    if (backupFileName.empty() || dbFileName.empty()) throw u3::Exception(kEmptyNames);
    RestartStoppedDatabaseServer();
    // Sweeps only the backup folder, and only when no other job holds the lock.
    const TJobLock job([&] { SweepFolder(DirectoryOf(backupFileName)); });
    // Names the .bk unless the ZIP below replaces it.
    resultFile = backupFileName;
    WithServersStopped(StopSuiteServers, StartSuiteServers, [&] {
        const d3::TServiceLogin login = LoginFor(dbFileName, userName, password);
        const std::string dir = DirectoryOf(backupFileName);
        std::error_code ec;
        // A failure to create the folder throws inside the work, so the suite servers are started
        // again.
        if (!dir.empty() && !std::filesystem::is_directory(dir) &&
            (!std::filesystem::create_directories(dir, ec) || ec))
            throw u3::Exception("Couldn't create directory " + dir);
        // Written under a name of its own; the checksum file first, then the backup's name:
        // a backup that can be seen under its name is whole and has its checksum.
        const std::string part = backupFileName + kPartMarker;
        const std::string base = WithoutExtension(backupFileName);
        try {
            d3::RunBackupService(login, GetDatabasePath(dbFileName), part);
            SyncFile(part);
            // Checksummed as backupFileName, so the line still matches after the rename.
            if (!WriteTextFile(base + ".sha1", ChecksumLineAs(part, backupFileName)))
                throw u3::Exception("Couldn't create checksum file");
            // A failed rename also removes the checksum file, so no checksum is left without its
            // backup.
            if (::rename(part.c_str(), backupFileName.c_str()) != 0) {
                RemoveFile(base + ".sha1");
                throw u3::Exception("Can't rename file " + part);
            }
            SyncFolderOf(backupFileName);
        } catch (...) {
            // The part file goes on any failure, and the exception is rethrown.
            RemoveFile(part);
            throw;
        }
        if (!zip) return;
        const std::string comment = u3::Trim(std::string(kZipMarker) + " CollectDate=" +
                                             u3::FormatDateTime("dd.mm.yyyy hh:nn:ss", u3::Now()) +
                                             " ProductVersion=" + GetProductVersion() + " ");
        const std::string zipName = base + ".zip";
        // For "x.demo.bk" the prefix is "x.demo.", which takes "x.demo.bk", "x.demo.sha1" and any
        // other file beginning that way.
        const std::vector<std::string> members = FilesStartingWith(dir, BareName(base) + ".");
        try {
            u3::TZipWriter archive(zipName);
            for (const std::string& name : members)
                if (dir + name != zipName) archive.AddFile(name, dir + name, 9);
            // An archive with no entries is not closed with the comment; the .bk and .sha1 stay
            // and resultFile still names the .bk.
            if (archive.EntryCount() == 0) return;
            archive.Close(comment);
        } catch (const std::exception& e) {
            u3::LogError("BackupDatabase", e.what());  // the set stays unpacked
            return;
        }
        // Only once the archive is closed are the unpacked files removed and the ZIP reported as
        // the result.
        RemoveFile(backupFileName);
        RemoveFile(base + ".sha1");
        resultFile = zipName;
    });
}

// ---------------------------------------------------------------- restore

void RestoreDatabase(const std::string& backupFileName, const std::string& userName,
                     const std::string& password, const std::string& dbFileName,
                     TJobReport* report) {
    if (backupFileName.empty() || dbFileName.empty()) throw u3::Exception(kEmptyNames);
    RestartStoppedDatabaseServer();
    // Sweeps the database's folder and the backup's folder, and in the shared temporary folder
    // only the private restore folders.
    const TJobLock job([&] {
        SweepFolder(DirectoryOf(dbFileName));
        SweepFolder(DirectoryOf(backupFileName));
        SweepFolder(u3::IncludeSlash(platform::System().TempPath()), true);
    });
    std::string source = backupFileName;
    std::unique_ptr<TPrivateFolder> unpacked;
    if (u3::SameText(ExtensionOf(backupFileName), ".zip")) {
        const std::string outOfDate = FormatText(
            JobText(report, "LibDBBackup.RestoreDatabase.ZIPOutOfDate",
                    "Can't unzip %s.%sZIP version is out of date. Please use a proper backup."),
            {backupFileName, "\r\n"});
        const std::string corrupted = FormatText(
            JobText(report, "LibDBBackup.RestoreDatabase.CorruptedZIP",
                    "Can't unzip %s.%sZIP is corrupted or some required files are missing. "
                    "Please use a proper backup."),
            {backupFileName, "\r\n"});
        std::unique_ptr<u3::TZipReader> archive;
        try {
            archive = std::make_unique<u3::TZipReader>(backupFileName);
        } catch (const u3::EZipError&) {
            throw u3::Exception(corrupted);
        }
        std::vector<std::string> nonEmpty;
        // Splits the comment at single spaces and drops empty words: "A  B" gives {"A", "B"}.
        const std::string comment = archive->Comment(32767);
        for (std::size_t at = 0; at < comment.size();) {
            const std::size_t end = std::min(comment.find(' ', at), comment.size());
            if (end > at) nonEmpty.push_back(comment.substr(at, end - at));
            at = end + 1;
        }
        std::string version;
        bool hasVersion = false;
        for (const std::string& w : nonEmpty)
            if (w.compare(0, 15, "ProductVersion=") == 0) {
                version = w.substr(15);
                hasVersion = true;
            }
        // Needs at least three words, the marker first, and a ProductVersion word equal to this
        // installation's version. When there are several, the last one wins.
        if (nonEmpty.size() < 3 || nonEmpty[0] != kZipMarker || !hasVersion ||
            version != GetProductVersion())
            throw u3::Exception(outOfDate);
        const std::string base = BareName(WithoutExtension(backupFileName));
        // Destroyed when the function ends, so the unpacked files are removed on every exit.
        unpacked = std::make_unique<TPrivateFolder>(backupFileName);
        source = unpacked->Path() + base + ".bk";
        try {
            archive->Extract(base + ".bk", source);
            archive->Extract(base + ".sha1", unpacked->Path() + base + ".sha1");
        } catch (const u3::EZipError& e) {
            u3::LogError("RestoreDatabase", e.what());
            throw u3::Exception(corrupted);
        }
    }
    // The checksum file beside `source`, which is either the unpacked copy or the chosen backup.
    const std::string expected = ReadChecksumLine(WithoutExtension(source) + ".sha1");
    const std::string mismatch =
        JobText(report, "LibDBBackup.RestoreDatabase.ChecksumMismatch",
                "Checksum mismatch in database backup file. Please use a proper backup.");
    // An empty or missing checksum is refused before any server is stopped.
    if (expected.empty()) throw u3::Exception(mismatch);
    // The backup's checksum is taken while the engine restores it (both read the same file); the
    // restored copy is looked at and put in place only when the checksum matches, and a
    // mismatch is what a failing restore reports.
    std::future<std::string> checksum =
        std::async(std::launch::async, [&source] { return BackupChecksumLine(source); });
    // get() leaves the future invalid, so only the first call compares. On a failing restore, a
    // mismatch replaces the restore's error.
    const auto checkSum = [&] {
        if (checksum.valid() && checksum.get() != expected) throw u3::Exception(mismatch);
    };

    // Beside the database, for example "/db/restoring.fdb" and then "/db/restoring0.fdb".
    const std::string target =
        MakeUniqueFileName(DirectoryOf(dbFileName), "restoring", ExtensionOf(dbFileName));
    try {
        // The suite servers stay stopped for the whole restore; the database server is stopped
        // only around the rename.
        WithServersStopped(StopSuiteServers, StartSuiteServers, [&] {
            // The engine's own page cache, as gbak gives a restore: a larger one measured slower
            // (it is also written into the restored database and taken by every later open).
            try {
                d3::RunRestoreService(LoginFor(target, userName, password), source, target,
                                      kRestorePageSize, 0);
            } catch (...) {
                checkSum();
                throw;
            }
            // The order is: checksum, then a test open, then the rename. A bad backup or
            // unreadable result never replaces the database.
            checkSum();
            CheckOpens(target, userName, password);
            WithServersStopped(StopDatabaseServer, StartDatabaseServer, [&] {
                // One rename puts the restored database in place: until it, the old one is
                // whole; after it, the new one.
                if (::rename(target.c_str(), dbFileName.c_str()) != 0)
                    throw u3::Exception("Can't rename file " + target);
                SyncFolderOf(dbFileName);
            });
        });
    } catch (...) {
        // The half-made or unplaced target is removed on any failure. After a successful rename it
        // no longer exists under that name.
        RemoveFile(target);
        throw;
    }
}

void CompressDatabase(const std::string& dbFileName, const std::string& userName,
                      const std::string& password, TJobReport* report) {
    // This lock is taken first. The nested backup and restore open the lock file again and fail to
    // get it exclusively, so only this sweep runs.
    const TJobLock job([&] { SweepFolder(DirectoryOf(dbFileName)); });
    // For example "/db/compressing.bk", with its checksum "/db/compressing.sha1".
    const std::string backup = MakeUniqueFileName(DirectoryOf(dbFileName), "compressing", ".bk");
    const std::string checksum = WithoutExtension(backup) + ".sha1";
    std::string result;
    try {
        BackupDatabase(dbFileName, userName, password, backup, false, result);
        RestoreDatabase(backup, userName, password, dbFileName, report);
    } catch (...) {
        // The intermediate backup and its checksum are removed on failure and on success alike.
        RemoveFile(backup);
        RemoveFile(checksum);
        throw;
    }
    RemoveFile(backup);
    RemoveFile(checksum);
}

// ---------------------------------------------------------------- the jobs of the log window

namespace {

// The folder's drive has at least `needed` bytes free. A drive whose free space cannot be read
// is not refused here: the database service then reports what fails.
bool HasFreeSpace(const std::string& path, std::uint64_t needed) {
    std::uint64_t freeBytes = 0, totalBytes = 0;
    // Free space that cannot be read lets the job go on.
    if (!platform::System().DiskSpace(path, freeBytes, totalBytes)) return true;
    return freeBytes >= needed;
}

// An unreadable size counts as 0 bytes, so the space check then asks for nothing.
std::uint64_t SizeOf(const std::string& path) {
    const std::int64_t size = u3::GetFileSize64(path);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Twice or twenty times a size, without wrapping.
std::uint64_t Times(std::uint64_t size, std::uint64_t factor) {
    // For example, with factor 2, any size above UINT64_MAX / 2 gives UINT64_MAX instead of
    // wrapping.
    return size > UINT64_MAX / factor ? UINT64_MAX : size * factor;
}

// The session's temporary folder, with a trailing '/'.
std::string LocalWorkFolder(const TDatabaseJob& job) {
    // Throws when the session gives no folder or no callback.
    const std::string local = job.LocalDir ? job.LocalDir() : std::string();
    if (local.empty()) throw std::runtime_error("The session has no temporary folder");
    return u3::IncludeSlash(local);
}

}  // namespace

TJobOutcome RunBackupJob(const TDatabaseJob& job, TJobReport& report) {
    TJobOutcome outcome;
    std::string& message = outcome.Message;
    const std::string& backupDir = job.BackupDirectory;
    if (backupDir.empty() || !u3::DirectoryExists(backupDir)) {
        // The directory vanished after the window opened: no backup, and no word of success.
        message = report.Text("FrmBackup.BackupDirectory.NotExists",
                              "Destination directory does not exist. Please specify a valid "
                              "destination directory in the Settings.");
        return outcome;
    }
    try {
        std::string workDir = backupDir;
        // Off a fixed drive, the backup is written in the session's temporary folder and then
        // copied.
        if (!platform::System().IsFixedDrive(backupDir)) workDir = LocalWorkFolder(job);
        if (!u3::DirectoryExists(workDir) && !u3::ForceDirectories(workDir))
            throw std::runtime_error("Couldn't create directory " + workDir);
        // The work folder needs twice the database size free. The message stops the job without
        // marking an error.
        if (u3::FileExists(job.DatabaseFile) &&
            !HasFreeSpace(workDir, Times(SizeOf(job.DatabaseFile), 2)))
            message = FormatText(
                report.Text(
                    "FrmLog.ResultMessage.Backup.NoDiskSpace",
                    "There is not enough disk space for database backup. Backup directory: %s"),
                {workDir});
        if (!message.empty()) return outcome;
        const std::string stamp = u3::FormatDateTime("yyyymmdd_hhnnss", u3::Now());
        // Of the form "<stamp><KindSuffix>.bk", made unique in the work folder, and set before the
        // backup runs.
        outcome.BackupFile = MakeUniqueFileName(workDir, stamp + job.KindSuffix, ".bk");
        std::string resultFile;
        BackupDatabase(job.DatabaseFile, job.UserName, job.Password, outcome.BackupFile, false,
                       resultFile);
        // The .bk and its .sha1 are copied to the backup folder. A failed copy gives a message but
        // not Error.
        if (!u3::SameText(workDir, backupDir)) {
            const std::string bare = u3::ExtractFileName(resultFile);
            const std::string checksum = u3::ChangeFileExt(resultFile, ".sha1");
            if (!u3::CopyFileTo(resultFile, backupDir + bare) ||
                !u3::CopyFileTo(checksum, backupDir + u3::ExtractFileName(checksum)))
                message = FormatText(report.Text("FrmLog.ResultMessage.Backup.ErrorCopyDatabase",
                                                 "Error occurred while database copying from "
                                                 "temp directory to destination directory %s"),
                                     {backupDir});
        }
    } catch (const std::exception& e) {
        // Only a thrown exception marks the outcome as an error.
        outcome.Error = true;
        message = FormatText(report.Text("FrmLog.ResultMessage.Backup.Error",
                                         "Error occurred while database backuping: %s"),
                             {e.what()});
        return outcome;
    }
    // The success text applies only when no other message was set.
    if (message.empty())
        message = report.Text("FrmLog.ResultMessage.Backup.Success", "Backup complete");
    return outcome;
}

// An error outcome with the exception's text in the restore-error message.
TJobOutcome RestoreFailed(TJobReport& report, const std::string& what) {
    TJobOutcome outcome;
    outcome.Error = true;
    outcome.Message = FormatText(report.Text("FrmLog.ResultMessage.Restore.Error",
                                             "Error occurred while database restoring: %s"),
                                 {what});
    return outcome;
}

TJobOutcome RunRestoreJob(const TDatabaseJob& job, TJobReport& report) {
    TJobOutcome outcome;
    std::string& message = outcome.Message;
    try {
        const std::string& chosen = job.BackupFile;
        std::string workCopy = chosen;
        // The work copy keeps the chosen file's bare name, so its checksum line, which binds that
        // name, still matches.
        if (!platform::System().IsFixedDrive(chosen))
            workCopy = LocalWorkFolder(job) + u3::ExtractFileName(chosen);
        const std::string workDir = u3::ExtractFilePath(workCopy);
        // The work folder needs twenty times the backup's size free.
        if (u3::FileExists(chosen) && !HasFreeSpace(workDir, Times(SizeOf(chosen), 20)))
            message =
                FormatText(report.Text("FrmLog.ResultMessage.Restore.NoDiskSpace",
                                       "There is not enough disk space for database restoration. "
                                       "Restore directory: %s"),
                           {workDir});
        // Both the .bk and its .sha1 are copied, since RestoreDatabase reads the checksum beside
        // the copy.
        if (message.empty() && !u3::SameText(workCopy, chosen)) {
            const std::string checksum = u3::ChangeFileExt(chosen, ".sha1");
            if (!u3::CopyFileTo(chosen, workCopy) ||
                !u3::CopyFileTo(checksum, workDir + u3::ExtractFileName(checksum)))
                message =
                    FormatText(report.Text("FrmLog.ResultMessage.Restore.ErrorCopyDatabase",
                                           "Error occurred while database copying from destination "
                                           "directory %s to temp directory %s"),
                               {"\r\n" + u3::ExtractFilePath(chosen), "\r\n" + workDir});
        }
        if (!message.empty()) return outcome;
        RestoreDatabase(workCopy, job.UserName, job.Password, job.DatabaseFile, &report);
        // When the callback reports applications the installed procedures cannot show, the success
        // text gets a second paragraph.
        if (job.HasFiledApplications && job.HasFiledApplications(job.DatabaseFile)) {
            message = FormatText(report.Text("FrmLog.ResultMessage.Restore.Success",
                                             "Restoring of \"%s\" is done successfully. "),
                                 {job.DatabaseFile});
            message +=
                "\n\r" + report.Text("FrmLog.ResultMessage.Restore.InaccessibleApplicationsExists",
                                     "Import contained applications for which no procedure is "
                                     "installed. Applications will only be displayed in the File "
                                     "Manager when the respective procedures are installed.");
        } else {
            message = FormatText(report.Text("FrmLog.ResultMessage.Restore.Success2",
                                             "Restoring of \"%s\" is done successfully"),
                                 {job.DatabaseFile});
        }
    } catch (const std::exception& e) {
        // Every exception becomes an error outcome instead of leaving the job.
        return RestoreFailed(report, e.what());
    }
    return outcome;
}

// ---------------------------------------------------------------- the backup list

std::string InnerExtension(const std::string& backupFile) {
    // "x.demo.bk" gives ".demo"; "x.bk" gives "", because "x" has no dot.
    return ExtensionOf(WithoutExtension(backupFile));
}

// Compared with SameText, so ".PROD" also gives 'P'.
char BackupKindOf(const std::string& backupFile) {
    const std::string inner = InnerExtension(backupFile);
    if (u3::SameText(inner, ".demo")) return 'D';
    if (u3::SameText(inner, ".prod")) return 'P';
    return '_';
}

// The short date format is lowercased and " hh:nn:ss" is appended before formatting.
std::string ShortDateTimeText(double dateTime) {
    return u3::FormatDateTime(
        u3::LowerCase(DateFormatSettings::Get().ShortDateFormat) + " hh:nn:ss", dateTime);
}

TBackupDataList::TBackupDataList(g3::TServerUser& session, const std::string& directory)
    : TDGDataListServer(session) {
    SetDirectory(directory);
}

// Stored as a native path with a trailing slash, because ListBackups appends names directly.
void TBackupDataList::SetDirectory(const std::string& directory) {
    FDirectory = directory.empty() ? std::string() : u3::IncludeSlash(g3::NativePath(directory));
}

// Null for negative rows and for rows at or past the end.
TBackupInfo* TBackupDataList::Item(std::int32_t row) const {
    if (row < 0 || row >= static_cast<std::int32_t>(FList.size())) return nullptr;
    return FList[static_cast<std::size_t>(row)].get();
}

// Demo sets come before production sets, each sorted by name. A checksum file without its .bk is
// skipped, and the date is the checksum file's last-write time to the millisecond.
void TBackupDataList::ListBackups() {
    FList.clear();
    if (!FDirectory.empty()) {
        for (const char* mask : {"*.demo.sha1", "*.prod.sha1"}) {
            std::vector<std::string> found;
            if (DIR* d = ::opendir(FDirectory.c_str())) {
                while (dirent* e = ::readdir(d)) {
                    const std::string name = e->d_name;
                    if (u3::MatchesMask(name, mask) && FileExists(FDirectory + name))
                        found.push_back(name);
                }
                ::closedir(d);
            }
            std::sort(found.begin(), found.end());
            for (const std::string& name : found) {
                const std::string backup = FDirectory + WithoutExtension(name) + ".bk";
                if (!FileExists(backup)) continue;
                struct stat st {};
                if (::stat((FDirectory + name).c_str(), &st) != 0) continue;
                auto info = std::make_unique<TBackupInfo>();
                info->FileName = backup;
                info->Date = u3::LocalTimeToDateTime(
                    st.st_mtim.tv_sec, static_cast<int>(st.st_mtim.tv_nsec / 1000000));
                info->Kind = BackupKindOf(backup);
                FList.push_back(std::move(info));
            }
        }
    }
    // An empty list still reports one row to the grid, marked empty through SetEmptyGrid.
    const bool empty = FList.empty();
    SetEmptyGrid(empty);
    Session().SetOutput(Table() + "._RowCount", empty ? 1 : Count());
}

namespace {
using R = TBackupInfo;
// Each column gives its width, title, layout flags and the field it sorts by.
const TGridColumn<TRecordOrder<R>> kBackupColumns[] = {
    {60, "Tipo", {gpFixedWidth, gpCentred}, ByLetter<R, &R::Kind>},
    {200, "Nome do Arquivo", {}, ByText<R, &R::FileName>},
    {120, "Data do Arquivo", {gpFixedWidth}, ByDay<R, &R::Date>},
};
}  // namespace

void TBackupDataList::InitGrid() {
    TDGDataListServer::InitGrid();
    ApplyRecordGrid(Session(), Table(), kBackupColumns);
}

void TBackupDataList::DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                               int& backgroundColor, std::string& text) {
    // The base class draws first. Known rows then get their own text; rows outside the list keep
    // the base text.
    TDGDataListServer::DrawCell(column, row, span, fontColor, backgroundColor, text);
    const TBackupInfo* info = Item(row);
    if (!info) return;
    switch (column) {
        case 0:
            // 'D' and 'P' are shown in the session's language; '_' is shown blank.
            text = info->Kind == 'D'   ? Session().DictionaryWord("DemoWord", "Demo")
                   : info->Kind == 'P' ? Session().DictionaryWord("ProductionWord", "Production")
                                       : std::string();
            break;
        case 1:
            text = info->FileName;
            break;
        case 2:
            text = ShortDateTimeText(info->Date);
            break;
        default:
            break;
    }
}

// The local TRedraw's destructor redraws every row and the size on each exit, including when
// SortByColumn throws.
bool TBackupDataList::Sort(std::int32_t column, char direction) {
    bool result = TDGDataListServer::Sort(column, direction);
    // The grid is redrawn also when a comparison gave up part-way.
    struct TRedraw {
        TBackupDataList& List;
        ~TRedraw() {
            List.RefreshData(0, -1);
            List.Session().SetOutput(List.Table() + "._ReDrawSize", "");
        }
    } redraw{*this};
    // True when either the base class or the column sort reports a sort.
    if (SortByColumn(FList, kBackupColumns, column, direction)) result = true;
    return result;
}

}  // namespace tool
