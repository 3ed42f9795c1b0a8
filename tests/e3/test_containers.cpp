// Panels, boxes, the splitter panel, the page control and the notebook.
#include <gtest/gtest.h>
#include <QFontMetrics>

#include "E3TestEnv.h"
#include "e3Edit.h"
#include "e3GroupBox.h"
#include "e3Label.h"
#include "e3Notebook.h"
#include "e3PageControl.h"
#include "e3Panel.h"
#include "e3Splitter.h"

using namespace e3;
using e3test::TFormFixture;

// ---- panel ---------------------------------------------------------------------------------

TEST(Panel, SizeGripIsMadeOnceAndRemoved) {
    TFormFixture f;
    // The first "0" finds no grip to drop, so the panel keeps no child and SizeGripPanel stays
    // null.
    auto* p = f.Make<Te3_Panel>();
    vcl::SetPropText(*p, "_SizeGrip", "0");  // nothing to remove: only stored
    EXPECT_EQ(p->SizeGripPanel(), nullptr);
    // Turning the grip on makes one child panel. The second "1" below must hand back the same
    // pointer and leave the child count at 1, so the grip is made once and not stacked.
    vcl::SetPropText(*p, "_SizeGrip", "1");
    Te3_Panel* grip = p->SizeGripPanel();
    ASSERT_NE(grip, nullptr);
    vcl::SetPropText(*p, "_SizeGrip", "1");
    EXPECT_EQ(p->SizeGripPanel(), grip);
    EXPECT_EQ(p->ControlCount(), 1);
    // The grip is 20 wide and aligned right, so its left edge is the panel width minus 20.
    EXPECT_EQ(grip->Width(), 20);
    EXPECT_EQ(grip->Align(), vcl::alRight);
    EXPECT_EQ(grip->Left(), p->Width() - 20);
    // Turning it off drops the grip child again, so ControlCount returns to 0.
    vcl::SetPropText(*p, "_SizeGrip", "0");
    EXPECT_EQ(p->SizeGripPanel(), nullptr);
    EXPECT_EQ(p->ControlCount(), 0);
}

TEST(Panel, ChangeCommandRaisesOnChangeOnly) {
    TFormFixture f;
    auto* p = f.Make<Te3_Panel>();
    std::vector<std::string> log;
    e3test::Record(*p, "OnChange", log, "change");
    // Any text written to "_Change" acts as a command. The log must hold exactly one "change"
    // entry and nothing else.
    vcl::SetPropText(*p, "_Change", "whatever");
    EXPECT_EQ(log, std::vector<std::string>{"change"});
}

TEST(Panel, DockSiteGrowsToTheClientAndShrinksBackAfterTheLastLeaves) {
    TFormFixture f;
    auto* p = f.Make<Te3_Panel>();
    // Height 30 is the baseline that the dock site must return to once every docked control has
    // left.
    p->SetHeight(30);
    auto* a = f.Make<Te3_Label>(p);
    auto* b = f.Make<Te3_Label>(p);
    p->DockDropped(a, 20);  // not higher: the height stays, but is remembered
    EXPECT_EQ(p->Height(), 30);
    EXPECT_EQ(p->HeightBeforeDocking(), 30);
    // 80 is higher than 30, so the panel grows to the docked height. HeightBeforeDocking still
    // holds the 30 recorded at the first drop.
    p->DockDropped(b, 80);
    EXPECT_EQ(p->Height(), 80);
    p->Undocked(a);  // b is still visible
    EXPECT_EQ(p->Height(), 80);
    // a is still a child of p after undocking, so it is hidden here. When b then leaves, no
    // visible child remains and the panel falls back to the remembered 30.
    a->SetVisible(false);
    p->Undocked(b);
    EXPECT_EQ(p->Height(), 30);
}

TEST(Panel, UndockWithoutAnyDockKeepsTheHeight) {
    TFormFixture f;
    auto* p = f.Make<Te3_Panel>();
    p->SetHeight(33);
    // A null control with no earlier drop leaves the height at 33.
    p->Undocked(nullptr);
    EXPECT_EQ(p->Height(), 33);
}

// ---- scroll box ------------------------------------------------------------------------------

TEST(ScrollBox, ScrollBarsFollowTheLastDifferentValue) {
    TFormFixture f;
    auto* s = f.Make<Te3_ScrollBox>();
    // A new scroll box starts 185 by 41.
    EXPECT_EQ(s->Width(), 185);
    EXPECT_EQ(s->Height(), 41);
    vcl::SetPropText(*s, "ScrollBars", "ssNone");  // the stored value: nothing changes
    EXPECT_EQ(s->HorizontalPolicy(), Qt::ScrollBarAsNeeded);
    // A value that differs from the stored one turns the horizontal bar always on and the vertical
    // bar always off.
    vcl::SetPropText(*s, "ScrollBars", "ssHorizontal");
    EXPECT_EQ(s->HorizontalPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(s->VerticalPolicy(), Qt::ScrollBarAlwaysOff);
    // ssNone now differs from the stored ssHorizontal, so the horizontal bar is turned off and the
    // property reads back ssNone.
    vcl::SetPropText(*s, "ScrollBars", "ssNone");
    EXPECT_EQ(s->HorizontalPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(vcl::GetPropText(*s, "ScrollBars"), "ssNone");
}

// ---- splitter panel --------------------------------------------------------------------------

TEST(SplitterPanel, BarShowsOnlyWithBothControls) {
    TFormFixture f;
    auto* sp = f.Make<Te3_SplitterPanel>();
    sp->SetBounds(0, 0, 300, 100);
    auto* a = f.Make<Te3_Panel>(sp);
    auto* b = f.Make<Te3_Panel>(sp);
    vcl::SetPropText(*sp, "SplitterStyle", "stVertical");
    // With only the first control set, the bar stays hidden.
    sp->SetControlFirst(a);
    EXPECT_FALSE(sp->Bar()->Visible());
    sp->SetControlSecond(b);
    EXPECT_TRUE(sp->Bar()->Visible());
    // With both controls set, the bar shows and is 3 wide. In stVertical the first control aligns
    // left and the second fills the rest, so the second starts at the first's width plus 3.
    EXPECT_EQ(sp->Bar()->Width(), 3);
    EXPECT_EQ(a->Align(), vcl::alLeft);
    EXPECT_EQ(b->Align(), vcl::alClient);
    EXPECT_EQ(sp->Bar()->Left(), a->Width());  // the bar follows the first control
    EXPECT_EQ(b->Left(), a->Width() + 3);
    // A control that is no child of the panel is not taken.
    auto* stranger = f.Make<Te3_Panel>();
    // stranger is a child of the form, not of the splitter panel, so ControlSecond keeps b.
    sp->SetControlSecond(stranger);
    EXPECT_EQ(sp->ControlSecond(), b);
}

TEST(SplitterPanel, ResizeKeepsTheLimits) {
    // Each row gives the panel width, the first control's width and the expected first width after
    // the resize. With thickness 8 the expected widths fit a floor of 20 on each side: 300 - 8 -
    // 20 = 272 caps 290, and 10 rises to 20. In a panel 30 wide the ceiling 30 - 8 - 20 = 2 falls
    // below the floor, and 20 wins.
    struct TCase {
        int PanelWidth, FirstWidth, Expected;
    } cases[] = {{300, 290, 272}, {300, 10, 20}, {30, 15, 20}};  // the last: limits cross
    for (const auto& c : cases) {
        TFormFixture f;
        auto* sp = f.Make<Te3_SplitterPanel>();
        // The panel starts one pixel wider, so the SetWidth below is a change of width and not the
        // same value.
        sp->SetBounds(0, 0, c.PanelWidth + 1, 100);
        auto* a = f.Make<Te3_Panel>(sp);
        auto* b = f.Make<Te3_Panel>(sp);
        sp->SetSplitterThickNess(8);
        sp->SetSplitterStyle(stVertical);
        sp->SetControlFirst(a);
        sp->SetControlSecond(b);
        a->SetWidth(c.FirstWidth);
        sp->SetWidth(c.PanelWidth);
        EXPECT_EQ(a->Width(), c.Expected) << c.PanelWidth << "/" << c.FirstWidth;
    }
}

TEST(SplitterPanel, GripDotsAndMissingBar) {
    TFormFixture f;
    auto* sp = f.Make<Te3_SplitterPanel>();
    auto* a = f.Make<Te3_Panel>(sp);
    auto* b = f.Make<Te3_Panel>(sp);
    sp->SetSplitterStyle(stHorizontal);
    sp->SetControlFirst(a);
    sp->SetControlSecond(b);
    // The thickness is set after both controls are in place. A horizontal bar 6 thick puts its
    // middle row at 3.
    sp->SetSplitterThickNess(6);
    auto dots = sp->Bar()->GripDots();
    int w = sp->Bar()->Width() / 2, h = 3;
    ASSERT_EQ(dots.size(), 3u);
    // The first dot sits 4 left of the bar's horizontal middle and the last sits 2 right of it,
    // both one row above the middle. The first and last dots are therefore 6 apart.
    EXPECT_EQ(dots[0], std::make_pair(w - 4, h - 1));
    EXPECT_EQ(dots[2], std::make_pair(w + 2, h - 1));
    // Deleting the bar from outside must clear the panel's pointer to it. TopLeftLimit then reads
    // "1".
    delete sp->Bar();
    EXPECT_EQ(sp->Bar(), nullptr);
    EXPECT_EQ(vcl::GetPropText(*sp, "TopLeftLimit"), "1");
}

// ---- page control ----------------------------------------------------------------------------

struct PageControlTest : ::testing::Test {
    TFormFixture F;
    Te3_PageControl* Pc = nullptr;
    std::vector<Te3_TabSheet*> Sheets;
    void Build(int n) {
        Pc = F.Make<Te3_PageControl>();
        for (int i = 0; i < n; ++i) {
            auto* s = new Te3_TabSheet(F.Form.get());
            s->SetCaption("S" + std::to_string(i));
            s->SetImageIndex(10 + i);
            s->SetPageControl(Pc);
            Sheets.push_back(s);
        }
    }
};

TEST_F(PageControlTest, FirstSheetIsActiveAndOthersAreHidden) {
    // Build(3) makes sheets S0..S2 with image indexes 10..12 and joins each to the page control in
    // order. The first sheet joined becomes active.
    Build(3);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    EXPECT_EQ(Pc->TabIndex(), 0);
    EXPECT_TRUE(Sheets[0]->Visible());
    EXPECT_FALSE(Sheets[1]->Visible());
    EXPECT_EQ(Sheets[2]->PageIndex(), 2);
    // SetActivePageIndex switches both the visible sheet and the tab index.
    Pc->SetActivePageIndex(2);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    EXPECT_FALSE(Sheets[0]->Visible());
    EXPECT_EQ(Pc->TabIndex(), 2);
}

TEST_F(PageControlTest, TabIndexIsTakenAsAPagePosition) {
    Build(3);
    // Hiding the second sheet's tab leaves two tabs, so tab numbers and page positions now differ.
    Sheets[1]->SetTabVisible(false);
    ASSERT_EQ(Pc->TabCount(), 2);
    // 2 is taken as a page position. It names Sheets[2], whose tab is now number 1.
    Pc->SetTabIndex(2);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    EXPECT_EQ(Pc->TabIndex(), 1);
    Pc->SetActivePage(Sheets[0]);
    Pc->SetTabIndex(1);  // the third sheet's tab, but position 1 is the hidden second sheet
    EXPECT_EQ(Pc->TabIndex(), 1);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    // Image indexes are read per visible tab. Tab 1 is Sheets[2] with 10 + 2 = 12, and tab 2 does
    // not exist and reads 0.
    EXPECT_EQ(Pc->GetImageIndex(1), 12);
    EXPECT_EQ(Pc->GetImageIndex(2), 0);
}

TEST_F(PageControlTest, HidingTheActiveLastTabSelectsTheNewLastTab) {
    Build(3);
    Pc->SetActivePage(Sheets[2]);
    // The active sheet's tab is hidden while it is the last tab. The new last visible tab, index 1
    // (Sheets[1]), is selected.
    Sheets[2]->SetTabVisible(false);
    EXPECT_EQ(Pc->TabIndex(), 1);
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
}

TEST_F(PageControlTest, PageIndexMovesTheSheetOrFailsWithTheListError) {
    Build(3);
    try {
        // 3 is one past the last position (0..2), so the move throws the list error with this
        // exact text.
        Sheets[0]->SetPageIndex(3);
        FAIL() << "no error";
    } catch (const vcl::EVclError& e) {
        EXPECT_STREQ(e.what(),
                     "3 is an invalid PageIndex value.  PageIndex must be between 0 and 2");
    }
    // The failed move leaves the sheet at position 0.
    EXPECT_EQ(Sheets[0]->PageIndex(), 0);
    // Moving the active sheet to the end shifts the others down. Tab 2 now shows its caption, and
    // the tab index follows it to 2 while it stays active.
    Sheets[0]->SetPageIndex(2);
    EXPECT_EQ(Pc->Pages(2), Sheets[0]);
    EXPECT_EQ(Pc->TabText(2), "S0");
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    EXPECT_EQ(Pc->TabIndex(), 2);
}

TEST_F(PageControlTest, FreeingTheActiveSheetActivatesTheNextWithATab) {
    Build(3);
    Pc->SetActivePage(Sheets[2]);
    // The deleted active sheet was the last one. The search for the next sheet with a tab
    // therefore wraps to the first sheet, and two pages remain.
    delete Sheets[2];
    EXPECT_EQ(Pc->PageCount(), 2);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);  // wrapped to the start
    EXPECT_TRUE(Sheets[0]->Visible());
    // Once every sheet is gone there is no active page, and the tab index is -1.
    delete Sheets[0];
    delete Sheets[1];
    EXPECT_EQ(Pc->ActivePage(), nullptr);
    EXPECT_EQ(Pc->TabIndex(), -1);
}

TEST_F(PageControlTest, UserChangeAsksOnChangingAndAssignmentsRaiseNothing) {
    Build(3);
    std::vector<std::string> log;
    bool allow = false;
    // The OnChanging handler logs every call and answers with allow, so the same user action can
    // be refused and then accepted.
    Pc->SetEvent(
        "OnChanging", "TTabChangingEvent",
        vcl::MakeMethod("TTabChangingEvent", TTabChangingEvent([&](vcl::TObject*, bool& a) {
                            log.push_back("changing");
                            a = allow;
                        })));
    e3test::Record(*Pc, "OnChange", log, "change");
    // Refused: OnChanging runs, OnChange does not, UserSelectTab returns false, and the first
    // sheet stays active.
    EXPECT_FALSE(Pc->UserSelectTab(1));
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    allow = true;
    EXPECT_TRUE(Pc->UserSelectTab(1));
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
    // Stepping backward from the second sheet reaches the first and raises the pair again, so the
    // log totals five entries.
    Pc->SelectNextPage(false);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    EXPECT_EQ(log,
              (std::vector<std::string>{"changing", "changing", "change", "changing", "change"}));
    log.clear();
    // Setting the page index or tab index from code raises neither event.
    Pc->SetActivePageIndex(2);
    Pc->SetTabIndex(1);
    EXPECT_TRUE(log.empty());
}

TEST_F(PageControlTest, SheetsShowAndHideWithEvents) {
    Build(2);
    std::vector<std::string> log;
    e3test::Record(*Sheets[0], "OnHide", log, "hide0");
    e3test::Record(*Sheets[1], "OnShow", log, "show1");
    F.Form->Show();  // sheets tell of showing only on a form that is seen
    // Switching to the second sheet raises its OnShow before the first sheet's OnHide.
    Pc->SetActivePage(Sheets[1]);
    EXPECT_EQ(log, (std::vector<std::string>{"show1", "hide0"}));
    F.Form->Hide();
}

// ---- notebook --------------------------------------------------------------------------------

TEST(Notebook, NewNotebookShowsItsDefaultPage) {
    TFormFixture f;
    auto* nb = f.Make<Te3_Notebook>();
    // A new notebook already holds one page, "Default", shown at index 0, and it starts 150 wide.
    EXPECT_EQ(nb->PageCount(), 1);
    EXPECT_EQ(nb->PageIndex(), 0);
    EXPECT_EQ(vcl::GetPropText(*nb, "ActivePage"), "Default");
    EXPECT_TRUE(nb->Page(0)->Visible());
    EXPECT_EQ(nb->Width(), 150);
}

TEST(Notebook, AddedPagesAreShownInTurnAndIndexChangesRaiseOnce) {
    TFormFixture f;
    auto* nb = f.Make<Te3_Notebook>();
    // Each appended page becomes the shown page. After "A" the active page is "A"; after "B" the
    // index is 2 (Default, A, B).
    nb->AppendPage("A");
    EXPECT_EQ(nb->ActivePage(), "A");
    nb->AppendPage("B");
    EXPECT_EQ(nb->PageIndex(), 2);
    std::vector<std::string> log;
    e3test::Record(*nb, "OnPageChanged", log, "changed");
    nb->SetPageIndex(1);
    EXPECT_EQ(nb->ActivePage(), "A");
    EXPECT_EQ(log.size(), 1u);
    // The out-of-range indexes 3 and -1, the already shown index 1 and an unknown page name each
    // leave the index at 1. None of them raises another OnPageChanged.
    for (int bad : {3, -1, 1}) nb->SetPageIndex(bad);
    nb->SetActivePage("nowhere");
    EXPECT_EQ(nb->PageIndex(), 1);
    EXPECT_EQ(log.size(), 1u);
    int visible = 0;
    // Exactly one page is visible at a time.
    for (int i = 0; i < nb->PageCount(); ++i) visible += nb->Page(i)->Visible();
    EXPECT_EQ(visible, 1);
}

TEST(Notebook, MoveExchangesTwoPages) {
    TFormFixture f;
    auto* nb = f.Make<Te3_Notebook>();
    // Pages are given as CRLF-separated text. MovePage exchanges positions 0 and 2 and leaves 1 in
    // place. The text reads back with a CRLF after every page, the last one included.
    nb->SetPagesText("P0\r\nP1\r\nP2");
    nb->MovePage(0, 2);
    EXPECT_EQ(nb->PagesText(), "P2\r\nP1\r\nP0\r\n");
}

TEST(Notebook, DeletingTheShownPageLeavesAPageShown) {
    TFormFixture f;
    auto* nb = f.Make<Te3_Notebook>();
    // "||" also separates pages, giving three.
    nb->SetPagesText("P0||P1||P2");
    ASSERT_EQ(nb->PageCount(), 3);
    nb->SetPageIndex(2);
    // Deleting the shown last page shows page 0.
    nb->DeletePage(2);
    EXPECT_EQ(nb->PageIndex(), 0);
    EXPECT_TRUE(nb->Page(0)->Visible());
    // Page 0 shown and deleted: the new page 0 is shown, not left hidden.
    nb->DeletePage(0);
    EXPECT_EQ(nb->PageIndex(), 0);
    EXPECT_EQ(nb->ActivePage(), "P1");
    EXPECT_TRUE(nb->Page(0)->Visible());
    // Deleting the only page leaves no page and index -1. A further delete at 0 throws.
    nb->DeletePage(0);
    EXPECT_EQ(nb->PageIndex(), -1);
    EXPECT_THROW(nb->DeletePage(0), vcl::EVclError);
}

TEST(Notebook, FocusOnAPageThatGoesGoesToTheFirstControlOfThePageShown) {
    TFormFixture f;
    auto* nb = f.Make<Te3_Notebook>();
    nb->SetPagesText("P0||P1");
    nb->SetPageIndex(0);
    // One edit sits directly on page 0. Page 1 holds an edit nested inside a panel. The outside
    // edit sits lower on the form, at top 200.
    auto* first = f.Make<Te3_Edit>(nb->Page(0));
    auto* panel = f.Make<Te3_Panel>(nb->Page(1));
    auto* nested = f.Make<Te3_Edit>(panel);
    auto* outside = f.Make<Te3_Edit>();
    outside->SetTop(200);
    f.Form->Show();
    f.Form->SetActiveControl(first);
    // Focus was on page 0, which is being hidden. It moves to the first control of page 1, found
    // inside the nested panel.
    nb->SetPageIndex(1);
    EXPECT_EQ(f.Form->ActiveControl(), nested);
    // A focus outside the notebook stays where it is.
    f.Form->SetActiveControl(outside);
    nb->SetPageIndex(0);
    EXPECT_EQ(f.Form->ActiveControl(), outside);
    f.Form->Hide();
}

TEST(Notebook, TextFormPagesTakeTheirNames) {
    TFormFixture f;
    auto* nb = f.Make<Te3_Notebook>();
    IPagedControl* paged = nb;
    // AddPage through the IPagedControl interface appends without moving the shown page, which
    // stays at 0. Each page takes its caption as its component name, so FindComponent finds it.
    paged->AddPage("pgOne");
    paged->AddPage("pgTwo");
    EXPECT_EQ(nb->PageIndex(), 0);
    EXPECT_EQ(nb->PageCaption(2), "pgTwo");
    EXPECT_EQ(nb->Page(2)->Name(), "pgTwo");
    EXPECT_NE(nb->FindComponent("pgOne"), nullptr);
}

TEST(GroupBox, ChildrenStandBelowTheCaption) {
    TFormFixture f;
    auto* g = f.Make<Te3_GroupBox>();
    g->SetBounds(0, 0, 200, 100);
    g->SetCaption("Options");
    auto* p = f.Make<Te3_Panel>(g);
    p->SetAlign(vcl::alClient);
    // An aligned child fills the area inside the frame and below the caption band.
    EXPECT_EQ(QRect(p->Left(), p->Top(), p->Width(), p->Height()), g->AlignRect());
    // The caption band is the line height of the box's own font plus 2.
    EXPECT_EQ(g->AlignRect().top(), QFontMetrics(g->Font()->ToQFont()).height() + 2);
    QWidget* w = p->Peer();
    // The child's origin, mapped into the box's widget, lies below the caption's line height.
    QPoint inBox = w->mapTo(g->Peer(), QPoint(0, 0));
    EXPECT_GT(inBox.y(), QFontMetrics(g->Font()->ToQFont()).height());  // not over the caption
    EXPECT_EQ(vcl::GetPropText(*g, "Caption"), "Options");
}
