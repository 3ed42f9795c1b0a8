// The emptying dialog of the real program beside another process that holds the production
// database as an instance of the tool does and does not answer (stopped by SIGSTOP): the
// emptying is refused at once naming it, the dialog closes on the refusal, the main window goes
// on, and nothing of the database was touched.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DatabaseSupport.h"
#include "DemoFiles.h"
#include "PageJourneys.h"
#include "TestSupport.h"
#include "d3DatabaseUse.h"

extern char** environ;

namespace {

const char* const kPassword = "hold-S\u00e9cret";

// This program run as "--hold <installation>" (see main.cpp): it holds the production database as
// an instance of the tool does, over this process's lock folder, until its input ends; in a
// process group of its own (stopped, it is no stopped member of the runner's group). Let go on
// and ended at the end.
class THolder {
public:
    explicit THolder(const std::string& root) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string mode = "--hold", at = root;
        char* argv[] = {self.data(), mode.data(), at.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (::posix_spawn(&FPid, argv[0], &fa, &attr, argv, environ) != 0) FPid = 0;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        FInput = in[1];
        std::string said;
        char c;
        while (FPid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') said += c;
        ::close(out[0]);
        FHeld = said == "held";
    }
    ~THolder() {
        if (FInput >= 0) ::close(FInput);
        if (FPid <= 0) return;
        ::kill(FPid, SIGCONT);
        ::waitpid(FPid, nullptr, 0);
    }
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;
    pid_t Pid() const { return FPid; }
    bool Held() const { return FHeld; }

private:
    pid_t FPid = 0;
    int FInput = -1;
    bool FHeld = false;
};

// Lets the holder go on should the test's process wait for it longer than any refusal takes: a
// window that waits for a stopped holder then ends its wait, and the test fails on what it saw,
// instead of hanging.
class TLetGoAtLast {
public:
    explicit TLetGoAtLast(pid_t pid)
        : FThread([this, pid] {
              std::unique_lock<std::mutex> lock(FLock);
              if (!FDone.wait_for(lock, std::chrono::minutes(4), [this] { return FEnded; }))
                  ::kill(pid, SIGCONT);
          }) {}
    ~TLetGoAtLast() {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FEnded = true;
        }
        FDone.notify_all();
        FThread.join();
    }

private:
    std::mutex FLock;
    std::condition_variable FDone;
    bool FEnded = false;
    std::thread FThread;
};

}  // namespace

TEST(Emptying, RefusedBesideAStoppedHolderSaysSoAtOnceAndTheWindowGoesOn) {
    testsupport::TempDir tmp("e3hold");
    e3::journeys::TDemoInstallation demo(E3_MAKE_DEMO, tmp / "demo", kPassword);
    ASSERT_TRUE(demo.Made());
    const std::string production = demo.Root() + "/data/db/forms.fdb";
    const int rows = testsupport::Count(production, "SELECT COUNT(*) FROM PATAPPL");
    ASSERT_GT(rows, 0);
    tour::TScriptedDriver driver;
    driver.Scripts["FormEmptyDB"] = [&](vcl::TCustomForm& dialog) {
        // The production database, its question answered Yes.
        driver.Answers = {0};
        tour::Click(vcl::As<vcl::TControl>(tour::Find(&dialog, "sbtnOk")));
    };
    bool walked = false;
    const int rc = e3::journeys::RunWithMainWindow(demo, driver, [&](vcl::TCustomForm& main) {
        THolder holder(demo.Root());
        ASSERT_GT(holder.Pid(), 0);
        ASSERT_TRUE(holder.Held()) << e2efiles::AllLogs(demo.Root());
        ASSERT_EQ(::kill(holder.Pid(), SIGSTOP), 0);
        ASSERT_TRUE(testsupport::WaitFor([&] { return d3::ProcessStopped(holder.Pid()); }, 240000));
        const std::size_t said = driver.Messages.size();
        {
            TLetGoAtLast letGo(holder.Pid());
            e3::journeys::ShowPage(main, 1);
            tour::Click(vcl::As<vcl::TControl>(tour::Find(&main, "spbEmptyDatabase")));
        }
        // Said while the holder was still stopped, naming it.
        EXPECT_TRUE(d3::ProcessStopped(holder.Pid()))
            << "the emptying waited for the stopped holder until it went on";
        ASSERT_GE(driver.Messages.size(), said + 2);  // the question, then the refusal
        const std::string refusal = driver.Messages.back().Text;
        EXPECT_THAT(refusal, ::testing::HasSubstr("Error occurred while production database "
                                                  "emptying: "));
        EXPECT_THAT(refusal, ::testing::HasSubstr("(process " + std::to_string(holder.Pid())));
        EXPECT_THAT(refusal, ::testing::HasSubstr("which does not answer"));
        // The window goes on: another page shows; once the holder goes on, the database is
        // as it was.
        e3::journeys::ShowPage(main, 0);
        ASSERT_EQ(::kill(holder.Pid(), SIGCONT), 0);
        EXPECT_EQ(testsupport::Count(production, "SELECT COUNT(*) FROM PATAPPL"), rows);
        walked = true;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(walked);
    EXPECT_EQ(driver.Shown, (std::vector<std::string>{"FMFrmAccess", "FormTools", "FormEmptyDB"}));
}
