/*
 * Answers questions about the Linux system from system calls, /proc/meminfo and /sys/dev/block.
 * The path queries first climb to the nearest existing ancestor through ExistingAncestor, so a
 * folder not yet created is measured on the file system that would hold it. HostName and UserName
 * fall back to fixed or empty values instead of failing. System() builds one PosixSystem on first
 * use under a mutex, and SetSystem replaces it and returns the old one.
 */
#include "System.h"
#include "Privileged.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// File systems that live on another machine or in user space.
bool IsRemoteFsType(long type) {
    // The cast to unsigned long lets an f_type that a signed field holds as a negative number
    // still equal the unsigned case constants.
    switch (static_cast<unsigned long>(type)) {
        case 0x6969:      // nfs
        case 0xFF534D42:  // cifs
        case 0xFE534D42:  // smb2
        case 0x517B:      // smb
        case 0x564C:      // ncp
        case 0x65735546:  // fuse
        case 0x01021997:  // 9p
        case 0x73757245:  // coda
        case 0x5346414F:  // afs
        case 0x6B414653:  // kafs
        case 0x19830326:  // fhgfs
        case 0x47504653:  // gpfs
        case 0x0BD00BD0:  // lustre
        case 0x00C36400:  // ceph
            return true;
        default:
            return false;
    }
}

// Trailing components are cut until stat succeeds. "/data/new/x" with only /data present gives
// "/data"; a missing "/x" gives "/"; a relative "a/b" with nothing present gives ".".
std::string ExistingAncestor(std::string p) {
    if (p.empty()) return ".";
    struct stat sb;
    while (stat(p.c_str(), &sb) != 0) {
        auto k = p.find_last_of('/');
        if (k == std::string::npos) return ".";
        if (k == 0) return "/";
        p.resize(k);
    }
    return p;
}

// True only when the file opens, its first token reads as an integer, and that integer is nonzero;
// a missing or unreadable file counts as false.
bool ReadFlag(const std::string& file) {
    std::ifstream f(file);
    int v = 0;
    return f && (f >> v) && v != 0;
}

// The name must be followed directly by ':', so "Mem" does not match "MemTotal". In "MemTotal:
// 16303428 kB" the number 16303428 is read, and the " kB" stops the read. An absent key gives 0.
uint64_t MemInfoKb(const std::string& key) {
    std::ifstream f("/proc/meminfo");
    std::string line;
    while (std::getline(f, line)) {
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
            line[key.size()] == ':') {
            std::istringstream is(line.substr(key.size() + 1));
            uint64_t kb = 0;
            if (is >> kb) return kb;
        }
    }
    return 0;
}

class PosixSystem : public ISystem {
public:
    bool ElevationKnown() override { return true; }
    // Root, or the part of root's run that works as the installation's account (Privileged.h).
    bool IsElevated() override { return geteuid() == 0 || HasPrivilegedPart(); }

    bool DiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) override {
        struct statvfs vs;
        if (statvfs(ExistingAncestor(path).c_str(), &vs) != 0) return false;
        // f_bavail counts only the blocks an unprivileged user may take. Both counts are in
        // f_frsize units; for example, 1000 blocks of 4096 bytes give 4096000.
        freeBytes = uint64_t(vs.f_bavail) * uint64_t(vs.f_frsize);
        totalBytes = uint64_t(vs.f_blocks) * uint64_t(vs.f_frsize);
        return true;
    }

    bool IsFixedDrive(const std::string& path) override {
        std::string p = ExistingAncestor(path);
        struct statfs fs;
        if (statfs(p.c_str(), &fs) != 0) return false;
        // A remote or user-space file system counts as not fixed before any device lookup.
        if (IsRemoteFsType(long(fs.f_type))) return false;
        struct stat sb;
        if (stat(p.c_str(), &sb) != 0) return false;
        // /sys/dev/block/<major>:<minor> is the sysfs entry of the device that holds the file
        // system. Where neither that entry nor its parent has a readable nonzero removable flag,
        // the drive counts as fixed.
        std::string base = "/sys/dev/block/" + std::to_string(major(sb.st_dev)) + ":" +
                           std::to_string(minor(sb.st_dev));
        // A partition's flag sits on its disk, one folder up.
        if (ReadFlag(base + "/removable") || ReadFlag(base + "/../removable")) return false;
        return true;
    }

    uint64_t FreeMemory() override {
        uint64_t kb = MemInfoKb("MemAvailable");
        // When MemAvailable is absent it falls back to MemFree; if both are missing the result is
        // 0.
        if (kb == 0) kb = MemInfoKb("MemFree");
        return kb * 1024;
    }
    uint64_t TotalMemory() override { return MemInfoKb("MemTotal") * 1024; }

    std::string HostName() override {
        char buf[HOST_NAME_MAX + 1] = {0};
        // Passing one byte less than the buffer, into a zeroed buffer, keeps a NUL at the end even
        // if the name is truncated. A failure gives "localhost".
        if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
        return buf;
    }

    std::string HostAddress() override {
        ifaddrs* list = nullptr;
        std::string out = "127.0.0.1";
        if (getifaddrs(&list) != 0) return out;
        // Entries are taken in list order. Those without an address, those that are not IPv4, and
        // loopback ones are skipped.
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            if (a->ifa_flags & IFF_LOOPBACK) continue;
            char buf[INET_ADDRSTRLEN] = {0};
            auto* sin = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
            // If inet_ntop fails, the default is kept and the next entry is tried.
            if (inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf)) {
                out = buf;
                break;
            }
        }
        // Reached on every path after getifaddrs succeeds, so the list is always freed.
        freeifaddrs(list);
        return out;
    }

    std::string UserName() override {
        // USER takes precedence over the effective uid's passwd entry. The result is empty when
        // USER is unset or empty and the lookup finds nothing.
        const char* u = getenv("USER");
        if (u && *u) return u;
        if (passwd* pw = getpwuid(geteuid())) return pw->pw_name;
        return {};
    }

    // The host name stands in as the user's domain.
    std::string UserDomain() override { return HostName(); }

    std::string TempPath() override {
        const char* t = getenv("TMPDIR");
        std::string p = (t && *t) ? t : "/tmp";
        // p cannot be empty here, because an empty TMPDIR falls back to "/tmp", so back() is
        // valid.
        if (p.back() != '/') p += '/';
        return p;
    }
};

std::mutex g_mutex;
std::shared_ptr<ISystem> g_impl;

}  // namespace

std::shared_ptr<ISystem> MakePosixSystem() {
    return std::make_shared<PosixSystem>();
}

ISystem& System() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Built on first use under the same mutex that SetSystem takes.
    if (!g_impl) g_impl = MakePosixSystem();
    return *g_impl;
}

std::shared_ptr<ISystem> SetSystem(std::shared_ptr<ISystem> impl) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Returns the replaced implementation, which is null if none had been made yet.
    auto old = g_impl;
    g_impl = std::move(impl);
    return old;
}

}  // namespace platform
