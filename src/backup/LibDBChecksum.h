// Checksum files of backups: the colon-hex SHA-1 of the backup's bare name, ":", the colon-hex
// SHA-1 of its content (119 characters, no line end). A content that is no plain file (a link, a
// named pipe, a device) has no digest.
#pragma once

#include <string>

namespace tool {

std::string BackupChecksumLine(const std::string& fileName);
// The checksum line of the content of `contentFile` for a backup named `name` (a backup
// written under another name than the one it will carry).
std::string ChecksumLineAs(const std::string& contentFile, const std::string& name);
// The same of the file open as `fd`, read from its start through an opening of its own.
std::string ChecksumLineOf(int fd, const std::string& name);
bool WriteChecksumFile(const std::string& backupFile, const std::string& checksumFile);
// The first line of a checksum file: read only from a plain file (never through a link, never
// waiting for a named pipe or a device) of a checksum file's size; empty when there is none, with
// why in the second form.
std::string ReadChecksumLine(const std::string& fileName);
std::string ReadChecksumLine(const std::string& fileName, std::string& why);
bool WriteTextFile(const std::string& fileName, const std::string& text);
// Writes a checksum file (readable by this account and its group only, whatever the umask) or
// raises "Couldn't create checksum file: " with the system's reason.
void WriteChecksumText(const std::string& fileName, const std::string& text);

}  // namespace tool
