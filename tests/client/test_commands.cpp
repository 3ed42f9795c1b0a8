// Client commands that work on files, ini files and the file system.
#include <filesystem>

#include "ClientTestEnv.h"
#include "g3ClientSender.h"

using namespace e3;
namespace fs = std::filesystem;

namespace {

class Commands : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        g3::TMemoryTextStream m("{\r\n;\r\n}");
        Session->ExecuteEvent("Client.OnClientInit", &m);
        Session->RegisterProcedure("cb", [this](g3::TServerUser& s) {
            Seen.push_back(s.GetInputString("ModalResult") + "|" + s.GetInputString("Files") + "|" + s.GetInputString("FileSize") +
                           "|" + s.GetInputString("FilesSize"));
        });
        Dir = Root + "/data";
        fs::create_directories(Dir);
    }
    void Apply(const std::string& target, const std::string& value) {
        std::string text = "{\r\n;\r\n" + target + "\r\n" + value + "\r\n;\r\n}";
        g3::TMemoryTextStream reply(text);
        auto s = TClientSender::CreateNamed("x");
        s->ApplyReply(reply);
    }
    std::vector<std::string> Seen;
    std::string Dir;
};

}  // namespace

TEST_F(Commands, CopyFileIntoFolderAndFailures) {
    e3test::WriteAll(Dir + "/a.txt", "content");
    Apply("Client._CopyFile", Dir + "/a.txt<|>" + Dir + "/new/b.txt<|>cb");  // the folder is made
    EXPECT_EQ(e3test::ReadAll(Dir + "/new/b.txt"), "content");
    fs::create_directories(Dir + "/into");
    Apply("Client._CopyFile", Dir + "/a.txt<|>" + Dir + "/into<|>cb");
    EXPECT_EQ(e3test::ReadAll(Dir + "/into/a.txt"), "content");
    EXPECT_THROW(Apply("Client._CopyFile", Dir + "/missing.txt<|>" + Dir + "/b.txt<|>cb"), std::exception);
    Apply("Client._SendFile", Dir + "/missing.txt<|>" + Dir + "/b.txt<|>cb");
    Apply("Client._ReceiveFile", Dir + "/c.txt<|>" + Dir + "/a.txt<|>cb");
    EXPECT_EQ(e3test::ReadAll(Dir + "/c.txt"), "content");
    ASSERT_EQ(Seen.size(), 4u);
    EXPECT_EQ(Seen[0].substr(0, 2), "1|");
    EXPECT_EQ(Seen[1].substr(0, 2), "1|");
    EXPECT_EQ(Seen[2].substr(0, 3), "-1|");
    EXPECT_EQ(Seen[3].substr(0, 2), "1|");
}

TEST_F(Commands, FileListsAndSizes) {
    Apply("Client._GetFileList", Dir + "/*.none<|>0<|>cb");
    e3test::WriteAll(Dir + "/one.log", "12345");
    e3test::WriteAll(Dir + "/two.log", "123");
    e3test::WriteAll(Dir + "/skip.txt", "1");
    Apply("Client._GetFileList", Dir + "/*.log<|>0<|>cb");
    Apply("Client._GetFileListSize", Dir + "/one.log||" + Dir + "/missing<|>cb");
    ASSERT_EQ(Seen.size(), 3u);
    EXPECT_EQ(Seen[0], "1||0|");
    EXPECT_NE(Seen[1].find(Dir + "/one.log"), std::string::npos);
    EXPECT_NE(Seen[1].find(Dir + "/two.log"), std::string::npos);
    EXPECT_EQ(Seen[1].find("skip.txt"), std::string::npos);
    EXPECT_EQ(Seen[1].substr(Seen[1].size() - 3), "|8|");
    EXPECT_EQ(Seen[2], "|||4");  // 5 + (-1)
}

TEST_F(Commands, IniFilesAndExistence) {
    std::string ini = Dir + "/s.ini";
    Apply("Client._SetIniFile", ini + "<|>Main<|>Key<|>Value 1");
    Apply("Client._GetIniFile", ini + "<|>Main<|>Key<|>def<|>cb");
    Apply("Client._GetIniFile", ini + "<|>Main<|>Other<|>def<|>cb");
    Apply("Client._GetIniFile", ini + "<|>Main<|> <|><|>cb");
    Apply("Client._FileExists", ini + "<|>cb");
    Apply("Client._FileExists", Dir + "/none<|>cb");
    EXPECT_THROW(Apply("Client._GetIniFile", Dir + "/none.ini<|> <|> <|><|>cb"), std::exception);
    ASSERT_EQ(Seen.size(), 5u);
    EXPECT_EQ(Seen[0], "Value 1|||");
    EXPECT_EQ(Seen[1], "def|||");
    EXPECT_EQ(Seen[2].substr(0, 11), "Key=Value 1");
    EXPECT_EQ(Seen[3], "1|||");
    EXPECT_EQ(Seen[4], "0|||");
    Apply("Client._ForceDirectories", Dir + "/x/y/z");
    EXPECT_TRUE(fs::is_directory(Dir + "/x/y/z"));
    for (const char* noop : {"_ViewPDF", "_PrintRTF", "_InitOpenSSL", "_CurrentForm"}) Apply(std::string("Client.") + noop, "anything");
}

TEST_F(Commands, RegisteredCommandTakesPrecedence) {
    std::string got;
    TClient::RegisterCommand("_ShowInfoMessage", [&](TClient&, const std::string& v) { got = v; });
    Apply("Client._ShowInfoMessage", "Caption<|>Text");
    EXPECT_EQ(got, "Caption<|>Text");
    TClient::RegisterCommand("_ShowInfoMessage", nullptr);
    got.clear();
    Apply("Client._ShowInfoMessage", "again");
    EXPECT_EQ(got, "");
}
