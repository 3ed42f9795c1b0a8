// ZIP archives: round trip, comments, plain-name extraction, caps and damage, and the unpacking
// of whole archives (names, duplicates, ratio caps).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

TEST_F(ZipTest, AnArchiveOfNoEntriesReadsAsEmpty) {
    for (const std::string comment : {"", "nothing inside"}) {
        SCOPED_TRACE(comment);
        {
            u3::TZipWriter zip(Dir + "empty.zip");
            zip.Close(comment);
        }
        u3::TZipReader reader(Dir + "empty.zip");
        EXPECT_TRUE(reader.Entries().empty());
        EXPECT_EQ(reader.Comment(), comment);
        EXPECT_FALSE(reader.Contains("a"));
        std::string data = "x";
        EXPECT_FALSE(reader.Read("a", data, 100));
        u3::TZipFiles files(Dir + "empty.zip", u3::TUnpackCaps{});
        EXPECT_TRUE(files.Files().empty());
        ASSERT_EQ(::mkdir((Dir + "out").c_str(), 0700), 0);
        EXPECT_TRUE(files.ExtractAll(Dir + "out").empty());
        ASSERT_EQ(::rmdir((Dir + "out").c_str()), 0);
    }
    // An end record that claims entries, or is followed by bytes its comment does not cover,
    // stays refused.
    const std::string record("PK\x05\x06\0\0\0\0\1\0\1\0\0\0\0\0\0\0\0\0\0\0", 22);
    const std::string empty = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    for (const std::string& bytes : {record, empty + "x"}) {
        ASSERT_TRUE(WriteAll(Dir + "bad.zip", bytes));
        EXPECT_THROW(u3::TZipReader(Dir + "bad.zip"), u3::EZipError);
    }
}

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
    EXPECT_FALSE(reader.Contains("missing"));
    std::string data;
    EXPECT_TRUE(reader.Read("SUB/dir/a.sha1", data, 100));
    EXPECT_EQ(data, "checksum");
    EXPECT_FALSE(reader.Read("a.sha1", data, 100));  // Read wants the stored path
    // Over an existing file, with what it held before the archive was made.
    ASSERT_TRUE(WriteAll(Dir + "a.bk", "old"));
    EXPECT_EQ(reader.ExtractEntry(reader.Entries()[0], Dir + "a.bk", UINT64_MAX), 300003u);
    EXPECT_EQ(ReadAll(Dir + "a.bk"), std::string(300000, 'x') + "end");
    EXPECT_EQ(FolderNames(Tmp.path()), (std::vector<std::string>{"a.bk", "set.zip"}));
}

// Look-ups by stored path and by bare name, without regard to case: the first entry of a name
// answers, and thousands of entries are found each.
TEST_F(ZipTest, LookUpsFindTheFirstEntryOfANameAmongThousands) {
    {
        u3::TZipWriter zip(Dir + "many.zip");
        zip.AddData("a/Same.txt", "first");
        zip.AddData("b/same.TXT", "second");
        for (int i = 0; i < 3000; ++i) zip.AddData("att" + std::to_string(i) + ".pdf", "x", 0);
        zip.Close();
    }
    u3::TZipReader reader(Dir + "many.zip");
    struct TCase {
        const char* Path;
        bool Found;
        const char* Data;
    };
    for (const TCase& c : {TCase{"A/SAME.txt", true, "first"}, TCase{"b/same.txt", true, "second"},
                           TCase{"same.txt", false, ""}, TCase{"c/same.txt", false, ""},
                           TCase{"ATT2999.PDF", true, "x"}}) {
        std::string data;
        EXPECT_EQ(reader.Read(c.Path, data, 100), c.Found) << c.Path;
        EXPECT_EQ(data, c.Data) << c.Path;
    }
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(reader.Contains("Att" + std::to_string(i) + ".PDF")) << i;
    EXPECT_TRUE(reader.Contains("SAME.txt"));
    EXPECT_FALSE(reader.Contains("a/Same.txt"));  // by its bare name only
    EXPECT_FALSE(reader.Contains("att3000.pdf"));
}

// What a program prints on its standard output (popen: the command is made of this test's own
// paths).
std::string OutputOf(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        if (::pclose(p) != 0) out += "\n(failed)";
    }
    return out;
}

// One deflate stream serves the entries of an archive, reset between them and set up afresh where
// the level changes: every entry must come back whole, to this reader and to the system's unzip,
// with the method and the level it was written at.
TEST_F(ZipTest, EntriesOfEveryLevelReadBackHereAndInTheSystemsUnzip) {
    std::string half;  // random bytes between slow runs, over several read chunks
    std::uint32_t seed = 1;
    for (int i = 0; i < 700000; ++i) {
        seed = seed * 1103515245u + 12345u;
        half += i % 2 ? static_cast<char>(seed >> 24) : static_cast<char>(i / 64);
    }
    ASSERT_TRUE(WriteAll(Dir + "half.pdf", half));
    struct TEntry {
        std::string Name, Data;
        int Level;
        bool FromFile;
    };
    std::vector<TEntry> entries{{"half.pdf", half, 9, true},
                                {"empty.txt", "", 9, false},
                                {"stored.bin", half.substr(0, 300000), 0, false},
                                {"fast.txt", std::string(200000, 'f') + "end", 1, false},
                                {"again.pdf", half, 9, true}};
    for (int i = 0; i < 40; ++i)
        entries.push_back({"small" + std::to_string(i) + ".txt",
                           half.substr(static_cast<std::size_t>(i) * 4096, 4096), 9, false});
    {
        u3::TZipWriter zip(Dir + "all.zip");
        for (const TEntry& e : entries)
            if (e.FromFile)
                zip.AddFile(e.Name, Dir + "half.pdf", e.Level);
            else
                zip.AddData(e.Name, e.Data, e.Level);
        zip.Close();
    }
    u3::TZipReader reader(Dir + "all.zip");
    for (const TEntry& e : entries) {
        std::string data;
        ASSERT_TRUE(reader.Read(e.Name, data, UINT64_MAX)) << e.Name;
        EXPECT_EQ(data, e.Data) << e.Name;
    }
    EXPECT_LT(reader.Entries()[3].CompressedSize, 10000u);  // the run of one letter
    if (::access("/usr/bin/unzip", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/unzip";
    const std::string zip = Dir + "all.zip";
    EXPECT_NE(OutputOf("/usr/bin/unzip -t " + zip).find("No errors detected"), std::string::npos);
    // "unzip -v": one line an entry with its method (Defl:X maximum, Defl:S fastest, Stored).
    const std::string listing = OutputOf("/usr/bin/unzip -v " + zip);
    for (const TEntry& e : entries) {
        const std::size_t at = listing.find(" " + e.Name + "\n");
        ASSERT_NE(at, std::string::npos) << e.Name;
        const std::size_t start = listing.rfind('\n', at) + 1;
        const std::string line = listing.substr(start, at - start);
        const char* method = e.Level == 0 ? "Stored" : e.Level == 1 ? "Defl:S" : "Defl:X";
        EXPECT_NE(line.find(method), std::string::npos) << line;
    }
}

// The writer buffers the archive and fills in each entry's header when the entry ends, in the
// buffer or, where the header has gone to the file already, in the file: entries that end in the
// buffer, that span its end and that are larger than it, in both orders.
TEST_F(ZipTest, HeadersFilledInLateAreRightWhereverTheirEntriesEnd) {
    std::string noise;  // does not compress: stored and packed sizes stay close
    std::uint32_t seed = 7;
    while (noise.size() < (3u << 20) + 5) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 24);
    }
    struct TEntry {
        std::string Name;
        std::size_t Size;
        int Level;
    };
    const std::vector<TEntry> entries{
        {"first.bin", 1000, 9},       {"large.bin", (3u << 20) + 5, 0},
        {"after.bin", 4096, 9},       {"spans.bin", 900000, 9},
        {"spans2.bin", 900000, 0},    {"deflated.bin", (2u << 20) + 1, 9},
        {"empty.bin", 0, 9},          {"last.bin", 5, 0}};
    {
        u3::TZipWriter zip(Dir + "late.zip");
        for (const TEntry& e : entries) zip.AddData(e.Name, noise.substr(0, e.Size), e.Level);
        zip.Close("comment");
    }
    u3::TZipReader reader(Dir + "late.zip");
    EXPECT_EQ(reader.Comment(), "comment");
    const std::vector<u3::TZipEntry> listed = reader.Entries();
    ASSERT_EQ(listed.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(listed[i].Size, entries[i].Size) << entries[i].Name;
        std::string data;
        ASSERT_TRUE(reader.Read(entries[i].Name, data, UINT64_MAX)) << entries[i].Name;
        EXPECT_TRUE(data == noise.substr(0, entries[i].Size)) << entries[i].Name;
    }
    if (::access("/usr/bin/unzip", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/unzip";
    EXPECT_NE(OutputOf("/usr/bin/unzip -t " + Dir + "late.zip").find("No errors detected"),
              std::string::npos);
}

// A write the system refuses (here: past the process's file size limit) fails the entry, and
// the archive is neither put in place nor left under a temporary name.
TEST_F(ZipTest, AFailedWriteLeavesNoArchive) {
    const std::string target = Dir + "big.zip";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2u << 20, 2u << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        try {
            u3::TZipWriter zip(target);
            zip.AddData("small.txt", "small");
            zip.AddData("large.bin", std::string(3u << 20, 'x'), 0);
            zip.Close();
        } catch (const u3::EZipError&) {
            ::_exit(0);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error raised, 2: another exception";
    EXPECT_TRUE(FolderNames(Dir).empty());
}

TEST_F(ZipTest, HostileEntriesAreRefusedWithoutWriting) {
    {
        u3::TZipWriter zip(Dir + "evil.zip");
        zip.AddData("../../escape.txt", "out");
        zip.AddData("..", "dots");
        zip.AddData("bomb.bin", std::string(4 << 20, '\0'));
        zip.Close();
    }
    // Unpacking the archive is refused for its climbing names, before anything is written.
    EXPECT_THROW(u3::TZipFiles(Dir + "evil.zip", u3::TUnpackCaps{}), u3::EZipError);
    u3::TZipReader reader(Dir + "evil.zip");
    const std::vector<u3::TZipEntry> entries = reader.Entries();
    ASSERT_EQ(entries.size(), 3u);
    // A stored path never places the file: it is written where asked.
    reader.ExtractEntry(entries[0], Dir + "escape.txt", UINT64_MAX);
    EXPECT_EQ(ReadAll(Dir + "escape.txt"), "out");
    EXPECT_THROW(reader.ExtractEntry(entries[2], Dir + "bomb.bin", 1 << 20), u3::EZipError);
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
    EXPECT_THROW(bad.ExtractEntry(bad.Entries().at(0), Dir + "f.txt", UINT64_MAX), u3::EZipError);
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

TEST_F(ZipTest, EntryNamesOfKilobyteLengthAreRefused) {
    const std::string longest(u3::kMaxZipNameBytes, 'n');
    {
        u3::TZipWriter zip(Dir + "fits.zip");
        zip.AddData("dir/" + longest.substr(4), "ok");
        zip.Close();
    }
    u3::TZipReader fits(Dir + "fits.zip");
    ASSERT_EQ(fits.Entries().size(), 1u);
    EXPECT_EQ(fits.Entries()[0].Name, "dir/" + longest.substr(4));
    EXPECT_TRUE(fits.Contains(longest.substr(4)));

    for (const std::size_t length : {std::size_t{1024}, std::size_t{5000}}) {
        {
            u3::TZipWriter zip(Dir + "long.zip");
            zip.AddData("first.txt", "fine");
            zip.AddData(std::string(length, 'x'), "long");
            zip.Close();
        }
        u3::TZipReader reader(Dir + "long.zip");
        try {
            reader.Entries();
            ADD_FAILURE() << length;
        } catch (const u3::EZipError& e) {
            EXPECT_NE(std::string(e.what()).find(std::to_string(length) + " bytes"),
                      std::string::npos)
                << e.what();
        }
        std::string data;
        EXPECT_THROW(reader.Read("missing", data, 100), u3::EZipError) << length;
        EXPECT_THROW(reader.Contains("missing"), u3::EZipError) << length;
        std::filesystem::create_directories(Dir + "out");
        EXPECT_THROW(u3::UnpackZip(Dir + "long.zip", Dir + "out", {}), u3::EZipError);
        EXPECT_TRUE(FolderNames(Dir + "out").empty()) << length;
    }
}

// Bare names up to the file system's limit (255 bytes) unpack, as a whole archive and one by one;
// a longer one is refused as the archive's error, naming the entry, before anything is written.
TEST_F(ZipTest, EntryNamesUpToTheFileSystemsLimitUnpack) {
    const std::string out = Dir + "out/";
    std::filesystem::create_directories(out);
    std::vector<std::string> names;
    for (const std::size_t length : {244, 245, 250, 255})
        names.push_back(std::string(length - 4, 'a' + static_cast<char>(length % 26)) + ".txt");
    {
        u3::TZipWriter zip(Dir + "long.zip");
        for (const std::string& name : names) zip.AddData("dir/" + name, "content " + name);
        zip.Close();
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(u3::UnpackZip(Dir + "long.zip", out, {}), names);
    EXPECT_EQ(FolderNames(out), sorted);
    for (const std::string& name : names) EXPECT_EQ(ReadAll(out + name), "content " + name);
    u3::TZipFiles files(Dir + "long.zip", {});
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    files.Extract(files.Files().back(), out);
    EXPECT_EQ(ReadAll(out + names.back()), "content " + names.back());
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{names.back()});

    for (const std::size_t length : {256, 600}) {
        const std::string name(length, 'q');
        {
            u3::TZipWriter zip(Dir + "toolong.zip");
            zip.AddData("dir/" + name, std::string(100000, 'x'));
            zip.Close();
        }
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        try {
            u3::UnpackZip(Dir + "toolong.zip", out, {});
            ADD_FAILURE() << length << " bytes were taken";
        } catch (const u3::EZipError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("\"dir/" + name + "\""), std::string::npos) << what;
            EXPECT_NE(what.find(std::strerror(ENAMETOOLONG)), std::string::npos) << what;
        }
        EXPECT_TRUE(FolderNames(out).empty()) << length;
    }
}

// Unpacking removes what a killed unpacking of the archive's own names left, and nothing else:
// an unheld temporary file of another name (another writer's, in a folder shared with it) stays.
TEST_F(ZipTest, UnpackingSweepsOnlyTheTemporariesOfItsOwnNames) {
    const std::string out = Dir + "out/";
    std::filesystem::create_directories(out);
    {
        u3::TZipWriter zip(Dir + "set.zip");
        zip.AddData("a.txt", "a");
        zip.AddData("b.txt", "b");
        zip.Close();
    }
    for (const char* left : {"a.txt.~tmpAbC123", "b.txt.~tmpDeF456", "notes.txt.~tmpXyZ789"})
        ASSERT_TRUE(WriteAll(out + left, "left"));
    EXPECT_EQ(u3::UnpackZip(Dir + "set.zip", out, {}),
              (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(FolderNames(out),
              (std::vector<std::string>{"a.txt", "b.txt", "notes.txt.~tmpXyZ789"}));
}

TEST_F(ZipTest, EachEntryIsUnpackedFromItsOwnPlaceAndTheLaterOfOneNameWins) {
    {
        u3::TZipWriter zip(Dir + "twice.zip");
        zip.AddData("a.txt", "first a");
        zip.AddData("B.TXT", "first b");
        zip.AddData("keep.txt", "kept");
        zip.AddData("sub/a.txt", "second a");
        zip.AddData("b.txt", "second b");
        zip.AddData("folder/", "");
        zip.Close();
    }
    const std::string out = Dir + "out/";
    std::filesystem::create_directories(out);
    EXPECT_EQ(u3::UnpackZip(Dir + "twice.zip", out, {}),
              (std::vector<std::string>{"keep.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"a.txt", "b.txt", "keep.txt"}));
    EXPECT_EQ(ReadAll(out + "a.txt"), "second a");
    EXPECT_EQ(ReadAll(out + "b.txt"), "second b");
    EXPECT_EQ(ReadAll(out + "keep.txt"), "kept");
    // A file keeps the time stored in the archive.
    const u3::TZipFiles files(Dir + "twice.zip", {});
    struct stat st {};
    ASSERT_EQ(::stat((out + "keep.txt").c_str(), &st), 0);
    ASSERT_NE(files.Find("keep.txt"), nullptr);
    EXPECT_EQ(st.st_mtime, files.Find("keep.txt")->Entry.Modified);
    EXPECT_EQ(files.Find("A.txt"), nullptr);  // as in the folder, letter case counts here
}

// Unpacking into a folder: a name not there yet is written in place, a file or link of the name
// is replaced (what a link points to is left alone); a damaged entry leaves no file under a new
// name and the old file under a name that was there, and no temporary file either way.
TEST_F(ZipTest, UnpackingWritesNewNamesAndReplacesNamesThatAreThere) {
    const std::string out = Dir + "out/";
    std::filesystem::create_directories(out);
    ASSERT_TRUE(WriteAll(out + "old.txt", "old"));
    ASSERT_TRUE(WriteAll(Dir + "outside.txt", "outside"));
    ASSERT_EQ(::symlink("../outside.txt", (out + "link.txt").c_str()), 0);
    {
        u3::TZipWriter zip(Dir + "set.zip");
        zip.AddData("new.txt", "N");
        zip.AddData("old.txt", "O");
        zip.AddData("link.txt", "L");
        zip.Close();
    }
    EXPECT_EQ(u3::UnpackZip(Dir + "set.zip", out, {}),
              (std::vector<std::string>{"new.txt", "old.txt", "link.txt"}));
    EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"link.txt", "new.txt", "old.txt"}));
    EXPECT_EQ(ReadAll(out + "new.txt"), "N");
    EXPECT_EQ(ReadAll(out + "old.txt"), "O");
    struct stat st {};
    ASSERT_EQ(::lstat((out + "link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadAll(out + "link.txt"), "L");
    EXPECT_EQ(ReadAll(Dir + "outside.txt"), "outside");

    for (const char* name : {"fresh.txt", "old.txt"}) {
        SCOPED_TRACE(name);
        {
            u3::TZipWriter zip(Dir + "one.zip");
            zip.AddData(name, std::string(100000, 'a'), 0);  // stored
            zip.Close();
        }
        std::string bytes = ReadAll(Dir + "one.zip");
        bytes[100] ^= 0x55;  // inside the stored data: the CRC no longer matches
        ASSERT_TRUE(WriteAll(Dir + "one.zip", bytes));
        EXPECT_THROW(u3::UnpackZip(Dir + "one.zip", out, {}), u3::EZipError);
        EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"link.txt", "new.txt", "old.txt"}));
        EXPECT_EQ(ReadAll(out + "old.txt"), "O");
    }
}

TEST_F(ZipTest, CompressionRatioAndTotalSizeAreCapped) {
    u3::TUnpackCaps caps;
    caps.RatioFloor = 1 << 20;
    const std::string out = Dir + "out/";
    std::filesystem::create_directories(out);
    struct TCase {
        const char* What;
        int Entries;
        int Bytes;
        bool Refused;
    };
    // Runs of one byte compress about 1000 to 1; text of many letters far less.
    for (const TCase c : {TCase{"one bomb entry", 1, 4 << 20, true},
                          TCase{"small entries over the floor in all", 20, 200000, true},
                          TCase{"all under the floor", 4, 200000, false}}) {
        {
            u3::TZipWriter zip(Dir + "bomb.zip");
            for (int i = 0; i < c.Entries; ++i)
                zip.AddData("z" + std::to_string(i) + ".bin", std::string(c.Bytes, '\0'));
            zip.Close();
        }
        if (c.Refused) {
            EXPECT_THROW(u3::UnpackZip(Dir + "bomb.zip", out, caps), u3::EZipError) << c.What;
            EXPECT_TRUE(FolderNames(out).empty()) << c.What;
        } else {
            EXPECT_EQ(u3::UnpackZip(Dir + "bomb.zip", out, caps).size(),
                      static_cast<std::size_t>(c.Entries))
                << c.What;
        }
    }
    // Text that compresses well but not like a bomb unpacks whole.
    std::string text;
    std::uint32_t seed = 7;
    while (text.size() < (3u << 20)) {
        seed = seed * 1103515245u + 12345u;
        text += static_cast<char>('a' + (seed >> 16) % 26);
    }
    {
        u3::TZipWriter zip(Dir + "text.zip");
        zip.AddData("text.txt", text);
        zip.Close();
    }
    EXPECT_EQ(u3::UnpackZip(Dir + "text.zip", out, caps), std::vector<std::string>{"text.txt"});
    EXPECT_EQ(ReadAll(out + "text.txt"), text);
}

}  // namespace
