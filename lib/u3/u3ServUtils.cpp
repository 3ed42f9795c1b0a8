/*
 * Installs, reconfigures, starts, stops and lists system services through platform::Services.
 * Inside each public function, a failing step is turned by Fail into an EServiceStep carrying the
 * whole message. The outer catch logs that message, so the public functions report trouble through
 * return values and the log instead of raising. StartService runs in order: it checks the name,
 * creates or updates the configuration, optionally sets restart actions, starts the service and
 * then polls its state. Program paths and arguments are compared and matched as one command line
 * built by ServiceCommandLine.
 */
#include "u3ServUtils.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "PlatformError.h"
#include "Processes.h"
#include "Services.h"
#include "u3Clock.h"
#include "u3Logger.h"
#include "u3ProcUtils.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace u3 {

namespace {

// A failure of one step; its text is the whole message.
class EServiceStep : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The format must hold exactly one %s; snprintf truncates the message to 1023 characters.
[[noreturn]] void Fail(const char* format, const std::string& arg) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, format, arg.c_str());
    throw EServiceStep(buf);
}

void LogServiceError(const char* routine, const std::string& name, const std::string& message) {
    AppLogger().Log(1, std::string("An error occured in ") + routine + ". ServiceName " + name +
                           ". Message: " + message);
}

// Names are separated by NUL characters. "a\0b\0\0c" gives a and b, because the empty name stops
// the list. A last name with no terminator is still kept, and a leading NUL gives an empty list.
std::vector<std::string> ParseDependencies(const std::string& deps) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : deps) {
        if (c == '\0') {
            if (cur.empty()) break;  // the empty name ends the list
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

int StateNumber(platform::ServiceState s) {
    return static_cast<int>(s);
}

// A program path may carry arguments after the program, as a command line
// ("/opt/srv/bin/server" --service); a path naming an existing file is taken whole.
void SetProgram(platform::ServiceConfig& cfg, const std::string& programPath) {
    // Arguments are cleared first, so arguments from a queried configuration never survive a new
    // program path.
    cfg.args.clear();
    // A text naming an existing file is taken whole, so a path containing blanks is not split.
    if (FileExists(programPath)) {
        cfg.binaryPath = programPath;
        return;
    }
    auto parts = SplitParameters(programPath);
    cfg.binaryPath = parts.empty() ? std::string() : parts.front();
    if (parts.size() > 1) cfg.args.assign(parts.begin() + 1, parts.end());
}

std::string QuoteArg(const std::string& a) {
    // A non-empty text without blanks, tabs or quotes is returned as it is. Anything else is
    // wrapped in quotes with inner quotes doubled: a"b gives "a""b" and an empty text gives "".
    // SplitParameters reads this form back into the same arguments.
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string out = "\"";
    for (char c : a) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The program path of a service as one command line.
std::string ServiceCommandLine(const platform::ServiceConfig& cfg) {
    // With no arguments the program path is returned unquoted, even when it contains blanks.
    if (cfg.args.empty()) return cfg.binaryPath;
    std::string out = QuoteArg(cfg.binaryPath);
    for (auto& a : cfg.args) out += " " + QuoteArg(a);
    return out;
}

}  // namespace

bool StartService(const std::string& serviceName, const std::string& displayName,
                  const std::string& programPath, int startType, bool setFailureActions,
                  const std::string& dependencies, std::string* failure) {
    auto& services = platform::Services();
    // The text is cleared at the start, so a successful or already-running result never carries an
    // old reason.
    if (failure) failure->clear();
    try {
        if (!platform::IsValidServiceName(serviceName))
            Fail("Service opening: %s", "The name is not a valid service name.");
        // A missing service is created only when a start type other than kStartTypeKeep is given.
        if (!services.Exists(serviceName)) {
            if (startType == kStartTypeKeep)
                Fail("Service opening: %s",
                     "The specified service does not exist as an installed service.");
            platform::ServiceConfig cfg;
            cfg.name = serviceName;
            cfg.displayName = displayName;
            SetProgram(cfg, programPath);
            if (cfg.binaryPath.empty())
                Fail("Can't create service: %s", "No program path was given.");
            cfg.startType = startType;
            cfg.dependencies = ParseDependencies(dependencies);
            // Only an automatic start is deferred.
            cfg.delayedAutoStart = startType == kStartTypeAutomatic;
            try {
                services.Create(cfg);
            } catch (const platform::PlatformError& e) {
                Fail("Can't create service: %s", e.what());
            }
        } else if (startType != kStartTypeKeep) {
            platform::ServiceConfig cfg;
            try {
                cfg = services.Query(serviceName);
            } catch (const platform::PlatformError& e) {
                Fail("Request service configuration: %s", e.what());
            }
            const bool wantDelayed = startType == kStartTypeAutomatic;
            // No program path or no dependencies given: the configured ones stay.
            const bool keepProgram = programPath.empty();
            // The configuration is changed only when the start type differs, when a given program
            // differs from the current command line, or when an automatic start is wanted but not
            // delayed. A delayed start is set here but never cleared.
            if (cfg.startType != startType ||
                (!keepProgram && !platform::SameExecutable(ServiceCommandLine(cfg), programPath)) ||
                (wantDelayed && !cfg.delayedAutoStart)) {
                cfg.startType = startType;
                if (!keepProgram) SetProgram(cfg, programPath);
                if (!dependencies.empty()) cfg.dependencies = ParseDependencies(dependencies);
                if (wantDelayed) cfg.delayedAutoStart = true;
                try {
                    services.Change(cfg);
                } catch (const platform::PlatformError& e) {
                    Fail("Changing service configuration: %s", e.what());
                }
            }
        }

        if (setFailureActions) {
            try {
                platform::ServiceConfig cfg = services.Query(serviceName);
                // Failures reset after 86400 s, and three restart actions with no delay are set. A
                // failure here is only logged, and the start still goes ahead.
                cfg.failureActions.resetPeriodSec = 86400;
                cfg.failureActions.actions.assign(
                    3, platform::FailureAction{platform::FailureActionType::Restart, 0});
                services.Change(cfg);
            } catch (const platform::PlatformError& e) {
                AppLogger().Log(
                    1, "The error is occurred while trying to set errorprocessing service action " +
                           serviceName + ": " + e.what());
            }
        }

        platform::ServiceState state;
        try {
            state = services.State(serviceName);
        } catch (const platform::PlatformError& e) {
            Fail("Status service request: %s", e.what());
        }
        // An already running service gives false, with failure left empty.
        if (state == platform::ServiceState::Running) return false;
        // Start types other than these three give false without a start being attempted.
        if (startType != kStartTypeAutomatic && startType != kStartTypeOnDemand &&
            startType != kStartTypeKeep)
            return false;
        try {
            services.Start(serviceName);
        } catch (const platform::PlatformError& e) {
            Fail("Service starting: %s", e.what());
        }
        const std::uint64_t timeout = DaysToMs(kServiceTimeoutDays);
        const std::uint64_t started = TickMs();
        for (;;) {
            try {
                state = services.State(serviceName);
            } catch (const platform::PlatformError& e) {
                Fail("Status service request: %s", e.what());
            }
            // The loop ends as soon as the state leaves StartPending or the service time-out has
            // passed.
            if (state != platform::ServiceState::StartPending || TickMs() - started > timeout)
                break;
            Sleep(kPollMs);
        }
        // Any final state other than Running fails, and the service name fills the %s.
        if (state != platform::ServiceState::Running)
            Fail("Can't start service %s. This service didsn't return any error.", serviceName);
        return true;
    } catch (const std::exception& e) {
        // Every step failure ends here: it is logged with the routine and service name, copied
        // into failure, and the call returns false.
        LogServiceError("StartService", serviceName, e.what());
        if (failure) *failure = e.what();
        return false;
    }
}

void SetServiceStartType(const std::string& serviceName, int startType) {
    auto& services = platform::Services();
    try {
        if (!services.Exists(serviceName)) return;
        platform::ServiceConfig cfg;
        try {
            cfg = services.Query(serviceName);
        } catch (const platform::PlatformError& e) {
            Fail("Request service configuration: %s", e.what());
        }
        // An unchanged start type makes no Change call.
        if (cfg.startType == startType) return;
        cfg.startType = startType;
        try {
            services.Change(cfg);
        } catch (const platform::PlatformError& e) {
            Fail("Changing service configuration: %s", e.what());
        }
    } catch (const std::exception& e) {
        LogServiceError("SetServiceStartType", serviceName, e.what());
    }
}

void StopService(const std::string& serviceName) {
    auto& services = platform::Services();
    try {
        if (!services.Exists(serviceName)) return;
        bool accepted = false;
        try {
            accepted = services.Stop(serviceName);
        } catch (const platform::PlatformError&) {
            accepted = false;  // not running: nothing to stop
        }
        // The wait runs only when the stop was accepted. An exception from State inside the loop
        // reaches the outer catch and is logged.
        if (accepted) {
            const std::uint64_t timeout = DaysToMs(kServiceTimeoutDays);
            const std::uint64_t asked = TickMs();
            while (services.State(serviceName) != platform::ServiceState::Stopped &&
                   TickMs() - asked <= timeout)
                Sleep(kPollMs);
        }
        // This fixed 100 ms pause happens on every path that reaches it, even when the service was
        // not running.
        Sleep(100);
    } catch (const std::exception& e) {
        LogError("StopService", e.what());
    }
}

// The list is not cleared, so items are appended to what it already holds.
void GetServiceList(const std::string& pathPart, TStringList& list, int stateFilter) {
    auto& services = platform::Services();
    try {
        std::vector<std::string> names;
        try {
            names = services.Names();
        } catch (const platform::PlatformError&) {
            throw EServiceStep("Can't enumerate services.");
        }
        // Matches are collected first and appended only after the loop has finished.
        std::vector<std::pair<std::string, int>> found;
        for (auto& name : names) {
            platform::ServiceConfig cfg;
            platform::ServiceState state;
            try {
                cfg = services.Query(name);
                state = services.State(name);
            } catch (const platform::PlatformError&) {
                continue;  // removed meanwhile
            }
            const bool active = state != platform::ServiceState::Stopped;
            // stateFilter is a bit mask: any state other than Stopped counts as active.
            if ((stateFilter & (active ? kServiceActive : kServiceInactive)) == 0) continue;
            // A case-sensitive substring test on the whole command line; an empty pathPart matches
            // every service.
            if (ServiceCommandLine(cfg).find(pathPart) == std::string::npos) continue;
            found.emplace_back(cfg.name, StateNumber(state));
        }
        for (auto& [name, state] : found)
            AddNumbered(list, name, static_cast<std::uint64_t>(state));
    } catch (const std::exception& e) {
        LogError("GetServiceList", e.what());
    }
}

bool IsServiceRegistred(const std::string& serviceName) {
    try {
        return platform::Services().Exists(serviceName);
    } catch (const std::exception& e) {
        LogError("IsServiceRegistred", e.what());
        return false;
    }
}

std::uint32_t GetServiceProcessId(const std::string& serviceName) {
    try {
        auto& services = platform::Services();
        // Gives 0 for a missing service or on any exception.
        return services.Exists(serviceName) ? services.ProcessId(serviceName) : 0;
    } catch (...) {
        return 0;
    }
}

std::vector<std::uint32_t> GetServiceProcessIds() {
    std::vector<std::uint32_t> out;
    try {
        auto& services = platform::Services();
        for (auto& name : services.Names()) {
            try {
                // A pid of 0 is skipped, and a service whose pid cannot be read is skipped without
                // being logged.
                if (std::uint32_t pid = services.ProcessId(name)) out.push_back(pid);
            } catch (const platform::PlatformError&) {
            }
        }
    } catch (const std::exception& e) {
        LogError("GetServiceProcessIds", e.what());
    }
    return out;
}

}  // namespace u3
