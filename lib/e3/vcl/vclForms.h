// Forms, the application object, the screen cursor and the modal-surface driver.
#pragma once

#include <QPointer>
#include <algorithm>
#include <string>
#include <vector>

#include "vclControls.h"

class QEventLoop;
class QMenuBar;

namespace vcl {

// A menu that a form shows as its menu bar (the form's Menu).
class IFormMenu {
public:
    virtual ~IFormMenu() = default;
    // Puts the menu's items into `bar`; the actions and sub-menus made are owned by `holder`,
    // which the form frees (later, never while one of its actions runs) when it fills the bar
    // again or drops it.
    virtual void FillMenuBar(QMenuBar& bar, QWidget& holder) = 0;
};

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// Where a form appears when it is shown (the class library's values).
enum TPosition {
    poDesigned = 0,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};

class TCustomForm : public TWinControl {
    VCL_CLASS(TCustomForm)
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    std::string Caption() const override { return FCaption; }
    void SetCaption(const std::string& c) override;
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool v) { FKeyPreview = v; }
    bool Scaled() const { return FScaled; }
    void SetScaled(bool v) { FScaled = v; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int r);
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* c);
    TComponent* Menu() const { return FMenu; }
    // A menu that is an IFormMenu shows as a menu bar above the client area; the client area
    // keeps its size (the form grows by the bar's height).
    void SetMenu(TComponent* m);
    // Fills the menu bar again from the menu (its items were added, removed or moved).
    void MenuChanged();
    // The menu bar widget, or nullptr while the form has no peer or no bar.
    QMenuBar* MenuBar() const;
    // Height reserved for the menu bar (0 without one).
    int MenuBarHeight() const { return FMenuBarHeight; }
    // The client area lies inside a border of this width on every side (and below the menu
    // bar); changing the width keeps the form's size, so the client area shrinks or grows.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int v);
    int ClientWidth() const override { return std::max(0, Width() - 2 * FBorderWidth); }
    void SetClientWidth(int v) override { SetWidth(v + 2 * FBorderWidth); }
    int ClientHeight() const override {
        return std::max(0, Height() - FMenuBarHeight - 2 * FBorderWidth);
    }
    void SetClientHeight(int v) override { SetHeight(v + FMenuBarHeight + 2 * FBorderWidth); }
    void Notification(TComponent* c, TOperation op) override;
    int Position() const { return FPosition; }
    void SetPosition(int p) { FPosition = p; }
    // Moves the form where its Position puts it when it is shown: centred on the screen, on
    // the main form (on the screen when it is the main form or there is none) or on its owner
    // form (else as poMainFormCenter).
    void PlaceByPosition();
    // Shrinks a window larger than its screen's available area to fit it (its anchored and
    // aligned controls follow) and moves its frame onto that area.
    void FitToScreen();
    int BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(int b) { FBorderStyle = b; }

    void SetVisible(bool v) override;
    // Shows the form modally through the modal driver; returns the modal result.
    virtual int ShowModal();
    bool Modal() const { return FModal; }
    // Set while the window is being shown: what its show handlers fill in is what it opens
    // with, not news.
    bool Opening() const { return FOpening; }
    // The standard modal loop: runs until a modal result is set or the form is hidden.
    int RunModalLoop();
    // Closes the form through its close path (CloseQuery, OnClose).
    void Close();
    virtual bool CloseQuery();
    void BringToFront();

    bool PeerEvent(QEvent* e) override;
    // Offered every key-down of a child control first; true swallows the key.
    virtual bool WantChildKey(TControl* child, uint16_t key, TShiftState shift) { return false; }
    // Runs after a control's own key-down handlers, for form-wide keys; true swallows the key.
    virtual bool KeyDownHook(TControl* source, uint16_t key, TShiftState shift) { return false; }
    // Whether a command (a click) of `source` may run now; nullptr stands for a menu command.
    virtual bool AllowCommand(TControl* source) { return true; }
    // Called by controls when they receive the focus.
    void ControlFocused(TWinControl* c);
    // Moves the focus to the next (or previous) control of the tab order from the focused
    // one (Tab, Shift+Tab); false when no control can take it.
    bool SelectNext(bool forward);

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    QWidget* ChildContainer() override;
    QWidget* ScrollHost() override;
    void BoundsChanged() override;
    void BeforeDestruction() override;
    virtual void DoClose(TCloseAction& action);
    void DoShow();
    void DoHide();
    // A window that opens with nothing focused focuses its active control, else the first
    // control of its tab order.
    void FocusOnShow();

private:
    bool FKeyPreview = false;
    bool FScaled = true;
    int FModalResult = 0;
    bool FModal = false;
    bool FOpening = false;
    QEventLoop* FModalLoop = nullptr;
    TWinControl* FActiveControl = nullptr;
    TComponent* FMenu = nullptr;
    int FMenuBarHeight = 0;
    int FBorderWidth = 0;
    QPointer<QWidget> FClientArea;
    QPointer<QMenuBar> FMenuBar;
    QPointer<QWidget> FMenuHolder;
    void LayoutClientArea();
    void FillMenuBar(QWidget* peer);
    int FPosition = 0;
    int FBorderStyle = 2;
    bool FClosing = false;
};

class TForm : public TCustomForm {
    VCL_CLASS(TForm)
public:
    explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// The application object: main form, title, message processing, exception reports.
class TApplication : public TComponent {
    VCL_CLASS(TApplication)
public:
    TApplication();
    TCustomForm* MainForm() const { return FMainForm; }
    // The first form registered becomes the main form.
    void RegisterForm(TCustomForm* f);
    void SetMainForm(TCustomForm* f);
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& t) { FTitle = t; }
    void ProcessMessages();
    void Minimize();
    void Restore();
    // The application became active (one of its windows took the input) or inactive:
    // OnActivate / OnDeactivate with the application as sender.
    void Activate();
    void Deactivate();
    void Notification(TComponent* c, TOperation op) override;

private:
    TCustomForm* FMainForm = nullptr;
    std::string FTitle;
};

TApplication& Application();

// Deferred release: the component is hidden now and freed once no event dispatch of ours
// is on the stack (so a form may be freed from within its own event).
void ReleaseComponent(TComponent* c);
// Brackets one event dispatch (a round trip raised by a control).
void BeginDispatch();
void EndDispatch();
int DispatchDepth();
// Frees what is waiting for release now, when no dispatch is on the stack.
void FlushReleased();
// Schedules the waiting releases when no dispatch is on the stack.
void PostPendingReleases();
struct TDispatchScope {
    TDispatchScope() { BeginDispatch(); }
    ~TDispatchScope() { EndDispatch(); }
    TDispatchScope(const TDispatchScope&) = delete;
    TDispatchScope& operator=(const TDispatchScope&) = delete;
};

// Screen facts.
int ScreenWidth();
int ScreenHeight();

// ---- the modal-surface driver -----------------------------------------------------------

struct TMessageBoxRequest {
    std::string Title;
    std::string Text;
    std::vector<std::string> Buttons;
    std::string CheckCaption;  // empty: no check box
    bool Checked = false;      // in: initial state; out: final state
};

struct TFileDialogRequest {
    std::string Title;
    std::string InitialDir;
    std::string FileName;
    std::string Filter;  // "Text|*.txt|All|*.*"
    int FilterIndex = 1;
    bool MultiSelect = false;
    std::vector<std::string> Files;  // out
};

// Every modal surface goes through one driver, so tests can answer them.
class IModalDriver {
public:
    virtual ~IModalDriver() = default;
    // Runs `form` modally; returns its modal result.
    virtual int RunModal(TCustomForm& form) = 0;
    // Index of the pressed button, -1 when closed without one.
    virtual int MessageBox(TMessageBoxRequest& req) = 0;
    virtual bool OpenFileDialog(TFileDialogRequest& req) = 0;
    virtual bool SaveFileDialog(TFileDialogRequest& req) = 0;
    virtual bool BrowseFolder(std::string& folder, const std::string& title) = 0;
    // Index of the chosen item, -1 when dismissed.
    virtual int PopupMenu(const std::vector<std::string>& items, int x, int y) = 0;
};

// The Qt implementation (real dialogs, real modal loops).
class TQtModalDriver : public IModalDriver {
public:
    int RunModal(TCustomForm& form) override;
    int MessageBox(TMessageBoxRequest& req) override;
    bool OpenFileDialog(TFileDialogRequest& req) override;
    bool SaveFileDialog(TFileDialogRequest& req) override;
    bool BrowseFolder(std::string& folder, const std::string& title) override;
    int PopupMenu(const std::vector<std::string>& items, int x, int y) override;
};

// The message box the Qt driver shows: the control library installs its own dialog; when none
// is installed, Qt's message box is used.
using TMessageBoxImplementation = std::function<int(TMessageBoxRequest&)>;
void SetMessageBoxImplementation(TMessageBoxImplementation impl);

// nullptr restores the Qt driver. The caller keeps ownership.
void SetModalDriver(IModalDriver* d);
IModalDriver& ModalDriver();

}  // namespace vcl
