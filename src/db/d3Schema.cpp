#include "d3Schema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <ibase.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "d3Firebird.h"
#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3Text.h"

namespace d3 {

namespace {

using u3::Trim;

bool StartsWithWords(const std::string& s, std::string_view a, std::string_view b) {
    // "SET TERM" with any blanks between the words, case-insensitive.
    size_t i = 0;
    auto word = [&](std::string_view w) {
        while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
        if (s.size() - i < w.size() || !u3::SameText(std::string_view(s).substr(i, w.size()), w))
            return false;
        i += w.size();
        return i == s.size() || static_cast<unsigned char>(s[i]) <= ' ';
    };
    return word(a) && word(b);
}

// Flushes a finished database file to the disk before it is renamed into place.
void SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        throw EDatabase("Cannot write the database file " + path + ": " + std::strerror(err));
    }
    ::close(fd);
}

}  // namespace

std::vector<std::string> SplitScript(std::string_view script) {
    std::vector<std::string> out;
    std::string term = ";";
    std::string cur;
    size_t i = 0;
    while (i < script.size()) {
        char c = script[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < script.size()) {
                if (script[j] == c) {
                    if (j + 1 < script.size() && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            size_t end = j < script.size() ? j + 1 : j;
            cur.append(script.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            size_t j = script.find('\n', i);
            i = j == std::string_view::npos ? script.size() : j;
            continue;
        }
        if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            size_t j = script.find("*/", i + 2);
            i = j == std::string_view::npos ? script.size() : j + 2;
            cur += ' ';
            continue;
        }
        if (script.compare(i, term.size(), term) == 0) {
            i += term.size();
            std::string stmt = Trim(cur);
            cur.clear();
            if (stmt.empty()) continue;
            if (StartsWithWords(stmt, "SET", "TERM")) {
                // SET TERM <new> <old>: the new terminator is the first word after TERM.
                size_t p = UpperAscii(stmt).find("TERM") + 4;
                std::string rest = Trim(std::string_view(stmt).substr(p));
                size_t sp = rest.find_first_of(" \t\r\n");
                std::string t = sp == std::string::npos ? rest : rest.substr(0, sp);
                if (t.empty()) throw EDatabase("Bad SET TERM in script");
                term = t;
                continue;
            }
            out.push_back(std::move(stmt));
            continue;
        }
        cur += c;
        ++i;
    }
    std::string stmt = Trim(cur);
    if (!stmt.empty()) out.push_back(stmt);
    return out;
}

void CreateDatabaseFromScript(const std::string& path, std::string_view script,
                              const std::string& user, const std::string& password) {
    // A temporary database left by an attempt that crashed goes first.
    u3::SweepTemporaries(path);
    struct stat sb;
    if (lstat(path.c_str(), &sb) == 0)
        throw EDatabase("The database file " + path + " exists already");
    std::vector<std::string> statements = SplitScript(script);
    // The database is built under a temporary name in the same folder and renamed into place
    // only when the whole script has run: a failure or a crash never leaves a half-made
    // database at the path.
    std::string temp;
    try {
        temp = u3::NewTemporaryName(path);
    } catch (const u3::EFileError& e) {
        throw EDatabase(e.what());
    }
    try {
        FbAttachment::Create(temp, user, password);
        FbAttachment db;
        db.Attach(temp, user, password);
        FbTransaction tr(db, FbTransaction::Kind::ReadCommittedWrite, "Schema");
        for (const std::string& s : statements) {
            tr.Start();
            try {
                ExecuteImmediate(db, tr, s);
                tr.Commit();
            } catch (const EDatabase& e) {
                tr.RollbackQuietly();
                throw EDatabase(e.Message() + "\nin statement: " + s.substr(0, 200));
            }
        }
        db.Detach();
        SyncFile(temp);
        try {
            u3::InstallNewFile(temp, path);
        } catch (const u3::EFileError& e) {
            if (lstat(path.c_str(), &sb) == 0)
                throw EDatabase("The database file " + path + " exists already");
            throw EDatabase(e.what());
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

bool ShutdownEngine(unsigned timeoutMs) noexcept {
    // The engine bounds the wait for its own threads, not for a mutex of the lock folder's shared
    // memory that a process killed inside the engine still held: fb_shutdown then never returns.
    // It runs on a thread of its own, and this process goes on without it after the timeout.
    try {
        auto done = std::make_shared<std::promise<bool>>();
        std::future<bool> down = done->get_future();
        std::thread([done, timeoutMs] {
            done->set_value(fb_shutdown(timeoutMs, fb_shutrsn_app_stopped) == 0);
        }).detach();
        const auto margin = std::chrono::milliseconds(timeoutMs) + std::chrono::seconds(2);
        const bool ended = down.wait_for(margin) == std::future_status::ready && down.get();
        if (ended) RemoveEngineSettings();
        return ended;
    } catch (...) {
        return false;  // no thread for it: the engine is left as it is
    }
}

void CreateFormsDatabase(const std::string& path, const std::string& user,
                         const std::string& password) {
    CreateDatabaseFromScript(path, FormsSchemaScript(), user, password);
}

}  // namespace d3
