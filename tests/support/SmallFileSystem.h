// A small file system of the test's own (tmpfs), for jobs that find no room where they write.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace testsupport {

// A tmpfs with `options` mounted on `folder`, unmounted at the end; an empty path and the reason
// when none can be mounted here.
class TSmallFileSystem {
public:
    TSmallFileSystem(const std::string& folder, const std::string& options) {
        if (::geteuid() != 0) {
            FWhy = "mounting a small file system needs root";
            return;
        }
        std::filesystem::create_directories(folder);
        if (::mount("e3small", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            FWhy = "tmpfs cannot be mounted here: " + std::string(std::strerror(errno));
            return;
        }
        FPath = folder;
    }
    ~TSmallFileSystem() {
        if (!FPath.empty()) ::umount2(FPath.c_str(), MNT_DETACH);
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;
    const std::string& Path() const { return FPath; }
    const std::string& Why() const { return FWhy; }

    // Leaves `room` bytes free beside what the file system holds now (its size shrunk or grown
    // to fit); false with errno set when it cannot.
    bool LeaveFree(std::uint64_t room) const {
        struct statvfs fs {};
        if (FPath.empty() || ::statvfs(FPath.c_str(), &fs) != 0) return false;
        const std::uint64_t used = (fs.f_blocks - fs.f_bfree) * fs.f_frsize;
        const std::string size = "size=" + std::to_string(used + room);
        return ::mount("e3small", FPath.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) == 0;
    }

private:
    std::string FPath, FWhy;
};

}  // namespace testsupport
