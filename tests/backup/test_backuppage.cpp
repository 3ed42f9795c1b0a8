// The backup page and its log window driven event by event as the client raises them: the
// connected-sessions refusal, a backup and a restore of the demo database with the suite's
// servers stopped around the work, deleting a backup set, rows outside the list, a missing
// backup directory, a backup folder on another kind of drive and a full drive; a job that waits
// for another one.
#include <gmock/gmock.h>

#include <algorithm>

#include "BackupTestEnv.h"
#include "LibDBJobLock.h"
#include "g3Paths.h"

using namespace bktest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr const char* kRow = "FormBackup.sdgBackupList._Row";

}  // namespace

TEST_F(BackupPagesTest, BackupAndRestoreOfTheDemoDatabase) {
    srvtest::TServerOptions busy;
    busy.Sessions = {"1;Ann;Active;x"};
    const auto alpha = AddServer("Alpha", busy);
    const auto beta = AddServer("Beta");
    auto& fake = Pages();
    Exec(Demo, {"INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (1, 'one')",
                "INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (2, 'two')"});
    StartAsApplication(alpha);
    fake.Raise("FormBackup_Init");
    EXPECT_EQ(fake.Properties["spbEmptyDatabase.Glyph"], "empty-base");
    fake.Raise("DLS_BackupGridList_OnInitGrid", {{"Table", "sdgBackupList"}});

    // A connected session: no window, the refusal after the refresh.
    fake.Raise("FormBackup_spbBackup_OnClick");
    EXPECT_EQ(fake.Properties.count("Client._CreateFormModal"), 0u);
    EXPECT_EQ(LastMessage(),
              "There are users connected to the system. Please first disconnect all users.");

    // Without sessions the log window opens; its start button runs the chain.
    platform::Processes().RequestClose(u3::FindProcessId(alpha.Exe));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Running(alpha); }));
    StartAsApplication(beta);
    const std::uint32_t before = u3::FindProcessId(beta.Exe);
    fake.Raise("FormBackup_spbBackup_OnClick");
    EXPECT_EQ(fake.Properties["Client._CreateFormModal"], "FrmLog<|>FormLog");
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "1"}, {"rbProd.Checked", "0"}});
    // The label says what runs, then points to Close, which has the focus; how the run ended
    // is said once, after Close.
    EXPECT_THAT(Said("lblInfo.Caption"), ElementsAre("Database is being backed up...",
                                                     "Close the window to see the result."));
    EXPECT_EQ(fake.Properties["spbClose._SetFocus"], "1");
    EXPECT_EQ(fake.Properties["spbClose.Enabled"], "1");
    // The busy pointer from the step before the work until the work's end.
    EXPECT_THAT(Said("FormLog.Cursor"), ElementsAre("crHourGlass", "crDefault"));
    EXPECT_EQ(fake.Properties["FormLog.ModalResult"], "") << State.PendingResultMessage;
    // The server was stopped for the backup and started again after it.
    const std::uint32_t after = u3::FindProcessId(beta.Exe);
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);
    fake.Raise("FormBackup_spbRefresh_OnClick");
    EXPECT_EQ(LastMessage(), "Backup complete");
    ASSERT_EQ(Backups->Count(), 1);
    const std::string backup = Backups->Item(0)->FileName;
    EXPECT_EQ(Backups->Item(0)->Kind, 'D');
    EXPECT_THAT(backup, ::testing::EndsWith(".demo.bk"));
    EXPECT_TRUE(u3::FileExists(u3::ChangeFileExt(backup, ".sha1")));

    // Restore: the demo choice is preset, the production one disabled; rows come back.
    Exec(Demo, {"DELETE FROM CONTACT"});
    FiledApplications = true;
    fake.Raise("FormBackup_spbRestore_OnClick", {{kRow, "0"}});
    EXPECT_EQ(fake.Properties["FormLog.Caption"], "Restore logging");
    EXPECT_EQ(fake.Properties["FormLog.rbProd.Enabled"], "0");
    fake.Replies.clear();
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "1"}, {"rbProd.Checked", "0"}});
    EXPECT_EQ(Count(Demo, "SELECT COUNT(*) FROM CONTACT"), 2);
    EXPECT_THAT(Said("lblInfo.Caption"), ElementsAre("Database is being restored...",
                                                     "Close the window to see the result."));
    EXPECT_THAT(Said("FormLog.Cursor"), ElementsAre("crHourGlass", "crDefault"));
    EXPECT_NE(u3::FindProcessId(beta.Exe), 0u);
    // Restored with the engine's own page cache, the database keeps no cache size of its own:
    // it opens with the cache of one made new.
    EXPECT_EQ(Count(Demo, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"),
              Count(Production, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"));
    // A line feed and a carriage return between the paragraphs.
    EXPECT_EQ(State.PendingResultMessage,
              "Restoring of \"" + Demo +
                  "\" is done successfully. \n\rImport contained applications for "
                  "which no procedure is installed. Applications will only be "
                  "displayed in the File Manager when the respective procedures "
                  "are installed.");
    fake.Raise("FormBackup_spbRefresh_OnClick");
    EXPECT_THAT(LastMessage(), HasSubstr("Import contained applications"));

    // Deleting the selected row removes the backup and its checksum file.
    fake.MessageAnswers = {0};
    fake.Raise("FormBackup_spbBkDelete_OnClick",
               {{"FormBackup.sdgBackupList.RowSelectList", "0"}, {kRow, "0"}});
    EXPECT_FALSE(u3::FileExists(backup));
    EXPECT_FALSE(u3::FileExists(u3::ChangeFileExt(backup, ".sha1")));
    EXPECT_EQ(Backups->Count(), 0);
    EXPECT_EQ(fake.Properties["spbRestore.Enabled"], "0");
}

// The backup window offers the database the session is logged in to, so that Start backs up
// that one.
TEST_F(BackupPagesTest, TheBackupWindowOffersTheSessionsDatabase) {
    auto& fake = Pages();
    fake.Raise("FormBackup_Init");
    for (const auto& [database, offered, other] :
         {std::tuple{Demo, "FormLog.rbDemo.Checked", "FormLog.rbProd.Checked"},
          std::tuple{Production, "FormLog.rbProd.Checked", "FormLog.rbDemo.Checked"}}) {
        Database->DatabaseName = database;
        fake.Properties.clear();
        fake.Raise("FormBackup_spbBackup_OnClick");
        ASSERT_EQ(fake.Properties["Client._CreateFormModal"], "FrmLog<|>FormLog");
        EXPECT_EQ(fake.Properties[offered], "1") << database;
        EXPECT_EQ(fake.Properties.count(other), 0u) << database;
    }
}

// So does the emptying dialog: one Enter must not empty the database the session is not on.
TEST_F(BackupPagesTest, TheEmptyingDialogOffersTheSessionsDatabase) {
    auto& fake = Pages();
    fake.Raise("FormBackup_Init");
    for (const auto& [database, offered, other] :
         {std::tuple{Demo, "FormEmptyDB.rbtneDemo.Checked", "FormEmptyDB.rbtneVUK.Checked"},
          std::tuple{Production, "FormEmptyDB.rbtneVUK.Checked",
                     "FormEmptyDB.rbtneDemo.Checked"}}) {
        Database->DatabaseName = database;
        fake.Properties.clear();
        fake.Raise("FormBackup_ClearDatabase_OnClick");
        ASSERT_EQ(fake.Properties["Client._CreateFormModal"], "FrmEmptyDB<|>FormEmptyDB");
        EXPECT_EQ(fake.Properties[offered], "1") << database;
        EXPECT_EQ(fake.Properties.count(other), 0u) << database;
    }
}

// A run that is refused leaves no "being backed up" in the label; how it ended is said once,
// after Close. A restore cancelled at its question never said "being restored": the label says
// that nothing was restored.
TEST_F(BackupPagesTest, TheLogWindowsLabelEndsPointingToClose) {
    auto& fake = Pages();
    auto system = std::make_shared<platform::FakeSystem>();
    system->freeDisk = 1024;
    platform::ScopedSystem scoped(system);
    fake.Raise("FormBackup_Init");
    State.LogMode = 0;
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    const std::string ended = "Close the window to see the result.";
    EXPECT_THAT(Said("lblInfo.Caption"), ElementsAre("Database is being backed up...", ended));
    fake.Raise("FormBackup_spbRefresh_OnClick");
    EXPECT_EQ(LastMessage(), "There is not enough disk space for database backup. Backup "
                             "directory: " +
                                 BackupDir);
    testsupport::WriteAll(BackupDir + "a.prod.bk", "x");
    testsupport::WriteAll(BackupDir + "a.prod.sha1", "y");
    fake.Raise("FormBackup_spbRefresh_OnClick");
    fake.Raise("FormBackup_spbRestore_OnClick", {{kRow, "0"}});
    fake.Replies.clear();
    fake.MessageAnswers = {1};
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    EXPECT_THAT(Said("lblInfo.Caption"), ElementsAre("Nothing was restored."));
    EXPECT_EQ(fake.Properties["spbStart.Enabled"], "1");
    EXPECT_EQ(fake.Properties["spbClose.Enabled"], "1");
}

// The restore window tells what happened: "being restored" only once the overwrite question is
// answered "Yes"; Cancel (as Escape answers it) says that nothing was restored and leaves the
// window ready for Start; a finished restore's result is shown once after Close, whatever is
// pressed before (Start stays disabled, and a Start raised all the same runs nothing).
TEST_F(BackupPagesTest, TheRestoreWindowTellsWhatHappened) {
    auto& fake = Pages();
    fake.Raise("FormBackup_Init");
    Exec(Production, {"INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (1, 'one')"});
    State.LogMode = 0;
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    ASSERT_EQ(State.PendingResultMessage, "Backup complete");
    fake.Raise("FormBackup_spbRefresh_OnClick");
    ASSERT_EQ(Backups->Count(), 1);
    Exec(Production, {"DELETE FROM CONTACT"});
    const std::string question = "All data in the PROD database will be overwritten";
    // The order of what the replies say: the question, the label's texts, the start button.
    const auto order = [&] {
        std::vector<std::string> said;
        for (const std::string& reply : fake.Replies)
            for (const auto& [name, value] : g3test::ParseReply(reply)) {
                if (u3::SameText(name, "Client._ShowMessage") &&
                    value.find(question) != std::string::npos)
                    said.push_back("question");
                if (u3::SameText(name, "lblInfo.Caption")) said.push_back(value);
            }
        return said;
    };
    fake.Raise("FormBackup_spbRestore_OnClick", {{kRow, "0"}});
    const std::string ended = "Close the window to see the result.";
    const std::string nothing = "Nothing was restored.";
    const std::string restoring = "Database is being restored...";
    // Cancel, twice: nothing restored each time, and the window ready again.
    for (int round = 0; round < 2; ++round) {
        fake.Replies.clear();
        fake.MessageAnswers = {1};
        fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
        EXPECT_THAT(order(), ElementsAre("question", nothing));
        EXPECT_EQ(fake.Properties["spbStart.Enabled"], "1");
        EXPECT_EQ(fake.Properties["spbClose.Enabled"], "1");
        EXPECT_EQ(fake.Properties["FormLog.ModalResult"], "");
        EXPECT_EQ(State.PendingResultMessage, "");
        EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM CONTACT"), 0);
    }
    // Yes: the window says that it restores, then points to Close; Start stays disabled.
    fake.Replies.clear();
    fake.MessageAnswers = {0};
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    EXPECT_THAT(order(), ElementsAre("question", restoring, ended));
    EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM CONTACT"), 1);
    const std::string result = "Restoring of \"" + Production + "\" is done successfully";
    EXPECT_EQ(State.PendingResultMessage, result);
    EXPECT_EQ(fake.Properties["spbStart.Enabled"], "0");
    EXPECT_EQ(fake.Properties["spbClose.Enabled"], "1");
    // Start (raised all the same), then Cancel: no question, no run, the result kept.
    fake.Replies.clear();
    fake.MessageAnswers = {1};
    const std::size_t messages = fake.Messages.size();
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    EXPECT_EQ(fake.Messages.size(), messages);
    EXPECT_THAT(order(), ElementsAre());
    EXPECT_EQ(fake.Properties["spbStart.Enabled"], "0");
    EXPECT_EQ(State.PendingResultMessage, result);
    // Close: the result once.
    fake.Raise("FormBackup_spbRefresh_OnClick");
    EXPECT_EQ(LastMessage(), result);
    EXPECT_EQ(fake.Messages.size(), messages + 1);
    fake.Raise("FormBackup_spbRefresh_OnClick");
    EXPECT_EQ(fake.Messages.size(), messages + 1);
    // The window opened again runs again.
    fake.Raise("FormBackup_spbRestore_OnClick", {{kRow, "0"}});
    fake.Replies.clear();
    fake.MessageAnswers = {1};
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    EXPECT_THAT(order(), ElementsAre("question", nothing));
}

TEST_F(BackupPagesTest, RowsOutsideTheListAreRefusedBothWays) {
    auto& fake = Pages();
    testsupport::WriteAll(BackupDir + "a.prod.bk", "x");
    testsupport::WriteAll(BackupDir + "a.prod.sha1", "y");
    testsupport::WriteAll(BackupDir + "b.demo0.bk", "x");  // not listed: inner extension .demo0
    testsupport::WriteAll(BackupDir + "b.demo0.sha1", "y");
    testsupport::WriteAll(BackupDir + "c.demo.sha1", "y");  // not listed: no backup beside it
    fake.Raise("FormBackup_Init");
    fake.Raise("FormBackup_spbRefresh_OnClick");
    ASSERT_EQ(Backups->Count(), 1);
    for (const char* row : {"-1", "1", "2147483647"}) {
        fake.Properties.erase("Client._CreateFormModal");
        fake.Raise("FormBackup_spbRestore_OnClick", {{kRow, row}});
        EXPECT_EQ(fake.Properties.count("Client._CreateFormModal"), 0u) << row;
        fake.Raise("FormBackup_spbBkDelete_OnClick",
                   {{"FormBackup.sdgBackupList.RowSelectList", ""}, {kRow, row}});
    }
    EXPECT_TRUE(fake.Messages.empty());
    // A list with no row inside deletes nothing, even when answered "Yes".
    fake.MessageAnswers = {0};
    fake.Raise("FormBackup_spbBkDelete_OnClick",
               {{"FormBackup.sdgBackupList.RowSelectList", "-1,1,x, 7"}, {kRow, "0"}});
    EXPECT_EQ(fake.Messages.size(), 1u);
    EXPECT_TRUE(u3::FileExists(BackupDir + "a.prod.bk"));
    // Answered "No", the one row stays too.
    fake.MessageAnswers = {1};
    fake.Raise("FormBackup_spbBkDelete_OnClick",
               {{"FormBackup.sdgBackupList.RowSelectList", ""}, {kRow, "0"}});
    EXPECT_TRUE(u3::FileExists(BackupDir + "a.prod.bk"));
    EXPECT_EQ(State.RowToDelete, -1);
    // A production backup asks before it is restored; "Cancel" restores nothing.
    fake.Raise("FormBackup_spbRestore_OnClick", {{kRow, "0"}});
    EXPECT_EQ(fake.Properties["FormLog.rbDemo.Enabled"], "0");
    ASSERT_TRUE(Database->Connect());
    Database->Open();
    fake.MessageAnswers = {1};
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    EXPECT_THAT(LastMessage(), HasSubstr("All data in the PROD database will be overwritten"));
    EXPECT_EQ(State.PendingResultMessage, "");
    EXPECT_FALSE(Database->Connected());
    EXPECT_EQ(fake.Properties["spbStart.Enabled"], "1");
    // A log mode the window does not know closes it with the error.
    State.LogMode = 5;
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    EXPECT_EQ(fake.Properties["FormLog.ModalResult"], "7");
    EXPECT_EQ(State.PendingResultMessage,
              "Error occurred while database processing: Wrong log param");
}

TEST_F(BackupPagesTest, AMissingBackupDirectoryIsAnError) {
    auto& fake = Pages();
    BackupDir = Root + "/nowhere/";
    fake.Raise("FormBackup_Init");
    fake.Raise("FormBackup_spbBackup_OnClick");
    EXPECT_EQ(fake.Properties.count("Client._CreateFormModal"), 0u);
    const std::string missing =
        "Destination directory does not exist. Please specify a valid destination directory in "
        "the Settings.";
    EXPECT_EQ(LastMessage(), missing);
    // The directory vanished after the window opened: no backup and no word of success.
    State.LogMode = 0;
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "1"}});
    EXPECT_EQ(State.PendingResultMessage, missing);
    EXPECT_FALSE(std::filesystem::exists(BackupDir));
}

TEST_F(BackupPagesTest, BackupFolderOnAnotherDriveAndAFullDrive) {
    auto& fake = Pages();
    auto system = std::make_shared<platform::FakeSystem>();
    system->fixed = false;
    platform::ScopedSystem scoped(system);
    fake.Raise("FormBackup_Init");
    State.LogMode = 0;
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    ASSERT_EQ(State.PendingResultMessage, "Backup complete");
    // Made in the session's temporary folder and copied with its checksum file.
    EXPECT_EQ(u3::ExtractFilePath(State.ChosenBackupFile), u3::IncludeSlash(Session().TempDir()));
    const std::string name = u3::ExtractFileName(State.ChosenBackupFile);
    EXPECT_TRUE(u3::FileExists(BackupDir + name));
    EXPECT_TRUE(u3::FileExists(BackupDir + u3::ChangeFileExt(name, ".sha1")));
    fake.Raise("FormBackup_spbRefresh_OnClick");
    EXPECT_EQ(Backups->Count(), 1);
    EXPECT_EQ(Backups->Item(0)->Kind, 'P');

    // Less free space than twice the database: refused, the window stays open.
    system->freeDisk = 1024;
    system->fixed = true;
    fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "0"}, {"rbProd.Checked", "1"}});
    EXPECT_EQ(State.PendingResultMessage,
              "There is not enough disk space for database backup. Backup directory: " + BackupDir);
    fake.Raise("FormBackup_spbRefresh_OnClick");
    EXPECT_EQ(Backups->Count(), 1);
}

// A backup that another job keeps waiting (that job holds the job lock alone while it starts or
// ends) waits in the progress dialog, one short try a step: the window says what it waits for,
// the steps go on between the user's actions, and Cancel leaves everything as it was. Once the
// other job is done, the waiting one runs.
TEST_F(BackupPagesTest, AJobWaitingForAnotherSaysSoAndMayBeCancelled) {
    const auto beta = AddServer("Beta");
    auto& fake = Pages();
    StartAsApplication(beta);
    const std::uint32_t before = u3::FindProcessId(beta.Exe);
    fake.Raise("FormBackup_Init");
    fake.Raise("FormBackup_spbBackup_OnClick");
    ASSERT_EQ(fake.Properties["Client._CreateFormModal"], "FrmLog<|>FormLog");
    const std::string waiting =
        "Waiting for another database job to start or end. Cancel leaves everything as it is.";
    const auto backups = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(BackupDir))
            names.push_back(e.path().filename().string());
        return names;
    };
    const auto tries = [&] {
        return std::count(fake.Raised.begin(), fake.Raised.end(), "FormLog_JobWaitTry");
    };
    {
        tool::TJobLock other;
        ASSERT_TRUE(other.TryAlone());
        fake.Replies.clear();
        // The user presses the log window's Close (or Escape) while the third try is under way.
        std::vector<std::string> shown;
        fake.BeforeGaugeRound = [&](int round) {
            shown.push_back(fake.Properties["lblInfo.Caption"]);
            EXPECT_EQ(fake.Properties["spbClose.Enabled"], "1");
            // The window's Close cancels: the progress dialog shows no buttons.
            EXPECT_EQ(fake.Properties["FormGauge.pnlBottom.Visible"], "0");
            if (round == 2) fake.Raise("FormLog_CancelJobWait");
        };
        fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "1"}, {"rbProd.Checked", "0"}});
        fake.BeforeGaugeRound = nullptr;
        EXPECT_THAT(shown, ElementsAre(waiting, waiting, waiting));
        EXPECT_EQ(fake.Properties["FormGauge.gbxProgress.Caption"], waiting);
        EXPECT_EQ(tries(), 3);
        EXPECT_THAT(Said("FormGauge._Free"), ElementsAre("0"));
        // Nothing was touched: no backup, the server runs on, no record; the window is as it
        // was before Start.
        EXPECT_EQ(backups(), std::vector<std::string>{});
        EXPECT_EQ(u3::FindProcessId(beta.Exe), before);
        EXPECT_FALSE(std::filesystem::exists(g3::GetDataDir() + "dbserver.stopped"));
        EXPECT_EQ(fake.Properties["spbStart.Enabled"], "1");
        EXPECT_EQ(fake.Properties["spbClose.Enabled"], "1");
        EXPECT_EQ(fake.Properties["lblInfo.Caption"], "");
        EXPECT_EQ(fake.Properties["FormLog.Cursor"], "crDefault");
        EXPECT_EQ(fake.Properties["FormLog.ModalResult"], "");
        EXPECT_EQ(State.PendingResultMessage, "");
    }
    {
        // The other job is done after two tries: the backup runs.
        auto other = std::make_unique<tool::TJobLock>();
        ASSERT_TRUE(other->TryAlone());
        fake.Replies.clear();
        fake.BeforeGaugeRound = [&](int round) {
            if (round == 2) other.reset();
        };
        fake.Raise("FormLog_spbStart_OnClick", {{"rbDemo.Checked", "1"}, {"rbProd.Checked", "0"}});
        fake.BeforeGaugeRound = nullptr;
        EXPECT_EQ(tries(), 6);
        EXPECT_THAT(Said("lblInfo.Caption"),
                    ElementsAre("Database is being backed up...", waiting,
                                "Database is being backed up...",
                                "Close the window to see the result."));
        EXPECT_EQ(fake.Properties["FormLog.ModalResult"], "") << State.PendingResultMessage;
        EXPECT_EQ(State.PendingResultMessage, "Backup complete");
        EXPECT_EQ(backups().size(), 2u);  // the backup and its checksum
        EXPECT_NE(u3::FindProcessId(beta.Exe), before);
        EXPECT_NE(u3::FindProcessId(beta.Exe), 0u);
    }
}
