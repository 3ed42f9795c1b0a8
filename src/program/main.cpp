// Entry of the administration program.
#include <string>
#include <vector>

#include "e3Program.h"
#include "e3ProgramRegister.h"
#include "g3EndSignals.h"
#include "vclFontsDeferred.h"
#include "vclGraphics.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    // Root on an installation of another account works as that account.
    e3admin::SplitFromRootForInstallation();
    // Before any thread: every thread inherits the mask, and the GUI loop reads the signals.
    e3::BlockEndSignals();
    // Before any thread too: the process's environment names the database engine's settings.
    e3admin::PrepareEnvironment();
    std::vector<std::string> args(argv + 1, argv + argc);
    // The font configuration is read on a thread of its own while the application, the
    // program's parts and the session are made and the database begins to open, and the font
    // substitutes are registered beside them once the application is; the windows' fonts wait
    // for both.
    vcl::DeferFontSubstitutes();
    vcl::TQApplication app(argc, argv);
    e3admin::BeginRegisterProgramParts();
    e3::TEndSignalWatcher endSignals;
    e3admin::StartProgram(args, true);
    vcl::RegisterFontSubstitutes();
    return e3admin::RunProgram(args, true);
}
