/*
 * An in-memory process table and service registry for tests. FakeProcesses keeps processes,
 * windows and modules in public vectors and maps, notes each call it gets (started, checked,
 * waited, detached, closeRequests) and locks its recursive mutex in every method, so a method that
 * calls IsRunning, Add or Start from inside another can lock again. FakeServices keys entries by
 * lower-case name, so lookups ignore ASCII case; it counts creates, changes, starts and stops and
 * takes no lock. Switches such as failList, failStart, ignoreStop, ignoreClose and failNames make
 * a call throw or leave the state as it was, so tests can reach error paths.
 */
#include "Fakes.h"

#include "PlatformText_p.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

uint32_t FakeProcesses::Add(const std::string& path, uint32_t ppid, uint32_t pid) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    ProcessInfo p;
    // A pid of 0 takes the next one from nextPid; a pid given by the caller is used as it stands
    // and leaves nextPid alone.
    p.pid = pid ? pid : nextPid++;
    p.ppid = ppid;
    // Only a name holding '/' is kept as the path: "sshd" gets an empty path, which ExecutablePath
    // answers and RunsProgram never matches.
    p.path = path.find('/') != std::string::npos ? path : std::string();
    p.name = BaseName(path);
    processes.push_back(p);
    return p.pid;
}

std::vector<ProcessInfo> FakeProcesses::List() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (failList) throw PlatformError("process table unavailable", 5);
    std::vector<ProcessInfo> copy = processes;
    // The copy is taken first, so whatever afterList changes shows only from the next List; looks
    // counts from 1.
    if (afterList) afterList(++looks);
    return copy;
}

std::vector<ModuleInfo> FakeProcesses::Modules(uint32_t pid) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!IsRunning(pid)) throw PlatformError("no such process", 3);
    auto it = modules.find(pid);
    return it == modules.end() ? std::vector<ModuleInfo>{} : it->second;
}

std::string FakeProcesses::ExecutablePath(uint32_t pid) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& p : processes)
        if (p.pid == pid) return p.path;
    return {};
}

bool FakeProcesses::RunsProgram(uint32_t pid, const std::string& program, std::string* account) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::error_code ec;
    // The error_code form does not throw, and the program is matched both as given and in its
    // resolved form.
    const std::string real = std::filesystem::weakly_canonical(program, ec).string();
    for (auto& p : processes)
        if (p.pid == pid && !p.path.empty() &&
            (SameExecutable(p.path, program) || SameExecutable(p.path, real))) {
            if (account) *account = ProcessUserName(pid);
            return true;
        }
    return false;
}

bool FakeProcesses::IsRunning(uint32_t pid) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return std::any_of(processes.begin(), processes.end(),
                       [&](const ProcessInfo& p) { return p.pid == pid; });
}

uint32_t FakeProcesses::Start(const std::string& program, const std::vector<std::string>& args) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (std::find(unstartable.begin(), unstartable.end(), program) != unstartable.end())
        throw PlatformError(program + ": No such file or directory", 2);
    started.emplace_back(program, args);
    // The launcher's pid is taken first. From nextPid 5000, a runuser start lists runuser as 5000
    // and its target as 5001, answers 5000 and leaves nextPid at 5002.
    uint32_t pid = nextPid++;
    if (listStarted) Add(program, 1, pid);
    // A daemon started under another user's name (runuser ... -- <program>) runs on after its
    // starter has ended.
    const auto dashes = std::find(args.begin(), args.end(), "--");
    if (listStarted && program == "/usr/sbin/runuser" && dashes != args.end() &&
        dashes + 1 != args.end())
        Add(*(dashes + 1), 1, nextPid++);
    return pid;
}

uint32_t FakeProcesses::StartChecked(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& user) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (std::find(unstartable.begin(), unstartable.end(), program) != unstartable.end())
        throw PlatformError(program + ": No such file or directory", 2);
    // The program is noted here even when it then runs through runuser.
    checked.push_back(program);
    if (user.empty()) return Start(program, args);
    // User "svc", program "/opt/d" and args {"-x"} give Start("/usr/sbin/runuser",
    // {"-u","svc","--","/opt/d","-x"}), which also lists /opt/d.
    std::vector<std::string> argv{"-u", user, "--", program};
    argv.insert(argv.end(), args.begin(), args.end());
    return Start("/usr/sbin/runuser", argv);
}

int FakeProcesses::Wait(uint32_t pid) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    waited.push_back(pid);
    // An unknown pid answers -1 but is still noted in waited.
    if (!IsRunning(pid)) return -1;
    processes.erase(std::remove_if(processes.begin(), processes.end(),
                                   [&](const ProcessInfo& p) { return p.pid == pid; }),
                    processes.end());
    return exitCode;
}

void FakeProcesses::Detach(uint32_t pid) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    detached.push_back(pid);
}

bool FakeProcesses::RequestClose(uint32_t pid) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Answers true for any running pid, even one in ignoreClose that stays in the table.
    if (!IsRunning(pid)) return false;
    closeRequests.push_back(pid);
    if (std::find(ignoreClose.begin(), ignoreClose.end(), pid) == ignoreClose.end()) {
        processes.erase(std::remove_if(processes.begin(), processes.end(),
                                       [&](const ProcessInfo& p) { return p.pid == pid; }),
                        processes.end());
        // Its windows go with it, so FindWindowOwners stops naming the pid.
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [&](const Window& w) { return w.pid == pid; }),
                      windows.end());
    }
    return true;
}

std::vector<uint32_t> FakeProcesses::FindWindowOwners(const std::string& caption) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<uint32_t> out;
    for (auto& w : windows)
        if (w.caption == caption && IsRunning(w.pid)) out.push_back(w.pid);
    return out;
}

void FakeServices::Add(const ServiceConfig& cfg, ServiceState state) {
    Entry e;
    e.config = cfg;
    e.state = state;
    // Only a service added as not stopped gets a pid; a stopped one keeps 0.
    if (state != ServiceState::Stopped) e.pid = nextPid++;
    // An entry of the same lower-case name is overwritten: Add does not refuse duplicates, Create
    // does.
    entries[LowerAscii(cfg.name)] = e;
}

FakeServices::Entry* FakeServices::Find(const std::string& name) {
    auto it = entries.find(LowerAscii(name));
    return it == entries.end() ? nullptr : &it->second;
}

static PlatformError Missing() {
    return PlatformError("The specified service does not exist as an installed service.",
                         kServiceDoesNotExist);
}

bool FakeServices::Exists(const std::string& name) {
    return Find(name) != nullptr;
}

ServiceConfig FakeServices::Query(const std::string& name) {
    if (auto* e = Find(name)) return e->config;
    throw Missing();
}

void FakeServices::Create(const ServiceConfig& cfg) {
    // The name is checked before the duplicate test, so an invalid name that is also taken raises
    // 123.
    if (!IsValidServiceName(cfg.name))
        throw PlatformError("The name is not a valid service name.", 123);
    if (Find(cfg.name))
        throw PlatformError("The specified service already exists.", kServiceExists);
    ++creates;
    Add(cfg);
}

void FakeServices::Change(const ServiceConfig& cfg) {
    auto* e = Find(cfg.name);
    if (!e) throw Missing();
    ++changes;
    e->config = cfg;
}

void FakeServices::Remove(const std::string& name) {
    if (!Find(name)) throw Missing();
    entries.erase(LowerAscii(name));
}

ServiceState FakeServices::State(const std::string& name) {
    if (auto* e = Find(name)) return e->state;
    throw Missing();
}

uint32_t FakeServices::ProcessId(const std::string& name) {
    // A stopped service answers 0 whatever pid it holds.
    if (auto* e = Find(name)) return e->state == ServiceState::Stopped ? 0 : e->pid;
    throw Missing();
}

void FakeServices::Start(const std::string& name) {
    auto* e = Find(name);
    if (!e) throw Missing();
    // The checks run in this order: disabled, already running, then failStart. A failure leaves
    // the state as it was and starts uncounted.
    if (e->config.startType == int(StartType::Disabled))
        throw PlatformError("The service cannot be started, because it is disabled.",
                            kServiceDisabled);
    if (e->state != ServiceState::Stopped)
        throw PlatformError("An instance of the service is already running.",
                            kServiceAlreadyRunning);
    if (failStart) throw PlatformError("The service did not respond to the start request.", 1053);
    ++starts;
    // stateAfterStart may be Stopped, yet a pid is still handed out; ProcessId then answers 0 for
    // it.
    e->state = stateAfterStart;
    e->pid = nextPid++;
}

bool FakeServices::Stop(const std::string& name) {
    auto* e = Find(name);
    if (!e) throw Missing();
    if (e->state == ServiceState::Stopped)
        throw PlatformError("The service has not been started.", kServiceNotActive);
    ++stops;
    // With ignoreStop the stop is counted and answers true, but the service keeps running with its
    // pid.
    if (!ignoreStop) {
        e->state = ServiceState::Stopped;
        e->pid = 0;
    }
    return true;
}

std::vector<std::string> FakeServices::Names() {
    if (failNames) throw PlatformError("registry unavailable", 5);
    std::vector<std::string> out;
    // Names come in the order of the lower-case keys but keep the case they were configured with.
    for (auto& [k, e] : entries) out.push_back(e.config.name);
    return out;
}

}  // namespace platform
