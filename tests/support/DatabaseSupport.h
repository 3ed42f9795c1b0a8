// Counting and reading rows in the tests' databases. Suites that include it link the database layer
// (e3admin::db).
#pragma once

#include <map>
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

// Every column of a form's PatAppl and Forms rows as text, by name ("<null>" for a null); empty
// when there is no such form.
inline std::map<std::string, std::string> FormRow(d3::TLocalDataSet& db, int formID) {
    auto q = db.NewQuery();
    q->SetSQLText(
        "SELECT p.*, f.* FROM PATAPPL p JOIN FORMS f ON f.APPLSEQNO = p.APPLSEQNO "
        "WHERE f.FORMID = :F");
    q->ParamByName("F").SetValue(formID);
    q->Open();
    std::map<std::string, std::string> row;
    if (q->Eof()) return row;
    for (int i = 0; i < q->FieldCount(); ++i)
        row[q->Fields(i).FieldName] = q->Fields(i).IsNull() ? "<null>" : q->Fields(i).AsString();
    return row;
}

}  // namespace testsupport
