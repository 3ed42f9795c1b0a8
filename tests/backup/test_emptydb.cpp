// The emptying dialog's chain under the progress window, with the suite's servers stopped from
// its first step to its last, and a failing step that ends the chain.
#include <gmock/gmock.h>

#include "BackupTestEnv.h"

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
