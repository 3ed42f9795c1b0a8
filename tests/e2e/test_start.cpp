// The start of the program as its main takes it, in processes of their own.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

// The child's standard output and its exit status (as waitpid gives it).
struct TChildRun {
    std::string Out;
    int Status = -1;
};

TChildRun RunFontsChild(const std::string& mode) {
    TChildRun run;
    const std::string cmd = std::string("'") + E3_FONTS_CHILD + "' " + mode;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.Out.append(buf, n);
    run.Status = ::pclose(p);
    return run;
}

bool EndedWith(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace

// The program begins to read the font configuration before its application is made and
// registers the substitutes itself later: none is there before, and afterwards the same ones as
// where the application registers them as it is made.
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
    EXPECT_EQ(deferred.Out, "before: 0\n" + now.Out);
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
