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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "u3Exception.h"
#include "u3Text.h"

namespace u3 {

namespace {

constexpr std::string_view kMarker = ".~tmp";
constexpr std::size_t kSuffixLength = 6;
constexpr std::size_t kDigestLength = 16;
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

// A file of the folder (as given: "" is the current one).
std::string InFolder(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw EFileError(what + " " + path + ": " + std::strerror(err), err);
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSuffix(std::string_view s) {
    if (s.size() != kSuffixLength) return false;
    for (char c : s)
        if (!IsAlnum(c)) return false;
    return true;
}

// What stands for a name too long to be carried into its temporary names (FNV-1a, 64 bits, in
// hexadecimal): the same for one name every time. Two names of one digest in one folder only
// share their sweeps, which remove unheld temporary files of either.
std::string NameDigest(std::string_view name) {
    std::uint64_t h = Fnv1a64(name);
    static const char kHex[] = "0123456789abcdef";
    std::string s(kDigestLength, '0');
    for (std::size_t i = kDigestLength; i-- > 0; h >>= 4) s[i] = kHex[h & 15];
    return s;
}

// What a temporary name of targetName holds before its random suffix: the target's name and the
// marker, or in the short form (for a name too long for that) the name's digest and the marker.
std::string TemporaryStem(std::string_view targetName, bool shortForm) {
    return (shortForm ? NameDigest(targetName) : std::string(targetName)) + std::string(kMarker);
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

// A fresh temporary name of target, in its folder.
std::string TemporaryPath(const std::string& target, bool shortForm) {
    const std::size_t slash = target.rfind('/');
    const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, cut) + TemporaryStem(std::string_view(target).substr(cut), shortForm) +
           RandomSuffix();
}

// A name the file system refuses as too long is refused before anything is written for it.
void CheckNameLength(const std::string& path, int lstatError) {
    if (lstatError == ENAMETOOLONG) Fail("Cannot create file", path, ENAMETOOLONG);
}

// The file a write of path really replaces under the rule; raises for a refused link. `known`:
// whether `st` holds what lstat says of the answer (`exists`: that it names something), so that
// the caller need not ask again.
std::string ResolveTarget(const std::string& path, TLinkRule rule, struct stat& st, bool& known,
                          bool& exists) {
    known = true;
    exists = false;
    if (::lstat(path.c_str(), &st) != 0) {
        CheckNameLength(path, errno);
        return path;
    }
    exists = true;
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
    known = false;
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
    if (targetName.empty() || name.size() <= kSuffixLength ||
        !IsSuffix(name.substr(name.size() - kSuffixLength)))
        return false;
    const std::string_view stem = name.substr(0, name.size() - kSuffixLength);
    return stem == TemporaryStem(targetName, false) || stem == TemporaryStem(targetName, true);
}

int SweepTemporaries(const std::string& target) {
    const std::string targetName = NameOf(target);
    if (targetName.empty()) return 0;
    return SweepTemporaries(FolderOf(target), std::vector<std::string>{targetName});
}

namespace {

// The sweep of a folder opened as `dir`: every look, open and removal relative to it.
int SweepFolderAt(int dir, const std::vector<std::string>& targetNames) {
    // The part before the random suffix, in both forms, and the target it was made for.
    std::unordered_map<std::string, std::string> stems;
    for (const std::string& name : targetNames) {
        if (name.empty() || name.find('/') != std::string::npos) continue;
        stems.emplace(TemporaryStem(name, false), name);
        stems.emplace(TemporaryStem(name, true), name);
    }
    if (stems.empty()) return 0;
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!d) {
        if (listing >= 0) ::close(listing);
        return 0;
    }
    std::vector<std::pair<std::string, std::string>> candidates;  // temporary, target
    while (dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() <= kSuffixLength || !IsSuffix(name.substr(name.size() - kSuffixLength)))
            continue;
        const auto it = stems.find(std::string(name.substr(0, name.size() - kSuffixLength)));
        if (it != stems.end()) candidates.emplace_back(std::string(name), it->second);
    }
    ::closedir(d);
    int removed = 0;
    const uid_t me = ::geteuid();
    const time_t now = ::time(nullptr);
    for (const auto& [name, targetName] : candidates) {
        struct stat ls;
        if (::fstatat(dir, name.c_str(), &ls, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(ls.st_mode))
            continue;
        // Ours, or given the target's owner by a writer that ran as root and was killed between
        // that and the rename.
        if (ls.st_uid != me) {
            struct stat ts;
            if (::fstatat(dir, targetName.c_str(), &ts, AT_SYMLINK_NOFOLLOW) != 0 ||
                ts.st_uid != ls.st_uid)
                continue;
        }
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
        if (abandoned && ::unlinkat(dir, name.c_str(), 0) == 0) ++removed;
        ::close(fd);
    }
    if (removed > 0) ::fsync(dir);
    return removed;
}

}  // namespace

int SweepTemporaries(const std::string& folder, const std::vector<std::string>& targetNames) {
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    const int removed = SweepFolderAt(dir, targetNames);
    ::close(dir);
    return removed;
}

int SweepTemporariesAt(int folder, const std::string& name) {
    return SweepFolderAt(folder, {name});
}

std::string NewTemporaryName(const std::string& target) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) CheckNameLength(target, errno);
    bool shortForm = false;
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = TemporaryPath(target, shortForm);
        if (::lstat(name.c_str(), &st) == 0) continue;  // taken
        if (errno == ENOENT) return name;
        if (errno == ENAMETOOLONG && !shortForm) {
            shortForm = true;  // the target's name leaves no room for the marker and suffix
            continue;
        }
        Fail("Cannot create file", target, errno);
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
        // The link is a temporary name of the backup: it is made and renamed while this process
        // holds a lock on the file, so that the sweep of another writer of the backup, which
        // takes a temporary no writer locks for abandoned, leaves it alone.
        struct THeld {
            int Fd;
            ~THeld() {
                if (Fd >= 0) ::close(Fd);
            }
        } held{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        if (held.Fd >= 0)
            while (::flock(held.Fd, LOCK_SH) != 0 && errno == EINTR) {
            }
        const std::string temp = NewTemporaryName(backup);
        if (::link(file.c_str(), temp.c_str()) == 0) {
            // The file replaced between its opening and the link: the lock holds another one.
            struct stat hs, ls;
            if (held.Fd >= 0 && (::fstat(held.Fd, &hs) != 0 || ::lstat(temp.c_str(), &ls) != 0 ||
                                 hs.st_dev != ls.st_dev || hs.st_ino != ls.st_ino)) {
                ::unlink(temp.c_str());
                continue;
            }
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
    struct stat st;
    bool known = false, named = false;
    FTarget = ResolveTarget(target, FOptions.Link, st, known, named);
    if (FOptions.Sweep) SweepTemporaries(FTarget);
    // A link that is replaced is no file whose owner and mode go over (what it points to is not
    // written).
    if (!known) named = ::lstat(FTarget.c_str(), &st) == 0;
    const bool exists = named && S_ISREG(st.st_mode);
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
    bool shortForm = false;
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = TemporaryPath(FTarget, shortForm);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              createMode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0 && errno == ENAMETOOLONG && !shortForm) {
            shortForm = true;  // the target's name leaves no room for the marker and suffix
            continue;
        }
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
    if (FOptions.Sync && ::fsync(FHandle) != 0) Fail("Cannot write file", FTarget, errno);
    if (!FOptions.BackupPath.empty()) MakeBackup(FTarget, FOptions.BackupPath);
    if (::rename(FTempName.c_str(), FTarget.c_str()) != 0)
        Fail("Cannot write file", FTarget, errno);
    // The lock is held until the temporary name is gone.
    ::close(FHandle);
    FHandle = -1;
    FTempName.clear();
    if (FOptions.Sync && !SyncFolderOf(FTarget)) Fail("Cannot write file", FTarget, errno);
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

void ReplaceFileContentAt(int folder, const std::string& name, std::string_view content,
                          unsigned mode, const std::string& what) {
    if (name.empty() || name.find('/') != std::string::npos)
        throw EFileError("Cannot write file " + what + ": no file name of the folder");
    SweepTemporariesAt(folder, name);
    int fd = -1;
    std::string temp;
    for (int i = 0; i < kNameTries && fd < 0; ++i) {
        temp = TemporaryStem(name, false) + RandomSuffix();
        fd = ::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode & 0777));
        if (fd < 0 && errno != EEXIST) Fail("Cannot create file", what, errno);
        // The lock tells a sweep of another writer that the file is in use; one that took the
        // name in between leaves it to a new one.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) Fail("Cannot create file", what, EEXIST);
    const auto fail = [&](int err) {
        ::unlinkat(folder, temp.c_str(), 0);
        ::close(fd);
        Fail("Cannot write file", what, err);
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) fail(errno);
    // The umask took rights that the file needs (the group's read where the folder is shared).
    if ((st.st_mode & 0777) != (mode & 0777) && ::fchmod(fd, mode & 0777) != 0) fail(errno);
    for (std::size_t at = 0; at < content.size();) {
        const ssize_t n = ::write(fd, content.data() + at, content.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        at += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) fail(errno);
    ::close(fd);  // the lock is held until the temporary name is gone
    if (::fsync(folder) != 0 && SyncErrorMatters(errno)) Fail("Cannot write file", what, errno);
}

}  // namespace u3
