// Data-list grids: registration, pages of cells, sort and column widths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineTestEnv.h"
#include "g3DataList.h"

using namespace g3test;
using ::testing::HasSubstr;

namespace {

// Rows of "r<row>c<col>"; row 1 spans two columns in red on yellow; row 2 col 0 only a font
// colour; a cell text with a line break; the empty cell at (2,1).
class TSampleGrid : public g3::TDGDataListServer {
public:
    using TDGDataListServer::TDGDataListServer;
    // RowCount returns this value. The out-of-range cases rely on the default three rows, numbered
    // 0 to 2: BeginRow 5 lies past the end, and a request from row 2 yields a single row.
    std::int32_t Rows = 3;
    // Sort returns this value. When it is true, the client is expected to receive it as the result
    // "Sort" with the value "1".
    bool SortAnswer = false;
    // Sort records the column number followed by the direction letter, for example "2A". The field
    // stays empty until the first sort event, which the event-position cases rely on.
    std::string SortCall;
    // SaveParams increments this count. Because it never resets, each event-position case states
    // the running total rather than the count for that one event.
    int Saved = 0;
    std::int32_t RowCount() const override { return Rows; }
    // Span, font and background are left as the caller passed them unless a case below sets them.
    // The page test expects such cells to carry plain text only, as in "r0c0".
    void DrawCell(std::int32_t col, std::int32_t row, int& span, int& font, int& background,
                  std::string& text) override {
        text = "r" + std::to_string(row) + "c" + std::to_string(col);
        // In the page this cell becomes "r1c0^^2^^255^^65535": text, span, font and background
        // joined by "^^".
        if (row == 1 && col == 0) {
            span = 2;
            font = 255;
            background = 65535;
        }
        // Only the font is set, so the span slot before it is written as a blank: "r2c0^^ ^^5".
        if (row == 2 && col == 0) font = 5;
        // An empty cell is sent as a single blank, the last cell "< >|<" in the page test.
        if (row == 2 && col == 1) text.clear();
        // The CR LF inside the text is expected in the page as "<|>", giving "a<|>b".
        if (row == 0 && col == 1) text = "a\r\nb";
    }
    // The page tests expect direction 'A' when SortType is empty and 'D' for "Desc".
    bool Sort(std::int32_t col, char direction) override {
        SortCall = std::to_string(col) + direction;
        return SortAnswer;
    }
    void SaveParams() override { ++Saved; }
};

}  // namespace

// FormatCell writes the text, then span, font and background, each after "^^". Trailing unset (-1)
// fields are dropped, and an unset field before a set one is written as a blank. For example,
// {"x",-1,-1,7} gives "x^^ ^^ ^^7", and empty text with nothing set gives " ".
TEST(GridCell, FormatTable) {
    struct Case {
        const char* text;
        int span, font, background;
        const char* expected;
    } cases[] = {
        {"", -1, -1, -1, " "},          {"x", 2, -1, -1, "x^^2"},      {"x", -1, 5, -1, "x^^ ^^5"},
        {"x", -1, -1, 7, "x^^ ^^ ^^7"}, {"x", 3, -1, 7, "x^^3^^ ^^7"}, {"x", 1, 2, 3, "x^^1^^2^^3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g3::TDGDataListServer::FormatCell(c.text, c.span, c.font, c.background),
                  c.expected);
}

using GridTest = EngineTest;

// Registration queues seven entries: a create command carrying the client class, "nil" and the
// list name, then six bindings named DLS_<list>_<event>. Only the first, second and last entries
// are pinned here.
TEST_F(GridTest, RegistrationQueuesCreateAndSixBindings) {
    TFakeClient& c = Ready();
    TSampleGrid grid(Session());
    Session().RegisterProcedure(
        "F_Open", [&](g3::TServerUser& u) { u.AddDGDataListServer("sdgList", &grid); });
    auto entries = ParseReply(c.Raise("F_Open"));
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("Client._Create"),
                                         std::string("TDGDataListClient<|>nil<|>sdgList")));
    EXPECT_EQ(entries[1], std::make_pair(std::string("sdgList.OnInitGrid"),
                                         std::string("DLS_sdgList_OnInitGrid")));
    EXPECT_EQ(entries[6], std::make_pair(std::string("sdgList.OnSaveParams"),
                                         std::string("DLS_sdgList_OnSaveParams")));
    EXPECT_EQ(c.Created["sdgList"], "TDGDataListClient");
    // The list is removed under a name in different letter case and is still found. The free
    // command repeats the name exactly as the caller gave it.
    Session().RegisterProcedure("F_Close",
                                [&](g3::TServerUser& u) { u.RemoveDGDataListServer("SDGLIST"); });
    EXPECT_EQ(c.Raise("F_Close"), "{\r\n;\r\nSDGLIST._Free\r\nsnil\r\n;\r\n}\r\n");
    EXPECT_EQ(Session().FindDataList("sdgList"), nullptr);
}

TEST_F(GridTest, PageOfCellsWithSpansAndColours) {
    TFakeClient& c = Ready();
    TSampleGrid grid(Session());
    Session().AddDGDataListServer("sdgList", &grid);
    // Clearing drops the create and binding entries queued by the registration, so the reply holds
    // only the page.
    Session().Outputs().Clear();
    // BeginRow 0, Count 3 and Col 2 ask for rows 0 to 2 with two columns each. That makes six
    // cells in row order, each followed by ">|<", sent as the single entry sdgList.TempData.
    std::string reply =
        c.Raise("DLS_sdgList_OnGetData", {{"BeginRow", "0"}, {"Count", "3"}, {"Col", "2"}});
    EXPECT_EQ(reply,
              "{\r\n;\r\nsdgList.TempData\r\n"
              "r0c0>|<a<|>b>|<r1c0^^2^^255^^65535>|<r1c1>|<r2c0^^ ^^5>|< >|<"
              "\r\n;\r\n}\r\n");
}

TEST_F(GridTest, RequestsOutOfRangeAnswerAnEmptyPage) {
    TFakeClient& c = Ready();
    TSampleGrid grid(Session());
    Session().AddDGDataListServer("g", &grid);
    Session().Outputs().Clear();
    struct Case {
        const char* first;
        const char* count;
        const char* cols;
        const char* page;
    } cases[] = {
        {"-1", "2", "2", "snil"},                // before the first row
        {"5", "2", "2", "snil"},                 // after the last row
        {"2", "1000000", "1", "r2c0^^ ^^5>|<"},  // limited to the rows there are
        {"x", "y", "z", "snil"},                 // no numbers: asks for no rows
        {"0", "1", "-3", "snil"},
    };
    // Each case must answer with exactly one entry. Where the table says "snil", the check expects
    // an empty value.
    for (const auto& k : cases) {
        auto entries = ParseReply(c.Raise(
            "DLS_g_OnGetData", {{"BeginRow", k.first}, {"Count", k.count}, {"Col", k.cols}}));
        ASSERT_EQ(entries.size(), 1u) << k.first;
        EXPECT_EQ(entries[0].second, k.page == std::string("snil") ? "" : k.page) << k.first;
    }
    // At least one of the cases above is expected to log the GetData error while still answering
    // with one entry.
    EXPECT_THAT(ProcessLog(), HasSubstr("Error in TDGDataListServer.GetData : "));
}

TEST_F(GridTest, SortAndColumnWidths) {
    TFakeClient& c = Ready();
    TSampleGrid grid(Session());
    Session().AddDGDataListServer("g", &grid);
    Session().Outputs().Clear();
    // An empty SortType sorts ascending. With SortAnswer false, the reply carries no entries at
    // all.
    EXPECT_EQ(c.Raise("DLS_g_OnSort", {{"Col", "2"}, {"SortType", ""}}), "{\r\n;\r\n}\r\n");
    EXPECT_EQ(grid.SortCall, "2A");
    grid.SortAnswer = true;
    c.Raise("DLS_g_OnSort", {{"Col", "1"}, {"SortType", "Desc"}});
    EXPECT_EQ(grid.SortCall, "1D");
    EXPECT_EQ(c.Results["Sort"], "1");

    // Setting column 4 makes five widths. In "3,10,x,30" the leading 3 is the count, and the
    // values fill columns 0 to 2, with "x" read as 0. Column 3 stays 0 and column 4 keeps 99,
    // giving {10,0,30,0,99}.
    grid.SetColumnWidth(4, 99);
    c.Raise("DLS_g_OnSaveParams", {{"ColumnsWidth", "3,10,x,30"}});
    EXPECT_EQ(grid.ColumnWidths(), (std::vector<std::int32_t>{10, 0, 30, 0, 99}));
    // A huge count with one value still sets column 0 to 1, but the width list must not grow
    // beyond 10000 entries.
    c.Raise("DLS_g_OnSaveParams", {{"ColumnsWidth", "2000000000,1"}});  // an absurd count
    EXPECT_EQ(grid.ColumnWidths()[0], 1);
    EXPECT_LE(grid.ColumnWidths().size(), 10000u);
    // Each of the two OnSaveParams events calls SaveParams once.
    EXPECT_EQ(grid.Saved, 2);
}

TEST_F(GridTest, GridCommands) {
    TFakeClient& c = Ready();
    TSampleGrid grid(Session());
    Session().AddDGDataListServer("g", &grid);
    Session().Outputs().Clear();
    // Empty-grid state and text are queued as property outputs. RefreshData is queued as the
    // command "_RefreshData" with its two fields joined by "<|>".
    Session().RegisterProcedure("F_Refresh", [&](g3::TServerUser&) {
        grid.SetEmptyGrid(true);
        grid.SetEmptyStr("No rows");
        grid.RefreshData(3, 10);
    });
    c.Raise("F_Refresh");
    EXPECT_EQ(c.Properties["g.EmptyGrid"], "true");
    EXPECT_EQ(c.Properties["g.EmptyStr"], "No rows");
    EXPECT_EQ(c.Properties["g._RefreshData"], "3<|>10");
}

// The grid event is found by its position among the six names: the start of a name at that
// name's position is that event (any letter case); a name found elsewhere is ignored.
TEST_F(GridTest, GridEventsAreFoundByTheirPositionInTheEventText) {
    TFakeClient& c = Ready();
    TSampleGrid grid(Session());
    Session().AddDGDataListServer("g", &grid);
    Session().Outputs().Clear();
    struct Case {
        const char* event;
        int saved;  // SaveParams calls expected after the event
        const char* sortCall;
    } cases[] = {
        {"DLS_g_onsaveparams", 1, ""},                // any letter case
        {"DLS_g_OnSave", 2, ""},                      // the start of "OnSaveParams" at its position
        {"DLS_g_OnSo", 2, "0A"},                      // the start of "OnSort"
        {"DLS_g_Grid", 2, "0A"},                      // inside "OnInitGrid": no event
        {"DLS_g_SaveParams", 2, "0A"},                // not at the event's position
        {"DLS_g_OnDLDblClickOnSaveParams", 2, "0A"},  // at the double click's position
    };
    // The expectations are cumulative. "DLS_g_OnSo" sorts with no Col input, which reads as column
    // 0 ascending, "0A". The later rows trigger nothing, so the totals from earlier rows stay.
    for (const Case& k : cases) {
        c.Raise(k.event);
        EXPECT_EQ(grid.Saved, k.saved) << k.event;
        EXPECT_EQ(grid.SortCall, k.sortCall) << k.event;
    }
    // "OnInit" is the start of "OnInitGrid" at that event's position, so the Table input becomes
    // the list's table.
    c.Raise("DLS_g_OnInit", {{"Table", "T1"}});
    EXPECT_EQ(grid.Table(), "T1");
}
