// The client object's translation cache, windows of the wrong kind and data-list names.
#include "ClientTestEnv.h"
#include "g3ClientSender.h"
#include "g3LangFront.h"

using namespace e3;
using e3test::ClientTest;

namespace {

class TCountingTranslator : public g3::ITranslator {
public:
    std::string TranslateText(const std::string&, const std::string& def, int, int) override {
        ++Calls;
        return "tr" + std::to_string(Calls) + ":" + def;
    }
    std::string TranslateTextForm(g3::TServerUser&, const std::string& t,
                                  const std::string&) override {
        return t;
    }
    int Calls = 0;
};

// A component that counts how many of its kind are alive, so that a test sees what a load
// left behind.
class TProbe : public vcl::TComponent {
    VCL_CLASS(TProbe)
public:
    explicit TProbe(vcl::TComponent* owner) : vcl::TComponent(owner) { ++Alive; }
    ~TProbe() override { --Alive; }
    static int Alive;
};
int TProbe::Alive = 0;

vcl::TClassInfo& TProbe::StaticClass() {
    static vcl::TClassInfo info("TProbe", &vcl::TComponent::StaticClass(),
                                [](vcl::TComponent* o) { return new TProbe(o); });
    return info;
}

// A stand-in data list that keeps its list name the way the data-list class does.
class TDGDataListClient : public vcl::TComponent {
    VCL_CLASS(TDGDataListClient)
public:
    explicit TDGDataListClient(vcl::TComponent* owner) : vcl::TComponent(owner) {}
    std::string ListName;
};

vcl::TClassInfo& TDGDataListClient::StaticClass() {
    static vcl::TClassInfo info("TDGDataListClient", &vcl::TComponent::StaticClass(),
                                [](vcl::TComponent* o) { return new TDGDataListClient(o); });
    return info;
}

// A window of `cls` named `name` holding one probe.
std::vector<std::string> WindowWithProbe(const std::string& cls, const std::string& name) {
    return {"{",         "[",      "ClassName", cls,      "Parent", "snil",   "Name",
            name,        "Width",  "200",       "Height", "100",    "]",      "[",
            "ClassName", "TProbe", "Parent",    name,     "Name",   "prbOne", "]",
            "}",         ";",      "{",         "}",      ";",      "{",      "}"};
}

}  // namespace

TEST_F(ClientTest, LangTextFindsTheDefaultTextWithoutRegardToCase) {
    InitSession();
    TCountingTranslator tr;
    g3::SetTranslator(&tr);
    const std::string first = Client->LangText("k.1", "Error");
    EXPECT_EQ(Client->LangText("k.2", "ERROR"), first);
    EXPECT_EQ(Client->LangText("k.3", "error"), first);
    EXPECT_EQ(tr.Calls, 1);
    EXPECT_EQ(Client->LangTextCount(), 1);
    EXPECT_NE(Client->LangText("k.4", "Errors"), first);  // a different text is asked for
    EXPECT_EQ(tr.Calls, 2);
    g3::SetTranslator(nullptr);
}

TEST_F(ClientTest, WindowsOfTheWrongKindAreFreed) {
    vcl::RegisterClass(TProbe::StaticClass());
    InitSession();
    WriteForm("FrmAsFrame", WindowWithProbe("Te3_ClientFrame", "FrmAsFrame"));
    WriteForm("FormAsForm", WindowWithProbe("Te3_ClientForm", "FormAsForm"));
    const int appComponents = vcl::Application().ComponentCount();
    ASSERT_EQ(TProbe::Alive, 0);

    // A form asked for, a frame delivered: nothing opens, nothing stays behind.
    EXPECT_EQ(Client->OpenForm("FrmAsFrame", ""), nullptr);
    EXPECT_EQ(TProbe::Alive, 0);
    EXPECT_TRUE(Client->Forms().Items.empty());
    EXPECT_EQ(Client->CurrentFrame(), nullptr);

    // A frame asked for, a form delivered: the form is filed as a frame (never as a window
    // of its own) and goes when it is freed, leaving no entry and nothing under the
    // application.
    auto* asFrame = vcl::As<Te3_ClientForm>(Client->OpenFrame("FormAsForm", "embedded"));
    ASSERT_NE(asFrame, nullptr);
    EXPECT_EQ(Client->Frames().Find("embedded"), asFrame);
    EXPECT_TRUE(Client->Forms().Items.empty());
    EXPECT_EQ(Client->CurrentForm(), nullptr);
    EXPECT_EQ(TProbe::Alive, 1);
    e3test::ApplyReply({{"embedded._Free", "0"}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Client->Frames().Items.empty());
    EXPECT_EQ(TProbe::Alive, 0);
    EXPECT_EQ(vcl::Application().ComponentCount(), appComponents);

    // The right kinds are kept.
    auto* frame = vcl::As<Te3_ClientFrame>(Client->OpenFrame("FrmAsFrame", "fr1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(TProbe::Alive, 1);
    Te3_ClientForm* form = Client->OpenForm("FormAsForm", "");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(TProbe::Alive, 2);
    delete form;
    delete frame;
    EXPECT_EQ(TProbe::Alive, 0);
    vcl::UnRegisterClass(TProbe::StaticClass());
}

// A form opened as a frame and given a parent sits inside that window as a child widget,
// filling it with alClient, shown and hidden with it, and goes with it.
TEST_F(ClientTest, FormOpenedAsAFrameSitsInsideItsParent) {
    vcl::RegisterClass(TProbe::StaticClass());
    InitSession();
    WriteForm("FormHost", WindowWithProbe("Te3_ClientForm", "FormHost"));
    WriteForm("FormInner", WindowWithProbe("Te3_ClientForm", "FormInner"));
    Te3_ClientForm* host = Client->OpenForm("FormHost", "");
    ASSERT_NE(host, nullptr);
    Client->SetCurrentForm(host);
    host->SetVisible(true);
    e3test::ApplyReply({{"Client._CreateFrame", "FormInner<|>FMInner"},
                        {"FMInner.Parent", "FormHost"},
                        {"FMInner.Align", "alClient"},
                        {"FMInner.Visible", "True"}});
    auto* inner = vcl::As<Te3_ClientForm>(Client->Frames().Find("FMInner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Name(), "FormInner");  // the component keeps the text form's name
    EXPECT_EQ(inner->Parent(), host);
    ASSERT_NE(inner->Peer(), nullptr);
    EXPECT_FALSE(inner->Peer()->isWindow());
    EXPECT_EQ(inner->Peer()->window(), host->Peer());
    QCoreApplication::processEvents();
    EXPECT_TRUE(inner->Peer()->isVisible());
    EXPECT_EQ(inner->Width(), host->ClientWidth());
    EXPECT_EQ(inner->Height(), host->ClientHeight());
    // Controls inside it find the outer window as their form, as keys and focus need.
    EXPECT_EQ(inner->ParentForm(), host);
    EXPECT_EQ(TProbe::Alive, 2);
    Client->SetCurrentForm(nullptr);
    delete host;
    EXPECT_TRUE(Client->Frames().Items.empty());
    EXPECT_EQ(TProbe::Alive, 0);
    vcl::UnRegisterClass(TProbe::StaticClass());
}

TEST_F(ClientTest, CreatedDataListKeepsItsName) {
    vcl::RegisterClass(TDGDataListClient::StaticClass());
    SetDataListNameStore([](vcl::TComponent& c, const std::string& name) {
        if (auto* dl = vcl::As<TDGDataListClient>(&c)) dl->ListName = name;
    });
    InitSession();
    e3test::ApplyReply({{"Client._Create", "TDGDataListClient<|>nil<|>sdgJournal"}});
    auto* dl = vcl::As<TDGDataListClient>(Client->FreeComponents().Find("SDGJOURNAL"));
    ASSERT_NE(dl, nullptr);
    EXPECT_EQ(dl->Name(), "sdgJournal");
    EXPECT_EQ(dl->ListName, "sdgJournal");
    SetDataListNameStore({});
    delete dl;
    vcl::UnRegisterClass(TDGDataListClient::StaticClass());
}

TEST_F(ClientTest, FirstObjectThatIsNoWindowIsFreedAndEndsTheLoad) {
    vcl::RegisterClass(TProbe::StaticClass());
    const int aliveBefore = TProbe::Alive;
    const std::vector<std::string> lines = {
        "{", "[", "ClassName", "TProbe", "Parent", "snil",     "Name", "prbLoose",
        "]", "[", "ClassName", "TProbe", "Parent", "prbLoose", "Name", "prbChild",
        "]", "}", ";",         "{",      "}",      ";",        "{",    "}"};
    EXPECT_EQ(Load(lines), nullptr);
    EXPECT_EQ(TProbe::Alive, aliveBefore);
    EXPECT_NE(ProcessLog().find("prbLoose is no form or frame"), std::string::npos);
    vcl::UnRegisterClass(TProbe::StaticClass());
}

// A form placed into a window as a frame is told it shows only while that window shows: made
// visible inside a hidden window it raises no OnShow (the lists its handler binds may not exist
// yet); inside a shown window it does.
TEST_F(ClientTest, FormInAHiddenWindowIsNotToldItShows) {
    vcl::RegisterClass(TProbe::StaticClass());
    InitSession();
    WriteForm("FormHost", WindowWithProbe("Te3_ClientForm", "FormHost"));
    WriteForm("FormInner", WindowWithProbe("Te3_ClientForm", "FormInner"));
    Te3_ClientForm* host = Client->OpenForm("FormHost", "");
    ASSERT_NE(host, nullptr);
    Client->SetCurrentForm(host);
    e3test::ApplyReply({{"Client._CreateFrame", "FormInner<|>FMInner"}});
    auto* inner = vcl::As<Te3_ClientForm>(Client->Frames().Find("FMInner"));
    ASSERT_NE(inner, nullptr);
    int shown = 0;
    inner->SetEvent(
        "ONSHOW", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) { ++shown; }), inner));
    e3test::ApplyReply({{"FMInner.Parent", "FormHost"}, {"FMInner.Visible", "True"}});
    EXPECT_EQ(shown, 0);
    host->SetVisible(true);
    e3test::ApplyReply({{"FMInner.Visible", "False"}, {"FMInner.Visible", "True"}});
    EXPECT_EQ(shown, 1);
    Client->SetCurrentForm(nullptr);
    delete host;
    vcl::UnRegisterClass(TProbe::StaticClass());
}
