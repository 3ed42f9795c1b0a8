// Backup, restore and compaction on real embedded databases; names, checksums and ZIP rules.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <filesystem>
#include <random>
#include <thread>

#include "DbTestUtil.h"
#include "LibDBBackup.h"
#include "SmallFileSystem.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "g3Paths.h"
#include "u3Utils.h"
#include "u3Zip.h"

extern char** environ;

namespace {

using d3test::TempDb;

const std::string& User() {
    return d3::DatabaseSettings::Get().UserName;
}
const std::string& Password() {
    return d3::DatabaseSettings::Get().Password;
}

// Fills LOCKINFO with rows 1..n.
void FillRows(const std::string& path, int from, int to) {
    d3::TLocalDataSet db;
    db.DatabaseName = path;
    ASSERT_TRUE(db.Connect());
    for (int i = from; i <= to; ++i)
        ASSERT_TRUE(
            db.ExecSQL("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, "
                       ":N, :A)",
                       {{"I", i}, {"N", "T"}, {"A", std::string(4000, 'a' + i % 26)}}));
    db.Commit();
    db.Disconnect();
}

int Rows(const std::string& path) {
    return testsupport::Count(path, "SELECT COUNT(*) FROM LOCKINFO");
}

void DeleteRowsAbove(const std::string& path, int id) {
    d3::TLocalDataSet db;
    db.DatabaseName = path;
    ASSERT_TRUE(db.Connect());
    ASSERT_TRUE(db.ExecSQL("DELETE FROM LOCKINFO WHERE ID_LOCKINFO > :I", {{"I", id}}));
    db.Commit();
    db.Disconnect();
}

// A fresh database beside a start-up configuration file naming the product version.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Dir() + "config");
        SetFileVersion("5.0.1.2");
        u3::SetExeFileName(Dir() + "bin/e3admin");
    }
    void TearDown() override { u3::SetExeFileName(""); }
    void SetFileVersion(const std::string& version) {
        u3::WriteFileText(Dir() + "config/e3admin.conf",
                          "[VersionInfo]\nFileVersion=" + version + "\n");
    }
    TempDb tdb;
    std::string Dir() const { return tdb.Dir() + "/"; }
};

TEST(BackupNames, ServerPartPathBuffersAndVersions) {
    const std::pair<const char*, const char*> servers[] = {
        {"localhost:D:\\data\\forms.gdb", "localhost"},
        {"localhost:/srv/forms.fdb", ""},
        {"D:\\data\\forms.gdb", ""},
        {"forms", ""},
        {"host:alias:x", "host"}};
    for (const auto& [name, server] : servers) EXPECT_EQ(tool::GetServerPart(name), server) << name;
    EXPECT_THROW(tool::GetServerPart("\\\\srv:D:\\x.gdb"), u3::Exception);
    EXPECT_EQ(tool::GetDatabasePath("localhost:D:\\data\\f.gdb"), "D:\\data\\f.gdb");
    EXPECT_EQ(tool::GetDatabasePath("/srv/forms.fdb"), "/srv/forms.fdb");
    EXPECT_EQ(tool::GetDatabasePath("localhost:/srv/forms.fdb"), "localhost:/srv/forms.fdb");

    const std::uint64_t MiB = 1 << 20;
    const std::pair<std::uint64_t, int> buffers[] = {{48 * MiB, 5120},
                                                     {8 * MiB, 8192},
                                                     {8 * MiB - 1, 8192},
                                                     {0, 8192},
                                                     {(8 + 72) * MiB + 1, 8192},
                                                     {8 * MiB + 8192 * 5 + 4096, 6},
                                                     {8 * MiB + 8192 * 6 + 4096, 6}};
    for (const auto& [memory, pages] : buffers)
        EXPECT_EQ(tool::GetRestorePageBuffers(8192, memory), pages) << memory;

    EXPECT_EQ(tool::ProductVersionOf("5.0.1.2"), "5.0");
    EXPECT_EQ(tool::ProductVersionOf("5.0"), "");
    EXPECT_EQ(tool::ProductVersionOf(""), "");
}

class BackupFilesTest : public ::testing::Test {
protected:
    testsupport::TempDir Tmp{"e3backup"};
    std::string Dir() const { return Tmp.path() + "/"; }
};

TEST_F(BackupFilesTest, UniqueNamesAndChecksumLine) {
    EXPECT_EQ(tool::MakeUniqueFileName(Dir(), "x.demo", ".bk"), Dir() + "x.demo.bk");
    u3::WriteFileText(Dir() + "x.demo.bk", "1");
    u3::WriteFileText(Dir() + "x.demo0.bk", "2");
    EXPECT_EQ(tool::MakeUniqueFileName(Dir(), "x.demo", ".bk"), Dir() + "x.demo1.bk");

    const std::string line = tool::BackupChecksumLine(Dir() + "x.demo.bk");
    EXPECT_EQ(line.size(), 119u);
    EXPECT_EQ(line[59], ':');
    ASSERT_TRUE(tool::WriteChecksumFile(Dir() + "x.demo.bk", Dir() + "x.demo.sha1"));
    EXPECT_EQ(tool::ReadChecksumLine(Dir() + "x.demo.sha1"), line);
    EXPECT_EQ(d3test::ReadFile(Dir() + "x.demo.sha1"), line);  // no line end
    // The name enters the digest: the same content under another name differs.
    u3::WriteFileText(Dir() + "y.demo.bk", "1");
    EXPECT_NE(tool::BackupChecksumLine(Dir() + "y.demo.bk"), line);
    EXPECT_EQ(tool::ReadChecksumLine(Dir() + "missing.sha1"), "");
    EXPECT_FALSE(tool::WriteChecksumFile(Dir() + "x.demo.bk", Dir() + "no/such/x.sha1"));
}

TEST_F(BackupTest, BackupAndRestoreRoundTrip) {
    FillRows(tdb.Path(), 1, 20);
    std::string result;
    tool::BackupDatabase(tdb.Path(), User(), Password(), Dir() + "bk/a.prod.bk", false, result);
    EXPECT_EQ(result, Dir() + "bk/a.prod.bk");
    EXPECT_TRUE(d3test::FileExists(Dir() + "bk/a.prod.sha1"));
    DeleteRowsAbove(tdb.Path(), 5);
    ASSERT_EQ(Rows(tdb.Path()), 5);
    tool::RestoreDatabase(result, User(), Password(), tdb.Path(), nullptr);
    EXPECT_EQ(Rows(tdb.Path()), 20);
    EXPECT_FALSE(d3test::FileExists(Dir() + ".e3job-restoring.fdb"));

    // A set given another base name is refused; the database stays as it is.
    std::filesystem::rename(Dir() + "bk/a.prod.bk", Dir() + "bk/b.prod.bk");
    std::filesystem::rename(Dir() + "bk/a.prod.sha1", Dir() + "bk/b.prod.sha1");
    DeleteRowsAbove(tdb.Path(), 3);
    try {
        tool::RestoreDatabase(Dir() + "bk/b.prod.bk", User(), Password(), tdb.Path(), nullptr);
        ADD_FAILURE() << "a renamed backup was restored";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "Checksum mismatch in database backup file. Please use a proper backup.");
    }
    EXPECT_EQ(Rows(tdb.Path()), 3);
    EXPECT_THROW(tool::BackupDatabase("", User(), Password(), Dir() + "x.bk", false, result),
                 u3::Exception);
    // A failed backup leaves no partial file.
    EXPECT_THROW(tool::BackupDatabase(Dir() + "missing.fdb", User(), Password(), Dir() + "m.bk",
                                      false, result),
                 std::exception);
    EXPECT_FALSE(d3test::FileExists(Dir() + "m.bk"));
}

TEST_F(BackupTest, ZipSetsCarryTheProductVersion) {
    FillRows(tdb.Path(), 1, 10);
    std::string result;
    tool::BackupDatabase(tdb.Path(), User(), Password(), Dir() + "20261212_101010.demo.bk", true,
                         result);
    ASSERT_EQ(result, Dir() + "20261212_101010.demo.zip");
    EXPECT_FALSE(d3test::FileExists(Dir() + "20261212_101010.demo.bk"));
    EXPECT_FALSE(d3test::FileExists(Dir() + "20261212_101010.demo.sha1"));
    {
        u3::TZipReader zip(result);
        EXPECT_EQ(zip.Comment().rfind("VUK_CLIENT___DB__ CollectDate=", 0), 0u);
        EXPECT_NE(zip.Comment().find(" ProductVersion=5.0"), std::string::npos);
        ASSERT_EQ(zip.Entries().size(), 2u);
    }
    DeleteRowsAbove(tdb.Path(), 2);
    tool::RestoreDatabase(result, User(), Password(), tdb.Path(), nullptr);
    EXPECT_EQ(Rows(tdb.Path()), 10);
    EXPECT_TRUE(d3test::FileExists(result));  // the archive stays; nothing unpacked beside it
    EXPECT_FALSE(d3test::FileExists(Dir() + "20261212_101010.demo.bk"));

    // Another product version, or a comment of fewer than three words: refused before
    // anything is unpacked. A ZIP named apart from its backup: corrupted.
    SetFileVersion("6.1.0.0");
    EXPECT_THROW(tool::RestoreDatabase(result, User(), Password(), tdb.Path(), nullptr),
                 u3::Exception);
    SetFileVersion("5.0.1.2");
    {
        u3::TZipWriter two(Dir() + "two.demo.zip");
        two.AddData("two.demo.bk", "x");
        two.Close("VUK_CLIENT___DB__ ProductVersion=5.0");
    }
    std::filesystem::copy_file(result, Dir() + "other.demo.zip");
    const std::pair<std::string, std::string> refused[] = {
        {Dir() + "two.demo.zip", "ZIP version is out of date"},
        {Dir() + "other.demo.zip", "ZIP is corrupted or some required files are missing"}};
    for (const auto& [file, text] : refused) {
        try {
            tool::RestoreDatabase(file, User(), Password(), tdb.Path(), nullptr);
            ADD_FAILURE() << file;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("Can't unzip " + file + ".\r\n" + text),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(Rows(tdb.Path()), 10);
}

// A ZIP backup holding two entries of one name: the later one is restored, as unpacking the
// whole archive gives it (the later entry overwrites the earlier one).
TEST_F(BackupTest, OfTwoZipEntriesOfOneNameTheLaterIsRestored) {
    FillRows(tdb.Path(), 1, 12);
    std::string backup;
    tool::BackupDatabase(tdb.Path(), User(), Password(), Dir() + "bk/d.prod.bk", false, backup);
    const std::string zip = Dir() + "d.prod.zip";
    {
        u3::TZipWriter two(zip);
        two.AddData("d.prod.bk", "an older backup");
        two.AddData("d.prod.sha1", std::string(119, '0'));
        two.AddFile("d.prod.bk", backup);
        two.AddFile("D.PROD.SHA1", Dir() + "bk/d.prod.sha1");
        two.Close("VUK_CLIENT___DB__ CollectDate=01.01.2026 ProductVersion=5.0");
    }
    DeleteRowsAbove(tdb.Path(), 2);
    tool::RestoreDatabase(zip, User(), Password(), tdb.Path(), nullptr);
    EXPECT_EQ(Rows(tdb.Path()), 12);
}

// A ZIP backup that is whole but finds no room to be unpacked beside the database it restores
// (a full drive, no inode left): the restore says so and names the folder, never calls the
// backup corrupted, and leaves the database as it was.
TEST_F(BackupTest, ARestoreOnAFullFileSystemSaysSoAndNamesTheFolder) {
    {
        // About 1.6 MiB of rows that the engine stores whole (no runs) and ZIP packs well.
        d3::TLocalDataSet db;
        db.DatabaseName = tdb.Path();
        ASSERT_TRUE(db.Connect());
        std::string pattern;
        while (pattern.size() < 4000) pattern += "0123456789abcdefghij";
        for (int i = 1; i <= 400; ++i)
            ASSERT_TRUE(db.ExecSQL(
                "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', :A)",
                {{"I", i}, {"A", pattern}}));
        db.Commit();
        db.Disconnect();
    }
    std::string zip;
    tool::BackupDatabase(tdb.Path(), User(), Password(), Dir() + "f.prod.bk", true, zip);
    ASSERT_EQ(zip, Dir() + "f.prod.zip");
    ASSERT_LT(std::filesystem::file_size(zip), 400u << 10);
    ASSERT_GT(std::filesystem::file_size(zip), 0u);
    DeleteRowsAbove(tdb.Path(), 2);
    // Room for the database, not for the backup unpacked beside it; inodes for the database
    // and the restore's folder, none for the unpacked file.
    const std::uintmax_t kib = std::filesystem::file_size(tdb.Path()) / 1024 + 256;
    for (const std::string options : {"size=" + std::to_string(kib) + "k",
                                      std::string("size=64m,nr_inodes=3")}) {
        SCOPED_TRACE(options);
        testsupport::TSmallFileSystem small(Dir() + "small", options);
        if (small.Path().empty()) GTEST_SKIP() << small.Why();
        const std::string there = small.Path() + "/f.fdb";
        std::filesystem::copy_file(tdb.Path(), there);
        try {
            tool::RestoreDatabase(zip, User(), Password(), there, nullptr);
            ADD_FAILURE() << "restored on a full file system";
        } catch (const std::exception& e) {
            const std::string text = e.what();
            // The folder named is one that is still there, not the removed unpacking folder.
            EXPECT_NE(text.find("Can't unzip " + zip + ": not enough room to unpack f.prod.bk in " +
                                small.Path() + "."),
                      std::string::npos)
                << text;
            EXPECT_EQ(text.find(".e3restore-"), std::string::npos) << text;
            EXPECT_EQ(text.find("corrupted"), std::string::npos) << text;
        }
        EXPECT_EQ(Rows(there), 2);  // the database as it was
        // Nothing of the restore is left on the full file system.
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(small.Path()))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"f.fdb"});
    }
}

// The folder a ZIP restore unpacks a whole database backup into may be entered by this user
// alone, for as long as it exists.
TEST_F(BackupTest, TheZipRestoresUnpackedBackupIsPrivate) {
    FillRows(tdb.Path(), 1, 300);
    std::string zip;
    tool::BackupDatabase(tdb.Path(), User(), Password(), Dir() + "p.prod.bk", true, zip);
    ASSERT_EQ(zip, Dir() + "p.prod.zip");
    std::atomic<bool> done{false};
    std::set<unsigned> modes;
    std::thread watcher([&] {
        while (!done)
            for (const auto& e : std::filesystem::directory_iterator(Dir())) {
                if (e.path().filename().string().rfind(".e3restore-", 0) != 0) continue;
                struct stat st {};
                if (::lstat(e.path().c_str(), &st) == 0) modes.insert(st.st_mode & 07777);
            }
    });
    try {
        tool::RestoreDatabase(zip, User(), Password(), tdb.Path(), nullptr);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    done = true;
    watcher.join();
    ASSERT_FALSE(modes.empty()) << "the unpacked folder was never seen";
    EXPECT_EQ(modes, std::set<unsigned>{0700});
}

TEST_F(BackupTest, CompactionShrinksAfterMassDeletes) {
    FillRows(tdb.Path(), 1, 600);
    DeleteRowsAbove(tdb.Path(), 10);
    const auto before = std::filesystem::file_size(tdb.Path());
    tool::CompressDatabase(tdb.Path(), User(), Password(), nullptr);
    // About 2.3 MB of rows were deleted: the file gives most of it back.
    EXPECT_LT(std::filesystem::file_size(tdb.Path()) + 1'500'000, before);
    EXPECT_EQ(Rows(tdb.Path()), 10);
    EXPECT_FALSE(d3test::FileExists(Dir() + ".e3job-compressing.bk"));
    EXPECT_FALSE(d3test::FileExists(Dir() + ".e3job-compressing.sha1"));
}

TEST_F(BackupTest, SuiteServersAreRestartedAfterAFailure) {
    std::vector<std::string> calls;
    tool::SetSuiteServerSource([&calls] {
        calls.push_back("listed");
        return tool::TStoppedServerList{{1, "", "/no/such/server", 999999, ""}};
    });
    std::string result;
    try {
        tool::BackupDatabase(Dir() + "missing.fdb", User(), Password(), Dir() + "m.bk", false,
                             result);
        ADD_FAILURE() << "backup of a missing database succeeded";
    } catch (const std::exception& e) {
        // The database failure is reported, not the failed restart of the server after it.
        EXPECT_EQ(std::string(e.what()).find("The error occurred while trying to start"),
                  std::string::npos);
    }
    tool::SetSuiteServerSource(nullptr);
    EXPECT_EQ(calls.size(), 1u);
}

// A child restoring over the database is killed at random moments: the database opens
// afterwards and holds the old or the new rows, never neither.
TEST_F(BackupTest, KilledRestoreLeavesOldOrNewDatabase) {
    FillRows(tdb.Path(), 1, 40);
    std::string backup;
    tool::BackupDatabase(tdb.Path(), User(), Password(), Dir() + "k.prod.bk", false, backup);
    DeleteRowsAbove(tdb.Path(), 10);
    const auto start = std::chrono::steady_clock::now();
    tool::RestoreDatabase(backup, User(), Password(), tdb.Path(), nullptr);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    std::mt19937 random(20261212);
    int sawOld = 0, sawNew = 0;
    for (int run = 0; run < 20; ++run) {
        DeleteRowsAbove(tdb.Path(), 10);
        const std::string child = RESTORE_CHILD_PATH;
        const char* argv[] = {child.c_str(), backup.c_str(), tdb.Path().c_str(), nullptr};
        // The child's engine gets a lock folder of its own: a process killed while it holds a
        // lock of a shared folder would keep this process's engine waiting for it for ever.
        testsupport::TempDir lock("e3childlock");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("FIREBIRD_LOCK=", 0) != 0) env.push_back(*e);
        env.push_back("FIREBIRD_LOCK=" + lock.path());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, child.c_str(), nullptr, nullptr, const_cast<char**>(argv),
                              envp.data()),
                  0);
        // The child also starts its engine: spread the kills over twice the restore's time.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (3 * took + 1)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const int rows = Rows(tdb.Path());
        ASSERT_TRUE(rows == 10 || rows == 40) << "run " << run << ": " << rows << " rows";
        (rows == 10 ? sawOld : sawNew)++;
    }
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
    std::printf("killed restores: %d left the old database, %d the new one\n", sawOld, sawNew);
}

}  // namespace
