// The date edit's calendars: the header row and the title in the calendar's language, the
// month and year steps from buttons and keys, the hints, the drop-down under a date edit and
// the date dialog answered through the modal driver; screenshots of both.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QToolButton>

#include "E3TestEnv.h"
#include "e3Calendar.h"
#include "e3DateEdit.h"
#include "e3Locale.h"
#include "u3Convert.h"

namespace e3 {
namespace {

using u3::EncodeDate;

// Exercises the date edit's calendars against a fake clock fixed at 12 December 2026 and default
// format settings, which each test installs by building a TCalendarFixture first. Press sends a
// single key-press event (no release) straight to a calendar's grid widget, and Header joins the
// header cells into one string so a whole row is checked at once. Drop-down tests either configure
// a TPopupCalendar directly or reach it through a Te3_DateEdit. The dialog test installs
// TDialogDriver as the modal driver, so the dialog is answered without a user, and it must reset
// the driver to null before it ends.
void Press(QWidget* w, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent p(QEvent::KeyPress, qtKey, mods);
    QApplication::sendEvent(w, &p);
}

std::string Header(const TRxCalendar& c) {
    std::string r;
    // Cells are joined by single spaces with none at the start, e.g. "Mo. Di. Mi. Do. Fr. Sa.
    // So.".
    for (int col = 0; col < TRxCalendar::kCols; ++col) r += (col ? " " : "") + c.HeaderText(col);
    return r;
}

std::string Artefacts() {
    const std::string dir = std::string(E3_TEST_ARTEFACT_DIR) + "/dateedit";
    // mkpath also creates missing parent folders and does nothing if the folder already exists, so
    // every test can call this.
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

struct TCalendarFixture {
    // This clock gives the "today" the tests expect when the value is blank and after a double
    // click on the title.
    u3::TFakeClock Clock{EncodeDate(2026, 12, 12) + 0.25};
    // The clock is declared before the guard, so it is built first and destroyed last, outliving
    // the guard that installs it.
    u3::TClockGuard ClockGuard{Clock};
    // The default settings give the English names expected when the language code is empty or
    // unknown.
    TFormatSettingsScope Locale{TFormatSettings{}};
};

TEST(Calendar, HeaderAndTitleFollowTheLanguage) {
    TCalendarFixture f;
    TPopupCalendar popup(nullptr);
    // Monday is the first column, the mask marks Sunday as the weekend, and "de" selects German
    // names.
    ConfigureDropDownCalendar(&popup, dowMon, 1u << dowSun, "de", true, {}, vcl::clRed);
    popup.SetDate(EncodeDate(2009, 3, 5));
    EXPECT_EQ(Header(*popup.Calendar()), "Mo. Di. Mi. Do. Fr. Sa. So.");
    EXPECT_EQ(popup.Title(), "März, 2009");
    // Upper-case "DE" still selects German, and with Sunday first the header starts at "So.".
    ConfigureDropDownCalendar(&popup, dowSun, 1u << dowSun, "DE", true, {}, vcl::clRed);
    EXPECT_EQ(Header(*popup.Calendar()), "So. Mo. Di. Mi. Do. Fr. Sa.");
    ConfigureDropDownCalendar(&popup, dowMon, 1u << dowSun, "es", true, {}, vcl::clRed);
    EXPECT_EQ(popup.Title(), "Marzo, 2009");
    // With Monday first, column 6 is Sunday.
    EXPECT_EQ(popup.Calendar()->HeaderText(6), "Dom");
    ConfigureDropDownCalendar(&popup, dowMon, 1u << dowSun, "ru", true, {}, vcl::clRed);
    EXPECT_EQ(popup.Title(), "Март, 2009");
    EXPECT_EQ(Header(*popup.Calendar()), "Пн Вт Ср Чт Пт Сб Вс");
    // An empty or unknown code takes the locale's names.
    for (const char* code : {"", "xx"}) {
        ConfigureDropDownCalendar(&popup, dowMon, 1u << dowSun, code, true, {}, vcl::clRed);
        EXPECT_EQ(popup.Title(), "March, 2009") << code;
        EXPECT_EQ(Header(*popup.Calendar()), "Mon Tue Wed Thu Fri Sat Sun") << code;
    }
    // 1 March 2009 is a Sunday: the last column of the first week with Monday first.
    TLocCalendar* cal = popup.Calendar();
    // Row 1 is the first week: the 1st falls in column 6, rows then start on the 2nd, 9th, 16th,
    // 23rd and 30th, so the 31st is column 1 of row 6 and column 2 is empty.
    EXPECT_EQ(cal->CellText(5, 1), "");
    EXPECT_EQ(cal->CellText(6, 1), "1");
    EXPECT_EQ(cal->CellText(0, 2), "2");
    EXPECT_EQ(cal->CellText(1, 6), "31");
    EXPECT_EQ(cal->CellText(2, 6), "");
    // Sunday is column 6 here because of the 1u << dowSun mask.
    EXPECT_TRUE(cal->IsWeekendColumn(6));
    EXPECT_FALSE(cal->IsWeekendColumn(0));
}

TEST(Calendar, MonthAndYearSteps) {
    TCalendarFixture f;
    struct {
        TDateTime From;
        int Step;  // -2 previous year, -1 previous month, 1 next month, 2 next year
        TDateTime To;
    } cases[] = {
        {EncodeDate(2008, 2, 29), 2, EncodeDate(2009, 2, 28)},
        {EncodeDate(2008, 2, 29), -2, EncodeDate(2007, 2, 28)},
        {EncodeDate(2009, 1, 31), 1, EncodeDate(2009, 2, 28)},
        {EncodeDate(2008, 1, 31), 1, EncodeDate(2008, 2, 29)},
        {EncodeDate(2009, 3, 31), -1, EncodeDate(2009, 2, 28)},
        {EncodeDate(2009, 12, 15), 1, EncodeDate(2010, 1, 15)},
        {EncodeDate(2009, 1, 15), -1, EncodeDate(2008, 12, 15)},
    };
    // Each case gets a fresh calendar. A day past the end of the target month is clamped: 31
    // January plus a month gives 28 February in 2009 but 29 February in 2008, and December plus a
    // month rolls into the next year.
    for (const auto& c : cases) {
        TRxCalendar cal(nullptr);
        cal.SetDate(c.From);
        switch (c.Step) {
            case -2:
                cal.PrevYear();
                break;
            case -1:
                cal.PrevMonth();
                break;
            case 1:
                cal.NextMonth();
                break;
            // Step 2, or any value not listed above, means NextYear.
            default:
                cal.NextYear();
        }
        EXPECT_EQ(cal.Date(), c.To) << u3::DateToStr(c.From) << " " << c.Step;
    }
}

TEST(Calendar, TheDropDownStepsByButtonsAndKeys) {
    TCalendarFixture f;
    TPopupCalendar popup(nullptr);
    ConfigureDropDownCalendar(&popup, dowMon, 1u << dowSun, "fr", true,
                              {
                                  "Année -",
                                  "",
                              },
                              vcl::clRed);
    // Two hints: the first two buttons; an empty item keeps its button's hint.
    EXPECT_EQ(popup.TitleBand()->Button(0)->Hint(), "Année -");
    // Buttons are ordered previous year, previous month, next month, next year. Those past the end
    // of the hint list keep their English defaults.
    EXPECT_EQ(popup.TitleBand()->Button(1)->Hint(), "Previous Month");
    EXPECT_EQ(popup.TitleBand()->Button(2)->Hint(), "Next Month");
    // A blank mask holds no date, so the value falls back to the fake clock's today.
    popup.SetValue("  .  .    ", '.');
    EXPECT_EQ(popup.Date(), EncodeDate(2026, 12, 12));
    popup.SetValue("05.03.2009", '.');
    EXPECT_EQ(popup.Title(), "mars, 2009");
    popup.PopupAt(QRect(10, 10, 120, 24));
    // Showing the popup needs the event loop to run once before IsShown is checked.
    QApplication::processEvents();
    ASSERT_TRUE(popup.IsShown());
    QWidget* grid = popup.Calendar()->Peer();
    // PageDown steps one month; with Control it steps one year, and PageUp reverses both, landing
    // back on 5 March.
    Press(grid, Qt::Key_PageDown);
    EXPECT_EQ(popup.Title(), "avril, 2009");
    Press(grid, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(popup.Title(), "avril, 2010");
    Press(grid, Qt::Key_PageUp, Qt::ControlModifier);
    Press(grid, Qt::Key_PageUp);
    EXPECT_EQ(popup.Date(), EncodeDate(2009, 3, 5));
    // Right and keypad plus each move one day, from the 5th to the 7th.
    Press(grid, Qt::Key_Right);
    Press(grid, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(popup.Date(), EncodeDate(2009, 3, 7));
    Press(grid, Qt::Key_Left, Qt::ShiftModifier);  // no shift key for a day step
    Press(grid, Qt::Key_Minus, Qt::KeypadModifier);
    // Of the two presses only one day is stepped back, from the 7th to the 6th.
    EXPECT_EQ(popup.Date(), EncodeDate(2009, 3, 6));
    // This clicks previous year, previous month, next month and next year, in that order.
    for (int i = 0; i < 4; ++i) {
        e3test::ClickAt(*popup.TitleBand()->Button(i), 5, 5);
        QApplication::processEvents();
    }
    EXPECT_EQ(popup.Date(), EncodeDate(2009, 3, 6));  // each step undone by its opposite
    e3test::ClickAt(*popup.TitleBand()->Button(3), 5, 5);
    EXPECT_EQ(popup.Title(), "mars, 2010");
    const std::string dir = Artefacts();
    // The screenshot shows March 2010, after the extra next-year click.
    EXPECT_TRUE(popup.Peer()->grab().save(QString::fromStdString(dir + "/popup.png")));
    // A double click on the title goes to today.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(80, 10), QPointF(80, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    // The point is in the title band's own coordinates.
    QApplication::sendEvent(popup.TitleBand()->Peer(), &dbl);
    EXPECT_EQ(popup.Date(), EncodeDate(2026, 12, 12));
    // Escape closes the popup without a click elsewhere.
    Press(grid, Qt::Key_Escape);
    EXPECT_FALSE(popup.IsShown());
}

TEST(Calendar, TheDateEditTakesTheDateFromItsDropDown) {
    TCalendarFixture f;
    e3test::TFormFixture form;
    // A second edit takes the focus away, so the date edit shows its display text until it is
    // focused again.
    auto* other = form.Make<Te3_Edit>();
    other->SetTop(60);
    auto* date = form.Make<Te3_DateEdit>();
    date->SetBounds(250, 10, 130, 24);
    vcl::SetPropText(*date, "DefaultFormat", "dd.mm.yyyy");
    vcl::SetPropText(*date, "Language", "de");
    vcl::SetPropText(*date, "_Date", "05.03.2009");
    form.Form->Show();
    QApplication::processEvents();
    other->SetFocus();
    QApplication::processEvents();
    std::vector<std::string> log;
    // The log keeps the order in which the events fire.
    e3test::Record(*date, "OnChange", log, "change");
    e3test::Record(*date, "OnButtonClick", log, "button");
    // The language passed the German hints and names to the drop-down.
    TPopupCalendar* popup = date->PopupCalendar();
    EXPECT_EQ(popup->TitleBand()->Button(3)->Hint(), "Nächstes Jahr");
    ASSERT_NE(date->Button(), nullptr);
    date->Button()->click();
    QApplication::processEvents();
    ASSERT_TRUE(popup->IsShown());
    // Right-aligned under the field by default.
    const QPoint fieldRight = date->Peer()->mapToGlobal(QPoint(date->Width(), date->Height()));
    // geometry().right() is the last pixel inside, so adding one gives the field's right edge; the
    // top lines up with the field's bottom.
    EXPECT_EQ(popup->Peer()->geometry().right() + 1, fieldRight.x());
    EXPECT_EQ(popup->Peer()->geometry().top(), fieldRight.y());
    EXPECT_EQ(popup->Title(), "März, 2009");
    EXPECT_EQ(Header(*popup->Calendar()), "Mo. Di. Mi. Do. Fr. Sa. So.");
    // A click on the 18th takes it.
    TLocCalendar* cal = popup->Calendar();
    int col = 0, row = 0;
    // CellOfDay fills col and row for day 18 and fails if the month has no such day; the assert
    // stops the click from using unset cells.
    ASSERT_TRUE(cal->CellOfDay(18, col, row));
    QRect r = cal->CellRect(col, row);
    e3test::ClickAt(*cal, r.center().x(), r.center().y());
    QApplication::processEvents();
    EXPECT_FALSE(popup->IsShown());
    EXPECT_TRUE(date->Focused());
    EXPECT_EQ(date->EditText(), "18.03.2009");
    // OnButtonClick fires when the drop-down opens and OnChange fires once, after the pick.
    EXPECT_EQ(log, (std::vector<std::string>{"button", "change"}));
    // OnAcceptDate may change the date or refuse it.
    date->SetEvent("OnAcceptDate", "TExecDateDialog",
                   vcl::MakeMethod("TExecDateDialog",
                                   TExecDateDialog([](vcl::TObject*, TDateTime& d, bool& action) {
                                       // Only the 19th is refused; every other date keeps action
                                       // as it was passed in.
                                       if (d == EncodeDate(2009, 3, 19)) action = false;
                                   })));
    date->Button()->click();
    // Right moves from the 18th to the 19th, and Return offers it to OnAcceptDate, which refuses
    // it, so the text keeps the 18th.
    Press(cal->Peer(), Qt::Key_Right);
    Press(cal->Peer(), Qt::Key_Return);
    EXPECT_EQ(date->EditText(), "18.03.2009");
    other->SetFocus();
    QApplication::processEvents();
    // Without focus the field shows the long German display form rather than dd.mm.yyyy.
    EXPECT_EQ(date->EditText(), "18. März 2009");
    form.Form->Hide();
}

// Answers the date dialog: records what it shows, steps and confirms.
class TDialogDriver : public vcl::TQtModalDriver {
public:
    // Any other modal form goes to the base driver. Caption, title, header and first hint are read
    // before any key is pressed. Tab steps a month on, Backtab a month back and Ctrl+PageDown a
    // year on, then Return or Escape sets the modal result, which is read before the form is
    // hidden.
    int RunModal(vcl::TCustomForm& form) override {
        auto* dlg = vcl::As<TSelectDateDlg>(&form);
        if (!dlg) return vcl::TQtModalDriver::RunModal(form);
        Caption = dlg->Caption();
        Title = dlg->Title();
        HeaderRow = Header(*dlg->Calendar());
        Hint0 = dlg->TitleBand()->Button(0)->Hint();
        form.Show();
        QApplication::processEvents();
        // The screenshot is skipped once Shot is cleared, as in the second run.
        if (!Shot.empty()) dlg->Peer()->grab().save(QString::fromStdString(Shot));
        QWidget* grid = dlg->Calendar()->Peer();
        Press(grid, Qt::Key_Tab);
        Press(grid, Qt::Key_Tab);
        Press(grid, Qt::Key_Backtab);
        Press(grid, Qt::Key_PageDown, Qt::ControlModifier);
        Press(grid, Confirm ? Qt::Key_Return : Qt::Key_Escape);
        const int r = dlg->ModalResult();
        form.Hide();
        return r;
    }
    // True confirms with Return, false cancels with Escape.
    bool Confirm = true;
    std::string Caption, Title, HeaderRow, Hint0, Shot;
};

TEST(Calendar, TheDateDialogShowsItsLanguageInTheTitleOnly) {
    TCalendarFixture f;
    TDialogDriver driver;
    // The driver stays installed until it is reset to null at the end of this test.
    vcl::SetModalDriver(&driver);
    driver.Shot = Artefacts() + "/dialog.png";
    e3test::TFormFixture form;
    auto* date = form.Make<Te3_DateEdit>();
    date->SetBounds(10, 10, 130, 24);
    vcl::SetPropText(*date, "DefaultFormat", "dd.mm.yyyy");
    vcl::SetPropText(*date, "Language", "fr");
    // With csDialog the button opens TSelectDateDlg through the modal driver instead of a
    // drop-down.
    vcl::SetPropText(*date, "CalendarStyle", "csDialog");
    vcl::SetPropText(*date, "DialogTitle", "Choisir une date");
    vcl::SetPropText(*date, "_Date", "05.03.2009");
    form.Form->Show();
    QApplication::processEvents();
    // The only control gets the focus with the window's activation, and is entered.
    ASSERT_TRUE(date->Focused());
    EXPECT_TRUE(date->Editing());
    EXPECT_EQ(date->EditText(), "05.03.2009");
    // ButtonClick returns only after the driver's RunModal has answered the dialog.
    date->ButtonClick();
    // The window system activates the form again once the dialog has gone.
    form.Form->Peer()->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(driver.Caption, "Choisir une date");
    EXPECT_EQ(driver.Title, "mars, 2009");
    EXPECT_EQ(driver.HeaderRow, "Mon Tue Wed Thu Fri Sat Sun");  // the locale's day names
    // The French hints reach the dialog's buttons even though the header keeps the locale's names.
    EXPECT_EQ(driver.Hint0, "Précédent Année");
    // Two months on, one back, a year on.
    EXPECT_EQ(vcl::GetPropText(*date, "_Date"), "05.04.2010");
    EXPECT_TRUE(date->Focused());
    // All ten characters of "05.04.2010" are selected.
    EXPECT_EQ(date->SelLength(), 10);
    driver.Confirm = false;
    driver.Shot.clear();
    date->ButtonClick();
    // Escape leaves the date unchanged.
    EXPECT_EQ(vcl::GetPropText(*date, "_Date"), "05.04.2010");
    form.Form->Hide();
    vcl::SetModalDriver(nullptr);
}

TEST(Calendar, RunDateDialogFromAnEmptyDateAndLanguageTables) {
    TCalendarFixture f;
    EXPECT_EQ(DatePlaceholder(dlDe), "TT.MM.JJJJ");
    EXPECT_EQ(DatePlaceholder(dlRu), "дд.мм.гггг");
    EXPECT_EQ(DateShortMonthName(dlEs, 1), "En");
    EXPECT_EQ(DateLongMonthName(dlFr, 8), "août");
    EXPECT_EQ(DateLongMonthName(dlPt, 3), "Março");
    EXPECT_EQ(DateDayName(dlPt, 7), "Sab");
    // Month numbers outside 1 to 12 give an empty name.
    EXPECT_EQ(DateShortMonthName(dlEn, 0), "");
    EXPECT_EQ(DateShortMonthName(dlSys, 13), "");
    EXPECT_EQ(DateButtonHints(dlDe)[1], "Vorhergehender Monat");
    EXPECT_TRUE(DateButtonHints(dlSys).empty());
    // An out-of-range month has zero days.
    EXPECT_EQ(DaysOfMonth(2009, 0), 0);
    EXPECT_EQ(DaysOfMonth(2009, 13), 0);
    // Year 0 and 1900 check the century rule: 0 divides by 400 and is a leap year, while 1900
    // divides by 100 but not by 400 and is not.
    EXPECT_EQ(DaysOfMonth(0, 2), 29);
    EXPECT_EQ(DaysOfMonth(1900, 2), 28);
}

}  // namespace
}  // namespace e3
