// The class registry: every class that the start-up registration names is known by name, and
// the factory's name mapping creates what it should.
#include <gtest/gtest.h>

#include "E3TestEnv.h"
#include "e3Menus.h"
#include "g3ClassFactory.h"
#include "g3TranslatableRegistry.h"
#include "vclClasses.h"

namespace {

// The classes of the three registration calls and of the two declaring units.
const char* const kRegistered[] = {
    // call 1
    "TMainMenu", "TMenuItem", "TDGDataListClient", "TDLColumn", "TDLColumnTitle",
    // call 2
    "Te3_OpenDialog", "Te3_SaveDialog", "Te3_BrowseDirectory", "TFormGauge",
    // call 3, text-form classes
    "Te3_Bevel", "Te3_CheckBox", "Te3_CheckListBox", "Te3_ClientForm", "Te3_ClientFrame",
    "Te3_Collection", "Te3_ComboBox", "Te3_CComboBox", "Te3_DateEdit", "Te3_DBGrid",
    "Te3_DLDrawGrid", "Te3_Edit", "Te3_Gauge", "Te3_GroupBox", "Te3_HeaderControl", "Te3_Image",
    "Te3_Label", "Te3_ProgressLabel", "Te3_ListBox", "Te3_MainMenu", "Te3_Memo",
    "Te3_NavigationBar", "Te3_Notebook", "Te3_PageControl", "Te3_Panel", "Te3_PopupMenu",
    "Te3_RadioButton", "Te3_NonCyclicRadioButton", "Te3_RadioGroup", "Te3_RegNoEdit",
    "Te3_ScrollBox", "Te3_SpeedButton", "Te3_SplitterPanel", "Te3_TabSheet", "Te3_TreeView",
    "Te3_CheckScrollBox", "Te3_UnicodeLabel", "Te3_UnicodeEdit",
    // call 3, published classes
    "Te3Bevel", "Te3CheckBox", "Te3CheckListBox", "Te3ClientForm", "Te3ClientFrame",
    "Te3Collection", "Te3ComboBox", "Te3CComboBox", "Te3DateEdit", "Te3DBGrid", "Te3DLDrawGrid",
    "Te3Edit", "Te3Gauge", "Te3GroupBox", "Te3HeaderControl", "Te3Image", "Te3Label", "Te3ListBox",
    "Te3MainMenu", "Te3MenuItem", "Te3Memo", "Te3NavigationBar", "Te3Notebook", "Te3PageControl",
    "Te3Panel", "Te3PopupMenu", "Te3RadioButton", "Te3RadioGroup", "Te3RegNoEdit", "Te3ScrollBox",
    "Te3SpeedButton", "Te3SplitterPanel", "Te3TreeView", "TOutLookItem", "Te3ColorSpeedButton",
    "Te3CheckScrollBox", "Te3UnicodeLabel", "Te3ProgressLabel",
    // declaring units
    "Te3_CollSpeedButton", "Te3TabSheet"};

// Classes whose controls the library does not hold yet (dialogs, grids, the edit family, the
// tree, the collection editor): they join the registry with their controls.
const char* const kNotYetBuilt[] = {
    "TDGDataListClient", "TDLColumn",           "TDLColumnTitle",   "Te3_OpenDialog",
    "Te3_SaveDialog",    "Te3_BrowseDirectory", "Te3_CheckListBox", "Te3_Collection",
    "Te3_ComboBox",      "Te3_CComboBox",       "Te3_DBGrid",       "Te3_DLDrawGrid",
    "Te3_Memo",          "Te3_RegNoEdit",       "Te3_TreeView",     "Te3_CheckScrollBox",
    "Te3_UnicodeLabel",  "Te3_UnicodeEdit",     "Te3CheckListBox",  "Te3Collection",
    "Te3ComboBox",       "Te3CComboBox",        "Te3DBGrid",        "Te3DLDrawGrid",
    "Te3Memo",           "Te3RegNoEdit",        "Te3TreeView",      "Te3CheckScrollBox",
    "Te3UnicodeLabel",   "Te3_CollSpeedButton"};

bool NotYetBuilt(const std::string& name) {
    for (const char* n : kNotYetBuilt)
        if (name == n) return true;
    return false;
}

}  // namespace

TEST(ClassRegistry, EveryClassOfTheRegistrationIsKnownByName) {
    e3::CreateComponentByClassName("Te3_Panel", nullptr);  // makes sure registration ran
    for (const char* name : kRegistered) {
        if (NotYetBuilt(name)) continue;
        const vcl::TClassInfo* cls = vcl::FindClass(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(cls->Name(), name);
        EXPECT_TRUE(g3::IsClassRegistered(name)) << name;
        // Without regard to case.
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(vcl::FindClass(lower), cls) << name;
    }
}

TEST(ClassRegistry, PlainMenuClassesOfTheClassLibrary) {
    e3test::TFormFixture f;
    // "TMainMenu" is created under its own name; "TMenuItem" in any case gives a Te3MenuItem.
    vcl::TComponent* menu = e3::CreateComponentByClassName("tmainmenu", f.Form.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->ClassName(), "TMainMenu");
    EXPECT_EQ(f.Form->Menu(), menu);  // the window's menu bar
    for (const char* name : {"TMenuItem", "TMENUITEM", "tmenuitem"}) {
        std::unique_ptr<vcl::TComponent> item(e3::CreateComponentByClassName(name, nullptr));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->ClassName(), "Te3MenuItem");
        EXPECT_TRUE(item->ClassType().InheritsFrom("TMenuItem"));
    }
    // Mapped to names with an underscore that nothing registers, or not components at all.
    for (const char* name : {"Te3ColorSpeedButton", "Te3MenuItem", "TOutLookItem"})
        EXPECT_EQ(e3::CreateComponentByClassName(name, nullptr), nullptr) << name;
}

// The gauge's bevel takes the bevel-style names, as the bevel control does.
TEST(ClassRegistry, GaugeAndBevelShareTheBevelStyleNames) {
    for (const char* cls : {"Te3_Gauge", "Te3_Bevel"}) {
        std::unique_ptr<vcl::TComponent> c(e3::CreateComponentByClassName(cls, nullptr));
        ASSERT_NE(c, nullptr);
        const vcl::TPropInfo* p =
            vcl::GetPropInfo(*c, std::string(cls) == "Te3_Gauge" ? "BevelStyle" : "Style");
        ASSERT_NE(p, nullptr) << cls;
        EXPECT_EQ(p->EnumNames, (std::vector<std::string>{"bsLowered", "bsRaised"})) << cls;
    }
}
