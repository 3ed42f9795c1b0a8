// The dictionary operations' message boxes through the modal driver.
#include "g3ClientLangDialogs.h"

#include "e3MessageBox.h"
#include "vclForms.h"

namespace e3 {

void TClientLangDialogs::ShowError(const std::string& text) {
    vcl::Guarded([&] { ShowButtonMessage(vcl::Application().Title(), text, {"OK"}); });
}

g3::TLangAnswer TClientLangDialogs::AskYesNoCancel(const std::string& title,
                                                   const std::string& text) {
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

}  // namespace e3
