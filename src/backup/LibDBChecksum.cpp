// Checksum files of backups.
#include "LibDBChecksum.h"

#include "LibDBFiles_p.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3SHA1.h"
#include "u3Utils.h"

namespace tool {

std::string ChecksumLineAs(const std::string& contentFile, const std::string& name) {
    return u3::BytesToColonHex(u3::SHA1OfString(dbfiles::BareName(name))) + ":" +
           u3::SHA1OfFileHex(contentFile);
}

std::string BackupChecksumLine(const std::string& fileName) {
    return ChecksumLineAs(fileName, fileName);
}

bool WriteTextFile(const std::string& fileName, const std::string& text) {
    return u3::WriteFileText(fileName, text);
}

void WriteChecksumText(const std::string& fileName, const std::string& text) {
    try {
        u3::TReplaceOptions o;
        o.Link = u3::TLinkRule::Follow;
        u3::ReplaceFileContent(fileName, text, o);
    } catch (const u3::EFileError& e) {
        throw u3::Exception(std::string("Couldn't create checksum file: ") + e.what());
    }
}

bool WriteChecksumFile(const std::string& backupFile, const std::string& checksumFile) {
    return WriteTextFile(checksumFile, BackupChecksumLine(backupFile));
}

std::string ReadChecksumLine(const std::string& fileName) {
    std::string text;
    if (!u3::ReadFileText(fileName, text)) return {};
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace tool
