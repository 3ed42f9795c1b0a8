/*
 * Edit control for registration numbers built on its base's decimal-number handling: integer
 * places hold RegNoLength, decimal places the check-part length, and the decimal character is the
 * kind's separator, so the text splits into number and check part. KeyPress normalises each key
 * and keeps it only if the resulting text fits; Change then repairs the text (leading zero,
 * separator and placeholder, resetting a wrong check). DoEnter and DoExit record the last valid
 * text and report an invalid one through OnInvalidRegNo. FInternalUpdate marks the control's own
 * edits so Change ignores them. The StaticClass functions register the class chain and published
 * properties.
 */
#include "e3RegNoEdit.h"

#include <QKeyEvent>

#include "e3Containers.h"
#include "e3Events.h"
#include "e3Locale.h"

namespace e3 {

namespace {
// Names in enum order, so the index the InputMode property stores is the TRegNoMode value.
std::vector<std::string> ModeNames() {
    std::vector<std::string> v;
    for (int i = 0; i < kRegNoModeCount; ++i)
        v.push_back(RegNoModeName(static_cast<TRegNoMode>(i)));
    return v;
}

// A placeholder as the window shows it: the character 0 ends the text.
std::string Shown(const std::string& t) {
    // The one-NUL placeholder is shown as an empty text.
    size_t n = t.find('\0');
    return n == std::string::npos ? t : t.substr(0, n);
}
}  // namespace

TClassInfo& TRegNoEdit::StaticClass() {
    // Each class info names its parent's, which the function-local statics create on first use.
    static TClassInfo info("TRegNoEdit", &Te3CustomEdit::StaticClass());
    return info;
}

TClassInfo& Te3CustomRegNoEdit::StaticClass() {
    static TClassInfo info("Te3CustomRegNoEdit", &TRegNoEdit::StaticClass());
    return info;
}

TClassInfo& Te3RegNoEdit::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3RegNoEdit", &Te3CustomRegNoEdit::StaticClass(),
                     [](TComponent* o) { return new Te3RegNoEdit(o); });
        using E = Te3RegNoEdit;
        // Publishes Verify, RegNoLength and Text through the builder, then SaveText on the builder
        // PublishMandatoryMark returns.
        PublishMandatoryMark(vcl::TPropBuilder<E>(c)
                                 .Bool("Verify", &E::Verify, &E::SetVerify)
                                 .Int("RegNoLength", &E::RegNoLength, &E::SetRegNoLength)
                                 .Str("Text", &E::Text, &E::SetText))
            .Bool("SaveText", &E::SaveText, &E::SetSaveText);
        return c;
    }();
    return info;
}

TClassInfo& Te3_RegNoEdit::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_RegNoEdit", &Te3RegNoEdit::StaticClass(),
                     [](TComponent* o) { return new Te3_RegNoEdit(o); });
        using E = Te3_RegNoEdit;
        vcl::TPropBuilder<E> b(c);
        b.Enum("InputMode", ModeNames(), &E::InputMode,
               [](E& x, int64_t v) {
                   // The stored index is range-checked before the cast, since the enum has only
                   // kRegNoModeCount values.
                   if (v < 0 || v >= kRegNoModeCount)
                       throw vcl::EConvertError("Invalid registration-number kind");
                   x.SetInputMode(static_cast<TRegNoMode>(v));
               })
            .Int("MaxLengthInc", &E::MaxLengthInc, &E::SetMaxLengthInc)
            .Bool("VisibleCheckDigit", &E::VisibleCheckDigit, &E::SetVisibleCheckDigit)
            .Bool("LockedEdit", &E::LockedEdit, &E::SetLockedEdit)
            .Bool(
                "_SetFocus", [](E&) { return false; }, [](E& x, bool) { x.SetFocus(); })
            .Bool(
                "_SelectAll", [](E&) { return false; }, [](E& x, bool) { x.SelectAll(); })
            .Ev("OnInvalidRegNo", "TInvalidRegNoEvent");
        PublishEvents(b, {"OnExit", "OnEnter", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
        PublishStandard(c,
                        "Ctl3d DragCursor DragMode HelpContext ImeMode Parent ParentColor "
                        "ParentShowHint");
        return c;
    }();
    return info;
}

TRegNoEdit::TRegNoEdit(TComponent* owner) : Te3CustomEdit(owner) {
    // Starts in the rnmNone shape: one check character, counted by ApplyPlacesToMaxLength after
    // SetDecimalPlaces, and the initial text "0.0".
    SetAlignment(taRightJustify);
    SetDecimalPlaces(1);
    ApplyPlacesToMaxLength();
    SetText(DefaultRegNoText(rnmNone));
}

const TClassInfo& TRegNoEdit::PublishedClass() const {
    // Every class shown reports Te3RegNoEdit's published info, TRegNoEdit and Te3_RegNoEdit
    // included.
    return Te3RegNoEdit::StaticClass();
}

int TRegNoEdit::SelStart() const {
    // Without a parent window there is no caret, so 0 is reported and SetSelStart does nothing.
    return Parent() ? TAlignEdit::SelStart() : 0;
}

void TRegNoEdit::SetSelStart(int v) {
    if (Parent()) TAlignEdit::SetSelStart(v);
}

QChar TRegNoEdit::DecimalChar() const {
    // A '\0' separator becomes a null QChar, which the part-length helpers treat as having no
    // separator.
    return QChar(RegNoSeparator(FInputMode));
}

int TRegNoEdit::NumberLength() const {
    QString t = WindowText();
    QChar sep = DecimalChar();
    int p = sep.isNull() ? -1 : static_cast<int>(t.indexOf(sep));
    // Window text "123.4" gives number length 3 and check length 5 - 3 - 1 = 1; without a
    // separator the whole text is the number and the check length is 0.
    return p < 0 ? static_cast<int>(t.size()) : p;
}

int TRegNoEdit::CheckLength() const {
    QString t = WindowText();
    QChar sep = DecimalChar();
    int p = sep.isNull() ? -1 : static_cast<int>(t.indexOf(sep));
    return p < 0 ? 0 : static_cast<int>(t.size()) - p - 1;
}

int TRegNoEdit::RegNoErrorCode(const std::string& text) const {
    return ValidateRegNo(text, FInputMode) ? 0 : 2;
}

bool TRegNoEdit::DecimalsFit(const QString& text) const {
    QChar sep = DecimalChar();
    int p = sep.isNull() ? -1 : static_cast<int>(text.indexOf(sep));
    // Counts the characters after the first separator against DecimalPlaces: "123.45" fails with
    // one place.
    return (p < 0 ? 0 : static_cast<int>(text.size()) - p - 1) <= DecimalPlaces();
}

void TRegNoEdit::ApplyPlacesToMaxLength() {
    const int n = RegNoLength(), d = DecimalPlaces();
    // The limit counts the separator: rnmESAN's 9 digits and 1 check place allow 11 characters,
    // the length SplitRegNo demands. With the check hidden or no places set it is just
    // RegNoLength.
    SetMaxLength(n > 0 && d > 0 && FVisibleCheckDigit ? n + d + 1 : n);
}

bool TRegNoEdit::IsValidText(const QString& text) const {
    const QChar sep = DecimalChar();
    const int p = sep.isNull() ? -1 : static_cast<int>(text.indexOf(sep));
    // A separator is allowed only while the check part is visible.
    if (p >= 0 && !FVisibleCheckDigit) return false;
    // With the check visible but its separator gone, a caret inside the proposed text, neither at
    // 0 nor at its end, rejects it.
    if (p < 0 && FVisibleCheckDigit) {
        int caret = SelStart();
        if (caret != 0 && caret < text.size()) return false;
    }
    const QString number = p < 0 ? text : text.left(p);
    const QString check = p < 0 ? QString() : text.mid(p + 1);
    // The number part must fit RegNoLength when that is positive and, unless empty, pass
    // IsPlainNonNegativeInteger.
    if (RegNoLength() > 0 && number.size() > RegNoLength()) return false;
    if (!number.isEmpty() && !IsPlainNonNegativeInteger(number.toStdString())) return false;
    // An empty check part passes; otherwise its class follows the kind as in SplitRegNo, with
    // non-ASCII characters rejected before the letter lookup.
    if (check.isEmpty()) return true;
    if (FInputMode == rnmESAN || FInputMode == rnmESAC)
        return check == "X" || IsPlainNonNegativeInteger(check.toStdString());
    if (FInputMode == rnmESDNI)
        return check.size() == 1 && check[0].unicode() < 128 &&
               DNILetterIndex(static_cast<char>(check[0].unicode())) >= 0;
    return IsPlainNonNegativeInteger(check.toStdString());
}

void TRegNoEdit::SetText(const std::string& value) {
    if (value == Text()) return;
    // FLastValid follows every valid value, even one the window then refuses.
    if (ValidateRegNo(value, FInputMode)) FLastValid = value;
    const QString v = QString::fromStdString(Shown(value));
    // With the check visible, a value not in editable shape is dropped, except that an empty value
    // becomes the kind's initial text; hidden-check and e-mail kinds take any value.
    if (!FVisibleCheckDigit || FInputMode == rnmEMAIL || IsValidText(v))
        TAlignEdit::SetText(value);
    else if (value.empty())
        TAlignEdit::SetText(DefaultRegNoText(FInputMode));
}

void TRegNoEdit::SetTextKeepCaret(const std::string& v) {
    // SetSelection(s, 0) collapses the selection at the old caret offset after the text changes.
    int s = SelStart();
    SetText(v);
    SetSelection(s, 0);
}

void TRegNoEdit::SelectNumberPart() {
    if (Parent()) SetSelection(0, NumberLength());
}

void TRegNoEdit::SelectCheckPart() {
    if (!Parent()) return;
    int n = static_cast<int>(WindowText().size());
    // Selects the last CheckLength characters, i.e. everything after the separator.
    SetSelection(n - CheckLength(), CheckLength());
}

bool TRegNoEdit::CaretInCheckPart() const {
    // True only after the separator: in "123.4" caret 4 is in the check part, caret 3 (just before
    // '.') is not.
    return SelStart() > NumberLength();
}

void TRegNoEdit::ReplaceCheckPart(const std::string& value) {
    if (!Parent() || CheckLength() == 0) return;
    const QString shown = QString::fromStdString(Shown(value));
    const int start = SelStart();
    const int n = static_cast<int>(WindowText().size());
    // Only as many characters as the placeholder has are replaced, starting right after the
    // separator; the one-NUL placeholder is shown as empty, so replacing with it deletes one
    // character.
    const int placeholder = static_cast<int>(DefaultCheckText(FInputMode).size());
    const int from = n - CheckLength();
    if (WindowText().mid(from, placeholder) == shown) return;
    // Change ignores the edits below, and the caret is put back afterwards.
    TFlagScope update(FInternalUpdate);
    SetSelection(from, placeholder);
    ReplaceSelection(shown);
    SetSelection(start, 0);
}

void TRegNoEdit::SetInputMode(TRegNoMode mode) {
    if (mode == FInputMode) return;
    FInputMode = mode;
    struct TRow {
        int Decimals;  // -1 unchanged
        int Visible;   // -1 unchanged
        int Length;    // -1 unchanged
    };
    // Rows follow enum order: check places, check visibility (0 or 1) and number length, -1
    // keeping the current value. rnmESAN's {1, 1, 9} gives nine digits, separator and one check;
    // rnmBRCPF's {-1, 0, 11} hides the check so all 11 digits form one run, as its position-based
    // split expects.
    static const TRow rows[kRegNoModeCount] = {{1, 1, -1},  {1, -1, -1}, {1, 1, 9},  {1, 1, 4},
                                               {1, 1, 8},   {-1, 0, 11}, {1, 1, 8},  {1, 1, 7},
                                               {-1, 0, 11}, {-1, 0, 14}, {-1, 0, 8}, {-1, 0, 13},
                                               {-1, 0, 16}, {-1, 0, -1}, {-1, 0, -1}};
    const TRow& r = rows[mode];
    if (r.Decimals >= 0) SetDecimalPlaces(r.Decimals);
    if (r.Visible >= 0) SetVisibleCheckDigit(r.Visible != 0);
    if (r.Length >= 0) SetRegNoLength(r.Length);
    // Recomputed once all three settings are in place; SetVisibleCheckDigit rewrites the text too,
    // which the initial text below then replaces.
    ApplyPlacesToMaxLength();
    SetText(DefaultRegNoText(mode));
}

void TRegNoEdit::SetVisibleCheckDigit(bool v) {
    if (v == FVisibleCheckDigit) return;
    // Set before the text is rewritten, because SetText and IsValidText read it.
    FVisibleCheckDigit = v;
    ApplyPlacesToMaxLength();
    std::string t = WindowText().toStdString();
    const char sep = RegNoSeparator(FInputMode);
    if (v) {
        // Showing appends separator and placeholder, so "123" becomes "123.0" for rnmNone; kinds
        // without a separator keep their text.
        if (sep != '\0') SetText(t + sep + DefaultCheckText(FInputMode));
        return;
    }
    size_t p = sep == '\0' ? std::string::npos : t.find(sep);
    // Hiding erases the first separator and as many characters after it as the placeholder has:
    // "123.4" becomes "123".
    if (p != std::string::npos) t.erase(p, 1 + DefaultCheckText(FInputMode).size());
    SetText(t);
}

void TRegNoEdit::SetVerify(bool v) {
    if (v == FVerify) return;
    FVerify = v;
    std::string t = Text();
    // On a toggle, the current text replaces the remembered one only when the remembered one fails
    // and the current one passes.
    if (RegNoErrorCode(FLastValid) != 0 && RegNoErrorCode(t) == 0) FLastValid = t;
}

void TRegNoEdit::SetMaxLengthInc(int v) {
    if (v == FMaxLengthInc) return;
    // Only rnmCDS with its check hidden carries MaxLengthInc inside RegNoLength, so only then is
    // the length moved by the difference and the text cut to fit: RegNoLength 12 with increment 2
    // becomes 13 when the increment is set to 3.
    if (FInputMode == rnmCDS && !FVisibleCheckDigit) {
        SetRegNoLength(RegNoLength() + v - FMaxLengthInc);
        std::string t = Text();
        if (RegNoLength() >= 0 && static_cast<int>(t.size()) > RegNoLength())
            SetText(t.substr(0, static_cast<size_t>(RegNoLength())));
    }
    FMaxLengthInc = v;
}

void TRegNoEdit::KeyPress(char& key) {
    const char sep = RegNoSeparator(FInputMode);
    if (sep != '\0' && key == sep) {
        key = 0;
        // The separator key jumps to the check part instead of being typed.
        SelectCheckPart();
        return;
    }
    if (key == 3 || key == 22 || key == 24 || key == 26) return;  // clipboard keys
    if (key == 9 || key == 127) return;  // Tab moves the focus; Delete acts on key down
    // Letters are typed in the case the kind's check part needs: upper case where the check
    // is a letter ("X", the identity-number letters), lower case elsewhere (e-mail).
    if (key >= 'A' && key <= 'Z' &&
        !(FInputMode == rnmESAN || FInputMode == rnmESAC || FInputMode == rnmESDNI))
        key = static_cast<char>(key - 'A' + 'a');
    else if (key >= 'a' && key <= 'z' &&
             (FInputMode == rnmESAN || FInputMode == rnmESAC || FInputMode == rnmESDNI))
        key = static_cast<char>(key - 'a' + 'A');
    const bool digitOrLetter =
        (key >= '0' && key <= '9') || (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z');
    if (digitOrLetter) {
        // A full rnmCDS field with the caret at the end of the number switches to the longer form:
        // check hidden, number MaxLengthInc places longer, caret at the end of the number.
        if (FInputMode == rnmCDS && WindowText().size() == MaxLength() &&
            SelStart() == NumberLength() && FVisibleCheckDigit) {
            SetVisibleCheckDigit(false);
            SetRegNoLength(RegNoLength() + FMaxLengthInc);
            SetSelection(NumberLength(), 0);
        }
        // Typing in the check part first selects it, so the key replaces the whole check.
        if (CaretInCheckPart()) SelectCheckPart();
    }
    // With Verify off, e-mail and other kinds take any key; otherwise a key stays only if the
    // proposed text passes IsValidText, and key 0 discards it.
    if (FVerify || (FInputMode != rnmOther && FInputMode != rnmEMAIL)) {
        if (!IsValidText(ProposedText(QString(QChar(static_cast<unsigned char>(key)))))) key = 0;
    }
}

void TRegNoEdit::Change() {
    // Edits made by ReplaceCheckPart and RestoreLastValid are ignored here.
    if (FInternalUpdate) return;
    const std::string T = WindowText().toStdString();
    const char sep = RegNoSeparator(FInputMode);
    const std::string placeholder = DefaultCheckText(FInputMode);
    bool skipToEnd = false;
    // An empty number part gets a leading 0, selected so the next digit replaces it.
    if (NumberLength() == 0 && FInputMode != rnmEMAIL) {
        SetTextKeepCaret("0" + T);
        SelectNumberPart();
        return;
    }
    if (FVisibleCheckDigit) {
        // An rnmCDS number that outgrows RegNoLength switches to the longer form with the check
        // hidden.
        if (FInputMode == rnmCDS && NumberLength() > RegNoLength()) {
            SetRegNoLength(RegNoLength() + FMaxLengthInc);
            SetVisibleCheckDigit(false);
            skipToEnd = true;
        } else if (IsPlainNonNegativeInteger(T) && sep != '\0') {
            SetTextKeepCaret(T + sep + placeholder);
            return;
        } else if (CheckLength() == 0 && sep != '\0' && T.find(sep) != std::string::npos) {
            SetTextKeepCaret(T + placeholder);
            return;
        } else if (Parent()) {
            // A full text with the caret at the end of the number moves on to the check part;
            // otherwise an invalid number resets the check to the placeholder.
            if (static_cast<int>(T.size()) == MaxLength() && SelStart() == NumberLength() &&
                FInputMode != rnmCDS)
                SelectCheckPart();
            else if (RegNoErrorCode(T) != 0)
                ReplaceCheckPart(placeholder);
        }
    } else {
        switch (FInputMode) {
            case rnmCDS:
                // rnmCDS in the longer form returns to the visible check once the text shrinks to
                // the base length without a '.'; otherwise the text is stored in FLastValid as it
                // stands.
                if (static_cast<int>(T.size()) <= RegNoLength() - FMaxLengthInc &&
                    T.find('.') == std::string::npos) {
                    SetRegNoLength(RegNoLength() - FMaxLengthInc);
                    SetVisibleCheckDigit(true);
                    SetSelection(NumberLength(), 0);
                } else {
                    FLastValid = T;
                }
                break;
            case rnmESPBC:
            case rnmBRCPF:
            case rnmBRCNPJ:
            case rnmBRORVIPI:
            case rnmBRORVIGRU:
            case rnmEMAIL:
            case rnmOther:
                // A full-length text that fails its check is replaced by the placeholder, with its
                // first character selected when focused.
                if (static_cast<int>(T.size()) == RegNoLength() && RegNoErrorCode(T) != 0) {
                    SetText(placeholder);
                    if (Focused()) SetSelection(0, 1);
                    return;
                }
                break;
            default:
                break;
        }
    }
    (void)skipToEnd;
    // After the repairs, a caret in the check part keeps that part selected.
    if (FInputMode != rnmCDS && Focused() && CaretInCheckPart()) SelectCheckPart();
    TAlignEdit::Change();
}

void TRegNoEdit::DoEnter() {
    const std::string t = Text();
    if (ValidateRegNo(t, FInputMode)) FLastValid = t;
    const Qt::FocusReason r = LastFocusReason();
    // Shift+Tab arrivals select the check part and Tab arrivals the number part; any other
    // arrival, such as a click, leaves the choice to MouseUpCaret.
    if (r == Qt::BacktabFocusReason)
        SelectCheckPart();
    else if (r == Qt::TabFocusReason)
        SelectNumberPart();
    else
        FClickPending = true;
    FireNotify("ONENTER");
}

void TRegNoEdit::DoExit() {
    // The report runs before ONEXIT fires, so the exit handler sees the text after any reset or
    // restore.
    if (RegNoErrorCode(Text()) != 0) ReportInvalidRegNo();
    FireNotify("ONEXIT");
}

void TRegNoEdit::ReportInvalidRegNo() {
    // Nothing is reported for rnmNone with the check hidden.
    if (FInputMode == rnmNone && !FVisibleCheckDigit) return;
    const int error = RegNoErrorCode(Text());
    if (error == 0) return;
    // previous starts true and goes to the OnInvalidRegNo handler with the error code; if it is
    // still true afterwards, the last valid text is restored.
    bool previous = true;
    if (auto h = EventHandler<TInvalidRegNoEvent>("ONINVALIDREGNO")) {
        TInvalidRegNoEvent fn = *h;
        fn(this, previous, error);
    }
    // The check part is reset to the placeholder except for rnmCDS in its longer form, which has
    // no check part.
    if (!(FInputMode == rnmCDS && !FVisibleCheckDigit))
        ReplaceCheckPart(DefaultCheckText(FInputMode));
    if (previous) RestoreLastValid();
}

void TRegNoEdit::RestoreLastValid() {
    // Restoring happens only while the check is visible; an empty FLastValid falls back to the
    // kind's initial text.
    if (!FVisibleCheckDigit) return;
    TFlagScope update(FInternalUpdate);
    SetText(FLastValid.empty() ? DefaultRegNoText(FInputMode) : FLastValid);
}

void TRegNoEdit::MouseUpCaret(int) {
    // FClickPending stays set while the release leaves a selection, so a drag selection is kept
    // and a later plain click still selects a part.
    if (!FClickPending || SelLength() != 0) return;
    FClickPending = false;
    if (CaretInCheckPart())
        SelectCheckPart();
    else
        SelectNumberPart();
}

bool TRegNoEdit::PeerEvent(QEvent* e) {
    // Only key presses in a field with a visible, non-empty check part are intercepted; returning
    // true consumes the key.
    if (e->type() == QEvent::KeyPress && FVisibleCheckDigit && CheckLength() > 0) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // When the whole text is selected, Tab and Shift+Tab leave the field as usual.
        const bool whole = SelLength() == static_cast<int>(WindowText().size());
        // Tab moves from the number part to the check part before it leaves the field, and
        // Shift+Tab the other way.
        if (ke->key() == Qt::Key_Tab && !(ke->modifiers() & Qt::ShiftModifier) && !whole &&
            !CaretInCheckPart()) {
            SelectCheckPart();
            return true;
        }
        if (ke->key() == Qt::Key_Backtab && !whole && CaretInCheckPart()) {
            SelectNumberPart();
            return true;
        }
    }
    return Te3CustomEdit::PeerEvent(e);
}

}  // namespace e3
