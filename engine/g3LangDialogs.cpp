// The dialogs hook of the dictionary operations.
#include "g3LangDialogs.h"

#include <atomic>

#include "u3Logger.h"

namespace g3 {

namespace {
// The caller keeps ownership, so nullptr must be installed before the dialogs object is destroyed;
// the pointer is atomic so a change made on another thread is read whole.
std::atomic<ILangDialogs*> gDialogs{nullptr};
}  // namespace

void SetLangDialogs(ILangDialogs* dialogs) {
    gDialogs = dialogs;
}
ILangDialogs* LangDialogs() {
    return gDialogs;
}

void ShowLangError(const std::string& routine, const std::string& text) {
    u3::LogError(routine, text);
    // The error is logged whether or not a box is shown, and the pointer is read once into d so it
    // cannot change between the test and the call.
    if (ILangDialogs* d = gDialogs) d->ShowError(text);
}

TLangAnswer AskLang(const std::string& title, const std::string& text) {
    if (ILangDialogs* d = gDialogs) return d->AskYesNoCancel(title, text);
    return TLangAnswer::Cancel;
}

TDebugWordResult ShowDebugWordDialog(const std::string& caption,
                                     const std::vector<std::string>& columnCaptions,
                                     std::vector<std::string>& words) {
    if (ILangDialogs* d = gDialogs) return d->ShowDebugWord(caption, columnCaptions, words);
    return TDebugWordResult::Cancel;
}

}  // namespace g3
