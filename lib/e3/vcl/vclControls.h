// Controls: TControl (bounds, Align, Anchors, Visible, Enabled, Font, Color, Hint, events)
// and TWinControl (children, focus, tab order). Each control drives one Qt peer widget,
// created when the control first needs it (a control with no parent has none).
#pragma once

#include <QPointer>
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

// How failures inside event dispatch are reported; never lets an exception reach Qt.
using TExceptionHandler = std::function<void(const std::string& message)>;
void SetExceptionHandler(TExceptionHandler h);
void HandleException(const std::string& message);
// Runs `fn`, reporting any exception through the exception handler; false when one was caught.
bool Guarded(const std::function<void()>& fn);

class TControl : public TComponent {
    VCL_CLASS(TControl)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    void Notification(TComponent* c, TOperation op) override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);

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
    void SetCursor(int c) { FCursor = c; }
    TComponent* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TComponent* m);

    // The peer widget, created on first use.
    QWidget* Peer();
    bool HasPeer() const { return !FPeer.isNull(); }
    QWidget* PeerIfAny() const { return FPeer.data(); }

    // The form this control lies on (walking parents), or nullptr.
    TCustomForm* ParentForm() const;

    // Actions that raise events.
    virtual void Click();
    virtual void DblClick();
    void MouseDown(TMouseButton b, TShiftState s, int x, int y);
    void MouseUp(TMouseButton b, TShiftState s, int x, int y);
    void MouseMove(TShiftState s, int x, int y);

    // Fires a plain notify event by name (upper case) when it is bound.
    void FireNotify(const std::string& upperName);

    // Whether a left-button release on the peer clicks the control (controls whose widget
    // raises no click of its own).
    virtual bool ClicksOnMouseUp() const { return false; }

    // Dispatch of the peer's events; true when the event was consumed.
    virtual bool PeerEvent(QEvent* e);

    // Calls every time the peer needs its whole state pushed again.
    virtual void UpdatePeer();
    void Repaint();

protected:
    // Creates the peer widget (parented to `parentWidget`, which may be null).
    virtual QWidget* CreatePeer(QWidget* parentWidget);
    virtual void FontChanged();
    virtual void BoundsChanged() {}
    void ApplyPeerGeometry();
    void BeforeDestruction() override;
    // Realigns the parent's children when this control's layout-relevant state changed.
    void RequestParentAlign();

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

    virtual bool CanFocus() const;
    bool Focused() const;
    virtual void SetFocus();

    // Lays the children out by Align and Anchors.
    void AlignControls();
    // The area that aligned children share, in the control's coordinates (a group box keeps
    // its caption band and frame free).
    virtual QRect AlignRect() const { return QRect(0, 0, ClientWidth(), ClientHeight()); }
    void SetBounds(int l, int t, int w, int h) override;

protected:
    void BeforeDestruction() override;
    // The widget children's peers go into (a scroll area's viewport, for example).
    virtual QWidget* ChildContainer() { return Peer(); }
    void BoundsChanged() override;

private:
    friend class TControl;
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    void ApplyAnchors(int oldW, int oldH);

    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;
    bool FTabStop = false;
    bool FAligning = false;
    int FLastW = 0, FLastH = 0;
};

// A windowed control with its own painting (panels, custom buttons).
class TCustomControl : public TWinControl {
    VCL_CLASS(TCustomControl)
public:
    explicit TCustomControl(TComponent* owner) : TWinControl(owner) {}
};

}  // namespace vcl
