// Speed buttons, colour speed buttons and the navigation bar.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "E3TestEnv.h"
#include "e3ColorSpeedButton.h"
#include "e3NavigationBar.h"
#include "e3Notebook.h"
#include "e3Panel.h"
#include "e3SpeedButton.h"

using namespace e3;
using e3test::TFormFixture;

// ---- speed button ----------------------------------------------------------------------------

TEST(SpeedButton, NewButtonDefaults) {
    // A button made with no owner and no parent; the enumerated properties read back by name
    // through the text interface, and Layout and GlyphLayout give the same value.
    Te3_SpeedButton b(nullptr);
    EXPECT_EQ(b.Width(), 100);
    EXPECT_EQ(b.Height(), 25);
    EXPECT_TRUE(b.TabStop());
    EXPECT_EQ(b.Spacing(), -3);
    EXPECT_EQ(vcl::GetPropText(b, "Layout"), "blGlyphTop");
    EXPECT_EQ(vcl::GetPropText(b, "GlyphLayout"), "blGlyphTop");
    EXPECT_TRUE(b.MarkDropDown());
    EXPECT_TRUE(b.GrayedInactive());
    EXPECT_EQ(vcl::GetPropText(b, "ShowHint"), "True");
    EXPECT_EQ(vcl::GetPropText(b, "ParentShowHint"), "False");
    EXPECT_EQ(vcl::GetPropText(b, "ParentFont"), "True");
    EXPECT_EQ(vcl::GetPropText(b, "Alignment"), "taCenter");
}

TEST(SpeedButton, DownFollowsTheGroupRules) {
    TFormFixture f;
    auto* solo = f.Make<Te3_SpeedButton>();
    // With GroupIndex still 0 the button does not hold Down.
    solo->SetDown(true);
    EXPECT_FALSE(solo->Down());
    std::vector<Te3_SpeedButton*> g;
    for (int i = 0; i < 3; ++i) {
        g.push_back(f.Make<Te3_SpeedButton>());
        g.back()->SetGroupIndex(7);
    }
    // The three buttons share group 7 and AllowAllUp is still false, so releasing the only down
    // button is refused.
    g[0]->SetDown(true);
    g[0]->SetDown(false);  // the last down button of a group stays down
    EXPECT_TRUE(g[0]->Down());
    // Pressing a button whose AllowAllUp is true raises g[0] and hands that AllowAllUp to every
    // button of the group, so g[2] may then be released and leave the group all up.
    g[2]->SetAllowAllUp(true);
    g[2]->SetDown(true);
    EXPECT_FALSE(g[0]->Down());
    EXPECT_TRUE(g[0]->AllowAllUp());  // the group adopts the pressed button's AllowAllUp
    g[2]->SetDown(false);
    EXPECT_FALSE(g[2]->Down());
}

TEST(SpeedButton, PressingAGroupedButtonRaisesTheOtherAndClicksOnce) {
    TFormFixture f;
    auto* a = f.Make<Te3_SpeedButton>();
    auto* b = f.Make<Te3_SpeedButton>();
    // The default width is 100, so at 120 the second button does not overlap the first.
    b->SetLeft(120);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    a->SetDown(true);
    std::vector<std::string> log;
    e3test::Record(*b, "OnClick", log, "b");
    e3test::Record(*b, "OnDblClick", log, "dbl");
    // A single press and release on b moves Down from a to b and logs one OnClick and no
    // OnDblClick.
    e3test::ClickAt(*b, 10, 10);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(log, std::vector<std::string>{"b"});
    // A release outside the button does not click.
    e3test::SendMouse(*a, QEvent::MouseButtonPress, 5, 5);
    // x = 500 lies outside a's 100 pixels, so the press ends without a click and b stays down.
    e3test::SendMouse(*a, QEvent::MouseButtonRelease, 500, 5);
    EXPECT_TRUE(b->Down());
}

TEST(SpeedButton, DoubleClickOnAnUngroupedButtonClicksOnce) {
    TFormFixture f;
    auto* b = f.Make<Te3_SpeedButton>();
    std::vector<std::string> log;
    e3test::Record(*b, "OnClick", log, "click");
    e3test::Record(*b, "OnDblClick", log, "dbl");
    e3test::SendMouse(*b, QEvent::MouseButtonPress, 5, 5);
    e3test::SendMouse(*b, QEvent::MouseButtonRelease, 5, 5);
    // The second press arrives as a double-click event; the ungrouped speed button does not count
    // it as a second click (compare the colour button further down, which does).
    e3test::SendMouse(*b, QEvent::MouseButtonDblClick, 5, 5);
    e3test::SendMouse(*b, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_EQ(log, std::vector<std::string>{"click"});
}

// A press that reaches a shown window before the window system has made it the active one (a
// window just shown, or the press that activates it) clicks: the focus that the press asks for
// comes with the activation.
TEST(SpeedButton, APressInAWindowThatIsNotActiveYetClicks) {
    TFormFixture f;
    auto* b = f.Make<Te3_SpeedButton>();
    std::vector<std::string> log;
    e3test::Record(*b, "OnClick", log, "click");
    f.Form->Show();
    TFormFixture other;
    other.Form->Show();
    // The second form is made active, so the press below reaches a window that is shown but not
    // active.
    QApplication::setActiveWindow(other.Form->Peer());
    QApplication::processEvents();
    // Guards the precondition; without it the test would not be exercising the inactive case.
    ASSERT_FALSE(f.Form->Peer()->isActiveWindow());
    e3test::SendMouse(*b, QEvent::MouseButtonPress, 5, 5);
    e3test::SendMouse(*b, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_EQ(log, std::vector<std::string>{"click"});
    other.Form->Hide();
    f.Form->Hide();
}

TEST(SpeedButton, ClickCommandNeedsAnEnabledVisibleButtonAndSetsTheModalResult) {
    TFormFixture f;
    auto* b = f.Make<Te3_SpeedButton>();
    std::vector<std::string> log;
    e3test::Record(*b, "OnClick", log, "click");
    // The modal result is set as text, and the click below passes it on to the owning form.
    vcl::SetPropText(*b, "ModalResult", "mrOk");
    b->SetVisible(false);
    // "_Click" is a command property: setting it asks for a click, which an invisible or disabled
    // button ignores.
    vcl::SetPropText(*b, "_Click", "1");
    b->SetVisible(true);
    b->SetEnabled(false);
    vcl::SetPropText(*b, "_Click", "1");
    EXPECT_TRUE(log.empty());
    b->SetEnabled(true);
    // With the button visible and enabled the command clicks, and the value "0" clicks just as "1"
    // would.
    vcl::SetPropText(*b, "_Click", "0");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(f.Form->ModalResult(), vcl::mrOk);
}

TEST(SpeedButton, OutsideItsParentItCannotTakeTheFocus) {
    TFormFixture f;
    auto* p = f.Make<Te3_Panel>();
    p->SetBounds(0, 0, 200, 50);
    auto* b = f.Make<Te3_SpeedButton>(p);
    // The button is 25 high, so at top -30 it spans -30 to -5, wholly above the 50-pixel panel; at
    // 51 it lies wholly below.
    b->SetTop(-30);
    EXPECT_FALSE(b->CanFocus());
    b->SetTop(51);
    EXPECT_FALSE(b->CanFocus());
    b->SetTop(10);
    // Inside the panel the button can take the focus only once the form is shown.
    f.Form->Show();
    EXPECT_TRUE(b->CanFocus());
    f.Form->Hide();
}

TEST(SpeedButton, RepeatTimerRunsOnlyWhileAllowed) {
    TFormFixture f;
    auto* b = f.Make<Te3_SpeedButton>();
    // The repeat timer starts on a press only because AllowTimer is set, and the release stops it.
    b->SetAllowTimer(true);
    e3test::SendMouse(*b, QEvent::MouseButtonPress, 5, 5);
    EXPECT_TRUE(b->RepeatTimerActive());
    e3test::SendMouse(*b, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_FALSE(b->RepeatTimerActive());
}

// ---- colour speed button ---------------------------------------------------------------------

TEST(ColorSpeedButton, DefaultsAndPressedColour) {
    TFormFixture f;
    auto* b = f.Make<Te3ColorSpeedButton>();
    // The colour button has its own defaults: 25 by 25, not a tab stop.
    EXPECT_EQ(b->Width(), 25);
    EXPECT_EQ(b->Height(), 25);
    EXPECT_FALSE(b->TabStop());
    EXPECT_EQ(b->Color(), vcl::clWindow);
    b->SetColor(vcl::clLime);
    QImage img = e3test::Render(*b);
    // (12, 12) is the centre of the 25 by 25 button; clLime renders as pure green there.
    EXPECT_EQ(img.pixelColor(12, 12), QColor(0, 255, 0));
    b->SetGroupIndex(1);
    // A down button needs a group, since GroupIndex 0 never holds Down; once down it paints its
    // PressedColor.
    b->SetDown(true);
    b->SetPressedColor(vcl::clBlue);
    img = e3test::Render(*b);
    EXPECT_EQ(img.pixelColor(12, 12), QColor(0, 0, 255));
}

// A transparent held-down button shows what lies behind it instead of its pressed colour.
TEST(ColorSpeedButton, TransparentHeldDownButtonShowsWhatLiesBehind) {
    TFormFixture f;
    auto* b = f.Make<Te3ColorSpeedButton>();
    b->SetGroupIndex(1);
    b->SetDown(true);
    b->SetPressedColor(vcl::clBlue);
    auto paint = [b] {
        QImage img(b->Width(), b->Height(), QImage::Format_RGB32);
        // The green fill stands for what the parent has already painted under the button.
        img.fill(Qt::green);  // the parent's image
        QPainter p(&img);
        b->PaintTo(p);
        return img;
    };
    EXPECT_EQ(paint().pixelColor(12, 12), QColor(0, 0, 255));
    b->SetTransparent(true);
    // Once transparent, the down button leaves the green showing where it painted blue before.
    EXPECT_EQ(paint().pixelColor(12, 12), QColor(0, 255, 0));
}

TEST(ColorSpeedButton, SpeedAndColourButtonsFormSeparateGroups) {
    TFormFixture f;
    auto* s = f.Make<Te3_SpeedButton>();
    auto* c = f.Make<Te3ColorSpeedButton>();
    s->SetGroupIndex(3);
    c->SetGroupIndex(3);
    // Both buttons use group index 3, yet both stay down: speed buttons and colour buttons are
    // grouped apart.
    s->SetDown(true);
    c->SetDown(true);
    EXPECT_TRUE(s->Down());
    EXPECT_TRUE(c->Down());
}

// ---- navigation bar --------------------------------------------------------------------------

struct NavBarTest : ::testing::Test {
    // Each test gets a fresh form, one 600 by 24 bar on it, and a log of OnClickLookBar calls.
    TFormFixture F;
    Te3_NavigationBar* Bar = nullptr;
    // Each entry is the pair of integers the event passed, in the order raised.
    std::vector<std::pair<int, int>> Raised;
    void SetUp() override {
        Bar = F.Make<Te3_NavigationBar>();
        Bar->SetBounds(0, 0, 600, 24);
        // Records every OnClickLookBar call so tests can compare the full sequence.
        Bar->SetEvent("OnClickLookBar", "TClickLookBarEvent",
                      vcl::MakeMethod("TClickLookBarEvent",
                                      TClickLookBarEvent([this](vcl::TObject*, int b, int e) {
                                          Raised.emplace_back(b, e);
                                      })));
    }
    // The main button of group i, read through GetItem.
    Te3ColorSpeedButton* Btn(int i) { return Bar->GetItem(i)->MainButton(); }
};

TEST_F(NavBarTest, NewBarIsANavigatorAndItsStyleIsFixedOnceButtonsExist) {
    EXPECT_EQ(vcl::GetPropText(*Bar, "Style"), "lbsNavigator");
    EXPECT_EQ(vcl::GetPropText(*Bar, "AutoWidthStyle"), "awsProportional");
    // "_AddButton" takes a caption and a number joined by "<|>".
    vcl::SetPropText(*Bar, "_AddButton", "Servers<|>1");
    vcl::SetPropText(*Bar, "Style", "lbsOutlookPane");
    // Once a button exists the new Style text is ignored without an error.
    EXPECT_EQ(Bar->Style(), lbsNavigator);
}

TEST_F(NavBarTest, OneButtonIsDownBoldAndFillsTheBar) {
    vcl::SetPropText(*Bar, "_AddButton", "Servers<|>1");
    ASSERT_EQ(Bar->GroupCount(), 1);
    Te3ColorSpeedButton* b = Btn(0);
    // The only button is the current one: down, bold, and the bar's BoldButton.
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(Bar->BoldButton(), b);
    EXPECT_TRUE(b->Font()->Style() & vcl::fsBold);
    // It overhangs the 600 by 24 bar: left -1 and width 603 end at 602, two past the right edge;
    // top -1 and height 26 end at 25, one below.
    EXPECT_EQ(b->Left(), -1);
    EXPECT_EQ(b->Width(), 600 + 3);
    EXPECT_EQ(b->Height(), 24 + 2);
    EXPECT_EQ(b->Top(), -1);
    EXPECT_EQ(Bar->GetItem(0)->Separator->Width(), 1);
}

TEST_F(NavBarTest, ProportionalLayoutSharesTheWidthAndKeepsTheSharesOnResize) {
    for (const char* c : {"Servers", "Sessions and users", "Backup"})
        vcl::SetPropText(*Bar, "_AddButton", std::string(c) + "<|>1");
    auto check = [this](int W) {
        int x = 0;
        for (int i = 0; i < 3; ++i) {
            TOutLookItem* g = Bar->GetItem(i);
            Te3ColorSpeedButton* b = g->MainButton();
            // Each button starts one pixel left of x, the end of the previous separator.
            EXPECT_EQ(b->Left(), x - 1) << "button " << i << " at width " << W;
            // WidthShare is in thousandths of the bar width. For a share of 250 at W = 600 the
            // width is round(150) - 1 + 2 = 151, so the button ends at 150, its separator starts
            // at 149 and the next x is 150; the last button takes W - x + 3 so that it ends at W +
            // 2.
            int expected =
                i == 2 ? W - x + 3
                       : static_cast<int>(std::nearbyint(g->WidthShare * W / 1000.0)) - 1 + 2;
            EXPECT_EQ(b->Width(), expected) << "button " << i << " at width " << W;
            // The separator overlaps the last pixel column of its button.
            EXPECT_EQ(g->Separator->Left(), b->Left() + b->Width() - 1);
            x = g->Separator->Left() + g->Separator->Width();
        }
        Te3ColorSpeedButton* last = Bar->GetItem(2)->MainButton();
        EXPECT_EQ(last->Left() + last->Width(), W + 2);  // two pixels past the right edge
    };
    check(600);
    // The longer caption has the larger share.
    EXPECT_GT(Bar->GetItem(1)->WidthShare, Bar->GetItem(0)->WidthShare);
    // The shares are set as buttons are added and kept as the bar is resized.
    int share0 = Bar->GetItem(0)->WidthShare;
    Bar->SetWidth(900);
    EXPECT_EQ(Bar->GetItem(0)->WidthShare, share0);
    check(900);
    // With three buttons at width 900 the main button is 25 high, one less than the single
    // button's 26.
    EXPECT_EQ(Btn(0)->Height(), 24 + 1);
}

TEST_F(NavBarTest, EqualLayoutGivesEveryButtonTheSameShare) {
    vcl::SetPropText(*Bar, "AutoWidthStyle", "awsEqual");
    for (const char* c : {"A", "Much longer caption", "C"})
        vcl::SetPropText(*Bar, "_AddButton", std::string(c) + "<|>1");
    // awsEqual ignores the captions: a long caption gets the same share as "A".
    EXPECT_EQ(Bar->GetItem(0)->WidthShare, Bar->GetItem(1)->WidthShare);
    EXPECT_EQ(Btn(0)->Width(), Btn(1)->Width());
}

TEST_F(NavBarTest, CaptionWidthMeasuresTheBoldCaptionAndIgnoresResize) {
    vcl::SetPropText(*Bar, "AutoWidthStyle", "awsCaptionWidth");
    for (const char* c : {"Alpha", "Alpha"})
        vcl::SetPropText(*Bar, "_AddButton", std::string(c) + "<|>1");
    // Both captions are equal, so any difference comes from button 0 being the bold current one.
    int boldWidth = Btn(0)->Width();
    int plainWidth = Btn(1)->Width();
    EXPECT_GE(boldWidth, plainWidth);
    // Clicking moves the bold caption to button 1, and the widths follow the bold caption.
    Bar->ClickButton(1);
    EXPECT_EQ(Btn(1)->Width(), boldWidth);
    EXPECT_EQ(Btn(0)->Width(), plainWidth);
    int left1 = Btn(1)->Left();
    // awsCaptionWidth measures captions only, so narrowing the bar moves and resizes nothing.
    Bar->SetWidth(300);
    EXPECT_EQ(Btn(1)->Left(), left1);
    EXPECT_EQ(Btn(1)->Width(), boldWidth);
}

TEST_F(NavBarTest, ClickingSwitchesThePageOfANotebook) {
    auto* nb = F.Make<Te3_Notebook>();
    nb->SetPagesText("Servers||Sessions||Backup");
    // The window's logic answers OnClickLookBar by showing the chosen page.
    Bar->SetEvent(
        "OnClickLookBar", "TClickLookBarEvent",
        vcl::MakeMethod("TClickLookBarEvent", TClickLookBarEvent([&](vcl::TObject*, int b, int e) {
                            Raised.emplace_back(b, e);
                            nb->SetPageIndex(b);
                        })));
    for (const char* c : {"Servers", "Sessions", "Backup"})
        vcl::SetPropText(*Bar, "_AddButton", std::string(c) + "<|>1");
    Te3ColorSpeedButton* b2 = Btn(2);
    // Clicks the middle of the third button, which raises (2, -1) and shows "Backup".
    e3test::ClickAt(*b2, b2->Width() / 2, 5);
    EXPECT_EQ(nb->ActivePage(), "Backup");
    EXPECT_EQ(Bar->CurrentGroup(), 2);
    EXPECT_TRUE(b2->Down());
    EXPECT_FALSE(Btn(0)->Down());
    EXPECT_EQ(Bar->BoldButton(), b2);
    // "_ButtonClickN" clicks button 1 as the mouse would.
    vcl::SetPropText(*Bar, "_ButtonClickN", "1");
    EXPECT_EQ(nb->ActivePage(), "Sessions");
    // "_ClickLookBar" reads only the index before "<|>", and raises with -1 as the second value
    // like the other clicks.
    vcl::SetPropText(*Bar, "_ClickLookBar", "0<|>ignored");
    EXPECT_EQ(nb->ActivePage(), "Servers");
    EXPECT_EQ(Raised, (std::vector<std::pair<int, int>>{{2, -1}, {1, -1}, {0, -1}}));
}

TEST_F(NavBarTest, BadCommandsFailBeforeAnythingChanges) {
    vcl::SetPropText(*Bar, "_AddButton", "A<|>1");
    vcl::SetPropText(*Bar, "_AddButton", "B<|>1");
    Bar->ClickButton(1);
    Raised.clear();
    // With only two groups index 5 throws before CurrentGroup or the event change.
    EXPECT_THROW(vcl::SetPropText(*Bar, "_ClickLookBar", "5"), vcl::EVclError);
    EXPECT_EQ(Bar->CurrentGroup(), 1);
    // "wide" is not a number and a missing second field fails the same way; neither adds a group.
    EXPECT_THROW(vcl::SetPropText(*Bar, "_AddButton", "C<|>wide"), vcl::EConvertError);
    EXPECT_THROW(vcl::SetPropText(*Bar, "_AddButton", "C"), vcl::EConvertError);
    // A negative index throws for "_SetButtonGlyph", and after the four failures no event has been
    // raised.
    EXPECT_THROW(vcl::SetPropText(*Bar, "_SetButtonGlyph", "-1<|>img"), vcl::EVclError);
    EXPECT_EQ(Bar->GroupCount(), 2);
    EXPECT_TRUE(Raised.empty());
    // "_InsertButton" takes index, caption and number; a negative index is ignored without an
    // error, unlike the commands above.
    vcl::SetPropText(*Bar, "_InsertButton", "-1<|>X<|>1");  // a negative index does nothing
    EXPECT_EQ(Bar->GroupCount(), 2);
    vcl::SetPropText(*Bar, "_InsertButton", "0<|>X<|>1");
    EXPECT_EQ(Btn(0)->Caption(), "X");
}

TEST_F(NavBarTest, DeleteRaisesButtonZeroAndClearRaisesNothing) {
    for (const char* c : {"A", "B", "C"})
        vcl::SetPropText(*Bar, "_AddButton", std::string(c) + "<|>1");
    Raised.clear();
    // Index 7 is out of range for three buttons; the delete is ignored and raises nothing.
    vcl::SetPropText(*Bar, "_DeleteButton", "7");  // outside: nothing
    EXPECT_TRUE(Raised.empty());
    // Deleting the middle button raises (0, -1), shifts "C" to index 1 and lays the rest out again
    // so the last still ends at 602.
    vcl::SetPropText(*Bar, "_DeleteButton", "1");
    EXPECT_EQ(Bar->GroupCount(), 2);
    EXPECT_EQ(Raised, (std::vector<std::pair<int, int>>{{0, -1}}));
    EXPECT_EQ(Btn(1)->Caption(), "C");
    EXPECT_EQ(Btn(1)->Left() + Btn(1)->Width(), 600 + 2);
    Raised.clear();
    // Clearing leaves no bold button and, unlike a delete, raises no event.
    vcl::SetPropText(*Bar, "_ClearButtons", "1");
    EXPECT_EQ(Bar->GroupCount(), 0);
    EXPECT_EQ(Bar->BoldButton(), nullptr);
    EXPECT_TRUE(Raised.empty());
}

TEST_F(NavBarTest, SelectedButtonIsOpaqueAndTheOthersShowTheGradient) {
    Bar->SetSelectedColor(vcl::clRed);
    for (const char* c : {"A", "B"}) vcl::SetPropText(*Bar, "_AddButton", std::string(c) + "<|>1");
    // Rendering first makes sure the bar has been painted before Transparent is read.
    QImage img = e3test::Render(*Bar);
    ASSERT_FALSE(img.isNull());
    // The current button stays opaque with the selected colour as its pressed colour; the others
    // are transparent so the bar's gradient shows through.
    EXPECT_FALSE(Btn(0)->Transparent());
    EXPECT_TRUE(Btn(1)->Transparent());
    EXPECT_EQ(Btn(0)->PressedColor(), vcl::clRed);
}

TEST_F(NavBarTest, OutlookPaneExplorerButtonsReportTheirIndex) {
    // A second, outlook-pane bar beside the fixture's navigator, logging to the same Raised.
    auto* bar = F.Make<Te3_NavigationBar>();
    bar->SetStyle(lbsOutlookPane);
    bar->SetBounds(0, 50, 120, 400);
    bar->SetEvent("OnClickLookBar", "TClickLookBarEvent",
                  vcl::MakeMethod("TClickLookBarEvent",
                                  TClickLookBarEvent([this](vcl::TObject*, int b, int e) {
                                      Raised.emplace_back(b, e);
                                  })));
    bar->AddButton("Group 0", 0);
    bar->AddButton("Group 1", 0);
    EXPECT_EQ(bar->GetItem(0)->MainButton()->Width(), 120);
    // The group after the current one sits at the bottom: 400 - 18 puts its 18-pixel-high button
    // at the bar's lower edge.
    EXPECT_EQ(bar->GetItem(1)->MainButton()->Top(), 400 - 18);  // after the current: at the bottom
    // "_AddHExplorerButton" takes group, caption and two image names joined by "<|>".
    vcl::SetPropText(*bar, "_AddHExplorerButton", "0<|>First<|>big<|>small");
    vcl::SetPropText(*bar, "_AddHExplorerButton", "0<|>Second<|>big<|>small");
    TOutLookItem* g = bar->GetItem(0);
    ASSERT_EQ(g->ExplorerButtons.size(), 2u);
    // With large icons a row is LabelHeight + 41, so the second explorer button starts one pixel
    // below the first row.
    EXPECT_EQ(bar->RowHeight(), bar->LabelHeight() + 41);
    EXPECT_EQ(g->ExplorerButtons[1]->Top(), bar->RowHeight() + 1);
    e3test::ClickAt(*g->ExplorerButtons[1], 5, 5);
    // Clicking explorer button 1 raises (0, 1); pressing its label 0 raises (0, 0), the group
    // first and the button second.
    g->Labels[0]->Press();
    EXPECT_EQ(Raised, (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}}));
    // An image name of only a space is passed over without an error.
    vcl::SetPropText(*bar, "_SetExplorerButtonGlyph",
                     " <|>0<|>9");  // empty name: nothing, no error
    // Small icons make the buttons 18 wide and the row LabelHeight + 18, so the second starts at
    // LabelHeight + 19.
    bar->SetSmallIcons(true);
    EXPECT_EQ(g->ExplorerButtons[1]->Width(), 18);
    EXPECT_EQ(g->ExplorerButtons[1]->Top(), bar->LabelHeight() + 18 + 1);
}

namespace {
// A drop-down menu that records where it was opened.
class TFakeMenu : public vcl::TComponent, public IDropDownMenu {
public:
    // Owned by the form like any component.
    explicit TFakeMenu(vcl::TComponent* owner) : vcl::TComponent(owner) {}
    // Opens no menu; keeps each requested point so the test can count and check the openings.
    void PopupAt(int x, int y) override { Opened.emplace_back(x, y); }
    bool AutoPopup() const override { return true; }
    // Hands back whatever alignment the test put in Align.
    int MenuAlignment() const override { return Align; }
    std::vector<std::pair<int, int>> Opened;
    int Align = 0;
};
}  // namespace

TEST(SpeedButton, DropDownMenuOpensBelowAndItsClosingClickDoesNotPressAgain) {
    TFormFixture f;
    auto* b = f.Make<Te3_SpeedButton>();
    auto* menu = new TFakeMenu(f.Form.get());
    b->SetDropDownMenu(menu);
    int x = 0, y = 0;
    // By default the menu point is x -1, y 25: directly below the 25-pixel button, one pixel to
    // the left.
    b->DropDownPoint(x, y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 25);
    // With menu alignment 2 and dmpRight the point becomes x 50 at the same height.
    menu->Align = 2;
    b->SetMenuPosition(dmpRight);
    b->DropDownPoint(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 25);
    std::vector<std::string> log;
    e3test::Record(*b, "OnClick", log, "click");
    // A press on a button with a drop-down menu opens the menu and ends there, with no OnClick.
    e3test::SendMouse(*b, QEvent::MouseButtonPress, 5, 5);
    ASSERT_EQ(menu->Opened.size(), 1u);
    EXPECT_TRUE(log.empty());  // the press ended with the menu, without a click
    // This press stands for the one that closes the menu; it neither opens it again nor clicks on
    // release.
    e3test::SendMouse(*b, QEvent::MouseButtonPress, 5, 5);  // the click that closed the menu
    e3test::SendMouse(*b, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_EQ(menu->Opened.size(), 1u);
    EXPECT_TRUE(log.empty());
    // Deleting the menu clears the button's reference to it.
    delete menu;  // the button forgets a freed menu
    EXPECT_EQ(b->DropDownMenu(), nullptr);
}

TEST(ColorSpeedButton, DoubleClickOnAButtonThatIsNotDownClicksTwice) {
    TFormFixture f;
    auto* b = f.Make<Te3ColorSpeedButton>();
    std::vector<std::string> log;
    e3test::Record(*b, "OnClick", log, "click");
    e3test::SendMouse(*b, QEvent::MouseButtonPress, 5, 5);
    e3test::SendMouse(*b, QEvent::MouseButtonRelease, 5, 5);
    // Unlike the speed button, the colour button treats the double-click event as a second press
    // and logs two clicks.
    e3test::SendMouse(*b, QEvent::MouseButtonDblClick, 5, 5);
    e3test::SendMouse(*b, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"click", "click"}));
}

namespace {
// Answers popup menus with a fixed choice and records the items offered.
class TMenuDriver : public vcl::TQtModalDriver {
public:
    // The index PopupMenu returns; -1 by default.
    int Choice = -1;
    std::vector<std::string> Offered;
    // Keeps the offered item captions and ignores the position.
    int PopupMenu(const std::vector<std::string>& items, int, int) override {
        Offered = items;
        return Choice;
    }
};
}  // namespace

TEST_F(NavBarTest, ViewMenuSwitchesTheIconSize) {
    TMenuDriver driver;
    // Popup menus go through this driver until it is cleared at the end, since the driver lives
    // only in this test.
    vcl::SetModalDriver(&driver);
    auto* bar = F.Make<Te3_NavigationBar>();
    bar->SetStyle(lbsOutlookPane);
    bar->SetBounds(0, 50, 120, 300);
    bar->AddButton("Group", 0);
    // The view menu exists only once the bar has an explorer button.
    EXPECT_FALSE(bar->HasViewMenu());
    bar->AddExplorerButton(0, "One", nullptr, nullptr);
    ASSERT_TRUE(bar->HasViewMenu());
    driver.Choice = 0;
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5),
                        bar->Peer()->mapToGlobal(QPoint(5, 5)));
    // The context menu is sent to the inner panel's peer; choice 0, "Small Icon", turns small
    // icons on and checks that item.
    QApplication::sendEvent(bar->InnerPanel()->Peer(), &e);
    EXPECT_EQ(driver.Offered, (std::vector<std::string>{"Small Icon", "Large Icon"}));
    EXPECT_TRUE(bar->SmallIcons());
    EXPECT_TRUE(bar->SmallIconChecked());
    driver.Choice = 1;
    // ShowViewMenu shows the same menu directly; choice 1, "Large Icon", turns small icons off.
    bar->ShowViewMenu(0, 0);
    EXPECT_FALSE(bar->SmallIcons());
    vcl::SetModalDriver(nullptr);
}

TEST(SpeedButton, EnterOnAFocusedGroupedButtonClicksAndLeavesItDown) {
    TFormFixture f;
    f.Form->Show();
    auto* b = f.Make<Te3_SpeedButton>();
    b->SetGroupIndex(2);
    b->SetAllowAllUp(true);
    std::vector<std::string> log;
    e3test::Record(*b, "OnClick", log, "click");
    b->SetFocus();
    // The focus change arrives through the event loop, so events run before Focused is read.
    QApplication::processEvents();
    ASSERT_TRUE(b->Focused());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(b->Peer(), &key);
    // Enter clicks once, and the grouped button with AllowAllUp is left down rather than toggled
    // up.
    EXPECT_EQ(log, std::vector<std::string>{"click"});
    EXPECT_TRUE(b->Down());
    f.Form->Hide();
}

// A non-flat speed button learns of the mouse only through the tracking update (after a
// release, for one), and only while its window is the active one.
TEST(SpeedButton, NonFlatButtonEntersThroughTheTrackingUpdate) {
    TFormFixture f;
    auto* b = f.Make<Te3_SpeedButton>();
    std::vector<std::string> log;
    e3test::Record(*b, "OnMouseEnter", log, "enter");
    e3test::Record(*b, "OnMouseLeave", log, "leave");
    f.Form->Show();
    f.Form->Peer()->activateWindow();
    QApplication::setActiveWindow(f.Form->Peer());
    QApplication::processEvents();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(b->Peer(), &enter);
    // An Enter event alone raises nothing for a button that is not flat.
    EXPECT_TRUE(log.empty());  // hovering alone raises nothing
    // A click of an ungrouped button marks the mouse outside; the update finds it inside.
    b->Peer()->setAttribute(Qt::WA_UnderMouse, true);
    // The click marks the mouse outside, and the tracking update after the release finds it inside
    // again and raises OnMouseEnter.
    e3test::ClickAt(*b, 5, 5);
    EXPECT_EQ(log, std::vector<std::string>{"enter"});
    b->Peer()->setAttribute(Qt::WA_UnderMouse, false);
    // With the attribute cleared, a right-button press and release runs the update, which finds
    // the mouse gone and raises OnMouseLeave.
    e3test::SendMouse(*b, QEvent::MouseButtonPress, 5, 5, Qt::RightButton);
    e3test::SendMouse(*b, QEvent::MouseButtonRelease, 5, 5, Qt::RightButton);
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));
    // Another window in front: the button under the cursor does not count as entered.
    vcl::TForm other(nullptr);
    other.SetBounds(500, 0, 100, 100);
    other.Show();
    QApplication::setActiveWindow(other.Peer());
    b->Peer()->setAttribute(Qt::WA_UnderMouse, true);
    // Toggling Enabled runs the tracking update, which raises nothing while the other window is
    // active.
    b->SetEnabled(false);
    b->SetEnabled(true);
    EXPECT_EQ(log.size(), 2u);
    QApplication::setActiveWindow(f.Form->Peer());
    b->SetEnabled(false);
    b->SetEnabled(true);  // the enabled change brings the tracking up to date
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave", "enter"}));
    other.Hide();
    f.Form->Hide();
}

// The colour speed button raises OnMouseEnter flat or not and never takes the focus; its
// caption's accelerator clicks it; Enter is not its key.
TEST(ColorSpeedButton, EntersFlatOrNotAndAnswersItsAccelerator) {
    TFormFixture f;
    auto* focus = f.Make<Te3_SpeedButton>();
    auto* c = f.Make<Te3ColorSpeedButton>();
    c->SetLeft(150);
    c->SetCaption("&Pages");
    std::vector<std::string> log;
    e3test::Record(*c, "OnMouseEnter", log, "enter");
    e3test::Record(*c, "OnClick", log, "click");
    f.Form->Show();
    f.Form->Peer()->activateWindow();
    QApplication::setActiveWindow(f.Form->Peer());
    QApplication::processEvents();
    // The speed button holds the focus before the colour button is entered.
    focus->SetFocus();
    QEvent enter(QEvent::Enter);
    // The colour button raises OnMouseEnter from a plain Enter event, keeps MouseInside, and
    // leaves the focus on the speed button.
    QApplication::sendEvent(c->Peer(), &enter);
    EXPECT_EQ(log, std::vector<std::string>{"enter"});
    EXPECT_TRUE(c->MouseInside());
    EXPECT_EQ(f.Form->ActiveControl(), focus);  // the focus stays where it was
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_P, Qt::AltModifier);
    // Alt+P sent to the focused button reaches the colour button through the "&P" in its caption
    // and clicks it.
    QApplication::sendEvent(focus->Peer(), &alt);
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "click"}));
    // A disabled colour button does not answer its accelerator.
    c->SetEnabled(false);
    QApplication::sendEvent(focus->Peer(), &alt);
    EXPECT_EQ(log.size(), 2u);
    f.Form->Hide();
}

TEST_F(NavBarTest, FrameSettingsAtCreationAndByStyle) {
    struct Case {
        const char* Style;
        const char* BevelInner;
        const char* BorderStyle;
        const char* Ctl3D;
    } cases[] = {{nullptr, "bvNone", "bsSingle", "False"},
                 {"lbsButtonsPane", "bvNone", "bsNone", "True"},
                 {"lbsNavigator", "bvLowered", "bsSingle", "False"}};
    Te3_NavigationBar* bar = F.Make<Te3_NavigationBar>();
    for (const Case& c : cases) {
        // The cases run in order on one bar, each changing the style of the last.
        if (c.Style) vcl::SetPropText(*bar, "Style", c.Style);
        EXPECT_EQ(vcl::GetPropText(*bar, "BevelInner"), c.BevelInner) << c.Style;
        // BevelOuter, BevelWidth and BorderWidth hold the same values under every style.
        EXPECT_EQ(vcl::GetPropText(*bar, "BevelOuter"), "bvNone") << c.Style;
        EXPECT_EQ(vcl::GetPropText(*bar, "BevelWidth"), "1") << c.Style;
        EXPECT_EQ(vcl::GetPropText(*bar, "BorderWidth"), "1") << c.Style;
        EXPECT_EQ(vcl::GetPropText(*bar, "BorderStyle"), c.BorderStyle) << c.Style;
        EXPECT_EQ(vcl::GetPropText(*bar, "Ctl3D"), c.Ctl3D) << c.Style;
    }
    // A text form may set them after the style.
    vcl::SetPropText(*bar, "BorderStyle", "bsNone");
    // The BorderStyle set after the style sticks and reads back as 0.
    EXPECT_EQ(bar->BorderStyle(), 0);
}

// WordWrap breaks a long caption into lines inside the button; without it the caption stays on
// one line and ends in an ellipsis.
TEST(SpeedButton, WordWrapBreaksTheCaptionIntoLines) {
    TFormFixture f;
    // The height, in image rows, from the first to the last row holding a pixel darker than
    // lightness 60, inside a 3-pixel margin; 0 when no row has one.
    auto darkRows = [](const QImage& img) {
        int first = -1, last = -1;
        for (int y = 3; y < img.height() - 3; ++y)
            for (int x = 3; x < img.width() - 3; ++x)
                if (img.pixelColor(x, y).lightness() < 60) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    auto* plain = f.Make<Te3_SpeedButton>();
    auto* wrapped = f.Make<Te3_SpeedButton>();
    for (auto* b : {plain, wrapped}) {
        b->SetCaption("Keep the files of seven days");
        // A flat button draws no frame, so the dark pixels counted are the caption's.
        b->SetFlat(true);  // no frame: dark pixels are text
    }
    // At 70 pixels wide the caption cannot fit on one line.
    plain->SetBounds(0, 0, 70, 60);
    wrapped->SetBounds(100, 0, 70, 60);
    vcl::SetPropText(*wrapped, "WordWrap", "True");
    const QImage one = e3test::Render(*plain), many = e3test::Render(*wrapped);
    const int lineHeight = QFontMetrics(plain->Font()->ToQFont()).height();
    // Line height is scaled by the device pixel ratio because the rendered images count physical
    // pixels.
    EXPECT_LE(darkRows(one), lineHeight * one.devicePixelRatio());
    // The wrapped caption spans more than two lines.
    EXPECT_GT(darkRows(many), 2 * lineHeight * many.devicePixelRatio());
}

// The bar paints as a panel (what its inner panel and buttons leave uncovered shows it): a
// navigator keeps its single border around the gradient; a bar of another style shows its
// caption and its bevels.
TEST_F(NavBarTest, PaintsItsBorderCaptionAndBevels) {
    // Paints over green so that any part the bar leaves unpainted stays green.
    auto paint = [](Te3CustomNavigationBar& bar) {
        QImage img(bar.Width(), bar.Height(), QImage::Format_RGB32);
        img.fill(Qt::green);
        QPainter p(&img);
        bar.PaintTo(p);
        return img;
    };
    Bar->SetColor(vcl::clWhite);
    Bar->SetSelectedColor(vcl::clRed);
    QImage img = paint(*Bar);
    // The navigator's single border is black at the corner; inside it the gradient runs from red
    // at the top to the white bar colour at the bottom.
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 0));  // the border, not the gradient
    EXPECT_EQ(img.pixelColor(10, 1).red(), 255);       // the gradient's first bands: red
    EXPECT_LT(img.pixelColor(10, 1).green(), 40);
    EXPECT_EQ(img.pixelColor(10, 22), QColor(255, 255, 255));
    auto* pane = F.Make<Te3_NavigationBar>();
    pane->SetStyle(lbsButtonsPane);
    pane->SetBounds(0, 40, 200, 60);
    pane->SetColor(vcl::clWhite);
    pane->Font()->SetColor(vcl::clBlack);
    // The outer bevel is lowered: grey shadow at the top left, white light at the bottom right.
    vcl::SetPropText(*pane, "BevelOuter", "bvLowered");
    vcl::SetPropText(*pane, "Caption", "Pages");
    img = paint(*pane);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(128, 128, 128));  // lowered: shadow at top left
    EXPECT_EQ(img.pixelColor(199, 59), QColor(255, 255, 255));
    int dark = 0;
    // Counts dark pixels in a 60 by 20 box at the middle of the 200 by 60 pane; more than 10 means
    // the caption is drawn there.
    for (int y = 20; y < 40; ++y)
        for (int x = 70; x < 130; ++x) dark += img.pixelColor(x, y).lightness() < 80;
    EXPECT_GT(dark, 10);  // the caption in the middle
}

// A focused button that is not flat shows the focus frame, a closed line in clBtnShadow one pixel
// inside its paint rectangle, in every state but down; a flat button never shows it.
TEST(SpeedButton, FocusFrameOnlyOnButtonsThatAreNotFlat) {
    TFormFixture f;
    auto* plain = f.Make<Te3_SpeedButton>();
    auto* flat = f.Make<Te3_SpeedButton>();
    flat->SetFlat(true);
    flat->SetLeft(150);
    f.Form->Show();
    f.Form->Peer()->activateWindow();
    QApplication::processEvents();
    auto paint = [](Te3GlyphButton& b) {
        QImage img(b.Width(), b.Height(), QImage::Format_RGB32);
        img.fill(Qt::green);
        QPainter p(&img);
        b.PaintTo(p);
        return img;
    };
    // The frame colour is the shadow colour as Qt sees it.
    const QColor shadow = vcl::ColorToQColor(vcl::clBtnShadow);
    plain->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(plain->Focused());
    QImage img = paint(*plain);
    // The paint rectangle of a raised button starts 2 pixels in; the frame 1 pixel further.
    EXPECT_EQ(img.pixelColor(3, 12), shadow);
    EXPECT_EQ(img.pixelColor(50, 3), shadow);
    EXPECT_EQ(img.pixelColor(97, 12), shadow);
    EXPECT_EQ(img.pixelColor(50, 22), shadow);
    // A press puts the button in gbsDown, where the frame is not drawn.
    e3test::SendMouse(*plain, QEvent::MouseButtonPress, 10, 10);
    ASSERT_EQ(plain->State(), gbsDown);
    img = paint(*plain);
    EXPECT_NE(img.pixelColor(50, 3), shadow);  // down: no frame
    e3test::SendMouse(*plain, QEvent::MouseButtonRelease, 10, 10);
    flat->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(flat->Focused());
    img = paint(*flat);
    // The flat button shows no shadow at x 2 or 3, the two columns where a frame could fall.
    for (int x : {2, 3}) EXPECT_NE(img.pixelColor(x, 12), shadow) << x;
    f.Form->Hide();
}
