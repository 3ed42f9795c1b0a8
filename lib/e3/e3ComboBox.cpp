/*
 * Implements the combo box controls and registers their class information. Te3CustomComboBox keeps
 * the items, the selected index and the text in its own fields and writes them into a QComboBox
 * peer through SyncPeer. During those writes FSyncing is set, so the peer's signals are ignored.
 * User picks, typed text and list keys come back through the activated and textEdited signals and
 * a list watcher, and become ONCHANGE, ONSELECT, ONDROPDOWN and ONCLOSEUP notifications.
 * Te3CustomCComboBox adds a parallel list of codes and a code edit placed to the left of the box,
 * and keeps the code field and the selection in step both ways under the FCodeUpdate guard.
 */
#include "e3ComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <numeric>

#include "e3Containers.h"
#include "e3Edit.h"
#include "e3Locale.h"
#include "e3RowDelegate_p.h"
#include "u3StrLib.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// Case-insensitive comparison using Qt's Unicode case handling; used for lookups by text and by
// code.
bool SameTextUnicode(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Both sides are lowercased before the locale-aware compare, so sorting ignores case; the result
// is negative, zero or positive.
int LocaleCompareText(const std::string& a, const std::string& b) {
    return QString::localeAwareCompare(QString::fromStdString(a).toLower(),
                                       QString::fromStdString(b).toLower());
}

// The mark lies over the combo box's inner edit: an overlay that lets the mouse through.
class TComboMarkOverlay : public QWidget {
public:
    TComboMarkOverlay(QWidget* parent, Te3CustomComboBox* owner) : QWidget(parent), Owner(owner) {
        // Transparent to the mouse and drawn without a background, so only the mark shows over the
        // box.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void paintEvent(QPaintEvent*) override {
        PaintMandatoryMark(*this, Owner->Mark(), *Owner, Owner->MarkPoints());
    }
    Te3CustomComboBox* Owner;
};

class TComboPeer : public QComboBox {
public:
    TComboPeer(QWidget* parent, Te3CustomComboBox* owner) : QComboBox(parent), Owner(owner) {
        // The overlay is a Qt child of the combo widget and is destroyed with it.
        Overlay = new TComboMarkOverlay(this, owner);
    }
    void resizeEvent(QResizeEvent* e) override {
        QComboBox::resizeEvent(e);
        // Covers the whole widget and is raised on every resize so the mark stays on top.
        Overlay->setGeometry(rect());
        Overlay->raise();
    }
    // The inner edit of an editable box comes after the overlay: the mark stays above it.
    void childEvent(QChildEvent* e) override {
        QComboBox::childEvent(e);
        // Overlay is still null while its own construction adds it as a child, hence the check;
        // non-widget children are skipped.
        if (Overlay && e->added() && e->child() != Overlay && e->child()->isWidgetType())
            Overlay->raise();
    }
    void showPopup() override {
        // OnDropDown fires only while this widget is still the owner's peer, and before the list
        // is shown, so item changes made by the handler appear in the opened list. A positive
        // DroppedWidth sets the view's minimum width.
        if (vcl::ControlOfWidget(this) == Owner) vcl::Guarded([this] { Owner->DropDown(); });
        if (Owner->DroppedWidth() > 0) view()->setMinimumWidth(Owner->DroppedWidth());
        QComboBox::showPopup();
    }
    Te3CustomComboBox* Owner;
    TComboMarkOverlay* Overlay = nullptr;
};

// The open list: its keys go to the control first, and its closing raises OnCloseUp.
class TComboListWatch : public QObject {
public:
    TComboListWatch(QComboBox* cb, Te3CustomComboBox* owner)
        : QObject(cb), Combo(cb), Owner(owner) {
        QAbstractItemView* v = cb->view();
        // Watches the view for keys and, when the popup is a separate window, that window for
        // Hide, which is how closing is detected.
        v->installEventFilter(this);
        if (QWidget* popup = v->window(); popup && popup != cb->window())
            popup->installEventFilter(this);
    }
    bool eventFilter(QObject* obj, QEvent* e) override {
        // Does nothing once the combo is no longer the owner's peer.
        if (vcl::ControlOfWidget(Combo) != Owner) return false;
        if (e->type() == QEvent::KeyPress && obj == Combo->view()) {
            bool done = false;
            // The key is consumed only when ListKey reports that it handled it.
            vcl::Guarded([&] { done = Owner->ListKey(static_cast<QKeyEvent*>(e)); });
            return done;
        }
        // A Hide on the popup window, not on the view itself, raises OnCloseUp.
        if (e->type() == QEvent::Hide && obj != Combo->view())
            vcl::Guarded([this] { Owner->CloseUp(); });
        return false;
    }
    QComboBox* Combo;
    Te3CustomComboBox* Owner;
};

const std::vector<std::string>& StyleNames() {
    // Indexed by the value cast to TComboBoxStyle in the Style setter, so this order is the enum's
    // order.
    static const std::vector<std::string> v = {"csDropDown", "csSimple", "csDropDownList",
                                               "csOwnerDrawFixed", "csOwnerDrawVariable"};
    return v;
}

const std::vector<std::string>& SortedNames() {
    // Indexed by the value cast to TSortedType in the Sorted setter.
    static const std::vector<std::string> v = {"stNone", "stCode", "stText"};
    return v;
}

template <class C>
void PublishMarkAndColour(vcl::TPropBuilder<C>& b) {
    PublishMandatoryMark(b)
        .Color("DisabledColor", &C::DisabledColor, &C::SetDisabledColor)
        .Bool("AutoHint", &C::AutoHint, &C::SetAutoHint);
}

template <class C>
void PublishComboCommands(vcl::TPropBuilder<C>& b) {
    // Pseudo-properties used as commands: _SetFocus always reads false and focuses on any write,
    // and _SetDroppedWidth always reads empty.
    b.Bool(
         "_SetFocus", [](C&) { return false; }, [](C& x, bool) { x.SetFocus(); })
        .Str(
            "_SetDroppedWidth", [](C&) { return std::string(); }, &C::SetDroppedWidthCommand)
        .Str("_Items", &C::ItemsCommand, &C::SetItemsCommand)
        .Bool("LockedEdit", &C::LockedEdit, &C::SetLockedEdit)
        .Str("ItemsString", &C::ItemsString, &C::SetItemsString)
        .Bool("Ctl3D", &C::Ctl3D, &C::SetCtl3D);
}

}  // namespace

// Splits on CR, LF or CRLF. A trailing break adds no empty line, but empty lines between breaks
// are kept. Example: "a\r\nb\n\nc" gives a, b, empty, c; "a\r\n" gives only a; empty text gives no
// lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string::npos) {
            out.push_back(text.substr(i));
            break;
        }
        out.push_back(text.substr(i, j - i));
        // A CR directly followed by LF is stepped over as one break; a lone CR or LF counts as one
        // break.
        i = j + ((text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? 2 : 1);
    }
    return out;
}

std::vector<std::string> InstalledFontNames() {
    std::vector<std::string> names;
    for (const QString& f : QFontDatabase::families()) {
        QString low = f.toLower();
        // Families whose lowercase name contains either word are left out.
        if (low.contains("webdings") || low.contains("wingding")) continue;
        names.push_back(f.toStdString());
    }
    // A stable sort, so families that compare equal keep the font database's order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return LocaleCompareText(a, b) < 0;
    });
    return names;
}

// ---- class information -------------------------------------------------------------------------

TClassInfo& Te3CustomComboBox::StaticClass() {
    static TClassInfo info("Te3CustomComboBox", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3ComboBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3ComboBox", &Te3CustomComboBox::StaticClass(),
                     [](TComponent* o) { return new Te3ComboBox(o); });
        using C = Te3ComboBox;
        vcl::TPropBuilder<C> b(c);
        b.Enum("Style", StyleNames(), &C::Style,
               [](C& x, int64_t v) { x.SetStyle(static_cast<TComboBoxStyle>(v)); })
            .Int("ItemIndex", &C::ItemIndex, &C::SetItemIndex)
            .Str("Items", &C::ItemsText,
                 [](C& x, const std::string& v) {
                     x.SetItems(SplitLines(v));
                     // The joined text is also stored as ItemsString, which Loaded uses outside
                     // design mode to rebuild the same list.
                     x.SetItemsString(x.ItemsText());
                 })
            .Int("MaxLength", &C::MaxLength, &C::SetMaxLength)
            .Bool("Sorted", &C::Sorted, &C::SetSorted)
            .Str("Text", &C::Text, &C::SetText)
            .Bool("AutoComplete", &C::AutoComplete, &C::SetAutoComplete)
            .Bool("AutoDropDown", &C::AutoDropDown, &C::SetAutoDropDown)
            .Bool("AutoCloseUp", &C::AutoCloseUp, &C::SetAutoCloseUp)
            .Enum("CharCase", CharCaseNames(), &C::CharCase,
                  [](C& x, int64_t v) { x.SetCharCase(static_cast<TEditCharCase>(v)); })
            .Int("ItemHeight", &C::ItemHeight, &C::SetItemHeight);
        PublishMarkAndColour(b);
        return c;
    }();
    return info;
}

TClassInfo& Te3_ComboBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_ComboBox", &Te3ComboBox::StaticClass(),
                     [](TComponent* o) { return new Te3_ComboBox(o); });
        using C = Te3_ComboBox;
        vcl::TPropBuilder<C> b(c);
        PublishComboCommands(b);
        // _Clear empties the list on any write; _Text reads the text, and a write only selects a
        // matching item.
        b.Bool(
             "_Clear", [](C&) { return false; }, [](C& x, bool) { x.Clear(); })
            .Str("_FontList", &C::FontListCommand, &C::SetFontListCommand)
            .Str(
                "_FontName", [](C& x) { return x.Font()->Name(); },
                [](C& x, const std::string& v) { x.Font()->SetName(v); })
            .Str("_Text", &C::Text, &C::SelectTextCommand)
            .Enum("BevelKind", {"bkNone", "bkTile", "bkSoft", "bkFlat"}, &C::BevelKind,
                  &C::SetBevelKind)
            .Int("DropDownCount", &C::DropDownCount, &C::SetDropDownCount)
            .Bool("DroppedDown", &C::DroppedDown, &C::SetDroppedDown);
        PublishEvents(
            b, {"OnChange",   "OnClick",       "OnCloseUp",  "OnContextPopup", "OnDblClick",
                "OnDragDrop", "OnDragOver",    "OnDrawItem", "OnDropDown",     "OnEndDock",
                "OnEndDrag",  "OnEnter",       "OnExit",     "OnKeyDown",      "OnKeyPress",
                "OnKeyUp",    "OnMeasureItem", "OnSelect",   "OnStartDock",    "OnStartDrag"});
        PublishStandard(c,
                        "BevelEdges BevelInner BevelOuter BiDiMode Constraints DragCursor "
                        "DragKind DragMode ImeMode ImeName Parent ParentBiDiMode ParentColor "
                        "ParentCtl3D ParentFont ParentShowHint");
        return c;
    }();
    return info;
}

// ---- the combo box ----------------------------------------------------------------------------

Te3CustomComboBox::Te3CustomComboBox(TComponent* owner) : vcl::TWinControl(owner) {
    // The default size is 145 by 21. The window colour set here is kept as FEnabledColor, which
    // SetEnabled restores.
    FWidth = 145;
    FHeight = 21;
    SetTabStop(true);
    vcl::TControl::SetColor(vcl::clWindow);
    FEnabledColor = Color();
}

const TClassInfo& Te3CustomComboBox::PublishedClass() const {
    // Instances of the custom class report Te3ComboBox's published class info.
    return Te3ComboBox::StaticClass();
}

QWidget* Te3CustomComboBox::CreatePeer(QWidget* parentWidget) {
    auto* cb = new TComboPeer(parentWidget, this);
    FSyncing = true;
    // Only csDropDown and csSimple get an editable line; the other styles only show the selected
    // item.
    cb->setEditable(FStyle == csDropDown || FStyle == csSimple);
    for (const std::string& s : FItems) cb->addItem(QString::fromStdString(s));
    cb->setCurrentIndex(FItemIndex);
    if (cb->isEditable()) cb->setEditText(QString::fromStdString(FText));
    FSyncing = false;
    QObject::connect(cb, QOverload<int>::of(&QComboBox::activated), cb, [this, cb](int i) {
        // Ignored when the widget is no longer this control's peer, or while the control itself is
        // writing to it.
        if (vcl::ControlOfWidget(cb) != this || FSyncing) return;
        vcl::Guarded([this, i] { ItemPicked(i); });
    });
    new TComboListWatch(cb, this);
    if (QLineEdit* le = cb->lineEdit()) {
        QObject::connect(le, &QLineEdit::textEdited, cb, [this, cb, le](const QString& t) {
            if (vcl::ControlOfWidget(cb) != this || FSyncing) return;
            vcl::Guarded([this, t, le] {
                // The edit part turns what is typed into the case asked for.
                const QString shown = QString::fromStdString(CaseOf(t.toStdString()));
                // Setting the text moves the cursor, so the cursor position is restored. FSyncing
                // keeps this write from being taken as user input.
                if (shown != t) {
                    const int at = le->cursorPosition();
                    FSyncing = true;
                    le->setText(shown);
                    le->setCursorPosition(at);
                    FSyncing = false;
                }
                FText = shown.toStdString();
                // The index follows the typed text by case-insensitive match; it is -1 when no
                // item matches.
                FItemIndex = IndexOf(FText);
                Changed();
                FireNotify("ONCHANGE");
            });
        });
    }
    return cb;
}

QComboBox* Te3CustomComboBox::Combo() const {
    return dynamic_cast<QComboBox*>(PeerIfAny());
}

void Te3CustomComboBox::SyncPeer() {
    QComboBox* cb = Combo();
    // Returns at once without a peer, so setters can call it at any time; the fields remain the
    // source of truth.
    if (!cb) return;
    FSyncing = true;
    cb->setEditable(FStyle == csDropDown || FStyle == csSimple);
    // The peer's items are cleared and refilled only when the count or any text differs.
    bool same = cb->count() == Count();
    for (int i = 0; same && i < Count(); ++i)
        same = cb->itemText(i).toStdString() == FItems[static_cast<size_t>(i)];
    if (!same) {
        cb->clear();
        for (const std::string& s : FItems) cb->addItem(QString::fromStdString(s));
    }
    cb->setCurrentIndex(FItemIndex);
    if (cb->isEditable()) cb->setEditText(QString::fromStdString(FText));
    if (QLineEdit* le = cb->lineEdit()) {
        // A MaxLength of 0 means no limit and maps to 32767, QLineEdit's default.
        const int limit = FMaxLength > 0 ? FMaxLength : 32767;
        if (le->maxLength() != limit) le->setMaxLength(limit);
    }
    // The fixed-row delegate is installed only for owner-drawn styles and then kept. Its Height is
    // FItemHeight when owner drawn and 0 otherwise, and sizeHintChanged is emitted only when that
    // value changes.
    auto* rows = dynamic_cast<TFixedRowDelegate*>(cb->itemDelegate());
    if (!rows && OwnerDrawn()) {
        rows = new TFixedRowDelegate(cb);
        cb->setItemDelegate(rows);
    }
    if (rows) {
        const int h = OwnerDrawn() ? FItemHeight : 0;
        if (rows->Height != h) {
            rows->Height = h;
            emit rows->sizeHintChanged(QModelIndex());
        }
    }
    FSyncing = false;
}

void Te3CustomComboBox::SetMaxLength(int v) {
    // Negative values clamp to 0, the no-limit value.
    FMaxLength = v < 0 ? 0 : v;
    SyncPeer();
}

void Te3CustomComboBox::UpdatePeer() {
    TWinControl::UpdatePeer();
    SyncPeer();
    if (QComboBox* cb = Combo()) {
        // The list shows at least one row even when DropDownCount is 0 or negative. The Base and
        // Button roles both take the control colour.
        cb->setMaxVisibleItems(std::max(1, FDropDownCount));
        QPalette pal = cb->palette();
        pal.setColor(QPalette::Base, vcl::ColorToQColor(Color()));
        pal.setColor(QPalette::Button, vcl::ColorToQColor(Color()));
        cb->setPalette(pal);
    }
}

bool Te3CustomComboBox::DroppedDown() const {
    QComboBox* cb = Combo();
    // Open means the peer's list view is visible; it is false without a peer.
    return cb && cb->view() && cb->view()->isVisible();
}

void Te3CustomComboBox::SetDroppedDown(bool v) {
    QComboBox* cb = Combo();
    // No-op without a peer or when the state already matches. Showing goes through showPopup, so
    // OnDropDown fires.
    if (!cb || v == DroppedDown()) return;
    if (v)
        cb->showPopup();
    else
        cb->hidePopup();
}

std::string Te3CustomComboBox::Item(int i) const {
    // An index out of range, including -1, gives an empty string.
    return i >= 0 && i < Count() ? FItems[static_cast<size_t>(i)] : std::string();
}

int Te3CustomComboBox::AddItem(const std::string& s) {
    // When sorted, the item goes after the last one that compares less or equal, so equal texts
    // keep insertion order. Example: with items a and c, adding b lands at 1.
    int at = Count();
    if (FSorted) {
        at = 0;
        while (at < Count() && LocaleCompareText(FItems[static_cast<size_t>(at)], s) <= 0) ++at;
    }
    InsertItem(at, s);
    return at;
}

void Te3CustomComboBox::InsertItem(int index, const std::string& s) {
    // The valid range is 0 to Count(), and Count() appends. A selection at or after the insert
    // point moves down by one so it keeps the same item, and -1 stays -1.
    if (index < 0 || index > Count()) throw vcl::EVclError("Unable to insert a line");
    FItems.insert(FItems.begin() + index, s);
    if (FItemIndex >= index) ++FItemIndex;
    SyncPeer();
}

int Te3CustomComboBox::IndexOf(const std::string& s) const {
    // The first case-insensitive match wins; the result is -1 when there is none.
    for (int i = 0; i < Count(); ++i)
        if (SameTextUnicode(FItems[static_cast<size_t>(i)], s)) return i;
    return -1;
}

void Te3CustomComboBox::SetItems(const std::vector<std::string>& items) {
    std::string keep = Text();
    FItems.clear();
    // The selection is reset and each item goes through AddItem, so a sorted box sorts them on
    // entry. Only the list styles drop their text; the edit styles keep it.
    FItemIndex = -1;
    for (const std::string& s : items) AddItem(s);
    if (FStyle == csDropDownList || FStyle >= csOwnerDrawFixed) FText.clear();
    (void)keep;
    SyncPeer();
}

std::string Te3CustomComboBox::ItemsText() const {
    std::string r;
    // Every item, the last included, is followed by CRLF, which SplitLines reads back into the
    // same list.
    for (const std::string& s : FItems) r += s + "\r\n";
    return r;
}

void Te3CustomComboBox::Clear() {
    // Fires no ONCHANGE; Changed only updates the hint and repaints.
    FItems.clear();
    FItemIndex = -1;
    FText.clear();
    SyncPeer();
    Changed();
}

void Te3CustomComboBox::SetItemIndexDirect(int i) {
    // Anything outside -1 to Count()-1 counts as no selection. A selection sets the text to the
    // item in the current case; no selection clears the text only for the list styles.
    if (i < -1 || i >= Count()) i = -1;
    FItemIndex = i;
    if (i >= 0)
        FText = CaseOf(FItems[static_cast<size_t>(i)]);
    else if (FStyle == csDropDownList || FStyle >= csOwnerDrawFixed)
        FText.clear();
    SyncPeer();
    Changed();
}

void Te3CustomComboBox::SetItemIndex(int i) {
    // Te3CustomCComboBox has its own SetItemIndex, which also syncs the code and fires ONCHANGE.
    SetItemIndexDirect(i);
}

std::string Te3CustomComboBox::Text() const {
    // The list styles have no text of their own: it is the selected item, or empty when there is
    // none.
    if (FStyle == csDropDownList || FStyle >= csOwnerDrawFixed) return Item(FItemIndex);
    return FText;
}

void Te3CustomComboBox::SetText(const std::string& t) {
    // The list styles can only select, so an unknown text leaves the selection as it is. The edit
    // styles store the cased text and select the last exactly matching item, which is
    // case-sensitive, unlike IndexOf.
    if (SelectsByText()) {
        SelectTextCommand(t);
        return;
    }
    const std::string shown = CaseOf(t);
    // A text that is the same after casing fires nothing.
    if (shown == FText) return;
    FText = shown;
    FItemIndex = -1;
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)] == shown) FItemIndex = i;
    SyncPeer();
    Changed();
    FireNotify("ONCHANGE");
}

bool Te3CustomComboBox::SelectsByText() const {
    return FStyle == csDropDownList || FStyle >= csOwnerDrawFixed;
}

void Te3CustomComboBox::SetSorted(bool v) {
    // Turning sorting off keeps the current order. Turning it on sorts in place and finds the
    // selection again by its text, landing on the first equal item when there are duplicates.
    if (v == FSorted) return;
    FSorted = v;
    if (v) {
        std::string cur = Item(FItemIndex);
        std::stable_sort(
            FItems.begin(), FItems.end(),
            [](const std::string& a, const std::string& b) { return LocaleCompareText(a, b) < 0; });
        if (FItemIndex >= 0)
            FItemIndex =
                static_cast<int>(std::find(FItems.begin(), FItems.end(), cur) - FItems.begin());
        SyncPeer();
    }
}

void Te3CustomComboBox::ItemPicked(int i) {
    // Out-of-range picks are ignored, and the edit text is rewritten only when it differs. OnClick
    // fires, then ONSELECT when a handler is assigned and ONCHANGE otherwise, never both.
    if (i < 0 || i >= Count()) return;
    FItemIndex = i;
    FText = CaseOf(FItems[static_cast<size_t>(i)]);
    if (QComboBox* cb = Combo();
        cb && cb->isEditable() && cb->currentText() != QString::fromStdString(FText)) {
        FSyncing = true;
        cb->setEditText(QString::fromStdString(FText));
        FSyncing = false;
    }
    Changed();
    Click();
    if (EventHandler<vcl::TNotifyEvent>("ONSELECT"))
        FireNotify("ONSELECT");
    else
        FireNotify("ONCHANGE");
}

void Te3CustomComboBox::Changed() {
    // With AutoHint on, the hint mirrors the current text and is shown.
    if (FAutoHint) {
        SetHint(Text());
        SetShowHint(true);
    }
    Repaint();
}

std::string Te3CustomComboBox::ItemsCommand() const {
    return ItemsText();
}

void Te3CustomComboBox::SetItemsCommand(const std::string& value) {
    SetItems(SplitLines(value));
}

std::string Te3CustomComboBox::FontListCommand() const {
    std::string r;
    // Reading gives the installed families one per line; writing any value loads them as the
    // items.
    for (const std::string& n : InstalledFontNames()) r += n + "\r\n";
    return r;
}

void Te3CustomComboBox::SetFontListCommand(const std::string&) {
    SetItems(InstalledFontNames());
}

void Te3CustomComboBox::SetDroppedWidthCommand(const std::string& value) {
    // Takes argument 0 from PseudoArg; text that is not an integer raises EConvertError with the
    // value quoted. The stored width is applied by showPopup when it is positive.
    std::string a = PseudoArg(value, 0);
    int w = 0;
    if (!ReadInt32(a, w)) throw vcl::EConvertError("'" + a + "' is not a valid integer value");
    FDroppedWidth = w;
}

void Te3CustomComboBox::SelectTextCommand(const std::string& value) {
    // An unknown text leaves the selection unchanged.
    int i = IndexOf(value);
    if (i < 0) return;
    SetItemIndex(i);
}

void Te3CustomComboBox::SetItemsString(const std::string& v) {
    // An unchanged string is ignored. At design time the text is split into plain items; at run
    // time it goes through SetItemsCommand.
    if (v == FItemsString) return;
    FItemsString = v;
    if (ComponentState() & vcl::csDesigning)
        SetItems(SplitLines(v));
    else
        SetItemsCommand(v);
}

void Te3CustomComboBox::SetStyle(TComboBoxStyle s) {
    // Values past csOwnerDrawVariable fall back to csDropDown. The text is cased again because the
    // new style may or may not have an edit part.
    if (s > csOwnerDrawVariable) s = csDropDown;
    FStyle = s;
    FText = CaseOf(FText);
    SyncPeer();
}

std::string Te3CustomComboBox::CaseOf(const std::string& t) const {
    // Casing applies only to styles with an edit part; ecNormal or no edit part returns the text
    // unchanged.
    if (FCharCase == ecNormal || !HasEdit()) return t;
    return InCharCase(FCharCase, QString::fromStdString(t)).toStdString();
}

void Te3CustomComboBox::SetCharCase(TEditCharCase c) {
    // Out-of-range values fall back to ecNormal. The peer is updated only if the cased text
    // changes.
    if (c < ecNormal || c > ecLowerCase) c = ecNormal;
    FCharCase = c;
    const std::string shown = CaseOf(FText);
    if (shown == FText) return;
    FText = shown;
    SyncPeer();
    Changed();
}

int Te3CustomComboBox::ItemHeight() const {
    // Owner-drawn styles report the stored height. Otherwise the height is measured: the first
    // row's size hint, the view font's line height when there are no rows, or the control font's
    // line height without a peer.
    if (OwnerDrawn()) return FItemHeight;
    // What the list shows: its first row, or a line of the font while it has none.
    if (QComboBox* cb = Combo()) {
        if (cb->count() > 0) return cb->view()->sizeHintForRow(0);
        return cb->view()->fontMetrics().height();
    }
    return QFontMetrics(Font()->ToQFont()).height();
}

void Te3CustomComboBox::SetItemHeight(int v) {
    // Zero or negative heights are ignored.
    if (v <= 0) return;
    FItemHeight = v;
    SyncPeer();
}

void Te3CustomComboBox::DropDown() {
    FireNotify("ONDROPDOWN");
}

void Te3CustomComboBox::CloseUp() {
    FireNotify("ONCLOSEUP");
}

void Te3CustomComboBox::KeyPress(char& key) {
    TWinControl::KeyPress(key);
    const auto k = static_cast<unsigned char>(key);
    // Dropping down automatically needs both AutoComplete and AutoDropDown. Key 9 (Tab) closes an
    // open list.
    if (k == 0 || !FAutoComplete || !FAutoDropDown) return;
    if (k == 9) {
        if (DroppedDown()) SetDroppedDown(false);
        return;
    }
    // Characters drop the list down; Escape, Backspace and other control keys do not.
    if (k >= 32 && k != 127 && !DroppedDown()) SetDroppedDown(true);
}

bool Te3CustomComboBox::ListKey(QKeyEvent* e) {
    QComboBox* cb = Combo();
    // FInListKey stops the key that is sent on again from re-entering. A printable key with an
    // edit part is forwarded to the combo, and the view does not handle it.
    if (FInListKey || !cb) return false;
    QAbstractItemView* v = cb->view();
    const QString typed = e->text();
    const bool character = typed.size() == 1 && typed.at(0).isPrint();
    if (character && HasEdit()) {
        // While the list is open, typing goes on in the edit part.
        QCoreApplication::sendEvent(cb, e);
        return true;
    }
    bool move = false;
    switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Up or Down with Alt does not count as a move.
            move = !(e->modifiers() & Qt::AltModifier);
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            move = true;
            break;
        default:
            move = character;  // the list's search by the typed letters
            break;
    }
    // Keys that do not move, or any key when AutoCloseUp is off, go on to the list's default
    // handling.
    if (!move || !FAutoCloseUp) return false;
    // The row is compared before and after the view handles the key. An unchanged or out-of-range
    // row, or a peer replaced in the meantime, consumes the key without a pick.
    const int before = v->currentIndex().row();
    {
        TFlagScope scope(FInListKey);
        QCoreApplication::sendEvent(v, e);
    }
    const int now = v->currentIndex().row();
    if (now == before || now < 0 || now >= Count() || Combo() != cb) return true;
    // An item chosen with the keys closes the list.
    cb->hidePopup();
    FSyncing = true;
    // The peer index is set under FSyncing like other writes; ItemPicked then raises the events
    // once.
    cb->setCurrentIndex(now);
    FSyncing = false;
    ItemPicked(now);
    return true;
}

void Te3CustomComboBox::SetCtl3D(bool v) {
    FCtl3D = v;
    FBevelKind = v ? 0 : 1;  // none with the 3-D look, tile without it
    Repaint();
}

void Te3CustomComboBox::Loaded() {
    TWinControl::Loaded();
    // The bevel follows Ctl3D after loading, as in SetCtl3D. At run time the items are rebuilt
    // from ItemsString.
    FBevelKind = FCtl3D ? 0 : 1;
    if (!(ComponentState() & vcl::csDesigning)) SetItemsCommand(FItemsString);
}

void Te3CustomComboBox::SetDisabledColor(vcl::TColor c) {
    FDisabledColor = c;
    // The disabled colour is applied at once only while the control is disabled.
    if (!Enabled()) vcl::TControl::SetColor(c);
}

void Te3CustomComboBox::SetEnabled(bool v) {
    // While loading or designing, disabling does not apply the disabled colour, but enabling still
    // restores FEnabledColor.
    const bool quiet = Loading() || (ComponentState() & vcl::csDesigning);
    ApplyEnabledRule(*this, v, FEnabledWish, true, FLockedEdit, [this, quiet](bool s) {
        if (!s) {
            if (!quiet) vcl::TControl::SetColor(FDisabledColor);
        } else {
            vcl::TControl::SetColor(FEnabledColor);
        }
        vcl::TWinControl::SetEnabled(s);
    });
}

void Te3CustomComboBox::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FLockedEdit = v;
    // The lock's own disabling is not the control's wish: unlocking restores it.
    const bool wish = FEnabledWish;
    // FEnabledWish is saved before the call and put back after it, so the disabling done by the
    // lock is never kept as the wish.
    SetEnabled(v ? false : wish);
    FEnabledWish = wish;
}

std::array<int, 6> Te3CustomComboBox::MarkPoints() const {
    // Returns three x,y points of the mark's triangle at the top right, left of the drop button,
    // whose width is the style's scroll bar extent (0 for csSimple). Example: width 145, Ctl3D,
    // extent 16 and a 5 by 5 mark give R 126 and T 2, so the points are (121,2), (126,2) and
    // (126,7).
    const int B = 1;
    const int s =
        FStyle == csSimple ? 0 : QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int R, T;
    if (FCtl3D) {
        R = Width() - B - s - 2;
        T = B + 1;
    } else {
        R = Width() - B - s - 1;
        T = B;
    }
    return {R - FMark.Width, T, R, T, R, T + FMark.Height};
}

bool Te3CustomComboBox::PeerEvent(QEvent* e) {
    return TWinControl::PeerEvent(e);
}

void Te3CustomComboBox::KeyDown(uint16_t& key, vcl::TShiftState shift) {
    TWinControl::KeyDown(key, shift);
}

// ---- the code-and-text combo box -----------------------------------------------------------

std::string FrenchFold(const std::string& text) {
    QString t = QString::fromStdString(text);
    // Replaces each listed UTF-16 code unit with the plain letter given and leaves every other
    // character as it is, so the length is kept.
    for (QChar& c : t) {
        switch (c.unicode()) {
            case 0xE2:
            case 0xE6:
                c = 'a';
                break;
            case 0xE7:
                c = 'c';
                break;
            case 0xE8:
            case 0xE9:
                c = 'e';
                break;
            case 0xEE:
                c = 'i';
                break;
            case 0xF4:
                c = 'o';
                break;
            case 0xFB:
                c = 'u';
                break;
            default:
                break;
        }
    }
    return t.toStdString();
}

TClassInfo& Te3CustomCComboBox::StaticClass() {
    static TClassInfo info("Te3CustomCComboBox", &Te3CustomComboBox::StaticClass());
    return info;
}

TClassInfo& Te3CComboBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3CComboBox", &Te3CustomCComboBox::StaticClass(),
                     [](TComponent* o) { return new Te3CComboBox(o); });
        using C = Te3CComboBox;
        vcl::TPropBuilder<C> b(c);
        b.Str("Code", &C::Code, &C::SetCode)
            .Enum("CodeAlignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                  &C::CodeAlignment, &C::SetCodeAlignment)
            .Int("CodeWidth", &C::CodeWidth, &C::SetCodeWidth)
            .Int("CodeLength", &C::CodeLength, &C::SetCodeLength)
            .Bool("French", &C::French, &C::SetFrench)
            .Int("Left", &C::OuterLeft, &C::SetOuterLeft)
            .Int("Width", &C::OuterWidth, &C::SetOuterWidth)
            .Str("Items", &C::ItemsText,
                 [](C& x, const std::string& v) { x.SetItems(SplitLines(v)); })
            .Str("Text", &C::Text, &C::SetText)
            .Bool("VisibleCode", &C::VisibleCode, &C::SetVisibleCode)
            .Int("TabOrder", &C::TabOrder, &C::SetTabOrderWithCode)
            .Enum("Sorted", SortedNames(), &C::SortedType,
                  [](C& x, int64_t v) { x.SetSortedType(static_cast<TSortedType>(v)); });
        PublishMarkAndColour(b);
        return c;
    }();
    return info;
}

TClassInfo& Te3_CComboBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_CComboBox", &Te3CComboBox::StaticClass(),
                     [](TComponent* o) { return new Te3_CComboBox(o); });
        using C = Te3_CComboBox;
        vcl::TPropBuilder<C> b(c);
        PublishComboCommands(b);
        b.Bool("DroppedDown", &C::DroppedDown, &C::SetDroppedDown);
        PublishEvents(b, {"OnKeyDown", "OnKeyUp", "OnKeyPress", "OnChange", "OnMouseDown",
                          "OnMouseMove", "OnMouseUp", "OnEnter", "OnExit"});
        PublishStandard(c,
                        "HelpContext ImeMode Parent ParentBiDiMode ParentColor ParentCtl3D "
                        "ParentShowHint ParentFont");
        return c;
    }();
    return info;
}

Te3CustomCComboBox::Te3CustomCComboBox(TComponent* owner) : Te3CustomComboBox(owner) {
    // Starts as a list-only box. The code edit is created with this control as its owner, and
    // FreeNotification lets Notification clear the pointer if the edit goes first.
    SetStyle(csDropDownList);
    FCodeEdit = new Te3_Edit(this);
    FCodeEdit->FreeNotification(this);
    FCodeEdit->SetCharCase(ecUpperCase);
    FCodeEdit->SetHeight(Height());
    FCodeEdit->SetEvent(
        "OnChange", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](vcl::TObject*) { CodeChanged(); }),
                        this));
    FCodeEdit->SetEvent(
        "OnExit", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](vcl::TObject*) { CodeExit(); }),
                        this));
    // The code edit is upper-case, two characters long, and its OnChange and OnExit feed
    // CodeChanged and CodeExit.
    FCodeEdit->SetMaxLength(2);
    FOuterLeft = Left();
    FOuterWidth = 185;
    // The outer area is 185 wide: the combo is moved right and narrowed by CodeOffset to leave
    // room for the code.
    TWinControl::SetBounds(Left() + CodeOffset(), Top(), FOuterWidth - CodeOffset(), Height());
    PlaceCode();
}

Te3CustomCComboBox::~Te3CustomCComboBox() {
    BeginDestroy();
}

const TClassInfo& Te3CustomCComboBox::PublishedClass() const {
    return Te3CComboBox::StaticClass();
}

void Te3CustomCComboBox::Notification(TComponent* c, vcl::TOperation op) {
    Te3CustomComboBox::Notification(c, op);
    // Drops the pointer when the code edit is removed, so later calls see no edit.
    if (op == vcl::TOperation::opRemove && c == FCodeEdit) FCodeEdit = nullptr;
}

int Te3CustomCComboBox::IndexOfCode(const std::string& code) const {
    // Case-insensitive match in the code list; the first match wins.
    for (size_t i = 0; i < FCodes.size(); ++i)
        if (SameTextUnicode(FCodes[i], code)) return static_cast<int>(i);
    return -1;
}

std::string Te3CustomCComboBox::Code() const {
    return FCodeEdit ? FCodeEdit->Text() : std::string();
}

void Te3CustomCComboBox::SetCode(const std::string& code) {
    // FCodeUpdate blocks re-entry, so the edit's OnChange is ignored by CodeChanged. The selection
    // then follows the edit's resulting text, which may differ from code after upper-casing or the
    // length limit.
    if (FCodeUpdate || !FCodeEdit) return;
    if (FCodeEdit->Text() == code) return;
    {
        TFlagScope update(FCodeUpdate);
        FCodeEdit->SetText(code);
    }
    int i = IndexOfCode(FCodeEdit->Text());
    if (i != FItemIndex) SetItemIndexDirect(i);
}

void Te3CustomCComboBox::CodeChanged() {
    if (!FCodeEdit || FCodeUpdate) return;
    TFlagScope update(FCodeUpdate);
    const std::string typed = FCodeEdit->Text();
    // An exact code wins over a prefix match. An unknown code deselects, and ONCHANGE fires only
    // when the selection moves.
    int i = IndexOfCode(typed);
    if (i < 0 && !typed.empty()) {
        // A code typed in part selects the first entry whose code begins with it ("B" picks
        // "BE"); the field keeps what was typed.
        const QString t = QString::fromStdString(typed);
        for (size_t k = 0; k < FCodes.size() && i < 0; ++k)
            if (QString::fromStdString(FCodes[k]).startsWith(t, Qt::CaseInsensitive))
                i = static_cast<int>(k);
    }
    if (i != FItemIndex) {
        SetItemIndexDirect(i);
        FireNotify("ONCHANGE");
    }
}

void Te3CustomCComboBox::CodeExit() {
    // Leaving the code field without a selection clears the partial code under FCodeUpdate and
    // still fires ONCHANGE.
    if (FItemIndex >= 0 || !FCodeEdit) return;
    {
        TFlagScope update(FCodeUpdate);
        FCodeEdit->SetText("");
    }
    FireNotify("ONCHANGE");
}

void Te3CustomCComboBox::SetItemIndex(int i) {
    int old = FItemIndex;
    SetItemIndexDirect(i);
    const int now = FItemIndex;
    // The code follows the new selection; it is empty when there is no selection or no code for
    // the row. ONCHANGE fires only when the index moved.
    SetCode(now >= 0 && now < static_cast<int>(FCodes.size()) ? FCodes[static_cast<size_t>(now)]
                                                              : std::string());
    if (now != old) FireNotify("ONCHANGE");
}

void Te3CustomCComboBox::ItemPicked(int i) {
    // The code is set first, and SetCode selects by it. The base pick then sets the index to i and
    // fires the events.
    if (i >= 0 && i < static_cast<int>(FCodes.size())) SetCode(FCodes[static_cast<size_t>(i)]);
    Te3CustomComboBox::ItemPicked(i);
}

std::string Te3CustomCComboBox::Text() const {
    // Always the selected item, whatever the style.
    return Item(FItemIndex);
}

void Te3CustomCComboBox::SetText(const std::string& t) {
    // Selects the first case-insensitive match, or clears the selection.
    SetItemIndex(IndexOf(t));
}

void Te3CustomCComboBox::Clear() {
    // The selection is cleared while the codes still exist, so a previous selection fires ONCHANGE
    // and the code field empties.
    SetItemIndex(-1);
    Te3CustomComboBox::Clear();
    FCodes.clear();
    SetCode("");
}

std::string Te3CustomCComboBox::ItemsCommand() const {
    std::string r;
    // Each line is code=text; items past the end of the code list get an empty code.
    for (int i = 0; i < Count(); ++i) {
        std::string code =
            i < static_cast<int>(FCodes.size()) ? FCodes[static_cast<size_t>(i)] : "";
        r += code + "=" + Item(i) + "\r\n";
    }
    return r;
}

void Te3CustomCComboBox::SetItemsCommand(const std::string& value) {
    Clear();
    // "<|>" is read as '='. Each line splits at its first '=', a line without one gets an empty
    // code, and codes are upper-cased: "be=Belgium" gives BE and Belgium.
    std::string v = u3::ReplaceAll(value, "<|>", "=");
    std::vector<std::string> texts;
    for (const std::string& line : SplitLines(v)) {
        size_t eq = line.find('=');
        std::string code = eq == std::string::npos ? std::string() : line.substr(0, eq);
        std::string text = eq == std::string::npos ? line : line.substr(eq + 1);
        FCodes.push_back(QString::fromStdString(code).toUpper().toStdString());
        texts.push_back(text);
    }
    // The items are assigned directly, bypassing AddItem's sorting; Sort then applies SortedType.
    FItems = texts;
    FItemIndex = -1;
    SyncPeer();
    Sort();
}

void Te3CustomCComboBox::Sort() {
    // Skipped when unsorted, when empty, or when the codes and items differ in count. An index
    // order is sorted by code or by text, so both lists move together.
    if (FSortedType == TSortedType::stNone || FItems.empty() || FItems.size() != FCodes.size())
        return;
    const std::vector<std::string>& key = FSortedType == TSortedType::stCode ? FCodes : FItems;
    std::vector<size_t> order(FItems.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&key](size_t a, size_t b) { return LocaleCompareText(key[a], key[b]) < 0; });
    std::vector<std::string> items, codes;
    for (size_t i : order) {
        items.push_back(FItems[i]);
        codes.push_back(FCodes[i]);
    }
    FItems = items;
    FCodes = codes;
    // The selection is found again from the code shown in the edit, so a selected row follows its
    // new position.
    TFlagScope update(FCodeUpdate);
    FItemIndex = -1;
    SetItemIndexDirect(IndexOfCode(Code()));
}

void Te3CustomCComboBox::SetSortedType(TSortedType t) {
    // Out-of-range values fall back to stNone.
    if (t > TSortedType::stText) t = TSortedType::stNone;
    FSortedType = t;
    Sort();
}

void Te3CustomCComboBox::SetFrench(bool v) {
    FFrench = v;
    // The folded text is selected through SetText; when no item matches it, the selection clears.
    std::string t = Text();
    SetText(v ? FrenchFold(t) : t);
}

int Te3CustomCComboBox::CodeLength() const {
    // The edit's MaxLength is the code length; it is 0 without an edit.
    return FCodeEdit ? FCodeEdit->MaxLength() : 0;
}

void Te3CustomCComboBox::SetCodeLength(int n) {
    if (FCodeEdit) FCodeEdit->SetMaxLength(n);
}

int Te3CustomCComboBox::CodeAlignment() const {
    return FCodeEdit ? FCodeEdit->Alignment() : 0;
}

void Te3CustomCComboBox::SetCodeAlignment(int a) {
    // Clamped to the three published alignments.
    if (FCodeEdit) FCodeEdit->SetAlignment(static_cast<TAlignment>(std::clamp(a, 0, 2)));
}

int Te3CustomCComboBox::OuterLeft() const {
    // The outer values include the code area on the left: outer left is Left minus CodeOffset, and
    // outer width is Width plus CodeOffset.
    return Left() - CodeOffset();
}

int Te3CustomCComboBox::OuterWidth() const {
    return Width() + CodeOffset();
}

void Te3CustomCComboBox::SetOuterLeft(int v) {
    SetBounds(v + CodeOffset(), Top(), Width(), Height());
}

void Te3CustomCComboBox::SetOuterWidth(int v) {
    SetBounds(Left(), Top(), v - CodeOffset(), Height());
}

void Te3CustomCComboBox::SetBounds(int l, int t, int w, int h) {
    Te3CustomComboBox::SetBounds(l, t, w, h);
    // The outer bounds are recorded from the bounds actually set, and the code edit moves along
    // with them.
    FOuterLeft = Left() - CodeOffset();
    FOuterWidth = Width() + CodeOffset();
    PlaceCode();
}

void Te3CustomCComboBox::PlaceCode() {
    // FPlacing stops re-entry. The edit sits at the outer left, one pixel in without Ctl3D, is
    // FCodeWidth wide, and has zero height when the code is hidden.
    if (!FCodeEdit || FPlacing) return;
    TFlagScope placing(FPlacing);
    FCodeEdit->SetBounds(Left() - CodeOffset() + (Ctl3D() ? 0 : 1), Top(), FCodeWidth,
                         FVisibleCode ? Height() : 0);
    FCodeEdit->SetVisible(Visible() && FVisibleCode);
}

void Te3CustomCComboBox::SetVisibleCode(bool v) {
    FVisibleCode = v;
    if (FCodeEdit) FCodeEdit->SetVisible(Visible() && v);
    TFlagScope placing(FPlacing);
    // The combo's bounds are recomputed from the stored outer left and width with the current
    // CodeOffset.
    Te3CustomComboBox::SetBounds(FOuterLeft + CodeOffset(), Top(), FOuterWidth - CodeOffset(),
                                 Height());
    // Cleared by hand, because PlaceCode returns at once while the flag is set.
    FPlacing = false;
    PlaceCode();
}

void Te3CustomCComboBox::SetCodeWidth(int w) {
    // The code is hidden around the width change, so SetVisibleCode places the combo again.
    // Negative widths become 0.
    bool shown = FVisibleCode;
    if (shown) SetVisibleCode(false);
    FCodeWidth = std::max(0, w);
    if (shown) SetVisibleCode(true);
}

void Te3CustomCComboBox::SetParent(vcl::TWinControl* parent) {
    Te3CustomComboBox::SetParent(parent);
    // The code edit follows the combo to the same parent and takes the tab position just before
    // it.
    if (FCodeEdit && FCodeEdit->Parent() != parent) FCodeEdit->SetParent(parent);
    PlaceCode();
    PutCodeBeforeInTabOrder();
}

void Te3CustomCComboBox::SetVisible(bool v) {
    Te3CustomComboBox::SetVisible(v);
    if (FCodeEdit) FCodeEdit->SetVisible(v && FVisibleCode);
}

void Te3CustomCComboBox::SetEnabled(bool v) {
    Te3CustomComboBox::SetEnabled(v);
    // The edit follows only when the combo actually ended up in the requested state, so a lock
    // that keeps the combo disabled also keeps the edit disabled.
    if (FCodeEdit && Enabled() == v) FCodeEdit->SetEnabled(v);
}

void Te3CustomCComboBox::SetLockedEdit(bool v) {
    if (v == LockedEdit()) return;
    Te3CustomComboBox::SetLockedEdit(v);
    if (FCodeEdit) FCodeEdit->SetEnabled(!v);
}

void Te3CustomCComboBox::SetCtl3D(bool v) {
    Te3CustomComboBox::SetCtl3D(v);
    // Ctl3D is set on the edit through its published property.
    if (FCodeEdit) vcl::SetPropValue(*FCodeEdit, "Ctl3D", vcl::TPropValue(v));
    PlaceCode();
}

void Te3CustomCComboBox::FontChanged() {
    Te3CustomComboBox::FontChanged();
    // The code edit copies the combo's font.
    if (FCodeEdit) FCodeEdit->Font()->Assign(*Font());
    PlaceCode();
}

void Te3CustomCComboBox::Loaded() {
    Te3CustomComboBox::Loaded();
    PlaceCode();
    PutCodeBeforeInTabOrder();
    // After loading, the edit takes the combo's tab stop.
    if (FCodeEdit) FCodeEdit->SetTabStop(TabStop());
}

void Te3CustomCComboBox::SetTabOrderWithCode(int order) {
    SetTabOrder(order);
    PutCodeBeforeInTabOrder();
}

void Te3CustomCComboBox::PutCodeBeforeInTabOrder() {
    if (!FCodeEdit || !Parent() || FCodeEdit->Parent() != Parent()) return;
    int mine = TabOrder(), code = FCodeEdit->TabOrder();
    if (mine < 0 || code < 0) return;
    // The edit gets the combo's position minus one when it is currently before the combo, and the
    // combo's position otherwise. Example: combo 3 and edit 1 give edit 2; combo 3 and edit 5 give
    // edit 3.
    FCodeEdit->SetTabOrder(code < mine ? mine - 1 : mine);
}

void Te3CustomCComboBox::KeyDown(uint16_t& key, vcl::TShiftState shift) {
    Te3CustomComboBox::KeyDown(key, shift);
    // Delete in a list-only code combo clears the selection, which also empties the code.
    if (key == vcl::VK_DELETE && Style() == csDropDownList) SetItemIndex(-1);
}

}  // namespace e3
