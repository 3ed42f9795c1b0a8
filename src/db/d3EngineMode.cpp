// The embedded engine's mode: shared, so that every process of the installation opens its
// databases at once, as the clients of a server do.
//
// In its default mode (Super) the engine opens a database file for its process alone, and a
// second process is refused ("Database already opened with engine instance, incompatible with
// current"). The mode is a setting of the engine's configuration file (ServerMode), read once
// from the folder the environment's FIREBIRD names, before the client library's first call; a
// database's parameters and its connection's own settings do not reach it. The process gets a
// folder of its own in the system's temporary folder, private to its account, whose
// firebird.conf includes the system's and sets the shared mode; the engine's messages stay the
// system's (FIREBIRD_MSG). Processes in the shared mode coordinate through the lock folder
// (FIREBIRD_LOCK), which every process of the installation shares. The folder lives as long as
// the process (it holds a lock on it); the next start removes those of processes that were
// killed.
#include "d3EngineMode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <firebird/Interface.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "u3Logger.h"

namespace d3 {

namespace {

constexpr const char* kPrefix = "e3-engine-";
// The files of the folder: the engine's configuration and what it reads beside it.
constexpr const char* kFiles[] = {"firebird.conf", "databases.conf", "plugins.conf",
                                  "fbtrace.conf"};

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool ReadAll(int fd, std::string& out) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// The system's configuration folder and messages folder, as the client library names them.
// Asked in a child process: once asked, the library keeps its folders for the process, and
// this one's must still be set.
bool SystemFolders(std::string& conf, std::string& messages) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        Firebird::IConfigManager* config = Firebird::fb_get_master_interface()->getConfigManager();
        const char* c = config->getDirectory(Firebird::IConfigManager::DIR_CONF);
        const char* m = config->getDirectory(Firebird::IConfigManager::DIR_MSG);
        const std::string answer = std::string(c ? c : "") + '\n' + (m ? m : "") + '\n';
        const bool written =
            ::write(pipeFds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string answer;
    const bool read = ReadAll(pipeFds[0], answer);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    const std::size_t first = answer.find('\n');
    if (first == std::string::npos || answer.back() != '\n') return false;
    conf = answer.substr(0, first);
    messages = answer.substr(first + 1, answer.size() - first - 2);
    const auto slash = [](std::string& s) {
        if (!s.empty() && s.back() != '/') s += '/';
    };
    slash(conf);
    slash(messages);
    return !conf.empty();
}

bool WriteFileAt(int dir, const char* name, const std::string& text) {
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// Empties and removes the folder `name` of the temporary folder `parent`; only its own files,
// never through a link.
void RemoveFolder(int parent, const std::string& name, int dir) {
    for (const char* file : kFiles) ::unlinkat(dir, file, 0);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Removes the folders of this account's processes that ended without removing theirs (nobody
// holds their lock).
void RemoveStaleFolders(const std::string& temp) {
    const int parent = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    std::vector<std::string> names;
    if (const int listing = ::dup(parent); listing >= 0) {
        if (DIR* d = ::fdopendir(listing)) {
            while (const dirent* e = ::readdir(d))
                if (std::strncmp(e->d_name, kPrefix, std::strlen(kPrefix)) == 0)
                    names.emplace_back(e->d_name);
            ::closedir(d);
        } else {
            ::close(listing);
        }
    }
    for (const std::string& name : names) {
        const int dir =
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        struct stat st {};
        if (::fstat(dir, &st) == 0 && st.st_uid == ::geteuid() &&
            ::flock(dir, LOCK_EX | LOCK_NB) == 0)
            RemoveFolder(parent, name, dir);
        ::close(dir);
    }
    ::close(parent);
}

// This process's folder, removed when the process ends normally.
struct TOwnFolder {
    std::string Temp, Name;
    int Dir = -1;
};
TOwnFolder gOwn;

void RemoveOwnFolder() {
    if (gOwn.Dir < 0) return;
    const int parent = ::open(gOwn.Temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
        RemoveFolder(parent, gOwn.Name, gOwn.Dir);
        ::close(parent);
    }
    ::close(gOwn.Dir);
    gOwn.Dir = -1;
}

}  // namespace

std::string SharedEngineConfiguration(const std::string& systemConf,
                                      const std::vector<std::string>& present) {
    std::string text =
        "# The database engine of one process of the administration tool: the system's\n"
        "# configuration, with databases shared between the processes of the installation.\n";
    for (const std::string& name : present)
        if (name == "firebird.conf") text += "include " + systemConf + name + "\n";
    text += "ServerMode = SuperClassic\n";
    return text;
}

void UseSharedEngine() {
    const char* root = std::getenv("FIREBIRD");
    // The engine's configuration is chosen already (this process's parent's, when it may read
    // it; one that started it as another account gives it none).
    if (root && *root) {
        if (::access(root, R_OK | X_OK) == 0) return;
        ::unsetenv("FIREBIRD");
    }
    std::string conf, messages;
    if (!SystemFolders(conf, messages)) {
        u3::LogError("Database", "Cannot read where the database engine's configuration lies: "
                                 "a second process of the tool cannot open the databases this "
                                 "one opens");
        return;
    }
    const std::string temp = TempFolder();
    RemoveStaleFolders(temp);
    std::string path = temp + "/" + kPrefix + "XXXXXX";
    if (!::mkdtemp(path.data())) {
        u3::LogError("Database", "Cannot make a folder for the database engine's configuration in " +
                                     temp + ": " + std::strerror(errno));
        return;
    }
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0 || ::flock(dir, LOCK_SH) != 0) {
        if (dir >= 0) ::close(dir);
        ::rmdir(path.c_str());
        return;
    }
    std::vector<std::string> present;
    for (const char* file : kFiles)
        if (::access((conf + file).c_str(), R_OK) == 0) present.emplace_back(file);
    bool written = WriteFileAt(dir, "firebird.conf", SharedEngineConfiguration(conf, present));
    // What the engine reads beside its configuration stays the system's.
    for (const std::string& file : present)
        if (file != "firebird.conf")
            written = written && WriteFileAt(dir, file.c_str(), "include " + conf + file + "\n");
    gOwn = {temp, path.substr(temp.size() + 1), dir};
    if (!written) {
        u3::LogError("Database", "Cannot write the database engine's configuration in " + path +
                                     ": " + std::strerror(errno));
        RemoveOwnFolder();
        return;
    }
    std::atexit(RemoveOwnFolder);
    const char* msg = std::getenv("FIREBIRD_MSG");
    if ((!msg || !*msg) && !messages.empty()) ::setenv("FIREBIRD_MSG", messages.c_str(), 1);
    ::setenv("FIREBIRD", path.c_str(), 1);
}

}  // namespace d3
