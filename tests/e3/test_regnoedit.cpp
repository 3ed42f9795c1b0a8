// The registration-number edit: the shape kept while typing, Tab between the parts, the check
// part falling back to its placeholder, the report on leaving and the growth of rnmCDS.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "E3TestEnv.h"
#include "e3RegNoEdit.h"

namespace e3 {
namespace {

using e3test::Key;
using e3test::TFormFixture;
using e3test::Type;

// The field starts as "0.0", aligned to the right and holding at most 7 characters.
TEST(RegNoEdit, NewFieldTabAndTyping) {
    TFormFixture f;
    auto* other = f.Make<Te3_RegNoEdit>();
    auto* e = f.Make<Te3_RegNoEdit>();
    e->SetTop(40);
    EXPECT_EQ(e->Text(), "0.0");
    EXPECT_EQ(e->Alignment(), taRightJustify);
    EXPECT_EQ(e->MaxLength(), 7);
    f.Form->Show();
    QApplication::processEvents();
    // The other field takes the focus first, so that the Tab focus that follows is a real change
    // of focus into e.
    other->SetFocus();
    QApplication::processEvents();
    e->Peer()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(e->Focused());
    // Entering by keyboard selects the single character of the number part.
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(e->SelLength(), 1);
    // The typed "12" replaces the selected "0" in the number part, and the check placeholder
    // stays.
    Type(*e, "12");
    EXPECT_EQ(e->Text(), "12.0");
    // Typing the separator jumps to the check part, at index 3, and selects its one character.
    Type(*e, ".");
    EXPECT_EQ(e->SelStart(), 3);
    EXPECT_EQ(e->SelLength(), 1);
    // Tab moves from the number part to the check part before it leaves the field.
    e->SetSelStart(1);
    // Key sends both the key code and its text.
    Key(*e, Qt::Key_Tab, "\t");
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(e->SelStart(), 3);
    // A second Tab leaves the field; processEvents lets the change of focus take effect.
    Key(*e, Qt::Key_Tab, "\t");
    QApplication::processEvents();
    EXPECT_FALSE(e->Focused());
    f.Form->Hide();
}

TEST(RegNoEdit, AClickIntoTheFieldSelectsThePartUnderTheCaret) {
    TFormFixture f;
    auto* other = f.Make<Te3_RegNoEdit>();
    auto* e = f.Make<Te3_RegNoEdit>();
    e->SetTop(40);
    // Left alignment puts the start of the text at the left edge, where the click lands.
    e->SetAlignment(taLeftJustify);
    e->SetText("12.5");
    f.Form->Show();
    QApplication::processEvents();
    other->SetFocus();
    QApplication::processEvents();
    // The focus arrives by the mouse; the release picks the part under the caret.
    e->Peer()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(e->Focused());
    e3test::ClickAt(*e, 3, 5);  // at the start of the number part
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(e->SelLength(), 2);
    f.Form->Hide();
}

TEST(RegNoEdit, CheckPartFollowsTheNumber) {
    TFormFixture f;
    auto* e = f.Make<Te3_RegNoEdit>();
    // Inserting "4" at index 2 makes the number 124. Its Luhn digit is 8 (4 doubled gives 8, plus
    // 2, plus 1 doubled gives 2, for 12, and 10 minus 2 is 8), so the old 5 falls back to the
    // placeholder 0.
    e->SetText("12.5");  // Luhn check 5
    e->SetSelStart(2);
    Type(*e, "4");
    EXPECT_EQ(e->Text(), "124.0");
    e->SelectCheckPart();
    Type(*e, "8");
    EXPECT_EQ(e->Text(), "124.8");
    // Deleting the separator re-adds it with the placeholder behind the joined digits.
    e->SetText("124.0");
    e->SetSelStart(4);
    // The backspace deletes the character before the caret, which is the separator at index 3.
    Type(*e, "\b");
    EXPECT_EQ(e->Text(), "1240.0");
    // A value that breaks the structure is ignored; an empty one gives the initial text.
    e->SetText("12a.4");
    EXPECT_EQ(e->Text(), "1240.0");
    e->SetText("");
    EXPECT_EQ(e->Text(), "0.0");
}

TEST(RegNoEdit, KindsWithoutCheckPartResetAnInvalidFullNumber) {
    TFormFixture f;
    auto* e = f.Make<Te3_RegNoEdit>();
    // Switching to rnmBRCPF replaces the text with "0".
    e->SetInputMode(rnmBRCPF);
    EXPECT_EQ(e->Text(), "0");
    e->SetText("");
    EXPECT_EQ(e->Text(), "0");
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(e->SelLength(), 1);
    // An eleven-digit CPF with a wrong check digit resets to "0" with the placeholder selected,
    // while a correct one is kept as typed.
    Type(*e, "12345678908");
    EXPECT_EQ(e->Text(), "0");
    EXPECT_EQ(e->SelLength(), 1);
    Type(*e, "12345678909");
    EXPECT_EQ(e->Text(), "12345678909");
    // Changing the kind resets the text to "0-T" and sets MaxLength to 10: eight digits, the
    // separator and the letter.
    e->SetInputMode(rnmESDNI);
    EXPECT_EQ(e->Text(), "0-T");
    EXPECT_EQ(e->MaxLength(), 10);
}

TEST(RegNoEdit, LettersAreTypedInTheCaseTheKindNeeds) {
    TFormFixture f;
    auto* e = f.Make<Te3_RegNoEdit>();
    e->SetInputMode(rnmESDNI);
    e->SetText("12345678-T");
    e->SelectCheckPart();
    // The check letter is forced to upper case for rnmESDNI and rnmESAN.
    Type(*e, "z");
    EXPECT_EQ(e->Text(), "12345678-Z");
    e->SetInputMode(rnmESAN);
    e->SetText("123456789.0");
    e->SelectCheckPart();
    Type(*e, "x");
    EXPECT_EQ(e->Text(), "123456789.X");
    e->SetInputMode(rnmEMAIL);
    // Verification is switched off and the length raised to 40 before the address is typed; the
    // typed "Anna" comes back in lower case.
    e->SetVerify(false);
    e->SetRegNoLength(40);
    e->SetText("");
    Type(*e, "Anna");
    EXPECT_EQ(e->Text(), "anna");
}

TEST(RegNoEdit, LeavingWithAnInvalidNumberReportsAndRestores) {
    TFormFixture f;
    auto* e = f.Make<Te3_RegNoEdit>();
    e->SetInputMode(rnmESAN);
    e->SetText("123456789.X");
    EXPECT_EQ(e->LastValidText(), "123456789.X");
    // A wrong check digit with an intact structure is still accepted by SetText; the check comes
    // on leaving the field.
    e->SetText("123456788.X");
    std::vector<std::pair<int, bool>> seen;
    bool answer = true;
    // The lambda captures seen and answer by reference, so setting answer to false later changes
    // what the handler does on the second exit.
    e->SetEvent("OnInvalidRegNo", "TInvalidRegNoEvent",
                vcl::MakeMethod("TInvalidRegNoEvent",
                                TInvalidRegNoEvent([&](vcl::TObject*, bool& prev, int error) {
                                    seen.emplace_back(error, prev);
                                    prev = answer;
                                })));
    e->DoExit();
    ASSERT_EQ(seen.size(), 1u);
    // The handler is called once, with error 2 and prev set to true. Writing true back into prev
    // restores the last valid text.
    EXPECT_EQ(seen[0], std::make_pair(2, true));
    EXPECT_EQ(e->Text(), "123456789.X");
    answer = false;
    e->SetText("123456788.X");
    e->DoExit();
    // With prev set to false, the number is kept and the check part falls back to its placeholder.
    EXPECT_EQ(e->Text(), "123456788.0");
}

TEST(RegNoEdit, CdsGrowsWithoutItsCheckDigitAndShrinksBack) {
    TFormFixture f;
    auto* e = f.Make<Te3_RegNoEdit>();
    e->SetInputMode(rnmCDS);
    e->SetText("12345.0");
    e->SetSelStart(5);
    // A sixth digit hides the check digit, raises RegNoLength to 7 and drops the ".0" from the
    // text.
    Type(*e, "6");
    EXPECT_FALSE(e->VisibleCheckDigit());
    EXPECT_EQ(e->RegNoLength(), 7);
    EXPECT_EQ(e->Text(), "123456");
    // Going back to four digits shows the check digit again, with RegNoLength 5 and the
    // placeholder restored.
    Type(*e, "\b\b");
    EXPECT_TRUE(e->VisibleCheckDigit());
    EXPECT_EQ(e->RegNoLength(), 5);
    EXPECT_EQ(e->Text(), "1234.0");
}

TEST(RegNoEdit, PasteGoesThroughTheStructureTest) {
    TFormFixture f;
    auto* e = f.Make<Te3_RegNoEdit>();
    e->SelectAll();
    // A paste goes through the same structure test as SetText, so "12a.4" leaves the initial text
    // in place.
    e->PasteText("12a.4");
    EXPECT_EQ(e->Text(), "0.0");
    e->SelectAll();
    e->PasteText("12.5");
    EXPECT_EQ(e->Text(), "12.5");
    // An InputMode name that is not a known value throws EConvertError when it is set through the
    // property text.
    EXPECT_THROW(vcl::SetPropText(*e, "InputMode", "rnmUnknown"), vcl::EConvertError);
}

}  // namespace
}  // namespace e3
