/*
 * Implements a date entry field: a line edit with a calendar button that shows its date in a
 * readable display form while unfocused and switches to a digit mask while the field is entered.
 * TLangDateEdit derives a format text from DefaultFormat or the locale, and Date, SetDate,
 * ShowDisplayForm, RenewFace and validation all branch on whether that text is the day-first form,
 * the year-first form or another one. DoEnter swaps the display text for the masked input,
 * KeyPress sends each digit through TypeDigit, which checks it against day and month limits, and
 * DoExit validates and restores the display form. FChangeLock is raised around these internal text
 * swaps so they never fire Change. The popup calendar or the date dialog hands its choice back
 * through AcceptCalendarDate, and the StaticClass functions register the published properties of
 * each class level.
 */
#include "e3DateEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "e3Containers.h"
#include "e3Locale.h"
#include "e3MessageBox.h"
#include "u3Convert.h"
#include "u3StrLib.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// The two format texts that get their own mask and display handling; any other format text is the
// "other" input form.
const char* const kDayFirst = "DD.MM.YYYY";
const char* const kYearFirst = "YYYY-MM-DD";
// Masks in the edit-mask syntax: digits only, literals stored with the text (the 1), and '_' as
// the blank.
const char* const kDayFirstMask = "99.99.9999;1;_";
const char* const kYearFirstMask = "9999-99-99;1;_";

// The seven day names used for both StartOfWeek (an index 0..6) and the Weekends set (one bit per
// name).
const std::vector<std::string>& DayNames() {
    static const std::vector<std::string> v = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return v;
}

// At most nine characters, so std::stoi on an accepted string can never overflow a 32-bit int; an
// empty string is refused, which also rejects blank parts of a date.
bool AllDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The year of two digits or less, widened into the window of the current year.
int WidenYear(int y) {
    // Years of three or more digits pass unchanged. A shorter year lands in the hundred years that
    // begin 60 years before the current one: with that window starting at 1964, 30 becomes 1930,
    // is below the start and so becomes 2030, while 70 stays 1970.
    if (y >= 100) return y;
    int cy, cm, cd;
    u3::DecodeDate(Today(), cy, cm, cd);
    const int n = cy - 60;
    y += (n / 100) * 100;
    if (y < n) y += 100;
    return y;
}

// Always returns at least one part: an empty text gives one empty part, "5..7" gives "5", "" and
// "7". Callers then count the parts to reject texts with the wrong number of separators.
std::vector<std::string> SplitAt(const std::string& t, char sep) {
    std::vector<std::string> parts(1);
    for (char c : t) {
        if (c == sep)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The calendar glyph of the button: a small sheet with a dark top band and a grid of days.
QIcon CalendarIcon() {
    // Drawn at run time into a 14 x 13 transparent pixmap, the same size PlaceButton sets as the
    // button's icon size.
    QPixmap pm(14, 13);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawRect(0, 1, 13, 11);
    p.fillRect(1, 2, 12, 3, QColor(0, 0, 128));
    p.setPen(QColor(96, 96, 96));
    for (int y = 6; y <= 10; y += 2)
        for (int x = 2; x <= 11; x += 3) p.drawPoint(x, y);
    return QIcon(pm);
}

}  // namespace

// ---- class information ----------------------------------------------------------------------

TClassInfo& TCustomLangDateEdit::StaticClass() {
    // Each StaticClass builds its class record once, as a function-local static, linked to its
    // parent's record, so the chain of names follows the C++ inheritance.
    static TClassInfo info("TCustomLangDateEdit", &Te3CustomEdit::StaticClass());
    return info;
}

TClassInfo& TLangDateEdit::StaticClass() {
    static TClassInfo info("TLangDateEdit", &TCustomLangDateEdit::StaticClass());
    return info;
}

TClassInfo& Te3CustomDateEdit::StaticClass() {
    static TClassInfo info("Te3CustomDateEdit", &TLangDateEdit::StaticClass());
    return info;
}

TClassInfo& Te3DateEdit::StaticClass() {
    static TClassInfo info = [] {
        // Only this level and Te3_DateEdit register a factory, so only those two classes can be
        // created by name from the registry.
        TClassInfo c("Te3DateEdit", &Te3CustomDateEdit::StaticClass(),
                     [](TComponent* o) { return new Te3DateEdit(o); });
        using E = Te3DateEdit;
        vcl::TPropBuilder<E>(c)
            .Bool("AutoSelect", &E::AutoSelect, &E::SetAutoSelect)
            .Str(
                "CalendarHints",
                [](E& x) {
                    // Every hint is followed by a CRLF, including the last; the setter splits the
                    // text back into lines.
                    std::string r;
                    for (const std::string& h : x.CalendarHints()) r += h + "\r\n";
                    return r;
                },
                [](E& x, const std::string& v) { x.SetCalendarHints(u3::SplitLines(v)); })
            .Bool("CheckOnExit", &E::CheckOnExit, &E::SetCheckOnExit)
            .Int("ClickKey", &E::ClickKey, &E::SetClickKey)
            .Str("DialogTitle", &E::DialogTitle, &E::SetDialogTitle)
            .Bool("DefaultToday", &E::DefaultToday, &E::SetDefaultToday)
            .Bool("DirectInput", &E::DirectInput, &E::SetDirectInput)
            .Str("EditMask", &E::EditMask, &E::SetEditMask)
            .Str("EditText", &E::EditText, &E::SetEditText)
            .Enum("GlyphKind", {"gkCustom", "gkDefault", "gkDropDown", "gkEllipsis"}, &E::GlyphKind,
                  &E::SetGlyphKind)
            .Object(
                "Glyph", [](E& x) { return static_cast<vcl::TPersistent*>(x.Glyph()); },
                [](E& x, vcl::TPersistent* v) { x.Glyph()->Assign(vcl::As<vcl::TBitmap>(v)); })
            .Int("ButtonWidth", &E::ButtonWidth, &E::SetButtonWidth)
            .Bool(
                "HideSelection", [](E&) { return true; }, [](E&, bool) {})
            .Int("MaxLength", &E::MaxLength, &E::SetMaxLength)
            .Int("NumGlyphs", &E::NumGlyphs, &E::SetNumGlyphs)
            .Enum("PopupAlign", {"epaRight", "epaLeft"}, &E::PopupAlign, &E::SetPopupAlign)
            .Color("PopupColor", &E::PopupColor, &E::SetPopupColor)
            .Bool("ReadOnly", &E::ReadOnly, &E::SetReadOnly)
            .Enum("CalendarStyle", {"csPopup", "csDialog"}, &E::CalendarStyle,
                  [](E& x, int64_t v) { x.SetCalendarStyle(static_cast<TCalendarStyle>(v)); })
            .Enum("StartOfWeek", DayNames(), &E::StartOfWeek, &E::SetStartOfWeek)
            .Set("Weekends", DayNames(), &E::Weekends, &E::SetWeekends)
            .Color("WeekendColor", &E::WeekendColor, &E::SetWeekendColor)
            .Enum("YearDigits", {"dyDefault", "dyFour", "dyTwo"}, &E::YearDigits,
                  [](E& x, int64_t v) { x.SetYearDigits(static_cast<TYearDigits>(v)); })
            .Str("Text", &E::Text, &E::SetText)
            .Float("Date", &E::Date, &E::SetDate)
            .Color("DisabledColor", &E::DisabledColor, &E::SetDisabledColor);
        // Publishes AutoSize from the standard properties.
        PublishStandard(c, "AutoSize", {{"AutoSize", vcl::TPropKind::Boolean, {}, 1}});
        return c;
    }();
    return info;
}

TClassInfo& Te3_DateEdit::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_DateEdit", &Te3DateEdit::StaticClass(),
                     [](TComponent* o) { return new Te3_DateEdit(o); });
        using E = Te3_DateEdit;
        vcl::TPropBuilder<E> b(c);
        // The names starting with "_" are action properties: _SetFocus and _SelectAll read false
        // and act when written, and _PopupFontSize has no getter at all.
        b.Char("BlanksChar", &E::BlanksChar, &E::SetBlanksChar)
            .Str("ButtonHint", &E::ButtonHint, &E::SetButtonHint)
            .Bool("Modified", &E::Modified, &E::SetModified)
            .Int("SelLength", &E::SelLength, &E::SetSelLength)
            .Int("SelStart", &E::SelStart, &E::SetSelStart)
            .Str("SelText", &E::SelText, &E::SetSelText)
            .Bool("LockedEdit", &E::LockedEdit, &E::SetLockedEdit)
            .Str("_Date", &E::DateText, &E::SetDateText)
            .Str("DateString", &E::DateText, &E::SetDateText)
            .Bool(
                "_SetFocus", [](E&) { return false; }, [](E& x, bool) { x.SetFocus(); })
            .Bool(
                "_SelectAll", [](E&) { return false; },
                [](E& x, bool) {
                    // Selecting all is done only when direct input is allowed.
                    if (x.DirectInput()) x.SelectAll();
                })
            .Int("_PopupFontSize", nullptr, &E::SetPopupFontSize)
            .Enum("Language", DateLanguageNames(), &E::Language,
                  [](E& x, int64_t v) { x.SetLanguage(static_cast<TDateLanguages>(v)); })
            .Str("DefaultFormat", &E::DefaultFormat, &E::SetDefaultFormat)
            .Str("ErrMsg", &E::ErrMsg, &E::SetErrMsg)
            .Bool("LastDay", &E::LastDay, &E::SetLastDay);
        // The mandatory mark and OnAcceptDate come first, then the common events; OnAcceptDate
        // uses TExecDateDialog, the handler AcceptCalendarDate looks up.
        PublishMandatoryMark(b);
        b.Ev("OnAcceptDate", "TExecDateDialog");
        PublishEvents(b, {"OnButtonClick", "OnChange", "OnClick", "OnDblClick", "OnDragDrop",
                          "OnDragOver", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress",
                          "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"});
        // The standard control properties named in the string are published, with BorderStyle
        // given its enum names.
        PublishStandard(c,
                        "BorderStyle Ctl3D DragCursor DragMode ImeMode ImeName Parent "
                        "ParentColor ParentCtl3D ParentFont ParentShowHint",
                        {{"BorderStyle", vcl::TPropKind::Enum, BorderStyleNames(), 1}});
        return c;
    }();
    return info;
}

// ---- TCustomLangDateEdit: the date edit's base -----------------------------------------------

TCustomLangDateEdit::TCustomLangDateEdit(TComponent* owner) : Te3CustomEdit(owner) {
    // The drop-down calendar is made with the field as its owner; the constructors of the derived
    // class connect its callbacks.
    FPopup = new TPopupCalendar(this);
}

TCustomLangDateEdit::~TCustomLangDateEdit() {
    // The drop-down no longer reports to the field, then goes with it.
    if (FPopup) {
        // The callbacks are cleared before ClosePopup, so nothing the popup reports while closing
        // reaches a field that is being destroyed.
        FPopup->OnAccept = nullptr;
        FPopup->OnClosed = nullptr;
        FPopup->ClosePopup();
    }
}

// Every level of the hierarchy reports the property set of Te3DateEdit as its published class.
const TClassInfo& TCustomLangDateEdit::PublishedClass() const {
    return Te3DateEdit::StaticClass();
}

QWidget* TCustomLangDateEdit::CreatePeer(QWidget* parentWidget) {
    // The button is a child of the line edit, found again later by its object name "dateButton" in
    // Button().
    QWidget* w = TAlignEdit::CreatePeer(parentWidget);
    auto* b = new QToolButton(w);
    b->setObjectName("dateButton");
    // NoFocus keeps a click on the button from taking the focus away from the line edit.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::ArrowCursor);
    b->setIcon(CalendarIcon());
    b->setAutoRaise(false);
    // The click first checks that the widget still belongs to this control, then runs ButtonClick
    // inside vcl::Guarded.
    QObject::connect(b, &QToolButton::clicked, w, [this, w] {
        if (vcl::ControlOfWidget(w) != this) return;
        vcl::Guarded([this] { ButtonClick(); });
    });
    return w;
}

// nullptr until a peer exists, so every caller must handle the case without a button.
QToolButton* TCustomLangDateEdit::Button() const {
    QWidget* w = PeerIfAny();
    return w ? w->findChild<QToolButton*>("dateButton") : nullptr;
}

void TCustomLangDateEdit::UpdatePeer() {
    Te3CustomEdit::UpdatePeer();
    PlaceButton();
}

void TCustomLangDateEdit::PlaceButton() {
    // Both the button and the line-edit peer must exist; otherwise nothing is placed.
    QToolButton* b = Button();
    auto* e = dynamic_cast<QLineEdit*>(PeerIfAny());
    if (!b || !e) return;
    const int frame = 2;
    // The button fills the height inside a two-pixel frame, at least 8 pixels: a field 21 high
    // gets a 17-pixel button. Its width is FButtonWidth kept within the inner width, so a 121-wide
    // field allows at most 117.
    const int h = std::max(8, Height() - 2 * frame);
    const int w = std::clamp(FButtonWidth, 0, std::max(0, Width() - 2 * frame));
    b->setGeometry(Width() - frame - w, frame, w, h);
    b->setIconSize(QSize(14, 13));
    b->setToolTip(QString::fromStdString(FButtonHint));
    // A glyph of its own replaces the calendar sheet when the kind is custom.
    b->setIcon(FGlyphKind == 0 && !FGlyph.Empty() ? QIcon(FGlyph.Pixmap) : CalendarIcon());
    b->setEnabled(Enabled());
    // A zero width hides the button, and the right text margin equals the button width so the text
    // never runs under it.
    b->setVisible(w > 0);
    e->setTextMargins(0, 0, w, 0);
}

bool TCustomLangDateEdit::PeerEvent(QEvent* e) {
    // Resizing the peer moves the button before the base class handles the event.
    if (e->type() == QEvent::Resize) PlaceButton();
    return Te3CustomEdit::PeerEvent(e);
}

void TCustomLangDateEdit::SetButtonWidth(int w) {
    // Negative widths become 0, which hides the button; RoomChanged tells the layout that the room
    // for text changed.
    FButtonWidth = std::max(0, w);
    PlaceButton();
    RoomChanged();
}

void TCustomLangDateEdit::SetButtonHint(const std::string& h) {
    FButtonHint = h;
    PlaceButton();
}

void TCustomLangDateEdit::SetStartOfWeek(int d) {
    // Out-of-range days are clamped to 0..6, one index per DayNames entry.
    FStartOfWeek = std::clamp(d, 0, 6);
    PassCalendarSettings();
}

void TCustomLangDateEdit::SetWeekends(unsigned w) {
    // Only the low seven bits are kept, one per day of DayNames.
    FWeekends = w & 0x7F;
    PassCalendarSettings();
}

void TCustomLangDateEdit::SetWeekendColor(vcl::TColor c) {
    FWeekendColor = c;
    PassCalendarSettings();
}

void TCustomLangDateEdit::SetCalendarHints(const std::vector<std::string>& hints) {
    FCalendarHints = hints;
    PassCalendarSettings();
}

void TCustomLangDateEdit::SetYearDigits(TYearDigits d) {
    FYearDigits = d;
    PassCalendarSettings();
}

void TCustomLangDateEdit::ButtonClick() {
    // ONBUTTONCLICK fires even when the field is read-only or disabled; only the calendar is
    // withheld.
    FireNotify("ONBUTTONCLICK");
    if (ReadOnly() || !Enabled()) return;
    OpenCalendar();
}

void TCustomLangDateEdit::KeyDown(uint16_t& key, vcl::TShiftState shift) {
    // The click key (Alt+Down) opens the calendar.
    int shortcut = key;
    // The key code is combined with modifier bits (0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) into one
    // value compared with FClickKey; a matching key is set to 0 so no other handler sees it.
    if (shift & vcl::ssShift) shortcut |= 0x2000;
    if (shift & vcl::ssCtrl) shortcut |= 0x4000;
    if (shift & vcl::ssAlt) shortcut |= 0x8000;
    if (key != 0 && shortcut == FClickKey) {
        key = 0;
        ButtonClick();
        return;
    }
    Te3CustomEdit::KeyDown(key, shift);
}

void TCustomLangDateEdit::MouseUpCaret(int) {
    // Typing begins at the start of the date.
    if (SelLength() <= 1) SetSelection(0, std::min(1, static_cast<int>(WindowText().size())));
}

// ---- TLangDateEdit --------------------------------------------------------------------------

TLangDateEdit::TLangDateEdit(TComponent* owner) : TCustomLangDateEdit(owner) {
    // The format text is renewed before anything else, because the input form, the masks and
    // RenewFace all depend on it; RenewFace(0) then shows the face of an empty date.
    FWidth = 121;
    FHeight = 21;
    RenewFormatText();
    // A date picked in the popup is taken as a popup choice (fromDialog false).
    PopupCalendar()->OnAccept = [this](TDateTime d) { AcceptCalendarDate(d, false); };
    PassCalendarSettings();
    RenewFace(0);
}

TLangDateEdit::TInputForm TLangDateEdit::InputForm() const {
    // Only an exact match of the upper-cased format text selects one of the two special forms.
    if (FFormatText == kDayFirst) return ifDayFirst;
    if (FFormatText == kYearFirst) return ifYearFirst;
    return ifOther;
}

// The separator is the first character of the format text that is not D, M or Y; a text made only
// of letters falls back to '.'.
char TLangDateEdit::Separator() const {
    for (char c : FFormatText)
        if (c != 'D' && c != 'M' && c != 'Y') return c;
    return '.';
}

QString TLangDateEdit::EditMaskOfForm() const {
    // For the other form each D, M or Y becomes a digit place and characters the mask syntax
    // treats as special are escaped, so "DD/MM/YYYY" becomes "99/99/9999;1;_".
    switch (InputForm()) {
        case ifDayFirst:
            return kDayFirstMask;
        case ifYearFirst:
            return kYearFirstMask;
        default: {
            QString m;
            for (char c : FFormatText) {
                if (c == 'D' || c == 'M' || c == 'Y')
                    m += '9';
                else if (QString("09#LlAaCc<>!\\:;").contains(QChar(c)))
                    m += QString("\\") + QChar(c);
                else
                    m += QChar(c);
            }
            return m + ";1;_";
        }
    }
}

QString TLangDateEdit::EmptyEditText() const {
    // The text of a mask with every place blank, such as "__.__.____" for the day-first mask.
    return TEditMask(EditMaskOfForm()).EmptyText();
}

TDateTime TLangDateEdit::DefaultDate() const {
    // 0 is the empty date everywhere in this class.
    return DefaultToday() ? Today() : 0;
}

void TLangDateEdit::RenewFormatText() {
    // A DefaultFormat equal to one of the special forms, in any letter case, is used as is.
    const std::string up = vcl::UpperCase(FDefaultFormat);
    if (up == kDayFirst || up == kYearFirst) {
        FFormatText = up;
        return;
    }
    // The locale's short date form with a four-digit year.
    std::string f;
    char last = 0;
    // Runs of the same letter are collapsed and each letter is widened: "d/M/yy" gives
    // "DD/MM/YYYY". Any result that is not ten characters long (a format with other parts) is
    // replaced by "DD/MM/YYYY".
    for (char c : vcl::UpperCase(FormatSettings().ShortDateFormat)) {
        if (c == 'D' || c == 'M' || c == 'Y') {
            if (c != last) f += c == 'Y' ? "YYYY" : std::string(2, c);
        } else {
            f += c;
        }
        last = c;
    }
    if (f.size() != 10) f = "DD/MM/YYYY";
    FFormatText = f;
}

// Repeated letters are written once, so "DD.MM.YYYY" with day 7 and month 3 gives "07.03."
// followed by the year padded to four digits.
std::string TLangDateEdit::FormatDate(TDateTime d) const {
    int y, m, day;
    u3::DecodeDate(d, y, m, day);
    std::string r;
    char last = 0;
    for (char c : FFormatText) {
        char buf[16];
        if (c == last && (c == 'D' || c == 'M' || c == 'Y')) continue;
        if (c == 'D')
            std::snprintf(buf, sizeof buf, "%.2d", day);
        else if (c == 'M')
            std::snprintf(buf, sizeof buf, "%.2d", m);
        else if (c == 'Y')
            std::snprintf(buf, sizeof buf, "%.4d", y);
        else
            std::snprintf(buf, sizeof buf, "%c", c);
        r += buf;
        last = c;
    }
    return r;
}

bool TLangDateEdit::ReadInFormat(const std::string& text, TDateTime& d) const {
    // The field order is taken from the first appearance of each letter, so "YYYY-MM-DD" gives
    // "YMD". Each part is trimmed and must be one to nine digits, so a mask blank such as "__"
    // refuses the whole text.
    const std::vector<std::string> parts = SplitAt(text, Separator());
    std::string order;
    for (char c : FFormatText)
        if ((c == 'D' || c == 'M' || c == 'Y') && order.find(c) == std::string::npos) order += c;
    if (parts.size() != 3 || order.size() != 3) return false;
    int v[3] = {0, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        const std::string p = u3::Trim(parts[i]);
        if (!AllDigits(p)) return false;
        // Example in the day-first form: "5.3.24" gives day 5, month 3 and the year 24 widened by
        // WidenYear, then TryEncodeDate decides whether the day exists.
        v[i] = std::stoi(p);
    }
    int y = 0, m = 0, day = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (order[i] == 'D') day = v[i];
        if (order[i] == 'M') m = v[i];
        if (order[i] == 'Y') y = WidenYear(v[i]);
    }
    return u3::TryEncodeDate(y, m, day, d);
}

// Static: the parts are read as day, month, year unless the separator is '-', where the first and
// last are swapped to read year, month, day. Parts are not trimmed, so spaces refuse the text.
bool TLangDateEdit::IsValidDateText(const std::string& text, char separator) {
    const std::vector<std::string> parts = SplitAt(text, separator);
    if (parts.size() != 3) return false;
    for (const std::string& p : parts)
        if (!AllDigits(p)) return false;
    int d = std::stoi(parts[0]), m = std::stoi(parts[1]), y = std::stoi(parts[2]);
    if (separator == '-') std::swap(d, y);
    y = WidenYear(y);
    // Month and day ranges are checked first; u3::IsValidDate then rejects days the month does not
    // have.
    if (y == 0 || m == 0 || m > 12 || d == 0 || d > 31) return false;
    return u3::IsValidDate(y, m, d);
}

// Reads the text DisplayText writes: day, a dot for German and Portuguese, a space, the short
// month name, a space and a four-digit year. A numeric month is accepted too, and any other text
// gives DefaultDate.
TDateTime TLangDateEdit::ReadDisplayForm(const std::string& text) const {
    const bool dotted = FLanguage == dlDe || FLanguage == dlPt;
    const char sep = dotted ? '.' : ' ';
    const size_t p = text.find(sep);
    // The year is taken as the last four characters; a text too short for a separator plus four
    // characters is not a display text.
    if (p == std::string::npos || p == 0 || text.size() < p + 1 + 4) return DefaultDate();
    const std::string dayText = text.substr(0, p);
    const std::string yearText = text.substr(text.size() - 4);
    std::string monthText = text.substr(p + 1, text.size() - 4 - (p + 1));
    // One trailing space before the year is dropped. In the dotted languages the month keeps its
    // leading space, which is why a space is put before each name compared.
    if (!monthText.empty() && monthText.back() == ' ') monthText.pop_back();
    if (!AllDigits(dayText) || !AllDigits(yearText)) return DefaultDate();
    int month = 0;
    if (AllDigits(u3::Trim(monthText))) {
        month = std::stoi(u3::Trim(monthText));
    } else {
        for (int i = 1; i <= 12 && !month; ++i) {
            const std::string name = (dotted ? " " : "") + DateShortMonthName(FLanguage, i);
            if (monthText == name) month = i;
        }
    }
    TDateTime d = 0;
    // A month name that matched nothing leaves month at 0, and DefaultDate is returned when
    // TryEncodeDate refuses the values.
    if (!u3::TryEncodeDate(std::stoi(yearText), month, std::stoi(dayText), d)) return DefaultDate();
    return d;
}

TDateTime TLangDateEdit::Date() const {
    const std::string t = EditText();
    // In the day-first form a text that is no valid numeric date is read as the display form; the
    // year-first form has no other face, so an invalid text gives 0 rather than DefaultDate.
    switch (InputForm()) {
        case ifDayFirst: {
            if (t == Placeholder()) return DefaultDate();
            if (IsValidDateText(t, '.')) {
                TDateTime d = 0;
                return ReadInFormat(t, d) ? d : DefaultDate();
            }
            return ReadDisplayForm(t);
        }
        case ifYearFirst: {
            if (vcl::UpperCase(t) == kYearFirst) return DefaultDate();
            TDateTime d = 0;
            if (IsValidDateText(t, '-') && ReadInFormat(t, d)) return d;
            return 0;
        }
        default: {
            TDateTime d = 0;
            return ReadInFormat(t, d) ? d : DefaultDate();
        }
    }
}

void TLangDateEdit::SetDate(TDateTime value) {
    TDateTime probe = 0;
    int y = 0, m = 0, d = 0;
    // Values that are not finite, lie outside the range tested here, or do not survive decoding
    // and encoding again are replaced by DefaultDate, as is a value whose day part is 0. The time
    // of day is dropped by floor.
    bool valid = std::isfinite(value) && value > -693594.0 && value < 2958466.0;
    if (valid) {
        u3::DecodeDate(value, y, m, d);
        valid = u3::TryEncodeDate(y, m, d, probe);
    }
    if (!valid || std::floor(value) == 0) value = DefaultDate();
    value = std::floor(value);
    const TDateTime before = Date();
    std::string text;
    // A zero date shows the empty mask while the field is being edited with a mask, otherwise the
    // placeholder (day-first) or DefaultFormat (year-first); in the other form the text stays
    // empty.
    if (value != 0)
        text = FormatDate(value);
    else if (FEditing && IsMasked())
        text = EmptyEditText().toStdString();
    else if (InputForm() == ifDayFirst)
        text = Placeholder();
    else if (InputForm() == ifYearFirst)
        text = FDefaultFormat;
    SetShownText(text);
    // Modified reports only a change of the date read back, not of the text.
    FModified = Date() != before;
    if (!FEditing) ShowDisplayForm(false);
}

std::string TLangDateEdit::DateText() const {
    // The date as dotted text through u3, whatever format the field shows.
    return u3::DateToDotText(Date());
}

void TLangDateEdit::SetDateText(const std::string& text) {
    SetDate(u3::DotTextToDate(text));
}

void TLangDateEdit::SetShownText(const std::string& t) {
    // While masked the text goes through SetText so the mask applies; the unmasked display form is
    // written straight to the window.
    if (IsMasked())
        SetText(t);
    else
        SetWindowText(QString::fromStdString(t));
}

void TLangDateEdit::SetMask(const QString& mask) {
    // The lock keeps the text change that comes with a new mask from firing Change; the mask is
    // only set when it differs or none is set.
    ++FChangeLock;
    if (!IsMasked() || QString::fromStdString(EditMask()) != mask) SetEditMask(mask.toStdString());
    --FChangeLock;
}

void TLangDateEdit::RemoveMask() {
    if (!IsMasked()) return;
    ++FChangeLock;
    SetEditMask("");
    --FChangeLock;
}

// The day has no leading zero while the year is padded to four digits, and German and Portuguese
// put a dot after the day; ReadDisplayForm reads this text back.
std::string TLangDateEdit::DisplayText(TDateTime d) const {
    int y, m, day;
    u3::DecodeDate(d, y, m, day);
    const bool dotted = FLanguage == dlDe || FLanguage == dlPt;
    char year[8];
    std::snprintf(year, sizeof year, "%.4d", y);
    return std::to_string(day) + (dotted ? "." : "") + " " + DateShortMonthName(FLanguage, m) +
           " " + year;
}

std::string TLangDateEdit::WidestText() const {
    const QFont font = Font()->ToQFont();
    const QFontMetricsF fm(font);
    // The widest digit glyph of the font is found first, then every digit of the candidate texts
    // is replaced by it, so the width found holds for any date.
    QChar widest = u'0';
    for (char16_t c = u'1'; c <= u'9'; ++c)
        if (fm.horizontalAdvance(QChar(c)) > fm.horizontalAdvance(widest)) widest = QChar(c);
    // The candidates are the empty faces (placeholder, default format, empty mask) and the display
    // and input texts of the 28th of every month, so the longest month name is measured.
    std::vector<QString> texts = {QString::fromStdString(Placeholder()),
                                  QString::fromStdString(FDefaultFormat), EmptyEditText()};
    for (int m = 1; m <= 12; ++m) {
        // Every month has a 28th: two digits of day, two of month, four of year.
        const TDateTime d = u3::EncodeDate(2028, m, 28);
        for (const std::string& t : {DisplayText(d), FormatDate(d)}) {
            QString q = QString::fromStdString(t);
            for (QChar& c : q)
                if (c.isDigit()) c = widest;
            texts.push_back(q);
        }
    }
    QString best;
    qreal bestWidth = -1;
    // Only a strictly wider text replaces the best one, so among texts of equal width the first
    // stays.
    for (const QString& t : texts) {
        const qreal w = fm.horizontalAdvance(t);
        if (w > bestWidth) {
            bestWidth = w;
            best = t;
        }
    }
    return best.toStdString();
}

int TLangDateEdit::WidthForWidestText() const {
    // A line edit keeps two pixels clear on each side of its text and one for the caret; its
    // frame is the style's.
    constexpr int kLineEditMargins = 2 * 2 + 1;
    const QFont font = Font()->ToQFont();
    const qreal text = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(WidestText()));
    int frame = 0;
    // With a peer, the frame is the part of the widget width that the style's line-edit contents
    // rect does not use; without one it falls back to twice the style's default frame width.
    if (auto* e = dynamic_cast<QLineEdit*>(PeerIfAny())) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->rect();
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        frame = e->width() - contents.width();
    } else if (QStyle* style = QApplication::style()) {
        frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    }
    // The ceiling of the text width, the line-edit margins, the frame and the button width
    // together give the smallest width that shows the widest text whole.
    return static_cast<int>(std::ceil(text)) + kLineEditMargins + frame + ButtonWidth();
}

void TLangDateEdit::KeepRoomForWidestText() {
    // Skipped while loading or when aligned; SetBounds applies no minimum in those cases either.
    if (Loading() || Align() != vcl::alNone) return;
    // Re-applies the current width so the minimum taken by SetBounds can widen a field that has
    // become too narrow.
    if (Width() < WidthForWidestText()) SetWidth(Width());
}

void TLangDateEdit::SetBounds(int l, int t, int w, int h) {
    // Any width asked for is raised to the room the widest text needs, so a field never gets
    // narrower than its longest date.
    if (!Loading() && Align() == vcl::alNone) w = std::max(w, WidthForWidestText());
    TCustomLangDateEdit::SetBounds(l, t, w, h);
}

void TLangDateEdit::FontChanged() {
    TCustomLangDateEdit::FontChanged();
    KeepRoomForWidestText();
}

bool TLangDateEdit::ShowDisplayForm(bool validate) {
    ++FChangeLock;
    // The guard lowers the lock on every return path of the switch.
    struct TUnlock {
        int& Lock;
        ~TUnlock() { --Lock; }
    } unlock{FChangeLock};
    const std::string t = EditText();
    const std::string empty = EmptyEditText().toStdString();
    switch (InputForm()) {
        case ifDayFirst: {
            // Validation comes first: a refused text stays as typed, a reset one shows below.
            if (validate && !ValidateDateEdit(true, true)) return false;
            const std::string now = EditText();
            // An empty input in the day-first form shows the placeholder unmasked, unless
            // DefaultToday turns the empty date into today, and clears the refusal mark.
            if ((now == empty || now == Placeholder()) && !DefaultToday()) {
                RemoveMask();
                SetWindowText(QString::fromStdString(Placeholder()));
                SetTag(0);
                return true;
            }
            const TDateTime d = Date();
            if (d == 0 && now == Placeholder()) return true;
            RemoveMask();
            // While Tag still marks a refused text, DefaultFormat is shown instead of a date.
            SetWindowText(QString::fromStdString(Tag() ? FDefaultFormat : DisplayText(d)));
            return true;
        }
        case ifYearFirst: {
            // A year-first text that is not yet a valid date but has a numeric year and month is
            // completed: a missing day becomes the last day of the month, so month 02 of a common
            // year gets day 28.
            if (!IsValidDateText(t, '-') && t.size() >= 7) {
                const std::string ys = t.substr(0, 4), ms = t.substr(5, 2);
                if (AllDigits(ys) && AllDigits(ms)) {
                    const int y = std::stoi(ys), m = std::stoi(ms);
                    const std::string ds = t.size() >= 10 ? t.substr(8, 2) : std::string();
                    // A month out of range has no last day: the text is refused below.
                    const int d = AllDigits(ds) ? std::stoi(ds) : DaysOfMonth(y, m);
                    char buf[40];
                    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d", y, m, d);
                    SetShownText(buf);
                }
            }
            if (validate && !ValidateDateEdit(true, true)) {
                SetShownText(FDefaultFormat);
                return false;
            }
            // An empty date (also one just reset by validation) shows the default format.
            const std::string now = EditText();
            // Also reached after validation has reset the text, because the text is read again
            // here.
            if ((vcl::UpperCase(now) == kYearFirst || now == empty) && !DefaultToday()) {
                RemoveMask();
                SetWindowText(QString::fromStdString(FDefaultFormat));
                SetTag(0);
                return true;
            }
            const TDateTime d = Date();
            if (d == 0 && vcl::UpperCase(EditText()) == kYearFirst) return true;
            RemoveMask();
            int y, m, day;
            u3::DecodeDate(d, y, m, day);
            // With LastDay the day shown is always the last day of the month, whatever day was
            // typed.
            if (FLastDay) day = DaysOfMonth(y, m);
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d", y, m, day);
            SetWindowText(buf);
            return true;
        }
        default:
            return true;
    }
}

void TLangDateEdit::RenewFace(TDateTime keep) {
    // The format text is renewed first because the branches below depend on the input form it
    // gives.
    RenewFormatText();
    // The other form always stays masked and shows the kept date in that format, or nothing.
    if (InputForm() == ifOther) {
        SetMask(EditMaskOfForm());
        SetShownText(keep != 0 ? FormatDate(keep) : std::string());
        return;
    }
    // While a refusal is marked or the field is being edited, the masked input face is kept so the
    // user keeps typing into it.
    if (Tag() || FEditing) {
        SetMask(EditMaskOfForm());
        SetShownText(keep != 0 ? FormatDate(keep) : EmptyEditText().toStdString());
        PassCalendarSettings();
        return;
    }
    // The display face of the kept date, without validation.
    RemoveMask();
    ++FChangeLock;
    if (keep != 0)
        SetWindowText(QString::fromStdString(FormatDate(keep)));
    else
        SetWindowText(
            QString::fromStdString(InputForm() == ifDayFirst ? Placeholder() : FDefaultFormat));
    // Shows the display form of the text just written, without validation, while the lock holds
    // back Change.
    ShowDisplayForm(false);
    --FChangeLock;
}

void TLangDateEdit::SetLanguage(TDateLanguages lang) {
    // Languages past dlSys are clamped to dlSys.
    if (lang > dlSys) lang = dlSys;
    // The date is read in the old language before the change, since the display text depends on
    // the language.
    const TDateTime keep = Date();
    FLanguage = lang;
    // Only a language other than the system one replaces the calendar hints.
    if (lang != dlSys) TCustomLangDateEdit::SetCalendarHints(DateButtonHints(lang));
    if (!Loading()) RenewFace(keep);
    PassCalendarSettings();
    KeepRoomForWidestText();
}

void TLangDateEdit::SetDefaultFormat(const std::string& f) {
    const TDateTime keep = Date();
    FDefaultFormat = f;
    if (!Loading()) RenewFace(keep);
    KeepRoomForWidestText();
}

void TLangDateEdit::SetLastDay(bool v) {
    FLastDay = v;
    if (!FEditing && !Loading()) ShowDisplayForm(false);
}

void TLangDateEdit::Loaded() {
    TCustomLangDateEdit::Loaded();
    // The setters skip RenewFace while loading, so the face and the width are set up here once the
    // properties are streamed in.
    RenewFace(Date());
    KeepRoomForWidestText();
}

void TLangDateEdit::PassCalendarSettings() {
    // The calendar shows four-digit years unless YearDigits is dyTwo.
    ConfigureDropDownCalendar(PopupCalendar(), StartOfWeek(), Weekends(),
                              DateLanguageCode(FLanguage), YearDigits() != dyTwo, CalendarHints(),
                              WeekendColor());
}

void TLangDateEdit::SetPopupFontSize(int size) {
    PopupCalendar()->SetFontSize(size);
}

void TLangDateEdit::Change() {
    // Change is only passed on while no internal text swap holds FChangeLock.
    if (FChangeLock == 0) TCustomLangDateEdit::Change();
}

// ---- validation -----------------------------------------------------------------------------

bool TLangDateEdit::ValidateDateEdit(bool show) {
    // The one-argument form validates as if no focus change were under way, so any message is
    // shown at once.
    return ValidateDateEdit(show, false);
}

bool TLangDateEdit::ValidateDateEdit(bool show, bool afterFocusChange) {
    const std::string t = EditText();
    bool refused = false;
    switch (InputForm()) {
        case ifDayFirst:
            // The empty mask and the placeholder are accepted as "no date" in the day-first form;
            // the year-first form accepts the default format in any case, the all-blank mask and
            // any valid date.
            refused = !(t == EmptyEditText().toStdString() || t == Placeholder()) &&
                      !IsValidDateText(t, '.');
            break;
        case ifYearFirst:
            refused =
                !(vcl::UpperCase(t) == kYearFirst || t == "____-__-__" || IsValidDateText(t, '-'));
            break;
        default:
            return true;
    }
    if (!refused) return true;
    // Without an error message a refused text is quietly reset to today or to empty, and the field
    // counts as valid.
    if (FErrMsg.empty()) {
        SetDate(DefaultToday() ? Today() : 0);
        return true;
    }
    // Tag 1 marks the refused text, which DoEnter then keeps as typed instead of rebuilding the
    // input.
    SetTag(1);
    QWidget* w = PeerIfAny();
    if (afterFocusChange && w) {
        // The message and the return of the focus wait until the focus change has finished.
        QTimer::singleShot(0, w, [this, w, show] {
            if (vcl::ControlOfWidget(w) != this) return;
            vcl::Guarded([this, show] { ReportRefusal(show); });
        });
    } else {
        ReportRefusal(show);
    }
    return false;
}

void TLangDateEdit::ReportRefusal(bool show) {
    if (show) ShowButtonMessage("Error", FErrMsg, {"OK"});
    // The focus goes back to the field when it can take it; a field that cannot take it, or
    // already has it, loses the mark here.
    if (Focused())
        SetTag(0);  // entering would have cleared the mark; the field already has the focus
    else if (CanFocus())
        SetFocus();
    else
        SetTag(0);
    // After SetFocus the field may already have the focus with the mark still set; it is cleared
    // so the field does not stay marked while entered.
    if (Focused() && Tag()) SetTag(0);
    if (DirectInput()) SelectAll();
}

// ---- entering and leaving -------------------------------------------------------------------

void TLangDateEdit::DoEnter() {
    // The whole swap from display form to input form runs under the lock, so none of its text
    // changes fire Change.
    ++FChangeLock;
    switch (InputForm()) {
        case ifDayFirst:
            if (!Tag()) {
                if (EditText() != Placeholder() || DefaultToday()) {
                    const TDateTime d = Date();
                    // The display text is cleared before the mask is applied, so it is never
                    // forced through the mask; the date is read beforehand and written back in the
                    // input form.
                    SetWindowText(QString());
                    SetMask(kDayFirstMask);
                    SetShownText(d != 0 ? FormatDate(d) : EmptyEditText().toStdString());
                } else {
                    SetMask(kDayFirstMask);
                    SetShownText(EmptyEditText().toStdString());
                }
            }
            SetTag(0);
            break;
        case ifYearFirst:
            if (!Tag()) {
                if (vcl::UpperCase(EditText()) != kYearFirst || DefaultToday()) {
                    const std::string keep = EditText();
                    SetMask(kYearFirstMask);
                    // The typed year-first text is kept as it is unless it is the default format,
                    // which becomes the empty mask.
                    SetShownText(vcl::UpperCase(keep) == kYearFirst ? EmptyEditText().toStdString()
                                                                    : keep);
                } else {
                    SetMask(kYearFirstMask);
                    SetShownText(EmptyEditText().toStdString());
                }
            }
            SetTag(0);
            break;
        default:
            if (!IsMasked()) SetMask(EditMaskOfForm());
            break;
    }
    // Modified starts anew on each entry; FEditing is only set after the lock is released, and the
    // caret goes to the start.
    FModified = false;
    FireNotify("ONENTER");
    --FChangeLock;
    FEditing = true;
    PlaceMaskCaret(0);
}

void TLangDateEdit::DoExit() {
    ++FChangeLock;
    // ONEXIT is fired under the lock, then the text is validated and the display form shown while
    // FEditing is still true, so a reset inside validation writes the empty mask rather than the
    // placeholder.
    FireNotify("ONEXIT");
    --FChangeLock;
    if (InputForm() != ifOther) ShowDisplayForm(true);
    FEditing = false;
}

bool TLangDateEdit::PeerEvent(QEvent* e) {
    // A field that gets the focus with its window's activation (the first control of a window
    // just shown) is entered too: typing always meets the input form.
    if (e->type() == QEvent::FocusIn && !FEditing &&
        static_cast<QFocusEvent*>(e)->reason() == Qt::ActiveWindowFocusReason) {
        // The form is told which control has the focus before the field switches to its input
        // form.
        if (vcl::TCustomForm* f = ParentForm()) f->ControlFocused(this);
        DoEnter();
    }
    return TCustomLangDateEdit::PeerEvent(e);
}

// ---- typing ---------------------------------------------------------------------------------

void TLangDateEdit::KeyPress(char& key) {
    // Digits in a masked, writable field are always consumed here, whether TypeDigit accepts them
    // or not.
    if (key >= '0' && key <= '9' && IsMasked() && !ReadOnly()) {
        TypeDigit(key);
        key = 0;
        return;
    }
    if (key == 13 && IsMasked()) {
        key = 0;  // the date is checked on leaving, not by the mask
        return;
    }
    TCustomLangDateEdit::KeyPress(key);
}

bool TLangDateEdit::TypeDigit(char key) {
    const std::string& f = FFormatText;
    const int n = static_cast<int>(f.size());
    const QString before = WindowText();
    const int pos = SelStart();
    // The letter of the format text at the caret decides which rules apply; a caret past the
    // format has none.
    const char at = pos >= 0 && pos < n ? f[static_cast<size_t>(pos)] : 0;
    auto firstOf = [&](char letter) { return static_cast<int>(f.find(letter)); };
    auto charAt = [&](const QString& t, int i) {
        return i >= 0 && i < t.size() ? t.at(i) : QChar('_');
    };
    // 1. The digit must fit its place.
    const int firstD = firstOf('D'), firstM = firstOf('M');
    bool ok = true;
    // In the day-first form: the first day digit must be 0..3; after a 3 the second day digit must
    // be 0 or 1, after 0 or blank it must be 1..9. The first month digit must be 0 or 1, and after
    // a 1 the second must be 0..2.
    if (at == 'D' && pos == firstD) {
        ok = key <= '3';
    } else if (at == 'D') {
        const QChar c = charAt(before, firstD);
        ok = (c == '0' || c == '_')   ? key >= '1'
             : (c == '1' || c == '2') ? true
             : c == '3'               ? key <= '1'
                                      : false;
    } else if (at == 'M' && pos == firstM) {
        ok = key <= '1';
    } else if (at == 'M') {
        const QChar c = charAt(before, firstM);
        ok = (c == '0' || c == '_') ? key >= '1' : c == '1' ? key <= '2' : false;
    }
    // A digit refused by these rules is dropped without a beep; only a refusal by the mask editor
    // beeps.
    if (!ok) return false;
    TMaskEditor ed(Mask(), before, pos, SelLength());
    if (!ed.InputChar(QChar(key))) {
        QApplication::beep();
        return false;
    }
    QString t = ed.Text();
    // A digit typed on a literal such as the separator is placed in the next editable position.
    const int placed = Mask().IsLiteral(pos) ? Mask().NextEditable(pos) : pos;
    const char placedAt = placed >= 0 && placed < n ? f[static_cast<size_t>(placed)] : 0;
    // 2. Days and months that cannot be: the day, month and year of the text (0 while not
    //    all their digits are there).
    auto value = [&](char letter, bool& complete) {
        int v = 0;
        complete = true;
        for (int i = 0; i < n && i < t.size(); ++i) {
            if (f[static_cast<size_t>(i)] != letter) continue;
            if (!t.at(i).isDigit()) complete = false;
            v = v * 10 + t.at(i).digitValue();
        }
        return complete ? v : 0;
    };
    auto blank = [&](char letter) {
        for (int i = 0; i < n && i < t.size(); ++i)
            if (f[static_cast<size_t>(i)] == letter) t[i] = '_';
    };
    // The last day of the month typed, 0 while the month is incomplete or no month at all.
    auto lastDay = [&]() {
        bool mc = false, yc = false;
        const int m = value('M', mc);
        const int y = value('Y', yc);
        return mc ? DaysOfMonth(y, m) : 0;
    };
    auto writeDay = [&](int d) {
        QString digits = QString::number(d).rightJustified(2, '0');
        int k = 0;
        for (int i = 0; i < n && i < t.size(); ++i)
            if (f[static_cast<size_t>(i)] == 'D' && k < digits.size()) t[i] = digits.at(k++);
    };
    bool complete = false;
    if (placedAt == 'D') {
        int day = value('D', complete);
        // Typing 3 as the first day digit in front of a second digit that would make 32..39 blanks
        // that second digit.
        if (placed == firstD && day >= 32 && day <= 39 && firstD + 1 < t.size()) {
            t[firstD + 1] = '_';
            day = 0;
        }
        const int last = lastDay();
        // A day longer than the month already typed blanks the month; typing the month or the year
        // instead shortens the day, so "31" followed by month 04 becomes "30".
        if (last > 0 && last < day) blank('M');
    } else if (placedAt == 'M') {
        bool mc = false;
        const int m = value('M', mc);
        // A first month digit 1 in front of a second digit that would make 13..19 blanks that
        // second digit.
        if (placed == firstM && m >= 13 && m <= 19 && firstM + 1 < t.size()) t[firstM + 1] = '_';
        const int day = value('D', complete);
        const int last = lastDay();
        if (last > 0 && last < day) writeDay(last);
    } else if (placedAt == 'Y') {
        const int day = value('D', complete);
        const int last = lastDay();
        if (last > 0 && last < day) writeDay(last);
    }
    // 3. The text, and the caret behind the digit.
    if (t != before) {
        SetWindowText(t);
        FModified = true;
    }
    // The caret moves behind the placed digit, at most to the end of the format.
    PlaceMaskCaret(std::min(placed + 1, n));
    return true;
}

// ---- the calendar ---------------------------------------------------------------------------

void TLangDateEdit::OpenCalendar() {
    // The field is entered first, so the date taken goes into its input form.
    if (CanFocus() && !Focused()) SetFocus();
    // The dialog style starts at today when the field is empty, and the focus is taken again after
    // the dialog, which may have held it.
    if (CalendarStyle() == csDialog) {
        TDateTime d = Date();
        if (d == 0) d = Today();
        const bool ok = RunDateDialog(d, DialogTitle(), StartOfWeek(), DateLanguageCode(FLanguage),
                                      CalendarHints(), WeekendColor(), Weekends());
        if (CanFocus() && !Focused()) SetFocus();
        if (ok) AcceptCalendarDate(d, true);
        return;
    }
    TPopupCalendar* p = PopupCalendar();
    PassCalendarSettings();
    TDateTime d = 0;
    const std::string t = EditText();
    bool blank = true;
    // A text made only of blanks, mask blanks and separators, or one that does not read in the
    // format, opens the calendar on today.
    for (char c : t)
        if (c != ' ' && c != '_' && c != Separator()) blank = false;
    if (blank || !ReadInFormat(t, d)) d = Today();
    p->SetDate(d);
    QRect anchor(0, 0, Width(), Height());
    // The anchor is the field's rectangle in screen coordinates when a peer exists, in field
    // coordinates otherwise.
    if (QWidget* w = PeerIfAny()) anchor = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    // epaRight: the calendar's right edge under the field's right edge; epaLeft: left edges.
    if (PopupAlign() == 0) anchor.setLeft(anchor.right() + 1 - p->Width());
    p->SetColor(PopupColor());
    p->PopupAt(anchor);
}

void TLangDateEdit::AcceptCalendarDate(TDateTime d, bool fromDialog) {
    bool action = true;
    // The OnAcceptDate handler can refuse the date by clearing action, and nothing is then
    // changed.
    if (auto h = EventHandler<TExecDateDialog>("ONACCEPTDATE")) {
        TExecDateDialog fn = *h;
        fn(this, d, action);
    }
    if (!action) return;
    if (fromDialog) {
        SetDate(d);
        // While the dialog's window had the input the field stayed entered; the focus comes
        // back with the activation of its window.
        if ((Focused() || FEditing) && DirectInput()) SelectAll();
        return;
    }
    const TDateTime before = Date();
    // A field not being edited takes the date through SetDate, which also shows the display form.
    if (!FEditing) {
        SetDate(d);
        return;
    }
    // While editing, the input text is replaced under the lock, and Change fires once and only
    // when the date read back differs.
    ++FChangeLock;
    SetShownText(FormatDate(d));
    --FChangeLock;
    if (Date() != before) {
        FModified = true;
        Change();
    }
}

// ---- Te3CustomDateEdit ----------------------------------------------------------------------

std::array<int, 6> Te3CustomDateEdit::MarkPoints() const {
    const int B = 1;
    bool ctl3d = true;
    // Ctl3D is read through the published property when the class has one with a getter; otherwise
    // it counts as true.
    if (const vcl::TPropInfo* p = ClassType().FindProp("Ctl3D"); p && p->HasGetter())
        ctl3d = vcl::PropAsBool(p->Get(const_cast<Te3CustomDateEdit&>(*this)));
    const int W = Width(), H = Height();
    // The mark sits left of a square as wide as the field is high at the right edge, moved two
    // pixels further left with Ctl3D: a field 121 by 21 with Ctl3D puts its right edge at 96 and
    // its top at 0.
    const int right = ctl3d ? W - 3 - B - H : W - 1 - B - H;
    const int top = ctl3d ? B - 1 : B;
    TMarkTriangle t = MarkTriangle(right, top, Mark().Width, Mark().Height);
    return {t.X1, t.Y1, t.X2, t.Y2, t.X3, t.Y3};
}

}  // namespace e3
