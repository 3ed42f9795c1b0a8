// The word debug dialog of translation diagnostics: one line per dictionary column (its caption
// and an edit with the word), and OK, Cancel and "ignore all". The translator types the words
// a look-up lacked; OK is enabled once a word was changed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vclForms.h"

namespace e3 {

class Te3_Edit;
class Te3_ScrollBox;
class Te3_SpeedButton;

// The modal result of the ignore-all button.
constexpr int mrAll = 8;

class TfrmDebugWordML : public vcl::TForm {
    VCL_CLASS(TfrmDebugWordML)
public:
    explicit TfrmDebugWordML(TComponent* owner);

    Te3_SpeedButton* bbnCancel = nullptr;
    Te3_SpeedButton* bbnOk = nullptr;
    Te3_SpeedButton* bbnIgnoreAll = nullptr;
    Te3_ScrollBox* scrDebug = nullptr;

    // The columns' captions and their words (one per column); the words change as typed.
    std::vector<std::string> Columns;
    std::vector<std::string> Words;
    // The edits made for the columns, by position.
    Te3_Edit* EditAt(int position) const;

    void FormCreate();
    void FormShow();
    void edt1Enter(vcl::TObject* sender);
    void edt1Change();
    void FormResize();

private:
    std::map<std::string, Te3_Edit*> FEdits;  // position text -> edit
    Te3_Edit* FCurrentEdit = nullptr;
    int FCurrentPosition = 0;
};

// Sizes the dialog for `columns` lines as the translation engine asks: 610 wide; 40 per line
// (at most seven lines, then it scrolls) above the buttons.
void SizeDebugWordDialog(TfrmDebugWordML& dialog, int columns);

}  // namespace e3
