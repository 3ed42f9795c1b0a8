// The date edit in real windows: the typing walk with its faces in two languages, the digit
// filter and the clamping of days and months, the century window under a fixed clock, bad dates
// on leaving (reset, or the error box after the focus has left), the error box holding a client
// form's close, the year-first form, and the language tables; screenshots of both faces.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "E3TestEnv.h"
#include "e3ClientForm.h"
#include "e3DateEdit.h"
#include "e3Locale.h"
#include "g3TranslatableRegistry.h"
#include "u3Convert.h"

namespace e3 {
namespace {

using e3test::Key;
using e3test::TFormFixture;
using e3test::Type;

// Records message boxes and answers them with the first button.
class TDriver : public vcl::TQtModalDriver {
public:
    int MessageBox(vcl::TMessageBoxRequest& req) override {
        Boxes.push_back(req.Title + "|" + req.Text + "|" +
                        (req.Buttons.empty() ? "" : req.Buttons[0]));
        FocusDuringBox.push_back(QApplication::focusWidget());
        return 0;
    }
    std::vector<std::string> Boxes;
    std::vector<QWidget*> FocusDuringBox;
};

// A form with a date edit and a second edit to move the focus to, shown, under a fixed clock
// (12 December 2026) and the English names of the locale.
struct TDateFixture : TFormFixture {
    u3::TFakeClock Clock{u3::EncodeDate(2026, 12, 12) + 0.5};
    u3::TClockGuard ClockGuard{Clock};
    TFormatSettingsScope Locale{TFormatSettings{}};
    TDriver Driver;
    Te3_DateEdit* Date;
    Te3_Edit* Other;
    TDateFixture() {
        vcl::SetModalDriver(&Driver);
        Date = Make<Te3_DateEdit>();
        Date->SetBounds(10, 10, 130, 24);
        vcl::SetPropText(*Date, "DefaultFormat", "dd.mm.yyyy");
        Other = Make<Te3_Edit>();
        Other->SetBounds(10, 60, 130, 24);
        Form->Show();
        QApplication::processEvents();
        // The window gives its first control the focus when it is activated: start elsewhere.
        Other->SetFocus();
        QApplication::processEvents();
    }
    ~TDateFixture() {
        Form->Hide();
        vcl::SetModalDriver(nullptr);
    }
    void Enter() {
        Date->SetFocus();
        QApplication::processEvents();
        ASSERT_TRUE(Date->Focused());
    }
    void Leave() {
        Other->SetFocus();
        QApplication::processEvents();
    }
    std::string Shown() const { return Date->EditText(); }
};

TEST(DateEdit, TypingWalkInTwoLanguages) {
    struct {
        const char* Language;
        const char* Placeholder;
        const char* Display;
    } cases[] = {{"de", "TT.MM.JJJJ", "5. März 2009"},
                 {"en", "dd.mm.yyyy", "5 March 2009"},
                 {"ru", "дд.мм.гггг", "5 мар 2009"},
                 {"sys", "dd.mm.aaaa", "5 Mar 2009"}};
    for (const auto& c : cases) {
        TDateFixture f;
        vcl::SetPropText(*f.Date, "Language", c.Language);
        EXPECT_EQ(f.Shown(), c.Placeholder) << c.Language;
        EXPECT_EQ(vcl::GetPropText(*f.Date, "_Date"), "30.12.1899");
        std::vector<std::string> log;
        e3test::Record(*f.Date, "OnChange", log, "change");
        f.Enter();
        EXPECT_EQ(f.Shown(), "__.__.____");
        EXPECT_TRUE(log.empty()) << "the faces change with OnChange held back";
        Type(*f.Date, "05032009");
        EXPECT_EQ(f.Shown(), "05.03.2009");
        f.Leave();
        EXPECT_EQ(f.Shown(), c.Display) << c.Language;
        EXPECT_EQ(vcl::GetPropText(*f.Date, "_Date"), "05.03.2009");
        EXPECT_EQ(vcl::GetPropText(*f.Date, "DateString"), "05.03.2009");
        // The display form reads back; entering shows the input form again.
        f.Enter();
        EXPECT_EQ(f.Shown(), "05.03.2009");
        f.Leave();
        EXPECT_TRUE(f.Driver.Boxes.empty());
    }
}

TEST(DateEdit, DigitsThatCannotBeADayOrMonthAreRefused) {
    TDateFixture f;
    f.Enter();
    Type(*f.Date, "4");
    EXPECT_EQ(f.Shown(), "__.__.____");
    Type(*f.Date, "3");
    Type(*f.Date, "2");  // 32 cannot be
    EXPECT_EQ(f.Shown(), "3_.__.____");
    Type(*f.Date, "1");
    EXPECT_EQ(f.Shown(), "31.__.____");
    Type(*f.Date, "2");  // no month begins with 2
    EXPECT_EQ(f.Shown(), "31.__.____");
    Type(*f.Date, "1");
    Type(*f.Date, "3");  // nor goes past 12
    EXPECT_EQ(f.Shown(), "31.1_.____");
}

// 31 -> 29 February of the incomplete year (a leap year) -> 28 once the year is 2009.
TEST(DateEdit, TheDayIsClampedToTheMonthAndYear) {
    TDateFixture f;
    f.Enter();
    Type(*f.Date, "31");
    ASSERT_EQ(f.Shown(), "31.__.____");
    Type(*f.Date, "0");
    EXPECT_EQ(f.Shown(), "31.0_.____");
    Type(*f.Date, "2");
    EXPECT_EQ(f.Shown(), "29.02.____");
    Type(*f.Date, "200");
    EXPECT_EQ(f.Shown(), "29.02.200_");
    Type(*f.Date, "9");
    EXPECT_EQ(f.Shown(), "28.02.2009");
    // The day typed last blanks a month too short for it.
    f.Date->SetEditText("__.04.2009");
    f.Date->SetSelStart(0);
    Type(*f.Date, "31");
    EXPECT_EQ(f.Shown(), "31.__.2009");
    // A first day digit that makes 32 to 39 blanks the second.
    f.Date->SetEditText("_5.__.____");
    f.Date->SetSelStart(0);
    Type(*f.Date, "3");
    EXPECT_EQ(f.Shown(), "3_.__.____");
}

// Months 00 and 13 to 99 can reach the text (a digit typed over another one, or Text); they
// adjust nothing and are refused on leaving.
TEST(DateEdit, MonthsOutOfRangeNeverIndexATable) {
    for (const char* format : {"dd.mm.yyyy", "yyyy-mm-dd"}) {
        TDateFixture f;
        vcl::SetPropText(*f.Date, "DefaultFormat", format);
        const bool dayFirst = format[0] == 'd';
        f.Enter();
        f.Date->SetEditText(dayFirst ? "31.10.____" : "____-10-31");
        f.Date->SetSelStart(dayFirst ? 3 : 5);
        Type(*f.Date, "0");  // month 00
        EXPECT_EQ(f.Shown(), dayFirst ? "31.00.____" : "____-00-31");
        f.Date->SetSelStart(dayFirst ? 6 : 0);
        Type(*f.Date, "2009");
        EXPECT_EQ(f.Shown(), dayFirst ? "31.00.2009" : "2009-00-31");
        vcl::SetPropText(*f.Date, "Text", dayFirst ? "31.13.2009" : "2009-13-31");
        f.Date->SetSelStart(dayFirst ? 9 : 3);
        Type(*f.Date, "8");
        EXPECT_EQ(f.Shown(), dayFirst ? "31.13.2008" : "2008-13-31");
        f.Date->SetEditText(dayFirst ? "__.13.2009" : "2009-13-__");
        f.Date->SetSelStart(dayFirst ? 0 : 8);
        Type(*f.Date, "31");
        EXPECT_EQ(f.Shown(), dayFirst ? "31.13.2009" : "2009-13-31");
        // Year-first with an unfilled day after a month 13: there is no last day to take.
        if (!dayFirst) f.Date->SetEditText("2009-13-__");
        f.Leave();
        EXPECT_EQ(vcl::GetPropText(*f.Date, "_Date"), "30.12.1899") << format;
        EXPECT_EQ(f.Shown(), dayFirst ? "dd.mm.aaaa" : "yyyy-mm-dd") << format;
    }
}

TEST(DateEdit, CenturyWindowFollowsTheClock) {
    struct {
        int Year;
        const char* Text;
        bool Valid;
        const char* Read;
    } cases[] = {
        // In 2009 the years 0 to 48 are 2000 to 2048, 49 to 99 are 1949 to 1999.
        {2009, "29.02.48", true, nullptr},
        {2009, "29.02.49", false, nullptr},
        {2009, "05.03.0048", true, "05.03.2048"},
        {2009, "05.03.0049", true, "05.03.1949"},
        // In 2026 the window is 1966 to 2065.
        {2026, "29.02.64", true, nullptr},
        {2026, "05.03.0065", true, "05.03.2065"},
        {2026, "05.03.0066", true, "05.03.1966"},
        {2026, "29.02.00", true, nullptr},
        // Bad dates.
        {2026, "31.02.2009", false, nullptr},
        {2026, "00.00.0000", false, nullptr},
        {2026, "99.99.9999", false, nullptr},
        {2026, "31.04.2009", false, nullptr},
        {2026, "1_.03.2009", false, nullptr},
        {2026, "05.03", false, nullptr},
    };
    for (const auto& c : cases) {
        u3::TFakeClock clock(u3::EncodeDate(c.Year, 6, 1));
        u3::TClockGuard guard(clock);
        EXPECT_EQ(TLangDateEdit::IsValidDateText(c.Text, '.'), c.Valid) << c.Year << " " << c.Text;
        if (!c.Read) continue;
        TFormFixture f;
        auto* e = f.Make<Te3_DateEdit>();
        vcl::SetPropText(*e, "DefaultFormat", "dd.mm.yyyy");
        vcl::SetPropText(*e, "Text", c.Text);
        EXPECT_EQ(vcl::GetPropText(*e, "_Date"), c.Read) << c.Year << " " << c.Text;
    }
    u3::TFakeClock clock(u3::EncodeDate(2009, 6, 1));
    u3::TClockGuard guard(clock);
    EXPECT_TRUE(TLangDateEdit::IsValidDateText("48-02-29", '-'));
    EXPECT_FALSE(TLangDateEdit::IsValidDateText("2009-02-29", '-'));
}

TEST(DateEdit, BadDatesAreResetOnLeavingWithoutAnErrorText) {
    for (const char* bad : {"31.02.2009", "00.00.0000", "99.99.9999"}) {
        for (bool today : {false, true}) {
            TDateFixture f;
            vcl::SetPropText(*f.Date, "DefaultToday", today ? "True" : "False");
            f.Enter();
            vcl::SetPropText(*f.Date, "Text", bad);
            EXPECT_EQ(f.Shown(), bad);
            f.Leave();
            EXPECT_TRUE(f.Driver.Boxes.empty());
            EXPECT_EQ(f.Shown(), today ? "12 Dec 2026" : "dd.mm.aaaa") << bad;
            EXPECT_EQ(vcl::GetPropText(*f.Date, "_Date"), today ? "12.12.2026" : "30.12.1899");
        }
    }
}

TEST(DateEdit, TheErrorBoxComesAfterTheFocusHasLeftAndTakesItBack) {
    TDateFixture f;
    vcl::SetPropText(*f.Date, "ErrMsg", "Invalid start date");
    std::vector<std::string> log;
    e3test::Record(*f.Date, "OnExit", log, "exit");
    e3test::Record(*f.Date, "OnEnter", log, "enter");
    f.Enter();
    vcl::SetPropText(*f.Date, "Text", "31.02.2009");
    f.Other->SetFocus();
    // Nothing is raised from inside the focus change.
    EXPECT_TRUE(f.Driver.Boxes.empty());
    EXPECT_EQ(f.Date->Tag(), 1);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(f.Driver.Boxes.size(), 1u);
    EXPECT_EQ(f.Driver.Boxes[0], "Error|Invalid start date|OK");
    EXPECT_NE(f.Driver.FocusDuringBox[0], f.Date->Peer());
    EXPECT_TRUE(f.Date->Focused());
    EXPECT_EQ(f.Date->Tag(), 0);
    // The refused text stays for correction, under its mask, all selected.
    EXPECT_EQ(f.Shown(), "31.02.2009");
    EXPECT_EQ(f.Date->SelLength(), 10);
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit", "enter"}));
    f.Date->SetSelStart(0);
    Type(*f.Date, "28");
    f.Leave();
    EXPECT_EQ(f.Driver.Boxes.size(), 1u);
    EXPECT_EQ(f.Shown(), "28 Feb 2009");
}

TEST(DateEdit, TheErrorBoxHoldsTheClientFormsClose) {
    TDriver driver;
    vcl::SetModalDriver(&driver);
    u3::TFakeClock clock(u3::EncodeDate(2026, 12, 12));
    u3::TClockGuard guard(clock);
    {
        Te3_ClientForm form(nullptr);
        form.SetBounds(0, 0, 300, 120);
        auto* date = new Te3_DateEdit(&form);
        date->SetParent(&form);
        vcl::SetPropText(*date, "DefaultFormat", "dd.mm.yyyy");
        vcl::SetPropText(*date, "ErrMsg", "The date is not valid");
        auto* other = new Te3_Edit(&form);
        other->SetParent(&form);
        other->SetTop(40);
        form.Show();
        QApplication::processEvents();
        other->SetFocus();
        QApplication::processEvents();
        date->SetFocus();
        QApplication::processEvents();
        vcl::SetPropText(*date, "Text", "31.02.2009");
        form.Close();
        EXPECT_TRUE(form.Visible());
        ASSERT_EQ(driver.Boxes.size(), 1u);
        EXPECT_EQ(driver.Boxes[0], "Error|The date is not valid|OK");
        EXPECT_TRUE(date->Focused());
        EXPECT_EQ(date->Tag(), 0);
        // Corrected, the form closes and the date survives the leaving.
        date->SetSelStart(0);
        Type(*date, "28");
        form.Close();
        EXPECT_FALSE(form.Visible());
        EXPECT_EQ(driver.Boxes.size(), 1u);
        EXPECT_EQ(vcl::GetPropText(*date, "_Date"), "28.02.2009");
    }
    vcl::SetModalDriver(nullptr);
}

TEST(DateEdit, WritingTheDate) {
    TDateFixture f;
    vcl::SetPropText(*f.Date, "Language", "en");
    vcl::SetPropText(*f.Date, "_Date", "05.03.2009");
    EXPECT_EQ(f.Shown(), "5 March 2009");
    for (const char* empty : {"", "30.12.1899", "31.02.2009", "00.00.0000", "99.99.9999", "x"}) {
        vcl::SetPropText(*f.Date, "_Date", empty);
        EXPECT_EQ(f.Shown(), "dd.mm.yyyy") << empty;
        EXPECT_EQ(vcl::GetPropText(*f.Date, "_Date"), "30.12.1899");
    }
    vcl::SetPropText(*f.Date, "DefaultToday", "True");
    vcl::SetPropText(*f.Date, "_Date", "");
    EXPECT_EQ(vcl::GetPropText(*f.Date, "_Date"), "12.12.2026");
    // While the field is edited the date goes into the input form.
    vcl::SetPropText(*f.Date, "DefaultToday", "False");
    f.Enter();
    vcl::SetPropText(*f.Date, "DateString", "01.02.2003");
    EXPECT_EQ(f.Shown(), "01.02.2003");
    vcl::SetPropText(*f.Date, "DateString", "");
    EXPECT_EQ(f.Shown(), "__.__.____");
    // A new language renews the face and keeps the date.
    f.Leave();
    vcl::SetPropText(*f.Date, "_Date", "24.12.2010");
    vcl::SetPropText(*f.Date, "Language", "pt");
    EXPECT_EQ(f.Shown(), "24. Dez 2010");
    vcl::SetPropText(*f.Date, "Language", "fr");
    EXPECT_EQ(f.Shown(), "24 Décembre 2010");
    EXPECT_EQ(vcl::GetPropText(*f.Date, "_Date"), "24.12.2010");
}

TEST(DateEdit, YearFirstWithTheLastDay) {
    TDateFixture f;
    vcl::SetPropText(*f.Date, "DefaultFormat", "yyyy-mm-dd");
    EXPECT_EQ(f.Shown(), "yyyy-mm-dd");
    vcl::SetPropText(*f.Date, "LastDay", "True");
    vcl::SetPropText(*f.Date, "_Date", "10.02.2009");
    EXPECT_EQ(f.Shown(), "2009-02-28");
    f.Enter();
    f.Date->SetEditText("2009-02-__");
    f.Leave();
    EXPECT_EQ(f.Shown(), "2009-02-28");
    EXPECT_EQ(vcl::GetPropText(*f.Date, "_Date"), "28.02.2009");
    vcl::SetPropText(*f.Date, "LastDay", "False");
    f.Enter();
    EXPECT_EQ(f.Shown(), "2009-02-28");
    f.Date->SetEditText("2008-02-__");
    f.Leave();
    EXPECT_EQ(f.Shown(), "2008-02-29");
    // A refused year-first text is replaced by the default format after the message.
    vcl::SetPropText(*f.Date, "ErrMsg", "Bad");
    f.Enter();
    f.Date->SetEditText("2009-02-30");
    f.Leave();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(f.Driver.Boxes.size(), 1u);
    EXPECT_TRUE(f.Date->Focused());
    EXPECT_EQ(f.Shown(), "yyyy-mm-dd");
    EXPECT_EQ(vcl::GetPropText(*f.Date, "_Date"), "30.12.1899");
}

TEST(DateEdit, ClickPutsTheCaretAtTheStartAndAltDownOpensTheCalendar) {
    TDateFixture f;
    vcl::SetPropText(*f.Date, "_Date", "05.03.2009");
    f.Enter();
    f.Date->SetSelStart(7);
    e3test::ClickAt(*f.Date, 60, 10);
    EXPECT_EQ(f.Date->SelStart(), 0);
    EXPECT_EQ(f.Date->SelLength(), 1);
    std::vector<std::string> log;
    e3test::Record(*f.Date, "OnButtonClick", log, "button");
    Key(*f.Date, Qt::Key_Down, QString(), Qt::AltModifier);
    EXPECT_EQ(log, std::vector<std::string>{"button"});
    EXPECT_TRUE(f.Date->PopupCalendar()->IsShown());
    f.Date->PopupCalendar()->ClosePopup();
    // Read-only and locked fields open nothing and keep the disabled colour.
    vcl::SetPropText(*f.Date, "LockedEdit", "True");
    EXPECT_TRUE(f.Date->ReadOnly());
    EXPECT_EQ(f.Date->Color(), f.Date->DisabledColor());
    vcl::SetPropText(*f.Date, "ReadOnly", "False");
    EXPECT_TRUE(f.Date->ReadOnly());
    f.Date->ButtonClick();
    EXPECT_FALSE(f.Date->PopupCalendar()->IsShown());
    Type(*f.Date, "1");
    EXPECT_EQ(f.Shown(), "05.03.2009");
    vcl::SetPropText(*f.Date, "LockedEdit", "False");
    EXPECT_FALSE(f.Date->ReadOnly());
    EXPECT_EQ(f.Date->Color(), vcl::clWindow);
}

// Another DefaultFormat than the two forms reads and writes the locale's short date under a
// mask that stays on.
TEST(DateEdit, OtherFormatsFollowTheLocalesShortDate) {
    TFormatSettings us;
    us.DateSeparator = '/';
    us.ShortDateFormat = "m/d/yyyy";
    TFormatSettingsScope locale(us);
    TFormFixture f;
    auto* e = f.Make<Te3_DateEdit>();
    EXPECT_EQ(e->FormatText(), "MM/DD/YYYY");
    EXPECT_EQ(e->EditText(), "__/__/____");
    vcl::SetPropText(*e, "_Date", "05.03.2009");
    EXPECT_EQ(e->EditText(), "03/05/2009");
    EXPECT_EQ(vcl::GetPropText(*e, "_Date"), "05.03.2009");
    vcl::SetPropText(*e, "_Date", "");
    EXPECT_EQ(e->EditText(), "__/__/____");
    vcl::SetPropText(*e, "_PopupFontSize", "12");
    EXPECT_EQ(e->PopupCalendar()->Calendar()->Font()->Size(), 12);
}

TEST(DateEdit, PublishedClassAndTranslatableHint) {
    Te3_DateEdit sample(nullptr);
    EXPECT_EQ(&sample.PublishedClass(), &Te3DateEdit::StaticClass());
    EXPECT_TRUE(sample.PropertyIsTranslatable("Hint"));
    EXPECT_FALSE(sample.PropertyIsTranslatable("Text"));
    EXPECT_NE(vcl::FindClass("Te3_DateEdit"), nullptr);
    EXPECT_NE(vcl::FindClass("Te3DateEdit"), nullptr);
    EXPECT_TRUE(g3::InheritsFromClassName("Te3_DateEdit", "TLangDateEdit"));
    EXPECT_TRUE(g3::InheritsFromClassName("Te3_DateEdit", "Te3CustomEdit"));
    EXPECT_EQ(vcl::GetPropText(sample, "Language"), "sys");
    EXPECT_EQ(vcl::GetPropText(sample, "DefaultFormat"), "dd.mm.aaaa");
    for (const char* name : {"OnAcceptDate", "OnButtonClick", "MnShow", "CalendarStyle",
                             "StartOfWeek", "Weekends", "CalendarHints", "LockedEdit"})
        EXPECT_NE(vcl::GetPropInfo(sample, name), nullptr) << name;
}

TEST(DateEdit, MandatoryMarkSitsLeftOfTheButton) {
    TDateFixture f;
    f.Date->SetBounds(10, 10, 130, 24);
    vcl::SetPropText(*f.Date, "MnShow", "True");
    // W - 3 - B - H with B = 1: 130 - 3 - 1 - 24 = 102.
    EXPECT_EQ(f.Date->MarkPoints(), (std::array<int, 6>{97, 0, 102, 0, 102, 5}));
    QImage img = e3test::Render(*f.Date);
    EXPECT_EQ(e3test::PixelAt(img, 101, 1).rgb(), QColor(Qt::red).rgb());
    QToolButton* b = f.Date->Button();
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b->geometry().left(), 102);
    EXPECT_LE(b->geometry().right(), 130);
}

TEST(DateEdit, ScreenshotsOfBothFaces) {
    TDateFixture f;
    const std::string dir = std::string(E3_TEST_ARTEFACT_DIR) + "/dateedit";
    QDir().mkpath(QString::fromStdString(dir));
    vcl::SetPropText(*f.Date, "Language", "de");
    vcl::SetPropText(*f.Date, "MnShow", "True");
    auto* second = f.Make<Te3_DateEdit>();
    second->SetBounds(160, 10, 130, 24);
    vcl::SetPropText(*second, "DefaultFormat", "dd.mm.yyyy");
    vcl::SetPropText(*second, "Language", "en");
    vcl::SetPropText(*second, "_Date", "05.03.2009");
    auto* third = f.Make<Te3_DateEdit>();
    third->SetBounds(160, 60, 130, 24);
    vcl::SetPropText(*third, "DefaultFormat", "yyyy-mm-dd");
    vcl::SetPropText(*third, "_Date", "05.03.2009");
    third->SetEnabled(false);
    QApplication::processEvents();
    EXPECT_TRUE(f.Form->Peer()->grab().save(QString::fromStdString(dir + "/display.png")));
    f.Enter();
    Type(*f.Date, "0503");
    QApplication::processEvents();
    EXPECT_TRUE(f.Form->Peer()->grab().save(QString::fromStdString(dir + "/editing.png")));
}

// Whether a line edit shows its whole text: a text wider than its room is scrolled to keep the
// caret in view, so the text drawn with the caret at its end differs from the text drawn with
// the caret at its start (the caret itself is not drawn without the focus).
bool ShowsWholeText(QLineEdit& e) {
    e.setCursorPosition(0);
    const QImage start = e.grab().toImage();
    e.setCursorPosition(static_cast<int>(e.text().size()));
    const QImage end = e.grab().toImage();
    return start == end;
}

}  // namespace

// Every month's date with the widest digits, in each language whose names the field shows, in
// the form's font, in Wine's Tahoma and in the wider face a machine without the metric faces
// falls back to, at two sizes: the field given the export page's width, or one far too narrow,
// takes the width its widest text needs, and every date is then seen whole beside the button.
// Run offscreen, and under a real X server at 100 % and 200 %.
TEST(Visuals, DateEditShowsEveryMonthWholeInItsFont) {
    TFormFixture f;
    u3::TFakeClock clock{u3::EncodeDate(2026, 12, 12) + 0.5};
    u3::TClockGuard clockGuard{clock};
    auto* other = f.Make<Te3_Edit>();
    other->SetBounds(10, 200, 100, 24);
    auto* date = f.Make<Te3_DateEdit>();
    vcl::SetPropText(*date, "DefaultFormat", "dd.mm.yyyy");
    date->SetBounds(10, 10, 150, 24);
    f.Form->SetBounds(0, 0, 600, 300);
    f.Form->Show();
    other->SetFocus();
    QApplication::processEvents();
    auto* peer = dynamic_cast<QLineEdit*>(date->Peer());
    ASSERT_NE(peer, nullptr);

    // The probe itself: a box narrower than its text is seen cut.
    {
        QLineEdit narrow(QString::fromUtf8("28 September 2026"));
        narrow.setFont(peer->font());
        narrow.resize(60, 24);
        EXPECT_FALSE(ShowsWholeText(narrow));
        narrow.resize(400, 24);
        EXPECT_TRUE(ShowsWholeText(narrow));
    }

    const struct {
        const char* Code;
        TDateLanguages Language;
    } languages[] = {{"en", dlEn}, {"pt", dlPt}};
    const char* const faces[] = {"MS Sans Serif", "Tahoma", "DejaVu Sans"};
    for (const auto& lang : languages)
        for (const char* face : faces)
            for (int pixels : {11, 13})
                for (int given : {150, 60}) {
                    date->SetLanguage(lang.Language);
                    date->Font()->SetName(face);
                    date->Font()->SetHeight(-pixels);
                    date->SetWidth(given);
                    QApplication::processEvents();
                    const std::string where = std::string(lang.Code) + ", " + face + " (" +
                                              QFontInfo(peer->font()).family().toStdString() +
                                              ") " + std::to_string(pixels) + " px, width " +
                                              std::to_string(given);
                    EXPECT_EQ(date->Width(), std::max(given, date->WidthForWidestText())) << where;
                    EXPECT_EQ(peer->width(), date->Width()) << where;
                    for (int m = 1; m <= 12; ++m) {
                        date->SetDate(u3::EncodeDate(2026, m, 28));
                        const std::string shown = peer->text().toStdString();
                        EXPECT_NE(shown.find(DateShortMonthName(lang.Language, m)),
                                  std::string::npos)
                            << where << ": " << shown;
                        EXPECT_TRUE(ShowsWholeText(*peer))
                            << where << ": \"" << shown << "\" is cut ("
                            << QFontMetricsF(peer->font()).horizontalAdvance(peer->text())
                            << " px of text in a field of " << peer->width() << " px)";
                    }
                    // The empty date's placeholder, too.
                    date->SetDate(0);
                    EXPECT_TRUE(ShowsWholeText(*peer)) << where << ": the placeholder is cut";
                }
    f.Form->Hide();
}

}  // namespace e3
