// ZIP writer and reader over minizip.
#include "u3Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "System.h"
#include "u3FileReplace.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace u3 {

namespace {

// What the writer reads of a file and hands to deflate at a time, and what the reader unpacks
// at a time: small enough to stay in the processor's cache on its way to the file.
constexpr std::size_t kPackChunk = 256 * 1024;
constexpr std::size_t kUnpackChunk = 64 * 1024;
constexpr std::uint64_t kZip64From = 0xFFFFFFFFull;

zipFile Z(void* p) {
    return static_cast<zipFile>(p);
}
unzFile U(void* p) {
    return static_cast<unzFile>(p);
}

zip_fileinfo EntryInfo() {
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    info.tmz_date.tm_sec = static_cast<uInt>(t.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(t.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(t.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(t.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(t.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(t.tm_year + 1900);
    return info;
}

}  // namespace

std::string ZipBareName(const std::string& entryName) {
    const std::size_t cut = entryName.find_last_of("/\\");
    return cut == std::string::npos ? entryName : entryName.substr(cut + 1);
}

void RaiseNoRoom(const std::string& file, const std::string& folder) {
    throw EZipSystemError("not enough room to unpack " + file + " in " + folder);
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// ---------------------------------------------------------------- TZipWriter

// Takes the entries' data for minizip, which writes it as it is given (raw). One deflate stream
// serves every entry of an archive, reset between them: minizip would set up and free its half
// megabyte of tables for each entry, which costs more than packing a small file. The stream is
// the one minizip makes (raw deflate, 32 KiB window, at the entry's level) with the most memory
// zlib offers for speed: the same method and level, read by every unzip.
struct TZipWriter::TPacker {
    static constexpr int kMemLevel = 9;
    // An entry of at most kSmallEntry bytes gets a hash table of 2^(6 + 7) places, still twice
    // the places it has bytes: each entry clears its stream's table, and the large one costs
    // a small entry more than its compression.
    static constexpr std::uint64_t kSmallEntry = 4096;
    static constexpr int kSmallMemLevel = 6;
    z_stream Stream{};
    bool Ready = false;
    int StreamLevel = 0;
    int StreamMemLevel = 0;
    int Level = 0;  // of the current entry; 0 stores
    uLong Crc = 0;
    std::uint64_t Size = 0;
    std::unique_ptr<char[]> In{new char[kPackChunk]};
    std::unique_ptr<char[]> Out{new char[kPackChunk]};

    TPacker() = default;
    TPacker(const TPacker&) = delete;
    TPacker& operator=(const TPacker&) = delete;
    ~TPacker() {
        if (Ready) deflateEnd(&Stream);
    }

    // Starts an entry of about `size` bytes at `level`; false when zlib refuses the level.
    bool Begin(int level, std::uint64_t size) {
        Level = level;
        Crc = crc32_z(0, nullptr, 0);
        Size = 0;
        if (level == 0) return true;
        const int memLevel = size <= kSmallEntry ? kSmallMemLevel : kMemLevel;
        if (Ready && (StreamLevel != level || StreamMemLevel != memLevel)) {
            deflateEnd(&Stream);
            Ready = false;
        }
        if (Ready) return deflateReset(&Stream) == Z_OK;
        Stream = z_stream{};
        if (deflateInit2(&Stream, level, Z_DEFLATED, -MAX_WBITS, memLevel, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            return false;
        Ready = true;
        StreamLevel = level;
        StreamMemLevel = memLevel;
        return true;
    }

    // Passes `n` (at most kPackChunk) bytes of the entry's data on; false when writing failed.
    bool Put(zipFile zip, const char* p, std::size_t n) {
        Crc = crc32_z(Crc, reinterpret_cast<const Bytef*>(p), n);
        Size += n;
        if (Level == 0) return zipWriteInFileInZip(zip, p, static_cast<unsigned>(n)) == ZIP_OK;
        Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
        Stream.avail_in = static_cast<uInt>(n);
        return Drain(zip, Z_NO_FLUSH);
    }

    // Writes what the stream still holds at the entry's end.
    bool End(zipFile zip) { return Level == 0 || Drain(zip, Z_FINISH); }

private:
    bool Drain(zipFile zip, int flush) {
        for (;;) {
            Stream.next_out = reinterpret_cast<Bytef*>(Out.get());
            Stream.avail_out = static_cast<uInt>(kPackChunk);
            const int r = deflate(&Stream, flush);
            if (r == Z_STREAM_ERROR) return false;
            const auto have = static_cast<unsigned>(kPackChunk - Stream.avail_out);
            if (have > 0 && zipWriteInFileInZip(zip, Out.get(), have) != ZIP_OK) return false;
            if (flush == Z_FINISH ? r == Z_STREAM_END : Stream.avail_out != 0) return true;
        }
    }
};

// The archive as minizip writes it: into the replacer's locked temporary file through one large
// buffer. minizip writes each header field by itself and, at the end of every entry, goes back
// to its local header to fill in the checksum and sizes: those writes land in the buffer, which
// goes to the file in a few large writes. Each part written out is handed to the disk at once
// (started, not waited for), so the sync that puts the archive in place finds little left to do.
struct TZipSink {
    static constexpr std::size_t kBuffer = 1024 * 1024;
    int Handle = -1;
    std::unique_ptr<char[]> Bytes{new char[kBuffer]};
    std::uint64_t Start = 0;  // where the buffer's first byte goes in the file
    std::size_t Length = 0;
    std::uint64_t Position = 0;
    std::uint64_t FileEnd = 0;  // the end of what was written out
    int Error = 0;              // the system's error of the first failed write

    bool WriteAt(const char* p, std::size_t n, std::uint64_t at) {
        while (n > 0) {
            const ssize_t w = ::pwrite(Handle, p, n, static_cast<off_t>(at));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                Error = w < 0 ? errno : ENOSPC;
                return false;
            }
            p += w;
            at += static_cast<std::uint64_t>(w);
            n -= static_cast<std::size_t>(w);
        }
        FileEnd = std::max(FileEnd, at);
        return true;
    }
    bool Flush() {
        if (Length == 0) return Error == 0;
        if (Error != 0 || !WriteAt(Bytes.get(), Length, Start)) return false;
#ifdef SYNC_FILE_RANGE_WRITE
        ::sync_file_range(Handle, static_cast<off_t>(Start), static_cast<off_t>(Length),
                          SYNC_FILE_RANGE_WRITE);
#endif
        Start += Length;
        Length = 0;
        return true;
    }
    uLong Write(const char* p, uLong n) {
        uLong done = 0;
        while (done < n && Error == 0) {
            // Where the buffer holds Position (or ends at it) and has room: in memory.
            if (Position >= Start && Position - Start <= Length && Position - Start < kBuffer) {
                const std::size_t at = static_cast<std::size_t>(Position - Start);
                const std::size_t k = std::min<std::size_t>(n - done, kBuffer - at);
                std::memcpy(Bytes.get() + at, p + done, k);
                Length = std::max(Length, at + k);
                Position += k;
                done += static_cast<uLong>(k);
            } else if (Length > 0) {
                if (!Flush()) break;
            } else {
                // Bytes written out already (a header filled in late): straight to the file.
                if (!WriteAt(p + done, n - done, Position)) break;
                Position += n - done;
                done = n;
            }
        }
        return done;
    }
};

namespace {

voidpf ZCALLBACK SinkOpen(voidpf opaque, const void*, int) {
    return opaque;
}
uLong ZCALLBACK SinkRead(voidpf, voidpf, void*, uLong) {
    return 0;
}
uLong ZCALLBACK SinkWrite(voidpf opaque, voidpf, const void* buffer, uLong size) {
    return static_cast<TZipSink*>(opaque)->Write(static_cast<const char*>(buffer), size);
}
ZPOS64_T ZCALLBACK SinkTell(voidpf opaque, voidpf) {
    return static_cast<TZipSink*>(opaque)->Position;
}
long ZCALLBACK SinkSeek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
    auto* sink = static_cast<TZipSink*>(opaque);
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = sink->Position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = std::max(sink->FileEnd, sink->Start + sink->Length);
            break;
        default:
            return -1;
    }
    if (offset > UINT64_MAX - base) return -1;
    sink->Position = base + offset;
    return 0;
}
int ZCALLBACK SinkClose(voidpf opaque, voidpf) {
    return static_cast<TZipSink*>(opaque)->Flush() ? 0 : -1;
}
int ZCALLBACK SinkError(voidpf opaque, voidpf) {
    return static_cast<TZipSink*>(opaque)->Error != 0 ? 1 : 0;
}

}  // namespace

TZipWriter::TZipWriter(const std::string& fileName) : TZipWriter(fileName, TReplaceOptions{}) {}

TZipWriter::TZipWriter(const std::string& fileName, const TReplaceOptions& options)
    : FFileName(fileName) {
    try {
        FOut = std::make_unique<TFileReplacer>(fileName, options);
    } catch (const std::exception& e) {
        throw EZipError("Cannot create archive " + fileName + ": " + e.what());
    }
    // minizip writes the locked temporary file through the sink; Close puts it in place.
    FSink = std::make_unique<TZipSink>();
    FSink->Handle = FOut->Handle();
    zlib_filefunc64_def sink{&SinkOpen, &SinkRead,  &SinkWrite, &SinkTell,
                             &SinkSeek, &SinkClose, &SinkError, FSink.get()};
    FZip = zipOpen2_64(FOut->TempName().c_str(), APPEND_STATUS_CREATE, nullptr, &sink);
    if (!FZip) throw EZipError("Cannot create archive " + fileName);
}

TZipWriter::~TZipWriter() {
    if (FZip) zipClose(Z(FZip), nullptr);
}

void TZipWriter::Open(const std::string& entryName, std::uint64_t size, int level) {
    if (!FZip) throw EZipError("The archive " + FFileName + " is closed");
    if (!FPacker) FPacker = std::make_unique<TPacker>();
    const zip_fileinfo info = EntryInfo();
    if (!FPacker->Begin(level, size) ||
        zipOpenNewFileInZip2_64(Z(FZip), entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                level == 0 ? 0 : Z_DEFLATED, level, 1,
                                size >= kZip64From ? 1 : 0) != ZIP_OK)
        throw EZipError("Cannot add " + entryName + " to " + FFileName);
}

bool TZipWriter::Finish(bool ok) {
    if (ok) ok = FPacker->End(Z(FZip));
    if (zipCloseFileInZipRaw64(Z(FZip), FPacker->Size, FPacker->Crc) != ZIP_OK) ok = false;
    if (ok) ++FEntries;
    return ok;
}

void TZipWriter::AddFile(const std::string& entryName, const std::string& sourceFile, int level) {
    if (!FZip) throw EZipError("The archive " + FFileName + " is closed");
    // A named pipe or a device under the name is no file to pack: never waited for.
    const int fd = ::open(sourceFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw EZipError("Cannot read file " + sourceFile);
    try {
        AddFile(entryName, fd, sourceFile, level);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void TZipWriter::AddFile(const std::string& entryName, int fd, const std::string& shown,
                         int level) {
    if (!FZip) throw EZipError("The archive " + FFileName + " is closed");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw EZipError("Cannot read file " + shown);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Open(entryName, static_cast<std::uint64_t>(st.st_size), level);
    char* buffer = FPacker->In.get();
    bool ok = true;
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, kPackChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!FPacker->Put(Z(FZip), buffer, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
        // A short read that completes the size the file had when opened is its end: the read
        // that would answer 0 is spared (a small file is read in one call).
        total += static_cast<std::uint64_t>(n);
        if (static_cast<std::size_t>(n) < kPackChunk && total >= static_cast<std::uint64_t>(st.st_size))
            break;
    }
    if (!Finish(ok)) throw EZipError("Cannot add " + shown + " to " + FFileName);
}

void TZipWriter::AddData(const std::string& entryName, const std::string& data, int level) {
    Open(entryName, data.size(), level);
    bool ok = true;
    for (std::size_t at = 0; ok && at < data.size(); at += kPackChunk)
        ok = FPacker->Put(Z(FZip), data.data() + at, std::min(kPackChunk, data.size() - at));
    if (!Finish(ok)) throw EZipError("Cannot add " + entryName + " to " + FFileName);
}

void TZipWriter::Close(const std::string& comment) {
    if (!FZip) return;
    const int closed = zipClose(Z(FZip), comment.empty() ? nullptr : comment.c_str());
    FZip = nullptr;
    try {
        if (closed != ZIP_OK) throw EZipError("Cannot write archive " + FFileName);
        FOut->Commit();
    } catch (const EZipError&) {
        FOut->Discard();
        throw;
    } catch (const std::exception& e) {
        FOut->Discard();
        throw EZipError("Cannot write archive " + FFileName + ": " + e.what());
    }
}

// ---------------------------------------------------------------- TZipReader

namespace {

std::time_t StoredTime(const tm_unz& t) {
    if (t.tm_year < 1980 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31) return 0;
    std::tm tm{};
    tm.tm_year = static_cast<int>(t.tm_year) - 1900;
    tm.tm_mon = static_cast<int>(t.tm_mon);
    tm.tm_mday = static_cast<int>(t.tm_mday);
    tm.tm_hour = static_cast<int>(t.tm_hour);
    tm.tm_min = static_cast<int>(t.tm_min);
    tm.tm_sec = static_cast<int>(t.tm_sec);
    tm.tm_isdst = -1;
    const std::time_t at = std::mktime(&tm);
    return at == static_cast<std::time_t>(-1) ? 0 : at;
}

// What `compressed` bytes may unpack to under the ratio cap (no cap when MaxRatio is 0).
std::uint64_t RatioCap(const TUnpackCaps& caps, std::uint64_t compressed) {
    std::uint64_t r = 0;
    if (caps.MaxRatio == 0 || __builtin_mul_overflow(caps.MaxRatio, compressed, &r))
        return UINT64_MAX;
    return std::max(caps.RatioFloor, r);
}

// The archive as minizip reads it: by position (pread) through two windows of the file, so that
// its many small reads (headers byte by byte) and seeks cost no system call, and the headers and
// data of small entries, which lie one after the other, come in a few large reads. One window
// follows the directory, the other the entries' data: a miss moves the one used less recently.
struct TArchiveSource {
    static constexpr std::size_t kWindow = 128 * 1024;
    struct TWindow {
        std::unique_ptr<char[]> Bytes{new char[kWindow]};
        std::uint64_t Start = 0;
        std::size_t Length = 0;
        bool Holds(std::uint64_t at) const { return at >= Start && at - Start < Length; }
    };
    int Handle = -1;
    std::uint64_t Position = 0;
    std::uint64_t Size = 0;
    TWindow Windows[2];
    int Recent = 0;  // the window used last
    bool Failed = false;
    int* Error = nullptr;  // where the system's error of a failed read is told

    // The window that holds Position, filled from the file when none does; null at the end of
    // the file or on a read error.
    TWindow* At() {
        if (Windows[Recent].Holds(Position)) return &Windows[Recent];
        Recent ^= 1;
        TWindow& w = Windows[Recent];
        if (w.Holds(Position)) return &w;
        if (Position >= Size) return nullptr;
        w.Start = Position;
        w.Length = 0;
        while (w.Length < kWindow) {
            const ssize_t n = ::pread(Handle, w.Bytes.get() + w.Length, kWindow - w.Length,
                                      static_cast<off_t>(w.Start + w.Length));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                Failed = true;
                if (Error) *Error = errno;
            }
            if (n <= 0) break;
            w.Length += static_cast<std::size_t>(n);
        }
        return w.Length > 0 ? &w : nullptr;
    }
    uLong Read(char* out, uLong size) {
        uLong done = 0;
        while (done < size) {
            const TWindow* w = At();
            if (!w) break;
            const std::size_t offset = static_cast<std::size_t>(Position - w->Start);
            const std::size_t n = std::min<std::size_t>(size - done, w->Length - offset);
            std::memcpy(out + done, w->Bytes.get() + offset, n);
            done += static_cast<uLong>(n);
            Position += n;
        }
        return done;
    }
};

voidpf ZCALLBACK SourceOpen(voidpf opaque, const void* fileName, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    // A named pipe or a device under the archive's name is no archive: never waited for.
    const int fd = ::open(static_cast<const char*>(fileName), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    auto* source = new TArchiveSource;
    source->Handle = fd;
    source->Size = static_cast<std::uint64_t>(st.st_size);
    source->Error = static_cast<int*>(opaque);
    return source;
}

uLong ZCALLBACK SourceRead(voidpf, voidpf stream, void* buffer, uLong size) {
    return static_cast<TArchiveSource*>(stream)->Read(static_cast<char*>(buffer), size);
}

uLong ZCALLBACK SourceWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T ZCALLBACK SourceTell(voidpf, voidpf stream) {
    return static_cast<TArchiveSource*>(stream)->Position;
}

long ZCALLBACK SourceSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* source = static_cast<TArchiveSource*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = source->Position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = source->Size;
            break;
        default:
            return -1;
    }
    if (offset > UINT64_MAX - base) return -1;
    source->Position = base + offset;
    return 0;
}

int ZCALLBACK SourceClose(voidpf, voidpf stream) {
    auto* source = static_cast<TArchiveSource*>(stream);
    const int closed = ::close(source->Handle);
    delete source;
    return closed;
}

int ZCALLBACK SourceError(voidpf, voidpf stream) {
    return static_cast<TArchiveSource*>(stream)->Failed ? 1 : 0;
}

// Whether `fileName` is an archive of no entries: nothing but the end record of an empty
// directory and its comment (minizip takes an end record at the very start of the file for
// none). Gives the comment.
bool ReadEmptyArchive(const std::string& fileName, std::uint64_t size, std::string& comment) {
    constexpr std::size_t kEndRecord = 22;
    if (size < kEndRecord || size > kEndRecord + 0xFFFF) return false;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    if (n != static_cast<ssize_t>(bytes.size())) return false;
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto word = [&at](std::size_t i) { return at(i) | at(i + 1) << 8; };
    // Signature; disk numbers, entry counts, directory size and offset all zero; the comment's
    // length is what follows the record.
    if (bytes.compare(0, 4, "PK\x05\x06") != 0) return false;
    for (std::size_t i = 4; i < 20; ++i)
        if (at(i) != 0) return false;
    if (static_cast<std::uint64_t>(word(20)) != size - kEndRecord) return false;
    comment = bytes.substr(kEndRecord);
    return true;
}

}  // namespace

// The directory and, made when first asked, the first entry of each name (without regard to
// case): a look-up costs the same in an archive of thousands of entries as in one of ten.
struct TZipReader::TIndex {
    using TNames = std::unordered_map<std::string, std::size_t, TextHash, TextEqual>;
    std::vector<TZipEntry> Entries;
    std::unique_ptr<TNames> ByBareName, ByPath;

    const TNames& Names(bool wholePath) {
        std::unique_ptr<TNames>& names = wholePath ? ByPath : ByBareName;
        if (!names) {
            names = std::make_unique<TNames>(Entries.size());
            for (std::size_t i = 0; i < Entries.size(); ++i)
                names->emplace(wholePath ? Entries[i].Name : ZipBareName(Entries[i].Name), i);
        }
        return *names;
    }
};

TZipReader::TZipReader(const std::string& fileName) : FFileName(fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EZipError("Cannot open archive " + fileName);
    FFileSize = static_cast<std::uint64_t>(st.st_size);
    zlib_filefunc64_def source{&SourceOpen, &SourceRead,  &SourceWrite, &SourceTell,
                               &SourceSeek, &SourceClose, &SourceError, &FReadError};
    FZip = unzOpen2_64(fileName.c_str(), &source);
    if (!FZip && !ReadEmptyArchive(fileName, FFileSize, FEmptyComment))
        throw EZipError("The file " + fileName + " is no ZIP archive");
}

TZipReader::~TZipReader() {
    if (FZip) unzClose(U(FZip));
}

std::string TZipReader::Comment(std::size_t maxBytes) const {
    if (!FZip) return FEmptyComment.substr(0, maxBytes);
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(U(FZip), &info) != UNZ_OK) return {};
    const std::size_t wanted = std::min<std::size_t>(maxBytes, info.size_comment);
    std::vector<char> buffer(wanted + 1, '\0');
    const int n = unzGetGlobalComment(U(FZip), buffer.data(), static_cast<uLong>(wanted));
    return n > 0 ? std::string(buffer.data(), std::min(wanted, static_cast<std::size_t>(n)))
                 : std::string();
}

TZipEntry TZipReader::Current() const {
    unz_file_info64 info{};
    // minizip ends the name with a zero only when it is shorter than the buffer: the name is
    // taken by its stored length, and a longer one is refused before it is used.
    char name[kMaxZipNameBytes + 1];
    if (unzGetCurrentFileInfo64(U(FZip), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        throw EZipError("The directory of the archive " + FFileName + " is damaged");
    if (info.size_filename > kMaxZipNameBytes)
        throw EZipError("The archive " + FFileName + " holds an entry name of " +
                        std::to_string(info.size_filename) + " bytes (at most " +
                        std::to_string(kMaxZipNameBytes) + " are allowed)");
    TZipEntry e;
    e.Name.assign(name, info.size_filename);
    e.Size = info.uncompressed_size;
    e.CompressedSize = info.compressed_size;
    // The entries of an archive mostly share a few times, and every conversion reads the time
    // zone's file again: the last one is kept.
    const tm_unz& t = info.tmu_date;
    const std::uint32_t stored[6] = {
        static_cast<std::uint32_t>(t.tm_sec),  static_cast<std::uint32_t>(t.tm_min),
        static_cast<std::uint32_t>(t.tm_hour), static_cast<std::uint32_t>(t.tm_mday),
        static_cast<std::uint32_t>(t.tm_mon),  static_cast<std::uint32_t>(t.tm_year)};
    if (!FLastTimeKnown || !std::equal(stored, stored + 6, FLastTime)) {
        std::copy(stored, stored + 6, FLastTime);
        FLastModified = StoredTime(t);
        FLastTimeKnown = true;
    }
    e.Modified = FLastModified;
    unz64_file_pos at{};
    if (unzGetFilePos64(U(FZip), &at) != UNZ_OK)
        throw EZipError("The directory of the archive " + FFileName + " is damaged");
    e.DirectoryOffset = at.pos_in_zip_directory;
    e.Number = at.num_of_file;
    return e;
}

std::vector<TZipEntry> TZipReader::Entries(std::size_t maxEntries) const {
    std::vector<TZipEntry> entries;
    if (!FZip) return entries;
    int r = unzGoToFirstFile(U(FZip));
    for (; r == UNZ_OK; r = unzGoToNextFile(U(FZip))) {
        if (entries.size() >= maxEntries)
            throw EZipError("The archive " + FFileName + " holds too many entries");
        entries.push_back(Current());
    }
    // A stop before the end is damage, except where the count 0xFFFF stands for "unknown" and
    // minizip reads on until a record fails.
    unz_global_info64 info{};
    const bool countUnknown =
        unzGetGlobalInfo64(U(FZip), &info) == UNZ_OK && info.number_entry == 0xFFFF;
    if (r != UNZ_END_OF_LIST_OF_FILE && !countUnknown)
        throw EZipError("The directory of the archive " + FFileName + " is damaged");
    return entries;
}

bool TZipReader::Locate(const std::string& name, bool wholePath) const {
    // The directory is read once; each look-up then goes straight to its entry.
    if (!FIndex) {
        auto index = std::make_unique<TIndex>();
        index->Entries = Entries();  // a damaged directory raises here, every time it is asked
        FIndex = std::move(index);
    }
    const TIndex::TNames& names = FIndex->Names(wholePath);
    const auto found = names.find(name);
    if (found == names.end()) return false;
    const TZipEntry& e = FIndex->Entries[found->second];
    const unz64_file_pos at{e.DirectoryOffset, e.Number};
    if (unzGoToFilePos64(U(FZip), &at) != UNZ_OK)
        throw EZipError("The directory of the archive " + FFileName + " is damaged");
    return true;
}

bool TZipReader::Contains(const std::string& name) const {
    return Locate(name);
}

namespace {

// Streams the current entry to `sink`, refusing more than `maxBytes`; CRC checked at the end.
// Answers the bytes read.
template <class Sink>
std::uint64_t ReadCurrent(unzFile zip, std::unique_ptr<char[]>& buffer, const std::string& what,
                          std::uint64_t maxBytes, Sink&& sink) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) throw EZipError("Cannot unpack " + what);
    // Not cleared: only what minizip writes into it is read.
    if (!buffer) buffer.reset(new char[kUnpackChunk]);
    std::uint64_t total = 0;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.get(), static_cast<unsigned>(kUnpackChunk));
        if (n < 0) {
            unzCloseCurrentFile(zip);
            throw EZipError("Damaged archive entry " + what);
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > maxBytes) {
            unzCloseCurrentFile(zip);
            throw EZipError("Archive entry " + what + " unpacks to more than allowed");
        }
        if (!sink(buffer.get(), static_cast<std::size_t>(n))) {
            unzCloseCurrentFile(zip);
            throw EZipError("Cannot write " + what);
        }
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK) throw EZipError("Damaged archive entry " + what);
    return total;
}

// A file made new under its own name `name` in the folder open as `folder` (AT_FDCWD: a path)
// (never one that was there, nor through a link), removed again unless kept; `path` names it in
// messages. Handle is negative when the name could not be made.
struct TNewFile {
    TNewFile(int folder, const std::string& name, const std::string& path)
        : Path(path),
          Folder(folder),
          Name(name),
          Handle(::openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) {}
    ~TNewFile() {
        if (Handle < 0) return;
        if (!Kept) ::unlinkat(Folder, Name.c_str(), 0);
        ::close(Handle);
    }
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;
    // Writes all of it; the system's error number, or 0.
    int Write(const char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(Handle, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : ENOSPC;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return 0;
    }
    void Keep() { Kept = true; }

    const std::string& Path;
    const int Folder;
    const std::string Name;
    const int Handle;
    bool Kept = false;
};

// The free bytes of the drive that will hold `targetFile`, no more than `maxBytes`.
std::uint64_t RoomFor(const std::string& targetFile, std::uint64_t maxBytes) {
    std::uint64_t freeBytes = 0, totalBytes = 0;
    const std::size_t slash = targetFile.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : targetFile.substr(0, slash + 1);
    if (platform::System().DiskSpace(dir, freeBytes, totalBytes))
        maxBytes = std::min(maxBytes, freeBytes);
    return maxBytes;
}

}  // namespace

bool TZipReader::Read(const std::string& path, std::string& data, std::uint64_t maxBytes) const {
    data.clear();
    if (!Locate(path, true)) return false;
    ReadCurrent(U(FZip), FBuffer, path, maxBytes, [&data](const char* p, std::size_t n) {
        data.append(p, n);
        return true;
    });
    return true;
}

std::uint64_t TZipReader::ExtractEntry(const TZipEntry& entry, const std::string& targetFile,
                                       std::uint64_t maxBytes, bool swept) const {
    return Extract(entry, targetFile, maxBytes, swept, -1, {});
}

std::uint64_t TZipReader::ExtractEntryAt(const TZipEntry& entry, int folder,
                                         const std::string& name, const std::string& shown,
                                         std::uint64_t maxBytes) const {
    if (folder < 0 || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string::npos)
        throw EZipSystemError("Cannot write file " + shown + ": " + std::strerror(EINVAL));
    return Extract(entry, shown, maxBytes, true, folder, name);
}

std::uint64_t TZipReader::Extract(const TZipEntry& entry, const std::string& targetFile,
                                  std::uint64_t maxBytes, bool swept, int folderFd,
                                  const std::string& name) const {
    const unz64_file_pos at{entry.DirectoryOffset, entry.Number};
    if (!FZip || unzGoToFilePos64(U(FZip), &at) != UNZ_OK)
        throw EZipError("The archive " + FFileName + " holds no " + entry.Name);
    if (entry.Size > maxBytes)
        throw EZipError("Archive entry " + entry.Name + " unpacks to more than allowed");
    // What the file side said when a write failed, and the system's error number.
    std::string failure;
    int failureCode = 0;
    const std::string folder = [&targetFile] {
        const std::size_t slash = targetFile.find_last_of('/');
        return slash == std::string::npos ? std::string(".") : targetFile.substr(0, slash);
    }();
    const std::string bare = ZipBareName(entry.Name);
    // A failure of the target's drive or the system's, named by its cause.
    const auto raiseSystem = [&](const std::string& why, int code) {
        if (code == ENOSPC || code == EDQUOT) RaiseNoRoom(bare, folder);
        throw EZipSystemError("Cannot unpack the entry \"" + entry.Name + "\" of " + FFileName +
                              ": " + why);
    };
    FReadError = 0;
    const auto setTime = [&entry](int handle) {
        if (entry.Modified == 0) return;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {entry.Modified, 0}};
        ::futimens(handle, times);
    };
    try {
        if (swept) {
            // A name that is not there yet (the caller has swept the folder of what a killed
            // unpacking left) is made for this entry alone and written in place: the folder is
            // scratch (see UnpackZip), so the temporary name and rename of a replacement would
            // only cost time. A failure removes what was written; a name that is there (a file,
            // a link) goes through the replacer below.
            TNewFile out(folderFd >= 0 ? folderFd : AT_FDCWD, folderFd >= 0 ? name : targetFile,
                         targetFile);
            // In a folder opened by the caller only a new name is written.
            if (const int err = errno; out.Handle < 0 && folderFd >= 0)
                raiseSystem("Cannot write file " + targetFile + ": " + std::strerror(err), err);
            if (out.Handle >= 0) {
                const std::uint64_t written = ReadCurrent(
                    U(FZip), FBuffer, entry.Name, maxBytes,
                    [&out, &failure, &failureCode](const char* p, std::size_t n) {
                        const int code = out.Write(p, n);
                        if (code == 0) return true;
                        failure = "Cannot write file " + out.Path + ": " + std::strerror(code);
                        failureCode = code;
                        return false;
                    });
                setTime(out.Handle);
                out.Keep();
                return written;
            }
        }
        TReplaceOptions options;
        options.Link = TLinkRule::Replace;  // a link of the entry's name is replaced, not followed
        options.Sweep = !swept;
        options.Sync = false;  // scratch: see UnpackZip
        TFileReplacer out(targetFile, options);
        auto write = [&out, &failure, &failureCode](const char* p, std::size_t n) {
            try {
                out.Write(p, n);
                return true;
            } catch (const EFileError& e) {
                failure = e.what();
                failureCode = e.Code;
                return false;
            } catch (const std::exception& e) {
                failure = e.what();
                return false;
            }
        };
        const std::uint64_t written = ReadCurrent(U(FZip), FBuffer, entry.Name, maxBytes, write);
        setTime(out.Handle());
        out.Commit();
        return written;
    } catch (const EZipSystemError&) {
        throw;
    } catch (const EZipError& e) {
        if (!failure.empty()) raiseSystem(failure, failureCode);
        if (FReadError != 0)
            throw EZipSystemError("Cannot read the archive " + FFileName + ": " +
                                  std::strerror(FReadError));
        throw;
    } catch (const EFileError& e) {
        raiseSystem(e.what(), e.Code);
    } catch (const std::exception& e) {
        raiseSystem(e.what(), 0);
    }
    return 0;  // not reached: every failure above raises
}

// ---------------------------------------------------------------- unpacking

bool ZipNameClimbsOut(const std::string& stored) {
    if (stored.empty()) return false;
    if (stored[0] == '/' || stored[0] == '\\') return true;
    if (stored.size() >= 2 && stored[1] == ':') return true;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find_first_of("/\\", start);
        if (end == std::string::npos) end = stored.size();
        if (stored.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

TZipFiles::TZipFiles(const std::string& zipFile, const TUnpackCaps& caps)
    : FReader(zipFile), FCaps(caps) {
    const std::vector<TZipEntry> entries =
        FReader.Entries(static_cast<std::size_t>(std::max(caps.MaxEntries, 0)));
    const std::uint64_t archiveRatioCap = RatioCap(caps, FReader.FileSize());
    FBudget = std::min(caps.MaxArchiveBytes, archiveRatioCap);
    std::uint64_t declared = 0;
    std::unordered_map<std::string, std::size_t> byName;  // lower-case bare name -> file
    for (const TZipEntry& e : entries) {
        const std::string bare = ZipBareName(e.Name);
        if (ZipNameClimbsOut(e.Name) || (!bare.empty() && !IsPlainFileName(bare)))
            throw EZipError("The archive " + zipFile + " holds the unsafe entry name \"" + e.Name +
                            "\"");
        if (e.Size > caps.MaxEntryBytes)
            throw EZipError("The entry \"" + e.Name + "\" of " + zipFile + " is too large");
        if (e.Size > RatioCap(caps, e.CompressedSize))
            throw EZipError("The entry \"" + e.Name + "\" of " + zipFile +
                            " is compressed more than " + std::to_string(caps.MaxRatio) + " to 1");
        declared += e.Size;
        if (declared > caps.MaxArchiveBytes)
            throw EZipError("The archive " + zipFile + " unpacks to too many bytes");
        if (declared > archiveRatioCap)
            throw EZipError("The archive " + zipFile + " unpacks to more than " +
                            std::to_string(caps.MaxRatio) + " times its size");
        if (bare.empty()) continue;  // a folder entry
        // Of two entries of one name the later overwrites the earlier: only it is unpacked.
        const auto [it, added] = byName.emplace(LowerCase(bare), FFiles.size());
        if (!added) FFiles[it->second].Name.clear();
        it->second = FFiles.size();
        FFiles.push_back({bare, e});
    }
    std::erase_if(FFiles, [](const TFile& f) { return f.Name.empty(); });
}

const TZipFiles::TFile* TZipFiles::Find(const std::string& name) const {
    for (const TFile& f : FFiles)
        if (f.Name == name) return &f;
    return nullptr;
}

void TZipFiles::Extract(const TFile& file, const std::string& folder, std::uint64_t maxBytes) {
    Unpack(file, folder, maxBytes, false);
}

void TZipFiles::Unpack(const TFile& file, const std::string& folder, std::uint64_t maxBytes,
                       bool swept) {
    // The stored compressed size may lie; the archive's own size does not.
    const std::uint64_t entryRatioCap =
        RatioCap(FCaps, std::min(file.Entry.CompressedSize, FReader.FileSize()));
    const std::string target = IncludeSlash(folder) + file.Name;
    // The drive's free room is asked once per folder, then counted down by what was written.
    if (!FRoomKnown || FRoomFolder != folder) {
        FRoom = RoomFor(target, UINT64_MAX);
        FRoomFolder = folder;
        FRoomKnown = true;
    }
    // An entry larger than the room left is no fault of the archive.
    if (file.Entry.Size > FRoom) RaiseNoRoom(file.Name, folder);
    maxBytes = std::min({maxBytes, FCaps.MaxEntryBytes, entryRatioCap, FBudget - FUsed, FRoom});
    const std::uint64_t written = FReader.ExtractEntry(file.Entry, target, maxBytes, swept);
    FUsed += written;
    FRoom -= std::min(FRoom, written);
}

std::vector<std::string> TZipFiles::ExtractAll(const std::string& folder) {
    // What a killed unpacking of these names left, in one reading of the folder; nothing else
    // in it is touched.
    std::vector<std::string> written;
    written.reserve(FFiles.size());
    for (const TFile& f : FFiles) written.push_back(f.Name);
    SweepTemporaries(folder, written);
    for (const TFile& f : FFiles) Unpack(f, folder, UINT64_MAX, true);
    return written;
}

std::vector<std::string> UnpackZip(const std::string& zipFile, const std::string& folder,
                                   const TUnpackCaps& caps) {
    return TZipFiles(zipFile, caps).ExtractAll(folder);
}

}  // namespace u3
