// What the stand-in plug-in server writes into the forms database as a real server does: a
// journal row when a session logs in and when it logs out, and the record locks its sessions
// hold in lockinfo (released when the session ends). Each write opens the database, writes and
// closes it again, so that other programs can open the file in between.
#pragma once

#include <string>
#include <vector>

#include "PluginServer.h"

namespace plugin {

struct Lock {
    std::string table;
    std::string recordId;
    std::string sessionId;
};

// One lock from "table;record id;session id"; false when a field is missing.
bool ParseLockLine(const std::string& line, Lock& lock);

class ServerRecords {
public:
    // database: the forms database file; ini: this server's ini (named in the locks, and its
    // [General] Localize and FormType give the journal's form code).
    ServerRecords(std::string database, std::string ini);

    // Journal rows "logged in" for the sessions and the lock rows; false (with a message on
    // stderr) when the database cannot be written.
    bool Login(const std::vector<Session>& sessions, const std::vector<Lock>& locks);
    // Journal row "logged out" and release of the session's locks.
    bool Logout(const Session& session);

    // The LI_ATTR text of a lock held by a session.
    std::string LockAttr(const Session& session) const;

private:
    std::string FDatabase;
    std::string FIni;
    int FFormCode = 0;
};

}  // namespace plugin
