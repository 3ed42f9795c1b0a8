// The class library's file dialog component: the settings of an open (or save) dialog and the
// files chosen in its last run; it runs through the modal driver.
#pragma once

#include <string>
#include <vector>

#include "vclClasses.h"

namespace vcl {

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
    ofDontAddToRecent,
    ofForceShowHidden
};
const std::vector<std::string>& OpenOptionNames();

class TOpenDialog : public TComponent {
    VCL_CLASS(TOpenDialog)
public:
    explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}
    std::string Filter;
    int FilterIndex = 1;
    std::string FileName;
    std::string InitialDir;
    std::string DefaultExt;
    std::string Title;
    int64_t Options = (1 << ofHideReadOnly) | (1 << ofEnableSizing);
    int64_t OptionsEx = 0;
    // The files chosen in the last run; emptied whenever the dialog opens.
    std::vector<std::string> Files;
    bool HasOption(TOpenOption o) const { return (Options >> o) & 1; }
    // Runs the open-file dialog; true when confirmed.
    virtual bool Execute();

protected:
    // Runs the dialog with the settings; `save` shows the save-file dialog instead.
    bool Run(bool save);
};

}  // namespace vcl
