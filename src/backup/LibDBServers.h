// The servers around the database jobs: the suite's plug-in servers stopped while a job works,
// the database server stopped around a restore's final swap (its record kept in the data folder
// until the restart, so that a killed job's next one starts it again).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "u3Logger.h"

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

// Each Stop fills the empty list with what it stopped; the matching Start restarts exactly
// those entries. A failed restart does not keep the others from being restarted: the failures
// are raised together at the end.
void StopSuiteServers(TStoppedServerList& list);
void StartSuiteServers(TStoppedServerList& list);
void StopDatabaseServer(TStoppedServerList& list);
void StartDatabaseServer(TStoppedServerList& list);

// A database server that a killed job left stopped (its record is kept in the data folder until
// the restart) is started again, when no job runs: a running job may have stopped it on purpose.
// Every job begins with it (under the job lock), and the program may call it.
void RestartStoppedDatabaseServer();
// The restart itself, for the holder of the job lock alone (no job runs).
void StartRecordedDatabaseServers();

// Where the suite's servers and their run states come from. Without a source of its own the
// plug-in server registry is read (SuiteServersFromRegistry); a null source restores that.
void SetSuiteServerSource(std::function<TStoppedServerList()> source);
// The servers of the suite configuration and, when the guardian program exists, the guardian,
// with their run states (their sessions are not asked for).
TStoppedServerList SuiteServersFromRegistry();

// Runs `work` with the servers of `stop` stopped, restarting them on every exit. A failure of
// the work wins over a failure of the restart (which is logged).
template <class Work>
void WithServersStopped(void (*stop)(TStoppedServerList&), void (*start)(TStoppedServerList&),
                        Work&& work) {
    TStoppedServerList list;
    stop(list);
    try {
        work();
    } catch (...) {
        try {
            start(list);
        } catch (const std::exception& e) {
            u3::LogError("RestartServers", e.what());
        }
        throw;
    }
    start(list);
}

}  // namespace tool
