// The demo installation of the page journeys, the program run around them and the helpers they
// share (navigation buttons, grid cells).
#include "PageJourneys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "LibServices.h"
#include "NetSupport.h"
#include "Processes.h"
#include "TestSupport.h"
#include "e3DLDrawGrid.h"
#include "e3NavigationBar.h"
#include "e3Program.h"
#include "factory_mtdORBC.h"
#include "u3ProcUtils.h"
#include "u3Utils.h"

namespace fs = std::filesystem;

namespace e3::journeys {

namespace {

struct TServerFiles {
    const char* Key;
    const char* Folder;
    const char* Program;
};
const TServerFiles kServerFiles[] = {{"patent", "patent", "PatentServer"},
                                     {"trademark", "trademark", "TrademarkServer"},
                                     {"design", "design", "DesignServer"},
                                     {"fm", "fm", "Dorvfm"}};

const TServerFiles* ServerFiles(const std::string& key) {
    for (const auto& s : kServerFiles)
        if (key == s.Key) return &s;
    return nullptr;
}

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

}  // namespace

TDemoInstallation::TDemoInstallation(const std::string& makeDemo, const std::string& root,
                                     const std::string& password)
    : FRoot(root), FPassword(password) {
    // make-demo takes the lock folder of its own installation, not one this process uses.
    const std::string cmd = "env -u FIREBIRD_LOCK " + Quote(makeDemo) + " " + Quote(root) +
                            " --password " + Quote(password) + " >/dev/null";
    // An empty makeDemo path skips the command and reuses whatever installation is already in
    // root. A non-zero exit from make-demo returns before any ini is touched.
    if (!makeDemo.empty() && std::system(cmd.c_str()) != 0) return;
    // Ports of their own, so that installations of parallel runs never answer for each other.
    for (const auto& s : kServerFiles) {
        const int port = testsupport::FreePort();
        u3::WriteIniString(ServerIni(s.Key), "General", "CorbaPort", std::to_string(port));
        // The file manager's program reads it from an ini of its own.
        if (std::string(s.Key) == "fm")
            u3::WriteIniString(ServerExe(s.Key) + ".ini", "General", "CorbaPort",
                               std::to_string(port));
        // Only the three non-"fm" servers get a SOAPPort, each from its own FreePort call.
        if (std::string(s.Key) != "fm")
            u3::WriteIniString(ServerIni(s.Key), "General", "SOAPPort",
                               std::to_string(testsupport::FreePort()));
    }
    // Every event with its inputs and outputs goes to the session log, for failure messages.
    const std::string conf = root + "/config/e3admin.conf";
    u3::WriteIniString(conf, "General", "DebugMode", "5");
    // Reached only after every ini write, so Made() means both the installation and its ports are
    // in place.
    FMade = true;
}

// Servers started by a journey would otherwise outlive the run and keep their ports.
TDemoInstallation::~TDemoInstallation() {
    StopAllServers();
}

std::string TDemoInstallation::ServerExe(const std::string& key) const {
    const TServerFiles* s = ServerFiles(key);
    return s ? FRoot + "/servers/" + s->Folder + "/" + s->Program : std::string();
}

std::string TDemoInstallation::ServerIni(const std::string& key) const {
    if (key == "fm") return FRoot + "/suite/suite.ini";
    return ServerExe(key) + ".ini";
}

// Reads the port back from the file the constructor wrote; 0 when the key or entry is missing.
int TDemoInstallation::Port(const std::string& key) const {
    return u3::ReadIniInteger(ServerIni(key), "General", "CorbaPort", 0);
}

std::vector<std::string> TDemoInstallation::PeerSessions(const std::string& key) const {
    std::vector<std::string> ids;
    // A server that does not listen has no sessions (the factory would retry its binding).
    if (!testsupport::Accepts(Port(key))) return ids;
    try {
        // "fm" is reached through the file-manager factory id and every other key through the
        // plug-in factory id. Both are bound at inet:localhost on the port from the ini.
        tool::TmtdORBFactory peer(
            key == "fm" ? tool::kFileManagerFactoryId : tool::kPluginFactoryId,
            "inet:localhost:" + std::to_string(Port(key)));
        tool::Te3ServerUsersInfo info;
        peer.GetServerUsersInfo(info, key);
        for (int i = 0; i < info.Count(); ++i) ids.push_back(info.Items(i).UserID);
    } catch (const std::exception&) {
    }
    // Any exception from binding or the query is swallowed, so the vector holds only the ids
    // collected before it was thrown.
    return ids;
}

void TDemoInstallation::StopAllServers() const {
    if (!FMade) return;
    for (const auto& s : kServerFiles) {
        const std::string exe = ServerExe(s.Key);
        // Looks the program up again after each stop, so several running copies of one program are
        // stopped one after another.
        for (uint32_t pid = u3::FindProcessId(exe); pid != 0; pid = u3::FindProcessId(exe)) {
            platform::Processes().RequestClose(pid);
            // Polls up to 500 times at 20 ms each, which is about 10 seconds per process.
            for (int i = 0; i < 500 && platform::Processes().IsRunning(pid); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Without this break the next lookup would return the same pid and the loop would
            // never end.
            if (platform::Processes().IsRunning(pid)) break;  // left for the next look
        }
    }
}

// Joins every .log file in the log folder, in directory iteration order, and searches that text
// from its end.
std::string TDemoInstallation::SessionLogFrom(const std::string& marker, size_t bytes) const {
    std::string all;
    std::error_code ec;
    // The error_code overload makes a missing log folder yield no files instead of throwing.
    for (const auto& e : fs::directory_iterator(FRoot + "/log", ec))
        if (e.path().extension() == ".log") all += testsupport::ReadAll(e.path().string());
    size_t at = all.rfind(marker);
    if (at == std::string::npos) return "(no \"" + marker + "\" in the session log)";
    // Backs up from the marker to the newline before it. Example: all = "a\nxx M yy", marker "M"
    // found at 5, newline at 1, so the text returned starts at 2 as "xx M yy", cut to `bytes`.
    at = all.rfind('\n', at);
    return all.substr(at == std::string::npos ? 0 : at + 1, bytes);
}

// Creates the folder first. A runner's Take, when set, replaces tour::Screenshot.
bool TShots::Save(vcl::TControl& window, const std::string& name) const {
    QDir().mkpath(QString::fromStdString(Dir));
    const std::string file = Dir + "/" + name + ".png";
    return Take ? Take(window, file) : tour::Screenshot(window, file);
}

std::function<void(vcl::TCustomForm&)> MainWindowScript(
    std::function<void(vcl::TCustomForm&)> work) {
    // An exception from `work` becomes a test failure rather than propagating, so the close below
    // still runs and the run ends.
    return [work = std::move(work)](vcl::TCustomForm& main) {
        // The program ends whatever the journey met.
        try {
            work(main);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the journey stopped: " << e.what();
        }
        tour::ClickMenu(&main, "mniClose");
    };
}

int RunDriven(const std::string& root, tour::TScriptedDriver& driver) {
    // Points the program at root/bin so it finds this installation. The driver is set only for the
    // run and both are cleared afterwards, so a later run starts without them.
    u3::SetExeFileName(root + "/bin/e3admin");
    vcl::SetModalDriver(&driver);
    const int rc = e3admin::RunProgram({});
    vcl::SetModalDriver(nullptr);
    u3::SetExeFileName("");
    // What the program said meanwhile tells why a window stayed (a refused login, a database
    // that could not be opened).
    std::string said;
    // Gathers every message box shown during the run into the failure text of each window left
    // open.
    for (const vcl::TMessageBoxRequest& m : driver.Messages) said += "\n  " + m.Title + ": " + m.Text;
    for (const std::string& window : driver.LeftOpen)
        ADD_FAILURE() << "the window " << window << " stayed open after its script had run"
                      << (said.empty() ? std::string("; no message was shown")
                                       : "; the messages shown:" + said);
    return rc;
}

int RunWithMainWindow(TDemoInstallation& demo, tour::TScriptedDriver& driver,
                      const std::function<void(vcl::TCustomForm& main)>& inMain) {
    const std::string password = demo.Password();
    // Types the password, then compares the line edit's text with it before pressing OK.
    driver.Scripts["FMFrmAccess"] = [password](vcl::TCustomForm& login) {
        auto* field = vcl::As<vcl::TControl>(tour::Find(&login, "edtPassword"));
        tour::Type(field, password);
        // Typed input that went astray would end in a refused login.
        if (auto* edit = field ? qobject_cast<QLineEdit*>(field->Peer()) : nullptr;
            edit && edit->text().toStdString() != password)
            ADD_FAILURE() << "the password typed reached its field as \""
                          << edit->text().toStdString() << "\"";
        tour::Click(vcl::As<vcl::TControl>(tour::Find(&login, "btnOK")));
    };
    driver.Scripts["FormTools"] = MainWindowScript(inMain);
    // The embedded engine keeps the lock folder it started with for the whole process: an
    // earlier installation's folder, gone with it, is made again; the first run takes the
    // installation's own.
    const char* lock = std::getenv("FIREBIRD_LOCK");
    const std::string folder =
        lock && *lock ? std::string(lock) : demo.Root() + "/data/firebird-lock";
    fs::create_directories(folder);
    ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
    return RunDriven(demo.Root(), driver);
}

// The ASSERTs return only from ShowPage, so the caller goes on even when the bar or item is
// missing.
void ShowPage(vcl::TCustomForm& main, int index) {
    auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetItem(index), nullptr);
    tour::Click(bar->GetItem(index)->MainButton());
}

std::string PageButtonCaption(vcl::TCustomForm& main, int index) {
    auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
    // Indexes outside 0..GroupCount()-1 give an empty caption instead of touching the bar.
    if (!bar || index < 0 || index >= bar->GroupCount()) return std::string();
    return bar->GetItem(index)->MainButton()->Caption();
}

std::vector<std::string> GridTitles(vcl::TControl* control) {
    std::vector<std::string> out;
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(control);
    if (!grid) return out;
    for (int c = 0; c < grid->ColCount(); ++c) {
        e3::TDLColumn* column = grid->Column(c);
        // A column index with no column object still gets an entry, so positions stay aligned with
        // column numbers.
        out.push_back(column ? column->Title()->Caption() : std::string());
    }
    return out;
}

std::function<bool(const std::function<void()>& act)>& BusyPointerProbe() {
    // A function-local static that stays empty until a runner assigns a probe; while it is empty,
    // ClickBusy just clicks.
    static std::function<bool(const std::function<void()>&)> probe;
    return probe;
}

void ClickBusy(vcl::TControl* control, const std::string& job) {
    if (const auto& probe = BusyPointerProbe())
        EXPECT_TRUE(probe([&] { tour::Click(control); })) << "no busy pointer while " << job;
    else
        tour::Click(control);
}

// Waits at most 10 seconds, handling events for up to 20 ms each round. The state is asked once
// more at the end, so a state reached at the deadline still counts.
bool WaitUntil(const std::function<bool()>& state) {
    QElapsedTimer t;
    t.start();
    while (!state() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!state()) QThread::msleep(1);
    }
    return state();
}

void ClickGridCell(vcl::TControl* control, int column, int dataRow) {
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(control);
    ASSERT_NE(grid, nullptr);
    // Data rows start below the fixed rows. Example: data row 0 in a grid with one fixed row is
    // grid row 1.
    const int gridRow = dataRow + grid->FixedRows();
    const QRect r = grid->CellRect(column, gridRow);
    ASSERT_FALSE(r.isEmpty()) << "cell " << column << "," << dataRow << " is not on screen";
    // When BorderStyle() is 1, both click coordinates are shifted by 2 pixels.
    const int border = grid->BorderStyle() == 1 ? 2 : 0;
    tour::ClickAt(grid, r.center().x() + border, r.center().y() + border);
}

std::string GridCell(vcl::TControl* control, int column, int dataRow) {
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(control);
    if (!grid) return "<no grid>";
    std::string text, second;
    // Only the first text is returned; `second` is dropped.
    grid->GetCellText(column, dataRow + grid->FixedRows(), text, second);
    return text;
}

int FindGridRow(vcl::TControl* control, int column, const std::string& text) {
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(control);
    if (!grid) return -1;
    // Scans data rows 0 to RowCountCmd()-1 and returns the first match, so with duplicate texts
    // the later rows are never found.
    for (int row = 0; row < grid->RowCountCmd(); ++row)
        if (GridCell(grid, column, row) == text) return row;
    return -1;
}

}  // namespace e3::journeys
