// The headless tour of the tool: runs the program on a demo installation on the current Qt
// platform (offscreen, on a screen that takes every window at its size, unless another is set),
// logs in to the demo database, clicks every page of the main window as a user would, opens the
// about window, and saves a screenshot of each window and page.
//
//   e3admin-tour <installation folder> <screenshot folder> [--password <text>] [--scale <n>]
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FrmTools.h"
#include "GUIUser.h"
#include "OffscreenScreen.h"
#include "TourDriver.h"
#include "e3ClientForm.h"
#include "e3NavigationBar.h"
#include "e3Program.h"
#include "e3ProgramRegister.h"
#include "g3Client.h"
#include "g3EndSignals.h"
#include "u3Utils.h"
#include "vclPeer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: e3admin-tour <installation folder> <screenshot folder> "
                 "[--password <text>] [--scale <n>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, shots, password = "demo-admin", scale;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (a == "--scale" && i + 1 < argc)
            scale = argv[++i];
        else if (root.empty())
            root = a;
        else if (shots.empty())
            shots = a;
        else
            return Usage();
    }
    if (root.empty() || shots.empty()) return Usage();
    // Before the split: the screen's file is made where the account's part may read it.
    testsupport::UseOffscreenScreen();
    // As the program: root on an installation of another account tours it as that account.
    u3::SetExeFileName(root + "/bin/e3admin");
    e3admin::SplitFromRootForInstallation();
    // Before any thread, as the program does: the end signals end the tour through its windows
    // (the database engine's own handlers never see them).
    e3::BlockEndSignals();
    if (!scale.empty()) ::setenv("QT_SCALE_FACTOR", scale.c_str(), 1);
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    e3::TEndSignalWatcher endSignals;
    QDir().mkpath(QString::fromStdString(shots));
    u3::SetExeFileName(root + "/bin/e3admin");

    int saved = 0;
    auto shot = [&](vcl::TCustomForm& window, const std::string& name) {
        std::string file = shots + "/" + name + ".png";
        if (tour::Screenshot(window, file)) {
            std::printf("  %s\n", file.c_str());
            ++saved;
        }
    };
    tour::TScriptedDriver driver;
    bool loginRefused = false;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        if (auto* splash = e3::Client()->Forms().Find("FormSplash")) shot(*splash, "01-splash");
        tour::Click(vcl::As<vcl::TControl>(tour::Find(&login, "rbnDemo")));
        tour::Type(vcl::As<vcl::TControl>(tour::Find(&login, "edtPassword")), password);
        shot(login, "02-login");
        tour::Click(vcl::As<vcl::TControl>(tour::Find(&login, "btnOK")));
        // A refused login (or no database) leaves the window waiting for a user: the tour ends.
        tool::TUser* session = tool::Session();
        if (!session || !session->LoggedIn) {
            loginRefused = true;
            login.SetModalResult(vcl::mrCancel);
        }
    };
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        shot(main, "03-main");
        auto* bar = vcl::As<e3::Te3_NavigationBar>(tour::Find(&main, "nvbMain"));
        tool::TUser* session = tool::Session();
        // Every page through its button, as a user opens it: a page is made when it is first
        // shown, so none of them is built before its click.
        for (int i = 0; bar && i < std::min(bar->GroupCount(), tool::kToolsPageCount); ++i) {
            tour::Click(bar->GetItem(i)->MainButton());
            tour::Settle();
            const bool built = session && session->Tools().PageBuilt(i);
            shot(main, "04-page-" + std::to_string(i) + "-" + tool::ToolsPage(i).Frame +
                           (built ? "" : "-empty"));
        }
        tour::ClickMenu(&main, "mniAbout");
        tour::ClickMenu(&main, "mniClose");
    };
    driver.Scripts["FormAbout"] = [&](vcl::TCustomForm& about) {
        shot(about, "05-about");
        tour::Click(vcl::As<vcl::TControl>(tour::Find(&about, "spbOk")));
    };
    vcl::SetModalDriver(&driver);
    std::printf("Tour of %s; screenshots in %s:\n", root.c_str(), shots.c_str());
    int rc = e3admin::RunProgram({}, true);
    vcl::SetModalDriver(nullptr);
    for (const auto& m : driver.Messages)
        std::printf("  message: %s: %s\n", m.Title.c_str(), m.Text.c_str());
    if (loginRefused) std::printf("The login was refused; the tour ends.\n");
    std::printf("%d screenshots saved.\n", saved);
    return rc != 0 || saved == 0 || loginRefused ? 1 : 0;
}
