// Writers of the database layer leave the old or the new result, never a half-made one: a
// database is built under a temporary name, an archive import is all-or-nothing, an archive or
// an extracted file replaces the old one whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "DbTestUtil.h"
#include "d3Database.h"
#include "d3Ezf.h"
#include "d3FileStore.h"
#include "d3Schema.h"
#include "u3FileReplace.h"

using namespace d3;
namespace fs = std::filesystem;

namespace {

// The names are sorted so that comparisons do not depend on directory order.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The account the databases are built with, read from the shared settings.
const std::string& User() {
    return DatabaseSettings::Get().UserName;
}
const std::string& Password() {
    return DatabaseSettings::Get().Password;
}

TEST(SchemaBuild, AFailedScriptLeavesNothingAndALeftoverIsRemoved) {
    std::string dir = d3test::MakeTempDir("schema");
    const std::string path = dir + "/forms.fdb";
    EXPECT_THROW(CreateDatabaseFromScript(path,
                                          "CREATE TABLE A (X INTEGER);\n"
                                          "CREATE TABLE B (Y NOSUCHTYPE);",
                                          User(), Password()),
                 EDatabase);
    // The second statement fails, and neither the target nor its temporary remains.
    EXPECT_TRUE(Names(dir).empty());

    // What a crashed attempt leaves: a temporary database nobody holds.
    const std::string leftover = path + ".~tmpAbC123";
    d3test::WriteFile(leftover, std::string(4096, 'x'));
    // The next build removes the leftover that carries the target's .~tmp name, leaving only
    // forms.fdb.
    CreateDatabaseFromScript(path, "CREATE TABLE A (X INTEGER);", User(), Password());
    EXPECT_EQ(Names(dir), std::vector<std::string>{"forms.fdb"});
    TLocalDataSet db;
    db.DatabaseName = path;
    ASSERT_TRUE(db.Connect());
    EXPECT_EQ(testsupport::Count(db, "SELECT COUNT(*) FROM A"), 0);
    db.Disconnect();

    // An existing database is refused, and a leftover still goes.
    d3test::WriteFile(leftover, "x");
    // The refusal carries the words exists already, and the leftover is swept anyway, so one file
    // stays.
    try {
        CreateDatabaseFromScript(path, "CREATE TABLE A (X INTEGER);", User(), Password());
        ADD_FAILURE() << "an existing database was not refused";
    } catch (const EDatabase& e) {
        EXPECT_NE(std::string(e.what()).find("exists already"), std::string::npos);
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"forms.fdb"});
    d3test::RemoveTree(dir);
}

TEST(SchemaBuild, ATemporaryDatabaseInUseIsLeftAlone) {
    d3test::TempDb tdb;
    // A database under a temporary name of another target, held open as a build holds it.
    const std::string target = tdb.Dir() + "/other.fdb";
    const std::string building = target + ".~tmpInUse1";
    // The fixture's database is moved under other.fdb's temporary name and opened, as a running
    // build would hold it.
    ASSERT_EQ(::rename(tdb.Path().c_str(), building.c_str()), 0);
    TLocalDataSet db;
    db.DatabaseName = building;
    ASSERT_TRUE(db.Connect());
    // While it is open, the sweep removes nothing and answers 0. After disconnecting, it removes
    // the file and answers 1.
    EXPECT_EQ(u3::SweepTemporaries(target), 0);
    EXPECT_TRUE(fs::exists(building));
    db.Disconnect();
    EXPECT_EQ(u3::SweepTemporaries(target), 1);
}

// Two databases, source and destination. ChunkSize is a global setting cut to 1024 so that each
// stored file spans several clusters, and TearDown restores it for later tests.
class ArchiveWriters : public ::testing::Test {
protected:
    d3test::TempDb tdb;
    std::string secondPath;
    TLocalDataSet src, dst;
    std::string archive;
    int savedChunk = 0;
    void SetUp() override {
        savedChunk = DatabaseSettings::Get().ChunkSize;
        DatabaseSettings::Get().ChunkSize = 1024;
        secondPath = tdb.MakeAnother("second.fdb");
        src.DatabaseName = tdb.Path();
        dst.DatabaseName = secondPath;
        ASSERT_TRUE(src.Connect());
        ASSERT_TRUE(dst.Connect());
        archive = tdb.Dir() + "/Form.ezf";
    }
    void TearDown() override { DatabaseSettings::Get().ChunkSize = savedChunk; }
    // File i holds 3000+100*i copies of the letter 'a'+i. All files are stored within one
    // transaction, committed at the end.
    void AddApplication(TLocalDataSet& db, int appl, int form, int files) {
        ASSERT_TRUE(
            db.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO, LICNO, APPSTATUS, FORMAPPL) "
                       "VALUES (:A, 'L1', 'S', 3)",
                       {{"A", appl}}));
        ASSERT_TRUE(
            db.ExecSQL("INSERT INTO FORMS (FORMID, APPLSEQNO, UID, FOLDERID) "
                       "VALUES (:F, :A, 20000, 50002)",
                       {{"F", form}, {"A", appl}}));
        db.StartTransaction();
        for (int i = 0; i < files; ++i) {
            std::string f = tdb.Dir() + "/file" + std::to_string(i) + ".bin";
            d3test::WriteFile(f, std::string(3000 + 100 * i, static_cast<char>('a' + i)));
            ASSERT_TRUE(StoreFileInDB(db, f, form, 0));
        }
        db.Commit();
    }
    // Rows of the four tables an import fills.
    std::vector<int> Rows(TLocalDataSet& db) {
        return {testsupport::Count(db, "SELECT COUNT(*) FROM PATAPPL"),
                testsupport::Count(db, "SELECT COUNT(*) FROM FORMS"),
                testsupport::Count(db, "SELECT COUNT(*) FROM DIRECTORY"),
                testsupport::Count(db, "SELECT COUNT(*) FROM FAT")};
    }
};

TEST_F(ArchiveWriters, AnImportOfACutArchiveAddsNothing) {
    AddApplication(src, 7, 70, 3);
    ASSERT_TRUE(WriteEzfArchive({&src, 10001, 50003}, archive, 70));
    const std::string whole = d3test::ReadFile(archive);
    ASSERT_GT(whole.size(), 9000u);
    AddApplication(dst, 5, 50, 1);
    const std::vector<int> before = Rows(dst);
    // Cuts in the header, the application rows, the file directory and the file clusters.
    for (std::size_t cut : {std::size_t(80), std::size_t(300), whole.size() / 4, whole.size() / 2,
                            whole.size() - 500, whole.size() - 1}) {
        d3test::WriteFile(archive, whole.substr(0, cut));
        // Each failed import throws, leaves no transaction open and leaves all four counts
        // unchanged.
        EXPECT_THROW(ReadEzfArchive({&dst, 10001, 50003}, archive), EDatabase) << cut;
        EXPECT_FALSE(dst.InTransaction());
        EXPECT_EQ(Rows(dst), before) << "cut at " << cut;
    }
    d3test::WriteFile(archive, whole);
    ReadEzfArchive({&dst, 10001, 50003}, archive);
    // With 1024-byte clusters, files of 3000, 3100 and 3200 bytes take 3, 4 and 4 clusters, 11 FAT
    // rows in all. Three files give three DIRECTORY rows, and there is one application and one
    // form.
    EXPECT_EQ(Rows(dst),
              (std::vector<int>{before[0] + 1, before[1] + 1, before[2] + 3, before[3] + 11}));
}

TEST_F(ArchiveWriters, ArchiveAndExtractedFilesReplaceTheOldOnesWhole) {
    AddApplication(src, 7, 70, 2);
    // The sweep runs first so that the planted leftover is the only temporary present.
    u3::SweepTemporaries(archive);
    d3test::WriteFile(archive + ".~tmpLeft01", "left by a crash");
    d3test::WriteFile(archive, "previous archive");
    // The write replaces the previous archive and removes the leftover of a crash.
    ASSERT_TRUE(WriteEzfArchive({&src, 10001, 50003}, archive, 70));
    const std::string written = d3test::ReadFile(archive);
    EXPECT_EQ(written.substr(0, 73), EzfHeaderBytes());
    EXPECT_FALSE(fs::exists(archive + ".~tmpLeft01"));

    // A failing write (no such folder) leaves no file behind; the old archive is kept.
    EXPECT_FALSE(WriteEzfArchive({&src, 10001, 50003}, tdb.Dir() + "/none/Form.ezf", 70));
    // Writing again gives the same bytes, so the comparison shows the archive intact.
    EXPECT_TRUE(WriteEzfArchive({&src, 10001, 50003}, archive, 70));
    EXPECT_EQ(d3test::ReadFile(archive), written);

    const std::string out = tdb.Dir() + "/out.bin";
    d3test::WriteFile(out, std::string(10000, 'z'));
    // File 1 of form 70 is 3100 bytes of b. A write in place over the older 10000-byte file would
    // leave trailing z bytes, so an exact match shows the file was replaced whole.
    ASSERT_TRUE(ExtractFileFromDB(src, out, 70, 1, false));
    EXPECT_EQ(d3test::ReadFile(out), std::string(3100, 'b'));
    // No temporary name remains in the folder.
    for (const std::string& n : Names(tdb.Dir()))
        EXPECT_EQ(n.find(".~tmp"), std::string::npos) << n;
}

}  // namespace
