// The record-lock page against a real forms database whose locks a stand-in server wrote.
#include <gmock/gmock.h>

#include "DatabaseSupport.h"
#include "ServersTestEnv.h"
#include "d3Query.h"

using namespace srvtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// SplitLockAttr splits a lock's attribute text into session id, engine ini path and user info; the
// cases pin what each field gets when the text is well formed, lacks an '=', holds a second '=',
// lacks the blank line before the user info, has no line break at all, or is empty.
TEST(LockAttr, SplitTable) {
    // One attribute text and the three fields it must give.
    struct Case {
        const char* attr;
        const char *session, *ini, *info;
    } cases[] = {
        {"x\r\n17=C:\\a.ini\r\n\r\nJohn", "17", "C:\\a.ini", "John"},
        {"x\r\nno equals\r\n\r\nJohn", "no equals\r\n\r\nJohn", "no equals\r\n\r\nJohn", "John"},
        {"x\r\n5=\r\n\r\nFM user", "5", "", "FM user"},
        {"x\r\n8=/a=b.ini\r\nmore", "8", "/a=b.ini", "x\r\n8=/a=b.ini\r\nmore"},
        {"single", "ingle", "ingle", "single"},
        {"x\r\n17=/a.ini", "17=/a.ini", "17=/a.ini", "x\r\n17=/a.ini"},
        {"", "", "", ""},
        {"\r\n\r\n\r\n", "\r\n\r\n", "\r\n\r\n", "\r\n"},
    };
    // A fresh Te3LockInfo for each case, so no field can carry over from the case before.
    for (const auto& c : cases) {
        tool::Te3LockInfo lock;
        tool::SplitLockAttr(c.attr, lock);
        // Streams the attribute into the failure message, so a failing row names its input.
        EXPECT_EQ(lock.UserID, c.session) << c.attr;
        EXPECT_EQ(lock.EngineIniPath, c.ini) << c.attr;
        EXPECT_EQ(lock.UserInfo, c.info) << c.attr;
    }
}

// Each test writes locks into the forms database made in SetUp, then calls Open to see the page as
// the client does.
class LocksTest : public ServersTest {
protected:
    void SetUp() override {
        ServersTest::SetUp();
        // Kept so a started server can be pointed at the same file with "--database".
        DbPath = MakeDatabase();
    }
    // The page, once the database holds what the test wrote.
    void Open() {
        // Tests that wrote through Database disconnect it first, so Open connects again.
        ASSERT_TRUE(Database->Connect());
        // Made anew on each Open, before the form's init, because the form factory hands out
        // LockList as it is when the form is made.
        LockList = std::make_unique<tool::TLockDataList>(Session(), Database);
        // The order is form, grid, then the Refresh button, which is what reads the locks into the
        // list.
        Fake().Raise("FormUnlock_Init");
        Fake().Raise("DLS_LockDataList_OnInitGrid", {{"Table", "sdgUnlock"}});
        Fake().Raise("FormUnlock_spbUnlockRefresh_OnClick");
    }
    // The record ids in the list's current order, for checking sorts and what a delete left.
    std::vector<std::string> RecordIds() {
        std::vector<std::string> ids;
        for (const auto& l : LockList->Locks()) ids.push_back(l->RecordId);
        return ids;
    }
    // Counts rows in lockinfo directly, so a delete is checked in the database and not through the
    // list.
    int RowsInDatabase() { return testsupport::Count(*Database, "SELECT COUNT(*) FROM lockinfo"); }
    std::string DbPath;
};

// With no locks the grid still shows one row, marked empty, and every unlock control is disabled.
TEST_F(LocksTest, EmptyTable) {
    Open();
    EXPECT_EQ(Fake().Properties["sdgUnlock.DataList"], "LockDataList");
    EXPECT_EQ(Fake().Properties["spbUnlock.Glyph"], "unlock");
    EXPECT_EQ(Fake().Properties["spbUnlockRefresh.Glyph"], "reload");
    EXPECT_EQ(Fake().Properties["sdgUnlock.ColCount"], "5");
    EXPECT_EQ(Fake().Properties["LockDataList.EmptyGrid"], "true");
    EXPECT_EQ(Fake().Properties["sdgUnlock._RowCount"], "1");
    EXPECT_EQ(Fake().Properties["spbUnlock.Enabled"], "0");
    EXPECT_EQ(Fake().Properties["mniUnlock2.Enabled"], "0");
    // A click on a row that is not there asks nothing and only reads the list again.
    Fake().Raise("FormUnlock_spbUnlock_OnClick", {{"sdgUnlock._Row", "0"}});
    EXPECT_TRUE(Fake().Messages.empty());
    // The click ends by raising the Refresh handler, which is what reads the list again.
    EXPECT_EQ(Fake().Raised.back(), "FormUnlock_spbUnlockRefresh_OnClick");
}

// Three locks come from a running server, two are inserted by hand; the page must resolve each to
// its server, sort them, and delete only the confirmed one.
TEST_F(LocksTest, ListedSortedDeletedAndRefreshed) {
    // Sessions 1 (Ann) and 2 (Bob), which the locks below refer to.
    TTestServer a = AddServer("Locker", {.Sessions = {"1;Ann;Active;x", "2;Bob;Active;y"}});
    // Each "--lock" is table;record;session: the check further down finds FORMS;9;1 as table
    // FORMS, record 9, session 1, Ann.
    StartAsApplication(a, {"--database", DbPath, "--lock", "PATAPPL;10;1", "--lock", "FORMS;9;1",
                           "--lock", "PATAPPL;2;2"});
    // A lock of the file manager and one whose server's ini has gone.
    d3::TLocalDataSet writer;
    // A separate data set writes the two extra rows, so the fixture's Database is untouched until
    // Open connects it.
    writer.DatabaseName = DbPath;
    ASSERT_TRUE(writer.Connect());
    ASSERT_TRUE(
        writer.ExecSQL("INSERT INTO lockinfo (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES "
                       "(:ID, :NAME, :ATTR)",
                       {{"ID", 300}, {"NAME", "FMTABLE"}, {"ATTR", "x\r\n4=\r\n\r\nFM"}}));
    ASSERT_TRUE(writer.ExecSQL(
        "INSERT INTO lockinfo (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:ID, :NAME, :ATTR)",
        {{"ID", 1}, {"NAME", "GONE"}, {"ATTR", "x\r\n6=" + Root + "/gone.ini\r\n\r\nOld"}}));
    // Disconnected so the page reads what was committed.
    writer.Disconnect();
    Open();
    // Three locks from the server plus the two inserted rows.
    ASSERT_EQ(LockList->Count(), 5);
    EXPECT_EQ(Fake().Properties["sdgUnlock._RowCount"], "5");
    EXPECT_EQ(Fake().Properties["spbUnlock.Enabled"], "1");
    for (const auto& l : LockList->Locks()) {
        // Its attribute names no ini, so it is taken for the file manager's: file-manager factory
        // id and an address with no port.
        if (l->TableName == "FMTABLE") {
            EXPECT_EQ(l->FactoryRepositoryId, "IDL:FFMGUIEngineFactory:3.0");
            EXPECT_EQ(l->EngineAddress, "inet:localhost:");
        } else if (l->TableName == "GONE") {
            EXPECT_EQ(l->ApplicationName, "");
            EXPECT_EQ(l->EngineAddress, "inet:localhost:");
        } else {
            // These carry the server's own ini path, from which name, port and factory id are
            // read.
            EXPECT_EQ(l->ApplicationName, "Locker");
            EXPECT_EQ(l->EngineAddress, "inet:localhost:" + std::to_string(a.Port));
            EXPECT_EQ(l->FactoryRepositoryId, "IDL:FPluginGUIEngineFactory:3.0");
            EXPECT_EQ(l->EngineIniPath, a.Ini);
        }
    }

    // Column 3 is the record id, sorted as a number: "9" comes before "10", where text order would
    // put it after.
    Fake().Raise("DLS_LockDataList_OnSort", {{"Col", "3"}, {"SortType", "A"}});
    EXPECT_EQ(Fake().Results["Sort"], "1");
    EXPECT_THAT(RecordIds(), ElementsAre("1", "2", "9", "10", "300"));
    // The same value the services page sends after reading the whole list again.
    EXPECT_EQ(Fake().Properties["LockDataList._RefreshData"], "0<|>-1");
    std::string row;
    // After the ascending sort, ids 1, 2, 9 lead, so row 2 is record 9 of session 1.
    for (int col = 0; col < 5; ++col) row += Cell("LockDataList", "sdgUnlock", 2, col, 5) + "|";
    EXPECT_EQ(row, "Locker|1|FORMS|9|Ann|");
    // Descending on the table name puts PATAPPL ahead of GONE, FORMS and FMTABLE.
    Fake().Raise("DLS_LockDataList_OnSort", {{"Col", "2"}, {"SortType", "D"}});
    EXPECT_EQ(LockList->Locks()[0]->TableName, "PATAPPL");

    // Cancel deletes nothing.
    Fake().MessageAnswers = {1};
    Fake().Raise("FormUnlock_spbUnlock_OnClick", {{"sdgUnlock._Row", "0"}});
    // Only the question was shown; no error followed.
    ASSERT_EQ(Fake().Messages.size(), 1u);
    EXPECT_EQ(Fake().Messages[0],
              "Question<|>Are you sure you want to unlock the selected database record? This will "
              "NOT terminate any corresponding user session if active.<|>0<|>Yes,Cancel<|>"
              "FormUnlock_spbUnlock_OnClick2");
    // All five rows are still in the table.
    EXPECT_EQ(RowsInDatabase(), 5);
    EXPECT_EQ(Fake().Properties.count("Client._Announce"), 0u);
    // Yes deletes exactly the chosen lock, and the list is read again (the reply adds nothing
    // for a screen reader: the list says the row it lost).
    Fake().Raise("DLS_LockDataList_OnSort", {{"Col", "3"}, {"SortType", "A"}});
    Fake().MessageAnswers = {0};
    Fake().Raise("FormUnlock_spbUnlock_OnClick", {{"sdgUnlock._Row", "2"}});
    EXPECT_EQ(Fake().Messages.size(), 2u);
    // Exactly one row went.
    EXPECT_EQ(RowsInDatabase(), 4);
    EXPECT_EQ(Fake().Properties.count("Client._Announce"), 0u);
    // The refresh read the table afresh, so the sort is gone and record 9 is missing.
    EXPECT_THAT(RecordIds(), ElementsAre("10", "2", "300", "1"));  // database order again
    EXPECT_EQ(Fake().Raised.back(), "FormUnlock_spbUnlockRefresh_OnClick");
    // The session that held the lock goes on.
    tool::TmtdORBFactory peer(tool::kPluginFactoryId, "inet:localhost:" + std::to_string(a.Port));
    tool::Te3ServerUsersInfo sessions;
    peer.GetServerUsersInfo(sessions, "Locker");
    // Deleting a lock row leaves both of its sessions in place.
    EXPECT_EQ(sessions.Count(), 2);
}

// Two rows share ID 5 and differ only in LI_NAME, one of which holds quotes; unlocking the quoted
// one must remove just that row.
TEST_F(LocksTest, TableNameTravelsAsAParameter) {
    ASSERT_TRUE(Database->Connect());
    // The quotes make this name match no row at all unless it is compared as the exact value.
    const std::string odd = "X' OR '1'='1";
    ASSERT_TRUE(Database->ExecSQL(
        "INSERT INTO lockinfo (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:ID, :NAME, :ATTR)",
        {{"ID", 5}, {"NAME", odd}, {"ATTR", "x\r\n1=\r\n\r\nA"}}));
    ASSERT_TRUE(Database->ExecSQL(
        "INSERT INTO lockinfo (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:ID, :NAME, :ATTR)",
        {{"ID", 5}, {"NAME", "X"}, {"ATTR", "x\r\n1=\r\n\r\nB"}}));
    Database->Disconnect();
    Open();
    ASSERT_EQ(LockList->Count(), 2);
    // Database order is not assumed; the row is chosen by its table name.
    int row = LockList->Locks()[0]->TableName == odd ? 0 : 1;
    Fake().MessageAnswers = {0};
    Fake().Raise("FormUnlock_spbUnlock_OnClick", {{"sdgUnlock._Row", std::to_string(row)}});
    // The row named "X" with the same ID survived.
    ASSERT_EQ(LockList->Count(), 1);
    EXPECT_EQ(LockList->Locks()[0]->TableName, "X");
}

// A trigger makes every delete from lockinfo fail; the page must report it and keep the lock
// listed.
TEST_F(LocksTest, FailedDeleteIsReported) {
    ASSERT_TRUE(Database->Connect());
    ASSERT_TRUE(Database->ExecSQL(
        "INSERT INTO lockinfo (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:ID, :NAME, :ATTR)",
        {{"ID", 5}, {"NAME", "T"}, {"ATTR", "x\r\n1=\r\n\r\nA"}}));
    // The exception the trigger raises, so that the delete returns an error.
    ASSERT_TRUE(Database->ExecSQL("CREATE EXCEPTION E_KEEP 'kept'"));
    ASSERT_TRUE(
        Database->ExecSQL("CREATE TRIGGER LOCKINFO_KEEP FOR LOCKINFO BEFORE DELETE AS "
                          "BEGIN EXCEPTION E_KEEP; END"));
    Database->Disconnect();
    Open();
    ASSERT_EQ(LockList->Count(), 1);
    Fake().MessageAnswers = {0};
    Fake().Raise("FormUnlock_spbUnlock_OnClick", {{"sdgUnlock._Row", "0"}});
    // The question first, then the error.
    ASSERT_EQ(Fake().Messages.size(), 2u);
    EXPECT_EQ(Fake().Messages[1], "Error<|>Can't unlock record<|>0<|>&OK<|>");
    // The list still holds the lock that could not be deleted.
    EXPECT_EQ(LockList->Count(), 1);
    // A remembered row that is no longer in the list is reported the same way.
    LockList->SetSelectedRow(3);
    // The answer handler is raised directly with Yes, so it works from the remembered row without
    // a question first.
    Fake().Raise("FormUnlock_spbUnlock_OnClick2", {{"ModalResult", "0"}});
    ASSERT_EQ(Fake().Messages.size(), 3u);
    EXPECT_EQ(Fake().Messages[2], "Error<|>Can't unlock record<|>0<|>&OK<|>");
    // The failure is logged under the handler's name.
    EXPECT_THAT(ProcessLog(), HasSubstr("An error occured in TFormUnlock.UnlockOnClick2"));
}

// The first row's session id is "abc" and the second lacks the blank line; sorting by session id
// must end without a result, a redraw or a message.
TEST_F(LocksTest, SortOnASessionIdThatIsNoNumberStopsSilently) {
    ASSERT_TRUE(Database->Connect());
    for (int id : {1, 2})
        ASSERT_TRUE(Database->ExecSQL(
            "INSERT INTO lockinfo (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:ID, :NAME, :ATTR)",
            {{"ID", id}, {"NAME", "T"}, {"ATTR", id == 1 ? "x\r\nabc=\r\n\r\nA" : "x\r\n7=\r\n"}}));
    Database->Disconnect();
    Open();
    // Open left a value here; removing it lets the check below see that the sort sent none.
    Fake().Properties.erase("LockDataList._RefreshData");
    Fake().Raise("DLS_LockDataList_OnSort", {{"Col", "1"}, {"SortType", "A"}});
    EXPECT_EQ(Fake().Results.count("Sort"), 0u);
    EXPECT_EQ(Fake().Properties.count("LockDataList._RefreshData"), 0u);
    EXPECT_TRUE(Fake().Messages.empty());
}
