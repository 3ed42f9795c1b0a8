#pragma once
// System facts: rights, disks, memory, host and user.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ISystem {
public:
    virtual ~ISystem() = default;
    // Whether this system knows raised rights at all (always true here).
    virtual bool ElevationKnown() = 0;
    // Running with raised rights: effective user id 0, or the part of root's run that works as
    // the installation's account (see Privileged.h).
    virtual bool IsElevated() = 0;
    // Free space available to this user and total size of the file system
    // holding `path`; false when it cannot be read.
    virtual bool DiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) = 0;
    // The file system holding `path` (or its nearest existing parent) is a
    // local, non-removable one.
    virtual bool IsFixedDrive(const std::string& path) = 0;
    // Available and total physical memory in bytes (0 when unknown).
    virtual uint64_t FreeMemory() = 0;
    virtual uint64_t TotalMemory() = 0;
    virtual std::string HostName() = 0;
    // First non-loopback IPv4 address of the host, else "127.0.0.1".
    virtual std::string HostAddress() = 0;
    virtual std::string UserName() = 0;
    virtual std::string UserDomain() = 0;
    // Temporary folder with a trailing '/'.
    virtual std::string TempPath() = 0;
};

ISystem& System();
std::shared_ptr<ISystem> SetSystem(std::shared_ptr<ISystem> impl);
std::shared_ptr<ISystem> MakePosixSystem();

}  // namespace platform
