// Handlers of the backup page.
#include "FrmBackup.h"

#include <algorithm>
#include <stdexcept>

#include "GridColumns.h"
#include "LibDBFiles_p.h"
#include "LibDBJobScope.h"
#include "LibUsers.h"
#include "d3Database.h"
#include "g3Paths.h"
#include "u3Convert.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace tool {

namespace {
// Input names of the backup grid: the focused row as an integer, and the selected rows as a comma
// list that BkDeleteOnClick keeps and BkDeleteOnClick2 splits.
constexpr const char* kRowInput = "FormBackup.sdgBackupList._Row";
constexpr const char* kRowSelectInput = "FormBackup.sdgBackupList.RowSelectList";
// Each click handler asks the client to call this back, so the list, the buttons' Enabled state
// and any PendingResultMessage are brought up to date after the handler's window.
constexpr const char* kRefresh = "FormBackup_spbRefresh_OnClick";
constexpr const char* kUsersConnected =
    "There are users connected to the system. Please first disconnect all users.";

// The backup file of a row and its checksum file go together.
void DeleteBackupOfRow(TBackupDataList& list, std::int32_t row) {
    // A row outside the list gives null, so a stale or negative index (RowToDelete -1 included)
    // deletes nothing.
    const TBackupInfo* info = list.Item(row);
    if (!info) return;
    u3::DeleteFile(info->FileName);
    u3::DeleteFile(dbfiles::WithoutExtension(info->FileName) + ".sha1");
}
}  // namespace

// Only an exact match with a non-empty demo name counts as demo; no connection or an empty setting
// means production.
bool SessionOnDemo(const TBackupSession& state) {
    const std::string& demo = d3::DatabaseSettings::Get().DemoDatabaseName;
    return state.Connection && !demo.empty() && state.Connection->DatabaseName == demo;
}

std::string TBackupSession::Directory() {
    // No directory source, or one giving an empty string, yields "", which BackupOnClick treats as
    // no valid destination.
    std::string dir = BackupDirectory ? BackupDirectory() : std::string();
    // A non-empty path is made native and given a trailing slash, so the comparison below matches
    // however the setting was written.
    dir = dir.empty() ? std::string() : u3::IncludeSlash(g3::NativePath(dir));
    // The list is re-pointed only when the directory differs, so repeated calls from every handler
    // leave an unchanged list alone.
    if (Backups && Backups->Directory() != dir) Backups->SetDirectory(dir);
    return dir;
}

bool UsersConnected(g3::TServerUser& session, TBackupSession& state, const std::string& key) {
    // Without a users list no one counts as connected and the action goes ahead.
    if (!state.Users) return false;
    // Only counted: the sessions page's grid is not this page's.
    state.Users->Read();
    if (state.Users->Count() == 0) return false;
    // The dictionary word of the caller's key, with the English text as default; the refresh
    // callback then shows it.
    state.PendingResultMessage = session.DictionaryWord(key, kUsersConnected);
    return true;
}

void CreateBareGauge(g3::TServerUser& session, const std::string& caption,
                     const std::string& text) {
    // Creates the progress form; the panels hidden below leave only the gauge box, titled by
    // caption and text.
    session.SetOutput("Client._Create", g3::TVariant{"TFormGauge", "", "FormGauge"});
    session.SetOutput("FormGauge.pnlBottom.Visible", false);
    session.SetOutput("FormGauge.pnlTop.Visible", false);
    session.SetOutput("FormGauge.pnlMain.Visible", false);
    session.SetOutput("FormGauge._Resize", 0);
    session.SetOutput("FormGauge.Caption", caption);
    session.SetOutput("FormGauge.gbxProgress.Caption", text);
}

// The tries together last as long as a job's own wait: 360 tries of 250 ms each must equal
// TDBJobScope::kWaitMs, or this fails to compile.
static_assert(TBackupSession::kJobWaitTries * TBackupSession::kJobWaitTryMs ==
              TDBJobScope::kWaitMs);

bool AnotherJobStartsOrEnds(int tryMs) {
    // Any exception reading the job lock counts as no other job, so a wait ends and the job itself
    // reports the cause.
    try {
        return TDBJobScope::WaitsForAnotherJob(tryMs);
    } catch (const std::exception&) {
        return false;
    }
}

bool StartsJobWait(TJobWait& wait) {
    // Clears Tries, Over, Next and Working of any earlier wait; a 0 ms try only looks at the
    // present state.
    wait = {};
    wait.Waiting = AnotherJobStartsOrEnds(0);
    return wait.Waiting;
}

void ShowJobWaitGauge(g3::TServerUser& session, const std::string& formName,
                      const std::string& caption, const std::string& text) {
    CreateBareGauge(session, caption, text);
    session.SetOutput("FormGauge._Show", "");
    session.SetOutput("FormGauge.Progress", 0);
    // The gauge runs one try per step up to MaxValue; a try that sets Progress to MaxValue brings
    // the end handler at once.
    session.SetOutput("FormGauge.MaxValue", TBackupSession::kJobWaitTries);
    session.SetOutput("FormGauge.OnProgress", formName + "_JobWaitTry");
    session.SetOutput("FormGauge.OnMaxValue", formName + "_JobWaitEnd");
    session.SetOutput("FormGauge._Execute", "");
}

void RegisterJobWait(g3::TServerForm& form, const std::string& formName,
                     std::function<TJobWait&(g3::TServerUser&)> waitOf,
                     std::function<void(g3::TServerUser&, const TJobWait&, TJobWaitEnd)> ended) {
    // One try: the gauge moves on, or fills when no other job starts or ends.
    form.RegisterEvent(formName + "_JobWaitTry", [waitOf](g3::TServerUser& session) {
        TJobWait& wait = waitOf(session);
        // Over when no wait was begun or no other job started or ended during this try, which
        // blocks for up to kJobWaitTryMs.
        wait.Over = !(wait.Waiting && AnotherJobStartsOrEnds(TBackupSession::kJobWaitTryMs));
        ++wait.Tries;
        // For example, the third try still waiting shows 3 of 360; a try that finds the way free
        // shows 360 and fills the gauge.
        session.SetOutput("FormGauge.Progress",
                          wait.Over ? TBackupSession::kJobWaitTries : wait.Tries);
    });
    // The end: the job runs; or, cancelled, nothing was touched; or the wait has passed.
    form.RegisterEvent(formName + "_JobWaitEnd", [waitOf, ended](g3::TServerUser& session) {
        TJobWait& current = waitOf(session);
        // Copied before the reset: the window sees Tries and Over as they stood, while the
        // session's wait is already clear for a new start.
        const TJobWait wait = current;
        current = {};
        session.SetOutput("FormGauge.Visible", false);
        session.SetOutput("FormGauge._Free", 0);
        // An end with no wait begun reaches no window handler; the gauge is still removed.
        if (!wait.Waiting) return;
        // Cancel takes precedence over Over; without it, Over means the job may run, and all tries
        // used with another job still active means Passed.
        ended(session, wait,
              session.GetInputBoolean("Cancel") ? TJobWaitEnd::Cancelled
              : wait.Over                       ? TJobWaitEnd::Run
                                                : TJobWaitEnd::Passed);
    });
    // The window's Cancel or its closing while it waits: the wait ends before its next try.
    form.RegisterEvent(formName + "_CancelJobWait", [waitOf](g3::TServerUser& session) {
        // A window that is not waiting leaves the gauge alone; otherwise the gauge is marked
        // cancelled before its next try.
        if (waitOf(session).Waiting) session.SetOutput("FormGauge.Cancel", true);
    });
}

TFormBackup::TFormBackup(TBackupSessionOf stateOf) : FStateOf(std::move(stateOf)) {
    RegisterEvent("FormBackup_Init", &TFormBackup::Init, this);
    RegisterEvent("FormBackup_spbBackup_OnClick", &TFormBackup::BackupOnClick, this);
    RegisterEvent("FormBackup_spbRefresh_OnClick", &TFormBackup::RefreshOnClick, this);
    RegisterEvent("FormBackup_spbRestore_OnClick", &TFormBackup::RestoreOnClick, this);
    RegisterEvent("FormBackup_spbBkDelete_OnClick", &TFormBackup::BkDeleteOnClick, this);
    RegisterEvent("FormBackup_spbBkDelete_OnClick2", &TFormBackup::BkDeleteOnClick2, this);
    RegisterEvent("FormBackup_ClearDatabase_OnClick", &TFormBackup::ClearDatabaseOnClick, this);
    RegisterEvent("FormBackup_ClearDatabase_OnClick2", &TFormBackup::ClearDatabaseOnClick2, this);
    // The empty-database button shares the handler of the ClearDatabase event.
    RegisterEvent("FormBackup_spbEmptyDatabase_OnClick", &TFormBackup::ClearDatabaseOnClick, this);
}

TBackupSession& TFormBackup::State(g3::TServerUser& session) const {
    TBackupSession* state = FStateOf ? FStateOf(session) : nullptr;
    // Every handler needs the backup list, so a session without state or list throws instead of
    // serving an empty page.
    if (!state || !state->Backups) throw std::logic_error("The session holds no backup list");
    return *state;
}

void TFormBackup::Init(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    // Called for its side effect: the list points at the current directory before it is served to
    // the grid.
    state.Directory();
    ServeDataList(session, "BackupGridList", *state.Backups, "sdgBackupList");
    session.SetOutput("spbBackup.Glyph", "backup");
    session.SetOutput("spbRestore.Glyph", "restore");
    session.SetOutput("spbRefresh.Glyph", "reload");
    session.SetOutput("spbBkDelete.Glyph", "stopuser");
    session.SetOutput("spbEmptyDatabase.Glyph", "empty-base");
}

void TFormBackup::BackupOnClick(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    // Each action passes its own dictionary key, so the refusal message can differ per action.
    if (!UsersConnected(session, state, "FrmBackup.UsersConnected")) {
        const std::string dir = state.Directory();
        // The log window opens only when a destination is set and exists; otherwise the refresh
        // reports the setting.
        if (!dir.empty() && u3::DirectoryExists(dir)) {
            session.SetOutput("Client._CreateFormModal", g3::TVariant{"FrmLog", "FormLog"});
            // LogMode 0 is backup; clearing LogRestoreEnded lets the new log window run.
            state.LogMode = 0;
            state.LogRestoreEnded = false;
            // The database the session works on is the one offered for the backup.
            session.SetOutput(
                SessionOnDemo(state) ? "FormLog.rbDemo.Checked" : "FormLog.rbProd.Checked", true);
            session.SetOutput("FormLog._ShowModal", "");
            session.SetOutput("FormLog._Free", "");
        } else {
            state.PendingResultMessage =
                session.DictionaryWord("FrmBackup.BackupDirectory.NotExists",
                                       "Destination directory does not exist. Please specify a "
                                       "valid destination directory in the Settings.");
        }
    }
    // Sent on every path, so a refusal message set above is shown by the refresh.
    session.SetOutput("Client._Callback", kRefresh);
}

void TFormBackup::RestoreOnClick(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    if (!UsersConnected(session, state, "FrmBackup.UsersConnected.2")) {
        state.Directory();
        // A focused row outside the list opens no window; only the refresh follows.
        const TBackupInfo* info = state.Backups->Item(session.GetInputInteger(kRowInput));
        if (info) {
            session.SetOutput("Client._CreateFormModal", g3::TVariant{"FrmLog", "FormLog"});
            state.LogMode = 1;
            state.LogRestoreEnded = false;
            state.ChosenBackupFile = info->FileName;
            // The backup's inner extension decides the target database, and the other choice is
            // disabled so a restore cannot go to the other kind.
            if (u3::SameText(InnerExtension(info->FileName), ".demo")) {
                session.SetOutput("FormLog.rbDemo.Checked", true);
                session.SetOutput("FormLog.rbProd.Enabled", false);
            } else {
                session.SetOutput("FormLog.rbProd.Checked", true);
                session.SetOutput("FormLog.rbDemo.Enabled", false);
            }
            session.SetOutput(
                "FormLog.Caption",
                session.DictionaryWord("FrmBackup.FormLog.Caption.Restore", "Restore logging"));
            session.SetOutput("FormLog._ShowModal", "");
            session.SetOutput("FormLog._Free", "");
        }
    }
    session.SetOutput("Client._Callback", kRefresh);
}

void TFormBackup::RefreshOnClick(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    state.Directory();
    // The directory is re-read before all rows are loaded, so Count below reflects the files now
    // present.
    state.Backups->ListBackups();
    state.Backups->RefreshData(0, -1);
    // Restore and delete, as buttons and menu items, are enabled only when at least one backup is
    // listed.
    const bool any = state.Backups->Count() > 0;
    for (const char* control :
         {"spbRestore", "spbBkDelete", "mniDatabaseRestore", "mniDatabaseDelete"})
        session.SetOutput(std::string(control) + ".Enabled", any);
    // Shown once, then cleared, so a later refresh does not repeat it.
    if (!state.PendingResultMessage.empty()) {
        session.ShowMessage("FrmBackup.spbRefresh.OnClick", "Information",
                            state.PendingResultMessage, "0", "Ok", "", 1);
        state.PendingResultMessage.clear();
    }
}

void TFormBackup::BkDeleteOnClick(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    // A non-empty selection takes precedence over the focused row.
    const std::string list = session.GetInputString(kRowSelectInput);
    if (!list.empty()) {
        state.RowsToDelete = list;
        // Only one of the two is kept: a comma list with RowToDelete -1, or one row with an empty
        // list.
        state.RowToDelete = -1;
        session.ShowMessage("FrmBackup.spbBkDeleteAll.Click", "Question",
                            "Are you sure you would like to delete all the selected items?", "0",
                            "Yes,No", "FormBackup_spbBkDelete_OnClick2", 15);
    } else {
        const std::int32_t row = session.GetInputInteger(kRowInput);
        if (state.Backups->Item(row)) {
            state.RowsToDelete.clear();
            state.RowToDelete = row;
            session.ShowMessage("FrmBackup.spbBkDelete.Click", "Question",
                                "Are you sure you want to delete this backup file now?", "0",
                                "Yes,No", "FormBackup_spbBkDelete_OnClick2", 15);
        }
    }
    session.SetOutput("Client._Callback", kRefresh);
}

void TFormBackup::BkDeleteOnClick2(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    // Copied and cleared first, so any answer, No included, leaves no pending delete.
    const std::string list = state.RowsToDelete;
    const std::int32_t row = state.RowToDelete;
    state.RowsToDelete.clear();
    state.RowToDelete = -1;
    // Only ModalResult 0, the first button "Yes", deletes.
    if (session.GetInputInteger("ModalResult") != 0) return;
    if (!list.empty()) {
        // The loop runs to at == size so the last piece is read; "2, 5,x" deletes rows 2 and 5 and
        // skips "x", and "1," ends with an empty piece that fails to parse.
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            int index = 0;
            // Non-numeric pieces and negative numbers are skipped.
            if (u3::TryStrToInt(u3::Trim(list.substr(at, comma - at)), index) && index >= 0)
                DeleteBackupOfRow(*state.Backups, index);
            at = comma + 1;
        }
    } else {
        // With no list, the single row is used; -1 deletes nothing.
        DeleteBackupOfRow(*state.Backups, row);
    }
}

void TFormBackup::ClearDatabaseOnClick(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    if (!UsersConnected(session, state, "FrmBackup.UsersConnected.1")) {
        session.SetOutput("Client._CreateFormModal", g3::TVariant{"FrmEmptyDB", "FormEmptyDB"});
        // As with a backup, the database the session works on is the one offered: one Enter
        // must not empty the other one.
        session.SetOutput(
            SessionOnDemo(state) ? "FormEmptyDB.rbtneDemo.Checked" : "FormEmptyDB.rbtneVUK.Checked",
            true);
        session.SetOutput("FormEmptyDB._ShowModal", "");
        session.SetOutput("FormEmptyDB._Free", "");
    }
    session.SetOutput("Client._Callback", kRefresh);
}

void TFormBackup::ClearDatabaseOnClick2(g3::TServerUser&) {}

}  // namespace tool
