// Holding a reader inside the engine: a row kept changed by a transaction left open, and what
// the engine's monitoring tables say of the other connections. Suites that include it link the
// database layer (e3admin::db).
#pragma once

#include <stdexcept>
#include <string>

#include "DatabaseSupport.h"
#include "d3Database.h"

namespace testsupport {

// The rows an UPDATE names, changed (to what they hold) by a transaction of a connection of its
// own that stays open until the hold is let go, which undoes the change. A reader that waits for
// writers (d3::FbTransaction::WaitForWriters) stops at those rows inside the engine until then.
class TRowHold {
public:
    TRowHold(const std::string& database, const std::string& update) {
        FDb.DatabaseName = database;
        if (!FDb.Connect()) throw std::runtime_error("no connection to " + database);
        FDb.StartTransaction();
        if (!FDb.ExecSQL(update)) throw std::runtime_error("not run: " + update);
    }
    ~TRowHold() { LetGo(); }
    TRowHold(const TRowHold&) = delete;
    TRowHold& operator=(const TRowHold&) = delete;

    void LetGo() {
        if (FDb.InTransaction()) FDb.Rollback();
        FDb.Disconnect();
    }

private:
    d3::TLocalDataSet FDb;
};

// How many statements of other connections to the database run now with `text` in their SQL
// (read afresh each time, on a connection of its own).
inline int StatementsRunning(const std::string& database, const std::string& text) {
    std::string quoted;
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return Count(database,
                 "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                 "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING '" +
                     quoted + "'");
}

// The connections of users to the database besides the one that asks.
inline int UserConnections(const std::string& database) {
    return Count(database,
                 "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
                 "MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
}

}  // namespace testsupport
