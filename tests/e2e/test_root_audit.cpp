// Root on a shared installation, with real accounts: an installation account ("e3inst") and a
// member of its group ("e3member", group "e3share"), made when missing. Root's run on the
// installation of another account works as that account and keeps only the start and stop of
// servers: the journeys (every job and page) run by root under root-audit leave no flagged call
// of root's processes, and nothing of root's in the installation. Root's part answers only its
// narrow requests. Root refuses an installation that another account may change, naming the
// folder, and ignores a FIREBIRD_LOCK it inherits. Needs root; elsewhere each test says why it
// is skipped.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <firebird/Interface.h>

#include "Privileged.h"
#include "Processes.h"
#include "TestSupport.h"
#include "e3Program.h"
#include "u3Utils.h"

extern "C" void gds__log(const char* text, ...);

namespace fs = std::filesystem;

namespace {

constexpr const char* kAccount = "e3inst";
constexpr const char* kMember = "e3member";
constexpr const char* kGroup = "e3share";

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// The installation's account and the member, with the group, made when missing; the reason
// when they cannot be had.
std::string Accounts() {
    if (::geteuid() != 0) return "real accounts need root to be made and used";
    if (!::getgrnam(kGroup) &&
        std::system((std::string("groupadd --system ") + kGroup + " >/dev/null 2>&1").c_str()) !=
            0)
        return std::string("groupadd could not make the group ") + kGroup;
    for (const char* name : {kAccount, kMember}) {
        if (!::getpwnam(name) &&
            std::system((std::string("useradd --system --no-create-home --user-group ") + name +
                         " >/dev/null 2>&1")
                            .c_str()) != 0)
            return std::string("useradd could not make the account ") + name;
        if (std::system((std::string("usermod -aG ") + kGroup + " " + name + " >/dev/null 2>&1")
                            .c_str()) != 0)
            return std::string("usermod could not add ") + name + " to " + kGroup;
    }
    return {};
}

uid_t Uid(const char* name) {
    const passwd* pw = ::getpwnam(name);
    return pw ? pw->pw_uid : 0;
}

// A folder of root's that only root may change, for installations and their neighbours.
struct TRootFolder {
    testsupport::TempDir Dir{"e3rootaudit"};
    TRootFolder() { ::chmod(Dir.path().c_str(), 0755); }
    std::string operator/(const std::string& name) const { return Dir / name; }
};

// Makes a demo installation (given to `account` when named); false when make-demo fails.
bool MakeDemo(const std::string& root, const std::string& account = {}) {
    const std::string cmd = "env -u FIREBIRD_LOCK " + Quote(E3_MAKE_DEMO) + " " + Quote(root) +
                            (account.empty() ? "" : " --account " + account) + " >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Runs a command line, its output into `out`; its exit status (-1 when it did not exit).
int RunCommand(const std::string& command, const std::string& out) {
    const int status = std::system((command + " >" + Quote(out) + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every path under `root`, with its size and modification time.
std::string Snapshot(const std::string& root) {
    std::string text;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0)
            text += it->path().string() + " " + std::to_string(st.st_size) + " " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                    "\n";
    }
    return text;
}

// The files and folders under `root` that belong to root.
std::vector<std::string> RootsFiles(const std::string& root) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && st.st_uid == 0)
            found.push_back(it->path().string());
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

}  // namespace

// Root runs every journey (servers as a service and as applications started and stopped,
// sessions, record locks, export, import and archive, backup, restore, refused backup, deletion
// and emptying, the history and its CSV, the settings, the language) on an installation that
// belongs to its account and group as make-demo --account makes it: every journey passes, as
// the installation's account, root-audit flags no call of root's processes, and the
// installation holds nothing of root's afterwards.
TEST(RootAudit, JourneysAsRootOnASharedInstallationLeaveNothingFlagged) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    if (!fs::exists(E3_ROOT_AUDIT)) GTEST_SKIP() << "no root-audit at " << E3_ROOT_AUDIT;
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "root-audit needs strace (scripts/setup installs it)";
    TRootFolder folder;
    const std::string root = folder / "demo";
    ASSERT_TRUE(MakeDemo(root, std::string(kAccount) + ":" + kGroup));
    const std::string shots = folder / "shots";
    fs::create_directories(shots);
    ASSERT_EQ(::chown(shots.c_str(), Uid(kAccount), static_cast<gid_t>(-1)), 0);
    const std::string out = folder / "audit.txt";
    const int rc = RunCommand("env E3_JOURNEYS_INSTALLATION=" + Quote(root) +
                           " E3_JOURNEYS_SHOTS=" + Quote(shots) + " " + Quote(E3_ROOT_AUDIT) +
                           " -- " + Quote(E3_JOURNEYS) + " --gtest_filter=Journeys.*",
                       out);
    const std::string said = testsupport::ReadAll(out);
    EXPECT_EQ(rc, 0) << said;
    EXPECT_NE(said.find("root-audit: 0 flagged calls"), std::string::npos) << said;
    EXPECT_NE(said.find("command exit 0"), std::string::npos) << said;
    EXPECT_NE(said.find("[  PASSED  ] 9 tests."), std::string::npos) << said;
    EXPECT_EQ(Joined(RootsFiles(root)), "");
}

// A member of the group lays links to a file only root may read under the names the jobs write in
// the database folder (the compaction's backup and its checksum, the restore's copy) and under a
// name beside the databases; root runs the backup, restore, emptying, export, import, archive and
// history journeys: they pass, root's file stays as it was, and no file of the installation holds
// its content.
TEST(RootAudit, LinksAMemberLaysLeadRootsJobsNowhere) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    TRootFolder folder;
    const std::string root = folder / "demo";
    ASSERT_TRUE(MakeDemo(root, std::string(kAccount) + ":" + kGroup));
    const std::string secret = folder / "secret";
    testsupport::WriteAll(secret, "only root reads this\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    for (const char* name : {".e3job-compressing.bk.~part", ".e3job-compressing.bk.~part.sha1",
                             ".e3job-restoring.fdb", "forms_demo.fdb.member"}) {
        const std::string link = root + "/data/db/" + name;
        ASSERT_EQ(std::system(("runuser -u " + std::string(kMember) + " -- ln -s " +
                               Quote(secret) + " " + Quote(link))
                                  .c_str()),
                  0)
            << link;
    }
    const std::string shots = folder / "shots";
    fs::create_directories(shots);
    ASSERT_EQ(::chown(shots.c_str(), Uid(kAccount), static_cast<gid_t>(-1)), 0);
    const std::string out = folder / "journeys.txt";
    const int rc = RunCommand(
        "env E3_JOURNEYS_INSTALLATION=" + Quote(root) + " E3_JOURNEYS_SHOTS=" + Quote(shots) +
            " " + Quote(E3_JOURNEYS) +
            " --gtest_filter=Journeys.History*:Journeys.Applications*:Journeys.Backup*",
        out);
    EXPECT_EQ(rc, 0) << testsupport::ReadAll(out);
    EXPECT_EQ(testsupport::ReadAll(secret), "only root reads this\n");
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_regular_file() && !it->is_symlink())
            EXPECT_EQ(testsupport::ReadAll(it->path().string()).find("only root reads this"),
                      std::string::npos)
                << it->path();
}

// Root's run on an installation of root's that another account may change refuses to log in,
// names the folder and who may change it (in English and Portuguese), and touches nothing of the
// installation; the same installation that nobody else may change runs as root as before.
TEST(RootAudit, RootRefusesAnInstallationOthersMayChangeNamingTheFolder) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    struct TCase {
        const char* Folder;  // under the installation; "" the installation itself
        const char* Change;  // the shell command that lets another account change it ({} its path)
        const char* Who;     // who the refusal names; nullptr: nobody, the run works
    };
    const TCase cases[] = {
        {"", "true", nullptr},
        {"data", "chgrp e3share {} && chmod g+w {}", "the group e3share"},
        {"data/db", "chgrp e3share {} && chmod 2770 {}", "the group e3share"},
        {"backup", "chown e3member {}", "its owner e3member"},
        {"log", "chmod 1777 {}", "every account"},
        {"config", "chgrp e3share {} && chmod g+w {}", "the group e3share"},
        {"", "chgrp e3share {} && chmod g+w {}", "the group e3share"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Folder) + ": " + c.Change);
        TRootFolder folder;
        const std::string root = folder / "demo";
        ASSERT_TRUE(MakeDemo(root));
        const std::string changed = *c.Folder ? root + "/" + c.Folder : root;
        std::string change = c.Change;
        for (std::size_t at; (at = change.find("{}")) != std::string::npos;)
            change.replace(at, 2, Quote(changed));
        ASSERT_EQ(std::system(change.c_str()), 0) << change;
        const std::string before = Snapshot(root);
        const std::string out = folder / "tour.txt";
        const int rc = RunCommand("env -u FIREBIRD_LOCK timeout -s KILL 300 " + Quote(E3_TOUR) + " " +
                               Quote(root) + " " + Quote(folder / "shots"),
                           out);
        const std::string said = testsupport::ReadAll(out);
        if (!c.Who) {
            EXPECT_EQ(rc, 0) << said;
            continue;
        }
        EXPECT_EQ(rc, 1) << said;
        EXPECT_NE(said.find("the folder " + changed + " may be changed by " + c.Who),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("an account of its own"), std::string::npos) << said;
        EXPECT_NE(said.find("a pasta " + changed + " pode ser alterada por"), std::string::npos)
            << said;
        // Nothing of the installation was touched: no lock folder, no session folder, no log.
        EXPECT_EQ(Snapshot(root), before);
    }
}

// A FIREBIRD_LOCK that root inherits (su without "-", sudo -E) names a lock folder a member
// made: root's engine never takes it (on an installation nobody else may change, root's run
// works with its own lock folder, and the member's folder stays empty).
TEST(RootAudit, RootIgnoresAnInheritedFirebirdLock) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    TRootFolder folder;
    const std::string root = folder / "demo";
    ASSERT_TRUE(MakeDemo(root));
    const std::string planted = folder / "member-lock";
    fs::create_directories(planted);
    ASSERT_EQ(::chown(planted.c_str(), Uid(kMember), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
    const std::string out = folder / "tour.txt";
    const int rc = RunCommand("env FIREBIRD_LOCK=" + Quote(planted) + " FIREBIRD_TMP=" + Quote(planted) +
                           " timeout -s KILL 300 " + Quote(E3_TOUR) + " " + Quote(root) + " " +
                           Quote(folder / "shots"),
                       out);
    EXPECT_EQ(rc, 0) << testsupport::ReadAll(out);
    EXPECT_TRUE(fs::is_empty(planted)) << "root's engine used the inherited lock folder";
}

namespace {

// An entry of an X authority file for a display number.
std::string DisplayEntry(const std::string& number, const std::string& data) {
    std::string entry("\x01\x00", 2);  // family: local
    for (const std::string& field : {std::string("host"), number, std::string("MIT-MAGIC-COOKIE-1"), data}) {
        entry += static_cast<char>(field.size() >> 8);
        entry += static_cast<char>(field.size() & 0xFF);
        entry += field;
    }
    return entry;
}

// What the installation's part of a split checks, as the installation's account; one letter per
// failed check, "" when every check held.
std::string ChecksAsInstallationAccount(const std::string& memberProgram, pid_t memberServer,
                                        pid_t rootProcess, const std::string& databaseServer) {
    std::string failed;
    const passwd* pw = ::getpwnam(kAccount);
    const group* share = ::getgrnam(kGroup);
    // The account, for good, with its groups.
    if (::geteuid() != pw->pw_uid || ::getuid() != pw->pw_uid || ::getegid() != pw->pw_gid)
        failed += 'u';
    if (::setuid(0) == 0 || ::seteuid(0) == 0 || ::setgid(0) == 0) failed += 'r';
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    bool inShare = false, inRoot = false;
    for (int i = 0; i < n; ++i) {
        inShare = inShare || groups[i] == share->gr_gid;
        inRoot = inRoot || groups[i] == 0;
    }
    if (!inShare || inRoot) failed += 'g';
    // Its clean environment.
    const char* home = std::getenv("HOME");
    const char* user = std::getenv("USER");
    if (!home || std::string(home) != pw->pw_dir || !user || std::string(user) != kAccount ||
        std::getenv("FIREBIRD_LOCK") || std::getenv("SECRET_OF_ROOT") ||
        !std::getenv("E3_KEPT_SETTING"))
        failed += 'e';
    // The display's key: root's entry for the display alone, readable by the account.
    const char* xauth = std::getenv("XAUTHORITY");
    if (!xauth || testsupport::ReadAll(xauth) != DisplayEntry("99", "key-of-99"))
        failed += 'x';
    // Root's part: a member's server is started as the member with the servers' arguments, and
    // with no others; the database server's program only as its account with its arguments;
    // root's programs are not started; a running server of the member is
    // stopped, a process of root's is not; anything else is refused.
    try {
        const uint32_t pid = platform::PrivilegedStart(memberProgram, {"/a", "/q"}, kMember);
        if (platform::Processes().Wait(pid) == -1) failed += 'w';
    } catch (const std::exception&) {
        failed += 's';
    }
    const auto refused = [](const std::string& program, std::vector<std::string> args,
                            const std::string& user) {
        try {
            platform::PrivilegedStart(program, args, user);
            return false;
        } catch (const std::exception&) {
            return true;
        }
    };
    if (!refused(memberProgram, {"--evil"}, kMember)) failed += 'a';
    // The database server's program as the database server's account, with its own arguments.
    try {
        const uint32_t pid = platform::PrivilegedStart(databaseServer, {}, kMember);
        if (platform::Processes().Wait(pid) != 0) failed += 'W';
    } catch (const std::exception&) {
        failed += 'd';
    }
    if (!refused(databaseServer, {}, "root") || !refused(databaseServer, {}, kAccount) ||
        !refused(databaseServer, {"-z"}, kMember))
        failed += 'D';
    if (!refused(memberProgram, {"/a", "/q"}, "root")) failed += 'o';
    if (!refused("/bin/sleep", {"/a", "/q"}, "root")) failed += 'R';
    if (!refused("/bin/sleep", {"/a", "/q"}, kMember)) failed += 'm';
    if (::kill(memberServer, SIGTERM) == 0) failed += 'k';
    if (!platform::Processes().RequestClose(memberServer)) failed += 'c';
    if (platform::Processes().RequestClose(rootProcess) || ::kill(rootProcess, 0) != -1 ||
        errno != EPERM)
        failed += 'C';
    return failed;
}

}  // namespace

// The split with real accounts: the part that runs the program holds the installation's account
// for good (user, group, supplementary groups; root cannot be had back) with a clean
// environment (the display's key of root's handed over for its display alone), and root's part
// answers only its narrow requests.
TEST(RootAudit, RootsPartAnswersOnlyTheStartAndStopOfServers) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    TRootFolder folder;
    // A member's server: its own copy of a program in its own folder.
    const std::string dir = folder / "member";
    fs::create_directories(dir);
    const std::string program = dir + "/server";
    fs::copy_file("/bin/sleep", program);
    ASSERT_EQ(::chown(dir.c_str(), Uid(kMember), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown(program.c_str(), Uid(kMember), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const auto start = [](const std::string& exe, uid_t uid) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (uid != 0 && ::setuid(uid) != 0) ::_exit(1);
            ::execl(exe.c_str(), exe.c_str(), "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    const pid_t memberServer = start(program, Uid(kMember));
    const pid_t rootProcess = start("/bin/sleep", 0);
    ASSERT_GT(memberServer, 0);
    ASSERT_GT(rootProcess, 0);
    // The installed database server's program (here root's copy of a program that ends at once,
    // in root's folder), which runs as the member's account.
    const std::string databaseServer = folder / "sbin/firebird";
    fs::create_directories(folder / "sbin");
    fs::copy_file("/bin/true", databaseServer);
    ASSERT_EQ(::chmod(databaseServer.c_str(), 0755), 0);
    const std::string xauthority = folder / "xauthority";
    testsupport::WriteAll(xauthority,
                          DisplayEntry("0", "key-of-0") + DisplayEntry("99", "key-of-99"));
    ASSERT_EQ(::chmod(xauthority.c_str(), 0600), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t split = ::fork();
    if (split == 0) {
        ::close(report[0]);
        ::setenv("FIREBIRD_LOCK", "/tmp", 1);
        ::setenv("SECRET_OF_ROOT", "1", 1);
        ::setenv("E3_KEPT_SETTING", "1", 1);
        // Root's display key, in a file only root may read: the entry of the display passes.
        ::setenv("DISPLAY", ":99", 1);
        ::setenv("XAUTHORITY", xauthority.c_str(), 1);
        platform::SplitFromRoot(Uid(kAccount), [databaseServer] {
            return platform::TDatabaseServerPrograms{{databaseServer}, kMember};
        });
        const std::string failed =
            ChecksAsInstallationAccount(program, memberServer, rootProcess, databaseServer);
        (void)!::write(report[1], failed.data(), failed.size());
        ::_exit(failed.empty() ? 0 : 1);
    }
    ::close(report[1]);
    std::string failed;
    char buffer[64];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) failed.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(split, &status, 0), split);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(failed, "");
    // The member's server was stopped by root's part; root's process runs on.
    int memberStatus = 0;
    const bool ended = testsupport::WaitFor(
        [&] { return ::waitpid(memberServer, &memberStatus, WNOHANG) == memberServer; }, 30000);
    if (!ended) {
        ::kill(memberServer, SIGKILL);
        ::waitpid(memberServer, &memberStatus, 0);
    }
    EXPECT_TRUE(ended && WIFSIGNALED(memberStatus) && WTERMSIG(memberStatus) == SIGTERM);
    EXPECT_EQ(::waitpid(rootProcess, nullptr, WNOHANG), 0);
    ::kill(rootProcess, SIGKILL);
    ::waitpid(rootProcess, nullptr, 0);
}

// The two parts end together: the part that runs as the installation's account ends when root's
// part is gone (killed here).
TEST(RootAudit, ThePartOfTheAccountEndsWithRootsPart) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t split = ::fork();
    if (split == 0) {
        ::close(ready[0]);
        platform::SplitFromRoot(Uid(kAccount), {});
        const char c = 'r';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(::kill(split, SIGKILL), 0);
    ::waitpid(split, nullptr, 0);
    // The account's part held the pipe's other end: it is closed once that part has ended.
    pollfd fd{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 30000), 1) << "the account's part runs on without root's part";
    EXPECT_EQ(::read(ready[0], &c, 1), 0);
    ::close(ready[0]);
}

// Root's embedded engine writes its log in the installation's log folder (root's alone where
// root works), never in the database server's log folder, which belongs to the server's account.
TEST(RootAudit, RootsEngineLogStaysInTheInstallation) {
    if (::geteuid() != 0) GTEST_SKIP() << "root's engine log needs root";
    const char* dir = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
        Firebird::IConfigManager::DIR_LOG);
    struct stat st {};
    if (!dir || ::stat(dir, &st) != 0 || (st.st_uid == 0 && (st.st_mode & 022) == 0))
        GTEST_SKIP() << "the engine's log folder " << (dir ? dir : "(none)")
                     << " is root's alone here";
    TRootFolder folder;
    const std::string root = folder / "demo";
    ASSERT_TRUE(MakeDemo(root));
    u3::SetExeFileName(root + "/bin/e3admin");
    e3admin::PrepareEnvironment();
    const std::string marker = "e3admin root engine log " + std::to_string(::getpid());
    gds__log("%s", marker.c_str());
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(testsupport::ReadAll(e.path().string()).find(marker), std::string::npos)
            << e.path();
    EXPECT_NE(testsupport::ReadAll(root + "/log/firebird.log").find(marker), std::string::npos);
    u3::SetExeFileName("");
}
