/*
 * Keeps sessions parsed from semicolon-separated lines and turns them into the text answers for
 * the session-list, log and terminate requests. SessionStore guards its list with one mutex. Add
 * and Terminate drop the cached session-list answer so that UsersInfo rebuilds it, while calls
 * with no change in between reuse it. Terminate runs its callback after releasing the lock, so the
 * callback can call store methods without deadlocking on the non-recursive mutex.
 */
#include "PluginServer.h"

#include <fstream>

#include "u3Base64.h"

namespace plugin {

namespace {

// Each "||" pair becomes CRLF and a lone '|' is kept, so "a|||b" gives "a\r\n|b".
std::string Lines(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '|' && i + 1 < s.size() && s[i + 1] == '|') {
            out += "\r\n";
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// Splits at the first three semicolons and the fourth field takes the rest, semicolons included.
// Missing fields stay empty: "7;Ann" gives id "7", user info "Ann", and an empty state and log.
bool ParseSessionLine(const std::string& line, Session& session) {
    std::string fields[4];
    size_t start = 0;
    for (int f = 0; f < 4; ++f) {
        if (f == 3) {
            fields[f] = start <= line.size() ? line.substr(start) : std::string();
            break;
        }
        size_t semi = line.find(';', start);
        if (semi == std::string::npos) {
            fields[f] = start <= line.size() ? line.substr(start) : std::string();
            // Moving start past the end makes every later field empty through the size guard.
            start = line.size() + 1;
            continue;
        }
        fields[f] = line.substr(start, semi - start);
        start = semi + 1;
    }
    // Only the last field can carry the line's trailing CR.
    if (!fields[3].empty() && fields[3].back() == '\r') fields[3].pop_back();
    if (fields[0].empty()) return false;
    session.id = fields[0];
    session.userInfo = Lines(fields[1]);
    session.connState = fields[2];
    session.log = Lines(fields[3]);
    return true;
}

// Resetting the cache makes the next UsersInfo include this session.
void SessionStore::Add(const Session& s) {
    std::lock_guard<std::mutex> lock(FMutex);
    FSessions.push_back(s);
    FAnswer.reset();
}

bool SessionStore::LoadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        Session s;
        // Lines without an id are skipped, and the file still counts as read.
        if (ParseSessionLine(line, s)) Add(s);
    }
    return true;
}

// Characters at or below blank include CR, LF and control codes. Bytes are read unsigned, so
// non-ASCII bytes never force quoting. Each quote is doubled: a"b becomes "a""b".
std::string QuoteItem(const std::string& item) {
    bool quote = false;
    for (unsigned char c : item)
        if (c <= ' ' || c == ',' || c == '"') quote = true;
    if (!quote) return item;
    std::string out = "\"";
    for (char c : item) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string SessionStore::UsersInfo() const {
    std::lock_guard<std::mutex> lock(FMutex);
    // The cache stays valid until Add or Terminate resets it.
    if (FAnswer) return *FAnswer;
    std::string out;
    auto add = [&](const std::string& item) {
        if (!out.empty()) out += ',';
        out += QuoteItem(item);
    };
    for (auto& s : FSessions) {
        add("UserID=" + s.id);
        // Base64 keeps the CR/LF of the header and the user info inside a single item.
        add("UserInfo=" + u3::EncodeStringBase64("Session " + s.id + "\r\n\r\n" + s.userInfo));
        if (!s.connState.empty()) add("ConnState=" + s.connState);
        add("USER_INFO_END");
    }
    FAnswer = out;
    return out;
}

std::string SessionStore::UserLogBase64(const std::string& id) const {
    std::lock_guard<std::mutex> lock(FMutex);
    for (auto& s : FSessions)
        if (s.id == id) return u3::EncodeStringBase64(s.log);
    return {};
}

std::string SessionStore::Terminate(const std::string& id) {
    Session ended;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        auto it = FSessions.begin();
        while (it != FSessions.end() && it->id != id) ++it;
        // A non-empty result tells the caller the terminate failed.
        if (it == FSessions.end()) return "Session " + id + " not found";
        // The copy outlives the erase so the callback can receive it after the lock is released.
        ended = *it;
        FSessions.erase(it);
        FAnswer.reset();
    }
    if (OnTerminate) OnTerminate(ended);
    return {};
}

std::vector<Session> SessionStore::Sessions() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FSessions;
}

size_t SessionStore::Count() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FSessions.size();
}

}  // namespace plugin
