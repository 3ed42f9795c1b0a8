// Colour speed button: the speed button with a background colour and a pressed colour; the
// navigation bar builds its buttons from it. Not a text-form control.
#pragma once

#include "e3SpeedButton.h"

namespace e3 {

class Te3CustomColorSpeedButton : public Te3GlyphButton {
    VCL_CLASS(Te3CustomColorSpeedButton)
public:
    explicit Te3CustomColorSpeedButton(TComponent* owner);
    vcl::TColor PressedColor() const { return FPressedColor; }
    void SetPressedColor(vcl::TColor c);
    void SetColor(vcl::TColor c) override;
    void SetFocus() override;
    // Flat or not: marks the mouse inside and raises OnMouseEnter, without repainting and
    // without taking the focus.
    void MouseEntered() override;

protected:
    bool IsGroupPeer(const TControl* other) const override;
    vcl::TColor FaceColor() const override { return Color(); }
    bool TakesFocusOnPress() const override { return false; }
    bool DrawsFocusFrame() const override { return false; }
    void FillExclusive(QPainter& p, const QRect& r) override;
    bool TracksSecondPress() const override { return true; }
    bool SwallowsMenuFailure() const override { return false; }

private:
    vcl::TColor FPressedColor = 0;
};

class Te3ColorSpeedButton : public Te3CustomColorSpeedButton {
    VCL_CLASS(Te3ColorSpeedButton)
public:
    explicit Te3ColorSpeedButton(TComponent* owner) : Te3CustomColorSpeedButton(owner) {}
};

}  // namespace e3
