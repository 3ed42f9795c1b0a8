// How dictionary operations speak to the person at the machine: the error box of the text
// exchange and the question of the spreadsheet import. The client half installs boxes of its own;
// without them errors go to the log and a question gets its default answer.
#pragma once

#include <string>
#include <vector>

namespace g3 {

enum class TLangAnswer { Yes, No, Cancel };

// How the word debug dialog was closed: OK, Cancel, or the ignore-all button.
enum class TDebugWordResult { Ok, Cancel, IgnoreAll };

class ILangDialogs {
public:
    virtual ~ILangDialogs() = default;
    // An error box: the text and an OK button.
    virtual void ShowError(const std::string& text) = 0;
    // A question box with Yes, No and Cancel and the question icon.
    virtual TLangAnswer AskYesNoCancel(const std::string& title, const std::string& text) = 0;
    // The word debug dialog: one line per column (its caption and the word, which the
    // translator may change in `words`).
    virtual TDebugWordResult ShowDebugWord(const std::string& caption,
                                           const std::vector<std::string>& columnCaptions,
                                           std::vector<std::string>& words) = 0;
};

// The installed dialogs (nullptr: none). The caller keeps ownership.
void SetLangDialogs(ILangDialogs* dialogs);
ILangDialogs* LangDialogs();

// Shows `text` in the installed error box, or logs it under `routine` when there is none.
void ShowLangError(const std::string& routine, const std::string& text);
// Asks the installed dialogs; without them the answer is Cancel, which leaves existing rows as
// they are and adds no duplicates.
TLangAnswer AskLang(const std::string& title, const std::string& text);
// Shows the word debug dialog; without installed dialogs it is cancelled at once.
TDebugWordResult ShowDebugWordDialog(const std::string& caption,
                                     const std::vector<std::string>& columnCaptions,
                                     std::vector<std::string>& words);

}  // namespace g3
