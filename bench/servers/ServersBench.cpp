// What the services and sessions pages wait for: building the list of 20 installed servers, all
// running, with their process tables and session counts (target: under 100 ms beyond the fixed
// 250 ms pause, which a clock that does not sleep leaves out here), and listing 1,000 sessions of
// a running server into the sessions grid (target: under 50 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LibServices.h"
#include "LibUsers.h"
#include "NetSupport.h"
#include "Processes.h"
#include "TestSupport.h"
#include "g3Serv.h"
#include "u3Clock.h"
#include "u3Logger.h"
#include "u3ProcUtils.h"
#include "u3Utils.h"

namespace {

// A clock whose pauses return at once, so that only the work is measured.
class TNoPauseClock : public u3::TSystemClock {
public:
    // Returns at once, whatever pause is requested, so the fixed waits in the code under test cost
    // nothing.
    void Sleep(std::uint32_t) override {}
};

// An installation with `servers` running stand-in servers, each holding `sessions` sessions.
class Installation {
public:
    // Builds a scratch tree: the tool's config names suite.ini, which lists each server's own ini.
    // Each server is a copy of the plug-in server binary with its own free port and its own
    // sessions file, started as a process.
    Installation(int servers, int sessions) : FRoot(testsupport::MakeTempDir("e3bench")) {
        namespace fs = std::filesystem;
        fs::create_directories(FRoot + "/bin");
        fs::create_directories(FRoot + "/config");
        u3::SetExeFileName(FRoot + "/bin/e3admin");
        u3::AppLogger().SetFileName(FRoot + "/bin/e3admin_ext.log");
        const std::string suite = FRoot + "/suite.ini";
        testsupport::WriteAll(FRoot + "/config/e3admin.conf",
                              "[Location]\r\nFMConfigFile=" + suite + "\r\n");
        u3::TIniFile suiteIni(suite);
        for (int i = 0; i < servers; ++i) {
            const std::string name = "Server" + std::to_string(i);
            const std::string dir = FRoot + "/srv/" + name;
            fs::create_directories(dir);
            const std::string exe = dir + "/" + name;
            fs::copy_file(PLUGIN_SERVER_PATH, exe);
            const int port = testsupport::FreePort();
            u3::TIniFile ini(exe + ".ini");
            ini.WriteString("General", "CorbaPort", std::to_string(port));
            ini.WriteString("General", "Application Name", name);
            ini.WriteString("General", "Activated", "1");
            ini.WriteString("Location", "ExeName", exe);
            ini.UpdateFile();
            std::string lines;
            for (int s = 0; s < sessions; ++s)
                lines +=
                    std::to_string(s + 1) + ";User " + std::to_string(s) + "||Desk;Active;log\n";
            testsupport::WriteAll(exe + ".sessions", lines);
            suiteIni.WriteString("eVUK Applications", name, exe + ".ini");
            FPids.push_back(platform::Processes().Start(exe, {"/a", "/q"}));
            FPorts.push_back(port);
        }
        suiteIni.UpdateFile();
        // Waits for every port to accept, with at most 500 tries of 20 ms (about 10 s) per port. A
        // server that never answers is not reported here; it shows only as a failed check in the
        // benchmark.
        for (int port : FPorts)
            for (int t = 0; t < 500 && !testsupport::Accepts(port); ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FApp = std::make_unique<g3::TServerApplication>();
        g3::SetServerApplication(FApp.get());
        FSession = std::make_unique<g3::TServerUser>();
    }
    ~Installation() {
        FSession.reset();
        g3::SetServerApplication(nullptr);
        FApp.reset();
        // All servers are asked to close before any is waited for, so they stop side by side
        // rather than one after another.
        for (auto pid : FPids) platform::Processes().RequestClose(pid);
        for (auto pid : FPids) platform::Processes().Wait(pid);
        testsupport::RemoveTree(FRoot);
    }
    g3::TServerUser& Session() { return *FSession; }

private:
    std::string FRoot;
    std::vector<std::uint32_t> FPids;
    std::vector<int> FPorts;
    std::unique_ptr<g3::TServerApplication> FApp;
    std::unique_ptr<g3::TServerUser> FSession;
};

void BM_BuildServerListOf20WithSessionCounts(benchmark::State& state) {
    Installation inst(20, 5);
    TNoPauseClock clock;
    u3::TClockGuard guard(clock);
    u3::TStringList serverList;
    // The server list is read once before the loop, so only building it is timed.
    tool::ReadServerList(serverList);
    for (auto _ : state) {
        tool::Te3ServerList servers;
        tool::BuildServerList(servers, serverList, true);
        // Checks the size of the list and, for the last server only, the session count that the
        // constructor wrote, which is five.
        if (servers.size() != 20 || servers.back()->SessionCount != 5)
            state.SkipWithError("unexpected server list");
        benchmark::DoNotOptimize(servers.data());
        // Clearing the session's queued outputs with the clock stopped keeps them from piling up
        // across rounds, without adding the cleanup to the time.
        state.PauseTiming();
        inst.Session().Outputs().Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildServerListOf20WithSessionCounts)->Unit(benchmark::kMillisecond);

void BM_ListThousandSessions(benchmark::State& state) {
    Installation inst(1, 1000);
    TNoPauseClock clock;
    u3::TClockGuard guard(clock);
    tool::TUsersDataList list(inst.Session());
    for (auto _ : state) {
        list.Refresh();
        // Requests every row from position 0, so each timed round covers fetching the rows as well
        // as the refresh.
        list.GetData(0, list.Count(), 4);
        if (list.Count() != 1000) state.SkipWithError("unexpected session count");
        state.PauseTiming();
        inst.Session().Outputs().Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListThousandSessions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
