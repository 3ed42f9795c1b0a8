// The edit mask engine: display, value with and without the keep-literals field, shaping a
// value, validation and the caret editing of a masked field.
#include <gtest/gtest.h>

#include "e3Mask.h"

namespace e3 {
namespace {

// Converts a UTF-8 C string to a QString for the mask calls.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// One row of the display and value test: a mask, the text shown in the window, and the value Text
// should give for it.
struct TMaskCase {
    const char* Mask;
    const char* Window;  // the window text
    const char* Value;   // Text read from it
};

// The mask's fields are separated by ';'. With "1" as the second field, literals stay in the value
// and blanks read as spaces. With "0", literals and blank positions drop out, so "12:3_" reads
// "123". A mask starting with '!' drops the leading blanks of "__5".
TEST(EditMask, DisplayAndValue) {
    const TMaskCase cases[] = {
        {"99.99.9999;1;_", "__.__.____", "  .  .    "},
        {"99.99.9999;1;_", "12.05.2020", "12.05.2020"},
        {"00:00;0;_", "12:3_", "123"},
        {"00:00;0;*", "**:**", ""},
        {"!999;0;_", "__5", "5"},
        {"(000) 000;0;_", "(12_) 45_", "12 45"},
        {"\\A00;1;_", "A1_", "A1 "},
        {"LL;0;_", "ab", "ab"},
        // Without the trailing fields the literals belong to the value.
        {"00-00", "12-34", "12-34"},
    };
    for (const auto& c : cases) {
        TEditMask m(Q(c.Mask));
        EXPECT_EQ(m.Value(Q(c.Window)), Q(c.Value)) << c.Mask << " " << c.Window;
    }
    EXPECT_EQ(TEditMask(Q("99.99.9999;1;_")).EmptyText(), Q("__.__.____"));
    EXPECT_EQ(TEditMask(Q("00:00;0;*")).EmptyText(), Q("**:**"));
    // The second constructor argument replaces ':' in the mask, giving "__.__", while '/' is left
    // as it stands.
    EXPECT_EQ(TEditMask(Q("99:99;0;_"), QChar('.')).EmptyText(), Q("__.__"));
    EXPECT_EQ(TEditMask(Q("99/99;0;_"), QChar('.')).EmptyText(), Q("__/__"));
    // The case switches '>' and '<' take no window position, so ">LL<ll" is four characters long.
    EXPECT_EQ(TEditMask(Q(">LL<ll;0;_")).Length(), 4);
    EXPECT_TRUE(TEditMask(Q("")).Empty());
}

// Shape fits a value into the window text. A value with literals is aligned segment by segment
// ("1.5.2020" becomes "1_.5_.2020"), while a bare value fills positions in order ("12052020").
// Surplus characters are dropped ("123456" gives "12:34"), and a '!' mask fills from the right
// ("5" gives "__5").
TEST(EditMask, ShapingAValue) {
    struct {
        const char* Mask;
        const char* Value;
        const char* Window;
    } cases[] = {
        {"99.99.9999;1;_", "12.05.2020", "12.05.2020"},
        {"99.99.9999;1;_", "1.5.2020", "1_.5_.2020"},
        {"99.99.9999;1;_", "12052020", "12.05.2020"},
        {"99.99.9999;1;_", "", "__.__.____"},
        {"99.99.9999;1;_", "  .  .    ", "__.__.____"},
        {"00:00;0;_", "1230", "12:30"},
        {"00:00;0;_", "123456", "12:34"},
        {"!999;0;_", "5", "__5"},
        {"CC;0;_", "a ", "a "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TEditMask(Q(c.Mask)).Shape(Q(c.Value)), Q(c.Window)) << c.Mask << " " << c.Value;
}

TEST(EditMask, CharactersAndCase) {
    // The positions are: 0 an upper-cased letter, 1 a lower-cased letter, 2 a digit, 3 a digit,
    // blank or sign, 4 'A', 5 'a', 6 the escaped literal '0', 7 'C' and 8 'c'. Accept returns the
    // character as it would be stored, or a null QChar when the position refuses it.
    TEditMask m(Q(">L<l0#Aa\\0Cc"));
    EXPECT_EQ(m.Accept(0, 'a'), QChar('A'));
    EXPECT_EQ(m.Accept(1, 'B'), QChar('b'));
    EXPECT_TRUE(m.Accept(1, '1').isNull());
    EXPECT_EQ(m.Accept(2, '7'), QChar('7'));
    EXPECT_TRUE(m.Accept(2, 'x').isNull());
    for (char c : {'1', ' ', '+', '-'}) EXPECT_FALSE(m.Accept(3, c).isNull()) << c;
    EXPECT_TRUE(m.Accept(3, 'x').isNull());
    EXPECT_FALSE(m.Accept(4, '5').isNull());
    EXPECT_FALSE(m.Accept(5, QChar(0x0416)).isNull());  // a Cyrillic letter
    EXPECT_TRUE(m.IsLiteral(6));
    EXPECT_EQ(m.LiteralAt(6), QChar('0'));
    EXPECT_FALSE(m.Accept(7, '%').isNull());
    EXPECT_TRUE(m.IsRequired(7));
    EXPECT_FALSE(m.IsRequired(8));
}

// Validate passes a full text or an empty QString. Otherwise it sets pos to the first required
// position left unfilled: "1_:__" gives 1, and in "12: 0" the space in a digit position gives 3.
TEST(EditMask, ValidationFindsTheFirstUnfilledRequiredPosition) {
    TEditMask m(Q("00:00;0;_"));
    int pos = -1;
    EXPECT_TRUE(m.Validate(Q("12:30"), pos));
    EXPECT_TRUE(m.Validate(QString(), pos));
    EXPECT_FALSE(m.Validate(Q("1_:__"), pos));
    EXPECT_EQ(pos, 1);
    EXPECT_FALSE(m.Validate(Q("12: 0"), pos));
    EXPECT_EQ(pos, 3);
    // A space fills a "C" position, a blank does not.
    TEditMask c(Q("CC;0;_"));
    EXPECT_TRUE(c.Validate(Q("a "), pos));
    EXPECT_FALSE(c.Validate(Q("a_"), pos));
    // The '9' positions are all optional, so a fully blank window still validates.
    EXPECT_TRUE(TEditMask(Q("99.99;1;_")).Validate(Q("__.__"), pos));
}

TEST(MaskEditor, TypingMovesOverLiterals) {
    TEditMask m(Q("99.99.9999;1;_"));
    // The arguments after the text are the selection start and length. After each keystroke the
    // next character is selected, so typing overwrites rather than inserts.
    TMaskEditor ed(m, m.EmptyText(), 0, 0);
    ed.PlaceCaret(0);
    EXPECT_TRUE(ed.InputChar('1'));
    EXPECT_EQ(ed.Text(), Q("1_.__.____"));
    EXPECT_EQ(ed.SelStart(), 1);
    EXPECT_EQ(ed.SelLength(), 1);
    // The next literal typed early jumps past it.
    EXPECT_TRUE(ed.InputChar('.'));
    EXPECT_EQ(ed.SelStart(), 3);
    EXPECT_TRUE(ed.InputChar('5'));
    EXPECT_TRUE(ed.InputChar('0'));
    EXPECT_EQ(ed.SelStart(), 6);
    // A letter is refused in a digit position and leaves the text as it was.
    EXPECT_FALSE(ed.InputChar('x'));
    EXPECT_EQ(ed.Text(), Q("1_.50.____"));
    // At the end nothing more fits.
    ed.End(false);
    EXPECT_FALSE(ed.InputChar('1'));
}

TEST(MaskEditor, DeletingBlanksInsteadOfShifting) {
    TEditMask m(Q("00:00;0;_"));
    // The caret is at 3, just after ':'. Backspace passes over the literal and blanks position 1,
    // leaving the caret there.
    TMaskEditor ed(m, Q("12:34"), 3, 0);
    ed.Backspace();
    EXPECT_EQ(ed.Text(), Q("1_:34"));
    EXPECT_EQ(ed.SelStart(), 1);
    ed.Delete();
    EXPECT_EQ(ed.Text(), Q("1_:34"));
    // Deleting the selection 1..4 blanks only the editable positions 1 and 3; the ':' at 2 stays.
    TMaskEditor sel(m, Q("12:34"), 1, 3);
    sel.Delete();
    EXPECT_EQ(sel.Text(), Q("1_:_4"));
    TMaskEditor cut(m, Q("12:34"), 0, 5);
    cut.BlankSelection();
    EXPECT_EQ(cut.Text(), Q("__:__"));
}

TEST(MaskEditor, PasteEntersThroughTheMask) {
    TEditMask m(Q("99.99.9999;1;_"));
    TMaskEditor digits(m, m.EmptyText(), 0, 0);
    // Pasted characters go through the mask one at a time, skipping literal positions, so bare
    // digits and dotted text end up the same.
    digits.Paste(Q("12052020"));
    EXPECT_EQ(digits.Text(), Q("12.05.2020"));
    TMaskEditor dotted(m, m.EmptyText(), 0, 0);
    dotted.Paste(Q("12.05.2020"));
    EXPECT_EQ(dotted.Text(), Q("12.05.2020"));
    // A refused character ends the paste; what fitted before it stays.
    TMaskEditor bad(m, Q("12.05.2020"), 0, 10);
    bad.Paste(Q("3x4"));
    EXPECT_EQ(bad.Text(), Q("3_.__.____"));
    // A window text of another length is given the mask's shape first.
    TMaskEditor odd(m, Q("1"), 0, 0);
    EXPECT_EQ(odd.Text().size(), 10);
}

// With "99.99", position 2 is the literal '.', so moving right from 1 lands on 3. End puts the
// caret at 5, after the last position, with nothing selected.
TEST(MaskEditor, CaretMoves) {
    TEditMask m(Q("99.99;1;_"));
    TMaskEditor ed(m, m.EmptyText(), 1, 1);
    ed.Right(false);
    EXPECT_EQ(ed.SelStart(), 3);  // past the literal
    ed.Left(false);
    EXPECT_EQ(ed.SelStart(), 1);
    ed.Home(false);
    EXPECT_EQ(ed.SelStart(), 0);
    ed.End(false);
    EXPECT_EQ(ed.SelStart(), 5);
    EXPECT_EQ(ed.SelLength(), 0);
    ed.Home(false);
    ed.Right(true);
    // Extending right from Home leaves two characters selected.
    EXPECT_EQ(ed.SelLength(), 2);
}

}  // namespace
}  // namespace e3
