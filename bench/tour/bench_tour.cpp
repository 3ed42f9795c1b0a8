// The whole tour of the tool: the administrator's eight journeys of the end-to-end suite, one
// after another on a fresh demo installation, in this process on the offscreen platform (the
// program runs in process, as the suite runs it). Figures:
//   tour_s        wall time of the journeys (screenshots included, the demo's making not);
//   pauses_s      the program's fixed pauses and poll waits (through the process clock);
//   real_time     the tour without those pauses (target: under 60 s);
//   rss_MB        resident memory of the process after the tour (target: under 200 MB);
//   peak_rss_MB   the highest resident memory during the run.
// A journey that meets a failed check reports it on stderr and marks the run as failed.
//
//   bench_tour [--benchmark_...]
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "JourneyRunner.h"
#include "Journeys.h"
#include "OffscreenScreen.h"
#include "TestSupport.h"
#include "e3ProgramRegister.h"
#include "u3Clock.h"
#include "vclPeer.h"

namespace {

using Steady = std::chrono::steady_clock;

// The system clock, counting the time spent in its pauses.
class TCountingClock : public u3::TClock {
public:
    u3::TDateTime Now() override { return FReal.Now(); }
    std::uint64_t TickMs() override { return FReal.TickMs(); }
    void Sleep(std::uint32_t ms) override {
        const auto start = Steady::now();
        FReal.Sleep(ms);
        FSleptUs +=
            std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start).count();
    }
    double SleptSeconds() const { return FSleptUs.load() / 1e6; }

private:
    u3::TSystemClock FReal;
    std::atomic<long long> FSleptUs{0};
};

// A "<name>: <n> kB" line of /proc/self/status, in MB.
double StatusMB(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
    return -1;
}

void BM_WholeTour(benchmark::State& state) {
    for (auto _ : state) {
        testsupport::TempDir folder("e3tour");
        auto demo = e2e::MakeDemo(folder / "demo", "demo-admin");
        if (!demo->Made()) {
            state.SkipWithError("make-demo failed");
            return;
        }
        e2e::TJourneyRun run;
        run.Root = demo->Root();
        run.Demo = demo.get();
        run.Shots = folder / "screens";
        TCountingClock clock;
        u3::TClockGuard guard(clock);
        struct TStep {
            const char* Name;
            void (*Run)(const e2e::TJourneyRun&);
        };
        // The suite's order (each journey leaves the installation as the next expects it).
        const TStep steps[] = {
            {"history", e2e::HistoryJourney},  {"language", e2e::LanguageJourney},
            {"servers", e2e::ServersJourney},  {"sessions", e2e::SessionsJourney},
            {"locks", e2e::RecordLockJourney}, {"exchange", e2e::ExchangeJourney},
            {"backup", e2e::BackupJourney},    {"settings", e2e::SettingsJourney}};
        const auto start = Steady::now();
        for (const TStep& step : steps) {
            const auto t = Steady::now();
            step.Run(run);
            state.counters[std::string(step.Name) + "_s"] =
                std::chrono::duration<double>(Steady::now() - t).count();
        }
        const double tour = std::chrono::duration<double>(Steady::now() - start).count();
        state.SetIterationTime(tour - clock.SleptSeconds());
        state.counters["tour_s"] = tour;
        state.counters["pauses_s"] = clock.SleptSeconds();
        state.counters["rss_MB"] = StatusMB("VmRSS");
        state.counters["peak_rss_MB"] = StatusMB("VmHWM");
        if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed())
            state.SkipWithError("a journey failed (see stderr)");
    }
}
BENCHMARK(BM_WholeTour)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    testsupport::UseOffscreenScreen();
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    e2e::Runner().Name = e2e::RunnerName("bench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
