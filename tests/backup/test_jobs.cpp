// The backup and restore jobs of the log window as plain functions: no GUI session, a recorded
// report, a real embedded forms database and real files.
#include <gtest/gtest.h>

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
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "u3FileReplace.h"
#include "u3Utils.h"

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
