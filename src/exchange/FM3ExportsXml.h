// The export job and its frame: one ZIP archive per checked application, written step by step
// (through the client's progress dialog on the page), and the deletion of the exported
// applications afterwards (archiving). Only applications whose archive was written, read back and
// copied into place are ever deleted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "JobReport.h"
#include "LibExchange.h"
#include "g3DataList.h"
#include "g3Serv.h"
#include "u3Classes.h"

namespace d3 {
class TLocalDataSet;
}

namespace tool {

class TPlugin210Data;
class TUserOptions;

// Export state of the session.
class TConstExportsXml {
public:
    struct TEntry {
        std::string Name;  // the reference, then the archive name
        int FormID = 0;
        bool Verified = false;   // the archive was written, closed, reopened and listed
        bool Confirmed = false;  // ... and the client put it in place
        bool Failed = false;
        std::string Reason;  // why it failed
    };
    std::vector<TEntry> Selection;
    bool DeleteAfterExport = false;
    bool Embedded = true;
    bool Result = false;
    int Index = 0;
    int Pending = -1;  // the entry whose archive the client is copying
    std::unique_ptr<g3::TDGDataListServer> EmptyList;
    // FormIDs deleted by the last archiving (for the report and tests).
    std::vector<int> Deleted;
};

// What an export reads, free of the session: the database, the session's options (its scratch
// folders, the transfer archive's name, the installed procedures), the user, and the import
// destination folder that an application's Form.ezf names.
struct TExportSource {
    d3::TLocalDataSet* Db = nullptr;
    TUserOptions* Options = nullptr;
    int UserID = 10001;
    int ImportDestFolderID = 50003;
};
TExportSource ExportSourceOf(const TExchangeSession& x);

// Where an export puts its archives: a folder of the client (the page, whose client says later
// whether it put each archive in place, see ArchivePlaced) or of this machine (RunExport).
class TArchivePlace {
public:
    virtual ~TArchivePlace() = default;
    // The folder of the next archive, made before the archive is written.
    virtual void MakeFolder(const std::string& folder) = 0;
    // The written archive `transfer` is to become `target`.
    virtual void Put(const std::string& target, const std::string& transfer) = 0;
    // The next archive could not be written.
    virtual void Skip() = 0;
};

// The selection of an export: the checked applications of the list.
void TakeCheckedApplications(TConstExportsXml& e, const TSelectedGridList& list);
// The archives (file names) in `folder` that exporting the checked applications would replace.
std::vector<std::string> ExportOverwrites(const TSelectedGridList& list,
                                          const std::string& folder);

// The steps of an export of `e.Selection`, the page's and RunExport's.
// Unique archive names made from the references.
void NameExportArchives(TConstExportsXml& e);
// A new run: nothing exported, nothing failed, nothing deleted.
void StartExport(TConstExportsXml& e);
// Writes the archive of the next application into `folder` through `place` and reports the
// progress. A failing application is counted as failed and logged; nothing is raised.
void ExportNextApplication(TConstExportsXml& e, const TExportSource& source,
                           const std::string& folder, TArchivePlace& place, TJobReport& report);
// Whether the archive of the last application written was put in place; `reason` says why not.
void ArchivePlaced(TConstExportsXml& e, bool placed, const std::string& reason = std::string());
// Deletes the archived applications when that was asked and every archive is in place, and
// says how the export ended: after a failure, each archive that failed and why.
void FinishExport(TConstExportsXml& e, const TExportSource& source, TJobReport& report);
// The whole export into `folder` of this machine, the report asked before each application
// whether to stop. True when no archive failed (a cancelled export has written those before the
// cancel).
bool RunExport(TConstExportsXml& e, const TExportSource& source, const std::string& folder,
               TJobReport& report);

class TFormExportsXml : public g3::TServerForm {
public:
    explicit TFormExportsXml(TExchangeOf of);

    void OnCreate(g3::TServerUser& s);
    void OnShow(g3::TServerUser& s);
    void OnDestroy(g3::TServerUser& s);
    void SpbOkOnClick(g3::TServerUser& s);
    void SpbOkOnClick1(g3::TServerUser& s);
    void SpbOkOnClick2(g3::TServerUser& s);
    void SpbOkOnClick3(g3::TServerUser& s);
    void SpbOkOnClick4(g3::TServerUser& s);
    void BrowseGridOnMouseDown(g3::TServerUser& s);
    void ListGridOnDLClick(g3::TServerUser& s);
    void OnProgressBackupForms(g3::TServerUser& s);
    void OnMaxValueBackupForms(g3::TServerUser& s);
    void GetState(g3::TServerUser& s);
    void EnableFilterOnChange(g3::TServerUser& s);
    void ApplyFilterOnClick(g3::TServerUser& s);

    // One application into the transfer archive, whose folder `place` makes first; false with
    // the reason when it failed.
    static bool ExportApplication(const TExportSource& x, const std::string& target, int formID,
                                  TArchivePlace& place, std::string& transfer, std::string& reason);
    static bool IsPackageProcedureForm(const TExportSource& x, int formID);
    static int GetFormAppl(const TExportSource& x, int formID);
    static std::string GetFormAppStatus(const TExportSource& x, int formID);
    static bool GetFormStatusAndAttachCount(const TExportSource& x, int formID, char& status,
                                            int& count);
    static void UpdateInternalXmlOfForm(const TExportSource& x, const std::string& file,
                                        int formID);
    static bool LoadForm210Data(const TExportSource& x, int formID, TPlugin210Data& data);
    static void WriteForm210File(const TExportSource& x, const std::string& path, int formID);
    // Whether a file name passes the attachment test of the export.
    static bool IsExportedAttachment(const std::string& name);

    static void ShowExportGauge(g3::TServerUser& s, bool show);
    static void CloseExportGauge(g3::TServerUser& s);
    static void RunGauge(g3::TServerUser& s, int progress, int maximum,
                         const std::string& onProgress, const std::string& onMax);

private:
    TExchangeSession& X(g3::TServerUser& s) const { return ExchangeOf(FOf, s); }
    TExchangeOf FOf;
};

}  // namespace tool
