// Engine figures: one event round trip, a grid page, and the memory of a long session.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "FakeClient.h"
#include "TestSupport.h"
#include "g3DataList.h"
#include "g3Serv.h"
#include "g3Stream.h"
#include "u3Logger.h"
#include "u3Utils.h"

namespace {

// An event of the backup form's button, as the client half sends it.
std::string Message(const g3test::TInputs& inputs) {
    return g3test::BuildEventMessage("spbBackup", inputs);
}

// A temporary installation with one application and one initialised session.
struct TInstallation {
    // The session is destroyed before the application; the destructor keeps that order.
    std::string Root;
    std::unique_ptr<g3::TServerApplication> App;
    std::unique_ptr<g3::TServerUser> Session;

    // The exe name and log file are placed under Root/bin, so files derived from them stay inside
    // the temporary folder. The application is registered globally before the session is made, and
    // the session receives the client's init event with the local address and user "a".
    TInstallation() {
        Root = testsupport::MakeTempDir("g3bench");
        if (Root.empty()) throw std::runtime_error("mkdtemp");
        mkdir((Root + "/bin").c_str(), 0700);
        u3::SetExeFileName(Root + "/bin/e3admin");
        u3::AppLogger().SetFileName(Root + "/bin/e3admin_ext.log");
        App = std::make_unique<g3::TServerApplication>();
        g3::SetServerApplication(App.get());
        Session = std::make_unique<g3::TServerUser>();
        Session->IExecuteEvent(
            0, "", "", "Client.OnClientInit",
            Message({{"IPAddress", g3::GetLocalAddress()}, {"WinUserName", "a"}}));
    }
    // Teardown reverses construction: session, then the global application pointer, then the
    // application, and last the folder.
    ~TInstallation() {
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
        u3::DeleteDirectory(Root, true);
    }
};

class TPageGrid : public g3::TDGDataListServer {
public:
    using TDGDataListServer::TDGDataListServer;
    // Every cell gets a text of its row and column: column 3 of row 14 gives "Row 14 column 3".
    // Column 0 also sets the font, and rows divisible by 7 set the background.
    void DrawCell(std::int32_t col, std::int32_t row, int& span, int& font, int& background,
                  std::string& text) override {
        text = "Row " + std::to_string(row) + " column " + std::to_string(col);
        if (col == 0) font = 255;
        if (row % 7 == 0) background = 0xEEEEEE;
    }
};

long RssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void RegisterBackupHandler(g3::TServerUser& s) {
    // With kBackupMessage the label caption becomes "/var/backups/e3 demo". The handler also
    // disables the button and asks the client to call back FormLog_Backup.
    s.RegisterProcedure("FormBackup_spbBackup_OnClick", [](g3::TServerUser& u) {
        std::string dir = u.GetInputString("FormBackup.edtDir.Text");
        bool demo = u.GetInputBoolean("FormBackup.rbDemo.Checked");
        u.SetOutput("FormBackup.lblInfo.Caption", dir + (demo ? " demo" : " production"));
        u.SetOutput("FormBackup.spbBackup.Enabled", false);
        u.SetOutput("Client._Callback", g3::TVariant{"FormLog_Backup", 0});
    });
}

// Built once at static initialisation and reused by every iteration, so building the message is
// never timed.
const std::string kBackupMessage = Message({{"FormBackup.edtDir.Text", "/var/backups/e3"},
                                            {"FormBackup.rbDemo.Checked", "1"},
                                            {"FormBackup.rbProd.Checked", "0"}});

}  // namespace

static void BM_EventRoundTrip(benchmark::State& state) {
    TInstallation inst;
    RegisterBackupHandler(*inst.Session);
    for (auto _ : state) {
        std::string reply = inst.Session->IExecuteEvent(
            0, "spbBackup", "Te3_SpeedButton", "FormBackup_spbBackup_OnClick", kBackupMessage);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_EventRoundTrip);

static void BM_GridPage1000x10(benchmark::State& state) {
    TInstallation inst;
    // The grid is registered as "sdgJournal", the name the DLS_sdgJournal_OnGetData event refers
    // to. Outputs are cleared so the first reply does not carry earlier outputs.
    TPageGrid grid(*inst.Session);
    inst.Session->AddDGDataListServer("sdgJournal", &grid);
    inst.Session->Outputs().Clear();
    // 1,000 rows by 10 columns ask DrawCell for 10,000 cells per request.
    const std::string msg = Message({{"BeginRow", "0"}, {"Count", "1000"}, {"Col", "10"}});
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string reply = inst.Session->IExecuteEvent(0, "sdgJournal", "TDGDataListClient",
                                                        "DLS_sdgJournal_OnGetData", msg);
        bytes = reply.size();
        benchmark::DoNotOptimize(reply);
    }
    // The reply size of the last iteration; every iteration sends the same request.
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GridPage1000x10)->Unit(benchmark::kMillisecond);

static void BM_SessionMemory100kEvents(benchmark::State& state) {
    TInstallation inst;
    RegisterBackupHandler(*inst.Session);
    TPageGrid grid(*inst.Session);
    inst.Session->AddDGDataListServer("g", &grid);
    // One event in ten asks for this 20 × 5 page and the rest are backup clicks: 10,000 page
    // requests and 90,000 clicks in one iteration.
    const std::string page = Message({{"BeginRow", "0"}, {"Count", "20"}, {"Col", "5"}});
    // Warm up so that allocator pools are in place before the first figure.
    for (int i = 0; i < 1000; ++i)
        inst.Session->IExecuteEvent(0, "", "", "FormBackup_spbBackup_OnClick", kBackupMessage);
    long before = RssKiB();
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            if (i % 10 == 0)
                benchmark::DoNotOptimize(
                    inst.Session->IExecuteEvent(0, "", "", "DLS_g_OnGetData", page));
            else
                benchmark::DoNotOptimize(inst.Session->IExecuteEvent(
                    0, "", "", "FormBackup_spbBackup_OnClick", kBackupMessage));
        }
    }
    long after = RssKiB();
    state.counters["rss_before_kib"] = static_cast<double>(before);
    state.counters["rss_after_kib"] = static_cast<double>(after);
    // RSS can also fall, so the growth may be negative.
    state.counters["rss_growth_kib"] = static_cast<double>(after - before);
}
BENCHMARK(BM_SessionMemory100kEvents)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
