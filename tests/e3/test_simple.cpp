// Label, image, bevel, list box, header control, radio group, check box and radio button.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMouseEvent>

#include "E3TestEnv.h"
#include "e3CheckBox.h"
#include "e3Label.h"
#include "e3Panel.h"
#include "e3Simple.h"
#include "e3Viewport_p.h"

using namespace e3;
using e3test::TFormFixture;

// ---- label -----------------------------------------------------------------------------------

TEST(Label, ShorteningTable) {
    // Every character 10 pixels wide, "..." 6 pixels.
    auto width = [](const std::string& s) {
        // Only the exact string "..." measures 6; every other string measures 10 per byte. So
        // "abcde" is 50, and five characters plus the ellipsis take 56 of the 60 pixels, while six
        // characters would take 66.
        return s == "..." ? 6 : static_cast<int>(s.size()) * 10;
    };
    // One row per call: the caption, the pixels available, the alignment code (0, 1 and 2 as the
    // row comments name them) and the text expected back.
    struct TCase {
        const char* Caption;
        int Width;
        int Align;
        const char* Expected;
    } cases[] = {
        {"abcdefgh", 60, 1, "abcde..."},  // taRightJustify: removed at the end
        {"abcdefgh", 60, 0, "...defgh"},  // taLeftJustify: removed at the start
        {"abcdefgh", 60, 2, "abc...gh"},  // taCenter: "..." where the last character went
        {"abcd", 60, 1, "abcd"},          // fits with the margin
        {"abcdefgh", 5, 1, ""},           // nothing fits: nothing at all, not "..."
        {"", 60, 1, ""},
    };
    // The rows repeat the same caption, so the caption and alignment go into any failure message
    // to tell them apart. Traced widths: "...defgh" and "abc...gh" also come to 50 + 6 = 56, and
    // "abcd" is 40. With 5 pixels even "..." alone (6) is too wide, so the result is empty.
    for (const auto& c : cases)
        EXPECT_EQ(ShortenCaption(c.Caption, c.Width, c.Align, width), c.Expected)
            << c.Caption << " " << c.Align;
}

TEST(Label, ScaleAppliesOnlyWithoutWrapAndAutoSize) {
    TFormFixture f;
    auto* l = f.Make<Te3_Label>();
    // A new label is 120 by 16, has no AutoSize and uses the centred layout.
    EXPECT_EQ(l->Width(), 120);
    EXPECT_EQ(l->Height(), 16);
    EXPECT_FALSE(l->AutoSize());
    EXPECT_EQ(vcl::GetPropText(*l, "LabelLayout"), "tlCenter");
    // At any glyph width, 60 pixels is far narrower than this caption, so any shortening would
    // show.
    l->SetWidth(60);
    l->SetCaption("A caption far too long for sixty pixels");
    // Without Scale the caption is displayed whole even though it overflows, so shortening is off
    // by default.
    EXPECT_EQ(l->DisplayText(), l->Caption());
    // Setting Scale to "1" turns shortening on: the display text becomes shorter and ends with the
    // ellipsis.
    vcl::SetPropText(*l, "Scale", "1");
    std::string shown = l->DisplayText();
    EXPECT_LT(shown.size(), l->Caption().size());
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // Word wrap alone switches shortening off again.
    l->SetWordWrap(true);
    EXPECT_EQ(l->DisplayText(), l->Caption());
    l->SetWordWrap(false);
    // With wrap cleared, AutoSize alone also shows the caption whole, so either setting disables
    // shortening while Scale stays on.
    l->SetAutoSize(true);
    EXPECT_EQ(l->DisplayText(), l->Caption());
}

TEST(Label, SameCaptionIsNotWrittenAgain) {
    TFormFixture f;
    auto* l = f.Make<Te3_Label>();
    l->SetCaption("x");
    // CaptionWrites counts actual writes, so the second, identical SetCaption must leave it
    // unchanged.
    int writes = l->CaptionWrites();
    l->SetCaption("x");
    EXPECT_EQ(l->CaptionWrites(), writes);
    // LabelLayout and Layout are one setting under two names: a value written through one reads
    // back through the other.
    vcl::SetPropText(*l, "LabelLayout", "tlBottom");
    EXPECT_EQ(vcl::GetPropText(*l, "Layout"), "tlBottom");
}

// ---- image and bevel -------------------------------------------------------------------------

TEST(Image, DestinationRectangleTable) {
    // W and H are the picture's size and Cw and Ch the client area's; the three flags choose how
    // the picture is fitted.
    struct TCase {
        int W, H, Cw, Ch;
        bool Stretch, Proportional, Center;
        QRect Expected;
    } cases[] = {
        {50, 40, 100, 100, false, true, false, QRect(0, 0, 50, 40)},  // smaller: own size
        {200, 100, 100, 100, false, true, false, QRect(0, 0, 100, 50)},
        {200, 100, 100, 100, false, true, true, QRect(0, 25, 100, 50)},
        {100, 200, 100, 100, false, true, false, QRect(0, 0, 50, 100)},
        {50, 40, 100, 80, true, false, false, QRect(0, 0, 100, 80)},
        {50, 40, 100, 100, false, false, true, QRect(25, 30, 50, 40)},
    };
    // Traced rows: 200x100 proportional into 100x100 scales by 0.5 to 100x50, and Center moves it
    // down by (100 - 50) / 2 = 25. 100x200 gives 50x100, and a smaller 50x40 picture is not
    // enlarged. Stretch without Proportional fills 100x80. With neither flag, Center places 50x40
    // at ((100 - 50) / 2, (100 - 40) / 2) = (25, 30).
    for (const auto& c : cases)
        EXPECT_EQ(ImageDestRect(c.W, c.H, c.Cw, c.Ch, c.Stretch, c.Proportional, c.Center),
                  c.Expected)
            << c.W << "x" << c.H;
}

TEST(Image, AutoSizeTakesThePictureSize) {
    TFormFixture f;
    auto* img = f.Make<Te3_Image>();
    // A new image control is 105 wide.
    EXPECT_EQ(img->Width(), 105);
    vcl::TBitmap bmp(QPixmap(30, 20));
    // AutoSize is switched on before the picture arrives; assigning the 30 by 20 bitmap then
    // resizes the control to that size.
    img->SetAutoSize(true);
    img->SetPicture(&bmp);
    EXPECT_EQ(img->Width(), 30);
    EXPECT_EQ(img->Height(), 20);
}

TEST(Bevel, FlatByDefaultAndRepaintsOnlyOnChange) {
    TFormFixture f;
    auto* b = f.Make<Te3_Bevel>();
    // Bounds of 20 by 10 put the bottom line on row y = 9 and make x = 19 the last column to
    // check.
    b->SetBounds(0, 0, 20, 10);
    // Not 3D by default, so the bottom line renders in plain black.
    EXPECT_FALSE(b->Ctl3D());
    b->SetShape(bsBottomLine);
    // Repaints counts repaints; setting the shape the bevel already has must not add one.
    int n = b->Repaints();
    b->SetShape(bsBottomLine);
    EXPECT_EQ(b->Repaints(), n);
    QImage img = e3test::Render(*b);
    // Row 9 is black at x = 5 but not at x = 19, and the top row is not black, so only the bottom
    // edge is drawn.
    EXPECT_EQ(img.pixelColor(5, 9), QColor(0, 0, 0));
    EXPECT_NE(img.pixelColor(19, 9), QColor(0, 0, 0));  // the line ends one pixel early
    EXPECT_NE(img.pixelColor(5, 0), QColor(0, 0, 0));
}

// ---- list box, header, radio group -----------------------------------------------------------

TEST(ListBox, ColoursFollowEveryEnabledAssignment) {
    TFormFixture f;
    auto* l = f.Make<Te3_ListBox>();
    // This is the colour the list box has on creation; it is the one that comes back on
    // re-enabling.
    vcl::TColor first = l->Color();
    l->SetColor(vcl::clYellow);
    // Disabling replaces the yellow with clBtnFace.
    l->SetEnabled(false);
    EXPECT_EQ(l->Color(), vcl::clBtnFace);
    // A change to DisabledColor while disabled takes effect at once.
    vcl::SetPropText(*l, "DisabledColor", "clSilver");
    EXPECT_EQ(l->Color(), vcl::clSilver);
    // Re-enabling restores the creation colour read above, not the yellow set before disabling.
    l->SetEnabled(true);
    EXPECT_EQ(l->Color(), first);
    // "||" separates rows in the Items text, so "b||a||c" gives three items.
    vcl::SetPropText(*l, "Items", "b||a||c");
    EXPECT_EQ(l->Items().size(), 3u);
}

// Presses and double clicks on the rows: the selection (OnClick) first, then the mouse events.
TEST(ListBox, RowsRaiseTheMouseEventsAfterTheSelection) {
    TFormFixture f;
    auto* l = f.Make<Te3_ListBox>();
    l->SetBounds(10, 10, 150, 100);
    vcl::SetPropText(*l, "Items", "first||second");
    std::vector<std::string> log;
    e3test::Record(*l, "OnClick", log, "click");
    e3test::Record(*l, "OnDblClick", log, "dbl");
    // Builds a TMouseEvent method that appends tag to the log. The tag is a string literal, so the
    // captured pointer stays valid.
    auto mouse = [&log](const char* tag) {
        return vcl::MakeMethod(
            "TMouseEvent",
            vcl::TMouseEvent([&log, tag](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int,
                                         int) { log.push_back(tag); }));
    };
    l->SetEvent("OnMouseDown", "TMouseEvent", mouse("down"));
    l->SetEvent("OnMouseUp", "TMouseEvent", mouse("up"));
    // The form is shown and pending events are processed so the list widget has laid out its rows
    // before visualItemRect is read.
    f.Form->Show();
    QApplication::processEvents();
    // The control's peer is expected to be a QListWidget; events go to its viewport, which is
    // where Qt delivers row presses.
    auto* list = dynamic_cast<QListWidget*>(l->Peer());
    ASSERT_NE(list, nullptr);
    QWidget* vp = list->viewport();
    // This is the centre of the second row (index 1), in viewport coordinates.
    const QPointF p = list->visualItemRect(list->item(1)).center();
    // This is the order in which Qt delivers a double click: press, release, double-click,
    // release.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                           QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Release events carry no pressed buttons; the others carry the left button.
        QMouseEvent e(t, p, vp->mapToGlobal(p), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    // The first press selects (click) before its mouse-down. The double-click event raises only
    // dbl, with no second down or click, and each release gives up.
    EXPECT_EQ(log, (std::vector<std::string>{"click", "down", "up", "dbl", "up"}));
    EXPECT_EQ(l->ItemIndex(), 1);
    f.Form->Hide();
}

// The helper that hands a scroll area's row presses to its control (list box, memo, tree view)
// when Qt destroys the scroll area without the control (its parent window going first): once
// the destructor has run past the scroll area, the viewport still has events (a press sent from
// what goes with it, the viewport's own destruction); the helper takes the object for a scroll
// area no longer and hands nothing on. The view here is the control's in all but its own input
// handling, so that only the helper can pass the press on.
TEST(ListBox, ViewportPressesWhileTheViewIsDestroyedReachNoControl) {
    TFormFixture f;
    auto* c = f.Make<Te3_ListBox>();
    std::vector<std::string> log;
    // Logs every mouse-down that reaches the control.
    c->SetEvent(
        "OnMouseDown", "TMouseEvent",
        vcl::MakeMethod("TMouseEvent",
                        vcl::TMouseEvent([&log](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState,
                                                int, int) { log.push_back("down"); })));
    // A plain parent widget; the list widget below is not the control's own peer.
    QWidget top;
    auto* view = new QListWidget(&top);
    view->setGeometry(0, 0, 150, 100);
    // AttachBridge links the widget to the control. The next line removes the bridge's event
    // filter again, found as the direct child named "vclBridge", so the bridge forwards none of
    // the view's input.
    vcl::AttachBridge(view, c);
    view->removeEventFilter(view->findChild<QObject*>("vclBridge", Qt::FindDirectChildrenOnly));
    // This is the helper under test, the only path left from the viewport's presses to the
    // control.
    new TViewportInput(view, c);
    top.show();
    QApplication::processEvents();
    // Goes with the viewport, while the view is a plain widget being destroyed.
    struct TPressOnTheWayOut : QObject {
        explicit TPressOnTheWayOut(QWidget* vp) : QObject(vp), Viewport(vp) {}
        ~TPressOnTheWayOut() override { Press(Viewport); }
        static void Press(QWidget* vp) {
            // (5, 5) is inside the viewport of the 150 by 100 view.
            const QPointF p(5, 5);
            QMouseEvent e(QEvent::MouseButtonPress, p, vp->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        }
        QWidget* Viewport;
    };
    // With the view alive, a direct press reaches the control through the helper and logs one
    // "down".
    TPressOnTheWayOut::Press(view->viewport());
    EXPECT_EQ(log, (std::vector<std::string>{"down"}));
    log.clear();
    // Parented to the viewport, so it is deleted, and sends its press, while delete view tears the
    // viewport down.
    new TPressOnTheWayOut(view->viewport());
    delete view;
    // The press sent from inside the destruction logs nothing.
    EXPECT_TRUE(log.empty());
}

TEST(HeaderControl, SectionsCommands) {
    TFormFixture f;
    auto* h = f.Make<Te3_HeaderControl>();
    // "<|>" separates the command's fields. Only the first, "Name", becomes the section text, and
    // the new section gets a MinWidth of 150.
    vcl::SetPropText(*h, "_SectionsAdd", "Name<|>ignored");
    ASSERT_EQ(h->Sections().size(), 1u);
    EXPECT_EQ(h->Sections()[0].Text, "Name");
    EXPECT_EQ(h->Sections()[0].MinWidth, 150);
    // The command property stores nothing and reads back empty.
    EXPECT_EQ(vcl::GetPropText(*h, "_SectionsAdd"), "");
    int clicked = -1;
    h->SetEvent("OnSectionClick", "TSectionClickEvent",
                vcl::MakeMethod("TSectionClickEvent",
                                TSectionClickEvent([&](vcl::TObject*, int i) { clicked = i; })));
    // (10, 5) lies inside the first section, so index 0 is reported.
    e3test::ClickAt(*h, 10, 5);
    EXPECT_EQ(clicked, 0);
    // Any value runs the clear command.
    vcl::SetPropText(*h, "_SectionsClear", "1");
    EXPECT_TRUE(h->Sections().empty());
}

TEST(RadioGroup, ItemsStringSplitsLines) {
    TFormFixture f;
    auto* g = f.Make<Te3_RadioGroup>();
    // "||" splits the items. Reading back joins them with CRLF, one after each item including the
    // last.
    vcl::SetPropText(*g, "ItemsString", "One||Two");
    EXPECT_EQ(g->Items(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(vcl::GetPropText(*g, "ItemsString"), "One\r\nTwo\r\n");
    g->SetItemIndex(1);
    EXPECT_EQ(g->ItemIndex(), 1);
    // An index past the two items is not kept: ItemIndex becomes -1, not the previous 1.
    g->SetItemIndex(5);
    EXPECT_EQ(g->ItemIndex(), -1);
}

// ---- check box -------------------------------------------------------------------------------

TEST(CheckBox, ReadOnlyKeepsTheCheckedValueApartFromTheDisplay) {
    TFormFixture f;
    auto* c = f.Make<Te3_CheckBox>();
    // The defaults are 120 by 17; the mark rectangles checked in the next test are computed from
    // these.
    EXPECT_EQ(c->Width(), 120);
    EXPECT_EQ(c->Height(), 17);
    c->SetChecked(true);
    c->SetReadOnly(true);
    // Read-only shows a checked box as cbGrayed, while Checked still reports the value.
    EXPECT_EQ(c->State(), cbGrayed);
    EXPECT_TRUE(c->Checked());
    EXPECT_TRUE(c->ReadOnlyMarkRect().isEmpty());  // checked: the platform's grayed mark
    c->SetReadOnly(false);
    // Leaving read-only shows the value again as cbChecked.
    EXPECT_EQ(c->State(), cbChecked);
    c->SetChecked(false);
    c->SetReadOnly(true);
    c->SetChecked(true);  // the value changes, the box stays grayed
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(c->State(), cbGrayed);
}

TEST(CheckBox, ReadOnlyUncheckedBoxIgnoresClicks) {
    TFormFixture f;
    auto* c = f.Make<Te3_CheckBox>();
    std::vector<std::string> log;
    e3test::Record(*c, "OnChange", log, "change");
    e3test::Record(*c, "OnClick", log, "click");
    c->SetReadOnly(true);
    // An unchecked read-only box draws its own 10 by 10 mark at x 2 and y = 17 / 2 - 4 = 8 - 4 =
    // 4, by integer division.
    EXPECT_EQ(c->ReadOnlyMarkRect(), QRect(2, 17 / 2 - 4, 10, 10));
    // UserToggle on a read-only box changes nothing and raises neither OnClick nor OnChange.
    c->UserToggle();
    EXPECT_FALSE(c->Checked());
    EXPECT_TRUE(log.empty());
    c->SetReadOnly(false);
    c->UserToggle();
    EXPECT_TRUE(c->Checked());
    // Once editable, a toggle checks the box and raises OnClick before OnChange.
    EXPECT_EQ(log, (std::vector<std::string>{"click", "change"}));
    c->SetAlignment(0);
    c->SetVertAlignment(vaBottom);
    c->SetChecked(false);
    c->SetReadOnly(true);
    // With alignment 0 and vaBottom, the mark moves to x = 120 - 11 = 109 and y = 17 - 13 = 4.
    EXPECT_EQ(c->ReadOnlyMarkRect(), QRect(120 - 11, 17 - 13, 10, 10));
}

TEST(CheckBox, LockKeepsTheReadOnlySettingAcrossIt) {
    // Each row gives ReadOnly before locking, whether it is changed while locked, and the ReadOnly
    // expected after unlocking.
    struct TCase {
        bool ReadOnlyBefore;
        bool ChangeWhileLocked;
        bool ReadOnlyAfter;
    } cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
    for (const auto& k : cases) {
        // Each row gets a fresh form, so no state carries between rows.
        TFormFixture f;
        auto* c = f.Make<Te3_CheckBox>();
        c->SetReadOnly(k.ReadOnlyBefore);
        c->SetLockedEdit(true);
        // Locking forces ReadOnly to true whatever it was before.
        EXPECT_TRUE(c->ReadOnly());
        if (k.ChangeWhileLocked) {
            c->SetReadOnly(true);
            c->SetReadOnly(false);  // remembered, not applied while locked
            EXPECT_TRUE(c->ReadOnly());
            c->SetReadOnly(true);
        }
        c->SetLockedEdit(false);
        // Unlocking restores the value from before the lock unless it was set while locked. In
        // that case the last value set wins, which is true in the third row.
        EXPECT_EQ(c->ReadOnly(), k.ReadOnlyAfter);
    }
}

TEST(CheckBox, AmpersandsAreShownLiterally) {
    TFormFixture f;
    auto* c = f.Make<Te3_CheckBox>();
    // WindowText doubles the ampersand, which Qt shows as one literal '&' rather than a mnemonic
    // marker; Caption still reads back with the single one.
    vcl::SetPropText(*c, "Caption", "Save & close");
    EXPECT_EQ(c->WindowText(), "Save && close");
    EXPECT_EQ(vcl::GetPropText(*c, "Caption"), "Save & close");
    c->SetCaption("Plain");
    // A caption without ampersands passes through unchanged.
    EXPECT_EQ(c->WindowText(), "Plain");
}

// ---- radio button ----------------------------------------------------------------------------

TEST(RadioButton, CheckingUnchecksSiblingsOnlyAndReportsEveryChange) {
    TFormFixture f;
    auto* p = f.Make<Te3_Panel>();
    auto* other = f.Make<Te3_Panel>();
    auto* a = f.Make<Te3_RadioButton>(p);
    auto* b = f.Make<Te3_RadioButton>(p);
    auto* c = f.Make<Te3_NonCyclicRadioButton>(p);
    auto* elsewhere = f.Make<Te3_RadioButton>(other);
    // A radio button's default width is 150.
    EXPECT_EQ(a->Width(), 150);
    // elsewhere sits under another panel, so checking a afterwards leaves it checked.
    elsewhere->SetChecked(true);
    a->SetChecked(true);
    std::vector<std::string> log;
    // Records click and change for the three siblings only; elsewhere has no recorder.
    for (auto [r, n] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}}) {
        e3test::Record(*r, "OnClick", log, std::string(n) + ".click");
        e3test::Record(*r, "OnChange", log, std::string(n) + ".change");
    }
    c->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(b->Checked());
    EXPECT_TRUE(elsewhere->Checked());
    // Checking c raises c's click and change, then unchecking a raises a's click and change, then
    // c's click comes again. b was already unchecked and raises nothing.
    EXPECT_EQ(log,
              (std::vector<std::string>{"c.click", "c.change", "a.click", "a.change", "c.click"}));
    // TabStop follows the checked state: the checked c takes it and a loses it.
    EXPECT_TRUE(c->TabStop());
    EXPECT_FALSE(a->TabStop());
    log.clear();
    c->SetChecked(false);
    // Unchecking c raises only its own click and change and checks no sibling.
    EXPECT_EQ(log, (std::vector<std::string>{"c.click", "c.change"}));
    EXPECT_FALSE(a->Checked());
}

TEST(RadioButton, ClickOnThePlatformButtonChecksIt) {
    TFormFixture f;
    auto* a = f.Make<Te3_RadioButton>();
    auto* b = f.Make<Te3_RadioButton>();
    // b is moved to top 30. ClickAt takes (5, 8) in b's own coordinates.
    b->SetTop(30);
    a->SetChecked(true);
    e3test::ClickAt(*b, 5, 8);
    // A click on the platform button checks b and unchecks a, its sibling on the same form.
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
}
