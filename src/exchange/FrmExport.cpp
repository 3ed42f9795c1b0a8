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
    // Asked only when an archive of the export would replace one in the folder.
    if (!x.Selected || !ExportOverwrites(*x.Selected, x.Settings.ExportDirectory)) {
        s.SetOutput(g3::client::Callback, "FormExportsXml_spbOk_OnClick");
        return;
    }
    const std::string question = s.TranslateText(
        "Existing zip files of \"%s\"||having the same name will be overwritten.Do you want to "
        "continue exporting?",
        2, s.Language());
    const std::string text = u3::ReplaceAll(question, "%s", x.Settings.ExportDirectory);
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
