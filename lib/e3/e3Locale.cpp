/*
 * Keeps one process-wide TFormatSettings, built from the Qt system locale on first use, which can
 * be replaced outright or for a scope. Alongside it sit a replaceable look-up for the library's
 * own words, and strict locale-free readers and writers of numbers. Current() is a function-local
 * static, so whoever calls first triggers the build. TFormatSettingsScope copies the whole set and
 * restores it on destruction, so nested scopes have to end in reverse order.
 */
#include "e3Locale.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace e3 {

namespace {

TFormatSettings SystemSettings() {
    TFormatSettings s;
    QLocale loc = QLocale::system();
    // Takes the locale's character only if it is a single printable ASCII character other than
    // space; otherwise the default is used.
    auto ascii = [](const QString& t, char def) {
        if (t.size() == 1 && t.at(0).unicode() > 32 && t.at(0).unicode() < 127)
            return static_cast<char>(t.at(0).unicode());
        return def;
    };
    s.DecimalSeparator = ascii(loc.decimalPoint(), '.');
    // The fallback thousands separator is whichever of "." and "," the decimal separator is not.
    s.ThousandSeparator = ascii(loc.groupSeparator(), s.DecimalSeparator == ',' ? '.' : ',');
    // Keeps the two separators apart: a locale giving "," for both ends up with "." for thousands.
    if (s.ThousandSeparator == s.DecimalSeparator)
        s.ThousandSeparator = s.DecimalSeparator == ',' ? '.' : ',';
    // A name is replaced only when the locale gives a non-empty one, so the English defaults
    // remain otherwise.
    for (int m = 0; m < 12; ++m) {
        std::string sh = loc.monthName(m + 1, QLocale::ShortFormat).toStdString();
        std::string lo = loc.monthName(m + 1, QLocale::LongFormat).toStdString();
        if (!sh.empty()) s.ShortMonthNames[static_cast<size_t>(m)] = sh;
        if (!lo.empty()) s.LongMonthNames[static_cast<size_t>(m)] = lo;
    }
    // The order of day, month and year, and the separator, of the locale's short date.
    const QString fmt = loc.dateFormat(QLocale::ShortFormat);
    std::string order;
    // Collects the first d, m and y in order of appearance. The separator is the printable
    // non-letter seen while exactly one field is known, the one between the first and second
    // fields. For "dd.MM.yyyy" this gives order "dmy" and "dd.mm.yyyy"; for "M/d/yy" it gives
    // "mm/dd/yyyy".
    for (QChar c : fmt) {
        const char l = static_cast<char>(c.toLower().toLatin1());
        if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
        if (order.size() == 1 && !c.isLetter() && c.unicode() > 32 && c.unicode() < 127)
            s.DateSeparator = static_cast<char>(c.unicode());
    }
    // The short date form is rebuilt only when all three fields were found; otherwise the default
    // form stays.
    if (order.size() == 3) {
        s.ShortDateFormat.clear();
        for (char l : order) {
            if (!s.ShortDateFormat.empty()) s.ShortDateFormat += s.DateSeparator;
            s.ShortDateFormat += l == 'y' ? "yyyy" : std::string(2, l);
        }
    }
    for (int d = 0; d < 7; ++d) {
        // Qt counts Monday as 1 and Sunday as 7.
        std::string sh = loc.dayName(d == 0 ? 7 : d, QLocale::ShortFormat).toStdString();
        if (!sh.empty()) s.ShortDayNames[static_cast<size_t>(d)] = sh;
    }
    return s;
}

TFormatSettings& Current() {
    static TFormatSettings s = SystemSettings();
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

const TFormatSettings& FormatSettings() {
    return Current();
}

void SetFormatSettings(const TFormatSettings& settings) {
    Current() = settings;
}

// FSaved is copied before the settings are replaced, so the destructor can put back exactly what
// was in force.
TFormatSettingsScope::TFormatSettingsScope(const TFormatSettings& settings) : FSaved(Current()) {
    Current() = settings;
}

// Only the two separators change; the month and day names and the date form stay as they were.
TFormatSettingsScope::TFormatSettingsScope(char decimalSeparator, char thousandSeparator)
    : FSaved(Current()) {
    Current().DecimalSeparator = decimalSeparator;
    Current().ThousandSeparator = thousandSeparator;
}

// Restores the whole saved set, which also undoes any SetFormatSettings call made while the scope
// lived.
TFormatSettingsScope::~TFormatSettingsScope() {
    Current() = FSaved;
}

namespace {
TWordLookup& WordLookup() {
    static TWordLookup lookup;
    return lookup;
}
}  // namespace

void SetWordLookup(TWordLookup lookup) {
    WordLookup() = std::move(lookup);
}

// An absent look-up, an empty answer or an exception all yield the built-in text.
std::string Word(const std::string& key, const std::string& text) {
    if (!WordLookup()) return text;
    try {
        std::string word = WordLookup()(key, text);
        return word.empty() ? text : word;
    } catch (...) {
        return text;
    }
}

// Builds the magnitude as an unsigned value and applies the sign at the end; only spaces are
// skipped before it.
bool ReadInt64(std::string_view t, int64_t& value) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    bool hex = false;
    // The "$" comes after the sign, so "-$1" is valid and "$-1" is not.
    if (i < t.size() && t[i] == '$') {
        hex = true;
        ++i;
    }
    // Fails on empty text and on text that ends after the sign or "$".
    if (i >= t.size()) return false;
    // A negative decimal may reach 2^63, the size of INT64_MIN; a positive one only INT64_MAX.
    const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        unsigned d;
        if (IsDigit(c))
            d = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        const uint64_t base = hex ? 16 : 10;
        if (hex) {
            // Hexadecimal takes the bit pattern, as the class library does.
            if (v > (UINT64_MAX - d) / base) return false;
        } else if (v > (limit - d) / base) {
            return false;
        }
        v = v * base + d;
    }
    if (hex) {
        int64_t s = static_cast<int64_t>(v);
        // A negative hex value negates the bit pattern: "-$1" gives -1.
        value = neg ? static_cast<int64_t>(0ULL - v) : s;
        return true;
    }
    // Negating in unsigned arithmetic lets a magnitude of 2^63 become INT64_MIN without signed
    // overflow.
    value = neg ? static_cast<int64_t>(0ULL - v) : static_cast<int64_t>(v);
    return true;
}

bool ReadInt32(std::string_view text, int& value) {
    int64_t v = 0;
    if (!ReadInt64(text, v)) return false;
    // ReadInt64 succeeded, so a "$" anywhere can only be the hex prefix.
    bool hex = text.find('$') != std::string_view::npos;
    if (hex) {
        // "$FFFFFFFF" is -1 as a 32-bit pattern.
        if (v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
        // Hex values above INT32_MAX wrap through uint32_t: "$80000000" becomes -2147483648.
        value = static_cast<int>(static_cast<uint32_t>(v));
        return true;
    }
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

int ReadInt32Def(std::string_view text, int def) {
    int v = 0;
    return ReadInt32(text, v) ? v : def;
}

// The digit-only check rejects the blanks, sign and "$" that ReadInt64 would accept; ReadInt64
// then rejects overflow, such as twenty nines.
bool IsPlainNonNegativeInteger(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (!IsDigit(c)) return false;
    int64_t v = 0;
    return ReadInt64(t, v);
}

// Rewrites the text as a plain '.'-based number in `plain` and hands that to std::from_chars.
bool ReadFloat(std::string_view t, char decimalChar, long double& value) {
    size_t i = 0, n = t.size();
    while (i < n && t[i] == ' ') ++i;
    while (n > i && t[n - 1] == ' ') --n;
    std::string plain;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        // A leading '+' is dropped; '-' is kept for from_chars.
        if (t[i] == '-') plain += '-';
        ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        char c = t[i];
        if (IsDigit(c)) {
            plain += c;
            ++digits;
        } else if (c == decimalChar && !point) {
            point = true;
            plain += '.';
        } else {
            break;
        }
    }
    // The number needs at least one digit, so "", "-" and "," fail.
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) plain += t[i++];
        int expDigits = 0;
        for (; i < n && IsDigit(t[i]); ++i, ++expDigits) plain += t[i];
        // The exponent needs one to four digits: "1E" and "1E12345" fail.
        if (expDigits == 0 || expDigits > 4) return false;
    }
    // Anything left over, such as a thousands separator, makes the text no number.
    if (i != n) return false;
    // from_chars reads '.' whatever the C locale says (Qt sets the user's at start).
    long double v = 0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // Values out of range and infinite results are refused, so a valid-looking "9E9999" still
    // fails.
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

namespace {
// Replaces every '.' with decimalChar.
std::string WithDecimalChar(std::string s, char decimalChar) {
    for (char& c : s)
        if (c == '.') c = decimalChar;
    return s;
}
}  // namespace

// Non-finite values print as "0", and decimals are held between 0 and 18.
std::string FormatFixed(long double value, int decimals, char decimalChar) {
    if (!std::isfinite(value)) return "0";
    if (decimals < 0) decimals = 0;
    if (decimals > 18) decimals = 18;
    char buf[128];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // Falls back to the general form when to_chars fails on the buffer or the fixed text is longer
    // than 64 characters.
    if (r.ec != std::errc()) return FormatGeneral(value, decimalChar);
    std::string s(buf, r.ptr);
    if (s.size() > 64) return FormatGeneral(value, decimalChar);
    // A result made only of "-", "0" and "." loses its sign: -0.001 with 2 decimals gives "0.00".
    if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos))
        s.erase(0, 1);
    return WithDecimalChar(s, decimalChar);
}

std::string FormatGeneral(long double value, char decimalChar) {
    // Zero and non-finite values both print as "0".
    if (!std::isfinite(value) || value == 0) return "0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    size_t e = s.find('E');
    if (e != std::string::npos) {
        // Rewrites the exponent with an explicit sign and no leading zeros: "1.5e-07" becomes
        // "1.5E-7" and "1e+20" becomes "1E+20".
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        size_t k = (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) ? 1 : 0;
        while (k + 1 < exp.size() && exp[k] == '0') ++k;
        s = mant + "E" + (neg ? "-" : "+") + exp.substr(k);
    }
    return WithDecimalChar(s, decimalChar);
}

}  // namespace e3
