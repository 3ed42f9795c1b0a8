/*
 * Writes journal rows and record locks into a database through d3::TLocalDataSet, with Login and
 * Logout each connecting, writing and disconnecting. Login writes a type 0 journal row per session
 * and one lockinfo row per lock. Logout writes a type 1 journal row and deletes the session's lock
 * rows by matching the header that LockAttr puts at the start of LI_ATTR. The journal's form code
 * is computed once, in the constructor.
 */
#include "ServerRecords_p.h"

#include <cstdio>

#include "d3Database.h"
#include "u3Clock.h"
#include "u3Utils.h"

namespace plugin {

namespace {

// The built-in administrator: the sessions of the stand-in all log in as that user.
constexpr int kJournalUser = 10001;

// The generator supplies the row id, and a negative value skips the insert. The description uses
// the same header and blank line as the session-list answer.
bool AddJournal(d3::TLocalDataSet& db, int formCode, int type, const Session& s) {
    const int id = db.NextGeneratorValue("JOURNAL");
    if (id < 0) return false;
    return db.ExecSQL(
        "INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, UID, JNDATE, JNTYPE, JNDESCRIPTION) "
        "VALUES (:ID, :LOC, :UID, :DT, :TYPE, :DESCR)",
        {{"ID", id},
         {"LOC", formCode},
         {"UID", kJournalUser},
         {"DT", d3::DateTimeValue{u3::Now()}},
         {"TYPE", type},
         {"DESCR", "Session " + s.id + "\r\n\r\n" + s.userInfo}});
}

}  // namespace

// Session id takes everything after the second semicolon: "DOCS;42;7" gives table DOCS, record 42,
// session 7.
bool ParseLockLine(const std::string& line, Lock& lock) {
    const auto a = line.find(';');
    const auto b = a == std::string::npos ? a : line.find(';', a + 1);
    if (b == std::string::npos) return false;
    lock.table = line.substr(0, a);
    lock.recordId = line.substr(a + 1, b - a - 1);
    lock.sessionId = line.substr(b + 1);
    return !lock.table.empty() && !lock.recordId.empty() && !lock.sessionId.empty();
}

ServerRecords::ServerRecords(std::string database, std::string ini)
    : FDatabase(std::move(database)), FIni(std::move(ini)) {
    // Localize 3 and FormType 12 give 312. Without an ini the code stays 0.
    if (!FIni.empty())
        FFormCode = u3::ReadIniInteger(FIni, "General", "Localize", 0) * 100 +
                    u3::ReadIniInteger(FIni, "General", "FormType", 0);
}

// The first line, up to its CRLF, identifies the holding session for Logout.
std::string ServerRecords::LockAttr(const Session& session) const {
    return "Lock of session " + session.id + "\r\n" + session.id + "=" + FIni + "\r\n\r\n" +
           session.userInfo;
}

bool ServerRecords::Login(const std::vector<Session>& sessions, const std::vector<Lock>& locks) {
    d3::TLocalDataSet db;
    db.DatabaseName = FDatabase;
    if (!db.Connect()) {
        std::fprintf(stderr, "plugin-server: cannot open %s\n", FDatabase.c_str());
        return false;
    }
    bool ok = true;
    // The write comes first in the expression, so every row is attempted even after an earlier
    // failure.
    for (const auto& s : sessions) ok = AddJournal(db, FFormCode, 0, s) && ok;
    for (const auto& l : locks) {
        Session holder;
        holder.id = l.sessionId;
        // When no session matches, holder keeps only the id and its user info stays empty. The
        // last match wins.
        for (const auto& s : sessions)
            if (s.id == l.sessionId) holder = s;
        ok = db.ExecSQL(
                 "INSERT INTO lockinfo (ID_LOCKINFO, LI_NAME, LI_ATTR, LI_DATE) "
                 "VALUES (:ID, :NAME, :ATTR, :DT)",
                 {{"ID", l.recordId},
                  {"NAME", l.table},
                  {"ATTR", LockAttr(holder)},
                  {"DT", d3::DateTimeValue{u3::Now()}}}) &&
             ok;
    }
    // The connection is closed even after a failed write.
    db.Disconnect();
    if (!ok) std::fprintf(stderr, "plugin-server: cannot write into %s\n", FDatabase.c_str());
    return ok;
}

bool ServerRecords::Logout(const Session& session) {
    d3::TLocalDataSet db;
    db.DatabaseName = FDatabase;
    if (!db.Connect()) return false;
    bool ok = AddJournal(db, FFormCode, 1, session);
    // Including the CRLF in the prefix stops session "1" from matching the locks of session "12".
    ok = db.ExecSQL("DELETE FROM lockinfo WHERE LI_ATTR STARTING WITH :HEAD",
                    {{"HEAD", "Lock of session " + session.id + "\r\n"}}) &&
         ok;
    db.Disconnect();
    return ok;
}

}  // namespace plugin
