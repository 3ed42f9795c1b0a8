#include "Privileged.h"

#include "PlatformError.h"
#include "PlatformText_p.h"
#include "Processes.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

// Requests and answers: fields separated by NUL bytes, one datagram each.
constexpr std::size_t kMessageMax = 8192;
constexpr const char* kPluginArgs[] = {"/a", "/q"};

// The child's end of the channel; -1 where this process has no privileged part.
int gChannel = -1;
std::mutex gChannelLock;
std::set<uint32_t> gRemoteChildren;

std::vector<std::string> Fields(const char* data, std::size_t size) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at <= size) {
        const void* nul = std::memchr(data + at, '\0', size - at);
        const std::size_t end = nul ? static_cast<const char*>(nul) - data : size;
        fields.emplace_back(data + at, end - at);
        if (!nul) break;
        at = end + 1;
    }
    return fields;
}

std::string Join(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) text += '\0';
        text += fields[i];
    }
    return text;
}

bool ParseNumber(const std::string& s, uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v == 0 || v > 0x7FFFFFFFu) return false;
    out = uint32_t(v);
    return true;
}

std::optional<uid_t> AccountId(const std::string& name) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwnam_r(name.c_str(), &pw, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    return found->pw_uid;
}

// ---- the privileged part ----

class TPrivilegedPart {
public:
    TPrivilegedPart(int channel, pid_t child, uid_t installation,
                    std::function<TDatabaseServerPrograms()> databaseServer)
        : FChannel(channel),
          FChild(child),
          FInstallation(installation),
          FDatabaseServerSource(std::move(databaseServer)) {}

    [[noreturn]] void Run() {
        // The end signals that reach this part (a user's ^C, a kill of the process the user
        // started) go to the other part, which ends through its windows; this part ends with it.
        sigset_t ends;
        sigemptyset(&ends);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ends, sig);
        ::sigprocmask(SIG_BLOCK, &ends, nullptr);
        const int signals = ::signalfd(-1, &ends, SFD_CLOEXEC);
        for (;;) {
            pollfd fds[2] = {{FChannel, POLLIN, 0}, {signals, POLLIN, 0}};
            const int n = ::poll(fds, signals >= 0 ? 2 : 1, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (signals >= 0 && (fds[1].revents & POLLIN)) {
                signalfd_siginfo info {};
                if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                    ::kill(FChild, static_cast<int>(info.ssi_signo));
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[kMessageMax];
                const ssize_t got = ::recv(FChannel, buffer, sizeof buffer, MSG_TRUNC);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;  // the other part has ended (or closed its end)
                std::string answer;
                if (static_cast<std::size_t>(got) > sizeof buffer)
                    answer = Join({"err", "the request is too long"});
                else
                    answer = Answer(Fields(buffer, static_cast<std::size_t>(got)));
                while (::send(FChannel, answer.data(), answer.size(), MSG_NOSIGNAL) < 0 &&
                       errno == EINTR) {
                }
            }
        }
        ::close(FChannel);
        int status = 0;
        while (::waitpid(FChild, &status, 0) < 0 && errno == EINTR) {
        }
        std::fflush(nullptr);
        if (WIFSIGNALED(status)) ::_exit(128 + WTERMSIG(status));
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }

private:
    std::string Answer(const std::vector<std::string>& request) {
        try {
            if (request.empty()) throw PlatformError("an empty request", EINVAL);
            const std::string& kind = request[0];
            if (kind == "start" && request.size() >= 3)
                return Join({"ok", std::to_string(Start(request))});
            if (kind == "runs") return Join({"ok", ProgramAccount(request)});
            uint32_t pid = 0;
            if (request.size() != 2 || !ParseNumber(request[1], pid))
                throw PlatformError("the request is refused", EINVAL);
            if (kind == "wait" && FStarted.count(pid)) {
                FStarted.erase(pid);
                return Join({"ok", std::to_string(Processes().Wait(pid))});
            }
            if (kind == "detach" && FStarted.count(pid)) {
                FStarted.erase(pid);
                Processes().Detach(pid);
                return Join({"ok", "0"});
            }
            if (kind == "stop") return Join({"ok", Stop(pid) ? "1" : "0"});
            throw PlatformError("the request is refused", EINVAL);
        } catch (const PlatformError& e) {
            return Join({"err", e.what()});
        } catch (const std::exception& e) {
            return Join({"err", e.what()});
        }
    }

    const TDatabaseServerPrograms& DatabaseServer() {
        if (!FDatabaseServerKnown) {
            FDatabaseServerKnown = true;
            try {
                if (FDatabaseServerSource) FDatabaseServer = FDatabaseServerSource();
            } catch (...) {
                FDatabaseServer = {};
            }
        }
        return FDatabaseServer;
    }

    // Whether `path` names one of the installed database server's programs (compared by their
    // real paths; the start itself then takes only the very file, never through a link).
    bool IsDatabaseServerProgram(const std::string& path) {
        const TDatabaseServerPrograms& server = DatabaseServer();
        char real[PATH_MAX];
        return !server.Account.empty() && ::realpath(path.c_str(), real) &&
               std::find(server.Programs.begin(), server.Programs.end(), std::string(real)) !=
                   server.Programs.end();
    }

    // The arguments the database server's programs are started with, as the jobs give them.
    static std::vector<std::string> DatabaseServerArgs(const std::string& path) {
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name == "fbguard") return {"-daemon", "-forever"};
        return {};
    }

    // "start", program, user, arguments...: the installed database server's programs as its
    // account; any other program as the account that owns it (never root, never the
    // installation's account, which starts its own), with the plug-in servers' arguments.
    uint32_t Start(const std::vector<std::string>& request) {
        const std::string& program = request[1];
        const std::string& user = request[2];
        const std::vector<std::string> args(request.begin() + 3, request.end());
        if (program.empty() || program[0] != '/')
            throw PlatformError(program + ": not started: no full path", EINVAL);
        std::string account;
        std::vector<std::string> expected;
        if (IsDatabaseServerProgram(program)) {
            account = DatabaseServer().Account;
            expected = DatabaseServerArgs(program);
        } else {
            std::string why;
            const std::optional<uid_t> owner = CheckedProgramOwner(program, why);
            if (!owner) throw PlatformError(program + ": not started: " + why, EPERM);
            if (*owner == 0)
                throw PlatformError(program + ": not started: root's programs are not started "
                                              "for an installation of another account",
                                    EPERM);
            if (*owner == FInstallation)
                throw PlatformError(program + ": not started: the installation's account "
                                              "starts its own programs",
                                    EPERM);
            const std::optional<AccountInfo> info = LookUpAccount(*owner);
            if (!info) throw PlatformError(program + ": the account it runs as is not known", EPERM);
            account = info->name;
            expected.assign(std::begin(kPluginArgs), std::end(kPluginArgs));
        }
        if (user != account)
            throw PlatformError(program + ": not started: it runs as " + account, EPERM);
        if (args != expected)
            throw PlatformError(program + ": not started: not with those arguments", EPERM);
        const uint32_t pid = Processes().StartChecked(program, expected, account);
        FStarted.insert(pid);
        return pid;
    }

    // "stop", pid: a running server (the installed database server's program as its account, or
    // a program that passes the check as its owner, not root's) is asked to end.
    bool Stop(uint32_t pid) {
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (handle < 0) return false;
        struct TClose {
            int Fd;
            ~TClose() { ::close(Fd); }
        } closeHandle{handle};
        const std::string proc = "/proc/" + std::to_string(pid);
        char exe[4096];
        const ssize_t n = ::readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
        if (n <= 0) return false;
        const std::string program(exe, static_cast<std::size_t>(n));
        std::ifstream status(proc + "/status");
        std::string line;
        long uid = -1;
        while (std::getline(status, line))
            if (line.rfind("Uid:", 0) == 0) {
                unsigned long real = 0, effective = 0;
                if (std::sscanf(line.c_str() + 4, "%lu %lu", &real, &effective) == 2 &&
                    real == effective)
                    uid = static_cast<long>(real);
                break;
            }
        if (uid <= 0) return false;
        bool server = false;
        if (IsDatabaseServerProgram(program)) {
            const std::optional<uid_t> account = AccountId(DatabaseServer().Account);
            server = account && *account == static_cast<uid_t>(uid);
        } else {
            std::string why;
            const std::optional<uid_t> owner = CheckedProgramOwner(program, why);
            server = owner && *owner == static_cast<uid_t>(uid);
        }
        if (!server) return false;
        return ::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0) == 0;
    }

    // "runs", pid, program, device, inode: the name of the account that process `pid` runs as
    // when its executable is `program` (compared as it stands: nothing is resolved) and that
    // very file; empty otherwise. Only the process's own entries of /proc are looked at.
    static std::string ProgramAccount(const std::vector<std::string>& request) {
        uint32_t pid = 0;
        uint64_t device = 0, inode = 0;
        const auto number = [](const std::string& text, uint64_t& out) {
            const char* end = text.data() + text.size();
            return !text.empty() && std::from_chars(text.data(), end, out).ptr == end;
        };
        if (request.size() != 5 || !ParseNumber(request[1], pid) || request[2].empty() ||
            request[2][0] != '/' || !number(request[3], device) || !number(request[4], inode))
            throw PlatformError("the request is refused", EINVAL);
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        char target[4096];
        const ssize_t n = ::readlink(exe.c_str(), target, sizeof target - 1);
        struct stat st {};
        if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != request[2] ||
            ::stat(exe.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != device ||
            static_cast<uint64_t>(st.st_ino) != inode)
            return {};
        return ProcessUserName(pid);
    }

    int FChannel;
    pid_t FChild;
    uid_t FInstallation;
    std::function<TDatabaseServerPrograms()> FDatabaseServerSource;
    TDatabaseServerPrograms FDatabaseServer;
    bool FDatabaseServerKnown = false;
    std::set<uint32_t> FStarted;
};

// ---- the child ----

// The display's key as root holds it: the entries of root's X authority file for the display
// that DISPLAY names, read before the split (root's own file); empty when there are none.
std::string& DisplayKey() {
    static std::string key;
    return key;
}

// The display number DISPLAY names (":0", "host:0.0" give "0").
std::string DisplayNumber() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return {};
    const char* colon = std::strrchr(display, ':');
    if (!colon) return {};
    std::string number(colon + 1);
    number = number.substr(0, number.find('.'));
    return number;
}

// The entries of an X authority file (family, address, display number, name, data; each length
// big-endian in two bytes) whose display number is `number`; empty when the text is no such file.
std::string EntriesOfDisplay(const std::string& text, const std::string& number) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        if (text.size() - at < 2) return {};
        at += 2;  // family
        std::string fields[4];
        for (std::string& field : fields) {
            if (text.size() - at < 2) return {};
            const std::size_t n = (static_cast<unsigned char>(text[at]) << 8) |
                                  static_cast<unsigned char>(text[at + 1]);
            at += 2;
            if (text.size() - at < n) return {};
            field = text.substr(at, n);
            at += n;
        }
        if (fields[1] == number) kept += text.substr(start, at - start);
    }
    return kept;
}

void ReadDisplayKey() {
    const std::string number = DisplayNumber();
    if (number.empty()) return;
    std::string file;
    if (const char* xauth = std::getenv("XAUTHORITY"); xauth && *xauth)
        file = xauth;
    else if (const char* home = std::getenv("HOME"); home && *home)
        file = std::string(home) + "/.Xauthority";
    if (file.empty()) return;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_size < 65536) {
        text.resize(static_cast<std::size_t>(st.st_size));
        if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) text.clear();
    }
    ::close(fd);
    DisplayKey() = EntriesOfDisplay(text, number);
}

// The display's key for the account: root's entries for the display in a file of the process's
// own memory, named through its descriptor; empty when there is none.
std::string PassDisplayKey() {
    const std::string& key = DisplayKey();
    if (key.empty()) return {};
    const int fd = ::memfd_create("e3admin-xauthority", MFD_CLOEXEC);
    if (fd < 0) return {};
    if (::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
        ::close(fd);
        return {};
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "e3admin: cannot give up root for the installation's account: %s: %s\n",
                 what, std::strerror(errno));
    std::fflush(nullptr);
    ::_exit(126);
}

// Whether `dir` is the account's own folder that nobody else may use.
bool OwnPrivateFolder(const char* dir, uid_t uid) {
    if (!dir || *dir != '/') return false;
    struct stat st {};
    return ::lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 077) == 0;
}

// The environment of the installation's account: its own HOME, USER, LOGNAME and SHELL, the
// system's PATH and the locale; of this process's only what the display, the accessibility bus
// and the tool's own settings (E3*) need. Run once the rights are given up (what the account
// may read is asked as the account).
void CleanEnvironment(const struct passwd& pw) {
    std::vector<std::string> env;
    char path[1024];
    const std::size_t n = ::confstr(_CS_PATH, path, sizeof path);
    env.push_back("PATH=" + std::string(n > 0 && n <= sizeof path ? path : "/bin:/usr/bin"));
    env.push_back(std::string("HOME=") + pw.pw_dir);
    env.push_back(std::string("USER=") + pw.pw_name);
    env.push_back(std::string("LOGNAME=") + pw.pw_name);
    env.push_back(std::string("SHELL=") + (*pw.pw_shell ? pw.pw_shell : "/bin/sh"));
    static constexpr std::string_view kKept[] = {
        "LANG=", "LANGUAGE=", "LC_", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
        "QT_SCALE_FACTOR=", "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_BUS_ADDRESS=",
        "QT_ACCESSIBILITY=", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=", "E3"};
    for (char** e = environ; e && *e; ++e) {
        const std::string_view v(*e);
        for (std::string_view kept : kKept)
            if (v.rfind(kept, 0) == 0) {
                env.emplace_back(v);
                break;
            }
    }
    // The display's key: the file root named where the account may read it, else root's entries
    // for the display alone, handed over in the process's own memory.
    if (const char* xauth = std::getenv("XAUTHORITY"); xauth && ::access(xauth, R_OK) == 0)
        env.push_back(std::string("XAUTHORITY=") + xauth);
    else if (const std::string passed = PassDisplayKey(); !passed.empty())
        env.push_back("XAUTHORITY=" + passed);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && OwnPrivateFolder(runtime, pw.pw_uid))
        env.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
    ::clearenv();
    for (const std::string& e : env) {
        const std::size_t eq = e.find('=');
        if (eq != std::string::npos && eq > 0)
            ::setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
}

// Gives up root for the account, for good, and checks that it cannot be had back.
void BecomeAccount(uid_t uid, pid_t privileged) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    static char buffer[16384];
    errno = 0;
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) != 0 || !found)
        Fail("the installation's account is not known");
    if (::initgroups(pw.pw_name, pw.pw_gid) != 0) Fail("initgroups");
    if (::setresgid(pw.pw_gid, pw.pw_gid, pw.pw_gid) != 0) Fail("setresgid");
    if (::setresuid(uid, uid, uid) != 0) Fail("setresuid");
    uid_t r = 0, e = 0, s = 0;
    gid_t gr = 0, ge = 0, gs = 0;
    if (::getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid ||
        ::getresgid(&gr, &ge, &gs) != 0 || gr != pw.pw_gid || ge != pw.pw_gid ||
        gs != pw.pw_gid)
        Fail("the process still holds another account");
    if (::setresuid(0, 0, 0) == 0 || ::setgid(0) == 0 || ::seteuid(0) == 0) {
        errno = EPERM;
        Fail("root could be had back");
    }
    // The child ends when the privileged part does (the setting is set after the change of
    // account, which clears it).
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) Fail("prctl");
    if (::getppid() != privileged) ::_exit(1);
    ::prctl(PR_SET_DUMPABLE, 0);
    CleanEnvironment(pw);
    if (::chdir(pw.pw_dir) != 0 && ::chdir("/") != 0) Fail("chdir");
}

std::vector<std::string> Ask(const std::vector<std::string>& request) {
    std::lock_guard<std::mutex> lock(gChannelLock);
    if (gChannel < 0) throw PlatformError("no privileged part", EPERM);
    const std::string text = Join(request);
    if (text.size() > kMessageMax) throw PlatformError("the request is too long", E2BIG);
    ssize_t sent;
    while ((sent = ::send(gChannel, text.data(), text.size(), MSG_NOSIGNAL)) < 0 &&
           errno == EINTR) {
    }
    if (sent < 0) throw PlatformError("the privileged part is gone: " + ErrnoText(errno), errno);
    char buffer[kMessageMax];
    ssize_t got;
    while ((got = ::recv(gChannel, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
    }
    if (got <= 0) throw PlatformError("the privileged part is gone", EPIPE);
    std::vector<std::string> answer = Fields(buffer, static_cast<std::size_t>(got));
    if (answer.size() == 2 && answer[0] == "ok") return answer;
    throw PlatformError(answer.size() == 2 ? answer[1] : "no answer", EPERM);
}

}  // namespace

std::optional<uid_t> InstallationAccount(const std::string& installation) {
    if (::geteuid() != 0 || installation.empty()) return std::nullopt;
    const int dir = ::open(installation.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return std::nullopt;
    struct stat st {};
    bool known = ::fstatat(dir, "data", &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!known) known = ::fstat(dir, &st) == 0;
    ::close(dir);
    if (!known || st.st_uid == 0) return std::nullopt;
    return st.st_uid;
}

void SplitFromRoot(uid_t account, std::function<TDatabaseServerPrograms()> databaseServer) {
    ReadDisplayKey();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) Fail("socketpair");
    std::fflush(nullptr);
    const pid_t privileged = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        ::close(pair[0]);
        BecomeAccount(account, privileged);
        gChannel = pair[1];
        return;
    }
    ::close(pair[1]);
    ::prctl(PR_SET_NAME, "e3admin-root");
    TPrivilegedPart(pair[0], child, account, std::move(databaseServer)).Run();
}

bool HasPrivilegedPart() {
    std::lock_guard<std::mutex> lock(gChannelLock);
    return gChannel >= 0;
}

uint32_t PrivilegedStart(const std::string& program, const std::vector<std::string>& args,
                         const std::string& user) {
    std::vector<std::string> request = {"start", program, user};
    request.insert(request.end(), args.begin(), args.end());
    uint32_t pid = 0;
    if (!ParseNumber(Ask(request)[1], pid)) throw PlatformError(program + ": no process", EPERM);
    std::lock_guard<std::mutex> lock(gChannelLock);
    gRemoteChildren.insert(pid);
    return pid;
}

bool PrivilegedChild(uint32_t pid) {
    std::lock_guard<std::mutex> lock(gChannelLock);
    return gRemoteChildren.count(pid) != 0;
}

int PrivilegedWait(uint32_t pid) {
    {
        std::lock_guard<std::mutex> lock(gChannelLock);
        if (!gRemoteChildren.erase(pid)) return -1;
    }
    try {
        return std::atoi(Ask({"wait", std::to_string(pid)})[1].c_str());
    } catch (const PlatformError&) {
        return -1;
    }
}

void PrivilegedDetach(uint32_t pid) {
    {
        std::lock_guard<std::mutex> lock(gChannelLock);
        if (!gRemoteChildren.erase(pid)) return;
    }
    try {
        Ask({"detach", std::to_string(pid)});
    } catch (const PlatformError&) {
    }
}

std::string PrivilegedProgramAccount(uint32_t pid, const std::string& path, uint64_t device,
                                     uint64_t inode) {
    try {
        return Ask(
            {"runs", std::to_string(pid), path, std::to_string(device), std::to_string(inode)})[1];
    } catch (const PlatformError&) {
        return {};
    }
}

bool PrivilegedStop(uint32_t pid) {
    try {
        return Ask({"stop", std::to_string(pid)})[1] == "1";
    } catch (const PlatformError&) {
        return false;
    }
}

}  // namespace platform
