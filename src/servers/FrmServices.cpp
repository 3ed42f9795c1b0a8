// Handlers of the services page.
#include "FrmServices.h"

#include <stdexcept>

#include "g3Paths.h"
#include "u3Clock.h"
#include "u3ProcUtils.h"
#include "u3ServUtils.h"
#include "u3Utils.h"

namespace tool {

namespace {
constexpr const char* kRowInput = "sdgServicesList._Row";
}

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
    session.AddDGDataListServer("ServiceDataList", &List(session));
    session.SetOutput("sdgServicesList.DataList", "ServiceDataList");
    session.SetOutput("spbStartAppl.Glyph", "run_2");
    session.SetOutput("spbStop.Glyph", "stopuser");
    session.SetOutput("spbSrvRefresh.Glyph", "reload");
    session.SetOutput("spbActivate.Glyph", "activate");
}

void TFormServices::UpdateButtons(g3::TServerUser& s, TServiceDataList& list, std::int32_t row) {
    const Te3ServerInfo* server = list.Server(row);
    if (!server) return;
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

void TFormServices::RefreshAfterChange(g3::TServerUser& session, TServiceDataList& list,
                                       std::int32_t row, bool fileManager) {
    if (!fileManager) {
        list.RefreshRow(row);
        list.RefreshData(row, 1);
        UpdateButtons(session, list, row);
    } else {
        u3::Sleep(kFileManagerRefreshPauseMs);
        SrvRefreshOnClick(session);
    }
}

void TFormServices::StartApplOnClick(g3::TServerUser& session) {
    TServiceDataList& list = List(session);
    const std::int32_t row = session.GetInputInteger(kRowInput);
    Te3ServerInfo* server = list.Server(row);
    if (!server) return;
    const std::string fmService = g3::GetFMServiceName();
    const bool fileManager = server->ServiceName == fmService;
    if (server->ServiceRegistred) {
        if (fileManager) StartActivatedPluginServices(list, fmService);
        if (!u3::StartService(server->ServiceName, "", "", u3::kStartTypeKeep, false))
            session.ShowMessage("", "Error", "Não foi possível iniciar o serviço", "0", "&OK", "",
                                1);
    } else if (!u3::StartExecute(server->ExePath, "/a /q", true)) {
        session.ShowMessage("", "Error", "Can't start application", "0", "&OK", "", 1);
    }
    RefreshAfterChange(session, list, row, fileManager);
}

void TFormServices::StopOnClick(g3::TServerUser& session) {
    TServiceDataList& list = List(session);
    const std::int32_t row = session.GetInputInteger(kRowInput);
    Te3ServerInfo* server = list.Server(row);
    if (!server) return;
    const std::string fmService = g3::GetFMServiceName();
    const bool fileManager = server->ServiceName == fmService;
    if (u3::FileExists(server->ExePath)) {
        if (server->ServiceRegistred) {
            if (fileManager) StopPluginServices(list, fmService);
            u3::StopService(server->ServiceName);
        } else {
            // Asked to close by its process, found afresh: it may have been restarted since the
            // list was read. A process that is no longer this program is left alone.
            TProcessTables tables;
            if (GetProcessTables(tables)) server->DetectRunState(tables);
            if (server->RunState != kRunStopped)
                u3::StopProcessExecute(server->ProcessId, u3::kProgramTimeoutDays, server->ExePath);
        }
    }
    RefreshAfterChange(session, list, row, fileManager);
}

}  // namespace tool
