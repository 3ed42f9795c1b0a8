// The servers around the database jobs: the suite's plug-in servers stopped while jobs work, the
// database server stopped for a restore's final swap. What was stopped is kept in one record in
// the data folder until it is started again, so that the job after a killed one starts it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tool {

// A server stopped around the database work, restarted from this record afterwards.
struct TStoppedServer {
    int RunState = 0;  // 1 application, 2 service, 3 more than one instance
    std::string ServiceName;
    std::string ExePath;
    std::uint32_t ProcessId = 0;
    std::string User;  // the user a stopped database server ran as (noted for the log)
    bool DatabaseServer = false;  // an entry of the database server (else a plug-in server)
};
using TStoppedServerList = std::vector<TStoppedServer>;

// Each Stop fills the empty list with what it stops, adds it to the record of stopped servers
// and stops it; the matching Start restarts exactly those entries (the record is left to
// StartRecordedServers). A failed restart does not keep the others from being restarted: the
// failures are raised together at the end. The database server is the installed one (its
// guardian, or its server where no guardian runs), not any program of that name.
void StopSuiteServers(TStoppedServerList& list);
void StartSuiteServers(TStoppedServerList& list);
void StopDatabaseServer(TStoppedServerList& list);
void StartDatabaseServer(TStoppedServerList& list);

// Starts what the record of stopped servers names and does not run, and removes the record once
// everything started; what is refused or fails to start stays in it, and failures are logged. Only for the holder of the job lock alone (no job
// runs): the last job at its end, the first job for what killed ones left. The record is read
// only from a plain file that nobody but its writer may write, written by this user, root, or an
// account of the installation's group in the group's data folder (owned by this user or root);
// only the installed database server and the suite's own servers are started from it, the
// database server as the account the installation runs it as (the owner of its security
// database's folder), whoever wrote the record: a job that cannot start it so leaves it there.
void StartRecordedServers();
// The servers of the record that this process could not start and left there for the next job,
// one line each with why (empty when there are none); taken once, so that a job says so at its
// end.
std::string TakeServersLeftStopped();
// Lets the installation's group read a record this user wrote before the data folder was shared
// (at the program's start: the group's jobs would otherwise replace it without its entries).
void ShareServerRecord();

// Whether the process runs a server the jobs stop themselves (one of the suite's servers, the
// installed database server): a job that finds it holding a database is not refused for it.
bool StoppedByTheJobs(long pid);

// Where the suite's servers and their run states come from. Without a source of its own the
// plug-in server registry is read (SuiteServersFromRegistry); a null source restores that.
void SetSuiteServerSource(std::function<TStoppedServerList()> source);
// The servers of the suite configuration and, when the guardian program exists, the guardian,
// with their run states (their sessions are not asked for).
TStoppedServerList SuiteServersFromRegistry();

}  // namespace tool
