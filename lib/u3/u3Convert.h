// Locale-free conversion of numbers, dates and 8-bit text.
// Numbers use '.' as decimal separator and no thousands separator; dates are TDateTime values
// (days since 30.12.1899; the value 0 is 30.12.1899 00:00).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "u3Clock.h"

namespace u3 {

// ---- integers ----
std::string IntToStr(std::int64_t value);
// Decimal integer with optional sign and surrounding blanks; false when not a number or out of
// range.
bool TryStrToInt64(std::string_view text, std::int64_t& value);
bool TryStrToInt(std::string_view text, int& value);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t def);
int StrToIntDef(std::string_view text, int def);
// Raises EConvertError "'<text>' is not a valid integer value".
std::int64_t StrToInt64(std::string_view text);
int StrToInt(std::string_view text);

// ---- floating point ----
// Shortest text of up to 15 significant digits, '.' decimal separator ("1.5", "100", "1E20"),
// whatever the C locale says (numbers written as text never follow the user's locale).
std::string FloatToStr(double value);
// The shortest text of up to 17 significant digits that reads back as the same value ("%g"
// form, '.' decimal separator, "0" for NaN and infinities), whatever the locale.
std::string RoundTripFloatText(double value);
// Accepts an optional sign, digits with one '.', an exponent; surrounding blanks are ignored;
// the locale plays no part.
bool TryStrToFloat(std::string_view text, double& value);
// Raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);
double StrToFloatDef(std::string_view text, double def);

// ---- dates and times ----
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// Raises EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec);
// Day of week 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime date);
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

// Conversion to and from Unix time (seconds since 1.1.1970 UTC, taken as local time unchanged).
TDateTime UnixToDateTime(std::int64_t seconds);
std::int64_t DateTimeToUnix(TDateTime dt);
// Local broken-down time of a time_t.
TDateTime LocalTimeToDateTime(std::int64_t unixSeconds, int msec = 0);

// Formats with the patterns: d dd (day), m mm (month), yy yyyy (year), h hh (hour 0-23),
// n nn (minute), s ss (second), z zzz (millisecond), "ddd"/"mmm" are not supported;
// text in '...' or "..." is copied; any other character is copied.
// "dd-mm-yyyy hh:nn:ss.zzz" gives 04-03-2009 13:05:09.007.
std::string FormatDateTime(std::string_view format, TDateTime dt);
// "dd.mm.yyyy" and "dd.mm.yyyy hh:nn:ss" forms.
std::string DateToStr(TDateTime date);
std::string DateTimeToStr(TDateTime dt);
// Parses "d.m.yyyy" with an optional " h:n[:s[.z]]"; false when malformed or not a real date.
bool TryStrToDateTime(std::string_view text, TDateTime& dt);
// Raises EConvertError "'<text>' is not a valid date".
TDateTime StrToDateTime(std::string_view text);

// ---- 8-bit text of stored binary formats ----
// Windows-1252 bytes to UTF-8 (the five unassigned codes map to U+0081.. as themselves).
std::string Cp1252ToUtf8(std::string_view text);
// UTF-8 to Windows-1252; characters outside it (and invalid UTF-8 bytes) become `replacement`.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');
// The same, false (out holding '?' for them) when a character is outside Windows-1252 or the
// text is no valid UTF-8.
bool TryUtf8ToCp1252(std::string_view text, std::string& out);
// True when the text is valid UTF-8.
bool IsValidUtf8(std::string_view text);
// Appends one code point (up to U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// UTF-16 to UTF-8; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Little-endian UTF-16 bytes to UTF-8, as Utf16ToUtf8; an odd last byte is ignored.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace u3
