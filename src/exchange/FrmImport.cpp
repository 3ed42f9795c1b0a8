// Handlers of the import page.
#include "FrmImport.h"

#include "DLExport.h"
#include "LibImport.h"
#include "g3ClientConsts.h"
#include "u3Convert.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace tool {

// Binds each client event name to its handler; every handler looks up the session's exchange state
// through FOf on each call instead of keeping a pointer to it.
TFormImport::TFormImport(TExchangeOf of) : FOf(std::move(of)) {
    RegisterEvent("FormImport_Init", &TFormImport::Init, this);
    RegisterEvent("FormImport_spbImport_OnClick", &TFormImport::SpbImportOnClick, this);
    RegisterEvent("FormImport_spbRefreshImport_OnClick", &TFormImport::SpbRefreshImportOnClick,
                  this);
    RegisterEvent("FormImport_grdImportList_OnDLClick", &TFormImport::ImportListOnDLClick, this);
    RegisterEvent("FormImport_grdImportBrowse_OnMouseDown", &TFormImport::ImportBrowseOnMouseDown,
                  this);
}

void TFormImport::Init(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    s.SetOutput("spbImport.Glyph", "restore");
    s.SetOutput("spbRefreshImport.Glyph", "reload");
    // Lists from an earlier Init are unregistered first, because the assignments below destroy the
    // old objects and the session would otherwise still hold pointers to them under these names.
    if (x.ImportFolders) s.RemoveDGDataListServer("ImportGridList");
    if (x.ImportForms) s.RemoveDGDataListServer("ImportSelectedGridList");
    x.ImportFolders =
        std::make_unique<TFolderGridList>(s, "LibImport.EmptyStr.1", ImportFolderColumns());
    x.ImportForms = std::make_unique<TDBImportFormList>(x);
    x.ImportFolders->AddFolders("FrmImport", x.AllApplicationsCaption());
    s.AddDGDataListServer("ImportGridList", x.ImportFolders.get());
    s.AddDGDataListServer("ImportSelectedGridList", x.ImportForms.get());
    s.SetOutput("grdImportBrowse.DataList", "ImportSelectedGridList");
    s.SetOutput("grdImportList.DataList", "ImportGridList");
    s.SetOutput("grdImportList.ScaleCol", true);
    s.SetOutput("grdImportBrowse.TitleVisible", true);
    s.SetOutput("grdImportBrowse.ScaleCol", true);
}

void TFormImport::SpbRefreshImportOnClick(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    if (!x.ImportForms) return;
    // After the rescan the client calls the folder-list handler, which filters the new items by
    // the selected folder row and checks them; LoadFromDirectory itself leaves the visible list
    // empty.
    x.ImportForms->LoadFromDirectory(u3::IncludeSlash(x.Settings.ImportDirectory));
    s.SetOutput(g3::client::Callback, "FormImport_grdImportList_OnDLClick");
}

void TFormImport::ImportListOnDLClick(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    if (!x.ImportForms || !x.ImportFolders) return;
    const int row = s.GetInputInteger("grdImportList._Row");
    const u3::TStringList& rows = x.ImportFolders->Rows;
    // A row outside the list, such as -1 for the title, gives empty text; its field 4 then parses
    // to the default 0, and Filter(0) shows every item.
    const std::string text = row >= 0 && row < rows.Count() ? rows[row] : std::string();
    // Old checks are dropped before filtering, so after CheckAll(true) exactly the undamaged items
    // of this folder are checked.
    x.ImportForms->Checked.Clear();
    x.ImportForms->Filter(u3::StrToIntDef(u3::GetField(text, 4, ","), 0));
    x.ImportForms->CheckAll(true);
}

void TFormImport::ImportBrowseOnMouseDown(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    if (!x.ImportForms) return;
    // CheckAll sets this flag after a folder click or a sort by the check column; the next
    // mouse-down only clears it and toggles nothing.
    if (x.ImportForms->CheckAllFlag) {
        x.ImportForms->CheckAllFlag = false;
        return;
    }
    // Only a press in column 0, the check mark, toggles; ToggleRow ignores the title row, rows
    // past the list and damaged items.
    if (s.GetInputInteger("grdImportBrowse.MouseCol") == 0)
        x.ImportForms->ToggleRow(s.GetInputInteger("grdImportBrowse._Row"));
}

void TFormImport::SpbImportOnClick(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    if (!x.ImportForms) return;
    // The destination is resolved against the database first; a folder that no longer resolves
    // turns the id into -1, which stops the import here.
    x.UpdateImportFolderName();
    if (x.Settings.ImportDestFolderID == -1) {
        s.ShowMessage("FrmImport.DestFolderError", "Information",
                      "Destination folder does not exist!", "0", "&OK", "", 3);
        return;
    }
    // Both outcomes leave their text in ResultMessage; it is cleared after showing so that the
    // next import's message does not carry this one's lines.
    if (x.ImportForms->ImportSelectedApplications()) {
        // The applications imported and those already in the database are named; "Import
        // complete" only when at least one was imported.
        std::string text;
        if (!x.ImportForms->Imported.empty())
            text = s.DictionaryWord("FrmImport.Import.ImportComplete", "Import complete");
        // When nothing was imported, for example because every checked application was already
        // present, the text holds only those lines.
        if (!x.ResultMessage.empty()) text += (text.empty() ? "" : "\n") + x.ResultMessage;
        s.ShowMessage("FrmImport.Import.ImportComplete", "Information", text, "0", "&OK", "", 1);
        x.ResultMessage.clear();
    } else {
        s.ShowMessage("FrmImport.Import.ImportComplete.Error", "Information", x.ResultMessage, "0",
                      "&OK", "", 1);
        x.ResultMessage.clear();
    }
}

}  // namespace tool
