// The backup and restore jobs of the log window as plain functions: no GUI session, a recorded
// report, a real embedded forms database and real files.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseSupport.h"
#include "Fakes.h"
#include "JobReport.h"
#include "LibDBBackup.h"
#include "SmallFileSystem.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "u3FileReplace.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace {

using Keys = std::vector<std::string>;

class DatabaseJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No plug-in server of the suite runs beside the database here.
        tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
        std::filesystem::create_directories(Dir() + "backup");
        Job.DatabaseFile = Dir() + "prod.fdb";
        Job.UserName = d3::DatabaseSettings::Get().UserName;
        Job.Password = d3::DatabaseSettings::Get().Password;
        d3::CreateFormsDatabase(Job.DatabaseFile, Job.UserName, Job.Password);
        Job.BackupDirectory = Dir() + "backup/";
        Job.KindSuffix = ".prod";
        Job.LocalDir = [this] { return Dir() + "local"; };
    }
    void TearDown() override { tool::SetSuiteServerSource(nullptr); }

    std::string Dir() const { return Tmp.path() + "/"; }

    // Adds lock rows from..to and answers the database's row count.
    int AddRows(int from, int to) {
        d3::TLocalDataSet db;
        db.DatabaseName = Job.DatabaseFile;
        EXPECT_TRUE(db.Connect());
        for (int i = from; i <= to; ++i)
            EXPECT_TRUE(db.ExecSQL(
                "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', 'a')",
                {{"I", i}}));
        db.Commit();
        const int rows = testsupport::Count(db, "SELECT COUNT(*) FROM LOCKINFO");
        db.Disconnect();
        return rows;
    }

    // The backups in the backup directory.
    std::vector<std::string> Backups() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir() + "backup"))
            if (entry.path().extension() == ".bk") names.push_back(entry.path().string());
        return names;
    }

    testsupport::TempDir Tmp{"e3jobs"};
    tool::TDatabaseJob Job;
    tool::TRecordedReport Report;
};

TEST_F(DatabaseJobTest, ABackupAndItsRestoreRunWithoutASession) {
    ASSERT_EQ(AddRows(1, 3), 3);
    const tool::TJobOutcome backup = tool::RunBackupJob(Job, Report);
    EXPECT_FALSE(backup.Error);
    EXPECT_EQ(backup.Message, "Backup complete");
    EXPECT_EQ(Report.Keys, Keys{"FrmLog.ResultMessage.Backup.Success"});
    // Named by its time and kind in the backup directory, beside the checksum of its name and
    // content.
    EXPECT_EQ(Backups(), std::vector<std::string>{backup.BackupFile});
    EXPECT_TRUE(u3::MatchesMask(u3::ExtractFileName(backup.BackupFile), "*_*.prod.bk"));
    const std::string checksum =
        tool::ReadChecksumLine(u3::ChangeFileExt(backup.BackupFile, ".sha1"));
    EXPECT_EQ(checksum.size(), 119u);
    EXPECT_EQ(checksum, tool::BackupChecksumLine(backup.BackupFile));

    // The restore of that backup takes the database back to its three rows.
    ASSERT_EQ(AddRows(4, 5), 5);
    Job.BackupFile = backup.BackupFile;
    Job.HasFiledApplications = [this](const std::string& db) { return db == Job.DatabaseFile; };
    Report = {};
    const tool::TJobOutcome restore = tool::RunRestoreJob(Job, Report);
    EXPECT_FALSE(restore.Error) << restore.Message;
    EXPECT_EQ(restore.Message,
              "Restoring of \"" + Job.DatabaseFile +
                  "\" is done successfully. \n\rImport contained applications for which no "
                  "procedure is installed. Applications will only be displayed in the File "
                  "Manager when the respective procedures are installed.");
    EXPECT_EQ(Report.Keys, (Keys{"LibDBBackup.RestoreDatabase.ChecksumMismatch",
                                 "FrmLog.ResultMessage.Restore.Success",
                                 "FrmLog.ResultMessage.Restore.InaccessibleApplicationsExists"}));
    EXPECT_EQ(AddRows(1, 0), 3);

    // A backup whose checksum no longer matches is refused, and the database stays as it is.
    ASSERT_EQ(AddRows(4, 4), 4);
    ASSERT_TRUE(
        tool::WriteTextFile(u3::ChangeFileExt(backup.BackupFile, ".sha1"), std::string(119, '0')));
    Report = {};
    const tool::TJobOutcome refused = tool::RunRestoreJob(Job, Report);
    EXPECT_TRUE(refused.Error);
    EXPECT_EQ(refused.Message,
              "Error occurred while database restoring: Checksum mismatch in database backup "
              "file. Please use a proper backup.");
    EXPECT_EQ(Report.Keys, (Keys{"LibDBBackup.RestoreDatabase.ChecksumMismatch",
                                 "FrmLog.ResultMessage.Restore.Error"}));
    EXPECT_EQ(AddRows(1, 0), 4);
}

TEST_F(DatabaseJobTest, ABackupThatCannotRunSaysWhyAndWritesNothing) {
    struct Case {
        const char* Name;
        std::function<void(tool::TDatabaseJob&, platform::FakeSystem&)> Arrange;
        std::string Message;  // the outcome's whole text, or its start for an error
        bool Error;
        const char* Key;
    };
    const std::vector<Case> cases = {
        {"no backup directory",
         [this](tool::TDatabaseJob& job, platform::FakeSystem&) {
             job.BackupDirectory = Dir() + "missing/";
         },
         "Destination directory does not exist. Please specify a valid destination directory in "
         "the Settings.",
         false, "FrmBackup.BackupDirectory.NotExists"},
        {"a full drive",
         [](tool::TDatabaseJob&, platform::FakeSystem& system) { system.freeDisk = 1024; },
         "There is not enough disk space for database backup. Backup directory: " + Dir() +
             "backup/",
         false, "FrmLog.ResultMessage.Backup.NoDiskSpace"},
        {"no database",
         [this](tool::TDatabaseJob& job, platform::FakeSystem&) {
             job.DatabaseFile = Dir() + "missing.fdb";
         },
         "Error occurred while database backuping: ", true, "FrmLog.ResultMessage.Backup.Error"},
        {"a removable drive without a temporary folder",
         [](tool::TDatabaseJob& job, platform::FakeSystem& system) {
             system.fixed = false;
             job.LocalDir = nullptr;
         },
         "Error occurred while database backuping: The session has no temporary folder", true,
         "FrmLog.ResultMessage.Backup.Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto system = std::make_shared<platform::FakeSystem>();
        platform::ScopedSystem scoped(system);
        tool::TDatabaseJob job = Job;
        c.Arrange(job, *system);
        tool::TRecordedReport report;
        const tool::TJobOutcome outcome = tool::RunBackupJob(job, report);
        EXPECT_EQ(outcome.Error, c.Error);
        if (c.Error)
            EXPECT_EQ(outcome.Message.rfind(c.Message, 0), 0u) << outcome.Message;
        else
            EXPECT_EQ(outcome.Message, c.Message);
        EXPECT_EQ(report.Keys, Keys{c.Key});
        EXPECT_TRUE(Backups().empty());
    }
}

}  // namespace

// A user's files that carry the names the jobs once gave their working files stay in every
// folder a job writes, sweeps or reads: the database's folder, the backup folder, the session's
// work folder and the folder a restore's backup was picked from. What the jobs made and a
// killed job left (a temporary of a long backup name's checksum file, in its short digest form)
// is removed.
TEST_F(DatabaseJobTest, AUsersFilesWithTheJobsOldWorkingNamesSurviveEveryJob) {
    // An installation of its own: its jobs are the only ones, so each one sweeps.
    std::filesystem::create_directories(Dir() + "bin");
    u3::SetExeFileName(Dir() + "bin/e3admin");
    struct TReset {
        ~TReset() { u3::SetExeFileName(""); }
    } reset;
    ASSERT_EQ(AddRows(1, 3), 3);
    const std::vector<std::string> folders = {Dir(), Dir() + "backup/", Dir() + "local/",
                                              Dir() + "Downloads/"};
    const std::vector<std::string> names = {
        "restoring.txt",  "restoring2.pdf",    "restoring.fdb",     "restoring0.fdb",
        "compressing.bk", "compressing1.sha1", "compressing0.sha1", "compressing"};
    for (const std::string& folder : folders) {
        std::filesystem::create_directories(folder);
        for (const std::string& name : names) testsupport::WriteAll(folder + name, name);
    }
    // A whole backup set of a long name, and the temporary of its checksum file that a killed
    // writer left under the short form of the name.
    const std::string longBase = Dir() + "backup/" + std::string(236, 'n') + ".prod";
    testsupport::WriteAll(longBase + ".bk", "set");
    testsupport::WriteAll(longBase + ".sha1", "sum");
    const std::string cut = u3::NewTemporaryName(longBase + ".sha1");
    ASSERT_EQ(u3::ExtractFileName(cut).size(), 16u + 5u + 6u) << cut;
    testsupport::WriteAll(cut, "cut");

    const tool::TJobOutcome backup = tool::RunBackupJob(Job, Report);
    ASSERT_FALSE(backup.Error) << backup.Message;
    EXPECT_FALSE(std::filesystem::exists(cut));
    {
        // The backup folder on a drive that is not fixed: made in the work folder, copied.
        auto system = std::make_shared<platform::FakeSystem>();
        system->fixed = false;
        system->tempPath = Dir() + "tmp/";
        platform::ScopedSystem scoped(system);
        const tool::TJobOutcome copied = tool::RunBackupJob(Job, Report);
        ASSERT_FALSE(copied.Error) << copied.Message;
        EXPECT_EQ(copied.Message, "Backup complete");
    }
    // The restore of a backup picked from the user's own folder.
    const std::string picked = Dir() + "Downloads/" + u3::ExtractFileName(backup.BackupFile);
    std::filesystem::copy_file(backup.BackupFile, picked);
    std::filesystem::copy_file(u3::ChangeFileExt(backup.BackupFile, ".sha1"),
                               u3::ChangeFileExt(picked, ".sha1"));
    Job.BackupFile = picked;
    const tool::TJobOutcome restore = tool::RunRestoreJob(Job, Report);
    ASSERT_FALSE(restore.Error) << restore.Message;
    tool::CompressDatabase(Job.DatabaseFile, Job.UserName, Job.Password, nullptr);
    tool::EmptyAndCompressDatabase(Job.DatabaseFile, Job.UserName, Job.Password, 0, nullptr);
    EXPECT_EQ(AddRows(1, 0), 3);

    for (const std::string& folder : folders)
        for (const std::string& name : names)
            EXPECT_EQ(testsupport::ReadAll(folder + name), name) << folder + name;
    EXPECT_EQ(Backups().size(), 4u);  // two of the jobs, the long one and the user's
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
        EXPECT_NE(e.path().filename().string().rfind(".e3", 0), 0u) << e.path();
}

// Two backups of one kind into a folder that is not on a fixed drive, of two sessions whose
// work folders hold sets of the same names: each copy gets a name of its own in the backup
// folder and replaces nothing there.
TEST_F(DatabaseJobTest, ACopiedBackupNeverReplacesASetInTheBackupFolder) {
    ASSERT_EQ(AddRows(1, 3), 3);
    auto system = std::make_shared<platform::FakeSystem>();
    system->fixed = false;
    platform::ScopedSystem scoped(system);
    std::vector<std::string> made;
    for (int session = 0; session < 3; ++session) {
        Job.LocalDir = [this, session] { return Dir() + "local" + std::to_string(session); };
        const tool::TJobOutcome outcome = tool::RunBackupJob(Job, Report);
        ASSERT_FALSE(outcome.Error) << outcome.Message;
        ASSERT_EQ(outcome.Message, "Backup complete");
        made.push_back(u3::ExtractFileName(outcome.BackupFile));
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::unique(made.begin(), made.end()), made.end()) << "two sets of one name";
    EXPECT_EQ(Backups().size(), 3u);
    for (const std::string& backup : Backups())
        EXPECT_EQ(tool::ReadChecksumLine(u3::ChangeFileExt(backup, ".sha1")),
                  tool::BackupChecksumLine(backup));
}

namespace {

// "Not enough room in <folder>: about <N> MB needed, <M> MB free." as a job words it.
std::string NoRoom(const std::string& folder, std::uint64_t needed, std::uint64_t freeBytes) {
    const std::uint64_t mb = 1024 * 1024;
    return "Not enough room in " + folder + ": about " +
           std::to_string(needed / mb + (needed % mb != 0)) + " MB needed, " +
           std::to_string(freeBytes / mb) + " MB free.";
}

std::uint64_t Size(const std::string& path) {
    return static_cast<std::uint64_t>(std::filesystem::file_size(path));
}

// A restore, a compaction and an emptying that have not the room they need where they write
// (the database's folder) say so before they begin, naming that folder, and change nothing.
TEST_F(DatabaseJobTest, JobsWithoutRoomWhereTheyWriteSaySoAndChangeNothing) {
    ASSERT_EQ(AddRows(1, 3), 3);
    const tool::TJobOutcome backup = tool::RunBackupJob(Job, Report);
    ASSERT_FALSE(backup.Error) << backup.Message;
    ASSERT_EQ(AddRows(4, 4), 4);
    Job.BackupFile = backup.BackupFile;
    const std::string dbFolder = u3::ExcludeSlash(Dir());
    auto system = std::make_shared<platform::FakeSystem>();
    system->freeDisk = 64 * 1024;
    platform::ScopedSystem scoped(system);

    tool::TRecordedReport report;
    const tool::TJobOutcome restore = tool::RunRestoreJob(Job, report);
    EXPECT_EQ(restore.Message, NoRoom(dbFolder, 20 * Size(backup.BackupFile), 64 * 1024));
    EXPECT_EQ(report.Keys, Keys{"LibDBBackup.NoRoom"});

    const std::uint64_t compaction = 2 * Size(Job.DatabaseFile);
    for (const bool emptying : {false, true}) {
        SCOPED_TRACE(emptying ? "emptying" : "compaction");
        try {
            if (emptying)
                tool::EmptyAndCompressDatabase(Job.DatabaseFile, Job.UserName, Job.Password, 0,
                                               nullptr);
            else
                tool::CompressDatabase(Job.DatabaseFile, Job.UserName, Job.Password, nullptr);
            ADD_FAILURE() << "no refusal";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), NoRoom(dbFolder, compaction, 64 * 1024));
        }
    }
    EXPECT_EQ(AddRows(1, 0), 4);
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
        EXPECT_NE(e.path().filename().string().rfind(".e3", 0), 0u) << e.path();
}

// A restore from a drive that is not fixed whose copy into the work folder fails says why, as
// the system said it.
TEST_F(DatabaseJobTest, ARestoresFailedCopyKeepsTheSystemsReason) {
    const tool::TJobOutcome backup = tool::RunBackupJob(Job, Report);
    ASSERT_FALSE(backup.Error) << backup.Message;
    Job.BackupFile = backup.BackupFile;
    testsupport::WriteAll(Dir() + "plain-file", "x");
    Job.LocalDir = [this] { return Dir() + "plain-file/work"; };
    auto system = std::make_shared<platform::FakeSystem>();
    system->fixed = false;
    platform::ScopedSystem scoped(system);
    const tool::TJobOutcome restore = tool::RunRestoreJob(Job, Report);
    EXPECT_NE(restore.Message.find("Error occurred while database copying from destination "
                                   "directory"),
              std::string::npos)
        << restore.Message;
    EXPECT_NE(restore.Message.find("Cannot create " + Dir() + "plain-file/work/" +
                                   u3::ExtractFileName(backup.BackupFile)),
              std::string::npos)
        << restore.Message;
    EXPECT_NE(restore.Message.find("Not a directory"), std::string::npos) << restore.Message;
}

}  // namespace

namespace {

// A restore of a ZIP backup is measured by what the archive unpacks to, not by the archive: into
// a folder with room for twenty archives, but not for the unpacked backup and the database
// restored from it, it says so before it begins and changes nothing.
TEST_F(DatabaseJobTest, AZipRestoreIsMeasuredByWhatTheArchiveUnpacksTo) {
    const std::string small = Dir() + "small";
    const testsupport::TSmallFileSystem folder(small, "size=64m");
    if (folder.Path().empty()) GTEST_SKIP() << folder.Why();
    const std::string db = small + "/prod.fdb";
    d3::CreateFormsDatabase(db, Job.UserName, Job.Password);
    {
        // Rows that the engine stores whole (no runs) and ZIP packs well: the archive is a
        // small part of the backup.
        std::string pattern;
        while (pattern.size() < 400) pattern += "0123456789abcdefghij";
        d3::TLocalDataSet c;
        c.DatabaseName = db;
        ASSERT_TRUE(c.Connect());
        for (int i = 1; i <= 3000; ++i)
            ASSERT_TRUE(c.ExecSQL("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES "
                                  "(:I, 'T', :A)",
                                  {{"I", i}, {"A", pattern}}));
        c.Commit();
        c.Disconnect();
    }
    std::string zip;
    tool::BackupDatabase(db, Job.UserName, Job.Password, Dir() + "backup/z.prod.bk", true, zip);
    ASSERT_EQ(zip, Dir() + "backup/z.prod.zip");
    std::uint64_t unpacked = 0;
    {
        const u3::TZipReader archive(zip);
        for (const u3::TZipEntry& e : archive.Entries()) unpacked += e.Size;
    }
    const std::uint64_t archive = Size(zip);
    ASSERT_GT(unpacked, 21 * archive) << "the backup packs too badly for this test";
    // Room for twenty archives (what a plain backup of the archive's size would need) and more.
    ASSERT_TRUE(folder.LeaveFree(20 * archive + unpacked)) << std::strerror(errno);
    std::uint64_t freeBytes = 0, total = 0;
    ASSERT_TRUE(platform::System().DiskSpace(small, freeBytes, total));
    struct stat before {};
    ASSERT_EQ(::stat(db.c_str(), &before), 0);

    Job.DatabaseFile = db;
    Job.BackupFile = zip;
    tool::TRecordedReport report;
    const tool::TJobOutcome restore = tool::RunRestoreJob(Job, report);
    EXPECT_EQ(restore.Message, NoRoom(small, 21 * unpacked, freeBytes));
    EXPECT_FALSE(restore.Error);
    EXPECT_EQ(report.Keys, Keys{"LibDBBackup.NoRoom"});
    // Nothing was touched: the database is the one it was, alone in its folder.
    struct stat after {};
    ASSERT_EQ(::stat(db.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(small))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"prod.fdb"});
}

// The free room the system reports, as large as asked for at its first question (the check
// before a job), the real room afterwards.
class TRoomRunsOut : public platform::FakeSystem {
public:
    bool DiskSpace(const std::string& path, uint64_t& f, uint64_t& t) override {
        if (FAsked++ == 0) return FakeSystem::DiskSpace(path, f, t);
        return FReal->DiskSpace(path, f, t);
    }

private:
    int FAsked = 0;
    std::shared_ptr<platform::ISystem> FReal = platform::MakePosixSystem();
};

// A compaction that runs out of room on a small file system while the engine writes: the room
// of the database's folder is said in the tool's words, the engine's own text goes to the log.
TEST_F(DatabaseJobTest, AnEngineErrorOnAFullFolderComesWithTheRoomMessage) {
    const std::string small = Dir() + "small";
    const testsupport::TSmallFileSystem folder(small, "size=64m");
    if (folder.Path().empty()) GTEST_SKIP() << folder.Why();
    const std::string db = small + "/forms.fdb";
    d3::CreateFormsDatabase(db, Job.UserName, Job.Password);
    {
        d3::TLocalDataSet c;
        c.DatabaseName = db;
        ASSERT_TRUE(c.Connect());
        for (int i = 1; i <= 2000; ++i)
            ASSERT_TRUE(c.ExecSQL("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES "
                                  "(:I, 'T', :A)",
                                  {{"I", i}, {"A", std::string(200, 'a' + i % 26)}}));
        c.Commit();
        c.Disconnect();
    }
    // Room for a little more than the database: not for its backup and its copy.
    ASSERT_TRUE(folder.LeaveFree(256 * 1024)) << std::strerror(errno);
    auto system = std::make_shared<TRoomRunsOut>();
    platform::ScopedSystem scoped(system);
    try {
        tool::CompressDatabase(db, Job.UserName, Job.Password, nullptr);
        ADD_FAILURE() << "the compaction had room";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("Not enough room in " + small + ": about ", 0), 0u) << what;
        for (const char* engine : {"No space left", "I/O error", "consistency check", "gbak"})
            EXPECT_EQ(what.find(engine), std::string::npos) << what;
    }
    // Nothing lost: the database is whole and keeps its rows.
    d3::TLocalDataSet c;
    c.DatabaseName = db;
    ASSERT_TRUE(c.Connect());
    EXPECT_EQ(testsupport::Count(c, "SELECT COUNT(*) FROM LOCKINFO"), 2000);
    c.Disconnect();
}

}  // namespace

// A backup set is the installation's group's to read and nobody else's, whatever the umask
// (here 022, which gives every new file others' read): the backup, its checksum file, a copy of
// the set from a work folder and a ZIP set. The backup's file has its rights from the moment it
// is made, before the database engine writes a byte into it: none of them changes afterwards.
TEST_F(DatabaseJobTest, ABackupSetIsReadableByTheGroupOnlyFromItsFirstByte) {
    const std::string folder = Dir() + "backup/";
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_ATTRIB), 0);
    const mode_t mask = ::umask(022);
    const tool::TJobOutcome plain = tool::RunBackupJob(Job, Report);
    std::string zip;
    tool::BackupDatabase(Job.DatabaseFile, Job.UserName, Job.Password, folder + "z.prod.bk", true,
                         zip);
    auto system = std::make_shared<platform::FakeSystem>();
    system->fixed = false;  // made in the work folder, then copied
    tool::TDatabaseJob copied = Job;
    copied.KindSuffix = ".demo";
    tool::TJobOutcome viaWork;
    {
        platform::ScopedSystem scoped(system);
        viaWork = tool::RunBackupJob(copied, Report);
    }
    ::umask(mask);
    ASSERT_FALSE(plain.Error) << plain.Message;
    ASSERT_FALSE(viaWork.Error) << viaWork.Message;
    ASSERT_EQ(zip, folder + "z.prod.zip");
    const std::string copiedSet = folder + u3::ExtractFileName(viaWork.BackupFile);
    for (const std::string& file : {plain.BackupFile, u3::ChangeFileExt(plain.BackupFile, ".sha1"),
                                    zip, copiedSet, u3::ChangeFileExt(copiedSet, ".sha1")}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0640u) << file;
    }
    std::vector<std::string> changed;
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0) changed.emplace_back(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(changed, std::vector<std::string>{}) << "rights changed after a file was made";
}

// A ZIP backup packs the backup and the checksum file it wrote, and nothing else of its folder:
// not another file whose name begins with the set's, nor a link laid there under such a name
// (to a file only root may read).
TEST_F(DatabaseJobTest, AZipBackupPacksOnlyTheFilesItsBackupWrote) {
    const std::string folder = Dir() + "backup/";
    const std::string secret = Dir() + "secret";
    testsupport::WriteAll(secret, "root only");
    ::chmod(secret.c_str(), 0600);
    std::filesystem::create_symlink(secret, folder + "s.prod.x");
    testsupport::WriteAll(folder + "s.prod.notes", "beside the set");
    std::string zip;
    tool::BackupDatabase(Job.DatabaseFile, Job.UserName, Job.Password, folder + "s.prod.bk", true,
                         zip);
    ASSERT_EQ(zip, folder + "s.prod.zip");
    std::vector<std::string> names;
    for (const u3::TZipEntry& e : u3::TZipReader(zip).Entries()) names.push_back(e.Name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"s.prod.bk", "s.prod.sha1"}));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "s.prod.x"));
    EXPECT_EQ(testsupport::ReadAll(folder + "s.prod.notes"), "beside the set");
}
