// What export and import wait for, side by side with the programs an administrator would use
// instead: packing an application into its archive (target: at most 1.1 times the system's
// `zip -9` over the same files) and unpacking it (target: at most 1.2 times `unzip`), at 50
// files of 1 MiB, 500 of 100 KiB and 2,000 of 4 KiB. Each benchmark runs its own work and the
// system program in turn, pair after pair, and reports the system program's mean time as
// "system_s" and the ratios of the pairs as "ratio" (median), "ratio_min" and "ratio_max".
// Both unpackers leave the files in the cache (the tool unpacks only into scratch folders).
// Memory stays bounded by the copy buffers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Run(const std::string& program, const std::vector<std::string>& args) {
    platform::Processes().Wait(platform::Processes().Start(program, args));
}

void Pack(const Application& app, const std::string& zip) {
    u3::TZipWriter w(zip);
    for (const std::string& f : app.Files()) w.AddFile(u3::ExtractFileName(f), f, 9);
    w.Close();
}

// Runs `ours` and `system` in turn for every iteration and reports the pairs' ratios.
void Pairs(benchmark::State& state, const std::function<void()>& ours,
           const std::function<void()>& system, const std::function<void()>& between) {
    std::vector<double> ratios;
    double systemTotal = 0;
    for (auto _ : state) {
        const double o = Seconds(ours);
        state.PauseTiming();
        between();
        const double s = Seconds(system);
        between();
        systemTotal += s;
        ratios.push_back(o / s);
        state.ResumeTiming();
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["system_s"] = systemTotal / static_cast<double>(ratios.size());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
}

void BM_ExportArchive(benchmark::State& state) {
    Application app(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string ours = app.Root() + "/ours.zip", sys = app.Root() + "/sys.zip";
    std::vector<std::string> args{"-q", "-9", "-j", sys};
    args.insert(args.end(), app.Files().begin(), app.Files().end());
    Pairs(
        state, [&] { Pack(app, ours); }, [&] { Run("/usr/bin/zip", args); },
        [&] { std::filesystem::remove(sys); });
}

void BM_ImportUnpack(benchmark::State& state) {
    Application app(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string zip = app.Root() + "/app.zip";
    Pack(app, zip);
    const std::string out = app.Root() + "/out";
    Pairs(
        state, [&] { tool::UnpackArchive(zip, out); },
        [&] {
            Run("/usr/bin/unzip", {"-q", "-o", "-j", zip, "-d", out});
        },
        [&] { tool::EmptyFolder(out); });
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({50, 1 << 20})->Args({500, 100 << 10})->Args({2000, 4 << 10});
}
BENCHMARK(BM_ExportArchive)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportUnpack)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
