// The folder tree under rights, the folder chooser, the settings page with its URL ranking and
// the live-update check, and the designated states with "BR" always kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "ExchangeTestEnv.h"
#include "g3Paths.h"
#include "u3Convert.h"
#include "u3StrLib.h"

using namespace tool;

namespace xtest {
namespace {

class SettingsFoldersTest : public ExchangeTest {
protected:
    // Adds an enabled EUSERS row of UTYPE 6 with the given parent. ASSERT_TRUE inside a void
    // helper only ends the helper, not the test.
    void AddFolder(int id, int parent, const std::string& name) {
        ASSERT_TRUE(
            Source->ExecSQL("INSERT INTO EUSERS (UID, UNAME, UTYPE, UDISABLED, UIDPARENT) VALUES "
                            "(:U, :N, 6, 0, :P)",
                            {{"U", id}, {"N", name}, {"P", parent}}));
    }
    // The ids the client tree received, in order.
    std::vector<int> AddedIds() {
        // Collects the values of every tvMove._AddChild the fake client received, takes the pipe
        // field at index 1 as the id, and uses 0 where it is not a number.
        std::vector<int> ids;
        for (const std::string& reply : Fake().Replies)
            for (const auto& [target, value] : g3test::ParseReply(reply))
                if (u3::SameText(target, "tvMove._AddChild"))
                    ids.push_back(u3::StrToIntDef(u3::GetPipeField(value, 1, ""), 0));
        return ids;
    }
    void EnableRights() {
        ASSERT_TRUE(Source->ExecSQL("UPDATE EUSERS SET UDISABLED = 0 WHERE UID = 0"));
    }
    std::string Ini(const std::string& section, const std::string& key) {
        return u3::ReadIniString(Suite, section, key, "<none>");
    }
};

TEST_F(SettingsFoldersTest, TheTreePlacesLateParentsEndsCyclesAndSkipsFixedParents) {
    // 60010 is inserted before its parent, yet it is placed under 60020. The cycle pair
    // 60030/60040, the folder under 50000 and the self-parented 60060 never reach the client: only
    // 50003, 60020 and 60010 are added.
    AddFolder(60010, 60020, "Child of a later folder");  // parent sorts after it
    AddFolder(60020, 0, "Top");
    AddFolder(60030, 60040, "Cycle A");
    AddFolder(60040, 60030, "Cycle B");
    AddFolder(60050, 50000, "Under templates");
    AddFolder(60060, 60060, "Its own parent");
    Fake().Raise("FMFrmFolders_OnCreate");
    ASSERT_NE(X->FolderTree, nullptr);
    EXPECT_EQ(AddedIds(), (std::vector<int>{50003, 60020, 60010}));
    EXPECT_NE(X->FolderTree->FindNode(60010), nullptr);
    EXPECT_EQ(X->FolderTree->FindNode(60010)->Parent->ID, 60020);
    EXPECT_EQ(X->FolderTree->FindNode(60030), nullptr);
    EXPECT_EQ(X->FolderTree->FindNode(60050), nullptr);
    // "||" reaches the client as line breaks.
    EXPECT_EQ(Fake().Properties["tvMove._SortFolders"],
              "50002\r\n50003\r\n-1\r\n50004\r\n50000\r\n50001");
    // An unknown saved folder selects nothing (the tree selected the default folder when it
    // was filled).
    X->Settings.ImportDestFolderID = 99999;
    // Cleared first, so only the reply to the OnShow below can set it again.
    Fake().Properties.erase("tvMove._SelectNode");
    Fake().Raise("FMFrmFolders_OnShow");
    EXPECT_EQ(Fake().Properties.count("tvMove._SelectNode"), 0u);
    // The chooser selects the saved folder and OK stores the selected one; the replies add
    // nothing for a screen reader.
    X->Settings.ImportDestFolderID = 60010;
    Fake().Raise("FMFrmFolders_OnShow");
    EXPECT_EQ(Fake().Properties["tvMove._SelectNode"], "60010");
    EXPECT_EQ(Fake().Properties.count("Client._Announce"), 0u);
    // Selecting 60020 and pressing OK stores 60020; selecting the unknown 99999 stores 0.
    Fake().Raise("tvMove_OnChangeNode", {{"ID", "60020"}});
    Fake().Raise("FMFrmFolders_btnOK_OnClick");
    EXPECT_EQ(X->Settings.ImportDestFolderID, 60020);
    Fake().Raise("tvMove_OnChangeNode", {{"ID", "99999"}});
    Fake().Raise("FMFrmFolders_btnOK_OnClick");
    EXPECT_EQ(X->Settings.ImportDestFolderID, 0);
    // OnDestroy frees the tree and clears X->FolderTree, so the late tvMove event below finds no
    // tree.
    Fake().Raise("FMFrmFolders_OnDestroy");
    EXPECT_EQ(X->FolderTree, nullptr);
    // A late event of the freed tree reaches nothing.
    EXPECT_NO_THROW(Fake().Raise("tvMove_OnChangeNode", {{"ID", "60020"}}));
}

TEST_F(SettingsFoldersTest, FolderTreeUnderRights) {
    AddFolder(60100, 0, "Granted");
    AddFolder(60200, 0, "Via group");
    AddFolder(60300, 0, "Hidden");
    // User 20000 belongs to group 30100, and so does folder 60200. UPERM gives folder 60100 to
    // owner 20000 with object 209.
    ASSERT_TRUE(Source->ExecSQL("INSERT INTO EUSERS (UID, UNAME, UTYPE) VALUES (20000, 'u', 4)"));
    ASSERT_TRUE(Source->ExecSQL("INSERT INTO EUSERS (UID, UNAME, UTYPE) VALUES (30100, 'g', 3)"));
    ASSERT_TRUE(Source->ExecSQL("INSERT INTO UINHERIT (UID, UIDP) VALUES (20000, 30100)"));
    ASSERT_TRUE(Source->ExecSQL("INSERT INTO UINHERIT (UID, UIDP) VALUES (60200, 30100)"));
    ASSERT_TRUE(
        Source->ExecSQL("INSERT INTO UPERM (UID, UID_OBJ, UID_OWNER) VALUES (60100, 209, 20000)"));
    struct Case {
        int User;
        bool Rights;
        bool SeesHidden;
    } cases[] = {{10001, true, true}, {20000, false, true}, {20000, true, false}};
    for (const Case& c : cases) {
        // UADMIN on UID 0 is 0 when rights are on and 1 when they are off.
        ASSERT_TRUE(Source->ExecSQL("UPDATE EUSERS SET UADMIN = :D WHERE UID = 0",
                                    {{"D", c.Rights ? 0 : 1}}));
        X->UserID = c.User;
        Fake().Raise("FMFrmFolders_OnCreate");
        EXPECT_NE(X->FolderTree->FindNode(60100), nullptr) << c.User << c.Rights;
        EXPECT_EQ(X->FolderTree->FindNode(60300) != nullptr, c.SeesHidden) << c.User << c.Rights;
        if (c.User == 20000 && c.Rights) EXPECT_NE(X->FolderTree->FindNode(60200), nullptr);
        Fake().Raise("FMFrmFolders_OnDestroy");
    }
}

TEST_F(SettingsFoldersTest, SettingsAreWrittenAndReadBack) {
    // The value's prefix ranks the URL, and Init shows the key ranked 01 ("Main").
    u3::WriteIniString(Suite, "Live Update URLs", "Main", "01 https://a.example/lu.xml");
    u3::WriteIniString(Suite, "Live Update URLs", "Second", "02 https://b.example/lu.xml");
    u3::WriteIniString(Suite, "Live Update URLs", "Third", "03 https://c.example/lu.xml");
    Fake().Raise("FormSettings_Init");
    EXPECT_EQ(Fake().Properties["cmbCheckURL._Text"], "Main");
    EXPECT_EQ(Fake().Properties["edtBackupDirectory.Text"], g3::GetDataDir());
    Fake().Raise("FormSettings_edtBackupDirectory_OnExit",
                 {{"edtBackupDirectory.Text", Root + "/backups"}});
    // The folder left in the edit box is stored in the config with a trailing slash added.
    EXPECT_EQ(u3::ReadIniString(g3::GetConfigFileName(), "Location", "Backup", ""),
              Root + "/backups/");
    Fake().Raise("FormSettings_SaveChanges",
                 {{"edtLivePassword.Text", "s3cret"},
                  {"memEMailToList.Text", "a@x.example\r\nb@x.example\r\nc@x.example\r\n"},
                  {"edtCheckDays.Text", "abc"},
                  {"chkCheckEnable.Checked", "0"},
                  {"cmbCheckURL.Text", "Third"},
                  {"cmbSSLVersion.Text", "TLSv1"}});
    EXPECT_EQ(Ini("Live Update", "ProxyPassword"), "s3cret");
    // The third e-mail line is stored as e-mail2, the "abc" days fall back to 1, and choosing
    // Third swaps its rank with Main's: Third becomes 01, Main 03, and Second stays 02.
    EXPECT_EQ(Ini("Live Update e-mails", "e-mail2"), "c@x.example");
    EXPECT_EQ(Ini("Live Update", "Days"), "1");
    EXPECT_EQ(Ini("Live Update URLs", "Third"), "01 https://c.example/lu.xml");
    EXPECT_EQ(Ini("Live Update URLs", "Main"), "03 https://a.example/lu.xml");
    EXPECT_EQ(Ini("Live Update URLs", "Second"), "02 https://b.example/lu.xml");
    EXPECT_EQ(Ini("General", "SSL Version"), "TLSv1");
    Fake().Raise("FormSettings_Init");
    EXPECT_EQ(Fake().Properties["cmbCheckURL._Text"], "Third");
    // The password never reaches a log.
    EXPECT_EQ(SessionLog(Session()).find("s3cret"), std::string::npos);
    EXPECT_EQ(ProcessLog().find("s3cret"), std::string::npos);
    // A value with a line break is refused and nothing is written.
    Fake().Raise("FormSettings_SaveChanges",
                 {{"edtProxyServer.Text", "proxy\r\n[Countries]\r\nXX=1"}});
    EXPECT_NE(Fake().Messages.back().find("line breaks"), std::string::npos);
    EXPECT_EQ(Ini("General", "ProxyServer"), "");
    EXPECT_EQ(Ini("Live Update", "ProxyPassword"), "s3cret");
}

// No entry is ranked 01, so choosing B changes nothing and both ranks stay as they were.
TEST_F(SettingsFoldersTest, ReRankWithoutAFirstEntryKeepsTheRanks) {
    u3::TStringListExt list;
    list.Add("A=02 https://a");
    list.Add("B=03 https://b");
    ReRankURLList(list, "B");
    EXPECT_EQ(list.Values("A"), "02 https://a");
    EXPECT_EQ(list.Values("B"), "03 https://b");
}

TEST_F(SettingsFoldersTest, DesignatedStatesAlwaysKeepBR) {
    // The lower-case key "at" comes back as "AT " at the top of the list, and its first mark is
    // checked.
    u3::WriteIniString(Suite, "Countries", "at", " ");
    Fake().Raise("FormLiveUpdate_Init");
    ASSERT_GT(X->LUStates->States.Count(), 1);
    EXPECT_EQ(X->LUStates->States[0].substr(0, 3), "AT ");
    EXPECT_EQ(u3::GetField(Fake().Properties["csbStates.CheckedItems"], 0, "\r\n"), "1");
    // Nothing checked, plus marks beyond the list: only BR is written.
    std::string marks;
    // A "0" for each state plus three "1" marks past the end of the list: the extra marks are
    // ignored, so only BR is saved.
    for (int i = 0; i < X->LUStates->States.Count() + 3; ++i)
        marks += (i ? "\r\n" : "") + std::string(i < X->LUStates->States.Count() ? "0" : "1");
    Fake().Raise("FormLiveUpdate_csbStates_OnClickCheck", {{"csbStates.CheckedItems", marks}});
    Fake().Raise("FormLiveUpdate_SaveCountryList");
    u3::TStringList keys;
    u3::TIniFile(Suite).ReadSection("Countries", keys);
    EXPECT_EQ(keys.Text(), "BR\r\n");
    // With "-1" as the marks, the saved section holds BR and then AT, in that order.
    Fake().Raise("FormLiveUpdate_csbStates_OnClickCheck", {{"csbStates.CheckedItems", "-1"}});
    Fake().Raise("FormLiveUpdate_SaveCountryList");
    u3::TIniFile(Suite).ReadSection("Countries", keys);
    EXPECT_EQ(keys.Text(), "BR\r\nAT\r\n");
}

// The folder and the client are made 0755. The "update-available" mark makes the check go on to an
// update run, and a successful check leaves server.txt starting "OK", a log starting "check " and
// a Last Update entry.
TEST_F(SettingsFoldersTest, TheLiveUpdateClientRunsOnlyFromAFolderOthersCannotChange) {
    const std::string dir = Root + "/lu";
    u3::ForceDirectories(dir);
    ::chmod(dir.c_str(), 0755);
    std::filesystem::copy_file(LUCLIENT_PATH, dir + "/LUClient.exe");
    ::chmod((dir + "/LUClient.exe").c_str(), 0755);
    u3::WriteIniString(Suite, "Live Update", "MainDir", dir);
    testsupport::WriteAll(dir + "/update-available", "");
    Fake().Raise("FormSettings_spbCheck_OnClick");
    EXPECT_EQ(testsupport::ReadAll(dir + "/server.txt").substr(0, 2), "OK");
    EXPECT_EQ(testsupport::ReadAll(dir + "/LUClient.log").substr(0, 6), "check ");
    EXPECT_NE(Ini("Live Update", "Last Update"), "<none>");
    // The update run that the check started is not waited for: it ends by removing the mark.
    for (int i = 0; i < 200 && u3::FileExists(dir + "/update-available"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A folder that others may write: refused with a message, nothing run.
    std::filesystem::remove(dir + "/LUClient.log");
    ::chmod(dir.c_str(), 0777);
    Fake().Raise("FormSettings_spbCheck_OnClick");
    EXPECT_NE(Fake().Messages.back().find("other users"), std::string::npos);
    EXPECT_FALSE(u3::FileExists(dir + "/LUClient.log"));
    ::chmod(dir.c_str(), 0755);
    // The replacement with "_" takes the program's place first, and must be safe too.
    std::filesystem::copy_file(LUCLIENT_PATH, dir + "/LUClient.exe_");
    ::chmod((dir + "/LUClient.exe_").c_str(), 0777);
    Fake().Raise("FormSettings_spbCheck_OnClick");
    EXPECT_TRUE(u3::FileExists(dir + "/LUClient.exe_"));
    ::chmod((dir + "/LUClient.exe_").c_str(), 0755);
    Fake().Raise("FormSettings_spbCheck_OnClick");
    EXPECT_FALSE(u3::FileExists(dir + "/LUClient.exe_"));
    EXPECT_TRUE(u3::FileExists(dir + "/LUClient.log"));
}

// "Check now" says what it did, and "Last Update" records only a check that ran: not when no
// update client is installed, not when the client fails.
TEST_F(SettingsFoldersTest, CheckNowSaysWhatItDidAndRecordsOnlyARealCheck) {
    // Three outcomes in turn: no client installed, a script that exits 3, and the real client
    // finding no update. Only the last records Last Update.
    const std::string dir = Root + "/lu";
    u3::ForceDirectories(dir);
    ::chmod(dir.c_str(), 0755);
    u3::WriteIniString(Suite, "Live Update", "MainDir", dir);
    Fake().Raise("FormSettings_spbCheck_OnClick");
    ASSERT_FALSE(Fake().Messages.empty());
    EXPECT_NE(
        Fake().Messages.back().find("No update client is installed (" + dir + "/LUClient.exe)"),
        std::string::npos)
        << Fake().Messages.back();
    EXPECT_EQ(Ini("Live Update", "Last Update"), "<none>");
    // A client that fails: its exit code is told, nothing recorded.
    testsupport::WriteAll(dir + "/LUClient.exe", "#!/bin/sh\nexit 3\n");
    ::chmod((dir + "/LUClient.exe").c_str(), 0755);
    Fake().Raise("FormSettings_spbCheck_OnClick");
    EXPECT_NE(Fake().Messages.back().find("could not check for updates: it ended with exit code 3"),
              std::string::npos)
        << Fake().Messages.back();
    EXPECT_EQ(Ini("Live Update", "Last Update"), "<none>");
    // A check that finds nothing says so and is recorded.
    std::filesystem::remove(dir + "/LUClient.exe");
    std::filesystem::copy_file(LUCLIENT_PATH, dir + "/LUClient.exe");
    ::chmod((dir + "/LUClient.exe").c_str(), 0755);
    Fake().Raise("FormSettings_spbCheck_OnClick");
    EXPECT_NE(
        Fake().Messages.back().find("The update client " + dir + "/LUClient.exe found no update."),
        std::string::npos)
        << Fake().Messages.back();
    EXPECT_NE(Ini("Live Update", "Last Update"), "<none>");
}

}  // namespace
}  // namespace xtest
