// The client object: work folders, caches, forms opened by commands, message boxes,
// parameter-list edits and the component factory.
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <filesystem>

#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3Edit.h"
#include "g3ClassFactory.h"
#include "g3ClientPaths.h"
#include "g3ClientSender.h"
#include "g3LangFront.h"
#include "g3LangItemSession.h"

using namespace e3;
using e3test::ClientTest;
namespace fs = std::filesystem;

namespace {
// Test translator whose answer depends only on the default text, never on the key, so two keys
// with one default text get identical answers; Calls counts each TranslateText call and form text
// passes through unchanged.
class TCountingTranslator : public g3::ITranslator {
public:
    std::string TranslateText(const std::string& key, const std::string& def, int, int) override {
        ++Calls;
        return "tr:" + def;
    }
    std::string TranslateTextForm(g3::TServerUser&, const std::string& t,
                                  const std::string&) override {
        return t;
    }
    // Starts at 0 and goes up by one on every TranslateText call, so a test can see whether the
    // client asked or answered from its cache.
    int Calls = 0;
};
}  // namespace

// The work folder comes from TMPDIR plus the user id; a client named "KYVGUIEngine" leaves it
// alone, while a "GUIEngine" client empties its PDF folder without entering links and prepares
// Server/Certs.
TEST_F(ClientTest, WorkFolderIsPerUserAndCleanedWithoutFollowingLinks) {
    std::string tmp = Root + "/tmp";
    fs::create_directories(tmp);
    std::string outside = Root + "/outside";
    fs::create_directories(outside);
    e3test::WriteAll(outside + "/keep.txt", "precious");
    // TMPDIR is saved here and restored below so that later tests in the same process see the
    // environment they started with.
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string work = ClientWorkDir();
    // With a user id of 1000, for example, the expected folder is Root + "/tmp/GUIEngine-1000".
    EXPECT_EQ(work, tmp + "/GUIEngine-" + std::to_string(getuid()));
    {
        // The inner scope makes the destructor run before the check, so neither construction nor
        // destruction of this client may create the folder.
        TClient other("KYVGUIEngine");
        EXPECT_FALSE(fs::exists(work));
    }
    // A nested file and a directory link pointing outside the work folder: cleaning must remove
    // the link itself and keep what it points to.
    fs::create_directories(work + "/PDF/sub");
    e3test::WriteAll(work + "/PDF/sub/a.pdf", "x");
    fs::create_directory_symlink(outside, work + "/PDF/link");
    {
        TClient engine("GUIEngine");
        // Both the sub folder and the link entry are gone, leaving PDF present but empty.
        EXPECT_TRUE(fs::is_empty(work + "/PDF"));
        EXPECT_TRUE(fs::is_directory(work + "/Server/Certs"));
        EXPECT_EQ(engine.TempDirForServer, work + "/Server");
    }
    // The file behind the removed link survives, showing the cleaning did not follow the link.
    EXPECT_EQ(e3test::ReadAll(outside + "/keep.txt"), "precious");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // An empty path and the root folder are refused and report false.
    EXPECT_FALSE(EmptyFolderNoFollow(""));
    EXPECT_FALSE(EmptyFolderNoFollow("/"));
}

// Translations are cached under their default text, not their key; the reply command
// "_ClearLangTextLists" empties the cache.
TEST_F(ClientTest, LangTextCachesByDefaultText) {
    InitSession();
    TCountingTranslator tr;
    // The translator is global, so it is reset below before the local object goes out of scope.
    g3::SetTranslator(&tr);
    EXPECT_EQ(Client->LangText("g3Client.Message.1", "Error"), "tr:Error");
    EXPECT_EQ(Client->LangText("Other.Key", "Error"), "tr:Error");
    // Two keys gave one entry because both share the default text "Error".
    EXPECT_EQ(Client->LangTextCount(), 1);
    e3test::ApplyReply({{"Client._ClearLangTextLists", "1"}});
    EXPECT_EQ(Client->LangTextCount(), 0);
    g3::SetTranslator(nullptr);
}

// Images are looked up without regard to case and cached when found; a miss is not remembered, so
// a file saved after a miss is found on the next request.
TEST_F(ClientTest, ImagesAreCachedButMissesAreAskedAgain) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::red);
    // The picture is saved as config/img/logo.png, the place GetImage("logo") reads from.
    ASSERT_TRUE(img.save(QString::fromStdString(Root + "/config/img/logo.png"), "PNG"));
    vcl::TBitmap* a = Client->GetImage("logo");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Width(), 16);
    // The same pointer for "LOGO" means the cached bitmap was returned, not a second copy.
    EXPECT_EQ(Client->GetImage("LOGO"), a);
    EXPECT_EQ(Client->GetImage("missing"), nullptr);
    img.save(QString::fromStdString(Root + "/config/img/missing.png"), "PNG");
    // The earlier miss was not cached: the file added meanwhile is now found.
    EXPECT_NE(Client->GetImage("missing"), nullptr);
    EXPECT_EQ(Client->GetImage(""), nullptr);
}

// A picture a reply names is fetched from the session as the reply arrives and read on a worker;
// GetImage then gives the very pixels it would have read itself, and a name the session has no
// image for is asked once: the answer stands for that request, the next request asks again.
TEST_F(ClientTest, PicturesNamedInAReplyAreReadAheadWithTheSamePixels) {
    // Every pixel differs and carries its own alpha, so any change in decoding shows; at x = 36, y
    // = 22 the values stay in range: 252, 242, 152 and alpha 98.
    QImage img(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, 40 + x + y));
    const std::string logo = Root + "/config/img/logo.png";
    const std::string missing = Root + "/config/img/missing.png";
    ASSERT_TRUE(img.save(QString::fromStdString(logo), "PNG"));
    // Reference pixels read the ordinary way, by a request with nothing read ahead.
    const QImage expected = Client->GetImage("logo")->Pixmap.toImage();
    ASSERT_EQ(expected.size(), img.size());
    // A fresh client reads it again, this time ahead: the file is gone by the time it is asked.
    e3::SetClient(nullptr);
    delete Client;
    Client = new e3::TClient("KYVGUIEngine", Session.get());
    e3::SetClient(Client);
    // The reply names both pictures, which starts their read-ahead while the reply is applied.
    e3test::ApplyReply({{"NoSuchImage.Picture", "logo"}, {"NoSuchImage.Picture", "missing"}});
    // Removing the file now means GetImage can only succeed through what was read ahead.
    ASSERT_EQ(std::remove(logo.c_str()), 0);
    // The session found no "missing" picture when asked, so the file saved now is only seen on the
    // second request below.
    ASSERT_TRUE(img.save(QString::fromStdString(missing), "PNG"));
    // An upper-case name still matches the picture read ahead under "logo".
    vcl::TBitmap* read = Client->GetImage("LOGO");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Pixmap.toImage(), expected);
    EXPECT_EQ(Client->GetImage("logo"), read);
    EXPECT_EQ(Client->GetImage("missing"), nullptr);  // as the session answered it
    EXPECT_NE(Client->GetImage("missing"), nullptr);  // asked again
}

// A modal form reports its result to the procedure named in the "_ShowModal" command, and the form
// is the current form while it runs.
TEST_F(ClientTest, ShowModalReportsResultToCallback) {
    InitSession();
    WriteForm("FormBackup", e3test::BackupForm());
    std::string result;
    Session->RegisterProcedure(
        "cbDone", [&](g3::TServerUser& s) { result = s.GetInputString("ModalResult"); });
    e3test::ApplyReply({{"Client._CreateForm", "FormBackup<|>FormBackup"}});
    // A second create with the same alias leaves the one form already filed, so the count stays 1.
    e3test::ApplyReply({{"Client._CreateForm", "FormBackup<|>FormBackup"}});  // one form per alias
    ASSERT_EQ(Client->Forms().Items.size(), 1u);
    Te3_ClientForm* form = Client->Forms().Items[0].second;
    // The driver stands in for the modal loop: it checks the form shown and returns mrOk, which
    // reaches the callback as "1".
    Driver.OnModal = [&](vcl::TCustomForm& f) {
        EXPECT_EQ(&f, form);
        EXPECT_EQ(Client->CurrentForm(), form);
        return vcl::mrOk;
    };
    e3test::ApplyReply({{"FormBackup._ShowModal", "cbDone"}});
    EXPECT_EQ(result, "1");
    // The callback name is also recorded in the form's event map under its own name.
    EXPECT_EQ(form->EventMap().Value("cbDone"), "cbDone");
}

// Message box commands split their fields on "<|>" and pass the text, buttons and check caption to
// the driver; the callback hears the chosen button and, only for "_ShowMessageCheck", the check
// state.
TEST_F(ClientTest, MessageBoxFieldsAndCallback) {
    InitSession();
    WriteForm("FormBackup", e3test::BackupForm());
    e3test::ApplyReply({{"Client._CreateForm", "FormBackup"}});
    Client->SetCurrentForm(Client->Forms().Items.at(0).second);
    std::vector<std::string> results;
    Session->RegisterProcedure("cbMsg", [&](g3::TServerUser& s) {
        results.push_back(s.GetInputString("ModalResult") + "/" + s.GetInputString("Checked"));
    });
    // Every box is answered with 1 and a ticked check box.
    Driver.OnMessage = [](vcl::TMessageBoxRequest& r) {
        r.Checked = true;
        return 1;
    };
    // Fields: title, text, a check field, a comma list of buttons and the callback name.
    e3test::ApplyReply({{"Client._ShowMessage", "Title<|>Text<|>check<|>Yes,No<|>cbMsg"}});
    // With seven fields the three middle ones are text lines, joined with CRLF.
    e3test::ApplyReply({{"Client._ShowMessage", "T<|>L1<|>L2<|>L3<|>check<|>A,B,C<|>cbMsg"}});
    // No callback field, so this box adds no result.
    e3test::ApplyReply({{"Client._ShowMessage", "T<|>Text<|>x<|>OK"}});
    e3test::ApplyReply({{"Client._ShowMessageCheck", "T<|>Text<|>Remember<|>x<|>Yes,No<|>cbMsg"}});
    ASSERT_EQ(Driver.Messages.size(), 4u);
    EXPECT_EQ(Driver.Messages[0].Text, "Text");
    EXPECT_EQ(Driver.Messages[0].Buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(Driver.Messages[1].Text, "L1\r\nL2\r\nL3");
    EXPECT_EQ(Driver.Messages[1].Buttons, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Driver.Messages[2].Buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(Driver.Messages[3].CheckCaption, "Remember");
    // Three results for four boxes; Checked is empty for the plain boxes even though the driver
    // ticked it, and "1" only for the check box command.
    EXPECT_EQ(results, (std::vector<std::string>{"1/", "1/", "1/1"}));
}

// "_EventFunction" appends fields to the parameter list of a handler the current form already has;
// "snil" removes the list and unknown handlers get none.
TEST_F(ClientTest, EventFunctionEditsParameterLists) {
    auto* form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    Client->Forms().Add("FormBackup", form);
    Client->SetCurrentForm(form);
    // The list already holds "edtDir.Text", so the two new fields follow it.
    e3test::ApplyReply({{"Client._EventFunction",
                         "FormBackup_edtDir_OnChange<|>edtPassword.Text<|>lblStatus.Caption"}});
    EXPECT_EQ(form->ParamLists().Value("FormBackup_edtDir_OnChange"),
              "edtDir.Text\r\nedtPassword.Text\r\nlblStatus.Caption");
    e3test::ApplyReply({{"Client._EventFunction", "FormBackup_edtDir_OnChange<|>snil"}});
    EXPECT_FALSE(form->ParamLists().Has("FormBackup_edtDir_OnChange"));
    e3test::ApplyReply({{"Client._EventFunction", "NoSuchHandler<|>a.b"}});
    EXPECT_FALSE(form->ParamLists().Has("NoSuchHandler"));
}

// Class names are matched without regard to case and with or without the underscore; names that do
// not map to a creatable class yield null.
TEST_F(ClientTest, FactoryMapsClassNames) {
    struct Case {
        const char* Name;
        const char* Created;
    } cases[] = {
        {"Te3_Edit", "Te3_Edit"},
        {"Te3Edit", "Te3_Edit"},
        {"te3edit", "Te3_Edit"},
        {"TE3_EDIT", "Te3_Edit"},
        {"Te3_ClientFrame", "Te3_ClientFrame"},
        {"Te3ColorSpeedButton", nullptr},
        {"TNoSuchClass", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // No owner is given, so the unique_ptr frees each created component.
        std::unique_ptr<vcl::TComponent> comp(CreateComponentByClassName(c.Name, nullptr));
        if (!c.Created)
            EXPECT_EQ(comp, nullptr) << c.Name;
        else {
            ASSERT_NE(comp, nullptr) << c.Name;
            EXPECT_EQ(comp->ClassName(), c.Created);
        }
    }
}

// Every class a text form or a command may name is known by that name; the factory maps the
// published names onto the text-form classes and creates the rest under their own names.
TEST_F(ClientTest, FactoryKnowsEveryRegisteredClass) {
    // Every name here must be registered and found by FindClass.
    const char* const registered[] = {
        "TMainMenu",         "TMenuItem",         "TDGDataListClient", "TDLColumn",
        "TDLColumnTitle",    "Te3_OpenDialog",    "Te3_SaveDialog",    "Te3_BrowseDirectory",
        "TFormGauge",        "Te3_Bevel",         "Te3_CheckBox",      "Te3_CheckListBox",
        "Te3_ClientForm",    "Te3_ClientFrame",   "Te3_Collection",    "Te3_ComboBox",
        "Te3_CComboBox",     "Te3_DBGrid",        "Te3_DLDrawGrid",    "Te3_Edit",
        "Te3_Gauge",         "Te3_GroupBox",      "Te3_HeaderControl", "Te3_Image",
        "Te3_Label",         "Te3_ProgressLabel", "Te3_ListBox",       "Te3_MainMenu",
        "Te3_Memo",          "Te3_NavigationBar", "Te3_Notebook",      "Te3_PageControl",
        "Te3_Panel",         "Te3_PopupMenu",     "Te3_RadioButton",   "Te3_NonCyclicRadioButton",
        "Te3_RadioGroup",    "Te3_RegNoEdit",     "Te3_ScrollBox",     "Te3_SpeedButton",
        "Te3_SplitterPanel", "Te3_TabSheet",      "Te3_TreeView",      "Te3_CheckScrollBox",
        "Te3_UnicodeLabel",  "Te3_UnicodeEdit",   "Te3Bevel",          "Te3CheckBox",
        "Te3CheckListBox",   "Te3ClientForm",     "Te3ClientFrame",    "Te3Collection",
        "Te3ComboBox",       "Te3CComboBox",      "Te3DBGrid",         "Te3DLDrawGrid",
        "Te3Edit",           "Te3Gauge",          "Te3GroupBox",       "Te3HeaderControl",
        "Te3Image",          "Te3Label",          "Te3ListBox",        "Te3MainMenu",
        "Te3MenuItem",       "Te3Memo",           "Te3NavigationBar",  "Te3Notebook",
        "Te3PageControl",    "Te3Panel",          "Te3PopupMenu",      "Te3RadioButton",
        "Te3RadioGroup",     "Te3RegNoEdit",      "Te3ScrollBox",      "Te3SpeedButton",
        "Te3SplitterPanel",  "Te3TreeView",       "TOutLookItem",      "Te3ColorSpeedButton",
        "Te3CheckScrollBox", "Te3UnicodeLabel",   "Te3ProgressLabel",  "Te3_CollSpeedButton",
        "Te3TabSheet"};
    // An empty name creates nothing but triggers the one-time registration the loop below relies
    // on.
    CreateComponentByClassName("", nullptr);  // makes the registrations
    for (const char* name : registered) EXPECT_NE(vcl::FindClass(name), nullptr) << name;
    // Published names map onto text-form classes: "tmenuitem" gives Te3MenuItem, while
    // "Te3MenuItem" itself creates nothing although it is registered.
    struct Case {
        const char* Name;
        const char* Created;
    } cases[] = {
        {"tmenuitem", "Te3MenuItem"},
        {"TMENUITEM", "Te3MenuItem"},
        {"Te3MenuItem", nullptr},
        {"Te3TabSheet", "Te3TabSheet"},
        {"Te3_CollSpeedButton", "Te3_CollSpeedButton"},
        {"TFormGauge", "TFormGauge"},
        {"TMainMenu", "TMainMenu"},
        {"TDGDataListClient", "TDGDataListClient"},
        {"Te3_OpenDialog", "Te3_OpenDialog"},
        {"Te3ProgressLabel", "Te3_ProgressLabel"},
        {"Te3UnicodeEdit", "Te3_UnicodeEdit"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<vcl::TComponent> comp(CreateComponentByClassName(c.Name, nullptr));
        if (!c.Created)
            EXPECT_EQ(comp, nullptr) << c.Name;
        else {
            ASSERT_NE(comp, nullptr) << c.Name;
            EXPECT_EQ(comp->ClassName(), c.Created) << c.Name;
        }
    }
}

// "_Create" with owner "nil" files the component among the free components, where
// FindClientComponent with no parent finds it; "_Free" removes it.
TEST_F(ClientTest, CreateCommandMakesFreeComponents) {
    e3test::ApplyReply({{"Client._Create", "Te3_Edit<|>nil<|>edtFree"}});
    auto* c = Client->FreeComponents().Find("edtFree");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(FindClientComponent(nullptr, "edtFree"), c);
    // A name already in the list is ignored, so the count stays 1.
    e3test::ApplyReply({{"Client._Create", "Te3_Edit<|>nil<|>edtFree"}});  // already there: nothing
    EXPECT_EQ(Client->FreeComponents().Items.size(), 1u);
    e3test::ApplyReply({{"edtFree._Free", "1"}});
    EXPECT_EQ(Client->FreeComponents().Find("edtFree"), nullptr);
}

// A popup menu made by commands without an owner goes with its items when a reply frees it;
// destroying the client frees none of them.
TEST_F(ClientTest, PopupMenusOfCommandsAreFreedWithTheirItems) {
    // The first pass frees by reply, the second by destroying the client; each pass creates the
    // components afresh.
    for (bool byReply : {true, false}) {
        e3test::ApplyReply({{"Client._Create", "Te3_PopupMenu<|>nil<|>popMain"},
                            {"Client._Create", "TMenuItem<|>popMain<|>mniOne"},
                            {"Client._Create", "TMenuItem<|>popMain<|>mniTwo"},
                            {"Client._Create", "Te3_Edit<|>nil<|>edtFree"}});
        std::vector<std::unique_ptr<e3test::TFreeWatch>> watches;
        vcl::TComponent* popup = FindClientComponent(nullptr, "popMain");
        vcl::TComponent* edit = nullptr;
        ASSERT_NE(popup, nullptr);
        for (const char* name : {"popMain", "mniOne", "mniTwo", "edtFree"}) {
            vcl::TComponent* c = FindClientComponent(nullptr, name);
            // Items belong to the popup, not to the free list, so they are looked up under it.
            if (!c) c = FindComponentByName(popup, name);
            ASSERT_NE(c, nullptr) << name;
            if (std::string(name) == "edtFree") edit = c;
            // A watch per component marks Gone when its component is destroyed; the order is
            // popMain, mniOne, mniTwo, edtFree.
            watches.push_back(std::make_unique<e3test::TFreeWatch>());
            c->FreeNotification(watches.back().get());
        }
        if (byReply) {
            e3test::ApplyReply({{"popMain._Free", "1"}});
            // Watches 0 to 2 are the popup and its two items.
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(watches[i]->Gone) << i;
            EXPECT_FALSE(watches[3]->Gone);
            // Freed here so the next pass's "_Create" of edtFree is not ignored as already
            // present.
            e3test::ApplyReply({{"edtFree._Free", "1"}});
        } else {
            // Destroying the client frees only its lists: the components stay until freed.
            e3::SetClient(nullptr);
            delete Client;
            Client = new e3::TClient("KYVGUIEngine", Session.get());
            e3::SetClient(Client);
            for (const auto& w : watches) EXPECT_FALSE(w->Gone);
            EXPECT_TRUE(Client->FreeComponents().Items.empty());
            // Deleting the popup takes its two items along; the edit stays until deleted itself.
            delete popup;
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(watches[i]->Gone) << i;
            EXPECT_FALSE(watches[3]->Gone);
            delete edit;
            EXPECT_TRUE(watches[3]->Gone);
        }
    }
}

// The client object outlives every reply: "Client._Free" is refused.
TEST_F(ClientTest, AReplyCannotFreeTheClient) {
    // The refused "_Free" does not stop the reply: the title command after it is still applied.
    e3test::ApplyReply({{"Client._Free", "snil"}, {"Client._Title", "Still here"}});
    EXPECT_EQ(e3::Client(), Client);
    EXPECT_NE(ProcessLog().find("cannot be freed by a reply; skipped"), std::string::npos);
}

// The dictionary opened with a language is the one named like the program file.
TEST_F(ClientTest, LanguageOpensTheDictionaryBesideTheProgram) {
    // The dictionary is written under bin with the program's name and the .lgf extension.
    const std::string lgf = Root + "/bin/e3admin.lgf";
    {
        g3::TItemSession dict;
        for (const char* name : {"Unilang:", "Unitext:", "English:"}) {
            auto column = std::make_unique<g3::TLanguage>();
            column->Name = name;
            column->Caption = name;
            column->Visible = true;
            dict.AddLanguage(std::move(column));
        }
        dict.AddRows({{"Form.Caption", "Caption", "Caption"}});
        // The block closes so the dictionary is destroyed before SetLanguage opens the file.
        dict.SaveToFile(lgf);
    }
    // Even an empty language opens the dictionary; DoneMultiLanguage below releases the global
    // one.
    Client->SetLanguage("");
    ASSERT_NE(g3::MultiLanguage(), nullptr);
    EXPECT_EQ(g3::MultiLanguage()->FileName(), lgf);
    g3::DoneMultiLanguage();
}

// An empty language selects English, a code selects its index, and setting the "Language" property
// by path acts like SetLanguage.
TEST_F(ClientTest, LanguageSelectsTheTranslationTarget) {
    Client->SetLanguage("");
    EXPECT_EQ(g3::CurrentLanguage(), g3::kLangEnglish);
    Client->SetLanguage("pt");
    EXPECT_EQ(g3::CurrentLanguage(), g3::LanguageIndexOfCode("pt"));
    EXPECT_EQ(Client->Language(), "pt");
    SetPropertyPath(Client, "Language", "TClient", "");
    EXPECT_EQ(g3::CurrentLanguage(), g3::kLangEnglish);
    g3::DoneMultiLanguage();
}
