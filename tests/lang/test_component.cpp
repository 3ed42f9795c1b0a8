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

std::vector<std::string> Names(const g3::TRegStringList& r) {
    std::vector<std::string> v;
    for (int i = 0; i < r.Count(); ++i) v.push_back(r.Name(i));
    return v;
}

}  // namespace

TEST(ComponentRegistry, StandardOrderAndLookUp) {
    const g3::TRegStringList& r = g3::ComponentRegistry();
    EXPECT_THAT(Names(r),
                ElementsAre("TFORM", "TMENUITEM", "TLABEL", "TMEMO", "TBITBTN", "TBUTTON",
                            "TCHECKBOX", "TRADIOBUTTON", "TLISTBOX", "TCOMBOBOX", "TGROUPBOX",
                            "TRADIOGROUP", "TPANEL", "TSPEEDBUTTON", "TSTRINGGRID", "TDRAWGRID",
                            "TIMAGE", "TSCROLLBOX", "TSAVEDIALOG", "TOPENDIALOG", "TCONTROL"));
    EXPECT_EQ(r.Name(r.FindRegistryEntry(
                  {"TBitBtn", "TButton", "TButtonControl", "TWinControl", "TControl"})),
              "TBITBTN");
    EXPECT_EQ(r.Name(r.FindRegistryEntry({"TEdit", "TCustomEdit", "TWinControl", "TControl"})),
              "TCONTROL");
    EXPECT_EQ(r.FindRegistryEntry({"TTimer", "TComponent"}), -1);

    g3::TRegStringList own;
    g3::RegisterTranslatableClasses(own);
    own.RegisterClassProperties({"TButton", "TButtonControl", "TWinControl", "TControl"},
                                {"Caption"});
    EXPECT_EQ(own.Name(5), "TBUTTON");
    EXPECT_THAT(own.Entry(5).Properties, ElementsAre("Caption"));
    own.RegisterClassProperties({"TMyPanel", "TPanel", "TCustomPanel"}, {"Hint"});
    EXPECT_EQ(own.Name(12), "TMYPANEL");
    EXPECT_EQ(own.Name(13), "TPANEL");
}

class ComponentTranslateTest : public TempDirTest {};

TEST_F(ComponentTranslateTest, TranslatesRegisteredPropertiesOnly) {
    SaveDict("d.lgf", {"Unitext:", "English:", "Portuguese:"},
             {{"Open", "Open", "Abrir"},
              {"First line", "First line", "Primeira linha"},
              {"Tip", "Tip", "Dica"}});
    g3::TMultiLanguage ml;
    ml.SetFileName("d.lgf");
    FakeComponent list({"TListBox", "TCustomListBox", "TWinControl", "TControl"}, "lbItems");
    using K = g3::ITranslatableComponent::TPropertyKind;
    list.Props = {{"Items", K::Strings}, {"Hint", K::Text}, {"Name", K::Text}};
    list.Lists["Items"] = {"First line", "Open"};
    list.Texts["Hint"] = "Tip";
    list.Texts["Name"] = "Open";
    FakeComponent form({"TForm", "TCustomForm", "TScrollingWinControl", "TWinControl", "TControl"},
                       "FormMain");
    form.Props = {{"Caption", K::Text}};
    form.Texts["Caption"] = "Open";
    form.Owned = {&list};
    ml.TranslateComponentByNames(form, "Unitext:", "Portuguese:");
    EXPECT_EQ(form.Texts["Caption"], "Abrir");
    EXPECT_THAT(list.Lists["Items"], ElementsAre("Primeira linha", "Abrir"));
    EXPECT_EQ(list.Texts["Hint"], "Dica");
    EXPECT_EQ(list.Texts["Name"], "Open");  // not a registered property
    EXPECT_EQ(g3::PropertyBeingTranslated(), "");
    EXPECT_THROW(ml.TranslateComponentByNames(form, "Unitext:", "German:"), g3::ELangException);
}

TEST_F(ComponentTranslateTest, DebugWordWritesOneBlockPerWord) {
    g3::ClearDebugLines();
    g3::SetLangCommandLine({"-MLDEBUG"});
    auto s = MakeSession({"U:", "T:", "E:"}, {{"k", "t", "e"}});
    for (int i = 0; i < 3; ++i) s->Languages()[i]->Tag = std::string(1, "UTE"[i]);
    s->SaveToFile(Dir + "d.lgf");
    g3::TMultiLanguage ml;
    ml.SetFileName("d.lgf");  // the main column (tag U) names the logged word
    ASSERT_TRUE(ml.DebugLog);
    FakeComponent form({"TForm"}, "FormMain");
    FakeComponent button({"TButton"}, "btnSave");
    EXPECT_EQ(ml.DebugWord(&form, &button, "Save", "Caption", -1, nullptr, &s->GetLanguages()),
              nullptr);
    EXPECT_EQ(ml.DebugWord(&form, &button, "Save", "Caption", -1, nullptr, &s->GetLanguages()),
              nullptr);
    EXPECT_EQ(ReadAll(Dir + "MLDebug.log"),
              "U>Save\r\nT>Save\r\nE>Save\r\n-ParentObject:>FormMain\r\n-ClassObject:>TButton\r\n"
              "-PropertyName:>Caption\r\n-ObjectName:>btnSave\r\n-Items:>Unknown\r\n\r\n");
    g3::ClearDebugLines();
}
