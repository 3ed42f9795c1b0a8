// Translation diagnostics: with "-MLDEBUG" every word that a look-up cannot find is written once
// to "MLDebug.log" next to the executable, as a block showing the word in every column and where
// it was asked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace g3 {

// The debug-dialog switch text ("-MLDEBUGDLG" at start).
std::string DebugDialogSwitch();
void SetDebugDialogSwitch(const std::string& text);

// The name of the property being translated (component translation); empty otherwise.
std::string PropertyBeingTranslated();
void SetPropertyBeingTranslated(const std::string& name);

// "<directory of the executable>MLDebug.log".
std::string DebugLogFileName();

// Whether `key` was logged already (compared without regard to case).
bool DebugLineLogged(std::string_view key);
// Writes the block unless `key` was logged already; every line is remembered. Returns whether it
// wrote. Raises ELangException when the file cannot be written.
bool WriteDebugBlock(std::string_view key, const std::vector<std::string>& lines);
// Forgets every logged line (module end, tests).
void ClearDebugLines();
std::vector<std::string> DebugLines();

}  // namespace g3
