// The edit mask engine: the mask grammar ("0", "9", "#", "L", "l", "A", "a", "C", "c", the
// case directives ">" and "<", "!" for right alignment, "\" literals, ":" the locale's time
// separator, "/" itself, and the two trailing fields "keep literals" and "blank"), placing a
// value into a mask, reading it back, validation and the caret editing of a masked field.
// Pure logic on texts and selections; the edit (and the date edit) drive a window with it.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace e3 {

class TEditMask {
public:
    TEditMask() = default;
    // `timeSeparator` is what ":" stands for.
    explicit TEditMask(const QString& editMask, QChar timeSeparator = QChar(':'));

    const QString& Source() const { return FSource; }
    bool Empty() const { return FPositions.empty(); }
    // Character positions of the window text (literals included).
    int Length() const { return static_cast<int>(FPositions.size()); }
    bool KeepsLiterals() const { return FKeepLiterals; }
    QChar Blank() const { return FBlank; }
    bool ReverseAlign() const { return FReverse; }

    bool IsLiteral(int pos) const;
    QChar LiteralAt(int pos) const;
    // The mask character of an input position ('0', '9', '#', 'L', 'l', 'A', 'a', 'C', 'c').
    QChar MaskCharAt(int pos) const;
    bool IsRequired(int pos) const;

    // The character that position `pos` takes for `c` (case converted); a null QChar when the
    // position refuses it.
    QChar Accept(int pos, QChar c) const;

    // The window text of an empty field: literals in place, blanks elsewhere.
    QString EmptyText() const;
    // The value of a window text: literals removed, trailing blanks (leading with "!") removed,
    // other blanks read as spaces; with the keep-literals field the value placed back into the
    // mask with spaces in the unfilled positions.
    QString Value(const QString& windowText) const;
    // The window text for a value written to Text: with the keep-literals field missing
    // literals are inserted and each sub-field is filled up with blanks; otherwise the
    // characters go into the input positions (aligned to the right with "!").
    QString Shape(const QString& value) const;
    // The value without literals (the characters of the input positions), blanks as spaces.
    QString InputChars(const QString& windowText) const;
    // Places input characters (no literals) into the input positions.
    QString PlaceInput(const QString& chars) const;
    // True when every required position is filled; otherwise false with the first unfilled
    // required position. An empty text passes.
    bool Validate(const QString& windowText, int& failPos) const;

    // Editable positions: the first at or after `pos`, the last at or before `pos`; Length()
    // or -1 when there is none.
    int NextEditable(int pos) const;
    int PrevEditable(int pos) const;
    int FirstEditable() const { return NextEditable(0); }
    int LastEditable() const { return PrevEditable(Length() - 1); }

private:
    struct TPos {
        bool Literal = false;
        QChar Ch;      // the literal or the mask character
        int Case = 0;  // 1 upper, 2 lower
    };
    QString FSource;
    std::vector<TPos> FPositions;
    bool FKeepLiterals = true;
    QChar FBlank = QChar('_');
    bool FReverse = false;
};

// A masked field's window text and selection, edited as the class library's masked edit does:
// the caret is a one-character selection that never rests on a literal.
class TMaskEditor {
public:
    TMaskEditor(const TEditMask& mask, QString text, int selStart, int selLength);

    const QString& Text() const { return FText; }
    int SelStart() const { return FSelStart; }
    int SelLength() const { return FSelLength; }

    // A typed character. False when refused (the caller beeps); a refused character equal to
    // the next literal moves the caret past it and answers true.
    bool InputChar(QChar c);
    // Backspace and Delete: blank the selected positions, or the one before (backspace) or at
    // (delete) the caret, without shifting the text.
    void Backspace();
    void Delete();
    // Blanks the selected positions (cut and the start of paste).
    void BlankSelection();
    // Paste: blank the selection, then enter the text character by character.
    void Paste(const QString& text);
    // Caret moves; with `extend` the selection grows.
    void Left(bool extend);
    void Right(bool extend);
    void Home(bool extend);
    void End(bool extend);
    // Puts the caret on `pos` as a one-character selection on the next editable position.
    void PlaceCaret(int pos);

private:
    void Normalize();
    const TEditMask& FMask;
    QString FText;
    int FSelStart;
    int FSelLength;
};

}  // namespace e3
