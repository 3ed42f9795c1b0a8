// The event round trip against a real engine session: the message a click builds, the
// reply's assignments, variables, results and re-bindings, callbacks, the change gate,
// the key filter and freeing a form from within its own event.
#include <QCoreApplication>
#include <QKeyEvent>
#include <optional>

#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3Edit.h"
#include "e3Label.h"
#include "e3SpeedButton.h"
#include "g3ClientPaths.h"
#include "g3ClientSender.h"
#include "g3Message.h"

using namespace e3;
using e3test::BackupForm;

namespace {

// Each test starts from an initialised session with the FormBackup window open and set as the
// current form, its button, edit and label found by name. On registers a server procedure whose
// wrapper appends the handler's name to Calls before running the test's body, so Calls records
// every handler in the order the session calls it.
class RoundTrip : public e3test::ClientTest {
protected:
    // The init event runs first, and Initialised is asserted before the form is written and
    // opened. The form is then made current, because callbacks resolve their parameter paths
    // against the current form (see SecondCopyOfAFormSendsItsOwnValues).
    void SetUp() override {
        ClientTest::SetUp();
        auto init = TClientSender::CreateNamed("Client.OnClientInit");
        init->BuildMessage();
        // The message is built and then closed through a writer before the session executes it.
        g3::TMessageWriter(init->Message).Close();
        auto reply = Session->ExecuteEvent("Client.OnClientInit", &init->Message);
        ASSERT_TRUE(Session->Initialised());
        WriteForm("FormBackup", BackupForm());
        Form = Client->OpenForm("FormBackup", "FormBackup");
        ASSERT_NE(Form, nullptr);
        Button = vcl::As<Te3_SpeedButton>(FindComponentByName(Form, "spbBackup"));
        Edit = vcl::As<Te3_Edit>(FindComponentByName(Form, "edtDir"));
        Label = vcl::As<Te3_Label>(FindComponentByName(Form, "lblStatus"));
        // vcl::As yields null for a missing name or another class, so one assertion covers all
        // three lookups that every test relies on.
        ASSERT_TRUE(Button && Edit && Label);
        Client->SetCurrentForm(Form);
    }
    // A user's click: through the Qt button.
    void ClickButton() { e3test::UserClick(Button); }
    void On(const std::string& handler, std::function<void(g3::TServerUser&)> fn) {
        Session->RegisterProcedure(handler, [this, handler, fn](g3::TServerUser& s) {
            Calls.push_back(handler);
            fn(s);
        });
    }
    Te3_ClientForm* Form = nullptr;
    Te3_SpeedButton* Button = nullptr;
    Te3_Edit* Edit = nullptr;
    Te3_Label* Label = nullptr;
    std::vector<std::string> Calls;
};

}  // namespace

// Create takes the component and a path relative to its form, and prefixes the form's name: dotted
// for the event, underscores for the handler. The message opens with "{" and ";", then each name
// and value pair is followed by ";". Sender comes first, then the form's default parameters with
// their current values.
TEST_F(RoundTrip, ClickBuildsTheExactMessage) {
    auto s = TClientSender::Create(Button, "spbBackup.OnClick");
    EXPECT_EQ(s->EventName, "FormBackup.spbBackup.OnClick");
    EXPECT_EQ(s->HandlerName, "FormBackup_spbBackup_OnClick");
    s->BuildMessage();
    std::vector<std::string> expected = {"{",         ";", "Sender",
                                         "spbBackup", ";", "edtDir.Text",
                                         "/backup",   ";", "lblStatus.Caption",
                                         "Ready",     ";"};
    EXPECT_EQ(s->Message.Lines(), expected);
    // A path naming a missing component carries "0"; a blank line adds nothing.
    s = TClientSender::Create(Button, "spbBackup.OnClick");
    // The list replaces the default parameters: lblStatus.Caption is no longer sent, and the three
    // CRLF-separated lines leave two pairs after Sender.
    s->SetParameterList("edtMissing.Text\r\n   \r\nedtDir.Text");
    s->BuildMessage();
    expected = {"{", ";", "Sender",      "spbBackup", ";", "edtMissing.Text",
                "0", ";", "edtDir.Text", "/backup",   ";"};
    EXPECT_EQ(s->Message.Lines(), expected);
}

// Reply items are applied in the order they were set. _SetVariable defines dir, so "@dir" in the
// next item becomes /var/backups. "@nosuchvar" names no variable and is applied as literal text,
// replacing the first caption. "Answer" is a result, not a component. The last item rebinds the
// button's click, so the second click reaches FormBackup_Second.
TEST_F(RoundTrip, ReplyItemsApplyInOrder) {
    std::string seenDir, seenSender;
    On("FormBackup_spbBackup_OnClick", [&](g3::TServerUser& s) {
        seenDir = s.GetInputString("edtDir.Text");
        seenSender = s.GetInputString("Sender");
        s.SetOutput("FormBackup.lblStatus.Caption", "Database is being backed up...");
        // The first field names the variable and the last its value, as the edit's text later
        // shows.
        s.SetOutput("Client._SetVariable", "dir<|>first<|>/var/backups");
        s.SetOutput("FormBackup.edtDir.Text", "@dir");
        s.SetOutput("FormBackup.lblStatus.Caption", "@nosuchvar");
        s.SetOutput("Answer", 42);
        s.SetOutput("FormBackup.spbBackup.OnClick", "FormBackup_Second");
    });
    On("FormBackup_Second",
       [&](g3::TServerUser& s) { s.SetOutput("FormBackup.lblStatus.Caption", "second"); });
    ClickButton();
    EXPECT_EQ(seenSender, "spbBackup");
    EXPECT_EQ(seenDir, "/backup");
    EXPECT_EQ(Edit->Text(), "/var/backups");
    EXPECT_EQ(Label->Caption(), "@nosuchvar");
    // The rebinding is stored in the form's event map under the full event path.
    EXPECT_EQ(Form->EventMap().Value("FormBackup.spbBackup.OnClick"), "FormBackup_Second");
    ClickButton();
    EXPECT_EQ(Label->Caption(), "second");
    // Each click called exactly one handler: the first the original one, the second the rebound
    // one.
    EXPECT_EQ(Calls,
              (std::vector<std::string>{"FormBackup_spbBackup_OnClick", "FormBackup_Second"}));
}

// SendEvent is called on a sender kept by the test rather than through a click, so its results can
// still be read afterwards. Result names match regardless of case. A true boolean comes back as
// "1" and an integer as its decimal text.
TEST_F(RoundTrip, ResultValuesAreKeptForTheCaller) {
    On("FormBackup_spbBackup_OnClick", [&](g3::TServerUser& s) {
        s.SetOutput("Sort", true);
        s.SetOutput("Answer", 42);
    });
    auto s = TClientSender::Create(Button, "spbBackup.OnClick");
    s->BuildMessage();
    s->SendEvent();
    EXPECT_TRUE(s->HasResult("sort"));
    EXPECT_EQ(s->Result("SORT"), "1");
    EXPECT_EQ(s->Result("answer"), "42");
}

// The callback item runs cbStep with "7" as its ModalResult input before the remaining item is
// applied. The callback's own outputs take effect first. The edit then takes "after callback" from
// the item that follows, while the label keeps the callback's caption.
TEST_F(RoundTrip, CallbackRunsBeforeTheNextItem) {
    On("FormBackup_spbBackup_OnClick", [&](g3::TServerUser& s) {
        s.SetOutput("FormBackup.lblStatus.Caption", "before");
        s.SetOutput("Client._Callback", "cbStep<|>7");
        s.SetOutput("FormBackup.edtDir.Text", "after callback");
    });
    std::string seenResult, seenCaption;
    On("cbStep", [&](g3::TServerUser& s) {
        seenResult = s.GetInputString("ModalResult");
        s.SetOutput("FormBackup.edtDir.Text", "from callback");
        s.SetOutput("FormBackup.lblStatus.Caption", "callback");
    });
    ClickButton();
    EXPECT_EQ(seenResult, "7");
    EXPECT_EQ(Label->Caption(), "callback");
    EXPECT_EQ(Edit->Text(), "after callback");
    // The callback's name is added to the event map, mapped to itself.
    EXPECT_EQ(Form->EventMap().Value("cbStep"), "cbStep");
}

// SetText fires the edit's change handler, whose reply sets the text again. That second change is
// not sent, so the handler runs once. Gate is checked afterwards to be true.
TEST_F(RoundTrip, ChangeFromItsOwnReplyIsNotSentAgain) {
    On("FormBackup_edtDir_OnChange",
       [&](g3::TServerUser& s) { s.SetOutput("FormBackup.edtDir.Text", "normalised"); });
    Edit->SetText("typed");
    EXPECT_EQ(Edit->Text(), "normalised");
    EXPECT_EQ(Calls.size(), 1u);
    EXPECT_TRUE(Events->Gate());
}

// Neither a missing child of the form nor an unknown top-level name stops the items that follow.
// The log names the skipped path in upper case.
TEST_F(RoundTrip, UnknownComponentInReplyIsSkipped) {
    On("FormBackup_spbBackup_OnClick", [&](g3::TServerUser& s) {
        s.SetOutput("FormBackup.nothere.Caption", "x");
        s.SetOutput("Ghost.Caption", "x");
        s.SetOutput("FormBackup.lblStatus.Caption", "still applied");
    });
    ClickButton();
    EXPECT_EQ(Label->Caption(), "still applied");
    EXPECT_NE(ProcessLog().find("unknown component skipped: GHOST.CAPTION"), std::string::npos);
}

// The skipped item's value is the same text as the separator between items. The checks show the
// following caption and the Answer result still arrive in their places, and no result is keyed by
// ";".
TEST_F(RoundTrip, SkippedItemWhoseValueIsASemicolonShiftsNothing) {
    On("FormBackup_spbBackup_OnClick", [&](g3::TServerUser& s) {
        s.SetOutput("Ghost.Caption", ";");
        s.SetOutput("FormBackup.lblStatus.Caption", "after");
        s.SetOutput("Answer", 42);
    });
    auto s = TClientSender::Create(Button, "spbBackup.OnClick");
    s->BuildMessage();
    s->SendEvent();
    EXPECT_EQ(Label->Caption(), "after");
    EXPECT_EQ(s->Result("Answer"), "42");
    EXPECT_FALSE(s->HasResult(";"));
}

// _Free takes the form out of the client's list at once but defers the deletion. The next item,
// aimed at the form, is logged as an unknown component. The Client._Title item still applies. The
// watch reports the form gone only after the event loop runs.
TEST_F(RoundTrip, FormFreedFromItsOwnEventGoesLater) {
    e3test::TFreeWatch watch;
    Form->FreeNotification(&watch);
    bool aliveDuringReply = false;
    On("FormBackup_spbBackup_OnClick", [&](g3::TServerUser& s) {
        s.SetOutput("FormBackup._Free", "1");
        s.SetOutput("FormBackup.Caption", "must not reach the freed form");
        s.SetOutput("Client._Title", "done");
    });
    Button->SetEvent("OnMouseUp", "TMouseEvent", {});
    ClickButton();
    // Sampled right after the click returns, before any queued events are processed.
    aliveDuringReply = !watch.Gone;
    EXPECT_TRUE(aliveDuringReply);
    EXPECT_EQ(Client->Forms().Find("FormBackup"), nullptr);
    EXPECT_EQ(vcl::Application().Title(), "done");
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.Gone);
    EXPECT_NE(ProcessLog().find("unknown component skipped: FORMBACKUP.CAPTION"),
              std::string::npos);
}

TEST_F(RoundTrip, KeyFilterOfTheForm) {
    std::vector<std::string> shortcuts;
    On("FormBackup_OnKeyDown",
       [&](g3::TServerUser& s) { shortcuts.push_back(s.GetInputString("ShortCut")); });
    // A reply sets the filter and binds the form's key event.
    On("FormBackup_spbBackup_OnClick", [&](g3::TServerUser& s) {
        // The filter's "||" separators are stored as CRLF line breaks.
        s.SetOutput("FormBackup._KeyFilter", "F5||Ctrl+S");
        s.SetOutput("FormBackup.OnKeyDown", "FormBackup_OnKeyDown");
    });
    ClickButton();
    EXPECT_EQ(Form->KeyFilter, "F5\r\nCtrl+S");
    // Keys are sent to the edit's widget, not the form's, so the form's filter sees keys pressed
    // in a child control.
    QWidget* w = Edit->Peer();
    auto send = [&](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(w, &e);
    };
    send(Qt::Key_F5, Qt::NoModifier);
    send(Qt::Key_F6, Qt::NoModifier);
    send(Qt::Key_S, Qt::ControlModifier);
    // F6 is not in the filter and sends nothing. The two matching keys reach the handler in order,
    // as the same texts the filter lists.
    EXPECT_EQ(shortcuts, (std::vector<std::string>{"F5", "Ctrl+S"}));
}

// The forwarder's function is taken from Events and called directly with the key by reference, so
// the reply can rewrite the key. The edit's event and the event map entry are both set up
// beforehand. Enter (13) is sent as the single character 1.
TEST_F(RoundTrip, EnterKeyTravelsAsCodeOne) {
    std::string sent;
    On("FormBackup_edtDir_OnKeyPress", [&](g3::TServerUser& s) {
        sent = s.GetInputString("Key");
        s.SetOutput("Key", "");
    });
    Edit->SetEvent("OnKeyPress", "TKeyPressEvent", Events->Forwarder("OnKeyPress"));
    Form->EventMap().Add("FormBackup.edtDir.OnKeyPress", "FormBackup_edtDir_OnKeyPress");
    char key = 13;
    auto fn = std::any_cast<vcl::TKeyPressEvent>(Events->Forwarder("OnKeyPress").Fn);
    fn(Edit, key);
    EXPECT_EQ(sent, std::string(1, '\x01'));
    EXPECT_EQ(key, '\0');  // an empty "Key" swallows it

    // Characters beyond ASCII travel as UTF-8 both ways.
    struct Case {
        char Typed;
        const char* Sent;
        std::optional<std::string> Reply;
        char Result;
    } cases[] = {
        {13, "\x01", std::nullopt, 1},  // no "Key" in the reply: the code 1 goes on
        {'a', "a", std::string("B"), 'B'},
        {'\xE9', "\xC3\xA9", std::nullopt, '\xE9'},             // é
        {'\xE9', "\xC3\xA9", std::string("\xC3\xBC"), '\xFC'},  // é, answered ü
        {'x', "x", std::string("\xE2\x82\xAC"), 'x'},  // € has no Latin-1 code: the key stays
    };
    // Each case registers the handler again under the same name. The lambda refers to the current
    // case, which lives until the iteration ends. Without a "Key" output the key is left as typed.
    // A one-character Latin-1 reply replaces it, for example "\xC3\xBC" becomes 0xFC.
    for (const auto& c : cases) {
        On("FormBackup_edtDir_OnKeyPress", [&](g3::TServerUser& s) {
            sent = s.GetInputString("Key");
            if (c.Reply) s.SetOutput("Key", *c.Reply);
        });
        key = c.Typed;
        fn(Edit, key);
        EXPECT_EQ(sent, c.Sent) << int(c.Typed);
        EXPECT_EQ(key, c.Result) << int(c.Typed);
    }
}

// _Show fires OnShow during the reply, sending the screen size as "WIDTHxHEIGHT". _Close is
// deferred: the caption item after it is applied, OnClose has not run and the form is still
// visible. After processEvents OnClose runs, its reply sets Action to 1, and the form is hidden.
TEST_F(RoundTrip, ShowSendsResolutionAndCloseGoesLater) {
    std::string resolution;
    bool closed = false;
    On("FormBackup_OnShow",
       [&](g3::TServerUser& s) { resolution = s.GetInputString("Resolution"); });
    On("FormBackup_OnClose", [&](g3::TServerUser& s) {
        closed = true;
        s.SetOutput("Action", 1);
    });
    Form->EventMap().Add("FormBackup.OnClose", "FormBackup_OnClose");
    Form->SetEvent("OnClose", "TCloseEvent", Events->Forwarder("OnClose"));
    On("FormBackup_spbBackup_OnClick", [&](g3::TServerUser& s) {
        s.SetOutput("FormBackup._Show", "");
        s.SetOutput("FormBackup._Close", "");
        s.SetOutput("FormBackup.lblStatus.Caption", "applied before the close");
    });
    ClickButton();
    EXPECT_EQ(resolution,
              std::to_string(vcl::ScreenWidth()) + "x" + std::to_string(vcl::ScreenHeight()));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(Form->Visible());
    EXPECT_EQ(Label->Caption(), "applied before the close");
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Form->Visible());
}

// Driver.OnModal replaces the modal loop. Inside it, the form's own button frees the form, and
// even after processing events within the loop the form survives. Only after CmdShowModal returns
// does the next processEvents delete it.
TEST_F(RoundTrip, ModalFormFreedByItsOwnButtonOutlivesItsLoop) {
    e3test::TFreeWatch watch;
    Form->FreeNotification(&watch);
    On("FormBackup_spbBackup_OnClick",
       [&](g3::TServerUser& s) { s.SetOutput("FormBackup._Free", ""); });
    bool goneInsideLoop = true;
    Driver.OnModal = [&](vcl::TCustomForm& f) {
        ClickButton();  // the form's own button frees it while its loop runs
        QCoreApplication::processEvents();
        goneInsideLoop = watch.Gone;
        return f.ModalResult();
    };
    Form->CmdShowModal("");
    EXPECT_FALSE(goneInsideLoop);
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.Gone);
}

// Deleting the form directly fires OnDestroy. Sender carries the client form's name, and the form
// is gone from the client's list. Form is cleared so the pointer to the deleted window is not used
// again.
TEST_F(RoundTrip, DestroyEventIsSentAsTheClientForm) {
    std::string sender;
    On("FormBackup_OnDestroy", [&](g3::TServerUser& s) { sender = s.GetInputString("Sender"); });
    Form->EventMap().Add("FormBackup.OnDestroy", "FormBackup_OnDestroy");
    Form->SetEvent("OnDestroy", "TNotifyEvent", Events->Forwarder("OnDestroy"));
    delete Form;
    Form = nullptr;
    EXPECT_EQ(sender, "FormBackup");
    EXPECT_EQ(Client->Forms().Find("FormBackup"), nullptr);
}

// A reply path with the form's name both adds the event map entry and installs a handler on the
// label. Calling that handler sends the label's name as Sender.
TEST_F(RoundTrip, ReplyBindsAnEventTheTextFormLeftUnbound) {
    // The label's click is named in no text form: a reply binds it through the form's name.
    ASSERT_FALSE(Label->GetEvent("OnClick").Fn.has_value());
    std::string sender;
    On("FormBackup_spbBackup_OnClick", [&](g3::TServerUser& s) {
        s.SetOutput("FormBackup.lblStatus.OnClick", "FormBackup_Label");
    });
    On("FormBackup_Label", [&](g3::TServerUser& s) { sender = s.GetInputString("Sender"); });
    ClickButton();
    EXPECT_EQ(Form->EventMap().Value("FormBackup.lblStatus.OnClick"), "FormBackup_Label");
    ASSERT_TRUE(Label->GetEvent("OnClick").Fn.has_value());
    std::any_cast<vcl::TNotifyEvent>(Label->GetEvent("OnClick").Fn)(Label);
    EXPECT_EQ(sender, "lblStatus");
    // Bound directly on the control as well: the reply target without the form's name.
    On("FormBackup_spbBackup_OnClick",
       [&](g3::TServerUser& s) { s.SetOutput("edtDir.OnDblClick", "FormBackup_Dbl"); });
    // A path without the form's name binds the edit's double click too. The lookup in upper case
    // still finds the entry stored under the form's name.
    ClickButton();
    EXPECT_TRUE(Edit->GetEvent("OnDblClick").Fn.has_value());
    EXPECT_EQ(Form->EventMap().Value("FormBackup.EDTDIR.ONDBLCLICK"), "FormBackup_Dbl");
}

// A second copy of the same text form, opened as FormBackup2, names its event with the copy's
// name. It still reaches the FormBackup_spbBackup_OnClick handler and sends the copy's own edit
// value, although the first copy stays current. The click on the first copy then sends "/backup".
TEST_F(RoundTrip, SecondCopyOfAFormSendsItsOwnValues) {
    Te3_ClientForm* second = Client->OpenForm("FormBackup", "FormBackup2");
    ASSERT_NE(second, nullptr);
    auto* edt2 = vcl::As<Te3_Edit>(FindComponentByName(second, "edtDir"));
    ASSERT_NE(edt2, nullptr);
    edt2->SetText("/second");
    Client->SetCurrentForm(Form);  // the first copy stays the current form
    std::vector<std::string> dirs;
    On("FormBackup_spbBackup_OnClick",
       [&](g3::TServerUser& s) { dirs.push_back(s.GetInputString("edtDir.Text")); });
    auto s = TClientSender::Create(FindComponentByName(second, "spbBackup"), "spbBackup.OnClick");
    EXPECT_EQ(s->EventName, "FormBackup2.spbBackup.OnClick");
    s->BuildMessage();
    s->SendEvent();
    ClickButton();
    EXPECT_EQ(dirs, (std::vector<std::string>{"/second", "/backup"}));
    // A callback has no window of its own: its paths are found from the current form.
    Form->EventMap().Add("cbAny", "cbAny");
    // The callback's event name is bound in the current form's event map before the sender is
    // created.
    auto cb = TClientSender::CreateForCallback("cbAny");
    cb->SetParameterList("edtDir.Text");
    cb->BuildMessage();
    // Eight lines: "{" and ";", then the Sender pair and the edtDir.Text pair, each closed by ";".
    // Index 6 therefore holds the edit value, read from the current first copy.
    ASSERT_EQ(cb->Message.Lines().size(), 8u);
    EXPECT_EQ(cb->Message.Lines()[6], "/backup");
}
