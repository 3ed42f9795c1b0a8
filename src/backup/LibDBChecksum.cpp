// Checksum files of backups.
#include "LibDBChecksum.h"

#include <fcntl.h>
#include <unistd.h>

#include "LibDBFiles_p.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3SHA1.h"
#include "u3Utils.h"

namespace tool {

namespace {

// A checksum file holds one line of 119 characters; anything much larger is none.
constexpr std::size_t kChecksumFileLimit = 4096;

}  // namespace

// Hashes the bare name, never the folder, so a backup moved to another folder keeps its line's
// first half.
std::string ChecksumLineAs(const std::string& contentFile, const std::string& name) {
    std::string why, digest;
    const int fd = u3::OpenPlainFile(contentFile, why);
    // When the content cannot be opened as a plain file, the digest stays empty and the line ends
    // with the ":" after the name's hash.
    if (fd >= 0) {
        digest = u3::SHA1OfFileHex(fd);
        ::close(fd);
    }
    return u3::BytesToColonHex(u3::SHA1OfString(dbfiles::BareName(name))) + ":" + digest;
}

std::string ChecksumLineOf(int fd, const std::string& name) {
    std::string digest;
    // A fresh opening has its own offset at zero, so the caller's position on `fd` is left
    // untouched and the hash covers the whole file.
    const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (own >= 0) {
        digest = u3::SHA1OfFileHex(own);
        ::close(own);
    }
    return u3::BytesToColonHex(u3::SHA1OfString(dbfiles::BareName(name))) + ":" + digest;
}

std::string BackupChecksumLine(const std::string& fileName) {
    // The content and the name are the same path here, for a backup already under its final name.
    return ChecksumLineAs(fileName, fileName);
}

bool WriteTextFile(const std::string& fileName, const std::string& text) {
    return u3::WriteFileText(fileName, text);
}

void WriteChecksumText(const std::string& fileName, const std::string& text) {
    try {
        // The installation's group reads it, nobody else; what lies under its name (a link
        // too) is replaced, never written through.
        u3::TReplaceOptions o;
        o.Link = u3::TLinkRule::Replace;
        o.Private = true;
        u3::ReplaceFileContent(fileName, text, o);
    } catch (const u3::EFileError& e) {
        throw u3::Exception(std::string("Couldn't create checksum file: ") + e.what());
    }
}

bool WriteChecksumFile(const std::string& backupFile, const std::string& checksumFile) {
    try {
        // Any failure, from WriteChecksumText or elsewhere, becomes false and its reason is
        // dropped.
        WriteChecksumText(checksumFile, BackupChecksumLine(backupFile));
        return true;
    } catch (const u3::Exception&) {
        return false;
    }
}

std::string ReadChecksumLine(const std::string& fileName) {
    std::string why;
    return ReadChecksumLine(fileName, why);
}

std::string ReadChecksumLine(const std::string& fileName, std::string& why) {
    std::string text;
    // A missing, unreadable or oversized file gives an empty line, with the reason left in `why`.
    if (!u3::ReadPlainFile(fileName, text, kChecksumFileLimit, why)) return {};
    // Cuts at the first CR or LF, so "ab\r\n" gives "ab".
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace tool
