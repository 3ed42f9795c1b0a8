// Entry of the administration program.
#include <string>
#include <vector>

#include "e3Program.h"
#include "e3ProgramRegister.h"
#include "g3EndSignals.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    // Before any thread: every thread inherits the mask, and the GUI loop reads the signals.
    e3::BlockEndSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    int rc = 1;
    {
        vcl::TQApplication app(argc, argv);
        e3admin::RegisterProgramParts();
        e3::TEndSignalWatcher endSignals;
        rc = e3admin::RunProgram(args, true);
        // The application object goes here: its windows' system hands on what it still holds
        // (the clipboard's contents among them).
    }
    e3admin::EndProcess(rc);
}
