// The client end of a data-list grid: row cache, page and cell format, columns.
#include "e3DataList.h"

#include <QRect>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <climits>

#include "e3DLDrawGrid.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3StrLib.h"

namespace e3 {

// Both TDLColumnTitle.TitleType and TDLColumn.ColumnType publish with this list, and their setters
// compare the value with csImage.
const std::vector<std::string>& DLColumnTypeNames() {
    static const std::vector<std::string> n = {"csString", "csBoolean", "csImage"};
    return n;
}

// Shared by the VertAlign property of both the column and its title.
const std::vector<std::string>& DLVertAlignNames() {
    static const std::vector<std::string> n = {"vaTopJustify", "vaCenter", "vaBottomJustify"};
    return n;
}

// ---- cell format --------------------------------------------------------------------------

bool ReadCellInteger(std::string_view t, int& value) {
    // Accepts optional leading spaces, one sign, then either a "$" or "0x"/"0X" hex prefix or
    // plain decimal digits. Any other character, including a trailing space, makes the whole read
    // fail and leaves value untouched.
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it is not a number, and neither is an empty or
    // all-space text: "-", "$" and "0x" all fail here.
    if (i >= t.size()) return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        int d;
        char c = t[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            return false;
        v = v * base + d;
        // The bound is checked after every digit, so the sum cannot overflow int64. Hex may reach
        // UINT32_MAX. Decimal may reach INT32_MAX + 1 so that "-2147483648" can be read, while
        // "2147483648" passes here and is refused below.
        if (v > (base == 16 ? int64_t(UINT32_MAX) : int64_t(INT32_MAX) + 1)) return false;
    }
    if (base == 16 && !neg) {
        // An unsigned hex value keeps its 32-bit pattern, so "$FFFFFFFF" yields -1 instead of
        // failing the int range check.
        value = static_cast<int>(static_cast<uint32_t>(v));  // "$FF000008" is a system colour
        return true;
    }
    // Negative hex is read as an ordinary negative number: "-$10" gives -16, while "-$80000001"
    // falls outside int and fails.
    if (neg) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

void ParseDLCell(std::string_view cell, std::string& text, int& span, int& fontColor,
                 int& backgroundColor, std::string& secondText) {
    // Fields are separated by kFieldSep in the order text, span, font colour, background colour,
    // second text, and fields past the fifth are skipped. Only span is reset up front, so an
    // output whose field is absent keeps the caller's value.
    span = 1;
    std::string_view rest = cell;
    for (int field = 0;; ++field) {
        std::string_view f;
        size_t p = rest.find(kFieldSep);
        bool last = p == std::string_view::npos;
        if (last) {
            // A blank tail after a separator is not a field. For "abc<sep>5<sep> " the font colour
            // and later outputs keep their values instead of becoming -1. The first field is
            // always taken, even when blank.
            if (field > 0 && u3::TrimView(rest).empty()) break;
            f = rest;
        } else {
            f = rest.substr(0, p);
            rest.remove_prefix(p + kFieldSep.size());
        }
        int n = -1;
        switch (field) {
            case 0:
                text.assign(f);
                break;
            case 1:
                // A span that cannot be read, or is zero or negative, counts as 1, so every cell
                // covers at least one column.
                if (!ReadCellInteger(f, n) || n <= 0) n = 1;
                span = n;
                break;
            case 2:
                // An unreadable colour becomes -1.
                if (!ReadCellInteger(f, n)) n = -1;
                fontColor = n;
                break;
            case 3:
                if (!ReadCellInteger(f, n)) n = -1;
                backgroundColor = n;
                break;
            case 4:
                secondText.assign(f);
                break;
            default:
                break;
        }
        if (last) break;
    }
}

// Reads only the span field, without splitting the whole cell, under the same rules as
// ParseDLCell, so both agree on how many columns a cell covers. No separator, a blank last field,
// an unreadable value or one below 1 all give 1.
int CellSpan(std::string_view cell) {
    size_t p = cell.find(kFieldSep);
    if (p == std::string_view::npos) return 1;
    std::string_view rest = cell.substr(p + kFieldSep.size());
    size_t q = rest.find(kFieldSep);
    std::string_view f = q == std::string_view::npos ? rest : rest.substr(0, q);
    if (q == std::string_view::npos && u3::TrimView(f).empty()) return 1;
    int n = 1;
    if (!ReadCellInteger(f, n) || n <= 0) return 1;
    return n;
}

// Each cell must end with kCellEnd. Text after the last terminator is dropped, so a row without
// any terminator yields no cells. The views point into row, which must outlive them.
std::vector<std::string_view> SplitRowCells(std::string_view row) {
    std::vector<std::string_view> cells;
    size_t start = 0;
    while (true) {
        size_t p = row.find(kCellEnd, start);
        if (p == std::string_view::npos) break;
        cells.push_back(row.substr(start, p - start));
        start = p + kCellEnd.size();
    }
    return cells;
}

// ---- columns ------------------------------------------------------------------------------

TClassInfo& TDLColumnTitle::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TDLColumnTitle", &vcl::TComponent::StaticClass());
        using T = TDLColumnTitle;
        vcl::TPropBuilder<T>(c)
            .Enum("TitleType", DLColumnTypeNames(), &T::TitleType, &T::SetTitleType)
            .Enum("Alignment", AlignmentNames(), &T::Alignment, &T::SetAlignment)
            .Enum("VertAlign", DLVertAlignNames(), &T::VertAlign, &T::SetVertAlign)
            .Str("Caption", &T::Caption, &T::SetCaption)
            .Color("Color", &T::Color, &T::SetColor)
            .Bool("WordWrap", &T::WordWrap, &T::SetWordWrap);
        return c;
    }();
    return info;
}

// The title has no owner. Its colour starts as the grid's FixedColor only when the column already
// belongs to a grid; otherwise it keeps its default.
TDLColumnTitle::TDLColumnTitle(TDLColumn* column) : vcl::TComponent(nullptr), FColumn(column) {
    if (Te3CustomDLDrawGrid* g = column ? column->Grid() : nullptr) FColor = g->FixedColor();
}

void TDLColumnTitle::SetTitleType(int v) {
    // Alignment is reset to centre only on the change into csImage, so an alignment set afterwards
    // survives writing csImage again.
    if (v == csImage && FTitleType != csImage) FAlignment = taCenter;
    FTitleType = v;
    if (FColumn && FColumn->Grid()) FColumn->Grid()->Invalidate();
}

void TDLColumnTitle::SetCaption(const std::string& v) {
    FCaption = v;
    if (FColumn && FColumn->Grid()) FColumn->Grid()->Invalidate();
}

void TDLColumnTitle::SetWordWrap(bool v) {
    FWordWrap = v;
    if (FColumn && FColumn->Grid()) FColumn->Grid()->Invalidate();
}

TClassInfo& TDLColumn::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TDLColumn", &vcl::TCollectionItem::StaticClass());
        using C = TDLColumn;
        vcl::TPropBuilder<C>(c)
            .Object(
                "Title", [](C& x) { return static_cast<vcl::TPersistent*>(x.Title()); }, nullptr)
            .Enum("Alignment", AlignmentNames(), &C::Alignment, &C::SetAlignment)
            .Enum("DeleteAlign", AlignmentNames(), &C::DeleteAlign, &C::SetDeleteAlign)
            .Set("FontStyle", vcl::FontStyleNames(), &C::FontStyle, &C::SetFontStyle)
            .Enum("VertAlign", DLVertAlignNames(), &C::VertAlign, &C::SetVertAlign)
            .Bool("ReadOnly", &C::ReadOnly, &C::SetReadOnly)
            .Color("Color", &C::Color, &C::SetColor)
            .Bool("WordWrap", &C::WordWrap, &C::SetWordWrap)
            .Object(
                "Editor", [](C& x) { return static_cast<vcl::TPersistent*>(x.Editor()); }, nullptr)
            .Bool("Visible", &C::Visible, &C::SetVisible)
            .Bool("ImageInvert", &C::ImageInvert, &C::SetImageInvert)
            .Bool("FixedWidth", &C::FixedWidth, &C::SetFixedWidth)
            .Bool("ShowWhole", &C::ShowWhole, &C::SetShowWhole)
            .Str("ClassEditor", &C::ClassEditor, &C::SetClassEditor)
            .Enum("ColumnType", DLColumnTypeNames(), &C::ColumnType, &C::SetColumnType)
            .Int("Width", &C::Width, &C::SetWidth);
        return c;
    }();
    return info;
}

TDLColumn::TDLColumn(vcl::TCollection* c) : vcl::TCollectionItem(c) {
    // The column takes the grid's Color only when its collection already belongs to a grid.
    if (Te3CustomDLDrawGrid* g = Grid()) FColor = g->Color();
    // The column owns its title and deletes it in the destructor.
    FTitle = new TDLColumnTitle(this);
    // The editor itself is made when it is first asked for.
    FClassEditor = "Te3_Edit";
}

TDLColumn::~TDLColumn() {
    // The editor is not deleted here, since it was made with the grid's owner as its owner. Only
    // the grid's free notification on it is removed.
    delete FTitle;
    if (FEditor) FEditor->RemoveFreeNotification(Grid());
}

Te3CustomDLDrawGrid* TDLColumn::Grid() const {
    // Null when the column is in no collection or the collection has no grid; the callers below
    // check for that.
    auto* cols = static_cast<TDLColumns*>(Collection());
    return cols ? cols->Grid() : nullptr;
}

void TDLColumn::SetReadOnly(bool v) {
    // While the grid has LockedEdit set, ReadOnly writes are ignored and the column keeps its
    // current value.
    if (Te3CustomDLDrawGrid* g = Grid(); g && g->LockedEdit()) return;
    FReadOnly = v;
}

void TDLColumn::SetWordWrap(bool v) {
    FWordWrap = v;
    if (Grid()) Grid()->Invalidate();
}

void TDLColumn::SetVisible(bool v) {
    FVisible = v;
    if (Grid()) Grid()->Invalidate();
}

void TDLColumn::SetShowWhole(bool v) {
    // Writing the same value does nothing, so no repaint is asked for.
    if (v == FShowWhole) return;
    FShowWhole = v;
    // The next scaling of the columns gives it its room (the widths told before it are kept).
    if (Te3CustomDLDrawGrid* g = Grid()) g->Invalidate();
}

void TDLColumn::SetColumnType(int v) {
    if (v == csImage && FColumnType != csImage) FAlignment = taCenter;
    FColumnType = v;
    if (Grid()) Grid()->Invalidate();
}

void TDLColumn::SetClassEditor(const std::string& v) {
    FClassEditor = v;
    // The name is always stored, but an editor is made only once. After that, or for a blank name,
    // a new ClassEditor does not replace the editor.
    if (FEditor || u3::Trim(v).empty()) return;
    static const char* const kEditors[] = {"Te3_Edit",      "TAlignEdit",    "Te3_ComboBox",
                                           "Te3_RegNoEdit", "Te3_CComboBox", "Te3_DateEdit"};
    const char* match = nullptr;
    // Matching ignores case, and the table's own spelling is kept for the class lookup, so
    // "te3_edit" finds Te3_Edit. A name outside the six makes no editor.
    for (const char* e : kEditors)
        if (vcl::SameText(e, v)) match = e;
    Te3CustomDLDrawGrid* g = Grid();
    if (!match || !g) return;
    // Editors are made only for a grid that lies on a window; a sample grid makes none.
    TComponent* owner = g->Owner();
    if (!owner) return;
    const TClassInfo* cls = vcl::FindClass(match);
    if (!cls || !cls->Factory()) return;
    TComponent* made = cls->Factory()(owner);
    auto* editor = vcl::As<TWinControl>(made);
    // A made object that is not a window control is deleted at once, leaving FEditor null, so a
    // later write can try again.
    if (!editor) {
        delete made;
        return;
    }
    FEditor = editor;
    // The grid asks to be told when the editor is freed. The editor stays hidden until the grid
    // shows it.
    editor->FreeNotification(g);
    editor->SetVisible(false);
    if (auto* parent = vcl::As<TWinControl>(owner)) editor->SetParent(parent);
    // Focus and key events of the editor go to the grid, with the sender passed through
    // vcl::As<TWinControl>. The key is passed by reference, so the grid can change it.
    editor->SetEvent("ONENTER", "TNotifyEvent",
                     vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([g](vcl::TObject* s) {
                                         g->EditorEntered(vcl::As<TWinControl>(s));
                                     })));
    editor->SetEvent("ONEXIT", "TNotifyEvent",
                     vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([g](vcl::TObject* s) {
                                         g->EditorExited(vcl::As<TWinControl>(s));
                                     })));
    editor->SetEvent("ONKEYDOWN", "TKeyEvent",
                     vcl::MakeMethod("TKeyEvent", vcl::TKeyEvent([g](vcl::TObject* s, uint16_t& key,
                                                                     vcl::TShiftState) {
                                         g->EditorKeyDown(vcl::As<TWinControl>(s), key);
                                     })));
}

// The width is not stored in the column: it is the grid's width of the column at the same index,
// or 0 when there is no grid.
int TDLColumn::Width() const {
    Te3CustomDLDrawGrid* g = Grid();
    return g ? g->ColWidth(Index()) : 0;
}

void TDLColumn::SetWidth(int v) {
    Te3CustomDLDrawGrid* g = Grid();
    int i = Index();
    // A column with no grid, or an index outside the grid's columns, is ignored.
    if (!g || i < 0 || i >= g->ColCount()) return;
    // The grid state is gsColSizing while the width changes and is put back afterwards, also when
    // SetColWidth throws, in which case the exception is passed on.
    TGridState old = g->GridState();
    g->SetGridState(gsColSizing);
    try {
        g->SetColWidth(i, v);
    } catch (...) {
        g->SetGridState(old);
        throw;
    }
    g->SetGridState(old);
}

TClassInfo& TDLColumns::StaticClass() {
    static TClassInfo info("TDLColumns", &vcl::TCollection::StaticClass());
    return info;
}

TDLColumns::TDLColumns(Te3CustomDLDrawGrid* grid)
    : vcl::TCollection([](vcl::TCollection* c) { return std::make_unique<TDLColumn>(c); }),
      FGrid(grid) {}

// Asking for a column past the end grows the collection: Column(5) on an empty collection adds six
// columns and returns the last one. A negative index returns null.
TDLColumn* TDLColumns::Column(int i) {
    if (i < 0) return nullptr;
    while (Count() <= i) Add();
    return static_cast<TDLColumn*>(Items(i));
}

// ---- the data list ----------------------------------------------------------------------------

TClassInfo& TCustomDGDataList::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TCustomDGDataList", &vcl::TComponent::StaticClass());
        using L = TCustomDGDataList;
        // TempData publishes the text that RequestRows reads after calling OnGetData. Writing
        // _RefreshData drops cached rows as RefreshDataCommand parses them.
        vcl::TPropBuilder<L>(c)
            .Object(
                "DrawGrid", [](L& x) { return static_cast<vcl::TPersistent*>(x.DrawGrid()); },
                nullptr)
            .Str("EmptyStr", &L::EmptyStr, &L::SetEmptyStr)
            .Str("TempData", &L::TempData, &L::SetTempData)
            .Bool("EmptyGrid", &L::EmptyGrid, &L::SetEmptyGrid)
            .Bool("RowCountPending", &L::RowCountPending, &L::SetRowCountPending)
            .Str("_RefreshData", nullptr, &L::RefreshDataCommand)
            .Ev("OnInitGrid", "TNotifyEvent")
            .Ev("OnSaveParams", "TNotifyEvent")
            .Ev("OnCloseGrid", "TNotifyEvent")
            .Ev("OnGetData", "TDLGetDataEvent")
            .Ev("OnSort", "TDLSortEvent")
            .Ev("OnDLDblClick", "TDLCellEvent");
        return c;
    }();
    return info;
}

TCustomDGDataList::TCustomDGDataList(TComponent* owner) : vcl::TComponent(owner) {}

void TCustomDGDataList::BeforeDestruction() {
    // A list freed while a grid shows it unbinds that grid first.
    if (FDrawGrid) {
        // FDrawGrid is cleared before the grid is told, so anything the grid runs from
        // DataListGone already sees the list unbound.
        Te3CustomDLDrawGrid* g = FDrawGrid;
        FDrawGrid = nullptr;
        g->DataListGone(this);
    }
    vcl::TComponent::BeforeDestruction();
}

TCustomDGDataList::~TCustomDGDataList() {
    BeginDestroy();
}

void TCustomDGDataList::Notification(TComponent* c, vcl::TOperation op) {
    vcl::TComponent::Notification(c, op);
}

void TCustomDGDataList::SetEmptyGrid(bool v) {
    FEmptyGrid = v;
    if (FDrawGrid) FDrawGrid->Invalidate();
}

void TCustomDGDataList::SetRowCountPending(bool v) {
    // Setting true starts a repeating timer that calls PollRowCount every kRowCountPollMs. The
    // timer is made once and reused, and setting false stops it.
    FRowCountPending = v;
    if (!v) {
        if (FPollTimer) FPollTimer->stop();
        return;
    }
    if (!FPollTimer) {
        FPollTimer = std::make_unique<QTimer>();
        FPollTimer->setInterval(kRowCountPollMs);
        QObject::connect(FPollTimer.get(), &QTimer::timeout,
                         [this] { vcl::Guarded([this] { PollRowCount(); }); });
    }
    if (!FPollTimer->isActive()) FPollTimer->start();
}

void TCustomDGDataList::PollRowCount() {
    // If the flag is already off, the timer is stopped here as well.
    if (!FRowCountPending) {
        FPollTimer->stop();
        return;
    }
    // Not inside a request of this list (the window work done before a request runs timers).
    if (!FDrawGrid || FRequesting) return;
    // Asks OnGetData for zero rows from the data row after the grid's last row; the answer is not
    // parsed here. The handler is copied before the call, and FRequesting stays set during it, so
    // a tick that comes in meanwhile returns early.
    auto h = EventHandler<TDLGetDataEvent>("ONGETDATA");
    if (!h) return;
    TDLGetDataEvent fn = *h;
    TFlagScope requesting(FRequesting);
    fn(this, FDrawGrid->DataRowOf(FDrawGrid->RowCount()), 0, FDrawGrid->ColCount());
}

void TCustomDGDataList::SettleRowCount() {
    if (!FRowCountPending || !FDrawGrid || FRequesting) return;
    // Fetches a single row just past the grid's last row through RequestRows, so whatever the
    // handler answers is parsed and cached.
    RequestRows(FDrawGrid->DataRowOf(FDrawGrid->RowCount()), 1, FDrawGrid->ColCount());
}

void TCustomDGDataList::SetEmptyStr(const std::string& v) {
    FEmptyStr = v;
    if (FDrawGrid) FDrawGrid->Invalidate();
}

std::string TCustomDGDataList::BoundGridName() const {
    return FDrawGrid ? FDrawGrid->Name() : std::string();
}

bool TCustomDGDataList::TitleVisible() const {
    return FDrawGrid && FDrawGrid->TitleVisible();
}

std::string TCustomDGDataList::ColumnsWidthText() const {
    // Sent for a bound grid, whatever its column count; an unbound list sends nothing.
    if (!FDrawGrid) return {};
    // The text is the column count followed by each width: three columns of 64, 80 and 20 give
    // "3,64,80,20".
    std::string s = std::to_string(FDrawGrid->ColCount());
    for (int i = 0; i < FDrawGrid->ColCount(); ++i)
        s += "," + std::to_string(FDrawGrid->ColWidth(i));
    return s;
}

void TCustomDGDataList::InitGrid() {
    if (auto h = EventHandler<vcl::TNotifyEvent>("ONINITGRID")) {
        vcl::TNotifyEvent fn = *h;
        fn(this);
    }
}

void TCustomDGDataList::SaveParams() {
    if (auto h = EventHandler<vcl::TNotifyEvent>("ONSAVEPARAMS")) {
        vcl::TNotifyEvent fn = *h;
        fn(this);
    }
}

void TCustomDGDataList::CloseGrid() {
    // Parameters are saved before OnCloseGrid runs. The cache is dropped and polling stopped only
    // after both handlers.
    SaveParams();
    if (auto h = EventHandler<vcl::TNotifyEvent>("ONCLOSEGRID")) {
        vcl::TNotifyEvent fn = *h;
        fn(this);
    }
    FBlocks.clear();
    // shrink_to_fit also gives back the memory of the block table itself.
    FBlocks.shrink_to_fit();
    FCachedCount = 0;
    SetRowCountPending(false);
}

std::string* TCustomDGDataList::Slot(int row) const {
    // A row maps to block row >> kBlockShift and to slot row & (kBlockRows - 1) inside it, which
    // agree only when kBlockRows equals 1 << kBlockShift; then row kBlockRows + 3 lands in block
    // 1, slot 3. The result is null only for negative rows or blocks never made, and a made block
    // returns its empty slots too.
    if (row < 0) return nullptr;
    size_t b = static_cast<size_t>(row) >> kBlockShift;
    if (b >= FBlocks.size() || !FBlocks[b]) return nullptr;
    return &(*FBlocks[b])[static_cast<size_t>(row) & (kBlockRows - 1)];
}

void TCustomDGDataList::ForEachCachedRow(const std::function<void(int row)>& fn) const {
    for (size_t b = 0; b < FBlocks.size(); ++b) {
        if (!FBlocks[b]) continue;
        const std::vector<std::string>& block = *FBlocks[b];
        for (size_t i = 0; i < block.size(); ++i)
            if (!block[i].empty()) fn(static_cast<int>((b << kBlockShift) + i));
    }
}

bool TCustomDGDataList::RowCached(int row) const {
    const std::string* s = Slot(row);
    return s && !s->empty();
}

const std::string& TCustomDGDataList::CachedRow(int row) const {
    // A row with no slot returns this shared empty string; an empty slot returns itself. Either
    // way, callers test empty().
    static const std::string kNone;
    const std::string* s = Slot(row);
    return s ? *s : kNone;
}

size_t TCustomDGDataList::CachedBytes() const {
    // Counts only text lengths, not the memory the cache holds, which CacheMemory estimates.
    size_t n = 0;
    for (const auto& b : FBlocks)
        if (b)
            for (const auto& r : *b) n += r.size();
    return n;
}

size_t TCustomDGDataList::CacheMemory() const {
    // Adds the block table, each block's vector and string objects, and a heap buffer of capacity
    // + 1 bytes for each string whose capacity is over 15.
    size_t n = FBlocks.capacity() * sizeof(FBlocks[0]);
    for (const auto& b : FBlocks) {
        if (!b) continue;
        n += sizeof(*b) + b->capacity() * sizeof(std::string);
        for (const auto& r : *b)
            if (r.capacity() > 15) n += r.capacity() + 1;
    }
    return n;
}

void TCustomDGDataList::StoreRow(int row, std::string text) {
    // An empty text would read as uncached, so it is never stored.
    if (row < 0 || text.empty()) return;
    // Rows past the grid's last data row are never shown: keep none of them.
    if (FDrawGrid) {
        // The limit is the data row matching the grid's RowCount. With no grid bound there is no
        // limit.
        int dataRows = FDrawGrid->DataRowOf(FDrawGrid->RowCount());
        if (row >= dataRows) {
            u3::AppLogger().Log(2, "Data list " + FEngineName + ": row " + std::to_string(row) +
                                       " lies past the last row; ignored");
            return;
        }
    }
    size_t b = static_cast<size_t>(row) >> kBlockShift;
    // Blocks are made on demand: the table grows to reach the block, and the block is filled with
    // kBlockRows empty strings.
    if (b >= FBlocks.size()) FBlocks.resize(b + 1);
    if (!FBlocks[b]) FBlocks[b] = std::make_unique<std::vector<std::string>>(kBlockRows);
    std::string& slot = (*FBlocks[b])[static_cast<size_t>(row) & (kBlockRows - 1)];
    // The count rises only when an empty slot is filled, so rewriting a cached row keeps
    // FCachedCount right.
    if (slot.empty()) ++FCachedCount;
    slot = std::move(text);
    slot.shrink_to_fit();
}

void TCustomDGDataList::DropRow(int row) {
    if (!RowCached(row)) return;
    // Swapping with a fresh string frees the row's buffer, which clear() would keep.
    std::string().swap(*Slot(row));
    --FCachedCount;
}

void TCustomDGDataList::FetchRows(int first, int count) {
    FTempData.clear();
    if (!FDrawGrid) return;
    // With the title shown, a range ending exactly at RowCount asks for one row fewer: first 95
    // and count 5 with RowCount 100 request rows 95 to 98. The sum is taken in 64 bits so it
    // cannot overflow.
    if (FDrawGrid->TitleVisible() && int64_t(first) + count == FDrawGrid->RowCount()) --count;
    RequestRows(first, count, FDrawGrid->ColCount());
}

void TCustomDGDataList::RequestRows(int first, int count, int cols) {
    // Cleared first, so nothing is parsed when no handler runs or it gives no answer. A negative
    // first, or a count or column number below 1, skips the handler.
    FTempData.clear();
    if (count > 0 && first >= 0 && cols > 0) {
        if (auto h = EventHandler<TDLGetDataEvent>("ONGETDATA")) {
            TDLGetDataEvent fn = *h;
            TFlagScope requesting(FRequesting);
            fn(this, first, count, cols);
        }
    }
    if (FTempData.empty()) return;
    // The answer is cut into cells at kCellEnd. Each run of cols cells becomes one row, numbered
    // from first and stored with its terminators.
    std::string page = u3::ReplaceAll(FTempData, std::string(kLineBreak), "\r\n");
    std::string_view rest(page);
    std::string row;
    int cells = 0;
    int64_t r = first;
    while (true) {
        size_t p = rest.find(kCellEnd);
        if (p == std::string_view::npos) break;
        row.append(rest.substr(0, p + kCellEnd.size()));
        rest.remove_prefix(p + kCellEnd.size());
        if (++cells == cols) {
            // Every whole row of the answer is cached, also beyond the count asked for; rows
            // past the grid's last row are not kept (StoreRow).
            if (r <= INT32_MAX) StoreRow(static_cast<int>(r), std::move(row));
            row.clear();
            cells = 0;
            ++r;
        }
    }
    // Cells left over, or text after the last terminator, form an incomplete row, which is logged
    // and not cached.
    if (cells != 0 || !rest.empty())
        u3::AppLogger().Log(
            2, "Data list " + FEngineName + ": an incomplete row at the end of a page was dropped");
}

void TCustomDGDataList::EnsureRows(int first, int count) {
    // The scan runs one row past the range so that a missing run reaching the end is still
    // fetched, and each run of missing rows costs one request. For rows 10 to 14 with 11 and 12
    // cached, FetchRows(10, 1) and FetchRows(13, 2) are called. A negative first starts the scan
    // at 0.
    if (count <= 0) return;
    int64_t last = int64_t(first) + count - 1;
    int64_t run = -1;
    for (int64_t r = std::max<int64_t>(first, 0); r <= last + 1; ++r) {
        bool missing = r <= last && !RowCached(static_cast<int>(r));
        if (missing && run < 0) run = r;
        if (!missing && run >= 0) {
            FetchRows(static_cast<int>(run), static_cast<int>(r - run));
            run = -1;
            if (!FDrawGrid) return;  // the grid let go of the list while fetching
        }
    }
}

void TCustomDGDataList::GetCellText(int col, int row, int& startCol, std::string& cell) {
    // Cells are walked while their spans are added up, and the first cell whose span covers col is
    // returned with the column it starts at. With spans 1, 2, 1, col 2 returns the second cell and
    // startCol 1. An uncached row, or a col past all cells, leaves cell empty and startCol 0.
    startCol = 0;
    cell.clear();
    const std::string& text = CachedRow(row);
    if (text.empty()) return;
    std::string_view rest(text);
    int64_t sum = 0;
    while (true) {
        size_t p = rest.find(kCellEnd);
        if (p == std::string_view::npos) break;
        std::string_view c = rest.substr(0, p);
        rest.remove_prefix(p + kCellEnd.size());
        const int span = CellSpan(c);
        sum += span;
        if (col < sum) {
            cell.assign(c);
            startCol = static_cast<int>(sum - span);
            return;
        }
    }
}

void TCustomDGDataList::InvalidateRows(int first, int count) {
    // A count of -1 drops the whole cache. A positive count drops that range, clipped to the
    // blocks that exist. Any other count drops nothing, and the grid is repainted in every case.
    if (count == -1) {
        FBlocks.clear();
        FCachedCount = 0;
    } else if (count > 0) {
        int64_t end = std::min<int64_t>(int64_t(first) + count, static_cast<int64_t>(FBlocks.size())
                                                                    << kBlockShift);
        for (int64_t r = std::max(first, 0); r < end; ++r) DropRow(static_cast<int>(r));
    }
    if (FDrawGrid) FDrawGrid->Invalidate();
}

void TCustomDGDataList::RefreshDataCommand(const std::string& value) {
    // value has the form "first<|>count". "20<|>5" drops rows 20 to 24, while a missing or
    // unreadable count, as in "20", drops all rows. An unreadable first counts as 0.
    if (u3::GetFieldCount(value, "<|>") == 0) return;
    int first = 0, count = -1;
    if (!u3::TryStrToInt(u3::GetField(value, 0, "<|>"), first)) first = 0;
    std::string c = u3::GetField(value, 1, "<|>");
    if (c.empty() || !u3::TryStrToInt(c, count)) count = -1;
    InvalidateRows(first, count);
}

bool TCustomDGDataList::Sort(int col, char sortType) {
    // Without a handler, or when the handler leaves the flag false, the caller learns the list was
    // not sorted.
    bool sorted = false;
    if (auto h = EventHandler<TDLSortEvent>("ONSORT")) {
        TDLSortEvent fn = *h;
        fn(this, col, sortType, sorted);
    }
    return sorted;
}

void TCustomDGDataList::DblClick(vcl::TObject*) {
    if (!FDrawGrid) return;
    auto h = EventHandler<TDLCellEvent>("ONDLDBLCLICK");
    // The cell is the one under the last mouse press in the grid. A negative coordinate, or no
    // handler, means no event.
    TGridCoord c = FDrawGrid->MouseDownCell();
    if (!h || c.X < 0 || c.Y < 0) return;
    TDLCellEvent fn = *h;
    fn(this, c.X, c.Y);
}

}  // namespace e3
