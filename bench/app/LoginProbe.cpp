// The administration program as a whole process, driven at its login window: the same start as
// e3admin (application, program parts, RunProgram as the program's main runs it) with a modal
// driver that acts as soon as the login window shows and prints the monotonic clock's times in
// nanoseconds, one a line. Usage:
//   login-probe <program>                    the login window shows: prints it and cancels
//   login-probe <program> cancel             the same; the process then ends as e3admin does
//   login-probe <program> cancel-opened      the same once the database has opened (the end
//                                            then detaches it)
//   login-probe <program> login <password>   types the password and clicks OK at once: prints
//                                            the click and the main window on screen, closes it
// The start-up benchmark runs it beside the minimal Qt program (dialog-probe).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "GUIUser.h"
#include "TourDriver.h"
#include "e3Program.h"
#include "e3ProgramRegister.h"
#include "u3Utils.h"
#include "vclFontsDeferred.h"
#include "vclGraphics.h"
#include "vclPeer.h"

namespace {
void PrintNow() {
    std::printf("%lld\n",
                static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    const bool login = argc == 4 && std::strcmp(argv[2], "login") == 0;
    const bool opened = argc == 3 && std::strcmp(argv[2], "cancel-opened") == 0;
    if (argc < 2 ||
        (argc > 2 && !login && !opened && !(argc == 3 && std::strcmp(argv[2], "cancel") == 0))) {
        std::fprintf(stderr,
                     "usage: login-probe <installation>/bin/e3admin "
                     "[cancel|cancel-opened|login <password>]\n");
        return 2;
    }
    // The start of e3admin's main.
    u3::SetExeFileName(argv[1]);
    e3admin::PrepareEnvironment();
    vcl::DeferFontSubstitutes();
    vcl::TQApplication app(argc, argv);
    e3admin::BeginRegisterProgramParts();
    e3admin::StartProgram({}, true);
    vcl::RegisterFontSubstitutes();
    tour::TScriptedDriver driver;
    bool done = false;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login_) {
        if (!login) {
            // A database that does not open fails the run.
            const bool ready = !opened || tool::Session()->FinishConnect();
            PrintNow();
            done = ready;
            login_.SetModalResult(vcl::mrCancel);
            return;
        }
        tour::Type(vcl::As<vcl::TControl>(tour::Find(&login_, "edtPassword")), argv[3]);
        PrintNow();
        tour::Click(vcl::As<vcl::TControl>(tour::Find(&login_, "btnOK")));
    };
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        PrintNow();
        done = true;
        main.SetModalResult(vcl::mrCancel);
    };
    vcl::SetModalDriver(&driver);
    const int rc = e3admin::RunProgram({}, true);
    vcl::SetModalDriver(nullptr);
    return done && rc == 0 ? 0 : 1;
}
