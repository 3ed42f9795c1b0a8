// ZIP archives (minizip over zlib): a writer that packs files under their bare names with
// deflate, and a reader that lists entries, reads the archive comment and extracts one entry by
// name. Archives come from anywhere: stored paths are never used to place a file, entry names
// are compared without regard to case, and unpacked sizes are capped before and while writing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "u3Exception.h"

namespace u3 {

class TFileReplacer;

class EZipError : public Exception {
public:
    using Exception::Exception;
};

// The archive is written to a temporary file beside `fileName` and put in place by Close, so a
// failure or a kill never leaves a half-written archive under the target's name.
class TZipWriter {
public:
    explicit TZipWriter(const std::string& fileName);
    ~TZipWriter();  // an archive not closed is discarded
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Packs the file `sourceFile` as `entryName` (deflate at `level`, 0 stores). Raises
    // EZipError when the file cannot be read or the entry written.
    void AddFile(const std::string& entryName, const std::string& sourceFile, int level = 9);
    // Packs `data` as `entryName`.
    void AddData(const std::string& entryName, const std::string& data, int level = 9);
    // Writes the central directory with `comment` and puts the archive in place.
    void Close(const std::string& comment = "");
    int EntryCount() const { return FEntries; }

private:
    std::unique_ptr<TFileReplacer> FOut;
    void* FZip = nullptr;
    std::string FFileName;
    int FEntries = 0;
};

struct TZipEntry {
    std::string Name;  // as stored (may hold a path)
    std::uint64_t Size = 0;
    std::uint64_t CompressedSize = 0;
};

class TZipReader {
public:
    // Raises EZipError when the file is missing or no ZIP archive.
    explicit TZipReader(const std::string& fileName);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // The archive comment, at most `maxBytes` of it.
    std::string Comment(std::size_t maxBytes = 32767) const;
    std::vector<TZipEntry> Entries() const;
    // Whether an entry whose bare name equals `name` (without regard to case) exists.
    bool Contains(const std::string& name) const;
    // Unpacks the entry whose bare name equals `name` (without regard to case) into
    // `targetFile` (written beside it and renamed into place). Raises EZipError when there is no
    // such entry, it is damaged (CRC), its bare name is no plain file name, or it unpacks to more
    // than `maxBytes` or more than the target's drive has free.
    void Extract(const std::string& name, const std::string& targetFile,
                 std::uint64_t maxBytes = UINT64_MAX) const;
    // The bytes of the entry stored as `path` (compared without regard to case), at most
    // `maxBytes` (else EZipError); false when there is no such entry.
    bool Read(const std::string& path, std::string& data, std::uint64_t maxBytes) const;

private:
    // Makes the entry current whose bare name (or, with `wholePath`, stored name) is `name`.
    bool Locate(const std::string& name, bool wholePath = false) const;
    void* FZip = nullptr;
    std::string FFileName;
};

// The bare name of a stored entry name: the part after the last '/' or '\'.
std::string ZipBareName(const std::string& entryName);
// A bare name that is safe as a file name: not empty, not "." or "..", no control characters.
bool IsPlainFileName(const std::string& name);

}  // namespace u3
