// What root makes and shares in folders that other accounts may write. The engine's private
// configuration folder is made only where no other account renames entries (a runtime folder of
// the account's own, a temporary folder of its own or root's that nobody else writes unless it
// is sticky, else /tmp), and the sweep of ended starts leaves every folder a running start holds.
// A folder or file of root's that the second account renames to the engine's lock folder or to
// the job lock gets no rights from root; root's engine keeps its lock files in a folder of root's
// alone.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LibDBJobLock.h"
#include "SideBySide.h"
#include "TestSupport.h"
#include "d3Schema.h"
#include "u3Logger.h"
#include "u3Utils.h"

extern char** environ;

namespace crashtest {

int RunSettingsChild() {
    d3::PrepareEmbeddedEngine("");
    // The configuration folder stays open while the process runs (FIREBIRD has its value from
    // the start again once the engine took the folder).
    std::string folder;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec && target.filename().string().rfind("e3admin-engine-", 0) == 0) {
            folder = target.string();
            break;
        }
    }
    std::printf("%s\n", folder.c_str());
    std::fflush(stdout);
    d3::RemoveEngineSettings();  // after its sweep
    return 0;
}

namespace {

namespace fs = std::filesystem;

// The folder in which a fresh start of this program (--engine-settings) made its engine's
// configuration folder, with this environment less TMPDIR and XDG_RUNTIME_DIR, plus `extra`;
// empty when it made none. The start has ended (its sweep too) when this returns.
std::string SettingsPlace(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("TMPDIR=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
            v.rfind("FIREBIRD=", 0) != 0)
            env.push_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::string self = fs::read_symlink("/proc/self/exe").string(), mode = "--engine-settings";
    std::vector<char*> argv{self.data(), mode.data(), nullptr}, envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::execve(self.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.size() < 2) return {};
    return fs::path(text.substr(0, text.size() - 1)).parent_path().string();
}

// Runs `body` in a process of `account`; its exit code (0: it returned true).
int AsAccount(const TAccount& account, const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(1, &account.Gid) != 0 || ::setgid(account.Gid) != 0 ||
            ::setuid(account.Uid) != 0)
            ::_exit(126);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Real(const std::string& path) {
    return fs::canonical(path).string();
}

}  // namespace

// Root's engine settings are made only where no other account may rename them; a runtime folder
// of the account's own comes first.
TEST(EngineSettingsOfRoot, AreMadeWhereNoOtherAccountRenames) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    const testsupport::TempDir dir("e3place");
    const std::string own = dir / "own", open = dir / "open", others = dir / "others",
                      group = dir / "group", sticky = dir / "sticky", inOthers = others + "/inner";
    for (const auto& [folder, mode] : {std::pair{own, 0700}, std::pair{open, 0755},
                                       std::pair{others, 0700}, std::pair{group, 0770},
                                       std::pair{sticky, 01777}, std::pair{inOthers, 0700}}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
    }
    ASSERT_EQ(::chown(others.c_str(), other.Uid, other.Gid), 0);
    ASSERT_EQ(::chown(group.c_str(), 0, other.Gid), 0);
    const struct {
        const char* What;
        std::string Runtime, Temporary, Place;
    } cases[] = {
        {"a runtime folder of its own", own, sticky, Real(own)},
        {"a runtime folder others may enter", open, sticky, Real(sticky)},
        {"a temporary folder of another account", "", others, "/tmp"},
        {"a temporary folder its group writes", "", group, "/tmp"},
        {"a temporary folder in one of another account", "", inOthers, "/tmp"},
        {"a sticky temporary folder", "", sticky, Real(sticky)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> env{"TMPDIR=" + c.Temporary};
        if (!c.Runtime.empty()) env.push_back("XDG_RUNTIME_DIR=" + c.Runtime);
        EXPECT_EQ(SettingsPlace(env), c.Place);
        for (const std::string& folder : {inOthers, group})
            EXPECT_TRUE(fs::is_empty(folder)) << folder;
    }
}

// The sweep of a start removes the folders of ended starts only (also one killed before its
// file got its name): a start that has locked its folder and not yet its file (or not made its
// file yet), and a program that locks only its file, keep theirs.
TEST(EngineSettingsFolders, AStartsSweepLeavesEveryFolderOfARunningStart) {
    const testsupport::TempDir dir("e3sweep");
    const std::string place = Real(dir.path());
    enum { kNone, kFolder, kFile };
    const char* const named = "firebird.conf";
    const struct {
        const char* Name;
        const char* File;
        int Lock;
        bool Kept;
    } cases[] = {{"e3admin-engine-making", named, kFolder, true},
                 {"e3admin-engine-unmade", nullptr, kFolder, true},
                 {"e3admin-engine-before", nullptr, kNone, true},
                 {"e3admin-engine-oldrun", named, kFile, true},
                 {"e3admin-engine-ended0", named, kNone, false},
                 {"e3admin-engine-killed", "firebird.conf.new", kNone, false}};
    std::vector<int> held;
    // A start that has made its folder and not yet locked it ("before") holds the lock of the
    // starts in the place, shared: this process's descriptor stands for it.
    const int starting = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(starting, 0);
    ASSERT_EQ(::flock(starting, LOCK_SH), 0);
    held.push_back(starting);
    for (const auto& c : cases) {
        const std::string folder = place + "/" + c.Name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        if (c.File) testsupport::WriteAll(folder + "/" + c.File, "ServerMode = SuperClassic\n");
        if (c.Lock == kNone) continue;
        // This process's descriptor stands for the running start's own.
        const int fd = ::open((c.Lock == kFolder ? folder : folder + "/" + c.File).c_str(),
                              O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_SH), 0);
        held.push_back(fd);
    }
    EXPECT_EQ(SettingsPlace({"TMPDIR=" + place}), place);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(place + "/" + c.Name), c.Kept) << c.Name;
    EXPECT_TRUE(fs::exists(place + "/e3admin-engine-making/firebird.conf"));
    for (const int fd : held) ::close(fd);
}

// The empty folders that a start killed between making and locking its folder, or a sweep
// killed between removing the file and the folder, left are removed by the next start's sweep;
// a start that has made its folder and not yet locked it keeps it (it holds the lock of the
// starts in the place until its folder is locked), and a link of such a name is never followed.
TEST(EngineSettingsFolders, EmptyFoldersOfKilledStartsAndSweepsGoAndALiveStartKeepsItsOwn) {
    const testsupport::TempDir dir("e3sweepempty");
    const std::string place = Real(dir.path());
    const testsupport::TempDir elsewhere("e3sweeptarget");
    // A start in a process of its own, made to stop between its steps: it takes the lock of
    // the starts, makes its folder, and waits; told to go on, it locks the folder, names its
    // file and lets the lock of the starts go, and waits again.
    struct TStart {
        pid_t Pid = -1;
        int Told = -1, Tells = -1;
        explicit TStart(const std::string& folder, const std::string& place) {
            int up[2], down[2];
            if (::pipe(up) != 0 || ::pipe(down) != 0) return;
            Pid = ::fork();
            if (Pid == 0) {
                char c = 0;
                const int starts = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (starts < 0 || ::flock(starts, LOCK_SH) != 0 ||
                    ::mkdir(folder.c_str(), 0700) != 0)
                    ::_exit(1);
                if (::write(up[1], "m", 1) != 1 || ::read(down[0], &c, 1) != 1) ::_exit(2);
                const int own = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (own < 0 || ::flock(own, LOCK_SH) != 0) ::_exit(3);
                testsupport::WriteAll(folder + "/firebird.conf", "ServerMode = SuperClassic\n");
                ::close(starts);
                if (::write(up[1], "l", 1) != 1) ::_exit(4);
                for (;;) ::pause();
            }
            ::close(up[1]);
            ::close(down[0]);
            Told = up[0];
            Tells = down[1];
        }
        char Said() {
            char c = 0;
            return ::read(Told, &c, 1) == 1 ? c : 0;
        }
        ~TStart() {
            if (Pid > 0) {
                ::kill(Pid, SIGKILL);
                ::waitpid(Pid, nullptr, 0);
            }
            ::close(Told);
            ::close(Tells);
        }
    };
    // A start killed once it had made its folder.
    {
        TStart killed(place + "/e3admin-engine-kstart", place);
        ASSERT_EQ(killed.Said(), 'm');
    }
    // A sweep killed once it had removed the file and the modules' folder.
    const std::string swept = place + "/e3admin-engine-ksweep";
    ASSERT_EQ(::mkdir(swept.c_str(), 0700), 0);
    fs::create_directories(swept + "/intl");
    testsupport::WriteAll(swept + "/intl/fbintl.so", "x");
    testsupport::WriteAll(swept + "/firebird.conf", "ServerMode = SuperClassic\n");
    for (const char* gone : {"/intl/fbintl.so", "/intl", "/firebird.conf"})
        ASSERT_EQ(::remove((swept + gone).c_str()), 0) << gone;
    // A link of such a name to an empty folder elsewhere.
    const std::string target = elsewhere.path() + "/empty";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(target.c_str(), (place + "/e3admin-engine-linked").c_str()), 0);
    // A live start between making and locking its folder: nothing empty goes meanwhile.
    TStart live(place + "/e3admin-engine-living", place);
    ASSERT_EQ(live.Said(), 'm');
    EXPECT_EQ(SettingsPlace({"TMPDIR=" + place}), place);
    for (const char* name : {"e3admin-engine-living", "e3admin-engine-kstart",
                             "e3admin-engine-ksweep"})
        EXPECT_TRUE(fs::exists(place + "/" + name)) << name;
    // It goes on and holds its folder; the next start's sweep removes the killed ones' folders.
    ASSERT_EQ(::write(live.Tells, "g", 1), 1);
    ASSERT_EQ(live.Said(), 'l');
    EXPECT_EQ(SettingsPlace({"TMPDIR=" + place}), place);
    EXPECT_TRUE(fs::exists(place + "/e3admin-engine-living/firebird.conf"));
    EXPECT_FALSE(fs::exists(place + "/e3admin-engine-kstart"));
    EXPECT_FALSE(fs::exists(swept));
    EXPECT_TRUE(fs::is_symlink(place + "/e3admin-engine-linked"));
    EXPECT_TRUE(fs::is_directory(target));
}

// The second account renames a folder and a file of root's in a data folder its group writes
// (not sticky) to the engine's lock folder and to the job lock: root's start and job give them
// no rights (root says once that the folder is not sticky), and root's engine takes a lock
// folder of root's alone. In a sticky data folder the second account renames nothing of root's.
TEST(NamesRenamedByASecondAccount, GetNoRightsFromRoot) {
    TAccount other;
    if (const std::string why = OtherAccount(other); !why.empty()) GTEST_SKIP() << why;
    const testsupport::TempDir dir("e3renamed");
    const std::string data = dir / "data", folder = data + "/private", file = data + "/secret",
                      lock = data + "/firebird-lock", jobLock = data + "/dbjobs.lock";
    fs::create_directories(dir / "bin");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    testsupport::WriteAll(folder + "/inner", "root's");
    testsupport::WriteAll(file, "root's");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(::chown(data.c_str(), 0, other.Gid), 0);
    ASSERT_EQ(::chmod(data.c_str(), 02770), 0);
    ASSERT_EQ(AsAccount(other,
                        [&] {
                            return ::rename(folder.c_str(), lock.c_str()) == 0 &&
                                   ::rename(file.c_str(), jobLock.c_str()) == 0;
                        }),
              0);
    u3::SetExeFileName(dir / "bin/e3admin");
    const std::string log = dir / "root.log", keptLog = u3::AppLogger().FileName();
    u3::AppLogger().SetFileName(log);
    const char* env = std::getenv("FIREBIRD_LOCK");
    const std::string kept = env ? env : "";
    ::unsetenv("FIREBIRD_LOCK");
    d3::PrepareEmbeddedEngine(lock);
    const char* used = std::getenv("FIREBIRD_LOCK");
    const std::string rootLock = used ? used : "";
    ::setenv("FIREBIRD_LOCK", kept.c_str(), 1);
    tool::TJobLock::ShareWithGroup();
    { const tool::TJobLock job; }
    u3::AppLogger().SetFileName(keptLog);
    for (const auto& [path, mode] : {std::pair{lock, 040700u}, std::pair{jobLock, 0100600u}}) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode, mode) << path;
        EXPECT_EQ(st.st_gid, 0u) << path;
        for (const char* list : {"system.posix_acl_access", "system.posix_acl_default"})
            EXPECT_LT(::lgetxattr(path.c_str(), list, nullptr, 0), 0) << path << " " << list;
    }
    EXPECT_EQ(testsupport::ReadAll(jobLock), "root's");
    EXPECT_EQ(rootLock, lock + "-root");
    struct stat st {};
    ASSERT_EQ(::stat(rootLock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 077, 0u);
    const std::string said = testsupport::ReadAll(log);
    EXPECT_NE(said.find("is not sticky"), std::string::npos) << said;
    // Sticky: root's names stay root's.
    ASSERT_EQ(::chmod(data.c_str(), 03770), 0);
    EXPECT_EQ(AsAccount(other, [&] { return ::rename(jobLock.c_str(), file.c_str()) != 0; }), 0);
    u3::SetExeFileName("");
}

}  // namespace crashtest
