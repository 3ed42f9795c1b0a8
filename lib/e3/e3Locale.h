// The control library's number and date notation: one injectable set of format settings
// (decimal and thousands separators, time separator, month and day names) and one strict,
// locale-free reader of numbers that every control uses; and the injectable look-up of the
// words the library says itself, in the session's language.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace e3 {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char TimeSeparator = ':';
    // The short date form in the class library's letters ("d", "m", "y") and its separator.
    char DateSeparator = '/';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    // Sunday first.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
};

// The settings in force: those set last, else the system locale's (ASCII separators only; a
// separator the system writes otherwise falls back to "." and ",").
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Sets the settings for the length of a scope (tests pin "," or "." this way).
class TFormatSettingsScope {
public:
    explicit TFormatSettingsScope(const TFormatSettings& settings);
    // The settings in force with the two separators replaced.
    TFormatSettingsScope(char decimalSeparator, char thousandSeparator);
    ~TFormatSettingsScope();
    TFormatSettingsScope(const TFormatSettingsScope&) = delete;
    TFormatSettingsScope& operator=(const TFormatSettingsScope&) = delete;

private:
    TFormatSettings FSaved;
};

// ---- the library's own words ------------------------------------------------------------
// Answers the session's text of a word the library says itself, asked by its dictionary key
// and its built-in English text.
using TWordLookup = std::function<std::string(const std::string& key, const std::string& text)>;
// Installs the look-up (the client installs the session's dictionary); nullptr removes it.
void SetWordLookup(TWordLookup lookup);
// The word of that key in the session's language: the installed look-up's answer, else (no
// look-up, an empty answer or a failing look-up) the built-in `text`.
std::string Word(const std::string& key, const std::string& text);

// ---- the strict number reader ----------------------------------------------------------
// Integers as the class library converts them: leading blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits; nothing may follow. False when the text is no
// integer or does not fit.
bool ReadInt64(std::string_view text, int64_t& value);
bool ReadInt32(std::string_view text, int& value);
// The 32-bit conversion with a default for failure.
int ReadInt32Def(std::string_view text, int def);
// A plain decimal integer of 0 or more that fits 64 bits: digits only, no sign, no blanks.
bool IsPlainNonNegativeInteger(std::string_view text);

// Floating-point numbers: leading and trailing blanks, an optional sign, digits with at most
// one `decimalChar`, at least one digit, an optional exponent ("E", sign, digits). No
// thousands separators, no "inf", "nan" or hexadecimal forms. False when the text is none.
bool ReadFloat(std::string_view text, char decimalChar, long double& value);

// Fixed notation with `decimals` places and `decimalChar` ("%.*f").
std::string FormatFixed(long double value, int decimals, char decimalChar);
// The class library's general format: up to 15 significant digits, no trailing zeros,
// scientific notation only for very large or small values.
std::string FormatGeneral(long double value, char decimalChar);

}  // namespace e3
