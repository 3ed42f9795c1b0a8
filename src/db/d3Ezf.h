// The forms archive "Form.ezf": one application's PatAppl and Forms rows with its stored
// files, written from one database and read into another under new keys.
#pragma once

#include <string>

#include "d3Database.h"

namespace d3 {

class TValueWriter;
class TValueReader;

// What the archive needs of the session.
struct EzfContext {
    TLocalDataSet* Db = nullptr;
    int UserID = 10001;          // the logged-in user; -1000 keeps the archive's value
    int ImportFolderID = 50003;  // destination folder of imported applications
};

// Writes the archive of one form. True when written or when the form has no row; false after
// an error (the transaction it started is rolled back and the incomplete file removed).
bool WriteEzfArchive(const EzfContext& ctx, const std::string& path, int formID);
void WriteEzfTable(const EzfContext& ctx, const std::string& table, TValueWriter& w);
// Reads an archive into the database under new FormIDs and ApplSeqNos. On any failure the
// transaction it started is rolled back and the error raised.
void ReadEzfArchive(const EzfContext& ctx, const std::string& path);
// The application an archive holds: the reference, procedure family and form type of its
// first row (empty and 0 where the archive has none). Reads only the start of the file; raises
// EDatabase for a file that cannot be read so far.
struct EzfApplication {
    std::string RefNo;
    int FormAppl = 0;
    int FormTyp = 0;
};
EzfApplication ReadEzfApplication(const std::string& path);
void ReadEzfTable(const EzfContext& ctx, TValueReader& r, const std::vector<std::string>& oldIDs,
                  const std::vector<int>& newIDs);
// Deletes a form with its files, and its application when it was the only form. Runs in the
// caller's transaction.
void DeleteForm(TLocalDataSet& db, int formID);
// Deletes the forms listed in Backup with their files and applications.
void DeleteMarkedForms(TLocalDataSet& db);

// The fixed header that opens every archive (73 bytes).
std::string EzfHeaderBytes();

}  // namespace d3
