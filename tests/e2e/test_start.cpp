// The start of the program as its main takes it, in processes of their own.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "DemoFiles.h"
#include "TestSupport.h"

namespace {

// The child's standard output and its exit status (as waitpid gives it).
struct TChildRun {
    std::string Out;
    int Status = -1;
};

TChildRun RunChild(const std::string& cmd) {
    TChildRun run;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.Out.append(buf, n);
    run.Status = ::pclose(p);
    return run;
}

TChildRun RunFontsChild(const std::string& mode) {
    return RunChild(std::string("'") + E3_FONTS_CHILD + "' " + mode);
}

bool EndedWith(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace

// The program begins to read the font configuration before its application is made, and the
// substitutes are registered on a thread of their own once the application is: once the program
// has waited for them, they are the same ones as where the application registers them as it is
// made.
TEST(ProgramStart, DeferredFontSubstitutesAreTheOnesTheApplicationRegisters) {
    const TChildRun now = RunFontsChild("now");
    const TChildRun deferred = RunFontsChild("deferred");
    ASSERT_TRUE(EndedWith(now.Status, 0)) << now.Out;
    ASSERT_TRUE(EndedWith(deferred.Status, 0)) << deferred.Out;
    // Without any of the substitute faces installed there is nothing to compare.
    bool anySubstitute = false;
    for (size_t at = 0, eol; (eol = now.Out.find('\n', at)) != std::string::npos; at = eol + 1)
        anySubstitute = anySubstitute || now.Out.compare(eol - 2, 2, ": ") != 0;
    if (!anySubstitute) GTEST_SKIP() << "no substitute faces installed:\n" << now.Out;
    EXPECT_EQ(deferred.Out, now.Out);
}

// A process that began the reading and ends at once (the reading under way or over) ends
// cleanly with its own exit code.
TEST(ProgramStart, AProcessEndingWhileTheFontConfigurationIsReadEndsCleanly) {
    for (int round = 0; round < 5; ++round) {
        const TChildRun run = RunFontsChild("end-early");
        EXPECT_TRUE(EndedWith(run.Status, 0)) << "round " << round << ": status " << run.Status;
        EXPECT_EQ(run.Out, "");
    }
}

// The pictures of a start (the splash, the windows' images, the menu bars' own icons) are read
// in their own format: no image-format plug-in is loaded by the time the login window shows.
// The child then reads a picture the way that loads the plug-ins, to show they are there.
TEST(ProgramStart, NoImageFormatPluginIsLoadedBeforeTheLoginWindowShows) {
    testsupport::TempDir tmp("e3start");
    const std::string root = e2efiles::MakeDemoWith(tmp / "demo", "start-pass");
    ASSERT_FALSE(root.empty());
    const TChildRun run = RunChild(std::string("'") + E3_START_CHILD + "' '" + root + "/bin/e3admin'");
    ASSERT_TRUE(EndedWith(run.Status, 0)) << run.Out;
    const size_t after = run.Out.find("after detection: ");
    ASSERT_NE(after, std::string::npos) << run.Out;
    if (run.Out.compare(after, std::string::npos, "after detection: 0\n") == 0)
        GTEST_SKIP() << "no image-format plug-in installed";
    EXPECT_EQ(run.Out.substr(0, after), "login shown\n");
}

// The libraries the program loads at their first use (libjpeg and libtiff for the attachment
// checks, omniORB with the CORBA module for the plug-in servers) are not loaded by the time the
// login window shows; used after the run as the program uses them, all four load and work.
TEST(ProgramStart, LibrariesLoadedAtFirstUseAreNotLoadedBeforeTheLoginWindowShows) {
    testsupport::TempDir tmp("e3start");
    const std::string root = e2efiles::MakeDemoWith(tmp / "demo", "start-pass");
    ASSERT_FALSE(root.empty());
    const TChildRun run = RunChild(std::string("'") + E3_START_CHILD + "' '" + root +
                                   "/bin/e3admin' libraries");
    ASSERT_TRUE(EndedWith(run.Status, 0)) << run.Out;
    EXPECT_EQ(run.Out, "login shown\nafter first use: 4\n");
}

// The process's environment changes only before its first thread starts (it names the database
// engine's settings; the C library's setenv is not safe beside a thread that reads the
// environment): through the start, the login window, the end and the engine's shutdown, no
// change is made while a second thread runs.
TEST(ProgramStart, TheEnvironmentChangesOnlyBeforeTheFirstThread) {
    testsupport::TempDir tmp("e3start");
    const std::string root = e2efiles::MakeDemoWith(tmp / "demo", "start-pass");
    ASSERT_FALSE(root.empty());
    const std::string changes = tmp / "changes";
    const TChildRun run = RunChild("E3_ENV_CHANGES='" + changes + "' LD_PRELOAD='" +
                                   E3_ENV_WATCH + "' '" + E3_START_CHILD + "' '" + root +
                                   "/bin/e3admin' end");
    ASSERT_TRUE(EndedWith(run.Status, 0)) << run.Out;
    const std::string all = testsupport::ReadAll(changes);
    EXPECT_NE(all.find("setenv FIREBIRD, threads: 1\n"), std::string::npos) << all;
    for (size_t at = 0, eol; (eol = all.find('\n', at)) != std::string::npos; at = eol + 1) {
        const std::string line = all.substr(at, eol - at);
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), "1") << line;
    }
}

// Once the program's end has begun (its windows gone), a mapping the process gives back is gone
// as the C library gives it back.
TEST(ProgramEnd, AMappingGivenBackOnceTheEndHasBegunIsGone) {
    testsupport::TempDir tmp("e3start");
    const std::string root = e2efiles::MakeDemoWith(tmp / "demo", "start-pass");
    ASSERT_FALSE(root.empty());
    const TChildRun run =
        RunChild(std::string("'") + E3_START_CHILD + "' '" + root + "/bin/e3admin' end");
    ASSERT_TRUE(EndedWith(run.Status, 0)) << run.Out;
    EXPECT_EQ(run.Out, "login shown\nafter the end: an unmapped page is gone\n");
}
