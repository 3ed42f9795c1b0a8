// The PDF reader and the Annex F check of PDF attachments.
#include "g3PDF.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace e3 {

namespace {

bool IsBlankOrCtl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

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

// An incremental search for one pattern in a growing window addressed by file offsets: every
// byte is looked at a bounded number of times however the window grows and is cut.
struct TFinder {
    std::string_view Pattern;
    int64_t Found = -1;  // file offset of the first occurrence at or after the window start
    int64_t From = 0;    // where the next search resumes
    void Find(const std::string& win, int64_t winOffset, int64_t start) {
        if (Found >= start) return;
        int64_t from = std::max(From, start);
        size_t p = win.find(Pattern, static_cast<size_t>(from - winOffset));
        if (p == std::string::npos) {
            Found = -1;
            int64_t end = winOffset + static_cast<int64_t>(win.size());
            From = std::max(start, end - static_cast<int64_t>(Pattern.size()) + 1);
        } else {
            Found = winOffset + static_cast<int64_t>(p);
            From = Found;
        }
    }
};

}  // namespace

// ---------------------------------------------------------------- TPDFFile

namespace {

bool HoldsLinearized(std::string_view region, size_t startsEnd) {
    size_t p = region.find("/Linearized");
    return p != std::string_view::npos && p < startsEnd;
}
// The longest pattern the scan looks for in a text, less one: what a region must keep for the
// next one.
constexpr size_t kFlagOverlap = 15;

// White space as PDF reads it: NUL, tab, line feed, form feed, carriage return and blank.
bool IsPdfSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}
bool IsPdfDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// An object's text as the reader gives it: trimmed, without the enclosing "<<" and ">>", every
// CR and LF turned into a blank.
std::string DictionaryText(std::string_view body, bool cut) {
    body = TrimView(body);
    bool opens = body.size() >= 2 && body.substr(0, 2) == "<<";
    if (opens && (cut || (body.size() >= 4 && body.substr(body.size() - 2) == ">>")))
        body = TrimView(body.substr(2, body.size() - (cut ? 2 : 4)));
    std::string text(body);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

// ---------------------------------------------------------------- TFileSpecMatch

void TFileSpecMatch::EndName() {
    bool type = !FLongName && FName == "type";
    if (FAfterType && !FLongName && FName == "filespec") FFound = true;
    FAfterType = type;
    FName.clear();
    FLongName = false;
}

void TFileSpecMatch::Feed(std::string_view text) {
    static constexpr size_t kLongest = 8;  // "filespec"
    for (size_t i = 0; i < text.size() && !FFound; ++i) {
        const char c = text[i];
        switch (FState) {
            case TState::Name:
                if (!IsPdfSpace(c) && !IsPdfDelimiter(c)) {
                    if (FName.size() < kLongest)
                        FName.push_back(
                            static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
                    else
                        FLongName = true;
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
                    continue;
                }
                FAfterType = false;  // any other token comes between the two names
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
                FState = c == '<' ? TState::Normal : c == '>' ? TState::Normal : TState::Hex;
                continue;
            case TState::Hex:
                if (c == '>') FState = TState::Normal;
                continue;
        }
    }
}

void TFileSpecMatch::Finish() {
    if (FState == TState::Name) EndName();
    FState = TState::Normal;
}

// ---------------------------------------------------------------- TPDFFile

TPDFFile::TPDFFile(const std::string& fileName) : FBuffer(BufferSize) {
    FStream.open(fileName, std::ios::binary);
    if (!FStream) throw EPDFError("Cannot open file \"" + fileName + "\"");
    FStream.seekg(0, std::ios::end);
    FSize = static_cast<int64_t>(FStream.tellg());
    if (FSize < 0) throw EPDFError("Cannot read file \"" + fileName + "\"");
    FStream.seekg(0);
    char head[10] = {};
    FStream.read(head, 10);
    std::string h(head, static_cast<size_t>(FStream.gcount()));
    FStream.clear();
    IsPDF = h.size() >= 4 && h.compare(0, 4, "%PDF") == 0;
    Version = h.size() > 5 ? Trim(std::string_view(h).substr(5, 4)) : std::string();
    ScanObjects();
    Seek(0);
}

// One pass over the file through a window that never holds more than a block and a short
// tail: an object's header is taken as soon as its " obj" is seen, and its text is only looked
// through (for the /Filespec and /Linearized marks) on its way out of the window.
void TPDFFile::ScanObjects() {
    FStream.clear();
    FStream.seekg(0);
    std::string win;
    int64_t winOffset = 0;  // file offset of win[0]
    int64_t start = 0;      // file offset where the window begins (what lies before is done)
    bool eof = false;
    TFinder obj{" obj"}, endobj{"endobj"}, stream{"stream"};
    std::vector<char> block(BufferSize);
    auto at = [&](int64_t off) { return win[static_cast<size_t>(off - winOffset)]; };
    auto isKeyChar = [](char c) { return c == ' ' || (c >= '0' && c <= '9'); };
    bool open = false;        // the last object's header is taken, its end marker still ahead
    int64_t flagFrom = 0;     // where the open text's next mark may start
    TFileSpecMatch fileSpec;  // the open text's bytes up to flagFrom went through it
    // Looks for the marks among those starting in [flagFrom, startsEnd) of the open text.
    auto lookThrough = [&](int64_t startsEnd, int64_t regionEnd) {
        TPDFObject& o = Objects.back();
        if (startsEnd <= flagFrom) return;
        std::string_view region(win.data() + (flagFrom - winOffset),
                                static_cast<size_t>(regionEnd - flagFrom));
        size_t n = static_cast<size_t>(startsEnd - flagFrom);
        fileSpec.Feed(region.substr(0, n));
        o.Linearized = o.Linearized || HoldsLinearized(region, n);
        flagFrom = startsEnd;
    };
    for (;;) {
        endobj.Find(win, winOffset, start);
        stream.Find(win, winOffset, start);
        int64_t marker = endobj.Found < 0   ? stream.Found
                         : stream.Found < 0 ? endobj.Found
                                            : std::min(endobj.Found, stream.Found);
        if (open) {
            if (marker >= 0) {
                lookThrough(marker, marker);
                fileSpec.Finish();
                Objects.back().FileSpec = fileSpec.Found();
                Objects.back().TextTo = marker;
                open = false;
                start = marker + 6;
                continue;
            }
        } else {
            obj.Find(win, winOffset, start);
            if (marker >= 0 && (obj.Found < 0 || marker < obj.Found)) {
                // An end marker before any " obj" can only be passed over.
                start = marker + 6;
                continue;
            }
            if (obj.Found >= 0) {
                // Walk back from " obj" over blanks and digits: that is the header's key.
                int64_t k = obj.Found;
                while (k > start && obj.Found - k < MaxKeyLength && isKeyChar(at(k - 1))) --k;
                TPDFObject o;
                o.Key = win.substr(static_cast<size_t>(k - winOffset),
                                   static_cast<size_t>(obj.Found - k));
                int64_t first = k;
                while (first < obj.Found && at(first) == ' ') ++first;
                o.Offset = first;
                std::string_view key = o.Key;
                int64_t n;
                if (!key.empty() && ParseInt64(TrimView(key.substr(0, key.size() - 1)), n) &&
                    n >= INT32_MIN && n <= INT32_MAX)
                    o.Number = static_cast<int>(n);
                o.TextFrom = obj.Found + 4;
                Objects.push_back(std::move(o));
                open = true;
                fileSpec = TFileSpecMatch();
                start = flagFrom = obj.Found + 4;
                continue;
            }
        }
        if (eof) break;
        int64_t end = winOffset + static_cast<int64_t>(win.size());
        int64_t keep = start;
        if (open) {
            // Only a tail that a mark or a marker cut by the block border may begin in.
            keep = std::max(start, end - static_cast<int64_t>(kFlagOverlap));
            lookThrough(keep, end);
        } else {
            // Only the tail can still matter: a pattern cut by the block border, and the run
            // of digits and blanks that a later header's key may begin with.
            int64_t k = end;
            while (k > start && end - k < MaxKeyLength && isKeyChar(at(k - 1))) --k;
            keep = std::max(start, std::min(k, end - 5));
        }
        start = keep;
        if (keep - winOffset > static_cast<int64_t>(win.size() / 2) || keep == end) {
            win.erase(0, static_cast<size_t>(keep - winOffset));
            winOffset = keep;
        }
        FStream.read(block.data(), BufferSize);
        std::streamsize got = FStream.gcount();
        if (got <= 0) {
            eof = true;
            FStream.clear();
            continue;
        }
        win.append(block.data(), static_cast<size_t>(got));
    }
    // An object whose end marker never came is no object.
    if (open) Objects.pop_back();
    FStream.clear();
}

std::string TPDFFile::ObjectText(const TPDFObject& object) {
    int64_t to = std::min(object.TextTo, object.TextFrom + MaxTextLength);
    return DictionaryText(ReadRange(object.TextFrom, to), to < object.TextTo);
}

bool TPDFFile::Fill() {
    FBufferOffset += FBufferCount;
    FBufferIndex = 0;
    FBufferCount = 0;
    if (FBufferOffset >= FSize) return false;
    FStream.clear();
    FStream.seekg(FBufferOffset);
    FStream.read(FBuffer.data(), BufferSize);
    FBufferCount = static_cast<int>(std::max<std::streamsize>(0, FStream.gcount()));
    FStream.clear();
    return FBufferCount > 0;
}

int64_t TPDFFile::Seek(int64_t offset) {
    offset = std::clamp<int64_t>(offset, 0, FSize);
    FBufferOffset = offset;
    FBufferCount = 0;
    FBufferIndex = 0;
    Fill();
    // Fill advanced by the (zero) count; the buffer starts at the offset.
    return offset;
}

std::string TPDFFile::ReadLine(int maxLength) {
    auto cur = [&]() -> int {
        if (FBufferIndex >= FBufferCount && !Fill()) return -1;
        return static_cast<unsigned char>(FBuffer[static_cast<size_t>(FBufferIndex)]);
    };
    if (cur() == '\r') ++FBufferIndex;
    if (cur() == '\n') ++FBufferIndex;
    std::string s;
    bool atBreak = false;
    for (int c; (c = cur()) >= 0; ++FBufferIndex) {
        if (c == '\r' || c == '\n') {
            atBreak = true;
            break;
        }
        if (static_cast<int>(s.size()) < maxLength) s.push_back(static_cast<char>(c));
    }
    if (atBreak)
        while (!s.empty() && IsBlankOrCtl(s.back())) s.pop_back();
    return s;
}

std::string TPDFFile::ReadRange(int64_t from, int64_t to) {
    from = std::clamp<int64_t>(from, 0, FSize);
    to = std::clamp<int64_t>(to, from, FSize);
    // A short range comes through the line buffer: reads that follow each other closely (the
    // objects in offset order, stream headers) then cost no seek each.
    if (to - from <= BufferSize) {
        if (from < FBufferOffset || to > FBufferOffset + FBufferCount) Seek(from);
        const char* p = FBuffer.data() + (from - FBufferOffset);
        return std::string(p,
                           static_cast<size_t>(std::min(to, FBufferOffset + FBufferCount) - from));
    }
    std::string s(static_cast<size_t>(to - from), '\0');
    FStream.clear();
    FStream.seekg(from);
    FStream.read(s.data(), static_cast<std::streamsize>(s.size()));
    s.resize(static_cast<size_t>(std::max<std::streamsize>(0, FStream.gcount())));
    FStream.clear();
    return s;
}

// ---------------------------------------------------------------- TPDFDocument

TPDFDocument::TPDFDocument(const std::string& fileName) : File(fileName), FileName(fileName) {
    Load();
}

void TPDFDocument::Note(std::string message) {
    if (Notes.size() < MaxNotes) Notes.push_back(std::move(message));
}

void TPDFDocument::Hold(int64_t bytes) {
    FHeld += bytes;
    FPeakHeld = std::max(FPeakHeld, FHeld);
}

int64_t TPDFDocument::MemoryBudget(int64_t fileSize) {
    return std::min(std::max<int64_t>(0, fileSize) * MaxInflateRatio, MaxFileDecoded);
}

void TPDFDocument::Load() {
    // The scanned objects: their headers' keys and offsets.
    Hold(static_cast<int64_t>(File.Objects.size()) * EntryCost);
    if (!File.IsPDF) return;
    if (FindStartXRef()) ReadTables();
    LoadObjectStreams();
    LoadObjectTexts();
    PruneObjects();
}

// Finds the last "startxref" line as a search from the end in steps of 30 bytes would, but
// reads the tail once: the lines a step would read are worked out from one pass over it.
bool TPDFDocument::FindStartXRef() {
    const int64_t size = File.FileSize();
    if (size <= 30) return false;
    const int maxLength = static_cast<int>(std::to_string(size).size()) + 20;
    const int64_t tailLen = std::min<int64_t>(size, int64_t(1) << 20);
    const int64_t base = size - tailLen;
    const std::string tail = File.ReadRange(base, size);
    const int64_t n = static_cast<int64_t>(tail.size());
    auto isBreak = [&](int64_t i) { return tail[size_t(i)] == '\r' || tail[size_t(i)] == '\n'; };
    // Next line break at or after each position (n when none).
    std::vector<int32_t> nextBreak(size_t(n + 1), int32_t(n));
    for (int64_t i = n - 1; i >= 0; --i)
        nextBreak[size_t(i)] = isBreak(i) ? int32_t(i) : nextBreak[size_t(i + 1)];
    // The line that starts at i (after the skipped CR and LF): "startxref" as ReadLine gives it?
    auto lineMatches = [&](int64_t i, int64_t& end) {
        end = nextBreak[size_t(i)];
        std::string_view s(tail.data() + i, size_t(std::min<int64_t>(end - i, maxLength)));
        std::string_view t = s;
        if (end < n)
            while (!t.empty() && IsBlankOrCtl(t.back())) t.remove_suffix(1);
        return t == "startxref";
    };
    auto skip = [&](int64_t i) {
        if (i < n && tail[size_t(i)] == '\r') ++i;
        if (i < n && tail[size_t(i)] == '\n') ++i;
        return i;
    };
    // Starts of whole lines (after a break that ends a line) that read as "startxref".
    std::vector<std::pair<int64_t, int64_t>> matches;  // line start, its end
    for (int64_t i = 0; i < n; ++i) {
        if (!isBreak(i)) continue;
        if (tail[size_t(i)] == '\n' && i > 0 && tail[size_t(i - 1)] == '\r') continue;
        int64_t s = skip(i), end;
        if (lineMatches(s, end)) matches.emplace_back(s, end);
    }
    int64_t foundEnd = -1;
    for (int64_t d = 30; d < size && d <= tailLen; d += 30) {
        int64_t p = skip(tailLen - d), end;
        if (lineMatches(p, end)) {
            foundEnd = end;
            break;
        }
        if (end >= n) continue;
        auto it = std::upper_bound(matches.begin(), matches.end(), std::make_pair(end, n + 1));
        if (it != matches.end()) {
            foundEnd = it->second;
            break;
        }
    }
    if (foundEnd < 0) return false;
    File.Seek(base + foundEnd);
    std::string line;
    do {
        line = File.ReadLine(20);
    } while (line.empty() && !File.Eof());
    StartXRef = StrToInt64OrThrow(line);
    return true;
}

void TPDFDocument::ReadTables() {
    std::set<int64_t> visited;
    int64_t offset = StartXRef;
    while (offset >= 0 && offset < File.FileSize() && visited.insert(offset).second) {
        File.Seek(offset);
        int64_t prev = 0;
        bool hasPrev = false;
        if (File.ReadLine(4) == "xref") {
            if (!ReadTable(prev, hasPrev)) return;
        } else if (!ReadXRefStream(offset, false, &prev, &hasPrev)) {
            return;
        }
        if (!hasPrev) return;
        offset = prev;
    }
}

// One classic table and its trailer, the read position just after "xref". False when the
// reading of tables ends here. A trailer's /XRefStm (a file that keeps both kinds of section)
// adds the entries of that stream to this section.
bool TPDFDocument::ReadTable(int64_t& prev, bool& hasPrev) {
    const int64_t size = File.FileSize();
    // Tables never overlap in a sound file; this bounds the reading of a hostile one.
    const int64_t budget = 2 * size + 65536;
    int64_t& spent = FTableBytes;
    auto readLine = [&](int maxLength) {
        int64_t before = File.Position();
        std::string l = File.ReadLine(maxLength);
        spent += File.Position() - before + 1;
        return l;
    };
    FSectionFree.clear();
    std::string line = readLine(20);
    while (TrimView(line).substr(0, 7) != "trailer") {
        if (File.Eof() && line.empty()) return false;  // no trailer before the end
        if (spent > budget) return false;
        std::string_view t = TrimView(line);
        if (!t.empty()) {
            size_t sp = t.find(' ');
            int64_t first = StrToInt64OrThrow(t.substr(0, sp));
            int64_t count = StrToInt64OrThrow(sp == std::string_view::npos ? std::string_view()
                                                                           : t.substr(sp + 1));
            if (first < 0 || first > INT32_MAX || count < 0)
                throw EPDFError("Invalid cross-reference subsection");
            // Each entry takes at least a byte: a count beyond the bytes left is cut.
            count = std::min(count, size - File.Position());
            for (int64_t i = 0; i < count && !File.Eof(); ++i) {
                std::string entry = readLine(20);
                if (entry.empty() || CompressedEntries.count(first + i)) continue;
                bool free = !TrimView(entry).empty() && TrimView(entry).back() == 'f';
                if (!XRefEntries.try_emplace(first + i, std::move(entry)).second) continue;
                Hold(EntryCost);
                if (free) FSectionFree.insert(first + i);
            }
        }
        line = readLine(256);
    }
    if (Trim(line) == "trailer") line = readLine(256);
    int64_t xrefStm = -1;
    for (;;) {
        if (line.find("/Root") != std::string::npos && Root.empty())
            Root = GetValue(line, "Root", "");
        if (size_t p = line.find("/ID"); p != std::string::npos && ID.empty()) {
            size_t b = line.find('[', p);
            if (b != std::string::npos) {
                size_t e = line.find(']', b);
                ID = line.substr(b, e == std::string::npos ? std::string::npos : e - b + 1);
            }
        }
        if (line.find("/Encrypt") != std::string::npos && Encrypt.empty())
            Encrypt = GetValue(line, "Encrypt", "");
        if (line.find("/Prev") != std::string::npos) {
            prev = StrToInt64Def(GetValue(line, "Prev", ""), 0);
            hasPrev = true;
        }
        if (line.find("/XRefStm") != std::string::npos)
            xrefStm = StrToInt64Def(GetValue(line, "XRefStm", ""), -1);
        if (std::string_view(" startxref xref ").find(" " + line + " ") != std::string::npos) break;
        if (File.Eof() || spent > budget) break;
        line = readLine(256);
    }
    if (xrefStm >= 0) ReadXRefStream(xrefStm, true, nullptr, nullptr);
    return true;
}

// ---------------------------------------------------------------- streams

namespace {

bool IsDelimiter(char c) {
    return IsBlankOrCtl(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' ||
           c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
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

// Where the object that begins at i ends: a name, a number or keyword, a string, or an array or
// dictionary with everything nested in it (depth is counted, never recursed).
size_t SkipObject(std::string_view s, size_t i) {
    const size_t n = s.size();
    int64_t depth = 0;
    do {
        i = SkipSpace(s, i);
        if (i >= n) return n;
        char c = s[i];
        if (c == '[' || (c == '<' && i + 1 < n && s[i + 1] == '<')) {
            ++depth;
            i += c == '[' ? 1 : 2;
        } else if (c == ']' || (c == '>' && i + 1 < n && s[i + 1] == '>')) {
            if (depth == 0) return i;  // the end of the enclosing container
            --depth;
            i += c == ']' ? 1 : 2;
        } else if (c == '(') {
            int64_t open = 0;
            for (; i < n; ++i) {
                if (s[i] == '\\') {
                    ++i;
                } else if (s[i] == '(') {
                    ++open;
                } else if (s[i] == ')' && --open == 0) {
                    ++i;
                    break;
                }
            }
        } else if (c == '<') {
            size_t e = s.find('>', i);
            i = e == std::string_view::npos ? n : e + 1;
        } else {
            ++i;  // a name's "/", a number's first character, or a stray delimiter
            while (i < n && !IsDelimiter(s[i])) ++i;
        }
    } while (depth > 0 && i < n);
    return std::min(i, n);
}

bool IsInteger(std::string_view t) {
    int64_t v;
    return ParseInt64(t, v);
}

// The value of a key in a dictionary's text ("<<" and ">>" around it or not), a reference
// ("12 0 R") taken whole; empty when the key is not at the dictionary's top level.
std::string_view DictValue(std::string_view dict, std::string_view key) {
    size_t i = SkipSpace(dict, 0);
    if (dict.substr(i, 2) == "<<") i += 2;
    while ((i = SkipSpace(dict, i)) < dict.size()) {
        if (dict[i] != '/') {
            size_t e = SkipObject(dict, i);
            if (e <= i) return {};  // the dictionary's end
            i = e;
            continue;
        }
        size_t nameEnd = i + 1;
        while (nameEnd < dict.size() && !IsDelimiter(dict[nameEnd])) ++nameEnd;
        std::string_view name = dict.substr(i + 1, nameEnd - i - 1);
        size_t v = SkipSpace(dict, nameEnd);
        size_t e = SkipObject(dict, v);
        if (IsInteger(dict.substr(v, e - v))) {
            // "12 0 R": two more tokens.
            size_t g = SkipSpace(dict, e), ge = SkipObject(dict, g);
            size_t r = SkipSpace(dict, ge), re = SkipObject(dict, r);
            if (IsInteger(dict.substr(g, ge - g)) && dict.substr(r, re - r) == "R") e = re;
        }
        if (name == key) return dict.substr(v, e - v);
        i = std::max(e, nameEnd);
    }
    return {};
}

int64_t DictInt(std::string_view dict, std::string_view key, int64_t def) {
    int64_t v;
    return ParseInt64(TrimView(DictValue(dict, key)), v) ? v : def;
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

// A stream's bytes from the file through zlib, at most `cap` of them. `inputLeft` is what the
// file may still give to decompression; it shrinks by what zlib took of this stream's data (what
// was read ahead and left unused is given back).
enum class TInflate { Done, Damaged, OverCap, InputCap };
// `length` is the stream's /Length when it has one (else 0): the blocks read are no larger than
// it needs.
TInflate InflateFrom(std::ifstream& in, int64_t from, int64_t fileSize, int64_t cap,
                     int64_t& inputLeft, std::string& out, int64_t length) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return TInflate::Damaged;
    const int64_t block = length > 0 ? std::clamp<int64_t>(length + 16, 512, 65536) : 65536;
    std::unique_ptr<char[]> input(new char[static_cast<size_t>(block)]);
    char output[65536];
    int64_t pos = from;
    int rc = Z_OK;
    TInflate result = TInflate::Damaged;
    bool wantsInput = true;  // the last call left room in the output: zlib needs more input
    in.clear();
    in.seekg(from);
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0 && wantsInput) {
            if (inputLeft <= 0 && pos < fileSize) {
                result = TInflate::InputCap;
                break;
            }
            int64_t want = std::min<int64_t>({block, fileSize - pos, inputLeft});
            if (want <= 0) break;
            in.read(input.get(), want);
            std::streamsize got = in.gcount();
            if (got <= 0) break;
            pos += got;
            inputLeft -= got;
            z.next_in = reinterpret_cast<Bytef*>(input.get());
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = reinterpret_cast<Bytef*>(output);
        z.avail_out = sizeof output;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
        size_t made = sizeof output - z.avail_out;
        if (static_cast<int64_t>(out.size() + made) > cap) {
            result = TInflate::OverCap;
            rc = Z_DATA_ERROR;
            break;
        }
        out.append(output, made);
        wantsInput = z.avail_out != 0;
        if (rc == Z_BUF_ERROR && z.avail_in != 0) break;
    }
    if (rc == Z_STREAM_END) result = TInflate::Done;
    // Only what zlib took is charged.
    inputLeft += z.avail_in;
    inflateEnd(&z);
    in.clear();
    return result;
}

// Undoes a PNG (10 to 15) or TIFF (2) predictor in place; false when the parameters are none
// these predictors take.
bool Unpredict(std::string& data, int64_t predictor, int64_t colors, int64_t bits,
               int64_t columns) {
    if (predictor == 1) return true;
    if (colors < 1 || colors > 32 || columns < 1 || columns > (int64_t(1) << 24) ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
        return false;
    const size_t rowBytes = static_cast<size_t>((colors * bits * columns + 7) / 8);
    const size_t pixel = static_cast<size_t>(std::max<int64_t>(1, (colors * bits + 7) / 8));
    if (predictor == 2) {
        if (bits != 8) return false;
        for (size_t row = 0; row + rowBytes <= data.size(); row += rowBytes)
            for (size_t i = pixel; i < rowBytes; ++i)
                data[row + i] = static_cast<char>(data[row + i] + data[row + i - pixel]);
        return true;
    }
    if (predictor < 10 || predictor > 15) return false;
    if (rowBytes >= data.size()) {
        data.clear();  // not one whole row
        return true;
    }
    std::string out;
    out.reserve(data.size());
    std::vector<unsigned char> prior(rowBytes, 0), cur(rowBytes);
    for (size_t p = 0; p + 1 + rowBytes <= data.size(); p += 1 + rowBytes) {
        unsigned char type = static_cast<unsigned char>(data[p]);
        for (size_t i = 0; i < rowBytes; ++i) {
            unsigned raw = static_cast<unsigned char>(data[p + 1 + i]);
            unsigned left = i >= pixel ? cur[i - pixel] : 0;
            unsigned up = prior[i];
            unsigned upLeft = i >= pixel ? prior[i - pixel] : 0;
            unsigned v;
            switch (type) {
                case 0:
                    v = raw;
                    break;
                case 1:
                    v = raw + left;
                    break;
                case 2:
                    v = raw + up;
                    break;
                case 3:
                    v = raw + (left + up) / 2;
                    break;
                case 4: {
                    int pa = std::abs(int(up) - int(upLeft)),
                        pb = std::abs(int(left) - int(upLeft));
                    int pc = std::abs(int(left) + int(up) - 2 * int(upLeft));
                    v = raw + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
                    break;
                }
                default:
                    return false;
            }
            cur[i] = static_cast<unsigned char>(v);
        }
        out.append(reinterpret_cast<const char*>(cur.data()), rowBytes);
        std::swap(prior, cur);
    }
    data = std::move(out);
    return true;
}

std::string EntryLine(uint64_t offset, uint64_t generation, char kind) {
    char line[32];
    std::snprintf(line, sizeof line, "%010llu %05llu %c",
                  static_cast<unsigned long long>(std::min<uint64_t>(offset, 9999999999ull)),
                  static_cast<unsigned long long>(std::min<uint64_t>(generation, 99999)), kind);
    return line;
}

}  // namespace

struct TPDFDocument::TStreamObject {
    int64_t Number = -1;  // the number its header must carry; -1 for any
    int64_t Offset = 0;
    std::string Dict;  // the raw text between "obj" and "stream"
    int64_t DataOffset = 0;
};

// The stream object whose header is at the offset (with the number asked for, if any): its
// dictionary and where its data begins.
bool TPDFDocument::OpenStream(int64_t offset, TStreamObject& s) {
    static constexpr int64_t kMaxDictionary = int64_t(1) << 20;
    const int64_t size = File.FileSize();
    if (offset < 0 || offset >= size) return false;
    for (int64_t len = 512;; len *= 2) {
        std::string head = File.ReadRange(offset, offset + len);
        std::string_view h = head;
        // "12 0 obj"
        size_t i = SkipSpace(h, 0), e = SkipObject(h, i);
        int64_t number;
        if (!ParseInt64(h.substr(i, e - i), number) || (s.Number >= 0 && number != s.Number))
            return false;
        i = SkipSpace(h, e), e = SkipObject(h, i);
        if (!IsInteger(h.substr(i, e - i))) return false;
        i = SkipSpace(h, e);
        if (h.substr(i, 3) != "obj") return false;
        i += 3;
        size_t st = h.find("stream", i), end = h.find("endobj", i);
        if (st != std::string_view::npos && (end == std::string_view::npos || st < end)) {
            s.Offset = offset;
            s.Dict.assign(h.substr(i, st - i));
            size_t d = st + 6;
            if (d < h.size() && h[d] == '\r') ++d;
            if (d < h.size() && h[d] == '\n') ++d;
            s.DataOffset = offset + static_cast<int64_t>(d);
            return true;
        }
        if (end != std::string_view::npos || len >= kMaxDictionary || offset + len >= size)
            return false;
    }
}

// A stream's data with its filter and predictor undone, within the caps.
bool TPDFDocument::DecodeStream(const TStreamObject& s, std::string& out,
                                const std::string& where) {
    std::string_view filter = TrimView(DictValue(s.Dict, "Filter"));
    std::string_view parms = TrimView(DictValue(s.Dict, "DecodeParms"));
    std::vector<std::string_view> filters;
    if (filter.substr(0, 1) == "[")
        filters = ArrayItems(filter);
    else if (!filter.empty())
        filters.push_back(filter);
    if (parms.substr(0, 1) == "[") {
        auto p = ArrayItems(parms);
        parms = p.empty() ? std::string_view() : p.front();
    }
    if (filters.size() > 1 || (filters.size() == 1 && filters[0] != "/FlateDecode")) {
        Note(where + " not decoded: filter " + std::string(filter.substr(0, 64)) + " not read");
        return false;
    }
    const int64_t cap = std::min(MaxStreamDecoded, MaxFileDecoded - FDecoded);
    const std::string fileCap = " (the file's cap: its streams decode to more than " +
                                std::to_string(MaxFileDecoded) + " bytes)";
    if (cap <= 0) {
        Note(where + " not decoded: the file's streams decode to more than " +
             std::to_string(MaxFileDecoded) + " bytes (the file's cap)");
        return false;
    }
    out.clear();
    if (filters.empty()) {
        int64_t length = DictInt(s.Dict, "Length", -1);
        if (length < 0 || length > cap || s.DataOffset + length > File.FileSize()) {
            Note(where + " not decoded: no length that fits the caps and the file");
            return false;
        }
        out = File.ReadRange(s.DataOffset, s.DataOffset + length);
    } else {
        // Decompression reads the file's data at most twice over, however many streams name it;
        // each stream is charged what zlib took of it.
        int64_t inputLeft = std::max<int64_t>(0, 2 * File.FileSize() - FInflated);
        int64_t before = inputLeft;
        TInflate r = InflateFrom(File.Stream(), s.DataOffset, File.FileSize(), cap, inputLeft, out,
                                 std::max<int64_t>(0, DictInt(s.Dict, "Length", 0)));
        FInflated += before - inputLeft;
        if (r != TInflate::Done) {
            Hold(static_cast<int64_t>(out.size()));
            Release(static_cast<int64_t>(out.size()));
            // A stream stopped at its cap has done all the work it may.
            FDecoded += r == TInflate::OverCap ? cap : static_cast<int64_t>(out.size());
            std::string why;
            if (r == TInflate::OverCap && cap == MaxStreamDecoded)
                why = " not decoded: it decodes to more than " + std::to_string(cap) +
                      " bytes (the cap of one stream)";
            else if (r == TInflate::OverCap)
                why = " not decoded: it decodes to more than " + std::to_string(cap) + " bytes" +
                      fileCap;
            else if (r == TInflate::InputCap)
                why =
                    " not decoded: the file's compressed data would be read more than twice "
                    "over (the file's cap)";
            else
                why = " not decoded: damaged compressed data";
            Note(where + why);
            out.clear();
            return false;
        }
    }
    FDecoded += static_cast<int64_t>(out.size());
    const int64_t decoded = static_cast<int64_t>(out.size());
    // The rows under a predictor are copied once while it is undone.
    int64_t predictor = DictInt(parms, "Predictor", 1);
    Hold(predictor == 1 ? decoded : 2 * decoded);
    bool undone = Unpredict(out, predictor, DictInt(parms, "Colors", 1),
                            DictInt(parms, "BitsPerComponent", 8), DictInt(parms, "Columns", 1));
    Release(predictor == 1 ? decoded : 2 * decoded);
    if (!undone) {
        Note(where + " not decoded: predictor " + std::to_string(predictor) + " not read");
        out.clear();
        return false;
    }
    // The caller gives this back when it drops the data.
    Hold(static_cast<int64_t>(out.size()));
    return true;
}

// A cross-reference stream: its entries join the cross-reference as a table's would (the
// newest section wins), and, unless it only adds to a table's section (`inTable`), its
// dictionary is that section's trailer. False when there is no such stream at the offset.
bool TPDFDocument::ReadXRefStream(int64_t offset, bool inTable, int64_t* prev, bool* hasPrev) {
    TStreamObject s;
    if (!OpenStream(offset, s) || DictValue(s.Dict, "Type") != "/XRef") return false;
    if (!inTable) {
        if (Root.empty()) Root = Trim(DictValue(s.Dict, "Root"));
        if (ID.empty()) ID = Trim(DictValue(s.Dict, "ID"));
        if (Encrypt.empty()) Encrypt = Trim(DictValue(s.Dict, "Encrypt"));
        if (std::string_view p = DictValue(s.Dict, "Prev"); !p.empty()) {
            *prev = StrToInt64Def(p, 0);
            *hasPrev = true;
        }
    }
    const std::string where = "PDF cross-reference stream at offset " + std::to_string(offset);
    std::vector<int64_t> w;
    for (std::string_view item : ArrayItems(DictValue(s.Dict, "W"))) {
        int64_t v = StrToInt64Def(item, -1);
        w.push_back(v >= 0 && v <= 8 ? v : -1);
    }
    if (w.size() != 3 || std::count(w.begin(), w.end(), -1) || w[0] + w[1] + w[2] == 0) {
        Note(where + " not read: no field widths");
        return true;
    }
    std::vector<int64_t> index;
    for (std::string_view item : ArrayItems(DictValue(s.Dict, "Index")))
        index.push_back(StrToInt64Def(item, -1));
    if (index.empty()) index = {0, DictInt(s.Dict, "Size", 0)};
    std::string data;
    if (!DecodeStream(s, data, where)) return true;
    struct TRelease {
        TPDFDocument& Doc;
        int64_t Bytes;
        ~TRelease() { Doc.Release(Bytes); }
    } release{*this, static_cast<int64_t>(data.size())};
    const size_t row = static_cast<size_t>(w[0] + w[1] + w[2]);
    size_t pos = 0;
    auto field = [&](size_t at, int64_t width, uint64_t def) {
        if (width == 0) return def;
        uint64_t v = 0;
        for (int64_t k = 0; k < width; ++k)
            v = (v << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(k)]);
        return v;
    };
    // Whether an older section's entry, or this one's table, already gives the object.
    auto taken = [&](int64_t n) {
        auto it = XRefEntries.find(n);
        if (it != XRefEntries.end()) {
            if (!inTable || !FSectionFree.count(n)) return true;
            XRefEntries.erase(it);
            FSectionFree.erase(n);
            return false;
        }
        return CompressedEntries.count(n) > 0;
    };
    // Every object takes some bytes of the file, even compressed in an object stream: a file
    // whose streams list far more objects than its size holds gets no more entries than that.
    const int64_t maxEntries =
        std::min(MaxStreamEntries, MinStreamEntries + File.FileSize() / BytesPerEntry);
    for (size_t k = 0; k + 1 < index.size(); k += 2) {
        int64_t first = index[k], count = index[k + 1];
        if (first < 0 || first > INT32_MAX || count < 0) {
            Note(where + ": invalid subsection");
            return true;
        }
        for (int64_t i = 0; i < count && pos + row <= data.size(); ++i, pos += row) {
            if (FStreamEntries >= maxEntries) {
                Note(where + ": more than " + std::to_string(maxEntries) +
                     " entries in the file's cross-reference streams");
                return true;
            }
            // Past the first MinStreamEntries, entries are held only within the file's budget.
            if (FHeld + EntryCost >
                2 * MemoryBudget(File.FileSize()) + MinStreamEntries * EntryCost) {
                Note(where + ": its entries would hold more than a file of " +
                     std::to_string(File.FileSize()) + " bytes may make the reader hold");
                return true;
            }
            ++FStreamEntries;
            const int64_t n = first + i;
            uint64_t type = field(pos, w[0], 1);
            uint64_t f2 = field(pos + size_t(w[0]), w[1], 0);
            uint64_t f3 = field(pos + size_t(w[0] + w[1]), w[2], 0);
            if (type > 2 || taken(n)) continue;
            Hold(EntryCost);
            if (type == 2)
                CompressedEntries.emplace(
                    n,
                    TPDFCompressedEntry{static_cast<int64_t>(std::min<uint64_t>(f2, INT64_MAX)),
                                        static_cast<int64_t>(std::min<uint64_t>(f3, INT64_MAX))});
            else
                XRefEntries.emplace(n, EntryLine(f2, f3, type == 0 ? 'f' : 'n'));
        }
    }
    return true;
}

// Decodes every object stream the cross-reference names, once each, and keeps the objects it
// holds for them.
void TPDFDocument::LoadObjectStreams() {
    std::map<int64_t, std::vector<int64_t>> members;  // stream number -> its objects
    for (const auto& [n, e] : CompressedEntries) members[e.Stream].push_back(n);
    for (const auto& [stream, objects] : members) {
        const std::string where = "PDF object stream " + std::to_string(stream);
        auto entry = XRefEntries.find(stream);
        if (entry == XRefEntries.end() || TrimView(entry->second).empty() ||
            TrimView(entry->second).back() == 'f') {
            Note(where + (CompressedEntries.count(stream) ? " lies in an object stream itself"
                                                          : " is not in the cross-reference"));
            continue;
        }
        TStreamObject s;
        s.Number = stream;
        if (!OpenStream(EntryOffset(entry->second), s) || DictValue(s.Dict, "Type") != "/ObjStm") {
            Note(where + " is no object stream");
            continue;
        }
        int64_t count = DictInt(s.Dict, "N", -1), first = DictInt(s.Dict, "First", -1);
        if (count < 0 || count > MaxObjectsPerStream || first < 0) {
            Note(where + " not read: " +
                 (count > MaxObjectsPerStream
                      ? "more than " + std::to_string(MaxObjectsPerStream) + " objects"
                      : std::string("no object count or first offset")));
            continue;
        }
        std::string decoded;
        if (!DecodeStream(s, decoded, where + " at offset " + std::to_string(s.Offset))) continue;
        // One buffer for the stream; its objects are views into it.
        FStreamData.push_back(std::move(decoded));
        const std::string_view data = FStreamData.back();
        // The header: object number and offset (from /First) of each object.
        std::string_view header = data.substr(0, std::min(data.size(), static_cast<size_t>(first)));
        std::vector<std::pair<int64_t, int64_t>> pairs;  // number, offset
        for (size_t i = 0; static_cast<int64_t>(pairs.size()) < count;) {
            size_t a = SkipSpace(header, i), ae = SkipObject(header, a);
            size_t b = SkipSpace(header, ae), be = SkipObject(header, b);
            int64_t number, off;
            if (!ParseInt64(header.substr(a, ae - a), number) ||
                !ParseInt64(header.substr(b, be - b), off) || off < 0)
                break;
            pairs.emplace_back(number, off);
            i = be;
        }
        // The header's pairs, their offsets sorted and the views made from them: while they live.
        const int64_t work = static_cast<int64_t>(pairs.size()) * 3 * EntryCost;
        Hold(work);
        // Each object runs from its offset to its end, and never past the next object's offset.
        std::vector<int64_t> starts;
        starts.reserve(pairs.size());
        for (const auto& p : pairs) starts.push_back(p.second);
        std::sort(starts.begin(), starts.end());
        const int64_t size = static_cast<int64_t>(data.size());
        auto at = [&](int64_t off) {
            return off > size || first > size ? size : std::min(size, first + off);
        };
        // One view for each offset, however many objects the header puts there.
        std::unordered_map<int64_t, std::string_view> views;
        auto text = [&](int64_t off) {
            auto [it, fresh] = views.try_emplace(off);
            if (fresh) {
                auto next = std::upper_bound(starts.begin(), starts.end(), off);
                int64_t from = at(off), to = next == starts.end() ? size : at(*next);
                std::string_view region =
                    data.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
                it->second = region.substr(0, SkipObject(region, 0));
                FDistinctTexts.push_back(it->second);
                Hold(EntryCost);
            }
            return it->second;
        };
        std::unordered_map<int64_t, size_t> byNumber;
        for (size_t i = 0; i < pairs.size(); ++i) byNumber.try_emplace(pairs[i].first, i);
        for (int64_t n : objects) {
            int64_t at = CompressedEntries.at(n).Index;
            size_t i;
            if (at >= 0 && at < static_cast<int64_t>(pairs.size()) &&
                pairs[static_cast<size_t>(at)].first == n) {
                i = static_cast<size_t>(at);
            } else if (auto it = byNumber.find(n); it != byNumber.end()) {
                i = it->second;
            } else {
                continue;
            }
            if (CompressedTexts.insert_or_assign(n, text(pairs[i].second)).second) Hold(EntryCost);
        }
        Release(work);
        if (views.empty()) {
            Release(size);
            FStreamData.pop_back();
        }
    }
}

int64_t TPDFDocument::EntryOffset(const std::string& entry) const {
    if (entry.empty()) return -1;
    return StrToInt64OrThrow(std::string_view(entry).substr(0, 10));
}

namespace {

// The font facts of an object's raw text; a look-up that fails is kept as a failure for the
// moment the fonts are asked for.
TPDFFontEntry ReadFontEntry(std::string_view text) {
    static constexpr size_t kMaxValue = 4096;
    auto value = [&](std::string_view name) {
        std::string v = TPDFDocument::GetValue(text, name, "");
        if (v.size() > kMaxValue) v.resize(kMaxValue);
        return v;
    };
    TPDFFontEntry f;
    try {
        f.IsFont = TPDFDocument::IsValue(text, "Type", "Font");
        if (!f.IsFont) return f;
        f.Subtype = value("Subtype");
        f.BaseFont = value("BaseFont");
        std::string descriptor = value("FontDescriptor");
        f.Descriptor = descriptor.size() >= 2 ? descriptor.substr(0, descriptor.size() - 2) : "";
    } catch (const EPDFError&) {
        f.IsFont = f.Fails = true;
        return f;
    }
    static const char* const passing[] = {"Embeded;", "Helvetica", "Times",
                                          "Courier",  "Symbol",    "ZapfDingbats"};
    const std::string name = f.BaseFont + "; " + f.Subtype;
    f.NameHoldsEmbedded = name.find("Embeded;") != std::string::npos;
    f.NamePasses = std::any_of(std::begin(passing), std::end(passing),
                               [&](const char* p) { return name.rfind(p, 0) == 0; });
    f.HasFontFile = text.find("FontFile") != std::string_view::npos;
    f.HasDescendants = text.find("DescendantFonts") != std::string_view::npos;
    if (f.HasDescendants) {
        try {
            f.Descendants = value("DescendantFonts");
        } catch (const EPDFError&) {
            f.DescendantsFail = true;
        }
    }
    return f;
}

// Whether an object's raw text ("12 0 obj << ... >> stream ...") is a cross-reference or object
// stream: a container, whose data holds other objects' dictionaries, never a font itself.
bool IsContainer(std::string_view chunk) {
    size_t o = chunk.find(" obj");
    if (o == std::string_view::npos) return false;
    std::string_view type = TrimView(DictValue(chunk.substr(o + 4), "Type"));
    return type == "/ObjStm" || type == "/XRef";
}

}  // namespace

size_t TPDFDocument::AddFontFacts(const TPDFFontEntry& facts) {
    Hold(EntryCost + static_cast<int64_t>(facts.Subtype.size() + facts.BaseFont.size() +
                                          facts.Descriptor.size() + facts.Descendants.size()));
    FontFacts.push_back(facts);
    return FontFacts.size() - 1;
}

// Reads the text of each object from its offset up to the next object's (only its beginning:
// a font's dictionary comes first) and keeps the facts of those that are fonts.
void TPDFDocument::LoadObjectTexts() {
    static constexpr int64_t kMaxChunk = 65536;
    static constexpr size_t kNone = SIZE_MAX;
    auto keep = [&](int64_t index, size_t facts) {
        if (facts == kNone) {
            if (FontEntries.erase(index)) Release(EntryCost);
        } else if (FontEntries.insert_or_assign(index, facts).second) {
            Hold(EntryCost);
        }
    };
    auto read = [&](std::string_view text) {
        TPDFFontEntry f = ReadFontEntry(text);
        return f.IsFont ? AddFontFacts(f) : kNone;
    };
    if (!XRefEntries.empty()) {
        std::vector<const std::string*> sorted;
        sorted.reserve(XRefEntries.size());
        for (const auto& [n, e] : XRefEntries) sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return *a < *b; });
        // Entries that no table lists sort first as empty texts; the walk starts at the second
        // item of the whole list.
        int64_t listed = static_cast<int64_t>(XRefEntries.size());
        bool hasEmpty = XRefEntries.rbegin()->first + 1 > listed || XRefEntries.begin()->first < 0;
        size_t from = hasEmpty ? 0 : 1;
        const int64_t size = File.FileSize();
        int64_t prev = 0;
        auto store = [&](int64_t to) {
            to = std::clamp(to, prev, size);
            std::string chunk = File.ReadRange(prev, std::min(to, prev + kMaxChunk));
            prev = to;
            if (chunk.find(" obj") == std::string::npos) return;
            keep(StrToInt64Def(BeforeBlank(chunk), 0), IsContainer(chunk) ? kNone : read(chunk));
        };
        const int64_t sortedBytes = static_cast<int64_t>(sorted.size() * sizeof(void*));
        Hold(sortedBytes + kMaxChunk);
        for (size_t i = from; i < sorted.size(); ++i) {
            std::string_view t = TrimView(*sorted[i]);
            if (t.empty() || t.back() == 'f') continue;
            store(EntryOffset(*sorted[i]));
        }
        store(size);
        Release(sortedBytes + kMaxChunk);
    }
    // Objects that share a text share its facts.
    std::unordered_map<const char*, size_t> byText;
    for (const auto& [n, text] : CompressedTexts) {
        auto [it, fresh] = byText.try_emplace(text.data(), kNone);
        if (fresh) it->second = read(text);
        keep(n, it->second);
    }
}

void TPDFDocument::PruneObjects() {
    if (!XRefEntries.empty()) {
        std::set<int64_t> offsets;
        int64_t listed = static_cast<int64_t>(XRefEntries.size());
        if (XRefEntries.rbegin()->first + 1 > listed) offsets.insert(-1);
        for (const auto& [n, e] : XRefEntries) offsets.insert(EntryOffset(e));
        std::erase_if(File.Objects, [&](const TPDFObject& o) { return !offsets.count(o.Offset); });
    }
    for (size_t i = 0; i < File.Objects.size(); ++i)
        FByOffset.try_emplace(File.Objects[i].Offset, i);
}

std::string TPDFDocument::GetValue(std::string_view text, std::string_view name,
                                   std::string_view expected) {
    // The text is read as if ">" followed it.
    const std::string key = "/" + std::string(name);
    auto charAt = [&](size_t i) { return i < text.size() ? text[i] : '>'; };
    const size_t len = text.size() + 1;
    size_t p = text.find(key);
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
        p = rest < text.size() ? text.find(key, rest) : std::string_view::npos;
    }
    return {};
}

std::string TPDFDocument::ObjectTextByRef(const std::string& reference) {
    int64_t n = StrToInt64OrThrow(BeforeBlank(TrimView(reference)));
    if (CompressedEntries.count(n)) {
        auto t = CompressedTexts.find(n);
        return t == CompressedTexts.end() ? std::string() : DictionaryText(t->second, false);
    }
    auto it = XRefEntries.find(n);
    if (it == XRefEntries.end()) throw EPDFError("List index out of bounds");
    auto o = FByOffset.find(EntryOffset(it->second));
    return o == FByOffset.end() ? std::string() : File.ObjectText(File.Objects[o->second]);
}

bool TPDFDocument::IsVersionValid() const {
    size_t dot = File.Version.find('.');
    if (dot == std::string::npos) return false;
    int64_t major, minor;
    if (!ParseInt64(std::string_view(File.Version).substr(0, dot), major) ||
        !ParseInt64(std::string_view(File.Version).substr(dot + 1), minor))
        return false;
    return major > 1 || (major == 1 && minor >= 1);
}

int TPDFDocument::GetPageCount() {
    try {
        if (!File.IsPDF) return -1;
        std::string count;
        if (!XRefEntries.empty() || !CompressedEntries.empty()) {
            std::string pages = GetValue(ObjectTextByRef(Root), "Pages", "");
            count = GetValue(ObjectTextByRef(pages), "Count", "");
        } else {
            auto it = std::find_if(File.Objects.begin(), File.Objects.end(),
                                   [](const auto& o) { return o.Linearized; });
            if (it == File.Objects.end()) return -1;
            count = GetValue(File.ObjectText(*it), "N", "");
        }
        int64_t v;
        if (!ParseInt64(TrimView(count), v) || v < INT32_MIN || v > INT32_MAX) return -1;
        return static_cast<int>(v);
    } catch (...) {
        return -1;
    }
}

bool TPDFDocument::HasFileSpec() const {
    return std::any_of(File.Objects.begin(), File.Objects.end(),
                       [](const auto& o) { return o.FileSpec; }) ||
           std::any_of(FDistinctTexts.begin(), FDistinctTexts.end(), [](std::string_view t) {
               TFileSpecMatch match;
               match.Feed(t);
               match.Finish();
               return match.Found();
           });
}

bool TPDFDocument::DescriptorHasFontFile(const std::string& reference) {
    int64_t n = StrToInt64OrThrow(BeforeBlank(TrimView(reference)));
    if (auto it = FDescriptorFontFile.find(n); it != FDescriptorFontFile.end()) return it->second;
    bool has;
    if (CompressedEntries.count(n)) {
        auto t = CompressedTexts.find(n);
        has = t != CompressedTexts.end() && t->second.find("FontFile") != std::string_view::npos;
    } else {
        has = ObjectTextByRef(reference).find("FontFile") != std::string::npos;
    }
    Hold(EntryCost);
    FDescriptorFontFile.emplace(n, has);
    return has;
}

std::vector<TPDFDocument::TFontVerdict> TPDFDocument::FontVerdicts() {
    std::vector<TFontVerdict> verdicts;
    for (const auto& [number, index] : FontEntries) {
        if (number < 1) continue;
        const TPDFFontEntry& f = FontFacts[index];
        if (f.Fails) throw EPDFError("Abort");
        bool embedded = f.Descriptor.empty() ? f.HasFontFile : DescriptorHasFontFile(f.Descriptor);
        verdicts.push_back({number, &f, embedded, false});
    }
    // Composite fonts are embedded when every descendant is. Fonts that share their facts share
    // their descendants: those are looked up once.
    std::unordered_map<int64_t, size_t> byNumber;
    for (size_t i = 0; i < verdicts.size(); ++i) byNumber.try_emplace(verdicts[i].Number, i);
    std::unordered_map<const TPDFFontEntry*, bool> byFacts;
    const int64_t work =
        static_cast<int64_t>(verdicts.size()) * (2 * EntryCost + sizeof(TFontVerdict));
    Hold(work);
    for (TFontVerdict& v : verdicts) {
        const TPDFFontEntry& f = *v.Facts;
        if (!f.HasDescendants) continue;
        if (f.DescendantsFail) throw EPDFError("Abort");
        auto [known, fresh] = byFacts.try_emplace(&f, true);
        if (fresh) {
            std::string collected;
            for (char c : f.Descendants) {
                if (c == '[' || c == ']') continue;
                if (c != 'R') {
                    collected.push_back(c);
                    continue;
                }
                std::string_view ref = collected;
                ref = ref.size() >= 3 ? ref.substr(0, ref.size() - 3) : std::string_view();
                int64_t sub = StrToInt64OrThrow(ref);
                auto it = byNumber.find(sub);
                if (it == byNumber.end()) {
                    known->second = false;
                    break;
                }
                const TFontVerdict& d = verdicts[it->second];
                if (!d.Embedded && !d.Composite && !d.Facts->NameHoldsEmbedded) {
                    known->second = false;
                    break;
                }
                collected.clear();
            }
        }
        v.Composite = known->second;
    }
    Release(work);
    return verdicts;
}

int TPDFDocument::GetFonts(std::vector<std::string>& list) {
    std::vector<TFontVerdict> verdicts = FontVerdicts();
    list.clear();
    for (const TFontVerdict& v : verdicts)
        list.push_back(std::string(v.Composite ? "Embeded; " : "") +
                       (v.Embedded ? "Embeded; " : "") + v.Facts->BaseFont + "; " +
                       v.Facts->Subtype);
    return static_cast<int>(verdicts.size());
}

bool TPDFDocument::AllFontsEmbedded() {
    std::vector<TFontVerdict> verdicts = FontVerdicts();
    return std::all_of(verdicts.begin(), verdicts.end(), [](const TFontVerdict& v) {
        return v.Composite || v.Embedded || v.Facts->NamePasses;
    });
}

// ---------------------------------------------------------------- page sizes

namespace {

// A number of a page box, "." or "," as decimal point; -1 when it is none.
double BoxNumber(std::string_view s) {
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
int64_t Tenths(double points) {
    double v = std::nearbyint(points / 72.0 * 25.4 * 10.0);
    return v > 1e15 ? int64_t(1e15) : v < -1e15 ? int64_t(-1e15) : static_cast<int64_t>(v);
}

// The page box between "[" and "]": its width x2 - x1 and height y2 - y1 fit 227 x 312 mm,
// upright or turned.
bool BoxFits(std::string_view box) {
    std::vector<std::string_view> f;
    size_t i = 0;
    while (i < box.size() && f.size() < 4) {
        while (i < box.size() && IsBlankOrCtl(box[i])) ++i;
        size_t b = i;
        while (i < box.size() && !IsBlankOrCtl(box[i])) ++i;
        if (i > b) f.push_back(box.substr(b, i - b));
    }
    while (f.size() < 4) f.push_back({});
    int64_t w = std::llabs(Tenths(BoxNumber(f[2]) - BoxNumber(f[0])));
    int64_t h = std::llabs(Tenths(BoxNumber(f[3]) - BoxNumber(f[1])));
    return std::min(w, h) <= 2270 && std::max(w, h) <= 3120;
}

}  // namespace

namespace {

// The page-box rule over a text given block by block: every "/MediaBox" whose "]" follows is
// examined; what has been examined leaves the window.
class TBoxScan {
public:
    // False as soon as a box does not fit.
    bool Feed(const char* data, size_t size) {
        static constexpr std::string_view kKey = "/MediaBox";
        if (FStart > FWin.size() / 2) {
            FWin.erase(0, FStart);
            FKeyFrom -= std::min(FKeyFrom, FStart);
            FBrFrom -= std::min(FBrFrom, FStart);
            FStart = 0;
        }
        FWin.append(data, size);
        for (;;) {
            size_t k = FWin.find(kKey, std::max(FStart, FKeyFrom));
            if (k == std::string::npos) {
                FStart = std::max(FStart, FWin.size() > 9 ? FWin.size() - 9 : 0);
                FKeyFrom = FStart;
                return true;
            }
            FStart = FKeyFrom = k;
            size_t r = FWin.find(']', std::max(FBrFrom, FStart));
            if (r == std::string::npos) {
                FBrFrom = FWin.size();
                return true;
            }
            size_t l = FWin.find('[', FStart);
            std::string_view box;
            if (l != std::string::npos && l < r)
                box = std::string_view(FWin).substr(l + 1, r - l - 1);
            if (!BoxFits(box)) return false;
            FStart = FKeyFrom = FBrFrom = r + 1;
        }
    }

private:
    std::string FWin;
    size_t FStart = 0;    // where the window begins inside FWin
    size_t FKeyFrom = 0;  // where the keyword search resumes
    size_t FBrFrom = 0;   // where the "]" search resumes
};

}  // namespace

bool CheckPDFPageSizes(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EPDFError("Cannot open file \"" + fileName + "\"");
    TBoxScan scan;
    char block[4096];
    for (;;) {
        in.read(block, sizeof block);
        std::streamsize got = in.gcount();
        if (got <= 0) return true;
        if (!scan.Feed(block, static_cast<size_t>(got))) return false;
    }
}

bool TPDFDocument::CompressedPageSizesFit() const {
    return std::all_of(FDistinctTexts.begin(), FDistinctTexts.end(),
                       [](std::string_view t) { return TBoxScan().Feed(t.data(), t.size()); });
}

// ---------------------------------------------------------------- the check

bool CheckPDFAnnexF(const std::string& fileName, std::string& reason,
                    const TTranslateText& translate, const TPDFLog& log) {
    auto text = [&](const char* key, const char* def) {
        return translate ? translate(key, def) : std::string(def);
    };
    std::unique_ptr<TPDFDocument> doc;
    auto judge = [&] {
        doc = std::make_unique<TPDFDocument>(fileName);
        if (!doc->File.IsPDF) return false;
        if (!doc->IsVersionValid()) {
            reason = text("g3Dialog.Message.01",
                          "The PDF file you tried to attach does not comply with Annex F "
                          "standard. It must be Adobe PDF version 1.1 or higher.");
            return false;
        }
        if (!doc->IsPageCountKnown()) {
            reason = text("g3Dialog.Message.00",
                          "Unknown number of pages in PDF file. File is rejected.");
            return false;
        }
        if (!CheckPDFPageSizes(fileName) || !doc->CompressedPageSizesFit()) {
            reason = text("g3Dialog.Message.05",
                          "The PDF file you tried to attach does not comply with Annex F "
                          "standard. PDF pages format does not comply with format A4.");
            return false;
        }
        if (doc->HasFileSpec()) {
            reason = text("g3Dialog.Message.03",
                          "The PDF file you tried to attach does not comply with Annex F "
                          "standard. It appears to contain embedded OLE objects.");
            return false;
        }
        if (!doc->AllFontsEmbedded()) {
            reason = text("g3Dialog.Message.04",
                          "The PDF file you tried to attach does not comply with Annex F "
                          "standard. Some fonts used in it have not been embedded.");
            return false;
        }
        return true;
    };
    bool passed = false;
    try {
        passed = judge();
    } catch (...) {
        passed = false;
    }
    if (log && doc)
        for (const std::string& note : doc->Notes) log(fileName + ": " + note);
    return passed;
}

}  // namespace e3
