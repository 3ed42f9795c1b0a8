// The kill suite: every writer of persistent data runs in a child process that is killed with
// SIGKILL at seeded random moments. After each kill the target must be the complete old or the
// complete new version (read back with the project's own readers), a database must open with all
// of the schema or be absent, and the next write must leave no temporary file behind. Every wait
// is bounded: a killed child that does not end, or a step that does not end, fails with what it
// waited for. E3_CRASH_SEED sets another seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CrashWriters.h"
#include "DatabaseSupport.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Schema.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using crashtest::TWriter;

unsigned Seed() {
    const char* s = std::getenv("E3_CRASH_SEED");
    return s && *s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 24u;
}

// How long a child may take to get ready and, once killed, to end, and a step of a test (a
// child's start and kill, a check, the next run of a database operation) to run: far beyond what
// each takes on a loaded machine, and within the run's time-out.
constexpr int kReadyMs = 45000;
constexpr int kKilledEndMs = 30000;
constexpr std::chrono::seconds kStepLimit(120);

// The threads of this process and the kernel function each one waits in.
std::string ThreadWaits() {
    std::string out;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        const std::string comm = testsupport::ReadAll(task.path() / "comm");
        out += " " + task.path().filename().string() + " " + comm.substr(0, comm.find('\n')) +
               " in " + testsupport::ReadAll(task.path() / "wchan") + ";";
    }
    return out;
}

// The steps of a test, each of which must end within the limit: past it the test program ends
// with the step it waited for and where its threads wait, instead of waiting for the run's
// time-out without a word.
class TStepLimit {
public:
    explicit TStepLimit(std::string what) : FWhat(std::move(what)), FThread([this] { Watch(); }) {}
    ~TStepLimit() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FEnded = true;
        }
        FChanged.notify_one();
        FThread.join();
    }
    TStepLimit(const TStepLimit&) = delete;
    TStepLimit& operator=(const TStepLimit&) = delete;

    // The next step begins, with a limit of its own.
    void Step(std::string what) {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FWhat = std::move(what);
            FStart = std::chrono::steady_clock::now();
        }
        FChanged.notify_one();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FEnded) {
            const auto start = FStart;
            if (FChanged.wait_until(lock, start + kStepLimit,
                                    [&] { return FEnded || FStart != start; }))
                continue;
            std::fflush(stdout);
            std::fprintf(stderr, "\n%s did not end within %lld s; the threads wait:%s\n",
                         FWhat.c_str(), static_cast<long long>(kStepLimit.count()),
                         ThreadWaits().c_str());
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::string FWhat;
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
    bool FEnded = false;
    std::thread FThread;  // last: it starts with the members above made
};

// This program started as the child that runs one writer. The child's embedded engine gets a
// lock folder of its own: the engine's process-shared mutexes do not survive a holder that is
// killed, so a child killed inside the engine would otherwise leave this process's engine
// waiting for it for ever.
class TChild {
public:
    TChild(const std::string& writer, const std::string& dir) {
        int fds[2];
        if (FLock.path().empty() || ::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);  // dup2 leaves the copy open
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self, "--writer", writer, dir, "3"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("FIREBIRD_LOCK=", 0) != 0) env.emplace_back(*e);
        env.push_back("FIREBIRD_LOCK=" + FLock.path());
        if (posix_spawn(&FPid, self.c_str(), &fa, nullptr, Pointers(args).data(),
                        Pointers(env).data()) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        FReadFd = fds[0];
    }
    ~TChild() {
        if (FReadFd >= 0) ::close(FReadFd);
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGKILL);
            int status = 0;
            WaitEnd(status);
        }
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return FPid; }

    // Waits for the child's "ready" byte (it has opened what it needs and starts writing).
    bool WaitReady() {
        pollfd p{FReadFd, POLLIN, 0};
        char c = 0;
        const bool ok = ::poll(&p, 1, kReadyMs) == 1 && ::read(FReadFd, &c, 1) == 1 && c == 'r';
        ::close(FReadFd);
        FReadFd = -1;
        return ok;
    }

    // Kills the child after the delay and gives its wait status; fails when it does not end.
    testing::AssertionResult KillAfter(std::chrono::microseconds delay, int& status) {
        std::this_thread::sleep_for(delay);
        ::kill(FPid, SIGKILL);
        if (WaitEnd(status)) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the killed child " << FPid << " did not end within " << kKilledEndMs / 1000
               << " s; it waits in "
               << testsupport::ReadAll("/proc/" + std::to_string(FPid) + "/wchan");
    }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (auto& s : strings) out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    }
    bool WaitEnd(int& status) {
        FEnded = testsupport::WaitFor(
            [&] {
                const pid_t r = ::waitpid(FPid, &status, WNOHANG);
                return r == FPid || (r < 0 && errno != EINTR);
            },
            kKilledEndMs);
        return FEnded;
    }

    testsupport::TempDir FLock{"e3crash_childlock"};  // removed once the child has ended
    pid_t FPid = -1;
    int FReadFd = -1;
    bool FEnded = false;
};

// Starts the writer's child and kills it after the delay once it is ready; gives its wait status.
// Fails when the child does not get ready or does not end.
testing::AssertionResult KillChild(const std::string& writer, const std::string& dir,
                                   std::chrono::microseconds delay, int& status) {
    TChild child(writer, dir);
    if (child.Pid() <= 0) return testing::AssertionFailure() << "no " << writer << " child";
    const bool ready = child.WaitReady();
    testing::AssertionResult ended = child.KillAfter(delay, status);
    if (!ended) return ended;
    if (!ready) return testing::AssertionFailure() << "the " << writer << " child did not start";
    return testing::AssertionSuccess();
}

// Temporary files of our writers in the folder.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string n = e.path().filename().string();
        if (n.find(".~tmp") != std::string::npos) out.push_back(n);
    }
    return out;
}

std::string FolderOf(const std::string& file) {
    return fs::path(file).parent_path().string();
}

// One writer killed `rounds` times, each time within maxDelay of starting to write.
void KillRepeatedly(const std::string& name, int rounds, std::chrono::microseconds maxDelay) {
    testsupport::TempDir dir("e3crash");
    ASSERT_FALSE(dir.path().empty());
    std::unique_ptr<TWriter> w = crashtest::MakeWriter(name);
    ASSERT_TRUE(w);
    if (w->NeedsRoot() && ::geteuid() != 0)
        GTEST_SKIP() << name << " rewrites a file of another account, which needs root";
    TStepLimit limit("preparing " + name);
    w->Prepare(dir.path());
    // The two complete versions: the target after a write of each, twice so that a backup exists.
    std::vector<std::string> versions;
    w->Open(dir.path());
    for (int v : {0, 1, 0, 1}) {
        w->Write(dir.path(), v);
        const std::string bytes = testsupport::ReadAll(w->Files(dir.path())[0]);
        if (versions.size() < 2) versions.push_back(bytes);
        if (w->SameBytes()) {
            ASSERT_EQ(bytes.size(), versions[v].size());
        }
    }
    w->Close();
    ASSERT_NE(versions[0].size(), versions[1].size()) << name << " writes one version twice";
    auto whole = [&](const std::string& bytes) {
        return !w->SameBytes() || bytes == versions[0] || bytes == versions[1];
    };

    std::mt19937 rng(Seed() ^ static_cast<unsigned>(std::hash<std::string>()(name)));
    std::uniform_int_distribution<long> delay(0, maxDelay.count());
    int cut = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string step =
            name + " round " + std::to_string(round) + " seed " + std::to_string(Seed());
        SCOPED_TRACE(step);
        limit.Step(step);
        int status = 0;
        ASSERT_TRUE(KillChild(name, dir.path(), std::chrono::microseconds(delay(rng)), status));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

        for (const std::string& file : w->Files(dir.path())) {
            const std::string bytes = testsupport::ReadAll(file);
            EXPECT_TRUE(whole(bytes))
                << file << " is neither version (" << bytes.size() << " bytes)";
            EXPECT_EQ(w->Read(dir.path(), file), "") << file;
        }
        const std::string folder = FolderOf(w->Files(dir.path())[0]);
        if (!Temporaries(folder).empty()) ++cut;
        // The next write removes what the killed writer left.
        w->Open(dir.path());
        w->Write(dir.path(), round % 2);
        w->Close();
        EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
        EXPECT_EQ(w->Leftovers(dir.path()), std::vector<std::string>{});
        const std::string next = testsupport::ReadAll(w->Files(dir.path())[0]);
        EXPECT_TRUE(w->SameBytes()
                        ? next == versions[round % 2]
                        : next.size() > 0 && w->Read(dir.path(), w->Files(dir.path())[0]).empty())
            << "the next write gave " << next.size() << " bytes";
    }
    std::printf("%s: %d of %d kills left a temporary file\n", name.c_str(), cut, rounds);
}

class KilledWriter : public ::testing::TestWithParam<std::string> {};

TEST_P(KilledWriter, LeavesTheOldOrTheNewVersionAndNoTemporaryFile) {
    const std::string name = GetParam();
    const bool database = name == "ezf" || name == "extract";
    KillRepeatedly(name, database ? 8 : 15, std::chrono::microseconds(database ? 150000 : 30000));
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledWriter,
                         ::testing::ValuesIn(crashtest::LoopingWriterNames()),
                         [](const auto& info) { return info.param; });

// A backup, a restore (of a backup and of its ZIP) or a compaction killed while it works: the
// database stays whole, a backup is seen under its name only with its checksum, and the next
// run of the same operation removes what the killed one left (a temporary database, an unpacked
// ZIP, a compaction's backup, an unfinished backup).
class KilledDatabaseJob : public ::testing::TestWithParam<std::string> {};

TEST_P(KilledDatabaseJob, LeavesTheDatabaseWholeAndTheNextRunRemovesItsLeftovers) {
    const std::string name = GetParam();
    testsupport::TempDir dir("e3crash");
    ASSERT_FALSE(dir.path().empty());
    std::unique_ptr<TWriter> w = crashtest::MakeWriter(name);
    ASSERT_TRUE(w);
    TStepLimit limit("preparing " + name);
    w->Prepare(dir.path());
    const std::string db = w->Files(dir.path())[0];
    // One whole run, for the time over which the kills are spread; it leaves nothing behind.
    w->Open(dir.path());
    const auto start = std::chrono::steady_clock::now();
    w->Write(dir.path(), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_EQ(w->Read(dir.path(), db), "");
    EXPECT_EQ(w->Leftovers(dir.path()), std::vector<std::string>{});

    std::mt19937 rng(Seed() ^ static_cast<unsigned>(std::hash<std::string>()(name)));
    std::uniform_int_distribution<long> delay(0, took.count() * 5 / 4);
    const int rounds = 8;
    int left = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string step =
            name + " round " + std::to_string(round) + " seed " + std::to_string(Seed());
        SCOPED_TRACE(step);
        limit.Step(step);
        int status = 0;
        ASSERT_TRUE(KillChild(name, dir.path(), std::chrono::microseconds(delay(rng)), status));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the operation ended by itself";
        EXPECT_EQ(w->Read(dir.path(), db), "");
        if (!w->Leftovers(dir.path()).empty()) ++left;
        w->Open(dir.path());
        w->Write(dir.path(), 1);
        EXPECT_EQ(w->Leftovers(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(w->Read(dir.path(), db), "");
    }
    std::printf("%s: %d of %d kills left files that the next run removed\n", name.c_str(), left,
                rounds);
}

INSTANTIATE_TEST_SUITE_P(Jobs, KilledDatabaseJob,
                         ::testing::ValuesIn(crashtest::DatabaseJobNames()),
                         [](const auto& info) { return info.param; });

// A child killed while it holds the embedded engine's shared state (the mutex of its user mapping,
// which the engine holds while it makes a database) leaves the test's own engine working: the
// next database is made and opened. A child sharing the test's lock folder kept the test's next
// restore waiting for the dead child for ever.
TEST(KilledInsideTheEngine, LeavesTheTestsEngineWorking) {
    testsupport::TempDir dir("e3crash");
    ASSERT_FALSE(dir.path().empty());
    const auto& settings = d3::DatabaseSettings::Get();
    TStepLimit limit("making a database before the child");
    // The test's engine is at work too: it shares the state of its user mapping from now on.
    d3::FbAttachment::Create(dir / "before.fdb", settings.UserName, settings.Password);
    limit.Step("the engine holder's start and kill");
    int status = 0;
    ASSERT_TRUE(KillChild("engine_holder", dir.path(), std::chrono::microseconds(0), status));
    limit.Step("making a database after a child died inside the engine");
    const std::string next = dir / "next.fdb";
    d3::CreateFormsDatabase(next, settings.UserName, settings.Password);
    d3::TLocalDataSet db;
    db.DatabaseName = next;
    ASSERT_TRUE(db.Connect());
    EXPECT_EQ(testsupport::Count(db, "SELECT COUNT(*) FROM PATAPPL"), 0);
    db.Disconnect();
}

// The spreadsheet writer's scratch files are made outside the target's folder: nothing but the
// workbook's own temporary file appears there while it is written, so a kill cannot leave one.
TEST(WorkbookScratch, NothingButTheTemporaryWorkbookAppearsBesideTheTarget) {
    testsupport::TempDir dir("e3crash");
    ASSERT_FALSE(dir.path().empty());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
    crashtest::MakeWriter("workbook")->Write(dir.path(), 0);
    std::vector<std::string> created;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0) created.emplace_back(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    ASSERT_FALSE(created.empty());
    for (const std::string& name : created)
        EXPECT_EQ(name.rfind("app.xlsx.~tmp", 0), 0u) << name << " was made beside the workbook";
}

// Follows the child's system calls as its tracer until it is about to remove the name of a file
// whose name begins with `prefix`, and kills it there. Answers the name it was about to remove;
// empty when it did not come to one within the limit or could not be traced.
std::string KillBeforeRemoving(pid_t pid, const std::string& prefix, std::string& why) {
    if (::ptrace(PTRACE_SEIZE, pid, nullptr,
                 reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) != 0 ||
        ::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) {
        why = std::string("cannot trace the child: ") + std::strerror(errno);
        return {};
    }
    // The text at addr in the child, up to its end or 4 KiB.
    auto text = [pid](unsigned long long addr) {
        std::string out;
        while (out.size() < 4096) {
            errno = 0;
            const long word =
                ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(addr), nullptr);
            if (errno != 0) break;
            const char* bytes = reinterpret_cast<const char*>(&word);
            for (std::size_t i = 0; i < sizeof word; ++i) {
                if (bytes[i] == '\0') return out;
                out += bytes[i];
            }
            addr += sizeof word;
        }
        return out;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int signal = 0;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) {
            why = "the child ended while traced";
            return {};
        }
        const bool syscallStop = WSTOPSIG(status) == (SIGTRAP | 0x80);
        // A signal meant for the child is passed on; the stops of the tracer's own are not.
        signal = syscallStop || (status >> 16) != 0 ? 0 : WSTOPSIG(status);
        if (syscallStop) {
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info),
                         &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                unsigned long long name = 0;
#ifdef SYS_unlink
                if (info.entry.nr == SYS_unlink) name = info.entry.args[0];
#endif
                if (info.entry.nr == SYS_unlinkat) name = info.entry.args[1];
                const std::string path = name ? text(name) : std::string();
                if (!path.empty() && fs::path(path).filename().string().rfind(prefix, 0) == 0) {
                    ::kill(pid, SIGKILL);
                    return path;
                }
            }
        }
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(signal)) != 0) {
            why = std::string("cannot follow the child: ") + std::strerror(errno);
            return {};
        }
    }
    why = "the child removed no " + prefix + "* file within 30 s";
    return {};
}

// The spreadsheet library makes a scratch file by name and removes the name at once: an export
// killed in between leaves the file, and the next export removes what it left.
TEST(KilledWorkbook, BeforeItsScratchNameIsGoneLeavesNothingAfterTheNextWrite) {
    testsupport::TempDir dir("e3crash");
    ASSERT_FALSE(dir.path().empty());
    std::unique_ptr<TWriter> w = crashtest::MakeWriter("workbook");
    TStepLimit limit("the workbook child killed before it removes a scratch file's name");
    w->Prepare(dir.path());
    w->Open(dir.path());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::string scratch, why;
        {
            TChild child("workbook", dir.path());
            ASSERT_GT(child.Pid(), 0);
            ASSERT_TRUE(child.WaitReady());
            scratch = KillBeforeRemoving(child.Pid(), "tmp.", why);
            int status = 0;
            ASSERT_TRUE(child.KillAfter(std::chrono::microseconds(0), status));
        }
        ASSERT_FALSE(scratch.empty()) << why;
        // The moment is the one asked for: the scratch file is still there.
        EXPECT_TRUE(fs::exists(scratch)) << scratch;
        w->Write(dir.path(), round);
        EXPECT_EQ(w->Leftovers(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(w->Read(dir.path(), w->Files(dir.path())[0]), "");
    }
    w->Close();
}

int Count(d3::TLocalDataSet& db, const std::string& table) {
    return testsupport::Count(db, "SELECT COUNT(*) FROM " + table);
}

TEST(KilledImport, AddsAWholeApplicationOrNothing) {
    testsupport::TempDir dir("e3crash");
    ASSERT_FALSE(dir.path().empty());
    std::unique_ptr<TWriter> w = crashtest::MakeWriter("import");
    TStepLimit limit("preparing the import");
    w->Prepare(dir.path());
    const char* const tables[] = {"PATAPPL", "FORMS", "DIRECTORY", "FAT"};
    // The rows before any import and the rows one import adds.
    std::vector<int> base, one;
    d3::TLocalDataSet db;
    db.DatabaseName = dir / "forms.fdb";
    ASSERT_TRUE(db.Connect());
    for (const char* t : tables) base.push_back(Count(db, t));
    db.Disconnect();
    w->Open(dir.path());
    w->Write(dir.path(), 0);
    w->Close();
    ASSERT_TRUE(db.Connect());
    for (std::size_t i = 0; i < base.size(); ++i) {
        one.push_back(Count(db, tables[i]) - base[i]);
        base[i] += one[i];
    }
    db.Disconnect();
    ASSERT_EQ(one, (std::vector<int>{1, 1, 2, one[3]}));
    ASSERT_GT(one[3], 2);

    std::mt19937 rng(Seed());
    std::uniform_int_distribution<long> delay(0, 150000);
    for (int round = 0; round < 6; ++round) {
        const std::string step =
            "import round " + std::to_string(round) + " seed " + std::to_string(Seed());
        SCOPED_TRACE(step);
        limit.Step(step);
        int status = 0;
        ASSERT_TRUE(KillChild("import", dir.path(), std::chrono::microseconds(delay(rng)), status));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended by itself";
        ASSERT_TRUE(db.Connect());
        std::vector<int> added;
        for (std::size_t i = 0; i < base.size(); ++i)
            added.push_back(Count(db, tables[i]) - base[i]);
        db.Disconnect();
        // Whole imports only: k applications with all of their files.
        const int k = added[0];
        EXPECT_EQ(added, (std::vector<int>{k, k * one[1], k * one[2], k * one[3]}));
    }
}

// Tables, generators and procedures of a forms database, or what went wrong opening it.
std::string SchemaOf(const std::string& path) {
    d3::TLocalDataSet db;
    db.DatabaseName = path;
    if (!db.Connect()) return "cannot open";
    std::string out;
    for (const char* sql :
         {"SELECT TRIM(RDB$RELATION_NAME) || ':' || (SELECT COUNT(*) FROM RDB$RELATION_FIELDS f "
          "WHERE f.RDB$RELATION_NAME = r.RDB$RELATION_NAME) FROM RDB$RELATIONS r "
          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1",
          "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1",
          "SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES "
          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1",
          "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"}) {
        auto q = db.NewQuery();
        q->SetSQLText(sql);
        q->Open();
        for (; !q->Eof(); q->Next()) out += q->Fields(0).AsString() + " ";
        out += "| ";
    }
    db.Disconnect();
    return out;
}

TEST(KilledSchemaBuild, LeavesAWholeDatabaseOrNoneAndNoTemporaryFile) {
    testsupport::TempDir dir("e3crash");
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir / "forms.fdb";
    const auto& settings = d3::DatabaseSettings::Get();
    TStepLimit limit("the first schema build");
    // A whole database to compare with; its making time spreads the kills over a build.
    const auto start = std::chrono::steady_clock::now();
    d3::CreateFormsDatabase(path, settings.UserName, settings.Password);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const std::string whole = SchemaOf(path);
    ASSERT_NE(whole.find("FORMS:"), std::string::npos) << whole;
    fs::remove(path);

    std::mt19937 rng(Seed());
    std::uniform_int_distribution<long> delay(0, took.count() * 5 / 4);
    const int rounds = 6;
    int present = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string step =
            "schema build round " + std::to_string(round) + " seed " + std::to_string(Seed());
        SCOPED_TRACE(step);
        limit.Step(step);
        int status = 0;
        ASSERT_TRUE(KillChild("schema", dir.path(), std::chrono::microseconds(delay(rng)), status));
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "the build failed by itself";
        if (fs::exists(path)) {
            ++present;
            EXPECT_EQ(SchemaOf(path), whole);
            // The next attempt refuses the existing database and removes what a crash left.
            EXPECT_THROW(d3::CreateFormsDatabase(path, settings.UserName, settings.Password),
                         d3::EDatabase);
            EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
            fs::remove(path);
        }
    }
    // The next whole attempt removes every leftover and makes the database.
    limit.Step("the schema build after the kills");
    d3::CreateFormsDatabase(path, settings.UserName, settings.Password);
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(SchemaOf(path), whole);
    std::printf("schema: %d of %d kills came after the database was in place\n", present, rounds);
}

}  // namespace
