// Check box and radio button: two-state buttons with word wrap, vertical alignment of the
// caption, the shared enabled rule and the read-only lock.
#pragma once

#include <QRect>

#include "e3Containers.h"

namespace e3 {

enum TCheckBoxState { cbUnchecked = 0, cbChecked, cbGrayed };
enum TVerticalAlignment { vaTop = 0, vaCenter, vaBottom };

class Te3CustomCheckBox : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomCheckBox)
public:
    explicit Te3CustomCheckBox(TComponent* owner);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    int State() const { return FState; }
    void SetState(int s);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    bool SavedReadOnly() const { return FSavedReadOnly; }
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool v) { FAllowGrayed = v; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v) {
        FWordWrap = v;
        UpdatePeer();
    }
    int VertAlignment() const { return FVertAlignment; }
    void SetVertAlignment(int v) {
        FVertAlignment = v;
        UpdatePeer();
    }
    int Alignment() const { return FAlignment; }
    void SetAlignment(int v) {
        FAlignment = v;
        UpdatePeer();
    }
    // The caption as written; the window shows every ampersand literally.
    std::string Caption() const override;
    void SetCaption(const std::string& c) override;
    const std::string& WindowText() const { return FCaption; }
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    // A click by mouse or key on the box.
    void UserToggle();
    // Where the classic layout puts the light square that empties the box of a read-only
    // unchecked box (empty when there is none). The peer draws the style's own indicator,
    // filled in the same light colour, wherever the style places it.
    QRect ReadOnlyMarkRect() const;
    void UpdatePeer() override;
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    void ApplyReadOnly(bool v);
    void ClickFromState();
    bool FChecked = false;
    int FState = cbUnchecked;
    bool FReadOnly = false;
    bool FSavedReadOnly = false;
    bool FAllowGrayed = false;
    bool FWordWrap = true;
    int FVertAlignment = vaCenter;
    int FAlignment = 1;  // taRightJustify: the box at the left
    bool FEnabledWish = true;
    bool FLockedEdit = false;
    bool FSyncing = false;
};

class Te3CheckBox : public Te3CustomCheckBox {
    VCL_CLASS(Te3CheckBox)
public:
    explicit Te3CheckBox(TComponent* owner) : Te3CustomCheckBox(owner) {}
};

class Te3_CheckBox : public Te3CheckBox {
    VCL_CLASS(Te3_CheckBox)
public:
    explicit Te3_CheckBox(TComponent* owner) : Te3CheckBox(owner) {}
};

class Te3CustomRadioButton : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomRadioButton)
public:
    explicit Te3CustomRadioButton(TComponent* owner);
    // The caption's accelerator gives the button the focus when it can take it.
    bool DialogChar(uint16_t key) override;
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    int Alignment() const { return FAlignment; }
    void SetAlignment(int v) {
        FAlignment = v;
        UpdatePeer();
    }
    int VertAlignment() const { return FVertAlignment; }
    void SetVertAlignment(int v) {
        FVertAlignment = v;
        UpdatePeer();
    }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v) {
        FWordWrap = v;
        UpdatePeer();
    }
    void SetCaption(const std::string& c) override;
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    void UpdatePeer() override;
    const TClassInfo& PublishedClass() const override;
    // The arrow keys move to the previous or next radio button of the same parent (round the
    // group) and check it, as in a dialog's group of choices, where only the checked one is a
    // stop of the tab order.
    void KeyDown(uint16_t& key, vcl::TShiftState shift) override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    bool FChecked = false;
    int FAlignment = 1;
    int FVertAlignment = vaCenter;
    bool FWordWrap = true;
    bool FEnabledWish = true;
    bool FLockedEdit = false;
    bool FSyncing = false;
};

class Te3RadioButton : public Te3CustomRadioButton {
    VCL_CLASS(Te3RadioButton)
public:
    explicit Te3RadioButton(TComponent* owner) : Te3CustomRadioButton(owner) {}
};

class Te3_RadioButton : public Te3RadioButton {
    VCL_CLASS(Te3_RadioButton)
public:
    explicit Te3_RadioButton(TComponent* owner) : Te3RadioButton(owner) {}
};

class Te3_NonCyclicRadioButton : public Te3_RadioButton {
    VCL_CLASS(Te3_NonCyclicRadioButton)
public:
    explicit Te3_NonCyclicRadioButton(TComponent* owner) : Te3_RadioButton(owner) {}
};

}  // namespace e3
