// Forms, images and files delivered to the client; the allowed folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "EngineTestEnv.h"
#include "g3Resources.h"
#include "u3Base64.h"

using namespace g3test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Adds a layout in config/tfm and an image in config/img, plus secret.txt in the home's root,
// outside every folder delivery may read from.
class DeliveryTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Stops if the base SetUp failed, since Root may then be empty.
        if (HasFatalFailure()) return;
        u3::ForceDirectories(Root + "/config/tfm");
        u3::ForceDirectories(Root + "/config/img");
        // The layout is written with "\n" line ends; the form test expects "\r\n" back.
        testsupport::WriteAll(Root + "/config/tfm/FrmTools.tfm",
                              "{\n[\nClassName\nTe3_ClientForm\n]\n}\n");
        testsupport::WriteAll(Root + "/config/img/Logo.png", std::string("\x89PNG\0\1", 6));
        testsupport::WriteAll(Root + "/secret.txt", "top secret");
        StartApp();
        // Installed before Ready so the start-up event is already translated. The base TearDown
        // clears the pointer before this member is destroyed.
        g3::SetTranslator(&Translator);
        Ready();
    }
    TRecordingTranslator Translator;
};

}  // namespace

// Tries the layout file in config/tfm first, matching the name regardless of case, then a
// registered resource. The file path or the resource name, "FMFolders_tfm" (the name as asked plus
// "_tfm"), is the cache name the translator sees. A missing form is logged in the session's log,
// and an unknown kind answers "snil".
TEST_F(DeliveryTest, FormFromFolderThenResourceThenNothing) {
    g3::TServerUser& s = Session();
    EXPECT_EQ(s.IGetFile("FRMTOOLS", "form"),
              "T:{\r\n[\r\nClassName\r\nTe3_ClientForm\r\n]\r\n}\r\n");
    EXPECT_EQ(Translator.Forms.back(), Root + "/config/tfm/FrmTools.tfm");
    g3::RegisterResource("FMFOLDERS_TFM", "{\n}");
    EXPECT_EQ(s.IGetFile("FMFolders", "Form"), "T:{\r\n}\r\n");
    EXPECT_EQ(Translator.Forms.back(), "FMFolders_tfm");
    EXPECT_EQ(s.IGetFile("Missing", "Form"), "snil");
    EXPECT_THAT(SessionLog(s),
                HasSubstr("UID: " + s.UID() + " Can not found file - Missing , type - Form \r\n"));
    EXPECT_EQ(s.IGetFile("FrmTools", "Unknown"), "snil");
    // The resource registry is process-wide, so each test unregisters what it added.
    g3::UnregisterResource("FMFOLDERS_TFM");
}

// Image names are matched without regard to case, in config/img first ("logo" finds Logo.png) and
// then among resources ("ARROW" finds "Arrow_png"). Either way the bytes come back as Base64.
TEST_F(DeliveryTest, ImagesAsBase64) {
    g3::TServerUser& s = Session();
    EXPECT_EQ(s.IGetFile("logo", "Image"), u3::EncodeStringBase64(std::string("\x89PNG\0\1", 6)));
    g3::RegisterResource("Arrow_png", "abc");
    EXPECT_EQ(s.IGetFile("ARROW", "Image"), "YWJj");
    EXPECT_EQ(s.IGetFile("none", "Image"), "snil");
    g3::UnregisterResource("Arrow_png");
}

// Each refused case must answer "snil" and leave "An attempt to get file …" in the process log.
// The cases cover absolute paths, ".." climbing out of the session folder, a link out of it, and
// system paths even when they pass through an "Update" folder. For the form and image kinds they
// cover names carrying folders.
TEST_F(DeliveryTest, NamesAndPathsOutsideTheAllowedFoldersAreRefused) {
    g3::TServerUser& s = Session();
    std::string tmp = s.TempDir();
    testsupport::WriteAll(tmp + "ok.txt", "fine");
    ASSERT_EQ(symlink((Root + "/secret.txt").c_str(), (tmp + "link.txt").c_str()), 0);
    struct Case {
        std::string name, kind, path;
    } refused[] = {
        {"x", "File", Root + "/secret.txt"},
        {"x", "File", tmp + "../../../secret.txt"},
        {"x", "File", tmp + "link.txt"},
        {"x", "XML", "/etc/passwd"},
        {"x", "BPart", "/etc/Update/../passwd"},
        {"x", "File", "/etc/Update/passwd"},
        {"../../secret.txt", "Form", ""},
        {Root + "/secret.txt", "Form", ""},
        {"../secret", "Image", ""},
        {"tfm/FrmTools", "Form", ""},
        {"../../secret.txt", "JForm", ""},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(s.IGetFile(c.name, c.kind, c.path), "snil") << c.name << " " << c.path;
        EXPECT_THAT(ProcessLog(),
                    HasSubstr("An attempt to get file " + c.name + " of type " + c.kind))
            << c.name;
    }
    // Refusals are logged by name, kind and path only, never with the file's text.
    EXPECT_THAT(ProcessLog(), Not(HasSubstr("top secret")));
    EXPECT_EQ(s.IGetFile("ok", "File", tmp + "ok.txt"), "ZmluZQ==");
    // "sub" does not exist, so this passes only if "." and ".." are resolved on the path text
    // before the file is looked up.
    EXPECT_EQ(s.IGetFile("ok", "File", tmp + "./sub/../ok.txt"), "ZmluZQ==");
    // An update file under the application home.
    u3::ForceDirectories(Root + "/data/Update");
    testsupport::WriteAll(Root + "/data/Update/patch.bin", "p");
    EXPECT_EQ(s.IGetFile("p", "File", Root + "/data/Update/patch.bin"), "cA==");
    // A form given by a path inside the configuration folder.
    EXPECT_THAT(s.IGetFile(Root + "/config/tfm/FrmTools.tfm", "Form"), HasSubstr("Te3_ClientForm"));
}

// A 10 MiB + 5 byte file: BPART answers the first 8 MiB and PART the remaining 2 MiB + 5. A
// further PART answers "snil" because the read is over.
TEST_F(DeliveryTest, FileInChunks) {
    g3::TServerUser& s = Session();
    const std::int64_t size = 10 * 1024 * 1024 + 5;
    std::string data(static_cast<std::size_t>(size), '\0');
    // The bytes vary with position, so chunks out of order or repeated would fail the comparison
    // below.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    testsupport::WriteAll(s.TempDir() + "big.bin", data);
    std::string first = s.IGetFile("big", "BPART", s.TempDir() + "big.bin");
    std::string firstBytes = u3::DecodeBase64String(first);
    ASSERT_EQ(firstBytes.size(), 8u * 1024 * 1024);
    std::string second = u3::DecodeBase64String(s.IGetFile("big", "PART", s.TempDir() + "big.bin"));
    EXPECT_EQ(firstBytes + second, data);
    EXPECT_EQ(s.IGetFile("big", "PART", s.TempDir() + "big.bin"), "snil");
    // A new begin restarts the file.
    EXPECT_EQ(u3::DecodeBase64String(s.IGetFile("big", "BPART", s.TempDir() + "big.bin")).size(),
              8u * 1024 * 1024);
    EXPECT_EQ(u3::DecodeBase64String(s.IGetFile("big", "BPART", s.TempDir() + "big.bin")).size(),
              8u * 1024 * 1024);
    testsupport::WriteAll(s.TempDir() + "empty.bin", "");
    // An empty file answers "sizezero" instead of a chunk, and leaves nothing open for a following
    // PART.
    EXPECT_EQ(s.IGetFile("e", "BPART", s.TempDir() + "empty.bin"), "sizezero");
    EXPECT_EQ(s.IGetFile("e", "PART", s.TempDir() + "empty.bin"), "snil");
}

// SendFiles copies the files to the client one at a time, and the fake client performs each copy.
// Per the expectations here, F_Done receives "1" when all succeed, "-1" when a failure ends the
// transfer, and "False" when the transfer keeps going past a failure or has no files.
TEST_F(DeliveryTest, SendFilesOneByOne) {
    g3::TServerUser& s = Session();
    TFakeClient& c = *Clients.back();
    u3::ForceDirectories(Root + "/client");
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(s.TempDir() + "f" + std::to_string(i) + ".txt");
        testsupport::WriteAll(files.back(), "content " + std::to_string(i));
    }
    std::vector<std::string> finals;
    s.RegisterProcedure(
        "F_Done", [&](g3::TServerUser& u) { finals.push_back(u.GetInputString("ModalResult")); });
    bool keepGoing = false;
    s.RegisterProcedure("F_Send", [&](g3::TServerUser& u) {
        u.SendFiles(Root + "/client/", files, "F_Done", keepGoing);
    });

    c.Raise("F_Send");
    EXPECT_EQ(testsupport::ReadAll(Root + "/client/f2.txt"), "content 2");
    EXPECT_EQ(finals, (std::vector<std::string>{"1"}));

    // Without keep going a failed second copy ends the transfer; the final event sees the
    // client's answer.
    u3::DeleteFile(Root + "/client/f2.txt");
    // Makes the second copy of the next transfer fail: the index is one past the next copy's
    // index.
    c.FailingCopies = {c.CopiesRequested + 1};
    c.Raise("F_Send");
    EXPECT_FALSE(u3::FileExists(Root + "/client/f2.txt"));
    EXPECT_EQ(finals.back(), "-1");

    // With keep going all three are tried and the final event sees false.
    keepGoing = true;
    c.FailingCopies = {c.CopiesRequested + 1};
    c.Raise("F_Send");
    EXPECT_TRUE(u3::FileExists(Root + "/client/f2.txt"));
    EXPECT_EQ(finals.back(), "False");

    // No files at all.
    files.clear();
    c.Raise("F_Send");
    EXPECT_EQ(finals.back(), "False");
}

// A dotted name that names no readable file falls back to the resource of that exact name. This
// fallback is not logged as a refused attempt.
TEST_F(DeliveryTest, FormNamedByAPathFallsBackToItsResource) {
    g3::TServerUser& s = Session();
    g3::RegisterResource("Form.v2_tfm", "{\n}");
    // A name with a "." that names no readable file: the resource of that name answers.
    EXPECT_EQ(s.IGetFile("Form.v2", "Form"), "T:{\r\n}\r\n");
    EXPECT_EQ(Translator.Forms.back(), "Form.v2_tfm");
    EXPECT_THAT(ProcessLog(), Not(HasSubstr("An attempt to get file Form.v2")));
    g3::UnregisterResource("Form.v2_tfm");
    EXPECT_EQ(s.IGetFile("Form.v2", "Form"), "snil");
}

// The open failure goes to the process log and the missing file to the session log. The following
// PART shows that no read is left open under the name.
TEST_F(DeliveryTest, ChunkOfAMissingFileIsAnError) {
    g3::TServerUser& s = Session();
    EXPECT_EQ(s.IGetFile("gone", "BPART", s.TempDir() + "gone.bin"), "snil");
    EXPECT_THAT(ProcessLog(), HasSubstr("Error in TServerUser.IGetFile : Cannot open file \"" +
                                        s.TempDir() + "gone.bin\" \r\n"));
    EXPECT_THAT(SessionLog(s), HasSubstr("Can not found file - gone , type - BPART \r\n"));
    // Nothing stays open under the key.
    EXPECT_EQ(s.IGetFile("gone", "PART", s.TempDir() + "gone.bin"), "snil");
}

// The configuration file (with the database password) and the rest of the configuration folder
// never go out, whichever kind, whatever "..", "Update" or link leads there.
TEST_F(DeliveryTest, TheConfigurationFileIsNeverDelivered) {
    // The configuration file is written with a database password line that no answer may contain.
    g3::TServerUser& s = Session();
    WriteConfig("[Database]\nPassword=masterkey\n");
    const std::string conf = Root + "/config/e3admin.conf";
    const std::string tmp = s.TempDir();
    u3::ForceDirectories(Root + "/data/Update");
    u3::ForceDirectories(Root + "/config/Update");
    testsupport::WriteAll(Root + "/config/Update/settings.ini", "x=1");
    testsupport::WriteAll(Root + "/config/tfm/notes.txt", "not a layout");
    // These links lead to the configuration file from each folder delivery reads: the session
    // folder, data/Update, bin and config/img. A directory link points at the whole configuration
    // folder.
    ASSERT_EQ(symlink(conf.c_str(), (tmp + "conf.tfm").c_str()), 0);
    ASSERT_EQ(symlink(conf.c_str(), (Root + "/data/Update/conf.bin").c_str()), 0);
    ASSERT_EQ(symlink(conf.c_str(), (Root + "/bin/tree.dat").c_str()), 0);
    ASSERT_EQ(symlink(conf.c_str(), (Root + "/config/img/Conf.png").c_str()), 0);
    ASSERT_EQ(symlink((Root + "/config").c_str(), (tmp + "cfg").c_str()), 0);
    // A hard link is the configuration file itself under another name; the cases below expect it
    // refused in the session folder and in config/tfm alike.
    ASSERT_EQ(link(conf.c_str(), (tmp + "hard.txt").c_str()), 0);
    ASSERT_EQ(link(conf.c_str(), (Root + "/config/tfm/Hard.tfm").c_str()), 0);
    struct Case {
        std::string name, kind, path;
    } cases[] = {
        {"x", "File", Root + "/data/Update/../../config/e3admin.conf"},
        {"x", "File", Root + "/Update/../config/e3admin.conf"},
        {"x", "XML", Root + "/config/Update/../e3admin.conf"},
        {"x", "BPart", Root + "/data/Update/../../config/e3admin.conf"},
        {"x", "File", Root + "/data/Update/conf.bin"},
        {"x", "XML", Root + "/config/Update/settings.ini"},
        {"x", "File", Root + "/config/Update/settings.ini"},
        {"x", "File", tmp + "cfg/e3admin.conf"},
        {"x", "File", tmp + "hard.txt"},
        {"x", "BPart", tmp + "hard.txt"},
        {"Hard", "Form", ""},
        {conf, "Form", ""},
        {conf, "JForm", ""},
        {tmp + "conf.tfm", "Form", ""},
        {tmp + "cfg/e3admin.conf", "Form", ""},
        {Root + "/config/tfm/notes.txt", "Form", ""},
        {Root + "/config/tfm/FrmTools.tfm", "JForm", ""},
        {"x", "Tree", ""},
        {"Conf", "Image", ""},
    };
    // Besides "snil", any other answer is decoded and checked for the password.
    for (const auto& c : cases) {
        std::string answer = s.IGetFile(c.name, c.kind, c.path);
        EXPECT_EQ(answer, "snil") << c.kind << " " << c.name << " " << c.path;
        EXPECT_THAT(u3::DecodeBase64String(answer == "snil" ? "" : answer),
                    Not(HasSubstr("masterkey")));
    }
    // The log keeps the path exactly as asked, with its ".." steps unresolved.
    EXPECT_THAT(ProcessLog(), HasSubstr("An attempt to get file x of type File. Path: " + Root +
                                        "/data/Update/../../config/e3admin.conf"));
    EXPECT_THAT(ProcessLog(), HasSubstr("An attempt to get file " + conf + " of type Form"));
    // What may go out still does: an update file, a layout named by its path.
    testsupport::WriteAll(Root + "/data/Update/patch.bin", "p");
    // These show the refusals are narrow. An update file is still delivered, also through
    // "sub/..", and a layout is delivered when reached through the folder link into config/tfm.
    EXPECT_EQ(s.IGetFile("p", "File", Root + "/data/Update/patch.bin"), "cA==");
    EXPECT_EQ(s.IGetFile("p", "BPart", Root + "/data/Update/sub/../patch.bin"), "cA==");
    EXPECT_THAT(s.IGetFile(tmp + "cfg/tfm/FrmTools.tfm", "Form"), HasSubstr("Te3_ClientForm"));
}

// Links in the session's folder: a last step that is a link is not followed, a folder link that
// leads outside is refused, and a file swapped for a link during a chunked read goes on
// answering the bytes of the file that was opened.
TEST_F(DeliveryTest, LinksAndALinkSwappedDuringTheRead) {
    g3::TServerUser& s = Session();
    const std::string tmp = s.TempDir();
    testsupport::WriteAll(tmp + "inside.txt", "inside");
    ASSERT_EQ(symlink((tmp + "inside.txt").c_str(), (tmp + "alias.txt").c_str()), 0);
    // A link from the session folder to the home's root, through which secret.txt is reachable.
    ASSERT_EQ(symlink(Root.c_str(), (tmp + "out").c_str()), 0);
    for (const char* kind : {"File", "XML", "BPart"}) {
        EXPECT_EQ(s.IGetFile("o", kind, tmp + "out/secret.txt"), "snil") << kind;
        EXPECT_EQ(s.IGetFile("o", kind, tmp + "out/../secret.txt"), "snil") << kind;
    }
    // A link to a file of the folder itself is resolved before the test, so it reads that file.
    EXPECT_EQ(u3::DecodeBase64String(s.IGetFile("a", "File", tmp + "alias.txt")), "inside");

    // A 9 MiB file: the first chunk takes 8 MiB, then the name is swapped for a link to
    // secret.txt. The following PART must still answer the last 1 MiB of the file that was opened.
    const std::size_t size = 9 * 1024 * 1024;
    std::string data(size, 'd');
    testsupport::WriteAll(tmp + "big.bin", data);
    std::string first = u3::DecodeBase64String(s.IGetFile("b", "BPART", tmp + "big.bin"));
    ASSERT_EQ(first.size(), 8u * 1024 * 1024);
    ASSERT_EQ(rename((tmp + "big.bin").c_str(), (tmp + "old.bin").c_str()), 0);
    ASSERT_EQ(symlink((Root + "/secret.txt").c_str(), (tmp + "big.bin").c_str()), 0);
    std::string rest = u3::DecodeBase64String(s.IGetFile("b", "PART", tmp + "big.bin"));
    EXPECT_EQ(rest.size(), size - first.size());
    EXPECT_TRUE(first + rest == data);
    EXPECT_THAT(rest, Not(HasSubstr("top secret")));
    // A new begin on the swapped name is refused.
    EXPECT_EQ(s.IGetFile("b", "BPART", tmp + "big.bin"), "snil");
}
