// What users wait for in the client: loading a large text form (beside Qt's own form loader
// building the same 201 widgets from a .ui file, where Qt's UiTools are installed), one click
// round trip (message built, engine called, reply applied).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QMouseEvent>
#include <chrono>
#include <stdexcept>
#ifdef E3_HAVE_UITOOLS
#include <QUiLoader>
#include <QWidget>
#endif

#include "OffscreenScreen.h"
#include "TestSupport.h"
#include "e3ClientForm.h"
#include "e3SpeedButton.h"
#include "g3Client.h"
#include "g3ClientPaths.h"
#include "g3EventList.h"
#include "g3Serv.h"
#include "g3TextForm.h"
#include "u3Logger.h"
#include "u3Utils.h"
#include "vclPeer.h"

namespace {

// Ends every line, the last one included, with CRLF, the line ending the text form stream is given
// here and in the init message of TEnv.
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// A form of 200 controls: 20 panels of 4 edits, 4 labels and 1 button each (plus the panel).
std::string LargeForm() {
    // The form text is three braced sections, each closed by ";": a header, the components as
    // bracketed name/value records, then event bindings and handlers. The form itself has Parent
    // "snil", and every panel names the form as its Parent.
    std::vector<std::string> l = {
        "{",         "Version",        "0.80",   "}",    ";",    "{",       "[",
        "ClassName", "Te3_ClientForm", "Parent", "snil", "Name", "FormBig", "Width",
        "800",       "Height",         "600",    "]"};
    // Counts labels and edits across all panels, so their names run lbl0..lbl79 and edt0..edt79
    // and stay unique in the form. Each panel adds 1 + 4 + 4 + 1 = 10 components, so 20 panels
    // give 200, and 201 with the form.
    int n = 0;
    for (int p = 0; p < 20; ++p) {
        std::string pn = "pnl" + std::to_string(p);
        l.insert(l.end(), {"[", "ClassName", "Te3_Panel", "Parent", "FormBig", "Name", pn, "Align",
                           "alTop", "Height", "30", "]"});
        for (int i = 0; i < 4; ++i) {
            std::string e = "edt" + std::to_string(n), lb = "lbl" + std::to_string(n);
            ++n;
            // Column i puts its label at Left i*190 and its edit 60 to the right, so for i = 3 the
            // label is at 570 and the edit at 630. The edit's TabOrder restarts at 0 in each
            // panel.
            l.insert(l.end(), {"[", "ClassName", "Te3_Label", "Parent", pn, "Name", lb, "Left",
                               std::to_string(i * 190), "Caption", "Label " + lb, "]"});
            l.insert(l.end(), {"[", "ClassName", "Te3_Edit", "Parent", pn, "Name", e, "Left",
                               std::to_string(i * 190 + 60), "Width", "120", "Text", "value",
                               "TabOrder", std::to_string(i), "]"});
        }
        l.insert(l.end(), {"[", "ClassName", "Te3_SpeedButton", "Parent", pn, "Name",
                           "spb" + std::to_string(p), "Caption", "Go", "]"});
    }
    // Second section: one triple per button, naming the component's event, the handler bound to it
    // and the event type.
    l.insert(l.end(), {"}", ";", "{"});
    for (int p = 0; p < 20; ++p)
        l.insert(l.end(), {"spb" + std::to_string(p) + ".OnClick",
                           "FormBig_spb" + std::to_string(p) + "_OnClick", "TNotifyEvent"});
    // Third section: each handler with a bracketed list naming edt0.Text and lbl0.Caption.
    // BM_ClickRoundTrip reads and writes these two fields.
    l.insert(l.end(), {"}", ";", "{"});
    for (int p = 0; p < 20; ++p)
        l.insert(l.end(), {"FormBig_spb" + std::to_string(p) + "_OnClick", "[", "edt0.Text",
                           "lbl0.Caption", "]"});
    l.push_back("}");
    return Join(l);
}

// Builds the client's world in dependency order: folders and the executable name first, then the
// server application and session, then the client and event list installed as globals. The
// destructor undoes this in reverse.
struct TEnv {
    TEnv() {
        Root = testsupport::MakeTempDir("e3bench");
        if (Root.empty()) throw std::runtime_error("cannot make a temporary folder");
        mkdir((Root + "/bin").c_str(), 0700);
        mkdir((Root + "/config").c_str(), 0700);
        u3::SetExeFileName(Root + "/bin/e3admin");
        u3::AppLogger().SetFileName(Root + "/bin/e3admin_ext.log");
        App = std::make_unique<g3::TServerApplication>();
        g3::SetServerApplication(App.get());
        Session = std::make_unique<g3::TServerUser>();
        Client = new e3::TClient("KYVGUIEngine", Session.get());
        e3::SetClient(Client);
        Events = new e3::TEventList(nullptr);
        e3::SetEventList(Events);
        e3::TClientSender::CreateNamed("x");  // warm-up
        g3::TMemoryTextStream init;
        // An empty message (an empty block closed by ";") sent through Client.OnClientInit, so the
        // session is initialised before any form loads.
        init.SetText("{\r\n;\r\n}");
        Session->ExecuteEvent("Client.OnClientInit", &init);
    }
    ~TEnv() {
        while (vcl::Application().ComponentCount() > 0) delete vcl::Application().Components(0);
        // Clears each global before deleting the object behind it, so nothing reached through the
        // global points at freed memory.
        e3::SetClient(nullptr);
        delete Client;
        e3::SetEventList(nullptr);
        delete Events;
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
        testsupport::RemoveTree(Root);
    }
    std::string Root;
    std::unique_ptr<g3::TServerApplication> App;
    std::unique_ptr<g3::TServerUser> Session;
    e3::TClient* Client;
    e3::TEventList* Events;
};

void BM_LoadTextForm200(benchmark::State& state) {
    TEnv env;
    const std::string text = LargeForm();
    for (auto _ : state) {
        g3::TMemoryTextStream s(text);
        vcl::TComponent* f = e3::LoadTextForm(s);
        benchmark::DoNotOptimize(f);
        // Only the load is timed; deleting the 201 components is kept out of the measurement.
        state.PauseTiming();
        delete f;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadTextForm200)->Unit(benchmark::kMillisecond);

#ifdef E3_HAVE_UITOOLS
// The same window as LargeForm for Qt's form loader: 20 frames of 4 labels, 4 line edits and a
// button, the edits' tab order, and a connection for each button where ours binds its click.
QByteArray LargeUi() {
    // Qt's form has no alTop. Each frame is placed by hand at y = p*30 with the form's 800-pixel
    // width, which matches the 30-pixel panels stacked by ours.
    std::string x = R"(<?xml version="1.0" encoding="UTF-8"?><ui version="4.0">)"
                    R"(<class>FormBig</class><widget class="QWidget" name="FormBig">)"
                    R"(<property name="geometry"><rect><x>0</x><y>0</y><width>800</width>)"
                    R"(<height>600</height></rect></property>)";
    auto rect = [](int l, int t, int w, int h) {
        return "<property name=\"geometry\"><rect><x>" + std::to_string(l) + "</x><y>" +
               std::to_string(t) + "</y><width>" + std::to_string(w) + "</width><height>" +
               std::to_string(h) + "</height></rect></property>";
    };
    auto text = [](const char* prop, const std::string& v) {
        return std::string("<property name=\"") + prop + "\"><string>" + v + "</string></property>";
    };
    std::string tabs, connections;
    int n = 0;
    for (int p = 0; p < 20; ++p) {
        std::string pn = "pnl" + std::to_string(p);
        x += "<widget class=\"QFrame\" name=\"" + pn + "\">" + rect(0, p * 30, 800, 30);
        for (int i = 0; i < 4; ++i) {
            std::string e = "edt" + std::to_string(n), lb = "lbl" + std::to_string(n);
            ++n;
            x += "<widget class=\"QLabel\" name=\"" + lb + "\">" + rect(i * 190, 0, 55, 17) +
                 text("text", "Label " + lb) + "</widget>";
            x += "<widget class=\"QLineEdit\" name=\"" + e + "\">" +
                 rect(i * 190 + 60, 0, 120, 21) + text("text", "value") + "</widget>";
            tabs += "<tabstop>" + e + "</tabstop>";
        }
        std::string b = "spb" + std::to_string(p);
        x += "<widget class=\"QPushButton\" name=\"" + b + "\">" + rect(770, 0, 25, 25) +
             text("text", "Go") + "</widget></widget>";
        // Connects each button's clicked() to clear() on the first label of its own frame,
        // lbl(p*4): for p = 2 that is lbl8.
        connections += "<connection><sender>" + b +
                       "</sender><signal>clicked()</signal><receiver>lbl" + std::to_string(p * 4) +
                       "</receiver><slot>clear()</slot></connection>";
    }
    x += "</widget><tabstops>" + tabs + "</tabstops><connections>" + connections +
         "</connections></ui>";
    return QByteArray::fromStdString(x);
}

// The buffer must be opened for reading before QUiLoader reads from it. The loaded widget has no
// parent, so the caller deletes it.
QWidget* LoadUi(QUiLoader& loader, const QByteArray& ui) {
    QBuffer buffer;
    buffer.setData(ui);
    buffer.open(QIODevice::ReadOnly);
    return loader.load(&buffer);
}

void BM_QUiLoader201(benchmark::State& state) {
    QUiLoader loader;
    const QByteArray ui = LargeUi();
    for (auto _ : state) {
        QWidget* w = LoadUi(loader, ui);
        benchmark::DoNotOptimize(w);
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QUiLoader201)->Unit(benchmark::kMillisecond);

// Both loaders in turn in every round, so that both see the same load of the machine: the
// counter "ratio" is our time over Qt's (1 or less: ours is no slower).
void BM_TextFormOverQUiLoader(benchmark::State& state) {
    TEnv env;
    QUiLoader loader;
    const std::string text = LargeForm();
    const QByteArray ui = LargeUi();
    using TClock = std::chrono::steady_clock;
    // Times each loader with its own clock, because the library's timer sees only the sum. Pausing
    // keeps both deletes out of the library's timing, and the manual clocks never cover them.
    TClock::duration ours{}, qt{};
    for (auto _ : state) {
        auto t0 = TClock::now();
        g3::TMemoryTextStream s(text);
        vcl::TComponent* f = e3::LoadTextForm(s);
        auto t1 = TClock::now();
        QWidget* w = LoadUi(loader, ui);
        auto t2 = TClock::now();
        ours += t1 - t0;
        qt += t2 - t1;
        state.PauseTiming();
        delete f;
        delete w;
        state.ResumeTiming();
    }
    auto ms = [](TClock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ms(ours) / rounds;
    state.counters["qt_ms"] = ms(qt) / rounds;
    // Ratio of the totals, which equals the ratio of the averages: 12 ms of ours over 15 ms of
    // Qt's gives 0.8.
    state.counters["ratio"] = ms(ours) / ms(qt);
}
BENCHMARK(BM_TextFormOverQUiLoader)->Unit(benchmark::kMillisecond);
#endif

void BM_ClickRoundTrip(benchmark::State& state) {
    TEnv env;
    g3::TMemoryTextStream s(LargeForm());
    // Loads the form once, outside the loop, and makes it current so that a click on its button is
    // handled for this form.
    auto* form = vcl::As<e3::Te3_ClientForm>(e3::LoadTextForm(s));
    env.Client->SetCurrentForm(form);
    int n = 0;
    // Registered under the handler name LargeForm binds to spb0's OnClick. It reads edt0.Text from
    // the message and sends back two outputs, so each click carries both directions of the round
    // trip.
    env.Session->RegisterProcedure("FormBig_spb0_OnClick", [&](g3::TServerUser& u) {
        u.SetOutput("FormBig.lbl0.Caption", "clicked " + std::to_string(++n));
        u.SetOutput("FormBig.edt1.Text", u.GetInputString("edt0.Text"));
    });
    auto* btn = vcl::As<e3::Te3_SpeedButton>(e3::FindComponentByName(form, "spb0"));
    QWidget* w = btn->Peer();
    // The centre of the button in its own coordinates, passed as both the local and the global
    // position of the synthetic events.
    QPointF p(w->width() / 2.0, w->height() / 2.0);
    for (auto _ : state) {
        // A press holding the left button, then a release with no buttons held. Both are sent
        // synchronously, so the click is handled before the next round starts.
        QMouseEvent press(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
    // The number of times the procedure ran. This can be compared with the iteration count to see
    // whether every click reached the engine.
    state.counters["clicks"] = n;
}
BENCHMARK(BM_ClickRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Selects the offscreen screen before the application object exists, so widgets can be created
    // without a display.
    testsupport::UseOffscreenScreen();
    vcl::TQApplication app(argc, argv);
    // Registers the client's component classes before any benchmark loads a form whose records
    // name them by ClassName.
    e3::RegisterClientClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
