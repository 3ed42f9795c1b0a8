// The tool's application object and its one session: the server forms it registers, the start
// of the program (splash, database connection, login, main window), the administrator login,
// the switch between the production and the demo database, and the end of the session.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FrmBackup.h"
#include "FrmTools.h"
#include "LibConst.h"
#include "LibDBBackup.h"
#include "LibExchange.h"
#include "LibHistory.h"
#include "LibLocks.h"
#include "LibOptions.h"
#include "LibServices.h"
#include "LibUsers.h"
#include "d3Database.h"
#include "d3DatabaseUse.h"
#include "g3Serv.h"

namespace tool {

// The user id of the built-in administrator; folder permissions apply only to other ids.
inline constexpr int kBuiltInUserId = 10001;

// The journal type texts of logins and logouts.
extern const char* const kJournalLoggedIn;   // type 0
extern const char* const kJournalLoggedOut;  // type 1

// The application object: dictionaries and the server forms of the tool.
class TExampleApplication : public g3::TServerApplication {
public:
    TExampleApplication();
    ~TExampleApplication() override;
    std::unique_ptr<g3::TServerUser> CreateUser() override;
};

// The export page's selection of rows, as the main window's Space key toggles it.
class ISelectedGridList {
public:
    virtual ~ISelectedGridList() = default;
    // Adds a row that is not selected, removes one that is.
    virtual void ToggleRow(int row) = 0;
};

// The session base: the user id and the export-complete message.
class TKYVUser : public g3::TServerUser {
public:
    TKYVUser();
    int UserId() const { return FUserId; }

    // Handler "ExportXmlToFileComplete".
    void ExportXmlToFileComplete(TKYVUser& session);

protected:
    int FUserId = kBuiltInUserId;
};

// The tool's session.
class TUser : public TKYVUser {
public:
    TUser();
    ~TUser() override;

    // ---- engine overrides ------------------------------------------------------------------
    void OnClientInit() override;
    void OnClientDone() override;
    std::string GetFormFileName(const std::string& name) override;
    std::string GetImageFileName(const std::string& name) override;

    // ---- handlers and operations -----------------------------------------------------------
    void ShowAccesForm(TUser& session);
    void ShowMainForm(TUser& session);
    void ShowHelp();
    // True when an administrator of that name exists and the password matches its digest.
    // Raises when the connection is not open.
    bool CheckAdminLogin(const std::string& userName, const std::string& password);
    bool HasFiledApplications(const std::string& databaseName);
    void UpdateImportFolderName();
    std::string GetLocalDir() const { return TempDir(); }

    // ---- the connection of the login -------------------------------------------------------
    // The program's start (or else the login window, once shown) begins connecting on a worker
    // thread (the embedded engine loads, the server is tried, the database opens, its login
    // setting is read), so that the login window is on screen at once and answers the user
    // meanwhile. Nothing else touches the connection
    // until FinishConnect has taken the worker's result.
    void BeginConnect();
    // True while the worker runs (begun, its result not yet taken).
    bool Connecting() const { return FConnectWorker.joinable(); }
    // Waits for the worker (or connects here when nothing was begun) and takes its result: the
    // options' login-required flag of the database. True when the session is connected and
    // its login setting could be read. After a failure (its reason in ConnectionError and the
    // logs) the next call connects again.
    bool FinishConnect();
    // Waits while the worker connects, woken the moment it has finished; once the wait has
    // lasted a few seconds by the clock, answers whom the connection waits for where processes
    // that hold the database are stopped (they hold what the engine needs and do not answer),
    // the worker going on. The holders are looked for only then, not while a connection simply
    // takes its time. Empty once the worker has finished (or none runs): FinishConnect then
    // takes its result at once.
    std::string WaitForConnection();
    // The message of a login that waits for the processes `holders` (described), which do not
    // answer: it may wait again or be cancelled.
    void ShowConnectionWait(const std::string& holders);
    // Why the last connection could not be made; empty after a success.
    const std::string& ConnectionError() const { return FConnectFailure; }
    // The message of a connection that could not be made, with its reason.
    void ShowConnectionError();
    // The session ends without waiting for a worker that still connects: it is left to finish
    // on its own and the session no longer touches the connection. Only for a process that ends
    // right after the session and shuts the database engine down first, which breaks the
    // worker's attach off (WaitForConnectWorkers then sees it end). A worker that has finished
    // is taken as FinishConnect takes it.
    void AbandonConnect();
    // While the login window waits for its user, the connection opened early is given up when a
    // job of another process needs the database alone (the window's handlers end the watch
    // first, and it is opened again for them; they watch again when they leave the user at the
    // window). Failures to watch are logged: the session then keeps its connection.
    void WatchEarlyConnection();
    // Ends the watch and, where the connection was given up, begins opening it again.
    void ResumeEarlyConnection();
    // The database the login window chose while connecting (demo or production); taken once.
    void ChooseDatabase(bool demo) { FChosenDemo = demo; }
    std::optional<bool> TakeChosenDatabase();

    // ---- state -----------------------------------------------------------------------------
    // Waits for the worker first when it still connects.
    d3::TLocalDataSet& Connection() {
        if (Connecting()) FinishConnect();
        return *FConnection;
    }
    TServiceDataList& ServiceList() { return *FServiceList; }
    TUsersDataList& UsersList() { return *FUsersList; }
    TLockDataList& LockList() { return *FLockList; }
    TBackupDataList& BackupList() { return *FBackupList; }
    // The state of the backup page, the log window and the emptying dialog, with the session's
    // pending result message.
    TBackupSession& BackupState() { return FBackupState; }
    THistoryServiceDataList& HistoryServerList() { return *FHistoryServerList; }
    THistoryDataList& JournalList() { return *FJournalList; }
    // The state of the export, import, folder, settings and live-update pages.
    TExchangeSession& Exchange() { return *FExchange; }
    // The main window's pages made so far and the page shown.
    TToolsSession& Tools() { return FTools; }
    TUserOptions& Options() { return *FOptions; }
    TLibConsts& Consts() { return *FConsts; }
    // The session's own temporary folder of the client session (with a trailing '/'); empty
    // before the client-init event and after the client-done event.
    const std::string& SessionTempDir() const { return FSessionTempDir; }
    bool LoggedIn = false;

    // Values of the settings page the windows show.
    std::string BackupDirectory;
    std::string ExportDirectory;
    std::string ImportDirectory;
    int ImportDestFolderId = -1;
    std::string ImportDestFolderName;
    std::string HelpLocation;
    // The export list is embedded in the main window's export page.
    bool ExportListEmbedded = false;
    // The export page's selection list; it toggles nothing while that page does not exist.
    std::shared_ptr<ISelectedGridList> SelectedGridList;

private:
    void RemoveSessionTempDir();
    void RemoveOptionFolders();

    // Shared with the lists and the pages that read the database.
    std::shared_ptr<d3::TLocalDataSet> FConnection;
    // Held while the connection opens early and while it is given up, so that one waits for the
    // other.
    std::shared_ptr<std::mutex> FEarlyLock = std::make_shared<std::mutex>();
    // The watch of the connection opened early, while the login window waits for its user.
    std::unique_ptr<d3::TUseAtLogin> FEarlyUse;
    // What a connecting worker found; shared with it, so that a worker left running at the end
    // never writes into a session that is gone.
    struct TConnectOutcome {
        bool LoginRequired = false;
        std::string Error;
        std::atomic<bool> Done{false};  // the worker has finished (it may not be joined yet)
        // Done is set under Lock and Finished wakes whoever waits for it (WaitForConnection).
        std::mutex Lock;
        std::condition_variable Finished;
        // The session no longer wants the result (AbandonConnect): once the database is open the
        // worker closes it without reading anything.
        std::atomic<bool> Abandoned{false};
    };
    // The worker of BeginConnect and what it found (read only after it has been joined).
    std::thread FConnectWorker;
    std::shared_ptr<TConnectOutcome> FConnectOutcome;
    bool FConnectBegun = false;
    bool FConnectResultPending = false;
    bool FConnectAbandoned = false;
    std::string FConnectFailure;
    // The instances found holding the database while the connection waited for it.
    std::vector<d3::TDatabaseHolder> FHoldersSeen;
    std::optional<bool> FChosenDemo;
    bool FLoginWindowBuilt = false;
    std::unique_ptr<TServiceDataList> FServiceList;
    std::shared_ptr<TUsersDataList> FUsersList;
    std::unique_ptr<TLockDataList> FLockList;
    std::shared_ptr<TBackupDataList> FBackupList;
    std::unique_ptr<THistoryServiceDataList> FHistoryServerList;
    std::unique_ptr<THistoryDataList> FJournalList;
    TBackupSession FBackupState;
    std::shared_ptr<TExchangeSession> FExchange;
    TToolsSession FTools;
    std::unique_ptr<TUserOptions> FOptions;
    std::unique_ptr<TLibConsts> FConsts;
    std::string FSessionTempDir;
    bool FOptionFoldersRemoved = false;  // once, at the session's end
    // The session as the look-up of the words said below it knows it (u3::Word), on any thread;
    // emptied under its lock when the session ends, so that a worker left running never asks a
    // session that is gone.
    struct TWordSource {
        std::mutex Lock;
        TUser* Session = nullptr;
    };
    std::shared_ptr<TWordSource> FWords = std::make_shared<TWordSource>();
};

// The folder path of a folder of the forms database, from the topmost folder down to the given
// one, joined by "\"; empty when the id names no folder. A parent chain that loops back ends at
// the first folder met twice.
std::string GetFolderPath(TUser& session, int id);

// Moves the connection between the production and the demo database (only from one known name
// to the other). An open connection is opened again on the new database and the options' login
// and rights flags are read from it; when the new database cannot be opened, the connection goes
// back to the database it had and the error is raised.
void SwitchDatabase(d3::TLocalDataSet& connection, bool demo, TUserOptions& options);

// The login's digest check of one stored digest ("UP", raw bytes) against a typed password: an
// empty stored digest accepts only an empty password; otherwise the SHA-1 digest of the
// password's Windows-1252 bytes must equal the first 20 stored bytes (compared in constant
// time). A password that Windows-1252 cannot hold never matches.
bool CheckPasswordDigest(const std::string& storedDigest, bool storedNull,
                         const std::string& password);
// The stored form of a password: the raw SHA-1 digest of its Windows-1252 bytes; empty when
// Windows-1252 cannot hold it.
std::string PasswordDigest(const std::string& password);

// The connecting workers of sessions that were left running (AbandonConnect) and still work in
// the database engine: a process must not run its static clean-up, which unloads the engine,
// before they are done. Each has closed its database when it counts itself out.
int ConnectWorkersRunning();
// Waits up to `timeoutMs` for those workers to end (the last one out wakes the wait); false when
// some still run.
bool WaitForConnectWorkers(int timeoutMs);

// The process's application object and session, as the application module creates them at start
// and frees them at the end. With `abandonConnect`, the session's end does not wait for a
// connection still being made (see AbandonConnect).
void CreateApplicationModule(bool abandonConnect = false);
void FreeApplicationModule();
TExampleApplication* Application();
TUser* Session();

// True when a resource name is a plain file name (no folder separator, no "..").
bool IsPlainResourceName(const std::string& name);

}  // namespace tool
