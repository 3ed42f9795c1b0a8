// The about window's logic. The contact details come from the [About] section of the start-up
// configuration file.
#include "FrmAbout_p.h"

#include "GUIUser.h"
#include "g3Paths.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace tool {

namespace {

// Contact keys of the [About] section, the label that shows the value and the caption label
// hidden with it when the value is empty.
struct TContactRow {
    // The key is matched case-insensitively against the names in the [About] section.
    const char* Key;
    const char* Label;
    // An empty string means the row has no caption label to hide.
    const char* Caption;
};
const TContactRow kContactRows[] = {
    {"CustServContacts", "e3_Label1", ""}, {"PostAddress0", "e3_Label2", ""},
    {"PostAddress1", "e3_Label15", ""},    {"PostAddress2", "e3_Label16", ""},
    {"PostAddress3", "e3_Label17", ""},    {"PostAddress4", "e3_Label18", ""},
    {"PostAddress5", "e3_Label19", ""},    {"Phone", "e3_Label6", "e3_Label3"},
    {"Fax", "e3_Label7", "e3_Label4"},     {"mail", "e3_Label8", "e3_Label5"},
};

}  // namespace

TFormAbout::TFormAbout() {
    RegisterEvent("FormAbout_OnShow", &TFormAbout::FormAbout_OnShow, this);
}

// The version label joins VersionWord with [VersionInfo] FileVersion, which is empty text when the
// key is missing.
void TFormAbout::FormAbout_OnShow(TUser& session) {
    const std::string config = g3::GetConfigFileName();
    session.SetOutput("imgLogo.Picture", std::string("trevolaLogoTransparent"));
    session.SetOutput("imgAboutHeader.Picture", std::string("AboutBox_graphic"));
    session.SetOutput("lblVersion.Caption",
                      session.Consts().VersionWord + " " +
                          u3::ReadIniString(config, "VersionInfo", "FileVersion", ""));
    session.SetOutput("lblCopyright.Caption",
                      std::string("\u00a9 2026 Cobaltrine Filing Systems. All rights reserved."));
    session.SetOutput("pnlLabels.Visible", false);

    // Each entry of [About] is matched to the first table row with the same key, and keys with no
    // row are ignored. A label whose key is absent from the section keeps its design-time text and
    // stays visible.
    u3::TIniFile ini(config);
    u3::TStringList lines;
    ini.ReadSectionValues("About", lines);
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string name = lines.Names(i);
        const std::string value = lines.ValueFromIndex(i);
        for (const TContactRow& row : kContactRows) {
            if (!u3::SameText(name, row.Key)) continue;
            // A non-empty value is passed through the session's translation before it is shown.
            if (!value.empty()) {
                session.SetOutput(std::string(row.Label) + ".Caption",
                                  session.TranslateWord(value));
            } else {
                session.SetOutput(std::string(row.Label) + ".Visible", false);
                // An empty value also hides the row's caption label, when the row has one;
                // *row.Caption is zero for "".
                if (*row.Caption) session.SetOutput(std::string(row.Caption) + ".Visible", false);
            }
            break;
        }
    }
    session.SetOutput("lblApplication.Caption", session.Consts().ApplicationName);
    session.SetOutput("FormAbout.Caption", session.Consts().AboutTitle);
}

}  // namespace tool
