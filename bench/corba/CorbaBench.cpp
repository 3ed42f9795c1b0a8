// What the services page waits for: binding to a plug-in server's factory and
// asking for its sessions (target: under 1 ms each on loopback), and taking the
// process tables (target: under 20 ms). The session list side by side with the
// bare omniORB stub (the call alone, its answer not decoded), in pairs, at 20 and
// 2,000 sessions (target: <= 1.2x); the stand-in answers with a text it keeps
// written, so both sides time the call and the transport, not the stand-in.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "BenchPairs.h"
#include "GUIServerTypes.h"
#include "NetSupport.h"
#include "PluginServer.h"
#include "Processes.h"
#include "factory_mtdORBC.h"
#include "factory_mtdORBC_p.h"
#include "u3ProcUtils.h"

namespace {

const char* const kPluginId = "IDL:FPluginGUIEngineFactory:3.0";

using testsupport::Accepts;
using testsupport::FreePort;

// The stand-in's i-th session ("id;user info;state;log").
std::string SessionLine(int i) {
    return "user" + std::to_string(i) + ";User " + std::to_string(i) + "||Desk;Active;log of " +
           std::to_string(i);
}

// The stand-in's store of that many sessions.
void FillStore(plugin::SessionStore& store, int sessions) {
    for (int i = 0; i < sessions; ++i) {
        plugin::Session s;
        plugin::ParseSessionLine(SessionLine(i), s);
        store.Add(s);
    }
}

// One stand-in server for the whole run per session count.
struct Server {
    int port = FreePort();
    uint32_t pid = 0;
    explicit Server(int sessions = 20) {
        std::vector<std::string> args{"--port", std::to_string(port), "--service"};
        for (int i = 0; i < sessions; ++i) {
            args.push_back("--session");
            args.push_back(SessionLine(i));
        }
        pid = platform::Processes().Start(PLUGIN_SERVER_PATH, args);
        for (int i = 0; i < 500 && !Accepts(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~Server() { platform::Processes().RequestClose(pid); }
    std::string Address() const { return "inet:localhost:" + std::to_string(port); }
};

Server& TheServer(int sessions = 20) {
    static std::map<int, std::unique_ptr<Server>> servers;
    auto& s = servers[sessions];
    if (!s) s = std::make_unique<Server>(sessions);
    return *s;
}

using Clock = std::chrono::steady_clock;

// Pairs of rounds of session-list calls on one bound factory: the bare stub's call (the answer
// is taken as the stub gives it and its length read) and the client's (call and decoding into
// records). The two take turns at going first, so that neither always finds the caches and the
// server's state as the other left them.
void BM_SessionListBesideBareStub(benchmark::State& state) {
    const int sessions = static_cast<int>(state.range(0));
    const std::string address = TheServer(sessions).Address();
    tool::TmtdORBFactory factory(kPluginId, address);
    CORBA::Object_var bound =
        tool::BindOnce(tool::Orb(), tool::AddressToCorbaloc(address), kPluginId);
    GUIServer::FGUIEngineFactory_var bare = tool::NarrowFGUIEngineFactory(bound);
    if (!factory.HasFactory() || CORBA::is_nil(bare)) {
        state.SkipWithError("no factory");
        return;
    }
    const int calls = sessions > 100 ? 20 : 500;
    // Seconds a call of each side.
    auto stubRound = [&] {
        const Clock::time_point t0 = Clock::now();
        size_t length = 0;
        for (int i = 0; i < calls; ++i) {
            CORBA::String_var answer = bare->GetServerUsersInfo();
            length += std::strlen(answer.in());
        }
        const Clock::time_point t1 = Clock::now();
        return length == 0 ? -1.0 : std::chrono::duration<double>(t1 - t0).count() / calls;
    };
    auto ourRound = [&] {
        const Clock::time_point t0 = Clock::now();
        int count = 0;
        for (int i = 0; i < calls; ++i) {
            tool::Te3ServerUsersInfo list;
            factory.GetServerUsersInfo(list, "Bench");
            count += list.Count();
        }
        const Clock::time_point t1 = Clock::now();
        return count != calls * sessions ? -1.0
                                         : std::chrono::duration<double>(t1 - t0).count() / calls;
    };
    // One call of each before the pairs: the connection is up and the server's answer written.
    CORBA::String_var(bare->GetServerUsersInfo());
    tool::Te3ServerUsersInfo warm;
    factory.GetServerUsersInfo(warm, "Bench");
    benchpairs::TPairs pairs;
    bool stubFirst = true;
    for (auto _ : state) {
        double stub = 0, ours = 0;
        if (stubFirst) {
            stub = stubRound();
            ours = ourRound();
        } else {
            ours = ourRound();
            stub = stubRound();
        }
        stubFirst = !stubFirst;
        if (stub < 0 || ours < 0) {
            state.SkipWithError("unexpected session count");
            return;
        }
        pairs.Add(ours, stub);
        state.SetIterationTime(ours);
    }
    pairs.Report(state, "session list, " + std::to_string(sessions) + " sessions", "bare_stub");
}
BENCHMARK(BM_SessionListBesideBareStub)
    ->Arg(20)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(7);

// The decoding alone, of the text the stand-in answers with for that many sessions.
void BM_ParseSessionList(benchmark::State& state) {
    plugin::SessionStore store;
    FillStore(store, static_cast<int>(state.range(0)));
    const std::string text = store.UsersInfo();
    for (auto _ : state) {
        tool::Te3ServerUsersInfo list;
        tool::ParseServerUsersInfo(list, text, "Bench", kPluginId, "inet:localhost:1");
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseSessionList)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The stand-in's own share of each call of the pairs above: writing its answer.
void BM_StandInAnswer(benchmark::State& state) {
    plugin::SessionStore store;
    FillStore(store, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(store.UsersInfo().size());
}
BENCHMARK(BM_StandInAnswer)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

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
