// The plug-in server registry: server list, ini loading, run states, session counts,
// activation and the services grid.
#include "LibServices.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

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
#include "u3Words.h"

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

bool IsServerProcess(std::uint32_t pid, const std::string& exePath) {
    return platform::RunsProgram(pid, g3::NativePath(exePath));
}

std::vector<std::uint32_t> ServerProcessIds(const std::string& exePath) {
    std::vector<std::uint32_t> pids;
    const std::string program = g3::NativePath(exePath);
    const std::string real = u3::RealPath(program);
    const std::string name = u3::ExtractNameAfterSlash(program);
    if (name.empty()) return pids;
    try {
        // The names narrow the look; the program file decides.
        for (const platform::ProcessInfo& p : platform::Processes().List())
            if ((p.path.empty() ? platform::SameProcessName(p.name, name)
                                : platform::SameExecutable(p.path, program) ||
                                      (!real.empty() && platform::SameExecutable(p.path, real))) &&
                IsServerProcess(p.pid, program))
                pids.push_back(p.pid);
    } catch (const std::exception& e) {
        u3::LogError("ServerProcessIds", e.what());
    }
    return pids;
}

std::uint32_t FindServerProcess(const std::string& exePath) {
    const std::vector<std::uint32_t> pids = ServerProcessIds(exePath);
    return pids.empty() ? 0 : pids.front();
}

bool StopServerProcess(std::uint32_t pid, const std::string& exePath, std::uint64_t timeoutMs,
                       std::string& why) {
    platform::IProcesses& processes = platform::Processes();
    const std::string process = std::to_string(pid);
    if (!IsServerProcess(pid, exePath)) {
        why = u3::Word("LibServices.Stop.NotTheProgram", "process %s does not run %s",
                       {process, exePath});
        return false;
    }
    if (!processes.RequestClose(pid)) {
        if (!processes.IsRunning(pid)) return true;  // it ended meanwhile
        why = u3::Word("LibServices.Stop.NotAllowed",
                       "process %s runs as %s, and this account may not ask it to end",
                       {process, platform::ProcessUserName(pid)});
        return false;
    }
    const std::uint64_t start = u3::TickMs();
    while (processes.IsRunning(pid) && u3::TickMs() - start < timeoutMs) u3::Sleep(u3::kPollMs);
    if (!processes.IsRunning(pid)) return true;
    why = u3::Word("LibServices.Stop.StillRuns", "process %s was asked to end and still runs",
                   {process});
    return false;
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
    const auto& runs = tables.RunsServerProgram;
    for (int i = 0; i < tables.PathList.Count(); ++i) {
        const std::string& entry = tables.PathList[i];
        // The names narrow the look (a process whose program cannot be read is listed by its
        // name); the program file decides.
        const bool named = u3::ExtractNameAfterSlash(entry) == entry
                               ? !exeName.empty() && platform::SameProcessName(entry, exeName)
                               : platform::SameExecutable(entry, ExePath) ||
                                     (!real.empty() && platform::SameExecutable(entry, real));
        if (!named) continue;
        const auto pid = static_cast<std::uint32_t>(u3::ItemNumber(tables.PathList, i));
        if (!(runs ? runs(pid, ExePath) : IsServerProcess(pid, ExePath))) continue;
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

// What is learnt beside the page. The session counts: each asked on a thread of its own with a
// copy of its server (a server that does not answer holds only its thread), and kept here by
// its ticket until the list takes it. The look at which servers run: taken every
// kFollowServersMs on a thread of its own (the process tables, and root's part for another
// account's process), for the rows' programs as the list last told them, and kept here until
// the list takes it. The threads keep this alive: a list may go while they still ask or look.
struct TServiceDataList::TCounts {
    std::mutex Lock;
    std::condition_variable Arrived;  // a count came, or a look was done
    std::map<std::uint64_t, std::int32_t> Came;  // ticket -> count
    std::uint64_t LastTicket = 0;
    std::size_t Asking = 0;  // threads still asking

    struct TSeen {
        std::uint8_t RunState = kRunStopped;
        std::uint32_t ProcessId = 0;
    };
    std::condition_variable Wake;         // the look is wanted at once, or no longer
    std::vector<std::string> Programs;    // by row; empty for a row of no server of its own
    std::uint64_t ProgramsTold = 0;       // how often the rows were told
    std::vector<TSeen> Seen;              // the last look, by row
    std::uint64_t SeenOf = 0;             // the rows it was taken of (ProgramsTold)
    std::uint64_t Looks = 0;              // looks done
    bool Watching = false;
    bool LookNow = false;
    bool Ended = false;

    // The look beside the page, until the list ends.
    static void Watch(const std::shared_ptr<TCounts>& shared) {
        for (;;) {
            std::vector<std::string> programs;
            std::uint64_t told = 0;
            {
                std::unique_lock<std::mutex> lock(shared->Lock);
                shared->Wake.wait_for(lock, std::chrono::milliseconds(kFollowServersMs),
                                      [&] { return shared->Ended || shared->LookNow; });
                if (shared->Ended) return;
                shared->LookNow = false;
                programs = shared->Programs;
                told = shared->ProgramsTold;
            }
            TProcessTables tables;
            const bool taken = GetProcessTables(tables);
            std::vector<TSeen> seen;
            for (const std::string& program : programs) {
                Te3ServerInfo server;
                server.ExePath = program;
                if (taken && !program.empty()) server.DetectRunState(tables);
                seen.push_back({server.RunState, server.ProcessId});
            }
            {
                std::lock_guard<std::mutex> lock(shared->Lock);
                if (taken && told == shared->ProgramsTold) {
                    shared->Seen = std::move(seen);
                    shared->SeenOf = told;
                }
                ++shared->Looks;
            }
            shared->Arrived.notify_all();
        }
    }
};

TServiceDataList::TServiceDataList(g3::TServerUser& session)
    : TDGDataListServer(session), fCounts(std::make_shared<TCounts>()) {}

TServiceDataList::~TServiceDataList() {
    {
        std::lock_guard<std::mutex> lock(fCounts->Lock);
        fCounts->Ended = true;
    }
    fCounts->Wake.notify_all();
}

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
            // Nothing while the server is asked; "?" for one that did not answer.
            text = server->SessionCount == kSessionCountAsked ? std::string()
                   : server->SessionCount == kSessionCountUnknown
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
    fAsked.clear();
    u3::TStringList serverList;
    ReadServerList(serverList);
    BuildServerList(fServers, serverList, false);
    if (FollowsServers()) {
        for (const auto& server : fServers) AskSessions(*server);
        WatchRows();
    }
    AddAllPluginsRow();
    const bool empty = fServers.empty();
    SetEmptyGrid(empty);
    Session().SetOutput(Table() + "._RowCount", empty ? 1 : static_cast<int>(fServers.size()));
    if (!FollowsServers()) return;
    // The grid asks again and again from now on: the list follows the servers.
    fFollowing = true;
    if (!Name().empty()) Session().SetOutput(Name() + ".RowCountPending", "true");
}

void TServiceDataList::RefreshRow(std::int32_t row) {
    Te3ServerInfo* server = Server(row);
    if (!server) return;
    RefreshServerInfo(*server, false);
    AskSessions(*server);
    // A look begun before this one may have seen the server as it was.
    if (FollowsServers()) WatchRows();
}

void TServiceDataList::WatchRows() {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(fCounts->Lock);
        fCounts->Programs.clear();
        for (const auto& server : fServers) fCounts->Programs.push_back(server->ExePath);
        fRowsTold = ++fCounts->ProgramsTold;
        start = !fCounts->Watching;
        fCounts->Watching = true;
    }
    if (!start) return;
    try {
        std::thread([shared = fCounts] { TCounts::Watch(shared); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the page shows the servers as its Refresh found them.
        std::lock_guard<std::mutex> lock(fCounts->Lock);
        fCounts->Watching = false;
    }
}

std::vector<std::int32_t> TServiceDataList::TakeLook() {
    std::vector<TCounts::TSeen> seen;
    {
        std::lock_guard<std::mutex> lock(fCounts->Lock);
        if (fCounts->SeenOf != fRowsTold || fCounts->Looks == fLookTaken) return {};
        fLookTaken = fCounts->Looks;
        seen = fCounts->Seen;
    }
    std::vector<std::int32_t> rows;
    for (std::int32_t row = 0; row < Count() && row < static_cast<std::int32_t>(seen.size());
         ++row) {
        Te3ServerInfo& server = *fServers[static_cast<std::size_t>(row)];
        if (server.ExePath.empty()) continue;  // a row of no server of its own
        const TCounts::TSeen& now = seen[static_cast<std::size_t>(row)];
        if (server.RunState == now.RunState && server.ProcessId == now.ProcessId) continue;
        server.RunState = now.RunState;
        server.ProcessId = now.ProcessId;
        AskSessions(server);
        rows.push_back(row);
    }
    return rows;
}

void TServiceDataList::AskSessions(Te3ServerInfo& server) {
    fAsked.erase(&server);
    if (server.RunState == kRunStopped || server.ExePath.empty()) {
        server.SessionCount = 0;
        return;
    }
    server.SessionCount = kSessionCountAsked;
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(fCounts->Lock);
        ticket = ++fCounts->LastTicket;
        ++fCounts->Asking;
    }
    fAsked[&server] = ticket;
    auto ask = [counts = fCounts, ticket, asked = server]() mutable {
        asked.CountUsers();
        {
            std::lock_guard<std::mutex> lock(counts->Lock);
            counts->Came[ticket] = asked.SessionCount;
            --counts->Asking;
        }
        counts->Arrived.notify_all();
    };
    try {
        std::thread(ask).detach();
    } catch (const std::system_error&) {
        ask();  // no thread to be had: asked here
    }
}

void TServiceDataList::WaitForCounts() {
    std::unique_lock<std::mutex> lock(fCounts->Lock);
    fCounts->Arrived.wait(lock, [this] { return fCounts->Asking == 0; });
}

void TServiceDataList::WaitForLook() {
    std::unique_lock<std::mutex> lock(fCounts->Lock);
    if (!fCounts->Watching) return;
    // The look under way may have begun before the change looked for: the one after it.
    const std::uint64_t after = fCounts->Looks + 2;
    fCounts->LookNow = true;
    fCounts->Wake.notify_all();
    fCounts->Arrived.wait(lock, [&] {
        if (fCounts->Looks + 1 == after) {
            fCounts->LookNow = true;
            fCounts->Wake.notify_all();
        }
        return fCounts->Looks >= after;
    });
}

std::vector<std::int32_t> TServiceDataList::TakeCounts() {
    std::vector<std::int32_t> rows;
    std::lock_guard<std::mutex> lock(fCounts->Lock);
    for (std::int32_t row = 0; row < Count(); ++row) {
        Te3ServerInfo& server = *fServers[static_cast<std::size_t>(row)];
        const auto asked = fAsked.find(&server);
        if (asked == fAsked.end()) continue;
        const auto came = fCounts->Came.find(asked->second);
        if (came == fCounts->Came.end()) continue;
        server.SessionCount = came->second;
        fCounts->Came.erase(came);
        fAsked.erase(asked);
        rows.push_back(row);
    }
    // Counts of servers asked again since, or of a list rebuilt since, are of no row.
    std::erase_if(fCounts->Came, [this](const auto& came) {
        return std::none_of(fAsked.begin(), fAsked.end(),
                            [&came](const auto& asked) { return asked.second == came.first; });
    });
    return rows;
}

void TServiceDataList::Follow() {
    std::vector<std::int32_t> rows = TakeCounts();
    // A server that could not be asked may have ended: it is looked at again at once.
    const bool unanswered = std::any_of(rows.begin(), rows.end(), [this](std::int32_t row) {
        return Server(row)->SessionCount == kSessionCountUnknown;
    });
    if (unanswered) {
        std::lock_guard<std::mutex> lock(fCounts->Lock);
        fCounts->LookNow = true;
        fCounts->Wake.notify_all();
    }
    for (std::int32_t row : TakeLook()) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (std::int32_t row : rows) ShowRow(row);
}

void TServiceDataList::ShowRow(std::int32_t row) {
    RefreshData(row, 1);
    if (fRowChanged) fRowChanged(row);
}

void TServiceDataList::GetData(std::int32_t firstRow, std::int32_t rowCount,
                               std::int32_t colCount) {
    if (fFollowing) Follow();
    TDGDataListServer::GetData(firstRow, rowCount, colCount);
}

}  // namespace tool
