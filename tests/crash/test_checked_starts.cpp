// What root starts and unpacks for the installation, as a second account of it would have it:
// a program reached through a link, one of another account or in a folder another account may
// write, a service registry another account wrote, root's environment for another account's
// server, and a restore's private folder swapped for a link while the backup is unpacked into
// it. Root starts nothing of another account's as root, hands nothing of its environment on,
// and writes nothing through a name another account replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "DatabaseSupport.h"
#include "Fakes.h"
#include "LibDBBackup.h"
#include "LibDBServers.h"
#include "Processes.h"
#include "Services.h"
#include "SideBySide.h"
#include "TestSupport.h"
#include "d3Schema.h"
#include "u3ProcUtils.h"
#include "u3Utils.h"

namespace crashtest {

namespace {

namespace fs = std::filesystem;

// A folder of `mode` that belongs to `owner`.
void Folder(const std::string& path, const TAccount& owner, mode_t mode) {
    fs::create_directories(path);
    ASSERT_EQ(::chown(path.c_str(), owner.Uid, owner.Gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A copy of the system program `from` at `path` that belongs to `owner`.
void Program(const std::string& from, const std::string& path, const TAccount& owner) {
    fs::copy_file(from, path, fs::copy_options::overwrite_existing);
    ASSERT_EQ(::chown(path.c_str(), owner.Uid, owner.Gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0) << path;
}

// The owner of a file; -1 when it is not there.
long OwnerOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_uid) : -1;
}

// The folders of a tree in which programs are started (`base`, open to all): notes/, where the
// programs started note the account they ran as (the second account's), root/ (root's), other/
// (the second account's) and shared/ (root's, which the second account's group may write).
void StartingTree(const std::string& base, const TAccount& other) {
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(Folder(base + "/notes", other, 0755));
    ASSERT_NO_FATAL_FAILURE(Folder(base + "/root", {0, 0, false}, 0755));
    ASSERT_NO_FATAL_FAILURE(Folder(base + "/other", other, 0755));
    ASSERT_NO_FATAL_FAILURE(Folder(base + "/shared", {0, other.Gid, false}, 02770));
}

// A program started in such a tree, as root or as the second account, with a note of its own.
struct TStartCase {
    const char* Program;  // below the tree
    bool AsOther;
    long RunsAs;  // the account the note belongs to; -1: refused
    std::string Why;
};

// Starts the program of each case with its note in notes/: it starts and its note belongs to
// the account it should run as, or it is refused saying why.
void ExpectStarts(const std::string& base, const std::string& otherName,
                  std::span<const TStartCase> cases) {
    int n = 0;
    for (const auto& c : cases) {
        const std::string program = base + c.Program;
        const std::string note = base + "/notes/" + std::to_string(++n);
        SCOPED_TRACE(program + (c.AsOther ? " as " + otherName : " as root"));
        platform::IProcesses& processes = platform::Processes();
        try {
            const std::uint32_t pid =
                processes.StartChecked(program, {note}, c.AsOther ? otherName : std::string());
            EXPECT_EQ(processes.Wait(pid), 0);
            EXPECT_NE(c.RunsAs, -1) << "started";
        } catch (const platform::PlatformError& e) {
            EXPECT_EQ(c.RunsAs, -1) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
        }
        EXPECT_EQ(OwnerOf(note), c.RunsAs);
    }
}

// A program is started only as what it was checked to be: a plain file of root or of the account
// it runs as, in folders of root or of its owner that nobody else may write. Each case starts a
// copy of "touch" that notes the account it ran as, or is refused saying why.
TEST(CheckedStarts, StartOnlyProgramsNoOtherAccountCanChange) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    const TAccount root{0, 0, false};
    testsupport::TempDir dir("e3checked");
    const std::string base = dir.path();
    ASSERT_NO_FATAL_FAILURE(StartingTree(base, other));
    ASSERT_NO_FATAL_FAILURE(Folder(base + "/sticky", root, 01777));
    const std::string touch = "/usr/bin/touch";
    ASSERT_NO_FATAL_FAILURE(Program(touch, base + "/root/touch", root));
    ASSERT_NO_FATAL_FAILURE(Program(touch, base + "/root/others-touch", other));
    ASSERT_NO_FATAL_FAILURE(Program(touch, base + "/other/touch", other));
    ASSERT_NO_FATAL_FAILURE(Program(touch, base + "/other/roots-touch", root));
    ASSERT_NO_FATAL_FAILURE(Program(touch, base + "/shared/touch", root));
    ASSERT_NO_FATAL_FAILURE(Program(touch, base + "/sticky/touch", root));
    ASSERT_NO_FATAL_FAILURE(Program(touch, base + "/root/writable-touch", root));
    ::chmod((base + "/root/writable-touch").c_str(), 0775);
    fs::create_symlink(base + "/root/touch", base + "/root/link");
    fs::create_symlink("../root", base + "/root/folder-link");        // in root's folder
    fs::create_symlink(base + "/root", base + "/other/folder-link");  // in the other's folder
    const std::string otherName = ::getpwuid(other.Uid)->pw_name;
    const TStartCase cases[] = {
        {"/root/touch", false, 0, ""},
        {"/root/folder-link/touch", false, 0, ""},
        {"/sticky/touch", false, 0, ""},
        {"/other/touch", true, static_cast<long>(other.Uid), ""},
        {"/root/touch", true, static_cast<long>(other.Uid), ""},
        {"/root/link", false, -1, "it is a symbolic link"},
        {"/root/others-touch", false, -1, "it belongs to user " + otherName},
        {"/other/roots-touch", false, -1, "its folder "},
        {"/shared/touch", false, -1, "others may write it"},
        {"/root/writable-touch", false, -1, "others may write it"},
        {"/other/folder-link/touch", false, -1, "/other: it belongs to user "},
        {"/other/touch", false, -1, "it belongs to user "},
    };
    ExpectStarts(base, otherName, cases);
}

// A script of `text` at `path` that belongs to `owner`.
void Script(const std::string& path, const std::string& text, const TAccount& owner) {
    testsupport::WriteAll(path, text);
    ASSERT_EQ(::chown(path.c_str(), owner.Uid, owner.Gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0) << path;
}

// A script is started only when the interpreter its "#!" line names passes the checks of the
// program itself for the account it runs as: root's or that account's, in folders nobody else
// may write (links in its path followed only there), and no script itself. Each case starts a
// script that touches a note, or is refused saying why.
TEST(CheckedStarts, AScriptStartsOnlyWithAnInterpreterNoOtherAccountCanChange) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    const TAccount root{0, 0, false};
    testsupport::TempDir dir("e3checkedscript");
    const std::string base = dir.path();
    ASSERT_NO_FATAL_FAILURE(StartingTree(base, other));
    ASSERT_NO_FATAL_FAILURE(Program("/usr/bin/dash", base + "/other/sh", other));
    ASSERT_NO_FATAL_FAILURE(Program("/usr/bin/dash", base + "/shared/sh", root));
    fs::create_symlink(base + "/other/sh", base + "/root/sh-link");
    const std::string body = "\ntouch \"$1\"\n";
    ASSERT_NO_FATAL_FAILURE(Script(base + "/root/system", "#!/bin/sh" + body, root));
    ASSERT_NO_FATAL_FAILURE(Script(base + "/root/others", "#!" + base + "/other/sh" + body, root));
    ASSERT_NO_FATAL_FAILURE(
        Script(base + "/root/shared", "#! " + base + "/shared/sh  -e" + body, root));
    ASSERT_NO_FATAL_FAILURE(
        Script(base + "/root/linked", "#!" + base + "/root/sh-link" + body, root));
    ASSERT_NO_FATAL_FAILURE(
        Script(base + "/root/nested", "#!" + base + "/root/system" + body, root));
    ASSERT_NO_FATAL_FAILURE(Script(base + "/root/bare", "#!sh" + body, root));
    const std::string otherName = ::getpwuid(other.Uid)->pw_name;
    const TStartCase cases[] = {
        {"/root/system", false, 0, ""},
        {"/root/system", true, static_cast<long>(other.Uid), ""},
        {"/root/others", true, static_cast<long>(other.Uid), ""},
        {"/root/others", false, -1,
         "its interpreter " + base + "/other/sh: it belongs to user " + otherName},
        {"/root/linked", false, -1, "/root/sh-link: it belongs to user " + otherName},
        {"/root/shared", false, -1,
         "its interpreter " + base + "/shared/sh: its folder " + base +
             "/shared: others may write it"},
        {"/root/nested", false, -1, "its interpreter " + base + "/root/system: it is a script too"},
        {"/root/bare", false, -1, "names no interpreter by its full path"},
    };
    ExpectStarts(base, otherName, cases);
}

// What a started program holds of the start: its checked path as its first argument and its
// file name as its process name (as every account's instance lists it, also one that cannot
// read where its executable lies), and no descriptor but its standard streams. Root starts a
// copy of "sleep" as itself and as the second account.
TEST(CheckedStarts, AStartedProgramIsNamedByItsPathAndHoldsNoDescriptorOfTheStart) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir dir("e3checkedname");
    const std::string base = dir.path();
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(Folder(base + "/root", {0, 0, false}, 0755));
    const std::string program = base + "/root/napper";
    ASSERT_NO_FATAL_FAILURE(Program("/usr/bin/sleep", program, {0, 0, false}));
    const std::string otherName = ::getpwuid(other.Uid)->pw_name;
    for (const std::string& user : {std::string(), otherName}) {
        SCOPED_TRACE(user.empty() ? "as root" : "as " + user);
        platform::IProcesses& processes = platform::Processes();
        const std::uint32_t started = processes.StartChecked(program, {"600"}, user);
        std::uint32_t pid = 0;
        ASSERT_TRUE(testsupport::WaitFor([&] {
            pid = u3::FindProgramProcessId(program);
            return pid != 0 &&
                   testsupport::ReadAll("/proc/" + std::to_string(pid) + "/comm") != "runuser\n";
        }));
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string cmdline = testsupport::ReadAll(proc + "/cmdline");
        EXPECT_EQ(cmdline, program + std::string(1, '\0') + "600" + std::string(1, '\0'));
        EXPECT_EQ(testsupport::ReadAll(proc + "/comm"), "napper\n");
        // The process shows the program's name a moment before its exec has closed the
        // descriptors marked close-on-exec: the look waits for the exec's end, and a descriptor
        // the start left open stays there for good.
        std::vector<std::string> fds;
        testsupport::WaitFor([&] {
            fds.clear();
            for (const auto& e : fs::directory_iterator(proc + "/fd"))
                fds.push_back(e.path().filename().string());
            std::sort(fds.begin(), fds.end());
            return fds == std::vector<std::string>{"0", "1", "2"};
        });
        EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        processes.Wait(started);
        EXPECT_TRUE(testsupport::WaitFor([&] { return u3::FindProgramProcessId(program) == 0; }));
    }
}

// The environment of a server started as another account holds nothing of root's: the system's
// default PATH, the locale, the account's own names.
TEST(CheckedStarts, RootsEnvironmentStaysWithRoot) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir dir("e3checkedenv");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(Folder(dir / "notes", other, 0755));
    const std::string note = dir / "notes/env";
    const char* const names[] = {"FIREBIRD_LOCK", "XAUTHORITY", "ISC_PASSWORD", "LANG"};
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : names) {
        const char* v = std::getenv(name);
        kept.emplace_back(name, v ? v : "\x01");
    }
    ::setenv("FIREBIRD_LOCK", "/root/lock", 1);
    ::setenv("XAUTHORITY", "/root/.Xauthority", 1);
    ::setenv("ISC_PASSWORD", "masterkey", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    const std::string otherName = ::getpwuid(other.Uid)->pw_name;
    EXPECT_NO_THROW(platform::StartAsUser(otherName, "/usr/bin/dash", {"-c", "env > " + note}));
    for (const auto& [name, value] : kept)
        if (value == "\x01")
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    const std::string env = "\n" + testsupport::ReadAll(note);
    EXPECT_EQ(OwnerOf(note), static_cast<long>(other.Uid));
    for (const char* leak : {"\nFIREBIRD_LOCK=", "\nXAUTHORITY=", "\nISC_PASSWORD="})
        EXPECT_EQ(env.find(leak), std::string::npos) << leak << " in:" << env;
    char path[1024];
    ASSERT_GT(::confstr(_CS_PATH, path, sizeof path), 0u);
    EXPECT_NE(env.find("\nPATH=" + std::string(path) + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nLANG=C.UTF-8\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nUSER=" + otherName + "\n"), std::string::npos) << env;
}

// A plug-in server's program is started from the record only as the file it is: a link to a
// program of root's, or root's program in a folder the second account owns, is never started
// (as root); the program itself is.
TEST(CheckedStarts, APluginServerIsStartedOnlyAsTheFileItIs) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir dir("e3checkedsrv");
    const std::string root = dir.path();
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    fs::create_directories(root + "/srv");
    ASSERT_NO_FATAL_FAILURE(Folder(root + "/others", other, 0755));
    const std::string alpha = root + "/srv/Alpha", link = root + "/srv/Link",
                      planted = root + "/others/Alpha";
    ASSERT_NO_FATAL_FAILURE(Program(STANDIN_SERVER_PATH, alpha, {0, 0, false}));
    ASSERT_NO_FATAL_FAILURE(Program(STANDIN_SERVER_PATH, planted, {0, 0, false}));
    fs::create_symlink(alpha, link);
    const auto stop = [](const std::string& exe) {
        for (std::uint32_t pid; (pid = u3::FindProgramProcessId(exe)) != 0;) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            testsupport::WaitFor([&] { return u3::FindProgramProcessId(exe) != pid; });
        }
    };
    const struct {
        std::string Exe;
        const char* Why;
    } cases[] = {
        {link, "it is a symbolic link"},
        {planted, "it belongs to user "},
        {alpha, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Exe);
        tool::TStoppedServerList list{{1, "", c.Exe, 0, ""}};
        if (c.Why) {
            try {
                tool::StartSuiteServers(list);
                ADD_FAILURE() << "started";
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
            }
        } else {
            EXPECT_NO_THROW(tool::StartSuiteServers(list));
        }
        const bool runs =
            u3::FindProgramProcessId(alpha) != 0 || u3::FindProgramProcessId(planted) != 0;
        EXPECT_EQ(runs, c.Why == nullptr);
        stop(alpha);
        stop(planted);
    }
}

// A service registry that the second account wrote (its folder, or a record in it) or may write
// is not trusted: nothing is started from it, and the refusal names the file and why.
TEST(CheckedStarts, AServiceRegistryOfAnotherAccountStartsNothing) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir dir("e3checkedreg");
    const std::string note = dir / "started";
    const struct {
        const char* What;
        bool FolderOfOther, RecordOfOther;
        mode_t FolderMode, RecordMode;
        const char* Why;
    } cases[] = {
        {"root's registry", false, false, 0700, 0600, nullptr},
        {"the other's folder", true, false, 0700, 0600, "it belongs to user "},
        {"the other's record", false, true, 0700, 0600, "it belongs to user "},
        {"a folder the group writes", false, false, 0770, 0600, "others may write it"},
        {"a record the group writes", false, false, 0700, 0660, "others may write it"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string folder = dir / ("services" + std::to_string(++n));
        auto registry = platform::MakePosixServices(folder);
        platform::ServiceConfig cfg;
        cfg.name = "Alpha";
        cfg.binaryPath = "/usr/bin/touch";
        cfg.args = {note};
        registry->Create(cfg);
        const std::string record = folder + "/alpha.service";
        ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
        ASSERT_EQ(::chmod(record.c_str(), c.RecordMode), 0);
        if (c.FolderOfOther) {
            ASSERT_EQ(::chown(folder.c_str(), other.Uid, other.Gid), 0);
        }
        if (c.RecordOfOther) {
            ASSERT_EQ(::chown(record.c_str(), other.Uid, other.Gid), 0);
        }
        ::unlink(note.c_str());
        try {
            registry->Start("Alpha");
            EXPECT_EQ(c.Why, nullptr) << "started";
            EXPECT_TRUE(testsupport::WaitFor([&] { return fs::exists(note); }));
        } catch (const platform::PlatformError& e) {
            ASSERT_NE(c.Why, nullptr) << e.what();
            const std::string said = e.what();
            EXPECT_NE(said.find(c.Why), std::string::npos) << said;
            const bool ofFolder = c.FolderOfOther || c.FolderMode != 0700;
            EXPECT_NE(said.find(ofFolder ? "The service folder " + folder
                                         : "The service record " + record),
                      std::string::npos)
                << said;
            EXPECT_FALSE(fs::exists(note));
        }
    }
}

// Swaps a restore's private folder for a link to another folder the moment its backup is about
// to be unpacked (when the room for it is asked for), as another account of the installation
// could.
class TSwappingSystem : public platform::FakeSystem {
public:
    TSwappingSystem(std::string folder, std::string target)
        : FFolder(std::move(folder)), FTarget(std::move(target)) {}
    bool DiskSpace(const std::string& path, uint64_t& f, uint64_t& t) override {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(FFolder, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(".e3restore-", 0) != 0 || e.is_symlink(ec)) continue;
            fs::rename(e.path(), FFolder + "/aside" + std::to_string(++Swaps), ec);
            fs::create_directory_symlink(FTarget, e.path(), ec);
        }
        return FakeSystem::DiskSpace(path, f, t);
    }
    int Swaps = 0;

private:
    std::string FFolder, FTarget;
};

// A restore unpacks its backup into the private folder it made, through that folder's
// descriptor, and restores from there: the folder swapped for a link to a folder outside the
// installation gets nothing written into that folder, and the restore is whole.
TEST(CheckedStarts, ARestoreUnpacksIntoItsOwnFolderWhateverIsSwapped) {
    testsupport::TempDir dir("e3checkedunpack"), victim("e3victimfolder");
    const std::string root = dir.path();
    for (const char* sub : {"/db", "/backups", "/data", "/bin", "/tmp"})
        fs::create_directories(root + sub);
    u3::SetExeFileName(root + "/bin/e3admin");
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    const std::string db = root + "/db/a.fdb";
    const auto& settings = d3::DatabaseSettings::Get();
    d3::CreateFormsDatabase(db, settings.UserName, settings.Password);
    std::string zip;
    tool::BackupDatabase(db, settings.UserName, settings.Password, root + "/backups/r.prod.bk",
                         true, zip);
    ASSERT_EQ(zip, root + "/backups/r.prod.zip");
    auto system = std::make_shared<TSwappingSystem>(root + "/db", victim.path());
    system->tempPath = root + "/tmp/";
    {
        platform::ScopedSystem scoped(system);
        EXPECT_NO_THROW(
            tool::RestoreDatabase(zip, settings.UserName, settings.Password, db, nullptr));
    }
    EXPECT_GE(system->Swaps, 1);
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(victim.path()))
        written.push_back(e.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{}) << "written through the planted link";
    EXPECT_EQ(testsupport::Count(db, "SELECT COUNT(*) FROM PATAPPL"), 0);
    tool::SetSuiteServerSource(nullptr);
    u3::SetExeFileName("");
}

}  // namespace

}  // namespace crashtest
