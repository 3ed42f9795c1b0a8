// The installation's lock of the database jobs.
#include "LibDBJobLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "LibDBPaths.h"
#include "Processes.h"
#include "d3DatabaseUse.h"
#include "g3Paths.h"
#include "u3Clock.h"
#include "u3Exception.h"
#include "u3Logger.h"
#include "u3SharedFolder.h"
#include "u3Text.h"
#include "u3Words.h"

namespace tool {

namespace {

// The rights of the lock file: read and write for the owner, and for the group and the others
// as far as the data folder lets them write into it (the accounts that may run the tool there).
mode_t LockMode(const struct stat& folder) {
    mode_t mode = S_IRUSR | S_IWUSR;
    if (folder.st_mode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
    if (folder.st_mode & S_IWOTH) mode |= S_IROTH | S_IWOTH;
    return mode;
}

constexpr const char* kLockName = "dbjobs.lock";

// Gives the lock file the data folder's group and rights where this account may: one its call
// just made (`made`), or its own found where nobody else renames entries (a lock made before the
// folder was shared would keep the group's accounts out). A file found under the name elsewhere
// may be any file of this account's that another one renamed to it.
void ShareLockFile(const u3::TSharedFolder& folder, int fd, bool made) {
    if (!folder.GiveFolderGroup(fd, LockMode(folder.Info()), made))
        u3::LogError("DatabaseJob", "Cannot give " + TJobLock::FileName() +
                                        " the data folder's group and rights: " +
                                        std::strerror(errno));
}

// Opens the lock file, made with the data folder's group and rights; -1 with errno set.
int OpenLockFile() {
    const u3::TSharedFolder folder(g3::GetDataDir(), true);
    if (!folder.IsOpen()) {
        errno = folder.Error();
        return -1;
    }
    bool made = false;
    const int fd = folder.OpenFile(kLockName, O_RDWR | O_CREAT, 0600, &made);
    if (fd >= 0) ShareLockFile(folder, fd, made);
    return fd;
}

int OpenOrRaise() {
    const int fd = OpenLockFile();
    if (fd < 0) {
        const std::string why = std::strerror(errno);
        const std::string text =
            u3::Word("LibDBJobLock.CannotOpen",
                     "Cannot open the lock of the database jobs %s: %s. The job does not run; ask "
                     "the administrator of the installation for the rights to its data folder",
                     {TJobLock::FileName(), why});
        u3::LogError("DatabaseJob", text);
        throw u3::Exception(text);
    }
    return fd;
}

// The bytes of the lock file: the job lock, the record's guard, then the names, then for each
// of 2^30 groups of names the range of the processes that hold one of them (a name shares its
// group with others only as far as naming goes: a refusal may name one holder more).
constexpr off_t kJobByte = 0;
constexpr off_t kRecordByte = 1;
constexpr off_t kFirstNameByte = 2;
constexpr off_t kNameSpan = off_t{1} << 40;
constexpr off_t kHolderBytes = kFirstNameByte + kNameSpan;
constexpr off_t kHolderGroups = off_t{1} << 30;
// The ranges of the processes that hold the job lock (shared, or alone while they start or end)
// and of the one that holds the record's guard.
constexpr off_t kJobHolderBytes = kHolderBytes + kHolderGroups * d3::kProcessSpan;
constexpr off_t kRecordHolderBytes = kJobHolderBytes + d3::kProcessSpan;
// How often a bounded wait looks again, and how many counters a unique name tries.
constexpr int kPollMs = 20;
constexpr long kNameTries = 100000;

// The byte of the lock file that stands for a name: the same for every process that names the
// file, whatever its path (two names sharing a byte only make a job skip a free name).
off_t NameSlot(const std::string& path) {
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (ec || key.empty()) key = path;
    return static_cast<off_t>(u3::Fnv1a64(key) % static_cast<std::uint64_t>(kNameSpan)) +
           kFirstNameByte;
}

// The range of the processes that hold names of the group of `slot`.
off_t HolderRange(off_t slot) {
    return kHolderBytes + ((slot - kFirstNameByte) % kHolderGroups) * d3::kProcessSpan;
}

[[noreturn]] void LockFailed(int error) {
    const std::string text =
        u3::Word("LibDBJobLock.LockFailed",
                 "Cannot lock %s: %s. The database job does not run: the file system of the data "
                 "folder gives no working locks",
                 {TJobLock::FileName(), std::strerror(error)});
    u3::LogError("DatabaseJob", text);
    throw u3::Exception(text);
}

// A lock of `type` on one byte of the file.
struct flock ByteLock(short type, off_t byte) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = byte;
    l.l_len = 1;
    return l;
}

// Sets a lock of `type` on one byte without waiting: true when set, false when another job holds
// the byte against it. Any other failure raises.
bool SetByte(int fd, short type, off_t byte) {
    struct flock l = ByteLock(type, byte);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        LockFailed(errno);
    }
}

// The type of lock another job holds on the byte against `type` (F_UNLCK: none); -1 when that
// cannot be told.
int HeldType(int fd, short type, off_t byte) {
    struct flock l = ByteLock(type, byte);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return -1;
    return l.l_type;
}

int HeldTypeInFile(short type, off_t byte) {
    const u3::TSharedFolder folder(g3::GetDataDir());
    if (!folder.IsOpen()) return folder.Error() == ENOENT ? F_UNLCK : -1;
    const int fd = folder.OpenFile(kLockName, O_RDONLY);
    if (fd < 0) return errno == ENOENT ? F_UNLCK : -1;  // no lock file, no job
    const int held = HeldType(fd, type, byte);
    ::close(fd);
    return held;
}

// This process's byte in the range of holders at `base`.
off_t OwnByte(off_t base) {
    return d3::ProcessByte(base, ::getpid());
}

// The processes marked in the range at `base` of the lock file, joined by "; "; empty where
// nobody can be named.
std::string MarkedIn(int fd, off_t base) {
    std::vector<d3::TDatabaseHolder> holders;
    for (const long pid : d3::ProcessesMarkedAt(fd, base)) holders.push_back({pid, false});
    return d3::DescribeHolders(holders);
}

// ", in <who>" where somebody is named.
std::string In(const std::string& who) {
    return who.empty() ? who : u3::Word("LibDBJobLock.In", ", in %s", {who});
}

bool TimedOut(std::uint64_t deadline) {
    if (u3::Clock().TickMs() >= deadline) return true;
    u3::Clock().Sleep(kPollMs);
    return false;
}

std::uint64_t After(int ms) {
    return u3::Clock().TickMs() + static_cast<std::uint64_t>(std::max(ms, 0));
}

}  // namespace

std::string TJobLock::FileName() {
    return g3::GetDataDir() + kLockName;
}

void TJobLock::ShareWithGroup() {
    const u3::TSharedFolder folder(g3::GetDataDir());
    const mode_t mode = folder.Info().st_mode;
    // Advice only where another account may write the folder (a group of root's alone may not).
    if (::geteuid() == 0 && folder.IsOpen() && (mode & S_ISVTX) == 0 &&
        ((mode & S_IWOTH) != 0 ||
         ((mode & S_IWGRP) != 0 && platform::GroupHoldsAnotherAccount(folder.Info().st_gid, 0))))
        u3::LogError("DatabaseJob",
                     "The data folder " + folder.Path() + " may be written by other accounts and "
                     "is not sticky, so that any of them may rename root's files in it: root "
                     "gives no rights to a file it finds there, only to what it makes. Make it "
                     "sticky (chmod +t).");
    const int fd = folder.OpenFile(kLockName, O_RDWR);
    if (fd < 0) return;  // made with the folder's rights by the first job
    ShareLockFile(folder, fd, false);
    ::close(fd);
}

TJobLock::TJobLock() : FHandle(OpenOrRaise()) {}

TJobLock::~TJobLock() {
    if (FHandle >= 0) ::close(FHandle);  // the lock and every name held end with it
}

bool TJobLock::Enter(int waitMs) {
    const auto deadline = After(waitMs);
    for (;;) {
        bool alone = SetByte(FHandle, F_WRLCK, kJobByte);
        if (alone || SetByte(FHandle, F_RDLCK, kJobByte)) {
            SetByte(FHandle, F_RDLCK, OwnByte(kJobHolderBytes));
            return alone;
        }
        // Another job starts or ends (it holds the lock alone for that while).
        if (TimedOut(deadline)) throw u3::Exception(WaitPassedText(waitMs));
    }
}

std::string TJobLock::WaitPassedText(int waitMs) {
    std::string who;
    const u3::TSharedFolder folder(g3::GetDataDir());
    if (const int fd = folder.IsOpen() ? folder.OpenFile(kLockName, O_RDONLY) : -1; fd >= 0) {
        who = In(MarkedIn(fd, kJobHolderBytes));
        ::close(fd);
    }
    return u3::Word("LibDBJobLock.WaitPassed",
                    "Another database job has held %s for %s seconds while it starts or ends%s. "
                    "The job does not run; try again later",
                    {FileName(), std::to_string(waitMs / 1000), who});
}

void TJobLock::Share() {
    // Turning one's own exclusive lock into a shared one never waits.
    if (!SetByte(FHandle, F_RDLCK, kJobByte)) LockFailed(EDEADLK);
}

bool TJobLock::Leave() {
    SetByte(FHandle, F_UNLCK, kJobByte);
    if (SetByte(FHandle, F_WRLCK, kJobByte)) return true;
    SetByte(FHandle, F_UNLCK, OwnByte(kJobHolderBytes));
    return false;
}

bool TJobLock::TryAlone() {
    if (!SetByte(FHandle, F_WRLCK, kJobByte)) return false;
    SetByte(FHandle, F_RDLCK, OwnByte(kJobHolderBytes));
    return true;
}

void TJobLock::Release() {
    SetByte(FHandle, F_UNLCK, kJobByte);
    SetByte(FHandle, F_UNLCK, OwnByte(kJobHolderBytes));
}

void TJobLock::LockRecord(int waitMs) {
    const auto deadline = After(waitMs);
    while (!SetByte(FHandle, F_WRLCK, kRecordByte))
        if (TimedOut(deadline))
            throw u3::Exception(u3::Word(
                "LibDBJobLock.RecordWaitPassed",
                "Another database job has held the record of the stopped servers for %s seconds%s",
                {std::to_string(waitMs / 1000), In(MarkedIn(FHandle, kRecordHolderBytes))}));
    SetByte(FHandle, F_RDLCK, OwnByte(kRecordHolderBytes));
}

void TJobLock::UnlockRecord() {
    SetByte(FHandle, F_UNLCK, kRecordByte);
    SetByte(FHandle, F_UNLCK, OwnByte(kRecordHolderBytes));
}

bool TJobLock::Hold(const std::string& path, bool shared) {
    const off_t slot = NameSlot(path);
    if (!SetByte(FHandle, shared ? F_RDLCK : F_WRLCK, slot)) return false;
    // Shared: every job of the group marks its own process's byte, and nobody takes them alone.
    SetByte(FHandle, F_RDLCK, OwnByte(HolderRange(slot)));
    return true;
}

std::string TJobLock::HoldersOf(const std::string& path) const {
    // This descriptor's own marks are not seen; another job of this process is.
    return MarkedIn(FHandle, HolderRange(NameSlot(path)));
}

bool TJobLock::HeldByAnyJob(const std::string& path) {
    return HeldTypeInFile(F_WRLCK, NameSlot(path)) != F_UNLCK;
}

bool TJobLock::AnyJobRuns() {
    return HeldTypeInFile(F_WRLCK, kJobByte) != F_UNLCK;
}

bool TJobLock::JobStartsOrEnds() {
    return HeldTypeInFile(F_RDLCK, kJobByte) == F_WRLCK;
}

std::string TJobLock::UniqueName(const std::vector<std::string>& directories,
                                 const std::string& name, const std::string& extension) {
    const std::string first = directories.empty() ? std::string() : directories.front();
    for (long counter = -1; counter < kNameTries; ++counter) {
        const std::string bare =
            name + (counter < 0 ? std::string() : std::to_string(counter)) + extension;
        // Held first, then looked for: a job that holds a name makes its files only after.
        bool free = true;
        for (const std::string& dir : directories)
            free = free && !FileNameTaken(dir + bare) && Hold(dir + bare) &&
                   !FileNameTaken(dir + bare);
        if (free) return first + bare;
    }
    throw u3::Exception("No free name for " + first + name + extension);
}

}  // namespace tool
