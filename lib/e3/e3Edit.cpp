#include "e3Edit.h"

#include <QLineEdit>
#include <QPainter>

#include "e3Containers.h"
#include "vclPeer.h"

namespace e3 {

namespace {
class TEditPeer : public QLineEdit {
public:
    TEditPeer(QWidget* parent, Te3CustomEdit* owner) : QLineEdit(parent), Owner(owner) {}
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        if (vcl::ControlOfWidget(this) != Owner) return;
        const TMandatoryMark& m = Owner->Mark();
        if (!m.Show || !Owner->Parent()) return;
        QPainter p(this);
        QColor c = vcl::ColorToQColor(Owner->Enabled() ? m.Color : vcl::clGray);
        p.setBrush(c);
        p.setPen(c);
        const int B = 1;
        int R = Owner->Width() - B - 4, T = B - 1;
        QPolygon tri;
        tri << QPoint(R - m.Width, T) << QPoint(R, T) << QPoint(R, T + m.Height);
        p.drawPolygon(tri);
    }
    Te3CustomEdit* Owner;
};
}  // namespace

TClassInfo& Te3CustomEdit::StaticClass() {
    static TClassInfo info("Te3CustomEdit", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3Edit::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3Edit", &Te3CustomEdit::StaticClass(),
                     [](TComponent* o) { return new Te3Edit(o); });
        vcl::TPropBuilder<Te3Edit>(c)
            .Str(
                "Text", [](Te3Edit& x) { return x.Text(); },
                [](Te3Edit& x, const std::string& v) { x.SetText(v); })
            .Bool(
                "ReadOnly", [](Te3Edit& x) { return x.ReadOnly(); },
                [](Te3Edit& x, bool v) { x.SetReadOnly(v); })
            .Int(
                "MaxLength", [](Te3Edit& x) { return x.MaxLength(); },
                [](Te3Edit& x, int64_t v) { x.SetMaxLength(static_cast<int>(v)); })
            .Char(
                "PasswordChar", [](Te3Edit& x) { return x.PasswordChar(); },
                [](Te3Edit& x, int64_t v) { x.SetPasswordChar(static_cast<int>(v)); })
            .Color(
                "DisabledColor", [](Te3Edit& x) { return x.DisabledColor(); },
                [](Te3Edit& x, int64_t v) { x.SetDisabledColor(static_cast<vcl::TColor>(v)); })
            .Bool(
                "MnShow", [](Te3Edit& x) { return x.Mark().Show; },
                [](Te3Edit& x, bool v) {
                    x.Mark().Show = v;
                    x.Repaint();
                })
            .Int(
                "MnWidth", [](Te3Edit& x) { return x.Mark().Width; },
                [](Te3Edit& x, int64_t v) {
                    x.Mark().Width = static_cast<int>(v);
                    x.Repaint();
                })
            .Int(
                "MnHeight", [](Te3Edit& x) { return x.Mark().Height; },
                [](Te3Edit& x, int64_t v) {
                    x.Mark().Height = static_cast<int>(v);
                    x.Repaint();
                })
            .Color(
                "MnColor", [](Te3Edit& x) { return x.Mark().Color; },
                [](Te3Edit& x, int64_t v) {
                    x.Mark().Color = static_cast<vcl::TColor>(v);
                    x.Repaint();
                });
        return c;
    }();
    return info;
}

TClassInfo& Te3_Edit::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Edit", &Te3Edit::StaticClass(),
                     [](TComponent* o) { return new Te3_Edit(o); });
        vcl::TPropBuilder<Te3_Edit> b(c);
        b.Bool(
             "LockedEdit", [](Te3_Edit& x) { return x.LockedEdit(); },
             [](Te3_Edit& x, bool v) { x.SetLockedEdit(v); })
            .Bool(
                "_SetFocus", [](Te3_Edit&) { return false; },
                [](Te3_Edit& x, bool) { x.SetFocus(); })
            .Bool(
                "_Clear", [](Te3_Edit&) { return false; }, [](Te3_Edit& x, bool) { x.Clear(); });
        PublishEvents(b, {"OnChange", "OnClick", "OnDblClick", "OnEnter", "OnExit", "OnKeyDown",
                          "OnKeyUp", "OnKeyPress", "OnMouseDown", "OnMouseUp", "OnMouseMove"});
        return c;
    }();
    return info;
}

Te3CustomEdit::Te3CustomEdit(TComponent* owner) : vcl::TWinControl(owner) {
    FWidth = 121;
    FHeight = 21;
    SetTabStop(true);
    vcl::TControl::SetColor(vcl::clWindow);
    FEnabledColor = vcl::clWindow;
}

const TClassInfo& Te3CustomEdit::PublishedClass() const {
    return Te3Edit::StaticClass();
}

QWidget* Te3CustomEdit::CreatePeer(QWidget* parentWidget) {
    auto* e = new TEditPeer(parentWidget, this);
    QObject::connect(e, &QLineEdit::textChanged, e, [this, e](const QString&) {
        if (vcl::ControlOfWidget(e) != this) return;
        vcl::Guarded([this] { ChangedByPeer(); });
    });
    return e;
}

QLineEdit* Te3CustomEdit::LineEdit() const {
    return dynamic_cast<QLineEdit*>(PeerIfAny());
}

void Te3CustomEdit::UpdatePeer() {
    TWinControl::UpdatePeer();
    QLineEdit* e = LineEdit();
    if (!e) return;
    FSettingText = true;
    if (e->text().toStdString() != FText) e->setText(QString::fromStdString(FText));
    FSettingText = false;
    e->setReadOnly(FReadOnly);
    e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
    e->setEchoMode(FPasswordChar ? QLineEdit::Password : QLineEdit::Normal);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, vcl::ColorToQColor(Color()));
    e->setPalette(pal);
}

std::string Te3CustomEdit::Text() const {
    if (QLineEdit* e = LineEdit()) return e->text().toStdString();
    return FText;
}

void Te3CustomEdit::SetText(const std::string& t) {
    if (t == Text()) return;
    FText = t;
    if (QLineEdit* e = LineEdit()) {
        FSettingText = true;
        e->setText(QString::fromStdString(t));  // raises the change below
        FSettingText = false;
        FText = e->text().toStdString();
        FireNotify("ONCHANGE");
    } else {
        FireNotify("ONCHANGE");
    }
}

void Te3CustomEdit::ChangedByPeer() {
    if (FSettingText) return;
    FText = LineEdit()->text().toStdString();
    FireNotify("ONCHANGE");
}

void Te3CustomEdit::SetReadOnly(bool v) {
    if (FLockedEdit) {
        // Remembered and applied when the lock is released.
        FSavedReadOnly = v;
        return;
    }
    if (v == FReadOnly) return;
    FReadOnly = v;
    ApplyReadOnlyColour();
    if (QLineEdit* e = LineEdit()) e->setReadOnly(v);
}

void Te3CustomEdit::ApplyReadOnlyColour() {
    if (!Enabled() || FLockedEdit) return;
    if (FReadOnly) {
        FEnabledColor = Color();
        vcl::TControl::SetColor(FDisabledColor);
    } else {
        vcl::TControl::SetColor(FEnabledColor);
    }
}

void Te3CustomEdit::SetMaxLength(int v) {
    FMaxLength = v < 0 ? 0 : v;
    if (QLineEdit* e = LineEdit()) e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void Te3CustomEdit::SetPasswordChar(int c) {
    FPasswordChar = c;
    if (QLineEdit* e = LineEdit()) e->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}

void Te3CustomEdit::SetColor(vcl::TColor c) {
    vcl::TControl::SetColor(c);
    if (Enabled() && !FReadOnly && !FInEnabledSetter && !Loading()) FEnabledColor = c;
}

void Te3CustomEdit::SetDisabledColor(vcl::TColor c) {
    FDisabledColor = c;
    if (!Enabled() || FReadOnly) vcl::TControl::SetColor(c);
}

void Te3CustomEdit::SetEnabled(bool v) {
    FInEnabledSetter = true;
    try {
        bool wasLoading = Loading();
        ApplyEnabledRule(*this, v, FEnabledWish, false, false, [this, wasLoading](bool s) {
            if (!s) {
                if (!wasLoading) vcl::TControl::SetColor(FDisabledColor);
            } else if (!FReadOnly) {
                vcl::TControl::SetColor(FEnabledColor);
            }
            vcl::TWinControl::SetEnabled(s);
        });
    } catch (...) {
        FInEnabledSetter = false;
        throw;
    }
    FInEnabledSetter = false;
}

void Te3CustomEdit::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    if (v) {
        FSavedReadOnly = FReadOnly;
        SetReadOnly(true);
        FLockedEdit = true;
    } else {
        FLockedEdit = false;
        SetReadOnly(FSavedReadOnly);
    }
}

}  // namespace e3
