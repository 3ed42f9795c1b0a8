// The suite's servers as the backup reads them from the plug-in server registry: running ones
// stopped and started again, a failing restart that does not keep the others down; the database
// server a killed job left stopped; and the backup list's sort and cells.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BackupTestEnv.h"
#include <firebird/Interface.h>
#include <pwd.h>

#include <functional>
#include <future>
#include <thread>

#include "LibDBChecksum.h"
#include "LibDBJobScope.h"
#include "g3Paths.h"
#include "u3Convert.h"

using namespace bktest;
using ::testing::HasSubstr;

namespace {

// The account the installed database server runs as: the owner of its security database's
// folder.
std::string ServerAccount() {
    const char* dir = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
        Firebird::IConfigManager::DIR_SECDB);
    struct stat st {};
    if (!dir || ::stat(dir, &st) != 0) return {};
    const passwd* pw = ::getpwuid(st.st_uid);
    return pw ? pw->pw_name : std::string();
}

// The program a start ran and the account it ran as (through runuser, or this process's own).
std::pair<std::string, std::string> Started(
    const std::pair<std::string, std::vector<std::string>>& start) {
    const auto& [program, args] = start;
    if (program == "/usr/sbin/runuser" && args.size() >= 4 && args[0] == "-u" && args[2] == "--")
        return {args[3], args[1]};
    return {program, ::getpwuid(::geteuid())->pw_name};
}

}  // namespace

TEST_F(BackupPagesTest, RegistryServersAreStoppedAndAFailedRestartSkipsNoOther) {
    const auto alpha = AddServer("Alpha");
    const auto beta = AddServer("Beta");
    AddServer("Gamma");  // stopped: stays stopped
    Client();
    StartAsApplication(alpha);
    StartAsService(beta);
    // The guardian joins the list by its ini beside it.
    const std::string guardian = Root + "/srv/Guardian";
    testsupport::WriteAll(guardian, "");
    u3::WriteIniString(Suite, "Location", "GuardianExeName", guardian);
    u3::WriteIniString(guardian + ".ini", "Location", "ExeName", Root + "/srv/none");

    tool::TStoppedServerList list = tool::SuiteServersFromRegistry();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].RunState, tool::kRunApplication);
    EXPECT_EQ(list[1].RunState, tool::kRunService);
    EXPECT_EQ(list[2].RunState, tool::kRunStopped);
    EXPECT_EQ(list[3].ExePath, Root + "/srv/none");

    tool::TStoppedServerList stopped;
    tool::StopSuiteServers(stopped);
    EXPECT_FALSE(Running(alpha));
    EXPECT_FALSE(Running(beta));
    // Restarted from the last entry to the first: a program that cannot be started comes first
    // and fails; the two servers behind it start all the same, and the failure is raised.
    stopped.push_back({tool::kRunApplication, "", Root + "/srv/missing", 0, ""});
    try {
        tool::StartSuiteServers(stopped);
        ADD_FAILURE() << "a failed restart was not reported";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr(Root + "/srv/missing"));
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return Running(alpha) && Running(beta); }));
    EXPECT_NE(u3::GetServiceProcessId(beta.ServiceName), 0u);
}

TEST_F(BackupPagesTest, BackupListSortsAndDrawsItsCells) {
    auto& fake = Pages();
    struct File {
        const char* name;
        int day;
    } files[] = {{"b.prod", 3}, {"A.demo", 1}, {"c.demo", 2}};
    for (const auto& f : files) {
        testsupport::WriteAll(BackupDir + f.name + ".bk", "x");
        const std::string sha = BackupDir + f.name + ".sha1";
        testsupport::WriteAll(sha, "y");
        const std::int64_t when =
            u3::DateTimeToUnix(u3::EncodeDateTime(2026, 12, f.day, 9, 0, 0, 0));
        std::filesystem::last_write_time(sha, std::filesystem::file_time_type::clock::from_sys(
                                                  std::chrono::system_clock::from_time_t(when)));
    }
    fake.Raise("FormBackup_Init");
    fake.Raise("DLS_BackupGridList_OnInitGrid", {{"Table", "sdgBackupList"}});
    EXPECT_EQ(fake.Properties["sdgBackupList.Columns[1].Title.Caption"], "Nome do Arquivo");
    fake.Raise("FormBackup_spbRefresh_OnClick");
    ASSERT_EQ(Backups->Count(), 3);
    auto names = [&] {
        std::string s;
        for (int i = 0; i < Backups->Count(); ++i)
            s += u3::ExtractFileName(Backups->Item(i)->FileName) + " ";
        return s;
    };
    const std::pair<std::pair<int, char>, const char*> sorts[] = {
        {{1, 'A'}, "A.demo.bk b.prod.bk c.demo.bk "},
        {{1, 'D'}, "c.demo.bk b.prod.bk A.demo.bk "},
        {{2, 'D'}, "b.prod.bk c.demo.bk A.demo.bk "},
        {{9, 'A'}, "b.prod.bk c.demo.bk A.demo.bk "}};
    for (const auto& [how, order] : sorts) {
        fake.Raise("DLS_BackupGridList_OnSort",
                   {{"Col", std::to_string(how.first)}, {"SortType", std::string(1, how.second)}});
        EXPECT_EQ(names(), order) << how.first << how.second;
        EXPECT_EQ(fake.Properties.count("sdgBackupList._ReDrawSize"), 1u);
    }
    // By kind: the two demo backups (in no defined order between themselves) before the other.
    fake.Raise("DLS_BackupGridList_OnSort", {{"Col", "0"}, {"SortType", "A"}});
    EXPECT_EQ(Backups->Item(2)->Kind, 'P');
    fake.Raise("DLS_BackupGridList_OnGetData", {{"BeginRow", "0"}, {"Count", "1"}, {"Col", "3"}});
    const std::string page = fake.Properties["BackupGridList.TempData"];
    EXPECT_EQ(u3::GetField(u3::GetField(page, 0, ">|<"), 0, "^^"), "Demo");
    EXPECT_THAT(page, HasSubstr(".12.2026 09:00:00"));
}

// The record of a database server that a killed operation left stopped is read back only when
// this user or root owns it and nobody else may write it, and only the installed database
// server's own programs are started from it; anything else is left alone with a log line.
TEST_F(BackupPagesTest, StoppedServerRecordStartsOnlyTheInstalledServerFromATrustedFile) {
    const std::string record = g3::GetDataDir() + "dbserver.stopped";
    const std::string log = Root + "/bin/e3admin_ext.log";
    const std::string guardian = "/usr/sbin/fbguard";
    const bool installed = std::filesystem::exists(guardian);
    const std::string script = Root + "/srv/fbguard";
    std::filesystem::create_directories(Root + "/srv");
    testsupport::WriteAll(script, "#!/bin/sh\n");
    ::chmod(script.c_str(), 0755);
    struct Case {
        const char* what;
        std::string line;
        mode_t mode;
        bool foreignOwner;
        bool link;
        bool started;
        std::string logged;
    };
    const Case cases[] = {
        {"the installed guardian", "1\t\t" + guardian + "\troot\n", 0600, false, false, true, ""},
        {"written by the group", "1\t\t" + guardian + "\troot\n", 0620, false, false, false,
         "others may write it"},
        {"written by anyone", "1\t\t" + guardian + "\troot\n", 0666, false, false, false,
         "others may write it"},
        {"another user's", "1\t\t" + guardian + "\troot\n", 0600, true, false, false,
         "belongs to user"},
        {"a link", "1\t\t" + guardian + "\troot\n", 0600, false, true, false, "not a plain file"},
        {"a program of the same name elsewhere", "1\t\t" + script + "\troot\n", 0600, false, false,
         false, "Not the database server, not started: " + script},
        {"a shell", "1\t\t/bin/sh\troot\n", 0600, false, false, false,
         "Not the database server, not started: /bin/sh"},
        {"a service that is not the server's", "2\tsshd\t\t\n", 0600, false, false, false,
         "Not the database server, not started: sshd"},
    };
    for (const Case& c : cases) {
        if ((c.started && !installed) || (c.foreignOwner && ::geteuid() != 0)) continue;
        SCOPED_TRACE(c.what);
        auto processes = std::make_shared<platform::FakeProcesses>();
        platform::ScopedProcesses scoped(processes);
        std::filesystem::remove(log);
        std::filesystem::create_directories(g3::GetDataDir());
        const std::string file = c.link ? Root + "/elsewhere" : record;
        testsupport::WriteAll(file, c.line);
        ::chmod(file.c_str(), c.mode);
        if (c.foreignOwner) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        if (c.link) std::filesystem::create_symlink(file, record);
        tool::RestartStoppedDatabaseServer();
        if (c.started) {
            // As the account the installation runs it as, whatever the record names.
            ASSERT_EQ(processes->started.size(), 1u);
            EXPECT_EQ(Started(processes->started[0]),
                      std::make_pair(guardian, ServerAccount()));
            EXPECT_FALSE(std::filesystem::exists(record));
        } else {
            EXPECT_TRUE(processes->started.empty());
            EXPECT_THAT(testsupport::ReadAll(log), HasSubstr(c.logged));
            // A refused entry stays in a trusted record for a job that may start it.
            if (!c.foreignOwner && !c.link && (c.mode & 022) == 0) {
                EXPECT_EQ(testsupport::ReadAll(record), c.line);
            }
        }
        std::filesystem::remove(record);
    }
}

// A database server that a killed job left stopped is started again only when no job runs: a
// running job (of any process) may have stopped it for its final swap. Once the job has ended,
// the next look starts it.
TEST_F(BackupPagesTest, AStoppedServerIsNotRestartedBesideARunningJob) {
    const std::string guardian = "/usr/sbin/fbguard";
    if (!std::filesystem::exists(guardian)) GTEST_SKIP() << "no database server installed";
    const std::string record = g3::GetDataDir() + "dbserver.stopped";
    std::filesystem::create_directories(g3::GetDataDir());
    testsupport::WriteAll(record, "1\t\t" + guardian + "\troot\n");
    ::chmod(record.c_str(), 0600);
    auto processes = std::make_shared<platform::FakeProcesses>();
    platform::ScopedProcesses scoped(processes);
    {
        // Another process's job holds the lock as every job does while it works: its first
        // byte, shared.
        const int job =
            ::open((g3::GetDataDir() + "dbjobs.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(job, 0);
        struct flock shared {};
        shared.l_type = F_RDLCK;
        shared.l_whence = SEEK_SET;
        shared.l_len = 1;
        ASSERT_EQ(::fcntl(job, F_OFD_SETLK, &shared), 0);
        tool::RestartStoppedDatabaseServer();
        EXPECT_TRUE(processes->started.empty());
        EXPECT_TRUE(std::filesystem::exists(record));
        ::close(job);
    }
    tool::RestartStoppedDatabaseServer();
    ASSERT_EQ(processes->started.size(), 1u);
    EXPECT_EQ(Started(processes->started[0]).first, guardian);
    EXPECT_FALSE(std::filesystem::exists(record));
}

// The record of a stopped database server is made readable and writable by this user alone from
// its first moment (it names programs the next job starts): made so, not narrowed afterwards.
TEST_F(BackupPagesTest, TheStoppedServerRecordIsMadePrivate) {
    const char* before = std::getenv("E3ADMIN_EMBEDDED_ONLY");
    const std::string kept = before ? before : "";
    ::setenv("E3ADMIN_EMBEDDED_ONLY", "0", 1);
    auto processes = std::make_shared<platform::FakeProcesses>();
    processes->Add("/usr/sbin/fbguard");
    platform::ScopedProcesses scoped(processes);
    std::filesystem::create_directories(g3::GetDataDir());
    const std::string record = g3::GetDataDir() + "dbserver.stopped";
    std::filesystem::remove(record);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, g3::GetDataDir().c_str(), IN_ATTRIB | IN_CREATE), 0);
    const mode_t mask = ::umask(0);
    tool::TStoppedServerList list;
    tool::StopDatabaseServer(list);
    ::umask(mask);
    if (before)
        ::setenv("E3ADMIN_EMBEDDED_ONLY", kept.c_str(), 1);
    else
        ::unsetenv("E3ADMIN_EMBEDDED_ONLY");
    ASSERT_EQ(list.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::vector<std::string> changed;
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0 && (e->mask & IN_ATTRIB)) changed.emplace_back(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(changed, std::vector<std::string>{}) << "rights changed after the record was made";
    std::filesystem::remove(record);
}

// A job refused because another one holds its database has touched nothing: a restore beside
// an import of its database stops no plug-in server (and so starts none again); once the import
// has ended, the restore's scope stops them and its end starts them again.
TEST_F(BackupPagesTest, ARefusedJobStopsNoServer) {
    const auto alpha = AddServer("Alpha");
    Client();
    StartAsApplication(alpha);
    const std::uint32_t before = u3::FindProcessId(alpha.Exe);
    ASSERT_NE(before, 0u);
    const std::string db = Root + "/prod.fdb";
    {
        tool::TDBJobScope import({}, {db}, tool::TDBJobScope::TServers::Running);
        try {
            tool::TDBJobScope restore({}, {db});
            ADD_FAILURE() << "the restore was not refused";
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), HasSubstr("Another database job works on " + db +
                                            ", in this instance of the tool (process " +
                                            std::to_string(::getpid()) + ", account "));
        }
        EXPECT_EQ(u3::FindProcessId(alpha.Exe), before) << "the server was stopped";
        EXPECT_FALSE(std::filesystem::exists(g3::GetDataDir() + "dbserver.stopped"));
    }
    {
        tool::TDBJobScope restore({}, {db});
        EXPECT_FALSE(Running(alpha));
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return Running(alpha); }));
}

// A job refused a database that a job of another process holds names that process; once that
// job has ended, the database is the next job's.
TEST_F(BackupPagesTest, AJobRefusedADatabaseNamesTheProcessWhoseJobHoldsIt) {
    const std::string db = Root + "/prod.fdb";
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    const std::string child = JOB_CHILD_PATH, exe = u3::GetExeFileName();
    const char* argv[] = {child.c_str(), "--hold", db.c_str(), exe.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, child.c_str(), &files, nullptr,
                                      const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(in[0]);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0);
    char c = 0;
    EXPECT_EQ(::read(out[0], &c, 1), 1);
    EXPECT_EQ(c, 'h');
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    try {
        tool::TDBJobScope restore({}, {db});
        ADD_FAILURE() << "the restore was not refused";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("Another database job works on " + db +
                                        ", in the program " + child + " (process " +
                                        std::to_string(pid) + ", account " + me->pw_name +
                                        "). Try again when it has ended"));
    }
    ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NO_THROW(tool::TDBJobScope({}, {db}));
}

// A job that waited in vain while another one started or ended, or held the record of the
// stopped servers, names who held it.
TEST_F(BackupPagesTest, AJobThatWaitedInVainNamesWhoHeldTheLockOrTheRecord) {
    const std::string us =
        ", in this instance of the tool (process " + std::to_string(::getpid()) + ", account ";
    tool::TJobLock starting, next;
    ASSERT_TRUE(starting.TryAlone());
    starting.LockRecord(0);
    const auto refusal = [](const std::function<void()>& wait) {
        try {
            wait();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no refusal");
    };
    EXPECT_THAT(refusal([&] { next.Enter(0); }), HasSubstr(" while it starts or ends" + us));
    EXPECT_THAT(refusal([&] { next.LockRecord(0); }),
                HasSubstr("the record of the stopped servers for 0 seconds" + us));
    starting.UnlockRecord();
    starting.Release();
    EXPECT_TRUE(next.Enter(0));
    EXPECT_NO_THROW(next.LockRecord(0));
}

// The record is never removed to be written again: each change is a new file renamed over it,
// and a record whose entries cannot all be started keeps those.
TEST_F(BackupPagesTest, TheStoppedServerRecordIsReplacedNeverRemovedFirst) {
    std::filesystem::create_directories(g3::GetDataDir());
    const std::string record = g3::GetDataDir() + "dbserver.stopped";
    const auto alpha = AddServer("Alpha");
    Client();
    StartAsApplication(alpha);
    const std::uint32_t pid = tool::FindServerProcess(alpha.Exe);
    ASSERT_NE(pid, 0u);
    tool::SetSuiteServerSource([&] {
        return tool::TStoppedServerList{{tool::kRunApplication, "", alpha.Exe, pid, ""}};
    });
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, g3::GetDataDir().c_str(), IN_DELETE | IN_MOVED_TO), 0);
    tool::TStoppedServerList stopped;
    tool::StopSuiteServers(stopped);
    EXPECT_FALSE(Running(alpha));
    const std::string line = "S1\t\t" + alpha.Exe + "\t\n";
    EXPECT_EQ(testsupport::ReadAll(record), line);
    // The program cannot be started now: it stays in the record.
    std::filesystem::rename(alpha.Exe, alpha.Exe + ".gone");
    tool::RestartStoppedDatabaseServer();
    EXPECT_EQ(testsupport::ReadAll(record), line);
    std::vector<std::string> deleted, renamed;
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0 && (e->mask & IN_DELETE)) deleted.emplace_back(e->name);
            if (e->len > 0 && (e->mask & IN_MOVED_TO)) renamed.emplace_back(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(deleted, std::vector<std::string>{});
    EXPECT_EQ(renamed, std::vector<std::string>{"dbserver.stopped"});
}

// The job lock and the record made before the data folder was shared with the installation's
// group (sticky, so that nobody renames another's files to their names) get the folder's group
// and rights when the program starts, not only at their maker's next job (until then every job
// of the group's other accounts was refused).
TEST_F(BackupPagesTest, FilesMadeBeforeTheDataFolderWasSharedAreSharedAtTheStart) {
    const std::string data = g3::GetDataDir();
    std::filesystem::create_directories(data);
    ::chmod(data.c_str(), 0755);
    { tool::TJobLock lock; }
    const std::string record = data + "dbserver.stopped";
    testsupport::WriteAll(record, "S1\t\t/none\t\n");
    ::chmod(record.c_str(), 0600);
    struct stat st {};
    ASSERT_EQ(::stat(tool::TJobLock::FileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ::chmod(data.c_str(), 03770);
    tool::ShareJobFilesWithGroup();
    ASSERT_EQ(::stat(tool::TJobLock::FileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::filesystem::remove(record);
}

// A plug-in server of the record that this account cannot start as the account the installation
// runs it as (here its program belongs to no account) stays in the record; the job says so once
// at its end.
TEST_F(BackupPagesTest, APluginServerThatCannotStartAsItsAccountStaysInTheRecordAndIsSaid) {
    constexpr uid_t kNoAccount = 54321;
    if (::geteuid() != 0) GTEST_SKIP() << "giving a program to another owner needs root";
    if (::getpwuid(kNoAccount)) GTEST_SKIP() << "user " << kNoAccount << " has an account here";
    std::filesystem::create_directories(Root + "/srv");
    const std::string exe = Root + "/srv/Orphan";
    testsupport::WriteAll(exe, "#!/bin/sh\nsleep 60\n");
    ::chmod(exe.c_str(), 0755);
    ASSERT_EQ(::chown(exe.c_str(), kNoAccount, kNoAccount), 0);
    tool::SetSuiteServerSource(
        [exe] { return tool::TStoppedServerList{{tool::kRunStopped, "", exe, 0, ""}}; });
    const std::string record = g3::GetDataDir() + "dbserver.stopped";
    const std::string line = "S1\t\t" + exe + "\t\n";
    testsupport::WriteAll(record, line);
    ::chmod(record.c_str(), 0600);
    tool::TakeServersLeftStopped();
    tool::RestartStoppedDatabaseServer();
    EXPECT_EQ(u3::FindProgramProcessId(exe), 0u);
    EXPECT_EQ(testsupport::ReadAll(record), line);
    const std::string said = tool::TakeServersLeftStopped();
    EXPECT_THAT(said, HasSubstr("Not started: " + exe + ": the account it runs as is not known"));
    EXPECT_THAT(said, HasSubstr("It stays in " + record + " for the next job"));
    EXPECT_EQ(tool::TakeServersLeftStopped(), "");
}

// Something that is no job (a member of the installation's group holding the lock's first byte
// shared, as a job does while it works) does not make a job take the servers for stopped: the
// job stops the server that runs, and the record keeps it for the job that ends last (here, once
// the byte is let go, the next look).
TEST_F(BackupPagesTest, AByteHeldByNoJobKeepsNoJobFromStoppingTheServers) {
    const auto alpha = AddServer("Alpha");
    Client();
    StartAsApplication(alpha);
    ASSERT_TRUE(Running(alpha));
    std::filesystem::create_directories(g3::GetDataDir());
    const int member =
        ::open(tool::TJobLock::FileName().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(member, 0);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    shared.l_len = 1;
    ASSERT_EQ(::fcntl(member, F_OFD_SETLK, &shared), 0);
    {
        tool::TDBJobScope restore({}, {Root + "/prod.fdb"});
        EXPECT_FALSE(Running(alpha)) << "a job ran beside the running server";
    }
    EXPECT_THAT(testsupport::ReadAll(g3::GetDataDir() + "dbserver.stopped"), HasSubstr(alpha.Exe));
    ::close(member);
    tool::RestartStoppedDatabaseServer();
    EXPECT_TRUE(testsupport::WaitFor([&] { return Running(alpha); }));
}

// A restore reads the files of its backup set only as plain files: a checksum file that is a
// link to an endless device or a named pipe, or a backup that is a named pipe, put there while
// the servers are stopped, is refused at once (no reading without end, no wait for a writer)
// saying why, and the servers run again.
TEST_F(BackupPagesTest, ARestoreRefusesSetFilesThatAreNoPlainFilesAtOnce) {
    const auto alpha = AddServer("Alpha");
    Client();
    StartAsApplication(alpha);
    const auto& settings = d3::DatabaseSettings::Get();
    const std::string db = MakeDatabase();
    const std::string backup = BackupDir + "r.prod.bk", checksum = BackupDir + "r.prod.sha1";
    const std::string aside = BackupDir + "aside.bk";
    std::string made;
    tool::BackupDatabase(db, settings.UserName, settings.Password, backup, false, made);
    ASSERT_EQ(made, backup);
    std::filesystem::copy_file(backup, aside);
    const struct {
        const char* What;
        std::string Planted;
        std::function<void()> Plant;
        const char* Why;
    } cases[] = {
        {"a checksum file linked to /dev/zero", checksum,
         [&] { std::filesystem::create_symlink("/dev/zero", checksum); }, "it is a symbolic link"},
        {"a checksum file that is a named pipe", checksum,
         [&] { ASSERT_EQ(::mkfifo(checksum.c_str(), 0666), 0); }, "it is no plain file"},
        {"a backup that is a named pipe", backup,
         [&] { ASSERT_EQ(::mkfifo(backup.c_str(), 0666), 0); }, "it is no plain file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove(backup);
        std::filesystem::copy_file(aside, backup);
        tool::WriteChecksumText(checksum, tool::ChecksumLineAs(aside, backup));
        std::filesystem::remove(c.Planted);
        c.Plant();
        auto said = std::make_shared<std::promise<std::string>>();
        std::future<std::string> answer = said->get_future();
        std::thread([=] {
            try {
                tool::RestoreDatabase(backup, settings.UserName, settings.Password, db, nullptr);
                said->set_value("restored");
            } catch (const std::exception& e) {
                said->set_value(e.what());
            } catch (...) {
                said->set_value("failed");
            }
        }).detach();
        // A restore that waits for a writer of the pipe is given one after a minute, so that
        // it ends: the test fails all the same.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the restore waits on " << c.Planted;
            const int writer = ::open(c.Planted.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        const std::string what = answer.get();
        EXPECT_THAT(what, HasSubstr("The backup file " + c.Planted + " cannot be read: " + c.Why));
        EXPECT_TRUE(testsupport::WaitFor([&] { return Running(alpha); }));
    }
    std::filesystem::remove(backup);
    std::filesystem::remove(checksum);
}

// The backup list shows sets of plain files only: a checksum file or a backup laid there as a link
// (to a file of another's, whose date it would show) or as a named pipe is no backup.
TEST_F(BackupPagesTest, BackupListTakesOnlyPlainFilesForASet) {
    auto& fake = Pages();
    const std::string secret = Root + "/secret";
    testsupport::WriteAll(secret, "x");
    testsupport::WriteAll(BackupDir + "plain.prod.bk", "x");
    testsupport::WriteAll(BackupDir + "plain.prod.sha1", "y");
    testsupport::WriteAll(BackupDir + "linked.prod.bk", "x");
    std::filesystem::create_symlink(secret, BackupDir + "linked.prod.sha1");
    std::filesystem::create_symlink(secret, BackupDir + "linkedbk.prod.bk");
    testsupport::WriteAll(BackupDir + "linkedbk.prod.sha1", "y");
    testsupport::WriteAll(BackupDir + "pipe.demo.bk", "x");
    ASSERT_EQ(::mkfifo((BackupDir + "pipe.demo.sha1").c_str(), 0666), 0);
    fake.Raise("FormBackup_Init");
    fake.Raise("FormBackup_spbRefresh_OnClick");
    ASSERT_EQ(Backups->Count(), 1);
    EXPECT_EQ(Backups->Item(0)->FileName, BackupDir + "plain.prod.bk");
}

// A record of stopped servers is obeyed or kept, never dropped in silence: a server whose start
// is refused or fails (its program ends at once, or lies in a folder others may write) stays in
// the record with why in the log and in the job's closing words; a record that is not read
// (others may write it) is neither replaced nor removed, and a job refuses to stop servers
// rather than forget the ones it names.
TEST_F(BackupPagesTest, ARecordOfStoppedServersIsObeyedOrKeptWithWhy) {
    const std::string record = g3::GetDataDir() + "dbserver.stopped";
    const std::string log = Root + "/bin/e3admin_ext.log";
    std::filesystem::create_directories(g3::GetDataDir());
    std::filesystem::create_directories(Root + "/srv");
    std::filesystem::create_directories(Root + "/open");
    ::chmod((Root + "/open").c_str(), 0777);
    const std::string ends = Root + "/srv/EndsAtOnce", open = Root + "/open/Server";
    testsupport::WriteAll(ends, "#!/bin/sh\nexit 3\n");
    testsupport::WriteAll(open, "#!/bin/sh\nsleep 60\n");
    for (const std::string& exe : {ends, open}) ::chmod(exe.c_str(), 0755);
    tool::SetSuiteServerSource([&] {
        return tool::TStoppedServerList{{tool::kRunStopped, "", ends, 0, ""},
                                        {tool::kRunStopped, "", open, 0, ""}};
    });
    const struct {
        const char* What;
        std::string Line;
        std::string Why;
    } programs[] = {
        {"a program that ends at once", "S1\t\t" + ends + "\t\n",
         "Not started: " + ends + ": The program " + ends +
             " ended right after its start (exit code 3)"},
        {"a program in a folder others may write", "S1\t\t" + open + "\t\n",
         "Not started: " + open + ": its folder"},
    };
    for (const auto& c : programs) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove(log);
        testsupport::WriteAll(record, c.Line);
        ::chmod(record.c_str(), 0600);
        tool::TakeServersLeftStopped();
        tool::RestartStoppedDatabaseServer();
        EXPECT_EQ(testsupport::ReadAll(record), c.Line) << "the entry left the record";
        const std::string said = tool::TakeServersLeftStopped();
        EXPECT_THAT(said, HasSubstr(c.Why));
        EXPECT_THAT(said, HasSubstr("It stays in " + record + " for the next job"));
        EXPECT_THAT(testsupport::ReadAll(log), HasSubstr(c.Why));
    }

    // A record others may write: not read, not replaced, not removed; a job that would stop a
    // server refuses before it stops anything.
    const std::string line = "S1\t\t" + ends + "\t\n";
    testsupport::WriteAll(record, line);
    ::chmod(record.c_str(), 0622);
    std::filesystem::remove(log);
    tool::TakeServersLeftStopped();
    tool::RestartStoppedDatabaseServer();
    const std::string notRead =
        "The record of stopped servers " + record + " is not read: others may write it";
    EXPECT_THAT(tool::TakeServersLeftStopped(), HasSubstr(notRead));
    EXPECT_THAT(testsupport::ReadAll(log), HasSubstr(notRead));
    EXPECT_EQ(testsupport::ReadAll(record), line);
    tool::SetSuiteServerSource([] {
        return tool::TStoppedServerList{{tool::kRunService, "E3NoSuchService", "", 0, ""}};
    });
    try {
        tool::TDBJobScope job({}, {});
        ADD_FAILURE() << "the job stopped servers without their record";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr(notRead + ". The job stops no server"));
    }
    EXPECT_EQ(testsupport::ReadAll(record), line);
    struct stat st {};
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0622u);
    std::filesystem::remove(record);
}
