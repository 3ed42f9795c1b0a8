// The program's start-up block: builds the client half, runs the two engine events that open
// and close the client session, and tears the client half down.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "g3Serv.h"

namespace e3 {

// The message shown when the process lacks the rights it needs, in the session's language.
std::string NotElevatedMessage();

// Runs the client half against the session; `args` are the command-line parameters without
// the program name. Returns the exit code: 0, or 1 when the start-up block failed (logged).
// `runOver`, when given, is called once the run is over and its windows are gone, before the
// session ends (the end of the process may begin there).
int ProgramMain(g3::TServerUser& session, const std::vector<std::string>& args,
                const std::function<void()>& runOver = {});

// The start parameters of a two-parameter command line: the second parameter with "||" as
// line separator; false (list untouched) for any other count.
bool StartParametersFromArgs(const std::vector<std::string>& args, std::string& text);

}  // namespace e3
