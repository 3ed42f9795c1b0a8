#include "e3Label.h"

#include <QLabel>

namespace e3 {

TClassInfo& Te3CustomLabel::StaticClass() {
    static TClassInfo info("Te3CustomLabel", &vcl::TControl::StaticClass());
    return info;
}

TClassInfo& Te3Label::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3Label", &Te3CustomLabel::StaticClass(), [](TComponent* o) { return new Te3Label(o); });
        vcl::TPropBuilder<Te3Label>(c)
            .Str("Caption", [](Te3Label& x) { return x.Caption(); }, [](Te3Label& x, const std::string& v) { x.SetCaption(v); })
            .Enum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, [](Te3Label& x) { return x.Alignment(); },
                  [](Te3Label& x, int64_t v) { x.SetAlignment(static_cast<int>(v)); })
            .Bool("WordWrap", [](Te3Label& x) { return x.WordWrap(); }, [](Te3Label& x, bool v) { x.SetWordWrap(v); })
            .Bool("AutoSize", [](Te3Label& x) { return x.AutoSize(); }, [](Te3Label& x, bool v) { x.SetAutoSize(v); })
            .Bool("Transparent", [](Te3Label& x) { return x.Transparent(); }, [](Te3Label& x, bool v) { x.SetTransparent(v); })
            .Object("FocusControl", [](Te3Label& x) { return static_cast<vcl::TPersistent*>(x.FocusControl()); },
                    [](Te3Label& x, vcl::TPersistent* v) { x.SetFocusControl(vcl::As<TComponent>(v)); });
        return c;
    }();
    return info;
}

TClassInfo& Te3_Label::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Label", &Te3Label::StaticClass(), [](TComponent* o) { return new Te3_Label(o); });
        vcl::TPropBuilder<Te3_Label>(c)
            .Ev("OnClick", "TNotifyEvent")
            .Ev("OnDblClick", "TNotifyEvent")
            .Ev("OnMouseDown", "TMouseEvent")
            .Ev("OnMouseUp", "TMouseEvent")
            .Ev("OnMouseMove", "TMouseMoveEvent");
        return c;
    }();
    return info;
}

Te3CustomLabel::Te3CustomLabel(TComponent* owner) : vcl::TControl(owner) {
    FWidth = 32;
    FHeight = 13;
    SetColor(vcl::clBtnFace);
}

const TClassInfo& Te3CustomLabel::PublishedClass() const { return Te3Label::StaticClass(); }

QWidget* Te3CustomLabel::CreatePeer(QWidget* parentWidget) { return new QLabel(parentWidget); }

void Te3CustomLabel::SetCaption(const std::string& c) {
    FCaption = c;
    UpdatePeer();
}

void Te3CustomLabel::UpdatePeer() {
    TControl::UpdatePeer();
    auto* l = dynamic_cast<QLabel*>(PeerIfAny());
    if (!l) return;
    QString text = QString::fromStdString(FCaption);
    // "&&" is a literal ampersand; a single "&" marks the accelerator.
    l->setText(text);
    l->setWordWrap(FWordWrap);
    l->setAlignment((FAlignment == 0 ? Qt::AlignLeft : FAlignment == 1 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop);
}

void Te3CustomLabel::SetEnabled(bool v) {
    ApplyEnabledRule(*this, v, FEnabledWish, false, false, [this](bool s) { TControl::SetEnabled(s); });
}

}  // namespace e3
