// Database jobs run side by side in processes of their own on one installation.
#pragma once

#include <string>

namespace crashtest {

// Runs one job `rounds` times on the installation in `installation`: "compaction" of the
// database, "backup" of it into the installation's backups folder (as the log window names
// backups), or "restore" of the backup "backups/r.prod.zip" over it. It first tells the parent
// it is ready through readyFd and waits for the parent's go on goFd. Answers 0 when every round
// succeeded, else 1 (with what failed on stderr).
int RunJobChild(const std::string& kind, const std::string& installation,
                const std::string& database, int rounds, int readyFd, int goFd);

}  // namespace crashtest
