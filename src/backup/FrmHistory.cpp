// Handlers of the history page.
#include "FrmHistory.h"

#include <stdexcept>

#include "GridColumns.h"
#include "LibDBBackup.h"
#include "g3Paths.h"

namespace tool {

namespace {
// The grid input that holds the chosen row of the servers list. Both the double-click handler and
// the export read it, so they act on the same row.
constexpr const char* kRowInput = "sdgHistoryServicesList._Row";
}

// Every handler asks FListsOf for the session's lists on each call. The form itself keeps no
// per-session state between events.
TFormHistory::TFormHistory(TListsOf listsOf) : FListsOf(std::move(listsOf)) {
    RegisterEvent("FormHistory_Init", &TFormHistory::Init, this);
    RegisterEvent("FormUserHistory_spbHistoryRefresh_OnClick", &TFormHistory::RefreshOnClick, this);
    RegisterEvent("FormUserHistory_spbHistoryExport_OnClick", &TFormHistory::ExportOnClick, this);
    RegisterEvent("FormUserHistory_sdgHistoryServicesList_OnDLClick",
                  &TFormHistory::ServicesListOnDLClick, this);
}

// Throws when there is no callback or either list pointer is null. Each handler calls this first,
// so its later uses of Servers and Journal rest on this check.
THistoryLists TFormHistory::Lists(g3::TServerUser& session) const {
    THistoryLists lists = FListsOf ? FListsOf(session) : THistoryLists{};
    if (!lists.Servers || !lists.Journal)
        throw std::logic_error("The session holds no history lists");
    return lists;
}

void TFormHistory::Init(g3::TServerUser& session) {
    const THistoryLists lists = Lists(session);
    ServeDataList(session, "HistoryServiceDataList", *lists.Servers, "sdgHistoryServicesList");
    ServeDataList(session, "HistoryDataList", *lists.Journal, "sdgHistoryList");
    session.SetOutput("spbHistoryRefresh.Glyph", "reload");
    session.SetOutput("spbHistoryExport.Glyph", "export");
}

// Reloads the servers and redraws all their rows (0 to -1). It then has the client call the
// double-click handler, which reloads the journal for the row the grid now reports.
void TFormHistory::RefreshOnClick(g3::TServerUser& session) {
    const THistoryLists lists = Lists(session);
    lists.Servers->Refresh();
    lists.Servers->RefreshData(0, -1);
    session.SetOutput("Client._Callback", "FormUserHistory_sdgHistoryServicesList_OnDLClick");
}

// When the servers list gives no server for the row, the journal stays as it was.
void TFormHistory::ServicesListOnDLClick(g3::TServerUser& session) {
    const THistoryLists lists = Lists(session);
    const Te3ServerInfo* server = lists.Servers->Server(session.GetInputInteger(kRowInput));
    if (!server) return;
    lists.Journal->Refresh(server->FormCode());
    lists.Journal->RefreshData(0, -1);
}

// For example, with Count() 5, row 4 or a row without a server gives "all plugins.csv". Row 2 of a
// server named "x" gives PlainFileName("x.csv"). Either name is placed in the data folder.
std::string TFormHistory::ExportFileName(THistoryServiceDataList& servers, std::int32_t row) {
    const Te3ServerInfo* server = servers.Server(row);
    const std::string name = !server || row == servers.Count() - 1
                                 ? std::string("all plugins.csv")
                                 : PlainFileName(server->ApplicationName + ".csv");
    return g3::GetDataDir() + name;
}

// Returns without a message when the row has no server. Otherwise the journal exports that
// server's FormCode, and both outcomes are shown as an Information message that names the file.
void TFormHistory::ExportOnClick(g3::TServerUser& session) {
    const THistoryLists lists = Lists(session);
    const std::int32_t row = session.GetInputInteger(kRowInput);
    const Te3ServerInfo* server = lists.Servers->Server(row);
    if (!server) return;
    // The message names the file, so that the administrator finds what was written.
    const std::string fileName = ExportFileName(*lists.Servers, row);
    if (lists.Journal->ExportToCsv(server->FormCode(), fileName))
        session.ShowMessage("", "Information",
                            FormatText(session.DictionaryWord("FrmHistory.ExportComplete.File",
                                                              "Export complete: %s"),
                                       {fileName}),
                            "0", "Ok", "", 1);
    else
        session.ShowMessage(
            "", "Information",
            FormatText(session.DictionaryWord("FrmHistory.ExportFailed.File", "Export failed: %s"),
                       {fileName}),
            "0", "Ok", "", 1);
}

}  // namespace tool
