// The scope of a database job (backup, restore, compaction, emptying): the one owner of what the
// jobs of every process of the installation share. In order it takes the job lock; holds the
// databases the job writes (a job refused there has stopped nothing); when no other job runs,
// starts what killed jobs left stopped, removes what they left in the folders this job writes,
// and stops the suite's plug-in servers with a record of them (a later job stops what still
// runs, under the record's guard: the lock's first byte alone proves no running job, as
// something that is no job may hold it); it holds the names the job takes;
// at its end the last job of all starts the servers again. The jobs run inside it and neither stop
// servers nor take names themselves. An import's writes run inside one that leaves the servers
// alone (TServers::Running).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LibDBJobLock.h"
#include "d3DatabaseUse.h"

namespace tool {

class TDBJobScope {
public:
    // A folder the job writes, swept of what killed jobs left there; of a folder shared with
    // other programs (the system's temporary folder) only the jobs' private folders.
    struct TFolder {
        std::string Path;
        bool PrivateOnly = false;
    };

    // What the job needs of the suite's servers. A job that works beside them (an import writes
    // applications through the engine as they do) takes no part in their stop: it holds its
    // databases only, shared with other such jobs and against the jobs that replace, compact
    // or empty them, and neither sweeps nor counts as a job that keeps the servers stopped.
    enum class TServers { Stopped, Running };

    // Raises with a clear message when the lock fails or stays taken past a bounded wait, when
    // another job writes one of `databases`, or (a scope that stops the servers) when another
    // process has one of them open, naming that process (its program and account): the job
    // then does not run. Instances that only wait at their login windows are asked to give the
    // databases up first, and waited for. Such a scope has its databases alone until it ends:
    // no other process of the tool opens them, nor any engine that would hold them alone.
    TDBJobScope(const std::vector<TFolder>& sweep, const std::vector<std::string>& databases,
                TServers servers = TServers::Stopped);
    ~TDBJobScope();
    TDBJobScope(const TDBJobScope&) = delete;
    TDBJobScope& operator=(const TDBJobScope&) = delete;

    // Holds a name the job writes; raises when another job holds it.
    void Hold(const std::string& path);
    // A name free and held in every folder (TJobLock::UniqueName); the first folder's path.
    std::string UniqueName(const std::vector<std::string>& directories, const std::string& name,
                           const std::string& extension);
    // Stops the installation's database server for a swap of a database file, with a record;
    // it runs again when the last job ends. Only in a scope that keeps the servers stopped.
    void StopDatabaseServer();

    // Just before the job replaces the database file `db` (one of its databases): keeps every
    // database engine from opening it until the job ends (KeepEnginesOut); raises naming who
    // has it open where a program does (it would go on writing into the old file).
    void CheckNoProgramOpens(const std::string& db);
    // Keeps every database engine from opening the database file `db` (one of its databases)
    // from now until the job ends: from its start the scope keeps out the engines that would
    // hold the file alone, while its own engine (in the shared mode) reads the file; from here
    // on all of them, the job's own engine done with it. Raises naming who has the file open where a program does
    // (or has had it since the scope's start, and has closed it again: what it wrote may be
    // missing from what the job read), and the job stops there. A job that replaces the file
    // so leaves no moment in which a program opens the old one and writes what the replacement
    // would lose.
    void KeepEnginesOut(const std::string& db);
    // The status of the database file `db` as the job holds it (KeepEnginesOut): false where it
    // holds no such file.
    bool HeldFileInfo(const std::string& db, struct stat& info) const;

    // Starts what killed jobs left stopped, when no job runs (a running job stopped it on
    // purpose); answers whether no job ran. Raises when the lock cannot be opened or fails.
    static bool RestartWhenIdle();

    // How long a job waits while another one starts or ends (it then holds the lock alone).
    static constexpr int kWaitMs = 90000;
    // Whether a job that started now would still wait for another one that starts or ends,
    // after a try of at most `tryMs`. A window waits in such short tries of its own, painted
    // and cancellable, before it runs its job (whose own wait is then short, if any).
    static bool WaitsForAnotherJob(int tryMs);
    // What a job says when it has waited kWaitMs in vain.
    static std::string WaitPassedText();

private:
    void End() noexcept;

    TJobLock FLock;
    // The databases the job has alone (no other process has them open).
    std::vector<d3::TDatabaseAlone> FAlone;
    // The engines kept from the databases: those that would hold them alone from the scope's
    // start, all of them once the job keeps the engines out (KeepEnginesOut).
    std::vector<std::pair<std::string, std::unique_ptr<d3::TEngineExclusion>>> FExclusions;
    bool FCounted = false;  // holds the job lock (its servers stopped until the last job ends)
};

// Refuses, naming them, while processes that hold the database `db` are stopped (a signal, a
// debugger): the job would wait for them in silence as long as they do not answer.
void RefuseWhileStopped(const std::string& db);

// A job's refusal of the database `db` that `names` (described holders) have open.
[[noreturn]] void RefuseDatabaseInUse(const std::string& db, const std::string& names);

// RestartWhenIdle for the program: failures and a running job are logged, never raised.
void RestartStoppedDatabaseServer();

// At the program's start: the job lock and the record of stopped servers this account made get
// the data folder's group and rights, should they have been made before the folder was shared.
void ShareJobFilesWithGroup();

}  // namespace tool
