// The plug-in server registry: server list, ini loading, run states, session counts,
// activation and the services grid.
#include "LibServices.h"

#include <algorithm>

#include "GridColumns.h"
#include "Processes.h"
#include "factory_mtdORBC.h"
#include "g3Paths.h"
#include "g3Serv.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3ProcUtils.h"
#include "u3ServUtils.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace tool {

namespace {

// An integer value of an ini; text that is no integer reads as the default.
std::int32_t IniInt(const std::string& ini, const char* section, const char* key,
                    std::int32_t def) {
    const std::string text = u3::Trim(u3::ReadIniString(ini, section, key, ""));
    int value = 0;
    return u3::TryStrToInt(text, value) ? value : def;
}

// [General] Activated / Mandatory: any non-zero integer is true, other text false.
bool IniFlag(const std::string& ini, const char* key) {
    return IniInt(ini, g3::ini::General, key, 0) != 0;
}

// Older servers: executable name -> repository id of their factory.
struct TLegacyServer {
    const char* ExeName;
    const char* RepositoryId;
};
constexpr TLegacyServer kLegacyServers[] = {
    {"DORVFM.EXE", kFileManagerFactoryId},
    {"DORVPAT.EXE", "IDL:FPatGUIEngineFactory:1.0"},
    {"DORVMARK.EXE", "IDL:FMarkGUIEngineFactory:1.0"},
    {"DORVDES.EXE", "IDL:FDesGUIEngineFactory:1.0"},
    {"DORVEP.EXE", "IDL:FEPGUIEngineFactory:1.0"},
};

}  // namespace

bool GetProcessTables(TProcessTables& tables) {
    tables.PathList.Clear();
    tables.ParentList.Clear();
    tables.ServiceHosts.clear();
    try {
        if (!u3::GetProcessPathList(tables.PathList)) return false;
        if (!u3::GetProcessList(tables.ParentList, 1)) return false;
    } catch (const std::exception& e) {
        u3::LogError("GetProcessTables", e.what());
        return false;
    }
    tables.ServiceHosts = u3::GetServiceProcessIds();
    return true;
}

std::uint32_t ReadExeVersion(const std::string& iniPath, const std::string& exePath) {
    if (exePath.empty() || !u3::FileExists(exePath)) return kNoVersion;
    const std::string text = u3::Trim(u3::ReadIniString(iniPath, "VersionInfo", "FileVersion", ""));
    int major = 0, minor = 0;
    if (!u3::TryStrToInt(u3::GetField(text, 0, "."), major) ||
        !u3::TryStrToInt(u3::GetField(text, 1, "."), minor) || major < 0 || major > 0xFFFF ||
        minor < 0 || minor > 0xFFFF)
        return kNoVersion;
    return (static_cast<std::uint32_t>(major) << 16) | static_cast<std::uint32_t>(minor);
}

void Te3ServerInfo::LoadFromIni() {
    const std::string& ini = IniPath;
    ExePath = g3::NativePath(u3::ReadIniString(ini, g3::ini::Location, g3::ini::ExeName, ""));
    ExeVersion = ReadExeVersion(ini, ExePath);
    ServiceName = g3::GetServiceName(ini);
    ServiceDisplayName = g3::GetServiceDisplayName(ini);
    ServiceRegistred = u3::IsServiceRegistred(ServiceName);
    ApplicationName = u3::ReadIniString(ini, g3::ini::General, g3::ini::ApplicationName, "");
    CorbaPort = IniInt(ini, g3::ini::General, g3::ini::CorbaPort, 0);
    SOAPPort = IniInt(ini, g3::ini::General, g3::ini::SOAPPort, 0);
    Localize = IniInt(ini, g3::ini::General, g3::ini::Localize, 0);
    FormType = IniInt(ini, g3::ini::General, g3::ini::FormType, 0);
    Activated = IniFlag(ini, g3::ini::Activated);
    Mandatory = IniFlag(ini, g3::ini::Mandatory);
    const std::string guardian = g3::NativePath(g3::GetGuardianExeName());
    GuardianPresent = !guardian.empty() && u3::FileExists(guardian);
}

void Te3ServerInfo::DetectRunState(const TProcessTables& tables) {
    RunState = kRunStopped;
    const std::string exeName = u3::ExtractNameAfterSlash(ExePath);
    const std::string real = u3::RealPath(ExePath);
    for (int i = 0; i < tables.PathList.Count(); ++i) {
        const std::string& entry = tables.PathList[i];
        bool match = platform::SameExecutable(entry, ExePath) ||
                     (!real.empty() && platform::SameExecutable(entry, real));
        if (!match && !exeName.empty() && u3::ExtractNameAfterSlash(entry) == entry)
            match = platform::SameProcessName(entry, exeName);
        if (!match) continue;
        const auto pid = static_cast<std::uint32_t>(u3::ItemNumber(tables.PathList, i));
        ProcessId = pid;
        if (RunState != kRunStopped) {
            RunState = kRunSeveral;
            continue;
        }
        if (tables.ParentList.IndexOf(std::to_string(pid)) < 0) continue;
        const auto& hosts = tables.ServiceHosts;
        RunState = std::find(hosts.begin(), hosts.end(), pid) != hosts.end() ? kRunService
                                                                             : kRunApplication;
    }
}

std::string Te3ServerInfo::FactoryAddress() const {
    return "inet:localhost:" + std::to_string(CorbaPort);
}

void Te3ServerInfo::CountUsers() {
    const std::string where = ApplicationName + " (" + FactoryAddress() + ")";
    try {
        TmtdORBFactory factory(GetFactoryRepositoryId(ExeVersion, ExePath), FactoryAddress());
        if (!factory.HasFactory()) {
            SessionCount = kSessionCountUnknown;
            u3::LogError("Te3ServerInfo.CountUsers", where + ": the server's factory is not bound");
            return;
        }
        Te3ServerUsersInfo users;
        factory.GetServerUsersInfo(users, ApplicationName);
        SessionCount = users.Count();
    } catch (const std::exception& e) {
        SessionCount = kSessionCountUnknown;
        u3::LogError("Te3ServerInfo.CountUsers", where + ": " + e.what());
    }
}

void Te3ServerInfo::SetActivated(bool activated) {
    if (activated == Activated) return;
    Activated = activated;
    if (GuardianPresent)
        u3::SetServiceStartType(ServiceName,
                                activated ? u3::kStartTypeAutomatic : u3::kStartTypeOnDemand);
    u3::WriteIniString(IniPath, g3::ini::General, g3::ini::Activated, activated ? "1" : "0");
}

void ReadServerList(u3::TStringList& list) {
    list.Clear();
    const std::string config = g3::NativePath(g3::GetFMConfigFile());
    if (!config.empty()) u3::ReadIniSection(config, g3::ini::EVUKApplications, list);
    list.Insert(0, std::string(kFileManagerLine) + "=" + config);
    for (int i = 0; i < list.Count();) {
        const std::string ini = g3::NativePath(list.ValueFromIndex(i));
        if (!ini.empty() &&
            !u3::ReadIniString(ini, g3::ini::Location, g3::ini::ExeName, "").empty())
            ++i;
        else
            list.Delete(i);
    }
}

bool IsFileManagerExe(const std::string& exePath) {
    const std::string name = u3::ExtractNameAfterSlash(g3::NativePath(exePath));
    return platform::SameExecutable(name, "Dorvfm.exe") || platform::SameExecutable(name, "Dorvfm");
}

std::string GetLegacyFactoryRepositoryId(const std::string& exePath) {
    std::string name = u3::ExtractNameAfterSlash(g3::NativePath(exePath));
    if (u3::ExtractFileExt(name).empty()) name += ".EXE";  // programs here carry no extension
    for (const auto& row : kLegacyServers)
        if (platform::SameExecutable(name, row.ExeName)) return row.RepositoryId;
    return kPluginFactoryId;
}

std::string GetFactoryRepositoryId(std::uint32_t exeVersion, const std::string& exePath) {
    if (exeVersion < kPluginFactoryVersion || IsFileManagerExe(exePath))
        return GetLegacyFactoryRepositoryId(exePath);
    return kPluginFactoryId;
}

void BuildServerList(Te3ServerList& servers, const u3::TStringList& serverList,
                     bool countSessions) {
    servers.clear();
    // No pause: a list is built when a page shows or is refreshed, and a start or stop of this
    // tool has waited for the process's new state before it returns.
    TProcessTables tables;
    if (!GetProcessTables(tables)) return;
    // omniORB sizes its thread pools itself; nothing to set up here.
    for (int i = 0; i < serverList.Count(); ++i) {
        auto server = std::make_unique<Te3ServerInfo>();
        server->IniPath = g3::NativePath(serverList.ValueFromIndex(i));
        server->LoadFromIni();
        server->RunState = kRunStopped;
        server->SessionCount = 0;
        server->DetectRunState(tables);
        if (countSessions && server->RunState != kRunStopped) server->CountUsers();
        servers.push_back(std::move(server));
    }
}

void RefreshServerInfo(Te3ServerInfo& server, bool countSessions) {
    u3::Sleep(kProcessTablesPauseMs);
    TProcessTables tables;
    if (!GetProcessTables(tables)) return;
    server.RunState = kRunStopped;
    server.DetectRunState(tables);
    server.SessionCount = 0;
    if (countSessions && server.RunState != kRunStopped) server.CountUsers();
}

// ---- grid ----

TServiceDataList::TServiceDataList(g3::TServerUser& session) : TDGDataListServer(session) {}

Te3ServerInfo* TServiceDataList::Server(std::int32_t row) const {
    if (row < 0 || row >= static_cast<std::int32_t>(fServers.size())) return nullptr;
    return fServers[static_cast<std::size_t>(row)].get();
}

namespace {
const TGridColumn<> kServiceColumns[] = {
    {20, "", {gpFixedWidth, gpImageCells, gpInvertImage, gpCentred, gpVertCentred}},
    {100, "Nome da Sessão", {gpFixedWidth}},
    {130, "Nome do Arquivo", {gpShowWhole}},
    {200, "Nome do Serviço", {gpFixedWidth}},
    // Wide enough for the state in either language ("Em execução") on one line.
    {kStatusColumnWidth, "Status", {gpFixedWidth, gpCentred}},
    {60, "Porta CORBA", {gpFixedWidth, gpCentred}},
    {60, "Porta SOAP", {gpFixedWidth, gpCentred}},
    {65, "Conexões", {gpFixedWidth, gpCentred}},
};
}  // namespace

void TServiceDataList::InitGrid() {
    TDGDataListServer::InitGrid();
    ApplyRecordGrid(Session(), Table(), kServiceColumns);
}

void TServiceDataList::DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                                int& backgroundColor, std::string& text) {
    TDGDataListServer::DrawCell(column, row, span, fontColor, backgroundColor, text);
    const Te3ServerInfo* server = Server(row);
    if (!server) return;
    static const char* const kStateImages[] = {"stopped", "appl", "service", "both"};
    switch (column) {
        case 0:
            text = !server->Activated ? "deactivated"
                                      : kStateImages[std::min<int>(server->RunState, 3)];
            break;
        case 1:
            text = server->ApplicationName;
            break;
        case 2:
            text = server->ExePath;
            break;
        case 3:
            text = server->ServiceDisplayName;
            break;
        case 4:
            text = StateText(*server);
            break;
        case 5:
            text = std::to_string(server->CorbaPort);
            break;
        case 6:
            text = server->SOAPPort > 0 ? std::to_string(server->SOAPPort) : std::string();
            break;
        case 7:
            text = server->SessionCount == kSessionCountUnknown
                       ? std::string("?")
                       : std::to_string(server->SessionCount);
            break;
        default:
            break;
    }
    if (!server->Activated) fontColor = kGrayTextColor;
}

std::string TServiceDataList::StateText(const Te3ServerInfo& server) {
    return server.RunState != kRunStopped
               ? Session().DictionaryWord("LibServices.DrawCell.Running", "Running")
               : Session().DictionaryWord("LibServices.DrawCell.Stopped", "Stopped");
}

void TServiceDataList::Refresh() {
    fServers.clear();
    u3::TStringList serverList;
    ReadServerList(serverList);
    BuildServerList(fServers, serverList, true);
    AddAllPluginsRow();
    const bool empty = fServers.empty();
    SetEmptyGrid(empty);
    Session().SetOutput(Table() + "._RowCount", empty ? 1 : static_cast<int>(fServers.size()));
}

void TServiceDataList::RefreshRow(std::int32_t row) {
    if (Te3ServerInfo* server = Server(row)) RefreshServerInfo(*server, true);
}

}  // namespace tool
