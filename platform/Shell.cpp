/*
 * Opens an existing file or folder, or an http, https or mailto address, by handing one checked
 * argument to the first xdg-open found at a fixed list of paths. ShellTargetAllowed does every
 * check and builds that argument; PosixShell::Open calls it first, then starts the opener through
 * Processes() and detaches it. Shell() builds the POSIX implementation on first use under a mutex,
 * and SetShell swaps in another one and returns the previous one.
 */
#include "Shell.h"

#include "PlatformError.h"
#include "Processes.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>

namespace platform {

namespace {

// Only the characters of `s` are folded to lower case, so `prefix` must already be lower case. A
// string shorter than the prefix gives false.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

const char* const kOpeners[] = {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"};

class PosixShell : public IShell {
public:
    bool Open(const std::string& target) override {
        std::string arg;
        // A refused target never reaches the opener search, so nothing is started for it.
        if (!ShellTargetAllowed(target, arg)) return false;
        // Paths are tried in order, and one that cannot be stat'ed is skipped. The first one that
        // exists is used; if starting it throws, Open returns false without trying the later
        // paths.
        for (const char* opener : kOpeners) {
            struct stat sb;
            if (stat(opener, &sb) != 0) continue;
            try {
                // Nobody asks how the opener ended.
                Processes().Detach(Processes().Start(opener, {arg}));
                return true;
            } catch (const PlatformError&) {
                return false;
            }
        }
        return false;
    }
};

std::mutex g_mutex;
std::shared_ptr<IShell> g_impl;

}  // namespace

bool ShellTargetAllowed(const std::string& target, std::string& argument) {
    // These limits hold for every kind of target: empty or over 8192 bytes, or any byte below 32
    // or equal to 127 (DEL), is refused.
    if (target.empty() || target.size() > 8192) return false;
    for (unsigned char c : target)
        if (c < 32 || c == 127) return false;
    if (StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://")) {
        if (target.find_first_of(" \"<>") != std::string::npos) return false;
        size_t hostStart = target.find("//") + 2;
        if (hostStart >= target.size() || target[hostStart] == '/') return false;
        argument = target;
        return true;
    }
    if (StartsWithNoCase(target, "mailto:")) {
        // "mailto:" with nothing after it is refused.
        if (target.size() <= 7) return false;
        argument = target;
        return true;
    }
    // Otherwise only a file or folder that exists, handed over by its absolute
    // path so that it can never read as an option of the opener.
    char buf[PATH_MAX];
    // realpath fails for a path that does not exist and resolves links and "..", so the opener
    // gets the real absolute location.
    if (!realpath(target.c_str(), buf)) return false;
    argument = buf;
    return !argument.empty() && argument[0] == '/';
}

std::shared_ptr<IShell> MakePosixShell() {
    return std::make_shared<PosixShell>();
}

IShell& Shell() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The instance is built on first use; a SetShell(nullptr) makes the next call build a fresh
    // POSIX one.
    if (!g_impl) g_impl = MakePosixShell();
    return *g_impl;
}

// Returns the replaced implementation, which is null if none had been made yet.
std::shared_ptr<IShell> SetShell(std::shared_ptr<IShell> impl) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto old = g_impl;
    g_impl = std::move(impl);
    return old;
}

}  // namespace platform
