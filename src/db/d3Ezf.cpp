/*
 * Writes one form and its application to an archive file, reads such archives back into the local
 * database, and deletes forms together with their rows. To write, the form's ID is marked in the
 * Backup table. The file then gets a fixed header, the joined PatAppl and Forms row, and a list of
 * blocks for the Directory and FAT rows reached through Backup. Reading follows the same order:
 * each application and form gets new generator numbers, and the Directory and FAT rows are moved
 * from old FormIDs to new ones. Each archive call commits or rolls back only a transaction it
 * began itself.
 */
#include "d3Ezf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "d3FieldStream.h"
#include "d3Query.h"
#include "u3Convert.h"
#include "u3FileReplace.h"

namespace d3 {

namespace {

// The only tables an archive may carry besides the application row.
const char* const kArchiveTables[] = {"DIRECTORY", "FAT"};

// The comparison is exact and case-sensitive, so the caller must upper-case the name first, as
// ReadEzfTable does.
bool IsArchiveTable(const std::string& upperName) {
    for (const char* t : kArchiveTables)
        if (upperName == t) return true;
    return false;
}

// SkipHeader reads back the same eight values in this order (two strings, two integers, a float,
// three strings), so a change here must be made there too.
void WriteHeader(TValueWriter& w) {
    w.WriteString("ZURU_RI___");
    w.WriteString("EZF__");
    w.WriteInteger(3);
    w.WriteInteger(380);
    w.WriteFloat(0.0);
    w.WriteString("01234567890123456789");
    w.WriteString("");
    w.WriteString("PatApplForms");
}

// The names come in the query's field order, which is also the order in which row values are
// written and read.
std::vector<std::string> FieldNames(TCustomLocalQuery& q) {
    std::vector<std::string> names;
    for (int i = 0; i < q.FieldCount(); ++i) names.push_back(q.Fields(i).FieldName);
    return names;
}

// Runs a statement that returns no rows, after binding each name and value pair of params as a
// parameter.
void Exec(TLocalDataSet& db, const std::string& sql, const ParamList& params = {}) {
    auto q = db.NewQuery();
    q->SetSQLText(sql);
    for (const auto& [n, v] : params) q->ParamByName(n).SetValue(v);
    q->ExecSQL();
}

// A row needs at least three bytes per value (a null mark); a count beyond what the bytes
// left can hold is a broken archive.
void CheckRowCount(std::int64_t rows, size_t fields, const TValueReader& r) {
    // Example: 10 rows of 5 fields need at least 150 bytes still unread. With no fields each row
    // still counts one value, so a huge count over an empty column list is refused too.
    if (rows < 0) throw EDatabase("Invalid archive: negative row count");
    std::uint64_t need = static_cast<std::uint64_t>(rows) * (fields ? fields : 1) * 3;
    if (need > r.Remaining()) throw EDatabase("Invalid archive: row count exceeds the data");
}

// The columns of a table as the database names them (upper case).
std::vector<std::string> TableColumns(TLocalDataSet& db, const std::string& table) {
    // With WHERE 1 = 0 the query opens with no rows and is used only for its column list.
    auto q = db.NewFullQuery();
    if (!q) throw EDatabase("Cannot create a query");
    q->SetSelectSQL({"SELECT * FROM " + table + " WHERE 1 = 0"});
    q->Open();
    std::vector<std::string> names = FieldNames(*q);
    for (auto& n : names) n = UpperAscii(n);
    return names;
}

// "INSERT INTO <table> (<columns>) VALUES (:<columns>)", the leading columns first.
std::vector<std::string> InsertScript(const std::string& table,
                                      const std::vector<std::string>& columns,
                                      const std::vector<std::string>& leading) {
    // Example: table Forms, columns {A, B} and leading {APPLSEQNO} give "INSERT INTO Forms
    // (APPLSEQNO, A, B) " and "VALUES (:APPLSEQNO, :A, :B) ".
    std::vector<std::string> all = leading;
    all.insert(all.end(), columns.begin(), columns.end());
    std::string names, values;
    for (size_t i = 0; i < all.size(); ++i) {
        names += (i ? ", " : "") + all[i];
        values += (i ? ", :" : ":") + all[i];
    }
    return {"INSERT INTO " + table + " (" + names + ") ", "VALUES (" + values + ") "};
}

// This deleter closes without checking the result. Where the result matters, the handle is
// released from its guard and closed by hand.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

// The header is encoded in memory instead of a file, and is flushed so that Bytes returns all of
// it.
std::string EzfHeaderBytes() {
    TValueWriter w;
    WriteHeader(w);
    w.FlushBuffer();
    return w.Bytes();
}

void WriteEzfTable(const EzfContext& ctx, const std::string& table, TValueWriter& w) {
    auto q = ctx.Db->NewFullQuery();
    if (!q) throw EDatabase("Cannot create a query");
    // Only rows of the form marked in Backup are selected. A table without such rows writes
    // nothing at all, not even its name, so the reader's list holds only tables that have rows.
    q->SetSelectSQL({"SELECT " + table + ".* FROM Backup, " + table + " ",
                     "WHERE (" + table + ".FormID = Backup.FormId) "});
    int count = q->CountRecords();
    if (count <= 0) return;
    q->UniDirectional = true;
    q->Open();
    std::vector<std::string> names = FieldNames(*q);
    w.WriteString(table);
    WriteStringList(w, names);
    w.WriteInteger(count);
    for (int row = 0; row < count; ++row) {
        // The count is written before the rows are read. If fewer rows arrive, the block would not
        // match its count, so the write fails instead.
        if (q->Eof()) throw EDatabase("The rows of " + table + " changed while they were archived");
        for (int i = 0; i < q->FieldCount(); ++i) WriteFieldValue(w, q->Fields(i));
        q->Next();
    }
}

bool WriteEzfArchive(const EzfContext& ctx, const std::string& path, int formID) {
    TLocalDataSet& db = *ctx.Db;
    // Commit and rollback happen only when no transaction was open before the call; an outer
    // transaction is left to its owner.
    bool started = !db.InTransaction();
    // The archive is written under a temporary name and renamed over the target at the end:
    // a failure or a crash leaves the previous archive as it was.
    std::unique_ptr<u3::TFileReplacer> file;
    try {
        db.StartTransaction();
        // Backup ends up holding just this form's ID. The main query and WriteEzfTable both join
        // through it.
        Exec(db, "DELETE FROM Backup");
        Exec(db, "INSERT INTO Backup (FormId) VALUES (:FormId)", {{"FormId", formID}});
        auto q = db.NewFullQuery();
        if (!q) throw EDatabase("Cannot create a query");
        q->SetSelectSQL({"SELECT PatAppl.*, Forms.* ", "FROM Forms, Backup, PatAppl ",
                         "WHERE (Forms.FormID = Backup.FormId) AND ",
                         "(Forms.ApplSeqNo = PatAppl.ApplSeqNo)"});
        q->Open();
        int rows = q->CountRecords();
        // Without a matching application and form no file is made, and the call still returns
        // true.
        if (rows > 0) {
            file = std::make_unique<u3::TFileReplacer>(path);
            // The FILE gets its own copy of the replacer's descriptor, so closing the FILE leaves
            // the replacer's handle open for its commit.
            int fd = ::fcntl(file->Handle(), F_DUPFD_CLOEXEC, 0);
            if (fd < 0) throw EDatabase("Cannot create file " + path);
            std::unique_ptr<std::FILE, FileCloser> f(::fdopen(fd, "wb"));
            if (!f) {
                ::close(fd);
                throw EDatabase("Cannot create file " + path);
            }
            {
                // The writer lives in its own block, so it is destroyed before the stream is
                // flushed and closed.
                TValueWriter w(f.get(), 4096);
                WriteHeader(w);
                std::vector<std::string> names = FieldNames(*q);
                WriteStringList(w, names);
                w.WriteInteger(rows);
                q->First();
                for (int row = 0; row < rows && !q->Eof(); ++row) {
                    for (const std::string& n : names) WriteFieldValue(w, q->FieldByName(n));
                    q->Next();
                }
                // The extra tables follow as one list. Each entry is a block of name, column
                // names, count and rows, in the form ReadEzfTable reads.
                w.WriteListBegin();
                WriteEzfTable(ctx, "Directory", w);
                WriteEzfTable(ctx, "FAT", w);
                w.WriteListEnd();
                w.FlushBuffer();
            }
            // The FILE is closed here by hand, because the deleter ignores fclose's result and a
            // failed close may mean lost data.
            if (std::fflush(f.get()) != 0) throw EDatabase("Cannot write file " + path);
            std::FILE* raw = f.release();
            if (std::fclose(raw) != 0) throw EDatabase("Cannot write file " + path);
        }
        q.reset();
        // The database commits before the file replaces the target, so a failed commit leaves the
        // previous archive in place.
        if (started) db.Commit();
        if (file) file->Commit();
        return true;
    } catch (...) {
        // Any failure, from the database or the file, rolls back and becomes false. The replacer
        // is then never committed.
        if (started) db.EditTransaction().RollbackQuietly();
        return false;
    }
}

void ReadEzfTable(const EzfContext& ctx, TValueReader& r, const std::vector<std::string>& oldIDs,
                  const std::vector<int>& newIDs) {
    // Names are upper-cased, so the table check and the FORMID match below ignore the archive's
    // case.
    std::string name = UpperAscii(r.ReadString());
    std::vector<std::string> names;
    ReadStringList(r, names);
    for (auto& n : names) n = UpperAscii(n);
    // The table name goes into statement text: only the archive's own tables are accepted.
    if (!IsArchiveTable(name)) throw EDatabase("Invalid archive: unknown table '" + name + "'");
    auto q = ctx.Db->NewFullQuery();
    if (!q) throw EDatabase("Cannot create a query");
    q->SetSelectSQL({"SELECT * FROM " + name + " WHERE 1 = 0"});
    q->Open();
    // Insert script from the table's own columns, in lines of about 60 characters.
    auto build = [&](const std::string& start, const std::string& prefix) {
        // For fields FormID and Name this gives "INSERT INTO FAT ( FormID, Name) ". A line is
        // closed once it passes 60 characters, unless the last field is on it. Only the final
        // trailing comma becomes the closing parenthesis.
        std::vector<std::string> lines;
        std::string line = start;
        for (int i = 0; i < q->FieldCount(); ++i) {
            line += prefix + q->Fields(i).FieldName + ", ";
            if (line.size() > 60 && i + 1 < q->FieldCount()) {
                lines.push_back(line);
                line.clear();
            }
        }
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, ", ") == 0)
            line.replace(line.size() - 2, 2, ") ");
        lines.push_back(line);
        return lines;
    };
    // The script names the table's own columns, not the archive's. Archive columns the table lacks
    // are still read below, then dropped.
    std::vector<std::string> script = build("INSERT INTO " + name + " ( ", "");
    for (auto& l : build("VALUES ( ", ":")) script.push_back(l);
    q->InsertSQL() = script;
    q->CachePostedRecords = false;

    std::int64_t rows = r.ReadInteger();
    CheckRowCount(rows, names.size(), r);
    TField16 holder;
    for (std::int64_t row = 0; row < rows; ++row) {
        q->Insert();
        bool valid = true;
        // Every archive value must be read to keep the stream in step; holder takes the values of
        // columns the table lacks.
        for (const std::string& n : names) {
            TField* f = q->FindField(n);
            if (f)
                ReadFieldValue(r, *f);
            else
                ReadTypedValue(r, holder);
            // The old FormID at index i becomes newIDs[i]. A row whose FormID matches no form
            // imported in this call is cancelled, not posted.
            if (n == "FORMID") {
                std::string old = f ? f->AsString() : holder.AsString();
                bool found = false;
                for (size_t i = 0; i < oldIDs.size(); ++i) {
                    if (oldIDs[i] == old) {
                        if (f) f->SetValue(newIDs[i]);
                        found = true;
                        break;
                    }
                }
                if (!found) valid = false;
            }
        }
        if (valid)
            q->Post();
        else
            q->Cancel();
    }
}

namespace {
void SkipHeader(TValueReader& r) {
    // The fixed header is skipped unchecked.
    r.ReadString();
    r.ReadString();
    r.ReadInteger();
    r.ReadInteger();
    r.ReadFloat();
    r.ReadString();
    r.ReadString();
    r.ReadString();
}
}  // namespace

// Reads only the first application row, picking RefNo, FormAppl and FormTyp with names matched
// case-insensitively. Null values are skipped, and a number that does not parse becomes 0.
EzfApplication ReadEzfApplication(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) throw EDatabase("Cannot open file " + path);
    EzfApplication a;
    try {
        TValueReader r(f.get(), 4096);
        SkipHeader(r);
        std::vector<std::string> names;
        ReadStringList(r, names);
        std::int64_t rows = r.ReadInteger();
        CheckRowCount(rows, names.size(), r);
        // With no rows the defaults of EzfApplication are returned.
        if (rows == 0) return a;
        TField16 holder;
        for (const std::string& n : names) {
            ReadTypedValue(r, holder);
            if (holder.IsNull()) continue;
            if (u3::SameText(n, "RefNo"))
                a.RefNo = holder.AsString();
            else if (u3::SameText(n, "FormAppl"))
                a.FormAppl = u3::StrToIntDef(holder.AsString(), 0);
            else if (u3::SameText(n, "FormTyp"))
                a.FormTyp = u3::StrToIntDef(holder.AsString(), 0);
        }
    } catch (const EDatabase& e) {
        // Archive errors are wrapped with the path; other exceptions pass through unchanged.
        throw EDatabase("Cannot read the archive " + path + ": " + e.Message());
    }
    return a;
}

void ReadEzfArchive(const EzfContext& ctx, const std::string& path) {
    TLocalDataSet& db = *ctx.Db;
    bool started = !db.InTransaction();
    try {
        db.StartTransaction();
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
        if (!f) throw EDatabase("Cannot open file " + path);
        TValueReader r(f.get(), 4096);

        // Every column the two tables have receives the archive's value of that name: the
        // application comes back with all it carried (counts, validity, description, ...).
        const std::vector<std::string> applColumns = TableColumns(db, "PATAPPL");
        // ApplSeqNo is left out of the Forms columns and given to the Forms insert as its leading
        // parameter. That parameter binds to the same field as PatAppl's, so both rows share one
        // number.
        std::vector<std::string> formColumns;
        for (const std::string& c : TableColumns(db, "FORMS"))
            if (c != "APPLSEQNO") formColumns.push_back(c);
        std::string select = "SELECT ";
        for (const std::string& c : applColumns) select += "PatAppl." + c + ", ";
        for (const std::string& c : formColumns) select += "Forms." + c + ", ";
        select.replace(select.size() - 2, 2, " ");
        auto q = db.NewFullQuery();
        if (!q) throw EDatabase("Cannot create a query");
        q->SetSelectSQL({select, "FROM PatAppl, Forms ",
                         "WHERE (Forms.ApplSeqNo = PatAppl.ApplSeqNo) AND 1 = 0"});
        std::vector<std::string> script = InsertScript("PatAppl", applColumns, {});
        // The two INSERTs form one script separated by a semicolon, so each posted row adds an
        // application and its form.
        script.back() += ";";
        for (auto& l : InsertScript("Forms", formColumns, {"APPLSEQNO"})) script.push_back(l);
        q->InsertSQL() = script;
        q->CachePostedRecords = false;
        q->Open();

        SkipHeader(r);

        std::vector<std::string> names;
        ReadStringList(r, names);
        std::int64_t rows = r.ReadInteger();
        CheckRowCount(rows, names.size(), r);
        bool hasUID = false;
        for (const auto& n : names) hasUID = hasUID || u3::SameText(n, "UID");

        std::vector<std::string> oldIDs;
        std::vector<int> newIDs;
        TField16 holder;
        for (std::int64_t row = 0; row < rows; ++row) {
            q->Insert();
            // A row is posted only when the archive has a FormID column. Each such row takes fresh
            // generator numbers for FormID and, when the field exists, for ApplSeqNo.
            bool valid = false;
            for (const std::string& n : names) {
                TField* fld = q->FindField(n);
                if (fld)
                    ReadFieldValue(r, *fld);
                else
                    ReadTypedValue(r, holder);
                if (u3::SameText(n, "FormID")) {
                    // The old and new IDs are kept at the same index, for ReadEzfTable to map the
                    // later tables' rows.
                    oldIDs.push_back(fld ? fld->AsString() : holder.AsString());
                    int id = db.NextGeneratorValue("Forms");
                    if (id < 0) throw EDatabase("Cannot take a new FormID");
                    newIDs.push_back(id);
                    q->FieldByName("FormID").SetValue(id);
                    valid = true;
                } else if (u3::SameText(n, "ApplSeqNo") && fld) {
                    int id = db.NextGeneratorValue("PatAppl");
                    if (id < 0) throw EDatabase("Cannot take a new ApplSeqNo");
                    fld->SetValue(id);
                }
            }
            // Without a UID column in the archive, 10001 is set. A ctx.UserID other than -1000
            // then overrides either value.
            if (!hasUID) q->FieldByName("UID").SetValue(10001);
            if (ctx.UserID != -1000) q->FieldByName("UID").SetValue(ctx.UserID);
            std::string status = q->FieldByName("AppStatus").AsString();
            char first = status.empty() ? '\0' : status[0];
            // A status starting with C or T is kept; any other status, empty included, becomes F.
            // Example: "X" becomes "F" with folder ctx.ImportFolderID and RedValidCount 1, while
            // "T" goes to folder 50000.
            if (first != 'C' && first != 'T') {
                q->FieldByName("AppStatus").SetValue("F");
                first = 'F';
            }
            q->FieldByName("FolderID").SetValue(first == 'T' ? 50000 : ctx.ImportFolderID);
            if (first != 'C' && first != 'T') q->FieldByName("RedValidCount").SetValue(1);
            if (valid)
                q->Post();
            else
                q->Cancel();
        }
        // The Directory and FAT blocks follow, each mapped through oldIDs and newIDs until the
        // list ends.
        r.ReadListBegin();
        while (!r.EndOfList()) ReadEzfTable(ctx, r, oldIDs, newIDs);
        r.ReadListEnd();
        // The query is released before the transaction ends.
        q.reset();
        if (started) db.Commit();
    } catch (const EFirebirdError&) {
        // The database's failure (no room to grow, a lost connection): the archive is fine.
        if (started) db.EditTransaction().RollbackQuietly();
        // A failure of the database is kept apart from the archive's own errors and passed on
        // unchanged.
        throw;
    } catch (const EDatabase& e) {
        if (started) db.EditTransaction().RollbackQuietly();
        // Errors in the archive's content are wrapped with the path.
        throw EDatabase("Cannot read the archive " + path + ": " + e.Message());
    } catch (...) {
        if (started) db.EditTransaction().RollbackQuietly();
        throw;
    }
}

// count is the number of forms of the application that owns formID; 1 means this is its last form,
// so the application row goes too. An unknown formID leaves count at 0, and nothing is deleted
// from PatAppl.
void DeleteForm(TLocalDataSet& db, int formID) {
    int applSeqNo = 0, count = 0;
    {
        auto q = db.NewQuery();
        q->SetSQL({" SELECT F1.ApplSeqNo, Count(F1.FormID) FROM Forms F1 ",
                   " JOIN Forms F2 ON F2.ApplSeqNo = F1.ApplSeqNo ", " WHERE F2.FormID = :FormID",
                   " GROUP BY F1.ApplSeqNo "});
        q->ParamByName("FormID").SetValue(formID);
        q->Open();
        if (!q->Eof()) {
            applSeqNo = q->Fields(0).AsInteger();
            count = q->Fields(1).AsInteger();
        }
    }
    // Rows that refer to the form are deleted before the form itself.
    for (const char* table : {"FAT", "Directory", "Forms"})
        Exec(db, std::string("Delete FROM ") + table + " WHERE FormID=:FormID",
             {{"FormID", formID}});
    if (count == 1)
        Exec(db, "DELETE FROM PatAppl WHERE ApplSeqNo=:ApplSeqNo", {{"ApplSeqNo", applSeqNo}});
}

// Deletes every form listed in Backup, with its FAT and Directory rows and any application left
// without forms.
void DeleteMarkedForms(TLocalDataSet& db) {
    Exec(db, "Delete FROM FAT WHERE FormID in (SELECT FormId FROM Backup)");
    Exec(db, "Delete FROM Directory WHERE FormID in (SELECT FormId FROM Backup)");
    std::vector<int> appls;
    {
        auto q = db.NewQuery();
        // Applications are collected before the Forms rows are deleted, because this join needs
        // those rows. A duplicate ID only repeats a delete that finds nothing.
        q->SetSQL({"Select PatAppl.ApplSeqNo FROM Backup,Forms,PatAppl ",
                   "WHERE (Forms.FormID = Backup.FormId) AND ",
                   "(Forms.ApplSeqNo = PatAppl.ApplSeqNo)"});
        q->Open();
        while (!q->Eof()) {
            appls.push_back(q->Fields(0).AsInteger());
            q->Next();
        }
    }
    Exec(db, "Delete FROM Forms WHERE FormID in (SELECT FormId FROM Backup)");
    // An application keeps its row while it still has forms that were not marked.
    for (int a : appls)
        Exec(db,
             "Delete FROM PatAppl WHERE ApplSeqNo = :ApplSeqNo AND NOT EXISTS "
             "(SELECT 1 FROM Forms WHERE Forms.ApplSeqNo = PatAppl.ApplSeqNo)",
             {{"ApplSeqNo", a}});
}

}  // namespace d3
