// The crash-safe file replacement: modes, symbolic links, failures that keep the old file, the
// backup kept in one step and the sweep of abandoned temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3TestUtil.h"

using namespace u3;
namespace fs = std::filesystem;

namespace {

// Names in the folder other than the given ones.
std::vector<std::string> OtherNames(const std::string& dir, std::vector<std::string> known) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
    }
    return out;
}

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets the process's umask for a test's span.
class TUmask {
public:
    explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
    ~TUmask() { ::umask(FOld); }

private:
    mode_t FOld;
};

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A temporary file as a writer killed in the middle would leave it.
std::string LeaveTemporary(const std::string& target, const std::string& suffix) {
    std::string name = target + ".~tmp" + suffix;
    u3test::WriteFile(name, "half");
    return name;
}

TEST(FileReplace, TemporaryNamesOfATarget) {
    struct Case {
        const char* name;
        bool isTemp;
    } cases[] = {
        {"a.ini.~tmpAb3xZ9", true},
        {"a.ini.~tmpAb3xZ", false},
        {"a.ini.~tmpAb3xZ9a", false},
        {"a.ini.~tmpAb3-Z9", false},
        {"b.ini.~tmpAb3xZ9", false},
        {"a.ini.tmpAb3xZ9", false},
        {"a.ini", false},
        {"A.INI.~tmpAb3xZ9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTemporaryNameOf(c.name, "a.ini"), c.isTemp) << c.name;
    EXPECT_FALSE(IsTemporaryNameOf(".~tmpAb3xZ9", ""));
}

TEST(FileReplace, NewFileOldModeAndNothingLeftBeside) {
    u3test::TempDir dir;
    const std::string f = dir / "data.txt";
    TUmask umask(022);
    ReplaceFileContent(f, "one");
    EXPECT_EQ(u3test::ReadFile(f), "one");
    EXPECT_EQ(ModeOf(f), 0644u);
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    ReplaceFileContent(f, "two");
    EXPECT_EQ(u3test::ReadFile(f), "two");
    EXPECT_EQ(ModeOf(f), 0640u);
    TReplaceOptions o;
    o.NewFileMode = 0600;
    ReplaceFileContent(dir / "private", "x", o);
    EXPECT_EQ(ModeOf(dir / "private"), 0600u);
    EXPECT_TRUE(OtherNames(dir.path(), {"data.txt", "private"}).empty());
}

// A new file gets what the umask leaves of the asked mode (0666 unless asked otherwise), and a
// private one never anything for others.
TEST(FileReplace, NewFileModeFollowsTheUmask) {
    struct Case {
        mode_t umask;
        unsigned asked;
        bool secret;
        unsigned mode;
    } cases[] = {
        {022, 0666, false, 0644}, {002, 0666, false, 0664}, {077, 0666, false, 0600},
        {000, 0666, false, 0666}, {000, 0666, true, 0660},  {002, 0666, true, 0660},
        {027, 0666, true, 0640},  {000, 0600, false, 0600},
    };
    u3test::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const std::string f = dir / ("new" + std::to_string(++n));
        TUmask umask(c.umask);
        TReplaceOptions o;
        o.Private = c.secret;
        if (c.asked != 0666) o.NewFileMode = c.asked;
        ReplaceFileContent(f, "x", o);
        EXPECT_EQ(ModeOf(f), c.mode) << std::oct << "umask " << c.umask << " private " << c.secret;
    }
}

// A rewritten file keeps its own mode whatever the umask; a private one loses what others had.
TEST(FileReplace, RewrittenFileKeepsItsMode) {
    struct Case {
        unsigned before;
        bool secret;
        unsigned after;
    } cases[] = {{0604, false, 0604}, {0640, false, 0640}, {0666, false, 0666},
                 {0604, true, 0600},  {0664, true, 0660},  {0600, true, 0600}};
    u3test::TempDir dir;
    const std::string f = dir / "data.ini";
    TUmask umask(077);
    for (const Case& c : cases) {
        u3test::WriteFile(f, "old");
        ASSERT_EQ(::chmod(f.c_str(), c.before), 0);
        TReplaceOptions o;
        o.Private = c.secret;
        ReplaceFileContent(f, "new", o);
        EXPECT_EQ(u3test::ReadFile(f), "new");
        EXPECT_EQ(ModeOf(f), c.after) << std::oct << c.before << " private " << c.secret;
    }
}

// A file rewritten by root (a plug-in server's ini at login) stays its owner's, so that its
// server can still read it; while it is written the temporary file is root's own, so that a
// sweep may remove it after a crash.
TEST(FileReplace, RewrittenFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    u3test::TempDir dir;
    const std::string f = dir / "server.ini";
    u3test::WriteFile(f, "old");
    const uid_t owner = 4321;
    const gid_t group = 4322;
    ASSERT_EQ(::chown(f.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(f.c_str(), 02640), 0);  // chown clears set-id bits; they come back
    {
        TFileReplacer w(f);
        EXPECT_EQ(StatOf(w.TempName()).st_uid, 0u);
        EXPECT_EQ(StatOf(w.TempName()).st_mode & 0077, 0u);
        w.Write("new");
        w.Commit();
    }
    const struct stat st = StatOf(f);
    EXPECT_EQ(u3test::ReadFile(f), "new");
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_TRUE(OtherNames(dir.path(), {"server.ini"}).empty());
}

TEST(FileReplace, FailureOrDiscardKeepsTheOldFile) {
    u3test::TempDir dir;
    const std::string f = dir / "data.txt";
    u3test::WriteFile(f, "old");
    {
        TFileReplacer w(f);
        w.Write("new but never committed");
    }
    try {
        TFileReplacer w(f);
        w.Write("new");
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(u3test::ReadFile(f), "old");
    EXPECT_TRUE(OtherNames(dir.path(), {"data.txt"}).empty());
    EXPECT_THROW(ReplaceFileContent(dir / "missing/x.txt", "x"), EFileError);
    EXPECT_THROW(ReplaceFileContent(dir.path(), "x"), EFileError);
    EXPECT_TRUE(fs::is_directory(dir.path()));
}

TEST(FileReplace, SymbolicLinksOnlyFollowedWhenAsked) {
    u3test::TempDir dir;
    const std::string real = dir / "real.txt", link = dir / "link.txt";
    u3test::WriteFile(real, "real");
    fs::create_symlink(real, link);
    EXPECT_THROW(ReplaceFileContent(link, "refused"), EFileError);
    EXPECT_EQ(u3test::ReadFile(real), "real");
    EXPECT_TRUE(fs::is_symlink(link));

    TReplaceOptions follow;
    follow.Link = TLinkRule::Follow;
    ReplaceFileContent(link, "through", follow);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(u3test::ReadFile(real), "through");

    TReplaceOptions replace;
    replace.Link = TLinkRule::Replace;
    ReplaceFileContent(link, "own", replace);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(u3test::ReadFile(link), "own");
    EXPECT_EQ(u3test::ReadFile(real), "through");
}

TEST(FileReplace, BackupReplacedInOneStep) {
    u3test::TempDir dir;
    const std::string f = dir / "app.lgf", b = dir / "app.~lgf";
    TReplaceOptions o;
    o.BackupPath = b;
    ReplaceFileContent(f, "first", o);  // nothing to keep yet
    EXPECT_FALSE(fs::exists(b));
    u3test::WriteFile(b, "older backup");
    LeaveTemporary(b, "Zz9Zz9");
    ReplaceFileContent(f, "second", o);
    EXPECT_EQ(u3test::ReadFile(f), "second");
    EXPECT_EQ(u3test::ReadFile(b), "first");
    MakeBackup(f, b);
    EXPECT_EQ(u3test::ReadFile(b), "second");
    // The backup is a file of its own: the next write of the target leaves it alone.
    ReplaceFileContent(f, "third");
    EXPECT_EQ(u3test::ReadFile(b), "second");
    // A crash after the backup was kept leaves both names on one file; the next save goes on.
    ASSERT_EQ(::unlink(b.c_str()), 0);
    ASSERT_EQ(::link(f.c_str(), b.c_str()), 0);
    ReplaceFileContent(f, "fourth", o);
    EXPECT_EQ(u3test::ReadFile(f), "fourth");
    EXPECT_EQ(u3test::ReadFile(b), "third");
    EXPECT_TRUE(OtherNames(dir.path(), {"app.lgf", "app.~lgf"}).empty());
}

// Two processes saving one file with its backup at once, as two instances save a dictionary:
// each save's backup link is its own until renamed, so no save of either fails.
TEST(FileReplace, TwoProcessesSavingOneFileWithItsBackupAllSucceed) {
    u3test::TempDir dir;
    const std::string f = dir / "words.lgf", b = dir / "words.~lgf";
    ReplaceFileContent(f, "start");
    constexpr int kSaves = 800;
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failed = 0;
            TReplaceOptions o;
            o.BackupPath = b;
            o.Sync = false;
            for (int i = 0; i < kSaves; ++i) {
                try {
                    ReplaceFileContent(f, "save " + std::to_string(i), o);
                } catch (const std::exception& e) {
                    if (failed++ == 0) std::fprintf(stderr, "save %d: %s\n", i, e.what());
                }
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    EXPECT_EQ(u3test::ReadFile(f).rfind("save ", 0), 0u);
    EXPECT_EQ(u3test::ReadFile(b).rfind("save ", 0), 0u);
    EXPECT_TRUE(OtherNames(dir.path(), {"words.lgf", "words.~lgf"}).empty());
}

TEST(FileReplace, SweepRemovesOnlyAbandonedTemporariesOfTheTarget) {
    u3test::TempDir dir;
    const std::string f = dir / "conf.ini";
    u3test::WriteFile(f, "old");
    const std::string abandoned = LeaveTemporary(f, "aaaaaa");
    const std::string otherTarget = LeaveTemporary(dir / "other.ini", "bbbbbb");
    const std::string notOurs = dir / "conf.ini.~tmpcc";
    u3test::WriteFile(notOurs, "user file");
    const std::string folder = dir / "conf.ini.~tmpdddddd";
    fs::create_directory(folder);
    const std::string linked = dir / "conf.ini.~tmpeeeeee";
    fs::create_symlink(f, linked);
    // A temporary file that a live writer holds.
    const std::string held = LeaveTemporary(f, "ffffff");
    const int heldFd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
    // One of another user.
    const std::string foreign = LeaveTemporary(f, "gggggg");
    const bool canChown = ::chown(foreign.c_str(), 4321, 4321) == 0;

    ReplaceFileContent(f, "new");
    EXPECT_EQ(u3test::ReadFile(f), "new");
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(otherTarget));
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_TRUE(fs::exists(held));
    if (canChown) {
        EXPECT_TRUE(fs::exists(foreign));
    }
    ::close(heldFd);
    EXPECT_EQ(SweepTemporaries(f), 1);
    EXPECT_FALSE(fs::exists(held));
}

// A file rewritten by root is given its owner back before the rename: a writer killed between
// the two leaves a temporary file of the target's owner, which the next write removes like its
// own. One of any other account stays, as does one that a live writer holds.
TEST(FileReplace, SweepRemovesTemporariesGivenTheTargetsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    u3test::TempDir dir;
    const std::string f = dir / "server.ini";
    u3test::WriteFile(f, "old");
    ASSERT_EQ(::chown(f.c_str(), 4321, 4322), 0);
    struct Case {
        const char* suffix;
        uid_t owner;
        bool held;
        bool removed;
    } cases[] = {
        {"owner1", 4321, false, true},   // given the target's owner, then killed
        {"mine01", 0, false, true},      // killed before that
        {"other1", 4323, false, false},  // another account's
        {"owner2", 4321, true, false},   // a live writer's
    };
    std::vector<int> locks;
    for (const Case& c : cases) {
        const std::string t = LeaveTemporary(f, c.suffix);
        ASSERT_EQ(::chown(t.c_str(), c.owner, 4322), 0);
        if (!c.held) continue;
        locks.push_back(::open(t.c_str(), O_RDONLY));
        ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
    }
    ReplaceFileContent(f, "new");
    EXPECT_EQ(u3test::ReadFile(f), "new");
    EXPECT_EQ(StatOf(f).st_uid, 4321u);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(f + ".~tmp" + c.suffix), !c.removed) << c.suffix;
    for (int fd : locks) ::close(fd);
}

// Target names up to the file system's limit (255 bytes here) are written through temporary
// names that fit: the target's name where there is room, else its digest. A name the file system
// refuses fails at once with its own reason, leaving nothing.
TEST(FileReplace, TemporaryNamesFitWhateverTheTargetsLength) {
    u3test::TempDir dir;
    for (const std::size_t length : {1, 200, 244, 245, 250, 255}) {
        const std::string name = std::string(length - 1, 'n') + std::to_string(length % 10);
        const std::string f = dir / name;
        // What a killed writer left, in the form its length gives.
        const std::string left = NewTemporaryName(f);
        const std::string leftName = fs::path(left).filename().string();
        EXPECT_LE(leftName.size(), 255u) << length;
        EXPECT_TRUE(IsTemporaryNameOf(leftName, name)) << length;
        EXPECT_FALSE(IsTemporaryNameOf(leftName, name + "x")) << length;
        u3test::WriteFile(left, "half");
        {
            TFileReplacer w(f);
            EXPECT_FALSE(fs::exists(left)) << length;
            EXPECT_TRUE(IsTemporaryNameOf(fs::path(w.TempName()).filename().string(), name));
            w.Write("first");
            w.Commit();
        }
        ReplaceFileContent(f, "second");
        EXPECT_EQ(u3test::ReadFile(f), "second") << length;
        EXPECT_TRUE(OtherNames(dir.path(), {name}).empty()) << length;
        fs::remove(f);
    }
    for (const std::size_t length : {256, 300}) {
        const std::string f = dir / std::string(length, 'z');
        try {
            ReplaceFileContent(f, "x");
            ADD_FAILURE() << length << " bytes were taken";
        } catch (const EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(std::strerror(ENAMETOOLONG)), std::string::npos)
                << e.what();
        }
        EXPECT_THROW(NewTemporaryName(f), EFileError);
        EXPECT_TRUE(OtherNames(dir.path(), {}).empty()) << length;
    }
}

// Many targets of one folder are swept in one reading of it: only their own temporaries go.
TEST(FileReplace, SweepOfManyTargetsTouchesOnlyTheirNames) {
    u3test::TempDir dir;
    const std::string longName(250, 'l');
    const std::string a = LeaveTemporary(dir / "a.txt", "aaaaaa");
    const std::string b = NewTemporaryName(dir / longName);
    u3test::WriteFile(b, "half");
    const std::string other = LeaveTemporary(dir / "other.txt", "cccccc");
    EXPECT_EQ(SweepTemporaries(dir.path(), {"a.txt", longName, "missing.txt", "", "x/y"}), 2);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(other));
}

TEST(FileReplace, InstallNewFileNeverReplaces) {
    u3test::TempDir dir;
    const std::string target = dir / "forms.fdb";
    const std::string temp = NewTemporaryName(target);
    EXPECT_TRUE(IsTemporaryNameOf(fs::path(temp).filename().string(), "forms.fdb"));
    EXPECT_FALSE(fs::exists(temp));
    u3test::WriteFile(temp, "made");
    InstallNewFile(temp, target);
    EXPECT_EQ(u3test::ReadFile(target), "made");
    EXPECT_FALSE(fs::exists(temp));
    u3test::WriteFile(temp, "second");
    EXPECT_THROW(InstallNewFile(temp, target), EFileError);
    EXPECT_EQ(u3test::ReadFile(target), "made");
}

}  // namespace
