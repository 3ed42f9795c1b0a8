// The folder and application grids of the export page.
#include "DLExport.h"

#include <algorithm>

#include "GridColumns.h"
#include "LibExchange.h"
#include "LibOptions.h"
#include "d3Database.h"
#include "g3Serv.h"
#include "u3Convert.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace tool {

namespace {
// Fallback text for both grids of this file when the session's dictionary holds no entry under the
// key that InitGrid asks for.
constexpr const char* kEmptyText = "There are no items to show in this view";
}  // namespace

// ---------------------------------------------------------------- folders

namespace {
// Three image columns (the second shows the folder's kind) and the folder's name. The export
// page tells the widths first and then the image columns' type; the import page tells each
// column whole, the second one's type before its width.
const TGridColumn<> kExportFolderColumns[] = {
    {.Width = 2, .Late = {gpImageCellsNo}},
    {.Width = 4, .Late = {gpImageCellsNo}},
    {.Width = 1, .Late = {gpImageCellsNo}},
    {.Width = 30},
};
const TGridColumn<> kImportFolderColumns[] = {
    {.Width = 2, .Props = {gpImageCellsNo}},
    {.Props = {gpImageCellsNo, {"Width", 4}}},
    {.Width = 1, .Props = {gpImageCellsNo}},
    {.Width = 30},
};
}  // namespace

// The column arrays are namespace-scope constants, so the span returned here stays valid for as
// long as the program runs, however long a TFolderGridList keeps it.
std::span<const TGridColumn<>> ExportFolderColumns() {
    return kExportFolderColumns;
}

std::span<const TGridColumn<>> ImportFolderColumns() {
    return kImportFolderColumns;
}

// Sends the grid's setup in a fixed order: row selection off, then the page's columns, then the
// row count and a redraw of the sizes, and only then the empty text and the empty flag, before
// asking for the data.
void TFolderGridList::InitGrid() {
    g3::TServerUser& s = Session();
    const std::string n = Table();
    s.SetOutput(n + ".RowSelect", false);
    ApplyGridColumns(s, n, FColumns);
    // An empty list still reports one row. For example, zero rows gives _RowCount 1 and
    // SetEmptyGrid(true) two lines below, so the grid shows the empty text instead of a row.
    s.SetOutput(n + "._RowCount", std::max(1, Rows.Count()));
    s.SetOutput(n + "._ReDrawSize", true);
    SetEmptyStr(s.DictionaryWord(FEmptyKey, kEmptyText));
    SetEmptyGrid(Rows.Count() == 0);
    RefreshData(0, -1);
}

// A row outside the list leaves text untouched. Otherwise the cell is the column-th ','-separated
// field of the row string: for ",Forms,,Drafts,3", column 1 gives "Forms", column 3 "Drafts" and
// column 4 "3".
void TFolderGridList::DrawCell(std::int32_t column, std::int32_t row, int&, int&, int&,
                               std::string& text) {
    if (row < 0 || row >= Rows.Count()) return;
    text = u3::GetField(Rows[row], column, ",");
}

// The dictionary numbers (1, 2, 3, 4, 8) are only the keys of the captions. The folder code that
// ListGridOnDLClick reads is the last field of each row: 0, 1, 3, 4, 5 and 6, which SetFolder maps
// to 'A', 'T', 'F', 'S', 'R' and 'C'.
void TFolderGridList::AddFolders(const std::string& unit, const std::string& allApplications) {
    g3::TServerUser& s = Session();
    const std::string templates = s.DictionaryWord(unit + ".FolderName.1", "Templates");
    const std::string drafts = s.DictionaryWord(unit + ".FolderName.2", "Drafts");
    const std::string toSign = s.DictionaryWord(unit + ".FolderName.3", "Ready to sign");
    const std::string toSend = s.DictionaryWord(unit + ".FolderName.4", "Ready to send");
    const std::string sent = s.DictionaryWord(unit + ".FolderName.8", "Sent");
    // The fields are: an empty image cell, the folder's kind, a second empty image cell, the
    // caption and the folder code. This matches the four columns plus the code field read at index
    // 4.
    Rows.Add(",AllApplications,," + allApplications + ",0");
    Rows.Add(",Templates,," + templates + ",1");
    Rows.Add(",Forms,," + drafts + ",3");
    Rows.Add(",Forms,," + toSign + ",4");
    Rows.Add(",Forms,," + toSend + ",5");
    Rows.Add(",Forms,," + sent + ",6");
}

// ---------------------------------------------------------------- applications

TSelectedGridList::TSelectedGridList(TExchangeSession& x) : TDGDataListServer(x.Session), FX(x) {}

namespace {
// A narrow column shows an image in its title: its caption is told as written and then once
// more as the image's name (without the extension), then its title type and alignment.
constexpr TGridProps kImageTitle{
    {{"Title.Caption", TGridValue::CaptionStem()}, {"Title.TitleType", "2"}, gpCentredNo}};
// The titles come from the constants (see ExportColumnTitles); the widths are told as text. A
// column's sort key is the field of the query that orders the rows.
const TGridColumn<const char*> kSelectedColumns[] = {
    {.Width = "1", .Props = kImageTitle, .Late = {gpImageCellsNo, gpVertCentredNo}},
    {.Width = "3", .SortKey = "LastSaved"},
    {.Width = "3", .Props = {gpShowWhole}, .SortKey = "RefNo"},
    {.Width = "8"},
    {.Width = "1", .Props = kImageTitle},
    {.Width = "1", .Props = kImageTitle},
    {.Width = "1", .Props = kImageTitle},
    {.Width = "3"},
    {.Width = "1", .Props = kImageTitle, .SortKey = "AttachCount"},
    {.Width = "5"},
};
}  // namespace

// Gives the query field for a grid column, or "" when the column is out of range or has no
// SortKey. Only columns 1, 2 and 8 sort: column 2 gives "RefNo", column 3 gives "". Sort relies on
// the empty result to reject a column.
std::string TSelectedGridList::SortColumnName(int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= std::size(kSelectedColumns)) return "";
    const char* key = kSelectedColumns[static_cast<std::size_t>(column)].SortKey;
    return key ? key : "";
}

// The base class sets up first; the titles, widths and sort keys applied here then override it.
// UpdateCount at the end sends the row count and the export buttons' state for the rows already
// loaded.
void TSelectedGridList::InitGrid() {
    TDGDataListServer::InitGrid();
    g3::TServerUser& s = Session();
    const std::string n = Table();
    SetEmptyStr(s.DictionaryWord("DLExport.EmptyStr", kEmptyText));
    s.SetOutput(n + ".DrawLines", false);
    s.SetOutput(n + ".TitleVisible", true);
    // "Checkmark" becomes field 0, so the constants' titles fill columns 1 to 9. One caption is
    // taken per entry of kSelectedColumns, ten in all.
    const std::string titles = "Checkmark|" + FX.ExportColumnTitles();
    std::vector<std::string> captions;
    for (std::size_t i = 0; i < std::size(kSelectedColumns); ++i)
        captions.push_back(u3::GetField(titles, static_cast<int>(i), "|"));
    ApplyGridColumns(s, n, kSelectedColumns, captions);
    s.SetOutput(n + "._ReDrawSize", true);
    UpdateCount();
}

// A linear scan over Checked; entries whose object is not a TFormIdObject never match.
bool TSelectedGridList::IsChecked(int formID) const {
    for (int i = 0; i < Checked.Count(); ++i) {
        auto* id = Checked.ObjectAs<TFormIdObject>(i);
        if (id && id->FormID == formID) return true;
    }
    return false;
}

void TSelectedGridList::DrawCell(std::int32_t column, std::int32_t row, int&, int&, int&,
                                 std::string& text) {
    if (row < 0 || row >= static_cast<std::int32_t>(FRows.size())) return;
    const TRow& r = FRows[static_cast<size_t>(row)];
    // Templates ('T') show no validity counts or attachment count: columns 4, 5, 6 and 8 are left
    // empty for them.
    const bool templ = r.AppStatus == "T";
    // proc is null when there are no options or no procedure matches the row's FormAppl and
    // FormTyp; columns 3 and 7 are then empty.
    TOptionsItem* proc = FX.Options ? FX.Options->FindProcedure(r.FormAppl, r.FormTyp) : nullptr;
    switch (column) {
        case 0:
            // The check column is an image column, so its text is one of these two words rather
            // than a caption.
            text = IsChecked(r.FormID) ? "Checked" : "Unchecked";
            break;
        case 1:
            // LoadApplications stores 0 for a null LastSaved, so such a row shows an empty date
            // here instead of the date of day zero.
            text = r.LastSaved == 0 ? std::string() : u3::DateToStr(r.LastSaved);
            break;
        case 2:
            text = r.RefNo;
            break;
        case 3:
            // An empty description stays empty (a translation would mark it "_").
            text = proc && !proc->TemplateDescription.empty()
                       ? Session().TranslateWord(proc->TemplateDescription)
                       : std::string();
            break;
        case 4:
            text = templ ? "" : std::to_string(r.Red);
            break;
        case 5:
            text = templ ? "" : std::to_string(r.Yellow);
            break;
        case 6:
            text = templ ? "" : std::to_string(r.Green);
            break;
        case 7:
            text = proc ? proc->TemplateType : std::string();
            break;
        case 8:
            text = templ ? "" : std::to_string(r.AttachCount);
            break;
        case 9: {
            g3::TServerUser& s = Session();
            // The letters are the ones SetFolder and the query use. Any other status, including an
            // empty one, gives an empty cell.
            if (r.AppStatus == "T")
                text = s.DictionaryWord("DLExport.DrawCell.1", "Template");
            else if (r.AppStatus == "F")
                text = s.DictionaryWord("DLExport.DrawCell.2", "Draft");
            else if (r.AppStatus == "S")
                text = s.DictionaryWord("DLExport.DrawCell.3", "Ready to sign");
            else if (r.AppStatus == "R")
                text = s.DictionaryWord("DLExport.DrawCell.4", "Ready to send");
            else if (r.AppStatus == "C")
                text = s.DictionaryWord("DLExport.DrawCell.5", "Sent");
            else
                text.clear();
            break;
        }
        default:
            break;
    }
}

// Walks Checked backwards so that Delete(i) never shifts an entry not yet visited. An entry with
// no TFormIdObject is never "shown", so it is dropped as well.
void TSelectedGridList::KeepVisibleChecked() {
    for (int i = Checked.Count() - 1; i >= 0; --i) {
        auto* id = Checked.ObjectAs<TFormIdObject>(i);
        bool shown = false;
        for (const TRow& r : FRows)
            if (id && r.FormID == id->FormID) shown = true;
        if (!shown) Checked.Delete(i);
    }
}

// Backwards for the same reason as above. An entry without a form id is always dropped. For
// example, formIDs {7} keeps only the checks of form 7, whether or not it is on screen.
void TSelectedGridList::KeepChecked(const std::vector<int>& formIDs) {
    for (int i = Checked.Count() - 1; i >= 0; --i) {
        auto* id = Checked.ObjectAs<TFormIdObject>(i);
        if (!id || std::find(formIDs.begin(), formIDs.end(), id->FormID) == formIDs.end())
            Checked.Delete(i);
    }
}

// Works as a toggle over the visible rows only. If any of them is unchecked, each unchecked one is
// added, so there are no duplicates. If all are already checked, every check of each visible row
// is removed. Checks of rows not shown are left alone. For example, three rows with two checked
// gives three checked; pressing again gives none.
void TSelectedGridList::CheckAll() {
    bool anyUnchecked = false;
    for (const TRow& r : FRows)
        if (!IsChecked(r.FormID)) anyUnchecked = true;
    if (anyUnchecked) {
        for (const TRow& r : FRows)
            if (!IsChecked(r.FormID)) Checked.AddObject(r.RefNo, new TFormIdObject(r.FormID));
    } else {
        // The inner loop removes every entry carrying the row's FormID, not just the first one.
        for (const TRow& r : FRows)
            for (int i = Checked.Count() - 1; i >= 0; --i) {
                auto* id = Checked.ObjectAs<TFormIdObject>(i);
                if (id && id->FormID == r.FormID) Checked.Delete(i);
            }
    }
    UpdateCount();
    // Marks that the last change came from the title click; BrowseGridOnMouseDown clears the flag
    // on every press.
    CheckAllFlag = true;
}

// The base class's Sort runs first whatever the column. A title click on column 0 means check or
// uncheck all. A sortable column reloads the current folder in the new order. Any other column
// returns false and leaves SortColumn unchanged.
bool TSelectedGridList::Sort(std::int32_t column, char direction) {
    TDGDataListServer::Sort(column, direction);
    if (column == 0) {
        CheckAll();
        return true;
    }
    if (!SortColumnName(column).empty()) {
        SortColumn = column;
        // Only 'A' sorts ascending; every other direction character gives "DESC".
        SortDirection = direction == 'A' ? "ASC" : "DESC";
        LoadApplications(StatusLetter);
        UpdateCount();
        return true;
    }
    return false;
}

// Only the last two digits choose the folder: 104 gives 4, which is 'S'. A code outside the table
// keeps the previous StatusLetter, and the folder is still reloaded.
void TSelectedGridList::SetFolder(int code) {
    switch (code % 100) {
        case 0:
            StatusLetter = 'A';
            break;
        case 1:
            StatusLetter = 'T';
            break;
        case 3:
            StatusLetter = 'F';
            break;
        case 4:
            StatusLetter = 'S';
            break;
        case 5:
            StatusLetter = 'R';
            break;
        case 6:
            StatusLetter = 'C';
            break;
        default:
            break;
    }
    LoadApplications(StatusLetter);
    UpdateCount();
}

// Removes every check of the row's form if it has any; otherwise it adds one, keyed by the row's
// RefNo. A second call on the same row therefore undoes the first.
void TSelectedGridList::ToggleRow(std::int32_t row) {
    if (row < 0 || row >= static_cast<std::int32_t>(FRows.size())) return;
    const TRow& r = FRows[static_cast<size_t>(row)];
    bool removed = false;
    for (int i = Checked.Count() - 1; i >= 0; --i) {
        auto* id = Checked.ObjectAs<TFormIdObject>(i);
        if (id && id->FormID == r.FormID) {
            Checked.Delete(i);
            removed = true;
        }
    }
    if (!removed) Checked.AddObject(r.RefNo, new TFormIdObject(r.FormID));
    UpdateCount();
}

// The export button and the menu item depend on Checked as a whole, so checks kept for rows no
// longer shown still enable them.
void TSelectedGridList::UpdateCount() {
    g3::TServerUser& s = Session();
    SetEmptyGrid(FRowCount == 0);
    s.SetOutput(Table() + "._RowCount", std::max(1, FRowCount));
    RefreshData(0, -1);
    s.SetOutput("FormExport.spbExport.Enabled", Checked.Count() > 0);
    s.SetOutput("FormTools.mniExport2.Enabled", Checked.Count() > 0);
}

// Joins the form codes of the procedures that are present with ", ", skipping null entries, for
// example "101, 203". It gives "0" when there are none.
std::string TSelectedGridList::GetInstalledFormCodes() const {
    std::string codes;
    if (FX.Options)
        for (int i = 0; i < FX.Options->ProcedureCount(); ++i) {
            TOptionsItem* p = FX.Options->GetProcedure(i);
            if (!p) continue;
            if (!codes.empty()) codes += ", ";
            codes += std::to_string(p->FormCode());
        }
    return codes.empty() ? "0" : codes;
}

// FRows and FRowCount are cleared before the database check, so a session with no database shows
// an empty grid. c holds the shared FROM/WHERE tail, so the count and the row query see the same
// rows with the same parameters.
void TSelectedGridList::LoadApplications(char letter) {
    FRows.clear();
    FRowCount = 0;
    if (!FX.Db) return;
    d3::ParamList params;
    std::string c =
        " FROM PatAppl p, Forms f, EUsers e WHERE f.ApplSeqNo=p.ApplSeqNo AND f.UID=e.UID";
    // The folder restriction and its :UserID parameter apply only while rights are enabled and the
    // user is not 10001. Everyone else gets a single excluded folder instead.
    if (FX.Options && FX.Options->RightsEnabled && FX.UserID != 10001) {
        c += " AND    (f.FolderID IN (SELECT UID FROM UPerm WHERE UID_OBJ = 209 AND UID_OWNER = "
             ":UserID) OR f.FolderID IN (SELECT DISTINCT ui.UID FROM uinherit ui JOIN "
             "u_p_groups_parent(:UserID) folders ON folders.id_parent = ui.uidp) OR (f.FolderID "
             "= 50003) OR (f.FolderID = 50000))";
        params.emplace_back("UserID", FX.UserID);
    } else {
        c += " AND f.FolderID <> 50001";
    }
    // 'A' lists every status except 'B', 'A' and '0'. Any other letter is bound as a one-character
    // :Status parameter.
    if (letter == 'A') {
        c += " AND (NOT p.AppStatus IN ('B', 'A', '0'))";
    } else {
        c += " AND p.AppStatus = :Status";
        params.emplace_back("Status", std::string(1, letter));
    }
    // The installed form codes, each a parameter.
    std::string codes;
    // n counts only the procedures actually bound, so the names stay consecutive. Two procedures
    // give "(:Code0, :Code1)". With none, the literal 0 keeps the IN list valid.
    int n = 0;
    if (FX.Options)
        for (int i = 0; i < FX.Options->ProcedureCount(); ++i)
            if (TOptionsItem* p = FX.Options->GetProcedure(i)) {
                const std::string name = "Code" + std::to_string(n++);
                codes += (codes.empty() ? ":" : ", :") + name;
                params.emplace_back(name, p->FormCode());
            }
    if (codes.empty()) codes = "0";
    // The stored code is FormAppl*100 + FormTyp; FormAppl 3 with FormTyp 4 matches an installed
    // code of 304.
    c += " AND (p.FormAppl*100 + f.FormTyp IN (" + codes + ")) ";
    // Both bounds are truncated to the day and the end is moved to the next midnight, so the whole
    // end day counts. For example, 10 to 12 becomes 10 00:00 ≤ LASTSAVED ≤ 13 00:00.
    if (DateFilter) {
        c += " AND ((f.LASTSAVED >= :StartDate) AND (f.LASTSAVED <= :EndDate) )";
        params.emplace_back("StartDate", d3::DateTimeValue{u3::DateOf(StartDate)});
        params.emplace_back("EndDate", d3::DateTimeValue{u3::DateOf(EndDate) + 1});
    }
    // Every parameter collected above is bound by name to each statement; the count and the row
    // query share the same list.
    auto run = [&](const std::string& sql) {
        auto q = FX.Db->NewQuery();
        q->SetSQLText(sql);
        for (const auto& [name, value] : params) q->ParamByName(name).SetValue(value);
        q->Open();
        return q;
    };
    {
        auto q = run("SELECT Count(*)" + c);
        FRowCount = q->Eof() ? 0 : q->Fields(0).AsInteger();
    }
    // With the defaults (column 1, "ASC") this gives " ORDER BY LastSaved ASC". Column 8
    // descending gives " ORDER BY AttachCount DESC, RefNo".
    std::string order = " ORDER BY " + SortColumnName(SortColumn) + " " + SortDirection;
    if (SortColumn != 1) order += ", RefNo";
    // Kept so LastStatement() can return the exact text of the last load.
    FLastStatement =
        "SELECT f.*, p.LicNo, p.RefNo, p.FormAppl, p.ApplSeqNo, p.AppStatus, e.UName" + c + order;
    auto q = run(FLastStatement);
    for (; !q->Eof(); q->Next()) {
        TRow r;
        r.FormID = q->FieldByName("FormID").AsInteger();
        r.RefNo = q->FieldByName("RefNo").AsString();
        // A null LastSaved is stored as 0, which DrawCell shows as an empty date.
        r.LastSaved =
            q->FieldByName("LastSaved").IsNull() ? 0 : q->FieldByName("LastSaved").AsDateTime();
        r.FormAppl = q->FieldByName("FormAppl").AsInteger();
        r.FormTyp = q->FieldByName("FormTyp").AsInteger();
        r.Red = q->FieldByName("RedValidCount").AsInteger();
        r.Yellow = q->FieldByName("YellowValidCount").AsInteger();
        r.Green = q->FieldByName("GreenValidCount").AsInteger();
        r.AttachCount = q->FieldByName("AttachCount").AsInteger();
        r.AppStatus = q->FieldByName("AppStatus").AsString();
        FRows.push_back(std::move(r));
    }
    FRowCount = static_cast<std::int32_t>(FRows.size());
}

}  // namespace tool
