// Shared control rules: the enabled state passed down through Enabling, the read-only lock,
// the mandatory mark, translatable properties and construction by class name.
#include <gtest/gtest.h>

#include "E3TestEnv.h"
#include "e3CheckBox.h"
#include "e3Edit.h"
#include "e3GroupBox.h"
#include "e3Label.h"
#include "e3Memo.h"
#include "e3NavigationBar.h"
#include "e3Notebook.h"
#include "e3PageControl.h"
#include "e3Panel.h"
#include "e3Simple.h"
#include "e3SpeedButton.h"
#include "e3Splitter.h"

using namespace e3;
using e3test::TFormFixture;

TEST(Enabling, ChildOnDisabledPanelKeepsItsWishUntilThePanelIsEnabled) {
    TFormFixture f;
    auto* panel = f.Make<Te3_Panel>();
    auto* label = f.Make<Te3_Label>(panel);
    auto* box = f.Make<Te3_CheckBox>(panel);
    // Disabling the panel passes false down to the label and the box as a pass, not as their wish.
    panel->SetEnabled(false);
    EXPECT_FALSE(label->Enabled());
    EXPECT_TRUE(label->EnabledWish());  // a pass from the panel is no wish of the label's
    // While the panel is disabled, the label's own true is stored as its wish, but the label stays
    // disabled.
    label->SetEnabled(true);
    EXPECT_FALSE(label->Enabled());
    EXPECT_TRUE(label->EnabledWish());
    box->SetEnabled(false);  // the box's own wish
    EXPECT_FALSE(box->EnabledWish());
    // Enabling the panel returns each child to its wish: the label to true, the box to false.
    // Enabling reads false once the pass is over.
    panel->SetEnabled(true);
    EXPECT_TRUE(label->Enabled());
    EXPECT_FALSE(box->Enabled());
    EXPECT_FALSE(panel->Enabling());
}

TEST(Enabling, ContainersInsideContainersFollowTheirWish) {
    TFormFixture f;
    auto* panel = f.Make<Te3_Panel>();
    auto* group = f.Make<Te3_GroupBox>(panel);
    auto* inner = f.Make<Te3_Panel>(panel);
    auto* deep = f.Make<Te3_Label>(inner);
    // The inner panel is disabled by its own wish before the outer panel is disabled.
    inner->SetEnabled(false);
    panel->SetEnabled(false);
    // The group box asks for true under a disabled parent and stays disabled until that parent is
    // enabled.
    group->SetEnabled(true);
    EXPECT_FALSE(group->Enabled());
    panel->SetEnabled(true);
    EXPECT_TRUE(group->Enabled());
    // The inner panel's own wish is false: the pass leaves it and its children alone.
    EXPECT_FALSE(inner->Enabled());
    EXPECT_FALSE(deep->Enabled());
    EXPECT_TRUE(deep->EnabledWish());
}

TEST(Enabling, WithoutParentOnlyTheControlChanges) {
    // This box has no owner and no parent. SetEnabled(false) changes its enabled state but does
    // not store false as its wish.
    auto box = std::make_unique<Te3_CheckBox>(nullptr);
    box->SetEnabled(false);
    EXPECT_FALSE(box->Enabled());
    EXPECT_TRUE(box->EnabledWish());
    box->SetEnabled(true);
    EXPECT_TRUE(box->Enabled());

    TFormFixture f;
    // The panel is owned by the form but has no parent, so disabling it changes only the panel
    // itself. Its label stays enabled.
    auto* panel = new Te3_Panel(f.Form.get());  // no parent
    auto* label = f.Make<Te3_Label>(panel);
    panel->SetEnabled(false);
    EXPECT_FALSE(panel->Enabled());
    EXPECT_TRUE(label->Enabled());
}

TEST(Enabling, PageControlPassesToEverySheetAsItsWish) {
    TFormFixture f;
    auto* pc = f.Make<Te3_PageControl>();
    auto* a = new Te3_TabSheet(f.Form.get());
    a->SetPageControl(pc);
    auto* b = new Te3_TabSheet(f.Form.get());
    b->SetPageControl(pc);
    auto* label = f.Make<Te3_Label>(b);
    // The sheet's own false becomes its wish and reaches its label.
    b->SetEnabled(false);
    EXPECT_FALSE(b->EnabledWish());
    EXPECT_FALSE(label->Enabled());
    // Disabling and then enabling the page control passes to every sheet as its wish. b's own
    // false is overwritten with true, and its label comes back enabled.
    pc->SetEnabled(false);
    pc->SetEnabled(true);
    EXPECT_TRUE(a->Enabled());
    EXPECT_TRUE(b->Enabled());
    EXPECT_TRUE(b->EnabledWish());
    EXPECT_TRUE(label->Enabled());
}

TEST(Enabling, LockedButtonsStayDisabledAndReturnToTheirWish) {
    TFormFixture f;
    auto* btn = f.Make<Te3_SpeedButton>();
    auto* radio = f.Make<Te3_RadioButton>();
    for (vcl::TWinControl* c : std::vector<vcl::TWinControl*>{btn, radio}) {
        // For both kinds, LockedEdit "1" disables the control and holds it there against
        // SetEnabled(true). "0" returns it to its wish, which is true here.
        vcl::SetPropText(*c, "LockedEdit", "1");
        EXPECT_FALSE(c->Enabled());
        c->SetEnabled(true);
        EXPECT_FALSE(c->Enabled()) << c->ClassName();
        vcl::SetPropText(*c, "LockedEdit", "0");
        EXPECT_TRUE(c->Enabled()) << c->ClassName();
    }
}

TEST(LockedEdit, PanelPassesTheLockDownOnceAndSkipsNothingElse) {
    TFormFixture f;
    auto* panel = f.Make<Te3_Panel>();
    auto* box = f.Make<Te3_CheckBox>(panel);
    auto* btn = f.Make<Te3_SpeedButton>(panel);
    auto* label = f.Make<Te3_Label>(panel);  // publishes no lock
    btn->SetEnabled(false);                  // the button's own wish
    // Locking the panel makes the check box read-only and locked and disables the speed button.
    // The label is left as it was, and Enabling reads false after the pass.
    panel->SetLockedEdit(true);
    EXPECT_TRUE(box->ReadOnly());
    EXPECT_TRUE(box->LockedEdit());
    EXPECT_FALSE(btn->Enabled());
    EXPECT_TRUE(label->Enabled());
    EXPECT_FALSE(panel->Enabling());
    // The same value passes nothing down: a child unlocked meanwhile stays unlocked.
    box->SetLockedEdit(false);
    panel->SetLockedEdit(true);
    EXPECT_FALSE(box->LockedEdit());
    // Unlocking passes the new value down to the children.
    panel->SetLockedEdit(false);
    EXPECT_FALSE(btn->Enabled());  // its wish was false before the lock
}

TEST(LockedEdit, TabSheetPassesEvenTheSameValueAgainAndThePageControlDoesNot) {
    TFormFixture f;
    auto* pc = f.Make<Te3_PageControl>();
    auto* sheet = new Te3_TabSheet(f.Form.get());
    sheet->SetPageControl(pc);
    auto* box = f.Make<Te3_CheckBox>(sheet);
    // For a sheet, setting the same lock value again passes it down again, which relocks the box.
    sheet->SetLockedEdit(true);
    box->SetLockedEdit(false);
    sheet->SetLockedEdit(true);
    EXPECT_TRUE(box->LockedEdit());
    // The page control passes only a change. A repeated true does not reach the box that was
    // unlocked in between, but false does reach the sheet.
    pc->SetLockedEdit(true);
    box->SetLockedEdit(false);
    pc->SetLockedEdit(true);
    EXPECT_FALSE(box->LockedEdit());
    pc->SetLockedEdit(false);
    EXPECT_FALSE(sheet->LockedEdit());
}

TEST(LockedEdit, GroupAndScrollBoxesPassTheLock) {
    TFormFixture f;
    auto* group = f.Make<Te3_GroupBox>();
    auto* scroll = f.Make<Te3_ScrollBox>();
    auto* a = f.Make<Te3_CheckBox>(group);
    auto* b = f.Make<Te3_CheckBox>(scroll);
    // The lock is set by text, and "true" is accepted as well as "1".
    vcl::SetPropText(*group, "LockedEdit", "true");
    vcl::SetPropText(*scroll, "LockedEdit", "true");
    EXPECT_TRUE(a->ReadOnly());
    EXPECT_TRUE(b->ReadOnly());
    EXPECT_TRUE(group->LockedEdit());
}

TEST(MandatoryMark, PanelTriangleSitsFiveInFromTheRightAndGreysWhenDisabled) {
    TFormFixture f;
    auto* panel = f.Make<Te3_Panel>();
    // The panel is 121 wide with no outer bevel. The mark is set to MnWidth 8 and MnHeight 6.
    panel->SetBounds(10, 10, 121, 41);
    panel->SetBevelOuter(0);
    vcl::SetPropText(*panel, "MnShow", "1");
    vcl::SetPropText(*panel, "MnWidth", "8");
    vcl::SetPropText(*panel, "MnHeight", "6");
    TMarkTriangle t = panel->MarkPoints();
    // X1 = 121 - 8 - 5 = 108 and X2 = 121 - 5 = 116, both on row 1. The third corner drops
    // MnHeight below that: 1 + 6 = 7.
    EXPECT_EQ(t.X1, 121 - 8 - 5);
    EXPECT_EQ(t.Y1, 1);
    EXPECT_EQ(t.X2, 116);
    EXPECT_EQ(t.Y2, 1);
    EXPECT_EQ(t.X3, 116);
    EXPECT_EQ(t.Y3, 7);
    // (114, 2) lies inside the triangle, (116, 1) is its right corner on the outline, and (100,
    // 20) lies outside it.
    QImage img = e3test::Render(*panel);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixelColor(114, 2), QColor(255, 0, 0));  // filled in MnColor
    EXPECT_EQ(img.pixelColor(116, 1), QColor(0, 0, 0));    // black outline
    EXPECT_NE(img.pixelColor(100, 20), QColor(255, 0, 0));
    // When disabled, the fill turns grey 128 while the outline stays black.
    panel->SetEnabled(false);
    img = e3test::Render(*panel);
    EXPECT_EQ(img.pixelColor(114, 2), QColor(128, 128, 128));
    EXPECT_EQ(img.pixelColor(116, 1), QColor(0, 0, 0));
}

// The mark's corners with and without the 3-D look, MnWidth and MnHeight 5, width 121.
TEST(MandatoryMark, CornersFollowTheThreeDimensionalLook) {
    // With Ctl3D true the corners are 121 - 5 - 5 = 111 and 116 on row 0, reaching down to row 5.
    // Without it the triangle shifts 3 right and 1 down: 114 and 119, rows 1 and 6. The edit and
    // the memo must agree.
    struct Case {
        const char* Ctl3D;
        std::array<int, 6> Corners;
    } cases[] = {{"True", {111, 0, 116, 0, 116, 5}}, {"False", {114, 1, 119, 1, 119, 6}}};
    for (const Case& c : cases) {
        TFormFixture f;
        auto* edit = f.Make<Te3_Edit>();
        auto* memo = f.Make<Te3_Memo>();
        for (vcl::TControl* ctl :
             {static_cast<vcl::TControl*>(edit), static_cast<vcl::TControl*>(memo)}) {
            ctl->SetWidth(121);
            vcl::SetPropText(*ctl, "MnShow", "True");
            vcl::SetPropText(*ctl, "Ctl3D", c.Ctl3D);
        }
        EXPECT_EQ(edit->MarkPoints(), c.Corners) << "edit " << c.Ctl3D;
        EXPECT_EQ(memo->MarkPoints(), c.Corners) << "memo " << c.Ctl3D;
    }
}

TEST(MandatoryMark, NoMarkWithoutParent) {
    auto panel = std::make_unique<Te3_Panel>(nullptr);
    // Asking for the mark on a control without a parent makes no widget peer.
    panel->Mark().Show = true;
    EXPECT_FALSE(panel->HasPeer());
}

TEST(Translatable, EachKindAnswersFromItsList) {
    // Each row names a registered class, a property and the answer expected from that class's
    // list. The same property can differ by class, as Caption does for Te3_CheckBox and Te3_Image.
    // An empty name is not translatable.
    struct TCase {
        const char* Cls;
        const char* Prop;
        bool Expected;
    } cases[] = {
        {"Te3_CheckBox", "Hint", true},
        {"Te3_CheckBox", "Caption", true},
        {"Te3_Label", "Capt", true},
        {"Te3_Image", "Caption", false},
        {"Te3_Image", "Hint", true},
        {"Te3_ScrollBox", "Caption", false},
        {"Te3_GroupBox", "Caption", true},
        {"Te3_Notebook", "Caption", false},
        {"Te3_Notebook", "Hint", true},
        {"Te3_NavigationBar", "Caption", false},
        {"Te3_TabSheet", "Caption", true},
        {"Te3_PageControl", "Caption", false},
        {"Te3_SplitterPanel", "Caption", true},
        {"Te3_RadioButton", "Caption", true},
        {"Te3_RadioGroup", "Items", false},
        {"Te3_Panel", "", false},
        {"Te3_Edit", "Hint", true},
        {"Te3_Edit", "Text", false},
        {"Te3_RegNoEdit", "Hint", true},
        {"Te3_ComboBox", "Items", true},
        {"Te3_CComboBox", "ItemsString", true},
        {"Te3_Memo", "Caption", true},
        {"Te3_Memo", "Lines", false},
        {"Te3_TreeView", "Hint", true},
        {"Te3_UnicodeLabel", "Caption", false},
        {"Te3_UnicodeLabel", "UnicodeCaption", true},
        {"Te3_UnicodeEdit", "Text", true},
        {"Te3_UnicodeEdit", "Tex", false},
        {"Te3_SpeedButton", "Caption", true},
        {"Te3_CollSpeedButton", "Caption", true},
        {"Te3ColorSpeedButton", "Hint", false},  // no translatable property at all
        {"Te3_Collection", "Caption", false},
        {"Te3_Collection", "Hint", true},
        {"Te3_CheckListBox", "Items", false},
        {"Te3_CheckListBox", "Hint", true},
        {"Te3_DBGrid", "Hint", true},
        {"Te3_Bevel", "Hint", true},
        {"Te3_ListBox", "Items", false},
        {"Te3_HeaderControl", "Hint", true},
        {"Te3_Gauge", "Caption", false},
        {"Te3_ProgressLabel", "Caption", true},
        {"Te3_PopupMenu", "Caption", true},
        {"Te3_MainMenu", "Hint", false},
    };
    for (const auto& c : cases) {
        const vcl::TClassInfo* cls = vcl::FindClass(c.Cls);
        ASSERT_NE(cls, nullptr) << c.Cls;
        // A sample instance with no owner and no parent, as the translation keeps one.
        std::unique_ptr<vcl::TComponent> sample(cls->Factory()(nullptr));
        EXPECT_EQ(IsTranslatableProperty(sample.get(), c.Prop), c.Expected)
            << c.Cls << "." << c.Prop;
    }
}

namespace {
// A label kind of a program of its own: a class the table does not hold answers as its nearest
// ancestor that the table holds, unless it is registered with a list of its own.
class TOwnLabel : public Te3_Label {
    VCL_CLASS(TOwnLabel)
public:
    explicit TOwnLabel(TComponent* owner) : Te3_Label(owner) {}
};
class THintOnlyLabel : public Te3_Label {
    VCL_CLASS(THintOnlyLabel)
public:
    explicit THintOnlyLabel(TComponent* owner) : Te3_Label(owner) {}
};
// TOwnLabel's class info names Te3_Label as its parent class. It is never given a row of its own,
// so it answers from Te3_Label's row.
vcl::TClassInfo& TOwnLabel::StaticClass() {
    static vcl::TClassInfo info("TOwnLabel", &Te3_Label::StaticClass(),
                                [](TComponent* o) { return new TOwnLabel(o); });
    return info;
}
// THintOnlyLabel also has Te3_Label as its parent class, but the test registers a row of its own
// for it.
vcl::TClassInfo& THintOnlyLabel::StaticClass() {
    static vcl::TClassInfo info("THintOnlyLabel", &Te3_Label::StaticClass(),
                                [](TComponent* o) { return new THintOnlyLabel(o); });
    return info;
}
}  // namespace

TEST(Translatable, AnswerComesFromTheClassTableOfTheClassOrItsAncestor) {
    // Registering with "HINT" gives this class its own list, which takes precedence over the
    // ancestor's.
    RegisterControlClass(THintOnlyLabel::StaticClass(), "HINT");
    TOwnLabel own(nullptr);
    THintOnlyLabel hintOnly(nullptr);
    EXPECT_TRUE(own.PropertyIsTranslatable("Caption"));  // as Te3_Label: "CAPTION HINT"
    // Property names are matched without regard to case, so "hint" is found.
    EXPECT_TRUE(own.PropertyIsTranslatable("hint"));
    EXPECT_FALSE(hintOnly.PropertyIsTranslatable("Caption"));
    EXPECT_TRUE(hintOnly.PropertyIsTranslatable("Hint"));
    EXPECT_TRUE(ClassPropertyIsTranslatable(THintOnlyLabel::StaticClass(), "Hint"));
    // TComponent has no row and no ancestor with one, so the answer is false.
    EXPECT_FALSE(ClassPropertyIsTranslatable(vcl::TComponent::StaticClass(), "Hint"));

    // One row per class name: registering again replaces the row in its place.
    const std::size_t rows = TranslatableClasses().size();
    // Registering the same class again with "CAPTION" replaces its list. The row count stays the
    // same, and Caption and Hint swap answers.
    RegisterControlClass(THintOnlyLabel::StaticClass(), "CAPTION");
    EXPECT_EQ(TranslatableClasses().size(), rows);
    EXPECT_TRUE(hintOnly.PropertyIsTranslatable("Caption"));
    EXPECT_FALSE(hintOnly.PropertyIsTranslatable("Hint"));
    // The class is taken out of the vcl registry at the end.
    vcl::UnRegisterClass(THintOnlyLabel::StaticClass());
}

TEST(Registry, RegisteringTwiceChangesNothing) {
    const std::vector<TTranslatableClass> before = TranslatableClasses();
    const std::size_t known = vcl::RegisteredClasses().size();
    // Two more calls to RegisterControlClasses add no translatable rows and no registered classes
    // beyond those counted before.
    RegisterControlClasses();
    RegisterControlClasses();
    EXPECT_EQ(TranslatableClasses().size(), before.size());
    EXPECT_EQ(vcl::RegisteredClasses().size(), known);
}

TEST(Registry, EveryTextFormClassIsCreatableByNameWithoutOwner) {
    // Each name, "Te3TabSheet" and "TPage" included, must be found and have a factory. The factory
    // must build an object with no owner whose ClassName is that same name.
    for (const char* name : {"Te3_Panel",
                             "Te3_GroupBox",
                             "Te3_ScrollBox",
                             "Te3_SplitterPanel",
                             "Te3_PageControl",
                             "Te3_TabSheet",
                             "Te3TabSheet",
                             "Te3_Notebook",
                             "Te3_Label",
                             "Te3_Image",
                             "Te3_Bevel",
                             "Te3_ListBox",
                             "Te3_HeaderControl",
                             "Te3_RadioGroup",
                             "Te3_CheckBox",
                             "Te3_RadioButton",
                             "Te3_NonCyclicRadioButton",
                             "Te3_SpeedButton",
                             "Te3_NavigationBar",
                             "Te3_Edit",
                             "Te3_RegNoEdit",
                             "Te3_ComboBox",
                             "Te3_CComboBox",
                             "Te3_Memo",
                             "Te3_UnicodeLabel",
                             "Te3_UnicodeEdit",
                             "Te3_TreeView",
                             "TPage"}) {
        const vcl::TClassInfo* cls = vcl::FindClass(name);
        ASSERT_NE(cls, nullptr) << name;
        ASSERT_TRUE(cls->Factory()) << name;
        std::unique_ptr<vcl::TComponent> c(cls->Factory()(nullptr));
        EXPECT_EQ(c->ClassName(), std::string(name));
    }
}

namespace {
// Stands in for a code-and-text combo box: the owner of an inner code edit.
class TFakeCodeCombo : public vcl::TComponent {
public:
    explicit TFakeCodeCombo(vcl::TComponent* owner) : vcl::TComponent(owner) {}
    // The class info carries the name "Te3CustomCComboBox" and no factory. ClassType reports it,
    // so any code that checks an owner's class name sees this name.
    static vcl::TClassInfo& StaticClass() {
        static vcl::TClassInfo info("Te3CustomCComboBox", &vcl::TComponent::StaticClass());
        return info;
    }
    const vcl::TClassInfo& ClassType() const override { return StaticClass(); }
};
}  // namespace

TEST(Enabling, PanelLeavesTheCodeEditOfACodeComboAloneAndTheGroupBoxDoesNot) {
    TFormFixture f;
    auto* panel = f.Make<Te3_Panel>();
    auto* group = f.Make<Te3_GroupBox>();
    auto* combo = new TFakeCodeCombo(f.Form.get());
    // Both edits are owned by the fake combo but parented to different containers.
    auto* inPanel = new Te3_Edit(combo);
    inPanel->SetParent(panel);
    auto* inGroup = new Te3_Edit(combo);
    inGroup->SetParent(group);
    // The panel's disable and lock skip the edit owned by the combo class. The group box's lock
    // does reach its edit.
    panel->SetEnabled(false);
    panel->SetLockedEdit(true);
    EXPECT_TRUE(inPanel->Enabled());
    EXPECT_FALSE(inPanel->LockedEdit());
    group->SetLockedEdit(true);
    EXPECT_TRUE(inGroup->LockedEdit());
}
