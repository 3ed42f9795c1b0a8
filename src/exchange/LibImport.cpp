// The import lists and the import of recognised applications.
#include "LibImport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "GridColumns.h"
#include "LibDBJobScope.h"
#include "LibExchange.h"
#include "LibForm210.h"
#include "LibGridSort.h"
#include "LibOptions.h"
#include "d3Database.h"
#include "d3Ezf.h"
#include "d3FileStore.h"
#include "d3Firebird.h"
#include "g3Serv.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3StrLib.h"
#include "u3Utils.h"
#include "u3XMLManager.h"
#include "u3Zip.h"

namespace tool {

namespace {
// Used when the dictionary has no entry for the grid's empty text.
constexpr const char* kEmptyText = "There are no items to show in this view";
constexpr int kDamagedColor = 0x0000FF;  // red

// 0 stands for no date and shows nothing; a value that is a whole day shows only the date, one
// with a time part shows date and time.
std::string DateText(double date) {
    if (date == 0) return std::string();
    return u3::DateOf(date) == date ? u3::DateToStr(date) : u3::DateTimeToStr(date);
}

std::string Trimmed(const std::string& s) {
    return u3::Trim(s);
}

// Why an archive cannot be imported, in the session's language, from what reading it raised (the
// row names the archive; the reader's own words, with its paths, go to the log).
std::string DamageReason(g3::TServerUser& s, const std::exception& e) {
    // An EForm210Error is matched by its type; any other message is searched for each phrase in
    // table order and the first found wins, so a message holding both "too many entries" and
    // "entry name" maps to the earlier row. Nothing found gives the generic reason.
    const std::string what = e.what();
    if (dynamic_cast<const EForm210Error*>(&e))
        return s.DictionaryWord("LibImport.Damage.Form210", "its Form.210 cannot be read");
    struct TReason {
        const char* Words;  // what the reader's message holds
        const char* Key;
        const char* Text;
    };
    static const TReason kReasons[] = {
        {"is no ZIP archive", "LibImport.Damage.NoZip", "it is no ZIP archive"},
        {"Cannot open archive", "LibImport.Damage.CannotOpen", "it cannot be opened"},
        {"The directory of the archive", "LibImport.Damage.Directory",
         "its list of entries is damaged"},
        {"Damaged archive entry", "LibImport.Damage.Entry", "an entry of it is damaged"},
        {"too many entries", "LibImport.Damage.TooManyEntries", "it holds too many entries"},
        {"entry name", "LibImport.Damage.EntryName",
         "it holds an entry name that cannot be unpacked safely"},
        {"unpacks to", "LibImport.Damage.TooLarge", "it unpacks to more than is allowed"},
        {"is too large", "LibImport.Damage.TooLarge", "it unpacks to more than is allowed"},
        {"not enough room", "LibImport.Damage.NoRoom", "there is not enough room to unpack it"},
        {"Form.210", "LibImport.Damage.Form210", "its Form.210 cannot be read"},
        {"package header", "LibImport.Damage.PackageHeader",
         "its package header cannot be read"},
    };
    for (const TReason& r : kReasons)
        if (what.find(r.Words) != std::string::npos) return s.DictionaryWord(r.Key, r.Text);
    return s.DictionaryWord("LibImport.Damage.Unreadable", "it cannot be read");
}

// A line of the import message: its first "%s" the reference, its second `second`.
std::string FormatImportLine(const std::string& format, const std::string& reference,
                             const std::string& second) {
    // The second search starts after the inserted reference, so a "%s" inside the reference stays:
    // format "A %s B %s", reference "x%s" and second "y" give "A x%s B y". With no "%s" the format
    // comes back as it is; with one, second is dropped.
    std::string text = format;
    const std::size_t first = text.find("%s");
    if (first == std::string::npos) return text;
    text.replace(first, 2, reference);
    const std::size_t next = text.find("%s", first + reference.size());
    if (next != std::string::npos) text.replace(next, 2, second);
    return text;
}

// The name of a status letter, as the export page's status column shows it.
std::string StatusName(g3::TServerUser& s, char status) {
    // Letters other than these two show as the letter itself.
    switch (status) {
        case 'S':
            return s.DictionaryWord("DLExport.DrawCell.3", "Ready to sign");
        case 'R':
            return s.DictionaryWord("DLExport.DrawCell.4", "Ready to send");
        default:
            return std::string(1, status);
    }
}

// What one file that describes an application may unpack to when an archive is scanned.
constexpr std::uint64_t kMaxScannedFileBytes = 16ull << 20;

// The files of a package that describe it: its header, its data, its internal state.
bool IsPackageFile(const std::string& name) {
    // The fixed names compare case-sensitively; only the two mask forms go through MatchesMask.
    return name == "pkgheader.xml" || name == "package-data.xml" || name == "internal.xml" ||
           u3::MatchesMask(name, "*-pkgh.xml") || u3::MatchesMask(name, "*-pkda.xml");
}
}  // namespace

// Hundreds hold the family and units the status: family 3 with 'R' gives 305, an unknown letter
// 300. Filter compares only code % 100, so items of unknown status appear only under filter code
// 0, which shows everything.
int ImportFolderCode(int family, char status) {
    int code = 0;
    switch (status) {
        case 'T':
            code = 1;
            break;
        case 'I':
            code = 2;
            break;
        case 'F':
            code = 3;
            break;
        case 'S':
            code = 4;
            break;
        case 'R':
            code = 5;
            break;
        case 'C':
            code = 6;
            break;
        default:
            code = 0;
            break;
    }
    return family * 100 + code;
}

// ---------------------------------------------------------------- application grid

TDBImportFormList::TDBImportFormList(TExchangeSession& x) : TDGDataListServer(x.Session), FX(x) {}

namespace {
using R = TImportFormListItem;
// The first column's title is the check mark; a click on it checks or unchecks every row.
const TGridColumn<TRecordOrder<R>> kImportColumns[] = {
    {2, "Checkmark", {gpImageTitleNo, gpCentred, gpImageCellsNo, gpVertCentred}},
    {5, "LastSaved", {gpTextTitleNo}, ByDay<R, &R::Date>, "LibImport.Columns[0].Title.Caption"},
    {10,
     "Reference",
     {gpTextTitleNo, gpShowWhole},
     ByText<R, &R::Reference>,
     "LibImport.Columns[1].Title.Caption"},
    {20, "Type", {gpTextTitleNo}, ByText<R, &R::TypeName>, "LibImport.Columns[3].Title.Caption"},
    {2, "Attachment", {gpImageTitleNo, gpCentred}, ByNumber<R, &R::Attachments>},
};
}  // namespace

// The row count is at least 1 even with no items; SetEmptyGrid marks that case.
void TDBImportFormList::InitGrid() {
    g3::TServerUser& s = Session();
    const std::string n = Table();
    s.SetOutput(n + ".RowSelect", false);
    RefreshData(0, -1);
    SetEmptyStr(s.DictionaryWord("LibImport.EmptyStr.2", kEmptyText));
    SetEmptyGrid(Visible.empty());
    ApplyGridColumns(s, n, kImportColumns);
    s.SetOutput(n + "._RowCount", std::max<int>(1, static_cast<int>(Visible.size())));
    s.SetOutput(n + "._ReDrawSize", true);
}

bool TDBImportFormList::IsChecked(const TImportFormListItem* item) const {
    // Searched by item pointer, not by archive path; null answers false.
    return item && Checked.IndexOfObject(item) >= 0;
}

// Rows outside Visible leave every output untouched. A damaged row is drawn red, shows the error
// image instead of its check state, and its type text is used untranslated because the dictionary
// already produced it.
void TDBImportFormList::DrawCell(std::int32_t column, std::int32_t row, int&, int& fontColor, int&,
                                 std::string& text) {
    if (row < 0 || row >= static_cast<std::int32_t>(Visible.size())) return;
    const TImportFormListItem* item = Visible[static_cast<size_t>(row)];
    if (!item->Damage.empty()) fontColor = kDamagedColor;
    switch (column) {
        case 0:
            text = !item->Damage.empty() ? "errorSmall" : IsChecked(item) ? "Checked" : "Unchecked";
            break;
        case 1:
            text = item->DateText;
            break;
        case 2:
            text = item->Reference;
            break;
        case 3:
            // The procedure's name in the session's language, as the export page shows it.
            text = item->Damage.empty() ? Session().TranslateWord(item->TypeName) : item->TypeName;
            break;
        case 4:
            text = item->Attachments;
            break;
        default:
            break;
    }
}

// The base Sort runs for every column first. Column 0 sorts nothing: it checks every visible
// undamaged row, or unchecks all when none is left unchecked. Other columns reorder only Visible
// through the column table's sorter; false when the column has none.
bool TDBImportFormList::Sort(std::int32_t column, char direction) {
    TDGDataListServer::Sort(column, direction);
    if (column == 0) {
        CheckAll(false);
        return true;
    }
    if (!SortByColumn(Visible, kImportColumns, column, direction)) return false;
    RefreshData(0, -1);
    Session().SetOutput(Table() + "._ReDrawSize", "");
    return true;
}

void TDBImportFormList::Filter(int code) {
    // Rebuilt from Items in scan order, so an earlier sort is lost; checks are left as they are,
    // including those of items now hidden.
    Visible.clear();
    for (const auto& item : Items)
        if (code == 0 || item->FolderCode % 100 == code) Visible.push_back(item.get());
    UpdateCount();
}

void TDBImportFormList::ToggleRow(std::int32_t row) {
    // The title row (-1) and rows past the list are no item.
    if (row < 0 || row >= static_cast<std::int32_t>(Visible.size())) return;
    TImportFormListItem* item = Visible[static_cast<size_t>(row)];
    if (!item->Damage.empty()) return;
    // Checked holds the archive path as text and the item pointer as object; lookups go by
    // pointer.
    const int at = Checked.IndexOfObject(item);
    if (at >= 0)
        Checked.Delete(at);
    else
        Checked.AddObject(item->Archive, item);
    UpdateCount();
}

// With force, or when any visible undamaged row is unchecked, all visible undamaged rows get
// checked; otherwise every visible row is unchecked. Three visible rows with two checked: the
// third is checked; all three checked and no force: all unchecked. Hidden rows keep their state.
void TDBImportFormList::CheckAll(bool force) {
    bool anyUnchecked = false;
    for (auto* item : Visible)
        if (item->Damage.empty() && !IsChecked(item)) anyUnchecked = true;
    if (force || anyUnchecked) {
        for (auto* item : Visible)
            if (item->Damage.empty() && !IsChecked(item)) Checked.AddObject(item->Archive, item);
    } else {
        for (auto* item : Visible) {
            const int at = Checked.IndexOfObject(item);
            if (at >= 0) Checked.Delete(at);
        }
    }
    UpdateCount();
    // Set last, so the grid's next mouse-down is consumed by ImportBrowseOnMouseDown instead of
    // toggling a row.
    CheckAllFlag = true;
}

void TDBImportFormList::UpdateCount() {
    g3::TServerUser& s = Session();
    SetEmptyGrid(Visible.empty());
    s.SetOutput(Table() + "._RowCount", std::max<int>(1, static_cast<int>(Visible.size())));
    RefreshData(0, -1);
    // Counts every checked item, also those hidden by the filter, so the import can be enabled
    // while no checked row is visible.
    s.SetOutput("FormImport.spbImport.Enabled", Checked.Count() > 0);
    s.SetOutput("FormTools.mniImport2.Enabled", Checked.Count() > 0);
}

// ---------------------------------------------------------------- scanning

void TDBImportFormList::LoadFromDirectory(const std::string& directory) {
    // Checked holds pointers into Items, which are destroyed below, so the checked archive paths
    // are saved first; after the scan a path is checked again only when an undamaged item of that
    // archive exists. Visible stays empty until a Filter call.
    std::vector<std::string> before;
    for (int i = 0; i < Checked.Count(); ++i) before.push_back(Checked[i]);
    // The visible list and the checks name items: they go with the items.
    Checked.Clear();
    Visible.clear();
    Items.clear();
    Skipped.clear();
    const std::string work = FX.WorkFolder();
    // Files from an earlier scan or import would otherwise be read as this archive's.
    EmptyFolder(work);
    u3::TStringList zips;
    u3::ListFiles("*.zip", directory, &zips);
    for (int i = 0; i < zips.Count(); ++i) {
        try {
            ScanImportZip(zips[i]);
        } catch (const std::exception& e) {
            // One unreadable archive does not hide the others; it is listed as damaged, with
            // the reason, and cannot be checked.
            Skipped.push_back(zips[i] + ": " + e.what());
            // Logged once while its reason stays the same, not at every listing.
            std::string& logged = FLoggedDamage[zips[i]];
            // FLoggedDamage keeps, per archive path, the reason last logged, across rescans.
            if (logged != e.what()) {
                logged = e.what();
                FX.Session.Log(1, "The archive " + zips[i] + " is damaged: " + e.what());
            }
            // Removes what was unpacked before the failure and any item already added for this
            // archive (an item is pushed before the scan's final EmptyFolder), so the archive is
            // listed once, as damaged.
            EmptyFolder(work);
            Items.erase(std::remove_if(Items.begin(), Items.end(),
                                       [&](const auto& item) { return item->Archive == zips[i]; }),
                        Items.end());
            auto item = std::make_unique<TImportFormListItem>();
            item->Archive = zips[i];
            item->Reference = u3::ExtractFileName(zips[i]);
            item->Damage = DamageReason(FX.Session, e);
            // The type column of a damaged row holds the reason inside the dictionary's text;
            // DrawCell shows it as it is.
            item->TypeName = u3::ReplaceAll(
                FX.Session.DictionaryWord("LibImport.DamagedArchive", "Damaged archive: %s"), "%s",
                item->Damage);
            Items.push_back(std::move(item));
        }
    }
    for (const std::string& path : before)
        for (const auto& item : Items)
            if (item->Archive == path && item->Damage.empty()) {
                Checked.AddObject(path, item.get());
                break;
            }
}

// While scanning, answers from the archive's directory without unpacking; otherwise looks on disk,
// so folder must end with a slash.
bool TDBImportFormList::HasFile(const std::string& folder, const std::string& name) const {
    return FScan ? FScan->Find(name) != nullptr : u3::FileExists(folder + name);
}

// Unpacks one entry under kMaxScannedFileBytes unless the folder already holds a file of that
// name; false outside a scan or when the archive has no such entry.
bool TDBImportFormList::FetchScanned(const std::string& name, const std::string& folder) {
    const u3::TZipFiles::TFile* file = FScan ? FScan->Find(name) : nullptr;
    if (!file) return false;
    if (!u3::FileExists(folder + name)) FScan->Extract(*file, folder, kMaxScannedFileBytes);
    return true;
}

void TDBImportFormList::ScanImportZip(const std::string& archive) {
    const std::string work = u3::IncludeSlash(FX.WorkFolder());
    // The archive is recognised from its directory: only the few small files that describe the
    // application are unpacked to be read, each under a cap of its own.
    u3::TZipFiles files(archive, TUnpackLimits::Get());
    // FScan points at this stack object only during the call; TScanEnd resets it on every exit,
    // also by exception, so HasFile and FetchScanned never reach a destroyed TZipFiles.
    FScan = &files;
    struct TScanEnd {
        u3::TZipFiles*& At;
        ~TScanEnd() { At = nullptr; }
    } scanEnd{FScan};
    // A Form.210 decides; otherwise only the package files are unpacked and the header is looked
    // up. An archive with neither adds no item and is not marked damaged, so it is not listed.
    if (FetchScanned("Form.210", work)) {
        RecogniseForm210Application(archive, work + "Form.210");
    } else {
        for (const auto& f : files.Files())
            if (IsPackageFile(f.Name)) FetchScanned(f.Name, work);
        const std::string header = FindPackageFile(work, "pkgheader.xml", "*-pkgh.xml");
        if (!header.empty()) RecognisePackageApplication(archive, header);
    }
    // Reached only without an exception; the failure path in LoadFromDirectory empties the folder
    // itself.
    EmptyFolder(work);
}

void TDBImportFormList::RecogniseForm210Application(const std::string& archive,
                                                    const std::string& form210) {
    TPlugin210Data d;
    // An unparsable Form.210 raises, so the archive is listed as damaged; an unknown procedure
    // returns quietly and lists nothing.
    if (!ReadForm210(form210, d)) throw EForm210Error("Form.210 of " + archive + " cannot be read");
    TOptionsItem* proc = FX.Options ? FX.Options->FindProcedure(d.Localize, d.FormTyp) : nullptr;
    if (!proc) return;
    auto item = std::make_unique<TImportFormListItem>();
    item->Archive = archive;
    // DatabaseArchive chooses the import path later: an archive with a Form.ezf goes through
    // ImportEzfApplication, others through ImportPackageApplication.
    item->DatabaseArchive = HasFile(u3::ExtractFilePath(form210), "Form.ezf");
    item->TypeName = proc->TemplateName;
    item->FormType = proc->FormType;
    item->Family = proc->Localize;
    item->Attachments = std::to_string(d.Attach);
    item->Status = d.AppStatus;
    item->FolderCode = ImportFolderCode(item->Family, item->Status);
    item->Language = d.Lang.empty() ? "en" : d.Lang;
    // A LastSaved that does not parse gives date 0 and an empty date column.
    item->Date = ParseCompactDate(d.LastSaved);
    item->DateText = DateText(item->Date);
    item->Applicant = d.ApplicantLegal;
    item->Reference = d.Ref;
    Items.push_back(std::move(item));
}

void TDBImportFormList::RecognisePackageApplication(const std::string& archive,
                                                    const std::string& header) {
    const std::string dir = u3::ExtractFilePath(header);
    if (!u3::TXMLManager(header).Document())
        throw std::runtime_error("The package header of " + archive + " cannot be read");
    const std::string message =
        u3::ReadXmlTagText(header, "application-software||software-message", "");
    std::string formType;
    // formType is the text between "formType=" and ";formVersion": "x;formType=AB;formVersion=2"
    // gives "AB". Without the ";formVersion" after it the text is empty and nothing is listed.
    const std::size_t a = message.find("formType=");
    if (a != std::string::npos) {
        const std::size_t start = a + 9;
        const std::size_t end = message.find(";formVersion", start);
        formType = end == std::string::npos ? std::string() : message.substr(start, end - start);
    }
    if (formType.empty()) return;
    TOptionsItem* proc = nullptr;
    // The first procedure wins whose FormType210 equals formType exactly or one of whose
    // ';'-separated BusinessFormType fields matches it ignoring case; both loops stop once one is
    // found.
    if (FX.Options)
        for (int i = 0; i < FX.Options->ProcedureCount() && !proc; ++i) {
            TOptionsItem* p = FX.Options->GetProcedure(i);
            if (!p) continue;
            if (p->FormType210 == formType) proc = p;
            const std::string bft = p->BusinessFormType;
            for (int k = 0, n = u3::GetFieldCount(bft, ";"); k < n && !proc; ++k)
                if (u3::SameText(u3::GetField(bft, k, ";"), formType)) proc = p;
        }
    if (!proc) return;
    auto item = std::make_unique<TImportFormListItem>();
    item->Archive = archive;
    item->DatabaseArchive = HasFile(dir, "Form.ezf");
    item->TypeName = proc->TemplateName;
    item->FormType = proc->FormType;
    item->Family = proc->Localize;
    const std::string internal = dir + "internal.xml";
    item->Attachments = u3::ReadXmlTagText(internal, "attachcount", "");
    // No attachcount means 0, no formstatus means 'F'.
    if (item->Attachments.empty()) item->Attachments = "0";
    const std::string status = u3::ReadXmlTagText(internal, "formstatus", "");
    item->Status = status.empty() ? 'F' : status[0];
    item->FolderCode = ImportFolderCode(item->Family, item->Status);
    const std::string data = FindPackageFile(dir, "package-data.xml", "*-pkda.xml");
    std::string request =
        data.empty() ? std::string() : u3::ReadXmlTagText(data, "application-request", "file");
    // For that form type, package data without an application-request file falls back to this
    // name.
    if (formType == "PCTRO101" && request.empty()) request = "evuk-requ.xml";
    // The request file is named by the package: only its bare name is used.
    request = u3::ZipBareName(request);
    // Fetched only when it is a plain file name, under the scan cap.
    if (!request.empty() && u3::IsPlainFileName(request)) FetchScanned(request, dir);
    const std::string requestPath = request.empty() ? std::string() : dir + request;
    item->Language = u3::ReadXmlTagText(header, "", "lang");
    if (item->Language.empty()) item->Language = "en";
    // For family 3 with form type 1 the date is the day of the request file's modification time;
    // for others it is date-produced parsed as yyyymmdd. No request file leaves the date 0.
    if (item->Family == 3 && item->FormType == 1) {
        struct stat st {};
        if (!requestPath.empty() && ::stat(requestPath.c_str(), &st) == 0)
            item->Date = u3::DateOf(u3::LocalTimeToDateTime(st.st_mtime));
    } else if (!requestPath.empty()) {
        item->Date = ParseCompactDate(u3::ReadXmlTagText(requestPath, "", "date-produced"));
    }
    item->DateText = DateText(item->Date);
    if (!requestPath.empty()) {
        const std::string first = u3::ReadXmlTagText(
            requestPath, "participantes||requerentes||requerente||livro-endereco||nome", "");
        const std::string last = u3::ReadXmlTagText(
            requestPath, "participantes||requerentes||requerente||livro-endereco||sobrenome", "");
        // Trimmed so that a missing part leaves no stray space: "" and "X" give "X".
        item->Applicant = Trimmed(first + " " + last);
        item->Reference = u3::ReadXmlTagText(requestPath, "file-reference-id", "");
    }
    item->Description = u3::ReadXmlTagText(internal, "template-desription", "");
    Items.push_back(std::move(item));
}

// ---------------------------------------------------------------- import

namespace {

// How long an import waits for another one (or a program writing applications) to end.
constexpr int kImportWaitSeconds = 30;

// Starts the transaction in which an import checks that its application is not in the database
// yet and inserts it: applications are reserved for it, so that an import of the same archive
// in another instance waits and then finds this one's rows instead of inserting them twice.
void StartCheckedInsert(d3::TLocalDataSet& db) {
    db.StartTransactionReserving("PATAPPL", kImportWaitSeconds);
}

}  // namespace

// A blank reference answers false, so such an application is never reported present and is
// inserted.
bool ApplicationInDatabase(d3::TLocalDataSet& db, const std::string& reference, int family,
                           int formType) {
    // A reference names an application of its procedure; without one nothing identifies it.
    if (Trimmed(reference).empty()) return false;
    auto q = db.NewQuery();
    // Present means a PatAppl row with this RefNo and FormAppl joined to a Forms row with this
    // FormTyp.
    q->SetSQL({"SELECT COUNT(*) FROM PatAppl p JOIN Forms f ON f.ApplSeqNo = p.ApplSeqNo ",
               "WHERE p.RefNo = :RefNo AND p.FormAppl = :FormAppl AND f.FormTyp = :FormTyp"});
    q->ParamByName("RefNo").SetValue(reference);
    q->ParamByName("FormAppl").SetValue(family);
    q->ParamByName("FormTyp").SetValue(formType);
    q->Open();
    return !q->Eof() && q->Fields(0).AsInteger() > 0;
}

bool TDBImportFormList::ApplicationExists(const std::string& reference, int family, int formType) {
    return ApplicationInDatabase(*FX.Db, reference, family, formType);
}

bool TDBImportFormList::ImportSelectedApplications() {
    g3::TServerUser& s = FX.Session;
    // Existing and ResultMessage describe only this run.
    Existing.clear();
    FX.ResultMessage.clear();
    // The two early returns come before the guards below, so no job scope is taken and the
    // connection is not closed.
    if (Checked.Count() == 0) {
        FX.ResultMessage =
            s.DictionaryWord("FrmImport.Import.NothingToImport", "There are no forms to import!");
        return false;
    }
    if (!FX.Db) {
        FX.ResultMessage = "No database connection";
        return false;
    }
    // The applications are written beside the suite's servers, never while another job
    // replaces, compacts or empties the database: held from before the connection to after it.
    std::unique_ptr<TDBJobScope> job;
    // Destroyed in reverse order: uncheck runs first, then closer disconnects, and job, declared
    // first, is released last, after the disconnection.
    struct TCloser {
        d3::TLocalDataSet* Db;
        ~TCloser() { Db->Disconnect(); }
    } closer{FX.Db};
    // Afterwards an application left out as already present is no longer checked: the check
    // marks show what was imported (and, after an error, what is still to be imported).
    std::vector<TImportFormListItem*> present;
    struct TUncheckPresent {
        TDBImportFormList& List;
        std::vector<TImportFormListItem*>& Present;
        ~TUncheckPresent() {
            for (auto* item : Present) {
                const int at = List.Checked.IndexOfObject(item);
                if (at >= 0) List.Checked.Delete(at);
            }
            List.UpdateCount();
        }
    } uncheck{*this, present};
    const std::string exists =
        s.DictionaryWord("FrmImport.Import.AlreadyExists",
                         "The application %s is already in the database; it was not imported.");
    const std::string imported =
        s.DictionaryWord("FrmImport.Import.Imported", "The application %s was imported.");
    // Only a template or a sent application keeps its status: the others come back as drafts
    // to be validated again (marked red), and the administrator is told.
    const std::string draft = s.DictionaryWord(
        "FrmImport.Import.ImportedAsDraft",
        "The application %s was imported as a draft (it was \"%s\"): it must be validated again.");
    Imported.clear();
    std::string importedLines;
    std::string error;
    try {
        // Taken inside try, so a std::exception from taking the scope becomes an import error in
        // the message, not an exception out of this method.
        job = std::make_unique<TDBJobScope>(std::vector<TDBJobScope::TFolder>{},
                                            std::vector<std::string>{FX.Db->DatabaseName},
                                            TDBJobScope::TServers::Running);
        // Opened while the name is held: a connection made before could still be one to a
        // database that a restore has replaced since.
        FX.Db->Disconnect();
        if (!FX.Db->Connect())
            throw std::runtime_error("The database cannot be opened");
        EmptyFolder(FX.WorkFolder());
        std::vector<TImportFormListItem*> items;
        // Copied out of Checked first; an entry whose object is not an import item is skipped.
        for (int i = 0; i < Checked.Count(); ++i)
            if (auto* item = Checked.ObjectAs<TImportFormListItem>(i)) items.push_back(item);
        for (auto* item : items) {
            // An application still in the database is not added a second time.
            std::string reference;
            if (item->DatabaseArchive)
                ImportEzfApplication(*item, reference);
            else
                ImportPackageApplication(*item, reference);
            // An empty reference after the import means inserted; otherwise it names what was
            // found present (the Form.ezf's RefNo for a database archive).
            if (reference.empty()) {
                Imported.push_back(item->Reference);
                // One line an application: a draft's line says it was imported too.
                const bool asDraft =
                    item->Status != 'C' && item->Status != 'T' && item->Status != 'F';
                importedLines += (importedLines.empty() ? "" : "\n") +
                                 (asDraft ? FormatImportLine(draft, item->Reference,
                                                             StatusName(s, item->Status))
                                          : FormatImportLine(imported, item->Reference, ""));
                continue;
            }
            present.push_back(item);
            Existing.push_back(item->Archive);
            FX.ResultMessage +=
                (FX.ResultMessage.empty() ? "" : "\n") + u3::ReplaceAll(exists, "%s", reference);
            FX.Session.Log(1, "The archive " + item->Archive + " was not imported: " + reference +
                                  " is already in the database");
        }
    } catch (const std::exception& e) {
        // An exception ends the loop: applications already committed stay imported and checked,
        // and the failed one and those after it stay checked too.
        const std::string format =
            s.DictionaryWord("FrmImport.Import.ImportError", "Import error: %s.");
        std::string why = e.what();
        // For a database that could not grow, the reason shown is replaced by the folder of the
        // database file.
        if (d3::IsNoRoomError(e)) {
            // The database could not grow: its folder is full, the archive is fine (the
            // application's transaction is rolled back: nothing of it is in the database).
            FX.Session.Log(1, "The import stopped, the database could not grow: " + why);
            why = u3::ReplaceAll(
                s.DictionaryWord("FrmImport.Import.NoRoom",
                                 "there is no room left in the database's folder %s; nothing of "
                                 "the application was imported. Make room there and import "
                                 "again"),
                "%s", u3::ExcludeSlash(u3::ExtractFilePath(FX.Db->DatabaseName)));
        }
        error = u3::ReplaceAll(format, "%s", why);
    }
    // What was imported first, then what was left out.
    if (!importedLines.empty())
        FX.ResultMessage =
            FX.ResultMessage.empty() ? importedLines : importedLines + "\n" + FX.ResultMessage;
    // The error goes in front of the imported and already-present lines: error E, imported A and
    // present B give E, A, B on three lines. Any error answers false even when some applications
    // were imported.
    if (!error.empty()) {
        FX.ResultMessage = FX.ResultMessage.empty() ? error : error + "\n" + FX.ResultMessage;
        return false;
    }
    return true;
}

// The whole archive is unpacked to the emptied work folder under the unpack caps; the
// application's identity comes from its Form.ezf, and the presence check and ReadEzfArchive's rows
// share one reserving transaction.
void TDBImportFormList::ImportEzfApplication(TImportFormListItem& item, std::string& present) {
    present.clear();
    const std::string work = u3::IncludeSlash(FX.WorkFolder());
    if (!u3::FileExists(item.Archive))
        throw std::runtime_error("File " + item.Archive + " does not exists");
    EmptyFolder(work);
    UnpackArchive(item.Archive, work);
    if (!u3::FileExists(work + "Form.ezf"))
        throw std::runtime_error("The archive " + item.Archive + " holds no Form.ezf");
    // The rows the archive carries name the application.
    const d3::EzfApplication held = d3::ReadEzfApplication(work + "Form.ezf");
    d3::TLocalDataSet& db = *FX.Db;
    StartCheckedInsert(db);
    try {
        if (ApplicationExists(held.RefNo, held.FormAppl, held.FormTyp)) {
            // Present: nothing is written, the transaction ends and present carries the Form.ezf's
            // reference.
            db.Rollback();
            present = held.RefNo;
            EmptyFolder(work);
            return;
        }
        d3::EzfContext ctx{FX.Db, FX.UserID, FX.Settings.ImportDestFolderID};
        d3::ReadEzfArchive(ctx, work + "Form.ezf");  // in this transaction
        db.Commit();
    } catch (...) {
        // Any exception rolls back an open transaction and propagates; the work folder keeps the
        // unpacked files until the next EmptyFolder.
        if (db.InTransaction()) db.EditTransaction().RollbackQuietly();
        throw;
    }
    EmptyFolder(work);
}

void TDBImportFormList::ImportPackageApplication(TImportFormListItem& item, std::string& present) {
    present.clear();
    if (!u3::FileExists(item.Archive))
        throw std::runtime_error("File " + item.Archive + " does not exists");
    // False from the insert means present; it is reported with the scanned Reference.
    if (!InsertPackageApplication(*FX.Db, item, FX.UserID, FX.Settings.ImportDestFolderID))
        present = item.Reference;
}

// Checks presence and inserts in one reserving transaction: a PatAppl row, a Forms row with the
// two new keys, then the archive itself stored for the form. Any failure rolls back and raises, so
// either all three are written or none.
bool InsertPackageApplication(d3::TLocalDataSet& db, const TImportFormListItem& item, int userID,
                              int destFolderID) {
    StartCheckedInsert(db);
    try {
        if (ApplicationInDatabase(db, item.Reference, item.Family, item.FormType)) {
            db.Rollback();
            return false;
        }
        const int appl = db.NextGeneratorValue("PatAppl");
        const int form = db.NextGeneratorValue("Forms");
        // A negative generator value is treated as no key.
        if (appl < 0 || form < 0) throw std::runtime_error("No new key could be drawn");
        std::string version, build, legal;
        u3::GetOwnVersionInfo(version, build, legal);
        // Only C and T keep their letter; 'S' is stored as 'F'.
        const char status = (item.Status == 'C' || item.Status == 'T') ? item.Status : 'F';
        auto p = db.NewQuery();
        p->SetSQL(
            {"INSERT INTO PatAppl(LicNo, InstTimeStmp, ApplSeqNo, RefNo, AppStatus, FormAppl)",
             "VALUES(:LicNo, :InstTimeStmp, :ApplSeqNo, :RefNo, :AppStatus, :FormAppl)"});
        // The two version texts are concatenated without a separator.
        p->ParamByName("LicNo").SetValue(version + build);
        // Only the day of the import is stored.
        p->ParamByName("InstTimeStmp").SetValue(d3::DateTimeValue{u3::DateOf(u3::Clock().Now())});
        p->ParamByName("ApplSeqNo").SetValue(appl);
        p->ParamByName("RefNo").SetValue(item.Reference);
        p->ParamByName("AppStatus").SetValue(std::string(1, status));
        p->ParamByName("FormAppl").SetValue(item.Family);
        p->ExecSQL();
        auto f = db.NewQuery();
        f->SetSQL({"INSERT INTO Forms(FormID, ApplSeqNo, FormTyp,",
                   "        UID, PersNamLegal, PersNamQual, Sender, ApplRecNo,",
                   "        CodePage,  FilLang, LastSaved, FolderID, FormValid, RedValidCount,",
                   "        YellowValidCount, GreenValidCount, Attachcount, Description)",
                   "VALUES(:FormID, :ApplSeqNo, :FormTyp,",
                   "        :UID, :PersNamLegal, :PersNamQual, :Sender, :ApplRecNo,",
                   "        :CodePage,  :FilLang, :LastSaved, :FolderID, :FormValid, "
                   ":RedValidCount,",
                   "        :YellowValidCount, :GreenValidCount, :AttachCount, :Description)"});
        f->ParamByName("FormID").SetValue(form);
        f->ParamByName("ApplSeqNo").SetValue(appl);
        f->ParamByName("FormTyp").SetValue(item.FormType);
        f->ParamByName("UID").SetValue(userID);
        f->ParamByName("Sender").SetValue("trevola");
        // The package's own date is its last change; the import's time only when it has none.
        f->ParamByName("LastSaved")
            .SetValue(d3::DateTimeValue{item.Date != 0 ? item.Date : u3::Clock().Now()});
        f->ParamByName("FilLang").SetValue(item.Language);
        // A 'T' item goes to folder 50000 whatever the destination; every other status goes to
        // destFolderID.
        f->ParamByName("FolderID")
            .SetValue(item.Status == 'T' ? 50000 : destFolderID);
        f->ParamByName("PersNamLegal").SetValue(item.Applicant);
        f->ParamByName("AttachCount").SetValue(u3::StrToIntDef(item.Attachments, 0));
        // RedValidCount is set to 1 for every status but C and T; otherwise it stays unset.
        if (item.Status != 'C' && item.Status != 'T') f->ParamByName("RedValidCount").SetValue(1);
        if (!item.Description.empty()) f->ParamByName("Description").SetValue(item.Description);
        f->ExecSQL();
        // A false answer raises, and the catch below rolls back the two inserted rows.
        if (!d3::StoreFileInDB(db, item.Archive, form, 0))
            throw std::runtime_error("File " + item.Archive + " does not exists");
        db.Commit();
    } catch (const d3::EFirebirdError&) {
        // Firebird errors are caught first and rethrown unchanged, so the caller's
        // d3::IsNoRoomError still recognises them; any other std::exception is re-raised as
        // std::runtime_error with the same text.
        if (db.InTransaction()) db.Rollback();
        throw;  // the database's failure, as it is (no room to grow, among others)
    } catch (const std::exception& e) {
        if (db.InTransaction()) db.Rollback();
        throw std::runtime_error(e.what());
    }
    return true;
}

}  // namespace tool
