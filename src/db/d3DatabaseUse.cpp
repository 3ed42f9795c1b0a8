// The marks of the processes that use a database file through their embedded engines.
//
// Each process holds, on one descriptor per file, a shared byte lock at kUseByte (it uses the
// file) and one in the range of the lock folders at the byte of its engine's lock folder. A job
// that must have the file alone turns its shared lock at kUseByte into an exclusive one, which
// only succeeds while no other process holds one there; a process that finds another lock folder's
// byte taken refuses the file. The locks belong to the descriptor (open file description locks):
// the engine opening and closing the same file leaves them alone, and they go with the process.
#include "d3DatabaseUse.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "d3Firebird.h"

namespace d3 {

namespace {

// Far beyond any page the engine writes (a database of 2^60 bytes).
constexpr off_t kUseByte = off_t{1} << 60;
constexpr off_t kFolderBytes = kUseByte + 16;
constexpr off_t kFolderSpan = off_t{1} << 24;

bool SetLock(int fd, short type, off_t start, off_t length) {
    struct flock lk {};
    lk.l_type = type;
    lk.l_whence = SEEK_SET;
    lk.l_start = start;
    lk.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lk) == 0;
}

// Whether another descriptor holds a lock in the range.
bool OtherLockIn(int fd, off_t start, off_t length) {
    if (length <= 0) return false;
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = start;
    lk.l_len = length;
    return ::fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
}

// The engine's lock folder, as it takes it, and its byte in the range of the lock folders.
std::string LockFolder() {
    const char* env = std::getenv("FIREBIRD_LOCK");
    return env && *env ? env : "/tmp/firebird";
}

off_t FolderByte() {
    const std::string folder = LockFolder();
    struct stat st {};
    std::size_t h = 0;
    if (::stat(folder.c_str(), &st) == 0)
        h = std::hash<unsigned long long>{}(static_cast<unsigned long long>(st.st_dev) * 1000003u ^
                                            static_cast<unsigned long long>(st.st_ino));
    else
        h = std::hash<std::string>{}(folder);
    return kFolderBytes + static_cast<off_t>(h % static_cast<std::size_t>(kFolderSpan));
}

using TKey = std::pair<dev_t, ino_t>;

}  // namespace

struct TDatabaseUse::TEntry {
    int Fd = -1;
    TKey Key{};
    int Alone = 0;
    ~TEntry() {
        if (Fd >= 0) ::close(Fd);
    }
};

namespace {

std::mutex& RegistryLock() {
    static std::mutex m;
    return m;
}

std::map<TKey, std::weak_ptr<TDatabaseUse::TEntry>>& Registry() {
    static std::map<TKey, std::weak_ptr<TDatabaseUse::TEntry>> r;
    return r;
}

// Drops one hold of the entry (under the registry's lock); the last one closes its descriptor.
void Drop(std::shared_ptr<TDatabaseUse::TEntry>& entry) {
    if (!entry) return;
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (entry.use_count() == 1) Registry().erase(entry->Key);
    entry.reset();
}

}  // namespace

TDatabaseUse::TDatabaseUse(const std::string& path) {
    // A file swapped between its opening and its mark is marked again under its new name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Opened for writing where it may be (an exclusive lock needs it), as the engine opens it.
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return;
        auto entry = std::make_shared<TEntry>();
        entry->Fd = fd;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
        entry->Key = {st.st_dev, st.st_ino};
        std::lock_guard<std::mutex> guard(RegistryLock());
        auto& registry = Registry();
        if (auto it = registry.find(entry->Key); it != registry.end()) {
            if (std::shared_ptr<TEntry> held = it->second.lock()) {
                FEntry = std::move(held);
                return;
            }
            registry.erase(it);
        }
        if (!SetLock(fd, F_RDLCK, kUseByte, 1)) {
            if (errno == EAGAIN || errno == EACCES)
                throw EDatabase("The database " + path +
                                " is held by a database job of another process (a restore, a "
                                "compaction or an emptying). Try again when it has ended.");
            return;  // a file system without such locks: the engine's own rules hold
        }
        const off_t own = FolderByte();
        if (!SetLock(fd, F_RDLCK, own, 1)) return;
        if (OtherLockIn(fd, kFolderBytes, own - kFolderBytes) ||
            OtherLockIn(fd, own + 1, kFolderBytes + kFolderSpan - own - 1))
            throw EDatabase("The database " + path +
                            " is open in another process whose database engine uses another lock "
                            "folder than " + LockFolder() +
                            ". The engines of one database must share one lock folder: close "
                            "that process, or start it as the installation starts the tool.");
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev ||
            now.st_ino != st.st_ino)
            continue;
        registry[entry->Key] = entry;
        FEntry = std::move(entry);
        return;
    }
}

TDatabaseUse::~TDatabaseUse() {
    Drop(FEntry);
}

TDatabaseUse::TDatabaseUse(TDatabaseUse&& other) noexcept : FEntry(std::move(other.FEntry)) {}

TDatabaseUse& TDatabaseUse::operator=(TDatabaseUse&& other) noexcept {
    if (this != &other) {
        Drop(FEntry);
        FEntry = std::move(other.FEntry);
    }
    return *this;
}

TDatabaseAlone::TDatabaseAlone(const std::string& path) : TDatabaseUse(path) {
    if (!FEntry) return;  // no file (or no locks on its file system): nobody else uses it
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (FEntry->Alone == 0 && !SetLock(FEntry->Fd, F_WRLCK, kUseByte, 1)) {
        const int error = errno;
        std::shared_ptr<TEntry> entry = std::move(FEntry);
        if (entry.use_count() == 1) Registry().erase(entry->Key);
        entry.reset();
        if (error == EAGAIN || error == EACCES) throw EDatabaseInUse(path);
        throw EDatabase("Cannot lock the database " + path + ": " + std::strerror(error));
    }
    ++FEntry->Alone;
}

TDatabaseAlone::~TDatabaseAlone() {
    if (!FEntry) return;
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (--FEntry->Alone == 0) SetLock(FEntry->Fd, F_RDLCK, kUseByte, 1);
}

namespace {

std::string AccountOf(long pid) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return {};
    const passwd* pw = ::getpwuid(st.st_uid);
    return pw ? pw->pw_name : std::to_string(st.st_uid);
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

std::vector<std::string> AttachmentsOfOtherProcesses(const std::string& path,
                                                     const std::string& user,
                                                     const std::string& password,
                                                     std::string* why) {
    std::vector<std::string> out;
    try {
        FbAttachment db;
        db.AttachLocal(path, user, password);
        FbTransaction tr(db, FbTransaction::Kind::ReadCommittedRead, "Attachments");
        tr.Start();
        FbStatement st(db);
        st.Prepare(tr,
                   "SELECT MON$SERVER_PID, MON$REMOTE_PID, MON$REMOTE_PROCESS, MON$USER, "
                   "MON$REMOTE_ADDRESS FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
                   "MON$ATTACHMENT_ID <> CURRENT_CONNECTION ORDER BY MON$ATTACHMENT_ID");
        st.Execute(tr);
        std::vector<Value> row;
        while (st.Fetch(row)) {
            if (row.size() < 5) continue;
            const std::string address = Trimmed(row[4].AsString());
            const bool local = address.empty() || address == "127.0.0.1" || address == "::1";
            const long pid = static_cast<long>(row[1].IsNull() ? row[0].AsInt64() : row[1].AsInt64());
            if (local && pid == static_cast<long>(::getpid())) continue;
            std::string text = "process " + std::to_string(pid);
            if (!local) text += " on " + address;
            const std::string program = Trimmed(row[2].AsString());
            const std::string account = local ? AccountOf(pid) : std::string();
            if (!program.empty() || !account.empty()) {
                text += " (";
                text += program;
                if (!account.empty()) text += (program.empty() ? "" : ", ") + ("account " + account);
                text += ")";
            }
            text += " as database user " + Trimmed(row[3].AsString());
            out.push_back(text);
        }
        tr.Commit();
    } catch (const std::exception& e) {
        if (why) *why = e.what();
    }
    return out;
}

}  // namespace d3
