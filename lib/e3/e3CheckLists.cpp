// Check list box and check scroll box.
#include "e3CheckLists.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>

#include "e3Menus.h"
#include "e3RowDelegate_p.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// Entries of a comma text: commas and blanks separate them.
std::vector<std::string> CommaEntries(const std::string& v) {
    // Any run of commas and blanks separates entries, so no empty entry appears: " 1,, 2 " gives
    // {"1", "2"}. Empty input gives an empty vector.
    std::vector<std::string> out;
    std::string cur;
    for (char c : v) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// CR, LF and CRLF each end a line, and empty lines between content are kept. A last newline adds
// no empty line: "a\r\n\r\nb\r\n" gives {"a", "", "b"}.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Caption order of the class library's sorted lists: without regard to case.
bool CaptionBefore(const std::string& a, const std::string& b) {
    // Both captions are lowercased, then compared by locale. The result is the strict ordering
    // used by stable_sort and upper_bound below.
    return QString::localeAwareCompare(QString::fromStdString(a).toLower(),
                                       QString::fromStdString(b).toLower()) < 0;
}

// The order matches TListBoxStyle from lbStandard to lbVirtualOwnerDraw, the range SetStyle
// accepts.
const std::vector<std::string>& ListStyleNames() {
    static const std::vector<std::string> v = {
        "lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"};
    return v;
}

// The list's window: a press first does the list's own work (the selection, and with it
// OnClick), then the control's (OnMouseDown, then the check cell); releases and double clicks
// reach the control after the list as well. Positions are given in the list's coordinates.
class TCheckListPeer : public QListWidget {
public:
    TCheckListPeer(QWidget* parent, Te3CustomCheckListBox* owner)
        : QListWidget(parent), Owner(owner) {}
    void mousePressEvent(QMouseEvent* e) override {
        // Qt's own handling runs first, so the selection and the Click it causes precede the
        // control's mouse event.
        QListWidget::mousePressEvent(e);
        Forward(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QListWidget::mouseReleaseEvent(e);
        Forward(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QListWidget::mouseDoubleClickEvent(e);
        Forward(e);
    }
    Te3CustomCheckListBox* Owner;

private:
    void Forward(QMouseEvent* e) {
        if (vcl::ControlOfWidget(this) != Owner) return;
        // Qt reports positions in viewport coordinates; they are mapped to the list widget's, and
        // RowMouseEvent maps them back.
        const QPointF at = viewport()->mapTo(this, e->position().toPoint());
        QMouseEvent copy(e->type(), at, e->globalPosition(), e->button(), e->buttons(),
                         e->modifiers());
        // A copy carrying the mapped position is handed to the control, so the original event is
        // left as Qt delivered it.
        vcl::Guarded([&] { Owner->RowMouseEvent(&copy); });
    }
};

}  // namespace

// ---- check list box -----------------------------------------------------------------------

TClassInfo& Te3CustomCheckListBox::StaticClass() {
    static TClassInfo info("Te3CustomCheckListBox", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3CheckListBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3CheckListBox", &Te3CustomCheckListBox::StaticClass(),
                     [](TComponent* o) { return new Te3CheckListBox(o); });
        using L = Te3CheckListBox;
        vcl::TPropBuilder<L>(c)
            .Bool("AllowGrayed", &L::AllowGrayed, &L::SetAllowGrayed)
            .Color("DisabledColor", &L::DisabledColor, &L::SetDisabledColor)
            .Bool("Flat", &L::Flat, &L::SetFlat)
            .Color("HeaderColor", &L::HeaderColor, &L::SetHeaderColor)
            .Color("HeaderBackgroundColor", &L::HeaderBackgroundColor, &L::SetHeaderBackgroundColor)
            .Int("ItemIndex", &L::ItemIndex, &L::SetItemIndex)
            .Str("Items", &L::ItemsText, &L::SetItemsText)
            .Bool("ReadOnly", &L::ReadOnly, &L::SetReadOnly)
            .Int("Columns", &L::Columns, &L::SetColumns)
            .Int("ItemHeight", &L::ItemHeight, &L::SetItemHeight)
            .Bool("Sorted", &L::Sorted, &L::SetSorted)
            .Enum("Style", ListStyleNames(), &L::Style,
                  [](L& x, int64_t v) { x.SetStyle(static_cast<TListBoxStyle>(v)); });
        PublishStandard(c, "AutoComplete IntegralHeight TabWidth",
                        {{"AutoComplete", vcl::TPropKind::Boolean, {}, 1},
                         {"IntegralHeight", vcl::TPropKind::Boolean, {}, 0},
                         {"TabWidth", vcl::TPropKind::Integer, {}, 0}});
        return c;
    }();
    return info;
}

TClassInfo& Te3_CheckListBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_CheckListBox", &Te3CheckListBox::StaticClass(),
                     [](TComponent* o) { return new Te3_CheckListBox(o); });
        using L = Te3_CheckListBox;
        vcl::TPropBuilder<L> b(c);
        // "_AddString" adds an item with id 0, "_Clear" ignores its value, "_ItemIndex" can only
        // be read, and "Image" can only be written.
        b.Bool("LockedEdit", &L::LockedEdit, &L::SetLockedEdit)
            .Str("_AddString", nullptr, [](L& x, const std::string& v) { x.AddItem(v, 0); })
            .Str("_AddStringID", nullptr, &L::AddStringID)
            .Str("_Clear", nullptr, [](L& x, const std::string&) { x.Clear(); })
            .Str("_CheckedItems", &L::CheckedPositionsText, &L::SetCheckedPositionsText)
            .Int("_ItemIndex", &L::ItemIndex, nullptr)
            .Bool(
                "_SetFocus", [](L&) { return false; }, [](L& x, bool) { x.SetFocus(); })
            .Str("CheckedItems", &L::CheckedIDsText, &L::SetCheckedIDsText)
            .Int("SelectedID", &L::SelectedID, &L::SetSelectedID)
            .Int("SelectedState", &L::SelectedState, &L::SetSelectedState)
            .Str("Image", nullptr, &L::SetImageName)
            .Int("ImageWidth", &L::ImageWidth, &L::SetImageWidth)
            .Ev("OnClickCheck", "TNotifyEvent");
        PublishEvents(
            b, {"OnClick",     "OnContextPopup", "OnData",      "OnDataFind",  "OnDataObject",
                "OnDblClick",  "OnDragDrop",     "OnDragOver",  "OnDrawItem",  "OnEndDock",
                "OnEndDrag",   "OnEnter",        "OnExit",      "OnKeyDown",   "OnKeyPress",
                "OnKeyUp",     "OnMeasureItem",  "OnMouseDown", "OnMouseMove", "OnMouseUp",
                "OnStartDock", "OnStartDrag"});
        PublishStandard(c,
                        "BevelEdges BevelInner BevelOuter BevelKind BevelWidth BiDiMode "
                        "BorderStyle Constraints Ctl3D DragCursor DragKind DragMode ImeMode "
                        "ImeName Parent ParentBiDiMode ParentCtl3D ParentShowHint");
        return c;
    }();
    return info;
}

Te3CustomCheckListBox::Te3CustomCheckListBox(TComponent* owner) : vcl::TWinControl(owner) {
    FWidth = 121;
    FHeight = 97;
    SetTabStop(true);
    // The window colour is remembered as the enabled colour, which SetEnabled restores after
    // showing FDisabledColor.
    TControl::SetColor(vcl::clWindow);
    FEnabledColor = Color();
}

const TClassInfo& Te3CustomCheckListBox::PublishedClass() const {
    return Te3CheckListBox::StaticClass();
}

QWidget* Te3CustomCheckListBox::CreatePeer(QWidget* parentWidget) {
    auto* l = new TCheckListPeer(parentWidget, this);
    // The item index follows the selection; a change by the user is a click.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this, l] {
        if (FSyncing || vcl::ControlOfWidget(l) != this) return;
        const auto selected = l->selectedItems();
        // With no selected row, FItemIndex becomes -1.
        const int row = selected.isEmpty() ? -1 : l->row(selected.first());
        if (row == FItemIndex) return;
        FItemIndex = row;
        // Click fires only when a row becomes selected with a new index; clearing the selection
        // changes the index silently.
        if (row >= 0) vcl::Guarded([this] { Click(); });
    });
    return l;
}

void Te3CustomCheckListBox::RowMouseEvent(QMouseEvent* e) {
    // OnMouseDown and the other mouse events run before the check cell is handled.
    vcl::DefaultPeerEvent(this, e);
    if (e->type() != QEvent::MouseButtonPress || e->button() != Qt::LeftButton) return;
    if (auto* l = dynamic_cast<QListWidget*>(PeerIfAny())) {
        // PressAt works in viewport coordinates because itemAt and visualItemRect use them.
        const QPoint at = l->viewport()->mapFrom(l, e->position().toPoint());
        PressAt(at.x(), at.y());
    }
}

void Te3CustomCheckListBox::SyncItem(int i) {
    auto* l = dynamic_cast<QListWidget*>(PeerIfAny());
    // Indices outside the peer's rows are ignored, so this is harmless before the peer has as many
    // rows as there are items.
    if (!l || i < 0 || i >= l->count()) return;
    const TCheckListItem& it = FItems[static_cast<size_t>(i)];
    QListWidgetItem* w = l->item(i);
    FSyncing = true;
    w->setText(QString::fromStdString(it.Caption));
    w->setCheckState(it.State == cbChecked  ? Qt::Checked
                     : it.State == cbGrayed ? Qt::PartiallyChecked
                                            : Qt::Unchecked);
    // An icon is set only when an image is assigned and not empty.
    if (FImage && !FImage->Empty()) w->setIcon(QIcon(FImage->Pixmap));
    FSyncing = false;
}

void Te3CustomCheckListBox::UpdatePeer() {
    TWinControl::UpdatePeer();
    auto* l = dynamic_cast<QListWidget*>(PeerIfAny());
    if (!l) return;
    FSyncing = true;
    while (l->count() > Count()) delete l->takeItem(l->count() - 1);
    while (l->count() < Count()) {
        auto* w = new QListWidgetItem(l);
        // The control decides every change of state; Qt only shows it.
        w->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    QPalette pal = l->palette();
    pal.setColor(QPalette::Base, vcl::ColorToQColor(Color()));
    if (!Enabled()) pal.setColor(QPalette::Text, vcl::ColorToQColor(vcl::clGrayText));
    l->setPalette(pal);
    // Done while FSyncing is set, so restoring the current row fires no Click.
    l->setCurrentRow(FItemIndex);
    // Icons are FImageWidth wide and one text line high.
    if (FImage && FImageWidth > 0) l->setIconSize(QSize(FImageWidth, l->fontMetrics().height()));
    // Cleared before the loop because SyncItem sets and clears FSyncing itself.
    FSyncing = false;
    for (int i = 0; i < Count(); ++i) SyncItem(i);
    ApplyLayout();
}

void Te3CustomCheckListBox::ApplyLayout() {
    auto* l = dynamic_cast<QListWidget*>(PeerIfAny());
    if (!l) return;
    auto* rows = dynamic_cast<TFixedRowDelegate*>(l->itemDelegate());
    // The fixed-row delegate is installed once and reused on later calls.
    if (!rows) {
        rows = new TFixedRowDelegate(l);
        l->setItemDelegate(rows);
    }
    const int h = ItemHeight();
    // Compared before the assignment so that views are told of a size change only when the row
    // height really changes.
    const bool rowsChanged = rows->Height != h;
    rows->Height = h;
    if (FColumns > 0) {
        // Columns of the client width: the list scrolls sideways, never up and down.
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        l->setFlow(QListView::TopToBottom);
        l->setWrapping(true);
        l->setResizeMode(QListView::Adjust);
        // Each column is an equal share of the viewport width, at least 1: for a 117-pixel
        // viewport and 2 columns the cells are 58 by the row height.
        const int width = std::max(1, l->maximumViewportSize().width() / FColumns);
        if (l->gridSize() != QSize(width, h)) l->setGridSize(QSize(width, h));
    } else {
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        l->setWrapping(false);
        l->setFlow(QListView::TopToBottom);
        if (l->gridSize().isValid()) l->setGridSize(QSize());
    }
    // Views lay their rows out again only after this notification.
    if (rowsChanged) emit rows->sizeHintChanged(QModelIndex());
}

void Te3CustomCheckListBox::BoundsChanged() {
    TWinControl::BoundsChanged();
    // Only column widths depend on the control's width, so other layouts need no new pass.
    if (FColumns > 0) ApplyLayout();
}

void Te3CustomCheckListBox::FontChanged() {
    TWinControl::FontChanged();
    // The standard style's row height comes from the font.
    ApplyLayout();
}

int Te3CustomCheckListBox::ItemHeight() const {
    // Owner-draw and virtual styles use the set ItemHeight.
    if (FStyle != lbStandard) return FItemHeight;
    // The standard style takes the height of a line of text ("Wg") in the font.
    return QFontMetrics(Font()->ToQFont()).height();
}

void Te3CustomCheckListBox::SetItemHeight(int v) {
    // Zero and negative heights are ignored.
    if (v <= 0 || v == FItemHeight) return;
    FItemHeight = v;
    ApplyLayout();
}

void Te3CustomCheckListBox::SetStyle(TListBoxStyle s) {
    // Values outside the enum's range fall back to lbStandard.
    if (s < lbStandard || s > lbVirtualOwnerDraw) s = lbStandard;
    FStyle = s;
    ApplyLayout();
}

void Te3CustomCheckListBox::SetColumns(int v) {
    // Negative counts become 0, a single column that scrolls up and down.
    if (v < 0) v = 0;
    if (v == FColumns) return;
    FColumns = v;
    ApplyLayout();
}

void Te3CustomCheckListBox::SetSorted(bool v) {
    if (v == FSorted) return;
    FSorted = v;
    // Turning sorting off keeps the current order.
    if (!v) return;
    // Each item keeps its id and check state; the selection stays on its item.
    const int selected = FItemIndex;
    // A permutation of indices is sorted rather than the items, so the selected item's new
    // position can be found. For example, [b, a, c] with b selected becomes [a, b, c] with
    // FItemIndex 1. With no selection, FItemIndex stays -1.
    std::vector<size_t> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        return CaptionBefore(FItems[a].Caption, FItems[b].Caption);
    });
    std::vector<TCheckListItem> sorted;
    sorted.reserve(FItems.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(FItems[order[i]]);
        if (static_cast<int>(order[i]) == selected) FItemIndex = static_cast<int>(i);
    }
    FItems = std::move(sorted);
    UpdatePeer();
}

const TCheckListItem& Te3CustomCheckListBox::Item(int i) const {
    CheckIndex(i);
    return FItems[static_cast<size_t>(i)];
}

void Te3CustomCheckListBox::CheckIndex(int i) const {
    // Valid indices run from 0 to Count() - 1; anything else throws EVclError naming the index.
    if (i < 0 || i >= Count())
        throw vcl::EVclError("List index out of bounds (" + std::to_string(i) + ")");
}

void Te3CustomCheckListBox::AddItem(const std::string& caption, int32_t id) {
    auto at = FItems.end();
    if (FSorted)
        at = std::upper_bound(FItems.begin(), FItems.end(), caption,
                              [](const std::string& c, const TCheckListItem& it) {
                                  return CaptionBefore(c, it.Caption);
                              });
    const int index = static_cast<int>(at - FItems.begin());
    FItems.insert(at, {caption, id, cbUnchecked});
    // An item inserted at or before the selection shifts it: with FItemIndex 2 and an insert at 1,
    // the selection moves to 3. An index of -1 is never moved.
    if (FItemIndex >= index) ++FItemIndex;
    UpdatePeer();
}

void Te3CustomCheckListBox::AddStringID(const std::string& v) {
    // The form is "id<|>caption": "12<|>Apples" adds "Apples" with id 12.
    size_t p = v.find("<|>");
    int id = -1;
    std::string caption;
    if (p == std::string::npos) {
        // Outside the command's form: the whole value is the caption.
        caption = v;
    } else {
        // A non-numeric id part, as in "x<|>Apples", gives id -1.
        if (!u3::TryStrToInt(v.substr(0, p), id)) id = -1;
        caption = v.substr(p + 3);
    }
    AddItem(caption, id);
}

void Te3CustomCheckListBox::Clear() {
    FItems.clear();
    FItemIndex = -1;
    UpdatePeer();
}

// Each caption is followed by CRLF; SplitLines drops the final empty line, so the text reads back
// to the same items.
std::string Te3CustomCheckListBox::ItemsText() const {
    std::string s;
    for (const auto& it : FItems) s += it.Caption + "\r\n";
    return s;
}

void Te3CustomCheckListBox::SetItemsText(const std::string& text) {
    FItems.clear();
    // Items from text all get id 0 and start unchecked.
    for (const std::string& line : SplitLines(text)) FItems.push_back({line, 0, cbUnchecked});
    if (FSorted)
        std::stable_sort(FItems.begin(), FItems.end(),
                         [](const TCheckListItem& a, const TCheckListItem& b) {
                             return CaptionBefore(a.Caption, b.Caption);
                         });
    // The selection is kept when it still points inside the new list.
    if (FItemIndex >= Count()) FItemIndex = -1;
    UpdatePeer();
}

bool Te3CustomCheckListBox::Checked(int i) const {
    // A grayed item counts as not checked.
    return Item(i).State == cbChecked;
}

void Te3CustomCheckListBox::SetChecked(int i, bool v) {
    SetState(i, v ? cbChecked : cbUnchecked);
}

int Te3CustomCheckListBox::State(int i) const {
    return Item(i).State;
}

void Te3CustomCheckListBox::SetState(int i, int s) {
    CheckIndex(i);
    // Setting the same state does nothing. A change updates the peer but fires no ONCLICKCHECK,
    // unlike ToggleItem.
    if (FItems[static_cast<size_t>(i)].State == s) return;
    FItems[static_cast<size_t>(i)].State = s;
    SyncItem(i);
}

int32_t Te3CustomCheckListBox::ID(int i) const {
    return Item(i).ID;
}

void Te3CustomCheckListBox::SetID(int i, int32_t id) {
    CheckIndex(i);
    // The id is not shown by the peer, so no sync is needed.
    FItems[static_cast<size_t>(i)].ID = id;
}

void Te3CustomCheckListBox::SetItemIndex(int v) {
    // Any index outside the list becomes -1, which clears the selection.
    FItemIndex = (v >= 0 && v < Count()) ? v : -1;
    if (auto* l = dynamic_cast<QListWidget*>(PeerIfAny())) {
        // Set so the selection change in the peer fires no Click.
        FSyncing = true;
        l->setCurrentRow(FItemIndex);
        FSyncing = false;
    }
}

void Te3CustomCheckListBox::ToggleItem(int i) {
    // An index outside the list is ignored, for example -1 when Space arrives with no current row.
    if (i < 0 || i >= Count()) return;
    int& s = FItems[static_cast<size_t>(i)].State;
    // The same cycle as the check box: unchecked, grayed (with AllowGrayed), checked, unchecked;
    // grayed always goes to checked.
    s = s == cbUnchecked ? (FAllowGrayed ? cbGrayed : cbChecked)
        : s == cbChecked ? cbUnchecked
                         : cbChecked;
    SyncItem(i);
    FireNotify("ONCLICKCHECK");
}

void Te3CustomCheckListBox::PressAt(int x, int y) {
    auto* l = dynamic_cast<QListWidget*>(PeerIfAny());
    if (!l || FReadOnly) return;
    QListWidgetItem* w = l->itemAt(x, y);
    if (!w) return;
    int row = l->row(w);
    QRect r = l->visualItemRect(w);
    // A press on any part of a row selects it.
    FItemIndex = row;
    // Only a press within the leftmost kCheckColumn + 4 pixels of the row toggles its state.
    if (x - r.left() < kCheckColumn + 4) ToggleItem(row);
}

bool Te3CustomCheckListBox::PeerEvent(QEvent* e) {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space &&
        !FReadOnly) {
        // Space acts on the peer's current row, which keyboard navigation may have moved away from
        // FItemIndex.
        if (auto* l = dynamic_cast<QListWidget*>(PeerIfAny())) FItemIndex = l->currentRow();
        ToggleItem(FItemIndex);
    }
    // The default handling still runs after a toggle, so OnKeyDown and the other key events fire.
    return vcl::DefaultPeerEvent(this, e);
}

void Te3CustomCheckListBox::SetFlat(bool v) {
    FFlat = v;
    Repaint();
}

void Te3CustomCheckListBox::SetHeaderColor(vcl::TColor c) {
    FHeaderColor = c;
    Repaint();
}

void Te3CustomCheckListBox::SetHeaderBackgroundColor(vcl::TColor c) {
    FHeaderBackgroundColor = c;
    Repaint();
}

void Te3CustomCheckListBox::SetDisabledColor(vcl::TColor c) {
    FDisabledColor = c;
    // The colour is applied at once only while disabled; otherwise SetEnabled applies it later.
    if (!Enabled()) TControl::SetColor(c);
}

void Te3CustomCheckListBox::SetImageName(const std::string& name) {
    FImage = LookupClientImage(name);
    UpdatePeer();
}

void Te3CustomCheckListBox::SetEnabled(bool v) {
    ApplyEnabledRule(*this, v, FEnabledWish, true, FLockedEdit, [this](bool s) {
        // Locked, the list neither disables nor enables itself: it only shows the colours.
        if (!FLockedEdit) TWinControl::SetEnabled(s);
        // While loading, the disabled colour is not applied.
        if (!s && !Loading()) TControl::SetColor(FDisabledColor);
        if (s) TControl::SetColor(FEnabledColor);
        UpdatePeer();
    });
}

void Te3CustomCheckListBox::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FLockedEdit = v;
    // Locking shows the list as disabled; unlocking restores the enabled state last asked for.
    SetEnabled(v ? false : FEnabledWish);
}

// Only cbChecked items are listed, by position, with no blanks: "0,2".
std::string Te3CustomCheckListBox::CheckedPositionsText() const {
    std::string s;
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].State == cbChecked) {
            if (!s.empty()) s += ",";
            s += std::to_string(i);
        }
    return s;
}

void Te3CustomCheckListBox::SetCheckedPositionsText(const std::string& v) {
    // The whole value is checked before anything changes: a bad entry changes nothing.
    std::vector<int> positions;
    for (const std::string& e : CommaEntries(v)) {
        // Entries may be separated by blanks as well as commas; duplicates are allowed and only
        // check the same item twice.
        int n = 0;
        if (!u3::TryStrToInt(e, n))
            throw vcl::EConvertError("'" + e + "' is not a valid integer value");
        // An index outside the list throws before any state changes.
        CheckIndex(n);
        positions.push_back(n);
    }
    // Every item is unchecked first, so grayed items not listed become unchecked too.
    for (int i = 0; i < Count(); ++i) SetState(i, cbUnchecked);
    for (int n : positions) SetState(n, cbChecked);
}

std::string Te3CustomCheckListBox::CheckedIDsText() const {
    std::string s;
    // Items with id 0 are never listed; entries are joined by ", ".
    for (const auto& it : FItems)
        if (it.State == cbChecked && it.ID != 0) {
            if (!s.empty()) s += ", ";
            s += std::to_string(it.ID);
        }
    return s;
}

void Te3CustomCheckListBox::SetCheckedIDsText(const std::string& v) {
    std::vector<std::string> entries = CommaEntries(v);
    for (int i = 0; i < Count(); ++i) {
        // The comparison is on the decimal text of the id, so "3, 5" checks the items with ids 3
        // and 5, while "05" matches no id 5.
        std::string id = std::to_string(FItems[static_cast<size_t>(i)].ID);
        bool on = std::find(entries.begin(), entries.end(), id) != entries.end();
        SetState(i, on ? cbChecked : cbUnchecked);
    }
}

int Te3CustomCheckListBox::SelectedID() const {
    if (FItemIndex < 0 || FItemIndex >= Count()) return -1;
    int32_t id = FItems[static_cast<size_t>(FItemIndex)].ID;
    // An id of 0 reads as -1, the same as having no selection.
    return id == 0 ? -1 : id;
}

void Te3CustomCheckListBox::SetSelectedID(int id) {
    // The first item with that id is selected; if none has it, the selection stays as it is.
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].ID == id) {
            SetItemIndex(i);
            return;
        }
}

int Te3CustomCheckListBox::SelectedState() const {
    if (FItemIndex < 0 || FItemIndex >= Count()) return 0;
    // Grayed reads as 0, the same as unchecked.
    return FItems[static_cast<size_t>(FItemIndex)].State == cbChecked ? 1 : 0;
}

void Te3CustomCheckListBox::SetSelectedState(int v) {
    // With no selection the value is ignored.
    if (FItemIndex < 0 || FItemIndex >= Count()) return;
    SetChecked(FItemIndex, v != 0);
}

// ---- check scroll box -----------------------------------------------------------------------

TClassInfo& Te3_ScrollCheckBox::StaticClass() {
    // Registered as a Te3_CheckBox descendant, but it publishes itself as Te3CheckBox.
    static TClassInfo info("Te3_ScrollCheckBox", &Te3_CheckBox::StaticClass(),
                           [](TComponent* o) { return new Te3_ScrollCheckBox(o); });
    return info;
}

const TClassInfo& Te3_ScrollCheckBox::PublishedClass() const {
    return Te3CheckBox::StaticClass();
}

bool Te3_ScrollCheckBox::PeerEvent(QEvent* e) {
    // While locked, mouse presses, releases and double clicks, and the Space key, are reported as
    // handled, so the box cannot be toggled. Other keys pass on.
    if (FLocked) {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                return true;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) return true;
                break;
            default:
                break;
        }
    }
    return Te3_CheckBox::PeerEvent(e);
}

TClassInfo& Te3CustomCheckScrollBox::StaticClass() {
    static TClassInfo info("Te3CustomCheckScrollBox", &Te3CustomScrollBox::StaticClass());
    return info;
}

TClassInfo& Te3CheckScrollBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3CheckScrollBox", &Te3CustomCheckScrollBox::StaticClass(),
                     [](TComponent* o) { return new Te3CheckScrollBox(o); });
        using S = Te3CheckScrollBox;
        vcl::TPropBuilder<S>(c)
            .Bool("AutoAlignment", &S::AutoAlignment, &S::SetAutoAlignment)
            .Int("Columns", &S::Columns,
                 [](S& x, int64_t v) {
                     // The value is clamped to -1..1000 here, and SetColumns then raises anything
                     // below 1 to 1.
                     x.SetColumns(static_cast<int>(std::clamp<int64_t>(v, -1, 1000)));
                 })
            .Int("Count", &S::Count, nullptr)
            .Int("ItemHeight", &S::ItemHeight, &S::SetItemHeight)
            .Int("ItemIndex", &S::ItemIndex, &S::SetItemIndex)
            .Int("ItemWidth", &S::ItemWidth, &S::SetItemWidth)
            .Str("Items", &S::ItemsString, &S::SetItemsString)
            .Bool("Sorted", &S::Sorted, &S::SetSorted)
            .Bool("ReadOnly", &S::ReadOnly, &S::SetReadOnly);
        return c;
    }();
    return info;
}

TClassInfo& Te3_CheckScrollBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_CheckScrollBox", &Te3CheckScrollBox::StaticClass(),
                     [](TComponent* o) { return new Te3_CheckScrollBox(o); });
        using S = Te3_CheckScrollBox;
        vcl::TPropBuilder<S> b(c);
        b.Str("ItemsString", &S::ItemsString, &S::SetItemsString)
            .Str("CheckedItems", &S::CheckedItemsText, &S::SetCheckedItemsText)
            .Int("MaxChecked", &S::MaxChecked, &S::SetMaxChecked)
            .Bool("LockedEdit", &S::LockedEdit, &S::SetLockedEdit)
            .Bool("_SetFocus", &S::SetFocusValue, [](S& x, bool) { x.SetFocus(); })
            .Bool("AutoScroll", &S::AutoScroll, &S::SetAutoScroll)
            .Enum("BorderStyle", BorderStyleNames(), &S::BorderStyle, &S::SetBorderStyle)
            .Bool("Ctl3D", &S::Ctl3D, &S::SetCtl3D)
            .Ev("OnClickCheck", "TNotifyEvent");
        PublishEvents(
            b, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
                "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
        PublishStandard(c,
                        "BevelEdges BevelInner BevelOuter BevelKind BevelWidth BiDiMode "
                        "Constraints DragCursor DragKind DragMode ImeMode ImeName Parent "
                        "ParentBiDiMode ParentCtl3D ParentShowHint",
                        {{"BevelInner", vcl::TPropKind::Enum, BevelNames(), 2},
                         {"BevelOuter", vcl::TPropKind::Enum, BevelNames(), 1}});
        return c;
    }();
    return info;
}

void Te3CustomCheckScrollBox::SetParent(vcl::TWinControl* parent) {
    Te3CustomScrollBox::SetParent(parent);
    // Boxes get this scroll box as their parent only once it has a parent of its own; MakeBox
    // follows the same rule.
    if (parent)
        for (Te3_ScrollCheckBox* b : FBoxes) b->SetParent(this);
    LayoutItems();
}

Te3CustomCheckScrollBox::Te3CustomCheckScrollBox(TComponent* owner) : Te3CustomScrollBox(owner) {
    FWidth = 233;
    FHeight = 153;
    // The inner area starts as the whole control.
    FInnerRect = QRect(0, 0, FWidth, FHeight);
}

Te3CustomCheckScrollBox::~Te3CustomCheckScrollBox() {
    // BeginDestroy runs before the boxes are freed.
    BeginDestroy();
    FreeBoxes();
}

const TClassInfo& Te3CustomCheckScrollBox::PublishedClass() const {
    return Te3CheckScrollBox::StaticClass();
}

void Te3CustomCheckScrollBox::FreeBoxes() {
    std::vector<Te3_ScrollCheckBox*> boxes;
    // FBoxes is emptied before any box is deleted, so code reached during the deletions sees no
    // boxes.
    boxes.swap(FBoxes);
    for (Te3_ScrollCheckBox* b : boxes) delete b;
}

Te3_ScrollCheckBox* Te3CustomCheckScrollBox::ItemBox(int i) const {
    return i >= 0 && i < static_cast<int>(FBoxes.size()) ? FBoxes[static_cast<size_t>(i)] : nullptr;
}

Te3_ScrollCheckBox* Te3CustomCheckScrollBox::MakeBox(int i) {
    auto* b = new Te3_ScrollCheckBox(this);
    // Boxes are named "chk" plus their position at creation, for example "chk0".
    b->SetName("chk" + std::to_string(i));
    // Each box's ONCLICK runs ItemClicked with the box as sender.
    b->SetEvent(
        "ONCLICK", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent",
                        vcl::TNotifyEvent([this](vcl::TObject* s) { ItemClicked(s); }), this));
    b->SetCaption(FItems[static_cast<size_t>(i)]);
    // A new box is read-only if the scroll box is read-only or locked.
    b->SetReadOnly(FReadOnly || LockedEdit());
    if (Parent()) b->SetParent(this);
    return b;
}

void Te3CustomCheckScrollBox::SetItems(const std::vector<std::string>& items) {
    // All boxes are rebuilt, so every check state is lost.
    FreeBoxes();
    FItems = items;
    for (int i = 0; i < Count(); ++i) FBoxes.push_back(MakeBox(i));
    LayoutItems();
}

std::string Te3CustomCheckScrollBox::ItemsString() const {
    std::string s;
    for (const auto& i : FItems) s += i + "\r\n";
    return s;
}

void Te3CustomCheckScrollBox::SetItemsString(const std::string& text) {
    SetItems(SplitLines(text));
}

void Te3CustomCheckScrollBox::BoundsChanged() {
    Te3CustomScrollBox::BoundsChanged();
    LayoutItems();
}

void Te3CustomCheckScrollBox::LayoutItems() {
    // A re-entrant call returns at once, so the layout is not started again while it runs.
    if (FLayingOut) return;
    TFlagScope scope(FLayingOut);
    SetAutoScroll(true);
    // Laid out for the width without a scroll bar first; when the items then reach below the
    // client area, again for the width beside the vertical scroll bar.
    FBarWidth = 0;
    // The first pass assumes no scroll bar. Only if the first column then reaches below the client
    // height is the layout redone with the scroll bar's width subtracted.
    if (LayoutPass() > ClientHeight()) {
        FBarWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        LayoutPass();
    }
    UpdatePeer();
}

int Te3CustomCheckScrollBox::LayoutPass() {
    const int cols = std::max(1, FColumns);
    const int count = Count();
    // In auto alignment each column is an equal share, less 5-pixel gaps: a client width of 229
    // with 2 columns gives (229 - 5) / 2 - 5 = 107.
    const int w = FAutoAlignment ? (ClientWidth() - 5) / cols - 5 : FItemWidth;
    // The row count is rounded up: 5 items in 2 columns give 3 rows and a remainder r of 1.
    int rows = count / cols, r = count % cols;
    if (r != 0) ++rows;
    // Every item gets a box (texts added to the item list directly have none yet).
    while (static_cast<int>(FBoxes.size()) < count)
        FBoxes.push_back(MakeBox(static_cast<int>(FBoxes.size())));
    // Items fill the grid column by column; only the first r columns are full height. With 5
    // items, 2 columns, 3 rows and r = 1, column 0 holds items 0, 1 and 2, and column 1 holds
    // items 3 and 4, with cell (2, 1) empty (-1).
    auto itemAt = [&](int i, int j) -> int {
        if (r == 0 || j < r) return rows * j + i;
        if (i >= rows - 1) return -1;
        return (rows - 1) * j + r + i;
    };
    QFont font;
    if (Font()) font = Font()->ToQFont();
    QFontMetrics fm(font);
    int top = 5, lastRight = 0, firstColBottom = 0;
    for (int i = 0; i < rows; ++i) {
        int h = FItemHeight;
        // In auto alignment a row is as tall as its tallest caption wrapped to the box width less
        // 20 pixels, plus 2.
        if (FAutoAlignment) {
            h = 0;
            for (int j = 0; j < cols; ++j) {
                int k = itemAt(i, j);
                if (k < 0 || k >= count) continue;
                QRect br =
                    fm.boundingRect(QRect(0, 0, std::max(1, w - 20), 100000), Qt::TextWordWrap,
                                    QString::fromStdString(FItems[static_cast<size_t>(k)]));
                h = std::max(h, br.height() + 2);
            }
        }
        for (int j = 0; j < cols; ++j) {
            int k = itemAt(i, j);
            if (k < 0 || k >= count) continue;
            Te3_ScrollCheckBox* b = FBoxes[static_cast<size_t>(k)];
            // Boxes sit 5 pixels from the left, 5 pixels apart; rows start 5 pixels from the top
            // and are 3 pixels apart.
            b->SetBounds((w + 5) * j + 5, top, w, h);
            if (k == count - 1) lastRight = b->Left() + b->Width();
            if (j == 0) firstColBottom = b->Top() + b->Height();
        }
        top += h + 3;
    }
    // The scrolled area covers the last item and the first column's bottom, plus 2 pixels, and is
    // never smaller than the client area.
    if (count > 0)
        FInnerRect = QRect(0, 0, std::max(lastRight + 2, ClientWidth()),
                           std::max(firstColBottom + 2, ClientHeight()));
    // The first column's height is returned because it is always the tallest; LayoutItems compares
    // it with the client height.
    return count > 0 ? firstColBottom + 2 : 0;
}

int Te3CustomCheckScrollBox::ClientWidth() const {
    // BorderStyle 1 takes 2 pixels from each side; the scroll bar width applies only in a layout
    // pass that needs the bar.
    return std::max(0, Width() - (BorderStyle() == 1 ? 4 : 0) - FBarWidth);
}

int Te3CustomCheckScrollBox::ClientHeight() const {
    return std::max(0, Height() - (BorderStyle() == 1 ? 4 : 0));
}

void Te3CustomCheckScrollBox::SetColumns(int v) {
    // Fewer than one column cannot be laid out: such a value counts as one.
    v = std::max(v, 1);
    if (v == FColumns) return;
    FColumns = v;
    LayoutItems();
}

void Te3CustomCheckScrollBox::SetItemHeight(int v) {
    // In auto alignment heights come from the captions, so a set height is ignored; zero and
    // negative values are ignored as well.
    if (FAutoAlignment || v == FItemHeight || v <= 0) return;
    FItemHeight = v;
    LayoutItems();
}

void Te3CustomCheckScrollBox::SetItemWidth(int v) {
    // In auto alignment widths come from the client width, so a set width is ignored.
    if (FAutoAlignment || v == FItemWidth || v <= 0) return;
    FItemWidth = v;
    LayoutItems();
}

void Te3CustomCheckScrollBox::SetAutoAlignment(bool v) {
    if (v == FAutoAlignment) return;
    bool old = FAutoAlignment;
    FAutoAlignment = v;
    LayoutItems();
    (void)old;
}

void Te3CustomCheckScrollBox::SetSorted(bool v) {
    if (v == FSorted) return;
    FSorted = v;
    // Items and boxes are permuted together, so each box keeps its check state beside its caption.
    // The order ignores case through u3::UpperCase.
    std::vector<size_t> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        return u3::UpperCase(FItems[a]) < u3::UpperCase(FItems[b]);
    });
    std::vector<std::string> items;
    std::vector<Te3_ScrollCheckBox*> boxes;
    for (size_t i : order) {
        items.push_back(FItems[i]);
        if (i < FBoxes.size()) boxes.push_back(FBoxes[i]);
    }
    FItems = std::move(items);
    FBoxes = std::move(boxes);
    LayoutItems();
}

void Te3CustomCheckScrollBox::SetReadOnly(bool v) {
    FReadOnly = v;
    // Boxes created later take this setting in MakeBox.
    for (Te3_ScrollCheckBox* b : FBoxes) b->SetReadOnly(v);
}

int Te3CustomCheckScrollBox::CheckedCount() const {
    int n = 0;
    for (Te3_ScrollCheckBox* b : FBoxes)
        if (b->Checked()) ++n;
    return n;
}

void Te3CustomCheckScrollBox::UpdateLocks(int n) {
    // Once MaxChecked is positive and reached, every unchecked box is locked; checked boxes stay
    // free so they can be unchecked. For example, with MaxChecked 2 and two boxes checked, all
    // others lock.
    for (Te3_ScrollCheckBox* b : FBoxes)
        b->SetLocked(!b->Checked() && FMaxChecked > 0 && n >= FMaxChecked);
}

void Te3CustomCheckScrollBox::SetMaxChecked(int v) {
    if (v == FMaxChecked) return;
    FMaxChecked = v;
    UpdateLocks(CheckedCount());
}

void Te3CustomCheckScrollBox::ItemClicked(vcl::TObject* sender) {
    // The count is taken after the box's click, so it already holds the box's new state.
    int n = CheckedCount();
    auto it = std::find(FBoxes.begin(), FBoxes.end(), sender);
    if (it != FBoxes.end()) SetItemIndex(static_cast<int>(it - FBoxes.begin()));
    UpdateLocks(n);
    FireNotify("ONCLICKCHECK");
}

void Te3CustomCheckScrollBox::SetQuietly(int i, bool checked) {
    Te3_ScrollCheckBox* b = ItemBox(i);
    if (!b || b->Checked() == checked) return;
    // The ONCLICK handler is taken off during the change, so ItemClicked, the locks and
    // ONCLICKCHECK do not run. It is put back even when SetChecked throws.
    vcl::TMethod handler = b->GetEvent("ONCLICK");
    b->SetEvent("ONCLICK", "TNotifyEvent", vcl::TMethod());
    try {
        b->SetChecked(checked);
    } catch (...) {
        b->SetEvent("ONCLICK", "TNotifyEvent", handler);
        throw;
    }
    b->SetEvent("ONCLICK", "TNotifyEvent", handler);
}

std::string Te3CustomCheckScrollBox::CheckedItemsText() const {
    std::string s;
    for (size_t i = 0; i < FBoxes.size(); ++i) {
        if (i) s += "\r\n";
        // Checked boxes read "-1" and unchecked "0", one per line, with no final newline.
        s += FBoxes[i]->Checked() ? "-1" : "0";
    }
    return s;
}

void Te3CustomCheckScrollBox::SetCheckedItemsText(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    auto truth = [](const std::string& l) {
        std::string t = u3::Trim(l);
        // A line counts as checked for "true" in any case or any non-zero integer; "", "0" and
        // "abc" count as unchecked.
        if (vcl::SameText(t, "true")) return true;
        int64_t n = 0;
        return u3::TryStrToInt64(t, n) && n != 0;
    };
    // Lines beyond the last box are ignored, and boxes beyond the last line keep their state.
    for (size_t j = 0; j < lines.size() && j < FBoxes.size(); ++j)
        SetQuietly(static_cast<int>(j), truth(lines[j]));
    // The locks follow the states the items now hold (a text read back holds "-1" lines).
    int n = CheckedCount();
    for (size_t j = 0; j < lines.size() && j < FBoxes.size(); ++j) {
        Te3_ScrollCheckBox* b = FBoxes[j];
        b->SetLocked(!b->Checked() && FMaxChecked > 0 && n >= FMaxChecked);
    }
}

void Te3CustomCheckScrollBox::SetItemIndex(int v) {
    // Negative values and the current index are ignored; an index past the last box only records
    // the value, since ItemBox returns null.
    if (v == FItemIndex || v < 0) return;
    FItemIndex = v;
    Te3_ScrollCheckBox* b = ItemBox(v);
    if (b && b->Enabled() && Enabled() && b->CanFocus()) {
        try {
            // A refused focus change (EVclError) is swallowed; the index is still recorded.
            b->SetFocus();
        } catch (const vcl::EVclError&) {
        }
    }
}

void Te3CustomCheckScrollBox::SetLockedEdit(bool v) {
    // Read-only is pushed to the boxes only when the lock really changes.
    if (v != LockedEdit())
        for (Te3_ScrollCheckBox* b : FBoxes) b->SetReadOnly(v);
    Te3CustomScrollBox::SetLockedEdit(v);
}

void Te3CustomCheckScrollBox::SetEnabled(bool v) {
    Te3CustomScrollBox::SetEnabled(v);
    // The boxes follow only when the enabled rule actually gave the scroll box the requested
    // state.
    if (Enabled() == v)
        for (Te3_ScrollCheckBox* b : FBoxes) b->SetEnabled(v);
}

}  // namespace e3
