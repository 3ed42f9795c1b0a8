// The installation's lock of the database jobs (backup, restore, compaction), one file in the
// data folder shared by every account that runs the tool on the installation.
//
// Every job holds it shared while it works. A job that gets it exclusively (no job of any
// process runs) first restarts a database server that a killed job left stopped and removes
// what killed jobs left in the folders it works in; nothing of that happens beside a running
// job. A job also holds the names it writes under (a backup, a restore's temporary database):
// another job takes none of them while it runs, and the hold ends with the job, also when it is
// killed.
#pragma once

#include <string>
#include <vector>

namespace tool {

class TJobLock {
public:
    // A folder in which killed jobs may have left files, and whether it is shared with other
    // programs (the system's temporary folder: only the jobs' private folders are removed there).
    struct TSweep {
        std::string Folder;
        bool PrivateOnly = false;
    };

    // Takes the lock shared, restarting and sweeping first when it is free. Raises with a clear
    // message when the lock cannot be opened: the job then does not run.
    explicit TJobLock(std::vector<TSweep> sweep);
    ~TJobLock();
    TJobLock(const TJobLock&) = delete;
    TJobLock& operator=(const TJobLock&) = delete;

    // Restarts a database server a killed job left stopped, only when no job runs (the lock is
    // free); answers whether it was free. Raises like the constructor.
    static bool RestartWhenIdle();

    // Holds the name for this job; false when another job holds it.
    bool Hold(const std::string& path);
    // "<dir><name><ext>", or with a counter 0, 1, ... before the extension, the first name that
    // neither a file (MakeUniqueFileName's rule) nor another job takes, held for this job.
    std::string UniqueName(const std::string& directory, const std::string& name,
                           const std::string& extension);

    // Whether a running job of any process holds the name.
    static bool HeldByAnyJob(const std::string& path);
    // The lock file of the installation.
    static std::string FileName();

private:
    int FHandle = -1;
};

}  // namespace tool
