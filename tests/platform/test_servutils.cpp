// Service utilities on a fake service registry and a fake clock, and on the real registry.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Fakes.h"
#include "LogCapture.h"
#include "u3Clock.h"
#include "u3ProcUtils.h"
#include "u3ServUtils.h"

using namespace u3;
using platform::ServiceState;

namespace {

// Fixture installing a fake service registry and a fake clock for each test, with log output
// captured under a temporary directory; members follow the same declaration order as their guards
// need.
class ServUtils : public ::testing::Test {
protected:
    std::shared_ptr<platform::FakeServices> svc = std::make_shared<platform::FakeServices>();
    platform::ScopedServices guard{svc};
    TFakeClock clock;
    TClockGuard clockGuard{clock};
    testsupport::TempDir dir;
    testsupport::LogCapture log{dir};

    // Builds a stopped-by-default entry template: display name is the name plus " display", with
    // the given start type and binary path for tests to adjust.
    platform::ServiceConfig Config(const std::string& name, int startType = 3,
                                   const std::string& path = "/opt/srv/bin/srv") {
        platform::ServiceConfig c;
        c.name = name;
        c.displayName = name + " display";
        c.binaryPath = path;
        c.startType = startType;
        return c;
    }
};

}  // namespace

// kStartTypeKeep never creates a missing service; the open failure is only logged with this
// message prefix.
TEST_F(ServUtils, KeepOnAMissingServiceCreatesNothing) {
    EXPECT_FALSE(StartService("Ghost", "", "", kStartTypeKeep, false));
    EXPECT_TRUE(svc->entries.empty());
    EXPECT_NE(
        log.Text().find(
            "An error occured in StartService. ServiceName Ghost. Message: Service opening: "),
        std::string::npos);
}

// Keep on a running service returns false yet changes and starts nothing and logs nothing, so
// false here is not an error.
TEST_F(ServUtils, KeepOnARunningServiceChangesNothing) {
    svc->Add(Config("Srv", kStartTypeOnDemand), ServiceState::Running);
    EXPECT_FALSE(StartService("Srv", "", "", kStartTypeKeep, false));
    EXPECT_EQ(svc->changes, 0);
    EXPECT_EQ(svc->starts, 0);
    EXPECT_FALSE(svc->Find("Srv")->config.delayedAutoStart);
    EXPECT_EQ(log.Text(), "");
}

// Keep starts a stopped service once and writes no configuration change.
TEST_F(ServUtils, KeepStartsAStoppedServiceWithoutTouchingItsConfiguration) {
    svc->Add(Config("Srv", kStartTypeOnDemand));
    EXPECT_TRUE(StartService("Srv", "", "", kStartTypeKeep, false));
    EXPECT_EQ(svc->starts, 1);
    EXPECT_EQ(svc->changes, 0);
    EXPECT_FALSE(svc->Find("Srv")->config.delayedAutoStart);
}

TEST_F(ServUtils, CreatesWithWhatItIsGiven) {
    // Dependencies come as names each ended by NUL, with a final extra NUL; the explicit length 12
    // keeps the embedded NULs a C-string constructor would cut off.
    std::string deps("Base\0Other\0\0", 12);
    // The command line is split: its first token becomes the binary path and the rest become
    // arguments.
    EXPECT_TRUE(StartService("New", "New Server", "/opt/srv/bin/srv --service", kStartTypeOnDemand,
                             true, deps));
    auto* e = svc->Find("New");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->config.displayName, "New Server");
    EXPECT_EQ(e->config.binaryPath, "/opt/srv/bin/srv");
    EXPECT_EQ(e->config.args, std::vector<std::string>{"--service"});
    EXPECT_EQ(e->config.startType, kStartTypeOnDemand);
    EXPECT_FALSE(e->config.delayedAutoStart);  // deferral only for automatic start
    EXPECT_EQ(e->config.dependencies, (std::vector<std::string>{"Base", "Other"}));
    // New services get a reset period of 86400 seconds and three restart actions, each with zero
    // delay.
    EXPECT_EQ(e->config.failureActions.resetPeriodSec, 86400u);
    ASSERT_EQ(e->config.failureActions.actions.size(), 3u);
    for (auto& a : e->config.failureActions.actions) {
        EXPECT_EQ(a.type, platform::FailureActionType::Restart);
        EXPECT_EQ(a.delayMs, 0u);
    }
    // A created service is started too, ending Running.
    EXPECT_EQ(e->state, ServiceState::Running);
}

// Only the automatic start type turns on delayedAutoStart.
TEST_F(ServUtils, AutomaticStartIsDeferred) {
    EXPECT_TRUE(StartService("Auto", "", "/opt/srv/bin/srv", kStartTypeAutomatic, false));
    EXPECT_TRUE(svc->Find("Auto")->config.delayedAutoStart);
}

// Paths compare case-insensitively: same start type and a path differing only in case count as
// unchanged, so no change is written and the stored case stays.
TEST_F(ServUtils, SameStartTypeAndPathInOtherCaseChangesNoConfiguration) {
    svc->Add(Config("Srv", kStartTypeOnDemand, "/opt/srv/bin/srv"));
    EXPECT_TRUE(StartService("Srv", "", "/OPT/SRV/BIN/SRV", kStartTypeOnDemand, false));
    EXPECT_EQ(svc->changes, 0);
    EXPECT_EQ(svc->Find("Srv")->config.binaryPath, "/opt/srv/bin/srv");
}

// A different start type or path rewrites both, but an existing service keeps its display name;
// "Ignored" is not applied.
TEST_F(ServUtils, OtherStartTypeOrPathIsReconfigured) {
    svc->Add(Config("Srv", kStartTypeOnDemand, "/opt/srv/bin/srv"));
    svc->Find("Srv")->config.displayName = "Kept";
    EXPECT_TRUE(StartService("Srv", "Ignored", "/opt/new/srv", kStartTypeAutomatic, false));
    auto& c = svc->Find("Srv")->config;
    EXPECT_EQ(c.binaryPath, "/opt/new/srv");
    EXPECT_EQ(c.startType, kStartTypeAutomatic);
    EXPECT_EQ(c.displayName, "Kept");
}

// An empty program path and no dependencies leave the stored path, arguments and dependencies as
// they were; only the start type changes.
TEST_F(ServUtils, NoProgramPathOrDependenciesKeepsTheConfiguredOnes) {
    platform::ServiceConfig c = Config("Srv", kStartTypeOnDemand, "/opt/srv/bin/srv");
    c.args = {"--service"};
    c.dependencies = {"Base"};
    svc->Add(c);
    EXPECT_TRUE(StartService("Srv", "", "", kStartTypeAutomatic, false));
    auto& now = svc->Find("Srv")->config;
    EXPECT_EQ(now.startType, kStartTypeAutomatic);
    EXPECT_EQ(now.binaryPath, "/opt/srv/bin/srv");
    EXPECT_EQ(now.args, std::vector<std::string>{"--service"});
    EXPECT_EQ(now.dependencies, std::vector<std::string>{"Base"});

    // A missing service cannot be created without a program path: nothing is registered and the
    // failure is logged.
    EXPECT_FALSE(StartService("Bare", "", "", kStartTypeOnDemand, false));
    EXPECT_EQ(svc->Find("Bare"), nullptr);
    EXPECT_NE(log.Text().find("ServiceName Bare. Message: Can't create service: "),
              std::string::npos);
}

// Disabled is written to the configuration but the service is not started, and false is returned.
TEST_F(ServUtils, DisabledStartTypeDoesNotStart) {
    svc->Add(Config("Srv", kStartTypeOnDemand));
    EXPECT_FALSE(StartService("Srv", "", "/opt/srv/bin/srv", kStartTypeDisabled, false));
    EXPECT_EQ(svc->starts, 0);
    EXPECT_EQ(svc->Find("Srv")->config.startType, kStartTypeDisabled);
}

// A service that stays StartPending is polled until 54432 ms have passed, within 200 ms of slack,
// then reported as failed.
TEST_F(ServUtils, ServiceStuckInStartPendingFailsAfterTheServiceTimeout) {
    svc->Add(Config("Slow"));
    svc->stateAfterStart = ServiceState::StartPending;
    EXPECT_FALSE(StartService("Slow", "", "", kStartTypeKeep, false));
    EXPECT_GE(clock.SleptMs(), 54432u);
    EXPECT_LT(clock.SleptMs(), 54432u + 200u);
    EXPECT_NE(log.Text().find("ServiceName Slow. Message: Can't start service Slow. This service "
                              "didsn't return any error."),
              std::string::npos);
}

// A service stopped right after its start is reported as not started; a start call that itself
// fails logs a different "Service starting:" message.
TEST_F(ServUtils, ServiceThatDiesAtOnceIsReported) {
    svc->Add(Config("Dies"));
    svc->stateAfterStart = ServiceState::Stopped;
    EXPECT_FALSE(StartService("Dies", "", "", kStartTypeKeep, false));
    EXPECT_NE(log.Text().find("Can't start service Dies."), std::string::npos);
    svc->failStart = true;
    EXPECT_FALSE(StartService("Dies", "", "", kStartTypeKeep, false));
    EXPECT_NE(log.Text().find("Message: Service starting: "), std::string::npos);
}

// A change is written only when the start type differs, the binary path survives it, and a missing
// service is skipped without a log entry.
TEST_F(ServUtils, SetServiceStartType) {
    svc->Add(Config("Srv", kStartTypeOnDemand));
    SetServiceStartType("Srv", kStartTypeOnDemand);
    EXPECT_EQ(svc->changes, 0);
    SetServiceStartType("Srv", kStartTypeAutomatic);
    EXPECT_EQ(svc->changes, 1);
    EXPECT_EQ(svc->Find("Srv")->config.startType, kStartTypeAutomatic);
    EXPECT_EQ(svc->Find("Srv")->config.binaryPath, "/opt/srv/bin/srv");
    SetServiceStartType("Missing", kStartTypeAutomatic);
    EXPECT_EQ(svc->changes, 1);
    EXPECT_EQ(log.Text(), "");
}

// Stopping a running service sleeps 100 ms here; a stopped or missing service is left alone
// silently, and one ignoring the stop is waited on for at least another 54432 ms and stays
// Running.
TEST_F(ServUtils, StopService) {
    StopService("Missing");
    EXPECT_EQ(log.Text(), "");
    svc->Add(Config("Srv"), ServiceState::Running);
    StopService("Srv");
    EXPECT_EQ(svc->Find("Srv")->state, ServiceState::Stopped);
    EXPECT_EQ(clock.SleptMs(), 100u);
    StopService("Srv");  // already stopped: nothing to do, nothing logged
    EXPECT_EQ(log.Text(), "");
    svc->Add(Config("Stubborn"), ServiceState::Running);
    svc->ignoreStop = true;
    StopService("Stubborn");
    EXPECT_EQ(svc->Find("Stubborn")->state, ServiceState::Running);
    EXPECT_GE(clock.SleptMs(), 100u + 54432u);
}

// Filtering is on the executable's file name and is case-sensitive: Upper's IBSERVER.EXE is not
// matched. Results are appended after existing items, each numbered with its state.
TEST_F(ServUtils, GetServiceListFiltersByStateAndPath) {
    svc->Add(Config("Db", 2, "/opt/fb/bin/ibserver.exe"), ServiceState::Running);
    svc->Add(Config("DbIdle", 2, "/opt/fb2/bin/ibserver.exe"));
    svc->Add(Config("Upper", 2, "/opt/fb/bin/IBSERVER.EXE"), ServiceState::Running);
    svc->Add(Config("Other", 2, "/opt/x/bin/other"), ServiceState::Running);
    TStringList list;
    list.Add("kept");
    GetServiceList("ibserver.exe", list, kServiceActive);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "kept");
    EXPECT_EQ(list[1], "Db");
    EXPECT_EQ(ItemNumber(list, 1), uint64_t(kServiceRunning));
    TStringList idle;
    GetServiceList("ibserver.exe", idle, kServiceInactive);
    ASSERT_EQ(idle.Count(), 1);
    EXPECT_EQ(idle[0], "DbIdle");
    EXPECT_EQ(ItemNumber(idle, 0), uint64_t(kServiceStopped));
    TStringList all;
    // An empty name with kServiceStateAll returns every service.
    GetServiceList("", all, kServiceStateAll);
    EXPECT_EQ(all.Count(), 4);
}

// When enumeration fails nothing is appended, and the failure is logged at level L1.
TEST_F(ServUtils, GetServiceListOfAnUnreadableRegistryAppendsNothing) {
    svc->Add(Config("Db", 2, "/opt/fb/bin/ibserver.exe"), ServiceState::Running);
    svc->failNames = true;
    TStringList list;
    GetServiceList("ibserver.exe", list, kServiceStateAll);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_NE(log.Text().find(
                  "L1 An error occured in GetServiceList. Message: Can't enumerate services."),
              std::string::npos);
}

// Registration lookup ignores case; a service added without a running state has no process id, so
// 0 is returned.
TEST_F(ServUtils, IsServiceRegistred) {
    svc->Add(Config("Srv"));
    EXPECT_TRUE(IsServiceRegistred("srv"));
    EXPECT_FALSE(IsServiceRegistred("Nope"));
    EXPECT_EQ(GetServiceProcessId("Srv"), 0u);
}

// Runs a copy of sleep as a service in a POSIX registry kept under a temporary directory, checking
// that the service pid agrees with the process lookups.
TEST(ServUtilsReal, StartAndStopOnTheRealRegistry) {
    testsupport::TempDir dir;
    platform::ScopedServices guard(platform::MakePosixServices(dir / "services"));
    const std::string prog = dir / "e3svc-sleeper";
    std::filesystem::copy_file("/bin/sleep", prog);
    std::filesystem::permissions(prog, std::filesystem::perms::owner_all);
    ASSERT_TRUE(StartService("Sleeper", "Sleeper", prog + " 30", kStartTypeOnDemand, false));
    EXPECT_TRUE(IsServiceRegistred("Sleeper"));
    const uint32_t pid = GetServiceProcessId("Sleeper");
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(FindProcessId(prog), pid);
    // The only service process running is this one.
    EXPECT_EQ(GetServiceProcessIds(), std::vector<uint32_t>{pid});
    TStringList list;
    GetServiceList("e3svc-sleeper", list, kServiceActive);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(ItemNumber(list, 0), uint64_t(kServiceRunning));
    // Keep on a running service starts nothing and returns false, as with the fake registry.
    EXPECT_FALSE(StartService("Sleeper", "", "", kStartTypeKeep, false));  // already running
    StopService("Sleeper");
    // After stopping, neither the service nor the process table knows any process for the program.
    EXPECT_EQ(GetServiceProcessId("Sleeper"), 0u);
    EXPECT_TRUE(GetServiceProcessIds().empty());
    EXPECT_EQ(FindProcessId(prog), 0u);
}
