/*
 * Implements check box and radio button controls on top of Qt peer widgets. The control holds the
 * real state and pushes it to the peer in UpdatePeer, with FSyncing set so that signals raised by
 * that push are ignored. A click on the peer comes back through the clicked signal: the check box
 * runs UserToggle, and the radio button runs SetChecked(true). Each then picks the new state,
 * refreshes the peer and fires the click and change notifications. Custom peers repaint through
 * PaintLaidOut when word wrap, a non-centred vertical alignment or a grayed read-only box needs
 * it.
 */
#include "e3CheckBox.h"

#include <algorithm>

#include <QCheckBox>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include "e3Containers.h"

#include "vclKeys.h"
#include "vclPeer.h"

namespace e3 {

namespace {
// The order matches TCheckBoxState (cbUnchecked = 0, cbChecked, cbGrayed), so the published enum's
// index is the stored state value.
const std::vector<std::string>& kStateNames() {
    static const std::vector<std::string> v = {"cbUnchecked", "cbChecked", "cbGrayed"};
    return v;
}
// The order matches TVerticalAlignment (vaTop = 0, vaCenter, vaBottom), so index and stored value
// agree.
const std::vector<std::string>& kVertNames() {
    static const std::vector<std::string> v = {"vaTop", "vaCenter", "vaBottom"};
    return v;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// scanned again. For example, "a&b" with "&" to "&&" gives "a&&b" and stops.
std::string ReplaceAllText(std::string s, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

// Draws a check box or radio button whose caption wraps or whose box and caption sit at the top
// or bottom: the indicator moved to the top (1 pixel down) or bottom (1 pixel up), the caption
// in the full height beside it, aligned the same way.
void PaintLaidOut(QAbstractButton& b, QStylePainter& p, const QStyleOptionButton& opt,
                  QStyle::PrimitiveElement indicator, QStyle::SubElement indicatorRect,
                  QStyle::SubElement contentsRect, bool wordWrap, int vert) {
    QStyle* st = b.style();
    QStyleOptionButton ind = opt;
    // The style places the indicator first; only its vertical position is changed afterwards, so
    // the style's horizontal layout and mirroring are kept.
    QRect ir = st->subElementRect(indicatorRect, &opt, &b);
    if (vert == vaTop)
        ir.moveTop(1);
    else if (vert == vaBottom)
        ir.moveTop(b.height() - ir.height() - 1);
    ind.rect = ir;
    st->drawPrimitive(indicator, &ind, &p, &b);
    QRect cr = st->subElementRect(contentsRect, &opt, &b);
    // The caption rectangle is stretched to the widget's full height so that the AlignTop,
    // AlignBottom or AlignVCenter flag alone decides where the text sits.
    cr.setTop(0);
    cr.setBottom(b.height() - 1);
    int flags = Qt::TextShowMnemonic | Qt::AlignLeft |
                (wordWrap ? int(Qt::TextWordWrap) : int(Qt::TextSingleLine)) |
                (vert == vaTop      ? int(Qt::AlignTop)
                 : vert == vaBottom ? int(Qt::AlignBottom)
                                    : int(Qt::AlignVCenter));
    // visualAlignment mirrors AlignLeft when UpdatePeer has set right-to-left layout, which
    // happens when the box is at the right.
    st->drawItemText(&p, cr, QStyle::visualAlignment(b.layoutDirection(), Qt::Alignment(flags)),
                     opt.palette, b.isEnabled(), b.text(), QPalette::WindowText);
    if (b.hasFocus()) {
        QStyleOptionFocusRect fr;
        // Only the base QStyleOption part (state, palette, direction, font metrics) is copied into
        // the focus option; its rect is replaced just below.
        fr.QStyleOption::operator=(opt);
        // The focus frame hugs the rectangle the text actually occupies under the same flags,
        // widened by one pixel on each side.
        fr.rect = st->itemTextRect(b.fontMetrics(), cr, flags, b.isEnabled(), b.text())
                      .adjusted(-1, 0, 1, 0);
        st->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, &b);
    }
}

// Peer widget of a check box. It keeps a pointer to the control that created it and dereferences
// that pointer only after ControlOfWidget confirms the widget still belongs to that control.
class TCheckBoxPeer : public QCheckBox {
public:
    TCheckBoxPeer(QWidget* parent, Te3CustomCheckBox* owner) : QCheckBox(parent), Owner(owner) {}
    void paintEvent(QPaintEvent* e) override {
        const bool own = vcl::ControlOfWidget(this) == Owner;
        // A read-only box always holds cbGrayed (see ApplyReadOnly), so grayed plus read-only
        // means the lock is active. The box then shows FChecked instead of the third state.
        const bool readOnlyLook = own && Owner->ReadOnly() && Owner->State() == cbGrayed;
        const bool laidOut = own && (Owner->WordWrap() || Owner->VertAlignment() != vaCenter);
        // Without either special case, Qt's own painting is used unchanged.
        if (!readOnlyLook && !laidOut) {
            QCheckBox::paintEvent(e);
            return;
        }
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        if (readOnlyLook) {
            // Read-only: the style's own indicator filled in the light 3-D colour, empty when
            // unchecked and with a grey check mark when checked, in place of the third state.
            opt.state &= ~(QStyle::State_NoChange | QStyle::State_On | QStyle::State_Off);
            // The tristate flags are cleared first so that the style sees a plain two-state box.
            opt.state |= Owner->Checked() ? QStyle::State_On : QStyle::State_Off;
            opt.palette.setColor(QPalette::Base, vcl::ColorToQColor(cl3DLight));
            opt.palette.setColor(QPalette::Text, vcl::ColorToQColor(vcl::clGrayText));
        }
        if (!laidOut) {
            p.drawControl(QStyle::CE_CheckBox, opt);
            return;
        }
        PaintLaidOut(*this, p, opt, QStyle::PE_IndicatorCheckBox, QStyle::SE_CheckBoxIndicator,
                     QStyle::SE_CheckBoxContents, Owner->WordWrap(), Owner->VertAlignment());
    }
    // The control decides every change of state.
    void nextCheckState() override {}
    // Set once in the constructor and never reseated.
    Te3CustomCheckBox* Owner;
};
}  // namespace

// ---- check box ------------------------------------------------------------------------------

TClassInfo& Te3CustomCheckBox::StaticClass() {
    static TClassInfo info("Te3CustomCheckBox", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3CheckBox::StaticClass() {
    // The lambda runs once, on the first call, and builds the class info with its published
    // properties, each bound to a getter and setter.
    static TClassInfo info = [] {
        TClassInfo c("Te3CheckBox", &Te3CustomCheckBox::StaticClass(),
                     [](TComponent* o) { return new Te3CheckBox(o); });
        using C = Te3CheckBox;
        vcl::TPropBuilder<C>(c)
            .Bool("WordWrap", &C::WordWrap, &C::SetWordWrap)
            .Enum("VertAlignment", kVertNames(), &C::VertAlignment, &C::SetVertAlignment)
            .Enum("Alignment", {"taLeftJustify", "taRightJustify"}, &C::Alignment, &C::SetAlignment)
            .Bool("AllowGrayed", &C::AllowGrayed, &C::SetAllowGrayed)
            .Str("Caption", &C::Caption, &C::SetCaption)
            .Bool("Checked", &C::Checked, &C::SetChecked)
            .Bool("ReadOnly", &C::ReadOnly, &C::SetReadOnly)
            .Enum("State", kStateNames(), &C::State, &C::SetState);
        return c;
    }();
    return info;
}

TClassInfo& Te3_CheckBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_CheckBox", &Te3CheckBox::StaticClass(),
                     [](TComponent* o) { return new Te3_CheckBox(o); });
        using C = Te3_CheckBox;
        vcl::TPropBuilder<C> b(c);
        // "_SetFocus" always reads false; writing any value moves the focus to the box.
        b.Bool("LockedEdit", &C::LockedEdit, &C::SetLockedEdit)
            .Bool(
                "_SetFocus", [](C&) { return false; }, [](C& x, bool) { x.SetFocus(); });
        PublishEvents(
            b, {"OnClick", "OnChange", "OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
                "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
        PublishStandard(
            c,
            "Action BiDiMode Constraints Ctl3D DragCursor DragKind DragMode ImeMode Parent "
            "ParentBiDiMode ParentCtl3D ParentShowHint");
        return c;
    }();
    return info;
}

// Default size is 120 by 17 pixels; the box is a tab stop from the start.
Te3CustomCheckBox::Te3CustomCheckBox(TComponent* owner) : vcl::TWinControl(owner) {
    FWidth = 120;
    FHeight = 17;
    SetTabStop(true);
}

// Every descendant that does not override this publishes itself as Te3CheckBox.
const TClassInfo& Te3CustomCheckBox::PublishedClass() const {
    return Te3CheckBox::StaticClass();
}

QWidget* Te3CustomCheckBox::CreatePeer(QWidget* parentWidget) {
    auto* b = new TCheckBoxPeer(parentWidget, this);
    // Tristate is enabled so the peer can show Qt::PartiallyChecked for cbGrayed. nextCheckState
    // is empty, so Qt never moves to a state by itself.
    b->setTristate(true);
    QObject::connect(b, &QCheckBox::clicked, b, [this, b](bool) {
        // Clicks raised while UpdatePeer is pushing state, or after the widget no longer maps to
        // this control, are ignored.
        if (FSyncing || vcl::ControlOfWidget(b) != this) return;
        vcl::Guarded([this] { UserToggle(); });
    });
    return b;
}

void Te3CustomCheckBox::UpdatePeer() {
    TWinControl::UpdatePeer();
    auto* b = dynamic_cast<QCheckBox*>(PeerIfAny());
    if (!b) return;
    // Set around the peer calls so that signals they raise do not re-enter UserToggle.
    FSyncing = true;
    // The window text holds doubled ampersands; Qt shows "&&" as one "&".
    b->setText(QString::fromStdString(FCaption));
    b->setCheckState(FState == cbChecked  ? Qt::Checked
                     : FState == cbGrayed ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
    // FAlignment 0 (taLeftJustify) mirrors the widget so the box sits at the right; 1 keeps the
    // box at the left.
    b->setLayoutDirection(FAlignment == 0 ? Qt::RightToLeft : Qt::LeftToRight);
    b->update();
    FSyncing = false;
}

std::string Te3CustomCheckBox::Caption() const {
    // Undoes the doubling made by SetCaption: a stored "Save && exit" reads back as "Save & exit".
    return ReplaceAllText(FCaption, "&&", "&");
}

void Te3CustomCheckBox::SetCaption(const std::string& c) {
    // Each ampersand is doubled, so "Save & exit" is stored as "Save && exit". Qt then shows one
    // literal "&" and takes no mnemonic from it. A caption without "&" is stored unchanged.
    FCaption = c.find('&') == std::string::npos ? c : ReplaceAllText(c, "&", "&&");
    UpdatePeer();
}

// FChecked follows only the two definite states; cbGrayed leaves it as it was. The click and the
// ONCHANGE notification follow in that order.
void Te3CustomCheckBox::ClickFromState() {
    if (FState == cbUnchecked)
        FChecked = false;
    else if (FState == cbChecked)
        FChecked = true;
    Click();
    FireNotify("ONCHANGE");
}

void Te3CustomCheckBox::SetState(int s) {
    // Setting the current state again fires nothing. Any other value is pushed and fires the click
    // and change notifications.
    if (s == FState) return;
    FState = s;
    UpdatePeer();
    ClickFromState();
}

void Te3CustomCheckBox::SetChecked(bool v) {
    // The comparison is against FChecked, not FState, so a read-only box (FState cbGrayed) still
    // reacts to a real change of the value.
    if (v == FChecked) return;
    FState = v ? cbChecked : cbUnchecked;
    UpdatePeer();
    ClickFromState();
    FChecked = FState == cbChecked;
    // While read-only, the state returns to cbGrayed after the events, so the lock look stays. For
    // example, a read-only unchecked box set to true ends with FChecked true and FState cbGrayed,
    // and is painted with the grey check mark.
    if (FReadOnly) {
        FState = cbGrayed;
        UpdatePeer();
    }
}

void Te3CustomCheckBox::UserToggle() {
    // A refused click re-pushes the unchanged state so the peer cannot keep a changed look.
    if (FReadOnly || !Enabled()) {
        UpdatePeer();  // the box shows what it showed
        return;
    }
    // The class library's order: unchecked, grayed (when allowed), checked, unchecked.
    int next = FState == cbUnchecked ? (FAllowGrayed ? cbGrayed : cbChecked)
               : FState == cbChecked ? cbUnchecked
                                     : cbChecked;
    FState = next;
    UpdatePeer();
    ClickFromState();
}

void Te3CustomCheckBox::ApplyReadOnly(bool v) {
    // Read-only is marked by cbGrayed; leaving it restores the state from FChecked. No click or
    // change notification is fired.
    FReadOnly = v;
    FState = v ? cbGrayed : (FChecked ? cbChecked : cbUnchecked);
    UpdatePeer();
}

void Te3CustomCheckBox::SetReadOnly(bool v) {
    // The wish is always recorded. While LockedEdit holds, clearing read-only is deferred, and
    // unlocking applies the last recorded wish.
    FSavedReadOnly = v;
    if (!v && FLockedEdit) return;
    ApplyReadOnly(v);
}

void Te3CustomCheckBox::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FLockedEdit = v;
    if (v) {
        // Locking remembers the read-only setting in force and forces read-only; unlocking
        // restores the remembered value, or any later SetReadOnly wish.
        FSavedReadOnly = FReadOnly;
        ApplyReadOnly(true);
    } else {
        ApplyReadOnly(FSavedReadOnly);
    }
}

void Te3CustomCheckBox::SetEnabled(bool v) {
    // The requested value and FEnabledWish go to the shared ApplyEnabledRule; the base
    // TWinControl::SetEnabled is reached only through the callback.
    ApplyEnabledRule(*this, v, FEnabledWish, false, false,
                     [this](bool s) { TWinControl::SetEnabled(s); });
}

QRect Te3CustomCheckBox::ReadOnlyMarkRect() const {
    // There is a mark only for a read-only box that is not checked, since only that case holds
    // cbGrayed with FChecked false.
    if (FState != cbGrayed || FChecked) return {};
    // With the box at the left (FAlignment 1) the mark starts at x = 2; otherwise it is 11 pixels
    // from the right, for example x = 109 for a width of 120.
    int left = FAlignment == 1 ? 2 : Width() - 11;
    // For the default height of 17: vaTop gives 2, vaCenter gives 17 / 2 - 4 = 4, and vaBottom
    // gives 17 - 13 = 4.
    int top = FVertAlignment == vaTop      ? 2
              : FVertAlignment == vaCenter ? Height() / 2 - 4
                                           : Height() - 13;
    return QRect(left, top, 10, 10);
}

// ---- radio button -----------------------------------------------------------------------------

TClassInfo& Te3CustomRadioButton::StaticClass() {
    static TClassInfo info("Te3CustomRadioButton", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3RadioButton::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3RadioButton", &Te3CustomRadioButton::StaticClass(),
                     [](TComponent* o) { return new Te3RadioButton(o); });
        using R = Te3RadioButton;
        // The word wrap property is published under the name "Wordwrap" here, unlike the check
        // box's "WordWrap".
        vcl::TPropBuilder<R>(c)
            .Enum("Alignment", {"taLeftJustify", "taRightJustify"}, &R::Alignment, &R::SetAlignment)
            .Enum("VertAlignment", kVertNames(), &R::VertAlignment, &R::SetVertAlignment)
            .Bool("Wordwrap", &R::WordWrap, &R::SetWordWrap)
            .Str("Caption", &R::Caption, &R::SetCaption)
            .Bool("Checked", &R::Checked, &R::SetChecked);
        return c;
    }();
    return info;
}

TClassInfo& Te3_RadioButton::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_RadioButton", &Te3RadioButton::StaticClass(),
                     [](TComponent* o) { return new Te3_RadioButton(o); });
        using R = Te3_RadioButton;
        vcl::TPropBuilder<R> b(c);
        // Same "_SetFocus" pseudo-property as the check box: it reads false and focuses on any
        // write.
        b.Bool("LockedEdit", &R::LockedEdit, &R::SetLockedEdit)
            .Bool(
                "_SetFocus", [](R&) { return false; }, [](R& x, bool) { x.SetFocus(); });
        PublishEvents(
            b, {"OnClick", "OnChange", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver",
                "OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
                "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
        PublishStandard(
            c,
            "Action BiDiMode Constraints Ctl3D DragCursor DragKind DragMode ImeMode Parent "
            "ParentBiDiMode ParentCtl3D ParentShowHint");
        return c;
    }();
    return info;
}

TClassInfo& Te3_NonCyclicRadioButton::StaticClass() {
    // Adds no properties of its own; it registers only the class and its factory.
    static TClassInfo info("Te3_NonCyclicRadioButton", &Te3_RadioButton::StaticClass(),
                           [](TComponent* o) { return new Te3_NonCyclicRadioButton(o); });
    return info;
}

bool Te3CustomRadioButton::DialogChar(uint16_t key) {
    // Only a matching accelerator on a focusable button is consumed. The button gets the focus but
    // is not checked here.
    if (!vcl::IsAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    return true;
}

// No tab stop is set here; SetChecked makes the tab stop follow the checked state.
Te3CustomRadioButton::Te3CustomRadioButton(TComponent* owner) : vcl::TWinControl(owner) {
    FWidth = 150;
    FHeight = 17;
}

const TClassInfo& Te3CustomRadioButton::PublishedClass() const {
    return Te3RadioButton::StaticClass();
}

namespace {
class TRadioButtonPeer : public QRadioButton {
public:
    TRadioButtonPeer(QWidget* parent, Te3CustomRadioButton* owner)
        : QRadioButton(parent), Owner(owner) {}
    void paintEvent(QPaintEvent* e) override {
        // Qt's painting is used unless the widget still belongs to this owner and word wrap or a
        // non-centred alignment is asked for.
        if (vcl::ControlOfWidget(this) != Owner ||
            (!Owner->WordWrap() && Owner->VertAlignment() == vaCenter)) {
            QRadioButton::paintEvent(e);
            return;
        }
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        PaintLaidOut(*this, p, opt, QStyle::PE_IndicatorRadioButton,
                     QStyle::SE_RadioButtonIndicator, QStyle::SE_RadioButtonContents,
                     Owner->WordWrap(), Owner->VertAlignment());
    }
    Te3CustomRadioButton* Owner;
};
}  // namespace

QWidget* Te3CustomRadioButton::CreatePeer(QWidget* parentWidget) {
    auto* b = new TRadioButtonPeer(parentWidget, this);
    // Auto exclusivity is off, so Qt neither unchecks siblings nor blocks a click on the checked
    // button. The control's SetChecked handles the group.
    b->setAutoExclusive(false);
    QObject::connect(b, &QRadioButton::clicked, b, [this, b](bool) {
        if (FSyncing || vcl::ControlOfWidget(b) != this) return;
        vcl::Guarded([this] { SetChecked(true); });
        // A click on an already checked button toggles the Qt peer off, while SetChecked(true)
        // does nothing; re-pushing FChecked puts the check back.
        UpdatePeer();
    });
    return b;
}

void Te3CustomRadioButton::UpdatePeer() {
    TWinControl::UpdatePeer();
    auto* b = dynamic_cast<QRadioButton*>(PeerIfAny());
    if (!b) return;
    // Guards the peer updates below from re-entering the click handler.
    FSyncing = true;
    b->setText(QString::fromStdString(FCaption));
    b->setChecked(FChecked);
    b->setLayoutDirection(FAlignment == 0 ? Qt::RightToLeft : Qt::LeftToRight);
    b->update();
    FSyncing = false;
}

void Te3CustomRadioButton::SetCaption(const std::string& c) {
    FCaption = c;
    UpdatePeer();
}

void Te3CustomRadioButton::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    // Only the checked button of a group is a tab stop.
    SetTabStop(v);
    UpdatePeer();
    FireNotify("ONCLICK");  // the event itself; the action runs with the final click below
    FireNotify("ONCHANGE");
    if (!v) return;
    if (Parent()) {
        // The parent's list is copied because unchecking siblings fires their events, and those
        // handlers may change the list.
        for (TControl* c : std::vector<TControl*>(Parent()->ControlList())) {
            // Any radio button class under the same parent counts as a sibling, whatever its
            // concrete type.
            if (c == this || !c->ClassType().InheritsFrom(Te3CustomRadioButton::StaticClass()))
                continue;
            auto* other = static_cast<Te3CustomRadioButton*>(c);
            bool hadFocus = other->Focused();
            // An auto-check action bound to the sibling is unchecked as well, so it does not check
            // the sibling again.
            if (vcl::TAction* a = other->Action(); a && a->AutoCheck()) a->SetChecked(false);
            other->SetChecked(false);
            // If a sibling held the focus, the focus moves to this button when it can take it.
            if (hadFocus && CanFocus()) SetFocus();
        }
    }
    // Click runs only when the button becomes checked, after all siblings are unchecked.
    Click();
}

void Te3CustomRadioButton::KeyDown(uint16_t& key, vcl::TShiftState shift) {
    // The base handler runs first and may change or clear the key.
    TWinControl::KeyDown(key, shift);
    const bool back = key == vcl::VK_UP || key == vcl::VK_LEFT;
    // Only plain arrow keys move; any Shift, Ctrl or Alt modifier, or a missing parent, leaves the
    // key alone.
    if ((!back && key != vcl::VK_DOWN && key != vcl::VK_RIGHT) ||
        (shift & (vcl::ssShift | vcl::ssCtrl | vcl::ssAlt)) || !Parent())
        return;
    std::vector<Te3CustomRadioButton*> group;
    // The group follows the parent's tab order and holds this button plus each sibling that can
    // take the focus.
    for (vcl::TWinControl* w : Parent()->TabList())
        if (auto* r = dynamic_cast<Te3CustomRadioButton*>(w); r && (r == this || r->CanFocus()))
            group.push_back(r);
    const auto at = std::find(group.begin(), group.end(), this);
    if (group.size() < 2 || at == group.end()) return;
    const size_t n = group.size(), i = static_cast<size_t>(at - group.begin());
    // Movement wraps around: with three buttons, Up from index 0 gives (0 + 3 - 1) % 3 = 2, and
    // Down from index 2 gives 0.
    Te3CustomRadioButton* next = group[back ? (i + n - 1) % n : (i + 1) % n];
    // The key is cleared so that no other handler acts on it.
    key = 0;
    next->SetFocus();
    next->SetChecked(true);
}

void Te3CustomRadioButton::SetEnabled(bool v) {
    ApplyEnabledRule(*this, v, FEnabledWish, true, FLockedEdit,
                     [this](bool s) { TWinControl::SetEnabled(s); });
}

void Te3CustomRadioButton::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FLockedEdit = v;
    // Locking disables the button; unlocking restores the enabled state last asked for.
    SetEnabled(v ? false : FEnabledWish);
}

}  // namespace e3
