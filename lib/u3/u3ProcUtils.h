// Knowing and steering other programs: process lists, starting a program and
// waiting until it is listed, asking a program to close and waiting for its end.
// A program is only ever asked to close; nothing here terminates a process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "u3Classes.h"
#include "u3Exception.h"

namespace u3 {

// Failure to read the process table, or to start a program when asked to raise.
class EProcessError : public Exception {
public:
    using Exception::Exception;
};

// The number an item of a process or module list carries beside its text.
class TItemNumber : public TObject {
public:
    explicit TItemNumber(std::uint64_t value) : Value(value) {}
    std::string ClassName() const override { return "TItemNumber"; }
    std::uint64_t Value;
};
// The number of item `index` (0 when the item carries none).
std::uint64_t ItemNumber(const TStringList& list, int index);
// Appends an item with its number (the list is made to own its objects).
void AddNumbered(TStringList& list, const std::string& text, std::uint64_t number);

// Time-out of the waits for programs: 0.000115 of a day.
constexpr double kProgramTimeoutDays = 0.000115;
constexpr std::uint32_t kPollMs = 50;
// Days as whole milliseconds.
std::uint64_t DaysToMs(double days);

// The system's text for the calling thread's last error (errno); "Error code %d"
// when there is none.
std::string GetLastErrorText();

// Mode 0: "name list" (executable file name, process id); mode 1: "parent list"
// (process id in decimal, parent's id). Raises EProcessError when the table
// cannot be read.
bool GetProcessList(TStringList& list, int mode = 0);
// Mapped files of the process with their load addresses; false (list empty)
// when the process does not exist or cannot be inspected.
bool GetProcessModuleList(std::uint32_t processId, TStringList& list);
// Full executable path; empty for 0, an unknown process or any failure.
std::string GetProcessExePath(std::uint32_t processId);
// The name list with every name replaced by the executable's full path where it
// can be read.
bool GetProcessPathList(TStringList& list);
// By full path (the text holds a directory) in the path list, else by bare name
// in the name list; case-insensitive; 0 when none or on failure.
std::uint32_t FindProcessId(const std::string& executable);
// A process of the program at the full path `executablePath` found by its bare
// file name whose own executable is that same program; 0 when none.
std::uint32_t FindProgramProcessId(const std::string& executablePath);
bool IsProcessRunning(std::uint32_t processId);

// Starts a program (blank-separated parameters, double quotes group; never a
// shell; a checked start of exactly the file checked, see IProcesses::StartChecked)
// unless it already runs, then waits until it is listed. Raises
// EProcessError "The error occurred while trying to start %s" when the start
// fails and raiseOnFailure is set. When it gives false (or raises), `failure`
// (when given) says why: the system's reason, that the program already runs,
// or that it ended before it was listed, with its exit code.
bool StartExecute(const std::string& executable, const std::string& parameters, bool raiseOnFailure,
                  std::string* failure = nullptr);
// Asks the owner of the top-level window with this caption to close; when
// synchronous, waits (at most the program time-out) until it has ended.
void StopExecute(const std::string& caption, bool synchronous);
// Asks the process to close and waits until it has ended or the time-out has
// passed; true when it has ended. With `expectedPath`, a process whose own
// executable is not that program is left alone (false).
bool StopProcessExecute(std::uint32_t processId, double timeoutDays,
                        const std::string& expectedPath = {});

// The parameter text split as a command line: blanks separate, double quotes
// group (a doubled quote inside quotes is one quote).
std::vector<std::string> SplitParameters(const std::string& parameters);

}  // namespace u3
