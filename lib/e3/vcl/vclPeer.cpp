#include "vclPeer.h"
#include "vclAccessible.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QIconEngine>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QResizeEvent>
#include <cstdlib>
#include <memory>
#include <vector>

#include "vclControls.h"
#include "vclDragDrop.h"
#include "vclFontsDeferred.h"
#include "vclForms.h"
#include "vclGraphics.h"

namespace vcl {

namespace {

const char* const kControlProp = "vclControl";

class TBridge : public QObject {
public:
    TBridge(QWidget* w, TControl* c) : QObject(w), Control(c) {}
    bool eventFilter(QObject* obj, QEvent* e) override;
    TControl* Control;
};

bool IsFirstHandler(TControl* c, QObject* obj);

bool TBridge::eventFilter(QObject* obj, QEvent* e) {
    TControl* c = Control;
    if (!c || obj != parent()) return false;
    bool eaten = false;
    // The form may refuse a command of this control (its active control holds a bad value).
    if (e->type() == QEvent::MouseButtonPress) {
        bool refuse = false;
        Guarded([&] {
            if (!IsFirstHandler(c, obj)) return;
            if (TCustomForm* f = c->ParentForm(); f && !f->AllowCommand(c)) refuse = true;
        });
        if (refuse) return true;
    }
    // A control that drags automatically starts being dragged by a left press, which goes no
    // further.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        bool dragged = false;
        Guarded([&] {
            if (!IsFirstHandler(c, obj) || !AutoDrags(*c)) return;
            const QPoint p = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            BeginDragAt(*c, true, -1, p.x(), p.y());
            dragged = true;
        });
        if (dragged) return true;
    }
    Guarded([&] { eaten = c->PeerEvent(e); });
    return eaten;
}

std::vector<QObject*>& ReceiverStack() {
    static std::vector<QObject*> s;
    return s;
}

bool IsInputEvent(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

// Whether `c` is the control that should handle this input event (not a parent it was
// passed on to).
bool IsFirstHandler(TControl* c, QObject* obj) {
    QObject* first = CurrentInputReceiver();
    if (!first) {
        QWidget* fw = QApplication::focusWidget();
        first = fw ? static_cast<QObject*>(fw) : obj;
    }
    return NearestControl(first) == c;
}

}  // namespace

void AttachBridge(QWidget* w, TControl* c) {
    w->setProperty(kControlProp, QVariant::fromValue<void*>(c));
    auto* b = new TBridge(w, c);
    b->setObjectName("vclBridge");
    w->installEventFilter(b);
    NotifyAccessible(c, QAccessible::ObjectCreated);
}

namespace {
std::function<void(TControl*, int)>& AccessibleNotifier() {
    static std::function<void(TControl*, int)> f;
    return f;
}
}  // namespace

void SetAccessibleNotifier(std::function<void(TControl* c, int what)> notifier) {
    AccessibleNotifier() = std::move(notifier);
}

void NotifyAccessible(TControl* c, int what) {
    if (!c || !QAccessible::isActive()) return;
    QWidget* w = c->PeerIfAny();
    if (!w) return;
    if (AccessibleNotifier()) {
        Guarded([&] { AccessibleNotifier()(c, what); });
        return;
    }
    if (what == QAccessible::ObjectCreated) return;
    QAccessibleEvent e(w, static_cast<QAccessible::Event>(what));
    QAccessible::updateAccessibility(&e);
}

void DetachBridge(QWidget* w) {
    if (!w) return;
    w->setProperty(kControlProp, QVariant());
    for (QObject* o : w->children())
        if (auto b = dynamic_cast<TBridge*>(o)) b->Control = nullptr;
}

TControl* ControlOfWidget(const QObject* w) {
    if (!w) return nullptr;
    QVariant v = w->property(kControlProp);
    if (!v.isValid()) return nullptr;
    return static_cast<TControl*>(v.value<void*>());
}

TControl* NearestControl(const QObject* w) {
    for (const QObject* o = w; o; o = o->parent())
        if (TControl* c = ControlOfWidget(o)) return c;
    return nullptr;
}

QObject* CurrentInputReceiver() {
    auto& s = ReceiverStack();
    return s.empty() ? nullptr : s.back();
}

namespace {

// A standard icon the style makes when it is first drawn or measured. Every menu bar asks the
// style for its overflow button's icon when it is made, and the style reads its pictures from
// files in a way that loads every image-format plug-in; that button shows only when a menu bar
// is too narrow for its menus.
class TDeferredStandardIcon : public QIconEngine {
public:
    TDeferredStandardIcon(const QStyle* style, QStyle::StandardPixmap which)
        : FStyle(style), FWhich(which) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("vclDeferredStandardIcon"); }
    QIconEngine* clone() const override {
        auto* copy = new TDeferredStandardIcon(FStyle, FWhich);
        copy->FIcon = FIcon;
        return copy;
    }

private:
    const QIcon& Icon() {
        if (!FIcon) FIcon = std::make_shared<QIcon>(FStyle->standardIcon(FWhich));
        return *FIcon;
    }
    const QStyle* FStyle;  // the application's base style, which lives as long as the icon
    QStyle::StandardPixmap FWhich;
    std::shared_ptr<QIcon> FIcon;
};

// The application's style: the platform's own, with the menu bars' overflow icons deferred.
class TApplicationStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (!option && (which == SP_ToolBarHorizontalExtensionButton ||
                        which == SP_ToolBarVerticalExtensionButton))
            return QIcon(new TDeferredStandardIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

TQApplication::TQApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setStyle(new TApplicationStyle);
    // Text forms name the fonts of another platform; they map to faces of the same metrics.
    const bool substitutesDeferred = TakeFontSubstitutesDeferred();
    if (!substitutesDeferred) RegisterFontSubstitutes();
    // Disabled text in the classic grey, readable on the button-face colour the controls use.
    QPalette pal = palette();
    const QColor grey = ColorToQColor(clGrayText);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, grey);
    setPalette(pal);
    connect(this, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState st) {
        if (st == Qt::ApplicationActive)
            Application().Activate();
        else if (st == Qt::ApplicationInactive)
            Application().Deactivate();
    });
    // The application is whole: the deferred substitutes are registered beside the program's
    // other start-up work (the program waits for them before its first window).
    if (substitutesDeferred) BeginFontSubstitutes();
}

bool TQApplication::notify(QObject* receiver, QEvent* e) {
    bool input = e && IsInputEvent(e->type());
    if (input) ReceiverStack().push_back(receiver);
    bool result = false;
    try {
        result = QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
        HandleException(ex.what());
    } catch (...) {
        HandleException("Unknown exception");
    }
    if (input) ReceiverStack().pop_back();
    return result;
}

// ---- standard event handling ------------------------------------------------------------

namespace {
bool OfferDialogChar(TWinControl& parent, uint16_t key) {
    for (TControl* c : std::vector<TControl*>(parent.ControlList())) {
        if (!c->Visible()) continue;
        if (c->DialogChar(key)) return true;
        if (auto w = As<TWinControl>(c); w && OfferDialogChar(*w, key)) return true;
    }
    return false;
}

// A letter or digit with Alt, or alone while the focused control takes no text, goes to the
// control whose caption has it as its accelerator.
bool OfferAccelerator(TCustomForm& form, TControl* source, uint16_t key, TShiftState shift) {
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    if (!letter) return false;
    const TShiftState mods = shift & (ssShift | ssAlt | ssCtrl);
    if (mods & ssCtrl) return false;
    if (!(mods & ssAlt)) {
        QWidget* w = source->PeerIfAny();
        if (w && (w->inherits("QLineEdit") || w->inherits("QTextEdit") ||
                  w->inherits("QPlainTextEdit") || w->inherits("QAbstractSpinBox") ||
                  (w->inherits("QComboBox") && w->property("editable").toBool())))
            return false;
    }
    return OfferDialogChar(form, key);
}
}  // namespace

namespace {
// Space on a button (a check box, a radio button, a push button) is the button's: it toggles or
// presses it, and the window's own key events do not see it, as a window's shortcut does not
// see the Space a focused Qt button takes.
bool ButtonTakesSpace(TControl* c, const QKeyEvent* ke) {
    if (ke->key() != Qt::Key_Space || (ke->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* w = qobject_cast<QWidget*>(CurrentInputReceiver());
    if (!w) w = c->PeerIfAny();
    return w && w->inherits("QAbstractButton") && w->isEnabled();
}

// The context-menu key, or Shift+F10.
bool IsContextMenuKey(const QKeyEvent* ke) {
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    return (ke->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (ke->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

// Asks the focused widget for its context menu as the keyboard does: at the place it names for
// its text cursor or current item (a grid's current cell), else in its middle.
bool ContextMenuByKey(TControl* c, const QKeyEvent* ke) {
    auto* w = qobject_cast<QWidget*>(CurrentInputReceiver());
    if (!w) w = c->PeerIfAny();
    if (!w || !w->isEnabled()) return false;
    QPoint at = w->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    if (!w->rect().contains(at)) at = w->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, w->mapToGlobal(at), ke->modifiers());
    return QCoreApplication::sendEvent(w, &menu);
}
}  // namespace

static bool HandleKey(TControl* c, QKeyEvent* ke, bool down) {
    uint16_t vk = QtKeyToVirtualKey(ke->key(), ke->modifiers() & Qt::KeypadModifier);
    TShiftState shift = ShiftStateOf(ke->modifiers());
    TCustomForm* form = c->ParentForm();
    if (ButtonTakesSpace(c, ke)) form = nullptr;
    const std::string evName = down ? "ONKEYDOWN" : "ONKEYUP";
    if (vk != 0) {
        if (down && form && form != c && form->WantChildKey(c, vk, shift)) return true;
        if (form && form != c && form->KeyPreview()) {
            if (auto h = form->EventHandler<TKeyEvent>(evName)) {
                TKeyEvent fn = *h;
                fn(form, vk, shift);
                if (vk == 0) return true;
            }
        }
        if (down)
            c->KeyDown(vk, shift);
        else
            c->KeyUp(vk, shift);
        if (vk == 0) return true;
        if (down) {
            for (TWinControl* p = c->Parent(); p && p != form; p = p->Parent())
                if (p->DialogKey(vk, shift)) return true;
            if (TCustomForm* f = form) {
                if (f->KeyDownHook(c, vk, shift)) return true;
                if (OfferAccelerator(*f, c, vk, shift)) return true;
            }
            if (IsContextMenuKey(ke) && ContextMenuByKey(c, ke)) return true;
        }
    }
    if (!down) return false;
    QString text = ke->text();
    if (text.size() != 1) return false;
    QChar qc = text.at(0);
    if (qc.unicode() > 0xFF) return false;
    char ch = static_cast<char>(qc.unicode());
    char orig = ch;
    if (form && form != c && form->KeyPreview()) {
        if (auto h = form->EventHandler<TKeyPressEvent>("ONKEYPRESS")) {
            TKeyPressEvent fn = *h;
            fn(form, ch);
            if (ch == 0) return true;
        }
    }
    c->KeyPress(ch);
    if (ch == 0) return true;
    if (ch != orig) {
        // Deliver the changed character in place of the typed one.
        QWidget* w = c->PeerIfAny();
        if (!w) return true;
        QString t(QChar(static_cast<unsigned char>(ch)));
        int key = (ch >= 32 && ch < 127) ? QChar(ch).toUpper().unicode()
                                         : static_cast<int>(Qt::Key_unknown);
        QKeyEvent repl(QEvent::KeyPress, key, ke->modifiers(), t);
        w->removeEventFilter(w->findChild<QObject*>("vclBridge", Qt::FindDirectChildrenOnly));
        QCoreApplication::sendEvent(w, &repl);
        if (QObject* b = w->findChild<QObject*>("vclBridge", Qt::FindDirectChildrenOnly))
            w->installEventFilter(b);
        return true;
    }
    return false;
}

namespace {
std::function<bool(TControl*, int, int)>& ContextMenuHandler() {
    static std::function<bool(TControl*, int, int)> h;
    return h;
}
}  // namespace

void SetContextMenuHandler(std::function<bool(TControl* c, int x, int y)> handler) {
    ContextMenuHandler() = std::move(handler);
}

bool DefaultPeerEvent(TControl* c, QEvent* e) {
    switch (e->type()) {
        case QEvent::ContextMenu: {
            if (!IsFirstHandler(c, c->PeerIfAny()) || !ContextMenuHandler()) return false;
            auto* ce = static_cast<QContextMenuEvent*>(e);
            return ContextMenuHandler()(c, ce->pos().x(), ce->pos().y());
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (!IsFirstHandler(c, c->PeerIfAny())) return false;
            return HandleKey(c, static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            if (!IsFirstHandler(c, c->PeerIfAny())) return false;
            auto* me = static_cast<QMouseEvent*>(e);
            TMouseButton b = MouseButtonOf(me->button());
            TShiftState s = ShiftStateOf(me->modifiers(), me->buttons(),
                                         e->type() == QEvent::MouseButtonDblClick);
            int x = static_cast<int>(me->position().x()), y = static_cast<int>(me->position().y());
            if (e->type() == QEvent::MouseButtonPress)
                c->MouseDown(b, s, x, y);
            else if (e->type() == QEvent::MouseButtonDblClick)
                c->DblClick();
            else {
                c->MouseUp(b, s, x, y);
                if (c->ClicksOnMouseUp() && me->button() == Qt::LeftButton && c->PeerIfAny() &&
                    c->PeerIfAny()->rect().contains(me->position().toPoint()))
                    c->Click();
            }
            return c->ClicksOnMouseUp();
        }
        case QEvent::FocusIn:
            if (static_cast<QFocusEvent*>(e)->reason() == Qt::ActiveWindowFocusReason ||
                static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason)
                return false;
            if (auto w = As<TWinControl>(c)) {
                if (TCustomForm* f = c->ParentForm()) f->ControlFocused(w);
                c->FireNotify("ONENTER");
            }
            return false;
        case QEvent::FocusOut:
            if (static_cast<QFocusEvent*>(e)->reason() == Qt::ActiveWindowFocusReason ||
                static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason)
                return false;
            if (As<TWinControl>(c)) c->FireNotify("ONEXIT");
            return false;
        default:
            return false;
    }
}

}  // namespace vcl
