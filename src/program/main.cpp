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
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    e3::TEndSignalWatcher endSignals;
    return e3admin::RunProgram(args, true);
}
