// The backup list of the backup page: the backups of the backup directory that have their
// checksum file beside them, their kind, date and the grid source that shows them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "g3DataList.h"

namespace g3 {
class TServerUser;
}

namespace tool {

// One listed backup.
struct TBackupInfo {
    std::string FileName;  // full path of the "<base>.bk" file
    double Date = 0;       // last-write time of the matching checksum file
    char Kind = '_';       // 'D' ".demo", 'P' ".prod", '_' any other inner extension
};
using TBackupList = std::vector<std::unique_ptr<TBackupInfo>>;

// The kind of a backup from its inner extension (the extension once ".bk" is removed).
char BackupKindOf(const std::string& backupFile);
// The inner extension of a backup file name: ".demo" for "x.demo.bk".
std::string InnerExtension(const std::string& backupFile);

// The grid source "BackupGridList" of the backup page.
class TBackupDataList : public g3::TDGDataListServer {
public:
    TBackupDataList(g3::TServerUser& session, const std::string& directory);

    void InitGrid() override;
    bool Sort(std::int32_t column, char direction) override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;

    // Lists the ".demo" and ".prod" backups of the directory whose checksum file exists beside
    // them, and tells the grid the row count.
    void ListBackups();

    // The backup directory, always ending with '/' (empty stays empty).
    const std::string& Directory() const { return FDirectory; }
    void SetDirectory(const std::string& directory);
    TBackupList& List() { return FList; }
    int Count() const { return static_cast<int>(FList.size()); }
    // Null for a row outside the list (negative rows included).
    TBackupInfo* Item(std::int32_t row) const;

private:
    std::string FDirectory;
    TBackupList FList;
};

// Date and time in the process's short date and long time format.
std::string ShortDateTimeText(double dateTime);

}  // namespace tool
