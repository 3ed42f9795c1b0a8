// Process utilities on a fake process table and a fake clock, and on the real system.
#include <gtest/gtest.h>
#include <unistd.h>

#include "Fakes.h"
#include "LogCapture.h"
#include "u3Clock.h"
#include "u3ProcUtils.h"

using namespace u3;

namespace {

class ProcUtils : public ::testing::Test {
protected:
    // Declared before guard because members are built in declaration order, so the fake table must
    // exist when guard is constructed from it.
    std::shared_ptr<platform::FakeProcesses> procs = std::make_shared<platform::FakeProcesses>();
    platform::ScopedProcesses guard{procs};
    TFakeClock clock;
    // clockGuard is built from clock, so clock has to be declared first; both live exactly as long
    // as the test.
    TClockGuard clockGuard{clock};
    testsupport::TempDir dir;
    // log is built from dir, so dir must come first; log captures output into a file under that
    // temporary directory.
    testsupport::LogCapture log{dir};
};

}  // namespace

// Selector 0 gives the executable's file name with the pid as its number, and selector 1 gives the
// pid as text with the second argument of Add as its number: for b, parents[1] is "2"'s pid string
// and ItemNumber is 2.
TEST_F(ProcUtils, NameParentAndPathLists) {
    const uint32_t a = procs->Add("/opt/suite/bin/Server.exe", 1);
    // b is registered without a directory: the path list falls back to the bare name "kworker",
    // while GetProcessExePath returns an empty string for it.
    const uint32_t b = procs->Add("kworker", 2);  // executable hidden from us
    TStringList names, parents, paths;
    ASSERT_TRUE(GetProcessList(names, 0));
    ASSERT_TRUE(GetProcessList(parents, 1));
    ASSERT_TRUE(GetProcessPathList(paths));
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names[0], "Server.exe");
    EXPECT_EQ(ItemNumber(names, 0), a);
    EXPECT_EQ(parents[1], std::to_string(b));
    EXPECT_EQ(ItemNumber(parents, 1), 2u);
    EXPECT_EQ(paths[0], "/opt/suite/bin/Server.exe");
    EXPECT_EQ(paths[1], "kworker");
    EXPECT_EQ(GetProcessExePath(a), "/opt/suite/bin/Server.exe");
    EXPECT_EQ(GetProcessExePath(b), "");
    EXPECT_EQ(GetProcessExePath(0), "");
    // With listing made to fail, GetProcessList throws EProcessError, but FindProcessId swallows
    // the failure and reports 0.
    procs->failList = true;
    EXPECT_THROW(GetProcessList(names, 0), EProcessError);
    EXPECT_EQ(FindProcessId("Server.exe"), 0u);
}

// Lookup ignores case and treats backslashes as separators; a bare file name matches both
// Server.exe processes and returns a, the one added first, while a full path must match the whole
// path.
TEST_F(ProcUtils, FindProcessIdByNameOrPath) {
    const uint32_t a = procs->Add("/opt/suite/bin/Server.exe");
    procs->Add("/other/place/Server.exe");
    EXPECT_EQ(FindProcessId("server.EXE"), a);
    EXPECT_EQ(FindProcessId("/opt/suite/bin/server.exe"), a);
    EXPECT_EQ(FindProcessId("\\opt\\suite\\bin\\Server.exe"), a);
    EXPECT_EQ(FindProcessId("/elsewhere/Server.exe"), 0u);
    // An empty query matches nothing, not the first process.
    EXPECT_EQ(FindProcessId(""), 0u);
    EXPECT_TRUE(IsProcessRunning(a));
    EXPECT_FALSE(IsProcessRunning(4242));
}

// Only an exact path counts: a same-named program elsewhere and one whose path is unknown both
// give 0, so no process is confused with the wanted program.
TEST_F(ProcUtils, FindProgramProcessIdWantsTheSameProgram) {
    procs->Add("/other/place/Server.exe");
    procs->Add("Server.exe");  // path unknown: cannot be told apart
    EXPECT_EQ(FindProgramProcessId("/opt/suite/bin/Server.exe"), 0u);
    const uint32_t mine = procs->Add("/opt/suite/bin/Server.exe");
    EXPECT_EQ(FindProgramProcessId("/opt/suite/bin/Server.exe"), mine);
}

// Quoted text stays one parameter with its quotes removed; zero sleep calls shows the wait for the
// new process ended on its first check.
TEST_F(ProcUtils, StartExecuteStartsWaitsAndSplitsParameters) {
    EXPECT_TRUE(StartExecute("/opt/suite/bin/Server.exe", "/a /q \"two words\"", true));
    ASSERT_EQ(procs->started.size(), 1u);
    EXPECT_EQ(procs->started[0].first, "/opt/suite/bin/Server.exe");
    EXPECT_EQ(procs->started[0].second, (std::vector<std::string>{"/a", "/q", "two words"}));
    EXPECT_EQ(clock.SleepCalls(), 0u);
}

// A program already in the table is not started again, and false is returned.
TEST_F(ProcUtils, StartExecuteOfARunningProgramStartsNothing) {
    procs->Add("/opt/suite/bin/Server.exe");
    EXPECT_FALSE(StartExecute("/opt/suite/bin/Server.exe", "/a /q", true));
    EXPECT_TRUE(procs->started.empty());
}

// When the start fails, a true third argument turns it into EProcessError with this message, while
// false makes StartExecute return false; neither attempt is recorded in started.
TEST_F(ProcUtils, StartExecuteOfAMissingProgram) {
    procs->unstartable = {"/opt/suite/bin/Missing.exe"};
    try {
        StartExecute("/opt/suite/bin/Missing.exe", "", true);
        FAIL() << "no error";
    } catch (const EProcessError& e) {
        EXPECT_STREQ(e.what(),
                     "The error occurred while trying to start /opt/suite/bin/Missing.exe");
    }
    EXPECT_FALSE(StartExecute("/opt/suite/bin/Missing.exe", "", false));
    EXPECT_TRUE(procs->started.empty());
}

// A program that puts itself in the background: its first process ends once it has made the one
// that runs on, and a look at the table taken in between lists neither of them.
TEST_F(ProcUtils, StartExecuteOfAProgramThatGoesToTheBackgroundSeesTheOneThatRunsOn) {
    const std::string program = "/opt/suite/bin/Guardian";
    // Kept so the test can check that the process found at the end is not the one first started.
    std::uint32_t first = 0;
    // The first look is the one before the start (it must not run yet).
    procs->afterList = [&](int look) {
        // Look 2 is the first after the start; clearing the table stands for the first process
        // ending after making its child.
        if (look == 2 && procs->processes.size() == 1) {
            // The look after the start saw the first process; it makes its child and ends.
            first = procs->processes.front().pid;
            procs->processes.clear();
        } else if (look == 3) {
            procs->Add(program);
        }
    };
    std::string why;
    // why receives the reason for a failure and is printed if the expectation fails.
    EXPECT_TRUE(StartExecute(program, "-daemon", false, &why)) << why;
    EXPECT_NE(first, 0u);
    EXPECT_NE(FindProcessId(program), 0u);
    EXPECT_NE(FindProcessId(program), first);
}

TEST_F(ProcUtils, StartExecuteGivesUpAfterTheProgramTimeout) {
    // The fake records the start but never lists the process, so StartExecute waits out the
    // program timeout and returns false.
    procs->listStarted = false;  // started, but never listed
    EXPECT_FALSE(StartExecute("/opt/suite/bin/Slow.exe", "", true));
    EXPECT_EQ(procs->started.size(), 1u);
    // Total slept time is the 9936 ms timeout plus less than 100 ms of slack.
    EXPECT_GE(clock.SleptMs(), 9936u);
    EXPECT_LT(clock.SleptMs(), 9936u + 100u);
    EXPECT_EQ(DaysToMs(kProgramTimeoutDays), 9936u);
}

// A process that honours the close request stops with no sleep at all; a stubborn one is waited
// for up to the timeout, then false is returned and it is left running rather than killed.
TEST_F(ProcUtils, StopProcessExecute) {
    const uint32_t obeys = procs->Add("/opt/suite/bin/A.exe");
    EXPECT_TRUE(StopProcessExecute(obeys, kProgramTimeoutDays));
    EXPECT_FALSE(procs->IsRunning(obeys));
    EXPECT_EQ(clock.SleepCalls(), 0u);

    const uint32_t stubborn = procs->Add("/opt/suite/bin/B.exe");
    procs->ignoreClose = {stubborn};
    EXPECT_FALSE(StopProcessExecute(stubborn, kProgramTimeoutDays));
    EXPECT_TRUE(procs->IsRunning(stubborn));  // never killed
    EXPECT_GE(clock.SleptMs(), 9936u);

    // Pid 0 and a pid never added both give false.
    EXPECT_FALSE(StopProcessExecute(0, kProgramTimeoutDays));
    EXPECT_FALSE(StopProcessExecute(99999, kProgramTimeoutDays));
}

// Given a program path, StopProcessExecute checks the process first: one at another path or with
// an unknown path gets no close request and false is returned.
TEST_F(ProcUtils, StopProcessExecuteLeavesAnotherProgramAlone) {
    const uint32_t other = procs->Add("/other/place/Server.exe");
    EXPECT_FALSE(StopProcessExecute(other, kProgramTimeoutDays, "/opt/suite/bin/Server.exe"));
    EXPECT_TRUE(procs->closeRequests.empty());
    const uint32_t hidden = procs->Add("Server.exe");
    EXPECT_FALSE(StopProcessExecute(hidden, kProgramTimeoutDays, "/opt/suite/bin/Server.exe"));
    EXPECT_TRUE(procs->closeRequests.empty());
    const uint32_t mine = procs->Add("/opt/suite/bin/Server.exe");
    EXPECT_TRUE(StopProcessExecute(mine, kProgramTimeoutDays, "/opt/suite/bin/Server.exe"));
}

// A caption that differs from the window's sends no close request; the matching one closes its
// process.
TEST_F(ProcUtils, StopExecuteByCaption) {
    const uint32_t pid = procs->Add("/opt/suite/bin/A.exe");
    procs->windows.push_back({pid, "E-MALVORIN a Server"});
    StopExecute("E-MALVORIN other Server", true);
    EXPECT_TRUE(procs->closeRequests.empty());
    StopExecute("E-MALVORIN a Server", true);
    EXPECT_EQ(procs->closeRequests, std::vector<uint32_t>{pid});
    EXPECT_FALSE(procs->IsRunning(pid));
}

// Each module's number is its base address; an unknown pid returns false and also empties the list
// that still held two entries.
TEST_F(ProcUtils, ModuleList) {
    const uint32_t pid = procs->Add("/opt/a");
    procs->modules[pid] = {{"/opt/a", 0x400000}, {"/lib/libc.so.6", 0x7f0000}};
    TStringList mods;
    ASSERT_TRUE(GetProcessModuleList(pid, mods));
    ASSERT_EQ(mods.Count(), 2);
    EXPECT_EQ(ItemNumber(mods, 0), 0x400000u);
    EXPECT_FALSE(GetProcessModuleList(123456, mods));
    EXPECT_EQ(mods.Count(), 0);
}

// Spaces and tabs separate parameters, double quotes group text and are dropped, a doubled quote
// inside quotes yields a literal quote, an empty pair gives an empty parameter, and shell syntax
// is split like any other text.
TEST(SplitParameters, CommandLineRules) {
    struct Case {
        std::string in;
        std::vector<std::string> out;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"/a /q", {"/a", "/q"}},
        {"  -a\t-b  ", {"-a", "-b"}},
        {"\"C:/Program Files/x.exe\" /a", {"C:/Program Files/x.exe", "/a"}},
        {"say \"he said \"\"hi\"\"\"", {"say", "he said \"hi\""}},
        {"\"\"", {""}},
        {"a\"b c\"d", {"ab cd"}},
        {"$(rm -rf /);ls", {"$(rm", "-rf", "/);ls"}},
    };
    // Streaming c.in names the failing input in the test output.
    for (auto& c : cases) EXPECT_EQ(SplitParameters(c.in), c.out) << c.in;
}

// Runs against the real process table, with a copy of sleep under a unique temporary path so no
// other process matches it.
TEST(ProcUtilsReal, StartAndStopARealProgramByPath) {
    testsupport::TempDir dir;
    // A copy of sleep under a unique path, so that no other process matches it.
    const std::string prog = dir / "e3sleeper";
    std::filesystem::copy_file("/bin/sleep", prog);
    std::filesystem::permissions(prog, std::filesystem::perms::owner_all);
    ASSERT_TRUE(StartExecute(prog, "30", true));
    const uint32_t pid = FindProcessId(prog);
    ASSERT_NE(pid, 0u);
    // The bare file name finds the same process as the full path.
    EXPECT_EQ(FindProcessId("e3sleeper"), pid);
    EXPECT_EQ(FindProgramProcessId(prog), pid);
    EXPECT_FALSE(StartExecute(prog, "30", true));  // already running
    // Passing the path makes the stop check that pid really is this program before closing it.
    EXPECT_TRUE(StopProcessExecute(pid, kProgramTimeoutDays, prog));
    EXPECT_EQ(FindProcessId(prog), 0u);
}

// Nothing exists at this path: a true flag throws EProcessError and false just returns false.
TEST(ProcUtilsReal, MissingExecutableIsNotSpawned) {
    testsupport::TempDir dir;
    EXPECT_THROW(StartExecute(dir / "bin/plugin-server", "/a /q", true), EProcessError);
    EXPECT_FALSE(StartExecute(dir / "bin/plugin-server", "/a /q", false));
}
