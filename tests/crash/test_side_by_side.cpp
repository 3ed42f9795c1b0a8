// Two database jobs at once in two processes on one installation: two compactions of the two
// databases of one folder, two backups of one kind started together, a backup beside a restore,
// and a second account's backup beside the first account's. Each ends with its own result,
// and neither touches a file of the other: every backup matches its checksum, each database
// holds its rows, and nothing is left behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DatabaseSupport.h"
#include "LibDBBackup.h"
#include "SideBySide.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "g3Paths.h"
#include "u3Utils.h"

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

}  // namespace

int RunJobChild(const std::string& kind, const std::string& installation,
                const std::string& database, int rounds, int readyFd, int goFd) {
    Installation(installation);
    // The installation's own lock folder, as the program takes it, unless the parent gave one.
    d3::PrepareEmbeddedEngine(g3::GetDataDir() + "firebird-lock");
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    const std::string backups = installation + "/backups/";
    try {
        // The engine loaded before the go, so that the jobs start together.
        d3::TLocalDataSet db;
        db.DatabaseName = database;
        if (!db.Connect()) throw std::runtime_error("cannot connect to " + database);
        db.Disconnect();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    char c = 'r';
    if (::write(readyFd, &c, 1) != 1 || ::read(goFd, &c, 1) != 1) return 1;
    for (int round = 0; round < rounds; ++round) {
        try {
            if (kind == "compaction") {
                tool::CompressDatabase(database, User(), Password(), nullptr);
            } else if (kind == "restore") {
                tool::RestoreDatabase(backups + "r.prod.zip", User(), Password(), database,
                                      nullptr);
            } else if (kind == "backup") {
                tool::TDatabaseJob job;
                job.DatabaseFile = database;
                job.BackupDirectory = backups;
                job.KindSuffix = ".prod";
                job.UserName = User();
                job.Password = Password();
                tool::TRecordedReport report;
                const tool::TJobOutcome outcome = tool::RunBackupJob(job, report);
                if (outcome.Error || outcome.Message != "Backup complete")
                    throw std::runtime_error(outcome.Message);
            } else {
                throw std::runtime_error("no job " + kind);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s of %s, round %d: %s\n", kind.c_str(), database.c_str(),
                         round, e.what());
            return 1;
        }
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
        ASSERT_TRUE(db.ExecSQL(
            "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', :A)",
            {{"I", i}, {"A", std::string(3900, 'x')}}));
    db.Commit();
    db.Disconnect();
}

int Rows(const std::string& path) {
    return testsupport::Count(path, "SELECT COUNT(*) FROM LOCKINFO");
}

// The account a child runs as: this one, or another with its group.
struct TAccount {
    uid_t Uid = 0;
    gid_t Gid = 0;
    bool Other = false;
};

// A job in a process of its own (this program, started with --job), as `account`, with an
// engine lock folder of its own or (`sharedLock`) the installation's, as the program makes it.
class TJobProcess {
public:
    TJobProcess(const std::string& kind, const std::string& installation,
                const std::string& database, const TAccount& account, bool sharedLock = false) {
        if (FLock.path().empty()) return;
        if (account.Other && !sharedLock) {
            // The engine's lock folder of the child is the other account's.
            ::chown(FLock.path().c_str(), account.Uid, account.Gid);
        }
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self,     "--job",
                                         kind,     installation,
                                         database, std::to_string(kRounds),
                                         "3",      "4"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("FIREBIRD_LOCK=", 0) != 0) env.emplace_back(*e);
        if (!sharedLock) env.push_back("FIREBIRD_LOCK=" + FLock.path());
        std::vector<char*> argv = Pointers(args), envp = Pointers(env);
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(ready[1], 3);
            ::dup2(go[0], 4);
            if (account.Other && (::setgroups(1, &account.Gid) != 0 ||
                                  ::setgid(account.Gid) != 0 || ::setuid(account.Uid) != 0))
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

    bool WaitReady() {
        pollfd p{FReady, POLLIN, 0};
        char c = 0;
        return FPid > 0 && ::poll(&p, 1, 60000) == 1 && ::read(FReady, &c, 1) == 1 && c == 'r';
    }
    void Go() {
        const char c = 'g';
        if (::write(FGo, &c, 1) != 1) ADD_FAILURE() << "the child does not listen";
    }
    // The child's exit code, -1 when it was ended otherwise.
    int Wait() {
        int status = 0;
        FEnded = ::waitpid(FPid, &status, 0) == FPid;
        return FEnded && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (auto& s : strings) out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    }

    testsupport::TempDir FLock{"e3sidelock"};
    pid_t FPid = -1;
    int FReady = -1, FGo = -1;
    bool FEnded = false;
};

// The second account of the installation, made when missing; empty reason when it is there.
std::string OtherAccount(TAccount& account) {
    if (::geteuid() != 0) return "a second account needs root to be made and used";
    const char* const name = "e3jobs2";
    if (!::getpwnam(name)) {
        const std::string command =
            std::string("useradd --system --no-create-home --user-group ") + name +
            " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !::getpwnam(name))
            return "useradd could not make the account " + std::string(name);
    }
    const passwd* pw = ::getpwnam(name);
    account = {pw->pw_uid, pw->pw_gid, true};
    return {};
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
                name.rfind(".e3restore-", 0) == 0 || name.find(".~") != std::string::npos ||
                loneChecksum)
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
    int Backups;  // the backups made, each whole with its checksum file
    // Both jobs use the installation's engine lock folder, the first one's engine up first.
    bool SharedEngineLock = false;
};

class JobsSideBySide : public ::testing::TestWithParam<TCase> {};

TEST_P(JobsSideBySide, EachEndsWithItsOwnResultAndTouchesNoFileOfTheOther) {
    const TCase& c = GetParam();
    TAccount self{::geteuid(), ::getegid(), false}, other = self;
    if (c.SecondAccount) {
        const std::string why = OtherAccount(other);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    testsupport::TempDir dir("e3side");
    ASSERT_FALSE(dir.path().empty());
    const std::string root = dir.path();
    for (const char* sub : {"/db", "/backups", "/data", "/bin"}) fs::create_directories(root + sub);
    const std::string a = root + "/db/a.fdb", b = root + "/db/b.fdb";
    MakeDatabase(a, kRows);
    MakeDatabase(b, kRows / 2);
    if (c.SecondAccount) {
        // The installation is shared with the second account's group: its folders may be
        // written by the group, the second database is the other account's.
        ::chmod(root.c_str(), 0755);
        for (const char* sub : {"/db", "/backups", "/data", "/bin"}) {
            ASSERT_EQ(::chown((root + sub).c_str(), 0, other.Gid), 0);
            ::chmod((root + sub).c_str(), 02770);
        }
        ASSERT_EQ(::chown(b.c_str(), other.Uid, other.Gid), 0);
        ::chmod(b.c_str(), 0660);
    }
    Installation(root);
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    std::string zip;
    tool::BackupDatabase(a, User(), Password(), root + "/backups/r.prod.bk", true, zip);
    ASSERT_EQ(zip, root + "/backups/r.prod.zip");
    {
        TJobProcess first(c.FirstJob, root, root + "/db/" + c.FirstDb, self, c.SharedEngineLock);
        ASSERT_TRUE(first.WaitReady());
        TJobProcess second(c.SecondJob, root, root + "/db/" + c.SecondDb,
                           c.SecondAccount ? other : self, c.SharedEngineLock);
        ASSERT_TRUE(second.WaitReady());
        first.Go();
        second.Go();
        EXPECT_EQ(first.Wait(), 0) << c.FirstJob << " of " << c.FirstDb;
        EXPECT_EQ(second.Wait(), 0) << c.SecondJob << " of " << c.SecondDb;
    }
    tool::SetSuiteServerSource(nullptr);
    EXPECT_EQ(Rows(a), kRows);
    EXPECT_EQ(Rows(b), kRows / 2);
    int backups = 0;
    for (const auto& e : fs::directory_iterator(root + "/backups")) {
        if (e.path().extension() != ".bk") continue;
        ++backups;
        const std::string sha = e.path().parent_path() / (e.path().stem().string() + ".sha1");
        EXPECT_EQ(tool::ReadChecksumLine(sha), tool::BackupChecksumLine(e.path().string()))
            << e.path();
    }
    EXPECT_EQ(backups, c.Backups);
    EXPECT_EQ(Leftovers(root), std::vector<std::string>{});
    u3::SetExeFileName("");
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobsSideBySide,
    ::testing::Values(
        TCase{"TwoCompactionsInOneFolder", "compaction", "a.fdb", "compaction", "b.fdb", false,
              0},
        TCase{"TwoBackupsOfOneKind", "backup", "a.fdb", "backup", "b.fdb", false, 2 * kRounds},
        TCase{"ABackupBesideARestore", "restore", "a.fdb", "backup", "b.fdb", false, kRounds},
        TCase{"ASecondAccountsBackupBesideTheFirst", "backup", "a.fdb", "backup", "b.fdb", true,
              2 * kRounds},
        TCase{"ASecondAccountBesideRootInTheInstallationsEngineLockFolder", "backup", "a.fdb",
              "backup", "b.fdb", true, 2 * kRounds, true}),
    [](const auto& info) { return std::string(info.param.What); });

}  // namespace

}  // namespace crashtest
