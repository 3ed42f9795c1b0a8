// The plug-in servers' services: install or reconfigure and start, change the
// start type, stop, list by program path, tell whether one exists. No operation
// raises: failures are logged to the process-wide log and give false or no effect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "u3Classes.h"

namespace u3 {

// Start types; kStartTypeKeep (-1) starts an existing service changing nothing.
constexpr int kStartTypeKeep = -1;
constexpr int kStartTypeAutomatic = 2;
constexpr int kStartTypeOnDemand = 3;
constexpr int kStartTypeDisabled = 4;

// Service states as GetServiceList reports them.
constexpr int kServiceStopped = 1;
constexpr int kServiceStartPending = 2;
constexpr int kServiceStopPending = 3;
constexpr int kServiceRunning = 4;

// Enumeration filters of GetServiceList.
constexpr int kServiceActive = 1;
constexpr int kServiceInactive = 2;
constexpr int kServiceStateAll = 3;

// Time-out of the waits for services: 0.00063 of a day.
constexpr double kServiceTimeoutDays = 0.00063;

// True only when this call started the service and it reached the running
// state. `dependencies` holds service names each ended by a NUL character (the
// list ends with an empty name), or is empty. When it gives false, `failure`
// (when given) receives the logged reason; empty when the service already ran.
bool StartService(const std::string& serviceName, const std::string& displayName,
                  const std::string& programPath, int startType, bool setFailureActions,
                  const std::string& dependencies = {}, std::string* failure = nullptr);
void SetServiceStartType(const std::string& serviceName, int startType);
void StopService(const std::string& serviceName);
// Appends the names of the services in the given state whose program path
// contains `pathPart` (case-sensitive); each item carries the service's state
// as its number (ItemNumber of u3ProcUtils).
void GetServiceList(const std::string& pathPart, TStringList& list, int stateFilter);
bool IsServiceRegistred(const std::string& serviceName);
// A program path may hold arguments after the program, command-line style
// ("/opt/srv/server" --service); one naming an existing file is taken whole.

// Process id of a running service, 0 otherwise.
std::uint32_t GetServiceProcessId(const std::string& serviceName);
// Process ids of all running registered services: a process among them runs
// as a service (here services are not children of one host process).
std::vector<std::uint32_t> GetServiceProcessIds();

}  // namespace u3
