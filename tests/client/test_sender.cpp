// Which handler and which parameter paths an event finds: client forms, plain forms, frames,
// the current form, callbacks; and the pairs of the client information.
#include "ClientTestEnv.h"
#include "e3Edit.h"
#include "g3ClientPaths.h"
#include "g3ClientSender.h"

using namespace e3;

namespace {

// Fixture with one sender of each kind: a client form FormMain with edit edtMain, made the
// client's current form; a plain TForm FormGauge with edit edtPlain, never added to the client; a
// client frame frmList with edit edtFrame, added to the client's frames; and an edit edtLoose with
// no owner or parent. Event maps are keyed by "Window.Control.Event" and give a handler name;
// parameter lists are keyed by that handler name and hold paths from the window.
class SenderTest : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The form and the plain form are owned by the application object; TearDown deletes only
        // Loose and Frame, the two made with no owner.
        Form = new Te3_ClientForm(&vcl::Application());
        Form->SetName("FormMain");
        Form->EventMap().Add("FormMain.edtMain.OnClick", "FormMain_edtMain_OnClick");
        // A key without dots is a callback name; CreateForCallback and CreateForCurrentForm look
        // it up in the current form's map.
        Form->EventMap().Add("cbDone", "FormMain_cbDone");
        Form->ParamLists().Add("FormMain_edtMain_OnClick", "edtMain.Text");
        FormEdit = new Te3_Edit(Form);
        FormEdit->SetName("edtMain");
        FormEdit->SetParent(Form);
        FormEdit->SetText("main text");
        Client->Forms().Add("FormMain", Form);
        Client->SetCurrentForm(Form);

        Plain = new vcl::TForm(&vcl::Application());
        Plain->SetName("FormGauge");
        PlainEdit = new Te3_Edit(Plain);
        PlainEdit->SetName("edtPlain");
        PlainEdit->SetParent(Plain);

        Frame = new Te3_ClientFrame(nullptr);
        Frame->SetName("frmList");
        Frame->EventMap().Add("frmList.edtFrame.OnClick", "frmList_edtFrame_OnClick");
        // The list for the form's callback handler sits in the frame, not the form, so
        // CallbacksFindTheirHandlerAndPaths can check that open frames are searched.
        Frame->ParamLists().Add("FormMain_cbDone", "edtFrame.Text");
        FrameEdit = new Te3_Edit(Frame);
        FrameEdit->SetName("edtFrame");
        FrameEdit->SetParent(Frame);
        FrameEdit->SetText("frame text");
        Client->Frames().Add("frmList", Frame);
        // Tells the client when the frame is destroyed, so deleting it in TearDown does not leave
        // the client holding a freed frame.
        Frame->FreeNotification(Client);  // as the client's own frame registration does

        Loose = new Te3_Edit(nullptr);
        Loose->SetName("edtLoose");
        // The loose edit's key carries the current form's prefix, because a sender in no form and
        // no frame is resolved through the current form's map.
        Form->EventMap().Add("FormMain.edtLoose.OnClick", "FormMain_edtLoose_OnClick");
    }
    // Loose and Frame go before the base TearDown, while the client they were registered with
    // still exists.
    void TearDown() override {
        delete Loose;
        delete Frame;
        ClientTest::TearDown();
    }
    Te3_ClientForm* Form = nullptr;
    Te3_Edit* FormEdit = nullptr;
    vcl::TForm* Plain = nullptr;
    Te3_Edit* PlainEdit = nullptr;
    Te3_ClientFrame* Frame = nullptr;
    Te3_Edit* FrameEdit = nullptr;
    Te3_Edit* Loose = nullptr;
};

}  // namespace

TEST_F(SenderTest, HandlerAndPathsByWhereTheSenderLives) {
    // Event is the name passed to Create; EventName is the full key it should expand to; Params is
    // the parameter paths joined with nothing between them.
    struct Case {
        vcl::TComponent* Sender;
        std::string Event, EventName, Handler, SenderName, Params;
    };
    // Plain forms are not client forms, so their events are looked up in the client's own
    // plain-form map.
    Client->PlainEventMap().Add("FormGauge.OnMaxValue", "Gauge_Max");
    std::vector<Case> cases = {
        {FormEdit, "edtMain.OnClick", "FormMain.edtMain.OnClick", "FormMain_edtMain_OnClick",
         "edtMain", "edtMain.Text"},
        {Form, "FormMain.OnClick", "FormMain.OnClick", "", "FormMain", ""},
        // A plain form: its own map first, else the event name with "_" for every ".".
        {PlainEdit, "edtPlain.OnClick", "edtPlain.OnClick", "edtPlain_OnClick", "edtPlain", ""},
        {Plain, "FormGauge.OnMaxValue", "FormGauge.OnMaxValue", "Gauge_Max", "FormGauge", ""},
        {FrameEdit, "edtFrame.OnClick", "frmList.edtFrame.OnClick", "frmList_edtFrame_OnClick",
         "edtFrame", ""},
        {Frame, "frmList.OnClick", "frmList.OnClick", "", "frmList", ""},
        // In no form and no frame: the current form's map.
        {Loose, "edtLoose.OnClick", "FormMain.edtLoose.OnClick", "FormMain_edtLoose_OnClick",
         "edtLoose", ""},
    };
    // The form and the frame themselves have no map entry for OnClick and get an empty handler.
    // The frame edit's handler has no list in the frame and gets no paths.
    for (const auto& c : cases) {
        auto s = TClientSender::Create(c.Sender, c.Event);
        EXPECT_EQ(s->EventName, c.EventName) << c.Event;
        EXPECT_EQ(s->HandlerName, c.Handler) << c.Event;
        EXPECT_EQ(s->SenderName, c.SenderName) << c.Event;
        std::string params;
        // Each case has at most one path, so joining the paths is enough to compare them.
        for (const auto& p : s->ParameterList) params += p;
        EXPECT_EQ(params, c.Params) << c.Event;
        // Only the client form itself counts as a client-form sender; its controls do not.
        EXPECT_EQ(s->ClientFormSender, c.Sender == Form) << c.Event;
        // Every sender here reports the class "TForm": controls, frame and plain form alike.
        EXPECT_EQ(s->SenderClass, "TForm");
    }
}

TEST_F(SenderTest, CallbacksFindTheirHandlerAndPaths) {
    // The parameter list of a callback may live in an open frame.
    auto cb = TClientSender::CreateForCallback("cbDone");
    // The handler comes from the current form's map, under the bare callback name.
    EXPECT_EQ(cb->HandlerName, "FormMain_cbDone");
    // The form has no parameter list for FormMain_cbDone, so this one comes from the open frame.
    EXPECT_EQ(cb->ParameterList, std::vector<std::string>{"edtFrame.Text"});
    EXPECT_EQ(cb->SenderName, "");
    EXPECT_EQ(cb->SenderClass, "");
    // The message holds tokens: "{", ";", then "Sender" and the sender name, with "snil" when
    // there is none. After that comes one triple for each path: the path, its value and ";".
    cb->BuildMessage();
    // The path is resolved from the current form on: a frame's control is found in the frame.
    std::vector<std::string> expected = {"{",          ";", "Sender", "snil", ";", "edtFrame.Text",
                                         "frame text", ";"};
    // edtFrame.Text is not a control of the current form, yet its value "frame text" is read from
    // the frame.
    EXPECT_EQ(cb->Message.Lines(), expected);

    // Same handler as the callback, but this variant takes no parameter list.
    auto cur = TClientSender::CreateForCurrentForm("cbDone");
    EXPECT_EQ(cur->HandlerName, "FormMain_cbDone");
    EXPECT_TRUE(cur->ParameterList.empty());

    // Without a current form the callback's name is its handler.
    Client->SetCurrentForm(nullptr);
    // With no current form there is no map to look in, so both variants use the bare name as the
    // handler.
    EXPECT_EQ(TClientSender::CreateForCallback("cbOther")->HandlerName, "cbOther");
    EXPECT_EQ(TClientSender::CreateForCurrentForm("cbOther")->HandlerName, "cbOther");
    // A named sender takes the part before the dot, "Client", as its sender name and "TClient" as
    // its class.
    auto named = TClientSender::CreateNamed("Client.OnMessage");
    EXPECT_EQ(named->HandlerName, "Client.OnMessage");
    EXPECT_EQ(named->SenderName, "Client");
    EXPECT_EQ(named->SenderClass, "TClient");
}

// The cases check that the match ignores case, needs no "Client." prefix for ONPMSCOMMAND, and is
// exact: OnPMSCommandX and OnClientDone get no client information.
TEST_F(SenderTest, ClientInformationOnlyForItsTwoHandlers) {
    struct Case {
        const char* Handler;
        bool Info;
    } cases[] = {{"Client.OnClientInit", true},
                 {"client.onclientinit", true},
                 {"ONPMSCOMMAND", true},
                 {"OnPMSCommandX", false},
                 {"Client.OnClientDone", false}};
    for (const auto& c : cases) {
        auto s = TClientSender::CreateNamed(c.Handler);
        s->BuildMessage();
        const auto& l = s->Message.Lines();
        // The token "IPAddress" appears only in the client-information block, so its presence
        // marks the block.
        bool hasInfo = std::find(l.begin(), l.end(), "IPAddress") != l.end();
        EXPECT_EQ(hasInfo, c.Info) << c.Handler;
        if (!c.Info) continue;
        std::vector<std::string> names;
        // Tokens 0 to 4 are the header ("{", ";", "Sender", the name, ";"). The pairs follow as
        // triples of name, value and ";", so names sit at 5, 8, 11, 14 and 17. The bound i + 2 <
        // size keeps only complete triples.
        for (size_t i = 5; i + 2 < l.size(); i += 3) names.push_back(l[i]);
        EXPECT_EQ(names, (std::vector<std::string>{"IPAddress", "WinUserName", "WinDomainName",
                                                   "ClientVersion", "LocalDir"}));
        // 5 + 4 * 3 + 1 = 18 is the value of the fifth triple, LocalDir.
        std::string localDir = l[5 + 4 * 3 + 1];
        ASSERT_FALSE(localDir.empty());
        // The local directory always ends in a separator.
        EXPECT_EQ(localDir.back(), '/');
    }
}

TEST_F(SenderTest, EmptyOrNilHandlerReachesNoEngine) {
    int calls = 0;
    // A procedure named "NIL" is registered, so a handler sent as "nil" would be counted here.
    Session->RegisterProcedure("NIL", [&](g3::TServerUser&) { ++calls; });
    // FormMain.OnClick has no map entry, so the handler is empty and BuildMessage leaves the
    // message with no lines.
    auto s = TClientSender::Create(Form, "FormMain.OnClick");
    s->BuildMessage();
    EXPECT_TRUE(s->Message.Lines().empty());
    s->SendEvent();
    // Lower-case "nil" is mapped against the procedure registered as "NIL", so this checks that
    // nil is recognised whatever its case and is never dispatched.
    Form->EventMap().Add("FormMain.OnClick", "nil");
    s = TClientSender::Create(Form, "FormMain.OnClick");
    s->BuildMessage();
    s->SendEvent();
    EXPECT_EQ(calls, 0);
    // No result comes back either, because nothing reached the engine.
    EXPECT_TRUE(s->Results.Items.empty());
}
