// Handlers of the export page.
#include "FrmExport.h"

#include "DLExport.h"
#include "FM3ExportsXml.h"
#include "g3ClientConsts.h"
#include "u3StrLib.h"

namespace tool {

TFormExport::TFormExport(TExchangeOf of) : FOf(std::move(of)) {
    RegisterEvent("FormExport_Init", &TFormExport::Init, this);
    RegisterEvent("FormExport_spbExport_OnClick", &TFormExport::SpbExportOnClick, this);
    RegisterEvent("FormExport_spbRefreshExport_OnClick", &TFormExport::SpbRefreshExportOnClick,
                  this);
    RegisterEvent("FormExport_spbExport_OnClick2", &TFormExport::SpbExportOnClick2, this);
}

void TFormExport::Init(g3::TServerUser& s) {
    s.SetOutput("spbExport.Glyph", "export");
    s.SetOutput("spbRefreshExport.Glyph", "reload");
}

void TFormExport::SpbExportOnClick(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    // Asked only when an archive of the export would replace one in the folder; the question
    // names the folder and each archive it would replace.
    const std::vector<std::string> replaced =
        x.Selected ? ExportOverwrites(*x.Selected, x.Settings.ExportDirectory)
                   : std::vector<std::string>{};
    if (replaced.empty()) {
        s.SetOutput(g3::client::Callback, "FormExportsXml_spbOk_OnClick");
        return;
    }
    const std::string question = s.TranslateText(
        "Existing zip files of \"%s\"||having the same name will be overwritten: %s. Do you want "
        "to continue exporting?",
        2, s.Language());
    std::string names;
    for (const std::string& name : replaced) names += (names.empty() ? "" : ", ") + name;
    // The folder first, then the names (a name holding "%s" is not read as a place holder).
    const std::size_t at = question.find("%s");
    std::string text = question;
    if (at != std::string::npos) {
        text = question.substr(0, at) + x.Settings.ExportDirectory;
        const std::string rest = question.substr(at + 2);
        const std::size_t second = rest.find("%s");
        text += second == std::string::npos
                    ? rest
                    : rest.substr(0, second) + names + rest.substr(second + 2);
    }
    s.ShowMessage("", "Question", text, "0", "Yes,Cancel", "FormExport_spbExport_OnClick2", 1);
}

void TFormExport::SpbRefreshExportOnClick(g3::TServerUser& s) {
    s.SetOutput(g3::client::Callback, "FormExportsXml_ListGrid_OnDLClick");
}

void TFormExport::SpbExportOnClick2(g3::TServerUser& s) {
    if (s.GetInputInteger(g3::client::InModalResult) == 0)
        s.SetOutput(g3::client::Callback, "FormExportsXml_spbOk_OnClick");
}

}  // namespace tool
