// Crash-safe replacement of files (temporary file, sync, rename, folder sync) and the sweep of
// abandoned temporary files.
#include "u3FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "u3Exception.h"

namespace u3 {

namespace {

constexpr std::string_view kMarker = ".~tmp";
constexpr std::size_t kSuffixLength = 6;
constexpr int kNameTries = 100;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw EFileError(what + " " + path + ": " + std::strerror(err));
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string RandomSuffix() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kSuffixLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy source: the time and the process id still make clashes rare, and every
        // caller retries on an existing name.
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        unsigned long long v = static_cast<unsigned long long>(ts.tv_nsec) ^
                               (static_cast<unsigned long long>(::getpid()) << 20) ^
                               static_cast<unsigned long long>(std::rand());
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
    return s;
}

// The file a write of path really replaces under the rule; raises for a refused link.
std::string ResolveTarget(const std::string& path, TLinkRule rule) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return path;
    if (S_ISDIR(st.st_mode)) Fail("Cannot write file", path, EISDIR);
    if (!S_ISLNK(st.st_mode)) return path;
    switch (rule) {
        case TLinkRule::Refuse:
            throw EFileError("Cannot write file " + path + ": it is a symbolic link");
        case TLinkRule::Replace:
            return path;
        case TLinkRule::Follow:
            break;
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;  // a dangling link is replaced
    std::string r(real);
    std::free(real);
    if (::stat(r.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Fail("Cannot write file", path, EISDIR);
    return r;
}

// Sync errors of file systems that cannot sync a folder are no failure of ours.
bool SyncErrorMatters(int err) {
    return err != EINVAL && err != ENOTSUP && err != EROFS && err != EBADF;
}

}  // namespace

bool IsTemporaryNameOf(std::string_view name, std::string_view targetName) {
    if (targetName.empty() || name.size() != targetName.size() + kMarker.size() + kSuffixLength)
        return false;
    if (name.substr(0, targetName.size()) != targetName) return false;
    if (name.substr(targetName.size(), kMarker.size()) != kMarker) return false;
    for (char c : name.substr(targetName.size() + kMarker.size()))
        if (!IsAlnum(c)) return false;
    return true;
}

int SweepTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string targetName = NameOf(target);
    if (targetName.empty()) return 0;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> candidates;
    while (dirent* e = ::readdir(d))
        if (IsTemporaryNameOf(e->d_name, targetName)) candidates.emplace_back(e->d_name);
    ::closedir(d);
    int removed = 0;
    const uid_t me = ::geteuid();
    const time_t now = ::time(nullptr);
    for (const std::string& name : candidates) {
        const std::string path = folder + "/" + name;
        struct stat ls;
        if (::lstat(path.c_str(), &ls) != 0 || !S_ISREG(ls.st_mode) || ls.st_uid != me) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat fs;
        bool abandoned = false;
        if (::fstat(fd, &fs) == 0 && fs.st_dev == ls.st_dev && fs.st_ino == ls.st_ino) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                abandoned = true;  // no writer holds it: its writer is gone
            else if (errno != EWOULDBLOCK)
                abandoned = now - fs.st_mtime >= kStaleTemporaryAge;  // no locks here
        }
        // Removed while still locked, so a writer cannot take it over in between.
        if (abandoned && ::unlink(path.c_str()) == 0) ++removed;
        ::close(fd);
    }
    if (removed > 0) SyncFolder(folder);
    return removed;
}

std::string NewTemporaryName(const std::string& target) {
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = target + std::string(kMarker) + RandomSuffix();
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    Fail("Cannot create file", target, EEXIST);
}

bool SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || !SyncErrorMatters(errno);
    ::close(fd);
    return ok;
}

bool SyncFolderOf(const std::string& path) {
    return SyncFolder(FolderOf(path));
}

void InstallNewFile(const std::string& temporary, const std::string& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
            Fail("Cannot create file", target, err);
        // No atomic "rename unless it exists" here: a hard link refuses an existing name too.
        if (::link(temporary.c_str(), target.c_str()) != 0)
            Fail("Cannot create file", target, errno);
        ::unlink(temporary.c_str());
    }
    if (!SyncFolderOf(target)) Fail("Cannot write file", target, errno);
}

void MakeBackup(const std::string& file, const std::string& backup) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    SweepTemporaries(backup);
    // After a crash between keeping the backup and replacing the file, both names are one file
    // already (and a rename between two links of one file would do nothing).
    struct stat bs;
    if (::lstat(backup.c_str(), &bs) == 0 && bs.st_dev == st.st_dev && bs.st_ino == st.st_ino)
        return;
    for (int i = 0; i < kNameTries; ++i) {
        const std::string temp = NewTemporaryName(backup);
        if (::link(file.c_str(), temp.c_str()) == 0) {
            if (::rename(temp.c_str(), backup.c_str()) != 0) {
                const int err = errno;
                ::unlink(temp.c_str());
                Fail("Cannot write file", backup, err);
            }
            if (!SyncFolderOf(backup)) Fail("Cannot write file", backup, errno);
            return;
        }
        if (errno != EEXIST) break;  // no hard links here: copy instead
    }
    const int in = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) Fail("Cannot read file", file, errno);
    try {
        TReplaceOptions o;
        o.Link = TLinkRule::Replace;
        o.NewFileMode = st.st_mode & 0777;  // a copy is no more open than its file
        TFileReplacer out(backup, o);
        std::vector<char> buf(1 << 16);
        for (;;) {
            const ssize_t r = ::read(in, buf.data(), buf.size());
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) Fail("Cannot read file", file, errno);
            if (r == 0) break;
            out.Write(buf.data(), static_cast<std::size_t>(r));
        }
        out.Commit();
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

TFileReplacer::TFileReplacer(const std::string& target, TReplaceOptions options)
    : FOptions(std::move(options)) {
    if (target.empty()) throw EFileError("Cannot write file: no file name");
    FTarget = ResolveTarget(target, FOptions.Link);
    SweepTemporaries(FTarget);
    struct stat st;
    const bool exists = ::stat(FTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const mode_t privacy = FOptions.Private ? 07770 : 07777;
    // A new file is created with the asked mode, which the umask narrows. A rewritten one stays
    // private and this process's own while it is written (so that a sweep can remove it after a
    // crash) and gets the old file's owner, group and mode when it is committed.
    if (exists) {
        FKeepOld = true;
        FOldMode = st.st_mode & privacy;
        FOldOwner = st.st_uid;
        FOldGroup = st.st_gid;
    }
    const mode_t createMode =
        exists ? 0600 : static_cast<mode_t>(FOptions.NewFileMode & 0777 & privacy);
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = FTarget + std::string(kMarker) + RandomSuffix();
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              createMode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) Fail("Cannot create file", target, errno);
        // The lock tells a sweep of another writer that this file is in use. A sweep may have
        // taken the name between its creation and the lock: then take a new one.
        struct stat fs, ns;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        if (::fstat(fd, &fs) != 0 || ::lstat(name.c_str(), &ns) != 0 || fs.st_ino != ns.st_ino ||
            fs.st_dev != ns.st_dev) {
            ::close(fd);
            continue;
        }
        FHandle = fd;
        FTempName = name;
        return;
    }
    Fail("Cannot create file", target, EEXIST);
}

TFileReplacer::~TFileReplacer() {
    Discard();
}

void TFileReplacer::Write(const void* data, std::size_t size) {
    if (FHandle < 0) throw EFileError("Cannot write file " + FTarget + ": not open");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::write(FHandle, p, size);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) Fail("Cannot write file", FTarget, w < 0 ? errno : ENOSPC);
        p += w;
        size -= static_cast<std::size_t>(w);
    }
}

void TFileReplacer::Commit() {
    if (FHandle < 0) throw EFileError("Cannot write file " + FTarget + ": not open");
    if (FKeepOld) KeepOwnerAndMode();
    if (::fsync(FHandle) != 0) Fail("Cannot write file", FTarget, errno);
    if (!FOptions.BackupPath.empty()) MakeBackup(FTarget, FOptions.BackupPath);
    if (::rename(FTempName.c_str(), FTarget.c_str()) != 0)
        Fail("Cannot write file", FTarget, errno);
    // The lock is held until the temporary name is gone.
    ::close(FHandle);
    FHandle = -1;
    FTempName.clear();
    if (!SyncFolderOf(FTarget)) Fail("Cannot write file", FTarget, errno);
}

void TFileReplacer::KeepOwnerAndMode() {
    struct stat fs;
    if (::fstat(FHandle, &fs) != 0) Fail("Cannot write file", FTarget, errno);
    // Owner and group first: changing them clears the set-id bits that the mode then restores.
    // A process that may not give the file away keeps at least the group when it can.
    if ((fs.st_uid != FOldOwner || fs.st_gid != FOldGroup) &&
        ::fchown(FHandle, FOldOwner, FOldGroup) != 0 && fs.st_gid != FOldGroup)
        (void)::fchown(FHandle, static_cast<uid_t>(-1), FOldGroup);
    if (::fchmod(FHandle, FOldMode) != 0) Fail("Cannot write file", FTarget, errno);
}

void TFileReplacer::Discard() {
    if (FHandle < 0) return;
    ::unlink(FTempName.c_str());
    ::close(FHandle);
    FHandle = -1;
    FTempName.clear();
}

void ReplaceFileContent(const std::string& target, std::string_view content,
                        const TReplaceOptions& options) {
    TFileReplacer f(target, options);
    f.Write(content);
    f.Commit();
}

}  // namespace u3
