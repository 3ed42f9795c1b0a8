/*
 * Holds the process's translation-debugging state behind one mutex: the dialog switch text, the
 * property being translated, and the logged lines. An upper-cased copy of the logged lines allows
 * duplicate checks without regard to case. WriteDebugBlock appends a block to MLDebug.log beside
 * the executable only when its key line has not been logged before.
 */
#include "g3LangDebug.h"

#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "g3LangModel.h"
#include "g3LangUtil.h"
#include "u3Utils.h"

namespace g3 {

namespace {

struct DebugState {
    std::mutex Lock;
    std::string Switch = "-MLDEBUGDLG";
    std::string Property;
    std::vector<std::string> Lines;
    std::unordered_set<std::string> Keys;  // upper-cased lines
};

DebugState& State() {
    static DebugState s;
    return s;
}

}  // namespace

std::string DebugDialogSwitch() {
    std::lock_guard<std::mutex> g(State().Lock);
    return State().Switch;
}

void SetDebugDialogSwitch(const std::string& text) {
    std::lock_guard<std::mutex> g(State().Lock);
    State().Switch = text;
}

std::string PropertyBeingTranslated() {
    std::lock_guard<std::mutex> g(State().Lock);
    return State().Property;
}

void SetPropertyBeingTranslated(const std::string& name) {
    std::lock_guard<std::mutex> g(State().Lock);
    State().Property = name;
}

std::string DebugLogFileName() {
    return u3::ExtractFilePath(u3::GetExeFileName()) + "MLDebug.log";
}

bool DebugLineLogged(std::string_view key) {
    std::lock_guard<std::mutex> g(State().Lock);
    return State().Keys.count(lang::Upper(key)) != 0;
}

// Lines are recorded before the file is written, so a block whose write fails still counts as
// logged. Any failure to open, write or close the file raises. The lock is held through the file
// I/O, so concurrent blocks are written whole and one after another.
bool WriteDebugBlock(std::string_view key, const std::vector<std::string>& lines) {
    DebugState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (s.Keys.count(lang::Upper(key)) != 0) return false;
    for (const std::string& l : lines) {
        s.Lines.push_back(l);
        s.Keys.insert(lang::Upper(l));
    }
    const std::string file = DebugLogFileName();
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) throw ELangException("Cannot open " + file);
    bool ok = true;
    for (const std::string& l : lines) {
        if (std::fputs(l.c_str(), f) < 0 || std::fputs("\r\n", f) < 0) ok = false;
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) throw ELangException("Cannot write " + file);
    return true;
}

void ClearDebugLines() {
    std::lock_guard<std::mutex> g(State().Lock);
    State().Lines.clear();
    State().Keys.clear();
}

std::vector<std::string> DebugLines() {
    std::lock_guard<std::mutex> g(State().Lock);
    return State().Lines;
}

}  // namespace g3
