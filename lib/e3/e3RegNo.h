// Registration-number checks: whether a text is a well-formed number of a given kind (Luhn,
// modulo-11 and modulo-23 check characters, weighted sums, the Brazilian taxpayer numbers, an
// e-mail address, a plain integer), and the per-kind separator, placeholder and initial text.
// Pure functions without state.
#pragma once

#include <string>
#include <string_view>

namespace e3 {

enum TRegNoMode : unsigned char {
    rnmNone = 0,
    rnmCDS,
    rnmESAN,
    rnmESAC,
    rnmESDNI,
    rnmESPBC,
    rnmUKAN,
    rnmSEAN,
    rnmBRCPF,
    rnmBRCNPJ,
    rnmBRORVIPI,
    rnmBRORVIBR,
    rnmBRORVIGRU,
    rnmEMAIL,
    rnmOther
};
constexpr int kRegNoModeCount = 15;
const char* RegNoModeName(TRegNoMode mode);

// The parts of a text as the checks see them.
struct TRegNoSplit {
    int Length = 0;        // characters of the text's first 20 that take part
    std::string Number;    // at most 20 characters
    std::string Check;     // at most 20 characters
    int SeparatorPos = 0;  // 1-based, 0 when none
    bool Valid = false;
};

TRegNoSplit SplitRegNo(std::string_view text, TRegNoMode mode);
bool ValidateRegNo(std::string_view text, TRegNoMode mode);
// The separator between number and check part; '\0' for the kinds without one.
char RegNoSeparator(TRegNoMode mode);
// The check placeholder; for the kinds whose placeholder is the character 0, a text of that
// one character.
std::string DefaultCheckText(TRegNoMode mode);
std::string DefaultRegNoText(TRegNoMode mode);
// 0-based index in "TRWAGMYFPDXBNJZSQVHLCKE", -1 when absent (case-sensitive).
int DNILetterIndex(char c);
bool IsAllDigits(std::string_view text);
int Mod11DigitGrowing(std::string_view text, int n);
int Mod11DigitCyclic(std::string_view text, int n);
bool IsValidEmail(std::string_view text);

}  // namespace e3
