// The PDF reader: cross-reference sections, their rebuilding, object streams and the facts of
// the objects' texts.
#include "g3PDFDocument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define E3_PDF_AVX2 1
#endif
#include <memory>
#include <unordered_set>


namespace e3 {

using namespace pdf;

namespace {

// The font file a dictionary's text names: the first of /FontFile, /FontFile2 and /FontFile3
// read as a key of the dictionary (not inside a string or a nested dictionary) whose value is
// a reference; Number -1 when none is, or when the dictionary does not close.
TObjectRef FontFileOf(std::string_view dict) {
    TObjectRef ref;
    if (dict.find("FontFile") == std::string_view::npos || !DictionaryCloses(dict)) return ref;
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        int64_t number, generation;
        if (IsReference(DictValue(dict, key), &number, &generation)) {
            ref.Number = static_cast<int32_t>(number);
            ref.Generation = static_cast<int32_t>(generation);
            return ref;
        }
    }
    return ref;
}

// The font facts of an object's dictionary text (from after its header); a look-up that fails
// is kept as a failure for the moment the fonts are asked for. A dictionary that does not close
// (a string or a nested dictionary runs past its end) is read as PDF reads it: only its keys
// before that count, so that what a string swallowed (a descriptor, a font name) never makes a
// font pass. `whole`: the text is the object's whole text (not cut at a length).
// `byUse`: the text is a font because a page's resources name it as one, whatever its /Type.
TPDFFontEntry ReadFontEntry(std::string_view text, bool whole = true, bool byUse = false) {
    static constexpr size_t kMaxValue = 4096;
    bool strict = false;
    // A value as PDF reads it, a name without its "/" as the loose look-up gives it.
    auto strictValue = [&](std::string_view name) {
        std::string_view v = TrimView(DictValue(text, name));
        if (!v.empty() && v[0] == '/') v.remove_prefix(1);
        return std::string(v);
    };
    auto value = [&](std::string_view name) {
        std::string v = strict ? strictValue(name) : GetValue(text, name, "");
        if (v.size() > kMaxValue) v.resize(kMaxValue);
        return v;
    };
    TPDFFontEntry f;
    try {
        // A font's dictionary as PDF reads it has the name /Type /Font, which the loose look-up
        // finds too: only a text that holds it is read again.
        f.IsFont = byUse || TPDFDocument::IsValue(text, "Type", "Font");
        if (!f.IsFont) return f;
        // Only a string can hide a key: a text without one is read the loose way.
        strict = whole && text.find('(') != std::string_view::npos && !DictionaryCloses(text);
        if (strict && !byUse && value("Type") != "Font") {
            f.IsFont = false;
            return f;
        }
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
    f.FontFile = strict ? TObjectRef() : FontFileOf(text);
    f.HasDescendants = strict ? !DictValue(text, "DescendantFonts").empty()
                              : text.find("DescendantFonts") != std::string_view::npos;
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
    if (chunk.find("/ObjStm") == std::string_view::npos &&
        chunk.find("/XRef") == std::string_view::npos)
        return false;
    size_t o = chunk.find(" obj");
    if (o == std::string_view::npos) return false;
    std::string_view type = TrimView(DictValue(chunk.substr(o + 4), "Type"));
    return type == "/ObjStm" || type == "/XRef";
}

constexpr uint32_t kNoFacts = UINT32_MAX;

#ifdef __SSE2__
// The pair search below at the two widths the processor may have: vectors of 16 bytes (SSE2,
// every x86-64) or 32 (AVX2). Written once on the compiler's vector types, so that the
// routine's instructions are those of the function it is inlined into.
typedef char TBytes16 __attribute__((vector_size(16)));
typedef char TBytes32 __attribute__((vector_size(32)));
template <size_t N> struct TBytesOf;
template <> struct TBytesOf<16> { using T = TBytes16; };
template <> struct TBytesOf<32> { using T = TBytes32; };

// The top bit of each byte of v (0 or -1 each), the first byte in the lowest bit.
template <size_t N, class V>
[[gnu::always_inline]] inline uint32_t TopBits(const V& v) {
    uint32_t bits = 0;
    for (size_t h = 0; h < N; h += 16) {
        __m128i half;
        std::memcpy(&half, reinterpret_cast<const char*>(&v) + h, 16);
        bits |= static_cast<uint32_t>(_mm_movemask_epi8(half)) << h;
    }
    return bits;
}

// Where the pairs "Fo", "Me", "Ca", "At", "EF" and "sp" (in any case) begin in
// data[from, size), 32 bytes
// a step in vectors of N bytes while the byte after a step is there: each handed to `found` in
// rising order. Where the search stopped.
template <size_t N, class TFound>
[[gnu::always_inline]] inline size_t FindPairs(const char* data, size_t from, size_t size,
                                               TFound&& found) {
    using V = typename TBytesOf<N>::T;
    size_t k = from;
    for (; k + 33 <= size; k += 32) {
        uint32_t bits = 0;
        for (size_t h = 0; h < 32; h += N) {
            V v, w;
            std::memcpy(&v, data + k + h, N);
            std::memcpy(&w, data + k + h + 1, N);
            const auto named = ((v == 'F') & (w == 'o')) | ((v == 'M') & (w == 'e')) |
                               ((v == 'C') & (w == 'a')) | ((v == 'A') & (w == 't')) |
                               ((v == 'E') & (w == 'F')) |
                               (((v | 0x20) == 's') & ((w | 0x20) == 'p'));
            bits |= TopBits<N>(named) << h;
        }
        for (; bits; bits &= bits - 1) found(k + static_cast<size_t>(__builtin_ctz(bits)));
    }
    return k;
}
#endif

#ifdef E3_PDF_AVX2
// The search at 32 bytes a vector, its positions appended to `hits` (the caller looks at each
// outside the wide registers' code).
[[gnu::target("avx2")]] size_t FindPairsWide(const char* data, size_t from, size_t size,
                                             std::vector<uint32_t>& hits) {
    return FindPairs<32>(data, from, size,
                         [&](size_t at) { hits.push_back(static_cast<uint32_t>(at)); });
}

// Whether the processor (and the system, for its wide registers) has AVX2: asked once, on the
// first search, after every constructor has run.
bool WidePairs() {
    static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return wide;
}
#endif

// Eight bytes of text as one word, the first in the low byte: how many of them, from the
// first, are decimal digits (0 to 8).
inline unsigned DigitsAhead(uint64_t x) {
    constexpr uint64_t high = 0xF0F0F0F0F0F0F0F0ull, three = 0x3030303030303030ull;
    // A digit's high half is 3, and stays 3 with 6 added. A carry out of a byte that is no
    // digit changes only the bytes after it.
    const uint64_t other = ((x & high) ^ three) | (((x + 0x0606060606060606ull) & high) ^ three);
    return other ? static_cast<unsigned>(__builtin_ctzll(other)) / 8 : 8;
}

// The value of the first n (1 to 8) bytes of the word, all digits.
inline uint64_t DigitsValue(uint64_t x, unsigned n) {
    // The digits moved to the top bytes, zeros before them: eight digits of the same value.
    x = (x - 0x3030303030303030ull) << (8 * (8 - n));
    x = x * 10 + (x >> 8);  // pairs
    x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
    return x;
}

// White space, then digits (at most 15) up to white space or the end: their value, `at` past
// them. False when there are no digits or something else ends them.
[[gnu::always_inline]] inline bool PlainDigits(const char* h, size_t size, size_t& at, int64_t& v) {
    while (at < size && IsPdfSpace(h[at])) ++at;
    const size_t b = at;
    if (b + 8 <= size) {
        // Eight bytes at once: fewer than eight digits are read without a loop.
        uint64_t x;
        std::memcpy(&x, h + b, 8);
        const unsigned n = DigitsAhead(x);
        if (n > 0 && n < 8) {
            v = static_cast<int64_t>(DigitsValue(x, n));
            at = b + n;
            return IsPdfSpace(h[at]);
        }
    }
    const size_t limit = std::min(size, b + 15);
    int64_t x = 0;
    for (unsigned d; at < limit && (d = static_cast<unsigned char>(h[at]) - unsigned('0')) <= 9; ++at)
        x = x * 10 + d;
    v = x;
    return at > b && (at == size || IsPdfSpace(h[at]));
}

// A table entry as writers write it ("0000012345 00000 n", its end of line taken off): its
// offset, generation and kind, as the general reading of an entry would give them. False for
// any other line, which is read the general way.
bool StandardEntry(std::string_view entry, int64_t& offset, int64_t& generation, bool& free) {
    if (entry.size() != 18 || entry[10] != ' ' || entry[16] != ' ' ||
        (entry[17] != 'n' && entry[17] != 'f'))
        return false;
    auto digits = [&](size_t from, size_t to, int64_t& v) {
        v = 0;
        for (size_t k = from; k < to; ++k) {
            const unsigned d = static_cast<unsigned char>(entry[k]) - unsigned('0');
            if (d > 9) return false;
            v = v * 10 + d;
        }
        return true;
    };
    free = entry[17] == 'f';
    return digits(0, 10, offset) && digits(11, 16, generation);
}

}  // namespace

TPDFDocument::TPDFDocument(const std::string& fileName)
    : File(fileName, TPDFFile::NoScan), FileName(fileName) {
    Load();
}

void TPDFDocument::Note(std::string message) {
    if (Notes.size() < MaxNotes) Notes.push_back(std::move(message));
}

// The page count the catalogue gives through the cross-reference; -1 when there is none.
int TPDFDocument::PageCountFromCatalog() {
    try {
        if (XRef.Empty()) return -1;
        // The keys of the dictionaries as PDF reads them (a "/Count" inside a string is none).
        std::string pages(DictValue(ObjectTextByRef(Root), "Pages"));
        std::string count = Resolve(std::string(DictValue(ObjectTextByRef(pages), "Count")));
        // A catalogue or page tree that could not be read whole (a string or a dictionary runs
        // past its end) gives no count: readers find no pages there.
        if (!DictionaryClosesAt(Root) || !DictionaryClosesAt(pages)) return -1;
        int64_t v;
        if (!ParseInt64(TrimView(count), v) || v < INT32_MIN || v > INT32_MAX) return -1;
        // Each page is an object of the file: a count beyond the objects the cross-reference
        // can name is none (pdfinfo takes it so).
        if (v > XRef.Entries().back().Number() + 1) return -1;
        return static_cast<int>(v);
    } catch (...) {
        return -1;
    }
}

int64_t TPDFDocument::MemoryBudget(int64_t fileSize) {
    return std::min(std::max<int64_t>(0, fileSize) * MaxInflateRatio, MaxFileDecoded);
}

void TPDFDocument::Load() {
    // The objects found: their headers' keys and offsets.
    int64_t objectsHeld = 0;
    auto holdObjects = [&] {
        Release(objectsHeld);
        objectsHeld = static_cast<int64_t>(File.Objects.size()) * EntryCost;
        Hold(objectsHeld);
    };
    // Where the cross-reference cannot be believed, the file is scanned as readers repair it.
    auto rebuild = [&] {
        File.ScanObjects();
        holdObjects();
        Rebuild();
    };
    if (!File.IsPDF) {
        File.ScanObjects();
        holdObjects();
        return;
    }
    bool sound = false;
    try {
        sound = FindStartXRef() && ReadTables();
    } catch (const EPDFError&) {
        sound = false;
    }
    XRef.Finish();
    FXRefReady = true;
    TablesRead = !XRef.Empty();
    FEntryFlags.assign(XRef.Size(), 0);
    // A cross-reference that reads, and whose every offset in the file holds an object header,
    // is believed: only the objects it places are read, each from its offset.
    if (sound) {
        std::vector<int64_t> offsets;
        offsets.reserve(XRef.Size());
        for (const TPDFXRef::TEntry& e : XRef.Entries())
            if (e.InUse()) offsets.push_back(e.Offset());
        // Writers mostly number the objects in the order they write them.
        if (!std::is_sorted(offsets.begin(), offsets.end())) std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        sound = File.ReadObjectsAt(offsets);
    }
    if (!sound) {
        rebuild();
    } else {
        holdObjects();
        LoadObjectStreams();
        LoadObjectTexts();
        // A table that reads but whose catalogue gives no page count: readers rebuild it too.
        if (PageCountFromCatalog() == -1) rebuild();
    }
    CheckEncryption();
    PruneObjects();
}

// Finds the last "startxref" line as a search from the end in steps of 30 bytes would: the lines
// a step would read are worked out from one pass over a tail of the file, a short one first and
// a longer one only when the short one holds no answer.
bool TPDFDocument::FindStartXRef() {
    const int64_t size = File.FileSize();
    if (size <= 30) return false;
    const int maxLength = static_cast<int>(std::to_string(size).size()) + 20;
    for (int64_t want : {int64_t(4096), int64_t(65536), int64_t(1) << 20}) {
        const int64_t tailLen = std::min<int64_t>(size, want);
        const int64_t base = size - tailLen;
        const std::string tail = File.ReadRange(base, size);
        const int64_t n = static_cast<int64_t>(tail.size());
        auto isBreak = [&](int64_t i) {
            return tail[size_t(i)] == '\r' || tail[size_t(i)] == '\n';
        };
        // Next line break at or after each position (n when none).
        std::vector<int32_t> nextBreak(size_t(n + 1), int32_t(n));
        for (int64_t i = n - 1; i >= 0; --i)
            nextBreak[size_t(i)] = isBreak(i) ? int32_t(i) : nextBreak[size_t(i + 1)];
        // The line that starts at i (after the skipped CR and LF): "startxref" as ReadLine
        // gives it?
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
        if (foundEnd >= 0) {
            File.Seek(base + foundEnd);
            std::string line;
            do {
                line = File.ReadLine(20);
            } while (line.empty() && !File.Eof());
            StartXRef = StrToInt64OrThrow(line);
            return true;
        }
        if (tailLen == size) return false;
    }
    return false;
}

// The sections from StartXRef along /Prev. False when one of them could not be read.
bool TPDFDocument::ReadTables() {
    std::unordered_set<int64_t> visited;
    int64_t offset = StartXRef;
    for (;;) {
        if (offset < 0 || offset >= File.FileSize()) return false;
        if (!visited.insert(offset).second) return true;  // a chain that comes back ends there
        // A section is mostly short: its first block only is read until it runs on.
        File.Seek(offset, 4096);
        int64_t prev = 0;
        bool hasPrev = false;
        XRef.BeginSection();
        if (File.ReadLine(4) == "xref") {
            if (!ReadTable(prev, hasPrev)) return false;
        } else if (!ReadXRefStream(offset, false, &prev, &hasPrev)) {
            return false;
        }
        ++FSectionsRead;
        if (!hasPrev) return true;
        offset = prev;
    }
}

// One classic table and its trailer, the read position just after "xref". False when the
// table or its trailer is cut short. A trailer's /XRefStm (a file that keeps both kinds of
// section) adds the entries of that stream to this section.
bool TPDFDocument::ReadTable(int64_t& prev, bool& hasPrev) {
    const int64_t size = File.FileSize();
    // Tables never overlap in a sound file; this bounds the reading of a hostile one.
    const int64_t budget = 2 * size + 65536;
    int64_t& spent = FTableBytes;
    std::string line;
    auto readLine = [&](int maxLength, std::string& l) {
        int64_t before = File.Position();
        File.ReadLine(maxLength, l);
        spent += File.Position() - before + 1;
    };
    readLine(20, line);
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
            // Room for the entries the rest of the file can hold as writers write them.
            XRef.Reserve(static_cast<size_t>(std::min(count, (size - File.Position()) / 20 + 1)));
            for (int64_t i = 0; i < count && !File.Eof(); ++i) {
                const int64_t before = File.Position();
                const std::string_view entry = File.ReadLineView(20, line);
                spent += File.Position() - before + 1;
                if (entry.empty()) continue;
                int64_t offset, generation;
                bool free;
                if (!StandardEntry(entry, offset, generation, free)) {
                    std::string_view e = TrimView(entry);
                    free = !e.empty() && e.back() == 'f';
                    offset = StrToInt64OrThrow(entry.substr(0, 10));
                    generation = entry.size() > 11
                                     ? StrToInt64Def(BeforeBlank(TrimView(entry.substr(11))), 0)
                                     : 0;
                }
                XRef.Add(first + i, free ? TPDFXRef::TKind::Free : TPDFXRef::TKind::InUse,
                         offset, generation);
                Hold(EntryCost);
                FEntriesHeld += EntryCost;
            }
        }
        readLine(256, line);
    }
    if (Trim(line) == "trailer") readLine(256, line);
    int64_t xrefStm = -1;
    for (;;) {
        if (line.find('%') != std::string::npos) {
            BlankComments(line);
            while (!line.empty() && IsBlankOrCtl(line.back())) line.pop_back();
        }
        DecodeNames(line);
        if (line.find("/Root") != std::string::npos && Root.empty())
            Root = GetValue(line, "Root", "");
        if (size_t p = line.find("/ID"); p != std::string::npos && ID.empty()) {
            size_t b = line.find('[', p);
            if (b != std::string::npos) {
                size_t e = line.find(']', b);
                ID = line.substr(b, e == std::string::npos ? std::string::npos : e - b + 1);
            }
        }
        // Only the newest trailer says whether the file is encrypted.
        if (line.find("/Encrypt") != std::string::npos && Encrypt.empty() && FSectionsRead == 0)
            Encrypt = GetValue(line, "Encrypt", "");
        if (line.find("/Info") != std::string::npos && Info.empty()) {
            // Stored only: a value its line does not hold is no reason to give up the table.
            try {
                Info = GetValue(line, "Info", "");
            } catch (const EPDFError&) {
            }
        }
        if (line.find("/Prev") != std::string::npos) {
            prev = StrToInt64Def(GetValue(line, "Prev", ""), 0);
            hasPrev = true;
        }
        if (line.find("/XRefStm") != std::string::npos)
            xrefStm = StrToInt64Def(GetValue(line, "XRefStm", ""), -1);
        if (std::string_view(" startxref xref ").find(" " + line + " ") != std::string::npos) break;
        if (File.Eof() || spent > budget) break;
        readLine(256, line);
    }
    if (xrefStm >= 0) ReadXRefStream(xrefStm, true, nullptr, nullptr);
    return true;
}

// ---------------------------------------------------------------- streams

// The stream object whose header is at the offset (with the number asked for, if any): its
// dictionary and where its data begins.
bool TPDFDocument::OpenStream(int64_t offset, TStreamObject& s) {
    static constexpr int64_t kMaxDictionary = int64_t(1) << 20;
    const int64_t size = File.FileSize();
    if (offset < 0 || offset >= size) return false;
    for (int64_t len = 512;; len *= 2) {
        // Through the line buffer while it holds the header: the stream's data mostly follows
        // in the same read, and often the next stream's header too.
        std::string_view h;
        if (!File.View(offset, offset + std::min(len, size - offset), h)) {
            FHead.resize(static_cast<size_t>(std::min(len, size - offset)));
            FHead.resize(static_cast<size_t>(std::max<int64_t>(
                0, File.ReadAt(offset, FHead.data(), static_cast<int64_t>(FHead.size())))));
            h = FHead;
        }
        // "12 0 obj"
        size_t i = SkipSpace(h, 0), e = SkipObject(h, i);
        int64_t number;
        if (!ParseInt64(h.substr(i, e - i), number) || (s.Number >= 0 && number != s.Number))
            return false;
        i = SkipSpace(h, e), e = SkipObject(h, i);
        int64_t generation;
        if (!ParseInt64(h.substr(i, e - i), generation)) return false;
        i = SkipSpace(h, e);
        if (h.substr(i, 3) != "obj") return false;
        i += 3;
        // The dictionary read as PDF (its strings may hold any keyword), then "stream".
        const size_t d0 = SkipSpace(h, i);
        const bool cut = offset + static_cast<int64_t>(h.size()) < size;
        if (h.substr(d0, 2) == "<<") {
            const size_t de = SkipObject(h, d0);
            const size_t st = SkipSpace(h, de);
            if (st + 7 <= h.size() || !cut) {
                if (h.substr(st, 6) != "stream") return false;
                s.Offset = offset;
                s.Dict.assign(h.substr(i, st - i));
                DecodeNames(s.Dict);
                s.Keys.Read(s.Dict);
                size_t d = st + 6;
                if (d < h.size() && h[d] == '\r') ++d;
                if (d < h.size() && h[d] == '\n') ++d;
                s.DataOffset = offset + static_cast<int64_t>(d);
                return true;
            }
        } else if (d0 < h.size()) {
            return false;
        }
        if (len >= kMaxDictionary || !cut) return false;
    }
}

// A stream's data with its filter and predictor undone, within the caps. `inflated` counts the
// compressed bytes read for the kind of reading this is (loading, or look-ups afterwards).
bool TPDFDocument::DecodeStream(const TStreamObject& s, TByteBuffer& out,
                                const std::string& where, int64_t& inflated, int64_t expect) {
    if (&out == &FStreamData) FLoadedStream = -1;
    out.Clear();
    // A stream that failed once fails again: it was noted then.
    if (FFailed.count(s.DataOffset)) return false;
    struct TFailure {
        std::unordered_set<int64_t>& Failed;
        int64_t At;
        bool Done = false;
        ~TFailure() {
            if (!Done) Failed.insert(At);
        }
    } failure{FFailed, s.DataOffset};
    std::string_view filter = TrimView(s.Value("Filter"));
    std::string_view parms = TrimView(s.Value("DecodeParms"));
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
    if (cap <= 0) {
        Note(where + " not decoded: the file's streams decode to more than " +
             std::to_string(MaxFileDecoded) + " bytes (the file's cap)");
        return false;
    }
    if (filters.empty()) {
        int64_t length = StreamLength(s);
        if (length < 0 || length > cap || s.DataOffset + length > File.FileSize()) {
            Note(where + " not decoded: no length that fits the caps and the file");
            return false;
        }
        out.Reserve(static_cast<size_t>(length));
        out.SetSize(static_cast<size_t>(
            std::max<int64_t>(0, File.ReadAt(s.DataOffset, out.Data(), length))));
    } else {
        // Decompression reads the file's data at most twice over, however many streams name it;
        // each stream is charged what zlib took of it.
        int64_t inputLeft = std::max<int64_t>(0, 2 * File.FileSize() - inflated);
        int64_t before = inputLeft;
        const int64_t length = std::max<int64_t>(0, StreamLength(s));
        TInflater::TResult r = FInflater.Inflate(File, s.DataOffset, cap, inputLeft, out, length,
                                                 std::max(expect, std::min(length, cap / 8) * 8));
        inflated += before - inputLeft;
        if (r != TInflater::TResult::Done) {
            const int64_t made = static_cast<int64_t>(out.Size());
            Hold(made);
            Release(made);
            // A stream stopped at its cap has done all the work it may.
            FDecoded += r == TInflater::TResult::OverCap ? cap : made;
            std::string why;
            if (r == TInflater::TResult::OverCap && cap == MaxStreamDecoded)
                why = " not decoded: it decodes to more than " + std::to_string(cap) +
                      " bytes (the cap of one stream)";
            else if (r == TInflater::TResult::OverCap)
                why = " not decoded: it decodes to more than " + std::to_string(cap) + " bytes" +
                      " (the file's cap: its streams decode to more than " +
                      std::to_string(MaxFileDecoded) + " bytes)";
            else if (r == TInflater::TResult::InputCap)
                why =
                    " not decoded: the file's compressed data would be read more than twice "
                    "over (the file's cap)";
            else
                why = " not decoded: damaged compressed data";
            Note(where + why);
            out.Clear();
            return false;
        }
    }
    FDecoded += static_cast<int64_t>(out.Size());
    int64_t predictor = DictInt(parms, "Predictor", 1);
    if (predictor != 1) {
        // The rows under a predictor are undone in place.
        size_t rows = out.Size();
        if (!Unpredict(out.Data(), rows, predictor, DictInt(parms, "Colors", 1),
                       DictInt(parms, "BitsPerComponent", 8), DictInt(parms, "Columns", 1))) {
            Note(where + " not decoded: predictor " + std::to_string(predictor) + " not read");
            out.Clear();
            return false;
        }
        out.SetSize(rows);
    }
    // The caller gives this back when it is done with the data.
    Hold(static_cast<int64_t>(out.Size()));
    failure.Done = true;
    return true;
}

// A cross-reference stream: its entries join the cross-reference as a table's would (the
// newest section wins), and, unless it only adds to a table's section (`inTable`), its
// dictionary is that section's trailer. False when there is no such stream at the offset.
bool TPDFDocument::ReadXRefStream(int64_t offset, bool inTable, int64_t* prev, bool* hasPrev) {
    TStreamObject s;
    if (!OpenStream(offset, s) || s.Value("Type") != "/XRef") return false;
    if (!inTable) {
        if (Root.empty()) Root = Trim(s.Value("Root"));
        if (ID.empty()) ID = Trim(s.Value("ID"));
        if (Encrypt.empty() && FSectionsRead == 0) Encrypt = Trim(s.Value("Encrypt"));
        if (Info.empty()) Info = Trim(s.Value("Info"));
        if (std::string_view p = s.Value("Prev"); !p.empty()) {
            *prev = StrToInt64Def(p, 0);
            *hasPrev = true;
        }
    }
    const std::string where = "PDF cross-reference stream at offset " + std::to_string(offset);
    std::vector<int64_t> w;
    for (std::string_view item : ArrayItems(s.Value("W"))) {
        int64_t v = StrToInt64Def(item, -1);
        w.push_back(v >= 0 && v <= 8 ? v : -1);
    }
    if (w.size() != 3 || std::count(w.begin(), w.end(), -1) || w[0] + w[1] + w[2] == 0) {
        Note(where + " not read: no field widths");
        return true;
    }
    std::vector<int64_t> index;
    for (std::string_view item : ArrayItems(s.Value("Index")))
        index.push_back(StrToInt64Def(item, -1));
    if (index.empty()) index = {0, s.Int("Size", 0)};
    int64_t rows = 0;
    for (size_t k = 0; k + 1 < index.size(); k += 2)
        rows += std::clamp<int64_t>(index[k + 1], 0, MaxStreamEntries);
    if (!DecodeStream(s, FStreamData, where, FInflated, rows * (w[0] + w[1] + w[2])))
        return !inTable;
    const std::string_view data = FStreamData.View();
    struct TRelease {
        TPDFDocument& Doc;
        int64_t Bytes;
        ~TRelease() { Doc.Release(Bytes); }
    } release{*this, static_cast<int64_t>(data.size())};
    const size_t row = static_cast<size_t>(w[0] + w[1] + w[2]);
    XRef.Reserve(data.size() / row);
    size_t pos = 0;
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(data.data());
    // A field of 0 to 8 bytes, high byte first.
    auto field = [&](size_t at, int64_t width, uint64_t def) -> uint64_t {
        const unsigned char* b = bytes + at;
        uint64_t v = 0;
        switch (width) {
            case 0: return def;
            case 8: v = *b++; [[fallthrough]];
            case 7: v = (v << 8) | *b++; [[fallthrough]];
            case 6: v = (v << 8) | *b++; [[fallthrough]];
            case 5: v = (v << 8) | *b++; [[fallthrough]];
            case 4: v = (v << 8) | *b++; [[fallthrough]];
            case 3: v = (v << 8) | *b++; [[fallthrough]];
            case 2: v = (v << 8) | *b++; [[fallthrough]];
            default: return (v << 8) | *b;
        }
    };
    const size_t at2 = static_cast<size_t>(w[0]), at3 = static_cast<size_t>(w[0] + w[1]);
    // Every object takes some bytes of the file, even compressed in an object stream: a file
    // whose streams list far more objects than its size holds gets no more entries than that.
    const int64_t maxEntries =
        std::min(MaxStreamEntries, MinStreamEntries + File.FileSize() / BytesPerEntry);
    const int64_t heldLimit = 2 * MemoryBudget(File.FileSize()) + MinStreamEntries * EntryCost;
    for (size_t k = 0; k + 1 < index.size(); k += 2) {
        int64_t first = index[k], count = index[k + 1];
        if (first < 0 || first > INT32_MAX || count < 0) {
            Note(where + ": invalid subsection");
            return true;
        }
        const int64_t rows = std::min<int64_t>(count, static_cast<int64_t>((data.size() - pos) / row));
        for (int64_t i = 0; i < rows;) {
            if (FStreamEntries >= maxEntries) {
                Note(where + ": more than " + std::to_string(maxEntries) +
                     " entries in the file's cross-reference streams");
                return true;
            }
            // Past the first MinStreamEntries, entries are held only within the file's budget.
            if (FHeld + EntryCost > heldLimit) {
                Note(where + ": its entries would hold more than a file of " +
                     std::to_string(File.FileSize()) + " bytes may make the reader hold");
                return true;
            }
            // The rows that reach neither cap, whatever they hold (each entry taken holds
            // EntryCost more), are read without asking; the one after them asks again.
            const int64_t batch = std::min({rows - i, maxEntries - FStreamEntries,
                                            (heldLimit - FHeld) / EntryCost});
            int64_t taken = 0;
            for (const int64_t end = i + batch; i < end; ++i, pos += row) {
                const int64_t n = first + i;
                const uint64_t type = field(pos, w[0], 1);
                if (type > 2) continue;
                ++taken;
                const uint64_t f2 = field(pos + at2, w[1], 0), f3 = field(pos + at3, w[2], 0);
                const int64_t f2v = static_cast<int64_t>(std::min<uint64_t>(f2, INT64_MAX));
                const int64_t f3v = static_cast<int64_t>(std::min<uint64_t>(f3, INT64_MAX));
                if (type == 2)
                    XRef.Add(n, TPDFXRef::TKind::Compressed, f2v, f3v, inTable);
                else
                    XRef.Add(n, type == 0 ? TPDFXRef::TKind::Free : TPDFXRef::TKind::InUse,
                             std::min<int64_t>(f2v, 9999999999), std::min<int64_t>(f3v, 99999),
                             inTable);
            }
            FStreamEntries += batch;
            Hold(taken * EntryCost);
            FEntriesHeld += taken * EntryCost;
        }
    }
    return true;
}

// ---------------------------------------------------------------- object streams

void TPDFDocument::TObjStmIndex::Parse(std::string_view data, int64_t count, int64_t first) {
    Data = data;
    First = first;
    Pairs.clear();
    Starts.clear();
    ByNumber.clear();
    std::string_view header = data.substr(0, std::min(data.size(), static_cast<size_t>(first)));
    Pairs.reserve(static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(header.size()) / 4 + 1)));
    // Pairs of plain digits between blanks are read at once; anything else the long way.
    size_t i = 0;
    const char* const h = header.data();
    const size_t size = header.size();
    while (static_cast<int64_t>(Pairs.size()) < count) {
        size_t at = i;
        int64_t number, off;
        if (!PlainDigits(h, size, at, number) || !PlainDigits(h, size, at, off)) break;
        Pairs.emplace_back(number, off);
        i = at;
    }
    while (static_cast<int64_t>(Pairs.size()) < count) {
        size_t a = SkipSpace(header, i), ae = SkipObject(header, a);
        size_t b = SkipSpace(header, ae), be = SkipObject(header, b);
        int64_t number, off;
        if (!ParseInt64(header.substr(a, ae - a), number) ||
            !ParseInt64(header.substr(b, be - b), off) || off < 0)
            break;
        Pairs.emplace_back(number, off);
        i = be;
    }
    Starts.reserve(Pairs.size());
    for (const auto& p : Pairs) Starts.push_back(p.second);
    // Writers list the objects in the order of their offsets.
    if (!std::is_sorted(Starts.begin(), Starts.end())) std::sort(Starts.begin(), Starts.end());
    Starts.erase(std::unique(Starts.begin(), Starts.end()), Starts.end());
    Bounds.clear();
    Words.clear();
}

size_t TPDFDocument::TObjStmIndex::SearchText(int64_t offset) const {
    return static_cast<size_t>(std::lower_bound(Starts.begin(), Starts.end(), offset) -
                               Starts.begin());
}

void TPDFDocument::TObjStmIndex::FindWords() {
    const size_t n = Starts.size(), size = Data.size();
    Bounds.resize(n + 1);
    for (size_t t = 0; t < n; ++t) {
        const int64_t o = Starts[t];
        Bounds[t] = o > static_cast<int64_t>(size) || First > static_cast<int64_t>(size)
                        ? size
                        : static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), First + o));
    }
    Bounds[n] = size;
    Words.assign(n, 0);
    if (n == 0) return;
    const char* const data = Data.data();
    // "Font", "MediaBox", "Catalog", the tail of "FileSpec" in any case, "/EF" and
    // "FileAttachment" (by "At") are found in one pass by their first two letters ("sp" in any
    // case), which the texts of object streams seldom hold otherwise, and escapes in names ("#"
    // and two hexadecimal digits) by a search of their own;
    // each word's occurrences come in rising order, and mark the region that holds them whole.
    struct TCursor {
        size_t T = 0;
    } fonts, catalogs, boxes, fileSpecs, escapes;
    auto mark = [&](TCursor& c, size_t at, size_t length, uint8_t word) {
        size_t& t = c.T;
        while (t < n && Bounds[t + 1] <= at) ++t;
        if (t < n && Bounds[t] <= at && at + length <= Bounds[t + 1]) Words[t] |= word;
    };
    // Words compared as whole machine words (the bytes of a text in memory order).
    auto word32 = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, data + at, 4);
        return w;
    };
    auto text32 = [](const char (&t)[5]) {
        uint32_t w;
        std::memcpy(&w, t, 4);
        return w;
    };
    const uint32_t font = text32("Font"), file = text32("File"), media = text32("Medi"),
                   aBox = text32("aBox"), cata = text32("Cata"), alog = text32("alog"),
                   specTail = text32("spec"), lowerCase = 0x20202020;
    auto hex = [&](size_t k) { return k < size && std::isxdigit(static_cast<unsigned char>(data[k])); };
    // The word that may begin at k, whose first two letters are there.
    auto at = [&](size_t k) {
        switch (data[k]) {
            case 'A':
                // "FileAttachment", by the letters of its second word.
                if (k >= 4 && k + 10 <= size && std::memcmp(data + k - 4, "FileAttachment", 14) == 0)
                    mark(fileSpecs, k - 4, 14, WordFileSpecTail);
                return;
            case 'F':
                if (k + 4 > size || word32(k) != font) return;
                mark(fonts, k, 4, WordFont);
                if (k + 8 <= size && word32(k + 4) == file) mark(fonts, k, 8, WordFontFile);
                return;
            case 'E':
                if (k > 0 && data[k - 1] == '/') mark(fileSpecs, k, 2, WordFileSpecTail);
                return;

            case 'M':
                if (k + 8 <= size && word32(k) == media && word32(k + 4) == aBox)
                    mark(boxes, k, 8, WordMediaBox);
                return;
            case 'C':
                if (k + 7 <= size && word32(k) == cata && word32(k + 3) == alog)
                    mark(catalogs, k, 7, WordCatalog);
                return;
            default:  // s or S
                // The case bit makes only "S" and "s" an "s", and so on for each letter.
                if (k + 4 <= size && (word32(k) | lowerCase) == specTail)
                    mark(fileSpecs, k, 4, WordFileSpecTail);
                return;
        }
    };
    auto pair = [](char a, char b) {
        return (a == 'F' && b == 'o') || (a == 'M' && b == 'e') || (a == 'C' && b == 'a') ||
               (a == 'A' && b == 't') || (a == 'E' && b == 'F') ||
               ((a | 0x20) == 's' && (b | 0x20) == 'p');
    };
    size_t k = Bounds[0];
#ifdef E3_PDF_AVX2
    // Decoded data is capped far below 4 GiB: its positions fit the hits.
    if (size <= UINT32_MAX && WidePairs()) {
        Hits.clear();
        k = FindPairsWide(data, k, size, Hits);
        for (const uint32_t h : Hits) at(h);
    }
#endif
#ifdef __SSE2__
    k = FindPairs<16>(data, k, size, at);
#endif
    for (; k + 1 < size; ++k)
        if (pair(data[k], data[k + 1])) at(k);
    // Escapes, which most streams hold none of, by a search of their own.
    for (const char* h = static_cast<const char*>(std::memchr(data + Bounds[0], '#', size - Bounds[0]));
         h; h = static_cast<const char*>(std::memchr(h + 1, '#', static_cast<size_t>(data + size - h - 1)))) {
        const size_t at = static_cast<size_t>(h - data);
        if (hex(at + 1) && hex(at + 2)) mark(escapes, at, 3, WordEscape);
    }
}

int64_t TPDFDocument::TObjStmIndex::Search(int64_t n) {
    if (ByNumber.empty() && !Pairs.empty()) {
        ByNumber.reserve(Pairs.size());
        for (size_t i = 0; i < Pairs.size(); ++i)
            ByNumber.emplace_back(Pairs[i].first, static_cast<uint32_t>(i));
        // The first pair of a number is the one found.
        std::stable_sort(ByNumber.begin(), ByNumber.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    auto it = std::lower_bound(ByNumber.begin(), ByNumber.end(), n,
                               [](const auto& p, int64_t v) { return p.first < v; });
    return it != ByNumber.end() && it->first == n ? it->second : -1;
}

std::string_view TPDFDocument::TObjStmIndex::Text(int64_t off) const {
    std::string_view region = Region(off);
    return region.substr(0, SkipObject(region, 0));
}

std::string_view TPDFDocument::TObjStmIndex::Region(int64_t off) const {
    const int64_t size = static_cast<int64_t>(Data.size());
    auto at = [&](int64_t o) {
        return o > size || First > size ? size : std::min(size, First + o);
    };
    auto next = std::upper_bound(Starts.begin(), Starts.end(), off);
    int64_t from = at(off), to = next == Starts.end() ? size : at(*next);
    return Data.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

// The object stream `number` at the offset: its dictionary, object count and first offset.
bool TPDFDocument::OpenObjectStream(int64_t number, int64_t offset, TStreamObject& s,
                                    int64_t& count, int64_t& first, const std::string& where) {
    s.Number = number;
    if (!OpenStream(offset, s) || s.Value("Type") != "/ObjStm") {
        Note(where + " is no object stream");
        return false;
    }
    count = s.Int("N", -1);
    first = s.Int("First", -1);
    if (count < 0 || count > MaxObjectsPerStream || first < 0) {
        Note(where + " not read: " +
             (count > MaxObjectsPerStream
                  ? "more than " + std::to_string(MaxObjectsPerStream) + " objects"
                  : std::string("no object count or first offset")));
        return false;
    }
    if (!Encrypt.empty()) {
        // An encrypted file's streams are encrypted too: zlib would read noise.
        Note(where + " at offset " + std::to_string(s.Offset) +
             " not decoded: the file is encrypted (/Encrypt " + Encrypt.substr(0, 32) + ")");
        return false;
    }
    return true;
}

// Decodes every object stream the cross-reference names, once each and by number, and takes
// what the rules ask of each of its texts, once for each text however many objects lead to it.
// A stream's objects are found through its own header: each pair whose entry places it there.
void TPDFDocument::LoadObjectStreams() {
    const auto& entries = XRef.Entries();
    // The streams named, each once: entries in number order mostly name one stream in a row.
    std::vector<int64_t> streams;
    for (const auto& e : entries)
        if (e.Compressed() && (streams.empty() || streams.back() != e.Stream()))
            streams.push_back(e.Stream());
    std::sort(streams.begin(), streams.end());
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
    const int64_t streamsBytes = static_cast<int64_t>(streams.capacity() * sizeof(int64_t));
    Hold(streamsBytes);
    TObjStmIndex& index = FLoadedIndex;
    // Per distinct text of the stream being read: its flags and font facts, once read.
    // (A text read has EntryHasText among its flags: flags 0 is a text not read yet.)
    std::vector<std::pair<uint8_t, uint32_t>> textFacts;
    std::vector<TObjectRef> textFontFiles;  // and the font file each names
    for (const int64_t stream : streams) {
        const std::string where = "PDF object stream " + std::to_string(stream);
        const TPDFXRef::TEntry* entry = XRef.Find(stream);
        if (!entry || !entry->InUse()) {
            Note(where + (entry && entry->Compressed() ? " lies in an object stream itself"
                                                       : " is not in the cross-reference"));
            FUnreadStreams.push_back(stream);
            continue;
        }
        TStreamObject s;
        int64_t count, first;
        if (!OpenObjectStream(stream, entry->Offset(), s, count, first, where) ||
            !DecodeStream(s, FStreamData, where + " at offset " + std::to_string(s.Offset),
                          FInflated)) {
            FUnreadStreams.push_back(stream);
            continue;
        }
        const int64_t size = static_cast<int64_t>(FStreamData.Size());
        index.Parse(FStreamData.View(), count, first);
        index.FindWords();
        FLoadedStream = stream;
        // The header's pairs, their offsets and the facts of each: while they live.
        const int64_t work = static_cast<int64_t>(index.Pairs.size()) * 3 * EntryCost;
        Hold(work);
        textFacts.assign(index.Starts.size(), {0, kNoFacts});
        // Each text's font file is set when the text is read, before it is asked for.
        if (textFontFiles.size() < index.Starts.size()) textFontFiles.resize(index.Starts.size());
        size_t hint = 0, textHint = 0;
        for (size_t p = 0; p < index.Pairs.size(); ++p) {
            const TPDFXRef::TEntry* e = XRef.Find(index.Pairs[p].first, hint);
            if (!e || !e->Compressed() || e->Stream() != stream) continue;
            // The pair the entry's index names, or else the first of its number: each entry once.
            if (index.Find(e->Number(), e->Index()) != static_cast<int64_t>(p)) continue;
            const int64_t off = index.Pairs[p].second;
            const size_t t = textHint = index.TextIndex(off, textHint);
            if (textFacts[t].first == 0) {
                // What the rules look for is first looked for in the whole region, and only
                // where some of it is there is the object's own text bounded and read.
                const uint8_t words = index.Words[t];
                // A text with an escaped name may hold any of the words once its names are read.
                const bool escaped = words & TObjStmIndex::WordEscape;
                const uint8_t any = escaped ? 0xFF : words;
                const bool font = any & TObjStmIndex::WordFont;
                const bool catalog = any & TObjStmIndex::WordCatalog;
                const bool fileSpec = !FCompressedFileSpec && (any & TObjStmIndex::WordFileSpecTail);
                const bool box = FCompressedBoxesFit && (any & TObjStmIndex::WordMediaBox);
                uint8_t flags = EntryHasText;
                uint32_t facts = kNoFacts;
                TObjectRef fontFile;
                if (font || catalog || fileSpec || box) {
                    const std::string_view region = index.RegionOf(t);
                    // The object's own text is bounded only where the region shows something:
                    // what the region lacks, the text it begins with lacks too.
                    std::string_view text;
                    bool bounded = false;
                    auto own = [&] {
                        if (!bounded) {
                            text = region.substr(0, SkipObject(region, 0));
                            if (escaped) {
                                FEscapedText.assign(text);
                                DecodeNames(FEscapedText);
                                text = FEscapedText;
                            }
                        }
                        bounded = true;
                        return text;
                    };
                    if ((any & TObjStmIndex::WordFontFile) &&
                        (fontFile = FontFileOf(own())).Number >= 0)
                        flags |= EntryFontFile;
                    if (catalog && own().find("Catalog") != std::string_view::npos) {
                        try {
                            if (IsValue(text, "Type", "Catalog")) flags |= EntryCatalog;
                        } catch (const EPDFError&) {
                        }
                    }
                    if (font) {
                        bool maybe = true;
                        try {
                            maybe = escaped || IsValue(region, "Type", "Font");
                        } catch (const EPDFError&) {
                        }
                        if (maybe) {
                            TPDFFontEntry f = ReadFontEntry(own());
                            if (f.IsFont) facts = AddFontFacts(f);
                        }
                        // The region: what the text lacks, it lacks too (bounding the text
                        // would read it once more).
                        NoteFontResources(escaped ? own() : region);
                    }
                    if (fileSpec && TFileSpecMatch::In(own())) FCompressedFileSpec = true;
                    if (box) {
                        // Boxes that all fit, none by reference: so in the text too.
                        FBoxReferences.clear();
                        FBoxTexts.clear();
                        if ((escaped || !BoxesFit(region, &FBoxReferences, &FBoxTexts) ||
                             !FBoxReferences.empty() || !FBoxTexts.empty()) &&
                            !BoxesFit(own(), &FCompressedBoxReferences, &FCompressedReferringBoxes))
                            FCompressedBoxesFit = false;
                    }
                }
                textFacts[t] = {flags, facts};
                textFontFiles[t] = fontFile;
            }
            FEntryFlags[XRef.Index(e)] = textFacts[t].first;
            if (textFacts[t].first & EntryFontFile) {
                FCompressedFontFiles.emplace(static_cast<uint32_t>(XRef.Index(e)), textFontFiles[t]);
                Hold(EntryCost);
            }
            if (textFacts[t].second != kNoFacts) {
                FontEntries.emplace_back(e->Number(), textFacts[t].second);
                Hold(EntryCost);
            }
        }
        Release(work);
        Release(size);
    }
    Release(streamsBytes);
}

// The font facts of the objects the cross-reference puts in the file itself, each text read
// once (only its dictionary: the part between the header and "stream" or "endobj").
void TPDFDocument::LoadObjectTexts() {
    static constexpr int64_t kMaxChunk = 65536;
    std::vector<uint32_t> byObject;  // by scanned object: its facts, once read
    size_t hint = 0;
    for (const TPDFXRef::TEntry& e : XRef.Entries()) {
        if (!e.InUse()) continue;
        const TPDFObject* o = File.ObjectAt(e.Offset(), hint);
        if (!o || !o->MayHave(TPDFObject::MarkFont)) continue;
        if (byObject.empty()) {
            byObject.assign(File.Objects.size(), kNoFacts - 1);
            Hold(static_cast<int64_t>(byObject.size() * sizeof(uint32_t)));
        }
        // One font for each object of the file, under the number its header carries, however
        // many entries lead to it.
        uint32_t& facts = byObject[static_cast<size_t>(o - File.Objects.data())];
        if (facts != kNoFacts - 1) continue;
        facts = kNoFacts;
        const bool whole = o->TextTo <= o->Offset + kMaxChunk;
        File.ReadRange(o->Offset, std::min(o->TextTo, o->Offset + kMaxChunk), FText);
        BlankComments(FText);
        DecodeNames(FText);
        if (IsContainer(FText)) continue;
        const std::string_view text =
            std::string_view(FText).substr(std::min<size_t>(o->TextShift, FText.size()));
        // A page box under an escaped name, which the rule on the raw file does not read.
        if (o->Has(TPDFObject::MarkEscape) && FCompressedBoxesFit &&
            !BoxesFit(text, &FCompressedBoxReferences, &FCompressedReferringBoxes))
            FCompressedBoxesFit = false;
        NoteFontResources(text);
        TPDFFontEntry f = ReadFontEntry(text, whole);
        if (!f.IsFont) continue;
        facts = AddFontFacts(f);
        FontEntries.emplace_back(StrToInt64Def(BeforeBlank(FText), 0), facts);
        Hold(EntryCost);
    }
    Release(static_cast<int64_t>(byObject.size() * sizeof(uint32_t)));
    std::sort(FontEntries.begin(), FontEntries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

void TPDFDocument::NoteFontResources(std::string_view text) {
    const size_t before = FUsedFonts.size() + FFontDictionaries.size();
    FontResources(text, FUsedFonts, FFontDictionaries);
    // Pages mostly name the same few fonts: each is kept once, the list made unique whenever it
    // has grown by a few hundred.
    for (auto* list : {&FUsedFonts, &FFontDictionaries}) {
        size_t& kept = list == &FUsedFonts ? FUsedFontsKept : FFontDictionariesKept;
        if (list->size() < kept + 256) continue;
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
        kept = list->size();
    }
    const auto after = static_cast<int64_t>(FUsedFonts.size() + FFontDictionaries.size());
    Hold((after - static_cast<int64_t>(before)) * static_cast<int64_t>(sizeof(int64_t)));
}

std::string TPDFDocument::RawObjectText(int64_t number) {
    std::string text;
    const TPDFXRef::TEntry* e = XRef.Find(number);
    if (!e) return text;
    if (e->Compressed()) {
        text.assign(CompressedText(*e));
    } else if (const TPDFObject* o = e->InUse() ? File.ObjectAt(e->Offset()) : nullptr) {
        if (o->TextTo - o->TextFrom() > TPDFFile::MaxTextLength) return text;
        File.ReadRange(o->TextFrom(), o->TextTo, text);
    }
    BlankComments(text);
    DecodeNames(text);
    return text;
}

void TPDFDocument::ReadFontsByUse() {
    if (FFontsByUseRead) return;
    FFontsByUseRead = true;
    auto unique = [](std::vector<int64_t>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    // The dictionaries of fonts that resources name by reference: their values are fonts.
    unique(FFontDictionaries);
    for (const int64_t n : FFontDictionaries) {
        const std::string text = RawObjectText(n);
        if (DictionaryCloses(text)) NoteFontResources("/Font " + text);
    }
    // The fonts not found by their /Type, then the descendants of the composite ones among them.
    std::vector<int64_t> todo = std::move(FUsedFonts);
    FUsedFonts.clear();
    auto descendantsOf = [&](const TPDFFontEntry& f, std::vector<int64_t>& out) {
        if (!f.HasDescendants || f.DescendantsFail) return;
        try {
            std::string items = IsReference(f.Descendants) ? Resolve(f.Descendants) : f.Descendants;
            if (TrimView(items).substr(0, 1) != "[") items = "[" + items + "]";
            References(items, out);
        } catch (const EPDFError&) {
        }
    };
    // The descendants of the composite fonts found by their /Type are fonts by use too.
    for (const auto& [number, index] : FontEntries) descendantsOf(FontFacts[index], todo);
    auto byNumber = [](const auto& a, const auto& b) { return a.first < b.first; };
    for (int round = 0; round < 2 && !todo.empty(); ++round) {
        unique(todo);
        std::vector<int64_t> descendants;
        std::vector<std::pair<int64_t, uint32_t>> added;
        for (const int64_t n : todo) {
            auto known = std::lower_bound(FontEntries.begin(), FontEntries.end(), n,
                                          [](const auto& a, int64_t b) { return a.first < b; });
            if (known != FontEntries.end() && known->first == n) continue;
            // A font readers read: a dictionary that closes.
            const std::string text = RawObjectText(n);
            if (!DictionaryCloses(text)) continue;
            TPDFFontEntry f = ReadFontEntry(text, true, true);
            if (!f.IsFont) continue;
            descendantsOf(f, descendants);
            added.emplace_back(n, AddFontFacts(f));
            Hold(EntryCost);
        }
        FontEntries.insert(FontEntries.end(), added.begin(), added.end());
        std::stable_sort(FontEntries.begin(), FontEntries.end(), byNumber);
        todo = std::move(descendants);
    }
}

uint32_t TPDFDocument::AddFontFacts(const TPDFFontEntry& facts) {
    Hold(EntryCost + static_cast<int64_t>(facts.Subtype.size() + facts.BaseFont.size() +
                                          facts.Descriptor.size() + facts.Descendants.size()));
    FontFacts.push_back(facts);
    return static_cast<uint32_t>(FontFacts.size() - 1);
}

// ---------------------------------------------------------------- rebuilding

void TPDFDocument::ResetFacts() {
    for (const TPDFFontEntry& f : FontFacts)
        Release(EntryCost + static_cast<int64_t>(f.Subtype.size() + f.BaseFont.size() +
                                                 f.Descriptor.size() + f.Descendants.size()));
    Release(static_cast<int64_t>(FontEntries.size()) * EntryCost);
    FontFacts.clear();
    FontEntries.clear();
    Release(static_cast<int64_t>(FCompressedFontFiles.size() + FPlainFontFiles.size()) * EntryCost);
    FCompressedFontFiles.clear();
    FPlainFontFiles.clear();
    FCompressedFileSpec = false;
    FCompressedBoxesFit = true;
    FCompressedBoxReferences.clear();
    FCompressedReferringBoxes.clear();
    Release(static_cast<int64_t>((FUsedFonts.size() + FFontDictionaries.size()) * sizeof(int64_t)));
    FUsedFonts.clear();
    FFontDictionaries.clear();
    FUsedFontsKept = FFontDictionariesKept = 0;
    FFontsByUseRead = false;
    FUnreadStreams.clear();
    FLookupStream = -1;
}

std::vector<TPDFDocument::TTrailer> TPDFDocument::FindTrailers() {
    static constexpr int64_t kShortTrailer = 4096, kMaxTrailer = 65536;
    // What the dictionaries may make the reading read, all together: a file of many trailers
    // or cross-reference streams is read at most about twice over. The newest are read first,
    // and only the last that is sound is taken.
    int64_t budget = 2 * File.FileSize() + kMaxTrailer;
    // Read directly: backwards, the line buffer would be filled again for each.
    auto read = [&](int64_t from, int64_t to) {
        FText.resize(static_cast<size_t>(std::max<int64_t>(0, to - from)));
        FText.resize(static_cast<size_t>(
            std::max<int64_t>(0, File.ReadAt(from, FText.data(), static_cast<int64_t>(FText.size())))));
        budget -= to - from;
    };
    std::vector<std::pair<int64_t, TTrailer>> found;
    auto take = [&](int64_t at, std::string_view dict) {
        TTrailer t;
        t.RootRef = Trim(DictValue(dict, "Root"));
        if (!IsReference(t.RootRef, &t.Root)) return;
        t.Encrypt = Trim(DictValue(dict, "Encrypt"));
        t.ID = Trim(DictValue(dict, "ID"));
        t.Info = Trim(DictValue(dict, "Info"));
        found.emplace_back(at, std::move(t));
    };
    for (auto at = File.Trailers.rbegin(); at != File.Trailers.rend() && budget > 0; ++at) {
        // Most trailers are short: a longer read only where the first one does not hold it.
        for (int64_t length = kShortTrailer;; length = kMaxTrailer) {
            const int64_t from = *at + 7, to = std::min(File.FileSize(), from + length);
            read(from, to);
            BlankComments(FText);
            DecodeNames(FText);
            const size_t i = SkipSpace(FText, 0);
            if (FText.compare(i, 2, "<<") != 0) break;
            if (ContainerCloses(FText, i)) {
                take(*at, std::string_view(FText).substr(i, SkipObject(FText, i) - i));
                break;
            }
            // A dictionary the end of the file cuts gives the keys read before the cut, as
            // pdfinfo and mutool read it.
            if (to == File.FileSize()) {
                take(*at, std::string_view(FText).substr(i));
                break;
            }
            if (length == kMaxTrailer) break;
        }
    }
    // A cross-reference stream's dictionary is its section's trailer: the scanned text of an
    // object marked so, a dictionary that closes, the keyword "stream" after it.
    for (auto o = File.Objects.rbegin(); o != File.Objects.rend() && budget > 0; ++o) {
        if (!o->MayHave(TPDFObject::MarkXRef) || o->Number < 0 || o->TextTo - o->TextFrom() > kMaxTrailer)
            continue;
        read(o->TextFrom(), std::min(File.FileSize(), o->TextTo + 6));
        if (FText.size() < 6 || FText.compare(FText.size() - 6, 6, "stream") != 0) continue;
        FText.resize(FText.size() - 6);
        BlankComments(FText);
        DecodeNames(FText);
        if (DictionaryCloses(FText) && TrimView(DictValue(FText, "Type")) == "/XRef")
            take(o->Offset, FText);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TTrailer> trailers;
    trailers.reserve(found.size());
    for (auto& f : found) trailers.push_back(std::move(f.second));
    return trailers;
}

// The cross-reference as readers rebuild it: every scanned object with a number and a
// generation, the later of two with one number winning (as an update's would); then the
// objects the object streams among them hold, where no object of the file has their number.
// The trailer is the last one the file has that reads whole and whose /Root names an object
// of the file; it gives the catalogue, the encryption dictionary, the ID and the /Info. Without
// one, readers find no /Root.
void TPDFDocument::Rebuild() {
    Rebuilt = true;
    ResetFacts();
    const std::vector<TTrailer> trailers = FindTrailers();
    Root.clear();
    ID.clear();
    Info.clear();
    // Until the cross-reference tells which /Root is there: the last trailer's, so that the
    // object streams of an encrypted file are not decoded.
    Encrypt = trailers.empty() ? std::string() : trailers.back().Encrypt;
    Release(FEntriesHeld);
    FEntriesHeld = 0;
    XRef.Clear();
    FXRefReady = false;
    // Decoding starts again: what the table's reading spent is not this reading's.
    FDecoded = 0;
    FInflated = 0;
    FLookupStream = -1;
    XRef.BeginSection();
    for (auto o = File.Objects.rbegin(); o != File.Objects.rend(); ++o) {
        if (o->Number < 0 || o->Generation < 0) continue;
        XRef.Add(o->Number, TPDFXRef::TKind::InUse, o->Offset, o->Generation);
    }
    XRef.BeginSection();
    TObjStmIndex index;
    for (auto o = File.Objects.rbegin(); o != File.Objects.rend(); ++o) {
        if (!o->MayHave(TPDFObject::MarkObjStm) || o->Number < 0) continue;
        const std::string where = "PDF object stream " + std::to_string(o->Number);
        TStreamObject s;
        int64_t count, first;
        if (!OpenObjectStream(o->Number, o->Offset, s, count, first, where)) continue;
        if (!DecodeAgain(s, FStreamData, where + " at offset " + std::to_string(s.Offset)))
            continue;
        index.Parse(FStreamData.View(), count, first);
        for (size_t i = 0; i < index.Pairs.size(); ++i)
            XRef.Add(index.Pairs[i].first, TPDFXRef::TKind::Compressed, o->Number,
                     static_cast<int64_t>(i));
        Release(static_cast<int64_t>(FStreamData.Size()));
    }
    XRef.Finish();
    FXRefReady = true;
    FEntriesHeld = static_cast<int64_t>(XRef.Size()) * EntryCost;
    Hold(FEntriesHeld);
    FEntryFlags.assign(XRef.Size(), 0);
    LoadObjectStreams();
    LoadObjectTexts();
    // As readers repair a file: the first trailer whose /Root is there, replaced by a later one
    // only where that names another catalogue (an update that keeps the catalogue keeps the
    // first trailer, its encryption dictionary with it).
    const TTrailer* kept = nullptr;
    for (const TTrailer& t : trailers) {
        const TPDFXRef::TEntry* e = XRef.Find(t.Root);
        if (!e || !(e->InUse() || e->Compressed())) continue;
        if (!kept || t.Root != kept->Root) kept = &t;
    }
    if (kept) {
        Root = kept->RootRef;
        Encrypt = kept->Encrypt;
        ID = kept->ID;
        Info = kept->Info;
        return;
    }
    RootLost = true;
    ChooseRoot();
}

void TPDFDocument::ChooseRoot() {
    auto isCatalog = [&](const std::string& ref) {
        try {
            return !ref.empty() && IsValue(ObjectTextByRef(ref), "Type", "Catalog");
        } catch (const EPDFError&) {
            return false;
        }
    };
    if (isCatalog(Root)) return;
    // The last catalogue of the file, or else the one of the object streams with the highest
    // number.
    for (auto o = File.Objects.rbegin(); o != File.Objects.rend(); ++o) {
        if (!o->MayHave(TPDFObject::MarkCatalog) || o->Number < 0) continue;
        const TPDFXRef::TEntry* e = XRef.Find(o->Number);
        if (!e || !e->InUse() || e->Offset() != o->Offset) continue;
        std::string ref = std::to_string(o->Number) + " 0 R";
        if (isCatalog(ref)) {
            Root = ref;
            return;
        }
    }
    const auto& entries = XRef.Entries();
    for (size_t i = entries.size(); i-- > 0;)
        if (FEntryFlags[i] & EntryCatalog) {
            Root = std::to_string(entries[i].Number()) + " 0 R";
            return;
        }
}

void TPDFDocument::PruneObjects() {
    FScannedByNumber = {};
    if (XRef.Empty()) return;
    std::vector<int64_t> offsets;
    offsets.reserve(XRef.Size());
    for (const TPDFXRef::TEntry& e : XRef.Entries())
        if (!e.Compressed()) offsets.push_back(e.Offset());
    if (!std::is_sorted(offsets.begin(), offsets.end())) std::sort(offsets.begin(), offsets.end());
    // Both in rising order: one walk over the two.
    auto next = offsets.begin();
    std::erase_if(File.Objects, [&](const TPDFObject& o) {
        while (next != offsets.end() && *next < o.Offset) ++next;
        return next == offsets.end() || *next != o.Offset;
    });
}

// ---------------------------------------------------------------- look-ups

bool TPDFDocument::DecodeAgain(const TStreamObject& s, TByteBuffer& out, const std::string& where) {
    std::swap(FDecoded, FLookupDecoded);
    bool ok = DecodeStream(s, out, where, FLookupInflated);
    std::swap(FDecoded, FLookupDecoded);
    return ok;
}

// The text of an object in an object stream, decoded again (the stream read last is kept).
std::string_view TPDFDocument::CompressedText(const TPDFXRef::TEntry& entry) {
    if (!(FEntryFlags[XRef.Index(&entry)] & EntryHasText)) return {};
    const int64_t stream = entry.Stream();
    if (stream == FLoadedStream) {
        const int64_t i = FLoadedIndex.Find(entry.Number(), entry.Index());
        return i < 0 ? std::string_view()
                     : FLoadedIndex.Text(FLoadedIndex.Pairs[static_cast<size_t>(i)].second);
    }
    if (FLookupStream != stream) {
        FLookupStream = -1;
        const TPDFXRef::TEntry* se = XRef.Find(stream);
        if (!se || !se->InUse()) return {};
        const std::string where = "PDF object stream " + std::to_string(stream);
        TStreamObject s;
        int64_t count, first;
        if (!OpenObjectStream(stream, se->Offset(), s, count, first, where)) return {};
        if (!DecodeAgain(s, FLookupData, where + " at offset " + std::to_string(s.Offset)))
            return {};
        Release(static_cast<int64_t>(FLookupData.Size()));
        FLookupIndex.Parse(FLookupData.View(), count, first);
        FLookupStream = stream;
    }
    const int64_t i = FLookupIndex.Find(entry.Number(), entry.Index());
    if (i < 0) return {};
    return FLookupIndex.Text(FLookupIndex.Pairs[static_cast<size_t>(i)].second);
}

std::string TPDFDocument::ObjectTextByRef(const std::string& reference) {
    int64_t n = StrToInt64OrThrow(BeforeBlank(TrimView(reference)));
    const TPDFXRef::TEntry* e = XRef.Find(n);
    if (!e) throw EPDFError("List index out of bounds");
    if (e->Compressed()) return DictionaryText(CompressedText(*e), false);
    const TPDFObject* o = File.ObjectAt(e->Offset());
    return o ? File.ObjectText(*o) : std::string();
}

TObjectRef TPDFDocument::DescriptorFontFile(const std::string& reference) {
    static constexpr int64_t kMaxDescriptor = int64_t(8) << 20;
    int64_t n = StrToInt64OrThrow(BeforeBlank(TrimView(reference)));
    const TPDFXRef::TEntry* e = XRef.Find(n);
    if (!e) throw EPDFError("List index out of bounds");
    TObjectRef fontFile;
    if (e->Compressed()) {
        if (!(FEntryFlags[XRef.Index(e)] & EntryFontFile)) return TObjectRef();
        const auto known = FCompressedFontFiles.find(static_cast<uint32_t>(XRef.Index(e)));
        if (known == FCompressedFontFiles.end()) return TObjectRef();
        fontFile = known->second;
    } else {
        const TPDFObject* o = File.ObjectAt(e->Offset());
        if (!o || !o->MayHave(TPDFObject::MarkFontFile)) return TObjectRef();
        auto [known, fresh] = FPlainFontFiles.try_emplace(o->Offset, TObjectRef());
        if (fresh) {
            Hold(EntryCost);
            File.ReadRange(o->TextFrom(), std::min(o->TextTo, o->TextFrom() + kMaxDescriptor), FText);
            BlankComments(FText);
            DecodeNames(FText);
            known->second = FontFileOf(FText);
        }
        fontFile = known->second;
    }
    return fontFile;
}

bool TPDFDocument::IsStream(int64_t number, int64_t generation) {
    const TPDFXRef::TEntry* e = XRef.Find(number);
    // Objects kept in object streams are never streams themselves.
    if (!e || !e->InUse() || (generation >= 0 && e->Index() != generation)) return false;
    const TPDFObject* o = File.ObjectAt(e->Offset());
    return o && o->Number == number && (generation < 0 || o->Generation == generation) &&
           o->Has(TPDFObject::MarkStream);
}

bool TPDFDocument::DictionaryClosesAt(const std::string& reference) {
    int64_t n = StrToInt64OrThrow(BeforeBlank(TrimView(reference)));
    const TPDFXRef::TEntry* e = XRef.Find(n);
    if (!e) throw EPDFError("List index out of bounds");
    if (e->Compressed()) return DictionaryCloses(CompressedText(*e));
    const TPDFObject* o = File.ObjectAt(e->Offset());
    if (!o) return false;
    // A text longer than the reader reads is not judged.
    if (o->TextTo - o->TextFrom() > TPDFFile::MaxTextLength) return true;
    File.ReadRange(o->TextFrom(), o->TextTo, FText);
    BlankComments(FText);
    return DictionaryCloses(FText);
}

std::string TPDFDocument::ObjectTextByNumber(int64_t number) {
    return ObjectTextByRef(std::to_string(number) + " 0 R");
}

std::string TPDFDocument::Resolve(std::string value) {
    for (int step = 0; step < 8; ++step) {
        int64_t n;
        if (!IsReference(value, &n)) break;
        value = ObjectTextByNumber(n);
    }
    return value;
}

bool TPDFDocument::InUnreadStream(int64_t number) const {
    const TPDFXRef::TEntry* e = XRef.Find(number);
    return e && e->Compressed() &&
           std::find(FUnreadStreams.begin(), FUnreadStreams.end(), e->Stream()) != FUnreadStreams.end();
}

bool TPDFDocument::ReferencedBoxesFit() {
    std::vector<int64_t> numbers = File.BoxReferences();
    numbers.insert(numbers.end(), FCompressedBoxReferences.begin(),
                   FCompressedBoxReferences.end());
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int64_t n : numbers) {
        std::string text;
        try {
            // Followed as Resolve does; a box in an object stream that could not be read is a
            // box not read.
            for (int step = 0; step < 8; ++step) {
                if (InUnreadStream(n)) return false;
                text = ObjectTextByNumber(n);
                if (!IsReference(text, &n)) break;
            }
        } catch (const EPDFError&) {
            continue;
        }
        std::string_view box = TrimView(text);
        if (box.empty() || box.front() != '[') continue;
        const size_t r = box.find(']');
        if (r == std::string_view::npos) continue;
        box = box.substr(1, r - 1);
        if (BoxHasReference(box) ? !ReferringBoxFits(BoxTokens(box)) : !BoxFits(box)) return false;
    }
    for (const std::vector<std::string>* boxes :
         {&File.ReferringBoxes(), static_cast<const std::vector<std::string>*>(&FCompressedReferringBoxes)})
        for (const std::string& box : *boxes)
            if (!ReferringBoxFits(box)) return false;
    return true;
}

bool TPDFDocument::ReferringBoxFits(std::string_view tokens) {
    std::vector<std::string_view> t;
    for (size_t b = 0; b < tokens.size();) {
        const size_t e = std::min(tokens.find(' ', b), tokens.size());
        t.push_back(tokens.substr(b, e - b));
        b = e + 1;
    }
    // The numbers as readers take them: each reference followed to the number it names ("x",
    // no number, where it leads to none).
    std::string numbers;
    for (size_t i = 0; i < t.size();) {
        int64_t n, generation;
        if (i + 2 < t.size() && t[i + 2] == "R" && ParseInt64(t[i], n) &&
            ParseInt64(t[i + 1], generation)) {
            std::string value = "x";
            try {
                std::string text;
                // A reference no reader takes as one is null.
                for (int step = 0; step < 8 && IsReferenceNumber(n, generation); ++step) {
                    if (InUnreadStream(n)) return false;
                    text = ObjectTextByNumber(n);
                    if (!IsReference(text, &n)) break;
                }
                const std::string_view v = TrimView(text);
                if (!v.empty() && v.find_first_of(" \t\r\n%") == std::string_view::npos) value = v;
            } catch (const EPDFError&) {
            }
            numbers += value;
            i += 3;
        } else {
            numbers += t[i];
            i += 1;
        }
        numbers += ' ';
    }
    return BoxFits(numbers);
}

bool TPDFDocument::PageBoxesRead() {
    if (FUnreadStreams.empty()) return true;
    std::vector<int64_t> todo;
    std::unordered_set<int64_t> seen;
    try {
        int64_t n;
        if (IsReference(GetValue(ObjectTextByRef(Root), "Pages", ""), &n)) todo.push_back(n);
    } catch (const EPDFError&) {
    }
    while (!todo.empty() && seen.size() <= XRef.Size()) {
        const int64_t n = todo.back();
        todo.pop_back();
        if (!seen.insert(n).second) continue;
        if (InUnreadStream(n)) return false;
        try {
            const std::string kids = Resolve(std::string(DictValue(ObjectTextByNumber(n), "Kids")));
            // The references among the items: "12 0 R" is three of them.
            const std::vector<std::string_view> items = ArrayItems(kids);
            for (size_t k = 0; k + 2 < items.size(); ++k) {
                int64_t kid, generation;
                if (items[k + 2] == "R" && ParseInt64(items[k], kid) && ParseInt64(items[k + 1], generation))
                    todo.push_back(kid);
            }
        } catch (const EPDFError&) {
        }
    }
    return true;
}

namespace {

// The bytes a string value stands for ("(...)" with its escapes and line ends read as PDF
// reads them, or "<...>" of hexadecimal digits), how many and, into `out` when given, which;
// -1 for a value that is no string, or one cut short.
int64_t StringBytes(std::string_view value, std::string* out = nullptr) {
    value = TrimView(value);
    const size_t n = value.size();
    std::string bytes;
    auto hexValue = [](char c) {
        return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    };
    if (n >= 2 && value[0] == '<' && value[1] != '<') {
        int digits = 0, high = 0;
        for (size_t i = 1; i < n; ++i) {
            const char c = value[i];
            if (c == '>') {
                if (digits % 2) bytes.push_back(static_cast<char>(high << 4));
                if (out) *out = std::move(bytes);
                return (digits + 1) / 2;
            }
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                if (digits++ % 2)
                    bytes.push_back(static_cast<char>((high << 4) | hexValue(c)));
                else
                    high = hexValue(c);
            } else if (!IsPdfSpace(c)) {
                return -1;
            }
        }
        return -1;
    }
    if (n == 0 || value[0] != '(') return -1;
    int64_t depth = 1;
    auto isOctal = [&](size_t i) { return i < n && value[i] >= '0' && value[i] <= '7'; };
    for (size_t i = 1; i < n;) {
        const char c = value[i++];
        if (c == '\\') {
            if (i >= n) return -1;
            const char e = value[i++];
            if (e == '\r' || e == '\n') {
                // A line continued: no byte.
                if (e == '\r' && i < n && value[i] == '\n') ++i;
                continue;
            }
            if (isOctal(i - 1)) {
                int v = e - '0';
                for (int k = 0; k < 2 && isOctal(i); ++k) v = v * 8 + (value[i++] - '0');
                bytes.push_back(static_cast<char>(v & 0xFF));
                continue;
            }
            static constexpr std::string_view kFrom = "nrtbf", kTo = "\n\r\t\b\f";
            const size_t k = kFrom.find(e);
            bytes.push_back(k == std::string_view::npos ? e : kTo[k]);
        } else if (c == '(') {
            ++depth;
            bytes.push_back(c);
        } else if (c == ')') {
            if (--depth == 0) {
                const auto count = static_cast<int64_t>(bytes.size());
                if (out) *out = std::move(bytes);
                return count;
            }
            bytes.push_back(c);
        } else if (c == '\r' || c == '\n') {
            // An end of line, CR LF too, is one byte: a line feed.
            if (c == '\r' && i < n && value[i] == '\n') ++i;
            bytes.push_back('\n');
        } else {
            bytes.push_back(c);
        }
    }
    return -1;
}

// The hashes and the ciphers of the standard security handler (SHA-256, SHA-384, SHA-512 of
// FIPS 180-4; AES of FIPS 197; MD5 and RC4 further down), written here: an encrypted file is
// rare, and they are small.
constexpr uint32_t kSha256K[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u};
constexpr uint32_t kSha256H[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au, 0x510e527fu, 0x9b05688cu, 0x1f83d9abu,
    0x5be0cd19u};
constexpr uint64_t kSha512K[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull};
constexpr uint64_t kSha512H[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};
constexpr uint64_t kSha384H[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull};

// The message as the hashes pad it: a byte 0x80, zeros, and its length in bits, big-endian, in
// the last `lengthBytes` bytes of the last block.
std::string Padded(std::string_view data, size_t block, size_t lengthBytes) {
    std::string m(data);
    m.push_back(static_cast<char>(0x80));
    while (m.size() % block != block - lengthBytes) m.push_back('\0');
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    for (size_t k = lengthBytes; k-- > 0;) m.push_back(k < 8 ? static_cast<char>(bits >> (8 * k)) : '\0');
    return m;
}

template <class T>
T BigEndian(const char* p) {
    T v = 0;
    for (size_t k = 0; k < sizeof(T); ++k) v = (v << 8) | static_cast<unsigned char>(p[k]);
    return v;
}

template <class T>
void PutBigEndian(std::string& out, T v) {
    for (size_t k = sizeof(T); k-- > 0;) out.push_back(static_cast<char>(v >> (8 * k)));
}

std::string Sha256(std::string_view data) {
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    uint32_t h[8];
    std::copy(std::begin(kSha256H), std::end(kSha256H), h);
    const std::string m = Padded(data, 64, 8);
    for (size_t b = 0; b < m.size(); b += 64) {
        uint32_t w[64];
        for (int t = 0; t < 16; ++t) w[t] = BigEndian<uint32_t>(m.data() + b + 4 * t);
        for (int t = 16; t < 64; ++t) {
            const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = h[0], bb = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int t = 0; t < 64; ++t) {
            const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                kSha256K[t] + w[t];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & bb) ^ (a & c) ^ (bb & c));
            hh = g, g = f, f = e, e = d + t1, d = c, c = bb, bb = a, a = t1 + t2;
        }
        h[0] += a, h[1] += bb, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string out;
    for (uint32_t v : h) PutBigEndian(out, v);
    return out;
}

// SHA-512, or SHA-384 (its own start, the first 48 bytes).
std::string Sha512(std::string_view data, bool is384) {
    auto rotr = [](uint64_t x, int n) { return (x >> n) | (x << (64 - n)); };
    uint64_t h[8];
    std::copy(std::begin(is384 ? kSha384H : kSha512H), std::end(is384 ? kSha384H : kSha512H), h);
    const std::string m = Padded(data, 128, 16);
    for (size_t b = 0; b < m.size(); b += 128) {
        uint64_t w[80];
        for (int t = 0; t < 16; ++t) w[t] = BigEndian<uint64_t>(m.data() + b + 8 * t);
        for (int t = 16; t < 80; ++t) {
            const uint64_t s0 = rotr(w[t - 15], 1) ^ rotr(w[t - 15], 8) ^ (w[t - 15] >> 7);
            const uint64_t s1 = rotr(w[t - 2], 19) ^ rotr(w[t - 2], 61) ^ (w[t - 2] >> 6);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint64_t a = h[0], bb = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int t = 0; t < 80; ++t) {
            const uint64_t t1 = hh + (rotr(e, 14) ^ rotr(e, 18) ^ rotr(e, 41)) + ((e & f) ^ (~e & g)) +
                                kSha512K[t] + w[t];
            const uint64_t t2 = (rotr(a, 28) ^ rotr(a, 34) ^ rotr(a, 39)) + ((a & bb) ^ (a & c) ^ (bb & c));
            hh = g, g = f, f = e, e = d + t1, d = c, c = bb, bb = a, a = t1 + t2;
        }
        h[0] += a, h[1] += bb, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string out;
    for (uint64_t v : h) PutBigEndian(out, v);
    return is384 ? out.substr(0, 48) : out;
}

constexpr uint8_t kAesSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab,
    0x76, 0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4,
    0x72, 0xc0, 0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71,
    0xd8, 0x31, 0x15, 0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2,
    0xeb, 0x27, 0xb2, 0x75, 0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6,
    0xb3, 0x29, 0xe3, 0x2f, 0x84, 0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb,
    0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf, 0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45,
    0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8, 0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5,
    0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2, 0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44,
    0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73, 0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a,
    0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb, 0xe0, 0x32, 0x3a, 0x0a, 0x49,
    0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79, 0xe7, 0xc8, 0x37, 0x6d,
    0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08, 0xba, 0x78, 0x25,
    0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a, 0x70, 0x3e,
    0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e, 0xe1,
    0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb,
    0x16};
constexpr uint8_t kAesInverseSbox[256] = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7,
    0xfb, 0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde,
    0xe9, 0xcb, 0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42,
    0xfa, 0xc3, 0x4e, 0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49,
    0x6d, 0x8b, 0xd1, 0x25, 0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c,
    0xcc, 0x5d, 0x65, 0xb6, 0x92, 0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15,
    0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84, 0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7,
    0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06, 0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02,
    0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b, 0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc,
    0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73, 0x96, 0xac, 0x74, 0x22, 0xe7, 0xad,
    0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e, 0x47, 0xf1, 0x1a, 0x71, 0x1d,
    0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b, 0xfc, 0x56, 0x3e, 0x4b,
    0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4, 0x1f, 0xdd, 0xa8,
    0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f, 0x60, 0x51,
    0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef, 0xa0,
    0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c,
    0x7d};

// AES with a key of 16 or 32 bytes, one block at a time.
class TAes {
public:
    explicit TAes(std::string_view key) {
        const int nk = static_cast<int>(key.size() / 4);
        FRounds = nk + 6;
        const int words = 4 * (FRounds + 1);
        for (int i = 0; i < nk; ++i)
            for (int j = 0; j < 4; ++j) FKey[4 * i + j] = static_cast<uint8_t>(key[static_cast<size_t>(4 * i + j)]);
        uint8_t rcon = 1;
        for (int i = nk; i < words; ++i) {
            uint8_t t[4];
            std::memcpy(t, FKey + 4 * (i - 1), 4);
            if (i % nk == 0) {
                const uint8_t first = t[0];
                t[0] = static_cast<uint8_t>(kAesSbox[t[1]] ^ rcon);
                t[1] = kAesSbox[t[2]];
                t[2] = kAesSbox[t[3]];
                t[3] = kAesSbox[first];
                rcon = Times2(rcon);
            } else if (nk > 6 && i % nk == 4) {
                for (uint8_t& x : t) x = kAesSbox[x];
            }
            for (int j = 0; j < 4; ++j) FKey[4 * i + j] = FKey[4 * (i - nk) + j] ^ t[j];
        }
    }
    void Encrypt(uint8_t s[16]) const {
        AddKey(s, 0);
        for (int r = 1; r <= FRounds; ++r) {
            for (int i = 0; i < 16; ++i) s[i] = kAesSbox[s[i]];
            ShiftRows(s, false);
            if (r < FRounds) MixColumns(s, false);
            AddKey(s, r);
        }
    }
    void Decrypt(uint8_t s[16]) const {
        AddKey(s, FRounds);
        for (int r = FRounds - 1; r >= 0; --r) {
            ShiftRows(s, true);
            for (int i = 0; i < 16; ++i) s[i] = kAesInverseSbox[s[i]];
            AddKey(s, r);
            if (r > 0) MixColumns(s, true);
        }
    }

private:
    static uint8_t Times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }
    static uint8_t Times(uint8_t x, int n) {
        uint8_t r = 0;
        for (; n; n >>= 1, x = Times2(x))
            if (n & 1) r ^= x;
        return r;
    }
    void AddKey(uint8_t s[16], int round) const {
        for (int i = 0; i < 16; ++i) s[i] ^= FKey[16 * round + i];
    }
    // The state by columns: byte 4c + r is row r of column c.
    static void ShiftRows(uint8_t s[16], bool inverse) {
        uint8_t t[16];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[4 * c + r] = s[4 * ((inverse ? c - r + 4 : c + r) % 4) + r];
        std::memcpy(s, t, 16);
    }
    static void MixColumns(uint8_t s[16], bool inverse) {
        const int m[4] = {inverse ? 14 : 2, inverse ? 11 : 3, inverse ? 13 : 1, inverse ? 9 : 1};
        for (int c = 0; c < 4; ++c) {
            uint8_t* col = s + 4 * c;
            uint8_t t[4];
            for (int r = 0; r < 4; ++r)
                t[r] = static_cast<uint8_t>(Times(col[r], m[0]) ^ Times(col[(r + 1) % 4], m[1]) ^
                                            Times(col[(r + 2) % 4], m[2]) ^ Times(col[(r + 3) % 4], m[3]));
            std::memcpy(col, t, 4);
        }
    }
    uint8_t FKey[240] = {};
    int FRounds = 0;
};

constexpr uint32_t kMd5T[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u,
    0xfd469501u, 0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u,
    0xa679438eu, 0x49b40821u, 0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du,
    0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u, 0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au, 0xfffa3942u, 0x8771f681u, 0x6d9d6122u,
    0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u, 0x289b7ec6u, 0xeaa127fau,
    0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u, 0xf4292244u,
    0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu,
    0xeb86d391u};

// MD5 (RFC 1321), the hash of revisions 2 to 4.
std::string Md5(std::string_view data) {
    static constexpr int kShift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
    std::string m(data);
    m.push_back(static_cast<char>(0x80));
    while (m.size() % 64 != 56) m.push_back('\0');
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    for (int k = 0; k < 8; ++k) m.push_back(static_cast<char>(bits >> (8 * k)));
    uint32_t h[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    for (size_t b = 0; b < m.size(); b += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i) {
            x[i] = 0;
            for (int k = 3; k >= 0; --k)
                x[i] = (x[i] << 8) | static_cast<unsigned char>(m[b + static_cast<size_t>(4 * i + k)]);
        }
        uint32_t a = h[0], bb = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (bb & c) | (~bb & d), g = i;
            } else if (i < 32) {
                f = (d & bb) | (~d & c), g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = bb ^ c ^ d, g = (3 * i + 5) % 16;
            } else {
                f = c ^ (bb | ~d), g = (7 * i) % 16;
            }
            const uint32_t sum = a + f + kMd5T[i] + x[g];
            const int s = kShift[4 * (i / 16) + i % 4];
            a = d, d = c, c = bb, bb = bb + ((sum << s) | (sum >> (32 - s)));
        }
        h[0] += a, h[1] += bb, h[2] += c, h[3] += d;
    }
    std::string out;
    for (uint32_t v : h)
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(v >> (8 * k)));
    return out;
}

// RC4 over the data with the key.
std::string Rc4(std::string_view key, std::string_view data) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[static_cast<size_t>(i) % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::string out(data);
    for (size_t k = 0, i = 0, j = 0; k < out.size(); ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[k] = static_cast<char>(out[k] ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

enum class TSha { Sha256, Sha384, Sha512 };
std::string Digest(TSha sha, std::string_view data) {
    return sha == TSha::Sha256 ? Sha256(data) : Sha512(data, sha == TSha::Sha384);
}

// AES in CBC mode (with `iv`) or ECB (without), no padding: `data` a whole number of blocks.
// Empty on an error.
std::string Aes(bool encrypt, std::string_view key, std::string_view iv, std::string_view data) {
    if ((key.size() != 16 && key.size() != 32) || data.size() % 16 || (!iv.empty() && iv.size() != 16))
        return {};
    const TAes aes(key);
    std::string out(data);
    uint8_t chain[16] = {};
    if (!iv.empty()) std::memcpy(chain, iv.data(), 16);
    for (size_t b = 0; b < out.size(); b += 16) {
        uint8_t block[16];
        std::memcpy(block, out.data() + b, 16);
        if (encrypt) {
            if (!iv.empty())
                for (int i = 0; i < 16; ++i) block[i] ^= chain[i];
            aes.Encrypt(block);
            std::memcpy(chain, block, 16);
        } else {
            uint8_t cipher[16];
            std::memcpy(cipher, block, 16);
            aes.Decrypt(block);
            if (!iv.empty())
                for (int i = 0; i < 16; ++i) block[i] ^= chain[i];
            std::memcpy(chain, cipher, 16);
        }
        std::memcpy(out.data() + b, block, 16);
    }
    return out;
}

// The hash of a password of revisions 5 (SHA-256 once) and 6 (the iterated hash of ISO
// 32000-2, 7.6.4.3.4), with its salt and the user key (empty for the user's password).
std::string PasswordHash(int64_t revision, std::string_view password, std::string_view salt,
                         std::string_view userKey) {
    std::string k = Digest(TSha::Sha256, std::string(password) + std::string(salt) + std::string(userKey));
    if (revision < 6 || k.size() != 32) return k;
    for (int round = 0;; ++round) {
        std::string k1;
        const std::string unit = std::string(password) + k + std::string(userKey);
        k1.reserve(unit.size() * 64);
        for (int r = 0; r < 64; ++r) k1 += unit;
        const std::string e =
            Aes(true, std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1);
        if (e.size() < 16) return {};
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[static_cast<size_t>(i)]);
        k = Digest(sum % 3 == 0 ? TSha::Sha256 : sum % 3 == 1 ? TSha::Sha384 : TSha::Sha512, e);
        if (round >= 63 && static_cast<unsigned char>(e.back()) <= round - 31) break;
    }
    return k.substr(0, 32);
}

}  // namespace

// The standard security handler keeps the owner's and the user's password checks (/O, /U) as
// strings as long as its revision makes them, and revision 6 its encrypted file keys (/OE,
// /UE) of 32 bytes; readers refuse a file whose dictionary lacks one of them or has one of a
// length they do not take. The lengths taken are those pdfinfo, qpdf and mutool open a file
// with (its passwords right), where the three agree:
// - revision 2: /O and /U of 32 bytes exactly (the whole /U is compared);
// - revisions 3 and 4: /O of 32 bytes; /U of 16 to 32 (only its first 16 bytes are compared;
//   none open one of 1 to 15);
// - revisions 5 and 6: /O and /U of 48 bytes or more (longer ones cut), an /O of 32 bytes too.
// Where they differ (an empty /U of revisions 3 and 4, which pdfinfo alone opens; an /O, /U
// of 47 or /OE, /UE of another length than 32, which mutool alone refuses), the check keeps
// what it did. A dictionary of lengths they take must then open the file with the empty user
// password, as the check has no other: one that does not (another password, a /U or /UE
// damaged) is a file none of them opens.
void TPDFDocument::CheckEncryption() {
    if (Encrypt.empty()) return;
    std::string dict;
    int64_t number;
    if (IsReference(Encrypt, &number)) {
        const TPDFXRef::TEntry* e = XRef.Find(number);
        if (!e) return;
        if (e->Compressed()) {
            dict = CompressedText(*e);
        } else if (const TPDFObject* o = File.ObjectAt(e->Offset())) {
            File.ReadRange(o->TextFrom(), std::min(o->TextTo, o->TextFrom() + TPDFFile::MaxTextLength),
                           dict);
        }
    } else {
        dict = Encrypt;
    }
    DecodeNames(dict);
    if (TrimView(DictValue(dict, "Filter")) != "/Standard") return;
    const int64_t revision = DictInt(dict, "R", -1);
    if (revision < 2 || revision > 6) return;
    // A string that never ends leaves a dictionary no reader reads: they read the file as one
    // not encrypted, and so does the check.
    for (size_t i = SkipSpace(dict, 0); i < dict.size(); i = SkipSpace(dict, i)) {
        const char c = dict[i];
        const bool pair = i + 1 < dict.size() && dict[i + 1] == c;
        if (c == '(' || (c == '<' && !pair)) {
            i = SkipObject(dict, i);
            if (i >= dict.size()) return;
        } else {
            i += c == '<' && pair ? 2 : 1;
        }
    }
    std::string why;
    // The key's string has `least` to `most` bytes, or else exactly `also`.
    auto check = [&](const char* key, int64_t least, int64_t most, int64_t also = -1) {
        if (!why.empty()) return;
        const int64_t bytes = StringBytes(DictValue(dict, key));
        if (bytes < 0)
            why = std::string("no string /") + key;
        else if ((bytes < least || bytes > most) && bytes != also)
            why = "/" + std::string(key) + " of " + std::to_string(bytes) + " bytes";
    };
    if (revision == 2) {
        check("O", 32, 32);
        check("U", 32, 32);
    } else if (revision <= 4) {
        check("O", 32, 32);
        check("U", 16, 32, 0);
    } else {
        check("O", 48, INT64_MAX, 32);
        check("U", 48, INT64_MAX);
        if (revision == 6) {
            check("OE", 32, 32);
            check("UE", 32, 32);
        }
    }
    if (why.empty() && revision <= 4 && StringBytes(DictValue(dict, "U")) > 0) {
        // Revisions 2 to 4: the key made from the empty password (padded), /O, /P and the
        // first /ID string, encrypts the padding (revision 2) or the hash of the padding and
        // the /ID (revisions 3 and 4) to /U, the first 16 bytes of it for the latter.
        static constexpr unsigned char kPadding[32] = {
            0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
            0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
        const std::string padding(reinterpret_cast<const char*>(kPadding), 32);
        std::string o, u, id;
        StringBytes(DictValue(dict, "O"), &o);
        StringBytes(DictValue(dict, "U"), &u);
        if (const std::vector<std::string_view> ids = ArrayItems(ID); !ids.empty()) StringBytes(ids[0], &id);
        const auto p = static_cast<uint32_t>(DictInt(dict, "P", 0));
        std::string seed = padding + o.substr(0, 32);
        for (int k = 0; k < 4; ++k) seed.push_back(static_cast<char>(p >> (8 * k)));
        seed += id;
        if (revision == 4 && TrimView(DictValue(dict, "EncryptMetadata")) == "false") seed += "\xFF\xFF\xFF\xFF";
        const int64_t bits = DictInt(dict, "Length", DictInt(dict, "V", 0) >= 4 ? 128 : 40);
        const size_t n = revision == 2 ? 5 : static_cast<size_t>(std::clamp<int64_t>(bits / 8, 5, 16));
        std::string key = Md5(seed);
        if (revision >= 3)
            for (int k = 0; k < 50; ++k) key = Md5(key.substr(0, n));
        key.resize(n);
        bool opens;
        if (revision == 2) {
            opens = Rc4(key, padding) == u;
        } else {
            std::string x = Rc4(key, Md5(padding + id));
            for (int k = 1; k <= 19; ++k) {
                std::string round = key;
                for (char& c : round) c = static_cast<char>(c ^ k);
                x = Rc4(round, x);
            }
            opens = u.compare(0, 16, x, 0, 16) == 0;
        }
        if (!opens) why = "/U not opened by the empty password";
    }
    if (why.empty() && revision >= 5) {
        // Revisions 5 and 6 check the user's password by hashes of its own: with the empty one,
        // the first 32 bytes of /U, its validation salt after them; its key salt gives the key
        // that opens /UE, the file's key, which /Perms (if any) shows right. A file these do
        // not open is one no reader opens without a password.
        std::string u, ue, perms;
        StringBytes(DictValue(dict, "U"), &u);
        StringBytes(DictValue(dict, "UE"), &ue);
        if (PasswordHash(revision, "", u.substr(32, 8), "") != u.substr(0, 32)) {
            why = "/U not opened by the empty password";
        } else if (revision == 6 && StringBytes(DictValue(dict, "Perms"), &perms) == 16) {
            const std::string key = Aes(false, PasswordHash(revision, "", u.substr(40, 8), ""),
                                        std::string(16, '\0'), ue);
            const std::string plain = key.size() == 32 ? Aes(false, key, {}, perms) : std::string();
            // A /Perms its writer got wrong leaves the key as good as /UE gives it, and readers
            // open the file: the file's own encrypted data then shows whether the key is right.
            if ((plain.size() != 16 || plain.compare(9, 3, "adb") != 0) &&
                !(TrimView(DictValue(dict, "StmF")) != "/Identity" &&
                  StreamsOpenWith(key, TrimView(DictValue(dict, "EncryptMetadata")) != "false")))
                why = "/UE gives no key that /Perms or the streams show right";
        }
    }
    if (why.empty()) return;
    Damaged = true;
    Note("PDF encryption dictionary not valid: " + why + " (revision " + std::to_string(revision) +
         ")");
}

bool TPDFDocument::StreamsOpenWith(const std::string& key, bool metadataEncrypted) {
    // The streams looked at: AES in CBC mode ends every stream's data in a block whose padding
    // (1 to 16 bytes, each holding its count) a wrong key makes noise of.
    static constexpr int kMostTried = 8;
    int tried = 0;
    for (const TPDFXRef::TEntry& e : XRef.Entries()) {
        if (!e.InUse() || !IsStream(e.Number(), -1)) continue;
        if (++tried > kMostTried) return false;
        TStreamObject st;
        st.Number = e.Number();
        if (!OpenStream(e.Offset(), st)) continue;
        // Streams left plain: cross-reference streams, those with a crypt filter of their own,
        // and the metadata where the dictionary says so.
        const std::string_view type = TrimView(st.Value("Type"));
        if (type == "/XRef" || (type == "/Metadata" && !metadataEncrypted) ||
            st.Value("Filter").find("/Crypt") != std::string_view::npos)
            continue;
        const int64_t length = StreamLength(st);
        if (length < 32 || length % 16 || st.DataOffset > File.FileSize() ||
            length > File.FileSize() - st.DataOffset)
            continue;
        const std::string last =
            File.ReadRange(st.DataOffset + length - 32, st.DataOffset + length);
        const std::string plain = Aes(false, key, std::string_view(last).substr(0, 16),
                                      std::string_view(last).substr(16));
        if (plain.size() != 16) continue;
        const auto pad = static_cast<unsigned char>(plain[15]);
        return pad >= 1 && pad <= 16 && std::all_of(plain.end() - pad, plain.end(), [&](char c) {
                   return static_cast<unsigned char>(c) == pad;
               });
    }
    return false;
}

int64_t TPDFDocument::StreamLength(const TStreamObject& s) {
    const std::string_view value = s.Value("Length");
    int64_t n;
    if (!IsReference(value, &n)) return StrToInt64Def(value, -1);
    const TPDFObject* o = nullptr;
    if (FXRefReady) {
        const TPDFXRef::TEntry* e = XRef.Find(n);
        if (e && e->InUse()) o = File.ObjectAt(e->Offset());
    } else {
        if (FScannedByNumber.empty() && !File.Objects.empty()) {
            for (size_t i = 0; i < File.Objects.size(); ++i)
                if (File.Objects[i].Number >= 0)
                    FScannedByNumber.emplace_back(File.Objects[i].Number, i);
            // The last of a number in the file first.
            std::stable_sort(FScannedByNumber.begin(), FScannedByNumber.end(),
                             [](const auto& a, const auto& b) {
                                 return a.first < b.first || (a.first == b.first && a.second > b.second);
                             });
        }
        auto it = std::lower_bound(FScannedByNumber.begin(), FScannedByNumber.end(),
                                   std::make_pair(n, SIZE_MAX),
                                   [](const auto& a, const auto& b) {
                                       return a.first < b.first ||
                                              (a.first == b.first && a.second > b.second);
                                   });
        if (it != FScannedByNumber.end() && it->first == n) o = &File.Objects[it->second];
    }
    return o ? StrToInt64Def(File.ObjectText(*o), -1) : -1;
}

}  // namespace e3
