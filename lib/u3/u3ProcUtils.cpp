/*
 * Reads the platform process table to list processes, find a program's process, start a program
 * and ask one to close. Lists go into TStringList items whose attached TItemNumber carries a pid,
 * a parent pid or a load address. A lookup by path compares each listed path with several
 * spellings of the given path, built by PathForms. StartExecute uses FindProcessId both to refuse
 * a second start and to poll until the new program is listed. The stop functions only request a
 * close and then poll IsRunning until a time-out passes.
 */
#include "u3ProcUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PlatformError.h"
#include "Processes.h"
#include "u3Clock.h"
#include "u3Logger.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace u3 {

namespace {

// Makes a path written with backslashes comparable with listed paths: "bin\srv" becomes "bin/srv".
std::string ToSlashes(std::string p) {
    for (auto& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The forms under which a program given by path may be listed.
std::vector<std::string> PathForms(const std::string& executable) {
    // The text as given comes first. The slash form is added only when it differs, and RealPath's
    // result only when it is non-empty and differs, so there are one to three forms.
    std::vector<std::string> forms{executable};
    std::string native = ToSlashes(executable);
    if (native != executable) forms.push_back(native);
    std::string real = RealPath(native);
    if (!real.empty() && real != native) forms.push_back(real);
    return forms;
}

bool SameProgram(const std::string& listed, const std::vector<std::string>& forms) {
    // Stops at the first form that platform::SameExecutable accepts.
    for (auto& f : forms)
        if (platform::SameExecutable(listed, f)) return true;
    return false;
}

bool WaitUntilEnded(std::uint32_t pid, std::uint64_t timeoutMs) {
    auto& procs = platform::Processes();
    const std::uint64_t start = TickMs();
    while (procs.IsRunning(pid) && TickMs() - start < timeoutMs) Sleep(kPollMs);
    return !procs.IsRunning(pid);
}

}  // namespace

std::uint64_t ItemNumber(const TStringList& list, int index) {
    auto* n = list.ObjectAs<TItemNumber>(index);
    return n ? n->Value : 0;
}

void AddNumbered(TStringList& list, const std::string& text, std::uint64_t number) {
    list.SetOwnsObjects(true);
    list.AddObject(text, new TItemNumber(number));
}

std::uint64_t DaysToMs(double days) {
    // The negated test also catches zero, negatives and NaN, which all give 0. kProgramTimeoutDays
    // gives llround(0.000115 × 86400000) = 9936 ms.
    if (!(days > 0)) return 0;
    return static_cast<std::uint64_t>(std::llround(days * 86400000.0));
}

std::string GetLastErrorText() {
    // errno is read first, before any later call can overwrite it.
    const int code = errno;
    std::string text = code ? platform::ErrnoText(code) : std::string();
    // The fallback is used when there is no text or the text starts with "Unknown error", which
    // rfind at position 0 tests as a prefix. errno 0 gives "Error code 0".
    if (text.empty() || text.rfind("Unknown error", 0) == 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Error code %d", code);
        return buf;
    }
    return text;
}

namespace {
// The process table; a failure to read it raises EProcessError.
std::vector<platform::ProcessInfo> ListProcesses() {
    try {
        return platform::Processes().List();
    } catch (const platform::PlatformError& e) {
        // The platform error becomes EProcessError, so callers catch a single exception type.
        throw EProcessError(e.what());
    }
}
}  // namespace

bool GetProcessList(TStringList& list, int mode) {
    // The list is cleared before the read, so a failed read leaves it empty while the exception
    // propagates.
    list.Clear();
    const std::vector<platform::ProcessInfo> procs = ListProcesses();
    list.BeginUpdate();
    for (const auto& p : procs) {
        // Only mode 1 gives the parent list; every other mode value gives the name list.
        if (mode == 1)
            AddNumbered(list, std::to_string(p.pid), p.ppid);
        else
            AddNumbered(list, p.name, p.pid);
    }
    list.EndUpdate();
    return true;
}

bool GetProcessModuleList(std::uint32_t processId, TStringList& list) {
    list.Clear();
    std::vector<platform::ModuleInfo> mods;
    try {
        mods = platform::Processes().Modules(processId);
    } catch (const platform::PlatformError&) {
        // The list was already cleared, so a false result always comes with an empty list.
        return false;  // no such process, or not ours to inspect
    }
    for (auto& m : mods) AddNumbered(list, m.path, m.address);
    return true;
}

std::string GetProcessExePath(std::uint32_t processId) {
    if (processId == 0) return {};
    try {
        return platform::Processes().ExecutablePath(processId);
    } catch (...) {
        return {};
    }
}

bool GetProcessPathList(TStringList& list) {
    list.Clear();
    const std::vector<platform::ProcessInfo> procs = ListProcesses();
    // A process whose path cannot be read still appears, under its bare name.
    for (const auto& p : procs) AddNumbered(list, p.path.empty() ? p.name : p.path, p.pid);
    return true;
}

std::uint32_t FindProcessId(const std::string& executable) {
    try {
        if (executable.empty()) return 0;
        // The name after the last slash differs from the whole text only when there is a directory
        // part. "/usr/bin/x" gives "x", so it is a path lookup; "x" gives "x", so it is a name
        // lookup.
        const bool hasDir = ExtractNameAfterSlash(executable) != executable;
        auto procs = platform::Processes().List();
        if (hasDir) {
            const auto forms = PathForms(executable);
            for (const auto& p : procs)
                if (SameProgram(p.path.empty() ? p.name : p.path, forms)) return p.pid;
        } else {
            for (const auto& p : procs)
                if (platform::SameExecutable(p.name, executable)) return p.pid;
        }
    } catch (...) {
    }
    return 0;
}

std::uint32_t FindProgramProcessId(const std::string& executablePath) {
    try {
        const std::string name = ExtractNameAfterSlash(executablePath);
        if (name.empty()) return 0;
        const auto forms = PathForms(executablePath);
        // Processes are first filtered by bare name, then those without a readable path are
        // skipped, and only then are the full path forms compared.
        for (auto& p : platform::Processes().List())
            if (platform::SameExecutable(p.name, name) && !p.path.empty() &&
                SameProgram(p.path, forms))
                return p.pid;
    } catch (...) {
    }
    return 0;
}

bool IsProcessRunning(std::uint32_t processId) {
    try {
        return processId != 0 && platform::Processes().IsRunning(processId);
    } catch (...) {
        return false;
    }
}

// Example: a "b c" "" x"y"z gives a, b c, an empty argument, and xyz. Inside quotes, "x""y" gives
// x"y.
std::vector<std::string> SplitParameters(const std::string& parameters) {
    std::vector<std::string> out;
    std::string cur;
    bool inQuotes = false, have = false;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if (c == '"') {
            if (inQuotes && i + 1 < parameters.size() && parameters[i + 1] == '"') {
                cur += '"';
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            // Any quote marks an argument as present, which is how "" yields an empty argument.
            have = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            // Runs of blanks add nothing, because have is false after the first blank.
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have) out.push_back(cur);
    return out;
}

bool StartExecute(const std::string& executable, const std::string& parameters, bool raiseOnFailure,
                  std::string* failure) {
    auto fail = [&](const std::string& why) {
        if (failure) *failure = why;
        return false;
    };
    // An already running program gives false without raising, even when raiseOnFailure is set.
    if (FindProcessId(executable) != 0) return fail("The program " + executable + " already runs");
    auto& procs = platform::Processes();
    std::uint32_t pid = 0;
    try {
        pid = procs.StartChecked(ToSlashes(executable), SplitParameters(parameters));
    } catch (const platform::PlatformError& e) {
        // The reason is stored before any raise, so failure holds the system's text in both cases.
        fail(e.what());
        if (raiseOnFailure)
            throw EProcessError("The error occurred while trying to start " + executable);
        return false;
    }
    const std::uint64_t timeout = DaysToMs(kProgramTimeoutDays);
    const std::uint64_t start = TickMs();
    while (FindProcessId(executable) == 0 && TickMs() - start < timeout) Sleep(kPollMs);
    // A started program's status stays kept (within the processes' bound) for a caller that
    // watches it end at once.
    if (FindProcessId(executable) != 0) return true;
    // A program that puts itself in the background ends its first process once it has made the
    // one that runs on: a look at the process table may have listed the processes before that
    // one was made and read them after the first had ended, and seen neither. A look begun
    // after the end sees the one that runs on (a first process still ending is given a poll).
    if (procs.IsRunning(pid)) Sleep(kPollMs);
    // Once the started pid has gone, one more lookup catches the process that runs on.
    if (!procs.IsRunning(pid) && FindProcessId(executable) != 0) return true;
    if (!procs.IsRunning(pid)) {
        // Wait collects the exit code of the ended process; a negative result adds no exit-code
        // text to the message.
        const int code = procs.Wait(pid);
        return fail("The program " + executable + " ended right after its start" +
                    (code >= 0 ? " (exit code " + std::to_string(code) + ")" : std::string()));
    }
    // The process is still running but was never listed, so it is passed to Detach and the call
    // reports failure.
    procs.Detach(pid);
    return fail("The program " + executable + " was not seen running in time");
}

void StopExecute(const std::string& caption, bool synchronous) {
    try {
        // Only the first owner found is asked to close; an empty result means there is nothing to
        // do.
        auto owners = platform::Processes().FindWindowOwners(caption);
        if (owners.empty()) return;
        const std::uint32_t pid = owners.front();
        platform::Processes().RequestClose(pid);
        // The wait's result is ignored; without synchronous the call returns right after the
        // request.
        if (synchronous) WaitUntilEnded(pid, DaysToMs(kProgramTimeoutDays));
    } catch (const std::exception& e) {
        LogError("StopExecute", e.what());
    }
}

bool StopProcessExecute(std::uint32_t processId, double timeoutDays,
                        const std::string& expectedPath) {
    try {
        if (processId == 0) return false;
        auto& procs = platform::Processes();
        if (!procs.IsRunning(processId)) return false;
        if (!expectedPath.empty()) {
            const std::string actual = procs.ExecutablePath(processId);
            // An unreadable executable path counts as a mismatch, so no close is requested.
            if (actual.empty() || !SameProgram(actual, PathForms(expectedPath))) return false;
        }
        // One that ended by itself meanwhile is stopped all the same.
        if (!procs.RequestClose(processId)) return !procs.IsRunning(processId);
        // A timeoutDays of 0 or less gives 0 ms, so the result only tells whether the process has
        // already gone.
        return WaitUntilEnded(processId, DaysToMs(timeoutDays));
    } catch (const std::exception& e) {
        LogError("StopProcessExecute", e.what());
        return false;
    }
}

}  // namespace u3
