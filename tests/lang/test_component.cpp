// The component registry of translatable properties and component translation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "LangTestEnv.h"
#include "g3LangComponent.h"
#include "g3LangDebug.h"
#include "g3LangEngine.h"

using namespace langtest;
using ::testing::ElementsAre;

namespace {

// The class name is the chain's first entry and there is no owner; properties, texts, lists and
// owned children are public for tests to fill, and GetText and GetStrings throw std::out_of_range
// for a property never set.
class FakeComponent : public g3::ITranslatableComponent {
public:
    FakeComponent(std::vector<std::string> chain, std::string name)
        : fChain(std::move(chain)), fName(std::move(name)) {}
    std::string ComponentName() const override { return fName; }
    std::string ComponentClassName() const override { return fChain.front(); }
    std::vector<std::string> ClassChain() const override { return fChain; }
    ITranslatableComponent* Owner() const override { return nullptr; }
    std::vector<ITranslatableComponent*> OwnedComponents() const override { return Owned; }
    std::vector<TPropertyInfo> PublishedProperties() const override { return Props; }
    std::string GetText(const std::string& p) const override { return Texts.at(p); }
    void SetText(const std::string& p, const std::string& v) override { Texts[p] = v; }
    std::vector<std::string> GetStrings(const std::string& p) const override { return Lists.at(p); }
    void SetStringAt(const std::string& p, int i, const std::string& v) override {
        // at() throws on an index past the list, so a translator writing an item must stay within
        // the list's current size.
        Lists[p].at(static_cast<std::size_t>(i)) = v;
    }

    std::vector<TPropertyInfo> Props;
    std::map<std::string, std::string> Texts;
    std::map<std::string, std::vector<std::string>> Lists;
    std::vector<ITranslatableComponent*> Owned;

private:
    std::vector<std::string> fChain;
    std::string fName;
};

// Collects the registry's entry names in index order.
std::vector<std::string> Names(const g3::TRegStringList& r) {
    std::vector<std::string> v;
    for (int i = 0; i < r.Count(); ++i) v.push_back(r.Name(i));
    return v;
}

}  // namespace

TEST(ComponentRegistry, StandardOrderAndLookUp) {
    const g3::TRegStringList& r = g3::ComponentRegistry();
    // The standard registry holds these 21 upper-case names in this order, with TCONTROL at the
    // end.
    EXPECT_THAT(Names(r),
                ElementsAre("TFORM", "TMENUITEM", "TLABEL", "TMEMO", "TBITBTN", "TBUTTON",
                            "TCHECKBOX", "TRADIOBUTTON", "TLISTBOX", "TCOMBOBOX", "TGROUPBOX",
                            "TRADIOGROUP", "TPANEL", "TSPEEDBUTTON", "TSTRINGGRID", "TDRAWGRID",
                            "TIMAGE", "TSCROLLBOX", "TSAVEDIALOG", "TOPENDIALOG", "TCONTROL"));
    // Here the chain's most specific registered name wins: TBitBtn is chosen over TButton and
    // TControl, and TEdit, which has no entry, falls back to TControl.
    EXPECT_EQ(r.Name(r.FindRegistryEntry(
                  {"TBitBtn", "TButton", "TButtonControl", "TWinControl", "TControl"})),
              "TBITBTN");
    EXPECT_EQ(r.Name(r.FindRegistryEntry({"TEdit", "TCustomEdit", "TWinControl", "TControl"})),
              "TCONTROL");
    // A chain with no registered name gives -1.
    EXPECT_EQ(r.FindRegistryEntry({"TTimer", "TComponent"}), -1);

    g3::TRegStringList own;
    g3::RegisterTranslatableClasses(own);
    // TButton already has an entry at index 5, so this updates that entry, which then lists only
    // Caption, instead of adding a new one.
    own.RegisterClassProperties({"TButton", "TButtonControl", "TWinControl", "TControl"},
                                {"Caption"});
    EXPECT_EQ(own.Name(5), "TBUTTON");
    EXPECT_THAT(own.Entry(5).Properties, ElementsAre("Caption"));
    // The new class TMyPanel goes just before its registered ancestor, so TPANEL moves from index
    // 12 to 13.
    own.RegisterClassProperties({"TMyPanel", "TPanel", "TCustomPanel"}, {"Hint"});
    EXPECT_EQ(own.Name(12), "TMYPANEL");
    EXPECT_EQ(own.Name(13), "TPANEL");
}

class ComponentTranslateTest : public TempDirTest {};

TEST_F(ComponentTranslateTest, TranslatesRegisteredPropertiesOnly) {
    // Each text is looked up in the first column, and the word in the target column replaces it.
    SaveDict("d.lgf", {"Unitext:", "English:", "Portuguese:"},
             {{"Open", "Open", "Abrir"},
              {"First line", "First line", "Primeira linha"},
              {"Tip", "Tip", "Dica"}});
    g3::TMultiLanguage ml;
    ml.SetFileName("d.lgf");
    FakeComponent list({"TListBox", "TCustomListBox", "TWinControl", "TControl"}, "lbItems");
    using K = g3::ITranslatableComponent::TPropertyKind;
    // Name is offered as a text property, but the registry does not list it for a list box, so its
    // "Open" is left as it is.
    list.Props = {{"Items", K::Strings}, {"Hint", K::Text}, {"Name", K::Text}};
    list.Lists["Items"] = {"First line", "Open"};
    list.Texts["Hint"] = "Tip";
    list.Texts["Name"] = "Open";
    FakeComponent form({"TForm", "TCustomForm", "TScrollingWinControl", "TWinControl", "TControl"},
                       "FormMain");
    form.Props = {{"Caption", K::Text}};
    form.Texts["Caption"] = "Open";
    // Because the form owns the list, translating the form also reaches the list's properties.
    form.Owned = {&list};
    ml.TranslateComponentByNames(form, "Unitext:", "Portuguese:");
    EXPECT_EQ(form.Texts["Caption"], "Abrir");
    EXPECT_THAT(list.Lists["Items"], ElementsAre("Primeira linha", "Abrir"));
    EXPECT_EQ(list.Texts["Hint"], "Dica");
    EXPECT_EQ(list.Texts["Name"], "Open");  // not a registered property
    // Once translation has ended, no property is reported as being translated.
    EXPECT_EQ(g3::PropertyBeingTranslated(), "");
    // A target column missing from the dictionary throws ELangException.
    EXPECT_THROW(ml.TranslateComponentByNames(form, "Unitext:", "German:"), g3::ELangException);
}

TEST_F(ComponentTranslateTest, DebugWordWritesOneBlockPerWord) {
    g3::ClearDebugLines();
    // With -MLDEBUG on the command line, the TMultiLanguage built below has DebugLog set.
    g3::SetLangCommandLine({"-MLDEBUG"});
    auto s = MakeSession({"U:", "T:", "E:"}, {{"k", "t", "e"}});
    // Each column gets a one-letter tag, and every log line for a column starts with that tag and
    // ">".
    for (int i = 0; i < 3; ++i) s->Languages()[i]->Tag = std::string(1, "UTE"[i]);
    s->SaveToFile(Dir + "d.lgf");
    g3::TMultiLanguage ml;
    ml.SetFileName("d.lgf");  // the main column (tag U) names the logged word
    ASSERT_TRUE(ml.DebugLog);
    FakeComponent form({"TForm"}, "FormMain");
    FakeComponent button({"TButton"}, "btnSave");
    // Both calls return null, yet the same word asked twice is logged only once, as the expected
    // file below shows.
    EXPECT_EQ(ml.DebugWord(&form, &button, "Save", "Caption", -1, nullptr, &s->GetLanguages()),
              nullptr);
    EXPECT_EQ(ml.DebugWord(&form, &button, "Save", "Caption", -1, nullptr, &s->GetLanguages()),
              nullptr);
    // A block lists each column's tag with the word, then the parent, class, property and object
    // names and an Items marker, and ends with a blank line; every line ends in CRLF.
    EXPECT_EQ(testsupport::ReadAll(Dir + "MLDebug.log"),
              "U>Save\r\nT>Save\r\nE>Save\r\n-ParentObject:>FormMain\r\n-ClassObject:>TButton\r\n"
              "-PropertyName:>Caption\r\n-ObjectName:>btnSave\r\n-Items:>Unknown\r\n\r\n");
    g3::ClearDebugLines();
}

namespace {

using K = g3::ITranslatableComponent::TPropertyKind;

// A form owning a label and a list box, as the translation component's owner.
struct TBoundForm {
    // Form owns Label and List; List's "Missing" matches no dictionary row.
    FakeComponent Form{{"TForm", "TCustomForm", "TWinControl", "TControl"}, "FormMain"};
    FakeComponent Label{{"TLabel", "TCustomLabel", "TGraphicControl", "TControl"}, "lblOpen"};
    FakeComponent List{{"TListBox", "TCustomListBox", "TWinControl", "TControl"}, "lbItems"};
    TBoundForm() {
        Form.Props = {{"Caption", K::Text}};
        Form.Texts["Caption"] = "Open";
        Label.Props = {{"Caption", K::Text}, {"Hint", K::Text}};
        Label.Texts = {{"Caption", "Open"}, {"Hint", "Save"}};
        List.Props = {{"Items", K::Strings}};
        List.Lists["Items"] = {"First line", "Missing", "Open"};
        Form.Owned = {&Label, &List};
    }
};

}  // namespace

TEST_F(ComponentTranslateTest, BoundPropertiesFollowTheLanguage) {
    SaveDict("d.lgf", {"Unilang:", "English:", "Portuguese:"},
             {{"Open", "Open", "Abrir"},
              {"First line", "First line", "Primeira linha"},
              {"Save", "Save", ""}});
    TBoundForm f;
    // The form is the owner, so the listed names are looked up among the components it owns.
    g3::TMultiLanguage ml(&f.Form);
    // With TranslateForm off, only the listed components change and the form's own caption stays.
    ml.TranslateForm = false;
    // "gone" names no component, so its entry gets no binding.
    ml.SetListComponents({"lblOpen", "lbItems", "gone"});
    ml.SetFileName("d.lgf");
    ml.SetLanguageByName("Portuguese:");
    // Setting the language applies the bindings at once, leaving nothing pending.
    EXPECT_FALSE(ml.BindPending);
    EXPECT_EQ(f.Label.Texts["Caption"], "Abrir");
    EXPECT_EQ(f.Label.Texts["Hint"], "Save");  // no Portuguese word: kept
    EXPECT_THAT(f.List.Lists["Items"], ElementsAre("Primeira linha", "Missing", "Abrir"));
    EXPECT_EQ(f.Form.Texts["Caption"], "Open");  // the owner is not listed
    ASSERT_TRUE(ml.ListComponentEntries()[1].Binding);
    // The list box's first binding keeps three rows, one per item, including the unmatched
    // "Missing".
    EXPECT_EQ(ml.ListComponentEntries()[1].Binding->at(0).Rows.size(), 3u);
    EXPECT_FALSE(ml.ListComponentEntries()[2].Binding);

    // The rows stay bound: switching on sets the texts from them, whatever the texts are now.
    ml.SetLanguageByName("English:");
    EXPECT_EQ(f.Label.Texts["Caption"], "Open");
    EXPECT_THAT(f.List.Lists["Items"], ElementsAre("First line", "Missing", "Open"));

    // A dictionary closed since leaves the texts as they are.
    g3::TLanguage portuguese;
    // The Portuguese column is copied while the dictionary is still open in the session, so it can
    // still be applied after CloseDictionary.
    portuguese.Assign(*g3::LangSession().Find(ml.FileName())->GetLanguages()[2]);
    ml.CloseDictionary(ml.FileName());
    ml.ApplyLanguage(portuguese);
    EXPECT_EQ(f.Label.Texts["Caption"], "Open");
}

TEST_F(ComponentTranslateTest, SwitchWithoutOwnerEndsAfterTheCopy) {
    SaveDict("d.lgf", {"Unilang:", "English:"}, {{"Open", "Open"}});
    g3::TMultiLanguage ml;
    ml.SetFileName("d.lgf");
    int after = 0;
    ml.OnLangChangeAfter = [&after](void*, g3::TLanguage&, g3::TLanguage&) { ++after; };
    ml.SetLanguageByName("English:");
    EXPECT_EQ(ml.LangCurrent().Name, "English:");
    EXPECT_EQ(ml.LangPrevious().Name, "Unilang:");
    // With no owner component, the switch records the current and previous languages but never
    // calls the after-change handler.
    EXPECT_EQ(after, 0);

    TBoundForm f;
    g3::TMultiLanguage owned(&f.Form);
    owned.SetFileName("d.lgf");
    owned.OnLangChangeAfter = [&after](void*, g3::TLanguage&, g3::TLanguage&) { ++after; };
    owned.SetLanguageByName("English:");
    // With an owner, the same switch calls the handler once.
    EXPECT_EQ(after, 1);
}

TEST_F(ComponentTranslateTest, CleanListComponentsKeepsOwnedAndRootNames) {
    TBoundForm f;
    g3::TMultiLanguage ml(&f.Form);
    ml.SetListComponents({"", "lblOpen", "gone", "FormMain", "LBITEMS"});
    // The empty name and any name that is neither the form nor one of its owned components are
    // dropped; "LBITEMS" stays, so matching ignores case, and the kept names keep their order and
    // spelling.
    ml.CleanListComponents(f.Form);
    EXPECT_THAT(ml.ListComponents(), ElementsAre("lblOpen", "FormMain", "LBITEMS"));
}

TEST_F(ComponentTranslateTest, DebugDialogAddsTheTypedRow) {
    g3::ClearDebugLines();
    // The lower-case spelling of the switch still turns the debug dialog on for the TMultiLanguage
    // built below.
    g3::SetLangCommandLine({"-mldebugdlg"});
    auto s = MakeSession({"U:", "T:", "E:"}, {{"Open", "Open", "Abrir"}});
    for (int i = 0; i < 3; ++i) s->Languages()[i]->Tag = std::string(1, "UTE"[i]);
    s->SaveToFile(Dir + "d.lgf");
    langtest::TFakeDialogs dialogs;
    // The fake translator types "Salvar" into the third column and confirms.
    dialogs.OnDebugWord = [](std::vector<std::string>& words) {
        words[2] = "Salvar";
        return g3::TDebugWordResult::Ok;
    };
    TBoundForm f;
    FakeComponent button({"TButton"}, "btnSave");
    g3::TMultiLanguage ml(&f.Form);
    ASSERT_TRUE(ml.DebugDialog);
    ml.SetFileName("d.lgf");
    // "Save" has no row, so the dialog opens with the word in every column, and the confirmed
    // words become a new row whose third word is "Salvar".
    g3::TLanguageItem* row = ml.FindItem(&f.Form, &button, ml.FileName(), "Save", "Caption", -1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->WordAtColumn(2), "Salvar");
    ASSERT_EQ(dialogs.DebugCaptions.size(), 1u);
    // The caption has the form Debug:Class(Name).Property.
    EXPECT_EQ(dialogs.DebugCaptions[0], "Debug:TButton(btnSave).Caption");
    EXPECT_THAT(dialogs.DebugWords[0], ElementsAre("Save", "Save", "Save"));
    // The logged block carries the word typed for column E.
    EXPECT_EQ(testsupport::ReadAll(Dir + "MLDebug.log"),
              "U>Save\r\nT>Save\r\nE>Salvar\r\n-ParentObject:>FormMain\r\n-ClassObject:>TButton\r\n"
              "-PropertyName:>Caption\r\n-ObjectName:>btnSave\r\n-Items:>Unknown\r\n\r\n");

    // A found row lacking a word asks with the row's words; "ignore all" ends the dialogs for
    // this component and for those made later.
    dialogs.OnDebugWord = [](std::vector<std::string>&) { return g3::TDebugWordResult::IgnoreAll; };
    // Deleting row 0's third cell leaves "Open" findable but without a Portuguese word.
    g3::LangSession().Find(ml.FileName())->DeleteCell(0, 2);
    // The row is found without a parent, and because it lacks a word the dialog opens with the
    // row's words, the empty cell included.
    EXPECT_NE(ml.FindItem(nullptr, &button, ml.FileName(), "Open", "Caption", -1), nullptr);
    ASSERT_EQ(dialogs.DebugWords.size(), 2u);
    EXPECT_THAT(dialogs.DebugWords[1], ElementsAre("Open", "Open", ""));
    // IgnoreAll turns the dialog off on this instance and on TMultiLanguage objects built after
    // it.
    EXPECT_FALSE(ml.DebugDialog);
    EXPECT_FALSE(g3::TMultiLanguage().DebugDialog);
    // Sets the dialog switch name back to -MLDEBUGDLG after IgnoreAll turned the dialog off for
    // new instances.
    g3::SetDebugDialogSwitch("-MLDEBUGDLG");
    g3::ClearDebugLines();
}
