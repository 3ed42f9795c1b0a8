// The tool's application object and session: start chain, login, database switch, end.
#include "GUIUser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <stdexcept>

#include "DLExport.h"
#include "FM3Access_p.h"
#include "FM3ExportsXml.h"
#include "FM3Folders.h"
#include "FrmAbout_p.h"
#include "FrmApplUsers.h"
#include "FrmEmptyDB.h"
#include "FrmExport.h"
#include "FrmHistory.h"
#include "FrmImport.h"
#include "FrmLiveUpdate.h"
#include "FrmLog.h"
#include "FrmServices.h"
#include "FrmSettings.h"
#include "FrmTools.h"
#include "FrmUnlock.h"
#include "g3ClientConsts.h"
#include "g3LangFront.h"
#include "g3Paths.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3SHA1.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3Utils.h"
#include "u3Words.h"

namespace tool {

const char* const kJournalLoggedIn = "Logged in";
const char* const kJournalLoggedOut = "Logged out";

namespace {

TExampleApplication* gApplication = nullptr;
std::unique_ptr<TUser> gSession;
// The session's end leaves a connection still being made (the process ends with it).
bool gAbandonConnect = false;

// The connecting workers that run, counted under a lock; the last one out wakes whoever waits
// for them (WaitForConnectWorkers).
struct TConnectWorkers {
    std::mutex Lock;
    std::condition_variable Ended;
    int Running = 0;

    void CountIn() {
        std::lock_guard<std::mutex> g(Lock);
        ++Running;
    }
    void CountOut() {
        {
            std::lock_guard<std::mutex> g(Lock);
            --Running;
        }
        Ended.notify_all();
    }
};

// Never destroyed: a worker left running may count itself out while the process ends.
TConnectWorkers& ConnectWorkers() {
    static TConnectWorkers* const workers = new TConnectWorkers();
    return *workers;
}

// A value of the start-up configuration's [Location] with '\' read as '/'.
std::string LocationValue(const std::string& key, const std::string& def) {
    return g3::NativePath(u3::ReadIniString(g3::GetConfigFileName(), "Location", key, def));
}

// The six location values of the settings page: directories, import destination, help.
void LoadLocationSettings(TUser& session) {
    std::string data = g3::GetDataDir();
    session.BackupDirectory = LocationValue("Backup", data);
    session.ExportDirectory = LocationValue("Export", data);
    session.ImportDirectory = LocationValue("Import", data);
    session.ImportDestFolderId = u3::StrToIntDef(
        u3::ReadIniString(g3::GetConfigFileName(), "Location", "ImportDestFolderID", "50003"),
        50003);
    session.ImportDestFolderName = u3::ReadIniString(g3::GetConfigFileName(), "Location",
                                                     "ImportDestFolderName", "Pasta Padr\u00e3o");
    session.HelpLocation = u3::ReadIniString(g3::GetConfigFileName(), "Help", "pt", "");
}

// True when `dir` is a folder strictly inside the temporary folder of the installation (so
// never empty, never a root, never the temporary folder itself) and is no symbolic link.
bool IsOwnTempFolder(const std::string& dir) {
    std::string path = u3::ExcludeSlash(dir);
    std::string temp = u3::ExcludeSlash(g3::GetTempDir());
    if (path.empty() || temp.empty() || path == "/") return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
    // Strictly inside (never the folder itself), each path resolved once.
    return g3::IsPathInside(path, temp);
}

// Reads a Boolean start parameter the way the engine reads Boolean inputs; raises on any
// other text.
bool StartParamBool(const std::string& text) {
    std::string t = u3::UpperCase(u3::Trim(text));
    if (t == "1" || t == "TRUE" || t == "-1") return true;
    if (t == "0" || t == "FALSE") return false;
    throw std::invalid_argument("'" + text + "' is not a valid boolean value");
}

bool HasStartParam(g3::TServerUser& session, const std::string& name) {
    for (const std::string& line : session.StartParams()) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && u3::SameText(line.substr(0, eq), name)) return true;
    }
    return false;
}

}  // namespace

bool IsPlainResourceName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    return name.find('\0') == std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// Application object

TExampleApplication::TExampleApplication() {
    InitLanguages();
    std::string exeName = u3::ExtractFileName(u3::GetExeFileName());
    std::string dict1 = g3::GetConfigDir() + u3::ChangeFileExt(exeName, ".lgf");
    if (u3::FileExists(dict1)) {
        try {
            SetLanguageFile(dict1);
        } catch (...) {
        }
    }
    std::string suite = g3::GetFMConfigFile();
    if (!suite.empty()) {
        std::string dict2 = u3::ExtractFilePath(suite) + "e3db.lgf";
        if (u3::FileExists(dict2)) {
            try {
                SetLanguageFile(dict2);
            } catch (...) {
            }
        }
    }
    // The server forms, in the order the engine searches them.
    auto user = [](g3::TServerUser& s) { return dynamic_cast<TUser*>(&s); };
    auto backupState = [user](g3::TServerUser& s) -> TBackupSession* {
        TUser* u = user(s);
        return u ? &u->BackupState() : nullptr;
    };
    auto exchange = [user](g3::TServerUser& s) -> TExchangeSession* {
        TUser* u = user(s);
        return u ? &u->Exchange() : nullptr;
    };
    AddForm<TFormAbout>("FormAbout");
    AddForm<TFormAccess>("FMFrmAccess");
    AddForm<TFormTools>("FormTools");
    AddForm<TFormBackup>("FormBackup", backupState);
    AddForm<TFormLog>("FormLog", backupState);
    AddForm<TFormExport>("FormExport", exchange);
    AddForm<TFormExportsXml>("FMFrmExportsXml", exchange);
    AddForm<TFormServices>("FormServices", [user](g3::TServerUser& s) -> TServiceDataList* {
        TUser* u = user(s);
        return u ? &u->ServiceList() : nullptr;
    });
    AddForm<TFormApplUsers>("FormApplUsers", [user](g3::TServerUser& s) -> TUsersDataList* {
        TUser* u = user(s);
        return u ? &u->UsersList() : nullptr;
    });
    AddForm<TFormUnlock>("FormUnlock", [user](g3::TServerUser& s) -> TLockDataList* {
        TUser* u = user(s);
        return u ? &u->LockList() : nullptr;
    });
    AddForm<TFormHistory>("FormHistory", [user](g3::TServerUser& s) {
        TUser* u = user(s);
        return u ? THistoryLists{&u->HistoryServerList(), &u->JournalList()} : THistoryLists{};
    });
    AddForm<TFormSettings>("FormSettings", exchange);
    AddForm<TFormEmptyDB>("FormEmptyDB", backupState);
    AddForm<TFormImport>("FormImport", exchange);
    AddForm<TFormFolders>("FMFrmFolders", exchange);
    AddForm<TFormLiveUpdate>("FormLiveUpdate", exchange);
}

TExampleApplication::~TExampleApplication() {
    try {
        DoneLanguages();
    } catch (...) {
    }
}

std::unique_ptr<g3::TServerUser> TExampleApplication::CreateUser() {
    return std::make_unique<TUser>();
}

// ---------------------------------------------------------------------------------------------
// Session base

TKYVUser::TKYVUser() {
    FUserId = kBuiltInUserId;
    RegisterProcedure("ExportXmlToFileComplete", &TKYVUser::ExportXmlToFileComplete, this);
}

void TKYVUser::ExportXmlToFileComplete(TKYVUser& session) {
    if (GetInputBoolean(g3::client::InModalResult))
        ShowMessage("KYVUser.ExportXmlToFileComplete.Complete", "Information", "Export complete",
                    "0", "&OK", "", 15);
    else
        ShowMessage("KYVUser.ExportXmlToFileComplete.Error", "Information",
                    "Export failed. Disk full or write-protected.", "0", "&OK", "", 15);
}

// ---------------------------------------------------------------------------------------------
// Session

namespace {

// The export page's applications list, while the page and the session's exchange state exist.
class TExportSelection : public ISelectedGridList {
public:
    explicit TExportSelection(std::weak_ptr<TExchangeSession> x) : FX(std::move(x)) {}
    void ToggleRow(int row) override {
        const std::shared_ptr<TExchangeSession> x = FX.lock();
        if (x && x->Selected) x->Selected->ToggleRow(row);
    }

private:
    std::weak_ptr<TExchangeSession> FX;
};

}  // namespace

TUser::TUser() {
    // The reasons the database layer and the jobs give (refusals, errors) in the session's
    // language.
    FWords->Session = this;
    u3::SetWordLookup([words = FWords](const std::string& key, const std::string& text) {
        const std::lock_guard<std::mutex> guard(words->Lock);
        return words->Session ? words->Session->DictionaryWord(key, text) : text;
    });
    RegisterProcedure("ShowMainForm", &TUser::ShowMainForm, this);
    RegisterProcedure("ShowAccesForm", &TUser::ShowAccesForm, this);
    LoadLocationSettings(*this);
    FOptions = std::make_unique<TUserOptions>(this);
    FConsts = std::make_unique<TLibConsts>();
    FConsts->Load(*this);
    FOptions->BaseFolder = TempDir();
    FOptions->ConnectionDatabaseName = [this] {
        return FConnection ? FConnection->DatabaseName : std::string();
    };
    try {
        FOptions->Load();
    } catch (const std::exception& e) {
        Log(1, "TUserOptions.Load: " + std::string(e.what()));
    }
    FConnection = std::make_shared<d3::TLocalDataSet>();
    FServiceList = std::make_unique<TServiceDataList>(*this);
    FBackupList = std::make_shared<TBackupDataList>(*this, BackupDirectory);
    FUsersList = std::make_shared<TUsersDataList>(*this);
    FLockList = std::make_unique<TLockDataList>(*this, FConnection);
    FHistoryServerList = std::make_unique<THistoryServiceDataList>(*this);
    FJournalList = std::make_unique<THistoryDataList>(*this, FConnection);
    FBackupState.Backups = FBackupList;
    FBackupState.Users = FUsersList;
    FBackupState.Connection = FConnection;
    FBackupState.BackupDirectory = [this] { return BackupDirectory; };
    FBackupState.LocalDir = [this] { return GetLocalDir(); };
    FBackupState.HasFiledApplications = [this](const std::string& name) {
        return HasFiledApplications(name);
    };
    FExchange = std::make_shared<TExchangeSession>(*this);
    FExchange->Db = FConnection.get();
    FExchange->Options = FOptions.get();
    FExchange->Consts = FConsts.get();
    FExchange->UserID = FUserId;
    FExchange->Settings.BackupDirectory = BackupDirectory;
    FExchange->Settings.ExportDirectory = ExportDirectory;
    FExchange->Settings.ImportDirectory = ImportDirectory;
    FExchange->Settings.ImportDestFolderID = ImportDestFolderId;
    FExchange->Settings.ImportDestFolderName = ImportDestFolderName;
    FExchange->Settings.HelpLocation = HelpLocation;
    FExchange->OnBackupDirectory = [this](const std::string& dir) { BackupDirectory = dir; };
    SelectedGridList = std::make_shared<TExportSelection>(FExchange);
    // The main window shows the directories and the import folder the settings page saved.
    FExchange->OnLocationSettings = [this](const TLocationSettings& l) {
        BackupDirectory = l.BackupDirectory;
        ExportDirectory = l.ExportDirectory;
        ImportDirectory = l.ImportDirectory;
        ImportDestFolderId = l.ImportDestFolderID;
        ImportDestFolderName = l.ImportDestFolderName;
    };
    FConnection->DatabaseName = d3::DatabaseSettings::Get().ProductionDatabaseName;
    FSessionTempDir.clear();
    FUserId = kBuiltInUserId;
}

TUser::~TUser() {
    {
        const std::lock_guard<std::mutex> guard(FWords->Lock);
        FWords->Session = nullptr;
    }
    FEarlyUse.reset();
    if (gAbandonConnect) AbandonConnect();
    if (FConnectWorker.joinable()) FConnectWorker.join();
    RemoveOptionFolders();
    RemoveSessionTempDir();
    SelectedGridList.reset();
    FExchange.reset();
    FConsts.reset();
    FBackupState = TBackupSession();
    FJournalList.reset();
    FHistoryServerList.reset();
    FServiceList.reset();
    FBackupList.reset();
    FUsersList.reset();
    FLockList.reset();
    try {
        // An abandoned worker still holds the connection (and its lock) and closes nothing.
        if (FConnection && !FConnectAbandoned) FConnection->Disconnect();
    } catch (...) {
    }
    FConnection.reset();
    FOptions.reset();
}

void TUser::RemoveOptionFolders() {
    try {
        if (!FOptions || FOptionFoldersRemoved) return;
        FOptionFoldersRemoved = true;
        const std::string base = u3::ExcludeSlash(FOptions->BaseFolder);
        for (const std::string& dir : {FOptions->DatabaseFolder, FOptions->WorkFolder}) {
            // Only folders of this session's own temporary folder.
            if (dir.empty() || base.empty() || !g3::IsPathInside(dir, base)) continue;
            if (u3::DirectoryExists(dir)) u3::DeleteDirectory(dir, true);
        }
        std::string parent = u3::ExcludeSlash(u3::ExtractFilePath(FOptions->WorkFolder));
        if (!parent.empty() && parent == base && IsOwnTempFolder(parent))
            ::rmdir(parent.c_str());  // only when empty
    } catch (...) {
    }
}

void TUser::RemoveSessionTempDir() {
    if (FSessionTempDir.empty()) return;
    std::string dir = FSessionTempDir;
    FSessionTempDir.clear();
    if (!IsOwnTempFolder(dir)) {
        Log(1,
            "The temporary folder " + dir + " is not removed: it lies outside " + g3::GetTempDir());
        return;
    }
    u3::DeleteFilesByMask(u3::IncludeSlash(dir) + "*.*");
    ::rmdir(u3::ExcludeSlash(dir).c_str());  // a folder that still holds folders stays
}

void TUser::OnClientInit() {
    g3::TServerUser::OnClientInit();
    SetOutput(g3::client::CreateFormModal, g3::TVariant{std::string("FrmTools"), "FormTools"});
    SetOutput("FormTools.Caption",
              DictionaryWord("GUIUser.Client.Title.1", "Cobaltrine Server Manager"));
    if (StartParams().empty()) {
        SetOutput(g3::client::CreateFormModal,
                  g3::TVariant{std::string("FrmSplash"), "FormSplash"});
        const std::string code = u3::LowerCase(g3::LanguageCodeOfIndex(Language()));
        const char* picture = "splash_pt";
        if (code == "en")
            picture = "splash_en";
        else if (code == "de")
            picture = "splash_de";
        else if (code == "fr")
            picture = "splash_fr";
        SetOutput("FormSplash.imgSplashHeader.Picture", std::string(picture));
        SetOutput("FormSplash.imgSplashHeader.Visible", true);
        SetOutput("FormSplash._Show", std::string());
    }
    std::string dir = u3::CreateUniqueTempDir(g3::GetTempDir());
    FSessionTempDir = dir.empty() ? std::string() : u3::IncludeSlash(dir);
    SetOutput(g3::client::Callback, std::string("ShowAccesForm"));
}

void TUser::BeginConnect() {
    if (FConnectBegun) return;
    FConnectBegun = true;
    FConnectResultPending = true;
    auto outcome = std::make_shared<TConnectOutcome>();
    FConnectOutcome = outcome;
    auto connect = [](d3::TLocalDataSet& connection, TConnectOutcome& outcome) {
        try {
            if (connection.Connect()) {
                if (!outcome.Abandoned) outcome.LoginRequired = connection.LoginEnabled();
            } else {
                outcome.Error = connection.LastConnectError().empty()
                                    ? std::string("the database could not be opened")
                                    : connection.LastConnectError();
            }
        } catch (const std::exception& e) {
            // Connected, but the account may not read the users: as unusable as no connection.
            outcome.Error = e.what();
        }
    };
    ConnectWorkers().CountIn();
    try {
        // The worker holds what it uses, so that it may outlive the session (AbandonConnect).
        // Its reference to the connection goes before it counts itself out: where the session
        // is gone that reference is the last one and closes the database, which must be over
        // before the process may end.
        FConnectWorker = std::thread([connect, outcome, connection = FConnection,
                                      early = FEarlyLock]() mutable {
            {
                const std::lock_guard<std::mutex> guard(*early);
                connect(*connection, *outcome);
            }
            {
                const std::lock_guard<std::mutex> done(outcome->Lock);
                outcome->Done = true;
            }
            outcome->Finished.notify_all();
            connection.reset();
            outcome.reset();
            ConnectWorkers().CountOut();
        });
    } catch (const std::system_error&) {
        ConnectWorkers().CountOut();
        connect(*FConnection, *outcome);  // no thread to be had: the connection is made here
        outcome->Done = true;
    }
}

bool TUser::FinishConnect() {
    BeginConnect();
    if (FConnectWorker.joinable()) FConnectWorker.join();
    if (!FConnectResultPending) return FConnection->ConnectedOnce;
    FConnectResultPending = false;
    const std::shared_ptr<TConnectOutcome> outcome = std::move(FConnectOutcome);
    if (!outcome->Error.empty()) {
        FConnectFailure = outcome->Error;
        const std::string line = "Cannot connect to the database " + FConnection->DatabaseName +
                                 ": " + FConnectFailure;
        Log(1, "ShowAccesForm: " + line);
        u3::LogErrorIn("TUser.FinishConnect", line);
        FConnection->Disconnect();
        FConnection->ConnectedOnce = false;
        // The next attempt (the next OK of the login window) connects again.
        FConnectBegun = false;
        return false;
    }
    FConnectFailure.clear();
    if (FConnection->ConnectedOnce) FOptions->LoginRequired = outcome->LoginRequired;
    return FConnection->ConnectedOnce;
}

void TUser::AbandonConnect() {
    if (!FConnectWorker.joinable()) return;
    if (FConnectOutcome && FConnectOutcome->Done) {
        FinishConnect();
        return;
    }
    Log(2, "The session ends while its database still opens; it is not waited for");
    if (FConnectOutcome) FConnectOutcome->Abandoned = true;
    FConnectWorker.detach();
    FConnectResultPending = false;
    FConnectOutcome.reset();
    FConnectAbandoned = true;
}

std::string TUser::WaitForConnection() {
    // After a few seconds the stopped holders are looked for, each time the wait wakes.
    constexpr std::uint64_t kTellAfterMs = 3000;
    constexpr std::uint32_t kLookEveryMs = 50;
    const std::uint64_t start = u3::Clock().TickMs();
    const std::shared_ptr<TConnectOutcome> outcome = FConnectOutcome;
    while (FConnectWorker.joinable() && outcome && !outcome->Done) {
        if (u3::Clock().TickMs() - start >= kTellAfterMs) {
            // The instances found holding the database are kept in mind: one that ends while
            // the connection waits (killed, and not yet collected by its parent) leaves no
            // mark, but its locks in the engine's table, which keep the connection waiting as
            // long.
            for (const d3::TDatabaseHolder& h : d3::HoldersOf(FConnection->DatabaseName))
                if (std::none_of(FHoldersSeen.begin(), FHoldersSeen.end(),
                                 [&h](const d3::TDatabaseHolder& s) { return s.Pid == h.Pid; }))
                    FHoldersSeen.push_back(h);
            const std::string names = d3::DescribeHolders(
                d3::StoppedHoldersOf(FConnection->DatabaseName, FHoldersSeen));
            if (!names.empty()) {
                Log(1, "The login waits for the database " + FConnection->DatabaseName +
                           ", held by " + names);
                return names;
            }
        }
        // Woken by the worker's end; between wakes the window gets its pulse (it paints).
        {
            std::unique_lock<std::mutex> lock(outcome->Lock);
            outcome->Finished.wait_for(lock, std::chrono::milliseconds(kLookEveryMs),
                                       [&outcome] { return outcome->Done.load(); });
        }
        if (!outcome->Done) u3::WaitPulse();
    }
    return {};
}

void TUser::ShowConnectionWait(const std::string& holders) {
    const std::string text = u3::ReplaceAll(
        u3::ReplaceAll(DictionaryWord("GUIUser.ConnectionWaits",
                                      "The database %1 cannot be opened while %2 holds it. The "
                                      "login waits for it: press OK to wait on, or Cancel to "
                                      "leave (nothing is lost)."),
                       "%1", FConnection->DatabaseName),
        "%2", holders);
    ShowMessage("ConnectionWaits", "Warning", text, "0", "&OK", "", 15 & ~2);
}

void TUser::ShowConnectionError() {
    std::string text = DictionaryWord("MSG.DatabaseErrorMessage",
                                      "Database error: Cannot connect to database.");
    if (!FConnectFailure.empty()) text += "\r\n\r\n" + FConnectFailure;
    // The text is translated above (with the reason added), the title and the button here.
    ShowMessage("DatabaseErrorMessage", "Error", text, "0", "&OK", "", 15 & ~2);
}

void TUser::WatchEarlyConnection() {
    if (LoggedIn || FEarlyUse || FConnectAbandoned) return;
    try {
        FEarlyUse = std::make_unique<d3::TUseAtLogin>(
            FConnection->DatabaseName, [connection = FConnection, early = FEarlyLock] {
                // Once the connection is open (or has failed to open), it closes.
                const std::lock_guard<std::mutex> guard(*early);
                connection->Disconnect();
                u3::AppLogger().Log(2,
                                    "The database " + connection->DatabaseName +
                                        " is closed while the login window waits: a job of "
                                        "another process needs it alone");
            });
    } catch (const std::exception& e) {
        Log(1, std::string("The connection of the login window is kept: ") + e.what());
    }
}

void TUser::ResumeEarlyConnection() {
    if (!FEarlyUse) return;
    const bool gaveUp = FEarlyUse->End();
    FEarlyUse.reset();
    if (!gaveUp) return;
    // The result of the first opening is taken (its options read), then it opens again.
    if (Connecting()) FinishConnect();
    FConnectBegun = false;
    BeginConnect();
}

std::optional<bool> TUser::TakeChosenDatabase() {
    std::optional<bool> chosen = FChosenDemo;
    FChosenDemo.reset();
    return chosen;
}

void TUser::ShowAccesForm(TUser&) {
    // The login window shows first; the session connects while it waits for the user (its show
    // event begins the connection) and the login check waits for the connection.
    int user = 0;
    if (HasStartParam(*this, "user")) user = u3::StrToInt(u3::Trim(StartParam("user")));
    LoggedIn = false;
    if (user == kBuiltInUserId) {
        // The built-in user skips the login only where the database asks for none; where logins
        // are required it logs in like anybody else.
        if (!FinishConnect()) {
            ShowConnectionError();
            return;
        }
        if (!FOptions->LoginRequired) {
            SetOutput(g3::client::CreateFormModal,
                      g3::TVariant{std::string("FMAccess"), "FMFrmAccess"});
            FLoginWindowBuilt = true;
            LoggedIn = true;
            std::string demoText = StartParam("demo");
            bool demo = false;
            if (HasStartParam(*this, "demo")) demo = StartParamBool(demoText);
            if (demo) SwitchDatabase(*FConnection, true, *FOptions);
            SetOutput(g3::client::Callback, std::string("ShowMainForm"));
            return;
        }
    }
    SetOutput(g3::client::CreateFormModal, g3::TVariant{std::string("FMAccess"), "FMFrmAccess"});
    FLoginWindowBuilt = true;
    SetOutput("FMFrmAccess.Caption", DictionaryWord("GUIUser.ShowAccesForm.FMFrmAccess.Caption",
                                                    "Cobaltrine Server Manager"));
    SetOutput("FMFrmAccess.rbnProduction.Checked", std::string("True"));
    SetOutput("FMFrmAccess.rbnProduction.Enabled", std::string("True"));
    SetOutput("FMFrmAccess.rbnDemo.Enabled", std::string("True"));
    SetOutput("FMFrmAccess.lblTop.Caption",
              DictionaryWord("GUIUser.ShowAccesForm.lblTop.Caption", "Login"));
    SetOutput("FMFrmAccess._ShowModal", std::string("ShowMainForm"));
}

void TUser::ShowMainForm(TUser&) {
    if (!LoggedIn) return;
    // The first page is selected (built, refreshed) once the login is done, not before the
    // login window.
    SetOutput("nvbMain._ClickLookBar", g3::TVariant{0, 0});
    SetOutput(g3::client::Title,
              DictionaryWord("GUIUser.Client.Title.2", "Cobaltrine Server Manager"));
    SetOutput("FormTools._ShowModal", std::string());
}

void TUser::OnClientDone() {
    if (FEarlyUse) {
        FEarlyUse->End();
        FEarlyUse.reset();
    }
    if (StartParams().empty()) SetOutput("FormSplash._Free", std::string());
    // A connection still being made (the login window was closed meanwhile) ends first, or,
    // where the process ends with the session, is not waited for.
    if (Connecting()) {
        if (gAbandonConnect)
            AbandonConnect();
        else
            FinishConnect();
    }
    // The login window is built before the connection is known, so it goes whenever it was
    // built.
    if (FLoginWindowBuilt) {
        SetOutput("FMFrmAccess._Free", std::string());
        FLoginWindowBuilt = false;
    }
    // Where the process ends with the session (its windows gone), the database closes on a
    // thread of its own while the session's folders go here; a failure of the close is raised
    // as it would be here.
    std::thread closer;
    std::exception_ptr closeFailure;
    struct TJoinAtEnd {
        std::thread& Thread;
        ~TJoinAtEnd() {
            if (Thread.joinable()) Thread.join();
        }
    } joinCloser{closer};
    if (FConnection->ConnectedOnce && !FConnectAbandoned) {
        if (gAbandonConnect) {
            try {
                closer = std::thread([connection = FConnection, &closeFailure] {
                    try {
                        connection->Disconnect();
                    } catch (...) {
                        closeFailure = std::current_exception();
                    }
                });
            } catch (const std::system_error&) {
                // no thread to be had: it closes here
            }
        }
        if (!closer.joinable()) FConnection->Disconnect();
    }
    SetOutput("FormTools._Free", std::string());
    RemoveSessionTempDir();
    if (closer.joinable()) {
        RemoveOptionFolders();
        closer.join();
        if (closeFailure) std::rethrow_exception(closeFailure);
    }
    // The designated states are saved from the live-update page; a page never shown has nothing
    // to save (and must not overwrite what was saved before).
    if (FTools.PageBuilt(kLiveUpdatePage))
        SetOutput(g3::client::Callback, std::string("FormLiveUpdate_SaveCountryList"));
    g3::TServerUser::OnClientDone();
}

std::string TUser::GetFormFileName(const std::string& name) {
    if (!IsPlainResourceName(name)) return std::string();
    std::string path = g3::GetConfigDir() + "tfm/" + name + ".tfm";
    return u3::FileExists(path) ? path : std::string();
}

std::string TUser::GetImageFileName(const std::string& name) {
    if (!IsPlainResourceName(name)) return std::string();
    std::string path = g3::GetConfigDir() + "images/" + name + ".png";
    return u3::FileExists(path) ? path : std::string();
}

void TUser::ShowHelp() {
    std::string help = u3::Trim(HelpLocation);
    if (!help.empty()) SetOutput(g3::client::StartURL, HelpLocation);
}

bool TUser::CheckAdminLogin(const std::string& userName, const std::string& password) {
    if (!Connection().Connected())
        throw std::runtime_error("Logical error: the login is checked without a connection");
    auto q = FConnection->NewQuery();
    q->SetSQLText(
        "SELECT * FROM EUsers WHERE (UTYPE = 4) AND (UDISABLED <> 1) AND UID IN (SELECT UID FROM "
        "UInherit WHERE UIDP = 30000)");
    q->Open();
    bool result = false;
    while (!q->Eof()) {
        if (q->FieldByName("UNAME").AsString() == userName) {
            d3::TField& up = q->FieldByName("UP");
            result = CheckPasswordDigest(up.IsNull() ? std::string() : up.AsString(), up.IsNull(),
                                         password);
        }
        q->Next();
    }
    q->Close();
    return result;
}

std::string PasswordDigest(const std::string& password) {
    if (password.find('\0') != std::string::npos) return std::string();
    std::string bytes = u3::Utf8ToCp1252(password, '\0');
    if (bytes.find('\0') != std::string::npos) return std::string();
    return u3::SHA1OfString(bytes);
}

bool CheckPasswordDigest(const std::string& storedDigest, bool storedNull,
                         const std::string& password) {
    if (storedNull || storedDigest.empty()) return password.empty();
    std::string digest = PasswordDigest(password);
    if (digest.size() != u3::SHA1DigestSize || storedDigest.size() < u3::SHA1DigestSize)
        return false;
    // Every byte is compared, whatever the first difference.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < u3::SHA1DigestSize; ++i)
        diff = diff | static_cast<unsigned char>(digest[i] ^ storedDigest[i]);
    return diff == 0;
}

void SwitchDatabase(d3::TLocalDataSet& connection, bool demo, TUserOptions& options) {
    const d3::DatabaseSettings& names = d3::DatabaseSettings::Get();
    if (demo && connection.DatabaseName != names.ProductionDatabaseName) return;
    if (!demo && connection.DatabaseName != names.DemoDatabaseName) return;
    bool wasOpen = connection.Connected();
    std::string previous = connection.DatabaseName;
    connection.Disconnect();
    connection.ConnectedOnce = false;
    connection.DatabaseName = demo ? names.DemoDatabaseName : names.ProductionDatabaseName;
    if (!wasOpen) return;
    if (!connection.Connect()) {
        // Back to the database the session had, so that it stays usable.
        std::string failed = connection.DatabaseName;
        connection.Disconnect();
        connection.ConnectedOnce = false;
        connection.DatabaseName = previous;
        if (connection.Connect()) {
            options.LoginRequired = connection.LoginEnabled();
            options.RightsEnabled = connection.RightsEnabled();
        }
        throw std::runtime_error("Cannot connect to the database " + failed);
    }
    options.LoginRequired = connection.LoginEnabled();
    options.RightsEnabled = connection.RightsEnabled();
}

bool TUser::HasFiledApplications(const std::string& databaseName) {
    d3::TLocalDataSet& db = Connection();
    bool switched = false;
    std::string oldName;
    if (!db.Connected() && db.DatabaseName != databaseName) {
        oldName = db.DatabaseName;
        db.DatabaseName = databaseName;
        db.ConnectedOnce = false;
        db.Connect();
        switched = true;
    }
    // The connection goes back to its database also when the count fails.
    struct TRestore {
        d3::TLocalDataSet& Db;
        bool Switched;
        const std::string& Old;
        ~TRestore() {
            if (!Switched) return;
            try {
                Db.Disconnect();
                Db.DatabaseName = Old;
                Db.ConnectedOnce = false;
                Db.Connect();
            } catch (...) {
            }
        }
    } restore{db, switched, oldName};

    std::string codes;
    for (int i = 0; i < FOptions->ProcedureCount(); ++i) {
        if (TOptionsItem* item = FOptions->GetProcedure(i)) {
            if (!codes.empty()) codes += ", ";
            codes += std::to_string(item->FormCode());
        }
    }
    if (codes.empty()) codes = "0";
    auto q = db.NewQuery();
    q->SetSQLText(std::string("SELECT Count(*) ") + " FROM PatAppl p, Forms f " +
                  " WHERE f.ApplSeqNo = p.ApplSeqNo AND " + "   f.FolderID <> " +
                  std::to_string(50001) + " AND " + "   NOT (p.FormAppl*100 + f.FormTyp IN (" +
                  codes + ")) AND " + "   p.AppStatus IN ('F', 'R', 'C', 'S') ");
    q->Open();
    int count = q->Fields(0).AsInteger();
    q->Close();
    return count > 0;
}

std::string GetFolderPath(TUser& session, int id) {
    std::string path;
    auto q = session.Connection().NewQuery();
    q->SetSQLText("SELECT UName, UIDParent FROM EUsers WHERE UID = :UID");
    std::set<int> seen;
    while (id > 0) {
        if (!seen.insert(id).second) {
            session.Log(
                1, "GetFolderPath: the parents of folder " + std::to_string(id) + " form a cycle");
            break;
        }
        q->ParamByName("UID").SetValue(d3::Value(id));
        q->Open();
        id = 0;
        if (!q->Eof()) {
            std::string name = q->FieldByName("UName").AsString();
            path = path.empty() ? name : name + "\\" + path;
            id = q->FieldByName("UIDParent").AsInteger();
        }
        q->Close();
    }
    return path;
}

void TUser::UpdateImportFolderName() {
    std::string path = GetFolderPath(*this, ImportDestFolderId);
    if (path.empty()) {
        ImportDestFolderId = -1;
        ImportDestFolderName.clear();
    } else {
        ImportDestFolderName = path;
    }
}

// ---------------------------------------------------------------------------------------------
// Module

int ConnectWorkersRunning() {
    TConnectWorkers& workers = ConnectWorkers();
    std::lock_guard<std::mutex> g(workers.Lock);
    return workers.Running;
}

bool WaitForConnectWorkers(int timeoutMs) {
    TConnectWorkers& workers = ConnectWorkers();
    std::unique_lock<std::mutex> g(workers.Lock);
    return workers.Ended.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                  [&] { return workers.Running == 0; });
}

void CreateApplicationModule(bool abandonConnect) {
    gAbandonConnect = abandonConnect;
    if (gApplication) return;
    gApplication = new TExampleApplication();
    g3::SetServerApplication(gApplication);
    gSession = std::make_unique<TUser>();
    gSession->ReadLocalID();
}

void FreeApplicationModule() {
    gSession.reset();
    if (gApplication) {
        g3::SetServerApplication(nullptr);
        delete gApplication;
        gApplication = nullptr;
    }
}

TExampleApplication* Application() {
    return gApplication;
}

TUser* Session() {
    return gSession.get();
}

}  // namespace tool
