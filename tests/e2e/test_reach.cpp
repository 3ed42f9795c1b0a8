// Every control of every page and dialog can be reached: run on a screen of 1600x1000 (at 100 %
// and at 200 %), the program's windows lie on the screen, and each visible control lies inside
// its window, either in view or in a scrolled area whose scroll bars bring it into view.
// Run by the X runner (e2e.reach.x11, e2e.reach.x11.200); skipped where Xvfb is missing.
#include <QAbstractScrollArea>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrmTools.h"
#include "JourneyRunner.h"
#include "LibDBJobLock.h"
#include "Journeys.h"
#include "TestSupport.h"
#include "e3DLDrawGrid.h"
#include "e3Program.h"
#include "u3Utils.h"
#include "vclForms.h"

namespace {

vcl::TControl* Ctl(vcl::TComponent* root, const std::string& name) {
    return vcl::As<vcl::TControl>(tour::Find(root, name));
}

constexpr int kSlack = 2;

// The scroll area whose viewport is `w`, or nullptr.
QAbstractScrollArea* AreaOfViewport(QWidget* w) {
    auto* area = w ? qobject_cast<QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w ? area : nullptr;
}

// Why the widget cannot be seen whole in its window, even with every scroll bar at hand; empty
// when it can.
std::string Unreachable(QWidget* w, QWidget* window) {
    QRect r(QPoint(0, 0), w->size());
    for (QWidget* cur = w; cur != window;) {
        QWidget* parent = cur->parentWidget();
        if (!parent) return "outside the window";
        if (QAbstractScrollArea* area = AreaOfViewport(parent)) {
            // `cur` is the scrolled content: the control must lie in it, and the bars must
            // reach its far end; scrolled there it shows in the viewport.
            const QSize content = cur->size(), view = parent->size();
            if (!QRect(QPoint(0, 0), content).contains(r)) return "beyond the scrolled content";
            if (content.width() > view.width() &&
                (!area->horizontalScrollBar()->isVisible() ||
                 area->horizontalScrollBar()->maximum() < content.width() - view.width()))
                return "wider than its scroll area, without a scroll bar to reach it";
            if (content.height() > view.height() &&
                (!area->verticalScrollBar()->isVisible() ||
                 area->verticalScrollBar()->maximum() < content.height() - view.height()))
                return "taller than its scroll area, without a scroll bar to reach it";
            r = QRect(QPoint(0, 0), r.size().boundedTo(view));
            cur = parent;
            continue;
        }
        r.translate(cur->pos());
        // Controls that place their parts themselves let an edge overlap theirs by a pixel.
        if (!parent->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(r)) {
            std::ostringstream why;
            why << "cut by " << parent->objectName().toStdString() << " ("
                << parent->metaObject()->className() << " " << parent->width() << "x"
                << parent->height() << ") at " << r.x() << "," << r.y() << " " << r.width()
                << "x" << r.height();
            return why.str();
        }
        cur = parent;
    }
    return std::string();
}

void CollectControls(vcl::TWinControl& parent, std::vector<vcl::TControl*>& out) {
    for (vcl::TControl* c : parent.ControlList()) {
        if (!c->Visible()) continue;
        out.push_back(c);
        if (auto* w = vcl::As<vcl::TWinControl>(c)) CollectControls(*w, out);
    }
}

// Checks the window on its screen and each visible control in it; `where` names the state, and
// the window's picture is kept under that name in the folder of the run and the language.
void ExpectReachable(vcl::TCustomForm& form, const std::string& where,
                     const std::string& language) {
    tour::Settle();
    const std::string shots =
        std::string(E3_E2E_SHOTS_DIR) + "/reach-" + e2e::Runner().Name + "-" + language;
    QDir().mkpath(QString::fromStdString(shots));
    tour::Screenshot(form, shots + "/" + where + ".png");
    QWidget* window = form.Peer();
    ASSERT_NE(window, nullptr) << where;
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry(), frame = window->frameGeometry();
    EXPECT_TRUE(area.contains(frame))
        << where << ": the window " << frame.x() << "," << frame.y() << " " << frame.width()
        << "x" << frame.height() << " is not on the screen's " << area.width() << "x"
        << area.height();
    std::vector<vcl::TControl*> controls;
    CollectControls(form, controls);
    int checked = 0;
    for (vcl::TControl* c : controls) {
        QWidget* w = c->PeerIfAny();
        if (!w || !w->isVisibleTo(window) || c->Width() == 0 || c->Height() == 0) continue;
        ++checked;
        const std::string why = Unreachable(w, window);
        EXPECT_EQ(why, "") << where << ": " << c->Name() << " (" << c->ClassType().Name()
                           << ") cannot be reached";
    }
    EXPECT_GT(checked, 0) << where;
}

// Run in each language of the tool (the suite's default language), whose texts differ in length,
// on one demo installation (the database engine of the process keeps the lock folder of the
// first installation it opened).
class Reach : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!e2e::Runner().SkipReason.empty()) GTEST_SKIP() << e2e::Runner().SkipReason;
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || screen->geometry().size() * screen->devicePixelRatio() != QSize(1600, 1000))
            GTEST_SKIP() << "needs a screen of 1600x1000 (ctest e2e.reach.x11)";
        if (!Demo) {
            Folder = std::make_unique<testsupport::TempDir>("e3reach");
            Demo = e2e::MakeDemo(*Folder / "demo", e2e::TJourneyRun().Password);
        }
        ASSERT_TRUE(Demo->Made());
    }
    static void TearDownTestSuite() {
        Demo.reset();
        Folder.reset();
    }
    static inline std::unique_ptr<testsupport::TempDir> Folder;
    static inline std::unique_ptr<e3::journeys::TDemoInstallation> Demo;
};

}  // namespace

TEST_P(Reach, EveryControlOfEveryPageAndDialog) {
    e2e::TJourneyRun run;
    run.Root = Demo->Root();
    run.Demo = Demo.get();
    const std::string language = GetParam();
    u3::WriteIniString(run.Root + "/suite/suite.ini", "General", "Default Language", language);

    tour::TScriptedDriver driver;
    driver.RealMessageBoxes = true;
    std::vector<std::string> seen;
    auto check = [&](const std::string& name) {
        return [&, name](vcl::TCustomForm& form) {
            seen.push_back(name);
            ExpectReachable(form, name, language);
        };
    };
    driver.OnMessageShown = check("message box");
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        check("login window")(login);
        tour::Type(Ctl(&login, "edtPassword"), run.Password);
        tour::Click(Ctl(&login, "btnOK"));
    };
    // Each dialog checked, then closed with its own button.
    auto checkAndClose = [&](const std::string& name, const std::string& button) {
        return [&, name, button](vcl::TCustomForm& dialog) {
            check(name)(dialog);
            tour::Click(Ctl(&dialog, button));
        };
    };
    driver.Scripts["FormAbout"] = checkAndClose("about window", "spbOk");
    // A job window whose start meets another job starting (that job holds the job lock alone):
    // its progress dialog says that it waits and is checked; the window's button `cancel` ends
    // the wait.
    auto waitingForAnotherJob = [&](const std::string& name, vcl::TCustomForm& window,
                                    const std::string& cancel, const std::function<void()>& start) {
        tool::TJobLock other;
        ASSERT_TRUE(other.TryAlone()) << name;
        bool shown = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* gauge = vcl::As<vcl::TCustomForm>(tour::Find(&window, "FormGauge"));
            if (shown || !gauge || !gauge->Peer() || !gauge->Peer()->isVisible()) return;
            shown = true;
            check(name)(*gauge);
            tour::Click(Ctl(&window, cancel));
        });
        watch.start();
        start();
        watch.stop();
        EXPECT_TRUE(shown) << name;
    };
    driver.Scripts["FormLog"] = [&](vcl::TCustomForm& log) {
        check("log window")(log);
        waitingForAnotherJob("log window waiting for another job", log, "spbClose",
                             [&] { tour::Click(Ctl(&log, "spbStart")); });
        if (log.Visible()) tour::Click(Ctl(&log, "spbClose"));
    };
    driver.Scripts["FMFrmFolders"] = checkAndClose("folder dialog", "btnCancel");
    driver.Scripts["FormEmptyDB"] = [&](vcl::TCustomForm& dialog) {
        check("emptying dialog")(dialog);
        // Its question, answered No; then the dialog is cancelled.
        driver.Answers = {1};
        tour::Click(Ctl(&dialog, "sbtnOk"));
        // Answered Yes while another job starts.
        waitingForAnotherJob("emptying dialog waiting for another job", dialog, "sbtnCancel", [&] {
            driver.Answers = {0};
            tour::Click(Ctl(&dialog, "sbtnOk"));
        });
        if (dialog.Visible()) tour::Click(Ctl(&dialog, "sbtnCancel"));
    };
    driver.Scripts["FormTools"] = e3::journeys::MainWindowScript([&](vcl::TCustomForm& main) {
        for (int i = 0; i < tool::kToolsPageCount; ++i) {
            e3::journeys::ShowPage(main, i);
            check(std::string("page ") + tool::ToolsPage(i).Frame)(main);
        }
        // The export list's date filter on (its fields then show dates), and the history page
        // with the whole journal listed (the last row of its list of servers).
        e3::journeys::ShowPage(main, 2);
        tour::Click(Ctl(&main, "chbEnableFilter"));
        // The end date with the longest month name of either language.
        tour::Type(Ctl(&main, "dedtEndDate"), "28.09.2026");
        tour::PressKey(main, Qt::Key_Tab, Qt::NoModifier);
        check("page FormExport with its date filter")(main);
        // Its text whole: a text wider than the field would be drawn scrolled with the caret
        // at its end.
        if (auto* end = qobject_cast<QLineEdit*>(Ctl(&main, "dedtEndDate")->PeerIfAny())) {
            // Left by Tab: no caret is drawn.
            EXPECT_FALSE(end->hasFocus());
            end->setCursorPosition(0);
            const QImage start = end->grab().toImage();
            end->setCursorPosition(static_cast<int>(end->text().size()));
            EXPECT_TRUE(end->grab().toImage() == start)
                << "the end date \"" << end->text().toStdString() << "\" is cut";
        } else {
            ADD_FAILURE() << "the end date field has no line edit";
        }
        tour::Click(Ctl(&main, "chbEnableFilter"));
        e3::journeys::ShowPage(main, 6);
        if (auto* servers = vcl::As<e3::Te3CustomDLDrawGrid>(tour::Find(&main, "sdgHistoryServicesList"));
            servers && servers->RowCountCmd() > 0) {
            const QRect r = servers->CellRect(1, servers->RowCountCmd() - (servers->TitleVisible() ? 0 : 1));
            tour::ClickAt(servers, r.center().x(), r.center().y());
        }
        check("page FormHistory with the journal")(main);
        tour::ClickMenu(&main, "mniAbout");
        e3::journeys::ShowPage(main, 1);
        tour::Click(Ctl(&main, "spbBackup"));
        tour::Click(Ctl(&main, "spbEmptyDatabase"));
        e3::journeys::ShowPage(main, 8);
        tour::Click(Ctl(&main, "sbtnImportDestFolder"));
    });
    EXPECT_EQ(e3::journeys::RunDriven(run.Root, driver), 0);
    for (const char* name : {"login window", "page FormSettings", "page FormExport",
                             "about window", "log window", "emptying dialog", "message box",
                             "folder dialog", "log window waiting for another job",
                             "emptying dialog waiting for another job"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
}

INSTANTIATE_TEST_SUITE_P(Languages, Reach, ::testing::Values("en", "pt"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
