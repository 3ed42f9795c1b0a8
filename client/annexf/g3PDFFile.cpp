// The PDF file: header facts, the object scan, reads of ranges and lines.
#include "g3PDFFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace e3 {

using pdf::ParseInt64;
using pdf::TrimView;
using pdf::IsBlankOrCtl;

namespace {

// What the scan marks in an object's text, each word looked for whole within the region given:
// one pass over it, stopping only at the words' telling letters.
struct TTextMarks {
    uint8_t Marks = 0;          // TPDFObject::TMark
    bool Linearized = false;    // "/Linearized"
    bool MayHoldFileSpec = false;  // the tail of "/FileSpec" in any case (TFileSpecMatch::MayHold)
    void LookThrough(std::string_view region) {
        const char* const d = region.data();
        const size_t n = region.size();
        auto holds = [&](size_t at, std::string_view word) {
            return at + word.size() <= n && std::memcmp(d + at, word.data(), word.size()) == 0;
        };
        auto lower = [](char c) { return static_cast<char>(c | 0x20); };
        // "Font" and "FontFile", "Catalog", "ObjStm", the "L" of "/Linearized" and the tail of
        // "/FileSpec" in any case, by its "s" or its "p".
        auto at = [&](size_t k) {
            switch (d[k]) {
                case 'F':
                    if (holds(k, "Font")) {
                        Marks |= TPDFObject::MarkFont;
                        if (holds(k + 4, "File")) Marks |= TPDFObject::MarkFontFile;
                    }
                    return;
                case 'C':
                    if (holds(k, "Catalog")) Marks |= TPDFObject::MarkCatalog;
                    return;
                case 'O':
                    if (holds(k, "ObjStm")) Marks |= TPDFObject::MarkObjStm;
                    return;
                case 'L':
                    if (k > 0 && d[k - 1] == '/' && holds(k, "Linearized")) Linearized = true;
                    return;
                case 's':
                case 'S':
                    ++k;  // the "p" after it
                    [[fallthrough]];
                case 'p':
                case 'P':
                    if (k > 0 && k + 2 < n && lower(d[k - 1]) == 's' && lower(d[k]) == 'p' &&
                        lower(d[k + 1]) == 'e' && lower(d[k + 2]) == 'c')
                        MayHoldFileSpec = true;
                    return;
                default:
                    return;
            }
        };
        size_t k = 0;
#ifdef __SSE2__
        // The capitals, and "sp" in any case.
        auto wide = [](char c) { return _mm_set1_epi8(c); };
        const __m128i f = wide('F'), c = wide('C'), o = wide('O'), l = wide('L'), sLetter = wide('s'),
                      pLetter = wide('p'), caseBit = wide(0x20);
        for (; k + 17 <= n; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k + 1));
            const __m128i sp = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, caseBit), sLetter),
                                             _mm_cmpeq_epi8(_mm_or_si128(w, caseBit), pLetter));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, f), _mm_cmpeq_epi8(v, c)),
                             _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, o), _mm_cmpeq_epi8(v, l)), sp));
            for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit)); bits; bits &= bits - 1)
                at(k + static_cast<size_t>(__builtin_ctz(bits)));
        }
#endif
        for (; k < n; ++k) at(k);
    }
};
// The longest pattern the scan looks for in a text, less one: what a region must keep for the
// next one.
constexpr size_t kFlagOverlap = 15;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// What an object's text holds that the scan must look at: where strings and comments begin,
// and the last letters of "obj", "endobj" and "stream".
const pdf::TByteFinder kTextStops("(%jm");
// Inside a string: nesting and escapes.
const pdf::TByteFinder kStringStops("()\\");
// Where a comment ends.
const pdf::TByteFinder kLineEnds("\r\n");

// The next occurrence of a pattern in the scan's block at or after a position, remembered
// while the scan moves towards it: every byte is searched once per block.
struct TNext {
    std::string_view Pattern;
    size_t At = 0;        // where the pattern was found, or the block's end when it was not
    size_t From = 0;      // At is valid for positions from here on
    bool Valid = false;
    size_t Find(std::string_view block, size_t from) {
        if (!Valid || from < From || (At < from)) {
            size_t p = Pattern.size() == 1 ? block.find(Pattern[0], from) : block.find(Pattern, from);
            At = p == std::string_view::npos ? block.size() : p;
            From = from;
            Valid = true;
        }
        return At;
    }
};

}  // namespace

TPDFFile::TPDFFile(const std::string& fileName, TOpen open) : FBuffer(BufferSize) {
    FFd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) throw EPDFError("Cannot open file \"" + fileName + "\"");
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(FFd);
        throw EPDFError("Cannot read file \"" + fileName + "\"");
    }
    FSize = static_cast<int64_t>(st.st_size);
    char head[10] = {};
    const int64_t got = ReadAt(0, head, 10);
    const std::string h(head, static_cast<size_t>(got));
    IsPDF = h.size() >= 4 && h.compare(0, 4, "%PDF") == 0;
    Version = h.size() > 5 ? pdf::Trim(std::string_view(h).substr(5, 4)) : std::string();
    if (open == Scan) {
        ScanObjects();
        FScanned = true;
    }
    Seek(0);
}

TPDFFile::~TPDFFile() {
    if (FFd >= 0) ::close(FFd);
}

// A header's parts fit the small fields of TPDFObject.
static_assert(TPDFFile::MaxKeyLength + 3 <= UINT8_MAX);

// One pass over the file, block by block, reading the text as PDF does. Between objects a
// comment runs to the end of its line. An object's text (after "obj") runs to "endobj", to the
// keyword "stream" or to the next object header, with its strings and comments read as such; a
// stream's data runs to "endstream" and holds no dictionary, comment or string, though an
// object header in it is one (a stream cut short is no reason to lose the objects after it).
// An object header is "N G obj": two integers and the keyword, separated by white space, after
// white space or at the start of the file, and followed by white space or a delimiter.
void TPDFFile::ScanObjects() {
    // The block read last behind a tail of the one before: as much as a header's digits and
    // the marks of an object's text may reach back.
    static constexpr size_t kTail = MaxKeyLength + 64;
    // What a keyword at a position may look at after it ("endstream", a header's delimiter).
    static constexpr size_t kAhead = 16;
    static constexpr int64_t kBytesPerObject = 128, kMaxReserved = int64_t(1) << 20;
    std::unique_ptr<char[]> buffer(new char[kTail + kAhead + BufferSize]);
    // Room for as many objects as files of this size mostly hold, so that the list is seldom
    // moved while it grows: room not used is never touched, and costs no memory.
    Objects.reserve(static_cast<size_t>(std::min<int64_t>(FSize / kBytesPerObject, kMaxReserved)));
    char* const buf = buffer.get();
    size_t len = 0;       // bytes in buf
    int64_t base = 0;     // file offset of buf[0]
    int64_t readPos = 0;  // file offset of the next block
    bool eof = false;
    pdf::TBoxScan boxes;  // the page-box rule, on every block as it is read

    enum class TMode { Top, Text, Data };
    TMode mode = TMode::Top;
    bool comment = false;       // a comment runs (between objects or in a text)
    int64_t depth = 0;          // parentheses open in a string of the text
    bool escape = false;        // a backslash in a string
    bool open = false;          // an object's text is being read
    int64_t flagFrom = 0;       // where the open text's next mark may start (file offset)
    // The open text holds the last letters of "/FileSpec" in some case: it is read as PDF when
    // it ends (most texts hold no such letters).
    bool mayHoldFileSpec = false;
    std::string text;
    TNext nextJ{"j"}, nextPercent{"%"}, nextEnd{"endstream"};
    int64_t dataEnd = -1;       // where the stream data read now ends ("endstream"), if known

    // Looks for the marks among those starting in [flagFrom, to) of the open text.
    auto lookThrough = [&](int64_t to) {
        if (!open || to <= flagFrom) return;
        TPDFObject& o = Objects.back();
        const int64_t from = std::max(o.TextFrom(), flagFrom - static_cast<int64_t>(kFlagOverlap));
        const int64_t at = std::max(from, base);
        std::string_view region(buf + (at - base), static_cast<size_t>(to - at));
        TTextMarks marks;
        marks.MayHoldFileSpec = mayHoldFileSpec;
        marks.LookThrough(region);
        mayHoldFileSpec = marks.MayHoldFileSpec;
        o.Linearized = o.Linearized || marks.Linearized;
        o.Marks |= marks.Marks;
        flagFrom = to;
    };
    auto close = [&](int64_t textTo) {
        lookThrough(std::max(textTo, flagFrom));
        TPDFObject& o = Objects.back();
        o.TextTo = std::max(textTo, o.TextFrom());
        if (mayHoldFileSpec) {
            // Read again, a block at a time.
            TFileSpecMatch fileSpec;
            for (int64_t at = o.TextFrom(); at < o.TextTo && !fileSpec.Found();) {
                text.resize(static_cast<size_t>(std::min<int64_t>(o.TextTo - at, BufferSize)));
                const int64_t got = ReadAt(at, text.data(), static_cast<int64_t>(text.size()));
                if (got <= 0) break;
                fileSpec.Feed(std::string_view(text).substr(0, static_cast<size_t>(got)));
                at += got;
            }
            fileSpec.Finish();
            o.FileSpec = fileSpec.Found();
        }
        open = false;
    };
    // Whether the "obj" ending at j (its "j") is an object header; if so it is taken and the
    // text after it opened.
    auto header = [&](size_t j) {
        if (j < 2 || buf[j - 1] != 'b' || buf[j - 2] != 'o') return false;
        if (j + 1 < len && !pdf::IsDelimiter(buf[j + 1])) return false;
        const size_t low = j >= 2 + MaxKeyLength ? j - 2 - MaxKeyLength : 0;
        size_t q = j - 2;  // the "o"
        auto back = [&](bool (*is)(char)) {
            size_t start = q;
            while (q > low && is(buf[q - 1])) --q;
            return q < start;
        };
        auto isSpace = [](char c) { return pdf::IsPdfSpace(c); };
        if (!back(isSpace)) return false;
        const size_t genEnd = q;
        if (!back(IsDigit)) return false;
        const size_t genStart = q;
        if (!back(isSpace)) return false;
        const size_t numEnd = q;
        if (!back(IsDigit)) return false;
        const size_t numStart = q;
        // At the start of the file or after white space; a run of digits reaching the header's
        // longest is none.
        if (q > 0 ? (q == low || !pdf::IsPdfSpace(buf[q - 1])) : base != 0) return false;
        const int64_t offset = base + static_cast<int64_t>(numStart);
        if (open) close(offset);
        TPDFObject o;
        size_t keyStart = numStart;
        while (keyStart > low && buf[keyStart - 1] == ' ') --keyStart;
        o.KeyBlanks = static_cast<uint8_t>(numStart - keyStart);
        o.KeyLength = static_cast<uint8_t>(genEnd - numStart);
        o.Offset = offset;
        // The digits as a number up to INT32_MAX; -1 past it.
        auto small = [&](size_t from, size_t to) {
            while (from < to && buf[from] == '0') ++from;
            if (to - from > 10) return -1;
            int64_t v = 0;
            for (; from < to; ++from) v = v * 10 + (buf[from] - '0');
            return v <= INT32_MAX ? static_cast<int>(v) : -1;
        };
        o.Number = small(numStart, numEnd);
        o.Generation = small(genStart, genEnd);
        o.TextShift = static_cast<uint8_t>(j + 1 - numStart);
        Objects.push_back(std::move(o));
        open = true;
        mayHoldFileSpec = false;
        flagFrom = Objects.back().TextFrom();
        mode = TMode::Text;
        depth = 0;
        comment = false;
        return true;
    };
    // Whether buf[at, at + word.size()) holds the word, within the open text.
    auto holds = [&](size_t at, std::string_view word) {
        return base + static_cast<int64_t>(at) >= Objects.back().TextFrom() &&
               std::string_view(buf + at, word.size()) == word;
    };

    size_t pos = 0;  // buf[pos] is the next byte to read
    for (;;) {
        if (!eof) {
            // The open text's marks up to here, then the next block behind a short tail.
            if (open) lookThrough(base + static_cast<int64_t>(pos));
            const size_t keep = pos > kTail ? pos - kTail : 0;
            std::memmove(buf, buf + keep, len - keep);
            len -= keep;
            pos -= keep;
            base += static_cast<int64_t>(keep);
            const int64_t got = ReadAt(readPos, buf + len, BufferSize);
            if (got <= 0) {
                eof = true;
            } else {
                if (FBoxesFit) FBoxesFit = boxes.Feed(buf + len, static_cast<size_t>(got));
                readPos += got;
                len += static_cast<size_t>(got);
            }
            nextJ.Valid = nextPercent.Valid = nextEnd.Valid = false;
        }
        const std::string_view block(buf, len);
        const size_t end = eof ? len : len > kAhead ? len - kAhead : 0;
        while (pos < end) {
            if (comment) {
                pos = kLineEnds.Find(buf, pos, end);
                comment = pos == end;
                continue;
            }
            if (mode == TMode::Top) {
                const size_t j = nextJ.Find(block, pos), c = nextPercent.Find(block, pos);
                const size_t p = std::min(j, c);
                if (p >= end) {
                    pos = end;
                } else if (p == c) {
                    comment = true;
                    pos = p + 1;
                } else {
                    pos = p + 1;
                    header(p);
                }
            } else if (mode == TMode::Data && dataEnd >= 0) {
                // The data as long as its dictionary says, "endstream" after it: passed over.
                if (dataEnd - base < static_cast<int64_t>(end)) {
                    pos = static_cast<size_t>(dataEnd - base) + 9;
                    mode = TMode::Top;
                    dataEnd = -1;
                } else {
                    pos = end;
                }
            } else if (mode == TMode::Data) {
                const size_t j = nextJ.Find(block, pos), e = nextEnd.Find(block, pos);
                if (e < j && e < end) {
                    mode = TMode::Top;
                    pos = e + 9;
                } else if (j >= end) {
                    pos = end;
                } else {
                    pos = j + 1;
                    header(j);
                }
            } else if (depth > 0) {
                size_t p = pos;
                while (p < end) {
                    if (escape) {
                        escape = false;
                        ++p;
                        continue;
                    }
                    p = kStringStops.Find(buf, p, end);
                    if (p >= end) break;
                    const char c = buf[p++];
                    if (c == '\\') {
                        escape = true;
                    } else if (c == '(') {
                        ++depth;
                    } else if (--depth == 0) {
                        break;
                    }
                }
                pos = p;
            } else {
                const size_t p = kTextStops.Find(buf, pos, end);
                if (p >= end) {
                    pos = end;
                    continue;
                }
                const char c = buf[p];
                pos = p + 1;
                if (c == '(') {
                    depth = 1;
                    escape = false;
                } else if (c == '%') {
                    comment = true;
                } else if (c == 'j') {
                    if (p >= 5 && holds(p - 5, "endobj")) {
                        close(base + static_cast<int64_t>(p) - 5);
                        mode = TMode::Top;
                    } else {
                        header(p);
                    }
                } else if (p >= 6 && holds(p - 5, "stream") && pdf::IsDelimiter(buf[p - 6])) {
                    close(base + static_cast<int64_t>(p) - 5);
                    mode = TMode::Data;
                    dataEnd = StreamDataEnd(Objects.back(), base, std::string_view(buf, len), p + 1);
                }
            }
        }
        if (eof) break;
    }
    // An object whose end marker never came is no object.
    if (open) Objects.pop_back();
    FBoxesFit = FBoxesFit && boxes.Finish();
    FBoxReferences = boxes.References();
}

int64_t TPDFFile::StreamDataEnd(const TPDFObject& object, int64_t base, std::string_view block,
                                size_t after) {
    // Only a dictionary still in the block is read: it is short.
    if (object.TextFrom() < base || object.TextTo < object.TextFrom()) return -1;
    const std::string_view dict =
        block.substr(static_cast<size_t>(object.TextFrom() - base),
                     static_cast<size_t>(object.TextTo - object.TextFrom()));
    // The first "/Length" written as an integer (not "/Length1", not a reference). A nested or
    // wrong one only costs the search for "endstream" that follows when it does not lead there.
    int64_t length = -1;
    for (size_t k = pdf::FindKey(dict, "/Length"); k != std::string_view::npos && length < 0;
         k = pdf::FindKey(dict, "/Length", k + 1)) {
        size_t i = k + 7;
        if (i >= dict.size() || !pdf::IsDelimiter(dict[i]) || dict[i] == '/') continue;
        i = pdf::SkipSpace(dict, i);
        const size_t b = i;
        while (i < dict.size() && IsDigit(dict[i])) ++i;
        if (i == b || i - b > 15 || (i < dict.size() && !pdf::IsDelimiter(dict[i]))) break;
        if (pdf::IsReference(dict.substr(b, pdf::SkipObject(dict, pdf::SkipObject(dict, i)) - b)))
            break;
        ParseInt64(dict.substr(b, i - b), length);
    }
    if (length < 0 || length > FSize) return -1;
    // The data begins after the keyword's end of line (CR LF, or LF).
    if (after < block.size() && block[after] == '\r') ++after;
    if (after < block.size() && block[after] == '\n') ++after;
    const int64_t at = base + static_cast<int64_t>(after) + length;
    char tail[16];
    const int64_t got = at + static_cast<int64_t>(sizeof tail) <= base + static_cast<int64_t>(block.size())
                            ? (std::memcpy(tail, block.data() + (at - base), sizeof tail), int64_t(sizeof tail))
                            : ReadAt(at, tail, sizeof tail);
    // "endstream" after the data and a few bytes of white space at most.
    const std::string_view t(tail, static_cast<size_t>(std::max<int64_t>(0, got)));
    size_t k = 0;
    while (k < 4 && k < t.size() && pdf::IsPdfSpace(t[k])) ++k;
    if (t.substr(k, 9) != "endstream") return -1;
    return at + static_cast<int64_t>(k);
}

std::string TPDFFile::ObjectText(const TPDFObject& object) {
    int64_t to = std::min(object.TextTo, object.TextFrom() + MaxTextLength);
    return pdf::DictionaryText(ReadRange(object.TextFrom(), to), to < object.TextTo);
}

std::string TPDFFile::Key(const TPDFObject& object) {
    std::string key(static_cast<size_t>(object.KeyBlanks) + object.KeyLength, ' ');
    const int64_t got = ReadAt(object.Offset - object.KeyBlanks, key.data(),
                               static_cast<int64_t>(key.size()));
    key.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
    return key;
}

bool TPDFFile::Fill(int size) {
    FBufferOffset += FBufferCount;
    FBufferIndex = 0;
    FBufferCount = 0;
    if (FBufferOffset >= FSize) return false;
    FBufferCount = static_cast<int>(ReadAt(FBufferOffset, FBuffer.data(), std::clamp(size, 1, BufferSize)));
    return FBufferCount > 0;
}

int64_t TPDFFile::Seek(int64_t offset, int fill) {
    offset = std::clamp<int64_t>(offset, 0, FSize);
    FBufferOffset = offset;
    FBufferCount = 0;
    FBufferIndex = 0;
    Fill(fill);
    // Fill advanced by the (zero) count; the buffer starts at the offset.
    return offset;
}

std::string TPDFFile::ReadLine(int maxLength) {
    std::string s;
    ReadLine(maxLength, s);
    return s;
}

std::string_view TPDFFile::ReadLineView(int maxLength, std::string& spare) {
    // The line's start as ReadLine finds it, then its end in the buffer if it is there.
    const int64_t start = Position();
    size_t i = static_cast<size_t>(FBufferIndex), n = static_cast<size_t>(FBufferCount);
    if (i < n && FBuffer[i] == '\r') ++i;
    if (i < n && FBuffer[i] == '\n') ++i;
    const size_t e = kLineEnds.Find(FBuffer.data(), i, n);
    if (i >= n || e >= n) {
        // At the buffer's end: read the long way.
        Seek(start);
        ReadLine(maxLength, spare);
        return spare;
    }
    FBufferIndex = static_cast<int>(e);
    std::string_view line(FBuffer.data() + i, std::min(e - i, static_cast<size_t>(std::max(maxLength, 0))));
    while (!line.empty() && IsBlankOrCtl(line.back())) line.remove_suffix(1);
    return line;
}

void TPDFFile::ReadLine(int maxLength, std::string& s) {
    auto cur = [&]() -> int {
        if (FBufferIndex >= FBufferCount && !Fill()) return -1;
        return static_cast<unsigned char>(FBuffer[static_cast<size_t>(FBufferIndex)]);
    };
    if (cur() == '\r') ++FBufferIndex;
    if (cur() == '\n') ++FBufferIndex;
    s.clear();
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
}

std::string TPDFFile::ReadRange(int64_t from, int64_t to) {
    std::string s;
    ReadRange(from, to, s);
    return s;
}

void TPDFFile::ReadRange(int64_t from, int64_t to, std::string& out) {
    from = std::clamp<int64_t>(from, 0, FSize);
    to = std::clamp<int64_t>(to, from, FSize);
    // A short range comes through the line buffer: reads that follow each other closely (the
    // objects in offset order, stream headers) then cost no system call each.
    std::string_view view;
    if (View(from, to, view)) {
        out.assign(view);
        return;
    }
    out.resize(static_cast<size_t>(to - from));
    out.resize(static_cast<size_t>(std::max<int64_t>(0, ReadAt(from, out.data(), to - from))));
}

bool TPDFFile::View(int64_t from, int64_t to, std::string_view& out) {
    from = std::clamp<int64_t>(from, 0, FSize);
    to = std::clamp<int64_t>(to, from, FSize);
    if (to - from > BufferSize) return false;
    if (from < FBufferOffset || to > FBufferOffset + FBufferCount) Seek(from);
    const int64_t end = std::max(from, std::min(to, FBufferOffset + FBufferCount));
    out = std::string_view(FBuffer.data() + (from - FBufferOffset), static_cast<size_t>(end - from));
    return true;
}

int64_t TPDFFile::ReadAt(int64_t offset, char* data, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(FFd, data + done, static_cast<size_t>(size - done), offset + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

const TPDFObject* TPDFFile::ObjectAt(int64_t offset) const {
    auto it = std::lower_bound(Objects.begin(), Objects.end(), offset,
                               [](const TPDFObject& o, int64_t off) { return o.Offset < off; });
    return it != Objects.end() && it->Offset == offset ? &*it : nullptr;
}

const TPDFObject* TPDFFile::ObjectAt(int64_t offset, size_t& hint) const {
    const size_t n = Objects.size();
    for (size_t k = hint; k < n && k < hint + 2; ++k)
        if (Objects[k].Offset == offset) {
            hint = k;
            return &Objects[k];
        }
    auto it = std::lower_bound(Objects.begin(), Objects.end(), offset,
                               [](const TPDFObject& o, int64_t off) { return o.Offset < off; });
    hint = static_cast<size_t>(it - Objects.begin());
    return it != Objects.end() && it->Offset == offset ? &*it : nullptr;
}

}  // namespace e3
