// The administration program: the server half's application object and session and the client
// half's start-up block in one process.
#pragma once

#include <string>
#include <vector>

namespace e3admin {

// Runs the program on the installation its executable path belongs to (a Qt application must
// exist). `args` are the command-line parameters without the program name. Returns the exit
// code. With `processEndsAfter` (the program's own main) a start that ends while the database
// engine still loads does not wait for it: the process ends at once, without its static clean-up
// (nothing of the database was opened for writing yet); without it the engine is waited for.
int RunProgram(const std::vector<std::string>& args, bool processEndsAfter = false);

// Prepares the process for the installation: the process log, the embedded database engine, the
// database account and the service registry folder. RunProgram calls it first.
void PrepareInstallation();

}  // namespace e3admin
