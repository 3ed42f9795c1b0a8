// ZIP archives (minizip over zlib): a writer that packs files under their bare names with
// deflate, a reader that lists entries, reads the archive comment and an entry, and
// the unpacking of a whole archive into one folder. Archives come from anywhere: stored paths are
// never used to place a file, entry names are compared without regard to case, names of 1024
// bytes or more are refused, and unpacked sizes and compression ratios are capped before and
// while writing.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "u3Exception.h"

namespace u3 {

class TFileReplacer;
struct TReplaceOptions;
struct TZipSink;

class EZipError : public Exception {
public:
    using Exception::Exception;
};

// The archive may well be sound, but unpacking failed for a cause outside it: the drive or the
// quota of the folder it unpacks to has no room left, the system refused to write a file there
// or to read the archive. The message gives the cause ("not enough room to unpack <file> in
// <folder>" or the system's reason).
class EZipSystemError : public EZipError {
public:
    using EZipError::EZipError;
};

// Raises EZipSystemError "not enough room to unpack <file> in <folder>".
[[noreturn]] void RaiseNoRoom(const std::string& file, const std::string& folder);

// The archive is written to a temporary file beside `fileName` and put in place by Close, so a
// failure or a kill never leaves a half-written archive under the target's name.
class TZipWriter {
public:
    explicit TZipWriter(const std::string& fileName);
    // With the options of the archive's replacement (a new archive's mode, its privacy).
    TZipWriter(const std::string& fileName, const TReplaceOptions& options);
    ~TZipWriter();  // an archive not closed is discarded
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Packs the file `sourceFile` as `entryName` (deflate at `level`, 0 stores). Raises
    // EZipError when the file cannot be read or the entry written.
    void AddFile(const std::string& entryName, const std::string& sourceFile, int level = 9);
    // Packs the plain file open as `fd` from where it is read now (the descriptor stays open);
    // `shown` names it in messages.
    void AddFile(const std::string& entryName, int fd, const std::string& shown, int level = 9);
    // Packs `data` as `entryName`.
    void AddData(const std::string& entryName, const std::string& data, int level = 9);
    // Writes the central directory with `comment` and puts the archive in place.
    void Close(const std::string& comment = "");
    int EntryCount() const { return FEntries; }

private:
    struct TPacker;
    // Starts an entry of `size` bytes whose data the packer then takes.
    void Open(const std::string& entryName, std::uint64_t size, int level);
    // Ends the entry; false when its data or its end could not be written.
    bool Finish(bool ok);

    std::unique_ptr<TFileReplacer> FOut;
    std::unique_ptr<TZipSink> FSink;  // what minizip writes goes through it to FOut's file
    std::unique_ptr<TPacker> FPacker;
    void* FZip = nullptr;
    std::string FFileName;
    int FEntries = 0;
};

struct TZipEntry {
    std::string Name;  // as stored (may hold a path)
    std::uint64_t Size = 0;
    std::uint64_t CompressedSize = 0;
    std::time_t Modified = 0;  // the stored time of the last change (local time; 0: none)
    // Where the entry's record lies in the archive's directory, and its place there.
    std::uint64_t DirectoryOffset = 0;
    std::uint64_t Number = 0;
};

// Stored entry names are at most this long (bytes); an archive with a longer one is refused.
inline constexpr std::size_t kMaxZipNameBytes = 1023;

class TZipReader {
public:
    // Raises EZipError when the file is missing or no ZIP archive.
    explicit TZipReader(const std::string& fileName);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // The archive comment, at most `maxBytes` of it.
    std::string Comment(std::size_t maxBytes = 32767) const;
    // Every entry in directory order. Raises EZipError for a damaged directory, a name longer
    // than kMaxZipNameBytes or more than `maxEntries` entries.
    std::vector<TZipEntry> Entries(std::size_t maxEntries = SIZE_MAX) const;
    // The size of the archive file in bytes.
    std::uint64_t FileSize() const { return FFileSize; }
    // Whether an entry whose bare name equals `name` (without regard to case) exists.
    bool Contains(const std::string& name) const;
    // The bytes of the entry stored as `path` (compared without regard to case), at most
    // `maxBytes` (else EZipError); false when there is no such entry.
    bool Read(const std::string& path, std::string& data, std::uint64_t maxBytes) const;
    // Unpacks `entry` (one of Entries) from its own place in the archive into `targetFile`:
    // written through the file replacer (a locked temporary file beside it), given the stored
    // time and renamed over it, a link of its name replaced (not flushed to the disk: see
    // UnpackZip). `swept`: the caller has removed the abandoned temporary files of the target
    // already (SweepTemporaries of many names) and unpacks into a scratch folder; a target
    // name that is not there yet is then made new and written in place. Raises EZipError, naming the entry, when it is
    // damaged, unpacks to more than `maxBytes` (the caller counts the drive's free room into it)
    // or cannot be written (also a name the file system refuses); nothing is left under the
    // target's name or a temporary one then; a failure that is no fault of the archive (no
    // room, a write or read the system refused) is an EZipSystemError. Answers the bytes written.
    std::uint64_t ExtractEntry(const TZipEntry& entry, const std::string& targetFile,
                               std::uint64_t maxBytes, bool swept = false) const;
    // Unpacks `entry` as ExtractEntry does into a file `name` (a plain file name) made new in the
    // folder open as the descriptor `folder`: never a name that was there, never through a link,
    // nothing by the folder's path (which another account may rename). `shown` names the file in
    // messages. A failure leaves nothing under the name.
    std::uint64_t ExtractEntryAt(const TZipEntry& entry, int folder, const std::string& name,
                                 const std::string& shown, std::uint64_t maxBytes) const;

private:
    std::uint64_t Extract(const TZipEntry& entry, const std::string& targetFile,
                          std::uint64_t maxBytes, bool swept, int folderFd,
                          const std::string& name) const;
    // Makes the entry current whose bare name (or, with `wholePath`, stored name) is `name`.
    bool Locate(const std::string& name, bool wholePath = false) const;
    // The current entry, its name read whole or refused.
    TZipEntry Current() const;
    void* FZip = nullptr;
    std::string FFileName;
    std::uint64_t FFileSize = 0;
    mutable std::unique_ptr<char[]> FBuffer;  // the copy buffer, kept from entry to entry
    struct TIndex;
    mutable std::unique_ptr<TIndex> FIndex;  // the directory, once read, and its names
    mutable int FReadError = 0;  // the system's error of the last failed read of the archive
    // The stored time of the last entry read and the time it stands for.
    mutable std::uint32_t FLastTime[6] = {};
    mutable std::time_t FLastModified = 0;
    mutable bool FLastTimeKnown = false;
    // An archive of no entries (FZip is then null: minizip refuses it) keeps its comment here.
    std::string FEmptyComment;
};

// Caps of unpacking an archive that came from outside.
struct TUnpackCaps {
    std::uint64_t MaxEntryBytes = 4ull << 30;
    std::uint64_t MaxArchiveBytes = 16ull << 30;
    int MaxEntries = 20000;
    // Unpacked bytes per compressed byte, of each entry and of the whole archive (per byte of
    // the archive file), once more than RatioFloor bytes are unpacked: deflate reaches about
    // 1000 to 1 only on runs of one byte, which no application file is made of.
    std::uint64_t MaxRatio = 200;
    std::uint64_t RatioFloor = 16ull << 20;
};

// The files an archive unpacks to, read from its directory alone: one per bare name, where of
// names equal without regard to case the later entry wins (it overwrites the earlier one), in
// directory order. The constructor refuses the whole archive (EZipError) when any entry name
// climbs out of its folder ("..", absolute, drive) or is no plain file name, or the declared
// sizes pass the caps.
class TZipFiles {
public:
    struct TFile {
        std::string Name;  // the bare name
        TZipEntry Entry;
    };
    TZipFiles(const std::string& zipFile, const TUnpackCaps& caps);

    const std::vector<TFile>& Files() const { return FFiles; }
    // The file of this bare name (letter case counts, as in the folder it unpacks to).
    const TFile* Find(const std::string& name) const;
    // Unpacks one file into `folder` under its bare name, at most `maxBytes` of it, counted
    // against the archive's caps and the drive's free room (ExtractEntry).
    void Extract(const TFile& file, const std::string& folder, std::uint64_t maxBytes = UINT64_MAX);
    // Unpacks every file into `folder`, after removing what a killed unpacking of the same
    // names left there (nothing else); answers their names.
    std::vector<std::string> ExtractAll(const std::string& folder);

private:
    void Unpack(const TFile& file, const std::string& folder, std::uint64_t maxBytes, bool swept);

    TZipReader FReader;
    TUnpackCaps FCaps;
    std::vector<TFile> FFiles;
    std::uint64_t FBudget = 0;  // what the whole archive may unpack to
    std::uint64_t FUsed = 0;
    bool FRoomKnown = false;  // FRoom: what the drive of FRoomFolder has left for this archive
    std::string FRoomFolder;
    std::uint64_t FRoom = 0;
};

// Unpacks every entry of a ZIP into a folder under its bare name (TZipFiles), overwriting files
// of the same name. Raises EZipError for a damaged archive, an unsafe entry name, more entries or
// bytes than the caps allow or than the drive has free. Answers the bare names written.
// Nothing is flushed to the disk: every folder unpacked into is scratch, read within the same run
// and emptied after it; what must survive a crash is what the database commits (an application
// imported) or what the replacer writes (an archive exported), both of which sync themselves.
std::vector<std::string> UnpackZip(const std::string& zipFile, const std::string& folder,
                                   const TUnpackCaps& caps);

// The bare name of a stored entry name: the part after the last '/' or '\'.
std::string ZipBareName(const std::string& entryName);
// A bare name that is safe as a file name: not empty, not "." or "..", no control characters.
bool IsPlainFileName(const std::string& name);
// A stored name that would leave its folder if it were used as a path ("..", absolute, drive).
bool ZipNameClimbsOut(const std::string& stored);

}  // namespace u3
