// The database jobs: backup, restore and compaction, and the jobs of the log window.
#include "LibDBJobs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "LibDBChecksum.h"
#include "LibDBFiles_p.h"
#include "LibDBJobScope.h"
#include "LibDBPaths.h"
#include "LibDBServers.h"
#include "Processes.h"
#include "System.h"
#include "d3EmptyDB.h"
#include "d3Firebird.h"
#include "d3Services.h"
#include "u3Classes.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3Logger.h"
#include "u3SharedFolder.h"
#include "u3StrLib.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace tool {

namespace {

using dbfiles::BareName;
using dbfiles::DirectoryOf;
using dbfiles::ExtensionOf;
using dbfiles::kPartMarker;
using dbfiles::RemoveFile;
using dbfiles::SyncFolderOf;
using dbfiles::WithoutExtension;

std::function<void(TJobStep)>& StepHook() {
    static std::function<void(TJobStep)> hook;
    return hook;
}

void Step(TJobStep step) {
    if (StepHook()) StepHook()(step);
}

constexpr int kRestorePageSize = 8192;
const char* const kZipMarker = "VUK_CLIENT___DB__";
const char* const kEmptyNames = "ABackupFileName or ADBFileName is empty";

// The group of the database server where it runs as another account and the tool uses it;
// none otherwise.
bool DatabaseServerGroup(gid_t& group) {
    if (!d3::LocalServerAllowed()) return false;
    std::vector<platform::ProcessInfo> processes;
    try {
        processes = platform::Processes().List();
    } catch (const std::exception&) {
        return false;
    }
    for (const platform::ProcessInfo& p : processes) {
        if (p.name != "firebird" && p.name != "fbguard") continue;
        const std::string user = platform::ProcessUserName(p.pid);
        const passwd* account = user.empty() ? nullptr : ::getpwnam(user.c_str());
        if (!account || account->pw_uid == ::geteuid()) return false;
        group = account->pw_gid;
        return true;
    }
    return false;
}

// A private folder for a restore's unpacked files, which hold a whole database: beside the
// archive, or in the system's temporary folder where the archive's folder cannot be written.
// Only this account may enter it (and the database server's group where a server restores). It
// is made, shared and written through its descriptor, in a folder whose entries other accounts
// may rename, read back through that descriptor, and removed only while its name is still the
// folder made here.
class TPrivateFolder {
public:
    // `besideOnly`: made in the file's own folder or not at all (a file made in it is renamed
    // into that folder), and the database server's group may write in it where a server
    // restores.
    explicit TPrivateFolder(const std::string& besideFile, bool besideOnly = false) {
        std::string why;
        std::vector<std::string> bases = {DirectoryOf(besideFile)};
        if (!besideOnly) bases.push_back(platform::System().TempPath());
        for (const std::string& base : bases) {
            u3::TSharedFolder parent(base.empty() ? std::string(".") : base);
            std::string name;
            u3::TSharedFolder made = parent.NewSubfolder(dbfiles::kPrivatePrefix, name);
            if (made.IsOpen()) {
                gid_t group = 0;
                if (DatabaseServerGroup(group) &&
                    ::fchown(made.Handle(), static_cast<uid_t>(-1), group) == 0) {
                    ::fchmod(made.Handle(), besideOnly ? 0770 : 0750);
                    FServerReads = true;
                }
                FMade = made.Info();
                FName = name;
                FFolder = std::move(made);
                FParent = std::move(parent);
                return;
            }
            why += (why.empty() ? ": " : "; ") + base + ": " + std::strerror(errno);
        }
        throw u3::Exception("Couldn't create directory for " + besideFile + why);
    }
    ~TPrivateFolder() {
        FFolder.reset();
        if (FParent) FParent->RemoveTree(FName, FMade);  // nothing inside is followed
    }
    // The folder's path, as messages name it.
    const std::string& Path() const { return FFolder->Path(); }
    // The folder's descriptor, through which its files are made.
    int Handle() const { return FFolder->Handle(); }
    // Renames the folder's file `name` to `path` (a link or any name laid in the folder
    // meanwhile is never followed: the folder is reached through its descriptor).
    void RenameOut(const std::string& name, const std::string& path) const {
        if (::renameat(Handle(), name.c_str(), AT_FDCWD, path.c_str()) != 0)
            throw u3::Exception("Can't rename file " + Path() + name + ": " +
                                std::strerror(errno));
    }
    // Gives the folder's file `name` the owner, group and permissions `old` of the file it is
    // about to replace: a database server of another account opens it as it opened the old one,
    // whichever engine wrote it. What this account may not give stays as it is.
    void KeepOwnerOf(const std::string& name, const struct stat& old) const {
        const int fd = ::openat(Handle(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        struct stat now {};
        if (::fstat(fd, &now) == 0 && S_ISREG(now.st_mode)) {
            if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
                ::fchown(fd, old.st_uid, old.st_gid) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            (void)::fchmod(fd, old.st_mode & 0777);
        }
        ::close(fd);
    }
    // The folder as this process reaches it whatever is renamed meanwhile: through its
    // descriptor (a path no other folder of a job has while it lives).
    std::string Reached() const {
        return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(Handle()) + "/";
    }
    // The folder as the database engine is handed it: through this process's descriptor (the
    // embedded engine, or a server of this account or root), or by its path where a server of
    // another account restores (it cannot enter this process's descriptors; it reads with its
    // own rights what its group may read).
    std::string ForEngine() const {
        return FServerReads ? Path()
                            : "/proc/" + std::to_string(::getpid()) + "/fd/" +
                                  std::to_string(Handle()) + "/";
    }

private:
    std::optional<u3::TSharedFolder> FParent;
    std::optional<u3::TSharedFolder> FFolder;
    std::string FName;
    struct stat FMade {};
    bool FServerReads = false;
};

// Unpacks the entry of bare name `name` (without regard to case) into a new file of that name in
// the private folder, through its descriptor. Of two entries of one name the later one is taken,
// as unpacking the whole archive gives it.
void ExtractLatest(const u3::TZipReader& archive, const std::vector<u3::TZipEntry>& entries,
                   const std::string& name, const TPrivateFolder& folder) {
    const u3::TZipEntry* found = nullptr;
    for (const u3::TZipEntry& e : entries)
        if (u3::SameText(u3::ZipBareName(e.Name), name)) found = &e;
    if (!found) throw u3::EZipError("The archive holds no " + name);
    std::uint64_t room = UINT64_MAX, total = 0;
    if (!platform::System().DiskSpace(folder.Reached(), room, total)) room = UINT64_MAX;
    // The unpacked file's private folder goes with a failure: the message names the folder
    // that holds it.
    const std::string holder = u3::ExcludeSlash(DirectoryOf(u3::ExcludeSlash(folder.Path())));
    if (found->Size > room) u3::RaiseNoRoom(name, holder);
    try {
        archive.ExtractEntryAt(*found, folder.Handle(), name, folder.Path() + name, room);
    } catch (const u3::EZipSystemError& e) {
        // Out of room (or of inodes) while it unpacked: named as above.
        if (std::string_view(e.what()).rfind("not enough room", 0) == 0)
            u3::RaiseNoRoom(name, holder);
        throw;
    }
}

d3::TServiceLogin LoginFor(const std::string& name, const std::string& user,
                           const std::string& password) {
    return d3::TServiceLogin{GetServerPart("localhost:" + name), user, password};
}

// Opens the restored database once, so that only a database the server can read replaces the
// old one.
void CheckOpens(const std::string& database, const std::string& user, const std::string& password) {
    d3::FbAttachment db;
    db.AttachLocal(database, user, password);
    db.Detach();
}

// ---------------------------------------------------------------- room where a job writes

constexpr std::uint64_t kMegabyte = 1024 * 1024;

// "Not enough room in <folder>: about <N> MB needed, <M> MB free."
std::string NoRoomText(TJobReport* report, const std::string& folder, std::uint64_t needed,
                       std::uint64_t freeBytes) {
    return FormatText(JobText(report, "LibDBBackup.NoRoom",
                              "Not enough room in %s: about %s MB needed, %s MB free."),
                      {u3::ExcludeSlash(folder.empty() ? std::string(".") : folder),
                       std::to_string(needed / kMegabyte + (needed % kMegabyte != 0)),
                       std::to_string(freeBytes / kMegabyte)});
}

// Raises the no-room text when the file system of `folder` has less than `needed` bytes free.
// A folder whose free space cannot be read is not refused here.
void CheckRoom(const std::string& folder, std::uint64_t needed, TJobReport* report) {
    std::uint64_t freeBytes = 0, totalBytes = 0;
    if (!platform::System().DiskSpace(folder.empty() ? std::string(".") : folder, freeBytes,
                                      totalBytes))
        return;
    if (freeBytes < needed) throw u3::Exception(NoRoomText(report, folder, needed, freeBytes));
}

std::uint64_t FileBytes(const std::string& path) {
    const std::int64_t size = u3::GetFileSize64(path);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Sums and products of sizes, without wrapping.
std::uint64_t Added(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t Multiplied(std::uint64_t size, std::uint64_t factor) {
    return size > UINT64_MAX / factor ? UINT64_MAX : size * factor;
}

// Room for a compaction of `dbFileName` in its folder: its backup and the restored copy beside
// the database, which stays whole until the copy replaces it.
std::uint64_t CompactionRoom(const std::string& dbFileName) {
    return Multiplied(FileBytes(dbFileName), 2);
}

// The most bytes deflate makes of one compressed byte.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

// What a ZIP backup unpacks to: the sizes its directory gives the backup and its checksum file
// (of two entries of one name the later one, as the restore unpacks it), each no larger than
// its compressed bytes, which lie inside the archive, can unpack to. Empty when the archive
// cannot be read: the restore then says what is wrong with it.
std::optional<std::uint64_t> UnpackedSize(const std::string& zipFile) {
    try {
        const u3::TZipReader archive(zipFile);
        const std::string base = BareName(WithoutExtension(zipFile));
        std::uint64_t backup = 0, checksum = 0;
        for (const u3::TZipEntry& e : archive.Entries()) {
            const std::string name = u3::ZipBareName(e.Name);
            const std::uint64_t compressed = std::min(e.CompressedSize, archive.FileSize());
            const std::uint64_t size = std::min(e.Size, Multiplied(compressed, kDeflateMaxRatio));
            if (u3::SameText(name, base + ".bk")) backup = size;
            if (u3::SameText(name, base + ".sha1")) checksum = size;
        }
        return Added(backup, checksum);
    } catch (const u3::EZipError&) {
        return std::nullopt;
    }
}

// Room for a restore of `backupFileName` where the database lies: twenty times the backup; for
// a ZIP backup, what it unpacks to there and twenty times that.
std::uint64_t RestoreRoom(const std::string& backupFileName) {
    if (u3::SameText(ExtensionOf(backupFileName), ".zip"))
        if (const std::optional<std::uint64_t> unpacked = UnpackedSize(backupFileName))
            return Added(*unpacked, Multiplied(*unpacked, 20));
    return Multiplied(FileBytes(backupFileName), 20);
}

// Runs `work`, which writes into `folder`: an error of the database engine about reading or
// writing its files comes with what it means here, the room of that folder when it ran out.
template <class TWork>
void WritingInto(const std::string& folder, std::uint64_t needed, TJobReport* report,
                 TWork&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        // A failure the engine's layer knows is said in the session's words already: its engine
        // text is in the log, and the words are not said twice.
        const auto* engine = dynamic_cast<const d3::EFirebirdError*>(&e);
        const bool worded = engine && !engine->EngineText.empty();
        const std::string what = e.what();
        const std::string detail = worded ? std::string() : "\r\n" + what;
        // Out of room: the engine says so, or the folder has less room now than the job needs.
        std::uint64_t freeBytes = 0, totalBytes = 0;
        const bool known = platform::System().DiskSpace(folder.empty() ? std::string(".") : folder,
                                                        freeBytes, totalBytes);
        if (d3::IsNoRoomError(e) || what.find("No space left on device") != std::string::npos ||
            what.find("Disk quota exceeded") != std::string::npos ||
            (known && freeBytes < needed))
            throw u3::Exception(NoRoomText(report, folder, needed, known ? freeBytes : 0) + detail);
        // A file another engine holds is in use, not unreadable: named with who holds it.
        if (const std::string locked = d3::LockedFileOf(e); !locked.empty()) {
            std::string names = d3::DescribeFileHolders(d3::FileHoldersOf(locked));
            if (names.empty())
                names = JobText(report, "LibDBBackup.AnotherProgram", "another program");
            throw u3::Exception(
                FormatText(JobText(report, "LibDBBackup.DatabaseLocked",
                                   "The database %s is in use by %s. The job needs it alone: try "
                                   "again when it is closed there."),
                           {locked, names}) +
                detail);
        }
        if (!worded && what.find("I/O error") != std::string::npos)
            throw u3::Exception(
                FormatText(JobText(report, "LibDBBackup.EngineIOError",
                                   "The database engine could not read or write a file in %s."),
                           {u3::ExcludeSlash(folder)}) +
                detail);
        throw;
    }
}

// ---------------------------------------------------------------- backup

// A file of this process's lent to the database server's group while a server of another
// account works on it by its name (it cannot enter this process's descriptors): the group and
// `bits` for it while the loan lasts, its own group and rights back at the end. Lent only where
// this account may give the file that group; otherwise the file stays as it is.
class TServerGroupLoan {
public:
    TServerGroupLoan(int handle, gid_t server, mode_t bits) : FHandle(handle) {
        struct stat st {};
        if (::fstat(handle, &st) != 0) return;
        if (st.st_gid == server && (st.st_mode & bits) == bits) return;
        if (::fchown(handle, static_cast<uid_t>(-1), server) != 0) {
            FError = errno;
            return;
        }
        FGroup = st.st_gid;
        FMode = st.st_mode & 0777;
        FLent = true;
        ::fchmod(handle, FMode | bits);
    }
    // Whether the server's group may work on the file now; else why not (an error number).
    bool Lent() const { return FError == 0; }
    int Error() const { return FError; }
    void GiveBack() {
        if (FLent && ::fchown(FHandle, static_cast<uid_t>(-1), FGroup) == 0)
            ::fchmod(FHandle, FMode);
        FLent = false;
    }
    ~TServerGroupLoan() { GiveBack(); }
    TServerGroupLoan(const TServerGroupLoan&) = delete;
    TServerGroupLoan& operator=(const TServerGroupLoan&) = delete;

private:
    int FHandle;
    gid_t FGroup = 0;
    mode_t FMode = 0;
    bool FLent = false;
    int FError = 0;
};

// The file a backup is written into, made here before the database engine writes it (the engine
// would make it with the rights the umask gives, for every account to read): new (never a file
// that was there, nor through a link), readable by this account and its group only. Where a
// database server of another account writes it, that server's group may write it meanwhile and
// it gets its own group back once written; where this account cannot lend it that group, the
// file is left to the server to make, as it makes it (it could not write this one).
class TGroupOnlyFile {
public:
    explicit TGroupOnlyFile(const std::string& path) {
        FHandle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
        if (FHandle < 0) throw u3::Exception("Cannot create " + path + ": " + std::strerror(errno));
        gid_t server = 0;
        if (!DatabaseServerGroup(server)) return;
        FLoan = std::make_unique<TServerGroupLoan>(FHandle, server, S_IRGRP | S_IWGRP);
        if (FLoan->Lent()) return;
        u3::LogError("BackupDatabase", "The database server's group cannot be given " + path +
                                           ": " + std::strerror(FLoan->Error()) +
                                           "; the server makes the backup with its own rights");
        FLoan.reset();
        ::unlink(path.c_str());
        ::close(FHandle);
        FHandle = -1;
    }
    // The engine has written it: it gets its own group back and is flushed. Where the server
    // made it, it is opened now, as a plain file only.
    void Written(const std::string& path) {
        FLoan.reset();
        if (FHandle < 0) {
            std::string why;
            FHandle = u3::OpenPlainFile(path, why);
            if (FHandle < 0) throw u3::Exception("Cannot read " + path + ": " + why);
        }
        ::fsync(FHandle);
    }
    // The file as made (or, made by the server, as opened once written).
    int Handle() const { return FHandle; }
    // The file as the database engine is handed it to write: through this process's
    // descriptor, whatever lies under its name meanwhile; by its name where a server of another
    // account writes it (it cannot enter this process's descriptors) or makes it.
    std::string ForEngine(const std::string& path) const {
        if (FLoan || FHandle < 0) return path;
        return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(FHandle);
    }
    ~TGroupOnlyFile() {
        FLoan.reset();
        if (FHandle >= 0) ::close(FHandle);
    }
    TGroupOnlyFile(const TGroupOnlyFile&) = delete;
    TGroupOnlyFile& operator=(const TGroupOnlyFile&) = delete;

private:
    int FHandle = -1;
    std::unique_ptr<TServerGroupLoan> FLoan;
};

// A backup inside a job's scope, into a name the job holds.
void BackupUnder(TDBJobScope& job, const std::string& dbFileName, const std::string& userName,
                 const std::string& password, const std::string& backupFileName, bool zip,
                 std::string& resultFile) {
    // The service, the file work and the archive: beside the calling thread, which runs the wait
    // pulse meanwhile.
    u3::WhilePulsing([&] {
        RefuseWhileStopped(dbFileName);
        job.Hold(backupFileName);
        resultFile = backupFileName;
        {
            const d3::TServiceLogin login = LoginFor(dbFileName, userName, password);
            const std::string dir = DirectoryOf(backupFileName);
            std::error_code ec;
            if (!dir.empty() && !std::filesystem::is_directory(dir) &&
                (!std::filesystem::create_directories(dir, ec) || ec))
                throw u3::Exception("Couldn't create directory " + dir + ": " + ec.message());
            // Written under a name of its own; the checksum file first, then the backup's name:
            // a backup that can be seen under its name is whole and has its checksum.
            const std::string part = backupFileName + kPartMarker;
            const std::string base = WithoutExtension(backupFileName);
            // The backup is read back (its checksum, its archive) through the file made for it,
            // whatever lies under its names meanwhile; the archive takes the checksum written.
            std::unique_ptr<TGroupOnlyFile> made;
            std::string checksum;
            try {
                made = std::make_unique<TGroupOnlyFile>(part);
                d3::RunBackupService(login, GetDatabasePath(dbFileName), made->ForEngine(part));
                made->Written(part);
                checksum = ChecksumLineOf(made->Handle(), backupFileName);
                WriteChecksumText(base + ".sha1", checksum);
                if (::rename(part.c_str(), backupFileName.c_str()) != 0) {
                    const std::string why = std::strerror(errno);
                    RemoveFile(base + ".sha1");
                    throw u3::Exception("Can't rename file " + part + ": " + why);
                }
                SyncFolderOf(backupFileName);
            } catch (...) {
                RemoveFile(part);
                throw;
            }
            if (!zip) return;
            const std::string comment =
                u3::Trim(std::string(kZipMarker) +
                         " CollectDate=" + u3::FormatDateTime("dd.mm.yyyy hh:nn:ss", u3::Now()) +
                         " ProductVersion=" + GetProductVersion() + " ");
            const std::string zipName = base + ".zip";
            try {
                // Exactly the set this backup wrote (never another name found beside it), as
                // private as its files.
                u3::TReplaceOptions options;
                options.Private = true;
                u3::TZipWriter archive(zipName, options);
                const int fd = ::open(("/proc/self/fd/" + std::to_string(made->Handle())).c_str(),
                                      O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    throw u3::EZipError("Cannot read file " + backupFileName + ": " +
                                        std::strerror(errno));
                try {
                    archive.AddFile(BareName(backupFileName), fd, backupFileName, 9);
                } catch (...) {
                    ::close(fd);
                    throw;
                }
                ::close(fd);
                archive.AddData(BareName(base + ".sha1"), checksum, 9);
                archive.Close(comment);
            } catch (const std::exception& e) {
                u3::LogError("BackupDatabase", e.what());  // the set stays unpacked
                return;
            }
            RemoveFile(backupFileName);
            RemoveFile(base + ".sha1");
            resultFile = zipName;
        }
    });
}

// ---------------------------------------------------------------- restore

// A restore inside a job's scope that holds the database; its temporary database has a name the
// job holds.
void RestoreUnder(TDBJobScope& job, const std::string& backupFileName, const std::string& userName,
                  const std::string& password, const std::string& dbFileName, TJobReport* report) {
    // The texts come from the report on the calling thread; the archive, the service and the
    // file work go on beside it, while it runs the wait pulse.
    // The backup and its checksum file are read only as plain files: a link, a named pipe or a
    // device put in their place (the servers are stopped meanwhile) is refused at once.
    const auto refuse = [](const std::string& file, const std::string& why) {
        throw u3::Exception("The backup file " + file + " cannot be read: " + why +
                            ". Please use a proper backup.");
    };
    // The backup is opened once; from here on it is read through that descriptor (whatever is
    // put under its name meanwhile): by this process, by the archive's reader and by the
    // embedded engine or a server of this account. A server of another account cannot enter
    // this process's descriptors and reads it by its name.
    std::string why;
    const int held = u3::OpenPlainFile(backupFileName, why);
    if (held < 0) refuse(backupFileName, why);
    const struct TClosed {
        int Fd;
        ~TClosed() { ::close(Fd); }
    } heldClosed{held};
    gid_t serverGroup = 0;
    // The backup as this process reads it, and as the engine is handed it.
    std::string source = "/proc/self/fd/" + std::to_string(held);
    const bool byServer = DatabaseServerGroup(serverGroup);
    std::string engineSource =
        byServer ? backupFileName
                 : "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held);
    // A server of another account reads it by its name: its group may read it meanwhile (a
    // backup this tool made is readable by the tool's group alone).
    std::unique_ptr<TServerGroupLoan> serverReads;
    const bool zipped = u3::SameText(ExtensionOf(backupFileName), ".zip");
    if (byServer && !zipped)
        serverReads = std::make_unique<TServerGroupLoan>(held, serverGroup, S_IRGRP);
    std::string checksumFile = WithoutExtension(backupFileName) + ".sha1";
    std::unique_ptr<TPrivateFolder> unpacked;
    if (zipped) {
        const std::string outOfDate = FormatText(
            JobText(report, "LibDBBackup.RestoreDatabase.ZIPOutOfDate",
                    "Can't unzip %s.%sZIP version is out of date. Please use a proper backup."),
            {backupFileName, "\r\n"});
        const std::string corrupted = FormatText(
            JobText(report, "LibDBBackup.RestoreDatabase.CorruptedZIP",
                    "Can't unzip %s.%sZIP is corrupted or some required files are missing. "
                    "Please use a proper backup."),
            {backupFileName, "\r\n"});
        // Why a good backup could not be unpacked here, when it could not.
        std::string cannotUnpack;
        u3::WhilePulsing([&] {
            std::unique_ptr<u3::TZipReader> archive;
            try {
                archive = std::make_unique<u3::TZipReader>(source);
            } catch (const u3::EZipError&) {
                throw u3::Exception(corrupted);
            }
            std::vector<std::string> nonEmpty;
            const std::string comment = archive->Comment(32767);
            for (std::size_t at = 0; at < comment.size();) {
                const std::size_t end = std::min(comment.find(' ', at), comment.size());
                if (end > at) nonEmpty.push_back(comment.substr(at, end - at));
                at = end + 1;
            }
            std::string version;
            bool hasVersion = false;
            for (const std::string& w : nonEmpty)
                if (w.compare(0, 15, "ProductVersion=") == 0) {
                    version = w.substr(15);
                    hasVersion = true;
                }
            if (nonEmpty.size() < 3 || nonEmpty[0] != kZipMarker || !hasVersion ||
                version != GetProductVersion())
                throw u3::Exception(outOfDate);
            const std::string base = BareName(WithoutExtension(backupFileName));
            // Unpacked into a folder the job writes (never the folder the backup was picked
            // from).
            unpacked = std::make_unique<TPrivateFolder>(dbFileName);
            source = unpacked->Reached() + base + ".bk";
            engineSource = unpacked->ForEngine() + base + ".bk";
            checksumFile = unpacked->Reached() + base + ".sha1";
            try {
                const std::vector<u3::TZipEntry> entries = archive->Entries();
                ExtractLatest(*archive, entries, base + ".bk", *unpacked);
                ExtractLatest(*archive, entries, base + ".sha1", *unpacked);
            } catch (const u3::EZipSystemError& e) {
                // A good backup that could not be unpacked here: its cause, not "corrupted".
                u3::LogError("RestoreDatabase", e.what());
                cannotUnpack = e.what();
            } catch (const u3::EZipError& e) {
                u3::LogError("RestoreDatabase", e.what());
                throw u3::Exception(corrupted);
            }
        });
        if (!cannotUnpack.empty())
            throw u3::Exception(FormatText(
                JobText(report, "LibDBBackup.RestoreDatabase.CannotUnpack", "Can't unzip %s: %s."),
                {backupFileName, cannotUnpack}));
    }
    const std::string mismatch =
        JobText(report, "LibDBBackup.RestoreDatabase.ChecksumMismatch",
                "Checksum mismatch in database backup file. Please use a proper backup.");
    u3::WhilePulsing([&] {
        const std::string expected = ReadChecksumLine(checksumFile, why);
        // A checksum file that is missing is a mismatch; one that cannot be read says why.
        if (expected.empty() && !why.empty() && why != std::strerror(ENOENT))
            refuse(unpacked ? backupFileName : checksumFile, why);
        if (expected.empty()) throw u3::Exception(mismatch);
        // The restored copy is made in a private folder of the job beside the database, and
        // renamed into the database's place from there: nothing of it is written through a
        // name that another account may lay in the database's folder.
        const TPrivateFolder copyFolder(dbFileName, true);
        const std::string copyName =
            std::string(dbfiles::kWorkPrefix) + "restoring" + ExtensionOf(dbFileName);
        const std::string target = copyFolder.ForEngine() + copyName;
        {
            // The backup's checksum is taken while the engine restores it (both read the same
            // file), started only now: a failure before it never waits for it. The restored
            // copy is looked at and put in place only when the checksum matches, and a mismatch
            // is what a failing restore reports.
            std::future<std::string> checksum = std::async(std::launch::async, [&] {
                // The unpacked backup carries the set's name; the one picked is read through
                // its descriptor under the name it was picked by.
                return unpacked ? BackupChecksumLine(source) : ChecksumLineOf(held, backupFileName);
            });
            const auto checkSum = [&] {
                if (checksum.valid() && checksum.get() != expected) throw u3::Exception(mismatch);
            };
            Step(TJobStep::Restoring);
            // The engine's own page cache, as gbak gives a restore: a larger one measured slower
            // (it is also written into the restored database and taken by every later open).
            try {
                d3::RunRestoreService(LoginFor(target, userName, password), engineSource, target,
                                      kRestorePageSize, 0);
            } catch (...) {
                checkSum();
                throw;
            }
            checkSum();
            CheckOpens(target, userName, password);
            job.StopDatabaseServer();
            Step(TJobStep::BeforeSwap);
            // No program has the old one open (it would write on into it), nor opens it now.
            job.CheckNoProgramOpens(dbFileName);
            // One rename puts the restored database in place: until it, the old one is whole;
            // after it, the new one.
            struct stat replaced {};
            if (job.HeldFileInfo(dbFileName, replaced) && S_ISREG(replaced.st_mode))
                copyFolder.KeepOwnerOf(copyName, replaced);
            copyFolder.RenameOut(copyName, dbFileName);
            SyncFolderOf(dbFileName);
        }
        unpacked.reset();  // the unpacked files go here too
    });
}

}  // namespace

void SetJobStepHook(std::function<void(TJobStep)> hook) {
    StepHook() = std::move(hook);
}

std::unique_ptr<TDBJobScope> WriterScope(const std::string& dbFileName) {
    if (dbFileName.empty()) throw u3::Exception(kEmptyNames);
    // The restore's private folder may fall back to the system's temporary folder.
    return std::make_unique<TDBJobScope>(
        std::vector<TDBJobScope::TFolder>{{DirectoryOf(dbFileName)},
                                          {u3::IncludeSlash(platform::System().TempPath()), true}},
        std::vector<std::string>{dbFileName});
}

void BackupDatabase(const std::string& dbFileName, const std::string& userName,
                    const std::string& password, const std::string& backupFileName, bool zip,
                    std::string& resultFile) {
    if (backupFileName.empty() || dbFileName.empty()) throw u3::Exception(kEmptyNames);
    TDBJobScope job({{DirectoryOf(backupFileName)}}, {});
    BackupUnder(job, dbFileName, userName, password, backupFileName, zip, resultFile);
}

void RestoreDatabase(const std::string& backupFileName, const std::string& userName,
                     const std::string& password, const std::string& dbFileName,
                     TJobReport* report) {
    if (backupFileName.empty() || dbFileName.empty()) throw u3::Exception(kEmptyNames);
    // The folder the backup is read from is not swept: it may be any folder of the user's.
    const std::unique_ptr<TDBJobScope> job = WriterScope(dbFileName);
    // Nobody has the old database open: nobody opens it until the new one is in its place (or
    // the job stops here, naming who has it).
    job->KeepEnginesOut(dbFileName);
    WritingInto(DirectoryOf(dbFileName), RestoreRoom(backupFileName), report, [&] {
        RestoreUnder(*job, backupFileName, userName, password, dbFileName, report);
    });
}

void CompressDatabaseIn(TDBJobScope& job, const std::string& dbFileName,
                        const std::string& userName, const std::string& password,
                        TJobReport* report) {
    if (dbFileName.empty()) throw u3::Exception(kEmptyNames);
    // The backup is read by the job's own engine, under the scope's hold of the file: a
    // database server would open it beside that hold.
    job.StopDatabaseServer();
    // The backup is made in a private folder of the job beside the database, and read back
    // from it: nobody else lays or changes a name there (two databases of one folder are
    // compacted side by side, each job in its own folder).
    const TPrivateFolder work(dbFileName, true);
    const std::string backup = work.Reached() + dbfiles::kWorkPrefix + "compressing.bk";
    const std::string checksum = WithoutExtension(backup) + ".sha1";
    std::string result;
    try {
        WritingInto(DirectoryOf(dbFileName), CompactionRoom(dbFileName), report, [&] {
            BackupUnder(job, dbFileName, userName, password, backup, false, result);
            Step(TJobStep::BackedUp);
            // What is written into the database from now on would be lost by the swap: no
            // engine opens it any more (or the job stops here, naming who has it).
            job.KeepEnginesOut(dbFileName);
            RestoreUnder(job, backup, userName, password, dbFileName, report);
        });
    } catch (...) {
        RemoveFile(backup);
        RemoveFile(checksum);
        throw;
    }
    RemoveFile(backup);
    RemoveFile(checksum);
}

void CompressDatabase(const std::string& dbFileName, const std::string& userName,
                      const std::string& password, TJobReport* report) {
    CheckRoomForCompaction(dbFileName, report);
    const std::unique_ptr<TDBJobScope> job = WriterScope(dbFileName);
    CompressDatabaseIn(*job, dbFileName, userName, password, report);
}

void EmptyDatabaseIn(TDBJobScope& job, const std::string& dbFileName,
                     const std::string& userName, const std::string& password, int keepBits,
                     TJobReport* report) {
    // Written by the job's own engine, under the scope's hold of the file.
    job.StopDatabaseServer();
    WritingInto(DirectoryOf(dbFileName), CompactionRoom(dbFileName), report, [&] {
        u3::WhilePulsing([&] { d3::EmptyDatabase(dbFileName, userName, password, keepBits); });
    });
    Step(TJobStep::Emptied);
}

void CheckRoomForCompaction(const std::string& dbFileName, TJobReport* report) {
    CheckRoom(DirectoryOf(dbFileName), CompactionRoom(dbFileName), report);
}

void EmptyAndCompressDatabase(const std::string& dbFileName, const std::string& userName,
                              const std::string& password, int keepBits, TJobReport* report) {
    CheckRoomForCompaction(dbFileName, report);
    const std::unique_ptr<TDBJobScope> job = WriterScope(dbFileName);
    EmptyDatabaseIn(*job, dbFileName, userName, password, keepBits, report);
    CompressDatabaseIn(*job, dbFileName, userName, password, report);
}

// ---------------------------------------------------------------- the jobs of the log window

namespace {

// The folder's drive has at least `needed` bytes free. A drive whose free space cannot be read
// is not refused here: the database service then reports what fails.
bool HasFreeSpace(const std::string& path, std::uint64_t needed) {
    std::uint64_t freeBytes = 0, totalBytes = 0;
    if (!platform::System().DiskSpace(path, freeBytes, totalBytes)) return true;
    return freeBytes >= needed;
}

std::uint64_t SizeOf(const std::string& path) {
    const std::int64_t size = u3::GetFileSize64(path);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Copies a file of a backup set into a new one: the source only as a plain file (never through
// a link, never waiting), the target made here (never a file that was there), readable by this
// account and its group only; or the copy raises with the system's reason (and what it made is
// gone).
void CopyIntoNewFile(const std::string& source, const std::string& target) {
    std::string why;
    const int in = u3::OpenPlainFile(source, why);
    if (in < 0) throw u3::Exception("Cannot open " + source + ": " + why);
    const int out =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        throw u3::Exception("Cannot create " + target + ": " + std::strerror(err));
    }
    std::vector<char> buffer(1 << 20);
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) err = errno;
            break;
        }
        for (ssize_t at = 0; at < n && err == 0;) {
            const ssize_t w = ::write(out, buffer.data() + at, static_cast<std::size_t>(n - at));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                err = w < 0 ? errno : EIO;
            else
                at += w;
        }
        if (err != 0) break;
    }
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    ::close(in);
    if (err != 0) {
        ::unlink(target.c_str());
        throw u3::Exception("Cannot write " + target + ": " + std::strerror(err));
    }
}

// Copies a backup set (the backup and its checksum file) into `folder` under its names, which
// the job holds there: the backup under its unfinished name, then the checksum file, then the
// backup's name, each only where no file is (a set of the same name is never replaced). On a
// failure nothing the copy made stays.
void CopySetInto(const std::string& backup, const std::string& folder) {
    const std::string target = folder + BareName(backup);
    const std::string part = target + kPartMarker;
    const std::string checksum = WithoutExtension(target) + ".sha1";
    std::string temporary;
    bool checksumMade = false;
    try {
        CopyIntoNewFile(backup, part);
        temporary = u3::NewTemporaryName(checksum);
        CopyIntoNewFile(WithoutExtension(backup) + ".sha1", temporary);
        u3::InstallNewFile(temporary, checksum);
        temporary.clear();
        checksumMade = true;
        u3::InstallNewFile(part, target);
    } catch (...) {
        RemoveFile(part);
        RemoveFile(temporary);
        if (checksumMade) RemoveFile(checksum);
        throw;
    }
}

// The session's temporary folder, with a trailing '/'.
std::string LocalWorkFolder(const TDatabaseJob& job) {
    const std::string local = job.LocalDir ? job.LocalDir() : std::string();
    if (local.empty()) throw std::runtime_error("The session has no temporary folder");
    return u3::IncludeSlash(local);
}

}  // namespace

TJobOutcome RunBackupJob(const TDatabaseJob& job, TJobReport& report) {
    TJobOutcome outcome;
    std::string& message = outcome.Message;
    const std::string& backupDir = job.BackupDirectory;
    if (backupDir.empty() || !u3::DirectoryExists(backupDir)) {
        // The directory vanished after the window opened: no backup, and no word of success.
        message = report.Text("FrmBackup.BackupDirectory.NotExists",
                              "Destination directory does not exist. Please specify a valid "
                              "destination directory in the Settings.");
        return outcome;
    }
    try {
        std::string workDir = backupDir;
        if (!platform::System().IsFixedDrive(backupDir)) workDir = LocalWorkFolder(job);
        if (!u3::DirectoryExists(workDir) && !u3::ForceDirectories(workDir))
            throw std::runtime_error("Couldn't create directory " + workDir + ": " +
                                     std::strerror(errno));
        if (u3::FileExists(job.DatabaseFile) &&
            !HasFreeSpace(workDir, Multiplied(SizeOf(job.DatabaseFile), 2)))
            message = FormatText(
                report.Text(
                    "FrmLog.ResultMessage.Backup.NoDiskSpace",
                    "There is not enough disk space for database backup. Backup directory: %s"),
                {workDir});
        if (!message.empty()) return outcome;
        const std::string stamp = u3::FormatDateTime("yyyymmdd_hhnnss", u3::Now());
        if (job.DatabaseFile.empty()) throw u3::Exception(kEmptyNames);
        const bool copied = !u3::SameText(workDir, backupDir);
        std::vector<TDBJobScope::TFolder> folders = {{backupDir}};
        if (copied) folders.push_back({workDir});
        TDBJobScope scope(folders, {});
        // Named and held in the folder where the set ends up (and in the work folder): two
        // backups of one kind in one second, of this process or another, get two names.
        std::vector<std::string> named = {backupDir};
        if (copied) named.push_back(workDir);
        const std::string bare = BareName(scope.UniqueName(named, stamp + job.KindSuffix, ".bk"));
        outcome.BackupFile = workDir + bare;
        std::string resultFile;
        BackupUnder(scope, job.DatabaseFile, job.UserName, job.Password, outcome.BackupFile, false,
                    resultFile);
        if (copied) {
            try {
                u3::WhilePulsing([&] { CopySetInto(resultFile, backupDir); });
            } catch (const std::exception& e) {
                u3::LogError("BackupDatabase", e.what());
                message = FormatText(report.Text("FrmLog.ResultMessage.Backup.ErrorCopyDatabase",
                                                 "Error occurred while database copying from "
                                                 "temp directory to destination directory %s"),
                                     {backupDir});
            }
        }
    } catch (const std::exception& e) {
        outcome.Error = true;
        message = FormatText(report.Text("FrmLog.ResultMessage.Backup.Error",
                                         "Error occurred while database backuping: %s"),
                             {e.what()});
        return outcome;
    }
    if (message.empty())
        message = report.Text("FrmLog.ResultMessage.Backup.Success", "Backup complete");
    return outcome;
}

TJobOutcome RestoreFailed(TJobReport& report, const std::string& what) {
    TJobOutcome outcome;
    outcome.Error = true;
    outcome.Message = FormatText(report.Text("FrmLog.ResultMessage.Restore.Error",
                                             "Error occurred while database restoring: %s"),
                                 {what});
    return outcome;
}

TJobOutcome RunRestoreJob(const TDatabaseJob& job, TJobReport& report) {
    TJobOutcome outcome;
    std::string& message = outcome.Message;
    try {
        const std::string& chosen = job.BackupFile;
        std::string workCopy = chosen;
        if (!platform::System().IsFixedDrive(chosen))
            workCopy = LocalWorkFolder(job) + BareName(chosen);
        const std::string workDir = DirectoryOf(workCopy);
        const bool copied = !u3::SameText(workCopy, chosen);
        // The room of the folders the restore writes into: the database's (the restored
        // database beside the old one, and a ZIP backup's unpacked files), and the work folder
        // where the backup is copied first.
        std::uint64_t freeBytes = 0, totalBytes = 0;
        const std::string dbFolder = DirectoryOf(job.DatabaseFile);
        const std::uint64_t needed = RestoreRoom(chosen);
        if (u3::FileExists(chosen) &&
            platform::System().DiskSpace(dbFolder.empty() ? "." : dbFolder, freeBytes,
                                         totalBytes) &&
            freeBytes < needed)
            message = NoRoomText(&report, dbFolder, needed, freeBytes);
        if (message.empty() && copied && u3::FileExists(chosen) &&
            platform::System().DiskSpace(workDir, freeBytes, totalBytes) &&
            freeBytes < SizeOf(chosen))
            message = NoRoomText(&report, workDir, SizeOf(chosen), freeBytes);
        if (message.empty() && copied) {
            const std::string checksum = WithoutExtension(chosen) + ".sha1";
            try {
                // A copy left by an earlier run of this session is replaced.
                u3::WhilePulsing([&] {
                    RemoveFile(workCopy);
                    RemoveFile(workDir + BareName(checksum));
                    CopyIntoNewFile(chosen, workCopy);
                    CopyIntoNewFile(checksum, workDir + BareName(checksum));
                });
            } catch (const std::exception& e) {
                // The folders, then the system's reason.
                message =
                    FormatText(report.Text("FrmLog.ResultMessage.Restore.ErrorCopyDatabase",
                                           "Error occurred while database copying from destination "
                                           "directory %s to temp directory %s"),
                               {"\r\n" + DirectoryOf(chosen), "\r\n" + workDir}) +
                    "\r\n" + e.what();
            }
        }
        if (!message.empty()) return outcome;
        RestoreDatabase(workCopy, job.UserName, job.Password, job.DatabaseFile, &report);
        if (job.HasFiledApplications && job.HasFiledApplications(job.DatabaseFile)) {
            message = FormatText(report.Text("FrmLog.ResultMessage.Restore.Success",
                                             "Restoring of \"%s\" is done successfully. "),
                                 {job.DatabaseFile});
            message +=
                "\n\r" + report.Text("FrmLog.ResultMessage.Restore.InaccessibleApplicationsExists",
                                     "Import contained applications for which no procedure is "
                                     "installed. Applications will only be displayed in the File "
                                     "Manager when the respective procedures are installed.");
        } else {
            message = FormatText(report.Text("FrmLog.ResultMessage.Restore.Success2",
                                             "Restoring of \"%s\" is done successfully"),
                                 {job.DatabaseFile});
        }
    } catch (const std::exception& e) {
        return RestoreFailed(report, e.what());
    }
    return outcome;
}

}  // namespace tool
