/*
 * Implements a button that paints itself: a glyph strip, a caption and an optional drop-down mark.
 * Its peer widget hands painting to PaintTo and mouse events to PeerEvent, which drives PressAt,
 * MoveTo and ReleaseAt. FState (up, down, exclusive, disabled or inactive) together with FDown,
 * FDragging and FMouseInside decides both the look and whether a release clicks. Buttons under the
 * same parent that share a non-zero GroupIndex raise one another through NotifyGroup and
 * ButtonPressed. A press can also open a drop-down menu or start a repeat timer.
 * Te3CustomSpeedButton adds Return and Space handling, focus rules and a locked-edit mode, and
 * Te3_SpeedButton publishes extra properties, events and commands.
 */
#include "e3SpeedButton.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include "e3Containers.h"

#include "vclForms.h"
#include "vclAccessible.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// The strip the popup mark takes at the right, and the caption's margin on each side.
constexpr int kMarkWidth = 9, kCaptionMargin = 2;

// Peer widget for the button. Hover and mouse tracking are switched on so that Enter, Leave and
// moves without a held button reach PeerEvent.
class TGlyphButtonPeer : public QWidget {
public:
    TGlyphButtonPeer(QWidget* parent, Te3GlyphButton* owner) : QWidget(parent), Owner(owner) {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }
    void paintEvent(QPaintEvent*) override {
        // Paints only while the control registry still maps this widget to Owner. A widget no
        // longer tied to the button therefore never calls into it.
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        Owner->PaintTo(p);
    }
    Te3GlyphButton* Owner;
};

// Name lists for the Enum properties below. Each list is built once, on its first call, and then
// shared.
const std::vector<std::string>& kStyleNames() {
    static const std::vector<std::string> v = {"bsAutoDetect", "bsWin31", "bsNew"};
    return v;
}
const std::vector<std::string>& kLayoutNames() {
    static const std::vector<std::string> v = {"blGlyphLeft", "blGlyphRight", "blGlyphTop",
                                               "blGlyphBottom"};
    return v;
}
const std::vector<std::string>& kMenuPosNames() {
    static const std::vector<std::string> v = {"dmpBottom", "dmpRight"};
    return v;
}
const std::vector<std::string>& kModalNames() {
    static const std::vector<std::string> v = {"mrNone",  "mrOk",     "mrCancel", "mrAbort",
                                               "mrRetry", "mrIgnore", "mrYes",    "mrNo"};
    return v;
}

// Any button other than right or middle maps to mbLeft; this includes extra buttons and NoButton.
vcl::TMouseButton ButtonOf(Qt::MouseButton b) {
    return b == Qt::RightButton    ? vcl::mbRight
           : b == Qt::MiddleButton ? vcl::mbMiddle
                                   : vcl::mbLeft;
}

}  // namespace

// ---- Te3GlyphButton --------------------------------------------------------------------------

TClassInfo& Te3GlyphButton::StaticClass() {
    // Built once on first use and derived from TCustomControl's class info. Layout and GlyphLayout
    // are bound to the same accessors, so either name reads and writes the same value. Object
    // values are narrowed with vcl::As before they reach SetDropDownMenu and SetGlyph.
    static TClassInfo info = [] {
        TClassInfo c("Te3GlyphButton", &vcl::TCustomControl::StaticClass());
        using B = Te3GlyphButton;
        vcl::TPropBuilder<B>(c)
            .Bool("AllowAllUp", &B::AllowAllUp, &B::SetAllowAllUp)
            .Bool("AllowTimer", &B::AllowTimer, &B::SetAllowTimer)
            .Int("GroupIndex", &B::GroupIndex, &B::SetGroupIndex)
            .Bool("Down", &B::Down, &B::SetDown)
            .Object(
                "DropDownMenu",
                [](B& x) { return static_cast<vcl::TPersistent*>(x.DropDownMenu()); },
                [](B& x, vcl::TPersistent* v) { x.SetDropDownMenu(vcl::As<TComponent>(v)); })
            .Enum("MenuPosition", kMenuPosNames(), &B::MenuPosition, &B::SetMenuPosition)
            .Str("Caption", &B::Caption, &B::SetCaption)
            .Bool("Flat", &B::Flat, &B::SetFlat)
            .Object(
                "Glyph", [](B& x) { return static_cast<vcl::TPersistent*>(x.Glyph()); },
                [](B& x, vcl::TPersistent* v) { x.SetGlyph(vcl::As<vcl::TBitmap>(v)); })
            .Bool("GrayedInactive", &B::GrayedInactive, &B::SetGrayedInactive)
            .Int("InitPause", &B::InitPause, &B::SetInitPause)
            .Enum("Layout", kLayoutNames(), &B::Layout, &B::SetLayout)
            .Enum("GlyphLayout", kLayoutNames(), &B::Layout, &B::SetLayout)
            .Int("Margin", &B::Margin, &B::SetMargin)
            .Bool("MarkDropDown", &B::MarkDropDown, &B::SetMarkDropDown)
            .Enum("ModalResult", kModalNames(), &B::ModalResult, &B::SetModalResult)
            .Int("NumGlyphs", &B::NumGlyphs, &B::SetNumGlyphs)
            .Int("RepeatInterval", &B::RepeatInterval, &B::SetRepeatInterval)
            .Int("Spacing", &B::Spacing, &B::SetSpacing)
            .Enum("Style", kStyleNames(), &B::Style, &B::SetStyle)
            .Bool("Transparent", &B::Transparent, &B::SetTransparent)
            .Bool("WordWrap", &B::WordWrap, &B::SetWordWrap)
            .Enum("Alignment", AlignmentNames(), &B::Alignment, &B::SetAlignment);
        return c;
    }();
    return info;
}

Te3GlyphButton::Te3GlyphButton(TComponent* owner) : vcl::TCustomControl(owner) {}

// The repeat timer's timeout lambda captures this. Releasing the timer here, once destruction has
// begun, keeps it from firing into a half-destroyed button.
Te3GlyphButton::~Te3GlyphButton() {
    BeginDestroy();
    FRepeatTimer.reset();
}

// A button that is not a tab stop gets NoFocus here, but ClickFocus in UpdatePeer. After its first
// update it can therefore take focus by a click.
QWidget* Te3GlyphButton::CreatePeer(QWidget* parentWidget) {
    auto* w = new TGlyphButtonPeer(parentWidget, this);
    w->setFocusPolicy(TabStop() ? Qt::StrongFocus : Qt::NoFocus);
    return w;
}

// True only while a peer exists and is the TGlyphButtonPeer made by CreatePeer.
bool Te3GlyphButton::PeerPaintsFromControl() const {
    return dynamic_cast<TGlyphButtonPeer*>(PeerIfAny()) != nullptr;
}

void Te3GlyphButton::UpdatePeer() {
    TCustomControl::UpdatePeer();
    if (QWidget* w = PeerIfAny()) {
        w->setFocusPolicy(TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
        w->update();
    }
}

// Repaints and reports a name change to accessibility on every call, even when the caption is the
// same.
void Te3GlyphButton::SetCaption(const std::string& c) {
    FCaption = c;
    Invalidate();
    vcl::NotifyAccessible(this, QAccessible::NameChanged);
}

void Te3GlyphButton::SetGlyph(const vcl::TBitmap* b) {
    FGlyph.Assign(b);
    Invalidate();
}

// Zero and negative counts are ignored, and counts above 5 are clamped. For example, 7 becomes 5,
// -1 leaves the count unchanged and 3 is stored as it is.
void Te3GlyphButton::SetNumGlyphs(int v) {
    if (v == 0) return;
    if (v > 5) v = 5;
    if (v < 0) return;
    SetVisual(FNumGlyphs, v);
}

void Te3GlyphButton::SetFlat(bool v) {
    SetVisual(FFlat, v);
}

// Moves the free-notification registration from the old menu to the new one, so that Notification
// can clear the pointer when that menu is destroyed. A repaint is needed only while the mark is
// shown.
void Te3GlyphButton::SetDropDownMenu(TComponent* m) {
    if (FDropDownMenu) FDropDownMenu->RemoveFreeNotification(this);
    FDropDownMenu = m;
    if (m) m->FreeNotification(this);
    if (FMarkDropDown) Invalidate();
}

void Te3GlyphButton::Notification(TComponent* c, vcl::TOperation op) {
    TCustomControl::Notification(c, op);
    if (op == vcl::TOperation::opRemove && c == FDropDownMenu) FDropDownMenu = nullptr;
}

// Turning the timer off destroys it, which stops any repeat in progress. Turning it on creates
// nothing until the next press.
void Te3GlyphButton::SetAllowTimer(bool v) {
    FAllowTimer = v;
    if (!v) FRepeatTimer.reset();
}

bool Te3GlyphButton::RepeatTimerActive() const {
    return FRepeatTimer && FRepeatTimer->isActive();
}

// Unchanged values are ignored; a real change is passed on to the group peers.
void Te3GlyphButton::SetGroupIndex(int v) {
    if (v == FGroupIndex) return;
    FGroupIndex = v;
    NotifyGroup();
}

void Te3GlyphButton::SetAllowAllUp(bool v) {
    if (v == FAllowAllUp) return;
    FAllowAllUp = v;
    NotifyGroup();
}

// With GroupIndex 0 the button can never be down. A button that is down can be raised only with
// AllowAllUp. For example, with GroupIndex 1, AllowAllUp false and FDown true, SetDown(false)
// changes nothing. Going down sets gbsExclusive and tells the group, which raises the other
// buttons. A repaint is asked for only when coming from the up state.
void Te3GlyphButton::SetDown(bool v) {
    if (FGroupIndex == 0) v = false;
    if (v == FDown) return;
    if (FDown && !FAllowAllUp) return;
    FDown = v;
    if (v) {
        if (FState == gbsUp) Invalidate();
        FState = gbsExclusive;
        NotifyGroup();
    } else {
        FState = gbsUp;
        Invalidate();
    }
    vcl::NotifyAccessible(this, QAccessible::StateChanged);
}

// Walks a copy of the parent's control list, so a handler that changes the list does not disturb
// the loop. Only siblings accepted by IsGroupPeer are told.
void Te3GlyphButton::NotifyGroup() {
    if (FGroupIndex == 0 || !Parent()) return;
    for (TControl* c : std::vector<TControl*>(Parent()->ControlList())) {
        if (c == this || !IsGroupPeer(c)) continue;
        static_cast<Te3GlyphButton*>(c)->ButtonPressed(FGroupIndex, this);
    }
}

// Raises this button when both it and the sender are down. It also copies the sender's AllowAllUp,
// so one SetAllowAllUp call spreads that setting through the whole group.
void Te3GlyphButton::ButtonPressed(int groupIndex, Te3GlyphButton* sender) {
    if (groupIndex != FGroupIndex || sender == this || !Parent()) return;
    if (sender->Down() && FDown) {
        FDown = false;
        FState = gbsUp;
        Invalidate();
    }
    FAllowAllUp = sender->AllowAllUp();
}

// A grouped button mirrors its action's Checked state. When defaults are being checked and the
// button is already down, it is left alone.
void Te3GlyphButton::ActionChanged(bool checkDefaults) {
    TCustomControl::ActionChanged(checkDefaults);
    if (vcl::TAction* a = Action(); a && FGroupIndex != 0 && !(checkDefaults && FDown))
        SetDown(a->Checked());
}

// Every click first writes the button's ModalResult to its parent form, then runs the base click.
void Te3GlyphButton::Click() {
    if (vcl::TCustomForm* f = ParentForm()) f->SetModalResult(FModalResult);
    TCustomControl::Click();
}

// Gives the point in button coordinates where the menu opens. The alignment comes from
// IDropDownMenu or an "Alignment" property and is 0 without either. For example, an 80x24 button
// with dmpBottom and alignment 2 gives (40, 24). With no menu the point is (0, 0).
void Te3GlyphButton::DropDownPoint(int& x, int& y) const {
    x = y = 0;
    if (!FDropDownMenu) return;
    int align = 0;  // the menu's alignment: left, right, centre
    if (auto* m = dynamic_cast<IDropDownMenu*>(FDropDownMenu))
        align = m->MenuAlignment();
    else if (const vcl::TPropInfo* info = vcl::GetPropInfo(*FDropDownMenu, "Alignment");
             info && info->HasGetter())
        align = static_cast<int>(vcl::PropAsInt(info->Get(*FDropDownMenu)));
    if (FMenuPosition == dmpBottom) {
        y = Height();
        x = align == 0 ? -1 : align == 1 ? Width() + 1 : Width() / 2;
    } else if (align == 0) {
        x = Width();
        y = -1;
    } else if (align == 1) {
        x = -1;
        y = -1;
    } else {
        x = Width() / 2;
        y = Height();
    }
}

// Maps the point to screen coordinates through the peer; without a peer the local point is used as
// it is. For example, a global point of (300, 120) is sent to "_Popup" as "300<|>120". A menu with
// neither the interface nor a settable "_Popup" does not open.
void Te3GlyphButton::OpenDropDown(int x, int y) {
    if (!FDropDownMenu) return;
    QPoint g(x, y);
    if (QWidget* w = PeerIfAny()) g = w->mapToGlobal(g);
    if (auto* m = dynamic_cast<IDropDownMenu*>(FDropDownMenu)) {
        m->PopupAt(g.x(), g.y());
        return;
    }
    // A menu without the interface may still open through a "_Popup" command ("x<|>y").
    const vcl::TPropInfo* info = vcl::GetPropInfo(*FDropDownMenu, "_Popup");
    if (!info || !info->HasSetter()) return;
    info->Set(*FDropDownMenu,
              vcl::TPropValue(std::to_string(g.x()) + "<|>" + std::to_string(g.y())));
}

// MouseDown fires for every button, but only an enabled left press goes on. A second press of a
// double click goes on only if TracksSecondPress allows it. While FMenuTracking is set, any new
// press returns at once. Failures to set focus are swallowed, so a press still happens without
// focus.
void Te3GlyphButton::PressAt(vcl::TMouseButton b, vcl::TShiftState s, int x, int y,
                             bool secondPress) {
    if (FMenuTracking) return;
    MouseDown(b, s, x, y);
    if (Enabled() && !FMouseInside) {
        FMouseInside = true;
        Invalidate();
    }
    if (b != vcl::mbLeft || !Enabled() || (secondPress && !TracksSecondPress())) return;
    if (TakesFocusOnPress() && CanFocus()) {
        try {
            SetFocus();
        } catch (...) {
        }
    }
    // A grouped button that is already down keeps its exclusive look instead of showing the
    // pressed one.
    if (FGroupIndex == 0 || !FDown) {
        FState = gbsDown;
        Invalidate();
    }
    // The press counts once the focus is the button's: a control that keeps the focus as it is
    // left refuses the click. In a window that the window system has not made the active one yet
    // (just shown, or activated by this very press) the focus is only asked for and comes with
    // the activation; asked for the button, it counts as the button's.
    QWidget* peer = PeerIfAny();
    const bool focusAsked =
        peer && !peer->isActiveWindow() && peer->window()->focusWidget() == peer;
    // FDragging decides whether moves change the state and whether the release can click. A press
    // that did not get the focus stays inert.
    FDragging = !TakesFocusOnPress() || Focused() || focusAsked || !peer || !peer->isVisible();
    // Set before the menu opens, so a press that arrives during the menu is ignored and the
    // release below does not click.
    FMenuTracking = true;
    bool opened = false;
    try {
        if (FDropDownMenu) {
            bool autoPopup = true;
            if (auto* m = dynamic_cast<IDropDownMenu*>(FDropDownMenu))
                autoPopup = m->AutoPopup();
            else if (const vcl::TPropInfo* info = vcl::GetPropInfo(*FDropDownMenu, "AutoPopup");
                     info && info->HasGetter())
                autoPopup = vcl::PropAsBool(info->Get(*FDropDownMenu));
            if (autoPopup) {
                int px, py;
                DropDownPoint(px, py);
                OpenDropDown(px, py);
                opened = true;
            }
        }
    } catch (...) {
        // FMenuTracking is cleared before the exception is rethrown, so the button does not go on
        // ignoring presses.
        if (!SwallowsMenuFailure()) {
            FMenuTracking = false;
            throw;
        }
        // A failing menu ends the press normally.
    }
    if (opened) {
        // The press ends as a release at its point, while the menu still counts as tracked:
        // choosing from the menu does not click the button.
        ReleaseAt(vcl::mbLeft, s, x, y);
        // Makes PeerEvent drop the next left press inside the button, such as the click that
        // closes the menu over it. The zero-delay timer clears the flag on a later event-loop pass
        // if no such press came first. The check on peer means nothing runs after the widget is
        // gone or now maps to another control.
        FSwallowPress = true;
        QPointer<QWidget> peer = PeerIfAny();
        QObject* context = peer ? static_cast<QObject*>(peer.data()) : static_cast<QObject*>(qApp);
        QTimer::singleShot(0, context, [this, peer] {
            if (peer && vcl::ControlOfWidget(peer) == this) FSwallowPress = false;
        });
    }
    FMenuTracking = false;
    // The timer is made once and reused. The first tick comes after InitPause, and RepeatTick then
    // switches it to RepeatInterval. For example, with InitPause 400 and RepeatInterval 100, a
    // held button clicks at about 400, 500 and 600 ms.
    if (FAllowTimer) {
        if (!FRepeatTimer) {
            FRepeatTimer = std::make_unique<QTimer>();
            QObject::connect(FRepeatTimer.get(), &QTimer::timeout,
                             [this] { vcl::Guarded([this] { RepeatTick(); }); });
        }
        FRepeatTimer->setInterval(FInitPause);
        FRepeatTimer->start();
    }
}

// Clicks only while the button is drawn pressed and a drag is on. Moving off the button turns the
// state back to up, which pauses the clicks without stopping the timer. A failing Click stops the
// timer before the exception goes on.
void Te3GlyphButton::RepeatTick() {
    if (!FRepeatTimer) return;
    FRepeatTimer->setInterval(FRepeatInterval);
    if (FState == gbsDown && FDragging) {
        try {
            Click();
        } catch (...) {
            if (FRepeatTimer) FRepeatTimer->stop();
            throw;
        }
    }
}

// Inside the button the state is gbsDown and outside it is gbsUp, except that a button already
// down stays gbsExclusive both ways. A repaint happens only when the state changes.
void Te3GlyphButton::MoveTo(int x, int y) {
    if (!FDragging) return;
    TGlyphButtonState ns =
        InsideClient(x, y) ? (FDown ? gbsExclusive : gbsDown) : (FDown ? gbsExclusive : gbsUp);
    if (ns != FState) {
        FState = ns;
        Invalidate();
    }
}

// MouseUp fires for every release, but only a left release that ends a drag changes the state.
// Inside a grouped button it toggles Down, which SetDown may refuse without AllowAllUp. A click
// follows only for a release inside while no menu is tracked.
void Te3GlyphButton::ReleaseAt(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    MouseUp(b, s, x, y);
    if (FDragging && b == vcl::mbLeft) {
        FDragging = false;
        bool inside = InsideClient(x, y);
        if (FGroupIndex == 0) {
            FState = gbsUp;
            FMouseInside = false;
            Invalidate();
        } else if (inside) {
            SetDown(!FDown);
            // SetDown does not repaint when it moves the state from gbsDown to exclusive, so the
            // repaint is done here.
            if (FDown) Invalidate();
        } else {
            if (FDown) FState = gbsExclusive;
            Invalidate();
        }
        if (inside && !FMenuTracking) Click();
    }
    UpdateTracking();
    if (FRepeatTimer) FRepeatTimer->stop();
}

// Runs when the key is the caption's accelerator and the button, its parent and the parent's peer
// are all visible and enabled. It clicks directly, with no pressed look in between.
bool Te3GlyphButton::DialogChar(uint16_t key) {
    if (!vcl::IsAccel(key, Caption()) || !Enabled() || !Visible() || !Parent()) return false;
    QWidget* parent = Parent()->PeerIfAny();
    if (!parent || !parent->isVisible()) return false;
    Click();
    return true;
}

void Te3GlyphButton::SetVisible(bool v) {
    // Taken before the base call changes Visible, so it is known whether the button is just
    // appearing. The mouse may already be over it.
    const bool shows = v && !Visible();
    TCustomControl::SetVisible(v);
    if (shows) UpdateTracking();
}

// Mouse-enter and mouse-leave notifications fire only when the inside state actually changes. Only
// a flat button repaints, because only it changes look with hover.
void Te3GlyphButton::UpdateTracking() {
    // Inside: enabled, under the cursor, and the active window is the button's own.
    bool inside = false;
    if (Enabled())
        if (QWidget* w = PeerIfAny())
            inside = w->isVisible() && w->underMouse() && QApplication::activeWindow() &&
                     QApplication::activeWindow() == w->window();
    if (inside == FMouseInside) return;
    FMouseInside = inside;
    if (FFlat) Invalidate();
    FireNotify(inside ? "ONMOUSEENTER" : "ONMOUSELEAVE");
}

void Te3GlyphButton::MouseEntered() {
    // Only a flat button reacts at once, and only while the application is in front; a
    // button that is not flat learns of the mouse through the tracking update.
    if (!FFlat || !Enabled() || FMouseInside || !QApplication::activeWindow()) return;
    FMouseInside = true;
    // The focus follows the mouse from one speed button to a flat neighbour on the same form.
    vcl::TControl* focused = vcl::ControlOfWidget(QApplication::focusWidget());
    vcl::TControl* activeForm = vcl::ControlOfWidget(QApplication::activeWindow());
    if (focused && focused != this && IsGroupPeer(focused) && activeForm && activeForm == Owner() &&
        CanFocus())
        vcl::Guarded([this] { SetFocus(); });
    Invalidate();
    FireNotify("ONMOUSEENTER");
}

// Ignored during a drag, so a press dragged off the button keeps its hover state until the
// release. The release's UpdateTracking then settles it.
void Te3GlyphButton::MouseLeft() {
    if (!Enabled() || !FMouseInside || FDragging) return;
    FMouseInside = false;
    if (FFlat) Invalidate();
    FireNotify("ONMOUSELEAVE");
}

// Presses and double-clicks both go to PressAt, with the second-press flag set for double-clicks.
// Enter and Leave return false, and other events go to the default handling.
bool Te3GlyphButton::PeerEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            bool dbl = e->type() == QEvent::MouseButtonDblClick;
            // This is the press that FSwallowPress was set for after a menu opened. It is consumed
            // once and not treated as a new press.
            if (FSwallowPress && me->button() == Qt::LeftButton &&
                InsideClient(me->position().toPoint().x(), me->position().toPoint().y())) {
                FSwallowPress = false;
                return true;
            }
            if (dbl) {
                // While a menu is being tracked, a double-click is eaten whole.
                if (FMenuTracking) return true;
                if (FDown) DblClick();
            }
            QPoint pt = me->position().toPoint();
            vcl::Guarded([&] {
                PressAt(ButtonOf(me->button()),
                        vcl::ShiftStateOf(me->modifiers(), me->buttons(), dbl), pt.x(), pt.y(),
                        dbl);
                if (me->button() == Qt::RightButton) UpdateTracking();
            });
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            QPoint pt = me->position().toPoint();
            MouseMove(vcl::ShiftStateOf(me->modifiers(), me->buttons()), pt.x(), pt.y());
            MoveTo(pt.x(), pt.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            QPoint pt = me->position().toPoint();
            vcl::Guarded([&] {
                ReleaseAt(ButtonOf(me->button()), vcl::ShiftStateOf(me->modifiers(), me->buttons()),
                          pt.x(), pt.y());
            });
            return true;
        }
        case QEvent::Enter:
            MouseEntered();
            return false;
        case QEvent::Leave:
            MouseLeft();
            return false;
        default:
            return vcl::DefaultPeerEvent(this, e);
    }
}

// Keeps the state in step with Enabled before drawing. A button that is enabled again returns to
// exclusive when down in a group, and to up otherwise. A flat button with the mouse outside is
// drawn as inactive: it has no bevel unless it is exclusive.
void Te3GlyphButton::PaintTo(QPainter& p) {
    // 1. the state follows the enabled state
    if (!Enabled()) {
        FState = gbsDisabled;
        FDragging = false;
    } else if (FState == gbsDisabled) {
        FState = FDown && FGroupIndex != 0 ? gbsExclusive : gbsUp;
    }
    TGlyphButtonState paintState = FState;
    if (FFlat && !FMouseInside) paintState = gbsInactive;
    QRect r(0, 0, Width(), Height());
    // A transparent button leaves its background unpainted: Qt shows the parent's image
    // behind a widget that does not fill itself.
    if (!FTransparent) p.fillRect(r, vcl::ColorToQColor(FaceColor()));
    bool pushed = FState == gbsDown || FState == gbsExclusive;
    // The raised bevel has white on the top and left and black or grey on the bottom and right. A
    // pushed button swaps white and grey. The inner rectangle shrinks by 1 for a flat button and
    // by 2 otherwise; a flat button without a bevel shrinks by 2, so its content stays in place.
    if (paintState != gbsInactive || FState == gbsExclusive) {
        QColor hi(255, 255, 255), lo(128, 128, 128), dk(0, 0, 0);
        if (pushed) std::swap(hi, lo);
        p.setPen(hi);
        p.drawLine(0, 0, Width() - 1, 0);
        p.drawLine(0, 0, 0, Height() - 1);
        p.setPen(FFlat ? lo : (pushed ? lo : dk));
        p.drawLine(0, Height() - 1, Width() - 1, Height() - 1);
        p.drawLine(Width() - 1, 0, Width() - 1, Height() - 1);
        r.adjust(1, 1, -1, -1);
        if (!FFlat) r.adjust(1, 1, -1, -1);
    } else if (FFlat) {
        r.adjust(2, 2, -2, -2);
    }
    // The focus frame is left out while the button is being pressed.
    if (FState != gbsDown && Focused() && DrawsFocusFrame()) {
        p.setPen(QPen(vcl::ColorToQColor(vcl::clBtnShadow), 1, Qt::SolidLine));
        int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
        QPolygon frame;
        frame << QPoint(L + 1, B - 1) << QPoint(L + 1, T + 1) << QPoint(R - 1, T + 1)
              << QPoint(R - 1, B - 1) << QPoint(L + 1, B - 1);
        p.drawPolyline(frame);
    }
    // Grown back by 1 so that the fill covers the inner line of the bevel as well.
    if (FState == gbsExclusive) FillExclusive(p, r.adjusted(-1, -1, 1, 1));
    if (pushed) r.translate(1, 1);
    // Glyph and caption.
    TGlyphButtonState glyphState =
        (FState == gbsDisabled || !FGrayedInactive) ? FState : paintState;
    QPixmap glyph;
    if (!FGlyph.Empty()) {
        // The glyph is a strip of NumGlyphs equal images, one for each state index. For example, a
        // strip 32 wide with NumGlyphs 2 gives images 16 wide. A state index of 2 or more has no
        // image of its own and falls back to image 0.
        int n = std::max(1, FNumGlyphs);
        int gw = FGlyph.Width() / n;
        int idx = static_cast<int>(glyphState);
        bool derived = idx >= n;
        if (derived) idx = 0;
        glyph = FGlyph.Pixmap.copy(idx * gw, 0, gw, FGlyph.Height());
        // Without an image of its own, the disabled state shows the first image greyed.
        if (derived && glyphState == gbsDisabled)
            glyph = QIcon(glyph).pixmap(glyph.size(), QIcon::Disabled);
    }
    QString text = QString::fromStdString(FCaption);
    p.setFont(Font()->ToQFont());
    QFontMetrics fm(p.font());
    // The popup mark keeps a strip at the right of its own.
    const bool mark = FMarkDropDown && FDropDownMenu;
    const QRect markArea =
        mark ? QRect(r.right() - kMarkWidth + 1, r.top(), kMarkWidth, r.height()) : QRect();
    if (mark) r.setRight(r.right() - kMarkWidth);
    // A negative spacing means 4. The spacing becomes 0 when the glyph or the caption is missing.
    int spacing = FSpacing < 0 ? 4 : FSpacing;
    if (glyph.isNull() || text.isEmpty()) spacing = 0;
    QSize gs = glyph.isNull() ? QSize(0, 0) : glyph.size();
    bool horizontal = FLayout == blGlyphLeft || FLayout == blGlyphRight;
    // A caption wider than the room left beside the glyph ends in an ellipsis.
    const int room =
        std::max(0, r.width() - 2 * kCaptionMargin - (horizontal ? gs.width() + spacing : 0) -
                        (horizontal && FMargin > 0 ? FMargin : 0));
    // With WordWrap the caption breaks into lines within that room, each line placed by the
    // caption's Alignment; without it, one line.
    const int hAlign = FAlignment == 0   ? Qt::AlignLeft
                       : FAlignment == 1 ? Qt::AlignRight
                                         : Qt::AlignHCenter;
    const int textFlags =
        Qt::TextShowMnemonic | (FWordWrap ? int(Qt::TextWordWrap) | hAlign : int(Qt::AlignCenter));
    QSize ts;
    if (text.isEmpty()) {
        ts = QSize(0, 0);
    } else if (FWordWrap) {
        // The text is measured in a box as wide as the room and 65536 tall, and the width is then
        // capped to the room.
        ts = fm.boundingRect(QRect(0, 0, std::max(1, room), 1 << 16), textFlags, text).size();
        ts.setWidth(std::min(ts.width(), std::max(1, room)));
    } else {
        text = fm.elidedText(text, Qt::ElideRight, room, Qt::TextShowMnemonic);
        ts = fm.size(Qt::TextShowMnemonic, text);
    }
    if (text.isEmpty() && horizontal) spacing = 0;
    int totalW = horizontal ? gs.width() + spacing + ts.width() : std::max(gs.width(), ts.width());
    int totalH =
        horizontal ? std::max(gs.height(), ts.height()) : gs.height() + spacing + ts.height();
    // A Margin of 0 or more places the content that far from the leading edge along the layout
    // direction; a negative Margin centres it. For example, with r starting at x 2, 96 wide,
    // content 60 wide and Margin -1, ox = 2 + 18 = 20.
    int ox = FMargin >= 0 && horizontal ? r.left() + FMargin : r.left() + (r.width() - totalW) / 2;
    int oy = FMargin >= 0 && !horizontal ? r.top() + FMargin : r.top() + (r.height() - totalH) / 2;
    QPoint gp, tp;
    switch (FLayout) {
        case blGlyphLeft:
            gp = QPoint(ox, oy + (totalH - gs.height()) / 2);
            tp = QPoint(ox + gs.width() + spacing, oy + (totalH - ts.height()) / 2);
            break;
        case blGlyphRight:
            tp = QPoint(ox, oy + (totalH - ts.height()) / 2);
            gp = QPoint(ox + ts.width() + spacing, oy + (totalH - gs.height()) / 2);
            break;
        case blGlyphBottom:
            tp = QPoint(ox + (totalW - ts.width()) / 2, oy);
            gp = QPoint(ox + (totalW - gs.width()) / 2, oy + ts.height() + spacing);
            break;
        // Covers blGlyphTop, with the glyph above the text, and any other layout value.
        default:
            gp = QPoint(ox + (totalW - gs.width()) / 2, oy);
            tp = QPoint(ox + (totalW - ts.width()) / 2, oy + gs.height() + spacing);
            break;
    }
    if (!glyph.isNull()) p.drawPixmap(gp, glyph);
    if (!text.isEmpty()) {
        p.setPen(FState == gbsDisabled ? QColor(128, 128, 128)
                                       : vcl::ColorToQColor(Font()->Color()));
        p.drawText(QRect(tp, ts), textFlags, text);
    }
    // Drawn after the content, in the strip that was taken off the content area above.
    if (mark) {
        // The popup mark: a small downward triangle in its strip at the right.
        int mx = markArea.left() + 1, my = markArea.top() + markArea.height() / 2 - 1;
        QPolygon tri;
        tri << QPoint(mx, my) << QPoint(mx + 5, my) << QPoint(mx + 2, my + 3);
        p.setBrush(QColor(0, 0, 0));
        p.setPen(QColor(0, 0, 0));
        p.drawPolygon(tri);
    }
}

// ---- Te3CustomSpeedButton ---------------------------------------------------------------------

TClassInfo& Te3CustomSpeedButton::StaticClass() {
    // Registered without a factory, unlike Te3SpeedButton below, which can be created through its
    // class info.
    static TClassInfo info("Te3CustomSpeedButton", &Te3GlyphButton::StaticClass());
    return info;
}

TClassInfo& Te3SpeedButton::StaticClass() {
    static TClassInfo info("Te3SpeedButton", &Te3CustomSpeedButton::StaticClass(),
                           [](TComponent* o) { return new Te3SpeedButton(o); });
    return info;
}

TClassInfo& Te3_SpeedButton::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_SpeedButton", &Te3SpeedButton::StaticClass(),
                     [](TComponent* o) { return new Te3_SpeedButton(o); });
        using B = Te3_SpeedButton;
        vcl::TPropBuilder<B> b(c);
        // "_Click" can only be written, and any write runs ClickCommand. "_SetFocus" always reads
        // false, and any write focuses the button whatever the value.
        b.Bool("LockedEdit", &B::LockedEdit, &B::SetLockedEdit)
            .Bool("_Click", nullptr, [](B& x, bool) { x.ClickCommand(); })
            .Bool(
                "_SetFocus", [](B&) { return false; }, [](B& x, bool) { x.SetFocus(); });
        PublishEvents(b, {"OnMouseEnter", "OnMouseLeave", "OnClick", "OnDblClick", "OnDragDrop",
                          "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                          "OnStartDrag", "OnEndDock", "OnStartDock"});
        PublishStandard(
            c,
            "Action BiDiMode Constraints Ctl3D DragKind ParentBiDiMode DragCursor DragMode ImeMode "
            "Parent ParentShowHint",
            {{"ParentShowHint", vcl::TPropKind::Boolean, {}, 0}});  // its own ShowHint counts
        return c;
    }();
    return info;
}

// A new button is 100x25, is a tab stop and shows hints.
Te3CustomSpeedButton::Te3CustomSpeedButton(TComponent* owner) : Te3GlyphButton(owner) {
    FWidth = 100;
    FHeight = 25;
    SetTabStop(true);
    SetShowHint(true);
}

const TClassInfo& Te3CustomSpeedButton::PublishedClass() const {
    return Te3SpeedButton::StaticClass();
}

// Any control whose class derives from Te3CustomSpeedButton counts. Grouping and focus-following
// work across these subclasses, but not with other glyph buttons.
bool Te3CustomSpeedButton::IsGroupPeer(const TControl* other) const {
    return other && other->ClassType().InheritsFrom(Te3CustomSpeedButton::StaticClass());
}

// A flat button gets no fill. Any other button gets button face overlaid with a white dither
// pattern.
void Te3CustomSpeedButton::FillExclusive(QPainter& p, const QRect& r) {
    if (Flat()) return;
    p.fillRect(r, vcl::ColorToQColor(vcl::clBtnFace));
    p.fillRect(r, QBrush(QColor(255, 255, 255), Qt::Dense4Pattern));
}

void Te3CustomSpeedButton::SetEnabled(bool v) {
    ApplyEnabledRule(*this, v, FEnabledWish, true, FLockedEdit,
                     [this](bool s) { TCustomControl::SetEnabled(s); });
    // A disabled button cannot be in a drag, and its hover state and look are checked again.
    if (!Enabled()) FDragging = false;
    UpdateTracking();
    Invalidate();
}

// Locking disables the button. Unlocking restores the enabled state asked for in FEnabledWish.
void Te3CustomSpeedButton::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FLockedEdit = v;
    SetEnabled(v ? false : FEnabledWish);
}

// Does nothing while the button is disabled or hidden.
void Te3CustomSpeedButton::ClickCommand() {
    if (Enabled() && Visible()) Click();
}

bool Te3CustomSpeedButton::CanFocus() const {
    // Refuses the focus when the button lies wholly above or below its parent. For example, Top
    // -30 with Height 25 ends at -5, so the button cannot be focused.
    if (Parent() && (Top() + Height() < 0 || Top() > Parent()->Height())) return false;
    return Te3GlyphButton::CanFocus();
}

void Te3CustomSpeedButton::SetFocus() {
    FDragging = false;
    FMenuTracking = false;
    bool wasExclusive = FState == gbsExclusive;
    Te3GlyphButton::SetFocus();
    // SetDown returns early when FDown is already set. Clearing it first makes SetDown run
    // through, so the look is restored and the group is told again.
    if (wasExclusive && GroupIndex() != 0) {
        // Keep the held-down look and tell the group again.
        ClearDownDirectly();
        SetDown(true);
    }
}

// The menu opens at the button's own origin, not at DropDownPoint. SetDown(true) has no effect
// when GroupIndex is 0.
void Te3CustomSpeedButton::PressByKey() {
    if (DropDownMenu()) OpenDropDown(0, 0);
    Click();
    SetDown(true);
    if (CanFocus()) Te3GlyphButton::SetFocus();
}

// The keypad modifier is ignored, but any other modifier, such as Shift+Space, does not count as
// Space.
bool Te3CustomSpeedButton::IsSpace(const QKeyEvent& ke) {
    return ke.key() == Qt::Key_Space &&
           (ke.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool Te3CustomSpeedButton::PeerEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(e);
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && Focused()) {
                vcl::Guarded([this] { PressByKey(); });
                return true;
            }
            // Space as on a push button: held down while the key is, pressed when it is let go.
            // The key is the button's: the window's key events do not see it.
            if (IsSpace(*ke) && Focused()) {
                // Auto-repeat is ignored, so holding Space down presses only once.
                if (!ke->isAutoRepeat() && Enabled()) {
                    FSpaceHeld = true;
                    FState = gbsDown;
                    Invalidate();
                }
                return true;
            }
            return Te3GlyphButton::PeerEvent(e);
        }
        case QEvent::KeyRelease: {
            auto* ke = static_cast<QKeyEvent*>(e);
            // A release is still taken while FSpaceHeld is set. Only the first non-repeated
            // release presses the button, and only if it is enabled.
            if (IsSpace(*ke) && (FSpaceHeld || Focused())) {
                if (!ke->isAutoRepeat() && FSpaceHeld) {
                    FSpaceHeld = false;
                    FState = Down() && GroupIndex() != 0 ? gbsExclusive : gbsUp;
                    Invalidate();
                    if (Enabled()) vcl::Guarded([this] { PressByKey(); });
                }
                return true;
            }
            return Te3GlyphButton::PeerEvent(e);
        }
        case QEvent::FocusIn:
            // Focus arrives after SetFocus here, so a held-down button keeps its look.
            FState = Down() && GroupIndex() != 0 ? gbsExclusive : gbsUp;
            // Counting as inside lets a focused flat button show its bevel even without the mouse
            // over it.
            FMouseInside = true;
            Invalidate();
            return Te3GlyphButton::PeerEvent(e);
        case QEvent::FocusOut:
            // A Space held while the focus goes presses nothing.
            if (FSpaceHeld) {
                FSpaceHeld = false;
                FState = Down() && GroupIndex() != 0 ? gbsExclusive : gbsUp;
            }
            FMouseInside = false;
            Invalidate();
            return Te3GlyphButton::PeerEvent(e);
        default:
            return Te3GlyphButton::PeerEvent(e);
    }
}

}  // namespace e3
