// The export job, the writing of one application's archive, and the handlers of the export
// frame.
#include "FM3ExportsXml.h"

#include <exception>

#include "BusyPointer.h"
#include "DLExport.h"
#include "FrmExport.h"
#include "LibForm210.h"
#include "LibOptions.h"
#include "d3Database.h"
#include "d3Ezf.h"
#include "d3FileStore.h"
#include "g3ClientConsts.h"
#include "g3LangFront.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Crypto.h"
#include "u3FileReplace.h"
#include "u3StrLib.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace tool {

namespace {

// The event by which the client says whether it put an archive in place.
constexpr const char* kPlacedEvent = "FormExportXmlGetState";
// Sent as a callback when an archive is skipped, so GetState still runs once for that entry, reads
// an answer that is not "1", and clears Pending.
constexpr const char* kNotPlaced = "FormExportXmlGetState<|>0";
// The client's reason of a failed copy, sent with ModalResult -1.
constexpr const char* kErrorTextInput = "ErrorText";

// Throws when the session has no database. The caller gets an open query with :FormID bound, and
// each caller checks Eof itself.
std::unique_ptr<d3::TLocalQuery> FormQuery(const TExportSource& x, const std::string& select,
                                           const std::string& where, int formID) {
    if (!x.Db) throw std::runtime_error("The session has no database connection");
    auto q = x.Db->NewQuery();
    q->SetSQL({select, where});
    q->ParamByName("FormID").SetValue(formID);
    q->Open();
    return q;
}

// Joins the application to its form row and selects a single form by :FormID.
const char* kStatusWhere = "WHERE (f.ApplSeqNo=p.ApplSeqNo) AND (FormID=:FormID)";

// The window that holds the export list: the main window, or the list's own window.
std::string ExportWindow(const TConstExportsXml& e) {
    return e.Embedded ? "FormTools" : "FMFrmExportsXml";
}

// Copies the files of `from` that pass the attachment test into `to`.
void CopyAttachments(const std::string& from, const std::string& to) {
    // The first copy that fails throws; ExportNextApplication catches this and counts the whole
    // application as failed.
    u3::TStringList files;
    u3::ListFiles("*.*", from, &files);
    for (int i = 0; i < files.Count(); ++i) {
        const std::string name = u3::ExtractFileName(files[i]);
        if (TFormExportsXml::IsExportedAttachment(name))
            if (!u3::CopyFileTo(files[i], u3::IncludeSlash(to) + name))
                throw std::runtime_error("Cannot copy " + name + " into the work folder");
    }
}

// A missing source is skipped without error; only a source that exists but cannot be copied
// throws.
void CopyIfExists(const std::string& source, const std::string& target) {
    if (u3::FileExists(source) && !u3::CopyFileTo(source, target))
        throw std::runtime_error("Cannot copy " + source);
}

// Archives the client puts into its folder; it raises kPlacedEvent with the outcome.
class TClientPlace : public TArchivePlace {
public:
    // Placement is asynchronous: the client's answer arrives later as kPlacedEvent, which GetState
    // passes to ArchivePlaced. Until then e.Pending names the entry.
    explicit TClientPlace(g3::TServerUser& s) : FSession(s) {}
    void MakeFolder(const std::string& folder) override {
        FSession.SetOutput(g3::client::ForceDirectories, folder);
    }
    // The client is given the target path, the server-side transfer file and the event to raise
    // once it has put the file in place.
    void Put(const std::string& target, const std::string& transfer) override {
        FSession.SetOutput(g3::client::ReceiveFile,
                           g3::TVariant{target, transfer, std::string(kPlacedEvent)});
    }
    void Skip() override { FSession.SetOutput(g3::client::Callback, std::string(kNotPlaced)); }

private:
    g3::TServerUser& FSession;
};

// Archives put into a folder of this machine, as the client puts a received file.
class TFolderPlace : public TArchivePlace {
public:
    // Placement is synchronous: Put and Skip call ArchivePlaced before they return, so Pending is
    // already -1 when ExportNextApplication advances.
    explicit TFolderPlace(TConstExportsXml& e) : FExport(e) {}
    void MakeFolder(const std::string& folder) override { u3::ForceDirectories(folder); }
    void Put(const std::string& target, const std::string& transfer) override {
        std::string error;
        try {
            // Any exception becomes the reason; an empty error text means the archive was placed.
            u3::CopyDeliveredFile(transfer, target);
        } catch (const std::exception& ex) {
            error = ex.what();
        }
        ArchivePlaced(FExport, error.empty(), error);
    }
    void Skip() override { ArchivePlaced(FExport, false); }

private:
    TConstExportsXml& FExport;
};

}  // namespace

// ---------------------------------------------------------------- the job

TExportSource ExportSourceOf(const TExchangeSession& x) {
    return TExportSource{x.Db, x.Options, x.UserID, x.Settings.ImportDestFolderID};
}

// Rebuilds e.Selection from the grid's checks, in the order the checks were made. Each entry takes
// the RefNo as its name; checks without a form id are skipped.
void TakeCheckedApplications(TConstExportsXml& e, const TSelectedGridList& list) {
    e.Selection.clear();
    const u3::TStringList& checked = list.Checked;
    for (int i = 0; i < checked.Count(); ++i) {
        auto* id = checked.ObjectAs<TFormIdObject>(i);
        if (id) e.Selection.push_back({checked[i], id->FormID});
    }
}

// Uses a throwaway selection so the names match what NameExportArchives will give the real export.
// For example, two checks of RefNo "A1" with "A1.zip" already in the folder report the archives
// that would replace existing files.
std::vector<std::string> ExportOverwrites(const TSelectedGridList& list,
                                          const std::string& folder) {
    TConstExportsXml e;
    TakeCheckedApplications(e, list);
    NameExportArchives(e);
    std::vector<std::string> replaced;
    for (const auto& entry : e.Selection)
        if (u3::FileExists(u3::IncludeSlash(folder) + entry.Name + ".zip"))
            replaced.push_back(entry.Name + ".zip");
    return replaced;
}

// Duplicate RefNos are renamed in place by MakeUniqueIdentifiers; the loop writes them back by
// position, in selection order.
void NameExportArchives(TConstExportsXml& e) {
    u3::TStringList names;
    for (const auto& entry : e.Selection) names.Add(entry.Name);
    u3::MakeUniqueIdentifiers(names);
    for (int i = 0; i < names.Count(); ++i) e.Selection[static_cast<size_t>(i)].Name = names[i];
}

// Result starts true and only a failure clears it. Pending -1 means no archive is awaiting its
// answer.
void StartExport(TConstExportsXml& e) {
    e.Index = 0;
    e.Result = true;
    e.Pending = -1;
    e.Deleted.clear();
}

// Exports a single entry for each call and does nothing once Index has passed the end. Pending is
// set before the place is asked, so ArchivePlaced can tell which entry its answer belongs to.
void ExportNextApplication(TConstExportsXml& e, const TExportSource& source,
                           const std::string& folder, TArchivePlace& place, TJobReport& report) {
    if (e.Index >= static_cast<int>(e.Selection.size())) return;
    TConstExportsXml::TEntry& entry = e.Selection[static_cast<size_t>(e.Index)];
    const std::string target = u3::IncludeSlash(folder) + entry.Name + ".zip";
    e.Pending = e.Index;
    std::string transfer, reason;
    bool ok = false;
    // A failing step counts its application as failed and the export goes on with the next.
    try {
        ok = TFormExportsXml::ExportApplication(source, target, entry.FormID, place, transfer,
                                                reason);
    } catch (const std::exception& ex) {
        reason = ex.what();
        ok = false;
    }
    entry.Verified = ok;
    // The place is told about every entry, placed or skipped, so an answer always arrives and
    // Pending is always cleared.
    if (ok)
        place.Put(target, transfer);
    else
        place.Skip();
    if (!ok) {
        entry.Failed = true;
        entry.Reason = reason;
        e.Result = false;
    }
    // Progress is reported after the increment: with 3 entries, the first call reports 1 of 3.
    ++e.Index;
    report.Progress(e.Index, static_cast<int>(e.Selection.size()));
}

// A failure keeps the reason that ExportApplication gave, and otherwise takes the client's reason
// or the default one. Confirmed needs both a verified archive and a successful placement. Pending
// is reset in every case, so a late or repeated answer touches no entry.
void ArchivePlaced(TConstExportsXml& e, bool placed, const std::string& reason) {
    const bool known = e.Pending >= 0 && e.Pending < static_cast<int>(e.Selection.size());
    if (!placed) {
        e.Result = false;
        if (known) {
            auto& entry = e.Selection[static_cast<size_t>(e.Pending)];
            entry.Failed = true;
            // An archive that was never written keeps the reason it was not.
            if (entry.Reason.empty())
                entry.Reason = reason.empty() ? "the archive was not put in place" : reason;
        }
    } else if (known) {
        auto& entry = e.Selection[static_cast<size_t>(e.Pending)];
        entry.Confirmed = entry.Verified && !entry.Failed;
    }
    e.Pending = -1;
}

// The delete flag is cleared before the work, so the deletion runs at most once. Only confirmed
// entries are deleted, inside one transaction. On an exception it is rolled back and logged, and
// Deleted stays as StartExport left it, empty.
void FinishExport(TConstExportsXml& e, const TExportSource& source, TJobReport& report) {
    // The result flag may still be set after a cancel: then only the applications whose archive
    // was verified and put in place are deleted; a failure deletes nothing.
    if (e.Result && e.DeleteAfterExport) {
        e.DeleteAfterExport = false;
        std::vector<int> done;
        for (const auto& entry : e.Selection)
            if (entry.Confirmed && !entry.Failed) done.push_back(entry.FormID);
        if (!done.empty() && source.Db) {
            try {
                source.Db->StartTransaction();
                for (int id : done) d3::DeleteForm(*source.Db, id);
                source.Db->Commit();
                e.Deleted = done;
            } catch (const std::exception& ex) {
                if (source.Db->InTransaction()) source.Db->Rollback();
                report.Log(1,
                           std::string("Deleting the archived applications failed: ") + ex.what());
            }
        }
    }
    if (e.Result) {
        report.Message("FM3ExportsXml.ShowMessage.9", "Information", "Export complete");
        return;
    }
    // Each archive that failed, and why, on screen and in the log.
    std::string details;
    for (const auto& entry : e.Selection) {
        if (!entry.Failed) continue;
        report.Log(1, "Export of " + entry.Name + " failed: " + entry.Reason);
        details += (details.empty() ? "" : "\n") + entry.Name + ".zip: " + entry.Reason;
    }
    report.Message("FM3ExportsXml.ShowMessage.8", "Warning", "Export complete with error(s).",
                   details);
}

// The server-side loop does not use the client gauge. A cancel stops before the next entry;
// entries never reached are neither failed nor confirmed, so FinishExport leaves them alone.
bool RunExport(TConstExportsXml& e, const TExportSource& source, const std::string& folder,
               TJobReport& report) {
    u3::ForceDirectories(folder);
    NameExportArchives(e);
    StartExport(e);
    TFolderPlace place(e);
    while (e.Index < static_cast<int>(e.Selection.size()) && !report.Cancelled())
        ExportNextApplication(e, source, folder, place, report);
    FinishExport(e, source, report);
    return e.Result;
}

// ---------------------------------------------------------------- the frame

TFormExportsXml::TFormExportsXml(TExchangeOf of) : FOf(std::move(of)) {
    RegisterEvent("FormExportsXml_OnCreate", &TFormExportsXml::OnCreate, this);
    RegisterEvent("FormExportsXml_OnShow", &TFormExportsXml::OnShow, this);
    RegisterEvent("FormExportsXml_OnDestroy", &TFormExportsXml::OnDestroy, this);
    RegisterEvent("FormExportsXml_spbOk_OnClick", &TFormExportsXml::SpbOkOnClick, this);
    RegisterEvent("FormExportsXml_BrowseGrid_OnMouseDown", &TFormExportsXml::BrowseGridOnMouseDown,
                  this);
    RegisterEvent("FormExportsXml_ListGrid_OnDLClick", &TFormExportsXml::ListGridOnDLClick, this);
    RegisterEvent("FormExportsXml_spbOk_OnClick1", &TFormExportsXml::SpbOkOnClick1, this);
    RegisterEvent("FormExportsXml_spbOk_OnClick2", &TFormExportsXml::SpbOkOnClick2, this);
    RegisterEvent("FormExportsXml_spbOk_OnClick3", &TFormExportsXml::SpbOkOnClick3, this);
    RegisterEvent("FormExportsXml_spbOk_OnClick4", &TFormExportsXml::SpbOkOnClick4, this);
    // These events are accepted and ignored, so the client can raise them while this frame is
    // active without reaching another handler.
    auto none = [](g3::TServerUser&) {};
    RegisterEvent("FormExportsXml_Import_OnClick", none);
    RegisterEvent("OnProgressXml_BackupForms", &TFormExportsXml::OnProgressBackupForms, this);
    RegisterEvent("OnMaxValue_BackupForms", &TFormExportsXml::OnMaxValueBackupForms, this);
    RegisterEvent("OnProgressXml_Import", none);
    RegisterEvent("OnProgressXml_Restore", none);
    RegisterEvent("OnProgressXml_RestoreTable", none);
    RegisterEvent("OnMaxValueXml_Restore", none);
    RegisterEvent("OnProgressXml_SetNewRefNo", none);
    RegisterEvent("FormExportsXml_BackupForm_Complete", none);
    // The client's answer after each Put or Skip of TClientPlace.
    RegisterEvent(kPlacedEvent, &TFormExportsXml::GetState, this);
    RegisterEvent("FormExportsXml_chbEnableFilter_OnChange", &TFormExportsXml::EnableFilterOnChange,
                  this);
    RegisterEvent("FormExportsXml_spbApplyFilter_OnClick", &TFormExportsXml::ApplyFilterOnClick,
                  this);
}

// ---------------------------------------------------------------- A, B, C

void TFormExportsXml::OnCreate(g3::TServerUser& s) {
    // The export state is created once and kept across creations, while the grids are rebuilt each
    // time. DeleteAfterExport starts false until the OK press reads the checkbox.
    TExchangeSession& x = X(s);
    if (!x.Export) x.Export = std::make_unique<TConstExportsXml>();
    TConstExportsXml& e = *x.Export;
    e.DeleteAfterExport = false;
    x.Selected = std::make_unique<TSelectedGridList>(x);
    x.ExportFolders =
        std::make_unique<TFolderGridList>(s, "DLExport.EmptyStr.1", ExportFolderColumns());
    e.EmptyList = std::make_unique<g3::TDGDataListServer>(s);
    if (!e.Embedded) {
        s.SetOutput("FMFrmExportsXml.Caption",
                    s.DictionaryWord("FM3ExportsXml.FMFrmExportsXml.Caption", "Forms Import"));
        s.SetOutput("CheckBox.Visible", false);
        s.SetOutput("edtComments.Enabled", false);
    }
    s.SetOutput("CheckBox.Caption",
                s.DictionaryWord("FM3ExportsXml.CheckBox.Caption",
                                 "Delete items from trevola® database after archiving"));
    x.ExportFolders->AddFolders("FM3ExportsXml", x.AllApplicationsCaption());
    // The date fields name months and show an empty date in the session's language.
    const std::string language = u3::LowerCase(g3::LanguageCodeOfIndex(s.Language()));
    if (!language.empty())
        for (const char* edit : {"dedtStart", "dedtEndDate"})
            s.SetOutput(std::string(edit) + ".Language", language);
    // These names are what OnShow points the grids at and what OnDestroy removes; the session is
    // given raw pointers to the lists owned here.
    s.AddDGDataListServer("DBEFList", e.EmptyList.get());
    s.AddDGDataListServer("ExportGridList", x.ExportFolders.get());
    s.AddDGDataListServer("SelectedGridList", x.Selected.get());
}

// Clears the previous selection. Outside the embedded page, the browse grid shows the empty list
// and the mouse position is reset to the first cell.
void TFormExportsXml::OnShow(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    if (!x.Export) return;
    x.Export->Selection.clear();
    s.SetOutput("ListGrid.DataList", "ExportGridList");
    s.SetOutput("BrowseGrid.DataList", "SelectedGridList");
    s.SetOutput("ListGrid.ScaleCol", true);
    s.SetOutput("BrowseGrid.TitleVisible", true);
    s.SetOutput("BrowseGrid.ScaleCol", true);
    if (!x.Export->Embedded) {
        s.SetOutput("BrowseGrid.DataList", "DBEFList");
        s.SetInput("ListGrid.MouseCol", 0);
        s.SetInput("ListGrid.MouseRow", 0);
    }
    s.SetOutput("ListGrid._Row", "0");
    s.SetOutput("edtComments.Visible", false);
    s.SetOutput("FMFrmExportsXml.ActiveControl", "ListGrid");
}

void TFormExportsXml::OnDestroy(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    // The names are removed before the lists are freed, so the session holds no pointer to a freed
    // list.
    s.RemoveDGDataListServer("DBEFList");
    s.RemoveDGDataListServer("ExportGridList");
    s.RemoveDGDataListServer("SelectedGridList");
    x.Selected.reset();
    x.ExportFolders.reset();
    if (x.Export) x.Export->EmptyList.reset();
}

// ---------------------------------------------------------------- D

void TFormExportsXml::SpbOkOnClick(g3::TServerUser& s) {
    // Steps D run in order: read the delete option, take the checks and warn if there are none,
    // then Click2 creates the folder on the client, Click3 names the archives and Click4 starts
    // the gauge.
    TExchangeSession& x = X(s);
    if (!x.Export || !x.Selected) return;
    TConstExportsXml& e = *x.Export;
    e.DeleteAfterExport = s.GetInputBoolean("CheckBox.Checked");
    TakeCheckedApplications(e, *x.Selected);
    if (e.Selection.empty()) {
        s.ShowMessage("FM3ExportsXml.ShowMessage.3", "Warning",
                      "There are no selected folder/items.", "0", "&OK", "", 3);
        return;
    }
    SpbOkOnClick2(s);
}

void TFormExportsXml::SpbOkOnClick1(g3::TServerUser& s) {
    // Goes on only when the dialog's modal result is 0; any other answer stops the export.
    if (s.GetInputInteger(g3::client::InModalResult) == 0) SpbOkOnClick2(s);
}

void TFormExportsXml::SpbOkOnClick2(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    // Kept so each progress event writes into the same folder, even if the settings change
    // meanwhile.
    x.ExportTargetDirectory = x.Settings.ExportDirectory;
    s.SetOutput(g3::client::ForceDirectories, x.ExportTargetDirectory);
    // Click3 runs as a callback, after the client has created the folder.
    s.SetOutput(g3::client::Callback, "FormExportsXml_spbOk_OnClick3");
}

void TFormExportsXml::SpbOkOnClick3(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    if (!x.Export) return;
    NameExportArchives(*x.Export);
    SpbOkOnClick4(s);
}

void TFormExportsXml::SpbOkOnClick4(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    if (!x.Export) return;
    ShowExportGauge(s, true);
    // The window waits for the export: the busy pointer over it, and over the progress dialog
    // the pointer of a job running behind it (its Cancel stays at hand).
    TBusyPointer::Show(s, ExportWindow(*x.Export));
    s.SetOutput("FormGauge.Cursor", "crAppStart");
    s.SetOutput("FormGauge.Caption",
                s.DictionaryWord("FM3ExportsXml.FormGauge.Caption.2", "Forms Export"));
    s.SetOutput("FormGauge.gbxProgress.Caption",
                s.DictionaryWord("FM3ExportsXml.FormGauge.Caption.3", "Export forms ..."));
    // Counters are reset before the gauge starts. The gauge runs from 0 to the number of entries
    // and raises the two events named here for each step and at the end.
    StartExport(*x.Export);
    RunGauge(s, 0, static_cast<int>(x.Export->Selection.size()), "OnProgressXml_BackupForms",
             "OnMaxValue_BackupForms");
}

// ---------------------------------------------------------------- gauge

void TFormExportsXml::ShowExportGauge(g3::TServerUser& s, bool show) {
    // Creates the progress dialog with its panels hidden; it is shown only when show is true.
    s.SetOutput(g3::client::Create, g3::TVariant{"TFormGauge", "", "FormGauge"});
    s.SetOutput("FormGauge.pnlOK.Visible", false);
    s.SetOutput("FormGauge.pnlTop.Visible", false);
    s.SetOutput("FormGauge.pnlMain.Visible", false);
    s.SetOutput("FormGauge._Resize", 0);
    if (show) s.SetOutput("FormGauge._Show", "");
}

void TFormExportsXml::CloseExportGauge(g3::TServerUser& s) {
    s.SetOutput("FormGauge.Visible", false);
    s.SetOutput("FormGauge._Free", 0);
}

void TFormExportsXml::RunGauge(g3::TServerUser& s, int progress, int maximum,
                               const std::string& onProgress, const std::string& onMax) {
    s.SetOutput("FormGauge.Progress", progress);
    s.SetOutput("FormGauge.MaxValue", maximum);
    s.SetOutput("FormGauge.OnProgress", onProgress);
    s.SetOutput("FormGauge.OnMaxValue", onMax);
    s.SetOutput("FormGauge._Execute", "");
}

// ---------------------------------------------------------------- E

void TFormExportsXml::OnProgressBackupForms(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    if (!x.Export) return;
    TClientPlace place(s);
    TSessionReport report(s);
    ExportNextApplication(*x.Export, ExportSourceOf(x), x.ExportTargetDirectory, place, report);
}

void TFormExportsXml::GetState(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    if (!x.Export) return;
    // "1" or "TRUE" in any case means placed; anything else, including the "0" of kNotPlaced,
    // means not placed.
    const std::string answer = s.GetInputString(g3::client::InModalResult);
    // The client sends the reason of a failed copy; a skipped archive comes without one.
    const std::string reason = s.Inputs().IndexOf(kErrorTextInput) >= 0
                                   ? s.GetInputString(kErrorTextInput)
                                   : std::string();
    ArchivePlaced(*x.Export, answer == "1" || u3::SameText(answer, "TRUE"), reason);
}

// The upper-cased extension must occur in the pattern at index 3 or later. ".pdf" gives ".PDF",
// found at 3, so it passes. ".DOC" is not found and fails. A name without an extension fails.
bool TFormExportsXml::IsExportedAttachment(const std::string& name) {
    const std::string ext = u3::UpperCase(u3::ExtractFileExt(name));
    if (ext.empty()) return false;
    const std::string pattern = ".. .PDF.XML.JPG.TIF";
    const std::size_t pos = pattern.find(ext);
    return pos != std::string::npos && pos + 1 > 3;
}

// Returns false with a reason for failures it detects. Errors from queries, copies or unpacking
// may throw instead, and ExportNextApplication catches them. On success, transfer names a zip of
// the whole work folder that was read back and checked.
bool TFormExportsXml::ExportApplication(const TExportSource& x, const std::string& target,
                                        int formID, TArchivePlace& place, std::string& transfer,
                                        std::string& reason) {
    const std::string dbFolder = u3::IncludeSlash(DatabaseFolderOf(x.Options));
    const std::string work = u3::IncludeSlash(WorkFolderOf(x.Options));
    auto fail = [&](const std::string& why) {
        reason = why;
        return false;
    };
    // E1
    place.MakeFolder(u3::ExtractFileDir(target));
    // E2
    EmptyFolder(dbFolder);
    int failures = 0;
    const int extracted = d3::ExtractAllFilesFromDB(*x.Db, dbFolder, formID, &failures);
    if (failures > 0) return fail("stored files could not be written");
    std::string package;
    if (extracted > 0) {
        u3::TStringList zips;
        u3::ListFiles("*.zip", dbFolder, &zips);
        // The first zip among the extracted files is taken as the application's stored package.
        if (zips.Count() > 0) package = zips[0];
    }
    // E3, E4
    EmptyFolder(work);
    const bool pkg = IsPackageProcedureForm(x, formID);
    const int appl = GetFormAppl(x, formID);
    // E5
    bool ok = false;
    // An unpack error fails the application. Without a package, only a form that is not
    // package-based can go on, with the ezf written below; a package-based form without one fails.
    if (!package.empty()) {
        try {
            UnpackArchive(package, work);
            ok = true;
        } catch (const std::exception& ex) {
            return fail(std::string("the stored package cannot be unpacked: ") + ex.what());
        }
    } else {
        ok = !pkg;
    }
    if (!ok) return fail("no stored package");
    // E6
    if (!pkg) {
        d3::EzfContext ctx{x.Db, x.UserID, x.ImportDestFolderID};
        if (!d3::WriteEzfArchive(ctx, work + "Form.ezf", formID) ||
            !u3::FileExists(work + "Form.ezf"))
            return fail("Form.ezf could not be written");
        WriteForm210File(x, work + "Form.210", formID);
    }
    // E7
    char status = '\0';
    int count = 0;
    GetFormStatusAndAttachCount(x, formID, status, count);
    // beside derives the package's companion files: for ".../ABC.zip", beside(".rpt") gives
    // ".../ABC.rpt". With no package it gives "", and the code below skips those copies.
    const std::string base = package.empty() ? std::string() : package;
    auto beside = [&](const char* ext) {
        return base.empty() ? std::string() : u3::ChangeFileExt(base, ext);
    };
    // Any status other than 'C': the attachments, the refreshed internal.xml and the package's
    // companions, renamed receipt.dat, header.dat and wasp.dat, go into the work folder, and
    // *_bo.xml files are dropped.
    if (std::toupper(static_cast<unsigned char>(status)) != 'C') {
        CopyAttachments(dbFolder, work);
        u3::DeleteFilesInDir(work, "*_bo.xml");
        UpdateInternalXmlOfForm(x, work + "internal.xml", formID);
        if (!base.empty()) {
            CopyIfExists(beside(".rpt"), work + "receipt.dat");
            CopyIfExists(beside(".sg1"), work + "header.dat");
            CopyIfExists(beside(".zg1"), work + "wasp.dat");
        }
    } else {
        // Status 'C': the receipt's PKCS#7 signature must verify. Its content, written beside it
        // as .rcp, is unpacked into the work folder, and the .rcp is deleted on every path.
        if (!base.empty() && u3::FileExists(beside(".rpt"))) {
            CopyIfExists(beside(".rpt"), work + "receipt.dat");
            const std::string content = u3::ChangeFileExt(beside(".rpt"), ".rcp");
            bool verified = false;
            try {
                verified = u3::VerifyPKCS7File(beside(".rpt"), content, true);
            } catch (const std::exception& ex) {
                u3::DeleteFile(content);
                return fail(std::string("the receipt's signature does not verify: ") + ex.what());
            }
            if (!verified) {
                u3::DeleteFile(content);
                return fail("the receipt's signature does not verify");
            }
            try {
                UnpackArchive(content, work);
            } catch (const std::exception& ex) {
                u3::DeleteFile(content);
                return fail(std::string("the receipt cannot be unpacked: ") + ex.what());
            }
            u3::DeleteFile(content);
        }
        // Each companion is copied under its fixed name and also unpacked; an unpack error fails
        // the application.
        for (auto [ext, name] : {std::pair{".sg1", "header.dat"}, std::pair{".zg1", "wasp.dat"}}) {
            if (base.empty() || !u3::FileExists(beside(ext))) continue;
            CopyIfExists(beside(ext), work + name);
            try {
                UnpackArchive(beside(ext), work);
            } catch (const std::exception& ex) {
                return fail(std::string(name) + " cannot be unpacked: " + ex.what());
            }
        }
        if (!pkg) CopyAttachments(dbFolder, work);
        UpdateInternalXmlOfForm(x, work + "internal.xml", formID);
    }
    // E8: a package-based folder is pruned to its package; the archive of an ezf-based
    // application keeps everything, so its Form.ezf and Form.210 always travel.
    if (pkg && !(appl == 3 && GetFormAppStatus(x, formID) == "T"))
        CleanApplicationFolder(work, true, true, true, appl);
    // A package-based application carries its rows and stored files too: its import brings
    // back the application as it was (counts, validity, description, dates, the stored package
    // and receipts), not one rebuilt from what the package says.
    if (pkg) {
        // Written after the pruning above, so the pruning cannot remove this Form.ezf.
        d3::EzfContext ctx{x.Db, x.UserID, x.ImportDestFolderID};
        if (!d3::WriteEzfArchive(ctx, work + "Form.ezf", formID) ||
            !u3::FileExists(work + "Form.ezf"))
            return fail("Form.ezf could not be written");
    }
    transfer = x.Options->RequestZipFileName();
    u3::TStringList files;
    u3::ListFiles("*.*", work, &files);
    try {
        // The application's data: the installation's group reads it, nobody else (its copy into
        // the export folder keeps that).
        u3::TReplaceOptions options;
        options.Private = true;
        // Each file goes in at the top level under its bare name, at level 9.
        u3::TZipWriter zip(transfer, options);
        for (int i = 0; i < files.Count(); ++i)
            zip.AddFile(u3::ExtractFileName(files[i]), files[i], 9);
        zip.Close();
        // Read back: every file is listed.
        u3::TZipReader check(transfer);
        const auto entries = check.Entries();
        if (static_cast<int>(entries.size()) != files.Count())
            throw u3::EZipError("the archive does not list every file");
        for (int i = 0; i < files.Count(); ++i)
            if (!check.Contains(u3::ExtractFileName(files[i])))
                throw u3::EZipError("the archive does not list " + files[i]);
    } catch (const std::exception& ex) {
        // A partial archive is removed so that no incomplete transfer file is left behind.
        u3::DeleteFile(transfer);
        return fail(std::string("the archive cannot be written: ") + ex.what());
    }
    return true;
}

// ---------------------------------------------------------------- F

void TFormExportsXml::OnMaxValueBackupForms(g3::TServerUser& s) {
    // Ends the gauge run. Only failed entries stay checked afterwards, and the callback refreshes
    // the export page.
    TExchangeSession& x = X(s);
    if (!x.Export) return;
    CloseExportGauge(s);
    TBusyPointer::Hide(s, ExportWindow(*x.Export));
    TSessionReport report(s);
    FinishExport(*x.Export, ExportSourceOf(x), report);
    // What failed stays checked, to be exported again once its cause is mended.
    std::vector<int> failed;
    for (const auto& entry : x.Export->Selection)
        if (entry.Failed) failed.push_back(entry.FormID);
    if (x.Selected) x.Selected->KeepChecked(failed);
    s.SetOutput(g3::client::Callback, "FormExport_spbRefreshExport_OnClick");
}

// ---------------------------------------------------------------- G, H

void TFormExportsXml::ListGridOnDLClick(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    if (!x.Selected || !x.ExportFolders) return;
    const int row = s.GetInputInteger("ListGrid._Row");
    const u3::TStringList& rows = x.ExportFolders->Rows;
    const std::string text = row >= 0 && row < rows.Count() ? rows[row] : std::string();
    x.Selected->StartDate = u3::DotTextToDate(s.GetInputString("dedtStart.DateString"));
    x.Selected->EndDate = u3::DotTextToDate(s.GetInputString("dedtEndDate.DateString"));
    // The folder code is field 4 of the row. A row outside the list gives empty text, so the code
    // falls back to 0, all applications.
    const int code = u3::StrToIntDef(u3::GetField(text, 4, ","), 0);
    // Only what the administrator sees can be exported and archived.
    const char before = x.Selected->StatusLetter;
    // A change of folder clears every check; the same folder keeps only the checks still shown.
    // UpdateCount runs again so the export button follows the changed checks.
    x.Selected->SetFolder(code);
    if (x.Selected->StatusLetter != before)
        x.Selected->ClearChecked();
    else
        x.Selected->KeepVisibleChecked();
    x.Selected->UpdateCount();
}

// Enabling proposes the last 30 days up to yesterday and waits for the apply button. Disabling
// zeroes both dates and reloads at once. For example, with today as day D, enabling shows D-30 to
// D-1.
void TFormExportsXml::EnableFilterOnChange(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    const bool enabled = s.GetInputBoolean("chbEnableFilter.Checked");
    for (const char* c :
         {"lblFilterStartDate", "dedtStart", "lblFilterEndDate", "dedtEndDate", "spbApplyFilter"})
        s.SetOutput(std::string(c) + ".Enabled", enabled);
    if (x.Selected) x.Selected->DateFilter = enabled;
    if (enabled) {
        const double today = u3::DateOf(u3::Clock().Now());
        s.SetOutput("dedtStart.DateString", u3::DateToDotText(today - 30));
        s.SetOutput("dedtEndDate.DateString", u3::DateToDotText(today - 1));
    } else {
        s.SetOutput("dedtStart.DateString", u3::DateToDotText(0));
        s.SetOutput("dedtEndDate.DateString", u3::DateToDotText(0));
        s.SetOutput(g3::client::Callback, "FormExportsXml_ListGrid_OnDLClick");
    }
}

void TFormExportsXml::ApplyFilterOnClick(g3::TServerUser& s) {
    s.SetOutput(g3::client::Callback, "FormExportsXml_ListGrid_OnDLClick");
}

void TFormExportsXml::BrowseGridOnMouseDown(g3::TServerUser& s) {
    TExchangeSession& x = X(s);
    if (!x.Selected) return;
    x.Selected->CheckAllFlag = false;
    // Every press clears CheckAllFlag, but only a press in the check column toggles anything.
    if (s.GetInputInteger("BrowseGrid.MouseCol") != 0) return;
    // The client sends the selected rows only while the grid selects whole rows; asking for
    // them otherwise would log a missing input on every press.
    const std::string list = s.Inputs().IndexOf("BrowseGrid.RowSelectList") >= 0
                                 ? s.GetInputString("BrowseGrid.RowSelectList")
                                 : std::string();
    // Each listed row is toggled once; an entry that is not a number becomes -1 and is skipped.
    if (!list.empty()) {
        const int n = u3::GetFieldCount(list, ",");
        for (int i = 0; i < n; ++i) {
            const int row = u3::StrToIntDef(u3::GetField(list, i, ","), -1);
            if (row >= 0) x.Selected->ToggleRow(row);
        }
    } else {
        const int row = s.GetInputInteger("BrowseGrid._Row");
        if (row >= 0) x.Selected->ToggleRow(row);
    }
}

// ---------------------------------------------------------------- queries

bool TFormExportsXml::IsPackageProcedureForm(const TExportSource& x, int formID) {
    auto q =
        FormQuery(x, "SELECT p.FormAppl, f.FormTyp FROM PatAppl p, Forms f ", kStatusWhere, formID);
    // A form with no row counts as package-based. Otherwise the options decide, and without
    // options the form is not package-based.
    if (q->Eof()) return true;
    return x.Options &&
           x.Options->IsNewBuildProcedure(q->Fields(0).AsInteger(), q->Fields(1).AsInteger());
}

int TFormExportsXml::GetFormAppl(const TExportSource& x, int formID) {
    auto q =
        FormQuery(x, "SELECT p.FormAppl, f.FormTyp FROM PatAppl p, Forms f ", kStatusWhere, formID);
    // -1 when the form has no row.
    return q->Eof() ? -1 : q->Fields(0).AsInteger();
}

std::string TFormExportsXml::GetFormAppStatus(const TExportSource& x, int formID) {
    auto q =
        FormQuery(x, "SELECT p.AppStatus FROM PatAppl p JOIN Forms f ON f.ApplSeqNo=p.ApplSeqNo ",
                  "WHERE (FormID=:FormID)", formID);
    return q->Eof() ? std::string() : q->Fields(0).AsString();
}

bool TFormExportsXml::GetFormStatusAndAttachCount(const TExportSource& x, int formID, char& status,
                                                  int& count) {
    auto q = FormQuery(x, "SELECT p.AppStatus, f.AttachCount FROM PatAppl p, Forms f ",
                       kStatusWhere, formID);
    if (q->Eof()) return false;
    const std::string st = q->Fields(0).AsString();
    // Only the first letter of the status is kept, '\0' when it is empty. With no row the function
    // returns false and leaves status and count as they were.
    status = st.empty() ? '\0' : st[0];
    count = q->Fields(1).AsInteger();
    return true;
}

void TFormExportsXml::UpdateInternalXmlOfForm(const TExportSource& x, const std::string& file,
                                              int formID) {
    char status = '\0';
    int count = 0;
    // internal.xml is rewritten only when the form's row exists.
    if (GetFormStatusAndAttachCount(x, formID, status, count))
        WriteInternalXmlState(file, status, count);
}

bool TFormExportsXml::LoadForm210Data(const TExportSource& x, int formID, TPlugin210Data& d) {
    auto q = FormQuery(x,
                       "SELECT p.AppStatus, f.AttachCount, p.RefNo, p.FormAppl,  f.FilLang, "
                       "f.PersNamLegal, f.FormTyp, f.LastSaved  FROM PatAppl p, Forms f ",
                       kStatusWhere, formID);
    if (q->Eof()) return false;
    d.Ref = q->FieldByName("RefNo").AsString();
    d.Lang = q->FieldByName("FilLang").AsString();
    d.ApplicantLegal = q->FieldByName("PersNamLegal").AsString();
    d.Localize = q->FieldByName("FormAppl").AsInteger();
    d.FormTyp = q->FieldByName("FormTyp").AsInteger();
    d.Attach = q->FieldByName("AttachCount").AsInteger();
    const std::string st = q->FieldByName("AppStatus").AsString();
    d.AppStatus = st.empty() ? '\0' : st[0];
    d3::TField& saved = q->FieldByName("LastSaved");
    // A null LastSaved is written as the compact date of 0.
    d.LastSaved = saved.IsNull() ? FormatCompactDate(0) : FormatCompactDate(saved.AsDateTime());
    return true;
}

void TFormExportsXml::WriteForm210File(const TExportSource& x, const std::string& path,
                                       int formID) {
    TPlugin210Data d;
    // Form.210 is written only when the form's row exists.
    if (LoadForm210Data(x, formID, d)) WriteForm210(path, d);
}

}  // namespace tool
