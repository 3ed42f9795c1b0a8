/*
 * Wraps each top-level window of the class library in a Qt widget and runs its show, hide, close
 * and modal life, with a client area placed below an optional menu bar and inside a border.
 * Showing places the form by Position, fits it to the screen, fires OnShow and then gives the
 * focus to a control. ShowModal goes through the current modal driver (by default the Qt one,
 * which runs RunModalLoop in a nested event loop that SetModalResult, hiding or destruction
 * quits). Close asks OnCloseQuery and OnClose and acts on the chosen action; caFree hands the form
 * to ReleaseComponent. ReleaseComponent queues deletions until no event dispatch is running and no
 * released form is still in its modal run.
 */
#include "vclForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <algorithm>

#include "vclPeer.h"

namespace vcl {

// ---- TCustomForm --------------------------------------------------------------------------

namespace {
// The window of a form: Tab and Shift+Tab follow the form's tab order (the controls' TabOrder
// within each parent, a parent's children after it), not the order the widgets were made in.
// A widget that takes Tab itself (an editor that wants tabs) never asks the window.
class TFormPeer : public QWidget {
public:
    TFormPeer(QWidget* parent, Qt::WindowFlags flags, TCustomForm* form)
        : QWidget(parent, flags), Form(form) {}
    // Returns true once the form has moved the focus itself; otherwise Qt's own widget order
    // decides.
    bool focusNextPrevChild(bool next) override {
        // A form placed into another window (a frame, a docked form) leaves it to that window.
        if (!isWindow()) return QWidget::focusNextPrevChild(next);
        bool moved = false;
        // Only a window whose widget maps to this form asks it; when SelectNext finds no control,
        // `moved` stays false and Qt's order is used.
        if (ControlOfWidget(this) == Form) Guarded([&] { moved = Form->SelectNext(next); });
        return moved || QWidget::focusNextPrevChild(next);
    }
    TCustomForm* Form;
};
}  // namespace

TClassInfo& TCustomForm::StaticClass() {
    // Built once, on first use, as a function-local static; Constraints is published without a
    // setter, so it can only be read.
    static TClassInfo info = [] {
        TClassInfo c("TCustomForm", &TWinControl::StaticClass());
        TPropBuilder<TCustomForm>(c)
            .Str("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption)
            .Bool("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview)
            .Bool("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled)
            .Int("BorderWidth", &TCustomForm::BorderWidth, &TCustomForm::SetBorderWidth)
            .Int("ModalResult", &TCustomForm::ModalResult, &TCustomForm::SetModalResult)
            .Object(
                "ActiveControl",
                [](TCustomForm& x) { return static_cast<TPersistent*>(x.ActiveControl()); },
                [](TCustomForm& x, TPersistent* v) { x.SetActiveControl(As<TWinControl>(v)); })
            .Object(
                "Constraints",
                [](TCustomForm& x) { return static_cast<TPersistent*>(x.Constraints()); }, nullptr)
            .Object(
                "Menu", [](TCustomForm& x) { return static_cast<TPersistent*>(x.Menu()); },
                [](TCustomForm& x, TPersistent* v) { x.SetMenu(As<TComponent>(v)); })
            .Enum("Position",
                  {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                   "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
                  &TCustomForm::Position, &TCustomForm::SetPosition)
            .Enum("BorderStyle",
                  {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
                  &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle)
            .Ev("OnCreate", "TNotifyEvent")
            .Ev("OnShow", "TNotifyEvent")
            .Ev("OnHide", "TNotifyEvent")
            .Ev("OnClose", "TCloseEvent")
            .Ev("OnCloseQuery", "TCloseQueryEvent")
            .Ev("OnActivate", "TNotifyEvent")
            .Ev("OnDeactivate", "TNotifyEvent")
            .Ev("OnDestroy", "TNotifyEvent")
            .Ev("OnResize", "TNotifyEvent")
            .Ev("OnPaint", "TNotifyEvent")
            .Ev("OnClick", "TNotifyEvent")
            .Ev("OnDblClick", "TNotifyEvent")
            .Ev("OnKeyDown", "TKeyEvent")
            .Ev("OnKeyUp", "TKeyEvent")
            .Ev("OnKeyPress", "TKeyPressEvent")
            .Ev("OnMouseDown", "TMouseEvent")
            .Ev("OnMouseUp", "TMouseEvent")
            .Ev("OnMouseMove", "TMouseMoveEvent");
        return c;
    }();
    return info;
}

// A new form stays hidden until SetVisible(true) or ShowModal, with a default size of 320 × 240.
TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    FVisible = false;
    FWidth = 320;
    FHeight = 240;
    // A window smaller than what its controls need (a small screen, a large scale) scrolls.
    SetAutoScroll(true);
}

void TCustomForm::BeforeDestruction() {
    // Runs while the form is still whole (from the most derived destructor that begins the
    // destruction); nothing may leave a destructor.
    Guarded([this] { FireNotify("ONDESTROY"); });
    // OnDestroy fires before the base class's own BeforeDestruction; quitting the modal loop lets
    // a RunModalLoop waiting in exec return.
    TWinControl::BeforeDestruction();
    if (FModalLoop) FModalLoop->quit();
}

TCustomForm::~TCustomForm() {
    BeginDestroy();
    // Quit again here, so that a form destroyed while modal never leaves its loop running;
    // RunModalLoop checks its guard on the peer once exec returns.
    if (FModalLoop) FModalLoop->quit();
}

QWidget* TCustomForm::CreatePeer(QWidget* parentWidget) {
    // Without a parent widget the peer is a top-level window; with one (docked, or placed as a
    // frame) it is a plain child widget.
    QWidget* w = new TFormPeer(parentWidget, parentWidget ? Qt::Widget : Qt::Window, this);
    // Closing the window never deletes the peer: PeerEvent routes the Close event to Close, which
    // decides what happens.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setAutoFillBackground(true);
    // Children live in the client area, below the menu bar when there is one.
    FClientArea = new QWidget(w);
    FClientArea->setObjectName("vclClientArea");
    // FClientArea exists by now, so FillMenuBar does not take its early return and the menu is
    // built with the peer.
    FillMenuBar(w);
    return w;
}

QWidget* TCustomForm::ChildContainer() {
    QWidget* p = Peer();
    // When AutoScroll has made scroll content, children go into it; otherwise into the client
    // area, or the peer if there is none.
    if (QWidget* content = ScrollContent()) return content;
    return FClientArea ? FClientArea.data() : p;
}

QWidget* TCustomForm::ScrollHost() {
    QWidget* p = Peer();
    // The scroll area sits inside the client area, so the menu bar and border stay outside what
    // scrolls.
    return FClientArea ? FClientArea.data() : p;
}

void TCustomForm::BoundsChanged() {
    TWinControl::BoundsChanged();
    LayoutClientArea();
}

void TCustomForm::SetBorderWidth(int v) {
    // Negative widths are clamped to 0.
    v = std::max(0, v);
    if (v == FBorderWidth) return;
    FBorderWidth = v;
    // The client area is resized first, so that FitScroll and AlignControls measure the new client
    // size.
    LayoutClientArea();
    FitScroll();
    AlignControls();
}

void TCustomForm::LayoutClientArea() {
    if (FMenuBar) {
        // The bar spans the full width at the top and is hidden while no height is reserved for
        // it.
        FMenuBar->setGeometry(0, 0, Width(), FMenuBarHeight);
        FMenuBar->setVisible(FMenuBarHeight > 0);
    }
    if (FClientArea) {
        // With a border of 4 and a 22-pixel menu bar, the client area starts at (4, 26).
        FClientArea->setGeometry(FBorderWidth, FMenuBarHeight + FBorderWidth, ClientWidth(),
                                 ClientHeight());
        FClientArea->show();
    }
}

namespace {
// The height of a menu bar in the application's style and font.
int StandardMenuBarHeight() {
    // Measured once, with a throwaway bar holding one action; the height is at least the font
    // height + 4, so a 16-pixel font gives 20 or more.
    static int h = [] {
        QMenuBar probe;
        probe.addAction("X");
        return std::max(probe.sizeHint().height(), probe.fontMetrics().height() + 4);
    }();
    return h;
}
}  // namespace

QMenuBar* TCustomForm::MenuBar() const {
    return FMenuBar.data();
}

void TCustomForm::MenuChanged() {
    // Without a peer this does nothing; CreatePeer fills the bar later.
    FillMenuBar(PeerIfAny());
}

void TCustomForm::FillMenuBar(QWidget* p) {
    if (Destroying()) return;
    auto* source = dynamic_cast<IFormMenu*>(FMenu);
    if (!p || !FClientArea) return;  // filled when the peer is made
    // Each fill replaces a hidden holder widget under the bar, which the menu source can parent
    // its objects to; the bar itself is reused.
    if (FMenuHolder) {
        // An action of the old bar may be running (a click that changed the menu).
        if (FMenuBar) FMenuBar->clear();
        // deleteLater rather than delete, so that an action of the old bar that is still running
        // is not destroyed under it.
        FMenuHolder->deleteLater();
        FMenuHolder.clear();
    }
    if (!source) {
        if (FMenuBar) FMenuBar->hide();
        LayoutClientArea();
        return;
    }
    if (!FMenuBar) {
        FMenuBar = new QMenuBar(p);
        // Keeps the bar inside the window, where FMenuBarHeight reserves room for it, rather than
        // in a global menu bar.
        FMenuBar->setNativeMenuBar(false);
    }
    FMenuHolder = new QWidget(FMenuBar);
    FMenuHolder->hide();
    // The menu source fills the bar; Guarded wraps the call, as with the form's other outside
    // calls.
    Guarded([&] { source->FillMenuBar(*FMenuBar, *FMenuHolder); });
    LayoutClientArea();
}

void TCustomForm::Notification(TComponent* c, TOperation op) {
    TWinControl::Notification(c, op);
    if (op != TOperation::opRemove) return;
    if (c == FActiveControl) FActiveControl = nullptr;
    // A menu freed while the form lives goes through SetMenu(nullptr), which also gives back the
    // reserved bar height; during destruction only the pointer is dropped.
    if (c == FMenu && !Destroying())
        SetMenu(nullptr);
    else if (c == FMenu)
        FMenu = nullptr;
}

void TCustomForm::SetCaption(const std::string& c) {
    // The caption is always stored, and SetVisible(true) applies it again as the window shows.
    FCaption = c;
    if (QWidget* p = PeerIfAny()) p->setWindowTitle(QString::fromStdString(c));
}

void TCustomForm::SetModalResult(int r) {
    FModalResult = r;
    // Any nonzero result ends a running modal loop, and RunModalLoop then returns FModalResult; 0
    // keeps it running.
    if (r != 0 && FModalLoop) FModalLoop->quit();
}

void TCustomForm::SetActiveControl(TWinControl* c) {
    if (FActiveControl == c) return;
    if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
    FActiveControl = c;
    if (c) {
        // The free notification lets Notification clear FActiveControl if the control is freed.
        c->FreeNotification(this);
        QWidget* peer = PeerIfAny();
        // While the form is hidden, or the control cannot take the focus, it is only stored;
        // FocusOnShow uses it later.
        if (!peer || !peer->isVisible() || !c->CanFocus()) return;
        // A form placed into another window (a frame) leaves the focus to that window: its
        // active control takes the focus only from inside the form, or when nothing of the
        // window holds it.
        if (Parent()) {
            QWidget* f = peer->window()->focusWidget();
            // The focus stays where it is when a visible widget of the outer window outside this
            // form holds it.
            if (f && f->isVisible() && f != peer->window() && !peer->isAncestorOf(f)) return;
        }
        if (QWidget* p = c->Peer()) p->setFocus(Qt::OtherFocusReason);
    }
}

bool TCustomForm::SelectNext(bool forward) {
    const TWinControl* from = nullptr;
    // The window's own focus (kept while another window is active).
    QWidget* focus = PeerIfAny() ? PeerIfAny()->focusWidget() : nullptr;
    if (!focus) focus = QApplication::focusWidget();
    // The start is the nearest windowed control at or above the focused widget; it stays null when
    // nothing is focused or no control owns that widget.
    for (TControl* c = NearestControl(focus); c && !from; c = c->Parent())
        from = As<TWinControl>(c);
    TWinControl* next = FindNextControl(from, forward);
    // Returning false lets TFormPeer fall back to Qt's own order.
    if (!next) return false;
    next->Peer()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TCustomForm::FocusOnShow() {
    QWidget* peer = PeerIfAny();
    if (!peer) return;
    // The active control (of the text form, or focused by the form's own show) takes the
    // focus; else a window that nothing focused yet focuses its first control.
    TWinControl* c = FActiveControl;
    // The active control is passed over when it cannot focus, has no peer or its peer is disabled.
    if (!c || !c->CanFocus() || !c->PeerIfAny() || !c->PeerIfAny()->isEnabled()) {
        // A visible widget that OnShow or a handler already focused keeps the focus.
        if (QWidget* f = peer->focusWidget(); f && f != peer && f->isVisible()) return;
        c = FindNextControl(nullptr, true);
    }
    if (c) c->Peer()->setFocus(Qt::OtherFocusReason);
}

void TCustomForm::ControlFocused(TWinControl* c) {
    // Unlike SetActiveControl, this only records the control and never moves the focus.
    if (FActiveControl == c) return;
    if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
    FActiveControl = c;
    if (c) c->FreeNotification(this);
    // A control that takes the focus is scrolled into view wherever it lies in a scrolled area.
    for (TWinControl* p = c ? c->Parent() : nullptr; p; p = p->Parent())
        if (QScrollArea* area = p->ScrollArea(); area && c->PeerIfAny())
            area->ensureWidgetVisible(c->PeerIfAny(), 0, 0);
}

void TCustomForm::SetMenu(TComponent* m) {
    if (FMenu && FMenu != m) FMenu->RemoveFreeNotification(this);
    FMenu = m;
    if (m) m->FreeNotification(this);
    if (Destroying()) return;
    // Only an IFormMenu gets a bar height; any other component reserves 0.
    int reserve = dynamic_cast<IFormMenu*>(m) ? StandardMenuBarHeight() : 0;
    if (reserve != FMenuBarHeight) {
        // The client area keeps its size, so children keep their places (no anchors apply).
        FHeight = std::max(0, FHeight + reserve - FMenuBarHeight);
        FMenuBarHeight = reserve;
        ApplyPeerGeometry();
        BoundsChanged();
    }
    MenuChanged();
}

namespace {
// Tells the visible controls of a form that it was shown or hidden.
void NotifyShowing(TWinControl& parent, bool showing) {
    // Iterates over a copy, since ShowingChanged handlers may change the control list; hidden
    // controls are skipped along with their children.
    for (TControl* c : std::vector<TControl*>(parent.ControlList())) {
        // Nested forms are skipped, as each reports its own showing from its own SetVisible.
        if (!c->Visible() || As<TCustomForm>(c)) continue;
        c->ShowingChanged(showing);
        if (auto w = As<TWinControl>(c)) NotifyShowing(*w, showing);
    }
}
}  // namespace

void TCustomForm::SetVisible(bool v) {
    if (v == FVisible) return;
    if (Parent()) {
        // A docked form (or one placed into a window as a frame) is shown and hidden like any
        // child control; it is told so only while the window it sits in shows, as it is only
        // then seen.
        TWinControl::SetVisible(v);
        bool showing = true;
        TWinControl* top = Parent();
        // Stops at the first hidden ancestor; otherwise `top` ends at the outermost parent, and
        // only a form there lets the events fire.
        for (TWinControl* p = Parent(); p && showing; p = p->Parent()) {
            showing = p->Visible();
            top = p;
        }
        if (!showing || !As<TCustomForm>(top)) return;
        if (v)
            DoShow();
        else
            DoHide();
        return;
    }
    FVisible = v;
    if (v) {
        // The order matters: place, fit to the screen and measure the scroll area, then show, fire
        // OnShow, focus and tell the controls.
        PlaceByPosition();
        FitToScreen();
        // The controls placed since the window was sized are measured before it shows, so
        // that it never shows scrolled for a moment.
        if (AutoScroll()) FitScroll();
        QWidget* p = Peer();
        UpdatePeer();
        p->setWindowTitle(QString::fromStdString(FCaption));
        p->show();
        {
            // FOpening is true only while OnShow runs; TOpened clears it even when DoShow throws.
            FOpening = true;
            const struct TOpened {
                bool& Flag;
                ~TOpened() { Flag = false; }
            } opened{FOpening};
            DoShow();
        }
        FocusOnShow();
        NotifyShowing(*this, true);
    } else {
        if (QWidget* p = PeerIfAny()) p->hide();
        DoHide();
        NotifyShowing(*this, false);
        // Hiding quits a modal loop, so RunModalLoop returns with whatever result was set, or 0.
        if (FModalLoop) FModalLoop->quit();
    }
}

void TCustomForm::PlaceByPosition() {
    TCustomForm* centre = nullptr;
    switch (FPosition) {
        case poScreenCenter:
        case poDesktopCenter:
            break;
        // When the owner is not a form, poOwnerFormCenter falls through to the main form.
        case poOwnerFormCenter:
            centre = As<TCustomForm>(Owner());
            if (centre) break;
            [[fallthrough]];
        case poMainFormCenter:
            centre = Application().MainForm();
            break;
        // poDesigned and the default positions leave the bounds as they are.
        default:
            return;
    }
    // A form is never centred on itself: the main form asking to centre on the main form uses the
    // screen.
    if (centre == this) centre = nullptr;
    if (centre)
        SetBounds(centre->Left() + (centre->Width() - Width()) / 2,
                  centre->Top() + (centre->Height() - Height()) / 2, Width(), Height());
    else if (ScreenWidth() > 0)
        SetBounds((ScreenWidth() - Width()) / 2, (ScreenHeight() - Height()) / 2, Width(),
                  Height());
}

void TCustomForm::FitToScreen() {
    if (Parent()) return;
    QWidget* peer = Peer();
    // The screen is picked by the form's centre, then the peer's screen, then the primary one.
    QScreen* screen = QGuiApplication::screenAt(QPoint(Left() + Width() / 2, Top() + Height() / 2));
    if (!screen) screen = peer->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame the window system draws around the window, where it tells it before the
    // window shows (Left and Top place the frame, Width and Height size the window inside it).
    if (!peer->windowHandle()) (void)peer->winId();
    const QMargins frame = peer->windowHandle() ? peer->windowHandle()->frameMargins() : QMargins();
    const int frameW = frame.left() + frame.right(), frameH = frame.top() + frame.bottom();
    const int w = std::max(1, std::min(Width(), area.width() - frameW));
    const int h = std::max(1, std::min(Height(), area.height() - frameH));
    // The whole frame on the screen, its top left corner first where the window is wider or
    // taller than the screen could hold.
    const int left = std::max(area.left(), std::min(Left(), area.right() + 1 - frameW - w));
    const int top = std::max(area.top(), std::min(Top(), area.bottom() + 1 - frameH - h));
    // SetBounds runs only when something changed.
    if (w != Width() || h != Height() || left != Left() || top != Top()) SetBounds(left, top, w, h);
}

void TCustomForm::DoShow() {
    FireNotify("ONSHOW");
}
void TCustomForm::DoHide() {
    FireNotify("ONHIDE");
}

int TCustomForm::ShowModal() {
    // A form already in its modal run throws.
    if (FModal) throw EVclError("Cannot make a visible window modal");
    FModalResult = 0;
    FModal = true;
    int result = 0;
    try {
        // The driver decides how the form runs modally; the Qt driver calls RunModalLoop.
        result = ModalDriver().RunModal(*this);
    } catch (...) {
        FModal = false;
        // Flush holds back releases of a modal form, so they are posted again on both the normal
        // and the throwing path.
        PostPendingReleases();  // a release that waited for this loop may go ahead
        throw;
    }
    FModal = false;
    PostPendingReleases();
    return result;
}

int TCustomForm::RunModalLoop() {
    QWidget* p = Peer();
    p->setWindowModality(Qt::ApplicationModal);
    FModalResult = 0;
    SetVisible(true);
    QPointer<QWidget> guard(p);
    // The loop is skipped when OnShow already set a result or hid the form.
    if (FModalResult == 0 && Visible()) {
        QEventLoop loop;
        FModalLoop = &loop;
        loop.exec();
        FModalLoop = nullptr;
    }
    // When the peer was deleted during the loop, the result is mrCancel and the peer is not
    // touched.
    if (!guard) return mrCancel;
    int r = FModalResult;
    SetVisible(false);
    p->setWindowModality(Qt::NonModal);
    return r;
}

bool TCustomForm::CloseQuery() {
    bool can = true;
    // With no handler, closing is allowed; the handler is copied out and called with `can`, which
    // it may clear.
    if (auto h = EventHandler<TCloseQueryEvent>("ONCLOSEQUERY")) {
        TCloseQueryEvent fn = *h;
        fn(this, can);
    }
    return can;
}

void TCustomForm::DoClose(TCloseAction& action) {
    // The handler gets the action the caller set up, and may change it.
    if (auto h = EventHandler<TCloseEvent>("ONCLOSE")) {
        TCloseEvent fn = *h;
        fn(this, action);
    }
}

void TCustomForm::Close() {
    if (FClosing) return;
    // FClosing turns a nested Close (from a handler or from hiding) into nothing; Reset clears it
    // on every return and on a throw.
    FClosing = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{FClosing};
    // A modal form is never freed or minimized here: any action other than caNone sets mrCancel
    // when no result was set, and hides it, which ends the loop.
    if (FModal) {
        if (!CloseQuery()) return;
        TCloseAction action = caHide;
        DoClose(action);
        if (action != caNone && FModalResult == 0) SetModalResult(mrCancel);
        if (action != caNone) SetVisible(false);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    if (action == caMinimize) {
        if (QWidget* p = PeerIfAny()) p->showMinimized();
        return;
    }
    SetVisible(false);
    // Hidden first; ReleaseComponent queues the deletion for later.
    if (action == caFree) ReleaseComponent(this);
}

void TCustomForm::BringToFront() {
    if (QWidget* p = PeerIfAny()) {
        p->raise();
        p->activateWindow();
    }
}

bool TCustomForm::PeerEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::Close:
            // Ignored, so Qt does not close the window itself; Close decides.
            e->ignore();
            Close();
            return true;
        case QEvent::Resize: {
            auto* re = static_cast<QResizeEvent*>(e);
            // Resizes from the window system are copied into the bounds; returning false lets Qt
            // handle the event too.
            if (re->size().width() != Width() || re->size().height() != Height())
                SetBounds(Left(), Top(), re->size().width(), re->size().height());
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (FMenuBarHeight > 0 || FBorderWidth > 0) {
                // Mouse positions of the form are in its client area, below the menu bar and
                // inside the border.
                auto* me = static_cast<QMouseEvent*>(e);
                // With a border of 2 and a 20-pixel bar, a press at (10, 30) on the window reaches
                // the form as (8, 8).
                QPointF p = me->position() - QPointF(FBorderWidth, FMenuBarHeight + FBorderWidth);
                QMouseEvent shifted(e->type(), p, me->scenePosition(), me->globalPosition(),
                                    me->button(), me->buttons(), me->modifiers());
                return TWinControl::PeerEvent(&shifted);
            }
            return TWinControl::PeerEvent(e);
        case QEvent::ContextMenu:
            if (FMenuBarHeight > 0 || FBorderWidth > 0) {
                auto* ce = static_cast<QContextMenuEvent*>(e);
                QContextMenuEvent shifted(
                    ce->reason(), ce->pos() - QPoint(FBorderWidth, FMenuBarHeight + FBorderWidth),
                    ce->globalPos(), ce->modifiers());
                return TWinControl::PeerEvent(&shifted);
            }
            return TWinControl::PeerEvent(e);
        case QEvent::WindowActivate:
            FireNotify("ONACTIVATE");
            return false;
        case QEvent::WindowDeactivate:
            FireNotify("ONDEACTIVATE");
            return false;
        default:
            return TWinControl::PeerEvent(e);
    }
}

TClassInfo& TForm::StaticClass() {
    // TForm adds only a factory that creates a TForm with the given owner.
    static TClassInfo info("TForm", &TCustomForm::StaticClass(),
                           [](TComponent* o) { return new TForm(o); });
    return info;
}

// ---- deferred release ----------------------------------------------------------------------

namespace {
// Holds components to be deleted later; as a component itself, it is notified when a queued
// component is freed elsewhere, and drops it then.
class TReleaser : public TComponent {
public:
    TReleaser() : TComponent(nullptr) {}
    void Add(TComponent* c) {
        // Duplicates are ignored; while an event dispatch runs, nothing is posted here, since
        // EndDispatch posts once the outermost dispatch ends.
        if (std::find(FList.begin(), FList.end(), c) != FList.end()) return;
        FList.push_back(c);
        c->FreeNotification(this);
        if (DispatchDepth() == 0) Post();
    }
    void Notification(TComponent* c, TOperation op) override {
        if (op == TOperation::opRemove)
            FList.erase(std::remove(FList.begin(), FList.end(), c), FList.end());
    }
    void Post() {
        // At most one flush is queued at a time; without an application instance nothing is
        // posted, and the list waits for FlushReleased.
        if (FPosted || !QCoreApplication::instance()) return;
        FPosted = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                // Cleared before Flush, so that releases made during the flush can post again.
                FPosted = false;
                Flush();
            },
            Qt::QueuedConnection);
    }
    void Flush() {
        // Deletes the most recently added first; a destructor that releases more components adds
        // them to FList, and this same loop deletes them.
        if (DispatchDepth() > 0) return;  // posted again when the last event returns
        // A form whose modal loop is still running waits until the loop has returned.
        std::vector<TComponent*> later;
        while (!FList.empty()) {
            TComponent* c = FList.back();
            FList.pop_back();
            if (auto f = As<TCustomForm>(c); f && f->Modal()) {
                later.push_back(c);
                continue;
            }
            // The notification is removed before deleting, so Notification is not called for a
            // component already taken off the list.
            c->RemoveFreeNotification(this);
            delete c;
        }
        // Held-back modal forms go back on the list; ShowModal's PostPendingReleases posts them
        // once the loop returns.
        FList.insert(FList.end(), later.begin(), later.end());
    }
    bool Pending() const { return !FList.empty(); }
    // One nesting counter for the process, shared by BeginDispatch, EndDispatch and the releaser.
    static int& DispatchDepth() {
        static int d = 0;
        return d;
    }

private:
    std::vector<TComponent*> FList;
    bool FPosted = false;
};

TReleaser& Releaser() {
    static TReleaser* r = new TReleaser();  // lives for the whole process
    return *r;
}
}  // namespace

void ReleaseComponent(TComponent* c) {
    // Null and already-destroying components are ignored; a control is hidden at once, and the
    // deletion waits.
    if (!c || c->Destroying()) return;
    if (auto ctl = As<TControl>(c)) ctl->SetVisible(false);
    // Out of its owner now, so that its name is free again at once.
    if (c->Owner()) c->Owner()->RemoveComponent(c);
    Releaser().Add(c);
}

void BeginDispatch() {
    ++TReleaser::DispatchDepth();
}

void EndDispatch() {
    int& d = TReleaser::DispatchDepth();
    // The counter never goes below 0; when the outermost dispatch ends with components waiting, a
    // flush is posted.
    if (d > 0) --d;
    if (d == 0 && Releaser().Pending()) Releaser().Post();
}

int DispatchDepth() {
    return TReleaser::DispatchDepth();
}

void PostPendingReleases() {
    if (TReleaser::DispatchDepth() == 0 && Releaser().Pending()) Releaser().Post();
}

void FlushReleased() {
    // Deletes now, unless a dispatch is running.
    Releaser().Flush();
}

// ---- TApplication -------------------------------------------------------------------------

TClassInfo& TApplication::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TApplication", &TComponent::StaticClass());
        TPropBuilder<TApplication>(c)
            .Str("Title", &TApplication::Title, &TApplication::SetTitle)
            .Ev("OnActivate", "TNotifyEvent")
            .Ev("OnDeactivate", "TNotifyEvent");
        return c;
    }();
    return info;
}

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::RegisterForm(TCustomForm* f) {
    // The first registered form becomes the main form; later ones do not replace it.
    if (!FMainForm && f) SetMainForm(f);
}

void TApplication::SetMainForm(TCustomForm* f) {
    if (FMainForm) FMainForm->RemoveFreeNotification(this);
    FMainForm = f;
    // The free notification lets Notification clear FMainForm when that form is freed.
    if (f) f->FreeNotification(this);
}

void TApplication::Notification(TComponent* c, TOperation op) {
    if (op == TOperation::opRemove && c == FMainForm) FMainForm = nullptr;
}

void TApplication::ProcessMessages() {
    // Does nothing before a Qt application exists.
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Activate() {
    if (auto h = EventHandler<TNotifyEvent>("ONACTIVATE")) {
        TNotifyEvent fn = *h;
        // The handler is copied and run through Guarded.
        Guarded([&] { fn(this); });
    }
}

void TApplication::Deactivate() {
    if (auto h = EventHandler<TNotifyEvent>("ONDEACTIVATE")) {
        TNotifyEvent fn = *h;
        Guarded([&] { fn(this); });
    }
}

void TApplication::Minimize() {
    if (FMainForm && FMainForm->PeerIfAny()) FMainForm->PeerIfAny()->showMinimized();
}

void TApplication::Restore() {
    if (FMainForm && FMainForm->PeerIfAny()) {
        FMainForm->PeerIfAny()->showNormal();
        FMainForm->PeerIfAny()->raise();
    }
}

TApplication& Application() {
    static TApplication* app = new TApplication();  // lives for the whole process
    return *app;
}

// ---- screen ---------------------------------------------------------------------------------

int ScreenWidth() {
    // The full geometry of the primary screen, not its available area; 0 when there is no screen.
    if (auto s = QGuiApplication::primaryScreen()) return s->geometry().width();
    return 0;
}

int ScreenHeight() {
    if (auto s = QGuiApplication::primaryScreen()) return s->geometry().height();
    return 0;
}

// ---- modal driver ---------------------------------------------------------------------------

namespace {
IModalDriver*& CurrentDriver() {
    static IModalDriver* d = nullptr;
    return d;
}
}  // namespace

void SetModalDriver(IModalDriver* d) {
    CurrentDriver() = d;
}

IModalDriver& ModalDriver() {
    static TQtModalDriver qt;
    IModalDriver* d = CurrentDriver();
    // With no driver set, or after SetModalDriver(nullptr), the built-in Qt driver is used.
    return d ? *d : qt;
}

int TQtModalDriver::RunModal(TCustomForm& form) {
    return form.RunModalLoop();
}

namespace {
TMessageBoxImplementation& MessageBoxImplementation() {
    static TMessageBoxImplementation impl;
    return impl;
}
}  // namespace

void SetMessageBoxImplementation(TMessageBoxImplementation impl) {
    MessageBoxImplementation() = std::move(impl);
}

int TQtModalDriver::MessageBox(TMessageBoxRequest& req) {
    // A message box implementation that was set takes the request over completely.
    if (const auto& impl = MessageBoxImplementation()) return impl(req);
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(req.Title));
    box.setText(QString::fromStdString(req.Text));
    std::vector<QAbstractButton*> buttons;
    for (const auto& b : req.Buttons) {
        QString cap = QString::fromStdString(b);
        // Each caption becomes a button with the accept role, in the order of req.Buttons.
        buttons.push_back(box.addButton(cap, QMessageBox::AcceptRole));
    }
    QCheckBox* check = nullptr;
    if (!req.CheckCaption.empty()) {
        check = new QCheckBox(QString::fromStdString(req.CheckCaption));
        check->setChecked(req.Checked);
        // The box takes the check box, and its state is written back into req.Checked after exec.
        box.setCheckBox(check);
    }
    box.exec();
    if (check) req.Checked = check->isChecked();
    QAbstractButton* clicked = box.clickedButton();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked) return static_cast<int>(i);
    // Returns the index of the clicked button in req.Buttons, or -1 when clickedButton matches
    // none of them.
    return -1;
}

bool TQtModalDriver::OpenFileDialog(TFileDialogRequest& req) {
    // "Text (*.txt)|All (*)" becomes "Text (*.txt);;All (*)", which Qt reads as two filters.
    QString filter = QString::fromStdString(req.Filter).replace('|', ";;");
    if (req.MultiSelect) {
        QStringList l =
            QFileDialog::getOpenFileNames(nullptr, QString::fromStdString(req.Title),
                                          QString::fromStdString(req.InitialDir), filter);
        // A cancelled dialog returns false and leaves req unchanged; otherwise Files holds every
        // chosen file and FileName the first.
        if (l.isEmpty()) return false;
        req.Files.clear();
        for (const auto& s : l) req.Files.push_back(s.toStdString());
        req.FileName = req.Files.front();
        return true;
    }
    QString f = QFileDialog::getOpenFileName(nullptr, QString::fromStdString(req.Title),
                                             QString::fromStdString(req.InitialDir), filter);
    if (f.isEmpty()) return false;
    req.FileName = f.toStdString();
    req.Files = {req.FileName};
    return true;
}

bool TQtModalDriver::SaveFileDialog(TFileDialogRequest& req) {
    QString filter = QString::fromStdString(req.Filter).replace('|', ";;");
    QString f = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(req.Title),
                                             QString::fromStdString(req.InitialDir), filter);
    if (f.isEmpty()) return false;
    req.FileName = f.toStdString();
    req.Files = {req.FileName};
    return true;
}

bool TQtModalDriver::BrowseFolder(std::string& folder, const std::string& title) {
    // `folder` is both the starting directory and, on success, the chosen one.
    QString d = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(title),
                                                  QString::fromStdString(folder));
    if (d.isEmpty()) return false;
    folder = d.toStdString();
    return true;
}

int TQtModalDriver::PopupMenu(const std::vector<std::string>& items, int x, int y) {
    QMenu menu;
    std::vector<QAction*> acts;
    for (const auto& i : items) acts.push_back(menu.addAction(QString::fromStdString(i)));
    // The menu pops up at screen point (x, y); the result is the index of the chosen item, or -1
    // when the menu is dismissed.
    QAction* a = menu.exec(QPoint(x, y));
    for (size_t i = 0; i < acts.size(); ++i)
        if (acts[i] == a) return static_cast<int>(i);
    return -1;
}

}  // namespace vcl
