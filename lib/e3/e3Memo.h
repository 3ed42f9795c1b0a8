// Memo: the multi-line text field, with the read-only lock, the disabled colour, the enabled
// rule, the mandatory mark (left of a vertical scroll bar) and the whole text read and written
// at once with CR LF line breaks.
#pragma once

#include <QString>
#include <array>

#include "e3Common.h"
#include "e3GroupBox.h"

class QPlainTextEdit;

namespace e3 {

// Every line break (CR, LF or CR LF) as CR LF.
std::string ToCrLf(const std::string& text);

class Te3CustomMemo : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomMemo)
public:
    explicit Te3CustomMemo(TComponent* owner);
    // The whole text, lines separated by CR LF, no line break added at the end.
    std::string Text() const;
    // Line breaks of any kind become CR LF; the caret goes to the start.
    void SetText(const std::string& t);
    std::string LinesText() const;
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    bool SavedReadOnly() const { return FSavedReadOnly; }
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    vcl::TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(vcl::TColor c);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle s);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool v) { FWantReturns = v; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool v);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int v) { FMaxLength = v < 0 ? 0 : v; }
    int Alignment() const { return FAlignment; }
    void SetAlignment(int a);
    int SelStart() const;
    void SetSelStart(int v);
    int SelLength() const;
    void SetSelLength(int v);
    std::string SelText() const;
    // Replaces the selection by the text (its line breaks of any kind); the caret follows it.
    void SetSelText(const std::string& t);
    void SelectAll();
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    TMandatoryMark& Mark() { return FMark; }
    const TMandatoryMark& Mark() const { return FMark; }
    // The corners of the mark: (x1, y1), (x2, y2), (x3, y3).
    std::array<int, 6> MarkPoints() const;
    void UpdatePeer() override;
    bool PeerEvent(QEvent* e) override;
    // A left click on the memo (its text or its frame) raises OnClick on release.
    bool ClicksOnMouseUp() const override { return true; }
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    QPlainTextEdit* Editor() const;

private:
    void ApplyReadOnly(bool v);
    QString FText;  // lines separated by "\n"
    int FSelStart = 0, FSelLength = 0;
    bool FReadOnly = false;
    bool FLockedEdit = false;
    bool FSavedReadOnly = false;
    bool FEnabledWish = true;
    bool FReadOnlyShown = false;
    vcl::TColor FEnabledColor = vcl::clWindow;
    vcl::TColor FDisabledColor = vcl::clBtnFace;
    TScrollStyle FScrollBars = ssNone;
    bool FWordWrap = true;
    bool FWantReturns = true;
    bool FWantTabs = false;
    int FMaxLength = 0;
    int FAlignment = 0;
    bool FModified = false;
    bool FSettingText = false;
    TMandatoryMark FMark;
};

class Te3Memo : public Te3CustomMemo {
    VCL_CLASS(Te3Memo)
public:
    explicit Te3Memo(TComponent* owner) : Te3CustomMemo(owner) {}
};

class Te3_Memo : public Te3Memo {
    VCL_CLASS(Te3_Memo)
public:
    explicit Te3_Memo(TComponent* owner) : Te3Memo(owner) {}
};

}  // namespace e3
