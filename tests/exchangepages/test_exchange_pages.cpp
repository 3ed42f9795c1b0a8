// The settings and import pages built by the client from their text forms inside a host window,
// driven through their buttons against a real forms database; screenshots kept as artefacts.
#include <filesystem>

#include "DLExport.h"
#include "FM3ExportsXml.h"
#include "FrmExport.h"
#include "FrmImport.h"
#include "FrmSettings.h"
#include "LibExchange.h"
#include "LibImport.h"
#include "LibOptions.h"
#include "PageTestEnv.h"
#include "d3Database.h"
#include "d3Ezf.h"
#include "d3Schema.h"
#include "g3ClientPaths.h"
#include "u3StrLib.h"
#include "u3Zip.h"

namespace {

namespace fs = std::filesystem;

// The fixture builds a small installation under Root: a config that points import and export at
// folders there, a new forms database, user options and one exchange session X. Every page form
// reaches its state through X.
class ExchangePagesTest : public e3test::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        CopyLayouts({"FrmSettings", "FrmImport", "FrmExport"});
        Suite = Root + "/suite.ini";
        fs::create_directories(Root + "/import");
        // The config gives the directories with trailing slashes, and LoadSettings keeps them as
        // written: the settings test expects exactly Root + "/import/".
        e3test::WriteAll(Root + "/config/e3admin.conf",
                         "[Location]\r\nFMConfigFile=" + Suite + "\r\nImport=" + Root +
                             "/import/\r\nExport=" + Root + "/export/\r\n");
        // Localize=3 and FormType=1 are the same values that the import test's package metadata
        // and FORMS row carry.
        e3test::WriteAll(Root + "/ezf.ini",
                         "[General]\r\nActivated=1\r\nLocalize=3\r\nFormType=1\r\n"
                         "FormBuild=A.1000\r\nTemplateName=Patent request\r\n");
        e3test::WriteAll(Suite, "[eVUK Applications]\r\nEzf=" + Root + "/ezf.ini\r\n");
        const std::string path = Root + "/forms.fdb";
        d3::CreateFormsDatabase(path, d3::DatabaseSettings::Get().UserName,
                                d3::DatabaseSettings::Get().Password);
        Database = std::make_unique<d3::TLocalDataSet>();
        Database->DatabaseName = path;
        // A fatal assertion here leaves SetUp, and gtest then skips the test body.
        ASSERT_TRUE(Database->Connect());
        Options = std::make_unique<tool::TUserOptions>(Session.get());
        Options->BaseFolder = Root + "/session/";
        Options->Load();
        // X holds raw pointers to Database and Options, so both must outlive it; TearDown
        // therefore resets X before them.
        X = std::make_unique<tool::TExchangeSession>(*Session);
        X->Db = Database.get();
        X->Options = Options.get();
        // The factory ignores the user and returns the same X for all four forms, so a test can
        // inspect what the pages did through X.
        auto of = [this](g3::TServerUser&) { return X.get(); };
        App->AddForm<tool::TFormSettings>("FormSettings", of);
        App->AddForm<tool::TFormImport>("FormImport", of);
        App->AddForm<tool::TFormExport>("FormExport", of);
        App->AddForm<tool::TFormExportsXml>("FormExportsXml", of);
        RegisterHostOpen();
        InitSession();
        // LoadSettings fills X->Settings from the config written above.
        tool::LoadSettings(*X);
        WriteForm("FormHost", e3test::PageHostForm("Settings", "740", "620"));
    }
    // The order is the reverse of construction: the session first, then the options and the
    // database it points to, and the base teardown last.
    void TearDown() override {
        X.reset();
        Options.reset();
        Database.reset();
        PageTest::TearDown();
    }

    std::string Suite;
    std::unique_ptr<d3::TLocalDataSet> Database;
    std::unique_ptr<tool::TUserOptions> Options;
    std::unique_ptr<tool::TExchangeSession> X;
};

}  // namespace

TEST_F(ExchangePagesTest, SettingsPageShowsTheDirectories) {
    // OpenPage takes the layout name, the form name and its init procedure; a null result means
    // the page did not load, and the process log explains why.
    vcl::TComponent* page = OpenPage({"FrmSettings", "FormSettings", "FormSettings_Init"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    auto* edit = e3::FindComponentByName(page, "edtImportDirectory");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(X->Settings.ImportDirectory, Root + "/import/");
    Shot(Host, "FormSettings");
}

// The application row and its form row are exported into a zip in the import folder. The row is
// then deleted, so the page finds the package importable.
TEST_F(ExchangePagesTest, ImportPageImportsThroughItsButtons) {
    // An archive of the export: the application's rows and its metadata.
    ASSERT_TRUE(Database->ExecSQL(
        "INSERT INTO PATAPPL (APPLSEQNO, LICNO, REFNO, APPSTATUS, FORMAPPL) VALUES (1, 'L', "
        "'P/1', 'F', 3)"));
    ASSERT_TRUE(Database->ExecSQL(
        "INSERT INTO FORMS (FORMID, APPLSEQNO, UID, FORMTYP, FOLDERID, LASTSAVED) VALUES (11, 1, "
        "10001, 1, 50003, '15.03.2024')"));
    fs::create_directories(Root + "/pack");
    // The uid 10001, folder 50003 and form id 11 are those of the FORMS row just inserted.
    ASSERT_TRUE(d3::WriteEzfArchive({Database.get(), 10001, 50003}, Root + "/pack/Form.ezf", 11));
    e3test::WriteAll(Root + "/pack/Form.210",
                     "<plugin-data><form-data Ref=\"P/1\" Lang=\"pt\" ApplicantLegal=\"Ana\" "
                     "Localize=\"3\" FormTyp=\"1\" Attach=\"0\" AppStatus=\"F\" "
                     "LastSaved=\"20240315\"/></plugin-data>");
    {
        // The scope closes the writer before the page reads the import folder.
        u3::TZipWriter w(Root + "/import/P_1.zip");
        w.AddFile("Form.ezf", Root + "/pack/Form.ezf");
        w.AddFile("Form.210", Root + "/pack/Form.210");
        w.Close();
    }
    // Archived: the application is no longer in the database.
    ASSERT_TRUE(Database->ExecSQL("DELETE FROM PATAPPL WHERE APPLSEQNO = 1"));
    vcl::TComponent* page = OpenPage({"FrmImport", "FormImport", "FormImport_Init"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    auto* refresh = Button(page, "spbRefreshImport");
    auto* import = Button(page, "spbImport");
    ASSERT_TRUE(refresh && import);
    // The import button stays disabled until a refresh has listed a package.
    EXPECT_FALSE(import->Enabled());
    e3test::UserClick(refresh);
    // The one zip in the import folder gives exactly one list item.
    ASSERT_EQ(X->ImportForms->Items.size(), 1u);
    EXPECT_TRUE(import->Enabled());
    Shot(Host, "FormImport");
    // Every message box is answered at once with 0, and Driver.Messages records each text in
    // order.
    Driver.OnMessage = [](vcl::TMessageBoxRequest&) { return 0; };
    e3test::UserClick(import);
    ASSERT_EQ(Driver.Messages.size(), 1u);
    // The imported application is named (the message's lines end with CR LF).
    EXPECT_EQ(u3::ReplaceAll(Driver.Messages[0].Text, "\r\n", "\n"),
              "Import complete\nThe application P/1 was imported.");
    // The form rows are counted through a fresh query on each call.
    auto forms = [&] {
        auto q = Database->NewQuery();
        q->SetSQLText("SELECT COUNT(*) FROM Forms");
        q->Open();
        return q->Fields(0).AsInteger();
    };
    EXPECT_EQ(forms(), 1);
    // The imported row stays checked; pressed again, the application is not added twice.
    EXPECT_TRUE(import->Enabled());
    e3test::UserClick(import);
    ASSERT_EQ(Driver.Messages.size(), 2u);
    // The second press finds reference P/1 already present, reports it, adds no row (the count
    // stays 1) and leaves the button disabled.
    EXPECT_EQ(Driver.Messages[1].Text,
              "The application P/1 is already in the database; it was not imported.");
    EXPECT_EQ(forms(), 1);
    EXPECT_FALSE(import->Enabled());
}

// An application row is set up for export, and the export frame's grid events are replayed so that
// the page has a folder and checked rows before its buttons are used.
TEST_F(ExchangePagesTest, ExportPageExportsThroughItsButtonAndTheProgressDialog) {
    ASSERT_TRUE(Database->ExecSQL(
        "INSERT INTO PATAPPL (APPLSEQNO, LICNO, REFNO, APPSTATUS, FORMAPPL) VALUES (1, 'L', "
        "'P/1', 'F', 3)"));
    ASSERT_TRUE(Database->ExecSQL(
        "INSERT INTO FORMS (FORMID, APPLSEQNO, UID, FORMTYP, FOLDERID, LASTSAVED) VALUES (11, 1, "
        "10001, 1, 50003, '15.03.2024')"));
    fs::create_directories(Root + "/export");
    vcl::TComponent* page = OpenPage({"FrmExport", "FormExport", "FormExport_Init"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    // The export frame's folder choice and check marks, as its grids would send them.
    Session->ExecuteProcedure("FormExportsXml_OnCreate");
    // Row 0 of ListGrid is double-clicked, which chooses the first folder; CheckAll then marks its
    // applications, and StoreOutputList sends these choices as the grids would.
    Session->SetInput("ListGrid._Row", 0);
    Session->ExecuteProcedure("FormExportsXml_ListGrid_OnDLClick");
    X->Selected->CheckAll();
    Session->StoreOutputList();
    auto* exportButton = Button(page, "spbExport");
    ASSERT_NE(exportButton, nullptr);
    // The export button stays disabled until the refresh reloads the chosen folder.
    EXPECT_FALSE(exportButton->Enabled());
    // The refresh reloads the chosen folder; its checked application enables the export.
    e3test::UserClick(Button(page, "spbRefreshExport"));
    EXPECT_TRUE(exportButton->Enabled());
    Shot(Host, "FormExport");
    // Nothing to overwrite: no question, "OK" to the end message.
    Driver.OnMessage = [](vcl::TMessageBoxRequest&) { return 0; };
    e3test::UserClick(exportButton);
    // Exactly one message is expected: with no existing file there is no overwrite question, only
    // the end message.
    ASSERT_EQ(Driver.Messages.size(), 1u) << ProcessLog();
    EXPECT_EQ(Driver.Messages[0].Text, "Export complete");
    // The reference P/1 becomes the file name P_1.zip, as in the import test's archive.
    ASSERT_TRUE(u3::FileExists(Root + "/export/P_1.zip"));
    EXPECT_TRUE(u3::TZipReader(Root + "/export/P_1.zip").Contains("Form.ezf"));
}
