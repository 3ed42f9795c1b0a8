// A stand-in database server for the side-by-side jobs: the tests put it where the installed
// server's guardian is (a bind mount in a mount namespace of their own), so that the jobs stop
// and start it as they stop and start the real one. Its installation is named by
// E3_STANDIN_INSTALLATION, else (the jobs start servers with a clean environment) by the
// sandbox's note "installation" in the folder the sandbox mounted as STANDIN_SANDBOX_NAME. It notes each start in
// <installation>/srv/dbserver-starts, and in <installation>/srv/dbserver-violations every database
// of <installation>/db that is replaced while it runs: a server then holds a database that is no
// longer the one in place (the jobs stop the server before a restore's swap and start it only once
// the last job has ended). It ends on SIGTERM (the way the jobs stop it), when its installation is
// gone, or after five minutes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Where the sandbox mounted its folder (STANDIN_SANDBOX_NAME); empty outside a sandbox.
std::string SandboxFolder() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // "<id> <parent> <dev> <root> <mount point> <options> [fields] - <type> <source> ..."
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 3 || dash[2] != STANDIN_SANDBOX_NAME)
            continue;
        // The kernel writes a space, tab, newline and backslash of the path as \ooo.
        std::string place;
        for (std::size_t i = 0; i < f[4].size(); ++i) {
            if (f[4][i] == '\\' && i + 3 < f[4].size()) {
                place += static_cast<char>(std::stoi(f[4].substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                place += f[4][i];
            }
        }
        return place;
    }
    return {};
}

void Note(const std::string& file, const std::string& line) {
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) return;
    if (::write(out, line.data(), line.size()) < 0) {
    }
    ::close(out);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const char* root = std::getenv("E3_STANDIN_INSTALLATION");
    std::string installation = root ? root : "";
    if (installation.empty()) {
        const std::string place = SandboxFolder();
        const int fd =
            place.empty() ? -1 : ::open((place + "/installation").c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        const ssize_t n = fd < 0 ? -1 : ::read(fd, buffer, sizeof buffer);
        if (fd >= 0) ::close(fd);
        if (n > 0) installation.assign(buffer, static_cast<std::size_t>(n));
    }
    if (installation.empty()) return 2;
    const std::string db = installation + "/db/";
    std::string args;
    bool daemon = false;
    for (int i = 1; i < argc; ++i) {
        args += std::string(" ") + argv[i];
        daemon |= std::string(argv[i]) == "-daemon";
    }
    // As the guardian does, "-daemon" runs it in the background: the starter's call returns.
    if (daemon) {
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child > 0) return 0;
        ::setsid();
    }
    // The databases as they are at its start, then the note that it runs.
    std::map<std::string, ino_t> seen;
    for (const char* name : {"a.fdb", "b.fdb"}) {
        struct stat st {};
        if (::stat((db + name).c_str(), &st) == 0) seen[name] = st.st_ino;
    }
    Note(installation + "/srv/dbserver-starts", std::to_string(::getpid()) + args + "\n");
    const std::time_t end = std::time(nullptr) + 300;
    std::error_code ec;
    while (std::time(nullptr) < end && fs::exists(installation, ec)) {
        for (const char* name : {"a.fdb", "b.fdb"}) {
            struct stat st {};
            if (::stat((db + name).c_str(), &st) != 0) continue;
            const auto it = seen.find(name);
            if (it != seen.end() && it->second != st.st_ino)
                Note(installation + "/srv/dbserver-violations",
                     std::string(name) + " replaced while the database server ran: " +
                         std::to_string(::getpid()) + "\n");
            seen[name] = st.st_ino;
        }
        ::usleep(1000);
    }
    return 0;
}
