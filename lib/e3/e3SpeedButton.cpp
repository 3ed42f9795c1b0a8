#include "e3SpeedButton.h"

#include <QToolButton>

#include "vclPeer.h"

namespace e3 {

TClassInfo& Te3CustomSpeedButton::StaticClass() {
    static TClassInfo info("Te3CustomSpeedButton", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& Te3SpeedButton::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3SpeedButton", &Te3CustomSpeedButton::StaticClass(), [](TComponent* o) { return new Te3SpeedButton(o); });
        vcl::TPropBuilder<Te3SpeedButton>(c)
            .Str("Caption", [](Te3SpeedButton& x) { return x.Caption(); }, [](Te3SpeedButton& x, const std::string& v) { x.SetCaption(v); })
            .Object("Glyph", [](Te3SpeedButton& x) { return static_cast<vcl::TPersistent*>(x.Glyph()); },
                    [](Te3SpeedButton& x, vcl::TPersistent* v) { x.SetGlyph(vcl::As<vcl::TBitmap>(v)); })
            .Bool("Flat", [](Te3SpeedButton& x) { return x.Flat(); }, [](Te3SpeedButton& x, bool v) { x.SetFlat(v); })
            .Bool("Down", [](Te3SpeedButton& x) { return x.Down(); }, [](Te3SpeedButton& x, bool v) { x.SetDown(v); })
            .Int("GroupIndex", [](Te3SpeedButton& x) { return x.GroupIndex(); }, [](Te3SpeedButton& x, int64_t v) { x.SetGroupIndex(static_cast<int>(v)); })
            .Bool("AllowAllUp", [](Te3SpeedButton& x) { return x.AllowAllUp(); }, [](Te3SpeedButton& x, bool v) { x.SetAllowAllUp(v); });
        return c;
    }();
    return info;
}

TClassInfo& Te3_SpeedButton::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_SpeedButton", &Te3SpeedButton::StaticClass(), [](TComponent* o) { return new Te3_SpeedButton(o); });
        vcl::TPropBuilder<Te3_SpeedButton>(c)
            .Bool("LockedEdit", [](Te3_SpeedButton& x) { return x.LockedEdit(); }, [](Te3_SpeedButton& x, bool v) { x.SetLockedEdit(v); })
            .Bool("_SetFocus", [](Te3_SpeedButton&) { return false; }, [](Te3_SpeedButton& x, bool) { x.SetFocus(); })
            .Ev("OnClick", "TNotifyEvent")
            .Ev("OnDblClick", "TNotifyEvent")
            .Ev("OnEnter", "TNotifyEvent")
            .Ev("OnExit", "TNotifyEvent")
            .Ev("OnKeyDown", "TKeyEvent")
            .Ev("OnKeyUp", "TKeyEvent")
            .Ev("OnKeyPress", "TKeyPressEvent")
            .Ev("OnMouseDown", "TMouseEvent")
            .Ev("OnMouseUp", "TMouseEvent")
            .Ev("OnMouseMove", "TMouseMoveEvent");
        return c;
    }();
    return info;
}

Te3CustomSpeedButton::Te3CustomSpeedButton(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 23;
    FHeight = 22;
    SetTabStop(true);
}

const TClassInfo& Te3CustomSpeedButton::PublishedClass() const { return Te3SpeedButton::StaticClass(); }

QWidget* Te3CustomSpeedButton::CreatePeer(QWidget* parentWidget) {
    auto* b = new QToolButton(parentWidget);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QObject::connect(b, &QToolButton::clicked, b, [this, b](bool) {
        if (vcl::ControlOfWidget(b) != this) return;
        vcl::Guarded([this] { Click(); });
    });
    return b;
}

void Te3CustomSpeedButton::UpdatePeer() {
    TCustomControl::UpdatePeer();
    auto* b = dynamic_cast<QToolButton*>(PeerIfAny());
    if (!b) return;
    b->setText(QString::fromStdString(FCaption));
    b->setIcon(FGlyph.Empty() ? QIcon() : QIcon(FGlyph.Pixmap));
    b->setAutoRaise(FFlat);
    b->setCheckable(FGroupIndex != 0);
    b->setChecked(FDown);
}

void Te3CustomSpeedButton::SetCaption(const std::string& c) {
    FCaption = c;
    UpdatePeer();
}

void Te3CustomSpeedButton::SetGlyph(const vcl::TBitmap* b) {
    FGlyph.Assign(b);
    UpdatePeer();
}

void Te3CustomSpeedButton::SetFlat(bool v) {
    FFlat = v;
    UpdatePeer();
}

void Te3CustomSpeedButton::SetDown(bool v) {
    FDown = v;
    UpdatePeer();
}

void Te3CustomSpeedButton::Click() {
    if (FGroupIndex != 0) {
        if (!FDown) FDown = true;
        else if (FAllowAllUp) FDown = false;
        UpdatePeer();
    }
    TCustomControl::Click();
}

void Te3CustomSpeedButton::SetEnabled(bool v) {
    ApplyEnabledRule(*this, v, FEnabledWish, true, FLockedEdit, [this](bool s) { TCustomControl::SetEnabled(s); });
}

void Te3CustomSpeedButton::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FLockedEdit = v;
    SetEnabled(v ? false : FEnabledWish);
}

}  // namespace e3
