// The backup page: lists the backups of the backup directory, opens the log window for a backup
// or a restore, deletes backups and opens the emptying dialog. Also the state these windows
// keep in the session between the steps of their event chains.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "BusyPointer.h"
#include "LibDBBackup.h"
#include "g3Serv.h"

namespace d3 {
class TLocalDataSet;
}

namespace tool {

class TUsersDataList;

// A window's wait for another database job that starts or ends, before it runs its own job:
// whether it waits, the tries made, and whether the wait is over (the job may run); the log
// window also keeps the step that runs its job and what it says while that runs.
struct TJobWait {
    bool Waiting = false;
    int Tries = 0;
    bool Over = false;
    std::string Next;
    std::string Working;
};

// What the backup page, the log window and the emptying dialog keep and use of the session.
struct TBackupSession {
    // Outcome of the last long operation, shown by the page's refresh; empty: nothing to show.
    std::string PendingResultMessage;
    // 0 backup, 1 restore; set before the log window opens.
    std::uint8_t LogMode = 0;
    // A restore of the open log window has ended with a result, which waits for Close: the
    // window runs no other one.
    bool LogRestoreEnded = false;
    // Restore: the chosen ".bk"; backup: the name given to the new backup.
    std::string ChosenBackupFile;
    // The database the log window works on, and ".demo" or ".prod" to match it.
    std::string LogDatabaseFile;
    std::string KindSuffix;
    // The rows of a pending delete question: a comma list, or one row (-1 when none).
    std::string RowsToDelete;
    std::int32_t RowToDelete = -1;

    // The emptying dialog's choice and the step its chain has reached.
    struct TEmptying {
        int Step = 0;
        std::string DatabaseFile;
        std::string KindWord;  // "production" or "demo"
        std::uint8_t KeepBits = 0;
        // The job's scope from the first step to the last: the database is this job's and the
        // suite's servers stay stopped while it lives.
        std::shared_ptr<TDBJobScope> Job;
        // The wait for another job that starts or ends, before the first step.
        TJobWait Wait;
    } Emptying;

    // A wait for another job that starts or ends, before a window runs its own job: one try a
    // step of the progress dialog, each at most this long, the window painted and its Cancel
    // handled between them; together as long as a job itself waits.
    static constexpr int kJobWaitTryMs = 250;
    static constexpr int kJobWaitTries = 360;  // TDBJobScope::kWaitMs / kJobWaitTryMs

    // The log window's wait for another job that starts or ends, before its own job runs.
    TJobWait JobWait;

    // Shared with the session and its other pages.
    std::shared_ptr<TBackupDataList> Backups;
    std::shared_ptr<TUsersDataList> Users;
    std::shared_ptr<d3::TLocalDataSet> Connection;
    // The session's backup directory and its own temporary folder.
    std::function<std::string()> BackupDirectory;
    std::function<std::string()> LocalDir;
    // Whether the database holds filed applications of procedures that are not installed.
    std::function<bool(const std::string&)> HasFiledApplications;

    // The backup directory with a trailing '/', the backup list's directory set to it.
    std::string Directory();
};

// Whether the session works on the demo database (else on the production one).
bool SessionOnDemo(const TBackupSession& state);

// How a window finds the session's backup state.
using TBackupSessionOf = std::function<TBackupSession*(g3::TServerUser&)>;

// The connected-sessions test: true (and the pending message set from the key) when a session
// of a running plug-in server is connected.
bool UsersConnected(g3::TServerUser& session, TBackupSession& state, const std::string& key);

// Creates the progress dialog with its gauge box alone (its buttons and panels hidden), titled
// `caption` and its box `text`; shown by the caller.
void CreateBareGauge(g3::TServerUser& session, const std::string& caption,
                     const std::string& text);

// Whether another database job starts or ends within `tryMs` (0: now). A job lock that cannot be
// read counts as no such job: the job itself then says why.
bool AnotherJobStartsOrEnds(int tryMs);

// The wait of a window (its handlers "<form>_JobWaitTry", "<form>_JobWaitEnd" and
// "<form>_CancelJobWait"): begun with StartsJobWait and, when that says so, ShowJobWaitGauge.
// Each try moves the gauge on, or fills it once no other job starts or ends; the window's own
// Cancel (or its closing) cancels between two tries; at its end the gauge goes and the window
// is told how the wait ended, with the wait as it stood.
enum class TJobWaitEnd { Run, Cancelled, Passed };
void RegisterJobWait(g3::TServerForm& form, const std::string& formName,
                     std::function<TJobWait&(g3::TServerUser&)> waitOf,
                     std::function<void(g3::TServerUser&, const TJobWait&, TJobWaitEnd)> ended);

// Forgets an earlier wait; true (the wait begun) when another job starts or ends now.
bool StartsJobWait(TJobWait& wait);

// Runs the wait of the window `formName` in the bare progress dialog, titled `caption` and
// saying `text`.
void ShowJobWaitGauge(g3::TServerUser& session, const std::string& formName,
                      const std::string& caption, const std::string& text);

class TFormBackup : public g3::TServerForm {
public:
    explicit TFormBackup(TBackupSessionOf stateOf);

    void Init(g3::TServerUser& session);
    void BackupOnClick(g3::TServerUser& session);
    void RefreshOnClick(g3::TServerUser& session);
    void RestoreOnClick(g3::TServerUser& session);
    void BkDeleteOnClick(g3::TServerUser& session);
    void BkDeleteOnClick2(g3::TServerUser& session);
    void ClearDatabaseOnClick(g3::TServerUser& session);
    void ClearDatabaseOnClick2(g3::TServerUser& session);

private:
    TBackupSession& State(g3::TServerUser& session) const;

    TBackupSessionOf FStateOf;
};

}  // namespace tool
