// An administrator's journeys through the running program (backup page, history, settings,
// language), shared by the offscreen and the X runner; see Journeys.h.
#include "Journeys.h"

#include <QDir>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "DatabaseSupport.h"
#include "DemoFiles.h"
#include "FrmTools.h"
#include "Services.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "e3CheckLists.h"
#include "e3ClientForm.h"
#include "e3DLDrawGrid.h"
#include "e3Menus.h"
#include "e3NavigationBar.h"
#include "e3Program.h"
#include "g3Client.h"
#include "u3Classes.h"
#include "u3ProcUtils.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Looks the name up under `root` and casts it to a control. A missing name and a component that is
// not a control both give null. The miss is recorded as a non-fatal failure naming the control,
// and null is still returned, so the journey runs on.
vcl::TControl* Ctl(vcl::TComponent* root, const std::string& name) {
    auto* c = vcl::As<vcl::TControl>(tour::Find(root, name));
    EXPECT_NE(c, nullptr) << "no control " << name;
    return c;
}

// Reads the property as text through GetPropText. A name not found gives "<missing name>" in its
// place, so a comparison with an expected value fails and its message names what was absent.
std::string Prop(vcl::TComponent* root, const std::string& name, const std::string& prop) {
    auto* c = tour::Find(root, name);
    return c ? vcl::GetPropText(*c, prop) : std::string("<missing " + name + ">");
}

// Gives the same "<missing name>" marker when the component is absent or is not a control. Callers
// can pass the result straight into EXPECT_EQ.
std::string Caption(vcl::TComponent* root, const std::string& name) {
    auto* c = vcl::As<vcl::TControl>(tour::Find(root, name));
    return c ? c->Caption() : std::string("<missing " + name + ">");
}

// Shows a page of the main window through its navigation button.
void ShowPage(vcl::TCustomForm& main, int index) {
    // ASSERT_NE here only returns from ShowPage itself. The caller's lambda goes on after a failed
    // lookup.
    auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
    ASSERT_NE(bar, nullptr);
    // Clicks the main button of the navigation item at `index`. The status label is then compared
    // with that page's caption from the tool's page table, which is how each caller confirms that
    // the page really changed.
    tour::Click(bar->GetItem(index)->MainButton());
    EXPECT_EQ(Caption(&main, "lblStatusLbl"), tool::ToolsPage(index).Caption);
}

// Clicks a data row (0 = the first row under the titles) of a data-list grid.
void ClickRow(vcl::TComponent* root, const std::string& name, int row, int col = 1) {
    // A name that is missing or is not a data-list grid stops this helper with a failure that
    // names the grid.
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(tour::Find(root, name));
    ASSERT_NE(grid, nullptr) << name;
    // Data rows count from 0 under the titles. With titles shown, data row 0 is grid row 1: `row`
    // 0 becomes CellRect(col, 1). Without titles the index is used unchanged.
    const QRect r = grid->CellRect(col, grid->TitleVisible() ? row + 1 : row);
    // An empty rectangle means the cell is not laid out on screen, for example when it is scrolled
    // out of view or when the grid has fewer rows than asked for.
    ASSERT_FALSE(r.isEmpty()) << name << " row " << row << " is not on screen";
    // Clicks the centre of the cell in the grid's own coordinates, as a pointer would.
    tour::ClickAt(grid, r.center().x(), r.center().y());
    // The grid's selected data row must then equal `row`. This confirms the click selected the
    // intended row and not a neighbour.
    EXPECT_EQ(grid->RowCmd(), row) << name;
}

// The captions and hints under a window or page that carry a "_" (it stands for a blank in a
// word's key only, so no text shown in any language has one), as "name.property = text".
std::vector<std::string> UnderscoredTexts(vcl::TComponent& root) {
    // Collects "name.property = text" entries in the order the walk meets them.
    std::vector<std::string> found;
    // A std::function rather than a plain lambda, so that the walk can call itself for each owned
    // component.
    std::function<void(vcl::TComponent&)> walk = [&](vcl::TComponent& c) {
        for (const char* property : {"Caption", "Hint"}) {
            std::string text;
            // GetPropText throws for a component that has no such property. Only that property is
            // skipped, and the other one and the children are still read.
            try {
                text = vcl::GetPropText(c, property);
            } catch (const std::exception&) {
                continue;  // a component without the property
            }
            if (text.find('_') != std::string::npos)
                found.push_back(c.Name() + "." + property + " = " + text);
        }
        // Recurses through every owned component, depth first, so controls nested in panels and
        // frames are reached as well.
        for (int i = 0; i < c.ComponentCount(); ++i) walk(*c.Components(i));
    };
    // The root itself is checked too, so a window's own caption counts.
    walk(root);
    return found;
}

// The same for the main window and the page it shows.
std::vector<std::string> UnderscoredTexts(vcl::TCustomForm& main, const std::string& page) {
    // The cast selects the single-component overload, so this call does not recurse into the
    // two-argument form.
    std::vector<std::string> found = UnderscoredTexts(static_cast<vcl::TComponent&>(main));
    // When the page's frame is not found by name, only the main window's findings are returned.
    if (vcl::TComponent* frame = tour::Find(&main, page)) {
        const auto more = UnderscoredTexts(*frame);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

// Returns -1 when the grid is absent, so that a missing grid is told apart from an empty one (0
// rows).
int DataRows(vcl::TComponent* root, const std::string& name) {
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(tour::Find(root, name));
    return grid ? grid->RowCountCmd() : -1;
}

// Types into a field and leaves it with Tab, as a user does.
void Enter(vcl::TCustomForm& main, const std::string& field, const std::string& text) {
    // The Tab goes to the main window, so focus leaves the field before the next one is typed. Any
    // handling tied to leaving the field therefore runs in the same order as for a user.
    tour::Type(Ctl(&main, field), text);
    tour::PressKey(main, Qt::Key_Tab, Qt::NoModifier);
}

// One SQL count on a database of the installation.
using testsupport::Count;

// Each call opens its own connection and closes it again, so no connection stays open while the
// program under test uses the same database.
bool Exec(const std::string& database, const std::string& sql) {
    d3::TLocalDataSet db;
    db.DatabaseName = database;
    // A failed connection returns false without running the statement. Callers assert on the
    // result.
    if (!db.Connect()) return false;
    const bool ok = db.ExecSQL(sql);
    db.Disconnect();
    return ok;
}

// The error_code form makes a missing folder give an empty list instead of throwing.
std::vector<std::string> Files(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    // Only file names are kept, not full paths, so callers join them to the folder themselves
    // (backups + name).
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ext) out.push_back(e.path().filename().string());
    // Sorting makes the order independent of the directory's listing order, so the result can be
    // compared with an expected vector.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> out;
    // Binary mode with getline splitting on '\n' only keeps a trailing '\r' on each line.
    // HistoryJourney checks for that '\r' to confirm CR LF endings. A missing file yields no
    // lines.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

using e2efiles::AllLogs;

// Runs `work`; the first time the progress dialog shows meanwhile, it is saved as `name`.
// Returns the captions of the dialog's progress box seen while it showed, in order.
std::vector<std::string> WatchProgress(const TJourneyRun& run, vcl::TCustomForm& main,
                                       const std::string& name, const std::function<void()>& work) {
    // Progress box captions in the order they were seen, with consecutive repeats dropped.
    std::vector<std::string> steps;
    bool saved = false;
    // The timer ticks only while an event loop runs during `work`, such as a modal dialog's loop.
    // Without that, the dialog is never sampled.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* gauge = vcl::As<vcl::TControl>(tour::Find(&main, "FormGauge"));
        // Ticks are ignored while the dialog has no peer widget or is hidden, so only a dialog
        // that is actually on screen is recorded.
        if (!gauge || !gauge->Peer() || !gauge->Peer()->isVisible()) return;
        const std::string step = Caption(gauge, "gbxProgress");
        // Only a change of caption is appended. Captions seen as A, A, B, A give {A, B, A}.
        if (steps.empty() || steps.back() != step) steps.push_back(step);
        // The screenshot is taken at the first visible tick only. Later ticks keep collecting
        // captions.
        if (saved) return;
        saved = true;
        Shot(run, *gauge, name);
    });
    watch.start();
    work();
    // Stopped before returning, because the slot captures locals by reference that end with this
    // function.
    watch.stop();
    // A missing screenshot is a non-fatal failure, and the captions collected so far are still
    // returned.
    EXPECT_TRUE(saved) << "no progress dialog showed for " << name;
    return steps;
}

std::string LastMessage(const tour::TScriptedDriver& d) {
    // Returns "<no message>" instead of touching an empty list, so a journey that showed no
    // message fails on a readable comparison.
    return d.Messages.empty() ? std::string("<no message>") : d.Messages.back().Text;
}

}  // namespace

std::unique_ptr<e3::journeys::TDemoInstallation> MakeDemo(const std::string& folder,
                                                          const std::string& password, bool make) {
    // With `make` false the make-demo path is empty, and `folder` is taken as an existing
    // installation. TDemoSuite does this when E3_JOURNEYS_INSTALLATION names one.
    return std::make_unique<e3::journeys::TDemoInstallation>(make ? E3_MAKE_DEMO : "", folder,
                                                             password);
}

void Shot(const TJourneyRun& run, vcl::TControl& window, const std::string& name) {
    // The screenshot folder is created on each call, so suites may empty it beforehand, as
    // MakeSuiteDemo does.
    QDir().mkpath(QString::fromStdString(run.Shots));
    // Each screenshot is "<shots>/<name>.png". Reusing a name overwrites the earlier image, and a
    // failed save is recorded without stopping the journey.
    EXPECT_TRUE(tour::Screenshot(window, run.Shots + "/" + name + ".png")) << name;
}

int RunLoggedIn(const TJourneyRun& run, tour::TScriptedDriver& driver,
                const std::function<void(vcl::TCustomForm&)>& work, bool demo) {
    // Message boxes are shown as real windows, so OnMessageShown handlers can capture them.
    driver.RealMessageBoxes = true;
    // `run` is captured by reference and must outlive the program run. `demo` is copied into the
    // script.
    driver.Scripts["FMFrmAccess"] = [&run, demo](vcl::TCustomForm& login) {
        // Chooses the demo option before the password when asked to, then types the
        // administrator's password and confirms.
        if (demo) tour::Click(Ctl(&login, "rbnDemo"));
        tour::Type(Ctl(&login, "edtPassword"), run.Password);
        tour::Click(Ctl(&login, "btnOK"));
    };
    // The main window's script runs `work`. The exit code of the driven program is returned to the
    // caller, and each journey expects 0.
    driver.Scripts["FormTools"] = e3::journeys::MainWindowScript(work);
    return e3::journeys::RunDriven(run.Root, driver);
}

// ---- 1, 2, 3: servers, sessions, record locks -------------------------------------------------

namespace {

e3::journeys::TShots ShotsOf(const TJourneyRun& run) {
    // The screenshot folder together with an empty second member.
    return {run.Shots, {}};
}

// Saves each message box the journey meets, once shown, as "<prefix>-message-<n>".
void ShotMessages(const TJourneyRun& run, tour::TScriptedDriver& d, const std::string& prefix) {
    // The counter lives in a shared_ptr so that every copy of the handler the driver keeps shares
    // one count. Boxes are numbered from 1 in the order they show.
    auto shown = std::make_shared<int>(0);
    d.OnMessageShown = [&run, prefix, shown](vcl::TCustomForm& box) {
        Shot(run, box, prefix + "-message-" + std::to_string(++*shown));
    };
}

std::string ServiceName(const e3::journeys::TDemoInstallation& demo, const std::string& key) {
    // The service's name from the server's ini file, General/ServiceName. The result is empty when
    // the key is absent.
    return u3::ReadIniString(demo.ServerIni(key), "General", "ServiceName", "");
}

}  // namespace

void ServersJourney(const TJourneyRun& run) {
    // A suite without a made installation stops here, before any driver is set up.
    ASSERT_NE(run.Demo, nullptr);
    auto& demo = *run.Demo;
    tour::TScriptedDriver driver;
    ShotMessages(run, driver, "services");
    const int rc = RunLoggedIn(run, driver, [&](vcl::TCustomForm& main) {
        e3::journeys::ServicesJourney(main, demo, driver, ShotsOf(run));
    });
    EXPECT_EQ(rc, 0);
    // The service runs on after the program, with its sessions; the application is gone.
    auto services = platform::MakePosixServices(demo.ServiceStateDir());
    // After the program ends, the patent server's service is still running with two sessions. The
    // trademark server has no process and no sessions, and the design server's ini reads Activated
    // = 1.
    EXPECT_EQ(services->State(ServiceName(demo, "patent")), platform::ServiceState::Running);
    EXPECT_EQ(demo.PeerSessions("patent").size(), 2u);
    EXPECT_EQ(u3::FindProcessId(demo.ServerExe("trademark")), 0u);
    EXPECT_TRUE(demo.PeerSessions("trademark").empty());
    EXPECT_EQ(u3::ReadIniString(demo.ServerIni("design"), "General", "Activated", ""), "1");
}

void SessionsJourney(const TJourneyRun& run) {
    ASSERT_NE(run.Demo, nullptr);
    auto& demo = *run.Demo;
    // Precondition on order: this journey needs the state the servers' journey leaves in the same
    // installation, so the servers' journey must run first.
    ASSERT_EQ(demo.PeerSessions("patent").size(), 2u)
        << "the servers' journey leaves the patent server running";
    tour::TScriptedDriver driver;
    ShotMessages(run, driver, "sessions");
    const int rc = RunLoggedIn(run, driver, [&](vcl::TCustomForm& main) {
        e3::journeys::SessionsJourney(main, demo, driver, ShotsOf(run));
    });
    EXPECT_EQ(rc, 0);
    // The journey closes one of the two sessions. Exactly the named one must remain.
    EXPECT_EQ(demo.PeerSessions("patent"), std::vector<std::string>{"S50111-1"});
}

void RecordLockJourney(const TJourneyRun& run) {
    ASSERT_NE(run.Demo, nullptr);
    auto& demo = *run.Demo;
    // The production database of the installation. The journeys check their effect on it directly
    // with SQL.
    const std::string prod = run.Root + "/data/db/forms.fdb";
    // The embedded database engine is pointed at the installation's lock folder before the first
    // direct query. Every journey here that counts rows does this first.
    d3::PrepareEmbeddedEngine(run.Root + "/data/firebird-lock");
    // The lock row with this ID must exist before the journey, so its removal can be seen
    // afterwards.
    ASSERT_EQ(Count(prod, "SELECT COUNT(*) FROM LOCKINFO WHERE ID_LOCKINFO = 3002"), 1);
    const int locks = Count(prod, "SELECT COUNT(*) FROM LOCKINFO");
    tour::TScriptedDriver driver;
    ShotMessages(run, driver, "locks");
    const int rc = RunLoggedIn(run, driver, [&](vcl::TCustomForm& main) {
        // Order matters: the locks are handled while the patent server runs, and only after that
        // is its service stopped.
        e3::journeys::LocksJourney(main, demo, driver, ShotsOf(run));
        e3::journeys::StopServiceJourney(main, demo, driver, ShotsOf(run));
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Count(prod, "SELECT COUNT(*) FROM LOCKINFO WHERE ID_LOCKINFO = 3002"), 0);
    // Exactly one lock row is gone: the one with ID 3002, and no other.
    EXPECT_EQ(Count(prod, "SELECT COUNT(*) FROM LOCKINFO"), locks - 1);
    // The service was stopped at the end: no process, no sessions.
    EXPECT_EQ(u3::FindProcessId(demo.ServerExe("patent")), 0u);
    EXPECT_TRUE(demo.PeerSessions("patent").empty());
}

// ---- 6: export, import, archive ---------------------------------------------------------------

void ExchangeJourney(const TJourneyRun& run) {
    ASSERT_NE(run.Demo, nullptr);
    auto& demo = *run.Demo;
    const std::string prod = run.Root + "/data/db/forms.fdb";
    d3::PrepareEmbeddedEngine(run.Root + "/data/firebird-lock");
    // The number of forms before the journey, as a baseline for the net change.
    const int forms = Count(prod, "SELECT COUNT(*) FROM FORMS");
    // Two applications of the design procedure, whose applications travel as database rows (the
    // first is imported again once it is gone, the second archived), and a patent application,
    // which travels as the package its procedure filed.
    const std::vector<std::string> refs = {"DS-2026-0021", "DS-2026-0022", "PT-2026-0002"};
    std::vector<std::string> zips;
    tour::TScriptedDriver driver;
    ShotMessages(run, driver, "exchange");
    const int rc = RunLoggedIn(run, driver, [&](vcl::TCustomForm& main) {
        // The export returns the package paths, expected one per reference in `refs`, in the same
        // order.
        zips = e3::journeys::ExportApplicationsJourney(main, demo, driver, ShotsOf(run), refs);
        // ASSERT inside the lambda returns only from the lambda, so the program still closes. The
        // size is checked again after the run, before any indexing.
        ASSERT_EQ(zips.size(), 3u);
        e3::journeys::ImportSettingsJourney(main, demo, driver, ShotsOf(run));
        e3::journeys::ImportOneJourney(main, demo, driver, ShotsOf(run), refs[0], 3);
        e3::journeys::ArchiveJourney(main, demo, driver, ShotsOf(run), refs[1]);
    });
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(zips.size(), 3u);
    {
        // A block scope, so the zip reader is closed before the packages are checked on disk.
        u3::TZipReader patent(zips[2]);
        // The third package is the patent application's, and it must carry the package header
        // file.
        EXPECT_TRUE(patent.Contains("pkgheader.xml")) << zips[2];
    }
    for (const auto& zip : zips) EXPECT_TRUE(fs::is_regular_file(zip)) << zip;
    // The first came back in place of itself, the second was archived.
    EXPECT_EQ(Count(prod, "SELECT COUNT(*) FROM FORMS"), forms - 1);
    // The re-imported application is back under folder 50101 with its reference.
    EXPECT_EQ(Count(prod,
                    "SELECT COUNT(*) FROM FORMS f JOIN PATAPPL p ON p.APPLSEQNO = f.APPLSEQNO "
                    "WHERE p.REFNO = 'DS-2026-0021' AND f.FOLDERID = 50101"),
              1);
    EXPECT_EQ(Count(prod, "SELECT COUNT(*) FROM PATAPPL WHERE REFNO = 'DS-2026-0021'"), 1);
    EXPECT_EQ(Count(prod, "SELECT COUNT(*) FROM PATAPPL WHERE REFNO = 'DS-2026-0022'"), 0);
}

// ---- 4: backup, restore, refusal, delete, emptying --------------------------------------------

void BackupJourney(const TJourneyRun& run) {
    const std::string prod = run.Root + "/data/db/forms.fdb";
    const std::string demo = run.Root + "/data/db/forms_demo.fdb";
    const std::string backups = run.Root + "/backup/";
    d3::PrepareEmbeddedEngine(run.Root + "/data/firebird-lock");
    // Baselines in the demo database. The emptying later must keep every user and every folder
    // entry (UTYPE 6).
    const int demoUsers = Count(demo, "SELECT COUNT(*) FROM EUSERS");
    const int demoFolders = Count(demo, "SELECT COUNT(*) FROM EUSERS WHERE UTYPE = 6");
    // The demo database must hold applications in states other than A or B before the journey, so
    // that their removal by the emptying can be observed.
    ASSERT_GT(Count(demo, "SELECT COUNT(*) FROM PATAPPL WHERE APPSTATUS NOT IN ('A', 'B')"), 0);
    ASSERT_GT(demoFolders, 0);

    tour::TScriptedDriver driver;
    // Holds one lblInfo caption per Start click: two backups' worth of runs and the restore of the
    // renamed file.
    std::vector<std::string> steps;  // what the log window's label showed after each start
    std::function<void(vcl::TCustomForm&)> logScript;
    // One registration for every log window. Each step reassigns `logScript` before the click that
    // opens its window.
    driver.Scripts["FormLog"] = [&](vcl::TCustomForm& log) { logScript(log); };
    std::string boxShot;
    // A box is captured only when a name was set for it. The name is then cleared, so that a later
    // box is not saved under the same name.
    driver.OnMessageShown = [&](vcl::TCustomForm& box) {
        if (!boxShot.empty()) Shot(run, box, boxShot);
        boxShot.clear();
    };
    // Start in the log window; the window closes itself on an error, else Close ends it.
    auto startAndClose = [&](const std::string& shotPrefix) {
        // `shotPrefix` is copied, because the returned script runs after startAndClose has
        // returned. Everything else is captured by reference.
        return [&, shotPrefix](vcl::TCustomForm& log) {
            Shot(run, log, shotPrefix + "-a-ready");
            tour::Click(Ctl(&log, "spbStart"));
            // Records the label right after Start, before the window is closed by hand or closes
            // itself.
            steps.push_back(Caption(&log, "lblInfo"));
            // A ModalResult of 0 means the window is still open. An error has already closed it,
            // so neither the done screenshot nor Close applies.
            if (log.ModalResult() == 0) {  // an error closes the window by itself
                Shot(run, log, shotPrefix + "-b-done");
                EXPECT_TRUE(Ctl(&log, "spbClose")->Enabled());
                tour::Click(Ctl(&log, "spbClose"));
            }
        };
    };

    const int rc = RunLoggedIn(run, driver, [&](vcl::TCustomForm& main) {
        ShowPage(main, 1);
        vcl::TComponent* page = tour::Find(&main, "FormBackup");
        ASSERT_NE(page, nullptr);
        Shot(run, main, "backup-01-page-empty");
        // With no backups yet, Restore is disabled.
        EXPECT_FALSE(Ctl(page, "spbRestore")->Enabled());

        // A backup of the production database.
        logScript = [&](vcl::TCustomForm& log) {
            // The production database is the preselected choice in the backup log window.
            EXPECT_EQ(Prop(&log, "rbProd", "Checked"), "True");
            startAndClose("backup-02-log-backup")(log);
        };
        boxShot = "backup-03-message-backup-complete";
        tour::Click(Ctl(page, "spbBackup"));
        EXPECT_EQ(LastMessage(driver), "Backup complete");
        const auto bks = Files(backups, ".bk");
        // Exactly one backup file, whose name marks it as production (".prod.bk").
        ASSERT_EQ(bks.size(), 1u);
        EXPECT_NE(bks[0].find(".prod.bk"), std::string::npos);
        // substr(0, size - 3) removes ".bk", so "X.prod.bk" gives the sibling "X.prod.sha1". That
        // file must exist with the fixed length the test expects.
        EXPECT_EQ(
            testsupport::ReadAll(backups + bks[0].substr(0, bks[0].size() - 3) + ".sha1").size(),
            119u);
        EXPECT_EQ(DataRows(page, "sdgBackupList"), 1);
        Shot(run, main, "backup-04-page-one-backup");

        // A row added after the backup is gone once the backup is restored.
        ASSERT_TRUE(Exec(prod, "INSERT INTO CONTACT (ID_CONTACT) VALUES (90001)"));
        ClickRow(page, "sdgBackupList", 0);
        logScript = [&](vcl::TCustomForm& log) {
            EXPECT_EQ(log.Caption(), "Restore logging");
            EXPECT_EQ(Prop(&log, "rbProd", "Checked"), "True");
            // Restoring production offers no switch to the demo database.
            EXPECT_FALSE(Ctl(&log, "rbDemo")->Enabled());
            startAndClose("backup-05-log-restore")(log);
        };
        // Answers are consumed by the questions in order, and 0 picks the first button.
        driver.Answers = {0};  // "Yes" to overwriting the production database
        boxShot = "backup-06-question-overwrite";
        tour::Click(Ctl(page, "spbRestore"));
        EXPECT_EQ(LastMessage(driver), "Restoring of \"" + prod + "\" is done successfully");
        // The marker row written after the backup is gone.
        EXPECT_EQ(Count(prod, "SELECT COUNT(*) FROM CONTACT WHERE ID_CONTACT = 90001"), 0);

        // The same backup under another name: its checksum no longer matches; nothing changes.
        const std::string base = backups + bks[0].substr(0, bks[0].size() - 3);
        // Both files are renamed to an earlier timestamp and stay a pair. Only the name changes,
        // not the contents.
        fs::rename(base + ".bk", backups + "19991231_235959.prod.bk");
        fs::rename(base + ".sha1", backups + "19991231_235959.prod.sha1");
        ASSERT_TRUE(Exec(prod, "INSERT INTO CONTACT (ID_CONTACT) VALUES (90002)"));
        // F5 refreshes the list so that the grid shows the renamed file.
        tour::PressKey(main, Qt::Key_F5, Qt::NoModifier);
        ClickRow(page, "sdgBackupList", 0);
        logScript = startAndClose("backup-07-log-renamed");
        driver.Answers = {0};
        // No name is set, so the error box is not captured.
        boxShot = "";
        tour::Click(Ctl(page, "spbRestore"));
        EXPECT_EQ(LastMessage(driver),
                  "Error occurred while database restoring: Checksum mismatch in database backup "
                  "file. Please use a proper backup.");
        // The refused restore leaves production untouched, so the second marker row survives.
        EXPECT_EQ(Count(prod, "SELECT COUNT(*) FROM CONTACT WHERE ID_CONTACT = 90002"), 1);

        // Delete that backup: its files go, the list is empty.
        ClickRow(page, "sdgBackupList", 0);
        driver.Answers = {0};
        boxShot = "backup-08-question-delete";
        tour::ClickMenu(&main, "mniDatabaseDelete");  // Database > Delete backup
        // The last message is the delete question itself. No message follows after the answer.
        EXPECT_EQ(driver.Messages.back().Text,
                  "Are you sure you want to delete this backup file now?");
        // The backup is deleted with its checksum file, and Restore is disabled again.
        EXPECT_TRUE(Files(backups, ".bk").empty());
        EXPECT_FALSE(Ctl(page, "spbRestore")->Enabled());
        Shot(run, main, "backup-09-page-deleted");

        // Empty the demo database, keeping users, groups and folders.
        driver.Scripts["FormEmptyDB"] = [&](vcl::TCustomForm& dialog) {
            tour::Click(Ctl(&dialog, "rbtneDemo"));
            tour::Click(Ctl(&dialog, "cbUsersGroupsMappings"));
            EXPECT_EQ(Prop(&dialog, "cbUsersGroupsMappings", "Checked"), "True");
            Shot(run, dialog, "backup-10-empty-dialog");
            // The answer and the box name are set inside the dialog, because the confirming
            // question appears only after its OK.
            driver.Answers = {0};
            boxShot = "backup-11-question-empty";
            tour::Click(Ctl(&dialog, "sbtnOk"));
        };
        // Clears any leftover name before the dialog opens, so that only the dialog's own question
        // is captured.
        boxShot = "";
        // The emptying runs step by step in the progress dialog.
        const std::vector<std::string> emptying =
            WatchProgress(run, main, "backup-12-empty-progress",
                          [&] { tour::Click(Ctl(page, "spbEmptyDatabase")); });
        // At least one progress caption must have been seen while the emptying ran.
        EXPECT_FALSE(emptying.empty());
        EXPECT_EQ(LastMessage(driver), "Emptying of demo database is done successfully.");
    });
    EXPECT_EQ(rc, 0);
    // While the window stays open its label points to Close (an error closes it): how a run
    // ended is said once, by the page's message after Close.
    EXPECT_EQ(steps, (std::vector<std::string>{"Close the window to see the result.",
                                               "Close the window to see the result.",
                                               "Database is being restored..."}));
    // After the emptying, the demo database holds no applications beyond states A and B and no
    // contacts. Its users and folder entries are unchanged.
    EXPECT_EQ(Count(demo, "SELECT COUNT(*) FROM PATAPPL WHERE APPSTATUS NOT IN ('A', 'B')"), 0);
    EXPECT_EQ(Count(demo, "SELECT COUNT(*) FROM CONTACT"), 0);
    EXPECT_EQ(Count(demo, "SELECT COUNT(*) FROM EUSERS"), demoUsers);
    EXPECT_EQ(Count(demo, "SELECT COUNT(*) FROM EUSERS WHERE UTYPE = 6"), demoFolders);
    // The administrator's password must not appear in any of the installation's log files.
    EXPECT_EQ(AllLogs(run.Root).find(run.Password), std::string::npos);
}

// ---- 5: the journal shown and exported --------------------------------------------------------

void HistoryJourney(const TJourneyRun& run) {
    const std::string prod = run.Root + "/data/db/forms.fdb";
    d3::PrepareEmbeddedEngine(run.Root + "/data/firebird-lock");
    const int all = Count(prod, "SELECT COUNT(*) FROM JOURNAL");
    ASSERT_GT(all, 0);
    std::error_code ec;
    // A file left by an earlier run is removed first, so the later checks read this run's export.
    // The error code absorbs a missing file.
    fs::remove(run.Root + "/data/all plugins.csv", ec);

    tour::TScriptedDriver driver;
    std::string boxShot;
    driver.OnMessageShown = [&](vcl::TCustomForm& box) {
        if (!boxShot.empty()) Shot(run, box, boxShot);
        boxShot.clear();
    };
    std::string firstServer;
    // Set by the lambda and -1 until then. It is compared after the program ends.
    int firstRows = -1;
    const int rc = RunLoggedIn(run, driver, [&](vcl::TCustomForm& main) {
        ShowPage(main, 6);
        vcl::TComponent* page = tour::Find(&main, "FormHistory");
        ASSERT_NE(page, nullptr);
        const int servers = DataRows(page, "sdgHistoryServicesList");
        // Five rows, so the last one, index 4, is "all Plugins".
        EXPECT_EQ(servers, 5);  // the file manager, three procedures and "all Plugins"
        Shot(run, main, "history-01-page");
        // The last row shows every procedure's journal.
        ClickRow(page, "sdgHistoryServicesList", servers - 1);
        // The full journal view lists every row counted directly in the database.
        EXPECT_EQ(DataRows(page, "sdgHistoryList"), all);
        Shot(run, main, "history-02-all-plugins");
        boxShot = "history-03-message-export";
        tour::Click(Ctl(page, "spbHistoryExport"));
        // The full journal's export goes to "all plugins.csv" in the data folder.
        EXPECT_EQ(LastMessage(driver), "Export complete: " + run.Root + "/data/all plugins.csv");
        // The first procedure's own journal.
        ClickRow(page, "sdgHistoryServicesList", 1);
        firstRows = DataRows(page, "sdgHistoryList");
        Shot(run, main, "history-04-first-server");
        // Ctrl+Right and Ctrl+Left move between the pages (on the keys' release).
        auto showing = [&](int page) {
            // Polls, because the page changes only when the keys are released, not when they are
            // pressed.
            return e3::journeys::WaitUntil(
                [&] { return Caption(&main, "lblStatusLbl") == tool::ToolsPage(page).Caption; });
        };
        tour::PressKey(main, Qt::Key_Right, Qt::ControlModifier);
        // From the history page (6), Ctrl+Right shows page 7 and Ctrl+Left returns to page 6.
        EXPECT_TRUE(showing(7)) << Caption(&main, "lblStatusLbl");
        tour::PressKey(main, Qt::Key_Left, Qt::ControlModifier);
        EXPECT_TRUE(showing(6)) << Caption(&main, "lblStatusLbl");
        tour::Click(Ctl(page, "spbHistoryExport"));
        // rfind with position 0 is a prefix test. The file name is checked after the run from the
        // folder's contents.
        EXPECT_EQ(LastMessage(driver).rfind("Export complete: " + run.Root + "/data/", 0), 0u)
            << LastMessage(driver);
    });
    EXPECT_EQ(rc, 0);
    const auto allLines = Lines(run.Root + "/data/all plugins.csv");
    // One CSV line per journal row.
    EXPECT_EQ(static_cast<int>(allLines.size()), all);
    for (const auto& l : allLines) {
        // Exactly three ';' per line, so four fields, with the operation field being a login or a
        // logout.
        EXPECT_EQ(std::count(l.begin(), l.end(), ';'), 3) << l;
        EXPECT_TRUE(l.find(";Logged in;") != std::string::npos ||
                    l.find(";Logged out;") != std::string::npos)
            << l;
        // The '\r' survives because Lines reads in binary mode.
        EXPECT_EQ(l.back(), '\r') << "lines end with CR LF";
        // No blank before the line's end, none doubled between a first and a last name.
        EXPECT_TRUE(l.size() < 2 || l[l.size() - 2] != ' ') << l;
        // The second field lies between the first and second ';'. In "t;Ana Rui;Logged in;x\r" it
        // starts at 2 and ends before 9, giving "Ana Rui", which must contain no double blank.
        const std::size_t name = l.find(';') + 1;
        EXPECT_EQ(l.substr(name, l.find(';', name) - name).find("  "), std::string::npos) << l;
    }
    // The server's file holds exactly its rows: one file besides "all plugins.csv".
    std::vector<std::string> csv = Files(run.Root + "/data", ".csv");
    // Erase-remove drops the full export, leaving only the single procedure's file.
    csv.erase(std::remove(csv.begin(), csv.end(), "all plugins.csv"), csv.end());
    ASSERT_EQ(csv, std::vector<std::string>{"Patent filing.csv"});
    EXPECT_EQ(static_cast<int>(Lines(run.Root + "/data/" + csv[0]).size()), firstRows);
    // The single procedure's file holds fewer rows than the full journal, and exactly as many as
    // its grid showed.
    EXPECT_LT(firstRows, all);
}

// ---- 7: settings kept across a restart --------------------------------------------------------

void SettingsJourney(const TJourneyRun& run) {
    const std::string conf = run.Root + "/config/e3admin.conf";
    const std::string suite = run.Root + "/suite/suite.ini";
    // The new folders are created beforehand, so they exist when entered.
    for (const char* d : {"/backup2", "/export2", "/import2"}) fs::create_directories(run.Root + d);

    tour::TScriptedDriver driver;
    // Set inside the lambda. It stays 0 when the main window never ran.
    int states = 0;
    int rc = RunLoggedIn(run, driver, [&](vcl::TCustomForm& main) {
        ShowPage(main, 8);
        Shot(run, main, "settings-01-page");
        Enter(main, "edtBackupDirectory", run.Root + "/backup2");
        Enter(main, "edtExportDirectory", run.Root + "/export2");
        Enter(main, "edtImportDirectory", run.Root + "/import2");
        // Toggles the update check, which is off before. The saved file must then show "1".
        tour::Click(Ctl(&main, "chkCheckEnable"));
        Enter(main, "edtCheckDays", "14");
        Enter(main, "edtLiveServer", "lu-proxy.example");
        Enter(main, "edtLivePort", "8080");
        Enter(main, "edtLiveUser", "lu-user");
        Enter(main, "edtLivePassword", "lu-Secret-7");
        Enter(main, "edtEMailServer", "smtp.example");
        Enter(main, "edtEMailSender", "admin@office.example");
        // The first address is typed and Return starts a new line. The second is given to the
        // memo's widget directly, and Tab leaves the memo.
        tour::Type(Ctl(&main, "memEMailToList"), "ana@office.example");
        tour::PressKey(main, Qt::Key_Return, Qt::NoModifier);
        tour::Input().Text(Ctl(&main, "memEMailToList")->Peer(), "rui@office.example");
        tour::PressKey(main, Qt::Key_Tab, Qt::NoModifier);
        Enter(main, "edtProxyServer", "proxy.example");
        Enter(main, "edtProxyPort", "3128");
        Enter(main, "edtProxyUser", "px-user");
        Enter(main, "edtProxyPassword", "px-Secret-9");
        Shot(run, main, "settings-02-page-changed");

        // Designated states: check the first two.
        ShowPage(main, 7);
        auto* list = vcl::As<e3::Te3CustomCheckScrollBox>(tour::Find(&main, "csbStates"));
        ASSERT_NE(list, nullptr);
        states = list->Count();
        // At least three entries, so indices 0 and 2 exist.
        ASSERT_GE(states, 3);
        // Austria and Bulgaria (the first and the third state).
        for (int i : {0, 2}) {
            tour::Click(list->ItemBox(i));
            EXPECT_TRUE(list->ItemBox(i)->Checked()) << i;
        }
        Shot(run, main, "settings-03-states");
        ShowPage(main, 8);  // leaving the page keeps the checked states
    });
    EXPECT_EQ(rc, 0);
    // Folders are saved with a trailing "/" added to what was typed.
    EXPECT_EQ(u3::ReadIniString(conf, "Location", "Backup", ""), run.Root + "/backup2/");
    EXPECT_EQ(u3::ReadIniString(conf, "Location", "Export", ""), run.Root + "/export2/");
    EXPECT_EQ(u3::ReadIniString(conf, "Location", "Import", ""), run.Root + "/import2/");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "Update", ""), "1");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "Days", ""), "14");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "ProxyServer", ""), "lu-proxy.example");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "ProxyPort", ""), "8080");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "ProxyUser", ""), "lu-user");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "ProxyPassword", ""), "lu-Secret-7");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "EMailServer", ""), "smtp.example");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "EMailFrom", ""), "admin@office.example");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update e-mails", "e-mail0", ""), "ana@office.example");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update e-mails", "e-mail1", ""), "rui@office.example");
    EXPECT_EQ(u3::ReadIniString(suite, "General", "ProxyServer", ""), "proxy.example");
    EXPECT_EQ(u3::ReadIniString(suite, "General", "ProxyPort", ""), "3128");
    EXPECT_EQ(u3::ReadIniString(suite, "General", "ProxyUser", ""), "px-user");
    EXPECT_EQ(u3::ReadIniString(suite, "General", "ProxyPassword", ""), "px-Secret-9");
    u3::TStringList countries;
    u3::ReadIniSection(suite, "Countries", countries);
    // "BR" and the two checked states (their value, one blank, reads back trimmed).
    EXPECT_EQ(countries.Count(), 3);
    // The default "-" tells a key that is present with an empty value apart from a missing key.
    EXPECT_EQ(u3::ReadIniString(suite, "Countries", "AT", "-"), "");
    EXPECT_EQ(u3::ReadIniString(suite, "Countries", "BG", "-"), "");
    EXPECT_EQ(u3::ReadIniString(suite, "Countries", "BR", "-"), "");
    const std::string logs = AllLogs(run.Root);
    // The two passwords typed into the settings must appear in no log.
    EXPECT_EQ(logs.find("lu-Secret-7"), std::string::npos);
    EXPECT_EQ(logs.find("px-Secret-9"), std::string::npos);

    // After a restart the page shows what was kept.
    tour::TScriptedDriver again;
    // A second run with a fresh driver, so that nothing from the first run's scripts carries over.
    rc = RunLoggedIn(run, again, [&](vcl::TCustomForm& main) {
        ShowPage(main, 8);
        EXPECT_EQ(Prop(&main, "edtBackupDirectory", "Text"), run.Root + "/backup2/");
        EXPECT_EQ(Prop(&main, "edtExportDirectory", "Text"), run.Root + "/export2/");
        EXPECT_EQ(Prop(&main, "edtImportDirectory", "Text"), run.Root + "/import2/");
        EXPECT_EQ(Prop(&main, "edtCheckDays", "Text"), "14");
        EXPECT_EQ(Prop(&main, "chkCheckEnable", "Checked"), "True");
        EXPECT_EQ(Prop(&main, "edtLiveServer", "Text"), "lu-proxy.example");
        EXPECT_EQ(Prop(&main, "edtEMailSender", "Text"), "admin@office.example");
        EXPECT_EQ(Prop(&main, "edtProxyServer", "Text"), "proxy.example");
        EXPECT_EQ(Prop(&main, "edtProxyPort", "Text"), "3128");
        Shot(run, main, "settings-04-after-restart");
        ShowPage(main, 1);
        // The backup page's status shows the new backup folder, so the setting is applied as well
        // as shown.
        EXPECT_EQ(Caption(&main, "lblStatusItems"), run.Root + "/backup2/");
        ShowPage(main, 7);
        auto* list = vcl::As<e3::Te3CustomCheckScrollBox>(tour::Find(&main, "csbStates"));
        ASSERT_NE(list, nullptr);
        ASSERT_GE(list->Count(), 3);
        EXPECT_TRUE(list->ItemBox(0)->Checked());
        // Only the checked states come back checked. The second state stays unchecked.
        EXPECT_FALSE(list->ItemBox(1)->Checked());
        EXPECT_TRUE(list->ItemBox(2)->Checked());
        EXPECT_EQ(list->Items()[0], "AT Austria");
        EXPECT_EQ(list->Items()[5], "CZ Czech Republic");
        Shot(run, main, "settings-05-states-after-restart");
    });
    EXPECT_EQ(rc, 0);
}

// ---- 8: the session's language ----------------------------------------------------------------

void LanguageJourney(const TJourneyRun& run) {
    const std::string suite = run.Root + "/suite/suite.ini";
    // The tool offers its language as the suite's default language.
    u3::WriteIniString(suite, "General", "Default Language", "pt");
    tour::TScriptedDriver driver;
    driver.RealMessageBoxes = true;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        EXPECT_EQ(login.Caption(), "Cobaltrine Server Manager");
        // No caption or hint on the login window shows an untranslated key.
        EXPECT_EQ(UnderscoredTexts(login), std::vector<std::string>());
        EXPECT_EQ(Caption(&login, "lblTop"), "Acesso");
        EXPECT_EQ(Caption(&login, "lblUsername"), "Usu\u00e1rio:");
        EXPECT_EQ(Caption(&login, "btnCancel"), "Cancelar");
        // A wrong password first, so the refusal's message box is checked in Portuguese.
        tour::Type(Ctl(&login, "edtPassword"), "wrong");
        // The handler is set only for this click and cleared afterwards, so later boxes go
        // unchecked and uncaptured.
        driver.OnMessageShown = [&](vcl::TCustomForm& box) {
            EXPECT_EQ(box.Caption(), "Informa\u00e7\u00e3o");
            EXPECT_EQ(Caption(&box, "Button0"), "&OK");
            Shot(run, box, "language-02-message-pt");
        };
        tour::Click(Ctl(&login, "btnOK"));
        driver.OnMessageShown = nullptr;
        // The login window is captured after the refusal. The correct password is then sent with
        // Return instead of the OK button.
        Shot(run, login, "language-01-login-pt");
        tour::Type(Ctl(&login, "edtPassword"), run.Password);
        tour::PressKey(login, Qt::Key_Return, Qt::NoModifier);
    };
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        Shot(run, main, "language-03-main-pt");
        EXPECT_EQ(main.Caption(), "Cobaltrine Server Manager");
        // Every page in Portuguese: no text shows a key's "_".
        for (int i = 0; i < tool::kToolsPageCount; ++i) {
            ShowPage(main, i);
            EXPECT_EQ(UnderscoredTexts(main, tool::ToolsPage(i).Frame), std::vector<std::string>())
                << tool::ToolsPage(i).Frame;
        }
        EXPECT_EQ(e3::journeys::PageButtonCaption(main, 8), "Configura\u00e7\u00e3o");
        // These column titles are fixed texts. The English run expects the same list.
        EXPECT_EQ(e3::journeys::GridTitles(Ctl(&main, "sdgServicesList")),
                  (std::vector<std::string>{"", "Nome da Sess\u00e3o", "Nome do Arquivo",
                                            "Nome do Servi\u00e7o", "Status", "Porta CORBA",
                                            "Porta SOAP", "Conex\u00f5es"}));
        auto* file = vcl::As<e3::Te3MenuItem>(tour::Find(&main, "mniFile"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Caption(), "&Arquivo");
        ShowPage(main, 1);
        Shot(run, main, "language-04-backup-pt");
        bool logShown = false;
        // Registered inside the main window's script, so it applies only to the log window opened
        // by the next click.
        driver.Scripts["FormLog"] = [&](vcl::TCustomForm& log) {
            logShown = true;
            EXPECT_EQ(log.Caption(), "Registro do backup");
            EXPECT_EQ(Caption(&log, "rbProd"), "Banco de dados de produ\u00e7\u00e3o");
            Shot(run, log, "language-05-log-window-pt");
            tour::Click(Ctl(&log, "spbClose"));
        };
        tour::Click(Ctl(&main, "spbBackup"));
        // The backup button must have opened the log window, which its script then closed.
        EXPECT_TRUE(logShown);
        // The designated states in the session's language.
        ShowPage(main, 7);
        auto* states = vcl::As<e3::Te3CustomCheckScrollBox>(tour::Find(&main, "csbStates"));
        ASSERT_NE(states, nullptr);
        ASSERT_GE(states->Count(), 1);
        EXPECT_EQ(states->Items()[0], "AT \u00c1ustria");
        Shot(run, main, "language-06-states-pt");
        ShowPage(main, 8);
        EXPECT_EQ(Caption(&main, "lblBackupDirectory"), "Diret\u00f3rio de backup");
        EXPECT_EQ(Caption(&main, "lblStatusLbl"), "Configura\u00e7\u00e3o");
        Shot(run, main, "language-06-settings-pt");
        // Closing through the menu ends the program, so RunProgram returns.
        tour::ClickMenu(&main, "mniClose");
    };
    // The program is started directly instead of through RunLoggedIn. The executable's name points
    // into the installation while it runs and is reset afterwards.
    u3::SetExeFileName(run.Root + "/bin/e3admin");
    // The driver is installed only for this run and removed after it, so that a later run does not
    // use it.
    vcl::SetModalDriver(&driver);
    EXPECT_EQ(e3admin::RunProgram({}), 0);
    vcl::SetModalDriver(nullptr);
    u3::SetExeFileName("");
    // The first message must be the refusal of the wrong password, because the login showed it
    // before any other message.
    ASSERT_FALSE(driver.Messages.empty());
    // The refusal speaks the Portuguese of the window it stands on ("Usuário", "Senha").
    EXPECT_EQ(driver.Messages[0].Text, "Nome de usu\u00e1rio ou senha desconhecidos");

    // Back to English: the same windows in English; the pages' captions and the grids' column
    // titles are the program's fixed texts and stay as they stand.
    u3::WriteIniString(suite, "General", "Default Language", "en");
    tour::TScriptedDriver english;
    english.RealMessageBoxes = true;
    // The English login is checked without a wrong password and is answered with Return.
    english.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        EXPECT_EQ(Caption(&login, "lblTop"), "Login");
        EXPECT_EQ(login.Caption(), "Cobaltrine Server Manager");
        EXPECT_EQ(UnderscoredTexts(login), std::vector<std::string>());
        Shot(run, login, "language-07-login-en");
        tour::Type(Ctl(&login, "edtPassword"), run.Password);
        tour::PressKey(login, Qt::Key_Return, Qt::NoModifier);
    };
    english.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        EXPECT_EQ(main.Caption(), "Cobaltrine Server Manager");
        for (int i = 0; i < tool::kToolsPageCount; ++i) {
            ShowPage(main, i);
            EXPECT_EQ(UnderscoredTexts(main, tool::ToolsPage(i).Frame), std::vector<std::string>())
                << tool::ToolsPage(i).Frame;
        }
        // Back on the first page, every navigation button must show its page's fixed caption from
        // the page table.
        ShowPage(main, 0);
        for (int i = 0; i < tool::kToolsPageCount; ++i)
            EXPECT_EQ(e3::journeys::PageButtonCaption(main, i), tool::ToolsPage(i).Caption);
        // The first page's status label shows that page's fixed caption, which does not follow the
        // session's language.
        EXPECT_EQ(Caption(&main, "lblStatusLbl"), "Servi\u00e7os");
        auto* file = vcl::As<e3::Te3MenuItem>(tour::Find(&main, "mniFile"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Caption(), "&File");
        EXPECT_EQ(e3::journeys::GridTitles(Ctl(&main, "sdgServicesList")),
                  (std::vector<std::string>{"", "Nome da Sess\u00e3o", "Nome do Arquivo",
                                            "Nome do Servi\u00e7o", "Status", "Porta CORBA",
                                            "Porta SOAP", "Conex\u00f5es"}));
        Shot(run, main, "language-08-main-en");
        ShowPage(main, 6);
        // The history grids' column titles are fixed texts and are the same in either language.
        EXPECT_EQ(e3::journeys::GridTitles(Ctl(&main, "sdgHistoryList")),
                  (std::vector<std::string>{"Data/Hora", "Usu\u00e1rio", "Opera\u00e7\u00e3o",
                                            "Informa\u00e7\u00e3o"}));
        EXPECT_EQ(e3::journeys::GridTitles(Ctl(&main, "sdgHistoryServicesList")),
                  (std::vector<std::string>{"", "Nome do Formul\u00e1rio", "Status"}));
        Shot(run, main, "language-09-history-en");
        ShowPage(main, 4);
        // The sessions page's hint in English, naming the buttons as their hints do.
        EXPECT_EQ(Prop(&main, "mmUserLog", "Text").rfind("Click \"Session log\" or \"Full session "
                                                         "log\"",
                                                         0),
                  0u)
            << Prop(&main, "mmUserLog", "Text");
        EXPECT_EQ(Prop(&main, "spbGetLog", "Hint"), "Session log");
        // Closing through the menu ends the run. The same set-up and reset as the Portuguese run
        // follow.
        tour::ClickMenu(&main, "mniClose");
    };
    u3::SetExeFileName(run.Root + "/bin/e3admin");
    vcl::SetModalDriver(&english);
    EXPECT_EQ(e3admin::RunProgram({}), 0);
    vcl::SetModalDriver(nullptr);
    u3::SetExeFileName("");
}

}  // namespace e2e
