// Client commands that work on files, ini files and the file system.
#include <filesystem>

#include <fstream>
#include "ClientTestEnv.h"

#include "g3ClientSender.h"

using namespace e3;
namespace fs = std::filesystem;

namespace {

// Fixture for file commands: "cb" records ModalResult, Files, FileSize and FilesSize joined by
// "|", so "1|||" means only ModalResult 1 was sent.
class Commands : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        InitSession();
        Session->RegisterProcedure("cb", [this](g3::TServerUser& s) {
            Seen.push_back(s.GetInputString("ModalResult") + "|" + s.GetInputString("Files") + "|" +
                           s.GetInputString("FileSize") + "|" + s.GetInputString("FilesSize"));
        });
        Dir = Root + "/data";
        fs::create_directories(Dir);
    }
    // Sends one target and value as a reply of a single pair.
    void Apply(const std::string& target, const std::string& value) {
        e3test::ApplyReply({{target, value}});
    }
    std::vector<std::string> Seen;
    std::string Dir;
};

}  // namespace

// Copying creates a missing target folder and keeps the name when the target is a folder; a
// missing source makes "_CopyFile" throw.
TEST_F(Commands, CopyFileIntoFolderAndFailures) {
    e3test::WriteAll(Dir + "/a.txt", "content");
    Apply("Client._CopyFile", Dir + "/a.txt<|>" + Dir + "/new/b.txt<|>cb");  // the folder is made
    EXPECT_EQ(e3test::ReadAll(Dir + "/new/b.txt"), "content");
    fs::create_directories(Dir + "/into");
    Apply("Client._CopyFile", Dir + "/a.txt<|>" + Dir + "/into<|>cb");
    EXPECT_EQ(e3test::ReadAll(Dir + "/into/a.txt"), "content");
    EXPECT_THROW(Apply("Client._CopyFile", Dir + "/missing.txt<|>" + Dir + "/b.txt<|>cb"),
                 std::exception);
    Apply("Client._SendFile", Dir + "/missing.txt<|>" + Dir + "/b.txt<|>cb");
    // The destination comes first and the source second: c.txt receives a.txt's content.
    Apply("Client._ReceiveFile", Dir + "/c.txt<|>" + Dir + "/a.txt<|>cb");
    EXPECT_EQ(e3test::ReadAll(Dir + "/c.txt"), "content");
    // Four results from five commands; the third, "-1", belongs to a missing source.
    ASSERT_EQ(Seen.size(), 4u);
    EXPECT_EQ(Seen[0].substr(0, 2), "1|");
    EXPECT_EQ(Seen[1].substr(0, 2), "1|");
    EXPECT_EQ(Seen[2].substr(0, 3), "-1|");
    EXPECT_EQ(Seen[3].substr(0, 2), "1|");
}

// File lists report names in Files and their total in FileSize; "_GetFileListSize" totals the
// names given and counts each missing one as -1.
TEST_F(Commands, FileListsAndSizes) {
    Apply("Client._GetFileList", Dir + "/*.none<|>0<|>cb");
    e3test::WriteAll(Dir + "/one.log", "12345");
    e3test::WriteAll(Dir + "/two.log", "123");
    e3test::WriteAll(Dir + "/skip.txt", "1");
    Apply("Client._GetFileList", Dir + "/*.log<|>0<|>cb");
    Apply("Client._GetFileListSize", Dir + "/one.log||" + Dir + "/missing<|>cb");
    ASSERT_EQ(Seen.size(), 3u);
    // No match: ModalResult 1, empty Files and a FileSize of 0.
    EXPECT_EQ(Seen[0], "1||0|");
    EXPECT_NE(Seen[1].find(Dir + "/one.log"), std::string::npos);
    EXPECT_NE(Seen[1].find(Dir + "/two.log"), std::string::npos);
    EXPECT_EQ(Seen[1].find("skip.txt"), std::string::npos);
    // FileSize is 5 + 3 = 8 for the two .log files; FilesSize stays empty.
    EXPECT_EQ(Seen[1].substr(Seen[1].size() - 3), "|8|");
    EXPECT_EQ(Seen[2], "|||4");  // 5 + (-1)
    // An empty line between two names counts as a name that does not exist; a trailing line
    // break adds no line.
    Apply("Client._GetFileListSize", Dir + "/one.log||||" + Dir + "/two.log||<|>cb");
    // One name reads "" between the two runs of "||", each empty or missing one adding -1.
    EXPECT_EQ(Seen.back(), "|||7");  // 5 + (-1) + 3
}

// The attribute mask adds folders (16) and hidden entries (2) to the plain files found.
TEST_F(Commands, FileListFollowsTheAttributeMask) {
    // A plain file, a hidden dot file and a folder all match *.dat.
    e3test::WriteAll(Dir + "/plain.dat", "12");
    e3test::WriteAll(Dir + "/.hidden.dat", "1");
    fs::create_directories(Dir + "/folder.dat");
    struct Case {
        int Attributes;
        std::vector<std::string> Names;
    } cases[] = {
        {0, {"plain.dat"}},
        {0x10, {"plain.dat", "folder.dat"}},
        {0x02, {"plain.dat", ".hidden.dat"}},
        {0x12, {"plain.dat", ".hidden.dat", "folder.dat"}},
    };
    for (const auto& c : cases) {
        Seen.clear();
        // The mask is sent in decimal, so 0x12 travels as "18".
        Apply("Client._GetFileList", Dir + "/*.dat<|>" + std::to_string(c.Attributes) + "<|>cb");
        ASSERT_EQ(Seen.size(), 1u);
        int listed = 0;
        // Counting every occurrence of Dir checks no entry is listed beyond the expected ones.
        for (size_t p = Seen[0].find(Dir); p != std::string::npos; p = Seen[0].find(Dir, p + 1))
            ++listed;
        EXPECT_EQ(listed, static_cast<int>(c.Names.size())) << c.Attributes << ": " << Seen[0];
        for (const auto& n : c.Names)
            EXPECT_NE(Seen[0].find(Dir + "/" + n), std::string::npos) << c.Attributes << n;
    }
}

TEST_F(Commands, IniFilesAndExistence) {
    std::string ini = Dir + "/s.ini";
    // Key read back, a missing key gives "def", and a key of " " returns the section's lines such
    // as "Key=Value 1".
    Apply("Client._SetIniFile", ini + "<|>Main<|>Key<|>Value 1");
    Apply("Client._GetIniFile", ini + "<|>Main<|>Key<|>def<|>cb");
    Apply("Client._GetIniFile", ini + "<|>Main<|>Other<|>def<|>cb");
    Apply("Client._GetIniFile", ini + "<|>Main<|> <|><|>cb");
    Apply("Client._FileExists", ini + "<|>cb");
    Apply("Client._FileExists", Dir + "/none<|>cb");
    // Reading from an ini file that does not exist throws instead of calling back.
    EXPECT_THROW(Apply("Client._GetIniFile", Dir + "/none.ini<|> <|> <|><|>cb"), std::exception);
    ASSERT_EQ(Seen.size(), 5u);
    EXPECT_EQ(Seen[0], "Value 1|||");
    EXPECT_EQ(Seen[1], "def|||");
    EXPECT_EQ(Seen[2].substr(0, 11), "Key=Value 1");
    EXPECT_EQ(Seen[3], "1|||");
    EXPECT_EQ(Seen[4], "0|||");
    Apply("Client._ForceDirectories", Dir + "/x/y/z");
    EXPECT_TRUE(fs::is_directory(Dir + "/x/y/z"));
    // These commands take any value and must complete without throwing.
    for (const char* noop : {"_ViewPDF", "_PrintRTF", "_InitOpenSSL", "_CurrentForm"})
        Apply(std::string("Client.") + noop, "anything");
}

// A registered command handler runs instead of the built-in one; registering nullptr removes it,
// so the built-in command runs again and got stays empty.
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

// ---- message boxes, windows, shell, live update, large files, the rest ------------------------

#include <QCoreApplication>
#include <QKeyEvent>

#include "Fakes.h"
#include "TextForms.h"
#include "e3CheckBox.h"
#include "e3MessageBox.h"
#include "e3ProgressLabel.h"
#include "e3SpeedButton.h"
#include "g3ClientPaths.h"

namespace {

// Message boxes go through the real dialog; Act acts on it, and the form's ModalResult, the
// zero-based index of the button chosen, reaches "cbc".
class MoreCommands : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        Session->RegisterProcedure("cbc", [this](g3::TServerUser& s) {
            Seen.push_back(s.GetInputString("ModalResult") + "|" + s.GetInputString("Checked"));
        });
        // Message boxes are the real dialog, answered by a scripted action on it.
        Driver.OnMessage = [](vcl::TMessageBoxRequest& r) { return ExecuteButtonMessage(r); };
        Driver.OnModal = [this](vcl::TCustomForm& f) {
            if (auto* m = vcl::As<TMessageForm>(&f); m && Act) Act(*m);
            return f.ModalResult();
        };
    }
    // When empty, the modal hook returns the form's ModalResult unchanged.
    std::function<void(TMessageForm&)> Act;
};

// Clicks the speed button named, such as "Button0" for the first button.
void Press(TMessageForm& f, const char* button) {
    auto* b = vcl::As<Te3_SpeedButton>(f.FindComponent(button));
    ASSERT_NE(b, nullptr);
    b->Click();
}

}  // namespace

// Button1 gives 1, Escape chooses the second button "&Cancel" (also 1), and Button0 with a ticked
// check gives "0|1".
TEST_F(MoreCommands, MessageBoxesAnsweredOnTheRealDialog) {
    std::string text;
    Act = [&](TMessageForm& f) {
        text = f.MessageText();
        Press(f, "Button1");
    };
    // The field after the text lines is ignored; the three lines are joined with CRLF.
    Apply("Client._ShowMessage", "Title<|>Line 1<|>Line 2<|>Line 3<|>ignored<|>&Yes,&No<|>cbc");
    EXPECT_EQ(text, "Line 1\r\nLine 2\r\nLine 3");
    Act = [&](TMessageForm& f) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(f.Peer(), &esc);
    };
    Apply("Client._ShowMessage", "Title<|>Text<|>check<|>&OK,&Cancel<|>cbc");
    Act = [&](TMessageForm& f) {
        ASSERT_NE(f.CheckBox(), nullptr);
        EXPECT_EQ(f.CheckBox()->Caption(), "Remember");
        e3test::UserClick(f.CheckBox());
        Press(f, "Button0");
    };
    Apply("Client._ShowMessageCheck", "Title<|>Text<|>Remember<|>x<|>&OK,&Cancel<|>cbc");
    // Five fields carry no callback, so Seen keeps three entries.
    Apply("Client._ShowMessageCheck",
          "Title<|>Text<|>Remember<|>x<|>&OK");  // five fields: no callback
    ASSERT_EQ(Seen.size(), 3u);
    EXPECT_EQ(Seen[0].substr(0, 2), "1|");
    EXPECT_EQ(Seen[1].substr(0, 2), "1|");  // Esc pressed "&Cancel"
    EXPECT_EQ(Seen[2], "0|1");
}

// One information window is reused across shows; the progress window turns its label's progress on
// when shown and off when hidden.
TEST_F(MoreCommands, InformationAndProgressWindows) {
    Apply("Client._HideInfoMessage", "");  // none yet: nothing happens
    Apply("Client._ShowInfoMessage", "Please wait<|>Reading the list");
    ASSERT_NE(Client->InfoWindow(), nullptr);
    EXPECT_TRUE(Client->InfoWindow()->Visible());
    EXPECT_EQ(Client->InfoWindow()->Caption(), "Please wait");
    TFormMessage* first = Client->InfoWindow();
    Apply("Client._ShowInfoMessage", "Again<|>Other text");
    EXPECT_EQ(Client->InfoWindow(), first);  // reused
    Apply("Client._HideInfoMessage", "");
    EXPECT_FALSE(first->Visible());
    Apply("Client._ShowProgressInfo", "Backup<|>Database is being backed up<|>Working");
    ASSERT_NE(Client->ProgressWindow(), nullptr);
    EXPECT_TRUE(Client->ProgressWindow()->Visible());
    ASSERT_NE(Client->ProgressWindow()->ProgressLabel, nullptr);
    EXPECT_TRUE(Client->ProgressWindow()->ProgressLabel->ShowProgress());
    Apply("Client._HideProgressInfo", "");
    EXPECT_FALSE(Client->ProgressWindow()->Visible());
    EXPECT_FALSE(Client->ProgressWindow()->ProgressLabel->ShowProgress());
}

// The fake shell records what would be opened; only an existing file, a web address and a mail
// address reach it.
TEST_F(MoreCommands, ShellOpensOnlyFilesAndWebOrMailAddresses) {
    auto shell = std::make_shared<platform::FakeShell>();
    platform::ScopedShell scope(shell);
    e3test::WriteAll(Dir + "/doc.pdf", "%PDF");
    Apply("Client._ShellExecute", Dir + "/doc.pdf");
    Apply("Client._StartURL", "https://example.org/help");
    Apply("Client._StartURL", "mailto:admin@example.org");
    // A missing file, a file URL, a script scheme, an option-like word and a shell substitution
    // are all refused.
    for (const std::string& bad : {Dir + "/missing.pdf", std::string("file:///etc/passwd"),
                                   std::string("javascript:alert(1)"), std::string("-e rm"),
                                   std::string("$(touch " + Dir + "/x)")})
        Apply("Client._ShellExecute", bad);
    ASSERT_EQ(shell->opened.size(), 3u);
    EXPECT_EQ(shell->opened[1], "https://example.org/help");
    // The substitution never ran, since no file x was made.
    EXPECT_FALSE(fs::exists(Dir + "/x"));
}

// Only a program named LUClient.exe is run, with the rest of the value as its argument; the script
// writes to that argument.
TEST_F(MoreCommands, LiveUpdateRunsOnlyTheConfiguredProgram) {
    std::string program = Dir + "/LUClient.exe";
    e3test::WriteAll(program, "#!/bin/sh\necho run > \"$1\"\n");
    // owner_all sets the execute bit so the script can be run.
    fs::permissions(program, fs::perms::owner_all);
    Apply("Client._RunLiveUpdate", program + " " + Dir + "/ran.txt<|>cb");
    EXPECT_TRUE(fs::exists(Dir + "/ran.txt"));
    std::string other = Dir + "/other.sh";
    e3test::WriteAll(other, "#!/bin/sh\necho run > \"$1\"\n");
    fs::permissions(other, fs::perms::owner_all);
    Apply("Client._RunLiveUpdate", other + " " + Dir + "/not.txt<|>cb");
    EXPECT_FALSE(fs::exists(Dir + "/not.txt"));
    // The refused run still calls back, with an empty ModalResult.
    ASSERT_EQ(Seen.size(), 2u);  // the callback follows in both cases
    EXPECT_EQ(Seen[1], "|||");
}

// A sparse file of 5368709120 + 7 bytes plus 3 bytes totals 5368709130, beyond 32 bits.
TEST_F(MoreCommands, FileSizesAreNotCutTo32Bits) {
    const std::string big = Dir + "/big.fdb";
    { std::ofstream(big, std::ios::binary); }
    std::error_code ec;
    fs::resize_file(big, 5368709120ull + 7, ec);  // sparse: no disk used
    if (ec) GTEST_SKIP() << "sparse files not supported here";
    e3test::WriteAll(Dir + "/small.fdb", "123");
    Apply("Client._GetFileListSize", big + "||" + Dir + "/small.fdb<|>cb");
    Apply("Client._GetFileList", Dir + "/*.fdb<|>0<|>cb");
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Seen[0], "|||5368709130");
    // The last field before the trailing "|" is FileSize, the total of both .fdb files.
    EXPECT_EQ(Seen[1].substr(Seen[1].rfind("|", Seen[1].size() - 2)), "|5368709130|");
}

TEST_F(MoreCommands, RemainingCommandsDoWhatTheyName) {
    // "_Callback" calls the procedure with the value as its ModalResult.
    Apply("Client._Callback", "cb<|>hello");
    EXPECT_EQ(Seen.back(), "hello|||");
    Client->LangText("k.1", "Some text");
    Apply("Client._ClearLangTextLists", "x");
    EXPECT_EQ(Client->LangTextCount(), 0);
    // An empty owner also files the component as free.
    Apply("Client._Create", "Te3_PopupMenu<|><|>pmFree");
    EXPECT_NE(Client->FreeComponents().Find("pmFree"), nullptr);
    Apply("Client._SetVariable", "Who<|>first<|>Ana");
    EXPECT_EQ(Client->Variables().GetVariable("Who"), "Ana");
    Apply("Client._Title", "Administration");
    EXPECT_EQ(vcl::Application().Title(), "Administration");
    Apply("Client._Message", "a<|>b<|>notanumber<|>d<|>e<|>f");  // no host: nothing
    Apply("Client._ProcessMessages", "");
    Apply("Client._RestoreApplication", "");
    // Forms: one per alias, frames however often they are asked for.
    WriteForm("FormBackup", e3test::BackupForm());
    // Forms: one per alias, so the second create is ignored.
    Apply("Client._CreateForm", "FormBackup<|>Backup1");
    Apply("Client._CreateForm", "FormBackup<|>Backup1");
    int forms = 0;
    for (auto& f : Client->Forms().Items) forms += vcl::SameText(f.first, "Backup1");
    EXPECT_EQ(forms, 1);
    Apply("Client._CreateFormModal", "FormBackup<|>Backup2");
    ASSERT_NE(Client->Forms().Find("Backup2"), nullptr);
    // A form created for modal use gets an OnActivate handler.
    EXPECT_TRUE(static_cast<bool>(Client->Forms().Find("Backup2")->GetEvent("OnActivate")));
    // Handler parameter lists.
    Te3_ClientForm* form = Client->Forms().Find("Backup1");
    Client->SetCurrentForm(form);
    Apply("Client._EventFunction",
          "FormBackup_spbBackup_OnClick<|>lblStatus.Caption<|>edtPassword.Text");
    std::string params = form->ParamLists().Value("FormBackup_spbBackup_OnClick");
    // Appended fields follow the existing list, so lblStatus.Caption appears twice.
    EXPECT_EQ(params, "edtDir.Text\r\nlblStatus.Caption\r\nlblStatus.Caption\r\nedtPassword.Text");
    Apply("Client._EventFunction",
          "FormBackup_spbBackup<|>x.Text");  // only whole handler names match
    EXPECT_FALSE(form->ParamLists().Has("FormBackup_spbBackup"));
    Apply("Client._EventFunction", "FormBackup_spbBackup_OnClick<|>snil");
    EXPECT_FALSE(form->ParamLists().Has("FormBackup_spbBackup_OnClick"));
    // Values read back by a named event.
    std::string got;
    Session->RegisterProcedure(
        "readValues", [&](g3::TServerUser& s) { got = s.GetInputString("Backup1.edtDir.Text"); });
    // The named event reads each path given; the backup form's edtDir holds "/backup".
    Apply("Client._GetValues", "readValues<|>Backup1.edtDir.Text");
    EXPECT_EQ(got, "/backup");
    // Commands that must accept any value without throwing.
    for (const char* noop :
         {"_AbstractCountWords", "_CurrentForm", "_DirectoryExists", "_EditAbstract",
          "_GetGUIEngine", "_InitOpenSSL", "_InitPKCS11", "_PreviewAbstract", "_PrintAbstract",
          "_PrintPDF", "_PrintRTF", "_SetAbstractParams", "_ShowMessageImage", "_StartGUIEngine",
          "_ViewPDF", "_ViewPDFList", "_ViewPDFExt", "_ViewRTFList"})
        EXPECT_NO_THROW(Apply(std::string("Client.") + noop, "any<|>value"));
}
