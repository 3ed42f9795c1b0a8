/*
 * ASCII-only case folding, comparison, search and trimming, which the rest of the program uses to
 * treat names, keys and paths without regard to case. Up and Low change only the letters a-z and
 * A-Z, so UTF-8 and other high bytes compare and hash as they are. CompareText orders by folded
 * bytes and then by length, and SameText and the prefix and suffix tests build on it. Pos and
 * PosText give 1-based positions, with 0 meaning "not found". TextHash folds each byte before
 * hashing, so two names that SameText calls equal always get the same hash, which TextEqual relies
 * on.
 */
#include "u3Text.h"

namespace u3 {

namespace {
// The folding of the functions below, inlined: every case-insensitive comparison and hash of
// names goes through them byte by byte.
inline char Up(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char Low(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

char UpCaseChar(char c) {
    return Up(c);
}
char LowCaseChar(char c) {
    return Low(c);
}

std::string UpperCase(std::string_view text) {
    std::string r(text);
    for (char& c : r) c = Up(c);
    return r;
}

std::string LowerCase(std::string_view text) {
    std::string r(text);
    for (char& c : r) c = Low(c);
    return r;
}

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;  // the same byte: nothing to fold
        // The bytes are compared as unsigned, so bytes above 0x7F sort after every ASCII
        // character; 'a' against 'B' folds to 65 against 66 and gives -1.
        const unsigned char x = static_cast<unsigned char>(Up(a[i]));
        const unsigned char y = static_cast<unsigned char>(Up(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With the common prefix equal, the shorter text sorts first: "ab" against "ABC" gives -1.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
    // Texts of different lengths are never the same, so the length test settles them without
    // running the loop.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(std::string_view a, std::string_view b) {
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool StartsText(std::string_view prefix, std::string_view text) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view text) {
    return text.size() >= suffix.size() &&
           SameText(text.substr(text.size() - suffix.size()), suffix);
}

bool StartsStr(std::string_view prefix, std::string_view text) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EndsStr(std::string_view suffix, std::string_view text) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::size_t Pos(std::string_view sub, std::string_view text, std::size_t offset) {
    // The offset is 1-based: 0, or an offset past the end, gives 0, and an empty sub never
    // matches. Pos("lo", "hello") finds index 3 and returns 4.
    if (sub.empty() || offset == 0 || offset > text.size()) return 0;
    const std::size_t p = text.find(sub, offset - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t PosText(std::string_view sub, std::string_view text, std::size_t offset) {
    if (sub.empty() || offset == 0 || offset > text.size()) return 0;
    // The bound keeps every window at the full length of sub, so no comparison runs past the end
    // of the text.
    for (std::size_t i = offset - 1; i + sub.size() <= text.size(); ++i) {
        if (SameText(text.substr(i, sub.size()), sub)) return i + 1;
    }
    return 0;
}

bool IsSecretName(std::string_view name) {
    return PosText("password", name) > 0;
}

static bool IsBlank(char c) {
    // Tab, CR, LF, NUL and every other control byte count as blank, but bytes from 0x80 up do not,
    // because the byte is compared as unsigned.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimView(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string TrimLeft(std::string_view text) {
    std::size_t b = 0;
    while (b < text.size() && IsBlank(text[b])) ++b;
    return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
    std::size_t e = text.size();
    while (e > 0 && IsBlank(text[e - 1])) --e;
    return std::string(text.substr(0, e));
}

std::size_t TextHash::operator()(std::string_view s) const {
    // FNV-1a over the folded bytes.
    std::uint64_t h = kFnv1a64Basis;
    // Folding each byte first makes "Key" and "KEY" hash alike, matching TextEqual.
    for (char c : s) h = Fnv1a64Byte(h, static_cast<unsigned char>(Up(c)));
    return static_cast<std::size_t>(h);
}

}  // namespace u3
