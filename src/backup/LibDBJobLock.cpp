// The installation's lock of the database jobs and the sweep of what killed jobs left.
#include "LibDBJobLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "LibDBFiles_p.h"
#include "LibDBPaths.h"
#include "LibDBServers.h"
#include "g3Paths.h"
#include "u3Classes.h"
#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3Logger.h"

namespace tool {

namespace {

using dbfiles::EndsWith;
using dbfiles::kPartMarker;
using dbfiles::kPrivatePrefix;

// The rights of the lock file: read and write for the owner, and for the group and the others
// as far as the data folder lets them write into it (the accounts that may run the tool there).
mode_t LockMode(const struct stat& folder) {
    mode_t mode = S_IRUSR | S_IWUSR;
    if (folder.st_mode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
    if (folder.st_mode & S_IWOTH) mode |= S_IROTH | S_IWOTH;
    return mode;
}

// Opens the lock file, made with the data folder's group and rights; -1 with errno set.
int OpenLockFile() {
    const std::string folder = g3::GetDataDir();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return -1;
    const mode_t mode = LockMode(dir);
    const std::string path = TJobLock::FileName();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST) return -1;
        fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Made here, or made by this account with fewer rights than the folder gives: the folder's
    // group and rights (a failure leaves the lock to this account, which still works).
    if (st.st_uid == ::geteuid() && ((st.st_mode & 0777) != mode || st.st_gid != dir.st_gid)) {
        if (::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0 && st.st_gid != dir.st_gid)
            u3::LogError("DatabaseJob", "Cannot give " + path + " the data folder's group");
        ::fchmod(fd, mode);
    }
    return fd;
}

int OpenOrRaise() {
    const int fd = OpenLockFile();
    if (fd < 0) {
        const std::string why = std::strerror(errno);
        const std::string text = "Cannot open the lock of the database jobs " +
                                 TJobLock::FileName() + ": " + why +
                                 ". The job does not run; ask the administrator of the "
                                 "installation for the rights to its data folder";
        u3::LogError("DatabaseJob", text);
        throw u3::Exception(text);
    }
    return fd;
}

// The byte of the lock file that stands for a name: the same for every process that names the
// file, whatever its path (two names sharing a byte only make a job skip a free name).
off_t NameSlot(const std::string& path) {
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (ec || key.empty()) key = path;
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    return static_cast<off_t>(hash % (1ull << 40)) + 1;
}

// "<stem><digits><ext>" (digits optional), as MakeUniqueFileName makes them.
bool IsNumberedName(const std::string& name, const std::string& stem,
                    std::initializer_list<const char*> extensions) {
    if (name.compare(0, stem.size(), stem) != 0) return false;
    std::size_t at = stem.size();
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    const std::string rest = name.substr(at);
    for (const char* ext : extensions)
        if (*ext ? rest == ext
                 : (rest.size() > 1 && rest[0] == '.' &&
                    rest.find_first_of("./", 1) == std::string::npos))
            return true;
    return false;
}

// Whether a process (the database engine) has the file open as a database: it holds a lock on it.
bool HeldByEngine(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void RemoveLeftover(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::remove_all(path, ec) > 0)  // a link is removed, never followed
        u3::AppLogger().Log(2, "Removed what an interrupted database operation left: " + path);
}

// Removes the leftovers of killed jobs from a folder; from a folder shared with other programs
// (the system's temporary folder) only the private folders. Runs only while no job runs; a name
// that a job holds all the same is left alone.
void SweepFolder(const std::string& folder, bool privateOnly) {
    if (folder.empty()) return;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (name.compare(0, std::strlen(kPrivatePrefix), kPrivatePrefix) == 0 &&
                st.st_uid == ::geteuid())
                RemoveLeftover(path);
            continue;
        }
        if (!S_ISREG(st.st_mode) || privateOnly) continue;
        // A checksum file, an archive or a copy of a backup cut while it was written: the
        // writer's temporary, removed when no writer holds it.
        const std::size_t tmp = name.find(".~tmp");
        if (tmp != std::string::npos) {
            const std::string target = name.substr(0, tmp);
            if (EndsWith(target, ".bk") || EndsWith(target, ".sha1") || EndsWith(target, ".zip"))
                if (u3::SweepTemporaries(folder + target) > 0)
                    u3::AppLogger().Log(
                        2, "Removed what an interrupted database operation left: " + path);
            continue;
        }
        if (EndsWith(name, std::string(".bk") + kPartMarker)) {
            const std::string backup = path.substr(0, path.size() - std::strlen(kPartMarker));
            if (TJobLock::HeldByAnyJob(backup)) continue;
            RemoveLeftover(path);
            if (!dbfiles::FileExists(backup))
                RemoveLeftover(dbfiles::WithoutExtension(backup) + ".sha1");
        } else if (IsNumberedName(name, "compressing", {".bk", ".sha1"})) {
            if (!TJobLock::HeldByAnyJob(dbfiles::WithoutExtension(path) + ".bk"))
                RemoveLeftover(path);
        } else if (IsNumberedName(name, "restoring", {""}) && !HeldByEngine(path) &&
                   !TJobLock::HeldByAnyJob(path)) {
            RemoveLeftover(path);
        }
    }
}

}  // namespace

std::string TJobLock::FileName() {
    return g3::GetDataDir() + "dbjobs.lock";
}

TJobLock::TJobLock(std::vector<TSweep> sweep) : FHandle(OpenOrRaise()) {
    if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0) {
        // No job runs: what killed ones left is nobody's.
        StartRecordedDatabaseServers();
        for (const TSweep& s : sweep) SweepFolder(s.Folder, s.PrivateOnly);
    }
    while (::flock(FHandle, LOCK_SH) != 0 && errno == EINTR) {
    }
}

TJobLock::~TJobLock() {
    if (FHandle >= 0) ::close(FHandle);  // the lock and every name held end with it
}

bool TJobLock::RestartWhenIdle() {
    const int fd = OpenOrRaise();
    const bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (idle) StartRecordedDatabaseServers();
    ::close(fd);
    return idle;
}

bool TJobLock::Hold(const std::string& path) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = NameSlot(path);
    l.l_len = 1;
    return ::fcntl(FHandle, F_OFD_SETLK, &l) == 0;
}

bool TJobLock::HeldByAnyJob(const std::string& path) {
    const int fd = ::open(FileName().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;  // no lock file, no job
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = NameSlot(path);
    l.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

std::string TJobLock::UniqueName(const std::string& directory, const std::string& name,
                                 const std::string& extension) {
    for (long counter = -1;; ++counter) {
        const std::string candidate =
            directory + name + (counter < 0 ? std::string() : std::to_string(counter)) + extension;
        // Held first, then looked for: a job that holds a name makes its files only after.
        if (FileNameTaken(candidate) || !Hold(candidate) || FileNameTaken(candidate)) continue;
        return candidate;
    }
}

}  // namespace tool
