// The registry of the suite's plug-in servers: which are installed (the suite configuration and
// each server's ini), whether and how each one runs (the process tables and our service
// registry), how many sessions it holds (its engine factory), its activation, and the grid source
// of the services page.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "g3DataList.h"
#include "u3Classes.h"

namespace tool {

// Run states.
constexpr std::uint8_t kRunStopped = 0;
constexpr std::uint8_t kRunApplication = 1;
constexpr std::uint8_t kRunService = 2;
constexpr std::uint8_t kRunSeveral = 3;

// The version of an executable without version information.
constexpr std::uint32_t kNoVersion = 0xFFFFFFFFu;
// From this version on a server's factory is the plug-in factory.
constexpr std::uint32_t kPluginFactoryVersion = 0x00030006u;
// The session count of a running server that could not be asked.
constexpr std::int32_t kSessionCountUnknown = -1;
// The session count of a running server while it is being asked.
constexpr std::int32_t kSessionCountAsked = -2;
// How often the services list looks again, beside the page, which servers run.
constexpr std::uint32_t kFollowServersMs = 1000;
// Pause before the process tables are taken for one server's row after a change of it.
constexpr std::uint32_t kProcessTablesPauseMs = 250;

inline constexpr const char* kPluginFactoryId = "IDL:FPluginGUIEngineFactory:3.0";
inline constexpr const char* kFileManagerFactoryId = "IDL:FFMGUIEngineFactory:3.0";
inline constexpr const char* kFileManagerLine = "FMMNGR";

// The process tables taken together from one moment.
struct TProcessTables {
    // Full executable path (or the bare name where the path cannot be read), with the pid.
    u3::TStringList PathList{true};
    // The pid in decimal, with the parent's pid.
    u3::TStringList ParentList{true};
    // Processes that run as services: the processes our service registry started and recorded.
    std::vector<std::uint32_t> ServiceHosts;
    // Whether a process runs the program registered at a path; IsServerProcess unless set.
    std::function<bool(std::uint32_t pid, const std::string& exePath)> RunsServerProgram;
};

// False when either list cannot be taken.
bool GetProcessTables(TProcessTables& tables);

// Whether process `pid` runs the program registered at `exePath`: that very file (its real path
// and file identity), also where the process is another account's (asked of root's part where
// there is one). A process is never taken for a server by its name.
bool IsServerProcess(std::uint32_t pid, const std::string& exePath);
// The processes that run the program registered at `exePath` (none where the process table
// cannot be read), and the first of them (0 when none).
std::vector<std::uint32_t> ServerProcessIds(const std::string& exePath);
std::uint32_t FindServerProcess(const std::string& exePath);
// Asks process `pid`, while it runs the program registered at `exePath`, to end, and waits up
// to `timeoutMs` until it has ended. True when it has; else `why` says why not (it is not, or no
// longer, that program; it may not be asked; it did not end in time).
bool StopServerProcess(std::uint32_t pid, const std::string& exePath, std::uint64_t timeoutMs,
                       std::string& why);

// One installed server.
class Te3ServerInfo {
public:
    bool ServiceRegistred = false;
    std::string ServiceName;
    std::string ServiceDisplayName;
    std::string ExePath;  // [Location] ExeName, as a native path
    std::uint8_t RunState = kRunStopped;
    std::uint32_t ProcessId = 0;
    std::int32_t CorbaPort = 0;
    std::int32_t SOAPPort = 0;
    std::string ApplicationName;
    std::string IniPath;
    std::uint32_t ExeVersion = kNoVersion;
    std::int32_t SessionCount = 0;  // kSessionCountUnknown when the server could not be asked
    std::int32_t Localize = 0;
    std::int32_t FormType = 0;
    bool Activated = false;
    bool Mandatory = false;
    bool GuardianPresent = false;

    // Reads the server's ini (IniPath must be set).
    void LoadFromIni();
    // Sets run state and process id from the tables (the run state is reset first).
    void DetectRunState(const TProcessTables& tables);
    // Asks the server's factory for its sessions and sets the session count.
    void CountUsers();
    std::int32_t FormCode() const { return Localize * 100 + FormType; }
    void SetActivated(bool activated);
    // The address of the server's factory.
    std::string FactoryAddress() const;
};

using Te3ServerList = std::vector<std::unique_ptr<Te3ServerInfo>>;

// The version of a server's executable: [VersionInfo] FileVersion of its ini ("major.minor..."),
// major in the high and minor in the low 16 bits; kNoVersion when the executable does not exist
// or the ini gives no version.
std::uint32_t ReadExeVersion(const std::string& iniPath, const std::string& exePath);

// "FMMNGR=<suite configuration>" and the lines of its [eVUK Applications] whose ini names an
// executable.
void ReadServerList(u3::TStringList& list);
// The repository id of a server's engine factory.
std::string GetFactoryRepositoryId(std::uint32_t exeVersion, const std::string& exePath);
// Older servers by executable name; the plug-in factory id for names not in the table.
std::string GetLegacyFactoryRepositoryId(const std::string& exePath);
// True for the file manager's executable ("Dorvfm.exe", here also without the extension).
bool IsFileManagerExe(const std::string& exePath);

void BuildServerList(Te3ServerList& servers, const u3::TStringList& serverList, bool countSessions);
void RefreshServerInfo(Te3ServerInfo& server, bool countSessions);

// The grid source of the services page.
class TServiceDataList : public g3::TDGDataListServer {
public:
    explicit TServiceDataList(g3::TServerUser& session);
    ~TServiceDataList() override;

    void InitGrid() override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;
    // Called after every rebuild of the list.
    virtual void AddAllPluginsRow() {}
    // Whether the list shows the servers' sessions and follows the servers while it shows (the
    // services page); a list of the servers alone (the history's) does neither.
    virtual bool FollowsServers() const { return true; }

    // Rebuilds the list and tells the grid its row count. The sessions of the running servers
    // are asked beside the page, never waited for: each row shows its state at once, and its
    // count when it comes. From then on the list follows the servers (see Follow).
    void Refresh();
    // Detects the run state of one server again and asks its sessions beside the page.
    void RefreshRow(std::int32_t row);
    // The grid's request: the list first follows the servers.
    void GetData(std::int32_t firstRow, std::int32_t rowCount, std::int32_t colCount) override;
    // Shows what came since beside the page: the session counts, and the last look at which
    // servers run (taken every kFollowServersMs on a thread of its own, so that what another
    // instance or a job started or stopped meanwhile is seen): a row whose server changed
    // takes its new state, its sessions are asked, and the grid and the row's listener are
    // told. Nothing here waits for a server, the process tables or root's part.
    void Follow();
    // Called with a row that Follow showed anew (the page sets its buttons for it).
    void SetRowChanged(std::function<void(std::int32_t row)> changed) {
        fRowChanged = std::move(changed);
    }
    // Waits until every session count asked has come; the next Follow shows them (tests).
    void WaitForCounts();
    // Has the servers looked at again beside the page and waits until that look is done; the
    // next Follow shows it (tests).
    void WaitForLook();
    // The row whose buttons the page shows (-1 when none).
    std::int32_t ButtonsRow() const { return fButtonsRow; }
    void SetButtonsRow(std::int32_t row) { fButtonsRow = row; }

    Te3ServerList& Servers() { return fServers; }
    int Count() const { return static_cast<int>(fServers.size()); }
    // Null for a row outside the list.
    Te3ServerInfo* Server(std::int32_t row) const;
    // The run state as the list's state column shows it, in the session's language.
    std::string StateText(const Te3ServerInfo& server);

private:
    struct TCounts;
    // Asks the sessions of a running server beside the page (its count is kSessionCountAsked
    // until they come); a stopped server counts 0.
    void AskSessions(Te3ServerInfo& server);
    // Puts the counts that came into their rows; answers the rows that changed.
    std::vector<std::int32_t> TakeCounts();
    // Shows a row anew.
    void ShowRow(std::int32_t row);
    // Tells the look beside the page which programs the rows are (a look begun before is of
    // no row), and starts it the first time.
    void WatchRows();
    // Takes the last look beside the page into the rows; answers the rows that changed.
    std::vector<std::int32_t> TakeLook();

    Te3ServerList fServers;
    std::shared_ptr<TCounts> fCounts;
    // The count asked for each server, by its ticket.
    std::map<const Te3ServerInfo*, std::uint64_t> fAsked;
    // The rows' programs as last told to the look beside the page, and the last look taken.
    std::uint64_t fRowsTold = 0;
    std::uint64_t fLookTaken = 0;
    std::int32_t fButtonsRow = -1;
    bool fFollowing = false;
    std::function<void(std::int32_t row)> fRowChanged;
};

// The system's grey-text colour.
// The width of a server list's state column: "Running" and "Em execução" on one line.
constexpr int kStatusColumnWidth = 85;
constexpr int kGrayTextColor = static_cast<int>(0xFF000011u);

}  // namespace tool
