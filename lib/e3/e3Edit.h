// Edit: one line of text with the read-only lock, the disabled colour and the mandatory mark.
#pragma once

#include "e3Common.h"

class QLineEdit;

namespace e3 {

class Te3CustomEdit : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomEdit)
public:
    explicit Te3CustomEdit(TComponent* owner);
    std::string Text() const;
    void SetText(const std::string& t);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int v);
    int PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(int c);
    void SetEnabled(bool v) override;
    void SetColor(vcl::TColor c) override;
    bool EnabledWish() const { return FEnabledWish; }
    vcl::TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(vcl::TColor c);
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    TMandatoryMark& Mark() { return FMark; }
    void Clear() { SetText(""); }
    void UpdatePeer() override;
    bool PropertyIsTranslatable(const std::string& name) const override {
        return NameInList(name, "HINT");
    }
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    QLineEdit* LineEdit() const;
    void ApplyReadOnlyColour();

private:
    void ChangedByPeer();
    std::string FText;
    bool FReadOnly = false;
    bool FSavedReadOnly = false;
    bool FLockedEdit = false;
    int FMaxLength = 0;
    int FPasswordChar = 0;
    bool FEnabledWish = true;
    bool FInEnabledSetter = false;
    vcl::TColor FEnabledColor = vcl::clWindow;
    vcl::TColor FDisabledColor = vcl::clBtnFace;
    bool FSettingText = false;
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
