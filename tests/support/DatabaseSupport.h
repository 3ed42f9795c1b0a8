// Counting rows in the tests' databases. Suites that include it link the database layer
// (e3admin::db).
#pragma once

#include <string>

#include "d3Database.h"

namespace testsupport {

// The first column of the first row of a query on an open connection, as an integer
// ("SELECT COUNT(*) FROM ...").
inline int Count(d3::TLocalDataSet& db, const std::string& sql) {
    auto q = db.NewQuery();
    q->SetSQLText(sql);
    q->Open();
    return q->Fields(0).AsInteger();
}

// The same on a connection of its own to `database`, closed after; -1 when it cannot connect.
inline int Count(const std::string& database, const std::string& sql) {
    d3::TLocalDataSet db;
    db.DatabaseName = database;
    if (!db.Connect()) return -1;
    const int n = Count(db, sql);
    db.Disconnect();
    return n;
}

}  // namespace testsupport
