// The database server's backup and restore services (the Firebird service manager): one
// operation per call, its output read line by line to the end and dropped. The operation runs
// beside the calling thread, which runs u3's wait pulse until it ends (u3::WhilePulsing).
#pragma once

#include <cstdint>
#include <string>

namespace d3 {

struct TServiceLogin {
    // Empty: this machine's server when one answers on "localhost", else the embedded engine's
    // service manager (the rule of database connections).
    std::string Server;
    std::string UserName;
    std::string Password;
};

// Backs up `database` into `backupFile`, without garbage collection. Raises EFirebirdError with
// the server's message when the service fails.
void RunBackupService(const TServiceLogin& login, const std::string& database,
                      const std::string& backupFile);

// Restores `backupFile` into a new database `database` (replacing one of that name) with the
// given page size and page cache (0: the engine's default cache, and none written into the
// database). Raises EFirebirdError with the server's message on failure.
void RunRestoreService(const TServiceLogin& login, const std::string& backupFile,
                       const std::string& database, int pageSize, int pageBuffers);

}  // namespace d3
