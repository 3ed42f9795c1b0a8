// The data-list grid with a list of 100,000 rows served by a real data list of the server half:
// scrolling one page (request, reply, cache, paint), painting a visible page of 50 rows by 10
// columns, and the memory of the row cache after scrolling the whole list.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <fstream>
#include <stdexcept>

#include "OffscreenScreen.h"
#include "TestSupport.h"
#include "e3ClientForm.h"
#include "e3DLDrawGrid.h"
#include "g3Client.h"
#include "g3ClientPaths.h"
#include "g3ClientSender.h"
#include "g3DataList.h"
#include "g3EventList.h"
#include "g3Serv.h"
#include "g3TextForm.h"
#include "u3Logger.h"
#include "u3Utils.h"
#include "vclPeer.h"

namespace {

constexpr int kRows = 100'000;
constexpr int kCols = 10;

// Journal-like rows: a number, a date, a user and a message per row.
class TJournal : public g3::TDGDataListServer {
public:
    using TDGDataListServer::TDGDataListServer;
    // The row count is fixed at 100,000, whatever the cells hold.
    std::int32_t RowCount() const override { return kRows; }
    void DrawCell(std::int32_t col, std::int32_t row, int&, int&, int&,
                  std::string& text) override {
        switch (col) {
            case 0:
                // Row numbers are shown 1-based, so row 0 reads "1".
                text = std::to_string(row + 1);
                break;
            case 1:
                text = "12.12.2026 17:53";
                break;
            case 2:
                text = "admin";
                break;
            default:
                text = "entry " + std::to_string(row) + " field " + std::to_string(col);
        }
    }
    // Sends the column count, the row count and each column's title and wrap flag as outputs, then
    // _ReDrawSize after the column settings.
    void InitGrid() override {
        auto& s = Session();
        s.SetOutput("FormJournal.grdJournal.TitleVisible", "1");
        s.SetOutput("FormJournal.grdJournal.ColCount", kCols);
        s.SetOutput("FormJournal.grdJournal._RowCount", kRows);
        s.SetOutput("FormJournal.grdJournal.RowSelect", "1");
        for (int c = 0; c < kCols; ++c) {
            const std::string col = "FormJournal.grdJournal.Columns[" + std::to_string(c) + "].";
            s.SetOutput(col + "Title.Caption", "Column " + std::to_string(c));
            s.SetOutput(col + "WordWrap", "0");
        }
        s.SetOutput("FormJournal.grdJournal._ReDrawSize", "");
    }
};

// Each token of the text form goes on its own line ending in CRLF. It describes a 1000 × 1040
// client form holding a 960 × 1000 grid with no fixed columns.
std::string GridForm() {
    const char* lines[] = {"{",         "[",
                           "ClassName", "Te3_ClientForm",
                           "Parent",    "snil",
                           "Name",      "FormJournal",
                           "Width",     "1000",
                           "Height",    "1040",
                           "]",         "[",
                           "ClassName", "Te3_DLDrawGrid",
                           "Parent",    "FormJournal",
                           "Name",      "grdJournal",
                           "Width",     "960",
                           "Height",    "1000",
                           "FixedCols", "0",
                           "]",         "}",
                           ";",         "{",
                           "}",         ";",
                           "{",         "}"};
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

struct TEnv {
    // The order matters: server application, session, client bound to that session, event list,
    // init event, form loaded and made current, grid looked up, and only then binding. Binding
    // goes through the F_Open event sent by the client.
    TEnv() {
        Root = testsupport::MakeTempDir("e3gridbench");
        if (Root.empty()) throw std::runtime_error("cannot make a temporary folder");
        mkdir((Root + "/bin").c_str(), 0700);
        mkdir((Root + "/config").c_str(), 0700);
        u3::SetExeFileName(Root + "/bin/e3admin");
        u3::AppLogger().SetFileName(Root + "/bin/e3admin_ext.log");
        App = std::make_unique<g3::TServerApplication>();
        g3::SetServerApplication(App.get());
        Session = std::make_unique<g3::TServerUser>();
        // Client and Events are raw pointers owned here. The destructor clears the global pointers
        // before deleting them.
        Client = new e3::TClient("KYVGUIEngine", Session.get());
        e3::SetClient(Client);
        Events = new e3::TEventList(nullptr);
        e3::SetEventList(Events);
        g3::TMemoryTextStream init;
        init.SetText("{\r\n;\r\n}");
        Session->ExecuteEvent("Client.OnClientInit", &init);
        g3::TMemoryTextStream s(GridForm());
        Form = vcl::As<e3::Te3_ClientForm>(e3::LoadTextForm(s));
        if (!Form) throw std::runtime_error("the grid form did not load");
        Client->SetCurrentForm(Form);
        Grid = vcl::As<e3::Te3_DLDrawGrid>(e3::FindComponentByName(Form, "grdJournal"));
        List = std::make_unique<TJournal>(*Session);
        // When the client sends F_Open, this procedure adds the journal list as "sdgJournal" and
        // sets the grid's DataList output. The check at the end of the constructor confirms that
        // this bound the grid.
        Session->RegisterProcedure("F_Open", [this](g3::TServerUser& u) {
            u.AddDGDataListServer("sdgJournal", List.get());
            u.SetOutput("FormJournal.grdJournal.DataList", "sdgJournal");
        });
        auto open = e3::TClientSender::CreateNamed("F_Open");
        open->BuildMessage();
        open->SendEvent();
        if (!Grid || !Grid->DataList()) throw std::runtime_error("the grid is not bound");
        // The image matches the grid's client area, so painting needs no window.
        Image = QImage(Grid->ClientWidth(), Grid->ClientHeight(), QImage::Format_RGB32);
    }
    ~TEnv() {
        // The grid is unbound first. Then the application's components, the client and the event
        // list go, then the list before the session it was built on, and the session before the
        // application.
        Grid->SetDataList(nullptr);
        while (vcl::Application().ComponentCount() > 0) delete vcl::Application().Components(0);
        e3::SetClient(nullptr);
        delete Client;
        e3::SetEventList(nullptr);
        delete Events;
        List.reset();
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
        testsupport::RemoveTree(Root);
    }
    void Paint() {
        QPainter p(&Image);
        Grid->PaintClient(p);
    }
    std::string Root;
    std::unique_ptr<g3::TServerApplication> App;
    std::unique_ptr<g3::TServerUser> Session;
    e3::TClient* Client;
    e3::TEventList* Events;
    e3::Te3_ClientForm* Form = nullptr;
    e3::Te3_DLDrawGrid* Grid = nullptr;
    std::unique_ptr<TJournal> List;
    QImage Image;
};

// Resident memory of the process in bytes.
size_t ResidentBytes() {
    std::ifstream f("/proc/self/statm");
    size_t pages = 0, resident = 0;
    f >> pages >> resident;
    // The second field of statm is the resident page count, counted here as pages of 4096 bytes.
    return resident * 4096;
}

// One page further down the list: the rows are asked for, cut into the cache and painted.
void BM_ScrollOnePage(benchmark::State& state) {
    TEnv env;
    // At least 1, so top always advances even when no row is visible.
    const int page = std::max(1, env.Grid->VisibleRowCount());
    int top = 1;
    for (auto _ : state) {
        top += page;
        // With a 50-row page, tops run 1, 51, 101 and so on, and wrap once top passes 99,950.
        // InvalidateRows(0, -1) is called then with timing paused, so the reset is not counted.
        if (top > kRows - page) {
            state.PauseTiming();
            top = 1;
            env.Grid->DataList()->InvalidateRows(0, -1);
            state.ResumeTiming();
        }
        env.Grid->SetTopRow(top);
        // The view is prepared for the new top row before painting, so each timed step covers the
        // request, the cache and the paint.
        env.Grid->PrepareView();
        env.Paint();
    }
    state.counters["rows_per_page"] = page;
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMillisecond);

// A visible page of 50 rows by 10 columns painted from the cache.
void BM_PaintPage50x10(benchmark::State& state) {
    TEnv env;
    // Prepared once outside the loop, so the loop times painting of already cached rows only.
    env.Grid->SetTopRow(5000);
    env.Grid->PrepareView();
    for (auto _ : state) env.Paint();
    state.counters["visible_rows"] = env.Grid->VisibleRowCount();
    state.counters["columns"] = env.Grid->ColCount();
}
BENCHMARK(BM_PaintPage50x10)->Unit(benchmark::kMillisecond);

// The whole list scrolled end to end: the cache keeps every row; its memory against the bytes
// of the cached row texts.
void BM_CacheMemoryEndToEnd(benchmark::State& state) {
    for (auto _ : state) {
        // The environment is built inside the single iteration, and the first reading is taken
        // after setup. With a 50-row page, the scroll takes 2,000 steps.
        TEnv env;
        size_t before = ResidentBytes();
        const int page = std::max(1, env.Grid->VisibleRowCount());
        for (int top = 1; top <= kRows; top += page) {
            env.Grid->SetTopRow(top);
            env.Grid->PrepareView();
        }
        size_t after = ResidentBytes();
        auto* list = env.Grid->DataList();
        const double texts = static_cast<double>(list->CachedBytes());
        state.counters["cached_rows"] = list->CachedRowCount();
        state.counters["text_bytes"] = texts;
        state.counters["cache_bytes"] = static_cast<double>(list->CacheMemory());
        state.counters["cache_ratio"] = list->CacheMemory() / texts;
        // Both readings are size_t, so a fall in RSS would wrap around when subtracted. The growth
        // is clamped to 0 instead.
        state.counters["rss_growth_ratio"] = (after > before ? after - before : 0) / texts;
    }
}
BENCHMARK(BM_CacheMemoryEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen screen is chosen before the Qt application exists. The client classes are
    // registered before any TEnv loads a form naming Te3_ClientForm and Te3_DLDrawGrid.
    testsupport::UseOffscreenScreen();
    vcl::TQApplication app(argc, argv);
    e3::RegisterClientClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
