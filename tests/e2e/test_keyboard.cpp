// The administrator who works with the keyboard alone: every step below is a key (Tab, the
// arrows, Enter, Escape, Space, Ctrl+PageDown, Alt+F4) or typed text, sent by the runner's input
// (Qt events, or the X server under the X runner); nothing is clicked. The login window opens
// in the password field; the navigation bar is reached with Tab and turns the pages with the
// arrow keys; a backup is made, an application exported and a setting changed; Alt+F4 ends the
// program. What it did is checked in the files afterwards.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "DLExport.h"
#include "FrmTools.h"
#include "GUIUser.h"
#include "LibExchange.h"
#include "LibServices.h"
#include "JourneyRunner.h"
#include "Journeys.h"
#include "TestSupport.h"
#include "e3CheckBox.h"
#include "e3DLDrawGrid.h"
#include "e3Menus.h"
#include "e3NavigationBar.h"
#include "e3TreeView.h"
#include "u3Utils.h"
#include "vclPeer.h"

namespace fs = std::filesystem;


namespace {

// The window the keys go to: the active one, else the last one the script named.
QWidget*& KeyWindow() {
    static QWidget* w = nullptr;
    return w;
}

// The widget of that window that holds the keyboard focus (the window's focus, which it keeps
// while another window is active), or nullptr.
QWidget* FocusWidget() {
    if (QApplication::focusWidget()) return QApplication::focusWidget();
    return KeyWindow() ? KeyWindow()->focusWidget() : nullptr;
}

// The name of the control that holds the keyboard focus ("" when none).
std::string FocusedName() {
    vcl::TControl* c = vcl::NearestControl(FocusWidget());
    return c ? c->Name() : std::string();
}

void Press(vcl::TCustomForm& window, int key, int modifiers = Qt::NoModifier) {
    KeyWindow() = window.Peer();
    // The window a closed dialog leaves behind takes the keys again, as the window manager
    // hands it the input (the X runner does the same).
    if (QApplication::activeWindow() != window.Peer()) {
        window.Peer()->activateWindow();
        QApplication::processEvents();
    }
    tour::PressKey(window, key, modifiers);
}

// Presses Tab until the control of that name has the focus; false when a whole round of the
// window's tab order (bounded) passes without it.
bool TabTo(vcl::TCustomForm& window, const std::string& name, int modifiers = Qt::NoModifier) {
    KeyWindow() = window.Peer();
    for (int i = 0; i < 80; ++i) {
        if (vcl::SameText(FocusedName(), name)) return true;
        Press(window, Qt::Key_Tab, modifiers);
    }
    return vcl::SameText(FocusedName(), name);
}

// Types into the focused field in place of its text.
void TypeHere(vcl::TCustomForm& window, const std::string& text) {
    Press(window, Qt::Key_A, Qt::ControlModifier);
    Press(window, Qt::Key_Delete);
    tour::Input().Text(FocusWidget(), QString::fromStdString(text));
    tour::Settle();
}

std::vector<std::string> Files(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ext) out.push_back(e.path().filename().string());
    return out;
}

class KeyboardJourney : public e2e::TDemoSuite<KeyboardJourney> {
protected:
    static void SetUpTestSuite() {
        MakeSuiteDemo("e3keyboard",
                      std::string(E3_E2E_SHOTS_DIR) + "/keyboard-" + e2e::Runner().Name);
    }
    // The login window answered with keys: Tab to the password, typed, Enter.
    static void LogInWithKeys(tour::TScriptedDriver& driver) {
        driver.Scripts["FMFrmAccess"] = [](vcl::TCustomForm& login) {
            KeyWindow() = login.Peer();
            ASSERT_TRUE(TabTo(login, "edtPassword"));
            TypeHere(login, Run.Password);
            Press(login, Qt::Key_Return);
        };
    }
};

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + (n.empty() ? "?" : n);
    return out;
}

// The stops of the window's tab order from the focused control, once round (at most `limit`).
std::vector<std::string> TabChain(vcl::TCustomForm& window, int limit = 120) {
    std::vector<std::string> stops;
    KeyWindow() = window.Peer();
    QWidget* start = FocusWidget();
    for (int i = 0; i < limit; ++i) {
        stops.push_back(FocusedName());
        Press(window, Qt::Key_Tab);
        if (FocusWidget() == start) break;
    }
    return stops;
}

// The controls of a page a user operates, showing and enabled: buttons, fields, grids, lists.
void Operable(vcl::TWinControl& root, std::vector<vcl::TWinControl*>& out) {
    for (vcl::TControl* c : root.ControlList()) {
        auto* w = vcl::As<vcl::TWinControl>(c);
        if (!w || !w->Visible() || !w->Enabled() || !w->PeerIfAny() || !w->PeerIfAny()->isVisible())
            continue;
        if (w->TabStop() && (w->PeerIfAny()->focusPolicy() & Qt::TabFocus))
            out.push_back(w);
        Operable(*w, out);
    }
}

}  // namespace

// Every page: its tab order passes the page bar and every control of the page a user operates.
TEST_F(KeyboardJourney, EveryPageReachedAndEachOfItsControlsInTheTabOrder) {
    tour::TScriptedDriver driver;
    driver.RealMessageBoxes = true;
    driver.KeysOnly = true;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        const auto chain = TabChain(login);
        std::printf("tab order of the login window: %s\n", Joined(chain).c_str());
        EXPECT_GE(chain.size(), 5u);
        ASSERT_TRUE(TabTo(login, "edtPassword"));
        TypeHere(login, Run.Password);
        Press(login, Qt::Key_Return);
    };
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(TabTo(main, "nvbMain"));
        Press(main, Qt::Key_Home);
        for (int page = 0; page < bar->GroupCount(); ++page) {
            EXPECT_EQ(bar->CurrentGroup(), page);
            const auto chain = TabChain(main);
            // The page that showed leaves the focus on the page bar, whose arrows go on.
            EXPECT_EQ(chain.front(), "nvbMain") << "page " << page << " took the focus";
            std::printf("tab order of page %d (%s): %zu stops: %s\n", page,
                        bar->GetItem(page)->MainButton()->Caption().c_str(), chain.size(),
                        Joined(chain).c_str());
            std::vector<vcl::TWinControl*> operable;
            Operable(main, operable);
            for (vcl::TWinControl* w : operable)
                EXPECT_NE(std::find(chain.begin(), chain.end(), w->Name()), chain.end())
                    << "page " << page << ": " << w->Name() << " is not in the tab order";
            ASSERT_TRUE(TabTo(main, "nvbMain"));
            Press(main, Qt::Key_Right);
        }
        // Ctrl+PageUp and Ctrl+PageDown turn the pages from inside a page too.
        Press(main, Qt::Key_Tab);
        const int last = bar->CurrentGroup();
        Press(main, Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(bar->CurrentGroup(), last - 1);
        Press(main, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(bar->CurrentGroup(), last);
        Press(main, Qt::Key_F4, Qt::AltModifier);
    };
    EXPECT_EQ(e3::journeys::RunDriven(Run.Root, driver), 0);
}

TEST_F(KeyboardJourney, LoginBackupExportSettingAndCloseWithKeysAlone) {
    const std::string backups = Run.Root + "/backup/";
    const std::string exports = Run.Root + "/export/";
    const std::string conf = Run.Root + "/config/e3admin.conf";
    const std::string newBackups = Run.Root + "/backup-keys";
    fs::create_directories(newBackups);
    ASSERT_TRUE(Files(backups, ".bk").empty());
    const size_t zipsBefore = Files(exports, ".zip").size();

    tour::TScriptedDriver driver;
    driver.RealMessageBoxes = true;
    driver.KeysOnly = true;
    bool loggedIn = false;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        KeyWindow() = login.Peer();
        // The user name is filled in: the window opens in the password field.
        EXPECT_EQ(FocusedName(), "edtPassword");
        e2e::Shot(Run, login, "01-login");
        if (FocusedName() != "edtPassword") {
            ASSERT_TRUE(TabTo(login, "edtPassword"));
        }
        TypeHere(login, Run.Password);
        Press(login, Qt::Key_Return);
    };
    // The log window of the backup: Tab to Start, Enter; Escape closes it (its one closing
    // button answers it).
    std::string logInfo;
    driver.Scripts["FormLog"] = [&](vcl::TCustomForm& log) {
        ASSERT_TRUE(TabTo(log, "spbStart"));
        Press(log, Qt::Key_Return);
        logInfo = vcl::As<vcl::TControl>(tour::Find(&log, "lblInfo"))->Caption();
        e2e::Shot(Run, log, "03-log-done");
        if (log.ModalResult() == 0) Press(log, Qt::Key_Escape);
    };
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        loggedIn = true;
        auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
        ASSERT_NE(bar, nullptr);
        // The page bar is a stop of the tab order; Right goes to the backup page.
        ASSERT_TRUE(TabTo(main, "nvbMain")) << "the focus went round without the page bar";
        EXPECT_EQ(bar->CurrentGroup(), 0);
        Press(main, Qt::Key_Right);
        EXPECT_EQ(bar->CurrentGroup(), 1);
        auto* page = tour::Find(&main, "FormBackup");
        ASSERT_NE(page, nullptr);
        e2e::Shot(Run, main, "02-backup-page");

        // A backup: Tab to its button, Enter opens the log window.
        ASSERT_TRUE(TabTo(main, "spbBackup"));
        Press(main, Qt::Key_Return);
        EXPECT_EQ(driver.Messages.empty() ? std::string() : driver.Messages.back().Text,
                  "Backup complete")
            << logInfo;

        // The export page with Ctrl+PageDown from where the focus is; the first application of
        // the list checked with Space and exported with Enter on the export button.
        Press(main, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(bar->CurrentGroup(), 2);
        ASSERT_TRUE(TabTo(main, "BrowseGrid")) << "focus: " << FocusedName();
        auto& selected = *tool::Session()->Exchange().Selected;
        Press(main, Qt::Key_Space);
        EXPECT_TRUE(e3::journeys::WaitUntil([&] { return selected.Checked.Count() == 1; }));
        e2e::Shot(Run, main, "04-export-checked");
        ASSERT_TRUE(TabTo(main, "spbExport"));
        const size_t before = driver.Messages.size();
        Press(main, Qt::Key_Return);
        ASSERT_GT(driver.Messages.size(), before);
        EXPECT_EQ(driver.Messages.back().Text, "Export complete");

        // The settings page: back to the page bar with Shift+Tab, End for the last page; the
        // backup directory typed and left with Tab.
        ASSERT_TRUE(TabTo(main, "nvbMain", Qt::ShiftModifier));
        Press(main, Qt::Key_End);
        EXPECT_EQ(bar->CurrentGroup(), bar->GroupCount() - 1);
        ASSERT_TRUE(TabTo(main, "edtBackupDirectory"));
        TypeHere(main, newBackups);
        Press(main, Qt::Key_Tab);
        e2e::Shot(Run, main, "05-settings");

        // Alt+F4 is File > Close.
        Press(main, Qt::Key_F4, Qt::AltModifier);
    };
    const int rc = e3::journeys::RunDriven(Run.Root, driver);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(loggedIn);
    // One whole backup with its checksum; one new archive; the setting kept in the file.
    const auto bks = Files(backups, ".bk");
    ASSERT_EQ(bks.size(), 1u);
    EXPECT_TRUE(fs::exists(backups + bks[0].substr(0, bks[0].size() - 3) + ".sha1"));
    EXPECT_EQ(Files(exports, ".zip").size(), zipsBefore + 1);
    EXPECT_EQ(u3::ReadIniString(conf, "Location", "Backup", ""), newBackups + "/");
}

// The dialogs by keys alone: each opened with a key on its button, operated with Tab, the
// arrows and Space, and closed with Enter, Space or Escape. The emptying dialog chooses the demo
// database and a kind of data to keep, and its question is answered No (nothing is emptied);
// the folder dialog goes down the tree and its choice is kept, and a second time Escape keeps
// it; the export list switches its date filter, chooses a folder and checks an application
// with Space, and Space on its check box toggles the box alone.
TEST_F(KeyboardJourney, DialogsOpenedOperatedAndClosedWithKeysAlone) {
    const std::string conf = Run.Root + "/config/e3admin.conf";
    tour::TScriptedDriver driver;
    driver.RealMessageBoxes = true;
    driver.KeysOnly = true;
    LogInWithKeys(driver);
    std::vector<std::string> done;
    auto checked = [](vcl::TCustomForm& form, const char* name) {
        auto* c = tour::Find(&form, name);
        return c && vcl::GetPropText(*c, "Checked") == "True";
    };
    driver.Scripts["FormEmptyDB"] = [&](vcl::TCustomForm& dialog) {
        // The database chosen with the arrows: of the two choices only the checked one is a
        // stop of the tab order.
        const bool production = checked(dialog, "rbtneVUK");
        ASSERT_TRUE(TabTo(dialog, production ? "rbtneVUK" : "rbtneDemo"));
        Press(dialog, Qt::Key_Down);
        if (!production) {
            EXPECT_TRUE(checked(dialog, "rbtneVUK"));
            Press(dialog, Qt::Key_Up);
        }
        EXPECT_EQ(FocusedName(), "rbtneDemo");
        EXPECT_TRUE(checked(dialog, "rbtneDemo"));
        EXPECT_FALSE(checked(dialog, "rbtneVUK"));
        ASSERT_TRUE(TabTo(dialog, "cbTemplates"));
        const bool was = checked(dialog, "cbTemplates");
        Press(dialog, Qt::Key_Space);
        EXPECT_NE(checked(dialog, "cbTemplates"), was);
        e2e::Shot(Run, dialog, "06-emptying");
        // OK with Space; the question answered No by the keys (Tab to it, Enter).
        ASSERT_TRUE(TabTo(dialog, "sbtnOk"));
        driver.Answers = {1};
        const size_t asked = driver.Messages.size();
        Press(dialog, Qt::Key_Space);
        ASSERT_EQ(driver.Messages.size(), asked + 1);
        EXPECT_EQ(driver.Messages.back().Text, "Are you sure you want to empty the demo database?");
        // Escape closes the dialog as cancelled.
        Press(dialog, Qt::Key_Escape);
        EXPECT_NE(dialog.ModalResult(), vcl::mrNone);
        done.push_back("emptying");
    };
    int folderRound = 0;
    std::string folderChosen;
    driver.Scripts["FMFrmFolders"] = [&](vcl::TCustomForm& dialog) {
        auto* tree = vcl::As<e3::Te3CustomTreeView>(tour::Find(&dialog, "tvMove"));
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(TabTo(dialog, "tvMove"));
        if (folderRound++ == 0) {
            // Down the tree: the default folder opened with Right, two folders down.
            Press(dialog, Qt::Key_Right);
            Press(dialog, Qt::Key_Down);
            Press(dialog, Qt::Key_Down);
            ASSERT_NE(tree->Selected(), nullptr);
            folderChosen = tree->Selected()->Text;
            e2e::Shot(Run, dialog, "07-folders");
            ASSERT_TRUE(TabTo(dialog, "btnOK"));
            Press(dialog, Qt::Key_Space);
        } else {
            Press(dialog, Qt::Key_Down);
            Press(dialog, Qt::Key_Escape);
        }
        EXPECT_NE(dialog.ModalResult(), vcl::mrNone);
        done.push_back("folders");
    };
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(TabTo(main, "nvbMain"));
        Press(main, Qt::Key_Right);
        ASSERT_EQ(bar->CurrentGroup(), 1);

        // The emptying dialog, from the backup page.
        ASSERT_TRUE(TabTo(main, "spbEmptyDatabase"));
        Press(main, Qt::Key_Space);

        // The export list inside the export page.
        Press(main, Qt::Key_PageDown, Qt::ControlModifier);
        ASSERT_EQ(bar->CurrentGroup(), 2);
        auto& selected = *tool::Session()->Exchange().Selected;
        auto* browse = vcl::As<e3::Te3CustomDLDrawGrid>(tour::Find(&main, "BrowseGrid"));
        ASSERT_NE(browse, nullptr);
        const int all = browse->RowCountCmd();
        ASSERT_GT(all, 1);
        // The date filter switched on with Space: its dates join the tab order; switched off
        // again, every application is listed.
        ASSERT_TRUE(TabTo(main, "chbEnableFilter"));
        Press(main, Qt::Key_Space);
        EXPECT_TRUE(checked(main, "chbEnableFilter"));
        EXPECT_TRUE(TabTo(main, "dedtStart"));
        ASSERT_TRUE(TabTo(main, "chbEnableFilter", Qt::ShiftModifier));
        Press(main, Qt::Key_Space);
        EXPECT_FALSE(checked(main, "chbEnableFilter"));
        EXPECT_TRUE(e3::journeys::WaitUntil([&] { return browse->RowCountCmd() == all; }));
        // A folder chosen with the arrows shows its applications only.
        ASSERT_TRUE(TabTo(main, "ListGrid"));
        Press(main, Qt::Key_Down);
        e2e::Shot(Run, main, "08-export-folder");
        EXPECT_TRUE(e3::journeys::WaitUntil([&] { return browse->RowCountCmd() < all; }));
        Press(main, Qt::Key_Up);
        // Space checks the current application and unchecks it again.
        ASSERT_TRUE(TabTo(main, "BrowseGrid"));
        Press(main, Qt::Key_Down);
        Press(main, Qt::Key_Space);
        EXPECT_TRUE(e3::journeys::WaitUntil([&] { return selected.Checked.Count() == 1; }));
        Press(main, Qt::Key_Space);
        EXPECT_TRUE(e3::journeys::WaitUntil([&] { return selected.Checked.Count() == 0; }));
        // Space on the check box above the list toggles the box, and checks no application.
        ASSERT_TRUE(TabTo(main, "CheckBox", Qt::ShiftModifier));
        const bool box = checked(main, "CheckBox");
        Press(main, Qt::Key_Space);
        EXPECT_NE(checked(main, "CheckBox"), box);
        Press(main, Qt::Key_Space);
        EXPECT_EQ(checked(main, "CheckBox"), box);
        EXPECT_EQ(selected.Checked.Count(), 0);
        done.push_back("export list");

        // The folder dialog, from the settings page: chosen once, then left with Escape.
        ASSERT_TRUE(TabTo(main, "nvbMain"));
        Press(main, Qt::Key_End);
        ASSERT_TRUE(TabTo(main, "sbtnImportDestFolder"));
        Press(main, Qt::Key_Space);
        const int folderID = u3::ReadIniInteger(conf, "Location", "ImportDestFolderID", 0);
        EXPECT_NE(folderID, 0);
        Press(main, Qt::Key_Return);
        EXPECT_EQ(u3::ReadIniInteger(conf, "Location", "ImportDestFolderID", 0), folderID);
        auto* field = vcl::As<vcl::TControl>(tour::Find(&main, "edtImportDestFolder"));
        ASSERT_NE(field, nullptr);
        EXPECT_NE(vcl::GetPropText(*field, "Text").find(folderChosen), std::string::npos);

        Press(main, Qt::Key_F4, Qt::AltModifier);
    };
    EXPECT_EQ(e3::journeys::RunDriven(Run.Root, driver), 0);
    EXPECT_EQ(done, (std::vector<std::string>{"emptying", "export list", "folders", "folders"}));
    EXPECT_EQ(driver.Shown, (std::vector<std::string>{"FMFrmAccess", "FormTools", "FormEmptyDB",
                                                      "FMFrmFolders", "FMFrmFolders"}));
}

// Start and Stop pressed with Space on the services page: the button used is disabled by the
// server's new state, and the focus goes to the server's row instead of on to the next button.
TEST_F(KeyboardJourney, ServerStartedAndStoppedWithKeysLeavesTheFocusOnItsRow) {
    tour::TScriptedDriver driver;
    driver.RealMessageBoxes = true;
    driver.KeysOnly = true;
    LogInWithKeys(driver);
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        KeyWindow() = main.Peer();
        tool::TServiceDataList& list = tool::Session()->ServiceList();
        int trademark = -1;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Server(i)->ApplicationName == "Trademark filing") trademark = i;
        ASSERT_GE(trademark, 0);
        auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(tour::Find(&main, "sdgServicesList"));
        ASSERT_NE(grid, nullptr);
        // The trademark server's row chosen with the arrows.
        ASSERT_TRUE(TabTo(main, "sdgServicesList"));
        Press(main, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < trademark; ++i) Press(main, Qt::Key_Down);
        struct Step {
            const char* Button;
            int State;  // the run state the press leads to, stopped or not
        } steps[] = {{"spbStartAppl", 1}, {"spbStop", 0}};
        for (const Step& step : steps) {
            ASSERT_TRUE(TabTo(main, step.Button)) << step.Button;
            Press(main, Qt::Key_Space);
            ASSERT_TRUE(e3::journeys::WaitUntil([&] {
                return (list.Server(trademark)->RunState != tool::kRunStopped) == (step.State != 0);
            })) << step.Button << " did not change the server";
            tour::Settle();
            EXPECT_EQ(FocusedName(), "sdgServicesList") << "after " << step.Button;
            EXPECT_EQ(grid->Row() - grid->FixedRows(), trademark) << "after " << step.Button;
        }
        Press(main, Qt::Key_F4, Qt::AltModifier);
    };
    EXPECT_EQ(e3::journeys::RunDriven(Run.Root, driver), 0);
}

namespace {
// The key of a caption's accelerator letter ("S&top": T); 0 when it has none.
int AccelKey(const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        const char c = caption[i + 1];
        if (c >= 'a' && c <= 'z') return Qt::Key_A + (c - 'a');
        if (c >= 'A' && c <= 'Z') return Qt::Key_A + (c - 'A');
        return 0;
    }
    return 0;
}

// Counts the item's clicks; its command still runs.
void CountClicks(e3::Te3MenuItem& item, int& count) {
    vcl::TNotifyEvent command;
    if (const auto* h = item.EventHandler<vcl::TNotifyEvent>("ONCLICK")) command = *h;
    item.SetEvent(
        "OnClick", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([command, &count](vcl::TObject* s) {
                            ++count;
                            if (command) command(s);
                        })));
}

}  // namespace

// A menu command run by keys gives the focus back to the control that had it when the menu was
// opened, on every page with a menu of its own: Alt and the menu's letter, then the item's
// letter; and Alt alone, the arrows to the menu, Down and the item's letter. The command is
// each page's Refresh (the last item of its menu).
TEST_F(KeyboardJourney, MenuCommandsRunByKeysAndGiveTheFocusBackOnEveryPage) {
    // Keys sent as Qt events go to the focused control, past the window's shortcuts: the menus'
    // letters need a window system's keys.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "menu letters need the keys of a window system (the X runner)";
    tour::TScriptedDriver driver;
    driver.RealMessageBoxes = true;
    driver.KeysOnly = true;
    LogInWithKeys(driver);
    int commands = 0, clicks = 0;
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        KeyWindow() = main.Peer();
        auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(TabTo(main, "nvbMain"));
        Press(main, Qt::Key_Home);
        for (int page = 0; page < tool::kToolsPageCount; ++page) {
            if (page > 0) {
                ASSERT_TRUE(TabTo(main, "nvbMain"));
                Press(main, Qt::Key_Right);
            }
            ASSERT_EQ(bar->CurrentGroup(), page);
            const std::string menuName = tool::ToolsPage(page).Menu;
            if (menuName.empty()) continue;
            auto* menu = vcl::As<e3::Te3MenuItem>(tour::Find(&main, menuName));
            ASSERT_TRUE(menu && menu->Count() > 0 && menu->Action() && menu->Action()->menu())
                << menuName;
            e3::Te3MenuItem* refresh = menu->Items(menu->Count() - 1);
            CountClicks(*refresh, clicks);
            // The bar's entries before the page's menu (the File menu).
            int before = 0;
            for (QAction* a : main.MenuBar()->actions()) {
                if (a == menu->Action()) break;
                if (a->isVisible()) ++before;
            }
            for (bool altAlone : {false, true}) {
                const std::string where = menu->Caption() + " > " + refresh->Caption() +
                                          (altAlone ? " (Alt, arrows)" : " (Alt+letter)");
                // The page's first control after the page bar has the focus.
                ASSERT_TRUE(TabTo(main, "nvbMain"));
                Press(main, Qt::Key_Tab);
                const std::string focused = FocusedName();
                ASSERT_NE(focused, "nvbMain") << where;
                if (altAlone) {
                    Press(main, Qt::Key_Alt);
                    for (int i = 0; i < before; ++i) Press(main, Qt::Key_Right);
                    Press(main, Qt::Key_Down);
                } else {
                    Press(main, AccelKey(menu->Caption()), Qt::AltModifier);
                }
                ASSERT_TRUE(e3::journeys::WaitUntil([&] {
                    return QApplication::activePopupWidget() == menu->Action()->menu();
                })) << where << ": the menu did not open; the focus is on '" << FocusedName()
                    << "'";
                Press(main, AccelKey(refresh->Caption()));
                const bool closed =
                    e3::journeys::WaitUntil([&] { return !QApplication::activePopupWidget(); });
                ASSERT_TRUE(closed) << where << ": the menu stayed open";
                EXPECT_EQ(clicks, ++commands) << where << ": the command did not run";
                EXPECT_TRUE(e3::journeys::WaitUntil([&] { return FocusedName() == focused; }))
                    << where << ": the focus is on '" << FocusedName() << "', not back on '"
                    << focused << "'";
            }
        }
        Press(main, Qt::Key_F4, Qt::AltModifier);
    };
    EXPECT_EQ(e3::journeys::RunDriven(Run.Root, driver), 0);
    EXPECT_EQ(commands, 14);
}
