// Helpers shared by every test suite: fresh temporary folders, whole-file reads and writes, and
// waiting for a condition.
#pragma once

#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace testsupport {

// Scratch databases of the tests stay on the embedded engine even where the machine runs a
// Firebird server (the server-mode suite clears this for itself).
inline const bool kEmbeddedDatabasesOnly = ::setenv("E3ADMIN_EMBEDDED_ONLY", "1", 0) == 0;

// A new folder "<prefix>.XXXXXX" under the system's temporary folder (mkdtemp, so unique per
// call and process); empty when it cannot be made.
inline std::string MakeTempDir(const std::string& prefix) {
    std::string t = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    return ::mkdtemp(t.data()) ? t : std::string();
}

// Removes a folder and everything below it (links themselves, never what they point to).
inline void RemoveTree(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "e3test") : FPath(MakeTempDir(prefix)) {}
    ~TempDir() { RemoveTree(FPath); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// Whether every other account may reach `path` (each folder on its real path open to others to
// pass) and read it.
inline bool ReachableByOthers(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec) return false;
    std::filesystem::path walked;
    for (const auto& part : real) {
        walked /= part;
        struct stat st {};
        if (::stat(walked.c_str(), &st) != 0) return false;
        const bool last = walked == real;
        if (!last && (st.st_mode & S_IXOTH) == 0) return false;
        if (last && (st.st_mode & S_IROTH) == 0) return false;
    }
    return true;
}

// A new folder "<prefix>.XXXXXX" that every account may reach (0755): under the system's
// temporary folder where others may reach it, else under /tmp (a clone or TMPDIR in a folder
// only root may enter).
inline std::string MakeTempDirForAccounts(const std::string& prefix) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || !ReachableByOthers(base.string())) base = "/tmp";
    std::string t = (base / (prefix + ".XXXXXX")).string();
    if (!::mkdtemp(t.data())) return {};
    // Through the folder's descriptor: nothing by name in a folder others may write.
    const int fd = ::open(t.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fchmod(fd, 0755);
        ::close(fd);
    }
    return t;
}

// What a test gives another account to read or run: `file` itself where every account may
// reach and read it, else a copy in a folder of this process that every account may reach
// (removed when the process ends), readable (and, for a program, runnable) by all.
inline std::string ReachableCopy(const std::string& file) {
    if (ReachableByOthers(file)) return file;
    struct TFolder {
        std::string Path = MakeTempDirForAccounts("e3shared");
        ~TFolder() { RemoveTree(Path); }
    };
    static TFolder folder;
    const std::filesystem::path copy =
        std::filesystem::path(folder.Path) / std::filesystem::path(file).filename();
    std::error_code ec;
    if (!std::filesystem::exists(copy, ec)) {
        std::filesystem::copy_file(file, copy.string() + ".~part", ec);
        struct stat st {};
        if (ec || ::stat(file.c_str(), &st) != 0) return file;
        ::chmod((copy.string() + ".~part").c_str(), (st.st_mode & 0111) ? 0755 : 0644);
        std::filesystem::rename(copy.string() + ".~part", copy, ec);
        if (ec) return file;
    }
    return copy.string();
}

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the file with the bytes; false when it cannot be written.
inline bool WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// Asks `cond` every 20 ms until it holds or `maxMs` have passed; its last answer.
template <class F>
bool WaitFor(F cond, int maxMs = 15000) {
    for (int waited = 0; waited < maxMs; waited += 20) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

}  // namespace testsupport
