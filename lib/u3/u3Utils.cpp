/*
 * Process-wide helpers: the program's own name and version, paths with '/' separators, files and
 * directories through POSIX calls, ini files, starting programs and small integer lists. A single
 * mutex, StateLock, guards the executable-name override, the version data and the three hooks.
 * Callers copy a hook while holding the lock and call it after releasing the lock. Writes go
 * through TFileReplacer or ReplaceFileContent. TIniFile reads its whole file in the constructor
 * and keeps every line in memory, including comments and blank lines; changes stay in memory until
 * UpdateFile writes the full text back. Each free ini function builds a new TIniFile per call, and
 * the writing ones hold IniLock across the read, change and write.
 */
#include "u3Utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "PlatformError.h"
#include "Processes.h"
#include "Shell.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3Logger.h"
#include "u3Text.h"

extern char** environ;

namespace u3 {

// ---------------------------------------------------------------- the running program

namespace {
// Guards ExeOverride, Version and the hooks below.
std::mutex& StateLock() {
    static std::mutex m;
    return m;
}
// Empty means no override, so GetExeFileName reads /proc/self/exe instead.
std::string& ExeOverride() {
    static std::string s;
    return s;
}
struct VersionInfo {
    // Reported until SetOwnVersionInfo replaces it.
    std::string fileVersion = "1.0.0.0";
    std::string privateBuild;
    std::string legal;
};
VersionInfo& Version() {
    static VersionInfo v;
    return v;
}
}  // namespace

std::string GetExeFileName() {
    {
        std::lock_guard<std::mutex> g(StateLock());
        // A non-empty override wins; the lock is released before the readlink call.
        if (!ExeOverride().empty()) return ExeOverride();
    }
    char buf[PATH_MAX + 1];
    // readlink adds no terminating NUL, so the string is built from the returned length n; a
    // failure or zero length gives the empty text.
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<std::size_t>(n));
}

void SetExeFileName(const std::string& path) {
    std::lock_guard<std::mutex> g(StateLock());
    ExeOverride() = path;
}

void GetOwnVersionInfo(std::string& fileVersion, std::string& buildText, std::string& legalText) {
    std::lock_guard<std::mutex> g(StateLock());
    const VersionInfo& v = Version();
    fileVersion = v.fileVersion;
    // A blank private build leaves the caller's buildText as it was, so the caller's default
    // shows.
    if (!Trim(v.privateBuild).empty()) buildText = v.privateBuild;
    legalText = v.legal;
}

void SetOwnVersionInfo(const std::string& fileVersion, const std::string& privateBuild,
                       const std::string& legalText) {
    std::lock_guard<std::mutex> g(StateLock());
    // The three values are replaced together under the lock, so a reader never sees a mix of old
    // and new.
    Version() = VersionInfo{fileVersion, privateBuild, legalText};
}

// ---------------------------------------------------------------- paths

std::string ToNativePath(std::string_view path) {
    std::string r(path);
    // "a\b\c.txt" becomes "a/b/c.txt".
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

std::string ExcludeSlash(std::string_view path) {
    // Only one trailing slash goes, and a lone "/" stays the root: "dir//" gives "dir/".
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

std::string IncludeSlash(std::string_view path) {
    // An empty path stays empty rather than becoming "/".
    if (path.empty() || path.back() == '/') return std::string(path);
    return std::string(path) + '/';
}

std::string ExtractFilePath(std::string_view path) {
    const std::size_t p = path.rfind('/');
    // The trailing slash is kept: "/a/b.txt" gives "/a/", and a name without a slash gives the
    // empty text.
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view path) {
    const std::size_t p = path.rfind('/');
    if (p == std::string_view::npos) return std::string();
    // The parent of "/x" is "/", not the empty text.
    if (p == 0) return "/";
    return std::string(path.substr(0, p));
}

std::string ExtractFileName(std::string_view path) {
    const std::size_t p = path.rfind('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractNameAfterSlash(std::string_view path) {
    // Unlike ExtractFileName, this also splits at a backslash.
    const std::size_t p = path.find_last_of("/\\");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFileExt(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, so "/a.b/c" has no extension;
    // "/a/b.tar.gz" gives ".gz".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string();
    return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        dot = path.size();
    return std::string(path.substr(0, dot)) + std::string(ext);
}

namespace {
// '?' matches any one character and '*' matches any run of characters, with ASCII case ignored. On
// a mismatch, the last '*' takes one more character and matching starts again after it. For "abc"
// against "a*c", 'b' fails against 'c', the star takes "b", and 'c' then matches.
bool GlobMatch(std::string_view s, std::string_view m) {
    std::size_t si = 0, mi = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (mi < m.size() && (m[mi] == '?' || UpCaseChar(m[mi]) == UpCaseChar(s[si]))) {
            ++si;
            ++mi;
        } else if (mi < m.size() && m[mi] == '*') {
            star = mi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            mi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*') ++mi;
    return mi == m.size();
}
}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    // "*.*" matches every name, including names without a dot, which GlobMatch would reject.
    if (mask == "*.*" || mask == "*") return true;
    return GlobMatch(name, mask);
}

// ---------------------------------------------------------------- files and directories

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    // realpath resolves links and needs the path to exist, so a missing path gives the empty text.
    if (path.empty() || !::realpath(path.c_str(), buf)) return {};
    return buf;
}

bool FileExists(const std::string& path) {
    struct stat st;
    // Regular files only; stat follows links, so a link to a file counts as a file.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    return IsDirectory(path);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    const std::string p = ExcludeSlash(path);
    // The trailing slash is stripped first, so "a/b/" and "a/b" are handled the same way.
    if (IsDirectory(p)) return true;
    const std::string parent = ExtractFileDir(p);
    // Parents are created first, recursively. The root already exists, which ends the recursion,
    // and a relative single name has no parent to create.
    if (!parent.empty() && parent != p && !IsDirectory(parent)) {
        if (!ForceDirectories(parent)) return false;
    }
    // The mode 0755 is narrowed by the umask.
    if (::mkdir(p.c_str(), 0755) == 0) return true;
    // EEXIST is accepted when a directory now stands there, for example one made at the same
    // moment by another process.
    return errno == EEXIST && IsDirectory(p);
}

bool DeleteFile(const std::string& path) {
    struct stat st;
    // lstat makes a symbolic link be removed as a link and never its target; directories are
    // refused.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

// Loops over short writes and retries EINTR; a write that returns 0 counts as failure, so the loop
// cannot spin forever.
bool WriteFully(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::write(fd, p, size);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        size -= static_cast<std::size_t>(w);
    }
    return true;
}

namespace {
// CopyFileTo; a failure puts its reason into `why` ("Cannot create file <target>: <system text>").
// A new target gets `newMode` as the umask narrows it (u3FileReplace.h); -1: the source's mode.
bool CopyFileWithReason(const std::string& source, const std::string& target, std::string* why,
                        int newMode = 0666) {
    // Returning false lets `return fail(...)` record the reason and give the result in one step.
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (source.empty() || target.empty()) return fail("Cannot copy a file without a name");
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail("Cannot open file " + source + ": " + std::strerror(errno));
    struct stat st;
    // A directory can be opened read-only, so it is refused here.
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        return fail("Cannot open file " + source + ": " + std::strerror(EISDIR));
    }
    std::string reason;
    try {
        TReplaceOptions o;
        o.Link = TLinkRule::Follow;
        // With newMode -1, the new target gets the permission bits of the source.
        o.NewFileMode = newMode < 0 ? st.st_mode & 0777 : static_cast<unsigned>(newMode);
        TFileReplacer out(target, o);
        // The copy runs in 1 MiB chunks. A read error sets reason and stops the loop; end of file
        // stops it too. Commit is reached only when no read failed.
        std::vector<char> buf(1 << 20);
        while (reason.empty()) {
            const ssize_t r = ::read(in, buf.data(), buf.size());
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) reason = "Cannot read file " + source + ": " + std::strerror(errno);
            if (r <= 0) break;
            out.Write(buf.data(), static_cast<std::size_t>(r));
        }
        if (reason.empty()) out.Commit();
    } catch (const EFileError& e) {
        reason = e.what();
    }
    ::close(in);
    // Gives true on success; otherwise it stores the reason and gives false.
    return reason.empty() || fail(reason);
}
}  // namespace

bool CopyFileTo(const std::string& source, const std::string& target) {
    // A new target gets mode 0666 as the umask narrows it.
    return CopyFileWithReason(source, target, nullptr);
}

void CopyDeliveredFile(const std::string& source, const std::string& targetIn) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) throw EFileError("Cannot open file " + source);
    std::string target = targetIn;
    // A directory target gets the source's name: copying "/x/a.zip" to "/out" writes "/out/a.zip".
    if (fs::is_directory(target, ec))
        target = (fs::path(target) / fs::path(source).filename()).string();
    const fs::path parent = fs::path(target).parent_path();
    // Errors here are ignored, because a parent that cannot be made shows up as a failure of the
    // copy.
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::string why;
    // A delivered file (an export's archive) is no more open than the file it was made from.
    if (!CopyFileWithReason(source, target, &why, -1)) throw EFileError(why);
    // The source's modification time is copied; failures are ignored through ec.
    fs::last_write_time(target, fs::last_write_time(source, ec), ec);
}

std::int64_t GetFileSize64(const std::string& path) {
    struct stat st;
    // -1 for an empty name, a missing path or a directory.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

namespace {
// Names in a directory (without "." and ".."), sorted ignoring case.
std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    // An empty dir lists the current directory.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        names.push_back(n);
    }
    ::closedir(d);
    // Sorting makes the order in which callers match and delete names the same on every run.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    return names;
}

// lstat makes a link to a directory count as no directory, so callers unlink the link itself.
bool IsDirNoFollow(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool DeleteFilesByMask(const std::string& maskWithPath) {
    const std::string dir = ExtractFilePath(maskWithPath);
    const std::string mask = ExtractFileName(maskWithPath);
    if (mask.empty()) return false;
    bool any = false;
    for (const std::string& n : ListDir(dir)) {
        if (!MatchesMask(n, mask)) continue;
        any = true;
        const std::string full = dir + n;
        if (IsDirNoFollow(full)) continue;
        if (::unlink(full.c_str()) != 0) return false;
    }
    return any;
}

void DeleteFilesInDir(const std::string& dir, const std::string& mask) {
    const std::string d = IncludeSlash(dir);
    // IncludeSlash gives the empty text only for an empty dir, so an empty dir deletes nothing;
    // failed unlinks are ignored.
    if (d.empty()) return;
    for (const std::string& n : ListDir(d)) {
        if (!MatchesMask(n, mask)) continue;
        const std::string full = d + n;
        if (!IsDirNoFollow(full)) ::unlink(full.c_str());
    }
}

void ListFiles(const std::string& mask, const std::string& dir, TStringList* list) {
    if (!list) return;
    const std::string d = ExcludeSlash(dir);
    for (const std::string& n : ListDir(d)) {
        if (!MatchesMask(n, mask)) continue;
        // For the root, d is dropped so names come out as "/n" rather than "//n".
        const std::string full = (d == "/" ? std::string() : d) + "/" + n;
        if (!FileExists(full)) continue;
        // A path already in the list is not added a second time.
        if (list->IndexOf(full) < 0) list->Add(full);
    }
}

namespace {
// A path that starts with '/' and has only ".", ".." or empty components, such as "/./..", is the
// root without a look at the disk. Otherwise realpath resolves links and "..", so a link to "/"
// counts too.
bool IsRootPath(const std::string& path) {
    // Lexically: only '/' and '.' components; or the real path is the root.
    bool onlyRoot = true;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        const std::string_view comp(path.data() + i, j - i);
        if (!comp.empty() && comp != "." && comp != "..") onlyRoot = false;
        i = j;
    }
    if (onlyRoot && !path.empty() && path[0] == '/') return true;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    const bool root = std::strcmp(real, "/") == 0;
    std::free(real);
    return root;
}

// Deletes the content of an open directory; directories below are removed too when
// removeDirs is set. Symbolic links are removed as links, never followed.
bool DeleteTreeAt(int dirFd, bool removeDirs, int depth) {
    // Deeper trees are not entered and report failure, which bounds the recursion.
    if (depth > 256) return false;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used. dirFd stays open for the *at calls below and for the caller.
    const int iterFd = ::dup(dirFd);
    if (iterFd < 0) return false;
    DIR* d = ::fdopendir(iterFd);
    if (!d) {
        ::close(iterFd);
        return false;
    }
    // All names are read before anything is removed, so removals cannot disturb the directory
    // listing.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    bool ok = true;
    for (const std::string& n : names) {
        struct stat st;
        // AT_SYMLINK_NOFOLLOW makes a link to a directory be seen as a link, and the else branch
        // unlinks it.
        if (::fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub =
                ::openat(dirFd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                ok = false;
                continue;
            }
            bool subOk = DeleteTreeAt(sub, removeDirs, depth + 1);
            ::close(sub);
            // A subdirectory is removed only when it was emptied completely and removeDirs is set.
            // Without removeDirs, the whole tree keeps its directories and loses only files and
            // links.
            if (subOk && removeDirs && ::unlinkat(dirFd, n.c_str(), AT_REMOVEDIR) != 0)
                subOk = false;
            // A failure does not stop the other entries; it only makes the result false.
            ok = ok && subOk;
        } else {
            if (::unlinkat(dirFd, n.c_str(), 0) != 0) ok = false;
        }
    }
    return ok;
}
}  // namespace

bool DeleteDirectory(const std::string& path, bool removeItself) {
    try {
        // A blank path is refused, so it never falls through to the current directory.
        if (path.empty() || Trim(path).empty()) return false;
        if (IsRootPath(path)) return false;
        // A symbolic link is not entered: only real directories are emptied.
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        // The directory is opened without following links, and all deleting below is relative to
        // this descriptor.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = DeleteTreeAt(fd, removeItself, 0);
        ::close(fd);
        if (!ok) return false;
        // The emptied directory itself goes last.
        if (removeItself && ::rmdir(ExcludeSlash(path).c_str()) != 0) return false;
        return true;
    } catch (...) {
        return false;
    }
}

// Creates a new folder below baseDir and returns its full path, or the empty text. Its name is
// "000" plus the hex count of milliseconds since 1 Jan 2005: 0x1A2B gives "0001A2B". Taken names
// get "001" to "998" appended, and mkdir with mode 0700 claims a name exclusively.
std::string CreateUniqueTempDir(const std::string& baseDir) {
    if (Trim(baseDir).empty()) return std::string();
    // Two calls in a row never take the same stem: a call takes its stem at least 10 ms after
    // the previous call took its own, waiting for the rest when it comes sooner. The pause
    // falls before the next stem rather than after each one, so the first call of a process
    // (the session's folder, made while the user waits for the login) does not wait.
    TDateTime now;
    {
        static std::mutex lock;
        // The ticks of two different clock objects cannot be compared, so a call made after the
        // clock was swapped does not wait.
        static const TClock* lastClock = nullptr;
        static std::uint64_t lastTick = 0;
        std::lock_guard<std::mutex> g(lock);
        TClock& clock = Clock();
        if (lastClock == &clock) {
            const std::uint64_t tick = clock.TickMs();
            // The check tick >= lastTick keeps a clock that went backwards from wrapping the
            // unsigned difference. With the last tick at 1000 and this one at 1004, the call
            // sleeps 6 ms.
            if (tick >= lastTick && tick - lastTick < 10)
                Sleep(static_cast<std::uint32_t>(10 - (tick - lastTick)));
        }
        now = Now();
        lastClock = &clock;
        // The tick is taken after any sleep, so the next call measures from this stem.
        lastTick = clock.TickMs();
    }
    const TDateTime start = EncodeDate(2005, 1, 1);
    // A TDateTime difference in days times 86,400,000 gives milliseconds, rounded to the nearest
    // one.
    const double diffMs = std::floor((now - start) * 86400000.0 + 0.5);
    // A time before the start date clamps to 0.
    const std::uint64_t ms = diffMs > 0 ? static_cast<std::uint64_t>(diffMs) : 0;
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(ms));
    const std::string stem = std::string("000") + hex;
    const std::string base = IncludeSlash(baseDir);
    // The result is not checked; if the base is missing, every mkdir below fails and the empty
    // text comes back.
    ForceDirectories(base);
    for (int attempt = 1; attempt <= 999; ++attempt) {
        std::string name = stem;
        if (attempt > 1) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "%03d", attempt - 1);
            name += suffix;
        }
        const std::string full = base + name;
        // Exclusive: mkdir fails when the name exists in any form.
        if (::mkdir(full.c_str(), 0700) == 0) return full;
    }
    // All 999 names were taken or could not be made.
    return std::string();
}

bool IsZipFile(const std::string& path) {
    if (Trim(path).empty()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char b[2];
    ssize_t n;
    do {
        n = ::read(fd, b, 2);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // Only the first two bytes are checked: a zip archive starts with "PK", and any other file
    // that starts this way passes too.
    return n == 2 && b[0] == 'P' && b[1] == 'K';
}

// Reads the whole file in 64 KiB chunks and retries EINTR. A directory, or a failed open, gives
// false.
bool ReadFileText(const std::string& path, std::string& content) {
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buf[65536];
    while (true) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        content.append(buf, static_cast<std::size_t>(r));
    }
    ::close(fd);
    return true;
}

// Opens a path for reading only when it is a regular file reached without a final symbolic link.
// It returns the descriptor, or -1 with a reason in why. The caller closes the descriptor.
int OpenPlainFile(const std::string& path, std::string& why) {
    // O_NOFOLLOW makes a final link fail with ELOOP. O_NONBLOCK keeps the open from hanging on a
    // FIFO or device before the type is checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISREG(st.st_mode) ? std::strerror(errno) : "it is no plain file";
        ::close(fd);
        return -1;
    }
    // A plain file never blocks; its reads wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadPlainFile(const std::string& path, std::string& content, std::size_t maxBytes,
                   std::string& why) {
    content.clear();
    const int fd = OpenPlainFile(path, why);
    if (fd < 0) return false;
    // One byte more than allowed tells a larger file (it may grow while it is read).
    std::string buf(maxBytes + 1, '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t r = ::read(fd, buf.data() + got, buf.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    // With maxBytes 100 and a 150-byte file, 101 bytes are read and the call fails with "it is
    // larger than 100 bytes".
    if (got > maxBytes) {
        why = "it is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    // Only the bytes actually read are kept.
    content.assign(buf, 0, got);
    return true;
}

bool AppendFileText(const std::string& path, std::string_view content) {
    // O_APPEND puts every write at the end of the file; a new file gets 0660 as the umask narrows
    // it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
    if (fd < 0) return false;
    // A log this account made before (or under a wider umask's rights) keeps its group only.
    struct stat st {};
    // Only a file owned by this effective user, with any bit for others set, is changed. Clearing
    // the bits for others turns 0664 into 0660 and keeps the user, group and special bits.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 0007) != 0)
        ::fchmod(fd, st.st_mode & 07770);
    const bool written = WriteFully(fd, content.data(), content.size());
    // The result of close is counted too, because close can report a failed write.
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

bool WriteFileText(const std::string& path, std::string_view content) {
    if (path.empty()) return false;
    try {
        TReplaceOptions o;
        o.Link = TLinkRule::Follow;
        // With Follow, the file behind a link has its content replaced; an EFileError becomes
        // false.
        ReplaceFileContent(path, content, o);
        return true;
    } catch (const EFileError&) {
        return false;
    }
}

// ---------------------------------------------------------------- ini files

namespace {
// Line breaks become blanks, so a written value or key can never start a new line or section:
// "a\nb" becomes "a b".
std::string OneLine(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == '\r' || c == '\n') c = ' ';
    return r;
}

// Only matching outer quotes of the same kind go: "\"x\"" gives x, while "'x" and a lone quote
// stay as they are.
std::string Unquote(const std::string& v) {
    if (v.size() >= 2 &&
        ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}
}  // namespace

// An empty name gives an empty ini with no read error.
TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {
    if (FFileName.empty()) return;
    std::string content;
    if (ReadFileText(FFileName, content)) {
        Parse(content);
        return;
    }
    // Only a missing file reads as empty; one that is there but cannot be read must not be
    // replaced by what little a writer adds.
    const int readError = errno;
    struct stat st;
    if (::stat(FFileName.c_str(), &st) == 0)
        FReadError = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : readError ? readError : EIO);
    else if (errno != ENOENT && errno != ENOTDIR)
        FReadError = std::strerror(errno);
}

void TIniFile::Parse(std::string_view text) {
    FHead.clear();
    FSections.clear();
    // Every byte-order mark at the start goes (editors may have added one more each time):
    // a mark left in a line would be taken for the file's own when the text is read back.
    while (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
        const std::string_view line = text.substr(i, j - i);
        if (j < text.size() && text[j] == '\r') ++j;
        if (j < text.size() && text[j] == '\n') ++j;
        std::string t = Trim(line);
        if (i == 0) {
            // Marks behind blanks or control bytes of the first line are read as the file's own,
            // as they will be once the blanks are gone.
            while (t.size() >= 3 && t.compare(0, 3, "\xEF\xBB\xBF") == 0) t = Trim(t.substr(3));
        }
        i = j;
        // The name is the trimmed text between '[' and the first ']', or the rest of the line when
        // there is no ']'. "[ Main ] x" gives "Main", and the text after ']' is dropped. A
        // repeated header makes a second section, and FindSection finds the first.
        if (!t.empty() && t.front() == '[') {
            const std::size_t close = t.find(']');
            Section s;
            s.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            FSections.push_back(std::move(s));
            continue;
        }
        // Lines before the first header belong to FHead.
        std::vector<Entry>& target = FSections.empty() ? FHead : FSections.back().entries;
        const std::size_t eq = t.find('=');
        // Blank lines, ';' comments, lines without '=' and lines starting with '=' are kept raw,
        // as the untrimmed line, and ToText writes them back unchanged.
        if (t.empty() || t.front() == ';' || eq == std::string::npos || eq == 0) {
            target.push_back(Entry{std::string(), std::string(line), true});
        } else {
            // Key and value are trimmed, and quotes stay until a read: "  Port = 80 " gives key
            // "Port" and value "80".
            target.push_back(Entry{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)), false});
        }
    }
}

std::string TIniFile::ToText() const {
    std::string r;
    auto put = [&r](const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            if (e.raw)
                r += e.value;
            else
                r += e.key + "=" + e.value;
            // Every line is written with CR LF, whatever line ends the file had before.
            r += "\r\n";
        }
    };
    put(FHead);
    for (const Section& s : FSections) {
        // A header is written again as plain "[name]", so spacing and any text after ']' are lost.
        r += "[" + s.name + "]\r\n";
        put(s.entries);
    }
    return r;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
    for (Section& s : FSections)
        if (SameText(s.name, name)) return &s;
    return nullptr;
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    for (const Section& s : FSections)
        if (SameText(s.name, name)) return &s;
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& def) const {
    const Section* s = FindSection(section);
    if (!s) return def;
    for (const Entry& e : s->entries)
        if (!e.raw && SameText(e.key, key)) return Unquote(e.value);
    return def;
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    return StrToIntDef(ReadString(section, key, std::string()), def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // "true" and "false" count without regard to case, then any integer, with non-zero meaning
    // true; "yes" or a missing key gives def.
    const std::string v = Trim(ReadString(section, key, std::string()));
    if (SameText(v, "true")) return true;
    if (SameText(v, "false")) return false;
    int n;
    if (TryStrToInt(v, n)) return n != 0;
    return def;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           const std::string& value) {
    // Section and key are trimmed; the value only loses its line breaks. A value " a " is written
    // as it is but reads back as "a" once the file is parsed again.
    const std::string sec = Trim(OneLine(section));
    const std::string k = Trim(OneLine(key));
    const std::string v = OneLine(value);
    Section* s = FindSection(sec);
    // A missing section is appended at the end of the file.
    if (!s) {
        FSections.push_back(Section{sec, {}});
        s = &FSections.back();
    }
    for (Entry& e : s->entries) {
        // An existing key keeps its place and only its value changes.
        if (!e.raw && SameText(e.key, k)) {
            e.value = v;
            return;
        }
    }
    // After the section's last key, before its trailing blank lines.
    std::size_t pos = s->entries.size();
    while (pos > 0 && s->entries[pos - 1].raw && Trim(s->entries[pos - 1].value).empty()) --pos;
    s->entries.insert(s->entries.begin() + static_cast<std::ptrdiff_t>(pos), Entry{k, v, false});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    // Written as "1" or "0", which ReadBool reads through its integer branch.
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return false;
    for (const Entry& e : s->entries)
        if (!e.raw && SameText(e.key, key)) return true;
    return false;
}

void TIniFile::ReadSection(std::string_view section, TStringList& keys) const {
    keys.Clear();
    const Section* s = FindSection(section);
    if (!s) return;
    for (const Entry& e : s->entries)
        if (!e.raw) keys.Add(e.key);
}

void TIniFile::ReadSectionValues(std::string_view section, TStringList& lines) const {
    lines.Clear();
    const Section* s = FindSection(section);
    if (!s) return;
    for (const Entry& e : s->entries)
        if (!e.raw) lines.Add(e.key + "=" + Unquote(e.value));
}

void TIniFile::ReadSections(TStringList& sections) const {
    sections.Clear();
    for (const Section& s : FSections) sections.Add(s.name);
}

void TIniFile::EraseSection(std::string_view section) {
    // Every section with that name goes, not only the first.
    FSections.erase(std::remove_if(FSections.begin(), FSections.end(),
                                   [&](const Section& s) { return SameText(s.name, section); }),
                    FSections.end());
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Section* s = FindSection(section);
    if (!s) return;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (!it->raw && SameText(it->key, key)) {
            // Only the first matching key is removed.
            s->entries.erase(it);
            return;
        }
    }
}

bool TIniFile::HoldsSecret() const {
    for (const Section& s : FSections)
        for (const Entry& e : s.entries)
            if (!e.raw && IsSecretName(e.key) && !Unquote(e.value).empty()) return true;
    return false;
}

void TIniFile::UpdateFile() const {
    // A file that exists but could not be read is never overwritten with only what this object
    // holds.
    if (!FReadError.empty())
        throw EFileError("Cannot write file " + FFileName + ": " + FReadError);
    // Ini files are often links into a shared configuration: the file behind the link is written.
    TReplaceOptions o;
    o.Link = TLinkRule::Follow;
    // Private is set whenever HoldsSecret finds a filled secret key.
    o.Private = HoldsSecret();
    ReplaceFileContent(FFileName, ToText(), o);
}

namespace {
// Serialises read-modify-write of ini files within the process.
std::mutex& IniLock() {
    // Covers this process only; writers in other processes are not held back.
    static std::mutex m;
    return m;
}
}  // namespace

std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& def) {
    // A read takes no lock and parses the whole file on each call.
    TIniFile ini(file);
    return ini.ReadString(section, key, def);
}

void WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
    // The lock is held across read, change and write, so two writers in this process cannot lose
    // each other's keys.
    std::lock_guard<std::mutex> g(IniLock());
    TIniFile ini(file);
    ini.WriteString(section, key, value);
    ini.UpdateFile();
}

int ReadIniInteger(const std::string& file, const std::string& section, const std::string& key,
                   int def) {
    return TIniFile(file).ReadInteger(section, key, def);
}

bool ReadIniBool(const std::string& file, const std::string& section, const std::string& key,
                 bool def) {
    return TIniFile(file).ReadBool(section, key, def);
}

void ReadIniSection(const std::string& file, const std::string& section, TStringList& list) {
    TIniFile(file).ReadSectionValues(section, list);
}

void WriteIniSection(const std::string& file, const std::string& section, const TStringList& list) {
    std::lock_guard<std::mutex> g(IniLock());
    TIniFile ini(file);
    ini.EraseSection(section);
    // The section exists afterwards even when the list is empty.
    ini.WriteString(section, "\x01", "");
    ini.DeleteKey(section, "\x01");
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = list.Names(i);
        // Entries with a blank name are skipped.
        if (!Trim(name).empty()) ini.WriteString(section, name, list.ValueFromIndex(i));
    }
    ini.UpdateFile();
}

void EraseIniSection(const std::string& file, const std::string& section) {
    std::lock_guard<std::mutex> g(IniLock());
    TIniFile ini(file);
    // Nothing is written when the section is absent, so a missing file is never created here.
    if (!ini.SectionExists(section)) return;
    ini.EraseSection(section);
    ini.UpdateFile();
}

void DeleteIniKey(const std::string& file, const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> g(IniLock());
    TIniFile ini(file);
    if (!ini.ValueExists(section, key)) return;
    ini.DeleteKey(section, key);
    ini.UpdateFile();
}

void ReadIniSectionNames(const std::string& file, TStringList& list) {
    TIniFile(file).ReadSections(list);
}

// ---------------------------------------------------------------- programs and shell

namespace {
// Set under StateLock; callers copy the hook under the lock and call it after releasing it.
std::function<void(const std::string&)>& RunErrorHook() {
    static std::function<void(const std::string&)> h;
    return h;
}
std::function<int(const std::string&)>& ShellHook() {
    static std::function<int(const std::string&)> h;
    return h;
}
TBrowseForFolderHook& BrowseHook() {
    static TBrowseForFolderHook h;
    return h;
}

// Starts argv through the platform's process interface (never a shell); 0 on failure.
uint32_t Spawn(const std::vector<std::string>& args) {
    // An empty argument list or program name gives 0.
    if (args.empty() || args[0].empty()) return 0;
    try {
        // The first argument is the program and the rest are its arguments; a PlatformError gives
        // 0.
        return platform::Processes().Start(args[0],
                                           std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const platform::PlatformError&) {
        return 0;
    }
}

// The failure is always logged; the hook is then called outside the lock, and anything it throws
// is swallowed.
void ReportStartFailure(const std::string& commandLine) {
    const std::string text = "Cannot start application " + commandLine;
    LogError("RunProgram", text);
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> g(StateLock());
        hook = RunErrorHook();
    }
    if (hook) {
        try {
            hook(text);
        } catch (...) {
        }
    }
}
}  // namespace

// Arguments are separated by blanks and tabs. A '"' switches quoting and is dropped, \" gives a
// literal quote, and any other backslash stays. `p "a b" x"y z"w c\"d` gives p, "a b", "xy zw" and
// `c"d`; a lone `""` gives an empty argument.
std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    // At most 10000 characters are taken, as the start buffer holds.
    if (commandLine.size() > 10000) commandLine = commandLine.substr(0, 10000);
    std::vector<std::string> args;
    std::size_t i = 0;
    while (true) {
        while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
        if (i >= commandLine.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < commandLine.size()) {
            const char c = commandLine[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
                arg += '"';
                i += 2;
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}

int RunProgram(const std::string& commandLine) {
    // Returns the process id, or 0 after the failure was reported; the process is detached and not
    // waited for.
    const uint32_t pid = Spawn(SplitCommandLine(commandLine));
    if (pid == 0) {
        ReportStartFailure(commandLine);
        return 0;
    }
    platform::Processes().Detach(pid);
    return static_cast<int>(pid);
}

bool RunProgramAndWait(const std::string& commandLine) {
    const uint32_t pid = Spawn(SplitCommandLine(commandLine));
    if (pid == 0) {
        ReportStartFailure(commandLine);
        return false;
    }
    // Waits until the process ends; true means only that it started, since its exit code is not
    // returned.
    platform::Processes().Wait(pid);
    return true;
}

void SetRunProgramErrorHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> g(StateLock());
    RunErrorHook() = std::move(hook);
}

int ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
              int showMode) {
    // The result is 2 for a blank name or a missing local file and 5 when ShellTargetAllowed
    // refuses. It is 42 when the platform opener succeeds, 31 when it fails, and otherwise the
    // hook's own result.
    std::string target = Trim(file);
    if (target.empty()) return 2;
    // Web and mail addresses skip the file check.
    const bool address = StartsText("http://", target) || StartsText("https://", target) ||
                         StartsText("mailto:", target);
    if (!address) {
        target = ToNativePath(target);
        // A relative name is joined to directory: "docs\a.pdf" with "/home/u" gives
        // "/home/u/docs/a.pdf".
        if (target.front() != '/' && !directory.empty())
            target = IncludeSlash(ToNativePath(directory)) + target;
        // A relative name never reaches the opener as something that looks like an option.
        if (target.front() != '/') target = "./" + target;
        struct stat st;
        if (::stat(target.c_str(), &st) != 0) return 2;
    }
    std::function<int(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> g(StateLock());
        hook = ShellHook();
    }
    // A hook takes the place of both the permission check and the platform opener.
    if (hook) return hook(target);
    std::string argument;
    if (!platform::ShellTargetAllowed(target, argument)) return 5;
    return platform::Shell().Open(target) ? 42 : 31;
}

void SetShellOpenHook(std::function<int(const std::string& target)> hook) {
    std::lock_guard<std::mutex> g(StateLock());
    ShellHook() = std::move(hook);
}

bool BrowseForFolder(std::string& folder, const std::string& title, void* owner) {
    TBrowseForFolderHook hook;
    {
        std::lock_guard<std::mutex> g(StateLock());
        hook = BrowseHook();
    }
    // Without a hook the result is false and folder stays as it was.
    if (!hook) return false;
    // The folder is cut to 260 characters on the way in and on the way out.
    std::string chosen = folder.size() > 260 ? folder.substr(0, 260) : folder;
    if (!hook(chosen, title)) return false;
    folder = chosen.size() > 260 ? chosen.substr(0, 260) : chosen;
    return true;
}

void SetBrowseForFolderHook(TBrowseForFolderHook hook) {
    std::lock_guard<std::mutex> g(StateLock());
    BrowseHook() = std::move(hook);
}

// ---------------------------------------------------------------- integer lists

namespace {
[[noreturn]] void BadIndex(int index) {
    // The message names the index that was refused.
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

int TSList::AddValue(std::int32_t value) {
    FItems.push_back(value);
    // Returns the index of the new item.
    return Count() - 1;
}

void TSList::InsertValue(int index, std::int32_t value) {
    // Inserting at Count appends; any index outside 0..Count throws EListError.
    if (index < 0 || index > Count()) BadIndex(index);
    FItems.insert(FItems.begin() + index, value);
}

void TSList::SetValue(int index, std::int32_t value) {
    if (index < 0 || index >= Count()) BadIndex(index);
    FItems[static_cast<std::size_t>(index)] = value;
}

std::int32_t TSList::GetValue(int index) const {
    if (index < 0 || index >= Count()) BadIndex(index);
    return FItems[static_cast<std::size_t>(index)];
}

void TSList::Delete(int index) {
    if (index < 0 || index >= Count()) BadIndex(index);
    FItems.erase(FItems.begin() + index);
}

bool TLList::HasValue(std::int32_t value) const {
    return std::find(FItems.begin(), FItems.end(), value) != FItems.end();
}

void TLList::RemoveValue(std::int32_t value) {
    // Every occurrence of value is removed.
    FItems.erase(std::remove(FItems.begin(), FItems.end(), value), FItems.end());
}

}  // namespace u3
