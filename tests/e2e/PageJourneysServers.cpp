// Journeys through the services, sessions and record-lock pages of the main window.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "GUIUser.h"
#include "LibLocks.h"
#include "LibServices.h"
#include "LibUsers.h"
#include "NetSupport.h"
#include "PageJourneys.h"
#include "Services.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "e3Memo.h"
#include "e3SpeedButton.h"
#include "u3ProcUtils.h"
#include "u3Utils.h"

namespace e3::journeys {

namespace {

using testsupport::WaitFor;

// Looks the name up among the main form's components and casts it; each journey checks all its
// lookups in one ASSERT_TRUE before using any of them.
vcl::TControl* Control(vcl::TCustomForm& main, const std::string& name) {
    return vcl::As<vcl::TControl>(tour::Find(&main, name));
}

e3::Te3_SpeedButton* Button(vcl::TCustomForm& main, const std::string& name) {
    return vcl::As<e3::Te3_SpeedButton>(tour::Find(&main, name));
}

// The row of a server in the services list by its application name; -1 when none.
int ServerRow(const std::string& applicationName) {
    tool::TServiceDataList& list = tool::Session()->ServiceList();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Server(i)->ApplicationName == applicationName) return i;
    return -1;
}

std::string ServiceName(TDemoInstallation& demo, const std::string& key) {
    // Reads the General section's ServiceName key from that server's ini file, or gives the empty
    // default when the key is absent.
    return u3::ReadIniString(demo.ServerIni(key), "General", "ServiceName", "");
}

// Runs the statement on the session's own connection, binding each named parameter, and returns
// the first column of the first row as an integer; the journeys use it for COUNT(*) queries.
int QueryInt(const std::string& sql, const d3::ParamList& params = {}) {
    auto q = tool::Session()->Connection().NewQuery();
    q->SetSQLText(sql);
    for (const auto& [name, value] : params) q->ParamByName(name).SetValue(value);
    q->Open();
    return q->Fields(0).AsInteger();
}

}  // namespace

// Leaves the patent server running with its two sessions and the trademark server stopped. The
// sessions and locks journeys rely on that state, and StopServiceJourney later stops the patent
// service.
void ServicesJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                     const TShots& shots) {
    ShowPage(main, 0);
    tool::TServiceDataList& list = tool::Session()->ServiceList();
    // The three procedure servers are found by application name below rather than by a fixed row.
    ASSERT_EQ(list.Count(), 4);  // the file manager and the three procedure servers
    auto* grid = Control(main, "sdgServicesList");
    auto* start = Button(main, "spbStartAppl");
    auto* stop = Button(main, "spbStop");
    auto* refresh = Button(main, "spbSrvRefresh");
    auto* activate = Button(main, "spbActivate");
    ASSERT_TRUE(grid && start && stop && refresh && activate);
    const int patent = ServerRow("Patent filing");
    const int trademark = ServerRow("Trademark filing");
    const int design = ServerRow("Industrial design filing");
    ASSERT_TRUE(patent >= 0 && trademark >= 0 && design >= 0);
    // Column 4 holds the state text and column 0 the run mode, and every row must start stopped.
    for (int row = 0; row < list.Count(); ++row) {
        EXPECT_EQ(GridCell(grid, 4, row), "Stopped") << row;
        EXPECT_EQ(GridCell(grid, 0, row), "stopped") << row;
    }
    shots.Save(main, "services-1-stopped");

    // The trademark server has no service: it starts as an application.
    ClickGridCell(grid, 1, trademark);
    EXPECT_EQ(start->Hint(), "Start as application");
    EXPECT_TRUE(start->Enabled());
    EXPECT_FALSE(stop->Enabled());
    ClickBusy(start, "the trademark server starts");
    const std::string tmExe = demo.ServerExe("trademark");
    // A process id of 0 means no process runs that executable.
    EXPECT_NE(u3::FindProcessId(tmExe), 0u);
    EXPECT_EQ(list.Server(trademark)->RunState, tool::kRunApplication);
    EXPECT_FALSE(start->Enabled());
    EXPECT_TRUE(stop->Enabled());
    EXPECT_FALSE(activate->Enabled());

    // The patent server is registered as a service: it starts through the service registry.
    ClickGridCell(grid, 1, patent);
    EXPECT_EQ(start->Hint(), "Start as service");
    ClickBusy(start, "the patent server's service starts");
    // A separate services object reading the demo's state folder confirms the service registry
    // itself, not only the page's list.
    auto services = platform::MakePosixServices(demo.ServiceStateDir());
    EXPECT_EQ(services->State(ServiceName(demo, "patent")), platform::ServiceState::Running);
    EXPECT_EQ(list.Server(patent)->RunState, tool::kRunService);

    // Once both answer, the refresh counts their sessions (two each in the demo).
    ASSERT_TRUE(WaitFor([&] { return testsupport::Accepts(demo.Port("trademark")); }));
    ASSERT_TRUE(WaitFor([&] { return testsupport::Accepts(demo.Port("patent")); }));
    tour::Click(refresh);
    // They are asked beside the page: each count shows as it comes.
    EXPECT_TRUE(WaitUntil([&] {
        return GridCell(grid, 7, trademark) == "2" && GridCell(grid, 7, patent) == "2";
    })) << GridCell(grid, 7, trademark) << " " << GridCell(grid, 7, patent);
    EXPECT_EQ(list.Server(trademark)->SessionCount, 2);
    EXPECT_EQ(list.Server(patent)->SessionCount, 2);
    EXPECT_EQ(GridCell(grid, 4, trademark), "Running");
    EXPECT_EQ(GridCell(grid, 0, trademark), "appl");
    EXPECT_EQ(GridCell(grid, 0, patent), "service");
    EXPECT_EQ(GridCell(grid, 0, design), "stopped");
    // The counts are the servers' own.
    EXPECT_EQ(demo.PeerSessions("trademark").size(), 2u);
    EXPECT_EQ(demo.PeerSessions("patent").size(), 2u);
    shots.Save(main, "services-2-running");

    // Stopping the application-run server ends its process.
    ClickGridCell(grid, 1, trademark);
    ASSERT_TRUE(stop->Enabled());
    tour::Click(stop);
    // The process may take a moment to exit after Stop, so its disappearance is awaited.
    EXPECT_TRUE(WaitFor([&] { return u3::FindProcessId(tmExe) == 0; }));
    EXPECT_EQ(list.Server(trademark)->RunState, tool::kRunStopped);
    EXPECT_EQ(GridCell(grid, 4, trademark), "Stopped");

    // Deactivating a stopped server writes its ini; it cannot be started until activated.
    ClickGridCell(grid, 1, design);
    ASSERT_TRUE(activate->Enabled());
    EXPECT_EQ(activate->Hint(), "Deactivate Service");
    tour::Click(activate);
    EXPECT_EQ(u3::ReadIniString(demo.ServerIni("design"), "General", "Activated", ""), "0");
    EXPECT_EQ(GridCell(grid, 0, design), "deactivated");
    EXPECT_FALSE(start->Enabled());
    EXPECT_EQ(activate->Hint(), "Activate Service");
    shots.Save(main, "services-3-deactivated");
    tour::Click(activate);
    EXPECT_EQ(u3::ReadIniString(demo.ServerIni("design"), "General", "Activated", ""), "1");
    EXPECT_EQ(GridCell(grid, 0, design), "stopped");
    EXPECT_TRUE(start->Enabled());
    // The whole journey must raise no message box.
    EXPECT_TRUE(d.Messages.empty());
}

void SessionsJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                     const TShots& shots) {
    ShowPage(main, 4);
    tool::TUsersDataList& list = tool::Session()->UsersList();
    // Only the patent server's sessions are listed because the services journey stopped the
    // trademark server.
    ASSERT_EQ(list.Count(), 2) << "the patent server's two sessions";
    auto* grid = Control(main, "sdgApplUsers");
    auto* log = vcl::As<e3::Te3CustomMemo>(tour::Find(&main, "mmUserLog"));
    auto* getLog = Button(main, "spbGetLog");
    auto* fullLog = Button(main, "spbGetFullLog");
    auto* terminate = Button(main, "spbTerminateUser");
    ASSERT_TRUE(grid && log && getLog && fullLog && terminate);
    EXPECT_TRUE(terminate->Enabled());
    // Column 1 holds the session identifiers.
    const int first = FindGridRow(grid, 1, "S50111-1");
    const int second = FindGridRow(grid, 1, "S50111-2");
    ASSERT_TRUE(first >= 0 && second >= 0);

    // The log of a session, as the server keeps it.
    ClickGridCell(grid, 1, first);
    tour::Click(getLog);
    // The short log holds exactly the server's two lines, each ending in CRLF. The full log need
    // only contain them.
    EXPECT_EQ(log->Text(), "Session started\r\nForm opened\r\n");
    tour::Click(fullLog);
    EXPECT_NE(log->Text().find("Form opened"), std::string::npos);
    shots.Save(main, "sessions-1-log");

    // Ending the other session, answered "Yes": it is gone from the server.
    const size_t asked = d.Messages.size();
    ClickGridCell(grid, 1, second);
    tour::Click(terminate);
    ASSERT_EQ(d.Messages.size(), asked + 1);
    EXPECT_EQ(d.Messages.back().Text,
              "Are you sure you want to disconnect the selected user session?");
    // After the terminate, the list and the grid reload to hold only the first session, matching
    // the server's own list.
    EXPECT_EQ(demo.PeerSessions("patent"), std::vector<std::string>{"S50111-1"});
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(GridCell(grid, 1, 0), "S50111-1");
    shots.Save(main, "sessions-2-ended");
}

void LocksJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                  const TShots& shots) {
    ShowPage(main, 5);
    tool::TLockDataList& list = tool::Session()->LockList();
    // The demo database holds three lock rows, and ID 3002 in column 3 is the one removed here.
    ASSERT_EQ(list.Count(), 3);
    auto* grid = Control(main, "sdgUnlock");
    auto* unlock = Button(main, "spbUnlock");
    ASSERT_TRUE(grid && unlock);
    EXPECT_TRUE(unlock->Enabled());
    const int row = FindGridRow(grid, 3, "3002");
    ASSERT_GE(row, 0);
    EXPECT_EQ(GridCell(grid, 2, row), "FORMS");
    EXPECT_EQ(GridCell(grid, 1, row), "S50111-1");
    EXPECT_EQ(GridCell(grid, 0, row), "Patent filing");
    shots.Save(main, "locks-1-listed");

    const size_t asked = d.Messages.size();
    ClickGridCell(grid, 2, row);  // column 0 is the grid's fixed column, which moves no row
    tour::Click(unlock);
    ASSERT_EQ(d.Messages.size(), asked + 1);
    EXPECT_EQ(d.Messages.back().Title, "Question");
    EXPECT_NE(d.Messages.back().Text.find("This will NOT terminate"), std::string::npos);
    // Gone from lockinfo and from the list; the other locks and the session stay.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM LOCKINFO WHERE ID_LOCKINFO = :ID AND LI_NAME = :NAME",
                       {{"ID", d3::Value(3002)}, {"NAME", d3::Value(std::string("FORMS"))}}),
              0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM LOCKINFO"), 2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(FindGridRow(grid, 3, "3002"), -1);
    // Removing the lock leaves its session S50111-1 connected on the server.
    EXPECT_EQ(demo.PeerSessions("patent"), std::vector<std::string>{"S50111-1"});
    shots.Save(main, "locks-2-removed");
}

// Expects the patent service still running from ServicesJourney. The driver goes unused because
// stopping asks no question.
void StopServiceJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver&,
                        const TShots& shots) {
    ShowPage(main, 0);
    auto* grid = Control(main, "sdgServicesList");
    auto* stop = Button(main, "spbStop");
    ASSERT_TRUE(grid && stop);
    const int patent = ServerRow("Patent filing");
    ASSERT_GE(patent, 0);
    ClickGridCell(grid, 1, patent);
    ASSERT_TRUE(stop->Enabled());
    tour::Click(stop);
    auto services = platform::MakePosixServices(demo.ServiceStateDir());
    // Both the service state and the process are checked right after the click with no wait, so
    // stopping a service must finish before the click returns.
    EXPECT_EQ(services->State(ServiceName(demo, "patent")), platform::ServiceState::Stopped);
    EXPECT_EQ(u3::FindProcessId(demo.ServerExe("patent")), 0u);
    EXPECT_EQ(GridCell(grid, 4, patent), "Stopped");
    shots.Save(main, "services-4-stopped-again");
}

}  // namespace e3::journeys
