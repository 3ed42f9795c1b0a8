// The PDF file: header facts, the object scan, reads of ranges and lines.
#include "g3PDFFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace e3 {

using pdf::ParseInt64;
using pdf::TrimView;
using pdf::IsBlankOrCtl;

namespace {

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


bool HoldsLinearized(std::string_view region, size_t startsEnd) {
    size_t p = region.find("/Linearized");
    return p != std::string_view::npos && p < startsEnd;
}
// The marks among those starting in the first `startsEnd` characters of the region.
uint8_t Marks(std::string_view region, size_t startsEnd) {
    static constexpr std::pair<std::string_view, TPDFObject::TMark> kMarks[] = {
        {"FontFile", TPDFObject::MarkFontFile},
        {"Font", TPDFObject::MarkFont},
        {"Catalog", TPDFObject::MarkCatalog},
        {"ObjStm", TPDFObject::MarkObjStm},
    };
    uint8_t marks = 0;
    for (const auto& [text, mark] : kMarks) {
        size_t p = region.find(text);
        if (p != std::string_view::npos && p < startsEnd) marks |= mark;
    }
    return marks;
}
// The longest pattern the scan looks for in a text, less one: what a region must keep for the
// next one.
constexpr size_t kFlagOverlap = 15;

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

// One pass over the file through a window that never holds more than a block and a short
// tail: an object's header is taken as soon as its " obj" is seen, and its text is only looked
// through (for the /Filespec and /Linearized marks) on its way out of the window.
void TPDFFile::ScanObjects() {
    std::string win;
    int64_t winOffset = 0;  // file offset of win[0]
    int64_t start = 0;      // file offset where the window begins (what lies before is done)
    bool eof = false;
    TFinder obj{" obj"}, endobj{"endobj"}, stream{"stream"};
    std::vector<char> block(BufferSize);
    int64_t readPos = 0;
    pdf::TBoxScan boxes;  // the page-box rule, on every block as it is read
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
        o.Marks |= Marks(region, n);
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
            // The tail may end in the beginning of " obj" (" ob" at most): the key is looked
            // for before it.
            int64_t k = std::max(start, end - 4);
            while (k > start && end - k < MaxKeyLength + 4 && isKeyChar(at(k - 1))) --k;
            keep = std::max(start, std::min(k, end - 5));
        }
        start = keep;
        if (keep - winOffset > static_cast<int64_t>(win.size() / 2) || keep == end) {
            win.erase(0, static_cast<size_t>(keep - winOffset));
            winOffset = keep;
        }
        int64_t got = ReadAt(readPos, block.data(), BufferSize);
        if (got <= 0) {
            eof = true;
            continue;
        }
        readPos += got;
        if (FBoxesFit) FBoxesFit = boxes.Feed(block.data(), static_cast<size_t>(got));
        win.append(block.data(), static_cast<size_t>(got));
    }
    // An object whose end marker never came is no object.
    if (open) Objects.pop_back();
}

std::string TPDFFile::ObjectText(const TPDFObject& object) {
    int64_t to = std::min(object.TextTo, object.TextFrom + MaxTextLength);
    return pdf::DictionaryText(ReadRange(object.TextFrom, to), to < object.TextTo);
}

bool TPDFFile::Fill() {
    FBufferOffset += FBufferCount;
    FBufferIndex = 0;
    FBufferCount = 0;
    if (FBufferOffset >= FSize) return false;
    FBufferCount = static_cast<int>(ReadAt(FBufferOffset, FBuffer.data(), BufferSize));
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
    std::string s;
    ReadRange(from, to, s);
    return s;
}

void TPDFFile::ReadRange(int64_t from, int64_t to, std::string& out) {
    from = std::clamp<int64_t>(from, 0, FSize);
    to = std::clamp<int64_t>(to, from, FSize);
    // A short range comes through the line buffer: reads that follow each other closely (the
    // objects in offset order, stream headers) then cost no system call each.
    if (to - from <= BufferSize) {
        if (from < FBufferOffset || to > FBufferOffset + FBufferCount) Seek(from);
        const char* p = FBuffer.data() + (from - FBufferOffset);
        out.assign(p, static_cast<size_t>(std::min(to, FBufferOffset + FBufferCount) - from));
        return;
    }
    out.resize(static_cast<size_t>(to - from));
    out.resize(static_cast<size_t>(std::max<int64_t>(0, ReadAt(from, out.data(), to - from))));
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

}  // namespace e3
