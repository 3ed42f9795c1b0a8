// The start-up block: the two engine events, the command line, the GUI host link, failures.

#include <QApplication>

#include "ClientTestEnv.h"
#include "Fakes.h"
#include "TextForms.h"
#include "e3SpeedButton.h"
#include "g3ClientPaths.h"
#include "g3ClientSender.h"
#include "g3GUIHost.h"
#include "g3ProgramMain.h"
#include "u3Words.h"

using namespace e3;

namespace {

// Session stub. OnClientInit answers with outputs that create FormBackup, apply any Extra outputs,
// and then show the form modally or modelessly. OnClientDone records which top-level widgets are
// still visible. OnMessage logs each host message, and for the text "clash" it queues an output
// that cannot be applied.
class TStartSession : public g3::TServerUser {
public:
    void OnClientInit() override {
        g3::TServerUser::OnClientInit();
        InitSeen = true;
        // The value holds two fields joined by "<|>".
        SetOutput("Client._CreateForm", "FormBackup<|>FormBackup");
        // Extra outputs are set after the form is created and before it is shown, so tests can add
        // host messages to the init reply.
        for (const auto& [t, v] : Extra) SetOutput(t, v);
        SetOutput(Modal ? "FormBackup._ShowModal" : "FormBackup._Show", "");
    }
    void OnClientDone() override {
        g3::TServerUser::OnClientDone();
        DoneSeen = true;
        // Captured when the session's end begins, so TheWindowsGoBeforeTheSessionEnds can check
        // that no window is still shown by then.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) VisibleAtDone.push_back(w->objectName().toStdString());
    }
    void OnMessage(const std::string& engine, const std::string& uid, std::int32_t localId,
                   const std::string& mid, const std::string& text, int type) override {
        Messages.push_back(engine + "|" + uid + "|" + std::to_string(localId) + "|" + mid + "|" +
                           text);
        // FormBackup already holds a control named lblStatus, so renaming spbBackup to that name
        // fails when the reply is applied.
        if (text == "clash") SetOutput("FormBackup.spbBackup.Name", "lblStatus");
    }
    bool Modal = true;  // the form is shown modally, else left shown when the run ends
    bool InitSeen = false;
    bool DoneSeen = false;
    std::vector<std::string> VisibleAtDone;  // the windows shown when the session's end began
    std::vector<std::pair<std::string, std::string>> Extra;
    std::vector<std::string> Messages;
};

// Host stub that writes everything into a TLog owned by the test. The host object itself is made
// by the factory and owned by the start-up code, so the log is what the test can still read
// afterwards.
class TFakeHost : public IGUICOMClient {
public:
    struct TLog {
        int AdviseCookie = 0;
        // Starts at -100 so the test can tell "never unadvised" apart from any real cookie.
        int UnadviseCookie = -100;
        std::vector<std::string> Passed;
        std::shared_ptr<IGUICOMClientEvents> Sink;
    };
    explicit TFakeHost(TLog& l) : Log(l) {}
    int Advise(const std::string& engineName, int value,
               std::shared_ptr<IGUICOMClientEvents> sink) override {
        Log.Sink = sink;
        // Fixed cookie; HostLinkAdvisesPassesAndUnadvises expects the same value back in Unadvise.
        Log.AdviseCookie = 4711;
        return 4711;
    }
    void PassMessage(const std::string& a0, const std::string& a1, int a2, const std::string& a3,
                     const std::string& a4, const std::string& a5) override {
        Log.Passed.push_back(a0 + "|" + a1 + "|" + std::to_string(a2) + "|" + a3 + "|" + a4 + "|" +
                             a5);
    }
    void Unadvise(int cookie) override { Log.UnadviseCookie = cookie; }
    TLog& Log;
};

// Start-up fixture: removes the base fixture's client and event list, writes the FormBackup text
// form, installs a fake system with admin rights, and makes the session stub with a click counter.
class Startup : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The start-up block makes its own client object and event list.
        e3::SetClient(nullptr);
        delete Client;
        Client = nullptr;
        e3::SetEventList(nullptr);
        delete Events;
        Events = nullptr;
        // The init reply's create-form output loads this text form.
        WriteForm("FormBackup", e3test::BackupForm());
        Sys = std::make_shared<platform::FakeSystem>();
        // Rights are granted by default; the two refusal tests turn them off.
        Sys->elevated = true;
        Scope = std::make_unique<platform::ScopedSystem>(Sys);
        Start = std::make_unique<TStartSession>();
        // The button's click reaches this procedure, so Clicks counts user clicks that arrive at
        // the session.
        Start->RegisterProcedure("FormBackup_spbBackup_OnClick",
                                 [this](g3::TServerUser&) { ++Clicks; });
    }
    void TearDown() override {
        // The factory is cleared so later tests run without a host. The session goes before the
        // fake system scope.
        SetGUICOMClientFactory(nullptr);
        Start.reset();
        Scope.reset();
        ClientTest::TearDown();
    }
    std::shared_ptr<platform::FakeSystem> Sys;
    std::unique_ptr<platform::ScopedSystem> Scope;
    std::unique_ptr<TStartSession> Start;
    int Clicks = 0;
};

}  // namespace

TEST_F(Startup, InitShowsMainWindowModallyThenDone) {
    // Runs inside the modal loop. The click is sent there, and the session must not have ended
    // while the form is still up.
    Driver.OnModal = [&](vcl::TCustomForm& form) {
        EXPECT_EQ(form.Name(), "FormBackup");
        auto* b = vcl::As<Te3_SpeedButton>(FindComponentByName(&form, "spbBackup"));
        e3test::UserClick(b);
        EXPECT_FALSE(Start->DoneSeen);
        return vcl::mrOk;
    };
    // A stale value, to prove that two arguments replace it.
    Start->SetStartParamsText("old=1");
    // With two arguments, the second is split at "||" into start parameters.
    int rc = ProgramMain(*Start, {"first", "user=10001||demo=1"});
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(Start->InitSeen);
    EXPECT_TRUE(Start->DoneSeen);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Start->StartParams(), (std::vector<std::string>{"user=10001", "demo=1"}));
    // ProgramMain clears the global client and event list it made.
    EXPECT_EQ(e3::Client(), nullptr);
    EXPECT_EQ(e3::EventList(), nullptr);
}

TEST_F(Startup, TheWindowsGoBeforeTheSessionEnds) {
    Start->Modal = false;
    // The form is left shown, so ProgramMain itself must close it before calling OnClientDone.
    EXPECT_EQ(ProgramMain(*Start, {}), 0);
    EXPECT_TRUE(Start->DoneSeen);
    // front() is evaluated only when the check fails, that is, when the list is not empty.
    EXPECT_TRUE(Start->VisibleAtDone.empty()) << Start->VisibleAtDone.front();
}

TEST_F(Startup, OtherParameterCountsLeaveStartParameters) {
    Driver.OnModal = [](vcl::TCustomForm&) { return vcl::mrOk; };
    // With one argument or three, the previous start parameters stay as they were.
    for (auto args : {std::vector<std::string>{"one"}, std::vector<std::string>{"a", "b", "c"}}) {
        Start->SetStartParamsText("old=1");
        EXPECT_EQ(ProgramMain(*Start, args), 0);
        EXPECT_EQ(Start->StartParams(), std::vector<std::string>{"old=1"});
        while (vcl::Application().ComponentCount() > 0) delete vcl::Application().Components(0);
    }
    std::string text;
    // Exactly two arguments give the second as text, even when it is empty; the result is true in
    // both cases.
    EXPECT_TRUE(StartParametersFromArgs({"x", "user=10001"}, text));
    EXPECT_EQ(text, "user=10001");
    EXPECT_TRUE(StartParametersFromArgs({"x", ""}, text));
    EXPECT_EQ(text, "");
}

TEST_F(Startup, FailureIsLoggedAndExitsNonZero) {
    // The exception from the modal loop is caught by ProgramMain: exit code 1, the error logged,
    // and OnClientDone never called.
    Driver.OnModal = [](vcl::TCustomForm&) -> int { throw std::runtime_error("modal loop broke"); };
    int rc = ProgramMain(*Start, {});
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(Start->DoneSeen);
    EXPECT_NE(ProcessLog().find("An error occured in ProgramMain. Message: modal loop broke"),
              std::string::npos)
        << ProcessLog();
}

TEST_F(Startup, HostLinkAdvisesPassesAndUnadvises) {
    TFakeHost::TLog log;
    SetGUICOMClientFactory([&] { return std::make_unique<TFakeHost>(log); });
    // Six fields joined by "<|>" are forwarded to the host's PassMessage as six arguments; the
    // fake joins them with "|".
    Start->Extra = {{"Client._Message", "KYV<|>u1<|>3<|>m1<|>text<|>2"}};
    Driver.OnModal = [&](vcl::TCustomForm&) {
        // The host's sink delivers a message back into the session; the type argument is not part
        // of the recorded text.
        log.Sink->OnHostMessage("KYVGUIEngine", "u2", 9, "m2", "hello", "1");
        return vcl::mrOk;
    };
    EXPECT_EQ(ProgramMain(*Start, {}), 0);
    EXPECT_EQ(log.Passed, std::vector<std::string>{"KYV|u1|3|m1|text|2"});
    // The cookie returned by Advise is handed back on shutdown.
    EXPECT_EQ(log.UnadviseCookie, 4711);
    EXPECT_EQ(Start->Messages, std::vector<std::string>{"KYVGUIEngine|u2|9|m2|hello"});
}

TEST_F(Startup, HostMessageAnswersOkOrUnexpected) {
    TFakeHost::TLog log;
    SetGUICOMClientFactory([&] { return std::make_unique<TFakeHost>(log); });
    std::vector<long> answers;
    Driver.OnModal = [&](vcl::TCustomForm&) {
        // Each call returns the host status code. The failing "clash" reply gives kHostUnexpected,
        // and the next message is still answered with kHostOk.
        answers.push_back(log.Sink->OnHostMessage("KYVGUIEngine", "u1", 1, "m1", "fine", "1"));
        // The reply renames a button to a name its window holds: applying it raises.
        answers.push_back(log.Sink->OnHostMessage("KYVGUIEngine", "u1", 2, "m2", "clash", "1"));
        answers.push_back(log.Sink->OnHostMessage("KYVGUIEngine", "u1", 3, "m3", "again", "1"));
        return vcl::mrOk;
    };
    EXPECT_EQ(ProgramMain(*Start, {}), 0);
    EXPECT_EQ(answers, (std::vector<long>{kHostOk, kHostUnexpected, kHostOk}));
    // All three messages reached OnMessage, and the session still ends normally.
    EXPECT_EQ(Start->Messages.size(), 3u);
    EXPECT_TRUE(Start->DoneSeen);
}

TEST_F(Startup, WithoutHostMessagesAreDropped) {
    // With no host factory, the forwarded message is dropped, and start-up still completes.
    Start->Extra = {{"Client._Message", "KYV<|>u1<|>3<|>m1<|>text<|>2"}};
    Driver.OnModal = [](vcl::TCustomForm&) { return vcl::mrOk; };
    EXPECT_EQ(ProgramMain(*Start, {}), 0);
    EXPECT_TRUE(Start->DoneSeen);
}

TEST_F(Startup, WithoutRightsShowsMessageAndBuildsNothing) {
    Sys->elevated = false;
    // Without rights ProgramMain returns 0, never starts the session, and shows one message with
    // only an OK button.
    EXPECT_EQ(ProgramMain(*Start, {}), 0);
    EXPECT_FALSE(Start->InitSeen);
    ASSERT_EQ(Driver.Messages.size(), 1u);
    EXPECT_EQ(Driver.Messages[0].Text, NotElevatedMessage());
    EXPECT_NE(Driver.Messages[0].Text.find("sudo"), std::string::npos);
    EXPECT_EQ(Driver.Messages[0].Buttons, std::vector<std::string>{"OK"});
}

// The refusal speaks the installation's language (the session's dictionary) and names sudo.
TEST_F(Startup, WithoutRightsSaysInTheSessionsLanguageToStartThroughSudo) {
    Sys->elevated = false;
    // The word lookup returns the translation for the refusal's key and leaves every other text
    // unchanged.
    u3::SetWordLookup([](const std::string& key, const std::string& text) {
        return key == "g3ProgramMain.NotElevated" ? "Inicie-o com sudo." : text;
    });
    EXPECT_EQ(ProgramMain(*Start, {}), 0);
    // Reset before the ASSERT below, which would otherwise return early and leave the lookup
    // installed for later tests.
    u3::SetWordLookup(nullptr);
    ASSERT_EQ(Driver.Messages.size(), 1u);
    EXPECT_EQ(Driver.Messages[0].Text, "Inicie-o com sudo.");
    // The refusal names no Windows executable.
    EXPECT_EQ(NotElevatedMessage().find(".exe"), std::string::npos);
}

TEST_F(Startup, InitMessageCarriesClientInformation) {
    Sys->hostAddress = "10.1.2.3";
    Sys->userName = "admin";
    Sys->userDomain = "OFFICE";
    Driver.OnModal = [](vcl::TCustomForm&) { return vcl::mrOk; };
    // The fake system's host, user and domain values flow into the session's client information at
    // init.
    ProgramMain(*Start, {});
    EXPECT_EQ(Start->ClientInfo().UserName, "admin");
    EXPECT_EQ(Start->ClientInfo().DomainName, "OFFICE");
    auto s = TClientSender::CreateNamed("Client.OnClientInit");
    s->BuildMessage();
    const auto& l = s->Message.Lines();
    // 20 tokens = the 5-token header plus five triples.
    ASSERT_GE(l.size(), 20u);
    // The IP address comes from HostIPAddress(), not from the fake's hostAddress.
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 11),
              (std::vector<std::string>{"{", ";", "Sender", "Client", ";", "IPAddress",
                                        HostIPAddress(), ";", "WinUserName", "admin", ";"}));
    // Index 14 = 5 + 3 * 3 is the fourth name and 17 is the fifth, following the triple layout.
    EXPECT_EQ(l[14], "ClientVersion");
    EXPECT_EQ(l[17], "LocalDir");
    auto other = TClientSender::CreateNamed("Client.OnDictionaryWord");
    other->BuildMessage();
    // Other client handlers get only the 5-token header.
    EXPECT_EQ(other->Message.Lines().size(), 5u);
}
