// The dictionary operations' error box and question, shown as the client's message boxes.
#pragma once

#include "g3LangDialogs.h"

namespace e3 {

class TClientLangDialogs : public g3::ILangDialogs {
public:
    void ShowError(const std::string& text) override;
    g3::TLangAnswer AskYesNoCancel(const std::string& title, const std::string& text) override;
    // Shows TfrmDebugWordML modally, owned by the application.
    g3::TDebugWordResult ShowDebugWord(const std::string& caption,
                                       const std::vector<std::string>& columnCaptions,
                                       std::vector<std::string>& words) override;
};

}  // namespace e3
