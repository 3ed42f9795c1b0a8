// The services page built by the client from its text form inside a host window, its buttons
// clicked through Qt against stand-in servers run as processes; screenshots kept as artefacts.
#include <chrono>
#include <filesystem>
#include <thread>

#include "Fakes.h"
#include "FrmApplUsers.h"
#include "FrmServices.h"
#include "FrmUnlock.h"
#include "LibServices.h"
#include "NetSupport.h"
#include "PageTestEnv.h"
#include "Processes.h"
#include "Services.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "e3DLDrawGrid.h"
#include "factory_mtdORBC.h"
#include "g3ClientPaths.h"
#include "u3ProcUtils.h"
#include "u3Utils.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;

// The services, users and record-lock pages, each opened in the host window by its button.
class PagesTest : public e3test::PageTest {
protected:
    // Builds what every page test needs: a suite file named by the admin config, a service
    // registry and a window folder under Root, and a services list. It then adds the three forms.
    // Their factories read List, Users and Locks each time a page opens. Users and Locks are still
    // null here, so a test must make the one it needs before OpenPage.
    void SetUp() override {
        PageTest::SetUp();
        CopyLayouts({"FrmServices", "FrmApplUsers", "FrmUnlock"});
        Suite = Root + "/suite.ini";
        // The config's FMConfigFile entry points at the suite file, which starts empty; AddServer
        // adds one "eVUK Applications" entry per server.
        e3test::WriteAll(Root + "/config/e3admin.conf",
                         "[Location]\r\nFMConfigFile=" + Suite + "\r\n");
        // The registry is held until TearDown, where it is reset after the data lists and before
        // the window folder is cleared.
        Registry = std::make_unique<platform::ScopedServices>(
            platform::MakePosixServices(Root + "/services"));
        // The same folder goes into the environment, which processes started later inherit, and is
        // also handed to this process directly.
        setenv("E3_WINDOW_DIR", (Root + "/windows").c_str(), 1);
        platform::SetWindowRegistryDir(Root + "/windows");
        List = std::make_unique<tool::TServiceDataList>(*Session);
        App->AddForm<tool::TFormServices>("FormServices",
                                          [this](g3::TServerUser&) { return List.get(); });
        App->AddForm<tool::TFormApplUsers>("FormApplUsers",
                                           [this](g3::TServerUser&) { return Users.get(); });
        App->AddForm<tool::TFormUnlock>("FormUnlock",
                                        [this](g3::TServerUser&) { return Locks.get(); });
        RegisterHostOpen();
        InitSession();
        WriteForm("FormHost", e3test::PageHostForm("Serviços", "660", "360", true));
    }
    // Every server process still running is asked to close before anything else is released; the
    // lists go before the connection that Locks was made with.
    void TearDown() override {
        // FindProcessId gives 0 for a program that is not running, so only servers still up are
        // asked to close.
        for (const auto& exe : Exes)
            if (uint32_t pid = u3::FindProcessId(exe)) {
                platform::Processes().RequestClose(pid);
                // The wait's result is ignored, so a server that outlives the 5000 limit does not
                // fail the test here.
                WaitFor([&] { return !platform::Processes().IsRunning(pid); }, 5000);
            }
        List.reset();
        Locks.reset();
        Users.reset();
        Database.reset();
        Registry.reset();
        platform::SetWindowRegistryDir("");
        PageTest::TearDown();
    }

    // Makes a server as its own copy of the plugin server in Root/srv/<name>/<name>, with an ini
    // file and a sessions file beside it, and lists it in the suite file. AddServer("Alpha", true)
    // gives Root/srv/Alpha/Alpha and Alpha.ini with Activated=1. copy_file throws when the target
    // exists, so a name can be used only once per test.
    std::string AddServer(const std::string& name, bool activated) {
        const std::string dir = Root + "/srv/" + name;
        fs::create_directories(dir);
        const std::string exe = dir + "/" + name;
        fs::copy_file(PLUGIN_SERVER_PATH, exe);
        u3::TIniFile ini(exe + ".ini");
        // The port is chosen now and stored; the server gets it from its ini only when it starts,
        // and the sessions test reads it back from there.
        ini.WriteString("General", "CorbaPort", std::to_string(testsupport::FreePort()));
        ini.WriteString("General", "Application Name", name);
        ini.WriteString("General", "Activated", activated ? "1" : "0");
        ini.WriteString("Location", "ExeName", exe);
        ini.UpdateFile();
        // Two sessions, ids 1 (Ann) and 2 (Bob); the sessions page lists both, and ending row 0
        // leaves id 2.
        e3test::WriteAll(exe + ".sessions", "1;Ann;Active;x\n2;Bob;Active;y\n");
        u3::WriteIniString(Suite, "eVUK Applications", name, exe + ".ini");
        // Recorded so that TearDown closes the server if it is still running.
        Exes.push_back(exe);
        return exe;
    }

    std::shared_ptr<d3::TLocalDataSet> Database;
    std::unique_ptr<tool::TLockDataList> Locks;
    std::unique_ptr<tool::TUsersDataList> Users;
    std::string Suite;
    std::vector<std::string> Exes;
    std::unique_ptr<platform::ScopedServices> Registry;
    std::unique_ptr<tool::TServiceDataList> List;
};

}  // namespace

// Three servers: Alpha activated and stopped, Beta activated and started below, Gamma not
// activated; all three are listed.
TEST_F(PagesTest, ServicesPageStartsAndStopsThroughItsButtons) {
    const std::string stopped = AddServer("Alpha", true);
    const std::string running = AddServer("Beta", true);
    AddServer("Gamma", false);
    // Beta runs before the page opens, so the refresh finds it running and Alpha stays at row 0 as
    // the stopped one.
    platform::Processes().Start(running, {"/a", "/q"});
    ASSERT_TRUE(WaitFor([&] { return u3::FindProcessId(running) != 0; }));

    vcl::TComponent* page = OpenPage(
        {"FrmServices", "FormServices", "FormServices_Init", "FormServices_spbSrvRefresh_OnClick"});
    ASSERT_EQ(Opened, 1);
    ASSERT_NE(page, nullptr) << ProcessLog();
    auto* host = Host;
    ASSERT_EQ(List->Count(), 3);
    auto* start = Button(page, "spbStartAppl");
    auto* stop = Button(page, "spbStop");
    ASSERT_TRUE(start && stop);
    Shot(host, "FormServices");

    // The grid reports row 0 (Alpha, stopped and activated) with every click.
    EXPECT_TRUE(start->Enabled());
    // Row 0 is stopped, so only Start is offered.
    EXPECT_FALSE(stop->Enabled());
    e3test::UserClick(start);
    // The process is found right after the click, with no wait, so the start has already happened
    // when the click returns.
    EXPECT_NE(u3::FindProcessId(stopped), 0u);
    EXPECT_EQ(List->Server(0)->RunState, tool::kRunApplication);
    EXPECT_TRUE(stop->Enabled());
    EXPECT_FALSE(start->Enabled());
    Shot(host, "FormServices_started");
    e3test::UserClick(stop);
    // Ending a process takes time, so its absence is waited for before the row's state is checked.
    EXPECT_TRUE(WaitFor([&] { return u3::FindProcessId(stopped) == 0; }));
    EXPECT_EQ(List->Server(0)->RunState, tool::kRunStopped);
}

// The services grid in a window as wide as the main window at 100 % (960) and as the one fitted
// to a screen of 1600x1000 at 200 % (800 device-independent pixels): every title and every value
// on one line, each title whole; a value wider than its column is cut and shows whole under the
// mouse, a file's path cut at its start.
class ServicesGridLayout : public PagesTest, public ::testing::WithParamInterface<int> {};

// The host form is rewritten with the width under test before OpenPage, so the page is laid out at
// 800 or 960.
TEST_P(ServicesGridLayout, EachTitleAndValueOnOneLineAndACutValueWholeUnderTheMouse) {
    const int width = GetParam();
    WriteForm("FormHost",
              e3test::PageHostForm("Servi\u00e7os", std::to_string(width), "400", true));
    // A long program name and a long application name make cells that can be cut at the narrower
    // width.
    const std::string design = AddServer("IndustrialDesignFilingServer", true);
    u3::WriteIniString(design + ".ini", "General", "Application Name", "Industrial design filing");
    AddServer("Alpha", false);
    vcl::TComponent* page = OpenPage(
        {"FrmServices", "FormServices", "FormServices_Init", "FormServices_spbSrvRefresh_OnClick"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(e3::FindComponentByName(page, "sdgServicesList"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->DataList(), nullptr);
    ASSERT_EQ(List->Count(), 2);
    Shot(Host, "FormServices_" + std::to_string(width));
    grid->PrepareView();
    ASSERT_TRUE(grid->TitleVisible());
    ASSERT_GE(grid->RowCount(), 3);
    // Row 0 is the title and rows 1 and 2 are the two servers; each at the default height means
    // one line.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(grid->RowHeight(r), grid->DefaultRowHeight()) << "row " << r << " at " << width;
    int total = 0;
    // A caption that ShortenTextWithEllipsis returns unchanged fits its title cell whole; the
    // summed widths must also fit the client area.
    for (int c = 0; c < grid->ColCount(); ++c) {
        total += grid->ColWidth(c);
        const std::string caption = grid->Column(c)->Title()->Caption();
        if (caption.empty()) continue;
        EXPECT_EQ(grid->ShortenTextWithEllipsis(caption, grid->CellRect(c, 0), e3::taRightJustify),
                  caption)
            << "title " << c << " at " << width;
    }
    EXPECT_LE(total, grid->ClientWidth());
    // Every cut value of the names and the file shows whole under the mouse.
    int cut = 0;
    // Grid row r is data row r - 1 because of the title row; columns 1 to 3 hold the names and the
    // file.
    for (int r = 1; r < 3; ++r)
        for (int c : {1, 2, 3}) {
            std::string cell, text, second;
            int start = 0, span = 1, fc = -1, bc = -1;
            grid->DataList()->GetCellText(c, r - 1, start, cell);
            // A data-list cell packs text, span, colours and a second text; only the first text is
            // compared.
            e3::ParseDLCell(cell, text, span, fc, bc, second);
            ASSERT_FALSE(text.empty()) << r << "," << c;
            const QRect rect = grid->CellRect(c, r);
            // Unchanged by shortening means it fits, so there is nothing to check under the mouse.
            if (grid->ShortenTextWithEllipsis(text, rect, e3::taRightJustify) == text) continue;
            ++cut;
            // A file is told by its end: its path loses characters at the start.
            if (c == 2) {
                const std::string shown =
                    grid->ShortenTextWithEllipsis(text, rect, grid->Column(c)->DeleteAlign());
                EXPECT_TRUE(shown.starts_with("...") && text.ends_with(shown.substr(3))) << shown;
            }
            // The mouse at the middle of a cut cell must raise a hint holding the whole value.
            grid->GridMouseMove(0, rect.center().x(), rect.center().y());
            EXPECT_TRUE(grid->HintShown()) << text;
            EXPECT_EQ(grid->HintText(), text);
        }
    // Only the 800 width must cut something; at 960 the values may all fit.
    if (width < 960) EXPECT_GT(cut, 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, ServicesGridLayout, ::testing::Values(800, 960));

TEST_F(PagesTest, UnlockPageRemovesALockAfterTheQuestion) {
    const std::string path = Root + "/forms.fdb";
    d3::CreateFormsDatabase(path, d3::DatabaseSettings::Get().UserName,
                            d3::DatabaseSettings::Get().Password);
    Database = std::make_unique<d3::TLocalDataSet>();
    Database->DatabaseName = path;
    ASSERT_TRUE(Database->Connect());
    // Two identical locks, ids 9 and 10; removing row 0 must take 9 and leave 10.
    for (int id : {9, 10})
        ASSERT_TRUE(Database->ExecSQL(
            "INSERT INTO lockinfo (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:ID, :NAME, :ATTR)",
            {{"ID", id}, {"NAME", "PATAPPL"}, {"ATTR", "x\r\n3=\r\n\r\nAnn"}}));
    Locks = std::make_unique<tool::TLockDataList>(*Session, Database);
    vcl::TComponent* page = OpenPage(
        {"FrmUnlock", "FormUnlock", "FormUnlock_Init", "FormUnlock_spbUnlockRefresh_OnClick"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    ASSERT_EQ(Locks->Count(), 2);
    auto* unlock = Button(page, "spbUnlock");
    ASSERT_NE(unlock, nullptr);
    EXPECT_TRUE(unlock->Enabled());
    Shot(Host, "FormUnlock");
    // The grid reports row 0; the administrator answers "Yes".
    Driver.OnMessage = [](vcl::TMessageBoxRequest&) { return 0; };
    e3test::UserClick(unlock);
    // One message only, the question: a successful removal shows nothing after it.
    ASSERT_EQ(Driver.Messages.size(), 1u);
    EXPECT_EQ(Driver.Messages[0].Title, "Question");
    EXPECT_EQ(Driver.Messages[0].Buttons, (std::vector<std::string>{"Yes", "Cancel"}));
    ASSERT_EQ(Locks->Count(), 1);
    EXPECT_EQ(Locks->Locks()[0]->RecordId, "10");
    // Answered "Cancel", nothing goes.
    Driver.OnMessage = [](vcl::TMessageBoxRequest&) { return 1; };
    e3test::UserClick(unlock);
    EXPECT_EQ(Locks->Count(), 1);
    // Answered "Yes" again, the last lock goes and Unlock turns off with the list empty.
    Driver.OnMessage = [](vcl::TMessageBoxRequest&) { return 0; };
    e3test::UserClick(unlock);
    EXPECT_EQ(Locks->Count(), 0);
    EXPECT_FALSE(unlock->Enabled());
}

// The server is started, then the test waits until its port accepts connections, because the page
// reads its sessions over that port.
TEST_F(PagesTest, SessionsPageEndsASessionAfterTheQuestion) {
    const std::string exe = AddServer("Alpha", true);
    platform::Processes().Start(exe, {"/a", "/q"});
    const int port = u3::ReadIniInteger(exe + ".ini", "General", "CorbaPort", 0);
    ASSERT_TRUE(WaitFor([&] { return testsupport::Accepts(port); }));
    Users = std::make_unique<tool::TUsersDataList>(*Session);
    vcl::TComponent* page = OpenPage({"FrmApplUsers", "FormApplUsers", "FormApplUsers_Init",
                                      "FormApplUsers_spbUsersRefresh_OnClick"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    ASSERT_EQ(Users->Count(), 2);
    auto* terminate = Button(page, "spbTerminateUser");
    ASSERT_NE(terminate, nullptr);
    EXPECT_TRUE(terminate->Enabled());
    Shot(Host, "FormApplUsers");
    Driver.OnMessage = [](vcl::TMessageBoxRequest&) { return 0; };
    e3test::UserClick(terminate);
    ASSERT_EQ(Driver.Messages.size(), 1u);
    EXPECT_EQ(Driver.Messages[0].Text,
              "Are you sure you want to disconnect the selected user session?");
    ASSERT_EQ(Users->Count(), 1);
    // The server itself is asked again over its port, so the session is shown to have ended there
    // and not only in the page's list.
    tool::TmtdORBFactory peer("IDL:FPluginGUIEngineFactory:3.0",
                              "inet:localhost:" + std::to_string(port));
    tool::Te3ServerUsersInfo left;
    peer.GetServerUsersInfo(left, "Alpha");
    ASSERT_EQ(left.Count(), 1);
    // Ann (id 1) was row 0 and ended; Bob's id 2 is the only one left.
    EXPECT_EQ(left.Items(0).UserID, "2");
}

// A server that cannot start says why, whether started as an application or as a service: a
// program that is not executable, or one that ends at once (no CORBA port in its ini file). The
// row stays Stopped and the message names the server and the reason the log has.
struct TStartFailure {
    // Used as the server's name and as the test's name, so it must be a valid test name.
    const char* Name;
    // True adds a service named <Name>_Service for the server, so Start goes through the service.
    bool Service;
    // True keeps the program runnable but empties its CorbaPort so that it ends at once; false
    // takes away its run permission.
    bool Executable;
    const char* Message;  // how the message begins
    const char* Reason;   // what it says of the reason (empty: any)
};

class ServerStartFailureTest : public PagesTest,
                               public ::testing::WithParamInterface<TStartFailure> {};

TEST_P(ServerStartFailureTest, StartSaysWhyTheServerDoesNotRun) {
    const TStartFailure& c = GetParam();
    const std::string exe = AddServer(c.Name, true);
    if (c.Executable) {
        // An empty CorbaPort, which makes this server end as soon as it starts.
        u3::WriteIniString(exe + ".ini", "General", "CorbaPort", "");
    } else {
        // The permissions are replaced with owner read and write only, which leaves no execute
        // bit.
        fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_write);
    }
    if (c.Service) {
        const std::string service = std::string(c.Name) + "_Service";
        // The ini names the service, and the list reports it as registered, which is checked
        // against c.Service below.
        u3::WriteIniString(exe + ".ini", "General", "ServiceName", service);
        platform::ServiceConfig cfg;
        cfg.name = service;
        cfg.binaryPath = exe;
        cfg.args = {"--service"};
        platform::Services().Create(cfg);
    }
    vcl::TComponent* page = OpenPage(
        {"FrmServices", "FormServices", "FormServices_Init", "FormServices_spbSrvRefresh_OnClick"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    ASSERT_EQ(List->Count(), 1);
    ASSERT_EQ(List->Server(0)->ServiceRegistred, c.Service);
    auto* start = Button(page, "spbStartAppl");
    ASSERT_TRUE(start && start->Enabled());
    Driver.OnMessage = [](vcl::TMessageBoxRequest&) { return 0; };
    e3test::UserClick(start);
    ASSERT_EQ(Driver.Messages.size(), 1u) << ProcessLog();
    const vcl::TMessageBoxRequest& shown = Driver.Messages[0];
    // The message text is stored in the test report.
    RecordProperty("message", shown.Text);
    EXPECT_EQ(shown.Title, "Error");
    // For "Quits" this is "Could not start the application Quits: ".
    const std::string begins = std::string(c.Message) + c.Name + ": ";
    // rfind from position 0 finds only a match at the start, so this checks that the text begins
    // with it.
    EXPECT_EQ(shown.Text.rfind(begins, 0), 0u) << shown.Text;
    // More than ten characters must follow the prefix, so a reason is present.
    EXPECT_GT(shown.Text.size(), begins.size() + 10) << shown.Text;
    // An empty Reason is found at position 0 of any text, so that case accepts whatever reason is
    // given.
    EXPECT_NE(shown.Text.find(c.Reason), std::string::npos) << shown.Text;
    EXPECT_EQ(u3::FindProcessId(exe), 0u);
    EXPECT_EQ(List->Server(0)->RunState, tool::kRunStopped);
    Shot(Host, std::string("FormServices_failed_") + c.Name);
}

// The last argument names each case after its Name field.
INSTANTIATE_TEST_SUITE_P(
    Servers, ServerStartFailureTest,
    ::testing::Values(
        TStartFailure{"Quits", false, true, "Could not start the application ",
                      "ended right after its start"},
        TStartFailure{"Locked", false, false, "Could not start the application ",
                      "Permission denied"},
        // The service may end before or after its state is read: either reason is the log's.
        TStartFailure{"QuitsService", true, true, "Could not start the service ", ""},
        TStartFailure{"LockedService", true, false, "Could not start the service ",
                      "Permission denied"}),
    [](const ::testing::TestParamInfo<TStartFailure>& info) { return info.param.Name; });
