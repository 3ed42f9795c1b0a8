// A fresh installation with stand-in plug-in servers: the suite configuration, one folder per
// server with its own copy of the stand-in program, its ini and its sessions, a service registry
// and a window-caption folder of the test's own, and an initialised session with its fake client.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestEnv.h"
#include "Fakes.h"
#include "FrmApplUsers.h"
#include "FrmServices.h"
#include "FrmUnlock.h"
#include "LibLocks.h"
#include "LibServices.h"
#include "LibUsers.h"
#include "NetSupport.h"
#include "Processes.h"
#include "Services.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "u3ProcUtils.h"
#include "u3ServUtils.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace srvtest {

struct TTestServer {
    std::string Name;
    std::string Exe;
    std::string Ini;
    int Port = 0;
    std::string ServiceName;
    std::string DisplayName;
};

struct TServerOptions {
    bool Activated = true;
    bool Mandatory = false;
    // Lines "id;user info;state;log" of its sessions.
    std::vector<std::string> Sessions;
    // Extra program arguments when run as a service.
    std::string ServiceArgs;
};

class ServersTest : public g3test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Suite = Root + "/suite/suite.ini";
        std::filesystem::create_directories(Root + "/suite");
        WriteConfig("[Location]\r\nFMConfigFile=" + Suite + "\r\n");
        FMService = "EMALVORIN_FM_" + std::to_string(getpid()) + "_Service";
        u3::WriteIniString(Suite, "General", "ServiceName", FMService);
        Registry = std::make_unique<platform::ScopedServices>(
            platform::MakePosixServices(Root + "/services"));
        setenv("E3_WINDOW_DIR", (Root + "/windows").c_str(), 1);
        platform::SetWindowRegistryDir(Root + "/windows");
        ServiceList = std::make_unique<tool::TServiceDataList>(Client().SessionRef());
    }

    void TearDown() override {
        for (const auto& s : Servers) {
            if (u3::IsServiceRegistred(s.ServiceName)) u3::StopService(s.ServiceName);
            for (int round = 0; round < 5; ++round) {
                const uint32_t pid = u3::FindProcessId(s.Exe);
                if (!pid) break;
                platform::Processes().RequestClose(pid);
                testsupport::WaitFor([&] { return !platform::Processes().IsRunning(pid); }, 5000);
            }
        }
        LockList.reset();
        UsersList.reset();
        ServiceList.reset();
        Database.reset();
        Registry.reset();
        platform::SetWindowRegistryDir("");
        EngineTest::TearDown();
    }

    // The fake client of the one session (made on first use).
    struct TClientRef {
        g3test::TFakeClient& Fake;
        g3::TServerUser& Session;
        g3::TServerUser& SessionRef() { return Session; }
    };
    TClientRef Client() {
        if (Clients.empty()) {
            StartApp();
            App->AddForm<tool::TFormServices>(
                "FormServices", [this](g3::TServerUser&) { return ServiceList.get(); });
            App->AddForm<tool::TFormApplUsers>(
                "FormApplUsers", [this](g3::TServerUser&) { return UsersList.get(); });
            App->AddForm<tool::TFormUnlock>("FormUnlock",
                                            [this](g3::TServerUser&) { return LockList.get(); });
            Ready();
        }
        return {*Clients.back(), Session()};
    }
    g3test::TFakeClient& Fake() { return Client().Fake; }

    // A server with its own program copy, ini and sessions, listed in the suite configuration
    // (or, for the file manager, being the suite configuration's own server).
    TTestServer AddServer(const std::string& name, const TServerOptions& o = {},
                          bool fileManager = false) {
        TTestServer s;
        s.Name = name;
        const std::string dir = Root + "/srv/" + name;
        std::filesystem::create_directories(dir);
        s.Exe = dir + "/" + name;
        std::filesystem::copy_file(PLUGIN_SERVER_PATH, s.Exe);
        s.Ini = fileManager ? Suite : s.Exe + ".ini";
        s.Port = testsupport::FreePort();
        s.ServiceName = fileManager ? FMService : "EMALVORIN_" + name + "_Service";
        s.DisplayName = "E-MALVORIN " + name + " Server";
        u3::TIniFile ini(s.Ini);
        ini.WriteString("General", "CorbaPort", std::to_string(s.Port));
        ini.WriteString("General", "Application Name", name);
        ini.WriteString("General", "ServiceName", s.ServiceName);
        ini.WriteString("General", "ServiceDisplayName", s.DisplayName);
        ini.WriteString("General", "Activated", o.Activated ? "1" : "0");
        ini.WriteString("General", "Mandatory", o.Mandatory ? "1" : "0");
        ini.WriteString("Location", "ExeName", s.Exe);
        ini.UpdateFile();
        std::string sessions;
        for (const auto& line : o.Sessions) sessions += line + "\n";
        testsupport::WriteAll(s.Exe + ".sessions", sessions);
        if (fileManager)
            ServiceArgsOf[s.Name] = " --ini " + s.Ini + " --sessions-file " + s.Exe +
                                    ".sessions --repository-id IDL:FFMGUIEngineFactory:3.0";
        else
            ServiceArgsOf[s.Name] = "";
        ServiceArgsOf[s.Name] += o.ServiceArgs;
        if (!fileManager) u3::WriteIniString(Suite, "eVUK Applications", name, s.Ini);
        Servers.push_back(s);
        return s;
    }

    // Registers the server's service (stopped).
    void RegisterService(const TTestServer& s) {
        platform::ServiceConfig cfg;
        cfg.name = s.ServiceName;
        cfg.displayName = s.DisplayName;
        cfg.binaryPath = s.Exe;
        cfg.args = u3::SplitParameters("--service" + ServiceArgsOf[s.Name]);
        platform::Services().Create(cfg);
    }

    void StartAsService(const TTestServer& s) {
        RegisterService(s);
        ASSERT_TRUE(u3::StartService(s.ServiceName, "", "", u3::kStartTypeKeep, false));
        ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::Accepts(s.Port); }));
    }

    // Started the way the page starts an application, with extra arguments; waits until it
    // serves unless told otherwise (a second instance on another port).
    void StartAsApplication(const TTestServer& s, const std::vector<std::string>& extra = {},
                            bool waitUntilServing = true) {
        std::vector<std::string> args = {"/a", "/q"};
        args.insert(args.end(), extra.begin(), extra.end());
        platform::Processes().Start(s.Exe, args);
        if (waitUntilServing) {
            ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::Accepts(s.Port); }));
        }
    }

    bool Running(const TTestServer& s) { return u3::FindProcessId(s.Exe) != 0; }

    // The row of a server in the services list; -1 when not listed.
    int RowOf(const TTestServer& s) {
        for (int i = 0; i < ServiceList->Count(); ++i)
            if (ServiceList->Server(i)->ExePath == s.Exe) return i;
        return -1;
    }

    // A fresh forms database in the installation, and the session's connection to it.
    std::string MakeDatabase() {
        const std::string path = Root + "/forms.fdb";
        d3::CreateFormsDatabase(path, d3::DatabaseSettings::Get().UserName,
                                d3::DatabaseSettings::Get().Password);
        Database = std::make_unique<d3::TLocalDataSet>();
        Database->DatabaseName = path;
        return path;
    }

    // One cell of a grid, as the client receives it.
    std::string Cell(const std::string& list, const std::string& grid, int row, int col, int cols) {
        Fake().Raise("DLS_" + list + "_OnInitGrid", {{"Table", grid}});
        Fake().Raise(
            "DLS_" + list + "_OnGetData",
            {{"BeginRow", std::to_string(row)}, {"Count", "1"}, {"Col", std::to_string(cols)}});
        const std::string page = Fake().Properties[list + ".TempData"];
        return u3::GetField(page, col, ">|<");
    }

    std::string Suite;
    std::string FMService;
    std::vector<TTestServer> Servers;
    std::map<std::string, std::string> ServiceArgsOf;
    std::unique_ptr<platform::ScopedServices> Registry;
    std::shared_ptr<d3::TLocalDataSet> Database;
    std::unique_ptr<tool::TServiceDataList> ServiceList;
    std::shared_ptr<tool::TUsersDataList> UsersList;
    std::unique_ptr<tool::TLockDataList> LockList;
};

}  // namespace srvtest
