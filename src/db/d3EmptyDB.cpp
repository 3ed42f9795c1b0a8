/*
 * Builds the DELETE statements that empty a database according to option bits, and runs them in
 * one transaction through a local attachment, so the rows go all together or not at all.
 */
#include "d3EmptyDB.h"

#include "d3Firebird.h"

namespace d3 {

std::vector<std::string> EmptyDatabaseStatements(int options) {
    std::vector<std::string> s;
    if (!(options & edbKeepAddressBook)) s.push_back("DELETE FROM CONTACT");
    // NOT IN yields unknown for a NULL status, so the later statement would keep those rows; they
    // go here.
    s.push_back("DELETE FROM PATAPPL WHERE APPSTATUS IS NULL");
    std::string list = "'A', 'B'";
    // With edbKeepUnsent alone, rows of statuses 'A', 'B', 'F', 'S', 'R' stay.
    if (options & edbKeepUnsent) list += ", 'F', 'S', 'R'";
    if (options & edbKeepTemplates) list += ", 'T'";
    s.push_back("DELETE FROM PATAPPL WHERE NOT (APPSTATUS IN (" + list + "))");
    if (!(options & edbKeepUsers)) s.push_back("DELETE FROM EUSERS WHERE UID > 50011");
    return s;
}

bool EmptyDatabase(const std::string& path, const std::string& user, const std::string& password,
                   int options) {
    FbAttachment db;
    db.AttachLocal(path, user, password);
    FbTransaction tr(db, FbTransaction::Kind::ReadCommittedWrite, "Empty");
    tr.Start();
    try {
        for (const std::string& sql : EmptyDatabaseStatements(options))
            ExecuteImmediate(db, tr, sql);
        tr.Commit();
    } catch (const EDatabase& e) {
        // A failing statement rolls back every deletion before it.
        tr.RollbackQuietly();
        throw EDatabase(e.Message());
    }
    db.Detach();
    return true;
}

}  // namespace d3
