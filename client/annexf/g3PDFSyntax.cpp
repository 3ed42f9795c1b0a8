// The PDF text as the reader reads it.
#include "g3PDFSyntax.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace e3 {
namespace pdf {

std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankOrCtl(s[b])) ++b;
    while (e > b && IsBlankOrCtl(s[e - 1])) --e;
    return s.substr(b, e - b);
}
std::string Trim(std::string_view s) {
    return std::string(TrimView(s));
}

// A decimal integer with an optional sign and nothing else.
bool ParseInt64(std::string_view s, int64_t& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
int64_t StrToInt64OrThrow(std::string_view s) {
    int64_t v;
    if (!ParseInt64(TrimView(s), v))
        throw EPDFError("'" + std::string(s.substr(0, 40)) + "' is not a valid integer value");
    return v;
}
int64_t StrToInt64Def(std::string_view s, int64_t def) {
    int64_t v;
    return ParseInt64(TrimView(s), v) ? v : def;
}

// The text up to the first blank of a reference or chunk ("12 0 R" gives "12").
std::string_view BeforeBlank(std::string_view s) {
    size_t p = s.find(' ');
    return p == std::string_view::npos ? s : s.substr(0, p);
}

void BlankComments(std::string& text) {
    // Most texts hold no "%" at all.
    size_t i = text.find('%');
    if (i == std::string::npos) return;
    int64_t depth = 0;
    bool escape = false;
    for (i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (depth > 0) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        } else if (c == '(') {
            depth = 1;
        } else if (c == '%') {
            for (; i < text.size() && text[i] != '\r' && text[i] != '\n'; ++i) text[i] = ' ';
        }
    }
}

std::string DictionaryText(std::string_view raw, bool cut) {
    std::string blanked(raw);
    BlankComments(blanked);
    std::string_view body = TrimView(blanked);
    bool opens = body.size() >= 2 && body.substr(0, 2) == "<<";
    if (opens && (cut || (body.size() >= 4 && body.substr(body.size() - 2) == ">>")))
        body = TrimView(body.substr(2, body.size() - (cut ? 2 : 4)));
    std::string text(body);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    DecodeNames(text);
    return text;
}

size_t SkipSpace(std::string_view s, size_t i) {
    while (i < s.size()) {
        if (IsBlankOrCtl(s[i])) {
            ++i;
        } else if (s[i] == '%') {
            while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
        } else {
            break;
        }
    }
    return i;
}

// Where the string whose "(" is at i ends: past its balancing ")", escapes read as such.
static size_t SkipString(std::string_view s, size_t i) {
    int64_t open = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '(') {
            ++open;
        } else if (s[i] == ')' && --open == 0) {
            return i + 1;
        }
    }
    return s.size();
}

// What an array or dictionary holds that its end depends on.
struct TContainerStops {
    bool Of[256] = {};
    constexpr TContainerStops() {
        for (char c : {'(', ')', '<', '>', '[', ']', '%'}) Of[static_cast<unsigned char>(c)] = true;
    }
};
constexpr TContainerStops kContainerStops{};

// Where the array or dictionary that begins at i ends, read byte by byte: only brackets,
// strings and comments matter, names and numbers hold none of them.
static size_t SkipContainer(std::string_view s, size_t i) {
    const size_t n = s.size();
    int64_t depth = 0;
    while (i < n) {
        const char c = s[i];
        if (!kContainerStops.Of[static_cast<unsigned char>(c)]) {
            ++i;
        } else if (c == '[' || (c == '<' && i + 1 < n && s[i + 1] == '<')) {
            ++depth;
            i += c == '[' ? 1 : 2;
        } else if (c == ']' || (c == '>' && i + 1 < n && s[i + 1] == '>')) {
            --depth;
            i += c == ']' ? 1 : 2;
            if (depth == 0) return i;
        } else if (c == '(') {
            i = SkipString(s, i);
        } else if (c == '<') {
            size_t e = s.find('>', i);
            i = e == std::string_view::npos ? n : e + 1;
        } else if (c == '%') {
            while (i < n && s[i] != '\r' && s[i] != '\n') ++i;
        } else {
            ++i;  // a stray ")" or ">"
        }
    }
    return n;
}

// Where the object that begins at i ends: a name, a number or keyword, a string, or an array or
// dictionary with everything nested in it (depth is counted, never recursed).
size_t SkipObject(std::string_view s, size_t i) {
    const size_t n = s.size();
    i = SkipSpace(s, i);
    if (i >= n) return n;
    const char c = s[i];
    if (c == '[' || (c == '<' && i + 1 < n && s[i + 1] == '<')) return SkipContainer(s, i);
    if (c == ']' || (c == '>' && i + 1 < n && s[i + 1] == '>')) return i;  // the container's end
    if (c == '(') return SkipString(s, i);
    if (c == '<') {
        size_t e = s.find('>', i);
        return e == std::string_view::npos ? n : e + 1;
    }
    ++i;  // a name's "/", a number's first character, or a stray delimiter
    while (i < n && !IsDelimiter(s[i])) ++i;
    return i;
}

namespace {
// What a container's end depends on, and what a string's end does.
const TByteFinder<8> kContainerStopBytes("()<>[]%");
const TByteFinder<4> kStringStopBytes("()\\");
const TByteFinder<2> kLineEndBytes("\r\n");
}  // namespace

bool ContainerCloses(std::string_view s, size_t i) {
    const size_t n = s.size();
    const char* const d = s.data();
    i = SkipSpace(s, i);
    if (i >= n || !(d[i] == '[' || (d[i] == '<' && i + 1 < n && d[i + 1] == '<'))) return false;
    int64_t depth = 0;
    while ((i = kContainerStopBytes.Find(d, i, n)) < n) {
        const char c = d[i];
        if (c == '[' || (c == '<' && i + 1 < n && d[i + 1] == '<')) {
            ++depth;
            i += c == '[' ? 1 : 2;
        } else if (c == ']' || (c == '>' && i + 1 < n && d[i + 1] == '>')) {
            if (--depth <= 0) return depth == 0;
            i += c == ']' ? 1 : 2;
        } else if (c == '(') {
            // The string up to the parenthesis that closes it.
            for (int64_t open = 0;;) {
                if ((i = kStringStopBytes.Find(d, i, n)) >= n) return false;
                if (d[i] == '\\') {
                    i += 2;
                } else if (d[i++] == '(') {
                    ++open;
                } else if (--open == 0) {
                    break;
                }
            }
        } else if (c == '<') {
            const size_t e = s.find('>', i);
            if (e == std::string_view::npos) return false;
            i = e + 1;
        } else if (c == '%') {
            i = kLineEndBytes.Find(d, i, n);
        } else {
            ++i;  // a stray ")" or ">"
        }
    }
    return false;
}

bool DictionaryCloses(std::string_view text) {
    const size_t i = SkipSpace(text, 0);
    return text.substr(i, 2) == "<<" && ContainerCloses(text, i);
}

static bool IsInteger(std::string_view t) {
    int64_t v;
    return ParseInt64(t, v);
}

// Walks the top-level keys of a dictionary's text ("<<" and ">>" around it or not) in order,
// each with its value (a reference, "12 0 R", taken whole), until `visit` returns true or the
// dictionary ends.
template <class TVisit>
static void WalkDict(std::string_view dict, TVisit&& visit) {
    size_t i = SkipSpace(dict, 0);
    if (dict.substr(i, 2) == "<<") i += 2;
    while ((i = SkipSpace(dict, i)) < dict.size()) {
        if (dict[i] != '/') {
            size_t e = SkipObject(dict, i);
            if (e <= i) return;  // the dictionary's end
            i = e;
            continue;
        }
        size_t nameEnd = i + 1;
        while (nameEnd < dict.size() && !IsDelimiter(dict[nameEnd])) ++nameEnd;
        size_t v = SkipSpace(dict, nameEnd);
        size_t e = SkipObject(dict, v);
        if (IsInteger(dict.substr(v, e - v))) {
            // "12 0 R": two more tokens.
            size_t g = SkipSpace(dict, e), ge = SkipObject(dict, g);
            size_t r = SkipSpace(dict, ge), re = SkipObject(dict, r);
            if (IsInteger(dict.substr(g, ge - g)) && dict.substr(r, re - r) == "R") e = re;
        }
        if (visit(i + 1, nameEnd - i - 1, v, e - v)) return;
        i = std::max(e, nameEnd);
    }
}

std::string_view DictValue(std::string_view dict, std::string_view key) {
    std::string_view value;
    WalkDict(dict, [&](size_t name, size_t nameLength, size_t v, size_t length) {
        if (dict.substr(name, nameLength) != key) return false;
        value = dict.substr(v, length);
        return true;
    });
    return value;
}

void TDictIndex::Read(std::string_view dict) {
    FEntries.clear();
    WalkDict(dict, [&](size_t name, size_t nameLength, size_t v, size_t length) {
        FEntries.push_back({name, nameLength, v, length});
        return false;
    });
}

std::string_view TDictIndex::Value(std::string_view dict, std::string_view key) const {
    for (const TEntry& e : FEntries)
        if (dict.substr(e.Name, e.NameLength) == key) return dict.substr(e.Value, e.ValueLength);
    return {};
}

int64_t TDictIndex::Int(std::string_view dict, std::string_view key, int64_t def) const {
    int64_t v;
    return ParseInt64(TrimView(Value(dict, key)), v) ? v : def;
}

int64_t DictInt(std::string_view dict, std::string_view key, int64_t def) {
    int64_t v;
    return ParseInt64(TrimView(DictValue(dict, key)), v) ? v : def;
}

// The reference ("12 0 R") that begins at i, if one does: its number, and where it ends.
static bool ReferenceAt(std::string_view s, size_t i, int64_t& number, size_t& end) {
    const size_t e = SkipObject(s, i);
    if (!ParseInt64(s.substr(i, e - i), number)) return false;
    const size_t g = SkipSpace(s, e), ge = SkipObject(s, g);
    const size_t r = SkipSpace(s, ge), re = SkipObject(s, r);
    if (!IsInteger(s.substr(g, ge - g)) || s.substr(r, re - r) != "R") return false;
    end = re;
    return number >= 0;
}

// The references of a dictionary that holds names, numbers and the keyword R only (as a
// resource dictionary mostly does), read by its "R"s; false for any other, which is read as
// PDF.
static bool PlainReferences(std::string_view dict, std::vector<int64_t>& numbers) {
    const size_t i = SkipSpace(dict, 0);
    if (dict.substr(i, 2) != "<<") return false;
    const std::string_view inner = TrimView(dict.substr(i + 2));
    if (inner.size() < 2 || inner.substr(inner.size() - 2) != ">>") return false;
    for (size_t k = 0; k + 2 < inner.size(); ++k)
        if (IsPdfDelimiter(inner[k]) && inner[k] != '/') return false;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t r = inner.find('R'); r != std::string_view::npos; r = inner.find('R', r + 1)) {
        if (r == 0 || !IsPdfSpace(inner[r - 1]) || !IsDelimiter(inner[r + 1])) continue;
        // Back over the generation and the number, white space before each.
        size_t k = r;
        while (k > 0 && IsPdfSpace(inner[k - 1])) --k;
        const size_t genEnd = k;
        while (k > 0 && digit(inner[k - 1])) --k;
        if (k == genEnd || k == 0 || !IsPdfSpace(inner[k - 1])) continue;
        while (k > 0 && IsPdfSpace(inner[k - 1])) --k;
        const size_t numEnd = k;
        while (k > 0 && digit(inner[k - 1])) --k;
        if (k == numEnd || numEnd - k > 18 || (k > 0 && !IsDelimiter(inner[k - 1]))) continue;
        int64_t n = 0;
        for (size_t d = k; d < numEnd; ++d) n = n * 10 + (inner[d] - '0');
        numbers.push_back(n);
    }
    return true;
}

void References(std::string_view text, std::vector<int64_t>& numbers) {
    size_t i = SkipSpace(text, 0);
    if (text.substr(i, 2) == "<<") {
        if (PlainReferences(text, numbers)) return;
        WalkDict(text, [&](size_t, size_t, size_t v, size_t length) {
            int64_t n;
            if (IsReference(text.substr(v, length), &n) && n >= 0) numbers.push_back(n);
            return false;
        });
        return;
    }
    const std::vector<std::string_view> items = ArrayItems(text);
    for (size_t k = 0; k + 2 < items.size(); ++k) {
        int64_t n, g;
        if (items[k + 2] == "R" && ParseInt64(items[k], n) && ParseInt64(items[k + 1], g) && n >= 0)
            numbers.push_back(n);
    }
}

void FontResources(std::string_view text, std::vector<int64_t>& fonts,
                   std::vector<int64_t>& fontDictionaries) {
    // Most texts that hold the word name a font's type with it ("/Type /Font /Subtype"): only a
    // key followed by a dictionary or a number is read further.
    auto valueAfter = [&](size_t k) {
        const size_t e = k + 5;
        if (e < text.size() && !IsDelimiter(text[e])) return std::string_view::npos;
        const size_t v = SkipSpace(text, e);
        return v < text.size() && (text.substr(v, 2) == "<<" || (text[v] >= '0' && text[v] <= '9'))
                   ? v
                   : std::string_view::npos;
    };
    size_t k = FindKey(text, "/Font");
    while (k != std::string_view::npos && valueAfter(k) == std::string_view::npos)
        k = FindKey(text, "/Font", k + 1);
    if (k == std::string_view::npos) return;
    // The value of the key at k (a dictionary or a reference), if it has one such; where it ends.
    auto take = [&](size_t k) {
        const size_t v = valueAfter(k);
        int64_t number;
        size_t end;
        if (v == std::string_view::npos) return k + 5;
        if (text[v] == '<') {
            end = SkipObject(text, v);
            References(text.substr(v, end - v), fonts);
            return end;
        }
        if (!ReferenceAt(text, v, number, end)) return k + 5;
        fontDictionaries.push_back(number);
        return end;
    };
    // A text without strings and comments (as resources mostly are) holds its keys where they
    // are found.
    if (text.find('(') == std::string_view::npos && text.find('%') == std::string_view::npos) {
        for (; k != std::string_view::npos; k = FindKey(text, "/Font", k))
            k = take(k);
        return;
    }
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '(') {
            i = SkipString(text, i);
        } else if (c == '%') {
            while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
        } else if (c == '<' && !(i + 1 < n && text[i + 1] == '<')) {
            const size_t e = text.find('>', i);
            i = e == std::string_view::npos ? n : e + 1;
        } else if (c == '<') {
            i += 2;
        } else if (c == '/') {
            size_t e = i + 1;
            while (e < n && !IsDelimiter(text[e])) ++e;
            i = text.substr(i, e - i) == "/Font" ? std::max(e, take(i)) : e;
        } else {
            ++i;
        }
    }
}

// The elements of an array value ("[1 2 1]" gives three), each an object's text.
std::vector<std::string_view> ArrayItems(std::string_view value) {
    std::vector<std::string_view> items;
    value = TrimView(value);
    if (value.empty() || value.front() != '[') return items;
    size_t i = 1;
    while ((i = SkipSpace(value, i)) < value.size() && value[i] != ']') {
        size_t e = SkipObject(value, i);
        if (e <= i) break;
        items.push_back(value.substr(i, e - i));
        i = e;
    }
    return items;
}

size_t FindKey(std::string_view text, std::string_view key, size_t from) {
    if (key.size() < 2) return text.find(key, from);
    const char* const data = text.data();
    const size_t size = text.size();
    for (size_t i = from + 1; i + key.size() - 1 <= size;) {
        const void* hit = std::memchr(data + i, key[1], size - i);
        if (!hit) break;
        const size_t k = static_cast<size_t>(static_cast<const char*>(hit) - data);
        if (k + key.size() - 1 > size) break;
        if (data[k - 1] == '/' && std::memcmp(data + k, key.data() + 1, key.size() - 1) == 0)
            return k - 1;
        i = k + 1;
    }
    return std::string_view::npos;
}

std::string GetValue(std::string_view text, std::string_view name,
                                   std::string_view expected) {
    // The text is read as if ">" followed it.
    const std::string key = "/" + std::string(name);
    auto charAt = [&](size_t i) { return i < text.size() ? text[i] : '>'; };
    const size_t len = text.size() + 1;
    size_t p = FindKey(text, key, 0);
    while (p != std::string_view::npos) {
        size_t rest = p + key.size() + 1;  // past the name and its separator
        if (rest >= len) throw EPDFError("Abort");
        if (charAt(rest) == '/') ++rest;
        if (!expected.empty()) {
            size_t q = rest;
            while (q < len && IsBlankOrCtl(charAt(q))) ++q;
            if (q + expected.size() < len &&
                text.substr(std::min(q, text.size()), expected.size()) == expected) {
                char after = charAt(q + expected.size());
                if (after == '>' || after == '/' || after == '\r' || after == '\n' || after == ' ')
                    return std::string(expected);
            }
        } else {
            size_t q = rest;
            while (q < text.size() && text[q] != '/' && text[q] != '>') ++q;
            std::string v = Trim(text.substr(std::min(rest, text.size()), q - std::min(rest, q)));
            if (!v.empty()) return v;
        }
        p = rest < text.size() ? FindKey(text, key, rest) : std::string_view::npos;
    }
    return {};
}

// A number of a page box, "." or "," as decimal point; -1 when it is none.
static double BoxNumber(std::string_view s) {
    // Most boxes are written in whole points.
    {
        std::string_view d = s;
        const bool negative = !d.empty() && d.front() == '-';
        if (!d.empty() && (d.front() == '-' || d.front() == '+')) d.remove_prefix(1);
        if (!d.empty() && d.size() <= 15 &&
            std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int64_t v = 0;
            for (char c : d) v = v * 10 + (c - '0');
            return negative ? -static_cast<double>(v) : static_cast<double>(v);
        }
    }
    std::string t(s);
    std::replace(t.begin(), t.end(), ',', '.');
    std::string_view v = t;
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double d = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), d);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(d))
        return -1;
    return d;
}

// Points to tenths of a millimetre, a half rounded to the even neighbour.
static int64_t Tenths(double points) {
    double v = std::nearbyint(points / 72.0 * 25.4 * 10.0);
    return v > 1e15 ? int64_t(1e15) : v < -1e15 ? int64_t(-1e15) : static_cast<int64_t>(v);
}

// The page box between "[" and "]": its width x2 - x1 and height y2 - y1 fit 227 x 312 mm,
// upright or turned. A comment in it is white space.
bool BoxFits(std::string_view box) {
    std::string_view f[4];
    size_t i = 0, fields = 0;
    while (i < box.size() && fields < 4) {
        i = SkipSpace(box, i);
        size_t b = i;
        while (i < box.size() && !IsBlankOrCtl(box[i]) && box[i] != '%') ++i;
        if (i > b) f[fields++] = box.substr(b, i - b);
    }
    int64_t w = std::llabs(Tenths(BoxNumber(f[2]) - BoxNumber(f[0])));
    int64_t h = std::llabs(Tenths(BoxNumber(f[3]) - BoxNumber(f[1])));
    return std::min(w, h) <= 2270 && std::max(w, h) <= 3120;
}

// The first "/MediaBox" at or after `from`, found by its "M" (far rarer in PDF text than "/").
static size_t FindMediaBox(std::string_view text, size_t from) {
    return FindKey(text, "/MediaBox", from);
}

bool IsReference(std::string_view text, int64_t* number, int64_t* generation) {
    size_t i = SkipSpace(text, 0);
    auto digits = [&] {
        size_t b = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > b && i - b <= 18;
    };
    size_t n = i;
    if (!digits()) return false;
    size_t nEnd = i;
    if (SkipSpace(text, i) == i) return false;
    i = SkipSpace(text, i);
    size_t g = i;
    if (!digits() || SkipSpace(text, i) == i) return false;
    size_t gEnd = i;
    i = SkipSpace(text, i);
    if (i >= text.size() || text[i] != 'R') return false;
    ++i;
    if (SkipSpace(text, i) != text.size()) return false;
    // Readers take an object number of 0 ("0 0 R": the head of the free list) or numbers no
    // integer of theirs holds as no reference: null.
    const int64_t value = StrToInt64Def(text.substr(n, nEnd - n), -1);
    const int64_t gen = StrToInt64Def(text.substr(g, gEnd - g), -1);
    if (!IsReferenceNumber(value, gen)) return false;
    if (number) *number = value;
    if (generation) *generation = gen;
    return true;
}

bool BoxHasReference(std::string_view box) {
    // An "R" token: a reference among the numbers.
    for (size_t i = box.find('R'); i != std::string_view::npos; i = box.find('R', i + 1))
        if ((i == 0 || IsDelimiter(box[i - 1])) && (i + 1 == box.size() || IsDelimiter(box[i + 1])))
            return true;
    return false;
}

std::string BoxTokens(std::string_view box) {
    static constexpr size_t kMaxTokens = 16, kMaxToken = 32;
    std::string out;
    size_t i = 0, tokens = 0;
    while (tokens < kMaxTokens && (i = SkipSpace(box, i)) < box.size()) {
        const size_t b = i;
        while (i < box.size() && !IsBlankOrCtl(box[i]) && box[i] != '%') ++i;
        if (i == b) break;
        if (!out.empty()) out += ' ';
        out += i - b > kMaxToken ? std::string_view("x") : box.substr(b, i - b);
        ++tokens;
    }
    return out;
}

bool BoxesFit(std::string_view text, std::vector<int64_t>* references,
              std::vector<std::string>* boxes) {
    // Most texts hold no box: nothing to set up for them.
    if (FindMediaBox(text, 0) == std::string_view::npos) return true;
    TBoxScan scan;
    scan.FKeepBoxes = boxes != nullptr;
    scan.Scan(text, true);
    if (references) references->insert(references->end(), scan.FRefs.begin(), scan.FRefs.end());
    if (boxes) boxes->insert(boxes->end(), scan.FBoxes.begin(), scan.FBoxes.end());
    return scan.FFits;
}

size_t TBoxScan::Scan(std::string_view text, bool final) {
    static constexpr std::string_view kKey = "/MediaBox";
    for (size_t from = 0;;) {
        const size_t k = FindMediaBox(text, from);
        if (k == std::string_view::npos) return std::string_view::npos;
        // White space, or a comment, that runs to the end of the text may go on after it.
        const size_t v = SkipSpace(text, k + kKey.size());
        if (v >= text.size()) return final ? std::string_view::npos : k;
        if (text[v] == '[') {
            const size_t r = text.find(']', v);
            if (r == std::string_view::npos) return final ? std::string_view::npos : k;
            const std::string_view box = text.substr(v + 1, r - v - 1);
            if (FKeepBoxes && BoxHasReference(box))
                FBoxes.push_back(BoxTokens(box));  // judged once its references are read
            else if (!BoxFits(box))
                FFits = false;
            from = r + 1;
            if (!FFits) return std::string_view::npos;
            continue;
        }
        if (text[v] >= '0' && text[v] <= '9') {
            // "12 0 R" and then a delimiter: the text must run far enough to tell.
            size_t e = v;
            int tokens = 0;
            while (tokens < 3) {
                e = SkipSpace(text, e);
                const size_t b = e;
                while (e < text.size() && !IsDelimiter(text[e])) ++e;
                if (e == b) break;
                ++tokens;
            }
            if (e >= text.size() && !final && e - v < 64) return k;
            int64_t n;
            if (IsReference(text.substr(v, e - v), &n) && n >= 0) FRefs.push_back(n);
            from = std::max(e, v + 1);
            continue;
        }
        from = v;
    }
}

bool TBoxScan::Feed(const char* data, size_t size) {
    if (!FFits) return false;
    static constexpr size_t kCarry = 8;  // "/MediaBox" less one
    std::string_view d(data, size);
    size_t cut;
    if (FPending || (!FWin.empty() && (FWin + std::string(d.substr(0, kCarry))).find("/MediaBox") <
                                          FWin.size())) {
        // A keyword runs from the bytes kept into this block: read on from it.
        FWin.append(d);
        cut = Scan(FWin, false);
        if (cut != std::string::npos) {
            FWin.erase(0, cut);
            FPending = true;
            return FFits;
        }
        d = std::string_view(FWin);
    } else {
        cut = Scan(d, false);
        if (cut != std::string_view::npos) {
            FWin.assign(d.substr(cut));
            FPending = true;
            return FFits;
        }
    }
    FPending = false;
    std::string carry(d.substr(d.size() > kCarry ? d.size() - kCarry : 0));
    FWin.swap(carry);
    if (FRefs.size() > FRefsKept + 4096) {
        // One number for each box object, however many pages name it.
        FRefs = References();
        FRefsKept = FRefs.size();
    }
    if (FBoxes.size() > FBoxesKept + 4096) {
        FBoxes = ReferringBoxes();
        FBoxesKept = FBoxes.size();
        // Past that many boxes of their own, a file is judged no further: no box is taken on
        // trust.
        if (FBoxesKept > kMaxReferringBoxes) FFits = false;
    }
    return FFits;
}

bool TBoxScan::Finish() {
    if (FPending && FFits) Scan(FWin, true);
    FPending = false;
    FWin.clear();
    return FFits;
}

std::vector<std::string> TBoxScan::ReferringBoxes() const {
    std::vector<std::string> r = FBoxes;
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

std::vector<int64_t> TBoxScan::References() const {
    std::vector<int64_t> r = FRefs;
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

}  // namespace pdf

// ---------------------------------------------------------------- TFileSpecMatch

using pdf::IsPdfDelimiter;
using pdf::IsPdfSpace;


namespace {

int HexValue(char c) {
    return c >= '0' && c <= '9' ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// A byte a name may hold as it stands: printable, no delimiter, no "#".
bool IsRegularNameByte(unsigned char c) {
    return c > ' ' && c < 0x7F && c != '#' && !IsPdfDelimiter(static_cast<char>(c));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

}  // namespace

namespace pdf {

bool MayHoldEscape(std::string_view text) {
    for (size_t i = text.find('#'); i != std::string_view::npos; i = text.find('#', i + 1))
        if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0)
            return true;
    return false;
}

void DecodeNames(std::string& text) {
    size_t i = text.find('#');
    if (i == std::string::npos) return;
    // Only names are read: strings (literal and hexadecimal) and comments are passed over.
    size_t out = 0;
    int64_t depth = 0;
    bool escape = false, name = false, comment = false, hex = false;
    const size_t n = text.size();
    for (i = 0; i < n; ++i) {
        const char c = text[i];
        if (comment) {
            comment = c != '\r' && c != '\n';
        } else if (depth > 0) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        } else if (hex) {
            hex = c != '>';
        } else if (name && c == '#' && i + 2 < n && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            const auto b = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            if (IsRegularNameByte(b)) {
                text[out++] = static_cast<char>(b);
                i += 2;
                continue;
            }
        } else if (name && (IsPdfSpace(c) || IsPdfDelimiter(c))) {
            name = false;
        }
        if (!name && depth == 0 && !comment && !hex) {
            if (c == '/') {
                name = true;
            } else if (c == '(') {
                depth = 1;
                escape = false;
            } else if (c == '%') {
                comment = true;
            } else if (c == '<' && !(i + 1 < n && text[i + 1] == '<') && !(i > 0 && text[i - 1] == '<')) {
                hex = true;
            }
        }
        text[out++] = c;
    }
    text.resize(out);
}

}  // namespace pdf

void TFileSpecMatch::EndName() {
    if (!FLongName) {
        if (FAfterType && EqualsIgnoringCase(FName, "filespec")) FFound = true;
        // An annotation attaches a file through its /FS: one without it attaches none.
        if (FAfterSubtype && FName == "FileAttachment") FAttachment = true;
        if (FName == "FS") FFileKey = true;
        if (FAttachment && FFileKey) FFound = true;
    }
    FAfterType = !FLongName && EqualsIgnoringCase(FName, "type");
    FAfterSubtype = !FLongName && FName == "Subtype";
    FAfterEF = !FLongName && FName == "EF";
    FName.clear();
    FLongName = false;
    FEscape2 = -1;
}

void TFileSpecMatch::OtherToken(char c) {
    // A Filespec dictionary's embedded files: a dictionary, or a reference to one.
    if (FAfterEF && ((c >= '0' && c <= '9') || (c == '<' && FEFLess))) FFound = true;
    FEFLess = FAfterEF && c == '<' && !FEFLess;
    FAfterType = FAfterSubtype = false;
    FAfterEF = FEFLess;
}

void TFileSpecMatch::Feed(std::string_view text) {
    static constexpr size_t kLongest = 14;  // "FileAttachment"
    auto addToName = [&](unsigned char b) {
        if (!IsRegularNameByte(b) || FName.size() >= kLongest)
            FLongName = true;
        else
            FName.push_back(static_cast<char>(b));
    };
    for (size_t i = 0; i < text.size() && !FFound; ++i) {
        const char c = text[i];
        switch (FState) {
            case TState::Name:
                if (FEscape2 >= 0) {
                    const int h = HexValue(c);
                    if (h >= 0) {
                        FEscapeValue = FEscapeValue * 16 + h;
                        if (++FEscape2 == 2) {
                            addToName(static_cast<unsigned char>(FEscapeValue));
                            FEscape2 = -1;
                        }
                        continue;
                    }
                    // "#" without two digits: a name that equals none looked for.
                    FLongName = true;
                    FEscape2 = -1;
                }
                if (!IsPdfSpace(c) && !IsPdfDelimiter(c)) {
                    if (c == '#') {
                        FEscape2 = 0;
                        FEscapeValue = 0;
                    } else {
                        addToName(static_cast<unsigned char>(c));
                    }
                    continue;
                }
                EndName();
                FState = TState::Normal;
                [[fallthrough]];
            case TState::Normal:
                if (IsPdfSpace(c)) continue;
                if (c == '%') {
                    FState = TState::Comment;  // a comment is white space between tokens
                    continue;
                }
                if (c == '/') {
                    FState = TState::Name;
                    FEFLess = false;
                    continue;
                }
                OtherToken(c);  // any other token comes between the two names
                if (c == '(') {
                    FState = TState::String;
                    FDepth = 1;
                    FEscape = false;
                } else if (c == '<') {
                    FState = TState::Less;
                }
                continue;
            case TState::Comment:
                if (c == '\r' || c == '\n') FState = TState::Normal;
                continue;
            case TState::String:
                if (FEscape) {
                    FEscape = false;
                } else if (c == '\\') {
                    FEscape = true;
                } else if (c == '(') {
                    ++FDepth;
                } else if (c == ')' && --FDepth == 0) {
                    FState = TState::Normal;
                }
                continue;
            case TState::Less:
                // "<<" opens a dictionary; "<" anything else a hexadecimal string.
                if (c == '<') {
                    OtherToken(c);
                    FState = TState::Normal;
                } else {
                    FEFLess = FAfterEF = false;
                    FState = c == '>' ? TState::Normal : TState::Hex;
                }
                continue;
            case TState::Hex:
                if (c == '>') FState = TState::Normal;
                continue;
        }
    }
}

bool TFileSpecMatch::MayHold(std::string_view text) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    for (char p : {'p', 'P'}) {
        for (size_t i = text.find(p, 1); i != std::string_view::npos && i + 2 < text.size();
             i = text.find(p, i + 1))
            if (lower(text[i - 1]) == 's' && lower(text[i + 1]) == 'e' && lower(text[i + 2]) == 'c')
                return true;
    }
    return text.find("EF") != std::string_view::npos ||
           text.find("FileAttachment") != std::string_view::npos || pdf::MayHoldEscape(text);
}

void TFileSpecMatch::Finish() {
    if (FState == TState::Name) {
        if (FEscape2 >= 0) FLongName = true;
        EndName();
    }
    FState = TState::Normal;
}

}  // namespace e3
