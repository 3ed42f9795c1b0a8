// The program as a process of its own on a demo installation: SIGTERM, SIGINT and SIGHUP end it
// as closing its windows does (its session ends, its temporary folders go, the process exits
// with 0), also once the database engine is loaded, whose own signal handling must not act on
// them; the databases open afterwards with every row in place.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DatabaseSupport.h"
#include "DemoFiles.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Schema.h"

namespace fs = std::filesystem;

extern "C" char** environ;

namespace {

const char* const kPassword = "signal-pass";

std::string MakeDemo(const std::string& dir) { return e2efiles::MakeDemoWith(dir, kPassword); }

using e2efiles::AllLogs;

// Each process of a test writes logs of the same names: the next one starts without them.
void RemoveLogs(const std::string& root) {
    std::error_code ec;
    std::vector<fs::path> logs;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file() && e.path().extension() == ".log") logs.push_back(e.path());
    for (const fs::path& p : logs) fs::remove(p, ec);
}

std::vector<std::string> SessionFolders(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root + "/data/temp", ec))
        if (e.path().filename().string().rfind("000", 0) == 0) out.push_back(e.path().string());
    return out;
}

// Waits until no file lock of the ended process `pid` is held any more. The system may let go of
// the files that an ended process of several threads had mapped only after its parent has seen it
// end (up to a tenth of a second later on some kernels), and their locks stay until then: a next
// start meanwhile finds the engine's shared memory files in the lock folder in use, as if the
// process still ran, and its engine joins what the ended one left instead of starting afresh.
// (The system names the owner of a lock by the process that took it, also once that has ended.)
bool WaitLocksLetGo(pid_t pid) {
    const std::string owner = std::to_string(pid);
    return testsupport::WaitFor(
        [&] {
            std::ifstream locks("/proc/locks");
            for (std::string line; std::getline(locks, line);) {
                // "1: FLOCK  ADVISORY  READ 1234 fe:00:5678 0 EOF"; a waiter has "->" first
                std::istringstream fields(line);
                std::vector<std::string> words;
                for (std::string word; fields >> word;)
                    if (word != "->") words.push_back(word);
                if (words.size() > 4 && words[4] == owner) return false;
            }
            return true;
        },
        30000);
}

// The installed program, started on the offscreen platform (the tests' screen) with its output
// discarded; killed when the test leaves it running.
class TProgramProcess {
public:
    // With `ownLockFolder` the program's engine takes the installation's lock folder
    // (data/firebird-lock) instead of this process's; `extraEnv` ("NAME=value") is added to or
    // replaces this process's environment.
    TProgramProcess(const std::string& root, const std::vector<std::string>& params,
                    bool ownLockFolder = false, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argv{root + "/bin/e3admin"};
        argv.insert(argv.end(), params.begin(), params.end());
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen:configfile=" E3_OFFSCREEN_SCREEN};
        const auto replaced = [&](const std::string& var) {
            return std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) {
                return var.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
            });
        };
        for (char** e = environ; *e; ++e) {
            const std::string var(*e);
            if (var.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
                (!ownLockFolder || var.rfind("FIREBIRD_LOCK=", 0) != 0) && !replaced(var))
                env.push_back(var);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&FPid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~TProgramProcess() {
        if (FPid <= 0 || FEnded) return;
        ::kill(FPid, SIGKILL);
        int status = 0;
        ::waitpid(FPid, &status, 0);
        WaitLocksLetGo(FPid);
    }
    pid_t Pid() const { return FPid; }
    // Waits until the program blocks the end signals (from then on one of them ends it through
    // its windows, whatever it is doing).
    bool WaitSignalsBlocked() {
        return testsupport::WaitFor([&] {
            std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("SigBlk:", 0) == 0)
                    return ((std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
            return false;
        }, 10000);
    }
    // Waits up to `ms` for the process to end; its wait status then, -1 while it still runs.
    // Ended, it holds no file lock any more.
    int WaitEnd(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            int status = 0;
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FEnded = true;
                EXPECT_TRUE(WaitLocksLetGo(FPid))
                    << "the ended program's file locks are still held 30 s after its end";
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return -1;
    }

private:
    pid_t FPid = -1;
    bool FEnded = false;
};

std::string SignalText(int sig) {
    return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
}

// The process ends by itself, with 0, within `limitMs` of the signal.
void ExpectEndsByItselfWithZero(TProgramProcess& program, int limitMs, int sig = SIGTERM) {
    const int status = program.WaitEnd(limitMs);
    ASSERT_NE(status, -1) << "the program still runs " << limitMs / 1000 << " s after "
                          << SignalText(sig);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override {
        FRoot = MakeDemo(FTmp / "demo");
        ASSERT_FALSE(FRoot.empty());
        // Every event of the session goes to its log: the test sees how far the program got.
        std::string conf = testsupport::ReadAll(FRoot + "/config/e3admin.conf");
        conf.replace(conf.find("DebugMode=2"), 11, "DebugMode=5");
        testsupport::WriteAll(FRoot + "/config/e3admin.conf", conf);
        d3::DatabaseSettings::Get().LoadAccount(FRoot + "/config/e3admin.conf");
        FProduction = FRoot + "/data/db/forms.fdb";
        FDemo = FRoot + "/data/db/forms_demo.fdb";
    }

    // Rows of the tables the program reads at start, in both databases.
    std::vector<int> Rows() const {
        std::vector<int> rows;
        for (const std::string& db : {FProduction, FDemo})
            for (const char* table : {"EUsers", "UInherit", "Forms", "PatAppl"})
                rows.push_back(testsupport::Count(db, std::string("SELECT COUNT(*) FROM ") + table));
        return rows;
    }

    // Waits for the session's log to name the event.
    bool WaitForEvent(const std::string& event) {
        return testsupport::WaitFor(
            [&] { return AllLogs(FRoot).find("Executed procedure " + event) != std::string::npos; },
            30000);
    }

    // After the signal: the process ended by itself with 0 and said why, the session's folders
    // are gone and the databases open with every row.
    void ExpectEndedBy(TProgramProcess& program, int sig, const std::vector<int>& rows) {
        ASSERT_NO_FATAL_FAILURE(ExpectEndsByItselfWithZero(program, 20000, sig));
        EXPECT_NE(AllLogs(FRoot).find("The program ends on " + SignalText(sig)), std::string::npos);
        EXPECT_TRUE(SessionFolders(FRoot).empty());
        EXPECT_EQ(Rows(), rows);
    }

    // A next start opens the database (its engine's trace file open in the lock folder), ends
    // cleanly on SIGTERM and has every row.
    void ExpectTheNextStartOpensTheDatabase(const std::string& lock, const std::vector<int>& rows);

    testsupport::TempDir FTmp{"e3signal"};
    std::string FRoot;
    std::string FProduction;
    std::string FDemo;
};

// In the main window, the engine loaded and a page shown: each end signal in turn ends a fresh
// process. The built-in user goes straight to the main window where the database asks for no
// login.
TEST_F(ProgramProcess, EndSignalsEndTheProgramInItsMainWindow) {
    {
        d3::TLocalDataSet db;
        db.DatabaseName = FProduction;
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.ExecSQL("UPDATE EUSERS SET UDISABLED = 1 WHERE UID = 0"));
        db.Disconnect();
    }
    const std::vector<int> rows = Rows();
    ASSERT_GT(rows[0], 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(SignalText(sig));
        RemoveLogs(FRoot);
        TProgramProcess program(FRoot, {"-", "user=10001"});
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(WaitForEvent("FormTools_OnShow"));
        // The first page is made once the window shows.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(::kill(program.Pid(), sig), 0);
        ExpectEndedBy(program, sig, rows);
    }
}

// At the login window, while or after the database opens: the start ends.
TEST_F(ProgramProcess, SigtermEndsTheStartAtTheLoginWindow) {
    const std::vector<int> rows = Rows();
    for (int waitMs : {0, 1500}) {
        SCOPED_TRACE(waitMs);
        RemoveLogs(FRoot);
        TProgramProcess program(FRoot, {});
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(WaitForEvent("FMFrmAccess_OnShow"));
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        ExpectEndedBy(program, SIGTERM, rows);
    }
}

// The engine settings that ended processes of this account left in the folder it makes them in
// (its own runtime folder here) go with the next start (beside it, on a thread of their own); a
// folder a live process holds, one that a process is making (without its file yet), one whose
// removal was broken off after the file went (as earlier programs removed their own) and whatever
// does not bear the name stay, and no symbolic link is followed. The start's own folder goes with
// its end.
TEST_F(ProgramProcess, TheStartRemovesTheEngineSettingsOfEndedProcesses) {
    // (Qt keeps its runtime folder in the temporary folder unless it is named.)
    const std::string tmp = FTmp / "tmp", runtime = FTmp / "runtime", outside = FTmp / "outside";
    ASSERT_TRUE(fs::create_directories(tmp));
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_TRUE(fs::create_directories(outside + "/intl"));
    const auto settings = [&](const std::string& name, bool file, bool intl) {
        const std::string folder = runtime + "/" + name;
        ASSERT_TRUE(fs::create_directory(folder));
        if (file) testsupport::WriteAll(folder + "/firebird.conf", "ServerMode = SuperClassic\n");
        if (intl) {
            ASSERT_TRUE(fs::create_directory(folder + "/intl"));
            testsupport::WriteAll(folder + "/intl/libfbintl.so", "module");
        }
    };
    ASSERT_NO_FATAL_FAILURE(settings("e3admin-engine-Ended1", true, true));
    ASSERT_NO_FATAL_FAILURE(settings("e3admin-engine-NoIntl", true, false));
    ASSERT_NO_FATAL_FAILURE(settings("e3admin-engine-Living", true, true));
    ASSERT_NO_FATAL_FAILURE(settings("e3admin-engine-Making", false, true));
    ASSERT_NO_FATAL_FAILURE(settings("e3admin-engine-Longer1", true, true));
    ASSERT_NO_FATAL_FAILURE(settings("other1-engine-Ended", true, true));
    testsupport::WriteAll(outside + "/firebird.conf", "not the tool's");
    testsupport::WriteAll(outside + "/intl/libfbintl.so", "not the tool's");
    ASSERT_EQ(::symlink(outside.c_str(), (runtime + "/e3admin-engine-Linked").c_str()), 0);
    // Another open file description stands for the live process.
    const int held = ::open((runtime + "/e3admin-engine-Living/firebird.conf").c_str(),
                            O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);

    TProgramProcess program(FRoot, {}, false, {"TMPDIR=" + tmp, "XDG_RUNTIME_DIR=" + runtime});
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(WaitForEvent("FMFrmAccess_OnShow"));
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectEndsByItselfWithZero(program, 20000));
    ::close(held);

    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(runtime))
        if (e.path().filename().string().find("-engine-") != std::string::npos)
            left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"e3admin-engine-Living", "e3admin-engine-Making",
                                           "e3admin-engine-Longer1", "other1-engine-Ended",
                                           "e3admin-engine-Linked"}));
    EXPECT_EQ(testsupport::ReadAll(runtime + "/e3admin-engine-Living/intl/libfbintl.so"),
              "module");
    EXPECT_EQ(testsupport::ReadAll(runtime + "/e3admin-engine-Making/intl/libfbintl.so"),
              "module");
    EXPECT_EQ(testsupport::ReadAll(outside + "/firebird.conf"), "not the tool's");
    EXPECT_EQ(testsupport::ReadAll(outside + "/intl/libfbintl.so"), "not the tool's");
}

// What the engine left in its lock folder once its program ended: nothing but the folder's init
// file (every lock, monitor and trace file goes with the engine).
std::vector<std::string> EngineFilesLeft(const std::string& folder) {
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename() != "fb_init") left.push_back(e.path().filename().string());
    return left;
}

bool IsTraceFile(const std::string& name) {
    return name.rfind("fb_trace_", 0) == 0;
}

// The engine's trace scratch files in the lock folder.
std::set<std::string> TraceFiles(const std::string& folder) {
    std::set<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (IsTraceFile(e.path().filename().string())) files.insert(e.path().filename().string());
    return files;
}

// The trace scratch files of the folder that the process holds open (and that are still there).
std::set<std::string> TraceFilesOpenBy(pid_t pid, const std::string& folder) {
    std::set<std::string> files;
    std::error_code ec;
    const fs::path dir = fs::path(folder).lexically_normal();
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkEc;
        const fs::path target = fs::read_symlink(e.path(), linkEc);
        const std::string name = target.filename().string();
        if (!linkEc && target.parent_path() == dir && IsTraceFile(name) &&
            name.find(' ') == std::string::npos)  // " (deleted)"
            files.insert(name);
    }
    return files;
}

// Waits until the process's engine has its trace file open; its name then, empty when it does
// not within 30 s.
std::string WaitTraceFileOpen(const TProgramProcess& program, const std::string& folder) {
    std::string name;
    testsupport::WaitFor([&] {
        const auto open = TraceFilesOpenBy(program.Pid(), folder);
        if (!open.empty()) name = *open.begin();
        return !name.empty();
    }, 30000);
    return name;
}

// SIGTERM now: the program ends by itself with 0 and its engine leaves nothing in its lock
// folder. An end that outlasted its bound (the engine's shutdown not done in time on a machine
// loaded far beyond its cores) ends without the engine's clean-up and says so in the log; what it
// left is then the next start's to remove, as after a kill. Anything else left is a fault, shown
// with the logs.
void ExpectTheNextStartRemovesTheTraceFilesLeft(const std::string& root, int boundedEnds = 0);

void ExpectEndsCleanlyOnSigterm(TProgramProcess& program, const std::string& lockFolder,
                                int boundedEnds = 0) {
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectEndsByItselfWithZero(program, 30000));
    const std::vector<std::string> left = EngineFilesLeft(lockFolder);
    if (left.empty()) return;
    const std::string root = fs::path(lockFolder).parent_path().parent_path().string();
    const std::string logs = AllLogs(root);
    const bool bounded = logs.find("did not finish within") != std::string::npos ||
                         logs.find("The database engine did not end") != std::string::npos;
    std::string names;
    for (const std::string& name : left) names += " " + name;
    ASSERT_TRUE(bounded && boundedEnds < 3) << "left in the lock folder:" << names << "\n" << logs;
    RemoveLogs(root);
    ExpectTheNextStartRemovesTheTraceFilesLeft(root, boundedEnds + 1);
}

void ProgramProcess::ExpectTheNextStartOpensTheDatabase(const std::string& lock,
                                                        const std::vector<int>& rows) {
    TProgramProcess next(FRoot, {}, true);
    ASSERT_GT(next.Pid(), 0);
    ASSERT_TRUE(next.WaitSignalsBlocked());
    ASSERT_FALSE(WaitTraceFileOpen(next, lock).empty());
    ExpectEndsCleanlyOnSigterm(next, lock);
    EXPECT_EQ(Rows(), rows);
}

// The next start removes the trace files that nobody uses any more, before its engine makes its
// own; ended by SIGTERM it leaves nothing.
void ExpectTheNextStartRemovesTheTraceFilesLeft(const std::string& root, int boundedEnds) {
    const std::string lockFolder = d3::EngineLockFolderFor(root + "/data/firebird-lock");
    TProgramProcess next(root, {}, true);
    ASSERT_GT(next.Pid(), 0);
    ASSERT_TRUE(next.WaitSignalsBlocked());
    const std::string own = WaitTraceFileOpen(next, lockFolder);
    ASSERT_FALSE(own.empty()) << "the engine of the next start opened no trace file";
    EXPECT_EQ(TraceFiles(lockFolder), std::set<std::string>{own});
    ExpectEndsCleanlyOnSigterm(next, lockFolder, boundedEnds);
}

// Files of the jobs (their temporary databases) in the database folder whose names start with
// `prefix`, also in the jobs' private folders there (named from the folder on, as
// ".e3restore-X/.e3job-restoring.fdb"); a private folder itself counts as a job's file.
std::vector<std::string> JobFiles(const std::string& folder,
                                  const std::string& prefix = ".e3job-") {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) found.push_back(name);
        if (name.rfind(".e3restore-", 0) != 0) continue;
        bool any = false;
        std::error_code inner;
        for (const auto& f : fs::directory_iterator(e.path(), inner))
            if (f.path().filename().string().rfind(prefix, 0) == 0) {
                found.push_back(name + "/" + f.path().filename().string());
                any = true;
            }
        if (!any && prefix == ".e3job-") found.push_back(name);
    }
    return found;
}

// The path of a program found on PATH, empty when there is none.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string file = dirs.substr(at, end - at) + "/" + name;
        if (end > at && ::access(file.c_str(), X_OK) == 0) return file;
        at = end + 1;
    }
    return {};
}

// Whether this process holds the file open.
bool OpenHere(const std::string& file) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(file, ec);
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkEc;
        if (fs::read_symlink(e.path(), linkEc) == target && !linkEc) return true;
    }
    return false;
}

// A private Xvfb with one screen of 1600x1000 while it lives; Display is empty when it did not
// start.
struct TXvfb {
    explicit TXvfb(const std::string& xvfb) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);  // Xvfb writes its display number there
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {xvfb, "-displayfd", "3", "-screen", "0", "1600x1000x24",
                                         "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        const int rc = posix_spawn(&Pid, argv[0], &fa, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        if (rc != 0) {
            Pid = -1;
            ::close(fds[0]);
            return;
        }
        // The display number, once the server listens (bounded: it says it or closes the pipe).
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) Display = ":" + number;
    }
    ~TXvfb() {
        if (Pid <= 0) return;
        ::kill(Pid, SIGTERM);
        int status = 0;
        ::waitpid(Pid, &status, 0);
    }
    pid_t Pid = -1;
    std::string Display;
};

// Holds the byte of the installation's job lock that guards the record of the stopped servers
// while it lives (as another process's job does while it stops the database server for a swap):
// a restore of the installation waits for it with its restored database in place, before it
// swaps it in. Ok is false when the lock could not be taken.
struct TServerRecordHold {
    explicit TServerRecordHold(const std::string& root) {
        Fd = ::open((root + "/data/dbjobs.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (Fd < 0) return;
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = 1;
        l.l_len = 1;
        Ok = ::fcntl(Fd, F_OFD_SETLK, &l) == 0;
    }
    ~TServerRecordHold() { Release(); }
    void Release() {
        if (Fd >= 0) ::close(Fd);
        Fd = -1;
    }
    int Fd = -1;
    bool Ok = false;
};

// Whether a process holds a lock on the file (the database engine has a database file open).
bool LockedByAnyProcess(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    const std::string inode = ":" + std::to_string(st.st_ino);
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string field;
        while (fields >> field)
            if (std::count(field.begin(), field.end(), ':') == 2 &&
                field.size() > inode.size() &&
                field.compare(field.size() - inode.size(), inode.size(), inode) == 0)
                return true;
    }
    return false;
}

// SIGTERM while the program restores the demo database from its backup (a program of a scripted
// user, as a process of its own, its environment changed by `env`, "NAME=value" each): the
// restore goes on to its end, the log window shows the notice that the program ends when the job
// is done while the restore still runs, and the program then ends by itself with 0; the restored
// database holds every row of the backup. `said` is what the child reported, `notice` the text
// it must have painted. The restore is held on purpose where its window's thread waits in a call
// of its own: its restored database is made and let go by the engine, and it waits for the
// record of the stopped servers, which the test holds until the notice has been painted (and,
// with E3_NOTICE_SHOTS in `env`, seen on the screen), at most a minute; the signal comes there.
void SignalDuringARestore(const std::string& root, const std::string& demo,
                          const testsupport::TempDir& tmp, const std::vector<std::string>& env,
                          std::string& said,
                          const std::string& notice = "The program ends when the job it is doing "
                                                      "is done") {
    const std::string FRoot = root, FDemo = demo;
    const testsupport::TempDir& FTmp = tmp;
    const auto Rows = [&] {
        std::vector<int> rows;
        for (const std::string& db : {root + "/data/db/forms.fdb", demo})
            for (const char* table : {"EUsers", "UInherit", "Forms", "PatAppl"})
                rows.push_back(testsupport::Count(db, std::string("SELECT COUNT(*) FROM ") + table));
        return rows;
    };
    {
        // Rows enough that the restore takes a few seconds (a pattern that the records'
        // run-length compression does not shrink).
        d3::TLocalDataSet db;
        db.DatabaseName = FDemo;
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.ExecSQL("CREATE TABLE JOB_ROWS (ID INTEGER, PAD VARCHAR(4000))"));
        ASSERT_TRUE(db.ExecSQL(
            "INSERT INTO JOB_ROWS SELECT FIRST 25000 a.RDB$RELATION_ID, "
            "LPAD('', 4000, UUID_TO_CHAR(GEN_UUID())) FROM RDB$RELATIONS a, RDB$RELATIONS b, "
            "RDB$RELATIONS c"));
        db.Disconnect();
    }
    const int jobRows = testsupport::Count(FDemo, "SELECT COUNT(*) FROM JOB_ROWS");
    ASSERT_EQ(jobRows, 25000);
    const std::vector<int> rows = Rows();
    // This process's engine has let go of the databases before the program opens them: one still
    // open here refuses the program's login ("Database already opened with engine instance,
    // incompatible with current").
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !OpenHere(root + "/data/db/forms.fdb") && !OpenHere(demo); }, 30000))
        << "this process still holds a database of the installation";
    const std::string report = FTmp / "report.txt", err = FTmp / "stderr.txt";
    std::string shots;
    for (const std::string& v : env)
        if (v.rfind("E3_NOTICE_SHOTS=", 0) == 0) shots = v.substr(16);
    TServerRecordHold hold(FRoot);
    ASSERT_TRUE(hold.Ok) << "the test could not hold the record of the stopped servers";
    const std::string child = E3_JOB_SIGNAL_CHILD;
    std::vector<char*> args{const_cast<char*>(child.c_str()), const_cast<char*>(FRoot.c_str()),
                            const_cast<char*>(kPassword), const_cast<char*>(report.c_str()),
                            nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // The test's environment, with the variables of `env` in place of their own.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool replaced = false;
        for (const std::string& own : env)
            if (v.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0) replaced = true;
        if (!replaced) variables.push_back(v);
    }
    variables.insert(variables.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    struct TKillLeft {
        pid_t Pid;
        bool Ended = false;
        ~TKillLeft() {
            if (Ended) return;
            ::kill(Pid, SIGKILL);
            int status = 0;
            ::waitpid(Pid, &status, 0);
        }
    } left{pid};
    int status = 0;
    bool ended = false;
    // Where the program stopped short of the restore: asked to end, it reports what its user saw
    // (the windows shown, the messages, a window its script could not close), and its session's
    // log names the events it ran.
    const auto whereItStopped = [&] {
        hold.Release();
        if (!ended) {
            ::kill(pid, SIGTERM);
            ended = testsupport::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                         30000);
        }
        left.Ended = ended;
        std::string events;
        const std::string logs = AllLogs(FRoot);
        for (std::size_t at = logs.find("Executed procedure "); at != std::string::npos;
             at = logs.find("Executed procedure ", at + 1)) {
            const std::size_t lineStart = logs.rfind('\n', at);
            events += logs.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                  logs.find('\n', at) - (lineStart + 1)) + "\n";
        }
        return "\nreport:\n" + testsupport::ReadAll(report) + "stderr:\n" +
               testsupport::ReadAll(err) + "events:\n" + events;
    };
    // The user's way to the restore, or the end of the program short of it.
    const bool started = testsupport::WaitFor(
        [&] {
            if (testsupport::ReadAll(report).find("restore starts") != std::string::npos)
                return true;
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            return ended;
        },
        120000);
    if (!started || ended)
        FAIL() << "the restore did not start"
               << (started ? " (the program ended before it)" : " within 120 s")
               << whereItStopped();
    // The restore runs once its temporary database is there; it is made and let go by the
    // engine before the restore waits for the record the test holds.
    const std::string dbFolder = FRoot + "/data/db";
    std::string restored;
    if (!testsupport::WaitFor(
            [&] {
                const std::vector<std::string> files = JobFiles(dbFolder, ".e3job-restoring");
                if (!files.empty()) restored = dbFolder + "/" + files.front();
                return !files.empty();
            },
            30000))
        FAIL() << "the restore did not make its temporary database within 30 s"
               << whereItStopped();
    if (!testsupport::WaitFor([&] { return !LockedByAnyProcess(restored); }, 120000))
        FAIL() << "the engine did not let go of the restored database within 120 s"
               << whereItStopped();
    ASSERT_FALSE(JobFiles(dbFolder, ".e3job-restoring").empty())
        << "the restore did not wait for the record the test holds" << whereItStopped();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // The notice shows while the restore waits; then the restore goes on.
    const bool shown = testsupport::WaitFor(
        [&] {
            return testsupport::ReadAll(report).find("notice painted while the restore writes") !=
                       std::string::npos &&
                   (shots.empty() || std::filesystem::exists(shots + "/notice-on-screen.png"));
        },
        60000);
    hold.Release();
    EXPECT_TRUE(shown) << "the notice was not painted within 60 s of the signal";
    ASSERT_TRUE(testsupport::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                     120000))
        << "the program still runs 120 s after SIGTERM";
    left.Ended = true;
    said = testsupport::ReadAll(report);
    const std::string stderrText = testsupport::ReadAll(err);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("notice: " + notice + "\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("painted during the job: 0"), std::string::npos) << said;
    EXPECT_EQ(said.find("painted while the restore wrote: 0"), std::string::npos) << said;
    EXPECT_NE(stderrText.find("The program ends when the job it is doing is done (The program "
                              "ends on SIGTERM"),
              std::string::npos)
        << stderrText;
    EXPECT_NE(AllLogs(FRoot).find("The program ends on SIGTERM"), std::string::npos);
    // Nothing lost: the restore ended and put the whole backup in place.
    EXPECT_EQ(JobFiles(dbFolder), std::vector<std::string>{});
    EXPECT_TRUE(SessionFolders(FRoot).empty());
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(testsupport::Count(FDemo, "SELECT COUNT(*) FROM JOB_ROWS"), jobRows);
}

TEST_F(ProgramProcess, ASignalDuringARestoreIsNoticedOnTheLogWindowAndWaitsForIt) {
    std::string said;
    SignalDuringARestore(FRoot, FDemo, FTmp, {}, said);
}

// The same under a real X server, at 100 % and 200 %: the notice is on the screen, as the X
// server shows it, in the session's language (the suite's default language), while the restore
// still writes (a picture of it is kept with the screens).
struct TNoticeCase {
    int Scale;
    const char* Language;
    const char* Notice;
};

class NoticeOnScreen : public ProgramProcess, public ::testing::WithParamInterface<TNoticeCase> {};

// A program stopped short of the restore ends the test at once, which says where it stopped.
TEST_P(NoticeOnScreen, TheSignalsNoticeIsOnTheScreenWhileTheRestoreRuns) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "no Xvfb here";
    TXvfb server(xvfb);
    ASSERT_FALSE(server.Display.empty()) << "Xvfb did not start";
    const TNoticeCase& c = GetParam();
    const std::string suite = FRoot + "/suite/suite.ini";
    std::string ini = testsupport::ReadAll(suite);
    const std::size_t at = ini.find("Default Language=en");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 19, std::string("Default Language=") + c.Language);
    testsupport::WriteAll(suite, ini);
    // The picture is taken into the test's own folder (a run of this test in another process
    // of the same build keeps its own), then kept with the screens.
    const std::string shots = FTmp / "shots";
    std::string said;
    SignalDuringARestore(FRoot, FDemo, FTmp,
                         {"DISPLAY=" + server.Display, "QT_QPA_PLATFORM=xcb",
                          "QT_SCALE_FACTOR=" + std::to_string(c.Scale),
                          "E3_NOTICE_SHOTS=" + shots},
                         said, c.Notice);
    if (HasFatalFailure()) return;
    EXPECT_NE(said.find("on screen while the restore wrote: 1"), std::string::npos) << said;
    ASSERT_TRUE(std::filesystem::exists(shots + "/notice-on-screen.png"));
    const std::string kept = std::string(E3_TEST_ARTEFACT_DIR) + "/screens/notice-x11-" +
                             c.Language + "-" + std::to_string(c.Scale * 100);
    std::error_code ec;
    std::filesystem::create_directories(kept, ec);
    std::filesystem::copy_file(shots + "/notice-on-screen.png", kept + "/notice-on-screen.png",
                               std::filesystem::copy_options::overwrite_existing, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, NoticeOnScreen,
    ::testing::Values(
        TNoticeCase{1, "en", "The program ends when the job it is doing is done"},
        TNoticeCase{2, "pt",
                    "O programa termina quando o trabalho em andamento estiver concluído"}),
    [](const ::testing::TestParamInfo<TNoticeCase>& info) {
        return std::string(info.param.Language) + std::to_string(info.param.Scale * 100);
    });

// SIGKILL now: the engine leaves its files behind. The next start removes the trace file that
// nobody uses any more, before its engine makes its own; ended by SIGTERM it leaves nothing.
// Returns whether the killed process had left a trace file.
bool ExpectTheNextStartRemovesWhatAKillLeft(TProgramProcess& program, const std::string& root) {
    const std::string lockFolder = d3::EngineLockFolderFor(root + "/data/firebird-lock");
    EXPECT_EQ(::kill(program.Pid(), SIGKILL), 0);
    const int status = program.WaitEnd(30000);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status));
    const std::set<std::string> left = TraceFiles(lockFolder);
    ExpectTheNextStartRemovesTheTraceFilesLeft(root);
    return !left.empty();
}

// SIGTERM at moments spread over the start, while the engine loads and the database opens,
// at the login window, and while the connection closes at the end: every process ends by
// itself with 0 and its engine leaves nothing in its lock folder. SIGKILL at such moments
// leaves the engine's files, and the next start removes the trace file left; one kill lands
// once the engine has opened its trace file, so that one surely is left.
TEST_F(ProgramProcess, EndsCleanlyWhileTheDatabaseOpensAndCloses) {
    const std::vector<int> rows = Rows();
    const std::string lock = d3::EngineLockFolderFor(FRoot + "/data/firebird-lock");
    // How long the start takes to the login window here.
    std::chrono::milliseconds toLogin{};
    {
        TProgramProcess program(FRoot, {}, true);
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(program.WaitSignalsBlocked());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitForEvent("FMFrmAccess_OnShow"));
        toLogin = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        ExpectEndedBy(program, SIGTERM, rows);
    }
    const int kRuns = 24;
    // Session folders of killed processes go with a later start, once they are old enough.
    std::set<std::string> killedSessions;
    {
        SCOPED_TRACE("SIGKILL once the engine has opened its trace file");
        RemoveLogs(FRoot);
        TProgramProcess program(FRoot, {}, true);
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(program.WaitSignalsBlocked());
        ASSERT_FALSE(WaitTraceFileOpen(program, lock).empty());
        EXPECT_TRUE(ExpectTheNextStartRemovesWhatAKillLeft(program, FRoot));
        for (const std::string& folder : SessionFolders(FRoot)) killedSessions.insert(folder);
    }
    for (int i = 0; i < kRuns; ++i) {
        const auto delay = toLogin * 3 * i / (2 * kRuns);
        const bool kill = i % 3 == 2;
        SCOPED_TRACE(std::string(kill ? "SIGKILL " : "SIGTERM ") +
                     std::to_string(delay.count()) + " ms after the start");
        RemoveLogs(FRoot);
        TProgramProcess program(FRoot, {}, true);
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(program.WaitSignalsBlocked());
        std::this_thread::sleep_for(delay);
        if (kill) {
            ExpectTheNextStartRemovesWhatAKillLeft(program, FRoot);
            for (const std::string& folder : SessionFolders(FRoot)) killedSessions.insert(folder);
        } else {
            ExpectEndsCleanlyOnSigterm(program, lock);
        }
    }
    for (const std::string& folder : SessionFolders(FRoot))
        EXPECT_EQ(killedSessions.count(folder), 1u) << folder;
    EXPECT_EQ(Rows(), rows);
}

// A trace file that a live process uses stays while another process starts and ends beside it,
// also when that one is killed; once nobody uses it, it goes at the latest with the next start.
TEST_F(ProgramProcess, ATraceFileInUseIsKept) {
    const std::string lock = d3::EngineLockFolderFor(FRoot + "/data/firebird-lock");
    TProgramProcess first(FRoot, {}, true);
    ASSERT_GT(first.Pid(), 0);
    const std::string used = WaitTraceFileOpen(first, lock);
    ASSERT_FALSE(used.empty());
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig == SIGKILL ? "beside it, one killed" : "beside it, one ended");
        TProgramProcess second(FRoot, {}, true);
        ASSERT_GT(second.Pid(), 0);
        // The second one's engine joins the first's trace file.
        EXPECT_EQ(WaitTraceFileOpen(second, lock), used);
        EXPECT_EQ(TraceFilesOpenBy(first.Pid(), lock), std::set<std::string>{used});
        ASSERT_EQ(::kill(second.Pid(), sig), 0);
        ASSERT_NE(second.WaitEnd(30000), -1);
        EXPECT_EQ(TraceFiles(lock), std::set<std::string>{used});
    }
    // The killed one never counted itself out, if the kill found it counted in: the engine opens
    // the file and then counts itself, both under its trace mutex, and the kill may land between.
    // Counted, the file outlives the first one's end; not counted, the first one was its last
    // user and removes it. Nothing else is left either way.
    ASSERT_EQ(::kill(first.Pid(), SIGTERM), 0);
    // (A kill inside the engine may leave it unable to shut down: the process ends without.)
    ASSERT_NE(first.WaitEnd(30000), -1);
    const std::set<std::string> left = TraceFiles(lock);
    EXPECT_TRUE(left.empty() || left == std::set<std::string>{used});
    TProgramProcess next(FRoot, {}, true);
    ASSERT_GT(next.Pid(), 0);
    ASSERT_TRUE(next.WaitSignalsBlocked());
    const std::string own = WaitTraceFileOpen(next, lock);
    if (!left.empty()) {
        EXPECT_NE(own, used);
    }
    EXPECT_EQ(TraceFiles(lock), std::set<std::string>{own});
    ExpectEndsCleanlyOnSigterm(next, lock);
}

// A database another engine holds for its process alone (as the engine does in its default
// mode: an exclusive lock on the file, here taken by the test): the program's engine refuses
// it ("Database already opened with engine instance, incompatible with current"). The
// login window still shows; an end signal then (or before) ends the process by itself, its log
// says why it could not connect, and its engine leaves nothing in its lock folder; a process
// killed there leaves a trace file that the next start removes.
TEST_F(ProgramProcess, ARefusedDatabaseEndsCleanly) {
    const int held = ::open(FProduction.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string lock = d3::EngineLockFolderFor(FRoot + "/data/firebird-lock");
    // Where the log must say why, the refused attempt must have ended before the signal (a
    // session that ends while its database still opens does not wait for it): on a busy machine
    // such a run is tried again with a longer wait.
    int refusalWaitMs = 1000;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        RemoveLogs(FRoot);
        TProgramProcess program(FRoot, {}, true);
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(program.WaitSignalsBlocked());
        if (i % 3 != 0) {
            ASSERT_TRUE(WaitForEvent("FMFrmAccess_OnShow"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 3 == 2 ? refusalWaitMs : 20 * i));
        if (i == 11) {
            EXPECT_TRUE(ExpectTheNextStartRemovesWhatAKillLeft(program, FRoot));
            continue;
        }
        ExpectEndsCleanlyOnSigterm(program, lock);
        if (i % 3 == 2) {
            if (AllLogs(FRoot).find("Cannot connect to the database") == std::string::npos &&
                refusalWaitMs < 16000) {
                refusalWaitMs *= 4;
                --i;
                continue;
            }
            EXPECT_NE(AllLogs(FRoot).find("Cannot connect to the database"), std::string::npos);
        }
    }
    ::close(held);
}

// The lock folder's init file held as a process killed inside the engine may leave it: an
// engine of this installation waits at its start until it is let go (or the hold ends).
class TInitFileHold {
public:
    explicit TInitFileHold(const std::string& lockFolder) {
        fs::create_directories(lockFolder);
        // Root's engine takes only a lock folder of root's alone, as it makes its own.
        if (::geteuid() == 0) ::chmod(lockFolder.c_str(), 0700);
        FFd = ::open((lockFolder + "/fb_init").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        if (FFd >= 0 && ::flock(FFd, LOCK_EX | LOCK_NB) != 0) LetGo();
    }
    ~TInitFileHold() { LetGo(); }
    TInitFileHold(const TInitFileHold&) = delete;
    TInitFileHold& operator=(const TInitFileHold&) = delete;
    bool Held() const { return FFd >= 0; }
    void LetGo() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};

// An engine that waits for ever, here for its lock folder's init file, which the test holds (as
// a process killed inside the engine may leave its shared memory held): the login window shows,
// the database opening on a thread of its own, and an end signal still ends the process by
// itself with 0, its windows closed at once and the rest of its end bounded; its log says what
// was left. Once the file is let go, the next start opens the database and ends cleanly.
TEST_F(ProgramProcess, AnEngineThatWaitsForEverDoesNotHoldTheEnd) {
    const std::string lock = d3::EngineLockFolderFor(FRoot + "/data/firebird-lock");
    const std::vector<int> rows = Rows();
    TInitFileHold held(lock);
    ASSERT_TRUE(held.Held());
    {
        RemoveLogs(FRoot);
        TProgramProcess program(FRoot, {}, true);
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(WaitForEvent("FMFrmAccess_OnShow"));
        ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectEndsByItselfWithZero(program, 60000));
        const std::string logs = AllLogs(FRoot);
        EXPECT_NE(logs.find("The program ends on SIGTERM"), std::string::npos);
        EXPECT_NE(logs.find("the process ends without"), std::string::npos) << logs;
        EXPECT_TRUE(SessionFolders(FRoot).empty());
    }
    held.LetGo();
    ExpectTheNextStartOpensTheDatabase(lock, rows);
}

// The database still opening when the program ends, held there on purpose: the engine waits for
// its lock folder's init file, which the test holds. An end signal closes the windows and ends
// the session at once; the engine's end waits for the opening (its log says so), which the test
// then lets go: the opening finishes and closes its database, the engine shuts down with nothing
// left to break off, and the process ends by itself with 0, its engine's files gone and its
// session's folders removed. The next start opens the database and ends cleanly.
TEST_F(ProgramProcess, AnOpeningUnderWayAtTheEndFinishesBeforeTheEngineEnds) {
    const std::string lock = d3::EngineLockFolderFor(FRoot + "/data/firebird-lock");
    const std::vector<int> rows = Rows();
    TInitFileHold held(lock);
    ASSERT_TRUE(held.Held());
    {
        RemoveLogs(FRoot);
        TProgramProcess program(FRoot, {}, true);
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(WaitForEvent("FMFrmAccess_OnShow"));
        ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return AllLogs(FRoot).find("The database engine ends once the database being "
                                           "opened has closed") != std::string::npos;
            },
            30000))
            << AllLogs(FRoot);
        const std::string atTheEnd = AllLogs(FRoot);
        EXPECT_NE(atTheEnd.find("The session ends while its database still opens"),
                  std::string::npos);
        // The windows and the session are gone while the opening still waits.
        EXPECT_TRUE(SessionFolders(FRoot).empty());
        held.LetGo();
        ASSERT_NO_FATAL_FAILURE(ExpectEndsByItselfWithZero(program, 60000));
        const std::string logs = AllLogs(FRoot);
        EXPECT_NE(logs.find("The program ends on SIGTERM"), std::string::npos);
        EXPECT_EQ(logs.find("the process ends without"), std::string::npos) << logs;
        EXPECT_EQ(logs.find("did not finish within"), std::string::npos) << logs;
        EXPECT_EQ(EngineFilesLeft(lock), std::vector<std::string>{}) << logs;
    }
    ExpectTheNextStartOpensTheDatabase(lock, rows);
}

}  // namespace
