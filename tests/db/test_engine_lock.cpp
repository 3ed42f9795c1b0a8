// The embedded engine's lock folder as the program makes it: the rights of the installation's
// data folder, and a clear word when a database error names the folder. The engine's settings:
// its shared mode from a folder of the account's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "DatabaseSupport.h"
#include "TestSupport.h"
#include "d3Firebird.h"
#include "d3Schema.h"
#include "u3Words.h"

namespace {

// Runs `body` with FIREBIRD_LOCK unset (the test process has its own folder already, which
// the engine took when it started) and sets it back afterwards.
template <class F>
void WithoutLockSetting(F&& body) {
    const char* v = std::getenv("FIREBIRD_LOCK");
    const std::string saved = v ? v : "";
    ::unsetenv("FIREBIRD_LOCK");
    body();
    ::setenv("FIREBIRD_LOCK", saved.c_str(), 1);
}

struct TRightsCase {
    const char* What;
    mode_t DataFolder;
    bool Found;        // an older program made the folder private
    mode_t LockFolder;  // what an account's folder gets
    bool GroupList;    // a default access list names the data folder's group
    bool RootBeside;   // root's engine takes a folder of its own beside it
};

class EngineLockFolder : public ::testing::TestWithParam<TRightsCase> {};

// An account's lock folder gets the rights of the data folder, when this start made it or found
// its own where nobody else renames entries (a sticky folder): in a folder the group may rename
// in, the folder of that name may be any of the account's. Root's engine takes a folder that is
// root's alone, beside the group's where the group shares the data folder, and leaves the
// group's as it is.
TEST_P(EngineLockFolder, GetsTheRightsOfTheDataFolder) {
    const TRightsCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    testsupport::TempDir dir("e3enginelock");
    const std::string data = dir.path() + "/data", lock = data + "/firebird-lock";
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    if (c.Found) ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(data.c_str(), c.DataFolder), 0);
    std::string set;
    WithoutLockSetting([&] {
        d3::PrepareEmbeddedEngine(lock);
        const char* now = std::getenv("FIREBIRD_LOCK");
        set = now ? now : "";
    });
    const std::string used = root && c.RootBeside ? lock + "-root" : lock;
    EXPECT_EQ(set, used);
    EXPECT_EQ(d3::EngineLockFolderFor(lock), used);
    struct stat d {}, l {};
    ASSERT_EQ(::stat(data.c_str(), &d), 0);
    ASSERT_EQ(::stat(used.c_str(), &l), 0);
    const mode_t mode = root ? 0700 : c.LockFolder;
    const bool list = !root && c.GroupList;
    EXPECT_EQ(l.st_mode & 07777, mode) << std::oct << (l.st_mode & 07777);
    EXPECT_EQ(l.st_gid, d.st_gid);
    if (root && c.RootBeside && c.Found) {
        // The group's folder is left as it was.
        ASSERT_EQ(::stat(lock.c_str(), &l), 0);
        EXPECT_EQ(l.st_mode & 07777, 0700u);
    }
    const ssize_t acl = ::getxattr(used.c_str(), "system.posix_acl_default", nullptr, 0);
    if (acl < 0 && errno == EOPNOTSUPP) GTEST_SKIP() << "this file system keeps no access lists";
    EXPECT_EQ(acl > 0, list);
    if (list) {
        // A file made in the folder is open to the group through the list, whoever owns it.
        const std::string file = lock + "/fb_init";
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
        EXPECT_GT(::getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rights, EngineLockFolder,
    ::testing::Values(
        TRightsCase{"PrivateDataFolder", 0700, true, 0700, false, false},
        TRightsCase{"DataFolderOfAGroup", 02770, false, 02770, true, true},
        TRightsCase{"FoundInADataFolderOfAGroup", 02770, true, 0700, false, true},
        TRightsCase{"FoundInAStickyDataFolderOfAGroup", 03770, true, 02770, true, true},
        TRightsCase{"GroupMayOnlyRead", 0750, true, 0700, false, false},
        TRightsCase{"SharedScratchFolder", 01777, true, 0700, false, false}),
    [](const auto& info) { return std::string(info.param.What); });

TEST(EngineLockAdvice, AnErrorNamingTheFolderSaysWhoMayUseIt) {
    const char* v = std::getenv("FIREBIRD_LOCK");
    ASSERT_TRUE(v && *v);
    const std::string folder = v;
    const std::string advice = d3::EngineLockAdvice(
        "I/O error during \"open\" operation for file \"" + folder +
        "/fb_init\"\nError while trying to open file\nPermission denied");
    EXPECT_NE(advice.find("lock folder " + folder), std::string::npos) << advice;
    EXPECT_NE(advice.find("group"), std::string::npos) << advice;
    EXPECT_NE(advice.find("rights "), std::string::npos) << advice;
    EXPECT_EQ(d3::EngineLockAdvice("I/O error for file \"/elsewhere/forms.fdb\""), "");
    // Said in the session's words: the text is its dictionary key's, with the folder and its
    // owner, group and rights put in.
    u3::SetWordLookup([](const std::string& key, const std::string& text) {
        return key == "d3EngineLock.LockFolderRights" ? "[" + key + "] %s %s %s %s %s %s" : text;
    });
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    const std::string said = d3::EngineLockAdvice("I/O error for file \"" + folder + "/fb_init\"");
    u3::SetWordLookup(nullptr);
    EXPECT_EQ(said.rfind("[d3EngineLock.LockFolderRights] ", 0), 0u) << said;
    EXPECT_NE(said.find(" " + folder + " "), std::string::npos) << said;
}


// The trace scratch files a killed engine left in the folder go when the folder is prepared,
// unless a process holds the engine's trace memory (its shared lock on "fb<n>_trace") or the
// engine's init file (it is mapping its files); neither a symbolic link of that name nor what
// it points to is touched.
TEST(EngineLockFolder, RemovesTheTraceFilesNoProcessUses) {
    struct TCase {
        const char* What;
        const char* Held;  // the file another process holds locked, with its lock
        int Lock;
        bool Removed;
    };
    for (const TCase& c : {TCase{"nobody", nullptr, 0, true},
                           TCase{"an engine maps its trace memory", "fb12_trace", LOCK_SH, false},
                           TCase{"an engine maps its files", "fb_init", LOCK_EX, false}}) {
        SCOPED_TRACE(c.What);
        testsupport::TempDir dir("e3enginelock");
        const std::string lock = dir.path() + "/firebird-lock", outside = dir.path() + "/kept";
        ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
        for (const char* name : {"fb_init", "fb12_trace", "fb_trace_a1B2c3", "fb_trace_Z9y8X7"})
            testsupport::WriteAll(lock + "/" + name, "");
        testsupport::WriteAll(outside, "not the engine's");
        ASSERT_EQ(::symlink(outside.c_str(), (lock + "/fb_trace_link01").c_str()), 0);
        ASSERT_EQ(::mkdir((lock + "/fb_trace_fold01").c_str(), 0700), 0);
        // Another open file description stands for another process.
        int held = -1;
        if (c.Held) {
            held = ::open((lock + "/" + c.Held).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, c.Lock), 0);
        }
        WithoutLockSetting([&] { d3::PrepareEmbeddedEngine(lock); });
        if (held >= 0) ::close(held);
        for (const char* name : {"fb_trace_a1B2c3", "fb_trace_Z9y8X7"})
            EXPECT_EQ(::access((lock + "/" + name).c_str(), F_OK) != 0, c.Removed) << name;
        struct stat st {};
        EXPECT_EQ(::lstat((lock + "/fb_trace_link01").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(testsupport::ReadAll(outside), "not the engine's");
        EXPECT_EQ(::access((lock + "/fb_trace_fold01").c_str(), F_OK), 0);
        for (const char* name : {"fb_init", "fb12_trace"})
            EXPECT_EQ(::access((lock + "/" + name).c_str(), F_OK), 0) << name;
    }
}

// The engine's configuration file that this process holds open, empty when it holds none.
std::string HeldEngineConfiguration() {
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (target.find("/e3admin-engine-") != std::string::npos && target.size() > 14 &&
            target.substr(target.size() - 14) == "/firebird.conf")
            return target;
    }
    return {};
}

// The process runs its engine in the shared mode, from a configuration folder only its account
// may write, kept open while it runs; once the engine has read it, FIREBIRD has its value from
// the process's start again, so that the programs the process starts read their own settings.
TEST(EngineSettings, AreTheSharedModeFromAFolderOfTheAccountsOwn) {
    std::ifstream start("/proc/self/environ");
    const std::string environment((std::istreambuf_iterator<char>(start)), {});
    const std::size_t at = environment.rfind(std::string(1, '\0') + "FIREBIRD=");
    const testsupport::TempDir dir("e3settings");
    d3::FbAttachment::Create(dir.path() + "/a.fdb", "SYSDBA", "");
    const char* now = std::getenv("FIREBIRD");
    if (at == std::string::npos)
        EXPECT_EQ(now, nullptr) << now;
    else
        EXPECT_STREQ(now, environment.c_str() + at + 10);
    const std::string conf = HeldEngineConfiguration();
    ASSERT_FALSE(conf.empty()) << "no configuration file held open";
    EXPECT_NE(testsupport::ReadAll(conf).find("ServerMode = SuperClassic"), std::string::npos);
    struct stat folder {};
    ASSERT_EQ(::stat(conf.substr(0, conf.size() - 14).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());
    // Held while the process runs: another process's sweep leaves it.
    const int other = ::open(conf.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

// The engine started from the process's configuration folder finds its character set module:
// text converts to character sets of that module (the engine itself holds only a few), which
// the folder's "intl" holds (a folder of its own: the engine takes no module reached through a
// symbolic link).
TEST(EngineSettings, TheEngineFindsItsCharacterSets) {
    const testsupport::TempDir dir("e3charsets");
    const std::string database = dir.path() + "/c.fdb";
    d3::FbAttachment::Create(database, "SYSDBA", "");
    for (const char* charset : {"WIN1252", "ISO8859_1", "DOS850"})
        EXPECT_EQ(testsupport::Count(database, std::string("SELECT COUNT(*) FROM RDB$DATABASE "
                                                           "WHERE CAST('abc' AS VARCHAR(8) "
                                                           "CHARACTER SET ") +
                                                   charset + ") = 'abc'"),
                  1)
            << charset;
    const std::string conf = HeldEngineConfiguration();
    ASSERT_FALSE(conf.empty()) << "no configuration file held open";
    const std::string folder = conf.substr(0, conf.size() - 14);
    struct stat intl {};
    ASSERT_EQ(::lstat((folder + "/intl").c_str(), &intl), 0);
    EXPECT_TRUE(S_ISDIR(intl.st_mode));
    bool module = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder + "/intl", ec))
        module = module || e.path().filename().string().rfind("libfbintl", 0) == 0;
    EXPECT_TRUE(module);
}

}  // namespace
