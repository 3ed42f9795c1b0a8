/*
 * Turns a mask text into one position per displayed character, each an input slot or a literal
 * with a case mode, plus reverse, keep-literals and blank settings. TEditMask converts between
 * window text (the full mask length with blanks in empty slots) and the value (Value and Shape),
 * and checks required slots. TMaskEditor applies keys to a copy of the window text. Its
 * constructor reshapes text of the wrong length, and each edit ends with PlaceCaret, which selects
 * one editable slot or puts the caret at the end.
 */
#include "e3Mask.h"

#include <algorithm>

namespace e3 {

namespace {
// Digit slots take only ASCII digits, not digits of other scripts.
bool IsAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}
// The mask characters that stand for an input slot; any other unescaped character is a literal.
bool IsInputChar(QChar c) {
    switch (c.unicode()) {
        case '0':
        case '9':
        case '#':
        case 'L':
        case 'l':
        case 'A':
        case 'a':
        case 'C':
        case 'c':
            return true;
        default:
            return false;
    }
}
}  // namespace

TEditMask::TEditMask(const QString& editMask, QChar timeSeparator) : FSource(editMask) {
    // The trailing fields: the first unescaped ";" among the last four characters.
    int sep = -1;
    // A backslash skips the next character, so "\;" is never taken as the separator.
    for (int i = 0; i < editMask.size(); ++i) {
        if (editMask[i] == '\\') {
            ++i;
            continue;
        }
        if (editMask[i] == ';') {
            sep = i;
            break;
        }
    }
    QString proper = editMask;
    // Trailing fields count only when the ";" is among the last four characters: "!90/90/00;1;_"
    // has it at index 9 of 13, giving keep-literals and blank '_'.
    if (sep >= 0 && sep >= editMask.size() - 4) {
        proper = editMask.left(sep);
        QString rest = editMask.mid(sep + 1);
        // A first field of '0' drops literals from the value; any other character keeps them.
        if (!rest.isEmpty()) FKeepLiterals = rest[0] != '0';
        if (rest.size() >= 3 && rest[1] == ';') FBlank = rest[2];
    } else if (sep >= 0) {
        proper = editMask.left(sep);
    }
    int caseMode = 0;
    for (int i = 0; i < proper.size(); ++i) {
        QChar c = proper[i];
        TPos p;
        p.Case = caseMode;
        // An escaped character is a literal; a lone trailing backslash ends parsing.
        if (c == '\\') {
            if (i + 1 >= proper.size()) break;
            p.Literal = true;
            p.Ch = proper[++i];
        } else if (c == '>') {
            // ">" switches to upper case, "<" to lower case and "<>" ends case conversion; none of
            // them takes a position.
            caseMode = 1;
            continue;
        } else if (c == '<') {
            if (i + 1 < proper.size() && proper[i + 1] == '>') {
                caseMode = 0;
                ++i;
            } else {
                caseMode = 2;
            }
            continue;
        } else if (c == '!') {
            // "!" anywhere makes the mask right-aligned and takes no position.
            FReverse = true;
            continue;
        } else if (c == ':') {
            p.Literal = true;
            p.Ch = timeSeparator;
        } else if (IsInputChar(c)) {
            p.Ch = c;
        } else {
            p.Literal = true;
            p.Ch = c;
        }
        FPositions.push_back(p);
    }
    if (FBlank.isNull()) FBlank = QChar('_');
}

bool TEditMask::IsLiteral(int pos) const {
    return pos >= 0 && pos < Length() && FPositions[static_cast<size_t>(pos)].Literal;
}

QChar TEditMask::LiteralAt(int pos) const {
    return IsLiteral(pos) ? FPositions[static_cast<size_t>(pos)].Ch : QChar();
}

QChar TEditMask::MaskCharAt(int pos) const {
    if (pos < 0 || pos >= Length() || IsLiteral(pos)) return QChar();
    return FPositions[static_cast<size_t>(pos)].Ch;
}

// Only upper-case '0', 'L', 'A' and 'C' slots are required; '9', '#' and the lower-case forms are
// optional.
bool TEditMask::IsRequired(int pos) const {
    QChar m = MaskCharAt(pos);
    return m == '0' || m == 'L' || m == 'A' || m == 'C';
}

// Returns the character as it will be stored, case-converted for the slot, or a null QChar when
// the slot refuses it.
QChar TEditMask::Accept(int pos, QChar c) const {
    if (pos < 0 || pos >= Length() || c.isNull()) return QChar();
    const TPos& p = FPositions[static_cast<size_t>(pos)];
    if (p.Literal) return c == p.Ch ? c : QChar();
    bool ok = false;
    switch (p.Ch.unicode()) {
        case '0':
        case '9':
            ok = IsAsciiDigit(c);
            break;
        case '#':
            ok = IsAsciiDigit(c) || c == ' ' || c == '+' || c == '-';
            break;
        case 'L':
        case 'l':
            ok = c.isLetter();
            break;
        case 'A':
        case 'a':
            ok = c.isLetter() || IsAsciiDigit(c);
            break;
        default:
            // 'C' and 'c' accept any character from space upward.
            ok = c.unicode() >= 32;
            break;
    }
    if (!ok) return QChar();
    if (p.Case == 1) return c.toUpper();
    if (p.Case == 2) return c.toLower();
    return c;
}

QString TEditMask::EmptyText() const {
    QString s;
    for (const TPos& p : FPositions) s += p.Literal ? p.Ch : FBlank;
    return s;
}

// Collects the input slots in order, turning blanks and missing trailing characters into spaces.
QString TEditMask::InputChars(const QString& windowText) const {
    QString s;
    for (int i = 0; i < Length(); ++i) {
        if (IsLiteral(i)) continue;
        QChar c = i < windowText.size() ? windowText[i] : FBlank;
        s += c == FBlank ? QChar(' ') : c;
    }
    return s;
}

// With literals kept, the result is the full mask length: for "00/00" and "12/3_" it is "12/3 ".
// Without them the input characters are trimmed, "123".
QString TEditMask::Value(const QString& windowText) const {
    if (Empty()) return windowText;
    QString chars = InputChars(windowText);
    if (FKeepLiterals) {
        QString s;
        int k = 0;
        for (int i = 0; i < Length(); ++i) s += IsLiteral(i) ? LiteralAt(i) : chars[k++];
        return s;
    }
    // A reversed mask trims leading spaces, others trailing ones, matching the side PlaceInput
    // pads.
    if (FReverse) {
        int b = 0;
        while (b < chars.size() && chars[b] == ' ') ++b;
        return chars.mid(b);
    }
    int e = static_cast<int>(chars.size());
    while (e > 0 && chars[e - 1] == ' ') --e;
    return chars.left(e);
}

// Drops characters beyond the slot count; a reversed mask pads on the left, so with 4 slots "12"
// becomes "__12".
QString TEditMask::PlaceInput(const QString& chars) const {
    int inputs = 0;
    for (int i = 0; i < Length(); ++i)
        if (!IsLiteral(i)) ++inputs;
    QString c = chars.left(inputs);
    if (FReverse && c.size() < inputs) c = QString(inputs - c.size(), FBlank) + c;
    QString s;
    int k = 0;
    for (int i = 0; i < Length(); ++i) {
        if (IsLiteral(i)) {
            s += LiteralAt(i);
            continue;
        }
        QChar ch = k < c.size() ? c[k] : FBlank;
        ++k;
        QChar m = MaskCharAt(i);
        // A space becomes the blank except in 'C' and 'c' slots, where a space is a real
        // character.
        if (ch == ' ' && m != 'C' && m != 'c') ch = FBlank;
        s += ch;
    }
    return s;
}

QString TEditMask::Shape(const QString& value) const {
    if (Empty()) return value;
    if (!FKeepLiterals) return PlaceInput(value);
    // Literals in the value are matched with the mask's; a sub-field that ends early in the
    // value is filled up with blanks.
    QString s;
    int j = 0;
    for (int i = 0; i < Length(); ++i) {
        if (IsLiteral(i)) {
            if (j < value.size() && value[j] == LiteralAt(i)) ++j;
            s += LiteralAt(i);
            continue;
        }
        QChar nextLiteral;
        for (int k = i + 1; k < Length(); ++k)
            if (IsLiteral(k)) {
                nextLiteral = LiteralAt(k);
                break;
            }
        QChar ch = FBlank;
        // A slot stays blank when the next value character is the coming literal, so a short field
        // is padded: "00/00" with "1/23" gives "1_/23".
        if (j < value.size() && !(!nextLiteral.isNull() && value[j] == nextLiteral))
            ch = value[j++];
        QChar m = MaskCharAt(i);
        if (ch == ' ' && m != 'C' && m != 'c') ch = FBlank;
        s += ch;
    }
    return s;
}

// Empty text passes; otherwise failPos is the first required slot that is blank or holds a space.
bool TEditMask::Validate(const QString& windowText, int& failPos) const {
    failPos = 0;
    if (windowText.isEmpty()) return true;
    for (int i = 0; i < Length(); ++i) {
        if (!IsRequired(i)) continue;
        QChar c = i < windowText.size() ? windowText[i] : FBlank;
        // A space counts as missing unless the slot is 'C', the only required slot that takes
        // spaces.
        if (c == FBlank || (c == ' ' && MaskCharAt(i) != 'C')) {
            failPos = i;
            return false;
        }
    }
    return true;
}

// Returns Length() when no editable slot lies at or after pos.
int TEditMask::NextEditable(int pos) const {
    for (int i = std::max(pos, 0); i < Length(); ++i)
        if (!IsLiteral(i)) return i;
    return Length();
}

// Returns -1 when no editable slot lies at or before pos.
int TEditMask::PrevEditable(int pos) const {
    for (int i = std::min(pos, Length() - 1); i >= 0; --i)
        if (!IsLiteral(i)) return i;
    return -1;
}

// ---- editor ------------------------------------------------------------------------------

TMaskEditor::TMaskEditor(const TEditMask& mask, QString text, int selStart, int selLength)
    : FMask(mask), FText(std::move(text)), FSelStart(selStart), FSelLength(selLength) {
    // A window text that lost its shape is given the mask's again.
    if (FText.size() != FMask.Length()) FText = FMask.Shape(FMask.Value(FText));
    // Keeps the selection inside the text even if the caller passed values out of range.
    Normalize();
}

void TMaskEditor::Normalize() {
    FSelStart = std::clamp(FSelStart, 0, FMask.Length());
    FSelLength = std::clamp(FSelLength, 0, FMask.Length() - FSelStart);
}

// Selects the editable slot at or after pos, so typing overwrites it; past the last slot the caret
// sits at the end with nothing selected.
void TMaskEditor::PlaceCaret(int pos) {
    int p = FMask.NextEditable(std::max(pos, 0));
    if (p >= FMask.Length()) {
        FSelStart = FMask.Length();
        FSelLength = 0;
    } else {
        FSelStart = p;
        FSelLength = 1;
    }
}

// Blanks the selected input slots and leaves the literals.
void TMaskEditor::BlankSelection() {
    for (int i = FSelStart; i < FSelStart + FSelLength && i < FMask.Length(); ++i)
        if (!FMask.IsLiteral(i)) FText[i] = FMask.Blank();
}

bool TMaskEditor::InputChar(QChar c) {
    // A selection wider than one slot is cleared first, and typing goes to its first editable
    // slot.
    if (FSelLength > 1) {
        BlankSelection();
        PlaceCaret(FSelStart);
    }
    // Typing with the caret on a literal goes to the next editable slot.
    int pos = FMask.NextEditable(FSelStart);
    QChar accepted = pos < FMask.Length() ? FMask.Accept(pos, c) : QChar();
    if (accepted.isNull()) {
        // The literal the caret has just passed over is typed in vain ("1", "2", "." in a
        // date); typing the next literal jumps past it.
        if (FSelStart > 0 && FMask.IsLiteral(FSelStart - 1) && FMask.LiteralAt(FSelStart - 1) == c)
            return true;
        // Only literals directly at the caret are checked; the first editable slot ends the
        // search.
        for (int k = FSelStart; k < FMask.Length(); ++k) {
            if (!FMask.IsLiteral(k)) continue;
            if (FMask.LiteralAt(k) == c) {
                PlaceCaret(k + 1);
                return true;
            }
            break;
        }
        return false;
    }
    // After storing, the caret moves to the next editable slot past this one.
    FText[pos] = accepted;
    PlaceCaret(pos + 1);
    return true;
}

void TMaskEditor::Backspace() {
    if (FSelLength > 1) {
        BlankSelection();
        PlaceCaret(FSelStart);
        return;
    }
    // Blanks the nearest editable slot before the caret and puts the caret there; at the start it
    // only re-places the caret.
    int p = FMask.PrevEditable(FSelStart - 1);
    if (p < 0) {
        PlaceCaret(FSelStart);
        return;
    }
    FText[p] = FMask.Blank();
    PlaceCaret(p);
}

void TMaskEditor::Delete() {
    if (FSelLength > 1) {
        BlankSelection();
        PlaceCaret(FSelStart);
        return;
    }
    // Blanks the slot at or after the caret; the caret does not move.
    int p = FMask.NextEditable(FSelStart);
    if (p < FMask.Length()) FText[p] = FMask.Blank();
    PlaceCaret(FSelStart);
}

void TMaskEditor::Paste(const QString& text) {
    BlankSelection();
    PlaceCaret(FSelStart);
    // Each character goes through InputChar, so literals in the pasted text skip the mask's
    // literals; the first refused character ends the paste.
    for (QChar c : text)
        if (!InputChar(c)) break;
}

void TMaskEditor::Left(bool extend) {
    // Extending moves the start one place left, literals included, and grows the selection by one.
    if (extend) {
        if (FSelStart > 0) {
            --FSelStart;
            ++FSelLength;
        }
        return;
    }
    int p = FMask.PrevEditable(FSelStart - 1);
    if (p >= 0)
        PlaceCaret(p);
    else
        PlaceCaret(FSelStart);
}

void TMaskEditor::Right(bool extend) {
    if (extend) {
        if (FSelStart + FSelLength < FMask.Length()) ++FSelLength;
        return;
    }
    // Moves to the next editable slot after the current one.
    PlaceCaret(FSelStart + 1);
}

void TMaskEditor::Home(bool extend) {
    if (extend) {
        // Extends the selection to start at 0 and keep its old end.
        FSelLength += FSelStart;
        FSelStart = 0;
        return;
    }
    PlaceCaret(0);
}

void TMaskEditor::End(bool extend) {
    if (extend) {
        FSelLength = FMask.Length() - FSelStart;
        return;
    }
    // Puts the caret past the last position with no selection, so typing there is refused.
    FSelStart = FMask.Length();
    FSelLength = 0;
}

}  // namespace e3
