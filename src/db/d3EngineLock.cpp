// The embedded engine's lock folder, shared by the accounts of one installation's group, and the
// engine's settings of each process.
//
// The engine keeps its shared memory files (fb_init, fb_lock_*, ...) in the folder and gives each
// file it opens the rights 0660. A default access list on the folder names the folder's group in
// every file made there, which the engine's chmod 0660 keeps in force. Root's engine never works
// in a folder the group writes: it maps those files and follows what they hold, so it keeps a
// lock folder of root's alone.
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
#include <utility>
#include <vector>

#include <firebird/Interface.h>

#include "d3Schema.h"
#include "u3Clock.h"
#include "u3Logger.h"
#include "u3SharedFolder.h"
#include "u3Words.h"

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

// The lock folder of an account of the installation's group, made when missing with the rights
// of its parent (the data folder): where the group shares the parent, the folder is the group's
// too (set-group-ID, and a default access list that keeps the engine's files in it open to the
// group). Rights go only to a folder this call made, or to one of this account's found where
// nobody else renames entries: elsewhere another account may have renamed any folder of this
// account's to the name. The folder and its files are opened relative to the parent and changed
// through their descriptors, never by name.
void ShareLockFolder(const u3::TSharedFolder& parent, const std::string& name) {
    bool made = false;
    // A folder that cannot be made or opened: the engine says why.
    const u3::TSharedFolder lock = parent.Subfolder(name, true, 0700, &made);
    if (!lock.IsOpen()) return;
    const struct stat& st = lock.Info();
    if (st.st_uid != ::geteuid()) return;  // another account's: its rights stand
    if (!made && !parent.KeepsEntries()) return;
    // A folder everybody writes to (as the system's temporary folder) is no installation's data
    // folder: the lock folder then stays this account's. Others get no rights: the engine's
    // shared memory is the installation's accounts' business only.
    const std::string path = parent.Path() + name;
    if (!parent.SharedWithGroup()) {
        if ((st.st_mode & 07777) != S_IRWXU) ::fchmod(lock.Handle(), S_IRWXU);
        return;
    }
    if (!parent.GiveFolderGroup(lock.Handle(), S_IRWXU | S_IRWXG | S_ISGID, made)) {
        u3::LogError("Database", "Cannot give the database engine's lock folder " + path +
                                     " the group " + GroupName(parent.Info().st_gid) + ": " +
                                     std::strerror(errno));
        return;
    }
    const gid_t group = parent.Info().st_gid;
    // Without access lists (a file system that has none) the set-group-ID bit still gives the
    // group the files of every account.
    if (!SetList(lock.Handle(), "system.posix_acl_default", AccessList(7, 7, group, 0)) &&
        errno != EOPNOTSUPP)
        u3::LogError("Database", "Cannot share the files of the database engine's lock folder " +
                                     path + " with its group: " + std::strerror(errno));
}

// Root's engine maps no file that another account may write (the lock table's offsets are
// followed, and its mutexes taken): root's lock folder is one of root's own that nobody else may
// write. Where the installation's group shares the parent, it is one beside the group's.
constexpr std::string_view kRootLockSuffix = "-root";

bool RootLocksBeside(const u3::TSharedFolder& parent) {
    return ::geteuid() == 0 && parent.SharedWithGroup();
}

std::string RightsText(mode_t mode) {
    char rights[8];
    std::snprintf(rights, sizeof rights, "%04o", static_cast<unsigned>(mode & 07777));
    return rights;
}

// Root's lock folder, made when missing; empty (and said in the log) when the folder of that
// name is not root's alone. A folder of root's that others may write is made root's alone only
// where nobody else renames entries (elsewhere it may be any folder of root's).
std::string RootLockFolder(const u3::TSharedFolder& parent, std::string name) {
    if (RootLocksBeside(parent)) name += kRootLockSuffix;
    const std::string path = parent.Path() + name;
    bool made = false;
    const u3::TSharedFolder lock = parent.Subfolder(name, true, 0700, &made);
    if (!lock.IsOpen()) {
        u3::LogError("Database", "Cannot use root's database engine lock folder " + path + ": " +
                                     std::strerror(lock.Error()) + ". Root's engine keeps its "
                                     "lock files in a folder of the process's own instead.");
        return {};
    }
    struct stat st = lock.Info();
    if (st.st_uid == 0 && (st.st_mode & 07777) != S_IRWXU && (made || parent.KeepsEntries()) &&
        ::fchmod(lock.Handle(), S_IRWXU) == 0)
        ::fstat(lock.Handle(), &st);
    if (st.st_uid == 0 && (st.st_mode & 077) == 0) return path;
    u3::LogError("Database", "The database engine's lock folder " + path + " is not root's alone "
                             "(owner " + UserName(st.st_uid) + ", rights " +
                             RightsText(st.st_mode) + "): root's engine keeps its lock files "
                             "in a folder of the process's own instead, and opens a database "
                             "only while no other process has it open. Remove that folder.");
    return {};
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
    TFd& operator=(TFd&& o) noexcept {
        if (this != &o) {
            if (Fd >= 0) ::close(Fd);
            Fd = std::exchange(o.Fd, -1);
        }
        return *this;
    }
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
// The file as it is written, before it is locked and named.
constexpr const char* kUnnamedConfigFile = "firebird.conf.new";
// The engine loads its character sets' module from "intl" under the folder FIREBIRD names (its
// module list says "$(root)/intl/fbintl"), and takes no module reached through a symbolic link:
// the configuration folder holds a folder "intl" with the installation's modules (linked where
// the file system lets it, else copied). Without them every character set the engine does not
// hold itself fails to load (each failure written to the engine's log), at every start.
constexpr const char* kIntlFolder = "intl";
// Root's lock folder of the process's own, where the installation's is not root's alone.
constexpr const char* kOwnLockFolder = "lock";

// Removes a configuration folder, its subfolders and their files (never through a symbolic
// link); `dir` is the folder's parent. The configuration file goes last: a removal broken off
// (its process killed) leaves a folder that still has it, which the next sweep takes for stale
// and removes (a folder without it is one a process is making, and is left).
void RemoveConfigFolder(int dir, const char* name) {
    const TFd folder(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Fd >= 0) {
        for (const char* sub : {kIntlFolder, kOwnLockFolder}) {
            const TFd inner(
                ::openat(folder.Fd, sub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.Fd < 0) continue;
            for (const std::string& entry : EntryNames(inner.Fd))
                if (entry != "." && entry != "..") ::unlinkat(inner.Fd, entry.c_str(), 0);
            ::unlinkat(folder.Fd, sub, AT_REMOVEDIR);
        }
        ::unlinkat(folder.Fd, kUnnamedConfigFile, 0);
        ::unlinkat(folder.Fd, kConfigFile, 0);
    }
    ::unlinkat(dir, name, AT_REMOVEDIR);
}

// This process's configuration folder: its path (what FIREBIRD names), its parent and its name
// there, and the folder itself, held open and locked while the process runs.
struct TConfigFolder {
    std::string Path;
    std::string Name;
    int Parent = -1;
    int Folder = -1;
};

TConfigFolder& ConfigFolder() {
    static TConfigFolder folder;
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

// The folder opened for this process's configuration folder, duplicated for the sweep of ended
// processes' folders, which begins once the environment is complete; -1 when there is none.
int& SweepParent() {
    static int fd = -1;
    return fd;
}

// Whether nobody but this account and root may rename entries of the folder or of any folder
// above it.
bool OnlyOwnersRename(const u3::TSharedFolder& folder) {
    if (!folder.KeepsEntries()) return false;
    u3::TSharedFolder up = folder.Parent();
    for (int depth = 0; depth < 256 && up.KeepsEntries(); ++depth) {
        u3::TSharedFolder next = up.Parent();
        if (!next.IsOpen()) return false;
        if (next.Info().st_dev == up.Info().st_dev && next.Info().st_ino == up.Info().st_ino)
            return true;  // the root folder
        up = std::move(next);
    }
    return false;
}

// The folder `path` names where only this account (and root) may rename entries: "" otherwise.
// Its real path (no symbolic link on the way another account could turn elsewhere); `folder`
// gets it opened.
std::string PrivatePlace(const char* path, bool ownAlone, u3::TSharedFolder& folder) {
    if (!path || *path != '/') return {};
    u3::TSharedFolder opened(path);
    const struct stat& st = opened.Info();
    if (!opened.IsOpen() || !OnlyOwnersRename(opened) ||
        (ownAlone && (st.st_uid != ::geteuid() || (st.st_mode & 07777) != S_IRWXU)))
        return {};
    char real[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(opened.Handle())).c_str(),
                                 real, sizeof real - 1);
    if (n <= 0 || real[0] != '/') return {};
    std::string place(real, static_cast<std::size_t>(n));
    while (place.size() > 1 && place.back() == '/') place.pop_back();
    folder = std::move(opened);
    return place;
}

// Where the configuration folder is made: where only this account can rename it, so that no
// other account puts its own settings or modules in its place. The account's runtime folder when
// it is its own 0700 folder; else TMPDIR when it is this account's or root's and nobody else may
// write it unless it is sticky; else the system's temporary folder.
std::string ConfigPlace(u3::TSharedFolder& folder) {
    std::string place = PrivatePlace(std::getenv("XDG_RUNTIME_DIR"), true, folder);
    if (place.empty()) place = PrivatePlace(std::getenv("TMPDIR"), false, folder);
    if (place.empty()) {
        folder = u3::TSharedFolder("/tmp");
        place = "/tmp";
    }
    return place;
}

// The lock of the starts on the folder in which they make their configuration folders: a start
// holds it shared (on a description of its own of that folder) from before it makes its folder
// until it holds that folder locked, and a sweep removes an empty folder only while it holds it
// alone. So an empty folder that a sweep finds under that lock is no start's: a start killed
// between making and locking its folder, or a sweep killed between removing the file and the
// folder, left it. Invalid when the lock was not had: `waitMs` passed (another program holds
// the folder's lock; only then does a start go on without it, and no sweep removes an empty
// folder meanwhile).
TFd LockMakingPlace(int dir, int operation, int waitMs) {
    TFd place(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (place.Fd < 0) return place;
    const std::uint64_t until = u3::Clock().TickMs() + static_cast<std::uint64_t>(waitMs);
    while (::flock(place.Fd, operation | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || u3::Clock().TickMs() >= until)
            return TFd(-1);
        u3::Clock().Sleep(10);
    }
    return place;
}

// How long a start waits for the lock of the folder in which it makes its configuration folder
// (a sweep holds it alone only while it removes empty folders).
constexpr int kMakingPlaceWaitMs = 5000;

// Whether `name` is a configuration folder's name.
bool IsConfigFolderName(const std::string& name) {
    return name.size() == kConfigPrefix.size() + 6 && name.rfind(kConfigPrefix, 0) == 0;
}

// Removes the configuration folders of this account's processes that have ended, in the folder
// opened as `dir` (closed at the end). A running process holds its folder locked, from before
// its file is made: a folder with the file (named or not yet) is removed only while neither is
// locked. (Its file locked too: the lock of the programs that locked only that.) An empty folder
// is removed only under the lock of the starts, alone, and only while it is not locked either;
// a folder is never entered or removed through a symbolic link.
void RemoveStaleConfigFolders(int dir) {
    const TFd parent(dir);
    std::vector<std::string> empty;
    for (const std::string& name : EntryNames(parent.Fd)) {
        if (!IsConfigFolderName(name)) continue;
        const TFd folder(::openat(parent.Fd, name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (folder.Fd < 0 || ::fstat(folder.Fd, &st) != 0 || st.st_uid != ::geteuid()) continue;
        const TFd file(::openat(folder.Fd, kConfigFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.Fd < 0 &&
            ::faccessat(folder.Fd, kUnnamedConfigFile, F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
            empty.push_back(name);
            continue;
        }
        if (::flock(folder.Fd, LOCK_EX | LOCK_NB) != 0 ||
            (file.Fd >= 0 && ::flock(file.Fd, LOCK_EX | LOCK_NB) != 0))
            continue;
        RemoveConfigFolder(parent.Fd, name.c_str());
    }
    if (empty.empty()) return;
    const TFd alone = LockMakingPlace(parent.Fd, LOCK_EX, 0);
    if (alone.Fd < 0) return;  // a start makes its folder now: the next sweep looks again
    for (const std::string& name : empty) {
        const TFd folder(::openat(parent.Fd, name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (folder.Fd < 0 || ::fstat(folder.Fd, &st) != 0 || st.st_uid != ::geteuid() ||
            ::flock(folder.Fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        // Only an empty folder goes (a link is no folder to this call).
        ::unlinkat(parent.Fd, name.c_str(), AT_REMOVEDIR);
    }
}

// The sweep of the configuration folders that ended processes left. It reads the whole temporary
// folder, which holds thousands of entries on some systems, so it runs beside the start on a
// thread of its own; the engine's end waits for it, and so does the static clean-up of a process
// that ends without it. A child this process forks has no sweep of its own to wait for.
class TStaleSweep {
public:
    ~TStaleSweep() { Wait(); }
    // Sweeps the folder opened as `dir` (the sweep closes it).
    void Begin(int dir) {
        auto done = std::make_shared<std::promise<void>>();
        std::shared_future<void> ended = done->get_future().share();
        try {
            std::thread([dir, done] {
                RemoveStaleConfigFolders(dir);
                done->set_value();
            }).detach();
        } catch (const std::system_error&) {
            RemoveStaleConfigFolders(dir);  // no thread to be had: the start does it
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
void ProvideIntlModules(const TConfigFolder& config) {
    const char* intl = nullptr;
    try {
        if (Firebird::IMaster* master = Firebird::fb_get_master_interface())
            intl = master->getConfigManager()->getDirectory(Firebird::IConfigManager::DIR_INTL);
    } catch (...) {
        intl = nullptr;
    }
    std::string source = intl ? intl : "";
    while (source.size() > 1 && source.back() == '/') source.pop_back();
    if (source.empty() || source.rfind(config.Path, 0) == 0) return;
    const TFd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (from.Fd < 0 || ::mkdirat(config.Folder, kIntlFolder, 0700) != 0) return;
    const TFd to(
        ::openat(config.Folder, kIntlFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (to.Fd < 0) return;
    for (const std::string& name : EntryNames(from.Fd)) {
        if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
        const std::string path = source + "/" + name;
        if (::linkat(AT_FDCWD, path.c_str(), to.Fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            continue;
        if (!CopyInto(path, to.Fd, name.c_str()))
            u3::LogError("Database", "Cannot give the database engine its character set module " +
                                         path + " in " + config.Path + ": " +
                                         std::strerror(errno));
    }
}

// Writes the engine's settings into the new configuration folder `folder`, locked first (a sweep
// takes a folder that holds the file only while it can lock the folder). The file gets its name
// only once it is locked too, for the sweeps of programs that lock only the file. Its descriptor
// stays open, and its lock held, while the process runs; false with errno set when it could not
// be written (nothing of it is left).
bool WriteSettings(int folder) {
    if (::flock(folder, LOCK_SH | LOCK_NB) != 0) return false;
    const int fd =
        ::openat(folder, kUnnamedConfigFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0600);
    if (fd >= 0 && ::flock(fd, LOCK_SH) == 0 &&
        ::write(fd, kEngineSettings.data(), kEngineSettings.size()) ==
            static_cast<ssize_t>(kEngineSettings.size()) &&
        ::renameat(folder, kUnnamedConfigFile, folder, kConfigFile) == 0)
        return true;
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
        ::unlinkat(folder, kUnnamedConfigFile, 0);
    }
    errno = error;
    return false;
}

// Makes this process's configuration folder in `place` (opened as `parent`) and names it by
// FIREBIRD; a failure is logged and leaves the engine its own settings.
void MakeConfigFolder(const std::string& place, const u3::TSharedFolder& parent) {
    std::string name, path;
    TFd folder(-1), dir(-1);
    // Made and locked under the lock of the starts in that folder, so that no sweep takes it
    // for a killed start's. A folder a sweep took all the same (the lock was not had) is made
    // again.
    for (int attempt = 0;; ++attempt) {
        const TFd making = LockMakingPlace(parent.Handle(), LOCK_SH, kMakingPlaceWaitMs);
        const u3::TSharedFolder made = parent.NewSubfolder(std::string(kConfigPrefix), name);
        if (!made.IsOpen()) {
            u3::LogError("Database", "Cannot make the database engine's configuration folder in " +
                                         place + ": " + std::strerror(errno));
            return;
        }
        path = place + "/" + name;
        folder = TFd(::fcntl(made.Handle(), F_DUPFD_CLOEXEC, 0));
        dir = TFd(::fcntl(parent.Handle(), F_DUPFD_CLOEXEC, 0));
        if (folder.Fd >= 0 && dir.Fd >= 0 && WriteSettings(folder.Fd)) break;
        const int error = errno;
        ::unlinkat(parent.Handle(), name.c_str(), AT_REMOVEDIR);
        if ((error != ENOENT && error != EWOULDBLOCK) || attempt >= 3) {
            u3::LogError("Database", "Cannot write the database engine's configuration in " +
                                         path + ": " + std::strerror(error));
            return;
        }
    }
    TStartEnvironment& start = StartEnvironment();
    const char* before = std::getenv("FIREBIRD");
    start.Set = before != nullptr;
    start.Value = before ? before : "";
    start.Pending = true;
    ::setenv("FIREBIRD", path.c_str(), 1);
    TConfigFolder& config = ConfigFolder();
    config.Path = path;
    config.Name = name;
    config.Parent = std::exchange(dir.Fd, -1);
    config.Folder = std::exchange(folder.Fd, -1);
}

// Gives this process's engine the tool's settings: a configuration folder of its own (only this
// account may write it, so that nobody else chooses what the engine loads), named by FIREBIRD.
// The engine reads its settings when it starts; the folder stays, locked, while the process runs.
void UseToolEngineSettings() {
    static std::once_flag once;
    std::call_once(once, [] {
        u3::TSharedFolder parent("/");
        const std::string place = ConfigPlace(parent);
        MakeConfigFolder(place, parent);
        // The sweep leaves this process's own folder once it is held (where it could be made).
        if (parent.IsOpen()) SweepParent() = ::fcntl(parent.Handle(), F_DUPFD_CLOEXEC, 0);
    });
}

// The engine's client library reads its folders from the environment once, when it is first
// asked for one: the configuration folder that FIREBIRD names and the lock folder. The engine
// takes them from it. Asked here, once the environment names both; then FIREBIRD has its value
// from the process's start again, so that the programs this process starts read their own
// settings. From then on the process's environment stays as it is, so the program takes this
// step before its first thread starts (the C library's setenv is not safe beside a thread that
// reads the environment). The sweep of ended processes' folders begins after it, on a thread of
// its own.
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
        const std::string& own = ConfigFolder().Path;
        EngineTookConfigFolder() = !own.empty() && taken == own;
        TStartEnvironment& start = StartEnvironment();
        if (start.Pending) {
            if (start.Set)
                ::setenv("FIREBIRD", start.Value.c_str(), 1);
            else
                ::unsetenv("FIREBIRD");
            start.Pending = false;
        }
        if (SweepParent() >= 0) StaleSweep().Begin(std::exchange(SweepParent(), -1));
    });
}

// Root's lock folder of this process's own, in its configuration folder; empty when there is none.
std::string OwnLockFolder() {
    const TConfigFolder& config = ConfigFolder();
    if (config.Folder < 0 ||
        (::mkdirat(config.Folder, kOwnLockFolder, 0700) != 0 && errno != EEXIST))
        return {};
    return config.Path + "/" + kOwnLockFolder;
}

// The lock folder this account's engine takes for `path`: the group's shared one, or root's own.
std::string PrepareLockFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const u3::TSharedFolder parent(ParentOf(path));
    if (::geteuid() != 0) {
        ShareLockFolder(parent, name);
        return path;
    }
    std::string folder = RootLockFolder(parent, name);
    if (folder.empty()) folder = OwnLockFolder();
    return folder;
}

}  // namespace

bool EngineMutexesRobust();

void PrepareEmbeddedEngine(const std::string& lockFolder) {
    if (!EngineMutexesRobust())
        u3::LogError("Database", "The database engine's shared mutexes cannot be made robust");
    UseToolEngineSettings();
    const char* current = std::getenv("FIREBIRD_LOCK");
    if (!(current && *current) && !lockFolder.empty()) {
        const std::string folder = PrepareLockFolder(lockFolder);
        if (!folder.empty()) {
            RemoveStaleTraceFiles(folder);
            ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
            const std::string missing = MissingRights(folder);
            if (!missing.empty()) u3::LogError("Database", EngineLockAdvice(missing));
        }
    }
    TakeEngineFolders();
}

std::string EngineLockFolderFor(const std::string& lockFolder) {
    std::string path = lockFolder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return RootLocksBeside(u3::TSharedFolder(ParentOf(path))) ? path + std::string(kRootLockSuffix)
                                                              : path;
}

bool EngineSharesFiles() noexcept {
    return EngineTookConfigFolder();
}

void EngineAboutToStart() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        const TConfigFolder& config = ConfigFolder();
        if (config.Path.empty() || !EngineTookConfigFolder()) return;
        try {
            ProvideIntlModules(config);
        } catch (...) {
        }
    });
}

void RemoveEngineSettings() noexcept {
    StaleSweep().Wait();
    const TConfigFolder& config = ConfigFolder();
    if (config.Path.empty() || config.Parent < 0) return;
    RemoveConfigFolder(config.Parent, config.Name.c_str());
}

std::string EngineLockAdvice(const std::string& message) {
    const char* env = std::getenv("FIREBIRD_LOCK");
    std::string folder = env ? env : "";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || message.find(folder) == std::string::npos) return {};
    const std::string account = UserName(::geteuid());
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return u3::Word("d3EngineLock.LockFolderMissing",
                            "The account %s cannot use the database engine's lock folder %s: it "
                            "does not exist.",
                            {account, folder});
        return u3::Word("d3EngineLock.LockFolderUnreachable",
                        "The account %s cannot use the database engine's lock folder %s: the "
                        "account may not reach it (system error %s).",
                        {account, folder, std::to_string(errno)});
    }
    const std::string group = GroupName(st.st_gid);
    return u3::Word("d3EngineLock.LockFolderRights",
                    "The account %s lacks the rights to the database engine's lock folder %s "
                    "(owner %s, group %s, rights %s). Every account that runs the tool on this "
                    "installation needs them: ask the installation's administrator to add the "
                    "account to the group %s and to let that group write to the installation's "
                    "data folder.",
                    {account, folder, UserName(st.st_uid), group, RightsText(st.st_mode), group});
}

}  // namespace d3
