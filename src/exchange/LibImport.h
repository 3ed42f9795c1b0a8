// The import lists: archives of the import directory recognised as database archives
// ("Form.210" with "Form.ezf") or as packages of a plug-in server, and their import into the
// forms database.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "g3DataList.h"
#include "u3Classes.h"

namespace u3 {
class TZipFiles;
}
namespace d3 {
class TLocalDataSet;
}

namespace tool {

class TExchangeSession;

class TImportFormListItem : public u3::TObject {
public:
    std::string ClassName() const override { return "TImportFormListItem"; }
    std::string Archive;
    std::string Applicant;
    std::string Reference;
    std::string Language;
    std::string Attachments;
    int FormType = 0;
    std::string TypeName;
    char Status = '\0';
    std::string DateText;
    double Date = 0;
    int Family = 0;
    int FolderCode = 0;
    bool DatabaseArchive = false;
    std::string Description;
    // Why the archive cannot be read; a damaged archive is listed but never checked or imported.
    std::string Damage;
};

// family * 100 + the code of the status letter.
int ImportFolderCode(int family, char status);

// Whether an application of this reference and procedure is in the database (in the running
// transaction, if any).
bool ApplicationInDatabase(d3::TLocalDataSet& db, const std::string& reference, int family,
                           int formType);
// Adds the application of a package archive (its PatAppl and Forms rows, the archive as its
// stored file) for the user `userID` into the folder `destFolderID`, unless the database holds
// it already: then nothing is added and the answer is false. The check and the insert are one
// transaction that reserves the applications, so that two instances importing one archive at
// once add it once.
bool InsertPackageApplication(d3::TLocalDataSet& db, const TImportFormListItem& item, int userID,
                              int destFolderID);

class TDBImportFormList : public g3::TDGDataListServer {
public:
    explicit TDBImportFormList(TExchangeSession& x);

    void InitGrid() override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;
    std::int32_t RowCount() const override { return static_cast<std::int32_t>(Visible.size()); }
    bool Sort(std::int32_t column, char direction) override;

    void Filter(int code);
    void ToggleRow(std::int32_t row);
    void CheckAll(bool force);
    void UpdateCount();
    void LoadFromDirectory(const std::string& directory);
    void ScanImportZip(const std::string& archive);
    void RecogniseForm210Application(const std::string& archive, const std::string& form210);
    void RecognisePackageApplication(const std::string& archive, const std::string& header);
    // Imports the checked applications, each unless it is already in the database (those are
    // named in the session's result message, listed in Existing and no longer checked). False
    // after an error, which ends the run.
    bool ImportSelectedApplications();
    // Whether an application of this reference and procedure is in the database.
    bool ApplicationExists(const std::string& reference, int family, int formType);
    // Each imports one archive's application, or leaves it out when it is already in the
    // database: `present` then names its reference.
    void ImportEzfApplication(TImportFormListItem& item, std::string& present);
    void ImportPackageApplication(TImportFormListItem& item, std::string& present);
    bool IsChecked(const TImportFormListItem* item) const;

    std::vector<std::unique_ptr<TImportFormListItem>> Items;
    std::vector<TImportFormListItem*> Visible;
    u3::TStringList Checked;  // text archive path, object the item (not owned)
    bool CheckAllFlag = false;
    // Archives the last refresh could not read, with the reason (listed as damaged items).
    std::vector<std::string> Skipped;
    // References of the applications the last import brought into the database.
    std::vector<std::string> Imported;
    // Archives the last import left out because their application is already in the database.
    std::vector<std::string> Existing;

private:
    // Whether the folder of an application being recognised holds `name`: during a scan, whether
    // the archive holds it.
    bool HasFile(const std::string& folder, const std::string& name) const;
    // During a scan, unpacks the archive's file `name` into `folder` to be read; false when the
    // archive has no such file.
    bool FetchScanned(const std::string& name, const std::string& folder);

    TExchangeSession& FX;
    u3::TZipFiles* FScan = nullptr;  // the archive being scanned
    // The damaged archives already written to the log, with their reasons: a listing logs an
    // archive again only when its reason changed.
    std::map<std::string, std::string> FLoggedDamage;
};

}  // namespace tool
