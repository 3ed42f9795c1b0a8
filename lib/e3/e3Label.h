// Label: a caption on its parent, clickable, enabled-aware.
#pragma once

#include "e3Common.h"

namespace e3 {

class Te3CustomLabel : public vcl::TControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomLabel)
public:
    explicit Te3CustomLabel(TComponent* owner);
    void SetCaption(const std::string& c) override;
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    int Alignment() const { return FAlignment; }
    void SetAlignment(int a) { FAlignment = a; UpdatePeer(); }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool w) { FWordWrap = w; UpdatePeer(); }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool a) { FAutoSize = a; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool t) { FTransparent = t; }
    TComponent* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TComponent* c) { FFocusControl = c; }
    bool ClicksOnMouseUp() const override { return true; }
    void UpdatePeer() override;
    bool PropertyIsTranslatable(const std::string& name) const override { return NameInList(name, "CAPTION HINT"); }
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    bool FEnabledWish = true;
    int FAlignment = 0;
    bool FWordWrap = false;
    bool FAutoSize = true;
    bool FTransparent = false;
    TComponent* FFocusControl = nullptr;
};

class Te3Label : public Te3CustomLabel {
    VCL_CLASS(Te3Label)
public:
    explicit Te3Label(TComponent* owner) : Te3CustomLabel(owner) {}
};

class Te3_Label : public Te3Label {
    VCL_CLASS(Te3_Label)
public:
    explicit Te3_Label(TComponent* owner) : Te3Label(owner) {}
};

}  // namespace e3
