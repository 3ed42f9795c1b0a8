// Drives the running program as a user would, on any Qt platform: a modal driver that runs the
// real modal loops and hands each modal window, once shown, to a script; helpers that click,
// type and press keys through real Qt events; screenshots of windows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vclForms.h"

class QPoint;
class QString;
class QWidget;

namespace e3 {
class TMessageForm;
}

namespace tour {

// Where the helpers below send their input: straight to the widgets as Qt events (the default,
// on any platform), or through a window system's server (the X runner of the end-to-end tests
// installs one that sends it through the X server). Each call returns once the window system
// has delivered the input and the program has handled it.
class TInput {
public:
    virtual ~TInput() = default;
    // A left click at a point of the widget (widget coordinates).
    virtual void Click(QWidget* widget, const QPoint& at) = 0;
    // A key with modifiers (Qt's key and modifier values) to the focused control of `window`.
    virtual void Key(QWidget* window, int qtKey, int modifiers) = 0;
    // Types the text, character by character, into the focused widget `target`.
    virtual void Text(QWidget* target, const QString& text) = 0;
    // Gives the keyboard focus to the widget (as a click into it would).
    virtual void Focus(QWidget* target) = 0;
    // Runs a menu item of a window's menu bar.
    virtual void Menu(vcl::TComponent* item) = 0;
};
// nullptr restores the Qt-event input. The caller keeps ownership.
void SetInput(TInput* input);
TInput& Input();

class TScriptedDriver : public vcl::TQtModalDriver {
public:
    // The script of a modal window by its name (compared without regard to case); it runs
    // inside the window's modal loop, once the window shows. A window without a script is
    // cancelled at once.
    std::map<std::string, std::function<void(vcl::TCustomForm&)>> Scripts;
    // Message boxes: recorded and answered with the first button.
    std::vector<vcl::TMessageBoxRequest> Messages;
    // With real message boxes, every message box is shown as the program shows it and answered
    // inside its modal loop by a user's click on the button of the next answer (the first
    // button when no answer is queued), or by the Escape key for an answer of -1.
    bool RealMessageBoxes = false;
    std::vector<int> Answers;
    // With real message boxes: answered by keys alone (Tab to the answer's button, Enter; Escape
    // for -1), never by the pointer.
    bool KeysOnly = false;
    // Called with each real message box once it shows (before it is answered).
    std::function<void(vcl::TCustomForm&)> OnMessageShown;
    // Names of the modal windows in the order they were shown.
    std::vector<std::string> Shown;
    // Windows still open well after their script had run (its closing input was lost): each was
    // cancelled so that the run ends.
    std::vector<std::string> LeftOpen;

    int RunModal(vcl::TCustomForm& form) override;
    int MessageBox(vcl::TMessageBoxRequest& req) override;
    bool OpenFileDialog(vcl::TFileDialogRequest&) override { return false; }
    bool SaveFileDialog(vcl::TFileDialogRequest&) override { return false; }
    bool BrowseFolder(std::string&, const std::string&) override { return false; }
    int PopupMenu(const std::vector<std::string>&, int, int) override { return -1; }
};

// A component of a window by name (nullptr when none).
vcl::TComponent* Find(vcl::TComponent* root, const std::string& name);
// A left click in the middle of the control.
void Click(vcl::TControl* control);
// A left click at a point of the control's peer widget.
void ClickAt(vcl::TControl* control, int x, int y);
// Focuses the control and types the text key by key (after selecting what is there).
void Type(vcl::TControl* control, const std::string& text);
// Presses and releases a key with modifiers on the focused control of the form.
void PressKey(vcl::TCustomForm& form, int qtKey, int modifiers);
// Runs the menu item's command as a click on it (in its menu bar) would.
void ClickMenu(vcl::TComponent* root, const std::string& item);
// Lets the pending events and repaints run.
void Settle();
// Saves a picture of the window as PNG; false when it cannot be written.
bool Screenshot(vcl::TControl& window, const std::string& file);

}  // namespace tour
