// The in-database file store: files of a form kept as a Directory row and FAT clusters.
#pragma once

#include <cstdint>
#include <string>

#include "d3Database.h"

namespace d3 {

// False when the file does not exist; else its last-write time (local), size and cluster count.
bool GetStoredFileInfo(const std::string& path, double& date, std::int64_t& size, int& clusters);
// MAX(FileID) + 1 of the form, 0 when it has no file.
int NextFileID(TLocalDataSet& db, int formID);
// Inserts the FAT rows of a file, one cluster each.
bool WriteFileClusters(TLocalDataSet& db, int formID, int fileID, const std::string& path);
// Stores a file for a form; false when the file does not exist. Runs in the caller's
// transaction (the Edit transaction; the caller commits).
bool StoreFileInDB(TLocalDataSet& db, const std::string& path, int formID, int fileType);
// Writes one stored file to disk: into 'target' as a folder (the stored name reduced to a
// plain name) or to 'target' as a file. False when nothing could be written.
bool ExtractFileFromDB(TLocalDataSet& db, const std::string& target, int formID, int fileID,
                       bool intoDirectory);
// Writes every stored file of a form into a folder; answers the number of files written and
// counts those that could not be written in 'failures'.
int ExtractAllFilesFromDB(TLocalDataSet& db, const std::string& directory, int formID,
                          int* failures = nullptr);
// The plain name of a stored file name ("\" and "/" both separate folders); empty when
// nothing usable is left ("", ".", "..").
std::string PlainStoredName(const std::string& storedName);

}  // namespace d3
