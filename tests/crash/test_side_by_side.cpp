// Two database jobs at once in two processes on one installation with a stand-in plug-in server:
// two compactions of the two databases of one folder, two backups of one kind started together
// into a backup folder that is not a fixed drive, a backup beside a restore (also with the
// restore killed at a random moment), an emptying beside a restore of the same database, and a
// second account's backup beside the first account's. Each ends with its own result, and
// neither touches a file of the other: every backup matches its checksum and none is lost or
// replaced, each database holds its rows (the emptied one none, when the emptying ended last),
// the server never runs while a job works and runs again once the last job has ended, and
// nothing is left behind. Where a sandbox can be made (root), the cases with servers run in one
// with a stand-in database server too: no database is replaced while it runs, and it runs again
// once the last job has ended. The servers a second account's job stopped are started again by
// root's last job. A job on a file system whose locks fail says why and does not spin. Names in
// the shared folders that a second account swaps for links or its own files (the engine's lock
// folder, the record of stopped servers, the job lock, a restore's private folder) never lead
// root to change a file outside the installation or to start a server as root. A plug-in server
// runs again as the account the installation gives it, whichever of root's and the second
// account's jobs ended last or was killed.
#include <fcntl.h>
#include <firebird/Interface.h>
#include <grp.h>
#include <net/if.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/xattr.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DatabaseSupport.h"
#include "Fakes.h"
#include "LibDBBackup.h"
#include "LibDBJobScope.h"
#include "Processes.h"
#include "SideBySide.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "u3ProcUtils.h"
#include "g3Paths.h"
#include "u3Utils.h"
#include "u3Zip.h"

extern char** environ;

namespace crashtest {

namespace {

const std::string& User() {
    return d3::DatabaseSettings::Get().UserName;
}
const std::string& Password() {
    return d3::DatabaseSettings::Get().Password;
}

void Installation(const std::string& dir) {
    std::filesystem::create_directories(dir + "/bin");
    u3::SetExeFileName(dir + "/bin/e3admin");
}

// The installed database server's guardian, where the client library names its programs' folder.
std::string InstalledGuardian() {
    try {
        const char* dir = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
            Firebird::IConfigManager::DIR_SBIN);
        if (dir && *dir) return u3::IncludeSlash(dir) + "fbguard";
    } catch (...) {
    }
    return {};
}

bool InSandbox() {
    const char* v = std::getenv("E3_CRASH_SANDBOX");
    return v && std::string(v) == "1";
}

// Brings the sandbox's loopback up: a connection to "localhost" is refused there at once, as on a
// machine where no database server listens.
void LoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    ifreq req {};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &req) == 0) {
        req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
        ::ioctl(fd, SIOCSIFFLAGS, &req);
    }
    ::close(fd);
}

}  // namespace

std::string OtherAccount(TAccount& account) {
    if (::geteuid() != 0) return "a second account needs root to be made and used";
    const char* const name = "e3jobs2";
    if (!::getpwnam(name)) {
        const std::string command = std::string("useradd --system --no-create-home --user-group ") +
                                    name + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !::getpwnam(name))
            return "useradd could not make the account " + std::string(name);
    }
    const passwd* pw = ::getpwnam(name);
    account = {pw->pw_uid, pw->pw_gid, true};
    return {};
}

void NameStandInInstallation(const std::string& installation) {
    ::setenv("E3_STANDIN_INSTALLATION", installation.c_str(), 1);
    if (!InSandbox()) return;
    const char* place = std::getenv("E3_STANDIN_SANDBOX");
    if (!place) return;
    const std::string note = std::string(place) + "/installation";
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, installation.data(), installation.size()) !=
                      static_cast<ssize_t>(installation.size()))
        ADD_FAILURE() << "cannot name the stand-in's installation in " << note;
    if (fd >= 0) ::close(fd);
}

int RunSandbox(const std::string& test) {
    const std::string guardian = InstalledGuardian();
    if (::geteuid() != 0) {
        std::fprintf(stderr, "The sandbox needs root (its mounts)\n");
        return kSandboxUnavailable;
    }
    std::error_code ec;
    if (guardian.empty() || !std::filesystem::is_regular_file(guardian, ec)) {
        std::fprintf(stderr, "No installed database server program to stand in for: %s\n",
                     guardian.c_str());
        return kSandboxUnavailable;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const std::string filter = "--gtest_filter=" + test;
    // The stand-in's note lies in a folder of the sandbox that every account may reach (the
    // database server runs as the installation's account, which the build tree may be closed to).
    const std::string place = testsupport::MakeTempDirForAccounts("e3standin");
    if (place.empty()) return kSandboxUnavailable;
    struct TPlace {
        const std::string& Path;
        ~TPlace() {
            ::umount2(Path.c_str(), MNT_DETACH);
            ::rmdir(Path.c_str());
        }
    } placeGoes{place};
    if (ec || ::unshare(CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET) != 0) {
        std::perror("unshare");
        return kSandboxUnavailable;
    }
    const pid_t init = ::fork();
    if (init < 0) return kSandboxUnavailable;
    if (init == 0) {
        // The sandbox's first process: its mounts (none of them seen outside), then the test;
        // it takes over every process the test leaves, and they end with it.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0 ||
            ::mount(STANDIN_SANDBOX_NAME, place.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "mode=0755") !=
                0 ||
            ::mount(STANDIN_DATABASE_SERVER_PATH, guardian.c_str(), nullptr, MS_BIND, nullptr) !=
                0) {
            std::perror("mount");
            ::_exit(kSandboxUnavailable);
        }
        LoopbackUp();
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("E3_CRASH_SANDBOX", "1", 1);
            ::setenv("E3_STANDIN_SANDBOX", place.c_str(), 1);
            ::execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int code = 1;
        for (;;) {
            int status = 0;
            const pid_t ended = ::wait(&status);
            if (ended < 0 && errno == EINTR) continue;
            if (ended < 0) break;
            if (ended == child) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
                break;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(init, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

namespace {

// Runs the current test again in a sandbox (this program with --sandbox); its exit code.
int TestInSandbox() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::fflush(nullptr);
    const char* argv[] = {self.c_str(), "--sandbox", name.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return kSandboxUnavailable;
    int status = 0;
    for (int waited = 0; waited < 540000; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return 1;
}

}  // namespace

namespace {

// The stand-in plug-in server of an installation (made by the test that wants one).
std::string StandIn(const std::string& installation) {
    return installation + "/srv/Alpha";
}

// The suite's servers as the jobs see them: the stand-in, with its state, when there is one.
tool::TStoppedServerList StandInServers(const std::string& installation) {
    const std::string exe = StandIn(installation);
    if (!std::filesystem::exists(exe)) return {};
    const std::uint32_t pid = u3::FindProgramProcessId(exe);
    return {{pid != 0 ? 1 : 0, "", exe, pid, ""}};
}

std::int64_t Now() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One round of a job; raises with the job's own message when it fails.
void RunJob(const std::string& kind, const std::string& installation, const std::string& database,
            const std::string& backups) {
    if (kind == "compaction") {
        tool::CompressDatabase(database, User(), Password(), nullptr);
    } else if (kind == "restore") {
        tool::RestoreDatabase(backups + "r.prod.zip", User(), Password(), database, nullptr);
    } else if (kind == "emptying") {
        // As the emptying dialog runs it: one step per event, the client's round trip between
        // the deletion and the compaction.
        const std::unique_ptr<tool::TDBJobScope> job = tool::WriterScope(database);
        tool::EmptyDatabaseIn(*job, database, User(), Password(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tool::CompressDatabaseIn(*job, database, User(), Password(), nullptr);
        // Done only when the applications are gone, as the job ends.
        const int left = testsupport::Count(database, "SELECT COUNT(*) FROM PATAPPL");
        if (left != 0)
            throw std::runtime_error("the emptying ended with " + std::to_string(left) +
                                     " applications in the database");
    } else if (kind == "backup" || kind == "removable_backup") {
        tool::TDatabaseJob job;
        job.DatabaseFile = database;
        job.BackupDirectory = backups;
        job.KindSuffix = ".prod";
        job.UserName = User();
        job.Password = Password();
        const std::string local = installation + "/local" + std::to_string(::getpid());
        job.LocalDir = [local] { return local; };
        tool::TRecordedReport report;
        const tool::TJobOutcome outcome = tool::RunBackupJob(job, report);
        if (outcome.Error || outcome.Message != "Backup complete")
            throw std::runtime_error(outcome.Message);
    } else {
        throw std::runtime_error("no job " + kind);
    }
}

}  // namespace

int RunJobChild(const std::string& kind, const std::string& installation,
                const std::string& database, int rounds, int readyFd, int goFd) {
    Installation(installation);
    // The installation's own lock folder, as the program takes it, unless the parent gave one.
    d3::PrepareEmbeddedEngine(g3::GetDataDir() + "firebird-lock");
    tool::SetSuiteServerSource([installation] { return StandInServers(installation); });
    // The backup folder of a "removable_backup" is not on a fixed drive: the set is made in the
    // session's own folder and copied there.
    std::shared_ptr<platform::FakeSystem> removable;
    std::unique_ptr<platform::ScopedSystem> scoped;
    if (kind == "removable_backup") {
        removable = std::make_shared<platform::FakeSystem>();
        removable->fixed = false;
        removable->tempPath = installation + "/tmp/";
        scoped = std::make_unique<platform::ScopedSystem>(removable);
    }
    const std::string backups = installation + "/backups/";
    if (kind == "hold") {
        // A job that holds its scope (and so keeps the suite's servers stopped) from the go
        // until the parent's second go: it says 'h' once it holds it.
        char c = 'r';
        if (::write(readyFd, &c, 1) != 1 || ::read(goFd, &c, 1) != 1) return 1;
        try {
            tool::TDBJobScope scope({}, {});
            c = 'h';
            if (::write(readyFd, &c, 1) != 1 || ::read(goFd, &c, 1) != 1) return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hold: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    try {
        // The engine loaded before the go, so that the jobs start together. Two jobs of one
        // database over different lock folders take turns: the second is refused while the
        // first has the file open.
        d3::TLocalDataSet db;
        db.DatabaseName = database;
        bool connected = false;
        for (int attempt = 0; !connected && attempt < 200; ++attempt) {
            connected = db.Connect();
            if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!connected) throw std::runtime_error("cannot connect to " + database);
        db.Disconnect();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    char c = 'r';
    if (::write(readyFd, &c, 1) != 1 || ::read(goFd, &c, 1) != 1) return 1;
    for (int round = 0; round < rounds; ++round) {
        // A job that writes a database another job writes is refused; it is run again (a
        // bounded number of times) until it has its own result.
        for (int attempt = 0;; ++attempt) {
            try {
                RunJob(kind, installation, database, backups);
                break;
            } catch (const std::exception& e) {
                const bool busy = std::string(e.what()).find("Another database job works on") == 0;
                if (busy && attempt < 2400) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                std::fprintf(stderr, "%s of %s, round %d: %s\n", kind.c_str(), database.c_str(),
                             round, e.what());
                return 1;
            }
        }
        // When each round ended, for the order of the jobs' results.
        const std::string line = kind + " " + std::to_string(Now()) + "\n";
        const int out = ::open((installation + "/results").c_str(),
                               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (out < 0 ||
            ::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            std::perror("results");
            return 1;
        }
        ::close(out);
        // The other job's turn, where both write one database.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return 0;
}

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1500;
constexpr int kRounds = 3;

// A forms database with some bulk, so that a job takes long enough to meet the other one.
void MakeDatabase(const std::string& path, int rows) {
    d3::CreateFormsDatabase(path, User(), Password());
    d3::TLocalDataSet db;
    db.DatabaseName = path;
    ASSERT_TRUE(db.Connect());
    db.StartTransaction();
    for (int i = 1; i <= rows; ++i)
        ASSERT_TRUE(
            db.ExecSQL("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', :A)",
                       {{"I", i}, {"A", std::string(3900, 'x')}}));
    db.Commit();
    db.Disconnect();
}

int Rows(const std::string& path) {
    return testsupport::Count(path, "SELECT COUNT(*) FROM LOCKINFO");
}

constexpr int kApplications = 20;

// Filed applications, which an emptying removes.
void AddApplications(const std::string& path) {
    d3::TLocalDataSet db;
    db.DatabaseName = path;
    ASSERT_TRUE(db.Connect());
    for (int a = 1; a <= kApplications; ++a)
        ASSERT_TRUE(
            db.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO, LICNO, APPSTATUS, FORMAPPL) "
                       "VALUES (:A, 'L1', 'S', 3)",
                       {{"A", a}}));
    db.Disconnect();
}

int Applications(const std::string& path) {
    return testsupport::Count(path, "SELECT COUNT(*) FROM PATAPPL");
}

// A job in a process of its own (this program, started with --job), as `account`, with an
// engine lock folder of its own or (`sharedLock`) the installation's, as the program makes it.
class TJobProcess {
public:
    TJobProcess(const std::string& kind, const std::string& installation,
                const std::string& database, const TAccount& account, bool sharedLock = false,
                const std::vector<std::string>& extraEnv = {}, int rounds = kRounds) {
        if (FLock.path().empty()) return;
        if (account.Other && !sharedLock) {
            // The engine's lock folder of the child is the other account's.
            ::chown(FLock.path().c_str(), account.Uid, account.Gid);
        }
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
        // This program where every account may reach it (a copy, where its tree is closed to
        // others): the jobs of root and of the second account run one program.
        const std::string self = testsupport::ReachableCopy(fs::read_symlink("/proc/self/exe"));
        std::vector<std::string> args = {
            self, "--job", kind, installation, database, std::to_string(rounds), "3", "4"};
        std::vector<std::string> env;
        // In the sandbox the jobs run as the program does, without the setting that keeps the
        // test suites away from the machine's database server (no server listens there: their
        // connections are embedded all the same, but they stop and start the stand-in).
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("FIREBIRD_LOCK=", 0) != 0 &&
                !(InSandbox() && std::string(*e).rfind("E3ADMIN_EMBEDDED_ONLY=", 0) == 0))
                env.emplace_back(*e);
        if (InSandbox()) env.emplace_back("E3ADMIN_EMBEDDED_ONLY=0");
        if (!sharedLock) env.push_back("FIREBIRD_LOCK=" + FLock.path());
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        FErrors = FLock.path() + ".stderr";
        std::vector<char*> argv = Pointers(args), envp = Pointers(env);
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(ready[1], 3);
            ::dup2(go[0], 4);
            const int err = ::open(FErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (err >= 0) ::dup2(err, 2);
            if (account.Other && (::setgroups(1, &account.Gid) != 0 || ::setgid(account.Gid) != 0 ||
                                  ::setuid(account.Uid) != 0))
                ::_exit(126);
            ::execve(self.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(ready[1]);
        ::close(go[0]);
        FReady = ready[0];
        FGo = go[1];
    }
    ~TJobProcess() {
        if (FReady >= 0) ::close(FReady);
        if (FGo >= 0) ::close(FGo);
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TJobProcess(const TJobProcess&) = delete;
    TJobProcess& operator=(const TJobProcess&) = delete;

    bool WaitReady(char expected = 'r') {
        pollfd p{FReady, POLLIN, 0};
        char c = 0;
        return FPid > 0 && ::poll(&p, 1, 60000) == 1 && ::read(FReady, &c, 1) == 1 &&
               c == expected;
    }
    // A "hold" job holds its scope.
    bool WaitHeld() { return WaitReady('h'); }
    void Go() {
        const char c = 'g';
        if (::write(FGo, &c, 1) != 1) ADD_FAILURE() << "the child does not listen";
    }
    // The child's exit code, -1 when it was ended otherwise or did not end within `limitMs`
    // (it is then killed).
    int Wait(int limitMs = 240000) {
        int status = 0;
        for (int waited = 0; !FEnded; waited += 10) {
            const pid_t r = ::waitpid(FPid, &status, WNOHANG);
            if (r == FPid) {
                FEnded = true;
                break;
            }
            if (r < 0 || waited >= limitMs) return -1;
            ::usleep(10000);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() {
        if (FPid > 0 && !FEnded) ::kill(FPid, SIGKILL);
    }
    // What the child wrote on stderr.
    std::string Errors() const { return testsupport::ReadAll(FErrors); }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (auto& s : strings) out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    }

    testsupport::TempDir FLock{"e3sidelock"};
    std::string FErrors;
    pid_t FPid = -1;
    int FReady = -1, FGo = -1;
    bool FEnded = false;
};

// Shares the installation's folders with the account's group, as an installation of several
// administrators is set up: root's, written by the group.
void ShareWithGroup(const std::string& root, const TAccount& account) {
    ::chmod(root.c_str(), 0755);
    for (const char* sub : {"/db", "/backups", "/data", "/bin", "/tmp"}) {
        ASSERT_EQ(::chown((root + sub).c_str(), 0, account.Gid), 0);
        ::chmod((root + sub).c_str(), 02770);
    }
}

// What killed or colliding jobs leave: temporaries, unfinished backups, lone checksum files.
std::vector<std::string> Leftovers(const std::string& installation) {
    std::vector<std::string> found;
    for (const std::string& folder : {installation + "/db", installation + "/backups"})
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            const bool loneChecksum =
                e.path().extension() == ".sha1" &&
                !fs::exists(e.path().parent_path() / (e.path().stem().string() + ".bk"));
            if (name.rfind("restoring", 0) == 0 || name.rfind("compressing", 0) == 0 ||
                name.rfind(".e3restore-", 0) == 0 || name.rfind(".e3job-", 0) == 0 ||
                name.find(".~") != std::string::npos || loneChecksum)
                found.push_back(name);
        }
    return found;
}

struct TCase {
    const char* What;
    const char* FirstJob;
    const char* FirstDb;
    const char* SecondJob;
    const char* SecondDb;
    bool SecondAccount;
    int Backups;     // the backups made, each whole with its checksum file (-1: any)
    bool Servers;    // with the stand-in plug-in server
    bool KillFirst;  // the first job is killed at a random moment
    // Both jobs use the installation's engine lock folder, the first one's engine up first.
    bool SharedEngineLock = false;
};

unsigned Seed() {
    const char* s = std::getenv("E3_CRASH_SEED");
    return s && *s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 24u;
}

// Starts the stand-in plug-in server of the installation.
void StartStandIn(const std::string& root) {
    fs::create_directories(root + "/srv");
    fs::copy_file(STANDIN_SERVER_PATH, StandIn(root), fs::copy_options::overwrite_existing);
    std::string why;
    ASSERT_TRUE(u3::StartExecute(StandIn(root), "/a /q", false, &why)) << why;
    ASSERT_TRUE(testsupport::WaitFor([&] { return u3::FindProgramProcessId(StandIn(root)) != 0; }));
}

// Whether the stand-in database server runs in the background (it has noted its start; the
// process that started it has ended).
bool DatabaseServerRuns(const std::string& root) {
    return !testsupport::ReadAll(root + "/srv/dbserver-starts").empty() &&
           u3::FindProgramProcessId(InstalledGuardian()) != 0;
}

// Ends the running instances of a program (SIGTERM, as the jobs stop the stand-ins).
void StopProgram(const std::string& exe) {
    for (int i = 0; i < 10; ++i) {
        const std::uint32_t pid = u3::FindProgramProcessId(exe);
        if (pid == 0) return;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        testsupport::WaitFor([&] { return u3::FindProgramProcessId(exe) == 0; });
    }
}

void StopStandIn(const std::string& root) {
    StopProgram(StandIn(root));
}

// Outside a sandbox, runs the current test in one and answers its exit code (a failure there
// fails the test here); -1 inside one.
int RunInSandbox() {
    if (InSandbox()) return -1;
    const int code = TestInSandbox();
    if (code != kSandboxUnavailable)
        EXPECT_EQ(code, 0) << "the test failed in its sandbox (its output is above)";
    return code;
}

// Starts the installed database server (the stand-in) of the installation as `account`, which
// notes its starts in the installation; its process.
pid_t StartDatabaseServerAs(const std::string& root, const TAccount& account) {
    NameStandInInstallation(root);
    fs::create_directories(root + "/srv");
    ::chmod((root + "/srv").c_str(), 0755);
    for (const char* note : {"/srv/dbserver-starts", "/srv/dbserver-violations"}) {
        testsupport::WriteAll(root + note, "");
        ::chmod((root + note).c_str(), 0666);
    }
    const std::string guardian = InstalledGuardian();
    const pid_t server = ::fork();
    if (server == 0) {
        if (::setgroups(1, &account.Gid) == 0 && ::setgid(account.Gid) == 0 &&
            ::setuid(account.Uid) == 0)
            ::execl(guardian.c_str(), guardian.c_str(), "-daemon", "-forever",
                    static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return DatabaseServerRuns(root); }));
    return server;
}

// In the sandbox, the installation runs its database server as `account`: the folder of the
// server's security database (whose owner the jobs take for the server's account) is a copy
// owned by that account, mounted over the installed one for the sandbox alone.
void ServerAccountInSandbox(const std::string& root, const TAccount& account) {
    ASSERT_TRUE(InSandbox());
    const char* dir = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
        Firebird::IConfigManager::DIR_SECDB);
    ASSERT_TRUE(dir && *dir);
    const std::string copy = root + "/secdb";
    fs::create_directories(copy);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string to = copy + "/" + e.path().filename().string();
        fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing, ec);
        ::chown(to.c_str(), account.Uid, account.Gid);
    }
    ASSERT_EQ(::chown(copy.c_str(), account.Uid, account.Gid), 0);
    ::chmod(copy.c_str(), 0770);
    ASSERT_EQ(::mount(copy.c_str(), dir, nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
}

// The kinds of the rounds that ended, in the order they ended.
std::vector<std::string> ResultOrder(const std::string& root) {
    std::vector<std::pair<long long, std::string>> ended;
    std::istringstream in(testsupport::ReadAll(root + "/results"));
    std::string kind;
    long long when = 0;
    while (in >> kind >> when) ended.emplace_back(when, kind);
    std::sort(ended.begin(), ended.end());
    std::vector<std::string> kinds;
    for (const auto& e : ended) kinds.push_back(e.second);
    return kinds;
}

class JobsSideBySide : public ::testing::TestWithParam<TCase> {};

TEST_P(JobsSideBySide, EachEndsWithItsOwnResultAndTouchesNoFileOfTheOther) {
    const TCase& c = GetParam();
    // With the servers, the test runs in a sandbox with a stand-in database server too, where
    // one can be made.
    if (c.Servers && !InSandbox()) {
        const int code = TestInSandbox();
        if (code != kSandboxUnavailable) {
            EXPECT_EQ(code, 0) << "the test failed in its sandbox (its output is above)";
            return;
        }
        std::printf("No sandbox here: the test runs without a stand-in database server\n");
    }
    const bool databaseServer = c.Servers && InSandbox();
    TAccount self{::geteuid(), ::getegid(), false}, other = self;
    if (c.SecondAccount) {
        const std::string why = OtherAccount(other);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    testsupport::TempDir dir("e3side");
    ASSERT_FALSE(dir.path().empty());
    const std::string root = dir.path();
    for (const char* sub : {"/db", "/backups", "/data", "/bin", "/tmp"})
        fs::create_directories(root + sub);
    const std::string a = root + "/db/a.fdb", b = root + "/db/b.fdb";
    MakeDatabase(a, kRows);
    AddApplications(a);
    MakeDatabase(b, kRows / 2);
    if (c.SecondAccount) {
        // The installation is shared with the second account's group: its folders may be
        // written by the group, the second database is the other account's.
        ASSERT_NO_FATAL_FAILURE(ShareWithGroup(root, other));
        ASSERT_EQ(::chown(b.c_str(), other.Uid, other.Gid), 0);
        ::chmod(b.c_str(), 0660);
    }
    Installation(root);
    ASSERT_EQ(tool::TJobLock::FileName(), root + "/data/dbjobs.lock");
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    std::string zip;
    tool::BackupDatabase(a, User(), Password(), root + "/backups/r.prod.bk", true, zip);
    ASSERT_EQ(zip, root + "/backups/r.prod.zip");
    if (c.Servers) StartStandIn(root);
    if (databaseServer) {
        // The installation runs its database server as root here.
        ASSERT_NO_FATAL_FAILURE(ServerAccountInSandbox(root, {0, 0, false}));
        NameStandInInstallation(root);
        std::string why;
        ASSERT_TRUE(u3::StartExecute(InstalledGuardian(), "-daemon -forever", false, &why))
            << why;
        ASSERT_TRUE(testsupport::WaitFor([&] { return DatabaseServerRuns(root); }));
    }
    // Both jobs note the ends of their rounds in one file, whichever account runs them.
    testsupport::WriteAll(root + "/results", "");
    ::chmod((root + "/results").c_str(), 0666);
    {
        TJobProcess first(c.FirstJob, root, root + "/db/" + c.FirstDb, self, c.SharedEngineLock);
        ASSERT_TRUE(first.WaitReady());
        TJobProcess second(c.SecondJob, root, root + "/db/" + c.SecondDb,
                           c.SecondAccount ? other : self, c.SharedEngineLock);
        ASSERT_TRUE(second.WaitReady());
        first.Go();
        second.Go();
        if (c.KillFirst) {
            std::mt19937 random(Seed());
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
            first.Kill();
            first.Wait();
        } else {
            EXPECT_EQ(first.Wait(), 0)
                << c.FirstJob << " of " << c.FirstDb << ": " << first.Errors();
        }
        EXPECT_EQ(second.Wait(), 0)
            << c.SecondJob << " of " << c.SecondDb << ": " << second.Errors();
    }
    tool::SetSuiteServerSource([root] { return StandInServers(root); });
    if (c.KillFirst) {
        // The next job (in a process of its own, as the program runs it) removes what the
        // killed one left and starts what it left stopped.
        TJobProcess next("compaction", root, a, self, false, {}, 1);
        ASSERT_TRUE(next.WaitReady());
        next.Go();
        EXPECT_EQ(next.Wait(), 0) << next.Errors();
    }
    if (c.Servers) {
        EXPECT_EQ(testsupport::ReadAll(root + "/srv/violations"), "")
            << "the plug-in server ran while a job worked";
        EXPECT_NE(u3::FindProgramProcessId(StandIn(root)), 0u)
            << "the plug-in server was not started again after the last job";
        StopStandIn(root);
    }
    if (databaseServer) {
        EXPECT_EQ(testsupport::ReadAll(root + "/srv/dbserver-violations"), "")
            << "a database was replaced while the database server ran";
        // Started in the background by the last job: given the time a loaded machine takes.
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return u3::FindProgramProcessId(InstalledGuardian()) != 0; }))
            << "the database server was not started again after the last job";
        // A restore that ran to its end stopped the server for its swap (and the last job
        // started it again).
        const auto swaps = [](const char* kind) {
            return std::string(kind) == "restore" || std::string(kind) == "compaction" ||
                   std::string(kind) == "emptying";
        };
        if ((swaps(c.FirstJob) && !c.KillFirst) || swaps(c.SecondJob)) {
            const std::string starts = testsupport::ReadAll(root + "/srv/dbserver-starts");
            EXPECT_GE(std::count(starts.begin(), starts.end(), '\n'), 2) << starts;
        }
        StopProgram(InstalledGuardian());
    }
    tool::SetSuiteServerSource(nullptr);
    EXPECT_EQ(Rows(a), kRows);
    EXPECT_EQ(Rows(b), kRows / 2);
    if (c.KillFirst) {
        // The emptying deletes in one transaction: all applications or none.
        const int left = Applications(a);
        EXPECT_TRUE(left == 0 || left == kApplications) << left << " applications";
    } else if (std::string(c.FirstJob) == "emptying" || std::string(c.SecondJob) == "emptying") {
        // The database holds what the job that ended last left: an emptying that said it was
        // done left no application.
        const std::vector<std::string> order = ResultOrder(root);
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(Applications(a), order.back() == "emptying" ? 0 : kApplications)
            << "the last job to end was the " << order.back();
    } else {
        EXPECT_EQ(Applications(a), kApplications);
    }
    int backups = 0;
    for (const auto& e : fs::directory_iterator(root + "/backups")) {
        if (e.path().extension() != ".bk") continue;
        ++backups;
        const std::string sha = e.path().parent_path() / (e.path().stem().string() + ".sha1");
        EXPECT_EQ(tool::ReadChecksumLine(sha), tool::BackupChecksumLine(e.path().string()))
            << e.path();
    }
    if (c.Backups >= 0) {
        EXPECT_EQ(backups, c.Backups);
    }
    EXPECT_EQ(Leftovers(root), std::vector<std::string>{});
    u3::SetExeFileName("");
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobsSideBySide,
    ::testing::Values(TCase{"TwoCompactionsInOneFolder", "compaction", "a.fdb", "compaction",
                            "b.fdb", false, 0, true, false},
                      TCase{"TwoBackupsOfOneKindIntoAFolderNotOnAFixedDrive", "removable_backup",
                            "a.fdb", "removable_backup", "b.fdb", false, 2 * kRounds, true, false},
                      TCase{"ABackupBesideARestore", "restore", "a.fdb", "backup", "b.fdb", false,
                            kRounds, true, false},
                      TCase{"AnEmptyingBesideARestoreOfItsDatabase", "restore", "a.fdb", "emptying",
                            "a.fdb", false, 0, true, false},
                      TCase{"ARestoreKilledBesideABackup", "restore", "a.fdb", "removable_backup",
                            "b.fdb", false, kRounds, true, true},
                      TCase{"AnEmptyingKilledBesideARestore", "emptying", "a.fdb", "restore",
                            "a.fdb", false, 0, true, true},
                      TCase{"ASecondAccountsBackupBesideTheFirst", "backup", "a.fdb", "backup",
                            "b.fdb", true, 2 * kRounds, false, false},
                      TCase{"ASecondAccountBesideRootInTheInstallationsEngineLockFolder",
                            "backup", "a.fdb", "backup", "b.fdb", true, 2 * kRounds, false, false,
                            true}),
    [](const auto& info) { return std::string(info.param.What); });

// On a file system whose byte locks fail (a lock manager that does not answer), a job does not
// run without the lock: it says why at once and nothing spins.
TEST(JobLockThatFails, TheJobSaysWhyAndNothingSpins) {
    testsupport::TempDir dir("e3sidefail");
    const std::string root = dir.path();
    for (const char* sub : {"/db", "/backups", "/data", "/bin"}) fs::create_directories(root + sub);
    const std::string a = root + "/db/a.fdb";
    MakeDatabase(a, 10);
    for (const char* kind : {"backup", "compaction"}) {
        SCOPED_TRACE(kind);
        TJobProcess job(kind, root, a, {::geteuid(), ::getegid(), false}, false,
                        {std::string("LD_PRELOAD=") + FAILING_LOCKS_PATH}, 1);
        ASSERT_TRUE(job.WaitReady());
        const auto start = std::chrono::steady_clock::now();
        job.Go();
        EXPECT_EQ(job.Wait(60000), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        const std::string errors = job.Errors();
        EXPECT_NE(errors.find("Cannot lock " + root + "/data/dbjobs.lock: No locks available"),
                  std::string::npos)
            << errors;
    }
    EXPECT_EQ(Rows(a), 10);
    EXPECT_EQ(Leftovers(root), std::vector<std::string>{});
}

// The servers that a second account's job stopped are started again by the last job, also when
// that is root's: the record of an account of the installation's group in the group's data
// folder is read, each entry checked as always, and its database server started as the account
// the installation runs it as. A database server is never started as root from such a record.
TEST(ServersStoppedByASecondAccount, AreStartedAgainByTheLastJobOfAnother) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    if (const int code = RunInSandbox(); code >= 0) {
        if (code == kSandboxUnavailable) GTEST_SKIP() << "no sandbox for the database server";
        return;
    }
    testsupport::TempDir dir("e3sidetrust");
    const std::string root = dir.path();
    for (const char* sub : {"/db", "/backups", "/data", "/bin", "/tmp"})
        fs::create_directories(root + sub);
    const std::string a = root + "/db/a.fdb";
    MakeDatabase(a, 200);
    ASSERT_NO_FATAL_FAILURE(ShareWithGroup(root, other));
    ASSERT_EQ(::chown(a.c_str(), other.Uid, other.Gid), 0);
    ::chmod(a.c_str(), 0660);
    Installation(root);
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    std::string zip;
    tool::BackupDatabase(a, User(), Password(), root + "/backups/r.prod.bk", true, zip);
    ::chmod(zip.c_str(), 0644);
    ASSERT_NO_FATAL_FAILURE(StartStandIn(root));
    // The installation runs its database server as the second account (which may stop it); it
    // notes its starts.
    ASSERT_NO_FATAL_FAILURE(ServerAccountInSandbox(root, other));
    const std::string guardian = InstalledGuardian();
    const pid_t server = StartDatabaseServerAs(root, other);
    testsupport::WriteAll(root + "/results", "");
    ::chmod((root + "/results").c_str(), 0666);
    {
        // Root's job runs from before the second account's restore to after it: the last one.
        tool::SetSuiteServerSource([root] { return StandInServers(root); });
        tool::TDBJobScope job({}, {});
        EXPECT_EQ(u3::FindProgramProcessId(StandIn(root)), 0u);
        TJobProcess restore("restore", root, a, other, false, {}, 1);
        ASSERT_TRUE(restore.WaitReady());
        restore.Go();
        EXPECT_EQ(restore.Wait(), 0) << restore.Errors();
        EXPECT_EQ(u3::FindProgramProcessId(guardian), 0u) << "the restore did not stop the server";
        struct stat record {};
        ASSERT_EQ(::stat((root + "/data/dbserver.stopped").c_str(), &record), 0);
        EXPECT_EQ(record.st_uid, other.Uid) << "the second account did not write the record";
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return u3::FindProgramProcessId(StandIn(root)) != 0; }))
        << "the plug-in server was not started again";
    const std::uint32_t restarted = u3::FindProgramProcessId(guardian);
    EXPECT_NE(restarted, 0u) << "the database server was not started again";
    if (restarted != 0)
        EXPECT_EQ(platform::ProcessUserName(restarted), ::getpwuid(other.Uid)->pw_name);
    StopProgram(guardian);
    EXPECT_FALSE(fs::exists(root + "/data/dbserver.stopped"));
    StopStandIn(root);

    // The second account's record naming root: the server is started as the account the
    // installation runs it as all the same, never as root.
    const std::string record = root + "/data/dbserver.stopped";
    testsupport::WriteAll(record, "1\t\t" + guardian + "\troot\n");
    ASSERT_EQ(::chown(record.c_str(), other.Uid, other.Gid), 0);
    ::chmod(record.c_str(), 0600);
    tool::RestartStoppedDatabaseServer();
    const std::uint32_t again = u3::FindProgramProcessId(guardian);
    EXPECT_NE(again, 0u);
    if (again != 0) EXPECT_EQ(platform::ProcessUserName(again), ::getpwuid(other.Uid)->pw_name);
    StopProgram(guardian);
    EXPECT_FALSE(fs::exists(record));
    tool::SetSuiteServerSource(nullptr);
    ::waitpid(server, nullptr, WNOHANG);
    u3::SetExeFileName("");
}

// A database server that root's job stopped (the installation runs it as its own account) is
// not started by a job of the second account, which cannot start it as that account: it stays
// in the record, and root's next job starts it as the installation's account.
TEST(ServersStoppedByRoot, WaitInTheRecordForAJobThatMayStartThemAsTheirAccount) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    if (const int code = RunInSandbox(); code >= 0) {
        if (code == kSandboxUnavailable) GTEST_SKIP() << "no sandbox for the database server";
        return;
    }
    testsupport::TempDir dir("e3sideaccount");
    const std::string root = dir.path();
    for (const char* sub : {"/db", "/backups", "/data", "/bin", "/tmp", "/srv"})
        fs::create_directories(root + sub);
    const std::string a = root + "/db/a.fdb";
    MakeDatabase(a, 50);
    ASSERT_NO_FATAL_FAILURE(ShareWithGroup(root, other));
    ASSERT_EQ(::chown(a.c_str(), other.Uid, other.Gid), 0);
    ::chmod(a.c_str(), 0660);
    // The installation runs its server as a third account.
    TAccount server{65534, 65534, true};
    ASSERT_NO_FATAL_FAILURE(ServerAccountInSandbox(root, server));
    const std::string serverName = ::getpwuid(server.Uid)->pw_name;
    Installation(root);
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    // Stopped by root's job.
    const std::string guardian = InstalledGuardian();
    const pid_t running = StartDatabaseServerAs(root, server);
    StopProgram(guardian);
    ::waitpid(running, nullptr, WNOHANG);
    testsupport::WriteAll(root + "/results", "");
    ::chmod((root + "/results").c_str(), 0666);
    const std::string record = root + "/data/dbserver.stopped";
    const std::string line = "1\t\t" + guardian + "\troot\n";
    testsupport::WriteAll(record, line);
    ::chmod(record.c_str(), 0640);
    {
        TJobProcess backup("backup", root, a, other, false, {}, 1);
        ASSERT_TRUE(backup.WaitReady());
        backup.Go();
        EXPECT_EQ(backup.Wait(), 0) << backup.Errors();
    }
    EXPECT_EQ(u3::FindProgramProcessId(guardian), 0u) << "started by an account that may not";
    EXPECT_EQ(testsupport::ReadAll(record), line) << "the entry left the record";
    tool::RestartStoppedDatabaseServer();
    EXPECT_TRUE(testsupport::WaitFor([&] { return u3::FindProgramProcessId(guardian) != 0; }));
    const std::uint32_t started = u3::FindProgramProcessId(guardian);
    if (started != 0) EXPECT_EQ(platform::ProcessUserName(started), serverName);
    EXPECT_FALSE(fs::exists(record));
    StopProgram(guardian);
    tool::SetSuiteServerSource(nullptr);
    u3::SetExeFileName("");
}

// ---- The account each plug-in server runs as ----

// Starts the stand-in plug-in server of the installation as `account`, as the installation runs
// it (in the background, its starter gone).
void StartStandInAs(const std::string& root, const TAccount& account) {
    const std::string exe = StandIn(root);
    const pid_t starter = ::fork();
    if (starter == 0) {
        if (::fork() == 0) {
            ::setsid();
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0)
                for (int fd : {0, 1, 2}) ::dup2(null, fd);
            if (!account.Other || (::setgroups(1, &account.Gid) == 0 &&
                                   ::setgid(account.Gid) == 0 && ::setuid(account.Uid) == 0))
                ::execl(exe.c_str(), exe.c_str(), "/a", "/q", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::waitpid(starter, nullptr, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return u3::FindProgramProcessId(exe) != 0; }));
}

// Root's and the second account's jobs each hold their scope; the one that starts first stops
// the stand-in plug-in server, the one that ends last starts it again. The server's program is
// root's or the second account's.
struct TServerCase {
    bool ServerOfOther;  // the installation runs the server as the second account (else as root)
    bool OtherFirst;     // the second account's job starts first
    bool FirstEndsLast;  // the job that started first ends last
    int Kill;            // 0 none; 1 the job that ends first is killed; 2 the one that ends last
};

std::vector<TServerCase> ServerCases() {
    std::vector<TServerCase> cases;
    for (bool serverOfOther : {false, true})
        for (bool otherFirst : {false, true}) {
            // The second account cannot stop root's server: it runs on beside that job.
            if (otherFirst && !serverOfOther) continue;
            for (bool firstEndsLast : {false, true})
                for (int kill : {0, 1, 2})
                    cases.push_back({serverOfOther, otherFirst, firstEndsLast, kill});
        }
    return cases;
}

class PluginServerAccounts : public ::testing::TestWithParam<TServerCase> {};

// Each plug-in server runs again as the account the installation runs it as (the owner of its
// program), whichever account's job stopped it and whichever ends last, killed or not. A job
// whose account may not start it so leaves it in the record, and the next job of an account
// that may starts it.
TEST_P(PluginServerAccounts, RunAgainAsTheAccountTheInstallationGivesThem) {
    const TServerCase& c = GetParam();
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    const TAccount self{::geteuid(), ::getegid(), false};
    testsupport::TempDir dir("e3sideplugin");
    const std::string root = dir.path();
    for (const char* sub : {"/db", "/backups", "/data", "/bin", "/tmp", "/srv"})
        fs::create_directories(root + sub);
    ASSERT_NO_FATAL_FAILURE(ShareWithGroup(root, other));
    // The servers' notes are there for either account; their programs' folder is root's alone.
    ::chmod((root + "/srv").c_str(), 0755);
    testsupport::WriteAll(root + "/srv/violations", "");
    ::chmod((root + "/srv/violations").c_str(), 0666);
    const std::string alpha = StandIn(root);
    fs::copy_file(STANDIN_SERVER_PATH, alpha);
    const TAccount& server = c.ServerOfOther ? other : self;
    ASSERT_EQ(::chown(alpha.c_str(), server.Uid, server.Gid), 0);
    ::chmod(alpha.c_str(), 0755);
    const std::string serverName = ::getpwuid(server.Uid)->pw_name;
    Installation(root);
    ASSERT_NO_FATAL_FAILURE(StartStandInAs(root, server));
    const auto runsAs = [&]() -> std::string {
        const std::uint32_t pid = u3::FindProgramProcessId(alpha);
        return pid != 0 ? platform::ProcessUserName(pid) : std::string();
    };
    ASSERT_EQ(runsAs(), serverName);
    const std::string record = root + "/data/dbserver.stopped";
    const std::string entry = "S1\t\t" + alpha + "\t\n";
    // A job of the account that holds its scope and ends at once.
    const auto nextJob = [&](const TAccount& account) {
        TJobProcess job("hold", root, root + "/db/none", account, false, {}, 1);
        ASSERT_TRUE(job.WaitReady());
        job.Go();
        ASSERT_TRUE(job.WaitHeld()) << job.Errors();
        job.Go();
        EXPECT_EQ(job.Wait(), 0) << job.Errors();
    };
    {
        TJobProcess first("hold", root, root + "/db/none", c.OtherFirst ? other : self, false, {},
                          1);
        TJobProcess second("hold", root, root + "/db/none", c.OtherFirst ? self : other, false,
                           {}, 1);
        ASSERT_TRUE(first.WaitReady());
        ASSERT_TRUE(second.WaitReady());
        first.Go();
        ASSERT_TRUE(first.WaitHeld()) << first.Errors();
        EXPECT_EQ(runsAs(), "") << "the first job did not stop the server";
        second.Go();
        ASSERT_TRUE(second.WaitHeld()) << second.Errors();
        TJobProcess& endsFirst = c.FirstEndsLast ? second : first;
        TJobProcess& endsLast = c.FirstEndsLast ? first : second;
        for (int turn : {1, 2}) {
            TJobProcess& job = turn == 1 ? endsFirst : endsLast;
            if (c.Kill == turn) {
                job.Kill();
                job.Wait();
            } else {
                EXPECT_EQ(runsAs(), "") << "the server runs beside a job";
                job.Go();
                EXPECT_EQ(job.Wait(), 0) << job.Errors();
            }
        }
    }
    const bool lastIsOther = c.FirstEndsLast == c.OtherFirst;
    if (c.Kill == 2) {
        EXPECT_EQ(runsAs(), "") << "started by a killed job";
        EXPECT_EQ(testsupport::ReadAll(record), entry) << "the killed job's record is lost";
    } else if (!lastIsOther || c.ServerOfOther) {
        EXPECT_TRUE(testsupport::WaitFor([&] { return runsAs() == serverName; }))
            << "runs as \"" << runsAs() << "\", not as " << serverName;
        EXPECT_FALSE(fs::exists(record));
    } else {
        // The second account's last job may not start root's server: it stays in the record.
        EXPECT_EQ(runsAs(), "") << "started as an account that did not run it";
        EXPECT_EQ(testsupport::ReadAll(record), entry) << "the entry left the record";
    }
    // Left stopped: the next job of the second account starts it only when it is that
    // account's (root's server, which it could not stop either, stays stopped); root's next job
    // starts it in any case.
    if (runsAs().empty()) {
        ASSERT_NO_FATAL_FAILURE(nextJob(other));
        if (c.ServerOfOther)
            EXPECT_EQ(runsAs(), serverName);
        else
            EXPECT_EQ(runsAs(), "") << "started as an account that did not run it";
    }
    ASSERT_NO_FATAL_FAILURE(nextJob(self));
    EXPECT_TRUE(testsupport::WaitFor([&] { return runsAs() == serverName; }))
        << "runs as \"" << runsAs() << "\", not as " << serverName;
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(testsupport::ReadAll(root + "/srv/violations"), "")
        << "the plug-in server ran while a job worked";
    StopStandIn(root);
    u3::SetExeFileName("");
}

std::string ServerCaseName(const ::testing::TestParamInfo<TServerCase>& info) {
    const TServerCase& c = info.param;
    static const char* const kKills[] = {"", "_KillTheFirstToEnd", "_KillTheLastToEnd"};
    return std::string(c.ServerOfOther ? "SecondAccountsServer" : "RootsServer") +
           (c.OtherFirst ? "_SecondAccountFirst" : "_RootFirst") +
           (c.FirstEndsLast ? "_FirstEndsLast" : "_FirstEndsFirst") + kKills[c.Kill];
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, PluginServerAccounts, ::testing::ValuesIn(ServerCases()),
                         ServerCaseName);

// ---- Names a second account swaps in the installation's shared folders ----

constexpr int kSwapRounds = 1000;

// A file and a folder outside the installation that only root may use: root must never give
// them another owner, group, mode or access list, whatever names another account swaps.
class TVictims {
public:
    TVictims() {
        File = FDir.path() + "/secret";
        Folder = FDir.path() + "/private";
        testsupport::WriteAll(File, "secret");
        ::chmod(File.c_str(), 0600);
        ::mkdir(Folder.c_str(), 0700);
        testsupport::WriteAll(Folder + "/inner", "secret");
        ::chmod((Folder + "/inner").c_str(), 0600);
    }
    // What changed about them; empty when nothing did.
    std::string Changed() const {
        std::string changed;
        for (const auto& [path, mode] : {std::pair{File, 0100600u}, std::pair{Folder, 040700u},
                                         std::pair{Folder + "/inner", 0100600u}}) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 || st.st_uid != 0 || st.st_gid != 0 ||
                st.st_mode != mode)
                changed += path + " is now " + std::to_string(st.st_uid) + ":" +
                           std::to_string(st.st_gid) + " " + std::to_string(st.st_mode) + "; ";
            for (const char* list : {"system.posix_acl_access", "system.posix_acl_default"})
                if (::lgetxattr(path.c_str(), list, nullptr, 0) >= 0)
                    changed += path + " has " + list + "; ";
        }
        return changed;
    }
    std::string File, Folder;

private:
    testsupport::TempDir FDir{"e3victim"};
};

// A process of the second account that swaps names until it is killed: `swap` runs again and
// again with a growing count. It only makes system calls on names prepared before it started.
class TSwapper {
public:
    template <typename F>
    TSwapper(const TAccount& account, F swap) {
        FPid = ::fork();
        if (FPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::setgroups(1, &account.Gid) != 0 || ::setgid(account.Gid) != 0 ||
                ::setuid(account.Uid) != 0)
                ::_exit(126);
            for (unsigned i = 0;; ++i) swap(i);
        }
    }
    ~TSwapper() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    bool Runs() const { return FPid > 0; }

private:
    pid_t FPid = -1;
};

// An installation shared with the second account's group: its folders root's, written by the
// group.
std::string SharedInstallation(const testsupport::TempDir& dir, const TAccount& other) {
    const std::string root = dir.path();
    for (const char* sub : {"/db", "/backups", "/data", "/bin", "/tmp"})
        fs::create_directories(root + sub);
    ShareWithGroup(root, other);
    Installation(root);
    return root;
}

// Puts a link to `target` in place of `name` (whatever is there is moved to `aside`).
void SwapForLink(const char* name, const char* aside, const char* link, const char* target) {
    ::rename(name, aside);
    ::unlink(link);
    ::symlink(target, link);
    ::rename(link, name);
}

// Root's engine lock folder (its own, beside the group's) is made at every start of the program
// as root: with the folder swapped for a link to a file or folder outside the installation
// (before the start and all along by the second account), nothing outside the installation
// changes.
TEST(NamesSwappedByASecondAccount, TheEngineLockFolderLeadsRootNowhereElse) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    // In a sandbox where one can be made, else here.
    if (const int code = RunInSandbox(); code >= 0 && code != kSandboxUnavailable) return;
    testsupport::TempDir dir("e3swaplock");
    const std::string root = SharedInstallation(dir, other);
    const TVictims victims;
    const std::string dataFolder = root + "/data", installationLock = dataFolder + "/firebird-lock",
                      lock = d3::EngineLockFolderFor(installationLock),
                      aside = root + "/data/aside",
                      link = root + "/data/link", rootAside = root + "/data/root-aside",
                      rootLink = root + "/data/root-link";
    const char* const env = std::getenv("FIREBIRD_LOCK");
    const std::string kept = env ? env : "";
    std::error_code ec;
    {
        // The other account puts a link in place of the folder the moment it is made, and
        // (half of the time) a fresh folder of its own, not yet shared, in place of a missing one.
        const TSwapper swapper(other, [&](unsigned i) {
            static int watch = -1;
            if (watch < 0) {
                watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
                if (watch < 0 ||
                    ::inotify_add_watch(watch, dataFolder.c_str(), IN_CREATE) < 0)
                    ::_exit(125);
            }
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (char* p = buffer; n > 0 && p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                if (e->len > 0 && (e->mask & IN_ISDIR) &&
                    std::strcmp(e->name, "firebird-lock-root") == 0)
                    SwapForLink(lock.c_str(), aside.c_str(), link.c_str(),
                                i % 2 ? victims.File.c_str() : victims.Folder.c_str());
            }
            if (n <= 0 && i % 2 && ::mkdir(lock.c_str(), 0700) == 0) {
                for (int spin = 0; spin < static_cast<int>(i % 32); ++spin) ::sched_yield();
                SwapForLink(lock.c_str(), aside.c_str(), link.c_str(), victims.File.c_str());
            }
        });
        ASSERT_TRUE(swapper.Runs());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its watch is set
        for (int round = 0; round < kSwapRounds; ++round) {
            // The folder is made afresh in every round; swapped before the start in a quarter
            // of them.
            ::unlink(lock.c_str());
            fs::remove_all(lock, ec);
            fs::remove_all(rootAside, ec);
            if (round % 4 == 0)
                SwapForLink(lock.c_str(), rootAside.c_str(), rootLink.c_str(),
                            round % 8 ? victims.File.c_str() : victims.Folder.c_str());
            ::unsetenv("FIREBIRD_LOCK");
            d3::PrepareEmbeddedEngine(installationLock);
            const std::string changed = victims.Changed();
            ASSERT_EQ(changed, "") << "round " << round;
        }
    }
    if (env)
        ::setenv("FIREBIRD_LOCK", kept.c_str(), 1);
    else
        ::unsetenv("FIREBIRD_LOCK");
    // Unswapped, the folder is root's alone, and root's engine takes it.
    ::unlink(lock.c_str());
    fs::remove_all(lock);
    ::unsetenv("FIREBIRD_LOCK");
    d3::PrepareEmbeddedEngine(installationLock);
    struct stat st {};
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_STREQ(std::getenv("FIREBIRD_LOCK"), lock.c_str());
    if (env)
        ::setenv("FIREBIRD_LOCK", kept.c_str(), 1);
    else
        ::unsetenv("FIREBIRD_LOCK");
    u3::SetExeFileName("");
}

// The record of the stopped servers that root's job reads is swapped by the second account for
// its own (naming the database server with root as its user, and a shell), for a link to a file
// outside the installation, and the job lock for such a link: root starts the database server
// only as the account the installation runs it as, nothing else, and changes nothing outside.
TEST(NamesSwappedByASecondAccount, TheRecordMakesRootStartNothingAsRoot) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    // In a sandbox where one can be made, else here.
    if (const int code = RunInSandbox(); code >= 0 && code != kSandboxUnavailable) return;
    const std::string guardian = InstalledGuardian();
    std::error_code ec;
    if (guardian.empty() || !fs::exists(guardian, ec)) GTEST_SKIP() << "no database server";
    testsupport::TempDir dir("e3swaprecord");
    const std::string root = SharedInstallation(dir, other);
    const TVictims victims;
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    const std::string data = root + "/data/", record = data + "dbserver.stopped",
                      own = data + "other-record", link = data + "link",
                      jobLock = data + "dbjobs.lock", lockLink = data + "lock-link",
                      rootRecord = data + "root-record";
    const std::string forged = "1\t\t" + guardian + "\troot\nS1\t\t/bin/sh\t\n";
    const std::string account = [] {
        const char* dir = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
            Firebird::IConfigManager::DIR_SECDB);
        struct stat st {};
        const passwd* pw = dir && ::stat(dir, &st) == 0 ? ::getpwuid(st.st_uid) : nullptr;
        return pw ? std::string(pw->pw_name) : std::string();
    }();
    int starts = 0;
    {
        const TSwapper swapper(other, [&](unsigned i) {
            if (i % 16 == 15) {
                SwapForLink(jobLock.c_str(), lockLink.c_str(), lockLink.c_str(),
                            victims.File.c_str());
                ::sched_yield();
                ::unlink(jobLock.c_str());
                return;
            }
            if (i % 2) {
                SwapForLink(record.c_str(), link.c_str(), link.c_str(), victims.File.c_str());
                return;
            }
            const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
            if (fd < 0) return;
            const bool written =
                ::write(fd, forged.data(), forged.size()) == static_cast<ssize_t>(forged.size());
            ::close(fd);
            if (written) ::rename(own.c_str(), record.c_str());
        });
        ASSERT_TRUE(swapper.Runs());
        for (int round = 0; round < kSwapRounds; ++round) {
            // Root's own record: the database server stopped by root's job.
            ::unlink(rootRecord.c_str());
            const int fd =
                ::open(rootRecord.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
            ASSERT_GE(fd, 0);
            const std::string line = "1\t\t" + guardian + "\t" + account + "\n";
            ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            ::close(fd);
            ::rename(rootRecord.c_str(), record.c_str());
            auto processes = std::make_shared<platform::FakeProcesses>();
            platform::ScopedProcesses scoped(processes);
            tool::RestartStoppedDatabaseServer();
            for (const auto& [program, args] : processes->started) {
                ++starts;
                // Only through runuser, as the installation's account, and only the server.
                ASSERT_EQ(program, "/usr/sbin/runuser") << "round " << round;
                ASSERT_GE(args.size(), 4u);
                EXPECT_EQ(args[1], account) << "round " << round;
                EXPECT_EQ(args[3], guardian) << "round " << round;
            }
            const std::string changed = victims.Changed();
            ASSERT_EQ(changed, "") << "round " << round;
        }
    }
    std::printf("The database server was started %d times in %d rounds\n", starts, kSwapRounds);
    tool::SetSuiteServerSource(nullptr);
    u3::SetExeFileName("");
}

// A ZIP restore's private folder is given to the group of a database server that runs as
// another account: the second account (as whom the server runs here) swaps each new private
// folder for a link to a file or folder outside the installation the moment it appears. Root's
// restores change nothing outside the installation.
TEST(NamesSwappedByASecondAccount, ARestoresPrivateFolderGivesNothingAway) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    if (const int code = RunInSandbox(); code >= 0) {
        if (code == kSandboxUnavailable) GTEST_SKIP() << "no sandbox for the database server";
        return;
    }
    testsupport::TempDir dir("e3swapunpack");
    const std::string root = SharedInstallation(dir, other);
    const TVictims victims;
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    const std::string db = root + "/db/a.fdb", zip = root + "/backups/r.prod.zip";
    {
        // An archive of this version that lacks its backup: the restore unpacks into its private
        // folder and fails at once.
        u3::TZipWriter archive(zip);
        archive.AddData("r.prod.sha1", "x");
        archive.Close("VUK_CLIENT___DB__ CollectDate=01.01.2026 ProductVersion=" +
                      tool::GetProductVersion());
    }
    // The database server runs as the second account.
    const std::string guardian = InstalledGuardian();
    const pid_t server = StartDatabaseServerAs(root, other);
    const char* const embedded = std::getenv("E3ADMIN_EMBEDDED_ONLY");
    const std::string keptEmbedded = embedded ? embedded : "";
    ::setenv("E3ADMIN_EMBEDDED_ONLY", "0", 1);
    const std::string folder = root + "/db";
    std::vector<std::string> asides;
    for (int i = 0; i < 64; ++i) asides.push_back(folder + "/aside" + std::to_string(i));
    int failures = 0;
    {
        const TSwapper swapper(other, [&](unsigned i) {
            static int watch = -1;
            if (watch < 0) {
                watch = ::inotify_init1(IN_CLOEXEC);
                if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0)
                    ::_exit(125);
            }
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (char* p = buffer; n > 0 && p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                if (e->len == 0 || !(e->mask & IN_ISDIR) ||
                    std::strncmp(e->name, ".e3restore-", 11) != 0)
                    continue;
                char name[512];
                std::snprintf(name, sizeof name, "%s/%s", folder.c_str(), e->name);
                const std::string& aside = asides[i % asides.size()];
                ::rename(name, aside.c_str());
                ::symlink(i % 2 ? victims.File.c_str() : victims.Folder.c_str(), name);
            }
        });
        ASSERT_TRUE(swapper.Runs());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its watch is set
        for (int round = 0; round < kSwapRounds; ++round) {
            try {
                tool::RestoreDatabase(zip, User(), Password(), db, nullptr);
            } catch (const std::exception&) {
                ++failures;  // the archive lacks its backup
            }
            const std::string changed = victims.Changed();
            ASSERT_EQ(changed, "") << "round " << round;
        }
    }
    EXPECT_EQ(failures, kSwapRounds);
    int swapped = 0;
    for (const auto& e : fs::directory_iterator(folder))
        swapped += e.path().filename().string().rfind(".e3restore-", 0) == 0 &&
                   fs::is_symlink(e.symlink_status());
    std::printf("%d private folders left swapped for links\n", swapped);
    if (embedded)
        ::setenv("E3ADMIN_EMBEDDED_ONLY", keptEmbedded.c_str(), 1);
    else
        ::unsetenv("E3ADMIN_EMBEDDED_ONLY");
    StopProgram(guardian);
    ::waitpid(server, nullptr, WNOHANG);
    tool::SetSuiteServerSource(nullptr);
    u3::SetExeFileName("");
}

}  // namespace

}  // namespace crashtest
