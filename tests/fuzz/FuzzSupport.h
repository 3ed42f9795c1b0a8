// Small helpers shared by the fuzz targets: splitting one input into several parts, a check
// that aborts (so that libFuzzer and the replay program both report it) when a property fails,
// and a temporary folder for the files a target writes.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// The input split at every "\n--\n" line: the later parts serve as further arguments.
inline std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size,
                                           std::size_t maxParts) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    while (parts.size() + 1 < maxParts) {
        std::size_t cut = all.find("\n--\n");
        if (cut == std::string_view::npos) break;
        parts.emplace_back(all.substr(0, cut));
        all.remove_prefix(cut + 4);
    }
    parts.emplace_back(all);
    while (parts.size() < maxParts) parts.emplace_back();
    return parts;
}

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fwrite(detail.data(), 1, detail.size(), stderr);  // zero bytes included
    std::fputc('\n', stderr);
    std::abort();
}

inline void Check(bool ok, const char* what, const std::string& detail = std::string()) {
    if (!ok) Fail(what, detail);
}

// The process's own temporary folder, made on the first call and removed at exit, after the
// exit handlers that the target registers later (they run first).
inline const std::string& TempFolder() {
    static const std::string* const root = [] {
        std::string t = (std::filesystem::temp_directory_path() / "e3fuzz.XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        auto* kept = new std::string(t);  // outlives every exit handler
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(TempFolder(), ec);
        });
        return kept;
    }();
    return *root;
}

inline void WriteFile(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzzsupport
