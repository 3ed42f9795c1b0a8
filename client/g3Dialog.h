// The engine's file-open, file-save and folder dialogs, and the checked open dialog that
// holds every chosen attachment to the filing rules (Annex F) before it reports.
#pragma once

#include <string>
#include <vector>

#include "vclDialogs.h"

namespace e3 {

class Te3CustomOpenDialog : public vcl::TOpenDialog {
    VCL_CLASS(Te3CustomOpenDialog)
public:
    explicit Te3CustomOpenDialog(TComponent* owner);
};

class Te3OpenDialog : public Te3CustomOpenDialog {
    VCL_CLASS(Te3OpenDialog)
public:
    explicit Te3OpenDialog(TComponent* owner) : Te3CustomOpenDialog(owner) {}
};

class Te3_OpenDialog : public Te3OpenDialog {
    VCL_CLASS(Te3_OpenDialog)
public:
    explicit Te3_OpenDialog(TComponent* owner) : Te3OpenDialog(owner) {}
};

class Te3_SaveDialog : public Te3CustomOpenDialog {
    VCL_CLASS(Te3_SaveDialog)
public:
    explicit Te3_SaveDialog(TComponent* owner) : Te3CustomOpenDialog(owner) {}
    bool Execute() override { return Run(true); }
};

class TBrowseDirectory : public vcl::TComponent {
    VCL_CLASS(TBrowseDirectory)
public:
    explicit TBrowseDirectory(TComponent* owner) : vcl::TComponent(owner) {}
    std::string Directory;
    std::string Title;
    // The folder chooser, through the modal driver; on confirmation Directory is the choice.
    bool Execute();
};

class Te3CustomBrowseDirectory : public TBrowseDirectory {
    VCL_CLASS(Te3CustomBrowseDirectory)
public:
    explicit Te3CustomBrowseDirectory(TComponent* owner) : TBrowseDirectory(owner) {}
};

class Te3BrowseDirectory : public Te3CustomBrowseDirectory {
    VCL_CLASS(Te3BrowseDirectory)
public:
    explicit Te3BrowseDirectory(TComponent* owner) : Te3CustomBrowseDirectory(owner) {}
};

class Te3_BrowseDirectory : public Te3BrowseDirectory {
    VCL_CLASS(Te3_BrowseDirectory)
public:
    explicit Te3_BrowseDirectory(TComponent* owner) : Te3BrowseDirectory(owner) {}
};

// Runs the open dialog once and checks every chosen file; `verdict` is written only when the
// dialog was confirmed (true when every file passed). Returns the dialog's result.
bool ExecuteCheckedOpenDialog(vcl::TOpenDialog& dialog, bool& verdict);
// Runs the checked dialog until a choice passes or the dialog is cancelled.
bool VerifyDialogFiles(vcl::TOpenDialog& dialog);
// The chosen files as the follow-up event and "_Files" give them.
std::string DialogFilesText(const vcl::TOpenDialog& dialog);

// Registers the dialog classes by name (idempotent).
void RegisterDialogClasses();

}  // namespace e3
