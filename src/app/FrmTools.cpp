// The main window's logic: pages, page menus, keys and the menu commands.
#include "FrmTools.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "GUIUser.h"
#include "g3ClientConsts.h"
#include "u3Convert.h"
#include "u3StrLib.h"
#include "u3Text.h"

namespace tool {

namespace {

// The row order is the page index. The navigation bar gets one button per row in this order, the
// switch in FormTools_ClickLookBar picks cases by it, and kLiveUpdatePage is 7. The last two rows
// have an empty menu and refresh handler, so HidePages skips their menu and F5 refreshes nothing
// on them.
const TToolsPage kPages[kToolsPageCount] = {
    {"Servi\u00e7os", "FrmServices", "FormServices", "mniServices", "FormServices_Init",
     "FormServices_spbSrvRefresh_OnClick"},
    {"Backup", "FrmBackup", "FormBackup", "mniDatabase", "FormBackup_Init",
     "FormBackup_spbRefresh_OnClick"},
    {"Exportar", "FrmExport", "FormExport", "mniExport", "FormExport_Init",
     "FormExport_spbRefreshExport_OnClick"},
    {"Importar", "FrmImport", "FormImport", "mniImport", "FormImport_Init",
     "FormImport_spbRefreshImport_OnClick"},
    {"Usu\u00e1rios", "FrmApplUsers", "FormApplUsers", "mniUsers", "FormApplUsers_Init",
     "FormApplUsers_spbUsersRefresh_OnClick"},
    {"Desbloquear", "FrmUnlock", "FormUnlock", "mniUnlock", "FormUnlock_Init",
     "FormUnlock_spbUnlockRefresh_OnClick"},
    {"Hist\u00f3rico", "FrmUserHistory", "FormHistory", "mniHistory", "FormHistory_Init",
     "FormUserHistory_spbHistoryRefresh_OnClick"},
    {"Estados", "FrmLiveUpdate", "FormLiveUpdate", "", "FormLiveUpdate_Init", ""},
    {"Configura\u00e7\u00e3o", "FrmSettings", "FormSettings", "", "FormSettings_Init", ""},
};

// The menu commands that raise a page's own handler.
const char* const kMenuCallbacks[][2] = {
    {"FormTools_mniDatabaseBackup_OnClick", "FormBackup_spbBackup_OnClick"},
    {"FormTools_mniDatabaseRestore_OnClick", "FormBackup_spbRestore_OnClick"},
    {"FormTools_mniDatabaseDelete_OnClick", "FormBackup_spbBkDelete_OnClick"},
    {"FormTools_mniDatabaseRefresh_OnClick", "FormBackup_spbRefresh_OnClick"},
    {"FormTools_mniClearDatabase_OnClick", "FormBackup_ClearDatabase_OnClick"},
    {"FormTools_mniServicesStart_OnClick", "FormServices_spbStartAppl_OnClick"},
    {"FormTools_mniServicesStop_OnClick", "FormServices_spbStop_OnClick"},
    {"FormTools_mniExport2_OnClick", "FormExport_spbExport_OnClick"},
    {"FormTools_mniImport2_OnClick", "FormImport_spbImport_OnClick"},
    {"FormTools_mniGetUserLog_OnClick", "FormApplUsers_spbGetLog_OnClick"},
    {"FormTools_mniGetFullUserLog_OnClick", "FormApplUsers_spbGetFullLog_OnClick"},
    {"FormTools_mniTerminateUser_OnClick", "FormApplUsers_spbTerminateUser_OnClick"},
    {"FormTools_mniUnlock2_OnClick", "FormUnlock_spbUnlock_OnClick"},
    {"FormTools_mniServicesRefresh_OnClick", "FormServices_spbSrvRefresh_OnClick"},
    {"FormTools_mniExportRefresh_OnClick", "FormExport_spbRefreshExport_OnClick"},
    {"FormTools_mniImportRefresh_OnClick", "FormImport_spbRefreshImport_OnClick"},
    {"FormTools_mniUsersRefresh_OnClick", "FormApplUsers_spbUsersRefresh_OnClick"},
    {"FormTools_mniUnlockRefresh_OnClick", "FormUnlock_spbUnlockRefresh_OnClick"},
    {"FormTools_mniHistoryRefresh_OnClick", "FormUserHistory_spbHistoryRefresh_OnClick"},
};

// Pages shown empty are logged once per run.
void LogMissingPageOnce(TUser& session, const TToolsPage& page, const std::string& why) {
    // The mutex and set are static, so all sessions share them for the whole run.
    static std::mutex lock;
    static std::set<std::string> logged;
    std::lock_guard<std::mutex> g(lock);
    // The key is the frame name alone, so a second reason given for the same page is not logged
    // either.
    if (!logged.insert(page.Frame).second) return;
    session.Log(1, std::string("The page ") + page.Frame + " (" + page.Layout + ") " + why +
                       "; it is shown empty");
}

// Returns the trimmed integer, or -1 when the text does not parse. For example, " 3 " gives 3 and
// "" gives -1. Negative numbers also parse, and callers ignore any row below 0.
int RowNumber(const std::string& text) {
    int v = 0;
    return u3::TryStrToInt(u3::Trim(text), v) ? v : -1;
}

}  // namespace

// The index must lie in 0..kToolsPageCount-1; it is not checked here.
const TToolsPage& ToolsPage(int index) {
    return kPages[index];
}

// An index out of range reads as false instead of reaching past the array.
bool TToolsSession::PageCreated(int index) const {
    return index >= 0 && index < kToolsPageCount && Created[index];
}

bool TToolsSession::PageBuilt(int index) const {
    return index >= 0 && index < kToolsPageCount && Built[index];
}

// The check is by frame name against the application's registered forms. It is false when the
// index is out of range or no application is set.
bool TFormTools::PageExists(int index) {
    if (index < 0 || index >= kToolsPageCount) return false;
    g3::TServerApplication* app = g3::ServerApplication();
    return app && app->FindForm(kPages[index].Frame) != nullptr;
}

TFormTools::TFormTools() {
    RegisterEvent("FormTools_OnShow", &TFormTools::FormTools_OnShow, this);
    RegisterEvent("FormTools_OnCreate", &TFormTools::FormTools_OnCreate, this);
    RegisterEvent("FormTools_ClickLookBar", &TFormTools::FormTools_ClickLookBar, this);
    RegisterEvent("FormTools_nvbMain_OnClickLookBar", &TFormTools::FormTools_nvbMain_OnClickLookBar,
                  this);
    RegisterEvent("FormTools_OnKeyUp", &TFormTools::FormTools_OnKeyUp, this);
    RegisterEvent("FormTools_mniAbout_OnClick", &TFormTools::FormTools_mniAbout_OnClick, this);
    RegisterEvent("FormTools_mniClose_OnClick", &TFormTools::FormTools_mniClose_OnClick, this);
    // Each menu command gets a handler that only hands the named page handler back to the client
    // as a callback.
    for (const auto& entry : kMenuCallbacks) RegisterCallback(entry[0], entry[1]);
    RegisterEvent("FormTools_spbHelp_OnClick", &TFormTools::ShowHelp, this);
    RegisterEvent("FormTools_mniSMHelp_OnClick", &TFormTools::ShowHelp, this);
    RegisterCallback("FormTools_mniServicesActivate_OnClick", "FormServices_spbActivate_OnClick");
}

// The lambda captures the handler name by value, so the name outlives the caller's string.
void TFormTools::RegisterCallback(const std::string& name, const std::string& handler) {
    RegisterEvent(name,
                  [handler](g3::TServerUser& s) { s.SetOutput(g3::client::Callback, handler); });
}

// Only tells the client to call the named procedure back; nothing of that handler runs within this
// call.
void TFormTools::Callback(TUser& session, const std::string& handler) {
    session.SetOutput(g3::client::Callback, handler);
}

void TFormTools::ShowHelp(TUser& session) {
    session.ShowHelp();
}

void TFormTools::FormTools_OnShow(TUser& session) {
    session.SetOutput("FormTools._OverrideMenuEdit", true);
    // The filter lists, separated by CR LF, exactly the four keys that FormTools_OnKeyUp handles.
    session.SetOutput("FormTools._KeyFilter",
                      std::string("Ctrl+Left\r\nCtrl+Right\r\nF5\r\nSpace"));
}

// Buttons are added in table order, so a button's number equals its page index.
void TFormTools::FormTools_OnCreate(TUser& session) {
    for (int i = 0; i < kToolsPageCount; ++i)
        session.SetOutput("nvbMain._AddButton", g3::TVariant{std::string(kPages[i].Caption), 1});
    session.SetOutput("spbHelp.Glyph", std::string("Help"));
    // The pages are made when they are first shown: the window opens without reading their
    // layouts.
    TToolsSession& state = session.Tools();
    // Both flags are reset for every created window, so a new main window makes its pages again on
    // first showing.
    for (int i = 0; i < kToolsPageCount; ++i) state.Created[i] = state.Built[i] = false;
    HidePages(session);
}

// Created is set before any other work, so each page is made at most once per session. A page
// whose layout failed stays marked as created and is never retried.
void TFormTools::CreatePage(TUser& session, int index) {
    TToolsSession& state = session.Tools();
    if (state.Created[index]) return;
    state.Created[index] = true;
    const TToolsPage& page = kPages[index];
    bool exists = PageExists(index);
    if (!exists) {
        LogMissingPageOnce(session, page, "is not part of this build");
    } else if (session.IGetFile(page.Layout, "Form") == "snil") {
        // Without its layout the page could not be shown at all.
        exists = false;
        LogMissingPageOnce(session, page, "has no layout that can be delivered");
    }
    // Built tells the page switch, F5 and OnClientDone whether the page has its own frame.
    state.Built[index] = exists;
    // The empty layout is created under the page's own frame name, so the Parent, Align and
    // Visible outputs below work the same either way.
    session.SetOutput(g3::client::CreateFrame,
                      g3::TVariant{std::string(exists ? page.Layout : kEmptyPageLayout),
                                   std::string(page.Frame)});
    session.SetOutput(std::string(page.Frame) + ".Parent", std::string("pnlPages"));
    session.SetOutput(std::string(page.Frame) + ".Align", std::string("alClient"));
    if (exists) session.ExecuteProcedure(page.InitHandler);
    // Index 2 is the export page. The applications list is embedded in it only when the
    // FMFrmExportsXml form is registered.
    if (index == 2 && exists && g3::ServerApplication()->FindForm("FMFrmExportsXml")) {
        session.ExportListEmbedded = true;
        session.SetOutput(g3::client::CreateFrame,
                          g3::TVariant{std::string("FMExportsXml"), "FMFrmExportsXml"});
        session.SetOutput("FMFrmExportsXml.Parent", std::string("FormExport"));
        session.SetOutput("FMFrmExportsXml.Align", std::string("alClient"));
        session.SetOutput("FMFrmExportsXml.PanelStatus.Visible", false);
        session.SetOutput("FMFrmExportsXml.ListGrid.Constraints.MinWidth", 150);
        session.ExecuteProcedure("FormExportsXml_OnCreate");
        // Shown once its lists exist at the client: showing raises the list's OnShow, which
        // binds the grids to them and loads the first folder.
        session.SetOutput("FMFrmExportsXml.Visible", std::string("True"));
    }
}

// Frames are hidden only once created, so no output names a frame the client does not have. Every
// non-empty page menu is hidden either way.
void TFormTools::HidePages(TUser& session) {
    const TToolsSession& state = session.Tools();
    for (int i = 0; i < kToolsPageCount; ++i)
        if (state.Created[i])
            session.SetOutput(std::string(kPages[i].Frame) + ".Visible", std::string("False"));
    for (const TToolsPage& page : kPages)
        if (*page.Menu) session.SetOutput(std::string(page.Menu) + ".Visible", false);
}

// The button number is stored, and the switch itself runs in the callback round trip that follows.
void TFormTools::FormTools_nvbMain_OnClickLookBar(TUser& session) {
    session.Tools().PageIndex = session.GetInputInteger("Button");
    Callback(session, "FormTools_ClickLookBar");
}

// First every page is hidden and the item status is cleared, then the new page is shown, and
// PageName is updated last.
void TFormTools::FormTools_ClickLookBar(TUser& session) {
    TToolsSession& state = session.Tools();
    HidePages(session);
    session.SetOutput("lblStatusItems.Caption", std::string());
    // PageName still names the page being left here, so the live-update page saves its country
    // list when the user moves away from it.
    if (u3::SameText(state.PageName, "FormLiveUpdate"))
        Callback(session, "FormLiveUpdate_SaveCountryList");
    // An index outside the pages hides every page and shows none.
    if (state.PageIndex < 0 || state.PageIndex >= kToolsPageCount) return;
    const int index = state.PageIndex;
    const TToolsPage& page = kPages[index];
    CreatePage(session, index);
    session.SetOutput("lblStatusLbl.Caption", std::string(page.Caption));
    const std::string frame = page.Frame;
    // An empty-frame page keeps its menu hidden, runs no refresh and leaves the item status empty.
    if (!state.PageBuilt(index)) {
        // A page shown as the empty frame shows nothing else.
        session.SetOutput(frame + ".Visible", true);
        state.PageName = frame;
        return;
    }
    // Cases 0, 1, 4, 5 and 6 run from the table: menu, refresh, then show. Cases 2 and 3 spell out
    // names matching table rows 2 and 3.
    switch (index) {
        case 0:
        case 1:
        case 4:
        case 5:
        case 6:
            session.SetOutput(std::string(page.Menu) + ".Visible", true);
            Callback(session, page.RefreshHandler);
            session.SetOutput(frame + ".Visible", true);
            if (index == 1) session.SetOutput("lblStatusItems.Caption", session.BackupDirectory);
            break;
        case 2:
            session.SetOutput("mniExport.Visible", true);
            // The list's OnShow callback is queued before the export refresh.
            Callback(session, "FormExportsXml_OnShow");
            Callback(session, "FormExport_spbRefreshExport_OnClick");
            session.SetOutput("FormExport.Visible", true);
            session.SetOutput("lblStatusItems.Caption", session.ExportDirectory);
            break;
        case 3:
            session.SetOutput("mniImport.Visible", true);
            // The import grid goes back to row 0 before the list refreshes.
            session.SetOutput("grdImportList._Row", 0);
            Callback(session, "FormImport_spbRefreshImport_OnClick");
            session.SetOutput("FormImport.Visible", true);
            session.SetOutput("lblStatusItems.Caption", session.ImportDirectory);
            break;
        case 7:
            session.SetOutput("FormLiveUpdate.Visible", std::string("True"));
            break;
        case 8:
            // Each showing reads the folder path anew. If none is found, the id becomes -1 and the
            // name empty.
            session.UpdateImportFolderName();
            session.SetOutput("edtImportDestFolder.Text", session.ImportDestFolderName);
            session.SetOutput("FormSettings.Visible", std::string("True"));
            break;
        default:
            break;
    }
    // This line is reached only for a built page. Empty-frame pages set PageName above.
    state.PageName = frame;
}

void TFormTools::FormTools_OnKeyUp(TUser& session) {
    TToolsSession& state = session.Tools();
    const std::string key = session.GetInputString("ShortCut");
    if (u3::SameText(key, "Ctrl+Left")) {
        // The index is clamped to 0..kToolsPageCount-1, so Ctrl+Left on page 0 stays at 0 and
        // Ctrl+Right on page 8 stays at 8. The result is sent to the navigation bar.
        state.PageIndex = std::max(state.PageIndex - 1, 0);
        session.SetOutput("FormTools.nvbMain._ButtonClickN", state.PageIndex);
    } else if (u3::SameText(key, "Ctrl+Right")) {
        state.PageIndex = std::min(state.PageIndex + 1, kToolsPageCount - 1);
        session.SetOutput("FormTools.nvbMain._ButtonClickN", state.PageIndex);
    } else if (u3::SameText(key, "F5")) {
        // The shown page is found by a case-blind match of PageName to the frame names. With the
        // initial PageName "FormSettings", F5 matches page 8, which has no refresh handler.
        for (int i = 0; i < kToolsPageCount; ++i) {
            if (!u3::SameText(state.PageName, kPages[i].Frame)) continue;
            // The live-update and settings pages have nothing to refresh; a page shown as the
            // empty frame neither.
            if (*kPages[i].RefreshHandler && state.PageBuilt(i))
                Callback(session, kPages[i].RefreshHandler);
            break;
        }
    } else if (u3::SameText(key, "Space")) {
        // Space acts only on the export page and only while a selection list is set.
        if (state.PageName != "FormExport" || !session.SelectedGridList) return;
        // Sent only while the grid selects whole rows (no missing-input log line otherwise).
        std::string rows = session.Inputs().IndexOf("BrowseGrid.RowSelectList") >= 0
                               ? session.GetInputString("BrowseGrid.RowSelectList")
                               : std::string();
        // The list is comma-separated. For example, "2,5,x" toggles rows 2 and 5 and skips "x",
        // which RowNumber turns into -1.
        if (!rows.empty()) {
            const int count = u3::GetFieldCount(rows, ",");
            for (int i = 0; i < count; ++i) {
                int row = RowNumber(u3::GetField(rows, i, ","));
                if (row >= 0) session.SelectedGridList->ToggleRow(row);
            }
        } else {
            // With no row list given, only the grid's current row is toggled.
            int row = RowNumber(session.GetInputString("BrowseGrid._Row"));
            if (row >= 0) session.SelectedGridList->ToggleRow(row);
        }
    }
}

// The about window is created modal, shown, then freed, in the order these outputs are sent.
void TFormTools::FormTools_mniAbout_OnClick(TUser& session) {
    session.SetOutput(g3::client::CreateFormModal,
                      g3::TVariant{std::string("FrmAbout"), "FormAbout"});
    session.SetOutput("FormAbout._ShowModal", std::string());
    session.SetOutput("FormAbout._Free", std::string());
}

void TFormTools::FormTools_mniClose_OnClick(TUser& session) {
    session.SetOutput("FormTools._Close", std::string());
}

}  // namespace tool
