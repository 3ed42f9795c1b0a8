// ZIP writer and reader over minizip.
#include "u3Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "System.h"
#include "u3FileReplace.h"
#include "u3StrLib.h"
#include "u3Text.h"

namespace u3 {

namespace {

constexpr std::size_t kChunk = 1 << 20;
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

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// ---------------------------------------------------------------- TZipWriter

TZipWriter::TZipWriter(const std::string& fileName) : FFileName(fileName) {
    try {
        FOut = std::make_unique<TFileReplacer>(fileName);
    } catch (const std::exception& e) {
        throw EZipError("Cannot create archive " + fileName + ": " + e.what());
    }
    // minizip writes the locked temporary file by its name; Close puts it in place.
    FZip = zipOpen64(FOut->TempName().c_str(), APPEND_STATUS_CREATE);
    if (!FZip) throw EZipError("Cannot create archive " + fileName);
}

TZipWriter::~TZipWriter() {
    if (FZip) zipClose(Z(FZip), nullptr);
}

void TZipWriter::AddFile(const std::string& entryName, const std::string& sourceFile, int level) {
    if (!FZip) throw EZipError("The archive " + FFileName + " is closed");
    const int fd = ::open(sourceFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        throw EZipError("Cannot read file " + sourceFile);
    }
    const zip_fileinfo info = EntryInfo();
    const int zip64 = static_cast<std::uint64_t>(st.st_size) >= kZip64From ? 1 : 0;
    if (zipOpenNewFileInZip64(Z(FZip), entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              level == 0 ? 0 : Z_DEFLATED, level, zip64) != ZIP_OK) {
        ::close(fd);
        throw EZipError("Cannot add " + entryName + " to " + FFileName);
    }
    std::vector<char> buffer(kChunk);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (zipWriteInFileInZip(Z(FZip), buffer.data(), static_cast<unsigned>(n)) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (zipCloseFileInZip(Z(FZip)) != ZIP_OK) ok = false;
    if (!ok) throw EZipError("Cannot add " + sourceFile + " to " + FFileName);
    ++FEntries;
}

void TZipWriter::AddData(const std::string& entryName, const std::string& data, int level) {
    if (!FZip) throw EZipError("The archive " + FFileName + " is closed");
    const zip_fileinfo info = EntryInfo();
    bool ok = zipOpenNewFileInZip64(Z(FZip), entryName.c_str(), &info, nullptr, 0, nullptr, 0,
                                    nullptr, level == 0 ? 0 : Z_DEFLATED, level,
                                    data.size() >= kZip64From ? 1 : 0) == ZIP_OK;
    for (std::size_t at = 0; ok && at < data.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, data.size() - at);
        ok = zipWriteInFileInZip(Z(FZip), data.data() + at, static_cast<unsigned>(n)) == ZIP_OK;
    }
    if (zipCloseFileInZip(Z(FZip)) != ZIP_OK) ok = false;
    if (!ok) throw EZipError("Cannot add " + entryName + " to " + FFileName);
    ++FEntries;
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

TZipReader::TZipReader(const std::string& fileName) : FFileName(fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EZipError("Cannot open archive " + fileName);
    FZip = unzOpen64(fileName.c_str());
    if (!FZip) throw EZipError("The file " + fileName + " is no ZIP archive");
}

TZipReader::~TZipReader() {
    if (FZip) unzClose(U(FZip));
}

std::string TZipReader::Comment(std::size_t maxBytes) const {
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(U(FZip), &info) != UNZ_OK) return {};
    const std::size_t wanted = std::min<std::size_t>(maxBytes, info.size_comment);
    std::vector<char> buffer(wanted + 1, '\0');
    const int n = unzGetGlobalComment(U(FZip), buffer.data(), static_cast<uLong>(wanted));
    return n > 0 ? std::string(buffer.data(), std::min(wanted, static_cast<std::size_t>(n)))
                 : std::string();
}

std::vector<TZipEntry> TZipReader::Entries() const {
    std::vector<TZipEntry> entries;
    for (int r = unzGoToFirstFile(U(FZip)); r == UNZ_OK; r = unzGoToNextFile(U(FZip))) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(U(FZip), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            break;
        entries.push_back({name, info.uncompressed_size, info.compressed_size});
    }
    return entries;
}

bool TZipReader::Locate(const std::string& name, bool wholePath) const {
    for (int r = unzGoToFirstFile(U(FZip)); r == UNZ_OK; r = unzGoToNextFile(U(FZip))) {
        char stored[1024];
        if (unzGetCurrentFileInfo64(U(FZip), nullptr, stored, sizeof stored, nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            return false;
        if (SameText(wholePath ? std::string(stored) : ZipBareName(stored), name)) return true;
    }
    return false;
}

bool TZipReader::Contains(const std::string& name) const {
    return Locate(name);
}

namespace {

// Streams the current entry to `sink`, refusing more than `maxBytes`; CRC checked at the end.
template <class Sink>
void ReadCurrent(unzFile zip, const std::string& what, std::uint64_t maxBytes, Sink&& sink) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) throw EZipError("Cannot unpack " + what);
    std::vector<char> buffer(kChunk);
    std::uint64_t total = 0;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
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
        if (!sink(buffer.data(), static_cast<std::size_t>(n))) {
            unzCloseCurrentFile(zip);
            throw EZipError("Cannot write " + what);
        }
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK) throw EZipError("Damaged archive entry " + what);
}

}  // namespace

void TZipReader::Extract(const std::string& name, const std::string& targetFile,
                         std::uint64_t maxBytes) const {
    if (!IsPlainFileName(name) || !Locate(name))
        throw EZipError("The archive " + FFileName + " holds no " + name);
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(U(FZip), &info, nullptr, 0, nullptr, 0, nullptr, 0);
    std::uint64_t freeBytes = 0, totalBytes = 0;
    const std::size_t slash = targetFile.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : targetFile.substr(0, slash + 1);
    if (platform::System().DiskSpace(dir, freeBytes, totalBytes))
        maxBytes = std::min(maxBytes, freeBytes);
    if (info.uncompressed_size > maxBytes)
        throw EZipError("Archive entry " + name + " unpacks to more than allowed");
    try {
        TFileReplacer out(targetFile);
        ReadCurrent(U(FZip), name, maxBytes, [&out](const char* p, std::size_t n) {
            out.Write(p, n);
            return true;
        });
        out.Commit();
    } catch (const EZipError&) {
        throw;
    } catch (const std::exception& e) {
        throw EZipError("Cannot write " + targetFile + ": " + e.what());
    }
}

bool TZipReader::Read(const std::string& path, std::string& data, std::uint64_t maxBytes) const {
    data.clear();
    if (!Locate(path, true)) return false;
    ReadCurrent(U(FZip), path, maxBytes, [&data](const char* p, std::size_t n) {
        data.append(p, n);
        return true;
    });
    return true;
}

}  // namespace u3
