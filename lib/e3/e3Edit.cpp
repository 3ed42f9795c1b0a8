/*
 * Implements a single-line edit control over a QLineEdit peer, with a separate input filter for
 * each edit type (integer, float, masked, XML name, enumeration, alphanumeric), plus
 * character-case folding and password echo. Typed keys, pastes, cuts and drops first build the
 * text they would produce with ProposedText and test it with IsValidText; masked input instead
 * runs through a TMaskEditor whose result ApplyMaskEditor writes back. FText mirrors the window
 * text, and FSettingWindowText keeps programmatic writes from counting as user changes. FModified
 * and FEntryText track what the user changed since the focus arrived, and gFocusReason records the
 * last focus change. Te3CustomEdit adds read-only and disabled colours, a lock that forces
 * read-only, and a painted mark.
 */
#include "e3Edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QTimer>
#include <algorithm>

#include "e3Containers.h"
#include "e3Locale.h"
#include "u3StrLib.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// The line edit takes the character it shows for each typed one in password mode from its
// style: an edit with a password character gets a style of its own that answers with it.
// The name of the style the application draws with, beneath a proxy of its own.
QString ApplicationStyleName() {
    // When the application style is wrapped in a proxy, the base style's name is taken, so the new
    // proxy rebuilds the real style rather than another proxy.
    QStyle* style = QApplication::style();
    if (auto* proxy = qobject_cast<QProxyStyle*>(style)) style = proxy->baseStyle();
    return style ? style->name() : QString();
}

class TPasswordCharStyle : public QProxyStyle {
public:
    // Parenting the style to the edit ties the style's lifetime to that widget under Qt's object
    // ownership.
    explicit TPasswordCharStyle(QWidget* edit) : QProxyStyle(ApplicationStyleName()) {
        setParent(edit);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Only the password character hint is answered here; every other hint goes to the wrapped
        // style.
        if (hint == SH_LineEdit_PasswordCharacter) return FChar;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    int FChar = '*';
};

// A zero character switches back to normal echo and leaves any style already installed in place.
void ApplyPasswordChar(QLineEdit* e, int c) {
    if (c != 0) {
        // Values outside 1..0xFFFF cannot be shown as one QChar, so negative or larger codes fall
        // back to '*'.
        const int shown = c > 0 && c <= 0xFFFF ? c : '*';
        auto* style = dynamic_cast<TPasswordCharStyle*>(e->style());
        // The first password character installs a private style; later changes reuse it and only
        // resend the style change when the character actually differs.
        if (!style) {
            style = new TPasswordCharStyle(e);
            style->FChar = shown;
            e->setStyle(style);
        } else if (style->FChar != shown) {
            style->FChar = shown;
            // The edit reads the character again on a style change.
            QEvent changed(QEvent::StyleChange);
            QApplication::sendEvent(e, &changed);
        }
    }
    e->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}

}  // namespace

// Shown by ReportInvalidMask when a masked field fails validation.
const char* const kMaskInvalidText = "Invalid input value.  Use escape key to abandon changes";

// The control characters the filters let through untouched, so they reach the window for its own
// handling even in restricted edit types.
bool IsEditControlKey(char key) {
    switch (key) {
        case 3:
        case 8:
        case 13:
        case 22:
        case 24:
        case 26:
            return true;
        default:
            return false;
    }
}

// Gives the peer access to the edit's focus and mouse hooks.
class TEditPeerAccess {
public:
    static void FocusIn(TAlignEdit* e, Qt::FocusReason r);
    static void FocusOut(TAlignEdit* e);
    static void MouseUp(TAlignEdit* e, int x) { e->MouseUpCaret(x); }
};

namespace {

// Last focus reason seen by the peer, set on both focus in and focus out; LastFocusReason reads
// it.
Qt::FocusReason gFocusReason = Qt::OtherFocusReason;

class TEditPeer : public QLineEdit {
public:
    TEditPeer(QWidget* parent, TAlignEdit* owner) : QLineEdit(parent), Owner(owner) {}
    // Every hook acts only while the widget registry still maps this widget to Owner. A widget
    // that no longer belongs to its control forwards nothing.
    bool Mine() const { return vcl::ControlOfWidget(this) == Owner; }
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        auto* ce = dynamic_cast<Te3CustomEdit*>(Owner);
        if (!Mine() || !ce) return;
        // The mark is drawn after the line edit's own painting so it lies on top, and only for
        // owners that are Te3CustomEdit.
        PaintMandatoryMark(*this, ce->Mark(), *Owner, ce->MarkPoints());
    }
    void focusInEvent(QFocusEvent* e) override {
        // The window selects its whole text when Tab brings the focus; without AutoSelect the
        // selection (or caret) it had stays.
        const bool keep = Mine() && !Owner->AutoSelect();
        // The selection and caret are saved before the base handler, which may select all, so they
        // can be restored afterwards.
        const int start = selectionStart(), length = selectionLength(), caret = cursorPosition();
        QLineEdit::focusInEvent(e);
        if (keep) {
            // A real earlier selection is restored as it was; if there was none but the base
            // handler selected text, the caret goes back to where it stood.
            if (length > 0)
                setSelection(start, length);
            else if (hasSelectedText())
                setCursorPosition(caret);
        }
        // Activation of the window and closing of popups do not count as entering the field, so no
        // enter notification fires for them.
        if (!Mine() || e->reason() == Qt::ActiveWindowFocusReason ||
            e->reason() == Qt::PopupFocusReason)
            return;
        Qt::FocusReason r = e->reason();
        vcl::Guarded([this, r] { TEditPeerAccess::FocusIn(Owner, r); });
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        if (!Mine() || e->reason() == Qt::ActiveWindowFocusReason ||
            e->reason() == Qt::PopupFocusReason)
            return;
        // The reason is saved before DoExit runs so the exit handling can query it through
        // LastFocusReason.
        gFocusReason = e->reason();
        vcl::Guarded([this] { TEditPeerAccess::FocusOut(Owner); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLineEdit::mouseReleaseEvent(e);
        if (!Mine() || e->button() != Qt::LeftButton) return;
        // Only left-button releases are forwarded; the x position lets MouseUpCaret tell the drag
        // direction.
        int x = static_cast<int>(e->position().x());
        vcl::Guarded([this, x] { TEditPeerAccess::MouseUp(Owner, x); });
    }
    TAlignEdit* Owner;
};

// Letters, digits and the four punctuation characters accepted in XML names; the filters apply it
// per character, so position rules such as a leading letter are not enforced.
bool IsXmlNameChar(QChar c) {
    return c.isLetterOrNumber() || c == '-' || c == '.' || c == ':' || c == '_';
}

// The decimal character that a text uses: "," when it has one, else "." when it has one,
// else the field's own.
QChar ChosenDecimal(const QString& t, QChar own) {
    // Comma wins over dot: "1,5" and "1.5,2" both pick ',', while "1.5" picks '.'.
    if (t.contains(',')) return QChar(',');
    if (t.contains('.')) return QChar('.');
    return own;
}

// Used for pastes and drops so only text before the first line break reaches the single-line
// field.
QString FirstLine(const QString& t) {
    for (int i = 0; i < t.size(); ++i)
        if (t[i] == '\r' || t[i] == '\n') return t.left(i);
    return t;
}

}  // namespace

// ---- class information --------------------------------------------------------------------

TClassInfo& TAlignEdit::StaticClass() {
    // The class records form a chain TWinControl -> TAlignEdit -> Te3CustomEdit -> Te3Edit ->
    // Te3_Edit used for type lookup and InheritsFrom checks.
    static TClassInfo info("TAlignEdit", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3CustomEdit::StaticClass() {
    static TClassInfo info("Te3CustomEdit", &TAlignEdit::StaticClass());
    return info;
}

namespace {
const std::vector<std::string>& EditTypeNames() {
    // The order must match the TEditTypes enumerators, since the enum property stores the index
    // cast to TEditTypes.
    static const std::vector<std::string> v = {"etString",      "etInteger", "etFloat",
                                               "etMasked",      "etXMLName", "etEnumeration",
                                               "etAlphaNumeric"};
    return v;
}
const std::vector<std::string>& EditAlignmentNames() {
    // Index order matches TAlignment as cast in the Alignment setter.
    static const std::vector<std::string> v = {"taLeftJustify", "taRightJustify", "taCenter"};
    return v;
}
}  // namespace

const std::vector<std::string>& CharCaseNames() {
    // Index order matches TEditCharCase as cast in the CharCase setter.
    static const std::vector<std::string> v = {"ecNormal", "ecUpperCase", "ecLowerCase"};
    return v;
}

TClassInfo& Te3Edit::StaticClass() {
    // The record is built once, on first use, by an immediately invoked lambda, so the property
    // list is filled before any caller sees it.
    static TClassInfo info = [] {
        TClassInfo c("Te3Edit", &Te3CustomEdit::StaticClass(),
                     [](TComponent* o) { return new Te3Edit(o); });
        using E = Te3Edit;
        // The property builder's result is handed to PublishMandatoryMark, which adds
        // DisabledColor and SaveText after the mark's own properties.
        PublishMandatoryMark(
            vcl::TPropBuilder<E>(c)
                .Bool("AutoSelect", &E::AutoSelect, &E::SetAutoSelect)
                .Enum("CharCase", CharCaseNames(), &E::CharCase,
                      [](E& x, int64_t v) { x.SetCharCase(static_cast<TEditCharCase>(v)); })
                .Str("EnumerationChar", &E::EnumerationChar, &E::SetEnumerationChar)
                .Str("EditMask", &E::EditMask, &E::SetEditMask)
                .Str("EditText", &E::EditText, &E::SetEditText)
                .Bool(
                    "HideSelection", [](E&) { return true; }, [](E&, bool) {})
                .Int("MaxLength", &E::MaxLength, &E::SetMaxLength)
                .Char("PasswordChar", &E::PasswordChar, &E::SetPasswordChar)
                .Bool("ReadOnly", &E::ReadOnly, &E::SetReadOnly)
                .Str("Text", &E::Text, &E::SetText)
                .Float("MaxValue", &E::MaxValue, &E::SetMaxValue)
                .Float("MinValue", &E::MinValue, &E::SetMinValue)
                .Enum("Alignment", EditAlignmentNames(), &E::Alignment,
                      [](E& x, int64_t v) { x.SetAlignment(static_cast<TAlignment>(v)); })
                .Enum("EditType", EditTypeNames(), &E::EditType,
                      [](E& x, int64_t v) { x.SetEditType(static_cast<TEditTypes>(v)); })
                .Int("IntegerPlaces", &E::IntegerPlaces, &E::SetIntegerPlaces)
                .Int("DecimalPlaces", &E::DecimalPlaces, &E::SetDecimalPlaces))
            .Color("DisabledColor", &E::DisabledColor, &E::SetDisabledColor)
            .Bool("SaveText", &E::SaveText, &E::SetSaveText);
        // AutoSize is published from the standard set with the extra value given here.
        PublishStandard(c, "AutoSize", {{"AutoSize", vcl::TPropKind::Boolean, {}, 1}});
        return c;
    }();
    return info;
}

TClassInfo& Te3_Edit::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Edit", &Te3Edit::StaticClass(),
                     [](TComponent* o) { return new Te3_Edit(o); });
        using E = Te3_Edit;
        vcl::TPropBuilder<E> b(c);
        // "_SetFocus" and "_SelectAll" act as write-only commands: reading returns false, and
        // writing any value runs the action.
        b.Bool("LockedEdit", &E::LockedEdit, &E::SetLockedEdit)
            .Bool(
                "_SetFocus", [](E&) { return false; }, [](E& x, bool) { x.SetFocus(); })
            .Bool(
                "_SelectAll", [](E&) { return false; }, [](E& x, bool) { x.SelectAll(); })
            .Bool("AllEvents", &E::AllEvents, &E::SetAllEvents)
            .Str("StrFloat", &E::StrFloat, &E::SetStrFloat)
            .Bool("Modified", &E::Modified, &E::SetModified)
            .Int("SelStart", &E::SelStart, &E::SetSelStart)
            .Int("SelLength", &E::SelLength, &E::SetSelLength)
            .Str("SelText", &E::SelText, &E::SetSelText);
        // The events Te3_Edit publishes by name.
        PublishEvents(
            b, {"OnChange", "OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver",
                "OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
                "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
        PublishStandard(
            c,
            "BevelEdges BevelInner BevelKind BevelOuter BiDiMode BorderStyle "
            "Constraints Ctl3D DragCursor DragKind DragMode ImeMode ImeName "
            "OEMConvert Parent ParentBiDiMode ParentColor ParentCtl3D ParentFont "
            "ParentShowHint",
            {{"BorderStyle", vcl::TPropKind::Enum, BorderStyleNames(), 1},
             {"OEMConvert", vcl::TPropKind::Boolean, {}, 0},
             {"BevelKind", vcl::TPropKind::Enum, {"bkNone", "bkTile", "bkSoft", "bkFlat"}, 0}});
        return c;
    }();
    return info;
}

// ---- construction and the window ------------------------------------------------------------

TAlignEdit::TAlignEdit(TComponent* owner) : vcl::TWinControl(owner) {
    // Default size of a new control before any loading or layout.
    FWidth = 121;
    FHeight = 21;
    SetTabStop(true);
    vcl::TControl::SetColor(vcl::clWindow);
    // Brings MaxLength in line with the initial edit type's places.
    ApplyPlacesToMaxLength();
}

// Every TAlignEdit reports Te3Edit's class as its published class.
const TClassInfo& TAlignEdit::PublishedClass() const {
    return Te3Edit::StaticClass();
}

QWidget* TAlignEdit::CreatePeer(QWidget* parentWidget) {
    auto* e = new TEditPeer(parentWidget, this);
    // The initial text is written before the textChanged connection exists, so it does not mark
    // the field modified.
    if (!FText.isEmpty()) e->setText(FText);  // a new line edit is empty already
    // Using the edit as the connection context ends the connection when the widget is destroyed;
    // the registry check skips widgets reassigned to another control.
    QObject::connect(e, &QLineEdit::textChanged, e, [this, e](const QString&) {
        if (vcl::ControlOfWidget(e) != this) return;
        vcl::Guarded([this] { ChangedByPeer(); });
    });
    return e;
}

QLineEdit* TAlignEdit::LineEdit() const {
    return dynamic_cast<QLineEdit*>(PeerIfAny());
}

// Pushes the stored text, read-only flag, length limit, password echo and alignment to the line
// edit; the FSettingWindowText flag keeps the text write from counting as a user change.
void TAlignEdit::UpdatePeer() {
    TWinControl::UpdatePeer();
    QLineEdit* e = LineEdit();
    if (!e) return;
    if (e->text() != FText) {
        FSettingWindowText = true;
        e->setText(FText);
        FSettingWindowText = false;
    }
    e->setReadOnly(FReadOnly);
    // Qt lays the text out again on every setMaxLength, even to the length it has.
    const int maxLength = FMaxLength > 0 ? FMaxLength : 32767;
    // 32767 serves as the limit when FMaxLength is 0.
    if (e->maxLength() != maxLength) e->setMaxLength(maxLength);
    ApplyPasswordChar(e, FPasswordChar);
    e->setAlignment(FAlignment == taRightJustify ? Qt::AlignRight
                    : FAlignment == taCenter     ? Qt::AlignHCenter
                                                 : Qt::AlignLeft);
}

// Only the base (text background) role follows Color; false tells the caller no line edit exists
// yet.
bool TAlignEdit::PeerPaletteRoles(QPalette& palette) {
    if (!LineEdit()) return false;
    palette.setColor(QPalette::Base, vcl::ColorToQColor(Color()));
    return true;
}

// ---- text and selection ------------------------------------------------------------------

QString TAlignEdit::WindowText() const {
    // With a peer the window is the authority; without one, FText is.
    if (QLineEdit* e = LineEdit()) return e->text();
    return FText;
}

std::string TAlignEdit::Text() const {
    // Masked text is reduced to its value by FMask.Value before it is returned.
    if (IsMasked()) return FMask.Value(WindowText()).toStdString();
    return WindowText().toStdString();
}

void TAlignEdit::SetWindowText(const QString& value) {
    // A window ends its text at the first character 0.
    QString t = value;
    // Example: "ab\0cd" is stored as "ab".
    int nul = t.indexOf(QChar(0));
    if (nul >= 0) t.truncate(nul);
    t = InCharCase(FCharCase, t);
    // An unchanged text (after case folding) returns before Change, so setting the same text fires
    // no OnChange.
    if (t == WindowText()) return;
    FText = t;
    if (QLineEdit* e = LineEdit()) {
        FSettingWindowText = true;
        e->setText(t);
        FSettingWindowText = false;
        // FText is read back so it holds what the line edit actually kept; QLineEdit truncates to
        // its maxLength.
        FText = e->text();
    } else {
        // Without a window the stored selection is clamped to the new length and collapsed, as
        // SetSelection would do.
        FSelStart = std::min(FSelStart, static_cast<int>(FText.size()));
        FSelLength = 0;
    }
    // A programmatic text becomes the new baseline that MaskReset restores.
    FEntryText = WindowText();
    // Change runs here explicitly because the FSettingWindowText flag stopped ChangedByPeer from
    // running it.
    Change();
}

void TAlignEdit::SetText(const std::string& value) {
    if (!IsMasked()) {
        SetWindowText(QString::fromStdString(value));
        return;
    }
    // Input for a masked field is first shaped into the mask's layout.
    QString shaped = FMask.Shape(QString::fromStdString(value));
    int pos = 0;
    // Only at design time, outside loading, is an invalid shaped value rejected with an exception;
    // at run time it is written as it is.
    if ((ComponentState() & vcl::csDesigning) && !Loading() && !FMask.Validate(shaped, pos))
        throw EDBEditError("Invalid input value");
    if (shaped != WindowText()) {
        SetWindowText(shaped);
        if (Focused()) PlaceMaskCaret(SelStart());
    }
    // FLastText records the last value given, which SetEditMask can restore when the current text
    // is only the mask's blanks.
    FLastText = value;
}

// Unlike SetText, the value is taken as the raw window text without shaping, and for masks the
// caret is moved onto an input position afterwards.
void TAlignEdit::SetEditText(const std::string& t) {
    QString v = QString::fromStdString(t);
    if (v == WindowText()) return;
    SetWindowText(v);
    if (IsMasked()) PlaceMaskCaret(SelStart());
}

void TAlignEdit::ChangedByPeer() {
    // Writes made by this class set FSettingWindowText, so only edits the window made on its own
    // count as modifications.
    if (FSettingWindowText) return;
    FText = LineEdit()->text();
    FModified = true;
    Change();
}

void TAlignEdit::Change() {
    FireNotify("ONCHANGE");
    // With AllEvents, every change also runs the exit processing, firing ONEXIT and for float
    // fields reformatting the text.
    if (FAllEvents) DoExit();
}

int TAlignEdit::SelStart() const {
    // Without a selection the caret position serves as the start, and SelLength reports 0.
    if (QLineEdit* e = LineEdit())
        return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    return FSelStart;
}

int TAlignEdit::SelLength() const {
    if (QLineEdit* e = LineEdit()) return e->hasSelectedText() ? e->selectionLength() : 0;
    return FSelLength;
}

// Example with a 5-character text: start 7 becomes 5 with length 0; start 2 with length 10 becomes
// length 3.
void TAlignEdit::SetSelection(int start, int length) {
    int n = static_cast<int>(WindowText().size());
    start = std::clamp(start, 0, n);
    length = std::clamp(length, 0, n - start);
    if (QLineEdit* e = LineEdit()) {
        // The caret stays at the left end of the selection.
        if (length > 0)
            e->setSelection(start + length, -length);
        else
            e->setCursorPosition(start);
    }
    // The values are stored even with a window, so they hold once the window is gone or before it
    // exists.
    FSelStart = start;
    FSelLength = length;
}

void TAlignEdit::SetSelStart(int v) {
    SetSelection(v, 0);
}

void TAlignEdit::SetSelLength(int v) {
    // The current start is kept and only the length is changed, then clamped to the text.
    SetSelection(SelStart(), v);
}

std::string TAlignEdit::SelText() const {
    return WindowText().mid(SelStart(), SelLength()).toStdString();
}

void TAlignEdit::SetSelText(const std::string& t) {
    ReplaceSelection(QString::fromStdString(t));
}

void TAlignEdit::SelectAll() {
    SetSelection(0, static_cast<int>(WindowText().size()));
}

// With a window the replacement goes through the line edit's insert, whose textChanged signal
// marks the field modified and fires Change; without one the same is done here on FText.
void TAlignEdit::ReplaceSelection(const QString& t) {
    int s = SelStart(), l = SelLength();
    QString text = WindowText();
    text.replace(s, l, t);
    // The truncated text is only used without a window; the line edit applies its own maxLength on
    // insert.
    if (FMaxLength > 0 && text.size() > FMaxLength) text.truncate(FMaxLength);
    if (QLineEdit* e = LineEdit()) {
        e->setSelection(s, l);
        e->insert(t);
    } else if (text != FText) {
        FText = text;
        FModified = true;
        Change();
    }
    // The caret ends after the inserted text; SetSelection clamps it if the text was cut at
    // MaxLength.
    SetSelection(s + static_cast<int>(t.size()), 0);
}

// ---- settings ------------------------------------------------------------------------------

void TAlignEdit::SetAlignment(TAlignment a) {
    if (a == FAlignment) return;
    FAlignment = a;
    UpdatePeer();
}

bool TAlignEdit::IsMasked() const {
    return EditType() == etMasked;
}

TEditTypes TAlignEdit::EditType() const {
    // A masked type without a mask source is permanently turned back into etString, even from this
    // const getter.
    if (FEditType == etMasked && FEditMask.empty()) FEditType = etString;
    return FEditType;
}

void TAlignEdit::SetEditType(TEditTypes t) {
    // Values past the last enumerator fall back to etString.
    if (t > etAlphaNumeric) t = etString;
    if (t == FEditType) return;
    FEditType = t;
    ApplyPlacesToMaxLength();
    // Any type change clears the text, since the old text may not fit the new filter.
    SetWindowText(QString());
}

void TAlignEdit::SetIntegerPlaces(int v) {
    if (v == FIntegerPlaces) return;
    FIntegerPlaces = v;
    ApplyPlacesToMaxLength();
    // A float field's text is reformatted to the new places; other types are left as they are.
    FormatFloatText();
}

void TAlignEdit::SetDecimalPlaces(int v) {
    if (v == FDecimalPlaces) return;
    FDecimalPlaces = v;
    ApplyPlacesToMaxLength();
    FormatFloatText();
}

void TAlignEdit::SetMinValue(long double v) {
    if (v == FMinValue) return;
    FMinValue = v;
    // FormatFloatText clamps the current value to the new range through FloatValue.
    FormatFloatText();
}

void TAlignEdit::SetMaxValue(long double v) {
    if (v == FMaxValue) return;
    FMaxValue = v;
    FormatFloatText();
}

void TAlignEdit::SetMaxLength(int v) {
    // Negative limits are stored as 0, which means no limit.
    if (v < 0) v = 0;  // no limit
    // For masks the limit always equals the mask's length, whatever value was passed.
    if (IsMasked()) v = FMask.Length();
    FMaxLength = v;
    if (QLineEdit* e = LineEdit()) e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TAlignEdit::SetReadOnly(bool v) {
    FReadOnly = v;
    if (QLineEdit* e = LineEdit()) e->setReadOnly(v);
    // ReadOnlyChanged runs after the window has the new state.
    ReadOnlyChanged();
}

void TAlignEdit::SetPasswordChar(int c) {
    FPasswordChar = c;
    if (QLineEdit* e = LineEdit()) ApplyPasswordChar(e, c);
}

void TAlignEdit::SetCharCase(TEditCharCase c) {
    FCharCase = c;
    // Existing text is refolded at once; SetWindowText applies FCharCase again and returns early
    // if nothing changed.
    SetWindowText(InCharCase(c, WindowText()));
}

void TAlignEdit::ApplyPlacesToMaxLength() {
    // Example for a float field: 5 integer and 2 decimal places give 5 + 2 + 1 = 8, the extra one
    // for the separator; with 0 decimal places the limit is 5. Other types keep their limit.
    if (FEditType == etInteger)
        SetMaxLength(FIntegerPlaces);
    else if (FEditType == etFloat)
        SetMaxLength(FIntegerPlaces > 0 && FDecimalPlaces > 0 ? FIntegerPlaces + FDecimalPlaces + 1
                                                              : FIntegerPlaces);
}

QChar TAlignEdit::DecimalChar() const {
    return QChar(FormatSettings().DecimalSeparator);
}

// ---- numbers -------------------------------------------------------------------------------

long double TAlignEdit::ClampToRange(long double x) const {
    // Equal bounds disable clamping. Example: min 0, max 100 maps 150 to 100 and -3 to 0.
    if (FMinValue == FMaxValue) return x;
    if (FMinValue < FMaxValue) return x < FMinValue ? FMinValue : x > FMaxValue ? FMaxValue : x;
    // With min above max, a zero max means only the lower bound holds: min 5, max 0 maps 3 to 5
    // and leaves 1000.
    if (FMaxValue == 0) return x < FMinValue ? FMinValue : x;
    // A zero min above a negative max keeps only the upper bound; any other reversed pair leaves
    // the value unclamped.
    if (FMinValue == 0) return x > FMaxValue ? FMaxValue : x;
    return x;
}

long double TAlignEdit::FloatValue() const {
    QString t = QString::fromStdString(Text());
    t.remove(' ');
    const QChar thousands(FormatSettings().ThousandSeparator);
    const QChar dec = DecimalChar();
    // A lone thousands separator without the decimal one is the decimal point ("1.5" where
    // "." groups thousands); otherwise the grouping characters go.
    if (!(thousands != dec && !t.contains(dec) && t.count(thousands) == 1)) t.remove(thousands);
    QChar chosen = ChosenDecimal(t, dec);
    t.replace(chosen, dec);
    long double v = 0;
    // Unreadable text counts as 0, and 0 is then clamped like any other value.
    if (!ReadFloat(t.toStdString(), dec.toLatin1(), v)) v = 0;
    return ClampToRange(v);
}

void TAlignEdit::FormatFloatText() {
    // Empty float fields stay empty rather than becoming 0.
    if (EditType() != etFloat || Text().empty()) return;
    SetText(FormatFixed(FloatValue(), FDecimalPlaces, DecimalChar().toLatin1()));
}

std::string TAlignEdit::StrFloat() const {
    // The value is passed through double and written with a dot, independent of the locale's
    // separator.
    return u3::FloatToDotText(static_cast<double>(FloatValue()));
}

// The input text is read by u3::TextToFloat and written back using the locale's decimal separator.
void TAlignEdit::SetStrFloat(const std::string& text) {
    double v = u3::TextToFloat(text);
    SetText(FormatGeneral(v, FormatSettings().DecimalSeparator));
}

// ---- the filters -------------------------------------------------------------------------

QString TAlignEdit::ProposedText(const QString& key) const {
    // The result is the masked value that would follow the key, built on Text() so the filters
    // judge content rather than mask layout.
    QString t = QString::fromStdString(Text());
    const int s = std::min(SelStart(), static_cast<int>(t.size()));
    const int l = std::min(SelLength(), static_cast<int>(t.size()) - s);
    // Backspace removes the selection, or else the character before the caret; at position 0 with
    // no selection the text is unchanged.
    if (key == QString(QChar(8))) {
        if (l > 0)
            t.remove(s, l);
        else if (s > 0)
            t.remove(s - 1, 1);
        return t;
    }
    // Forward delete removes the selection or the character after the caret; at the end it removes
    // nothing.
    if (key == QString(QChar(kForwardDelete))) {
        if (l > 0)
            t.remove(s, l);
        else
            t.remove(s, 1);
        return t;
    }
    t.remove(s, l);
    QString k = key;
    if (FMaxLength > 0) {
        // Example: MaxLength 5, 4 characters left after removing the selection, key "abc": only
        // "a" is inserted.
        int room = std::max(0, FMaxLength - static_cast<int>(t.size()));
        k = k.left(room);
    }
    t.insert(s, k);
    if (FMaxLength > 0 && t.size() > FMaxLength) t.truncate(FMaxLength);
    return t;
}

bool TAlignEdit::DecimalsFit(const QString& text) const {
    int p = text.indexOf(DecimalChar());
    // Example with "." as decimal: "12.345" has 3 decimals; a text without the separator has 0.
    int decimals = p < 0 ? 0 : static_cast<int>(text.size()) - p - 1;
    return decimals <= FDecimalPlaces;
}

bool TAlignEdit::IsValidText(const QString& text) const {
    // An empty text always passes, so clearing a field is never refused.
    if (text.isEmpty()) return true;
    const QString en = QString::fromStdString(FEnumerationChar);
    switch (EditType()) {
        case etInteger: {
            int v = 0;
            return ReadInt32(text.toStdString(), v);
        }
        case etFloat: {
            const QChar dec = DecimalChar();
            QString t = text;
            t.replace(ChosenDecimal(t, dec), dec);
            long double v = 0;
            // A lone "-" is accepted as the start of a negative number.
            if (!(ReadFloat(t.toStdString(), dec.toLatin1(), v) || t == "-")) return false;
            int p = t.indexOf(dec);
            // The integer count includes a leading minus: with 3 integer places, "-123" has 4 and
            // fails, while "123.45" with 2 decimal places passes.
            int intChars = p < 0 ? static_cast<int>(t.size()) : p;
            if (FIntegerPlaces > 0 && intChars > FIntegerPlaces) return false;
            return DecimalsFit(t);
        }
        case etXMLName:
            return std::all_of(text.begin(), text.end(), IsXmlNameChar);
        case etEnumeration:
            return std::all_of(text.begin(), text.end(), [&en](QChar c) { return en.contains(c); });
        case etAlphaNumeric:
            return std::all_of(text.begin(), text.end(), [&en](QChar c) {
                return c.isLetterOrNumber() || en.contains(c) || c == ' ' ||
                       (c.unicode() < 32 && IsEditControlKey(static_cast<char>(c.unicode())));
            });
        default:
            return true;
    }
}

// Decides whether a printable character above 0xFF may go to the window; PeerEvent calls it
// because KeyPress only receives one-byte characters.
bool TAlignEdit::AcceptWideChar(QChar c) {
    const QString en = QString::fromStdString(FEnumerationChar);
    switch (EditType()) {
        case etInteger:
        case etFloat:
            // Numeric fields accept only ASCII, so any wider character is refused.
            return false;
        case etMasked: {
            if (FReadOnly) return false;
            TMaskEditor ed(FMask, WindowText(), SelStart(), SelLength());
            if (ed.InputChar(c))
                ApplyMaskEditor(ed);
            else
                QApplication::beep();
            // The mask editor has already applied or refused the character, so the window must
            // never insert it itself.
            return false;
        }
        case etXMLName:
            return IsXmlNameChar(c);
        case etEnumeration:
            // An enumeration without listed characters accepts anything.
            return en.trimmed().isEmpty() || en.contains(c);
        case etAlphaNumeric:
            return c.isLetterOrNumber() || en.contains(c);
        default:
            return true;
    }
}

// ---- keys --------------------------------------------------------------------------------

void TAlignEdit::KeyPress(char& key) {
    const auto k = static_cast<unsigned char>(key);
    // Delete's character is handled on key down; Tab moves the focus and types nothing.
    if (k == 127 || k == 9) return;
    if (FCharCase != ecNormal && k >= 32) {
        QChar c = FCharCase == ecUpperCase ? QChar(k).toUpper() : QChar(k).toLower();
        // The case-folded form is only used when it still fits in one byte.
        if (c.unicode() <= 0xFF) key = static_cast<char>(c.unicode());
    }
    const QChar qk(static_cast<unsigned char>(key));
    const QString en = QString::fromStdString(FEnumerationChar);
    switch (EditType()) {
        case etInteger:
        case etFloat: {
            // Key 27 resets a numeric field to "0" and is not passed on.
            if (key == 27) {
                SetText("0");
                key = kRefusedKey;
                break;
            }
            const bool control = IsEditControlKey(key);
            const bool digit = key >= '0' && key <= '9';
            if (EditType() == etInteger) {
                // A typed character replaces the selection; control keys (copy, paste, cut,
                // undo, backspace) act on it themselves.
                if (SelLength() > 0 && !control) {
                    int start = SelStart();
                    QString t = WindowText();
                    t.remove(start, SelLength());
                    SetWindowText(t);
                    SetSelection(start, 0);
                }
                if (!(control || key == '-' || digit)) key = kRefusedKey;
                // A digit typed over a sole "0", or into a one-character field, replaces the
                // existing text instead of appending.
                if (digit && (Text() == "0" || FMaxLength == 1)) SetWindowText(QString());
            } else {
                if (!(control || key == ',' || key == '-' || key == '.' || digit))
                    key = kRefusedKey;
                // The control keys excluded here act on the text themselves, so they are not
                // tested as insertions; backspace and enter still are.
                if (key != 3 && key != kRefusedKey && key != 22 && key != 24 && key != 26) {
                    // Both ',' and '.' are typed as the locale's decimal character before
                    // validation.
                    if (key == ',' || key == '.') key = DecimalChar().toLatin1();
                    if (!IsValidText(ProposedText(QString(QChar(static_cast<unsigned char>(key))))))
                        key = kRefusedKey;
                }
            }
            if (key == ' ') key = kRefusedKey;
            // A minus is refused wherever the result would hold a '-' after position 0: "12" with
            // the caret at 0 gives "-12" and passes, at 2 gives "12-" and is refused.
            if (key == '-' && ProposedText("-").indexOf('-', 1) >= 0) key = kRefusedKey;
            break;
        }
        case etMasked:
            // The keys left out here pass through unchanged; every other key is consumed by the
            // mask handling and never reaches the window.
            if (key != 0 && key != 3 && key != 22 && key != 24) {
                if (key == 27) {
                    // Key 27 abandons the user's changes, restoring the entry text.
                    MaskReset();
                } else if (!FReadOnly && key != 8) {
                    if (key == 13) {
                        // Enter validates the mask and shows the message on failure.
                        MaskValidateEdit(true);
                    } else {
                        TMaskEditor ed(FMask, WindowText(), SelStart(), SelLength());
                        if (ed.InputChar(qk))
                            ApplyMaskEditor(ed);
                        else
                            QApplication::beep();
                    }
                }
                key = 0;
                return;
            }
            break;
        case etXMLName:
            if (!(IsXmlNameChar(qk) || IsEditControlKey(key))) key = 0;
            break;
        case etEnumeration:
            if (!en.trimmed().isEmpty() && !(en.contains(qk) || IsEditControlKey(key))) key = 0;
            break;
        case etAlphaNumeric:
            if (!(qk.isLetterOrNumber() || IsEditControlKey(key) || key == ' ' || en.contains(qk)))
                key = 0;
            break;
        default:
            break;
    }
    // Line breaks never reach the single-line window.
    if (key == 13 || key == 10) key = 0;
    if (key != 0) TWinControl::KeyPress(key);
}

void TAlignEdit::KeyDown(uint16_t& key, vcl::TShiftState shift) {
    // Forward delete is refused up front when the remaining text would fail the filter, so the
    // window never deletes.
    if (!IsMasked() && key == vcl::VK_DELETE &&
        !IsValidText(ProposedText(QString(QChar(kForwardDelete)))))
        key = kRefusedKey;
    TWinControl::KeyDown(key, shift);
    if (key == kRefusedKey) {
        key = 0;  // the unassigned code: the window deletes nothing
        return;
    }
    // Alt combinations and non-masked fields keep the window's own key handling.
    if (key == 0 || !IsMasked() || (shift & vcl::ssAlt)) return;
    const bool extend = shift & vcl::ssShift;
    TMaskEditor ed(FMask, WindowText(), SelStart(), SelLength());
    switch (key) {
        case vcl::VK_LEFT:
        case vcl::VK_RIGHT:
            // Ctrl word moves are left to the window; KeyUp then puts the caret back on an input
            // position.
            if (shift & vcl::ssCtrl) return;
            key == vcl::VK_LEFT ? ed.Left(extend) : ed.Right(extend);
            break;
        case vcl::VK_UP:
        case vcl::VK_DOWN:
            // Up and down are swallowed in masked fields.
            key = 0;
            return;
        case vcl::VK_HOME:
            ed.Home(extend);
            break;
        case vcl::VK_END:
            ed.End(extend);
            break;
        case vcl::VK_DELETE:
            // Shift or Ctrl with Delete is left to the window.
            if (shift & (vcl::ssShift | vcl::ssCtrl)) return;
            if (!FReadOnly) ed.Delete();
            break;
        case vcl::VK_BACK:
            if (!FReadOnly) ed.Backspace();
            break;
        default:
            // Any other key keeps the window's handling, but the caret is first placed on an input
            // position.
            PlaceMaskCaret(SelStart());
            return;
    }
    ApplyMaskEditor(ed);
    // A zero key tells the base handling that the mask editor already handled the key.
    key = 0;
}

void TAlignEdit::KeyUp(uint16_t& key, vcl::TShiftState shift) {
    TWinControl::KeyUp(key, shift);
    if (IsMasked() && (shift & vcl::ssCtrl) && (key == vcl::VK_LEFT || key == vcl::VK_RIGHT))
        PlaceMaskCaret(SelStart());
}

void TAlignEdit::ApplyMaskEditor(const TMaskEditor& ed) {
    // Writing through setText with FSettingWindowText clear lets ChangedByPeer mark the field
    // modified and fire Change, as for user typing.
    if (ed.Text() != WindowText()) {
        if (QLineEdit* e = LineEdit()) {
            e->setText(ed.Text());  // a change by the user
        } else {
            FText = ed.Text();
            FModified = true;
            Change();
        }
    }
    // The editor's selection is applied even when the text did not change, so navigation keys move
    // the caret this way.
    SetSelection(ed.SelStart(), ed.SelLength());
}

void TAlignEdit::PlaceMaskCaret(int pos) {
    if (!IsMasked()) return;
    // Selections longer than one character are kept; a single character is treated as the caret in
    // a masked field.
    if (SelLength() > 1) return;  // a selection stays
    TMaskEditor ed(FMask, WindowText(), pos, 0);
    // Positions past the mask are clamped to its length before the editor finds an input position.
    ed.PlaceCaret(std::min(pos, FMask.Length()));
    SetSelection(ed.SelStart(), ed.SelLength());
}

// ---- the masked kind's validation ------------------------------------------------------------

bool TAlignEdit::MaskValidate(const QString& text, int& pos) const {
    return FMask.Validate(text, pos);
}

bool TAlignEdit::MaskValidateEdit(bool showMessage) {
    int pos = 0;
    // Passes when not masked, when the user changed nothing since entering, or when the text fits;
    // on failure pos holds the position Validate reports.
    if (!IsMasked() || !FModified || MaskValidate(WindowText(), pos)) return true;
    // FReEntry makes the next DoEnter keep the entry text and modified flag, so abandoning with
    // escape still works after the refocus.
    if (!(ComponentState() & vcl::csDesigning)) FReEntry = true;
    // The offending position is selected so the user sees where the input fails.
    SetSelection(pos, 1);
    // Reported once the focus change has finished, never from inside it.
    if (QWidget* w = PeerIfAny()) {
        // The zero-delay timer delivers the report after the current event returns; the registry
        // check drops it if the widget was reassigned in the meantime.
        QTimer::singleShot(0, w, [this, w, showMessage] {
            if (vcl::ControlOfWidget(w) != this) return;
            vcl::Guarded([this, showMessage] { ReportInvalidMask(showMessage); });
        });
    } else {
        // Without a window the report is made at once.
        ReportInvalidMask(showMessage);
    }
    return false;
}

void TAlignEdit::ReportInvalidMask(bool showMessage) {
    if (showMessage) {
        QApplication::beep();
        vcl::TMessageBoxRequest req;
        req.Title = "Warning";
        req.Text = kMaskInvalidText;
        req.Buttons = {"OK"};
        vcl::ModalDriver().MessageBox(req);
    }
    // After a failure the focus returns to the field when it can take it.
    if (!Focused() && CanFocus()) SetFocus();
}

void TAlignEdit::MaskReset() {
    // An unmodified field is left untouched; otherwise the text from focus entry is restored and
    // the modified flag cleared.
    if (!FModified) return;
    SetWindowText(FEntryText);
    FModified = false;
}

void TAlignEdit::SetEditMask(const std::string& mask) {
    const TEditMask oldMask = FMask;
    const std::string oldSource = FEditMask;
    std::string keep;
    {
        // The value of the old mask's blank layout, used to tell whether the field holds real
        // input.
        QString emptyValue = oldMask.Empty() ? QString() : oldMask.Value(oldMask.EmptyText());
        std::string cur = Text();
        // Example: if the current value equals the old mask's blank value, the last value given to
        // SetText is kept instead.
        keep = QString::fromStdString(cur) != emptyValue ? cur : FLastText;
    }
    // When this changes the type, SetEditType clears the window, so the old input is gone before
    // it is extracted below and only keep can bring it back.
    SetEditType(mask.empty() ? etString : etMasked);
    int selStart = 0;
    if (mask != FEditMask) {
        // At design time, outside loading, a new non-empty mask starts from an empty field.
        if ((ComponentState() & vcl::csDesigning) && !Loading() && !mask.empty())
            SetWindowText(QString());
        selStart = SelStart();
        QString window = WindowText();
        // Only the user's input characters are carried over from the old mask, with literals
        // dropped; without an old mask the whole text counts.
        QString chars = oldMask.Empty() ? window : oldMask.InputChars(window);
        FEditMask = mask;
        // The mask is built with the locale's time separator.
        FMask = TEditMask(QString::fromStdString(mask), QChar(FormatSettings().TimeSeparator));
        if (FEditType == etMasked && mask.empty()) FEditType = etString;
        QString reformatted;
        if (FMask.Empty())
            reformatted = chars.trimmed().isEmpty() ? QString() : chars;
        else
            reformatted = FMask.PlaceInput(chars);
        // The reformatted text is written without counting as a user change and becomes the new
        // entry baseline.
        FSettingWindowText = true;
        FText = reformatted;
        if (QLineEdit* e = LineEdit()) e->setText(reformatted);
        FSettingWindowText = false;
        FEntryText = WindowText();
        // FMaxLength is zeroed before SetMaxLength, which for a masked field sets the mask's
        // length.
        FMaxLength = 0;
        SetMaxLength(0);
        if (Focused() && !(ComponentState() & vcl::csDesigning)) SetSelection(selStart, 0);
    }
    try {
        // With SaveText, the remembered value is written into the new mask; a second write is made
        // if the first did not produce it.
        if (FSaveText && !keep.empty() && Text() != keep) {
            SetText(keep);
            if (Text() != keep) SetText(keep);
            if (selStart != 0) SetSelection(selStart, 0);
        }
        // Without SaveText, a changed mask source fires ONEXIT once.
        if (FEditMask != oldSource && !FSaveText) FireNotify("ONEXIT");
    } catch (const std::exception&) {
        // The kept value does not fit the new mask: the field keeps its reformatted text.
    }
}

// ---- clipboard, clear and drop -------------------------------------------------------------

void TAlignEdit::CopyToClipboard() {
    // Nothing is copied from password fields or from an empty selection.
    if (FPasswordChar || SelLength() == 0) return;
    QApplication::clipboard()->setText(QString::fromStdString(SelText()));
}

void TAlignEdit::CutToClipboard() {
    if (FReadOnly) return;
    if (IsMasked()) {
        CopyToClipboard();
        TMaskEditor ed(FMask, WindowText(), SelStart(), SelLength());
        // In a masked field a cut blanks the selected positions instead of shortening the text.
        ed.BlankSelection();
        ApplyMaskEditor(ed);
        return;
    }
    // A cut that would leave invalid text, such as a lone decimal digit count over the limit, is
    // refused entirely, clipboard included.
    if (!IsValidText(ProposedText(QString()))) return;
    CopyToClipboard();
    ReplaceSelection(QString());
}

void TAlignEdit::ClearSelection() {
    if (FReadOnly) return;
    if (IsMasked()) {
        // Deleting inside a mask blanks the positions instead of shifting the text.
        TMaskEditor ed(FMask, WindowText(), SelStart(), SelLength());
        ed.BlankSelection();
        ApplyMaskEditor(ed);
        return;
    }
    // Deleting is skipped when the rest of the text would fail the filter.
    if (IsValidText(ProposedText(QString()))) ReplaceSelection(QString());
}

void TAlignEdit::PasteFromClipboard() {
    PasteText(QApplication::clipboard()->text());
}

void TAlignEdit::PasteText(const QString& pasted) {
    if (FReadOnly) return;
    // Only the first line of the pasted text is used.
    QString text = FirstLine(pasted);
    if (IsMasked()) {
        TMaskEditor ed(FMask, WindowText(), SelStart(), SelLength());
        ed.Paste(text);
        ApplyMaskEditor(ed);
        return;
    }
    // Case folding comes before validation so the filter judges what will be stored.
    text = InCharCase(FCharCase, text);
    if (!IsValidText(ProposedText(text))) return;
    QString k = text;
    if (FMaxLength > 0) {
        // Example: MaxLength 10, an 8-character text and a 2-character selection leave room for 4
        // characters.
        int room = std::max(0, FMaxLength - static_cast<int>(WindowText().size()) + SelLength());
        k = k.left(room);
    }
    ReplaceSelection(k);
}

void TAlignEdit::ShowContextMenu(int x, int y) {
    QPoint g(x, y);
    if (QWidget* w = PeerIfAny()) g = w->mapToGlobal(g);
    const std::vector<std::string> items = {"Undo", "Cut", "Copy", "Paste", "Delete", "Select All"};
    // The returned index follows the items list; any other value, such as for a dismissed menu,
    // does nothing.
    int i = vcl::ModalDriver().PopupMenu(items, g.x(), g.y());
    switch (i) {
        case 0:
            // Undo uses the line edit's own history and needs a window and an editable field.
            if (QLineEdit* e = LineEdit(); e && !FReadOnly) e->undo();
            break;
        case 1:
            CutToClipboard();
            break;
        case 2:
            CopyToClipboard();
            break;
        case 3:
            PasteFromClipboard();
            break;
        case 4:
            ClearSelection();
            break;
        case 5:
            SelectAll();
            break;
        default:
            break;
    }
}

// ---- focus and mouse -------------------------------------------------------------------------

Qt::FocusReason TAlignEdit::LastFocusReason() {
    return gFocusReason;
}

void TEditPeerAccess::FocusIn(TAlignEdit* e, Qt::FocusReason r) {
    // The reason is recorded, the form is told which control has the focus, and then the enter
    // processing runs.
    gFocusReason = r;
    if (vcl::TCustomForm* f = e->ParentForm()) f->ControlFocused(e);
    e->DoEnter();
}

void TEditPeerAccess::FocusOut(TAlignEdit* e) {
    e->DoExit();
}

void TAlignEdit::DoEnter() {
    if (IsMasked()) {
        // After a failed validation the refocus is not a new entry, so the baseline and ONENTER
        // are kept.
        if (!FReEntry) {
            FEntryText = WindowText();
            FModified = false;
            FireNotify("ONENTER");
        }
        FReEntry = false;
        PlaceMaskCaret(SelStart());
        return;
    }
    // AutoSelect does not act while the left button is down, so a click keeps the caret where the
    // user clicked.
    if (FAutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton)) SelectAll();
    FireNotify("ONENTER");
}

void TAlignEdit::DoExit() {
    if (IsMasked()) {
        // The validation result is not used here; the exit continues and ONEXIT fires even for
        // invalid masked text.
        MaskValidateEdit(true);
        PlaceMaskCaret(SelStart());
        FireNotify("ONEXIT");
        return;
    }
    // Float fields are reformatted to their places and range on exit.
    FormatFloatText();
    FireNotify("ONEXIT");
}

void TAlignEdit::MouseUpCaret(int x) {
    if (!IsMasked()) return;
    int start = SelStart(), len = SelLength();
    // A rightward drag puts the caret at the selection's end, anything else at its start, using
    // the x recorded on button press.
    int pos = (len > 0 && x > FButtonDownX) ? start + len : start;
    if (len <= 1) PlaceMaskCaret(pos);
    // For that exact mask source the caret always ends at position 0.
    if (FEditMask == "99.99.9999;1;_") PlaceMaskCaret(0);
}

bool TAlignEdit::PeerEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // False lets the focus events reach the peer, whose handlers call FocusIn and FocusOut
            // afterwards.
            return false;  // the peer reports them once its own handling is done
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) FButtonDownX = static_cast<int>(me->position().x());
            return TWinControl::PeerEvent(e);
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            // Returning true stops the line edit's own middle-button paste, so the X11 selection
            // passes the same filters.
            if (me->button() == Qt::MiddleButton) {
                // The selection paste of X11 passes the same filter as any paste.
                if (QApplication::clipboard()->supportsSelection())
                    PasteText(QApplication::clipboard()->text(QClipboard::Selection));
                return true;
            }
            return TWinControl::PeerEvent(e);
        }
        case QEvent::ContextMenu: {
            // A handler in the base class gets the first chance; only when it declines does the
            // built-in menu open.
            if (TWinControl::PeerEvent(e)) return true;
            auto* ce = static_cast<QContextMenuEvent*>(e);
            ShowContextMenu(ce->pos().x(), ce->pos().y());
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            // Drops without text are swallowed so the line edit inserts nothing itself.
            if (!de->mimeData() || !de->mimeData()->hasText()) return true;
            if (QLineEdit* le = LineEdit())
                SetSelection(le->cursorPositionAt(de->position().toPoint()), 0);
            PasteText(de->mimeData()->text());
            de->acceptProposedAction();
            return true;
        }
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(e);
            const QString text = ke->text();
            // Printable characters above 0xFF are filtered here, since KeyPress only sees one-byte
            // characters.
            if (text.size() == 1 && text.at(0).unicode() > 0xFF && text.at(0).isPrint()) {
                if (!AcceptWideChar(text.at(0))) return true;
                if (!IsValidText(ProposedText(text))) return true;
                return TWinControl::PeerEvent(e);
            }
            // The shortcuts are matched before the base handler runs and acted on only if it
            // declines.
            const bool paste = ke->matches(QKeySequence::Paste);
            const bool cut = ke->matches(QKeySequence::Cut);
            const bool copy = ke->matches(QKeySequence::Copy);
            if (TWinControl::PeerEvent(e)) return true;
            // The window's own clipboard handling would bypass the filters.
            if (paste) PasteFromClipboard();
            if (cut) CutToClipboard();
            if (copy) CopyToClipboard();
            // True stops the line edit from running its own clipboard action as well.
            return paste || cut || copy;
        }
        default:
            return TWinControl::PeerEvent(e);
    }
}

// ---- Te3CustomEdit -------------------------------------------------------------------------

Te3CustomEdit::Te3CustomEdit(TComponent* owner) : TAlignEdit(owner) {
    // The colour at construction is the first colour used when the field is editable and enabled.
    FEnabledColor = Color();
}

std::array<int, 6> Te3CustomEdit::MarkPoints() const {
    const int B = 1;
    bool ctl3d = true;
    // Ctl3D is read through the published property when the class has a getter; otherwise a 3D
    // look is assumed.
    if (const vcl::TPropInfo* p = ClassType().FindProp("Ctl3D"); p && p->HasGetter())
        ctl3d = vcl::PropAsBool(p->Get(const_cast<Te3CustomEdit&>(*this)));
    // The triangle sits at the right edge, offset further inward for the 3D border.
    TMarkTriangle t = ctl3d ? MarkTriangle(Width() - B - 4, B - 1, FMark.Width, FMark.Height)
                            : MarkTriangle(Width() - B - 1, B, FMark.Width, FMark.Height);
    return {t.X1, t.Y1, t.X2, t.Y2, t.X3, t.Y3};
}

const TClassInfo& Te3CustomEdit::PublishedClass() const {
    return Te3Edit::StaticClass();
}

void Te3CustomEdit::SetReadOnly(bool v) {
    if (FLockedEdit) {
        // Remembered and applied when the lock is released.
        FSavedReadOnly = v;
        // While locked, clearing read-only is only remembered; setting it goes on but has no
        // effect, since the lock already made the field read-only.
        if (!v) return;
    }
    if (v == ReadOnly()) return;
    // The colour is switched before the state so the enabled colour is saved while it is still on
    // screen.
    ApplyReadOnlyColour(v);
    TAlignEdit::SetReadOnly(v);
}

void Te3CustomEdit::ApplyReadOnlyColour(bool readOnly) {
    // At design time the colour stays as set in the designer.
    if (ComponentState() & vcl::csDesigning) return;
    if (readOnly) {
        // The current colour is saved as the enabled colour only while it is one, that is, with
        // the field enabled and unlocked.
        if (Enabled() && !FLockedEdit) FEnabledColor = Color();
        vcl::TControl::SetColor(FDisabledColor);
    } else if (Enabled() && !FLockedEdit) {
        vcl::TControl::SetColor(FEnabledColor);
    }
}

void Te3CustomEdit::SetColor(vcl::TColor c) {
    vcl::TControl::SetColor(c);
    // A new colour becomes the enabled colour only at run time, outside loading, with the field
    // enabled and editable, and not when SetEnabled sets it.
    if (Enabled() && !ReadOnly() && !FInEnabledSetter && !Loading() &&
        !(ComponentState() & vcl::csDesigning))
        FEnabledColor = c;
}

void Te3CustomEdit::SetDisabledColor(vcl::TColor c) {
    FDisabledColor = c;
    // The new colour is shown at once when the field is currently disabled or read-only.
    if (!Enabled() || ReadOnly()) vcl::TControl::SetColor(c);
}

void Te3CustomEdit::SetEnabled(bool v) {
    // FInEnabledSetter is what SetColor checks, so the colours set below are not stored as the
    // enabled colour.
    TFlagScope scope(FInEnabledSetter);
    const bool loading = Loading() || (ComponentState() & vcl::csDesigning);
    auto apply = [this, loading](bool s) {
        // Disabling shows the disabled colour except while loading or designing; enabling restores
        // the enabled colour unless the field is read-only.
        if (!s) {
            if (!loading) vcl::TControl::SetColor(FDisabledColor);
        } else if (!ReadOnly()) {
            vcl::TControl::SetColor(FEnabledColor);
        }
        vcl::TWinControl::SetEnabled(s);
    };
    // The code field of a code-and-text combo box follows its combo box.
    const bool codeField =
        Owner() && Owner()->ClassType().InheritsFrom(std::string("Te3CustomCComboBox"));
    if (codeField && v && Parent()) {
        // The request is stored as FEnabledWish unless ParentIsPassing reports the call as coming
        // through the parent.
        if (!ParentIsPassing(*this)) FEnabledWish = v;
        apply(true);
        return;
    }
    // All other cases go through ApplyEnabledRule with the remembered wish.
    ApplyEnabledRule(*this, v, FEnabledWish, false, false, apply);
}

void Te3CustomEdit::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    if (v) {
        // The read-only state is saved and then forced before the flag is set, so the call is not
        // trapped by the lock.
        FSavedReadOnly = ReadOnly();
        Te3CustomEdit::SetReadOnly(true);
        FLockedEdit = true;
    } else {
        // The flag is cleared first so the restored state passes SetReadOnly; the qualified calls
        // always use this class's version.
        FLockedEdit = false;
        Te3CustomEdit::SetReadOnly(FSavedReadOnly);
    }
}

}  // namespace e3
