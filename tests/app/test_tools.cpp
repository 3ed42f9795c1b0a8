// The main window's logic: pages built or shown empty, the page index, the keys, the menus and
// the about window.
#include "AppTestEnv.h"
#include "FrmHistory.h"
#include "FrmTools.h"
#include "LibConst.h"
#include "g3ClientConsts.h"
#include "g3LangFront.h"
#include "g3Paths.h"
#include "g3Serv.h"
#include "g3TranslatorEngine.h"
#include "u3StrLib.h"

using apptest::AppTest;

namespace {

// The values of every queued item of that target in the replies, in order.
std::vector<std::string> Values(const g3test::TFakeClient& c, const std::string& target) {
    std::vector<std::string> out;
    for (const std::string& reply : c.Replies)
        for (const auto& [t, v] : g3test::ParseReply(reply))
            if (u3::SameText(t, target)) out.push_back(v);
    return out;
}

}  // namespace

TEST_F(AppTest, MainWindowBuildsEmptyFramesForMissingPagesLoggedOnce) {
    // Of the pages this build has, only the lock page's layout is installed.
    std::filesystem::copy_file(std::string(E3_RESOURCE_DIR) + "/config/tfm/FrmUnlock.tfm",
                               Root + "/config/tfm/FrmUnlock.tfm");
    Start();
    Client->Init();
    Client->Raise("FormTools_OnCreate");
    const tool::TToolsSession& tools = Session->Tools();
    // The window opens with its buttons and hidden menus; no page is made before it shows.
    EXPECT_TRUE(Values(*Client, g3::client::CreateFrame).empty());
    EXPECT_EQ(Values(*Client, "nvbMain._AddButton").size(), 9u);
    EXPECT_EQ(Client->Properties["mniHistory.Visible"], "0");
    EXPECT_EQ(Client->Properties.count("FormSettings.Visible"), 0u);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(tools.PageCreated(i) || tools.PageBuilt(i)) << i;
    EXPECT_EQ(SessionLogs().find("The page "), std::string::npos);

    // Each page is made at its first showing, once: its own frame or the empty one.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 9; ++i)
            Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", std::to_string(i)}});
    std::vector<std::string> frames = Values(*Client, g3::client::CreateFrame);
    ASSERT_EQ(frames.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u3::GetPipeField(frames[i], 1, ""), tool::ToolsPage(i).Frame);
        EXPECT_TRUE(tools.PageCreated(i));
        EXPECT_EQ(tools.PageBuilt(i), i == 5);
        EXPECT_EQ(u3::GetPipeField(frames[i], 0, ""),
                  i == 5 ? "FrmUnlock" : tool::kEmptyPageLayout);
    }
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(tool::TFormTools::PageExists(i)) << i;
    EXPECT_FALSE(tool::TFormTools::PageExists(9));
    EXPECT_EQ(Client->Properties["FormServices.Parent"], "pnlPages");
    EXPECT_EQ(Client->Properties["FormServices.Visible"], "False");
    // A new window makes its pages anew; the missing ones are still logged once.
    Client->Raise("FormTools_OnCreate");
    EXPECT_FALSE(tools.PageCreated(5));
    Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "0"}});
    std::string log = SessionLogs();
    for (const char* line : {"The page FormServices (FrmServices) has no layout that can be"}) {
        size_t first = log.find(line);
        ASSERT_NE(first, std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << line;
    }
    // The empty page shows without its menu or refresh; the built one with both.
    Client->Replies.clear();
    Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "0"}});
    EXPECT_EQ(Values(*Client, "mniServices.Visible"), std::vector<std::string>{"0"});
    EXPECT_EQ(Values(*Client, "FormServices.Visible").back(), "1");
    Client->Replies.clear();
    Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "5"}});
    EXPECT_EQ(Values(*Client, "mniUnlock.Visible").back(), "1");
    EXPECT_EQ(Values(*Client, g3::client::Callback),
              (std::vector<std::string>{"FormTools_ClickLookBar",
                                        "FormUnlock_spbUnlockRefresh_OnClick"}));
}

// Two sessions of one application: each main window makes the pages it shows at their first
// showing and moves from the page it shows itself.
TEST_F(AppTest, EachSessionKeepsItsOwnMainWindow) {
    Start();
    Client->Init();
    tool::TUser second;
    g3test::TFakeClient secondClient(second);
    secondClient.Init("bob");
    for (g3test::TFakeClient* client : {Client.get(), &secondClient})
        client->Raise("FormTools_OnCreate");
    Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "3"}});
    secondClient.Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "3"}});
    secondClient.Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "6"}});
    // Each client is sent the frame of every page it shows, once.
    EXPECT_EQ(Values(*Client, g3::client::CreateFrame).size(), 1u);
    EXPECT_EQ(Values(secondClient, g3::client::CreateFrame).size(), 2u);
    EXPECT_TRUE(Session->Tools().PageCreated(3));
    EXPECT_FALSE(Session->Tools().PageCreated(6));
    EXPECT_EQ(Session->Tools().PageName, "FormImport");
    EXPECT_EQ(second.Tools().PageName, "FormHistory");
    Client->Replies.clear();
    secondClient.Replies.clear();
    Client->Raise("FormTools_OnKeyUp", {{"ShortCut", "Ctrl+Left"}});
    secondClient.Raise("FormTools_OnKeyUp", {{"ShortCut", "Ctrl+Right"}});
    EXPECT_EQ(Values(*Client, "FormTools.nvbMain._ButtonClickN"), std::vector<std::string>{"2"});
    EXPECT_EQ(Values(secondClient, "FormTools.nvbMain._ButtonClickN"),
              std::vector<std::string>{"7"});
}

TEST_F(AppTest, PageIndexOutsideThePagesHidesEveryPage) {
    Start();
    Client->Init();
    Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "8"}});
    Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "0"}});
    for (const char* button : {"9", "-1", "2147483647", "x"}) {
        SCOPED_TRACE(button);
        Client->Replies.clear();
        Client->Properties.clear();
        Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", button}});
        if (std::string(button) == "x") {
            // Not a number: the engine reads 0, the first page.
            EXPECT_EQ(Client->Properties["lblStatusLbl.Caption"], "Servi\u00e7os");
            continue;
        }
        EXPECT_EQ(Client->Properties["FormServices.Visible"], "False");
        EXPECT_EQ(Client->Properties["FormSettings.Visible"], "False");
        // Pages never shown are not there to hide.
        EXPECT_EQ(Client->Properties.count("FormBackup.Visible"), 0u);
        EXPECT_EQ(Client->Properties.count("lblStatusLbl.Caption"), 0u);
    }
    Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "8"}});
    EXPECT_EQ(Client->Properties["lblStatusLbl.Caption"], "Configura\u00e7\u00e3o");
    EXPECT_EQ(Client->Properties["FormSettings.Visible"], "1");
}

TEST_F(AppTest, KeysMoveBetweenPagesWithinTheBar) {
    Start();
    Client->Init();
    const tool::TToolsSession& tools = Session->Tools();
    const struct {
        const char* Key;
        int From;
        int To;
        const char* Refresh;
    } cases[] = {
        {"Ctrl+Left", 0, 0, ""},  {"Ctrl+Left", 3, 2, ""}, {"ctrl+right", 6, 7, ""},
        {"Ctrl+Right", 8, 8, ""}, {"F5", 7, 7, ""},        {"F5", 1, 1, ""},
        {"f5", 5, 5, ""},  // a page shown empty: no layout installed here
        {"Space", 2, 2, ""},      {"Ctrl+Up", 5, 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " from " + std::to_string(c.From));
        Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", std::to_string(c.From)}});
        Client->Replies.clear();
        Client->Raise("FormTools_OnKeyUp", {{"ShortCut", c.Key}});
        EXPECT_EQ(tools.PageIndex, c.To);
        std::vector<std::string> clicks = Values(*Client, "FormTools.nvbMain._ButtonClickN");
        bool moves = u3::StartsText("Ctrl+Left", c.Key) || u3::StartsText("Ctrl+Right", c.Key);
        ASSERT_EQ(clicks.size(), moves ? 1u : 0u);
        if (moves) {
            EXPECT_EQ(clicks[0], std::to_string(c.To));
        }
        // F5 refreshes a page of this build; the others have nothing to refresh.
        std::vector<std::string> refreshed = Values(*Client, g3::client::Callback);
        if (*c.Refresh) {
            EXPECT_EQ(refreshed, std::vector<std::string>{c.Refresh});
        } else {
            EXPECT_TRUE(refreshed.empty());
        }
    }
}

#ifdef E3_LANG_APP_DICT
namespace {

// Sessions started in a language, with or without the shipped dictionary, on the translation
// engine as the program installs it; words are cached for the process, so none of another
// dictionary may answer here or later.
class LanguageTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g3::ClearWordCache();
        g3::InstallTranslationEngine();
    }
    void TearDown() override {
        Client.reset();
        Session.reset();
        if (App) App->DoneLanguages();
        g3::DoneMultiLanguage();
        g3::SetTranslator(nullptr);
        g3::ClearWordCache();
        AppTest::TearDown();
    }
    void Restart(const char* language, bool dictionary) {
        Stop();
        const std::string file = Root + "/config/e3admin.lgf";
        std::filesystem::remove(file);
        if (dictionary) std::filesystem::copy_file(E3_LANG_APP_DICT, file);
        Language = language;
        Start();
        Client->Init();
    }
};

}  // namespace

// The pages' captions, the record grids' column titles and the shared constants are the
// program's fixed texts: a session shows them as they stand in every language, with or without
// the shipped dictionary, while the window texts of the dictionary follow the language.
TEST_F(LanguageTest, FixedTextsStayAsTheyStandInEveryLanguage) {
    const struct {
        const char* Language;
        bool Dictionary;
    } cases[] = {{"en", true}, {"pt", true}, {"en", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Language) + (c.Dictionary ? " with" : " without") +
                     " dictionary");
        Restart(c.Language, c.Dictionary);
        Client->Raise("FormTools_OnCreate");
        const std::vector<std::string> buttons = Values(*Client, "nvbMain._AddButton");
        ASSERT_EQ(buttons.size(), 9u);
        EXPECT_EQ(u3::GetPipeField(buttons[0], 0, ""), "Servi\u00e7os");
        EXPECT_EQ(u3::GetPipeField(buttons[8], 0, ""), "Configura\u00e7\u00e3o");
        Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "8"}});
        EXPECT_EQ(Client->Properties["lblStatusLbl.Caption"], "Configura\u00e7\u00e3o");
        Client->Raise("FormServices_Init");
        Client->Raise("DLS_ServiceDataList_OnInitGrid", {{"Table", "sdgServicesList"}});
        EXPECT_EQ(Client->Properties["sdgServicesList.Columns[1].Title.Caption"],
                  "Nome da Sess\u00e3o");
        EXPECT_EQ(Client->Properties["sdgServicesList.Columns[5].Title.Caption"], "Porta CORBA");
        // An empty list says so in the session's language (the client's own default is
        // Portuguese).
        EXPECT_EQ(Values(*Client, "ServiceDataList.EmptyStr"),
                  std::vector<std::string>{std::string(c.Language) == "pt" && c.Dictionary
                                               ? "N\u00e3o h\u00e1 itens para serem mostrados"
                                               : "There are no items to show in this view"});
        Client->Raise("FormAbout_OnShow");
        EXPECT_EQ(Client->Properties["FormAbout.Caption"], "Sobre");
        EXPECT_EQ(Session->Exchange().AllApplicationsCaption(), "Todas as peti\u00e7\u00f5es");
    }
}

// The import list titles its text columns in the session's language; the export list's titles
// and the name of the history's file of all servers are fixed texts in every language.
TEST_F(LanguageTest, ImportListSpeaksTheSessionsLanguageTheExportListAndHistoryFileStay) {
    const std::vector<std::string> exportTitles = {"\u00daltima Altera\u00e7\u00e3o",
                                                   "Cod. Refer\u00eancia", "Descri\u00e7\u00e3o",
                                                   "Tipo", "Status"};
    const struct {
        const char* Language;
        std::vector<std::string> Import;
    } cases[] = {
        {"en", {"Last Saved", "Reference", "Type"}},
        {"pt", {"\u00daltima Altera\u00e7\u00e3o", "Refer\u00eancia", "Tipo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        Restart(c.Language, true);
        auto titles = [&](const std::string& grid, std::initializer_list<int> columns) {
            std::vector<std::string> out;
            for (int i : columns)
                out.push_back(
                    Client->Properties[grid + ".Columns[" + std::to_string(i) + "].Title.Caption"]);
            return out;
        };
        Client->Raise("FormExportsXml_OnCreate");
        Client->Raise("DLS_SelectedGridList_OnInitGrid", {{"Table", "BrowseGrid"}});
        EXPECT_EQ(titles("BrowseGrid", {1, 2, 3, 7, 9}), exportTitles);
        Client->Raise("FormImport_Init");
        Client->Raise("DLS_ImportSelectedGridList_OnInitGrid", {{"Table", "grdImportBrowse"}});
        EXPECT_EQ(titles("grdImportBrowse", {1, 2, 3}), c.Import);
        tool::THistoryServiceDataList& servers = Session->HistoryServerList();
        servers.AddAllPluginsRow();
        EXPECT_EQ(tool::TFormHistory::ExportFileName(servers, servers.Count() - 1),
                  g3::GetDataDir() + "all plugins.csv");
    }
}
#endif

TEST_F(AppTest, MenusHelpAndAbout) {
    ConfigExtra =
        "[Help]\npt=https://help.example/manager\n[VersionInfo]\nFileVersion=2.5.1\n"
        "[About]\nPhone=\nfax=12 34\nUnknown=zz\n";
    Start();
    Client->Init();
    Client->Raise("FormTools_spbHelp_OnClick");
    EXPECT_EQ(Values(*Client, g3::client::StartURL),
              std::vector<std::string>{"https://help.example/manager"});
    Client->Replies.clear();
    Client->Raise("FormTools_mniAbout_OnClick");
    EXPECT_EQ(Values(*Client, g3::client::CreateFormModal),
              std::vector<std::string>{"FrmAbout<|>FormAbout"});
    Client->Raise("FormAbout_OnShow");
    EXPECT_EQ(Client->Properties["lblVersion.Caption"], "Vers\u00e3o 2.5.1");
    EXPECT_EQ(Client->Properties["e3_Label6.Visible"], "0");
    EXPECT_EQ(Client->Properties["e3_Label3.Visible"], "0");
    EXPECT_EQ(Client->Properties.count("e3_Label7.Caption"), 1u);
    EXPECT_EQ(Client->Properties.count("e3_Label4.Visible"), 0u);
    EXPECT_EQ(Client->Properties["pnlLabels.Visible"], "0");
    EXPECT_EQ(Client->Properties["FormAbout.Caption"], "Sobre");
    // The reply is the window's own: nothing is added for a screen reader.
    EXPECT_TRUE(Values(*Client, "Client._Announce").empty());
    Client->Replies.clear();
    Client->Raise("FormTools_mniDatabaseBackup_OnClick");
    // The menu raises the page's own handler (which may call back further).
    ASSERT_FALSE(Values(*Client, g3::client::Callback).empty());
    EXPECT_EQ(Values(*Client, g3::client::Callback).front(), "FormBackup_spbBackup_OnClick");
    Client->Raise("FormTools_mniClose_OnClick");
    EXPECT_EQ(Client->Properties.count("FormTools._Close"), 1u);
}

namespace {

// The rows the main window's Space key toggles in the export selection.
struct TToggledRows : tool::ISelectedGridList {
    std::vector<int> Rows;
    void ToggleRow(int row) override { Rows.push_back(row); }
};

}  // namespace

TEST_F(AppTest, SpaceTogglesTheExportRowsThatAreNumbers) {
    Start();
    Client->Init();
    auto selection = std::make_shared<TToggledRows>();
    TToggledRows& toggled = *selection;
    Session->SelectedGridList = selection;
    const struct {
        int Page;
        const char* RowList;
        const char* Row;
        std::vector<int> Expected;
    } cases[] = {
        {2, "1,x,3", "7", {1, 3}}, {2, " 5 , 6", "9", {5, 6}}, {2, "", "4", {4}}, {2, "", "x", {}},
        {2, "-2,0", "", {0}},      {0, "1,2", "3", {}},        {3, "", "4", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Page) + " [" + c.RowList + "] " + c.Row);
        Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", std::to_string(c.Page)}});
        toggled.Rows.clear();
        Client->Raise("FormTools_OnKeyUp", {{"ShortCut", "Space"},
                                            {"BrowseGrid.RowSelectList", c.RowList},
                                            {"BrowseGrid._Row", c.Row}});
        EXPECT_EQ(toggled.Rows, c.Expected);
    }
    Session->SelectedGridList.reset();
}

// Leaving the live-update page, for any page or for itself, saves its designated states before
// the new page shows; the first page change after the window is built saves nothing.
TEST_F(AppTest, LeavingTheLiveUpdatePageSavesItsStatesFirst) {
    Start();
    Client->Init();
    const struct {
        int Page;
        bool Saves;
    } steps[] = {{7, false}, {7, true}, {0, true}, {7, false}, {8, true}, {3, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Page);
        Client->Replies.clear();
        Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", std::to_string(s.Page)}});
        // The reply of the page change itself, in the order of its items.
        std::vector<std::string> order;
        for (const std::string& reply : Client->Replies) {
            bool pageChange = false;
            for (const auto& [t, v] : g3test::ParseReply(reply))
                pageChange |= u3::SameText(t, "lblStatusLbl.Caption");
            if (!pageChange) continue;
            for (const auto& [t, v] : g3test::ParseReply(reply))
                if (u3::SameText(t, g3::client::Callback) ||
                    u3::SameText(t, "lblStatusLbl.Caption"))
                    order.push_back(v);
        }
        ASSERT_FALSE(order.empty());
        const bool saved = order.front() == "FormLiveUpdate_SaveCountryList";
        EXPECT_EQ(saved, s.Saves);
        if (saved) {
            ASSERT_GE(order.size(), 2u);
            EXPECT_EQ(order[1], tool::ToolsPage(s.Page).Caption);
        }
    }
}

TEST_F(AppTest, SettingsPageShowsTheImportFolderOrForgetsAMissingOne) {
    std::filesystem::copy_file(std::string(E3_RESOURCE_DIR) + "/config/tfm/FrmSettings.tfm",
                               Root + "/config/tfm/FrmSettings.tfm");
    Start();
    Client->Init();
    Client->Raise("FormTools_OnCreate");
    const struct {
        int FolderId;
        int IdAfter;
        bool Named;
    } cases[] = {{50003, 50003, true}, {987654, -1, false}, {0, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FolderId);
        Session->ImportDestFolderId = c.FolderId;
        Session->ImportDestFolderName = "stale";
        Client->Properties.clear();
        Client->Raise("FormTools_nvbMain_OnClickLookBar", {{"Button", "8"}});
        EXPECT_EQ(Session->ImportDestFolderId, c.IdAfter);
        EXPECT_EQ(Client->Properties["edtImportDestFolder.Text"], Session->ImportDestFolderName);
        EXPECT_EQ(!Session->ImportDestFolderName.empty(), c.Named);
        EXPECT_NE(Session->ImportDestFolderName, "stale");
        EXPECT_EQ(Client->Properties["FormSettings.Visible"], "True");
    }
}
