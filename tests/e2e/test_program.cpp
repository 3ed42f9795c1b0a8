// The program end to end on a real demo installation: splash, a refused and an accepted login,
// the main window with its pages, Ctrl+Left, Ctrl+Right and F5, the about window, closing; the
// session's temporary folders are gone afterwards and no log holds the password. The tour runs
// as its own process at 200 % and saves its screenshots.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QScreen>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "DatabaseSupport.h"
#include "FrmTools.h"
#include "GUIUser.h"
#include "DemoFiles.h"
#include "TestSupport.h"
#include "TourDriver.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "e3ClientForm.h"
#include "e3Common.h"
#include "e3Label.h"
#include "e3NavigationBar.h"
#include "e3Program.h"
#include "g3Client.h"
#include "g3FormTranslate.h"
#include "g3TextForm.h"
#include "g3TranslatorEngine.h"
#include "u3Utils.h"

namespace fs = std::filesystem;

namespace {

const char* const kPassword = "e2e-S\u00e9cret";

std::string Shots() {
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    return E3_TEST_ARTEFACT_DIR;
}

// Makes a demo installation with the make-demo program.
std::string MakeDemo(const std::string& dir) { return e2efiles::MakeDemoWith(dir, kPassword); }

using e2efiles::AllLogs;

std::vector<std::string> SessionFolders(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root + "/data/temp", ec))
        if (e.path().filename().string().rfind("000", 0) == 0) out.push_back(e.path().string());
    return out;
}

std::string Caption(vcl::TComponent* root, const std::string& name) {
    auto* c = vcl::As<vcl::TControl>(tour::Find(root, name));
    return c ? c->Caption() : std::string("<missing>");
}

}  // namespace

TEST(Program, StartLoginPagesKeysAboutAndClose) {
    testsupport::TempDir tmp("e3e2e");
    const std::string root = MakeDemo(tmp / "demo");
    ASSERT_FALSE(root.empty());
    // Every input and output of the session goes to its log.
    std::string conf = testsupport::ReadAll(root + "/config/e3admin.conf");
    conf.replace(conf.find("DebugMode=2"), 11, "DebugMode=5");
    testsupport::WriteAll(root + "/config/e3admin.conf", conf);
    u3::SetExeFileName(root + "/bin/e3admin");

    tour::TScriptedDriver driver;
    bool splashSeen = false;
    int loginRounds = 0;
    std::vector<std::string> pages;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        ++loginRounds;
        if (auto* splash = e3::Client()->Forms().Find("FormSplash")) {
            splashSeen = true;
            tour::Screenshot(*splash, Shots() + "/splash.png");
        }
        EXPECT_EQ(login.Caption(), "Cobaltrine Server Manager");
        EXPECT_EQ(Caption(&login, "lblTop"), "Login");
        EXPECT_EQ(Caption(&login, "edtUsername"), "");  // an edit has no caption
        // A wrong password first: the message, and the window stays.
        tour::Type(vcl::As<vcl::TControl>(tour::Find(&login, "edtPassword")), "wrong");
        tour::Click(vcl::As<vcl::TControl>(tour::Find(&login, "btnOK")));
        ASSERT_EQ(driver.Messages.size(), 1u);
        EXPECT_EQ(driver.Messages[0].Text, "Unknown user name or password");
        EXPECT_TRUE(login.Visible());
        // Then the right one, sent with Enter.
        tour::Type(vcl::As<vcl::TControl>(tour::Find(&login, "edtPassword")), kPassword);
        tour::Screenshot(login, Shots() + "/login.png");
        tour::PressKey(login, Qt::Key_Return, Qt::NoModifier);
    };
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        tour::Screenshot(main, Shots() + "/main.png");
        auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
        tool::TUser* session = tool::Session();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GroupCount(), 9);
        EXPECT_EQ(Caption(&main, "lblStatusLbl"), "Servi\u00e7os");
        // Each page of this build through its navigation button.
        for (int i = 0; i < tool::kToolsPageCount; ++i) {
            tour::Click(bar->GetItem(i)->MainButton());
            EXPECT_TRUE(session && session->Tools().PageBuilt(i)) << tool::ToolsPage(i).Frame;
            EXPECT_EQ(Caption(&main, "lblStatusLbl"), tool::ToolsPage(i).Caption);
            tour::Screenshot(main, Shots() + "/page-" + tool::ToolsPage(i).Frame + ".png");
            pages.push_back(tool::ToolsPage(i).Frame);
        }
        tour::Click(bar->GetItem(0)->MainButton());
        tour::PressKey(main, Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(bar->CurrentGroup(), 1);
        EXPECT_EQ(Caption(&main, "lblStatusLbl"), "Backup");
        tour::PressKey(main, Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(Caption(&main, "lblStatusLbl"), "Exportar");
        tour::PressKey(main, Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(bar->CurrentGroup(), 1);
        EXPECT_EQ(Caption(&main, "lblStatusLbl"), "Backup");
        tour::PressKey(main, Qt::Key_F5, Qt::NoModifier);
        EXPECT_EQ(Caption(&main, "lblStatusLbl"), "Backup");
        tour::ClickMenu(&main, "mniAbout");
        EXPECT_TRUE(main.Visible());
        tour::ClickMenu(&main, "mniClose");
    };
    driver.Scripts["FormAbout"] = [&](vcl::TCustomForm& about) {
        EXPECT_EQ(about.Caption(), "Sobre");
        EXPECT_EQ(Caption(&about, "lblVersion"), "Vers\u00e3o 1.0.0.42");
        EXPECT_EQ(Caption(&about, "lblApplication"), "Cobaltrine\u00ae Server Manager");
        tour::Screenshot(about, Shots() + "/about.png");
        tour::Click(vcl::As<vcl::TControl>(tour::Find(&about, "spbOk")));
    };
    vcl::SetModalDriver(&driver);
    const int rc = e3admin::RunProgram({});
    vcl::SetModalDriver(nullptr);
    u3::SetExeFileName("");

    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(splashSeen);
    EXPECT_EQ(loginRounds, 1);
    EXPECT_EQ(driver.Shown, (std::vector<std::string>{"FMFrmAccess", "FormTools", "FormAbout"}));
    EXPECT_EQ(driver.Messages.size(), 1u);
    EXPECT_TRUE(SessionFolders(root).empty());
    const std::string logs = AllLogs(root);
    EXPECT_NE(logs.find("FMFrmAccess_btnOK_OnClick"), std::string::npos);
    EXPECT_EQ(logs.find(kPassword), std::string::npos);
    EXPECT_EQ(logs.find("e2e-S"), std::string::npos);
    EXPECT_EQ(logs.find("wrong"), std::string::npos);
    EXPECT_TRUE(fs::exists(Shots() + "/main.png"));
}

TEST(Program, TourAtTwiceTheScaleSavesEveryWindow) {
    testsupport::TempDir tmp("e3tour");
    const std::string root = MakeDemo(tmp / "demo");
    ASSERT_FALSE(root.empty());
    const std::string shots = Shots() + "/tour-200";
    fs::remove_all(shots);  // only this run's pictures count
    std::string cmd = std::string("'") + E3_TOUR + "' '" + root + "' '" + shots + "' --password '" +
                      kPassword + "' --scale 2 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> names = {"01-splash", "02-login", "03-main", "05-about"};
    // Every page, clicked as a user would (none is built before its first showing).
    for (int i = 0; i < tool::kToolsPageCount; ++i)
        names.push_back("04-page-" + std::to_string(i) + "-" + tool::ToolsPage(i).Frame);
    for (const std::string& name : names) {
        QImage img(QString::fromStdString(shots + "/" + name + ".png"));
        EXPECT_FALSE(img.isNull()) << name;
    }
    EXPECT_EQ(QImage(QString::fromStdString(shots + "/01-splash.png")).width(), 2 * 493);
    EXPECT_TRUE(SessionFolders(root).empty());
}

// The demo database held by another engine for its process alone (as the engine does in its
// default mode: an exclusive lock on the file, here taken by this process): the tour's engine
// refuses it, and the tour says so and ends by itself instead of waiting at the login window.
TEST(Program, TourEndsWhenItsLoginIsRefused) {
    testsupport::TempDir tmp("e3tour");
    const std::string root = MakeDemo(tmp / "demo");
    ASSERT_FALSE(root.empty());
    const std::string database = root + "/data/db/forms_demo.fdb";
    const int holder = ::open(database.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    testsupport::TempDir lock("e3tour_lock");
    const std::string out = tmp / "tour.txt";
    std::string cmd = "FIREBIRD_LOCK='" + lock.path() + "' timeout -s KILL 120 '" +
                      std::string(E3_TOUR) + "' '" + root + "' '" + (tmp / "shots") +
                      "' --password '" + kPassword + "' >'" + out + "' 2>&1";
    const int status = std::system(cmd.c_str());
    ::close(holder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = testsupport::ReadAll(out);
    EXPECT_NE(said.find("The login was refused"), std::string::npos) << said;
    EXPECT_NE(said.find("Cannot connect to the database " + database), std::string::npos)
        << said;
    EXPECT_TRUE(SessionFolders(root).empty());
}

// At 200 % on a screen of 1600x1000 the main window (960x720 at 100 %) is shrunk to the screen
// when it shows: its frame, its menu bar and every page button lie on the screen, and the last
// page button still opens its page. Runs as e2e.fit.200, on an offscreen screen of that size.
TEST(Program, MainWindowFitsASmallScreenAtTwiceTheScale) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->geometry().size() * screen->devicePixelRatio() != QSize(1600, 1000) ||
        screen->devicePixelRatio() != 2.0)
        GTEST_SKIP() << "needs a screen of 1600x1000 at 200 % (ctest e2e.fit.200)";
    testsupport::TempDir tmp("e3fit");
    const std::string root = MakeDemo(tmp / "demo");
    ASSERT_FALSE(root.empty());
    u3::SetExeFileName(root + "/bin/e3admin");
    const QRect area = screen->availableGeometry();
    tour::TScriptedDriver driver;
    bool mainSeen = false;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        tour::Type(vcl::As<vcl::TControl>(tour::Find(&login, "edtPassword")), kPassword);
        tour::PressKey(login, Qt::Key_Return, Qt::NoModifier);
    };
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        mainSeen = true;
        tour::Screenshot(main, Shots() + "/main-fit-1600x1000-200.png");
        QWidget* window = main.Peer();
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " on " << area.width() << "x" << area.height();
        EXPECT_LT(window->width(), 960);
        QMenuBar* menu = main.MenuBar();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_TRUE(frame.contains(QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size())));
        auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
        ASSERT_NE(bar, nullptr);
        ASSERT_GT(bar->GroupCount(), 0);
        for (int i = 0; i < bar->GroupCount(); ++i) {
            QWidget* button = bar->GetItem(i)->MainButton()->Peer();
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << i;
            const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(frame.contains(r)) << "page button " << i;
        }
        tool::TUser* session = tool::Session();
        const int last = bar->GroupCount() - 1;
        if (session && last < tool::kToolsPageCount && session->Tools().PageBuilt(last)) {
            tour::Click(bar->GetItem(last)->MainButton());
            EXPECT_EQ(Caption(&main, "lblStatusLbl"), tool::ToolsPage(last).Caption);
        }
        tour::ClickMenu(&main, "mniClose");
    };
    vcl::SetModalDriver(&driver);
    const int rc = e3admin::RunProgram({});
    vcl::SetModalDriver(nullptr);
    u3::SetExeFileName("");
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(mainSeen);
}

// The program's own layouts go through the server's form translation (which reads the
// "ClassName" key line of each object and knows every class named there) and still load.
TEST(Layouts, ProgramLayoutsTranslateAndLoad) {
    g3::InstallTranslationEngine();
    e3::RegisterControlClasses();
    int count = 0;
    for (const auto& e : fs::directory_iterator(std::string(E3_RESOURCE_DIR) + "/config/tfm")) {
        const std::string stem = e.path().stem().string();
        if (e.path().extension() != ".tfm" ||
            (stem != "FrmTools" && stem != "FMAccess" && stem != "FrmAbout" &&
             stem != "FrmSplash" && stem != "FrmEmptyPage"))
            continue;
        ++count;
        SCOPED_TRACE(e.path().string());
        const std::string text = testsupport::ReadAll(e.path().string());
        std::string translated;
        ASSERT_NO_THROW(translated = g3::TranslateTextFormFor(2, 0, text, e.path().string()));
        EXPECT_NE(translated.find("ClassName\r\nTE3_"), std::string::npos);
        g3::TMemoryTextStream s(translated);
        std::unique_ptr<vcl::TComponent> built(e3::LoadTextForm(s));
        ASSERT_NE(built, nullptr);
        EXPECT_FALSE(built->Name().empty());
    }
    EXPECT_EQ(count, 5);
}

// A main window layout missing from the installation: the login still works, the program logs
// the missing layout and ends cleanly. Escape in the login window ends the program without the
// main window.
TEST(Program, MissingMainLayoutAndEscapeEndCleanly) {
    testsupport::TempDir tmp("e3e2e");
    const std::string root = MakeDemo(tmp / "demo");
    ASSERT_FALSE(root.empty());
    fs::remove(root + "/config/tfm/FrmTools.tfm");
    u3::SetExeFileName(root + "/bin/e3admin");
    {
        tour::TScriptedDriver driver;
        driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
            tour::Type(vcl::As<vcl::TControl>(tour::Find(&login, "edtPassword")), kPassword);
            tour::Click(vcl::As<vcl::TControl>(tour::Find(&login, "btnOK")));
        };
        vcl::SetModalDriver(&driver);
        EXPECT_EQ(e3admin::RunProgram({}), 0);
        vcl::SetModalDriver(nullptr);
        EXPECT_EQ(driver.Shown, std::vector<std::string>{"FMFrmAccess"});
        EXPECT_TRUE(driver.Messages.empty());
        EXPECT_NE(AllLogs(root).find("Can not found file - FrmTools , type - Form"),
                  std::string::npos);
    }
    {
        tour::TScriptedDriver driver;
        driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
            tour::PressKey(login, Qt::Key_Escape, Qt::NoModifier);
        };
        vcl::SetModalDriver(&driver);
        EXPECT_EQ(e3admin::RunProgram({}), 0);
        vcl::SetModalDriver(nullptr);
        EXPECT_EQ(driver.Shown, std::vector<std::string>{"FMFrmAccess"});
    }
    u3::SetExeFileName("");
    EXPECT_TRUE(SessionFolders(root).empty());
}

// What make-demo leaves: both databases with their rows, the procedure ini files, a service
// record for the service server, and an administrator whose digest matches the password.
TEST(MakeDemo, InstallationHoldsRealisticRows) {
    testsupport::TempDir tmp("e3demo");
    const std::string root = MakeDemo(tmp / "demo");
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(fs::exists(root + "/bin/e3admin"));
    EXPECT_TRUE(fs::exists(root + "/config/tfm/FrmTools.tfm"));
    EXPECT_TRUE(fs::exists(root + "/config/images/splash_en.png"));
    EXPECT_TRUE(fs::is_directory(root + "/backup"));
    EXPECT_TRUE(fs::exists(root + "/servers/patent/PatentServer.ini"));
    EXPECT_TRUE(fs::exists(root + "/data/services/emalvorin_patentserver_service.service"));
    d3::PrepareEmbeddedEngine(root + "/data/firebird-lock");
    for (const char* file : {"/data/db/forms.fdb", "/data/db/forms_demo.fdb"}) {
        SCOPED_TRACE(file);
        d3::TLocalDataSet db;
        db.DatabaseName = root + file;
        ASSERT_TRUE(db.Connect());
        auto count = [&](const std::string& sql) { return testsupport::Count(db, sql); };
        EXPECT_GE(count("SELECT COUNT(*) FROM EUSERS WHERE UTYPE = 4"), 4);
        EXPECT_GE(count("SELECT COUNT(*) FROM EUSERS WHERE UTYPE = 3"), 3);
        EXPECT_GE(count("SELECT COUNT(*) FROM EUSERS WHERE UTYPE = 6 AND UIDPARENT > 0"), 3);
        EXPECT_GE(count("SELECT COUNT(*) FROM UPERM"), 3);
        EXPECT_GE(count("SELECT COUNT(*) FROM PATAPPL"), 6);
        // Every application keeps at least one stored file (a package procedure's application
        // its package, the others a request and a drawing), each in one cluster or more.
        EXPECT_EQ(count("SELECT COUNT(*) FROM FORMS F WHERE NOT EXISTS "
                        "(SELECT 1 FROM DIRECTORY D WHERE D.FORMID = F.FORMID)"),
                  0);
        EXPECT_GE(count("SELECT COUNT(*) FROM DIRECTORY"), count("SELECT COUNT(*) FROM PATAPPL"));
        EXPECT_GE(count("SELECT COUNT(*) FROM FAT"), count("SELECT COUNT(*) FROM DIRECTORY"));
        EXPECT_GE(count("SELECT COUNT(*) FROM JOURNAL"), 20);
        EXPECT_GE(count("SELECT COUNT(*) FROM LOCKINFO"), 2);
        EXPECT_TRUE(db.LoginEnabled());
        auto q = db.NewQuery();
        q->SetSQLText("SELECT UP FROM EUSERS WHERE UID = 10001");
        q->Open();
        EXPECT_TRUE(tool::CheckPasswordDigest(q->Fields(0).AsString(), false, kPassword));
        q->Close();
        db.Disconnect();
    }
}
