// What export and import wait for, side by side with the programs an administrator would use
// instead: packing an application into its archive against the system's `zip -9` over the same
// files, and unpacking it against `unzip`, at 50 files of 1 MiB, 500 of 100 KiB and 2,000 of
// 4 KiB. Target: at most 1.1 times the system program (median of the pairs) in every row, and at
// most 1.0 times for the whole processes of 2,000 small entries. Each benchmark runs its own work
// and the system program in turn, pair after pair (which goes first alternates, so that neither
// always finds the caches the other left), and prints every pair with its ratio; the counters
// give the medians (ours_ms, zip_ms or unzip_ms) and ratio_median, ratio_min and ratio_max. Both
// unpackers leave the files in the cache (the tool unpacks only into scratch folders). Memory
// stays bounded by the copy buffers.
//
// Each comparison runs twice: in this process (the tool's work alone), and as whole processes,
// where this program is started again to pack or unpack once ("--pack <zip> <file>...",
// "--unpack <zip> <folder>") beside the system program's process, as an administrator waits for
// either: the rows named "process".
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPairs.h"
#include "LibExchange.h"
#include "Processes.h"
#include "TestSupport.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace {

class Application {
public:
    Application(int files, int fileBytes) : FRoot(testsupport::MakeTempDir("e3xbench")) {
        std::filesystem::create_directories(FRoot + "/work");
        std::filesystem::create_directories(FRoot + "/out");
        // Half-compressible content, as scanned attachments and PDF files are.
        std::string data(static_cast<size_t>(fileBytes), '\0');
        std::uint32_t seed = 12345;
        for (int f = 0; f < files; ++f) {
            for (int i = 0; i < fileBytes; ++i) {
                seed = seed * 1103515245u + 12345u;
                data[static_cast<size_t>(i)] =
                    i % 2 ? static_cast<char>(seed >> 24) : static_cast<char>(i / 64);
            }
            const std::string name = FRoot + "/work/att" + std::to_string(f) + ".pdf";
            testsupport::WriteAll(name, data);
            FFiles.push_back(name);
        }
    }
    ~Application() { testsupport::RemoveTree(FRoot); }
    const std::string& Root() const { return FRoot; }
    const std::vector<std::string>& Files() const { return FFiles; }

private:
    std::string FRoot;
    std::vector<std::string> FFiles;
};

// The processor time (user and system) of this process, or of its children that have ended.
double CpuSeconds(int who) {
    struct rusage u {};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The wall time of `f`, and in `cpu` the processor time it cost (`who` says whose).
double Seconds(const std::function<void()>& f, int who, double& cpu) {
    const double c0 = CpuSeconds(who);
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu = CpuSeconds(who) - c0;
    return wall;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// This program, started again for the whole-process rows.
std::string& Self() {
    static std::string self;
    return self;
}

void Run(const std::string& program, const std::vector<std::string>& args) {
    platform::Processes().Wait(platform::Processes().Start(program, args));
}

void Pack(const Application& app, const std::string& zip) {
    u3::TZipWriter w(zip);
    for (const std::string& f : app.Files()) w.AddFile(u3::ExtractFileName(f), f, 9);
    w.Close();
}

// Runs `ours` and `system` in turn for every iteration, `between` before each, and reports the
// pairs under `title`. Manual time: ours. On a busy machine the wall times follow the load more
// than the work: the counter cpu_ratio_median gives the median ratio of the processor times
// (user and system) of each pair as well, the program's own against the system program's.
// `oursWho`: RUSAGE_CHILDREN where ours runs as a process of its own.
void Pairs(benchmark::State& state, const std::string& title, const std::string& systemName,
           const std::function<void()>& ours, const std::function<void()>& system,
           const std::function<void()>& between, int oursWho = RUSAGE_SELF) {
    benchpairs::TPairs pairs;
    std::vector<double> cpuRatios;
    bool systemFirst = false;
    for (auto _ : state) {
        double o = 0, s = 0, oCpu = 0, sCpu = 0;
        between();
        if (systemFirst) {
            s = Seconds(system, RUSAGE_CHILDREN, sCpu);
            between();
        }
        o = Seconds(ours, oursWho, oCpu);
        if (!systemFirst) {
            between();
            s = Seconds(system, RUSAGE_CHILDREN, sCpu);
        }
        systemFirst = !systemFirst;
        pairs.Add(o, s);
        if (sCpu > 0) cpuRatios.push_back(oCpu / sCpu);
        state.SetIterationTime(o);
    }
    pairs.Report(state, title, systemName);
    if (!cpuRatios.empty()) state.counters["cpu_ratio_median"] = Median(cpuRatios);
}

std::string Shape(const benchmark::State& state) {
    return std::to_string(state.range(0)) + " x " + std::to_string(state.range(1) >> 10) + " KiB";
}

// `process`: ours runs as a process of its own (this program with "--pack").
void ExportPairs(benchmark::State& state, bool process) {
    Application app(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string ours = app.Root() + "/ours.zip", sys = app.Root() + "/sys.zip";
    std::vector<std::string> args{"-q", "-9", "-j", sys};
    args.insert(args.end(), app.Files().begin(), app.Files().end());
    std::vector<std::string> oursArgs{"--pack", ours};
    oursArgs.insert(oursArgs.end(), app.Files().begin(), app.Files().end());
    Pairs(
        state,
        "export " + Shape(state) + (process ? " (process)" : "") + " against zip -9", "zip",
        [&] {
            if (process)
                Run(Self(), oursArgs);
            else
                Pack(app, ours);
        },
        [&] { Run("/usr/bin/zip", args); }, [&] { std::filesystem::remove(sys); },
        process ? RUSAGE_CHILDREN : RUSAGE_SELF);
}

void ImportPairs(benchmark::State& state, bool process) {
    Application app(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string zip = app.Root() + "/app.zip";
    Pack(app, zip);
    const std::string out = app.Root() + "/out";
    Pairs(
        state, "import " + Shape(state) + (process ? " (process)" : "") + " against unzip",
        "unzip",
        [&] {
            if (process)
                Run(Self(), {"--unpack", zip, out});
            else
                tool::UnpackArchive(zip, out);
        },
        [&] { Run("/usr/bin/unzip", {"-q", "-o", "-j", zip, "-d", out}); },
        [&] { tool::EmptyFolder(out); }, process ? RUSAGE_CHILDREN : RUSAGE_SELF);
}

void BM_ExportArchive(benchmark::State& state) {
    ExportPairs(state, false);
}
void BM_ExportArchiveProcess(benchmark::State& state) {
    ExportPairs(state, true);
}
void BM_ImportUnpack(benchmark::State& state) {
    ImportPairs(state, false);
}
void BM_ImportUnpackProcess(benchmark::State& state) {
    ImportPairs(state, true);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({50, 1 << 20})->Args({500, 100 << 10})->Args({2000, 4 << 10});
}
BENCHMARK(BM_ExportArchive)
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(BM_ExportArchiveProcess)
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(BM_ImportUnpack)
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);
BENCHMARK(BM_ImportUnpackProcess)
    ->Apply(Sizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);

// One packing or unpacking as a process of its own (the whole-process rows); 0 when done.
int RunOnce(int argc, char** argv) {
    const std::string mode = argv[1];
    try {
        if (mode == "--pack" && argc >= 3) {
            u3::TZipWriter w(argv[2]);
            for (int i = 3; i < argc; ++i) w.AddFile(u3::ExtractFileName(argv[i]), argv[i], 9);
            w.Close();
            return 0;
        }
        if (mode == "--unpack" && argc == 4) {
            tool::UnpackArchive(argv[2], argv[3]);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::string(argv[1]) == "--pack" || std::string(argv[1]) == "--unpack"))
        return RunOnce(argc, argv);
    char self[PATH_MAX];
    if (::realpath("/proc/self/exe", self)) Self() = self;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
