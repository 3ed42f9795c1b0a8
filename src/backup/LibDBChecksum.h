// Checksum files of backups: the colon-hex SHA-1 of the backup's bare name, ":", the colon-hex
// SHA-1 of its content (119 characters, no line end).
#pragma once

#include <string>

namespace tool {

std::string BackupChecksumLine(const std::string& fileName);
// The checksum line of the content of `contentFile` for a backup named `name` (a backup
// written under another name than the one it will carry).
std::string ChecksumLineAs(const std::string& contentFile, const std::string& name);
bool WriteChecksumFile(const std::string& backupFile, const std::string& checksumFile);
std::string ReadChecksumLine(const std::string& fileName);
bool WriteTextFile(const std::string& fileName, const std::string& text);
// Writes a checksum file or raises "Couldn't create checksum file: " with the system's reason.
void WriteChecksumText(const std::string& fileName, const std::string& text);

}  // namespace tool
