/*
 * Converts between text and integers, doubles and TDateTime values without consulting the C
 * locale, and between UTF-8, UTF-16 and Windows-1252 text. Each parser has a Try form that answers
 * false, a Def form that falls back to a default, and a throwing form that raises EConvertError,
 * and the last two are built on the Try form. Dates use DaysFromCivil and CivilFromDays for the
 * day count and SplitDateTime for the day and time split, which the decoders, DayOfWeek and
 * FormatDateTime share. Text conversion shares NextUtf8 for decoding, AppendUtf8 for encoding and
 * one 32-entry table for bytes 0x80..0x9F.
 */
#include "u3Convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "u3Exception.h"
#include "u3Text.h"

namespace u3 {

// ---------------------------------------------------------------- integers

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

// Blanks are trimmed first. A '+' is stripped by hand because from_chars accepts only '-', and
// '+-5' is rejected so a sign cannot be doubled. from_chars must consume the whole rest, so '12a'
// fails, and text beyond the 64-bit range fails with result_out_of_range. value is written only on
// success.
bool TryStrToInt64(std::string_view text, std::int64_t& value) {
    std::string_view t = TrimView(text);
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (!t.empty() && t.front() == '-') return false;
    }
    if (t.empty()) return false;
    std::int64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    value = v;
    return true;
}

bool TryStrToInt(std::string_view text, int& value) {
    std::int64_t v = 0;
    // The range is checked in 64 bits, so '2147483648' parses there but is rejected here instead
    // of wrapping.
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t def) {
    std::int64_t v;
    return TryStrToInt64(text, v) ? v : def;
}

int StrToIntDef(std::string_view text, int def) {
    int v;
    return TryStrToInt(text, v) ? v : def;
}

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t v;
    if (!TryStrToInt64(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

int StrToInt(std::string_view text) {
    int v;
    if (!TryStrToInt(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

// ---------------------------------------------------------------- floating point

std::string FloatToStr(double value) {
    // Non-finite values and zero are answered before to_chars; the zero test also turns -0.0 into
    // '0'.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0.0) return "0";
    // to_chars ignores the C locale, which a GUI library sets from the user's environment.
    char buf[64];
    // General form at precision 15 drops trailing zeros, so 1.5 gives '1.5' and 1e20 gives '1e+20'
    // before the exponent is rewritten below.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    // "1.5E+20" -> "1.5E20", "1E-05" -> "1E-5"
    const std::size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        bool neg = false;
        std::size_t i = 0;
        if (i < exp.size() && (exp[i] == '+' || exp[i] == '-')) {
            neg = exp[i] == '-';
            ++i;
        }
        while (i + 1 < exp.size() && exp[i] == '0') ++i;
        s = mant + "E" + (neg ? "-" : "") + exp.substr(i);
    }
    return s;
}

std::string RoundTripFloatText(double value) {
    // TryStrToFloat rejects 'inf' and 'nan', so these values are written as '0' instead.
    if (std::isnan(value) || std::isinf(value)) return "0";
    char buf[64];
    std::to_chars_result r{};
    // Tries 15, 16 and then 17 significant digits and stops at the first text that parses back to
    // the identical double, so 0.1 stops at 15 with '0.1'. If no attempt matches, r keeps the
    // 17-digit text.
    for (int prec = 15; prec <= 17; ++prec) {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, prec);
        double back = 0;
        std::from_chars(buf, r.ptr, back, std::chars_format::general);
        if (back == value) break;
    }
    return std::string(buf, r.ptr);
}

bool TryStrToFloat(std::string_view text, double& value) {
    std::string_view t = TrimView(text);
    bool neg = false;
    // The sign is stripped here and applied after parsing because from_chars rejects a leading
    // '+'. A second sign, as in '--1', then fails the first-character check.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return false;
    // Only digits, one '.', and an exponent: no "inf", "nan" or hexadecimal.
    const char c0 = t.front();
    // The first character must be a digit or '.', which rules out words such as 'inf'. The loop
    // then rejects every other character, including the 'x' of hexadecimal, before from_chars
    // runs.
    if (!((c0 >= '0' && c0 <= '9') || c0 == '.')) return false;
    for (char c : t) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    }
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // Trailing text makes ptr stop short, so '1e' and '1.2.3' fail, while '.5' is read as 0.5.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    value = neg ? -v : v;
    return true;
}

double StrToFloat(std::string_view text) {
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

double StrToFloatDef(std::string_view text, double def) {
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

// ---------------------------------------------------------------- dates

namespace {
// Days since 30.12.1899 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day is the last day of the year. era is a 400-year cycle of 146097 days, floored for
    // negative years.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year: month index 0 is March, and (153*mp+2)/5 gives the days
    // before a month. For May, mp is 2 and the result is 61, which is 31 + 30.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the count to days since 1.1.1970, and 25569 then moves the origin to
    // 30.12.1899, so 1.1.1970 encodes as 25569.
    const std::int64_t unixDays = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return unixDays + 25569;
}

void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
    // Undoes both origin shifts of DaysFromCivil. Subtracting 146096 floors the era division for
    // negative day counts.
    std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year within the era: dividing by 365 after removing the leap days of each 4-, 100- and
    // 400-year span.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted in the March-based year before, so the year moves up by
    // one for them.
    y = static_cast<int>(yy + (m <= 2));
}

// Splits a date-time into whole days and milliseconds of the day (rounded), the way the
// windowing library does: the integer part is the day, the fraction's magnitude the time.
void SplitDateTime(TDateTime dt, std::int64_t& days, std::int64_t& msOfDay) {
    // NaN and infinities decode as day 0, which is 30.12.1899 00:00.
    if (!std::isfinite(dt)) dt = 0;
    // Far beyond any calendar date: kept in range so that the day count stays representable.
    if (dt > 1e9) dt = 1e9;
    if (dt < -1e9) dt = -1e9;
    const double whole = std::trunc(dt);
    days = static_cast<std::int64_t>(whole);
    // The time is the rounded magnitude of the fraction. -1.25 therefore splits into day -1 and
    // 21600000 ms (06:00), not day -2 at 18:00.
    msOfDay = static_cast<std::int64_t>(std::llround(std::fabs(dt - whole) * 86400000.0));
    // Rounding can reach a full day: 0.99999999999 gives 86400000 ms. That is carried into the day
    // count, away from zero for negative values.
    if (msOfDay >= 86400000) {
        msOfDay -= 86400000;
        days += dt < 0 ? -1 : 1;
    }
}
}  // namespace

bool IsLeapYear(int year) {
    // Gregorian rule: 1900 is not a leap year, but 2000 is.
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Months outside 1..12 give 0, which makes IsValidDate fail for any day.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    // Years are limited to 1..9999, so TryStrToDateTime and LocalTimeToDateTime reject anything
    // outside that range.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    if (!IsValidDate(year, month, day)) return false;
    date = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
        msec > 999)
        return false;
    // Fraction of a day: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    time = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        throw EConvertError("Invalid argument to time encode");
    return t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    const TDateTime d = EncodeDate(year, month, day);
    const TDateTime t = EncodeTime(hour, min, sec, msec);
    // Before 30.12.1899 the time is subtracted, to match SplitDateTime reading the fraction's
    // magnitude, so day -1 at 12:00 is -1.5. Invalid parts make EncodeDate or EncodeTime throw.
    return d >= 0 ? d + t : d - t;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
    std::int64_t days, ms;
    SplitDateTime(date, days, ms);
    CivilFromDays(days, year, month, day);
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec) {
    std::int64_t days, ms;
    SplitDateTime(time, days, ms);
    // For 13:05:09.007, ms is 47109007. That gives hour 13, minute 785 % 60 = 5, second 47109 % 60
    // = 9 and msec 7.
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec) {
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

int DayOfWeek(TDateTime date) {
    std::int64_t days, ms;
    SplitDateTime(date, days, ms);
    // 30.12.1899 was a Saturday (7).
    std::int64_t r = (days + 6) % 7;
    if (r < 0) r += 7;
    return static_cast<int>(r) + 1;
}

TDateTime DateOf(TDateTime dt) {
    return std::trunc(dt);
}
TDateTime TimeOf(TDateTime dt) {
    // Magnitude of the fraction, matching how SplitDateTime reads negative values.
    return std::fabs(dt - std::trunc(dt));
}

TDateTime UnixToDateTime(std::int64_t seconds) {
    // Unix day 0 is day 25569 here, so 86400 seconds gives 25570.0.
    return 25569.0 + static_cast<double>(seconds) / 86400.0;
}

std::int64_t DateTimeToUnix(TDateTime dt) {
    // Rounds to the nearest second, so any fraction of a second is lost.
    return static_cast<std::int64_t>(std::llround((dt - 25569.0) * 86400.0));
}

TDateTime LocalTimeToDateTime(std::int64_t unixSeconds, int msec) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm lt{};
    // localtime_r applies the process's time zone. tm_year counts from 1900 and tm_mon from 0,
    // hence the adjustments below.
    localtime_r(&t, &lt);
    TDateTime d = 0, tm = 0;
    if (!TryEncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, d)) return 0;
    // A leap second (tm_sec 60) is clamped to 59, and an out-of-range msec becomes 0, so the time
    // always encodes. A year outside 1..9999 has already returned 0.
    TryEncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec > 59 ? 59 : lt.tm_sec,
                  msec < 0 || msec > 999 ? 0 : msec, tm);
    return d + tm;
}

std::string FormatDateTime(std::string_view format, TDateTime dt) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    std::string out;
    char buf[16];
    // Length of the run of the same letter starting at i, ignoring case, so 'DD' works like 'dd'.
    auto count = [&](std::size_t i, char c) {
        std::size_t n = 0;
        while (i + n < format.size() && LowCaseChar(format[i + n]) == c) ++n;
        return n;
    };
    auto num = [&](int v, int width) {
        // Zero-pads to width, but a wider value is written in full, so hour 13 under 'h' is
        // written as '13'.
        std::snprintf(buf, sizeof buf, "%0*d", width, v);
        out += buf;
    };
    for (std::size_t i = 0; i < format.size();) {
        const char c = LowCaseChar(format[i]);
        // Quoted text is copied without its quotes. An unclosed quote copies everything up to the
        // end of the format.
        if (c == '\'' || c == '"') {
            const char q = format[i];
            std::size_t j = i + 1;
            while (j < format.size() && format[j] != q) out += format[j++];
            i = j < format.size() ? j + 1 : j;
            continue;
        }
        std::size_t n;
        switch (c) {
            case 'd':
                n = count(i, 'd');
                num(d, n >= 2 ? 2 : 1);
                i += n;
                break;
            // 'm' always means the month; minutes use 'n'.
            case 'm':
                n = count(i, 'm');
                num(mo, n >= 2 ? 2 : 1);
                i += n;
                break;
            case 'y':
                n = count(i, 'y');
                // 'y' and 'yy' give the last two digits (2009 becomes '09'). Three or more letters
                // give the full year, padded to 4 digits.
                if (n <= 2)
                    num(y % 100, 2);
                else
                    num(y, 4);
                i += n;
                break;
            case 'h':
                n = count(i, 'h');
                num(h, n >= 2 ? 2 : 1);
                i += n;
                break;
            case 'n':
                n = count(i, 'n');
                num(mi, n >= 2 ? 2 : 1);
                i += n;
                break;
            case 's':
                n = count(i, 's');
                num(s, n >= 2 ? 2 : 1);
                i += n;
                break;
            case 'z':
                n = count(i, 'z');
                // Only 'zzz' or longer pads to 3 digits; 'z' and 'zz' write 7 ms as '7'.
                num(ms, n >= 3 ? 3 : 1);
                i += n;
                break;
            default:
                // Any other character, separators included, is copied unchanged.
                out += format[i];
                ++i;
        }
    }
    return out;
}

std::string DateToStr(TDateTime date) {
    return FormatDateTime("dd.mm.yyyy", date);
}
std::string DateTimeToStr(TDateTime dt) {
    return FormatDateTime("dd.mm.yyyy hh:nn:ss", dt);
}

bool TryStrToDateTime(std::string_view text, TDateTime& dt) {
    std::string_view t = TrimView(text);
    int parts[7] = {0, 0, 0, 0, 0, 0, 0};
    int idx = 0;
    std::size_t i = 0;
    auto readNum = [&](int& v) {
        const std::size_t b = i;
        long long acc = 0;
        // At most 9 digits are read, so acc always fits an int. A longer run leaves digits behind,
        // and the following separator check rejects them.
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - b < 9)
            acc = acc * 10 + (t[i++] - '0');
        v = static_cast<int>(acc);
        return i > b;
    };
    // date: d.m.yyyy
    for (idx = 0; idx < 3; ++idx) {
        // Day, month and year are read in that order into parts[0..2]. The first two must each be
        // followed by '.'.
        if (!readNum(parts[idx])) return false;
        if (idx < 2) {
            if (i >= t.size() || t[i] != '.') return false;
            ++i;
        }
    }
    if (i < t.size()) {
        // After the date only spaces and a time may follow. Seconds are optional, and milliseconds
        // need seconds, so '4.3.2009 13:05' parses.
        if (t[i] != ' ') return false;
        while (i < t.size() && t[i] == ' ') ++i;
        if (!readNum(parts[3])) return false;
        if (i >= t.size() || t[i] != ':') return false;
        ++i;
        if (!readNum(parts[4])) return false;
        if (i < t.size() && t[i] == ':') {
            ++i;
            if (!readNum(parts[5])) return false;
            if (i < t.size() && t[i] == '.') {
                ++i;
                if (!readNum(parts[6])) return false;
            }
        }
        // Nothing may trail the time. A date-only text leaves all time parts at 0.
        if (i != t.size()) return false;
    }
    TDateTime d, tm;
    // Range checks are left to the encoders, so '31.2.2009' and '24:00' fail here.
    if (!TryEncodeDate(parts[2], parts[1], parts[0], d)) return false;
    if (!TryEncodeTime(parts[3], parts[4], parts[5], parts[6], tm)) return false;
    // Same sign rule as EncodeDateTime: 29.12.1899 12:00 becomes -1.5.
    dt = d >= 0 ? d + tm : d - tm;
    return true;
}

TDateTime StrToDateTime(std::string_view text) {
    TDateTime dt;
    if (!TryStrToDateTime(text, dt))
        throw EConvertError("'" + std::string(text) + "' is not a valid date");
    return dt;
}

// ---------------------------------------------------------------- Windows-1252

namespace {
// Code points of 0x80..0x9F; 0 marks the five unassigned codes, kept as U+0080 + n.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one UTF-8 sequence at i; answers false (and advances one byte) when invalid.
bool NextUtf8(std::string_view s, std::size_t& i, char32_t& cp) {
    // The lead byte sets the length: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
    // is 4. A lone continuation byte or 0xF8..0xFF fails.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int len;
    char32_t v;
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        v = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        v = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        v = c & 0x07;
    } else {
        ++i;
        return false;
    }
    // A sequence cut short by the end of the text fails without reading past the view.
    if (i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        v = (v << 6) | (cc & 0x3F);
    }
    // Reject overlong forms, surrogates and values above U+10FFFF.
    if ((len == 2 && v < 0x80) || (len == 3 && v < 0x800) || (len == 4 && v < 0x10000) ||
        v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        // Every failure advances one byte only, so the caller resumes at the next byte. C0 80
        // fails as overlong, then 80 fails as a lone continuation byte, giving two failures.
        ++i;
        return false;
    }
    i += static_cast<std::size_t>(len);
    cp = v;
    return true;
}
}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    // No range check is made. U+00E9 gives C3 A9, because 0xE9 >> 6 = 3 and 0xE9 & 0x3F = 0x29.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one is combined and the low unit skipped. D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // An unpaired surrogate, including a high one at the end, becomes U+FFFD.
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    // The length is bytes.size()/2 units, so an odd last byte is dropped. Bytes 41 00 give U+0041.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return Utf16ToUtf8(units);
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else if (c < 0xA0) {
            // Bytes 0x80..0x9F go through the table, and an entry of 0 keeps the byte's own code
            // point.
            const char16_t m = kCp1252High[c - 0x80];
            AppendUtf8(out, m ? m : c);
        } else {
            // Bytes 0xA0..0xFF have the same value as their code points.
            AppendUtf8(out, c);
        }
    }
    return out;
}

namespace {

// Converts to Windows-1252; characters outside it become `replacement`. False when any did.
bool ConvertUtf8ToCp1252(std::string_view text, char replacement, std::string& out) {
    out.clear();
    out.reserve(text.size());
    bool exact = true;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        // Each invalid byte yields one replacement, not one per sequence.
        if (!NextUtf8(text, i, cp)) {
            out += replacement;
            exact = false;
            continue;
        }
        // ASCII and U+00A0..U+00FF map to the byte of the same value.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = 0;
        bool found = false;
        // Linear search of the 32 entries. U+0080 + k matches only where entry k is 0, so the
        // unassigned bytes round-trip through Cp1252ToUtf8, and other code points in that range
        // get the replacement.
        for (int k = 0; k < 32; ++k) {
            const char16_t m = kCp1252High[k];
            if ((m && m == cp) || (!m && cp == static_cast<char32_t>(0x80 + k))) {
                mapped = static_cast<char>(0x80 + k);
                found = true;
                break;
            }
        }
        out += found ? mapped : replacement;
        exact = exact && found;
    }
    return exact;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view text, char replacement) {
    std::string out;
    // The exactness result is discarded; unmapped characters just appear as replacement.
    ConvertUtf8ToCp1252(text, replacement, out);
    return out;
}

bool TryUtf8ToCp1252(std::string_view text, std::string& out) {
    return ConvertUtf8ToCp1252(text, '?', out);
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    char32_t cp;
    while (i < text.size())
        if (!NextUtf8(text, i, cp)) return false;
    return true;
}

}  // namespace u3
