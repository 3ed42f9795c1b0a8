// Sessions of the stand-in plug-in server and the text forms it answers with.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plugin {

struct Session {
    std::string id;
    std::string userInfo;
    std::string connState;  // empty: the answer leaves it out
    std::string log;
};

// One session from "id;user info;connection state;log" ("||" stands for a
// line break in the user info and the log; the log takes the rest of the line).
// False when the line has no id.
bool ParseSessionLine(const std::string& line, Session& session);

class SessionStore {
public:
    void Add(const Session& s);
    // Lines of a session file; blank lines and lines starting with '#' are skipped.
    // False when the file cannot be read.
    bool LoadFile(const std::string& path);
    // The answer to the session-list request: per session "UserID=", "UserInfo="
    // (Base64 of a header, a blank line and the user info), "ConnState=" when
    // known, and "USER_INFO_END", joined by commas. Written once for the sessions as they stand.
    std::string UsersInfo() const;
    // The session's log as Base64 (empty for an unknown session).
    std::string UserLogBase64(const std::string& id) const;
    // Removes the session: empty on success, else a message.
    std::string Terminate(const std::string& id);
    size_t Count() const;
    // The sessions now held.
    std::vector<Session> Sessions() const;
    // Called after a session was ended by the terminate call (outside the store's lock).
    std::function<void(const Session&)> OnTerminate;

private:
    mutable std::mutex FMutex;
    std::vector<Session> FSessions;
    mutable std::optional<std::string> FAnswer;  // the last answer, until the sessions change
};

// An item of a comma-separated list, quoted when it holds a comma, a quote or
// a character up to blank.
std::string QuoteItem(const std::string& item);

}  // namespace plugin
