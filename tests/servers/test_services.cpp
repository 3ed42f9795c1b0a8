// The server registry and the services page against stand-in servers run as real processes.
#include <gmock/gmock.h>

#include <poll.h>

#include <atomic>
#include <set>
#include <thread>

#include "ServersTestEnv.h"
#include "u3Clock.h"
#include "u3StrLib.h"

using namespace srvtest;
using ::testing::HasSubstr;
using testsupport::WaitFor;

namespace {

// Process tables made by hand: paths with their pids, pids with their parents.
std::shared_ptr<tool::TProcessTables> Tables(const std::vector<std::pair<std::string, int>>& paths,
                                             const std::vector<std::pair<int, int>>& parents,
                                             std::vector<std::uint32_t> services = {}) {
    // Builds process tables by hand so DetectRunState can be fed any mix of paths, parents and
    // service hosts.
    auto t = std::make_shared<tool::TProcessTables>();
    // Each path is stored with its pid as its number.
    for (const auto& [path, pid] : paths) u3::AddNumbered(t->PathList, path, pid);
    // Each pid, as text, is stored with its parent's pid as its number.
    for (const auto& [pid, ppid] : parents)
        u3::AddNumbered(t->ParentList, std::to_string(pid), ppid);
    // The pids listed here host services; the "service" case lists 10 and expects state 2.
    t->ServiceHosts = std::move(services);
    return t;
}

}  // namespace

// DetectRunState gives RunState 0 when the server does not run, 1 as an application, 2 as a
// service and 3 for more instances, with the pid of the last instance it meets.
TEST(RunState, DetectionTable) {
    struct Case {
        const char* what;
        std::shared_ptr<tool::TProcessTables> tables;
        // The processes that run the registered program file (the rest run another program).
        std::vector<std::uint32_t> program;
        int state;
        std::uint32_t pid;
    };
    const std::string exe = "/opt/suite/bin/ProcedureServer20";  // 20 characters
    Case cases[] = {
        {"not running", Tables({{"/usr/bin/other", 5}}, {{5, 1}}), {5}, 0, 0},
        {"application", Tables({{exe, 10}}, {{10, 1}}), {10}, 1, 10},
        {"path in other letter case",
         Tables({{"/OPT/suite/BIN/procedureserver20", 10}}, {{10, 1}}),
         {10},
         1,
         10},
        {"service", Tables({{exe, 10}}, {{10, 1}}, {10}), {10}, 2, 10},
        {"two instances", Tables({{exe, 10}, {exe, 11}}, {{10, 1}, {11, 1}}), {10, 11}, 3, 11},
        {"three instances",
         Tables({{exe, 10}, {exe, 11}, {exe, 12}}, {{10, 1}, {11, 1}, {12, 1}}),
         {10, 11, 12},
         3,
         12},
        {"bare name cut to 15 characters",
         Tables({{"ProcedureServer", 10}}, {{10, 1}}),
         {10},
         1,
         10},
        {"bare name differing in the first 15",
         Tables({{"ProcedureServeX", 10}}, {{10, 1}}),
         {10},
         0,
         0},
        {"other folder, same name",
         Tables({{"/tmp/ProcedureServer20", 10}}, {{10, 1}}),
         {10},
         0,
         0},
        {"missing from the parent list", Tables({{exe, 10}}, {{11, 1}}), {10}, 0, 10},
        // A process is the server by its program file, never by its name or path alone.
        {"bare name of another program", Tables({{"ProcedureServer", 10}}, {{10, 1}}), {}, 0, 0},
        {"path of a replaced program file", Tables({{exe, 10}}, {{10, 1}}), {}, 0, 0},
        {"the server beside a program of its name",
         Tables({{"ProcedureServer", 10}, {"ProcedureServer", 11}}, {{10, 1}, {11, 1}}),
         {11},
         1,
         11},
    };
    // RunsServerProgram is replaced per case: a pid runs the server's program only when it is
    // listed in the case's program list and the path given is the server's exe.
    for (auto& c : cases) {
        tool::Te3ServerInfo s;
        s.ExePath = exe;
        // The case is captured by reference, so its program list is read at each call.
        c.tables->RunsServerProgram = [&c, &exe](std::uint32_t pid, const std::string& path) {
            return path == exe &&
                   std::find(c.program.begin(), c.program.end(), pid) != c.program.end();
        };
        // The cases whose table lists another letter case or a bare name and still expect state 1
        // show that the check is called with the server's own ExePath.
        s.DetectRunState(*c.tables);
        // The "missing from the parent list" case keeps pid 10 but state 0: the process is found,
        // yet its state is not decided.
        EXPECT_EQ(s.RunState, c.state) << c.what;
        EXPECT_EQ(s.ProcessId, c.pid) << c.what;
    }
}

TEST(FactoryRepositoryId, ByVersionAndName) {
    // With no version read the plug-in factory is used, unless the name is the file manager's.
    EXPECT_EQ(tool::GetFactoryRepositoryId(tool::kNoVersion, "/opt/x/server"),
              "IDL:FPluginGUIEngineFactory:3.0");
    EXPECT_EQ(tool::GetFactoryRepositoryId(0x00030006, "/opt/x/DorvPat.exe"),
              "IDL:FPluginGUIEngineFactory:3.0");
    // "DorvPat" below version 3.6 gets the older factory; from 3.6 on it gets the plug-in one.
    EXPECT_EQ(tool::GetFactoryRepositoryId(0x00030005, "/opt/x/DorvPat.exe"),
              "IDL:FPatGUIEngineFactory:1.0");
    EXPECT_EQ(tool::GetFactoryRepositoryId(0x00030005, "/opt/x/unknown"),
              "IDL:FPluginGUIEngineFactory:3.0");
    EXPECT_EQ(tool::GetFactoryRepositoryId(tool::kNoVersion, "C:\\suite\\DORVFM.EXE"),
              "IDL:FFMGUIEngineFactory:3.0");
    EXPECT_EQ(tool::GetFactoryRepositoryId(tool::kNoVersion, "/opt/suite/Dorvfm"),
              "IDL:FFMGUIEngineFactory:3.0");
}

using ServicesTest = ServersTest;

// Lines whose ini is missing or names no program are dropped; a path written with backslashes
// still resolves.
TEST_F(ServicesTest, ServerListSkipsInisWithoutProgram) {
    TTestServer a = AddServer("Alpha");
    // An ini that does not exist.
    u3::WriteIniString(Suite, "eVUK Applications", "Missing", Root + "/nowhere.ini");
    // An ini that exists but names no program.
    testsupport::WriteAll(Root + "/empty.ini", "");
    u3::WriteIniString(Suite, "eVUK Applications", "Empty", Root + "/empty.ini");
    // Alpha's ini under a second name, written with backslashes.
    u3::WriteIniString(Suite, "eVUK Applications", "Backslashes", u3::ReplaceAll(a.Ini, "/", "\\"));
    u3::TStringList list;
    tool::ReadServerList(list);
    // The file manager's line goes too: the suite configuration names no program.
    ASSERT_EQ(list.Count(), 2);
    // Alpha's line stays first, and its value is the ini path as the suite configuration holds it.
    EXPECT_EQ(list.ValueFromIndex(0), a.Ini);
    EXPECT_EQ(list.Names(1), "Backslashes");
}

// The list stays empty both when the configuration names no suite file and when the named suite
// file is gone.
TEST_F(ServicesTest, NoSuiteConfigurationListsNothing) {
    AddServer("Alpha");
    // A configuration with no FMConfigFile line.
    WriteConfig("");
    u3::TStringList list;
    tool::ReadServerList(list);
    EXPECT_EQ(list.Count(), 0);
    // The configuration is pointed at the suite file again only after the file is deleted.
    std::filesystem::remove(Suite);
    WriteConfig("[Location]\r\nFMConfigFile=" + Suite + "\r\n");
    tool::ReadServerList(list);
    EXPECT_EQ(list.Count(), 0);
}

// LoadFromIni reads program, service, ports, flags and the version from the server's ini alone.
TEST_F(ServicesTest, LoadsTheServersIni) {
    // Deactivated yet mandatory, to see both flags read from the ini.
    TTestServer a = AddServer("Alpha", {.Activated = false, .Mandatory = true});
    u3::TIniFile ini(a.Ini);
    ini.WriteString("General", "SOAPPort", "8080");
    ini.WriteString("General", "Localize", "3");
    ini.WriteString("General", "FormType", "x");
    ini.WriteString("VersionInfo", "FileVersion", "3.5.1.7");
    ini.UpdateFile();
    tool::Te3ServerInfo s;
    s.IniPath = a.Ini;
    s.LoadFromIni();
    EXPECT_EQ(s.ExePath, a.Exe);
    EXPECT_EQ(s.ServiceName, a.ServiceName);
    EXPECT_EQ(s.ServiceDisplayName, a.DisplayName);
    // Read from the service registry: nothing is registered yet.
    EXPECT_FALSE(s.ServiceRegistred);
    EXPECT_EQ(s.CorbaPort, a.Port);
    EXPECT_EQ(s.SOAPPort, 8080);
    EXPECT_EQ(s.FormCode(), 300);  // a FormType that is no integer reads as 0
    EXPECT_FALSE(s.Activated);
    EXPECT_TRUE(s.Mandatory);
    EXPECT_EQ(s.ExeVersion, 0x00030005u);
    // No GuardianExeName is in the suite configuration.
    EXPECT_FALSE(s.GuardianPresent);
    // A second LoadFromIni reads the registry again and sees the service.
    RegisterService(a);
    s.LoadFromIni();
    EXPECT_TRUE(s.ServiceRegistred);
}

// Five servers, one in each state the page tells apart: stopped, application, service, two
// instances, and deactivated but running.
TEST_F(ServicesTest, RunStatesSessionCountsAndCells) {
    TTestServer stopped = AddServer("Stopped");
    TTestServer appl = AddServer("Appl", {.Sessions = {"1;Ann;Active;x", "2;Bob;Idle;y"}});
    TTestServer service = AddServer("Service", {.Sessions = {"7;Cid;Active;z"}});
    TTestServer both = AddServer("Both");
    TTestServer off = AddServer("Off", {.Activated = false});
    // Only Appl gets a SOAP port; the others keep 0.
    u3::WriteIniString(appl.Ini, "General", "SOAPPort", "9090");
    StartAsApplication(appl);
    StartAsService(service);
    // The first instance serves the ini's port; the second gets its own port, and waiting on the
    // ini port would tell nothing about it.
    StartAsApplication(both);
    StartAsApplication(both, {"--port", std::to_string(testsupport::FreePort())}, false);
    // Waits until both processes of Both are listed, so the refresh below counts two instances.
    ASSERT_TRUE(WaitFor([&] {
        u3::TStringList names;
        u3::GetProcessList(names, 0);
        int n = 0;
        for (int i = 0; i < names.Count(); ++i) n += names[i] == "Both";
        return n == 2;
    }));
    // A deactivated server can still run; the page must show it running.
    StartAsApplication(off);

    Fake().Raise("FormServices_Init");
    Fake().Raise("DLS_ServiceDataList_OnInitGrid", {{"Table", "sdgServicesList"}});
    Fake().Raise("FormServices_spbSrvRefresh_OnClick", {{"sdgServicesList._Row", "0"}});
    // The counts are asked beside the page: the grid's next request shows them.
    ServiceList->WaitForCounts();
    // A grid request for no rows, so the list can deliver the counts that came in.
    Fake().Raise("DLS_ServiceDataList_OnGetData", {{"BeginRow", "5"}, {"Count", "0"}, {"Col", "8"}});
    ASSERT_EQ(ServiceList->Count(), 5);
    // The state, session count, image and status text expected of one server's row.
    struct Row {
        const TTestServer& server;
        int state;
        int sessions;
        const char* image;
        const char* status;
    } rows[] = {
        {stopped, 0, 0, "stopped", "Stopped"}, {appl, 1, 2, "appl", "Running"},
        {service, 2, 1, "service", "Running"}, {both, 3, 0, "both", "Running"},
        {off, 1, 0, "deactivated", "Running"},
    };
    for (const auto& r : rows) {
        // Rows are found by program path, as the list's order is not assumed.
        const int row = RowOf(r.server);
        ASSERT_GE(row, 0) << r.server.Name;
        EXPECT_EQ(ServiceList->Server(row)->RunState, r.state) << r.server.Name;
        EXPECT_EQ(ServiceList->Server(row)->SessionCount, r.sessions) << r.server.Name;
        // A cell holds fields split by "^^"; field 0 is the image name or text shown.
        EXPECT_EQ(u3::GetField(Cell("ServiceDataList", "sdgServicesList", row, 0, 8), 0, "^^"),
                  r.image)
            << r.server.Name;
        EXPECT_EQ(u3::GetField(Cell("ServiceDataList", "sdgServicesList", row, 4, 8), 0, "^^"),
                  r.status);
    }
    // Ports: a SOAP port of 0 shows nothing; a deactivated server is grey in every column.
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", RowOf(appl), 6, 8), "9090");
    // Stopped has SOAP port 0, which shows as a single space.
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", RowOf(stopped), 6, 8), " ");
    // Column 7 is the session count, from Appl's two sessions.
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", RowOf(appl), 7, 8), "2");
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", RowOf(off), 1, 8), "Off^^ ^^-16777199");
    EXPECT_EQ(Fake().Properties["ServiceDataList.EmptyGrid"], "false");
    EXPECT_EQ(Fake().Properties["sdgServicesList._RowCount"], "5");
}

// A running server whose ini port has no listener: its state is known from its process, its count
// is not.
TEST_F(ServicesTest, RunningServerThatCannotBeAskedShowsAnUnknownCount) {
    u3::TFakeClock clock;  // binding attempts fail at once; their pauses take no time
    u3::TClockGuard guard(clock);
    TTestServer deaf = AddServer("Deaf");
    // It listens elsewhere than its ini says.
    StartAsApplication(deaf, {"--port", std::to_string(testsupport::FreePort())}, false);
    // Not waited on its ini port, which never answers; the process being listed is enough.
    ASSERT_TRUE(WaitFor([&] { return Running(deaf); }));
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    ServiceList->WaitForCounts();  // asked beside the page: settled before the fake clock goes
    ASSERT_EQ(ServiceList->Count(), 1);
    // Found as an application by its process.
    EXPECT_EQ(ServiceList->Server(0)->RunState, 1);
    // A count that could not be asked shows as "?".
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", 0, 7, 8), "?");
    EXPECT_EQ(ServiceList->Server(0)->SessionCount, tool::kSessionCountUnknown);
    // The log names the server whose count failed.
    EXPECT_THAT(ProcessLog(),
                HasSubstr("An error occured in Te3ServerInfo.CountUsers. Message: Deaf"));
}

// The ini port answers, but with bytes that are no reply, so the count must fail as "?" rather
// than hang or be read.
TEST_F(ServicesTest, PortThatAnswersGarbageGivesAnUnknownCount) {
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    TTestServer odd = AddServer("Odd");
    // Its ini names a port where something else answers every connection with garbage.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 16), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // Pointing CorbaPort at it makes the session count connect here.
    u3::WriteIniString(odd.Ini, "General", "CorbaPort", std::to_string(ntohs(addr.sin_port)));
    std::atomic<bool> stop{false};
    std::thread garbage([&] {
        // The 50 ms poll lets the thread notice stop.
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept(listener, nullptr, nullptr);
            if (c < 0) continue;
            // A fixed byte string that is not a valid reply.
            const char junk[] = "GIOP\x01\x00\x01\x07this is not a reply at all";
            (void)!write(c, junk, sizeof junk);
            close(c);
        }
    });
    // The server itself listens on another free port, so only the garbage peer answers at the ini
    // port.
    StartAsApplication(odd, {"--port", std::to_string(testsupport::FreePort())}, false);
    ASSERT_TRUE(WaitFor([&] { return Running(odd); }));
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    ServiceList->WaitForCounts();  // asked beside the page: settled before the fake clock goes
    // Stopped only after the counts settled, so every ask met the garbage peer; joined before the
    // listener is closed so the thread never polls a closed socket.
    stop = true;
    garbage.join();
    close(listener);
    ASSERT_EQ(ServiceList->Count(), 1);
    EXPECT_EQ(ServiceList->Server(0)->RunState, 1);
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", 0, 7, 8), "?");
    EXPECT_EQ(ServiceList->Server(0)->SessionCount, tool::kSessionCountUnknown);
    EXPECT_THAT(ProcessLog(), HasSubstr("An error occured in Te3ServerInfo.CountUsers"));
}

// No server is added, so the suite lists nothing.
TEST_F(ServicesTest, NoServerListedGivesOneEmptyRow) {
    Fake().Raise("FormServices_Init");
    Fake().Raise("DLS_ServiceDataList_OnInitGrid", {{"Table", "sdgServicesList"}});
    Fake().Raise("FormServices_spbSrvRefresh_OnClick", {{"sdgServicesList._Row", "0"}});
    EXPECT_EQ(Fake().Properties["ServiceDataList.EmptyGrid"], "true");
    EXPECT_EQ(Fake().Properties["sdgServicesList._RowCount"], "1");
    // With no row, no button state is sent at all.
    EXPECT_EQ(Fake().Properties.count("spbStartAppl.Enabled"), 0u);
}

// The init reply and, per row, the eleven button properties a double click sends.
TEST_F(ServicesTest, InitAndButtonsByState) {
    TTestServer running = AddServer("Running");
    TTestServer stopped = AddServer("Stopped");
    TTestServer off = AddServer("Off", {.Activated = false});
    TTestServer must = AddServer("Must", {.Mandatory = true});
    // Registered but not started, so its row offers starting as a service.
    RegisterService(stopped);
    StartAsApplication(running);
    // The init reply has a fixed length; entries 7 and 8 are checked by position.
    auto reply = g3test::ParseReply(Fake().Raise("FormServices_Init"));
    ASSERT_EQ(reply.size(), 13u);
    // An empty list says so in the session's language.
    EXPECT_EQ(reply[7], std::make_pair(std::string("ServiceDataList.EmptyStr"),
                                       std::string("There are no items to show in this view")));
    EXPECT_EQ(reply[8], std::make_pair(std::string("sdgServicesList.DataList"),
                                       std::string("ServiceDataList")));
    EXPECT_EQ(Fake().Properties["spbStartAppl.Glyph"], "run_2");
    EXPECT_EQ(Fake().Properties["spbStop.Glyph"], "stopuser");
    EXPECT_EQ(Fake().Properties["spbActivate.Glyph"], "activate");
    // Reads the four servers into the list.
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    struct Case {
        const TTestServer& server;
        // Expected start, stop and activate enablement, the activate glyph and the start button's
        // hint.
        const char *start, *stop, *activate, *glyph, *hint;
    } cases[] = {
        {running, "0", "1", "0", "deactivate", "Start as application"},
        {stopped, "1", "0", "1", "deactivate", "Start as service"},
        {off, "0", "0", "1", "activate", "Start as application"},
        {must, "1", "0", "0", "deactivate", "Start as application"},
    };
    for (const auto& c : cases) {
        const std::string row = std::to_string(RowOf(c.server));
        auto out = g3test::ParseReply(Fake().Raise("FormServices_sdgServicesList_OnDLClick",
                                                   {{"sdgServicesList._Row", row}}));
        // Always eleven properties, in the order below.
        ASSERT_EQ(out.size(), 11u);
        const std::vector<std::string> order = {
            "spbStartAppl.Hint",           "spbStartAppl.Enabled",    "spbStop.Enabled",
            "mniServicesStart.Enabled",    "mniServicesStop.Enabled", "spbActivate.Enabled",
            "mniServicesActivate.Enabled", "spbActivate.Glyph",       "spbActivate.Hint",
            "mniServicesActivate.Caption", "mniServicesActivate.Hint"};
        for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(out[i].first, order[i]);
        EXPECT_EQ(out[0].second, c.hint) << c.server.Name;
        EXPECT_EQ(out[1].second, c.start) << c.server.Name;
        EXPECT_EQ(out[2].second, c.stop) << c.server.Name;
        EXPECT_EQ(out[5].second, c.activate) << c.server.Name;
        EXPECT_EQ(out[7].second, c.glyph) << c.server.Name;
    }
    // A row outside the list changes nothing.
    EXPECT_EQ(g3test::ParseReply(Fake().Raise("FormServices_sdgServicesList_OnDLClick",
                                              {{"sdgServicesList._Row", "4"}}))
                  .size(),
              0u);
}

// Start and Stop act on an application and redraw only its row.
TEST_F(ServicesTest, StartAndStopAsApplication) {
    TTestServer a = AddServer("Appl", {.Sessions = {"1;Ann;Active;x"}});
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    ASSERT_EQ(ServiceList->Count(), 1);
    auto started = g3test::ParseReply(
        Fake().Raise("FormServices_spbStartAppl_OnClick", {{"sdgServicesList._Row", "0"}}));
    // The click returns only once the process is listed.
    EXPECT_TRUE(Running(a));
    EXPECT_EQ(ServiceList->Server(0)->RunState, 1);
    EXPECT_EQ(Fake().Properties["spbStop.Enabled"], "1");
    // Only row 0 is redrawn.
    EXPECT_EQ(Fake().Properties["ServiceDataList._RefreshData"], "0<|>1");
    EXPECT_TRUE(Fake().Messages.empty());
    // The list takes the focus from the button that is disabled now, after the buttons were
    // set; the reply adds nothing for a screen reader (the list says what its row shows).
    ASSERT_GE(started.size(), 1u);
    EXPECT_EQ(started.back(),
              std::make_pair(std::string("sdgServicesList._SetFocus"), std::string()));
    // Taken before the stop, so the check below is on that very process.
    const uint32_t pid = u3::FindProcessId(a.Exe);
    Fake().Raise("FormServices_spbStop_OnClick", {{"sdgServicesList._Row", "0"}});
    EXPECT_FALSE(platform::Processes().IsRunning(pid));
    EXPECT_EQ(ServiceList->Server(0)->RunState, 0);
    EXPECT_EQ(Fake().Properties["spbStartAppl.Enabled"], "1");
    // No screen-reader announcement is added.
    EXPECT_EQ(Fake().Properties.count("Client._Announce"), 0u);
}

// Stop acts only on a process that runs the server's program; a stale pid or a moved program file
// ends nothing.
TEST_F(ServicesTest, StopOnlyAsksTheServersOwnProcess) {
    TTestServer a = AddServer("Appl");
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    // The list says it runs under this test's own process id; it does not run at all.
    ServiceList->Server(0)->RunState = 1;
    ServiceList->Server(0)->ProcessId = getpid();
    Fake().Raise("FormServices_spbStop_OnClick", {{"sdgServicesList._Row", "0"}});
    // Found not running; its row is redrawn.
    EXPECT_EQ(ServiceList->Server(0)->RunState, 0);
    EXPECT_EQ(Fake().Properties["ServiceDataList._RefreshData"], "0<|>1");
    // A program whose file is gone is not stopped; its row is refreshed.
    StartAsApplication(a);
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    const std::string moved = a.Exe + ".moved";
    // The process still runs, but no file is at the server's ExePath any more.
    std::filesystem::rename(a.Exe, moved);
    Fake().Raise("FormServices_spbStop_OnClick", {{"sdgServicesList._Row", "0"}});
    // The moved process was left running.
    EXPECT_NE(u3::FindProcessId(moved), 0u);
    EXPECT_EQ(Fake().Properties["ServiceDataList._RefreshData"], "0<|>1");
    // Ended by hand, as TearDown looks for it by the original path.
    platform::Processes().RequestClose(u3::FindProcessId(moved));
}

// Start returns and reports an error when the started program is never listed.
TEST_F(ServicesTest, ApplicationThatIsNotListedInTimeIsReported) {
    TTestServer a = AddServer("Slow");
    // Start is recorded but the process never shows up in the list.
    auto procs = std::make_shared<platform::FakeProcesses>();
    procs->listStarted = false;  // started, but never seen running
    platform::ScopedProcesses scoped(procs);
    // The fake clock makes the wait for the listing cost no real time.
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    Fake().Raise("FormServices_spbStartAppl_OnClick", {{"sdgServicesList._Row", "0"}});
    // Started once, with only the two arguments the page always passes.
    ASSERT_EQ(procs->started.size(), 1u);
    EXPECT_EQ(procs->started[0].first, a.Exe);
    EXPECT_EQ(procs->started[0].second, (std::vector<std::string>{"/a", "/q"}));
    ASSERT_EQ(Fake().Messages.size(), 1u);
    // The error reaches the client and the session log.
    EXPECT_THAT(Fake().Messages[0], HasSubstr("Error<|>Could not start the application Slow: "));
    EXPECT_THAT(SessionLog(Session()),
                HasSubstr("The application " + a.Exe + " could not be started: "));
}

// Without execute permission the start fails; the system's reason reaches both the message and a
// log.
TEST_F(ServicesTest, ProgramThatCannotBeRunIsReportedWithItsReasonAndLogged) {
    TTestServer a = AddServer("NoExec");
    // Read-only for the owner, so running it is refused.
    std::filesystem::permissions(a.Exe, std::filesystem::perms::owner_read);
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    const std::string reply =
        Fake().Raise("FormServices_spbStartAppl_OnClick", {{"sdgServicesList._Row", "0"}});
    ASSERT_EQ(Fake().Messages.size(), 1u);
    EXPECT_THAT(Fake().Messages[0], HasSubstr("Error<|>Could not start the application NoExec: " +
                                              a.Exe + ": Permission denied<|>"));
    EXPECT_THAT(SessionLog(Session()) + ProcessLog(),
                HasSubstr("The application " + a.Exe + " could not be started: " + a.Exe +
                          ": Permission denied"));
    // The page answers the next click.
    Fake().Raise("FormServices_sdgServicesList_OnDLClick", {{"sdgServicesList._Row", "0"}});
    EXPECT_EQ(Fake().Properties["spbStartAppl.Enabled"], "1");
}

// A registered server is started as a service and stopped through it.
TEST_F(ServicesTest, StartAndStopAsService) {
    TTestServer a = AddServer("Srv", {.Sessions = {"5;Eve;Active;log"}});
    RegisterService(a);
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    Fake().Raise("FormServices_spbStartAppl_OnClick", {{"sdgServicesList._Row", "0"}});
    EXPECT_NE(u3::GetServiceProcessId(a.ServiceName), 0u);
    // State 2: found as a service.
    EXPECT_EQ(ServiceList->Server(0)->RunState, 2);
    Fake().Raise("FormServices_spbStop_OnClick", {{"sdgServicesList._Row", "0"}});
    EXPECT_EQ(u3::GetServiceProcessId(a.ServiceName), 0u);
    EXPECT_FALSE(Running(a));
    EXPECT_EQ(ServiceList->Server(0)->RunState, 0);
}

// Starting the file manager also starts the activated plug-in services; stopping it stops every
// other service.
TEST_F(ServicesTest, FileManagerStartsActivatedPluginServicesFirstAndStopsAllAfter) {
    TServerOptions fmOptions;
    // Its ini is the suite configuration and it is not listed under "eVUK Applications", yet it
    // has a row.
    TTestServer fm = AddServer("Dorvfm", fmOptions, true);
    TTestServer on = AddServer("On");
    TTestServer off = AddServer("Off", {.Activated = false});
    RegisterService(fm);
    RegisterService(on);
    RegisterService(off);
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    // The file manager plus the two listed servers.
    ASSERT_EQ(ServiceList->Count(), 3);
    // The file manager's row comes first.
    ASSERT_EQ(RowOf(fm), 0);
    Fake().Raise("FormServices_spbStartAppl_OnClick", {{"sdgServicesList._Row", "0"}});
    EXPECT_NE(u3::GetServiceProcessId(fm.ServiceName), 0u);
    EXPECT_NE(u3::GetServiceProcessId(on.ServiceName), 0u);
    // Off is deactivated, so it was not started.
    EXPECT_EQ(u3::GetServiceProcessId(off.ServiceName), 0u);
    // The whole list was read again.
    EXPECT_EQ(Fake().Properties["ServiceDataList._RefreshData"], "0<|>-1");
    EXPECT_EQ(ServiceList->Server(RowOf(fm))->RunState, 2);
    EXPECT_EQ(ServiceList->Server(RowOf(on))->RunState, 2);
    // Stopping the file manager stops every other service, deactivated ones too.
    u3::StartService(off.ServiceName, "", "", u3::kStartTypeKeep, false);
    ASSERT_NE(u3::GetServiceProcessId(off.ServiceName), 0u);
    Fake().Raise("FormServices_spbStop_OnClick", {{"sdgServicesList._Row", "0"}});
    for (const auto& s : {fm, on, off}) EXPECT_EQ(u3::GetServiceProcessId(s.ServiceName), 0u);
}

// A service that stays pending makes the start wait up to its limit, then report, leaving the page
// usable.
TEST_F(ServicesTest, ServiceStartGivesUpAtTheLimitAndThePageStaysUsable) {
    // Every started service stays StartPending, so the start never completes.
    auto fake = std::make_shared<platform::FakeServices>();
    platform::ScopedServices scoped(fake);
    fake->stateAfterStart = platform::ServiceState::StartPending;
    TTestServer a = AddServer("Slow");
    platform::ServiceConfig cfg;
    cfg.name = a.ServiceName;
    cfg.binaryPath = a.Exe;
    // Present in the fake registry, so the row offers starting as a service.
    fake->Add(cfg);
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    // SleptMs adds up all fake sleeps; the difference is this click's wait alone.
    const auto before = clock.SleptMs();
    Fake().Raise("FormServices_spbStartAppl_OnClick", {{"sdgServicesList._Row", "0"}});
    // The wait reaches the limit and stops within one second past it.
    EXPECT_GE(clock.SleptMs() - before, 54432u);
    EXPECT_LT(clock.SleptMs() - before, 54432u + 1000u);
    ASSERT_EQ(Fake().Messages.size(), 1u);
    // In the session's language, with the reason the log has.
    EXPECT_THAT(Fake().Messages[0],
                HasSubstr("Error<|>Could not start the service Slow: Can't start service " +
                          a.ServiceName + ". This service didsn't return any error."));
    // The log carries the same reason.
    EXPECT_THAT(ProcessLog(), HasSubstr("This service didsn't return any error."));
    // The page still answers a click on the row.
    Fake().Raise("FormServices_sdgServicesList_OnDLClick", {{"sdgServicesList._Row", "0"}});
    EXPECT_EQ(Fake().Properties["spbStartAppl.Hint"], "Start as service");
}

// Activate toggles the ini's Activated flag and the buttons; a mandatory server can only be
// activated.
TEST_F(ServicesTest, ActivateAndDeactivate) {
    TTestServer a = AddServer("Plain");
    // Mandatory yet not activated, so it starts with activation allowed.
    TTestServer m = AddServer("Must", {.Activated = false, .Mandatory = true});
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    const std::string row = std::to_string(RowOf(a));
    // Plain starts activated, so this click deactivates it.
    auto changed = g3test::ParseReply(
        Fake().Raise("FormServices_spbActivate_OnClick", {{"sdgServicesList._Row", row}}));
    EXPECT_EQ(u3::ReadIniString(a.Ini, "General", "Activated", ""), "0");
    EXPECT_EQ(Fake().Properties["spbActivate.Glyph"], "activate");
    // A deactivated server cannot be started.
    EXPECT_EQ(Fake().Properties["spbStartAppl.Enabled"], "0");
    // Only its row is redrawn.
    EXPECT_EQ(Fake().Properties["ServiceDataList._RefreshData"], row + "<|>1");
    // The activate button keeps the focus, as it stays enabled.
    ASSERT_FALSE(changed.empty());
    for (const auto& item : changed) EXPECT_NE(item.first, "Client._Announce");
    // No focus move was sent.
    EXPECT_EQ(Fake().Properties.count("sdgServicesList._SetFocus"), 0u);
    // The second click activates it again.
    Fake().Raise("FormServices_spbActivate_OnClick", {{"sdgServicesList._Row", row}});
    EXPECT_EQ(u3::ReadIniString(a.Ini, "General", "Activated", ""), "1");
    EXPECT_EQ(Fake().Properties["mniServicesActivate.Caption"], "Deactivate Service");
    EXPECT_EQ(Fake().Properties.count("Client._Announce"), 0u);
    // A mandatory server is only ever activated, then keeps the button disabled.
    const std::string mrow = std::to_string(RowOf(m));
    // The first click activates it; the second must not deactivate it.
    for (int i = 0; i < 2; ++i)
        Fake().Raise("FormServices_spbActivate_OnClick", {{"sdgServicesList._Row", mrow}});
    EXPECT_EQ(u3::ReadIniString(m.Ini, "General", "Activated", ""), "1");
    EXPECT_EQ(Fake().Properties["spbActivate.Enabled"], "0");
    // Activating an activated server writes nothing.
    std::filesystem::remove(a.Ini);
    ServiceList->Server(RowOf(a))->SetActivated(true);
    // Setting the value it already has wrote nothing.
    EXPECT_FALSE(u3::FileExists(a.Ini));
}

// When the guardian program exists, activation also switches the service between on-demand and
// automatic start.
TEST_F(ServicesTest, WithTheGuardianActivationSetsTheServiceStartType) {
    TTestServer a = AddServer("Guarded");
    RegisterService(a);
    // Automatic at first, as an activated guarded service is.
    u3::SetServiceStartType(a.ServiceName, u3::kStartTypeAutomatic);
    // An existing file named in the suite configuration is enough for GuardianPresent.
    testsupport::WriteAll(Root + "/guardian", "");
    u3::WriteIniString(Suite, "Location", "GuardianExeName", Root + "/guardian");
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick");
    ASSERT_TRUE(ServiceList->Server(0)->GuardianPresent);
    Fake().Raise("FormServices_spbActivate_OnClick", {{"sdgServicesList._Row", "0"}});
    // Deactivating makes it start on demand.
    EXPECT_EQ(platform::Services().Query(a.ServiceName).startType, u3::kStartTypeOnDemand);
    EXPECT_EQ(u3::ReadIniString(a.Ini, "General", "Activated", ""), "0");
    Fake().Raise("FormServices_spbActivate_OnClick", {{"sdgServicesList._Row", "0"}});
    // Activating restores automatic start.
    EXPECT_EQ(platform::Services().Query(a.ServiceName).startType, u3::kStartTypeAutomatic);
    EXPECT_EQ(u3::ReadIniString(a.Ini, "General", "Activated", ""), "1");
}

namespace {

// A peer at a server's CORBA port that accepts every connection, reads what comes and never
// answers: it holds each connection until it is released (or, so that a page that waits for
// it still ends, until kPeerPatienceS have passed, after which it closes what it holds).
class TSilentPeer {
public:
    // Measured on the steady clock, which the fake clock does not touch.
    static constexpr int kPeerPatienceS = 60;

    TSilentPeer() {
        // Port 0 lets the system pick a free loopback port.
        FListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(FListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(FListener, 16) != 0 ||
            getsockname(FListener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "no listener";
        // Set from getsockname before the thread starts, so tests read a valid port.
        Port = ntohs(addr.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    // Release ends Run's loop within one poll, and Run closes every socket before the join
    // returns.
    ~TSilentPeer() {
        Release();
        FThread.join();
    }

    // Whether it holds a connection whose request it read and did not answer.
    bool HoldsARequest() const { return FHolding > 0; }
    // Closes what it holds and stops listening: every later connection is refused.
    void Release() { FReleased = true; }

    int Port = 0;

private:
    void Run() {
        // The real-time deadline after which Run stops even if never released.
        const auto patience =
            std::chrono::steady_clock::now() + std::chrono::seconds(kPeerPatienceS);
        std::vector<int> held;
        // Held connections that sent data; a held connection that sent nothing does not count.
        std::set<int> asked;  // the connections whose request came
        while (!FReleased && std::chrono::steady_clock::now() < patience) {
            // Entry 0 is the listener; the rest are the held connections, in held's order.
            std::vector<pollfd> fds{{FListener, POLLIN, 0}};
            for (int c : held) fds.push_back({c, POLLIN, 0});
            // The 20 ms timeout lets Release be noticed between polls.
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int c = accept(FListener, nullptr, nullptr);
                if (c >= 0) held.push_back(c);
            }
            // From 1 on, so the listener is skipped; a connection accepted this round is polled
            // from the next one.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                // POLLHUP is read too, so a closed connection reads 0 and is dropped.
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buffer[4096];
                // Whatever arrives counts as a request; nothing is ever written back.
                if (read(fds[i].fd, buffer, sizeof buffer) > 0) {
                    asked.insert(fds[i].fd);
                } else {  // the caller gave up on it: it is no longer held
                    asked.erase(fds[i].fd);
                    close(fds[i].fd);
                    // Each polled fd came from held, so find always hits.
                    held.erase(std::find(held.begin(), held.end(), fds[i].fd));
                }
                // Atomic, as the test thread reads it through HoldsARequest.
                FHolding = static_cast<int>(asked.size());
            }
        }
        // Once released or out of patience, nothing is held any more.
        FHolding = 0;
        close(FListener);
        for (int c : held) close(c);
    }

    int FListener = -1;
    // The number of held connections whose request was read.
    std::atomic<int> FHolding{0};
    std::atomic<bool> FReleased{false};
    std::thread FThread;
};

}  // namespace

// A server that accepts and never answers does not hold the page: the refresh shows its state
// (and the other servers' counts) while the peer still holds the request, and its count "?" once
// it is known that it cannot be asked.
TEST_F(ServicesTest, AServerThatDoesNotAnswerDoesNotHoldThePage) {
    // After the release, binding fails at once and its pauses take no fake time.
    u3::TFakeClock clock;  // binding attempts after the release fail at once, without pauses
    u3::TClockGuard guard(clock);
    tool::SetOrbTimeouts(5000, 0);  // a call waits for its answer as long as it takes
    TTestServer silent = AddServer("Silent");
    TTestServer talks = AddServer("Talks", {.Sessions = {"1;Ann;Active;x"}});
    // The silent peer takes the CORBA port named in Silent's ini.
    TSilentPeer peer;
    u3::WriteIniString(silent.Ini, "General", "CorbaPort", std::to_string(peer.Port));
    // Silent itself serves another free port, so only the peer answers at its ini port.
    StartAsApplication(silent, {"--port", std::to_string(testsupport::FreePort())}, false);
    // Talks serves its ini port and has one session.
    StartAsApplication(talks);
    ASSERT_TRUE(WaitFor([&] { return Running(silent); }));
    Fake().Raise("FormServices_Init");
    Fake().Raise("DLS_ServiceDataList_OnInitGrid", {{"Table", "sdgServicesList"}});
    Fake().Raise("FormServices_spbSrvRefresh_OnClick", {{"sdgServicesList._Row", "0"}});
    const int row = RowOf(silent);
    ASSERT_GE(row, 0);
    // The refresh waited for no server: both are asked still as it ends (the silent one never
    // answers until released).
    EXPECT_EQ(ServiceList->Server(row)->SessionCount, tool::kSessionCountAsked);
    EXPECT_EQ(ServiceList->Server(RowOf(talks))->SessionCount, tool::kSessionCountAsked);
    EXPECT_EQ(ServiceList->Server(row)->RunState, tool::kRunApplication);
    // The grid is told that counts are still to come.
    EXPECT_EQ(Fake().Properties["ServiceDataList.RowCountPending"], "true");
    // The silent peer has really received the request.
    ASSERT_TRUE(WaitFor([&] { return peer.HoldsARequest(); }));
    // Meanwhile the other server's count comes to the grid's requests, and the silent one's
    // row shows its state and no count.
    EXPECT_TRUE(WaitFor([&] {
        Fake().Raise("DLS_ServiceDataList_OnGetData",
                     {{"BeginRow", "2"}, {"Count", "0"}, {"Col", "8"}});
        return Cell("ServiceDataList", "sdgServicesList", RowOf(talks), 7, 8) == "1";
    }));
    // Talks was answered while Silent's request is still held.
    EXPECT_TRUE(peer.HoldsARequest());
    EXPECT_EQ(u3::GetField(Cell("ServiceDataList", "sdgServicesList", row, 4, 8), 0, "^^"),
              "Running");
    // A count still being asked shows as a single space.
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", row, 7, 8), " ");
    // Once it is known that it cannot be asked, the grid's next request shows so.
    peer.Release();
    ServiceList->WaitForCounts();
    // Removed so the next request's redraw can be seen.
    Fake().Properties.erase("ServiceDataList._RefreshData");
    Fake().Raise("DLS_ServiceDataList_OnGetData",
                 {{"BeginRow", "2"}, {"Count", "0"}, {"Col", "8"}});
    // Only the silent server's row is redrawn.
    EXPECT_EQ(Fake().Properties["ServiceDataList._RefreshData"], std::to_string(row) + "<|>1");
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", row, 7, 8), "?");
    EXPECT_EQ(ServiceList->Server(row)->RunState, tool::kRunApplication);
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", RowOf(talks), 7, 8), "1");
    // The timeouts are set process-wide, so the defaults are restored.
    tool::SetOrbTimeouts(tool::TOrbSettings{}.connectTimeoutMs, tool::TOrbSettings{}.callTimeoutMs);
}

// The page follows what another instance does: a server started or stopped meanwhile shows its
// new state, its count and its buttons at the grid's next request, without a Refresh.
TEST_F(ServicesTest, ThePageFollowsAServerAnotherInstanceStartsAndStops) {
    // Any waits of the background look cost no real time.
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    TTestServer a = AddServer("Appl", {.Sessions = {"1;Ann;Active;x"}});
    Fake().Raise("FormServices_Init");
    Fake().Raise("DLS_ServiceDataList_OnInitGrid", {{"Table", "sdgServicesList"}});
    Fake().Raise("FormServices_spbSrvRefresh_OnClick", {{"sdgServicesList._Row", "0"}});
    // A double click sets the buttons for the stopped row.
    Fake().Raise("FormServices_sdgServicesList_OnDLClick", {{"sdgServicesList._Row", "0"}});
    ASSERT_EQ(ServiceList->Server(0)->RunState, tool::kRunStopped);
    EXPECT_EQ(Fake().Properties["spbStartAppl.Enabled"], "1");
    // Waits for the background look, clears the last redraw, then lets the grid ask, so each check
    // sees only that look's changes.
    const auto poll = [&] {
        ServiceList->WaitForLook();  // the look beside the page, after the change
        Fake().Properties.erase("ServiceDataList._RefreshData");
        Fake().Raise("DLS_ServiceDataList_OnGetData",
                     {{"BeginRow", "1"}, {"Count", "0"}, {"Col", "8"}});
    };

    // Started outside the page, as another instance would.
    StartAsApplication(a);  // as another instance starts it
    poll();
    EXPECT_EQ(Fake().Properties["ServiceDataList._RefreshData"], "0<|>1");
    EXPECT_EQ(ServiceList->Server(0)->RunState, tool::kRunApplication);
    EXPECT_EQ(Fake().Properties["spbStartAppl.Enabled"], "0");
    EXPECT_EQ(Fake().Properties["spbStop.Enabled"], "1");
    // The count follows the state, so it is awaited separately.
    ServiceList->WaitForCounts();
    EXPECT_EQ(u3::GetField(Cell("ServiceDataList", "sdgServicesList", 0, 4, 8), 0, "^^"),
              "Running");
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", 0, 7, 8), "1");

    // Stopped outside the page.
    const uint32_t pid = u3::FindProcessId(a.Exe);  // as another instance stops it
    ASSERT_TRUE(platform::Processes().RequestClose(pid));
    ASSERT_TRUE(WaitFor([&] { return !platform::Processes().IsRunning(pid); }));
    poll();
    EXPECT_EQ(Fake().Properties["ServiceDataList._RefreshData"], "0<|>1");
    EXPECT_EQ(ServiceList->Server(0)->RunState, tool::kRunStopped);
    EXPECT_EQ(Fake().Properties["spbStartAppl.Enabled"], "1");
    EXPECT_EQ(u3::GetField(Cell("ServiceDataList", "sdgServicesList", 0, 4, 8), 0, "^^"),
              "Stopped");
    // A stopped server shows zero sessions.
    EXPECT_EQ(Cell("ServiceDataList", "sdgServicesList", 0, 7, 8), "0");
    // Nothing changed since: a request shows nothing anew.
    poll();
    // A look that finds no change sends no redraw.
    EXPECT_EQ(Fake().Properties.count("ServiceDataList._RefreshData"), 0u);
}

// A program of the server's name that is not its program is not the server: the row shows it
// stopped, and a Stop that finds no process of the server's program ends nothing and says so.
TEST_F(ServicesTest, AProgramOfTheServersNameIsNotTheServerAndStopSaysSo) {
    // A copy of the same program under the same file name in another folder runs; the page must
    // not take it for the server.
    TTestServer a = AddServer("Appl");
    const std::string other = Root + "/other/Appl";
    std::filesystem::create_directories(Root + "/other");
    std::filesystem::copy_file(PLUGIN_SERVER_PATH, other);
    // It gets its own port, so it never collides with the server's.
    const uint32_t impostor = platform::Processes().Start(
        other, {"/a", "/q", "--port", std::to_string(testsupport::FreePort())});
    // Waits until its program path can be read.
    ASSERT_TRUE(WaitFor([&] { return platform::Processes().ExecutablePath(impostor) == other; }));
    Fake().Raise("FormServices_Init");
    Fake().Raise("FormServices_spbSrvRefresh_OnClick", {{"sdgServicesList._Row", "0"}});
    ASSERT_EQ(ServiceList->Count(), 1);
    // A process of the same name but another program file is not the server.
    EXPECT_EQ(ServiceList->Server(0)->RunState, tool::kRunStopped);
    // A list read before says the server runs under the other program's process.
    ServiceList->Server(0)->RunState = tool::kRunApplication;
    ServiceList->Server(0)->ProcessId = impostor;
    Fake().Messages.clear();
    Fake().Raise("FormServices_spbStop_OnClick", {{"sdgServicesList._Row", "0"}});
    // The other program keeps running.
    EXPECT_TRUE(platform::Processes().IsRunning(impostor));
    EXPECT_EQ(ServiceList->Server(0)->RunState, tool::kRunStopped);
    ASSERT_EQ(Fake().Messages.size(), 1u);
    // The message names the program path where no process was found.
    EXPECT_THAT(Fake().Messages.front(),
                HasSubstr("Could not stop Appl: no process runs its program " + a.Exe));
    // Ended and awaited so no process outlives the test.
    platform::Processes().RequestClose(impostor);
    platform::Processes().Wait(impostor);
}
