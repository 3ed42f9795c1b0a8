// The keyboard: the tab order of a window follows its controls' TabOrder through nested
// panels, a window opens in its active control, and the navigation bar is one stop of the tab
// order whose arrow keys turn its pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "E3TestEnv.h"
#include "e3Edit.h"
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
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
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
