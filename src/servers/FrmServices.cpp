// Handlers of the services page.
#include "FrmServices.h"

#include <functional>
#include <stdexcept>
#include <string>

#include "GridColumns.h"
#include "Processes.h"
#include "g3Paths.h"
#include "u3Clock.h"
#include "u3ProcUtils.h"
#include "u3ServUtils.h"
#include "u3Utils.h"
#include "u3Words.h"

namespace tool {

namespace {
constexpr const char* kRowInput = "sdgServicesList._Row";

// The failure message: the pattern's first "%s" takes the server's name, the second the reason.
std::string FormatStartFailure(const std::string& pattern, const std::string& name,
                               const std::string& reason) {
    std::string text;
    const std::string* args[] = {&name, &reason};
    std::size_t used = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && used < 2) {
            text += *args[used++];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    if (used < 2) text += " " + reason;
    return text;
}

// How long a server reported started is watched for ending at once.
constexpr std::uint32_t kStartSettleMs = 750;

// Watches a program reported started for kStartSettleMs: empty while it keeps running, else why
// it is gone (with its exit code where this process started it).
std::string EndedAtOnce(std::uint32_t pid, const std::function<bool()>& running) {
    const std::uint64_t start = u3::TickMs();
    while (running()) {
        if (u3::TickMs() - start >= kStartSettleMs) return std::string();
        u3::Sleep(u3::kPollMs);
    }
    // Only a process that has ended is waited for: its exit code is kept for us.
    auto& processes = platform::Processes();
    const int code = pid != 0 && !processes.IsRunning(pid) ? processes.Wait(pid) : -1;
    return "The program ended right after its start" +
           (code >= 0 ? " (exit code " + std::to_string(code) + ")" : std::string());
}

// Logs why a server did not start or stop and tells the administrator, in the session's
// language.
void ReportFailure(g3::TServerUser& session, const std::string& logged, const char* key,
                   const char* text, const std::string& server, const std::string& failure) {
    session.Log(1, logged + ": " + failure);
    session.ShowMessage("", "Error",
                        FormatStartFailure(session.DictionaryWord(key, text), server, failure), "0",
                        "&OK", "", 1);
}
}  // namespace

TFormServices::TFormServices(TListOf listOf) : fListOf(std::move(listOf)) {
    RegisterEvent("FormServices_Init", &TFormServices::Init, this);
    RegisterEvent("FormServices_spbStartAppl_OnClick", &TFormServices::StartApplOnClick, this);
    RegisterEvent("FormServices_spbStop_OnClick", &TFormServices::StopOnClick, this);
    RegisterEvent("FormServices_spbSrvRefresh_OnClick", &TFormServices::SrvRefreshOnClick, this);
    RegisterEvent("FormServices_sdgServicesList_OnDLClick", &TFormServices::ServicesListOnDLClick,
                  this);
    RegisterEvent("FormServices_spbActivate_OnClick", &TFormServices::ActivateOnClick, this);
}

TServiceDataList& TFormServices::List(g3::TServerUser& session) const {
    TServiceDataList* list = fListOf ? fListOf(session) : nullptr;
    if (!list) throw std::logic_error("The session holds no server list");
    return *list;
}

void TFormServices::Init(g3::TServerUser& session) {
    TServiceDataList& list = List(session);
    ServeDataList(session, "ServiceDataList", list, "sdgServicesList");
    // A row the list shows anew as it follows the servers gets its buttons when it is the one
    // whose buttons show.
    list.SetRowChanged([&session, &list](std::int32_t row) {
        if (row == list.ButtonsRow()) UpdateButtons(session, list, row);
    });
    session.SetOutput("spbStartAppl.Glyph", "run_2");
    session.SetOutput("spbStop.Glyph", "stopuser");
    session.SetOutput("spbSrvRefresh.Glyph", "reload");
    session.SetOutput("spbActivate.Glyph", "activate");
}

void TFormServices::UpdateButtons(g3::TServerUser& s, TServiceDataList& list, std::int32_t row) {
    const Te3ServerInfo* server = list.Server(row);
    if (!server) return;
    list.SetButtonsRow(row);
    const bool stopped = server->RunState == kRunStopped;
    const bool activated = server->Activated;
    const bool canActivate = stopped && !(activated && server->Mandatory);
    s.SetOutput("spbStartAppl.Hint",
                server->ServiceRegistred
                    ? s.DictionaryWord("FrmServices.StartService", "Start as service")
                    : s.DictionaryWord("FrmServices.StartApplication", "Start as application"));
    s.SetOutput("spbStartAppl.Enabled", stopped && activated);
    s.SetOutput("spbStop.Enabled", !stopped && activated);
    s.SetOutput("mniServicesStart.Enabled", stopped && activated);
    s.SetOutput("mniServicesStop.Enabled", !stopped && activated);
    s.SetOutput("spbActivate.Enabled", canActivate);
    s.SetOutput("mniServicesActivate.Enabled", canActivate);
    s.SetOutput("spbActivate.Glyph", activated ? "deactivate" : "activate");
    s.SetOutput("spbActivate.Hint",
                activated ? s.DictionaryWord("FrmServices.DeactivateButton", "Deactivate Service")
                          : s.DictionaryWord("FrmServices.ActivateButton", "Activate Service"));
    s.SetOutput(
        "mniServicesActivate.Caption",
        activated ? s.DictionaryWord("FrmServices.DeactivateMenuItemCaption", "Deactivate Service")
                  : s.DictionaryWord("FrmServices.ActivateMenuItemCaption", "Activate Service"));
    s.SetOutput("mniServicesActivate.Hint",
                activated
                    ? s.DictionaryWord("FrmServices.DeactivateMenuItemHint", "Deactivate Service")
                    : s.DictionaryWord("FrmServices.ActivateMenuItemHint", "Activate Service"));
}

void TFormServices::ServicesListOnDLClick(g3::TServerUser& session) {
    UpdateButtons(session, List(session), session.GetInputInteger(kRowInput));
}

void TFormServices::SrvRefreshOnClick(g3::TServerUser& session) {
    TServiceDataList& list = List(session);
    const std::int32_t row = session.GetInputInteger(kRowInput);
    list.Refresh();
    list.RefreshData(0, -1);
    if (list.Server(row)) UpdateButtons(session, list, row);
}

void TFormServices::ActivateOnClick(g3::TServerUser& session) {
    TServiceDataList& list = List(session);
    const std::int32_t row = session.GetInputInteger(kRowInput);
    Te3ServerInfo* server = list.Server(row);
    if (!server) return;
    server->SetActivated(server->Mandatory ? true : !server->Activated);
    list.RefreshRow(row);
    list.RefreshData(row, 1);
    UpdateButtons(session, list, row);
    FocusRowWhenDisabled(
        session, server->RunState == kRunStopped && !(server->Activated && server->Mandatory));
}

void TFormServices::FocusRowWhenDisabled(g3::TServerUser& session, bool buttonEnabled) {
    // The button used is disabled now (the server's new state): the focus goes to its row
    // rather than on to the next button; a menu command's focus goes back there too. What the
    // row shows now is said to a screen reader by the list itself.
    if (!buttonEnabled) session.SetOutput("sdgServicesList._SetFocus", std::string());
}

void TFormServices::StartActivatedPluginServices(TServiceDataList& list,
                                                 const std::string& fmService) {
    for (const auto& server : list.Servers())
        if (server->ServiceName != fmService && server->Activated)
            u3::StartService(server->ServiceName, "", "", u3::kStartTypeKeep, false);
}

void TFormServices::StopPluginServices(TServiceDataList& list, const std::string& fmService) {
    for (const auto& server : list.Servers())
        if (server->ServiceName != fmService) u3::StopService(server->ServiceName);
}

void TFormServices::ChangeClickedServer(g3::TServerUser& session, const TServerChange& change) {
    TServiceDataList& list = List(session);
    const std::int32_t row = session.GetInputInteger(kRowInput);
    Te3ServerInfo* server = list.Server(row);
    if (!server) return;
    const std::string fmService = g3::GetFMServiceName();
    const bool fileManager = server->ServiceName == fmService;
    const bool wasStopped = server->RunState == kRunStopped;
    change(list, *server, fmService, fileManager);
    if (!fileManager) {
        list.RefreshRow(row);
        list.RefreshData(row, 1);
        UpdateButtons(session, list, row);
    } else {
        u3::Sleep(kFileManagerRefreshPauseMs);
        SrvRefreshOnClick(session);
        server = list.Server(row);
        if (!server) return;
    }
    // Start is enabled for a stopped server, Stop for a running one: the one used is enabled
    // still where the state did not change.
    FocusRowWhenDisabled(session, (server->RunState == kRunStopped) == wasStopped);
}

void TFormServices::StartApplOnClick(g3::TServerUser& session) {
    ChangeClickedServer(session, [&session](TServiceDataList& list, Te3ServerInfo& server,
                                            const std::string& fmService, bool fileManager) {
        // Why the start failed, as the log has it; a program that ends at once (a setting it
        // lacks, a port in use) was started but does not run, so it is watched for a moment.
        std::string failure;
        if (server.ServiceRegistred) {
            if (fileManager) StartActivatedPluginServices(list, fmService);
            const std::string name = server.ServiceName;
            if (u3::StartService(name, "", "", u3::kStartTypeKeep, false, {}, &failure))
                failure = EndedAtOnce(u3::GetServiceProcessId(name),
                                      [&] { return u3::GetServiceProcessId(name) != 0; });
            else if (failure.empty() && u3::GetServiceProcessId(name) == 0)
                failure = "The service was not started";
            if (!failure.empty())
                ReportFailure(session, "The service " + name + " could not be started",
                              "FrmServices.StartService.Error",
                              "Could not start the service %s: %s", server.ApplicationName,
                              failure);
        } else {
            const std::string exe = server.ExePath;
            bool started = false;
            try {
                started = u3::StartExecute(exe, "/a /q", true, &failure);
            } catch (const std::exception& e) {
                if (failure.empty()) failure = e.what();
            }
            if (started)
                failure = EndedAtOnce(u3::FindProcessId(exe),
                                      [&] { return u3::FindProcessId(exe) != 0; });
            if (!failure.empty())
                ReportFailure(session, "The application " + exe + " could not be started",
                              "FrmServices.StartApplication.Error",
                              "Could not start the application %s: %s", server.ApplicationName,
                              failure);
        }
    });
}

void TFormServices::StopOnClick(g3::TServerUser& session) {
    ChangeClickedServer(session, [&session](TServiceDataList& list, Te3ServerInfo& server,
                                            const std::string& fmService, bool fileManager) {
        if (server.ServiceRegistred) {
            if (!u3::FileExists(server.ExePath)) return;
            if (fileManager) StopPluginServices(list, fmService);
            u3::StopService(server.ServiceName);
            return;
        }
        // Asked to close by its process, found afresh: it may have been restarted since the
        // list was read. A process that is not this installation's program (another program of
        // that name, another account's) is left alone, and the administrator is told.
        TProcessTables tables;
        if (GetProcessTables(tables)) server.DetectRunState(tables);
        std::string failure;
        if (server.RunState == kRunStopped)
            failure = u3::Word("FrmServices.Stop.NotRunning",
                               "no process runs its program %s, so nothing was stopped",
                               {server.ExePath});
        else if (StopServerProcess(server.ProcessId, server.ExePath,
                                   u3::DaysToMs(u3::kProgramTimeoutDays), failure))
            return;
        ReportFailure(session, "The application " + server.ExePath + " was not stopped",
                      "FrmServices.Stop.Error", "Could not stop %s: %s", server.ApplicationName,
                      failure);
    });
}

}  // namespace tool
