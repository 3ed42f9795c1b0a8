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
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <firebird/Interface.h>

#include "Privileged.h"
#include "Processes.h"
#include "TestSupport.h"
#include "d3DatabaseUse.h"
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

// A folder of root's that only root may change and every account may reach (also where the
// temporary folder is root's alone), for installations and their neighbours.
struct TRootFolder {
    std::string Path = testsupport::MakeTempDirForAccounts("e3rootaudit");
    ~TRootFolder() { testsupport::RemoveTree(Path); }
    std::string operator/(const std::string& name) const { return Path + "/" + name; }
};

// A program of the build that root runs and that then works as another account: where that
// account may reach it (a copy, with the module it loads beside it, where the build lies in a
// folder closed to others: a clone in root's home).
std::string ForAccounts(const std::string& program) {
    const std::string copy = testsupport::ReachableCopy(program);
    if (copy != program) testsupport::ReachableCopy(E3_CORBA_MODULE);
    return copy;
}

// Where make-demo installs the program that root runs on the installation `root` given to an
// account: beside it, in root's folder.
std::string Prefix(const std::string& root) {
    return root + "-program";
}

// A member of the group lays links to `target` under the names the jobs write in the database
// folder (the compaction's backup and its checksum, the restore's copy) and under a name beside
// the databases; false when one could not be laid.
bool LayMembersLinks(const std::string& root, const std::string& target) {
    for (const char* name : {".e3job-compressing.bk.~part", ".e3job-compressing.bk.~part.sha1",
                             ".e3job-restoring.fdb", "forms_demo.fdb.member"})
        if (std::system(("runuser -u " + std::string(kMember) + " -- ln -s " + Quote(target) +
                         " " + Quote(root + "/data/db/" + name))
                            .c_str()) != 0)
            return false;
    return true;
}

// Makes a demo installation (given to `account` when named, the program root runs then in
// Prefix(root)); false when make-demo fails.
bool MakeDemo(const std::string& root, const std::string& account = {}) {
    const std::string cmd =
        "env -u FIREBIRD_LOCK " + Quote(E3_MAKE_DEMO) + " " + Quote(root) +
        (account.empty() ? "" : " --account " + account + " --prefix " + Quote(Prefix(root))) +
        " >/dev/null";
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
                           " E3_JOURNEYS_PROGRAM=" + Quote(Prefix(root) + "/bin/e3admin") +
                           " E3_JOURNEYS_SHOTS=" + Quote(shots) + " " + Quote(E3_ROOT_AUDIT) +
                           " -- " + Quote(ForAccounts(E3_JOURNEYS)) + " --gtest_filter=Journeys.*",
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
    ASSERT_TRUE(LayMembersLinks(root, secret));
    const std::string shots = folder / "shots";
    fs::create_directories(shots);
    ASSERT_EQ(::chown(shots.c_str(), Uid(kAccount), static_cast<gid_t>(-1)), 0);
    const std::string out = folder / "journeys.txt";
    const int rc = RunCommand(
        "env E3_JOURNEYS_INSTALLATION=" + Quote(root) + " E3_JOURNEYS_PROGRAM=" +
            Quote(Prefix(root) + "/bin/e3admin") + " E3_JOURNEYS_SHOTS=" + Quote(shots) +
            " " + Quote(ForAccounts(E3_JOURNEYS)) +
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
// installation; the same installation that nobody else may change runs as root as before. Where
// the folder holds the program or its start-up configuration, the refusal is the program's own,
// given before anything of the installation is read.
TEST(RootAudit, RootRefusesAnInstallationOthersMayChangeNamingTheFolder) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    struct TCase {
        const char* Folder;  // under the installation; "" the installation itself
        const char* Change;  // the shell command that lets another account change it ({} its path)
        const char* Who;     // who the refusal names; nullptr: nobody, the run works
        bool Program;        // the program's refusal
    };
    const TCase cases[] = {
        {"", "true", nullptr, false},
        {"data", "chgrp e3share {} && chmod g+w {}", "the group e3share", false},
        {"data/db", "chgrp e3share {} && chmod 2770 {}", "the group e3share", false},
        {"backup", "chown e3member {}", "its owner e3member", false},
        {"log", "chmod 1777 {}", "every account", false},
        {"config", "chgrp e3share {} && chmod g+w {}", "the group e3share", true},
        {"", "chgrp e3share {} && chmod g+w {}", "the group e3share", true},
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
        const int rc = RunCommand("env -u FIREBIRD_LOCK timeout -s KILL 300 " + Quote(ForAccounts(E3_TOUR)) + " " +
                               Quote(root) + " " + Quote(folder / "shots"),
                           out);
        const std::string said = testsupport::ReadAll(out);
        if (!c.Who) {
            EXPECT_EQ(rc, 0) << said;
            continue;
        }
        EXPECT_EQ(rc, 1) << said;
        const std::string named = c.Program ? "Root does not run a program that another account "
                                              "may change: " + changed
                                            : "the folder " + changed;
        EXPECT_NE(said.find(named + " may be changed by " + c.Who), std::string::npos) << said;
        EXPECT_NE(said.find(c.Program ? "Install the program where only root may change it"
                                      : "an account of its own"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(c.Program ? changed + " pode ser alterado por"
                                      : "a pasta " + changed + " pode ser alterada por"),
                  std::string::npos)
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
                           " timeout -s KILL 300 " + Quote(ForAccounts(E3_TOUR)) + " " + Quote(root) + " " +
                           Quote(folder / "shots"),
                       out);
    EXPECT_EQ(rc, 0) << testsupport::ReadAll(out);
    EXPECT_TRUE(fs::is_empty(planted)) << "root's engine used the inherited lock folder";
}

// Root runs only a program that only root may change. The account's own copy of the program
// in the installation (the layout that made the account's file root's program), a start-up
// configuration a group may change, a module or a folder above the program of another account:
// root's run refuses before it reads the installation, in a box that names the file and its
// owner and says how to install the program; nothing of the installation changes and no
// process runs as its account. The program installed where only root may change it (make-demo
// --prefix) works, as the installation's account.
TEST(RootAudit, RootRunsOnlyAProgramOnlyRootMayChange) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    struct TCase {
        const char* Name;
        const char* Program;  // the program's folder: "inst" the installation, "prefix" root's
        const char* Change;   // what another account does first ({} the prefix)
        const char* Named;    // under the folder of the tests: what the refusal names, by whom
        const char* Who;      // nullptr: nobody, the run works
    };
    const TCase cases[] = {
        {"the installation's own program", "inst", "true", "demo", "its owner e3inst"},
        {"a start-up configuration a group may change", "prefix",
         "chgrp e3share {}/config/e3admin.conf && chmod g+w {}/config/e3admin.conf",
         "demo-program/config/e3admin.conf", "the group e3share"},
        {"a module of a member's", "prefix", "chown e3member {}/bin/e3corba.so",
         "demo-program/bin/e3corba.so", "its owner e3member"},
        {"declared servers of the account's", "prefix", "chown e3inst {}/config/e3admin.servers",
         "demo-program/config/e3admin.servers", "its owner e3inst"},
        {"a folder above of the account's", "prefix", "chown e3inst {}", "demo-program",
         "its owner e3inst"},
        {"root's own program", "prefix", "true", nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRootFolder folder;
        const std::string root = folder / "demo";
        ASSERT_TRUE(MakeDemo(root, std::string(kAccount) + ":" + kGroup));
        std::string change = c.Change;
        for (std::size_t at; (at = change.find("{}")) != std::string::npos;)
            change.replace(at, 2, Quote(Prefix(root)));
        ASSERT_EQ(std::system(change.c_str()), 0) << change;
        const std::string shots = folder / "shots";
        fs::create_directories(shots);
        ASSERT_EQ(::chown(shots.c_str(), Uid(kAccount), static_cast<gid_t>(-1)), 0);
        const std::string before = Snapshot(root);
        const std::string out = folder / "tour.txt";
        const std::string programFolder = std::string(c.Program) == "inst" ? root : Prefix(root);
        const int rc = RunCommand("env -u FIREBIRD_LOCK timeout -s KILL 300 " + Quote(ForAccounts(E3_TOUR)) +
                                      " " + Quote(programFolder) + " " + Quote(shots),
                                  out);
        const std::string said = testsupport::ReadAll(out);
        if (!c.Who) {
            EXPECT_EQ(rc, 0) << said;
            EXPECT_EQ(Joined(RootsFiles(root)), "");
            continue;
        }
        EXPECT_EQ(rc, 1) << said;
        EXPECT_NE(said.find("Root does not run a program that another account may change: " +
                            (folder / c.Named) + " may be changed by " + c.Who),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("Install the program where only root may change it"),
                  std::string::npos)
            << said;
        EXPECT_EQ(Snapshot(root), before);
    }
}

// An installation whose account is gone: root's run refuses in a box that names the folder and
// its owner's number, and touches nothing.
TEST(RootAudit, AnInstallationOfNoAccountIsNamedWithItsOwnersNumber) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    constexpr const char* kGone = "e3gone";
    if (!::getpwnam(kGone)) {
        ASSERT_EQ(std::system((std::string("useradd --system --no-create-home --user-group ") +
                               kGone + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }
    const std::string uid = std::to_string(Uid(kGone));
    TRootFolder folder;
    const std::string root = folder / "demo";
    ASSERT_TRUE(MakeDemo(root, std::string(kGone) + ":" + kGroup));
    ASSERT_EQ(std::system((std::string("userdel ") + kGone + " >/dev/null 2>&1").c_str()), 0);
    const std::string before = Snapshot(root);
    const std::string out = folder / "tour.txt";
    const int rc = RunCommand("env -u FIREBIRD_LOCK timeout -s KILL 300 " + Quote(ForAccounts(E3_TOUR)) + " " +
                                  Quote(Prefix(root)) + " " + Quote(folder / "shots"),
                              out);
    const std::string said = testsupport::ReadAll(out);
    EXPECT_EQ(rc, 1) << said;
    EXPECT_NE(said.find("The installation's folder " + root + "/data belongs to the user number " +
                        uid + ", which is no account of this system"),
              std::string::npos)
        << said;
    EXPECT_EQ(Snapshot(root), before);
}

// Root's own run takes nothing of the caller's environment but the display, the accessibility
// bus, the language and the tool's settings: a QT_PLUGIN_PATH naming a member's folder is never
// looked into (here on the refusal's box, whose platform plug-in Qt looks for).
TEST(RootAudit, RootsRunLooksIntoNoPluginFolderTheCallerNames) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
    TRootFolder folder;
    const std::string root = folder / "demo";
    ASSERT_TRUE(MakeDemo(root));
    ASSERT_EQ(::chmod((root + "/log").c_str(), 01777), 0);  // refused: a short run
    const std::string plugins = folder / "member-plugins";
    fs::create_directories(plugins + "/platforms");
    testsupport::WriteAll(plugins + "/platforms/libqoffscreen.so", "");
    ASSERT_EQ(std::system(("chown -R e3member " + Quote(plugins)).c_str()), 0);
    const std::string trace = folder / "trace.txt";
    const std::string out = folder / "tour.txt";
    const int rc = RunCommand(
        "env -u FIREBIRD_LOCK QT_PLUGIN_PATH=" + Quote(plugins) + " QT_QPA_PLATFORM_PLUGIN_PATH=" +
            Quote(plugins + "/platforms") + " timeout -s KILL 300 strace -f -qq -o " +
            Quote(trace) + " -e trace=%file " + Quote(ForAccounts(E3_TOUR)) + " " + Quote(root) + " " +
            Quote(folder / "shots"),
        out);
    EXPECT_EQ(rc, 1) << testsupport::ReadAll(out);
    const std::string calls = testsupport::ReadAll(trace);
    ASSERT_NE(calls.find("execve"), std::string::npos) << "no trace";
    EXPECT_EQ(calls.find(plugins), std::string::npos) << calls.substr(0, 4000);
}

namespace {

// A sudoers entry of the test's own in /etc/sudoers.d: the member and the installation's account
// may run exactly `program` as root without a password, keeping QT_QPA_PLATFORM and the
// journeys' settings besides what sudo keeps; mode 0440, checked by visudo, removed at the end.
// `Why` says why there is none.
struct TSudoEntry {
    std::string File, Why;
    explicit TSudoEntry(const std::string& program) {
        if (std::system("command -v sudo >/dev/null && command -v visudo >/dev/null") != 0) {
            Why = "sudo is not installed (scripts/setup installs it)";
            return;
        }
        // An entry a killed run left (its process gone) names a folder that is gone too, where
        // another account could lay a program: it goes first.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/etc/sudoers.d", ec)) {
            const std::string name = e.path().filename().string();
            const std::string pid = name.substr(0, name.find('.')).substr(
                std::min(name.size(), std::strlen("e3admin-test-")));
            if (name.rfind("e3admin-test-", 0) == 0 && !fs::exists("/proc/" + pid, ec))
                fs::remove(e.path(), ec);
        }
        const std::string part = "/etc/sudoers.d/e3admin-test-" + std::to_string(::getpid());
        const std::string text =
            "Defaults!" + program +
            " env_keep += \"QT_QPA_PLATFORM E3_JOURNEYS_INSTALLATION E3_JOURNEYS_PROGRAM "
            "E3_JOURNEYS_SHOTS E3_JOURNEYS_DECLARED_SERVER\"\n" + kMember + "," + kAccount + " ALL=(root) NOPASSWD: " +
            program + "\n";
        // Made whole under a name sudo ignores (it holds a dot), checked, then put in place.
        testsupport::WriteAll(part + ".new", text);
        if (::chmod((part + ".new").c_str(), 0440) != 0 ||
            std::system(("visudo -qcf " + Quote(part + ".new") + " >/dev/null 2>&1").c_str()) !=
                0 ||
            ::rename((part + ".new").c_str(), part.c_str()) != 0) {
            ::unlink((part + ".new").c_str());
            Why = "visudo refused the test's sudoers entry: " + text;
            return;
        }
        File = part;
    }
    ~TSudoEntry() {
        if (!File.empty()) ::unlink(File.c_str());
    }
};

}  // namespace

// The program installed as the README says, run through sudo by a member of the installation's
// group and by the installation's account, each allowed exactly that program by a sudoers entry:
// root-audit, watching sudo and all it runs, flags no call of root's processes, the execution of
// the program included, while the account's part opens its session, and an end signal to root's
// process ends the run. In the program's place (root's file as well), the program's parts with a
// scripted user, run through sudo by the member, do every job: servers as a service and as
// applications started and stopped, export, import, archive, backup, restore, compaction,
// deletion and emptying, and a server root declared for the member started and stopped through
// root's part; nothing flagged either, nothing of root's in the installation, and the
// links a member laid at the names the jobs write lead no job to the installation's program.
TEST(RootAudit, TheInstalledProgramRunThroughSudoLeavesNothingFlagged) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    if (!fs::exists(E3_ROOT_AUDIT)) GTEST_SKIP() << "no root-audit at " << E3_ROOT_AUDIT;
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "root-audit needs strace (scripts/setup installs it)";
    TRootFolder folder;
    const std::string root = folder / "demo";
    ASSERT_TRUE(MakeDemo(root, std::string(kAccount) + ":" + kGroup));
    const std::string program = Prefix(root) + "/bin/e3admin";
    // The installation's own program as it stands: its file, size and time of change.
    const auto identity = [&] {
        struct stat st {};
        ::lstat((root + "/bin/e3admin").c_str(), &st);
        return std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    };
    const std::string installed = identity();
    const TSudoEntry sudo(program);
    if (!sudo.Why.empty()) GTEST_SKIP() << sudo.Why;
    const std::string shots = folder / "shots";
    fs::create_directories(shots);
    ASSERT_EQ(::chown(shots.c_str(), Uid(kAccount), static_cast<gid_t>(-1)), 0);
    const std::string server = folder / "third/server";
    struct TCase {
        const char* Caller;
        bool Jobs;  // the scripted user in the program's place
    };
    for (const TCase& c : {TCase{kMember, false}, TCase{kAccount, false}, TCase{kMember, true}}) {
        SCOPED_TRACE(std::string(c.Caller) + (c.Jobs ? ": every job" : ": the program"));
        if (c.Jobs) {
            // The member's links lead to the installation's own program, which the account may
            // change.
            ASSERT_TRUE(LayMembersLinks(root, root + "/bin/e3admin"));
            // Root's copy, renamed over the program.
            fs::copy_file(E3_JOURNEYS, program + ".~new", fs::copy_options::overwrite_existing);
            ASSERT_EQ(::chmod((program + ".~new").c_str(), 0755), 0);
            ASSERT_EQ(::rename((program + ".~new").c_str(), program.c_str()), 0);
            // A server root declares for the member, in root's folder.
            fs::create_directories(folder / "third");
            fs::copy_file("/bin/sleep", server);
            ASSERT_EQ(::chmod(server.c_str(), 0755), 0);
            const std::string declared = Prefix(root) + "/config/e3admin.servers";
            testsupport::WriteAll(declared + ".~new", testsupport::ReadAll(declared) + kMember +
                                                         " " + server + " 600\n");
            ASSERT_EQ(::chmod((declared + ".~new").c_str(), 0644), 0);
            ASSERT_EQ(::rename((declared + ".~new").c_str(), declared.c_str()), 0);
        }
        // The sessions of the runs before (a new one is this run's).
        std::string earlier;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root + "/data/temp", ec))
            earlier += e.path().filename().string() + "\n";
        const std::string out = folder / (std::string("audit-") + c.Caller + ".txt");
        const std::string command =
            "QT_QPA_PLATFORM=offscreen E3_JOURNEYS_INSTALLATION=" + Quote(root) +
            " E3_JOURNEYS_PROGRAM=" + Quote(program) + " E3_JOURNEYS_SHOTS=" + Quote(shots) +
            " E3_JOURNEYS_DECLARED_SERVER=" + Quote(std::string(kMember) + " " + server + " 600") +
            " QT_PLUGIN_PATH=" + Quote(folder / "nothing") + " " + Quote(E3_ROOT_AUDIT) +
            " -- runuser -u " + c.Caller + " -- sudo -n " + Quote(program) +
            (c.Jobs ? " --gtest_filter=Journeys.*:DeclaredServer.*" : "");
        const pid_t audit = ::fork();
        if (audit == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(audit, 0);
        if (!c.Jobs) {
            // Root's process of the program, and a session of the account's part.
            const auto rootsProcess = [&]() -> pid_t {
                std::error_code ec;
                for (const auto& e : fs::directory_iterator("/proc", ec)) {
                    const pid_t pid = std::atoi(e.path().filename().c_str());
                    struct stat st {};
                    if (pid <= 0 || ::stat(e.path().c_str(), &st) != 0 || st.st_uid != 0) continue;
                    if (fs::read_symlink(e.path() / "exe", ec) == program) return pid;
                }
                return 0;
            };
            const auto sessionOpen = [&] {
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(root + "/data/temp", ec))
                    if (e.path().filename().string().rfind("000", 0) == 0 &&
                        earlier.find(e.path().filename().string()) == std::string::npos)
                        return true;
                return false;
            };
            pid_t rootPid = 0;
            const bool started = testsupport::WaitFor(
                [&] { return sessionOpen() && (rootPid = rootsProcess()) > 0; }, 300000);
            EXPECT_TRUE(started) << testsupport::ReadAll(out);
            if (rootPid > 0) ::kill(rootPid, SIGTERM);
        }
        int status = 0;
        const bool ended = testsupport::WaitFor(
            [&] { return ::waitpid(audit, &status, WNOHANG) == audit; }, c.Jobs ? 1500000 : 300000);
        if (!ended) {
            ::kill(audit, SIGKILL);
            ::waitpid(audit, &status, 0);
        }
        EXPECT_TRUE(ended) << "the run did not end";
        const std::string said = testsupport::ReadAll(out);
        EXPECT_NE(said.find("root-audit: 0 flagged calls"), std::string::npos) << said;
        if (c.Jobs) {
            EXPECT_EQ(identity(), installed)
                << "a job wrote through a member's link";
            EXPECT_NE(said.find("[  PASSED  ] 10 tests."), std::string::npos) << said;
            EXPECT_NE(said.find("command exit 0"), std::string::npos) << said;
        }
        EXPECT_EQ(Joined(RootsFiles(root)), "");
    }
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

// The descriptors this process holds, but the one that lists them.
std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    std::error_code ec;
    const int listing = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(e.path().filename().c_str());
        if (fd != listing && e.path().filename() != ".") fds.push_back(fd);
    }
    ::close(listing);
    std::sort(fds.begin(), fds.end());
    // The iterator's own descriptor is gone by now.
    fds.erase(std::remove_if(fds.begin(), fds.end(), [](int fd) { return ::fcntl(fd, F_GETFD) < 0; }),
              fds.end());
    return fds;
}

// What a refused request says (nothing of what it names).
std::string Refusal(const std::string& program, const std::vector<std::string>& args,
                    const std::string& user) {
    try {
        platform::PrivilegedStart(program, args, user);
        return "started";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// What the installation's part of a split checks, as the installation's account; one letter per
// failed check, "" when every check held. `key` is the display key it is to have been handed
// ("" none).
std::string ChecksAsInstallationAccount(const std::string& memberProgram, pid_t memberServer,
                                        pid_t memberOther, pid_t rootProcess,
                                        const std::string& databaseServer,
                                        const std::string& key) {
    std::string failed;
    // None of root's descriptors: /dev/null for input, the output to root's part, the channel.
    // (and the display's key it was handed in its own memory).
    std::vector<int> fds = OpenDescriptors();
    if (const char* xauth = std::getenv("XAUTHORITY");
        xauth && std::string_view(xauth).rfind("/proc/self/fd/", 0) == 0)
        fds.erase(std::remove(fds.begin(), fds.end(), std::atoi(xauth + 14)), fds.end());
    if (fds != std::vector<int>{0, 1, 2, 3}) failed += 'f';
    struct stat in {}, null {};
    if (::fstat(0, &in) != 0 || ::stat("/dev/null", &null) != 0 || in.st_rdev != null.st_rdev)
        failed += 'i';
    // A session of its own without a terminal: nothing it types reaches root's.
    if (::getsid(0) != ::getpid() || ::isatty(0) || ::open("/dev/tty", O_RDWR | O_CLOEXEC) >= 0)
        failed += 't';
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
        std::getenv("QT_PLUGIN_PATH") || !std::getenv("E3_KEPT_SETTING"))
        failed += 'e';
    // The display's key: the caller's entry for the display alone, or none.
    const char* xauth = std::getenv("XAUTHORITY");
    if (key.empty() ? xauth != nullptr
                    : (!xauth || testsupport::ReadAll(xauth) != DisplayEntry("99", key)))
        failed += 'x';
    // Root's part: the member's declared server is started as the member with its declared
    // arguments, and with no others, as no other account; the database server's program only
    // as its account with its arguments; nothing undeclared is started, and the refusal says
    // nothing of it.
    try {
        const uint32_t pid = platform::PrivilegedStart(memberProgram, {"/a", "/q"}, kMember);
        if (platform::Processes().Wait(pid) == -1) failed += 'w';
    } catch (const std::exception&) {
        failed += 's';
    }
    const auto refused = [](const std::string& program, std::vector<std::string> args,
                            const std::string& user) {
        return Refusal(program, args, user) == "the request is not allowed";
    };
    if (!refused(memberProgram, {"--evil"}, kMember)) failed += 'a';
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
    // Undeclared: root's program, another program of the member's, a path in a folder only root
    // may enter and one that is not there are refused alike.
    const std::string memberDir = memberProgram.substr(0, memberProgram.rfind('/'));
    if (!refused("/bin/sleep", {"/a", "/q"}, kMember) ||
        !refused(memberDir + "/other", {"/a", "/q"}, kMember) ||
        !refused(memberDir + "/../secret/present", {"/a", "/q"}, kMember) ||
        !refused(memberDir + "/../secret/absent", {"/a", "/q"}, kMember) ||
        !refused("/bin/sleep", {"/a", "/q"}, "root"))
        failed += 'm';
    // The member's declared server is stopped; its other program, and root's process, are not.
    if (::kill(memberServer, SIGTERM) == 0) failed += 'k';
    if (!platform::Processes().RequestClose(memberServer)) failed += 'c';
    if (platform::Processes().RequestClose(memberOther)) failed += 'O';
    if (platform::Processes().RequestClose(rootProcess) || ::kill(rootProcess, 0) != -1 ||
        errno != EPERM)
        failed += 'C';
    return failed;
}

// Starts `exe` with "600" as `uid` (root with 0).
pid_t StartAs(const std::string& exe, uid_t uid) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (uid != 0 && ::setuid(uid) != 0) ::_exit(1);
        ::execl(exe.c_str(), exe.c_str(), "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Ends and collects a process the test started; whether it had ended by SIGTERM.
bool EndedByTerm(pid_t pid) {
    int status = 0;
    const bool ended =
        testsupport::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30000);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

// Makes this process (a child of the test) the leader of a session whose terminal is a new
// pseudo-terminal, which becomes its standard input, as root's shell on a terminal.
void OnATerminal() {
    ::setsid();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    const int slave = ::open(::ptsname(master), O_RDWR);  // the session's terminal now
    if (slave >= 0) ::dup2(slave, 0);
}

// Runs `body` in a child of the test, its standard output into a pipe; the text it printed and
// its exit status.
template <class Body>
std::pair<std::string, int> RunInChild(const Body& body) {
    int report[2];
    if (::pipe(report) != 0) return {"no pipe", -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ::dup2(report[1], 1);
        ::close(report[1]);
        body();
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {text, status};
}

}  // namespace

// The split with real accounts: the part that runs the program holds the installation's account
// for good (user, group, supplementary groups; root cannot be had back) in a session of its own
// without root's terminal or descriptors, with a clean environment and the display key of the
// account that called sudo, read with that account's rights (root's own key never); what it
// prints reaches root's output. Root's part starts and stops only the servers root declared,
// as their accounts, and refuses anything else saying only that it is not allowed.
TEST(RootAudit, RootsPartStartsAndStopsOnlyTheDeclaredServers) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    struct TCase {
        const char* Name;
        uid_t Caller;         // SUDO_UID (0: none)
        const char* Owner;    // the owner of the X authority file
        mode_t Mode;          // its rights
        const char* Key;      // the key the account's part is to have
    };
    const TCase cases[] = {
        // Root's own file, named by the caller: not read with the caller's rights.
        {"root's key", Uid(kMember), "root", 0600, ""},
        // The caller's own file: its entry for the display alone.
        {"the caller's key", Uid(kMember), kMember, 0600, "key-of-99"},
        // No caller of sudo: nothing is read.
        {"no caller", 0, kMember, 0600, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRootFolder folder;
        // A member's server (its own copy of a program in its own folder), another program of
        // the member's beside it, and a folder only root may enter.
        const std::string dir = folder / "member";
        fs::create_directories(dir);
        fs::create_directories(folder / "secret");
        ::chmod((folder / "secret").c_str(), 0700);
        testsupport::WriteAll(folder / "secret/present", "");
        const std::string program = dir + "/server";
        const std::string other = dir + "/other";
        for (const std::string& p : {program, other}) {
            fs::copy_file("/bin/sleep", p);
            ASSERT_EQ(::chown(p.c_str(), Uid(kMember), static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
        }
        ASSERT_EQ(::chown(dir.c_str(), Uid(kMember), static_cast<gid_t>(-1)), 0);
        const pid_t memberServer = StartAs(program, Uid(kMember));
        const pid_t memberOther = StartAs(other, Uid(kMember));
        const pid_t rootProcess = StartAs("/bin/sleep", 0);
        ASSERT_GT(memberServer, 0);
        ASSERT_GT(memberOther, 0);
        ASSERT_GT(rootProcess, 0);
        // The database server's program (here root's copy of a program that ends at once, in
        // root's folder), declared to run as the member's account.
        const std::string databaseServer = folder / "sbin/firebird";
        fs::create_directories(folder / "sbin");
        fs::copy_file("/bin/true", databaseServer);
        ASSERT_EQ(::chmod(databaseServer.c_str(), 0755), 0);
        const std::string xauthority = folder / "xauthority";
        testsupport::WriteAll(xauthority,
                              DisplayEntry("0", "key-of-0") + DisplayEntry("99", "key-of-99"));
        const passwd* owner = ::getpwnam(c.Owner);
        ASSERT_EQ(::chown(xauthority.c_str(), owner->pw_uid, owner->pw_gid), 0);
        ASSERT_EQ(::chmod(xauthority.c_str(), c.Mode), 0);
        const auto [said, status] = RunInChild([&] {
            OnATerminal();
            ::setenv("FIREBIRD_LOCK", "/tmp", 1);
            ::setenv("SECRET_OF_ROOT", "1", 1);
            ::setenv("QT_PLUGIN_PATH", dir.c_str(), 1);
            ::setenv("E3_KEPT_SETTING", "1", 1);
            ::setenv("DISPLAY", ":99", 1);
            ::setenv("XAUTHORITY", xauthority.c_str(), 1);
            if (c.Caller) {
                ::setenv("SUDO_UID", std::to_string(c.Caller).c_str(), 1);
                ::setenv("SUDO_GID", std::to_string(::getpwuid(c.Caller)->pw_gid).c_str(), 1);
            }
            // A descriptor of root's that the account's part is not to hold.
            (void)::open("/etc/hostname", O_RDONLY);
            platform::SplitFromRoot(Uid(kAccount), {{program, kMember, {"/a", "/q"}},
                                                    {databaseServer, kMember, {}}});
            const std::string failed = ChecksAsInstallationAccount(
                program, memberServer, memberOther, rootProcess, databaseServer, c.Key);
            std::printf("checked: [%s]\n", failed.c_str());
            std::fflush(stdout);
            ::_exit(failed.empty() ? 0 : 1);
        });
        EXPECT_EQ(said, "checked: []\n");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(EndedByTerm(memberServer)) << "the member's declared server was not stopped";
        EXPECT_EQ(::waitpid(memberOther, nullptr, WNOHANG), 0) << "another program was stopped";
        EXPECT_EQ(::waitpid(rootProcess, nullptr, WNOHANG), 0);
        for (pid_t p : {memberOther, rootProcess}) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
    }
}

// The advice to make a shared folder sticky is for a folder another account may write: a group
// that holds a member, or that is another account's own, counts; the account's own group alone,
// root's group without members, do not.
TEST(RootAudit, AGroupCountsWhereItHoldsAnotherAccount) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    const uid_t inst = Uid(kAccount);
    const gid_t instGroup = ::getpwnam(kAccount)->pw_gid;
    const gid_t memberGroup = ::getpwnam(kMember)->pw_gid;
    EXPECT_TRUE(platform::GroupHoldsAnotherAccount(::getgrnam(kGroup)->gr_gid, inst));
    EXPECT_TRUE(platform::GroupHoldsAnotherAccount(memberGroup, inst));
    EXPECT_FALSE(platform::GroupHoldsAnotherAccount(instGroup, inst));
    const group* rootGroup = ::getgrgid(0);
    if (rootGroup && !(rootGroup->gr_mem && rootGroup->gr_mem[0]))
        EXPECT_FALSE(platform::GroupHoldsAnotherAccount(0, 0));
}

// The declared servers: "<account> <program> [<argument>...]" a line, comments and empty lines
// aside; a line of root, of an account that is not there or without a full path is refused,
// naming its line; a file another account may change is not read.
TEST(RootAudit, DeclaredServersAreRootsAlone) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    const auto servers = platform::ParseDeclaredServers(
        "# servers\n\n" + std::string(kMember) + "  /opt/x/Server /a /q\n" + kAccount +
        "\t/usr/sbin/fbguard -daemon -forever\n");
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].Program, "/opt/x/Server");
    EXPECT_EQ(servers[0].Account, kMember);
    EXPECT_EQ(servers[0].Args, (std::vector<std::string>{"/a", "/q"}));
    EXPECT_EQ(servers[1].Args, (std::vector<std::string>{"-daemon", "-forever"}));
    for (const char* bad : {"root /bin/sh\n", "e3nosuchaccount /bin/sh\n", "e3member sh\n",
                            "e3member\n"}) {
        try {
            platform::ParseDeclaredServers(std::string("# ok\n") + bad);
            ADD_FAILURE() << bad;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
        }
    }
    TRootFolder folder;
    const std::string file = folder / "e3admin.servers";
    EXPECT_TRUE(platform::ReadDeclaredServers(file).empty());  // none there
    testsupport::WriteAll(file, std::string(kMember) + " /opt/x/Server\n");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(platform::ReadDeclaredServers(file).size(), 1u);
    for (const char* change : {"chmod g+w", "chown e3member"}) {
        ASSERT_EQ(std::system((std::string(change) + " " + Quote(file)).c_str()), 0);
        EXPECT_THROW(platform::ReadDeclaredServers(file), std::exception) << change;
        ASSERT_EQ(std::system(("chown root " + Quote(file) + " && chmod 0644 " + Quote(file)).c_str()), 0);
    }
}

// A wait never keeps root's part: while root's part waits for a declared server that runs on,
// an end signal to root's part ends the account's part and with it root's; and the end of the
// account's part ends root's part too.
TEST(RootAudit, AWaitDoesNotKeepRootsPart) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    // SIGTERM to root's part; the account's part killed; the account's part stopped (by its own
    // account, which may), then SIGTERM to root's part.
    for (const int how : {0, 1, 2}) {
        const bool signalRoot = how != 1;
        SCOPED_TRACE(how == 0   ? "SIGTERM to root's part"
                     : how == 1 ? "the account's part killed"
                                : "the account's part stopped, SIGTERM to root's part");
        TRootFolder folder;
        const std::string dir = folder / "member";
        fs::create_directories(dir);
        const std::string program = dir + "/server";
        fs::copy_file("/bin/sleep", program);
        ASSERT_EQ(::chown(program.c_str(), Uid(kMember), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        // A server that runs on: the stand-in reads its argument "/a" as nothing to wait for,
        // so a script waits in its place.
        const std::string script = dir + "/waiting";
        testsupport::WriteAll(script, "#!/bin/sh\nexec " + program + " 3600\n");
        ASSERT_EQ(::chown(script.c_str(), Uid(kMember), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
        int lines[2];
        ASSERT_EQ(::pipe(lines), 0);
        const pid_t split = ::fork();
        if (split == 0) {
            ::close(lines[0]);
            ::dup2(lines[1], 1);
            ::close(lines[1]);
            platform::SplitFromRoot(Uid(kAccount), {{script, kMember, {"/a", "/q"}}});
            try {
                const uint32_t pid = platform::PrivilegedStart(script, {"/a", "/q"}, kMember);
                std::printf("waiting %d %u\n", int(::getpid()), pid);
                std::fflush(stdout);
                platform::Processes().Wait(pid);
            } catch (const std::exception& e) {
                std::printf("refused %s\n", e.what());
            }
            ::_exit(0);
        }
        ::close(lines[1]);
        FILE* in = ::fdopen(lines[0], "r");
        int account = 0;
        unsigned server = 0;
        ASSERT_EQ(std::fscanf(in, "waiting %d %u", &account, &server), 2);
        // The account's part has asked and waits for the answer (blocked in its receive).
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return testsupport::ReadAll("/proc/" + std::to_string(account) + "/syscall")
                           .rfind(std::to_string(SYS_recvfrom) + " ", 0) == 0;
            },
            60000));
        if (how == 2) {
            ASSERT_EQ(::kill(account, SIGSTOP), 0);
            ASSERT_TRUE(testsupport::WaitFor([&] { return d3::ProcessStopped(account); }));
        }
        ASSERT_EQ(::kill(signalRoot ? split : account, signalRoot ? SIGTERM : SIGKILL), 0);
        int status = 0;
        const bool ended = testsupport::WaitFor(
            [&] { return ::waitpid(split, &status, WNOHANG) == split; }, 60000);
        EXPECT_TRUE(ended) << "root's part runs on while it waits";
        if (!ended) {
            ::kill(split, SIGKILL);
            ::waitpid(split, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) &&
                    WEXITSTATUS(status) == 128 + (signalRoot ? SIGTERM : SIGKILL))
            << status;
        std::fclose(in);
        // The server runs on after both parts (its starter and the program it runs alike).
        ::kill(pid_t(server), SIGKILL);
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                bool found = false;
                std::error_code ec;
                for (const auto& e : fs::directory_iterator("/proc", ec)) {
                    const std::string cmdline = testsupport::ReadAll(e.path() / "cmdline");
                    if (fs::read_symlink(e.path() / "exe", ec) == program ||
                        cmdline.find(script) != std::string::npos) {
                        found = true;
                        ::kill(std::atoi(e.path().filename().c_str()), SIGKILL);
                    }
                }
                return !found;
            },
            30000));
    }
}

// The two parts end together: the part that runs as the installation's account ends when root's
// part is gone (killed here).
TEST(RootAudit, ThePartOfTheAccountEndsWithRootsPart) {
    if (const std::string why = Accounts(); !why.empty()) GTEST_SKIP() << why;
    int lines[2];
    ASSERT_EQ(::pipe(lines), 0);
    const pid_t split = ::fork();
    if (split == 0) {
        ::close(lines[0]);
        ::dup2(lines[1], 1);
        ::close(lines[1]);
        platform::SplitFromRoot(Uid(kAccount), {});
        std::printf("ready %d\n", int(::getpid()));
        std::fflush(stdout);
        for (;;) ::pause();
    }
    ::close(lines[1]);
    FILE* in = ::fdopen(lines[0], "r");
    int account = 0;
    ASSERT_EQ(std::fscanf(in, "ready %d", &account), 1);
    std::fclose(in);
    ASSERT_EQ(::kill(split, SIGKILL), 0);
    ::waitpid(split, nullptr, 0);
    // Gone, or ended and not yet collected by its new parent.
    const auto ended = [account] {
        const std::string stat = testsupport::ReadAll("/proc/" + std::to_string(account) + "/stat");
        const std::size_t paren = stat.rfind(')');
        return stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
    };
    EXPECT_TRUE(testsupport::WaitFor(ended, 30000)) << "the account's part runs on without root's part";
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
