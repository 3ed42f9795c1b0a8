// The scope of a database job and the sweep of what killed jobs left.
#include "LibDBJobScope.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "LibDBFiles_p.h"
#include "LibDBServers.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "u3Clock.h"
#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Words.h"

namespace tool {

namespace {

using dbfiles::EndsWith;
using dbfiles::kPartMarker;
using dbfiles::StartsWith;
using dbfiles::WithoutExtension;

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

// The base of a backup set's file ("<base>.bk", "<base>.bk.~part", "<base>.sha1",
// "<base>.zip"); empty for any other name.
std::string SetBase(const std::string& name) {
    for (const std::string ext : {".bk" + std::string(kPartMarker), std::string(".bk"),
                                  std::string(".sha1"), std::string(".zip")})
        if (name.size() > ext.size() && EndsWith(name, ext))
            return name.substr(0, name.size() - ext.size());
    return {};
}

// Removes what killed jobs left in a folder: the jobs' working files (their names carry the
// jobs' marker), backups cut while they were written and the writers' temporaries of backup
// sets (in both forms of a temporary name); from a folder shared with other programs only the
// private folders. Runs only while no job runs; a name that a job holds all the same is left
// alone, and a file of any other name is never touched.
void SweepFolder(const std::string& folder, bool privateOnly) {
    if (folder.empty()) return;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::set<std::string> targets;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (StartsWith(name, dbfiles::kPrivatePrefix) && st.st_uid == ::geteuid())
                RemoveLeftover(path);
            continue;
        }
        if (!S_ISREG(st.st_mode) || privateOnly) continue;
        const std::string base = SetBase(name);
        if (!base.empty())
            for (const char* ext : {".bk", ".sha1", ".zip"}) targets.insert(base + ext);
        if (StartsWith(name, dbfiles::kWorkPrefix)) {
            if (!HeldByEngine(path) && !TJobLock::HeldByAnyJob(path) &&
                (base.empty() || !TJobLock::HeldByAnyJob(folder + base + ".bk")))
                RemoveLeftover(path);
        }
    }
    if (privateOnly) return;
    // The temporaries first: a set's cut checksum file is found by its backup's name.
    if (u3::SweepTemporaries(folder, {targets.begin(), targets.end()}) > 0)
        u3::AppLogger().Log(2,
                            "Removed the temporaries an interrupted database operation left "
                            "in " +
                                folder);
    for (const std::string& name : names) {
        if (StartsWith(name, dbfiles::kWorkPrefix) ||
            !EndsWith(name, std::string(".bk") + kPartMarker))
            continue;
        const std::string path = folder + name;
        const std::string backup = path.substr(0, path.size() - std::strlen(kPartMarker));
        if (!dbfiles::FileExists(path) || TJobLock::HeldByAnyJob(backup)) continue;
        RemoveLeftover(path);
        if (!dbfiles::FileExists(backup)) RemoveLeftover(WithoutExtension(backup) + ".sha1");
    }
}

// How long a job waits for the instances at their login windows to give its database up, and
// how often it looks again (milliseconds).
constexpr std::uint64_t kLetGoWaitMs = 30000;
constexpr std::uint32_t kLookAgainMs = 20;
// How often a job tries again whose database (or name) was in use by a process that has let it
// go since (or has ended, or has not yet marked itself) before it could be named.
constexpr int kUnnamedTries = 50;

// Who holds what a job is refused, where nobody can be named.
std::string UnnamedHolder() {
    return u3::Word("LibDBJobScope.UnnamedHolder", "another process of the installation");
}

// Holds a name for the job, or refuses naming whose job holds it: the refusal's key and text,
// with the name and the holder for its two "%s".
void HoldOrRefuse(TJobLock& lock, const std::string& path, bool shared, const char* key,
                  const char* refusal) {
    for (int unnamed = 0;; ++unnamed) {
        if (lock.Hold(path, shared)) return;
        std::string who = lock.HoldersOf(path);
        if (who.empty() && unnamed + 1 < kUnnamedTries) {
            u3::Clock().Sleep(kLookAgainMs);
            continue;
        }
        if (who.empty()) who = UnnamedHolder();
        throw u3::Exception(u3::Word(key, refusal, {path, who}));
    }
}

void HoldDatabase(TJobLock& lock, const std::string& db, bool shared) {
    HoldOrRefuse(lock, db, shared, "LibDBJobScope.DatabaseHeldByJob",
                 "Another database job works on %s, in %s. Try again when it has ended");
}

// The database for this job alone, or the job's refusal naming who has it open. Instances that
// only wait at their login windows are asked to give it up, and waited for.
d3::TDatabaseAlone TakeAlone(const std::string& db) {
    std::optional<d3::TLetGoRequest> asked;
    const std::uint64_t deadline = u3::Clock().TickMs() + kLetGoWaitMs;
    for (int unnamed = 0;;) {
        try {
            d3::TDatabaseAlone alone(db);
            // No instance of the tool has it: nor may any other program (the engine's own
            // tools, a database engine of another configuration), which the kernel names. An
            // instance seen there only looks at the file (it is refused meanwhile); the servers
            // the job stops are stopped before anything changes.
            d3::TFileHolders others = d3::FileHoldersOf(db);
            std::erase_if(others.Pids, [](long pid) { return StoppedByTheJobs(pid); });
            if (others.Empty()) return alone;
            const bool instances =
                !others.Unnamed && std::all_of(others.Pids.begin(), others.Pids.end(), d3::RunsThisProgram);
            // Described as they are now: one that has ended since is no holder; where none is
            // left, the file is looked at again.
            const std::string names = d3::DescribeFileHolders(others);
            if ((instances || names.empty()) && ++unnamed < kUnnamedTries) {
                u3::Clock().Sleep(kLookAgainMs);
                continue;
            }
            RefuseDatabaseInUse(db, names.empty() ? UnnamedHolder() : names);
        } catch (const d3::EDatabaseInUse&) {
        }
        const std::vector<d3::TDatabaseHolder> holders = d3::HoldersOf(db);
        // A stopped instance does not give the file up: it is named at once.
        const bool atLogin =
            !holders.empty() &&
            std::all_of(holders.begin(), holders.end(), [](const d3::TDatabaseHolder& h) {
                return h.AtLogin && !d3::ProcessStopped(h.Pid);
            });
        if (atLogin && !asked) asked.emplace(db);
        if ((holders.empty() && ++unnamed < kUnnamedTries) ||
            (atLogin && u3::Clock().TickMs() < deadline)) {
            u3::Clock().Sleep(kLookAgainMs);
            continue;
        }
        std::string names = d3::DescribeHolders(holders);
        if (names.empty()) names = UnnamedHolder();
        RefuseDatabaseInUse(db, names);
    }
}

// The engines kept from the database `db` as `mode` says, or the job's refusal naming who
// holds the file; looked at again while nobody can be named (a holder that has closed it by
// then lets the job have it).
std::unique_ptr<d3::TEngineExclusion> KeepOut(const std::string& db,
                                              d3::TEngineExclusion::TMode mode) {
    for (int unnamed = 0;; ++unnamed) {
        auto exclusion = std::make_unique<d3::TEngineExclusion>(db, mode);
        if (exclusion->Held()) return exclusion;
        std::string names = d3::DescribeFileHolders(d3::FileHoldersOf(db));
        if (names.empty() && unnamed + 1 < kUnnamedTries) {
            u3::Clock().Sleep(kLookAgainMs);
            continue;
        }
        if (names.empty()) names = UnnamedHolder();
        RefuseDatabaseInUse(db, names);
    }
}

}  // namespace

void RefuseWhileStopped(const std::string& db) {
    std::vector<d3::TDatabaseHolder> holders = d3::StoppedHoldersOf(db);
    // A holder that has ended lets go of what it held once its parent collects it, which a
    // parent does at once: looked at again a while before it is named.
    const auto ended = [](const d3::TDatabaseHolder& h) {
        return d3::ProcessEndedUncollected(h.Pid);
    };
    for (int tries = 1; !holders.empty() && std::all_of(holders.begin(), holders.end(), ended) &&
                        tries < kUnnamedTries;
         ++tries) {
        u3::Clock().Sleep(kLookAgainMs);
        holders = d3::StoppedHoldersOf(db);
    }
    const std::string names = d3::DescribeHolders(holders);
    if (names.empty()) return;
    throw u3::Exception(u3::ReplaceAll(
        u3::ReplaceAll(u3::Word("LibDBJobScope.HolderStopped",
                                      "The database %1 is held by %2. The job would wait for it "
                                      "as long as it does not answer: try again when it goes on."),
                       "%1", db),
        "%2", names));
}

void RefuseDatabaseInUse(const std::string& db, const std::string& names) {
    throw u3::Exception(u3::Word("LibDBJobScope.DatabaseInUse",
                                 "The database %s is in use by %s. The job needs it alone: "
                                 "try again when it is closed there",
                                 {db, names}));
}

void TDBJobScope::KeepEnginesOut(const std::string& db) {
    for (auto it = FExclusions.begin(); it != FExclusions.end(); ++it) {
        if (it->first != db) continue;
        if (it->second->MakeExclusive()) return;
        // Held from the scope's start by another engine of the shared mode beside the job's
        // own, or taken meanwhile: what it wrote may be missing from what the job read.
        FExclusions.erase(it);
        std::string names = d3::DescribeFileHolders(d3::FileHoldersOf(db));
        if (names.empty())
            names = u3::Word("LibDBJobScope.HolderClosedMeanwhile",
                             "a program that has closed it meanwhile");
        RefuseDatabaseInUse(db, names);
    }
    FExclusions.emplace_back(db, KeepOut(db, d3::TEngineExclusion::TMode::Exclusive));
}

bool TDBJobScope::HeldFileInfo(const std::string& db, struct stat& info) const {
    for (const auto& [name, exclusion] : FExclusions)
        if (name == db && exclusion->Exclusive()) return exclusion->FileInfo(info);
    return false;
}

void TDBJobScope::CheckNoProgramOpens(const std::string& db) {
    KeepEnginesOut(db);
}

TDBJobScope::TDBJobScope(const std::vector<TFolder>& sweep,
                         const std::vector<std::string>& databases, TServers servers) {
    // The lock's waits, the databases taken alone, the servers stopped and started: beside the
    // calling thread, which runs the wait pulse meanwhile.
    u3::WhilePulsing([&] {
        // A process stopped while it holds a database would keep the job waiting in silence.
        for (const std::string& db : databases) RefuseWhileStopped(db);
        if (servers == TServers::Running) {
            for (const std::string& db : databases) HoldDatabase(FLock, db, true);
            return;
        }
        FCounted = true;
        const bool first = FLock.Enter(kWaitMs);
        try {
            // The databases first: a job refused because another one (an import beside the
            // servers, too) holds one of them has stopped nothing and started nothing.
            for (const std::string& db : databases) HoldDatabase(FLock, db, false);
            // Then the engine's own users: a job that replaces or empties a database never does so
            // under another process's connection (that one would go on writing into the old file).
            // From here until the job ends no other process opens it.
            for (const std::string& db : databases) FAlone.push_back(TakeAlone(db));
            // Nor does an engine that would hold it alone open it from here on; the job's own
            // engine may read it beside. (An engine of this process in its default mode holds
            // the file alone itself while it reads it.)
            if (d3::EngineSharesFiles())
                for (const std::string& db : databases)
                    FExclusions.emplace_back(db,
                                             KeepOut(db, d3::TEngineExclusion::TMode::Shared));
        } catch (...) {
            if (first) {
                // It held the lock alone and changed nothing: nobody's servers wait for it.
                FCounted = false;
                FLock.Release();
            } else {
                End();
            }
            throw;
        }
        try {
            if (first) {
                // No job runs: what killed ones left is nobody's.
                StartRecordedServers();
                for (const TFolder& f : sweep) SweepFolder(f.Path, f.PrivateOnly);
                // The servers' own connections and locks would get in the way of the jobs; they
                // stay stopped until the last job ends.
                TStoppedServerList stopped;
                StopSuiteServers(stopped);
                FLock.Share();
            } else {
                // The first job has stopped them, as far as the lock tells; but a byte held by
                // something that is no job tells the same. What runs is stopped here too, under
                // the record's guard, and noted there for the last job to start.
                FLock.LockRecord(kWaitMs);
                try {
                    TStoppedServerList stopped;
                    StopSuiteServers(stopped);
                } catch (...) {
                    FLock.UnlockRecord();
                    throw;
                }
                FLock.UnlockRecord();
            }
        } catch (...) {
            End();
            throw;
        }
    });
}

TDBJobScope::~TDBJobScope() {
    End();
}

void TDBJobScope::End() noexcept {
    const auto end = [this] {
        FExclusions.clear();
        FAlone.clear();
        if (!FCounted) return;  // its names end with the lock file
        try {
            if (FLock.Leave()) StartRecordedServers();
        } catch (const std::exception& e) {
            u3::LogError("DatabaseJob", e.what());
        }
        try {
            FLock.Release();
        } catch (const std::exception&) {
        }
    };
    try {
        u3::WhilePulsing(end);
    } catch (...) {
        // Only a pulse raises here, after the end has run.
    }
}

void TDBJobScope::Hold(const std::string& path) {
    HoldOrRefuse(FLock, path, false, "LibDBJobScope.NameHeldByJob", "Another job writes %s, in %s");
}

std::string TDBJobScope::UniqueName(const std::vector<std::string>& directories,
                                    const std::string& name, const std::string& extension) {
    return FLock.UniqueName(directories, name, extension);
}

void TDBJobScope::StopDatabaseServer() {
    if (!FCounted)
        throw u3::Exception("A job beside the running servers does not stop the database server");
    // The wait for another job's record and the server's stop, beside the calling thread, which
    // runs the wait pulse meanwhile.
    u3::WhilePulsing([this] {
        FLock.LockRecord(kWaitMs);
        try {
            TStoppedServerList stopped;
            tool::StopDatabaseServer(stopped);
        } catch (...) {
            FLock.UnlockRecord();
            throw;
        }
        FLock.UnlockRecord();
    });
}

bool TDBJobScope::WaitsForAnotherJob(int tryMs) {
    const std::uint64_t deadline = u3::Clock().TickMs() + static_cast<std::uint64_t>(tryMs);
    while (TJobLock::JobStartsOrEnds()) {
        if (u3::Clock().TickMs() >= deadline) return true;
        u3::WaitPulse();
        u3::Clock().Sleep(kLookAgainMs);
    }
    return false;
}

std::string TDBJobScope::WaitPassedText() {
    return TJobLock::WaitPassedText(kWaitMs);
}

bool TDBJobScope::RestartWhenIdle() {
    TJobLock lock;
    if (!lock.TryAlone()) return false;
    StartRecordedServers();
    return true;
}

void RestartStoppedDatabaseServer() {
    try {
        if (!TDBJobScope::RestartWhenIdle())
            u3::AppLogger().Log(2, "A database job runs: the servers it stopped are left to it");
    } catch (const std::exception& e) {
        u3::LogError("RestartStoppedDatabaseServer", e.what());
    }
}

void ShareJobFilesWithGroup() {
    TJobLock::ShareWithGroup();
    ShareServerRecord();
}

}  // namespace tool
