// Backup, restore and compaction of the forms database.
#include "LibDBBackup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "System.h"
#include "d3Firebird.h"
#include "d3Services.h"
#include "g3Paths.h"
#include "g3Serv.h"
#include "u3Classes.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3ProcUtils.h"
#include "u3SHA1.h"
#include "u3ServUtils.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace tool {

namespace {

// The buffer count used when none can be derived, and also the ceiling for a derived one.
constexpr int kDefaultPageBuffers = 8192;
constexpr int kRestorePageSize = 8192;
// The wait handed to every StopProcessExecute call in this file.
constexpr double kProgramWaitDays = 0.000115;
// Must be the first word of an archive's comment; RestoreDatabase refuses archives without it.
const char* const kZipMarker = "VUK_CLIENT___DB__";
const char* const kEmptyNames = "ABackupFileName or ADBFileName is empty";

// Guards gSuiteSource. When no source is set, StopSuiteServers works on the list the caller passed
// in.
std::mutex gSourceLock;
std::function<TStoppedServerList()> gSuiteSource;

// The folder keeps its trailing '/' so that names can be appended directly: "/a/b.fdb" gives
// "/a/", and a bare "b.fdb" gives "".
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BareName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension with its dot ("" when none).
std::string ExtensionOf(const std::string& path) {
    // The dot is searched only in the bare name, so "/a.b/c" has no extension, and "x.tar.gz"
    // gives ".gz".
    const std::string name = BareName(path);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string WithoutExtension(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    // "/a/b.bk" gives "/a/b".
    return path.substr(0, path.size() - ext.size());
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows links; folders and missing paths give false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RemoveFile(const std::string& path) {
    // An empty path is skipped, and errors are ignored.
    if (!path.empty()) ::unlink(path.c_str());
}

// Syncing the folder makes a rename inside it durable. A folder that cannot be opened is skipped
// silently.
void SyncFolderOf(const std::string& path) {
    const std::string dir = DirectoryOf(path).empty() ? "." : DirectoryOf(path);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The files of `directory` whose names begin with `prefix` (regular files only).
std::vector<std::string> FilesStartingWith(const std::string& directory,
                                           const std::string& prefix) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list. With prefix "x.", "x.bk", "x.sha1" and
    // "x.zip" all match; the result is sorted by name.
    DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0 && FileExists(directory + name))
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A private folder for a restore's unpacked files: beside the archive, or in the system's
// temporary folder where the archive's folder cannot be written.
class TPrivateFolder {
public:
    // The archive's folder is tried first, then TempPath(). mkdtemp creates the folder with mode
    // 0700. The path keeps a trailing '/'. If both attempts fail, the constructor throws.
    explicit TPrivateFolder(const std::string& besideFile) {
        for (const std::string& base : {DirectoryOf(besideFile), platform::System().TempPath()}) {
            std::string templ = (base.empty() ? std::string("./") : base) + ".e3restore-XXXXXX";
            if (::mkdtemp(templ.data())) {
                FPath = templ + "/";
                return;
            }
        }
        throw u3::Exception("Couldn't create directory for " + besideFile);
    }
    ~TPrivateFolder() {
        std::error_code ec;
        // Errors are swallowed, so the destructor never throws.
        std::filesystem::remove_all(FPath, ec);  // links inside are removed, not followed
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

std::string Translated(g3::TServerUser* session, const std::string& key,
                       const std::string& defaultText) {
    // Without a session the default English text is used.
    return session ? session->DictionaryWord(key, defaultText) : defaultText;
}

// The first "%s" gets the path and the second gets a line break; patterns with fewer are filled as
// far as they go. Because `at` moves past each insertion, a "%s" inside the path itself is never
// replaced.
std::string FormatWithPath(const std::string& pattern, const std::string& path) {
    std::string text = pattern;
    const std::string args[] = {path, "\r\n"};
    std::size_t at = 0;
    for (const std::string& a : args) {
        at = text.find("%s", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, a);
        at += a.size();
    }
    return text;
}

d3::TServiceLogin LoginFor(const std::string& name, const std::string& user,
                           const std::string& password) {
    // A plain "/db/x.fdb" becomes "localhost:/db/x.fdb", which has one colon, so the server is "";
    // "srv:/db/x.fdb" becomes "localhost:srv:/db/x.fdb", which gives "localhost".
    return d3::TServiceLogin{GetServerPart("localhost:" + name), user, password};
}

// Opens the restored database once, so that only a database the server can read replaces the
// old one.
void CheckOpens(const std::string& database, const std::string& user, const std::string& password) {
    d3::FbAttachment db;
    // Attach throws if the file cannot be opened, which stops the restore before the rename.
    db.Attach(database, user, password);
    db.Detach();
}

}  // namespace

// ---------------------------------------------------------------- names and sizes

std::string GetServerPart(const std::string& name) {
    const std::size_t first = name.find(':');
    // A server part exists only when there are at least two colons: "host:C:/db" gives "host", but
    // "host:/db" gives "". A server starting with a backslash throws.
    if (first == std::string::npos || name.find(':', first + 1) == std::string::npos) return {};
    const std::string server = name.substr(0, first);
    if (!server.empty() && server.front() == '\\') throw u3::Exception("Wrong network protocol");
    return server;
}

std::string GetDatabasePath(const std::string& name) {
    const std::size_t first = name.find(':');
    // Splits the same way as GetServerPart: with fewer than two colons the whole name is the path.
    if (first == std::string::npos || name.find(':', first + 1) == std::string::npos) return name;
    return name.substr(first + 1);
}

// Example: page size 8192 with 16777216 bytes free gives (16777216 − 8388608) / 8192 = 1024. Free
// memory at or below 8388608 bytes, a negative count, or more than 8192 pages all fall back to
// 8192; a NaN fails !(rounded > 0) the same way.
int GetRestorePageBuffers(int pageSize, std::uint64_t freeMemory) {
    if (pageSize <= 0) return kDefaultPageBuffers;
    const double pages =
        (static_cast<double>(freeMemory) - 8388608.0) / static_cast<double>(pageSize);
    const double rounded = std::nearbyint(pages);  // half to even in the default mode
    if (!(rounded > 0) || rounded > kDefaultPageBuffers) return kDefaultPageBuffers;
    return static_cast<int>(rounded);
}

int GetRestorePageBuffers(int pageSize) {
    try {
        return GetRestorePageBuffers(pageSize, platform::System().FreeMemory());
    } catch (...) {
        return kDefaultPageBuffers;
    }
}

// `directory` must end in '/' or be empty. A taken "restoring.fdb" leads to "restoring0.fdb", then
// "restoring1.fdb", and so on; any existing entry, file or folder, counts as taken.
std::string MakeUniqueFileName(const std::string& directory, const std::string& name,
                               const std::string& extension) {
    std::string candidate = directory + name + extension;
    for (long counter = 0; std::filesystem::exists(candidate); ++counter)
        candidate = directory + name + std::to_string(counter) + extension;
    return candidate;
}

std::string ProductVersionOf(const std::string& fileVersion) {
    const std::size_t first = fileVersion.find('.');
    if (first == std::string::npos) return {};
    const std::size_t second = fileVersion.find('.', first + 1);
    if (second == std::string::npos) return {};
    return fileVersion.substr(0, second);
}

std::string GetProductVersion() {
    // A missing key yields "" and so an empty product version.
    return ProductVersionOf(
        u3::ReadIniString(g3::GetConfigFileName(), "VersionInfo", "FileVersion", ""));
}

// ---------------------------------------------------------------- checksums

std::string BackupChecksumLine(const std::string& fileName) {
    // The line is the colon-separated hex SHA-1 of the bare file name, a colon, then the hex SHA-1
    // of the contents. Because the name is hashed, a renamed backup no longer matches its checksum
    // file.
    const std::string name = u3::SHA1OfString(BareName(fileName));
    return u3::BytesToColonHex(name) + ":" + u3::SHA1OfFileHex(fileName);
}

bool WriteTextFile(const std::string& fileName, const std::string& text) {
    return u3::WriteFileText(fileName, text);
}

bool WriteChecksumFile(const std::string& backupFile, const std::string& checksumFile) {
    return WriteTextFile(checksumFile, BackupChecksumLine(backupFile));
}

std::string ReadChecksumLine(const std::string& fileName) {
    std::string text;
    // An unreadable file gives "", which RestoreDatabase treats as a mismatch. Only the first line
    // counts.
    if (!u3::ReadFileText(fileName, text)) return {};
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

// ---------------------------------------------------------------- servers

void SetSuiteServerSource(std::function<TStoppedServerList()> source) {
    std::lock_guard<std::mutex> lock(gSourceLock);
    // An empty function clears the source.
    gSuiteSource = std::move(source);
}

void StopSuiteServers(TStoppedServerList& list) {
    {
        std::lock_guard<std::mutex> lock(gSourceLock);
        // A set source replaces the caller's list entirely. Run state 1 is a program stopped by
        // pid, 2 a service, and 3 a service plus every running instance of its program.
        if (gSuiteSource) list = gSuiteSource();
    }
    for (const TStoppedServer& s : list) {
        try {
            switch (s.RunState) {
                case 1:
                    u3::StopProcessExecute(s.ProcessId, kProgramWaitDays, s.ExePath);
                    break;
                case 2:
                    u3::StopService(s.ServiceName);
                    break;
                case 3: {
                    u3::StopService(s.ServiceName);
                    // One attempt per remaining instance: a process that does not end is
                    // not asked again.
                    std::vector<std::uint32_t> asked;
                    for (;;) {
                        const std::uint32_t pid = u3::FindProgramProcessId(s.ExePath);
                        // Meeting an already-asked pid ends the loop, so a process that survives
                        // its stop cannot cause an endless loop.
                        if (pid == 0 || std::find(asked.begin(), asked.end(), pid) != asked.end())
                            break;
                        asked.push_back(pid);
                        u3::StopProcessExecute(pid, kProgramWaitDays, s.ExePath);
                    }
                    break;
                }
                default:
                    break;
            }
        } catch (const std::exception& e) {
            // A failure of one entry is logged and the remaining entries are still stopped.
            u3::LogError("StopSuiteServers", e.what());
        }
    }
}

void StartSuiteServers(TStoppedServerList& list) {
    std::string failures;
    // The list is walked in reverse so that what was stopped last starts first. Run state 3
    // restarts only the service. Every entry is attempted; the messages are then joined by line
    // breaks into one exception.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        try {
            if (it->RunState == 1)
                u3::StartExecute(it->ExePath, "/a /q", true);
            else if (it->RunState == 2 || it->RunState == 3)
                u3::StartService(it->ServiceName, "", "", -1, false);
        } catch (const std::exception& e) {
            u3::LogError("StartSuiteServers", e.what());
            failures += (failures.empty() ? "" : "\r\n") + std::string(e.what());
        }
    }
    if (!failures.empty()) throw u3::Exception(failures);
}

void StopDatabaseServer(TStoppedServerList& list) {
    u3::TStringList processes;
    try {
        // A failed process listing is logged, and the services are still collected.
        u3::GetProcessList(processes, 0);
    } catch (const std::exception& e) {
        u3::LogError("StopDatabaseServer", e.what());
    }
    for (int i = 0; i < processes.Count(); ++i) {
        const std::string name = processes[i];
        // Only processes with these exact names, compared without case, are taken, and only when
        // their program path can be read.
        if (!u3::SameText(name, "ibserver.exe") && !u3::SameText(name, "fbserver.exe")) continue;
        const auto pid = static_cast<std::uint32_t>(u3::ItemNumber(processes, i));
        const std::string path = u3::GetProcessExePath(pid);
        if (!path.empty()) list.push_back({1, "", path, pid});
    }
    for (const char* part : {"ibserver.exe", "fbserver.exe"}) {
        u3::TStringList services;
        u3::GetServiceList(part, services, u3::kServiceActive);
        // Found entries are appended to `list`, and StartDatabaseServer later restarts exactly
        // these.
        for (int i = 0; i < services.Count(); ++i) list.push_back({2, services[i], "", 0});
    }
    for (const TStoppedServer& s : list) {
        if (s.RunState == 1)
            u3::StopProcessExecute(s.ProcessId, kProgramWaitDays, s.ExePath);
        else if (s.RunState == 2)
            u3::StopService(s.ServiceName);
    }
}

void StartDatabaseServer(TStoppedServerList& list) {
    std::string failures;
    // Unlike StartSuiteServers, entries are started in list order and programs get "-a". All
    // entries are tried before one joined exception is thrown.
    for (const TStoppedServer& s : list) {
        try {
            if (s.RunState == 1)
                u3::StartExecute(s.ExePath, "-a", true);
            else if (s.RunState == 2)
                u3::StartService(s.ServiceName, "", "", -1, false);
        } catch (const std::exception& e) {
            u3::LogError("StartDatabaseServer", e.what());
            failures += (failures.empty() ? "" : "\r\n") + std::string(e.what());
        }
    }
    if (!failures.empty()) throw u3::Exception(failures);
}

namespace {

// Runs `work` with the servers of `stop` stopped, restarting them on every exit. A failure of
// the work wins over a failure of the restart (which is logged).
template <class Work>
void WithServersStopped(void (*stop)(TStoppedServerList&), void (*start)(TStoppedServerList&),
                        Work&& work) {
    TStoppedServerList list;
    // `stop` fills the list and `start` reads the same list. On success the restart at the end
    // runs outside any handler, so its exception reaches the caller.
    stop(list);
    try {
        work();
    } catch (...) {
        try {
            start(list);
        } catch (const std::exception& e) {
            u3::LogError("RestartServers", e.what());
        }
        // Rethrows the work's own exception once the restart has been tried.
        throw;
    }
    start(list);
}

}  // namespace

// ---------------------------------------------------------------- backup

void BackupDatabase(const std::string& dbFileName, const std::string& userName,
                    const std::string& password, const std::string& backupFileName, bool zip,
                    std::string& resultFile) {
    if (backupFileName.empty() || dbFileName.empty()) throw u3::Exception(kEmptyNames);
    // The result stays the .bk file unless a complete zip replaces it.
    resultFile = backupFileName;
    WithServersStopped(StopSuiteServers, StartSuiteServers, [&] {
        const d3::TServiceLogin login = LoginFor(dbFileName, userName, password);
        const std::string dir = DirectoryOf(backupFileName);
        std::error_code ec;
        // An empty folder part means the current folder, which is not created.
        if (!dir.empty() && !std::filesystem::is_directory(dir) &&
            (!std::filesystem::create_directories(dir, ec) || ec))
            throw u3::Exception("Couldn't create directory " + dir);
        try {
            // A partial backup file is removed before the error is rethrown.
            d3::RunBackupService(login, GetDatabasePath(dbFileName), backupFileName);
        } catch (...) {
            RemoveFile(backupFileName);
            throw;
        }
        // "/b/x.bk" gets the checksum file "/b/x.sha1".
        const std::string base = WithoutExtension(backupFileName);
        if (!WriteChecksumFile(backupFileName, base + ".sha1")) {
            RemoveFile(backupFileName);
            throw u3::Exception("Couldn't create checksum file");
        }
        if (!zip) return;
        // The comment consists of the marker, "CollectDate=" with the date, the time as a separate
        // word because of the space in the format, and "ProductVersion=". Trim drops the trailing
        // space. RestoreDatabase splits it on spaces and needs at least three words.
        const std::string comment = u3::Trim(std::string(kZipMarker) + " CollectDate=" +
                                             u3::FormatDateTime("dd.mm.yyyy hh:nn:ss", u3::Now()) +
                                             " ProductVersion=" + GetProductVersion() + " ");
        const std::string zipName = base + ".zip";
        // Every regular file named "<base>." in the folder is packed at level 9, including files
        // this run did not write; only the zip itself is skipped.
        const std::vector<std::string> members = FilesStartingWith(dir, BareName(base) + ".");
        try {
            u3::TZipWriter archive(zipName);
            for (const std::string& name : members)
                if (dir + name != zipName) archive.AddFile(name, dir + name, 9);
            // With no entries the function returns early, and the .bk and .sha1 stay as the
            // result.
            if (archive.EntryCount() == 0) return;
            archive.Close(comment);
        } catch (const std::exception& e) {
            u3::LogError("BackupDatabase", e.what());  // the set stays unpacked
            return;
        }
        // The unpacked files are removed only after Close has succeeded, so a failed zip never
        // loses the backup.
        RemoveFile(backupFileName);
        RemoveFile(base + ".sha1");
        resultFile = zipName;
    });
}

// ---------------------------------------------------------------- restore

void RestoreDatabase(const std::string& backupFileName, const std::string& userName,
                     const std::string& password, const std::string& dbFileName,
                     g3::TServerUser* session) {
    if (backupFileName.empty() || dbFileName.empty()) throw u3::Exception(kEmptyNames);
    std::string source = backupFileName;
    std::unique_ptr<TPrivateFolder> unpacked;
    // An archive is recognised by its extension, ignoring case; any other file is restored as it
    // is.
    if (u3::SameText(ExtensionOf(backupFileName), ".zip")) {
        // Both messages are built before the archive is opened, in the session's language, with
        // the path and a line break filled in.
        const std::string outOfDate = FormatWithPath(
            Translated(session, "LibDBBackup.RestoreDatabase.ZIPOutOfDate",
                       "Can't unzip %s.%sZIP version is out of date. Please use a proper backup."),
            backupFileName);
        const std::string corrupted = FormatWithPath(
            Translated(session, "LibDBBackup.RestoreDatabase.CorruptedZIP",
                       "Can't unzip %s.%sZIP is corrupted or some required files are missing. "
                       "Please use a proper backup."),
            backupFileName);
        std::unique_ptr<u3::TZipReader> archive;
        try {
            archive = std::make_unique<u3::TZipReader>(backupFileName);
        } catch (const u3::EZipError&) {
            throw u3::Exception(corrupted);
        }
        std::vector<std::string> nonEmpty;
        // At most 32767 bytes are read. Words are split on single spaces, and the empty words that
        // doubled spaces produce are dropped.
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
        // The marker must be the first word and the archive's version must equal the installed
        // one: "3.2" against "3.3" is refused. An empty installed version matches an empty
        // "ProductVersion=".
        if (nonEmpty.size() < 3 || nonEmpty[0] != kZipMarker || !hasVersion ||
            version != GetProductVersion())
            throw u3::Exception(outOfDate);
        // The members are looked up by the archive's own bare name: "/b/x.zip" needs "x.bk" and
        // "x.sha1". An archive renamed after packing therefore reads as corrupted.
        const std::string base = BareName(WithoutExtension(backupFileName));
        // The folder lives until RestoreDatabase returns or throws, which covers every use of
        // `source`.
        unpacked = std::make_unique<TPrivateFolder>(backupFileName);
        source = unpacked->Path() + base + ".bk";
        try {
            archive->Extract(base + ".bk", source);
            archive->Extract(base + ".sha1", unpacked->Path() + base + ".sha1");
        } catch (const u3::EZipError& e) {
            u3::LogError("RestoreDatabase", e.what());
            throw u3::Exception(corrupted);
        }
    }
    // A plain .bk needs its .sha1 beside it; a missing one is refused as a mismatch.
    const std::string expected = ReadChecksumLine(WithoutExtension(source) + ".sha1");
    if (expected.empty() || expected != BackupChecksumLine(source))
        throw u3::Exception(Translated(session, "LibDBBackup.RestoreDatabase.ChecksumMismatch",
                                       "Checksum mismatch in database backup file. Please use a "
                                       "proper backup."));

    // The restore writes into a fresh "restoring" file beside the database with the same
    // extension, so the live database stays untouched until the rename.
    const std::string target =
        MakeUniqueFileName(DirectoryOf(dbFileName), "restoring", ExtensionOf(dbFileName));
    try {
        // The suite servers stay stopped for the whole restore. The database servers are stopped
        // only around the rename and are restarted before the suite servers.
        WithServersStopped(StopSuiteServers, StartSuiteServers, [&] {
            d3::RunRestoreService(LoginFor(target, userName, password), source, target,
                                  kRestorePageSize, GetRestorePageBuffers(kRestorePageSize));
            CheckOpens(target, userName, password);
            WithServersStopped(StopDatabaseServer, StartDatabaseServer, [&] {
                // One rename puts the restored database in place: until it, the old one is
                // whole; after it, the new one.
                if (::rename(target.c_str(), dbFileName.c_str()) != 0)
                    throw u3::Exception("Can't rename file " + target);
                SyncFolderOf(dbFileName);
            });
        });
    } catch (...) {
        // After a successful rename the name `target` no longer exists, so this removal cannot
        // touch the new database.
        RemoveFile(target);
        throw;
    }
}

// Compacts the database by backing it up unzipped into a unique "compressing" .bk beside it and
// restoring that over it. The backup and the restore each stop and restart the suite servers on
// their own. The .bk and its checksum are removed on both outcomes.
void CompressDatabase(const std::string& dbFileName, const std::string& userName,
                      const std::string& password, g3::TServerUser* session) {
    const std::string backup = MakeUniqueFileName(DirectoryOf(dbFileName), "compressing", ".bk");
    // This matches the checksum name that BackupDatabase writes beside the backup.
    const std::string checksum = WithoutExtension(backup) + ".sha1";
    std::string result;
    try {
        BackupDatabase(dbFileName, userName, password, backup, false, result);
        RestoreDatabase(backup, userName, password, dbFileName, session);
    } catch (...) {
        RemoveFile(backup);
        RemoveFile(checksum);
        throw;
    }
    RemoveFile(backup);
    RemoveFile(checksum);
}

}  // namespace tool
