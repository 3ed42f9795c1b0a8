// Drives the running program as a user would, on any Qt platform: a modal driver that runs the
// real modal loops and hands each modal window, once shown, to a script; helpers that click,
// type and press keys through real Qt events; screenshots of windows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vclForms.h"

namespace tour {

class TScriptedDriver : public vcl::TQtModalDriver {
public:
    // The script of a modal window by its name (compared without regard to case); it runs
    // inside the window's modal loop, once the window shows. A window without a script is
    // cancelled at once.
    std::map<std::string, std::function<void(vcl::TCustomForm&)>> Scripts;
    // Message boxes: recorded and answered with the first button.
    std::vector<vcl::TMessageBoxRequest> Messages;
    // Names of the modal windows in the order they were shown.
    std::vector<std::string> Shown;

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
// A left click at a point of the control's peer widget (its own coordinates).
void ClickAt(vcl::TControl* control, int x, int y);
// Focuses the control and types the text key by key (after selecting what is there).
void Type(vcl::TControl* control, const std::string& text);
// Presses and releases a key with modifiers on the focused control of the form.
void PressKey(vcl::TCustomForm& form, int qtKey, int modifiers);
// Runs the menu item's command as a click on it would.
void ClickMenu(vcl::TComponent* root, const std::string& item);
// Lets the pending events and repaints run.
void Settle();
// Saves a picture of the window as PNG; false when it cannot be written.
bool Screenshot(vcl::TControl& window, const std::string& file);

}  // namespace tour
