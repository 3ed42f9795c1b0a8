// The editable draw grid: structure, geometry, selection, mouse and keys, its peer widget.
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "e3DLDrawGrid.h"
#include "u3Text.h"
#include "vclPeer.h"
#include "vclImages.h"
#include "vclAccessible.h"

namespace e3 {

// The names of the grid option flags, for publishing the Options set.
const std::vector<std::string>& GridOptionNames() {
    static const std::vector<std::string> n = {
        "goFixedVertLine", "goFixedHorzLine",     "goVertLine",     "goHorzLine",
        "goRangeSelect",   "goDrawFocusSelected", "goRowSizing",    "goColSizing",
        "goRowMoving",     "goColMoving",         "goEditing",      "goTabs",
        "goRowSelect",     "goAlwaysShowEditor",  "goThumbTracking"};
    return n;
}

// Loads a named library picture once and returns the cached bitmap for later calls with the same
// name, in any case. Each bitmap is held by its own pointer, so a returned pointer stays valid as
// the cache grows. A failed load is not cached, so a later call tries again.
const vcl::TBitmap* ProgramBitmap(const std::string& name) {
    static std::vector<std::pair<std::string, std::unique_ptr<vcl::TBitmap>>> cache;
    for (auto& e : cache)
        if (vcl::SameText(e.first, name)) return e.second.get();
    // Pictures need the application object (a sample instance may be made before it).
    if (!QCoreApplication::instance()) return nullptr;
    const std::string_view bytes = LibraryImagePng(name);
    if (bytes.empty()) return nullptr;
    const QPixmap pix = QPixmap::fromImage(vcl::ReadImage(bytes.data(), bytes.size(), "PNG"));
    if (pix.isNull()) return nullptr;
    cache.emplace_back(name, std::make_unique<vcl::TBitmap>(pix));
    return cache.back().second.get();
}

// ---- pick list ------------------------------------------------------------------------------

namespace {
// Milliseconds on the steady clock, which system clock changes do not move. It is only compared
// with itself, for the type-ahead pause.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Clock defaults to SteadyMs and can be replaced so that the pause between keys can be fed in.
// FEditor is the editor that gets CloseUp when a mouse release ends a press.
TPopupListbox::TPopupListbox(TRxInplaceEdit* editor)
    : QListWidget(nullptr), Clock(SteadyMs), FEditor(editor) {
    // A bordered tool window on top of the others, without a parent, that never takes the
    // activation or the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // One pixel of room inside the line: the rows fill the rest, whole rows only.
    setViewportMargins(1, 1, 1, 1);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setMouseTracking(true);
    // Keeps ItemIndex on the row the list shows. A row of -1, as clear() reports, or a row past
    // Items leaves ItemIndex unchanged.
    QObject::connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(Items.size())) ItemIndex = row;
    });
}

void TPopupListbox::KeyTyped(char ch, int64_t nowMs) {
    KeyTyped(std::string(1, ch), nowMs);
}

// Type-ahead search. A key that comes more than kSearchPause after the previous one starts a new
// search string. Keys beyond kMaxSearch characters are dropped but still count as recent.
void TPopupListbox::KeyTyped(const std::string& ch, int64_t nowMs) {
    if (nowMs - FLastKey > kSearchPause) {
        FSearch.clear();
        FSearchChars = 0;
    }
    FLastKey = nowMs;
    if (FSearchChars < kMaxSearch) {
        FSearch += ch;
        ++FSearchChars;
    }
    // Selects the first item that starts with the search text. With no match the selection stays
    // where it is.
    for (size_t i = 0; i < Items.size(); ++i)
        if (u3::StartsText(FSearch, Items[i])) {
            ItemIndex = static_cast<int>(i);
            ShowItemIndex();
            return;
        }
}

// At least the client width, widened to the widest item text, plus room for the scroll bar when
// one will show.
int TPopupListbox::ListWidth(int clientWidth, const QFontMetrics& fm, int scrollBarWidth) const {
    int w = clientWidth;
    for (const auto& item : Items)
        w = std::max(w, fm.horizontalAdvance(QString::fromStdString(item)));
    if (ShowsScrollBar()) w += scrollBarWidth;
    return w;
}

// Opens below the editor, or above it when the list would run past the screen bottom. For example,
// an editor with bottom 700, a list 100 high and a screen height of 768 gives 801 > 768, so the
// list goes to the editor's top minus 100.
QPoint TPopupListbox::DropPosition(const QRect& editor, int screenHeight) const {
    int y = editor.bottom() + 1;
    if (y + ListHeight() > screenHeight) y = editor.top() - ListHeight();
    return QPoint(editor.left(), y);
}

// Rebuilds the rows from Items at the fixed item height. An ItemIndex past the new items becomes
// -1 before it is shown.
void TPopupListbox::LoadItems() {
    clear();
    for (const auto& item : Items) {
        auto* row = new QListWidgetItem(QString::fromStdString(item), this);
        row->setSizeHint(QSize(0, kItemHeight));
    }
    if (ItemIndex >= static_cast<int>(Items.size())) ItemIndex = -1;
    ShowItemIndex();
}

void TPopupListbox::ShowItemIndex() {
    // Does nothing until the widget's rows match Items, for example for a key typed before
    // LoadItems has run.
    if (count() != static_cast<int>(Items.size())) return;
    if (ItemIndex < 0) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(ItemIndex);
    if (QListWidgetItem* it = item(ItemIndex)) scrollToItem(it);
}

std::string TPopupListbox::SelectedText() const {
    if (ItemIndex < 0 || ItemIndex >= static_cast<int>(Items.size())) return {};
    return Items[static_cast<size_t>(ItemIndex)];
}

// Backspace and Escape only reset the type-ahead text. Escape does not close the list here: the
// editor closes it, because it forwards keys only while the list is open and handles Escape
// itself.
void TPopupListbox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Escape) {
        ClearSearch();
        e->accept();
        return;
    }
    const QString text = e->text();
    // A single printable character without Ctrl or Alt feeds the search. Every other key, such as
    // the arrows, gets the list's normal handling.
    if (text.size() == 1 && text[0].isPrint() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        KeyTyped(text.toStdString(), Clock ? Clock() : SteadyMs());
        e->accept();
        return;
    }
    QListWidget::keyPressEvent(e);
}

// After the editor has handed over its press, the viewport holds the mouse, so the row under the
// pointer becomes current just by moving over it.
void TPopupListbox::mouseMoveEvent(QMouseEvent* e) {
    if (FHandedPress) {
        const QModelIndex at = indexAt(e->position().toPoint());
        if (at.isValid()) setCurrentRow(at.row());
        return;
    }
    QListWidget::mouseMoveEvent(e);
}

// A handed-over press never reached the list's own press handling, so its release is not passed on
// either.
void TPopupListbox::mouseReleaseEvent(QMouseEvent* e) {
    // Mouse positions are the viewport's, where the items lie.
    if (!FHandedPress) QListWidget::mouseReleaseEvent(e);
    FHandedPress = false;
    if (QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
    const QPoint pos = e->position().toPoint();
    // The position is the viewport's; it is mapped into the list to test it against the whole
    // list, frame included.
    const bool inside = rect().contains(viewport()->mapTo(this, pos));
    if (inside) {
        const QModelIndex at = indexAt(pos);
        if (at.isValid()) setCurrentRow(at.row());
    }
    // Releasing inside accepts the row under the pointer. Releasing outside closes the list
    // without changing the text.
    if (FEditor) FEditor->CloseUp(inside);
}

// ---- canvas -------------------------------------------------------------------------------

QFont TGridCanvas::ActualFont() const {
    // The style flags only add to the base font. A base font that is already bold stays bold
    // without fsBold.
    QFont f = Font;
    if (FontStyle & vcl::fsBold) f.setBold(true);
    if (FontStyle & vcl::fsItalic) f.setItalic(true);
    if (FontStyle & vcl::fsUnderline) f.setUnderline(true);
    if (FontStyle & vcl::fsStrikeOut) f.setStrikeOut(true);
    return f;
}

QFontMetrics TGridCanvas::Metrics(const QPaintDevice* device) const {
    // A widget or image paints at its own resolution: text is measured as it will be drawn.
    return device ? QFontMetrics(ActualFont(), device) : QFontMetrics(ActualFont());
}

int TGridCanvas::TextWidth(const std::string& s) const {
    // Measured against the default paint device, not the device being painted.
    return QFontMetrics(ActualFont()).horizontalAdvance(QString::fromStdString(s));
}

int TGridCanvas::TextHeight(const std::string& s) const {
    // The font's line height. The text passed in does not change the result.
    return QFontMetrics(ActualFont()).height();
}

void TGridCanvas::FillRect(const QRect& r) const {
    // Between paints Painter is null and nothing is filled.
    if (Painter) Painter->fillRect(r, vcl::ColorToQColor(BrushColor));
}

// ---- peer ---------------------------------------------------------------------------------

namespace {

class TGridPeer : public QWidget {
public:
    // Both scroll bars are children of the peer and start hidden; UpdateScrollBars shows and
    // places them.
    TGridPeer(QWidget* parent, Te3DrawGrid* grid) : QWidget(parent), Grid(grid) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        VBar = new QScrollBar(Qt::Vertical, this);
        HBar = new QScrollBar(Qt::Horizontal, this);
        VBar->hide();
        HBar->hide();
        QObject::connect(VBar, &QScrollBar::valueChanged, this, [this](int v) {
            // Syncing is up while UpdateScrollBars writes the bars, so their own changes do not
            // come back as scrolls. A peer that is no longer the grid's widget ignores the bar.
            if (Syncing || vcl::ControlOfWidget(this) != Grid) return;
            vcl::Guarded([this, v] {
                Grid->SetTopRow(v);
                // Dragging or stepping to the bar's maximum also tells the grid it reached the
                // end.
                if (v == VBar->maximum()) Grid->ScrollBarAtEnd();
            });
        });
        QObject::connect(HBar, &QScrollBar::valueChanged, this, [this](int v) {
            if (Syncing || vcl::ControlOfWidget(this) != Grid) return;
            vcl::Guarded([this, v] { Grid->SetLeftCol(v); });
        });
    }
    void paintEvent(QPaintEvent*) override {
        if (vcl::ControlOfWidget(this) != Grid) return;
        QPainter p(this);
        vcl::Guarded([&] {
            // Border style 1 gives a 2-pixel sunken edge: shadow on the top and left, highlight on
            // the bottom and right.
            int b = Grid->BorderStyle() == 1 ? 2 : 0;
            if (b) {
                QRect r = rect();
                p.fillRect(r, vcl::ColorToQColor(vcl::clBtnFace));
                p.setPen(vcl::ColorToQColor(vcl::clBtnShadow));
                p.drawLine(r.left(), r.top(), r.right(), r.top());
                p.drawLine(r.left(), r.top(), r.left(), r.bottom());
                p.setPen(vcl::ColorToQColor(vcl::clBtnHighlight));
                p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
                p.drawLine(r.right(), r.top(), r.right(), r.bottom());
            }
            // The grid paints in client coordinates inside the border, clipped to the client area
            // so that nothing reaches the scroll bars.
            p.translate(b, b);
            p.setClipRect(0, 0, Grid->ClientWidth(), Grid->ClientHeight());
            Grid->SetInPaintEvent(true);
            // The in-paint flag is cleared on an exception too, before it is rethrown.
            try {
                Grid->PaintClient(p);
            } catch (...) {
                Grid->SetInPaintEvent(false);
                throw;
            }
            Grid->SetInPaintEvent(false);
        });
    }
    void resizeEvent(QResizeEvent*) override {
        // A resize changes what fits, so the bars' visibility, range and page are worked out
        // again.
        if (vcl::ControlOfWidget(this) == Grid) vcl::Guarded([this] { Grid->UpdateScrollBars(); });
    }
    // The current cell, as an item view answers with its current item: a context menu asked
    // for by the keyboard opens there.
    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override {
        // An empty rect, such as a current cell that is scrolled out of view, falls back to the
        // widget's own answer.
        if (q == Qt::ImCursorRectangle && vcl::ControlOfWidget(this) == Grid)
            if (const QRect r = Grid->CurrentCellRect(); !r.isEmpty()) return r;
        return QWidget::inputMethodQuery(q);
    }
    Te3DrawGrid* Grid;
    QScrollBar* VBar;
    QScrollBar* HBar;
    bool Syncing = false;
};

TGridPeer* PeerOf(const Te3DrawGrid* g) {
    // Null while the grid has no peer, or when its peer is not a TGridPeer.
    return dynamic_cast<TGridPeer*>(g->PeerIfAny());
}

}  // namespace

// ---- Te3DrawGrid --------------------------------------------------------------------------

TClassInfo& Te3DrawGrid::StaticClass() {
    // The grid's class info derives from the custom control's, so it inherits that class's
    // properties.
    static TClassInfo info("Te3DrawGrid", &vcl::TCustomControl::StaticClass());
    return info;
}

// Starts as a 320 by 120 grid of 5 by 5 cells at the default sizes, with grid lines, column sizing
// and focus drawn on the selected cell.
Te3DrawGrid::Te3DrawGrid(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 320;
    FHeight = 120;
    SetColor(vcl::clWindow);
    SetTabStop(true);
    FColWidths.assign(5, FDefaultColWidth);
    FRowHeights.assign(5, FDefaultRowHeight);
    FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goDrawFocusSelected |
               goColSizing;
}

Te3DrawGrid::~Te3DrawGrid() {
    BeginDestroy();
    // Clearing the handler means a focus-out that arrives during destruction finds no
    // OnChangeFocus handler to call.
    SetEvent("ONCHANGEFOCUS", "TNotifyEvent", vcl::TMethod());
}

const TClassInfo& Te3DrawGrid::PublishedClass() const {
    // The properties published for this object are those of Te3DLDrawGrid's class.
    return Te3DLDrawGrid::StaticClass();
}

QWidget* Te3DrawGrid::CreatePeer(QWidget* parentWidget) {
    return new TGridPeer(parentWidget, this);
}

void Te3DrawGrid::UpdatePeer() {
    TCustomControl::UpdatePeer();
    UpdateScrollBars();
    Repaint();
}

void Te3DrawGrid::BoundsChanged() {
    TCustomControl::BoundsChanged();
    UpdateScrollBars();
}

// Negative counts become 0. Existing widths are kept and new columns get the default width.
void Te3DrawGrid::SetColCount(int v) {
    v = std::max(v, 0);
    if (v == ColCount()) return;
    FColWidths.resize(static_cast<size_t>(v), FDefaultColWidth);
    if (FFixedCols > v) FFixedCols = v;
    // Keeps the current column on a column that exists. For example, a count of 3 with 1 fixed
    // column moves column 4 to 2, and a count of 0 gives 0. Shrinking also collapses the selection
    // to the current cell.
    FCurrent.X =
        std::clamp(FCurrent.X, std::min(FFixedCols, std::max(v - 1, 0)), std::max(v - 1, 0));
    FAnchor = FCurrent;
    FLeftCol = std::clamp(FLeftCol, FFixedCols, std::max(FFixedCols, MaxLeftCol()));
    // Reports OnColumnSized for a count change too, since the set of widths changed.
    ColWidthsChanged();
    UpdateScrollBars();
    Invalidate();
    vcl::NotifyAccessible(this, QAccessible::TableModelChanged);
}

void Te3DrawGrid::SetRowCount(int v) {
    v = std::max(v, 0);
    if (v == RowCount()) return;
    // The same rules as SetColCount, for rows and heights, but without a sized event.
    FRowHeights.resize(static_cast<size_t>(v), FDefaultRowHeight);
    if (FFixedRows > v) FFixedRows = v;
    FCurrent.Y =
        std::clamp(FCurrent.Y, std::min(FFixedRows, std::max(v - 1, 0)), std::max(v - 1, 0));
    FAnchor = FCurrent;
    FTopRow = std::clamp(FTopRow, FFixedRows, std::max(FFixedRows, MaxTopRow()));
    UpdateScrollBars();
    Invalidate();
    vcl::NotifyAccessible(this, QAccessible::TableModelChanged);
}

void Te3DrawGrid::SetFixedCols(int v) {
    // At least one column stays scrollable. For example, with 5 columns a request for 9 gives 4.
    v = std::clamp(v, 0, std::max(ColCount() - 1, 0));
    if (v == FFixedCols) return;
    FFixedCols = v;
    // As the class library does: the grid starts again at its first scrollable cell.
    FLeftCol = v;
    FTopRow = FFixedRows;
    // Moves the current cell and the anchor to the first scrollable cell as well.
    FCurrent = FAnchor = {FFixedCols, FFixedRows};
    UpdateScrollBars();
    Invalidate();
}

void Te3DrawGrid::SetFixedRows(int v) {
    v = std::clamp(v, 0, std::max(RowCount() - 1, 0));
    if (v == FFixedRows) return;
    FFixedRows = v;
    // As the class library does: the grid starts again at its first scrollable cell.
    FLeftCol = FFixedCols;
    FTopRow = v;
    FCurrent = FAnchor = {FFixedCols, FFixedRows};
    UpdateScrollBars();
    Invalidate();
}

void Te3DrawGrid::SetDefaultColWidth(int v) {
    FDefaultColWidth = std::max(v, 0);
    // Overwrites every column's width, including widths set one by one.
    std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
    ColWidthsChanged();
    Invalidate();
}

void Te3DrawGrid::SetDefaultRowHeight(int v) {
    // Row heights are kept at 1 or more.
    FDefaultRowHeight = std::max(v, 1);
    std::fill(FRowHeights.begin(), FRowHeights.end(), FDefaultRowHeight);
    RowHeightsChanged();
    UpdateScrollBars();
    Invalidate();
}

void Te3DrawGrid::SetGridLineWidth(int v) {
    FGridLineWidth = std::max(v, 0);
    Invalidate();
}

int Te3DrawGrid::ColWidth(int col) const {
    // A column outside the grid reads as the default width.
    return col >= 0 && col < ColCount() ? FColWidths[static_cast<size_t>(col)] : FDefaultColWidth;
}

void Te3DrawGrid::SetColWidth(int col, int w) {
    // An index outside the grid is ignored. An equal width fires nothing.
    if (col < 0 || col >= ColCount()) return;
    w = std::max(w, 0);
    if (FColWidths[static_cast<size_t>(col)] == w) return;
    FColWidths[static_cast<size_t>(col)] = w;
    ColWidthsChanged();
    UpdateScrollBars();
    Invalidate();
}

int Te3DrawGrid::RowHeight(int row) const {
    return row >= 0 && row < RowCount() ? FRowHeights[static_cast<size_t>(row)] : FDefaultRowHeight;
}

void Te3DrawGrid::SetRowHeight(int row, int h) {
    if (row < 0 || row >= RowCount()) return;
    // Unlike SetColWidth, this sets the height and reports it even when it is unchanged.
    StoreRowHeight(row, h);
    RowHeightsChanged();
    Invalidate();
}

// Stores the height without any event, scroll bar update or repaint. Callers that set many rows
// finish with their own notification.
void Te3DrawGrid::StoreRowHeight(int row, int h) {
    if (row < 0 || row >= RowCount()) return;
    FRowHeights[static_cast<size_t>(row)] = std::max(h, 0);
}

void Te3DrawGrid::SetOptions(int v) {
    FOptions = v;
    Invalidate();
}

void Te3DrawGrid::SetFixedColor(vcl::TColor c) {
    FFixedColor = c;
    Invalidate();
}

void Te3DrawGrid::SetScrollBars(int v) {
    FScrollBars = v;
    UpdateScrollBars();
    Invalidate();
}

void Te3DrawGrid::SetBorderStyle(int v) {
    FBorderStyle = v;
    UpdateScrollBars();
    Invalidate();
}

int Te3DrawGrid::VertLineWidth() const {
    // Either vertical line option gives every column, fixed or scrollable, a line of
    // FGridLineWidth. For example, with width 1 and only goFixedVertLine, scrollable columns still
    // take 1 pixel each.
    return HasOption(goVertLine | goFixedVertLine) ? FGridLineWidth : 0;
}

int Te3DrawGrid::HorzLineWidth() const {
    return HasOption(goHorzLine | goFixedHorzLine) ? FGridLineWidth : 0;
}

// The pixel width of the fixed columns with the line after each one. Two fixed columns of 64 with
// line width 1 give 130.
int Te3DrawGrid::FixedWidthPx() const {
    int w = 0;
    for (int c = 0; c < FFixedCols; ++c) w += ColWidth(c) + VertLineWidth();
    return w;
}

int Te3DrawGrid::FixedHeightPx() const {
    int h = 0;
    for (int r = 0; r < FFixedRows; ++r) h += RowHeight(r) + HorzLineWidth();
    return h;
}

// Needed only when the bar style allows it and the rows, lines included, overflow the height
// inside the border. The sum stops at the first overflow and uses 64 bits for very many rows.
bool Te3DrawGrid::NeedsVertBar() const {
    if (FScrollBars != gsbVertical && FScrollBars != gsbBoth) return false;
    int avail = FHeight - 2 * BorderSize();
    int64_t h = 0;
    for (int r = 0; r < RowCount(); ++r) {
        h += RowHeight(r) + HorzLineWidth();
        if (h > avail) return true;
    }
    return false;
}

bool Te3DrawGrid::NeedsHorzBar() const {
    if (FScrollBars != gsbHorizontal && FScrollBars != gsbBoth) return false;
    // The vertical bar's width is taken first. NeedsVertBar does not ask about the horizontal bar,
    // so the two never call each other in a loop.
    int avail = FWidth - 2 * BorderSize() - (NeedsVertBar() ? kScrollBarSize : 0);
    int64_t w = 0;
    for (int c = 0; c < ColCount(); ++c) w += ColWidth(c) + VertLineWidth();
    return w > avail;
}

int Te3DrawGrid::ClientWidth() const {
    // Never negative, however small the control is.
    return std::max(0, FWidth - 2 * BorderSize() - (NeedsVertBar() ? kScrollBarSize : 0));
}

int Te3DrawGrid::ClientHeight() const {
    return std::max(0, FHeight - 2 * BorderSize() - (NeedsHorzBar() ? kScrollBarSize : 0));
}

// The smallest top row that still fills the client area with the last rows. For example, with 60
// pixels available, 10 rows of 24 plus a 1-pixel line and 1 fixed row, rows 9 and 8 use 50 pixels
// and row 7 overflows, so the result is 8. When every row fits, it is FFixedRows.
int Te3DrawGrid::MaxTopRow() const {
    int avail = ClientHeight() - FixedHeightPx();
    int top = RowCount() - 1;
    int used = 0;
    while (top >= FFixedRows) {
        used += RowHeight(top) + HorzLineWidth();
        if (used > avail) break;
        --top;
    }
    return std::max(FFixedRows, std::min(top + 1, RowCount() - 1));
}

int Te3DrawGrid::MaxLeftCol() const {
    int avail = ClientWidth() - FixedWidthPx();
    int left = ColCount() - 1;
    int used = 0;
    while (left >= FFixedCols) {
        used += ColWidth(left) + VertLineWidth();
        if (used > avail) break;
        --left;
    }
    return std::max(FFixedCols, std::min(left + 1, ColCount() - 1));
}

// Counts the columns from FLeftCol that fit wholly, ignoring the line after the last one. At least
// 1 while any scrollable column exists, so paging and clamping always move.
int Te3DrawGrid::VisibleColCount() const {
    int avail = ClientWidth(), x = FixedWidthPx(), n = 0;
    for (int c = FLeftCol; c < ColCount(); ++c) {
        x += ColWidth(c);
        if (x > avail) break;
        x += VertLineWidth();
        ++n;
    }
    return std::max(n, ColCount() > FFixedCols ? 1 : 0);
}

int Te3DrawGrid::VisibleRowCount() const {
    int avail = ClientHeight(), y = FixedHeightPx(), n = 0;
    for (int r = FTopRow; r < RowCount(); ++r) {
        y += RowHeight(r);
        if (y > avail) break;
        y += HorzLineWidth();
        ++n;
    }
    return std::max(n, RowCount() > FFixedRows ? 1 : 0);
}

// The vertical bar's need is tracked even without a peer, because it changes ClientWidth and the
// grid reports that through ClientWidthChanged.
void Te3DrawGrid::UpdateScrollBars() {
    if (NeedsVertBar() != FVertBarNeeded) {
        FVertBarNeeded = !FVertBarNeeded;
        ClientWidthChanged();
    }
    TGridPeer* peer = PeerOf(this);
    if (!peer) return;
    bool v = NeedsVertBar(), h = NeedsHorzBar();
    int b = BorderSize();
    // Syncing stops the bars' valueChanged handlers from scrolling the grid while the range and
    // value are written.
    peer->Syncing = true;
    peer->VBar->setVisible(v);
    peer->HBar->setVisible(h);
    if (v) {
        // The vertical bar runs down the right edge inside the border, only as tall as the client
        // area. This leaves the corner free when both bars show.
        peer->VBar->setGeometry(FWidth - b - kScrollBarSize, b, kScrollBarSize, ClientHeight());
        // The range is the valid top rows and a page is the rows that fit wholly. The horizontal
        // bar below does the same for columns.
        peer->VBar->setRange(FFixedRows, MaxTopRow());
        peer->VBar->setPageStep(std::max(1, VisibleRowCount()));
        peer->VBar->setValue(FTopRow);
    }
    if (h) {
        peer->HBar->setGeometry(b, FHeight - b - kScrollBarSize, ClientWidth(), kScrollBarSize);
        peer->HBar->setRange(FFixedCols, MaxLeftCol());
        peer->HBar->setPageStep(std::max(1, VisibleColCount()));
        peer->HBar->setValue(FLeftCol);
    }
    peer->Syncing = false;
}

void Te3DrawGrid::SetTopRow(int v) {
    // Clamped to the valid range. Only a real change fires TopLeftChanged.
    v = std::clamp(v, FFixedRows, std::max(FFixedRows, MaxTopRow()));
    if (v == FTopRow) return;
    FTopRow = v;
    TopLeftChanged();
}

void Te3DrawGrid::SetLeftCol(int v) {
    v = std::clamp(v, FFixedCols, std::max(FFixedCols, MaxLeftCol()));
    if (v == FLeftCol) return;
    FLeftCol = v;
    TopLeftChanged();
}

// Ends a fixed-cell button press. The mouse grab is released only if the peer holds it, and a
// repaint happens only if the cell was drawn pressed.
void Te3DrawGrid::StopTracking() {
    if (!FTracking) return;
    FTracking = false;
    if (QWidget* w = PeerIfAny(); w && QWidget::mouseGrabber() == w) w->releaseMouse();
    if (FPressed) {
        FPressed = false;
        Invalidate();
    }
}

// Scrolling ends a button press, resyncs the bars, repaints, then fires OnTopLeftChanged.
void Te3DrawGrid::TopLeftChanged() {
    StopTracking();
    UpdateScrollBars();
    Invalidate();
    FireNotify("ONTOPLEFTCHANGED");
}

// In cell coordinates, with inclusive corners.
QRect Te3DrawGrid::Selection() const {
    // Row select spans from the first scrollable column to the last, over the rows between the
    // anchor and the current cell.
    if (HasOption(goRowSelect))
        return QRect(QPoint(FFixedCols, std::min(FAnchor.Y, FCurrent.Y)),
                     QPoint(ColCount() - 1, std::max(FAnchor.Y, FCurrent.Y)));
    if (HasOption(goRangeSelect))
        return QRect(QPoint(std::min(FAnchor.X, FCurrent.X), std::min(FAnchor.Y, FCurrent.Y)),
                     QPoint(std::max(FAnchor.X, FCurrent.X), std::max(FAnchor.Y, FCurrent.Y)));
    return QRect(QPoint(FCurrent.X, FCurrent.Y), QPoint(FCurrent.X, FCurrent.Y));
}

bool Te3DrawGrid::SelectCell(int col, int row) {
    // OnSelectCell may veto the cell. With no handler every cell is allowed.
    bool can = true;
    if (auto h = EventHandler<TSelectCellEvent>("ONSELECTCELL")) {
        TSelectCellEvent fn = *h;
        fn(this, col, row, can);
    }
    return can;
}

// Ignores cells outside the grid. A vetoed cell leaves the current cell, the anchor and the view
// as they were.
void Te3DrawGrid::MoveCurrent(int col, int row, bool moveAnchor, bool show) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
    if (!SelectCell(col, row)) return;
    FCurrent = {col, row};
    // The anchor follows unless range selection is on and the caller keeps it, which lets the
    // selection grow.
    if (moveAnchor || !HasOption(goRangeSelect)) {
        FAnchor = FCurrent;
        if (HasOption(goRowSelect)) FAnchor.X = ColCount() - 1;
    }
    // With row select the anchor's column is the last column and the current column is the first
    // scrollable one, so Selection covers whole rows. SelectCell was asked about the original
    // column.
    if (HasOption(goRowSelect)) FCurrent.X = FFixedCols;
    if (show) ClampInView();
    Invalidate();
    vcl::NotifyAccessible(this, QAccessible::Focus);
}

void Te3DrawGrid::ClampInView() {
    // A current cell on a fixed row or column never scrolls the grid.
    if (FCurrent.Y >= FFixedRows) {
        // Scrolls the least needed. For example, with top row 5, 4 visible rows and current row
        // 10, the top becomes 7 and rows 7 to 10 show.
        if (FCurrent.Y < FTopRow)
            SetTopRow(FCurrent.Y);
        else if (FCurrent.Y >= FTopRow + VisibleRowCount())
            SetTopRow(FCurrent.Y - VisibleRowCount() + 1);
    }
    if (FCurrent.X >= FFixedCols && !HasOption(goRowSelect)) {
        if (FCurrent.X < FLeftCol)
            SetLeftCol(FCurrent.X);
        else if (FCurrent.X >= FLeftCol + VisibleColCount())
            SetLeftCol(FCurrent.X - VisibleColCount() + 1);
    }
}

void Te3DrawGrid::FocusCell(int col, int row, bool moveAnchor) {
    MoveCurrent(col, row, moveAnchor, true);
    // OnClick fires after the move whether or not MoveCurrent accepted the cell.
    Click();
}

void Te3DrawGrid::SetCol(int v) {
    // Moving the column or row this way resets the anchor; an unchanged value does nothing.
    if (v != FCurrent.X) FocusCell(v, FCurrent.Y, true);
}

void Te3DrawGrid::SetRow(int v) {
    if (v != FCurrent.Y) FocusCell(FCurrent.X, v, true);
}

QRect Te3DrawGrid::CurrentCellRect() const {
    QRect r = CellRect(Col(), Row());
    // With row select, a current column that is scrolled away falls back to the first visible
    // scrollable cell of the row.
    if (r.isEmpty() && HasOption(goRowSelect)) r = CellRect(std::max(FLeftCol, FFixedCols), Row());
    r &= QRect(0, 0, ClientWidth(), ClientHeight());
    // Clipped to the client area and shifted by the border into the peer's coordinates. A cell
    // that is not visible gives a null rect.
    return r.isEmpty() ? QRect() : r.translated(BorderSize(), BorderSize());
}

// Fixed cells are placed from the left or top edge. Scrollable ones are placed after the fixed
// band, starting at FLeftCol or FTopRow.
QRect Te3DrawGrid::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
    int x;
    if (col < FFixedCols) {
        x = 0;
        for (int c = 0; c < col; ++c) x += ColWidth(c) + VertLineWidth();
    } else {
        // A scrolled-out cell, to the left of FLeftCol or above FTopRow, has no rect.
        if (col < FLeftCol) return {};
        x = FixedWidthPx();
        for (int c = FLeftCol; c < col; ++c) {
            x += ColWidth(c) + VertLineWidth();
            if (x > ClientWidth()) return {};
        }
    }
    int y;
    if (row < FFixedRows) {
        y = 0;
        for (int r = 0; r < row; ++r) y += RowHeight(r) + HorzLineWidth();
    } else {
        if (row < FTopRow) return {};
        y = FixedHeightPx();
        for (int r = FTopRow; r < row; ++r) {
            y += RowHeight(r) + HorzLineWidth();
            if (y > ClientHeight()) return {};
        }
    }
    // A cell that starts inside the client area keeps its full width and height even when it runs
    // past the edge.
    if (x > ClientWidth() || y > ClientHeight()) return {};
    return QRect(x, y, ColWidth(col), RowHeight(row));
}

void Te3DrawGrid::MouseToCell(int x, int y, int& col, int& row) const {
    TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

// Each axis is -1 outside the client area or past the last cell. The line pixels after a cell
// count as that cell.
TGridCoord Te3DrawGrid::MouseCoord(int x, int y) const {
    TGridCoord c{-1, -1};
    if (x >= 0 && x < ClientWidth()) {
        int pos = 0;
        int col = 0;
        for (; col < FFixedCols; ++col) {
            pos += ColWidth(col) + VertLineWidth();
            if (x < pos) break;
        }
        // A hit in the fixed band is returned directly. Otherwise the scan continues from FLeftCol
        // at the fixed band's right edge.
        if (col < FFixedCols) {
            c.X = col;
        } else {
            for (col = FLeftCol; col < ColCount(); ++col) {
                pos += ColWidth(col) + VertLineWidth();
                if (x < pos) {
                    c.X = col;
                    break;
                }
            }
        }
    }
    if (y >= 0 && y < ClientHeight()) {
        int pos = 0;
        int row = 0;
        for (; row < FFixedRows; ++row) {
            pos += RowHeight(row) + HorzLineWidth();
            if (y < pos) break;
        }
        if (row < FFixedRows) {
            c.Y = row;
        } else {
            for (row = FTopRow; row < RowCount(); ++row) {
                pos += RowHeight(row) + HorzLineWidth();
                if (y < pos) {
                    c.Y = row;
                    break;
                }
                // Stops once past the visible rows, so a row below the client area is never
                // reported.
                if (pos > ClientHeight()) break;
            }
        }
    }
    return c;
}

// Only in the fixed-row band and with column sizing on. A column's hit zone runs from 3 pixels
// inside its right edge to 2 pixels past its line. For example, column 0 of width 64 with a
// 1-pixel line is hit for x from 61 to 67.
int Te3DrawGrid::SizingColumnAt(int x, int y) const {
    if (!HasOption(goColSizing) || y < 0 || y >= FixedHeightPx()) return -1;
    int pos = 0;
    auto test = [&](int col) -> bool {
        pos += ColWidth(col);
        return x >= pos - 3 && x <= pos + VertLineWidth() + 2;
    };
    for (int c = 0; c < FFixedCols; ++c) {
        if (test(c)) return c;
        pos += VertLineWidth();
    }
    // The scrollable columns from FLeftCol are tested only while their edge is inside the client
    // width.
    for (int c = FLeftCol; c < ColCount() && pos <= ClientWidth(); ++c) {
        if (test(c)) return c;
        pos += VertLineWidth();
    }
    return -1;
}

bool Te3DrawGrid::IsActiveControl() const {
    // On a form, only the form's active control counts. Without a form, the peer's focus is used.
    if (vcl::TCustomForm* f = ParentForm()) return f->ActiveControl() == this;
    const QWidget* p = PeerIfAny();
    return p && p->hasFocus();
}

void Te3DrawGrid::Click() {
    FireNotify("ONCLICK");
}

void Te3DrawGrid::DblClick() {
    FireNotify("ONDBLCLICK");
}

void Te3DrawGrid::ColWidthsChanged() {
    // A size change ends a fixed-cell button press before OnColumnSized fires.
    StopTracking();
    FireNotify("ONCOLUMNSIZED");
}

void Te3DrawGrid::RowHeightsChanged() {
    StopTracking();
    FireNotify("ONROWSIZED");
}

void Te3DrawGrid::ColumnMoved(int from, int to) {
    if (auto h = EventHandler<TMovedEvent>("ONCOLUMNMOVED")) {
        TMovedEvent fn = *h;
        fn(this, from, to);
    }
}

void Te3DrawGrid::DrawCell(int col, int row, const QRect& rect, int state) {
    if (auto h = EventHandler<TDrawCellEvent>("ONDRAWCELL")) {
        TDrawCellEvent fn = *h;
        fn(this, col, row, rect, state);
    }
}

void Te3DrawGrid::PaintClient(QPainter& p) {
    // The whole client area is filled with the grid colour first, so any gap, such as a grid line,
    // shows it.
    p.fillRect(QRect(0, 0, ClientWidth(), ClientHeight()), vcl::ColorToQColor(Color()));
    // The canvas has a painter only during this call, so drawing through it outside a paint does
    // nothing.
    FCanvas.Painter = &p;
    int y = 0;
    for (int r = 0; r < RowCount() && y < ClientHeight(); ++r) {
        // After the last fixed row the loop jumps to FTopRow, so scrolled-away rows are skipped.
        // The same jump happens for columns at FFixedCols. With no fixed rows the loop starts at
        // FTopRow.
        if (r == FFixedRows) r = FTopRow;
        if (r >= RowCount()) break;
        int x = 0;
        for (int c = 0; c < ColCount() && x < ClientWidth(); ++c) {
            if (c == FFixedCols) c = FLeftCol;
            if (c >= ColCount()) break;
            QRect cell(x, y, ColWidth(c), RowHeight(r));
            bool fixed = c < FFixedCols || r < FFixedRows;
            FCanvas.BrushColor = fixed ? FFixedColor : Color();
            FCanvas.FillRect(cell);
            // Each cell is filled with the fixed or grid colour, then offered to OnDrawCell. The
            // state passed is gdFixed for fixed cells and 0 otherwise.
            DrawCell(c, r, cell, fixed ? gdFixed : 0);
            x += ColWidth(c) + VertLineWidth();
        }
        y += RowHeight(r) + HorzLineWidth();
    }
    FCanvas.Painter = nullptr;
}

// ---- mouse and keys -----------------------------------------------------------------------

void Te3DrawGrid::GridMouseDown(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    // Any open editor is closed and its text written back before the press is handled.
    HideEditor(true);
    if (CanFocus() && !Focused()) {
        try {
            SetFocus();
        } catch (const vcl::EVclError&) {
        }
        // A press that did not make the grid the form's active control is dropped.
        if (vcl::TCustomForm* f = ParentForm(); f && f->ActiveControl() != this) return;
    }
    if (b == vcl::mbLeft && (s & vcl::ssDouble)) {
        TGridCoord c = MouseCoord(x, y);
        // A double click reports OnDblClick and nothing else, unless it lands on a fixed cell
        // acting as a button. There it goes on as a single press.
        if (!(FFixedButtons && (c.X < FFixedCols || c.Y < FFixedRows))) {
            DblClick();
            return;
        }
        s &= ~vcl::ssDouble;
    }
    // A press on a column edge always starts sizing, even on a fixed cell acting as a button.
    if (SizingColumnAt(x, y) >= 0) {
        LibraryMouseDown(b, s, x, y);
        return;
    }
    TGridCoord c = MouseCoord(x, y);
    const bool onFixed = c.X >= 0 && c.Y >= 0 && (c.X < FFixedCols || c.Y < FFixedRows);
    if (FFixedButtons && onFixed && b == vcl::mbRight && HasOption(goRowMoving | goColMoving)) {
        // A right-button press on a fixed cell moves rows or columns as the left button does.
        FSwapped = true;
        // The peer grabs the mouse so that the right-button release comes back here and can be
        // turned into a left release.
        if (QWidget* w = PeerIfAny()) w->grabMouse();
        LibraryMouseDown(vcl::mbLeft, s, x, y);
        return;
    }
    if (FFixedButtons && b == vcl::mbLeft && onFixed) {
        // OnCheckButton may refuse the cell, and a refused press beeps.
        if (MayActAsButton(c)) {
            FTracking = true;
            FPressedCell = c;
            TrackButton(x, y);
        } else {
            QApplication::beep();
        }
        return;
    }
    LibraryMouseDown(b, s, x, y);
}

bool Te3DrawGrid::MayActAsButton(TGridCoord c) {
    // A cell that is not fixed never acts as a button.
    if (!(c.X < FFixedCols || c.Y < FFixedRows)) return false;
    bool enabled = true;
    if (auto h = EventHandler<TSelectCellEvent>("ONCHECKBUTTON")) {
        TSelectCellEvent fn = *h;
        fn(this, c.X, c.Y, enabled);
    }
    return enabled;
}

void Te3DrawGrid::TrackButton(int x, int y) {
    // Drawn pressed only while the pointer is inside the client area over the cell first pressed.
    // A repaint happens only when that changes.
    bool inside = x >= 0 && y >= 0 && x < ClientWidth() && y < ClientHeight();
    bool pressed = inside && MouseCoord(x, y) == FPressedCell;
    if (pressed != FPressed) {
        FPressed = pressed;
        Invalidate();
    }
}

// Only the left button starts sizing, column moving or selecting. Every press ends with the base
// class MouseDown, so OnMouseDown always fires.
void Te3DrawGrid::LibraryMouseDown(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    if (b == vcl::mbLeft) {
        int sizing = SizingColumnAt(x, y);
        if (sizing >= 0) {
            FGridState = gsColSizing;
            FSizingIndex = sizing;
            FSizingPos = x;
        } else {
            TGridCoord c = MouseCoord(x, y);
            // A press in the fixed rows above a scrollable column starts moving that column.
            if (HasOption(goColMoving) && c.Y >= 0 && c.Y < FFixedRows && c.X >= FFixedCols) {
                FGridState = gsColMoving;
                FMoveIndex = FMovePos = c.X;
            } else if (c.X >= FFixedCols && c.Y >= FFixedRows) {
                // Shift with range selection moves only the anchor. In this grid the anchor is the
                // end that moves, while the current cell stays put.
                if ((s & vcl::ssShift) && HasOption(goRangeSelect)) {
                    FAnchor = c;
                    Invalidate();
                } else {
                    MoveCurrent(c.X, c.Y, true, true);
                }
                FGridState = gsSelecting;
            } else if (c.X >= 0 && c.Y >= FFixedRows && c.Y < RowCount()) {
                // A press on a row's fixed cell (its check box or marker) makes that row
                // current as a press on its other cells does, so that whoever handles the
                // press reads the row pressed; the current column stays.
                MoveCurrent(std::max(FCurrent.X, FFixedCols), c.Y, true, true);
                FGridState = gsSelecting;
            }
        }
    }
    TControl::MouseDown(b, s, x, y);
}

// Tracks a fixed-cell button press first, then does what the grid state needs. Every move ends
// with the base class MouseMove.
void Te3DrawGrid::GridMouseMove(vcl::TShiftState s, int x, int y) {
    if (FTracking) TrackButton(x, y);
    switch (FGridState) {
        case gsSelecting: {
            TGridCoord c = MouseCoord(x, y);
            if (c.X >= FFixedCols && c.Y >= FFixedRows) {
                // Dragging in range mode stretches the selection by moving the anchor. Otherwise
                // the current cell follows the pointer.
                if (HasOption(goRangeSelect)) {
                    FAnchor = c;
                    Invalidate();
                } else if (!(c == FCurrent)) {
                    MoveCurrent(c.X, c.Y, true, true);
                }
            }
            break;
        }
        case gsColSizing: {
            // The column's left edge comes from its rect. A scrolled-out column falls back to the
            // sum of the fixed columns before it.
            QRect r = CellRect(FSizingIndex, 0);
            int left = r.isNull() ? 0 : r.left();
            if (r.isNull()) {
                int pos = 0;
                for (int c = 0; c < FSizingIndex && c < FFixedCols; ++c)
                    pos += ColWidth(c) + VertLineWidth();
                left = pos;
            }
            // The sizing state is put back after SetColWidth and the events it fires, so the drag
            // continues. For example, with a left edge of 65 and x at 130 the width becomes 65.
            // The width is never less than 1.
            TGridState keep = FGridState;
            SetColWidth(FSizingIndex, std::max(1, x - left));
            FGridState = keep;
            FSizingPos = x;
            break;
        }
        default:
            if (QWidget* w = PeerIfAny())
                w->setCursor(SizingColumnAt(x, y) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
            break;
    }
    TControl::MouseMove(s, x, y);
}

void Te3DrawGrid::GridMouseUp(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    if (FTracking) {
        TrackButton(x, y);
        // A click needs the release over the pressed cell, and that cell must still be within the
        // counts.
        bool click = FPressed && FPressedCell.X < ColCount() && FPressedCell.Y < RowCount();
        TGridCoord cell = FPressedCell;
        FTracking = false;
        FPressed = false;
        FPressedCell = {-1, -1};
        Invalidate();
        if (click)
            if (auto h = EventHandler<TDLCellEvent>("ONFIXEDCELLCLICK")) {
                TDLCellEvent fn = *h;
                fn(this, cell.X, cell.Y);
            }
    }
    // The release of a swapped press drops the peer's grab and is reported as the left button.
    if (FSwapped && b == vcl::mbRight) {
        // The end of a swapped press: the class library sees the left button.
        FSwapped = false;
        if (QWidget* w = PeerIfAny(); w && QWidget::mouseGrabber() == w) w->releaseMouse();
        b = vcl::mbLeft;
    }
    LibraryMouseUp(b, s, x, y);
}

void Te3DrawGrid::LibraryMouseUp(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    switch (FGridState) {
        case gsSelecting:
            // The last move settles the selection at the release point, and OnClick follows.
            GridMouseMove(s, x, y);
            Click();
            break;
        case gsColMoving:
            // Moves the width entry from FMoveIndex to FMovePos and reports the move. Equal or
            // out-of-range positions do nothing.
            if (FMovePos != FMoveIndex && FMoveIndex >= 0 && FMovePos >= 0 &&
                FMoveIndex < ColCount() && FMovePos < ColCount()) {
                int w = FColWidths[static_cast<size_t>(FMoveIndex)];
                FColWidths.erase(FColWidths.begin() + FMoveIndex);
                FColWidths.insert(FColWidths.begin() + FMovePos, w);
                ColumnMoved(FMoveIndex, FMovePos);
                Invalidate();
            }
            break;
        default:
            break;
    }
    // Every release returns the grid to its normal state and then reaches the base class MouseUp.
    FGridState = gsNormal;
    TControl::MouseUp(b, s, x, y);
}

void Te3DrawGrid::GridKeyDown(uint16_t& key, vcl::TShiftState s) {
    // With editing on, the key after VK_F1 or Return opens the editor and does not move the
    // current cell.
    if (HasOption(goEditing) && (key == vcl::VK_F1 + 1 || key == vcl::VK_RETURN)) {
        ShowEditor();
        return;
    }
    TGridCoord n = FCurrent;
    const bool ctrl = s & vcl::ssCtrl;
    switch (key) {
        case vcl::VK_UP:
            --n.Y;
            break;
        case vcl::VK_DOWN:
            ++n.Y;
            break;
        case vcl::VK_LEFT:
            // With row select, Left and Right scroll the columns instead of moving the current
            // column.
            if (HasOption(goRowSelect))
                SetLeftCol(FLeftCol - 1);
            else
                --n.X;
            break;
        case vcl::VK_RIGHT:
            if (HasOption(goRowSelect))
                SetLeftCol(FLeftCol + 1);
            else
                ++n.X;
            break;
        case vcl::VK_PRIOR:
            // A page is the number of rows that fit wholly, at least 1. For example, from row 3
            // with 4 visible rows, Page Down goes to row 7.
            n.Y -= std::max(1, VisibleRowCount());
            break;
        case vcl::VK_NEXT:
            n.Y += std::max(1, VisibleRowCount());
            break;
        case vcl::VK_HOME:
            // Home and End move by row with Ctrl or row select, and by column otherwise.
            if (ctrl || HasOption(goRowSelect))
                n.Y = FFixedRows;
            else
                n.X = FFixedCols;
            break;
        case vcl::VK_END:
            if (ctrl || HasOption(goRowSelect))
                n.Y = RowCount() - 1;
            else
                n.X = ColCount() - 1;
            break;
        default:
            return;
    }
    // Keeps the target within the scrollable cells. For example, Page Down from row 8 of 10 rows
    // gives 12, clamped to 9.
    n.X = std::clamp(n.X, FFixedCols, std::max(FFixedCols, ColCount() - 1));
    n.Y = std::clamp(n.Y, FFixedRows, std::max(FFixedRows, RowCount() - 1));
    // Shift keeps the anchor only with range selection, which grows the selection.
    if (!(n == FCurrent))
        FocusCell(n.X, n.Y, !((s & vcl::ssShift) && HasOption(goRangeSelect)));
    else if (!(HasOption(goRowSelect) && (key == vcl::VK_LEFT || key == vcl::VK_RIGHT))) {
        // Already there (Home on the first row after the scroll bar moved away, Down on the
        // last row): the key still shows the current cell, as a user who pressed it expects
        // to see where it is, and a screen reader says it again.
        ClampInView();
        // Only Up and Down at an edge raise an alert for assistive tools.
        if (key == vcl::VK_UP || key == vcl::VK_DOWN)
            vcl::NotifyAccessible(this, QAccessible::Alert);
    }
}

bool Te3DrawGrid::PeerEvent(QEvent* e) {
    // Mouse positions are shifted by the border into client coordinates, the ones every grid
    // method uses.
    const int b = BorderSize();
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            int x = static_cast<int>(me->position().x()) - b;
            int y = static_cast<int>(me->position().y()) - b;
            vcl::TShiftState s = vcl::ShiftStateOf(me->modifiers(), me->buttons(),
                                                   e->type() == QEvent::MouseButtonDblClick);
            vcl::TMouseButton btn = vcl::MouseButtonOf(me->button());
            // A double click arrives as a press that carries ssDouble in its shift state.
            if (e->type() == QEvent::MouseMove)
                GridMouseMove(s, x, y);
            else if (e->type() == QEvent::MouseButtonRelease)
                GridMouseUp(btn, s, x, y);
            else
                GridMouseDown(btn, s, x, y);
            return true;
        }
        case QEvent::Leave:
            MouseLeft();
            return vcl::DefaultPeerEvent(this, e);
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(e);
            int d = we->angleDelta().y();
            // Each wheel event scrolls 3 rows, whatever its size. The grid's top row is clamped as
            // usual.
            if (d != 0) SetTopRow(FTopRow + (d > 0 ? -3 : 3));
            return true;
        }
        case QEvent::KeyPress: {
            // The default handling comes first, so a key that handler takes never moves the cell.
            if (vcl::DefaultPeerEvent(this, e)) return true;
            auto* ke = static_cast<QKeyEvent*>(e);
            uint16_t vk = vcl::QtKeyToVirtualKey(ke->key(), ke->modifiers() & Qt::KeypadModifier);
            if (vk == 0) return false;
            GridKeyDown(vk, vcl::ShiftStateOf(ke->modifiers()));
            // Only navigation keys are consumed. Any other key returns false, so Qt passes it on.
            return vk == vcl::VK_UP || vk == vcl::VK_DOWN || vk == vcl::VK_LEFT ||
                   vk == vcl::VK_RIGHT || vk == vcl::VK_PRIOR || vk == vcl::VK_NEXT ||
                   vk == vcl::VK_HOME || vk == vcl::VK_END || vk == 0;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // A focus change cancels a fixed-cell button press, as a cancel-mode message does.
            StopTracking();
            bool r = vcl::DefaultPeerEvent(this, e);
            // OnChangeFocus fires after the default focus handling. The repaint then redraws the
            // focus on the current cell.
            FireNotify("ONCHANGEFOCUS");
            Invalidate();
            return r;
        }
        default:
            return vcl::DefaultPeerEvent(this, e);
    }
}

// ---- the in-place editor --------------------------------------------------------------------

TRxInplaceEdit::TRxInplaceEdit(QWidget* parent, Te3DrawGrid* grid)
    : QLineEdit(parent),
      FGrid(grid),
      FButtonWidth(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)) {
    // Frameless, since it lies over the cell. The button width follows the style's scroll bar
    // width.
    setFrame(false);
    setMouseTracking(true);
    // textEdited fires for typing only, not for setText, so loading a cell's text does not raise
    // OnEditChange.
    QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString&) { Changed(); });
}

TRxInplaceEdit::~TRxInplaceEdit() {
    // Removes the event filter in case the editor is destroyed while its list is open.
    qApp->removeEventFilter(this);
}

Te3DrawGrid* TRxInplaceEdit::LiveGrid() const {
    // The grid while its peer is still the one this editor lives in.
    return parentWidget() && vcl::ControlOfWidget(parentWidget()) == FGrid ? FGrid : nullptr;
}

void TRxInplaceEdit::Changed() {
    if (Te3DrawGrid* g = LiveGrid()) vcl::Guarded([g] { g->EditChanged(); });
}

void TRxInplaceEdit::SetAlignment(TDLAlignment a) {
    if (a == FAlignment) return;
    FAlignment = a;
    // Right and centre map to Qt alignments. Any other value aligns left. The text is always
    // centred vertically.
    const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight
                            : a == taCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    setAlignment(h | Qt::AlignVCenter);
}

void TRxInplaceEdit::SetEditStyle(TEditStyle s) {
    if (s == FEditStyle) return;
    // Any open list closes before the style changes. The pick list is made once and kept for later
    // switches. Only the pick-list style has an active list.
    CloseUp(false);
    FEditStyle = s;
    if (s == esPickList) {
        if (!FPickList) FPickList = std::make_unique<TPopupListbox>(this);
        FActiveList = FPickList.get();
    } else {
        FActiveList = nullptr;
    }
    UpdateMargins();
    update();
}

QRect TRxInplaceEdit::ButtonRect() const {
    if (FEditStyle == esSimple) return {};
    // The button fills the right strip, the full height of the editor.
    return QRect(width() - FButtonWidth, 0, FButtonWidth, height());
}

QRect TRxInplaceEdit::EditRect() const {
    if (FEditStyle == esSimple) return rect();
    return QRect(QPoint(2, 2), QPoint(width() - FButtonWidth - 2 - 1, height() - 1));
}

void TRxInplaceEdit::UpdateMargins() {
    // The right margin keeps the text clear of the button strip.
    if (FEditStyle == esSimple)
        setTextMargins(0, 0, 0, 0);
    else
        setTextMargins(2, 2, FButtonWidth + 2, 0);
}

void TRxInplaceEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    UpdateMargins();
}

void TRxInplaceEdit::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    if (FEditStyle == esSimple) return;
    QPainter p(this);
    const QRect r = ButtonRect();
    auto c = [](vcl::TColor col) { return vcl::ColorToQColor(col); };
    if (FEditStyle == esPickList) {
        // The combo box's drop-down button: inactive without a list, flat and pushed while
        // pressed.
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = r;
        opt.state = QStyle::State_None;
        // The drop-down button looks enabled only while there is a list. The arrow moves one pixel
        // down and right while pressed.
        if (FActiveList) opt.state |= QStyle::State_Enabled;
        if (FPressed)
            opt.state |= QStyle::State_Sunken;
        else
            opt.state |= QStyle::State_Raised;
        opt.features = FPressed ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
        QStyleOption arrow(opt);
        const int off = FPressed ? 1 : 0;
        arrow.rect = r.adjusted(3 + off, 3 + off, -3 + off, -3 + off);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
        return;
    }
    // The ellipsis button: a raised edge (flat while pressed) with three black dots.
    p.fillRect(r, c(vcl::clBtnFace));
    const int x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();
    if (FPressed) {
        p.setPen(c(vcl::clBtnShadow));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        p.setPen(c(vcl::cl3DLight));
        p.drawLine(x0, y0, x1 - 1, y0);
        p.drawLine(x0, y0, x0, y1 - 1);
        p.setPen(c(vcl::cl3DDkShadow));
        p.drawLine(x0, y1, x1, y1);
        p.drawLine(x1, y0, x1, y1);
        p.setPen(c(vcl::clBtnHighlight));
        p.drawLine(x0 + 1, y0 + 1, x1 - 2, y0 + 1);
        p.drawLine(x0 + 1, y0 + 1, x0 + 1, y1 - 2);
        p.setPen(c(vcl::clBtnShadow));
        p.drawLine(x0 + 1, y1 - 1, x1 - 1, y1 - 1);
        p.drawLine(x1 - 1, y0 + 1, x1 - 1, y1 - 1);
    }
    const int off = FPressed ? 1 : 0;
    // The three 2 by 2 dots sit 4 pixels apart around the button centre. For example, a button 17
    // wide at x0 0 gives a centre dot at x 7.
    const int x = x0 + r.width() / 2 - 1 + off;
    const int y = y0 + r.height() / 2 - 1 + off;
    for (int dx : {-4, 0, 4}) p.fillRect(QRect(x + dx, y, 2, 2), Qt::black);
}

void TRxInplaceEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Ctrl+Enter on an ellipsis editor is the button click, and the grid never sees the Enter.
    if (FEditStyle == esEllipsis && enter && (mods & Qt::ControlModifier)) {
        // Ctrl+Enter is the button's click.
        e->accept();
        if (Te3DrawGrid* g = LiveGrid()) vcl::Guarded([g] { g->EditButtonClick(); });
        return;
    }
    if (FEditStyle == esPickList) {
        const bool alt = mods & Qt::AltModifier;
        // With the list open, Enter accepts the selected item and Escape closes the list; both
        // stop there.
        if ((enter || key == Qt::Key_Escape) && !alt && FListVisible) {
            e->accept();
            CloseUp(enter);
            return;
        }
        // Alt+Up and Alt+Down toggle the list. Closing the list this way accepts the selected
        // item.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && alt) {
            e->accept();
            if (FListVisible)
                CloseUp(true);
            else
                DropDown();
            return;
        }
        // While the list is open every other key goes to the list as a new event, which drives its
        // type-ahead and arrows. The editor's text is not touched.
        if (FListVisible && FActiveList) {
            QKeyEvent copy(e->type(), key, mods, e->text(), e->isAutoRepeat(), e->count());
            QCoreApplication::sendEvent(FActiveList, &copy);
            e->accept();
            return;
        }
    }
    // Escape and Enter go to the grid's EditorKey and never reach the line edit.
    if (key == Qt::Key_Escape || enter) {
        if (Te3DrawGrid* g = LiveGrid()) vcl::Guarded([&] { g->EditorKey(key, mods); });
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TRxInplaceEdit::TrackButton(const QPoint& pos) {
    // Pressed only over the button strip and inside the editor. Only the button area is repainted.
    const bool pressed = ButtonRect().contains(pos) && rect().contains(pos);
    if (pressed == FPressed) return;
    FPressed = pressed;
    update(ButtonRect());
}

void TRxInplaceEdit::StopTracking() {
    if (!FTracking) return;
    // A point outside the widget draws the button released.
    TrackButton(QPoint(-1, -1));
    FTracking = false;
}

void TRxInplaceEdit::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton && FEditStyle != esSimple && ButtonRect().contains(pos)) {
        e->accept();
        // A press on the button while the list is open closes the list without accepting.
        if (FListVisible) {
            CloseUp(false);
            return;
        }
        // The press stays with the editor until the release (Qt's implicit grab).
        FTracking = true;
        TrackButton(pos);
        if (FActiveList) DropDown();
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void TRxInplaceEdit::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    setCursor(ButtonRect().contains(pos) ? Qt::ArrowCursor : Qt::IBeamCursor);
    if (FTracking) {
        TrackButton(pos);
        // The list is a separate top-level window, so its geometry is compared with the pointer's
        // global position. Once over it, the list's viewport takes the grab and its own move and
        // release handlers finish the press.
        if (FListVisible && FActiveList && FActiveList->geometry().contains(mapToGlobal(pos))) {
            // Onto the open list: the press is the list's from here on.
            StopTracking();
            FActiveList->FHandedPress = true;
            FActiveList->viewport()->grabMouse();
        }
        e->accept();
        return;
    }
    QLineEdit::mouseMoveEvent(e);
}

void TRxInplaceEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (FTracking) {
        const bool wasPressed = FPressed;
        StopTracking();
        e->accept();
        // An ellipsis click needs the release over the button, the same spot TrackButton reported.
        if (e->button() == Qt::LeftButton && FEditStyle == esEllipsis && wasPressed)
            if (Te3DrawGrid* g = LiveGrid()) vcl::Guarded([g] { g->EditButtonClick(); });
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TRxInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    // Double clicks on the button are swallowed, so they do not select words in the text.
    if (FEditStyle != esSimple && ButtonRect().contains(e->position().toPoint())) {
        e->accept();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(e);
}

void TRxInplaceEdit::focusOutEvent(QFocusEvent* e) {
    // Losing the focus or being hidden closes the list without accepting an item.
    CloseUp(false);
    QLineEdit::focusOutEvent(e);
}

void TRxInplaceEdit::hideEvent(QHideEvent* e) {
    CloseUp(false);
    StopTracking();
    QLineEdit::hideEvent(e);
}

void TRxInplaceEdit::DropDown() {
    if (FListVisible || !FActiveList) return;
    TPopupListbox* list = FActiveList;
    // The list takes the editor's palette and font, so it matches the cell being edited.
    list->setPalette(palette());
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    list->setPalette(pal);
    list->setFont(font());
    // Items starts empty for each drop-down, and the grid's OnGetPickList fills them for the cell
    // being edited.
    list->Items.clear();
    if (Te3DrawGrid* g = LiveGrid()) {
        const TGridCoord cell = g->EditCell();
        vcl::Guarded([&] { g->GetPickList(cell.X, cell.Y, list->Items); });
    }
    // The item equal to the editor's text is the selected one.
    list->ItemIndex = -1;
    const std::string current = text().toStdString();
    // The exact match is selected. With no match nothing is selected.
    for (size_t i = 0; i < list->Items.size(); ++i)
        if (list->Items[i] == current) {
            list->ItemIndex = static_cast<int>(i);
            break;
        }
    list->LoadItems();
    // The frame on each side plus the one-pixel viewport margin. For example, a frame width of 1
    // gives 4 pixels in all.
    const int frame = 2 * (list->frameWidth() + 1);
    const int w = list->ListWidth(width() - frame, QFontMetrics(font()), FButtonWidth) + frame;
    list->setVerticalScrollBarPolicy(list->ShowsScrollBar() ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
    list->setFixedSize(w, list->ListHeight());
    const QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
    QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
    const int screenBottom =
        sc ? sc->geometry().bottom() + 1 : onScreen.bottom() + 1 + list->ListHeight();
    list->move(list->DropPosition(onScreen, screenBottom));
    FListVisible = true;
    // A press anywhere but in the editor or its list cancels the list, as a cancel-mode
    // message does.
    qApp->installEventFilter(this);
    list->show();
    update();
}

void TRxInplaceEdit::CloseUp(bool accept) {
    if (!FListVisible || !FActiveList) return;
    TPopupListbox* list = FActiveList;
    // Steps in this order: stop watching presses, drop any grab the list holds, end the hand-off
    // and any button tracking, then read the selection before hiding the list.
    qApp->removeEventFilter(this);
    if (QWidget* grabber = QWidget::mouseGrabber();
        grabber && (grabber == list || grabber == list->viewport()))
        grabber->releaseMouse();
    list->FHandedPress = false;
    StopTracking();
    const std::string item = list->SelectedText();
    list->hide();
    FListVisible = false;
    update();
    if (accept && list->ItemIndex >= 0) {
        Te3DrawGrid* g = LiveGrid();
        // Accepting writes the item only when the grid allows changes. Changed is called by hand
        // because setText raises no textEdited.
        if (g && g->CanEditModify()) {
            setText(QString::fromStdString(item));
            selectAll();
            Changed();
        }
    }
}

bool TRxInplaceEdit::eventFilter(QObject* watched, QEvent* e) {
    if (FListVisible && FActiveList && e->type() == QEvent::MouseButtonPress &&
        watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        const bool ours =
            w == this || isAncestorOf(w) || w == FActiveList || FActiveList->isAncestorOf(w);
        // A press anywhere outside the editor and its list closes the list. The press still goes
        // on to its own widget.
        if (!ours) CloseUp(false);
    }
    return QLineEdit::eventFilter(watched, e);
}

TEditStyle Te3DrawGrid::GetEditStyle(int col, int row) {
    TEditStyle style = esSimple;
    if (auto h = EventHandler<TGetEditStyleEvent>("ONGETEDITSTYLE")) {
        TGetEditStyleEvent fn = *h;
        fn(this, col, row, style);
    }
    // A handler's value outside the known styles is clamped into range.
    return std::clamp(style, esSimple, esPickList);
}

TDLAlignment Te3DrawGrid::GetEditAlign(int col, int row) {
    TDLAlignment a = taLeftJustify;
    if (auto h = EventHandler<TGetEditAlignEvent>("ONGETEDITALIGN")) {
        TGetEditAlignEvent fn = *h;
        fn(this, col, row, a);
    }
    // Out-of-range alignments from the handler are clamped as well.
    return std::clamp(a, taLeftJustify, taCenter);
}

void Te3DrawGrid::GetPickList(int col, int row, std::vector<std::string>& pickList) {
    if (auto h = EventHandler<TGetPicklistEvent>("ONGETPICKLIST")) {
        TGetPicklistEvent fn = *h;
        // The handler adds to the list it is given. DropDown clears the list before this call.
        fn(this, col, row, pickList);
    }
}

void Te3DrawGrid::EditButtonClick() {
    FireNotify("ONEDITBUTTONCLICK");
}

void Te3DrawGrid::EditChanged() {
    FireNotify("ONEDITCHANGE");
}

bool Te3DrawGrid::EditorShowing() const {
    return FInplace && !FInplace->isHidden();
}

void Te3DrawGrid::ShowEditor() {
    // Opens the editor only with editing on, and only on a scrollable cell.
    if (!HasOption(goEditing) || FCurrent.X < FFixedCols || FCurrent.Y < FFixedRows) return;
    bool allow = true;
    if (auto h = EventHandler<TSelectCellEvent>("ONSHOWEDITOR")) {
        TSelectCellEvent fn = *h;
        fn(this, FCurrent.X, FCurrent.Y, allow);
    }
    if (!allow) return;
    QWidget* peer = Peer();
    if (!peer) return;
    // The editor is made once, as a child of the peer, and reused for every cell.
    if (!FInplace) FInplace = new TRxInplaceEdit(peer, this);
    auto* line = static_cast<TRxInplaceEdit*>(FInplace);
    // A list dropped down for the cell before is closed; the cell's alignment and style come
    // first, then its text (which raises no change).
    line->CloseUp(false);
    FEditCell = FCurrent;
    line->SetAlignment(GetEditAlign(FCurrent.X, FCurrent.Y));
    line->SetEditStyle(GetEditStyle(FCurrent.X, FCurrent.Y));
    std::string text;
    if (auto h = EventHandler<TGetEditEvent>("ONGETEDITTEXT")) {
        TGetEditEvent fn = *h;
        fn(this, FCurrent.X, FCurrent.Y, text);
    }
    // 32767 unless OnGetEditLimit changes it. A negative limit becomes 0.
    int maxLength = 32767;
    if (auto h = EventHandler<TEditLimitEvent>("ONGETEDITLIMIT")) {
        TEditLimitEvent fn = *h;
        fn(this, maxLength);
    }
    line->setMaxLength(std::max(0, maxLength));
    line->setText(QString::fromStdString(text));
    FEditCell = FCurrent;
    QRect r = CellRect(FCurrent.X, FCurrent.Y);
    // The editor covers the cell's rect, shifted by the border into the peer's coordinates, and
    // takes the focus.
    line->setGeometry(r.translated(BorderSize(), BorderSize()));
    line->show();
    line->setFocus();
}

void Te3DrawGrid::HideEditor(bool write) {
    if (!EditorShowing()) return;
    auto* line = static_cast<QLineEdit*>(FInplace);
    // Hidden first, so the list closes before the text is read. The text goes to OnSetEditText for
    // the cell the editor was opened on, even if the current cell has moved since.
    line->hide();
    if (write && !FNoUpdate)
        if (auto h = EventHandler<TEditorClickEvent>("ONSETEDITTEXT")) {
            TEditorClickEvent fn = *h;
            fn(this, FEditCell.X, FEditCell.Y, line->text().toStdString());
        }
    // The focus goes back to the grid's peer.
    if (QWidget* p = PeerIfAny()) p->setFocus();
}

void Te3DrawGrid::EditorKey(int qtKey, Qt::KeyboardModifiers mods) {
    // Escape cancels only without Ctrl and when the editor is not meant to stay open. FNoUpdate
    // stops the write and is cleared again even when hiding throws.
    if (qtKey == Qt::Key_Escape && !(mods & Qt::ControlModifier) &&
        !HasOption(goAlwaysShowEditor)) {
        // Cancelled: the editor's text is not written back.
        FNoUpdate = true;
        try {
            HideEditor(true);
        } catch (...) {
            FNoUpdate = false;
            throw;
        }
        FNoUpdate = false;
        FireNotify("ONCANCELEDIT");
        return;
    }
    // Enter closes the editor and writes the text back. Escape while the editor is meant to stay
    // open does nothing.
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) HideEditor(true);
}

}  // namespace e3
