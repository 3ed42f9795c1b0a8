// Delivery of text forms, images and files to the client, and file transfer to the client.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "g3ClientConsts.h"
#include "g3Paths.h"
#include "g3Resources.h"
#include "g3ServInternal.h"
#include "u3Base64.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace g3 {

namespace {

// Upper bound on one chunk of a part-by-part delivery, in bytes; ReadPart may cap a chunk lower
// using a figure derived from the memory still available.
constexpr std::int64_t kMaxChunk = 8 * 1024 * 1024;
// The answer returned when nothing is delivered; IGetFile also turns an empty answer into this
// one.
constexpr const char* kNone = "snil";

// The file `name` in `dir` (a folder ending with '/'), matched without regard to case; empty
// when there is none.
std::string FindFileNoCase(const std::string& dir, const std::string& name) {
    // The exact name is tried first, so the folder is only scanned when the letter case differs;
    // the first entry readdir returns that matches without case and passes FileExists wins.
    if (u3::FileExists(dir + name)) return dir + name;
    std::string found;
    // A folder that cannot be opened gives an empty result, the same as no match.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (u3::SameText(e->d_name, name) && u3::FileExists(dir + e->d_name)) {
                found = dir + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// A file opened for delivery. What is checked and what is read is this one descriptor: the
// path is never resolved a second time between the check and the read.
class TOpenedFile {
public:
    // Opened: the descriptor is held; Missing: absent, unopenable or not a regular file; Link: the
    // last step is a link and noFollow was set; Refused: the configuration file.
    enum class TResult { Opened, Missing, Link, Refused };

    TOpenedFile() = default;
    TOpenedFile(const TOpenedFile&) = delete;
    TOpenedFile& operator=(const TOpenedFile&) = delete;
    ~TOpenedFile() {
        if (fFd >= 0) close(fFd);
    }

    // Opens a regular file for reading; with noFollow a last step that is a link is not
    // followed (Link). Anything that is no regular file, or cannot be opened, is Missing; the
    // configuration file is Refused.
    TResult Open(const std::string& path, bool noFollow) {
        if (path.empty()) return TResult::Missing;
        // O_NONBLOCK keeps open from waiting on a FIFO or device before fstat can reject it;
        // O_CLOEXEC keeps the descriptor out of child processes; O_NOCTTY stops a terminal from
        // becoming the controlling one.
        int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        if (noFollow) flags |= O_NOFOLLOW;
        fFd = open(path.c_str(), flags);
        // With O_NOFOLLOW, open fails with ELOOP when the last step is a symbolic link, so that
        // case becomes Link; every other failure is Missing.
        if (fFd < 0) return errno == ELOOP ? TResult::Link : TResult::Missing;
        struct stat st {};
        // fstat looks at the object actually opened, not at the path, so replacing the path after
        // open does not change the verdict.
        if (fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fFd);
            fFd = -1;
            return TResult::Missing;
        }
        // The configuration file under any name (a hard link included) never goes out.
        struct stat conf {};
        // Device and inode are compared instead of names, so any other path or hard link to the
        // same file is caught; if the configuration file cannot be stat'ed, this check is skipped.
        if (stat(GetConfigFileName().c_str(), &conf) == 0 && conf.st_dev == st.st_dev &&
            conf.st_ino == st.st_ino) {
            close(fFd);
            fFd = -1;
            return TResult::Refused;
        }
        // The size as of open; ReadPart treats it as the end of a chunked delivery.
        fSize = static_cast<std::int64_t>(st.st_size);
        // Where the opened file really is, as the kernel resolved it.
        char buf[PATH_MAX + 1];
        // The /proc link of the descriptor gives the path the kernel resolved; callers test that
        // path against the allowed folders instead of the requested one.
        const std::string link = "/proc/self/fd/" + std::to_string(fFd);
        // readlink does not add a terminator, so only the returned length n is used; a failed or
        // empty result counts as Missing.
        ssize_t n = readlink(link.c_str(), buf, PATH_MAX);
        if (n <= 0) {
            close(fFd);
            fFd = -1;
            return TResult::Missing;
        }
        fRealPath.assign(buf, static_cast<std::size_t>(n));
        return TResult::Opened;
    }

    const std::string& RealPath() const { return fRealPath; }
    std::int64_t Size() const { return fSize; }
    // Hands the descriptor over to the caller.
    int Release() {
        int fd = fFd;
        fFd = -1;
        return fd;
    }

    // The whole file; raises EEngineError when a read fails.
    std::string ReadAll() {
        std::string bytes;
        char buf[65536];
        for (;;) {
            ssize_t n = read(fFd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EEngineError("Cannot read file \"" + fRealPath + "\"");
            if (n == 0) break;
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        return bytes;
    }

private:
    int fFd = -1;
    std::int64_t fSize = 0;
    std::string fRealPath;
};

// Whether `name` ends with `ext` (".tfm"), letter case ignored.
bool HasExtension(const std::string& name, const char* ext) {
    return u3::SameText(u3::ExtractFileExt(name), ext);
}

// Whether `path` (resolved) lies below the folder `dir` (resolved, no trailing '/').
bool IsBelow(const std::string& path, std::string dir) {
    // An empty or root folder never contains anything, so nothing counts as lying below "/".
    if (dir.empty() || dir == "/") return false;
    // The trailing '/' keeps "/app/data" from matching "/app/database/x".
    if (dir.back() != '/') dir += '/';
    // The path must be strictly longer, so the folder itself is not below itself.
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0;
}

// Whether a folder of the resolved path between the application home and the file names an
// update ("Update", letter case counts).
bool IsInUpdateFolder(const std::string& realPath) {
    // Example: home "/app" and real path "/app/Update/x.png" give rest "Update/x.png" and the
    // folder part "Update", which matches; "/app/x.png" leaves no slash in rest and fails.
    std::string home = ResolvePath(GetApplHome());
    if (!IsBelow(realPath, home)) return false;
    std::string rest = realPath.substr(home.size() + (home.back() == '/' ? 0 : 1));
    std::size_t slash = rest.rfind('/');
    if (slash == std::string::npos) return false;
    // Only the folder part is searched, never the file name; this is a substring match, so a
    // folder such as "OldUpdates" also counts.
    return rest.substr(0, slash).find("Update") != std::string::npos;
}

bool HasSeparator(const std::string& name) {
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

// Bytes of memory and swap still available, the figure that bounds one chunk.
std::int64_t AvailablePageFileBytes() {
    // A failed sysinfo gives 0, which ReadPart turns into the plain kMaxChunk limit; free RAM plus
    // free swap, scaled by mem_unit.
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return (static_cast<std::int64_t>(info.freeram) + static_cast<std::int64_t>(info.freeswap)) *
           static_cast<std::int64_t>(info.mem_unit);
}

}  // namespace

// Allows files under the session's temp folder only; without a temp folder, this rule allows
// nothing.
bool TServerUser::IsPathAllowed(const std::string& path) {
    if (fTempDir.empty() || path.empty()) return false;
    return IsPathInside(path, fTempDir);
}

// Rules in order: the configuration file never goes out; inside the configuration folder, only
// ".xml" files requested as kind "XML"; anything in the temp folder; otherwise only when the
// requested text names "Update" and the resolved path lies in an Update folder under the
// application home.
bool TServerUser::IsFileDeliverable(const std::string& kind, const std::string& requested,
                                    const std::string& realPath) {
    if (realPath == ResolvePath(GetConfigFileName())) return false;
    // An XML file of the configuration folder is a layout; nothing else there goes out.
    if (IsBelow(realPath, ResolvePath(GetConfigDir())) &&
        !(kind == "XML" && HasExtension(realPath, ".xml")))
        return false;
    if (IsPathAllowed(realPath)) return true;
    return requested.find("Update") != std::string::npos && IsInUpdateFolder(realPath);
}

// A layout needs the extension of its kind (".xml" for JFORM, ".tfm" otherwise) and must lie under
// the configuration folder or the session's temp folder.
bool TServerUser::IsLayoutDeliverable(const std::string& kind, const std::string& realPath) {
    if (realPath == ResolvePath(GetConfigFileName())) return false;
    if (!HasExtension(realPath, kind == "JFORM" ? ".xml" : ".tfm")) return false;
    return IsBelow(realPath, ResolvePath(GetConfigDir())) ||
           (!fTempDir.empty() && IsBelow(realPath, ResolvePath(fTempDir)));
}

void TServerUser::RefusePath(const std::string& name, const std::string& kind,
                             const std::string& path) {
    detail::LogProcess(1,
                       "An attempt to get file " + name + " of type " + kind + ". Path: " + path);
}

// Only plain names are accepted; a separator could lead out of the tfm folder. The result is empty
// when no file matches.
std::string TServerUser::GetFormFileName(const std::string& name) {
    if (name.empty() || HasSeparator(name)) return std::string();
    return FindFileNoCase(GetConfigDir() + "tfm/", name + ".tfm");
}

std::string TServerUser::GetImageFileName(const std::string& name) {
    if (name.empty() || HasSeparator(name)) return std::string();
    return FindFileNoCase(GetConfigDir() + "img/", name + ".png");
}

// Entry point for a client file request. It holds the session lock for the whole lookup so that
// fPartFiles is not changed concurrently. Any exception becomes the nothing answer and is logged.
// quiet suppresses the not-found log line when a refusal has already been logged.
std::string TServerUser::IGetFile(const std::string& name, const std::string& kind,
                                  const std::string& path) {
    // Without a server application nothing is served and nothing is logged.
    if (!ServerApplication()) return kNone;
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    std::string answer;
    bool quiet = false;
    try {
        answer = GetFileLocked(name, kind, path, quiet);
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerUser.IGetFile", e.what());
        answer = kNone;
        quiet = false;
    }
    if (answer.empty()) answer = kNone;
    if (answer == kNone && !quiet) Log(1, "Can not found file - " + name + " , type - " + kind);
    return answer;
}

std::string TServerUser::GetFileLocked(const std::string& name, const std::string& kind,
                                       const std::string& path, bool& quiet) {
    static const char* const kKinds[] = {"FORM", "IMAGE", "TREE",  "FILE",  "XML",
                                         "PART", "BPART", "JFORM", "JIMAGE"};
    const std::string k = u3::UpperCase(kind);
    // An unknown kind returns the nothing answer without a refusal entry, so IGetFile logs it as
    // not found.
    if (std::find(std::begin(kKinds), std::end(kKinds), k) == std::end(kKinds)) return kNone;
    TServerApplication* app = ServerApplication();

    // A chunk of a file being delivered comes from the descriptor checked when it was opened.
    const bool partOpen =
        k == "PART" && std::any_of(fPartFiles.begin(), fPartFiles.end(),
                                   [&](const auto& p) { return p->Key == u3::UpperCase(path); });
    // Kinds that name a path on disk get the path check before anything is opened.
    const bool byPath = k == "FILE" || k == "XML" || (k == "PART" && !partOpen) || k == "BPART";
    if (byPath) {
        // Decided by the resolved path alone ("Update/../config" is the config folder); the file
        // itself is checked again once it is open, and read from that descriptor.
        if (path.empty() || !IsFileDeliverable(k, path, ResolvePath(path))) {
            RefusePath(name, kind, path);
            quiet = true;
            return kNone;
        }
    }

    if (k == "FORM" || k == "JFORM") {
        const bool java = k == "JFORM";
        Log(3, (java ? "Sent java form: " : "Sent form: ") + name);
        if (!app) return kNone;
        // A name with a '.' is a path: only a layout of that kind inside the allowed folders.
        std::string file;
        bool byName = false;
        bool refused = false;
        // A name containing '.' is taken as a path: it is opened without following a final link
        // and checked again against where the descriptor really points.
        if (name.find('.') != std::string::npos) {
            file = ResolvePath(name);
            byName = true;
            if (!IsLayoutDeliverable(k, file)) {
                file.clear();
                refused = true;
            }
        } else if (HasSeparator(name)) {
            refused = true;
        } else if (java) {
            file = FindFileNoCase(GetConfigDir() + "tfm/", name + ".xml");
        } else {
            file = GetFormFileName(name);
        }
        if (!file.empty()) {
            TOpenedFile opened;
            // byName decides noFollow; files found by name in the tfm folder may be links and are
            // followed.
            const auto result = opened.Open(file, byName);
            // For names found in the tfm folder, only the configuration file is excluded after
            // open; paths must still pass the layout rules on their real location.
            if (result == TOpenedFile::TResult::Opened &&
                (byName ? IsLayoutDeliverable(k, opened.RealPath())
                        : opened.RealPath() != ResolvePath(GetConfigFileName()))) {
                // Line ends are made CR LF before translation.
                std::string text = u3::CrLfLines(opened.ReadAll());
                return java ? app->TranslateXMLForm(*this, text, file)
                            : app->TranslateTextForm(*this, text, file);
            }
            // Link and Refused mark the request as refused, so the attempt is logged if no
            // resource answers; Missing falls through without that.
            if (result != TOpenedFile::TResult::Missing) refused = true;
        }
        // Then the resource held in the program.
        std::string text;
        // The resource name is the form name plus "_xml" or "_tfm", e.g. "Main" becomes
        // "Main_tfm".
        const std::string resource = name + (java ? "_xml" : "_tfm");
        if (LoadResourceToString(resource, text))
            return java ? app->TranslateXMLForm(*this, text, resource)
                        : app->TranslateTextForm(*this, text, resource);
        // The refusal is logged only when no resource served the form.
        if (refused) {
            RefusePath(name, kind, name);
            quiet = true;
        }
        return kNone;
    }

    if (k == "IMAGE" || k == "JIMAGE" || k == "TREE") {
        std::string file;
        std::string answer;
        if (k == "TREE") {
            // TREE ignores the name and always reads tree.dat next to the executable.
            file = u3::ExtractFilePath(u3::GetExeFileName()) + "tree.dat";
        } else if (HasSeparator(name) || name.find("..") != std::string::npos) {
            RefusePath(name, kind, name);
            quiet = true;
            return kNone;
        } else if (k == "IMAGE") {
            file = GetImageFileName(name);
        } else {
            file = FindFileNoCase(GetConfigDir() + "img/", name + ".gif");
        }
        TOpenedFile opened;
        // Only IMAGE falls back to a program resource; for JIMAGE and TREE a failed open leaves
        // the answer empty, which IGetFile turns into the nothing answer.
        if (!file.empty() && opened.Open(file, false) == TOpenedFile::TResult::Opened &&
            opened.RealPath() != ResolvePath(GetConfigFileName())) {
            answer = u3::EncodeStringBase64(opened.ReadAll());
        } else if (k == "IMAGE") {
            std::string bytes;
            if (LoadProgramResource(name + "_png", bytes)) answer = u3::EncodeStringBase64(bytes);
        }
        const std::string what = k == "JIMAGE" ? "Sent GIF image: " : "Sent image: ";
        // Level 4 also logs the encoded content; level 3 logs only the name and file.
        Log(4, what + name + " " + file, answer + "\r\n");
        Log(3, what + name + " " + file);
        return answer;
    }

    if (k == "FILE" || k == "XML") {
        // The last step is never followed as a link; the opened file is checked where it is.
        const std::string file = ResolvePath(path);
        TOpenedFile opened;
        const auto result = opened.Open(file, true);
        // Missing is not a refusal here: the empty answer becomes the nothing answer and IGetFile
        // logs it as not found.
        if (result == TOpenedFile::TResult::Link || result == TOpenedFile::TResult::Refused ||
            (result == TOpenedFile::TResult::Opened &&
             !IsFileDeliverable(k, path, opened.RealPath()))) {
            RefusePath(name, kind, path);
            quiet = true;
            return kNone;
        }
        std::string answer;
        if (result == TOpenedFile::TResult::Opened)
            answer = u3::EncodeStringBase64(opened.ReadAll());
        if (k == "XML") {
            Log(3, "Sent XML: " + path);
        } else {
            Log(4, "Sent image: " + name + " " + file, answer + "\r\n");
            Log(3, "Sent image: " + name + " " + file);
        }
        return answer;
    }

    return ReadPart(name, kind, path, k == "BPART", quiet);
}

// Delivers a file in chunks, one chunk per request. BPART drops any earlier state for the same
// path (the key is the uppercased path), opens and checks the file, and keeps its descriptor in
// fPartFiles; PART continues from the stored position. The entry is removed at end of file, after
// a short read, or when a read fails.
std::string TServerUser::ReadPart(const std::string& name, const std::string& kind,
                                  const std::string& path, bool begin, bool& quiet) {
    const std::string key = u3::UpperCase(path);
    auto it = std::find_if(fPartFiles.begin(), fPartFiles.end(),
                           [&](const auto& p) { return p->Key == key; });
    if (begin) {
        Log(3, "Sent file: " + path);
        if (it != fPartFiles.end()) {
            // A new BPART restarts the same path from the beginning.
            fPartFiles.erase(it);
        }
        TOpenedFile opened;
        const auto result = opened.Open(ResolvePath(path), true);
        if (result == TOpenedFile::TResult::Link || result == TOpenedFile::TResult::Refused ||
            (result == TOpenedFile::TResult::Opened &&
             !IsFileDeliverable("BPART", path, opened.RealPath()))) {
            RefusePath(name, kind, path);
            quiet = true;
            return kNone;
        }
        // A file that has vanished at this point is an error, not a refusal, so it raises and
        // IGetFile logs it.
        if (result != TOpenedFile::TResult::Opened)
            throw EEngineError("Cannot open file \"" + path + "\"");
        auto part = std::make_unique<TPartFile>();
        part->Key = key;
        part->Size = opened.Size();
        part->Fd = opened.Release();
        fPartFiles.push_back(std::move(part));
        it = std::prev(fPartFiles.end());
    } else if (it == fPartFiles.end()) {
        quiet = true;
        return kNone;
    }
    TPartFile& part = **it;
    std::int64_t left = std::max<std::int64_t>(0, part.Size - part.Position);
    // Example: 6,400,000 bytes available gives 6,400,000 / 640 * 64 = 640,000 bytes, a tenth of
    // the figure with integer division.
    std::int64_t limit = AvailablePageFileBytes() / 640 * 64;
    // A figure of 0 (sysinfo failed, or very little is free) falls back to kMaxChunk.
    if (limit <= 0) limit = kMaxChunk;
    // Example: 20 MiB left with a limit of 640,000 gives a chunk of 640,000 bytes.
    std::int64_t size = std::min({left, kMaxChunk, limit});
    std::string chunk(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    // pread at an explicit offset leaves the descriptor's own file position alone; it is retried
    // on EINTR and stops at end of file.
    while (got < chunk.size()) {
        ssize_t n = pread(part.Fd, chunk.data() + got, chunk.size() - got,
                          static_cast<off_t>(part.Position + static_cast<std::int64_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A failed read forgets the file before raising, so a later PART for it gets nothing.
            fPartFiles.erase(it);
            throw EEngineError("Cannot read file \"" + path + "\"");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    chunk.resize(got);
    part.Position += static_cast<std::int64_t>(chunk.size());
    std::string answer = u3::EncodeStringBase64(chunk);
    // An empty file answers "sizezero" on its first chunk, so the client can tell an empty file
    // apart from nothing.
    if (answer.empty() && part.Size == 0) answer = "sizezero";
    // A short read, such as from a file that shrank since open, also ends the delivery.
    if (part.Position >= part.Size || chunk.size() < static_cast<std::size_t>(size))
        fPartFiles.erase(it);
    return answer;
}

// ---- file transfer to the client ----

void TServerUser::SendFiles(const std::string& prefix, const std::vector<std::string>& files,
                            const std::string& finalEvent, bool keepGoing) {
    // Starts a chain of copies to the client: the first file goes out here, and each later one
    // from OnSendFiles once the client reports back through OnSendFilesHandler. fTransferNext is
    // the index of the next file to send.
    fTransferPrefix = prefix;
    fTransferFinalEvent = finalEvent;
    fTransferKeepGoing = keepGoing;
    fTransferResult = true;
    fTransferNext = 1;
    fTransferFiles = files;
    // An empty list finishes at once: the modal result is set false and the final event runs if
    // one is named.
    if (files.empty()) {
        SetInput(client::InModalResult, false);
        if (!u3::Trim(finalEvent).empty()) ExecuteProcedure(finalEvent);
        return;
    }
    // The client gets the target name (prefix plus the file-name part of the native path), the
    // source path and the handler to call next.
    SetOutput(client::ReceiveFile, TVariant{prefix + u3::ExtractFileName(NativePath(files[0])),
                                            files[0], client::OnSendFilesHandler});
}

void TServerUser::OnSendFiles(TServerUser& /*session*/) {
    const bool copied = GetInputBoolean(client::InModalResult);
    // With keepGoing, the combined result can only drop to false and never rises again.
    if (fTransferKeepGoing && fTransferResult) fTransferResult = copied;
    // Without keepGoing, a failed copy ends the chain at once.
    if ((copied || fTransferKeepGoing) && fTransferNext >= 0 &&
        static_cast<std::size_t>(fTransferNext) < fTransferFiles.size()) {
        const std::string& file = fTransferFiles[static_cast<std::size_t>(fTransferNext)];
        SetOutput(client::ReceiveFile,
                  TVariant{fTransferPrefix + u3::ExtractFileName(NativePath(file)), file,
                           client::OnSendFilesHandler});
        ++fTransferNext;
        return;
    }
    // A blank final event ends the chain silently; with keepGoing the combined result replaces the
    // modal result before the event runs, otherwise the last copy's result stays.
    if (!u3::Trim(fTransferFinalEvent).empty()) {
        if (fTransferKeepGoing) SetInput(client::InModalResult, fTransferResult);
        ExecuteProcedure(fTransferFinalEvent);
    }
}

}  // namespace g3
