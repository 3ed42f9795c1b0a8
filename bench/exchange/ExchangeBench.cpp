// What export and import wait for: packing an application of 50 files of 1 MiB into its archive
// (target: at most 1.2 times the system's zip at the same level over the same files) and
// unpacking it (target: at most 1.2 times unzip). Each benchmark reports the time of the system
// program over the same files as "system_s" beside its own, and "ratio". Memory stays bounded by
// the copy buffers: no file is held whole.
#include <benchmark/benchmark.h>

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

constexpr int kFiles = 50;
constexpr int kFileBytes = 1 << 20;

class Application {
public:
    Application() : FRoot(testsupport::MakeTempDir("e3xbench")) {
        std::filesystem::create_directories(FRoot + "/work");
        std::filesystem::create_directories(FRoot + "/out");
        // Half-compressible content, as scanned attachments and PDF files are.
        std::string data(kFileBytes, '\0');
        std::uint32_t seed = 12345;
        for (int f = 0; f < kFiles; ++f) {
            for (int i = 0; i < kFileBytes; ++i) {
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

void BM_ExportArchive(benchmark::State& state) {
    Application app;
    const std::string ours = app.Root() + "/ours.zip", sys = app.Root() + "/sys.zip";
    double oursTotal = 0, sysTotal = 0;
    for (auto _ : state) {
        oursTotal += Seconds([&] { Pack(app, ours); });
        state.PauseTiming();
        std::filesystem::remove(sys);
        std::vector<std::string> args{"-q", "-9", "-j", sys};
        args.insert(args.end(), app.Files().begin(), app.Files().end());
        sysTotal += Seconds([&] { Run("/usr/bin/zip", args); });
        state.ResumeTiming();
    }
    state.counters["system_s"] = sysTotal / static_cast<double>(state.iterations());
    state.counters["ratio"] = oursTotal / sysTotal;
}
BENCHMARK(BM_ExportArchive)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportUnpack(benchmark::State& state) {
    Application app;
    const std::string zip = app.Root() + "/app.zip";
    Pack(app, zip);
    const std::string out = app.Root() + "/out";
    double oursTotal = 0, sysTotal = 0;
    for (auto _ : state) {
        oursTotal += Seconds([&] { tool::UnpackArchive(zip, out); });
        state.PauseTiming();
        tool::EmptyFolder(out);
        sysTotal += Seconds([&] { Run("/usr/bin/unzip", {"-q", "-o", "-j", zip, "-d", out}); });
        tool::EmptyFolder(out);
        state.ResumeTiming();
    }
    state.counters["system_s"] = sysTotal / static_cast<double>(state.iterations());
    state.counters["ratio"] = oursTotal / sysTotal;
}
BENCHMARK(BM_ImportUnpack)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
