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

class DeliveryTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        u3::ForceDirectories(Root + "/config/tfm");
        u3::ForceDirectories(Root + "/config/img");
        WriteAll(Root + "/config/tfm/FrmTools.tfm", "{\n[\nClassName\nTe3_ClientForm\n]\n}\n");
        WriteAll(Root + "/config/img/Logo.png", std::string("\x89PNG\0\1", 6));
        WriteAll(Root + "/secret.txt", "top secret");
        StartApp();
        g3::SetTranslator(&Translator);
        Ready();
    }
    TRecordingTranslator Translator;
};

}  // namespace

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
    g3::UnregisterResource("FMFOLDERS_TFM");
}

TEST_F(DeliveryTest, ImagesAsBase64) {
    g3::TServerUser& s = Session();
    EXPECT_EQ(s.IGetFile("logo", "Image"), u3::EncodeStringBase64(std::string("\x89PNG\0\1", 6)));
    g3::RegisterResource("Arrow_png", "abc");
    EXPECT_EQ(s.IGetFile("ARROW", "Image"), "YWJj");
    EXPECT_EQ(s.IGetFile("none", "Image"), "snil");
    g3::UnregisterResource("Arrow_png");
}

TEST_F(DeliveryTest, NamesAndPathsOutsideTheAllowedFoldersAreRefused) {
    g3::TServerUser& s = Session();
    std::string tmp = s.TempDir();
    WriteAll(tmp + "ok.txt", "fine");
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
    EXPECT_THAT(ProcessLog(), Not(HasSubstr("top secret")));
    EXPECT_EQ(s.IGetFile("ok", "File", tmp + "ok.txt"), "ZmluZQ==");
    EXPECT_EQ(s.IGetFile("ok", "File", tmp + "./sub/../ok.txt"), "ZmluZQ==");
    // An update file under the application home.
    u3::ForceDirectories(Root + "/data/Update");
    WriteAll(Root + "/data/Update/patch.bin", "p");
    EXPECT_EQ(s.IGetFile("p", "File", Root + "/data/Update/patch.bin"), "cA==");
    // A form given by a path inside the configuration folder.
    EXPECT_THAT(s.IGetFile(Root + "/config/tfm/FrmTools.tfm", "Form"), HasSubstr("Te3_ClientForm"));
}

TEST_F(DeliveryTest, FileInChunks) {
    g3::TServerUser& s = Session();
    const std::int64_t size = 10 * 1024 * 1024 + 5;
    std::string data(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    WriteAll(s.TempDir() + "big.bin", data);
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
    WriteAll(s.TempDir() + "empty.bin", "");
    EXPECT_EQ(s.IGetFile("e", "BPART", s.TempDir() + "empty.bin"), "sizezero");
    EXPECT_EQ(s.IGetFile("e", "PART", s.TempDir() + "empty.bin"), "snil");
}

TEST_F(DeliveryTest, SendFilesOneByOne) {
    g3::TServerUser& s = Session();
    TFakeClient& c = *Clients.back();
    u3::ForceDirectories(Root + "/client");
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(s.TempDir() + "f" + std::to_string(i) + ".txt");
        WriteAll(files.back(), "content " + std::to_string(i));
    }
    std::vector<std::string> finals;
    s.RegisterProcedure(
        "F_Done", [&](g3::TServerUser& u) { finals.push_back(u.GetInputString("ModalResult")); });
    bool keepGoing = false;
    s.RegisterProcedure("F_Send", [&](g3::TServerUser& u) {
        u.SendFiles(Root + "/client/", files, "F_Done", keepGoing);
    });

    c.Raise("F_Send");
    EXPECT_EQ(ReadAll(Root + "/client/f2.txt"), "content 2");
    EXPECT_EQ(finals, (std::vector<std::string>{"1"}));

    // Without keep going a failed second copy ends the transfer; the final event sees the
    // client's answer.
    u3::DeleteFile(Root + "/client/f2.txt");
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

TEST_F(DeliveryTest, ChunkOfAMissingFileIsAnError) {
    g3::TServerUser& s = Session();
    EXPECT_EQ(s.IGetFile("gone", "BPART", s.TempDir() + "gone.bin"), "snil");
    EXPECT_THAT(ProcessLog(), HasSubstr("Error in TServerUser.IGetFile : Cannot open file \"" +
                                        s.TempDir() + "gone.bin\" \r\n"));
    EXPECT_THAT(SessionLog(s), HasSubstr("Can not found file - gone , type - BPART \r\n"));
    // Nothing stays open under the key.
    EXPECT_EQ(s.IGetFile("gone", "PART", s.TempDir() + "gone.bin"), "snil");
}
