// The services page built by the client from its text form inside a host window, its buttons
// clicked through Qt against stand-in servers run as processes; screenshots kept as artefacts.
#include <QDir>
#include <QPixmap>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ClientTestEnv.h"
#include "Fakes.h"
#include "FrmServices.h"
#include "LibServices.h"
#include "NetSupport.h"
#include "Processes.h"
#include "Services.h"
#include "e3SpeedButton.h"
#include "g3ClientPaths.h"
#include "u3ProcUtils.h"

namespace {

namespace fs = std::filesystem;

template <class F>
bool WaitFor(F cond, int maxMs = 15000) {
    for (int waited = 0; waited < maxMs; waited += 20) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

// A window holding one page, opened by a button whose handler creates the page's frame.
std::vector<std::string> HostForm() {
    return {"{",
            "Version",
            "0.80",
            "}",
            ";",
            "{",
            "[",
            "ClassName",
            "Te3_ClientForm",
            "Parent",
            "snil",
            "Name",
            "FormHost",
            "Caption",
            "Serviços",
            "Width",
            "660",
            "Height",
            "360",
            "]",
            "[",
            "ClassName",
            "Te3_SpeedButton",
            "Parent",
            "FormHost",
            "Name",
            "spbOpen",
            "Left",
            "0",
            "Top",
            "0",
            "Width",
            "1",
            "Height",
            "1",
            "]",
            "[",
            "ClassName",
            "Te3_Panel",
            "Parent",
            "FormHost",
            "Name",
            "pnlPages",
            "Align",
            "alClient",
            "Caption",
            "snil",
            "]",
            "}",
            ";",
            "{",
            "spbOpen.OnClick",
            "FormHost_Open",
            "TNotifyEvent",
            "}",
            ";",
            "{",
            "}"};
}

class PagesTest : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        for (const char* f : {"FrmServices", "FrmApplUsers", "FrmUnlock"})
            fs::copy_file(std::string(E3_RESOURCE_DIR) + "/config/tfm/" + f + ".tfm",
                          Root + "/config/tfm/" + f + ".tfm");
        for (const auto& e :
             fs::directory_iterator(std::string(E3_RESOURCE_DIR) + "/config/images"))
            if (e.path().extension() == ".png")
                fs::copy_file(e.path(), Root + "/config/img/" + e.path().filename().string());
        Suite = Root + "/suite.ini";
        e3test::WriteAll(Root + "/config/e3admin.conf",
                         "[Location]\r\nFMConfigFile=" + Suite + "\r\n");
        Registry = std::make_unique<platform::ScopedServices>(
            platform::MakePosixServices(Root + "/services"));
        setenv("E3_WINDOW_DIR", (Root + "/windows").c_str(), 1);
        platform::SetWindowRegistryDir(Root + "/windows");
        List = std::make_unique<tool::TServiceDataList>(*Session);
        App->AddForm<tool::TFormServices>("FormServices",
                                          [this](g3::TServerUser&) { return List.get(); });
        Session->RegisterProcedure("FormHost_Open", [this](g3::TServerUser& s) {
            ++Opened;
            s.SetOutput("Client._CreateFrame", g3::TVariant{"FrmServices", "FormServices"});
            s.SetOutput("FormServices.Parent", "pnlPages");
            s.SetOutput("FormServices.Align", "alClient");
            s.ExecuteProcedure("FormServices_Init");
            s.SetOutput("Client._Callback", "FormServices_spbSrvRefresh_OnClick");
        });
        InitSession();
        WriteForm("FormHost", HostForm());
    }
    void TearDown() override {
        for (const auto& exe : Exes)
            if (uint32_t pid = u3::FindProcessId(exe)) {
                platform::Processes().RequestClose(pid);
                WaitFor([&] { return !platform::Processes().IsRunning(pid); }, 5000);
            }
        List.reset();
        Registry.reset();
        platform::SetWindowRegistryDir("");
        ClientTest::TearDown();
    }

    std::string AddServer(const std::string& name, bool activated) {
        const std::string dir = Root + "/srv/" + name;
        fs::create_directories(dir);
        const std::string exe = dir + "/" + name;
        fs::copy_file(PLUGIN_SERVER_PATH, exe);
        u3::TIniFile ini(exe + ".ini");
        ini.WriteString("General", "CorbaPort", std::to_string(testsupport::FreePort()));
        ini.WriteString("General", "Application Name", name);
        ini.WriteString("General", "Activated", activated ? "1" : "0");
        ini.WriteString("Location", "ExeName", exe);
        ini.UpdateFile();
        e3test::WriteAll(exe + ".sessions", "1;Ann;Active;x\n2;Bob;Active;y\n");
        u3::WriteIniString(Suite, "eVUK Applications", name, exe + ".ini");
        Exes.push_back(exe);
        return exe;
    }

    e3::Te3_SpeedButton* Button(vcl::TComponent* root, const std::string& name) {
        return vcl::As<e3::Te3_SpeedButton>(e3::FindComponentByName(root, name));
    }

    void Shot(vcl::TControl* form, const std::string& name) {
        QCoreApplication::processEvents();
        QPixmap shot = form->Peer()->grab();
        QDir().mkpath(E3_TEST_ARTEFACT_DIR);
        shot.save(QString::fromStdString(std::string(E3_TEST_ARTEFACT_DIR) + "/" + name + ".png"),
                  "PNG");
    }

    int Opened = 0;
    std::string Suite;
    std::vector<std::string> Exes;
    std::unique_ptr<platform::ScopedServices> Registry;
    std::unique_ptr<tool::TServiceDataList> List;
};

}  // namespace

TEST_F(PagesTest, ServicesPageStartsAndStopsThroughItsButtons) {
    const std::string stopped = AddServer("Alpha", true);
    const std::string running = AddServer("Beta", true);
    AddServer("Gamma", false);
    platform::Processes().Start(running, {"/a", "/q"});
    ASSERT_TRUE(WaitFor([&] { return u3::FindProcessId(running) != 0; }));

    auto* host = Client->OpenForm("FormHost", "FormHost");
    ASSERT_NE(host, nullptr);
    Client->SetCurrentForm(host);
    host->SetVisible(true);
    // What the main window does when it builds its pages.
    auto open = e3::TClientSender::CreateNamed("FormHost_Open");
    open->BuildMessage();
    open->SendEvent();
    ASSERT_EQ(Opened, 1);
    auto* page = Client->Frames().Find("FormServices");
    ASSERT_NE(page, nullptr) << ProcessLog() << e3test::ReadAll(Session->Logger().FileName());
    ASSERT_EQ(List->Count(), 3);
    auto* start = Button(page, "spbStartAppl");
    auto* stop = Button(page, "spbStop");
    ASSERT_TRUE(start && stop);
    Shot(host, "FormServices");

    // The grid reports row 0 (Alpha, stopped and activated) with every click.
    EXPECT_TRUE(start->Enabled());
    EXPECT_FALSE(stop->Enabled());
    e3test::UserClick(start);
    EXPECT_NE(u3::FindProcessId(stopped), 0u);
    EXPECT_EQ(List->Server(0)->RunState, tool::kRunApplication);
    EXPECT_TRUE(stop->Enabled());
    EXPECT_FALSE(start->Enabled());
    Shot(host, "FormServices_started");
    e3test::UserClick(stop);
    EXPECT_TRUE(WaitFor([&] { return u3::FindProcessId(stopped) == 0; }));
    EXPECT_EQ(List->Server(0)->RunState, tool::kRunStopped);
}
