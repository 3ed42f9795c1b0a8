// Text forms used by several tests.
#pragma once

#include <string>
#include <vector>

namespace e3test {

// The backup page: header, a panel holding an edit and a button, a label, events with a
// handler parameter list, tab orders given out of order, and a reference to a later control.
inline std::vector<std::string> BackupForm(bool header = true) {
    std::vector<std::string> l = {"{"};
    if (header) l.insert(l.end(), {"Version", "0.80", "}", ";", "{"});
    std::vector<std::string> body = {
        "[", "ClassName", "Te3_ClientForm", "Parent", "snil",
        "Name", "FormBackup", "Caption", "Backup", "Width", "400", "Height", "300", "ActiveControl", "edtDir",
        "]",
        "[", "ClassName", "Te3_Panel", "Parent", "FormBackup",
        "Name", "pnlTop", "Align", "alTop", "Height", "60", "Caption", "snil", "TabOrder", "1",
        "]",
        "[", "ClassName", "Te3_Edit", "Parent", "pnlTop",
        "Name", "edtDir", "Left", "8", "Top", "8", "Width", "200", "Text", "/backup", "TabOrder", "2",
        "]",
        "[", "ClassName", "Te3_Edit", "Parent", "pnlTop",
        "Name", "edtPassword", "Left", "8", "Top", "32", "PasswordChar", "42", "TabOrder", "0",
        "]",
        "[", "ClassName", "Te3_SpeedButton", "Parent", "pnlTop",
        "Name", "spbBackup", "Left", "220", "Top", "8", "Caption", "Back up", "TabOrder", "1",
        "]",
        "[", "ClassName", "Te3_Label", "Parent", "FormBackup",
        "Name", "lblStatus", "Left", "8", "Top", "80", "Caption", "Ready",
        "]",
        "}", ";",
        "{",
        "spbBackup.OnClick", "FormBackup_spbBackup_OnClick", "TNotifyEvent",
        "edtDir.OnChange", "FormBackup_edtDir_OnChange", "TNotifyEvent",
        "FormBackup.OnShow", "FormBackup_OnShow", "TNotifyEvent",
        "}", ";",
        "{",
        "FormBackup_spbBackup_OnClick", "[", "edtDir.Text", "lblStatus.Caption", "]",
        "FormBackup_edtDir_OnChange", "[", "edtDir.Text", "]",
        "}",
    };
    l.insert(l.end(), body.begin(), body.end());
    return l;
}

}  // namespace e3test
