// Edit: the single-line text field. TAlignEdit adds the input kinds (free text, integer,
// decimal number, masked, XML name, enumeration, letters and digits) whose filter every key,
// paste, cut, clear and drop passes, the alignment, the decimal reformatting on leaving and
// the locale-free StrFloat; Te3CustomEdit adds the read-only lock, the disabled colour, the
// enabled rule and the mandatory mark.
#pragma once

#include <QString>
#include <array>

#include "e3Common.h"
#include "e3DataList.h"
#include "e3Mask.h"

class QLineEdit;

namespace e3 {

enum TEditTypes : unsigned char {
    etString = 0,
    etInteger,
    etFloat,
    etMasked,
    etXMLName,
    etEnumeration,
    etAlphaNumeric
};
// The class library's horizontal alignment (taLeftJustify, taRightJustify, taCenter).
using TAlignment = TDLAlignment;
enum TEditCharCase { ecNormal = 0, ecUpperCase, ecLowerCase };
// The published names of TEditCharCase.
const std::vector<std::string>& CharCaseNames();
// `text` in the letter case `c` asks for (ecNormal leaves it as it is).
inline QString InCharCase(TEditCharCase c, const QString& text) {
    return c == ecUpperCase ? text.toUpper() : c == ecLowerCase ? text.toLower() : text;
}

// The edit's own mask error ("Invalid input value").
class EDBEditError : public vcl::EVclError {
public:
    using vcl::EVclError::EVclError;
};

// The text of the warning box that an incomplete masked value raises.
extern const char* const kMaskInvalidText;

// Keys that the filters let through: Ctrl+C, backspace, Enter, Ctrl+V, Ctrl+X, Ctrl+Z.
bool IsEditControlKey(char key);
// The character that stands for a refused key in the numeric kinds.
constexpr char kRefusedKey = 15;
// The key code of a forward deletion in ProposedText.
constexpr char kForwardDelete = 6;

class TAlignEdit : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(TAlignEdit)
public:
    explicit TAlignEdit(TComponent* owner);

    // ---- text and selection (in characters of the window text) ----
    virtual std::string Text() const;
    virtual void SetText(const std::string& value);
    QString WindowText() const;
    std::string EditText() const { return WindowText().toStdString(); }
    void SetEditText(const std::string& t);
    virtual int SelStart() const;
    virtual void SetSelStart(int v);
    int SelLength() const;
    void SetSelLength(int v);
    std::string SelText() const;
    void SetSelText(const std::string& t);
    void SelectAll();
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }

    // ---- settings ----
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a);
    TEditTypes EditType() const;
    void SetEditType(TEditTypes t);
    int IntegerPlaces() const { return FIntegerPlaces; }
    void SetIntegerPlaces(int v);
    int DecimalPlaces() const { return FDecimalPlaces; }
    void SetDecimalPlaces(int v);
    long double MinValue() const { return FMinValue; }
    void SetMinValue(long double v);
    long double MaxValue() const { return FMaxValue; }
    void SetMaxValue(long double v);
    const std::string& EditMask() const { return FEditMask; }
    void SetEditMask(const std::string& mask);
    const TEditMask& Mask() const { return FMask; }
    const std::string& EnumerationChar() const { return FEnumerationChar; }
    void SetEnumerationChar(const std::string& v) { FEnumerationChar = v; }
    bool AllEvents() const { return FAllEvents; }
    void SetAllEvents(bool v) { FAllEvents = v; }
    bool SaveText() const { return FSaveText; }
    void SetSaveText(bool v) { FSaveText = v; }
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int v);
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool v);
    int PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(int c);
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase c);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool v) { FAutoSelect = v; }
    bool IsMasked() const;

    // ---- numbers ----
    // The current value as a number (spaces and thousands separators removed, either
    // separator read as the decimal one, the range applied); 0 when it is none.
    long double FloatValue() const;
    long double ClampToRange(long double x) const;
    void FormatFloatText();
    std::string StrFloat() const;
    // Raises vcl::EConvertError when the text is no number.
    void SetStrFloat(const std::string& text);

    // ---- the filters ----
    // The text after inserting `key` (a character or a text), or after a backspace ("\b")
    // or a forward deletion (kForwardDelete) at the current selection.
    virtual QString ProposedText(const QString& key) const;
    virtual bool DecimalsFit(const QString& text) const;
    virtual bool IsValidText(const QString& text) const;
    virtual void ApplyPlacesToMaxLength();
    virtual QChar DecimalChar() const;
    bool MaskValidate(const QString& text, int& pos) const;
    // Validation of a masked value on leaving; false when incomplete (the warning follows
    // once the focus change has finished).
    bool MaskValidateEdit(bool showMessage);
    void MaskReset();

    // ---- the window messages of the clipboard and of deletion ----
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    // Pastes a text as the clipboard paste does (drops use it too).
    void PasteText(const QString& text);
    void ClearSelection();
    // The context menu of the window: Undo, Cut, Copy, Paste, Delete, Select All.
    void ShowContextMenu(int x, int y);

    // ---- keys, focus ----
    void KeyDown(uint16_t& key, vcl::TShiftState shift) override;
    void KeyPress(char& key) override;
    void KeyUp(uint16_t& key, vcl::TShiftState shift) override;
    // A wide character typed (beyond Latin-1): true when the kind lets it through.
    virtual bool AcceptWideChar(QChar c);
    virtual void DoEnter();
    virtual void DoExit();
    // Every change of the window text.
    virtual void Change();
    bool PeerEvent(QEvent* e) override;
    void UpdatePeer() override;
    bool PeerPaletteRoles(QPalette& palette) override;

    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    QLineEdit* LineEdit() const;
    // Sets the window text (the program's write: the entry text follows); raises the change.
    void SetWindowText(const QString& t);
    void SetSelection(int start, int length);
    void ReplaceSelection(const QString& t);
    virtual void MouseUpCaret(int x);
    void PlaceMaskCaret(int pos);
    // Runs the posted report of an incomplete masked value.
    void ReportInvalidMask(bool showMessage);
    virtual void ReadOnlyChanged() {}
    // How the focus arrived or left last (Tab, Shift+Tab, mouse...).
    static Qt::FocusReason LastFocusReason();
    bool FModified = false;
    bool FInternalChange = false;

private:
    friend class TEditPeerAccess;
    void ChangedByPeer();
    void ApplyMaskEditor(const class TMaskEditor& ed);
    QString FText;  // the window text while there is no window
    int FSelStart = 0, FSelLength = 0;
    TAlignment FAlignment = taLeftJustify;
    mutable TEditTypes FEditType = etString;
    int FIntegerPlaces = 5;
    int FDecimalPlaces = 2;
    long double FMinValue = 0, FMaxValue = 0;
    std::string FEditMask;
    TEditMask FMask;
    bool FReEntry = false;
    int FButtonDownX = 0;
    QString FEntryText;
    std::string FEnumerationChar;
    std::string FLastText;
    bool FAllEvents = false;
    bool FSaveText = true;
    int FMaxLength = 0;
    bool FReadOnly = false;
    int FPasswordChar = 0;
    TEditCharCase FCharCase = ecNormal;
    bool FAutoSelect = true;
    bool FSettingWindowText = false;
};

class Te3CustomEdit : public TAlignEdit {
    VCL_CLASS(Te3CustomEdit)
public:
    explicit Te3CustomEdit(TComponent* owner);
    void SetReadOnly(bool v) override;
    void SetEnabled(bool v) override;
    void SetColor(vcl::TColor c) override;
    bool EnabledWish() const { return FEnabledWish; }
    vcl::TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(vcl::TColor c);
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    TMandatoryMark& Mark() { return FMark; }
    const TMandatoryMark& Mark() const { return FMark; }
    // The corners of the mark, (x1, y1, x2, y2, x3, y3), by the 3-D look of the window.
    virtual std::array<int, 6> MarkPoints() const;
    void Clear() { SetText(""); }
    const TClassInfo& PublishedClass() const override;

private:
    void ApplyReadOnlyColour(bool readOnly);
    bool FLockedEdit = false;
    bool FSavedReadOnly = false;
    bool FEnabledWish = true;
    bool FInEnabledSetter = false;
    vcl::TColor FEnabledColor = vcl::clWindow;
    vcl::TColor FDisabledColor = vcl::clBtnFace;
    TMandatoryMark FMark;
};

class Te3Edit : public Te3CustomEdit {
    VCL_CLASS(Te3Edit)
public:
    explicit Te3Edit(TComponent* owner) : Te3CustomEdit(owner) {}
};

class Te3_Edit : public Te3Edit {
    VCL_CLASS(Te3_Edit)
public:
    explicit Te3_Edit(TComponent* owner) : Te3Edit(owner) {}
};

}  // namespace e3
