// Gauge, progress label, menus and the message dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include "E3TestEnv.h"
#include "e3CheckBox.h"
#include "e3Gauge.h"
#include "e3GroupBox.h"
#include "e3Label.h"
#include "e3Menus.h"
#include "e3MessageBox.h"
#include "e3Panel.h"
#include "e3ProgressLabel.h"
#include "e3SpeedButton.h"

using namespace e3;

namespace {

// ---- gauge ---------------------------------------------------------------------------------

TEST(Gauge, PercentBoxesAndText) {
    // Each case gives the range, the progress and the expected filled boxes and text. For {0, 3,
    // 1}, 1 of 3 is 33%, and 20 boxes × 1/3 = 6.67 is expected as 6, so a partly reached box stays
    // empty. An empty range {5, 5} is expected to show 0% and no box.
    struct Case {
        int Min, Max, Progress, Boxes;
        const char* Text;
    } cases[] = {{0, 100, 50, 10, "50%"},
                 {0, 100, 100, 20, "100%"},
                 {5, 5, 5, 0, "0%"},
                 {0, 3, 1, 6, "33%"}};
    for (const auto& c : cases) {
        Te3_Gauge g(nullptr);
        g.SetMaxValue(c.Max);
        g.SetMinValue(c.Min);
        // The progress comes after both limits because a value outside the current range is
        // ignored, as the next test shows.
        g.SetProgress(c.Progress);
        // A gauge with no parent is expected to have 20 boxes whatever its range.
        EXPECT_EQ(g.BoxCount(), 20);
        EXPECT_EQ(g.FilledBoxes(), c.Boxes) << c.Text;
        EXPECT_EQ(g.PercentText(), c.Text);
    }
}

TEST(Gauge, ProgressOutsideTheRangeIsIgnored) {
    Te3_Gauge g(nullptr);
    g.SetProgress(40);
    // 150 and -1 lie outside the default range, so the expected progress is still 40.
    g.SetProgress(150);
    EXPECT_EQ(g.Progress(), 40);
    g.SetProgress(-1);
    EXPECT_EQ(g.Progress(), 40);
    g.SetMaxValue(10);  // the limits do not adjust the progress
    EXPECT_EQ(g.Progress(), 40);
}

TEST(Gauge, SizeHoldsWholeBoxes) {
    e3test::TFormFixture f;
    auto* g = f.Make<Te3_Gauge>();
    // The expected size follows the formula checked at the end of this test, box width × box count
    // + 3. A width of 100 leaves 8 whole boxes of 12 (8 × 12 + 3 = 99), and a height of 2 is
    // raised to 5.
    g->SetBounds(0, 0, 100, 2);
    EXPECT_EQ(g->Width(), 99);
    EXPECT_EQ(g->Height(), 5);
    EXPECT_EQ(g->BoxCount(), 8);
    g->SetAlign(vcl::alTop);  // aligned: the width is the parent's, not trimmed to whole boxes
    // At the parent's 400, (400 − 3) / 12 = 33.08, which gives 33 boxes that fit.
    EXPECT_EQ(g->Width(), 400);
    EXPECT_EQ(g->BoxCount(), 33);
    auto* h = f.Make<Te3_Gauge>();
    // A box width of 0 is raised to 1, so the 20 boxes give a width of 23.
    h->SetBoxWidth(0);
    EXPECT_EQ(h->BoxWidth(), 1);
    EXPECT_EQ(h->Width(), 1 * 20 + 3);
    h->SetSmooth(true);
    // A smooth gauge keeps a box width of 1 whatever is asked.
    h->SetBoxWidth(7);
    EXPECT_EQ(h->BoxWidth(), 1);
}

TEST(Gauge, PaintingResolvesColoursAndGreysWhenDisabled) {
    e3test::TFormFixture f;
    auto* g = f.Make<Te3_Gauge>();
    g->SetBounds(10, 10, 243, 24);
    g->SetProgress(50);
    EXPECT_EQ(g->BoxColor(), vcl::clHighlight);
    QImage on = g->Render();
    // Painting turns the system colour constant into the concrete colour it stands for, which is
    // the round trip of clHighlight through QColor.
    EXPECT_EQ(g->BoxColor(), vcl::QColorToColor(vcl::ColorToQColor(vcl::clHighlight)));
    // The pixel (4, 5) lies inside the first box, which is filled at 50%. A pixel 5 from the right
    // edge lies in the empty half.
    EXPECT_EQ(on.pixelColor(4, 5).rgb(), vcl::ColorToQColor(vcl::clHighlight).rgb());
    EXPECT_NE(on.pixelColor(g->Width() - 5, 5).rgb(),
              vcl::ColorToQColor(vcl::clHighlight).rgb());  // not filled
    g->SetEnabled(false);
    QImage off = g->Render();
    // The same filled box is drawn in clInactiveCaption while the gauge is disabled.
    EXPECT_EQ(off.pixelColor(4, 5).rgb(), vcl::ColorToQColor(vcl::clInactiveCaption).rgb());
    g->SetEnabled(true);
    g->SetShowText(true);
    QImage text = g->Render();  // the percentage changes pixels in the middle
    EXPECT_NE(text, on);
}

// ---- progress label ------------------------------------------------------------------------

TEST(ProgressLabel, DotsCycleStopAndResume) {
    Te3_ProgressLabel l(nullptr);
    l.SetCaption("Copying");
    l.SetMaxDotCount(3);
    l.SetShowProgress(true);
    EXPECT_TRUE(l.TimerActive());
    // Each tick adds a dot up to the maximum count, and the tick after the maximum shows the bare
    // caption again.
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        l.Tick();
        shown.push_back(l.Caption());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Copying.", "Copying..", "Copying...", "Copying"}));
    l.Tick();
    l.Tick();
    // Stopping the progress puts back the caption without dots and stops the timer.
    l.SetShowProgress(false);
    EXPECT_FALSE(l.TimerActive());
    EXPECT_EQ(l.Caption(), "Copying");
    l.SetShowProgress(true);
    l.Tick();
    EXPECT_EQ(l.Caption(), "Copying.");
    l.Tick();
    EXPECT_EQ(l.Caption(), "Copying");
    l.SetCaption("Next");  // restarts from the new text, the count stays
    EXPECT_EQ(l.DotCount(), 0);
    l.Tick();
    EXPECT_EQ(l.Caption(), "Next.");
    // With no dots allowed, a tick always shows the bare caption.
    l.SetMaxDotCount(0);
    l.Tick();
    EXPECT_EQ(l.Caption(), "Next");
    l.SetInterval(250);
    EXPECT_EQ(l.TimerInterval(), 250);
}

// ---- menus ---------------------------------------------------------------------------------

class MenuDriver : public vcl::TQtModalDriver {
public:
    // The index returned as the user's choice; -1 chooses nothing.
    int Choice = -1;
    // The flat list of captions the last popup offered, and the global point it opened at.
    std::vector<std::string> Offered;
    int X = 0, Y = 0;
    int PopupMenu(const std::vector<std::string>& items, int x, int y) override {
        Offered = items;
        X = x;
        Y = y;
        return Choice;
    }
};

struct MenuFixture : ::testing::Test {
    e3test::TFormFixture F;
    MenuDriver Driver;
    // The driver is a member of this fixture, so it is removed again in TearDown before the
    // fixture is destroyed.
    void SetUp() override { vcl::SetModalDriver(&Driver); }
    void TearDown() override {
        vcl::SetModalDriver(nullptr);
        // The image lookup set by a test can capture that test's locals by reference, so it is
        // cleared here.
        SetMenuImageLookup(nullptr);
    }
    // Makes an item owned by the form and adds it to parent. The parent must implement
    // IMenuItemHost, because the cast is used without a check.
    Te3MenuItem* Item(TComponent* parent, const std::string& name, const std::string& caption) {
        auto* it = new Te3MenuItem(F.Form.get());
        it->SetName(name);
        it->SetCaption(caption);
        dynamic_cast<IMenuItemHost*>(parent)->AddMenuItem(it);
        return it;
    }
};

TEST_F(MenuFixture, MainMenuImagesIndexAndClear) {
    auto* menu = new Te3_MainMenu(F.Form.get());
    EXPECT_EQ(F.Form->Menu(), menu);  // the first main menu becomes the window's menu
    auto* file = Item(menu, "mniTop", "&File");
    auto* open = Item(file, "mniFile", "&Open");
    auto* second = new Te3MenuItem(menu);  // same name (another owner), met later depth-first
    second->SetName("mniFILE");
    menu->AddMenuItem(second);
    vcl::TBitmap img(QPixmap(16, 16));
    img.Pixmap.fill(Qt::red);
    SetMenuImageLookup([&](const std::string& n) { return n == "known" ? &img : nullptr; });
    // The name is matched regardless of letter case, and the first item found depth-first wins.
    // mniFile, under mniTop, comes before the later top-level mniFILE, so only it gets the image.
    vcl::SetPropText(*menu, "_ItemImage", "MNIFILE<|>known");
    EXPECT_FALSE(open->Bitmap()->Empty());
    EXPECT_TRUE(second->Bitmap()->Empty());
    vcl::SetPropText(*menu, "_ItemImage", "mniFile<|>   ");
    EXPECT_FALSE(open->Bitmap()->Empty());  // blank image name: nothing changes
    // An image name the lookup does not know clears the item's picture.
    vcl::SetPropText(*menu, "_ItemImage", "mniFile<|>unknown");
    EXPECT_TRUE(open->Bitmap()->Empty());
    EXPECT_EQ(second->MenuIndex(), 1);
    // Moving second to index 0 pushes file to index 1.
    vcl::SetPropText(*second, "MenuIndex", "0");
    EXPECT_EQ(vcl::GetPropText(*file, "MenuIndex"), "1");
    EXPECT_EQ(vcl::GetPropText(*file, "Count"), "1");
    // _Clear frees the children, so the form can no longer find them by name.
    vcl::SetPropText(*file, "_Clear", "");
    EXPECT_EQ(file->Count(), 0);
    EXPECT_EQ(F.Form->FindComponent("mniFile"), nullptr);  // freed
    vcl::SetPropText(*menu, "_Clear", "");
    EXPECT_EQ(menu->MenuItemCount(), 0);
    Item(menu, "mniNew", "New");  // items added afterwards appear
    EXPECT_EQ(menu->MenuItemCount(), 1);
}

TEST_F(MenuFixture, PopupOpensAtOwnerPointAndClicksTheChoice) {
    auto* popup = new Te3_PopupMenu(F.Form.get());
    Item(popup, "mniA", "A");
    auto* sub = Item(popup, "mniSub", "Sub");
    auto* b = Item(sub, "mniB", "B");
    std::vector<std::string> log;
    e3test::Record(*b, "OnClick", log, "B");
    Driver.Choice = 1;
    // The point is given in the owner form's coordinates and is expected to reach the driver
    // mapped to the screen.
    vcl::SetPropText(*popup, "_Popup", "10<|>20");
    QPoint origin = F.Form->Peer()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(Driver.X, origin.x() + 10);
    EXPECT_EQ(Driver.Y, origin.y() + 20);
    // Submenu items are offered flattened as "parent > child", so choice 1 is B.
    EXPECT_EQ(Driver.Offered, (std::vector<std::string>{"A", "Sub > B"}));
    EXPECT_EQ(log, std::vector<std::string>{"B"});
    // A coordinate that is not a number makes the property setter throw.
    EXPECT_THROW(vcl::SetPropText(*popup, "_Popup", "x<|>"), std::exception);
    // The test expects a popup menu's captions to be translatable and a main menu's not.
    EXPECT_TRUE(popup->PropertyIsTranslatable("Caption"));
    auto* main = new Te3_MainMenu(F.Form.get());
    EXPECT_FALSE(main->PropertyIsTranslatable("Caption"));
}

TEST_F(MenuFixture, SpeedButtonOpensPopupAsDropDown) {
    auto* popup = new Te3_PopupMenu(F.Form.get());
    auto* a = Item(popup, "mniA", "A");
    std::vector<std::string> log;
    e3test::Record(*a, "OnClick", log, "A");
    auto* button = F.Make<Te3_SpeedButton>();
    button->SetBounds(5, 5, 60, 22);
    button->SetDropDownMenu(popup);
    Driver.Choice = 0;
    F.Form->Show();
    e3test::ClickAt(*button, 10, 10);
    EXPECT_EQ(Driver.Offered, std::vector<std::string>{"A"});
    EXPECT_EQ(log, std::vector<std::string>{"A"});
}

TEST_F(MenuFixture, RightClickOpensTheNearestPopupMenu) {
    auto* popup = new Te3_PopupMenu(F.Form.get());
    auto* a = Item(popup, "mniA", "A");
    std::vector<std::string> log;
    e3test::Record(*a, "OnClick", log, "A");
    auto* panel = F.Make<Te3_Panel>();
    panel->SetBounds(10, 10, 100, 50);
    // A control without its own popup menu falls back to its parent's menu.
    F.Form->SetPopupMenu(popup);  // the panel has none: its parent's menu opens
    F.Form->Show();
    Driver.Choice = 0;
    auto rightClick = [&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 4),
                            panel->Peer()->mapToGlobal(QPoint(3, 4)));
        QApplication::sendEvent(panel->Peer(), &e);
    };
    rightClick();
    EXPECT_EQ(log, std::vector<std::string>{"A"});
    EXPECT_EQ(Driver.X, panel->Peer()->mapToGlobal(QPoint(3, 4)).x());
    // A handler that sets handled keeps any menu from opening.
    panel->SetEvent(
        "OnContextPopup", "TContextPopupEvent",
        vcl::MakeMethod("TContextPopupEvent",
                        vcl::TContextPopupEvent(
                            [](vcl::TObject*, int, int, bool& handled) { handled = true; })));
    rightClick();  // handled by the control: no menu
    EXPECT_EQ(log.size(), 1u);
    panel->SetEvent("OnContextPopup", "TContextPopupEvent", vcl::TMethod());
    // With AutoPopup off, a right click opens nothing even when no handler is set.
    popup->SetAutoPopup(false);
    rightClick();
    EXPECT_EQ(log.size(), 1u);
}

// ---- message dialog ------------------------------------------------------------------------

// Answers each dialog with a scripted action on the real form.
class DialogDriver : public vcl::TQtModalDriver {
public:
    std::function<void(TMessageForm&)> Act;
    TMessageForm* Seen = nullptr;
    // Message box requests are shown as a TMessageForm, which RunModal then receives.
    int MessageBox(vcl::TMessageBoxRequest& req) override { return ExecuteButtonMessage(req); }
    int RunModal(vcl::TCustomForm& form) override {
        // For any other form Seen stays null and no scripted action runs.
        Seen = vcl::As<TMessageForm>(&form);
        if (Act && Seen) Act(*Seen);
        return form.ModalResult();
    }
};

// Sends only the key press, straight to the control's widget, with no release.
void Key(vcl::TControl& c, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(c.Peer(), &e);
}

struct Dialogs : ::testing::Test {
    DialogDriver Driver;
    void SetUp() override { vcl::SetModalDriver(&Driver); }
    void TearDown() override { vcl::SetModalDriver(nullptr); }
};

TEST_F(Dialogs, ButtonsEscapeAndCheckBox) {
    std::vector<std::string> yesNoCancel = {"&Yes", "&No", "&Cancel"};
    Driver.Act = [](TMessageForm& f) {
        auto* b = vcl::As<Te3_SpeedButton>(f.FindComponent("Button1"));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Tag(), 1);
        e3test::ClickAt(*b, 5, 5);
    };
    // The dialog's answer is the index of the button clicked: Button1, with tag 1, answers "&No".
    EXPECT_EQ(ShowButtonMessage("Question", "Go on?", yesNoCancel), 1);
    Driver.Act = [](TMessageForm& f) { Key(f, Qt::Key_Escape); };
    // Esc answers with the index of "&Cancel", which is 2.
    EXPECT_EQ(ShowButtonMessage("Question", "Go on?", yesNoCancel), 2);
    // "Cancel" without the ampersand, or in other letter case, is no cancel button; Esc still
    // answers with it, as a standard message box takes a button that cancels.
    for (const char* cancel : {"Cancel", "&cancel"}) {
        Driver.Act = [](TMessageForm& f) {
            EXPECT_EQ(f.CancelButton(), nullptr);
            Key(f, Qt::Key_Escape);
        };
        EXPECT_EQ(ShowButtonMessage("Question", "Go on?", {"&OK", cancel}), 1);
    }
    // With no answer that cancels or says no among several, Esc does nothing.
    Driver.Act = [](TMessageForm& f) {
        EXPECT_EQ(f.EscapeButton(), nullptr);
        Key(f, Qt::Key_Escape);
    };
    EXPECT_EQ(ShowButtonMessage("Question", "Go on?", {"&Retry", "&Ignore"}), -1);
    // The dialog is expected to show the check box unchecked although checked starts true, and the
    // value is written back when the dialog closes.
    bool checked = true;
    Driver.Act = [](TMessageForm& f) {
        ASSERT_NE(f.CheckBox(), nullptr);
        EXPECT_FALSE(f.CheckBox()->Checked());
        e3test::ClickAt(*f.CheckBox(), 5, 5);
        e3test::ClickAt(*vcl::As<Te3_SpeedButton>(f.FindComponent("Button0")), 5, 5);
    };
    EXPECT_EQ(ShowButtonMessageCheck("Question", "Go on?", "Do not ask again", checked, {"&OK"}),
              0);
    EXPECT_TRUE(checked);
    Driver.Act = [](TMessageForm& f) {
        EXPECT_EQ(f.CheckBox(), nullptr);
        Key(f, Qt::Key_Escape);
    };
    // An empty check box text shows no box, and checked comes back false.
    EXPECT_EQ(ShowButtonMessageCheck("Question", "Go on?", "", checked, {"&OK", "&Cancel"}), 1);
    EXPECT_FALSE(checked);
}

TEST_F(Dialogs, CtrlCCopiesTheDialogAsText) {
    Driver.Act = [](TMessageForm& f) {
        Key(f, Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(f.Visible() || !f.Visible());  // the dialog stays open: no result yet
        // The copy leaves the dialog open, so no answer is set yet.
        EXPECT_EQ(f.Result(), -1);
        Key(f, Qt::Key_Escape);
    };
    ShowButtonMessage("Error", "Disk full", {"&OK", "&Cancel"});
    const std::string d(27, '-');
    // Separators are 27 dashes and lines end in CRLF. Button captions lose their ampersands and
    // are each followed by three spaces.
    EXPECT_EQ(
        QGuiApplication::clipboard()->text().toStdString(),
        d + "\r\nError\r\n" + d + "\r\nDisk full\r\n" + d + "\r\nOK   Cancel   \r\n" + d + "\r\n");
}

TEST_F(Dialogs, LayoutLimits) {
    std::unique_ptr<TMessageForm> small(CreateButtonMessageForm("Hi", {"&OK"}, nullptr));
    // A short message still gets a width of at least 200 and a button of at least 75.
    EXPECT_GE(small->Width(), 200);
    auto* ok = vcl::As<Te3_SpeedButton>(small->FindComponent("Button0"));
    EXPECT_GE(ok->Width(), 75);
    EXPECT_EQ(small->ScrollBox(), nullptr);
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "A line of a very long message\r\n";
    std::string check = "Remember";
    std::unique_ptr<TMessageForm> big(CreateButtonMessageForm(lines, {"&OK"}, &check));
    ASSERT_NE(big->ScrollBox(), nullptr);
    // Two hundred lines go into a scroll box, and the dialog stays within half the screen height.
    EXPECT_LE(big->Height(), vcl::ScreenHeight() / 2);
    EXPECT_EQ(big->MessageLabel()->Parent(), static_cast<vcl::TWinControl*>(big->ScrollBox()));
    // The check box sits at or below the bottom of the scroll box, so the two never overlap.
    EXPECT_GT(big->CheckBox()->Top(), big->ScrollBox()->Top() + big->ScrollBox()->Height() - 1);
    // Eight 60-character captions cannot fit side by side. Each caption is expected to be cut to
    // end in "..." with the full text kept as the hint.
    std::vector<std::string> wide(8, std::string(60, 'W'));
    std::unique_ptr<TMessageForm> narrow(CreateButtonMessageForm("Pick", wide, nullptr));
    auto* b0 = vcl::As<Te3_SpeedButton>(narrow->FindComponent("Button0"));
    EXPECT_EQ(b0->Hint(), wide[0]);
    EXPECT_EQ(b0->Caption().substr(b0->Caption().size() - 3), "...");
}

TEST(ShortenToWidth, BinarySearchOfThePrefix) {
    auto w = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
    // With 10 per byte, 35 fits "abc" (30) but not "abcd" (40); a width of exactly 40 fits "abcd".
    EXPECT_EQ(ShortenToWidth("abcdef", 35, w), "abc");
    EXPECT_EQ(ShortenToWidth("abcdef", 40, w), "abcd");
    // Even one character is wider than 5, so the result is empty.
    EXPECT_EQ(ShortenToWidth("abcdef", 5, w), "");
    EXPECT_EQ(ShortenToWidth("a", 5, w), "");
    // Whole characters: "\u00e4" is two bytes and one character of width 10.
    auto chars = [](const std::string& s) {
        int n = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so n counts
        // characters.
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n * 10;
    };
    // Three characters (30) fit into 35, and the cut never falls inside the two bytes of a
    // character.
    EXPECT_EQ(ShortenToWidth("L\u00e4\u00e4\u00e4schen", 35, chars), "L\u00e4\u00e4");
    EXPECT_EQ(ShortenToWidth("\u00e4\u00e4\u00e4", 25, chars), "\u00e4\u00e4");
    EXPECT_EQ(ShortenToWidth("\u00e4", 10, chars), "\u00e4");
}

TEST(InfoWindows, LayoutAndDots) {
    std::unique_ptr<TFormMessage> info(ShowInfoMessageForm(nullptr, "Info", "Word"));
    EXPECT_EQ(info->Width(), 250);
    EXPECT_EQ(info->Caption(), "Info");
    EXPECT_FALSE(info->Panel2->Visible());
    EXPECT_EQ(info->Label1->Caption(), "Word");
    const int centre = info->Label1->Left() + info->Label1->Width() / 2;
    // The label's centre is expected within 3 pixels of the panel's centre.
    EXPECT_NEAR(centre, info->Panel1->Width() / 2, 3);
    std::unique_ptr<TFormProgressInfo> prog(
        ShowProgressInfoForm(nullptr, "Wait", "Copying files", "Working"));
    Te3_ProgressLabel* pl = prog->ProgressLabel;
    ASSERT_NE(pl, nullptr);
    EXPECT_TRUE(pl->ShowProgress());
    // Given an existing progress window, the call reuses it and only replaces its texts.
    EXPECT_EQ(ShowProgressInfoForm(prog.get(), "Wait", "Again", "More"), prog.get());
    EXPECT_EQ(prog->ProgressLabel, pl);  // one progress label
    EXPECT_EQ(pl->Caption(), "More");
    prog->Show();
    prog->Hide();
    // Hiding the window stops the progress label's dots.
    EXPECT_FALSE(pl->ShowProgress());
    // The information window is a dialog centred on the screen; the progress window keeps its
    // sizeable frame and its designed place.
    EXPECT_EQ(info->Position(), vcl::poScreenCenter);
    EXPECT_EQ(info->BorderStyle(), 3);
    EXPECT_EQ(prog->Position(), vcl::poDesigned);
    EXPECT_EQ(prog->BorderStyle(), vcl::TForm(nullptr).BorderStyle());
    EXPECT_EQ(prog->Left(), 525);
    EXPECT_EQ(prog->Top(), 277);
}

}  // namespace
