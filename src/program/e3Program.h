// The administration program: the server half's application object and session and the client
// half's start-up block in one process.
#pragma once

#include <string>
#include <vector>

namespace e3admin {

// Runs the program on the installation its executable path belongs to (a Qt application must
// exist). `args` are the command-line parameters without the program name. Returns the exit
// code. The database opens on a thread of its own from the start. With `processEndsAfter` (a
// program's own main) a start that ends while the database still opens does not wait for it,
// and once the session is gone the database engine is shut down (an opening still under way
// finishes and closes first, so that the shutdown has no connection to break off), so that none
// of its threads runs while the process ends; once the engine has ended completely the process's
// exit skips its static clean-up (memory and libraries, which the system takes back). The end,
// from the moment the run's windows are gone, is bounded: where it has not finished within ten
// seconds (an engine that waits for ever), the process ends without it, saying so in its log.
// Without `processEndsAfter` the connection is waited for and the engine stays for the next run
// in the same process.
int RunProgram(const std::vector<std::string>& args, bool processEndsAfter = false);

// The first steps of RunProgram, for a program's main that takes them before its windows' fonts
// are read: the installation is prepared, the application module made and the database begins
// to open on its thread (the engine's libraries load there meanwhile). Needs no Qt application.
// RunProgram with the same arguments then goes on from there; without this call it takes these
// steps itself. A failure to make the module is logged by RunProgram, which then ends with 1.
void StartProgram(const std::vector<std::string>& args, bool processEndsAfter = false);

// The first step of a program's main, before any thread: where root starts the program, the
// FIREBIRD* variables it inherited go, and on an installation whose data folder belongs to
// another account the process splits (see platform::SplitFromRoot): this call returns in the
// part that runs the program as that account, while root's part only starts and stops servers.
void SplitFromRootForInstallation();

// Prepares the process for the installation: the process log, the embedded database engine, the
// database account and the service registry folder. RunProgram calls it first.
void PrepareInstallation();

// The first step of PrepareInstallation, which a program's main takes before its first thread
// starts: the process log and the embedded database engine, whose settings the process's
// environment names (the environment changes here, and no more once threads run, since the C
// library's setenv is not safe beside a thread that reads the environment).
void PrepareEnvironment();

}  // namespace e3admin
