// Names and sizes of the database jobs: the server part and path of a database name, the page
// cache of a restore, unique names of backups and work files, the product version that ZIP
// backups carry, and the texts the jobs format.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace tool {

// "localhost" for "localhost:C:\db.gdb", empty for a name without a second ':' (a local path or
// an alias). Raises "Wrong network protocol" for a server part that begins with '\'.
std::string GetServerPart(const std::string& name);
// The text after the first ':' when the name holds at least two; else the name.
std::string GetDatabasePath(const std::string& name);
// Page cache of a restore: free physical memory less 8 MiB in pages, 8192 when out of range.
int GetRestorePageBuffers(int pageSize);
int GetRestorePageBuffers(int pageSize, std::uint64_t freeMemory);
// "<dir><name><ext>", or with a counter 0, 1, ... before the extension while that name is
// taken: by a file of the name, its unfinished form "<...><ext>.~part" or its checksum file
// "<dir><name><counter>.sha1" (a job takes its names with TJobLock::UniqueName, which also
// skips the names other jobs hold).
std::string MakeUniqueFileName(const std::string& directory, const std::string& name,
                               const std::string& extension);
// Whether a file of the name (or its unfinished form or checksum file) is there.
bool FileNameTaken(const std::string& candidate);
// Major and minor number of [VersionInfo] FileVersion of the start-up configuration file.
std::string GetProductVersion();
std::string ProductVersionOf(const std::string& fileVersion);

// Puts the arguments in place of the "%s" of a pattern, in order; a pattern with fewer "%s"
// drops the rest. A sentence put in before the pattern's own full stop keeps one (u3::FillIn).
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);

}  // namespace tool
