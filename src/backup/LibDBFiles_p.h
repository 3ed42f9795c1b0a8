// Small file helpers the database jobs share: parts of a path, existence, removal and flushing.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tool::dbfiles {

// The folder of a path with its trailing '/', empty for a bare name.
inline std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

inline std::string BareName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension with its dot ("" when none).
inline std::string ExtensionOf(const std::string& path) {
    const std::string name = BareName(path);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

inline std::string WithoutExtension(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    return path.substr(0, path.size() - ext.size());
}

inline bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A regular file (links followed).
inline bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Anything under the name, a dangling link included.
inline bool NameExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline void RemoveFile(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

// Flushes the folder of `path`, so that a rename in it survives a crash.
inline void SyncFolderOf(const std::string& path) {
    const std::string dir = DirectoryOf(path).empty() ? "." : DirectoryOf(path);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Flushes a file that another descriptor (the database engine's) wrote.
inline void SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A backup is written under "<name>.bk.~part" and gets its name once its checksum file is
// beside it.
inline constexpr const char* kPartMarker = ".~part";
// The private folder of a ZIP restore's unpacked files.
inline constexpr const char* kPrivatePrefix = ".e3restore-";
// The jobs' own working files (a restore's temporary database, a compaction's backup) begin
// with this: a name nobody types, the only files of the folder the sweep may remove.
inline constexpr const char* kWorkPrefix = ".e3job-";

inline bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace tool::dbfiles
