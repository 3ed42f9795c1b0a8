/*
 * Keeps each service as a small key=value record file in a per-account folder, beside a pid file
 * and a stop mark named after the lowercased service name, and answers the IServices interface
 * from them. Apart from Exists, the methods take one recursive mutex and read the record through
 * ReadRecord, which raises when the record is missing or when it or its folder may be written by
 * another account. So nothing is started or signalled from such a record. Start starts
 * dependencies first, launches the binary through Processes().StartChecked, detaches it and stores
 * "pid starttime" so a reused pid is not taken for the service. Stop leaves a mark and sends
 * SIGTERM, and LivePid removes pid files and marks once the process is gone.
 */
#include "Services.h"

#include "PlatformError.h"
#include "PlatformText_p.h"
#include "Processes.h"
#include "u3Exception.h"
#include "u3FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// Writes backslash, newline and carriage return as two-character sequences so every value stays on
// one record line; for example, a newline inside a display name is stored as a backslash followed
// by n.
std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '\\')
            o += "\\\\";
        else if (c == '\n')
            o += "\\n";
        else if (c == '\r')
            o += "\\r";
        else
            o += c;
    }
    return o;
}

// Any other escaped character stands for itself, so "\x" reads back as "x"; a lone backslash at
// the very end is kept.
std::string Unescape(const std::string& s) {
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            o += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            o += s[i];
        }
    }
    return o;
}

// Accepts 1 to 10 plain decimal digits, with no sign or spaces; ten digits cannot overflow the
// 64-bit sum, and values above 4294967295 are refused. On failure `v` is left as it was, so a bad
// "reset" line keeps the default.
bool ParseU32(const std::string& s, uint32_t& v) {
    if (s.empty() || s.size() > 10) return false;
    uint64_t x = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        x = x * 10 + uint64_t(c - '0');
    }
    if (x > 0xFFFFFFFFull) return false;
    v = uint32_t(x);
    return true;
}

// The whole text must be a number from -1000 to 1000, otherwise `def` is returned; "12x" and
// "5000" both give `def`.
int ParseInt(const std::string& s, int def) {
    if (s.empty()) return def;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    return (end && *end == 0 && v >= -1000 && v <= 1000) ? int(v) : def;
}

// Start time of a process in clock ticks since boot (field 22 of stat); tells
// a reused pid from the process we started.
std::string ProcessStartTime(uint32_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!f || !std::getline(f, line)) return {};
    // The process name in parentheses may itself hold spaces or ')', so fields are counted from
    // the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream is(line.substr(close + 1));
    std::string tok;
    // After the name: state is field 3, start time field 22.
    for (int field = 3; field <= 22; ++field)
        if (!(is >> tok)) return {};
    return tok;
}

// Records, pid files and stop marks are replaced whole: a crash leaves the old or the new one.
bool WriteFileAtomic(const std::string& path, const std::string& text) {
    try {
        u3::TReplaceOptions o;
        o.Link = u3::TLinkRule::Replace;
        o.NewFileMode = 0600;
        u3::ReplaceFileContent(path, text, o);
        return true;
    } catch (const u3::EFileError&) {
        return false;
    }
}

// O_NOFOLLOW refuses a symbolic link at the path. An empty file gives empty text and true, and a
// read error gives false.
bool ReadFile(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, size_t(n));
        if (text.size() > (1u << 20)) break;  // a record is small; never read more than 1 MiB
    }
    close(fd);
    return n >= 0;
}

class PosixServices : public IServices {
public:
    explicit PosixServices(std::string dir) : FDir(std::move(dir)) {}

    // Unlike the other methods, this neither locks nor checks who may write the record: a plain
    // file at the path is enough. Query can therefore still raise for a name this reports as
    // existing.
    bool Exists(const std::string& name) override {
        if (!IsValidServiceName(name)) return false;
        struct stat sb;
        return lstat(RecordPath(name).c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
    }

    ServiceConfig Query(const std::string& name) override {
        std::lock_guard<std::recursive_mutex> lock(FMutex);
        return Load(name);
    }

    // The existence check and the write run under the same lock, so two Create calls in this
    // process cannot both write one name.
    void Create(const ServiceConfig& cfg) override {
        std::lock_guard<std::recursive_mutex> lock(FMutex);
        if (!IsValidServiceName(cfg.name))
            throw PlatformError("The name is not a valid service name.", 123);
        if (Exists(cfg.name))
            throw PlatformError("The specified service already exists.", kServiceExists);
        Save(cfg);
    }

    void Change(const ServiceConfig& cfg) override {
        std::lock_guard<std::recursive_mutex> lock(FMutex);
        // Raises kServiceDoesNotExist, or EPERM for an untrusted record, before anything is
        // written.
        Load(cfg.name);  // must exist
        Save(cfg);
    }

    // The unlink result is not checked, and the pid file and stop mark are left in place.
    void Remove(const std::string& name) override {
        std::lock_guard<std::recursive_mutex> lock(FMutex);
        Load(name);
        unlink(RecordPath(name).c_str());
    }

    ServiceState State(const std::string& name) override {
        std::lock_guard<std::recursive_mutex> lock(FMutex);
        // Raises for a missing or untrusted record before the pid file is looked at.
        Load(name);
        uint32_t pid = LivePid(name);
        // LivePid also removes a stop mark whose process has ended, so a finished stop reads
        // Stopped rather than StopPending.
        if (pid == 0) return ServiceState::Stopped;
        struct stat sb;
        if (lstat(StopMarkPath(name).c_str(), &sb) == 0) return ServiceState::StopPending;
        return ServiceState::Running;
    }

    uint32_t ProcessId(const std::string& name) override {
        std::lock_guard<std::recursive_mutex> lock(FMutex);
        Load(name);
        return LivePid(name);
    }

    void Start(const std::string& name) override { StartDepth(name, 0); }

    // The mark is written before the signal so State reports StopPending meanwhile. The answer is
    // RequestClose's, so a process that may not be signalled gives false and its mark stays until
    // LivePid finds the process gone.
    bool Stop(const std::string& name) override {
        std::lock_guard<std::recursive_mutex> lock(FMutex);
        Load(name);
        uint32_t pid = LivePid(name);
        if (pid == 0) throw PlatformError("The service has not been started.", kServiceNotActive);
        WriteFileAtomic(StopMarkPath(name), "");
        return Processes().RequestClose(pid);
    }

    // Lists the names stored in the records, not the file names. Records that cannot be read or
    // are untrusted are skipped silently, and the list is sorted without regard to ASCII case.
    std::vector<std::string> Names() override {
        std::lock_guard<std::recursive_mutex> lock(FMutex);
        std::vector<std::string> out;
        DIR* d = opendir(FDir.c_str());
        if (!d) {
            // No folder yet means no services; an unreadable one is an error.
            if (errno == ENOENT) return out;
            throw PlatformError("Cannot read the service folder " + FDir + ": " + ErrnoText(errno),
                                errno);
        }
        const std::string ext = ".service";
        while (dirent* e = readdir(d)) {
            std::string f = e->d_name;
            // Needs a non-empty stem, so a file named just ".service" is skipped.
            if (f.size() <= ext.size() || f.compare(f.size() - ext.size(), ext.size(), ext) != 0)
                continue;
            try {
                out.push_back(Load(f.substr(0, f.size() - ext.size())).name);
            } catch (const PlatformError&) {
            }
        }
        closedir(d);
        std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
            return LowerAscii(a) < LowerAscii(b);
        });
        return out;
    }

private:
    // Lowercasing makes names that differ only in ASCII case share one record: "MySvc" and "mysvc"
    // both map to mysvc.service.
    std::string RecordPath(const std::string& name) const {
        return FDir + "/" + LowerAscii(name) + ".service";
    }
    std::string PidPath(const std::string& name) const {
        return FDir + "/" + LowerAscii(name) + ".pid";
    }
    std::string StopMarkPath(const std::string& name) const {
        return FDir + "/" + LowerAscii(name) + ".stopping";
    }

    // Builds each prefix in turn: "/a/b" creates "/a" then "/a/b", while "a/b" creates "a" then
    // "a/b". Folders that already exist keep their mode.
    void EnsureDir() {
        // Create the folder and its parents, owner-only.
        const bool absolute = !FDir.empty() && FDir[0] == '/';
        std::string acc;
        std::stringstream ss(FDir);
        std::string part;
        while (std::getline(ss, part, '/')) {
            if (part.empty()) continue;
            acc += (acc.empty() && !absolute) ? part : "/" + part;
            if (mkdir(acc.c_str(), 0700) != 0 && errno != EEXIST)
                throw PlatformError(
                    "Cannot create the service folder " + acc + ": " + ErrnoText(errno), errno);
        }
    }

    // The text of a service's record, read only from a folder and a plain file of root or of
    // this account that nobody else may write: a record names a program that is started, and
    // the folder's pid files the processes that are stopped. Raises otherwise, saying why.
    std::string ReadRecord(const std::string& name) {
        const PlatformError missing("The specified service does not exist as an installed service.",
                                    kServiceDoesNotExist);
        if (!IsValidServiceName(name)) throw missing;
        // The record is opened relative to this descriptor, so the folder whose owner and mode are
        // checked is the one the record was found in.
        const int dir = open(FDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) throw missing;
        struct stat folder {};
        struct stat record {};
        // O_NOFOLLOW makes a linked record fail to open, and so count as missing. O_NONBLOCK keeps
        // a FIFO from blocking the open, and the S_ISREG test below then refuses it.
        const int fd = fstat(dir, &folder) == 0
                           ? openat(dir, (LowerAscii(name) + ".service").c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                           : -1;
        close(dir);
        if (fd < 0) throw missing;
        // The folder is judged first; when it is untrusted the record is not examined and the
        // message names the folder.
        std::string why = UntrustedWriter(folder, geteuid());
        std::string what = "The service folder " + FDir;
        if (why.empty()) {
            what = "The service record " + RecordPath(name);
            why = fstat(fd, &record) != 0    ? ErrnoText(errno)
                  : !S_ISREG(record.st_mode) ? std::string("it is no plain file")
                                             : UntrustedWriter(record, geteuid());
        }
        std::string text;
        char buf[4096];
        ssize_t n = 0;
        // Nothing is read from an untrusted record.
        while (why.empty() && (n = read(fd, buf, sizeof buf)) > 0) {
            text.append(buf, size_t(n));
            if (text.size() > (1u << 20)) break;  // a record is small; never read more than 1 MiB
        }
        close(fd);
        if (!why.empty())
            throw PlatformError(
                what + " is not trusted, nothing is started or stopped from it: " + why, EPERM);
        if (n < 0) throw missing;
        return text;
    }

    // Lines without '=' and unknown keys are ignored. A repeated single-valued key keeps its last
    // value, while arg, dependency and action lines accumulate in order.
    ServiceConfig Load(const std::string& name) {
        const std::string text = ReadRecord(name);
        ServiceConfig c;
        std::istringstream is(text);
        std::string line;
        while (std::getline(is, line)) {
            auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = line.substr(0, eq), val = Unescape(line.substr(eq + 1));
            if (key == "name")
                c.name = val;
            else if (key == "display")
                c.displayName = val;
            else if (key == "binary")
                c.binaryPath = val;
            else if (key == "arg")
                c.args.push_back(val);
            else if (key == "start")
                c.startType = ParseInt(val, int(StartType::OnDemand));
            else if (key == "delayed")
                c.delayedAutoStart = val == "1";
            else if (key == "dependency")
                c.dependencies.push_back(val);
            else if (key == "reset")
                ParseU32(val, c.failureActions.resetPeriodSec);
            else if (key == "reboot")
                c.failureActions.rebootMessage = val;
            else if (key == "command")
                c.failureActions.command = val;
            else if (key == "action") {
                auto comma = val.find(',');
                FailureAction a;
                uint32_t delay = 0;
                if (comma != std::string::npos && ParseU32(val.substr(comma + 1), delay)) {
                    // "2,5000" gives type 2 with a 5000 ms delay. The type is clamped to 0..3, a
                    // line without a comma or with a bad delay is dropped, and at most 64 actions
                    // are kept.
                    a.type = FailureActionType(std::clamp(ParseInt(val.substr(0, comma), 0), 0, 3));
                    a.delayMs = delay;
                    if (c.failureActions.actions.size() < 64) c.failureActions.actions.push_back(a);
                }
            }
        }
        // A record without a name line takes the name it was looked up by.
        if (c.name.empty()) c.name = name;
        return c;
    }

    void Save(const ServiceConfig& c) {
        if (!IsValidServiceName(c.name))
            throw PlatformError("The name is not a valid service name.", 123);
        EnsureDir();
        std::ostringstream os;
        os << "name=" << Escape(c.name) << "\n";
        os << "display=" << Escape(c.displayName) << "\n";
        os << "binary=" << Escape(c.binaryPath) << "\n";
        for (auto& a : c.args) os << "arg=" << Escape(a) << "\n";
        // startType is written as a plain number; Load reads it back only within -1000..1000, else
        // as OnDemand.
        os << "start=" << c.startType << "\n";
        os << "delayed=" << (c.delayedAutoStart ? 1 : 0) << "\n";
        for (auto& d : c.dependencies) os << "dependency=" << Escape(d) << "\n";
        os << "reset=" << c.failureActions.resetPeriodSec << "\n";
        os << "reboot=" << Escape(c.failureActions.rebootMessage) << "\n";
        os << "command=" << Escape(c.failureActions.command) << "\n";
        for (auto& a : c.failureActions.actions)
            os << "action=" << int(a.type) << "," << a.delayMs << "\n";
        if (!WriteFileAtomic(RecordPath(c.name), os.str()))
            throw PlatformError(
                "Cannot write the service record of " + c.name + ": " + ErrnoText(errno), errno);
    }

    // The pid of the service's process while it runs; clears stale pid files.
    uint32_t LivePid(const std::string& name) {
        std::string text;
        if (!ReadFile(PidPath(name), text)) return 0;
        std::istringstream is(text);
        std::string pidText, started;
        is >> pidText >> started;
        uint32_t pid = 0;
        // The pid must be alive and have the recorded start time. A pid reused by another process
        // starts at a different time and is treated as stale.
        if (ParseU32(pidText, pid) && pid != 0 && Processes().IsRunning(pid) && !started.empty() &&
            ProcessStartTime(pid) == started)
            return pid;
        unlink(PidPath(name).c_str());
        // The stop mark goes with the pid file so a later start is not reported as StopPending.
        unlink(StopMarkPath(name).c_str());
        return 0;
    }

    // The mutex is recursive because this calls itself for dependencies while holding it.
    void StartDepth(const std::string& name, int depth) {
        std::lock_guard<std::recursive_mutex> lock(FMutex);
        ServiceConfig c = Load(name);
        // In a cycle A→B→A nothing is running yet, so the recursion repeats until depth 17 raises;
        // every level recurses before starting its own program, so no program of the cycle has
        // been started by then.
        if (depth > 16) throw PlatformError("Circular service dependency.", 1059);
        if (c.startType == int(StartType::Disabled))
            throw PlatformError("The service cannot be started, because it is disabled.",
                                kServiceDisabled);
        if (LivePid(name) != 0)
            throw PlatformError("An instance of the service is already running.",
                                kServiceAlreadyRunning);
        for (auto& dep : c.dependencies) {
            if (dep.empty()) continue;
            // A dependency already running is left alone; any other is started before this
            // service.
            if (LivePid(dep) == 0) StartDepth(dep, depth + 1);
        }
        EnsureDir();
        uint32_t pid = Processes().StartChecked(c.binaryPath, c.args);
        // The service is followed by its pid file, not by its exit status.
        Processes().Detach(pid);
        // Clears a mark that was left behind by an earlier stop of this service.
        unlink(StopMarkPath(name).c_str());
        std::string started = ProcessStartTime(pid);
        if (!WriteFileAtomic(PidPath(name), std::to_string(pid) + " " + started + "\n"))
            throw PlatformError("Cannot write the pid file of " + name + ": " + ErrnoText(errno),
                                errno);
    }

    std::string FDir;
    std::recursive_mutex FMutex;
};

// g_impl and g_dir are read and replaced only while holding g_mutex.
std::mutex g_mutex;
std::shared_ptr<IServices> g_impl;
std::string g_dir;

// Called with g_mutex held. The order is the folder set through SetServiceStateDir, then
// E3_SERVICE_DIR, then $HOME/.e3admin/services, with /tmp standing in for an unset or empty HOME.
std::string DefaultDir() {
    if (!g_dir.empty()) return g_dir;
    const char* env = getenv("E3_SERVICE_DIR");
    if (env && *env) return env;
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.e3admin/services";
}

}  // namespace

// Refuses control characters, DEL, both slashes, "." and "..", so a name always stays one file
// inside the service folder; bytes above 127 are allowed.
bool IsValidServiceName(const std::string& name) {
    if (name.empty() || name.size() > 256 || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 32 || c == '/' || c == '\\' || c == 127) return false;
    return true;
}

std::shared_ptr<IServices> MakePosixServices(const std::string& stateDir) {
    return std::make_shared<PosixServices>(stateDir);
}

IServices& Services() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Built on first use from the folder chosen at that moment.
    if (!g_impl) g_impl = MakePosixServices(DefaultDir());
    return *g_impl;
}

std::shared_ptr<IServices> SetServices(std::shared_ptr<IServices> impl) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto old = g_impl;
    g_impl = std::move(impl);
    return old;
}

// Replaces the instance at once; an empty `dir` falls back to the environment and HOME choice.
void SetServiceStateDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dir = dir;
    g_impl = MakePosixServices(DefaultDir());
}

std::string ServiceStateDir() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return DefaultDir();
}

}  // namespace platform
