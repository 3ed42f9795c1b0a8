// The session: folder paths, resource file names, its temporary folders, the database switch
// and the count of filed applications restoring the connection, the main window's pages and
// keys, the about window.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "AppTestEnv.h"
#include "DatabaseSupport.h"
#include "FrmTools.h"
#include "g3ClientConsts.h"
#include "g3Paths.h"

using apptest::AppTest;
using apptest::Exec;

TEST_F(AppTest, FolderPathsEndOnMissingRowsAndCycles) {
    Exec(Production,
         "INSERT INTO EUSERS (UID, UNAME, UTYPE, UIDPARENT) VALUES (60001, 'Clients', 6, 50003)");
    Exec(Production,
         "INSERT INTO EUSERS (UID, UNAME, UTYPE, UIDPARENT) VALUES (60002, 'Renewals', 6, 60001)");
    // Two folders that name each other as parent, and one that names itself.
    Exec(Production,
         "INSERT INTO EUSERS (UID, UNAME, UTYPE, UIDPARENT) VALUES (60010, 'A', 6, 60011)");
    Exec(Production,
         "INSERT INTO EUSERS (UID, UNAME, UTYPE, UIDPARENT) VALUES (60011, 'B', 6, 60010)");
    Exec(Production,
         "INSERT INTO EUSERS (UID, UNAME, UTYPE, UIDPARENT) VALUES (60012, 'C', 6, 60012)");
    Start();
    Client->Init();
    EXPECT_EQ(tool::GetFolderPath(*Session, 60002), "Pasta Padr\u00e3o\\Clients\\Renewals");
    EXPECT_EQ(tool::GetFolderPath(*Session, 99999), "");
    EXPECT_EQ(tool::GetFolderPath(*Session, 0), "");
    EXPECT_EQ(tool::GetFolderPath(*Session, 60010), "B\\A");
    EXPECT_EQ(tool::GetFolderPath(*Session, 60012), "C");

    Session->ImportDestFolderId = 60002;
    Session->UpdateImportFolderName();
    EXPECT_EQ(Session->ImportDestFolderName, "Pasta Padr\u00e3o\\Clients\\Renewals");
    Session->ImportDestFolderId = 99999;
    Session->UpdateImportFolderName();
    EXPECT_EQ(Session->ImportDestFolderId, -1);
    EXPECT_EQ(Session->ImportDestFolderName, "");
}

TEST_F(AppTest, ResourceNamesWithFoldersAreRefused) {
    testsupport::WriteAll(Root + "/config/tfm/FrmX.tfm", "{\r\n}");
    testsupport::WriteAll(Root + "/config/images/Pic.png", "png");
    testsupport::WriteAll(Root + "/config/secret.tfm", "{\r\n}");
    Start();
    EXPECT_EQ(Session->GetFormFileName("FrmX"), Root + "/config/tfm/FrmX.tfm");
    EXPECT_EQ(Session->GetImageFileName("Pic"), Root + "/config/images/Pic.png");
    EXPECT_EQ(Session->GetFormFileName("Missing"), "");
    for (const char* bad : {"../secret", "..", "a/b", "a\\b", "", "..\\secret", "x..y"}) {
        EXPECT_EQ(Session->GetFormFileName(bad), "") << bad;
        EXPECT_EQ(Session->GetImageFileName(bad), "") << bad;
    }
    // The engine's delivery answers nothing for them either.
    EXPECT_EQ(Session->IGetFile("../secret", "Form"), "snil");
}

TEST_F(AppTest, TemporaryFoldersGoAtTheEndAndNothingOutside) {
    Start();
    const std::string engineDir = Session->TempDir();
    Client->Init();
    const std::string dir = Session->SessionTempDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(g3::IsPathInside(dir, g3::GetTempDir()));
    EXPECT_NE(dir, engineDir);
    // A file of the session, and a link to a file outside that must survive.
    testsupport::WriteAll(dir + "work.tmp", "x");
    testsupport::WriteAll(Root + "/outside.txt", "keep");
    ::symlink((Root + "/outside.txt").c_str(), (dir + "link.tmp").c_str());
    Client->Raise(g3::client::OnClientDone);
    EXPECT_FALSE(std::filesystem::exists(u3::ExcludeSlash(dir)));
    EXPECT_TRUE(std::filesystem::exists(Root + "/outside.txt"));
    EXPECT_EQ(Session->SessionTempDir(), "");
    const std::string options = Session->Options().DatabaseFolder;
    ASSERT_FALSE(options.empty());
    EXPECT_TRUE(u3::DirectoryExists(options));
    Client.reset();
    Session.reset();
    EXPECT_FALSE(std::filesystem::exists(options));
    EXPECT_FALSE(std::filesystem::exists(u3::ExcludeSlash(engineDir)));
    EXPECT_TRUE(std::filesystem::exists(Root + "/data/temp"));
}

// The session of a process that ends with it (the program's module made for such a process):
// its end closes the database while it removes the session's folders, and once the end is over
// the database is closed and every folder of the session is gone, the option folders among them
// (a session of a process that goes on keeps those until it is destroyed), nothing outside.
TEST_F(AppTest, TheEndOfAnEndingProcessesSessionClosesItsDatabaseAndRemovesAllItsFolders) {
    Start();
    // The module remembers that the process ends with its session; the test's session is made
    // beside it and keeps the test's application.
    const auto endingProcess = [this](bool ends) {
        tool::CreateApplicationModule(ends);
        tool::FreeApplicationModule();
        g3::SetServerApplication(App.get());
    };
    endingProcess(true);
    struct TBack {
        std::function<void()> Undo;
        ~TBack() { Undo(); }
    } back{[&] { endingProcess(false); }};
    Client->Init();
    Client->Raise("FMFrmAccess_OnShow");
    ASSERT_TRUE(Session->FinishConnect());
    ASSERT_TRUE(Session->Connection().Connected());
    const std::string dir = Session->SessionTempDir();
    const std::string database = Session->Options().DatabaseFolder;
    const std::string work = Session->Options().WorkFolder;
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(u3::DirectoryExists(database));
    ASSERT_TRUE(u3::DirectoryExists(work));
    testsupport::WriteAll(Root + "/outside.txt", "keep");
    testsupport::WriteAll(u3::IncludeSlash(work) + "job.tmp", "x");
    ASSERT_EQ(::symlink((Root + "/outside.txt").c_str(),
                        (u3::IncludeSlash(database) + "link.tmp").c_str()),
              0);
    Client->Raise(g3::client::OnClientDone);
    EXPECT_FALSE(Session->Connection().Connected());
    for (const std::string& gone : {dir, database, work})
        EXPECT_FALSE(std::filesystem::exists(u3::ExcludeSlash(gone))) << gone;
    EXPECT_EQ(testsupport::ReadAll(Root + "/outside.txt"), "keep");
    Client.reset();
    Session.reset();
    EXPECT_TRUE(std::filesystem::exists(Root + "/data/temp"));
}

TEST_F(AppTest, SwitchToAMissingDatabaseKeepsTheSessionOnItsDatabase) {
    apptest::RequireLogin(Production, true);
    std::filesystem::remove(Demo);
    Start();
    Client->Init();
    Client->Raise("FMFrmAccess_OnShow");
    ASSERT_TRUE(Session->Connection().Connected());
    Client->Raise("FMFrmAccess_rbnDemo_OnChange", {{"rbnDemo.Checked", "1"}});
    EXPECT_EQ(Session->Connection().DatabaseName, Production);
    EXPECT_TRUE(Session->Connection().Connected());
    EXPECT_TRUE(Session->Options().LoginRequired);
    // The window shows the database the session kept.
    EXPECT_EQ(Client->Properties["rbnDemo.Checked"], "0");
    EXPECT_EQ(Client->Properties["rbnProduction.Checked"], "1");
    EXPECT_FALSE(Session->CheckAdminLogin("Administrator", "wrong"));

    // A closed connection only changes its name.
    Session->Connection().Disconnect();
    EXPECT_NO_THROW(tool::SwitchDatabase(Session->Connection(), true, Session->Options()));
    EXPECT_EQ(Session->Connection().DatabaseName, Demo);
    EXPECT_FALSE(Session->Connection().Connected());
}

TEST_F(AppTest, FiledApplicationsCountRestoresTheConnection) {
    // One filed application of a procedure that is not installed, one in folder 50001.
    Exec(Demo, "INSERT INTO PATAPPL (APPLSEQNO, FORMAPPL, APPSTATUS) VALUES (1, 7, 'C')");
    Exec(Demo, "INSERT INTO FORMS (FORMID, APPLSEQNO, FORMTYP, FOLDERID) VALUES (1, 1, 1, 50003)");
    Exec(Production, "INSERT INTO PATAPPL (APPLSEQNO, FORMAPPL, APPSTATUS) VALUES (1, 7, 'C')");
    Exec(Production,
         "INSERT INTO FORMS (FORMID, APPLSEQNO, FORMTYP, FOLDERID) VALUES (1, 1, 1, 50001)");
    Start();
    d3::TLocalDataSet& db = Session->Connection();
    ASSERT_FALSE(db.Connected());
    EXPECT_TRUE(Session->HasFiledApplications(Demo));
    EXPECT_EQ(db.DatabaseName, Production);
    EXPECT_TRUE(db.Connected());
    db.Disconnect();
    EXPECT_THROW(Session->HasFiledApplications(Root + "/data/none.fdb"), std::exception);
    EXPECT_EQ(db.DatabaseName, Production);
    EXPECT_TRUE(db.Connected());
    EXPECT_FALSE(Session->HasFiledApplications(Production));
}

TEST_F(AppTest, ClientDoneFreesTheWindowsInOrder) {
    Start();
    Client->Init();
    Client->Replies.clear();
    Client->Raise(g3::client::OnClientDone);
    ASSERT_FALSE(Client->Replies.empty());
    std::vector<std::string> targets;
    for (const auto& [t, v] : g3test::ParseReply(Client->Replies.front())) targets.push_back(t);
    EXPECT_EQ(targets, (std::vector<std::string>{"FormSplash._Free", "FMFrmAccess._Free",
                                                 "FormTools._Free"}));
    EXPECT_FALSE(Session->Connection().Connected());
}

// The designated states are saved at the end from the live-update page; a session that never
// showed that page leaves the saved ones as they are.
TEST_F(AppTest, DesignatedStatesAreSavedOnlyFromAShownPage) {
    SuiteExtra = "[Countries]\nBR= \nAT= \n";
    std::filesystem::copy_file(std::string(E3_RESOURCE_DIR) + "/config/tfm/FrmLiveUpdate.tfm",
                               Root + "/config/tfm/FrmLiveUpdate.tfm");
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "page shown" : "page never shown");
        Start();
        Client->Init();
        Client->Raise("FormTools_OnCreate");
        if (shown) Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "7"}});
        Client->Replies.clear();
        Client->Raise(g3::client::OnClientDone);
        EXPECT_EQ(std::count(Client->Raised.begin(), Client->Raised.end(),
                             "FormLiveUpdate_SaveCountryList"),
                  shown ? 1 : 0);
        if (!shown) {
            const std::string suite = testsupport::ReadAll(Root + "/suite/suite.ini");
            EXPECT_NE(suite.find("AT="), std::string::npos) << suite;
        }
        Client.reset();
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
    }
}

// Two sessions of one application each keep their own emptying dialog: a session's "Yes"
// empties what that session chose, whatever another session chose meanwhile.
TEST_F(AppTest, EachSessionEmptiesTheDatabaseItChose) {
    for (const std::string& db : {Production, Demo})
        Exec(db, "INSERT INTO CONTACT (ID_CONTACT) VALUES (1)");
    Start();
    Client->Init();
    tool::TUser second;
    g3test::TFakeClient secondClient(second);
    secondClient.Init("bob");
    // Both ask and neither has said "Yes" yet: the first keeps the address book of the
    // production database, the second keeps nothing of the demo database.
    Client->MessageAnswers = {1};
    Client->Raise("FormEmptyDB_sbtnOk_OnClick",
                  {{"rbtneVUK.Checked", "1"}, {"cbAddressBookNew.Checked", "1"}});
    secondClient.MessageAnswers = {1};
    secondClient.Raise("FormEmptyDB_sbtnOk_OnClick", {{"rbtneVUK.Checked", "0"}});
    EXPECT_EQ(Session->BackupState().Emptying.KeepBits, 4);
    EXPECT_EQ(second.BackupState().Emptying.KeepBits, 0);

    Client->Raise("FormEmptyDB_sbtnOk_OnClick1", {{"ModalResult", "0"}});
    EXPECT_EQ(Session->BackupState().PendingResultMessage,
              "Emptying of production database is done successfully.");
    EXPECT_EQ(second.BackupState().PendingResultMessage, "");
    EXPECT_EQ(testsupport::Count(Production, "SELECT COUNT(*) FROM CONTACT"), 1);
    EXPECT_EQ(testsupport::Count(Demo, "SELECT COUNT(*) FROM CONTACT"), 1);

    secondClient.Raise("FormEmptyDB_sbtnOk_OnClick1", {{"ModalResult", "0"}});
    EXPECT_EQ(second.BackupState().PendingResultMessage,
              "Emptying of demo database is done successfully.");
    EXPECT_EQ(testsupport::Count(Demo, "SELECT COUNT(*) FROM CONTACT"), 0);
    EXPECT_EQ(testsupport::Count(Production, "SELECT COUNT(*) FROM CONTACT"), 1);
}

TEST_F(AppTest, ExportCompleteMessage) {
    Start();
    Client->Init();
    Client->Raise("ExportXmlToFileComplete", {{"ModalResult", "1"}});
    Client->Raise("ExportXmlToFileComplete", {{"ModalResult", "0"}});
    ASSERT_EQ(Client->Messages.size(), 2u);
    EXPECT_NE(Client->Messages[0].find("Export complete"), std::string::npos);
    EXPECT_NE(Client->Messages[1].find("Export failed. Disk full or write-protected."),
              std::string::npos);
}
