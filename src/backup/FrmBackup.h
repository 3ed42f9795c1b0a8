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

// What the backup page, the log window and the emptying dialog keep and use of the session.
struct TBackupSession {
    // Outcome of the last long operation, shown by the page's refresh; empty: nothing to show.
    std::string PendingResultMessage;
    // 0 backup, 1 restore; set before the log window opens.
    std::uint8_t LogMode = 0;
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
        // The wait for another job that starts or ends, before the first step: whether the
        // dialog waits, the tries made, and whether the wait is over (the emptying may run).
        struct TWait {
            bool Waiting = false;
            int Tries = 0;
            bool Over = false;
        } Wait;
    } Emptying;

    // A wait for another job that starts or ends, before a window runs its own job: one try a
    // step of the progress dialog, each at most this long, the window painted and its Cancel
    // handled between them; together as long as a job itself waits.
    static constexpr int kJobWaitTryMs = 250;
    static constexpr int kJobWaitTries = 360;  // TDBJobScope::kWaitMs / kJobWaitTryMs

    // The log window's wait for another job that starts or ends, before its own job runs: the
    // step that runs the job and what the window says while it runs, the tries made, and
    // whether the wait is over (the job may run).
    struct TJobWait {
        std::string Next;
        std::string Working;
        int Tries = 0;
        bool Over = false;
    } JobWait;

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

// Runs a window's wait for another job in the bare progress dialog, titled `caption` and saying
// `text`: `tryEvent` for each try, `endEvent` when the gauge fills or the wait is cancelled.
void ShowJobWaitGauge(g3::TServerUser& session, const std::string& caption,
                      const std::string& text, const std::string& tryEvent,
                      const std::string& endEvent);

// One try of that wait, while `waiting`: counted in `tries`; `over` once no other job starts or
// ends, and the gauge then fills.
void JobWaitStep(g3::TServerUser& session, bool waiting, int& tries, bool& over);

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
