/*
 * Keeps a process-wide registry of named byte blobs behind one mutex, keyed by the upper-cased
 * name so lookups ignore case. Registration, removal, lookup and listing each take the same lock.
 * Loaders copy the bytes out under the lock, so callers never hold a reference into the map. The
 * stream and text loaders are built on LoadProgramResource.
 */
#include "g3Resources.h"

#include <map>
#include <mutex>

#include "u3StrLib.h"
#include "u3Text.h"

namespace g3 {

namespace {

struct TRegistry {
    std::mutex Lock;
    // The stored name keeps the spelling of the latest registration, and ResourceNames reports it.
    std::map<std::string, std::pair<std::string, std::string>> Items;  // upper name -> name, bytes
};

TRegistry& Registry() {
    // A function-local static is built on first use, so registrations made during other static
    // initialisation still find it constructed.
    static TRegistry registry;
    return registry;
}

}  // namespace

void RegisterResource(const std::string& name, std::string bytes) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    // Registering any case variant of an existing name replaces both its spelling and its bytes.
    r.Items[u3::UpperCase(name)] = {name, std::move(bytes)};
}

void UnregisterResource(const std::string& name) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    r.Items.erase(u3::UpperCase(name));
}

bool LoadProgramResource(const std::string& name, std::string& bytes) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    auto it = r.Items.find(u3::UpperCase(name));
    if (it == r.Items.end()) return false;
    bytes = it->second.second;
    return true;
}

bool LoadResourceToStream(const std::string& moduleFile, const std::string& name,
                          std::ostream& stream) {
    std::string bytes;
    // A non-empty module file is refused before any lookup.
    if (!moduleFile.empty() || !LoadProgramResource(name, bytes)) return false;
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False when the stream is in a failed state after the write.
    return static_cast<bool>(stream);
}

bool LoadResourceToString(const std::string& name, std::string& text) {
    std::string bytes;
    if (!LoadProgramResource(name, bytes)) return false;
    // Normalise the line ends: every line ended by CR LF.
    text = u3::CrLfLines(bytes);
    return true;
}

std::vector<std::string> ResourceNames() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    std::vector<std::string> names;
    // Names come out ordered by their upper-cased keys.
    for (const auto& [key, value] : r.Items) names.push_back(value.first);
    return names;
}

}  // namespace g3
