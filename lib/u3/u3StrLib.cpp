/*
 * String helpers for the rest of the library: fields split on a delimiter string and numbered from
 * 0, replacement of every match, dates written and read as day.month.year, and values read from
 * name=value lists. It also holds a string list whose changing and searching calls take a lock,
 * and an appender for a log next to the executable. The rest are text routines: line splitting and
 * CR LF normalisation, identifiers made from text, path parts and quote-aware semicolon search.
 * GetField, GetFieldCount and GetPipeField share one delimiter scan, so they count fields the same
 * way. The line routines share ForEachLine's rule of what ends a line.
 */
#include "u3StrLib.h"

#include <cstdio>
#include <fstream>

#include "u3Convert.h"
#include "u3Exception.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace u3 {

// ---------------------------------------------------------------- field splitting

namespace {
// Start offsets of the delimiters, found left to right without overlaps. A failed match attempt
// resumes at the next character, so "a<<|>b" holds one "<|>".
template <class F>
void ScanDelimiters(std::string_view text, std::string_view delimiter, F onDelimiter) {
    // An empty delimiter reports no matches, so nothing loops on a zero-length find.
    if (delimiter.empty()) return;
    std::size_t pos = 0;
    while (true) {
        const std::size_t p = text.find(delimiter, pos);
        if (p == std::string_view::npos) return;
        if (!onDelimiter(p)) return;
        pos = p + delimiter.size();
    }
}
}  // namespace

// Field n runs from the end of delimiter n-1 to the start of delimiter n, or to the end of the
// text. For "a<|>b<|>c" with n 1, start is 4 and end is 5, which gives "b".
std::string GetField(std::string_view text, int n, std::string_view delimiter) {
    if (text.empty() || n < 0 || delimiter.empty()) return std::string();
    int found = 0;
    std::size_t start = 0;
    std::size_t end = std::string_view::npos;
    ScanDelimiters(text, delimiter, [&](std::size_t p) {
        if (found == n) {
            end = p;
            return false;
        }
        ++found;
        start = p + delimiter.size();
        return true;
    });
    // Fewer than n delimiters means there is no field n. For "a.b" with n 2, the scan finds only 1
    // delimiter and the result is empty.
    if (found < n) return std::string();
    if (end == std::string_view::npos) end = text.size();
    return std::string(text.substr(start, end - start));
}

// The count is the number of delimiters plus one for any non-empty text. "a<|>" counts 2 because
// the trailing empty field counts. An empty delimiter gives 1.
int GetFieldCount(std::string_view text, std::string_view delimiter) {
    if (text.empty()) return 0;
    int count = 1;
    ScanDelimiters(text, delimiter, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

// `def` is used only when field n does not exist; an existing empty field gives "". For
// "a<|><|>c", n 1 gives "" and n 3 gives def. Empty text has no fields, so it gives def.
std::string GetPipeField(std::string_view text, int n, std::string_view def) {
    if (n < 0) return std::string();
    if (n < GetFieldCount(text, "<|>")) return GetField(text, n, "<|>");
    return std::string(def);
}

// ---------------------------------------------------------------- replacing

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
    // An empty pattern returns the text unchanged. Matches are replaced left to right and the
    // inserted text is not scanned again, so replacing "aa" with "a" in "aaaa" gives "aa".
    if (oldText.empty()) return std::string(text);
    std::string r;
    r.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t p = text.find(oldText, pos);
        if (p == std::string_view::npos) break;
        r.append(text.substr(pos, p - pos));
        r.append(newText);
        pos = p + oldText.size();
    }
    r.append(text.substr(pos));
    return r;
}

std::string ReplaceAllFast(std::string_view text, std::string_view oldText,
                           std::string_view newText) {
    // Moving past the rewritten pair keeps the results equal to ReplaceAll's: the new characters
    // are never matched again, and the pairs do not overlap. All other lengths go to ReplaceAll.
    if (oldText.size() == 2 && newText.size() == 2) {
        // Same length: rewrite in place.
        std::string r(text);
        std::size_t pos = 0;
        while ((pos = r.find(oldText, pos)) != std::string::npos) {
            r[pos] = newText[0];
            r[pos + 1] = newText[1];
            pos += 2;
        }
        return r;
    }
    return ReplaceAll(text, oldText, newText);
}

std::string ReplaceAllGrow(std::string_view text, std::string_view oldText,
                           std::string_view newText) {
    return ReplaceAll(text, oldText, newText);
}

// ---------------------------------------------------------------- dates and numbers

std::string DateToDotText(TDateTime date) {
    // %.2d pads each part to at least two digits, so day 5 prints as 05, and a longer year keeps
    // all its digits.
    int y, m, d;
    DecodeDate(date, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2d.%.2d.%.2d", d, m, y);
    return buf;
}

// The trimmed text is split on dots into day, month and year. A part that does not parse becomes
// 0, and an empty text or a combination TryEncodeDate rejects gives 0.
TDateTime DotTextToDate(std::string_view text) {
    const std::string t = Trim(text);
    if (t.empty()) return 0;
    const int d = StrToIntDef(GetField(t, 0, "."), 0);
    const int m = StrToIntDef(GetField(t, 1, "."), 0);
    const int y = StrToIntDef(GetField(t, 2, "."), 0);
    TDateTime r;
    return TryEncodeDate(y, m, d, r) ? r : 0;
}

std::string NormalizeDecimal(std::string_view text) {
    // Decimal separator '.', no thousands separator: both ',' and '.' become '.'.
    std::string r(text);
    for (char& c : r)
        if (c == ',') c = '.';
    return r;
}

// Empty text gives 0 without calling StrToFloat. Other text reaches StrToFloat after its commas
// become dots, so "1,5" is read as "1.5".
double TextToFloat(std::string_view text) {
    if (text.empty()) return 0;
    return StrToFloat(NormalizeDecimal(text));
}

std::string FloatToDotText(double value) {
    return FloatToStr(value);
}

// ---------------------------------------------------------------- TStringListExt

std::string TStringListExt::GetPrimaryValue(const std::string& def) const {
    // The first value that starts with "01 " wins. It is returned without that prefix and cut to
    // 255 characters, so "x=01 main" gives "main". Without such a value the first value is
    // returned, and an empty list gives def.
    if (Count() == 0) return def;
    for (int i = 0; i < Count(); ++i) {
        const std::string v = ValueFromIndex(i);
        if (v.compare(0, 3, "01 ") == 0) return v.substr(3, 255);
    }
    return ValueFromIndex(0);
}

void TStringListExt::SortByValue() {
    // Only the values are compared, case-insensitively through CompareText; the names play no
    // part.
    CustomSort([](TStringList& list, int a, int b) {
        return CompareText(list.ValueFromIndex(a), list.ValueFromIndex(b));
    });
}

// Returns the name of the first entry whose value matches exactly, with case counted, or "" when
// none does.
std::string GetNameOfValue(const TStringList& list, std::string_view value) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.ValueFromIndex(i) == value) return list.Names(i);
    return std::string();
}

std::string GetNamesText(const TStringList& list) {
    std::string r;
    // Every name, the last included, is followed by CR LF.
    for (int i = 0; i < list.Count(); ++i) r += list.Names(i) + "\r\n";
    return r;
}

std::string GetValuesText(const TStringList& list) {
    std::string r;
    for (int i = 0; i < list.Count(); ++i) r += list.ValueFromIndex(i) + "\r\n";
    return r;
}

// ---------------------------------------------------------------- TGlobalStringList

void TGlobalStringList::Clear() {
    // Each override holds FLock for the whole base call. The mutex is recursive, so a thread
    // already holding it can enter another of these methods without deadlock.
    std::lock_guard<std::recursive_mutex> g(FLock);
    TStringList::Clear();
}

void TGlobalStringList::Delete(int index) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    TStringList::Delete(index);
}

void TGlobalStringList::Exchange(int index1, int index2) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    TStringList::Exchange(index1, index2);
}

bool TGlobalStringList::Find(const std::string& s, int& index) const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return TStringList::Find(s, index);
}

int TGlobalStringList::IndexOf(const std::string& s) const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return TStringList::IndexOf(s);
}

void TGlobalStringList::Insert(int index, const std::string& s) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    TStringList::Insert(index, s);
}

void TGlobalStringList::InsertObject(int index, const std::string& s, TObject* object) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    TStringList::InsertObject(index, s, object);
}

void TGlobalStringList::Sort() {
    std::lock_guard<std::recursive_mutex> g(FLock);
    TStringList::Sort();
}

void TGlobalStringList::CustomSort(const TStringListSortCompare& compare) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    TStringList::CustomSort(compare);
}

// ---------------------------------------------------------------- remote-call log

namespace {
// A function-local static: built on first use, and C++ makes that first build thread-safe.
std::mutex& CorbaLogLock() {
    static std::mutex m;
    return m;
}
}  // namespace

// The lock makes appends from the threads of this process go one at a time. Each entry is preceded
// by two CR LF pairs, and any exception is swallowed so logging never raises.
void WriteCorbaLog(std::string_view text) {
    try {
        std::lock_guard<std::mutex> g(CorbaLogLock());
        const std::string path = ChangeFileExt(GetExeFileName(), "_CORBA.log");
        std::string block = "\r\n\r\n";
        block.append(text);
        AppendFileText(path, block);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- other routines

std::size_t LastPos(std::string_view sub, std::string_view text) {
    // Returns the 1-based position of the last match, or 0 when there is none. LastPos("b",
    // "abcb") finds index 3 and returns 4.
    if (sub.empty() || sub.size() > text.size()) return 0;
    const std::size_t p = text.rfind(sub);
    return p == std::string_view::npos ? 0 : p + 1;
}

// `offset` is 1-based, and the match must start at or before it. With "b", "abcb" and offset 3,
// rfind looks from index 2, finds 1, and returns 2. An offset of 0 gives 0.
std::size_t LastPosEx(std::string_view sub, std::string_view text, std::size_t offset) {
    if (sub.empty() || offset == 0 || sub.size() > text.size()) return 0;
    const std::size_t p = text.rfind(sub, offset - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

int IndexOfStr(std::string_view text, const std::vector<std::string>& list, bool caseSensitive) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (caseSensitive ? list[i] == text : SameText(list[i], text)) return static_cast<int>(i);
    }
    return -1;
}

int IndexOfChar(char c, std::string_view chars) {
    const std::size_t p = chars.find(c);
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

// Reads at most 4096 bytes; the line ends at the first CR or LF. A longer line without an end in
// that block comes back cut to 4096 bytes, and a file that cannot be opened gives "".
std::string ReadFirstLine(const std::string& fileName) {
    std::ifstream f(fileName, std::ios::binary);
    if (!f) return std::string();
    char buf[4096];
    f.read(buf, sizeof buf);
    const std::string_view data(buf, static_cast<std::size_t>(f.gcount()));
    const std::size_t p = data.find_first_of("\r\n");
    return std::string(data.substr(0, p));
}

// After trimming the ends, runs of spaces inside collapse to one, so "a   b" gives "a b". Only ' '
// is collapsed; tabs are kept.
std::string TrimSpaces(std::string_view text) {
    const std::string t = Trim(text);
    std::string r;
    r.reserve(t.size());
    for (char c : t) {
        if (c == ' ' && !r.empty() && r.back() == ' ') continue;
        r += c;
    }
    return r;
}

// Text without a space gets a leading underscore instead, so "ab" gives "_ab" and "" gives "_".
// Text with spaces has them replaced, so "a b" gives "a_b".
std::string SpacesToUnderscores(std::string_view text) {
    if (text.find(' ') == std::string_view::npos) return "_" + std::string(text);
    std::string r(text);
    for (char& c : r)
        if (c == ' ') c = '_';
    return r;
}

std::string BoolToText(bool value) {
    return value ? "true" : "false";
}

std::string VariantToText(bool value) {
    return BoolToText(value);
}
std::string VariantToText(std::int64_t value) {
    return IntToStr(value);
}
std::string VariantToText(int value) {
    return IntToStr(value);
}
std::string VariantToText(double value) {
    return FloatToStr(value);
}
std::string VariantToText(std::string_view value) {
    return std::string(value);
}
std::string VariantToText(const char* value) {
    return value ? std::string(value) : std::string();
}
std::string VariantToText(const std::string& value) {
    return value;
}

// Only a LF without a CR before it gets one, so "a\nb\r\nc" becomes "a\r\nb\r\nc". A lone CR stays
// as it is.
void ExpandLineBreaks(std::string& text) {
    std::string r;
    r.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) r += '\r';
        r += text[i];
    }
    text.swap(r);
}

// Every line end becomes CR LF, whether it was CR LF, a lone CR or a lone LF, and a last line
// without an end gets one. "a\rb" gives "a\r\nb\r\n", and an empty text stays empty.
std::string CrLfLines(std::string_view text) {
    std::string r;
    r.reserve(text.size() + text.size() / 16);
    std::size_t i = 0, start = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            r.append(text, start, i - start);
            r += "\r\n";
            // A CR followed by LF is one line end, so the LF is skipped. "\r\r\n", by contrast,
            // holds two line ends.
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n) {
        r.append(text, start, n - start);
        r += "\r\n";
    }
    return r;
}

namespace {
// Every line of a text as (start, length without its end, length with its end): a line ends at
// CR LF, a lone CR or a lone LF, and a last line without an end counts.
template <typename F>
void ForEachLine(std::string_view text, F&& take) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            const std::size_t contentEnd = i;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            take(start, contentEnd - start, i + 1 - start);
            start = i + 1;
        }
    }
    // A text that ends with a line end yields no extra empty line: "a\n" gives one line, "a".
    if (start < text.size()) take(start, text.size() - start, text.size() - start);
}
}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::size_t start, std::size_t length, std::size_t) {
        lines.emplace_back(text.substr(start, length));
    });
    return lines;
}

// The original line ends are kept, so joining the results gives back the text.
std::vector<std::string> SplitLinesKeepingEnds(std::string_view text) {
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::size_t start, std::size_t, std::size_t withEnd) {
        lines.emplace_back(text.substr(start, withEnd));
    });
    return lines;
}

// Only ASCII letters and digits are kept; every other byte, including the bytes of non-ASCII text,
// becomes '_'. The length stays the same, and a leading digit stays.
std::string ToIdentifier(std::string_view text) {
    std::string r(text);
    for (char& c : r) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!ok) c = '_';
    }
    return r;
}

// Each entry's identifier is compared case-insensitively against the whole list as it stands. If
// the first entry equal to it is a different one, suffixes _001, _002 and so on are tried. For "a
// b" and "a_b": entry 0's "a_b" first equals entry 1, so it becomes "a_b_001", and entry 1 keeps
// "a_b".
void MakeUniqueIdentifiers(TStringList& list) {
    auto firstEqual = [&list](const std::string& s) {
        for (int j = 0; j < list.Count(); ++j)
            if (SameText(list[j], s)) return j;
        return -1;
    };
    for (int i = 0; i < list.Count(); ++i) {
        const std::string base = ToIdentifier(list[i]);
        std::string candidate = base;
        int counter = 1;
        while (true) {
            const int j = firstEqual(candidate);
            if (j < 0 || j == i) break;
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, "_%.3d", counter++);
            candidate = base + suffix;
        }
        if (list[i] != candidate) list.Put(i, candidate);
    }
}

// Splits after the last ':', '\\' or '/', so "C:\\dir/file.txt" gives "file.txt". ExtractPathPart
// returns the part before, with the separator kept ("dir/file" gives "dir/"), or "" when there is
// none.
std::string ExtractNamePart(std::string_view path) {
    const std::size_t p = path.find_last_of(":\\/");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractPathPart(std::string_view path) {
    const std::size_t p = path.find_last_of(":\\/");
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

// Both markers are searched from the start of the text, independently of each other. If the end
// marker is found before the start marker has ended, the rest after the start marker is returned:
// in "x]a[b]", s is 3 and e is 1, which gives "b]".
std::string TextBetween(std::string_view startMarker, std::string_view endMarker,
                        std::string_view text) {
    if (startMarker.empty() || endMarker.empty()) return std::string();
    const std::size_t s = text.find(startMarker);
    const std::size_t e = text.find(endMarker);
    if (s == std::string_view::npos || e == std::string_view::npos) return std::string();
    const std::size_t b = s + startMarker.size();
    if (e < b) return std::string(text.substr(b));
    return std::string(text.substr(b, e - b));
}

// Quotes are counted from the start of the text so that the parity is right at `pos`. The result
// is the 1-based position of the first ';' after `pos` that has an even number of quotes before
// it, or 0. For "a';'b;c" with pos 0, the ';' at index 2 is inside quotes, and index 5 gives 6.
std::size_t NextSemicolonOutsideQuotes(std::string_view text, std::size_t pos) {
    std::size_t quotes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ';' && i + 1 > pos && quotes % 2 == 0) return i + 1;
        if (c == '\'') ++quotes;
    }
    return 0;
}

}  // namespace u3
