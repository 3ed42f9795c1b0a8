// Backup, restore and compaction of the forms database through the database server's backup
// and restore services, and the backup and restore jobs of the log window; checksum files; ZIP
// archives of backup sets that carry the product version; unique names, page buffers; and stopping
// the suite's plug-in servers (and around a restore's final swap the database server) while the
// database work runs.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "JobReport.h"
#include "g3DataList.h"

namespace g3 {
class TServerUser;
}

namespace tool {

// A server stopped around the database work, restarted from this record afterwards.
struct TStoppedServer {
    int RunState = 0;  // 1 application, 2 service, 3 more than one instance
    std::string ServiceName;
    std::string ExePath;
    std::uint32_t ProcessId = 0;
    std::string User;  // the user a stopped database server ran as (restarted as that user)
};
using TStoppedServerList = std::vector<TStoppedServer>;

// ---- names, sizes and checksums ----
// "localhost" for "localhost:C:\db.gdb", empty for a name without a second ':' (a local path or
// an alias). Raises "Wrong network protocol" for a server part that begins with '\'.
std::string GetServerPart(const std::string& name);
// The text after the first ':' when the name holds at least two; else the name.
std::string GetDatabasePath(const std::string& name);
// Page cache of a restore: free physical memory less 8 MiB in pages, 8192 when out of range.
int GetRestorePageBuffers(int pageSize);
int GetRestorePageBuffers(int pageSize, std::uint64_t freeMemory);
// "<dir><name><ext>", or with a counter 0, 1, ... before the extension while that file exists.
std::string MakeUniqueFileName(const std::string& directory, const std::string& name,
                               const std::string& extension);
// Major and minor number of [VersionInfo] FileVersion of the start-up configuration file.
std::string GetProductVersion();
std::string ProductVersionOf(const std::string& fileVersion);

// Colon-hex SHA-1 of the bare file name, ":", colon-hex SHA-1 of the content (119 characters).
std::string BackupChecksumLine(const std::string& fileName);
bool WriteChecksumFile(const std::string& backupFile, const std::string& checksumFile);
std::string ReadChecksumLine(const std::string& fileName);
bool WriteTextFile(const std::string& fileName, const std::string& text);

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
// backup is not on a fixed drive), refused when the drive has less than twenty times the
// backup's size free.
TJobOutcome RunRestoreJob(const TDatabaseJob& job, TJobReport& report);
// The outcome of a restore that raised `what`.
TJobOutcome RestoreFailed(TJobReport& report, const std::string& what);

// ---- the servers around the work ----
// Each Stop fills the empty list with what it stopped; the matching Start restarts exactly
// those entries. A failed restart does not keep the others from being restarted: the failures
// are raised together at the end.
void StopSuiteServers(TStoppedServerList& list);
void StartSuiteServers(TStoppedServerList& list);
void StopDatabaseServer(TStoppedServerList& list);
void StartDatabaseServer(TStoppedServerList& list);

// A database server that a killed operation left stopped (its record is kept in the data folder
// until the restart) is started again; every database operation begins with it, and so does the
// program.
void RestartStoppedDatabaseServer();

// Where the suite's servers and their run states come from. Without a source of its own the
// plug-in server registry is read (SuiteServersFromRegistry); a null source restores that.
void SetSuiteServerSource(std::function<TStoppedServerList()> source);
// The servers of the suite configuration and, when the guardian program exists, the guardian,
// with their run states (their sessions are not asked for).
TStoppedServerList SuiteServersFromRegistry();

// ---- the backup list of the backup page ----

// One listed backup.
struct TBackupInfo {
    std::string FileName;  // full path of the "<base>.bk" file
    double Date = 0;       // last-write time of the matching checksum file
    char Kind = '_';       // 'D' ".demo", 'P' ".prod", '_' any other inner extension
};
using TBackupList = std::vector<std::unique_ptr<TBackupInfo>>;

// The kind of a backup from its inner extension (the extension once ".bk" is removed).
char BackupKindOf(const std::string& backupFile);
// The inner extension of a backup file name: ".demo" for "x.demo.bk".
std::string InnerExtension(const std::string& backupFile);

// The grid source "BackupGridList" of the backup page.
class TBackupDataList : public g3::TDGDataListServer {
public:
    TBackupDataList(g3::TServerUser& session, const std::string& directory);

    void InitGrid() override;
    bool Sort(std::int32_t column, char direction) override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;

    // Lists the ".demo" and ".prod" backups of the directory whose checksum file exists beside
    // them, and tells the grid the row count.
    void ListBackups();

    // The backup directory, always ending with '/' (empty stays empty).
    const std::string& Directory() const { return FDirectory; }
    void SetDirectory(const std::string& directory);
    TBackupList& List() { return FList; }
    int Count() const { return static_cast<int>(FList.size()); }
    // Null for a row outside the list (negative rows included).
    TBackupInfo* Item(std::int32_t row) const;

private:
    std::string FDirectory;
    TBackupList FList;
};

// Puts the arguments in place of the "%s" of a pattern, in order; a pattern with fewer "%s"
// drops the rest.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);

// Date and time in the process's short date and long time format.
std::string ShortDateTimeText(double dateTime);

}  // namespace tool
