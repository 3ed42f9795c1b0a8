// Registration-number edit: keeps the text in the shape of its kind while the user types
// (number part, separator, check part that falls back to its placeholder while the number is
// wrong), moves between the two parts with Tab, and reports an invalid number on leaving.
#pragma once

#include "e3Edit.h"
#include "e3RegNo.h"

namespace e3 {

class TRegNoEdit : public Te3CustomEdit {
    VCL_CLASS(TRegNoEdit)
public:
    explicit TRegNoEdit(TComponent* owner);

    TRegNoMode InputMode() const { return FInputMode; }
    virtual void SetInputMode(TRegNoMode mode);
    bool Verify() const { return FVerify; }
    void SetVerify(bool v);
    bool VisibleCheckDigit() const { return FVisibleCheckDigit; }
    void SetVisibleCheckDigit(bool v);
    int RegNoLength() const { return IntegerPlaces(); }
    void SetRegNoLength(int v) { SetIntegerPlaces(v); }
    int MaxLengthInc() const { return FMaxLengthInc; }
    void SetMaxLengthInc(int v);
    const std::string& LastValidText() const { return FLastValid; }
    // 0 when the text is a valid number of the kind, 2 otherwise.
    virtual int RegNoErrorCode(const std::string& text) const;

    void SetText(const std::string& value) override;
    int SelStart() const override;
    void SetSelStart(int v) override;
    bool DecimalsFit(const QString& text) const override;
    bool IsValidText(const QString& text) const override;
    void ApplyPlacesToMaxLength() override;
    QChar DecimalChar() const override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;
    void Change() override;
    bool PeerEvent(QEvent* e) override;
    const TClassInfo& PublishedClass() const override;

    void SelectNumberPart();
    void SelectCheckPart();
    bool CaretInCheckPart() const;
    int NumberLength() const;
    int CheckLength() const;

protected:
    virtual void ReportInvalidRegNo();
    void MouseUpCaret(int x) override;

private:
    void SetTextKeepCaret(const std::string& v);
    void ReplaceCheckPart(const std::string& value);
    void RestoreLastValid();
    bool FVerify = true;
    std::string FLastValid;
    bool FClickPending = false;
    bool FInternalUpdate = false;
    bool FVisibleCheckDigit = true;
    TRegNoMode FInputMode = rnmNone;
    int FMaxLengthInc = 2;
};

class Te3CustomRegNoEdit : public TRegNoEdit {
    VCL_CLASS(Te3CustomRegNoEdit)
public:
    explicit Te3CustomRegNoEdit(TComponent* owner) : TRegNoEdit(owner) {}
};

class Te3RegNoEdit : public Te3CustomRegNoEdit {
    VCL_CLASS(Te3RegNoEdit)
public:
    explicit Te3RegNoEdit(TComponent* owner) : Te3CustomRegNoEdit(owner) {}
};

class Te3_RegNoEdit : public Te3RegNoEdit {
    VCL_CLASS(Te3_RegNoEdit)
public:
    explicit Te3_RegNoEdit(TComponent* owner) : Te3RegNoEdit(owner) {}
};

}  // namespace e3
