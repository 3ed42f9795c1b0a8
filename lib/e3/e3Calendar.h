// The date edit's calendars: the month grid with a language of its own for the day names of its
// header row (TRxCalendar, TLocCalendar), the drop-down calendar under a date edit with its title
// and four stepping buttons (TPopupCalendar), the modal date dialog (TSelectDateDlg), and the
// language tables that the date edit and the calendars share (placeholder, month and day names,
// button hints in English, French, German, Spanish, Portuguese and Russian).
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "e3Common.h"
#include "e3SpeedButton.h"
#include "u3Clock.h"
#include "vclForms.h"

namespace e3 {

using TDateTime = u3::TDateTime;

// ---- languages ------------------------------------------------------------------------------

// The date edit's languages; dlSys stands for the user's locale.
enum TDateLanguages : unsigned char { dlEn = 0, dlFr, dlDe, dlEs, dlPt, dlRu, dlSys };
// "en", "fr", "de", "es", "pt", "ru", "sys" (the names text forms use).
const std::vector<std::string>& DateLanguageNames();
// The two-letter code of a language; empty for dlSys.
std::string DateLanguageCode(TDateLanguages lang);
// The language of a code (without regard to case); dlSys for an empty or unknown code.
TDateLanguages DateLanguageOfCode(const std::string& code);
// The placeholder of an empty day-first date ("TT.MM.JJJJ" in German).
std::string DatePlaceholder(TDateLanguages lang);
// Month names (1 to 12) of the display form (short) and of the calendar titles (long); the
// locale's names for dlSys and for a month out of range (then empty).
std::string DateShortMonthName(TDateLanguages lang, int month);
std::string DateLongMonthName(TDateLanguages lang, int month);
// The day name of the calendar's header row, 1 = Sunday to 7 = Saturday.
std::string DateDayName(TDateLanguages lang, int dayOfWeek);
// The hints of the calendar's four buttons: previous year, previous month, next month, next
// year; empty for dlSys.
std::vector<std::string> DateButtonHints(TDateLanguages lang);

// ---- date helpers ---------------------------------------------------------------------------

// Days of a month; 0 for a month outside 1 to 12.
int DaysOfMonth(int year, int month);
// Today (the injectable clock's date).
TDateTime Today();
// The date a month step (months = -1 / +1) or a year step (years = -1 / +1) gives: the day
// is kept or taken back to the last day of the target month; a year step on 29 February moves
// to 28 first. Years stay within 1 to 9999.
TDateTime StepMonths(TDateTime date, int months);
TDateTime StepYears(TDateTime date, int years);

// ---- the calendar grid ----------------------------------------------------------------------

// Days of the week as the calendar counts them: 0 = Sunday to 6 = Saturday.
enum TDayOfWeekName : unsigned char { dowSun = 0, dowMon, dowTue, dowWed, dowThu, dowFri, dowSat };

class TRxCalendar : public vcl::TCustomControl {
    VCL_CLASS(TRxCalendar)
public:
    static constexpr int kCols = 7;
    static constexpr int kRows = 7;  // the header row and six weeks

    explicit TRxCalendar(TComponent* owner);

    TDateTime Date() const { return FDate; }
    void SetDate(TDateTime d);
    int Year() const;
    int Month() const;
    int Day() const;
    // The language of the header row; empty or unknown: the locale's day names.
    const std::string& LanguageCode() const { return FLanguage; }
    void SetLanguageCode(const std::string& code);
    int StartOfWeek() const { return FStartOfWeek; }
    void SetStartOfWeek(int d);
    // A bit per day of the week (bit 0 = Sunday).
    unsigned Weekends() const { return FWeekends; }
    void SetWeekends(unsigned w);
    vcl::TColor WeekendColor() const { return FWeekendColor; }
    void SetWeekendColor(vcl::TColor c);

    // Row 0 is the header; the day in a cell, 0 for an empty cell.
    std::string HeaderText(int col) const;
    int DayAt(int col, int row) const;
    std::string CellText(int col, int row) const;
    bool CellOfDay(int day, int& col, int& row) const;
    bool IsWeekendColumn(int col) const;
    // The cell under a point of the control, false when none.
    bool CellAt(int x, int y, int& col, int& row) const;
    QRect CellRect(int col, int row) const;

    void PrevDay() { SetDate(FDate - 1); }
    void NextDay() { SetDate(FDate + 1); }
    void PrevMonth() { SetDate(StepMonths(FDate, -1)); }
    void NextMonth() { SetDate(StepMonths(FDate, 1)); }
    void PrevYear() { SetDate(StepYears(FDate, -1)); }
    void NextYear() { SetDate(StepYears(FDate, 1)); }

    // The grid's keys (arrows, keypad plus and minus); true when taken. The owner's keys
    // (OnKey) are offered first.
    bool HandleKey(int qtKey, Qt::KeyboardModifiers mods);
    void Paint(QPainter& p);

    // Raised after every change of the date.
    std::function<void()> OnChange;
    std::function<bool(int qtKey, Qt::KeyboardModifiers mods)> OnKey;
    // Left button released on a day cell (no shift key), and a double click.
    std::function<void()> OnDayClick;
    std::function<void()> OnDblClick;

    // Mouse handling, also called by the peer.
    void MousePress(int x, int y);
    void MouseRelease(int x, int y, Qt::KeyboardModifiers mods);
    void MouseDouble();

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    int FirstColumn() const;
    TDateTime FDate;
    std::string FLanguage;
    int FStartOfWeek = dowMon;
    unsigned FWeekends = 1u << dowSun;
    vcl::TColor FWeekendColor = vcl::clRed;
};

// The grid of the drop-down calendar.
class TLocCalendar : public TRxCalendar {
    VCL_CLASS(TLocCalendar)
public:
    explicit TLocCalendar(TComponent* owner) : TRxCalendar(owner) {}
};

// The stepping buttons of the calendars: they repeat while held.
class TRxTimerSpeedButton : public Te3GlyphButton {
    VCL_CLASS(TRxTimerSpeedButton)
public:
    explicit TRxTimerSpeedButton(TComponent* owner);

protected:
    bool IsGroupPeer(const TControl*) const override { return false; }
    vcl::TColor FaceColor() const override { return vcl::clBtnFace; }
    // The grid keeps the focus while the buttons are pressed.
    bool TakesFocusOnPress() const override { return false; }
    bool DrawsFocusFrame() const override { return false; }
    void FillExclusive(QPainter&, const QRect&) override {}
};

// The band with the title and the four buttons that both calendars put above the grid.
class TCalendarTitle : public vcl::TCustomControl {
    VCL_CLASS(TCalendarTitle)
public:
    explicit TCalendarTitle(TComponent* owner);
    const std::string& Text() const { return FText; }
    void SetText(const std::string& t);
    // Previous year, previous month, next month, next year.
    TRxTimerSpeedButton* Button(int i) const { return FButtons[static_cast<size_t>(i)]; }
    void SetHints(const std::vector<std::string>& hints);
    std::function<void()> OnDblClick;
    void SetBounds(int l, int t, int w, int h) override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    void Place();
    std::string FText;
    std::array<TRxTimerSpeedButton*, 4> FButtons{};
};

// ---- the drop-down calendar -----------------------------------------------------------------

class TPopupCalendar : public vcl::TCustomControl {
    VCL_CLASS(TPopupCalendar)
public:
    explicit TPopupCalendar(TComponent* owner);

    const std::string& LanguageCode() const { return FLanguage; }
    void SetLanguageCode(const std::string& code);
    bool FourDigitYear() const { return FFourDigitYear; }
    void SetFourDigitYear(bool v) { FFourDigitYear = v; }
    TLocCalendar* Calendar() const { return FCalendar; }
    TCalendarTitle* TitleBand() const { return FTitle; }
    std::string Title() const { return FTitle->Text(); }
    // The opening value: empty, blanks or separators only, or no date: today.
    void SetValue(const std::string& dateText, char separator);
    void SetDate(TDateTime d);
    TDateTime Date() const { return FCalendar->Date(); }
    void SetFontSize(int size);

    // Shows the calendar below (or above) a rectangle in screen coordinates.
    void PopupAt(const QRect& anchor);
    bool IsShown() const;
    void ClosePopup();
    // Taking the date closes the drop-down and calls OnAccept.
    void Accept();
    std::function<void(TDateTime)> OnAccept;
    std::function<void()> OnClosed;

    // The drop-down's own keys (Page Up / Down, with Ctrl by years; Enter; Escape).
    bool HandleKey(int qtKey, Qt::KeyboardModifiers mods);

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    void UpdateTitle();
    std::string FLanguage;
    bool FFourDigitYear = true;
    TCalendarTitle* FTitle = nullptr;
    TLocCalendar* FCalendar = nullptr;
};

// Hands the settings to a drop-down calendar: start of week, weekends, language code,
// four-digit year, the buttons' hints (items 0 to 3 that exist and are not empty) and the
// weekend colour.
void ConfigureDropDownCalendar(TPopupCalendar* popup, int startOfWeek, unsigned weekends,
                               const std::string& languageCode, bool fourDigitYear,
                               const std::vector<std::string>& hints, vcl::TColor weekendColor);

// ---- the date dialog ------------------------------------------------------------------------

class TSelectDateDlg : public vcl::TForm {
    VCL_CLASS(TSelectDateDlg)
public:
    explicit TSelectDateDlg(TComponent* owner);

    TDateTime Date() const { return FCalendar->Date(); }
    void SetDate(TDateTime d);
    const std::string& LanguageCode() const { return FLanguage; }
    void SetLanguageCode(const std::string& code);
    TRxCalendar* Calendar() const { return FCalendar; }
    TCalendarTitle* TitleBand() const { return FTitle; }
    std::string Title() const { return FTitle->Text(); }
    Te3SpeedButton* OkButton() const { return FOk; }
    Te3SpeedButton* CancelButton() const { return FCancel; }
    // The dialog's keys (Tab by months, Page Up / Down, Enter, Escape); true when taken.
    bool HandleKey(int qtKey, Qt::KeyboardModifiers mods);
    bool PeerEvent(QEvent* e) override;

private:
    void UpdateTitle();
    TCalendarTitle* FTitle = nullptr;
    TRxCalendar* FCalendar = nullptr;
    Te3SpeedButton* FOk = nullptr;
    Te3SpeedButton* FCancel = nullptr;
    std::string FLanguage;
};

// Runs the date dialog modally (through the modal driver); true with the chosen date on OK.
bool RunDateDialog(TDateTime& date, const std::string& caption, int startOfWeek,
                   const std::string& languageCode, const std::vector<std::string>& hints,
                   vcl::TColor weekendColor, unsigned weekends);

}  // namespace e3
