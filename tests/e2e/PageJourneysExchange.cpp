// Journeys through the export, import, settings and designated-states pages of the main window.
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "DLExport.h"
#include "FM3ExportsXml.h"
#include "FrmLiveUpdate.h"
#include "GUIUser.h"
#include "LibExchange.h"
#include "LibImport.h"
#include "PageJourneys.h"
#include "TestSupport.h"
#include "d3Ezf.h"
#include "d3FileStore.h"
#include "e3CheckLists.h"
#include "e3ClientForm.h"
#include "e3DLDrawGrid.h"
#include "e3Edit.h"
#include "e3SpeedButton.h"
#include "e3TreeView.h"
#include "g3Client.h"
#include "u3StrLib.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace fs = std::filesystem;

namespace e3::journeys {

namespace {

const char* const kReference = "DS-2026-0021";
const char* const kArchive = "DS_2026_0021.zip";
const int kClientsNZ = 50101;

vcl::TControl* Control(vcl::TComponent& root, const std::string& name) {
    return vcl::As<vcl::TControl>(tour::Find(&root, name));
}

e3::Te3_SpeedButton* Button(vcl::TComponent& root, const std::string& name) {
    return vcl::As<e3::Te3_SpeedButton>(tour::Find(&root, name));
}

std::string EditText(vcl::TComponent& root, const std::string& name) {
    auto* e = vcl::As<e3::Te3CustomEdit>(tour::Find(&root, name));
    return e ? e->Text() : std::string("<missing>");
}

// Types into an edit and leaves it with Tab, as the administrator does.
void TypeAndLeave(vcl::TCustomForm& main, const std::string& edit, const std::string& text) {
    auto* c = Control(main, edit);
    ASSERT_NE(c, nullptr) << edit;
    tour::Type(c, text);
    tour::PressKey(main, Qt::Key_Tab, Qt::NoModifier);
}

// A key pressed and released on a control, which has the keyboard focus (through the runner's
// input: Qt events, or the X server).
void KeyOn(vcl::TControl* c, int key) {
    if (!c->Peer()->hasFocus()) c->Peer()->setFocus();
    tour::Input().Key(c->Peer()->window(), key, Qt::NoModifier);
    tour::Settle();
}

// The item of a state code in the designated-states list; -1 when none.
int StateItem(e3::Te3CustomCheckScrollBox* list, const std::string& code) {
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items()[static_cast<size_t>(i)].rfind(code + " ", 0) == 0) return i;
    return -1;
}

bool StateChecked(e3::Te3CustomCheckScrollBox* list, int item) {
    return list->ItemBox(item) && list->ItemBox(item)->Checked();
}

int FormIdOf(const std::string& reference, int notThis) {
    auto q = tool::Session()->Connection().NewQuery();
    q->SetSQLText(
        "SELECT f.FORMID FROM FORMS f JOIN PATAPPL p ON p.APPLSEQNO = f.APPLSEQNO WHERE "
        "p.REFNO = :REF AND f.FORMID <> :NOTTHIS");
    q->ParamByName("REF").SetValue(d3::Value(reference));
    q->ParamByName("NOTTHIS").SetValue(d3::Value(notThis));
    q->Open();
    return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

// The stored files of a form: plain name -> bytes.
std::map<std::string, std::string> StoredFiles(int formID, const std::string& scratch) {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    d3::ExtractAllFilesFromDB(tool::Session()->Connection(), scratch + "/", formID);
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(scratch))
        files[e.path().filename().string()] = testsupport::ReadAll(e.path().string());
    return files;
}

// Every column of a form's PatAppl and Forms rows: name -> text.
std::map<std::string, std::string> Columns(int formID) {
    auto q = tool::Session()->Connection().NewQuery();
    q->SetSQLText(
        "SELECT p.*, f.* FROM PATAPPL p JOIN FORMS f ON f.APPLSEQNO = p.APPLSEQNO "
        "WHERE f.FORMID = :ID");
    q->ParamByName("ID").SetValue(d3::Value(formID));
    q->Open();
    std::map<std::string, std::string> row;
    if (q->Eof()) return row;
    for (int i = 0; i < q->FieldCount(); ++i)
        row[q->Fields(i).FieldName] = q->Fields(i).IsNull() ? "<null>" : q->Fields(i).AsString();
    return row;
}

// An imported application is the one archived: new keys, the importing user, the import
// folder (templates: the templates' folder), and a form neither sent nor a template back as a
// draft to be validated again; every other column as it was.
void ExpectImportedAsItWas(std::map<std::string, std::string> was,
                           std::map<std::string, std::string> now, int importedBy,
                           const std::string& reference) {
    ASSERT_FALSE(now.empty()) << reference;
    const std::string status = was["APPSTATUS"];
    const bool kept = status == "C" || status == "T";
    EXPECT_EQ(now["APPSTATUS"], kept ? status : "F") << reference;
    EXPECT_EQ(now["REDVALIDCOUNT"], kept ? was["REDVALIDCOUNT"] : "1") << reference;
    EXPECT_EQ(now["FOLDERID"], std::to_string(status == "T" ? 50000 : kClientsNZ)) << reference;
    EXPECT_EQ(now["UID"], std::to_string(importedBy)) << reference;
    for (const char* decided :
         {"APPLSEQNO", "APPLSEQNO_1", "FORMID", "APPSTATUS", "FOLDERID", "REDVALIDCOUNT", "UID"})
        was.erase(decided), now.erase(decided);
    EXPECT_EQ(now, was) << reference;
}

// Removes applications as archiving does (rows and stored files).
void RemoveApplications(const std::vector<int>& forms) {
    d3::TLocalDataSet& db = tool::Session()->Connection();
    db.StartTransaction();
    for (int form : forms) d3::DeleteForm(db, form);
    db.Commit();
}

// A grid's column as one line (for failure messages).
std::string GridColumn(vcl::TControl* grid, int column) {
    auto* g = vcl::As<e3::Te3CustomDLDrawGrid>(grid);
    if (!g) return "<no grid>";
    std::string out = std::to_string(g->RowCountCmd()) + " rows:";
    for (int row = 0; row < g->RowCountCmd(); ++row)
        out += " [" + GridCell(grid, column, row) + "]";
    return out;
}

// A message's text with its line breaks as "\n".
std::string Lines(const std::string& text) {
    return u3::ReplaceAll(text, "\r\n", "\n");
}

// The messages an export shows: the overwrite question only when one of its archives is
// there already, then the end message.
size_t ExportMessageCount(const std::vector<std::string>& archives) {
    for (const auto& zip : archives)
        if (fs::exists(zip)) return 2;
    return 1;
}

// The message of an import of these applications (in import order) that all came in: each
// named once, and each that was ready to sign or to send said to be a draft again.
std::string ImportedMessage(const std::vector<std::string>& references,
                            const std::map<std::string, std::string>& statuses) {
    std::string text = "Import complete";
    for (const auto& reference : references) {
        const std::string status = statuses.count(reference) ? statuses.at(reference) : "";
        if (status == "S" || status == "R")
            text += "\nThe application " + reference + " was imported as a draft (it was \"" +
                    (status == "S" ? "Ready to sign" : "Ready to send") +
                    "\"): it must be validated again.";
        else
            text += "\nThe application " + reference + " was imported.";
    }
    return text;
}

// The archive of an application in the export folder: its reference made an identifier.
std::string ArchiveOf(const std::string& reference) {
    return u3::IncludeSlash(tool::Session()->Exchange().Settings.ExportDirectory) +
           u3::ToIdentifier(reference) + ".zip";
}

// The archive holds the application: the package its procedure filed (header, package data and
// a request naming the reference), or, for a procedure that files no packages, its database
// file and its description naming the reference.
void CheckArchive(const std::string& zip, const std::string& reference) {
    ASSERT_TRUE(fs::is_regular_file(zip)) << zip;
    u3::TZipReader reader(zip);
    for (const auto& e : reader.Entries())
        EXPECT_EQ(e.Name.find_first_of("/\\"), std::string::npos) << e.Name;
    if (reader.Contains("pkgheader.xml")) {
        EXPECT_TRUE(reader.Contains("package-data.xml")) << zip;
        EXPECT_TRUE(reader.Contains("internal.xml")) << zip;
        // Its rows and stored files travel beside the package.
        EXPECT_TRUE(reader.Contains("Form.ezf")) << zip;
        bool named = false;
        for (const auto& e : reader.Entries()) {
            std::string text;
            if (reader.Read(e.Name, text, 1 << 20) &&
                text.find("<file-reference-id>" + reference + "<") != std::string::npos)
                named = true;
        }
        EXPECT_TRUE(named) << zip << " names no request of " << reference;
        return;
    }
    EXPECT_TRUE(reader.Contains("Form.ezf")) << zip;
    std::string meta;
    EXPECT_TRUE(reader.Read("Form.210", meta, 1 << 20)) << zip;
    EXPECT_NE(meta.find("Ref=\"" + reference + "\""), std::string::npos) << meta;
}

// The mouse pointer a window shows ("crHourGlass", "crDefault", ...).
std::string PointerOf(vcl::TControl& window) {
    return vcl::CursorToIdent(std::stoll(vcl::GetPropText(window, "Cursor")));
}

// A row other than `row` (for making another row current first).
int OtherRow(vcl::TControl* grid, int row) {
    auto* g = vcl::As<e3::Te3CustomDLDrawGrid>(grid);
    const int rows = g ? g->RowCountCmd() : 0;
    return row + 1 < rows ? row + 1 : row - 1;
}

}  // namespace

std::string ExportJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                          const TShots& shots) {
    ShowPage(main, 2);
    shots.Save(main, "export-1-list");
    // The export list sits inside the export page, filling it.
    auto* page = vcl::As<vcl::TWinControl>(e3::Client()->Frames().Find("FormExport"));
    auto* list = vcl::As<e3::Te3_ClientForm>(e3::Client()->Frames().Find("FMFrmExportsXml"));
    EXPECT_NE(page, nullptr);
    EXPECT_NE(list, nullptr);
    if (!page || !list) return {};
    EXPECT_EQ(list->Parent(), page);
    EXPECT_FALSE(list->Peer()->isWindow());
    EXPECT_TRUE(list->Peer()->isVisible());
    EXPECT_EQ(list->Width(), page->ClientWidth());
    auto* folders = Control(main, "ListGrid");
    auto* browse = Control(main, "BrowseGrid");
    auto* exportButton = Button(main, "spbExport");
    EXPECT_TRUE(folders && browse && exportButton);
    if (!folders || !browse || !exportButton) return {};
    EXPECT_TRUE(browse->Peer()->isVisible());
    EXPECT_EQ(browse->Peer()->window(), main.Peer());
    EXPECT_EQ(GridCell(folders, 3, 0), "Todas as peti\u00e7\u00f5es");
    EXPECT_EQ(vcl::As<e3::Te3CustomDLDrawGrid>(browse)->RowCountCmd(), 9);
    const int row = FindGridRow(browse, 2, kReference);
    EXPECT_GE(row, 0);
    if (row < 0) return {};
    EXPECT_EQ(GridCell(browse, 0, row), "Unchecked");
    EXPECT_FALSE(exportButton->Enabled());

    // Another row made current (a click on its date): the main window's Space key checks and
    // unchecks the current row.
    auto& selected = *tool::Session()->Exchange().Selected;
    const int other = OtherRow(browse, row);
    const int formID = FormIdOf(kReference, 0);
    const int otherID = FormIdOf(GridCell(browse, 2, other), 0);
    EXPECT_NE(otherID, 0) << GridCell(browse, 2, other);
    if (otherID == 0) return {};
    ClickGridCell(browse, 1, other);
    tour::PressKey(main, Qt::Key_Space, Qt::NoModifier);  // acts on the key's release
    EXPECT_TRUE(WaitUntil([&] { return selected.IsChecked(otherID); }))
        << demo.SessionLogFrom("FormTools_OnKeyUp");
    tour::PressKey(main, Qt::Key_Space, Qt::NoModifier);
    EXPECT_TRUE(WaitUntil([&] { return !selected.IsChecked(otherID); }));
    // A click on the check box of the application's row, which is not the current row, checks
    // that application and no other; the export button follows.
    ClickGridCell(browse, 0, row);
    EXPECT_TRUE(selected.IsChecked(formID))
        << demo.SessionLogFrom("FormExportsXml_BrowseGrid_OnMouseDown");
    EXPECT_FALSE(selected.IsChecked(otherID));
    EXPECT_EQ(selected.Checked.Count(), 1);
    EXPECT_EQ(GridCell(browse, 0, row), "Checked");
    EXPECT_EQ(GridCell(browse, 0, other), "Unchecked");
    EXPECT_TRUE(exportButton->Enabled());
    shots.Save(main, "export-2-checked");

    // "Yes" to the overwrite question (asked only when the archive is there already); the
    // progress dialog runs; "Export complete".
    const std::string zip = demo.Root() + "/export/" + kArchive;
    const size_t asked = d.Messages.size(), shown = ExportMessageCount({zip});
    tour::Click(exportButton);
    EXPECT_EQ(d.Messages.size(), asked + shown);
    if (d.Messages.size() != asked + shown) return {};
    if (shown == 2) EXPECT_EQ(d.Messages[asked].Title, "Question");
    EXPECT_EQ(d.Messages.back().Text, "Export complete");
    EXPECT_TRUE(fs::exists(zip));
    if (!fs::exists(zip)) return {};
    CheckArchive(zip, kReference);
    u3::TZipReader reader(zip);
    std::string meta;
    EXPECT_TRUE(reader.Read("Form.210", meta, 1 << 20));
    EXPECT_NE(meta.find("Localize=\"3\""), std::string::npos) << meta;
    EXPECT_NE(meta.find("AppStatus=\"R\""), std::string::npos) << meta;
    // The export leaves the application in the database and clears the check marks.
    EXPECT_EQ(FormIdOf(kReference, 0), formID);
    EXPECT_EQ(selected.Checked.Count(), 0);
    shots.Save(main, "export-3-done");
    return zip;
}

std::vector<std::string> ExportApplicationsJourney(vcl::TCustomForm& main, TDemoInstallation& demo,
                                                   tour::TScriptedDriver& d, const TShots& shots,
                                                   const std::vector<std::string>& references) {
    ShowPage(main, 2);
    auto* browse = Control(main, "BrowseGrid");
    auto* exportButton = Button(main, "spbExport");
    EXPECT_TRUE(browse && exportButton);
    if (!browse || !exportButton) return {};
    auto& selected = *tool::Session()->Exchange().Selected;
    // One click on each application's check box, one row after the other (none of them the
    // current row when it is pressed, but for the first when it is the first row).
    for (const auto& reference : references) {
        const int row = FindGridRow(browse, 2, reference);
        EXPECT_GE(row, 0) << reference << " not among: " << GridColumn(browse, 2);
        if (row < 0) return {};
        ClickGridCell(browse, 0, row);
        EXPECT_TRUE(selected.IsChecked(FormIdOf(reference, 0)))
            << reference << demo.SessionLogFrom("FormExportsXml_BrowseGrid_OnMouseDown");
        EXPECT_EQ(GridCell(browse, 0, row), "Checked") << reference;
    }
    EXPECT_EQ(selected.Checked.Count(), static_cast<int>(references.size()));
    shots.Save(main, "export-4-several-checked");

    // The progress dialog, once it shows during the export (its steps let events run); the
    // window waits for the export under the busy pointer.
    bool progressShown = false;
    std::string pointer;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* gauge = vcl::As<vcl::TControl>(tour::Find(&main, "FormGauge"));
        if (progressShown || !gauge || !gauge->Peer() || !gauge->Peer()->isVisible()) return;
        progressShown = true;
        pointer = PointerOf(main);
        shots.Save(*gauge, "export-5-progress");
    });
    watch.start();
    std::vector<std::string> targets;
    for (const auto& reference : references) targets.push_back(ArchiveOf(reference));
    const size_t asked = d.Messages.size(), shown = ExportMessageCount(targets);
    ClickBusy(exportButton, "the applications are exported");
    watch.stop();
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(pointer, "crHourGlass");
    EXPECT_EQ(PointerOf(main), "crDefault");
    EXPECT_EQ(d.Messages.size(), asked + shown);
    if (d.Messages.size() != asked + shown) return {};
    EXPECT_EQ(d.Messages.back().Text, "Export complete");
    std::vector<std::string> zips;
    for (const auto& reference : references) {
        zips.push_back(ArchiveOf(reference));
        CheckArchive(zips.back(), reference);
        // Exported, not archived: the application stays.
        EXPECT_NE(FormIdOf(reference, 0), 0) << reference;
    }
    EXPECT_EQ(selected.Checked.Count(), 0);
    shots.Save(main, "export-6-several-done");
    return zips;
}

void ArchiveJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                    const TShots& shots, const std::string& reference) {
    tool::TExchangeSession& x = tool::Session()->Exchange();
    const std::string exportDir = x.Settings.ExportDirectory;
    const int formID = FormIdOf(reference, 0);
    ASSERT_NE(formID, 0) << reference;
    const std::string scratch = demo.Root() + "/data/temp/journey-archive";
    const auto files = StoredFiles(formID, scratch);
    ASSERT_FALSE(files.empty());
    // Checks the application for export with "Delete items after archiving" and exports it;
    // the second message is the export's result.
    auto archive = [&](const std::string& shot) -> std::string {
        ShowPage(main, 2);
        auto* browse = Control(main, "BrowseGrid");
        auto* exportButton = Button(main, "spbExport");
        auto* deleteAfter = Control(main, "CheckBox");
        if (!browse || !exportButton || !deleteAfter) return "<no export list>";
        // The check box sits above the folder list, left of the date filter.
        auto* filter = Control(main, "chbEnableFilter");
        auto* folders = Control(main, "ListGrid");
        if (filter && folders) {
            const auto x = [&](vcl::TControl* c) {
                return c->Peer()->mapTo(main.Peer(), QPoint()).x();
            };
            EXPECT_LT(x(deleteAfter) + deleteAfter->Width(), x(filter));
            EXPECT_LE(x(deleteAfter) + deleteAfter->Width(), x(folders) + folders->Width());
        }
        if (vcl::GetPropText(*deleteAfter, "Checked") != "True") tour::Click(deleteAfter);
        EXPECT_EQ(vcl::GetPropText(*deleteAfter, "Checked"), "True");
        const int row = FindGridRow(browse, 2, reference);
        if (row < 0) return "<" + reference + " not listed>";
        // Another row current (a click on its date), then the application's check box: only
        // the application pressed may be archived and deleted.
        ClickGridCell(browse, 1, OtherRow(browse, row));
        // An application whose export failed stays checked for the next try.
        if (!x.Selected->IsChecked(formID)) ClickGridCell(browse, 0, row);
        EXPECT_TRUE(x.Selected->IsChecked(formID));
        EXPECT_EQ(x.Selected->Checked.Count(), 1);
        shots.Save(main, shot);
        const size_t asked = d.Messages.size(),
                     shown = ExportMessageCount({x.Settings.ExportDirectory +
                                                 u3::ExtractFileName(ArchiveOf(reference))});
        tour::Click(exportButton);
        if (d.Messages.size() != asked + shown)
            return "<" + std::to_string(d.Messages.size() - asked) + " messages>";
        return Lines(d.Messages.back().Text);
    };

    // The export folder typed as a folder below a file: the archive is written and verified
    // but cannot be put in place, so the application stays, with all its files.
    const std::string file = demo.Root() + "/data/not-a-folder";
    testsupport::WriteAll(file, "a file");
    ShowPage(main, 8);
    TypeAndLeave(main, "edtExportDirectory", file + "/export");
    ASSERT_EQ(x.Settings.ExportDirectory, file + "/export/");
    // The message names the archive and why it could not be put there.
    EXPECT_EQ(archive("archive-1-checked"),
              "Export complete with error(s).\n" + u3::ExtractFileName(ArchiveOf(reference)) +
                  ": Cannot create file " + file + "/export/" +
                  u3::ExtractFileName(ArchiveOf(reference)) + ": Not a directory");
    ASSERT_EQ(x.Export->Selection.size(), 1u);
    EXPECT_FALSE(x.Export->Selection[0].Confirmed);
    EXPECT_TRUE(x.Export->Deleted.empty());
    EXPECT_EQ(FormIdOf(reference, 0), formID);
    EXPECT_EQ(StoredFiles(formID, scratch), files);
    EXPECT_TRUE(x.Selected->IsChecked(formID));
    shots.Save(main, "archive-2-not-in-place");

    // Back to the export folder: the archive is written, read back and put in place; only then
    // is the application deleted, with its files.
    ShowPage(main, 8);
    TypeAndLeave(main, "edtExportDirectory", exportDir);
    ASSERT_EQ(x.Settings.ExportDirectory, exportDir);
    const std::string zip = ArchiveOf(reference);
    std::error_code ec;
    fs::remove(zip, ec);
    EXPECT_EQ(archive("archive-3-checked-again"), "Export complete");
    ASSERT_EQ(x.Export->Selection.size(), 1u);
    EXPECT_TRUE(x.Export->Selection[0].Verified);
    EXPECT_TRUE(x.Export->Selection[0].Confirmed);
    EXPECT_EQ(x.Export->Deleted, std::vector<int>{formID});
    CheckArchive(zip, reference);
    EXPECT_EQ(FormIdOf(reference, 0), 0);
    EXPECT_TRUE(StoredFiles(formID, scratch).empty());
    fs::remove_all(scratch);
    fs::remove(file);
    // The list no longer shows it.
    EXPECT_EQ(FindGridRow(Control(main, "BrowseGrid"), 2, reference), -1);
    shots.Save(main, "archive-4-deleted");
    tour::Click(Control(main, "CheckBox"));
}

void ImportSettingsJourney(vcl::TCustomForm& main, TDemoInstallation& demo,
                           tour::TScriptedDriver& d, const TShots& shots) {
    ShowPage(main, 8);
    const std::string conf = demo.Root() + "/config/e3admin.conf";
    // The folder dialog: down the tree to "Clients N-Z" with the keys, then OK.
    bool chosen = false;
    d.Scripts["FMFrmFolders"] = [&](vcl::TCustomForm& dialog) {
        auto* tree = vcl::As<e3::Te3CustomTreeView>(tour::Find(&dialog, "tvMove"));
        ASSERT_NE(tree, nullptr);
        shots.Save(dialog, "settings-2-folders");
        KeyOn(tree, Qt::Key_Right);  // opens the default folder
        for (int i = 0; i < 6 && !(tree->Selected() && tree->Selected()->ID == kClientsNZ); ++i)
            KeyOn(tree, Qt::Key_Down);
        ASSERT_NE(tree->Selected(), nullptr);
        EXPECT_EQ(tree->Selected()->Text, "Clients N-Z");
        chosen = true;
        tour::Click(Control(dialog, "btnOK"));
    };
    tour::Click(Control(main, "sbtnImportDestFolder"));
    EXPECT_TRUE(chosen) << demo.SessionLogFrom("FormSettings_sbtnImportDestFolder_OnClick");
    EXPECT_EQ(u3::ReadIniInteger(conf, "Location", "ImportDestFolderID", 0), kClientsNZ);
    EXPECT_NE(EditText(main, "edtImportDestFolder").find("Clients N-Z"), std::string::npos)
        << EditText(main, "edtImportDestFolder");
    // The export folder becomes the import folder, typed without its trailing slash.
    TypeAndLeave(main, "edtImportDirectory", demo.Root() + "/export");
    EXPECT_EQ(u3::ReadIniString(conf, "Location", "Import", ""), demo.Root() + "/export/")
        << demo.SessionLogFrom("FormSettings_edtImportDirectory");
    shots.Save(main, "settings-1-import-folders");
}

void ImportJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                   const TShots& shots) {
    ImportOneJourney(main, demo, d, shots, kReference, 1);
}

void ImportOneJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                      const TShots& shots, const std::string& reference, size_t archivesListed) {
    const int original = FormIdOf(reference, 0);
    ASSERT_NE(original, 0);
    ShowPage(main, 3);
    auto* archives = Control(main, "grdImportBrowse");
    auto* import = Button(main, "spbImport");
    ASSERT_TRUE(archives && import);
    const auto& listed = tool::Session()->Exchange().ImportForms->Items;
    ASSERT_EQ(listed.size(), archivesListed);
    // Every listed archive comes checked. A click on the reference's row (the first press after
    // the folder choice only ends its check-all), then the others than the reference's are
    // unchecked, each with a click on its check box (column 2 holds the reference).
    const int wanted = FindGridRow(archives, 2, reference);
    ASSERT_GE(wanted, 0) << reference << " is not listed";
    ClickGridCell(archives, 2, wanted);
    const int rows = vcl::As<e3::Te3CustomDLDrawGrid>(archives)->RowCountCmd();
    for (int row = 0; row < rows; ++row) {
        if (row == wanted) continue;
        ClickGridCell(archives, 0, row);
        EXPECT_EQ(GridCell(archives, 0, row), "Unchecked") << GridCell(archives, 2, row);
    }
    EXPECT_EQ(GridCell(archives, 0, wanted), "Checked");
    EXPECT_EQ(tool::Session()->Exchange().ImportForms->Checked.Count(), 1);
    // The status bar names the import folder the settings page chose.
    auto* status = Control(main, "lblStatusItems");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->Caption(), demo.Root() + "/export/");
    EXPECT_TRUE(import->Enabled());
    shots.Save(main, "import-1-listed");

    const auto was = Columns(original);
    const std::string scratch = demo.Root() + "/data/temp/journey";
    const auto before = StoredFiles(original, scratch + "-a");
    EXPECT_EQ(before.size(), 2u);

    // The application is still in the database: it is not added a second time, the message
    // says why and its row is no longer checked.
    size_t asked = d.Messages.size();
    tour::Click(import);
    ASSERT_EQ(d.Messages.size(), asked + 1);
    EXPECT_EQ(d.Messages.back().Text,
              "The application " + reference + " is already in the database; it was not imported.");
    EXPECT_EQ(FormIdOf(reference, original), 0);
    EXPECT_EQ(GridCell(archives, 0, wanted), "Unchecked");
    EXPECT_EQ(tool::Session()->Exchange().ImportForms->Checked.Count(), 0);
    EXPECT_FALSE(import->Enabled());
    shots.Save(main, "import-2-exists");

    // Once archived (gone from the database) it is imported, as it was.
    RemoveApplications({original});
    ASSERT_EQ(FormIdOf(reference, 0), 0);
    ClickGridCell(archives, 0, wanted);
    EXPECT_EQ(GridCell(archives, 0, wanted), "Checked");
    asked = d.Messages.size();
    tour::Click(import);
    ASSERT_EQ(d.Messages.size(), asked + 1);
    // It is named, and so is its return as a draft to be validated again.
    EXPECT_EQ(Lines(d.Messages.back().Text),
              ImportedMessage({reference}, {{reference, was.at("APPSTATUS")}}));
    EXPECT_EQ(GridCell(archives, 0, wanted), "Checked");
    shots.Save(main, "import-3-done");
    const int copy = FormIdOf(reference, 0);
    ASSERT_NE(copy, 0);
    ExpectImportedAsItWas(was, Columns(copy), tool::Session()->Exchange().UserID, reference);
    EXPECT_EQ(Columns(copy)["APPSTATUS"], "F");
    EXPECT_EQ(StoredFiles(copy, scratch + "-b"), before);
    fs::remove_all(scratch + "-a");
    fs::remove_all(scratch + "-b");
    // Back on the settings page, the chosen folder is still the one shown.
    ShowPage(main, 8);
    EXPECT_NE(EditText(main, "edtImportDestFolder").find("Clients N-Z"), std::string::npos)
        << EditText(main, "edtImportDestFolder");
}

void ImportAllJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                      const TShots& shots, const std::vector<std::string>& references) {
    const std::string scratch = demo.Root() + "/data/temp/journey-all";
    std::map<std::string, int> originals;
    std::map<std::string, std::map<std::string, std::string>> rows, files;
    for (const auto& reference : references) {
        originals[reference] = FormIdOf(reference, 0);
        ASSERT_NE(originals[reference], 0) << reference;
        rows[reference] = Columns(originals[reference]);
        files[reference] = StoredFiles(originals[reference], scratch + "-a");
    }
    // Archived: the applications are gone from the database, their archives remain.
    std::vector<int> forms;
    for (const auto& [reference, form] : originals) forms.push_back(form);
    RemoveApplications(forms);
    ShowPage(main, 3);
    auto* archives = Control(main, "grdImportBrowse");
    auto* import = Button(main, "spbImport");
    ASSERT_TRUE(archives && import);
    tool::TExchangeSession& x = tool::Session()->Exchange();
    ASSERT_EQ(x.ImportForms->Items.size(), references.size()) << GridColumn(archives, 2);
    for (const auto& reference : references) {
        const int row = FindGridRow(archives, 2, reference);
        EXPECT_GE(row, 0) << reference << " not among: " << GridColumn(archives, 2);
        if (row >= 0) EXPECT_EQ(GridCell(archives, 0, row), "Checked") << reference;
    }
    EXPECT_EQ(x.ImportForms->Checked.Count(), static_cast<int>(references.size()));
    shots.Save(main, "import-all-1-listed");
    const size_t asked = d.Messages.size();
    std::vector<std::string> order;
    for (int i = 0; i < x.ImportForms->Checked.Count(); ++i)
        if (auto* item = x.ImportForms->Checked.ObjectAs<tool::TImportFormListItem>(i))
            order.push_back(item->Reference);
    std::map<std::string, std::string> statuses;
    for (const auto& [reference, columns] : rows) statuses[reference] = columns.at("APPSTATUS");
    tour::Click(import);
    ASSERT_EQ(d.Messages.size(), asked + 1);
    EXPECT_EQ(Lines(d.Messages.back().Text), ImportedMessage(order, statuses));
    shots.Save(main, "import-all-2-done");

    // Each application comes back whole: every column and every stored file (a package
    // procedure's stored package and receipts as well).
    for (const auto& reference : references) {
        const int copy = FormIdOf(reference, 0);
        EXPECT_NE(copy, 0) << reference << " was not imported";
        if (copy == 0) continue;
        ExpectImportedAsItWas(rows[reference], Columns(copy), x.UserID, reference);
        EXPECT_EQ(StoredFiles(copy, scratch + "-b"), files[reference]) << reference;
    }
    fs::remove_all(scratch + "-a");
    fs::remove_all(scratch + "-b");
}

void SettingsJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver&,
                     const TShots& shots) {
    const std::string suite = demo.Root() + "/suite/suite.ini";
    ShowPage(main, 8);
    TypeAndLeave(main, "edtProxyServer", "proxy.cobaltrine.example");
    TypeAndLeave(main, "edtProxyPort", "3128");
    TypeAndLeave(main, "edtCheckDays", "14");
    TypeAndLeave(main, "edtEMailServer", "smtp.cobaltrine.example");
    EXPECT_EQ(u3::ReadIniString(suite, "General", "ProxyServer", ""), "proxy.cobaltrine.example");
    EXPECT_EQ(u3::ReadIniString(suite, "General", "ProxyPort", ""), "3128");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "Days", ""), "14");
    EXPECT_EQ(u3::ReadIniString(suite, "Live Update", "EMailServer", ""),
              "smtp.cobaltrine.example");
    shots.Save(main, "settings-3-typed");

    // Designated states: two checked; leaving the page keeps them, with "BR" always.
    ShowPage(main, 7);
    auto* states = vcl::As<e3::Te3CustomCheckScrollBox>(tour::Find(&main, "csbStates"));
    ASSERT_NE(states, nullptr);
    ASSERT_GT(states->Count(), 10);
    const int at = StateItem(states, "AT");
    const int pt = StateItem(states, "PT");
    ASSERT_TRUE(at >= 0 && pt >= 0);
    // A click on each one's check box.
    for (int item : {at, pt})
        tour::ClickAt(states->ItemBox(item), 7, states->ItemBox(item)->Height() / 2);
    EXPECT_TRUE(StateChecked(states, at));
    EXPECT_TRUE(StateChecked(states, pt));
    shots.Save(main, "states-1-checked");
    ShowPage(main, 8);
    u3::TIniFile ini(suite);
    u3::TStringList section;
    ini.ReadSection("Countries", section);
    std::vector<std::string> keys;
    for (int i = 0; i < section.Count(); ++i) keys.push_back(section[i]);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"AT", "BR", "PT"}));
}

void SettingsReadBackJourney(vcl::TCustomForm& main, TDemoInstallation&, tour::TScriptedDriver&,
                             const TShots& shots) {
    ShowPage(main, 8);
    EXPECT_EQ(EditText(main, "edtProxyServer"), "proxy.cobaltrine.example");
    EXPECT_EQ(EditText(main, "edtProxyPort"), "3128");
    EXPECT_EQ(EditText(main, "edtCheckDays"), "14");
    EXPECT_EQ(EditText(main, "edtEMailServer"), "smtp.cobaltrine.example");
    shots.Save(main, "settings-4-read-back");
    ShowPage(main, 7);
    auto* states = vcl::As<e3::Te3CustomCheckScrollBox>(tour::Find(&main, "csbStates"));
    ASSERT_NE(states, nullptr);
    ASSERT_GT(states->Count(), 10);
    for (int i = 0; i < states->Count(); ++i) {
        const std::string code = states->Items()[static_cast<size_t>(i)].substr(0, 2);
        EXPECT_EQ(StateChecked(states, i), code == "AT" || code == "PT" || code == "BR") << code;
    }
    shots.Save(main, "states-2-read-back");
}

}  // namespace e3::journeys
