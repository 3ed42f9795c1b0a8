// The export frame: one ZIP archive per checked application, written step by step through the
// client's progress dialog, and the deletion of the exported applications afterwards
// (archiving). Only applications whose archive was written, read back and copied into place are
// ever deleted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LibExchange.h"
#include "g3DataList.h"
#include "g3Serv.h"
#include "u3Classes.h"

namespace tool {

class TPlugin210Data;

// Export state of the session.
class TConstExportsXml {
public:
    struct TEntry {
        std::string Name;  // the reference, then the archive name
        int FormID = 0;
        bool Verified = false;   // the archive was written, closed, reopened and listed
        bool Confirmed = false;  // ... and the client put it in place
        bool Failed = false;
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

    // One application into the archive `target`; false when it failed (the reason is logged).
    static bool ExportApplication(TExchangeSession& x, const std::string& target, int formID,
                                  const std::string& followUp, std::string& reason);
    static bool IsPackageProcedureForm(TExchangeSession& x, int formID);
    static int GetFormAppl(TExchangeSession& x, int formID);
    static std::string GetFormAppStatus(TExchangeSession& x, int formID);
    static bool GetFormStatusAndAttachCount(TExchangeSession& x, int formID, char& status,
                                            int& count);
    static void UpdateInternalXmlOfForm(TExchangeSession& x, const std::string& file, int formID);
    static bool LoadForm210Data(TExchangeSession& x, int formID, TPlugin210Data& data);
    static void WriteForm210File(TExchangeSession& x, const std::string& path, int formID);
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
