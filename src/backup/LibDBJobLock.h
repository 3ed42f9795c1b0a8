// The installation's lock of the database jobs (backup, restore, compaction, emptying), one file
// in the data folder shared by every account that runs the tool on the installation.
//
// Its first byte is the job lock: every job holds it shared while it works; a job that takes it
// exclusively knows that no job of any process runs (it is the first one, or the last one when
// it ends). Its second byte guards the record of the servers the jobs stopped. Every other byte
// stands for a name a job holds (a backup, a restore's temporary database, a database a job
// writes): another job takes none of them while it runs, and the holds end with the job, also
// when it is killed. Beside the job lock and each name's byte a job holds one of its process
// number in a range of their own, so that a job refused can say whose job is in the way. Every
// lock is a byte lock of the file's own descriptor (open file description locks): a lock failure
// other than "held" raises with the system's reason, and every wait is bounded.
#pragma once

#include <string>
#include <vector>

namespace tool {

class TJobLock {
public:
    // Opens the lock file (made with the data folder's group and rights, never through a link,
    // only a plain file of the folder; a lock file found there gets them only where nobody else
    // renames entries of the folder). Raises with a clear
    // message when it cannot be opened: the job then does not run.
    TJobLock();
    ~TJobLock();
    TJobLock(const TJobLock&) = delete;
    TJobLock& operator=(const TJobLock&) = delete;

    // Takes the job lock: exclusively when no job runs (answers true: this job is the first),
    // else shared (false). Waits while another job starts or ends, at most `waitMs`; raises
    // when the wait passes or the lock fails.
    bool Enter(int waitMs);
    // The first job's start-up work is done: the lock becomes shared without a moment free.
    void Share();
    // Ends this job's share of the lock and answers whether no other job runs: the lock is then
    // this job's alone (exclusively) until Release.
    bool Leave();
    // Takes the job lock exclusively only when no job runs, without waiting.
    bool TryAlone();
    void Release();

    // Takes the byte of the server record exclusively, waiting at most `waitMs`; raises when the
    // wait passes or the lock fails.
    void LockRecord(int waitMs);
    void UnlockRecord();

    // Holds the name for this job, exclusively or (shared) beside other readers of it; false
    // when another job holds it against this one. Raises when the lock fails.
    bool Hold(const std::string& path, bool shared = false);
    // Who holds the name against this job, in words an administrator knows ("another instance
    // of the tool (process N, account A)", joined by "; "); empty when nobody can be named (the
    // holder has ended, or has not yet marked its process).
    std::string HoldersOf(const std::string& path) const;
    // "<dir><name><ext>", or with a counter 0, 1, ... before the extension, the first name that
    // is taken in none of the folders (no file of the name, its unfinished form or its checksum
    // file there, no other job holding it), held in each of them for this job. Raises when the
    // lock fails or no free name is found.
    std::string UniqueName(const std::vector<std::string>& directories, const std::string& name,
                           const std::string& extension);

    // Whether a running job of any process holds the name; true where that cannot be told.
    static bool HeldByAnyJob(const std::string& path);
    // Whether a job of any process runs; true where that cannot be told.
    static bool AnyJobRuns();
    // Whether a job of any process starts or ends now (holds the job lock alone), so that a job
    // entering now would wait; false where that cannot be told (the job then says why).
    static bool JobStartsOrEnds();
    // What Enter raises when its wait of `waitMs` has passed, naming the processes that hold
    // the job lock.
    static std::string WaitPassedText(int waitMs);
    // The lock file of the installation.
    static std::string FileName();
    // Gives an existing lock file the data folder's group and rights where this account may (at
    // the program's start: a lock made before the folder was shared keeps the group out): its
    // own, where nobody else renames entries of the folder. Root says in the log when the folder
    // may be written by others and is not sticky (it gives no rights to what it finds there).
    static void ShareWithGroup();

private:
    int FHandle = -1;
};

}  // namespace tool
