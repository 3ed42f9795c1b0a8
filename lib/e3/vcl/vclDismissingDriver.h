// A modal driver that shows nothing: every modal surface returns at once, as closed without a
// choice (a window with Cancel, a message box and a popup menu with -1, a file or folder dialog
// with false). The program's end runs its last windows through it.
#pragma once

#include <string>
#include <vector>

#include "vclForms.h"

namespace vcl {

class TDismissingModalDriver : public IModalDriver {
public:
    int RunModal(TCustomForm&) override { return mrCancel; }
    int MessageBox(TMessageBoxRequest&) override { return -1; }
    bool OpenFileDialog(TFileDialogRequest&) override { return false; }
    bool SaveFileDialog(TFileDialogRequest&) override { return false; }
    bool BrowseFolder(std::string&, const std::string&) override { return false; }
    int PopupMenu(const std::vector<std::string>&, int, int) override { return -1; }
};

}  // namespace vcl
