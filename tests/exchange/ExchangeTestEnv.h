// An installation with two installed filing procedures (one filing database rows, one filing
// packages), two fresh forms databases, a session with its fake client and the exchange pages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "DLExport.h"
#include "EngineTestEnv.h"
#include "FM3ExportsXml.h"
#include "FM3Folders.h"
#include "FrmExport.h"
#include "FrmImport.h"
#include "FrmLiveUpdate.h"
#include "FrmSettings.h"
#include "LibExchange.h"
#include "LibImport.h"
#include "LibOptions.h"
#include "d3Database.h"
#include "d3FileStore.h"
#include "d3Schema.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace xtest {

// Each test starts with a written installation and a running app. The six exchange forms are
// registered, a ready session with its fake client exists, and a source database and loaded user
// options are in place, with an exchange session wired to all of them.
class ExchangeTest : public g3test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The installation must be written before StartApp, so that the app starts with the
        // FMConfigFile entry in place.
        WriteInstallation();
        StartApp();
        // The factory reads X when a form is created, not when it is registered. X can therefore
        // be made after AddForm, but a form created before X is set would receive a null session.
        auto of = [this](g3::TServerUser&) { return X.get(); };
        App->AddForm<tool::TFormExport>("FormExport", of);
        App->AddForm<tool::TFormExportsXml>("FormExportsXml", of);
        App->AddForm<tool::TFormImport>("FormImport", of);
        App->AddForm<tool::TFormFolders>("FMFrmFolders", of);
        App->AddForm<tool::TFormSettings>("FormSettings", of);
        App->AddForm<tool::TFormLiveUpdate>("FormLiveUpdate", of);
        Ready();
        Source = MakeDb("source.fdb");
        // The options are bound to the session and given a base folder under Root before Load
        // runs.
        Options = std::make_unique<tool::TUserOptions>(&Session());
        Options->BaseFolder = Root + "/session/";
        Options->Load();
        X = std::make_unique<tool::TExchangeSession>(Session());
        // X works on Source. Export and import share Root/export/, created in WriteInstallation,
        // so a test can import what it just exported.
        X->Db = Source.get();
        X->Options = Options.get();
        X->Settings.ExportDirectory = Root + "/export/";
        X->Settings.ImportDirectory = Root + "/export/";
    }

    // The start-up configuration naming the suite configuration, and its two procedures.
    void WriteInstallation() {
        Suite = Root + "/suite/suite.ini";
        std::filesystem::create_directories(Root + "/suite");
        std::filesystem::create_directories(Root + "/procs");
        std::filesystem::create_directories(Root + "/export");
        // The start-up configuration names only the suite file. The suite lists the two procedures
        // under "[eVUK Applications]", each one pointing at its own ini.
        WriteConfig("[Location]\r\nFMConfigFile=" + Suite + "\r\n");
        testsupport::WriteAll(
            Root + "/procs/ezf.ini",
            "[General]\r\nActivated=1\r\nLocalize=3\r\nFormType=1\r\nFormBuild=A.1000\r\n"
            "TemplateName=Patent request\r\nTemplateType=PT\r\nTemplateDescription=Patent\r\n");
        // The second procedure, with FormType 2 and Localize 5, declares FormType210=PKGT001. This
        // matches the formType that MakePackage writes into its header and into form_bo.xml.
        testsupport::WriteAll(
            Root + "/procs/pkg.ini",
            "[General]\r\nActivated=1\r\nLocalize=5\r\nFormType=2\r\nFormBuild=B.1010\r\n"
            "FormType210=PKGT001\r\nTemplateName=Trademark\r\nTemplateType=TM\r\n");
        testsupport::WriteAll(Suite, "[eVUK Applications]\r\nEzf=" + Root +
                                         "/procs/ezf.ini\r\nPkg=" + Root + "/procs/pkg.ini\r\n");
    }

    void TearDown() override {
        // The order is the reverse of creation. X points into Options and Source, and Options
        // points at the session, so each holder is destroyed before what it points to, and all of
        // them before the engine fixture ends the session.
        X.reset();
        Options.reset();
        Source.reset();
        Target.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<d3::TLocalDataSet> MakeDb(const std::string& name) {
        const std::string path = Root + "/" + name;
        // The database file is created with the global DatabaseSettings credentials and then
        // connected. A failed connect marks the test failed but still returns the object.
        d3::CreateFormsDatabase(path, d3::DatabaseSettings::Get().UserName,
                                d3::DatabaseSettings::Get().Password);
        auto db = std::make_unique<d3::TLocalDataSet>();
        db->DatabaseName = path;
        EXPECT_TRUE(db->Connect());
        return db;
    }

    // The second database, made when a test first needs it.
    d3::TLocalDataSet* TargetDb() {
        // Each test that calls this gets at most one target database.
        if (!Target) Target = MakeDb("target.fdb");
        return Target.get();
    }

    static int Count(d3::TLocalDataSet& db, const std::string& sql) {
        auto q = db.NewQuery();
        q->SetSQLText(sql);
        q->Open();
        // This returns the first column of the first row, or -1 when the query yields no row, so a
        // missing row can be told from a value of 0.
        return q->Eof() ? -1 : q->Fields(0).AsInteger();
    }

    // One application with one form.
    void AddApplication(d3::TLocalDataSet& db, int appl, int form, const std::string& ref,
                        const std::string& status, int family, int formType, int folder = 50003) {
        // The application row and its single form are linked through APPLSEQNO. Timestamps are
        // given in day.month.year form.
        ASSERT_TRUE(db.ExecSQL(
            "INSERT INTO PATAPPL (APPLSEQNO, LICNO, REFNO, APPSTATUS, FORMAPPL, INSTTIMESTMP) "
            "VALUES (:A, 'L1', :R, :S, :F, '01.02.2024 10:30:00')",
            {{"A", appl}, {"R", ref}, {"S", status}, {"F", family}}));
        // The form belongs to UID 10001, has one attachment and sits in folder 50003 unless told
        // otherwise. The legal name holds non-ASCII letters, so exports carry accented text.
        ASSERT_TRUE(db.ExecSQL(
            "INSERT INTO FORMS (FORMID, APPLSEQNO, UID, FORMTYP, PERSNAMLEGAL, FOLDERID, "
            "REDVALIDCOUNT, YELLOWVALIDCOUNT, GREENVALIDCOUNT, ATTACHCOUNT, LASTSAVED, SENDER, "
            "FILLANG) VALUES (:F, :A, 10001, :T, 'João Ñandú', :D, 0, 0, 0, 1, "
            "'15.03.2024 18:00:00', 'x', 'pt')",
            {{"F", form}, {"A", appl}, {"T", formType}, {"D", folder}}));
    }

    void StoreFile(d3::TLocalDataSet& db, int form, const std::string& path) {
        // The store runs in its own transaction, and the commit is reached only if StoreFileInDB
        // succeeds.
        db.StartTransaction();
        ASSERT_TRUE(d3::StoreFileInDB(db, path, form, 0));
        db.Commit();
    }

    // A package as its plug-in server stores it: header, data, request, attachment, state file
    // and one stray file that is not part of the package.
    std::string MakePackage(const std::string& name, const std::string& status) {
        // Every call rewrites the same files in pkgsrc, so only the status written to internal.xml
        // and the zip name differ between packages.
        const std::string dir = Root + "/pkgsrc/";
        std::filesystem::create_directories(dir);
        testsupport::WriteAll(
            dir + "pkgheader.xml",
            "<?xml version=\"1.0\"?><package-header lang=\"es\"><application-software>"
            "<software-message>product;formType=PKGT001;formVersion=2</software-message>"
            "</application-software></package-header>");
        testsupport::WriteAll(
            dir + "package-data.xml",
            "<?xml version=\"1.0\"?><package-data><application-request file=\"request.xml\"/>"
            "<attachments><attachment file=\"att1.pdf\"/></attachments></package-data>");
        testsupport::WriteAll(
            dir + "request.xml",
            "<?xml version=\"1.0\"?><request date-produced=\"20240315\">"
            "<file-reference-id>TM/77</file-reference-id><participantes><requerentes>"
            "<requerente><livro-endereco><nome>Ana</nome><sobrenome>Lima</sobrenome>"
            "</livro-endereco></requerente></requerentes></participantes></request>");
        // The attachment is 5000 bytes, the size of the file the package refers to as att1.pdf.
        testsupport::WriteAll(dir + "att1.pdf", std::string(5000, 'p'));
        testsupport::WriteAll(dir + "internal.xml",
                              "<?xml version=\"1.0\"?><state><formstatus>" + status +
                                  "</formstatus><attachcount>1</attachcount>"
                                  "<template-desription>Word mark</template-desription></state>");
        // stray.txt is zipped along with the rest, but package-data.xml never refers to it.
        testsupport::WriteAll(dir + "stray.txt", "not part of the package");
        testsupport::WriteAll(dir + "form_bo.xml", "<bo formtype=\"PKGT001\"/>");
        const std::string zip = Root + "/" + name;
        u3::TZipWriter w(zip);
        // All seven files go in at the top level of the archive under their bare names.
        for (const char* f : {"pkgheader.xml", "package-data.xml", "request.xml", "att1.pdf",
                              "internal.xml", "stray.txt", "form_bo.xml"})
            w.AddFile(f, dir + f);
        w.Close();
        return zip;
    }

    std::vector<std::string> ZipNames(const std::string& zip) {
        std::vector<std::string> names;
        for (const auto& e : u3::TZipReader(zip).Entries()) names.push_back(e.Name);
        // The names are sorted, so comparisons do not depend on the order of entries in the
        // archive.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Shows the export frame and the chosen folder's applications, checks all of them.
    void ShowAllAndCheck() {
        // The form events run in the order the client would send them: create, show, then a
        // double-click on row 0 of the list grid, which opens the first folder. Only after that
        // does X->Selected hold applications to check.
        Fake().Raise("FormExportsXml_OnCreate");
        Fake().Raise("FormExportsXml_OnShow");
        Fake().Raise("FormExportsXml_ListGrid_OnDLClick", {{"ListGrid._Row", "0"}});
        X->Selected->CheckAll();
    }

    // This is the most recently created client, the one Ready set up; Clients must not be empty.
    g3test::TFakeClient& Fake() { return *Clients.back(); }

    std::string Suite;
    std::unique_ptr<d3::TLocalDataSet> Source, Target;
    std::unique_ptr<tool::TUserOptions> Options;
    std::unique_ptr<tool::TExchangeSession> X;
};

}  // namespace xtest
