// Backup, restore and compaction of the forms database through the database server's backup
// and restore services; checksum files; ZIP archives of backup sets that carry the product
// version; unique names, page buffers; and stopping the suite's plug-in servers (and around a
// restore's final swap the database server) while the database work runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// ---- the database operations (each raises on failure) ----
void BackupDatabase(const std::string& dbFileName, const std::string& userName,
                    const std::string& password, const std::string& backupFileName, bool zip,
                    std::string& resultFile);
void RestoreDatabase(const std::string& backupFileName, const std::string& userName,
                     const std::string& password, const std::string& dbFileName,
                     g3::TServerUser* session);
void CompressDatabase(const std::string& dbFileName, const std::string& userName,
                      const std::string& password, g3::TServerUser* session);

// ---- the servers around the work ----
// Each Stop fills the empty list with what it stopped; the matching Start restarts exactly
// those entries. A failed restart does not keep the others from being restarted: the failures
// are raised together at the end.
void StopSuiteServers(TStoppedServerList& list);
void StartSuiteServers(TStoppedServerList& list);
void StopDatabaseServer(TStoppedServerList& list);
void StartDatabaseServer(TStoppedServerList& list);

// Where the suite's servers and their run states come from (the plug-in server registry
// installs its reading; without one there is nothing to stop).
void SetSuiteServerSource(std::function<TStoppedServerList()> source);

}  // namespace tool
