// The administration program as a whole process, stopped at its login window: the same start as
// e3admin (application, program parts, RunProgram) with a modal driver that, once the login
// window shows, prints the monotonic clock's time in nanoseconds and cancels it, so the program
// ends as after Escape. Usage: login-probe <path of the program in an installation>. The start-up
// benchmark runs it beside the one-dialog Qt program (dialog-probe).
#include <chrono>
#include <cstdio>

#include "TourDriver.h"
#include "e3Program.h"
#include "e3ProgramRegister.h"
#include "u3Utils.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: login-probe <installation>/bin/e3admin\n");
        return 2;
    }
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    u3::SetExeFileName(argv[1]);
    tour::TScriptedDriver driver;
    long long shown = 0;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        shown = std::chrono::steady_clock::now().time_since_epoch().count();
        login.SetModalResult(vcl::mrCancel);
    };
    vcl::SetModalDriver(&driver);
    e3admin::RunProgram({});
    vcl::SetModalDriver(nullptr);
    if (!shown) return 1;
    std::printf("%lld\n", shown);
    return 0;
}
