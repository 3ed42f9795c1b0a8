// ZIP archives: round trip, comments, plain-name extraction, caps and damage.
#include <dirent.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "u3Zip.h"

namespace {

using testsupport::ReadAll;
using testsupport::WriteAll;

std::vector<std::string> FolderNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ZipTest : public ::testing::Test {
protected:
    testsupport::TempDir Tmp{"e3zip"};
    std::string Dir = Tmp.path() + "/";
};

TEST_F(ZipTest, RoundTripWithCommentAndCaseFreeNames) {
    ASSERT_TRUE(WriteAll(Dir + "a.bk", std::string(300000, 'x') + "end"));
    {
        u3::TZipWriter zip(Dir + "set.zip");
        zip.AddFile("a.bk", Dir + "a.bk");
        zip.AddData("sub/dir/A.SHA1", "checksum");
        zip.Close("VUK_CLIENT___DB__ CollectDate=1 ProductVersion=5.0");
        EXPECT_EQ(zip.EntryCount(), 2);
    }
    u3::TZipReader reader(Dir + "set.zip");
    EXPECT_EQ(reader.Comment(), "VUK_CLIENT___DB__ CollectDate=1 ProductVersion=5.0");
    EXPECT_EQ(reader.Comment(9), "VUK_CLIEN");
    ASSERT_EQ(reader.Entries().size(), 2u);
    EXPECT_EQ(reader.Entries()[0].Size, 300003u);
    EXPECT_LT(reader.Entries()[0].CompressedSize, 10000u);
    EXPECT_TRUE(reader.Contains("A.BK"));
    EXPECT_TRUE(reader.Contains("a.sha1"));  // by its bare name; the stored path is ignored
    reader.Extract("a.sha1", Dir + "out.sha1");
    EXPECT_EQ(ReadAll(Dir + "out.sha1"), "checksum");
    reader.Extract("A.bk", Dir + "a.bk");  // over an existing file
    EXPECT_EQ(ReadAll(Dir + "a.bk").size(), 300003u);
    std::string data;
    EXPECT_TRUE(reader.Read("SUB/dir/a.sha1", data, 100));
    EXPECT_EQ(data, "checksum");
    EXPECT_FALSE(reader.Read("a.sha1", data, 100));  // Read wants the stored path
    EXPECT_THROW(reader.Extract("missing", Dir + "m"), u3::EZipError);
    EXPECT_EQ(FolderNames(Tmp.path()), (std::vector<std::string>{"a.bk", "out.sha1", "set.zip"}));
}

TEST_F(ZipTest, HostileEntriesAreRefusedWithoutWriting) {
    {
        u3::TZipWriter zip(Dir + "evil.zip");
        zip.AddData("../../escape.txt", "out");
        zip.AddData("..", "dots");
        zip.AddData("bomb.bin", std::string(4 << 20, '\0'));
        zip.Close();
    }
    u3::TZipReader reader(Dir + "evil.zip");
    // A stored path never places the file: only the bare name is matched, written where asked.
    reader.Extract("escape.txt", Dir + "escape.txt");
    EXPECT_EQ(ReadAll(Dir + "escape.txt"), "out");
    EXPECT_THROW(reader.Extract("..", Dir + "x"), u3::EZipError);
    EXPECT_THROW(reader.Extract("bomb.bin", Dir + "bomb.bin", 1 << 20), u3::EZipError);
    std::string data;
    EXPECT_THROW(reader.Read("bomb.bin", data, 1 << 20), u3::EZipError);
    EXPECT_EQ(FolderNames(Tmp.path()), (std::vector<std::string>{"escape.txt", "evil.zip"}));
}

TEST_F(ZipTest, DamageAndNonArchivesAreErrors) {
    {
        u3::TZipWriter zip(Dir + "ok.zip");
        zip.AddData("f.txt", std::string(100000, 'a') + std::string(100000, 'b'), 0);  // stored
        zip.Close();
    }
    std::string bytes = ReadAll(Dir + "ok.zip");
    bytes[100] ^= 0x55;  // inside the stored data: the CRC no longer matches
    ASSERT_TRUE(WriteAll(Dir + "bad.zip", bytes));
    u3::TZipReader bad(Dir + "bad.zip");
    EXPECT_THROW(bad.Extract("f.txt", Dir + "f.txt"), u3::EZipError);
    EXPECT_FALSE(ReadAll(Dir + "f.txt").size());

    ASSERT_TRUE(WriteAll(Dir + "text.zip", "not an archive"));
    EXPECT_THROW(u3::TZipReader(Dir + "text.zip"), u3::EZipError);
    EXPECT_THROW(u3::TZipReader(Dir + "missing.zip"), u3::EZipError);
    EXPECT_THROW(u3::TZipReader(Tmp.path()), u3::EZipError);

    // An archive that is never closed leaves nothing behind.
    {
        u3::TZipWriter zip(Dir + "open.zip");
        zip.AddData("x", "y");
    }
    EXPECT_EQ(FolderNames(Tmp.path()), (std::vector<std::string>{"bad.zip", "ok.zip", "text.zip"}));
}

}  // namespace
