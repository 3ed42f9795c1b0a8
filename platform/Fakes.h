#pragma once
// In-memory stand-ins of the platform interfaces for tests, and a guard that
// installs one for the life of a scope.
#include "PlatformError.h"
#include "Processes.h"
#include "Services.h"
#include "Shell.h"
#include "System.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class FakeProcesses : public IProcesses {
public:
    struct Window {
        uint32_t pid;
        std::string caption;
    };
    std::vector<ProcessInfo> processes;
    std::vector<Window> windows;
    std::map<uint32_t, std::vector<ModuleInfo>> modules;
    bool failList = false;
    // Start: programs that cannot be started; whether a started program is
    // listed at once; the next pid handed out.
    std::vector<std::string> unstartable;
    bool listStarted = true;
    uint32_t nextPid = 5000;
    // RequestClose: pids that ignore the request (they keep running).
    std::vector<uint32_t> ignoreClose;
    // Calls seen.
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    // The programs started through StartChecked (a start as another account is noted in
    // `started` as the runuser command it makes, the program's path in place of its descriptor).
    std::vector<std::string> checked;
    std::vector<uint32_t> closeRequests;
    std::vector<uint32_t> waited, detached;
    // Wait: the exit code answered; the waited process leaves the table.
    int exitCode = 0;
    // Runs after each look at the table has taken its copy, with the look's number (from 1):
    // a test changes the table between two looks.
    std::function<void(int look)> afterList;
    int looks = 0;

    uint32_t Add(const std::string& path, uint32_t ppid = 1, uint32_t pid = 0);

    std::vector<ProcessInfo> List() override;
    std::vector<ModuleInfo> Modules(uint32_t pid) override;
    std::string ExecutablePath(uint32_t pid) override;
    bool IsRunning(uint32_t pid) override;
    uint32_t Start(const std::string& program, const std::vector<std::string>& args) override;
    uint32_t StartChecked(const std::string& program, const std::vector<std::string>& args,
                          const std::string& user = {}) override;
    int Wait(uint32_t pid) override;
    void Detach(uint32_t pid) override;
    bool RequestClose(uint32_t pid) override;
    std::vector<uint32_t> FindWindowOwners(const std::string& caption) override;
    // A process of the table whose path names the program (as a path of it, or its real path).
    bool RunsProgram(uint32_t pid, const std::string& program, std::string* account) override;

    std::recursive_mutex mutex;
};

class FakeServices : public IServices {
public:
    struct Entry {
        ServiceConfig config;
        ServiceState state = ServiceState::Stopped;
        uint32_t pid = 0;
    };
    std::map<std::string, Entry> entries;  // key: lower-case name
    // What Start leaves behind: Running, or StartPending for a service that
    // never finishes starting, or Stopped for one that dies at once.
    ServiceState stateAfterStart = ServiceState::Running;
    bool failStart = false;
    bool ignoreStop = false;  // the service accepts the request but stays running
    bool failNames = false;   // the registry cannot be enumerated
    int creates = 0, changes = 0, starts = 0, stops = 0;
    uint32_t nextPid = 7000;

    void Add(const ServiceConfig& cfg, ServiceState state = ServiceState::Stopped);
    Entry* Find(const std::string& name);

    bool Exists(const std::string& name) override;
    ServiceConfig Query(const std::string& name) override;
    void Create(const ServiceConfig& cfg) override;
    void Change(const ServiceConfig& cfg) override;
    void Remove(const std::string& name) override;
    ServiceState State(const std::string& name) override;
    uint32_t ProcessId(const std::string& name) override;
    void Start(const std::string& name) override;
    bool Stop(const std::string& name) override;
    std::vector<std::string> Names() override;
};

class FakeSystem : public ISystem {
public:
    bool elevationKnown = true;
    bool elevated = false;
    uint64_t freeDisk = 100ull << 30, totalDisk = 200ull << 30;
    bool diskOk = true;
    bool fixed = true;
    uint64_t freeMemory = 1ull << 30, totalMemory = 4ull << 30;
    std::string hostName = "host", hostAddress = "10.0.0.2", userName = "admin",
                userDomain = "DOMAIN", tempPath = "/tmp/";

    bool ElevationKnown() override { return elevationKnown; }
    bool IsElevated() override { return elevated; }
    bool DiskSpace(const std::string&, uint64_t& f, uint64_t& t) override {
        f = freeDisk;
        t = totalDisk;
        return diskOk;
    }
    bool IsFixedDrive(const std::string&) override { return fixed; }
    uint64_t FreeMemory() override { return freeMemory; }
    uint64_t TotalMemory() override { return totalMemory; }
    std::string HostName() override { return hostName; }
    std::string HostAddress() override { return hostAddress; }
    std::string UserName() override { return userName; }
    std::string UserDomain() override { return userDomain; }
    std::string TempPath() override { return tempPath; }
};

class FakeShell : public IShell {
public:
    std::vector<std::string> opened;
    bool Open(const std::string& target) override {
        std::string arg;
        if (!ShellTargetAllowed(target, arg)) return false;
        opened.push_back(arg);
        return true;
    }
};

// Installs `impl` as the process-wide implementation until the end of the scope.
template <class I, std::shared_ptr<I> (*Set)(std::shared_ptr<I>)>
class ScopedImpl {
public:
    explicit ScopedImpl(std::shared_ptr<I> impl) : FOld(Set(std::move(impl))) {}
    ~ScopedImpl() { Set(FOld); }
    ScopedImpl(const ScopedImpl&) = delete;
    ScopedImpl& operator=(const ScopedImpl&) = delete;

private:
    std::shared_ptr<I> FOld;
};

using ScopedProcesses = ScopedImpl<IProcesses, &SetProcesses>;
using ScopedServices = ScopedImpl<IServices, &SetServices>;
using ScopedSystem = ScopedImpl<ISystem, &SetSystem>;
using ScopedShell = ScopedImpl<IShell, &SetShell>;

}  // namespace platform
