// What the administrator waits for when backing up, restoring and compacting: the tool's backup
// (with its checksum file), restore (checksum test, restore into a temporary database, its check,
// put in place by a rename) and compaction against the engine's own gbak (and sha1sum) on the
// same database, timed side by side in pairs whose order alternates ("--pairs=N", default 5), the
// ratios printed at the end with their spread; where a restore's time goes, step by step; and the
// checksum's throughput. The database size is "--db_mb=N" (default 256). With "--server" both go
// through the machine's running Firebird server ("localhost:"; the tool's account must exist there
// with the right to create databases, see README), run as root so that the work folder can be
// handed to the server's user.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LibDBBackup.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Firebird.h"
#include "d3Schema.h"
#include "d3Services.h"
#include "u3Utils.h"

extern char** environ;

namespace {

constexpr const char* kGbak = "/usr/bin/gbak";
long gDatabaseMb = 256;
bool gServer = false;
int gPairCount = 5;

// The server works on the files as its own user.
void HandToServer(const std::string& path) {
    if (const passwd* fb = getpwnam("firebird")) chown(path.c_str(), fb->pw_uid, fb->pw_gid);
}

std::string& Dir() {
    static std::string dir = testsupport::MakeTempDir("e3backupbench");
    return dir;
}

const d3::DatabaseSettings& Account() {
    return d3::DatabaseSettings::Get();
}

// A forms database of at least `mb` MiB of journal-like rows.
const std::string& Database() {
    static std::string path = [] {
        const std::string p = Dir() + "/forms.fdb";
        d3::CreateFormsDatabase(p, Account().UserName, Account().Password);
        if (gServer) HandToServer(p);
        d3::TLocalDataSet db;
        db.DatabaseName = p;
        if (!db.Connect()) throw std::runtime_error("cannot open " + p);
        const std::string text(3900, 'x');
        int id = 1;
        while (std::filesystem::file_size(p) < static_cast<std::uintmax_t>(gDatabaseMb) << 20) {
            db.StartTransaction();
            for (int i = 0; i < 2000; ++i, ++id)
                db.ExecSQL(
                    "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, :N, :A)",
                    {{"I", id},
                     {"N", "T" + std::to_string(id % 97)},
                     {"A", text + std::to_string(id)}});
            db.Commit();
        }
        db.Disconnect();
        return p;
    }();
    return path;
}

// Runs gbak with the account in its environment (never on its command line); true on exit 0.
bool RunGbak(std::vector<std::string> args) {
    if (gServer) args.insert(args.begin(), {"-se", "localhost:service_mgr"});
    args.insert(args.begin(), kGbak);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("ISC_USER", Account().UserName.c_str(), 1);
    setenv("ISC_PASSWORD", Account().Password.c_str(), 1);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, kGbak, nullptr, nullptr, argv.data(), environ);
    unsetenv("ISC_PASSWORD");
    unsetenv("ISC_USER");
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class F>
double Timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One pair: the reference and the tool timed in turn, the order alternating from pair to pair so
// that neither always finds the caches the other left.
struct TPairs {
    std::vector<double> Ours, Theirs;
    void Add(benchmark::State& state, double ours, double theirs) {
        Ours.push_back(ours);
        Theirs.push_back(theirs);
        state.SetIterationTime(ours);
        state.counters["ratio"] = ours / theirs;
    }
};
std::map<std::string, TPairs> gPairs;

template <class Ours, class Theirs>
void TimePair(benchmark::State& state, const std::string& name, Ours&& ours, Theirs&& theirs) {
    const bool theirsFirst = gPairs[name].Ours.size() % 2 == 0;
    double a = 0, b = 0;
    if (theirsFirst) b = Timed(theirs);
    a = Timed(ours);
    if (!theirsFirst) b = Timed(theirs);
    gPairs[name].Add(state, a, b);
}

const std::string& GbakBackupFile() {
    static std::string file = [] {
        const std::string f = Dir() + "/reference.fbk";
        if (!RunGbak({"-b", "-g", Database(), f})) throw std::runtime_error("gbak -b failed");
        return f;
    }();
    return file;
}

const std::string& ToolBackupFile() {
    static std::string file = [] {
        const std::string f = Dir() + "/reference.prod.bk";
        std::string result;
        tool::BackupDatabase(Database(), Account().UserName, Account().Password, f, false, result);
        return f;
    }();
    return file;
}

bool RunSha1sum(const std::string& file) {
    const char* argv[] = {"/usr/bin/sha1sum", file.c_str(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The tool's backup with its checksum file against gbak -b and sha1sum of its file.
void BM_Backup(benchmark::State& state) {
    Database();
    const std::string ours = Dir() + "/tool.prod.bk", theirs = Dir() + "/gbak.fbk";
    for (auto _ : state) {
        std::filesystem::remove(ours);
        std::filesystem::remove(theirs);
        TimePair(
            state, "backup",
            [&] {
                std::string result;
                tool::BackupDatabase(Database(), Account().UserName, Account().Password, ours,
                                     false, result);
            },
            [&] {
                if (!RunGbak({"-b", "-g", Database(), theirs}) || !RunSha1sum(theirs))
                    state.SkipWithError("gbak -b failed");
            });
    }
}

// The tool's restore (checksum test, restore into a temporary, its check, the swap) against
// gbak -c of the same backup made by gbak.
void BM_Restore(benchmark::State& state) {
    const std::string ours = Dir() + "/tool-restored.fdb", theirs = Dir() + "/gbak-restored.fdb";
    ToolBackupFile();
    GbakBackupFile();
    for (auto _ : state)
        TimePair(
            state, "restore",
            [&] {
                tool::RestoreDatabase(ToolBackupFile(), Account().UserName, Account().Password,
                                      ours, nullptr);
            },
            [&] {
                if (!RunGbak({"-c", "-rep", "-page_size", "8192", GbakBackupFile(), theirs}))
                    state.SkipWithError("gbak -c failed");
            });
}

// The tool's compaction against gbak -b and gbak -c over the database, each on a fresh copy.
void BM_Compaction(benchmark::State& state) {
    const std::string ours = Dir() + "/tool-compacted.fdb", theirs = Dir() + "/gbak-compacted.fdb";
    const std::string between = Dir() + "/between.fbk";
    for (auto _ : state) {
        for (const std::string& copy : {ours, theirs})
            std::filesystem::copy_file(Database(), copy,
                                       std::filesystem::copy_options::overwrite_existing);
        if (gServer) {
            HandToServer(ours);
            HandToServer(theirs);
        }
        TimePair(
            state, "compaction",
            [&] { tool::CompressDatabase(ours, Account().UserName, Account().Password, nullptr); },
            [&] {
                std::filesystem::remove(between);
                if (!RunGbak({"-b", "-g", theirs, between}) ||
                    !RunGbak({"-c", "-rep", "-page_size", "8192", between, theirs}))
                    state.SkipWithError("gbak failed");
            });
    }
}

// Where a restore's time goes, one step at a time (printed once, not compared).
void BM_RestoreSteps(benchmark::State& state) {
    const std::string target = Dir() + "/steps.fdb";
    const std::string backup = ToolBackupFile();
    const d3::TServiceLogin login{"", Account().UserName, Account().Password};
    for (auto _ : state) {
        std::map<std::string, double> steps;
        steps["checksum"] =
            Timed([&] { benchmark::DoNotOptimize(tool::BackupChecksumLine(backup)); });
        // Each cache size (0: the engine's default) twice, in turn, so that none always runs
        // first.
        for (int round = 0; round < 2; ++round)
            for (int buffers : {8192, 2048, 0}) {
                std::filesystem::remove(target);
                steps["service, buffers " + std::to_string(buffers)] +=
                    Timed([&] { d3::RunRestoreService(login, backup, target, 8192, buffers); }) / 2;
            }
        steps["attach"] = Timed([&] {
            d3::FbAttachment db;
            db.AttachLocal(target, Account().UserName, Account().Password);
            db.Detach();
        });
        for (const auto& [name, seconds] : steps) state.counters[name] = seconds;
    }
}

BENCHMARK(BM_RestoreSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ChecksumThroughput(benchmark::State& state) {
    const std::string file = Dir() + "/checksummed.bk";
    {
        std::ofstream f(file, std::ios::binary);
        std::string piece(1 << 20, '\0');
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<char>((i * 2654435761u) >> 13);
        for (int mb = 0; mb < 256; ++mb) f.write(piece.data(), static_cast<long>(piece.size()));
    }
    for (auto _ : state) benchmark::DoNotOptimize(tool::BackupChecksumLine(file));
    state.SetBytesProcessed(state.iterations() * (256LL << 20));
    std::filesystem::remove(file);
}
BENCHMARK(BM_ChecksumThroughput)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The ratios of the pairs: median, lowest and highest, against the target.
void PrintRatios(const char* what, const std::string& name, double target) {
    const auto it = gPairs.find(name);
    if (it == gPairs.end() || it->second.Ours.empty()) return;
    std::vector<double> r;
    for (std::size_t i = 0; i < it->second.Ours.size(); ++i)
        r.push_back(it->second.Ours[i] / it->second.Theirs[i]);
    std::sort(r.begin(), r.end());
    const double median =
        r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
    std::printf("%-40s %zu pairs  median %.3f  range %.3f-%.3f  (target at most %.2f: %s)\n", what,
                r.size(), median, r.front(), r.back(), target,
                median <= target ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    // "--db_mb=N" is ours; the rest goes to the benchmark library.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--db_mb=", 8) == 0)
            gDatabaseMb = std::max(1L, std::strtol(argv[i] + 8, nullptr, 10));
        else if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            gPairCount = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strcmp(argv[i], "--server") == 0)
            gServer = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (gServer) {
        unsetenv("E3ADMIN_EMBEDDED_ONLY");  // the tool asks the local server first
        HandToServer(Dir());
        chmod(Dir().c_str(), 0770);
    }
    const std::string lock = Dir() + "/lock";
    mkdir(lock.c_str(), 0700);
    unsetenv("FIREBIRD_LOCK");
    d3::PrepareEmbeddedEngine(lock);  // gbak inherits it and shares the lock folder
    for (auto [name, run] : {std::pair{"BM_Backup", &BM_Backup},
                             {"BM_Restore", &BM_Restore},
                             {"BM_Compaction", &BM_Compaction}})
        benchmark::RegisterBenchmark(name, run)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(gPairCount)
            ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nDatabase of %ld MiB; ratios to gbak of the same engine, pair by pair:\n",
                gDatabaseMb);
    PrintRatios("backup + checksum / gbak -b + sha1sum", "backup", 1.05);
    PrintRatios("restore / gbak -c", "restore", 1.10);
    PrintRatios("compaction / gbak -b + gbak -c", "compaction", 1.10);
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
    return 0;
}
