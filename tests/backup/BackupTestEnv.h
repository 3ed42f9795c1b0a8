// An installation with stand-in plug-in servers (the servers' test installation), forms databases
// copied from one made per test program, and the backup page, log window, emptying dialog and
// history page registered on the session with the state they keep.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "DatabaseSupport.h"
#include "FrmBackup.h"
#include "FrmEmptyDB.h"
#include "FrmHistory.h"
#include "FrmLog.h"
#include "LibDBBackup.h"
#include "LibHistory.h"
#include "ServersTestEnv.h"

namespace bktest {

class BackupPagesTest : public srvtest::ServersTest {
protected:
    static void SetUpTestSuite() {
        TemplateDir = testsupport::MakeTempDir("e3formsdb");
        d3::CreateFormsDatabase(TemplateDir + "/forms.fdb", d3::DatabaseSettings::Get().UserName,
                                d3::DatabaseSettings::Get().Password);
    }
    static void TearDownTestSuite() { testsupport::RemoveTree(TemplateDir); }

    void SetUp() override {
        ServersTest::SetUp();
        Saved = d3::DatabaseSettings::Get();
        BackupDir = Root + "/backup/";
        std::filesystem::create_directories(BackupDir);
    }
    void TearDown() override {
        tool::SetSuiteServerSource(nullptr);
        d3::DatabaseSettings::Get() = Saved;
        Journal.reset();
        HistoryServers.reset();
        Backups.reset();
        ServersTest::TearDown();
    }

    // A forms database of the installation, copied from the template.
    std::string NewDatabase(const std::string& name) {
        const std::string path = Root + "/" + name;
        std::filesystem::copy_file(TemplateDir + "/forms.fdb", path);
        return path;
    }

    // The session with its pages; the production and demo databases made and named.
    g3test::TFakeClient& Pages() {
        if (Backups) return Fake();
        Production = NewDatabase("prod.fdb");
        Demo = NewDatabase("demo.fdb");
        d3::DatabaseSettings::Get().ProductionDatabaseName = Production;
        d3::DatabaseSettings::Get().DemoDatabaseName = Demo;
        Database = std::make_unique<d3::TLocalDataSet>();
        Database->DatabaseName = Production;
        g3::TServerUser& session = Client().Session;
        Backups = std::make_unique<tool::TBackupDataList>(session, BackupDir);
        UsersList = std::make_unique<tool::TUsersDataList>(session);
        State.Backups = Backups;
        State.Users = UsersList;
        State.Connection = Database;
        State.BackupDirectory = [this] { return BackupDir; };
        State.LocalDir = [&session] { return session.TempDir(); };
        State.HasFiledApplications = [this](const std::string&) { return FiledApplications; };
        auto stateOf = [this](g3::TServerUser&) { return &State; };
        App->AddForm<tool::TFormBackup>("FormBackup", stateOf);
        App->AddForm<tool::TFormLog>("FormLog", stateOf);
        EmptyForm = App->AddForm<tool::TFormEmptyDB>("FormEmptyDB", stateOf);
        HistoryServers = std::make_unique<tool::THistoryServiceDataList>(session);
        Journal = std::make_unique<tool::THistoryDataList>(session, Database);
        App->AddForm<tool::TFormHistory>("FormHistory", [this](g3::TServerUser&) {
            return tool::THistoryLists{HistoryServers.get(), Journal.get()};
        });
        return Fake();
    }

    // Runs statements on a database of its own connection.
    void Exec(const std::string& path, const std::vector<std::string>& statements) {
        d3::TLocalDataSet db;
        db.DatabaseName = path;
        ASSERT_TRUE(db.Connect());
        for (const auto& sql : statements) ASSERT_TRUE(db.ExecSQL(sql)) << sql;
        db.Disconnect();
    }
    int Count(const std::string& path, const std::string& sql) {
        return testsupport::Count(path, sql);
    }

    // The values the replies gave one target, in order.
    std::vector<std::string> Said(const std::string& target) {
        std::vector<std::string> values;
        for (const std::string& reply : Fake().Replies)
            for (const auto& [name, value] : g3test::ParseReply(reply))
                if (u3::SameText(name, target)) values.push_back(value);
        return values;
    }

    // The last message box's text (the second field of its value).
    std::string LastMessage() {
        return Fake().Messages.empty() ? std::string()
                                       : u3::GetPipeField(Fake().Messages.back(), 1, "");
    }

    static inline std::string TemplateDir;
    d3::DatabaseSettings Saved;
    std::string BackupDir, Production, Demo;
    bool FiledApplications = false;
    tool::TBackupSession State;
    std::shared_ptr<tool::TBackupDataList> Backups;
    std::unique_ptr<tool::THistoryServiceDataList> HistoryServers;
    std::unique_ptr<tool::THistoryDataList> Journal;
    tool::TFormEmptyDB* EmptyForm = nullptr;
};

}  // namespace bktest
