#pragma once
// Small text helpers shared by the platform implementations and their fakes.
#include <string>

namespace platform {

// ASCII letters folded to lower case; other bytes unchanged.
inline std::string LowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The part of a path after its last '/'.
inline std::string BaseName(const std::string& path) {
    auto k = path.find_last_of('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

}  // namespace platform
