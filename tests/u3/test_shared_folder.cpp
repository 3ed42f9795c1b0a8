// A folder that other accounts may write, touched through its descriptor: what is opened is
// checked, never a link is followed, a replaced file is renamed into place, and a removed tree is
// only the folder that was made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "u3Exception.h"
#include "u3SharedFolder.h"

namespace fs = std::filesystem;

namespace {

class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        Outside = Dir.path() + "/outside";
        testsupport::WriteAll(Outside, "keep");
        ::chmod(Outside.c_str(), 0600);
        fs::create_directories(Dir.path() + "/shared");
        fs::create_directories(Dir.path() + "/elsewhere");
        testsupport::WriteAll(Dir.path() + "/elsewhere/inner", "keep");
    }
    std::string In(const std::string& name) const { return Dir.path() + "/shared/" + name; }

    testsupport::TempDir Dir{"e3shared"};
    std::string Outside;
};

// What OpenFile opens: a plain file with one name, never a link, a folder, a pipe or a second
// name of another file.
TEST_F(SharedFolder, OpensOnlyPlainFilesOfItsOwn) {
    const u3::TSharedFolder folder(Dir.path() + "/shared");
    ASSERT_TRUE(folder.IsOpen());
    testsupport::WriteAll(In("plain"), "x");
    fs::create_symlink(Outside, In("link"));
    fs::create_directories(In("folder"));
    ASSERT_EQ(::mkfifo(In("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::link(Outside.c_str(), In("second-name").c_str()), 0);
    const struct {
        const char* name;
        int error;
    } cases[] = {{"plain", 0},      {"link", ELOOP},         {"folder", EISDIR},
                 {"pipe", EINVAL},  {"second-name", EMLINK}, {"missing", ENOENT},
                 {"../outside", EINVAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        const int fd = folder.OpenFile(c.name, O_RDWR);
        EXPECT_EQ(fd >= 0 ? 0 : errno, c.error);
        if (fd >= 0) ::close(fd);
    }
    bool made = false;
    const int fd = folder.OpenFile("new", O_RDWR | O_CREAT, 0640, &made);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(made);
    ::close(fd);
    // A folder swapped for a link is not opened at all.
    fs::create_directory_symlink(Dir.path() + "/elsewhere", In("linked-folder"));
    EXPECT_FALSE(folder.Subfolder("linked-folder", true, 0700).IsOpen());
    EXPECT_FALSE(u3::TSharedFolder(In("linked-folder")).IsOpen());
}

// A file replaced through the folder replaces a link of its name (what it pointed to keeps its
// content); a read never follows one.
TEST_F(SharedFolder, ReplacesAndReadsNeverThroughALink) {
    const u3::TSharedFolder folder(Dir.path() + "/shared");
    fs::create_symlink(Outside, In("record"));
    std::string text;
    struct stat st {};
    EXPECT_FALSE(folder.ReadFile("record", text, st));
    EXPECT_EQ(errno, ELOOP);
    folder.ReplaceFile("record", "new\n", 0640);
    EXPECT_FALSE(fs::is_symlink(In("record")));
    EXPECT_EQ(testsupport::ReadAll(Outside), "keep");
    ASSERT_TRUE(folder.ReadFile("record", text, st));
    EXPECT_EQ(text, "new\n");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(fs::directory_iterator(Dir.path() + "/shared")->path().filename(), "record");
    EXPECT_TRUE(folder.RemoveFile("record"));
    EXPECT_TRUE(folder.RemoveFile("record"));  // gone already
}

// A tree is removed only while its name is the folder that was made; what a link in its place
// or inside it points to stays.
TEST_F(SharedFolder, RemovesOnlyTheTreeItMade) {
    const u3::TSharedFolder folder(Dir.path() + "/shared");
    std::string name;
    const u3::TSharedFolder made = folder.NewSubfolder(".private-", name);
    ASSERT_TRUE(made.IsOpen());
    EXPECT_EQ(made.Info().st_mode & 07777, 0700u);
    fs::create_directory_symlink(Dir.path() + "/elsewhere", In(name) + "/link");
    testsupport::WriteAll(In(name) + "/file", "x");
    const struct stat info = made.Info();
    // Swapped for a link: the link stays, and so does everything it points to.
    fs::rename(In(name), In("aside"));
    fs::create_directory_symlink(Dir.path() + "/elsewhere", In(name));
    EXPECT_FALSE(folder.RemoveTree(name, info));
    EXPECT_TRUE(fs::exists(Dir.path() + "/elsewhere/inner"));
    fs::remove(In(name));
    fs::rename(In("aside"), In(name));
    EXPECT_TRUE(folder.RemoveTree(name, info));
    EXPECT_FALSE(fs::exists(In(name)));
    EXPECT_TRUE(fs::exists(Dir.path() + "/elsewhere/inner"));
}

// The group shares a folder it may write that not everybody writes to; a folder keeps its
// entries where nobody else may write it or it is sticky (nobody renames another's entries). An
// opened file gets the folder's group and rights only where this call made it or found it where
// the folder keeps its entries.
TEST_F(SharedFolder, SharesOnlyWhatNoOtherAccountCouldHaveRenamedToTheName) {
    const struct {
        mode_t Mode;
        bool Shared, Keeps;
    } cases[] = {{0700, false, true}, {02770, true, false}, {01770, true, true},
                 {03770, true, true}, {01777, false, true}, {0777, true, false},
                 {0750, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Mode));
        const std::string path = Dir.path() + "/m" + std::to_string(c.Mode);
        fs::create_directories(path);
        ASSERT_EQ(::chmod(path.c_str(), c.Mode), 0);
        testsupport::WriteAll(path + "/found", "");
        ASSERT_EQ(::chmod((path + "/found").c_str(), 0600), 0);
        const u3::TSharedFolder folder(path);
        EXPECT_EQ(folder.SharedWithGroup(), c.Shared);
        EXPECT_EQ(folder.KeepsEntries(), c.Keeps);
        bool made = false;
        for (const char* name : {"found", "made"}) {
            const int fd = folder.OpenFile(name, O_RDWR | O_CREAT, 0600, &made);
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(folder.GiveFolderGroup(fd, 0660, made));
            ::close(fd);
            struct stat st {};
            ASSERT_EQ(::stat((path + "/" + name).c_str(), &st), 0);
            const bool given = c.Keeps || made;
            EXPECT_EQ(st.st_mode & 07777, given ? 0660u : 0600u) << name;
        }
    }
}

}  // namespace
