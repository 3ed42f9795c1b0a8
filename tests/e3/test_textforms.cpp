// Controls built by the client's text-form loader and driven by property paths, as the
// engine's replies drive them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "TestSupport.h"
#include "e3ClientForm.h"
#include "e3DateEdit.h"
#include "e3NavigationBar.h"
#include "e3Notebook.h"
#include "e3PageControl.h"
#include "e3Panel.h"
#include "e3Simple.h"
#include "e3Splitter.h"
#include "g3Client.h"
#include "g3ClientPaths.h"
#include "g3EventList.h"
#include "g3Serv.h"
#include "g3TextForm.h"
#include "g3Translator.h"
#include "u3Logger.h"
#include "u3Utils.h"

using namespace e3;

namespace {

// A temporary application home, a real engine session and the client object.
class TextFormTest : public ::testing::Test {
protected:
    // Builds the temporary home: a bin folder inside it, with the executable name and the log file
    // pointed into it, and no translator.
    void SetUp() override {
        Root = testsupport::MakeTempDir("e3controls");
        // MakeTempDir returns an empty path on failure, and nothing below may run then.
        ASSERT_FALSE(Root.empty());
        mkdir((Root + "/bin").c_str(), 0700);
        u3::SetExeFileName(Root + "/bin/e3admin");
        u3::AppLogger().SetFileName(Root + "/bin/e3admin_ext.log");
        g3::SetTranslator(nullptr);
        // Built in this order and torn down in reverse: the server application, the session, the
        // client on that session, then the event list. Each is installed as the current one
        // through its setter.
        App = std::make_unique<g3::TServerApplication>();
        g3::SetServerApplication(App.get());
        Session = std::make_unique<g3::TServerUser>();
        Client = new TClient("KYVGUIEngine", Session.get());
        SetClient(Client);
        Events = new TEventList(nullptr);
        SetEventList(Events);
    }
    void TearDown() override {
        while (vcl::Application().ComponentCount() > 0) delete vcl::Application().Components(0);
        // Deferred frees are flushed before the globals are cleared and their objects deleted.
        vcl::FlushReleased();
        // Each global is reset before its object is deleted, so none is left pointing at freed
        // memory.
        SetClient(nullptr);
        delete Client;
        SetEventList(nullptr);
        delete Events;
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
        // Removes the temporary home together with everything written into it.
        testsupport::RemoveTree(Root);
    }
    vcl::TComponent* Load(const std::vector<std::string>& lines) {
        std::string text;
        // Joins the lines with CRLF between them and none after the last, so {"{", "["} becomes
        // "{\r\n[".
        for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
        g3::TMemoryTextStream s(text);
        // LoadTextForm reads the stream and returns the root component.
        return LoadTextForm(s);
    }
    template <class T>
    T* Find(vcl::TComponent* root, const char* name) {
        // Looks the component up by name below root and casts it with vcl::As.
        return vcl::As<T>(FindClientComponent(root, name));
    }
    std::string Root;
    std::unique_ptr<g3::TServerApplication> App;
    std::unique_ptr<g3::TServerUser> Session;
    TClient* Client = nullptr;
    TEventList* Events = nullptr;
};

// A window with a splitter panel that names its controls before they exist, a page control
// whose active page comes before its sheets, a notebook with pages and a navigation bar.
std::vector<std::string> ControlsForm() {
    // The components sit between "{" and "}", each between "[" and "]" as name-then-value lines
    // starting with ClassName, Parent and Name; the form's parent is "snil". Two more braced
    // sections follow, separated by ";", both empty here. spl names pnlA and pnlB, pgc names
    // tsTwo, and nbk asks for page 2, all before those exist.
    return {
        "{",
        "[",
        "ClassName",
        "Te3_ClientForm",
        "Parent",
        "snil",
        "Name",
        "FormTools",
        "Width",
        "600",
        "Height",
        "400",
        "]",
        "[",
        "ClassName",
        "Te3_SplitterPanel",
        "Parent",
        "FormTools",
        "Name",
        "spl",
        "Left",
        "0",
        "Top",
        "0",
        "Width",
        "300",
        "Height",
        "100",
        "SplitterStyle",
        "stVertical",
        "ControlFirst",
        "pnlA",
        "ControlSecond",
        "pnlB",
        "SplitterThickNess",
        "8",
        "]",
        "[",
        "ClassName",
        "Te3_Panel",
        "Parent",
        "spl",
        "Name",
        "pnlA",
        "Width",
        "120",
        "]",
        "[",
        "ClassName",
        "Te3_Panel",
        "Parent",
        "spl",
        "Name",
        "pnlB",
        "]",
        "[",
        "ClassName",
        "Te3_PageControl",
        "Parent",
        "FormTools",
        "Name",
        "pgc",
        "Top",
        "100",
        "ActivePage",
        "tsTwo",
        "]",
        "[",
        "ClassName",
        "Te3_TabSheet",
        "Parent",
        "pgc",
        "Name",
        "tsOne",
        "PageControl",
        "pgc",
        "PageIndex",
        "0",
        "Caption",
        "One",
        "]",
        "[",
        "ClassName",
        "Te3_TabSheet",
        "Parent",
        "pgc",
        "Name",
        "tsTwo",
        "PageControl",
        "pgc",
        "PageIndex",
        "1",
        "Caption",
        "Two",
        "]",
        "[",
        "ClassName",
        "Te3_Notebook",
        "Parent",
        "FormTools",
        "Name",
        "nbk",
        "Left",
        "300",
        "PageIndex",
        "2",
        "]",
        "[",
        "ClassName",
        "TPage",
        "Parent",
        "nbk",
        "Name",
        "pgFirst",
        "]",
        "[",
        "ClassName",
        "TPage",
        "Parent",
        "nbk",
        "Name",
        "pgSecond",
        "]",
        "[",
        "ClassName",
        "Te3_NavigationBar",
        "Parent",
        "FormTools",
        "Name",
        "nvbMain",
        "Top",
        "370",
        "Width",
        "600",
        "Height",
        "24",
        "]",
        "}",
        ";",
        "{",
        "}",
        ";",
        "{",
        "}",  // no events, no handler parameters
    };
}

}  // namespace

TEST_F(TextFormTest, LaterControlsAndPagesAreBoundOnceTheFormIsBuilt) {
    // Loading the whole text returns the form as the root.
    auto* form = vcl::As<Te3_ClientForm>(Load(ControlsForm()));
    ASSERT_NE(form, nullptr);
    auto* spl = Find<Te3_SplitterPanel>(form, "spl");
    ASSERT_NE(spl, nullptr);
    // The splitter's references, named before their panels, are resolved once the form is
    // complete.
    EXPECT_EQ(spl->ControlFirst(), Find<vcl::TControl>(form, "pnlA"));
    EXPECT_EQ(spl->ControlSecond(), Find<vcl::TControl>(form, "pnlB"));
    EXPECT_TRUE(spl->Bar()->Visible());
    // The bar's width equals SplitterThickNess, which is 8.
    EXPECT_EQ(spl->Bar()->Width(), 8);
    auto* pgc = Find<Te3_PageControl>(form, "pgc");
    ASSERT_NE(pgc, nullptr);
    EXPECT_EQ(pgc->PageCount(), 2);
    // The active page was named before its sheets and is bound to tsTwo once both exist;
    // TabText(0) takes the first sheet's caption.
    EXPECT_EQ(pgc->ActivePage(), Find<Te3TabSheet>(form, "tsTwo"));
    EXPECT_EQ(pgc->TabText(0), "One");
    auto* nbk = Find<Te3_Notebook>(form, "nbk");
    ASSERT_NE(nbk, nullptr);
    EXPECT_EQ(nbk->PageCount(), 3);  // "Default" stays as page 0
    // PageIndex 2, set before the pages existed, is kept. Page 2 is pgSecond: Default is 0,
    // pgFirst 1 and pgSecond 2.
    EXPECT_EQ(nbk->PageIndex(), 2);
    EXPECT_EQ(nbk->ActivePage(), "pgSecond");
}

TEST_F(TextFormTest, RepliesFillTheNavigationBarAndReachItsGroups) {
    auto* form = vcl::As<Te3_ClientForm>(Load(ControlsForm()));
    ASSERT_NE(form, nullptr);
    auto* nvb = Find<Te3_NavigationBar>(form, "nvbMain");
    ASSERT_NE(nvb, nullptr);
    // Each reply adds one group; "<|>" separates the caption from its second field.
    for (const char* caption : {"Servers", "Sessions", "Backup"})
        SetPropertyPath(form, "nvbMain._AddButton", "Te3_ClientForm",
                        std::string(caption) + "<|>1");
    ASSERT_EQ(nvb->GroupCount(), 3);
    // "_ButtonClickN" with 2 makes group 2 the current one.
    SetPropertyPath(form, "nvbMain._ButtonClickN", "Te3_ClientForm", "2");
    EXPECT_EQ(nvb->CurrentGroup(), 2);
    // A path can index the bar's items: [1] reaches item 1, then its main button's caption.
    SetPropertyPath(form, "nvbMain[1].MainButton.Caption", "Te3_ClientForm", "Users");
    EXPECT_EQ(nvb->GetItem(1)->MainButton()->Caption(), "Users");
    // Pages are named in replies; pgFirst is index 1 because the Default page holds 0.
    SetPropertyPath(form, "nbk.ActivePage", "Te3_ClientForm", "pgFirst");
    EXPECT_EQ(Find<Te3_Notebook>(form, "nbk")->PageIndex(), 1);
}

TEST_F(TextFormTest, RepliesMoveControlsByParentAndKeepTheStandardSettings) {
    auto* form = vcl::As<Te3_ClientForm>(Load(ControlsForm()));
    ASSERT_NE(form, nullptr);
    auto* pnlA = Find<Te3_Panel>(form, "pnlA");
    auto* pnlB = Find<Te3_Panel>(form, "pnlB");
    auto* nbk = Find<Te3_Notebook>(form, "nbk");
    ASSERT_TRUE(pnlA && pnlB && nbk);
    // A notebook moves into a panel by a reply to its window.
    Client->SetCurrentForm(form);
    SetPropertyPath(form, "nbk.Parent", "Te3_ClientForm", "pnlB");
    // The Parent value names the new parent and reads back as that name.
    EXPECT_EQ(nbk->Parent(), pnlB);
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "nbk.Parent", form), "pnlB");
    // Settings without effect here read back as set, each control its own, with the defaults
    // of the class library before.
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "pnlA.BiDiMode", form), "bdLeftToRight");
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "pnlA.ParentShowHint", form), "true");
    SetPropertyPath(form, "pnlA.BiDiMode", "Te3_ClientForm", "bdRightToLeft");
    // "False", once written, is read back through the path as "false".
    SetPropertyPath(form, "pnlA.ParentShowHint", "Te3_ClientForm", "False");
    SetPropertyPath(form, "pgc.TabPosition", "Te3_ClientForm", "tpBottom");
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "pnlA.BiDiMode", form), "bdRightToLeft");
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "pnlA.ParentShowHint", form), "false");
    // pnlB keeps its own default, because the setting on pnlA belongs to that control only.
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "pnlB.BiDiMode", form), "bdLeftToRight");
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "pgc.TabPosition", form), "tpBottom");
    // A value the setting cannot take leaves it as it was.
    SetPropertyPath(form, "pgc.TabPosition", "Te3_ClientForm", "tpNowhere");
    // "tpNowhere" is refused, and tpBottom is kept.
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "pgc.TabPosition", form), "tpBottom");
    // A freed control takes its settings with it: a new one starts from the defaults.
    delete pnlA;
    // A new panel, owned and parented by the form, created after pnlA is freed.
    auto* again = new Te3_Panel(form);
    again->SetParent(form);
    EXPECT_EQ(vcl::GetPropText(*again, "BiDiMode"), "bdLeftToRight");
    // Read through GetPropText, the default ParentShowHint comes back as "True", with a capital,
    // unlike through the path.
    EXPECT_EQ(vcl::GetPropText(*again, "ParentShowHint"), "True");
}

TEST_F(TextFormTest, ListBoxKeepsTheItemIndexItsFormGives) {
    // Either order of the two properties in the form.
    for (bool indexFirst : {true, false}) {
        // SCOPED_TRACE tags each failure with the order being tried.
        SCOPED_TRACE(indexFirst ? "ItemIndex first" : "Items first");
        // The form and the list box header; the two properties and the closing lines are appended
        // below.
        std::vector<std::string> lines = {
            "{",         "[",           "ClassName", "Te3_ClientForm", "Parent", "snil",    "Name",
            "FormList",  "Width",       "300",       "Height",         "200",    "]",       "[",
            "ClassName", "Te3_ListBox", "Parent",    "FormList",       "Name",   "lbxKinds"};
        std::vector<std::string> index = {"ItemIndex", "1"},
                                 items = {"Items", "Full||Partial||None"};
        // Appends ItemIndex then Items, or the reverse. In the first order the index arrives
        // before any item exists.
        for (const auto& part : indexFirst ? std::vector{index, items} : std::vector{items, index})
            lines.insert(lines.end(), part.begin(), part.end());
        // Closes the list box and the form, then adds the two empty sections.
        lines.insert(lines.end(), {"]", "}", ";", "{", "}", ";", "{", "}"});
        vcl::TComponent* form = Load(lines);
        ASSERT_NE(form, nullptr);
        auto* l = Find<Te3_ListBox>(form, "lbxKinds");
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Items().size(), 3u);
        // Index 1 survives in both orders.
        EXPECT_EQ(l->ItemIndex(), 1);
        // Each pass loads its own form, so the first is freed before the second is loaded.
        delete form;
    }
}

// A date edit as text forms give it: its settings arrive while it loads and take effect
// together; replies write and read its date through "DateString" and "_Date".
TEST_F(TextFormTest, DateEditTakesItsFormsSettingsAndTheRepliesDates) {
    vcl::TComponent* form = Load({"{",
                                  "[",
                                  "ClassName",
                                  "Te3_ClientForm",
                                  "Parent",
                                  "snil",
                                  "Name",
                                  "FormDates",
                                  "Width",
                                  "300",
                                  "Height",
                                  "200",
                                  "]",
                                  "[",
                                  "ClassName",
                                  "Te3_DateEdit",
                                  "Parent",
                                  "FormDates",
                                  "Name",
                                  "dedtStart",
                                  "DateString",
                                  "05.03.2009",
                                  "Language",
                                  "de",
                                  "DefaultFormat",
                                  "dd.mm.yyyy",
                                  "ErrMsg",
                                  "Falsches Datum",
                                  "]",
                                  "}",
                                  ";",
                                  "{",
                                  "}",
                                  ";",
                                  "{",
                                  "}"});
    ASSERT_NE(form, nullptr);
    auto* d = Find<Te3_DateEdit>(form, "dedtStart");
    ASSERT_NE(d, nullptr);
    // The date arrives before Language and DefaultFormat, yet it is displayed in the German long
    // form, so the settings take effect together after loading.
    EXPECT_EQ(d->EditText(), "5. März 2009");
    // DateString reads back in the dd.mm.yyyy form it was given.
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "dedtStart.DateString", form), "05.03.2009");
    SetPropertyPath(form, "dedtStart._Date", "Te3_ClientForm", "30.12.1899");
    // Writing 30.12.1899 through _Date shows the format mask in the edit instead of a date.
    EXPECT_EQ(d->EditText(), "TT.MM.JJJJ");
    // _Date still reads back the date that was written.
    EXPECT_EQ(GetPropertyPath("Te3_ClientForm", "dedtStart._Date", form), "30.12.1899");
    SetPropertyPath(form, "dedtStart.DateString", "Te3_ClientForm", "24.12.2010");
    // DateString updates the display in the same long form.
    EXPECT_EQ(d->EditText(), "24. Dezember 2010");
    delete form;
}
