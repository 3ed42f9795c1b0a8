// Date edit: a single-line date field with two faces. With the focus it shows the date under an
// edit mask, day-first ("99.99.9999") or year-first ("9999-99-99"), and filters the digits typed
// so that only plausible days and months go in; without the focus it shows the date in a
// readable form of one of six languages (5 March 2009, 5. März 2009) or the language's
// placeholder. A button opens the drop-down calendar or the date dialog (e3Calendar.h). Leaving
// the field with an invalid date resets it, or shows the error text and takes the focus back;
// the client form asks the same question before it closes.
#pragma once

#include <string>
#include <vector>

#include "e3Calendar.h"
#include "e3Edit.h"

class QToolButton;

namespace e3 {

// OnAcceptDate: the date taken from a calendar may be changed or refused (action false).
using TExecDateDialog = std::function<void(TObject* sender, TDateTime& date, bool& action)>;

enum TCalendarStyle : unsigned char { csPopup = 0, csDialog };
enum TYearDigits : unsigned char { dyDefault = 0, dyFour, dyTwo };

// The base of the date edit: calendar settings, the button and the drop-down calendar, the format
// text, and the caret rule on click.
class TCustomLangDateEdit : public Te3CustomEdit {
    VCL_CLASS(TCustomLangDateEdit)
public:
    explicit TCustomLangDateEdit(TComponent* owner);
    ~TCustomLangDateEdit() override;

    // The form in which the text is read and written ("DD.MM.YYYY", "YYYY-MM-DD" or the
    // locale's short date form).
    const std::string& FormatText() const { return FFormatText; }

    bool DefaultToday() const { return FDefaultToday; }
    void SetDefaultToday(bool v) { FDefaultToday = v; }
    bool DirectInput() const { return FDirectInput; }
    void SetDirectInput(bool v) { FDirectInput = v; }
    bool CheckOnExit() const { return FCheckOnExit; }
    void SetCheckOnExit(bool v) { FCheckOnExit = v; }
    TCalendarStyle CalendarStyle() const { return FCalendarStyle; }
    void SetCalendarStyle(TCalendarStyle s) { FCalendarStyle = s; }
    const std::string& DialogTitle() const { return FDialogTitle; }
    void SetDialogTitle(const std::string& t) { FDialogTitle = t; }
    int StartOfWeek() const { return FStartOfWeek; }
    void SetStartOfWeek(int d);
    unsigned Weekends() const { return FWeekends; }
    void SetWeekends(unsigned w);
    vcl::TColor WeekendColor() const { return FWeekendColor; }
    void SetWeekendColor(vcl::TColor c);
    const std::vector<std::string>& CalendarHints() const { return FCalendarHints; }
    void SetCalendarHints(const std::vector<std::string>& hints);
    TYearDigits YearDigits() const { return FYearDigits; }
    void SetYearDigits(TYearDigits d);
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int w);
    const std::string& ButtonHint() const { return FButtonHint; }
    void SetButtonHint(const std::string& h);
    int GlyphKind() const { return FGlyphKind; }
    void SetGlyphKind(int k) { FGlyphKind = k; }
    vcl::TBitmap* Glyph() { return &FGlyph; }
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int n) { FNumGlyphs = n; }
    int PopupAlign() const { return FPopupAlign; }
    void SetPopupAlign(int a) { FPopupAlign = a; }
    vcl::TColor PopupColor() const { return FPopupColor; }
    void SetPopupColor(vcl::TColor c) { FPopupColor = c; }
    int ClickKey() const { return FClickKey; }
    void SetClickKey(int k) { FClickKey = k; }
    int BlanksChar() const { return FBlanksChar; }
    void SetBlanksChar(int c) { FBlanksChar = c; }

    TPopupCalendar* PopupCalendar() const { return FPopup; }
    // The button: OnButtonClick, then the calendar.
    void ButtonClick();
    QToolButton* Button() const;
    void KeyDown(uint16_t& key, vcl::TShiftState shift) override;

    const TClassInfo& PublishedClass() const override;
    void UpdatePeer() override;
    bool PeerEvent(QEvent* e) override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    void MouseUpCaret(int x) override;
    // Opens the calendar of the calendar style.
    virtual void OpenCalendar() = 0;
    // The drop-down calendar gets the settings and the language again.
    virtual void PassCalendarSettings() = 0;
    // The button's width changed: the text's room with it.
    virtual void RoomChanged() {}
    std::string FFormatText;

private:
    void PlaceButton();
    TPopupCalendar* FPopup = nullptr;
    bool FDefaultToday = false;
    bool FDirectInput = true;
    bool FCheckOnExit = false;
    TCalendarStyle FCalendarStyle = csPopup;
    std::string FDialogTitle = "Select a Date";
    int FStartOfWeek = dowMon;
    unsigned FWeekends = 1u << dowSun;
    vcl::TColor FWeekendColor = vcl::clRed;
    std::vector<std::string> FCalendarHints;
    TYearDigits FYearDigits = dyFour;
    int FButtonWidth = 21;
    std::string FButtonHint;
    int FGlyphKind = 1;  // gkDefault
    vcl::TBitmap FGlyph;
    int FNumGlyphs = 1;
    int FPopupAlign = 0;
    vcl::TColor FPopupColor = vcl::clBtnFace;
    int FClickKey = 32808;  // Alt+Down
    int FBlanksChar = ' ';
};

// The language, the two input forms and their display forms, reading and writing the date,
// validation and the typing rules.
class TLangDateEdit : public TCustomLangDateEdit, public IValidatingControl {
    VCL_CLASS(TLangDateEdit)
public:
    explicit TLangDateEdit(TComponent* owner);

    TDateLanguages Language() const { return FLanguage; }
    void SetLanguage(TDateLanguages lang);
    const std::string& DefaultFormat() const { return FDefaultFormat; }
    void SetDefaultFormat(const std::string& f);
    const std::string& ErrMsg() const { return FErrMsg; }
    void SetErrMsg(const std::string& m) { FErrMsg = m; }
    bool LastDay() const { return FLastDay; }
    void SetLastDay(bool v);
    bool Editing() const { return FEditing; }
    int ChangeLock() const { return FChangeLock; }
    std::string Placeholder() const { return DatePlaceholder(FLanguage); }

    // The date the text stands for (0 is the empty date).
    TDateTime Date() const;
    void SetDate(TDateTime value);
    // `_Date` and `DateString`: "dd.mm.yyyy", the empty date as "30.12.1899".
    std::string DateText() const;
    void SetDateText(const std::string& text);

    // The date-text test with "." (day-first) or "-" (year-first), two-digit years widened
    // into the window of 60 years before and 40 after the current year.
    static bool IsValidDateText(const std::string& text, char separator);
    // The refusal of an invalid text on leaving (and before the form closes): false when
    // refused.
    bool ValidateDateEdit(bool show);
    bool ValidateBeforeLeave() override { return ValidateDateEdit(true); }

    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;
    void Change() override;
    void Loaded() override;
    bool PeerEvent(QEvent* e) override;
    void SetPopupFontSize(int size);

    // The widest text the field can show in its form and language: each month's date with
    // two-digit days and a four-digit year of the font's widest digit, the placeholder, the
    // default format and the empty mask.
    std::string WidestText() const;
    // The width that shows the widest text whole beside the button, inside the frame and the
    // line edit's own margins, in the field's font. The field is never narrower (when it is
    // not aligned to its parent): a width given it below this one, or a font, language,
    // format or button that needs more, widens it to this one.
    int WidthForWidestText() const;
    void SetBounds(int l, int t, int w, int h) override;
    void FontChanged() override;

protected:
    void OpenCalendar() override;
    void PassCalendarSettings() override;
    void RoomChanged() override { KeepRoomForWidestText(); }

private:
    enum TInputForm { ifDayFirst, ifYearFirst, ifOther };
    TInputForm InputForm() const;
    char Separator() const;
    QString EditMaskOfForm() const;
    QString EmptyEditText() const;
    TDateTime DefaultDate() const;
    std::string FormatDate(TDateTime d) const;
    bool ReadInFormat(const std::string& text, TDateTime& d) const;
    TDateTime ReadDisplayForm(const std::string& text) const;
    std::string DisplayText(TDateTime d) const;
    void RenewFormatText();
    // Renews the format text and the current face, keeping `keep`.
    void RenewFace(TDateTime keep);
    // Shows the display face; false when validation refused the text.
    bool ShowDisplayForm(bool validate);
    void SetMask(const QString& mask);
    void RemoveMask();
    void SetShownText(const std::string& t);
    bool ValidateDateEdit(bool show, bool afterFocusChange);
    void ReportRefusal(bool show);
    void AcceptCalendarDate(TDateTime d, bool fromDialog);
    bool TypeDigit(char key);
    void KeepRoomForWidestText();

    TDateLanguages FLanguage = dlSys;
    bool FLastDay = false;
    std::string FDefaultFormat = "dd.mm.aaaa";
    std::string FErrMsg;
    int FChangeLock = 0;
    bool FEditing = false;
};

// The control-library conventions: the mandatory mark left of the button.
class Te3CustomDateEdit : public TLangDateEdit {
    VCL_CLASS(Te3CustomDateEdit)
public:
    explicit Te3CustomDateEdit(TComponent* owner) : TLangDateEdit(owner) {}
    std::array<int, 6> MarkPoints() const override;
};

class Te3DateEdit : public Te3CustomDateEdit {
    VCL_CLASS(Te3DateEdit)
public:
    explicit Te3DateEdit(TComponent* owner) : Te3CustomDateEdit(owner) {}
};

class Te3_DateEdit : public Te3DateEdit {
    VCL_CLASS(Te3_DateEdit)
public:
    explicit Te3_DateEdit(TComponent* owner) : Te3DateEdit(owner) {}
};

}  // namespace e3
