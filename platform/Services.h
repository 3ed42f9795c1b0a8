#pragma once
// A small service registry of our own: a record per service under a state
// folder, started as a detached process with a pid file, stopped by SIGTERM.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class StartType : int { Automatic = 2, OnDemand = 3, Disabled = 4 };

enum class ServiceState : int { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };

enum class FailureActionType : int { None = 0, Restart = 1, Reboot = 2, RunCommand = 3 };

struct FailureAction {
    FailureActionType type = FailureActionType::None;
    uint32_t delayMs = 0;
};

struct FailureActions {
    uint32_t resetPeriodSec = 0;
    std::string rebootMessage;
    std::string command;
    std::vector<FailureAction> actions;
};

struct ServiceConfig {
    std::string name;
    std::string displayName;
    std::string binaryPath;
    std::vector<std::string> args;
    int startType = int(StartType::OnDemand);
    bool delayedAutoStart = false;
    std::vector<std::string> dependencies;
    FailureActions failureActions;
};

// Error of the registry; code is an errno value or one of the codes below.
constexpr int kServiceDoesNotExist = 1060;
constexpr int kServiceExists = 1073;
constexpr int kServiceNotActive = 1062;
constexpr int kServiceAlreadyRunning = 1056;
constexpr int kServiceDisabled = 1058;

class IServices {
public:
    virtual ~IServices() = default;
    virtual bool Exists(const std::string& name) = 0;
    // All of these throw PlatformError (with the codes above where they fit).
    virtual ServiceConfig Query(const std::string& name) = 0;
    virtual void Create(const ServiceConfig& cfg) = 0;
    virtual void Change(const ServiceConfig& cfg) = 0;
    virtual void Remove(const std::string& name) = 0;
    virtual ServiceState State(const std::string& name) = 0;
    virtual uint32_t ProcessId(const std::string& name) = 0;  // 0 unless running
    virtual void Start(const std::string& name) = 0;
    // Sends the stop request; false when the service was not running.
    virtual bool Stop(const std::string& name) = 0;
    // Names of all registered services; throws PlatformError when the
    // registry cannot be read.
    virtual std::vector<std::string> Names() = 0;
};

IServices& Services();
std::shared_ptr<IServices> SetServices(std::shared_ptr<IServices> impl);
// The registry kept in the folder `stateDir` (created on first write). Its records are read only
// from a folder and files of root or of this process's account that nobody else may write (a
// record names a program that is started, a pid file a process that is stopped); any other
// record is refused with a PlatformError that names it and says why. A service's program is
// started as a checked start (IProcesses::StartChecked) as this process's account.
std::shared_ptr<IServices> MakePosixServices(const std::string& stateDir);

// The state folder of the default registry: set explicitly, else E3_SERVICE_DIR,
// else $HOME/.e3admin/services. Setting it replaces the default registry.
void SetServiceStateDir(const std::string& dir);
std::string ServiceStateDir();

// A service name usable as a file name: not empty, at most 256 bytes, no '/',
// no control characters, not "." or "..".
bool IsValidServiceName(const std::string& name);

}  // namespace platform
