// What the administrator waits for when backing up and restoring: the tool's backup (with its
// checksum file) and restore (into a temporary database put in place by a rename) against the
// engine's own gbak on the same database, printed as ratios at the end of the run; and the
// checksum's throughput. The database size is "--db_mb=N" (default 64; the figures of the
// targets are taken at 1024). With "--server" both go through the machine's running Firebird
// server ("localhost:"; the tool's account must exist there with the right to create databases,
// see README), run as root so that the work folder can be handed to the server's user.
#include <benchmark/benchmark.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "d3Schema.h"
#include "u3Utils.h"

extern char** environ;

namespace {

constexpr const char* kGbak = "/usr/bin/gbak";
long gDatabaseMb = 64;
bool gServer = false;
// Seconds per iteration of each benchmark, for the ratios.
std::map<std::string, double> gSeconds;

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

void Record(benchmark::State& state, const std::string& name, double seconds) {
    gSeconds[name] = seconds / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(Database()) >> 20);
}

template <class F>
double Timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_GbakBackup(benchmark::State& state) {
    Database();  // made before the clock runs
    const std::string out = Dir() + "/gbak.fbk";
    double total = 0;
    for (auto _ : state) {
        std::filesystem::remove(out);
        total += Timed([&] {
            if (!RunGbak({"-b", "-g", Database(), out})) state.SkipWithError("gbak -b failed");
        });
    }
    Record(state, "gbak backup", total);
}
BENCHMARK(BM_GbakBackup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BackupWithChecksum(benchmark::State& state) {
    Database();
    const std::string out = Dir() + "/tool.prod.bk";
    double total = 0;
    for (auto _ : state) {
        std::filesystem::remove(out);
        total += Timed([&] {
            std::string result;
            tool::BackupDatabase(Database(), Account().UserName, Account().Password, out, false,
                                 result);
        });
    }
    Record(state, "backup + checksum", total);
}
BENCHMARK(BM_BackupWithChecksum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GbakRestore(benchmark::State& state) {
    const std::string target = Dir() + "/gbak-restored.fdb";
    const std::string backup = Dir() + "/gbak.fbk";
    if (!std::filesystem::exists(backup) && !RunGbak({"-b", "-g", Database(), backup}))
        state.SkipWithError("gbak -b failed");
    double total = 0;
    for (auto _ : state)
        total += Timed([&] {
            if (!RunGbak({"-c", "-rep", "-page_size", "8192", backup, target}))
                state.SkipWithError("gbak -c failed");
        });
    Record(state, "gbak restore", total);
}
BENCHMARK(BM_GbakRestore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Restore(benchmark::State& state) {
    const std::string target = Dir() + "/tool-restored.fdb";
    const std::string backup = Dir() + "/tool.prod.bk";
    if (!std::filesystem::exists(backup)) {
        std::string result;
        tool::BackupDatabase(Database(), Account().UserName, Account().Password, backup, false,
                             result);
    }
    double total = 0;
    for (auto _ : state)
        total += Timed([&] {
            tool::RestoreDatabase(backup, Account().UserName, Account().Password, target, nullptr);
        });
    Record(state, "restore", total);
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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

void PrintRatio(const char* what, const char* ours, const char* theirs, double target) {
    if (!gSeconds.count(ours) || !gSeconds.count(theirs) || gSeconds[theirs] <= 0) return;
    const double ratio = gSeconds[ours] / gSeconds[theirs];
    std::printf("%-34s %6.3f  (target at most %.2f: %s)\n", what, ratio, target,
                ratio <= target ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    // "--db_mb=N" is ours; the rest goes to the benchmark library.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--db_mb=", 8) == 0)
            gDatabaseMb = std::max(1L, std::strtol(argv[i] + 8, nullptr, 10));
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nDatabase of %ld MiB; ratios to gbak of the same engine:\n", gDatabaseMb);
    PrintRatio("backup + checksum / gbak -b", "backup + checksum", "gbak backup", 1.15);
    PrintRatio("restore / gbak -c", "restore", "gbak restore", 1.10);
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
    return 0;
}
