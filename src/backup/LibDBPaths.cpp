// Names and sizes of the database jobs.
#include "LibDBPaths.h"

#include <cmath>

#include "LibDBFiles_p.h"
#include "System.h"
#include "g3Paths.h"
#include "u3Classes.h"
#include "u3Exception.h"
#include "u3Utils.h"
#include "u3Words.h"

namespace tool {

namespace {
constexpr int kDefaultPageBuffers = 8192;
}  // namespace

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args) {
    return u3::FillIn(pattern, args);
}

std::string GetServerPart(const std::string& name) {
    const std::size_t first = name.find(':');
    if (first == std::string::npos || name.find(':', first + 1) == std::string::npos) return {};
    const std::string server = name.substr(0, first);
    if (!server.empty() && server.front() == '\\') throw u3::Exception("Wrong network protocol");
    return server;
}

std::string GetDatabasePath(const std::string& name) {
    const std::size_t first = name.find(':');
    if (first == std::string::npos || name.find(':', first + 1) == std::string::npos) return name;
    return name.substr(first + 1);
}

// Caps the page cache at the default, and uses the default for a bad page size. Example: 16777216
// bytes free with 4096-byte pages gives (16777216 - 8388608) / 4096 = 2048 buffers. With less than
// 8 MiB free the count is negative, so the default 8192 is used.
int GetRestorePageBuffers(int pageSize, std::uint64_t freeMemory) {
    if (pageSize <= 0) return kDefaultPageBuffers;
    const double pages =
        (static_cast<double>(freeMemory) - 8388608.0) / static_cast<double>(pageSize);
    const double rounded = std::nearbyint(pages);  // half to even in the default mode
    // The negated test also catches zero and NaN. Values above the default are clamped to it.
    if (!(rounded > 0) || rounded > kDefaultPageBuffers) return kDefaultPageBuffers;
    return static_cast<int>(rounded);
}

// Any failure to read free memory falls back to the default instead of failing the job.
int GetRestorePageBuffers(int pageSize) {
    try {
        return GetRestorePageBuffers(pageSize, platform::System().FreeMemory());
    } catch (...) {
        return kDefaultPageBuffers;
    }
}

bool FileNameTaken(const std::string& candidate) {
    return dbfiles::NameExists(candidate) ||
           dbfiles::NameExists(candidate + dbfiles::kPartMarker) ||
           dbfiles::NameExists(dbfiles::WithoutExtension(candidate) + ".sha1");
}

std::string MakeUniqueFileName(const std::string& directory, const std::string& name,
                               const std::string& extension) {
    std::string candidate = directory + name + extension;
    // The counter starts at 0 and goes before the extension. Example: "backup.gbk" taken gives
    // "backup0.gbk", then "backup1.gbk", until FileNameTaken finds none of the three forms.
    for (long counter = 0; FileNameTaken(candidate); ++counter)
        candidate = directory + name + std::to_string(counter) + extension;
    return candidate;
}

std::string ProductVersionOf(const std::string& fileVersion) {
    const std::size_t first = fileVersion.find('.');
    if (first == std::string::npos) return {};
    const std::size_t second = fileVersion.find('.', first + 1);
    if (second == std::string::npos) return {};
    return fileVersion.substr(0, second);
}

// A missing key gives the empty default, and so an empty version.
std::string GetProductVersion() {
    return ProductVersionOf(
        u3::ReadIniString(g3::GetConfigFileName(), "VersionInfo", "FileVersion", ""));
}

}  // namespace tool
