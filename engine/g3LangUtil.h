// Small text helpers shared by the translation units (ASCII case folding, comparisons).
#pragma once

#include <string>
#include <string_view>

#include "u3Text.h"

namespace g3::lang {

// The translation units' names for the utility library's case-folding helpers.
inline char UpChar(char c) {
    return u3::UpCaseChar(c);
}
inline char LoChar(char c) {
    return u3::LowCaseChar(c);
}
inline std::string Upper(std::string_view s) {
    return u3::UpperCase(s);
}
inline std::string Lower(std::string_view s) {
    return u3::LowerCase(s);
}
using CaseInsensitiveLess = u3::TextLess;

}  // namespace g3::lang
