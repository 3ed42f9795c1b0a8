// The marks of the processes that use a database file through their embedded engines.
//
// Each process holds, on one descriptor per file, a shared byte lock at kUseByte (it uses the
// file) and one in the range of the lock folders at the byte of its engine's lock folder. A job
// that must have the file alone turns its shared lock at kUseByte into an exclusive one, which
// only succeeds while no other process holds one there; a process that finds another lock folder's
// byte taken refuses the file. Beside them each process holds the byte of its process number in
// the range of the holders, so that a job refused the file can name who has it, and, while it
// only waits at its login window, the same byte in the range of the login windows; a job asks
// those to give the file up by holding kAskByte. The locks belong to the descriptor (open file
// description locks): the engine opening and closing the same file leaves them alone, and they
// go with the process.
#include "d3DatabaseUse.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "d3Firebird.h"
#include "u3Words.h"

namespace d3 {

namespace {

// Far beyond any page the engine writes (a database of 2^60 bytes).
constexpr off_t kUseByte = off_t{1} << 60;
constexpr off_t kFolderBytes = kUseByte + 16;
constexpr off_t kFolderSpan = off_t{1} << 24;
constexpr off_t kAskByte = kUseByte + 1;
constexpr off_t kHolderBytes = kUseByte + (off_t{1} << 25);
constexpr off_t kLoginBytes = kHolderBytes + kProcessSpan;

bool SetLock(int fd, short type, off_t start, off_t length) {
    struct flock lk {};
    lk.l_type = type;
    lk.l_whence = SEEK_SET;
    lk.l_start = start;
    lk.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lk) == 0;
}

// Whether another descriptor holds a lock in the range.
bool OtherLockIn(int fd, off_t start, off_t length) {
    if (length <= 0) return false;
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = start;
    lk.l_len = length;
    return ::fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
}

// The engine's lock folder, as it takes it, and its byte in the range of the lock folders.
std::string LockFolder() {
    const char* env = std::getenv("FIREBIRD_LOCK");
    return env && *env ? env : "/tmp/firebird";
}

off_t FolderByte() {
    const std::string folder = LockFolder();
    struct stat st {};
    std::size_t h = 0;
    if (::stat(folder.c_str(), &st) == 0)
        h = std::hash<unsigned long long>{}(static_cast<unsigned long long>(st.st_dev) * 1000003u ^
                                            static_cast<unsigned long long>(st.st_ino));
    else
        h = std::hash<std::string>{}(folder);
    return kFolderBytes + static_cast<off_t>(h % static_cast<std::size_t>(kFolderSpan));
}

using TKey = std::pair<dev_t, ino_t>;

// Of the holders, those whose engines do not map this process's lock folder, where their maps
// may be looked at (all of them when none is left so: the others' maps are not to be seen).
std::vector<TDatabaseHolder> OfOtherLockFolders(std::vector<TDatabaseHolder> holders) {
    const std::string folder = LockFolder() + "/";
    std::vector<TDatabaseHolder> others;
    for (const TDatabaseHolder& h : holders) {
        std::ifstream maps("/proc/" + std::to_string(h.Pid) + "/maps");
        if (!maps) {
            others.push_back(h);
            continue;
        }
        bool same = false;
        for (std::string line; !same && std::getline(maps, line);)
            same = line.find(folder) != std::string::npos;
        if (!same) others.push_back(h);
    }
    return others.empty() ? holders : others;
}

}  // namespace

struct TDatabaseUse::TEntry {
    int Fd = -1;
    TKey Key{};
    int Alone = 0;
    ~TEntry() {
        if (Fd >= 0) ::close(Fd);
    }
};

namespace {

std::mutex& RegistryLock() {
    static std::mutex m;
    return m;
}

std::map<TKey, std::weak_ptr<TDatabaseUse::TEntry>>& Registry() {
    static std::map<TKey, std::weak_ptr<TDatabaseUse::TEntry>> r;
    return r;
}

// Drops one hold of the entry (under the registry's lock); the last one closes its descriptor.
void Drop(std::shared_ptr<TDatabaseUse::TEntry>& entry) {
    if (!entry) return;
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (entry.use_count() == 1) Registry().erase(entry->Key);
    entry.reset();
}

}  // namespace

TDatabaseUse::TDatabaseUse(const std::string& path) {
    // A file swapped between its opening and its mark is marked again under its new name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Opened for writing where it may be (an exclusive lock needs it), as the engine opens it.
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return;
        auto entry = std::make_shared<TEntry>();
        entry->Fd = fd;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
        entry->Key = {st.st_dev, st.st_ino};
        std::lock_guard<std::mutex> guard(RegistryLock());
        auto& registry = Registry();
        if (auto it = registry.find(entry->Key); it != registry.end()) {
            if (std::shared_ptr<TEntry> held = it->second.lock()) {
                FEntry = std::move(held);
                return;
            }
            registry.erase(it);
        }
        // Named before it uses the file: whoever finds the file used finds its user.
        SetLock(fd, F_RDLCK, ProcessByte(kHolderBytes, ::getpid()), 1);
        if (!SetLock(fd, F_RDLCK, kUseByte, 1)) {
            if (errno == EAGAIN || errno == EACCES) {
                std::string who = DescribeHolders(HoldersOf(path));
                if (!who.empty()) who = ": " + who;
                throw EDatabase(u3::Word("d3DatabaseUse.HeldByJob",
                                         "The database %s is held by a database job of another "
                                         "process (a restore, a compaction or an emptying)%s. "
                                         "Try again when it has ended.",
                                         {path, who}));
            }
            return;  // a file system without such locks: the engine's own rules hold
        }
        const off_t own = FolderByte();
        if (!SetLock(fd, F_RDLCK, own, 1)) return;
        if (OtherLockIn(fd, kFolderBytes, own - kFolderBytes) ||
            OtherLockIn(fd, own + 1, kFolderBytes + kFolderSpan - own - 1)) {
            std::string who = DescribeHolders(OfOtherLockFolders(HoldersOf(path)));
            if (!who.empty()) who = ": " + who;
            throw EDatabase(u3::Word("d3DatabaseUse.OtherLockFolder",
                                     "The database %s is open in another process whose database "
                                     "engine uses another lock folder than %s%s. The engines of "
                                     "one database must share one lock folder: close that "
                                     "process, or start it as the installation starts the tool.",
                                     {path, LockFolder(), who}));
        }
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev ||
            now.st_ino != st.st_ino)
            continue;
        registry[entry->Key] = entry;
        FEntry = std::move(entry);
        return;
    }
}

TDatabaseUse::~TDatabaseUse() {
    Drop(FEntry);
}

TDatabaseUse::TDatabaseUse(TDatabaseUse&& other) noexcept : FEntry(std::move(other.FEntry)) {}

TDatabaseUse& TDatabaseUse::operator=(TDatabaseUse&& other) noexcept {
    if (this != &other) {
        Drop(FEntry);
        FEntry = std::move(other.FEntry);
    }
    return *this;
}

TDatabaseAlone::TDatabaseAlone(const std::string& path) : TDatabaseUse(path) {
    if (!FEntry) return;  // no file (or no locks on its file system): nobody else uses it
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (FEntry->Alone == 0 && !SetLock(FEntry->Fd, F_WRLCK, kUseByte, 1)) {
        const int error = errno;
        std::shared_ptr<TEntry> entry = std::move(FEntry);
        if (entry.use_count() == 1) Registry().erase(entry->Key);
        entry.reset();
        if (error == EAGAIN || error == EACCES) throw EDatabaseInUse(path);
        throw EDatabase("Cannot lock the database " + path + ": " + std::strerror(error));
    }
    ++FEntry->Alone;
}

TDatabaseAlone::~TDatabaseAlone() {
    if (!FEntry) return;
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (--FEntry->Alone == 0) SetLock(FEntry->Fd, F_RDLCK, kUseByte, 1);
}

namespace {

// The state letter of the process ("R", "S", "T", "Z", ...); 0 for a process that is not there.
char ProcessState(long pid) {
    // "pid (name) S ...": the state follows the last ')', a name may hold any.
    std::string stat;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return 0;
    stat.assign(buf, static_cast<std::size_t>(n));
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

// Whether the process is there (running, stopped or ended but not yet collected).
bool ProcessThere(long pid) {
    return pid > 0 && ProcessState(pid) != 0;
}

std::string AccountOf(long pid) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return {};
    const passwd* pw = ::getpwuid(st.st_uid);
    return pw ? pw->pw_name : std::to_string(st.st_uid);
}

// The whole of a file of /proc (its size says nothing), at most `limit` bytes.
std::string ReadProcFile(const std::string& path, std::size_t limit) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[16384];
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string ReadSmallFile(const std::string& path) { return ReadProcFile(path, 4096); }

// The program's name as the system shows it (at most 15 characters), without its line end.
std::string CommandName(const std::string& pid) {
    std::string name = ReadSmallFile("/proc/" + pid + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
    return name;
}

}  // namespace

bool RunsThisProgram(long pid) {
    struct stat own {}, other {};
    const std::string proc = "/proc/" + std::to_string(pid);
    if (::stat("/proc/self/exe", &own) == 0 && ::stat((proc + "/exe").c_str(), &other) == 0)
        return own.st_dev == other.st_dev && own.st_ino == other.st_ino;
    const std::string name = CommandName(std::to_string(pid));
    return !name.empty() && name == CommandName("self");
}

namespace {

// The program of the process: its file, else the first word of its command line, else its name.
std::string ProgramOf(long pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    char buf[4096];
    const ssize_t n = ::readlink((proc + "/exe").c_str(), buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    const std::string line = ReadSmallFile(proc + "/cmdline");
    const std::string first = line.substr(0, line.find('\0'));
    return first.empty() ? CommandName(std::to_string(pid)) : first;
}

// The bytes in [start, end) that another descriptor holds a lock on, at most `limit` of them.
void LockedBytes(int fd, off_t start, off_t end, std::vector<off_t>& found, std::size_t limit) {
    if (start >= end || found.size() >= limit) return;
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = start;
    lk.l_len = end - start;
    if (::fcntl(fd, F_OFD_GETLK, &lk) != 0 || lk.l_type == F_UNLCK) return;
    const off_t first = std::max(lk.l_start, start);
    const off_t last = lk.l_len == 0 ? end : std::min(end, lk.l_start + lk.l_len);
    if (first >= last) return;
    found.push_back(first);
    LockedBytes(fd, start, first, found, limit);
    LockedBytes(fd, first + 1, end, found, limit);
}

bool AnotherLockAt(int fd, off_t byte) {
    return OtherLockIn(fd, byte, 1);
}

}  // namespace

off_t ProcessByte(off_t base, long pid) {
    return base + static_cast<off_t>(pid) % kProcessSpan;
}

std::vector<long> ProcessesMarkedAt(int fd, off_t base) {
    std::vector<off_t> bytes;
    LockedBytes(fd, base, base + kProcessSpan, bytes, 4096);
    std::sort(bytes.begin(), bytes.end());
    std::vector<long> pids;
    for (const off_t byte : bytes) pids.push_back(static_cast<long>(byte - base));
    return pids;
}

std::vector<TDatabaseHolder> HoldersOf(const std::string& path) {
    std::vector<TDatabaseHolder> holders;
    // A descriptor of its own sees this process's marks too: they are left out below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return holders;
    for (const long pid : ProcessesMarkedAt(fd, kHolderBytes)) {
        if (pid == static_cast<long>(::getpid())) continue;
        holders.push_back({pid, AnotherLockAt(fd, ProcessByte(kLoginBytes, pid))});
    }
    ::close(fd);
    return holders;
}

std::string DescribeHolders(const std::vector<TDatabaseHolder>& holders) {
    std::string names;
    for (const TDatabaseHolder& h : holders)
        if (const std::string name = DescribeHolder(h); !name.empty())
            names += (names.empty() ? "" : "; ") + name;
    return names;
}

std::string DescribeHolder(const TDatabaseHolder& holder) {
    const bool self = holder.Pid == static_cast<long>(::getpid());
    // Looked at now, as it is described: a process gone since it was seen holds nothing.
    const std::string program = self ? std::string() : ProgramOf(holder.Pid);
    if (!self && !ProcessThere(holder.Pid)) return {};
    std::string details =
        u3::Word("d3DatabaseUse.Holder.Process", "process %s", {std::to_string(holder.Pid)});
    if (const std::string account = AccountOf(holder.Pid); !account.empty())
        details += u3::Word("d3DatabaseUse.Holder.Account", ", account %s", {account});
    const bool ended = !self && ProcessEndedUncollected(holder.Pid);
    if (holder.AtLogin && !ended)
        details += u3::Word("d3DatabaseUse.Holder.AtLogin", ", waiting at its login window");
    if (ended)
        details += ", " + u3::Word("d3DatabaseUse.EndedUncollected",
                                   "which has ended (its parent has not yet collected it)");
    else if (!self && ProcessStopped(holder.Pid))
        details += ", " + u3::Word("d3DatabaseUse.NotAnswering", "which does not answer");
    if (self)
        return u3::Word("d3DatabaseUse.Holder.ThisTool", "this instance of the tool (%s)",
                        {details});
    if (RunsThisProgram(holder.Pid))
        return u3::Word("d3DatabaseUse.Holder.OtherTool", "another instance of the tool (%s)",
                        {details});
    if (program.empty())
        return u3::Word("d3DatabaseUse.Holder.SomeProgram", "a program (%s)", {details});
    return u3::Word("d3DatabaseUse.Holder.Program", "the program %s (%s)", {program, details});
}

namespace {

bool AllDigits(const char* name) {
    if (!*name) return false;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// Whether one of the process's shared mappings is of the file: a program may map the file and
// close its descriptor, and writes into it through the mapping. "START-END PERMS OFFSET
// MAJ:MIN INODE [PATH]", the device in hexadecimal; "s" among the rights marks a shared one.
bool MapsShared(const std::string& pid, dev_t dev, ino_t ino) {
    const std::string maps = ReadProcFile("/proc/" + pid + "/maps", std::size_t{1} << 24);
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        char range[64], perms[8], offset[32], device[32];
        unsigned long long inode = 0;
        if (std::sscanf(line.c_str(), "%63s %7s %31s %31s %llu", range, perms, offset, device,
                        &inode) != 5 ||
            std::strlen(perms) < 4 || perms[3] != 's' ||
            inode != static_cast<unsigned long long>(ino))
            continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(device, "%x:%x", &major, &minor) == 2 && major == ::major(dev) &&
            minor == ::minor(dev))
            return true;
    }
    return false;
}

// What the processes of this account's sight hold of the file: those with a descriptor open on
// it or a shared mapping of it (other than this one), and whether a process of another account
// that this account may not look at runs.
struct TOpenLook {
    std::set<long> Pids;
    bool Hidden = false;
};

TOpenLook ProcessesWithOpen(dev_t dev, ino_t ino) {
    TOpenLook look;
    const long self = static_cast<long>(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc) return look;
    while (const dirent* p = ::readdir(proc)) {
        if (!AllDigits(p->d_name)) continue;
        const long pid = std::atol(p->d_name);
        if (pid == self) continue;
        const std::string fds = std::string("/proc/") + p->d_name + "/fd";
        DIR* d = ::opendir(fds.c_str());
        if (!d) {
            // Ended meanwhile, or another account's (it may hold what is not seen).
            struct stat st {};
            if (errno == EACCES && ::stat((std::string("/proc/") + p->d_name).c_str(), &st) == 0 &&
                st.st_uid != ::geteuid())
                look.Hidden = true;
            continue;
        }
        bool found = false;
        while (const dirent* f = ::readdir(d)) {
            if (!AllDigits(f->d_name)) continue;
            struct stat st {};
            if (::stat((fds + "/" + f->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_dev == dev && st.st_ino == ino) {
                found = true;
                break;
            }
        }
        ::closedir(d);
        if (found || MapsShared(p->d_name, dev, ino)) look.Pids.insert(pid);
    }
    ::closedir(proc);
    return look;
}

// The processes the kernel's table of locks shows holding a lock on the file (this process
// and the tool's marks left out); a process it cannot show (of another namespace) as 0.
std::set<long> LockOwners(const struct stat& file) {
    std::set<long> owners;
    const long self = static_cast<long>(::getpid());
    // "N: [-> ]TYPE MODE ACCESS PID MAJ:MIN:INODE START END"; a line with "->" waits for a lock.
    std::istringstream table(ReadProcFile("/proc/locks", std::size_t{1} << 24));
    for (std::string line; std::getline(table, line);) {
        std::istringstream in(line);
        std::string number, type, mode, access, pid, id, start;
        in >> number >> type;
        if (type == "->") continue;
        in >> mode >> access >> pid >> id >> start;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(id.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 ||
            major != ::major(file.st_dev) || minor != ::minor(file.st_dev) ||
            inode != static_cast<unsigned long long>(file.st_ino))
            continue;
        // The tool's marks lie beyond every page; the kernel shows no process for them.
        if (type == "OFDLCK" && std::strtoll(start.c_str(), nullptr, 10) >= kUseByte) continue;
        const long owner = std::max(0L, std::atol(pid.c_str()));
        if (owner != self) owners.insert(owner);
    }
    return owners;
}

// How many times the looks are taken while holders come or go between them.
constexpr int kHolderLooks = 20;

}  // namespace

bool ProcessStopped(long pid) {
    const char state = ProcessState(pid);
    return state == 'T' || state == 't';
}

bool ProcessEndedUncollected(long pid) {
    return ProcessState(pid) == 'Z';
}

bool ProcessNotAnswering(long pid) {
    return ProcessStopped(pid) || ProcessEndedUncollected(pid);
}

TFileHolders FileHoldersOf(const std::string& path) {
    TFileHolders holders;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return holders;
    for (int look = 1;; ++look) {
        // The locks before and after the processes' files: a lock there in both looks is held
        // by someone throughout; one in a single look came or went meanwhile.
        const std::set<long> before = LockOwners(file);
        const TOpenLook open = ProcessesWithOpen(file.st_dev, file.st_ino);
        const std::set<long> after = LockOwners(file);
        bool settled = before == after;
        const bool last = look == kHolderLooks;
        std::set<long> pids = open.Pids;
        bool unnamed = false;
        for (const long owner : after) {
            if (!before.count(owner) || pids.count(owner)) continue;
            if (owner == 0) {
                unnamed = true;  // a process the kernel does not show this one
                continue;
            }
            const bool there = ProcessThere(owner);
            if (there && ::access(("/proc/" + std::to_string(owner) + "/fd").c_str(), R_OK) != 0) {
                pids.insert(owner);  // another account's: named, though its files are not seen
                continue;
            }
            // A lock's process is the one that took it: one that has ended, or whose files
            // this account sees without the file, has passed it on (to a child), which holds it
            // now and is seen among those with the file open; unless that one is of an account
            // this one may not look at, or the lock came and went between the looks.
            if (!pids.empty()) continue;
            if (!last) {
                settled = false;
            } else if (there) {
                pids.insert(owner);
            } else {
                unnamed = open.Hidden;
            }
        }
        // A holder seen now that is gone already came or went between the looks.
        for (const long pid : pids)
            if (!ProcessThere(pid)) settled = false;
        if (settled || last) {
            std::erase_if(pids, [](long pid) { return !ProcessThere(pid); });
            holders.Pids.assign(pids.begin(), pids.end());
            holders.Unnamed = unnamed && holders.Pids.empty();
            return holders;
        }
        std::this_thread::yield();
    }
}

std::vector<TDatabaseHolder> StoppedHoldersOf(const std::string& path,
                                              const std::vector<TDatabaseHolder>& seenBefore) {
    std::vector<TDatabaseHolder> stopped;
    std::set<long> seen{static_cast<long>(::getpid())};
    for (const TDatabaseHolder& h : HoldersOf(path))
        if (seen.insert(h.Pid).second && ProcessNotAnswering(h.Pid)) stopped.push_back(h);
    for (const long pid : FileHoldersOf(path).Pids)
        if (seen.insert(pid).second && ProcessNotAnswering(pid)) stopped.push_back({pid, false});
    // An ended holder waits at no login window any more.
    for (const TDatabaseHolder& h : seenBefore)
        if (seen.insert(h.Pid).second && ProcessNotAnswering(h.Pid))
            stopped.push_back({h.Pid, false});
    return stopped;
}

std::string DescribeFileHolders(const TFileHolders& holders) {
    std::vector<TDatabaseHolder> named;
    for (const long pid : holders.Pids) named.push_back({pid, false});
    std::string names = DescribeHolders(named);
    if (holders.Unnamed)
        names += (names.empty() ? "" : "; ") +
                 u3::Word("d3DatabaseUse.UnnamedHolder",
                            "a process that this account may not look at");
    return names;
}

TEngineExclusion::TEngineExclusion(const std::string& path, TMode mode)
    : FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW)),
      FMode(mode) {
    if (FFd < 0) {
        FHeld = errno == ENOENT;  // no file: nobody has it open
        return;
    }
    FHeld = ::flock(FFd, (mode == TMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

bool TEngineExclusion::MakeExclusive() {
    if (FFd < 0) return FHeld;
    if (Exclusive()) return true;
    FHeld = ::flock(FFd, LOCK_EX | LOCK_NB) == 0;
    FMode = TMode::Exclusive;
    return FHeld;
}

bool TEngineExclusion::FileInfo(struct stat& info) const {
    return FFd >= 0 && ::fstat(FFd, &info) == 0;
}

TEngineExclusion::~TEngineExclusion() {
    if (FFd >= 0) ::close(FFd);
}

// ---------------------------------------------------------------- the use at a login window

// How often a use at a login window looks whether a job asks for the file: a job waits for it
// far longer.
constexpr std::chrono::milliseconds kLookEvery(100);

struct TUseAtLogin::TWatch {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Stop = false;
    std::atomic<bool> GaveUp{false};
    std::thread Thread;
};

TUseAtLogin::TUseAtLogin(const std::string& path, std::function<void()> letGo)
    : TDatabaseUse(path) {
    if (!FEntry) return;  // no file (or no locks): nobody can ask for it
    const off_t login = ProcessByte(kLoginBytes, ::getpid());
    if (!SetLock(FEntry->Fd, F_RDLCK, login, 1)) return;
    FWatch = std::make_unique<TWatch>();
    TWatch& watch = *FWatch;
    watch.Thread = std::thread([this, &watch, letGo = std::move(letGo), login] {
        std::unique_lock<std::mutex> lock(watch.Lock);
        while (!watch.Wake.wait_for(lock, kLookEvery, [&watch] { return watch.Stop; })) {
            if (!AnotherLockAt(FEntry->Fd, kAskByte)) continue;
            lock.unlock();
            try {
                letGo();
            } catch (...) {
                // What it could not close stays marked by its own use: the job then names it.
            }
            SetLock(FEntry->Fd, F_UNLCK, login, 1);
            Drop(FEntry);
            watch.GaveUp = true;
            return;
        }
    });
}

bool TUseAtLogin::End() {
    if (!FWatch) return false;
    {
        std::lock_guard<std::mutex> guard(FWatch->Lock);
        FWatch->Stop = true;
    }
    FWatch->Wake.notify_all();
    if (FWatch->Thread.joinable()) FWatch->Thread.join();
    const bool gaveUp = FWatch->GaveUp;
    FWatch.reset();
    if (FEntry) SetLock(FEntry->Fd, F_UNLCK, ProcessByte(kLoginBytes, ::getpid()), 1);
    Drop(FEntry);
    return gaveUp;
}

TUseAtLogin::~TUseAtLogin() {
    End();
}

TLetGoRequest::TLetGoRequest(const std::string& path)
    : FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    if (FFd >= 0) SetLock(FFd, F_RDLCK, kAskByte, 1);
}

TLetGoRequest::~TLetGoRequest() {
    if (FFd >= 0) ::close(FFd);
}

}  // namespace d3
