// The in-database file store.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "DbTestUtil.h"
#include "d3Database.h"
#include "d3FileStore.h"

using namespace d3;

namespace {

// Fixture for the file store tests. It sets a 1000-byte chunk size so that small files span
// several clusters, creates a files folder under the temporary database, and inserts application 1
// and form 10, which every store call in these tests refers to.
class FileStoreTest : public d3test::ConnectedDbTest {
protected:
    std::string dir;
    // Holds the process-wide ChunkSize so that TearDown can restore it; otherwise later tests
    // would inherit 1000.
    int savedChunk = 0;
    void SetUp() override {
        savedChunk = DatabaseSettings::Get().ChunkSize;
        // Set before the base SetUp runs, and the cluster cases below depend on this exact value.
        DatabaseSettings::Get().ChunkSize = 1000;
        dir = tdb.Dir() + "/files";
        ::mkdir(dir.c_str(), 0755);
        d3test::ConnectedDbTest::SetUp();
        // If the base SetUp failed to connect, the inserts below would run on a broken connection,
        // so stop here.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(db.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO, APPSTATUS) VALUES (1, 'F')"));
        // Inserted after PATAPPL because form 10 points at application 1.
        ASSERT_TRUE(db.ExecSQL("INSERT INTO FORMS (FORMID, APPLSEQNO) VALUES (10, 1)"));
    }
    void TearDown() override { DatabaseSettings::Get().ChunkSize = savedChunk; }
    std::string Make(const std::string& name, size_t size) {
        std::string data(size, '\0');
        // Deterministic content that depends on the size: byte i is (i*31 + size) & 0xFF. For size
        // 10, byte 2 is (62 + 10) = 72. Files of different sizes therefore differ from their first
        // byte.
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 31 + size) & 0xFF);
        d3test::WriteFile(dir + "/" + name, data);
        return dir + "/" + name;
    }
};

TEST_F(FileStoreTest, ClustersFollowTheClusterSize) {
    struct Case {
        size_t size;
        int clusters;
        size_t lastCluster;
    };
    db.StartTransaction();
    int fileID = 0;
    // With 1000-byte clusters: 2000 bytes give 2 full clusters; 2001 give 3 clusters with a 1-byte
    // last one; 0 bytes give a directory row but no FAT rows; 999 bytes give one partial cluster.
    // File ids are expected to run 0, 1, 2, 3 in storing order, the empty file included.
    for (Case c : {Case{2000, 2, 1000}, Case{2001, 3, 1}, Case{0, 0, 0}, Case{999, 1, 999}}) {
        std::string path = Make("f" + std::to_string(c.size) + ".bin", c.size);
        ASSERT_TRUE(StoreFileInDB(db, path, 10, 0));
        auto q = db.NewQuery();
        q->SetSQLText(
            "SELECT FILECOUNTCLUSTER, FILESIZE, FILENAME FROM DIRECTORY WHERE FORMID = 10 AND "
            "FILEID = :F");
        q->ParamByName("F").SetValue(fileID);
        q->Open();
        EXPECT_EQ(q->Fields(0).AsInteger(), c.clusters);
        EXPECT_EQ(q->Fields(1).AsInteger(), static_cast<int>(c.size));
        EXPECT_EQ(q->Fields(2).AsString(), "f" + std::to_string(c.size) + ".bin");
        auto fat = db.NewQuery();
        fat->SetSQLText(
            "SELECT CLUSTERNO, CLUSTERDATA FROM FAT WHERE FORMID = 10 AND FILEID = :F ORDER BY "
            "CLUSTERNO");
        fat->ParamByName("F").SetValue(fileID);
        fat->Open();
        // Moving to the last row fetches every row, so RecordCount counts them all and the current
        // row is the highest CLUSTERNO, the last cluster.
        fat->Last();
        EXPECT_EQ(fat->RecordCount(), c.clusters);
        if (c.clusters) {
            EXPECT_EQ(fat->Fields(1).AsString().size(), c.lastCluster);
        }
        ++fileID;
    }
    db.Commit();
    // A path that does not exist is reported as a failed store.
    EXPECT_FALSE(StoreFileInDB(db, dir + "/missing", 10, 0));
}

TEST_F(FileStoreTest, RoundTripAndFileIdsRestartAfterDeletion) {
    std::string a = Make("a.pdf", 2500), b = Make("b.xml", 10);
    db.StartTransaction();
    ASSERT_TRUE(StoreFileInDB(db, a, 10, 0));
    ASSERT_TRUE(StoreFileInDB(db, b, 10, 3));
    db.Commit();
    // After files 0 and 1, the next id is one past the highest.
    EXPECT_EQ(NextFileID(db, 10), 2);
    std::string out = tdb.Dir() + "/out";
    ::mkdir(out.c_str(), 0755);
    // Starts at -1 so that the test can prove the call writes the failure count.
    int failures = -1;
    EXPECT_EQ(ExtractAllFilesFromDB(db, out, 10, &failures), 2);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(d3test::ReadFile(out + "/a.pdf"), d3test::ReadFile(a));
    EXPECT_EQ(d3test::ReadFile(out + "/b.xml"), d3test::ReadFile(b));
    ASSERT_TRUE(db.ExecSQL("DELETE FROM DIRECTORY WHERE FORMID = 10"));
    // Deleting directory rows alone is expected to leave no FAT rows behind.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FAT"), 0);
    // With no directory rows for the form, numbering starts again at 0.
    EXPECT_EQ(NextFileID(db, 10), 0);
}

TEST_F(FileStoreTest, MissingRowsAndUnsafeStoredNames) {
    std::string out = tdb.Dir() + "/out/";
    ::mkdir(out.c_str(), 0755);
    // No Directory row: into a folder fails, to an explicit path gives an empty file.
    EXPECT_FALSE(ExtractFileFromDB(db, out, 10, 5, true));
    EXPECT_TRUE(ExtractFileFromDB(db, out + "empty.bin", 10, 5, false));
    EXPECT_EQ(d3test::ReadFile(out + "empty.bin"), "");
    // Stored names with folders are reduced to their plain name; ".." is refused.
    ASSERT_TRUE(db.ExecSQL(
        "INSERT INTO DIRECTORY (FORMID, FILEID, FILENAME) VALUES (10, 0, '..\\..\\evil.txt')"));
    ASSERT_TRUE(
        db.ExecSQL("INSERT INTO DIRECTORY (FORMID, FILEID, FILENAME) VALUES (10, 1, '../..')"));
    ASSERT_TRUE(db.ExecSQL(
        "INSERT INTO FAT (FORMID, FILEID, CLUSTERNO, CLUSTERDATA) VALUES (10, 0, 0, 'x')"));
    int failures = 0;
    EXPECT_EQ(ExtractAllFilesFromDB(db, out, 10, &failures), 1);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(d3test::ReadFile(out + "evil.txt"), "x");
    // Proves nothing was written above the output folder.
    EXPECT_FALSE(d3test::FileExists(tdb.Dir() + "/evil.txt"));
    EXPECT_EQ(PlainStoredName("C:\\x\\y.doc"), "y.doc");
    EXPECT_EQ(PlainStoredName("a/.."), "");
    // A symbolic link at the output path is not followed.
    ASSERT_EQ(::symlink((tdb.Dir() + "/target").c_str(), (out + "link").c_str()), 0);
    // Extracting to an existing symbolic link fails, and the link's target must not be created.
    EXPECT_FALSE(ExtractFileFromDB(db, out + "link", 10, 0, false));
    EXPECT_FALSE(d3test::FileExists(tdb.Dir() + "/target"));
}

}  // namespace
