// The POSIX platform layer on the real system, and the elevation test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <system_error>
#include <thread>

#include "Fakes.h"
#include "LogCapture.h"
#include "PlatformError.h"
#include "Processes.h"
#include "Services.h"
#include "Shell.h"
#include "System.h"
#include "g3Elevation.h"

using namespace platform;

namespace {

// Waits (bounded) until the condition holds; the tests assert on the outcome, not the time.
using testsupport::WaitFor;

// Linear search by pid. The pointer points into list, so it is valid only while that vector lives;
// callers keep the vector in a variable before dereferencing it.
const ProcessInfo* FindPid(const std::vector<ProcessInfo>& list, uint32_t pid) {
    for (auto& p : list)
        if (p.pid == pid) return &p;
    return nullptr;
}

}  // namespace

TEST(PosixProcesses, ListsItselfWithPathAndParent) {
    auto procs = MakePosixProcesses();
    auto list = procs->List();
    const ProcessInfo* me = FindPid(list, uint32_t(getpid()));
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->ppid, uint32_t(getppid()));
    EXPECT_EQ(me->path, procs->ExecutablePath(uint32_t(getpid())));
    // The listed name is the last path component of the executable path.
    EXPECT_EQ(me->name, me->path.substr(me->path.rfind('/') + 1));
    // Pid 0 has no executable path and yields the empty string, not an error.
    EXPECT_EQ(procs->ExecutablePath(0), "");
}

TEST(PosixProcesses, StartsWithArgvCloseEndsItAndZombiesDoNotCount) {
    auto procs = MakePosixProcesses();
    uint32_t pid = procs->Start("/bin/sleep", {"30"});
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(procs->IsRunning(pid));
    const ProcessInfo* p = nullptr;
    auto list = procs->List();
    p = FindPid(list, pid);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ppid, uint32_t(getpid()));
    EXPECT_EQ(p->name, "sleep");
    EXPECT_TRUE(procs->RequestClose(pid));
    EXPECT_TRUE(WaitFor([&] { return !procs->IsRunning(pid); }));
    // Once ended, the child is no longer listed, even before anyone waits for it: zombies are left
    // out.
    EXPECT_EQ(FindPid(procs->List(), pid), nullptr);
    // Asking an ended process to close returns false, as does pid 0.
    EXPECT_FALSE(procs->RequestClose(pid));
    EXPECT_FALSE(procs->RequestClose(0));
}

TEST(PosixProcesses, WaitGivesTheExitCodeAndDetachedChildrenAreCollected) {
    auto procs = MakePosixProcesses();
    EXPECT_EQ(procs->Wait(procs->Start("/bin/sh", {"-c", "exit 7"})), 7);
    // Wait only returns exit codes for children started through this object; any other pid gives
    // -1.
    EXPECT_EQ(procs->Wait(uint32_t(getpid())), -1);  // not a child started here
    const uint32_t pid = procs->Start("/bin/true", {});
    // After Detach, the ended child is reaped in the background. Its /proc entry disappears, and
    // Wait then has no status to return.
    procs->Detach(pid);
    // Once ended it is collected in the background: not even a zombie stays.
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
    EXPECT_EQ(procs->Wait(pid), -1);
}

// A program started and never waited for (a service, a program the shell opens, one started
// by name) leaves no zombie once it ends, and a later Wait still gets its exit code.
TEST(PosixProcesses, ChildrenNobodyWaitsForLeaveNoZombie) {
    auto procs = MakePosixProcesses();
    auto gone = [](uint32_t pid) {
        return WaitFor([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); });
    };
    const uint32_t quick = procs->Start("/bin/true", {});
    EXPECT_TRUE(gone(quick));
    const uint32_t closed = procs->Start("/bin/sleep", {"30"});
    EXPECT_TRUE(procs->RequestClose(closed));
    EXPECT_TRUE(gone(closed));
    // The child is reaped in the background as soon as it ends, but its exit code is stored for a
    // later Wait.
    const uint32_t coded = procs->Start("/bin/sh", {"-c", "exit 3"});
    EXPECT_TRUE(gone(coded));
    // The stored code 3 is handed out once; the second Wait finds nothing and returns -1.
    EXPECT_EQ(procs->Wait(coded), 3);
    EXPECT_EQ(procs->Wait(coded), -1);  // asked for once
}

// The statuses of children nobody asks for are not kept for the life of the program: past
// kKeptExitStatuses later endings the oldest is dropped, the newest still kept.
TEST(PosixProcesses, StatusesNobodyAsksForAreNotKeptWithoutEnd) {
    auto procs = MakePosixProcesses();
    std::vector<uint32_t> started;
    // Codes run from 1 to 50 (i = 53 gives 53 % 50 + 1 = 4), so none can be mistaken for the -1 of
    // a dropped status.
    for (std::size_t i = 0; i < kKeptExitStatuses + 6; ++i)
        started.push_back(procs->Start("/bin/sh", {"-c", "exit " + std::to_string(i % 50 + 1)}));
    for (uint32_t pid : started)
        ASSERT_TRUE(
            WaitFor([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
    // The children ended in any order; the six that ended first are dropped, the rest kept.
    int dropped = 0;
    // The codes are checked by start order, but the six dropped may be any six, since the children
    // ended in any order.
    for (std::size_t i = 0; i < started.size(); ++i) {
        const int code = procs->Wait(started[i]);
        if (code == -1)
            ++dropped;
        else
            EXPECT_EQ(code, static_cast<int>(i % 50 + 1));
    }
    // With kKeptExitStatuses + 6 children, exactly six statuses were dropped.
    EXPECT_EQ(dropped, 6);
}

// Where no thread can be made to collect a child (here: no room for a thread's stack), the
// program is not started, with an error, instead of being left a zombie for the life of the
// program. Run in a process of its own whose address space is then all but full.
TEST(PosixProcesses, NoChildIsLeftAZombieWhenNoThreadCanBeMade) {
    // The address space limit and the parked threads must not touch the test runner, so the check
    // runs in a forked copy. Its result comes back only as the exit status.
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    // Inside the fork the code ends with _exit. Stack unwinding never reaches the parked
    // std::thread objects, whose destructors would terminate a process with joinable threads. The
    // runner's own cleanup does not run either.
    if (tester == 0) {
        auto procs = MakePosixProcesses();
        std::ifstream status("/proc/self/status");
        std::string line;
        unsigned long long vmKb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0) vmKb = std::strtoull(line.c_str() + 7, nullptr, 10);
        // Room for the child's start, none for a thread's stack of 8 MiB.
        const rlimit limit{(vmKb + 3 * 1024) * 1024, (vmKb + 3 * 1024) * 1024};
        // The limit is current VmSize plus 3 MiB, in bytes. For example, 200000 kB gives (200000 +
        // 3072) × 1024 = 207945728. Exit 10 marks a setup that could not be made.
        if (vmKb == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(10);
        // Threads that ended leave their stacks for the next ones: those are taken up first.
        std::promise<void> never;
        const std::shared_future<void> parkedUntil = never.get_future().share();
        std::vector<std::thread> parked;
        // Reserving first keeps emplace_back from reallocating, so only thread creation can throw.
        parked.reserve(512);
        // Threads are created until creation fails with system_error. Reaching 512 means the limit
        // did not bite, which is exit 11.
        for (;;) {
            if (parked.size() == 512) ::_exit(11);  // threads can still be made: nothing shown
            try {
                parked.emplace_back([parkedUntil] { parkedUntil.wait(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        uint32_t pid = 0;
        try {
            // Start either raises PlatformError, counted as the expected outcome, or starts the
            // child, which must then be reaped.
            pid = procs->Start("/bin/true", {});
        } catch (const PlatformError&) {
            ::_exit(0);  // not started, said so
        }
        // Started: it must be collected once it has ended.
        for (int i = 0; i < 300; ++i) {
            // Polls up to 300 times at 10 ms, about three seconds, for the /proc entry to go away.
            if (!std::filesystem::exists("/proc/" + std::to_string(pid))) ::_exit(0);
            ::usleep(10000);
        }
        ::_exit(1);  // a zombie stays
    }
    // The parent judges only the fork's exit code: 0 passes, while 10, 11 and 1 each name a
    // distinct failure.
    int status = 0;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 10) << "the address space could not be limited";
    EXPECT_NE(WEXITSTATUS(status), 11) << "a thread could still be made";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child was left a zombie";
}

TEST(PosixProcesses, ArgumentsReachTheProgramUnchanged) {
    testsupport::TempDir dir;
    auto procs = MakePosixProcesses();
    const std::string marker = dir / "marker";
    // Shell syntax in an argument stays text: nothing is created by it.
    uint32_t pid =
        procs->Start("/usr/bin/test", {"-e", "x; touch " + marker, "$(touch " + marker + ")"});
    // test -e exits without creating anything. The marker would exist only if a shell had run the
    // arguments.
    EXPECT_TRUE(WaitFor([&] { return !procs->IsRunning(pid); }));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A program started under nohup (SIGHUP ignored) or with the end signals blocked still starts
// its children with every signal at its default and none blocked.
TEST(PosixProcesses, ChildrenStartWithDefaultSignals) {
    // The signals are ignored and SIGHUP and SIGTERM blocked only around Start. Both are restored
    // right after, so the rest of the test runs normally.
    auto procs = MakePosixProcesses();
    const int ignored[] = {SIGHUP, SIGTERM, SIGINT, SIGPIPE, SIGCHLD};
    struct sigaction ign {}, saved[5];
    ign.sa_handler = SIG_IGN;
    for (int i = 0; i < 5; ++i) sigaction(ignored[i], &ign, &saved[i]);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGHUP);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    const uint32_t pid = procs->Start("sleep", {"30"});
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    for (int i = 0; i < 5; ++i) sigaction(ignored[i], &saved[i], nullptr);
    // The masks of the running child, as the kernel shows them.
    auto mask = [&](const std::string& field) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
        // A missing field reads as all bits set, so an unreadable status fails both checks.
        return ~0ull;
    };
    // Until exec, the child still runs the test binary with the parent's masks. The check waits
    // for the path to name sleep.
    ASSERT_TRUE(WaitFor([&] { return procs->ExecutablePath(pid).find("sleep") != std::string::npos; }));
    unsigned long long ours = 0;
    // Signal n is bit n - 1 in the kernel's masks: SIGHUP, number 1, is bit 0.
    for (int sig : ignored) ours |= 1ull << (sig - 1);
    EXPECT_EQ(mask("SigIgn") & ours, 0u);
    EXPECT_EQ(mask("SigBlk"), 0u);
    procs->RequestClose(pid);
    EXPECT_TRUE(WaitFor([&] { return !procs->IsRunning(pid); }));
}

TEST(PosixProcesses, MissingOrNonExecutableProgramIsNotStarted) {
    testsupport::TempDir dir;
    auto procs = MakePosixProcesses();
    EXPECT_THROW(procs->Start(dir / "missing", {}), PlatformError);
    testsupport::WriteAll(dir / "plain.txt", "text");
    EXPECT_THROW(procs->Start(dir / "plain.txt", {}), PlatformError);
    // An empty program path is refused with the same error as a missing or non-executable file.
    EXPECT_THROW(procs->Start("", {}), PlatformError);
}

TEST(PosixProcesses, BareNameIsFoundAlongPathAndDescriptorsAreNotInherited) {
    auto procs = MakePosixProcesses();
    // A descriptor of ours without close-on-exec must not reach the child.
    int fd = open("/dev/null", O_RDONLY);
    // open without O_CLOEXEC, so only the starter's own handling can keep this descriptor out of
    // the child. 3 or more means it is not a standard stream.
    ASSERT_GE(fd, 3);
    uint32_t pid = procs->Start("sleep", {"30"});
    EXPECT_EQ(procs->ExecutablePath(pid).substr(procs->ExecutablePath(pid).rfind('/') + 1),
              "sleep");
    // The child must not hold the same descriptor number. The check waits for /proc/<pid>/fd/<fd>
    // to be absent, with 2000 passed as the bound.
    EXPECT_TRUE(WaitFor(
        [&] {
            return !std::filesystem::exists("/proc/" + std::to_string(pid) + "/fd/" +
                                            std::to_string(fd));
        },
        2000));
    close(fd);
    procs->RequestClose(pid);
    EXPECT_TRUE(WaitFor([&] { return !procs->IsRunning(pid); }));
    // A bare name found nowhere on PATH raises instead of starting anything.
    EXPECT_THROW(procs->Start("no-such-program-e3", {}), PlatformError);
}

TEST(PosixProcesses, ModulesIncludeTheExecutable) {
    auto procs = MakePosixProcesses();
    auto mods = procs->Modules(uint32_t(getpid()));
    const std::string exe = procs->ExecutablePath(uint32_t(getpid()));
    EXPECT_TRUE(std::any_of(mods.begin(), mods.end(),
                            [&](const ModuleInfo& m) { return m.path == exe && m.address; }));
    // A pid this high names no process, and reading its modules raises.
    EXPECT_THROW(procs->Modules(0x7FFFFFF0u), PlatformError);
}

TEST(PosixProcesses, WindowCaptionRegistry) {
    testsupport::TempDir dir;
    SetWindowRegistryDir(dir.path());
    auto procs = MakePosixProcesses();
    // An empty registry folder gives no owners.
    EXPECT_TRUE(procs->FindWindowOwners("My Server").empty());
    ASSERT_TRUE(RegisterWindowCaption("My Server"));
    EXPECT_EQ(procs->FindWindowOwners("My Server"), std::vector<uint32_t>{uint32_t(getpid())});
    // Captions match exactly, so a change of case finds nothing.
    EXPECT_TRUE(procs->FindWindowOwners("my server").empty());
    // A folder others may write to is not trusted.
    chmod(dir.path().c_str(), 0777);
    // Once the folder is writable by all, lookups return nothing and registering fails.
    EXPECT_TRUE(procs->FindWindowOwners("My Server").empty());
    EXPECT_FALSE(RegisterWindowCaption("Other"));
    // The permissions are restored before unregistering, so that the removal acts on a folder the
    // registry accepts.
    chmod(dir.path().c_str(), 0700);
    UnregisterWindowCaption();
    EXPECT_TRUE(procs->FindWindowOwners("My Server").empty());
    // Clears the folder setting so later tests do not use this temporary folder.
    SetWindowRegistryDir("");
}

TEST(ProgramNames, ExecutablesCompareWithoutCaseAndListedNamesByTheirFirst15Bytes) {
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } paths[] = {
        {"/opt/Suite/Bin/Server.exe", "/opt/suite/bin/SERVER.EXE", true},
        {"Server.exe", "server.EXE", true},
        {"/opt/suite/bin/Server.exe", "/opt/suite/bin/Server.ex", false},
        {"/opt/suite/bin/Server.exe", "/opt/suite/sbin/Server.exe", false},
        {"Caf\xc3\xa9", "CAF\xc3\x89", false},  // only ASCII letters fold
        {"", "", true},
    };
    // Each pair is checked in both orders, so the comparison must be symmetric.
    for (const auto& c : paths) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        EXPECT_EQ(SameExecutable(c.A, c.B), c.Same);
        EXPECT_EQ(SameExecutable(c.B, c.A), c.Same);
    }
    const struct {
        const char* Listed;
        const char* ExeName;
        bool Same;
    } names[] = {
        {"ProcedureServer", "ProcedureServer.exe", true},  // cut by the kernel
        {"procedureserver", "ProcedureServer", true},
        {"ProcedureServeX", "ProcedureServer.exe", false},
        {"Server", "Server.exe", false},  // a short name is the whole name
        {"Server.exe", "server.exe", true},
    };
    // A listed name of exactly kProcessNameLength bytes is compared as a prefix, since the kernel
    // may have cut it. A shorter one must equal the whole name without regard to case.
    for (const auto& c : names) {
        SCOPED_TRACE(std::string(c.Listed) + " / " + c.ExeName);
        EXPECT_EQ(SameProcessName(c.Listed, c.ExeName), c.Same);
    }
}

TEST(ProgramNames, TheKernelKeepsTheFirst15BytesOfALongProgramName) {
    testsupport::TempDir dir;
    const std::string program = dir / "a-server-with-a-long-name";
    std::filesystem::copy_file("/bin/sleep", program);
    auto procs = MakePosixProcesses();
    const uint32_t pid = procs->Start(program, {"30"});
    // comm holds the name the kernel lists: the first 15 bytes, "a-server-with-a", of the 25-byte
    // file name.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string listed;
    std::getline(comm, listed);
    EXPECT_EQ(listed.size(), kProcessNameLength);
    EXPECT_TRUE(SameProcessName(listed, "a-server-with-a-long-name"));
    EXPECT_TRUE(procs->RequestClose(pid));
    procs->Wait(pid);
}

// FakeSystem and FakeProcesses stand in for the real system for as long as the guards live, and
// the guards restore the real ones on exit.
TEST(ProgramNames, AProgramStartsAsItsUserOnlyWithRaisedRights) {
    auto system = std::make_shared<FakeSystem>();
    ScopedSystem systemGuard(system);
    auto procs = std::make_shared<FakeProcesses>();
    ScopedProcesses processesGuard(procs);
    const struct {
        bool Elevated;
        const char* User;
        bool AsUser;
    } cases[] = {
        {true, "firebird", true},   {true, "root", false}, {true, "", false},
        {false, "firebird", false}, {false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.User) + (c.Elevated ? " elevated" : ""));
        system->elevated = c.Elevated;
        // Only an elevated process starting a named user other than root runs the program as that
        // user.
        EXPECT_EQ(StartsAsUser(c.User), c.AsUser);
    }
    // The starter runs the program under the user's name and is waited for.
    StartAsUser("firebird", "/usr/sbin/fbguard", {"-daemon", "-forever"});
    // The starter itself is runuser, with -u, the user, "--" and then the program and its
    // arguments. "--" keeps the program's arguments from being read as runuser options.
    ASSERT_EQ(procs->started.size(), 1u);
    EXPECT_EQ(procs->started[0].first, "/usr/sbin/runuser");
    EXPECT_EQ(procs->started[0].second,
              (std::vector<std::string>{"-u", "firebird", "--", "/usr/sbin/fbguard", "-daemon",
                                        "-forever"}));
    ASSERT_EQ(procs->waited.size(), 1u);
    // The starter was waited for, so it has ended.
    EXPECT_FALSE(procs->IsRunning(procs->waited[0]));
    // When runuser cannot be started, StartAsUser raises instead of reporting success.
    procs->unstartable = {"/usr/sbin/runuser"};
    EXPECT_THROW(StartAsUser("firebird", "/usr/sbin/fbguard", {}), PlatformError);
}

class PosixServicesTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::shared_ptr<IServices> svc = MakePosixServices(dir / "state");

    ServiceConfig Sleeper(const std::string& name) {
        ServiceConfig c;
        c.name = name;
        c.displayName = "Sleeper " + name;
        c.binaryPath = "/bin/sleep";
        c.args = {"30"};
        return c;
    }
    // Stops any service still running after the test. Errors are swallowed so that one failing
    // stop does not skip the rest or hide the test's result.
    void TearDown() override {
        for (auto& n : svc->Names()) {
            try {
                if (svc->State(n) != ServiceState::Stopped) svc->Stop(n);
            } catch (...) {
            }
        }
    }
};

TEST_F(PosixServicesTest, RecordRoundTripsEveryField) {
    ServiceConfig c = Sleeper("Alpha");
    c.args = {"30", "with blank", "line\nbreak", "back\\slash"};
    c.startType = int(StartType::Automatic);
    c.delayedAutoStart = true;
    c.dependencies = {"Beta", "Gamma"};
    c.failureActions.resetPeriodSec = 86400;
    c.failureActions.rebootMessage = "reboot";
    c.failureActions.command = "cmd";
    c.failureActions.actions = {{FailureActionType::Restart, 0},
                                {FailureActionType::Restart, 1000}};
    svc->Create(c);
    // Lookups ignore case, but Query returns the name as it was created.
    EXPECT_TRUE(svc->Exists("alpha"));
    ServiceConfig q = svc->Query("ALPHA");
    EXPECT_EQ(q.name, "Alpha");
    EXPECT_EQ(q.displayName, c.displayName);
    EXPECT_EQ(q.binaryPath, c.binaryPath);
    EXPECT_EQ(q.args, c.args);
    // Automatic start is stored as 2.
    EXPECT_EQ(q.startType, 2);
    EXPECT_TRUE(q.delayedAutoStart);
    EXPECT_EQ(q.dependencies, c.dependencies);
    EXPECT_EQ(q.failureActions.resetPeriodSec, 86400u);
    EXPECT_EQ(q.failureActions.rebootMessage, "reboot");
    ASSERT_EQ(q.failureActions.actions.size(), 2u);
    EXPECT_EQ(q.failureActions.actions[1].delayMs, 1000u);
    EXPECT_EQ(svc->Names(), std::vector<std::string>{"Alpha"});
    try {
        svc->Create(c);
        FAIL() << "created twice";
    } catch (const PlatformError& e) {
        // A second Create with the same name raises with kServiceExists.
        EXPECT_EQ(e.code(), kServiceExists);
    }
    svc->Remove("Alpha");
    EXPECT_FALSE(svc->Exists("Alpha"));
}

TEST_F(PosixServicesTest, BadNamesAreRefusedAndMissingServicesReported) {
    // Empty names, ".", "..", slashes and line breaks are refused, and nothing is recorded for
    // them.
    for (const char* bad : {"", ".", "..", "a/b", "../x", "a\nb"}) {
        ServiceConfig c = Sleeper(bad);
        EXPECT_THROW(svc->Create(c), PlatformError) << bad;
        EXPECT_FALSE(svc->Exists(bad));
    }
    try {
        svc->Query("Nobody");
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kServiceDoesNotExist);
    }
    EXPECT_THROW(svc->Start("Nobody"), PlatformError);
}

// A started service runs detached, and its pid is a real running process.
TEST_F(PosixServicesTest, StartRunsDetachedStopEndsIt) {
    svc->Create(Sleeper("Runner"));
    EXPECT_EQ(svc->State("Runner"), ServiceState::Stopped);
    svc->Start("Runner");
    EXPECT_EQ(svc->State("Runner"), ServiceState::Running);
    uint32_t pid = svc->ProcessId("Runner");
    ASSERT_NE(pid, 0u);
    auto procs = MakePosixProcesses();
    EXPECT_TRUE(procs->IsRunning(pid));
    // A second registry over the same folder sees the same state.
    auto other = MakePosixServices(dir / "state");
    // State lives in the shared folder, so a second registry over it reports the same pid, with
    // the name in a different case.
    EXPECT_EQ(other->ProcessId("runner"), pid);
    try {
        svc->Start("Runner");
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kServiceAlreadyRunning);
    }
    // Stop returns once asked. The wait below allows for the process to end, after which the pid
    // reads as 0.
    EXPECT_TRUE(svc->Stop("Runner"));
    EXPECT_TRUE(WaitFor([&] { return svc->State("Runner") == ServiceState::Stopped; }));
    EXPECT_EQ(svc->ProcessId("Runner"), 0u);
    // Stopping a service that is already stopped raises.
    EXPECT_THROW(svc->Stop("Runner"), PlatformError);
}

TEST_F(PosixServicesTest, DependenciesStartFirstAndDisabledDoesNotStart) {
    svc->Create(Sleeper("Base"));
    ServiceConfig top = Sleeper("Top");
    top.dependencies = {"Base"};
    svc->Create(top);
    // Starting Top starts its dependency Base first.
    svc->Start("Top");
    EXPECT_EQ(svc->State("Base"), ServiceState::Running);
    ServiceConfig off = Sleeper("Off");
    off.startType = int(StartType::Disabled);
    svc->Create(off);
    // A disabled service refuses to start and stays stopped.
    EXPECT_THROW(svc->Start("Off"), PlatformError);
    EXPECT_EQ(svc->State("Off"), ServiceState::Stopped);
}

TEST_F(PosixServicesTest, NoFolderYetMeansNoServicesAnUnreadableOneIsAnError) {
    EXPECT_TRUE(svc->Names().empty());
    testsupport::WriteAll(dir / "plain", "not a folder");
    // The state path is a plain file, not a folder, so listing the names raises instead of
    // returning none.
    EXPECT_THROW(MakePosixServices(dir / "plain")->Names(), PlatformError);
}

// The pid file is kept under the lower-case service name.
TEST_F(PosixServicesTest, StalePidFileReadsAsStopped) {
    svc->Create(Sleeper("Stale"));
    // A pid file left by a crash, naming a pid that is this test (alive but not the service).
    testsupport::WriteAll(dir / "state/stale.pid", std::to_string(getpid()) + " 1\n");
    // The file names a living process that is not the service's, so the state reads as Stopped and
    // the stale file is deleted.
    EXPECT_EQ(svc->State("Stale"), ServiceState::Stopped);
    EXPECT_FALSE(std::filesystem::exists(dir / "state/stale.pid"));
}

TEST(PosixSystem, Facts) {
    testsupport::TempDir dir;
    auto sys = MakePosixSystem();
    // Elevation is known on this platform and matches an effective uid of 0.
    EXPECT_TRUE(sys->ElevationKnown());
    EXPECT_EQ(sys->IsElevated(), geteuid() == 0);
    uint64_t freeBytes = 0, total = 0;
    ASSERT_TRUE(sys->DiskSpace(dir.path(), freeBytes, total));
    EXPECT_GT(total, 0u);
    EXPECT_LE(freeBytes, total);
    // A path not yet made is judged by its nearest existing folder.
    EXPECT_TRUE(sys->DiskSpace(dir / "not/yet/there", freeBytes, total));
    EXPECT_GT(sys->TotalMemory(), 0u);
    EXPECT_GT(sys->FreeMemory(), 0u);
    EXPECT_FALSE(sys->HostName().empty());
    EXPECT_FALSE(sys->HostAddress().empty());
    // The temporary path ends in '/', ready for file names to be appended.
    EXPECT_EQ(sys->TempPath().back(), '/');
}

TEST(Shell, TargetsAccepted) {
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "doc.pdf", "x");
    struct Case {
        std::string target;
        bool ok;
    } cases[] = {
        {"http://example.org/a?b=1", true},
        {"HTTPS://example.org", true},
        {"mailto:someone@example.org", true},
        {dir / "doc.pdf", true},
        {dir.path(), true},
        {dir / "missing.pdf", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-h", false},
        {"--help", false},
        {"http://", false},
        {"https:///path", false},
        {"http://example.org/\n--x", false},
        {"", false},
        {"mailto:", false},
    };
    // Allowed targets are http and https with a host, mailto with an address, and existing files
    // and folders. Other schemes, a leading dash, line breaks and empty parts are refused.
    for (auto& c : cases) {
        std::string arg;
        EXPECT_EQ(ShellTargetAllowed(c.target, arg), c.ok) << c.target;
        if (c.ok) {
            // An accepted target is passed on as an argument that never starts with '-', so it
            // cannot be read as an option.
            EXPECT_NE(arg[0], '-');
        }
    }
    // FakeShell applies the same check and records only targets it opened, so the refused "-rf" is
    // absent.
    FakeShell shell;
    EXPECT_TRUE(shell.Open("https://example.org"));
    EXPECT_FALSE(shell.Open("-rf"));
    EXPECT_EQ(shell.opened, std::vector<std::string>{"https://example.org"});
}

TEST(Elevation, FollowsTheSystemInterface) {
    auto fake = std::make_shared<FakeSystem>();
    ScopedSystem guard(fake);
    fake->elevationKnown = true;
    fake->elevated = false;
    EXPECT_TRUE(g3::IsWindowsVistaOrLater());
    EXPECT_FALSE(g3::IsProcessElevated());
    fake->elevated = true;
    EXPECT_TRUE(g3::IsProcessElevated());
    // When elevation is unknown, both answers are false, even though the fake still says elevated.
    fake->elevationKnown = false;
    EXPECT_FALSE(g3::IsWindowsVistaOrLater());
    EXPECT_FALSE(g3::IsProcessElevated());
}

// Against the real system, elevation means an effective uid of root.
TEST(Elevation, RealSystemMeansEffectiveRoot) {
    EXPECT_TRUE(g3::IsWindowsVistaOrLater());
    EXPECT_EQ(g3::IsProcessElevated(), geteuid() == 0);
}
