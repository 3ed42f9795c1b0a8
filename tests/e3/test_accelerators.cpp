// Accelerator letters of captions ("&Yes"): a speed button is clicked, a radio button and a
// label's FocusControl take the focus; plain letters count only while the focused control takes
// no text. Speed buttons: OnMouseEnter and focus-follows-mouse of flat buttons, their events.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "E3TestEnv.h"
#include "e3CheckBox.h"
#include "e3Edit.h"
#include "e3Label.h"
#include "e3MessageBox.h"
#include "e3SpeedButton.h"

using namespace e3;

namespace {

// Sends only a key press, with no release. Without Alt the event's text is the key's letter in
// lower case: Qt::Key_N is 'N', so it carries "n". With Alt it carries no text, as an Alt chord
// types nothing.
void Key(vcl::TControl& target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods,
                mods & Qt::AltModifier ? QString() : QString(QChar(key).toLower()));
    QApplication::sendEvent(target.Peer(), &e);
}

// Each button made by Button logs its own caption when clicked, so Log holds the clicked buttons'
// captions in click order.
struct Accelerators : ::testing::Test {
    e3test::TFormFixture F;
    std::vector<std::string> Log;
    Te3_SpeedButton* Button(const std::string& caption, int left) {
        auto* b = F.Make<Te3_SpeedButton>();
        b->SetCaption(caption);
        b->SetBounds(left, 10, 80, 25);
        e3test::Record(*b, "OnClick", Log, caption);
        return b;
    }
};

// A single '&' marks the next character, in either case. "&&" is a literal ampersand and marks
// nothing, so "R&&D" answers no to D but "R&&D &go" answers yes to G. A trailing '&' marks
// nothing.
TEST(IsAccel, TheLetterAfterASingleAmpersand) {
    struct Case {
        const char* Caption;
        char Key;
        bool Accel;
    } cases[] = {{"&Yes", 'Y', true},      {"&yes", 'Y', true},       {"Save &as", 'A', true},
                 {"Save &as", 'S', false}, {"R&&D", 'D', false},      {"R&&D &go", 'G', true},
                 {"Plain", 'P', false},    {"Trailing&", 'T', false}, {"&1 one", '1', true}};
    for (const Case& c : cases)
        EXPECT_EQ(vcl::IsAccel(static_cast<uint16_t>(c.Key), c.Caption), c.Accel) << c.Caption;
}

// Traced: a plain N clicks "&No" and Alt+Y clicks "&Yes". O reaches a disabled button, and Ctrl+N
// carries a modifier other than Alt, so neither logs anything. That leaves exactly {"&No",
// "&Yes"}.
TEST_F(Accelerators, LetterClicksTheSpeedButtonOfItsCaption) {
    auto* yes = Button("&Yes", 10);
    auto* no = Button("&No", 100);
    auto* off = Button("&Off", 190);
    off->SetEnabled(false);
    F.Form->Show();
    yes->SetFocus();
    Key(*yes, Qt::Key_N);  // a button takes no text: the plain letter is an accelerator
    Key(*yes, Qt::Key_Y, Qt::AltModifier);
    Key(*yes, Qt::Key_O);                       // disabled: nothing
    Key(*yes, Qt::Key_N, Qt::ControlModifier);  // Ctrl+N is no accelerator
    EXPECT_EQ(Log, (std::vector<std::string>{"&No", "&Yes"}));
    // In a control that takes text a plain letter is typed; with Alt it still accelerates.
    auto* edit = F.Make<Te3_Edit>();
    edit->SetBounds(10, 50, 100, 21);
    edit->SetFocus();
    // The edit takes text, so the plain N is typed and the log keeps its two entries.
    Key(*edit, Qt::Key_N);
    EXPECT_EQ(Log.size(), 2u);
    // Alt still accelerates from the edit, which clicks "&No" a second time.
    Key(*edit, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(Log.back(), "&No");
    (void)no;
    F.Form->Hide();
}

TEST_F(Accelerators, MessageDialogButtonAnswersItsLetter) {
    // Button0 is "&Yes" and Button1 is "&No". N pressed while the first button has the focus must
    // answer 1, the index of "&No", not the focused button's 0.
    std::unique_ptr<TMessageForm> dlg(CreateButtonMessageForm("Go on?", {"&Yes", "&No"}, nullptr));
    dlg->Show();
    auto* first = vcl::As<Te3_SpeedButton>(dlg->FindComponent("Button0"));
    ASSERT_NE(first, nullptr);
    Key(*first, Qt::Key_N);
    EXPECT_EQ(dlg->Result(), 1);
    dlg->Hide();
}

TEST_F(Accelerators, RadioButtonAndLabelFocusTheirControl) {
    auto* other = Button("Other", 10);
    auto* radio = F.Make<Te3_RadioButton>();
    radio->SetCaption("&Radio");
    radio->SetBounds(10, 50, 100, 17);
    auto* target = F.Make<Te3_RadioButton>();
    target->SetCaption("Target");
    target->SetBounds(10, 80, 100, 17);
    auto* label = F.Make<Te3_Label>();
    label->SetCaption("&Label");
    label->SetBounds(10, 110, 100, 17);
    label->SetFocusControl(target);
    F.Form->Show();
    other->SetFocus();
    // Alt+R only moves the focus to the radio button; the next assertion checks that it stays
    // unchecked.
    Key(*other, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(F.Form->ActiveControl(), radio);
    EXPECT_FALSE(radio->Checked());  // the focus only
    // A label takes no focus itself: its letter hands the focus to its FocusControl.
    Key(*radio, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(F.Form->ActiveControl(), target);
    // With the accelerator character no longer shown, "&Label" keeps no letter, so the focus stays
    // on other.
    label->SetShowAccelChar(false);
    other->SetFocus();
    Key(*other, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(F.Form->ActiveControl(), other);
    F.Form->Hide();
}

TEST_F(Accelerators, LabelForgetsAFocusControlFreedElsewhere) {
    auto* other = Button("Other", 10);
    auto* label = F.Make<Te3_Label>();
    label->SetCaption("&Name");
    label->SetBounds(10, 50, 100, 17);
    auto* edit = F.Make<Te3_Edit>();
    edit->SetBounds(10, 80, 100, 21);
    label->SetFocusControl(edit);
    F.Form->Show();
    // Deleting the edit directly, not through the label, must still clear the label's reference.
    // Both the getter and the streamed property text read empty afterwards.
    delete edit;
    EXPECT_EQ(label->FocusControl(), nullptr);
    EXPECT_EQ(vcl::GetPropText(*label, "FocusControl"), "");
    other->SetFocus();
    Key(*other, Qt::Key_N, Qt::AltModifier);  // nothing to focus: the letter goes on
    EXPECT_EQ(F.Form->ActiveControl(), other);
    F.Form->Hide();
}

TEST_F(Accelerators, OnlyFlatButtonsReactToTheMouseEnteringAndTakeTheFocus) {
    auto* plain = Button("Plain", 10);
    auto* flat = Button("Flat", 100);
    flat->SetFlat(true);
    e3test::Record(*plain, "OnMouseEnter", Log, "enter plain");
    e3test::Record(*flat, "OnMouseEnter", Log, "enter flat");
    F.Form->Show();
    F.Form->Peer()->activateWindow();
    QApplication::processEvents();
    plain->SetFocus();
    // Enter events are sent straight to the peers, so no real pointer position is involved. Only
    // the flat button's OnMouseEnter fires, and only it takes the focus away from plain.
    QEvent enterPlain(QEvent::Enter);
    QApplication::sendEvent(plain->Peer(), &enterPlain);
    QEvent enterFlat(QEvent::Enter);
    QApplication::sendEvent(flat->Peer(), &enterFlat);
    EXPECT_EQ(Log, std::vector<std::string>{"enter flat"});
    EXPECT_EQ(F.Form->ActiveControl(), flat);  // the focus followed the mouse
    F.Form->Hide();
}

TEST(SpeedButtonEvents, OnlyTheListedEventsArePublished) {
    Te3_SpeedButton b(nullptr);
    // The mouse, drag and dock events must be published; the focus and keyboard events below must
    // not be.
    for (const char* ev : {"OnMouseEnter", "OnMouseLeave", "OnClick", "OnDblClick", "OnDragDrop",
                           "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                           "OnStartDrag", "OnEndDock", "OnStartDock"})
        EXPECT_NE(vcl::GetPropInfo(b, ev), nullptr) << ev;
    for (const char* ev : {"OnEnter", "OnExit", "OnKeyDown", "OnKeyUp", "OnKeyPress"})
        EXPECT_EQ(vcl::GetPropInfo(b, ev), nullptr) << ev;
}

}  // namespace
