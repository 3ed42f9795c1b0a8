// The database jobs: backup, restore, compaction and emptying of the forms database through the
// database server's backup and restore services (each inside a job scope), and the backup and
// restore jobs of the log window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "JobReport.h"

namespace tool {

// ---- the database operations (each raises on failure; the texts of its errors come from the
// report, the default texts without one) ----
void BackupDatabase(const std::string& dbFileName, const std::string& userName,
                    const std::string& password, const std::string& backupFileName, bool zip,
                    std::string& resultFile);
void RestoreDatabase(const std::string& backupFileName, const std::string& userName,
                     const std::string& password, const std::string& dbFileName,
                     TJobReport* report);
void CompressDatabase(const std::string& dbFileName, const std::string& userName,
                      const std::string& password, TJobReport* report);

// ---- the jobs that write a database, run in one scope over several steps (the emptying) ----
class TDBJobScope;
// The scope of a job that writes the database: another job that writes it does not run beside
// it (raises "Another database job works on ..."), and the suite's servers stay stopped.
std::unique_ptr<TDBJobScope> WriterScope(const std::string& dbFileName);
void CompressDatabaseIn(TDBJobScope& job, const std::string& dbFileName,
                        const std::string& userName, const std::string& password,
                        TJobReport* report);
// Deletes the filing data, keeping what the bits of d3::EmptyDbKeep keep.
void EmptyDatabaseIn(TDBJobScope& job, const std::string& dbFileName, const std::string& userName,
                     const std::string& password, int keepBits, TJobReport* report = nullptr);
// Raises "Not enough room in <folder>: about <N> MB needed, <M> MB free." when the database's
// folder has not the room of a compaction (its backup and its restored copy beside it).
void CheckRoomForCompaction(const std::string& dbFileName, TJobReport* report);
// The emptying and its compaction in one scope, as the emptying dialog runs them step by step.
void EmptyAndCompressDatabase(const std::string& dbFileName, const std::string& userName,
                              const std::string& password, int keepBits, TJobReport* report);

// ---- the steps of the jobs that replace a database, for tests that act between them ----
// After the emptying's deletes; after a compaction's backup of the database; as the restore
// starts to write the restored copy; just before the restored copy takes the database's place.
enum class TJobStep { Emptied, BackedUp, Restoring, BeforeSwap };
// Called at each such step, on the thread that runs the step; none by default.
void SetJobStepHook(std::function<void(TJobStep)> hook);

// ---- the jobs of the log window ----

// What a backup or a restore of the log window works on.
struct TDatabaseJob {
    std::string DatabaseFile;     // the database backed up, or restored over
    std::string BackupDirectory;  // the backup page's directory, with a trailing '/'
    std::string KindSuffix;       // backup: ".demo" or ".prod", as the database
    std::string BackupFile;       // restore: the chosen backup
    std::string UserName, Password;
    // The session's own temporary folder: the work folder where the backup directory or the
    // chosen backup lies on a drive that is not fixed.
    std::function<std::string()> LocalDir;
    // Restore: whether the database holds filed applications of procedures not installed.
    std::function<bool(const std::string&)> HasFiledApplications;
};

// How a job of the log window ended: the text to show (never empty), and whether the job failed
// with an error (the window then closes and the page shows the text).
struct TJobOutcome {
    std::string Message;
    bool Error = false;
    std::string BackupFile;  // backup: the name given to the new backup, once chosen
};

// A backup into the backup directory (through the work folder when that is not on a fixed
// drive), refused when the folder's drive has less than twice the database's size free.
TJobOutcome RunBackupJob(const TDatabaseJob& job, TJobReport& report);
// A restore of the chosen backup over the database (from a copy in the work folder when the
// backup is not on a fixed drive), refused when the database's folder has less than twenty
// times the backup's size free, or the work folder less than the backup's size.
TJobOutcome RunRestoreJob(const TDatabaseJob& job, TJobReport& report);
// The outcome of a restore that raised `what`.
TJobOutcome RestoreFailed(TJobReport& report, const std::string& what);

}  // namespace tool
