// Session folders: the sweep of the temporary folder spares live sessions of any process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "EngineTestEnv.h"
#include "g3Paths.h"

using namespace g3test;

namespace {

void MakeOld(const std::string& path) {
    // The access and modification times are set back one hour. Being recent therefore is not what
    // spares a folder in the sweep below.
    struct utimbuf times {};
    times.actime = times.modtime = time(nullptr) - 3600;
    utime(path.c_str(), &times);
}

}  // namespace

using SweepTest = EngineTest;

// Only "000"-prefixed folders are swept. The folder named "other" and the plain file "000file"
// stay, and the folders of the live session and of the peer process are spared.
TEST_F(SweepTest, SweepSparesLiveSessionsAndRemovesStaleFolders) {
    StartApp();
    EXPECT_EQ(g3::GetTempDir(), Root + "/data/temp");
    g3::TServerUser& live = NewSession();
    ASSERT_FALSE(live.TempDir().empty());
    EXPECT_EQ(live.TempDir().rfind(Root + "/data/temp/000", 0), 0u);
    testsupport::WriteAll(live.TempDir() + "work.txt", "x");
    // The live folder is backdated as well, so it survives only because its session is running.
    MakeOld(u3::ExcludeSlash(live.TempDir()));

    const std::string temp = Root + "/data/temp/";
    u3::ForceDirectories(temp + "000DEAD");
    testsupport::WriteAll(temp + "000DEAD/left.txt", "x");
    MakeOld(temp + "000DEAD");
    u3::ForceDirectories(temp + "other");
    MakeOld(temp + "other");
    testsupport::WriteAll(temp + "000file", "plain file");

    // A folder held by a session of another process.
    u3::ForceDirectories(temp + "000PEER");
    MakeOld(temp + "000PEER");
    // `ready` tells the parent that the child holds the flock on 000PEER, and `release` keeps the
    // child alive until the parent lets it exit. Exiting closes the descriptor and drops the lock.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open((temp + "000PEER").c_str(), O_RDONLY | O_DIRECTORY);
        flock(fd, LOCK_EX);
        char b = 1;
        (void)!write(ready[1], &b, 1);
        (void)!read(release[0], &b, 1);
        _exit(0);
    }
    char b;
    // Blocking here guarantees that the lock is held before the first sweep runs.
    ASSERT_EQ(read(ready[0], &b, 1), 1);

    g3::TServerApplication::RemoveTempDirs();
    EXPECT_TRUE(u3::FileExists(live.TempDir() + "work.txt"));
    EXPECT_TRUE(u3::DirectoryExists(temp + "000PEER"));
    EXPECT_FALSE(u3::DirectoryExists(temp + "000DEAD"));
    EXPECT_TRUE(u3::DirectoryExists(temp + "other"));
    EXPECT_TRUE(u3::FileExists(temp + "000file"));

    // Once the peer is gone its folder goes with the next sweep.
    (void)!write(release[1], &b, 1);
    int status = 0;
    // Waiting for the child makes sure its lock is gone before the second sweep.
    waitpid(child, &status, 0);
    g3::TServerApplication::RemoveTempDirs();
    EXPECT_FALSE(u3::DirectoryExists(temp + "000PEER"));

    // The session removes its own folder when it ends.
    std::string own = live.TempDir();
    // Clearing Sessions ends the session, and the session then deletes its own folder.
    Sessions.clear();
    EXPECT_FALSE(u3::DirectoryExists(own));
}

// With no configuration, every path falls back to Root. A service ini without a name yields names
// built from its base name "srv". A configured APPL_HOME has its backslashes turned into forward
// slashes.
TEST_F(SweepTest, PathsWithoutConfiguration) {
    EXPECT_EQ(g3::GetConfigFileName(), Root + "/config/e3admin.conf");
    EXPECT_EQ(g3::GetApplHome(), Root);
    EXPECT_EQ(g3::GetLogDir(), Root + "/log/");
    EXPECT_EQ(g3::GetFMConfigFile(), "");
    testsupport::WriteAll(Root + "/srv.ini", "[General]\nOther=1\n");
    EXPECT_EQ(g3::GetServiceName(Root + "/srv.ini"), "EMALVORIN_srv_Service");
    EXPECT_EQ(g3::GetServiceDisplayName(Root + "/srv.ini"), "E-MALVORIN srv Server");
    WriteConfig("[Location]\nAPPL_HOME=C:\\e3\\home\nFMConfigFile=" + Root + "/fm.ini\n");
    testsupport::WriteAll(Root + "/fm.ini", "[General]\nServiceName=FMSvc\n");
    EXPECT_EQ(g3::GetApplHome(), "C:/e3/home");
    EXPECT_EQ(g3::GetFMServiceName(), "FMSvc");
}
