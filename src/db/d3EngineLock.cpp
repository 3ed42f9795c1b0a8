// The embedded engine's lock folder, shared by the accounts of one installation.
//
// The engine keeps its shared memory files (fb_init, fb_lock_*, ...) in the folder and gives each
// file it opens the rights 0660; run by root it also gives the file to its own account and group
// ("firebird"), so that the group bits of the folder's group no longer reach it. A default access
// list on the folder names the folder's group in every file made there, which the engine's chown
// leaves alone and its chmod 0660 keeps in force.
//
// Its trace files: every process that uses the engine maps the folder's "fb<n>_trace" and holds
// a shared lock (flock) on it while it runs; the first of them makes a scratch file
// "fb_trace_XXXXXX" that all of them keep open, and the last one out removes it. A process killed
// (or ended before the engine shut down) never counts itself out, so its scratch file stays and
// the next process that finds nobody mapping the trace file makes a new one: they pile up unless
// removed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <firebird/Interface.h>

#include "d3Schema.h"
#include "u3Logger.h"
#include "u3SharedFolder.h"

namespace d3 {

namespace {

// A POSIX access list as the kernel keeps it in "system.posix_acl_access" and
// "system.posix_acl_default": a version, then entries (tag, rights, id) in the order of their
// tags, little-endian.
enum : std::uint16_t {
    kUserObj = 0x01,
    kGroupObj = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20,
};
constexpr std::uint32_t kNoId = 0xFFFFFFFFu;

void PutLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Owner `owner`, the owning group and `group` `rights`, the others `other` (rights as 0..7).
std::string AccessList(unsigned owner, unsigned rights, gid_t group, unsigned other) {
    std::string list;
    PutLE(list, 2, 4);
    const auto entry = [&list](std::uint16_t tag, unsigned perm, std::uint32_t id) {
        PutLE(list, tag, 2);
        PutLE(list, perm & 7, 2);
        PutLE(list, id, 4);
    };
    entry(kUserObj, owner, kNoId);
    entry(kGroupObj, rights, kNoId);
    entry(kGroup, rights, static_cast<std::uint32_t>(group));
    entry(kMask, rights, kNoId);
    entry(kOther, other, kNoId);
    return list;
}

bool SetList(int fd, const char* attribute, const std::string& list) {
    return ::fsetxattr(fd, attribute, list.data(), list.size(), 0) == 0;
}

std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string UserName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    const group* gr = ::getgrgid(gid);
    return gr ? gr->gr_name : std::to_string(gid);
}

// What this account cannot do in the folder: empty when it may use the folder and every file
// the engine keeps there.
std::string MissingRights(const std::string& folder) {
    if (::eaccess(folder.c_str(), R_OK | W_OK | X_OK) != 0)
        return folder + ": " + std::strerror(errno);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return folder + ": " + std::strerror(errno);
    std::string missing;
    while (const dirent* e = ::readdir(d)) {
        const std::string path = folder + "/" + e->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::eaccess(path.c_str(), R_OK | W_OK) != 0) {
            missing = path + ": " + std::strerror(errno);
            break;
        }
    }
    ::closedir(d);
    return missing;
}

// Gives the folder the rights of its parent (made when missing); files the engine left there
// with another group get the folder's group in their access list (root only: they belong to
// the engine's account then). The parent may be written by the installation's group: the folder
// and its files are opened relative to it and changed through their descriptors, never by name.
void ShareLockFolder(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const u3::TSharedFolder parent(ParentOf(path));
    // A folder that cannot be made or opened: the engine says why.
    const u3::TSharedFolder lock = parent.Subfolder(name, true, 0700);
    if (!lock.IsOpen()) return;
    const struct stat& st = lock.Info();
    const bool root = ::geteuid() == 0;
    if (st.st_uid != ::geteuid() && !root) return;  // another account's: its rights stand
    // A folder everybody writes to (sticky, as the system's temporary folder) is no
    // installation's data folder: the lock folder then stays this account's. Others get no
    // rights: the engine's shared memory is the installation's accounts' business only.
    mode_t mode = S_IRWXU;
    const bool shared = parent.SharedWithGroup();
    if (shared) mode |= S_IRWXG | S_ISGID;
    if (shared && !parent.GiveFolderGroup(lock.Handle(), mode)) {
        u3::LogError("Database", "Cannot give the database engine's lock folder " + path +
                                     " the group " + GroupName(parent.Info().st_gid) + ": " +
                                     std::strerror(errno));
        return;
    }
    if (!shared && (st.st_mode & 07777) != mode && ::fchmod(lock.Handle(), mode) != 0) return;
    if (!shared) return;
    const gid_t group = parent.Info().st_gid;
    if (!SetList(lock.Handle(), "system.posix_acl_default", AccessList(7, 7, group, 0))) {
        // Without access lists (a file system that has none) the set-group-ID bit still gives
        // the group the files of every account but root's engine.
        if (errno != EOPNOTSUPP)
            u3::LogError("Database", "Cannot share the files of the database engine's lock "
                                     "folder " + path + " with its group: " +
                                     std::strerror(errno));
        return;
    }
    if (!root) return;
    for (const std::string& entry : lock.Names()) {
        const int fd = lock.OpenFile(entry, O_RDONLY);
        struct stat fs {};
        if (fd >= 0 && ::fstat(fd, &fs) == 0 && fs.st_gid != group)
            SetList(fd, "system.posix_acl_access",
                    AccessList((fs.st_mode >> 6) & 7, 6, group, fs.st_mode & 007));
        if (fd >= 0) ::close(fd);
    }
}

// "fb_trace_" and the six letters or digits of mkstemp.
bool IsTraceScratchFile(std::string_view name) {
    constexpr std::string_view prefix = "fb_trace_";
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
    for (char c : name.substr(prefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// "fb", the engine's version number and "_trace": the shared memory of the trace sessions.
bool IsTraceMap(std::string_view name) {
    constexpr std::string_view suffix = "_trace";
    if (name.size() <= 2 + suffix.size() || name.substr(0, 2) != "fb" ||
        name.substr(name.size() - suffix.size()) != suffix)
        return false;
    for (char c : name.substr(2, name.size() - 2 - suffix.size()))
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A descriptor that closes itself (and so drops its flock).
struct TFd {
    int Fd = -1;
    explicit TFd(int fd) : Fd(fd) {}
    TFd(TFd&& o) noexcept : Fd(o.Fd) { o.Fd = -1; }
    TFd(const TFd&) = delete;
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
};

// The names of the folder's entries.
std::vector<std::string> EntryNames(int dir) {
    std::vector<std::string> names;
    const int listing = ::dup(dir);
    if (listing < 0) return names;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return names;
    }
    ::rewinddir(d);  // the copy shares the position of the descriptor it copies
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

// An exclusive lock on a file of the folder (never through a symbolic link), tried for up to
// `waitMs`; an invalid descriptor when the file is missing, not a plain file or locked by
// another process meanwhile.
TFd LockExclusive(int dir, const char* name, int waitMs) {
    TFd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.Fd < 0 || ::fstat(fd.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return TFd(-1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd.Fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return TFd(-1);
        if (std::chrono::steady_clock::now() >= until) return TFd(-1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fd;
}

// Removes the trace scratch files no process of any account uses: only while no process maps
// the trace file, which holds while this process has the init file under which the engine maps
// its files locked and every trace file locked exclusively. Whatever cannot be locked (a process
// uses it, starts meanwhile, or this account may not open it) leaves every file in place.
void RemoveStaleTraceFiles(const std::string& folder) {
    const TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.Fd < 0) return;
    bool any = false;
    for (const std::string& name : EntryNames(dir.Fd)) any = any || IsTraceScratchFile(name);
    if (!any) return;
    const TFd init = LockExclusive(dir.Fd, "fb_init", 2000);
    if (init.Fd < 0) return;
    std::vector<TFd> maps;
    const std::vector<std::string> names = EntryNames(dir.Fd);
    for (const std::string& name : names) {
        if (!IsTraceMap(name)) continue;
        maps.push_back(LockExclusive(dir.Fd, name.c_str(), 0));
        if (maps.back().Fd < 0) return;
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (!IsTraceScratchFile(name) ||
            ::fstatat(dir.Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(dir.Fd, name.c_str(), 0) != 0 && errno != ENOENT)
            u3::LogError("Database", "Cannot remove the database engine's stale trace file " +
                                         folder + "/" + name + ": " + std::strerror(errno));
    }
}

// The engine's settings in every process of the tool. Its shared mode: the engines of several
// processes open one database side by side and keep their locks in the lock folder's lock table
// (the default mode holds a database file for one process alone). The wait after a lock conflict
// before the engine looks for the dead among the lock's owners: a process killed inside the
// engine holds its locks until then, and stalls the others that need one of them.
constexpr std::string_view kEngineSettings =
    "ServerMode = SuperClassic\n"
    "DeadlockTimeout = 2\n";
constexpr std::string_view kConfigPrefix = "e3admin-engine-";
constexpr const char* kConfigFile = "firebird.conf";
// The engine loads its character sets' module from "intl" under the folder FIREBIRD names (its
// module list says "$(root)/intl/fbintl"), and takes no module reached through a symbolic link:
// the configuration folder holds a folder "intl" with the installation's modules (linked where
// the file system lets it, else copied). Without them every character set the engine does not
// hold itself fails to load (each failure written to the engine's log), at every start.
constexpr const char* kIntlFolder = "intl";

// Removes a configuration folder, its "intl" folder and their files (never through a symbolic
// link); `dir` is the folder's parent. The configuration file goes last: a removal broken off
// (its process killed) leaves a folder that still has it, which the next sweep takes for stale
// and removes (a folder without it is one a process is making, and is left).
void RemoveConfigFolder(int dir, const char* name) {
    const int folder = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        const int intl =
            ::openat(folder, kIntlFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (intl >= 0) {
            for (const std::string& entry : EntryNames(intl))
                if (entry != "." && entry != "..") ::unlinkat(intl, entry.c_str(), 0);
            ::close(intl);
        }
        ::unlinkat(folder, kIntlFolder, AT_REMOVEDIR);
        ::unlinkat(folder, kConfigFile, 0);
        ::close(folder);
    }
    ::unlinkat(dir, name, AT_REMOVEDIR);
}

std::string& ConfigFolder() {
    static std::string folder;
    return folder;
}

// FIREBIRD as the process was started with it, given back once the engine's client library has
// taken the process's configuration folder.
struct TStartEnvironment {
    bool Pending = false;
    bool Set = false;
    std::string Value;
};

TStartEnvironment& StartEnvironment() {
    static TStartEnvironment env;
    return env;
}

// Whether the engine's client library took the process's configuration folder as its own.
bool& EngineTookConfigFolder() {
    static bool took = false;
    return took;
}

std::string TemporaryFolder() {
    const char* env = std::getenv("TMPDIR");
    std::string folder = env && *env == '/' ? env : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Removes the configuration folders of this account's processes that have ended: a running one
// holds a shared lock on its file.
void RemoveStaleConfigFolders(const std::string& parent) {
    const TFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0) return;
    for (const std::string& name : EntryNames(dir.Fd)) {
        if (name.size() != kConfigPrefix.size() + 6 || name.rfind(kConfigPrefix, 0) != 0)
            continue;
        const TFd folder(::openat(dir.Fd, name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (folder.Fd < 0 || ::fstat(folder.Fd, &st) != 0 || st.st_uid != ::geteuid()) continue;
        // A folder without its file may be one that a process makes right now.
        const TFd file(::openat(folder.Fd, kConfigFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.Fd < 0 || ::flock(file.Fd, LOCK_EX | LOCK_NB) != 0) continue;
        RemoveConfigFolder(dir.Fd, name.c_str());
    }
}

// The sweep of the configuration folders that ended processes left. It reads the whole temporary
// folder, which holds thousands of entries on some systems, so it runs beside the start on a
// thread of its own; the engine's end waits for it, and so does the static clean-up of a process
// that ends without it. A child this process forks has no sweep of its own to wait for.
class TStaleSweep {
public:
    ~TStaleSweep() { Wait(); }
    void Begin(const std::string& parent) {
        auto done = std::make_shared<std::promise<void>>();
        std::shared_future<void> ended = done->get_future().share();
        try {
            std::thread([parent, done] {
                RemoveStaleConfigFolders(parent);
                done->set_value();
            }).detach();
        } catch (const std::system_error&) {
            RemoveStaleConfigFolders(parent);  // no thread to be had: the start does it
            return;
        }
        FEnded = std::move(ended);
        FOwner = ::getpid();
    }
    void Wait() noexcept {
        if (FEnded.valid() && ::getpid() == FOwner) FEnded.wait();
    }

private:
    std::shared_future<void> FEnded;
    pid_t FOwner = 0;
};

TStaleSweep& StaleSweep() {
    static TStaleSweep sweep;
    return sweep;
}

// A copy of the file `from` as `name` in the folder `dir` (0600); false when it cannot be made.
bool CopyInto(const std::string& from, int dir, const char* name) {
    const TFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.Fd < 0 || ::fstat(in.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const TFd out(
        ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Fd < 0) return false;
    for (off_t left = st.st_size; left > 0;) {
        const ssize_t n = ::sendfile(out.Fd, in.Fd, nullptr, static_cast<std::size_t>(left));
        if (n <= 0) {
            ::unlinkat(dir, name, 0);
            return false;
        }
        left -= n;
    }
    return true;
}

// Gives the configuration folder the installation's character set modules (the shared libraries
// of the engine's folder for them). The engine's client library fixes its folders (the lock
// folder too) from the environment when first asked, so this asks only right before the engine is
// first used.
void ProvideIntlModules(const std::string& configFolder) {
    const char* intl = nullptr;
    try {
        if (Firebird::IMaster* master = Firebird::fb_get_master_interface())
            intl = master->getConfigManager()->getDirectory(Firebird::IConfigManager::DIR_INTL);
    } catch (...) {
        intl = nullptr;
    }
    std::string source = intl ? intl : "";
    while (source.size() > 1 && source.back() == '/') source.pop_back();
    if (source.empty() || source.rfind(configFolder, 0) == 0) return;
    const TFd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const TFd folder(
        ::open(configFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (from.Fd < 0 || folder.Fd < 0 || ::mkdirat(folder.Fd, kIntlFolder, 0700) != 0) return;
    const TFd to(
        ::openat(folder.Fd, kIntlFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (to.Fd < 0) return;
    for (const std::string& name : EntryNames(from.Fd)) {
        if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
        const std::string path = source + "/" + name;
        if (::linkat(AT_FDCWD, path.c_str(), to.Fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            continue;
        if (!CopyInto(path, to.Fd, name.c_str()))
            u3::LogError("Database", "Cannot give the database engine its character set module " +
                                         path + " in " + configFolder + ": " +
                                         std::strerror(errno));
    }
}

// Makes this process's configuration folder in `parent` and names it by FIREBIRD; a failure is
// logged and leaves the engine its own settings.
void MakeConfigFolder(const std::string& parent) {
    std::string name = parent + "/" + std::string(kConfigPrefix) + "XXXXXX";
    if (!::mkdtemp(name.data())) {
        u3::LogError("Database", "Cannot make the database engine's configuration folder in " +
                                     parent + ": " + std::strerror(errno));
        return;
    }
    const int fd = ::open((name + "/" + kConfigFile).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Locked before it is written: a sweep of another process never takes it for a stale one.
    const bool written =
        fd >= 0 && ::flock(fd, LOCK_SH) == 0 && ::write(fd, kEngineSettings.data(), kEngineSettings.size()) ==
                       static_cast<ssize_t>(kEngineSettings.size());
    if (!written) {
        u3::LogError("Database", "Cannot write the database engine's configuration in " + name +
                                     ": " + std::strerror(errno));
        if (fd >= 0) ::close(fd);
        ::unlink((name + "/" + kConfigFile).c_str());
        ::rmdir(name.c_str());
        return;
    }
    // The descriptor stays open, and its lock held, while the process runs.
    TStartEnvironment& start = StartEnvironment();
    const char* before = std::getenv("FIREBIRD");
    start.Set = before != nullptr;
    start.Value = before ? before : "";
    start.Pending = true;
    ::setenv("FIREBIRD", name.c_str(), 1);
    ConfigFolder() = name;
}

// Gives this process's engine the tool's settings: a configuration folder of its own (only this
// account may write it, so that nobody else chooses what the engine loads), named by FIREBIRD.
// The engine reads its settings when it starts; the folder stays, its file locked, while the
// process runs.
void UseToolEngineSettings() {
    static std::once_flag once;
    std::call_once(once, [] { MakeConfigFolder(TemporaryFolder()); });
}

// The engine's client library reads its folders from the environment once, when it is first
// asked for one: the configuration folder that FIREBIRD names and the lock folder. The engine
// takes them from it. Asked here, once the environment names both; then FIREBIRD has its value
// from the process's start again, so that the programs this process starts read their own
// settings. From then on the process's environment stays as it is, so the program takes this
// step before its first thread starts (the C library's setenv is not safe beside a thread that
// reads the environment). The sweep of ended processes' folders begins after it, on a thread of
// its own, once this process's own folder is held (where it could be made): the sweep leaves it.
void TakeEngineFolders() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* root = nullptr;
        try {
            if (Firebird::IMaster* master = Firebird::fb_get_master_interface())
                root = master->getConfigManager()->getRootDirectory();
        } catch (...) {
            root = nullptr;
        }
        std::string taken = root ? root : "";
        while (taken.size() > 1 && taken.back() == '/') taken.pop_back();
        EngineTookConfigFolder() = !ConfigFolder().empty() && taken == ConfigFolder();
        TStartEnvironment& start = StartEnvironment();
        if (start.Pending) {
            if (start.Set)
                ::setenv("FIREBIRD", start.Value.c_str(), 1);
            else
                ::unsetenv("FIREBIRD");
            start.Pending = false;
        }
        StaleSweep().Begin(TemporaryFolder());
    });
}

}  // namespace

bool EngineMutexesRobust();

void PrepareEmbeddedEngine(const std::string& lockFolder) {
    if (!EngineMutexesRobust())
        u3::LogError("Database", "The database engine's shared mutexes cannot be made robust");
    UseToolEngineSettings();
    const char* current = std::getenv("FIREBIRD_LOCK");
    if (!(current && *current) && !lockFolder.empty()) {
        ShareLockFolder(lockFolder);
        RemoveStaleTraceFiles(lockFolder);
        ::setenv("FIREBIRD_LOCK", lockFolder.c_str(), 1);
        const std::string missing = MissingRights(lockFolder);
        if (!missing.empty()) u3::LogError("Database", EngineLockAdvice(missing));
    }
    TakeEngineFolders();
}

void EngineAboutToStart() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string& folder = ConfigFolder();
        if (folder.empty() || !EngineTookConfigFolder()) return;
        try {
            ProvideIntlModules(folder);
        } catch (...) {
        }
    });
}

void RemoveEngineSettings() noexcept {
    StaleSweep().Wait();
    std::string& folder = ConfigFolder();
    if (folder.empty()) return;
    const std::size_t slash = folder.rfind('/');
    const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    RemoveConfigFolder(dir, folder.c_str() + slash + 1);
    ::close(dir);
}

std::string EngineLockAdvice(const std::string& message) {
    const char* env = std::getenv("FIREBIRD_LOCK");
    std::string folder = env ? env : "";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || message.find(folder) == std::string::npos) return {};
    const std::string account = UserName(::geteuid());
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return "The account " + account + " cannot use the database engine's lock folder " +
               folder + ": " + std::strerror(errno) + ".";
    char rights[8];
    std::snprintf(rights, sizeof rights, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const std::string group = GroupName(st.st_gid);
    return "The account " + account + " lacks the rights to the database engine's lock folder " +
           folder + " (owner " + UserName(st.st_uid) + ", group " + group + ", rights " + rights +
           "). Every account that runs the tool on this installation needs them: ask the "
           "installation's administrator to add the account to the group " + group +
           " and to let that group write to the installation's data folder.";
}

}  // namespace d3
