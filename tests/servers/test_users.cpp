// The sessions page: sessions of two running stand-in servers, their logs, ending a session, and
// the removal of parameter blocks from a log.
#include <gmock/gmock.h>

#include "ServersTestEnv.h"
#include "d3Query.h"
#include "u3Clock.h"

using namespace srvtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::WaitFor;

namespace {

// Tests drive the sessions page through the fake client: each handler is raised by event name with
// its parameters, and the test reads back the properties, messages, raised events and results it
// left on the fake, plus the rows of a TUsersDataList. CleanLog is tested first on its own; it
// edits a vector of lines in place or throws ECleanLogError. UsersTest's SetUp raises the page
// init and the grid init before every test body, so each test starts with the grid bound. Servers
// are added with scripted sessions written as id;name;status;log. kHint is the memo text shown
// when no log is on display.
const char* const kHint =
    "Clique em \"Ver histórico do usuário\" ou \"Ver histórico completo do usuário\" para ver o "
    "histórico do usuário";

// Takes the lines by value, cleans that copy and returns it, so each expectation can be written
// inline on a literal list.
std::vector<std::string> Cleaned(std::vector<std::string> lines) {
    tool::CleanLog(lines);
    return lines;
}

}  // namespace

// A header is a line containing "Input parameters of" or "Output parameters of". Each header is
// removed with the line before it and the line after it, then a block from "{" to "}" if one
// follows, then one more line. In the first case a, the header, b, the block and y go, and only z
// stays. In the third case the line after the header is "{" itself, so x is the one more line, and
// "}" and y stay.
TEST(CleanLog, RemovesParameterBlocks) {
    const std::string in = "12:00 Input parameters of Save";
    const std::string out = "12:00 Output parameters of Save";
    EXPECT_THAT(Cleaned({"a", in, "b", "{", "x", "}", "y", "z"}), ElementsAre("z"));
    EXPECT_THAT(Cleaned({"a", in, "b", "c", "d"}), ElementsAre("d"));
    EXPECT_THAT(Cleaned({"a", in, "{", "x", "}", "y"}), ElementsAre("}", "y"));
    // Each header is applied separately: a, out, b and c go and d stays, then e, in, f and g go
    // and h stays.
    EXPECT_THAT(Cleaned({"keep", "a", out, "b", "c", "d", "e", in, "f", "g", "h"}),
                ElementsAre("keep", "d", "h"));
    // Without "of" the line is not a header, so nothing is removed.
    EXPECT_THAT(Cleaned({"no", "Input parameters", "here"}),
                ElementsAre("no", "Input parameters", "here"));
    EXPECT_TRUE(Cleaned({}).empty());
}

TEST(CleanLog, LogsOfTheWrongShapeRaise) {
    const std::string h = "t Input parameters of X";
    const std::vector<std::vector<std::string>> bad = {
        {h, "a", "b", "c"},               // a header on the first line
        {"a", h, "b"},                    // the header's lines run out
        {"a", h, "b", "{", "x"},          // a block without its closing line
        {"a", h, "b", "{", "x", "}"},     // no line after the block
        {"a", h, "b", "c", "d", "e", h},  // the last header without its lines
    };
    // bad is const, so each iteration copies its case into a vector that CleanLog can change.
    for (auto lines : bad) EXPECT_THROW(tool::CleanLog(lines), tool::ECleanLogError);
}

class UsersTest : public ServersTest {
protected:
    void SetUp() override {
        ServersTest::SetUp();
        // Built on the fixture's Session(). The tests read its Count and Users after raising page
        // events and expect them to match the grid.
        UsersList = std::make_unique<tool::TUsersDataList>(Session());
        Fake().Raise("FormApplUsers_Init");
        Fake().Raise("DLS_UsersDataList_OnInitGrid", {{"Table", "sdgApplUsers"}});
    }
    std::string Row(int row) {
        std::string cells;
        // The separator is skipped before column 0, so four cells are joined by exactly three "|".
        for (int col = 0; col < 4; ++col)
            cells += (col ? "|" : "") + Cell("UsersDataList", "sdgApplUsers", row, col, 4);
        return cells;
    }
};

TEST_F(UsersTest, InitBindsTheGridAndSetsTheImages) {
    EXPECT_EQ(Fake().Created["UsersDataList"], "TDGDataListClient");
    EXPECT_EQ(Fake().Properties["sdgApplUsers.DataList"], "UsersDataList");
    EXPECT_EQ(Fake().Properties["spbGetLog.Glyph"], "batch");
    EXPECT_EQ(Fake().Properties["spbGetFullLog.Glyph"], "getlog");
    EXPECT_EQ(Fake().Properties["spbTerminateUser.Glyph"], "stopuser");
    EXPECT_EQ(Fake().Properties["spbUsersRefresh.Glyph"], "reload");
    EXPECT_EQ(Fake().Properties["cbApplications.Visible"], "0");
    EXPECT_EQ(Fake().Properties["sdgApplUsers.Columns[1].Title.Caption"], "Sessão ID");
    EXPECT_EQ(Fake().Properties["sdgApplUsers.ShowHint"], "True");
}

TEST_F(UsersTest, NoServerRunning) {
    // The server is added but never started, so the refresh has no server to ask.
    AddServer("Idle", {.Sessions = {"1;Ann;Active;x"}});
    Fake().Raise("FormApplUsers_spbUsersRefresh_OnClick");
    EXPECT_EQ(Fake().Properties["UsersDataList.EmptyGrid"], "true");
    // An empty grid still reports one row. The emptiness shows in EmptyGrid and in the disabled
    // buttons and menu items.
    EXPECT_EQ(Fake().Properties["sdgApplUsers._RowCount"], "1");
    for (const char* c : {"spbGetLog", "spbGetFullLog", "spbTerminateUser", "mniGetUserLog",
                          "mniGetFullUserLog", "mniTerminateUser"})
        EXPECT_EQ(Fake().Properties[std::string(c) + ".Enabled"], "0") << c;
    EXPECT_EQ(Fake().Properties["mmUserLog.Text"], kHint);
    // Clicks on a row that is not there do nothing.
    EXPECT_EQ(Fake().Raise("FormApplUsers_spbGetLog_OnClick", {{"sdgApplUsers._Row", "0"}}),
              "{\r\n;\r\n}\r\n");
    Fake().Raise("FormApplUsers_spbTerminateUser_OnClick", {{"sdgApplUsers._Row", "0"}});
    EXPECT_TRUE(Fake().Messages.empty());
}

TEST_F(UsersTest, SessionsOfTwoServersLogsAndSort) {
    // Split on "||" this log has eight lines. The 10:01 header takes the login line before it,
    // then skip, the brace block and skip too, so the cleaned log is only "10:02 saved".
    const std::string log =
        "10:00 login||10:01 Input parameters of Save||skip||{||a=1||}||skip too||10:02 saved";
    TTestServer a =
        AddServer("Alpha", {.Sessions = {"10;Ann||Desk;Active;" + log, "3;Bob;Idle;b"}});
    // Beta's status is empty, and row 2 expects Active in its place.
    TTestServer b = AddServer("Beta", {.Sessions = {"9;Cid;;c"}});
    StartAsApplication(a);
    StartAsService(b);
    Fake().Raise("FormApplUsers_spbUsersRefresh_OnClick");
    ASSERT_EQ(UsersList->Count(), 3);
    EXPECT_EQ(Fake().Properties["sdgApplUsers._RowCount"], "3");
    EXPECT_EQ(Fake().Properties["spbTerminateUser.Enabled"], "1");
    // A "||" inside the user name reaches the cell as "<|>".
    EXPECT_EQ(Row(0), "Alpha|10|Ann<|>Desk|Active");
    EXPECT_EQ(Row(1), "Alpha|3|Bob|Idle");
    EXPECT_EQ(Row(2), "Beta|9|Cid|Active");

    // Session ids sort as numbers, so ascending gives 3, 9, 10, where text order would put 10
    // before 3. After sorting, the handler raises the grid click, which puts the hint back in the
    // memo.
    Fake().Raise("DLS_UsersDataList_OnSort", {{"Col", "1"}, {"SortType", "A"}});
    EXPECT_EQ(Fake().Results["Sort"], "1");
    EXPECT_EQ(Fake().Raised.back(), "FormApplUsers_sdgApplUsers_OnDLClick");
    EXPECT_EQ(Row(0), "Alpha|3|Bob|Idle");
    EXPECT_EQ(Row(1), "Beta|9|Cid|Active");
    EXPECT_EQ(Row(2), "Alpha|10|Ann<|>Desk|Active");
    Fake().Raise("DLS_UsersDataList_OnSort", {{"Col", "0"}, {"SortType", "D"}});
    EXPECT_EQ(u3::GetField(Row(0), 0, "|"), "Beta");
    // The status column does not sort, but the grid is still redrawn.
    Fake().Results.erase("Sort");
    Fake().Properties.erase("UsersDataList._RefreshData");
    Fake().Raise("DLS_UsersDataList_OnSort", {{"Col", "3"}, {"SortType", "A"}});
    EXPECT_EQ(Fake().Results.count("Sort"), 0u);
    EXPECT_EQ(Fake().Properties["UsersDataList._RefreshData"], "0<|>-1");

    int ann = 0;
    while (ann < UsersList->Count() && UsersList->Users().Items(ann).UserID != "10") ++ann;
    ASSERT_LT(ann, UsersList->Count());
    const std::string annRow = std::to_string(ann);
    Fake().Raise("FormApplUsers_spbGetFullLog_OnClick", {{"sdgApplUsers._Row", annRow}});
    // The full log is the session log with each "||" turned into CRLF and no trailing break, while
    // the cleaned log ends with one CRLF.
    EXPECT_EQ(Fake().Properties["mmUserLog.Text"], u3::ReplaceAll(log, "||", "\r\n"));
    Fake().Raise("FormApplUsers_spbGetLog_OnClick", {{"sdgApplUsers._Row", annRow}});
    EXPECT_EQ(Fake().Properties["mmUserLog.Text"], "10:02 saved\r\n");
    Fake().Raise("FormApplUsers_sdgApplUsers_OnDLClick");
    EXPECT_EQ(Fake().Properties["mmUserLog.Text"], kHint);
}

TEST_F(UsersTest, SortOnASessionIdThatIsNoNumberStopsSilently) {
    // "s2" cannot be read as a number, so the numeric sort on column 1 aborts.
    TTestServer a = AddServer("Alpha", {.Sessions = {"s2;Ann;Active;x", "1;Bob;Active;y"}});
    StartAsApplication(a);
    Fake().Raise("FormApplUsers_spbUsersRefresh_OnClick");
    ASSERT_EQ(UsersList->Count(), 2);
    Fake().Properties.erase("UsersDataList._RefreshData");
    const std::string reply =
        Fake().Raise("DLS_UsersDataList_OnSort", {{"Col", "1"}, {"SortType", "A"}});
    EXPECT_EQ(Fake().Results.count("Sort"), 0u);
    // No refresh is requested and no message is shown, so the abort is visible only in the logs.
    EXPECT_EQ(Fake().Properties.count("UsersDataList._RefreshData"), 0u);
    EXPECT_TRUE(Fake().Messages.empty());
    EXPECT_THAT(SessionLog(Session()) + ProcessLog(), HasSubstr("Operation aborted"));
}

TEST_F(UsersTest, EndingASession) {
    const std::string db = MakeDatabase();
    TTestServer a = AddServer("Alpha", {.Sessions = {"1;Ann;Active;x", "2;Bob;Active;y"}});
    StartAsApplication(a, {"--database", db});
    Fake().Raise("FormApplUsers_spbUsersRefresh_OnClick");
    ASSERT_EQ(UsersList->Count(), 2);
    // Cancel: the list is only read again.
    Fake().MessageAnswers = {1};
    Fake().Raise("FormApplUsers_spbTerminateUser_OnClick", {{"sdgApplUsers._Row", "0"}});
    ASSERT_EQ(Fake().Messages.size(), 1u);
    EXPECT_EQ(Fake().Messages[0],
              "Question<|>Are you sure you want to disconnect the selected user session?<|>0<|>"
              "Yes,Cancel<|>FormApplUsers_spbTerminateUser_OnClick2");
    EXPECT_EQ(Fake().Raised.back(), "FormApplUsers_spbUsersRefresh_OnClick");
    EXPECT_EQ(UsersList->Count(), 2);
    EXPECT_EQ(Fake().Properties.count("Client._Announce"), 0u);
    // Yes: the server ends the session, answers nothing, and it is gone from its list (the
    // reply adds nothing for a screen reader: the list says the row it lost).
    Fake().MessageAnswers = {0};
    Fake().Raise("FormApplUsers_spbTerminateUser_OnClick", {{"sdgApplUsers._Row", "0"}});
    EXPECT_EQ(Fake().Messages.size(), 2u);
    EXPECT_EQ(Fake().Properties.count("Client._Announce"), 0u);
    ASSERT_EQ(UsersList->Count(), 1);
    EXPECT_EQ(UsersList->Users().Items(0).UserID, "2");
    // Asks the server directly on its port, without the page, to confirm that its own list dropped
    // session 1.
    tool::TmtdORBFactory peer(tool::kPluginFactoryId, "inet:localhost:" + std::to_string(a.Port));
    tool::Te3ServerUsersInfo left;
    peer.GetServerUsersInfo(left, "Alpha");
    ASSERT_EQ(left.Count(), 1);
    // The server wrote its journal: two logins at its start and the logout.
    ASSERT_TRUE(Database->Connect());
    auto q = Database->NewQuery();
    q->SetSQLText("SELECT JNTYPE, JNDESCRIPTION FROM JOURNAL ORDER BY ID_JOURNAL");
    q->Open();
    std::vector<std::string> rows;
    for (; !q->Eof(); q->Next())
        rows.push_back(q->Fields(0).AsString() + ":" + q->Fields(1).AsString());
    q->Close();
    // JNTYPE 0 marks each login and 1 the logout. The description is "Session", the id, a blank
    // line and the user name.
    EXPECT_THAT(rows, ElementsAre("0:Session 1\r\n\r\nAnn", "0:Session 2\r\n\r\nBob",
                                  "1:Session 1\r\n\r\nAnn"));
    Database->Disconnect();
    // A session the server no longer knows: its answer is shown in the error box.
    UsersList->SetSelectedRow(0);
    // Changing the selected item's id and raising the answer callback directly skips the question
    // box.
    UsersList->Users().Items(0).UserID = "77";
    Fake().Raise("FormApplUsers_spbTerminateUser_OnClick2", {{"ModalResult", "0"}});
    ASSERT_EQ(Fake().Messages.size(), 3u);
    EXPECT_EQ(Fake().Messages[2], "Error<|>Session 77 not found<|>0<|>&OK<|>");
    // A remembered row that is no longer in the list is reported, not ended.
    UsersList->SetSelectedRow(5);
    Fake().Raise("FormApplUsers_spbTerminateUser_OnClick2", {{"ModalResult", "0"}});
    ASSERT_EQ(Fake().Messages.size(), 4u);
    EXPECT_EQ(Fake().Messages[3], "Error<|>List index out of bounds (5)<|>0<|>&OK<|>");
}

TEST_F(UsersTest, RunningServerThatCannotBeAskedIsNamedAndLogged) {
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    TTestServer deaf = AddServer("Deaf", {.Sessions = {"1;Ann;Active;x"}});
    StartAsApplication(deaf, {"--port", std::to_string(testsupport::FreePort())}, false);
    // The server must be running before the refresh, so the refresh tries to read it and fails,
    // instead of skipping it as an absent server.
    ASSERT_TRUE(WaitFor([&] { return Running(deaf); }));
    Fake().Raise("FormApplUsers_spbUsersRefresh_OnClick");
    EXPECT_EQ(UsersList->Count(), 0);
    // The failure appends a line naming the server below the hint.
    EXPECT_EQ(Fake().Properties["mmUserLog.Text"],
              std::string(kHint) + "\r\nThe sessions of this server could not be read: Deaf");
    EXPECT_THAT(ProcessLog(),
                HasSubstr("An error occured in TUsersDataList.Refresh. Message: Deaf"));
    // A log asked of a server that has gone answers the factory's message.
    UsersList->Users().Add(
        {.ApplicationName = "",
         .EngineAddress = "inet:localhost:" + std::to_string(testsupport::FreePort()),
         .FactoryRepositoryId = tool::kPluginFactoryId});
    // Row 0 is the entry added above. Its address is a fresh free port where nothing listens, so
    // the factory is not created.
    Fake().Raise("FormApplUsers_spbGetFullLog_OnClick", {{"sdgApplUsers._Row", "0"}});
    EXPECT_EQ(Fake().Properties["mmUserLog.Text"], "Error: Factory is not created");
}

TEST_F(UsersTest, ALogOfTheWrongShapeLeavesTheMemo) {
    // The log opens with a header, which has no line before it, so CleanLog throws.
    TTestServer a = AddServer("Alpha", {.Sessions = {"1;Ann;Active;t Input parameters of X||a"}});
    StartAsApplication(a);
    Fake().Raise("FormApplUsers_spbUsersRefresh_OnClick");
    ASSERT_EQ(UsersList->Count(), 1);
    Fake().Raise("FormApplUsers_spbGetLog_OnClick", {{"sdgApplUsers._Row", "0"}});
    // The failed cleaning leaves the hint in the memo and writes its reason to the logs.
    EXPECT_EQ(Fake().Properties["mmUserLog.Text"], kHint);
    EXPECT_THAT(SessionLog(Session()) + ProcessLog(),
                HasSubstr("The log begins with a parameter block header"));
}
