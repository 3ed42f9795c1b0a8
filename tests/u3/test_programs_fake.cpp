// Program start and shell open go through the platform layer, so its fakes see them.
#include <gtest/gtest.h>

#include "Fakes.h"
#include "u3TestUtil.h"
#include "u3Utils.h"

using namespace u3;

// The command line is split into a program and its arguments, with quotes keeping "a b" as one
// argument; the started program is detached and its pid returned, while RunProgramAndWait returns
// only after the process has stopped.
TEST(ProgramsThroughPlatform, StartWaitAndDetach) {
    auto fake = std::make_shared<platform::FakeProcesses>();
    platform::ScopedProcesses scope(fake);
    fake->exitCode = 3;

    const int pid = RunProgram("/opt/live/update \"a b\" -x");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(fake->started.size(), 1u);
    EXPECT_EQ(fake->started[0].first, "/opt/live/update");
    EXPECT_EQ(fake->started[0].second, (std::vector<std::string>{"a b", "-x"}));
    EXPECT_EQ(fake->detached, (std::vector<uint32_t>{uint32_t(pid)}));

    EXPECT_TRUE(RunProgramAndWait("tool run"));
    ASSERT_EQ(fake->waited.size(), 1u);
    EXPECT_FALSE(fake->IsRunning(fake->waited[0]));

    // A program that cannot start gives pid 0 or false and sends "Cannot start application " plus
    // the full command text to the hook; neither failure adds to started.
    fake->unstartable.push_back("broken");
    std::string reported;
    SetRunProgramErrorHook([&](const std::string& t) { reported = t; });
    EXPECT_EQ(RunProgram("broken now"), 0);
    EXPECT_EQ(reported, "Cannot start application broken now");
    EXPECT_FALSE(RunProgramAndWait("   "));
    EXPECT_EQ(reported, "Cannot start application    ");
    SetRunProgramErrorHook(nullptr);
    EXPECT_EQ(fake->started.size(), 2u);
}

// Relative names are resolved against the given folder before reaching the shell; a missing file
// or an empty name gives 2 without calling the shell, which is why opened holds only two entries.
TEST(ProgramsThroughPlatform, ShellOpenUsesTheShell) {
    auto fake = std::make_shared<platform::FakeShell>();
    platform::ScopedShell scope(fake);
    u3test::TempDir dir;
    u3test::WriteFile(dir / "doc.pdf", "x");

    EXPECT_EQ(ShellOpen("mailto:a@b.example", "", "", 0), 42);
    EXPECT_EQ(ShellOpen("doc.pdf", "", dir.path(), 1), 42);
    EXPECT_EQ(ShellOpen(dir / "none.pdf", "", "", 0), 2);
    EXPECT_EQ(ShellOpen("", "", "", 0), 2);
    EXPECT_EQ(fake->opened, (std::vector<std::string>{"mailto:a@b.example", dir / "doc.pdf"}));
}
