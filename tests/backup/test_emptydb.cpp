// The emptying dialog's chain under the progress window, with the suite's servers stopped from
// its first step to its last, and a failing step that ends the chain; an emptying that waits
// for another job.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "BackupTestEnv.h"
#include "LibDBJobLock.h"
#include "SmallFileSystem.h"
#include "g3Paths.h"

using namespace bktest;
using ::testing::HasSubstr;

TEST_F(BackupPagesTest, EmptyingKeepsTheChosenDataAndRestartsTheServers) {
    const auto alpha = AddServer("Alpha");
    auto& fake = Pages();
    Exec(Production, {"INSERT INTO CONTACT (ID_CONTACT) VALUES (1)",
                      "INSERT INTO PATAPPL (APPLSEQNO, APPSTATUS) VALUES (1, 'F')",
                      "INSERT INTO PATAPPL (APPLSEQNO, APPSTATUS) VALUES (2, 'A')",
                      "INSERT INTO PATAPPL (APPLSEQNO, APPSTATUS) VALUES (3, 'T')",
                      "INSERT INTO EUSERS (UID, UNAME) VALUES (60000, 'u')"});
    StartAsApplication(alpha);
    const std::uint32_t before = u3::FindProcessId(alpha.Exe);
    ASSERT_TRUE(Database->Connect());

    // The page opens the dialog; "No" to its question leaves everything as it is.
    fake.Raise("FormBackup_ClearDatabase_OnClick");
    EXPECT_EQ(fake.Properties["Client._CreateFormModal"], "FrmEmptyDB<|>FormEmptyDB");
    const g3test::TInputs boxes = {{"rbtneVUK.Checked", "1"},
                                   {"cbUsersGroupsMappings.Checked", "0"},
                                   {"cbTemplates.Checked", "1"},
                                   {"cbAddressBookNew.Checked", "1"},
                                   {"cbNonSentAppls.Checked", "0"}};
    fake.MessageAnswers = {1};
    fake.Raise("FormEmptyDB_sbtnOk_OnClick", boxes);
    EXPECT_EQ(LastMessage(), "Are you sure you want to empty the production database?");
    EXPECT_EQ(fake.Created.count("FormGauge"), 0u);
    EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM PATAPPL"), 3);
    EXPECT_EQ(Said("FormEmptyDB.Cursor").size(), 0u);

    fake.MessageAnswers = {0};
    fake.Raise("FormEmptyDB_sbtnOk_OnClick", boxes);
    EXPECT_EQ(State.Emptying.KeepBits, 2 | 4);
    EXPECT_EQ(fake.Created["FormGauge"], "TFormGauge");
    EXPECT_EQ(fake.Properties["FormGauge.Progress"], "4");
    EXPECT_EQ(fake.Properties["FormGauge.gbxProgress.Caption"], "Starting plugin servers...");
    EXPECT_EQ(fake.Properties["FormEmptyDB._Close"], "");
    // The dialog and the progress window show the busy pointer until they are closed.
    EXPECT_EQ(fake.Properties["FormEmptyDB.Cursor"], "crHourGlass");
    EXPECT_EQ(fake.Properties["FormGauge.Cursor"], "crHourGlass");
    EXPECT_EQ(State.PendingResultMessage, "Emptying of production database is done successfully.");
    // Address book and templates kept; the draft and the user gone; 'A' always kept.
    EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM CONTACT"), 1);
    EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM PATAPPL WHERE APPSTATUS IN ('A', 'T')"), 2);
    EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM PATAPPL"), 2);
    EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM EUSERS WHERE UID > 50011"), 0);
    // Stopped around the work, started again.
    const std::uint32_t after = u3::FindProcessId(alpha.Exe);
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);

    // A demo "database" that is none: the chain ends at step 1 with the error, servers running.
    testsupport::WriteAll(Demo, "not a database");
    fake.MessageAnswers = {0};
    fake.Raise("FormEmptyDB_sbtnOk_OnClick", {{"rbtneVUK.Checked", "0"}});
    EXPECT_EQ(State.Emptying.KeepBits, 0);
    EXPECT_EQ(fake.Properties["FormGauge.Progress"], "1");
    EXPECT_THAT(State.PendingResultMessage,
                HasSubstr("Error occurred while demo database emptying: "));
    EXPECT_FALSE(Database->Connected());
    EXPECT_NE(u3::FindProcessId(alpha.Exe), 0u);
    EXPECT_EQ(testsupport::ReadAll(Demo), "not a database");
}

// An emptying that another job keeps waiting (that job holds the job lock alone while it starts
// or ends) waits in the progress dialog, one short try a step: the dialog says what it waits for,
// the steps go on between the user's actions, and the emptying dialog's Cancel (or the progress
// dialog closed) leaves everything as it was. Once the other job is done, the emptying runs.
TEST_F(BackupPagesTest, AnEmptyingWaitingForAnotherJobSaysSoAndMayBeCancelled) {
    const auto alpha = AddServer("Alpha");
    auto& fake = Pages();
    Exec(Production, {"INSERT INTO PATAPPL (APPLSEQNO, APPSTATUS) VALUES (1, 'F')"});
    StartAsApplication(alpha);
    const std::uint32_t before = u3::FindProcessId(alpha.Exe);
    ASSERT_TRUE(Database->Connect());
    fake.Raise("FormBackup_ClearDatabase_OnClick");
    const g3test::TInputs boxes = {{"rbtneVUK.Checked", "1"},
                                   {"cbUsersGroupsMappings.Checked", "0"},
                                   {"cbTemplates.Checked", "0"},
                                   {"cbAddressBookNew.Checked", "0"},
                                   {"cbNonSentAppls.Checked", "0"}};
    const std::string waiting =
        "Waiting for another database job to start or end. Cancel leaves everything as it is.";
    const auto tries = [&] {
        return std::count(fake.Raised.begin(), fake.Raised.end(), "FormEmptyDB_JobWaitTry");
    };
    struct TCancel {
        const char* Name;
        bool DialogsCancel;  // else the progress dialog closed (from the window manager)
    };
    long expectedTries = 0;
    for (const TCancel& c : {TCancel{"the emptying dialog's Cancel", true},
                             TCancel{"the progress dialog closed", false}}) {
        SCOPED_TRACE(c.Name);
        tool::TJobLock other;
        ASSERT_TRUE(other.TryAlone());
        fake.Replies.clear();
        fake.Properties.erase("FormGauge._Free");
        fake.MessageAnswers = {0};
        // The user cancels while the third try is under way.
        std::vector<std::string> shown;
        fake.BeforeGaugeRound = [&](int round) {
            shown.push_back(fake.Properties["FormGauge.gbxProgress.Caption"]);
            EXPECT_EQ(fake.Properties["sbtnOk.Enabled"], "0");
            // The dialog's own Cancel cancels: the progress dialog shows no buttons.
            EXPECT_EQ(fake.Properties["FormGauge.pnlBottom.Visible"], "0");
            if (round == 2 && c.DialogsCancel) fake.Raise("FormEmptyDB_CancelJobWait");
        };
        fake.CancelGaugeAfter = c.DialogsCancel ? -1 : 3;
        fake.Raise("FormEmptyDB_sbtnOk_OnClick", boxes);
        fake.BeforeGaugeRound = nullptr;
        fake.CancelGaugeAfter = -1;
        EXPECT_EQ(LastMessage(), "Are you sure you want to empty the production database?");
        EXPECT_THAT(shown, ::testing::ElementsAre(waiting, waiting, waiting));
        EXPECT_EQ(fake.Properties["FormGauge.Caption"], "Database emptying");
        expectedTries += 3;
        EXPECT_EQ(tries(), expectedTries);
        EXPECT_THAT(Said("FormGauge._Free"), ::testing::ElementsAre("0"));
        // Nothing was touched: the rows, the session's connection and the server are as they
        // were, no record of stopped servers; the dialog is as it was before OK.
        EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM PATAPPL"), 1);
        EXPECT_TRUE(Database->Connected());
        EXPECT_EQ(u3::FindProcessId(alpha.Exe), before);
        EXPECT_FALSE(std::filesystem::exists(g3::GetDataDir() + "dbserver.stopped"));
        EXPECT_EQ(fake.Properties["sbtnOk.Enabled"], "1");
        EXPECT_EQ(fake.Properties["FormEmptyDB.Cursor"], "crDefault");
        EXPECT_EQ(fake.Properties.count("FormEmptyDB._Close"), 0u);
        EXPECT_EQ(State.PendingResultMessage, "");
    }
    {
        // The other job is done after two tries: the emptying runs.
        auto other = std::make_unique<tool::TJobLock>();
        ASSERT_TRUE(other->TryAlone());
        fake.Replies.clear();
        fake.MessageAnswers = {0};
        fake.BeforeGaugeRound = [&](int round) {
            if (round == 2) other.reset();
        };
        fake.Raise("FormEmptyDB_sbtnOk_OnClick", boxes);
        fake.BeforeGaugeRound = nullptr;
        EXPECT_EQ(tries(), expectedTries + 3);
        EXPECT_THAT(Said("FormGauge.gbxProgress.Caption"),
                    ::testing::ElementsAre(waiting, "Stopping plugin servers...",
                                           "Deleting data...", "Compressing database...",
                                           "Starting plugin servers..."));
        EXPECT_EQ(State.PendingResultMessage,
                  "Emptying of production database is done successfully.");
        EXPECT_EQ(fake.Properties["FormEmptyDB._Close"], "");
        EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM PATAPPL"), 0);
        EXPECT_NE(u3::FindProcessId(alpha.Exe), before);
        EXPECT_NE(u3::FindProcessId(alpha.Exe), 0u);
    }
}

// An emptying on a full file system says there is no room, in the tool's words, before it
// touches anything: the rows stay, and the engine's own words of a failed write never show.
TEST_F(BackupPagesTest, AnEmptyingOnAFullFileSystemSaysThereIsNoRoom) {
    auto& fake = Pages();
    const testsupport::TSmallFileSystem small(Root + "/small", "size=16m");
    if (small.Path().empty()) GTEST_SKIP() << small.Why();
    Production = small.Path() + "/prod.fdb";
    std::filesystem::copy_file(TemplateDir + "/forms.fdb", Production);
    d3::DatabaseSettings::Get().ProductionDatabaseName = Production;
    Database->DatabaseName = Production;
    Exec(Production, {"INSERT INTO PATAPPL (APPLSEQNO, APPSTATUS) VALUES (1, 'F')"});
    ASSERT_TRUE(Database->Connect());
    ASSERT_TRUE(small.LeaveFree(0)) << std::strerror(errno);
    fake.MessageAnswers = {0};
    fake.Raise("FormEmptyDB_sbtnOk_OnClick", {{"rbtneVUK.Checked", "1"}});
    EXPECT_THAT(State.PendingResultMessage,
                ::testing::StartsWith("Error occurred while production database emptying: Not "
                                      "enough room in " +
                                      small.Path() + ": about "));
    EXPECT_THAT(State.PendingResultMessage, ::testing::EndsWith(" MB needed, 0 MB free."));
    EXPECT_EQ(fake.Properties["FormGauge.Progress"], "");
    ASSERT_TRUE(small.LeaveFree(8 << 20)) << std::strerror(errno);
    EXPECT_EQ(Count(Production, "SELECT COUNT(*) FROM PATAPPL"), 1);
}
