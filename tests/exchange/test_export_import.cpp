// Export of database-based and package-based applications into ZIP archives, their import into
// another database, and archiving that deletes only what was safely exported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "DatabaseSupport.h"
#include "ExchangeTestEnv.h"
#include "LibDBBackup.h"
#include "LibDBJobLock.h"
#include "LibForm210.h"
#include "SignedData.h"
#include "d3Ezf.h"
#include "u3StrLib.h"

extern char** environ;

using namespace tool;

namespace xtest {
namespace {

class ExportImportTest : public ExchangeTest {
protected:
    void AddEzfApplication(int appl, int form, const std::string& ref) {
        AddApplication(*Source, appl, form, ref, "S", 3, 1);
        const std::string att = Root + "/att" + std::to_string(form) + ".pdf";
        std::string data(300000, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) % 251);
        testsupport::WriteAll(att, data);
        StoreFile(*Source, form, att);
    }
    void AddPackageApplication(int appl, int form, const std::string& ref,
                               const std::string& status = "S") {
        AddApplication(*Source, appl, form, ref, status, 5, 2);
        StoreFile(*Source, form, MakePackage("pkg" + std::to_string(form) + ".zip", status));
    }
    void Export(bool deleteAfter) {
        ShowAllAndCheck();
        Fake().Raise("FormExportsXml_spbOk_OnClick",
                     {{"CheckBox.Checked", deleteAfter ? "1" : "0"}});
    }
    // The last message box, its line breaks as "\n" (the reply carries them as CR LF).
    std::string LastMessage() {
        return Fake().Messages.empty() ? "" : u3::ReplaceAll(Fake().Messages.back(), "\r\n", "\n");
    }
};

TEST_F(ExportImportTest, EzfAndPackageApplicationsTravelToAnotherDatabase) {
    AddEzfApplication(1, 11, "A/1");
    AddPackageApplication(2, 22, "A 1");
    Export(false);
    EXPECT_NE(LastMessage().find("Export complete"), std::string::npos);
    EXPECT_EQ(LastMessage().find("error"), std::string::npos);
    // The two references become the unique archive names A_1 and A_1_001.
    const std::string ezfZip = Root + "/export/A_1.zip";
    const std::string pkgZip = Root + "/export/A_1_001.zip";
    EXPECT_EQ(ZipNames(ezfZip), (std::vector<std::string>{"Form.210", "Form.ezf", "att11.pdf"}));
    EXPECT_EQ(ZipNames(pkgZip),
              (std::vector<std::string>{"Form.ezf", "att1.pdf", "internal.xml", "package-data.xml",
                                        "pkgheader.xml", "request.xml"}));
    // Form.210 describes the application.
    {
        std::string form;
        ASSERT_TRUE(u3::TZipReader(ezfZip).Read("Form.210", form, 1 << 20));
        ASSERT_TRUE(testsupport::WriteAll(Root + "/Form.210", form));
        TPlugin210Data d;
        ASSERT_TRUE(ReadForm210(Root + "/Form.210", d));
        EXPECT_EQ(d.Ref, "A/1");
        EXPECT_EQ(d.Localize, 3);
        EXPECT_EQ(d.AppStatus, 'S');
        EXPECT_EQ(d.LastSaved, "20240315");
    }
    // Nothing was deleted without the check box.
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 2);

    // Import both into the other database's folder 50002.
    X->Db = TargetDb();
    X->Settings.ImportDestFolderID = 50002;
    Fake().Raise("FormImport_Init");
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    ASSERT_EQ(X->ImportForms->Items.size(), 2u);
    EXPECT_EQ(X->ImportForms->Checked.Count(), 2);
    const TImportFormListItem* pkgItem = nullptr;
    for (const auto& item : X->ImportForms->Items)
        if (item->FormType == 2) pkgItem = item.get();
    ASSERT_NE(pkgItem, nullptr);
    // The package carries its rows: it is read as a database archive.
    EXPECT_TRUE(pkgItem->DatabaseArchive);
    EXPECT_EQ(pkgItem->Reference, "TM/77");
    EXPECT_EQ(pkgItem->Applicant, "Ana Lima");
    EXPECT_EQ(pkgItem->Language, "es");
    EXPECT_EQ(pkgItem->DateText, "15.03.2024");
    EXPECT_EQ(pkgItem->FolderCode, 504);
    Fake().Raise("FormImport_spbImport_OnClick");
    // Both are named once; both were ready to sign and came back as drafts, which their one
    // line says.
    EXPECT_NE(LastMessage().find("Import complete"), std::string::npos) << LastMessage();
    for (const char* ref : {"A/1", "TM/77"}) {
        const std::string line = "The application " + std::string(ref) + " was imported";
        const std::size_t at = LastMessage().find(line);
        ASSERT_NE(at, std::string::npos) << LastMessage();
        EXPECT_EQ(LastMessage().find(line, at + 1), std::string::npos) << LastMessage();
        EXPECT_NE(LastMessage().find(line + " as a draft (it was \"Ready to sign\")"),
                  std::string::npos)
            << LastMessage();
    }

    EXPECT_EQ(Count(*TargetDb(), "SELECT COUNT(*) FROM Forms WHERE FolderID = 50002"), 2);
    EXPECT_EQ(Count(*TargetDb(),
                    "SELECT COUNT(*) FROM PatAppl p JOIN Forms f ON "
                    "f.ApplSeqNo = p.ApplSeqNo WHERE p.RefNo = 'A/1' AND "
                    "f.PersNamLegal = 'João Ñandú'"),
              1);
    // The package became a draft with its stored package as the form's file.
    EXPECT_EQ(Count(*TargetDb(),
                    "SELECT COUNT(*) FROM PatAppl p JOIN Forms f ON "
                    "f.ApplSeqNo = p.ApplSeqNo WHERE p.RefNo = 'A 1' AND "
                    "p.AppStatus = 'F' AND f.RedValidCount = 1 AND f.FilLang = 'pt'"),
              1);
    // Files are equal byte for byte.
    const std::string outDir = Root + "/out/";
    u3::ForceDirectories(outDir);
    auto formOf = [&](const std::string& ref) {
        return Count(*TargetDb(),
                     "SELECT f.FormID FROM PatAppl p JOIN Forms f ON f.ApplSeqNo = "
                     "p.ApplSeqNo WHERE p.RefNo = '" +
                         ref + "'");
    };
    ASSERT_EQ(d3::ExtractAllFilesFromDB(*TargetDb(), outDir, formOf("A/1")), 1);
    EXPECT_EQ(testsupport::ReadAll(outDir + "att11.pdf"),
              testsupport::ReadAll(Root + "/att11.pdf"));
    ASSERT_EQ(d3::ExtractAllFilesFromDB(*TargetDb(), outDir, formOf("A 1")), 1);
    EXPECT_EQ(testsupport::ReadAll(outDir + "pkg22.zip"),
              testsupport::ReadAll(Root + "/pkg22.zip"));
}

using testsupport::FormRow;

// The stored files of a form: name and content.
std::map<std::string, std::string> StoredFiles(d3::TLocalDataSet& db, int formID,
                                               const std::string& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    d3::ExtractAllFilesFromDB(db, folder, formID);
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files[e.path().filename().string()] = testsupport::ReadAll(e.path().string());
    return files;
}

TEST_F(ExportImportTest, ArchivedApplicationsOfEveryKindComeBackAsTheyWere) {
    struct Case {
        const char* kind;
        int form;
        const char* ref;
        const char* status;
        bool package;
        const char* importedStatus;
        int folder;
        const char* red;
    };
    const Case cases[] = {
        {"design", 11, "D-1", "R", false, "F", 50002, "1"},
        {"patent", 22, "P-1", "S", true, "F", 50002, "1"},
        {"trademark", 33, "T-1", "C", true, "C", 50002, "2"},
        {"template", 44, "TPL-1", "T", true, "T", 50000, "2"},
    };
    for (const Case& c : cases) {
        if (c.package)
            AddPackageApplication(c.form / 11, c.form, c.ref, c.status);
        else {
            AddApplication(*Source, c.form / 11, c.form, c.ref, c.status, 3, 1);
            const std::string att = Root + "/scan" + std::to_string(c.form) + ".pdf";
            testsupport::WriteAll(att, std::string(70000, 'd'));
            StoreFile(*Source, c.form, att);
        }
        // Every column holds a value of its own.
        ASSERT_TRUE(Source->ExecSQL(
            "UPDATE PATAPPL SET APPLSUBDATE = '05.02.2024', APPKEYWRD = :K, APPROUTE = 'NAT', "
            "APPDIR = 'apps/x', APPSTATUSINT = 7 WHERE APPLSEQNO = :A",
            {{"K", std::string("key ") + c.kind}, {"A", c.form / 11}}));
        ASSERT_TRUE(Source->ExecSQL(
            "UPDATE FORMS SET PERSNAMQUAL = 'Lda', APPLRECNO = :N, CODEPAGE = 1252, "
            "FORMVALID = 1, REDVALIDCOUNT = 2, YELLOWVALIDCOUNT = 3, GREENVALIDCOUNT = 12, "
            "ATTACHCOUNT = 2, RETRY = 5, DESCRIPTION = :D, CRYPTOHEX = '0A1B' WHERE FORMID = :F",
            {{"N", std::string("REC-") + c.ref},
             {"D", std::string("Ceramic ") + c.kind},
             {"F", c.form}}));
    }
    std::map<std::string, std::map<std::string, std::string>> rows, files;
    for (const Case& c : cases) {
        rows[c.ref] = FormRow(*Source, c.form);
        files[c.ref] = StoredFiles(*Source, c.form, Root + "/was/" + c.ref);
    }
    Export(true);
    EXPECT_NE(LastMessage().find("Export complete"), std::string::npos);
    ASSERT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 0);

    X->Settings.ImportDestFolderID = 50002;
    Fake().Raise("FormImport_Init");
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    ASSERT_EQ(X->ImportForms->Checked.Count(), 4);
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_NE(LastMessage().find("Import complete"), std::string::npos) << LastMessage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const int copy = Count(*Source,
                               "SELECT f.FormID FROM PatAppl p JOIN Forms f ON f.ApplSeqNo = "
                               "p.ApplSeqNo WHERE p.RefNo = '" +
                                   std::string(c.ref) + "'");
        ASSERT_GT(copy, 0);
        std::map<std::string, std::string> was = rows[c.ref], now = FormRow(*Source, copy);
        // New keys; the importing user and folder; a form neither sent nor a template comes back
        // as a draft to be validated again. Every other column is what it was.
        EXPECT_EQ(now["APPSTATUS"], c.importedStatus);
        EXPECT_EQ(now["FOLDERID"], std::to_string(c.folder));
        EXPECT_EQ(now["REDVALIDCOUNT"], c.red);
        EXPECT_EQ(now["UID"], std::to_string(X->UserID));
        for (const char* decided : {"APPLSEQNO", "APPLSEQNO_1", "FORMID", "APPSTATUS", "FOLDERID",
                                    "REDVALIDCOUNT", "UID"})
            was.erase(decided), now.erase(decided);
        EXPECT_EQ(now, was);
        EXPECT_EQ(StoredFiles(*Source, copy, Root + "/now/" + c.ref), files[c.ref]);
    }
}

TEST_F(ExportImportTest, APluginServersPackageKeepsItsDateAndDescription) {
    // A package as a plug-in server hands it over: no database rows travel with it.
    std::filesystem::copy_file(MakePackage("handed.zip", "T"), Root + "/export/handed.zip");
    Fake().Raise("FormImport_Init");
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    ASSERT_EQ(X->ImportForms->Items.size(), 1u);
    EXPECT_FALSE(X->ImportForms->Items[0]->DatabaseArchive);
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_NE(LastMessage().find("Import complete"), std::string::npos) << LastMessage();
    const int form = Count(*Source, "SELECT MAX(FormID) FROM Forms");
    std::map<std::string, std::string> row = FormRow(*Source, form);
    EXPECT_EQ(row["REFNO"], "TM/77");
    EXPECT_EQ(row["LASTSAVED"], "15.03.2024");
    EXPECT_EQ(row["DESCRIPTION"], "Word mark");
    EXPECT_EQ(row["ATTACHCOUNT"], "1");
    EXPECT_EQ(row["FOLDERID"], "50000");
    // Handed over a second time, it is not added again.
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_NE(LastMessage().find("The application TM/77 is already in the database"),
              std::string::npos)
        << LastMessage();
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 1);
}

// An import beside a restore of its database in another process: while the restore works on
// the database the import is refused with a clear message and keeps its selection (nothing is
// written into a database that is about to be replaced); afterwards it imports into the restored
// database.
TEST_F(ExportImportTest, AnImportBesideARestoreOfItsDatabaseWaitsForItAndLosesNothing) {
    std::filesystem::copy_file(MakePackage("handed.zip", "T"), Root + "/export/handed.zip");
    // Some bulk, so that the restore takes a while.
    const std::string db = Source->DatabaseName;
    Source->StartTransaction();
    for (int i = 1; i <= 1500; ++i)
        ASSERT_TRUE(Source->ExecSQL(
            "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', :A)",
            {{"I", i}, {"A", std::string(3900, 'x')}}));
    Source->Commit();
    Source->Disconnect();
    std::string zip;
    const std::string backup = Root + "/backups/s.prod.bk";
    tool::BackupDatabase(db, d3::DatabaseSettings::Get().UserName,
                         d3::DatabaseSettings::Get().Password, backup, false, zip);
    Fake().Raise("FormImport_Init");
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    ASSERT_EQ(X->ImportForms->Checked.Count(), 1);

    const std::string child = RESTORE_CHILD_PATH, exe = u3::GetExeFileName();
    const char* argv[] = {child.c_str(), backup.c_str(), db.c_str(), exe.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, child.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    const bool held = testsupport::WaitFor([&] { return tool::TJobLock::HeldByAnyJob(db); });
    if (held) Fake().Raise("FormImport_spbImport_OnClick");
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(held) << "the restore never held the database";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Refused by the job lock, or on the embedded engine already when it opens the database.
    EXPECT_THAT(LastMessage(),
                ::testing::AnyOf(
                    ::testing::HasSubstr("Another database job works on " + db + ", in the program " +
                                         child + " (process " + std::to_string(pid) +
                                         ", account "),
                    ::testing::HasSubstr("The database " + db +
                                         " is held by a database job of another process")));
    EXPECT_EQ(LastMessage().find("Import complete"), std::string::npos) << LastMessage();
    EXPECT_EQ(X->ImportForms->Checked.Count(), 1);

    // The restore has ended: the import goes into the restored database.
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_NE(LastMessage().find("Import complete"), std::string::npos) << LastMessage();
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM PatAppl WHERE RefNo = 'TM/77'"), 1);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM LOCKINFO"), 1500);
}

TEST_F(ExportImportTest, AnApplicationStillInTheDatabaseIsNotAddedTwice) {
    AddEzfApplication(1, 11, "KEPT");
    AddPackageApplication(2, 22, "PKEPT");
    AddEzfApplication(3, 13, "GONE");
    Export(false);
    ASSERT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 3);
    // One of them is no longer there.
    Source->StartTransaction();
    d3::DeleteForm(*Source, 13);
    Source->Commit();

    Fake().Raise("FormImport_Init");
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    ASSERT_EQ(X->ImportForms->Checked.Count(), 3);
    Fake().Raise("FormImport_spbImport_OnClick");
    // The message names each application that is still there; the other is imported.
    const std::string message = LastMessage();
    EXPECT_NE(message.find("Import complete"), std::string::npos) << message;
    EXPECT_NE(message.find("The application KEPT is already in the database; it was not "
                           "imported."),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("The application PKEPT is already in the database"), std::string::npos)
        << message;
    // The other is named as imported (a draft again: it was ready to sign), not as left out.
    EXPECT_NE(message.find("The application GONE was imported as a draft"), std::string::npos)
        << message;
    EXPECT_EQ(message.find("The application GONE is already"), std::string::npos) << message;
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM PatAppl WHERE RefNo = 'KEPT'"), 1);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM PatAppl WHERE RefNo = 'PKEPT'"), 1);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM PatAppl WHERE RefNo = 'GONE'"), 1);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 3);
    EXPECT_EQ(X->ImportForms->Existing.size(), 2u);
    // The list shows what was imported: only that row stays checked.
    ASSERT_EQ(X->ImportForms->Checked.Count(), 1);
    EXPECT_EQ(X->ImportForms->Checked[0], Root + "/export/GONE.zip");
    for (std::int32_t row = 0; row < X->ImportForms->RowCount(); ++row) {
        int span = 0, font = 0, back = 0;
        std::string check, ref;
        X->ImportForms->DrawCell(0, row, span, font, back, check);
        X->ImportForms->DrawCell(2, row, span, font, back, ref);
        EXPECT_EQ(check, ref == "GONE" ? "Checked" : "Unchecked") << ref;
    }
    // Pressed again, nothing more is added and the message says why.
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_EQ(LastMessage().find("Import complete"), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find("The application GONE is already in the database"),
              std::string::npos)
        << LastMessage();
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 3);
}

TEST_F(ExportImportTest, AFailureInTheMiddleDeletesNothingAndTheOthersAreStillWritten) {
    AddEzfApplication(1, 11, "R1");
    AddEzfApplication(2, 12, "R2");
    AddEzfApplication(3, 13, "R3");
    Fake().FailingCopies = {1};  // the second archive cannot be put in place
    Export(true);
    // The message names the archive that failed and why, and only that one.
    EXPECT_THAT(LastMessage(), ::testing::HasSubstr("Export complete with error(s).\nR2.zip: "
                                                    "Cannot create file "));
    EXPECT_THAT(LastMessage(), ::testing::HasSubstr("/export/R2.zip<|>"));
    EXPECT_EQ(LastMessage().find("R1.zip"), std::string::npos) << LastMessage();
    EXPECT_TRUE(u3::FileExists(Root + "/export/R1.zip"));
    EXPECT_FALSE(u3::FileExists(Root + "/export/R2.zip"));
    EXPECT_TRUE(u3::FileExists(Root + "/export/R3.zip"));
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 3);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Directory"), 3);
    // The failed application stays checked, to be exported again; the others do not.
    EXPECT_TRUE(X->Selected->IsChecked(12));
    EXPECT_FALSE(X->Selected->IsChecked(11));
    EXPECT_FALSE(X->Selected->IsChecked(13));
    EXPECT_EQ(X->Selected->Checked.Count(), 1);
}

// A small file system of its own for a database, full: a tmpfs mounted in the test's folder
// (root only); unmounted at the end.
class TFullFolder {
public:
    explicit TFullFolder(const std::string& path) : FPath(path) {
        std::filesystem::create_directories(path);
        if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m") != 0)
            FWhy = std::string("cannot mount a small file system here: ") + std::strerror(errno);
    }
    ~TFullFolder() {
        if (FWhy.empty()) ::umount2(FPath.c_str(), MNT_DETACH);
    }
    const std::string& Why() const { return FWhy; }
    // Fills what is left of it.
    void Fill() {
        const int fd = ::open((FPath + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'f');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }

private:
    std::string FPath, FWhy;
};

TEST_F(ExportImportTest, AnImportOnAFullDiskSaysTheDatabasesFolderHasNoRoom) {
    TFullFolder full(Root + "/full");
    if (!full.Why().empty()) GTEST_SKIP() << full.Why();
    // An attachment larger than what the database has free inside.
    AddApplication(*Source, 1, 11, "F/1", "S", 3, 1);
    std::string data(4 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) % 251);
    testsupport::WriteAll(Root + "/att11.pdf", data);
    StoreFile(*Source, 11, Root + "/att11.pdf");
    Export(false);
    ASSERT_TRUE(u3::FileExists(Root + "/export/F_1.zip")) << LastMessage();
    d3::CreateFormsDatabase(Root + "/full/target.fdb", d3::DatabaseSettings::Get().UserName,
                            d3::DatabaseSettings::Get().Password);
    {
        d3::TLocalDataSet target;
        target.DatabaseName = Root + "/full/target.fdb";
        ASSERT_TRUE(target.Connect());
        full.Fill();
        X->Db = &target;
        Fake().Raise("FormImport_Init");
        Fake().Raise("FormImport_spbRefreshImport_OnClick");
        ASSERT_EQ(X->ImportForms->Checked.Count(), 1);
        Fake().Raise("FormImport_spbImport_OnClick");
        const std::string message = LastMessage();
        EXPECT_THAT(message, ::testing::HasSubstr("Import error: there is no room left in the "
                                                  "database's folder " + Root + "/full"));
        EXPECT_EQ(message.find("archive"), std::string::npos) << message;
        // Nothing of it is in the database.
        ASSERT_TRUE(target.Connect());
        EXPECT_EQ(Count(target, "SELECT COUNT(*) FROM PatAppl"), 0);
        target.Disconnect();
        X->Db = Source.get();
    }
}

TEST_F(ExportImportTest, AnExportIntoAFolderThatCannotBeWrittenNamesEachArchiveAndWhy) {
    AddEzfApplication(1, 11, "R/1");
    AddPackageApplication(2, 22, "R2");
    // The export folder lies below a file: no archive can be put there.
    testsupport::WriteAll(Root + "/plain-file", "a file");
    X->Settings.ExportDirectory = Root + "/plain-file/export/";
    Export(true);
    const std::string message = LastMessage();
    EXPECT_NE(message.find("Export complete with error(s)."), std::string::npos) << message;
    for (const char* name : {"R_1.zip", "R2.zip"})
        EXPECT_NE(message.find(std::string("\n") + name + ": Cannot create file " + Root +
                               "/plain-file/export/" + name + ": Not a directory"),
                  std::string::npos)
            << name << "\n"
            << message;
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 2);
}

TEST_F(ExportImportTest, TheOverwriteQuestionComesOnlyWhenAnArchiveWouldBeReplaced) {
    AddEzfApplication(1, 11, "Q1");
    ShowAllAndCheck();
    // An empty folder: the export starts at once, its end message the only one.
    Fake().Raise("FormExport_spbExport_OnClick");
    ASSERT_EQ(Fake().Messages.size(), 1u);
    EXPECT_EQ(LastMessage().find("Question"), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find("Export complete"), std::string::npos) << LastMessage();
    ASSERT_TRUE(u3::FileExists(Root + "/export/Q1.zip"));
    // Its archive is there now: asked first.
    ShowAllAndCheck();
    const std::size_t before = Fake().Messages.size();
    Fake().MessageAnswers = {1};  // Cancel
    Fake().Raise("FormExport_spbExport_OnClick");
    ASSERT_EQ(Fake().Messages.size(), before + 1);
    // It names the folder and the archive, its sentences apart.
    EXPECT_NE(LastMessage().find("Question<|>Existing zip files of \"" + Root +
                                 "/export/\"\nhaving the same name will be overwritten: Q1.zip. "
                                 "Do you want to continue exporting?"),
              std::string::npos)
        << LastMessage();
}

// An exported archive holds an application's data: under umask 022 it is the installation's
// group's to read and nobody else's, in the export folder and on its way there.
TEST_F(ExportImportTest, AnExportedArchiveIsReadableByTheGroupOnly) {
    AddEzfApplication(1, 11, "M1");
    const mode_t mask = ::umask(022);
    Export(false);
    ::umask(mask);
    EXPECT_NE(LastMessage().find("Export complete"), std::string::npos) << LastMessage();
    for (const std::string& file : {Root + "/export/M1.zip", Options->RequestZipFileName()}) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) continue;  // the transfer may be gone
        EXPECT_EQ(st.st_mode & 0777, 0640u) << file;
    }
    struct stat st {};
    ASSERT_EQ(::stat((Root + "/export/M1.zip").c_str(), &st), 0);
}

TEST_F(ExportImportTest, ACancelDeletesOnlyTheConfirmedExports) {
    AddEzfApplication(1, 11, "R1");
    AddEzfApplication(2, 12, "R2");
    AddEzfApplication(3, 13, "R3");
    Fake().CancelGaugeAfter = 2;
    Export(true);
    EXPECT_EQ(X->Export->Deleted, (std::vector<int>{11, 12}));
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 1);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms WHERE FormID = 13"), 1);
    EXPECT_FALSE(u3::FileExists(Root + "/export/R3.zip"));
    // The check marks are gone after the export.
    EXPECT_EQ(X->Selected->Checked.Count(), 0);
}

TEST_F(ExportImportTest, AllDoneWithTheCheckBoxArchivesEverything) {
    AddEzfApplication(1, 11, "R1");
    AddPackageApplication(2, 22, "R2");
    Export(true);
    EXPECT_NE(LastMessage().find("Export complete"), std::string::npos);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 0);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM PatAppl"), 0);
}

TEST_F(ExportImportTest, APackageApplicationWithoutItsStoredPackageFails) {
    AddApplication(*Source, 2, 22, "NOPKG", "S", 5, 2);
    AddEzfApplication(1, 11, "OK1");
    Export(true);
    EXPECT_NE(LastMessage().find("with error(s)"), std::string::npos);
    EXPECT_FALSE(u3::FileExists(Root + "/export/NOPKG.zip"));
    EXPECT_TRUE(u3::FileExists(Root + "/export/OK1.zip"));
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 2);
}

TEST_F(ExportImportTest, ACorruptStoredPackageFailsItsExport) {
    AddApplication(*Source, 2, 22, "BAD", "S", 5, 2);
    testsupport::WriteAll(Root + "/bad.zip", "PK\x03\x04 broken");
    StoreFile(*Source, 22, Root + "/bad.zip");
    Export(true);
    EXPECT_NE(LastMessage().find("with error(s)"), std::string::npos);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 1);
}

TEST_F(ExportImportTest, AnUnreadableArchiveIsSkippedAndTheOthersListed) {
    AddEzfApplication(1, 11, "GOOD");
    Export(false);
    testsupport::WriteAll(Root + "/export/broken.zip", "no archive");
    {
        u3::TZipWriter w(Root + "/export/bad210.zip");
        w.AddData("Form.210", "<plugin-data><form-data Localize=\"x\"/></plugin-data>");
        w.Close();
    }
    X->Db = TargetDb();
    Fake().Raise("FormImport_Init");
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    // The damaged archives are listed as such, with the reason, and never checked.
    EXPECT_EQ(X->ImportForms->Skipped.size(), 2u);
    ASSERT_EQ(X->ImportForms->Items.size(), 3u);
    ASSERT_EQ(X->ImportForms->RowCount(), 3);
    std::map<std::string, std::string> rows;
    for (std::int32_t row = 0; row < 3; ++row) {
        int span = -1, font = -1, back = -1;
        std::string check, ref, type;
        X->ImportForms->DrawCell(0, row, span, font, back, check);
        X->ImportForms->DrawCell(2, row, span, font, back, ref);
        X->ImportForms->DrawCell(3, row, span, font, back, type);
        rows[ref] = check + "|" + type;
        // Toggling a damaged row checks nothing.
        if (ref != "GOOD") {
            Fake().Raise("FormImport_grdImportBrowse_OnMouseDown",
                         {{"grdImportBrowse.MouseCol", "0"},
                          {"grdImportBrowse._Row", std::to_string(row)}});
            X->ImportForms->ToggleRow(row);
        }
    }
    EXPECT_EQ(rows["GOOD"], "Checked|Patent request");
    // The reason in the session's words; the reader's own words go to the log, once.
    EXPECT_EQ(rows["broken.zip"], "errorSmall|Damaged archive: it is no ZIP archive");
    EXPECT_EQ(rows["bad210.zip"], "errorSmall|Damaged archive: its Form.210 cannot be read");
    EXPECT_EQ(X->ImportForms->Checked.Count(), 1);
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_NE(LastMessage().find("Import complete\nThe application GOOD was imported as a draft"),
              std::string::npos)
        << LastMessage();
    EXPECT_EQ(Count(*TargetDb(), "SELECT COUNT(*) FROM Forms"), 1);
    // Refreshed, a damaged archive stays unchecked, and its log line is not written again.
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    EXPECT_EQ(X->ImportForms->Checked.Count(), 1);
    const std::string log = SessionLog(Session());
    for (const char* zip : {"/export/broken.zip is damaged", "/export/bad210.zip is damaged"}) {
        const std::size_t first = log.find(zip);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(zip, first + 1), std::string::npos) << log;
    }
    // The title row is no item; the first mouse-down after the folder choice is ignored.
    Fake().Raise("FormImport_grdImportBrowse_OnMouseDown",
                 {{"grdImportBrowse.MouseCol", "0"}, {"grdImportBrowse._Row", "0"}});
    EXPECT_EQ(X->ImportForms->Checked.Count(), 1);
    Fake().Raise("FormImport_grdImportBrowse_OnMouseDown",
                 {{"grdImportBrowse.MouseCol", "0"}, {"grdImportBrowse._Row", "-1"}});
    EXPECT_EQ(X->ImportForms->Checked.Count(), 1);
}

TEST_F(ExportImportTest, AnArchiveIsRecognisedFromItsDirectoryWithoutUnpackingIt) {
    AddEzfApplication(1, 11, "GOOD");
    Export(false);
    // The same application with a damaged attachment: only unpacking the attachment finds it.
    std::string form210, ezf;
    {
        u3::TZipReader good(Root + "/export/GOOD.zip");
        ASSERT_TRUE(good.Read("Form.210", form210, 1 << 20));
        ASSERT_TRUE(good.Read("Form.ezf", ezf, 64 << 20));
    }
    const std::string marked(100000, 'M');
    {
        u3::TZipWriter w(Root + "/damaged.zip");
        w.AddData("Form.210", form210);
        w.AddData("Form.ezf", ezf);
        w.AddData("scan.pdf", marked, 0);
        w.Close();
    }
    std::string bytes = testsupport::ReadAll(Root + "/damaged.zip");
    bytes[bytes.find(marked) + 50000] = 'X';
    testsupport::WriteAll(Root + "/export/damaged.zip", bytes);
    X->Db = TargetDb();
    Fake().Raise("FormImport_Init");
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    EXPECT_TRUE(X->ImportForms->Skipped.empty())
        << (X->ImportForms->Skipped.empty() ? "" : X->ImportForms->Skipped[0]);
    ASSERT_EQ(X->ImportForms->Items.size(), 2u);
    for (const auto& item : X->ImportForms->Items) EXPECT_TRUE(item->DatabaseArchive);
    // Its import unpacks it whole and fails on the damage.
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_NE(LastMessage().find("Damaged archive entry scan.pdf"), std::string::npos)
        << LastMessage();
}

TEST_F(ExportImportTest, AReaderFailureIsNeverReportedAsComplete) {
    AddEzfApplication(1, 11, "GOOD");
    Export(false);
    X->Db = TargetDb();
    Fake().Raise("FormImport_Init");
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    ASSERT_EQ(X->ImportForms->Items.size(), 1u);
    // The archive changes under the list: its Form.ezf is damaged.
    {
        u3::TZipWriter w(Root + "/export/GOOD.zip");
        w.AddData("Form.210", "<plugin-data/>");
        w.AddData("Form.ezf", "damaged");
        w.Close();
    }
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_EQ(LastMessage().find("Import complete"), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find("Import error"), std::string::npos);
    EXPECT_EQ(Count(*TargetDb(), "SELECT COUNT(*) FROM Forms"), 0);
    // A vanished archive.
    std::filesystem::remove(Root + "/export/GOOD.zip");
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_NE(LastMessage().find("does not exists"), std::string::npos);
}

TEST_F(ExportImportTest, AnUnknownDestinationFolderIsRefused) {
    AddEzfApplication(1, 11, "GOOD");
    Export(false);
    X->Db = TargetDb();
    X->Settings.ImportDestFolderID = 77777;
    Fake().Raise("FormImport_Init");
    Fake().Raise("FormImport_spbRefreshImport_OnClick");
    Fake().Raise("FormImport_spbImport_OnClick");
    EXPECT_NE(LastMessage().find("Destination folder does not exist!"), std::string::npos);
    EXPECT_EQ(Count(*TargetDb(), "SELECT COUNT(*) FROM Forms"), 0);
}

TEST_F(ExportImportTest, GridQueriesUseParametersAndFolderChangeClearsChecks) {
    AddEzfApplication(1, 11, "R1");
    AddApplication(*Source, 2, 12, "T1", "T", 3, 1);
    ShowAllAndCheck();
    EXPECT_EQ(X->Selected->Checked.Count(), 2);
    EXPECT_EQ(X->Selected->LastStatement().find("'S'"), std::string::npos);
    Fake().Raise("FormExportsXml_ListGrid_OnDLClick", {{"ListGrid._Row", "1"}});
    EXPECT_EQ(X->Selected->Rows().size(), 1u);
    EXPECT_EQ(X->Selected->Checked.Count(), 0);
    // The date filter includes a save at 18:00 on its last day.
    X->Selected->DateFilter = true;
    Fake().Raise("FormExportsXml_ListGrid_OnDLClick", {{"ListGrid._Row", "0"},
                                                       {"dedtStart.DateString", "01.03.2024"},
                                                       {"dedtEndDate.DateString", "15.03.2024"}});
    EXPECT_EQ(X->Selected->Rows().size(), 2u);
    Fake().Raise("FormExportsXml_ListGrid_OnDLClick", {{"ListGrid._Row", "0"},
                                                       {"dedtStart.DateString", "01.03.2024"},
                                                       {"dedtEndDate.DateString", "14.03.2024"}});
    EXPECT_EQ(X->Selected->Rows().size(), 0u);
}

// The export job alone, as a tool runs it: the installation and its database, options without a
// session, no GUI session at all, and a recorded report.
class ExportJobTest : public ExportImportTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteInstallation();
        Source = MakeDb("source.fdb");
        Options = std::make_unique<tool::TUserOptions>();
        Options->BaseFolder = Root + "/tool/";
        Options->Load();
    }
    bool Run(std::vector<tool::TConstExportsXml::TEntry> selection) {
        Export.Selection = std::move(selection);
        Export.DeleteAfterExport = true;
        return tool::RunExport(Export, tool::TExportSource{Source.get(), Options.get()}, Folder(),
                               Report);
    }
    std::string Folder() const { return Root + "/export/job"; }
    tool::TConstExportsXml Export;
    tool::TRecordedReport Report;
};

TEST_F(ExportJobTest, AnExportWritesItsArchivesAndArchivesWithoutASession) {
    AddEzfApplication(1, 11, "A/1");
    AddPackageApplication(2, 22, "A 1");
    EXPECT_TRUE(Run({{"A/1", 11}, {"A 1", 22}}));
    // The references become unique archive names; each archive holds the application's files.
    EXPECT_EQ(ZipNames(Folder() + "/A_1.zip"),
              (std::vector<std::string>{"Form.210", "Form.ezf", "att11.pdf"}));
    EXPECT_EQ(ZipNames(Folder() + "/A_1_001.zip"),
              (std::vector<std::string>{"Form.ezf", "att1.pdf", "internal.xml", "package-data.xml",
                                        "pkgheader.xml", "request.xml"}));
    std::string back;
    ASSERT_TRUE(u3::TZipReader(Folder() + "/A_1.zip").Read("att11.pdf", back, 1 << 20));
    EXPECT_EQ(back, testsupport::ReadAll(Root + "/att11.pdf"));
    EXPECT_EQ(Report.Steps, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_TRUE(Report.LogLines.empty());
    ASSERT_EQ(Report.Messages.size(), 1u);
    EXPECT_EQ(Report.Messages[0].Key, "FM3ExportsXml.ShowMessage.9");
    EXPECT_EQ(Report.Messages[0].Kind, "Information");
    EXPECT_EQ(Report.Messages[0].Text, "Export complete");
    // Both were archived: deleted once their archives were in place.
    EXPECT_EQ(Export.Deleted, (std::vector<int>{11, 22}));
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 0);
}

TEST_F(ExportJobTest, AFailureIsLoggedAndDeletesNothingACancelKeepsTheRest) {
    AddApplication(*Source, 2, 22, "NOPKG", "S", 5, 2);
    AddEzfApplication(1, 11, "OK1");
    EXPECT_FALSE(Run({{"NOPKG", 22}, {"OK1", 11}}));
    EXPECT_FALSE(u3::FileExists(Folder() + "/NOPKG.zip"));
    EXPECT_TRUE(u3::FileExists(Folder() + "/OK1.zip"));
    EXPECT_EQ(Report.LogLines,
              std::vector<std::string>{"Export of NOPKG failed: no stored package"});
    ASSERT_EQ(Report.Messages.size(), 1u);
    EXPECT_EQ(Report.Messages[0].Key, "FM3ExportsXml.ShowMessage.8");
    EXPECT_EQ(Report.Messages[0].Kind, "Warning");
    EXPECT_EQ(Report.Messages[0].Text, "Export complete with error(s).");
    EXPECT_EQ(Report.Messages[0].Details, "NOPKG.zip: no stored package");
    EXPECT_TRUE(Export.Deleted.empty());
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 2);

    // Cancelled after the first application: only its archive is written, and only it is
    // archived.
    Report = {};
    Report.CancelAfter = 1;
    std::filesystem::remove_all(Folder());
    EXPECT_TRUE(Run({{"OK1", 11}, {"NOPKG", 22}}));
    EXPECT_TRUE(u3::FileExists(Folder() + "/OK1.zip"));
    EXPECT_FALSE(u3::FileExists(Folder() + "/NOPKG.zip"));
    EXPECT_EQ(Report.Steps, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(Export.Deleted, std::vector<int>{11});
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 1);
}

}  // namespace
}  // namespace xtest

// ---------------------------------------------------------------- receipts of sent applications

namespace xtest {
namespace {

class ReceiptTest : public ExchangeTest {
protected:
    // A sent package application with its signed receipt stored beside the package.
    void AddSent(int appl, int form, const std::string& ref, bool tamper) {
        AddApplication(*Source, appl, form, ref, "C", 5, 2);
        const std::string base = "pkg" + std::to_string(form);
        StoreFile(*Source, form, MakePackage(base + ".zip", "C"));
        {
            u3::TZipWriter w(Root + "/content.zip");
            w.AddData("office/xmit-receipt.xml", "<receipt>accepted</receipt>");
            w.Close();
        }
        std::string receipt =
            testsupport::SignedReceipt(testsupport::ReadAll(Root + "/content.zip"), "Office");
        if (tamper) receipt.back() ^= 0x5A;  // the signature value ends the structure
        testsupport::WriteAll(Root + "/" + base + ".rpt", receipt);
        StoreFile(*Source, form, Root + "/" + base + ".rpt");
    }
    void AddEzfApplicationLike() { AddApplication(*Source, 9, 91, "E1", "F", 3, 1); }
};

TEST_F(ReceiptTest, AVerifiedReceiptIsUnpackedIntoTheArchive) {
    AddSent(1, 31, "SENT1", false);
    ShowAllAndCheck();
    Fake().Raise("FormExportsXml_spbOk_OnClick", {{"CheckBox.Checked", "1"}});
    EXPECT_NE(Fake().Messages.back().find("Export complete"), std::string::npos);
    EXPECT_EQ(Fake().Messages.back().find("error"), std::string::npos);
    EXPECT_EQ(ZipNames(Root + "/export/SENT1.zip"),
              (std::vector<std::string>{"Form.ezf", "att1.pdf", "form_bo.xml", "internal.xml",
                                        "package-data.xml", "pkgheader.xml", "receipt.dat",
                                        "request.xml", "xmit-receipt.xml"}));
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 0);
}

TEST_F(ReceiptTest, AReceiptWhoseSignatureFailsFailsItsExportOnce) {
    AddSent(1, 31, "SENT1", true);
    AddEzfApplicationLike();
    ShowAllAndCheck();
    Fake().Raise("FormExportsXml_spbOk_OnClick", {{"CheckBox.Checked", "1"}});
    EXPECT_NE(Fake().Messages.back().find("with error(s)"), std::string::npos);
    EXPECT_FALSE(u3::FileExists(Root + "/export/SENT1.zip"));
    EXPECT_TRUE(u3::FileExists(Root + "/export/E1.zip"));
    // No retry loop: one progress step per application.
    int steps = 0;
    for (const std::string& e : Fake().Raised) steps += e == "OnProgressXml_BackupForms";
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(Count(*Source, "SELECT COUNT(*) FROM Forms"), 2);
}

}  // namespace
}  // namespace xtest
