// The keyboard: the tab order of a window follows its controls' TabOrder through nested
// panels, a window opens in its active control, the navigation bar is one stop of the tab
// order whose arrow keys turn its pages, Space presses the focused button, and a grid moves its
// current cell with the keys and opens its popup menu there with the context-menu key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "E3TestEnv.h"
#include "e3CheckBox.h"
#include "e3DLDrawGrid.h"
#include "e3Edit.h"
#include "e3Menus.h"
#include "e3NavigationBar.h"
#include "e3Panel.h"
#include "e3SpeedButton.h"
#include "vclPeer.h"

using namespace e3;
using e3test::TFormFixture;

namespace {

std::string FocusedName() {
    vcl::TControl* c = vcl::NearestControl(QApplication::focusWidget());
    return c ? c->Name() : std::string("<none>");
}

void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w,
                          &release);
    QApplication::processEvents();
}

template <class C>
C* Named(TFormFixture& f, const char* name, vcl::TWinControl* parent, int left, int top) {
    auto* c = f.Make<C>(parent);
    c->SetName(name);
    c->SetBounds(left, top, 80, 24);
    return c;
}

// Two panels, each with two edits, made in the order opposite to their tab order.
struct TabOrderTest : ::testing::Test {
    TFormFixture F;
    void SetUp() override {
        auto* lower = Named<Te3_Panel>(F, "pnlLower", nullptr, 0, 150);
        auto* upper = Named<Te3_Panel>(F, "pnlUpper", nullptr, 0, 0);
        lower->SetBounds(0, 150, 400, 100);
        upper->SetBounds(0, 0, 400, 100);
        auto* d = Named<Te3_Edit>(F, "edtD", lower, 100, 10);
        auto* c = Named<Te3_Edit>(F, "edtC", lower, 10, 10);
        auto* b = Named<Te3_Edit>(F, "edtB", upper, 100, 10);
        auto* a = Named<Te3_Edit>(F, "edtA", upper, 10, 10);
        upper->SetTabOrder(0);
        lower->SetTabOrder(1);
        a->SetTabOrder(0);
        b->SetTabOrder(1);
        c->SetTabOrder(0);
        d->SetTabOrder(1);
        auto* skipped = Named<Te3_Edit>(F, "edtSkipped", upper, 200, 10);
        skipped->SetTabStop(false);
        auto* hidden = Named<Te3_Edit>(F, "edtHidden", lower, 200, 10);
        hidden->SetVisible(false);
    }
};

}  // namespace

TEST_F(TabOrderTest, TabAndShiftTabFollowTheTabOrderThroughNestedPanels) {
    F.Form->Show();
    QApplication::processEvents();
    // The window opens in the first control of its tab order.
    EXPECT_EQ(FocusedName(), "edtA");
    std::vector<std::string> forward;
    for (int i = 0; i < 5; ++i) {
        Key(Qt::Key_Tab);
        forward.push_back(FocusedName());
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"edtB", "edtC", "edtD", "edtA", "edtB"}));
    std::vector<std::string> back;
    for (int i = 0; i < 3; ++i) {
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        back.push_back(FocusedName());
    }
    EXPECT_EQ(back, (std::vector<std::string>{"edtA", "edtD", "edtC"}));
    F.Form->Hide();
}

TEST_F(TabOrderTest, AWindowOpensInItsActiveControl) {
    F.Form->SetActiveControl(vcl::As<vcl::TWinControl>(F.Form->FindComponent("edtC")));
    F.Form->Show();
    QApplication::processEvents();
    EXPECT_EQ(FocusedName(), "edtC");
    F.Form->Hide();
}

TEST_F(TabOrderTest, FindNextControlSkipsWhatCannotTakeTheFocus) {
    F.Form->Show();
    auto* d = vcl::As<vcl::TWinControl>(F.Form->FindComponent("edtD"));
    auto* a = vcl::As<vcl::TWinControl>(F.Form->FindComponent("edtA"));
    EXPECT_EQ(F.Form->FindNextControl(d, true), a);
    EXPECT_EQ(F.Form->FindNextControl(a, false), d);
    EXPECT_EQ(F.Form->FindNextControl(nullptr, false), d);
    vcl::As<vcl::TControl>(F.Form->FindComponent("pnlLower"))->SetEnabled(false);
    EXPECT_EQ(F.Form->FindNextControl(a, true)->Name(), "edtB");
    EXPECT_EQ(F.Form->FindNextControl(vcl::As<vcl::TWinControl>(F.Form->FindComponent("edtB")),
                                      true),
              a);
    F.Form->Hide();
}

// A form placed into a panel of another window (as a page's embedded list is) takes the focus
// with its active control only from inside itself: the window's focus elsewhere stays.
TEST(EmbeddedFormKeys, AnActiveControlSetInsideAnotherWindowLeavesItsFocusAlone) {
    TFormFixture f;
    auto* outer = Named<Te3_Edit>(f, "edtOuter", nullptr, 10, 10);
    auto* panel = Named<Te3_Panel>(f, "pnlHost", nullptr, 0, 50);
    panel->SetBounds(0, 50, 400, 200);
    auto inner = std::make_unique<vcl::TForm>(nullptr);
    inner->SetName("frmInner");
    inner->SetParent(panel);
    inner->SetBounds(0, 0, 300, 100);
    auto* first = Named<Te3_Edit>(f, "edtFirst", inner.get(), 10, 10);
    auto* second = Named<Te3_Edit>(f, "edtSecond", inner.get(), 100, 10);
    inner->SetVisible(true);
    f.Form->Show();
    outer->SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(FocusedName(), "edtOuter");
    inner->SetActiveControl(first);
    EXPECT_EQ(FocusedName(), "edtOuter");
    // Tab goes on from there in the window's order, into the placed form.
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), "edtFirst");
    inner->SetActiveControl(second);
    EXPECT_EQ(FocusedName(), "edtSecond");
    f.Form->Hide();
    inner.reset();
}

// The bar: one stop between two buttons; the arrows, Home and End choose its pages (each
// raising the page event once), and stop at the ends.
TEST(NavigationBarKeys, TheBarIsOneTabStopAndItsArrowsTurnThePages) {
    TFormFixture f;
    auto* before = Named<Te3_SpeedButton>(f, "spbBefore", nullptr, 0, 50);
    auto* bar = Named<Te3_NavigationBar>(f, "nvbMain", nullptr, 0, 0);
    bar->SetBounds(0, 0, 600, 24);
    auto* after = Named<Te3_SpeedButton>(f, "spbAfter", nullptr, 100, 50);
    before->SetTabOrder(0);
    bar->SetTabOrder(1);
    after->SetTabOrder(2);
    for (const char* c : {"Servers", "Backup", "Export"})
        vcl::SetPropText(*bar, "_AddButton", std::string(c) + "<|>1");
    std::vector<int> raised;
    bar->SetEvent("OnClickLookBar", "TClickLookBarEvent",
                  vcl::MakeMethod("TClickLookBarEvent",
                                  TClickLookBarEvent([&raised](vcl::TObject*, int b, int) {
                                      raised.push_back(b);
                                  })));
    f.Form->Show();
    QApplication::processEvents();
    ASSERT_EQ(FocusedName(), "spbBefore");
    Key(Qt::Key_Tab);
    ASSERT_EQ(FocusedName(), "nvbMain");
    EXPECT_TRUE(bar->HasKeyboardFocus());
    auto* frame = bar->Peer()->findChild<QWidget*>("e3FocusFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(bar->GetItem(0)->MainButton()->Peer()->geometry().contains(frame->geometry()));

    Key(Qt::Key_Right);
    EXPECT_EQ(bar->CurrentGroup(), 1);
    EXPECT_TRUE(bar->GetItem(1)->MainButton()->Down());
    EXPECT_TRUE(bar->GetItem(1)->MainButton()->Peer()->geometry().contains(frame->geometry()));
    Key(Qt::Key_End);
    EXPECT_EQ(bar->CurrentGroup(), 2);
    Key(Qt::Key_Right);  // the last page stays
    EXPECT_EQ(bar->CurrentGroup(), 2);
    Key(Qt::Key_Up);
    EXPECT_EQ(bar->CurrentGroup(), 1);
    Key(Qt::Key_Home);
    EXPECT_EQ(bar->CurrentGroup(), 0);
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(bar->CurrentGroup(), 1);
    EXPECT_EQ(raised, (std::vector<int>{1, 2, 1, 0, 1}));
    EXPECT_EQ(FocusedName(), "nvbMain");

    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), "spbAfter");
    EXPECT_FALSE(frame->isVisible());
    f.Form->Hide();
}

// ---- Space on buttons ---------------------------------------------------------------------------

namespace {

// A window that previews its keys (as the tool's windows do) and logs the keys its own key
// events saw, with a speed button, a check box and an edit.
struct SpaceTest : ::testing::Test {
    TFormFixture F;
    std::vector<std::string> FormKeys;
    std::vector<std::string> Log;
    Te3_SpeedButton* Button = nullptr;
    Te3_CheckBox* Check = nullptr;
    Te3_Edit* Edit = nullptr;
    void SetUp() override {
        F.Form->SetKeyPreview(true);
        for (const char* ev : {"OnKeyDown", "OnKeyUp"})
            F.Form->SetEvent(ev, "TKeyEvent",
                             vcl::MakeMethod("TKeyEvent",
                                             vcl::TKeyEvent([this, ev](vcl::TObject*, uint16_t& k,
                                                                       vcl::TShiftState) {
                                                 if (k == vcl::VK_SPACE)
                                                     FormKeys.push_back(ev);
                                             })));
        Button = Named<Te3_SpeedButton>(F, "spbGo", nullptr, 10, 10);
        Check = Named<Te3_CheckBox>(F, "chbOn", nullptr, 10, 50);
        Edit = Named<Te3_Edit>(F, "edtText", nullptr, 10, 90);
        e3test::Record(*Button, "OnClick", Log, "click");
        F.Form->Show();
        QApplication::processEvents();
    }
    void TearDown() override { F.Form->Hide(); }
};

void Send(QEvent::Type type, int key, bool autoRepeat = false) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(),
                autoRepeat);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
}

}  // namespace

// Space goes down: the button shows pressed and nothing happens yet; a held key's repeats press
// nothing; let go, the button is pressed once. The window's key events never see that Space.
TEST_F(SpaceTest, SpacePressesAFocusedSpeedButtonWhenLetGo) {
    Button->SetFocus();
    ASSERT_EQ(FocusedName(), "spbGo");
    Send(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(Button->State(), gbsDown);
    EXPECT_TRUE(Log.empty());
    Send(QEvent::KeyRelease, Qt::Key_Space, true);
    Send(QEvent::KeyPress, Qt::Key_Space, true);
    EXPECT_TRUE(Log.empty());
    Send(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(Log, std::vector<std::string>{"click"});
    EXPECT_EQ(Button->State(), gbsUp);
    EXPECT_EQ(FocusedName(), "spbGo");
    // A Space held while the focus leaves presses nothing.
    Send(QEvent::KeyPress, Qt::Key_Space);
    Key(Qt::Key_Tab);
    Send(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(Log, std::vector<std::string>{"click"});
    EXPECT_EQ(Button->State(), gbsUp);
    EXPECT_TRUE(FormKeys.empty()) << FormKeys.front();
}

// Space toggles a focused check box (Qt's own button), and the window does not see it; in a
// field Space is the window's key as every other key.
TEST_F(SpaceTest, SpaceTogglesACheckBoxAndAFieldLeavesItToTheWindow) {
    Check->SetFocus();
    ASSERT_EQ(FocusedName(), "chbOn");
    ASSERT_FALSE(Check->Checked());
    Key(Qt::Key_Space);
    EXPECT_TRUE(Check->Checked());
    Key(Qt::Key_Space);
    EXPECT_FALSE(Check->Checked());
    EXPECT_TRUE(FormKeys.empty());
    Edit->SetFocus();
    Key(Qt::Key_Space);
    EXPECT_EQ(FormKeys, (std::vector<std::string>{"OnKeyDown", "OnKeyUp"}));
    EXPECT_TRUE(Log.empty());
}

// A group of choices: only the checked radio button is a stop of the tab order; the arrows move
// round the group, checking the button they reach.
TEST(RadioKeys, TheArrowsMoveRoundTheGroupAndCheck) {
    TFormFixture f;
    auto* before = Named<Te3_Edit>(f, "edtBefore", nullptr, 10, 10);
    auto* panel = Named<Te3_Panel>(f, "pnlChoices", nullptr, 0, 50);
    panel->SetBounds(0, 50, 300, 120);
    std::vector<Te3_RadioButton*> radios;
    for (const char* name : {"rbnA", "rbnB", "rbnC"}) {
        radios.push_back(Named<Te3_RadioButton>(f, name, panel, 10,
                                                10 + 30 * static_cast<int>(radios.size())));
    }
    radios[1]->SetChecked(true);
    auto* after = Named<Te3_Edit>(f, "edtAfter", nullptr, 10, 200);
    (void)after;
    f.Form->Show();
    before->SetFocus();
    QApplication::processEvents();
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), "rbnB");
    auto checked = [&] {
        std::string out;
        for (auto* r : radios)
            if (r->Checked()) out += r->Name();
        return out;
    };
    const std::pair<int, const char*> steps[] = {
        {Qt::Key_Down, "rbnC"}, {Qt::Key_Right, "rbnA"}, {Qt::Key_Up, "rbnC"}, {Qt::Key_Left, "rbnB"}};
    for (const auto& [key, name] : steps) {
        Key(key);
        EXPECT_EQ(FocusedName(), name);
        EXPECT_EQ(checked(), name);
    }
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), "edtAfter");
    f.Form->Hide();
}

// ---- grids --------------------------------------------------------------------------------------

namespace {

class PopupRecorder : public vcl::TQtModalDriver {
public:
    std::vector<QPoint> Opened;
    int PopupMenu(const std::vector<std::string>&, int x, int y) override {
        Opened.emplace_back(x, y);
        return -1;
    }
};

}  // namespace

// A grid of 40 rows that selects whole rows and has a popup menu: the arrows, Home/End and
// PageUp/PageDown move its current row, and the context-menu key and Shift+F10 open its menu
// on the current row, wherever the grid scrolled.
TEST(GridKeys, TheKeysMoveTheCurrentRowAndTheMenuKeyOpensTheMenuThere) {
    TFormFixture f;
    PopupRecorder driver;
    vcl::SetModalDriver(&driver);
    auto* grid = Named<Te3_DLDrawGrid>(f, "grdRows", nullptr, 0, 0);
    grid->SetBounds(0, 0, 380, 200);
    grid->SetColCount(4);
    grid->SetRowCount(41);
    grid->SetFixedRows(1);
    grid->SetOptions(grid->Options() | goRowSelect);
    auto* popup = new Te3_PopupMenu(f.Form.get());
    auto* item = new Te3MenuItem(f.Form.get());
    item->SetCaption("Refresh");
    popup->AddMenuItem(item);
    grid->SetPopupMenu(popup);
    f.Form->Show();
    grid->SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(FocusedName(), "grdRows");
    const int page = grid->VisibleRowCount();
    ASSERT_GT(page, 2);

    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int row;
    };
    const Step steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 2},        {Qt::Key_Down, Qt::NoModifier, 3},
        {Qt::Key_Up, Qt::NoModifier, 2},          {Qt::Key_End, Qt::NoModifier, 40},
        {Qt::Key_Down, Qt::NoModifier, 40},       {Qt::Key_Home, Qt::NoModifier, 1},
        {Qt::Key_Up, Qt::NoModifier, 1},          {Qt::Key_PageDown, Qt::NoModifier, 1 + page},
        {Qt::Key_PageUp, Qt::NoModifier, 1},      {Qt::Key_End, Qt::ControlModifier, 40},
        {Qt::Key_Home, Qt::ControlModifier, 1},
    };
    for (const Step& s : steps) {
        Key(s.key, s.mods);
        EXPECT_EQ(grid->Row(), s.row) << "key " << std::hex << s.key;
    }
    // The scroll bar moved the view away from the current (first) row: Home and Ctrl+Home
    // bring it back although the current row stays; Right in a row-select grid does not.
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier),
                                              Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        grid->SetTopRow(20);
        ASSERT_EQ(grid->TopRow(), 20);
        Key(Qt::Key_Right);
        EXPECT_EQ(grid->TopRow(), 20);
        Key(Qt::Key_Home, mods);
        EXPECT_EQ(grid->Row(), 1);
        EXPECT_EQ(grid->TopRow(), 1);
    }

    // The menu opens on the current row: on the first row, then on the last one (scrolled to).
    auto opensOnTheCurrentRow = [&](int key, Qt::KeyboardModifiers mods) {
        const size_t before = driver.Opened.size();
        Key(key, mods);
        ASSERT_EQ(driver.Opened.size(), before + 1) << "key " << std::hex << key;
        const QRect cell = grid->CurrentCellRect();
        ASSERT_FALSE(cell.isEmpty());
        const QRect global(grid->Peer()->mapToGlobal(cell.topLeft()), cell.size());
        EXPECT_TRUE(global.contains(driver.Opened.back()))
            << "row " << grid->Row() << ": at " << driver.Opened.back().x() << ","
            << driver.Opened.back().y();
    };
    opensOnTheCurrentRow(Qt::Key_Menu, Qt::NoModifier);
    Key(Qt::Key_End);
    opensOnTheCurrentRow(Qt::Key_F10, Qt::ShiftModifier);
    Key(Qt::Key_Up);
    opensOnTheCurrentRow(Qt::Key_Menu, Qt::NoModifier);
    EXPECT_NE(driver.Opened[0].y(), driver.Opened[1].y());
    // F10 alone opens nothing.
    Key(Qt::Key_F10);
    EXPECT_EQ(driver.Opened.size(), 3u);
    vcl::SetModalDriver(nullptr);
    f.Form->Hide();
}
