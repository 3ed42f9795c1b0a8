// Handlers of the log window: the backup run and the restore run.
#include "FrmLog.h"

#include <stdexcept>

#include "System.h"
#include "d3Database.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace tool {

namespace {

// The end of a run, on every exit: the buttons enabled again and, while the window stays open,
// the label saying how the run ended (the text the page shows once the window is closed) and
// Close the next step.
struct TEndOfRun {
    g3::TServerUser& Session;
    TBackupSession& State;
    bool WindowClosed = false;
    ~TEndOfRun() {
        try {
            Session.SetOutput("spbStart.Enabled", true);
            Session.SetOutput("spbClose.Enabled", true);
            if (WindowClosed) return;
            Session.SetOutput("lblInfo.Caption", State.PendingResultMessage);
            Session.SetOutput("spbClose._SetFocus", true);
        } catch (...) {
        }
    }
};

// The folder's drive has at least `needed` bytes free. A drive whose free space cannot be read
// is not refused here: the database service then reports what fails.
bool HasFreeSpace(const std::string& path, std::uint64_t needed) {
    std::uint64_t freeBytes = 0, totalBytes = 0;
    if (!platform::System().DiskSpace(path, freeBytes, totalBytes)) return true;
    return freeBytes >= needed;
}

std::uint64_t SizeOf(const std::string& path) {
    const std::int64_t size = u3::GetFileSize64(path);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Twice or twenty times a size, without wrapping.
std::uint64_t Times(std::uint64_t size, std::uint64_t factor) {
    return size > UINT64_MAX / factor ? UINT64_MAX : size * factor;
}

}  // namespace

TFormLog::TFormLog(TBackupSessionOf stateOf) : FStateOf(std::move(stateOf)) {
    RegisterEvent("FormLog_spbStart_OnClick", &TFormLog::StartOnClick, this);
    RegisterEvent("FormLog_Backup", &TFormLog::Backup, this);
    RegisterEvent("FormLog_Backup2", &TFormLog::Backup2, this);
    RegisterEvent("FormLog_Restore", &TFormLog::Restore, this);
    RegisterEvent("FormLog_Restore2", &TFormLog::Restore2, this);
    RegisterEvent("FormLog_Restore3", &TFormLog::Restore3, this);
}

TBackupSession& TFormLog::State(g3::TServerUser& session) const {
    TBackupSession* state = FStateOf ? FStateOf(session) : nullptr;
    if (!state) throw std::logic_error("The session holds no backup state");
    return *state;
}

void TFormLog::StartOnClick(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    const d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
    if (session.GetInputBoolean("rbDemo.Checked")) {
        state.LogDatabaseFile = db.DemoDatabaseName;
        state.KindSuffix = ".demo";
    } else if (session.GetInputBoolean("rbProd.Checked")) {
        state.LogDatabaseFile = db.ProductionDatabaseName;
        state.KindSuffix = ".prod";
    }
    try {
        const char* next = nullptr;
        if (state.LogMode == 0)
            next = "FormLog_Backup";
        else if (state.LogMode == 1)
            next = "FormLog_Restore";
        else
            throw std::runtime_error("Wrong log param");
        session.SetOutput("spbStart.Enabled", false);
        session.SetOutput("spbClose.Enabled", false);
        session.SetOutput("Client._Callback", next);
    } catch (const std::exception& e) {
        session.SetOutput("FormLog.ModalResult", 7);
        state.PendingResultMessage =
            FormatText(session.DictionaryWord("FrmLog.ResultMessage.spbStart.Click",
                                              "Error occurred while database processing: %s"),
                       {e.what()});
    }
}

void TFormLog::Backup(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    const std::string dir = state.Directory();
    if (!dir.empty() && u3::DirectoryExists(dir))
        session.SetOutput(
            "lblInfo.Caption",
            session.DictionaryWord("FrmLog.Database.Backuping", "Database is being backed up..."));
    TBusyPointer::Show(session, "FormLog");
    session.SetOutput("Client._Callback", "FormLog_Backup2");
}

void TFormLog::Backup2(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    state.PendingResultMessage.clear();
    struct TOnExit {
        g3::TServerUser& Session;
        TBackupSession& State;
        bool WindowClosed = false;
        ~TOnExit() {
            try {
                if (State.PendingResultMessage.empty())
                    State.PendingResultMessage = Session.DictionaryWord(
                        "FrmLog.ResultMessage.Backup.Success", "Backup complete");
            } catch (...) {
            }
            TEndOfRun end{Session, State, WindowClosed};
        }
    } onExit{session, state};
    const TBusyPointer busy(session, "FormLog");  // ends before the window's end of run
    const std::string backupDir = state.Directory();
    if (backupDir.empty() || !u3::DirectoryExists(backupDir)) {
        // The directory vanished after the window opened: no backup, and no word of success.
        state.PendingResultMessage =
            session.DictionaryWord("FrmBackup.BackupDirectory.NotExists",
                                   "Destination directory does not exist. Please specify a valid "
                                   "destination directory in the Settings.");
        return;
    }
    try {
        std::string workDir = backupDir;
        if (!platform::System().IsFixedDrive(backupDir)) {
            const std::string local = state.LocalDir ? state.LocalDir() : std::string();
            if (local.empty()) throw std::runtime_error("The session has no temporary folder");
            workDir = u3::IncludeSlash(local);
        }
        if (!u3::DirectoryExists(workDir) && !u3::ForceDirectories(workDir))
            throw std::runtime_error("Couldn't create directory " + workDir);
        if (u3::FileExists(state.LogDatabaseFile) &&
            !HasFreeSpace(workDir, Times(SizeOf(state.LogDatabaseFile), 2)))
            state.PendingResultMessage = FormatText(
                session.DictionaryWord(
                    "FrmLog.ResultMessage.Backup.NoDiskSpace",
                    "There is not enough disk space for database backup. Backup directory: %s"),
                {workDir});
        if (!state.PendingResultMessage.empty()) return;
        const std::string stamp = u3::FormatDateTime("yyyymmdd_hhnnss", u3::Now());
        state.ChosenBackupFile = MakeUniqueFileName(workDir, stamp + state.KindSuffix, ".bk");
        const d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
        std::string resultFile;
        BackupDatabase(state.LogDatabaseFile, db.UserName, db.Password, state.ChosenBackupFile,
                       false, resultFile);
        if (!u3::SameText(workDir, backupDir)) {
            const std::string bare = u3::ExtractFileName(resultFile);
            const std::string checksum = u3::ChangeFileExt(resultFile, ".sha1");
            if (!u3::CopyFileTo(resultFile, backupDir + bare) ||
                !u3::CopyFileTo(checksum, backupDir + u3::ExtractFileName(checksum)))
                state.PendingResultMessage = FormatText(
                    session.DictionaryWord("FrmLog.ResultMessage.Backup.ErrorCopyDatabase",
                                           "Error occurred while database copying from "
                                           "temp directory to destination directory %s"),
                    {backupDir});
        }
    } catch (const std::exception& e) {
        session.SetOutput("FormLog.ModalResult", 7);
        onExit.WindowClosed = true;
        state.PendingResultMessage =
            FormatText(session.DictionaryWord("FrmLog.ResultMessage.Backup.Error",
                                              "Error occurred while database backuping: %s"),
                       {e.what()});
    }
}

void TFormLog::Restore(g3::TServerUser& session) {
    session.SetOutput("lblInfo.Caption", session.DictionaryWord("FrmLog.Database.Restoring",
                                                                "Database is being restored..."));
    TBusyPointer::Show(session, "FormLog");
    session.SetOutput("Client._Callback", "FormLog_Restore2");
}

void TFormLog::Restore2(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    if (u3::SameText(InnerExtension(state.ChosenBackupFile), ".prod"))
        session.ShowMessage("LibDBBackup.RestoreDatabase.ProdOverwriteConfirmation", "Question",
                            "All data in the PROD database will be overwritten. Are you sure you "
                            "want to overwrite?",
                            "0", "Yes,Cancel", "FormLog_Restore3", 15);
    else
        session.SetOutput("Client._Callback", "FormLog_Restore3");
}

void TFormLog::Restore3(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    state.PendingResultMessage.clear();
    TEndOfRun onExit{session, state};
    const TBusyPointer busy(session, "FormLog");  // ends before the window's end of run
    try {
        if (state.Connection) state.Connection->Disconnect();
        const std::string chosen = state.ChosenBackupFile;
        if (u3::SameText(InnerExtension(chosen), ".prod") &&
            session.GetInputInteger("ModalResult") != 0)
            return;
        std::string workCopy = chosen;
        if (!platform::System().IsFixedDrive(chosen)) {
            const std::string local = state.LocalDir ? state.LocalDir() : std::string();
            if (local.empty()) throw std::runtime_error("The session has no temporary folder");
            workCopy = u3::IncludeSlash(local) + u3::ExtractFileName(chosen);
        }
        const std::string workDir = u3::ExtractFilePath(workCopy);
        if (u3::FileExists(chosen) && !HasFreeSpace(workDir, Times(SizeOf(chosen), 20)))
            state.PendingResultMessage = FormatText(
                session.DictionaryWord("FrmLog.ResultMessage.Restore.NoDiskSpace",
                                       "There is not enough disk space for database restoration. "
                                       "Restore directory: %s"),
                {workDir});
        if (state.PendingResultMessage.empty() && !u3::SameText(workCopy, chosen)) {
            const std::string checksum = u3::ChangeFileExt(chosen, ".sha1");
            if (!u3::CopyFileTo(chosen, workCopy) ||
                !u3::CopyFileTo(checksum, workDir + u3::ExtractFileName(checksum)))
                state.PendingResultMessage = FormatText(
                    session.DictionaryWord("FrmLog.ResultMessage.Restore.ErrorCopyDatabase",
                                           "Error occurred while database copying from destination "
                                           "directory %s to temp directory %s"),
                    {"\r\n" + u3::ExtractFilePath(chosen), "\r\n" + workDir});
        }
        if (!state.PendingResultMessage.empty()) return;
        const d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
        RestoreDatabase(workCopy, db.UserName, db.Password, state.LogDatabaseFile, &session);
        if (state.HasFiledApplications && state.HasFiledApplications(state.LogDatabaseFile))
            state.PendingResultMessage =
                FormatText(session.DictionaryWord("FrmLog.ResultMessage.Restore.Success",
                                                  "Restoring of \"%s\" is done successfully. "),
                           {state.LogDatabaseFile}) +
                "\n\r" +
                session.DictionaryWord(
                    "FrmLog.ResultMessage.Restore.InaccessibleApplicationsExists",
                    "Import contained applications for which no procedure is installed. "
                    "Applications will only be displayed in the File Manager when the respective "
                    "procedures are installed.");
        else
            state.PendingResultMessage =
                FormatText(session.DictionaryWord("FrmLog.ResultMessage.Restore.Success2",
                                                  "Restoring of \"%s\" is done successfully"),
                           {state.LogDatabaseFile});
    } catch (const std::exception& e) {
        session.SetOutput("FormLog.ModalResult", 7);
        onExit.WindowClosed = true;
        state.PendingResultMessage =
            FormatText(session.DictionaryWord("FrmLog.ResultMessage.Restore.Error",
                                              "Error occurred while database restoring: %s"),
                       {e.what()});
    }
}

}  // namespace tool
