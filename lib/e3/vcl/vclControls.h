// Controls: TControl (bounds, Align, Anchors, Visible, Enabled, Font, Color, Hint, events)
// and TWinControl (children, focus, tab order). Each control drives one Qt peer widget,
// created when the control first needs it (a control with no parent has none).
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vclClasses.h"
#include "vclGraphics.h"
#include "vclKeys.h"

class QEvent;

namespace vcl {

using TObject = TPersistent;
class TWinControl;
class TCustomForm;

// ---- event kinds -----------------------------------------------------------------------
enum TCloseAction { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

using TNotifyEvent = std::function<void(TObject* sender)>;
using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TContextPopupEvent = std::function<void(TObject* sender, int x, int y, bool& handled)>;
using TCanResizeEvent =
    std::function<void(TObject* sender, int& newWidth, int& newHeight, bool& resize)>;

// Makes a bound method of kind `type` from a typed handler.
template <class F>
TMethod MakeMethod(const std::string& type, F fn, const void* tag = nullptr) {
    TMethod m;
    m.Type = type;
    m.Fn = fn;
    m.Tag = tag;
    return m;
}

enum TAlign { alNone = 0, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
const std::vector<std::string>& AlignNames();
const std::vector<std::string>& AnchorNames();

// Whether `key` (the virtual-key code of a letter or digit) is the accelerator of a caption:
// the character after a single "&" ("&&" stands for an ampersand), compared without case.
bool IsAccel(uint16_t key, const std::string& caption);

// How failures inside event dispatch are reported; never lets an exception reach Qt.
using TExceptionHandler = std::function<void(const std::string& message)>;
void SetExceptionHandler(TExceptionHandler h);
void HandleException(const std::string& message);
// Runs `fn`, reporting any exception through the exception handler; false when one was caught.
bool Guarded(const std::function<void()>& fn);

// The pointer shape of a cursor of the class library (crHandPoint -21: the pointing hand).
Qt::CursorShape CursorShapeOf(int cursor);

class TControl;

// An action: a command with a caption, a hint, an enabled, visible and checked state, shared
// by the controls linked to it (their "Action"). A linked control takes the action's settings
// whenever they change, and its click executes the action (unless it has an OnClick of its own).
class TAction : public TComponent {
    VCL_CLASS(TAction)
public:
    explicit TAction(TComponent* owner) : TComponent(owner) {}
    ~TAction() override;
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& v);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool v) { FAutoCheck = v; }
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v) { FGroupIndex = v; }
    // AutoCheck toggles Checked; then OnExecute runs. False when nothing handled it.
    bool Execute();
    void AddClient(TControl* c);
    void RemoveClient(TControl* c);

private:
    void Changed();
    std::string FCaption, FHint;
    bool FEnabled = true, FVisible = true, FChecked = false, FAutoCheck = false;
    int FGroupIndex = 0;
    std::vector<TControl*> FClients;
};

// The size limits of a control ("Constraints.MinWidth"...): 0 means no limit. A change applies
// to the control's current size at once.
class TSizeConstraints : public TPersistent {
    VCL_CLASS(TSizeConstraints)
public:
    explicit TSizeConstraints(TControl* control) : FControl(control) {}
    int MinWidth() const { return FMinWidth; }
    int MinHeight() const { return FMinHeight; }
    int MaxWidth() const { return FMaxWidth; }
    int MaxHeight() const { return FMaxHeight; }
    void SetMinWidth(int v) { Change(FMinWidth, v); }
    void SetMinHeight(int v) { Change(FMinHeight, v); }
    void SetMaxWidth(int v) { Change(FMaxWidth, v); }
    void SetMaxHeight(int v) { Change(FMaxHeight, v); }
    // The size within the limits (a minimum wins over a smaller maximum).
    void Apply(int& w, int& h) const;

private:
    void Change(int& field, int v);
    TControl* FControl;
    int FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
};

class TControl : public TComponent {
    VCL_CLASS(TControl)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    void Notification(TComponent* c, TOperation op) override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);
    // Raises EVclError when the control cannot be placed in parent: the control itself, one
    // of its parents, or a component that lies within it (owned by it, or by or in something
    // that is), which would close a loop that every walk of the component tree goes round.
    void CheckNewParent(const TWinControl* parent) const;
    // The size limits, made on first use.
    TSizeConstraints* Constraints();
    // The linked action, or nullptr. Linking takes over the action's settings (while a form
    // loads, only where the control still has its defaults).
    TAction* Action() const { return FAction; }
    void SetAction(TAction* a);
    // The linked action's settings changed (checkDefaults: only settings still at default).
    virtual void ActionChanged(bool checkDefaults);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
    void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
    void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
    void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
    virtual void SetBounds(int l, int t, int w, int h);
    virtual int ClientWidth() const { return FWidth; }
    virtual int ClientHeight() const { return FHeight; }
    virtual void SetClientWidth(int v) { SetWidth(v); }
    virtual void SetClientHeight(int v) { SetHeight(v); }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign a);
    int Anchors() const { return FAnchors; }
    void SetAnchors(int a) { FAnchors = a; }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Effective enabled state.
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool v);

    virtual std::string Caption() const { return FCaption; }
    virtual void SetCaption(const std::string& c);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& h);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool v) { FShowHint = v; }

    TColor Color() const { return FColor; }
    virtual void SetColor(TColor c);
    TFont* Font() const { return FFont.get(); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool v);
    // Takes the parent's font when ParentFont is set (and passes it on to own children).
    void ParentFontChanged();
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool v) { FParentColor = v; }
    int Cursor() const { return FCursor; }
    // The pointer over the control: a cursor of the class library (crDefault keeps the peer's).
    void SetCursor(int c);
    TComponent* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TComponent* m);
    // The input-method settings (TImeMode: imDisable 0 ... imDontCare 3 ...). The peer gets
    // the nearest input-method hint Qt has: imDisable asks for Latin input only, imClose,
    // imSAlpha and imAlpha prefer it; the other modes leave the input method free.
    int ImeMode() const { return FImeMode; }
    void SetImeMode(int mode);
    const std::string& ImeName() const { return FImeName; }
    void SetImeName(const std::string& name) { FImeName = name; }

    // The peer widget, created on first use.
    QWidget* Peer();
    bool HasPeer() const { return !FPeer.isNull(); }
    QWidget* PeerIfAny() const { return FPeer.data(); }

    // The outermost form this control lies on (walking parents), or nullptr.
    TCustomForm* ParentForm() const;

    // Actions that raise events.
    virtual void Click();
    virtual void DblClick();
    void MouseDown(TMouseButton b, TShiftState s, int x, int y);
    void MouseUp(TMouseButton b, TShiftState s, int x, int y);
    void MouseMove(TShiftState s, int x, int y);
    // Key handling of the control itself: the defaults raise OnKeyDown, OnKeyPress and OnKeyUp.
    // A key set to 0 is consumed; a changed character reaches the window in place of the typed
    // one.
    virtual void KeyDown(uint16_t& key, TShiftState shift);
    virtual void KeyPress(char& key);
    virtual void KeyUp(uint16_t& key, TShiftState shift);

    // Fires a plain notify event by name (upper case) when it is bound.
    void FireNotify(const std::string& upperName);

    // Whether a left-button release on the peer clicks the control (controls whose widget
    // raises no click of its own).
    virtual bool ClicksOnMouseUp() const { return false; }

    // Dispatch of the peer's events; true when the event was consumed.
    virtual bool PeerEvent(QEvent* e);
    // Offered a key-down that a control inside this one did not handle, before the form's
    // own keys (as the class library's dialog keys); true consumes it.
    virtual bool DialogKey(uint16_t key, TShiftState shift) { return false; }
    // Offered an accelerator key (the virtual-key code of a letter or digit) of its form;
    // true when the control took it.
    virtual bool DialogChar(uint16_t key) { return false; }
    // The form this visible control lies on was shown (true) or hidden (false).
    virtual void ShowingChanged(bool showing) {}

    // Calls every time the peer needs its whole state pushed again.
    virtual void UpdatePeer();
    void Repaint();

protected:
    // Creates the peer widget (parented to `parentWidget`, which may be null).
    virtual QWidget* CreatePeer(QWidget* parentWidget);
    // Palette roles a control sets on its peer besides the window colours; true when it set
    // any. UpdatePeer hands the peer one palette with all of them.
    virtual bool PeerPaletteRoles(QPalette& palette) { return false; }
    // True for a peer that paints everything with its control's own font and colours: it is
    // given neither font nor palette.
    virtual bool PeerPaintsFromControl() const { return false; }
    virtual void FontChanged();
    virtual void BoundsChanged() {}
    void ApplyPeerGeometry();
    void BeforeDestruction() override;
    // Realigns the parent's children when this control's layout-relevant state changed.
    void RequestParentAlign();
    // Tells the nearest scrolling control around this one that what its children need may
    // have changed (worked out again once the events of the moment have run).
    void RequestScrollFit();

    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FCaption;

private:
    friend class TWinControl;
    TWinControl* FParent = nullptr;
    QPointer<QWidget> FPeer;
    TAlign FAlign = alNone;
    int FAnchors = akLeft | akTop;
    std::string FHint;
    bool FShowHint = false;
    TColor FColor = clBtnFace;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    bool FParentColor = false;
    int FCursor = 0;
    TComponent* FPopupMenu = nullptr;
    std::unique_ptr<TSizeConstraints> FConstraints;
    TAction* FAction = nullptr;
    int FImeMode = 3;  // imDontCare
    std::string FImeName;
    bool FCreatingPeer = false;
    bool FSyncingFont = false;
};

class TWinControl : public TControl {
    VCL_CLASS(TWinControl)
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int i) const { return FControls.at(static_cast<size_t>(i)); }
    const std::vector<TControl*>& ControlList() const { return FControls; }
    // Direct child of that name, case-insensitive.
    TControl* FindChildControl(const std::string& name) const;

    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool v) { FTabStop = v; }
    // Children that take part in the tab order, sorted.
    std::vector<TWinControl*> TabList() const;
    // Whether the Tab key stops at this control now: a tab stop that can take the focus and
    // whose widget takes it from the keyboard.
    bool IsTabStopNow() const;
    // The control that Tab (forward) or Shift+Tab moves to from `from` among the controls
    // inside this one, depth first through the tab lists (a container's own place, then its
    // children in their tab order), wrapping at the ends; from nullptr the first or the last.
    // nullptr when no control inside can take the focus.
    TWinControl* FindNextControl(const TWinControl* from, bool forward) const;

    virtual bool CanFocus() const;
    bool Focused() const;
    virtual void SetFocus();

    // Lays the children out by Align and Anchors. While alignment is held back (DisableAlign)
    // it only notes that a layout is due.
    void AlignControls();
    // Holds the layout of the children back until the matching EnableAlign; the last one lays
    // them out once when anything asked for it meanwhile. The text-form loader holds every
    // container it builds, so that each is laid out once, at the end, from the places read.
    // A size change while held moves no anchored child: the places read are those of the
    // laid-out window.
    void DisableAlign() { ++FAlignLevel; }
    void EnableAlign();
    bool AlignDisabled() const { return FAlignLevel > 0; }
    // The area that aligned children share, in the control's coordinates (a group box keeps
    // its caption band and frame free).
    virtual QRect AlignRect() const { return QRect(QPoint(0, 0), LayoutSize()); }
    void SetBounds(int l, int t, int w, int h) override;

    // Scrolling (forms and frames): a control with AutoScroll lays its children out in an
    // area as large as its client area, or larger where they need more room (ChildrenNeed),
    // and shows the rest through scroll bars. Without AutoScroll the area is the client area.
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool v);
    // The size of the area the children are laid out in (their coordinates' extent).
    QSize LayoutSize() const;
    // The smallest client size at which no child is cut or squeezed: a child keeps its size
    // where it does not stretch, the gaps its anchors hold and, where it stretches, what the
    // controls inside it need (a child that scrolls or places its children itself: only its
    // size constraints).
    QSize ChildrenNeed() const;
    // The smallest size of this control as a child: its size constraints, and where it lays
    // its children out by Align and Anchors (without scrolling), what they need.
    QSize MinimumLayoutSize() const;
    // The scroll area the children lie in while the control has AutoScroll and a peer.
    QScrollArea* ScrollArea() const { return FScrollArea.data(); }

protected:
    void BeforeDestruction() override;
    // The widget children's peers go into (a scroll area's viewport, for example).
    virtual QWidget* ChildContainer();
    // The widget a scrolling control's scroll area lies in, filling it (the peer itself).
    virtual QWidget* ScrollHost() { return Peer(); }
    // True for a control that places its children itself (not by Align and Anchors) or
    // scrolls them itself: its parent counts it as one piece of its size constraints.
    virtual bool ArrangesChildren() const { return false; }
    void BoundsChanged() override;
    // Works out the layout area again from the room and what the children need; moves the
    // anchored children and realigns when it changed.
    void FitScroll();
    // The scroll area's content widget (the children's container), made with the peer.
    QWidget* ScrollContent();

private:
    friend class TControl;
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    void ApplyAnchors(int dx, int dy);
    QSize ScrollLayoutSize(QSize need) const;
    int ScrollBarExtent() const;
    // Sizes the scroll area to the client area and its content to the layout area, with the
    // bars the content needs.
    void ApplyScrollArea();
    void ScheduleScrollFit();

    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;
    bool FTabStop = false;
    bool FAligning = false;
    int FAlignLevel = 0;
    bool FAlignNeeded = false;
    int FLastW = 0, FLastH = 0;
    bool FAutoScroll = false;
    bool FScrollFitPending = false;
    QSize FLayout;  // the layout area while scrolling
    QPointer<QScrollArea> FScrollArea;
};

// A windowed control with its own painting (panels, custom buttons).
class TCustomControl : public TWinControl {
    VCL_CLASS(TCustomControl)
public:
    explicit TCustomControl(TComponent* owner) : TWinControl(owner) {}
};

}  // namespace vcl
