// What the services page waits for: binding to a plug-in server's factory and
// asking for its sessions (target: under 1 ms each on loopback), and taking the
// process tables (target: under 20 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "NetSupport.h"
#include "Processes.h"
#include "factory_mtdORBC.h"
#include "u3ProcUtils.h"

namespace {

const char* const kPluginId = "IDL:FPluginGUIEngineFactory:3.0";

using testsupport::Accepts;
using testsupport::FreePort;

// One stand-in server for the whole run, with a few sessions.
struct Server {
    int port = FreePort();
    uint32_t pid = 0;
    Server() {
        std::vector<std::string> args{"--port", std::to_string(port), "--service"};
        for (int i = 0; i < 20; ++i) {
            args.push_back("--session");
            args.push_back("user" + std::to_string(i) + ";User " + std::to_string(i) +
                           "||Desk;Active;log of " + std::to_string(i));
        }
        pid = platform::Processes().Start(PLUGIN_SERVER_PATH, args);
        for (int i = 0; i < 500 && !Accepts(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~Server() { platform::Processes().RequestClose(pid); }
    std::string Address() const { return "inet:localhost:" + std::to_string(port); }
};

Server& TheServer() {
    static Server server;
    return server;
}

void BM_BindNarrowAndListSessions(benchmark::State& state) {
    const std::string address = TheServer().Address();
    for (auto _ : state) {
        tool::TmtdORBFactory factory(kPluginId, address);
        tool::Te3ServerUsersInfo list;
        factory.GetServerUsersInfo(list, "Bench");
        if (list.Count() != 20) state.SkipWithError("unexpected session count");
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_BindNarrowAndListSessions)->Unit(benchmark::kMicrosecond);

void BM_ListSessionsOnBoundFactory(benchmark::State& state) {
    tool::TmtdORBFactory factory(kPluginId, TheServer().Address());
    for (auto _ : state) {
        tool::Te3ServerUsersInfo list;
        factory.GetServerUsersInfo(list, "Bench");
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_ListSessionsOnBoundFactory)->Unit(benchmark::kMicrosecond);

void BM_ProcessTables(benchmark::State& state) {
    for (auto _ : state) {
        u3::TStringList paths, parents;
        u3::GetProcessPathList(paths);
        u3::GetProcessList(parents, 1);
        benchmark::DoNotOptimize(paths.Count() + parents.Count());
    }
}
BENCHMARK(BM_ProcessTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
