// The dictionary operations' message boxes through the modal driver.
#include "g3ClientLangDialogs.h"

#include <memory>

#include "e3MessageBox.h"
#include "e3SpeedButton.h"
#include "g3DebugWordDialog.h"
#include "vclForms.h"

namespace e3 {

void TClientLangDialogs::ShowError(const std::string& text) {
    // Shown under the application's title with a single OK button.
    vcl::Guarded([&] { ShowButtonMessage(vcl::Application().Title(), text, {"OK"}); });
}

g3::TLangAnswer TClientLangDialogs::AskYesNoCancel(const std::string& title,
                                                   const std::string& text) {
    // Stays at -1 if no button index comes back, which the switch below maps to Cancel; 0 and 1
    // follow the button order, Yes then No.
    int pressed = -1;
    vcl::Guarded([&] { pressed = ShowButtonMessage(title, text, {"&Yes", "&No", "Cancel"}); });
    switch (pressed) {
        case 0:
            return g3::TLangAnswer::Yes;
        case 1:
            return g3::TLangAnswer::No;
        default:
            return g3::TLangAnswer::Cancel;  // Cancel, or the box closed without a button
    }
}

g3::TDebugWordResult TClientLangDialogs::ShowDebugWord(
    const std::string& caption, const std::vector<std::string>& columnCaptions,
    std::vector<std::string>& words) {
    // Starts as mrCancel, so a dialog that never returns a result counts as Cancel.
    int result = vcl::mrCancel;
    vcl::Guarded([&] {
        std::unique_ptr<TfrmDebugWordML> dialog(new TfrmDebugWordML(&vcl::Application()));
        dialog->SetCaption(caption);
        SizeDebugWordDialog(*dialog, static_cast<int>(columnCaptions.size()));
        dialog->Words = words;
        dialog->Columns = columnCaptions;
        result = dialog->ShowModal();
        // The words go back to the caller only on OK; on IgnoreAll or Cancel the caller's list
        // stays as it was.
        if (result == vcl::mrOk) words = dialog->Words;
    });
    if (result == vcl::mrOk) return g3::TDebugWordResult::Ok;
    // mrAll from the dialog means IgnoreAll.
    if (result == mrAll) return g3::TDebugWordResult::IgnoreAll;
    return g3::TDebugWordResult::Cancel;
}

}  // namespace e3
