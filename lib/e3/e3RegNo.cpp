/*
 * Checks whether a text is a well-formed registration number of a given kind, and supplies each
 * kind's separator, check placeholder and initial text. SplitRegNo cuts the first 20 characters
 * into a number part and a check part, either at fixed positions or around the separator with
 * exactly one check character after it, and checks their character classes. ValidateRegNo then
 * applies the kind's check rule to those parts or, for the Brazilian kinds, to positions of the
 * text directly. CDS, e-mail and other kinds bypass the split. No function keeps state between
 * calls.
 */
#include "e3RegNo.h"

#include <algorithm>

#include "e3Locale.h"

namespace e3 {

namespace {

// Letter table searched by DNILetterIndex; the rnmESDNI check compares the found index with the
// number modulo 23.
const char* const kDNILetters = "TRWAGMYFPDXBNJZSQVHLCKE";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int Digit(char c) {
    return c - '0';
}

// Modulo-11 digit over the first n characters with weights from 2 upwards, from the right;
// `cycle` restarts the weights at 2 after 9.
int Mod11Digit(std::string_view text, int n, bool cycle) {
    // n is clamped to 0..size, so an n of 0 or below sums nothing and yields digit 0, and an n
    // past the end uses the whole text.
    n = std::clamp(n, 0, static_cast<int>(text.size()));
    long s = 0;
    int w = 2;
    // Weights start at 2 on the rightmost of the n characters; a non-digit still uses up a weight
    // but adds nothing.
    for (int i = n - 1; i >= 0; --i) {
        char c = text[static_cast<size_t>(i)];
        if (IsDigit(c)) s += static_cast<long>(Digit(c)) * w;
        ++w;
        // With cycle the weights run 2..9 and wrap, so the ninth character from the right gets 2
        // again.
        if (cycle && w > 9) w = 2;
    }
    // Remainders 0 and 1 both give 0, the first through (11 - 0) % 11, the second through 10 % 10.
    // Example: "123" with n 3, growing: 3*2 + 2*3 + 1*4 = 16, 16 % 11 = 5, 11 - 5 = 6.
    return ((11 - static_cast<int>(s % 11)) % 11) % 10;
}

// The digit at 1-based position p equals d.
bool DigitAt(std::string_view text, int p, int d) {
    // Positions outside the text yield false instead of indexing past it.
    if (p < 1 || p > static_cast<int>(text.size())) return false;
    char c = text[static_cast<size_t>(p - 1)];
    return IsDigit(c) && Digit(c) == d;
}

// Luhn with doubling from the rightmost number digit; the check digit is the separate
// one-character Check part. Example: Number "12", Check "5": 2*2 + 1 = 5 and (10 - 5) % 10 = 5, so
// "12.5" passes; "0.0", the rnmNone initial text, passes with sum 0.
bool LuhnNone(const TRegNoSplit& s) {
    if (s.Check.size() != 1 || s.Number.empty()) return false;
    int sum = 0;
    bool twice = true;
    for (auto it = s.Number.rbegin(); it != s.Number.rend(); ++it) {
        int p = Digit(*it) * (twice ? 2 : 1);
        // A doubled digit of 10..18 has the digit sum p - 9, which p % 10 + 1 gives (16 becomes
        // 7).
        if (p >= 10) p = p % 10 + 1;
        sum += p;
        twice = !twice;
    }
    return (10 - sum % 10) % 10 == Digit(s.Check[0]);
}

// Luhn from the left with the first weight given; a product's two digits are added.
bool LuhnFromLeft(const TRegNoSplit& s, int firstWeight) {
    // Weights alternate between firstWeight and the other of 1 and 2, starting at the leftmost
    // digit. Example with firstWeight 1 and Number "12345678": the products' digit sums add up to
    // 38, the check is 2, so "12345678.2" passes for rnmUKAN.
    if (s.Check.size() != 1) return false;
    int sum = 0, w = firstWeight;
    for (char c : s.Number) {
        int p = Digit(c) * w;
        sum += p / 10 + p % 10;
        w = w == 2 ? 1 : 2;
    }
    // A sum ending in 0 would give 10, which is folded to check 0.
    int r = 10 - sum % 10;
    if (r == 10) r = 0;
    return r == Digit(s.Check[0]);
}

// Needs exactly count number digits and a one-character check; "X" stands for 10, which a
// remainder of 1 produces. Example with the rnmESAC weights 2, 3, 4, 5 and Number "6000": 12 % 11
// = 1, r = 10, so "6000.X" passes.
bool Mod11Weighted(const TRegNoSplit& s, const int* weights, int count) {
    if (static_cast<int>(s.Number.size()) != count || s.Check.size() != 1) return false;
    int check = s.Check == "X" ? 10 : Digit(s.Check[0]);
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += weights[i] * Digit(s.Number[static_cast<size_t>(i)]);
    int r = 11 - sum % 11;
    // A sum that is a multiple of 11 gives r 11, which counts as check 0.
    if (r == 11) r = 0;
    return r == check;
}

// Total length each kind accepts, separator included: rnmESAN's 11 is 9 digits, the separator and
// one check character. Kinds not listed accept any length.
bool LengthOk(TRegNoMode m, int L) {
    switch (m) {
        case rnmESAN:
            return L == 11;
        case rnmESAC:
            return L == 6;
        case rnmESDNI:
            return L >= 3 && L <= 10;
        case rnmESPBC:
            return L == 11;
        case rnmUKAN:
            return L == 10;
        case rnmSEAN:
            return L == 9;
        case rnmBRCPF:
            return L >= 8 && L <= 11;
        case rnmBRCNPJ:
            return L == 14;
        case rnmBRORVIPI:
            return L == 8;
        case rnmBRORVIBR:
            return L == 13;
        case rnmBRORVIGRU:
            return L >= 12 && L <= 17;
        default:
            return true;
    }
}

// Number and check part at fixed 1-based places (parts beyond the end are shorter or empty).
bool FixedParts(TRegNoMode m, int& numEnd, int& checkEnd) {
    // The kinds listed here are split by position, not by separator; numEnd and checkEnd are
    // 1-based inclusive ends, so rnmBRCNPJ's 12 and 14 give a 12-digit number and a 2-character
    // check. Other kinds return false and leave the outputs untouched.
    switch (m) {
        case rnmESPBC:
        case rnmBRCPF:
            numEnd = 9, checkEnd = 11;
            return true;
        case rnmBRCNPJ:
            numEnd = 12, checkEnd = 14;
            return true;
        case rnmBRORVIPI:
            numEnd = 7, checkEnd = 8;
            return true;
        case rnmBRORVIBR:
            numEnd = 12, checkEnd = 13;
            return true;
        case rnmBRORVIGRU:
            numEnd = 15, checkEnd = 16;
            return true;
        default:
            return false;
    }
}

// Decodes UTF-8 leniently into code points (an invalid byte stands for itself).
std::u32string CodePoints(std::string_view t) {
    std::u32string out;
    for (size_t i = 0; i < t.size();) {
        auto c = static_cast<unsigned char>(t[i]);
        // The lead byte fixes the sequence length: from 0xC0 two bytes, from 0xE0 three, from 0xF0
        // four; all other bytes, stray continuation bytes included, stand alone.
        int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (n > 1 && i + static_cast<size_t>(n) <= t.size()) {
            // Keeps the lead byte's payload bits, masking with 0x1F, 0x0F or 0x07 for lengths 2, 3
            // and 4.
            char32_t cp = c & (0xFF >> (n + 1));
            bool ok = true;
            for (int k = 1; k < n; ++k) {
                auto b = static_cast<unsigned char>(t[i + static_cast<size_t>(k)]);
                if ((b & 0xC0) != 0x80) ok = false;
                cp = (cp << 6) | (b & 0x3F);
            }
            if (ok) {
                out += cp;
                i += static_cast<size_t>(n);
                continue;
            }
        }
        // A truncated or malformed sequence contributes only its lead byte, and decoding resumes
        // at the next byte.
        out += static_cast<char32_t>(c);
        ++i;
    }
    return out;
}

}  // namespace

const char* RegNoModeName(TRegNoMode mode) {
    static const char* const names[] = {"rnmNone",      "rnmCDS",    "rnmESAN",     "rnmESAC",
                                        "rnmESDNI",     "rnmESPBC",  "rnmUKAN",     "rnmSEAN",
                                        "rnmBRCPF",     "rnmBRCNPJ", "rnmBRORVIPI", "rnmBRORVIBR",
                                        "rnmBRORVIGRU", "rnmEMAIL",  "rnmOther"};
    // The names follow the enum order, so the value indexes them directly; values from
    // kRegNoModeCount up get an empty name.
    return mode < kRegNoModeCount ? names[mode] : "";
}

char RegNoSeparator(TRegNoMode mode) {
    switch (mode) {
        case rnmNone:
        case rnmCDS:
        case rnmESAN:
        case rnmESAC:
        case rnmUKAN:
        case rnmBRORVIBR:
            return '.';
        case rnmESDNI:
        case rnmSEAN:
            return '-';
        default:
            // A '\0' result tells SplitRegNo and the edit control that the text has no separator.
            return '\0';
    }
}

std::string DefaultCheckText(TRegNoMode mode) {
    switch (mode) {
        case rnmESDNI:
            return "T";
        case rnmBRCPF:
        case rnmBRCNPJ:
        case rnmBRORVIPI:
        case rnmBRORVIGRU:
        case rnmEMAIL:
            // One NUL character rather than an empty string, so the placeholder still has size 1
            // for callers that measure it.
            return std::string(1, '\0');
        default:
            return "0";
    }
}

std::string DefaultRegNoText(TRegNoMode mode) {
    char sep = RegNoSeparator(mode);
    // Kinds without a separator start as the bare placeholder, the others as "0", separator and
    // placeholder: "0.0" for rnmNone, and "0-T" for rnmESDNI, which passes because 0 % 23 = 0 is
    // the index of 'T'.
    if (sep == '\0' || mode == rnmOther) return DefaultCheckText(mode);
    return std::string("0") + sep + DefaultCheckText(mode);
}

int DNILetterIndex(char c) {
    // The loop stops at the table's terminating NUL, so a NUL argument also gives -1.
    for (int i = 0; kDNILetters[i]; ++i)
        if (kDNILetters[i] == c) return i;
    return -1;
}

bool IsAllDigits(std::string_view text) {
    // An empty text counts as all digits.
    return std::all_of(text.begin(), text.end(), IsDigit);
}

int Mod11DigitGrowing(std::string_view text, int n) {
    return Mod11Digit(text, n, false);
}

int Mod11DigitCyclic(std::string_view text, int n) {
    return Mod11Digit(text, n, true);
}

TRegNoSplit SplitRegNo(std::string_view text, TRegNoMode mode) {
    TRegNoSplit r;
    // Only the first 20 characters take part; Length keeps that count even when the split fails.
    std::string_view t = text.substr(0, std::min<size_t>(text.size(), 20));
    r.Length = static_cast<int>(t.size());
    const int L = r.Length;
    // Each failure returns r with Valid false and whatever parts were filled so far.
    if (!LengthOk(mode, L)) return r;
    char sep = RegNoSeparator(mode);
    if (sep != '\0') {
        size_t p = t.find(sep);
        // 1-based position of the first separator, 0 when absent.
        r.SeparatorPos = p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
    }
    int numEnd = 0, checkEnd = 0;
    if (FixedParts(mode, numEnd, checkEnd)) {
        // Parts past the end of a short text come out shorter or empty: an 8-character rnmBRCPF
        // text gives an 8-digit number and no check.
        r.Number = std::string(t.substr(0, std::min(numEnd, L)));
        if (L > numEnd)
            r.Check = std::string(t.substr(static_cast<size_t>(numEnd),
                                           static_cast<size_t>(std::min(checkEnd, L) - numEnd)));
    } else {
        const size_t placeholder = 1;
        // Separator-split kinds need a non-empty number before the separator and exactly one
        // character after it, as in "123.4" with SeparatorPos 4 and L 5.
        if (r.SeparatorPos < 2 || static_cast<size_t>(L - r.SeparatorPos) != placeholder) return r;
        r.Number = std::string(t.substr(0, static_cast<size_t>(r.SeparatorPos - 1)));
        r.Check = std::string(t.substr(static_cast<size_t>(r.SeparatorPos)));
    }
    if (!IsAllDigits(r.Number)) return r;
    // The check part's class depends on the kind: digits or "X", a single table letter, or digits.
    if (mode == rnmESAN || mode == rnmESAC) {
        if (!(IsAllDigits(r.Check) || r.Check == "X")) return r;
    } else if (mode == rnmESDNI) {
        if (r.Check.size() != 1 || DNILetterIndex(r.Check[0]) < 0) return r;
    } else if (!IsAllDigits(r.Check)) {
        return r;
    }
    r.Valid = true;
    return r;
}

bool IsValidEmail(std::string_view text) {
    // Lengths and positions count code points after lenient decoding, and the text is cut to 255
    // of them.
    std::u32string t = CodePoints(text);
    if (t.size() > 255) t.resize(255);
    // An empty address is accepted.
    if (t.empty()) return true;
    const size_t n = t.size();
    // at and dot are the first '@' and the first '.'; the adjacency test below looks only at these
    // two.
    const size_t at = t.find(U'@'), dot = t.find(U'.');
    if (at == std::u32string::npos || dot == std::u32string::npos) return false;
    if (at == 0 || at == n - 1 || dot == 0 || dot == n - 1) return false;
    if (t.find(U' ') != std::u32string::npos) return false;
    if (at + 1 == dot || dot + 1 == at) return false;
    // "+" is allowed (sub-addresses such as "name+tag@host.org").
    static const std::u32string forbidden =
        U"!#$%\u00A8&*()=\u00A7\u00AC\u00A2\u00B9\u00B2\u00B3\u00A3\u00B4\u00E7\u00C7,;:<>~^?/|[]{}"
        U"\u00BA\u00AA\u00B0`";
    if (t.find_first_of(forbidden) != std::u32string::npos) return false;
    if (t.find(U"..") != std::u32string::npos) return false;
    // A second '@' anywhere after the first rejects the address.
    if (t.find(U'@', at + 1) != std::u32string::npos) return false;
    if (t.back() == U'.') return false;
    if (t.front() == U'.' || t.front() == U'_' || t.front() == U'-') return false;
    // A domain may begin with "com" ("company.org").
    const size_t dash = t.find(U'-'), under = t.find(U'_');
    // Only the first '-' and the first '_' are tested for standing directly before or after the
    // first '@'.
    auto touches = [at](size_t p) {
        return p != std::u32string::npos && (p + 1 == at || p == at + 1);
    };
    if (touches(dash) || touches(under)) return false;
    return true;
}

bool ValidateRegNo(std::string_view text, TRegNoMode mode) {
    switch (mode) {
        case rnmCDS:
            // A CDS text containing '.' is checked as a Luhn number with a separate check digit;
            // otherwise ReadInt32 must read it as an integer above zero.
            if (text.find('.') != std::string_view::npos) return ValidateRegNo(text, rnmNone);
            {
                int v = 0;
                return ReadInt32(text, v) && v > 0;
            }
        case rnmEMAIL:
            return IsValidEmail(text);
        case rnmOther: {
            int v = 0;
            // rnmOther accepts any integer ReadInt32 reads that is zero or more.
            return ReadInt32(text, v) && v >= 0;
        }
        default:
            break;
    }
    // Values outside the enum are rejected before the split.
    if (mode >= kRegNoModeCount) return false;
    TRegNoSplit s = SplitRegNo(text, mode);
    if (!s.Valid) return false;
    // The Brazilian checks below index this 20-character prefix by position instead of using the
    // split parts; L is its length.
    std::string_view t = text.substr(0, std::min<size_t>(text.size(), 20));
    const int L = s.Length;
    switch (mode) {
        case rnmNone:
            return LuhnNone(s);
        case rnmESAN: {
            static const int w[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
            return Mod11Weighted(s, w, 9);
        }
        case rnmESAC: {
            static const int w[] = {2, 3, 4, 5};
            return Mod11Weighted(s, w, 4);
        }
        case rnmESDNI: {
            int n = 0;
            // The number read as an integer, taken modulo 23, must equal the check letter's table
            // index.
            if (!ReadInt32(s.Number, n) || n < 0) return false;
            return n % 23 == DNILetterIndex(s.Check[0]);
        }
        case rnmESPBC: {
            // The two check digits, read as one number, are compared with the weighted sum modulo
            // 100.
            if (s.Number.size() != 9 || s.Check.size() != 2) return false;
            static const int w[] = {7, 41, 31, 23, 17, 19, 7, 11, 13};
            int sum = 0;
            for (int i = 0; i < 9; ++i) sum += w[i] * Digit(s.Number[static_cast<size_t>(i)]);
            // "00" is the check of a sum that is a multiple of 100.
            return sum % 100 == Digit(s.Check[0]) * 10 + Digit(s.Check[1]);
        }
        case rnmUKAN:
            // rnmUKAN starts with weight 1 on an 8-digit number, rnmSEAN with weight 2 on a
            // 7-digit one.
            return s.Number.size() == 8 && LuhnFromLeft(s, 1);
        case rnmSEAN:
            return s.Number.size() == 7 && LuhnFromLeft(s, 2);
        case rnmBRCPF: {
            // A text of one repeated character is rejected before the digits are checked.
            if (std::all_of(t.begin(), t.end(), [&t](char c) { return c == t[0]; })) return false;
            // Each of the last two positions is checked over all positions before it, so the
            // second check covers the first check digit: for 11 characters, position 10 comes from
            // digits 1..9 and position 11 from digits 1..10.
            return DigitAt(t, L - 1, Mod11DigitGrowing(t, L - 2)) &&
                   DigitAt(t, L, Mod11DigitGrowing(t, L - 1));
        }
        case rnmBRCNPJ:
            // Cyclic weights 2..9: position 13 comes from the first 12 digits, position 14 from
            // the first 13.
            return DigitAt(t, 13, Mod11DigitCyclic(t, 12)) &&
                   DigitAt(t, 14, Mod11DigitCyclic(t, 13));
        case rnmBRORVIPI:
            return DigitAt(t, 8, Mod11DigitCyclic(t, 7));
        case rnmBRORVIBR:
            return DigitAt(t, 13, Mod11DigitCyclic(t, 12));
        case rnmBRORVIGRU:
            // In a 17-character text the check part is only the 16th character and the 17th
            // belongs to neither part, so the whole prefix is tested for digits here.
            if (!IsAllDigits(t)) return false;
            // The last position is checked over every character before it, whatever the length
            // from 12 to 17.
            return DigitAt(t, L, Mod11DigitCyclic(t, L - 1));
        default:
            return false;
    }
}

}  // namespace e3
