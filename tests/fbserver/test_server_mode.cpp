// The tool against a running Firebird server: connections, backup, restore and compaction
// through "localhost:", the server stopped and started around a restore's final swap, and a
// restore killed at random moments. The server is started for the run when none listens (its
// guardian, as the packaging's service unit starts it, as the firebird user) and stopped again
// at the end; without the rights to do so the tests say why and skip. They stop and start the
// machine's database server, which every other program using it would notice, so they run in CI
// (CI set) or when asked for with E3_SERVER_TESTS=1, and one run at a time on a machine.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "DatabaseSupport.h"
#include "LibDBBackup.h"
#include "MachineDatabaseServer.h"
#include "Processes.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3EmptyDB.h"
#include "d3Firebird.h"
#include "d3Schema.h"
#include "u3Utils.h"

extern char** environ;

namespace {

using testsupport::DatabaseServerGuardians;
using testsupport::DatabaseServerListens;
using testsupport::WaitForDatabaseServer;

// The server for the whole run, and the suite's database account on it.
class ServerEnvironment : public ::testing::Environment {
public:
    static inline std::string SkipReason;
    static inline std::string Folder;
    static inline uid_t FirebirdUid = 0;
    static inline gid_t FirebirdGid = 0;

    void SetUp() override {
        FServer = std::make_unique<testsupport::TMachineDatabaseServer>();
        if (!FServer->Why().empty()) {
            SkipReason = "they need the machine's database server: " + FServer->Why();
            return;
        }
        FirebirdUid = FServer->Uid();
        FirebirdGid = FServer->Gid();
        Folder = testsupport::MakeTempDir("e3fbserver");
        ::chown(Folder.c_str(), FirebirdUid, FirebirdGid);
        ::chmod(Folder.c_str(), 0770);
        // The suite's account, made by the server's administrator.
        const d3::DatabaseSettings& s = d3::DatabaseSettings::Get();
        if (const std::string why = FServer->MakeAccount(Folder, s.UserName, s.Password);
            !why.empty())
            SkipReason = why;
    }

    void TearDown() override {
        tool::RestartStoppedDatabaseServer();
        if (!Folder.empty()) testsupport::RemoveTree(Folder);
        FServer.reset();
    }

private:
    std::unique_ptr<testsupport::TMachineDatabaseServer> FServer;
};

class ServerModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ServerEnvironment::SkipReason.empty()) GTEST_SKIP() << ServerEnvironment::SkipReason;
        Dir = ServerEnvironment::Folder + "/" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(Dir + "config");
        std::filesystem::create_directories(Dir + "bin");
        for (const std::string& d : {Dir, Dir + "config", Dir + "bin"})
            ::chown(d.c_str(), ServerEnvironment::FirebirdUid, ServerEnvironment::FirebirdGid);
        u3::WriteFileText(Dir + "config/e3admin.conf", "[VersionInfo]\nFileVersion=5.0.1.2\n");
        u3::SetExeFileName(Dir + "bin/e3admin");
        Db = Dir + "forms.fdb";
        d3::CreateFormsDatabase(Db, User(), Password());
        ::chown(Db.c_str(), ServerEnvironment::FirebirdUid, ServerEnvironment::FirebirdGid);
    }
    void TearDown() override { u3::SetExeFileName(""); }

    static const std::string& User() { return d3::DatabaseSettings::Get().UserName; }
    static const std::string& Password() { return d3::DatabaseSettings::Get().Password; }

    void AddRows(int from, int to) {
        d3::TLocalDataSet db;
        db.DatabaseName = Db;
        ASSERT_TRUE(db.Connect());
        for (int i = from; i <= to; ++i)
            ASSERT_TRUE(db.ExecSQL(
                "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', :A)",
                {{"I", i}, {"A", std::string(3000, 'x')}}));
        db.Commit();
    }
    void DeleteAbove(int id) {
        d3::TLocalDataSet db;
        db.DatabaseName = Db;
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.ExecSQL("DELETE FROM LOCKINFO WHERE ID_LOCKINFO > :I", {{"I", id}}));
        db.Commit();
    }
    // The row count read through the server (-1 when the database does not open there).
    int Rows() {
        d3::TLocalDataSet db;
        db.DatabaseName = Db;
        if (!db.Connect() || db.LastConnectTries().size() != 1) return -1;
        return testsupport::Count(db, "SELECT COUNT(*) FROM LOCKINFO");
    }

    std::string Dir, Db;
};

TEST_F(ServerModeTest, ConnectsThroughTheServerAndReportsItsRefusals) {
    d3::TLocalDataSet db;
    db.DatabaseName = Db;
    ASSERT_TRUE(db.Connect());
    EXPECT_EQ(db.LastConnectTries(), std::vector<std::string>{"localhost:" + Db});
    ASSERT_TRUE(db.ExecSQL("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME) VALUES (1, 'T')", {}));
    db.Commit();
    EXPECT_EQ(Rows(), 1);

    // A wrong account is the server's answer: no second try on the bare path.
    d3::FbAttachment other;
    std::vector<std::string> tries;
    EXPECT_THROW(other.AttachLocal(Db, User(), "wrong", &tries), d3::EFirebirdError);
    EXPECT_EQ(tries, std::vector<std::string>{"localhost:" + Db});
}

TEST_F(ServerModeTest, WritesAndEmptiesWhileAPluginServerHoldsAConnection) {
    AddRows(1, 5);
    pid_t pid = 0;
    const std::string exe = PLUGIN_SERVER_PATH;
    const char* argv[] = {exe.c_str(), "--port",          "47311", "--database",
                          Db.c_str(),  "--hold-database", nullptr};
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the stand-in server ended";
    AddRows(6, 8);
    EXPECT_EQ(Rows(), 8);
    {
        d3::TLocalDataSet db;
        db.DatabaseName = Db;
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (1, 'N')", {}));
        db.Commit();
    }
    EXPECT_TRUE(d3::EmptyDatabase(Db, User(), Password(), 0));
    d3::TLocalDataSet db;
    db.DatabaseName = Db;
    ASSERT_TRUE(db.Connect());
    EXPECT_EQ(testsupport::Count(db, "SELECT COUNT(*) FROM CONTACT"), 0);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(ServerModeTest, BackupRestoreAndCompactionThroughTheServer) {
    AddRows(1, 30);
    std::string backup;
    tool::BackupDatabase(Db, User(), Password(), Dir + "a.prod.bk", true, backup);
    ASSERT_EQ(backup, Dir + "a.prod.zip");
    DeleteAbove(4);
    const std::vector<std::uint32_t> before = DatabaseServerGuardians();
    tool::RestoreDatabase(backup, User(), Password(), Db, nullptr);
    EXPECT_EQ(Rows(), 30);
    // The server was stopped around the swap and runs again, as the same user.
    EXPECT_TRUE(DatabaseServerListens());
    const std::vector<std::uint32_t> after = DatabaseServerGuardians();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after, before);
    EXPECT_EQ(platform::ProcessUserName(after[0]), "firebird");
    EXPECT_FALSE(std::filesystem::exists(Dir + "data/dbserver.stopped"));

    DeleteAbove(2);
    const auto big = std::filesystem::file_size(Db);
    tool::CompressDatabase(Db, User(), Password(), nullptr);
    EXPECT_LE(std::filesystem::file_size(Db), big);
    // Written by the job's own engine while the server was stopped, the new file is still the
    // server's.
    struct stat st {};
    ASSERT_EQ(::stat(Db.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ServerEnvironment::FirebirdUid);
    EXPECT_EQ(st.st_gid, ServerEnvironment::FirebirdGid);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(ServerModeTest, KilledRestoreThroughTheServerLeavesOldOrNew) {
    AddRows(1, 40);
    std::string backup;
    tool::BackupDatabase(Db, User(), Password(), Dir + "k.prod.bk", false, backup);
    std::mt19937 random(19);
    int sawOld = 0, sawNew = 0;
    for (int run = 0; run < 20; ++run) {
        DeleteAbove(10);
        const std::string child = RESTORE_CHILD_PATH;
        const std::string exe = Dir + "bin/e3admin";
        const char* argv[] = {child.c_str(), backup.c_str(), Db.c_str(), exe.c_str(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(
            posix_spawn(&pid, child.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ),
            0);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 4000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // The tool's next start brings back a server that the killed restore had stopped.
        tool::RestartStoppedDatabaseServer();
        if (!WaitForDatabaseServer(true, 15)) {
            std::string seen;
            for (const platform::ProcessInfo& p : platform::Processes().List())
                if (p.name == "fbguard" || p.name == "firebird" || p.name == "runuser")
                    seen += " " + p.name + ":" + std::to_string(p.pid);
            FAIL() << "run " << run << ": the server stays down; running:" << seen << "; record "
                   << (std::filesystem::exists(Dir + "data/dbserver.stopped") ? "kept" : "gone");
        }
        const int rows = Rows();
        ASSERT_TRUE(rows == 10 || rows == 40) << "run " << run << ": " << rows;
        (rows == 10 ? sawOld : sawNew)++;
    }
    std::printf("killed restores through the server: %d old, %d new\n", sawOld, sawNew);
}

// Two instances importing one package archive at one moment, each in a process of its own
// through the server: the application is added once, and the other instance finds it there.
TEST_F(ServerModeTest, TwoInstancesImportingOneArchiveAtOnceAddItOnce) {
    const std::string archive = Dir + "TM-1.zip";
    ASSERT_TRUE(u3::WriteFileText(archive, "the package's bytes"));
    for (int round = 0; round < 6; ++round) {
        const std::string reference = "TM/" + std::to_string(round);
        const std::string go = Dir + "go" + std::to_string(round);
        const std::string child = IMPORT_CHILD_PATH;
        const char* argv[] = {child.c_str(), Db.c_str(), archive.c_str(), reference.c_str(),
                              go.c_str(), nullptr};
        pid_t pids[2] = {0, 0};
        for (pid_t& pid : pids)
            ASSERT_EQ(posix_spawn(&pid, child.c_str(), nullptr, nullptr,
                                  const_cast<char**>(argv), environ),
                      0);
        // Both connected (a connect through the server takes well under this), then both go.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(u3::WriteFileText(go, "go"));
        std::vector<int> codes;
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (std::vector<int>{0, 3})) << "round " << round;
        d3::TLocalDataSet db;
        db.DatabaseName = Db;
        ASSERT_TRUE(db.Connect());
        EXPECT_EQ(testsupport::Count(db, "SELECT COUNT(*) FROM PatAppl WHERE RefNo = '" +
                                             reference + "'"),
                  1)
            << "round " << round;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The other suites keep to the embedded engine; these tests are about the server.
    ::unsetenv("E3ADMIN_EMBEDDED_ONLY");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
    return RUN_ALL_TESTS();
}
