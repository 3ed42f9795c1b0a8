// Test main of the offscreen runner of the journeys: Qt's offscreen platform on the tests' screen
// unless another is set; "--scale <n>" runs the program at n times the normal size.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "JourneyRunner.h"
#include "OffscreenScreen.h"
#include "e3Program.h"
#include "e3ProgramRegister.h"
#include "u3Utils.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    // Before the split: the screen's file is made where the account's part may read it.
    testsupport::UseOffscreenScreen();
    // Started by root on an installation of another account (E3_JOURNEYS_INSTALLATION), the
    // runner splits as the program does, as the program root installed for it
    // (E3_JOURNEYS_PROGRAM, else the installation's own): the journeys run as the installation's
    // account.
    if (const char* made = std::getenv("E3_JOURNEYS_INSTALLATION"); made && *made) {
        const char* program = std::getenv("E3_JOURNEYS_PROGRAM");
        u3::SetExeFileName(program && *program ? std::string(program)
                                               : std::string(made) + "/bin/e3admin");
        e3admin::SplitFromRootForInstallation();
    }
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--scale") == 0) ::setenv("QT_SCALE_FACTOR", argv[i + 1], 1);
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    ::testing::InitGoogleTest(&argc, argv);
    e2e::Runner().Name = e2e::RunnerName(QGuiApplication::platformName().toStdString());
    return RUN_ALL_TESTS();
}
