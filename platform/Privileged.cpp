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
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Requests and answers: fields separated by NUL bytes, one datagram each.
constexpr std::size_t kMessageMax = 8192;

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

// The home folder of the account `uid`; empty when the system knows none.
std::string HomeOf(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) != 0 || !found || !pw.pw_dir)
        return {};
    return pw.pw_dir;
}

// ---- the privileged part ----

// What every refused request is answered: nothing of what it names, nothing of why.
constexpr const char* kNotAllowed = "the request is not allowed";

struct TNotAllowed {};

// Writes all of `data` to `fd` (a standard stream of root's); what cannot be written is dropped.
void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

class TPrivilegedPart {
public:
    TPrivilegedPart(int channel, pid_t child, int out, int err,
                    std::vector<TDeclaredServer> servers)
        : FChannel(channel), FChild(child), FOut(out), FErr(err), FServers(std::move(servers)) {}

    [[noreturn]] void Run() {
        // The end signals that reach this part (a user's ^C, a kill of the process the user
        // started) go to the other part, which ends through its windows; this part ends with
        // it, also while it waits for a server on the other part's behalf.
        sigset_t ends;
        sigemptyset(&ends);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ends, sig);
        ::sigprocmask(SIG_BLOCK, &ends, nullptr);
        const int signals = ::signalfd(-1, &ends, SFD_CLOEXEC);
        const int child = static_cast<int>(::syscall(SYS_pidfd_open, FChild, 0));
        bool channelOpen = true;
        int endsAsked = 0;
        for (;;) {
            pollfd fds[5] = {{channelOpen ? FChannel : -1, POLLIN, 0},
                             {signals, POLLIN, 0},
                             {child, POLLIN, 0},
                             {FOut, POLLIN, 0},
                             {FErr, POLLIN, 0}};
            const int n = ::poll(fds, 5, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (fds[3].revents) Relay(FOut, 1);
            if (fds[4].revents) Relay(FErr, 2);
            if (fds[1].revents & POLLIN) {
                signalfd_siginfo info {};
                if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    // A stopped other part (its account may stop it) gets the signal when it
                    // goes on: it is woken for it. Asked again, this part does not wait for
                    // the other one's orderly end.
                    ::kill(FChild, ++endsAsked == 1 ? static_cast<int>(info.ssi_signo) : SIGKILL);
                    ::kill(FChild, SIGCONT);
                }
            }
            if (fds[2].revents) break;  // the other part has ended
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[kMessageMax];
                const ssize_t got = ::recv(FChannel, buffer, sizeof buffer, MSG_TRUNC);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    // The other part has closed its end: it ends (without a descriptor of the
                    // other part to wait on, it is waited for below).
                    channelOpen = false;
                    if (child < 0) break;
                    continue;
                }
                if (static_cast<std::size_t>(got) > sizeof buffer)
                    Send(Join({"err", kNotAllowed}));
                else
                    Answer(Fields(buffer, static_cast<std::size_t>(got)));
            }
        }
        int status = 0;
        while (::waitpid(FChild, &status, 0) < 0 && errno == EINTR) {
        }
        // What the other part printed last, as far as it is there (a process it left running
        // may hold its end of the pipes).
        for (int fd : {FOut, FErr}) ::fcntl(fd, F_SETFL, O_NONBLOCK);
        Relay(FOut, 1);
        Relay(FErr, 2);
        std::fflush(nullptr);
        if (WIFSIGNALED(status)) ::_exit(128 + WTERMSIG(status));
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }

private:
    using THandler = std::string (TPrivilegedPart::*)(const std::vector<std::string>&);

    // The requests, by their first field. Each checks its request against the declared servers
    // (or the processes started for them) before it resolves or reads anything, throws
    // TNotAllowed where it does not pass and answers the field of its "ok" answer; an empty
    // answer is given later (a wait).
    static const std::vector<std::pair<std::string_view, THandler>>& Handlers() {
        static const std::vector<std::pair<std::string_view, THandler>> handlers = {
            {"start", &TPrivilegedPart::Start},
            {"wait", &TPrivilegedPart::Wait},
            {"detach", &TPrivilegedPart::Detach},
            {"stop", &TPrivilegedPart::Stop},
            {"runs", &TPrivilegedPart::ProgramAccount},
        };
        return handlers;
    }

    void Answer(const std::vector<std::string>& request) {
        std::string answer;
        try {
            const auto& handlers = Handlers();
            const auto handler =
                std::find_if(handlers.begin(), handlers.end(),
                             [&](const auto& h) { return !request.empty() && h.first == request[0]; });
            if (handler == handlers.end()) throw TNotAllowed{};
            answer = (this->*handler->second)(request);
            if (answer.empty()) return;
            answer = Join({"ok", answer});
        } catch (const TNotAllowed&) {
            answer = Join({"err", kNotAllowed});
        } catch (const std::exception& e) {
            answer = Join({"err", e.what()});
        }
        Send(answer);
    }

    void Send(const std::string& answer) {
        std::lock_guard<std::mutex> lock(FSendLock);
        while (::send(FChannel, answer.data(), answer.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }

    // Copies what the other part printed to root's own stream `to`; a pipe at its end is closed
    // (and no longer looked at).
    static void Relay(int& from, int to) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = from < 0 ? -1 : ::read(from, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) {
                ::close(from);
                from = -1;
            }
            if (n <= 0) return;
            WriteAll(to, buffer, static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < sizeof buffer) return;
        }
    }

    // The pid of a request "<kind>, pid" of a process this part started; TNotAllowed otherwise.
    uint32_t StartedPid(const std::vector<std::string>& request) {
        uint32_t pid = 0;
        if (request.size() != 2 || !ParseNumber(request[1], pid) || !FStarted.count(pid))
            throw TNotAllowed{};
        return pid;
    }

    // The declared server of `program` (compared as written, nothing resolved); TNotAllowed when
    // root declared none.
    const TDeclaredServer& Declared(const std::string& program) const {
        const auto it = std::find_if(FServers.begin(), FServers.end(),
                                     [&](const TDeclaredServer& s) { return s.Program == program; });
        if (it == FServers.end()) throw TNotAllowed{};
        return *it;
    }

    // "start", program, user, arguments...: a declared server, as its account, with its
    // arguments; then started as every server is, through the checked start.
    std::string Start(const std::vector<std::string>& request) {
        if (request.size() < 3) throw TNotAllowed{};
        const TDeclaredServer& server = Declared(request[1]);
        if (request[2] != server.Account ||
            !std::equal(request.begin() + 3, request.end(), server.Args.begin(), server.Args.end()))
            throw TNotAllowed{};
        const uint32_t pid = Processes().StartChecked(server.Program, server.Args, server.Account);
        FStarted.insert(pid);
        return std::to_string(pid);
    }

    // "wait", pid: answered once the process has ended, from a thread of its own, so that the
    // part goes on relaying, taking signals and noticing the other part's end meanwhile.
    std::string Wait(const std::vector<std::string>& request) {
        const uint32_t pid = StartedPid(request);
        FStarted.erase(pid);
        std::thread([this, pid] {
            Send(Join({"ok", std::to_string(Processes().Wait(pid))}));
        }).detach();
        return {};
    }

    std::string Detach(const std::vector<std::string>& request) {
        const uint32_t pid = StartedPid(request);
        FStarted.erase(pid);
        Processes().Detach(pid);
        return "0";
    }

    // "stop", pid: a running process of a declared server's program (the very file root
    // declared: its device and inode) as its declared account is asked to end; any other
    // process is not.
    std::string Stop(const std::vector<std::string>& request) {
        uint32_t pid = 0;
        if (request.size() != 2 || !ParseNumber(request[1], pid)) throw TNotAllowed{};
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (handle < 0) throw TNotAllowed{};
        struct TClose {
            int Fd;
            ~TClose() { ::close(Fd); }
        } closeHandle{handle};
        const std::string proc = "/proc/" + std::to_string(pid);
        char exe[4096];
        const ssize_t n = ::readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
        if (n <= 0) throw TNotAllowed{};
        const auto server = std::find_if(
            FServers.begin(), FServers.end(), [&](const TDeclaredServer& s) {
                return s.Program == std::string_view(exe, static_cast<std::size_t>(n));
            });
        if (server == FServers.end()) throw TNotAllowed{};
        struct stat running {};
        struct stat declared {};
        if (::stat((proc + "/exe").c_str(), &running) != 0 ||
            ::stat(server->Program.c_str(), &declared) != 0 || running.st_dev != declared.st_dev ||
            running.st_ino != declared.st_ino)
            throw TNotAllowed{};
        const std::optional<uid_t> account = AccountId(server->Account);
        if (!account || *account == 0 || ProcessAccount(proc) != std::optional<uid_t>(*account))
            throw TNotAllowed{};
        // Still the process looked at: the signal goes through its handle.
        if (::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0) != 0) throw TNotAllowed{};
        return "1";
    }

    // The account a process runs as (its real, effective and saved user alike); none otherwise.
    static std::optional<uid_t> ProcessAccount(const std::string& proc) {
        std::ifstream status(proc + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Uid:", 0) == 0) {
                unsigned long real = 0, effective = 0, saved = 0;
                if (std::sscanf(line.c_str() + 4, "%lu %lu %lu", &real, &effective, &saved) == 3 &&
                    real == effective && real == saved)
                    return static_cast<uid_t>(real);
                return std::nullopt;
            }
        return std::nullopt;
    }

    // "runs", pid, program, device, inode: "+" and the name of the account that process `pid`
    // runs as when its executable is the declared server `program` (compared as it stands:
    // nothing is resolved) and that very file; "-" otherwise. Only a declared server's program
    // is looked for, and only the process's own entries of /proc are looked at.
    std::string ProgramAccount(const std::vector<std::string>& request) {
        uint32_t pid = 0;
        uint64_t device = 0, inode = 0;
        const auto number = [](const std::string& text, uint64_t& out) {
            const char* end = text.data() + text.size();
            return !text.empty() && std::from_chars(text.data(), end, out).ptr == end;
        };
        if (request.size() != 5) throw TNotAllowed{};
        Declared(request[2]);
        if (!ParseNumber(request[1], pid) || !number(request[3], device) ||
            !number(request[4], inode))
            throw TNotAllowed{};
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        char target[4096];
        const ssize_t n = ::readlink(exe.c_str(), target, sizeof target - 1);
        struct stat st {};
        if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != request[2] ||
            ::stat(exe.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != device ||
            static_cast<uint64_t>(st.st_ino) != inode)
            return "-";
        return "+" + ProcessUserName(pid);
    }

    int FChannel;
    pid_t FChild;
    int FOut;
    int FErr;
    std::vector<TDeclaredServer> FServers;
    std::set<uint32_t> FStarted;
    std::mutex FSendLock;
};

// ---- the child ----

// The display's key as the caller of sudo holds it: the entries of its X authority file for the
// display that DISPLAY names, read before the split; empty when there are none.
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

// The entries for the display of the X authority file the caller names (XAUTHORITY, else
// ~/.Xauthority), read by a process of its own with the rights of the account that called sudo
// (SUDO_UID and SUDO_GID, no other group): what that account may not read is not read. Nothing
// without such an account (root's own key is never handed on).
void ReadDisplayKey() {
    const std::string number = DisplayNumber();
    uint32_t uid = 0, gid = 0;
    const char* sudoUid = std::getenv("SUDO_UID");
    const char* sudoGid = std::getenv("SUDO_GID");
    if (number.empty() || !sudoUid || !sudoGid || !ParseNumber(sudoUid, uid) ||
        !ParseNumber(sudoGid, gid))
        return;
    std::string file;
    if (const char* xauth = std::getenv("XAUTHORITY"); xauth && *xauth == '/')
        file = xauth;
    else if (const std::string home = HomeOf(uid); !home.empty())
        file = home + "/.Xauthority";
    if (file.empty()) return;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    const pid_t reader = ::fork();
    if (reader == 0) {
        ::close(pipe[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0 || ::geteuid() != uid)
            ::_exit(1);
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= 65536)
            ::_exit(1);
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(st.st_size));
        if (n > 0) WriteAll(pipe[1], buffer, static_cast<std::size_t>(n));
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; reader > 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > 65536) {
            text.clear();
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    while (reader > 0 && ::waitpid(reader, &status, 0) < 0 && errno == EINTR) {
    }
    if (reader > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        DisplayKey() = EntriesOfDisplay(text, number);
}

// The display's key for the account: the caller's entries for the display in a file of the
// process's own memory, named through its descriptor; empty when there is none.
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
    // The display's key: the file named where the account may read it, else the entries of the
    // caller of sudo for the display alone, handed over in the process's own memory.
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
    // A session of its own, without root's terminal (nothing it does reaches root's shell).
    if (::setsid() < 0) Fail("setsid");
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

std::vector<TDeclaredServer> ParseDeclaredServers(const std::string& text) {
    std::vector<TDeclaredServer> servers;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        std::vector<std::string> words;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            std::size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
            if (j > i) words.push_back(line.substr(i, j - i));
            i = j;
        }
        if (words.empty() || words[0][0] == '#') continue;
        if (words.size() < 2 || words[1][0] != '/' || words[0] == "root" || !AccountId(words[0]))
            throw PlatformError("line " + std::to_string(number) +
                                    ": not \"<account> <program> [<argument>...]\" of an "
                                    "account other than root and a full path",
                                EINVAL);
        servers.push_back({words[1], words[0], {words.begin() + 2, words.end()}});
    }
    return servers;
}

std::vector<TDeclaredServer> ReadDeclaredServers(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return {};
    if (fd < 0) throw PlatformError(file + ": " + ErrnoText(errno), errno);
    struct TClose {
        int Fd;
        ~TClose() { ::close(Fd); }
    } closeFile{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw PlatformError(file + ": not a file of root's that only root may write", EPERM);
    if (st.st_size > 65536) throw PlatformError(file + ": too long", EFBIG);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw PlatformError(file + ": cannot be read", EIO);
    try {
        return ParseDeclaredServers(text);
    } catch (const PlatformError& e) {
        throw PlatformError(file + ": " + e.what(), EINVAL);
    }
}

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

void SplitFromRoot(uid_t account, std::vector<TDeclaredServer> servers) {
    ReadDisplayKey();
    int pair[2], out[2], err[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) Fail("socketpair");
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) Fail("pipe");
    std::fflush(nullptr);
    const pid_t privileged = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        // Of root's descriptors the child keeps none: /dev/null for its input, the pipes to
        // root's part for its output, and its end of the channel.
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, 0) != 0 || ::dup2(out[1], 1) != 1 || ::dup2(err[1], 2) != 2)
            Fail("the standard streams");
        const int channel = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 3);
        if (channel != 3 && ::dup2(channel, 3) != 3) Fail("the channel");
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
        ::syscall(SYS_close_range, 4U, ~0U, 0U);
        BecomeAccount(account, privileged);
        gChannel = 3;
        return;
    }
    ::close(pair[1]);
    ::close(out[1]);
    ::close(err[1]);
    ::prctl(PR_SET_NAME, "e3admin-root");
    TPrivilegedPart(pair[0], child, out[0], err[0], std::move(servers)).Run();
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
        const std::string answer = Ask(
            {"runs", std::to_string(pid), path, std::to_string(device), std::to_string(inode)})[1];
        return answer.size() > 1 && answer[0] == '+' ? answer.substr(1) : std::string();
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
