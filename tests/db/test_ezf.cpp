// The forms archive: written from one database, read into a second under new keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>
#include <map>

#include "DbTestUtil.h"
#include "d3Database.h"
#include "d3Ezf.h"
#include "d3FieldStream.h"
#include "d3FileStore.h"

using namespace d3;

namespace {

// Each test gets two connected databases: src holds the forms to export, and dst, a second file in
// the same temporary directory, receives them. archive is the single path that both sides share.
class EzfTest : public ::testing::Test {
protected:
    d3test::TempDb tdb;
    std::string secondPath;
    TLocalDataSet src, dst;
    std::string archive;
    void SetUp() override {
        secondPath = tdb.MakeAnother("second.fdb");
        src.DatabaseName = tdb.Path();
        dst.DatabaseName = secondPath;
        ASSERT_TRUE(src.Connect());
        ASSERT_TRUE(dst.Connect());
        archive = tdb.Dir() + "/Form.ezf";
    }
    // Adds one application and one form linked by appl. REFNO is "Ref-" plus the form number, so
    // form 70 gives "Ref-70"; later queries find the copy by it because the import assigns new
    // keys. The form is stored in folder 50002 with UID 20000, so any other folder or owner read
    // back was set by the import.
    void AddApplication(TLocalDataSet& db, int appl, int form, const std::string& status) {
        ASSERT_TRUE(
            db.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO, LICNO, REFNO, APPSTATUS, FORMAPPL, "
                       "INSTTIMESTMP) VALUES (:A, 'L1', :R, :S, 3, "
                       "'01.02.2024 10:30:00')",
                       {{"A", appl}, {"R", "Ref-" + std::to_string(form)}, {"S", status}}));
        ASSERT_TRUE(db.ExecSQL(
            "INSERT INTO FORMS (FORMID, APPLSEQNO, UID, FORMTYP, PERSNAMLEGAL, FOLDERID, "
            "REDVALIDCOUNT, LASTSAVED, SENDER) "
            "VALUES (:F, :A, 20000, 1, 'João Ñandú', 50002, 0, '03.04.2024 11:12:13', 'x')",
            {{"F", form}, {"A", appl}}));
    }
    // Runs a single-value query and returns it as an int; the tests also use it for MAX(FORMID).
    int Count(TLocalDataSet& db, const std::string& sql) { return testsupport::Count(db, sql); }
};

// The header is fixed. It must be exactly 73 bytes and is compared here byte by byte; the round
// trip also checks it against the start of a written archive.
TEST(EzfHeaderTest, GoldenHeaderBytes) {
    std::string h = EzfHeaderBytes();
    ASSERT_EQ(h.size(), 73u);
    std::string expected;
    auto add = [&](std::initializer_list<int> b) {
        for (int c : b) expected += static_cast<char>(c);
    };
    add({6, 10});
    expected += "ZURU_RI___";
    add({6, 5});
    expected += "EZF__";
    add({2, 3, 3, 124, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 20});
    expected += "01234567890123456789";
    add({6, 0, 6, 12});
    expected += "PatApplForms";
    EXPECT_EQ(h, expected);
}

TEST_F(EzfTest, RoundTripIntoASecondDatabaseWithNewKeys) {
    AddApplication(src, 7, 70, "S");
    // The chunk size is global. Lowering it to 4096 splits the 10000-byte attachment into 4096 +
    // 4096 + 1808 bytes, which is three FAT rows that the copy must reproduce. The old value is
    // restored at the end.
    int saved = DatabaseSettings::Get().ChunkSize;
    DatabaseSettings::Get().ChunkSize = 4096;
    std::string file = tdb.Dir() + "/attachment.pdf";
    std::string data(10000, '\0');
    // Because 4096 is not a multiple of 251, each chunk starts at a different point of the
    // pattern, so chunks stored in the wrong order would not read back equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
    d3test::WriteFile(file, data);
    src.StartTransaction();
    ASSERT_TRUE(StoreFileInDB(src, file, 70, 0));
    src.Commit();

    // No transaction is open, so the export opens and ends its own, as the next check shows.
    ASSERT_TRUE(WriteEzfArchive({&src, 10001, 50003}, archive, 70));
    EXPECT_FALSE(src.InTransaction());
    EXPECT_EQ(d3test::ReadFile(archive).substr(0, 73), EzfHeaderBytes());
    // Texts in the suite's 8-bit code page, as existing installations read them.
    EXPECT_NE(d3test::ReadFile(archive).find("Jo\xE3o \xD1\x61nd\xFA"), std::string::npos);
    EXPECT_EQ(d3test::ReadFile(archive).find("João"), std::string::npos);

    // The import runs without a caller's transaction and also leaves none open.
    ReadEzfArchive({&dst, 10001, 50003}, archive);
    EXPECT_FALSE(dst.InTransaction());
    auto q = dst.NewQuery();
    q->SetSQLText(
        "SELECT f.FORMID, f.APPLSEQNO, p.APPSTATUS, f.FOLDERID, f.REDVALIDCOUNT, f.PERSNAMLEGAL, "
        "f.UID, "
        "f.LASTSAVED, p.INSTTIMESTMP, p.REFNO FROM FORMS f JOIN PATAPPL p ON p.APPLSEQNO = "
        "f.APPLSEQNO");
    q->Open();
    ASSERT_FALSE(q->Eof());
    // The copy gets new keys, so its FORMID is read from the row and used to extract the
    // attachment.
    int newForm = q->FieldByName("FORMID").AsInteger();
    EXPECT_GT(newForm, 1000);
    EXPECT_GT(q->FieldByName("APPLSEQNO").AsInteger(), 1000);
    // Source status "S" comes back as "F", with folder 50003, red count 1 and UID 10001 taken from
    // the import context. The source row had folder 50002, red count 0 and UID 20000.
    EXPECT_EQ(q->FieldByName("APPSTATUS").AsString(), "F");
    EXPECT_EQ(q->FieldByName("FOLDERID").AsInteger(), 50003);
    EXPECT_EQ(q->FieldByName("REDVALIDCOUNT").AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("PERSNAMLEGAL").AsString(), "João Ñandú");
    EXPECT_EQ(q->FieldByName("UID").AsInteger(), 10001);
    // Timestamps and the reference text are copied unchanged.
    EXPECT_EQ(q->FieldByName("LASTSAVED").AsString(), "03.04.2024 11:12:13");
    EXPECT_EQ(q->FieldByName("INSTTIMESTMP").AsString(), "01.02.2024 10:30:00");
    EXPECT_EQ(q->FieldByName("REFNO").AsString(), "Ref-70");
    q->Next();
    EXPECT_TRUE(q->Eof());
    // Three FAT rows: the three 4096-byte chunks of the attachment arrived with the form.
    EXPECT_EQ(Count(dst, "SELECT COUNT(*) FROM FAT"), 3);
    std::string out = tdb.Dir() + "/out";
    ::mkdir(out.c_str(), 0755);
    // Returns the number of files written, here the single attachment restored under its original
    // name.
    EXPECT_EQ(ExtractAllFilesFromDB(dst, out, newForm), 1);
    EXPECT_EQ(d3test::ReadFile(out + "/attachment.pdf"), data);
    DatabaseSettings::Get().ChunkSize = saved;
}

TEST_F(EzfTest, StatusDecidesFolderAndMissingFormWritesNothing) {
    struct Case {
        const char* status;
        const char* expectedStatus;
        int folder;
        int red;
    };
    int form = 80;
    // "T" keeps its status and lands in folder 50000, whatever the context says. "C" keeps its
    // status but takes the context's folder 50010. "S" becomes "F" with red count 1. Each pass
    // uses a fresh form number and overwrites the same archive.
    for (Case c : {Case{"T", "T", 50000, 0}, Case{"C", "C", 50010, 0}, Case{"S", "F", 50010, 1}}) {
        AddApplication(src, form, form, c.status);
        ASSERT_TRUE(WriteEzfArchive({&src, 10001, 50003}, archive, form));
        // An owner of 42 in the context shows that UID comes from the import, not from the
        // archive's 20000.
        ReadEzfArchive({&dst, 42, 50010}, archive);
        auto q = dst.NewQuery();
        q->SetSQLText(
            "SELECT p.APPSTATUS, f.FOLDERID, f.REDVALIDCOUNT, f.UID FROM FORMS f JOIN PATAPPL p ON "
            "p.APPLSEQNO = f.APPLSEQNO WHERE p.REFNO = :R");
        // The copy is found by REFNO because its keys differ from the source's.
        q->ParamByName("R").SetValue("Ref-" + std::to_string(form));
        q->Open();
        ASSERT_FALSE(q->Eof()) << c.status;
        EXPECT_EQ(q->Fields(0).AsString(), c.expectedStatus);
        EXPECT_EQ(q->Fields(1).AsInteger(), c.folder);
        EXPECT_EQ(q->Fields(2).AsInteger(), c.red);
        EXPECT_EQ(q->Fields(3).AsInteger(), 42);
        ++form;
    }
    std::string none = tdb.Dir() + "/none.ezf";
    // Exporting a form that does not exist still returns true but creates no file.
    EXPECT_TRUE(WriteEzfArchive({&src, 10001, 50003}, none, 999));
    EXPECT_FALSE(d3test::FileExists(none));
}

using testsupport::FormRow;

TEST_F(EzfTest, EveryColumnTheArchiveCarriesComesBack) {
    // The import decides keys, owner, folder and (for a form that was not sent nor a template)
    // the status and the red count; every other column is what it was.
    struct Case {
        const char* status;
        const char* importedStatus;
        int folder;
        const char* red;
    };
    int form = 60;
    // "R" is imported as "F" with red count 1. "C" and "T" keep the source's red count of 4.
    for (Case c :
         {Case{"C", "C", 50010, "4"}, Case{"T", "T", 50000, "4"}, Case{"R", "F", 50010, "1"}}) {
        ASSERT_TRUE(src.ExecSQL(
            "INSERT INTO PATAPPL (APPLSEQNO, LICNO, INSTTIMESTMP, REFNO, APPLSUBDATE, APPKEYWRD, "
            "APPROUTE, APPDIR, APPSTATUS, APPSTATUSINT, FORMAPPL) VALUES (:A, 'L-9', "
            "'01.02.2024 10:30:00', :R, '05.02.2024', 'heat exchanger', 'NAT', 'apps/x', :S, 7, "
            "3)",
            {{"A", form}, {"R", "Ref-" + std::to_string(form)}, {"S", std::string(c.status)}}));
        ASSERT_TRUE(src.ExecSQL(
            "INSERT INTO FORMS (FORMID, APPLSEQNO, UID, FORMTYP, PERSNAMLEGAL, PERSNAMQUAL, "
            "APPLRECNO, CODEPAGE, FILLANG, FOLDERID, FORMVALID, REDVALIDCOUNT, YELLOWVALIDCOUNT, "
            "GREENVALIDCOUNT, ATTACHCOUNT, LASTSAVED, RETRY, SENDER, DESCRIPTION, CRYPTOHEX) "
            "VALUES (:F, :A, 20000, 1, 'João Ñandú', 'Lda', 'REC-77', 1252, 'pt', 50002, 1, 4, "
            "3, 12, 2, '03.04.2024 11:12:13', 5, 'msilva', 'Ceramic tableware set', "
            "'0A1B2C3D')",
            {{"F", form}, {"A", form}}));
        ASSERT_TRUE(WriteEzfArchive({&src, 10001, 50003}, archive, form));
        ReadEzfArchive({&dst, 42, 50010}, archive);
        // Forms accumulate in dst, one per pass; the test takes the highest FORMID as the copy
        // just imported.
        const int copy = Count(dst, "SELECT MAX(FORMID) FROM FORMS");
        std::map<std::string, std::string> was = FormRow(src, form), now = FormRow(dst, copy);
        ASSERT_FALSE(now.empty()) << c.status;
        // An equal column count catches a column dropped or added by the round trip.
        ASSERT_EQ(now.size(), was.size());
        EXPECT_EQ(now["APPSTATUS"], c.importedStatus);
        EXPECT_EQ(now["FOLDERID"], std::to_string(c.folder));
        EXPECT_EQ(now["REDVALIDCOUNT"], c.red);
        EXPECT_EQ(now["UID"], "42");
        // The columns the import decides are removed from both maps. The remaining comparison
        // covers every other carried column, including the 8-bit name, the dates and the blob-like
        // hex text.
        for (const char* decided : {"APPLSEQNO", "APPLSEQNO_1", "FORMID", "APPSTATUS", "FOLDERID",
                                    "REDVALIDCOUNT", "UID"})
            was.erase(decided), now.erase(decided);
        EXPECT_EQ(now, was) << c.status;
        ++form;
    }
}

TEST_F(EzfTest, ACallersTransactionIsLeftToTheCaller) {
    AddApplication(src, 7, 70, "F");
    src.StartTransaction();
    ASSERT_TRUE(WriteEzfArchive({&src, 10001, 50003}, archive, 70));
    // The caller's transaction is still open after the export.
    EXPECT_TRUE(src.InTransaction());
    src.Rollback();
    dst.StartTransaction();
    ReadEzfArchive({&dst, 10001, 50003}, archive);
    // The import also leaves the caller's transaction open.
    EXPECT_TRUE(dst.InTransaction());
    dst.Rollback();
    // After the rollback dst has no form, so the import wrote inside the caller's transaction and
    // committed nothing of its own.
    EXPECT_EQ(Count(dst, "SELECT COUNT(*) FROM FORMS"), 0);
}

// Builds an archive by hand: header, one application row, then the given table part.
std::string CraftArchive(const std::string& tableName, int formID, bool truncate) {
    // After the header comes the list of column names, the row count, and one record per column.
    // Then a list holds a table name, its column names, its row count and its rows. With truncate
    // set, the last 5 bytes are dropped so the read ends mid-stream.
    TValueWriter w;
    std::string header = EzfHeaderBytes();
    w.WriteBuffer(header.data(), header.size());
    WriteStringList(w, {"FORMID", "APPLSEQNO", "APPSTATUS", "EXTRA"});
    w.WriteInteger(1);
    // A non-null integer record: the character '0', then type 4, size 4 and data length 4, then
    // four raw bytes in host order.
    auto intRecord = [&](int v) {
        w.WriteChar('0');
        w.WriteInteger(4);
        w.WriteInteger(4);
        w.WriteInteger(4);
        w.WriteBuffer(&v, 4);
    };
    intRecord(formID);
    intRecord(3);
    w.WriteChar('1');  // null status
    intRecord(99);     // a column the database does not have
    w.WriteListBegin();
    w.WriteString(tableName);
    WriteStringList(w, {"FORMID", "FILEID", "FILENAME"});
    w.WriteInteger(2);
    intRecord(formID);
    intRecord(0);
    // A lone '1' marks the column as null.
    w.WriteChar('1');
    intRecord(formID + 1);  // not among the archive's FormIDs: skipped
    intRecord(1);
    w.WriteChar('1');
    w.WriteListEnd();
    w.FlushBuffer();
    std::string b = w.Bytes();
    return truncate ? b.substr(0, b.size() - 5) : b;
}

// The unknown EXTRA column is ignored and the null status is imported as "F" in the context's
// folder. The table name "Directory" is accepted for DIRECTORY, and only the row whose FormID is
// in the archive is stored.
TEST_F(EzfTest, HandMadeArchiveSkipsUnknownColumnsAndForeignRows) {
    d3test::WriteFile(archive, CraftArchive("Directory", 5, false));
    ReadEzfArchive({&dst, 10001, 50003}, archive);
    EXPECT_EQ(Count(dst, "SELECT COUNT(*) FROM FORMS WHERE FOLDERID = 50003"), 1);
    EXPECT_EQ(Count(dst, "SELECT COUNT(*) FROM PATAPPL WHERE APPSTATUS = 'F'"), 1);
    EXPECT_EQ(Count(dst, "SELECT COUNT(*) FROM DIRECTORY"), 1);
}

// Five inputs are refused: the table EUSERS, a table name carrying SQL, an archive cut short, a
// header fragment and an empty file. Each throws EDatabase, leaves no transaction open and leaves
// no row, so rows written before the failure are undone.
TEST_F(EzfTest, CraftedOrTruncatedArchivesAreRefusedAndLeaveNothing) {
    for (const std::string& bytes :
         {CraftArchive("EUSERS", 5, false), CraftArchive("FAT; DROP TABLE FORMS", 5, false),
          CraftArchive("Directory", 5, true), std::string("\x06\x0aZURU", 6), std::string()}) {
        d3test::WriteFile(archive, bytes);
        EXPECT_THROW(ReadEzfArchive({&dst, 10001, 50003}, archive), EDatabase);
        EXPECT_FALSE(dst.InTransaction());
        EXPECT_EQ(Count(dst, "SELECT COUNT(*) FROM FORMS"), 0);
        EXPECT_EQ(Count(dst, "SELECT COUNT(*) FROM PATAPPL"), 0);
    }
    // A file that does not exist is refused the same way.
    EXPECT_THROW(ReadEzfArchive({&dst, 10001, 50003}, tdb.Dir() + "/missing.ezf"), EDatabase);
}

TEST_F(EzfTest, ADamagedDateEndsTheReadAndLeavesNothing) {
    // Each value is a type-11 record for LASTSAVED. The two integer records before it are valid,
    // so the failure comes after the row has been started, and the counts show that it is not
    // kept.
    for (double damaged : {1e300, std::numeric_limits<double>::quiet_NaN(), -5.0}) {
        TValueWriter w;
        std::string header = EzfHeaderBytes();
        w.WriteBuffer(header.data(), header.size());
        WriteStringList(w, {"FORMID", "APPLSEQNO", "LASTSAVED"});
        w.WriteInteger(1);
        for (int v : {5, 3}) {
            w.WriteChar('0');
            w.WriteInteger(4);
            w.WriteInteger(4);
            w.WriteInteger(4);
            w.WriteBuffer(&v, 4);
        }
        w.WriteChar('0');
        w.WriteInteger(11);
        w.WriteInteger(8);
        w.WriteInteger(8);
        w.WriteBuffer(&damaged, 8);
        // An empty list: the archive carries no table part.
        w.WriteListBegin();
        w.WriteListEnd();
        w.FlushBuffer();
        d3test::WriteFile(archive, w.Bytes());
        EXPECT_THROW(ReadEzfArchive({&dst, 10001, 50003}, archive), EDatabase) << damaged;
        EXPECT_EQ(Count(dst, "SELECT COUNT(*) FROM FORMS"), 0);
        EXPECT_EQ(Count(dst, "SELECT COUNT(*) FROM PATAPPL"), 0);
    }
}

TEST_F(EzfTest, DeletionsKeepApplicationsThatStillHaveForms) {
    AddApplication(src, 7, 70, "F");
    // Application 7 now has two forms, 70 and 71.
    ASSERT_TRUE(src.ExecSQL("INSERT INTO FORMS (FORMID, APPLSEQNO) VALUES (71, 7)"));
    AddApplication(src, 8, 80, "F");
    src.StartTransaction();
    DeleteForm(src, 70);
    // Application 7 survives deleting form 70 because form 71 still refers to it.
    EXPECT_EQ(Count(src, "SELECT COUNT(*) FROM PATAPPL WHERE APPLSEQNO = 7"), 1);
    DeleteForm(src, 71);
    EXPECT_EQ(Count(src, "SELECT COUNT(*) FROM PATAPPL WHERE APPLSEQNO = 7"), 0);
    // Deleting a form id that does not exist raises no exception.
    DeleteForm(src, 12345);
    src.Commit();

    AddApplication(src, 9, 90, "F");
    ASSERT_TRUE(src.ExecSQL("INSERT INTO FORMS (FORMID, APPLSEQNO) VALUES (91, 9)"));
    src.StartTransaction();
    // The BACKUP rows mark forms 80 and 90 for DeleteMarkedForms.
    ASSERT_TRUE(src.ExecSQL("INSERT INTO BACKUP (FORMID) VALUES (80)"));
    ASSERT_TRUE(src.ExecSQL("INSERT INTO BACKUP (FORMID) VALUES (90)"));
    DeleteMarkedForms(src);
    src.Commit();
    EXPECT_EQ(Count(src, "SELECT COUNT(*) FROM PATAPPL WHERE APPLSEQNO = 8"), 0);
    // Application 9 stays because form 91 still belongs to it; application 8 lost its only form.
    EXPECT_EQ(Count(src, "SELECT COUNT(*) FROM PATAPPL WHERE APPLSEQNO = 9"), 1);
    EXPECT_EQ(Count(src, "SELECT COUNT(*) FROM FORMS WHERE FORMID = 91"), 1);
}

}  // namespace
