/*
 * Bridges class-library controls to Qt widgets. A TControl keeps its own bounds, visibility,
 * caption, font, colour and cursor, and pushes them to a peer widget made on first need. A
 * TWinControl owns its children, their tab order and an optional scroll area whose content hosts
 * the children's peers. A bounds change flows from SetBounds to the parent's AlignControls and to
 * a deferred scroll fit that sizes the content to what the children need. Actions copy caption,
 * hint and state into linked controls, and run on Click when no OnClick is bound.
 */
#include "vclControls.h"
#include "vclAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "vclForms.h"
#include "vclPeer.h"

namespace vcl {

// Function-local static, so the list is built once on first use, even when a static registration
// needs it first.
const std::vector<std::string>& AlignNames() {
    static const std::vector<std::string> n = {"alNone",  "alTop",    "alBottom", "alLeft",
                                               "alRight", "alClient", "alCustom"};
    return n;
}

// Member names of the Anchors set; ApplyAnchors and ChildrenNeed test the matching flags akLeft,
// akTop, akRight and akBottom.
const std::vector<std::string>& AnchorNames() {
    static const std::vector<std::string> n = {"akLeft", "akTop", "akRight", "akBottom"};
    return n;
}

// ---- exception reports -------------------------------------------------------------------

namespace {
// Function-local static, so the handler exists before its first use whatever the order of static
// initialisation across files.
TExceptionHandler& ExceptionHandlerRef() {
    static TExceptionHandler h;
    return h;
}
}  // namespace

void SetExceptionHandler(TExceptionHandler h) {
    ExceptionHandlerRef() = std::move(h);
}

// Passes the message to the installed handler. With none installed, or when the handler throws,
// the message goes to stderr instead, so a report is not lost and the handler's exception does not
// escape.
void HandleException(const std::string& message) {
    try {
        if (ExceptionHandlerRef()) {
            ExceptionHandlerRef()(message);
            return;
        }
    } catch (...) {
    }
    std::fprintf(stderr, "%s\n", message.c_str());
}

// Runs fn and reports any exception through HandleException instead of letting it propagate;
// returns true only when fn completed, which is why ScheduleScrollFit wraps its timer callback in
// it.
bool Guarded(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        HandleException(e.what());
    } catch (...) {
        HandleException("Unknown exception");
    }
    return false;
}

// ---- cursors -----------------------------------------------------------------------------

Qt::CursorShape CursorShapeOf(int cursor) {
    // Some numbers share a shape (-11 and -17 both give the wait cursor), and 0 or any unlisted
    // value gives the arrow.
    switch (cursor) {
        case -1:
            return Qt::BlankCursor;
        case -3:
            return Qt::CrossCursor;
        case -4:
            return Qt::IBeamCursor;
        case -6:
            return Qt::SizeBDiagCursor;
        case -7:
            return Qt::SizeVerCursor;
        case -8:
            return Qt::SizeFDiagCursor;
        case -9:
            return Qt::SizeHorCursor;
        case -10:
            return Qt::UpArrowCursor;
        case -11:
        case -17:
            return Qt::WaitCursor;
        case -12:
            return Qt::DragMoveCursor;
        case -13:
        case -18:
            return Qt::ForbiddenCursor;
        case -14:
            return Qt::SplitHCursor;
        case -15:
            return Qt::SplitVCursor;
        case -16:
            return Qt::DragCopyCursor;
        case -19:
            return Qt::BusyCursor;
        case -20:
            return Qt::WhatsThisCursor;
        case -21:
            return Qt::PointingHandCursor;
        case -22:
            return Qt::SizeAllCursor;
        default:
            return Qt::ArrowCursor;
    }
}

namespace {

// Where a widget keeps its own pointer while a control's cursor stands in for it.
constexpr const char* kOwnCursorKey = "vclOwnCursor";

// Gives the widget the pointer of a cursor of the class library; crDefault (0) gives the
// widget back the pointer it had of its own (its class's, such as an edit's I-beam).
void ApplyCursor(QWidget& w, int cursor) {
    // The saved value is the widget's own QCursor when it had set one, or false when it used its
    // class's pointer; an invalid QVariant means no library cursor is in force.
    const QVariant own = w.property(kOwnCursorKey);
    if (cursor == 0) {
        // Nothing was replaced, so there is nothing to restore.
        if (!own.isValid()) return;
        if (own.userType() == QMetaType::QCursor)
            w.setCursor(own.value<QCursor>());
        else
            w.unsetCursor();
        w.setProperty(kOwnCursorKey, QVariant());
        return;
    }
    // Saves the widget's own pointer only on the first switch, so going from one library cursor to
    // another keeps the original and crDefault still restores it.
    if (!own.isValid())
        w.setProperty(kOwnCursorKey,
                      w.testAttribute(Qt::WA_SetCursor) ? QVariant(w.cursor()) : QVariant(false));
    w.setCursor(CursorShapeOf(cursor));
}

}  // namespace

// ---- TControl ---------------------------------------------------------------------------

TClassInfo& TControl::StaticClass() {
    // Built inside a lambda so the static is published with its property table already filled;
    // Font registers a getter only and is edited through its own properties.
    static TClassInfo info = [] {
        TClassInfo c("TControl", &TComponent::StaticClass());
        TPropBuilder<TControl>(c)
            .Int("Left", &TControl::Left, &TControl::SetLeft)
            .Int("Top", &TControl::Top, &TControl::SetTop)
            .Int("Width", &TControl::Width, &TControl::SetWidth)
            .Int("Height", &TControl::Height, &TControl::SetHeight)
            .Int("ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth)
            .Int("ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight)
            .Enum(
                "Align", AlignNames(), [](TControl& x) { return static_cast<int64_t>(x.Align()); },
                [](TControl& x, int64_t v) { x.SetAlign(static_cast<TAlign>(v)); })
            .Set("Anchors", AnchorNames(), &TControl::Anchors, &TControl::SetAnchors)
            .Bool("Visible", &TControl::Visible, &TControl::SetVisible)
            .Bool("Enabled", &TControl::Enabled, &TControl::SetEnabled)
            .Str("Hint", &TControl::Hint, &TControl::SetHint)
            .Bool("ShowHint", &TControl::ShowHint, &TControl::SetShowHint)
            .Color("Color", &TControl::Color, &TControl::SetColor)
            .Object(
                "Font", [](TControl& x) { return static_cast<TPersistent*>(x.Font()); }, nullptr)
            .Bool("ParentFont", &TControl::ParentFont, &TControl::SetParentFont)
            .Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor)
            .Cursor("Cursor", &TControl::Cursor, &TControl::SetCursor)
            .Object(
                "PopupMenu", [](TControl& x) { return static_cast<TPersistent*>(x.PopupMenu()); },
                [](TControl& x, TPersistent* v) { x.SetPopupMenu(As<TComponent>(v)); });
        return c;
    }();
    return info;
}

// The font's change callback lets edits of its properties reach the peer and the children that
// follow the parent font.
TControl::TControl(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>()) {
    FFont->OnChange = [this] { FontChanged(); };
}

void TControl::BeforeDestruction() {
    TComponent::BeforeDestruction();
}

// Marks this component as being destroyed before unlinking from the action and the parent, so
// neither keeps a pointer to it; the peer is detached from the bridge before the widget is
// deleted.
TControl::~TControl() {
    BeginDestroy();
    if (FAction) FAction->RemoveClient(this);
    if (FParent) FParent->RemoveControl(this);
    FParent = nullptr;
    if (FPeer) {
        QWidget* w = FPeer.data();
        // FPeer is cleared before the delete, so code run during the widget's destruction finds no
        // peer.
        FPeer.clear();
        DetachBridge(w);
        delete w;
    }
}

// Rejects any parent that would make a cycle: the control itself, any of its descendants (found on
// the new parent's parent chain), and any component reached upward from the new parent through
// both owner and parent links. The seen list stops revisiting a component, so shared ancestors do
// not repeat the walk. A null parent means detaching and always passes.
void TControl::CheckNewParent(const TWinControl* parent) const {
    if (!parent) return;
    if (parent == this) throw EVclError("A control cannot be its own parent");
    for (const TWinControl* p = parent; p; p = p->Parent())
        if (p == this) throw EVclError("A control cannot be a parent of its own parent");
    // Up from the new parent through owners and parents: this control must not come up.
    std::vector<const TComponent*> todo{parent}, seen;
    while (!todo.empty()) {
        const TComponent* c = todo.back();
        todo.pop_back();
        if (c == this)
            throw EVclError("A control cannot be placed in " + parent->Name() +
                            ", which belongs to it");
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        if (c->Owner()) todo.push_back(c->Owner());
        if (auto ctl = dynamic_cast<const TControl*>(c); ctl && ctl->Parent())
            todo.push_back(ctl->Parent());
    }
}

// Validates before touching any link, so a rejected parent leaves the old one in place. The peer
// is either made now inside the host or moved there. UpdatePeer then reapplies geometry,
// visibility and styling in the new place, and is skipped only when Peer() has just done so.
// Detaching hides the peer and leaves it without a parent rather than deleting it.
void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    CheckNewParent(parent);
    if (FParent) FParent->RemoveControl(this);
    FParent = nullptr;
    if (parent) {
        parent->InsertControl(this);
        // Set after InsertControl and before ParentFontChanged, which reads the font from FParent.
        FParent = parent;
        if (FParentFont) ParentFontChanged();
        QWidget* host = parent->ChildContainer();
        // A peer made here is made inside the host and brought up to date by Peer() itself.
        const bool madeNow = !FPeer;
        if (madeNow) {
            Peer();
        } else {
            FPeer->setParent(host);
        }
        // Catches a peer that still sits elsewhere, for example one whose CreatePeer did not use
        // the host it was given.
        if (FPeer && FPeer->parentWidget() != host) FPeer->setParent(host);
        if (!madeNow || !FPeer || FPeer->parentWidget() != host) UpdatePeer();
        // The new child may take a side in the parent's alignment or change what a scrolling
        // ancestor needs.
        RequestParentAlign();
    } else if (FPeer) {
        FPeer->hide();
        FPeer->setParent(nullptr);
    }
}

TClassInfo& TSizeConstraints::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TSizeConstraints", &TPersistent::StaticClass());
        using S = TSizeConstraints;
        TPropBuilder<S>(c)
            .Int("MaxHeight", &S::MaxHeight, &S::SetMaxHeight)
            .Int("MaxWidth", &S::MaxWidth, &S::SetMaxWidth)
            .Int("MinHeight", &S::MinHeight, &S::SetMinHeight)
            .Int("MinWidth", &S::MinWidth, &S::SetMinWidth);
        return c;
    }();
    return info;
}

// Negative limits clamp to 0, which Apply treats as no limit. Only a real change re-applies the
// control's current bounds, so the new limit takes effect at once.
void TSizeConstraints::Change(int& field, int v) {
    if (v < 0) v = 0;
    if (v == field) return;
    field = v;
    if (FControl)
        FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(),
                            FControl->Height());
}

// Max is applied before min, so a minimum above the maximum wins. For example, with MaxWidth 100
// and MinWidth 150, w = 200 becomes 100 and then 150.
void TSizeConstraints::Apply(int& w, int& h) const {
    if (FMaxWidth > 0 && w > FMaxWidth) w = FMaxWidth;
    if (FMinWidth > 0 && w < FMinWidth) w = FMinWidth;
    if (FMaxHeight > 0 && h > FMaxHeight) h = FMaxHeight;
    if (FMinHeight > 0 && h < FMinHeight) h = FMinHeight;
}

TClassInfo& TAction::StaticClass() {
    static TClassInfo info = [] {
        // The third argument creates a TAction for a given owner, so the class can be instantiated
        // from its info.
        TClassInfo c("TAction", &TComponent::StaticClass(),
                     [](TComponent* o) { return new TAction(o); });
        TPropBuilder<TAction>(c)
            .Bool("AutoCheck", &TAction::AutoCheck, &TAction::SetAutoCheck)
            .Str("Caption", &TAction::Caption, &TAction::SetCaption)
            .Bool("Checked", &TAction::Checked, &TAction::SetChecked)
            .Bool("Enabled", &TAction::Enabled, &TAction::SetEnabled)
            .Int("GroupIndex", &TAction::GroupIndex, &TAction::SetGroupIndex)
            .Str("Hint", &TAction::Hint, &TAction::SetHint)
            .Bool("Visible", &TAction::Visible, &TAction::SetVisible)
            .Ev("OnExecute", "TNotifyEvent");
        return c;
    }();
    return info;
}

TAction::~TAction() {
    BeginDestroy();
    // Iterates a copy, because SetAction(nullptr) calls RemoveClient, which erases from FClients
    // during the loop.
    for (TControl* c : std::vector<TControl*>(FClients)) c->SetAction(nullptr);
}

// Unlike SetChecked, these setters notify the clients even when the value is unchanged.
void TAction::SetCaption(const std::string& v) {
    FCaption = v;
    Changed();
}
void TAction::SetHint(const std::string& v) {
    FHint = v;
    Changed();
}
void TAction::SetEnabled(bool v) {
    FEnabled = v;
    Changed();
}
void TAction::SetVisible(bool v) {
    FVisible = v;
    Changed();
}
// Only a real change notifies the clients.
void TAction::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    Changed();
}

// Iterates a copy of the clients. Passing false makes every client take all four values, not only
// those still at their defaults.
void TAction::Changed() {
    for (TControl* c : std::vector<TControl*>(FClients)) c->ActionChanged(false);
}

// A disabled action does nothing and returns false. AutoCheck flips Checked before the handler
// runs, so the handler sees the new state. The result is true only when an OnExecute handler
// exists, even if the toggle already happened.
bool TAction::Execute() {
    if (!FEnabled) return false;
    if (FAutoCheck) SetChecked(!FChecked);
    if (auto h = EventHandler<TNotifyEvent>("ONEXECUTE")) {
        // Called through a local copy, so a handler that rebinds OnExecute does not destroy the
        // function while it runs.
        TNotifyEvent fn = *h;
        fn(this);
        return true;
    }
    return false;
}

// Duplicates are ignored, so a client is notified once per change and is removed by a single
// RemoveClient.
void TAction::AddClient(TControl* c) {
    if (std::find(FClients.begin(), FClients.end(), c) == FClients.end()) FClients.push_back(c);
}
void TAction::RemoveClient(TControl* c) {
    FClients.erase(std::remove(FClients.begin(), FClients.end(), c), FClients.end());
}

// Linking while loading passes true, so only properties still at their defaults (empty caption or
// hint, enabled, visible) take the action's values and streamed ones survive; a link made at run
// time overwrites all four. Unlinking leaves the copied values in place.
void TControl::SetAction(TAction* a) {
    if (a == FAction) return;
    if (FAction) FAction->RemoveClient(this);
    FAction = a;
    if (a) {
        a->AddClient(this);
        ActionChanged(Loading());
    }
}

// Each value goes through the normal setter, so the peer and accessibility notifications update as
// for a direct change.
void TControl::ActionChanged(bool checkDefaults) {
    if (!FAction) return;
    if (!checkDefaults || FCaption.empty()) SetCaption(FAction->Caption());
    if (!checkDefaults || FHint.empty()) SetHint(FAction->Hint());
    if (!checkDefaults || FEnabled) SetEnabled(FAction->Enabled());
    if (!checkDefaults || FVisible) SetVisible(FAction->Visible());
}

// Made on first access, so a control that never asks for constraints has none and SetBounds skips
// them.
TSizeConstraints* TControl::Constraints() {
    if (!FConstraints) FConstraints = std::make_unique<TSizeConstraints>(this);
    return FConstraints.get();
}

// Constraints apply before the negative clamp: MinWidth 50 turns w = 20 into 50, and without
// constraints w = -5 becomes 0. An unchanged rectangle returns without notifying anything.
// OnResize fires only on a size change and never while loading, so pure moves and streamed bounds
// do not fire it.
void TControl::SetBounds(int l, int t, int w, int h) {
    if (FConstraints) FConstraints->Apply(w, h);
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    if (l == FLeft && t == FTop && w == FWidth && h == FHeight) return;
    bool sizeChanged = w != FWidth || h != FHeight;
    FLeft = l;
    FTop = t;
    FWidth = w;
    FHeight = h;
    // The peer first, then the overridable BoundsChanged hook, then the relayout of the parent or
    // the scroll fit.
    ApplyPeerGeometry();
    BoundsChanged();
    // A moved control may change places with its neighbours on the same side.
    if (FAlign != alNone)
        RequestParentAlign();
    else
        RequestScrollFit();
    if (sizeChanged && !Loading()) FireNotify("ONRESIZE");
}

// A top-level window is moved and resized separately, because in Qt move() positions the frame
// while resize() sizes the client area; a child widget takes one setGeometry.
void TControl::ApplyPeerGeometry() {
    if (!FPeer) return;
    if (FPeer->isWindow()) {
        FPeer->move(FLeft, FTop);
        FPeer->resize(FWidth, FHeight);
    } else {
        FPeer->setGeometry(FLeft, FTop, FWidth, FHeight);
    }
}

void TControl::SetAlign(TAlign a) {
    if (a == FAlign) return;
    FAlign = a;
    RequestParentAlign();
}

// The parent's AlignControls relays out every aligned sibling, not just this control.
void TControl::RequestParentAlign() {
    if (FParent) FParent->AlignControls();
    RequestScrollFit();
}

// Only the nearest auto-scrolling ancestor is scheduled. The walk stops at an ancestor being
// destroyed, so no timer is set on a dying control.
void TControl::RequestScrollFit() {
    for (TWinControl* p = FParent; p; p = p->Parent()) {
        if (p->Destroying()) return;
        if (p->FAutoScroll) {
            p->ScheduleScrollFit();
            return;
        }
    }
}

// The peer shows only when the control also has a parent, so the peer of an unparented control
// stays hidden even with Visible true. Alignment reruns because hidden controls take no space.
void TControl::SetVisible(bool v) {
    if (v == FVisible) return;
    FVisible = v;
    if (FPeer) FPeer->setVisible(v && FParent != nullptr);
    RequestParentAlign();
}

void TControl::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    if (FPeer) FPeer->setEnabled(v);
}

// Every call, even with the same text, refreshes the peer and raises an accessibility name change.
void TControl::SetCaption(const std::string& c) {
    FCaption = c;
    if (FPeer) UpdatePeer();
    NotifyAccessible(this, QAccessible::NameChanged);
}

void TControl::SetHint(const std::string& h) {
    FHint = h;
    if (FPeer) FPeer->setToolTip(QString::fromStdString(h));
    NotifyAccessible(this, QAccessible::DescriptionChanged);
}

// An explicit colour stops the control from following its parent's colour.
void TControl::SetColor(TColor c) {
    FColor = c;
    FParentColor = false;
    if (FPeer) UpdatePeer();
}

void TControl::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    // A freed popup menu must not be opened by a later right click.
    if (op == TOperation::opRemove && c == FPopupMenu) FPopupMenu = nullptr;
}

// Registers for the menu's free notification so that Notification clears FPopupMenu when the menu
// goes; the old menu's registration is dropped first.
void TControl::SetPopupMenu(TComponent* m) {
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = m;
    if (m) m->FreeNotification(this);
}

// Runs from the font's OnChange. An edit from outside marks the font as the control's own, while
// one made by ParentFontChanged (FSyncingFont) keeps ParentFont. Children that follow the parent
// font copy the new one, which recurses through their own FontChanged.
void TControl::FontChanged() {
    if (!FSyncingFont) FParentFont = false;  // a font of its own
    if (FPeer) FPeer->setFont(FFont->ToQFont());
    if (auto w = As<TWinControl>(this))
        for (TControl* c : w->ControlList())
            if (c->FParentFont) c->ParentFontChanged();
}

void TControl::SetParentFont(bool v) {
    FParentFont = v;
    if (v) ParentFontChanged();
}

// FSyncingFont is reset on both paths, so a throwing Assign does not leave later font edits
// treated as parent syncs.
void TControl::ParentFontChanged() {
    if (!FParentFont || !FParent) return;
    FSyncingFont = true;
    try {
        FFont->Assign(*FParent->Font());
    } catch (...) {
        FSyncingFont = false;
        throw;
    }
    FSyncingFont = false;
}

// Creates the peer lazily inside the parent's child container. FCreatingPeer stops re-entry: a
// CreatePeer that calls Peer() again gets null instead of recursing. A null from CreatePeer leaves
// no peer, so the next call tries again. The bridge is attached before UpdatePeer pushes the
// stored state.
QWidget* TControl::Peer() {
    if (FPeer) return FPeer.data();
    if (FCreatingPeer) return nullptr;
    FCreatingPeer = true;
    QWidget* host = FParent ? FParent->ChildContainer() : nullptr;
    QWidget* w = nullptr;
    try {
        w = CreatePeer(host);
    } catch (...) {
        FCreatingPeer = false;
        throw;
    }
    FCreatingPeer = false;
    if (!w) return nullptr;
    FPeer = w;
    AttachBridge(w, this);
    UpdatePeer();
    return w;
}

// The default peer is a plain widget inside the given parent.
QWidget* TControl::CreatePeer(QWidget* parentWidget) {
    return new QWidget(parentWidget);
}

namespace {
// Clears both Latin hints first so switching modes does not accumulate them; a mode other than 0,
// 1, 4 or 5 leaves neither. The hints are set only when the result differs.
void ApplyImeHints(QWidget& w, int mode) {
    Qt::InputMethodHints hints =
        w.inputMethodHints() & ~Qt::InputMethodHints(Qt::ImhLatinOnly | Qt::ImhPreferLatin);
    if (mode == 0)
        hints |= Qt::ImhLatinOnly;  // imDisable
    else if (mode == 1 || mode == 4 || mode == 5)
        hints |= Qt::ImhPreferLatin;  // imClose, imSAlpha, imAlpha
    if (hints != w.inputMethodHints()) w.setInputMethodHints(hints);
}
}  // namespace

// Stored even without a peer; UpdatePeer applies it once the peer exists.
void TControl::SetImeMode(int mode) {
    FImeMode = mode;
    if (FPeer) ApplyImeHints(*FPeer, mode);
}

// UpdatePeer reapplies FCursor on every call, which ApplyCursor tolerates because it saves the
// widget's own pointer only once.
void TControl::SetCursor(int c) {
    if (c == FCursor) return;
    FCursor = c;
    if (FPeer) ApplyCursor(*FPeer, FCursor);
}

// Pushes all stored state to the peer. A peer that paints from the control skips font and palette.
// The palette is set only when PeerPaletteRoles changed it or the colour converts to a valid
// QColor; otherwise the style's colours stay. A top-level window keeps its own visibility, while a
// child shows only when it is Visible and has a parent.
void TControl::UpdatePeer() {
    if (!FPeer) return;
    ApplyPeerGeometry();
    ApplyCursor(*FPeer, FCursor);
    ApplyImeHints(*FPeer, FImeMode);
    FPeer->setEnabled(FEnabled);
    const QString hint = QString::fromStdString(FHint);
    // Compared first, so an unchanged hint does not reset the tooltip.
    if (FPeer->toolTip() != hint) FPeer->setToolTip(hint);
    if (!PeerPaintsFromControl()) {
        FPeer->setFont(FFont->ToQFont());
        QColor bg = ColorToQColor(FColor);
        QPalette pal = FPeer->palette();
        bool setPalette = PeerPaletteRoles(pal);
        if (bg.isValid()) {
            pal.setColor(QPalette::Window, bg);
            // The disabled text keeps the style's greyed colour.
            const QColor text = ColorToQColor(FFont->Color());
            pal.setColor(QPalette::Active, QPalette::WindowText, text);
            pal.setColor(QPalette::Inactive, QPalette::WindowText, text);
            setPalette = true;
        }
        if (setPalette) FPeer->setPalette(pal);
    }
    if (!FPeer->isWindow()) FPeer->setVisible(FVisible && FParent != nullptr);
}

void TControl::Repaint() {
    if (FPeer) FPeer->update();
}

// Walks every parent and keeps the last form found, so with nested forms the outermost one wins.
TCustomForm* TControl::ParentForm() const {
    // The outermost form: a form placed inside another window (opened there as a frame) leaves
    // keys, focus, commands and modal results to the window it sits in.
    TCustomForm* found = nullptr;
    for (const TControl* c = this; c; c = c->FParent)
        if (auto f = As<TCustomForm>(const_cast<TControl*>(c))) found = f;
    return found;
}

// Compares the character after the first single '&' with the key, ignoring case; '&&' is an
// escaped ampersand and is skipped. Example: in "Save && E&xit" the '&&' at 5 is skipped and the
// '&' at 9 matches key 'X' or 'x'. A trailing '&' has no next character, so the result is false.
bool IsAccel(uint16_t key, const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper() == QChar(key).toUpper();
    }
    return false;
}

// Callers pass the event name in upper case, such as "ONRESIZE", as the lookup key.
void TControl::FireNotify(const std::string& upperName) {
    if (auto h = EventHandler<TNotifyEvent>(upperName)) {
        TNotifyEvent fn = *h;  // the handler may rebind the event
        fn(this);
    }
}

void TControl::Click() {
    // A control of its own OnClick runs it; a linked action runs otherwise.
    if (FAction && !EventHandler<TNotifyEvent>("ONCLICK")) {
        FAction->Execute();
        return;
    }
    FireNotify("ONCLICK");
}
void TControl::DblClick() {
    FireNotify("ONDBLCLICK");
}

// key is passed by reference, so the handler can change it and the caller sees the new value.
void TControl::KeyDown(uint16_t& key, TShiftState shift) {
    if (auto h = EventHandler<TKeyEvent>("ONKEYDOWN")) {
        TKeyEvent fn = *h;
        fn(this, key, shift);
    }
}

void TControl::KeyUp(uint16_t& key, TShiftState shift) {
    if (auto h = EventHandler<TKeyEvent>("ONKEYUP")) {
        TKeyEvent fn = *h;
        fn(this, key, shift);
    }
}

// key is passed by reference, so the handler can replace the character for the caller.
void TControl::KeyPress(char& key) {
    if (auto h = EventHandler<TKeyPressEvent>("ONKEYPRESS")) {
        TKeyPressEvent fn = *h;
        fn(this, key);
    }
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (auto h = EventHandler<TMouseEvent>("ONMOUSEDOWN")) {
        TMouseEvent fn = *h;
        fn(this, b, s, x, y);
    }
}

void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    if (auto h = EventHandler<TMouseEvent>("ONMOUSEUP")) {
        TMouseEvent fn = *h;
        fn(this, b, s, x, y);
    }
}

void TControl::MouseMove(TShiftState s, int x, int y) {
    if (auto h = EventHandler<TMouseMoveEvent>("ONMOUSEMOVE")) {
        TMouseMoveEvent fn = *h;
        fn(this, s, x, y);
    }
}

bool TControl::PeerEvent(QEvent* e) {
    return DefaultPeerEvent(this, e);
}

// ---- TWinControl ------------------------------------------------------------------------

TClassInfo& TWinControl::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TWinControl", &TControl::StaticClass());
        TPropBuilder<TWinControl>(c)
            .Int("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
            .Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
        return c;
    }();
    return info;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

void TWinControl::BeforeDestruction() {
    TControl::BeforeDestruction();
}

// Deleting a child runs its destructor, whose RemoveControl normally erases it from FControls. The
// pop_back covers a child still at the back, so the loop always shrinks and never deletes the same
// child twice.
TWinControl::~TWinControl() {
    BeginDestroy();
    // Child controls go with their parent.
    while (!FControls.empty()) {
        TControl* c = FControls.back();
        delete c;
        if (!FControls.empty() && FControls.back() == c) FControls.pop_back();
    }
}

// Case-insensitive match on direct children only; the first match in insertion order wins.
TControl* TWinControl::FindChildControl(const std::string& name) const {
    for (TControl* c : FControls)
        if (SameText(c->Name(), name)) return c;
    return nullptr;
}

// Only windowed children join the tab list, each appended as the last stop.
void TWinControl::InsertControl(TControl* c) {
    FControls.push_back(c);
    if (auto w = As<TWinControl>(c)) FTabList.push_back(w);
}

void TWinControl::RemoveControl(TControl* c) {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), c), FControls.end());
    // `c` may already be past its TWinControl part: compare addresses only.
    FTabList.erase(std::remove_if(FTabList.begin(), FTabList.end(),
                                  [c](TWinControl* w) { return static_cast<TControl*>(w) == c; }),
                   FTabList.end());
    // Skipped while this parent is being destroyed, since its children are going too.
    if (!Destroying()) AlignControls();
}

// Position in the parent's tab list; -1 without a parent or when absent.
int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& l = Parent()->FTabList;
    auto it = std::find(l.begin(), l.end(), this);
    return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

// An order that is out of range, negative included, moves the control to the end. Example: from
// [A,B,C], B.SetTabOrder(0) gives [B,A,C] and SetTabOrder(5) gives [A,C,B]. Controls without a
// peer are skipped in the Qt chain.
void TWinControl::SetTabOrder(int order) {
    if (!Parent()) return;
    auto& l = Parent()->FTabList;
    auto it = std::find(l.begin(), l.end(), this);
    if (it == l.end()) return;
    l.erase(it);
    if (order < 0 || order >= static_cast<int>(l.size()))
        l.push_back(this);
    else
        l.insert(l.begin() + order, this);
    // Keep Qt's focus chain in the same order.
    QWidget* prev = nullptr;
    for (TWinControl* w : l) {
        QWidget* p = w->PeerIfAny();
        if (!p) continue;
        if (prev) QWidget::setTabOrder(prev, p);
        prev = p;
    }
}

// Returns a copy, so callers cannot reorder the parent's list.
std::vector<TWinControl*> TWinControl::TabList() const {
    return FTabList;
}

namespace {
// Depth-first: each control is followed by its own descendants, flattening nested containers into
// one Tab sequence.
void CollectTabOrder(const std::vector<TWinControl*>& list, std::vector<TWinControl*>& out) {
    for (TWinControl* c : list) {
        out.push_back(c);
        CollectTabOrder(c->TabList(), out);
    }
}
}  // namespace

// Needs TabStop, a visible and enabled parent chain, and a peer that Qt would also reach by Tab; a
// control without a peer never counts.
bool TWinControl::IsTabStopNow() const {
    if (!FTabStop || !CanFocus()) return false;
    const QWidget* p = PeerIfAny();
    return p && p->isVisible() && p->isEnabled() && (p->focusPolicy() & Qt::TabFocus);
}

// Wraps around the flattened order and tries each control once, returning null when none can take
// focus now. Example: with n = 4, forward, and from at 3, k runs 0, 1, 2, 3, so from itself is
// tried last.
TWinControl* TWinControl::FindNextControl(const TWinControl* from, bool forward) const {
    std::vector<TWinControl*> order;
    CollectTabOrder(FTabList, order);
    const int n = static_cast<int>(order.size());
    if (n == 0) return nullptr;
    // Without a place to start from, the first step lands on the first or the last.
    int start = forward ? n - 1 : 0;
    if (auto it = std::find(order.begin(), order.end(), from); from && it != order.end())
        start = static_cast<int>(it - order.begin());
    for (int i = 1; i <= n; ++i) {
        // Adding n before the second modulo keeps k non-negative when going backward: start 0 with
        // i = 1 gives 3.
        const int k = forward ? (start + i) % n : ((start - i) % n + n) % n;
        if (order[static_cast<size_t>(k)]->IsTabStopNow()) return order[static_cast<size_t>(k)];
    }
    return nullptr;
}

// Checks the stored Visible and Enabled flags of this control and every ancestor, not the peer's
// state.
bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

bool TWinControl::Focused() const {
    QWidget* p = PeerIfAny();
    return p && p->hasFocus();
}

// Throws when the chain cannot take focus. The form records this control as its active control
// before Qt focus moves, and Peer() may create the widget here.
void TWinControl::SetFocus() {
    if (!CanFocus()) throw EVclError("Cannot focus a disabled or invisible window");
    if (TCustomForm* f = ParentForm()) {
        if (f != this) f->SetActiveControl(this);
    }
    if (QWidget* p = Peer()) p->setFocus(Qt::OtherFocusReason);
}

// Takes the layout size before and after, so anchored children move by the change of the layout
// area; with auto-scroll the layout is recomputed from the children first. Anchors are not applied
// while loading, while alignment is held (FAlignLevel above 0), or when the old size was zero.
void TWinControl::SetBounds(int l, int t, int w, int h) {
    const int oldW = Width(), oldH = Height();
    const QSize before = LayoutSize();
    TControl::SetBounds(l, t, w, h);
    if (oldW != Width() || oldH != Height()) {
        if (FAutoScroll) FLayout = ScrollLayoutSize(ChildrenNeed());
        const QSize after = LayoutSize();
        if (!Loading() && FAlignLevel == 0 && oldW > 0 && oldH > 0)
            ApplyAnchors(after.width() - before.width(), after.height() - before.height());
        AlignControls();
        ApplyScrollArea();
    }
}

void TWinControl::BoundsChanged() {}

// ---- scrolling ------------------------------------------------------------------------------

QSize TWinControl::LayoutSize() const {
    // With auto-scroll, the computed content size replaces the client size once it is valid.
    if (FAutoScroll && FLayout.isValid()) return FLayout;
    return QSize(ClientWidth(), ClientHeight());
}

// Turning auto-scroll off moves the children's peers to the scroll host and deletes the area.
// Turning it on makes ChildContainer create the area, and the loop moves each peer into its
// content. Anchors then follow the change in layout size, and alignment and the area geometry are
// refreshed.
void TWinControl::SetAutoScroll(bool v) {
    if (v == FAutoScroll) return;
    const QSize before = LayoutSize();
    FAutoScroll = v;
    FLayout = QSize();
    if (v) FLayout = ScrollLayoutSize(ChildrenNeed());
    if (QWidget* peer = PeerIfAny()) {
        // The children's peers move into the scroll area's content, or back out of it.
        if (!v && FScrollArea) {
            QWidget* host = ScrollHost();
            for (TControl* c : FControls)
                if (QWidget* w = c->PeerIfAny()) {
                    w->setParent(host);
                    w->setVisible(c->Visible());
                }
            // Deleting the area also deletes its content widget; the children's peers were moved
            // out first, so they survive it.
            delete FScrollArea.data();
        }
        QWidget* container = ChildContainer();
        for (TControl* c : FControls) {
            QWidget* w = c->PeerIfAny();
            if (!w || w->parentWidget() == container) continue;
            w->setParent(container);
            c->UpdatePeer();
            w->setVisible(c->Visible());
        }
        (void)peer;
    }
    const QSize after = LayoutSize();
    if (!Loading() && FAlignLevel == 0 && before.isValid() && !before.isEmpty())
        ApplyAnchors(after.width() - before.width(), after.height() - before.height());
    AlignControls();
    ApplyScrollArea();
}

// Children's peers go into the scroll content when auto-scroll is on and a content widget can be
// made, otherwise into the peer; calling this creates the peer.
QWidget* TWinControl::ChildContainer() {
    QWidget* p = Peer();
    if (FAutoScroll)
        if (QWidget* content = ScrollContent()) return content;
    return p;
}

// Creates the area on demand, only once this control has a peer and a scroll host. Both bars start
// off and ApplyScrollArea turns them on, so ScrollBarsFor decides bar visibility rather than Qt's
// as-needed policy.
QWidget* TWinControl::ScrollContent() {
    if (!FAutoScroll) return nullptr;
    if (!FScrollArea) {
        if (!PeerIfAny()) return nullptr;
        QWidget* host = ScrollHost();
        if (!host) return nullptr;
        auto* area = new QScrollArea(host);
        area->setObjectName(QStringLiteral("vclScrollArea"));
        area->setFrameShape(QFrame::NoFrame);
        // The area is no stop of the focus chain: the window's activation focuses its first
        // control, not the area around the controls.
        area->setFocusPolicy(Qt::NoFocus);
        // The content keeps the size ApplyScrollArea gives it instead of following the viewport.
        area->setWidgetResizable(false);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The control's own background shows through.
        area->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("vclScrollContent"));
        area->setWidget(content);
        content->setAutoFillBackground(false);  // the area fills it when it is set
        FScrollArea = area;
        ApplyScrollArea();
        area->show();
    }
    return FScrollArea->widget();
}

// Prefers the area's style, then the application style when the instance is a QApplication, and
// otherwise a fixed 16.
int TWinControl::ScrollBarExtent() const {
    const QStyle* style = FScrollArea ? FScrollArea->style()
                          : qobject_cast<QApplication*>(QCoreApplication::instance())
                              ? QApplication::style()
                              : nullptr;
    return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
}

// Which bars show for content of `size` in the client area: a bar along one side takes room
// from the other direction.
static void ScrollBarsFor(QSize size, int roomW, int roomH, int bar, bool& h, bool& v) {
    // Decides the vertical bar, then the horizontal one with room reduced by a vertical bar, then
    // rechecks the vertical one because a horizontal bar takes height. Example: with room 200×100
    // and bar 16, content 210×90 gives v false, h true (210 > 200), then v true because 90 > 84.
    v = size.height() > roomH;
    h = size.width() > roomW - (v ? bar : 0);
    if (h && !v) v = size.height() > roomH - bar;
}

// The content is at least the viewport (client size minus bars), so it fills the area, and grows
// to what the children need. Example: 210×90 in 200×100 with both bars gives a viewport of 184×84
// and content of 210×90.
QSize TWinControl::ScrollLayoutSize(QSize need) const {
    const int roomW = ClientWidth(), roomH = ClientHeight(), bar = ScrollBarExtent();
    bool h = false, v = false;
    ScrollBarsFor(need, roomW, roomH, bar, h, v);
    const int viewW = std::max(0, roomW - (v ? bar : 0)), viewH = std::max(0, roomH - (h ? bar : 0));
    return QSize(std::max(viewW, need.width()), std::max(viewH, need.height()));
}

// The area covers the client rectangle at 0,0 and the content takes the layout size.
void TWinControl::ApplyScrollArea() {
    QScrollArea* area = FScrollArea.data();
    if (!area) return;
    const QSize layout = LayoutSize();
    bool h = false, v = false;
    ScrollBarsFor(layout, ClientWidth(), ClientHeight(), ScrollBarExtent(), h, v);
    area->setGeometry(0, 0, ClientWidth(), ClientHeight());
    area->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (QWidget* content = area->widget()) content->resize(layout);
    // A hidden area lays its viewport out (frame, bars, content position) only on the resize
    // event that showing it sends; until then the viewport keeps the place it was made with.
    if (!area->isVisible()) {
        // Old and new sizes are equal; the event only makes the area lay out its viewport.
        QResizeEvent resized(area->size(), area->size());
        QCoreApplication::sendEvent(area, &resized);
    }
}

// Coalesces requests into one zero-delay timer. The timer is parented to the area, so Qt drops the
// call if the area is deleted first.
void TWinControl::ScheduleScrollFit() {
    if (FScrollFitPending || !FScrollArea || Destroying()) return;
    FScrollFitPending = true;
    QTimer::singleShot(0, FScrollArea.data(), [this] { Guarded([this] { FitScroll(); }); });
}

// Clears the pending flag first, so a fit requested during this one is scheduled again. While
// aligning, it reschedules instead of changing the layout under AlignControls. Anchors and
// alignment rerun only when the content size really changed.
void TWinControl::FitScroll() {
    FScrollFitPending = false;
    if (!FAutoScroll || Destroying() || FAlignLevel > 0) return;  // EnableAlign fits it
    if (FAligning) {
        ScheduleScrollFit();
        return;
    }
    const QSize before = LayoutSize();
    FLayout = ScrollLayoutSize(ChildrenNeed());
    const QSize after = LayoutSize();
    if (after != before) {
        if (!Loading() && before.isValid() && !before.isEmpty())
            ApplyAnchors(after.width() - before.width(), after.height() - before.height());
        AlignControls();
    }
    ApplyScrollArea();
}

// Starts from the constraint minimums. A control that auto-scrolls, arranges its own children or
// has no children adds nothing. Otherwise the children's need plus the border (outer minus client
// size) is merged by the larger of each dimension.
QSize TWinControl::MinimumLayoutSize() const {
    QSize m(0, 0);
    if (const TSizeConstraints* c = FConstraints.get()) m = QSize(c->MinWidth(), c->MinHeight());
    if (FAutoScroll || ArrangesChildren() || FControls.empty()) return m;
    const QSize need =
        ChildrenNeed() + QSize(Width() - ClientWidth(), Height() - ClientHeight());
    return m.expandedTo(need);
}

// Collects what each alignment group needs. Aligned space is the client fill plus the side widths,
// or the widest band if larger, with the layout-minus-AlignRect margin added back. Unaligned
// controls need what their anchors hold. The result takes the larger of the two in each direction.
QSize TWinControl::ChildrenNeed() const {
    const QSize layout = LayoutSize();
    int clientW = 0, clientH = 0;  // alClient
    int sideW = 0, sideH = 0;      // alLeft, alRight: widths summed, heights they need
    int bandW = 0, bandH = 0;      // alTop, alBottom: widths they need, heights summed
    int freeW = 0, freeH = 0;      // not aligned
    // What a control that is not aligned needs along one direction: from the near edge, to
    // the far edge, or both with what it needs itself between, as its anchors hold it.
    auto along = [](bool nearEdge, bool farEdge, int pos, int size, int least, int extent) {
        const int gap = extent - pos - size;  // to the far edge, kept by a far anchor
        if (nearEdge && farEdge) return pos + least + gap;
        if (farEdge) return size + gap;
        if (nearEdge) return pos + size;
        return size;
    };
    for (const TControl* c : FControls) {
        if (!c->Visible()) continue;
        const auto* wc = dynamic_cast<const TWinControl*>(c);
        QSize least(0, 0);
        if (wc) {
            least = wc->MinimumLayoutSize();
        } else if (const TSizeConstraints* k = c->FConstraints.get()) {
            least = QSize(k->MinWidth(), k->MinHeight());
        }
        switch (c->Align()) {
            case alTop:
            case alBottom:
                // Bands stack vertically, so their heights add while only the widest minimum
                // counts across.
                bandH += c->Height();
                bandW = std::max(bandW, least.width());
                break;
            case alLeft:
            case alRight:
                sideW += c->Width();
                sideH = std::max(sideH, least.height());
                break;
            case alClient:
                clientW = std::max(clientW, least.width());
                clientH = std::max(clientH, least.height());
                break;
            default: {
                const int a = c->Anchors();
                freeW = std::max(freeW, along(a & akLeft, a & akRight, c->Left(), c->Width(),
                                              least.width(), layout.width()));
                freeH = std::max(freeH, along(a & akTop, a & akBottom, c->Top(), c->Height(),
                                              least.height(), layout.height()));
                break;
            }
        }
    }
    const QRect area = AlignRect();
    // Example: a client child needing 100, sides 50 + 30, a band needing 120, and layout 400 with
    // AlignRect 380 give max(180, 120) + 20 = 200.
    const int alignedW = std::max(clientW + sideW, bandW) + layout.width() - area.width();
    const int alignedH = std::max(clientH, sideH) + bandH + layout.height() - area.height();
    return QSize(std::max(freeW, alignedW), std::max(freeH, alignedH));
}

// Only unaligned children move. With a right anchor the width grows by dx when the left is
// anchored too, otherwise the control slides by dx; bottom and dy work the same way. Example: dx =
// 30 with left and right anchors turns width 100 into 130.
void TWinControl::ApplyAnchors(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    for (TControl* c : FControls) {
        if (c->Align() != alNone) continue;
        int a = c->Anchors();
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        if (a & akRight) {
            if (a & akLeft)
                w += dx;
            else
                l += dx;
        }
        if (a & akBottom) {
            if (a & akTop)
                h += dy;
            else
                t += dy;
        }
        c->SetBounds(l, t, w, h);
    }
}

// Calls at level 0 are ignored. Reaching zero runs an alignment requested while it was held, and
// schedules the scroll fit that FitScroll skipped meanwhile.
void TWinControl::EnableAlign() {
    if (FAlignLevel <= 0) return;
    if (--FAlignLevel == 0 && FAlignNeeded) AlignControls();
    if (FAlignLevel == 0 && FAutoScroll) ScheduleScrollFit();
}

// While held, a call only sets FAlignNeeded. A nested call during alignment returns at once, since
// each child's SetBounds asks its parent to align again. Each side in turn shrinks the remaining
// rectangle, and client controls take what is left, with widths and heights clamped at 0.
// FAligning is reset on exceptions, so a failed pass does not block later ones.
void TWinControl::AlignControls() {
    if (Destroying()) return;
    if (FAlignLevel > 0) {
        FAlignNeeded = true;
        return;
    }
    if (FAligning) return;
    FAlignNeeded = false;
    FAligning = true;
    try {
        const QRect area = AlignRect();
        int left = area.left(), top = area.top(), right = area.left() + area.width(),
            bottom = area.top() + area.height();
        // Example: in area 0,0 300×200, a 30-high top control gets 0,0 300×30, a 40-wide left
        // control gets 0,30 40×170, and a client control gets 40,30 260×170.
        const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
        for (TAlign a : order) {
            // Controls on the same side go in the order of their place along it (top edge
            // for alTop, bottom edge from below for alBottom, and so on); creation order
            // only decides between equal places.
            std::vector<TControl*> side;
            for (TControl* c : FControls)
                if (c->Align() == a && c->Visible()) side.push_back(c);
            auto place = [a](const TControl* c) {
                switch (a) {
                    case alTop:
                        return c->Top();
                    case alBottom:
                        // The negated bottom edge makes the lowest control sort first, so it takes
                        // the outermost slot; alRight does the same with right edges.
                        return -(c->Top() + c->Height());
                    case alLeft:
                        return c->Left();
                    case alRight:
                        return -(c->Left() + c->Width());
                    default:
                        return 0;
                }
            };
            std::stable_sort(side.begin(), side.end(), [&place](const TControl* x,
                                                                const TControl* y) {
                return place(x) < place(y);
            });
            for (TControl* c : side) {
                int w = c->Width(), h = c->Height();
                switch (a) {
                    case alTop:
                        c->SetBounds(left, top, std::max(0, right - left), h);
                        top += h;
                        break;
                    case alBottom:
                        c->SetBounds(left, bottom - h, std::max(0, right - left), h);
                        bottom -= h;
                        break;
                    case alLeft:
                        c->SetBounds(left, top, w, std::max(0, bottom - top));
                        left += w;
                        break;
                    case alRight:
                        c->SetBounds(right - w, top, w, std::max(0, bottom - top));
                        right -= w;
                        break;
                    case alClient:
                        c->SetBounds(left, top, std::max(0, right - left),
                                     std::max(0, bottom - top));
                        break;
                    default:
                        break;
                }
            }
        }
    } catch (...) {
        FAligning = false;
        throw;
    }
    FAligning = false;
}

TClassInfo& TCustomControl::StaticClass() {
    static TClassInfo info("TCustomControl", &TWinControl::StaticClass());
    return info;
}

}  // namespace vcl
