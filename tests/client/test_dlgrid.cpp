// The data-list grid end to end: a grid loaded from a text form, bound to a real data list of
// the server half, pages rows as it scrolls, sorts by title clicks, selects rows with Shift and
// Ctrl, opens its cell editor on the second click and reports its column widths back.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <array>
#include <map>

#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3CheckLists.h"
#include "e3Collection.h"
#include "e3DLDrawGrid.h"
#include "e3NavigationBar.h"
#include "g3ClientPaths.h"
#include "g3DataList.h"
#include "g3DataListClient.h"

using namespace e3;
using e3test::TFreeWatch;

namespace {

using e3test::Block;

// Builds the text form in three brace groups. The first holds the component blocks, each with its
// parent's name; the second holds event bindings as triples of component event, handler name and
// event type; the third holds, for each handler, the bracketed property paths that are sent as its
// inputs.
std::vector<std::string> GridForm() {
    std::vector<std::string> l = {"{"};
    for (auto& b :
         {Block("Te3_ClientForm", "snil", "FormGrid",
                {"Caption", "Sessions", "Width", "680", "Height", "420"}),
          Block("Te3_DLDrawGrid", "FormGrid", "grdList",
                {"Left", "8", "Top", "8", "Width", "404", "Height", "224", "FixedCols", "0",
                 "ShowHint", "True"}),
          Block("Te3_CheckListBox", "FormGrid", "clbStates",
                {"Left", "424", "Top", "8", "Width", "240", "Height", "110"}),
          Block("Te3_CheckScrollBox", "FormGrid", "csbServers",
                {"Left", "424", "Top", "126", "Width", "240", "Height", "106", "Columns", "2",
                 "ItemsString", "Patents||Trademarks||Designs||Utility models||Oppositions"}),
          Block("Te3_Collection", "FormGrid", "colRole",
                {"Left", "8", "Top", "240", "Width", "656", "Height", "160", "GridWidth", "404"}),
          Block("Te3_CollSpeedButton", "colRole", "colRoleNew",
                {"FunctionName", "New", "GlyphName", "NEW", "Hint", "New role", "Align", "alLeft",
                 "Left", "0", "Width", "30", "Flat", "True"}),
          Block("Te3_CollSpeedButton", "colRole", "colRoleDelete",
                {"FunctionName", "Delete", "GlyphName", "DELETE", "Hint", "Delete role", "Align",
                 "alLeft", "Left", "30", "Width", "30", "Flat", "True"})})
        l.insert(l.end(), b.begin(), b.end());
    // The ";" lines separate the groups.
    for (const char* s : {"}",
                          ";",
                          "{",
                          "grdList.OnDLClick",
                          "FormGrid_grdList_OnDLClick",
                          "TDLCellEvent",
                          "grdList.OnEndEditorClick",
                          "FormGrid_grdList_OnEndEditorClick",
                          "TEditorClickEvent",
                          "colRole.OnCollButtonClick",
                          "FormGrid_colRole_OnCollButtonClick",
                          "TCollButtonClickEvent",
                          "clbStates.OnClickCheck",
                          "FormGrid_clbStates_OnClickCheck",
                          "TNotifyEvent",
                          "csbServers.OnClickCheck",
                          "FormGrid_csbServers_OnClickCheck",
                          "TNotifyEvent",
                          "}",
                          ";",
                          "{",
                          "FormGrid_grdList_OnDLClick",
                          "[",
                          "grdList._Row",
                          "grdList._RowCount",
                          "]",
                          "FormGrid_clbStates_OnClickCheck",
                          "[",
                          "clbStates.CheckedItems",
                          "clbStates._CheckedItems",
                          "]",
                          "FormGrid_csbServers_OnClickCheck",
                          "[",
                          "csbServers.CheckedItems",
                          "]",
                          "}"})
        l.push_back(s);
    return l;
}

// The roles of the collection editor's grid.
class TRolesList : public g3::TDGDataListServer {
public:
    using TDGDataListServer::TDGDataListServer;
    // Always four rows.
    std::int32_t RowCount() const override { return 4; }
    void DrawCell(std::int32_t col, std::int32_t row, int&, int&, int&,
                  std::string& text) override {
        static const char* const kRoles[] = {"Administrator", "Attorney", "Clerk", "Reader"};
        // Column 0 takes the role by row modulo 4, and every other column takes the same text.
        text = col == 0 ? kRoles[row % 4] : "Full rights on the filings of the office";
    }
    // Sets up the grid inside colRole, its DrawGrid, addressed by its full path; _ReDrawSize is
    // sent after the column widths.
    void InitGrid() override {
        auto& s = Session();
        s.SetOutput("FormGrid.colRole.DrawGrid.ColCount", 2);
        s.SetOutput("FormGrid.colRole.DrawGrid._RowCount", 4);
        s.SetOutput("FormGrid.colRole.DrawGrid.Columns[0].WordWrap", "0");
        s.SetOutput("FormGrid.colRole.DrawGrid.Columns[1].WordWrap", "0");
        s.SetOutput("FormGrid.colRole.DrawGrid.Columns[0].Width", 140);
        s.SetOutput("FormGrid.colRole.DrawGrid.Columns[1].Width", 260);
        s.SetOutput("FormGrid.colRole.DrawGrid._ReDrawSize", "");
    }
};

// Rows "r<row>c<col>"; records the pages asked for; sorts when told to.
class TSessionsList : public g3::TDGDataListServer {
public:
    using TDGDataListServer::TDGDataListServer;
    // The data row count, excluding the title row; InitGrid sends it as _RowCount.
    int Rows = 100;
    // What Sort returns; false refuses the sort.
    bool SortAnswer = true;
    // Each page request as "first+countxcols", for example "0+12x3".
    std::vector<std::string> Pages;
    std::vector<std::string> Sorts;
    int Inits = 0, Closes = 0, Saves = 0;
    // When set, every page answer also tells the client to free the list, so the grid gets that in
    // the same reply that carries its rows.
    bool FreeOnPage = false;
    std::vector<std::string> DblClicks;
    void DblClick(std::int32_t col, std::int32_t row) override {
        DblClicks.push_back(std::to_string(col) + "," + std::to_string(row));
    }
    std::int32_t RowCount() const override { return Rows; }
    void GetData(std::int32_t first, std::int32_t count, std::int32_t cols) override {
        Pages.push_back(std::to_string(first) + "+" + std::to_string(count) + "x" +
                        std::to_string(cols));
        // The request is recorded, then the base class fills the page.
        TDGDataListServer::GetData(first, count, cols);
        if (FreeOnPage) Session().SetOutput("sdgList._Free", "");
    }
    void DrawCell(std::int32_t col, std::int32_t row, int&, int&, int&,
                  std::string& text) override {
        text = "r" + std::to_string(row) + "c" + std::to_string(col);
    }
    void InitGrid() override {
        ++Inits;
        auto& s = Session();
        s.SetOutput("FormGrid.grdList.TitleVisible", "1");
        s.SetOutput("FormGrid.grdList.ColCount", 3);
        s.SetOutput("FormGrid.grdList._RowCount", Rows);
        s.SetOutput("FormGrid.grdList.RowSelect", "1");
        s.SetOutput("FormGrid.grdList.Columns[0].Title.Caption", "Session");
        s.SetOutput("FormGrid.grdList.Columns[1].Title.Caption", "User");
        // Column 1 is the only column made editable, which is why it alone gets a cell editor.
        s.SetOutput("FormGrid.grdList.Columns[1].ReadOnly", "0");
        s.SetOutput("FormGrid.grdList.Columns[2].Title.Caption", "Started");
    }
    void CloseGrid() override { ++Closes; }
    void SaveParams() override { ++Saves; }
    bool Sort(std::int32_t col, char direction) override {
        // Records the request, such as "1A" or "2D", whatever the answer.
        Sorts.push_back(std::to_string(col) + direction);
        return SortAnswer;
    }
};

class DLGridTest : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The data-list client must be registered before the form binds its grid to one.
        RegisterDataListClient();
        InitSession();
        WriteForm("FormGrid", GridForm());
        Form = Client->OpenForm("FormGrid", "FormGrid");
        ASSERT_NE(Form, nullptr);
        Client->SetCurrentForm(Form);
        Grid = vcl::As<Te3_DLDrawGrid>(FindComponentByName(Form, "grdList"));
        ASSERT_NE(Grid, nullptr);
        // F_Open hands the session a pointer to this object; the fixture owns it.
        List = std::make_unique<TSessionsList>(*Session);
        // Binding takes two outputs: the server-side list is registered as "sdgList", then the
        // grid's DataList names it.
        Session->RegisterProcedure("F_Open", [this](g3::TServerUser& u) {
            u.AddDGDataListServer("sdgList", List.get());
            u.SetOutput("FormGrid.grdList.DataList", "sdgList");
        });
        Session->RegisterProcedure("FormGrid_grdList_OnDLClick", [this](g3::TServerUser& u) {
            // Shaped "Row/_Row/_RowCount", the event's Row and the two inputs the form lists for
            // this handler.
            Clicks.push_back(u.GetInputString("Row") + "/" + u.GetInputString("grdList._Row") +
                             "/" + u.GetInputString("grdList._RowCount"));
        });
        Session->RegisterProcedure("FormGrid_grdList_OnEndEditorClick", [this](g3::TServerUser& u) {
            // Shaped "Col,Row,Text", where Row is a data row.
            Edits.push_back(u.GetInputString("Col") + "," + u.GetInputString("Row") + "," +
                            u.GetInputString("Text"));
        });
        // The form is shown before F_Open binds the list, so the first page is asked for with the
        // grid at its on-screen height.
        Form->SetVisible(true);
        Raise("F_Open");
        Settle();
    }
    void TearDown() override {
        if (Form) Form->SetVisible(false);
        ClientTest::TearDown();
        // The list object is released only after the base teardown, because the session was given
        // a raw pointer to it.
        List.reset();
    }
    void Raise(const std::string& handler) {
        // Sends the named event to the session as the client would raise it; the reply is applied
        // before the call returns.
        auto s = TClientSender::CreateNamed(handler);
        s->BuildMessage();
        s->SendEvent();
    }
    static void Settle() {
        // Three passes let posted work, such as paging after a scroll or a repaint, run before a
        // test checks.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // A mouse action at a point of the grid's client area.
    void Mouse(QEvent::Type type, int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* w = Grid->Peer();
        // Adds 2 to each coordinate to get from the grid's client area to the peer widget; the
        // global position is derived from that same point.
        QPointF p(x + 2, y + 2);
        // A release reports no held buttons, while a press or double click reports the left button
        // held, as Qt does.
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton, held, mods);
        QCoreApplication::sendEvent(w, &e);
    }
    void ClickAt(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, x, y, mods);
        Mouse(QEvent::MouseButtonRelease, x, y, mods);
        Settle();
    }
    void ClickCell(int col, int gridRow, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QRect r = Grid->CellRect(col, gridRow);
        // A null rectangle means the cell is not on screen, and clicking it would hit something
        // else.
        ASSERT_FALSE(r.isNull()) << col << "," << gridRow;
        // The click lands 5 pixels in from the cell's left edge, halfway down.
        ClickAt(r.left() + 5, r.center().y(), mods);
    }
    TCustomDGDataList* ClientList() const { return Grid->DataList(); }

    Te3_ClientForm* Form = nullptr;
    Te3_DLDrawGrid* Grid = nullptr;
    std::unique_ptr<TSessionsList> List;
    std::vector<std::string> Clicks;
    std::vector<std::string> Edits;
};

}  // namespace

TEST_F(DLGridTest, ScreenshotOfTheListControls) {
    TRolesList roles(*Session);
    Session->RegisterProcedure("F_Roles", [&roles](g3::TServerUser& u) {
        u.AddDGDataListServer("sdgRoles", &roles);
        u.SetOutput("FormGrid.colRole.DrawGrid.DataList", "sdgRoles");
        // Each _AddStringID value is "id<|>text"; CheckedItems on the check list then names ids,
        // while the scroll box takes one CRLF-separated flag per box.
        u.SetOutput("FormGrid.clbStates._AddStringID", "1<|>Austria");
        u.SetOutput("FormGrid.clbStates._AddStringID", "2<|>Belgium");
        u.SetOutput("FormGrid.clbStates._AddStringID", "3<|>Czech Republic");
        u.SetOutput("FormGrid.clbStates.CheckedItems", "1, 3");
        u.SetOutput("FormGrid.csbServers.CheckedItems", "1\r\n0\r\n1");
        // "1A" puts the sort arrow on column 1, ascending, without asking the server to sort.
        u.SetOutput("FormGrid.grdList._SortColType", "1A");
        u.SetOutput("FormGrid.grdList.Columns[2].WordWrap", "0");
        u.SetOutput("FormGrid.grdList._ReDrawSize", "");
    });
    Raise("F_Roles");
    ClickCell(0, 2);
    Settle();
    auto* clb = vcl::As<Te3_CheckListBox>(FindComponentByName(Form, "clbStates"));
    std::string names;
    // Every component's name and class, printed only if the check list is missing.
    for (auto* c : Form->ComponentList()) names += c->Name() + ":" + c->ClassName() + " ";
    ASSERT_NE(clb, nullptr) << names << ProcessLog() << CorbaLog();
    EXPECT_EQ(clb->Count(), 3);
    EXPECT_EQ(vcl::GetPropText(*clb, "CheckedItems"), "1, 3");
    auto* col = vcl::As<Te3_Collection>(FindComponentByName(Form, "colRole"));
    ASSERT_NE(col, nullptr);
    ASSERT_EQ(col->ButtonCount(), 2);
    EXPECT_EQ(col->Button(0)->Name(), "colRoleNew");
    EXPECT_EQ(col->Button(0)->Parent(), col->ToolbarPanel());
    // The image is saved to the artefact directory for people to look at; the test checks only
    // that saving worked.
    QPixmap shot = Form->Peer()->grab();
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    std::string file = std::string(E3_TEST_ARTEFACT_DIR) + "/FormLists.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG"));
    Grid->SetDataList(nullptr);
}

TEST_F(DLGridTest, BindsAndPagesTheRowsOnScreen) {
    ASSERT_NE(ClientList(), nullptr);
    EXPECT_EQ(ClientList()->ClassName(), "TDGDataListClient");
    EXPECT_EQ(ClientList()->EngineName(), "sdgList");
    EXPECT_EQ(List->Inits, 1);
    EXPECT_TRUE(Grid->TitleVisible());
    // 100 data rows plus the title row.
    EXPECT_EQ(Grid->RowCount(), 101);
    EXPECT_EQ(vcl::GetPropText(*Grid, "_RowCount"), "100");
    // The first page: the rows on screen and one more, from data row 0.
    ASSERT_EQ(List->Pages.size(), 1u);
    int visible = Grid->VisibleRowCount();
    EXPECT_EQ(List->Pages[0], "0+" + std::to_string(visible + 2) + "x3");
    std::string text, second;
    // Grid row 1 is data row 0, and column 2 gives "r0c2".
    EXPECT_FALSE(Grid->GetCellText(2, 1, text, second));
    EXPECT_EQ(text, "r0c2");
    EXPECT_EQ(List->Pages.size(), 1u);  // cached: nothing asked again
    // Scrolling asks for the rows that come on screen, once.
    Grid->SetTopRow(50);
    Settle();
    ASSERT_EQ(List->Pages.size(), 2u);
    // Top grid row 50 is data row 49, so the page starts there.
    EXPECT_EQ(List->Pages[1].substr(0, 3), "49+");
    // Scrolling to the same row again asks for nothing, since its rows are cached.
    Grid->SetTopRow(50);
    Settle();
    EXPECT_EQ(List->Pages.size(), 2u);
    // The last page: the title row does not count as a data row.
    Grid->SetTopRow(1000);
    Settle();
    EXPECT_TRUE(ClientList()->RowCached(99));
    EXPECT_FALSE(ClientList()->RowCached(100));
    // The server drops cached rows: they come back as they are shown again.
    e3test::ApplyReply({{"sdgList._RefreshData", "99<|>1"}});
    EXPECT_FALSE(ClientList()->RowCached(99));
    Settle();
    EXPECT_TRUE(ClientList()->RowCached(99));
}

TEST_F(DLGridTest, TitleClicksSortAndARefusedSortKeepsTheArrow) {
    QRect title = Grid->CellRect(1, 0);
    // A title click asks the server to sort; "A" on the first click of a column.
    ClickAt(title.left() + 10, title.center().y());
    ASSERT_EQ(List->Sorts, std::vector<std::string>({"1A"}));
    EXPECT_EQ(Grid->SortCol(), 1);
    EXPECT_EQ(Grid->SortType(), 'A');
    // A second click on the same column toggles it to descending.
    ClickAt(title.left() + 10, title.center().y());
    EXPECT_EQ(List->Sorts.back(), "1D");
    EXPECT_EQ(Grid->SortType(), 'D');
    List->SortAnswer = false;
    QRect other = Grid->CellRect(2, 0);
    ClickAt(other.left() + 10, other.center().y());
    EXPECT_EQ(List->Sorts.back(), "2A");
    // The server refused "2A", so the arrow stays on column 1, descending.
    EXPECT_EQ(Grid->SortCol(), 1);
    EXPECT_EQ(Grid->SortType(), 'D');
}

TEST_F(DLGridTest, ShiftAndCtrlSelectRows) {
    // Grid row 3 is data row 2, which is what the handler receives as "2/2/100".
    ClickCell(0, 3);
    EXPECT_EQ(Grid->Row(), 3);
    ASSERT_FALSE(Clicks.empty());
    EXPECT_EQ(Clicks.back(), "2/2/100");  // data rows: the title does not count
    // Shift from grid row 3 to 5 selects data rows 2 to 4, listed "4,3,2".
    ClickCell(0, 5, Qt::ShiftModifier);
    EXPECT_EQ(vcl::GetPropText(*Grid, "RowSelectList"), "4,3,2");
    // Ctrl on grid row 4 takes data row 3 out of the list.
    ClickCell(0, 4, Qt::ControlModifier);
    EXPECT_EQ(vcl::GetPropText(*Grid, "RowSelectList"), "4,2");
    // Ctrl-click on one of the two left: the other becomes the current row, the list empties.
    ClickCell(0, 5, Qt::ControlModifier);
    EXPECT_EQ(vcl::GetPropText(*Grid, "RowSelectList"), "");
    EXPECT_EQ(Grid->Row(), 3);
    // A row is held once, however it was added.
    ClickCell(0, 8, Qt::ControlModifier);
    ClickCell(0, 8, Qt::ShiftModifier);
    std::string list = vcl::GetPropText(*Grid, "RowSelectList");
    EXPECT_EQ(list, "7");
    // SelectAll holds all 100 data rows; ClearSelect empties the list and sets every edge of the
    // range to -1.
    e3test::ApplyReply({{"FormGrid.grdList._SelectAll", "x"}});
    EXPECT_EQ(Grid->SelectedRows().size(), 100u);
    e3test::ApplyReply({{"FormGrid.grdList._ClearSelect", "x"}});
    EXPECT_EQ(vcl::GetPropText(*Grid, "RowSelectList"), "");
    EXPECT_EQ(vcl::GetPropText(*Grid, "RangeSelectRect"), "-1,-1,-1,-1");
}

TEST_F(DLGridTest, RowCommandsCountDataRows) {
    // _Row counts data rows, so data row 0 is grid row 1 under the title.
    e3test::ApplyReply({{"FormGrid.grdList._Row", "0"}});
    EXPECT_EQ(Grid->Row(), 1);
    EXPECT_EQ(vcl::GetPropText(*Grid, "_Row"), "0");
    e3test::ApplyReply({{"FormGrid.grdList._RowCount", "10"}});
    EXPECT_EQ(Grid->RowCount(), 11);
    EXPECT_EQ(vcl::GetPropText(*Grid, "_RowCount"), "10");
    // A row past the end changes nothing.
    e3test::ApplyReply({{"FormGrid.grdList._Row", "500"}});
    EXPECT_EQ(Grid->Row(), 1);
}

TEST_F(DLGridTest, SecondClickOpensTheEditorAndLeavingItReportsTheValue) {
    // The first click makes the cell current and creates its editor hidden; EditorRow is data row
    // 2.
    ClickCell(1, 3);
    TDLColumn* col = Grid->Columns()->Existing(1);
    ASSERT_NE(col, nullptr);
    ASSERT_NE(col->Editor(), nullptr);
    EXPECT_FALSE(col->Editor()->Visible());
    EXPECT_EQ(Grid->EditorRow(), 2);
    // The second click on the same cell shows the editor.
    ClickCell(1, 3);
    TWinControl* ed = col->Editor();
    EXPECT_TRUE(ed->Visible());
    QRect cell = Grid->CellRect(1, 3);
    // The editor sits in the grid's parent, so its left edge is the cell's left plus the grid's
    // own Left, and it is 2 pixels wider than the cell.
    EXPECT_EQ(ed->Left(), cell.left() + Grid->Left());
    EXPECT_EQ(ed->Width(), cell.width() + 2);
    vcl::SetPropText(*ed, "Text", "admin");
    // Leaving the editor: the focus goes back to the grid.
    if (ed->PeerIfAny() && ed->PeerIfAny()->hasFocus())
        Grid->SetFocus();
    else
        Grid->EditorExited(ed);
    Settle();
    EXPECT_FALSE(ed->Visible());
    ASSERT_EQ(Edits.size(), 1u);
    // Column 1, data row 2, and the typed text.
    EXPECT_EQ(Edits[0], "1,2,admin");
    // A read-only column opens nothing.
    ClickCell(0, 4);
    ClickCell(0, 4);
    EXPECT_EQ(Grid->Columns()->Existing(0)->Editor(), nullptr);
}

TEST_F(DLGridTest, UnbindingReportsTheColumnWidths) {
    Grid->SetColWidth(0, 120);
    // "snil" unbinds the grid; the server list is told to save its parameters and close once, and
    // receives the widths of the three columns, including the 120 set above.
    e3test::ApplyReply({{"FormGrid.grdList.DataList", "snil"}});
    EXPECT_EQ(Grid->DataList(), nullptr);
    EXPECT_EQ(List->Saves, 1);
    EXPECT_EQ(List->Closes, 1);
    ASSERT_EQ(List->ColumnWidths().size(), 3u);
    EXPECT_EQ(List->ColumnWidths()[0], 120);
    EXPECT_EQ(List->ColumnWidths()[2], Grid->ColWidth(2));
}

TEST_F(DLGridTest, FreeingTheListUnbindsTheGridAndAGridFreedFirstUnbindsItself) {
    TCustomDGDataList* dl = ClientList();
    ASSERT_NE(dl, nullptr);
    Session->RegisterProcedure("F_Close",
                               [](g3::TServerUser& u) { u.RemoveDGDataListServer("sdgList"); });
    Raise("F_Close");
    vcl::FlushReleased();
    Settle();
    EXPECT_EQ(Grid->DataList(), nullptr);
    QImage img(Grid->ClientWidth(), Grid->ClientHeight(), QImage::Format_RGB32);
    QPainter p(&img);
    // The grid paints onto an image, with no window needed.
    Grid->PaintClient(p);  // paints the empty grid, touches no freed list
    p.end();
    // Bind again and free the grid first.
    Raise("F_Open");
    dl = ClientList();
    ASSERT_NE(dl, nullptr);
    // The grid is freed directly; the list then holds no grid, and Grid is cleared so nothing
    // touches it later.
    delete Grid;
    Grid = nullptr;
    EXPECT_EQ(dl->DrawGrid(), nullptr);
}

TEST_F(DLGridTest, AGridFreedInsideItsOwnEventAndAListFreedWhilePaging) {
    // The server frees the list while answering a page: the grid goes on without it.
    List->FreeOnPage = true;
    Grid->SetTopRow(60);
    Settle();
    vcl::FlushReleased();
    EXPECT_EQ(Grid->DataList(), nullptr);
    // The window is freed by the reply to a click of its grid.
    Session->RegisterProcedure("FormGrid_grdList_OnDLClick",
                               [](g3::TServerUser& u) { u.SetOutput("FormGrid._Free", ""); });
    // The watch is notified when the grid is freed; the form, and the grid with it, is freed by
    // the click's reply while the grid is still handling that click.
    TFreeWatch watch;
    Grid->FreeNotification(&watch);
    // Top row 60 keeps grid row 62 on screen.
    ClickCell(0, 62);
    vcl::FlushReleased();
    Settle();
    EXPECT_TRUE(watch.Gone);
    // Both are cleared so TearDown does not touch the freed form.
    Form = nullptr;
    Grid = nullptr;
}

TEST_F(DLGridTest, DoubleClickReportsTheDataRow) {
    QRect r = Grid->CellRect(2, 4);
    // Press, release, double click and release is the order Qt delivers for a double click.
    Mouse(QEvent::MouseButtonPress, r.left() + 5, r.center().y());
    Mouse(QEvent::MouseButtonRelease, r.left() + 5, r.center().y());
    Mouse(QEvent::MouseButtonDblClick, r.left() + 5, r.center().y());
    Mouse(QEvent::MouseButtonRelease, r.left() + 5, r.center().y());
    Settle();
    ASSERT_EQ(List->DblClicks.size(), 1u);
    // Column 2, and grid row 4 as data row 3.
    EXPECT_EQ(List->DblClicks[0], "2,3");
}

TEST_F(DLGridTest, ListControlsRaiseTheirEventsThroughTheEngine) {
    std::vector<std::string> got;
    Session->RegisterProcedure("FormGrid_colRole_OnCollButtonClick", [&](g3::TServerUser& u) {
        // Shaped "FunctionName,ButtonIndex,MenuItemIndex", with -1 where no menu item was chosen.
        got.push_back(u.GetInputString("FunctionName") + "," + u.GetInputString("ButtonIndex") +
                      "," + u.GetInputString("MenuItemIndex"));
    });
    Session->RegisterProcedure("FormGrid_clbStates_OnClickCheck", [&](g3::TServerUser& u) {
        got.push_back("ids " + u.GetInputString("clbStates.CheckedItems") + " / " +
                      u.GetInputString("clbStates._CheckedItems"));
    });
    Session->RegisterProcedure("FormGrid_csbServers_OnClickCheck", [&](g3::TServerUser& u) {
        got.push_back("boxes " + u.GetInputString("csbServers.CheckedItems"));
    });
    // With F_Roles not raised here, Denmark and Estonia are the only two items of the check list.
    e3test::ApplyReply({{"FormGrid.clbStates._AddStringID", "4<|>Denmark"},
                        {"FormGrid.clbStates._AddStringID", "5<|>Estonia"},
                        {"FormGrid.colRole._NewButtonMenuAddItem", "Copy role<|><|>"}});
    auto* col = vcl::As<Te3_Collection>(FindComponentByName(Form, "colRole"));
    auto* clb = vcl::As<Te3_CheckListBox>(FindComponentByName(Form, "clbStates"));
    auto* csb = vcl::As<Te3_CheckScrollBox>(FindComponentByName(Form, "csbServers"));
    ASSERT_TRUE(col && clb && csb);
    e3test::UserClick(col->FindButton("Delete"));
    // Peer() is called so the list box's widget exists before PressAt.
    clb->Peer();
    clb->PressAt(4, 24);  // the check cell of the second item
    e3test::UserClick(csb->ItemBox(1));
    // The Insert key raises New as button 0 with no menu item.
    col->CollectionKey(vcl::VK_INSERT, 0);
    auto* menu = vcl::As<Te3CustomPopupMenu>(col->FindButton("New")->DropDownMenu());
    ASSERT_NE(menu, nullptr);
    menu->Items()->Items(0)->Click();
    Settle();
    // The check list reports the checked id 5 and its index 1; the scroll box reports one flag per
    // box, with -1 for the checked second box.
    std::vector<std::string> expected = {"Delete,1,-1", "ids 5 / 1", "boxes 0\r\n-1\r\n0\r\n0\r\n0",
                                         "New,0,-1",    "New,0,-1",  "New,0,0"};
    EXPECT_EQ(got, expected);
}

TEST(NavigationScrollImages, HeldAsThreeGlyphStripsAndTakenByTheBar) {
    // "up_" and "down_": three 18 x 18 glyphs (up, disabled, down one pixel right and down),
    // the arrow pointing the way it scrolls.
    std::map<std::string, std::unique_ptr<vcl::TBitmap>> held;
    // Each strip is 54 x 18: three 18-pixel glyphs side by side.
    for (const char* name : {"up_", "down_"}) {
        QImage img(QString::fromStdString(std::string(E3_RESOURCE_DIR) + "/config/images/" +
                                          name + ".png"));
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(img.size(), QSize(54, 18)) << name;
        auto rows = [&](int glyph, bool grey) {
            // top starts above any row and bottom below, so the first opaque row sets both; each
            // glyph returns its top row, its bottom row and its widest row.
            int top = 99, bottom = -1, widestRow = -1, widest = 0;
            for (int y = 0; y < 18; ++y) {
                int n = 0;
                for (int x = glyph * 18; x < glyph * 18 + 18; ++x) {
                    QColor c = img.pixelColor(x, y);
                    if (c.alpha() == 0) continue;
                    // Every opaque pixel must be grey in the disabled glyph and dark in the other
                    // two.
                    EXPECT_EQ(c.red() > 64, grey) << name << " " << glyph;
                    ++n;
                }
                if (n) top = std::min(top, y), bottom = std::max(bottom, y);
                if (n > widest) widest = n, widestRow = y;
            }
            return std::array<int, 3>{top, bottom, widestRow};
        };
        const bool up = std::string(name) == "up_";
        auto g0 = rows(0, false), g1 = rows(1, true), g2 = rows(2, false);
        // The up arrow's widest row is its bottom row and the down arrow's is its top row.
        EXPECT_EQ(g0[2], up ? g0[1] : g0[0]) << name;  // the wide side faces away
        EXPECT_EQ(g1, g0) << name;
        // The third glyph starts one row lower than the first.
        EXPECT_EQ(g2[0], g0[0] + 1) << name;
        held[name] = std::make_unique<vcl::TBitmap>(QPixmap::fromImage(img));
    }
    // The bar takes its glyphs through this lookup while it is built; the lookup is cleared right
    // after, so it is not left pointing into the local map.
    SetNavigationImageLookup([&](const std::string& n) -> vcl::TBitmap* {
        auto it = held.find(n);
        return it == held.end() ? nullptr : it->second.get();
    });
    vcl::TForm form(nullptr);
    auto* bar = new Te3_NavigationBar(&form);
    bar->SetParent(&form);
    SetNavigationImageLookup(nullptr);
    ASSERT_NE(bar->UpButton(), nullptr);
    EXPECT_EQ(bar->UpButton()->Glyph()->Pixmap.toImage(), held["up_"]->Pixmap.toImage());
    EXPECT_EQ(bar->DownButton()->Glyph()->Pixmap.toImage(), held["down_"]->Pixmap.toImage());
    // The bar uses all three glyphs of the strip.
    EXPECT_EQ(bar->UpButton()->NumGlyphs(), 3);
}
