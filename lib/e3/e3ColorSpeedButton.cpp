/*
 * Implements the colour speed button on top of Te3GlyphButton and registers its class information.
 * Te3CustomColorSpeedButton adds a pressed colour and takes its face colour from Color(). It fills
 * the exclusive state with the pressed colour unless the button is transparent, and on focus it
 * keeps a grouped exclusive button down. Te3ColorSpeedButton is the published class: its class
 * info exposes PressedColor, a list of events and a set of standard properties.
 */
#include "e3ColorSpeedButton.h"

#include <QApplication>
#include <QPainter>
#include "e3Containers.h"

namespace e3 {

TClassInfo& Te3CustomColorSpeedButton::StaticClass() {
    static TClassInfo info("Te3CustomColorSpeedButton", &Te3GlyphButton::StaticClass());
    return info;
}

TClassInfo& Te3ColorSpeedButton::StaticClass() {
    // Built once inside a lambda so that the factory, the property and the event list are all
    // registered together on the first call.
    static TClassInfo info = [] {
        TClassInfo c("Te3ColorSpeedButton", &Te3CustomColorSpeedButton::StaticClass(),
                     [](TComponent* o) { return new Te3ColorSpeedButton(o); });
        using B = Te3ColorSpeedButton;
        vcl::TPropBuilder<B> b(c);
        b.Color("PressedColor", &B::PressedColor, &B::SetPressedColor);
        PublishEvents(b, {"OnMouseEnter", "OnMouseLeave", "OnClick", "OnDblClick", "OnDragDrop",
                          "OnDragOver", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                          "OnStartDrag", "OnEndDock", "OnStartDock"});
        PublishStandard(c,
                        "Action BiDiMode Constraints DragKind ParentBiDiMode DragCursor DragMode "
                        "ParentShowHint");
        return c;
    }();
    return info;
}

Te3CustomColorSpeedButton::Te3CustomColorSpeedButton(TComponent* owner) : Te3GlyphButton(owner) {
    FWidth = 25;
    FHeight = 25;
    SetSpacing(1);
    // Uses the base setter directly, so the override's Invalidate does not run from the
    // constructor.
    TControl::SetColor(vcl::clWindow);
}

void Te3CustomColorSpeedButton::SetPressedColor(vcl::TColor c) {
    FPressedColor = c;
    // Repaints only when a peer widget exists; without one the colour is only stored.
    if (QWidget* w = PeerIfAny()) w->update();
}

void Te3CustomColorSpeedButton::SetColor(vcl::TColor c) {
    TControl::SetColor(c);
    Invalidate();
}

bool Te3CustomColorSpeedButton::IsGroupPeer(const TControl* other) const {
    // Any button of this class or a subclass counts as a group peer, so groups can mix classes;
    // null is never a peer.
    return other && other->ClassType().InheritsFrom(Te3CustomColorSpeedButton::StaticClass());
}

void Te3CustomColorSpeedButton::FillExclusive(QPainter& p, const QRect& r) {
    if (Transparent()) return;  // the parent's image stays behind
    p.fillRect(r, vcl::ColorToQColor(FPressedColor));
}

void Te3CustomColorSpeedButton::MouseEntered() {
    // Does nothing when disabled, when already inside (so OnMouseEnter fires once per entry) or
    // when no application window is active.
    if (!Enabled() || FMouseInside || !QApplication::activeWindow()) return;
    FMouseInside = true;
    FireNotify("ONMOUSEENTER");
}

void Te3CustomColorSpeedButton::SetFocus() {
    // The exclusive state is read before the base SetFocus, which may change it; a grouped button
    // is then cleared and set down again.
    bool wasExclusive = FState == gbsExclusive;
    Te3GlyphButton::SetFocus();
    if (wasExclusive && GroupIndex() != 0) {
        ClearDownDirectly();
        SetDown(true);
    }
}

}  // namespace e3
