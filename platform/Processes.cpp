#include "Processes.h"

#include "PlatformError.h"
#include "Privileged.h"
#include "PlatformText_p.h"
#include "System.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

std::string ErrnoText(int err) {
    char buf[256];
    buf[0] = 0;
    const char* s = strerror_r(err, buf, sizeof buf);  // GNU form
    return s ? std::string(s) : std::string();
}

namespace {

bool ParsePid(const char* s, uint32_t& pid) {
    if (!s || !*s) return false;
    uint64_t v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + uint64_t(*p - '0');
        if (v > 0xFFFFFFFFull) return false;
    }
    pid = uint32_t(v);
    return pid != 0;
}

std::string ReadLink(const std::string& p) {
    char buf[4096];
    ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string s(buf, size_t(n));
    // A replaced executable reads "<path> (deleted)"; keep the path.
    const std::string del = " (deleted)";
    if (s.size() > del.size() && s.compare(s.size() - del.size(), del.size(), del) == 0)
        s.resize(s.size() - del.size());
    return s;
}

// Reads /proc/<pid>/stat: name, state and parent. The name is in parentheses
// and may itself hold blanks and parentheses, so the last ')' ends it.
bool ReadStat(uint32_t pid, std::string& name, char& state, uint32_t& ppid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    if (!f) return false;
    std::string line;
    std::getline(f, line);
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string st;
    long long pp = 0;
    if (!(rest >> st >> pp) || st.empty()) return false;
    state = st[0];
    ppid = pp > 0 ? uint32_t(pp) : 0;
    return true;
}

// A bare program name is looked for along PATH, as a command line would.
std::string ResolveProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* env = getenv("PATH");
    std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        if (colon == std::string::npos) colon = path.size();
        std::string dir = path.substr(start, colon - start);
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            struct stat sb;
            if (stat(candidate.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = colon + 1;
    }
    return name;
}

// The starter of programs as another account.
constexpr const char* kRunUser = "/usr/sbin/runuser";
// Where a checked program's folder stands in the starting child (closed by the exec).
constexpr int kFolderFd = 3;

// The name of an account, or its number where the system knows no name for it.
std::string AccountName(uid_t uid) {
    const std::optional<AccountInfo> account = LookUpAccount(uid);
    return account ? account->name : std::to_string(uid);
}

// A program opened for a checked start: the file's descriptor (O_PATH, never a link), what it
// is, every folder its path went through, as opened, and the folder that holds it (O_PATH) with
// its name there.
struct TOpenedProgram {
    int Fd = -1;
    struct stat Info {};
    std::vector<std::pair<std::string, struct stat>> Folders;
    int Folder = -1;
    std::string Name;
    // A script: what its "#!" line names (the interpreter and its one argument, if any).
    std::string Interpreter, InterpreterArgument;
    TOpenedProgram() = default;
    TOpenedProgram(const TOpenedProgram&) = delete;
    TOpenedProgram& operator=(const TOpenedProgram&) = delete;
    ~TOpenedProgram() {
        if (Fd >= 0) ::close(Fd);
        if (Folder >= 0) ::close(Folder);
    }
};

// Opens the program at the full path `path` folder by folder from "/", each by descriptor: a
// link among the folders is read from its own descriptor and its target walked the same way
// (so the folder that holds it is checked too), the program itself is never a link (an
// interpreter, `followLast`, may be one, walked the same way). False with `why` otherwise.
bool OpenProgram(const std::string& path, TOpenedProgram& out, std::string& why,
                 bool followLast = false) {
    if (path.empty() || path[0] != '/') {
        why = "it is not named by a full path";
        return false;
    }
    std::deque<std::string> parts;
    const auto push = [&parts](const std::string& text) {
        std::vector<std::string> found;
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t slash = std::min(text.find('/', at), text.size());
            if (slash > at) found.push_back(text.substr(at, slash - at));
            at = slash + 1;
        }
        parts.insert(parts.begin(), found.begin(), found.end());
    };
    push(path);
    std::string at = "/";  // the folder `dir` stands for, as messages name it
    int dir = -1;
    const auto enter = [&](int fd, const std::string& name) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return false;
        }
        if (dir >= 0) ::close(dir);
        dir = fd;
        at = name;
        out.Folders.emplace_back(name, st);
        return true;
    };
    const auto fail = [&](const std::string& reason) {
        if (dir >= 0) ::close(dir);
        why = reason;
        return false;
    };
    if (!enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/"))
        return fail("/ cannot be opened: " + ErrnoText(errno));
    int links = 0;
    while (!parts.empty()) {
        const std::string name = parts.front();
        parts.pop_front();
        if (name == ".") continue;
        const std::string here = (at == "/" ? "/" : at + "/") + name;
        const int fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && parts.empty()) return fail(ErrnoText(errno));
        if (fd < 0) return fail(here + ": " + ErrnoText(errno));
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return fail(here + ": " + ErrnoText(errno));
        }
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const bool last = parts.empty() && !followLast;
            const ssize_t n =
                last || ++links > 40 ? -1 : ::readlinkat(fd, "", target, sizeof target);
            ::close(fd);
            if (last) return fail("it is a symbolic link");
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
                return fail(here + ": " + ErrnoText(links > 40 ? ELOOP : errno));
            const std::string text(target, static_cast<std::size_t>(n));
            push(text);
            if (text[0] == '/' && !enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/"))
                return fail("/ cannot be opened: " + ErrnoText(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode) && !parts.empty()) {
            const std::size_t slash = at.find_last_of('/');
            if (!enter(fd, name == ".." ? (slash == 0 ? "/" : at.substr(0, slash)) : here))
                return fail(here + ": " + ErrnoText(errno));
            continue;
        }
        if (!parts.empty()) {
            ::close(fd);
            return fail(here + ": " + ErrnoText(ENOTDIR));
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            return fail("it is no plain file");
        }
        out.Folder = dir;
        out.Name = name;
        out.Fd = fd;
        out.Info = st;
        return true;
    }
    return fail("it is no plain file");
}

// The first bytes of an opened program, read through its folder under its name, as long as that
// is still the file opened (never through a link, never waiting); false with `why` when it
// cannot be read.
bool ReadProgramStart(const TOpenedProgram& opened, std::string& start, std::string& why) {
    const int fd = ::openat(opened.Folder, opened.Name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        why = "it cannot be read: " + ErrnoText(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (st.st_dev != opened.Info.st_dev || st.st_ino != opened.Info.st_ino) {
        ::close(fd);
        why = "it was replaced while it was checked";
        return false;
    }
    // The system reads no more of a "#!" line than this.
    char buffer[256];
    ssize_t n;
    while ((n = ::pread(fd, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
    }
    const int err = errno;
    ::close(fd);
    if (n < 0) {
        why = "it cannot be read: " + ErrnoText(err);
        return false;
    }
    start.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

// Reads whether an opened program is a script and, for one, the interpreter and argument its
// "#!" line names, as the system takes them (the first word, the rest of the line as one
// argument). False with `why` when it cannot be read or its line names no interpreter by a full
// path.
bool ReadScriptLine(TOpenedProgram& opened, std::string& why) {
    std::string start;
    if (!ReadProgramStart(opened, start, why)) return false;
    if (start.compare(0, 2, "#!") != 0) return true;
    std::string line = start.substr(
        2, start.find('\n') == std::string::npos ? std::string::npos : start.find('\n') - 2);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && (blank(line.back()) || line.back() == '\r')) line.pop_back();
    std::size_t at = 0;
    while (at < line.size() && blank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !blank(line[end])) ++end;
    opened.Interpreter = line.substr(at, end - at);
    while (end < line.size() && blank(line[end])) ++end;
    opened.InterpreterArgument = line.substr(end);
    if (opened.Interpreter.empty() || opened.Interpreter[0] != '/') {
        why = "it is a script whose \"#!\" line names no interpreter by its full path";
        return false;
    }
    return true;
}

// Checks an opened program for a start as the account `runAs`: a plain file of root or of that
// account that nobody else may write, in folders of root or of its owner that nobody else may
// write. False with `why` otherwise.
bool CheckFile(const TOpenedProgram& opened, uid_t runAs, std::string& why) {
    why = UntrustedWriter(opened.Info, runAs);
    for (const auto& [folder, st] : opened.Folders) {
        if (!why.empty()) break;
        const std::string folderWhy = UntrustedWriter(st, opened.Info.st_uid, true);
        if (!folderWhy.empty()) why = "its folder " + folder + ": " + folderWhy;
    }
    return why.empty();
}

// The same, and for a script its interpreter: checked like the program (its links walked and
// checked folder by folder), and no script itself.
bool CheckProgram(TOpenedProgram& opened, uid_t runAs, std::string& why) {
    if (!CheckFile(opened, runAs, why) || !ReadScriptLine(opened, why)) return false;
    if (opened.Interpreter.empty()) return true;
    TOpenedProgram interpreter;
    std::string start;
    if (OpenProgram(opened.Interpreter, interpreter, why, true) &&
        CheckFile(interpreter, runAs, why) && ReadProgramStart(interpreter, start, why) &&
        start.compare(0, 2, "#!") == 0)
        why = "it is a script too";
    if (why.empty()) return true;
    why = "its interpreter " + opened.Interpreter + ": " + why;
    return false;
}

// The environment a checked program starts with: the system's default PATH, this process's
// locale, and the account's own HOME, USER, LOGNAME and SHELL (runuser sets those itself); a
// program of this process's account also the folder in which this account's programs announce
// their windows (where this process looks for them).
std::vector<std::string> CleanEnvironment(bool ownAccount) {
    std::vector<std::string> env;
    char path[1024];
    const std::size_t n = ::confstr(_CS_PATH, path, sizeof path);
    env.push_back("PATH=" + std::string(n > 0 && n <= sizeof path ? path : "/bin:/usr/bin"));
    for (char** e = environ; e && *e; ++e) {
        const std::string_view v(*e);
        if (v.rfind("LANG=", 0) == 0 || v.rfind("LANGUAGE=", 0) == 0 || v.rfind("LC_", 0) == 0)
            env.emplace_back(v);
    }
    if (!ownAccount) return env;
    env.push_back("E3_WINDOW_DIR=" + WindowRegistryDir());
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found) {
        env.push_back(std::string("HOME=") + found->pw_dir);
        env.push_back(std::string("USER=") + found->pw_name);
        env.push_back(std::string("LOGNAME=") + found->pw_name);
        env.push_back(std::string("SHELL=") + (*found->pw_shell ? found->pw_shell : "/bin/sh"));
    }
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The child's side of a checked start, between fork and exec (only calls that are safe there):
// its own session, default signals, /dev/null as standard streams and no other descriptor of
// this process's, then the program or runuser (which starts the program by its checked path).
// The program is started under its name in its folder, and only while that name is still the
// file checked: the started process is named as the program (not as a descriptor), and keeps no
// descriptor of this process's. A script is started by its checked path (the system hands the
// interpreter that path to read it). Its error number goes to the parent through `report` when
// nothing could be started.
[[noreturn]] void ExecChecked(const TOpenedProgram& opened, const char* path, int report,
                              const char* runuser, char** argv, char** envp) {
    ::setsid();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Out of the way of the descriptors they end up as; none of them is kept across the exec.
    int folder = ::fcntl(opened.Folder, F_DUPFD_CLOEXEC, 10);
    report = ::fcntl(report, F_DUPFD_CLOEXEC, 10);
    const int null = ::fcntl(::open("/dev/null", O_RDWR | O_CLOEXEC), F_DUPFD_CLOEXEC, 10);
    int err = folder < 0 || report < 0 || null < 0 ? errno : 0;
    for (int fd : {0, 1, 2})
        if (err == 0 && ::dup2(null, fd) < 0) err = errno;
    if (err == 0 && ::dup3(folder, kFolderFd, O_CLOEXEC) < 0) err = errno;
    if (err == 0 && ::dup3(report, kFolderFd + 1, O_CLOEXEC) < 0) err = errno;
    if (err == 0) {
        folder = kFolderFd;
        report = kFolderFd + 1;
        ::syscall(SYS_close_range, kFolderFd + 2, ~0U, 0);
        struct stat st {};
        if (::fstatat(folder, opened.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_dev != opened.Info.st_dev || st.st_ino != opened.Info.st_ino)
            err = ESTALE;  // replaced since it was checked
        else if (runuser)
            ::execve(runuser, argv, envp);
        else if (!opened.Interpreter.empty())
            ::execve(path, argv, envp);
        else
            ::syscall(SYS_execveat, folder, opened.Name.c_str(), argv, envp, AT_SYMLINK_NOFOLLOW);
        if (err == 0) err = errno;
    }
    if (report >= 0) {
        const ssize_t w = ::write(report, &err, sizeof err);
        (void)w;
    }
    ::_exit(127);
}

// The window registry folder is trusted only when it is a real folder of this
// user that nobody else may write to.
bool TrustedDir(const std::string& dir) {
    struct stat sb;
    return lstat(dir.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode) && sb.st_uid == getuid() &&
           (sb.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The children started here. Each has a reaper thread, made before the child is started, that
// collects it the moment it ends, so that no child ever lingers as a zombie, whether anybody
// waits for it or not; a child for which no such thread can be made is not started. Its exit
// status is kept for a caller of Wait until it is asked for, the child is detached, or
// kKeptExitStatuses later children have ended.
class TChildren {
public:
    // Starts a child with `spawn` (which answers its pid or raises), its reaper made first.
    template <class Spawn>
    pid_t Start(const Spawn& spawn) {
        auto handoff = std::make_shared<std::promise<pid_t>>();
        std::future<pid_t> pid = handoff->get_future();
        // The thread holds its own reference: the owner may be replaced meanwhile.
        try {
            std::thread([self = FSelf.lock(), pid = std::move(pid)]() mutable {
                pid_t child = -1;
                try {
                    child = pid.get();
                } catch (const std::future_error&) {
                    // no child was handed over
                }
                if (child > 0) self->Reap(child);
            }).detach();
        } catch (const std::system_error& e) {
            throw PlatformError(
                std::string("No thread can be made to collect a new process: ") + e.what(), EAGAIN);
        }
        pid_t child = -1;
        try {
            child = spawn();
            std::lock_guard<std::mutex> lock(FMutex);
            FLive.insert(child);
            FEnded.erase(child);
        } catch (...) {
            handoff->set_value(child);  // a child that was started is collected all the same
            throw;
        }
        handoff->set_value(child);
        return child;
    }

    // The exit code of a child of ours once it has ended; -1 for one ended by a signal, one
    // detached, one whose status was dropped or one not started here.
    int Wait(pid_t pid) {
        std::unique_lock<std::mutex> lock(FMutex);
        if (!FLive.count(pid) && !FEnded.count(pid)) return -1;
        ++FWaiters[pid];
        FChanged.wait(lock, [&] { return FEnded.count(pid) > 0 || !FLive.count(pid); });
        if (--FWaiters[pid] == 0) FWaiters.erase(pid);
        auto it = FEnded.find(pid);
        if (it == FEnded.end()) return -1;
        const int status = it->second.Status;
        FEnded.erase(it);
        FLive.erase(pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Nobody will ask for this child's status: it is dropped when the child ends.
    void Forget(pid_t pid) {
        std::lock_guard<std::mutex> lock(FMutex);
        FLive.erase(pid);
        FEnded.erase(pid);
        FChanged.notify_all();
    }

    static std::shared_ptr<TChildren> Make() {
        auto c = std::make_shared<TChildren>();
        c->FSelf = c;
        return c;
    }

private:
    struct TEnded {
        int Status = 0;
        std::uint64_t Order = 0;  // when it ended, counted over all children
    };

    void Reap(pid_t pid) {
        int status = 0;
        pid_t r;
        while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(FMutex);
        if (FLive.count(pid)) {
            if (r == pid) {
                FEnded[pid] = {status, ++FEndings};
                FEndedOrder.emplace_back(pid, FEndings);
                DropOldStatuses();
            } else {
                FLive.erase(pid);  // collected elsewhere: no status to give
            }
        }
        FChanged.notify_all();
    }

    // Keeps at most kKeptExitStatuses statuses nobody has asked for yet, dropping the oldest
    // first; one that a caller is waiting for stays.
    void DropOldStatuses() {
        auto stale = [&](const std::pair<pid_t, std::uint64_t>& entry) {
            const auto ended = FEnded.find(entry.first);
            return ended == FEnded.end() || ended->second.Order != entry.second;
        };
        for (auto it = FEndedOrder.begin();
             FEnded.size() > kKeptExitStatuses && it != FEndedOrder.end();) {
            if (stale(*it)) {
                it = FEndedOrder.erase(it);  // asked for or dropped already
            } else if (FWaiters.count(it->first)) {
                ++it;
            } else {
                FEnded.erase(it->first);
                FLive.erase(it->first);
                it = FEndedOrder.erase(it);
            }
        }
        // The statuses asked for meanwhile leave the order too, now and then.
        if (FEndedOrder.size() > 2 * kKeptExitStatuses) std::erase_if(FEndedOrder, stale);
    }

    std::weak_ptr<TChildren> FSelf;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::set<pid_t> FLive;                                    // started here, status still wanted
    std::map<pid_t, TEnded> FEnded;                           // ended, status not yet asked for
    std::deque<std::pair<pid_t, std::uint64_t>> FEndedOrder;  // FEnded's entries as they came
    std::map<pid_t, int> FWaiters;                            // callers in Wait, by child
    std::uint64_t FEndings = 0;
};

class PosixProcesses : public IProcesses {
public:
    std::vector<ProcessInfo> List() override {
        DIR* d = opendir("/proc");
        if (!d) throw PlatformError("Cannot read the process table: " + ErrnoText(errno), errno);
        std::vector<ProcessInfo> out;
        while (dirent* e = readdir(d)) {
            uint32_t pid;
            if (!ParsePid(e->d_name, pid)) continue;
            ProcessInfo pi;
            pi.pid = pid;
            char state = 0;
            std::string comm;
            if (!ReadStat(pid, comm, state, pi.ppid)) continue;  // ended meanwhile
            if (state == 'Z' || state == 'X') continue;
            pi.path = ReadLink("/proc/" + std::to_string(pid) + "/exe");
            pi.name = pi.path.empty() ? comm : BaseName(pi.path);
            if (pi.name.empty()) continue;
            out.push_back(std::move(pi));
        }
        closedir(d);
        return out;
    }

    std::vector<ModuleInfo> Modules(uint32_t pid) override {
        std::ifstream f("/proc/" + std::to_string(pid) + "/maps");
        if (!f)
            throw PlatformError("Cannot read the modules of process " + std::to_string(pid),
                                ENOENT);
        std::vector<ModuleInfo> out;
        std::string line;
        while (std::getline(f, line)) {
            // start-end perms offset dev inode path
            std::istringstream is(line);
            std::string range, perms, offset, dev, inode, path;
            if (!(is >> range >> perms >> offset >> dev >> inode)) continue;
            std::getline(is, path);
            auto k = path.find_first_not_of(' ');
            if (k == std::string::npos) continue;
            path = path.substr(k);
            if (path.empty() || path[0] != '/' ||
                offset.find_first_not_of('0') != std::string::npos)
                continue;
            bool seen = false;
            for (auto& m : out)
                if (m.path == path) {
                    seen = true;
                    break;
                }
            if (seen) continue;
            ModuleInfo mi;
            mi.path = path;
            mi.address = std::strtoull(range.c_str(), nullptr, 16);
            out.push_back(std::move(mi));
        }
        return out;
    }

    std::string ExecutablePath(uint32_t pid) override {
        if (pid == 0) return {};
        return ReadLink("/proc/" + std::to_string(pid) + "/exe");
    }

    bool IsRunning(uint32_t pid) override {
        if (pid == 0 || pid > 0x7FFFFFFFu) return false;
        std::string name;
        char state = 0;
        uint32_t ppid;
        if (!ReadStat(pid, name, state, ppid)) return false;
        return state != 'Z' && state != 'X';
    }

    uint32_t Start(const std::string& name, const std::vector<std::string>& args) override {
        if (name.empty()) throw PlatformError("No program given", ENOENT);
        const std::string program = ResolveProgram(name);
        struct stat sb;
        if (stat(program.c_str(), &sb) != 0)
            throw PlatformError(program + ": " + ErrnoText(errno), errno);
        if (!S_ISREG(sb.st_mode) || access(program.c_str(), X_OK) != 0)
            throw PlatformError(program + ": " + ErrnoText(EACCES), EACCES);
        std::vector<std::string> argvS;
        argvS.push_back(program);
        for (auto& a : args) argvS.push_back(a);
        std::vector<char*> argv;
        for (auto& a : argvS) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&fa);
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        // The child gets none of our other descriptors (sockets, database files).
        posix_spawn_file_actions_addclosefrom_np(&fa, 3);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t def;
        sigemptyset(&def);
        sigaddset(&def, SIGTERM);
        sigaddset(&def, SIGINT);
        sigaddset(&def, SIGHUP);  // ignored where the program was started under nohup
        sigaddset(&def, SIGPIPE);
        sigaddset(&def, SIGCHLD);
        posix_spawnattr_setsigdefault(&attr, &def);
        posix_spawnattr_setflags(
            &attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        struct TSpawnParts {
            posix_spawn_file_actions_t& Actions;
            posix_spawnattr_t& Attributes;
            ~TSpawnParts() {
                posix_spawn_file_actions_destroy(&Actions);
                posix_spawnattr_destroy(&Attributes);
            }
        } parts{fa, attr};
        const pid_t pid = FChildren->Start([&] {
            pid_t child = 0;
            const int rc = posix_spawn(&child, program.c_str(), &fa, &attr, argv.data(), environ);
            if (rc != 0) throw PlatformError(program + ": " + ErrnoText(rc), rc);
            return child;
        });
        return uint32_t(pid);
    }

    uint32_t StartChecked(const std::string& name, const std::vector<std::string>& args,
                          const std::string& user) override {
        if (name.empty()) throw PlatformError("No program given", ENOENT);
        const std::string program = ResolveProgram(name);
        const bool ownAccount = user.empty() || user == AccountName(::geteuid());
        uid_t runAs = ::geteuid();
        if (!ownAccount) {
            struct passwd pw {};
            struct passwd* found = nullptr;
            char buffer[4096];
            if (::getpwnam_r(user.c_str(), &pw, buffer, sizeof buffer, &found) != 0 || !found)
                throw PlatformError(program + ": the account " + user + " is not known", ENOENT);
            if (!StartsAsUser(user))
                throw PlatformError(program + ": only root may start it as " + user, EPERM);
            // Root's part starts it, for the installation's account that this process runs as.
            if (::geteuid() != 0) return PrivilegedStart(program, args, user);
            runAs = found->pw_uid;
        }
        TOpenedProgram opened;
        std::string why;
        if (!OpenProgram(program, opened, why) || !CheckProgram(opened, runAs, why))
            throw PlatformError(program + ": not started: " + why, EPERM);
        std::vector<std::string> argvS;
        if (!ownAccount) {
            argvS = {kRunUser, "-u", user, "--", program};
        } else {
            argvS = {program};
        }
        argvS.insert(argvS.end(), args.begin(), args.end());
        std::vector<std::string> envS = CleanEnvironment(ownAccount);
        std::vector<char*> argv = Pointers(argvS), envp = Pointers(envS);
        const pid_t pid = FChildren->Start([&] {
            int report[2];
            if (::pipe2(report, O_CLOEXEC) != 0)
                throw PlatformError(program + ": " + ErrnoText(errno), errno);
            const pid_t child = ::fork();
            if (child == 0)
                ExecChecked(opened, program.c_str(), report[1], ownAccount ? nullptr : kRunUser,
                            argv.data(), envp.data());
            const int forkErr = errno;
            ::close(report[1]);
            if (child < 0) {
                ::close(report[0]);
                throw PlatformError(program + ": " + ErrnoText(forkErr), forkErr);
            }
            // Nothing to read once the exec went through; the child's error number otherwise.
            int err = 0;
            ssize_t n;
            while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
            }
            ::close(report[0]);
            if (n == static_cast<ssize_t>(sizeof err)) {
                // It has ended already: collected here, as no reaper is handed a failed start.
                while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
                }
                throw PlatformError(program + ": " + ErrnoText(err), err);
            }
            return child;
        });
        return uint32_t(pid);
    }

    int Wait(uint32_t pid) override {
        if (pid == 0 || pid > 0x7FFFFFFFu) return -1;
        if (PrivilegedChild(pid)) return PrivilegedWait(pid);
        return FChildren->Wait(pid_t(pid));
    }

    void Detach(uint32_t pid) override {
        if (pid == 0 || pid > 0x7FFFFFFFu) return;
        if (PrivilegedChild(pid)) return PrivilegedDetach(pid);
        FChildren->Forget(pid_t(pid));
    }

    bool RequestClose(uint32_t pid) override {
        if (pid == 0 || pid > 0x7FFFFFFFu) return false;
        if (uint32_t(getpid()) == pid) return false;
        // An ended child its reaper has not collected yet still takes signals: it is no longer
        // running, so there is nothing to close.
        if (!IsRunning(pid)) return false;
        if (kill(pid_t(pid), SIGTERM) == 0) return true;
        // Another account's server, where root's part stops servers for this process.
        return errno == EPERM && HasPrivilegedPart() && PrivilegedStop(pid);
    }

    std::vector<uint32_t> FindWindowOwners(const std::string& caption) override {
        std::vector<uint32_t> out;
        std::string dir = WindowRegistryDir();
        if (!TrustedDir(dir)) return out;
        DIR* d = opendir(dir.c_str());
        if (!d) return out;
        while (dirent* e = readdir(d)) {
            uint32_t pid;
            if (!ParsePid(e->d_name, pid)) continue;
            std::ifstream f(dir + "/" + e->d_name);
            std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (text == caption && IsRunning(pid)) out.push_back(pid);
        }
        closedir(d);
        return out;
    }

    bool RunsProgram(uint32_t pid, const std::string& program, std::string* account) override {
        if (pid == 0 || pid > 0x7FFFFFFFu || program.empty() || program[0] != '/') return false;
        char real[PATH_MAX];
        struct stat file {};
        if (!::realpath(program.c_str(), real) || ::stat(real, &file) != 0) return false;
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        char target[4096];
        const ssize_t n = ::readlink(exe.c_str(), target, sizeof target - 1);
        if (n < 0 && (errno == EACCES || errno == EPERM)) {
            if (!HasPrivilegedPart()) return false;
            const std::string runsAs = PrivilegedProgramAccount(
                pid, real, static_cast<uint64_t>(file.st_dev), static_cast<uint64_t>(file.st_ino));
            if (account) *account = runsAs;
            return !runsAs.empty();
        }
        // A program replaced since its start reads "<path> (deleted)": it is not that file.
        struct stat st {};
        if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != real ||
            ::stat(exe.c_str(), &st) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino)
            return false;
        if (account) *account = ProcessUserName(pid);
        return true;
    }

private:
    // Shared with the reaper threads, which may outlive this object.
    std::shared_ptr<TChildren> FChildren = TChildren::Make();
};

std::mutex g_mutex;
std::shared_ptr<IProcesses> g_impl;
std::string g_windowDir;

}  // namespace

std::shared_ptr<IProcesses> MakePosixProcesses() {
    return std::make_shared<PosixProcesses>();
}

IProcesses& Processes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_impl) g_impl = MakePosixProcesses();
    return *g_impl;
}

std::shared_ptr<IProcesses> SetProcesses(std::shared_ptr<IProcesses> impl) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto old = g_impl;
    g_impl = std::move(impl);
    return old;
}

void SetWindowRegistryDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_windowDir = dir;
}

std::string WindowRegistryDir() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_windowDir.empty()) return g_windowDir;
    const char* env = getenv("E3_WINDOW_DIR");
    if (env && *env) return env;
    return "/tmp/e3admin-windows-" + std::to_string(getuid());
}

bool RegisterWindowCaption(const std::string& caption) {
    std::string dir = WindowRegistryDir();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // The folder must be a real folder of ours, not a link planted by someone else.
    if (!TrustedDir(dir)) return false;
    std::string file = dir + "/" + std::to_string(getpid());
    std::string tmp = file + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, caption.data(), caption.size()) == ssize_t(caption.size());
    close(fd);
    if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

void UnregisterWindowCaption() {
    std::string file = WindowRegistryDir() + "/" + std::to_string(getpid());
    unlink(file.c_str());
}

std::string ProcessUserName(uint32_t pid) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return {};
    const std::optional<AccountInfo> account = LookUpAccount(st.st_uid);
    return account ? account->name : std::string();
}

bool RunsProgram(uint32_t pid, const std::string& program, std::string* account) {
    return Processes().RunsProgram(pid, program, account);
}

std::optional<AccountInfo> LookUpAccount(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) != 0 || !found) return std::nullopt;
    return AccountInfo{found->pw_name, found->pw_gid};
}

bool SameExecutable(const std::string& a, const std::string& b) {
    return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

bool SameProcessName(const std::string& listed, const std::string& exeName) {
    return SameExecutable(listed.substr(0, kProcessNameLength),
                          exeName.substr(0, kProcessNameLength));
}

bool StartsAsUser(const std::string& user) {
    return !user.empty() && user != "root" && System().IsElevated();
}

void StartAsUser(const std::string& user, const std::string& program,
                 const std::vector<std::string>& args) {
    IProcesses& processes = Processes();
    processes.Wait(processes.StartChecked(program, args, user));
}

std::string UntrustedWriter(const struct stat& st, uid_t owner, bool stickyFolder) {
    if (st.st_uid != 0 && st.st_uid != owner) return "it belongs to user " + AccountName(st.st_uid);
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && !(stickyFolder && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0))
        return "others may write it";
    return {};
}

bool GroupHoldsAnotherAccount(gid_t gid, uid_t account) {
    std::vector<char> buffer(65536);
    struct group gr {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) != 0 || !found)
        return true;  // not known: taken as shared
    for (char** member = gr.gr_mem; member && *member; ++member) {
        struct passwd pw {};
        struct passwd* who = nullptr;
        char pwBuffer[4096];
        if (::getpwnam_r(*member, &pw, pwBuffer, sizeof pwBuffer, &who) != 0 || !who ||
            (who->pw_uid != 0 && who->pw_uid != account))
            return true;
    }
    // The accounts whose own group it is.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    bool held = false;
    ::setpwent();
    while (const passwd* pw = ::getpwent())
        if (pw->pw_gid == gid && pw->pw_uid != 0 && pw->pw_uid != account) {
            held = true;
            break;
        }
    ::endpwent();
    return held;
}

std::optional<uid_t> CheckedProgramOwner(const std::string& path, std::string& why) {
    TOpenedProgram opened;
    if (!OpenProgram(path, opened, why) || !CheckProgram(opened, opened.Info.st_uid, why))
        return std::nullopt;
    return opened.Info.st_uid;
}

}  // namespace platform
