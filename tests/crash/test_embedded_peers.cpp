// Several processes of the tool on one installation's database through their embedded engines,
// each in a process of its own (this program started with --peer) driven line by line: two
// logged in write side by side; an import in one beside a login in the other; a backup beside a
// second instance; a restore while another instance is attached is refused naming it and loses
// no write, and runs once the other has closed the database; while a job has a database alone a
// login is refused; peers killed inside the engine (at any moment) leave the others working; an
// engine in its default mode or over another lock folder is refused, whichever opened the
// database first.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "DatabaseSupport.h"
#include "HoldingProgram.h"
#include "LibDBBackup.h"
#include "LibDBJobScope.h"
#include "LibImport.h"
#include "SideBySide.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3DatabaseUse.h"
#include "d3Firebird.h"
#include "d3Schema.h"
#include "g3Paths.h"
#include "u3Utils.h"

extern char** environ;

namespace crashtest {

namespace {

namespace fs = std::filesystem;

const std::string& User() {
    return d3::DatabaseSettings::Get().UserName;
}
const std::string& Password() {
    return d3::DatabaseSettings::Get().Password;
}

// The account the tests run as.
std::string Account() {
    const passwd* user = ::getpwuid(::geteuid());
    return user ? user->pw_name : std::to_string(::geteuid());
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// One command of the parent, answered "ok[ <what>]" or "err <why>".
std::string RunCommand(const std::string& line, const std::string& installation,
                       const std::string& database, d3::TLocalDataSet& db,
                       std::unique_ptr<tool::TDBJobScope>& held, int replyFd) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
    try {
        if (verb == "connect") {
            db.Disconnect();
            return db.Connect() ? "ok" : "err " + db.LastConnectError();
        }
        if (verb == "disconnect") {
            db.Disconnect();
            return "ok";
        }
        if (verb == "write") {
            db.ExecSQL("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'P', 'p')",
                       {{"I", std::atoi(arg.c_str())}});
            return "ok";
        }
        if (verb == "count") return "ok " + std::to_string(testsupport::Count(db, arg));
        if (verb == "import") {
            tool::TImportFormListItem item;
            item.Archive = installation + "/TM-1.zip";
            item.Reference = arg;
            item.Family = 5;
            item.FormType = 2;
            item.Status = 'F';
            item.Language = "en";
            // As an import runs: beside the servers, its database held.
            tool::TDBJobScope job({}, {database}, tool::TDBJobScope::TServers::Running);
            d3::TLocalDataSet own;
            own.DatabaseName = database;
            if (!own.Connect()) return "err " + own.LastConnectError();
            const bool added = tool::InsertPackageApplication(own, item, 10001, 50003);
            own.Disconnect();
            return added ? "ok" : "err the application was there";
        }
        if (verb == "backup") {
            std::string zip;
            tool::BackupDatabase(database, User(), Password(),
                                 installation + "/backups/" + arg + ".prod.bk", true, zip);
            return "ok " + zip;
        }
        if (verb == "restore") {
            tool::RestoreDatabase(arg, User(), Password(), database, nullptr);
            return "ok";
        }
        if (verb == "churn") {
            // Opens, writes and closes the database for ever (until killed), from id `arg` on;
            // says "ok" once it has done so once.
            for (int id = std::atoi(arg.c_str());; ++id) {
                if (!db.Connect()) return "err " + db.LastConnectError();
                db.ExecSQL("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'C', 'c')",
                           {{"I", id}});
                db.Disconnect();
                if (id == std::atoi(arg.c_str()) && ::write(replyFd, "ok\n", 3) != 3) return "err";
            }
        }
        if (verb == "compress") {
            tool::CompressDatabase(database, User(), Password(), nullptr);
            return "ok";
        }
        if (verb == "hold") {
            held = tool::WriterScope(database);
            return "ok";
        }
        if (verb == "release") {
            held.reset();
            return "ok";
        }
        return "err no command " + verb;
    } catch (const std::exception& e) {
        return "err " + OneLine(e.what());
    }
}

}  // namespace

int RunPeerChild(const std::string& installation, const std::string& database,
                 const std::string& engine, int commandFd, int replyFd) {
    fs::create_directories(installation + "/bin");
    u3::SetExeFileName(installation + "/bin/e3admin");
    const std::string lock = g3::GetDataDir() + "firebird-lock";
    if (engine == "installation") {
        d3::PrepareEmbeddedEngine(lock);
    } else if (engine.rfind("folder:", 0) == 0) {
        // The tool's engine over a lock folder of its own.
        ::setenv("FIREBIRD_LOCK", engine.substr(7).c_str(), 1);
        d3::PrepareEmbeddedEngine(lock);
    } else if (engine.rfind("default:", 0) == 0) {
        // An engine in its default mode (a configuration folder without settings) over the
        // installation's lock folder.
        fs::create_directories(lock);
        ::setenv("FIREBIRD_LOCK", lock.c_str(), 1);
        ::setenv("FIREBIRD", engine.substr(8).c_str(), 1);
    } else {
        return 2;
    }
    d3::TLocalDataSet db;
    db.DatabaseName = database;
    std::unique_ptr<tool::TDBJobScope> held;
    FILE* in = ::fdopen(commandFd, "r");
    if (!in) return 1;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, in)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line == "quit") break;
        const std::string reply = OneLine(RunCommand(line, installation, database, db, held, replyFd)) + "\n";
        if (::write(replyFd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
            return 1;
    }
    held.reset();
    db.Disconnect();
    return 0;
}

namespace {

// A peer process: this program with --peer, its engine as `engine` says, as `account` (the
// second account of the installation where it is one).
class TPeer {
public:
    TPeer(const std::string& installation, const std::string& database,
          const std::string& engine = "installation", const TAccount& account = {}) {
        int command[2], reply[2];
        if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0) return;
        // This program where every account may reach it (a copy, where its tree is closed to
        // others): the peers of root and of the second account run one program.
        const std::string self = testsupport::ReachableCopy(fs::read_symlink("/proc/self/exe"));
        std::vector<std::string> args = {self, "--peer", installation, database, engine, "3", "4"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("FIREBIRD_LOCK=", 0) != 0 && v.rfind("FIREBIRD=", 0) != 0)
                env.push_back(v);
        }
        std::vector<char*> argv = testsupport::ExecList(args), envp = testsupport::ExecList(env);
        FPid = ::fork();
        if (FPid == 0) {
            // In a process group of its own: stopped, it is no stopped member of the group of
            // the test's runner, which the kernel ends (SIGHUP, then SIGCONT) when that group is
            // left without a parent outside it (the shell that started the runner ended).
            ::setpgid(0, 0);
            ::dup2(command[0], 3);
            ::dup2(reply[1], 4);
            if (account.Other && (::setgroups(1, &account.Gid) != 0 ||
                                  ::setgid(account.Gid) != 0 || ::setuid(account.Uid) != 0))
                ::_exit(126);
            ::execve(self.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(command[0]);
        ::close(reply[1]);
        FCommand = command[1];
        FReply = reply[0];
    }
    ~TPeer() {
        if (FCommand >= 0) ::close(FCommand);
        if (FPid > 0) {
            // Asked to end, and given long to do so on a loaded machine; killed after.
            for (int i = 0; i < 24000 && ::waitpid(FPid, nullptr, WNOHANG) == 0; ++i)
                ::usleep(10000);
            if (::waitpid(FPid, nullptr, WNOHANG) == 0) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, nullptr, 0);
            }
        }
        if (FReply >= 0) ::close(FReply);
    }
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    pid_t Pid() const { return FPid; }

    // Sends the command without waiting for the answer.
    void Send(const std::string& command) {
        const std::string line = command + "\n";
        if (FPid > 0 && ::write(FCommand, line.data(), line.size()) !=
                            static_cast<ssize_t>(line.size()))
            ADD_FAILURE() << "the peer does not listen";
    }

    // The peer's answer to the command; "lost" when it ended or did not answer within minutes.
    std::string Do(const std::string& command) {
        const std::string line = command + "\n";
        if (FPid <= 0 || ::write(FCommand, line.data(), line.size()) !=
                             static_cast<ssize_t>(line.size()))
            return "lost";
        std::string reply;
        char c = 0;
        for (;;) {
            pollfd p{FReply, POLLIN, 0};
            if (::poll(&p, 1, 300000) != 1 || ::read(FReply, &c, 1) != 1) return "lost";
            if (c == '\n') return reply;
            reply += c;
        }
    }

    // The peer's answer to the command sent, or "" when none came within `ms`.
    std::string ReplyWithin(int ms) {
        std::string reply;
        char c = 0;
        for (;;) {
            pollfd p{FReply, POLLIN, 0};
            if (::poll(&p, 1, ms) != 1 || ::read(FReply, &c, 1) != 1) return reply;
            if (c == '\n') return reply;
            reply += c;
        }
    }

    void Kill() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    int FCommand = -1, FReply = -1;
};

constexpr int kRows = 200;

class EmbeddedPeers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(FDir.path().empty());
        FRoot = FDir.path();
        for (const char* sub : {"/db", "/backups", "/data", "/bin"})
            fs::create_directories(FRoot + sub);
        FDb = FRoot + "/db/a.fdb";
        // The installation's data folder (its job lock) for the jobs this process runs too.
        u3::SetExeFileName(FRoot + "/bin/e3admin");
        d3::CreateFormsDatabase(FDb, User(), Password());
        d3::TLocalDataSet db;
        db.DatabaseName = FDb;
        ASSERT_TRUE(db.Connect());
        db.StartTransaction();
        for (int i = 1; i <= kRows; ++i)
            ASSERT_TRUE(db.ExecSQL(
                "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', :A)",
                {{"I", i}, {"A", std::string(2000, 'x')}}));
        db.Commit();
        db.Disconnect();
    }

    void TearDown() override { u3::SetExeFileName(""); }

    int Rows() { return testsupport::Count(FDb, "SELECT COUNT(*) FROM LOCKINFO"); }
    // A backup of the database, `name`.prod.bk in the backups folder (zipped: `name`.prod.zip);
    // the file made.
    std::string BackedUp(const std::string& name, bool zip = true) {
        std::string made;
        tool::BackupDatabase(FDb, User(), Password(), FRoot + "/backups/" + name + ".prod.bk", zip,
                             made);
        return made;
    }
    static std::string CountRows() { return "count SELECT COUNT(*) FROM LOCKINFO"; }

    testsupport::TempDir FDir{"e3peers"};
    std::string FRoot, FDb;
};

TEST_F(EmbeddedPeers, TwoLoggedInToOneDatabaseWriteSideBySide) {
    {
        TPeer first(FRoot, FDb), second(FRoot, FDb);
        ASSERT_EQ(first.Do("connect"), "ok");
        ASSERT_EQ(second.Do("connect"), "ok");
        EXPECT_EQ(first.Do("write 1001"), "ok");
        EXPECT_EQ(second.Do("write 1002"), "ok");
        // Each sees the other's committed row.
        EXPECT_EQ(first.Do(CountRows()), "ok " + std::to_string(kRows + 2));
        EXPECT_EQ(second.Do(CountRows()), "ok " + std::to_string(kRows + 2));
        EXPECT_EQ(first.Do("disconnect"), "ok");
        EXPECT_EQ(second.Do("write 1003"), "ok");
    }
    EXPECT_EQ(Rows(), kRows + 3);
}

TEST_F(EmbeddedPeers, AnImportInOneBesideALoginInTheOther) {
    ASSERT_TRUE(u3::WriteFileText(FRoot + "/TM-1.zip", "the package's bytes"));
    const std::string count = "count SELECT COUNT(*) FROM PATAPPL WHERE RefNo = 'TM/1'";
    {
        TPeer login(FRoot, FDb), import(FRoot, FDb);
        ASSERT_EQ(login.Do("connect"), "ok");
        EXPECT_EQ(login.Do("write 1001"), "ok");
        EXPECT_EQ(import.Do("import TM/1"), "ok");
        EXPECT_EQ(login.Do(count), "ok 1");
        EXPECT_EQ(login.Do("write 1002"), "ok");
        // A second import of the same application finds it there.
        EXPECT_EQ(import.Do("import TM/1"), "err the application was there");
    }
    EXPECT_EQ(Rows(), kRows + 2);
    EXPECT_EQ(testsupport::Count(FDb, count.substr(6)), 1);
}

TEST_F(EmbeddedPeers, ABackupBesideASecondInstance) {
    {
        TPeer login(FRoot, FDb), backup(FRoot, FDb);
        ASSERT_EQ(login.Do("connect"), "ok");
        EXPECT_EQ(login.Do("write 1001"), "ok");
        EXPECT_EQ(backup.Do("backup b"), "ok " + FRoot + "/backups/b.prod.zip");
        EXPECT_EQ(login.Do("write 1002"), "ok");
    }
    EXPECT_EQ(Rows(), kRows + 2);
    // The backup holds the row written before it; restored, so does the database.
    tool::RestoreDatabase(FRoot + "/backups/b.prod.zip", User(), Password(), FDb, nullptr);
    EXPECT_EQ(Rows(), kRows + 1);
}

TEST_F(EmbeddedPeers, ARestoreWhileAnotherIsAttachedIsRefusedNamingItAndLosesNothing) {
    const std::string zip = BackedUp("r");
    ASSERT_EQ(zip, FRoot + "/backups/r.prod.zip");
    struct stat before {};
    ASSERT_EQ(::stat(FDb.c_str(), &before), 0);
    {
        TPeer login(FRoot, FDb), restore(FRoot, FDb);
        ASSERT_EQ(login.Do("connect"), "ok");
        EXPECT_EQ(login.Do("write 1001"), "ok");
        const std::string refused = restore.Do("restore " + zip);
        // Named as an administrator knows it, never by the database's own user.
        EXPECT_EQ(refused.rfind("err The database " + FDb +
                                    " is in use by another instance of the tool (process " +
                                    std::to_string(login.Pid()) + ", account " + Account() + ")",
                                0),
                  0u)
            << refused;
        EXPECT_EQ(refused.find(User()), std::string::npos) << refused;
        // The refused job touched nothing: the file is the one the other process writes.
        struct stat now {};
        ASSERT_EQ(::stat(FDb.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(login.Do("write 1002"), "ok");
        EXPECT_EQ(login.Do(CountRows()), "ok " + std::to_string(kRows + 2));
        EXPECT_EQ(login.Do("disconnect"), "ok");
        EXPECT_EQ(Rows(), kRows + 2);
        // Once the other has closed it, the restore runs; the other then finds the restored one.
        EXPECT_EQ(restore.Do("restore " + zip), "ok");
        ASSERT_EQ(login.Do("connect"), "ok");
        EXPECT_EQ(login.Do(CountRows()), "ok " + std::to_string(kRows));
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(FRoot + "/db"))
        if (e.path().filename() != "a.fdb") left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(EmbeddedPeers, WhileAJobHasTheDatabaseAloneALoginIsRefused) {
    TPeer job(FRoot, FDb), login(FRoot, FDb);
    ASSERT_EQ(job.Do("hold"), "ok");
    const std::string refused = login.Do("connect");
    EXPECT_NE(refused.find("is held by a database job of another process (a restore, a "
                           "compaction or an emptying): another instance of the tool (process " +
                           std::to_string(job.Pid()) + ", account " + Account() + ")"),
              std::string::npos)
        << refused;
    // A backup (which reads it through the engine) is refused the same way.
    EXPECT_NE(login.Do("backup held").find("is held by a database job of another process"),
              std::string::npos);
    EXPECT_EQ(job.Do("release"), "ok");
    EXPECT_EQ(login.Do("connect"), "ok");
    EXPECT_EQ(login.Do("write 1001"), "ok");
    // And the other way round: a job is refused while the login is there.
    EXPECT_EQ(job.Do("hold").rfind("err The database " + FDb +
                                       " is in use by another instance of the tool (process " +
                                       std::to_string(login.Pid()) + ", account " + Account() +
                                       ")",
                                   0),
              0u);
}

TEST_F(EmbeddedPeers, APeerKilledInsideItsTransactionLeavesTheOthersWorking) {
    {
        TPeer survivor(FRoot, FDb);
        ASSERT_EQ(survivor.Do("connect"), "ok");
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            TPeer killed(FRoot, FDb);
            ASSERT_EQ(killed.Do("connect"), "ok");
            EXPECT_EQ(killed.Do("write " + std::to_string(2000 + round)), "ok");
            // Killed while it has the database open (its engine holds locks in the lock table).
            killed.Kill();
            EXPECT_EQ(survivor.Do("write " + std::to_string(1000 + round)), "ok");
            EXPECT_EQ(survivor.Do(CountRows()), "ok " + std::to_string(kRows + 2 * (round + 1)));
            TPeer next(FRoot, FDb);
            EXPECT_EQ(next.Do("connect"), "ok");
        }
    }
    EXPECT_EQ(Rows(), kRows + 6);
}

// Peers killed at any moment while they join (their engines start and open the database) or
// open, write and close it over and over (their engines inside the lock table's shared memory
// among others): the instance beside them keeps writing, and ends.
TEST_F(EmbeddedPeers, PeersKilledAtAnyMomentLeaveTheOthersWorking) {
    std::mt19937 random(24);
    int written = 0;
    {
        TPeer survivor(FRoot, FDb);
        ASSERT_EQ(survivor.Do("connect"), "ok");
        for (int round = 0; round < 24; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            TPeer killed(FRoot, FDb);
            if (round % 2 == 0) {
                killed.Send("churn " + std::to_string(100000 * (round + 1)));
            } else {
                ASSERT_EQ(killed.Do("churn " + std::to_string(100000 * (round + 1))), "ok");
            }
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
            killed.Kill();
            ASSERT_EQ(survivor.Do("write " + std::to_string(1000 + round)), "ok");
            ++written;
        }
        EXPECT_EQ(survivor.Do("disconnect"), "ok");
    }
    EXPECT_EQ(testsupport::Count(FDb, "SELECT COUNT(*) FROM LOCKINFO WHERE LI_NAME = 'P'"),
              written);
}

struct TMixCase {
    const char* What;
    bool OtherFirst;    // the engine of the other kind opened the database first
    bool DefaultMode;   // the other kind: an engine in its default mode (else another lock folder)
};

class EnginesOfAnotherKind : public EmbeddedPeers,
                             public ::testing::WithParamInterface<TMixCase> {};

TEST_P(EnginesOfAnotherKind, AreRefusedWhicheverOpenedTheDatabaseFirst) {
    const TMixCase& c = GetParam();
    testsupport::TempDir otherFolder("e3peerother");
    const std::string other = c.DefaultMode ? "default:" + otherFolder.path()
                                            : "folder:" + otherFolder.path();
    {
        TPeer tool(FRoot, FDb), stranger(FRoot, FDb, other);
        TPeer& first = c.OtherFirst ? stranger : tool;
        TPeer& second = c.OtherFirst ? tool : stranger;
        ASSERT_EQ(first.Do("connect"), "ok");
        const std::string refused = second.Do("connect");
        const char* expected = c.DefaultMode ? "holds it alone (an engine in its default mode)"
                                             : "uses another lock folder than";
        EXPECT_NE(refused.find(expected), std::string::npos) << refused;
        // In the tool's words alone: the engine's own text is in the log.
        EXPECT_EQ(refused.find("incompatible with current"), std::string::npos) << refused;
        // The refusal names who has it.
        EXPECT_NE(refused.find("another instance of the tool (process " +
                               std::to_string(first.Pid()) + ", account " + Account() + ")"),
                  std::string::npos)
            << refused;
        if (c.DefaultMode && !c.OtherFirst) {
            EXPECT_NE(refused.find("open through a database engine that holds it alone"),
                      std::string::npos)
                << refused;
        }
        EXPECT_EQ(first.Do("write 1001"), "ok");
        EXPECT_EQ(first.Do("disconnect"), "ok");
        // Once the first one has closed it, the second one opens it.
        EXPECT_EQ(second.Do("connect"), "ok");
        EXPECT_EQ(second.Do("write 1002"), "ok");
    }
    EXPECT_EQ(Rows(), kRows + 2);
}

// The files of `folder` that the process maps.
std::vector<std::string> MappedIn(pid_t pid, const std::string& folder) {
    std::vector<std::string> mapped;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find(folder + "/");
        if (at != std::string::npos) mapped.push_back(line.substr(at));
    }
    return mapped;
}

// Root's instance and the instance of an account of the installation's group on one database:
// root's engine keeps its lock files in a folder of root's alone and maps none of the group's
// lock folder, which the group's accounts write; so the two take turns on the database, the
// second refused while the first has it open, whichever opened it first.
TEST_F(EmbeddedPeers, RootAndTheGroupTakeTurnsAndRootMapsNothingTheGroupWrites) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(::chmod(FRoot.c_str(), 0755), 0);
    for (const char* sub : {"/db", "/data"}) {
        ASSERT_EQ(::chown((FRoot + sub).c_str(), 0, other.Gid), 0);
        ASSERT_EQ(::chmod((FRoot + sub).c_str(), 03770), 0);
    }
    ASSERT_EQ(::chown(FDb.c_str(), other.Uid, other.Gid), 0);
    ASSERT_EQ(::chmod(FDb.c_str(), 0660), 0);
    const std::string groupLock = FRoot + "/data/firebird-lock",
                      rootLock = d3::EngineLockFolderFor(groupLock);
    ASSERT_NE(rootLock, groupLock);
    {
        TPeer group(FRoot, FDb, "installation", other), root(FRoot, FDb);
        ASSERT_EQ(group.Do("connect"), "ok");
        EXPECT_FALSE(MappedIn(group.Pid(), groupLock).empty());
        const std::string refused = root.Do("connect");
        EXPECT_NE(refused.find("uses another lock folder than " + rootLock +
                               ": another instance of the tool (process " +
                               std::to_string(group.Pid()) + ", account "),
                  std::string::npos)
            << refused;
        EXPECT_EQ(group.Do("write 1001"), "ok");
        EXPECT_EQ(group.Do("disconnect"), "ok");
        EXPECT_EQ(root.Do("connect"), "ok");
        EXPECT_EQ(root.Do("write 1002"), "ok");
        EXPECT_EQ(MappedIn(root.Pid(), groupLock), std::vector<std::string>{});
        EXPECT_FALSE(MappedIn(root.Pid(), rootLock).empty());
        TPeer another(FRoot, FDb, "installation", other);
        const std::string refusedToo = another.Do("connect");
        EXPECT_NE(refusedToo.find("uses another lock folder than " + groupLock +
                                  ": another instance of the tool (process " +
                                  std::to_string(root.Pid()) + ", account root)"),
                  std::string::npos)
            << refusedToo;
        EXPECT_EQ(root.Do("disconnect"), "ok");
    }
    EXPECT_EQ(Rows(), kRows + 2);
    struct stat st {};
    ASSERT_EQ(::stat(rootLock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// The engine's own command-line tool attached to a database as an administrator's connection:
// an engine in its default mode (it holds the file alone), over the lock folder `lock`. Its
// statements are written to it line by line; it ends when its input does.
class TIsql : public testsupport::THoldingProgram {
public:
    TIsql(const std::string& database, const std::string& lock,
          const std::vector<std::string>& options = {})
        : THoldingProgram(testsupport::IsqlArgs(database, options), lock) {}

    void Run(const std::string& statements) {
        if (!Write(statements + "\n")) ADD_FAILURE() << "isql-fb does not listen";
    }
};

// The tests beside isql-fb (skipped where it is not installed), with a lock folder for it of
// its own.
class WithIsql : public EmbeddedPeers {
protected:
    void SetUp() override {
        if (const std::string why = testsupport::WhyNoIsql(); !why.empty()) GTEST_SKIP() << why;
        EmbeddedPeers::SetUp();
    }

    testsupport::TempDir FIsqlLock{"e3isqllock"};
};

// An instance stopped (SIGSTOP) while it holds the database: a job says whom it would wait for
// at once instead of waiting in silence as long as it is stopped, and changes nothing; once it
// goes on, it writes on and the jobs run.
TEST_F(EmbeddedPeers, AStoppedHolderIsNamedAndTheJobsChangeNothing) {
    const std::string zip = BackedUp("s");
    TPeer stopped(FRoot, FDb), other(FRoot, FDb);
    ASSERT_EQ(stopped.Do("connect"), "ok");
    ASSERT_EQ(stopped.Do("write 1001"), "ok");
    ASSERT_EQ(::kill(stopped.Pid(), SIGSTOP), 0);
    bool isStopped = false;
    for (int i = 0; i < 30000 && !isStopped; ++i) {
        isStopped = d3::ProcessStopped(stopped.Pid());
        if (!isStopped) ::usleep(10000);
    }
    ASSERT_TRUE(isStopped);
    const std::string named = "another instance of the tool (process " +
                              std::to_string(stopped.Pid()) + ", account " + Account() +
                              ", which does not answer)";
    struct stat before {};
    ASSERT_EQ(::stat(FDb.c_str(), &before), 0);
    for (const std::string& job : std::vector<std::string>{"backup t", "restore " + zip, "compress"}) {
        SCOPED_TRACE(job);
        const std::string refused = other.Do(job);
        EXPECT_EQ(refused.rfind("err The database " + FDb + " is held by " + named, 0), 0u)
            << refused;
    }
    EXPECT_FALSE(fs::exists(FRoot + "/backups/t.prod.zip"));
    struct stat now {};
    ASSERT_EQ(::stat(FDb.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    ASSERT_EQ(::kill(stopped.Pid(), SIGCONT), 0);
    EXPECT_EQ(stopped.Do("write 1002"), "ok");
    EXPECT_EQ(other.Do("backup t"), "ok " + FRoot + "/backups/t.prod.zip");
    EXPECT_EQ(stopped.Do("disconnect"), "ok");
    EXPECT_EQ(Rows(), kRows + 2);
}

struct TIsqlCase {
    const char* What;
    bool OwnLockFolder;  // isql-fb's engine over a lock folder of its own (else the installation's)
    const char* Job;     // the peer's command: "restore" or "compress"
};

class BesideIsql : public WithIsql, public ::testing::WithParamInterface<TIsqlCase> {};

// A job that replaces the database is refused while isql-fb has it open, naming it; the row
// isql-fb commits afterwards is in the database. A login of the tool beside it is refused
// naming it too, as "in use".
TEST_P(BesideIsql, AJobIsRefusedNamingItAndItsRowIsKept) {
    const TIsqlCase& c = GetParam();
    const std::string zip = BackedUp("i");
    const std::string lock = c.OwnLockFolder ? FIsqlLock.path() : FRoot + "/data/firebird-lock";
    fs::create_directories(lock);
    struct stat before {};
    ASSERT_EQ(::stat(FDb.c_str(), &before), 0);
    {
        TIsql isql(FDb, lock);
        isql.Run("SELECT COUNT(*) FROM LOCKINFO;");
        ASSERT_TRUE(isql.Holds(FDb));
        const std::string named = "the program " + std::string(testsupport::kIsqlProgram) +
                                  " (process " + std::to_string(isql.Pid()) + ", account " +
                                  Account() + ")";
        TPeer tool(FRoot, FDb);
        const std::string job = std::string(c.Job) == "restore" ? "restore " + zip : c.Job;
        const std::string refused = tool.Do(job);
        EXPECT_EQ(refused.rfind("err The database " + FDb + " is in use by " + named, 0), 0u)
            << refused;
        const std::string login = tool.Do("connect");
        EXPECT_NE(login.find("Another program has the database " + FDb +
                             " open through a database engine that holds it alone (an engine "
                             "in its default mode): " + named + ". The processes"),
                  std::string::npos)
            << login;
        // The engine's own words for it stay out of the answer (they go to the log).
        EXPECT_EQ(login.find("I/O error"), std::string::npos) << login;
        EXPECT_EQ(login.find("already opened"), std::string::npos) << login;
        isql.Run("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (4242, 'I', 'i');");
        isql.Run("COMMIT;");
        isql.Run("QUIT;");
        EXPECT_EQ(isql.Finish(), 0);
    }
    struct stat now {};
    ASSERT_EQ(::stat(FDb.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(testsupport::Count(FDb, "SELECT COUNT(*) FROM LOCKINFO WHERE ID_LOCKINFO = 4242"),
              1);
    // Once isql-fb has ended, the job runs.
    TPeer tool(FRoot, FDb);
    const std::string job = std::string(c.Job) == "restore" ? "restore " + zip : c.Job;
    EXPECT_EQ(tool.Do(job), "ok");
}

// From the moment a job that replaces the database keeps the engines out, no program opens the
// old file and writes what the replacement would lose: isql-fb's row goes nowhere. The job's own
// engine, done with a backup of it (as a compaction's first half), has let the file go.
TEST_F(EmbeddedPeers, WhileAJobKeepsTheEnginesOutIsqlWritesNothing) {
    if (const std::string why = testsupport::WhyNoIsql(); !why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir lock("e3isqllock");
    BackedUp("k", false);
    {
        const std::unique_ptr<tool::TDBJobScope> job = tool::WriterScope(FDb);
        ASSERT_NO_THROW(job->KeepEnginesOut(FDb));
        TIsql isql(FDb, lock.path());
        isql.Run("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (4243, 'I', 'i');");
        isql.Run("COMMIT;");
        isql.Run("QUIT;");
        isql.Finish();
    }
    EXPECT_EQ(testsupport::Count(FDb, "SELECT COUNT(*) FROM LOCKINFO WHERE ID_LOCKINFO = 4243"),
              0);
    // Once the job has ended, it writes.
    TIsql isql(FDb, lock.path());
    isql.Run("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (4243, 'I', 'i');");
    isql.Run("COMMIT;");
    isql.Run("QUIT;");
    EXPECT_EQ(isql.Finish(), 0);
    EXPECT_EQ(testsupport::Count(FDb, "SELECT COUNT(*) FROM LOCKINFO WHERE ID_LOCKINFO = 4243"),
              1);
}

// isql-fb (an engine in its default mode, over the lock folder `lock`) attaches to the database,
// inserts the row `id` and commits; its exit status once it has ended (0: committed).
int IsqlCommits(const std::string& database, const std::string& lock, int id) {
    TIsql isql(database, lock, {"-b"});
    isql.Run("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (" + std::to_string(id) +
             ", 'I', 'i');\nCOMMIT;\nQUIT;");
    return isql.Finish();
}

struct TStepCase {
    const char* What;
    const char* Job;  // "compress", "restore" or "empty" (the emptying and its compaction)
    tool::TJobStep Step;
};

class AProgramAtAStep : public WithIsql, public ::testing::WithParamInterface<TStepCase> {};

// A program (isql-fb) attaches and commits a row at a step of a job that replaces the database,
// the job held at that step meanwhile: the program is refused, or its row is in the database
// the job leaves, or the job is refused and has replaced nothing; never is the job done with the
// row gone.
TEST_P(AProgramAtAStep, CommitsNothingTheJobLoses) {
    const TStepCase& c = GetParam();
    const std::string zip = BackedUp("g");
    int status = -1;
    bool reached = false;
    tool::SetJobStepHook([&](tool::TJobStep step) {
        if (step != c.Step || reached) return;
        reached = true;
        status = IsqlCommits(FDb, FIsqlLock.path(), 4244);
    });
    struct stat before {};
    ASSERT_EQ(::stat(FDb.c_str(), &before), 0);
    std::string refused;
    try {
        const std::string job = c.Job;
        if (job == "compress") tool::CompressDatabase(FDb, User(), Password(), nullptr);
        if (job == "restore") tool::RestoreDatabase(zip, User(), Password(), FDb, nullptr);
        if (job == "empty") tool::EmptyAndCompressDatabase(FDb, User(), Password(), 0, nullptr);
    } catch (const std::exception& e) {
        refused = e.what();
    }
    tool::SetJobStepHook(nullptr);
    ASSERT_TRUE(reached);
    const int rows =
        testsupport::Count(FDb, "SELECT COUNT(*) FROM LOCKINFO WHERE ID_LOCKINFO = 4244");
    if (!refused.empty()) {
        struct stat now {};
        ASSERT_EQ(::stat(FDb.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino) << refused;
    }
    EXPECT_EQ(rows, status == 0 ? 1 : 0)
        << (status == 0 ? "isql-fb committed" : "isql-fb was refused") << "; the job "
        << (refused.empty() ? "was done" : "was refused: " + refused);
}

INSTANTIATE_TEST_SUITE_P(
    Hold, AProgramAtAStep,
    ::testing::Values(TStepCase{"CompactionAfterItsBackup", "compress", tool::TJobStep::BackedUp},
                      TStepCase{"CompactionBeforeItsSwap", "compress", tool::TJobStep::BeforeSwap},
                      TStepCase{"RestoreAsItRestores", "restore", tool::TJobStep::Restoring},
                      TStepCase{"RestoreBeforeItsSwap", "restore", tool::TJobStep::BeforeSwap},
                      TStepCase{"EmptyingAfterItsDeletes", "empty", tool::TJobStep::Emptied},
                      TStepCase{"EmptyingAfterItsBackup", "empty", tool::TJobStep::BackedUp}),
    [](const auto& info) { return std::string(info.param.What); });

// A program that maps the file shared and has closed its descriptor (crash_map_holder), until
// its input ends.
class TMapHolder {
public:
    explicit TMapHolder(const std::string& file) {
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::execl(MAP_HOLDER_PATH, MAP_HOLDER_PATH, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        FInput = input[1];
        char said[8] = {};
        pollfd p{output[0], POLLIN, 0};
        FMapped = ::poll(&p, 1, 300000) == 1 && ::read(output[0], said, 7) == 7 &&
                  std::string(said) == "mapped\n";
        ::close(output[0]);
    }
    ~TMapHolder() { End(); }
    void End() {
        if (FInput >= 0) ::close(FInput);
        FInput = -1;
        if (FPid > 0) ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    pid_t Pid() const { return FPid; }
    bool Mapped() const { return FMapped; }

private:
    pid_t FPid = -1;
    int FInput = -1;
    bool FMapped = false;
};

// A program that holds the database only through a shared mapping (its descriptor closed) is
// seen: a restore, a compaction and an emptying are refused naming it, and the file stays the
// one it maps; once it has ended, they run.
TEST_F(EmbeddedPeers, AProgramThatOnlyMapsTheDatabaseIsSeenAndTheJobsReplaceNothing) {
    std::string zip;
    tool::BackupDatabase(FDb, User(), Password(), FRoot + "/backups/m.prod.bk", true, zip);
    struct stat before {};
    ASSERT_EQ(::stat(FDb.c_str(), &before), 0);
    TMapHolder holder(FDb);
    ASSERT_TRUE(holder.Mapped());
    const d3::TFileHolders seen = d3::FileHoldersOf(FDb);
    EXPECT_EQ(seen.Pids, std::vector<long>{holder.Pid()});
    const std::string named = "The database " + FDb + " is in use by the program " +
                              std::string(MAP_HOLDER_PATH) + " (process " +
                              std::to_string(holder.Pid()) + ", account " + Account() + ")";
    const std::vector<std::function<void()>> jobs = {
        [&] { tool::RestoreDatabase(zip, User(), Password(), FDb, nullptr); },
        [&] { tool::CompressDatabase(FDb, User(), Password(), nullptr); },
        [&] { tool::EmptyAndCompressDatabase(FDb, User(), Password(), 0, nullptr); }};
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE("job " + std::to_string(i));
        std::string refused;
        try {
            jobs[i]();
        } catch (const std::exception& e) {
            refused = e.what();
        }
        EXPECT_EQ(refused.rfind(named, 0), 0u) << refused;
        struct stat now {};
        ASSERT_EQ(::stat(FDb.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino);
    }
    EXPECT_EQ(Rows(), kRows);
    holder.End();
    EXPECT_NO_THROW(tool::RestoreDatabase(zip, User(), Password(), FDb, nullptr));
    EXPECT_EQ(Rows(), kRows);
}

// Holders described as they are, made to come and go on purpose: a process that has ended is
// named as ended while its parent has not collected it (never as one that does not answer), and
// not at all once collected; a lock whose taker has ended is named by the process that holds it
// now.
TEST_F(EmbeddedPeers, HoldersThatComeAndGoAreDescribedAsTheyAre) {
    {
        const pid_t ended = ::fork();
        if (ended == 0) ::_exit(0);
        ASSERT_GT(ended, 0);
        while (!d3::ProcessEndedUncollected(ended)) ::usleep(1000);
        const std::string described = d3::DescribeHolder({ended, true});
        EXPECT_NE(described.find("(process " + std::to_string(ended) + ", account " + Account() +
                                 ", which has ended (its parent has not yet collected it))"),
                  std::string::npos)
            << described;
        EXPECT_EQ(described.find("does not answer"), std::string::npos) << described;
        EXPECT_EQ(described.find("login window"), std::string::npos) << described;
        ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
        EXPECT_EQ(d3::DescribeHolder({ended, false}), "");
        EXPECT_EQ(d3::DescribeHolders({{ended, false}}), "");
        d3::TFileHolders gone;
        gone.Pids = {ended};
        EXPECT_EQ(d3::DescribeFileHolders(gone), "");
    }
    {
        // The taker of a lock passes its descriptor on to a child and ends; the child (this
        // process's to collect) holds the lock until told to end.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        int go[2], ready[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t taker = ::fork();
        if (taker == 0) {
            const int fd = ::open(FDb.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
            if (::fork() == 0) {
                ::close(go[1]);
                const pid_t self = ::getpid();
                char c = 0;
                if (::write(ready[1], &self, sizeof self) != sizeof self ||
                    ::read(go[0], &c, 1) < 0)
                    ::_exit(1);
                ::_exit(0);
            }
            ::_exit(0);
        }
        ASSERT_GT(taker, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(taker, &status, 0), taker);
        ASSERT_EQ(status, 0);
        pid_t heir = 0;
        ASSERT_EQ(::read(ready[0], &heir, sizeof heir), static_cast<ssize_t>(sizeof heir));
        const d3::TFileHolders held = d3::FileHoldersOf(FDb);
        EXPECT_EQ(held.Pids, std::vector<long>{heir});
        EXPECT_FALSE(held.Unnamed);
        EXPECT_NE(d3::DescribeFileHolders(held).find("(process " + std::to_string(heir) +
                                                     ", account " + Account() + ")"),
                  std::string::npos)
            << d3::DescribeFileHolders(held);
        ::close(go[1]);
        ASSERT_EQ(::waitpid(heir, nullptr, 0), heir);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        for (const int fd : {go[0], ready[0], ready[1]}) ::close(fd);
        EXPECT_TRUE(d3::FileHoldersOf(FDb).Empty());
    }
}

// A member of the installation's group (a real account) lays symbolic links to a file of the
// job's account, as a restore and a compaction write their restored copies, under every name
// such a copy had in the group-writable database folder: the jobs write nothing through them
// (the file they name stays as it was), and the database is restored.
TEST_F(EmbeddedPeers, AMembersLinksInTheDatabaseFolderAreNeverWrittenThrough) {
    TAccount member;
    if (const std::string why = OtherAccount(member); !why.empty()) GTEST_SKIP() << why;
    std::string zip;
    tool::BackupDatabase(FDb, User(), Password(), FRoot + "/backups/l.prod.bk", true, zip);
    ASSERT_EQ(::chmod(FRoot.c_str(), 0755), 0);
    ASSERT_EQ(::chown((FRoot + "/db").c_str(), ::geteuid(), member.Gid), 0);
    ASSERT_EQ(::chmod((FRoot + "/db").c_str(), 02770), 0);
    const std::string victim = FRoot + "/bin/e3admin", bytes = "the program's own bytes";
    ASSERT_TRUE(u3::WriteFileText(victim, bytes));
    std::vector<std::string> names;
    for (const std::string suffix : {"", "0", "1", "2"})
        names.push_back(FRoot + "/db/.e3job-restoring" + suffix + ".fdb");
    tool::SetJobStepHook([&](tool::TJobStep step) {
        if (step != tool::TJobStep::Restoring) return;
        const pid_t layer = ::fork();
        if (layer == 0) {
            if (::setgroups(1, &member.Gid) != 0 || ::setgid(member.Gid) != 0 ||
                ::setuid(member.Uid) != 0)
                ::_exit(126);
            int laid = 0;
            for (const std::string& name : names) laid += ::symlink(victim.c_str(), name.c_str()) == 0;
            ::_exit(laid > 0 ? 0 : 1);
        }
        int status = -1;
        ::waitpid(layer, &status, 0);
        EXPECT_EQ(status, 0) << "the member laid no link";
    });
    for (const std::string job : {"restore", "compress"}) {
        SCOPED_TRACE(job);
        std::string failed;
        try {
            if (job == "restore") tool::RestoreDatabase(zip, User(), Password(), FDb, nullptr);
            if (job == "compress") tool::CompressDatabase(FDb, User(), Password(), nullptr);
        } catch (const std::exception& e) {
            failed = e.what();
        }
        EXPECT_EQ(failed, "");
        std::string now;
        EXPECT_TRUE(u3::ReadFileText(victim, now));
        EXPECT_EQ(now, bytes);
        struct stat st {};
        ASSERT_EQ(::lstat(FDb.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(Rows(), kRows);
        for (const std::string& name : names) ::unlink(name.c_str());
    }
    tool::SetJobStepHook(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, BesideIsql,
    ::testing::Values(TIsqlCase{"RestoreOwnLockFolder", true, "restore"},
                      TIsqlCase{"RestoreInstallationLockFolder", false, "restore"},
                      TIsqlCase{"CompactionOwnLockFolder", true, "compress"},
                      TIsqlCase{"CompactionInstallationLockFolder", false, "compress"}),
    [](const auto& info) { return std::string(info.param.What); });

INSTANTIATE_TEST_SUITE_P(
    Guard, EnginesOfAnotherKind,
    ::testing::Values(TMixCase{"DefaultModeFirst", true, true},
                      TMixCase{"DefaultModeSecond", false, true},
                      TMixCase{"AnotherLockFolderFirst", true, false},
                      TMixCase{"AnotherLockFolderSecond", false, false}),
    [](const auto& info) { return std::string(info.param.What); });

}  // namespace

}  // namespace crashtest
