// A folder that other accounts of the installation may write, touched through its descriptor.
#include "u3SharedFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "u3Exception.h"
#include "u3FileReplace.h"

namespace u3 {

namespace {

// Appends the slash that messages rely on, since callers join names straight onto FPath. An empty
// path becomes "./", "a" becomes "a/", and "a/" is left as it is.
std::string WithSlash(std::string path) {
    if (path.empty()) path = ".";
    if (path.back() != '/') path += '/';
    return path;
}

// One entry name of a folder: no path, no "." or "..".
bool PlainName(const std::string& name) {
    // Rejects every name that would reach outside this folder through the *at calls: a slash leads
    // into another folder, and ".." leads to the parent.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Opens a folder relative to `dir` (AT_FDCWD: a path), never through a link in its last part,
// and checks that a folder was opened.
int OpenFolderAt(int dir, const char* name) {
    // O_NOFOLLOW makes the open fail when the last part is a symbolic link, and O_DIRECTORY makes
    // it fail when that part is not a folder. The fstat then checks the opened descriptor itself.
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        // The error is saved before close, which may change errno, and is restored afterwards so
        // the caller sees why the call failed.
        const int err = errno == 0 ? ENOTDIR : errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::vector<std::string> NamesOf(int dir) {
    std::vector<std::string> names;
    // Lists through a new descriptor for "." because fdopendir takes over its descriptor and
    // closedir closes it. This keeps `dir` open and leaves its read position alone. Any failure
    // gives an empty list, which looks the same as an empty folder.
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!d) {
        // fdopendir failed, so the descriptor is still ours to close.
        if (listing >= 0) ::close(listing);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
}

// Empties the folder opened as `dir`: files and links are removed, subfolders emptied and
// removed; nothing is followed.
bool EmptyFolder(int dir, int depth) {
    // Keeps going after a failure, so as much as possible is removed. The result is false if any
    // entry stayed.
    bool ok = true;
    for (const std::string& name : NamesOf(dir)) {
        struct stat st {};
        // An entry that vanished between the listing and this call is skipped.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Folders nested 64 deep or more are not opened; they count as a failure, which limits
            // the recursion. OpenFolderAt refuses a link that was swapped in after the fstatat.
            const int sub = depth < 64 ? OpenFolderAt(dir, name.c_str()) : -1;
            if (sub < 0) {
                ok = false;
                continue;
            }
            // The recursive call comes first in the && so it runs even after an earlier failure.
            ok = EmptyFolder(sub, depth + 1) && ok;
            ::close(sub);
            // ENOENT counts as success, because another account may already have removed the
            // entry.
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
        } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    return ok;
}

}  // namespace

// Errors from create_directories are ignored; a failure shows up when the open below fails.
TSharedFolder::TSharedFolder(const std::string& path, bool create) : FPath(WithSlash(path)) {
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
    }
    // Trailing slashes are stripped, otherwise a path "link/" would resolve through the link
    // despite O_NOFOLLOW. "/var/data//" opens as "/var/data", while "/" stays "/".
    std::string bare = FPath;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    FHandle = OpenFolderAt(AT_FDCWD, bare.c_str());
    // Keeps errno from whichever call failed, the open or the fstat.
    if (FHandle < 0 || ::fstat(FHandle, &FInfo) != 0) FError = errno;
}

// Takes ownership of `handle`. A negative handle takes the current errno, so the call that failed
// must set errno just before this constructor runs.
TSharedFolder::TSharedFolder(int handle, std::string path)
    : FHandle(handle), FPath(WithSlash(std::move(path))) {
    if (FHandle < 0)
        FError = errno;
    else if (::fstat(FHandle, &FInfo) != 0)
        FError = errno;
}

// The source gets -1, so its destructor leaves the moved descriptor open.
TSharedFolder::TSharedFolder(TSharedFolder&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)),
      FError(other.FError),
      FPath(std::move(other.FPath)),
      FInfo(other.FInfo) {}

// The self-move check keeps this object from closing its own descriptor.
TSharedFolder& TSharedFolder::operator=(TSharedFolder&& other) noexcept {
    if (this != &other) {
        if (FHandle >= 0) ::close(FHandle);
        FHandle = std::exchange(other.FHandle, -1);
        FError = other.FError;
        FPath = std::move(other.FPath);
        FInfo = other.FInfo;
    }
    return *this;
}

TSharedFolder::~TSharedFolder() {
    if (FHandle >= 0) ::close(FHandle);
}

// Mode 01770 has group write and no write by others, so it gives true. Mode 01777 has both the
// sticky bit and write by others, so it gives false.
bool TSharedFolder::SharedWithGroup() const {
    return IsOpen() && (FInfo.st_mode & S_IWGRP) != 0 &&
           (FInfo.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH);
}

// Mode 01770 owned by this account gives true because it is sticky. Mode 0770 gives false: the
// group may write it and it is not sticky.
bool TSharedFolder::KeepsEntries() const {
    return IsOpen() && (FInfo.st_uid == 0 || FInfo.st_uid == ::geteuid()) &&
           ((FInfo.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (FInfo.st_mode & S_ISVTX) != 0);
}

// `made` is set only when mkdirat created the folder. EEXIST means the folder was found, and the
// open below decides whether it is usable.
TSharedFolder TSharedFolder::Subfolder(const std::string& name, bool create, mode_t mode,
                                       bool* made) const {
    if (made) *made = false;
    if (!IsOpen() || !PlainName(name)) {
        // errno must be set before the private constructor reads it.
        errno = IsOpen() ? EINVAL : FError;
        return TSharedFolder(-1, FPath + name);
    }
    if (create) {
        if (::mkdirat(FHandle, name.c_str(), mode) == 0) {
            if (made) *made = true;
        } else if (errno != EEXIST) {
            return TSharedFolder(-1, FPath + name);
        }
    }
    // A failed open leaves errno set for the constructor to record. On success the new object's
    // FPath gets its trailing slash from that constructor.
    return TSharedFolder(OpenFolderAt(FHandle, name.c_str()), FPath + name);
}

TSharedFolder TSharedFolder::Parent() const {
    if (!IsOpen()) {
        errno = FError;
        return TSharedFolder(-1, FPath + "..");
    }
    return TSharedFolder(OpenFolderAt(FHandle, ".."), FPath + "..");
}

TSharedFolder TSharedFolder::NewSubfolder(const std::string& prefix, std::string& name) const {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Starts with EEXIST, so a run of 100 name collisions reports EEXIST. A closed folder reports
    // its own error.
    int err = IsOpen() ? EEXIST : FError;
    for (int attempt = 0; IsOpen() && attempt < 100; ++attempt) {
        unsigned char bytes[6];
        // A failed or short read of random bytes ends the attempts.
        if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
            err = errno;
            break;
        }
        name = prefix;
        // Each of the 6 bytes picks one of the 62 characters; sizeof minus 1 leaves out the
        // array's closing NUL.
        for (unsigned char b : bytes) name += kChars[b % (sizeof kChars - 1)];
        if (::mkdirat(FHandle, name.c_str(), 0700) != 0) {
            err = errno;
            if (err == EEXIST) continue;
            break;
        }
        TSharedFolder made(OpenFolderAt(FHandle, name.c_str()), FPath + name);
        // Made by this call: this account's own, or (renamed away and replaced at once) not.
        if (made.IsOpen() && made.FInfo.st_uid == ::geteuid()) return made;
        // A folder owned by another account counts as a collision, and another name is tried. A
        // failed open ends the attempts.
        err = made.IsOpen() ? EEXIST : made.FError;
        if (!made.IsOpen()) break;
    }
    name.clear();
    errno = err;
    return TSharedFolder(-1, FPath + prefix);
}

// A folder that is not open reports its stored error, and a name that is not plain reports EINVAL.
int TSharedFolder::OpenFile(const std::string& name, int flags, mode_t mode, bool* made) const {
    if (made) *made = false;
    if (!IsOpen()) {
        errno = FError;
        return -1;
    }
    if (!PlainName(name)) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK is added while opening so that a FIFO placed under the name cannot block the
    // open. Such a FIFO is then refused because it is not a regular file.
    const int base = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = -1;
    // Creation is tried first with O_EXCL so that `made` is exact. If the name exists and the
    // caller did not ask for O_EXCL, the existing file is opened instead.
    if (flags & O_CREAT) {
        fd = ::openat(FHandle, name.c_str(), base | O_CREAT | O_EXCL, mode);
        if (fd >= 0 && made) *made = true;
        if (fd < 0 && (errno != EEXIST || (flags & O_EXCL))) return -1;
    }
    if (fd < 0) fd = ::openat(FHandle, name.c_str(), base);
    if (fd < 0) return -1;
    struct stat st {};
    int err = 0;
    // The checks run on the descriptor, not the name. A file that is not regular gives EINVAL, and
    // a file with a second hard link gives EMLINK.
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (st.st_nlink != 1)
        err = EMLINK;
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    // Reads and writes of a plain file wait as usual.
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// `info` comes from the opened descriptor and stays untouched when OpenFile fails. The limit
// defaults to 1 MiB.
bool TSharedFolder::ReadFile(const std::string& name, std::string& text, struct stat& info,
                             std::size_t limit) const {
    text.clear();
    const int fd = OpenFile(name, O_RDONLY);
    if (fd < 0) return false;
    bool ok = ::fstat(fd, &info) == 0;
    // The size is checked before reading, and again during the loop because the file may grow
    // while it is read.
    if (ok && static_cast<std::size_t>(info.st_size) > limit) {
        errno = EFBIG;
        ok = false;
    }
    char buffer[8192];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal (EINTR) is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limit) {
            errno = EFBIG;
            ok = false;
        }
    }
    // errno is saved around close, so a failure reports the read or limit error. On failure the
    // partial text is discarded.
    const int err = errno;
    ::close(fd);
    errno = err;
    if (!ok) text.clear();
    return ok;
}

// Writing is handed to ReplaceFileContentAt, which gets the folder's descriptor and the full path
// for its messages.
void TSharedFolder::ReplaceFile(const std::string& name, std::string_view content,
                                mode_t mode) const {
    if (!IsOpen()) {
        errno = FError;
        throw EFileError("Cannot write file " + FPath + name + ": " + std::strerror(FError),
                         FError);
    }
    ReplaceFileContentAt(FHandle, name, content, mode, FPath + name);
}

bool TSharedFolder::RemoveFile(const std::string& name) const {
    if (!IsOpen() || !PlainName(name)) return false;
    // unlinkat without AT_REMOVEDIR fails on a folder, so no folder is removed here. ENOENT counts
    // as gone.
    return ::unlinkat(FHandle, name.c_str(), 0) == 0 || errno == ENOENT;
}

bool TSharedFolder::RemoveTree(const std::string& name, const struct stat& expected) const {
    if (!IsOpen() || !PlainName(name)) return false;
    // A subfolder that is missing counts as removed. Any other open failure, including a link,
    // gives false.
    const int sub = OpenFolderAt(FHandle, name.c_str());
    if (sub < 0) return errno == ENOENT;
    struct stat st {};
    const bool same = ::fstat(sub, &st) == 0 && st.st_dev == expected.st_dev &&
                      st.st_ino == expected.st_ino;
    // Contents are emptied only when the opened folder has the device and inode in `expected`. A
    // different folder is closed untouched and the call returns false.
    bool ok = same && EmptyFolder(sub, 0);
    ::close(sub);
    if (!same) return false;
    // Removed by name: only while that name still is the emptied folder (a folder put in its
    // place is not empty or not ours, and rmdir never follows a link).
    struct stat now {};
    if (::fstatat(FHandle, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == expected.st_dev && now.st_ino == expected.st_ino)
        ok = ::unlinkat(FHandle, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    return ok;
}

std::vector<std::string> TSharedFolder::Names() const {
    return IsOpen() ? NamesOf(FHandle) : std::vector<std::string>{};
}

// Returns true without change when the object belongs to another account. It also does so when the
// object was found rather than made here and the folder does not keep its entries.
bool TSharedFolder::GiveFolderGroup(int fd, mode_t mode, bool made) const {
    struct stat st {};
    if (!IsOpen() || ::fstat(fd, &st) != 0) return false;
    if (st.st_uid != ::geteuid()) return true;  // another account's rights stand
    if (!made && !KeepsEntries()) return true;  // found where another may have renamed it
    // The group first: changing it clears the set-group-ID bit that the mode then gives.
    if (st.st_gid != FInfo.st_gid && ::fchown(fd, static_cast<uid_t>(-1), FInfo.st_gid) != 0)
        return false;
    // Comparing the stat taken before the chown means any change of group is followed by the
    // fchmod. For example, mode 02770 with a different group gets the fchown and then the fchmod.
    if ((st.st_mode & 07777) != mode || st.st_gid != FInfo.st_gid)
        return ::fchmod(fd, mode) == 0;
    return true;
}

}  // namespace u3
