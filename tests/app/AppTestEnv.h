// A fresh installation per test: a temporary application home with the start-up and suite
// configuration files and a production and a demo forms database (copied from templates made
// once per process), the application object and its session, and the fake client.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeClient.h"
#include "GUIUser.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "g3Serv.h"
#include "u3Logger.h"
#include "u3Utils.h"

namespace apptest {

// The folder of this process's templates and lock files (removed at exit).
inline const std::string& ProcessDir() {
    static testsupport::TempDir dir("e3app");
    return dir.path();
}

// An instance at its login window in a process of its own, beside a test in the installation
// `root` (test_login_window.cpp).
int RunLoginWindowChild(const std::string& root);

inline void PrepareDatabaseEngine() {
    d3::PrepareEmbeddedEngine(ProcessDir() + "/lock");
}

// An empty forms database made once per process.
inline const std::string& TemplateDatabase() {
    static const std::string path = [] {
        std::string p = ProcessDir() + "/template.fdb";
        const d3::DatabaseSettings& a = d3::DatabaseSettings::Get();
        d3::CreateFormsDatabase(p, a.UserName, a.Password);
        return p;
    }();
    return path;
}

// Runs SQL on a database file outside the session.
inline void Exec(const std::string& db, const std::string& sql, const d3::ParamList& params = {}) {
    d3::TLocalDataSet c;
    c.DatabaseName = db;
    ASSERT_TRUE(c.Connect()) << db;
    ASSERT_TRUE(c.ExecSQL(sql, params)) << sql;
    c.Disconnect();
}

// An administrator (type 4, group 30000) or another user.
inline void AddUser(const std::string& db, int uid, const std::string& name,
                    const std::string& digest, bool nullDigest = false, int type = 4,
                    int disabled = 0, bool admin = true) {
    Exec(db,
         "INSERT INTO EUSERS (UID, UNAME, UTYPE, UDISABLED, UP) VALUES (:UID, :UNAME, :UTYPE, "
         ":UDISABLED, :UP)",
         {{"UID", d3::Value(uid)},
          {"UNAME", d3::Value(name)},
          {"UTYPE", d3::Value(type)},
          {"UDISABLED", d3::Value(disabled)},
          {"UP", nullDigest ? d3::Value() : d3::Value(digest)}});
    if (admin)
        Exec(db, "INSERT INTO UINHERIT (UID, UIDP) VALUES (:UID, 30000)",
             {{"UID", d3::Value(uid)}});
}

// Logins required (UID 0 row) or not.
inline void RequireLogin(const std::string& db, bool required) {
    Exec(db,
         std::string("UPDATE EUSERS SET UDISABLED = ") + (required ? "0" : "1") + " WHERE UID = 0");
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Root = testsupport::MakeTempDir("e3apptest");
        ASSERT_FALSE(Root.empty());
        namespace fs = std::filesystem;
        for (const char* d : {"/bin", "/config/tfm", "/config/images", "/data/temp", "/suite"})
            fs::create_directories(Root + d);
        Production = Root + "/data/prod.fdb";
        Demo = Root + "/data/demo.fdb";
        fs::copy_file(TemplateDatabase(), Production);
        fs::copy_file(TemplateDatabase(), Demo);
        u3::SetExeFileName(Root + "/bin/e3admin");
        u3::AppLogger().SetFileName(Root + "/bin/e3admin_ext.log");
    }

    // Makes the application object and the session (after the test set up its files).
    void Start() {
        testsupport::WriteAll(
            Root + "/config/e3admin.conf",
            "[Location]\nFMConfigFile=" + Root + "/suite/suite.ini\n" + ConfigExtra);
        testsupport::WriteAll(Root + "/suite/suite.ini",
                              "[General]\nDefault Language=" + Language +
                                  "\n[Location]\nDataBaseProduction=" + Production +
                                  "\nDataBaseDemo=" + Demo + "\n" + SuiteExtra);
        App = std::make_unique<tool::TExampleApplication>();
        g3::SetServerApplication(App.get());
        Session = std::make_unique<tool::TUser>();
        Client = std::make_unique<g3test::TFakeClient>(*Session);
    }

#ifdef E3_LANG_APP_DICT
    // The same in Portuguese, with the shipped dictionary in the installation.
    void StartInPortuguese() {
        std::filesystem::copy_file(E3_LANG_APP_DICT, Root + "/config/e3admin.lgf",
                                   std::filesystem::copy_options::overwrite_existing);
        Language = "pt";
        Start();
    }
#endif

    // Ends the session and the application object with its languages, for a Start() afresh.
    void Stop() {
        Client.reset();
        Session.reset();
        g3::SetServerApplication(nullptr);
        if (App) App->DoneLanguages();
        App.reset();
        g3::ClearWordCache();
    }

    void TearDown() override {
        Client.reset();
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
        u3::SetExeFileName("");
        testsupport::RemoveTree(Root);
    }

    std::string ProcessLog() const { return testsupport::ReadAll(Root + "/bin/e3admin_ext.log"); }
    std::string SessionLogs() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Root + "/log", ec))
            all += testsupport::ReadAll(e.path().string());
        return all;
    }

    std::string Root, Production, Demo;
    std::string ConfigExtra, SuiteExtra;
    std::string Language = "en";
    std::unique_ptr<tool::TExampleApplication> App;
    std::unique_ptr<tool::TUser> Session;
    std::unique_ptr<g3test::TFakeClient> Client;
};

}  // namespace apptest
