// The calendars of the date edit and their language tables.
#include "e3Calendar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "e3Locale.h"
#include "u3Convert.h"
#include "vclPeer.h"

namespace e3 {

// ---- language tables ------------------------------------------------------------------------

namespace {

// One row of fixed texts per language. Month arrays are read at index month − 1 and Days at index
// dayOfWeek − 1, so each array must keep its 12 or 7 entries in calendar order.
struct TDateTexts {
    const char* Code;
    const char* Placeholder;
    std::array<const char*, 12> ShortMonths;
    std::array<const char*, 12> LongMonths;
    std::array<const char*, 7> Days;  // Sunday first
    std::array<const char*, 4> Hints;
};

// The rows must stay in the order of TDateLanguages from dlEn to dlRu. TextsOf indexes this array
// by the enum value, and DateLanguageOfCode returns a row index as the language. A new language
// needs a row here, an enum value before dlSys and a name in DateLanguageNames.
const TDateTexts kDateTexts[] = {
    {"en",
     "dd.mm.yyyy",
     {"January", "February", "March", "April", "May", "June", "July", "August", "September",
      "October", "November", "December"},
     {"January", "February", "March", "April", "May", "June", "July", "August", "September",
      "October", "November", "December"},
     {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
     {"Previous Year", "Previous Month", "Next Month", "Next Year"}},
    {"fr",
     "jj.mm.aaaa",
     {"Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août", "Septembre",
      "Octobre", "Novembre", "Décembre"},
     {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre",
      "octobre", "novembre", "décembre"},
     {"Dim", "Lun", "Mar", "Mer", "Jeu", "Ven", "Sam"},
     {"Précédent Année", "Précédent Mois", "Suivant Mois", "Suivant Année"}},
    {"de",
     "TT.MM.JJJJ",
     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
      "November", "Dezember"},
     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
      "November", "Dezember"},
     {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."},
     {"Vorhergehendes Jahr", "Vorhergehender Monat", "Nächster Monat", "Nächstes Jahr"}},
    {"es",
     "dd.mm.aaaa",
     {"En", "Feb", "Mar", "Abr", "Mayo", "Jun", "Jul", "Ag", "Sep", "Oct", "Nov", "Dic"},
     {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre",
      "Octubre", "November", "Diciembre"},
     {"Dom", "Lun", "Mar", "Mier", "Jue", "Vier", "Sap"},
     {"Precedente Año", "Precedente Mes", "Siguiente Mes", "Siguiente Año"}},
    {"pt",
     "dd.mm.aaaa",
     {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"},
     {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro",
      "Outubro", "Novembro", "Dezembro"},
     {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sab"},
     {"Ano Anterior", "Mês Anterior", "Próximo Mês", "Próximo Ano"}},
    {"ru",
     "дд.мм.гггг",
     {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"},
     {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь",
      "Ноябрь", "Декабрь"},
     {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"},
     {"Предыдущий год", "Предыдущий месяц", "Следующий месяц", "Следующий год"}},
};

// Returns null for dlSys or any higher value. Every caller then falls back to the locale's
// FormatSettings names, a fixed placeholder, or an empty result.
const TDateTexts* TextsOf(TDateLanguages lang) {
    return lang < dlSys ? &kDateTexts[lang] : nullptr;
}

}  // namespace

// The names are in enum order, so a name's index is its TDateLanguages value. The function-local
// static builds the vector once, on the first call.
const std::vector<std::string>& DateLanguageNames() {
    static const std::vector<std::string> v = {"en", "fr", "de", "es", "pt", "ru", "sys"};
    return v;
}

// dlSys has no row, so the result is empty for it.
std::string DateLanguageCode(TDateLanguages lang) {
    const TDateTexts* t = TextsOf(lang);
    return t ? t->Code : "";
}

// Searches the rows in order, ignoring case, and returns the first match. "sys", an empty string
// and any unknown code match no row, so all of them give dlSys.
TDateLanguages DateLanguageOfCode(const std::string& code) {
    for (int i = 0; i < dlSys; ++i)
        if (vcl::SameText(code, kDateTexts[i].Code)) return static_cast<TDateLanguages>(i);
    return dlSys;
}

// dlSys has no placeholder of its own and gets this fixed day-first text.
std::string DatePlaceholder(TDateLanguages lang) {
    const TDateTexts* t = TextsOf(lang);
    return t ? t->Placeholder : "dd.mm.aaaa";
}

// The range is checked before indexing, so i is always 0 to 11; for example, March (3) reads index
// 2. For dlSys the same index is read from the locale's short month names.
std::string DateShortMonthName(TDateLanguages lang, int month) {
    if (month < 1 || month > 12) return {};
    const auto i = static_cast<size_t>(month - 1);
    const TDateTexts* t = TextsOf(lang);
    return t ? t->ShortMonths[i] : FormatSettings().ShortMonthNames[i];
}

std::string DateLongMonthName(TDateLanguages lang, int month) {
    if (month < 1 || month > 12) return {};
    const auto i = static_cast<size_t>(month - 1);
    const TDateTexts* t = TextsOf(lang);
    return t ? t->LongMonths[i] : FormatSettings().LongMonthNames[i];
}

// 1 = Sunday maps to index 0, which matches the Sunday-first order of Days and of the locale's
// ShortDayNames as indexed here.
std::string DateDayName(TDateLanguages lang, int dayOfWeek) {
    if (dayOfWeek < 1 || dayOfWeek > 7) return {};
    const auto i = static_cast<size_t>(dayOfWeek - 1);
    const TDateTexts* t = TextsOf(lang);
    return t ? t->Days[i] : FormatSettings().ShortDayNames[i];
}

// The four hints come in button order. dlSys yields an empty vector, which
// TCalendarTitle::SetHints reads as a request to keep every current hint.
std::vector<std::string> DateButtonHints(TDateLanguages lang) {
    const TDateTexts* t = TextsOf(lang);
    if (!t) return {};
    return {t->Hints[0], t->Hints[1], t->Hints[2], t->Hints[3]};
}

// ---- date helpers ---------------------------------------------------------------------------

int DaysOfMonth(int year, int month) {
    // The table is for common years; February alone is swapped for 29 when u3::IsLeapYear says the
    // year is a leap year.
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && u3::IsLeapYear(year)) return 29;
    return kDays[month - 1];
}

// floor drops the fraction of the day. Today therefore has the same form as the dates SetDate
// stores, and the two compare equal on the same day.
TDateTime Today() {
    return std::floor(u3::Clock().Now());
}

namespace {
void Decode(TDateTime d, int& y, int& m, int& day) {
    u3::DecodeDate(d, y, m, day);
}
// Year and month are clamped first, so the day can be clamped to the real length of that month.
// For example, 31 April becomes 30 April and 30 February 2023 becomes 28 February. The result is
// always a date from year 1 to 9999.
TDateTime Encode(int y, int m, int d) {
    y = std::clamp(y, 1, 9999);
    m = std::clamp(m, 1, 12);
    d = std::clamp(d, 1, DaysOfMonth(y, m));
    TDateTime r = 0;
    u3::TryEncodeDate(y, m, d, r);
    return r;
}
}  // namespace

// Counts months from year 0 so that a step can cross years. For 31 January 2024 with −1: idx =
// 2024·12 + 0 − 1 = 24287, giving year 2023 and month 24287 % 12 + 1 = 12, so 31 December 2023.
// With +1, idx = 24289 gives February 2024, and Encode cuts day 31 to 29.
TDateTime StepMonths(TDateTime date, int months) {
    int y, m, d;
    Decode(date, y, m, d);
    int idx = y * 12 + (m - 1) + months;
    return Encode(idx / 12, idx % 12 + 1, d);
}

// A 29 February is set to 28 even when the target year is also a leap year. So 29 February 2024
// stepped by −4 gives 28 February 2020, not 29 February 2020.
TDateTime StepYears(TDateTime date, int years) {
    int y, m, d;
    Decode(date, y, m, d);
    if (m == 2 && d == 29) d = 28;
    return Encode(y + years, m, d);
}

// ---- peers ----------------------------------------------------------------------------------

namespace {

// A widget that the owning control paints and that reports its mouse and keys.
class TCalendarPeer : public QWidget {
public:
    // With StrongFocus the grid takes the keyboard focus both by Tab and by a click, so its keys
    // reach HandleKey.
    TCalendarPeer(QWidget* parent, TRxCalendar* owner) : QWidget(parent), Owner(owner) {
        setFocusPolicy(Qt::StrongFocus);
    }
    // Each handler forwards to Owner only while the vcl layer still maps this widget to Owner. A
    // widget that outlives or loses its control then ignores input and skips painting.
    bool Mine() const { return vcl::ControlOfWidget(this) == Owner; }
    void paintEvent(QPaintEvent*) override {
        if (!Mine()) return;
        QPainter p(this);
        vcl::Guarded([&] { Owner->Paint(p); });
    }
    // QWidget::event consumes Tab and Shift+Tab for focus moves before keyPressEvent sees them, so
    // they have to be caught here.
    bool event(QEvent* e) override {
        // Tab and Shift+Tab step the dialog's months before they move the focus.
        if (e->type() == QEvent::KeyPress && Mine()) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
                bool taken = false;
                vcl::Guarded([&] { taken = Owner->HandleKey(ke->key(), ke->modifiers()); });
                // Keys the owner does not take fall through. In the drop-down, nothing takes Tab,
                // so it moves the focus as usual; in the dialog, TSelectDateDlg::HandleKey takes
                // it.
                if (taken) return true;
            }
        }
        return QWidget::event(e);
    }
    // Keys the owner takes are swallowed. All others go to QWidget's default handling.
    void keyPressEvent(QKeyEvent* e) override {
        bool taken = false;
        if (Mine()) vcl::Guarded([&] { taken = Owner->HandleKey(e->key(), e->modifiers()); });
        if (!taken) QWidget::keyPressEvent(e);
    }
    // Only the left button selects a day. A press on an empty cell still gives the grid the focus,
    // inside MousePress.
    void mousePressEvent(QMouseEvent* e) override {
        if (!Mine() || e->button() != Qt::LeftButton) return;
        QPoint pt = e->position().toPoint();
        vcl::Guarded([&] { Owner->MousePress(pt.x(), pt.y()); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!Mine() || e->button() != Qt::LeftButton) return;
        QPoint pt = e->position().toPoint();
        // The modifiers are read before the guarded call. MouseRelease uses them to skip Shift
        // releases.
        Qt::KeyboardModifiers mods = e->modifiers();
        vcl::Guarded([&] { Owner->MouseRelease(pt.x(), pt.y(), mods); });
    }
    // Qt sends a press and a release before the double-click event, so the date is already set to
    // the clicked day when MouseDouble runs.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (!Mine() || e->button() != Qt::LeftButton) return;
        vcl::Guarded([&] { Owner->MouseDouble(); });
    }
    TRxCalendar* Owner;
};

class TTitlePeer : public QWidget {
public:
    TTitlePeer(QWidget* parent, TCalendarTitle* owner) : QWidget(parent), Owner(owner) {
        // With auto-fill, the palette's Window colour is painted behind the title text.
        setAutoFillBackground(true);
    }
    void paintEvent(QPaintEvent*) override {
        // Draws only the bold, centred title. The four buttons are child controls and paint
        // themselves.
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, QString::fromStdString(Owner->Text()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (vcl::ControlOfWidget(this) != Owner || e->button() != Qt::LeftButton) return;
        if (Owner->OnDblClick) vcl::Guarded([this] { Owner->OnDblClick(); });
    }
    TCalendarTitle* Owner;
};

class TPopupPeer : public QWidget {
public:
    // Qt::Popup with no parent makes a separate top-level window, which Qt hides when the user
    // clicks outside it. That hide also reaches hideEvent.
    explicit TPopupPeer(TPopupCalendar* owner) : QWidget(nullptr, Qt::Popup), Owner(owner) {
        setAutoFillBackground(true);
    }
    void paintEvent(QPaintEvent* e) override {
        QWidget::paintEvent(e);
        QPainter p(this);
        p.setPen(vcl::ColorToQColor(vcl::clGray));
        // Shrinking the rectangle by one pixel keeps the right and bottom edges of the one-pixel
        // grey frame inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // Runs on every hide: ClosePopup, Accept through ClosePopup, Escape, and Qt closing the popup
    // on an outside click. OnClosed is therefore raised before OnAccept.
    void hideEvent(QHideEvent* e) override {
        QWidget::hideEvent(e);
        if (vcl::ControlOfWidget(this) == Owner && Owner->OnClosed)
            vcl::Guarded([this] { Owner->OnClosed(); });
    }
    // Handles keys only while the popup window itself has the focus. Keys typed in the grid reach
    // TPopupCalendar::HandleKey through the grid's OnKey.
    void keyPressEvent(QKeyEvent* e) override {
        bool taken = false;
        if (vcl::ControlOfWidget(this) == Owner)
            vcl::Guarded([&] { taken = Owner->HandleKey(e->key(), e->modifiers()); });
        if (!taken) QWidget::keyPressEvent(e);
    }
    TPopupCalendar* Owner;
};

}  // namespace

// ---- TRxCalendar ----------------------------------------------------------------------------

TClassInfo& TRxCalendar::StaticClass() {
    // Registers the class name with TCustomControl as its parent class for the vcl class lookup.
    static TClassInfo info("TRxCalendar", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& TLocCalendar::StaticClass() {
    static TClassInfo info("TLocCalendar", &TRxCalendar::StaticClass());
    return info;
}

// The date starts at today. The default size is seven cells of 24 × 17 pixels, which is 168 × 119.
TRxCalendar::TRxCalendar(TComponent* owner) : vcl::TCustomControl(owner), FDate(Today()) {
    FWidth = 7 * 24;
    FHeight = 7 * 17;
    SetTabStop(true);
    vcl::TControl::SetColor(vcl::clWindow);
}

// The peer's Window colour is taken from Color() when the peer is created; this colour is clWindow
// from the constructor.
QWidget* TRxCalendar::CreatePeer(QWidget* parentWidget) {
    auto* w = new TCalendarPeer(parentWidget, this);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, vcl::ColorToQColor(Color()));
    w->setPalette(pal);
    return w;
}

// The date is floored to a whole day and passed through Decode and Encode, which clamps it to
// years 1 to 9999. Repaint and OnChange happen only on a real change, so setting the same date
// raises nothing. This is why the owners' SetDate methods update the title themselves.
void TRxCalendar::SetDate(TDateTime d) {
    d = std::floor(d);
    int y, m, day;
    Decode(d, y, m, day);
    d = Encode(y, m, day);  // within the years the calendar shows
    if (d == FDate) return;
    FDate = d;
    Repaint();
    if (OnChange) OnChange();
}

// Year, Month and Day each decode FDate again; no parts are cached.
int TRxCalendar::Year() const {
    int y, m, d;
    Decode(FDate, y, m, d);
    return y;
}
int TRxCalendar::Month() const {
    int y, m, d;
    Decode(FDate, y, m, d);
    return m;
}
int TRxCalendar::Day() const {
    int y, m, d;
    Decode(FDate, y, m, d);
    return d;
}

// The code is stored as given and resolved through DateLanguageOfCode on each paint; an unknown
// code shows the locale's day names.
void TRxCalendar::SetLanguageCode(const std::string& code) {
    FLanguage = code;
    Repaint();
}

// Values outside 0 to 6 are clamped; for example, 9 becomes 6 (Saturday).
void TRxCalendar::SetStartOfWeek(int d) {
    FStartOfWeek = std::clamp(d, 0, 6);
    Repaint();
}

// Only the seven weekday bits are kept; for example, 0x41 marks Sunday (bit 0) and Saturday (bit
// 6).
void TRxCalendar::SetWeekends(unsigned w) {
    FWeekends = w & 0x7F;
    Repaint();
}

void TRxCalendar::SetWeekendColor(vcl::TColor c) {
    FWeekendColor = c;
    Repaint();
}

// Column 0 is FStartOfWeek. With Monday (1) as the start, column 6 gives (6 + 1) % 7 + 1 = 1,
// which is Sunday.
std::string TRxCalendar::HeaderText(int col) const {
    const int dow = (col + FStartOfWeek) % 7 + 1;  // 1 = Sunday
    return DateDayName(DateLanguageOfCode(FLanguage), dow);
}

// Gives the column of the month's first day. The code takes u3::DayOfWeek as 1 = Sunday. For
// example, a first day on Wednesday gives dow 3; with Monday as the start, this becomes column (3
// − 1 + 7) % 7 = 2.
int TRxCalendar::FirstColumn() const {
    int y, m, d;
    Decode(FDate, y, m, d);
    TDateTime first = Encode(y, m, 1);
    const int dow = u3::DayOfWeek(first) - 1;  // 0 = Sunday
    return (dow - FStartOfWeek + 7) % 7;
}

// Counts cells from the first-day column. With FirstColumn 2, row 1 column 2 is day 1, and row 1
// column 0 gives −1, which is shown as empty. Six week rows are enough: the last cell used is at
// most 6 + 30 = 36 of 42.
int TRxCalendar::DayAt(int col, int row) const {
    if (row < 1 || row >= kRows || col < 0 || col >= kCols) return 0;
    const int day = (row - 1) * 7 + col - FirstColumn() + 1;
    int y, m, d;
    Decode(FDate, y, m, d);
    return day >= 1 && day <= DaysOfMonth(y, m) ? day : 0;
}

// Row 0 holds the day names. Cells outside the month give an empty string.
std::string TRxCalendar::CellText(int col, int row) const {
    if (row == 0) return HeaderText(col);
    const int d = DayAt(col, row);
    return d ? std::to_string(d) : std::string();
}

// This is the inverse of DayAt. It reports true only when the computed cell really shows the given
// day, so days past the month's end give false.
bool TRxCalendar::CellOfDay(int day, int& col, int& row) const {
    const int idx = FirstColumn() + day - 1;
    col = idx % 7;
    row = idx / 7 + 1;
    return DayAt(col, row) == day;
}

// Maps the column to a weekday as HeaderText does, then tests that day's bit in FWeekends.
bool TRxCalendar::IsWeekendColumn(int col) const {
    const int dow = (col + FStartOfWeek) % 7;
    return (FWeekends >> dow) & 1u;
}

// The cell size comes from integer division and is at least 1. Leftover pixels stay empty at the
// right and bottom; for example, a width of 218 gives cells 31 wide, using 217 pixels.
QRect TRxCalendar::CellRect(int col, int row) const {
    const int w = std::max(1, ClientWidth() / kCols);
    const int h = std::max(1, ClientHeight() / kRows);
    return QRect(col * w, row * h, w, h);
}

// Uses the same cell size as CellRect, so hits match what is painted. A point in the leftover
// strip gives column or row 7, and the call returns false.
bool TRxCalendar::CellAt(int x, int y, int& col, int& row) const {
    const int w = std::max(1, ClientWidth() / kCols);
    const int h = std::max(1, ClientHeight() / kRows);
    if (x < 0 || y < 0) return false;
    col = x / w;
    row = y / h;
    return col < kCols && row < kRows;
}

// OnKey comes first, so the drop-down and the dialog see every key before the grid's own steps.
// Shift+Left and Shift+Right, and plus or minus off the keypad, return false and go on to normal
// handling. Up and Down step a week with or without Shift.
bool TRxCalendar::HandleKey(int qtKey, Qt::KeyboardModifiers mods) {
    if (OnKey && OnKey(qtKey, mods)) return true;
    const bool shift = mods & Qt::ShiftModifier;
    switch (qtKey) {
        case Qt::Key_Left:
        case Qt::Key_Minus:
            if (qtKey == Qt::Key_Minus && !(mods & Qt::KeypadModifier)) return false;
            if (shift) return false;
            PrevDay();
            return true;
        case Qt::Key_Right:
        case Qt::Key_Plus:
            if (qtKey == Qt::Key_Plus && !(mods & Qt::KeypadModifier)) return false;
            if (shift) return false;
            NextDay();
            return true;
        case Qt::Key_Up:
            SetDate(FDate - 7);
            return true;
        case Qt::Key_Down:
            SetDate(FDate + 7);
            return true;
        default:
            return false;
    }
}

// The grid takes the focus before the hit test, so a click on an empty cell also focuses the grid.
// A day cell sets that day in the month already shown.
void TRxCalendar::MousePress(int x, int y) {
    if (QWidget* w = PeerIfAny()) w->setFocus(Qt::MouseFocusReason);
    int c, r;
    if (!CellAt(x, y, c, r)) return;
    if (int d = DayAt(c, r)) SetDate(Encode(Year(), Month(), d));
}

// A Shift release, or a release outside a day cell, raises nothing. In the drop-down, OnDayClick
// accepts the date.
void TRxCalendar::MouseRelease(int x, int y, Qt::KeyboardModifiers mods) {
    int c, r;
    if (mods & Qt::ShiftModifier) return;
    if (!CellAt(x, y, c, r) || !DayAt(c, r)) return;
    if (OnDayClick) OnDayClick();
}

void TRxCalendar::MouseDouble() {
    if (OnDblClick) OnDblClick();
}

// Paints the header row on the button face, with weekend columns in the weekend colour. A shadow
// line goes under the header, then each day cell is drawn.
void TRxCalendar::Paint(QPainter& p) {
    QWidget* w = PeerIfAny();
    QFont f = w ? w->font() : QFont();
    p.setFont(f);
    const QColor text = vcl::ColorToQColor(vcl::clWindowText);
    const QColor weekend = vcl::ColorToQColor(FWeekendColor);
    for (int c = 0; c < kCols; ++c) {
        QRect r = CellRect(c, 0);
        p.fillRect(r, vcl::ColorToQColor(vcl::clBtnFace));
        p.setPen(IsWeekendColumn(c) ? weekend : text);
        p.drawText(r, Qt::AlignCenter, QString::fromStdString(HeaderText(c)));
    }
    p.setPen(vcl::ColorToQColor(vcl::clBtnShadow));
    const QRect h = CellRect(0, 0);
    p.drawLine(0, h.bottom(), CellRect(kCols - 1, 0).right(), h.bottom());
    // Worked out once per paint: today's day number when today falls in the shown month, otherwise
    // 0. No drawn cell has day 0, so then no cell is framed.
    const int today = [&] {
        int y, m, d;
        Decode(Today(), y, m, d);
        return y == Year() && m == Month() ? d : 0;
    }();
    for (int r = 1; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const int d = DayAt(c, r);
            if (!d) continue;
            QRect cell = CellRect(c, r);
            // The selected day is filled with the highlight colour. Today gets a grey frame only
            // when it is not also the selected day.
            if (d == Day()) {
                p.fillRect(cell.adjusted(1, 1, -1, -1), vcl::ColorToQColor(vcl::clHighlight));
                p.setPen(vcl::ColorToQColor(vcl::clHighlightText));
            } else {
                p.setPen(IsWeekendColumn(c) ? weekend : text);
            }
            p.drawText(cell, Qt::AlignCenter, QString::number(d));
            if (d == today && d != Day()) {
                p.setPen(vcl::ColorToQColor(vcl::clGray));
                p.drawRect(cell.adjusted(1, 1, -2, -2));
            }
        }
}

// ---- the stepping buttons and the title band ------------------------------------------------

TClassInfo& TRxTimerSpeedButton::StaticClass() {
    static TClassInfo info("TRxTimerSpeedButton", &Te3GlyphButton::StaticClass());
    return info;
}

// With the timer allowed, the button repeats its click while held. Flat buttons show their hints.
TRxTimerSpeedButton::TRxTimerSpeedButton(TComponent* owner) : Te3GlyphButton(owner) {
    SetAllowTimer(true);
    SetFlat(true);
    SetShowHint(true);
}

TClassInfo& TCalendarTitle::StaticClass() {
    static TClassInfo info("TCalendarTitle", &vcl::TCustomControl::StaticClass());
    return info;
}

TCalendarTitle::TCalendarTitle(TComponent* owner) : vcl::TCustomControl(owner) {
    // The height is set before Place runs at the end of the constructor, so the button size comes
    // from it.
    FHeight = 24;
    static const char* const kArrows[4] = {"\xC2\xAB", "\xE2\x80\xB9", "\xE2\x80\xBA",
                                           "\xC2\xBB"};  // « ‹ › »
    // The title owns and parents all four buttons. Their order is the order of Button(i), of the
    // hints and of the steps bound to them.
    for (size_t i = 0; i < 4; ++i) {
        auto* b = new TRxTimerSpeedButton(this);
        b->SetCaption(kArrows[i]);
        b->SetParent(this);
        FButtons[i] = b;
    }
    // English hints are the default. SetHints later replaces only the entries it is given.
    SetHints(DateButtonHints(dlEn));
    Place();
}

QWidget* TCalendarTitle::CreatePeer(QWidget* parentWidget) {
    return new TTitlePeer(parentWidget, this);
}

void TCalendarTitle::SetText(const std::string& t) {
    FText = t;
    Repaint();
}

// Only non-empty entries at indexes 0 to 3 replace a hint. A shorter or empty vector leaves the
// other buttons' hints as they were.
void TCalendarTitle::SetHints(const std::vector<std::string>& hints) {
    for (size_t i = 0; i < 4 && i < hints.size(); ++i)
        if (!hints[i].empty()) FButtons[i]->SetHint(hints[i]);
}

// The base class sets the bounds first, so Place reads the new width and height.
void TCalendarTitle::SetBounds(int l, int t, int w, int h) {
    vcl::TCustomControl::SetBounds(l, t, w, h);
    Place();
}

// FButtons starts all null, so a call before the constructor has made the buttons does nothing.
// With a height of 24, s is 20: buttons sit at x = 2 and 22 on the left, and at Width() − 42 and
// Width() − 22 on the right.
void TCalendarTitle::Place() {
    if (!FButtons[0]) return;
    const int s = std::max(8, Height() - 4);
    FButtons[0]->SetBounds(2, 2, s, s);
    FButtons[1]->SetBounds(2 + s, 2, s, s);
    FButtons[2]->SetBounds(Width() - 2 - 2 * s, 2, s, s);
    FButtons[3]->SetBounds(Width() - 2 - s, 2, s, s);
}

namespace {
// Sets the button's OnClick through the vcl event mechanism. The handler captures the calendar
// pointer and the member to call.
void BindStep(TRxTimerSpeedButton* b, TRxCalendar* cal, void (TRxCalendar::*step)()) {
    b->SetEvent("OnClick", "TNotifyEvent",
                vcl::MakeMethod("TNotifyEvent",
                                vcl::TNotifyEvent([cal, step](vcl::TObject*) { (cal->*step)(); })));
}

// The step keys of both calendars: Page Up / Down by months, with Ctrl by years.
bool StepKey(TRxCalendar* cal, int qtKey, Qt::KeyboardModifiers mods) {
    const bool ctrl = mods & Qt::ControlModifier;
    if (qtKey == Qt::Key_PageUp) {
        ctrl ? cal->PrevYear() : cal->PrevMonth();
        return true;
    }
    if (qtKey == Qt::Key_PageDown) {
        ctrl ? cal->NextYear() : cal->NextMonth();
        return true;
    }
    return false;
}

// "%.4d" pads the year to four digits, so 987 becomes "0987". For "en" and March 2024 the title is
// "March, 2024".
std::string TitleOf(const std::string& code, TDateTime date) {
    int y, m, d;
    Decode(date, y, m, d);
    char year[8];
    std::snprintf(year, sizeof year, "%.4d", y);
    return DateLongMonthName(DateLanguageOfCode(code), m) + ", " + year;
}
}  // namespace

// ---- TPopupCalendar -------------------------------------------------------------------------

TClassInfo& TPopupCalendar::StaticClass() {
    static TClassInfo info("TPopupCalendar", &vcl::TCustomControl::StaticClass());
    return info;
}

// The title and the grid sit one pixel inside the popup, leaving room for the grey frame its peer
// draws. The buttons step the grid, each date change updates the title, the grid's keys go to
// HandleKey, a day click accepts, and a double click on the title jumps to today.
TPopupCalendar::TPopupCalendar(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 190;
    FHeight = 150;
    FTitle = new TCalendarTitle(this);
    FTitle->SetParent(this);
    FTitle->SetBounds(1, 1, FWidth - 2, 24);
    FCalendar = new TLocCalendar(this);
    FCalendar->SetParent(this);
    FCalendar->SetBounds(1, 25, FWidth - 2, FHeight - 26);
    BindStep(FTitle->Button(0), FCalendar, &TRxCalendar::PrevYear);
    BindStep(FTitle->Button(1), FCalendar, &TRxCalendar::PrevMonth);
    BindStep(FTitle->Button(2), FCalendar, &TRxCalendar::NextMonth);
    BindStep(FTitle->Button(3), FCalendar, &TRxCalendar::NextYear);
    FCalendar->OnChange = [this] { UpdateTitle(); };
    FCalendar->OnKey = [this](int k, Qt::KeyboardModifiers m) { return HandleKey(k, m); };
    FCalendar->OnDayClick = [this] { Accept(); };
    FTitle->OnDblClick = [this] { FCalendar->SetDate(Today()); };
    UpdateTitle();
}

// The parent widget is ignored, so the drop-down is never embedded in the date edit's window.
QWidget* TPopupCalendar::CreatePeer(QWidget*) {
    // Always a window of its own, whatever the control's parent.
    return new TPopupPeer(this);
}

// Sets only the title's language. The grid's header row needs its own SetLanguageCode, as
// ConfigureDropDownCalendar does.
void TPopupCalendar::SetLanguageCode(const std::string& code) {
    FLanguage = code;
    UpdateTitle();
}

void TPopupCalendar::UpdateTitle() {
    FTitle->SetText(TitleOf(FLanguage, FCalendar->Date()));
}

// The grid raises OnChange only on a real change, so the title is refreshed here for the unchanged
// case as well.
void TPopupCalendar::SetDate(TDateTime d) {
    FCalendar->SetDate(d);
    UpdateTitle();
}

// Text of only spaces, the separator and '_' counts as blank, and so does an empty string. Blank
// or unparseable text opens the calendar on today.
void TPopupCalendar::SetValue(const std::string& text, char separator) {
    bool blank = true;
    for (char c : text)
        if (c != ' ' && c != separator && c != '_') blank = false;
    TDateTime d = 0;
    if (blank || !u3::TryStrToDateTime(text, d)) d = Today();
    SetDate(d);
}

// A size of zero or less is ignored. Otherwise both the title and the grid get the new size.
void TPopupCalendar::SetFontSize(int size) {
    if (size <= 0) return;
    for (vcl::TControl* c :
         {static_cast<vcl::TControl*>(FTitle), static_cast<vcl::TControl*>(FCalendar)})
        c->Font()->SetSize(size);
}

// Reached through the grid's OnKey while the grid has the focus, and from the popup peer. Enter
// takes the date and Escape only hides.
bool TPopupCalendar::HandleKey(int qtKey, Qt::KeyboardModifiers mods) {
    if (StepKey(FCalendar, qtKey, mods)) return true;
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
        Accept();
        return true;
    }
    if (qtKey == Qt::Key_Escape) {
        ClosePopup();
        return true;
    }
    return false;
}

// The screen defaults to the vcl screen size, or the available area of the screen under the
// anchor. The drop-down goes below the anchor and moves above it only when it does not fit below
// but does fit above. It is then pushed left to fit the right edge, but never past the left edge.
// For example, with a bottom of 1000, a height of 150 and a screen bottom of 1079, it opens above.
void TPopupCalendar::PopupAt(const QRect& anchor) {
    QWidget* w = Peer();
    QRect screen(0, 0, vcl::ScreenWidth(), vcl::ScreenHeight());
    if (QScreen* s = QGuiApplication::screenAt(anchor.center())) screen = s->availableGeometry();
    int x = anchor.left();
    int y = anchor.bottom() + 1;
    if (y + Height() > screen.bottom() && anchor.top() - Height() >= screen.top())
        y = anchor.top() - Height();
    if (x + Width() > screen.right()) x = screen.right() - Width();
    x = std::max(x, screen.left());
    SetBounds(x, y, Width(), Height());
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, vcl::ColorToQColor(Color()));
    w->setPalette(pal);
    w->setGeometry(x, y, Width(), Height());
    w->show();
    w->raise();
    // The focus goes to the grid, so arrows, Page Up and Down, Enter and Escape go through the
    // grid's key path.
    if (QWidget* g = FCalendar->Peer()) g->setFocus(Qt::PopupFocusReason);
}

bool TPopupCalendar::IsShown() const {
    QWidget* w = PeerIfAny();
    return w && w->isVisible();
}

void TPopupCalendar::ClosePopup() {
    if (QWidget* w = PeerIfAny()) w->hide();
}

// The date is read before closing. Hiding raises OnClosed through the peer before OnAccept gets
// the date.
void TPopupCalendar::Accept() {
    const TDateTime d = Date();
    ClosePopup();
    if (OnAccept) OnAccept(d);
}

// A null popup is ignored. The language code goes to both the title and the grid's header row.
void ConfigureDropDownCalendar(TPopupCalendar* popup, int startOfWeek, unsigned weekends,
                               const std::string& languageCode, bool fourDigitYear,
                               const std::vector<std::string>& hints, vcl::TColor weekendColor) {
    if (!popup) return;
    popup->SetFourDigitYear(fourDigitYear);
    popup->SetLanguageCode(languageCode);
    TLocCalendar* cal = popup->Calendar();
    cal->SetStartOfWeek(startOfWeek);
    cal->SetWeekendColor(weekendColor);
    cal->SetWeekends(weekends);
    cal->SetLanguageCode(languageCode);
    popup->TitleBand()->SetHints(hints);
}

// ---- TSelectDateDlg -------------------------------------------------------------------------

TClassInfo& TSelectDateDlg::StaticClass() {
    static TClassInfo info("TSelectDateDlg", &vcl::TForm::StaticClass());
    return info;
}

// A fixed dialog layout, centred on the screen. With key preview, the form sees keys before its
// controls.
TSelectDateDlg::TSelectDateDlg(TComponent* owner) : vcl::TForm(owner) {
    SetBounds(0, 0, 226, 222);
    SetKeyPreview(true);
    SetPosition(vcl::poScreenCenter);
    SetBorderStyle(3);  // a dialog frame
    FTitle = new TCalendarTitle(this);
    FTitle->SetParent(this);
    FTitle->SetBounds(4, 4, 218, 26);
    FCalendar = new TRxCalendar(this);
    FCalendar->SetParent(this);
    FCalendar->SetBounds(4, 32, 218, 150);
    BindStep(FTitle->Button(0), FCalendar, &TRxCalendar::PrevYear);
    BindStep(FTitle->Button(1), FCalendar, &TRxCalendar::PrevMonth);
    BindStep(FTitle->Button(2), FCalendar, &TRxCalendar::NextMonth);
    BindStep(FTitle->Button(3), FCalendar, &TRxCalendar::NextYear);
    FOk = new Te3SpeedButton(this);
    FOk->SetParent(this);
    FOk->SetCaption("OK");
    FOk->SetBounds(62, 188, 75, 25);
    FOk->SetModalResult(vcl::mrOk);
    FCancel = new Te3SpeedButton(this);
    FCancel->SetParent(this);
    FCancel->SetCaption("Cancel");
    FCancel->SetBounds(143, 188, 75, 25);
    FCancel->SetModalResult(vcl::mrCancel);
    // Each date change retitles the dialog, the grid's keys go to HandleKey, a double click on a
    // day closes with OK, and a double click on the title jumps to today.
    FCalendar->OnChange = [this] { UpdateTitle(); };
    FCalendar->OnKey = [this](int k, Qt::KeyboardModifiers m) { return HandleKey(k, m); };
    FCalendar->OnDblClick = [this] { SetModalResult(vcl::mrOk); };
    FTitle->OnDblClick = [this] { FCalendar->SetDate(Today()); };
    // The grid starts with the focus, so its keys work at once.
    SetActiveControl(FCalendar);
    UpdateTitle();
}

void TSelectDateDlg::SetDate(TDateTime d) {
    FCalendar->SetDate(d);
    UpdateTitle();
}

void TSelectDateDlg::SetLanguageCode(const std::string& code) {
    FLanguage = code;
    UpdateTitle();
}

void TSelectDateDlg::UpdateTitle() {
    FTitle->SetText(TitleOf(FLanguage, FCalendar->Date()));
}

// Reached both from the grid's OnKey and from PeerEvent, so the dialog's keys also work while a
// button has the focus. Tab and Shift+Tab step months instead of moving the focus.
bool TSelectDateDlg::HandleKey(int qtKey, Qt::KeyboardModifiers mods) {
    if (StepKey(FCalendar, qtKey, mods)) return true;
    switch (qtKey) {
        case Qt::Key_Tab:
            FCalendar->NextMonth();
            return true;
        case Qt::Key_Backtab:
            FCalendar->PrevMonth();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SetModalResult(vcl::mrOk);
            return true;
        case Qt::Key_Escape:
            SetModalResult(vcl::mrCancel);
            return true;
        default:
            return false;
    }
}

// Key presses at form level go to HandleKey first. Keys it does not take go to the form's normal
// handling.
bool TSelectDateDlg::PeerEvent(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (HandleKey(ke->key(), ke->modifiers())) return true;
    }
    return vcl::TForm::PeerEvent(e);
}

// unique_ptr frees the dialog on every path. date is written only when the dialog ends with OK;
// Cancel, Escape or a close leaves it unchanged.
bool RunDateDialog(TDateTime& date, const std::string& caption, int startOfWeek,
                   const std::string& languageCode, const std::vector<std::string>& hints,
                   vcl::TColor weekendColor, unsigned weekends) {
    std::unique_ptr<TSelectDateDlg> dlg(new TSelectDateDlg(nullptr));
    dlg->SetCaption(caption);
    dlg->SetLanguageCode(languageCode);
    dlg->SetDate(date);
    TRxCalendar* cal = dlg->Calendar();
    cal->SetStartOfWeek(startOfWeek);
    cal->SetWeekends(weekends);
    cal->SetWeekendColor(weekendColor);
    dlg->TitleBand()->SetHints(hints);
    const int result = dlg->ShowModal();
    if (result != vcl::mrOk) return false;
    date = dlg->Date();
    return true;
}

}  // namespace e3
