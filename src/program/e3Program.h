// The administration program: the server half's application object and session and the client
// half's start-up block in one process.
#pragma once

#include <string>
#include <vector>

namespace e3admin {

// Runs the program on the installation its executable path belongs to (a Qt application must
// exist). `args` are the command-line parameters without the program name. Returns the exit
// code.
int RunProgram(const std::vector<std::string>& args);

// Prepares the process for the installation: the process log, the embedded database engine, the
// database account and the service registry folder. RunProgram calls it first.
void PrepareInstallation();

}  // namespace e3admin
