// What a screen reader meets: the program runs under a private X server with its own session
// bus and accessibility bus (ctest runs it inside dbus-run-session), and a real AT-SPI client
// (atspi_tree.py, python3-gi's Atspi) walks the tree of each window the way a screen reader
// does. The login window, the nine pages of the main window and the dialogs of the journeys are
// read in English and in Portuguese: every showing control a user operates has a role and a
// name, the grids answer as tables with the grid's rows, columns and column headers, and the
// page buttons switch the page through their AT-SPI action. Skipped with the reason where
// Xvfb, the session bus or Atspi are missing.
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "DLExport.h"
#include "FrmTools.h"
#include "GUIUser.h"
#include "JourneyRunner.h"
#include "Journeys.h"
#include "LibExchange.h"
#include "LibLocks.h"
#include "LibServices.h"
#include "NetSupport.h"
#include "PageJourneys.h"
#include "TestSupport.h"
#include "e3Accessible.h"
#include "e3DLDrawGrid.h"
#include "e3DataList.h"
#include "e3FormGauge.h"
#include "e3Gauge.h"
#include "e3Locale.h"
#include "e3MessageBox.h"
#include "e3GroupBox.h"
#include "e3NavigationBar.h"
#include "e3Program.h"
#include "u3Utils.h"
#include "vclForms.h"
#include "vclPeer.h"

namespace {

vcl::TControl* Ctl(vcl::TComponent* root, const std::string& name) {
    return vcl::As<vcl::TControl>(tour::Find(root, name));
}

// The roles of what a user operates: each must have a name.
const std::set<std::string>& OperatedRoles() {
    static const std::set<std::string> roles = {
        "push button", "toggle button", "check box",   "radio button", "page tab",
        "text",        "password text", "combo box",   "table",        "tree",
        "tree table",  "list",          "spin button", "date editor",  "menu item",
        "check menu item", "radio menu item", "slider", "entry"};
    return roles;
}

struct TObject {
    std::string Path, Role, Name, Description;
    std::set<std::string> States, Actions;
    QJsonObject Table;
    bool Showing() const { return States.count("showing") && States.count("visible"); }
};

// Starts a helper program of the test with none of this process's descriptors (as the program
// starts its own): the embedded engine's descriptors of the database file stay open across an
// exec (the engine clears the flag it means to set), and a helper that inherited one holds the
// database as another program would, so that a restore refuses.
void StartAlone(QProcess& p, const QString& program, const QStringList& args) {
    p.setChildProcessModifier([] { ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC); });
    p.start(program, args);
}

// The python that has Atspi, or empty.
std::string AtspiPython() {
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        QProcess p;
        StartAlone(p, QString::fromUtf8(py),
                   {"-c",
                    "import gi; gi.require_version('Atspi', '2.0'); "
                    "from gi.repository import Atspi"});
        if (!p.waitForFinished(30000)) continue;
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return py;
    }
    return std::string();
}

// Runs the walker on this process while the program goes on answering the bus; its output.
// The wait is bounded; a walker that did not end or failed is reported with its errors.
std::string RunWalker(const QStringList& args, std::string& error) {
    static const std::string python = AtspiPython();
    QProcess p;
    QStringList all{QStringLiteral(E3_ATSPI_WALKER), "--pid",
                    QString::number(QCoreApplication::applicationPid())};
    all << args;
    StartAlone(p, QString::fromStdString(python), all);
    if (!p.waitForStarted(30000)) {
        error = "the AT-SPI walker did not start";
        return std::string();
    }
    // A walk of a large window on a loaded machine takes a while: several bounds before giving
    // up, the program answering the walker meanwhile.
    for (int bound = 0; bound < 12 && p.state() != QProcess::NotRunning; ++bound)
        e3::journeys::WaitUntil([&] { return p.state() == QProcess::NotRunning; });
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        error = "the AT-SPI walker did not end within its bound";
        return std::string();
    }
    if (p.exitCode() != 0) {
        error = "the AT-SPI walker failed (" + std::to_string(p.exitCode()) +
                "): " + p.readAllStandardError().toStdString();
        return std::string();
    }
    return p.readAllStandardOutput().toStdString();
}

// A screen reader's ear: the AT-SPI client listening to what this process announces (objects
// that show, names that change) from Start to Stop.
class TListener {
public:
    struct THeard {
        std::string Type, Role, Name, Data, Parent;
        int Detail1 = 0;
        int Index = -1;
        bool Focused = false;
    };

    ~TListener() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    // Listens; false with the reason where the client did not come up.
    bool Start(std::string& error) {
        StartAlone(FProcess, QString::fromStdString(AtspiPython()),
                   {QStringLiteral(E3_ATSPI_WALKER), "--pid",
                    QString::number(QCoreApplication::applicationPid()), "--listen"});
        if (!FProcess.waitForStarted(30000)) {
            error = "the AT-SPI listener did not start";
            return false;
        }
        e3::journeys::WaitUntil([&] {
            FOut += FProcess.readAllStandardOutput().toStdString();
            return FOut.find("\"listening\": true") != std::string::npos ||
                   FProcess.state() == QProcess::NotRunning;
        });
        if (FOut.find("\"listening\": true") == std::string::npos) {
            error = "the AT-SPI listener did not listen: " +
                    FProcess.readAllStandardError().toStdString();
            return false;
        }
        // The program learns from the accessibility bus that someone listens; a walk over
        // the bus, answered after that news, makes sure it has it.
        RunWalker({"--window", "-"}, error);
        return error.empty();
    }

    // What was heard until now (the program answering the listener's questions meanwhile).
    std::vector<THeard> Heard() {
        FOut += FProcess.readAllStandardOutput().toStdString();
        std::vector<THeard> out;
        std::istringstream lines(FOut);
        for (std::string line; std::getline(lines, line);) {
            const QJsonObject o =
                QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            if (!o.contains("type")) continue;
            out.push_back({o["type"].toString().toStdString(), o["role"].toString().toStdString(),
                           o["name"].toString().toStdString(), o["data"].toString().toStdString(),
                           o["parent"].toString().toStdString(), o["detail1"].toInt(),
                           o["index"].toInt(-1), o["focused"].toBool()});
        }
        return out;
    }

    // Forgets what was heard until now: a notification announced here is waited for (the bus
    // keeps the order of one program's events), and all up to it is forgotten.
    void Clear() {
        QWidget* window = QApplication::activeWindow();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!window && w->isVisible()) window = w;
        static int barriers = 0;
        const std::string barrier = "heard until here " + std::to_string(++barriers);
        if (window) e3::Announce(window, barrier);
        // Up to the end of the line that tells the barrier's notification showing.
        auto shown = [&]() -> std::size_t {
            FOut += FProcess.readAllStandardOutput().toStdString();
            std::size_t start = 0;
            for (std::size_t end; (end = FOut.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                const QJsonObject o = QJsonDocument::fromJson(
                                          QByteArray::fromStdString(FOut.substr(start, end - start)))
                                          .object();
                if (o["type"].toString() == "object:state-changed:showing" &&
                    o["detail1"].toInt() == 1 && o["name"].toString().toStdString() == barrier)
                    return end + 1;
            }
            return std::string::npos;
        };
        std::size_t end = std::string::npos;
        if (window) e3::journeys::WaitUntil([&] { return (end = shown()) != std::string::npos; });
        FOut.erase(0, end == std::string::npos ? FOut.size() : end);
    }

    // The notifications shown, by their text, in the order heard.
    std::vector<std::string> Announced() {
        std::vector<std::string> out;
        for (const THeard& h : Heard())
            if (h.Role == "notification" && h.Type == "object:state-changed:showing" &&
                h.Detail1 == 1)
                out.push_back(h.Name);
        return out;
    }

    // Waits until an event of that type came from an object of that role (any, when none is
    // given) and name (when one is given) with detail 1 (a state set).
    const THeard* WaitForEvent(const std::string& type, const std::string& role,
                               const std::string& name = std::string()) {
        static THeard found;
        const bool heard = e3::journeys::WaitUntil([&] {
            for (const THeard& h : Heard())
                if (h.Type == type && (role.empty() || h.Role == role) && h.Detail1 == 1 &&
                    (name.empty() || h.Name == name)) {
                    found = h;
                    return true;
                }
            return false;
        });
        return heard ? &found : nullptr;
    }

    // Waits until `text` was announced.
    bool WaitFor(const std::string& text) {
        return e3::journeys::WaitUntil([&] {
            const auto said = Announced();
            return std::find(said.begin(), said.end(), text) != said.end();
        });
    }

    // What was announced from now until `sentinel`, announced here after what is to be heard
    // (the bus keeps the order of one program's events: all before it has come once it has).
    std::vector<std::string> AnnouncedUntil(QWidget* window, const std::string& sentinel) {
        e3::Announce(window, sentinel);
        std::vector<std::string> said;
        e3::journeys::WaitUntil([&] {
            said = Announced();
            return std::find(said.begin(), said.end(), sentinel) != said.end();
        });
        auto end = std::find(said.begin(), said.end(), sentinel);
        EXPECT_NE(end, said.end()) << "the sentinel '" << sentinel << "' was not heard";
        return std::vector<std::string>(said.begin(), end);
    }

    std::string Transcript() {
        std::string out;
        for (const THeard& h : Heard())
            out += "\n  " + h.Type + "(" + std::to_string(h.Detail1) + ") " + h.Role + " '" +
                   h.Name + "'" + (h.Focused ? " focused" : "") +
                   (h.Data.empty() ? std::string() : " data '" + h.Data + "'");
        return out;
    }

private:
    QProcess FProcess;
    std::string FOut;
};

// The objects of the window titled `title`, as the AT-SPI client reads them.
std::vector<TObject> Walk(const std::string& title, std::string& error) {
    std::vector<TObject> out;
    const std::string text = RunWalker({"--json", "--window", QString::fromStdString(title)}, error);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (o.isEmpty()) continue;
        TObject t;
        t.Path = o["path"].toString().toStdString();
        t.Role = o["role"].toString().toStdString();
        t.Name = o["name"].toString().trimmed().toStdString();
        t.Description = o["description"].toString().toStdString();
        for (const auto& s : o["states"].toArray()) t.States.insert(s.toString().toStdString());
        for (const auto& a : o["actions"].toArray()) t.Actions.insert(a.toString().toStdString());
        t.Table = o["table"].toObject();
        out.push_back(std::move(t));
    }
    return out;
}

// Whether the object only repeats the name of a window, frame or box around it (its name says
// nothing of its own); a name that a label of the window shows is its own.
bool WeaklyNamed(const std::vector<TObject>& objects, const TObject& o) {
    for (const TObject& a : objects)
        if (a.Role == "label" && a.Name == o.Name) return false;
    static const std::set<std::string> around = {"frame", "dialog", "window", "panel", "filler",
                                                 "alert", "scroll pane"};
    for (const TObject& a : objects) {
        if (!around.count(a.Role)) continue;
        if (a.Path.size() >= o.Path.size() || o.Path.compare(0, a.Path.size(), a.Path) != 0 ||
            o.Path[a.Path.size()] != '/')
            continue;
        if (a.Name == o.Name) return true;
    }
    return false;
}

std::string Describe(const TObject& o) {
    return o.Role + " '" + o.Name + "' at " + o.Path;
}

// Reads the window; every showing control a user operates has a name. Returns the objects.
std::vector<TObject> ExpectNamed(vcl::TCustomForm& form, const std::string& where) {
    tour::Settle();
    std::string error;
    const std::string title = form.Peer()->windowTitle().toStdString();
    std::vector<TObject> objects;
    // The window reaches the bus once it is shown; the first walk may come before it.
    e3::journeys::WaitUntil([&] {
        error.clear();
        objects = Walk(title, error);
        return !error.empty() || !objects.empty();
    });
    EXPECT_EQ(error, "") << where;
    EXPECT_FALSE(objects.empty()) << where << ": the window '" << title
                                  << "' is not on the accessibility bus";
    int operated = 0, named = 0;
    std::string weak;
    for (const TObject& o : objects) {
        if (!o.Showing() || !OperatedRoles().count(o.Role)) continue;
        ++operated;
        EXPECT_NE(o.Name, "") << where << ": a " << Describe(o) << " has no name";
        if (o.Name.empty()) continue;
        ++named;
        if (WeaklyNamed(objects, o)) weak += " " + Describe(o) + ";";
    }
    EXPECT_GT(operated, 0) << where << ": nothing a user operates was read";
    // What a screen reader meets on this window, for the record.
    std::printf("accessible names: %s: %d of %d operated controls named; named only by their "
                "window or frame:%s\n",
                where.c_str(), named, operated, weak.empty() ? " none" : weak.c_str());
    return objects;
}

const TObject* FindObject(const std::vector<TObject>& objects, const std::string& role,
                          const std::string& name) {
    for (const TObject& o : objects)
        if (o.Role == role && o.Name == name) return &o;
    return nullptr;
}

void CollectGrids(vcl::TWinControl& parent, std::vector<e3::Te3CustomDLDrawGrid*>& out) {
    for (vcl::TControl* c : parent.ControlList()) {
        if (!c->Visible()) continue;
        if (auto* g = vcl::As<e3::Te3CustomDLDrawGrid>(c)) out.push_back(g);
        if (auto* w = vcl::As<vcl::TWinControl>(c)) CollectGrids(*w, out);
    }
}

// Every showing grid of the window answers as a table with its rows, columns and headers.
void ExpectGridsAsTables(vcl::TCustomForm& form, const std::vector<TObject>& objects,
                         const std::string& where) {
    std::vector<e3::Te3CustomDLDrawGrid*> grids;
    CollectGrids(form, grids);
    for (e3::Te3CustomDLDrawGrid* g : grids) {
        QWidget* w = g->PeerIfAny();
        if (!w || !w->isVisible() || g->Width() == 0 || g->Height() == 0) continue;
        const std::string name = e3::AccessibleName(*g);
        EXPECT_NE(name, "") << where << ": the grid " << g->Name() << " has no name";
        std::vector<std::string> titles;
        std::vector<int> dataColumns;
        // Every column the grid shows, its fixed ones included; a picture title is named by
        // what the picture shows, a column without a title by the session's word for it, both
        // in the session's language; a column of pictures that has neither shows nothing (a
        // margin) and is no column of the table.
        for (int pos = 0; pos < g->ColCount(); ++pos) {
            const int dc = g->ColumnMap(pos);
            e3::TDLColumn* col = g->Column(dc);
            if ((col && !col->Visible()) || g->ColWidth(pos) <= 0) continue;
            const int type = col ? col->Title()->TitleType() : e3::csString;
            const std::string caption =
                col ? QString::fromStdString(col->Title()->Caption()).trimmed().toStdString()
                    : std::string();
            std::string title = type == e3::csString  ? caption
                                : type == e3::csImage ? e3::PictureName(caption)
                                                      : std::string();
            if (title.empty())
                title = e3::Word("e3Accessible.Column." + g->Name() + "." + std::to_string(dc),
                                 std::string());
            if (title.empty() && col && col->ColumnType() == e3::csImage) continue;
            EXPECT_NE(title, "") << where << ": the grid " << g->Name() << "'s column " << dc
                                 << " has no name";
            titles.push_back(title);
            dataColumns.push_back(dc);
        }
        const int rows = g->DataList() && g->DataList()->EmptyGrid()
                             ? 0
                             : g->RowCount() - g->FixedRows();
        // The table of that name with the grid's rows, columns and headers (two grids of one
        // page may share a name).
        bool found = false;
        std::string seen;
        for (const TObject& t : objects) {
            if (t.Role != "table" || t.Name != name) continue;
            std::vector<std::string> headers;
            for (const auto& h : t.Table["headers"].toArray())
                headers.push_back(h.toString().toStdString());
            // An empty table still reads its columns' headers.
            const bool same = t.Table["rows"].toInt() == rows &&
                              t.Table["columns"].toInt() == static_cast<int>(titles.size()) &&
                              headers == titles &&
                              (rows == 0 || t.Table["first_row"].toArray().size() ==
                                                static_cast<qsizetype>(titles.size()));
            found = found || same;
            if (same && rows > 0) {
                // The first row read once, cell by cell: no cell describes the row again; an
                // empty cell reads nothing (not its column's name), a picture what it means
                // (not its file's name).
                const QJsonArray names = t.Table["first_row"].toArray();
                const QJsonArray descriptions = t.Table["first_row_descriptions"].toArray();
                for (int c = 0; c < static_cast<int>(dataColumns.size()); ++c) {
                    const std::string shown = e3::journeys::GridCell(g, dataColumns[c], 0);
                    const std::string read = names.at(c).toString().toStdString();
                    EXPECT_EQ(descriptions.at(c).toString().toStdString(), "")
                        << where << ": " << g->Name() << " column " << c;
                    e3::TDLColumn* col = g->Column(dataColumns[c]);
                    const bool picture = col && col->ColumnType() == e3::csImage;
                    const bool tick = picture && (shown == "Checked" || shown == "Unchecked");
                    const std::string expected =
                        tick ? e3::TickName(shown == "Checked")
                        : shown.empty() ? std::string()
                        : picture ? e3::PictureName(shown)
                                  : QString::fromStdString(shown).simplified().toStdString();
                    EXPECT_EQ(read, expected) << where << ": " << g->Name() << " column " << c
                                              << " shows '" << shown << "'";
                }
            }
            seen += " [" + std::to_string(t.Table["rows"].toInt()) + "x" +
                    std::to_string(t.Table["columns"].toInt()) + ":";
            for (const std::string& h : headers) seen += " '" + h + "'";
            seen += "]";
        }
        EXPECT_TRUE(found) << where << ": the grid " << g->Name() << " ('" << name << "', "
                           << rows << "x" << titles.size()
                           << ") is not read as a table with its rows, columns and headers;"
                           << " tables of that name:" << seen;
    }
}

// The navigation bar is a page tab list whose tabs switch the page through their action.
void ExpectPageTabsSwitch(vcl::TCustomForm& main, const std::string& where) {
    auto* bar = vcl::As<e3::Te3CustomNavigationBar>(tour::Find(&main, "nvbMain"));
    ASSERT_NE(bar, nullptr);
    std::string error;
    const std::vector<TObject> objects = Walk(main.Peer()->windowTitle().toStdString(), error);
    ASSERT_EQ(error, "") << where;
    std::vector<const TObject*> tabs;
    bool list = false;
    for (const TObject& o : objects) {
        if (o.Role == "page tab list") list = true;
        if (o.Role == "page tab") tabs.push_back(&o);
    }
    EXPECT_TRUE(list) << where << ": no page tab list";
    ASSERT_EQ(static_cast<int>(tabs.size()), tool::kToolsPageCount) << where;
    // Backwards from the last, so that every tab changes the page; a tab is found by its name.
    for (int i = tool::kToolsPageCount - 1; i >= 0; --i) {
        const std::string caption = bar->GetItem(i)->MainButton()->Caption();
        const TObject* tab = nullptr;
        for (const TObject* t : tabs)
            if (t->Name == caption) tab = t;
        ASSERT_NE(tab, nullptr) << where << ": no page tab named '" << caption << "'";
        ASSERT_FALSE(tab->Actions.empty()) << where << ": " << Describe(*tab) << " has no action";
        const std::string action = *tab->Actions.begin();
        const std::string out = RunWalker(
            {"--do-action", QString::fromStdString(tab->Path + ":" + action)}, error);
        ASSERT_EQ(error, "") << where;
        EXPECT_NE(out.find("\"done\": true"), std::string::npos)
            << where << ": " << Describe(*tab) << ": " << out;
        EXPECT_TRUE(e3::journeys::WaitUntil([&] { return bar->CurrentGroup() == i; }))
            << where << ": the action of " << Describe(*tab) << " did not show page " << i;
        tour::Settle();
    }
}

// The texts of the log window while a backup runs and once it ended, in each language.
struct TJobTexts {
    const char* Lang;
    const char* Started;
    const char* Ended;
};
constexpr TJobTexts kJobTexts[] = {
    {"en", "Database is being backed up...", "Close the window to see the result."},
    {"pt", "Fazendo o backup do banco de dados...", "Feche a janela para ver o resultado."},
};

// A backup run in the log window is heard: its start and its end are announced, with the texts
// the window shows, in this order.
void ExpectBackupHeard(vcl::TCustomForm& log, const std::string& lang) {
    const TJobTexts* texts = nullptr;
    for (const TJobTexts& t : kJobTexts)
        if (lang == t.Lang) texts = &t;
    ASSERT_NE(texts, nullptr) << lang;
    TListener listener;
    std::string error;
    ASSERT_TRUE(listener.Start(error)) << lang << ": " << error;
    tour::Click(Ctl(&log, "spbStart"));
    ASSERT_EQ(log.ModalResult(), 0) << lang << ": the backup failed";
    vcl::TControl* info = Ctl(&log, "lblInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Caption(), texts->Ended) << lang;
    EXPECT_TRUE(listener.WaitFor(texts->Ended))
        << lang << ": the end of the backup was not announced; heard:" << listener.Transcript();
    const auto said = listener.AnnouncedUntil(log.Peer(), "end of the backup " + lang);
    const auto started = std::find(said.begin(), said.end(), std::string(texts->Started));
    const auto ended = std::find(said.begin(), said.end(), std::string(texts->Ended));
    EXPECT_TRUE(started < ended) << lang << ": the start of the backup was not announced before "
                                 << "its end; heard:" << listener.Transcript();
    // Each text once.
    EXPECT_EQ(std::count(said.begin(), said.end(), std::string(texts->Started)), 1) << lang;
    EXPECT_EQ(std::count(said.begin(), said.end(), std::string(texts->Ended)), 1)
        << lang << "; heard:" << listener.Transcript();
}

// A notice laid over a window to speak (as the notice that the program ends once its job is
// done) is announced when it shows.
void ExpectNoticeHeard(vcl::TCustomForm& main, const std::string& lang) {
    TListener listener;
    std::string error;
    ASSERT_TRUE(listener.Start(error)) << lang << ": " << error;
    const std::string text = "The program ends when the job it is doing is done";
    auto notice = std::make_unique<QLabel>(main.Peer());
    e3::SpeakAsAlert(notice.get());
    notice->setText(QString::fromStdString(text));
    notice->show();
    EXPECT_TRUE(listener.WaitFor(text))
        << lang << ": the notice was not announced; heard:" << listener.Transcript();
}

// A progress dialog says what its job does: the title of its gauge's box when it shows, and
// every new title while it shows.
void ExpectProgressHeard(const std::string& lang) {
    TListener listener;
    std::string error;
    ASSERT_TRUE(listener.Start(error)) << lang << ": " << error;
    auto dialog = std::make_unique<e3::TFormGauge>(nullptr);
    dialog->ProgressBox()->SetCaption("Stopping plugin servers...");
    dialog->ProgressBar()->SetMaxValue(4);
    dialog->Show();
    EXPECT_TRUE(listener.WaitFor("Stopping plugin servers..."))
        << lang << ": the progress dialog did not say what its job does; heard:"
        << listener.Transcript();
    ExpectNamed(*dialog, lang + ": progress dialog");
    dialog->ProgressBox()->SetCaption("Deleting data...");
    EXPECT_TRUE(listener.WaitFor("Deleting data..."))
        << lang << ": the next step of the job was not announced; heard:"
        << listener.Transcript();
    dialog->Hide();
}

// A page changed by keys is heard as a tab bar's is: the new page's tab takes the focus, with
// its place among the tabs, and the tab list is named after it.
void ExpectPageChangeHeard(vcl::TCustomForm& main, const std::string& lang) {
    auto* bar = vcl::As<e3::Te3CustomNavigationBar>(tour::Find(&main, "nvbMain"));
    ASSERT_NE(bar, nullptr);
    e3::journeys::ShowPage(main, 0);
    TListener listener;
    std::string error;
    ASSERT_TRUE(listener.Start(error)) << lang << ": " << error;
    tour::Input().Focus(bar->Peer());
    tour::PressKey(main, Qt::Key_Right, Qt::NoModifier);
    ASSERT_EQ(bar->CurrentGroup(), 1) << lang;
    const std::string page = bar->GetItem(1)->MainButton()->Caption();
    const TListener::THeard* tab =
        listener.WaitForEvent("object:state-changed:focused", "page tab", page);
    ASSERT_NE(tab, nullptr) << lang << ": the new page's tab was not heard; heard:"
                            << listener.Transcript();
    EXPECT_EQ(tab->Index, 1) << lang << ": the tab's place among the tabs";
    EXPECT_EQ(tab->Parent, page) << lang << ": the tab list's name";
    // From the window's Help button, outside the pages, Ctrl+PageDown turns the page and the
    // new page's tab takes the focus: the page turned is heard.
    auto* help = Ctl(&main, "spbHelp");
    ASSERT_NE(help, nullptr);
    tour::Input().Focus(help->Peer());
    ASSERT_TRUE(help->Peer()->hasFocus()) << lang;
    listener.Clear();
    tour::PressKey(main, Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(bar->CurrentGroup(), 2) << lang;
    const std::string next = bar->GetItem(2)->MainButton()->Caption();
    EXPECT_NE(listener.WaitForEvent("object:state-changed:focused", "page tab", next), nullptr)
        << lang << ": the page turned from the Help button was not heard; heard:"
        << listener.Transcript();
    e3::journeys::ShowPage(main, 0);
}

// A tick set with Space in the export list is heard as a check box's state.
void ExpectTickHeard(vcl::TCustomForm& main, const std::string& lang) {
    int exportPage = -1;
    for (int i = 0; i < tool::kToolsPageCount; ++i)
        if (std::string(tool::ToolsPage(i).Frame) == "FormExport") exportPage = i;
    ASSERT_GE(exportPage, 0);
    e3::journeys::ShowPage(main, exportPage);
    auto* browse = vcl::As<e3::Te3CustomDLDrawGrid>(tour::Find(&main, "BrowseGrid"));
    ASSERT_NE(browse, nullptr);
    ASSERT_GT(browse->RowCountCmd(), 0) << lang << ": the export list is empty";
    TListener listener;
    std::string error;
    ASSERT_TRUE(listener.Start(error)) << lang << ": " << error;
    // The focus on the first application, clicked where its name shows (a click on its tick
    // would tick it).
    e3::journeys::ClickGridCell(browse, 1, 0);
    ASSERT_TRUE(browse->Peer()->hasFocus()) << lang;
    ASSERT_EQ(tool::Session()->Exchange().Selected->Checked.Count(), 0) << lang;
    // The tick's new state is told on the cell that has the focus (a reader speaks changes
    // of the focused object only), set and taken off again; its words are the reader's own:
    // no cell reads the tick's picture ("Checked", "Unchecked").
    auto tickOnFocus = [&](int state) {
        return e3::journeys::WaitUntil([&] {
            for (const TListener::THeard& h : listener.Heard())
                if (h.Type == "object:state-changed:checked" && h.Role == "table cell" &&
                    h.Focused && h.Detail1 == state)
                    return true;
            return false;
        });
    };
    tour::PressKey(main, Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(tool::Session()->Exchange().Selected->Checked.Count(), 1) << lang;
    EXPECT_TRUE(tickOnFocus(1)) << lang << ": the tick was not heard on the focused cell; heard:"
                                << listener.Transcript();

    listener.Clear();
    tour::PressKey(main, Qt::Key_Space, Qt::NoModifier);  // the tick taken off again
    EXPECT_TRUE(tickOnFocus(0)) << lang << ": the tick taken off was not heard on the focused "
                                << "cell; heard:" << listener.Transcript();
    for (const TListener::THeard& h : listener.Heard())
        EXPECT_TRUE(h.Name != "Checked" && h.Name != "Unchecked")
            << lang << ": a tick read as its picture: " << h.Type << " " << h.Role;
    // Down on the last row, where it cannot move, says the row again.
    const int last = browse->RowCountCmd() - 1;
    for (int i = 0; i < last + 1 && browse->Row() - browse->FixedRows() < last; ++i)
        tour::PressKey(main, Qt::Key_Down, Qt::NoModifier);
    ASSERT_EQ(browse->Row() - browse->FixedRows(), last) << lang;
    const std::string name = e3::journeys::GridCell(browse, browse->ColumnMap(1), last);
    ASSERT_NE(name, "") << lang;
    listener.Clear();
    tour::PressKey(main, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(e3::journeys::WaitUntil([&] {
        for (const std::string& a : listener.Announced())
            if (a.find(name) != std::string::npos) return true;
        return false;
    })) << lang << ": Down on the last row said nothing; heard:" << listener.Transcript();
}

class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e2e::Runner().SkipReason.empty()) GTEST_SKIP() << e2e::Runner().SkipReason;
        if (AtspiPython().empty())
            GTEST_SKIP() << "python3 with Atspi (python3-gi, gir1.2-atspi-2.0) is not installed "
                            "(scripts/setup installs it): the accessibility test does not run here";
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (ctest runs this test inside dbus-run-session): the "
                            "accessibility test does not run here";
        // Qt's bridge is made on first use and joins the accessibility bus once that runs; the
        // bus starts when a client first asks for it.
        if (!QAccessible::isActive()) {
            std::string error;
            RunWalker({"--window", "-", "--timeout", "8"}, error);
            e3::journeys::WaitUntil([] { return QAccessible::isActive(); });
        }
        ASSERT_TRUE(QAccessible::isActive())
            << "Qt's accessibility bridge did not come up on the accessibility bus";
    }
};

// One run of the program in the installation's language: login, the nine pages, the dialogs.
void ReadEveryWindow(const e2e::TJourneyRun& run, const std::string& lang) {
    tour::TScriptedDriver driver;
    driver.RealMessageBoxes = true;
    std::vector<std::string> seen;
    auto read = [&](const std::string& name) {
        return [&, name](vcl::TCustomForm& form) {
            seen.push_back(name);
            ExpectNamed(form, lang + ": " + name);
        };
    };
    driver.OnMessageShown = [&](vcl::TCustomForm& box) {
        seen.push_back("message box");
        const auto objects = ExpectNamed(box, lang + ": message box");
        // An alert named by its title whose text is read once: one label, not also the
        // alert's description.
        auto* message = vcl::As<e3::TMessageForm>(&box);
        ASSERT_NE(message, nullptr);
        const std::string text =
            QString::fromStdString(message->MessageText()).simplified().toStdString();
        bool alert = false;
        int said = 0;
        for (const TObject& o : objects) {
            if (o.Role == "alert") {
                alert = true;
                EXPECT_EQ(o.Name, box.Peer()->windowTitle().toStdString())
                    << lang << ": the message box's name is its title";
                EXPECT_EQ(o.Description, "") << lang << ": the message box's description";
            }
            if (!o.Showing()) continue;
            for (const std::string* t : {&o.Name, &o.Description})
                if (QString::fromStdString(*t).simplified().toStdString() == text) ++said;
        }
        EXPECT_TRUE(alert) << lang << ": the message box is not read as an alert";
        EXPECT_EQ(said, 1) << lang << ": the message box's text '" << text << "' is read "
                           << said << " times";
    };
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        const auto objects = ExpectNamed(login, lang + ": login window");
        seen.push_back("login window");
        int passwords = 0, radios = 0, buttons = 0;
        for (const TObject& o : objects) {
            passwords += o.Role == "password text";
            radios += o.Role == "radio button";
            buttons += o.Role == "push button";
        }
        EXPECT_EQ(passwords, 1) << lang << ": the password field";
        EXPECT_EQ(radios, 2) << lang << ": the database choices";
        EXPECT_GE(buttons, 2) << lang << ": OK and Cancel";
        tour::Type(Ctl(&login, "edtPassword"), run.Password);
        tour::PressKey(login, Qt::Key_Return, Qt::NoModifier);
    };
    auto readAndClose = [&](const std::string& name, const std::string& button) {
        return [&, name, button](vcl::TCustomForm& dialog) {
            read(name)(dialog);
            tour::Click(Ctl(&dialog, button));
        };
    };
    driver.Scripts["FormAbout"] = readAndClose("about window", "spbOk");
    driver.Scripts["FormLog"] = [&](vcl::TCustomForm& log) {
        read("log window")(log);
        ExpectBackupHeard(log, lang);
        if (log.Visible()) tour::Click(Ctl(&log, "spbClose"));
    };
    driver.Scripts["FMFrmFolders"] = readAndClose("folder dialog", "btnCancel");
    driver.Scripts["FormEmptyDB"] = [&](vcl::TCustomForm& dialog) {
        read("emptying dialog")(dialog);
        driver.Answers = {1};
        tour::Click(Ctl(&dialog, "sbtnOk"));
        if (dialog.Visible()) tour::Click(Ctl(&dialog, "sbtnCancel"));
    };
    driver.Scripts["FormTools"] = e3::journeys::MainWindowScript([&](vcl::TCustomForm& main) {
        for (int i = 0; i < tool::kToolsPageCount; ++i) {
            e3::journeys::ShowPage(main, i);
            const std::string where = lang + ": page " + tool::ToolsPage(i).Frame;
            seen.push_back(std::string("page ") + tool::ToolsPage(i).Frame);
            const auto objects = ExpectNamed(main, where);
            ExpectGridsAsTables(main, objects, where);
        }
        ExpectPageTabsSwitch(main, lang + ": main window");
        ExpectPageChangeHeard(main, lang);
        ExpectTickHeard(main, lang);
        ExpectNoticeHeard(main, lang);
        ExpectProgressHeard(lang);
        tour::ClickMenu(&main, "mniAbout");
        e3::journeys::ShowPage(main, 1);
        tour::Click(Ctl(&main, "spbBackup"));
        tour::Click(Ctl(&main, "spbEmptyDatabase"));
        e3::journeys::ShowPage(main, 8);
        tour::Click(Ctl(&main, "sbtnImportDestFolder"));
    });
    EXPECT_EQ(e3::journeys::RunDriven(run.Root, driver), 0) << lang;
    for (const char* name : {"login window", "page FormServices", "page FormSettings",
                             "page FormExport", "about window", "log window", "emptying dialog",
                             "message box", "folder dialog"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << lang << ": " << name;
}

// Runs `journey` on a new demo installation (in a folder named after `prefix`) in English, then
// in Portuguese, the suite's language set before each run and English again at the end.
void InBothLanguages(const std::string& prefix,
                     const std::function<void(const e2e::TJourneyRun&, const std::string&)>& journey) {
    testsupport::TempDir tmp(prefix);
    e2e::TJourneyRun run;
    auto demo = e2e::MakeDemo(tmp / "demo", run.Password);
    ASSERT_TRUE(demo->Made());
    run.Root = demo->Root();
    run.Demo = demo.get();
    const std::string suite = run.Root + "/suite/suite.ini";
    for (const char* lang : {"en", "pt"}) {
        u3::WriteIniString(suite, "General", "Default Language", lang);
        journey(run, lang);
    }
    u3::WriteIniString(suite, "General", "Default Language", "en");
}

}  // namespace

TEST_F(Accessibility, EveryWindowIsReadInBothLanguages) {
    InBothLanguages("e3access", ReadEveryWindow);
}

namespace {

// What a screen reader is told of the results of actions, in each language.
struct TResultTexts {
    const char* Lang;
    // What a list says of its row: a server's state (its text, or its picture's meaning where
    // only the picture changed), a row removed.
    const char *Running, *Stopped, *Deactivated, *Removed, *Restoring, *Ended;
    // Names: the servers list, the session log, the settings' browse buttons, the export
    // page's lists, the login's database choice, the folder dialog's tree.
    const char *Servers, *SessionLog, *BrowseBackup, *BrowseExport, *BrowseImport, *Folders,
        *Applications, *Database, *FolderTree;
    // The About window's opening hours.
    const char* Hours;
    // What was done, said where the row's words would mislead: a server activated (it shows
    // "Stopped" then), a session ended.
    const char *Activated, *SessionEnded;
};
constexpr TResultTexts kResultTexts[] = {
    {"en", "Running", "Stopped", "Deactivated", "Removed", "Database is being restored...",
     "Close the window to see the result.", "Servers", "Session log", "Browse backup directory",
     "Browse export directory", "Browse import directory", "Folders", "Applications", "Database",
     "Move to folder", "Mon-Fri, 9:00-18:00", "Activated", "Ended"},
    {"pt", "Em execução", "Parado", "Desativado", "Removido", "Restaurando o banco de dados...",
     "Feche a janela para ver o resultado.", "Servidores", "Histórico da sessão",
     "Procurar o diretório de backup", "Procurar o diretório de exportação",
     "Procurar o diretório de importação", "Pastas", "Petições", "Banco de dados",
     "Mover para a pasta", "Seg-Sex, 9:00-18:00", "Ativado", "Encerrada"},
};

const TResultTexts& ResultTexts(const std::string& lang) {
    for (const TResultTexts& t : kResultTexts)
        if (lang == t.Lang) return t;
    return kResultTexts[0];
}

// Whether the keyboard focus is in the control's widget.
bool HasFocus(vcl::TControl* c) {
    QWidget* f = QApplication::focusWidget();
    QWidget* w = c ? c->PeerIfAny() : nullptr;
    return f && w && (f == w || w->isAncestorOf(f));
}

std::string FocusName() {
    QWidget* f = QApplication::focusWidget();
    vcl::TControl* c = f ? vcl::ControlOfWidget(f) : nullptr;
    return c ? c->Name() : (f ? f->metaObject()->className() : std::string("nothing"));
}

// Expects `text` announced once (within a bound) after what was heard before.
void ExpectHeard(TListener& listener, const std::string& text, const std::string& where) {
    EXPECT_TRUE(listener.WaitFor(text))
        << where << ": '" << text << "' was not announced; heard:" << listener.Transcript();
}

// The services page with keys: Start on a stopped server says its new state and leaves the
// focus on its row; Stop from the menu does so too; deactivating and activating are said.
void ExpectServerChangesHeard(vcl::TCustomForm& main, e3::journeys::TDemoInstallation& demo,
                              const TResultTexts& t, TListener& listener) {
    const std::string where = std::string(t.Lang) + ": services page";
    e3::journeys::ShowPage(main, 0);
    tool::TServiceDataList& list = tool::Session()->ServiceList();
    auto* grid = Ctl(&main, "sdgServicesList");
    auto* start = Ctl(&main, "spbStartAppl");
    auto* activate = Ctl(&main, "spbActivate");
    ASSERT_TRUE(grid && start && activate) << where;
    int trademark = -1, design = -1;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Server(i)->ApplicationName == "Trademark filing") trademark = i;
        if (list.Server(i)->ApplicationName == "Industrial design filing") design = i;
    }
    ASSERT_TRUE(trademark >= 0 && design >= 0) << where;
    e3::journeys::ClickGridCell(grid, 1, trademark);
    ASSERT_TRUE(start->Enabled()) << where;
    listener.Clear();
    // Start pressed with Space on the focused button.
    tour::Input().Focus(start->Peer());
    tour::PressKey(main, Qt::Key_Space, Qt::NoModifier);
    ASSERT_TRUE(e3::journeys::WaitUntil(
        [&] { return list.Server(trademark)->RunState != tool::kRunStopped; }))
        << where << ": the trademark server did not start";
    ExpectHeard(listener, std::string("Trademark filing: ") + t.Running, where);
    EXPECT_TRUE(HasFocus(grid)) << where << ": after Start the focus is on " << FocusName();
    // Stop from the menu.
    listener.Clear();
    tour::ClickMenu(&main, "mniServicesStop");
    ASSERT_TRUE(e3::journeys::WaitUntil(
        [&] { return list.Server(trademark)->RunState == tool::kRunStopped; }))
        << where << ": the trademark server did not stop";
    ExpectHeard(listener, std::string("Trademark filing: ") + t.Stopped, where);
    EXPECT_TRUE(HasFocus(grid)) << where << ": after Stop the focus is on " << FocusName();
    // Deactivated and activated again: said (the row's picture, the one thing that changes,
    // by its meaning), the focus stays on the button.
    e3::journeys::ClickGridCell(grid, 1, design);
    listener.Clear();
    tour::Click(activate);
    ExpectHeard(listener, std::string("Industrial design filing: ") + t.Deactivated, where);
    tour::Click(activate);
    ExpectHeard(listener, std::string("Industrial design filing: ") + t.Activated, where);
    EXPECT_EQ(u3::ReadIniString(demo.ServerIni("design"), "General", "Activated", ""), "1");
    // Back on the page, nothing of that is said again.
    listener.Clear();
    e3::journeys::ShowPage(main, 1);
    e3::journeys::ShowPage(main, 0);
    const auto replayed = listener.AnnouncedUntil(main.Peer(), where + ": back");
    EXPECT_TRUE(replayed.empty()) << where << ": old results said again on return; heard:"
                                  << listener.Transcript();
}

// What a list shows in its row, as a user scans it: its shown cells' texts.
std::string RowShown(vcl::TControl* control, int row) {
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(control);
    std::string out;
    for (int pos = 0; grid && pos < grid->ColCount(); ++pos) {
        const int dc = grid->ColumnMap(pos);
        e3::TDLColumn* col = grid->Column(dc);
        if ((col && !col->Visible()) || grid->ColWidth(pos) <= 0) continue;
        const std::string text =
            QString::fromStdString(e3::journeys::GridCell(grid, dc, row)).simplified().toStdString();
        if (!text.empty()) out += (out.empty() ? "" : ", ") + text;
    }
    return out;
}

// A session ended and a lock removed are said (the patent server runs meanwhile).
void ExpectSessionAndLockHeard(vcl::TCustomForm& main, e3::journeys::TDemoInstallation& demo,
                               const TResultTexts& t, TListener& listener) {
    const std::string where = std::string(t.Lang) + ": sessions and locks";
    e3::journeys::ShowPage(main, 0);
    tool::TServiceDataList& services = tool::Session()->ServiceList();
    auto* servers = Ctl(&main, "sdgServicesList");
    int patent = -1;
    for (int i = 0; i < services.Count(); ++i)
        if (services.Server(i)->ApplicationName == "Patent filing") patent = i;
    ASSERT_GE(patent, 0) << where;
    e3::journeys::ClickGridCell(servers, 1, patent);
    tour::Click(Ctl(&main, "spbStartAppl"));
    ASSERT_TRUE(e3::journeys::WaitUntil([&] { return testsupport::Accepts(demo.Port("patent")); }))
        << where << ": the patent server does not answer";

    e3::journeys::ShowPage(main, 4);
    auto* sessions = Ctl(&main, "sdgApplUsers");
    ASSERT_NE(sessions, nullptr);
    const int row = e3::journeys::FindGridRow(sessions, 1, "S50111-2");
    ASSERT_GE(row, 0) << where << ": the patent server's second session is not listed";
    e3::journeys::ClickGridCell(sessions, 1, row);
    const std::string session = RowShown(sessions, row);
    EXPECT_NE(session.find("S50111-2"), std::string::npos) << session;
    listener.Clear();
    tour::Click(Ctl(&main, "spbTerminateUser"));
    // Said as ended, without the state it showed ("Active").
    ExpectHeard(listener, std::string(t.SessionEnded) + ": " + session.substr(0, session.rfind(", ")),
                where);

    e3::journeys::ShowPage(main, 5);
    auto* locks = Ctl(&main, "sdgUnlock");
    ASSERT_NE(locks, nullptr);
    ASSERT_GT(tool::Session()->LockList().Count(), 0) << where;
    const std::string lock = RowShown(locks, 0);
    e3::journeys::ClickGridCell(locks, 2, 0);
    listener.Clear();
    tour::Click(Ctl(&main, "spbUnlock"));
    ExpectHeard(listener, std::string(t.Removed) + ": " + lock, where);
    // Back on the page, the lock removed is not said again.
    listener.Clear();
    e3::journeys::ShowPage(main, 4);
    e3::journeys::ShowPage(main, 5);
    const auto replayed = listener.AnnouncedUntil(main.Peer(), where + ": back");
    EXPECT_TRUE(replayed.empty()) << where << ": old results said again on return; heard:"
                                  << listener.Transcript();

    // The patent server stopped again.
    e3::journeys::ShowPage(main, 0);
    e3::journeys::ClickGridCell(servers, 1, patent);
    tour::Click(Ctl(&main, "spbStop"));
    EXPECT_TRUE(e3::journeys::WaitUntil([&] { return !testsupport::Accepts(demo.Port("patent")); }))
        << where;
}

// One run in the installation's language: what the actions change is heard, the names are
// the controls' own in that language, the About text is said once and whole.
void HearResults(const e2e::TJourneyRun& run, const std::string& lang) {
    const TResultTexts& t = ResultTexts(lang);
    tour::TScriptedDriver driver;
    driver.RealMessageBoxes = true;
    // Listens from the first window on (the program then knows that someone listens).
    TListener listener;
    int restoresSeen = 0, aboutsSeen = 0, foldersSeen = 0;

    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        std::string error;
        ASSERT_TRUE(listener.Start(error)) << lang << ": " << error;
        // The database choice is a named group: the box that holds the two radio buttons.
        const auto objects = ExpectNamed(login, lang + ": login window");
        std::vector<const TObject*> radios;
        for (const TObject& o : objects)
            if (o.Role == "radio button") radios.push_back(&o);
        ASSERT_EQ(radios.size(), 2u) << lang;
        const TObject* group = nullptr;
        for (const TObject& o : objects) {
            const std::string prefix = o.Path + "/";
            if (o.Role == "panel" && radios[0]->Path.rfind(prefix, 0) == 0 &&
                radios[1]->Path.rfind(prefix, 0) == 0 && (!group || o.Path.size() > group->Path.size()))
                group = &o;
        }
        ASSERT_NE(group, nullptr) << lang << ": the radio buttons lie in no box";
        EXPECT_EQ(group->Name, t.Database) << lang << ": the database choice's group name";
        tour::Type(Ctl(&login, "edtPassword"), run.Password);
        tour::PressKey(login, Qt::Key_Return, Qt::NoModifier);
    };
    driver.Scripts["FormAbout"] = [&](vcl::TCustomForm& about) {
        ++aboutsSeen;
        // A dialog that a reader reads as it opens: its texts are its labels, each once (the
        // product, the contacts with the e-mail and the opening hours); nothing is announced
        // besides.
        tour::Settle();
        const auto said = listener.AnnouncedUntil(about.Peer(), lang + ": about");
        EXPECT_TRUE(said.empty()) << lang << ": the About window announced its text; heard:"
                                  << listener.Transcript();
        std::string error;
        const auto objects = Walk(about.Peer()->windowTitle().toStdString(), error);
        EXPECT_EQ(error, "");
        EXPECT_NE(FindObject(objects, "dialog", about.Peer()->windowTitle().toStdString()),
                  nullptr)
            << lang << ": the About window is no dialog";
        for (const char* part :
             {"Server Manager", "Versão", "helpdesk@cobaltrine.example", t.Hours, "+351 21 000 0000"}) {
            int labels = 0;
            for (const TObject& o : objects)
                if (o.Showing() && o.Name.find(part) != std::string::npos) ++labels;
            EXPECT_EQ(labels, 1) << lang << ": the About text '" << part << "' is read " << labels
                                 << " times";
        }
        tour::Click(Ctl(&about, "spbOk"));
    };
    driver.Scripts["FMFrmFolders"] = [&](vcl::TCustomForm& dialog) {
        ++foldersSeen;
        const auto objects = ExpectNamed(dialog, lang + ": folder dialog");
        const TObject* tree = nullptr;
        for (const TObject& o : objects)
            if (o.Role == "tree table" || o.Role == "tree") tree = &o;
        ASSERT_NE(tree, nullptr) << lang << ": the folder dialog shows no tree";
        EXPECT_EQ(tree->Name, t.FolderTree) << lang << ": the folder tree's name";
        // The folder it opens on is the focus; Down goes to the next one, which alone is heard
        // (not the dialog's title and the tree again).
        EXPECT_NE(listener.WaitForEvent("object:state-changed:focused", "", "Pasta Padrão"),
                  nullptr)
            << lang << ": the folder the dialog opens on is not the focus; heard:"
            << listener.Transcript();
        listener.Clear();
        tour::PressKey(dialog, Qt::Key_Down, Qt::NoModifier);
        tour::Settle();
        const auto said = listener.AnnouncedUntil(dialog.Peer(), lang + ": folder dialog");
        EXPECT_TRUE(said.empty()) << lang << ": " << listener.Transcript();
        for (const TListener::THeard& h : listener.Heard())
            EXPECT_TRUE(h.Role != "dialog" && h.Role != "tree" && h.Role != "tree table")
                << lang << ": Down in the folder tree told the " << h.Role << " again: "
                << h.Type << " '" << h.Name << "'";
        std::printf("folder dialog, Down: heard:%s\n", listener.Transcript().c_str());
        tour::Click(Ctl(&dialog, "btnCancel"));
    };
    driver.Scripts["FormLog"] = [&](vcl::TCustomForm& log) {
        auto* start = Ctl(&log, "spbStart");
        auto* demoChoice = Ctl(&log, "rbDemo");
        ASSERT_TRUE(start && demoChoice);
        // A production backup's restore offers no other database.
        const bool restore = !demoChoice->Enabled();
        listener.Clear();
        tour::Click(start);
        if (restore) {
            ++restoresSeen;
            // The production backup's question was answered Yes: what the window shows is
            // said, each text once, in order (the restore going on, its end); nothing of the
            // backup made before in this window is said again.
            const auto said = listener.AnnouncedUntil(log.Peer(), lang + ": restore");
            const auto restoring = std::find(said.begin(), said.end(), std::string(t.Restoring));
            const auto ended = std::find(said.begin(), said.end(), std::string(t.Ended));
            EXPECT_EQ(std::count(said.begin(), said.end(), std::string(t.Restoring)), 1)
                << lang << "; heard:" << listener.Transcript();
            EXPECT_EQ(std::count(said.begin(), said.end(), std::string(t.Ended)), 1)
                << lang << "; heard:" << listener.Transcript();
            EXPECT_TRUE(restoring < ended) << lang << "; heard:" << listener.Transcript();
            // The restore worked: an error would have closed the window.
            EXPECT_EQ(log.ModalResult(), 0) << lang << ": the restore ended on an error";
        }
        if (log.Visible()) tour::Click(Ctl(&log, "spbClose"));
    };
    driver.Scripts["FormTools"] = e3::journeys::MainWindowScript([&](vcl::TCustomForm& main) {
        const std::string where = lang + ": main window";
        // The main window is a window (a frame), not a dialog.
        // (The login window, hidden now, has the same title.)
        std::string walkError;
        const auto top = Walk(main.Peer()->windowTitle().toStdString(), walkError);
        std::string roles;
        for (const TObject& o : top)
            if (o.Path.find('/') == std::string::npos && o.Showing()) roles += o.Role + ";";
        EXPECT_EQ(roles, "frame;") << where << walkError;

        ExpectServerChangesHeard(main, *run.Demo, t, listener);
        {
            const auto objects = ExpectNamed(main, lang + ": page FormServices");
            EXPECT_NE(FindObject(objects, "table", t.Servers), nullptr)
                << lang << ": the servers list is not named '" << t.Servers << "'";
        }
        ExpectSessionAndLockHeard(main, *run.Demo, t, listener);
        e3::journeys::ShowPage(main, 4);
        {
            const auto objects = ExpectNamed(main, lang + ": page FormApplUsers");
            bool log = false;
            for (const TObject& o : objects) log = log || (o.Name == t.SessionLog && o.Role == "text");
            EXPECT_TRUE(log) << lang << ": the session log is not named '" << t.SessionLog << "'";
        }
        e3::journeys::ShowPage(main, 2);
        {
            const auto objects = ExpectNamed(main, lang + ": page FormExport");
            EXPECT_NE(FindObject(objects, "table", t.Folders), nullptr)
                << lang << ": export folders";
            EXPECT_NE(FindObject(objects, "table", t.Applications), nullptr)
                << lang << ": export applications";
        }
        e3::journeys::ShowPage(main, 8);
        {
            const auto objects = ExpectNamed(main, lang + ": page FormSettings");
            for (const char* name : {t.BrowseBackup, t.BrowseExport, t.BrowseImport})
                EXPECT_NE(FindObject(objects, "push button", name), nullptr)
                    << lang << ": no button named '" << name << "'";
        }
        e3::journeys::ShowPage(main, 7);
        {
            // No focus stop without a name (the box around the states' check boxes).
            const auto objects = ExpectNamed(main, lang + ": page FormLiveUpdate");
            for (const TObject& o : objects)
                EXPECT_FALSE(o.Showing() && o.States.count("focusable") && o.Name.empty() &&
                             (o.Role == "filler" || o.Role == "scroll pane" || o.Role == "panel"))
                    << lang << ": an unnamed focus stop: " << Describe(o);
        }
        e3::journeys::ShowPage(main, 8);
        tour::Click(Ctl(&main, "sbtnImportDestFolder"));
        EXPECT_EQ(foldersSeen, 1) << lang << ": the folder dialog did not open";
        listener.Clear();
        tour::ClickMenu(&main, "mniAbout");
        EXPECT_EQ(aboutsSeen, 1) << lang << ": the About window did not open";

        // A production backup made and restored.
        e3::journeys::ShowPage(main, 1);
        tour::Click(Ctl(&main, "spbBackup"));
        auto* backups = Ctl(&main, "sdgBackupList");
        ASSERT_NE(backups, nullptr);
        ASSERT_GT(tool::Session()->BackupList().Count(), 0) << lang << ": no backup listed";
        e3::journeys::ClickGridCell(backups, 1, 0);  // every backup made here is a production one
        tour::Click(Ctl(&main, "spbRestore"));
        EXPECT_EQ(restoresSeen, 1) << lang << ": the restore did not run";
    });
    EXPECT_EQ(e3::journeys::RunDriven(run.Root, driver), 0) << lang;
}

}  // namespace

TEST_F(Accessibility, ResultsAreHeardAndNamesAreTheControlsOwnInBothLanguages) {
    InBothLanguages("e3heard", HearResults);
}
