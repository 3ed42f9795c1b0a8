/*
 * Exercises the u3 file helpers through gtest: path strings, the executable-name and version
 * overrides, ini reading and writing, file and folder operations, unique temp folders and the
 * program-launch hooks. Most tests work inside their own u3test::TempDir and build paths with its
 * / operator, so each starts from an empty folder. Tests that change the umask, the exe name, the
 * clock or a hook put it back before they end, so later tests see the defaults. StatOf wraps stat
 * for the permission checks.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3Logger.h"
#include "u3TestUtil.h"
#include "u3Utils.h"

using namespace u3;
namespace fs = std::filesystem;

namespace {

// Records a failed stat as a non-fatal expectation and still returns the zero-initialized struct,
// so a caller's mode check then compares against 0 rather than garbage.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// IncludeSlash leaves an empty path empty rather than making it the root, and ExcludeSlash keeps
// the root's only slash. ChangeFileExt replaces only an extension in the last component, so the
// dot in /x.d is ignored. MatchesMask ignores case, lets '*.*' match a name without a dot, lets
// '?' stand for exactly one character, and must match the whole name.
TEST(Paths, SlashesAndNames) {
    EXPECT_EQ(IncludeSlash(""), "");
    EXPECT_EQ(IncludeSlash("/a/b"), "/a/b/");
    EXPECT_EQ(IncludeSlash("/a/b/"), "/a/b/");
    EXPECT_EQ(ExcludeSlash("/a/b/"), "/a/b");
    EXPECT_EQ(ExcludeSlash("/"), "/");
    EXPECT_EQ(ToNativePath("C:\\dir\\f.ini"), "C:/dir/f.ini");
    EXPECT_EQ(ChangeFileExt("/x/bin/tool.exe", "_ext.log"), "/x/bin/tool_ext.log");
    EXPECT_EQ(ChangeFileExt("/x.d/tool", ".conf"), "/x.d/tool.conf");
    EXPECT_EQ(ExtractFilePath("/x/bin/tool"), "/x/bin/");
    EXPECT_EQ(ExtractFileDir("/x/bin/tool"), "/x/bin");
    EXPECT_EQ(ExtractFileName("/x/bin/tool.exe"), "tool.exe");
    EXPECT_EQ(ExtractFileExt("/x.d/tool"), "");
    EXPECT_TRUE(MatchesMask("Backup.FBK", "*.fbk"));
    EXPECT_TRUE(MatchesMask("noext", "*.*"));
    EXPECT_TRUE(MatchesMask("a1.txt", "a?.txt"));
    EXPECT_FALSE(MatchesMask("a12.txt", "a?.txt"));
    EXPECT_FALSE(MatchesMask("x.fbk.old", "*.fbk"));
    // Both slash kinds count as separators, and a path ending in one gives an empty name.
    EXPECT_EQ(ExtractNameAfterSlash("C:\\dir\\sub/file.txt"), "file.txt");
    EXPECT_EQ(ExtractNameAfterSlash("dir\\file"), "file");
    EXPECT_EQ(ExtractNameAfterSlash("plain"), "plain");
    EXPECT_EQ(ExtractNameAfterSlash("dir/"), "");
}

// GetExeFileName reports an override while one is set, and falls back to the real path once the
// override is set to an empty string.
TEST(Exe, OverrideAndReal) {
    const std::string real = GetExeFileName();
    EXPECT_TRUE(FileExists(real));
    SetExeFileName("/tmp/some/tool");
    EXPECT_EQ(GetExeFileName(), "/tmp/some/tool");
    SetExeFileName("");
    EXPECT_EQ(GetExeFileName(), real);
    // b is preset so the check below shows the build string keeps its value when nothing has been
    // set yet.
    std::string v, b = "keep", l;
    GetOwnVersionInfo(v, b, l);
    EXPECT_EQ(b, "keep");
    SetOwnVersionInfo("3.1.0.7", "Beta", "(c) Maker");
    GetOwnVersionInfo(v, b, l);
    EXPECT_EQ(v, "3.1.0.7");
    EXPECT_EQ(b, "Beta");
    EXPECT_EQ(l, "(c) Maker");
}

// Reading a file that doesn't exist yields the default. Writing needs the folder, hence
// create_directories first. Section and key lookups ignore case, a rewritten key is replaced in
// place, and the file is written with CRLF line ends and sections in first-write order.
TEST(Ini, ReadWriteRoundTrip) {
    u3test::TempDir dir;
    const std::string f = dir / "conf/tool.conf";
    EXPECT_EQ(ReadIniString(f, "Location", "APPL_HOME", "dflt"), "dflt");
    fs::create_directories(dir / "conf");
    WriteIniString(f, "Location", "APPL_HOME", "C:\\Program Files\\Suite\\");
    WriteIniString(f, "Location", "LogDir", "D:\\logs\\");
    WriteIniString(f, "General", "DebugMode", "3");
    EXPECT_EQ(ReadIniString(f, "location", "appl_home", ""), "C:\\Program Files\\Suite\\");
    EXPECT_EQ(ReadIniString(f, "Location", "LogDir", ""), "D:\\logs\\");
    EXPECT_EQ(ReadIniInteger(f, "General", "DebugMode", 1), 3);
    EXPECT_EQ(ReadIniInteger(f, "General", "Missing", 1), 1);
    WriteIniString(f, "Location", "LogDir", "E:\\");
    EXPECT_EQ(ReadIniString(f, "Location", "LogDir", ""), "E:\\");
    EXPECT_EQ(u3test::ReadFile(f),
              "[Location]\r\nAPPL_HOME=C:\\Program Files\\Suite\\\r\nLogDir=E:\\\r\n"
              "[General]\r\nDebugMode=3\r\n");
    // No temporary files stay behind.
    int n = 0;
    // (void)e only silences the unused variable; the count of 1 shows that tool.conf is the only
    // entry left.
    for (auto& e : fs::directory_iterator(dir / "conf")) (void)e, ++n;
    EXPECT_EQ(n, 1);
}

TEST(Ini, KeepsCommentsLayoutAndReadsLeniently) {
    u3test::TempDir dir;
    const std::string f = dir / "suite.ini";
    // The input begins with a byte order mark and a comment line, uses LF line ends, pads a key
    // and its quoted value with blanks, and repeats [Common]; reads should trim the blanks and the
    // quotes.
    u3test::WriteFile(f,
                      "\xEF\xBB\xBF; suite settings\n[Common]\n  Path = \"C:\\a b\\\" \nx=1\n\n"
                      "[Countries]\nBR=1\n[Common]\nPath=second\n");
    // Lookup uses the first [Common], so Path comes from it and not from the later "second".
    EXPECT_EQ(ReadIniString(f, "Common", "path", ""), "C:\\a b\\");
    EXPECT_EQ(ReadIniString(f, "Common", "x", ""), "1");
    TStringList names;
    // Section names come back in file order, with the repeated one kept.
    ReadIniSectionNames(f, names);
    EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Common", "Countries", "Common"}));
    // The new key lands after the section's last key and before its blank line; the comment line
    // survives, and LF line ends become CRLF.
    WriteIniString(f, "Common", "y", "2");
    const std::string text = u3test::ReadFile(f);
    EXPECT_NE(text.find("; suite settings\r\n"), std::string::npos);
    EXPECT_NE(text.find("x=1\r\ny=2\r\n\r\n[Countries]"), std::string::npos);
    // A value cannot break out of its line into new keys or sections.
    WriteIniString(f, "Common", "z", "v\r\n[Evil]\r\nk=1");
    EXPECT_EQ(ReadIniString(f, "Evil", "k", "none"), "none");
    TStringList states;
    states.Add("BR=1");
    states.Add("AR=1");
    // WriteIniSection replaces the section's lines; reading it back under another case gives the
    // same lines in the same order.
    WriteIniSection(f, "Countries", states);
    TStringList back;
    ReadIniSection(f, "countries", back);
    EXPECT_EQ(back.ToVector(), states.ToVector());
    DeleteIniKey(f, "Common", "y");
    EXPECT_EQ(ReadIniString(f, "Common", "y", "gone"), "gone");
    // back held two lines, so its count of 0 shows ReadIniSection leaves the list empty for a
    // section that is gone.
    EraseIniSection(f, "Countries");
    ReadIniSection(f, "Countries", back);
    EXPECT_EQ(back.Count(), 0);
}

TEST(Ini, EveryLeadingByteOrderMarkGoesSoAWriteKeepsTheSections) {
    // Two marks before the first section: read as that section, and still after a write.
    u3test::TempDir dir;
    const std::string f = dir / "twice.ini";
    // Both marks sit right before the header, so the header is found only if every leading mark is
    // stripped.
    u3test::WriteFile(f, "\xEF\xBB\xBF\xEF\xBB\xBF[Location]\nAPPL_HOME=/opt/e\n");
    EXPECT_EQ(ReadIniString(f, "Location", "APPL_HOME", ""), "/opt/e");
    // The write rewrites the file; the checks after it show the header survived the rewrite
    // unchanged.
    WriteIniString(f, "Location", "LogDir", "/var/log/e");
    EXPECT_EQ(ReadIniString(f, "Location", "APPL_HOME", ""), "/opt/e");
    TStringList names;
    ReadIniSectionNames(f, names);
    // A single name shows no mark-prefixed header was kept as a second section.
    EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Location"}));
}

// A write into a missing folder throws EFileError rather than failing quietly. A write through a
// symlink updates its target and leaves the link a link.
TEST(Ini, WriteFailureRaisesAndSymlinkKept) {
    u3test::TempDir dir;
    EXPECT_THROW(WriteIniString(dir / "no/dir/x.ini", "S", "k", "v"), EFileError);
    u3test::WriteFile(dir / "real.ini", "[S]\nk=1\n");
    fs::create_symlink(dir / "real.ini", dir / "link.ini");
    WriteIniString(dir / "link.ini", "S", "k", "2");
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadIniString(dir / "real.ini", "S", "k", ""), "2");
}

// A file that is there but cannot be read is never replaced by the one key a writer adds.
TEST(Ini, WriteToAFileThatCannotBeReadLeavesItAlone) {
    u3test::TempDir dir;
    // A socket cannot be opened even by root.
    const std::string socketPath = dir / "socket.ini";
    // Binding creates a socket file at socketPath; the size check keeps the path and its
    // terminating zero inside sun_path.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::vector<std::string> files = {socketPath};
    // A 0200 file is unreadable only for non-root users, since root bypasses permission bits, so
    // it is tested only then.
    if (::geteuid() != 0) {
        u3test::WriteFile(dir / "locked.ini", "[S]\nkept=1\n");
        ASSERT_EQ(::chmod((dir / "locked.ini").c_str(), 0200), 0);
        files.push_back(dir / "locked.ini");
    }
    // For each file, Unreadable reports it, and both the one-call write and an explicit
    // WriteString plus UpdateFile throw. The same inode, size and mode from lstat afterwards show
    // the file was neither replaced nor truncated.
    for (const std::string& f : files) {
        struct stat before {};
        ASSERT_EQ(::lstat(f.c_str(), &before), 0);
        EXPECT_TRUE(TIniFile(f).Unreadable()) << f;
        EXPECT_THROW(WriteIniString(f, "S", "k", "v"), EFileError) << f;
        TIniFile ini(f);
        ini.WriteString("S", "k", "v");
        EXPECT_THROW(ini.UpdateFile(), EFileError) << f;
        struct stat after {};
        ASSERT_EQ(::lstat(f.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << f;
        EXPECT_EQ(after.st_size, before.st_size) << f;
        EXPECT_EQ(after.st_mode, before.st_mode) << f;
    }
    ::close(s);
    // Unlike the cases above, a missing file does not count as unreadable.
    EXPECT_FALSE(TIniFile(dir / "missing.ini").Unreadable());
    WriteIniString(dir / "missing.ini", "S", "k", "v");  // a missing file is simply made
    EXPECT_EQ(ReadIniString(dir / "missing.ini", "S", "k", ""), "v");
}

// An ini file that holds a password (the start-up configuration's database account, the suite's
// proxy password) is never readable by others, whether it is new or rewritten.
TEST(Ini, FileHoldingAPasswordIsNotForOthers) {
    u3test::TempDir dir;
    // A fixed 022 umask makes the expected modes predictable; the old mask is restored at the end.
    const mode_t old = ::umask(022);
    const std::string suite = dir / "suite.ini";
    WriteIniString(suite, "General", "ProxyServer", "proxy");
    EXPECT_EQ(StatOf(suite).st_mode & 0777, 0644u);  // nothing secret yet
    // Adding the ProxyPassword key drops the others' read bit: 0644 becomes 0640.
    WriteIniString(suite, "General", "ProxyPassword", "pw");
    EXPECT_EQ(StatOf(suite).st_mode & 0777, 0640u);
    // After a manual 0664, the next write keeps the group's write bit but still removes the
    // others' bits, giving 0660.
    ASSERT_EQ(::chmod(suite.c_str(), 0664), 0);
    WriteIniString(suite, "General", "ProxyUser", "me");
    EXPECT_EQ(StatOf(suite).st_mode & 0777, 0660u);
    // A new conf written through TIniFile with a Database Password is created 0640, not the 0644
    // the umask alone would give.
    const std::string conf = dir / "e3admin.conf";
    TIniFile c(conf);
    c.WriteString("Database", "UserName", "tool");
    c.WriteString("Database", "Password", "x");
    c.UpdateFile();
    EXPECT_EQ(StatOf(conf).st_mode & 0777, 0640u);
    ::umask(old);
}

// AppendFileText creates a missing file, appends the text as given without adding a line end, and
// accepts an empty text.
TEST(Files, AppendFileText) {
    u3test::TempDir dir;
    const std::string f = dir / "log.txt";
    EXPECT_TRUE(AppendFileText(f, "one\r\n"));  // created when missing
    EXPECT_TRUE(AppendFileText(f, ""));
    EXPECT_TRUE(AppendFileText(f, "two"));
    EXPECT_EQ(u3test::ReadFile(f), "one\r\ntwo");
    // A log is the group's at most, whatever the umask gives; one made readable by others
    // before is no longer.
    const mode_t mask = ::umask(0);
    // With umask 0 a new log is 0660; with 022 it is 0660 & ~022 = 0640. An existing 0644 log
    // becomes 0640 under both masks.
    for (const mode_t umask : {mode_t{0}, mode_t{022}}) {
        ::umask(umask);
        // The mask names the files in decimal, e.g. made0.log and made18.log, since octal 022 is
        // 18.
        const std::string made = dir / ("made" + std::to_string(umask) + ".log");
        const std::string old = dir / ("old" + std::to_string(umask) + ".log");
        u3test::WriteFile(old, "");
        ::chmod(old.c_str(), 0644);
        EXPECT_TRUE(AppendFileText(made, "a"));
        EXPECT_TRUE(AppendFileText(old, "a"));
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u & ~umask) << made;
        ASSERT_EQ(::stat(old.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << old;
    }
    ::umask(mask);
    // AppendFileText returns false for a path in a missing folder and for a folder. WriteFully
    // fails on descriptor -1, but succeeds when it has zero bytes to write.
    EXPECT_FALSE(AppendFileText(dir / "no/such/folder/x", "a"));
    EXPECT_FALSE(AppendFileText(dir.path(), "a"));  // a folder
    EXPECT_FALSE(WriteFully(-1, "a", 1));
    EXPECT_TRUE(WriteFully(-1, "", 0));  // nothing to write
}

TEST(Files, SizeCopyZipAndMasks) {
    u3test::TempDir dir;
    // GetFileSize64 answers -1 for a folder and for a missing file.
    EXPECT_EQ(GetFileSize64(dir.path()), -1);
    EXPECT_EQ(GetFileSize64(dir / "missing"), -1);
    // A sparse file beyond 4 GiB keeps its 64-bit size.
    {
        const std::string big = dir / "big";
        u3test::WriteFile(big, "");
        // truncate makes a sparse file of 5,000,000,000 bytes without writing data; that is above
        // 2^32 = 4,294,967,296, so a 32-bit size would come out wrong.
        ASSERT_EQ(::truncate(big.c_str(), INT64_C(5000000000)), 0);
        EXPECT_EQ(GetFileSize64(big), INT64_C(5000000000));
        fs::remove(big);
    }
    // a.zip starts with the header IsZipFile accepts; a one-byte file, a missing file and a blank
    // name are all rejected.
    u3test::WriteFile(dir / "a.zip", "PK\x03\x04rest");
    u3test::WriteFile(dir / "one", "P");
    EXPECT_TRUE(IsZipFile(dir / "a.zip"));
    EXPECT_FALSE(IsZipFile(dir / "one"));
    EXPECT_FALSE(IsZipFile(dir / "missing"));
    EXPECT_FALSE(IsZipFile("  "));
    // The target is longer than the source, so matching content afterwards shows CopyFileTo
    // truncates; a failed copy from a missing source creates no target.
    u3test::WriteFile(dir / "target", "old content that is longer");
    EXPECT_TRUE(CopyFileTo(dir / "a.zip", dir / "target"));
    EXPECT_EQ(u3test::ReadFile(dir / "target"), "PK\x03\x04rest");
    EXPECT_FALSE(CopyFileTo(dir / "missing", dir / "t2"));
    EXPECT_FALSE(fs::exists(dir / "t2"));

    // sub.log is a folder that matches the mask: ListFiles leaves it out and DeleteFilesByMask
    // leaves it in place.
    fs::create_directory(dir / "sub.log");
    u3test::WriteFile(dir / "x.log", "");
    u3test::WriteFile(dir / "Y.LOG", "");
    TStringList list;
    // The expected list holds x.log once and then Y.LOG, matched despite its upper-case extension;
    // a trailing slash on the folder is accepted.
    list.Add(dir / "x.log");
    ListFiles("*.log", dir.path() + "/", &list);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{dir / "x.log", dir / "Y.LOG"}));
    // A null list must be accepted.
    ListFiles("*.log", dir.path(), nullptr);
    // DeleteFilesByMask returns false when nothing matches.
    EXPECT_FALSE(DeleteFilesByMask(dir / "*.none"));
    EXPECT_TRUE(DeleteFilesByMask(dir / "*.log"));
    EXPECT_FALSE(fs::exists(dir / "x.log"));
    EXPECT_TRUE(fs::is_directory(dir / "sub.log"));
    u3test::WriteFile(dir / "k.tmp", "");
    DeleteFilesInDir(dir.path(), "*.tmp");
    EXPECT_FALSE(fs::exists(dir / "k.tmp"));
}

TEST(Files, DeleteDirectoryNeverFollowsLinks) {
    u3test::TempDir dir;
    const std::string outside = dir / "outside";
    fs::create_directories(outside + "/keep");
    u3test::WriteFile(outside + "/keep/precious.txt", "x");
    u3test::WriteFile(dir / "precious2.txt", "y");
    const std::string tree = dir / "tree";
    fs::create_directories(tree + "/a/b");
    u3test::WriteFile(tree + "/a/b/f.txt", "1");
    u3test::WriteFile(tree + "/top.txt", "2");
    // linkdir and linkfile point outside the tree; deleting must remove the links and leave their
    // targets.
    fs::create_directory_symlink(outside, tree + "/a/linkdir");
    fs::create_symlink(dir / "precious2.txt", tree + "/linkfile");

    // Without remove-itself only files go; folders stay.
    EXPECT_TRUE(DeleteDirectory(tree, false));
    EXPECT_TRUE(fs::is_directory(tree + "/a/b"));
    EXPECT_FALSE(fs::exists(tree + "/a/b/f.txt"));
    // The folder link is treated like a file here: it goes while its target stays.
    EXPECT_FALSE(fs::is_symlink(tree + "/a/linkdir"));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious.txt"));
    EXPECT_TRUE(fs::exists(dir / "precious2.txt"));

    // The link is made again, and the trailing slash on the tree path must not stop the tree
    // itself from being removed.
    fs::create_directory_symlink(outside, tree + "/a/linkdir");
    EXPECT_TRUE(DeleteDirectory(tree + "/", true));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious.txt"));

    // A link to a folder is not entered when named directly.
    fs::create_directory_symlink(outside, dir / "toplink");
    // DeleteDirectory returns false, and the target's contents stay.
    EXPECT_FALSE(DeleteDirectory(dir / "toplink", true));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious.txt"));
}

TEST(Files, DeleteDirectoryRefusesEmptyAndRoot) {
    // Empty, blank and every spelling of the root are refused in both modes; the /proc check
    // afterwards confirms the root was not emptied.
    for (const char* p : {"", "  ", "/", "//", "/.", "/..", "/./"}) {
        EXPECT_FALSE(DeleteDirectory(p, true)) << "'" << p << "'";
        EXPECT_FALSE(DeleteDirectory(p, false)) << "'" << p << "'";
    }
    EXPECT_TRUE(fs::exists("/proc"));
    u3test::TempDir dir;
    // A missing path and a regular file are refused as well, and the file stays.
    EXPECT_FALSE(DeleteDirectory(dir / "missing", true));
    u3test::WriteFile(dir / "file", "");
    EXPECT_FALSE(DeleteDirectory(dir / "file", true));
    EXPECT_TRUE(fs::exists(dir / "file"));
}

TEST(Files, RealPathResolvesLinksAndDotsOfWhatExists) {
    u3test::TempDir dir;
    const std::string real = fs::canonical(dir.path()).string();  // /tmp may be a link itself
    u3test::WriteFile(dir / "file", "");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "file", dir / "link");
    // RealPath resolves links and .. segments and drops a trailing slash; it gives an empty string
    // for a missing path, for a file used as a folder, and for an empty path.
    EXPECT_EQ(RealPath(dir / "link"), real + "/file");
    EXPECT_EQ(RealPath(dir / "sub/../file"), real + "/file");
    EXPECT_EQ(RealPath(dir / "sub/"), real + "/sub");
    EXPECT_EQ(RealPath(dir / "missing"), "");
    EXPECT_EQ(RealPath(dir / "link/.."), "");  // a file is no folder
    EXPECT_EQ(RealPath(""), "");
}

TEST(Files, CreateUniqueTempDir) {
    u3test::TempDir dir;
    // Its tick far beyond any earlier clock's, so that no call before this test counts as the
    // previous one.
    TFakeClock clock(EncodeDateTime(2009, 3, 4, 13, 5, 9, 7), std::uint64_t{1} << 40);
    // The guard installs the fake clock for this scope, so CreateUniqueTempDir reads its time and
    // its sleeps are counted by SleptMs.
    TClockGuard guard(clock);
    const std::string base = dir / "data/temp";
    // Expected name: the milliseconds between the two encoded moments plus msAfter, rounded, in
    // upper-case hex after a literal "000" under base.
    const auto name = [&](int msAfter) {
        const double ms =
            (EncodeDateTime(2009, 3, 4, 13, 5, 9, 7) - EncodeDate(2005, 1, 1)) * 86400000.0 +
            msAfter;
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(ms + 0.5));
        return base + "/000" + hex;
    };
    // The first call under a clock takes its stem at once.
    const std::string a = CreateUniqueTempDir(base);
    EXPECT_EQ(a, name(0));
    EXPECT_EQ(clock.SleptMs(), 0u);
    // A call right after waits until 10 ms have passed since the previous stem: a new stem.
    clock.Advance(3);
    const std::string b = CreateUniqueTempDir(base);
    EXPECT_EQ(b, name(10));
    // Advance(3) plus a 7 ms sleep makes the 10 ms gap, so b's stem is name(10).
    EXPECT_EQ(clock.SleptMs(), 7u);
    EXPECT_TRUE(fs::is_directory(a));
    EXPECT_TRUE(fs::is_directory(b));
    // A call later than that does not wait. A name taken in any form, a symbolic link among
    // them, is not reused: the next suffix is.
    clock.Advance(40);
    // The fake time is now 3 + 7 + 40 = 50 ms after the start, so the stem is name(50); with that
    // name and suffix 001 both taken, 002 is chosen.
    fs::create_directory(name(50));
    fs::create_directory_symlink(dir.path(), name(50) + "001");
    const std::string c = CreateUniqueTempDir(base);
    EXPECT_EQ(c, name(50) + "002");
    EXPECT_EQ(clock.SleptMs(), 7u);
    // An empty base yields an empty string and no folder.
    EXPECT_EQ(CreateUniqueTempDir(""), "");
}

TEST(Programs, RunAndShellOpen) {
    u3test::TempDir dir;
    // The logger writes into the temp folder so the RunProgram error line can be read back.
    AppLogger().SetFileName(dir / "p_ext.log");
    const std::string marker = dir / "ran";
    EXPECT_TRUE(RunProgramAndWait("touch \"" + marker + "\""));
    EXPECT_TRUE(fs::exists(marker));
    // RunProgram returns a positive value when the program starts.
    EXPECT_GT(RunProgram("true"), 0);
    std::string reported;
    // On a failed start the hook gets the error text, RunProgram returns 0, and the same text is
    // logged after "L1" with a blank before the CRLF.
    SetRunProgramErrorHook([&](const std::string& t) { reported = t; });
    EXPECT_EQ(RunProgram("/no/such/program --x"), 0);
    EXPECT_EQ(reported, "Cannot start application /no/such/program --x");
    EXPECT_FALSE(RunProgramAndWait("/no/such/program"));
    EXPECT_NE(u3test::ReadFile(dir / "p_ext.log")
                  .find("L1 An error occured in RunProgram. Message: Cannot start application "
                        "/no/such/program --x \r\n"),
              std::string::npos);
    SetRunProgramErrorHook(nullptr);
    // Double quotes group words, a backslash escapes a quote, and trailing blanks add no empty
    // item.
    EXPECT_EQ(SplitCommandLine("a \"b c\" d\\\"e  "),
              (std::vector<std::string>{"a", "b c", "d\"e"}));

    std::string opened;
    // The hook stands in for opening and its result is passed through; a missing file gives 32 or
    // less, and a relative name that starts with a dash is resolved against the given folder.
    SetShellOpenHook([&](const std::string& t) {
        opened = t;
        return 42;
    });
    EXPECT_EQ(ShellOpen("https://example.org/x", "", "", 0), 42);
    EXPECT_EQ(opened, "https://example.org/x");
    EXPECT_LE(ShellOpen(dir / "missing.pdf", "", "", 0), 32);
    u3test::WriteFile(dir / "-doc.pdf", "");
    EXPECT_EQ(ShellOpen("-doc.pdf", "", dir.path(), 0), 42);
    EXPECT_EQ(opened, dir / "-doc.pdf");
    SetShellOpenHook(nullptr);

    // Without a hook BrowseForFolder returns false; with one, the hook's folder and result come
    // back.
    std::string folder = "/start";
    EXPECT_FALSE(BrowseForFolder(folder, "Pick"));
    SetBrowseForFolderHook([](std::string& f, const std::string& title) {
        f = "/chosen/" + title;
        return true;
    });
    EXPECT_TRUE(BrowseForFolder(folder, "Pick"));
    EXPECT_EQ(folder, "/chosen/Pick");
    SetBrowseForFolderHook(nullptr);
}

}  // namespace
