// The data-list grid: binding a data list, titles and sorting, multi-row and range selection,
// cell editors, hints, commands, column widths, and its painting with the list's cell painter.
#include <QAccessible>
#include <QCursor>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStaticText>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "e3DLDrawGrid.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "vclAccessible.h"

namespace e3 {

namespace {

// Maps the class library's horizontal alignment to a Qt flag: right and centre map to their Qt
// counterparts, and any other value falls back to left.
int HorzFlag(int alignment) {
    return alignment == taRightJustify ? Qt::AlignRight
           : alignment == taCenter     ? Qt::AlignHCenter
                                       : Qt::AlignLeft;
}

// How far a word-wrapped text starts below the top of its cell.
int WrapOffset(int vertAlign, int cellHeight, const QFontMetrics& fm) {
    const int h = fm.height();
    return vertAlign == vaTopJustify      ? 2
           : vertAlign == vaCenterJustify ? std::max(1, (cellHeight - h) / 2)
                                          : std::max(2, cellHeight - h);
}

// The width a word-wrapped text is measured and laid out in: the cell narrowed on the right by
// one pixel more than the text's offset.
int WrapWidth(int cellWidth, int offset) {
    // Example: a cell 100 wide with an offset of 2 gives 97. The result is never below 1, so a
    // layout is never asked for a zero or negative width.
    return std::max(1, cellWidth - offset - 1);
}

// The height of a text word-wrapped within a width.
int WrappedHeight(const QFontMetrics& fm, const QString& q, int width, int alignment) {
    // The fast path applies to a single line that fits, which takes exactly one font line.
    // Otherwise Qt measures the text wrapped in a box 100000 high, so the height it reports is
    // never clipped by the box.
    if (!q.contains('\n') && fm.horizontalAdvance(q) <= width) return fm.height();
    return fm.boundingRect(QRect(0, 0, std::max(width, 1), 100000),
                           HorzFlag(alignment) | Qt::TextWordWrap, q)
        .height();
}

bool Blank(const std::string& s) {
    // A caption or image name made only of whitespace counts as empty, so its title or image is
    // skipped.
    return u3::TrimView(s).empty();
}

QColor QC(vcl::TColor c) {
    // A colour that does not convert to a valid QColor paints as white instead of being left
    // invalid.
    QColor q = vcl::ColorToQColor(c);
    return q.isValid() ? q : QColor(Qt::white);
}

// A scaled column's share of the available width: in proportion to its base width, or an equal
// share among `count` columns when there is no base width to divide in proportion.
int ScaledWidth(int64_t base, int avail, int64_t baseSum, size_t count) {
    // Example: a base of 50 with 300 available and a base sum of 150 gives 100. A base sum of 0
    // across 3 columns gives 300 / 3 = 100 each. Results truncate, and callers give the rounding
    // remainder to one last column. Both callers pass a non-empty set, so `count` is at least 1.
    return baseSum > 0
               ? static_cast<int>(static_cast<double>(base) * avail / static_cast<double>(baseSum))
               : avail / static_cast<int>(count);
}

// Settings of a column that the collection does not hold (yet): those of a new column.
struct TColumnLook {
    int Alignment = taLeftJustify;
    int VertAlign = vaTopJustify;
    int DeleteAlign = taRightJustify;
    bool WordWrap = true;
    int Type = csString;
    int64_t FontStyle = 0;
    bool ImageInvert = false;
};

// A null column gives the defaults above. Callers can therefore pass Column(c) straight through,
// even for a position the collection does not hold.
TColumnLook LookOf(const TDLColumn* c) {
    TColumnLook l;
    if (!c) return l;
    l.Alignment = c->Alignment();
    l.VertAlign = c->VertAlign();
    l.DeleteAlign = c->DeleteAlign();
    l.WordWrap = c->WordWrap();
    l.Type = c->ColumnType();
    l.FontStyle = c->FontStyle();
    l.ImageInvert = c->ImageInvert();
    return l;
}

}  // namespace

// ---- the text cache
// -------------------------------------------------------------------------------

struct Te3CustomDLDrawGrid::TTextCache {
    // Both maps are emptied all at once when they reach this size, not one entry at a time. This
    // bounds their memory at the cost of measuring again afterwards.
    static constexpr size_t kMaxEntries = 8192;
    QFont Font;
    // Widths are keyed by the text alone. They are valid only for `Font`, which is why TextCache
    // empties both maps when the font changes.
    std::unordered_map<QString, int> Widths;
    std::unordered_map<QString, QStaticText> Texts;
    int Width(const QFontMetrics& fm, const QString& s) {
        auto it = Widths.find(s);
        if (it != Widths.end()) return it->second;
        // The map is cleared before the insert, so it never holds more than kMaxEntries entries.
        if (Widths.size() >= kMaxEntries) Widths.clear();
        int w = fm.horizontalAdvance(s);
        Widths.emplace(s, w);
        return w;
    }
    // Returns a QStaticText laid out once for `Font` with no transform, so drawStaticText draws it
    // without laying it out again. The returned reference stays valid through later inserts, but
    // not past a clear or a font change.
    const QStaticText& Text(const QString& s) {
        auto it = Texts.find(s);
        if (it != Texts.end()) return it->second;
        if (Texts.size() >= kMaxEntries) Texts.clear();
        QStaticText t(s);
        t.setTextFormat(Qt::PlainText);
        t.prepare(QTransform(), Font);
        // emplace returns an iterator to the stored element, so the reference points into the map
        // and not to the moved-from local.
        return Texts.emplace(s, std::move(t)).first->second;
    }
};

// Creates the cache lazily. The const_cast lets const measuring methods such as
// ShortenTextWithEllipsis use it. Any change of font drops every cached width and layout, because
// all of them depend on the font.
Te3CustomDLDrawGrid::TTextCache& Te3CustomDLDrawGrid::TextCache(const QFont& font) const {
    auto* self = const_cast<Te3CustomDLDrawGrid*>(this);
    if (!self->FTextCache) self->FTextCache = std::make_unique<TTextCache>();
    TTextCache& c = *self->FTextCache;
    if (!(c.Font == font)) {
        c.Font = font;
        c.Widths.clear();
        c.Texts.clear();
    }
    return c;
}

// ---- construction and binding -----------------------------------------------------------------

TClassInfo& Te3CustomDLDrawGrid::StaticClass() {
    // Registered under the base draw grid's class info, so class lookups see this grid as derived
    // from it.
    static TClassInfo info("Te3CustomDLDrawGrid", &Te3DrawGrid::StaticClass());
    return info;
}

// Seeds one base width and one identity map entry for each column the base grid starts with. This
// keeps FBaseWidths and FColumnMap as long as ColCount from the start.
Te3CustomDLDrawGrid::Te3CustomDLDrawGrid(TComponent* owner)
    : Te3DrawGrid(owner), FColumns(std::make_unique<TDLColumns>(this)) {
    for (int c = 0; c < ColCount(); ++c) {
        FBaseWidths.push_back(ColWidth(c));
        FColumnMap.push_back(c);
    }
    FTitleHeight = DefaultRowHeight();
}

// FDataList is cleared before the list is told to unbind. The grid thus no longer refers to the
// list while it detaches, and the free notification is removed so no removal notice arrives later.
void Te3CustomDLDrawGrid::BeforeDestruction() {
    HideHint();
    if (FDataList) {
        TCustomDGDataList* l = FDataList;
        FDataList = nullptr;
        l->SetDrawGrid(nullptr);
        l->RemoveFreeNotification(this);
    }
    Te3DrawGrid::BeforeDestruction();
}

Te3CustomDLDrawGrid::~Te3CustomDLDrawGrid() {
    // BeginDestroy runs first. The hint window is deleted through its raw pointer (a delete of
    // null does nothing), and the column collection is released before the remaining members.
    BeginDestroy();
    delete FHintWindow.data();
    FColumns.reset();
}

// Only removals are acted on. The bound list going away unbinds it, and any column whose editor is
// the removed component is told to forget it.
void Te3CustomDLDrawGrid::Notification(TComponent* c, vcl::TOperation op) {
    Te3DrawGrid::Notification(c, op);
    if (op != vcl::TOperation::opRemove) return;
    if (FDataList && c == FDataList) DataListGone(FDataList);
    if (FColumns)
        for (int i = 0; i < FColumns->Count(); ++i)
            if (TDLColumn* col = FColumns->Existing(i); col && col->Editor() == c)
                col->EditorGone();
}

// A list that is not the bound one is ignored. Both events that forward to the list are cleared,
// so neither calls it once it is gone.
void Te3CustomDLDrawGrid::DataListGone(TCustomDGDataList* list) {
    if (list != FDataList) return;
    FDataList = nullptr;
    SetEvent("ONDRAWCELL", "TDrawCellEvent", vcl::TMethod());
    SetEvent("ONDBLCLICK", "TNotifyEvent", vcl::TMethod());
    Invalidate();
}

// With scaling on, the scroll bars are set to vertical only before rebinding. The old list is
// asked to CloseGrid, and it is detached here only if it is still bound afterwards.
void Te3CustomDLDrawGrid::SetDataList(TCustomDGDataList* list) {
    if (FScaleCol) SetScrollBars(gsbVertical);
    if (FDataList) {
        TCustomDGDataList* old = FDataList;
        old->CloseGrid();
        if (FDataList == old) {
            old->SetDrawGrid(nullptr);
            old->RemoveFreeNotification(this);
            FDataList = nullptr;
        }
    }
    // A list still bound to another grid is first taken from that grid, so no two grids share one
    // list.
    if (list && list->DrawGrid() && list->DrawGrid() != this) list->DrawGrid()->DataListGone(list);
    FDataList = list;
    if (list) {
        list->SetDrawGrid(this);
        list->FreeNotification(this);
        // Both forwarding events are cleared before InitGrid. They are bound again only if the
        // list is still the grid's list after InitGrid has run.
        SetEvent("ONDRAWCELL", "TDrawCellEvent", vcl::TMethod());
        SetEvent("ONDBLCLICK", "TNotifyEvent", vcl::TMethod());
        list->InitGrid();
        if (FDataList == list) {
            // The lambdas capture the list pointer. DataListGone and SetDataList clear these
            // events whenever the list goes away.
            SetEvent("ONDBLCLICK", "TNotifyEvent",
                     vcl::MakeMethod(
                         "TNotifyEvent",
                         vcl::TNotifyEvent([list](vcl::TObject* s) { list->DblClick(s); }), list));
            SetEvent("ONDRAWCELL", "TDrawCellEvent",
                     vcl::MakeMethod(
                         "TDrawCellEvent",
                         TDrawCellEvent([list](vcl::TObject*, int c, int r, const QRect& rect,
                                               int state) { list->DrawCell(c, r, rect, state); }),
                         list));
        }
        ClearSelected();
        Invalidate();
    } else {
        SetEvent("ONDRAWCELL", "TDrawCellEvent", vcl::TMethod());
        SetEvent("ONDBLCLICK", "TNotifyEvent", vcl::TMethod());
    }
    // Binding or unbinding any list resets column moves: each display position shows its own data
    // column again.
    for (size_t i = 0; i < FColumnMap.size(); ++i) FColumnMap[i] = static_cast<int>(i);
}

// Example: map [2,0,1] shrunk to 2 columns becomes [2,0]. Entry 2 no longer exists, so the map
// resets to [0,1]. Growing appends identity entries, so [1,0] grown to 3 becomes [1,0,2].
void Te3CustomDLDrawGrid::SetColCount(int v) {
    Te3DrawGrid::SetColCount(v);
    const size_t n = static_cast<size_t>(ColCount());
    if (FColumnMap.size() > n) {
        FColumnMap.resize(n);
        // A column that went away may have been moved before: every column shows its own data.
        for (int c : FColumnMap)
            if (c < 0 || c >= static_cast<int>(n)) {
                for (size_t i = 0; i < n; ++i) FColumnMap[i] = static_cast<int>(i);
                break;
            }
    }
    while (FColumnMap.size() < n) FColumnMap.push_back(static_cast<int>(FColumnMap.size()));
}

// Display position to data column. A position outside the map, including -1, is returned
// unchanged.
int Te3CustomDLDrawGrid::ColumnMap(int displayPos) const {
    if (displayPos >= 0 && displayPos < static_cast<int>(FColumnMap.size()))
        return FColumnMap[static_cast<size_t>(displayPos)];
    return displayPos;
}

// A grid with no list counts as empty, and paints the empty area instead of cells.
bool Te3CustomDLDrawGrid::IsEmptyGrid() const {
    return !FDataList || FDataList->EmptyGrid();
}

// ---- settings ---------------------------------------------------------------------------------

void Te3CustomDLDrawGrid::SetLockedEdit(bool v) {
    // Only columns that exist and already have an editor get the read-only flag forced. The flag
    // itself is stored for later use.
    if (v == FLockedEdit) return;
    FLockedEdit = v;
    for (int i = 0; i < FColumns->Count(); ++i)
        if (TDLColumn* c = FColumns->Existing(i); c && c->Editor()) c->ForceReadOnly(v);
}

void Te3CustomDLDrawGrid::SetScaleCol(bool v) {
    // Turning scaling on drops the horizontal scroll bar and scales at once. Turning it off leaves
    // the current widths as they are.
    FScaleCol = v;
    if (v) {
        SetScrollBars(gsbVertical);
        ScaleColumns();
    }
}

void Te3CustomDLDrawGrid::SetDrawLines(bool v) {
    FDrawLines = v;
    SetOptions(v ? Options() | goVertLine | goHorzLine : Options() & ~(goVertLine | goHorzLine));
}

void Te3CustomDLDrawGrid::SetRangeSelect(bool v) {
    // Range select and row select exclude each other in this direction only: turning range select
    // on clears FRowSelect, but turning it off does not restore it.
    FRangeSelect = v;
    if (v) FRowSelect = false;
    SetOptions(v ? Options() | goRangeSelect : Options() & ~goRangeSelect);
}

void Te3CustomDLDrawGrid::SetColMoving(bool v) {
    FColMoving = v;
    SetOptions(v ? Options() | goColMoving : Options() & ~goColMoving);
}

void Te3CustomDLDrawGrid::SetTitleVisible(bool v) {
    // `shown` is true only for a switch from hidden to visible. Rescaling for titles is needed
    // only then.
    const bool shown = v && !FTitleVisible;
    FTitleVisible = v;
    if (v) {
        // At least two rows are kept so that the single fixed title row has a row beneath it.
        if (RowCount() < 2) SetRowCount(2);
        SetFixedRows(1);
    } else {
        SetFixedRows(0);
    }
    // Columns scaled while the titles were hidden were measured without them: where a title
    // would be cut, they are scaled again (a fixed column takes the width of its title, the
    // others share what is left).
    if (shown && FColumnsScaled && GridState() != gsColSizing) {
        bool cut = false;
        // The loop stops at the first cut title. Columns the collection marks invisible are
        // skipped, while columns it does not hold count as visible.
        for (int c = 0; c < ColCount() && !cut; ++c) {
            TDLColumn* col = Column(c);
            cut = (!col || col->Visible()) && ColWidth(c) < TitleWidth(c);
        }
        if (cut) ScaleColumns();
    }
    Invalidate();
}

void Te3CustomDLDrawGrid::SetTitleHeight(int v) {
    // The height goes to row 0 whether or not titles are shown.
    FTitleHeight = v;
    SetRowHeight(0, v);
}

void Te3CustomDLDrawGrid::BoundsChanged() {
    // Resizing rescales the columns unless a column border is being dragged. In that case
    // ScaleAround handles the widths on release.
    Te3DrawGrid::BoundsChanged();
    if (FScaleCol && GridState() != gsColSizing) ScaleColumns();
    Invalidate();
}

void Te3CustomDLDrawGrid::ClientWidthChanged() {
    // Columns laid out to the client width (the rows that came in brought the vertical scroll
    // bar, or took it away) are laid out again: the last one neither hides under the bar nor
    // leaves a gap beside it.
    if (FColumnsScaled && GridState() != gsColSizing) ScaleColumns();
}

// ---- selection ----------------------------------------------------------------------------------

bool Te3CustomDLDrawGrid::RowSelected(int gridRow) const {
    // Rows are grid row numbers. Membership comes from the set, and the vector keeps only the
    // order of selection.
    return FSelectedSet.count(gridRow) != 0;
}

void Te3CustomDLDrawGrid::ClearSelected() {
    // FSelectedRows and FSelectedSet always change together, so each row in the vector is also in
    // the set and the reverse.
    FSelectedRows.clear();
    FSelectedSet.clear();
}

void Te3CustomDLDrawGrid::AddSelected(int row) {
    // The server acts on every row of the list (export, delete): each row is held once.
    if (FSelectedSet.insert(row).second) FSelectedRows.push_back(row);
}

void Te3CustomDLDrawGrid::RemoveSelected(int row) {
    // The vector is searched only when the set actually held the row.
    if (FSelectedSet.erase(row)) std::erase(FSelectedRows, row);
}

// Replaces the selection with every row from `from` to `to`, both ends included, in either
// direction. From 5 to 3 adds 5, 4 and 3 in that order.
void Te3CustomDLDrawGrid::SelectRange(int from, int to) {
    ClearSelected();
    int step = from <= to ? 1 : -1;
    for (int r = from;; r += step) {
        AddSelected(r);
        if (r == to) break;
    }
}

// Comma-separated data rows in the order they were selected. The result is empty when nothing is
// selected.
std::string Te3CustomDLDrawGrid::RowSelectListText() const {
    std::string s;
    for (int r : FSelectedRows) {
        if (!s.empty()) s += ",";
        s += std::to_string(DataRowOf(r));
    }
    return s;
}

std::string Te3CustomDLDrawGrid::RangeSelectRectText() const {
    // Gives left,top,right,bottom in grid cells. When there is no range (left is -1), it gives
    // four -1 values.
    if (FRange.left() < 0) return "-1,-1,-1,-1";
    return std::to_string(FRange.left()) + "," + std::to_string(FRange.top()) + "," +
           std::to_string(FRange.right()) + "," + std::to_string(FRange.bottom());
}

// Example: widths 80, 0 (hidden) and 40 give "80,-0,40". A '-' marks only columns the collection
// holds and marks invisible.
std::string Te3CustomDLDrawGrid::WidthDataText() const {
    std::string s;
    for (int c = 0; c < ColCount(); ++c) {
        if (c) s += ",";
        TDLColumn* col = Column(c);
        if (col && !col->Visible()) s += "-";
        s += std::to_string(ColWidth(c));
    }
    return s;
}

void Te3CustomDLDrawGrid::ClearSelect() {
    ClearSelected();
    // The (-1,-1) rectangle is the "no range" value that RangeSelectRectText and the mouse
    // handlers test for.
    FRange = QRect(QPoint(-1, -1), QPoint(-1, -1));
    Invalidate();
}

void Te3CustomDLDrawGrid::SelectAll() {
    ClearSelected();
    // Selects every row below the title row, or every row when titles are hidden.
    for (int r = FTitleVisible ? 1 : 0; r < RowCount(); ++r) AddSelected(r);
    Invalidate();
}

int Te3CustomDLDrawGrid::MouseColNow() const {
    // While a press is handled, its own column: the pointer may have moved on since.
    if (FPressing) return FMouseDownCell.X;
    const QWidget* w = PeerIfAny();
    if (!w) return -1;
    QPoint p = w->mapFromGlobal(QCursor::pos());
    // The cursor position is mapped into the peer widget and then moved inside the border, giving
    // client coordinates for MouseCoord.
    return MouseCoord(p.x() - BorderSize(), p.y() - BorderSize()).X;
}

void Te3CustomDLDrawGrid::SetRowCmd(int v) {
    // `v` is a data row, shifted down one row when the title row is shown: v = 0 with titles
    // becomes grid row 1. A row out of range is logged at level 2 and ignored.
    int g = FTitleVisible ? v + 1 : v;
    if (g < 0 || g >= RowCount()) {
        u3::AppLogger().Log(2, Name() + "._Row: row " + std::to_string(v) + " is out of range");
        return;
    }
    SetRow(g);
    FocusCell(Col(), Row(), true);
}

void Te3CustomDLDrawGrid::SetColCmd(int v) {
    // `v` is a display column and is not mapped. A column out of range is logged and ignored.
    if (v < 0 || v >= ColCount()) {
        u3::AppLogger().Log(2, Name() + "._Col: column " + std::to_string(v) + " is out of range");
        return;
    }
    SetCol(v);
}

// ---- commands --------------------------------------------------------------------------------

void Te3CustomDLDrawGrid::SortColTypeCommand(const std::string& v) {
    // Expects a digit then 'A' or 'D': "3D" marks column 3 descending, and "xA" marks column 0
    // ascending. Anything shorter, or a second character other than A or D, clears the sort
    // marker. Only the marker changes; the list is not sorted here.
    if (v.size() < 2 || (v[1] != 'A' && v[1] != 'D')) {
        FSortCol = -1;
        FSortType = 'N';
    } else {
        FSortCol = (v[0] >= '0' && v[0] <= '9') ? v[0] - '0' : 0;
        FSortType = v[1];
    }
    Invalidate();
}

void Te3CustomDLDrawGrid::ShowEditorCommand(const std::string& v) {
    // Arguments by position: column, row, and a force flag that is on only when it trims to "1".
    int col = PseudoIntArg(v, 0);
    int row = PseudoIntArg(v, 1);
    ShowCellEditor(col, row, u3::Trim(PseudoArg(v, 2)) == "1");
}

void Te3CustomDLDrawGrid::ShowStringCommand(const std::string& v) {
    // Arguments by position: on flag ("1"), text, and angle in degrees as DrawWatermark uses it.
    FWatermarkOn = u3::Trim(PseudoArg(v, 0)) == "1";
    FWatermarkText = PseudoArg(v, 1);
    Invalidate();
    FWatermarkAngle = PseudoIntArg(v, 2);
}

void Te3CustomDLDrawGrid::ReDrawSizeCommand() {
    // The current widths become the base widths before scaling, so scaling starts from what is
    // shown. With FAdjustRows set, the grid's height is then trimmed to whole rows.
    RememberWidths();
    ScaleColumns();
    if (!FAdjustRows) return;
    int h = DefaultRowHeight() + (HasOption(goHorzLine | goFixedHorzLine) ? GridLineWidth() : 0);
    if (h <= 0) return;
    int client = ClientHeight();
    // Example: rows of 20 plus a 1-pixel line give 21. A client of 200 gives 9.52 - 0.3 = 9.22, so
    // 9 rows, 189 pixels, and the grid shrinks by 11. Subtracting 0.3 rounds up only from a
    // fraction of 0.8 upwards.
    int rows = static_cast<int>(std::nearbyint(static_cast<double>(client) / h - 0.3));
    int want = std::max(0, h * rows);
    SetHeight(Height() - client + want);
}

// ---- sorting, editors, hints
// ---------------------------------------------------------------------

void Te3CustomDLDrawGrid::SortByColumn(int c) {
    // `c` is a data column. Clicking again on the column sorted ascending sorts it descending; any
    // other column sorts ascending.
    if (!FDataList || c < 0) return;
    char type = (FSortType == 'A' && c == FSortCol) ? 'D' : 'A';
    bool sorted = false;
    try {
        // The sort marker moves only if the list reports success. An exception is logged and
        // treated as a failure, leaving the old marker.
        sorted = FDataList->Sort(c, type);
    } catch (const std::exception& e) {
        u3::AppLogger().Log(2, Name() + ": sorting failed: " + e.what());
        sorted = false;
    }
    if (sorted) {
        FSortCol = c;
        FSortType = type;
    }
    Invalidate();
}

void Te3CustomDLDrawGrid::ShowCellEditor(int col, int row, bool force) {
    // `row` is a data row and `col` an index into the column collection. Nothing happens without a
    // parent, a list with data, or a column in range.
    if (!Parent() || !FDataList || FDataList->EmptyGrid() || col < 0 || col >= FColumns->Count())
        return;
    TDLColumn* column = FColumns->Existing(col);
    if (!column || column->ReadOnly()) return;
    // An editor is created from the column's editor class only on first need.
    if (!column->Editor()) column->SetClassEditor(column->ClassEditor());
    TWinControl* ed = column->Editor();
    // Without `force`, the first request for a row only records it. A second request on the same
    // row (a second click, or Enter) shows the editor.
    if (!ed || (!force && row != FEditorRow)) {
        FEditorRow = row;
        return;
    }
    FEditorRow = row;
    FEditorCol = col;
    ed->SetVisible(true);
    ed->SetParent(Parent());
    // The editor is placed in the parent's coordinates by adding the grid's own position. It is 2
    // pixels wider and 4 taller than the cell at grid row row + 1.
    QRect cell = CellRect(col, row + 1);
    ed->SetBounds(cell.left() + Left(), cell.top() + Top(), cell.width() + 2, cell.height() + 4);
    if (ed->Visible() && ed->CanFocus()) {
        try {
            // A failure to take focus is swallowed, so the editor stays shown instead of the
            // request failing.
            ed->SetFocus();
        } catch (const vcl::EVclError&) {
        }
    }
}

// Fires ONBEGINEDITORCLICK with the editor's column, its row (as stored when titles are shown,
// plus 1 otherwise), and an empty value.
void Te3CustomDLDrawGrid::EditorEntered(TWinControl*) {
    if (auto h = EventHandler<TEditorClickEvent>("ONBEGINEDITORCLICK")) {
        TEditorClickEvent fn = *h;
        fn(this, FEditorCol, FTitleVisible ? FEditorRow : FEditorRow + 1, std::string());
    }
}

void Te3CustomDLDrawGrid::EditorExited(TWinControl* ed) {
    // Hiding the editor may move the focus once more: it reports its value once.
    if (!ed || !ed->Visible()) return;
    // Reads a published property of the editor as text. A missing property or one without a getter
    // gives an empty string.
    auto prop = [ed](const char* name) -> std::string {
        const vcl::TPropInfo* p = vcl::GetPropInfo(*ed, name);
        if (!p || !p->HasGetter()) return {};
        return vcl::PropValueToText(*p, p->Get(*ed));
    };
    const std::string& cls = ed->ClassName();
    std::string value;
    // The value is chosen by editor class: a float edit reports StrFloat and other edits Text,
    // combo boxes Text, the code combo Code, and the date edit _Date. Any other class reports an
    // empty value.
    if (vcl::SameText(cls, "Te3_Edit") || vcl::SameText(cls, "TAlignEdit"))
        value = vcl::SameText(prop("EditType"), "etFloat") ? prop("StrFloat") : prop("Text");
    else if (vcl::SameText(cls, "Te3_ComboBox") || vcl::SameText(cls, "Te3_RegNoEdit"))
        value = prop("Text");
    else if (vcl::SameText(cls, "Te3_CComboBox"))
        value = prop("Code");
    else if (vcl::SameText(cls, "Te3_DateEdit"))
        value = prop("_Date");
    // The editor is hidden before the event fires, so a second exit caused by the hide returns
    // early at the visibility check.
    ed->SetVisible(false);
    if (auto h = EventHandler<TEditorClickEvent>("ONENDEDITORCLICK")) {
        TEditorClickEvent fn = *h;
        fn(this, FEditorCol, FTitleVisible ? FEditorRow : FEditorRow + 1, value);
    }
}

void Te3CustomDLDrawGrid::EditorKeyDown(TWinControl*, uint16_t& key) {
    // Enter in the editor moves focus back to the grid, if the grid can take it.
    if (key == vcl::VK_RETURN && CanFocus()) {
        try {
            SetFocus();
        } catch (const vcl::EVclError&) {
        }
    }
}

bool Te3CustomDLDrawGrid::GetCellText(int col, int gridRow, std::string& text,
                                      std::string& secondText) {
    // Converts the grid row to a data row by subtracting the fixed rows, and has the list load
    // that row first. The list may go away while loading, so it is checked again.
    if (!FDataList) return false;
    int row = gridRow - FixedRows();
    FDataList->EnsureRows(row, 1);
    if (!FDataList) return false;
    int start = 0;
    std::string cell;
    FDataList->GetCellText(col, row, start, cell);
    if (cell.empty()) return false;
    int span = 1, fc = -1, bc = -1;
    std::string t, s;
    ParseDLCell(cell, t, span, fc, bc, s);
    text = t;
    secondText = s;
    // `text` is filled for any non-empty cell, but the result is true only when the cell also
    // carries a second text.
    return !s.empty();
}

namespace {

// The class library's hint window: a bordered box in the hint colours that shows its text
// word-wrapped, two pixels in from its edges. It lies over the grid's window as a part of it that
// the mouse passes through: a window of its own under the pointer would take the pointer from the
// grid (the grid would hide the hint as left, and its clicks would go to the hint).
class THintWindow : public QWidget {
public:
    // Mouse events pass through to the grid beneath. No system background is needed because
    // paintEvent fills the whole rectangle.
    THintWindow() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QString Text;
    // Shows the text in the rectangle (screen coordinates) over `window`, within it; the window
    // grows 4 pixels downwards as the class library's hint window does.
    void ActivateHint(QWidget* window, const QRect& r, const QString& text) {
        Text = text;
        // Reparenting happens only when the target window changes, so repeated hints reuse the
        // same child.
        if (parentWidget() != window) setParent(window);
        // Clamped inside the window. Example: a hint 150 wide at left 300 in a window 400 wide
        // moves to 250, and a negative position becomes 0.
        QRect g(window->mapFromGlobal(r.topLeft()), QSize(r.width(), r.height() + 4));
        g.moveLeft(std::max(0, std::min(g.left(), window->width() - g.width())));
        g.moveTop(std::max(0, std::min(g.top(), window->height() - g.height())));
        setGeometry(g);
        show();
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Fills with the hint background, draws a one-pixel frame, then draws the text
        // word-wrapped 2 pixels inside.
        p.fillRect(rect(), vcl::ColorToQColor(vcl::clInfoBk));
        p.setPen(vcl::ColorToQColor(vcl::clWindowFrame));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setFont(font());
        p.setPen(vcl::ColorToQColor(vcl::clInfoText));
        p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   Text);
    }
};

}  // namespace

void Te3CustomDLDrawGrid::HideHint() {
    // Only hides. The window object is kept and reused by the next hint.
    if (FHintWindow) FHintWindow->hide();
    FHintShown = false;
}

// Called on every mouse move in the normal state. Entering a new cell hides the previous hint, and
// each move over a cell works out again whether its text is cut.
void Te3CustomDLDrawGrid::ShowCellHint(int x, int y) {
    TGridCoord c = MouseCoord(x, y);
    if (!(c == FHintCell)) {
        HideHint();
        FHintCell = c;
    }
    // Only data cells get hints: with titles shown, row 0 is excluded.
    bool dataCell = c.X >= 0 && (FTitleVisible ? c.Y > 0 : c.Y >= 0);
    if (!dataCell || !FDataList) return;
    int dc = ColumnMap(c.X);
    // A value that tells rows apart shows whole when it is cut, whatever the grid's hints.
    const bool whole = Column(dc) && Column(dc)->ShowWhole();
    if (!ShowHint() && !whole) return;
    TColumnLook look = LookOf(Column(dc));
    int start = 0;
    std::string cell, text, second;
    FDataList->GetCellText(dc, DataRowOf(c.Y), start, cell);
    int span = 1, fc = -1, bc = -1;
    ParseDLCell(cell, text, span, fc, bc, second);
    // Set because WrappedCellLines and ShortenTextWithEllipsis measure with FCanvas's font. The
    // hint thus judges cutting in the font the cells paint with.
    FCanvas.Font = Font()->ToQFont();
    FCanvas.FontStyle = 0;
    QRect r = CellRect(c.X, c.Y);
    // Cut as the cell paints it: wrapped at its words, or on one line.
    bool cutOff = false;
    if (look.WordWrap)
        WrappedCellLines(text, r, look.VertAlign, cutOff);
    else
        cutOff = ShortenTextWithEllipsis(text, r, taRightJustify) != text;
    if (!cutOff) return;
    FHintText = u3::Trim(text);
    FHintShown = true;
    const QWidget* w = PeerIfAny();
    if (!w) return;
    // Created once, without a parent. ActivateHint parents it to the grid's top-level window.
    if (!FHintWindow) FHintWindow = new THintWindow;
    const QFont font = Font()->ToQFont();
    FHintWindow->setFont(font);
    // Measured for the full text wrapped within the grid's width, then 5 pixels wider.
    const QString q = QString::fromStdString(FHintText);
    QRect m = QFontMetrics(font).boundingRect(QRect(0, 0, std::max(Width(), 1), 0),
                                              Qt::AlignLeft | Qt::TextWordWrap, q);
    const QPoint at = w->mapToGlobal(r.topLeft() + QPoint(BorderSize(), BorderSize()));
    // Anchored at the cell's top-left in screen coordinates. Its size is the full text wrapped
    // within the grid's width, 5 pixels wider.
    FHintRect = QRect(at.x(), at.y(), m.width() + 5, m.height());
    // The top-level window is passed so the hint can extend past the grid's own edges.
    static_cast<THintWindow*>(FHintWindow.data())->ActivateHint(w->window(), FHintRect, q);
}

// ---- mouse and keys ---------------------------------------------------------------------------

bool Te3CustomDLDrawGrid::SelectCell(int col, int row) {
    // While the row indicator is shown, a move to another row repaints the grid so the arrow
    // follows.
    bool can = Te3DrawGrid::SelectCell(col, row);
    if (can && FIndicator && row != Row()) Invalidate();
    return can;
}

void Te3CustomDLDrawGrid::Click() {
    // Ends a selecting state left by the press. ONDLCLICK gets the display column and the data
    // row, and does not fire when either is negative.
    if (GridState() == gsSelecting) SetGridState(gsNormal);
    int row = DataRowOf(Row());
    if (Col() < 0 || row < 0) return;
    if (auto h = EventHandler<TDLCellEvent>("ONDLCLICK")) {
        TDLCellEvent fn = *h;
        fn(this, Col(), row);
    }
}

void Te3CustomDLDrawGrid::GridMouseDown(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    TGridCoord cell = MouseCoord(x, y);
    FMouseDownCell = cell;
    // Other buttons skip range and row selection. A press on a data cell still makes it the
    // focused cell.
    if (b != vcl::mbLeft) {
        FMouseCoord = cell;
        Te3DrawGrid::GridMouseDown(b, s, x, y);
        if (cell.X >= 0 && cell.Y >= FixedRows() && cell.Y < RowCount())
            FocusCell(cell.X, cell.Y, true);
        return;
    }
    // Range rectangle.
    if (FRangeSelect && (s & vcl::ssShift) && !(cell == FCurrent) && cell.X >= 0 && cell.Y >= 0)
        FRange = QRect(QPoint(std::min(cell.X, Col()), std::min(cell.Y, Row())),
                       QPoint(std::max(cell.X, Col()), std::max(cell.Y, Row())));
    else
        FRange = QRect(QPoint(-1, -1), QPoint(-1, -1));
    int sizing = SizingColumnAt(x, y);
    bool onBorder = sizing >= 0;
    if (onBorder) FSizingIndex = sizing;
    FMouseCoord = cell;
    // A press in a title cell of a non-fixed column starts a possible move, with source and target
    // both at that column.
    if (HasOption(goColMoving) && cell.Y >= 0 && cell.Y < FixedRows() && cell.X >= FixedCols())
        FMoveIndex = FMovePos = cell.X;
    // Row select: Shift selects from the clicked row to the current row. Ctrl toggles the clicked
    // row, first adding the current row if nothing is selected. A plain click clears any
    // multi-selection.
    if (FRowSelect && cell.Y >= FixedRows() && cell.Y < RowCount()) {
        if (s & vcl::ssShift) {
            SelectRange(cell.Y, Row());
        } else if (s & vcl::ssCtrl) {
            if (FSelectedRows.empty()) AddSelected(Row());
            if (RowSelected(cell.Y)) {
                RemoveSelected(cell.Y);
                // When Ctrl removes all but one row, that row becomes current and the selection is
                // cleared. The click is marked consumed so the release does no base handling. `y`
                // moves into that row for the base press handler.
                if (FSelectedRows.size() == 1) {
                    int only = FSelectedRows.front();
                    ClearSelected();
                    MoveCurrent(Col(), only, true, true);
                    FClickConsumed = true;
                    QRect r = CellRect(std::max(Col(), 0), only);
                    if (!r.isNull()) y = r.top() + 1;
                }
            } else {
                AddSelected(cell.Y);
            }
        } else if (!FSelectedRows.empty()) {
            ClearSelected();
        }
        Invalidate();
    }
    if (!onBorder) {
        // A press in grid row 0, not on a border, sorts by the data column under it.
        if (cell.Y == 0 && cell.X >= 0 && FDataList) SortByColumn(ColumnMap(cell.X));
    } else if (s & vcl::ssDouble) {
        FitColumn(FSizingIndex);
        s &= ~vcl::ssDouble;
        FSizedByDouble = true;
    }
    // FPressing is true only for the base call and is restored afterwards, even if that call
    // throws.
    QScopedValueRollback<bool> pressing(FPressing, true);
    Te3DrawGrid::GridMouseDown(b, s, x, y);
}

void Te3CustomDLDrawGrid::GridMouseMove(vcl::TShiftState s, int x, int y) {
    FLastMouseX = x;
    FLastMouseY = y;
    if (GridState() == gsNormal) {
        ShowCellHint(x, y);
    } else if (GridState() == gsColMoving) {
        // During a column drag the pointer is clamped into the client area, so dragging past an
        // edge still targets the nearest column. Fixed columns are never targets.
        int cx = std::clamp(x, 0, std::max(0, ClientWidth() - 1));
        int cy = std::clamp(y, 0, std::max(0, ClientHeight() - 1));
        TGridCoord c = MouseCoord(cx, cy);
        if (c.X >= FixedCols()) FMovePos = c.X;
    }
    Te3DrawGrid::GridMouseMove(s, x, y);
}

void Te3CustomDLDrawGrid::GridMouseUp(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    // Only the primary button is handled here: left, or right when the buttons are swapped.
    if (b != vcl::mbLeft && !(b == vcl::mbRight && ButtonsSwapped())) {
        Te3DrawGrid::GridMouseUp(b, s, x, y);
        return;
    }
    TGridState state = GridState();
    int sized = -1;
    // Ending a click or drag: row select extends from the release row to the current row, range
    // select spans to the release cell, and a data cell asks for its editor (data row c.Y - 1, not
    // forced).
    if (state == gsSelecting && !FClickConsumed) {
        TGridCoord c = MouseCoord(x, y);
        if (FRowSelect && c.Y >= FixedRows() && c.Y != Row()) SelectRange(c.Y, Row());
        if (FRangeSelect && c.X >= 0 && c.Y >= 0 && !(c == FCurrent))
            FRange = QRect(QPoint(std::min(c.X, Col()), std::min(c.Y, Row())),
                           QPoint(std::max(c.X, Col()), std::max(c.Y, Row())));
        bool dataCell = c.X >= 0 && (FTitleVisible ? c.Y > 0 : c.Y >= 0);
        if (dataCell) ShowCellEditor(c.X, c.Y - 1, false);
    }
    if (state == gsColSizing) sized = FSizingIndex;
    // Moves the map entry from the source to the target position. Example: [0,1,2,3] with a move
    // from 1 to 3 becomes [0,2,3] and then [0,2,3,1].
    if (state == gsColMoving && FMovePos != FMoveIndex && FMoveIndex >= 0 && FMovePos >= 0 &&
        FMoveIndex < static_cast<int>(FColumnMap.size()) &&
        FMovePos < static_cast<int>(FColumnMap.size())) {
        int v = FColumnMap[static_cast<size_t>(FMoveIndex)];
        FColumnMap.erase(FColumnMap.begin() + FMoveIndex);
        FColumnMap.insert(FColumnMap.begin() + FMovePos, v);
    }
    bool consumed = FClickConsumed;
    // A click already handled by the Ctrl path skips the base release. The flag is reset for the
    // next click.
    if (!consumed) Te3DrawGrid::GridMouseUp(b, s, x, y);
    FClickConsumed = false;
    SetGridState(gsNormal);
    // After a drag-sizing, the other columns are rescaled around the sized one (when scaling is
    // on) and ONCHANGECOLSIZE fires. Double-click sizing skips this, because FitColumn already did
    // both.
    if (state == gsColSizing && !FSizedByDouble && sized >= 0) {
        if (FScaleCol) ScaleAround(sized);
        FireNotify("ONCHANGECOLSIZE");
    }
    FSizedByDouble = false;
}

void Te3CustomDLDrawGrid::GridKeyDown(uint16_t& key, vcl::TShiftState s) {
    // While the row count is provisional, a key that goes to the end or past the last row has
    // the list settle it first: it then reaches the real last row.
    if (FDataList && FDataList->RowCountPending()) {
        // Example: last grid row 49, current row 45, 10 visible rows. PgDn gives 45 + 10 = 55 >
        // 49, so the list settles its count before the base grid moves.
        const int last = RowCount() - 1;
        const bool toEnd = key == vcl::VK_END && ((s & vcl::ssCtrl) || HasOption(goRowSelect));
        const bool pastLast = (key == vcl::VK_DOWN && Row() >= last) ||
                              (key == vcl::VK_NEXT && Row() + std::max(1, VisibleRowCount()) > last);
        if (toEnd || pastLast) FDataList->SettleRowCount();
    }
    Te3DrawGrid::GridKeyDown(key, s);
    const bool shift = s & vcl::ssShift;
    const bool arrow =
        key == vcl::VK_LEFT || key == vcl::VK_UP || key == vcl::VK_RIGHT || key == vcl::VK_DOWN;
    // Plain keys: arrows, Home and End drop a multi-selection. Enter asks for the current cell's
    // editor (data row Row() - 1, not forced), so a second Enter on the same row opens it.
    if (!shift) {
        if ((arrow || key == vcl::VK_END || key == vcl::VK_HOME) && !FSelectedRows.empty()) {
            ClearSelected();
            Invalidate();
        }
        if (key == vcl::VK_RETURN) ShowCellEditor(Col(), Row() - 1, false);
        return;
    }
    // Shift+Home and Shift+End clear the multi-selection.
    if (key == vcl::VK_END || key == vcl::VK_HOME) {
        ClearSelected();
    } else if (key == vcl::VK_LEFT || key == vcl::VK_UP) {
        // FShiftDirection records which way the current extension runs (0 up, 1 down). Reversing
        // direction starts a new selection from the row next to the current one plus the current
        // row; continuing adds the current row.
        if (FShiftDirection == 1) ClearSelected();
        if (FSelectedRows.empty()) {
            FShiftDirection = 0;
            if (Row() > 0) {
                AddSelected(Row() + 1);
                AddSelected(Row());
            }
        } else if (Row() > 0) {
            AddSelected(Row());
        }
    } else if (key == vcl::VK_RIGHT || key == vcl::VK_DOWN) {
        if (FShiftDirection == 0) ClearSelected();
        if (FSelectedRows.empty()) {
            FShiftDirection = 1;
            if (Row() < RowCount()) {
                AddSelected(Row() - 1);
                AddSelected(Row());
            }
        } else if (Row() < RowCount()) {
            AddSelected(Row());
        }
    } else {
        return;
    }
    // Any Shift-extension repaints the grid and fires ONDLCLICK for the new current row.
    Invalidate();
    Click();
}

void Te3CustomDLDrawGrid::ScrollBarAtEnd() {
    // The end of a provisional row count is not the end the user drags to: the list settles
    // the count, and the grid shows the real last rows.
    if (!FDataList || !FDataList->RowCountPending()) return;
    FDataList->SettleRowCount();
    SetTopRow(MaxTopRow());
}

// ---- column widths ------------------------------------------------------------------------------

void Te3CustomDLDrawGrid::RememberWidths() {
    // Visible columns at width 0 take column 0's width. Each base width then follows the current
    // width, except where that width is 0, so a hidden column keeps its old base.
    for (int c = 0; c < ColCount(); ++c) {
        TDLColumn* col = Column(c);
        if ((!col || col->Visible()) && ColWidth(c) == 0) SetColWidth(c, ColWidth(0));
    }
    for (int c = 0; c < ColCount(); ++c) {
        if (c >= static_cast<int>(FBaseWidths.size()))
            FBaseWidths.push_back(ColWidth(c));
        else if (ColWidth(c) != 0)
            FBaseWidths[static_cast<size_t>(c)] = ColWidth(c);
    }
}

void Te3CustomDLDrawGrid::ScaleColumns() {
    // Does nothing while already scaling or while a border is being dragged. The flag scope clears
    // FScaling again on every exit.
    if (FScaling || GridState() == gsColSizing) return;
    TFlagScope scope(FScaling);
    // Marks that widths follow the client width, so later client-width and title changes rescale.
    FColumnsScaled = true;
    while (static_cast<int>(FBaseWidths.size()) < ColCount())
        FBaseWidths.push_back(DefaultColWidth());
    std::vector<int> scalable;
    int fixedSum = 0;
    for (int c = 0; c < ColCount(); ++c) {
        TDLColumn* col = Column(c);
        if (col && !col->Visible()) {
            SetColWidth(c, 0);
        } else if (col && col->FixedWidth()) {
            // A fixed column keeps the width it has; it is widened only where its text title,
            // or a value of a column that tells the rows apart, would be cut in the grid's font.
            int w = std::max(ColWidth(c), TitleWidth(c));
            if (col->ShowWhole()) w = std::max(w, WholeWidth(c));
            SetColWidth(c, w);
            fixedSum += ColWidth(c);
        } else {
            scalable.push_back(c);
        }
    }
    if (scalable.empty()) return;
    // When vertical lines are drawn, one pixel per column is reserved for them.
    int lines = HasOption(goVertLine | goFixedVertLine) ? ColCount() : 0;
    int avail = ClientWidth() - fixedSum - lines;
    int64_t baseSum = 0;
    for (int c : scalable) baseSum += FBaseWidths[static_cast<size_t>(c)];
    int given = 0;
    // Every scalable column but the last gets its proportional share. The last gets the rest minus
    // one pixel. Example: 299 available with bases 100 and 200 gives 100 * 299 / 300 = 99, then
    // 299 - 99 - 1 = 199.
    for (size_t i = 0; i + 1 < scalable.size(); ++i) {
        int c = scalable[i];
        SetColWidth(
            c, ScaledWidth(FBaseWidths[static_cast<size_t>(c)], avail, baseSum, scalable.size()));
        given += ColWidth(c);
    }
    SetColWidth(scalable.back(), avail - given - 1);
    // Then the proportional widths are adjusted so whole values, and then titles, are not cut.
    GiveWholeColumnsRoom(scalable);
    Invalidate();
}

// 0 for a column that is not ShowWhole, so such a column never asks for room on its values'
// account.
int Te3CustomDLDrawGrid::WholeWidth(int c) {
    TDLColumn* col = Column(c);
    if (!col || !col->ShowWhole()) return 0;
    return ValuesWidth(c);
}

// Measures only rows the list already holds; nothing is fetched. Only string columns are measured,
// in the column's font style, each value with an extra "W" for margins. Empty values and cells
// spanning several columns are skipped.
int Te3CustomDLDrawGrid::ValuesWidth(int c) {
    TDLColumn* col = Column(c);
    if (!FDataList || LookOf(col).Type != csString) return 0;
    const int dc = ColumnMap(c);
    FCanvas.Font = Font()->ToQFont();
    FCanvas.FontStyle = col ? col->FontStyle() : 0;
    const QFontMetrics fm = FCanvas.Metrics(PeerIfAny());
    int widest = 0;
    std::string cell, text, second;
    FDataList->ForEachCachedRow([&](int row) {
        int start = 0;
        FDataList->GetCellText(dc, row, start, cell);
        int span = 1, fc = -1, bc = -1;
        ParseDLCell(cell, text, span, fc, bc, second);
        if (span != 1 || text.empty()) return;
        widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(text + "W")));
    });
    // Style reset so later measures start from the normal style.
    FCanvas.FontStyle = 0;
    return widest;
}

// 0 when titles are hidden, the title is not text, or its caption is blank. In those cases a title
// never asks for room.
int Te3CustomDLDrawGrid::TitleWidth(int c) {
    if (!FTitleVisible) return 0;
    TDLColumn* col = Column(ColumnMap(c));
    if (!col || col->Title()->TitleType() != csString || Blank(col->Title()->Caption())) return 0;
    FCanvas.Font = Font()->ToQFont();
    FCanvas.FontStyle = 0;
    const QFontMetrics fm = FCanvas.Metrics(PeerIfAny());
    // On one line, measured as the cells' values are, with the room of a "W" for the margins (a
    // title that may wrap wraps only when the others have no room to give).
    return fm.horizontalAdvance(QString::fromStdString(col->Title()->Caption() + "W"));
}

void Te3CustomDLDrawGrid::GiveWholeColumnsRoom(const std::vector<int>& scalable) {
    // The recorded whole widths are reused by PrepareView to notice values that grew.
    FWholeWidths.assign(static_cast<size_t>(ColCount()), 0);
    for (int c = 0; c < ColCount(); ++c) FWholeWidths[static_cast<size_t>(c)] = WholeWidth(c);
    FCanvas.Font = Font()->ToQFont();
    FCanvas.FontStyle = 0;
    // Width of "WW": the narrowest width a column is asked to keep for itself.
    const int floor = FCanvas.TextWidth("WW");
    // The columns narrower than they need take room from those wider than they keep, each of
    // which gives in proportion to what it holds beyond what it keeps.
    auto give = [&](const std::vector<int>& needs, const std::vector<int>& keeps) {
        // Columns needing more than they have form the deficit. Columns above their keep width (a
        // keep of -1 never gives) form the spare. Each giver yields part * take / spare. Example:
        // deficit 30, spares 60 and 40: the givers yield 18 and 12, and the narrow column gains
        // 30.
        std::vector<int> narrow, others;
        int deficit = 0;
        int64_t spare = 0;
        for (int c : scalable) {
            const auto i = static_cast<size_t>(c);
            if (needs[i] > ColWidth(c)) {
                narrow.push_back(c);
                deficit += needs[i] - ColWidth(c);
            } else if (keeps[i] >= 0 && ColWidth(c) > keeps[i]) {
                others.push_back(c);
                spare += ColWidth(c) - keeps[i];
            }
        }
        if (narrow.empty() || others.empty()) return;
        const int take = static_cast<int>(std::min<int64_t>(deficit, spare));
        if (take <= 0) return;
        int taken = 0;
        for (size_t k = 0; k < others.size(); ++k) {
            const int c = others[k];
            const int part = ColWidth(c) - keeps[static_cast<size_t>(c)];
            // The last giver yields the remainder, so rounding loses nothing. Each cut is capped
            // at that giver's own surplus.
            const int cut = k + 1 == others.size()
                                ? take - taken
                                : static_cast<int>(static_cast<int64_t>(part) * take / spare);
            SetColWidth(c, ColWidth(c) - std::min(cut, part));
            taken += std::min(cut, part);
        }
        for (int c : narrow) {
            // Narrow columns are served in column order until the taken room runs out, so earlier
            // ones may take it all.
            const int add = std::min(needs[static_cast<size_t>(c)] - ColWidth(c), taken);
            SetColWidth(c, ColWidth(c) + add);
            taken -= add;
        }
    };
    const auto n = static_cast<size_t>(ColCount());
    // First the values that tell the rows apart: the columns without such values give what
    // they hold beyond the width of "WW".
    std::vector<int> needs(n, 0), keeps(n, -1);
    for (int c : scalable)
        if (FWholeWidths[static_cast<size_t>(c)] == 0) keeps[static_cast<size_t>(c)] = floor;
    give(FWholeWidths, keeps);
    // Then the text titles, from the columns wider than their title and their widest value:
    // once those values are known (rows at hand, or a list known to be empty).
    FScaledWithoutValues =
        FDataList && FDataList->CachedRowCount() == 0 && !FDataList->EmptyGrid();
    if (FScaledWithoutValues) return;
    for (int c : scalable) {
        const auto i = static_cast<size_t>(c);
        // Second pass: a column needs room for its title or whole values, and keeps room for
        // those, its widest value, and "WW". It gives only what lies beyond all of them.
        needs[i] = std::max(FWholeWidths[i], TitleWidth(c));
        keeps[i] = std::max({needs[i], ValuesWidth(c), floor});
    }
    give(needs, keeps);
}

void Te3CustomDLDrawGrid::ScaleAround(int sized) {
    // Called after column `sized` was set by hand: it and fixed columns keep their widths and the
    // rest share what is left. gsColSizing is held meanwhile, so ScaleColumns returns at once if
    // reached.
    if (sized < 0 || sized >= ColCount()) return;
    TGridState old = GridState();
    SetGridState(gsColSizing);
    while (static_cast<int>(FBaseWidths.size()) < ColCount())
        FBaseWidths.push_back(DefaultColWidth());
    int cw = ClientWidth();
    std::vector<int> scalable;
    int fixedSum = 0, filler = -1;
    for (int c = 0; c < ColCount(); ++c) {
        TDLColumn* col = Column(c);
        if (col && !col->Visible()) {
            SetColWidth(c, 0);
            continue;
        }
        // No visible column may be wider than the client area minus one pixel.
        if (ColWidth(c) > cw - 1) SetColWidth(c, std::max(0, cw - 1));
        // The filler ends up as the last visible non-fixed column and absorbs the remainder. It
        // may be the sized column itself.
        if (!col || !col->FixedWidth()) filler = c;
        if (c == sized || (col && col->FixedWidth()))
            fixedSum += ColWidth(c);
        else
            scalable.push_back(c);
    }
    int lines = HasOption(goVertLine | goFixedVertLine) ? ColCount() : 0;
    int avail = cw - fixedSum - lines;
    int64_t baseSum = 0;
    for (int c : scalable) baseSum += FBaseWidths[static_cast<size_t>(c)];
    int given = 0;
    for (int c : scalable) {
        if (c == filler) continue;
        SetColWidth(
            c, ScaledWidth(FBaseWidths[static_cast<size_t>(c)], avail, baseSum, scalable.size()));
        given += ColWidth(c);
    }
    if (filler >= 0) {
        // If the sized column is the filler, it is not among the scaled columns: it grows or
        // shrinks by the leftover plus one. Otherwise the filler gets exactly what the others
        // left.
        if (filler == sized)
            SetColWidth(filler, ColWidth(filler) + avail - given + 1);
        else
            SetColWidth(filler, avail - given);
    }
    SetGridState(old);
    // The widths after sizing become the base widths for later scaling.
    RememberWidths();
    Invalidate();
}

void Te3CustomDLDrawGrid::FitColumn(int s) {
    // Measures by running the list's cell painter in measuring mode: DrawTextCell only records its
    // widest text plus "W", and images and spans record nothing. The visible rows are loaded
    // first, and the list may go away while they load.
    if (!FDataList || s < 0 || s >= ColCount()) return;
    EnsureVisibleRows();
    if (!FDataList) return;
    FMeasuring = true;
    FMeasuredWidth = 0;
    try {
        FPaintFont = Font()->ToQFont();
        FCanvas.Font = FPaintFont;
        if (FDataList->EmptyGrid()) {
            // An empty grid measures the one cell with a real rectangle, so its empty-list
            // rendering can be measured.
            FDataList->DrawCell(s, 0, CellRect(s, 0), 0);
        } else {
            for (int r = 0; r < RowCount() && FDataList; ++r) FDataList->DrawCell(s, r, QRect(), 0);
        }
    } catch (...) {
        FMeasuring = false;
        throw;
    }
    FMeasuring = false;
    if (FMeasuredWidth <= 0) return;
    FCanvas.FontStyle = 0;
    // Capped so every column could still keep "WW". Example: client 600, "WW" 20, 5 columns gives
    // at most 500.
    int w = std::min(FMeasuredWidth, ClientWidth() - FCanvas.TextWidth("WW") * ColCount());
    TGridState old = GridState();
    // gsColSizing is held only around the width change, so paths guarded on it do not rescale in
    // the middle of it.
    SetGridState(gsColSizing);
    SetColWidth(s, w);
    SetGridState(old);
    if (FScaleCol) ScaleAround(s);
    FireNotify("ONCHANGECOLSIZE");
}

// ---- painting ----------------------------------------------------------------------------------

int Te3CustomDLDrawGrid::RowHeightNeeded(int g) {
    // Heights are whole multiples of the default row height. Example: default 18 and a measured 40
    // give 54, and a measured 0 gives 18.
    const int def = DefaultRowHeight();
    const int cellHeight = RowHeight(g);
    auto measure = [&](const std::string& t, int width, int align, int vert, int64_t style) {
        TGridCanvas c;
        c.Font = FPaintFont;
        c.FontStyle = style;
        const QFontMetrics fm = c.Metrics(PeerIfAny());
        // Measured as the cell draws it: in the cell narrowed by the text's offset.
        const int w = WrapWidth(width, WrapOffset(vert, cellHeight, fm));
        // An empty text is measured as "W", so it counts as one line.
        return WrappedHeight(fm, QString::fromStdString(t.empty() ? "W" : t), w, align);
    };
    auto roundUp = [def](int h) { return h <= 0 ? def : ((h + def - 1) / def) * def; };
    int need = def;
    // The title row's height comes from the tallest word-wrapping text title. Others count as one
    // default line.
    if (FTitleVisible && g == 0) {
        for (int c = 0; c < ColCount(); ++c) {
            TDLColumn* col = Column(ColumnMap(c));
            if (!col || !col->Title()->WordWrap() || col->Title()->TitleType() != csString ||
                Blank(col->Title()->Caption()))
                continue;
            need = std::max(need, roundUp(measure(col->Title()->Caption(), ColWidth(c),
                                                  col->Title()->Alignment(),
                                                  col->Title()->VertAlign(), 0)));
        }
        return need;
    }
    if (!FDataList || FDataList->EmptyGrid()) return def;
    bool anyWrap = false;
    for (int c = 0; c < ColCount() && !anyWrap; ++c) anyWrap = LookOf(Column(c)).WordWrap;
    // With no column that wraps, every data row keeps the default height.
    if (!anyWrap) return def;
    int d = DataRowOf(g);
    // A row the list has not cached is not fetched here; it keeps the default height until its
    // values arrive.
    if (d < 0 || !FDataList->RowCached(d)) return def;
    int64_t colPos = 0;
    // The row's cells come in data-column order, each advancing the column position by its span.
    for (std::string_view cell : SplitRowCells(FDataList->CachedRow(d))) {
        if (colPos >= ColCount()) break;
        std::string text, second;
        int span = 1, fc = -1, bc = -1;
        ParseDLCell(cell, text, span, fc, bc, second);
        int c = static_cast<int>(colPos);
        colPos += span;
        // A span over any wrapping column keeps the row at the default height, since spans are
        // drawn on one line.
        if (span > 1) {
            for (int k = c; k < colPos && k < ColCount(); ++k)
                if (LookOf(Column(k)).WordWrap) return def;
            continue;
        }
        TColumnLook look = LookOf(Column(c));
        if (!look.WordWrap) continue;
        // Without lines a data cell paints over the line's pixel on each side.
        const int overLines = DrawLines() ? 0 : 2;
        need = std::max(need, roundUp(measure(text, ColWidth(DisplayPosOf(c)) + overLines,
                                              look.Alignment, look.VertAlign, look.FontStyle)));
    }
    return need;
}

int Te3CustomDLDrawGrid::DisplayPosOf(int dataCol) const {
    // Inverse of ColumnMap, by linear search. A data column not in the map is returned unchanged.
    for (size_t i = 0; i < FColumnMap.size(); ++i)
        if (FColumnMap[i] == dataCol) return static_cast<int>(i);
    return dataCol;
}

void Te3CustomDLDrawGrid::EnsureVisibleRows() {
    // Within one paint the rows on screen were made sure of before the first cell.
    if (!FDataList || InPaintEvent() || FRowsEnsured) return;
    int first, count;
    // Example: top row 1 with 1 fixed row and 10 visible gives first 0 and count 11, plus one more
    // when row 11 still lies within the grid.
    if (TopRow() == FixedRows()) {
        first = 0;
        count = VisibleRowCount() + FixedRows();
    } else {
        first = DataRowOf(TopRow());
        count = VisibleRowCount();
    }
    if (first + count <= RowCount() - 1) ++count;
    FDataList->EnsureRows(first, count);
}

void Te3CustomDLDrawGrid::Invalidate() {
    // Repaints at once, then queues one PrepareView and repaint on the peer. FLayoutPending folds
    // repeated calls into a single queued pass until that pass runs.
    Repaint();
    QWidget* peer = PeerIfAny();
    if (!peer || FLayoutPending || !FDataList) return;
    FLayoutPending = true;
    QMetaObject::invokeMethod(
        peer,
        [this] {
            FLayoutPending = false;
            vcl::Guarded([this] {
                PrepareView();
                Repaint();
                // The values shown may have changed (a tick set by a key): a screen reader
                // hears what changed in the current row.
                vcl::NotifyAccessible(this, QAccessible::StateChanged);
            });
        },
        Qt::QueuedConnection);
}

void Te3CustomDLDrawGrid::PrepareView() {
    // Loads the rows about to show, then adjusts widths to their values, then lays out row
    // heights.
    EnsureVisibleRows();
    // Rows that came in may hold a value wider than a ShowWhole column gave room for.
    if (FScaleCol && !FScaling && GridState() != gsColSizing) {
        bool wider = false;
        FWholeWidths.resize(static_cast<size_t>(ColCount()), 0);
        for (int c = 0; c < ColCount(); ++c) {
            const int need = WholeWidth(c);
            if (need > FWholeWidths[static_cast<size_t>(c)]) wider = true;
            // Whole widths only grow here, so a narrower value arriving never shrinks a column's
            // claim.
            FWholeWidths[static_cast<size_t>(c)] = std::max(need, FWholeWidths[static_cast<size_t>(c)]);
        }
        bool fixedWider = false;
        for (int c = 0; c < ColCount(); ++c) {
            TDLColumn* col = Column(c);
            if (col && col->Visible() && col->FixedWidth() && col->ShowWhole() &&
                FWholeWidths[static_cast<size_t>(c)] > ColWidth(c))
                fixedWider = true;
        }
        // The first rows to come in tell which columns can give room to the titles without
        // wrapping or cutting their own values.
        const bool firstValues = FScaledWithoutValues && FDataList &&
                                 (FDataList->CachedRowCount() > 0 || FDataList->EmptyGrid());
        // A fixed ShowWhole column whose values outgrew it needs a full rescale: fixed widths are
        // set in ScaleColumns.
        if (fixedWider) {
            // A fixed column takes its room first; the others are scaled into what is left.
            ScaleColumns();
        } else if (wider || firstValues) {
            // The room comes from the other columns as they are; their base widths stay.
            std::vector<int> scalable;
            for (int c = 0; c < ColCount(); ++c) {
                TDLColumn* col = Column(c);
                if (!col || (col->Visible() && !col->FixedWidth())) scalable.push_back(c);
            }
            // The non-fixed columns, and those the collection does not hold, give room as they
            // stand. The queued Invalidate then runs PrepareView again against the widths just
            // recorded.
            GiveWholeColumnsRoom(scalable);
            Invalidate();
        }
    }
    LayoutRows();
}

// Sets the heights of the fixed rows and of the rows from the top row down to the bottom of the
// client area. Rows below are left until they scroll in.
void Te3CustomDLDrawGrid::LayoutRows() {
    FPaintFont = Font()->ToQFont();
    int changed = 0;
    auto set = [&](int r) {
        int h = RowHeightNeeded(r);
        if (h != RowHeight(r)) {
            StoreRowHeight(r, h);
            ++changed;
        }
    };
    for (int r = 0; r < FixedRows(); ++r) set(r);
    int y = FixedHeightPx();
    for (int r = TopRow(); r < RowCount() && y < ClientHeight(); ++r) {
        set(r);
        y += RowHeight(r) + HorzLineWidth();
    }
    if (!changed) return;
    // Scroll bars are updated once, then RowHeightsChanged runs once for each changed row.
    UpdateScrollBars();
    // Every height set is a row sizing, as when a row is sized by hand.
    for (int i = 0; i < changed; ++i) RowHeightsChanged();
}

void Te3CustomDLDrawGrid::PaintClient(QPainter& p) {
    // Outside a paint event the rows are loaded here. FRowsEnsured then stops the cell painter
    // from loading again for each cell.
    if (!InPaintEvent()) EnsureVisibleRows();
    FPaintFont = Font()->ToQFont();
    LayoutRows();
    TFlagScope ensured(FRowsEnsured);
    FCanvas.Painter = &p;
    struct TReset {
        TGridCanvas& C;
        ~TReset() { C.Painter = nullptr; }
    } reset{FCanvas};
    const int cw = ClientWidth(), ch = ClientHeight();
    const int fw = FixedWidthPx(), fh = FixedHeightPx();
    const int vl = VertLineWidth(), hl = HorzLineWidth();
    p.fillRect(QRect(0, 0, cw, ch), QC(Color()));
    const bool lines = (vl > 0 || hl > 0);
    // Extent of the visible cells.
    int lastX = fw;
    // lastX and lastY are the right and bottom edges of the visible cells including their lines.
    // Beyond them the background is filled.
    for (int c = LeftCol(); c < ColCount() && lastX < cw; ++c) lastX += ColWidth(c) + vl;
    int lastY = fh;
    for (int r = TopRow(); r < RowCount() && lastY < ch; ++r) lastY += RowHeight(r) + hl;
    if (lines) {
        p.fillRect(QRect(0, 0, cw, fh), QC(FixedColor()));
        // Lines are grey on a silver background and silver otherwise. Lines within the fixed area
        // are black.
        QColor lineColor = QC(Color() == vcl::clSilver ? vcl::clGray : vcl::clSilver);
        QColor fixedLine = QColor(Qt::black);
        auto vline = [&](int x) {
            if (vl <= 0) return;
            p.fillRect(QRect(x, 0, vl, std::min(fh, lastY)), fixedLine);
            p.fillRect(QRect(x, fh, vl, std::max(0, lastY - fh)), lineColor);
        };
        auto hline = [&](int y, bool fixed) {
            if (hl <= 0) return;
            p.fillRect(QRect(0, y, std::min(fw, lastX), hl), fixedLine);
            p.fillRect(QRect(fw, y, std::max(0, lastX - fw), hl), fixed ? fixedLine : lineColor);
        };
        int x = 0;
        for (int c = 0; c < FixedCols(); ++c) {
            x += ColWidth(c);
            vline(x);
            x += vl;
        }
        for (int c = LeftCol(); c < ColCount() && x < cw; ++c) {
            x += ColWidth(c);
            vline(x);
            x += vl;
        }
        int y = 0;
        for (int r = 0; r < FixedRows(); ++r) {
            y += RowHeight(r);
            hline(y, true);
            y += hl;
        }
        for (int r = TopRow(); r < RowCount() && y < ch; ++r) {
            y += RowHeight(r);
            hline(y, false);
            y += hl;
        }
    }
    // Painted in four runs: fixed corner cells, the title row scrolled horizontally, fixed columns
    // scrolled vertically, then the data cells.
    PaintRun(p, 0, 0, fw, fh, 0, 0, FixedColor(), gdFixed);
    PaintRun(p, LeftCol(), 0, cw, fh, fw, 0, FixedColor(), gdFixed);
    PaintRun(p, 0, TopRow(), fw, ch, 0, fh, FixedColor(), gdFixed);
    const bool empty = IsEmptyGrid();
    if (empty)
        p.fillRect(QRect(QPoint(fw, fh), QPoint(cw - 1, ch - 1)), QC(Color()));
    else
        PaintRun(p, LeftCol(), TopRow(), cw, ch, fw, fh, Color(), 0);
    // The focus rectangle around the scrollable cells of the current row.
    if (HasOption(goRowSelect) && IsActiveControl() && Row() >= FixedRows()) {
        const QRect first = CellRect(LeftCol(), Row());
        if (!first.isNull()) {
            int right = first.right();
            for (int c = LeftCol() + 1; c < ColCount(); ++c) {
                const QRect r = CellRect(c, Row());
                if (r.isNull()) break;
                right = r.right();
            }
            QRect focus(QPoint(first.left(), first.top()), QPoint(right, first.bottom()));
            if (!HasOption(goHorzLine)) focus.adjust(0, 0, 0, GridLineWidth());
            QPen pen(QC(vcl::clWindowText));
            pen.setStyle(Qt::DotLine);
            p.save();
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(focus.adjusted(0, 0, -1, -1));
            p.restore();
        }
    }
    if (lastX < cw) p.fillRect(QRect(lastX, 0, cw - lastX, ch), QC(Color()));
    const bool roomBelow = lastY < ch;
    if (roomBelow) p.fillRect(QRect(0, lastY, cw, ch - lastY), QC(Color()));
    // Stripes continue below the last row in default-height bands. Counting starts at RowCount (1
    // when empty) and even bands are coloured: with 7 rows the first band is skipped and the
    // second is painted.
    if ((roomBelow || empty) && FTwoColors) {
        int band = empty ? 1 : RowCount();
        int step = DefaultRowHeight() + hl;
        for (int y = empty ? fh : lastY; y < ch && step > 0; y += step, ++band)
            if (band % 2 == 0) p.fillRect(QRect(0, y, cw, DefaultRowHeight()), QC(FSecondColor));
    }
    if (empty) {
        QString t = QString::fromStdString(FDataList ? FDataList->EmptyStr() : std::string());
        p.setFont(Font()->ToQFont());
        p.setPen(QC(vcl::clWindowText));
        p.drawText(QRect(QPoint(fw, fh), QPoint(cw - 10, ch)),
                   Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, t);
        // An empty grid that holds the focus shows it around its data area (no cell to frame).
        if (Focused() && cw > fw + 4 && ch > fh + 4) {
            QPen pen(QC(vcl::clWindowText));
            pen.setStyle(Qt::DotLine);
            p.save();
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(QPoint(fw + 1, fh + 1), QPoint(cw - 2, ch - 2)));
            p.restore();
        }
    }
    if (FWatermarkOn) DrawWatermark(p);
    // Cells are drawn only through the cell painter.
    SetDefaultDrawing(false);
}

void Te3CustomDLDrawGrid::PaintRun(QPainter& p, int startCol, int startRow, int stopX, int stopY,
                                   int startX, int startY, vcl::TColor color, int baseState) {
    // Only cells meeting the clip are painted; without clipping, the whole client area counts.
    const QRect clip = p.hasClipping() ? p.clipBoundingRect().toAlignedRect()
                                       : QRect(0, 0, ClientWidth(), ClientHeight());
    const QRect sel = Selection();
    const bool active = IsActiveControl();
    int y = startY;
    for (int r = startRow; y < stopY && r < RowCount(); ++r) {
        const int bottom = y + RowHeight(r);
        int x = startX;
        for (int c = startCol; x < stopX && c < ColCount(); ++c) {
            const int w = ColWidth(c);
            QRect rect(x, y, w, RowHeight(r));
            if (w > 0 && rect.intersects(clip)) {
                int state = baseState;
                if (active && c == Col() && r == Row()) state |= gdFocused;
                // With two or more rows multi-selected, only those rows count as selected.
                // Otherwise the base selection does.
                if (sel.contains(c, r) && (FSelectedRows.size() < 2 || RowSelected(r)))
                    state |= gdSelected;
                // The in-place editor stands over the focused cell.
                if ((state & gdFocused) && EditorShowing()) {
                    x += w + VertLineWidth();
                    continue;
                }
                FCanvas.Font = FPaintFont;
                FCanvas.FontStyle = 0;
                FCanvas.FontColor = Font()->Color();
                FCanvas.BrushColor = color;
                if ((state & gdSelected) &&
                    (!(state & gdFocused) || HasOption(goDrawFocusSelected | goRowSelect))) {
                    // Base-selection highlighting applies only while no rows are multi-selected.
                    // Multi-selected data rows are highlighted just below instead.
                    if (FRowSelect && FSelectedRows.empty()) {
                        FCanvas.BrushColor = vcl::clHighlight;
                        FCanvas.FontColor = vcl::clHighlightText;
                    }
                }
                if (FRowSelect && !(baseState & gdFixed) && RowSelected(r)) {
                    FCanvas.BrushColor = vcl::clHighlight;
                    FCanvas.FontColor = vcl::clHighlightText;
                }
                FCanvas.FillRect(rect);
                // Display column to data column. The title row is drawn from the column's title,
                // and other rows through DrawCell with the data row.
                const int dataCol = ColumnMap(c);
                if (r == 0 && (baseState & gdFixed) && FTitleVisible)
                    PaintTitle(dataCol, rect);
                else
                    DrawCell(dataCol, DataRowOf(r), rect, state);
                DrawSortArrow(dataCol, r, rect);
                if (FIndicator && c == 0 && r == Row()) DrawIndicator(p, r);
                if ((baseState & gdFixed) && Ctl3D()) {
                    // The raised edges of fixed cells.
                    p.setPen(QC(vcl::clBtnHighlight));
                    p.drawLine(rect.topLeft(), rect.topRight());
                    p.drawLine(rect.topLeft(), rect.bottomLeft());
                    p.setPen(QC(vcl::clBtnShadow));
                    p.drawLine(rect.bottomLeft(), rect.bottomRight());
                    p.drawLine(rect.topRight(), rect.bottomRight());
                }
                if ((state & gdFocused) && !HasOption(goRowSelect)) {
                    QPen pen(QC(vcl::clWindowText));
                    pen.setStyle(Qt::DotLine);
                    p.setPen(pen);
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(rect.adjusted(0, 0, -1, -1));
                }
                // If an event unbound the list, the rest of this row's cells are skipped.
                if (!FDataList) break;  // the list went away in an event
            }
            x += w + VertLineWidth();
        }
        y = bottom + HorzLineWidth();
    }
}

void Te3CustomDLDrawGrid::DrawCell(int col, int row, const QRect& rect, int state) {
    Te3DrawGrid::DrawCell(col, row, rect, state);
}

void Te3CustomDLDrawGrid::PaintTitle(int dataCol, const QRect& rect) {
    // Text titles are drawn as a title, which makes room for the sort arrow. Image titles fetch
    // their bitmap by caption through ONGETIMAGE, and a blank caption leaves only the fill.
    TDLColumn* col = Column(dataCol);
    if (!col) return;
    TDLColumnTitle* t = col->Title();
    if (t->TitleType() == csString) {
        DrawTextCell(t->Caption(), rect, t->Alignment(), t->VertAlign(), t->WordWrap(), dataCol, 0,
                     true);
    } else if (t->TitleType() == csImage) {
        vcl::TBitmap* bmp = Blank(t->Caption()) ? nullptr : GetImage(this, t->Caption());
        DrawImageCell(bmp, rect, t->Alignment(), t->VertAlign(), false);
    }
}

vcl::TBitmap* Te3CustomDLDrawGrid::GetImage(vcl::TObject* sender, const std::string& name) {
    // Null when no ONGETIMAGE handler is set or the handler leaves the bitmap unset.
    vcl::TBitmap* bmp = nullptr;
    if (auto h = EventHandler<TGetImageEvent>("ONGETIMAGE")) {
        TGetImageEvent fn = *h;
        fn(sender, name, bmp);
    }
    return bmp;
}

void Te3CustomDLDrawGrid::DrawSortArrow(int dataCol, int gridRow, const QRect& rect) {
    // Only the sorted column's cell in grid row 0, and only when the cell is wider than 2.5 times
    // its height: a cell 20 high needs more than 50. The arrow is centred in a square at the
    // cell's right end.
    if (gridRow != 0 || dataCol != FSortCol || (FSortType != 'A' && FSortType != 'D')) return;
    if (!FCanvas.Painter || rect.width() <= 2.5 * rect.height()) return;
    const vcl::TBitmap* bmp = ProgramBitmap(FSortType == 'A' ? "ASC" : "DESC");
    if (!bmp || bmp->Empty()) return;
    QRect sq(rect.right() - rect.height() + 1, rect.top(), rect.height(), rect.height());
    FCanvas.Painter->drawPixmap(sq.left() + (sq.width() - bmp->Width()) / 2,
                                sq.top() + (sq.height() - bmp->Height()) / 2, bmp->Pixmap);
}

void Te3CustomDLDrawGrid::DrawIndicator(QPainter& p, int gridRow) {
    // The arrow sits at the left of column 0 in the given row, centred vertically.
    const vcl::TBitmap* bmp = ProgramBitmap("RIGHT");
    QRect cell = CellRect(0, gridRow);
    if (!bmp || bmp->Empty() || cell.isNull()) return;
    QRect area(cell.left(), cell.top(), bmp->Width(), cell.height());
    p.drawPixmap(area.left() + (area.width() - bmp->Width()) / 2,
                 area.top() + (area.height() - bmp->Height()) / 2, bmp->Pixmap);
}

std::string Te3CustomDLDrawGrid::ShortenTextWithEllipsis(const std::string& text, const QRect& rect,
                                                         int where) const {
    const QFont font = FCanvas.ActualFont();
    const QFontMetrics fm = FCanvas.Metrics(FCanvas.Painter ? FCanvas.Painter->device()
                                                            : PeerIfAny());
    TTextCache& cache = TextCache(font);
    const QString s = QString::fromStdString(text);
    // Text fitting within the rectangle less 2 pixels is returned whole. Otherwise the kept
    // characters must fit in the width less "..." and 4 pixels.
    if (cache.Width(fm, s) <= rect.width() - 2) return text;
    const int avail = rect.width() - cache.Width(fm, QStringLiteral("...")) - 4;
    // Characters are deleted one at a time (at the start, at the end or in the middle) until the
    // rest fits; widths come from the characters' advances, so no deletion lays text out again.
    const int n = static_cast<int>(s.size());
    // pre[i] is the advance of the first i characters, so any kept prefix plus suffix is measured
    // by subtraction.
    std::vector<int> pre(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        pre[static_cast<size_t>(i) + 1] =
            pre[static_cast<size_t>(i)] + fm.horizontalAdvance(s.at(i));
    // The text kept: its first p and its last q characters.
    auto width = [&](int p, int q) {
        return pre[static_cast<size_t>(p)] + pre[static_cast<size_t>(n)] -
               pre[static_cast<size_t>(n - q)];
    };
    // Deleting from the end (any `where` other than left or centre). Example: 10 characters of 7
    // pixels with 40 available stop at p = 5, giving the first 5 characters plus "...".
    int p = n, q = 0;
    if (where == taLeftJustify) {
        p = 0;
        q = n;
        // Left alignment deletes from the start and keeps the last q characters. At least one
        // character goes.
        do --q;
        while (q > 0 && width(0, q) > avail);
    } else if (where == taCenter) {
        // The middle character goes each time: the cut stays between the kept parts.
        p = n / 2;
        q = n - p - 1;
        while (p + q > 0 && width(p, q) > avail) {
            if (p == q)
                --q;
            else
                --p;
        }
    } else {
        do --p;
        while (p > 0 && width(p, 0) > avail);
    }
    // When no character can be kept, only the ellipsis is shown.
    if (p + q <= 0) return "...";
    return (s.left(p) + QStringLiteral("...") + s.right(q)).toStdString();
}

std::vector<std::string> Te3CustomDLDrawGrid::WrappedCellLines(const std::string& text,
                                                               const QRect& rect, int vertAlign,
                                                               bool& cut) const {
    // Uses the same offset, width and font as DrawTextCell, so both agree on where lines break and
    // whether the text is cut.
    cut = false;
    const QFont font = FCanvas.ActualFont();
    const QFontMetrics fm = FCanvas.Metrics(FCanvas.Painter ? FCanvas.Painter->device()
                                                            : PeerIfAny());
    const int dy = WrapOffset(vertAlign, rect.height(), fm);
    const int width = WrapWidth(rect.width(), dy);
    const int height = std::max(0, rect.height() - dy);
    QString q = QString::fromStdString(text);
    // Newlines become line separators so QTextLayout breaks there.
    q.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Laid out at word boundaries as the cell paints it: a word wider than the cell overflows.
    QTextLayout layout(q, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> spans;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // The lines the cell's height shows (one at least).
    const std::size_t room = static_cast<std::size_t>(
        std::max(1, (height - fm.height()) / std::max(1, fm.lineSpacing()) + 1));
    const std::size_t shown = std::min(spans.size(), room);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown; ++i) {
        const bool last = i + 1 == shown;
        const bool more = last && shown < spans.size();
        // When lines are left over, the last shown line takes all remaining text plus " …" and is
        // elided to the width. A single word wider than the cell is also elided, and marks the
        // text as cut.
        QString piece = more ? q.mid(spans[i].first) : q.mid(spans[i].first, spans[i].second);
        // Separators become spaces and trailing spaces go, so the elided line ends on a word.
        piece.replace(QChar::LineSeparator, QLatin1Char(' '));
        while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
        if (more || fm.horizontalAdvance(piece) > width) {
            cut = true;
            piece = fm.elidedText(more ? piece + QStringLiteral(" \u2026") : piece,
                                  Qt::ElideRight, width);
        }
        lines.push_back(piece.toStdString());
    }
    return lines;
}

void Te3CustomDLDrawGrid::DrawTextCell(const std::string& text, QRect rect, int alignment,
                                       int vertAlign, bool wordWrap, int dataCol, int gridRow,
                                       bool title) {
    // In measuring mode only the widest text plus "W" is recorded, in the grid's font as on
    // screen; nothing is painted.
    if (FMeasuring) {
        // Measured in the grid's font as it renders on the grid.
        FMeasuredWidth = std::max(
            FMeasuredWidth,
            FCanvas.Metrics(PeerIfAny()).horizontalAdvance(QString::fromStdString(text + "W")));
        return;
    }
    QPainter* p = FCanvas.Painter;
    if (!p) return;
    const QFont font = FCanvas.ActualFont();
    const QFontMetrics fm = FCanvas.Metrics(p->device());
    const QString q = QString::fromStdString(text);
    // The cell is filled with the canvas brush before any text, so the text never lies over the
    // previous paint.
    p->fillRect(rect, QC(FCanvas.BrushColor));
    p->setFont(font);
    p->setPen(QC(FCanvas.FontColor));
    if (wordWrap) {
        // The text is laid out in the width it was measured in (the row height follows that
        // measure), two pixels in from the left: a text that fits on one line is drawn on one.
        const QFontMetrics& dfm = fm;
        const int dy = WrapOffset(vertAlign, rect.height(), dfm);
        const int w = WrapWidth(rect.width(), dy);
        const QRect tr(rect.left() + 2, rect.top() + dy, w, std::max(0, rect.height() - dy));
        p->save();
        p->setClipRect(rect, Qt::IntersectClip);
        bool cut = false;
        const std::vector<std::string> lines = WrappedCellLines(text, rect, vertAlign, cut);
        // A cut text is drawn one line at a time from WrappedCellLines, each line at its own
        // spacing.
        if (cut) {
            // Cut: line by line, the last one shown ending in an ellipsis.
            int y = tr.top();
            for (const std::string& line : lines) {
                p->drawText(QRect(tr.left(), y, w, dfm.height()),
                            HorzFlag(alignment) | Qt::AlignTop | Qt::TextSingleLine,
                            QString::fromStdString(line));
                y += dfm.lineSpacing();
            }
        } else if (!q.contains('\n') && dfm.horizontalAdvance(q) <= w) {
            p->drawText(tr, HorzFlag(alignment) | Qt::AlignTop | Qt::TextSingleLine, q);
        } else {
            // A text that wraps without being cut is left to Qt's word wrap in the same rectangle.
            p->drawText(tr, HorzFlag(alignment) | Qt::AlignTop | Qt::TextWordWrap, q);
        }
        p->restore();
        return;
    }
    std::string t = text;
    // A zero-width cell is left uncut. Otherwise the text is cut at the column's DeleteAlign, and
    // a sorted title is cut again to leave the arrow's square plus 2 pixels.
    if (rect.width() != 0) {
        TColumnLook look = LookOf(Column(dataCol));
        t = ShortenTextWithEllipsis(text, rect, look.DeleteAlign);
        if (FTitleVisible && title && gridRow == 0 && dataCol == FSortCol && FSortType != 'N') {
            QRect nr = rect;
            nr.setWidth(rect.width() - (rect.height() + 2));
            t = ShortenTextWithEllipsis(t, nr, look.DeleteAlign);
        }
    }
    // One line at a computed place, laid out once for every paint that shows it.
    const QString q2 = QString::fromStdString(t);
    TTextCache& cache = TextCache(font);
    const QRect inner = rect.adjusted(2, 0, -2, 0);
    int x = inner.left();
    // Example: a cell from x 0 to 99 gives inner 2 to 97. A text 40 wide starts at 98 - 40 = 58
    // when right-aligned, and at 2 + (96 - 40) / 2 = 30 when centred.
    if (alignment != taLeftJustify) {
        int w = cache.Width(fm, q2);
        x = alignment == taRightJustify ? inner.right() + 1 - w
                                        : inner.left() + (inner.width() - w) / 2;
    }
    // Placed up and down as a wrapped text is (2 pixels down from the top, centred, or at the
    // bottom), so a value keeps its place whether its column wraps or not.
    const int y = rect.top() + WrapOffset(vertAlign, rect.height(), fm);
    // The text was cut to the cell; the next cell's fill covers any last pixel beyond it.
    p->drawStaticText(QPoint(x, y), cache.Text(q2));
}

void Te3CustomDLDrawGrid::DrawImageCell(const vcl::TBitmap* bmp, const QRect& rect, int alignment,
                                        int vertAlign, bool invert) {
    // Nothing is recorded in measuring mode, so images do not widen a fitted column.
    if (FMeasuring) return;
    QPainter* p = FCanvas.Painter;
    if (!p) return;
    p->fillRect(rect, QC(FCanvas.BrushColor));
    if (!bmp || bmp->Empty()) return;
    // For left, right, top or bottom alignment the target is narrowed to the bitmap's size on that
    // side. The bitmap is then centred in the target, which centres it in the cell for centre
    // alignment.
    int l = rect.left(), r = rect.right() + 1, t = rect.top(), b = rect.bottom() + 1;
    if (alignment == taLeftJustify)
        r = std::min(r, l + bmp->Width());
    else if (alignment == taRightJustify)
        l = std::max(l, r - bmp->Width());
    if (vertAlign == vaTopJustify)
        b = std::min(b, t + bmp->Height());
    else if (vertAlign == vaBottomJustify)
        t = std::max(t, b - bmp->Height());
    QRect target(QPoint(l, t), QPoint(r - 1, b - 1));
    QPoint at(target.left() + (target.width() - bmp->Width()) / 2,
              target.top() + (target.height() - bmp->Height()) / 2);
    p->save();
    p->setClipRect(rect, Qt::IntersectClip);
    // Inversion works on an ARGB copy and inverts only the colour channels, keeping transparency.
    if (invert) {
        QImage img = bmp->Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        img.invertPixels(QImage::InvertRgb);
        p->drawImage(at, img);
    } else {
        p->drawPixmap(at, bmp->Pixmap);
    }
    p->restore();
}

// `rect` covers only dataCol's part of a span starting at startCol. The text is drawn into an
// image as wide as the whole span, and the slice from this column onward is copied into place.
void Te3CustomDLDrawGrid::DrawSpanningCell(int dataCol, int span, int startCol,
                                           const std::string& text, const QRect& rect) {
    if (FMeasuring) return;
    QPainter* p = FCanvas.Painter;
    if (!p || rect.width() <= 0 || rect.height() <= 0) return;
    const int lw = GridLineWidth();
    // Example: start 1, span 3, dataCol 2, widths 50/60/70 and 1-pixel lines give before 51 and
    // after 70. The image is 181 wide, and pixels 51 to 180 fill a rectangle 130 wide.
    const int last = std::min<int64_t>(int64_t(startCol) + span - 1, ColCount() - 1);
    int before = 0, after = 0;
    for (int c = std::max(startCol, 0); c < dataCol; ++c) before += ColWidth(c) + lw;
    for (int c = dataCol + 1; c <= last; ++c) after += ColWidth(c) + (c < last ? lw : 0);
    const int width = rect.width() + before + after;
    // Widths of zero or over 100000 draw nothing, so no empty or huge image is made.
    if (width <= 0 || width > 100000) return;
    QImage img(width, rect.height(), QImage::Format_ARGB32_Premultiplied);
    img.fill(QC(FCanvas.BrushColor));
    std::string t = text;
    if (LookOf(Column(dataCol)).Type == csString)
        t = ShortenTextWithEllipsis(text, QRect(0, 0, width, rect.height()), taRightJustify);
    {
        QPainter ip(&img);
        ip.setFont(FCanvas.ActualFont());
        ip.setPen(QC(FCanvas.FontColor));
        ip.drawText(QRect(2, 0, width - 2, rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                    QString::fromStdString(t));
    }
    p->drawImage(QRect(rect.left(), rect.top(), rect.width() + after, rect.height()), img,
                 QRect(before, 0, width - before, rect.height()));
}

void Te3CustomDLDrawGrid::DrawWatermark(QPainter& p) {
    const int cw = ClientWidth(), ch = ClientHeight();
    if (cw <= 0 || ch <= 0) return;
    // The text is drawn into an image of the background colour and then merged in. The bold font
    // is set to 96 pixels.
    QImage img(cw, ch, QImage::Format_RGB32);
    img.fill(QC(Color()));
    QFont f = Font()->ToQFont();
    f.setFamily(QStringLiteral("Times New Roman"));
    f.setBold(true);
    f.setPixelSize(96);  // 72 points
    QFontMetrics fm(f);
    const QString t = QString::fromStdString(FWatermarkText);
    const double a = FWatermarkAngle * M_PI / 180.0;
    const double tw = fm.horizontalAdvance(t), th = fm.height();
    // Centred horizontally with 20 pixels given up. At angle 0 with a client 300 high and text 100
    // high, y = 300 - 100 - 100 = 100, so the text spans 100 to 200.
    const int x = static_cast<int>(std::nearbyint((cw - tw - 20) / 2.0));
    const int y = ch -
                  static_cast<int>(
                      std::nearbyint((ch - tw * std::sin(a) - th * std::sin(M_PI / 2 - a)) / 2.0)) -
                  static_cast<int>(std::nearbyint(th * std::sin(M_PI / 2 - a)));
    {
        QPainter ip(&img);
        ip.setClipRect(0, 0, cw, ch);
        ip.setFont(f);
        ip.setPen(QC(kWatermarkColor));
        ip.translate(x, y);
        // rotate takes degrees clockwise, so negating the angle turns the text counter-clockwise.
        ip.rotate(-FWatermarkAngle);
        ip.drawText(0, fm.ascent(), t);
    }
    p.save();
    // Merged by a bitwise AND of the image's pixels with those already painted.
    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    p.drawImage(0, 0, img);
    p.restore();
}

// ---- the cell painter of the data list
// -----------------------------------------------------------

void TCustomDGDataList::DrawCell(int col, int row, const QRect& rect0, int state) {
    // The list's cell painter: `row` is a data row, and gridRow adds the title row. It returns
    // early when the list is unbound.
    Te3CustomDLDrawGrid* g = FDrawGrid;
    if (!g) return;
    const int gridRow = g->TitleVisible() ? row + 1 : row;
    if (!g->Measuring()) {
        // Outside measuring, the visible rows are loaded first. If that unbinds the list, nothing
        // is drawn.
        g->EnsureVisibleRows();
        if (FDrawGrid != g) return;
    }
    TGridCanvas& cv = g->Canvas();
    int fc = cv.FontColor, bc = cv.BrushColor;
    int start = 0;
    std::string cell;
    GetCellText(col, row, start, cell);
    std::string text, second;
    int span = 1;
    // The cell text may carry its own span, colours and second text, which override the defaults
    // the canvas holds.
    ParseDLCell(cell, text, span, fc, bc, second);
    // A colour field that is no number keeps the cell's default colour.
    if (fc == -1) fc = cv.FontColor;
    // True only when the cell sets a font colour different from the canvas's default.
    const bool ownFont = fc != cv.FontColor;
    if (bc == -1) bc = cv.BrushColor;
    cv.Font = g->PaintFont();
    const bool selected = state & gdSelected;
    // Selected cells: on a button-face background they turn grey and keep the cell's colour. When
    // the grid is not active in its form they use the inactive border colour. Otherwise they use
    // the highlight colours.
    if (selected) {
        // On the grey backgrounds the text keeps the cell's own colour, so that it stays
        // readable.
        if (bc == vcl::clBtnFace) {
            cv.BrushColor = vcl::clGray;
            cv.FontColor = ownFont ? fc : g->Font()->Color();
        } else if (!g->ActiveInForm()) {
            cv.BrushColor = vcl::clInactiveBorder;
            cv.FontColor = ownFont ? fc : g->Font()->Color();
        } else {
            cv.BrushColor = vcl::clHighlight;
            cv.FontColor = vcl::clHighlightText;
        }
    } else if (!(state & gdFixed)) {
        cv.FontColor = fc;
        // Unselected data cells use their own colours. With two colours on, even grid rows outside
        // any multi-selection take the second colour.
        cv.BrushColor = (g->TwoColors() && gridRow % 2 == 0 && !g->RowSelected(gridRow))
                            ? g->SecondColor()
                            : bc;
    }
    TDLColumn* startColumn = g->Column(start);
    // The font style comes from the column where the cell's span starts.
    cv.FontStyle = startColumn ? startColumn->FontStyle() : 0;
    TDLColumn* column = g->Column(col);
    TColumnLook look = LookOf(column);
    if (span <= 1) {
        QRect r = rect0;
        // Without lines the cell grows a pixel on each side and paints over the line's pixels.
        // RowHeightNeeded measures with the same widening.
        if (!g->DrawLines()) r.adjust(-1, -1, 1, 1);
        if (look.Type == csString) {
            g->DrawTextCell(text, r, look.Alignment, look.VertAlign, look.WordWrap, col, gridRow,
                            false);
        } else if (look.Type == csImage && !g->Measuring()) {
            vcl::TBitmap* bmp = Blank(text) ? nullptr : g->GetImage(this, text);
            bool invert = look.ImageInvert && selected && (state & gdFocused);
            g->DrawImageCell(bmp, r, look.Alignment, look.VertAlign, invert);
        }
    } else {
        // Spanning cells get the unexpanded rectangle. DrawSpanningCell widens it over the
        // following columns itself.
        g->DrawSpanningCell(col, span, start, text, rect0);
    }
    // The style is reset so the next cell starts from the normal style.
    cv.FontStyle = 0;
}

}  // namespace e3
