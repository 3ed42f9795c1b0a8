// The data-list grid's data list (pages, cells, the row cache) and its painting checked on a
// QImage: spans, colours, stripes, the sort arrow, cut texts, the empty text, the watermark and
// the column layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <functional>

#include "E3TestEnv.h"
#include "e3DLDrawGrid.h"

using namespace e3;

namespace {

// A grid bound to a data list whose pages come from a function.
struct TLocalGrid {
    e3test::TFormFixture F;
    Te3_DLDrawGrid* Grid;
    TCustomDGDataList List{nullptr};
    std::function<std::string(int first, int count, int cols)> Page;
    std::vector<std::string> Asked;
    explicit TLocalGrid(int rows = 20, int cols = 3) {
        Grid = F.Make<Te3_DLDrawGrid>();
        Grid->SetBorderStyle(0);
        Grid->SetBounds(0, 0, 403, 300);
        Grid->SetFixedCols(0);
        Grid->SetColCount(cols);
        Grid->SetTitleVisible(true);
        Grid->SetRowCountCmd(rows);
        List.SetEvent(
            "ONGETDATA", "TDLGetDataEvent",
            vcl::MakeMethod("TDLGetDataEvent",
                            TDLGetDataEvent([this](vcl::TObject*, int f, int n, int c) {
                                Asked.push_back(std::to_string(f) + "+" + std::to_string(n));
                                if (Page) List.SetTempData(Page(f, n, c));
                            })));
        Page = [](int f, int n, int c) {
            std::string s;
            for (int r = f; r < f + n; ++r)
                for (int k = 0; k < c; ++k)
                    s += "r" + std::to_string(r) + "c" + std::to_string(k) + ">|<";
            return s;
        };
        Grid->SetDataList(&List);
    }
    QImage Paint() {
        QImage img(Grid->ClientWidth(), Grid->ClientHeight(), QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        Grid->PaintClient(p);
        return img;
    }
};

QColor Rgb(vcl::TColor c) {
    return vcl::ColorToQColor(c);
}

// Pixels of a rectangle that differ from a colour.
int Differing(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= r.bottom() && y < img.height(); ++y)
        for (int x = std::max(r.left(), 0); x <= r.right() && x < img.width(); ++x)
            if (img.pixelColor(x, y) != c) ++n;
    return n;
}

int Matching(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= r.bottom() && y < img.height(); ++y)
        for (int x = std::max(r.left(), 0); x <= r.right() && x < img.width(); ++x)
            if (img.pixelColor(x, y) == c) ++n;
    return n;
}

}  // namespace

TEST(DLCells, ParseTable) {
    struct Case {
        const char* cell;
        const char* text;
        int span, font, background;
    } cases[] = {
        {"a", "a", 1, 7, 9},                // no field: the caller's colours stay
        {"a^^0", "a", 1, 7, 9},             // a span of 0 reads 1
        {"a^^xy^^12", "a", 1, 12, 9},       // letters: span 1
        {"a^^2^^ ^^255", "a", 2, -1, 255},  // a blank colour is -1
        {"a^^ ", "a", 1, 7, 9},             // a blank last field is no field
        {"a^^$FF^^-5", "a", 255, -5, 9},    // hexadecimal and signs
        {"a^^3 ^^1", "a", 1, 1, 9},         // a blank after the number: not a number
        {"", "", 1, 7, 9},
    };
    for (const auto& c : cases) {
        std::string text = "old", second = "s";
        int span = 5, font = 7, bg = 9;
        ParseDLCell(c.cell, text, span, font, bg, second);
        EXPECT_EQ(text, c.text) << c.cell;
        EXPECT_EQ(span, c.span) << c.cell;
        EXPECT_EQ(font, c.font) << c.cell;
        EXPECT_EQ(bg, c.background) << c.cell;
    }
    std::string text, second;
    int span = 0, f = 0, b = 0;
    ParseDLCell("t^^1^^2^^3^^more^^ignored", text, span, f, b, second);
    EXPECT_EQ(second, "more");
}

TEST(DLList, PagesFillTheCacheRowByRow) {
    TLocalGrid g(30);
    g.Page = [](int, int, int) { return std::string("a>|<b>|<c>|<d>|<e>|<f>|<"); };
    g.List.FetchRows(10, 2);
    EXPECT_EQ(g.List.CachedRow(10), "a>|<b>|<c>|<");
    EXPECT_EQ(g.List.CachedRow(11), "d>|<e>|<f>|<");
    g.List.InvalidateRows(0, -1);
    g.Page = [](int, int, int) { return std::string("a>|<b>|<c>|<d>|<e>|<f"); };
    g.List.FetchRows(10, 2);
    EXPECT_TRUE(g.List.RowCached(10));
    EXPECT_FALSE(g.List.RowCached(11));
    g.Page = [](int, int, int) { return std::string("x<|>y>|<b>|<c>|<"); };
    g.List.FetchRows(12, 1);
    int start = 0;
    std::string cell;
    g.List.GetCellText(0, 12, start, cell);
    EXPECT_EQ(cell, "x\r\ny");
    // Every whole row of an answer is cached, also one more than asked for.
    g.List.InvalidateRows(0, -1);
    g.Page = [](int, int, int) { return std::string("a>|<b>|<c>|<d>|<e>|<f>|<"); };
    g.List.FetchRows(10, 1);
    EXPECT_EQ(g.List.CachedRow(10), "a>|<b>|<c>|<");
    EXPECT_EQ(g.List.CachedRow(11), "d>|<e>|<f>|<");
    // Rows past the last: dropped.
    g.Page = [](int, int, int) {
        std::string s;
        for (int i = 0; i < 4; ++i) s += "p>|<q>|<r>|<";
        return s;
    };
    g.List.FetchRows(28, 2);
    EXPECT_TRUE(g.List.RowCached(28));
    EXPECT_TRUE(g.List.RowCached(29));
    EXPECT_FALSE(g.List.RowCached(30));
    EXPECT_FALSE(g.List.RowCached(31));
}

TEST(DLList, TheTitleRowIsNoDataRowAndMissingRunsAreAskedOnce) {
    TLocalGrid g(20);
    g.Asked.clear();
    g.List.InvalidateRows(0, -1);
    g.Asked.clear();
    g.List.FetchRows(15, 6);
    ASSERT_EQ(g.Asked.size(), 1u);
    EXPECT_EQ(g.Asked[0], "15+5");
    g.List.InvalidateRows(0, -1);
    g.List.FetchRows(0, 10);
    g.List.InvalidateRows(3, 2);
    g.List.InvalidateRows(7, 2);
    g.Asked.clear();
    g.List.EnsureRows(0, 10);
    EXPECT_EQ(g.Asked, std::vector<std::string>({"3+2", "7+2"}));
    g.Asked.clear();
    g.List.EnsureRows(0, 10);
    EXPECT_TRUE(g.Asked.empty());
    // A request past the end asks for nothing.
    g.List.EnsureRows(500, 0);
    g.List.FetchRows(-4, 2);
    EXPECT_TRUE(g.Asked.empty());
}

TEST(DLList, CellOfAColumnFollowsTheSpans) {
    TLocalGrid g(5, 6);
    g.Page = [](int, int, int) { return std::string("A^^2>|<B>|<C>|<D>|<E>|<F>|<"); };
    g.List.FetchRows(0, 1);
    struct Case {
        int col;
        const char* cell;
        int start;
    } cases[] = {{0, "A^^2", 0}, {1, "A^^2", 0}, {2, "B", 2}, {3, "C", 3}, {9, "", 0}};
    for (const auto& c : cases) {
        int start = -1;
        std::string cell;
        g.List.GetCellText(c.col, 0, start, cell);
        EXPECT_EQ(cell, c.cell) << c.col;
        EXPECT_EQ(start, c.start) << c.col;
    }
}

TEST(DLList, RefreshDataDropsRows) {
    TLocalGrid g(20);
    g.List.FetchRows(0, 10);
    vcl::SetPropText(g.List, "_RefreshData", "4<|>2");
    EXPECT_FALSE(g.List.RowCached(4));
    EXPECT_FALSE(g.List.RowCached(5));
    EXPECT_TRUE(g.List.RowCached(6));
    vcl::SetPropText(g.List, "_RefreshData", "");
    EXPECT_TRUE(g.List.RowCached(6));
    vcl::SetPropText(g.List, "_RefreshData", "4");
    EXPECT_EQ(g.List.CachedRowCount(), 0);
    EXPECT_EQ(g.List.EmptyStr(), "Não há itens para serem mostrados");
}

TEST(DLColumns, ReadingAColumnCreatesTheOnesBefore) {
    e3test::TFormFixture f;
    auto* grid = f.Make<Te3_DLDrawGrid>();
    grid->Columns()->Column(0);
    EXPECT_EQ(grid->Columns()->Count(), 1);
    TDLColumn* c3 = grid->Columns()->Column(3);
    EXPECT_EQ(grid->Columns()->Count(), 4);
    EXPECT_TRUE(c3->ReadOnly());
    EXPECT_TRUE(c3->WordWrap());
    EXPECT_EQ(c3->ClassEditor(), "Te3_Edit");
    EXPECT_EQ(c3->Title()->Alignment(), taCenter);
    c3->SetAlignment(taRightJustify);
    c3->SetColumnType(csImage);
    EXPECT_EQ(c3->Alignment(), taCenter);
    c3->SetAlignment(taLeftJustify);
    c3->SetColumnType(csImage);
    EXPECT_EQ(c3->Alignment(), taLeftJustify);
    // Locked, the grid's columns keep their read-only state.
    c3->SetClassEditor("Te3_Edit");
    ASSERT_NE(c3->Editor(), nullptr);
    grid->SetLockedEdit(true);
    c3->SetReadOnly(false);
    EXPECT_TRUE(c3->ReadOnly());
    grid->SetLockedEdit(false);
    EXPECT_FALSE(c3->ReadOnly());
}

TEST(DLLayout, ScalingDividesTheClientWidthAndNeverByZero) {
    e3test::TFormFixture f;
    auto* grid = f.Make<Te3_DLDrawGrid>();
    grid->SetBorderStyle(0);
    grid->SetScaleCol(false);
    grid->SetBounds(0, 0, 403, 100);
    grid->SetColCount(3);
    grid->SetRowCount(2);
    grid->SetColWidth(0, 100);
    grid->SetColWidth(1, 100);
    grid->SetColWidth(2, 200);
    vcl::SetPropText(*grid, "_ReDrawSize", "");
    EXPECT_EQ(grid->ColWidth(0), 100);
    EXPECT_EQ(grid->ColWidth(1), 100);
    EXPECT_EQ(grid->ColWidth(2), 199);
    // A hidden column reads width 0.
    grid->Columns()->Column(1)->SetVisible(false);
    grid->ScaleColumns();
    EXPECT_EQ(grid->ColWidth(1), 0);
    EXPECT_EQ(
        vcl::GetPropText(*grid, "_WidthData").find(std::to_string(grid->ColWidth(0)) + ",-0,"), 0u);
    // No base width to divide: the columns share the width.
    e3test::TFormFixture f2;
    auto* zero = f2.Make<Te3_DLDrawGrid>();
    zero->SetBorderStyle(0);
    zero->SetScaleCol(false);
    zero->SetDefaultColWidth(0);
    zero->SetBounds(0, 0, 303, 100);
    zero->SetColCount(3);
    zero->SetRowCount(2);
    zero->SetFixedCols(0);
    vcl::SetPropText(*zero, "_ReDrawSize", "");
    EXPECT_GT(zero->ColWidth(0), 0);
    EXPECT_GT(zero->ColWidth(2), 0);
}

TEST(DLPaint, SpansColoursAndStripes) {
    TLocalGrid g(6);
    g.Grid->SetOptions(g.Grid->Options() | goRowSelect);
    g.Grid->SetTwoColors(true);
    ASSERT_TRUE(g.Grid->TwoColors());
    vcl::SetPropText(*g.Grid, "RowSelect", "True");
    g.Page = [](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r) {
            if (r == 0)
                s += "A long text over three columns^^3>|<x>|<y>|<";
            else if (r == 2)
                s += "red^^1^^255^^65280>|<b>|<c>|<";
            else
                s += "a>|<b>|<c>|<";
        }
        return s;
    };
    g.List.InvalidateRows(0, -1);
    QImage img = g.Paint();
    // The spanning text reaches into the third column.
    QRect third = g.Grid->CellRect(2, 1);
    EXPECT_GT(Differing(img, third.adjusted(0, 3, 0, -3), Rgb(vcl::clWindow)), 10);
    // A green cell with red text.
    QRect green = g.Grid->CellRect(0, 3);
    EXPECT_EQ(img.pixelColor(green.right() - 1, green.bottom() - 1), QColor(0, 255, 0));
    int reddish = 0;
    for (int y = green.top(); y <= green.bottom(); ++y)
        for (int x = green.left(); x <= green.right(); ++x) {
            QColor c = img.pixelColor(x, y);
            reddish += c.red() > 150 && c.green() < 150 && c.blue() < 100;
        }
    EXPECT_GT(reddish, 0);
    // Data row 1 (grid row 2) is striped; a selected row is not.
    QRect striped = g.Grid->CellRect(1, 2);
    EXPECT_EQ(img.pixelColor(striped.right() - 1, striped.top() + 1),
              Rgb(Te3CustomDLDrawGrid::kSecondColor));
    g.Grid->GridMouseDown(vcl::mbLeft, vcl::ssCtrl, 5, g.Grid->CellRect(1, 4).center().y());
    g.Grid->GridMouseUp(vcl::mbLeft, vcl::ssCtrl, 5, g.Grid->CellRect(1, 4).center().y());
    ASSERT_TRUE(g.Grid->RowSelected(4));
    img = g.Paint();
    QRect sel = g.Grid->CellRect(1, 4);
    EXPECT_NE(img.pixelColor(sel.right() - 1, sel.top() + 1),
              Rgb(Te3CustomDLDrawGrid::kSecondColor));
}

TEST(DLPaint, SortArrowCutTextsAndTheEmptyText) {
    TLocalGrid g(6);
    g.Grid->Columns()->Column(1)->Title()->SetCaption("Started");
    vcl::SetPropText(*g.Grid, "_SortColType", "1A");
    EXPECT_EQ(g.Grid->SortCol(), 1);
    QImage img = g.Paint();
    QRect title = g.Grid->CellRect(1, 0);
    ASSERT_GT(title.width(), 2.5 * title.height());
    QRect square(title.right() - title.height() + 1, title.top(), title.height(), title.height());
    EXPECT_GT(Matching(img, square, QColor(64, 64, 64)), 5);
    vcl::SetPropText(*g.Grid, "_SortColType", "12A");
    EXPECT_EQ(g.Grid->SortCol(), -1);
    vcl::SetPropText(*g.Grid, "_SortColType", "X");
    EXPECT_EQ(g.Grid->SortType(), 'N');
    // Cutting a text: at the start, in the middle, at the end.
    g.Grid->Canvas().Font = g.Grid->Font()->ToQFont();
    QRect narrow(0, 0, 60, 18);
    std::string t = "abcdefghijklmnopqrstuvwxyz";
    std::string start = g.Grid->ShortenTextWithEllipsis(t, narrow, taLeftJustify);
    std::string middle = g.Grid->ShortenTextWithEllipsis(t, narrow, taCenter);
    std::string end = g.Grid->ShortenTextWithEllipsis(t, narrow, taRightJustify);
    EXPECT_EQ(start.substr(0, 3), "...");
    EXPECT_EQ(start.back(), 'z');
    EXPECT_EQ(end.substr(end.size() - 3), "...");
    EXPECT_EQ(end[0], 'a');
    EXPECT_EQ(middle[0], 'a');
    EXPECT_EQ(middle.back(), 'z');
    EXPECT_NE(middle.find("..."), std::string::npos);
    EXPECT_EQ(g.Grid->ShortenTextWithEllipsis("ab", narrow, taCenter), "ab");
    EXPECT_EQ(g.Grid->ShortenTextWithEllipsis(t, QRect(0, 0, 4, 18), taCenter), "...");
    // The empty list shows its text and no cells.
    g.List.SetEmptyGrid(true);
    g.List.SetEmptyStr("Nothing here");
    img = g.Paint();
    QRect body(0, g.Grid->FixedHeightPx() + 2, g.Grid->ClientWidth(),
               g.Grid->ClientHeight() - g.Grid->FixedHeightPx() - 4);
    EXPECT_GT(Differing(img, body, Rgb(vcl::clWindow)), 20);
    EXPECT_EQ(Differing(img, QRect(2, body.top() + 2, 20, 10), Rgb(vcl::clWindow)), 0);
}

TEST(DLPaint, RotatedWatermarkShowsThroughTheCells) {
    TLocalGrid g(3);
    vcl::SetPropText(*g.Grid, "_ShowString", "1<|>DEMO<|>45");
    EXPECT_TRUE(g.Grid->WatermarkOn());
    EXPECT_EQ(g.Grid->WatermarkAngle(), 45);
    QImage img = g.Paint();
    QColor mark = Rgb(Te3CustomDLDrawGrid::kWatermarkColor);
    EXPECT_GT(Matching(img, img.rect(), mark), 100);
    // A bad angle keeps what came before it.
    EXPECT_THROW(vcl::SetPropText(*g.Grid, "_ShowString", "0<|>X<|>ab"), vcl::EConvertError);
    EXPECT_FALSE(g.Grid->WatermarkOn());
    EXPECT_EQ(g.Grid->WatermarkText(), "X");
}

TEST(DLPaint, RowHeightsComeFromALayoutPass) {
    TLocalGrid g(4, 1);
    g.Grid->SetColWidth(0, 60);
    g.Page = [](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r)
            s += r == 1 ? "one two three four five six seven eight nine ten>|<" : "a>|<";
        return s;
    };
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    int def = g.Grid->DefaultRowHeight();
    EXPECT_EQ(g.Grid->RowHeight(1), def);
    EXPECT_GT(g.Grid->RowHeight(2), def);
    EXPECT_EQ(g.Grid->RowHeight(2) % def, 0);
    int before = g.Grid->RowHeight(2);
    g.Paint();
    EXPECT_EQ(g.Grid->RowHeight(2), before);
    // A title height holds until the next layout pass.
    g.Grid->SetTitleHeight(30);
    EXPECT_EQ(g.Grid->RowHeight(0), 30);
    g.Grid->PrepareView();
    EXPECT_EQ(g.Grid->RowHeight(0), def);
}

TEST(DLInput, ShiftArrowsSelectRowsOnce) {
    TLocalGrid g(10);
    std::vector<std::string> clicks;
    g.Grid->SetEvent("ONDLCLICK", "TDLCellEvent",
                     vcl::MakeMethod("TDLCellEvent", TDLCellEvent([&](vcl::TObject*, int, int r) {
                                         clicks.push_back(std::to_string(r));
                                     })));
    ASSERT_EQ(g.Grid->Row(), 1);
    uint16_t key = vcl::VK_DOWN;
    g.Grid->GridKeyDown(key, vcl::ssShift);
    EXPECT_EQ(vcl::GetPropText(*g.Grid, "RowSelectList"), "0,1");
    key = vcl::VK_DOWN;
    g.Grid->GridKeyDown(key, vcl::ssShift);
    EXPECT_EQ(vcl::GetPropText(*g.Grid, "RowSelectList"), "0,1,2");
    key = vcl::VK_UP;
    g.Grid->GridKeyDown(key, vcl::ssShift);
    EXPECT_EQ(vcl::GetPropText(*g.Grid, "RowSelectList"), "2,1");
    key = vcl::VK_UP;
    g.Grid->GridKeyDown(key, vcl::ssShift);
    EXPECT_EQ(vcl::GetPropText(*g.Grid, "RowSelectList"), "2,1,0");
    // Each key moved the current row (a click) and the Shift rule clicked again.
    EXPECT_EQ(clicks.size(), 8u);
    key = vcl::VK_DOWN;
    g.Grid->GridKeyDown(key, 0);
    EXPECT_EQ(vcl::GetPropText(*g.Grid, "RowSelectList"), "");
}

TEST(DLInput, BorderDragSizesAndDoubleClickFitsTheColumn) {
    TLocalGrid g(20);
    int changes = 0;
    g.Grid->SetEvent(
        "ONCHANGECOLSIZE", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) { ++changes; })));
    g.Grid->SetScaleCol(true);
    const int before = g.Grid->ColWidth(0);
    const int border = g.Grid->ColWidth(0);
    g.Grid->GridMouseDown(vcl::mbLeft, 0, border, 5);
    EXPECT_EQ(g.Grid->GridState(), gsColSizing);
    g.Grid->GridMouseMove(0, border - 30, 5);
    g.Grid->GridMouseUp(vcl::mbLeft, 0, border - 30, 5);
    EXPECT_EQ(g.Grid->GridState(), gsNormal);
    EXPECT_EQ(g.Grid->ColWidth(0), before - 30);
    EXPECT_EQ(changes, 1);
    // The other columns take up the rest of the client width.
    int sum = 0;
    for (int c = 0; c < g.Grid->ColCount(); ++c) sum += g.Grid->ColWidth(c) + 1;
    EXPECT_EQ(sum, g.Grid->ClientWidth());
    // A double click on the border fits the column to its widest text and a "W".
    g.Grid->SetScaleCol(false);
    const int b2 = g.Grid->ColWidth(0);
    g.Grid->GridMouseDown(vcl::mbLeft, vcl::ssDouble, b2, 5);
    g.Grid->GridMouseUp(vcl::mbLeft, 0, b2, 5);
    g.Grid->Canvas().Font = g.Grid->Font()->ToQFont();
    g.Grid->Canvas().FontStyle = 0;
    EXPECT_GE(g.Grid->ColWidth(0), g.Grid->Canvas().TextWidth("r0c0W"));
    EXPECT_LE(g.Grid->ColWidth(0), g.Grid->Canvas().TextWidth("r19c0W"));
    EXPECT_EQ(changes, 2);
}

TEST(DLInput, CutCellShowsItsFullTextAsHint) {
    TLocalGrid g(5);
    g.Grid->SetScaleCol(false);
    g.Grid->SetColWidth(0, 40);
    g.Grid->Columns()->Column(0)->SetWordWrap(false);
    g.Page = [](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r) s += " A rather long session name >|<b>|<c>|<";
        return s;
    };
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    QRect cell = g.Grid->CellRect(0, 2);
    g.Grid->SetShowHint(false);
    g.Grid->GridMouseMove(0, cell.center().x(), cell.center().y());
    EXPECT_FALSE(g.Grid->HintShown());
    g.Grid->SetShowHint(true);
    g.Grid->GridMouseMove(0, cell.center().x(), cell.center().y());
    EXPECT_TRUE(g.Grid->HintShown());
    EXPECT_EQ(g.Grid->HintText(), "A rather long session name");
    // The indicator marks the current row.
    g.Grid->SetIndicator(true);
    QImage img = g.Paint();
    QRect first = g.Grid->CellRect(0, g.Grid->Row());
    EXPECT_GT(
        Matching(img, QRect(first.left(), first.top(), 16, first.height()), QColor(64, 64, 64)), 5);
}

TEST(DLInput, DraggingATitleMovesTheColumn) {
    TLocalGrid g(5);
    g.Grid->SetScaleCol(false);
    g.Grid->SetColMoving(true);
    std::vector<std::string> moves;
    g.Grid->SetEvent(
        "ONCOLUMNMOVED", "TMovedEvent",
        vcl::MakeMethod("TMovedEvent", TMovedEvent([&](vcl::TObject*, int f, int t) {
                            moves.push_back(std::to_string(f) + ">" + std::to_string(t));
                        })));
    QRect from = g.Grid->CellRect(0, 0), to = g.Grid->CellRect(2, 0);
    g.Grid->GridMouseDown(vcl::mbLeft, 0, from.left() + 10, from.center().y());
    EXPECT_EQ(g.Grid->GridState(), gsColMoving);
    g.Grid->GridMouseMove(vcl::ssLeft, to.left() + 10, to.center().y());
    g.Grid->GridMouseUp(vcl::mbLeft, 0, to.left() + 10, to.center().y());
    EXPECT_EQ(g.Grid->GridState(), gsNormal);
    EXPECT_EQ(moves, std::vector<std::string>({"0>2"}));
    EXPECT_EQ(g.Grid->ColumnMap(2), 0);
    EXPECT_EQ(g.Grid->ColumnMap(0), 1);
    // Binding a list again puts every column back.
    g.Grid->SetDataList(&g.List);
    EXPECT_EQ(g.Grid->ColumnMap(2), 2);
}

TEST(DLInput, FixedCellButtons) {
    TLocalGrid g(5);
    g.Grid->SetScaleCol(false);
    g.Grid->SetFixedButtons(true);
    std::vector<std::string> clicks;
    g.Grid->SetEvent(
        "ONFIXEDCELLCLICK", "TFixedCellClickEvent",
        vcl::MakeMethod("TFixedCellClickEvent", TDLCellEvent([&](vcl::TObject*, int c, int r) {
                            clicks.push_back(std::to_string(c) + "," + std::to_string(r));
                        })));
    QRect title = g.Grid->CellRect(1, 0);
    g.Grid->GridMouseDown(vcl::mbLeft, 0, title.left() + 8, title.center().y());
    EXPECT_TRUE(g.Grid->TrackingButton());
    EXPECT_TRUE(g.Grid->ButtonPressed());
    g.Grid->GridMouseUp(vcl::mbLeft, 0, title.left() + 8, title.center().y());
    EXPECT_EQ(clicks, std::vector<std::string>({"1,0"}));
    // Released over another cell: nothing.
    g.Grid->GridMouseDown(vcl::mbLeft, 0, title.left() + 8, title.center().y());
    QRect other = g.Grid->CellRect(1, 2);
    g.Grid->GridMouseMove(vcl::ssLeft, other.left() + 8, other.center().y());
    EXPECT_FALSE(g.Grid->ButtonPressed());
    g.Grid->GridMouseUp(vcl::mbLeft, 0, other.left() + 8, other.center().y());
    EXPECT_EQ(clicks.size(), 1u);
    // A cell that may not act as a button is not tracked.
    g.Grid->SetEvent("ONCHECKBUTTON", "TCheckButtonEvent",
                     vcl::MakeMethod("TCheckButtonEvent",
                                     TSelectCellEvent([](vcl::TObject*, int, int, bool& enabled) {
                                         enabled = false;
                                     })));
    g.Grid->GridMouseDown(vcl::mbLeft, 0, title.left() + 8, title.center().y());
    EXPECT_FALSE(g.Grid->TrackingButton());
    g.Grid->GridMouseUp(vcl::mbLeft, 0, title.left() + 8, title.center().y());
    EXPECT_EQ(clicks.size(), 1u);
}

TEST(DLList, AHugeRowCountCostsOnlyTheRowsShown) {
    TLocalGrid g(5);
    vcl::SetPropText(*g.Grid, "_RowCount", "9999999");
    g.Grid->SetTopRow(9999990);
    g.Grid->PrepareView();
    EXPECT_TRUE(g.List.RowCached(9999998));
    EXPECT_LT(g.List.CacheMemory(), 1u << 20);
    // A row count past what a grid holds is held at the limit.
    vcl::SetPropText(*g.Grid, "_RowCount", "2000000000");
    EXPECT_EQ(g.Grid->RowCountCmd(), 10'000'000);
    vcl::SetPropText(*g.Grid, "_RowCount", "3");
    EXPECT_EQ(g.Grid->RowCount(), 4);
}

TEST(DLInplace, EscCancelsWithoutWritingBackAndEnterWrites) {
    e3test::TFormFixture f;
    auto* grid = f.Make<Te3_DLDrawGrid>();
    grid->SetOptions(grid->Options() | goEditing);
    std::vector<std::string> log;
    grid->SetEvent("ONGETEDITTEXT", "TGetEditEvent",
                   vcl::MakeMethod("TGetEditEvent",
                                   TGetEditEvent([](vcl::TObject*, int c, int r, std::string& v) {
                                       v = "cell " + std::to_string(c) + "," + std::to_string(r);
                                   })));
    grid->SetEvent(
        "ONSETEDITTEXT", "TSetEditEvent",
        vcl::MakeMethod("TSetEditEvent",
                        TEditorClickEvent([&](vcl::TObject*, int c, int r, const std::string& v) {
                            log.push_back("set " + v);
                        })));
    e3test::Record(*grid, "OnCancelEdit", log, "cancel");
    grid->ShowEditor();
    ASSERT_TRUE(grid->EditorShowing());
    auto* line = static_cast<QLineEdit*>(grid->InplaceEditor());
    EXPECT_EQ(line->text().toStdString(), "cell 1,1");
    line->setText("changed");
    grid->EditorKey(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(grid->EditorShowing());
    EXPECT_EQ(log, std::vector<std::string>({"cancel"}));
    grid->ShowEditor();
    static_cast<QLineEdit*>(grid->InplaceEditor())->setText("typed");
    grid->EditorKey(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(log.back(), "set typed");
    // The owner may refuse the editor for a cell.
    grid->SetEvent(
        "ONSHOWEDITOR", "TShowEditorEvent",
        vcl::MakeMethod("TShowEditorEvent", TSelectCellEvent([](vcl::TObject*, int, int,
                                                                bool& allow) { allow = false; })));
    grid->ShowEditor();
    EXPECT_FALSE(grid->EditorShowing());
}

TEST(DLInplace, PickListSearchesAsTypedAndOpensWhereItFits) {
    TPopupListbox list;
    for (const char* s : {"Austria", "Belgium", "Bulgaria", "Abkhazia", "Abu Dhabi"})
        list.Items.push_back(s);
    list.KeyTyped('a', 1000);
    EXPECT_EQ(list.ItemIndex, 0);
    list.KeyTyped('b', 1500);
    EXPECT_EQ(list.ItemIndex, 3);
    list.KeyTyped('b', 6000);  // after a pause the search starts anew
    EXPECT_EQ(list.SearchText(), "b");
    EXPECT_EQ(list.ItemIndex, 1);
    list.ClearSearch();
    EXPECT_EQ(list.SearchText(), "");
    for (int i = 0; i < 40; ++i) list.KeyTyped('x', 7000);
    EXPECT_EQ(list.SearchText().size(), TPopupListbox::kMaxSearch);
    TPopupListbox many;
    for (int i = 0; i < 20; ++i) many.Items.push_back("item " + std::to_string(i));
    EXPECT_EQ(many.VisibleRows(), 8);
    EXPECT_TRUE(many.ShowsScrollBar());
    QRect editor(100, 700, 120, 20);
    EXPECT_EQ(many.DropPosition(editor, 1000).y(), 720);
    EXPECT_EQ(many.DropPosition(editor, 740).y(), 700 - many.ListHeight());
}

TEST(DLInput, AFixedCellPressEndsWhenTheGridChangesUnderIt) {
    // Each change of the grid's geometry (or of its focus) ends the tracked press: releasing
    // the mouse over the cell then clicks nothing.
    struct Case {
        const char* what;
        std::function<void(Te3_DLDrawGrid&)> change;
    } cases[] = {
        {"column width", [](Te3_DLDrawGrid& g) { g.SetColWidth(2, g.ColWidth(2) + 7); }},
        {"row height", [](Te3_DLDrawGrid& g) { g.SetRowHeight(3, 40); }},
        {"top-left cell", [](Te3_DLDrawGrid& g) { g.SetTopRow(g.TopRow() + 2); }},
        {"focus",
         [](Te3_DLDrawGrid& g) {
             QFocusEvent out(QEvent::FocusOut);
             g.PeerEvent(&out);
         }},
    };
    for (const auto& c : cases) {
        TLocalGrid g(40);
        g.Grid->SetScaleCol(false);
        g.Grid->SetFixedButtons(true);
        int clicks = 0;
        g.Grid->SetEvent("ONFIXEDCELLCLICK", "TFixedCellClickEvent",
                         vcl::MakeMethod("TFixedCellClickEvent",
                                         TDLCellEvent([&](vcl::TObject*, int, int) { ++clicks; })));
        QRect title = g.Grid->CellRect(1, 0);
        g.Grid->GridMouseDown(vcl::mbLeft, 0, title.left() + 8, title.center().y());
        ASSERT_TRUE(g.Grid->TrackingButton()) << c.what;
        c.change(*g.Grid);
        EXPECT_FALSE(g.Grid->TrackingButton()) << c.what;
        EXPECT_FALSE(g.Grid->ButtonPressed()) << c.what;
        title = g.Grid->CellRect(1, 0);
        g.Grid->GridMouseUp(vcl::mbLeft, 0, title.left() + 8, title.center().y());
        EXPECT_EQ(clicks, 0) << c.what;
    }
}

TEST(DLInput, SizingEventsFollowWidthsAndHeights) {
    TLocalGrid g(10);
    g.Grid->SetScaleCol(false);
    std::vector<std::string> log;
    e3test::Record(*g.Grid, "ONCOLUMNSIZED", log, "col");
    e3test::Record(*g.Grid, "ONROWSIZED", log, "row");
    g.Grid->SetRowHeight(2, 30);
    EXPECT_EQ(log, std::vector<std::string>({"row"}));
    log.clear();
    g.Grid->SetColWidth(1, 77);
    EXPECT_EQ(log, std::vector<std::string>({"col"}));
    log.clear();
    g.Grid->SetTitleHeight(25);
    EXPECT_EQ(log, std::vector<std::string>({"row"}));
    // Painting gives the rows the heights they need: row 2 and the title row go back to the
    // default height, each a sizing.
    log.clear();
    g.Grid->PrepareView();
    EXPECT_EQ(log, std::vector<std::string>({"row", "row"}));
    EXPECT_EQ(g.Grid->RowHeight(2), g.Grid->DefaultRowHeight());
    log.clear();
    g.Grid->PrepareView();
    EXPECT_TRUE(log.empty());
}

TEST(DLInput, MovingALaterAddedColumnMovesItsData) {
    TLocalGrid g(5, 3);
    g.Grid->SetScaleCol(false);
    g.Grid->SetColCount(8);
    for (int c = 0; c < 8; ++c) g.Grid->SetColWidth(c, 40);
    g.Grid->SetColMoving(true);
    QRect from = g.Grid->CellRect(6, 0), to = g.Grid->CellRect(7, 0);
    ASSERT_FALSE(from.isNull());
    ASSERT_FALSE(to.isNull());
    g.Grid->GridMouseDown(vcl::mbLeft, 0, from.left() + 10, from.center().y());
    g.Grid->GridMouseMove(vcl::ssLeft, to.left() + 10, to.center().y());
    g.Grid->GridMouseUp(vcl::mbLeft, 0, to.left() + 10, to.center().y());
    EXPECT_EQ(g.Grid->ColumnMap(7), 6);
    EXPECT_EQ(g.Grid->ColumnMap(6), 7);
    // The cells painted at display position 7 are those of data column 6.
    std::vector<int> painted;
    g.Grid->SetEvent("ONDRAWCELL", "TDrawCellEvent",
                     vcl::MakeMethod("TDrawCellEvent",
                                     TDrawCellEvent([&](vcl::TObject*, int c, int r, const QRect&,
                                                        int) {
                                         if (r == 0) painted.push_back(c);
                                     })));
    g.Paint();
    ASSERT_GE(painted.size(), 8u);
    EXPECT_EQ(painted[6], 7);
    EXPECT_EQ(painted[7], 6);
    // Fewer columns again: the map holds one entry per column.
    g.Grid->SetColCount(4);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g.Grid->ColumnMap(c), c);
}

TEST(DLInput, HintWindowShowsTheFullTextAtTheCell) {
    TLocalGrid g(5);
    g.Grid->SetScaleCol(false);
    g.Grid->SetColWidth(0, 40);
    g.Grid->Font()->SetSize(11);
    g.Grid->Columns()->Column(0)->SetWordWrap(false);
    g.F.Form->Show();
    g.Page = [](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r) s += "  A rather long session name >|<b>|<c>|<";
        return s;
    };
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    g.Grid->SetShowHint(true);
    QRect cell = g.Grid->CellRect(0, 2);
    g.Grid->GridMouseMove(0, cell.center().x(), cell.center().y());
    ASSERT_TRUE(g.Grid->HintShown());
    QWidget* hint = g.Grid->HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    const QFont font = g.Grid->Font()->ToQFont();
    EXPECT_EQ(hint->font(), font);
    const QPoint at = g.Grid->Peer()->mapToGlobal(cell.topLeft());
    const QRect m = QFontMetrics(font).boundingRect(QRect(0, 0, g.Grid->Width(), 0),
                                                    Qt::AlignLeft | Qt::TextWordWrap,
                                                    "A rather long session name");
    EXPECT_EQ(g.Grid->HintRect(), QRect(at.x(), at.y(), m.width() + 5, m.height()));
    EXPECT_EQ(hint->mapToGlobal(QPoint(0, 0)), at);
    EXPECT_EQ(hint->width(), m.width() + 5);
    // Another cell hides it; leaving the grid too.
    QRect other = g.Grid->CellRect(1, 2);
    g.Grid->GridMouseMove(0, other.center().x(), other.center().y());
    EXPECT_FALSE(hint->isVisible());
    g.Grid->GridMouseMove(0, cell.center().x(), cell.center().y());
    EXPECT_TRUE(hint->isVisible());
    g.Grid->MouseLeft();
    EXPECT_FALSE(hint->isVisible());
}

// Resting the pointer on a cut cell: its hint, which covers the pointer, leaves the pointer to
// the grid. The widget under the pointer is still the grid (a press there reaches the cell), a
// move within the cell keeps the hint, and a move on through it to another cell is the grid's.
TEST(DLInput, AHintUnderTheRestingPointerLeavesThePointerToTheGrid) {
    TLocalGrid g(5);
    g.Grid->SetScaleCol(false);
    g.Grid->SetColWidth(0, 40);
    g.Grid->SetColWidth(1, 40);
    g.Grid->Columns()->Column(0)->SetWordWrap(false);
    g.Grid->SetShowHint(true);
    g.F.Form->Show();
    g.Page = [](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r) s += "A rather long session name>|<b>|<c>|<";
        return s;
    };
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    QWidget* peer = g.Grid->Peer();
    const QRect cell = g.Grid->CellRect(0, 2);
    QCursor::setPos(peer->mapToGlobal(cell.center()));
    e3test::SendMouse(*g.Grid, QEvent::MouseMove, cell.center().x(), cell.center().y(),
                      Qt::NoButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(g.Grid->HintShown());
    QWidget* hint = g.Grid->HintWindow();
    ASSERT_TRUE(hint && hint->isVisible());
    ASSERT_TRUE(hint->rect().contains(hint->mapFromGlobal(QCursor::pos())));
    EXPECT_EQ(QApplication::widgetAt(QCursor::pos()), peer);
    // Within the cell the hint stays; the next cell, under the hint, takes the pointer.
    e3test::SendMouse(*g.Grid, QEvent::MouseMove, cell.center().x() + 3, cell.center().y(),
                      Qt::NoButton);
    EXPECT_TRUE(hint->isVisible());
    const QRect next = g.Grid->CellRect(1, 2);
    ASSERT_TRUE(hint->rect().contains(hint->mapFromGlobal(peer->mapToGlobal(next.center()))));
    EXPECT_EQ(QApplication::widgetAt(peer->mapToGlobal(next.center())), peer);
    e3test::SendMouse(*g.Grid, QEvent::MouseMove, next.center().x(), next.center().y(),
                      Qt::NoButton);
    EXPECT_FALSE(hint->isVisible());
}

TEST(DLPaint, AWrappingCellFittingItsMeasuredWidthStaysOnOneLine) {
    // The measured width of a top-aligned wrapping cell is the cell less 3 pixels (the text's
    // offset of 2 and one more): a text exactly that wide keeps one line and the row its height;
    // one pixel narrower cells wrap it and the row grows. A grid without lines paints its data
    // cells over the line's pixel on each side, and measures them so.
    TLocalGrid g(3, 1);
    g.Grid->SetScaleCol(false);
    const std::string text = "12.12.2026 22:19:28";
    g.Page = [&](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r) s += text + ">|<";
        return s;
    };
    const QFontMetrics fm(g.Grid->Font()->ToQFont(), g.Grid->Peer());
    const int tw = fm.horizontalAdvance(QString::fromStdString(text));
    const int def = g.Grid->DefaultRowHeight();
    struct Case {
        int width;
        bool lines;
        bool oneLine;
    } cases[] = {{tw + 3, true, true}, {tw + 2, true, false}, {tw + 1, false, true},
                 {tw, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines ? "with lines" : "without lines");
        g.Grid->SetDrawLines(c.lines);
        g.Grid->SetColWidth(0, c.width);
        g.List.InvalidateRows(0, -1);
        g.Grid->PrepareView();
        EXPECT_EQ(g.Grid->RowHeight(1) == def, c.oneLine) << c.width;
        // What is drawn: dark pixels only on the first line when it fits.
        QImage img = g.Paint();
        QRect cell = g.Grid->CellRect(0, 1);
        QRect second(cell.left(), cell.top() + def, cell.width(), cell.height() - def);
        int dark = 0;
        for (int y = second.top(); y <= second.bottom(); ++y)
            for (int x = second.left(); x <= second.right(); ++x)
                if (second.height() > 0 && qGray(img.pixel(x, y)) < 100) ++dark;
        EXPECT_EQ(dark > 0, !c.oneLine) << c.width;
    }
}

TEST(DLInput, ARightPressOnAFixedCellMovesColumnsAsTheLeftOne) {
    TLocalGrid g(5);
    g.Grid->SetScaleCol(false);
    g.Grid->SetFixedButtons(true);
    g.Grid->SetColMoving(true);
    QRect from = g.Grid->CellRect(0, 0), to = g.Grid->CellRect(2, 0);
    g.Grid->GridMouseDown(vcl::mbRight, 0, from.left() + 10, from.center().y());
    EXPECT_TRUE(g.Grid->ButtonsSwapped());
    EXPECT_FALSE(g.Grid->TrackingButton());
    EXPECT_EQ(g.Grid->GridState(), gsColMoving);
    g.Grid->GridMouseMove(vcl::ssRight, to.left() + 10, to.center().y());
    g.Grid->GridMouseUp(vcl::mbRight, 0, to.left() + 10, to.center().y());
    EXPECT_FALSE(g.Grid->ButtonsSwapped());
    EXPECT_EQ(g.Grid->GridState(), gsNormal);
    EXPECT_EQ(g.Grid->ColumnMap(2), 0);
    // Without moving, a right press on a fixed cell is no button press either.
    g.Grid->SetColMoving(false);
    g.Grid->GridMouseDown(vcl::mbRight, 0, from.left() + 10, from.center().y());
    EXPECT_FALSE(g.Grid->ButtonsSwapped());
    EXPECT_FALSE(g.Grid->TrackingButton());
    g.Grid->GridMouseUp(vcl::mbRight, 0, from.left() + 10, from.center().y());
}

TEST(DLList, ColumnWidthsAreReportedForABoundGridOnly) {
    TLocalGrid g(5, 3);
    g.Grid->SetScaleCol(false);
    g.Grid->SetColWidth(0, 80);
    g.Grid->SetColWidth(1, 0);
    g.Grid->SetColWidth(2, 120);
    EXPECT_EQ(g.List.ColumnsWidthText(), "3,80,0,120");
    g.Grid->SetColCount(0);
    EXPECT_EQ(g.List.ColumnsWidthText(), "0");
    g.Grid->SetDataList(nullptr);
    EXPECT_EQ(g.List.ColumnsWidthText(), "");
}

TEST(DLPaint, SelectedCellsAndRowsTakeTheSelectionColours) {
    // The current cell is the class library's selection (no row-select option): it alone is
    // highlighted, grey on a button-face background, clInactiveBorder when the grid is not the
    // form's active control; the rows of a multi-row selection are highlighted whole.
    struct Case {
        const char* what;
        bool active;
        bool buttonFace;
        vcl::TColor current;
    } cases[] = {
        {"active", true, false, vcl::clHighlight},
        {"inactive", false, false, vcl::clInactiveBorder},
        {"button face", true, true, vcl::clGray},
    };
    for (const auto& c : cases) {
        TLocalGrid g(6, 3);
        g.Grid->SetScaleCol(false);
        vcl::SetPropText(*g.Grid, "RowSelect", "True");
        const bool face = c.buttonFace;
        g.Page = [face](int f, int n, int cols) {
            std::string s;
            for (int r = f; r < f + n; ++r)
                for (int k = 0; k < cols; ++k)
                    s += face ? "x^^ ^^ ^^" + std::to_string(vcl::clBtnFace) + ">|<" : "x>|<";
            return s;
        };
        g.List.InvalidateRows(0, -1);
        g.Grid->PrepareView();
        g.Grid->FocusCell(1, 2, true);
        if (c.active) g.F.Form->SetActiveControl(g.Grid);
        ASSERT_EQ(g.Grid->IsActiveControl(), c.active) << c.what;
        QImage img = g.Paint();
        const QRect cur = g.Grid->CellRect(1, 2), other = g.Grid->CellRect(2, 2);
        const QPoint in = cur.topLeft() + QPoint(1, cur.height() - 2);
        EXPECT_EQ(img.pixelColor(in), Rgb(c.current)) << c.what;
        const QPoint next = other.topLeft() + QPoint(1, other.height() - 2);
        EXPECT_EQ(img.pixelColor(next), Rgb(face ? vcl::clBtnFace : vcl::clWindow)) << c.what;
    }
    // Two rows in the selected-row list: their scrollable cells are highlighted, but for the
    // current cell, which is selected in a grid that is not active.
    TLocalGrid g(6, 3);
    g.Grid->SetScaleCol(false);
    vcl::SetPropText(*g.Grid, "RowSelect", "True");
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    const QRect row3 = g.Grid->CellRect(0, 3);
    g.Grid->GridMouseDown(vcl::mbLeft, vcl::ssCtrl, row3.left() + 2, row3.top() + 2);
    g.Grid->GridMouseUp(vcl::mbLeft, vcl::ssCtrl, row3.left() + 2, row3.top() + 2);
    ASSERT_EQ(vcl::GetPropText(*g.Grid, "RowSelectList"), "0,2");
    QImage img = g.Paint();
    for (int gridRow : {1, 3})
        for (int col = 0; col < 3; ++col) {
            QRect r = g.Grid->CellRect(col, gridRow);
            const bool current = col == g.Grid->Col() && gridRow == g.Grid->Row();
            EXPECT_EQ(img.pixelColor(r.topLeft() + QPoint(1, r.height() - 2)),
                      Rgb(current ? vcl::clInactiveBorder : vcl::clHighlight))
                << col << "," << gridRow;
        }
    QRect r = g.Grid->CellRect(0, 2);
    EXPECT_EQ(img.pixelColor(r.topLeft() + QPoint(1, r.height() - 2)), Rgb(vcl::clWindow));
}

TEST(DLPaint, TheFocusedCellIsLeftToAnOpenInplaceEditor) {
    TLocalGrid g(6, 3);
    g.Grid->SetScaleCol(false);
    g.Grid->SetOptions(g.Grid->Options() | goEditing);
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    g.Grid->FocusCell(1, 2, true);
    g.F.Form->SetActiveControl(g.Grid);
    const QRect cur = g.Grid->CellRect(1, 2);
    const QPoint in = cur.topLeft() + QPoint(1, cur.height() - 2);
    EXPECT_EQ(g.Paint().pixelColor(in), Rgb(vcl::clHighlight));
    g.Grid->ShowEditor();
    ASSERT_TRUE(g.Grid->EditorShowing());
    QImage img = g.Paint();
    EXPECT_EQ(img.pixelColor(in), Rgb(vcl::clWindow));
    EXPECT_EQ(Differing(img, cur, Rgb(vcl::clWindow)), 0);
    g.Grid->HideEditor(false);
    EXPECT_EQ(g.Paint().pixelColor(in), Rgb(vcl::clHighlight));
}

TEST(DLPublished, GridListAndColumnsPublishTheirNames) {
    struct Case {
        const char* cls;
        const char* names;
    } cases[] = {
        {"Te3DLDrawGrid",
         "AdjustRows Color ColCount ColMoving Columns DefaultColWidth DrawLines Enabled FixedColor "
         "FixedCols FixedRows Font GridLineWidth Indicator RangeSelect RowSelect ScaleCol "
         "ScrollBars TabOrder Visible VisibleColCount VisibleRowCount DefaultRowHeight Options "
         "FixedButtons TitleVisible TitleHeight TwoColors"},
        {"Te3_DLDrawGrid",
         "Align Anchors BiDiMode BorderStyle Constraints Ctl3D DataList DefaultDrawing DragCursor "
         "DragKind DragMode ImeMode MouseCol ParentBiDiMode Parent LockedEdit ParentColor "
         "ParentCtl3D ParentFont ParentShowHint PopupMenu RangeSelectRect RowSelectList ShowHint "
         "IniStorage _Row _Col _RowCount _HitRow _WidthData _SortColType _ShowEditor _ShowString "
         "_ReDrawSize _ClearSelect _SelectAll _Click _BeginDrag _SetFocus OnColumnMoved "
         "OnContextPopup OnDblClick OnDragDrop OnDragOver OnDrawCell OnEndDock OnEndDrag OnEnter "
         "OnExit OnGetEditMask OnGetEditText OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove "
         "OnMouseUp OnMouseWheelDown OnMouseWheelUp OnRowMoved OnSelectCell OnSetEditText "
         "OnStartDock OnStartDrag OnTopLeftChanged OnAcceptEditKey OnCancelEdit OnCheckButton "
         "OnChangeFocus OnFixedCellClick OnColumnSized OnRowSized OnGetEditLimit OnEditChange "
         "OnShowEditor OnGetEditAlign OnGetEditStyle OnGetPicklist OnEditButtonClick OnDLClick "
         "OnChangeColSize OnGetImage OnBeginEditorClick OnEndEditorClick"},
        {"TCustomDGDataList",
         "DrawGrid EmptyStr TempData EmptyGrid OnInitGrid OnCloseGrid OnGetData OnSort "
         "OnDLDblClick OnSaveParams _RefreshData"},
        {"TDLColumn",
         "Title Alignment DeleteAlign FontStyle VertAlign ReadOnly Color WordWrap Editor Visible "
         "ImageInvert FixedWidth ClassEditor ColumnType Width"},
        {"TDLColumnTitle", "TitleType Alignment VertAlign Caption Color WordWrap"},
    };
    const vcl::TClassInfo* classes[] = {&Te3DLDrawGrid::StaticClass(),
                                        &Te3_DLDrawGrid::StaticClass(),
                                        &TCustomDGDataList::StaticClass(),
                                        &TDLColumn::StaticClass(), &TDLColumnTitle::StaticClass()};
    for (size_t k = 0; k < std::size(cases); ++k) {
        const vcl::TClassInfo* c = classes[k];
        ASSERT_EQ(c->Name(), cases[k].cls);
        std::string missing;
        std::string names = cases[k].names;
        for (size_t i = 0; i < names.size();) {
            size_t j = names.find(' ', i);
            if (j == std::string::npos) j = names.size();
            std::string n = names.substr(i, j - i);
            if (!n.empty() && !c->FindProp(n)) missing += " " + n;
            i = j + 1;
        }
        EXPECT_EQ(missing, "") << cases[k].cls;
    }
    // Values at construction.
    e3test::TFormFixture f;
    auto* g = f.Make<Te3_DLDrawGrid>();
    for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"ColCount", "5"},
             {"DefaultColWidth", "64"},
             {"DefaultRowHeight", "18"},
             {"FixedCols", "1"},
             {"FixedRows", "1"},
             {"GridLineWidth", "1"},
             {"TitleHeight", "18"},
             {"TitleVisible", "False"},
             {"TwoColors", "False"},
             {"ScaleCol", "True"},
             {"AdjustRows", "True"},
             {"FixedButtons", "False"},
             {"ScrollBars", "ssBoth"},
             {"RangeSelectRect", "-1,-1,-1,-1"},
             {"RowSelectList", ""}})
        EXPECT_EQ(vcl::GetPropText(*g, name), value) << name;
}

TEST(DLPaint, RowSelectOptionHighlightsAndFramesTheCurrentRow) {
    TLocalGrid g(6, 3);
    g.Grid->SetScaleCol(false);
    g.Grid->SetOptions(g.Grid->Options() | goRowSelect);
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    g.Grid->FocusCell(1, 2, true);
    g.F.Form->SetActiveControl(g.Grid);
    QImage img = g.Paint();
    // Every cell of the row is selected.
    for (int col = 0; col < 3; ++col) {
        QRect r = g.Grid->CellRect(col, 2);
        EXPECT_EQ(img.pixelColor(r.center()), Rgb(vcl::clHighlight)) << col;
    }
    // The dotted frame runs along the row's top edge from its first to its last cell.
    const QRect a = g.Grid->CellRect(0, 2), b = g.Grid->CellRect(2, 2);
    const QRect top(a.left(), a.top(), b.right() - a.left() + 1, 1);
    EXPECT_GT(Matching(img, top, Rgb(vcl::clWindowText)), top.width() / 3);
    // Not framed while the grid is not the active control.
    g.F.Form->SetActiveControl(nullptr);
    img = g.Paint();
    EXPECT_EQ(Matching(img, top, Rgb(vcl::clWindowText)), 0);
}

// A press on a row's check box (the grid's fixed column) is a press on that row: whoever handles
// the press reads the row and the column pressed, also when presses come faster than they are
// handled and the pointer has moved on; the release reports the row as the grid's click.
TEST(DLInput, APressOnARowsFixedCellIsAPressOnThatRow) {
    TLocalGrid g(6, 4);
    g.Grid->SetFixedCols(1);
    vcl::SetPropText(*g.Grid, "RowSelect", "True");
    g.F.Form->Show();
    std::vector<std::string> pressed, clicked;
    g.Grid->SetEvent(
        "ONMOUSEDOWN", "TMouseEvent",
        vcl::MakeMethod("TMouseEvent", vcl::TMouseEvent([&](vcl::TObject*, vcl::TMouseButton,
                                                            vcl::TShiftState, int, int) {
                            pressed.push_back(vcl::GetPropText(*g.Grid, "_Row") + "/" +
                                              vcl::GetPropText(*g.Grid, "MouseCol"));
                        })));
    g.Grid->SetEvent("ONDLCLICK", "TDLCellEvent",
                     vcl::MakeMethod("TDLCellEvent", TDLCellEvent([&](vcl::TObject*, int, int r) {
                                         clicked.push_back(std::to_string(r));
                                     })));
    ASSERT_EQ(vcl::GetPropText(*g.Grid, "_Row"), "0");
    // (No border: cell and peer coordinates agree.)
    auto at = [&](int col, int dataRow) { return g.Grid->CellRect(col, dataRow + 1).center(); };
    // The data cell of row 1 first, then the check box of row 3.
    e3test::ClickAt(*g.Grid, at(2, 1).x(), at(2, 1).y());
    e3test::ClickAt(*g.Grid, at(0, 3).x(), at(0, 3).y());
    EXPECT_EQ(pressed, (std::vector<std::string>{"1/2", "3/0"}));
    EXPECT_EQ(clicked, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(vcl::GetPropText(*g.Grid, "_Row"), "3");
    // Two quick presses, queued before either is handled, with the pointer elsewhere by then.
    pressed.clear();
    QWidget* w = g.Grid->Peer();
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() + 50, w->height() + 50)));
    for (int row : {0, 4})
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const QPointF p = at(0, row);
            QCoreApplication::postEvent(
                w,
                new QMouseEvent(type, p, w->mapToGlobal(p), Qt::LeftButton,
                                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                Qt::NoModifier));
        }
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed, (std::vector<std::string>{"0/0", "4/0"}));
}

// A column that tells the rows apart (ShowWhole) is never cut while the other columns have
// room to give; where they have none, its cut value shows whole under the mouse, whatever the
// grid's hints. Rows that come in later with a wider value widen it again.
TEST(DLLayout, AColumnThatTellsRowsApartShowsItsWidestValueWhole) {
    TLocalGrid g(5, 3);
    std::string suffix;
    g.Page = [&suffix](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r)
            s += "x>|<PT-2026-000" + std::to_string(r) + suffix +
                 ">|<A description long enough to give room>|<";
        return s;
    };
    auto* ref = g.Grid->Columns()->Column(1);
    ref->SetWordWrap(false);
    g.Grid->SetColWidth(0, 100);
    g.Grid->SetColWidth(1, 30);
    g.Grid->SetColWidth(2, 270);
    g.Grid->RememberWidths();
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    g.Grid->ScaleColumns();
    auto total = [&] { return g.Grid->ColWidth(0) + g.Grid->ColWidth(1) + g.Grid->ColWidth(2); };
    auto cut = [&](int dataRow) {
        std::string cell, text, second;
        int start = 0, span = 1, fc = -1, bc = -1;
        g.List.GetCellText(1, dataRow, start, cell);
        e3::ParseDLCell(cell, text, span, fc, bc, second);
        return g.Grid->ShortenTextWithEllipsis(text, g.Grid->CellRect(1, dataRow + 1),
                                               taRightJustify) != text;
    };
    const int before = total();
    ASSERT_TRUE(cut(3)) << "the narrow column cuts the references";
    ref->SetShowWhole(true);
    g.Grid->ScaleColumns();
    EXPECT_GE(g.Grid->ColWidth(1), g.Grid->WholeWidth(1));
    EXPECT_EQ(total(), before);
    for (int r = 0; r < 5; ++r) EXPECT_FALSE(cut(r)) << r;
    // Wider values arriving later widen the column at the next layout pass.
    suffix = "-B";
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    EXPECT_GE(g.Grid->ColWidth(1), g.Grid->WholeWidth(1));
    EXPECT_FALSE(cut(4));
    // No room to give: the value shows whole on hover, without the grid's hints.
    g.Grid->SetBounds(0, 0, 90, 300);
    ASSERT_TRUE(cut(2));
    g.Grid->SetShowHint(false);
    const QRect cell = g.Grid->CellRect(1, 3);
    g.Grid->GridMouseMove(0, cell.center().x(), cell.center().y());
    EXPECT_TRUE(g.Grid->HintShown());
    EXPECT_EQ(g.Grid->HintText(), "PT-2026-0002-B");
    // A column without the mark keeps its hint to the grid's setting.
    const QRect other = g.Grid->CellRect(2, 3);
    g.Grid->GridMouseMove(0, other.center().x(), other.center().y());
    EXPECT_FALSE(g.Grid->HintShown());
}

// A fixed column that tells the rows apart (a kind, a date) takes the width of its widest value
// in the grid's font whatever width it was declared with, also for a wider value that comes in
// later (the same kind in another language); the other columns share what is left.
TEST(DLLayout, AFixedColumnThatTellsRowsApartTakesTheWidthOfItsWidestValue) {
    TLocalGrid g(4, 3);
    std::string kind = "Demo";
    g.Page = [&kind](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r)
            s += kind + ">|<e3admin-" + std::to_string(r) + ".demo.bk>|<28/02/2026 23:59:59>|<";
        return s;
    };
    g.Grid->SetScaleCol(true);
    for (int c : {0, 2}) {
        auto* col = g.Grid->Columns()->Column(c);
        col->SetFixedWidth(true);
        col->SetShowWhole(true);
    }
    g.Grid->SetColWidth(0, 20);
    g.Grid->SetColWidth(1, 200);
    g.Grid->SetColWidth(2, 30);
    g.Grid->RememberWidths();
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    const auto fits = [&](int c) {
        ASSERT_GT(g.Grid->WholeWidth(c), 30) << c;
        EXPECT_GE(g.Grid->ColWidth(c), g.Grid->WholeWidth(c)) << c;
    };
    fits(0);
    fits(2);
    const auto total = [&] {
        return g.Grid->ColWidth(0) + g.Grid->ColWidth(1) + g.Grid->ColWidth(2);
    };
    EXPECT_LE(total(), g.Grid->ClientWidth());
    EXPECT_GE(total(), g.Grid->ClientWidth() - 8);
    const int before = g.Grid->ColWidth(0);
    kind = "Demonstra\u00e7\u00e3o";
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    EXPECT_GT(g.Grid->ColWidth(0), before);
    fits(0);
    EXPECT_LE(total(), g.Grid->ClientWidth());
    // A declared width wider than every value stays.
    g.Grid->SetColWidth(2, 300);
    g.Grid->RememberWidths();
    g.Grid->ScaleColumns();
    EXPECT_EQ(g.Grid->ColWidth(2), 300);
}

// A scaled column's text title is never shortened with an ellipsis while other columns hold
// more than their titles and values need: a title keeps its whole caption on one line, also one
// that may wrap; a column whose values fit keeps them on one line; a grid too narrow for every
// title shares what it has.
TEST(DLLayout, TextTitlesOfScaledColumnsAreNotCutWhileOthersHaveRoom) {
    TLocalGrid g(3, 4);
    g.Page = [](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r)
            s += "05.11.2025>|<PT-2025-090" + std::to_string(r) +
                 ">|<Pedido de desenho industrial>|<Pronto para assinar>|<";
        return s;
    };
    g.Grid->SetBounds(0, 0, 600, 300);
    g.Grid->SetScaleCol(true);
    const char* const titles[] = {"\u00daltima Altera\u00e7\u00e3o", "Cod. Refer\u00eancia",
                                  "Descri\u00e7\u00e3o", "Nome do Formul\u00e1rio"};
    for (int c = 0; c < 4; ++c) {
        auto* col = g.Grid->Columns()->Column(c);
        col->Title()->SetCaption(titles[c]);
        col->Title()->SetWordWrap(c == 3);
    }
    // Declared as the export list declares them: narrow date and reference, a wide description.
    const int declared[] = {3, 3, 14, 5};
    for (int c = 0; c < 4; ++c) g.Grid->SetColWidth(c, declared[c]);
    g.Grid->RememberWidths();
    // Laid out before any row has come in, and once more when the first rows come.
    g.Grid->ScaleColumns();
    ASSERT_EQ(g.List.CachedRowCount(), 0);
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    ASSERT_GT(g.List.CachedRowCount(), 0);
    const QFontMetrics fm(g.Grid->Font()->ToQFont());
    auto titleCut = [&](int c) {
        const std::string caption = g.Grid->Columns()->Column(c)->Title()->Caption();
        return g.Grid->ShortenTextWithEllipsis(caption, g.Grid->CellRect(c, 0), taLeftJustify) !=
               caption;
    };
    auto total = [&] {
        int t = 0;
        for (int c = 0; c < 4; ++c) t += g.Grid->ColWidth(c);
        return t;
    };
    // Scaled by their declared widths alone the first two titles would be cut.
    ASSERT_LT(600 * 3 / 25, g.Grid->TitleWidth(0));
    ASSERT_LT(600 * 3 / 25, g.Grid->TitleWidth(1));
    for (int c : {0, 1, 2, 3}) {
        EXPECT_FALSE(titleCut(c)) << c;
        EXPECT_GE(g.Grid->ColWidth(c), g.Grid->TitleWidth(c)) << c;
    }
    EXPECT_EQ(g.Grid->TitleWidth(3),
              fm.horizontalAdvance(QString::fromUtf8("Nome do Formul\u00e1rioW")));
    // A title that fits on one line is painted on one line.
    EXPECT_EQ(g.Grid->RowHeightNeeded(0), g.Grid->DefaultRowHeight());
    // The values that fitted still do.
    for (int c : {2, 3}) EXPECT_GE(g.Grid->ColWidth(c), g.Grid->ValuesWidth(c)) << c;
    EXPECT_LE(total(), g.Grid->ClientWidth());
    // A fixed column is as wide as its title.
    g.Grid->Columns()->Column(1)->SetFixedWidth(true);
    g.Grid->SetColWidth(1, 30);
    g.Grid->RememberWidths();
    g.Grid->ScaleColumns();
    EXPECT_EQ(g.Grid->ColWidth(1), g.Grid->TitleWidth(1));
    EXPECT_FALSE(titleCut(1));
    g.Grid->Columns()->Column(1)->SetFixedWidth(false);
    // Too narrow for all: the titles take what the others can give, nothing beyond the grid.
    g.Grid->SetBounds(0, 0, 300, 300);
    g.Grid->ScaleColumns();
    EXPECT_LE(total(), g.Grid->ClientWidth());
    EXPECT_GT(g.Grid->ColWidth(0), g.Grid->ClientWidth() * 3 / 25);
}

// Columns scaled while the titles were hidden (a record grid is told its size before it is told
// to show its titles) are scaled again when the titles show: a fixed column narrower than its
// title takes the title's width, on one line and whole, and the others share what is left.
TEST(DLLayout, AFixedColumnTakesTheWidthOfATitleShownAfterTheColumnsWereScaled) {
    TLocalGrid g(3, 4);
    g.Grid->SetTitleVisible(false);
    g.Grid->SetBounds(0, 0, 600, 300);
    const char* const titles[] = {"Nome da Sess\u00e3o", "Nome do Arquivo", "Porta CORBA",
                                  "Porta SOAP"};
    const int declared[] = {100, 130, 40, 40};
    for (int c = 0; c < 4; ++c) {
        auto* col = g.Grid->Columns()->Column(c);
        col->Title()->SetCaption(titles[c]);
        col->SetFixedWidth(c != 1);
        g.Grid->SetColWidth(c, declared[c]);
    }
    g.Grid->ReDrawSizeCommand();
    ASSERT_EQ(g.Grid->ColWidth(2), 40);
    g.Grid->SetTitleVisible(true);
    int total = 0;
    for (int c = 0; c < 4; ++c) {
        const std::string caption = g.Grid->Columns()->Column(c)->Title()->Caption();
        ASSERT_GT(g.Grid->TitleWidth(c), 0) << c;
        if (c != 1) EXPECT_GE(g.Grid->ColWidth(c), g.Grid->TitleWidth(c)) << caption;
        EXPECT_EQ(g.Grid->ShortenTextWithEllipsis(caption, g.Grid->CellRect(c, 0), taRightJustify),
                  caption);
        total += g.Grid->ColWidth(c);
    }
    EXPECT_GT(g.Grid->TitleWidth(2), 40);
    EXPECT_EQ(g.Grid->RowHeightNeeded(0), g.Grid->DefaultRowHeight());
    EXPECT_LE(total, g.Grid->ClientWidth());
    // Declared widths wider than the titles stay as they were.
    EXPECT_EQ(g.Grid->ColWidth(0), 100);
}

// A fixed column keeps the width it was given after its width was remembered (narrower or wider
// than that), through every later scaling; it is widened only where its title would be cut. The
// scaled columns share what the fixed one leaves.
TEST(DLLayout, AFixedColumnKeepsItsWidthWhenTheGridIsScaled) {
    struct Case {
        int Given;
        bool TitleCut;  // the given width would cut the title
    } cases[] = {{70, false}, {180, false}, {12, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Given);
        TLocalGrid g(3, 3);
        g.Grid->SetScaleCol(true);
        g.Grid->Columns()->Column(1)->Title()->SetCaption("User");
        g.Grid->Columns()->Column(1)->SetFixedWidth(true);
        const int declared[] = {100, 100, 200};
        for (int c = 0; c < 3; ++c) g.Grid->SetColWidth(c, declared[c]);
        g.Grid->ReDrawSizeCommand();
        ASSERT_EQ(g.Grid->ColWidth(1), 100);
        ASSERT_LT(g.Grid->TitleWidth(1), 70);
        // Told a width of its own (as the server tells a column's width), then the window
        // grows and shrinks.
        vcl::SetPropText(*g.Grid->Columns()->Column(1), "Width", std::to_string(k.Given));
        for (int width : {603, 403}) {
            g.Grid->SetBounds(0, 0, width, 300);
            const int kept = k.TitleCut ? g.Grid->TitleWidth(1) : k.Given;
            EXPECT_EQ(g.Grid->ColWidth(1), kept) << width;
            const int lines = g.Grid->HasOption(goVertLine | goFixedVertLine) ? 3 : 0;
            EXPECT_EQ(g.Grid->ColWidth(0) + g.Grid->ColWidth(2),
                      g.Grid->ClientWidth() - kept - lines - 1)
                << width;
            // The scaled columns keep the proportion of their remembered widths.
            EXPECT_NEAR(g.Grid->ColWidth(2), 2 * g.Grid->ColWidth(0), 2) << width;
        }
    }
}

// A journal laid out to the grid's width before its rows came (three fixed columns, the last one
// filling the rest): the rows bring the vertical scroll bar, and the columns are laid out again in
// the narrower client area. End on a row then shows the last column without scrolling the others
// out of view; Home stays where it is.
TEST(DLLayout, ColumnsLaidOutToTheWidthStayInViewWhenTheScrollBarComes) {
    TLocalGrid g(1, 4);
    g.Grid->SetBounds(0, 0, 700, 300);
    g.Grid->SetFixedCols(1);
    g.Grid->SetDrawLines(false);
    g.Grid->SetRowSelect(true);
    const int declared[] = {140, 100, 60, 120};
    for (int c = 0; c < 4; ++c) {
        g.Grid->SetColWidth(c, declared[c]);
        g.Grid->Columns()->Column(c)->SetFixedWidth(c < 3);
    }
    g.Grid->ReDrawSizeCommand();
    const int wide = g.Grid->ClientWidth();
    g.Grid->SetRowCountCmd(300);
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    ASSERT_LT(g.Grid->ClientWidth(), wide);  // the vertical scroll bar came
    auto right = [&] {
        int x = 0;
        for (int c = 0; c < 4; ++c) x += g.Grid->ColWidth(c) + g.Grid->VertLineWidth();
        return x;
    };
    EXPECT_LE(right(), g.Grid->ClientWidth());
    EXPECT_GE(right(), g.Grid->ClientWidth() - 2);
    const QRect cell = g.Grid->CellRect(1, 3);
    e3test::ClickAt(*g.Grid, cell.center().x(), cell.center().y());
    for (uint16_t key : {vcl::VK_NEXT, vcl::VK_END, vcl::VK_HOME}) {
        g.Grid->GridKeyDown(key, 0);
        EXPECT_EQ(g.Grid->LeftCol(), 1) << key;
    }
    EXPECT_EQ(g.Grid->Col(), 1);
}

// A value on one line stands where the same value stands in a word-wrapped column, for each
// vertical alignment: 2 pixels down from the top, centred, or at the bottom of its cell.
TEST(DLLayout, AValueOnOneLineStandsWhereAWrappedOneStands) {
    for (int vert : {vaTopJustify, vaCenterJustify, vaBottomJustify}) {
        TLocalGrid g(3, 2);
        g.Grid->SetScaleCol(false);
        g.Grid->SetDefaultRowHeight(30);
        g.Grid->SetColWidth(0, 150);
        g.Grid->SetColWidth(1, 150);
        g.Page = [](int f, int n, int) {
            std::string s;
            for (int r = f; r < f + n; ++r) s += "Patent filing>|<Patent filing>|<";
            return s;
        };
        for (int c : {0, 1}) {
            g.Grid->Columns()->Column(c)->SetWordWrap(c == 1);
            g.Grid->Columns()->Column(c)->SetVertAlign(vert);
        }
        g.List.InvalidateRows(0, -1);
        g.Grid->PrepareView();
        const QImage img = g.Paint();
        // The first and last pixel rows of the cell's text.
        auto rows = [&](int c) {
            const QRect r = g.Grid->CellRect(c, 2);
            const QColor back = img.pixelColor(r.left() + 1, r.top() + 1);
            int top = -1, bottom = -1;
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (Differing(img, QRect(r.left() + 1, y, r.width() - 2, 1), back) > 0) {
                    if (top < 0) top = y - r.top();
                    bottom = y - r.top();
                }
            return std::pair(top, bottom);
        };
        const auto one = rows(0), wrapped = rows(1);
        ASSERT_GE(wrapped.first, 0) << vert;
        EXPECT_EQ(one, wrapped) << vert;
    }
}

// A word-wrapped column narrowed below a value that cannot be wrapped (a reference) shows it
// cut with an ellipsis, and the whole value under the mouse.
TEST(DLLayout, AWrappedValueCutByANarrowColumnEndsInAnEllipsisAndShowsWholeOnHover) {
    TLocalGrid g(3, 3);
    g.Page = [](int f, int n, int) {
        std::string s;
        for (int r = f; r < f + n; ++r)
            s += "x>|<DS-2026-00" + std::to_string(21 + r) + ">|<short>|<";
        return s;
    };
    auto* ref = g.Grid->Columns()->Column(1);
    ASSERT_TRUE(ref->WordWrap());
    ref->SetShowWhole(true);
    g.Grid->SetColWidth(0, 100);
    g.Grid->SetColWidth(1, 300);
    g.Grid->SetColWidth(2, 3);
    g.Grid->RememberWidths();
    g.List.InvalidateRows(0, -1);
    g.Grid->PrepareView();
    // Wide enough: one whole line.
    bool cut = true;
    EXPECT_EQ(g.Grid->WrappedCellLines("DS-2026-0022", g.Grid->CellRect(1, 2), vaTopJustify, cut),
              std::vector<std::string>{"DS-2026-0022"});
    EXPECT_FALSE(cut);
    // Narrowed by the user (nothing gives it room back while it is sized).
    g.Grid->SetColWidth(1, 40);
    const QRect cell = g.Grid->CellRect(1, 2);
    const std::vector<std::string> lines =
        g.Grid->WrappedCellLines("DS-2026-0022", cell, vaTopJustify, cut);
    EXPECT_TRUE(cut);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\u2026"), std::string::npos) << lines[0];
    // More lines than the cell holds: the last one shown ends in the ellipsis.
    const std::vector<std::string> many = g.Grid->WrappedCellLines(
        "one two three four five six seven eight", QRect(0, 0, 60, 18), vaTopJustify, cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(many.size(), 1u);
    g.Paint();
    g.Grid->SetShowHint(false);
    g.Grid->GridMouseMove(0, cell.center().x(), cell.center().y());
    EXPECT_TRUE(g.Grid->HintShown());
    EXPECT_EQ(g.Grid->HintText(), "DS-2026-0022");
}
