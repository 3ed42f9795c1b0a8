/*
 * Turns a key code and shift state into a readable name such as "Shift+Ctrl+A", then matches that
 * name, ignoring case, against each line of a filter text whose lines break at CR, LF or "||".
 */
#include "g3KeyNames.h"

#include <vector>

#include "vclClasses.h"

namespace e3 {

namespace {
const char* const kKeyNames[] = {"Backspace", "Tab",    "Escape", "Enter",  "Space", "Page Up",
                                 "Page Down", "End",    "Home",   "Left",   "Up",    "Right",
                                 "Down",      "Insert", "Delete", "Shift+", "Ctrl+", "Alt+"};

// Codes of 256 and up, and unnamed codes, give an empty text, which KeyName passes on.
std::string BaseName(uint16_t key) {
    if (key >= 256) return {};
    switch (key) {
        case 8:
            return kKeyNames[0];
        case 9:
            return kKeyNames[1];
        case 13:
            return kKeyNames[3];
        case 27:
            return kKeyNames[2];
        case 45:
            return kKeyNames[13];
        case 46:
            return kKeyNames[14];
        default:
            break;
    }
    // Codes 32 to 40 map in order onto "Space" through "Down": 33 gives kKeyNames[5], "Page Up".
    if (key >= 32 && key <= 40) return kKeyNames[4 + (key - 32)];
    if (key >= '0' && key <= '9') return std::string(1, static_cast<char>(key));
    if (key >= 'A' && key <= 'Z') return std::string(1, static_cast<char>(key));
    // Codes 96 to 105 give the digits again, so 99 names "3".
    if (key >= 96 && key <= 105) return std::string(1, static_cast<char>('0' + (key - 96)));
    if (key >= 112 && key <= 135) return "F" + std::to_string(key - 111);
    return {};
}
}  // namespace

std::string KeyName(uint16_t key, vcl::TShiftState shift) {
    std::string name = BaseName(key);
    if (name.empty()) return {};
    // Prefixes go in front in reverse order, so Ctrl with Shift on "A" reads "Shift+Ctrl+A".
    if (shift & vcl::ssAlt) name = kKeyNames[17] + name;
    if (shift & vcl::ssCtrl) name = kKeyNames[16] + name;
    if (shift & vcl::ssShift) name = kKeyNames[15] + name;
    return name;
}

bool ShortCutName(const std::string& filterText, uint16_t key, vcl::TShiftState shift,
                  std::string& name) {
    std::string n = KeyName(key, shift);
    if (n.empty()) return false;
    std::string filter = filterText;
    for (size_t p = filter.find("||"); p != std::string::npos; p = filter.find("||", p))
        filter.replace(p, 2, "\n");
    size_t start = 0;
    // A CR LF pair yields an empty line between, which never matches the non-empty name.
    while (start <= filter.size()) {
        size_t end = filter.find_first_of("\r\n", start);
        std::string line =
            filter.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (vcl::SameText(line, n)) {
            name = n;
            return true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace e3
