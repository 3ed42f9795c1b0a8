// The PDF file: header facts, the object scan, reads of ranges and lines.
#include "g3PDFFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
        // "Font" and "FontFile", "Catalog", "ObjStm", "XRef", the "L" of "/Linearized", the tail of
        // "/FileSpec" in any case, by its "s" or its "p", "/EF" and "FileAttachment" by their
        // "F", and escapes in names by their "#".
        auto at = [&](size_t k) {
            switch (d[k]) {
                case 'F':
                    if (holds(k, "Font")) {
                        Marks |= TPDFObject::MarkFont;
                        if (holds(k + 4, "File")) Marks |= TPDFObject::MarkFontFile;
                    } else if (holds(k, "FileAttachment") ||
                               (k >= 2 && d[k - 1] == 'E' && d[k - 2] == '/')) {
                        MayHoldFileSpec = true;  // an annotation's file, a file's /EF
                    }
                    return;
                case '#':
                    if (k + 2 < n && std::isxdigit(static_cast<unsigned char>(d[k + 1])) &&
                        std::isxdigit(static_cast<unsigned char>(d[k + 2]))) {
                        Marks |= TPDFObject::MarkEscape;
                        MayHoldFileSpec = true;
                    }
                    return;
                case 'C':
                    if (holds(k, "Catalog")) Marks |= TPDFObject::MarkCatalog;
                    return;
                case 'O':
                    if (holds(k, "ObjStm")) Marks |= TPDFObject::MarkObjStm;
                    return;
                case 'X':
                    if (holds(k, "XRef")) Marks |= TPDFObject::MarkXRef;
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
        const __m128i f = wide('F'), c = wide('C'), o = wide('O'), l = wide('L'), x = wide('X'),
                      hash = wide('#'), sLetter = wide('s'), pLetter = wide('p'), caseBit = wide(0x20);
        for (; k + 17 <= n; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k + 1));
            const __m128i sp = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, caseBit), sLetter),
                                             _mm_cmpeq_epi8(_mm_or_si128(w, caseBit), pLetter));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, f), _mm_cmpeq_epi8(v, c)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, x), _mm_cmpeq_epi8(v, hash))),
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

// What an object's text holds that the reading must look at: where strings, comments and
// dictionaries begin and end, the last letters of "endobj" and "stream", and the ends of lines.
const pdf::TByteFinder<8> kTextStops("(%<>jm\r\n");
// Inside a string: nesting, escapes and the ends of lines.
const pdf::TByteFinder<5> kStringStops("()\\\r\n");
// Where a comment ends.
const pdf::TByteFinder<2> kLineEnds("\r\n");
// Between objects: the ends of lines and the last letter of "endobj".
const pdf::TByteFinder<3> kTopStops("\r\nj");

// White space within a line.
bool IsLineBlank(char c) {
    return c == ' ' || c == '\t' || c == '\0' || c == '\f';
}

// The next occurrence of a pattern in the reading's block at or after a position, remembered
// while the reading moves towards it: every byte is searched once per block.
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

// One reading of the file's objects through a window of blocks, each behind a short tail of
// the one before. The whole file is read as readers repair one: an object header ("N G obj",
// two integers and the keyword, separated by white space, followed by white space or a
// delimiter) is taken at the start of a line or after "endobj", never inside a string or a
// dictionary. An object's text runs to "endobj" (inside a dictionary only one that starts a
// line), to the keyword "stream" or to the next object header; a string that never closes
// ends at the next "endobj" that starts a line. Between objects a comment runs to the end of
// its line; a stream's data runs to "endstream" and holds no dictionary, comment or string,
// though a header at the start of one of its lines is one (a stream cut short is no reason to
// lose the objects after it). Objects the cross-reference places are read one by one from
// their offsets, each text the same way, never past the next offset.
class TPDFFile::TReader {
public:
    TReader(TPDFFile& file, pdf::TBoxScan* boxes)
        : F(file), FBuf(new char[kTail + kAhead + BufferSize]), FBoxes(boxes) {}

    void ScanAll() {
        Refill();
        if (FLen > 0) Header(0);
        Run(INT64_MAX);
        // An object whose end marker never came is no object, unless its dictionary closed:
        // readers take that one.
        if (FOpen && FMode == TMode::Text && FDictClosed)
            Close(F.FSize);
        else if (FOpen)
            F.Objects.pop_back();
    }

    // The object whose header is at the offset, its text read up to `limit` at most; false
    // when no header is there.
    bool ReadObject(int64_t offset, int64_t limit) {
        FSingle = true;
        if (offset < FBase || offset >= FBase + static_cast<int64_t>(FLen)) {
            FBase = FReadPos = offset;
            FLen = FPos = 0;
            FEof = false;
        } else {
            FPos = static_cast<size_t>(offset - FBase);
        }
        if (!FEof && FLen - FPos < kAhead) Refill();
        FMode = TMode::Top;
        FOpen = false;
        if (FPos >= FLen || !IsDigit(FBuf[FPos]) || !Header(FPos)) return false;
        Run(limit);
        if (FOpen) Close(std::min(limit, F.FSize));
        return true;
    }

private:
    // What the checks of a keyword and the marks of a text look back on.
    static constexpr size_t kTail = 64;
    // What a header at a position, or a keyword, may look at after it.
    static constexpr size_t kAhead = MaxHeaderLength + 64;
    enum class TMode { Top, Text, Data };

    TPDFFile& F;
    std::unique_ptr<char[]> FBuf;
    pdf::TBoxScan* FBoxes;  // the page-box rule, fed every block as it is read (whole scans)
    size_t FLen = 0;        // bytes in the window
    size_t FPos = 0;        // the next byte to read
    int64_t FBase = 0;      // file offset of the window's first byte
    int64_t FReadPos = 0;   // file offset of the next block
    bool FEof = false;
    bool FSingle = false;   // reading one object at its offset
    TMode FMode = TMode::Top;
    bool FOpen = false;         // an object's text is being read
    bool FComment = false;      // a comment runs in the text
    int64_t FStrDepth = 0;      // parentheses open in a string of the text
    bool FEscape = false;       // a backslash in a string
    int64_t FNest = 0;          // dictionaries open in the text
    int64_t FFlagFrom = 0;      // where the open text's next mark may start (file offset)
    // The open text holds the last letters of "/FileSpec" in some case: it is read as PDF when
    // it ends (most texts hold no such letters).
    bool FMayHoldFileSpec = false;
    // The open text's dictionary closed (its nesting came back to 0).
    bool FDictClosed = false;
    std::string FText;
    TNext FNextEnd{"endstream"};
    int64_t FDataEnd = -1;  // where the stream data read now ends ("endstream"), if known

    int64_t At(size_t i) const { return FBase + static_cast<int64_t>(i); }
    bool Holds(size_t at, std::string_view word) const {
        return at + word.size() <= FLen && std::memcmp(FBuf.get() + at, word.data(), word.size()) == 0;
    }
    // Whether "endobj" ends at j (its "j"), within the open text.
    bool EndObjAt(size_t j) const {
        return j >= 5 && Holds(j - 5, "endobj") && At(j - 5) >= F.Objects.back().TextFrom();
    }
    // Whether only white space stands between the start of its line and i.
    bool StartsLine(size_t i) const {
        size_t k = i;
        while (k > 0 && i - k < kTail && IsLineBlank(FBuf[k - 1])) --k;
        return k == 0 ? FBase == 0 : FBuf[k - 1] == '\r' || FBuf[k - 1] == '\n';
    }
    // Past the end of line at i (CR, LF or CR LF).
    size_t PastLineEnd(size_t i) const {
        return FBuf[i] == '\r' && i + 1 < FLen && FBuf[i + 1] == '\n' ? i + 2 : i + 1;
    }

    void Refill() {
        if (FOpen) LookThrough(At(FPos));
        const size_t keep = FPos > kTail ? FPos - kTail : 0;
        std::memmove(FBuf.get(), FBuf.get() + keep, FLen - keep);
        FLen -= keep;
        FPos -= keep;
        FBase += static_cast<int64_t>(keep);
        const int64_t got = F.ReadAt(FReadPos, FBuf.get() + FLen, BufferSize);
        if (got <= 0) {
            FEof = true;
        } else {
            if (FBoxes && F.FBoxesFit) F.FBoxesFit = FBoxes->Feed(FBuf.get() + FLen, static_cast<size_t>(got));
            FReadPos += got;
            FLen += static_cast<size_t>(got);
        }
        FNextEnd.Valid = false;
    }

    // Reads on up to the limit (a file offset), or, for one object, until its text is closed.
    void Run(int64_t limit) {
        for (;;) {
            size_t end = FEof ? FLen : FLen > kAhead ? FLen - kAhead : 0;
            if (limit - FBase < static_cast<int64_t>(end))
                end = static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(FPos), limit - FBase));
            while (FPos < end) {
                Step(end);
                if (FSingle && !FOpen) return;
            }
            if (At(FPos) >= limit || FEof) return;
            Refill();
        }
    }

    void Step(size_t end) {
        const char* const buf = FBuf.get();
        if (FMode == TMode::Top) {
            const size_t p = kTopStops.Find(buf, FPos, end);
            if (p >= end) {
                FPos = end;
            } else if (buf[p] == 'j') {
                FPos = p + 1;
                if (p >= 5 && Holds(p - 5, "endobj")) Header(FPos);
            } else {
                FPos = PastLineEnd(p);
                Header(FPos);
            }
        } else if (FMode == TMode::Data && FDataEnd >= 0) {
            // The data as long as its dictionary says, "endstream" after it: passed over.
            if (FDataEnd - FBase < static_cast<int64_t>(end)) {
                FPos = static_cast<size_t>(FDataEnd - FBase) + 9;
                FMode = TMode::Top;
                FDataEnd = -1;
            } else {
                FPos = end;
            }
        } else if (FMode == TMode::Data) {
            const std::string_view block(buf, FLen);
            const size_t e = FNextEnd.Find(block, FPos), l = kLineEnds.Find(buf, FPos, end);
            if (e < l && e < end) {
                FMode = TMode::Top;
                FPos = e + 9;
            } else if (l >= end) {
                FPos = end;
            } else {
                FPos = PastLineEnd(l);
                Header(FPos);
            }
        } else if (FComment) {
            // The end of the line is read as such.
            FPos = kLineEnds.Find(buf, FPos, end);
            FComment = FPos == end;
        } else if (FStrDepth > 0) {
            StringStep(end);
        } else {
            TextStep(end);
        }
    }

    void StringStep(size_t end) {
        const char* const buf = FBuf.get();
        size_t p = FPos;
        while (p < end) {
            if (FEscape) {
                FEscape = false;
                ++p;
                continue;
            }
            p = kStringStops.Find(buf, p, end);
            if (p >= end) break;
            const char c = buf[p];
            if (c == '\\') {
                FEscape = true;
                ++p;
            } else if (c == '(') {
                ++FStrDepth;
                ++p;
            } else if (c == ')') {
                ++p;
                if (--FStrDepth == 0) break;
            } else {
                // A string that never closes ends at an "endobj" that starts a line.
                p = PastLineEnd(p);
                size_t k = p;
                while (k < FLen && k - p < kTail && IsLineBlank(buf[k])) ++k;
                if (Holds(k, "endobj")) {
                    FStrDepth = 0;
                    EndObject(k);
                    return;
                }
            }
        }
        FPos = p;
    }

    void TextStep(size_t end) {
        const char* const buf = FBuf.get();
        const size_t p = kTextStops.Find(buf, FPos, end);
        if (p >= end) {
            FPos = end;
            return;
        }
        FPos = p + 1;
        switch (buf[p]) {
            case '(':
                FStrDepth = 1;
                FEscape = false;
                return;
            case '%':
                FComment = true;
                return;
            case '<':
                if (FPos < FLen && buf[FPos] == '<') {
                    ++FNest;
                    ++FPos;
                }
                return;
            case '>':
                if (FPos < FLen && buf[FPos] == '>') {
                    if (FNest > 0 && --FNest == 0) FDictClosed = true;
                    ++FPos;
                }
                return;
            case 'j':
                // Inside a dictionary, only an "endobj" that starts a line ends the text.
                if (EndObjAt(p) && (FNest == 0 || StartsLine(p - 5))) EndObject(p - 5);
                return;
            case 'm':
                if (p >= 6 && Holds(p - 5, "stream") && At(p - 5) >= F.Objects.back().TextFrom() &&
                    pdf::IsDelimiter(buf[p - 6])) {
                    Close(At(p - 5));
                    F.Objects.back().Marks |= TPDFObject::MarkStream;
                    if (FSingle) return;
                    FMode = TMode::Data;
                    FDataEnd = F.StreamDataEnd(F.Objects.back(), FBase, std::string_view(buf, FLen), p + 1);
                }
                return;
            default:
                // A header at the start of a line, outside every dictionary, ends the text.
                FPos = PastLineEnd(p);
                if (FNest == 0) Header(FPos);
                return;
        }
    }

    // The text ends at the "endobj" at e; a header may follow on the same line.
    void EndObject(size_t e) {
        Close(At(e));
        FMode = TMode::Top;
        FPos = e + 6;
        if (!FSingle) Header(FPos);
    }

    // Looks for the marks among those starting in [FFlagFrom, to) of the open text.
    void LookThrough(int64_t to) {
        if (!FOpen || to <= FFlagFrom) return;
        TPDFObject& o = F.Objects.back();
        const int64_t from = std::max(o.TextFrom(), FFlagFrom - static_cast<int64_t>(kFlagOverlap));
        const int64_t at = std::max(from, FBase);
        std::string_view region(FBuf.get() + (at - FBase), static_cast<size_t>(to - at));
        TTextMarks marks;
        marks.MayHoldFileSpec = FMayHoldFileSpec;
        marks.LookThrough(region);
        FMayHoldFileSpec = marks.MayHoldFileSpec;
        o.Linearized = o.Linearized || marks.Linearized;
        o.Marks |= marks.Marks;
        FFlagFrom = to;
    }

    void Close(int64_t textTo) {
        LookThrough(std::max(textTo, FFlagFrom));
        TPDFObject& o = F.Objects.back();
        o.TextTo = std::max(textTo, o.TextFrom());
        if (FMayHoldFileSpec) {
            // Read again, a block at a time.
            TFileSpecMatch fileSpec;
            for (int64_t at = o.TextFrom(); at < o.TextTo && !fileSpec.Found();) {
                FText.resize(static_cast<size_t>(std::min<int64_t>(o.TextTo - at, BufferSize)));
                const int64_t got = F.ReadAt(at, FText.data(), static_cast<int64_t>(FText.size()));
                if (got <= 0) break;
                fileSpec.Feed(std::string_view(FText).substr(0, static_cast<size_t>(got)));
                at += got;
            }
            fileSpec.Finish();
            o.FileSpec = fileSpec.Found();
        }
        FOpen = false;
    }

    // Whether an object header follows at i, after white space within its line; if so the text
    // open before ends where it begins, and the new one is opened (reading one object, a header
    // after the first only ends its text). A "trailer" keyword there, outside stream data, is
    // noted for the rebuilding.
    bool Header(size_t i) {
        const char* const buf = FBuf.get();
        const size_t limit = std::min(FLen, i + MaxHeaderLength);
        size_t q = i;
        while (q < limit && IsLineBlank(buf[q])) ++q;
        auto run = [&](auto is) {
            const size_t start = q;
            while (q < limit && is(buf[q])) ++q;
            return q > start;
        };
        auto isSpace = [](char c) { return pdf::IsPdfSpace(c); };
        auto isDigit = [](char c) { return IsDigit(c); };
        const size_t numStart = q;
        if (q < FLen && (buf[q] == 't' || buf[q] == 'x' || buf[q] == 's')) {
            auto keyword = [&](std::string_view word) {
                const size_t e = q + word.size();
                return Holds(q, word) && (e < FLen ? pdf::IsDelimiter(buf[e]) : FEof);
            };
            const bool trailer = keyword("trailer");
            if (FSingle || FMode == TMode::Data || !(trailer || keyword("xref") || keyword("startxref")))
                return false;
            // A dictionary object whose "endobj" is missing ends where the file's tables begin.
            if (FOpen && FMode == TMode::Text && FDictClosed) {
                Close(At(q));
                FMode = TMode::Top;
                FPos = q;
            }
            if (trailer) F.Trailers.push_back(At(q));
            return false;
        }
        if (!run(isDigit)) return false;
        const size_t numEnd = q;
        if (!run(isSpace)) return false;
        const size_t genStart = q;
        if (!run(isDigit)) return false;
        const size_t genEnd = q;
        if (!run(isSpace) || q + 3 > limit || !Holds(q, "obj")) return false;
        q += 3;
        if (q < FLen ? !pdf::IsDelimiter(buf[q]) : !FEof) return false;
        const int64_t offset = At(numStart);
        if (FOpen) {
            Close(offset);
            if (FSingle) return true;
        }
        TPDFObject o;
        size_t keyStart = numStart;
        while (keyStart > 0 && numStart - keyStart < UINT8_MAX && buf[keyStart - 1] == ' ') --keyStart;
        o.KeyBlanks = static_cast<uint8_t>(numStart - keyStart);
        o.KeyLength = static_cast<uint16_t>(genEnd - numStart);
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
        o.TextShift = static_cast<uint16_t>(q - numStart);
        F.Objects.push_back(o);
        FOpen = true;
        FMayHoldFileSpec = false;
        FFlagFrom = o.TextFrom();
        FMode = TMode::Text;
        FNest = FStrDepth = 0;
        FComment = FEscape = FDictClosed = false;
        FPos = q;
        return true;
    }
};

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
    if (open == Scan) ScanObjects();
    Seek(0);
}

TPDFFile::~TPDFFile() {
    if (FFd >= 0) ::close(FFd);
}

// A header's parts fit the fields of TPDFObject.
static_assert(TPDFFile::MaxHeaderLength <= UINT16_MAX);

void TPDFFile::ScanObjects() {
    if (FScanned) return;
    static constexpr int64_t kBytesPerObject = 128, kMaxReserved = int64_t(1) << 20;
    Objects.clear();
    Trailers.clear();
    // Room for as many objects as files of this size mostly hold, so that the list is seldom
    // moved while it grows: room not used is never touched, and costs no memory.
    Objects.reserve(static_cast<size_t>(std::min<int64_t>(FSize / kBytesPerObject, kMaxReserved)));
    pdf::TBoxScan boxes;
    FBoxesFit = true;
    TReader(*this, &boxes).ScanAll();
    FBoxesFit = FBoxesFit && boxes.Finish();
    FBoxReferences = boxes.References();
    FReferringBoxes = boxes.ReferringBoxes();
    FScanned = FBoxesRead = true;
}

void TPDFFile::ReadBoxes() {
    if (FBoxesRead) return;
    FBoxesRead = true;
    pdf::TBoxScan scan;
    std::unique_ptr<char[]> block(new char[BufferSize * 2]);
    for (int64_t pos = 0; FBoxesFit;) {
        const int64_t got = ReadAt(pos, block.get(), BufferSize * 2);
        if (got <= 0) {
            FBoxesFit = scan.Finish();
            break;
        }
        pos += got;
        FBoxesFit = scan.Feed(block.get(), static_cast<size_t>(got));
    }
    FBoxReferences = scan.References();
    FReferringBoxes = scan.ReferringBoxes();
}

bool TPDFFile::ReadObjectsAt(const std::vector<int64_t>& offsets) {
    Objects.clear();
    Objects.reserve(offsets.size());
    TReader reader(*this, nullptr);
    for (size_t i = 0; i < offsets.size(); ++i) {
        const int64_t limit = i + 1 < offsets.size() ? offsets[i + 1] : FSize;
        if (offsets[i] < 0 || offsets[i] >= FSize || !reader.ReadObject(offsets[i], limit)) {
            Objects.clear();
            return false;
        }
    }
    return true;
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
