// The file dialog component of the class library.
#include "vclDialogs.h"

#include "vclForms.h"

namespace vcl {

// Kept in the order of TOpenOption, so each name's index equals its enumerator, which is the bit
// number that HasOption tests in Options.
const std::vector<std::string>& OpenOptionNames() {
    static const std::vector<std::string> names = {"ofReadOnly",
                                                   "ofOverwritePrompt",
                                                   "ofHideReadOnly",
                                                   "ofNoChangeDir",
                                                   "ofShowHelp",
                                                   "ofNoValidate",
                                                   "ofAllowMultiSelect",
                                                   "ofExtensionDifferent",
                                                   "ofPathMustExist",
                                                   "ofFileMustExist",
                                                   "ofCreatePrompt",
                                                   "ofShareAware",
                                                   "ofNoReadOnlyReturn",
                                                   "ofNoTestFileCreate",
                                                   "ofNoNetworkButton",
                                                   "ofNoLongNames",
                                                   "ofOldStyleDialog",
                                                   "ofNoDereferenceLinks",
                                                   "ofEnableIncludeNotify",
                                                   "ofEnableSizing",
                                                   "ofDontAddToRecent",
                                                   "ofForceShowHidden"};
    return names;
}

TClassInfo& TOpenDialog::StaticClass() {
    // The lambda runs once, on the first call, because it initialises a function-local static. It
    // registers a factory that creates a TOpenDialog under the given owner, then registers the
    // published properties with their getters and setters.
    static TClassInfo info = [] {
        TClassInfo c("TOpenDialog", &TComponent::StaticClass(),
                     [](TComponent* o) { return new TOpenDialog(o); });
        using D = TOpenDialog;
        TPropBuilder<D>(c)
            .Str(
                "Filter", [](D& d) { return d.Filter; },
                [](D& d, const std::string& v) { d.Filter = v; })
            .Int(
                "FilterIndex", [](D& d) { return d.FilterIndex; },
                [](D& d, int64_t v) { d.FilterIndex = static_cast<int>(v); })
            .Str(
                "FileName", [](D& d) { return d.FileName; },
                [](D& d, const std::string& v) { d.FileName = v; })
            .Str(
                "InitialDir", [](D& d) { return d.InitialDir; },
                [](D& d, const std::string& v) { d.InitialDir = v; })
            .Str(
                "DefaultExt", [](D& d) { return d.DefaultExt; },
                [](D& d, const std::string& v) { d.DefaultExt = v; })
            .Str(
                "Title", [](D& d) { return d.Title; },
                [](D& d, const std::string& v) { d.Title = v; })
            .Set(
                "Options", OpenOptionNames(), [](D& d) { return d.Options; },
                [](D& d, int64_t v) { d.Options = v; })
            .Set(
                "OptionsEx", {"ofExNoPlacesBar"}, [](D& d) { return d.OptionsEx; },
                [](D& d, int64_t v) { d.OptionsEx = v; });
        return c;
    }();
    return info;
}

// Execute always passes false, so it shows the open dialog. Run is protected, so only a subclass
// can ask for the save dialog.
bool TOpenDialog::Execute() {
    return Run(false);
}

bool TOpenDialog::Run(bool save) {
    // Files is cleared before the driver runs. A cancelled run therefore leaves Files empty, while
    // FileName and FilterIndex keep their previous values.
    Files.clear();
    TFileDialogRequest req;
    req.Title = Title;
    req.InitialDir = InitialDir;
    req.FileName = FileName;
    req.Filter = Filter;
    req.FilterIndex = FilterIndex;
    // Of all the options, only ofAllowMultiSelect reaches the request, as MultiSelect.
    req.MultiSelect = HasOption(ofAllowMultiSelect);
    // The driver fills req in place. A driver such as the dismissing one returns false, and the
    // method returns false before copying anything back.
    bool ok = save ? ModalDriver().SaveFileDialog(req) : ModalDriver().OpenFileDialog(req);
    if (!ok) return false;
    Files = req.Files;
    // A driver that reports only req.FileName still yields one entry. For example, Files empty and
    // FileName "a.txt" gives Files = {"a.txt"}.
    if (Files.empty() && !req.FileName.empty()) Files.push_back(req.FileName);
    // With several files chosen, for example {"a", "b"}, FileName becomes "a". When both Files and
    // req.FileName are empty, FileName becomes empty.
    FileName = Files.empty() ? req.FileName : Files.front();
    // The index the user last picked is stored, so the next run starts from it.
    FilterIndex = req.FilterIndex;
    return true;
}

}  // namespace vcl
