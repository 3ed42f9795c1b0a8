// Edge cases of the containers, buttons and simple controls.
#include <gtest/gtest.h>

#include "E3TestEnv.h"
#include "e3CheckBox.h"
#include "e3Gauge.h"
#include "e3Label.h"
#include "e3Notebook.h"
#include "e3PageControl.h"
#include "e3Panel.h"
#include "e3SpeedButton.h"
#include "e3Splitter.h"

using namespace e3;
using e3test::TFormFixture;

TEST(Edges, NotebookIgnoresUnknownCaptionsAndIndexesOutOfRange) {
    TFormFixture f;
    auto* nb = f.Make<Te3_Notebook>();
    nb->InsertPage(1, "A");
    nb->InsertPage(2, "B");
    std::vector<std::string> log;
    e3test::Record(*nb, "OnPageChanged", log, "changed");
    // After the two inserts the page index reads 2; an unknown caption and the indexes 3 and -1
    // must all leave it there and raise no OnPageChanged.
    nb->SetActivePage("nothing");
    nb->SetPageIndex(3);
    nb->SetPageIndex(-1);
    EXPECT_EQ(nb->PageIndex(), 2);
    EXPECT_TRUE(log.empty());
    // Hint is offered for translation while Caption is not.
    EXPECT_TRUE(nb->PropertyIsTranslatable("Hint"));
    EXPECT_FALSE(nb->PropertyIsTranslatable("Caption"));
}

TEST(Edges, PageControlTabImagesAndHighlights) {
    TFormFixture f;
    auto* pc = f.Make<Te3_PageControl>();
    Te3TabSheet* s[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = new Te3_TabSheet(f.Form.get());
        s[i]->SetPageControl(pc);
        s[i]->SetImageIndex(10 + i);
    }
    // With sheet 1 hidden, GetImageIndex counts only visible tabs: tab 0 is sheet 0 (10), tab 1 is
    // sheet 2 (12), and tab 2, past the visible ones, gives 0.
    s[1]->SetTabVisible(false);
    EXPECT_EQ(pc->GetImageIndex(0), 10);
    EXPECT_EQ(pc->GetImageIndex(1), 12);
    EXPECT_EQ(pc->GetImageIndex(2), 0);
    // A sheet in no page control, and a hidden sheet, both keep the highlight they are given.
    auto* lone = new Te3_TabSheet(f.Form.get());
    lone->SetHighlighted(true);
    EXPECT_TRUE(lone->Highlighted());
    s[1]->SetHighlighted(true);
    EXPECT_TRUE(s[1]->Highlighted());
}

TEST(Edges, SplitterLimitsCrossAndMissingBar) {
    TFormFixture f;
    auto* sp = f.Make<Te3_SplitterPanel>();
    auto* a = f.Make<Te3_Panel>(sp);
    auto* b = f.Make<Te3_Panel>(sp);
    // The panel is 30 wide with an 8-pixel vertical bar; after the first control is set to 25 and
    // the panel widened by one, that control reads back 20.
    sp->SetBounds(0, 0, 30, 100);
    sp->SetSplitterThickNess(8);
    sp->SetSplitterStyle(stVertical);
    sp->SetControlFirst(a);
    sp->SetControlSecond(b);
    a->SetWidth(25);
    sp->SetBounds(0, 0, 31, 100);
    EXPECT_EQ(a->Width(), 20);
}

TEST(Edges, GaugeSizes) {
    TFormFixture f;
    auto* g = f.Make<Te3_Gauge>();
    // A box width of 0 is raised to 1.
    g->SetBoxWidth(0);
    EXPECT_EQ(g->BoxWidth(), 1);
    g->SetBoxWidth(12);
    // With boxes of 12, bounds of 100 by 2 come back as 99 by 5, holding 8 boxes.
    g->SetBounds(0, 0, 100, 2);
    EXPECT_EQ(g->Width(), 99);
    EXPECT_EQ(g->Height(), 5);
    EXPECT_EQ(g->BoxCount(), 8);
    // Aligned, the width is the parent's and holds a part of a box.
    auto* holder = f.Make<Te3_Panel>();
    holder->SetBounds(0, 0, 100, 40);
    g->SetParent(holder);
    // Aligned to the top of a 100-wide holder, the gauge takes the full 100 while the box count
    // stays 8.
    g->SetAlign(vcl::alTop);
    EXPECT_EQ(g->Width(), 100);
    EXPECT_EQ(g->BoxCount(), 8);
    // A MaxValue of 0 reports 0 percent done.
    g->SetMaxValue(0);
    EXPECT_EQ(g->PercentDone(), 0.0);
}

TEST(Edges, SpeedButtonGlyphCountAndMargin) {
    TFormFixture f;
    auto* b = f.Make<Te3_SpeedButton>();
    // 9 reads back as 5 and a later 0 leaves 5; a margin of -5 reads -1 while 3 is kept as set.
    b->SetNumGlyphs(9);
    EXPECT_EQ(b->NumGlyphs(), 5);
    b->SetNumGlyphs(0);
    EXPECT_EQ(b->NumGlyphs(), 5);
    b->SetMargin(-5);
    EXPECT_EQ(b->Margin(), -1);
    b->SetMargin(3);
    EXPECT_EQ(b->Margin(), 3);
}

TEST(Edges, ReadOnlyCheckBoxTakesCheckedAndStaysGrayed) {
    TFormFixture f;
    auto* c = f.Make<Te3_CheckBox>();
    // While read-only, setting Checked still sets it but the state stays grayed; clearing ReadOnly
    // then shows cbChecked.
    c->SetReadOnly(true);
    c->SetChecked(true);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(c->State(), cbGrayed);
    c->SetReadOnly(false);
    EXPECT_EQ(c->State(), cbChecked);
}

TEST(Edges, NonCyclicRadioButtonUnchecksSiblings) {
    TFormFixture f;
    auto* p = f.Make<Te3_Panel>();
    auto* a = f.Make<Te3_RadioButton>(p);
    auto* b = f.Make<Te3_NonCyclicRadioButton>(p);
    // An ordinary and a non-cyclic radio button in the same panel uncheck each other in both
    // directions.
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    a->SetChecked(true);
    EXPECT_FALSE(b->Checked());
}

TEST(Edges, NarrowLabelDrawsNothing) {
    TFormFixture f;
    auto* l = f.Make<Te3_Label>();
    // A scaled label only 3 wide shows an empty display text for a long caption.
    l->SetScale(true);
    l->SetCaption("Something long");
    l->SetWidth(3);
    EXPECT_EQ(l->DisplayText(), "");
}

TEST(Edges, SizesAtConstruction) {
    struct TSize {
        const char* Class;
        int W, H;
    };
    const TSize sizes[] = {
        {"Te3_ScrollBox", 185, 41},   {"Te3_Notebook", 150, 150},      {"Te3_Image", 105, 105},
        {"Te3_Bevel", 50, 50},        {"Te3_CheckBox", 120, 17},       {"Te3_RadioButton", 150, 17},
        {"Te3_SpeedButton", 100, 25}, {"Te3ColorSpeedButton", 25, 25}, {"Te3_Label", 120, 16},
        {"Te3_Panel", 185, 41},       {"Te3_Edit", 121, 21},           {"Te3_RegNoEdit", 121, 21},
        {"Te3_ComboBox", 145, 21},    {"Te3_Memo", 185, 89},           {"Te3_TreeView", 121, 97},
        {"Te3_UnicodeEdit", 121, 21}};
    // Each class is found by its registered name, built by its factory with no owner, held by the
    // unique_ptr, and must be a TControl of the listed size.
    for (const TSize& s : sizes) {
        const vcl::TClassInfo* cls = vcl::FindClass(s.Class);
        ASSERT_NE(cls, nullptr) << s.Class;
        std::unique_ptr<vcl::TComponent> c(cls->Factory()(nullptr));
        auto* ctl = vcl::As<vcl::TControl>(c.get());
        ASSERT_NE(ctl, nullptr) << s.Class;
        EXPECT_EQ(ctl->Width(), s.W) << s.Class;
        EXPECT_EQ(ctl->Height(), s.H) << s.Class;
    }
}

TEST(Edges, PageControlIndexOutsideTheListMakesNoPageActive) {
    TFormFixture f;
    auto* pc = f.Make<Te3_PageControl>();
    Te3TabSheet* s[2];
    for (auto*& sheet : s) {
        sheet = new Te3_TabSheet(f.Form.get());
        sheet->SetPageControl(pc);
    }
    // With two sheets, index 1 activates s[1]; index 2 leaves no active page, both indexes at -1
    // and the former sheet hidden.
    pc->SetActivePageIndex(1);
    EXPECT_EQ(pc->ActivePage(), s[1]);
    EXPECT_EQ(pc->TabIndex(), 1);
    pc->SetActivePageIndex(2);
    EXPECT_EQ(pc->ActivePage(), nullptr);
    EXPECT_EQ(pc->ActivePageIndex(), -1);
    EXPECT_EQ(pc->TabIndex(), -1);
    EXPECT_FALSE(s[1]->Visible());
    // A sheet of another page control is ignored.
    auto* other = f.Make<Te3_PageControl>();
    auto* foreign = new Te3_TabSheet(f.Form.get());
    foreign->SetPageControl(other);
    // Once s[0] is active, a sheet belonging to another page control does not replace it.
    pc->SetActivePage(s[0]);
    pc->SetActivePage(foreign);
    EXPECT_EQ(pc->ActivePage(), s[0]);
}
