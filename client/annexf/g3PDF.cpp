// The PDF reader and the Annex F check of PDF attachments.
#include "g3PDF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

bool ContainsNoCase(std::string_view text, std::string_view sub) {
    auto it = std::search(text.begin(), text.end(), sub.begin(), sub.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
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
    auto cutAfter = [&](int64_t marker) { start = marker + 6; };
    for (;;) {
        obj.Find(win, winOffset, start);
        endobj.Find(win, winOffset, start);
        stream.Find(win, winOffset, start);
        int64_t marker = endobj.Found < 0   ? stream.Found
                         : stream.Found < 0 ? endobj.Found
                                            : std::min(endobj.Found, stream.Found);
        if (obj.Found >= 0 && marker >= 0) {
            if (obj.Found < marker) {
                // Walk back from " obj" over blanks and digits: that is the header's key.
                int64_t k = obj.Found;
                while (k > start && (at(k - 1) == ' ' || (at(k - 1) >= '0' && at(k - 1) <= '9')))
                    --k;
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
                std::string_view body(win.data() + (obj.Found + 4 - winOffset),
                                      static_cast<size_t>(marker - obj.Found - 4));
                body = TrimView(body);
                if (body.size() >= 4 && body.substr(0, 2) == "<<" &&
                    body.substr(body.size() - 2) == ">>")
                    body = TrimView(body.substr(2, body.size() - 4));
                o.Text.assign(body);
                for (char& c : o.Text)
                    if (c == '\r' || c == '\n') c = ' ';
                Objects.push_back(std::move(o));
            }
            cutAfter(marker);
            continue;
        }
        // No complete object: an end marker before any " obj" can only be passed over, so
        // the window is cut after it now.
        if (obj.Found < 0 && marker >= 0) {
            cutAfter(marker);
            continue;
        }
        if (eof) break;
        int64_t end = winOffset + static_cast<int64_t>(win.size());
        int64_t keep = start;
        if (obj.Found < 0) {
            // Only the tail can still matter: a pattern cut by the block border, and the run
            // of digits and blanks that a later header's key may begin with.
            int64_t k = end;
            while (k > start && (at(k - 1) == ' ' || (at(k - 1) >= '0' && at(k - 1) <= '9'))) --k;
            keep = std::max(start, std::min(k, end - 5));
            start = keep;
        }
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
    FStream.clear();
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

void TPDFDocument::Load() {
    if (!File.IsPDF) return;
    if (FindStartXRef()) ReadTables();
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
    const int64_t size = File.FileSize();
    // Tables never overlap in a sound file; this bounds the reading of a hostile one.
    const int64_t budget = 2 * size + 65536;
    int64_t spent = 0;
    std::set<int64_t> visited;
    int64_t offset = StartXRef;
    auto readLine = [&](int maxLength) {
        int64_t before = File.Position();
        std::string l = File.ReadLine(maxLength);
        spent += File.Position() - before + 1;
        return l;
    };
    while (offset >= 0 && offset < size && visited.insert(offset).second) {
        File.Seek(offset);
        if (readLine(4) != "xref") return;
        std::string line = readLine(20);
        while (TrimView(line).substr(0, 7) != "trailer") {
            if (File.Eof() && line.empty()) return;  // no trailer before the end
            if (spent > budget) return;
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
                    if (!entry.empty()) XRefEntries.try_emplace(first + i, std::move(entry));
                }
            }
            line = readLine(256);
        }
        if (Trim(line) == "trailer") line = readLine(256);
        bool hasPrev = false;
        int64_t prev = 0;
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
            if (std::string_view(" startxref xref ").find(" " + line + " ") != std::string::npos)
                break;
            if (File.Eof() || spent > budget) break;
            line = readLine(256);
        }
        if (!hasPrev) return;
        offset = prev;
    }
}

int64_t TPDFDocument::EntryOffset(const std::string& entry) const {
    if (entry.empty()) return -1;
    return StrToInt64OrThrow(std::string_view(entry).substr(0, 10));
}

void TPDFDocument::LoadObjectTexts() {
    if (XRefEntries.empty()) return;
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
        std::string chunk = File.ReadRange(prev, to);
        prev = to;
        if (chunk.find(" obj") == std::string::npos) return;
        int64_t index = StrToInt64Def(BeforeBlank(chunk), 0);
        ObjectTexts[index] = std::move(chunk);
    };
    for (size_t i = from; i < sorted.size(); ++i) {
        std::string_view t = TrimView(*sorted[i]);
        if (t.empty() || t.back() == 'f') continue;
        store(EntryOffset(*sorted[i]));
    }
    store(size);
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

std::string TPDFDocument::ObjectTextByRef(const std::string& reference) const {
    int64_t n = StrToInt64OrThrow(BeforeBlank(TrimView(reference)));
    auto it = XRefEntries.find(n);
    if (it == XRefEntries.end()) throw EPDFError("List index out of bounds");
    auto o = FByOffset.find(EntryOffset(it->second));
    return o == FByOffset.end() ? std::string() : File.Objects[o->second].Text;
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

int TPDFDocument::GetPageCount() const {
    try {
        if (!File.IsPDF) return -1;
        std::string count;
        if (!XRefEntries.empty()) {
            std::string pages = GetValue(ObjectTextByRef(Root), "Pages", "");
            count = GetValue(ObjectTextByRef(pages), "Count", "");
        } else {
            auto it = std::find_if(File.Objects.begin(), File.Objects.end(), [](const auto& o) {
                return o.Text.find("/Linearized") != std::string::npos;
            });
            if (it == File.Objects.end()) return -1;
            count = GetValue(it->Text, "N", "");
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
                       [](const auto& o) { return ContainsNoCase(o.Text, "/Type /FileSpec"); });
}

int TPDFDocument::GetFonts(std::vector<std::string>& list) const {
    std::vector<std::pair<int64_t, std::string>> lines;
    for (const auto& [number, text] : ObjectTexts) {
        if (number < 1 || !IsValue(text, "Type", "Font")) continue;
        std::string subtype = GetValue(text, "Subtype", "");
        std::string baseFont = GetValue(text, "BaseFont", "");
        std::string descriptor = GetValue(text, "FontDescriptor", "");
        descriptor = descriptor.size() >= 2 ? descriptor.substr(0, descriptor.size() - 2) : "";
        std::string examined = descriptor.empty() ? text : ObjectTextByRef(descriptor);
        std::string line = baseFont + "; " + subtype;
        if (examined.find("FontFile") != std::string::npos) line = "Embeded; " + line;
        lines.emplace_back(number, std::move(line));
    }
    // Composite fonts are embedded when every descendant is.
    std::unordered_map<int64_t, size_t> lineOf;
    for (size_t i = 0; i < lines.size(); ++i) lineOf.try_emplace(lines[i].first, i);
    for (auto& [number, line] : lines) {
        const std::string& text = ObjectTexts.at(number);
        if (text.find("DescendantFonts") == std::string::npos) continue;
        std::string value = GetValue(text, "DescendantFonts", "");
        std::string collected;
        bool all = true;
        for (char c : value) {
            if (c == '[' || c == ']') continue;
            if (c != 'R') {
                collected.push_back(c);
                continue;
            }
            std::string_view ref = collected;
            ref = ref.size() >= 3 ? ref.substr(0, ref.size() - 3) : std::string_view();
            int64_t sub = StrToInt64OrThrow(ref);
            auto it = lineOf.find(sub);
            if (it == lineOf.end() ||
                lines[it->second].second.find("Embeded;") == std::string::npos) {
                all = false;
                break;
            }
            collected.clear();
        }
        if (all) line = "Embeded; " + line;
    }
    list.clear();
    for (auto& l : lines) list.push_back(l.second);
    return static_cast<int>(lines.size());
}

bool TPDFDocument::AllFontsEmbedded() const {
    std::vector<std::string> fonts;
    GetFonts(fonts);
    static const char* const passing[] = {"Embeded;", "Helvetica", "Times",
                                          "Courier",  "Symbol",    "ZapfDingbats"};
    return std::all_of(fonts.begin(), fonts.end(), [](const std::string& f) {
        return std::any_of(std::begin(passing), std::end(passing),
                           [&](const char* p) { return f.rfind(p, 0) == 0; });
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

bool CheckPDFPageSizes(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EPDFError("Cannot open file \"" + fileName + "\"");
    static constexpr std::string_view kKey = "/MediaBox";
    std::string win;
    size_t st = 0;       // where the window begins inside `win`
    size_t keyFrom = 0;  // where the keyword search resumes
    size_t brFrom = 0;   // where the "]" search resumes
    char block[4096];
    for (;;) {
        in.read(block, sizeof block);
        std::streamsize got = in.gcount();
        if (got <= 0) return true;
        if (st > win.size() / 2) {
            win.erase(0, st);
            keyFrom -= std::min(keyFrom, st);
            brFrom -= std::min(brFrom, st);
            st = 0;
        }
        win.append(block, static_cast<size_t>(got));
        for (;;) {
            size_t k = win.find(kKey, std::max(st, keyFrom));
            if (k == std::string::npos) {
                st = std::max(st, win.size() > 9 ? win.size() - 9 : 0);
                keyFrom = st;
                break;
            }
            st = k;
            keyFrom = k;
            size_t r = win.find(']', std::max(brFrom, st));
            if (r == std::string::npos) {
                brFrom = win.size();
                break;
            }
            size_t l = win.find('[', st);
            std::string_view box;
            if (l != std::string::npos && l < r)
                box = std::string_view(win).substr(l + 1, r - l - 1);
            if (!BoxFits(box)) return false;
            st = r + 1;
            keyFrom = brFrom = st;
        }
    }
}

// ---------------------------------------------------------------- the check

bool CheckPDFAnnexF(const std::string& fileName, std::string& reason,
                    const TTranslateText& translate) {
    auto text = [&](const char* key, const char* def) {
        return translate ? translate(key, def) : std::string(def);
    };
    try {
        TPDFDocument doc(fileName);
        if (!doc.File.IsPDF) return false;
        if (!doc.IsVersionValid()) {
            reason = text("g3Dialog.Message.01",
                          "The PDF file you tried to attach does not comply with Annex F "
                          "standard. It must be Adobe PDF version 1.1 or higher.");
            return false;
        }
        if (!doc.IsPageCountKnown()) {
            reason = text("g3Dialog.Message.00",
                          "Unknown number of pages in PDF file. File is rejected.");
            return false;
        }
        if (!CheckPDFPageSizes(fileName)) {
            reason = text("g3Dialog.Message.05",
                          "The PDF file you tried to attach does not comply with Annex F "
                          "standard. PDF pages format does not comply with format A4.");
            return false;
        }
        if (doc.HasFileSpec()) {
            reason = text("g3Dialog.Message.03",
                          "The PDF file you tried to attach does not comply with Annex F "
                          "standard. It appears to contain embedded OLE objects.");
            return false;
        }
        if (!doc.AllFontsEmbedded()) {
            reason = text("g3Dialog.Message.04",
                          "The PDF file you tried to attach does not comply with Annex F "
                          "standard. Some fonts used in it have not been embedded.");
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace e3
