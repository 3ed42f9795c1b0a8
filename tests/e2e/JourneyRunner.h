// What the runner of the journeys tells the shared tests: its name (which names its screenshot
// folder) and, when it cannot run here, why.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "Journeys.h"
#include "TestSupport.h"

namespace e2e {

struct TRunner {
    std::string Name;        // "offscreen-100", "x11-200"...
    std::string SkipReason;  // empty when the runner can run
};
TRunner& Runner();

// The runner's name from its platform and the scale factor the process runs at.
std::string RunnerName(const std::string& platform);

// A suite of journeys on one demo installation of its own (`Suite` is the suite's class, so each
// suite has its own): made by the suite's SetUpTestSuite through MakeSuiteDemo, removed after its
// last test with the servers still running. A test is skipped where the runner cannot run.
template <class Suite>
class TDemoSuite : public ::testing::Test {
protected:
    // The installation in a new temporary folder named after `prefix`; this run's screenshots go
    // to `shots`, emptied first.
    static void MakeSuiteDemo(const std::string& prefix, const std::string& shots) {
        if (!Runner().SkipReason.empty()) return;
        // An installation made beforehand (E3_JOURNEYS_INSTALLATION, with its screenshots in
        // E3_JOURNEYS_SHOTS): the runner started by root on an installation of another account.
        const char* made = std::getenv("E3_JOURNEYS_INSTALLATION");
        const char* madeShots = std::getenv("E3_JOURNEYS_SHOTS");
        if (made && *made) {
            Demo = MakeDemo(made, Run.Password, false);
        } else {
            Folder = std::make_unique<testsupport::TempDir>(prefix);
            Demo = MakeDemo(*Folder / "demo", Run.Password);
        }
        Run.Root = Demo->Made() ? Demo->Root() : std::string();
        Run.Demo = Demo.get();
        Run.Shots = made && *made && madeShots && *madeShots ? std::string(madeShots) : shots;
        std::error_code ec;
        std::filesystem::remove_all(Run.Shots, ec);
    }
    static void TearDownTestSuite() {
        Run.Demo = nullptr;
        Demo.reset();  // stops the servers still running
        Folder.reset();
    }
    void SetUp() override {
        if (!Runner().SkipReason.empty()) GTEST_SKIP() << Runner().SkipReason;
        ASSERT_FALSE(Run.Root.empty()) << "make-demo failed";
    }
    static inline std::unique_ptr<testsupport::TempDir> Folder;
    static inline std::unique_ptr<e3::journeys::TDemoInstallation> Demo;
    static inline TJourneyRun Run;
};

}  // namespace e2e
