// Fuzz target: the ZIP reader and the unpacking of whole archives on any bytes. An archive is
// unpacked under small caps or refused; what is unpacked lies in the folder under plain names
// only (no temporary file left, nothing outside), each name once.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "u3Zip.h"

namespace {

std::string gRoot;

void Cleanup() {
    std::error_code ec;
    if (!gRoot.empty()) std::filesystem::remove_all(gRoot, ec);
}

std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory file system where there is one: the unpacking ends with a sync of its folder.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string t = (base / "e3fuzz.XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    gRoot = t;
    std::filesystem::create_directories(gRoot + "/out");
    std::atexit(Cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string zip = gRoot + "/in.zip", out = gRoot + "/out/";
    std::ofstream(zip, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(out))
        std::filesystem::remove_all(e.path(), ec);

    // The reader on its own: the listing, the comment and each entry read by its stored name.
    try {
        u3::TZipReader reader(zip);
        reader.Comment(4096);
        for (const u3::TZipEntry& e : reader.Entries(64)) {
            fuzzsupport::Check(e.Name.size() <= u3::kMaxZipNameBytes, "names are capped", e.Name);
            std::string bytes;
            try {
                reader.Read(e.Name, bytes, 1 << 16);
            } catch (const u3::EZipError&) {
            }
            fuzzsupport::Check(bytes.size() <= (1u << 16), "reads are capped");
        }
    } catch (const u3::EZipError&) {
    }

    u3::TUnpackCaps caps;
    caps.MaxEntryBytes = 1 << 20;
    caps.MaxArchiveBytes = 4 << 20;
    caps.MaxEntries = 64;
    caps.RatioFloor = 1 << 16;
    std::vector<std::string> written;
    try {
        written = u3::UnpackZip(zip, out, caps);
    } catch (const u3::EZipError&) {
        written.clear();
    }
    const std::set<std::string> names(written.begin(), written.end());
    fuzzsupport::Check(names.size() == written.size(), "each name is written once");
    std::uintmax_t total = 0;
    for (const std::string& name : written) {
        fuzzsupport::Check(u3::IsPlainFileName(name), "plain names only", name);
        total += std::filesystem::file_size(out + name, ec);
    }
    fuzzsupport::Check(total <= caps.MaxArchiveBytes, "the archive cap holds");
    const std::set<std::string> present = FolderNames(out);
    // A refused archive may leave the whole files written before the refusal, never a part.
    for (const std::string& name : present)
        fuzzsupport::Check(name.find(".~tmp") == std::string::npos, "no temporary file is left",
                           name);
    if (!written.empty()) fuzzsupport::Check(present == names, "the folder holds what was written");
    return 0;
}
