// Entry of the administration program.
#include <string>
#include <vector>

#include "e3Program.h"
#include "e3ProgramRegister.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    return e3admin::RunProgram(args);
}
