/*
 * Implements the server side of a client session. It has process-wide helpers (local address, path
 * containment, masking of secrets in logged text), case-insensitive variable and handler lists, an
 * application that owns forms and sweeps stale session temp folders, and the session itself. A
 * client call enters IExecuteEvent under the session's recursive lock. It parses the message into
 * fInputs, dispatches through ExecuteProcedure to built-in, grid, session or form handlers, and
 * serialises fOutputs into the reply with TMessageWriter. Each session holds an exclusive flock on
 * its temp folder, so RemoveTempDirs skips live folders. Start parameters arrive separately
 * through CommandGUIEngine.
 */
#include "g3Serv.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <ctime>

#include "g3ClientConsts.h"
#include "g3DataList.h"
#include "g3Message.h"
#include "g3Paths.h"
#include "g3ServInternal.h"
#include "g3Translator.h"
#include "u3Base64.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace g3 {

namespace {

// Stands in for secret values in logged text; the line ends around it are kept.
constexpr const char* kMask = "*****";

// Atomic, so sessions on other threads see the pointer given to SetServerApplication. While it is
// null, IExecuteEvent returns an empty string and new sessions log at level 1.
std::atomic<TServerApplication*> gApplication{nullptr};
// Pre-incremented once per session, so the first UID is "1"; UIDs are unique only within this
// process.
std::atomic<int> gSessionCounter{0};

std::function<void()>& PendingMessagesHandler() {
    // ProcessPendingMessages calls this single handler, when one is set, at the start of every
    // event call.
    static std::function<void()> handler;
    return handler;
}

}  // namespace

namespace detail {
// ELogError propagates to the caller. Any other failure of the logger is swallowed, so a log line
// that cannot be written does not abort the work around it.
void LogProcess(int level, const std::string& text) {
    try {
        u3::AppLogger().Log(level, text);
    } catch (const u3::ELogError&) {
        throw;
    } catch (...) {
    }
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Process-wide pieces

TServerApplication* ServerApplication() {
    return gApplication.load();
}
void SetServerApplication(TServerApplication* application) {
    gApplication.store(application);
}

void SetPendingMessagesHandler(std::function<void()> handler) {
    PendingMessagesHandler() = std::move(handler);
}

void ProcessPendingMessages() {
    const auto& handler = PendingMessagesHandler();
    if (handler) handler();
}

std::string GetLocalAddress() {
    char host[256] = {};
    // Falls back to the loopback address when the host name is unavailable. One byte is held back
    // so the buffer stays terminated even if the name is truncated.
    if (gethostname(host, sizeof(host) - 1) != 0) return "127.0.0.1";
    addrinfo hints{};
    // IPv4 only; only the first address returned is used.
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return "127.0.0.1";
    char text[NI_MAXHOST] = {};
    std::string address = "127.0.0.1";
    // The address is formatted as a numeric string. freeaddrinfo runs whether or not this
    // succeeds.
    if (getnameinfo(result->ai_addr, result->ai_addrlen, text, sizeof(text), nullptr, 0,
                    NI_NUMERICHOST) == 0)
        address = text;
    freeaddrinfo(result);
    return address;
}

// Makes the path absolute against the working directory. If the whole path exists, realpath's
// answer is returned. Otherwise the longest existing prefix is resolved and the remaining parts
// are appended.
std::string ResolvePath(const std::string& path) {
    std::string p = NativePath(path);
    if (p.empty()) return p;
    if (p[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd))) p = std::string(cwd) + "/" + p;
    }
    // Resolve the longest existing head; append the rest after lexical clean-up.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t slash = p.find('/', start);
        if (slash == std::string::npos) slash = p.size();
        std::string part = p.substr(start, slash - start);
        // Lexical clean-up: empty and "." parts are dropped, and ".." removes the previous part.
        // For "/a/./b/../c" the parts are "a" and "c".
        if (!part.empty() && part != ".") {
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else {
                parts.push_back(part);
            }
        }
        start = slash + 1;
    }
    // Walk forward resolving each prefix, so that a link followed by ".." is handled by realpath.
    std::string resolved = "/";
    std::size_t i = 0;
    {
        char buf[PATH_MAX];
        // When the whole path exists, the file system resolves links followed by "..", instead of
        // the lexical parts list.
        if (realpath(p.c_str(), buf)) return buf;
    }
    // Example: for "/srv/data/new/f.txt" where "new" does not exist, "/srv" and "/srv/data" are
    // resolved, the loop stops at "new", and "new/f.txt" is appended to the resolved folder.
    for (; i < parts.size(); ++i) {
        std::string candidate = resolved == "/" ? "/" + parts[i] : resolved + "/" + parts[i];
        char buf[PATH_MAX];
        if (!realpath(candidate.c_str(), buf)) break;
        resolved = buf;
    }
    // Parts past the first missing one are appended without any further checks.
    for (; i < parts.size(); ++i)
        resolved = resolved == "/" ? "/" + parts[i] : resolved + "/" + parts[i];
    return resolved;
}

bool IsPathInside(const std::string& path, const std::string& dir) {
    if (dir.empty() || path.empty()) return false;
    std::string d = ResolvePath(dir);
    std::string f = ResolvePath(path);
    // An empty folder or the root is refused, so nothing counts as inside everything.
    if (d.empty() || d == "/") return false;
    if (d.back() != '/') d += '/';
    // The path must be strictly longer than the folder plus '/'. So the folder itself is not
    // inside it, and for "/srv/data" the path "/srv/data2/x" fails the prefix test.
    return f.size() > d.size() && f.compare(0, d.size(), d) == 0;
}

bool IsSecretName(const std::string& name) {
    return u3::IsSecretName(name);
}

std::string MaskMessageText(const std::string& text) {
    // Lines as the message reader finds them (CR LF, a lone CR or a lone LF ends one), each
    // keeping its own end so that the text is given back as it came.
    std::vector<std::string> lines = u3::SplitLinesKeepingEnds(text);
    // A name or value as the reader gives it: its "||" are line breaks, then it is trimmed.
    auto bare = [](const std::string& line) {
        return u3::Trim(u3::ReplaceAll(line, kLineBreak, "\r\n"));
    };
    bool changed = false;
    for (std::size_t i = 2; i < lines.size(); i += 3) {
        if (u3::Trim(lines[i]) == "}") break;  // the reader's end, on the line as it stands
        std::string name = bare(lines[i]);
        if (i + 1 >= lines.size()) break;
        std::string value = bare(lines[i + 1]);
        bool secret = IsSecretName(name);
        // For this event, the value's first "<|>" field names the variable being set. If that name
        // is secret, the whole value line is masked.
        if (!secret && u3::SameText(name, "Client._SetVariable"))
            secret = IsSecretName(u3::GetField(value, 0, "<|>"));
        if (secret) {
            std::string& line = lines[i + 1];
            std::size_t keep = line.size();
            while (keep > 0 && (line[keep - 1] == '\n' || line[keep - 1] == '\r')) --keep;
            line = std::string(kMask) + line.substr(keep);
            changed = true;
        }
    }
    // When nothing was masked, the original text is returned without being rebuilt.
    if (!changed) return text;
    std::string out;
    out.reserve(text.size());
    for (const auto& l : lines) out += l;
    return out;
}

// A line whose text before the first '=' is a name IsSecretName accepts keeps "name=" and its line
// end, and its value becomes the mask. The '=' must come before the line end. Lines without '='
// pass through unchanged.
std::string MaskNameValueLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const std::string& line : u3::SplitLinesKeepingEnds(text)) {
        const std::size_t eq = line.find('=');
        const std::size_t end = line.find_first_of("\r\n");
        if (eq != std::string::npos && eq < end && IsSecretName(line.substr(0, eq)))
            out += line.substr(0, eq + 1) + kMask + (end == std::string::npos ? "" : line.substr(end));
        else
            out += line;
    }
    return out;
}

// Example: "a=1||key=2" is masked as the two pieces "a=1" and "key=2", and "||" is put back
// between them.
std::string MaskStartParamsText(const std::string& text) {
    // The pieces between "||" are "name=value" lines; the separators stay as they are.
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t sep = text.find("||", start);
        std::string piece =
            text.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        out += MaskNameValueLines(piece);
        if (sep == std::string::npos) break;
        out += "||";
        start = sep + 2;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Variant lists

void TVarList::AddVar(const std::string& name, const TVariant& value) {
    // Appends without checking for duplicates. IndexOf returns the first match ignoring case, so
    // an earlier entry hides any later one with the same name.
    fItems.emplace_back(name, value);
}

int TVarList::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < fItems.size(); ++i)
        if (u3::SameText(fItems[i].first, name)) return static_cast<int>(i);
    return -1;
}

TVariant TVarList::GetVar(const std::string& name) const {
    int i = IndexOf(name);
    // A missing name gives a default-constructed TVariant.
    return i < 0 ? TVariant() : fItems[static_cast<std::size_t>(i)].second;
}

void TVarList::SetVar(const std::string& name, const TVariant& value) {
    int i = IndexOf(name);
    // Only replaces an existing value; a missing name is silently ignored.
    if (i >= 0) fItems[static_cast<std::size_t>(i)].second = value;
}

void TVariableList::SetVariable(const std::string& name, const std::string& first,
                                const std::string& value) {
    for (auto& item : fItems)
        if (u3::SameText(item.Name, name)) {
            item.First = first;
            item.Value = value;
            return;
        }
    // SetVariable updates the first entry that matches ignoring case, and appends a new one only
    // when there is none.
    fItems.push_back({name, first, value});
}

std::string TVariableList::GetVariable(const std::string& name) const {
    for (const auto& item : fItems)
        if (u3::SameText(item.Name, name)) return item.Value;
    return std::string();
}

bool TVariableList::Exists(const std::string& name) const {
    for (const auto& item : fItems)
        if (u3::SameText(item.Name, name)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Handler tables

namespace {
// Lets lower_bound compare stored pairs against a bare name. fItems is kept sorted by CompareText
// so every lookup is a binary search, with SameText confirming the match.
struct TNameLess {
    bool operator()(const std::pair<std::string, TEventProc>& a, const std::string& b) const {
        return u3::CompareText(a.first, b) < 0;
    }
};
}  // namespace

void THandlerTable::Add(const std::string& name, TEventProc proc, bool replace) {
    auto it = std::lower_bound(fItems.begin(), fItems.end(), name, TNameLess());
    // For an existing name, the handler is replaced only when replace is set; otherwise the first
    // registration stays.
    if (it != fItems.end() && u3::SameText(it->first, name)) {
        if (replace) it->second = std::move(proc);
        return;
    }
    // Inserting at lower_bound keeps the table sorted.
    fItems.insert(it, {name, std::move(proc)});
}

bool THandlerTable::Remove(const std::string& name) {
    auto it = std::lower_bound(fItems.begin(), fItems.end(), name, TNameLess());
    if (it == fItems.end() || !u3::SameText(it->first, name)) return false;
    fItems.erase(it);
    return true;
}

const TEventProc* THandlerTable::Find(const std::string& name) const {
    auto it = std::lower_bound(fItems.begin(), fItems.end(), name, TNameLess());
    if (it == fItems.end() || !u3::SameText(it->first, name)) return nullptr;
    // Points into the vector, so any Add or Remove invalidates it; ExecuteProcedure copies the
    // handler before calling it.
    return &it->second;
}

void TServerForm::RegisterEvent(const std::string& name, TEventProc proc) {
    // Form events are never replaced: the first registration of a name wins.
    fEvents.Add(name, std::move(proc), false);
}

// ---------------------------------------------------------------------------------------------
// Application

TServerApplication::TServerApplication() {
    try {
        std::string level =
            u3::Trim(u3::ReadIniString(GetConfigFileName(), ini::General, ini::DebugMode, ""));
        // An empty DebugMode keeps the default level; text that is not a number gives 1.
        if (!level.empty()) fLogLevel = u3::StrToIntDef(level, 1);
        // Constructor failures are only logged, so building the application never throws.
        u3::ForceDirectories(GetLogDir());
        std::string temp = GetTempDir();
        if (!u3::DirectoryExists(temp)) u3::ForceDirectories(temp);
        RemoveTempDirs();
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerApplication.Create", e.what());
    }
}

TServerApplication::~TServerApplication() {
    // Forms are destroyed in list order before the temp sweep.
    for (auto& form : fForms) form.second.reset();
    fForms.clear();
    try {
        RemoveTempDirs();
    } catch (...) {
    }
}

TServerForm* TServerApplication::AddForm(const std::string& name,
                                         std::unique_ptr<TServerForm> form) {
    try {
        fForms.emplace_back(name, std::move(form));
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerApplication.AddForm", e.what());
        // The failure is logged and rethrown. On success the application keeps ownership and
        // returns a plain pointer.
        throw;
    }
    return fForms.back().second.get();
}

// Linear search; the first form whose name matches ignoring case wins.
TServerForm* TServerApplication::FindForm(const std::string& name) const {
    for (const auto& f : fForms)
        if (u3::SameText(f.first, name)) return f.second.get();
    return nullptr;
}

std::unique_ptr<TServerUser> TServerApplication::CreateUser() {
    return std::make_unique<TServerUser>();
}

void TServerApplication::InitLanguages() {
    GetTranslator().InitLanguages();
}
void TServerApplication::SetLanguageFile(const std::string& fileName) {
    GetTranslator().SetLanguageFile(fileName);
}
void TServerApplication::DoneLanguages() {
    GetTranslator().DoneLanguages();
}

std::string TServerApplication::TranslateTextForm(TServerUser& session, const std::string& formText,
                                                  const std::string& cacheName) {
    return GetTranslator().TranslateTextForm(session, formText, cacheName);
}

std::string TServerApplication::TranslateXMLForm(TServerUser& session, const std::string& xmlText,
                                                 const std::string& cacheName) {
    return GetTranslator().TranslateXMLForm(session, xmlText, cacheName);
}

namespace {

// A session folder is live while its session holds an exclusive flock on it. A folder made a
// moment ago whose owner has not locked it yet is left for a later sweep.
bool IsSessionFolderLive(const std::string& path) {
    // O_NOFOLLOW makes a symbolic link fail to open, and such a folder is then treated as live and
    // left alone.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;  // cannot tell: leave it
    bool live = false;
    // If another descriptor holds the lock, the folder is live. If the lock is taken here, it is
    // released after the age test.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        live = true;
    } else {
        struct stat st {};
        if (fstat(fd, &st) == 0) {
            double age = std::difftime(std::time(nullptr), st.st_mtime);
            // Example: a folder modified 4 seconds ago counts as live; one modified 30 seconds ago
            // is stale.
            if (age < 10.0) live = true;
        }
        flock(fd, LOCK_UN);
    }
    close(fd);
    return live;
}

}  // namespace

void TServerApplication::RemoveTempDirs() {
    try {
        std::string temp = GetTempDir();
        // Nothing is swept unless the temp path is longer than three characters and contains
        // "DATA/TEMP" in any case.
        if (temp.size() <= 3 || u3::UpperCase(temp).find("DATA/TEMP") == std::string::npos) return;
        std::string dir = u3::IncludeSlash(temp);
        // Folders directly inside the temporary folder whose name begins with "000".
        std::vector<std::string> folders;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                // Only names beginning "000" are taken, which also excludes "." and "..".
                if (name.size() < 3 || name.compare(0, 3, "000") != 0) continue;
                struct stat st {};
                // lstat is used so that a symbolic link to a folder is not collected.
                if (lstat((dir + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
                folders.push_back(dir + name);
            }
            closedir(d);
        }
        for (const auto& folder : folders) {
            // Each folder is handled on its own; a failure is logged and the sweep goes on with
            // the next one.
            try {
                if (IsSessionFolderLive(folder)) continue;
                if (!u3::DeleteDirectory(folder, true))
                    u3::LogErrorIn("TServerApplication.RemoveTempDirs",
                                   "Cannot remove the folder " + folder);
            } catch (const std::exception& e) {
                u3::LogErrorIn("TServerApplication.RemoveTempDirs", e.what());
            }
        }
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerApplication.RemoveTempDirs", e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Session: creation and end

TServerUser::TServerUser() {
    fCreatedAt = u3::Now();
    fHandlers.Add(
        client::OnSendFilesHandler, [this](TServerUser&) { OnSendFiles(*this); }, true);
    fUID = std::to_string(++gSessionCounter);

    fLogger = std::make_unique<u3::TApplicationLogger>(this);
    TServerApplication* app = ServerApplication();
    // Takes the application's level, or 1 when there is no application.
    fLogger->SetLevel(app ? app->GetLogLevel() : 1);
    try {
        std::string logDir = NativePath(
            u3::ReadIniString(GetConfigFileName(), ini::Location, ini::LogDir, GetLogDir()));
        std::string exe = u3::GetExeFileName();
        if (!logDir.empty()) {
            std::string bare = u3::ExtractFileName(exe);
            bare = bare.substr(0, bare.size() - u3::ExtractFileExt(bare).size());
            fLogger->SetFileName(logDir + bare + "_" + fUID + ".log");
        } else {
            // When LogDir is empty, the log goes next to the executable, using its name with the
            // UID suffix.
            fLogger->SetFileName(u3::ChangeFileExt(exe, "_" + fUID + ".log"));
        }
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerUser.Create", e.what());
    }

    try {
        std::string dir = u3::CreateUniqueTempDir(GetTempDir());
        if (!dir.empty()) {
            fTempDir = u3::IncludeSlash(dir);
            // The exclusive flock on this descriptor is what IsSessionFolderLive tests. If locking
            // fails, the descriptor is closed and the folder stays unlocked, so a sweep can remove
            // it once it is older than 10 seconds.
            fTempDirLockFd = open(u3::ExcludeSlash(fTempDir).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fTempDirLockFd >= 0 && flock(fTempDirLockFd, LOCK_EX | LOCK_NB) != 0) {
                close(fTempDirLockFd);
                fTempDirLockFd = -1;
            }
        }
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerUser.Create", e.what());
    }
    Log(4, "TServerUser.Create");
}

TServerUser::~TServerUser() {
    // Lists that outlive the session no longer name it.
    for (const auto& entry : fDataLists) entry.second->fRegisteredWith = nullptr;
    fDataLists.clear();
    fPartFiles.clear();
    try {
        // The folder is deleted while the lock descriptor is still open; the descriptor is closed
        // afterwards.
        RemoveTempDir();
    } catch (...) {
    }
    if (fTempDirLockFd >= 0) close(fTempDirLockFd);
    try {
        Log(4, "TServerUser.Destroy");
    } catch (...) {
    }
}

bool TServerUser::RemoveTempDir() {
    // False when no temp folder was created.
    if (fTempDir.empty()) return false;
    return u3::DeleteDirectory(u3::ExcludeSlash(fTempDir), true);
}

void TServerUser::Log(int level, const std::string& text, const std::string& detail) {
    try {
        std::string line = "UID: " + fUID + " ";
        bool blankText = u3::Trim(text).empty();
        bool blankDetail = u3::Trim(detail).empty();
        // A blank part is left out; otherwise text and detail are joined by CR LF. Log(3, "",
        // "Output...") writes "UID: 7 Output...".
        if (blankDetail)
            line += text;
        else if (blankText)
            line += detail;
        else
            line += text + "\r\n" + detail;
        fLogger->Log(level, line);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Session: event entry and dispatch

std::string TServerUser::IExecuteEvent(int /*number*/, const std::string& /*senderName*/,
                                       const std::string& /*senderClass*/,
                                       const std::string& eventName,
                                       const std::string& messageText) {
    // Without an application the caller gets an empty string, not the neutral reply.
    if (!ServerApplication()) return std::string();
    // Calls from different threads are serialised; a recursive mutex lets the same thread enter
    // again.
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    ProcessPendingMessages();
    // Traffic is logged only at level 3 and above, and always masked.
    bool logTraffic = fLogger->Level() >= 3;
    if (logTraffic)
        Log(3, "Executed procedure " + eventName,
            "Input parameters \r\n" + MaskMessageText(messageText));
    // The neutral reply answers an empty event name, a null result and any exception.
    std::string reply = NeutralReply();
    if (!eventName.empty()) {
        try {
            TMemoryTextStream message;
            message.SetText(messageText);
            std::unique_ptr<TMemoryTextStream> result = ExecuteEvent(eventName, &message);
            // The whole Text() of the result is sent, including the final line end that JoinedText
            // would drop.
            if (result) reply = result->Text();
        } catch (const std::exception& e) {
            u3::LogErrorIn("TServerUser.IExecuteEvent", e.what());
            reply = NeutralReply();
        }
    }
    if (logTraffic) Log(3, "", "Output parameters \r\n" + MaskMessageText(reply));
    return reply;
}

namespace {
// The message that tells why an action failed, in the session's language.
void ShowHandlerFailure(TServerUser& session, const std::string& reason) {
    try {
        const std::string pattern =
            session.DictionaryWord("TServerUser.ExecuteEvent.Error", "The action failed: %s");
        // "%s" is replaced once by the reason; a pattern without it gets the reason after a space.
        // "Failed: %s" with "disk full" gives "Failed: disk full".
        const std::size_t at = pattern.find("%s");
        const std::string text = at == std::string::npos
                                     ? pattern + " " + reason
                                     : pattern.substr(0, at) + reason + pattern.substr(at + 2);
        session.ShowMessage("", "Error", text, "0", "&OK", "", 1);
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerUser.ExecuteEvent", e.what());
    }
}
}  // namespace

std::unique_ptr<TMemoryTextStream> TServerUser::ExecuteEvent(const std::string& eventName,
                                                             TMemoryTextStream* message) {
    try {
        // Inputs are cleared for every event, so nothing carries over from the previous one.
        fInputs.Clear();
        if (message && message->Count() > 0) ParsingStream(*message);
        try {
            // An exception from a handler is caught here, and the reply is still built from the
            // outputs set before the failure.
            ExecuteProcedure(eventName);
        } catch (const std::exception& e) {
            detail::LogProcess(
                1, "An error occured in TServerUser.ExecuteEvent (ExecuteProcedure(" + eventName +
                       ")). Message: " + e.what());
            // A handler of the session or of a form that raised: the administrator is told
            // why, after what the handler had already queued. Grid and built-in events stay
            // silent (a grid asks again with every repaint).
            const bool grid = u3::StartsText(client::GridEventPrefix, eventName);
            // Searches the same places as ExecuteProcedure: the session table first, then each
            // form.
            bool handler = !grid && fHandlers.Find(eventName) != nullptr;
            if (TServerApplication* app = ServerApplication(); app && !grid)
                for (int i = 0; !handler && i < app->FormCount(); ++i)
                    handler = app->Form(i)->FindEvent(eventName) != nullptr;
            if (handler) ShowHandlerFailure(*this, e.what());
        } catch (...) {
            detail::LogProcess(
                1, "An error occured in TServerUser.ExecuteEvent (ExecuteProcedure(" + eventName +
                       ")). Message: unknown exception");
        }
        // If StoreOutputList throws, the outer catch returns null, and IExecuteEvent then sends
        // the neutral reply.
        std::unique_ptr<TMemoryTextStream> reply = StoreOutputList();
        // Outputs are cleared on both paths so the next event starts empty.
        fOutputs.Clear();
        return reply;
    } catch (const std::exception& e) {
        fOutputs.Clear();
        detail::LogProcess(1, "An error occured in TServerUser.ExecuteEvent (event: " + eventName +
                                  "). Message: " + e.what());
        return nullptr;
    }
}

void TServerUser::ParsingStream(TMemoryTextStream& stream) {
    try {
        TMessageReader reader(stream);
        while (reader.More()) {
            std::string name = reader.ReadName();
            std::string value = reader.ReadValue();
            reader.SkipSeparator();
            // Names are stored upper-cased and values as text. With duplicate names, lookups find
            // the first.
            fInputs.AddVar(u3::UpperCase(name), value);
        }
        reader.Close();
    } catch (const std::exception& e) {
        detail::LogProcess(
            1, std::string("An error occured in TServerUser.ParsingStream. Message: ") + e.what() +
                   "\r\n-stream-begin-\r\n" + MaskMessageText(stream.Text()) + "-stream-end-\r\n");
        // After the stream is logged with secrets masked, the error is raised again so no
        // procedure runs for this message.
        throw EStreamError(e.what());
    }
}

void TServerUser::ExecuteProcedure(const std::string& eventName) {
    // The current event is recorded before the initialisation gate, even for events that are then
    // ignored.
    fCurrentEvent = eventName;
    if (!fInitialised && eventName != client::OnClientInit && eventName != client::OnPMSCommand)
        return;

    if (u3::SameText(eventName, client::OnClientInit)) {
        // A refused client leaves fInitialised false, so its later events are ignored until an
        // accepted init.
        if (!IsLocalInstallationRefused()) OnClientInit();
        return;
    }
    if (u3::SameText(eventName, client::OnClientDone)) {
        OnClientDone();
        return;
    }
    if (u3::SameText(eventName, client::OnMessage)) {
        InternalOnMessage();
        return;
    }
    if (u3::SameText(eventName, client::OnDictionaryWord)) {
        OnDictionaryWord();
        return;
    }
    if (u3::SameText(eventName, client::OnHelp)) {
        OnHelp();
        return;
    }
    if (u3::SameText(eventName, client::OnPMSCommand)) {
        OnPMSCommand();
        return;
    }
    if (u3::SameText(eventName, client::OnClientIdle)) {
        OnClientIdle();
        return;
    }
    // Grid events are tested before the handler tables, so a registered handler never sees a name
    // with the grid prefix.
    if (u3::StartsText(client::GridEventPrefix, eventName)) {
        HandleGridEvent(eventName);
        return;
    }
    if (const TEventProc* proc = fHandlers.Find(eventName)) {
        TEventProc call = *proc;  // the handler may unregister itself
        call(*this);
        return;
    }
    if (TServerApplication* app = ServerApplication()) {
        // Forms are searched in registration order; the first form with the event handles it.
        for (int i = 0; i < app->FormCount(); ++i)
            if (const TEventProc* proc = app->Form(i)->FindEvent(eventName)) {
                TEventProc call = *proc;
                call(*this);
                return;
            }
    }
}

void TServerUser::HandleGridEvent(const std::string& eventName) {
    std::size_t last = eventName.rfind('_');
    std::string gridName;
    // The grid name sits between the four prefix characters and the last '_'. For the prefix
    // followed by "Orders_Click", the grid is "Orders" and the event "Click". With no '_' past
    // index 4, the grid name is empty, and with no '_' at all npos+1 wraps to 0, so the event is
    // the whole name.
    if (last != std::string::npos && last > 4) gridName = eventName.substr(4, last - 4);
    std::string gridEvent = eventName.substr(last + 1);
    if (TDGDataListServer* list = FindDataList(gridName)) list->HandleEvent(gridEvent);
}

bool TServerUser::IsLocalInstallationRefused() {
    if (fClientInfo.IPAddress.empty()) fClientInfo.IPAddress = GetInputString(client::InIPAddress);
    std::string local = GetLocalAddress();
    std::string configured =
        u3::ReadIniString(GetConfigFileName(), ini::General, ini::IPAddress, local);
    bool serverLocal =
        u3::SameText(configured, "127.0.0.1") || u3::SameText(configured, "localhost");
    // A client on this machine may report its address as a loopback address, or as none when
    // the host name does not resolve: it is not remote.
    const std::string& client = fClientInfo.IPAddress;
    bool clientHere = client.empty() || u3::SameText(client, local) ||
                      u3::StartsStr("127.", client) || u3::SameText(client, "localhost") ||
                      client == "::1";
    // Refuses only when the server is configured as loopback and the client is remote.
    if (!serverLocal || clientHere) return false;
    ITranslator& tr = GetTranslator();
    // Falls back to language index 2. The cache slot is reset so that words are looked up in the
    // new language.
    fLanguage = tr.LanguageIndexOfCodeDef(GetInputString(client::InLanguage), 2);
    fWordCacheSlot = -1;
    tr.SetCurrentLanguage(fLanguage);
    ShowMessage("TServerUser.OnClientInit.LocalInstallation", "Warning",
                "It is impossible to connect to the eVUK3 server! Please check your settings.", "0",
                "&Ok", "", 15);
    return true;
}

void TServerUser::OnClientInit() {
    fInitialised = true;
    fClientInfo.UserName = GetInputString(client::InWinUserName);
    fClientInfo.DomainName = GetInputString(client::InWinDomainName);
}

void TServerUser::OnPMSCommand() {
    // Marks the session initialised without reading any client details.
    fInitialised = true;
}
void TServerUser::OnClientDone() {
    fDone = true;
}
void TServerUser::OnHelp() {}
void TServerUser::OnClientIdle() {}
void TServerUser::OnMessage(const std::string&, const std::string&, std::int32_t,
                            const std::string&, const std::string&, int) {}

void TServerUser::OnDictionaryWord() {
    SetOutput(client::OutLangText,
              DictionaryWord(GetInputString(client::InUnilang), GetInputString(client::InUnitext)));
}

void TServerUser::InternalOnMessage() {
    std::string engineName = GetInputString("NameEngine");
    std::string uid = GetInputString("UID");
    std::int32_t localId = GetInputInteger("LocalID");
    std::string messageId = GetInputString("MID");
    std::string messageText = GetInputString("MString");
    std::string typeText = u3::Trim(GetInputString("MType"));
    int type = 3;
    // A value that is present but not an integer is logged, and the type stays 3.
    if (!typeText.empty() && !u3::TryStrToInt(typeText, type)) {
        type = 3;
        u3::LogErrorIn("InternalOnMessage", "'" + typeText + "' is not a valid integer value");
    }
    OnMessage(engineName, uid, localId, messageId, messageText, type);
}

void TServerUser::RegisterProcedure(const std::string& name, TEventProc proc) {
    // Session procedures replace an existing name, unlike form events.
    fHandlers.Add(name, std::move(proc), true);
}

void TServerUser::UnregisterProcedure(const std::string& name) {
    fHandlers.Remove(name);
}

// ---------------------------------------------------------------------------------------------
// Command entry and start parameters

void TServerUser::CommandGUIEngine(const std::string& command, const std::string& parameters) {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    // Any command other than "InitStr" is ignored without being logged.
    if (!u3::SameText(command, "InitStr")) return;
    Log(3, "CommandGUIEngine   " + command + "\r\n\r\nInput parameters: \r\n" +
               MaskStartParamsText(parameters));
    SetStartParamsText(parameters);
    // A base64 reference number is decoded into "referencenumber" and overrides a plain one. A
    // decoding error is logged and the parameter is left as it was.
    std::string encoded = StartParam("referencenumber_b64");
    if (!encoded.empty()) {
        try {
            SetStartParam("referencenumber", u3::DecodeBase64String(encoded));
        } catch (const std::exception& e) {
            u3::LogErrorIn("TServerUser.CommandGUIEngine", e.what());
        }
    }
    ReadLocalID();
}

void TServerUser::ReadLocalID() {
    std::string value = StartParam("localid");
    if (!value.empty()) fLocalID = u3::StrToInt(value);
}

void TServerUser::SetStartParamsText(const std::string& text) {
    fStartParams.clear();
    // Example: "a=1||||b=2" becomes "a=1\r\n\r\nb=2", which splits into "a=1", "" and "b=2"; a
    // trailing break adds no empty entry.
    std::string s = u3::ReplaceAll(text, "||", "\r\n");
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find_first_of("\r\n", start);
        if (end == std::string::npos) end = s.size();
        fStartParams.push_back(s.substr(start, end - start));
        // CR LF counts as one break; a lone CR or a lone LF each end a line.
        if (end < s.size() && s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

std::string TServerUser::StartParam(const std::string& name) const {
    for (const auto& line : fStartParams) {
        std::size_t eq = line.find('=');
        // The first line whose name matches ignoring case wins, and its value is everything after
        // the first '='. A missing parameter and an empty value both give "".
        if (eq != std::string::npos && u3::SameText(line.substr(0, eq), name))
            return line.substr(eq + 1);
    }
    return std::string();
}

void TServerUser::SetStartParam(const std::string& name, const std::string& value) {
    for (auto& line : fStartParams) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && u3::SameText(line.substr(0, eq), name)) {
            line = line.substr(0, eq + 1) + value;
            return;
        }
    }
    // A new name is appended as "name=value".
    fStartParams.push_back(name + "=" + value);
}

// ---------------------------------------------------------------------------------------------
// Inputs and outputs

TVariant TServerUser::GetInput(const std::string& name) {
    int i = fInputs.IndexOf(name);
    if (i < 0) {
        // A missing input is logged at level 1 and gives an unassigned variant.
        Log(1, "Could not found INPUT parameter \"" + name + "\"");
        return TVariant();
    }
    return fInputs.Value(i);
}

std::string TServerUser::GetInputString(const std::string& name) {
    return GetInput(name).ToText();
}

namespace {
bool VariantToInt64(const TVariant& v, std::int64_t& out) {
    switch (v.Kind()) {
        case TVariant::TKind::Unassigned:
            out = 0;
            return true;
        case TVariant::TKind::Boolean:
            // True maps to -1 and false to 0.
            out = v.AsBoolean() ? -1 : 0;
            return true;
        case TVariant::TKind::Integer:
            out = v.AsInt64();
            return true;
        case TVariant::TKind::Double:
        case TVariant::TKind::Date: {
            // Rounds to the nearest integer. Values outside about ±9.2e18, and NaN, fail the range
            // test, so the cast stays within int64.
            double d = std::nearbyint(v.AsDouble());
            if (!(d >= -9.2e18 && d <= 9.2e18)) return false;
            out = static_cast<std::int64_t>(d);
            return true;
        }
        case TVariant::TKind::Text:
            return u3::TryStrToInt64(v.AsText(), out);
        case TVariant::TKind::Array:
            return false;
    }
    return false;
}
}  // namespace

std::int32_t TServerUser::GetInputInteger(const std::string& name) {
    TVariant v = GetInput(name);
    std::int64_t value = 0;
    // Values outside the 32-bit range are logged and give 0, the same as unconvertible ones.
    if (!VariantToInt64(v, value) || value < INT32_MIN || value > INT32_MAX) {
        Log(1, "Could not convert INPUT parameter \"" + name + "\" into integer");
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

std::int64_t TServerUser::GetInputInt64(const std::string& name) {
    TVariant v = GetInput(name);
    std::int64_t value = 0;
    if (!VariantToInt64(v, value)) {
        Log(1, "Could not convert INPUT parameter \"" + name + "\" into integer");
        return 0;
    }
    return value;
}

bool TServerUser::GetInputBoolean(const std::string& name) {
    TVariant v = GetInput(name);
    switch (v.Kind()) {
        case TVariant::TKind::Unassigned:
            return false;
        case TVariant::TKind::Boolean:
            return v.AsBoolean();
        case TVariant::TKind::Array:
            Log(1, "Could not convert INPUT parameter \"" + name + "\" into boolean");
            return false;
        default: {
            std::string text = v.ToText();
            // Any other kind is converted to text. Only "1" and "true" in any case give true;
            // everything else is false.
            return text == "1" || u3::UpperCase(text) == "TRUE";
        }
    }
}

void TServerUser::SetInput(const std::string& name, const TVariant& value) {
    // Replaces an existing input, or adds a new one when there is none.
    if (fInputs.IndexOf(name) >= 0)
        fInputs.SetVar(name, value);
    else
        fInputs.AddVar(name, value);
}

void TServerUser::SetOutput(const std::string& target, const TVariant& value) {
    // Appended without merging: the same target set twice writes two items, in order.
    fOutputs.AddVar(target, value);
}

std::unique_ptr<TMemoryTextStream> TServerUser::StoreOutputList() {
    auto stream = std::make_unique<TMemoryTextStream>();
    try {
        TMessageWriter writer(*stream);
        // A reply opens without the "Sender" item that an event message has.
        writer.Open();
        for (int i = 0; i < fOutputs.Count(); ++i) {
            writer.BeginItem(fOutputs.Name(i));
            const TVariant& v = fOutputs.Value(i);
            // Integers and booleans use the stream's typed writers; every other kind is written as
            // its text.
            switch (v.Kind()) {
                case TVariant::TKind::Integer:
                    stream->WriteInteger(v.AsInt64());
                    break;
                case TVariant::TKind::Boolean:
                    stream->WriteBoolean(v.AsBoolean());
                    break;
                default:
                    stream->WriteString(v.ToText());
                    break;
            }
            writer.EndItem();
        }
        writer.Close();
    } catch (const std::exception& e) {
        std::string names;
        // Every output target is logged with the masked partial stream before the error is raised
        // again as EEngineError.
        for (int i = 0; i < fOutputs.Count(); ++i) names += fOutputs.Name(i) + "\r\n";
        detail::LogProcess(
            1, std::string("An error occured in TServerUser.StoreOutputList. Message: ") +
                   e.what() + "\r\n-stream-begin-\r\n" + MaskMessageText(stream->Text()) +
                   "-stream-end-\r\n");
        detail::LogProcess(1, "\r\n-outputlist-begin-\r\n" + names + "-outputlist-end-");
        throw EEngineError(e.what());
    }
    return stream;
}

}  // namespace g3
