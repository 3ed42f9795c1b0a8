// The edit's input kinds: per-kind key tables under a "," and a "." locale, paste, cut and
// delete through the same filter (the context menu's paths included), numbers on leaving,
// StrFloat, and the masked kind in a real window (the deferred warning and a single OnExit).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

#include "E3TestEnv.h"
#include "e3Edit.h"
#include "e3Locale.h"

namespace e3 {
namespace {

using e3test::Key;
using e3test::TFormFixture;
using e3test::Type;

// Answers popup menus with a fixed choice and records message boxes.
class TDriver : public vcl::TQtModalDriver {
public:
    // Records the menu's items and returns Choice as the picked index: -1 by default, 3 and 1 in
    // the tests below, where item 3 is checked to read "Paste".
    int PopupMenu(const std::vector<std::string>& items, int, int) override {
        Menus.push_back(items);
        return Choice;
    }
    // Records each box as "Title|Text" and answers 0 without showing anything.
    int MessageBox(vcl::TMessageBoxRequest& req) override {
        Boxes.push_back(req.Title + "|" + req.Text);
        return 0;
    }
    int Choice = -1;
    std::vector<std::vector<std::string>> Menus;
    std::vector<std::string> Boxes;
};

// One row: the edit's kind, places and character set, the starting text and selection, the keys
// typed and the text expected after them.
struct TKeyCase {
    TEditTypes Kind;
    int IntegerPlaces;
    int DecimalPlaces;
    const char* Enumeration;
    const char* Start;  // the text before typing
    int SelStart, SelLength;
    const char* Keys;      // "D" stands for the locale's decimal separator
    const char* Expected;  // "D" likewise
};

// Replaces every 'D' with the locale's separator, so one row serves both locales: "123D45" becomes
// "123,45" under ','. The D in the enumeration keys "ADCB" is replaced too, and the set "ABC"
// refuses the separator either way.
QString WithDecimal(const char* s, char dec) {
    QString t = QString::fromUtf8(s);
    t.replace('D', QChar(dec));
    return t;
}

// Worked rows: Escape turns "12" into "0"; a refused "a" over a full selection still empties it;
// "-" is taken only at position 0; "-123" stops at "-12" because the sign uses one of three
// integer places; a second separator in "1D2D3" is refused; Enter in a string adds nothing.
const TKeyCase kKeyCases[] = {
    // Integers: a digit replaces "0", and with MaxLength 1 the text.
    {etInteger, 5, 2, "", "0", 1, 0, "7", "7"},
    {etInteger, 1, 2, "", "3", 1, 0, "4", "4"},
    {etInteger, 5, 2, "", "12", 2, 0, "\x1b", "0"},
    {etInteger, 5, 2, "", "123", 0, 3, "a", ""},
    {etInteger, 5, 2, "", "123", 0, 1, "\b", "23"},
    {etInteger, 5, 2, "", "5", 1, 0, "-", "5"},
    {etInteger, 5, 2, "", "5", 0, 0, "-", "-5"},
    {etInteger, 5, 2, "", "1", 1, 0, " x", "1"},
    {etInteger, 3, 2, "", "", 0, 0, "12345", "123"},
    // Decimal numbers: the sign counts as an integer place; either separator types the
    // locale's.
    {etFloat, 3, 2, "", "", 0, 0, "123D45", "123D45"},
    {etFloat, 3, 2, "", "", 0, 0, "1234", "123"},
    {etFloat, 3, 2, "", "", 0, 0, "1D234", "1D23"},
    {etFloat, 3, 2, "", "", 0, 0, "-", "-"},
    {etFloat, 3, 2, "", "", 0, 0, "-123", "-12"},
    {etFloat, 3, 2, "", "", 0, 0, "1.5", "1D5"},
    {etFloat, 3, 2, "", "", 0, 0, "1,5", "1D5"},
    {etFloat, 3, 2, "", "", 0, 0, "1D2D3", "1D23"},
    {etFloat, 3, 2, "", "7", 1, 0, "\x1b", "0"},
    {etFloat, 3, 2, "", "1", 1, 0, "a -", "1"},
    // Character sets.
    {etEnumeration, 5, 2, "ABC", "", 0, 0, "ADCB", "ACB"},
    {etEnumeration, 5, 2, "", "", 0, 0, "xyz", "xyz"},
    {etAlphaNumeric, 5, 2, "-/", "", 0, 0, "a1 -/%", "a1 -/"},
    {etXMLName, 5, 2, "", "", 0, 0, "a:_.- b", "a:_.-b"},
    {etString, 5, 2, "", "ab", 2, 0, "\r%", "ab%"},
};

// Each key case runs once with '.' and once with ',' as the decimal separator.
class EditKeys : public ::testing::TestWithParam<std::tuple<TKeyCase, char>> {};

TEST_P(EditKeys, FilterTheKind) {
    const auto& [c, dec] = GetParam();
    // The thousands separator is the other of the two marks.
    TFormatSettingsScope locale(dec, dec == ',' ? '.' : ',');
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetEditType(c.Kind);
    e->SetIntegerPlaces(c.IntegerPlaces);
    e->SetDecimalPlaces(c.DecimalPlaces);
    e->SetEnumerationChar(c.Enumeration);
    e->SetText(WithDecimal(c.Start, dec).toStdString());
    e->SetSelStart(c.SelStart);
    e->SetSelLength(c.SelLength);
    std::vector<int> pressed;
    // Every character reaching OnKeyPress is logged as an unsigned value, so 15 and other control
    // codes compare as plain numbers.
    e->SetEvent("OnKeyPress", "TKeyPressEvent",
                vcl::MakeMethod("TKeyPressEvent", vcl::TKeyPressEvent([&](vcl::TObject*, char& k) {
                                    pressed.push_back(static_cast<unsigned char>(k));
                                })));
    Type(*e, WithDecimal(c.Keys, dec));
    EXPECT_EQ(QString::fromStdString(e->Text()), WithDecimal(c.Expected, dec))
        << "keys " << c.Keys << " locale " << dec;
    // A refused key of a numeric kind still reaches OnKeyPress, as character 15.
    if (c.Kind == etInteger || c.Kind == etFloat) {
        // For numeric kinds the handler may only see digits, the sign, the locale's separator,
        // Backspace (8), Escape (27) or 15 for a refused key.
        for (int k : pressed)
            EXPECT_TRUE(k == 15 || k == 8 || k == 27 || (k >= '0' && k <= '9') || k == '-' ||
                        k == dec)
                << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EditKeys,
                         ::testing::Combine(::testing::ValuesIn(kKeyCases),
                                            ::testing::Values('.', ',')));

TEST(Edit, RefusedKeysOfNumericKindsReachOnKeyPressAsCharacter15) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetEditType(etFloat);
    std::vector<int> pressed;
    e->SetEvent("OnKeyPress", "TKeyPressEvent",
                vcl::MakeMethod("TKeyPressEvent", vcl::TKeyPressEvent([&](vcl::TObject*, char& k) {
                                    pressed.push_back(static_cast<unsigned char>(k));
                                })));
    // '1' passes, 'a' and Escape both reach the handler as 15, yet Escape still resets the text to
    // "0".
    Type(*e, "1a\x1b");
    EXPECT_EQ(pressed, (std::vector<int>{'1', 15, 15}));
    EXPECT_EQ(e->Text(), "0");
    // Other kinds drop a refused key before OnKeyPress.
    pressed.clear();
    // etXMLName refuses the space before the handler runs, so only 'a' and 'b' are logged.
    e->SetEditType(etXMLName);
    Type(*e, "a b");
    EXPECT_EQ(pressed, (std::vector<int>{'a', 'b'}));
}

TEST(Edit, ControlKeysActOnTheSelectionThemselves) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetEditType(etInteger);
    e->SetText("123");
    e->SetSelStart(0);
    e->SetSelLength(2);
    QApplication::clipboard()->setText("old");
    // Ctrl+C arrives as character 3 and copies the selected "12" without changing the text;
    // Backspace then deletes that whole selection rather than one character.
    Key(*e, Qt::Key_C, QString(QChar(3)), Qt::ControlModifier);
    EXPECT_EQ(e->Text(), "123");  // copying removes nothing
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "12");
    Key(*e, Qt::Key_Backspace, "\b");
    EXPECT_EQ(e->Text(), "3");  // only the selection goes
}

TEST(Edit, PasteCutAndDeleteGoThroughTheFilterFromKeysAndMenu) {
    TDriver driver;
    // Menus and message boxes go to the driver until it is removed at the end of the test.
    vcl::SetModalDriver(&driver);
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetEditType(etEnumeration);
    e->SetEnumerationChar("ABC");
    QApplication::clipboard()->setText("AD");
    // Ctrl+V arrives as character 22; "AD" holds a D outside "ABC", so the whole paste is refused,
    // not just that letter.
    Key(*e, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
    EXPECT_EQ(e->Text(), "");
    driver.Choice = 3;  // Paste
    // A context-menu event sent to the peer shows the menu through the driver, which answers 3 for
    // Paste; the same refusal applies there.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(e->Peer(), &menu);
    EXPECT_EQ(e->Text(), "");
    ASSERT_EQ(driver.Menus.size(), 1u);
    EXPECT_EQ(driver.Menus[0][3], "Paste");
    QApplication::clipboard()->setText("AB");
    QApplication::sendEvent(e->Peer(), &menu);
    EXPECT_EQ(e->Text(), "AB");
    // An empty character set takes no paste, and Delete only when it empties the field.
    e->SetEnumerationChar("");
    e->SetSelStart(0);
    e->SetSelLength(1);
    Key(*e, Qt::Key_Delete);
    EXPECT_EQ(e->Text(), "AB");
    e->SelectAll();
    Key(*e, Qt::Key_Delete);
    EXPECT_EQ(e->Text(), "");
    e->PasteText("x");
    EXPECT_EQ(e->Text(), "");
    // Cut: refused when the rest would be invalid, through the menu as through Ctrl+X.
    e->SetEditType(etInteger);
    e->SetText("-5");
    e->SetSelStart(1);
    e->SetSelLength(1);
    // Cutting the "5" of "-5" would leave a lone "-", so the menu's Cut (answer 1) is refused;
    // cutting everything with Ctrl+X (character 24) empties the field and puts "-5" on the
    // clipboard.
    driver.Choice = 1;  // Cut
    QApplication::sendEvent(e->Peer(), &menu);
    EXPECT_EQ(e->Text(), "-5");
    e->SelectAll();
    Key(*e, Qt::Key_X, QString(QChar(24)), Qt::ControlModifier);
    EXPECT_EQ(e->Text(), "");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "-5");
    // A read-only edit neither cuts nor pastes.
    e->SetText("12");
    e->SetReadOnly(true);
    e->SelectAll();
    e->CutToClipboard();
    e->PasteText("3");
    EXPECT_EQ(e->Text(), "12");
    vcl::SetModalDriver(nullptr);
}

TEST(Edit, DroppedTextPassesTheFilterAndHandlersCannotEscape) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetEditType(etInteger);
    QMimeData bad, good;
    bad.setText("12a");
    good.setText("42");
    // Dropped text is judged whole: "12a" is refused outright, "42" goes in.
    QDropEvent dropBad(QPointF(5, 5), Qt::CopyAction, &bad, Qt::LeftButton, Qt::NoModifier);
    // Qt hands a real drop to the window's event filter, where the edit takes it.
    e->PeerEvent(&dropBad);
    EXPECT_EQ(e->Text(), "");
    QDropEvent dropGood(QPointF(5, 5), Qt::CopyAction, &good, Qt::LeftButton, Qt::NoModifier);
    e->PeerEvent(&dropGood);
    EXPECT_EQ(e->Text(), "42");
    // A failing handler is reported, never thrown through Qt's dispatch.
    std::vector<std::string> reported;
    // Messages are collected here and checked after typing; the handler is cleared again at the
    // end of the test.
    vcl::SetExceptionHandler([&](const std::string& m) { reported.push_back(m); });
    e->SetEvent("OnChange", "TNotifyEvent",
                vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([](vcl::TObject*) {
                                    throw std::runtime_error("handler failed");
                                })));
    Type(*e, "7");
    EXPECT_FALSE(reported.empty());
    vcl::SetExceptionHandler(nullptr);
}

TEST(Edit, ALoneThousandsSeparatorIsTheDecimalPoint) {
    TFormatSettingsScope locale(',', '.');
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetEditType(etFloat);
    // Under a ',' decimal with '.' grouping, a pasted "1.5" is kept as typed; leaving reads the
    // lone '.' as the decimal point and shows "1,50", and StrFloat gives "1.5" with a dot.
    e->PasteText("1.5");
    EXPECT_EQ(e->Text(), "1.5");
    e->DoExit();
    EXPECT_EQ(e->Text(), "1,50");
    EXPECT_EQ(e->StrFloat(), "1.5");
    // Grouping with the decimal separator present is grouping.
    e->SetIntegerPlaces(0);
    // With IntegerPlaces 0, "1.234,5" has both marks, so the '.' is dropped as grouping and
    // StrFloat gives "1234.5".
    e->SetText("1.234,5");
    EXPECT_EQ(e->StrFloat(), "1234.5");
}

TEST(Edit, NumbersOnLeavingAndStrFloat) {
    // Worked rows: Min 5 with Max 0 raises 3 to 5 but leaves 9, so a Max of 0 sets no upper bound;
    // Min 0 with Max 10 caps 12 at 10; equal bounds of 2 leave 7 as typed. Each result shows two
    // decimals.
    struct {
        double Min, Max;
        const char* Typed;
        const char* Shown;
    } cases[] = {
        {5, 0, "3", "5.00"}, {5, 0, "9", "9.00"}, {0, 10, "12", "10.00"}, {2, 2, "7", "7.00"}};
    TFormatSettingsScope locale('.', ',');
    for (const auto& c : cases) {
        // A fresh form and edit per case keep one case's bounds from reaching the next.
        TFormFixture f;
        auto* e = f.Make<Te3_Edit>();
        e->SetEditType(etFloat);
        e->SetMinValue(c.Min);
        e->SetMaxValue(c.Max);
        e->SetText(c.Typed);
        e->DoExit();
        EXPECT_EQ(e->Text(), c.Shown) << c.Typed;
    }
    TFormatSettingsScope comma(',', '.');
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetEditType(etFloat);
    // Under ',' a float edit's MaxLength is 8, and setting IntegerPlaces to 3 makes it 6, so the
    // limit follows the integer places.
    EXPECT_EQ(e->MaxLength(), 8);
    e->SetIntegerPlaces(3);
    EXPECT_EQ(e->MaxLength(), 6);
    e->SetText("1,5");
    // StrFloat reads and writes with '.' whatever the locale, while the text shows ','; writing
    // "abc" throws and leaves the text as it was.
    EXPECT_EQ(vcl::GetPropText(*e, "StrFloat"), "1.5");
    vcl::SetPropText(*e, "StrFloat", "2.25");
    EXPECT_EQ(e->Text(), "2,25");
    EXPECT_ANY_THROW(vcl::SetPropText(*e, "StrFloat", "abc"));
    EXPECT_EQ(e->Text(), "2,25");
    // A negative MaxLength means no limit.
    e->SetEditType(etString);
    e->SetMaxLength(-4);
    EXPECT_EQ(e->MaxLength(), 0);
}

TEST(Edit, AllEventsRaisesExitAfterEveryChange) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    std::vector<std::string> log;
    e3test::Record(*e, "OnChange", log, "change");
    e3test::Record(*e, "OnExit", log, "exit");
    // With AllEvents set through the property text, a single typed character raises OnChange and
    // then OnExit.
    vcl::SetPropText(*e, "AllEvents", "True");
    Type(*e, "a");
    EXPECT_EQ(log, (std::vector<std::string>{"change", "exit"}));
}

// The text form's commands: _SetFocus and _SelectAll act and read back false; the edit has
// no clearing command of its own.
TEST(Edit, CommandsOfTheTextForm) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetText("abc");
    // Writing True selects all three characters of "abc".
    vcl::SetPropText(*e, "_SelectAll", "True");
    EXPECT_EQ(e->SelLength(), 3);
    EXPECT_EQ(vcl::GetPropText(*e, "_SelectAll"), "False");
    EXPECT_EQ(vcl::GetPropText(*e, "_SetFocus"), "False");
    EXPECT_EQ(e->ClassType().FindProp("_Clear"), nullptr);
    EXPECT_TRUE(e->PropertyIsTranslatable("Hint"));
    // Hint is translatable, Text is not, and the class publishes under the name Te3Edit.
    EXPECT_FALSE(e->PropertyIsTranslatable("Text"));
    EXPECT_EQ(e->PublishedClass().Name(), "Te3Edit");
}

// Entering selects the whole text only with AutoSelect, also when Tab brings the focus.
TEST(Edit, AutoSelectDecidesWhatEnteringSelects) {
    TFormFixture f;
    auto* other = f.Make<Te3_Edit>();
    auto* e = f.Make<Te3_Edit>();
    e->SetTop(40);
    e->SetText("abcd");
    // The form is shown and events processed so the focus changes below take real effect.
    f.Form->Show();
    QApplication::processEvents();
    struct {
        bool AutoSelect;
        Qt::FocusReason Reason;
        int SelStart, SelLength;
    } cases[] = {
        {true, Qt::TabFocusReason, 0, 4},      {true, Qt::BacktabFocusReason, 0, 4},
        {true, Qt::OtherFocusReason, 0, 4},    {false, Qt::TabFocusReason, 2, 0},
        {false, Qt::BacktabFocusReason, 2, 0}, {false, Qt::OtherFocusReason, 2, 0},
    };
    // Each case first puts the focus on the other edit and the cursor at 2, then focuses e with
    // the given reason; AutoSelect true selects all four characters for every reason, false leaves
    // the cursor at 2 with nothing selected.
    for (const auto& c : cases) {
        other->Peer()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        e->SetAutoSelect(c.AutoSelect);
        e->SetSelStart(2);
        e->Peer()->setFocus(c.Reason);
        QApplication::processEvents();
        ASSERT_TRUE(e->Focused());
        EXPECT_EQ(e->SelStart(), c.SelStart) << c.AutoSelect << " " << c.Reason;
        EXPECT_EQ(e->SelLength(), c.SelLength) << c.AutoSelect << " " << c.Reason;
    }
}

TEST(EditMask, TheEditShowsAndReadsTheMask) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    // Setting the mask switches the kind to etMasked; empty places show as '_' in EditText and as
    // spaces in Text, and MaxLength becomes the mask's 10 characters.
    vcl::SetPropText(*e, "EditMask", "99.99.9999;1;_");
    EXPECT_EQ(e->EditType(), etMasked);
    EXPECT_EQ(e->EditText(), "__.__.____");
    EXPECT_EQ(e->Text(), "  .  .    ");
    EXPECT_EQ(e->MaxLength(), 10);
    // A click at x 60 of the still empty field puts the cursor at 0.
    e3test::ClickAt(*e, 60, 5);
    EXPECT_EQ(e->SelStart(), 0);
    // The literal dots are stepped over and the 'x' refused, giving "12.05.2020".
    Type(*e, "1205x2020");
    EXPECT_EQ(e->EditText(), "12.05.2020");
    e->SetSelStart(3);
    e->SetSelLength(2);
    // Delete blanks the selected "05" but keeps its dot; Backspace then passes back over the
    // literal '.' and blanks the "2".
    Key(*e, Qt::Key_Delete);
    EXPECT_EQ(e->EditText(), "12.__.2020");
    Key(*e, Qt::Key_Backspace, "\b");
    EXPECT_EQ(e->EditText(), "1_.__.2020");
    // Paste enters through the mask.
    e->SetSelStart(0);
    e->SetSelLength(10);
    // The eight digits fill the places around the dots, and Text shows the dots too.
    e->PasteText("31122021");
    EXPECT_EQ(e->Text(), "31.12.2021");
    // A value written to Text is shaped; an empty mask makes a plain, empty edit again.
    e->SetText("1.2.2000");
    // Each '.' in the written value ends its field early, so "1.2.2000" pads as "1_.2_.2000".
    EXPECT_EQ(e->EditText(), "1_.2_.2000");
    vcl::SetPropText(*e, "EditMask", "");
    EXPECT_EQ(e->EditType(), etString);
}

TEST(EditMask, AWindowTextShorterThanTheMaskIsReshaped) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    // A one-character EditText is padded back to the mask's 5 places after "2" is typed at 1, and
    // Text, which here leaves out the ':', reads "12".
    e->SetEditMask("00:00;0;_");
    vcl::SetPropText(*e, "EditText", "1");
    e->SetSelStart(1);
    Type(*e, "2");
    EXPECT_EQ(e->EditText().size(), 5u);
    EXPECT_EQ(e->Text(), "12");
    int pos = -1;
    // The value fails validation, and pos reports 3, the first blank place after the ':'.
    EXPECT_FALSE(e->MaskValidate(QString::fromStdString(e->EditText()), pos));
    EXPECT_EQ(pos, 3);
}

TEST(EditMask, ChangingTheMaskKeepsTheValueOrReportsExit) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetEditMask("00:00;0;_");
    e->SetText("1230");
    // Changing only the separator keeps the digits: "1230" shows as "12-30".
    e->SetEditMask("00-00;0;_");
    EXPECT_EQ(e->EditText(), "12-30");
    EXPECT_EQ(e->Text(), "1230");
    std::vector<std::string> log;
    e3test::Record(*e, "OnExit", log, "exit");
    // With SaveText false, a different mask raises OnExit once; setting the same mask again raises
    // nothing more.
    e->SetSaveText(false);
    e->SetEditMask("00.00;0;_");
    EXPECT_EQ(log, std::vector<std::string>{"exit"});
    e->SetEditMask("00.00;0;_");
    EXPECT_EQ(log.size(), 1u);
}

TEST(EditMask, IncompleteValueWarnsAfterTheFocusLeftAndExitRunsOnce) {
    TDriver driver;
    vcl::SetModalDriver(&driver);
    TFormatSettingsScope locale('.', ',');
    TFormFixture f;
    auto* time = f.Make<Te3_Edit>();
    time->SetEditMask("00:00;0;_");
    auto* other = f.Make<Te3_Edit>();
    other->SetTop(40);
    f.Form->Show();
    QApplication::processEvents();
    other->SetFocus();
    QApplication::processEvents();
    std::vector<std::string> log;
    // Recording starts only after the focus is on the other edit, so the log holds just this
    // edit's entry and exit.
    e3test::Record(*time, "OnEnter", log, "enter");
    e3test::Record(*time, "OnExit", log, "exit");
    time->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(time->Focused());
    time->SetSelStart(0);
    Type(*time, "1");
    EXPECT_EQ(time->EditText(), "1_:__");
    // OnExit runs within the focus change while the warning waits; two rounds of processEvents
    // bring the box up once, titled Warning, and the focus back to the time edit.
    other->SetFocus();
    // The box is not raised from inside the focus change.
    EXPECT_TRUE(driver.Boxes.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit"}));
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(driver.Boxes.size(), 1u);
    EXPECT_EQ(driver.Boxes[0], std::string("Warning|") + kMaskInvalidText);
    EXPECT_TRUE(time->Focused());
    // The return of the focus raised no OnEnter; the text stays as typed.
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit"}));
    EXPECT_EQ(time->EditText(), "1_:__");
    // Escape abandons the changes.
    Type(*time, "\x1b");
    EXPECT_EQ(time->EditText(), "__:__");
    f.Form->Hide();
    vcl::SetModalDriver(nullptr);
}

TEST(Edit, WideCharactersPassTheSameFilter) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetEditType(etInteger);
    // The character 0x0416 is refused by the integer kind and by the set "AB", and accepted by the
    // alphanumeric kind, where Text holds it as two UTF-8 bytes.
    Key(*e, 0x0416, QString(QChar(0x0416)));
    EXPECT_EQ(e->Text(), "");
    e->SetEditType(etAlphaNumeric);
    Key(*e, 0x0416, QString(QChar(0x0416)));
    EXPECT_EQ(e->Text(), "\xD0\x96");
    e->SetEditType(etEnumeration);
    e->SetEnumerationChar("AB");
    Key(*e, 0x0416, QString(QChar(0x0416)));
    EXPECT_EQ(e->Text(), "");
}

TEST(Edit, MandatoryMark) {
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    e->SetWidth(121);
    // With MnShow on a 121-wide edit, the mark's corners sit at x 111 to 116 and y 0 to 5; the
    // pixel at (115,1) is red while enabled and gray 128 when disabled. Ctl3D False moves the mark
    // 3 right and 1 down.
    vcl::SetPropText(*e, "MnShow", "True");
    EXPECT_EQ(e->MarkPoints(), (std::array<int, 6>{111, 0, 116, 0, 116, 5}));
    QImage img = e3test::Render(*e);
    EXPECT_EQ(img.pixelColor(115, 1).rgb(), QColor(Qt::red).rgb());
    e->SetEnabled(false);
    img = e3test::Render(*e);
    EXPECT_EQ(img.pixelColor(115, 1).rgb(), QColor(128, 128, 128).rgb());
    vcl::SetPropText(*e, "Ctl3D", "False");
    EXPECT_EQ(e->MarkPoints(), (std::array<int, 6>{114, 1, 119, 1, 119, 6}));
}

TEST(Edit, PasswordCharIsWhatTheWindowShowsForEachCharacter) {
    const struct {
        int Char;
        const char* Shown;
    } cases[] = {{'*', "***"}, {'#', "###"}, {0, "abc"}};
    // Every password character is tried both before and after the peer is fetched; the window
    // shows one mark per character, 0 shows the text itself, and Text stays "abc" throughout.
    for (bool before : {false, true}) {
        for (const auto& c : cases) {
            TFormFixture f;
            auto* e = f.Make<Te3_Edit>();
            // Set before and after the window exists.
            if (before) e->SetPasswordChar(c.Char);
            auto* line = qobject_cast<QLineEdit*>(e->Peer());
            ASSERT_NE(line, nullptr);
            if (!before) e->SetPasswordChar(c.Char);
            e->SetText("abc");
            EXPECT_EQ(line->displayText().toStdString(), c.Shown) << c.Char << " " << before;
            EXPECT_EQ(e->Text(), "abc");
        }
    }
    // A changed character shows at once; #0 shows the text again.
    TFormFixture f;
    auto* e = f.Make<Te3_Edit>();
    auto* line = qobject_cast<QLineEdit*>(e->Peer());
    e->SetText("ab");
    e->SetPasswordChar('*');
    EXPECT_EQ(line->displayText(), "**");
    e->SetPasswordChar('x');
    EXPECT_EQ(line->displayText(), "xx");
    e->SetPasswordChar(0);
    EXPECT_EQ(line->displayText(), "ab");
    e->SetPasswordChar('*');
    EXPECT_EQ(line->displayText(), "**");
}

}  // namespace
}  // namespace e3
