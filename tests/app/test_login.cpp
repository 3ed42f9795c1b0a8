// The administrator login: the digest check, the administrators' query, the login window's
// handlers, production and demo database, and the built-in user's start parameter.
#include "AppTestEnv.h"
#include "LibDBPaths.h"
#include "d3DatabaseUse.h"
#include "g3ClientConsts.h"
#include "g3LangFront.h"
#include "g3TranslatorEngine.h"
#include "u3SHA1.h"
#include "u3StrLib.h"
#include "u3Words.h"

using apptest::AddUser;
using apptest::AppTest;
using apptest::Exec;
using apptest::RequireLogin;

namespace {

std::string Digest(const std::string& utf8) {
    return tool::PasswordDigest(utf8);
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(PasswordDigest, Windows1252BytesConstantTimeAndEmptyRules) {
    // "café" as its Windows-1252 bytes (0xE9 for é), not its UTF-8 bytes.
    EXPECT_EQ(tool::PasswordDigest("caf\u00e9"), u3::SHA1OfString("caf\xe9"));
    EXPECT_NE(tool::PasswordDigest("caf\u00e9"), u3::SHA1OfString("caf\u00e9"));
    EXPECT_EQ(tool::PasswordDigest("\u20ac5"), u3::SHA1OfString("\x80"
                                                                "5"));  // euro sign
    // A character Windows-1252 cannot hold gives no digest and never matches.
    EXPECT_EQ(tool::PasswordDigest("\u03a9"), "");
    EXPECT_FALSE(tool::CheckPasswordDigest(u3::SHA1OfString("?"), false, "\u03a9"));
    const struct {
        std::string Stored;
        bool Null;
        std::string Typed;
        bool Accepted;
    } cases[] = {
        {Digest("Secret1"), false, "Secret1", true},
        {Digest("Secret1"), false, "secret1", false},  // the digest is over the exact bytes
        {Digest("Secret1"), false, "", false},
        {Digest("Secret1") + "trailing", false, "Secret1", true},    // the first 20 bytes count
        {Digest("Secret1").substr(0, 19), false, "Secret1", false},  // a short digest never
        {"", false, "", true},
        {"", false, "x", false},
        {"", true, "", true},
        {"", true, "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tool::CheckPasswordDigest(c.Stored, c.Null, c.Typed), c.Accepted)
            << "typed '" << c.Typed << "' stored " << c.Stored.size() << " bytes";
}

TEST_F(AppTest, AdministratorsTable) {
    RequireLogin(Production, true);
    Exec(Production, "UPDATE EUSERS SET UP = :UP WHERE UID = 10001",
         {{"UP", d3::Value(Digest("adm-pass"))}});
    AddUser(Production, 20001, "twin", Digest("first"));
    AddUser(Production, 20002, "twin", Digest("second"));  // the last row decides
    AddUser(Production, 20003, "nopass", "");
    AddUser(Production, 20004, "nulled", "", true);
    AddUser(Production, 20005, "disabled", Digest("pw"), false, 4, 1);
    AddUser(Production, 20006, "plain", Digest("pw"), false, 4, 0, false);  // not in 30000
    AddUser(Production, 20007, "group", Digest("pw"), false, 3);            // not a user
    Start();
    Client->Init();
    // The login window, once shown, opens the database.
    Client->Raise("FMFrmAccess_OnShow");
    ASSERT_TRUE(Session->Connection().Connected());
    const struct {
        const char* User;
        const char* Password;
        bool Accepted;
    } cases[] = {
        {"Administrator", "adm-pass", true},
        {"administrator", "adm-pass", false},  // the name compares with case
        {"Administrator", "adm-pasS", false},
        {"twin", "second", true},
        {"twin", "first", false},
        {"nopass", "", true},
        {"nopass", "x", false},
        {"nulled", "", true},
        {"disabled", "pw", false},
        {"plain", "pw", false},
        {"group", "pw", false},
        {"nobody", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Session->CheckAdminLogin(c.User, c.Password), c.Accepted)
            << c.User << " / " << c.Password;
}

TEST_F(AppTest, LoginWindowRefusesThenAcceptsAndTrims) {
    RequireLogin(Production, true);
    Exec(Production, "UPDATE EUSERS SET UP = :UP WHERE UID = 10001",
         {{"UP", d3::Value(Digest("adm-pass"))}});
    Start();
    Client->Init();
    EXPECT_TRUE(Has(Client->Raised, "ShowAccesForm"));
    EXPECT_EQ(Client->Created.size(), 0u);
    EXPECT_EQ(Client->Results.count("FMFrmAccess._ShowModal"), 0u);
    EXPECT_FALSE(Session->LoggedIn);

    Client->Raise("FMFrmAccess_OnShow");
    EXPECT_EQ(Client->Properties["edtUsername.Enabled"], "1");
    EXPECT_EQ(Client->Properties["edtUsername.Text"], "Administrator");
    EXPECT_EQ(Client->Properties["FMFrmAccess._KeyFilter"], "Enter\r\nEscape");

    // Wrong five times: each time the message, and the window stays open.
    for (int i = 0; i < 5; ++i)
        Client->Raise("FMFrmAccess_btnOK_OnClick",
                      {{"edtUsername.Text", "Administrator"}, {"edtPassword.Text", "wrong"}});
    ASSERT_EQ(Client->Messages.size(), 5u);
    EXPECT_NE(Client->Messages[0].find("Unknown user name or password"), std::string::npos);
    EXPECT_EQ(Client->Properties.count("edtPassword._SetFocus"), 1u);
    EXPECT_FALSE(Session->LoggedIn);

    // Enter does what OK does; blanks around the texts are removed.
    Client->Raise("FMFrmAccess_OnKeyDown", {{"Key", "13"},
                                            {"edtUsername.Text", "  Administrator "},
                                            {"edtPassword.Text", " adm-pass  "}});
    EXPECT_EQ(Client->Messages.size(), 5u);
    EXPECT_EQ(Client->Properties["FMFrmAccess.Modalresult"], "1");
    EXPECT_TRUE(Session->LoggedIn);
    Client->Raise("ShowMainForm");
    EXPECT_EQ(Client->Properties.count("FormTools._ShowModal") +
                  Client->Results.count("FormTools._ShowModal"),
              0u);  // the fake client runs modal windows at once
    EXPECT_TRUE(Has(Client->Raised, "ShowMainForm"));

    // Escape cancels.
    Client->Raise("FMFrmAccess_OnKeyDown", {{"Key", "27"}});
    EXPECT_EQ(Client->Properties["FMFrmAccess.ModalResult"], "2");
    // The password never reaches a log.
    EXPECT_EQ(SessionLogs().find("adm-pass"), std::string::npos);
    EXPECT_EQ(ProcessLog().find("adm-pass"), std::string::npos);
}

TEST_F(AppTest, DemoDatabaseHasItsOwnAccountsAndCaption) {
    RequireLogin(Production, true);
    RequireLogin(Demo, true);
    Exec(Production, "UPDATE EUSERS SET UP = :UP WHERE UID = 10001",
         {{"UP", d3::Value(Digest("prod-pass"))}});
    Exec(Demo, "UPDATE EUSERS SET UP = :UP WHERE UID = 10001",
         {{"UP", d3::Value(Digest("demo-pass"))}});
    Start();
    Client->Init();
    // Nothing connects before the login window shows; then the database opens meanwhile.
    EXPECT_FALSE(Session->Connecting());
    EXPECT_FALSE(Session->Connection().Connected());
    Client->Raise("FMFrmAccess_OnShow");
    // Chosen while the session still connects: the choice waits for the connection, and the OK
    // click switches before it checks, so the demo database's account decides.
    ASSERT_TRUE(Session->Connecting());
    Client->Raise("FMFrmAccess_rbnDemo_OnChange", {{"rbnDemo.Checked", "True"}});
    EXPECT_TRUE(Session->Connecting());
    EXPECT_EQ(Client->Properties["FormTools.Caption"], "Cobaltrine Server Manager (DEMO)");
    Client->Raise("FMFrmAccess_btnOK_OnClick",
                  {{"edtUsername.Text", "Administrator"}, {"edtPassword.Text", "prod-pass"}});
    EXPECT_FALSE(Session->LoggedIn);
    EXPECT_EQ(Session->Connection().DatabaseName, Demo);
    EXPECT_TRUE(Session->Connection().Connected());
    EXPECT_FALSE(Session->CheckAdminLogin("Administrator", "prod-pass"));
    EXPECT_TRUE(Session->CheckAdminLogin("Administrator", "demo-pass"));
    // Once connected, a choice switches at once.
    Client->Raise("FMFrmAccess_rbnDemo_OnChange", {{"rbnDemo.Checked", "0"}});
    EXPECT_EQ(Session->Connection().DatabaseName, Production);
    EXPECT_EQ(Client->Properties["FormTools.Caption"], "Cobaltrine Server Manager");
    EXPECT_TRUE(Session->CheckAdminLogin("Administrator", "prod-pass"));
    Client->Raise("FMFrmAccess_rbnDemo_OnChange", {{"rbnDemo.Checked", "1"}});
    EXPECT_EQ(Session->Connection().DatabaseName, Demo);
    Client->Raise("FMFrmAccess_btnOK_OnClick",
                  {{"edtUsername.Text", "Administrator"}, {"edtPassword.Text", "demo-pass"}});
    EXPECT_TRUE(Session->LoggedIn);
}

TEST_F(AppTest, NoLoginRequiredOkClosesWithoutCheck) {
    RequireLogin(Production, false);
    Start();
    Client->Init();
    // Shown while connecting: the database has not said yet, so the fields are open; the OK
    // click takes its answer and closes without a check.
    Client->Raise("FMFrmAccess_OnShow");
    EXPECT_EQ(Client->Properties["edtUsername.Enabled"], "1");
    EXPECT_EQ(Client->Properties["edtUsername.Text"], "Administrator");
    Client->Raise("FMFrmAccess_btnOK_OnClick",
                  {{"edtUsername.Text", "anyone"}, {"edtPassword.Text", "anything"}});
    EXPECT_TRUE(Client->Messages.empty());
    EXPECT_TRUE(Session->LoggedIn);
    EXPECT_EQ(Client->Properties["edtUsername.Enabled"], "0");
    // Shown once the connection is made: the fields are closed from the start.
    Client->Properties.clear();
    Client->Raise("FMFrmAccess_OnShow");
    EXPECT_EQ(Client->Properties["edtUsername.Enabled"], "0");
    EXPECT_EQ(Client->Properties["edtPassword.Enabled"], "0");
    EXPECT_EQ(Client->Properties["edtUsername.Text"], "Administrator");
}

// The built-in user's start parameter skips the login only where the database asks for none.
TEST_F(AppTest, BuiltInUserSkipsLoginOnlyWithoutLogins) {
    const struct {
        bool Required;
        const char* Params;
        bool LoggedIn;
        bool OnDemo;
    } cases[] = {
        {false, "user=10001", true, false},  {false, "user=10001||demo=1", true, true},
        {true, "user=10001", false, false},  {true, "user=10001||demo=1", false, false},
        {false, "user=10002", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Params) + (c.Required ? " with logins" : " without logins"));
        RequireLogin(Production, c.Required);
        RequireLogin(Demo, c.Required);
        Start();
        Session->SetStartParamsText(c.Params);
        Client->Init();
        EXPECT_EQ(Session->LoggedIn, c.LoggedIn);
        EXPECT_EQ(Session->Connection().DatabaseName == Demo, c.OnDemo);
        // The login window is built in every case and shown only to those who must log in.
        bool shown = Client->Properties.count("FMFrmAccess.lblTop.Caption") > 0;
        EXPECT_EQ(shown, !c.LoggedIn);
        EXPECT_EQ(Has(Client->Raised, "ShowMainForm"), true);
        // No splash window with start parameters.
        EXPECT_EQ(Client->Properties.count("FormSplash.imgSplashHeader.Visible"), 0u);
        Client->Raise(g3::client::OnClientDone);
        Client.reset();
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
    }
}

namespace {

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// The login window shows at once; the login, which needs the database, shows the message with
// its reason and the window stays, without the main window (Enter and OK alike).
void ExpectDatabaseMessageAtLogin(const tool::TUser& session, g3test::TFakeClient& client,
                                  const std::string& handler, const g3test::TInputs& login) {
    EXPECT_TRUE(client.Messages.empty());
    EXPECT_EQ(client.Properties.count("FMFrmAccess.lblTop.Caption"), 1u);
    client.Raise(handler, login);
    ASSERT_EQ(client.Messages.size(), 1u);
    EXPECT_NE(client.Messages[0].find("Database error: Cannot connect to database.\r\n\r\n" +
                                      FirstLine(session.ConnectionError())),
              std::string::npos);
    EXPECT_FALSE(session.ConnectionError().empty());
    EXPECT_EQ(client.Properties.count("FMFrmAccess.ModalResult"), 0u);
    EXPECT_FALSE(session.LoggedIn);
    client.Raise("ShowMainForm");
    EXPECT_EQ(client.Properties.count("FormTools._ShowModal") +
                  client.Results.count("FormTools._ShowModal"),
              0u);
}

}  // namespace

TEST_F(AppTest, UnreachableDatabaseShowsTheMessageOnce) {
    std::filesystem::remove(Production);
    Start();
    Client->Init();
    ExpectDatabaseMessageAtLogin(*Session, *Client, "FMFrmAccess_btnOK_OnClick",
                                 {{"edtUsername.Text", "Administrator"}, {"edtPassword.Text", ""}});
    // The login window, built, goes at the end; nothing is left to disconnect.
    Client->Raise(g3::client::OnClientDone);
    EXPECT_EQ(Client->Properties.count("FMFrmAccess._Free"), 1u);
}

TEST_F(AppTest, UnreadableConfigurationShowsTheDatabaseMessage) {
    Start();
    Client.reset();
    Session.reset();
    g3::SetServerApplication(nullptr);
    App.reset();
    // The start-up configuration replaced by bytes that are no ini file.
    testsupport::WriteAll(Root + "/config/e3admin.conf", std::string("\x00\xff[[=\n\x01", 7));
    App = std::make_unique<tool::TExampleApplication>();
    g3::SetServerApplication(App.get());
    Session = std::make_unique<tool::TUser>();
    Client = std::make_unique<g3test::TFakeClient>(*Session);
    Client->Init();
    ExpectDatabaseMessageAtLogin(*Session, *Client, "FMFrmAccess_OnKeyDown",
                                 {{"Key", "13"}, {"edtUsername.Text", "Administrator"}});
}

TEST_F(AppTest, SplashPictureFollowsTheLanguage) {
    const struct {
        const char* Code;
        const char* Picture;
    } cases[] = {{"en", "splash_en"}, {"de", "splash_de"}, {"fr", "splash_fr"},
                 {"pt", "splash_pt"}, {"es", "splash_pt"}, {"", "splash_en"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        Language = c.Code;
        Start();
        Client->Init();
        EXPECT_EQ(Client->Properties["FormSplash.imgSplashHeader.Picture"], c.Picture);
        EXPECT_EQ(Client->Properties["FormSplash.imgSplashHeader.Visible"], "1");
        Client.reset();
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
    }
}

TEST_F(AppTest, BadStartParametersShowNoWindow) {
    const struct {
        const char* Params;
        bool LoginWindowBuilt;
    } cases[] = {{"user=abc", false}, {"user=10001||demo=maybe", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Params);
        RequireLogin(Production, false);
        Start();
        Session->SetStartParamsText(c.Params);
        Client->Init();
        // Neither window is shown, and no page of the main window is selected (that comes with
        // the main window).
        EXPECT_EQ(Client->Properties.count("nvbMain._ClickLookBar"), 0u);
        bool built = false;
        for (const std::string& reply : Client->Replies)
            built |= reply.find("FMAccess<|>FMFrmAccess") != std::string::npos;
        EXPECT_EQ(built, c.LoginWindowBuilt);
        EXPECT_FALSE(Has(Client->Raised, "ShowMainForm"));
        EXPECT_FALSE(Session->LoggedIn && !c.LoginWindowBuilt);
        Client.reset();
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
    }
}

// An account the database does not let read its users: the database message at the login, no
// main window.
TEST_F(AppTest, AccountWithoutRightsShowsTheDatabaseMessage) {
    d3::DatabaseSettings& account = d3::DatabaseSettings::Get();
    const std::string user = account.UserName, password = account.Password;
    account.UserName = "NOBODY";
    account.Password = "wrong";
    Start();
    Client->Init();
    Session->FinishConnect();
    // The next OK connects again, with the same account.
    ExpectDatabaseMessageAtLogin(*Session, *Client, "FMFrmAccess_btnOK_OnClick",
                                 {{"edtUsername.Text", "Administrator"}, {"edtPassword.Text", ""}});
    account.UserName = user;
    account.Password = password;
    EXPECT_FALSE(Session->Connection().Connected());
    Client->Raise(g3::client::OnClientDone);
    EXPECT_EQ(Client->Properties.count("FMFrmAccess._Free"), 1u);
}

// The main window's first page is selected with the main window, after the login.
TEST_F(AppTest, FirstPageIsSelectedWithTheMainWindow) {
    RequireLogin(Production, false);
    Start();
    Client->Init();
    EXPECT_EQ(Client->Properties.count("nvbMain._ClickLookBar"), 0u);
    Client->Raise("FMFrmAccess_btnOK_OnClick");
    ASSERT_TRUE(Session->LoggedIn);
    Client->Replies.clear();
    Client->Raise("ShowMainForm");
    std::vector<std::string> targets;
    for (const std::string& reply : Client->Replies)
        for (const auto& [t, v] : g3test::ParseReply(reply)) targets.push_back(t);
    ASSERT_GE(targets.size(), 3u);
    EXPECT_EQ(targets[0], "nvbMain._ClickLookBar");
    EXPECT_EQ(targets.back(), "FormTools._ShowModal");
}

namespace {

// The session's words from its installation's dictionary, for the time of one test.
struct TTranslationEngine {
    TTranslationEngine() {
        g3::ClearWordCache();
        g3::InstallTranslationEngine();
    }
    ~TTranslationEngine() {
        g3::DoneMultiLanguage();
        g3::SetTranslator(nullptr);
        g3::ClearWordCache();
    }
};

}  // namespace

#ifdef E3_LANG_APP_DICT
// In a Portuguese session the words the tool adds about who holds a database, and the login's
// wait for a holder that does not answer, are Portuguese.
TEST_F(AppTest, HoldersAreDescribedInTheSessionsLanguage) {
    const TTranslationEngine engine;
    StartInPortuguese();
    Client->Init();
    EXPECT_EQ(u3::Word("d3DatabaseUse.NotAnswering", "which does not answer"),
              "que n\u00e3o responde");
    EXPECT_EQ(d3::DescribeFileHolders(d3::TFileHolders{{}, true}),
              "um processo que esta conta n\u00e3o pode examinar");
    // The login's message and a job's refusal while a holder does not answer.
    EXPECT_NE(Session->DictionaryWord("GUIUser.ConnectionWaits", "")
                  .find("n\u00e3o pode ser aberto enquanto %2 o ret\u00e9m"),
              std::string::npos);
    EXPECT_NE(u3::Word("LibDBJobScope.HolderStopped", "")
                  .find("est\u00e1 retido; quem o ret\u00e9m: %2"),
              std::string::npos);
    // The emptying's refusal of a holder that does not answer ends its sentence once.
    const std::string refusal = tool::FormatText(
        Session->DictionaryWord("FrmEmptyDB.ResultMessage.Empty.Error",
                                "Error occurred while %s database emptying: %s."),
        {"produ\u00e7\u00e3o", u3::ReplaceAll(u3::Word("LibDBJobScope.HolderStopped", ""), "%2",
                                      d3::DescribeHolders({{::getpid(), false}}))});
    EXPECT_EQ(refusal.find(".."), std::string::npos) << refusal;
    EXPECT_EQ(refusal.back(), '.') << refusal;
    Client->Raise(g3::client::OnClientDone);
}
#endif

// A database that cannot be opened at the login (gone, locked, refused): the message says why in
// the session's language, the process log has the reason, the login window stays; once the
// database is back, the next OK connects and logs in.
TEST_F(AppTest, FailedConnectionAtLoginSaysWhyAndTheWindowStays) {
    struct TCase {
        const char* Language;
        const char* Message;
    };
    std::vector<TCase> cases = {{"en", "Database error: Cannot connect to database."}};
#ifdef E3_LANG_APP_DICT
    cases.push_back({"pt", "Erro de banco de dados: n\u00e3o foi poss\u00edvel conectar ao banco de "
                           "dados."});
#endif
    const TTranslationEngine engine;
    const std::string moved = Production + ".away";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Language);
        Stop();
#ifdef E3_LANG_APP_DICT
        std::filesystem::copy_file(E3_LANG_APP_DICT, Root + "/config/e3admin.lgf",
                                   std::filesystem::copy_options::overwrite_existing);
#endif
        RequireLogin(Production, true);
        Exec(Production, "UPDATE EUSERS SET UP = :UP WHERE UID = 10001",
             {{"UP", d3::Value(Digest("adm-pass"))}});
        std::filesystem::rename(Production, moved);
        Language = c.Language;
        Start();
        Client->Init();
        Client->Raise("FMFrmAccess_OnShow");
        const g3test::TInputs wrong{{"edtUsername.Text", "Administrator"},
                                    {"edtPassword.Text", "wrong"}};
        Client->Raise("FMFrmAccess_btnOK_OnClick", wrong);
        ASSERT_EQ(Client->Messages.size(), 1u);
        const std::string reason = Session->ConnectionError();
        EXPECT_FALSE(reason.empty());
        EXPECT_NE(Client->Messages[0].find(std::string(c.Message) + "\r\n\r\n" + FirstLine(reason)),
                  std::string::npos)
            << Client->Messages[0];
        EXPECT_EQ(Client->Properties.count("FMFrmAccess.ModalResult"), 0u);
        EXPECT_FALSE(Session->LoggedIn);
        EXPECT_NE(ProcessLog().find("Cannot connect to the database"), std::string::npos);
        // Still gone: the same again, and the window stays.
        Client->Raise("FMFrmAccess_btnOK_OnClick", wrong);
        ASSERT_EQ(Client->Messages.size(), 2u);
        EXPECT_EQ(Client->Properties.count("FMFrmAccess.ModalResult"), 0u);
        // Back: a wrong password is refused as such, the right one logs in.
        std::filesystem::rename(moved, Production);
        Client->Raise("FMFrmAccess_btnOK_OnClick", wrong);
        ASSERT_EQ(Client->Messages.size(), 3u);
        EXPECT_EQ(Client->Messages[2].find("Database"), std::string::npos) << Client->Messages[2];
        EXPECT_FALSE(Session->LoggedIn);
        Client->Raise("FMFrmAccess_btnOK_OnClick",
                      {{"edtUsername.Text", "Administrator"}, {"edtPassword.Text", "adm-pass"}});
        EXPECT_TRUE(Session->LoggedIn);
        EXPECT_EQ(Client->Properties["FMFrmAccess.Modalresult"], "1");
        EXPECT_TRUE(Session->ConnectionError().empty());
        Client->Raise(g3::client::OnClientDone);
    }
}
