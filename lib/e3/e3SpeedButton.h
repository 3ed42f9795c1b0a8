// Speed button: a push button with caption and glyph, focusable, lockable.
#pragma once

#include "e3Common.h"
#include "vclImages.h"

namespace e3 {

class Te3CustomSpeedButton : public vcl::TCustomControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomSpeedButton)
public:
    explicit Te3CustomSpeedButton(TComponent* owner);
    void SetCaption(const std::string& c) override;
    vcl::TBitmap* Glyph() { return &FGlyph; }
    void SetGlyph(const vcl::TBitmap* b);
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);
    bool Down() const { return FDown; }
    void SetDown(bool v);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v) { FGroupIndex = v; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool v) { FAllowAllUp = v; }
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    void Click() override;
    void UpdatePeer() override;
    bool PropertyIsTranslatable(const std::string& name) const override { return NameInList(name, "CAPTION HINT"); }
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    vcl::TBitmap FGlyph;
    bool FFlat = false;
    bool FDown = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FEnabledWish = true;
    bool FLockedEdit = false;
};

class Te3SpeedButton : public Te3CustomSpeedButton {
    VCL_CLASS(Te3SpeedButton)
public:
    explicit Te3SpeedButton(TComponent* owner) : Te3CustomSpeedButton(owner) {}
};

class Te3_SpeedButton : public Te3SpeedButton {
    VCL_CLASS(Te3_SpeedButton)
public:
    explicit Te3_SpeedButton(TComponent* owner) : Te3SpeedButton(owner) {}
};

}  // namespace e3
