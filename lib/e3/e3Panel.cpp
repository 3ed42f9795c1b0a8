#include "e3Panel.h"

#include <QFrame>
#include <QPainter>

#include "vclPeer.h"

namespace e3 {

namespace {
const std::vector<std::string> kBevelNames = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
const std::vector<std::string> kAlignmentNames = {"taLeftJustify", "taRightJustify", "taCenter"};

class TPanelPeer : public QFrame {
public:
    TPanelPeer(QWidget* parent, Te3CustomPanel* owner) : QFrame(parent), Owner(owner) {
        setAutoFillBackground(true);
    }
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        Te3CustomPanel* p = Owner;
        if (!p || vcl::ControlOfWidget(this) != p) return;
        QPainter painter(this);
        QRect r = rect();
        auto bevel = [&](int kind) {
            if (kind == 1 || kind == 2) {
                QColor hi(255, 255, 255), lo(128, 128, 128);
                if (kind == 1) std::swap(hi, lo);
                painter.setPen(hi);
                painter.drawLine(r.topLeft(), r.topRight());
                painter.drawLine(r.topLeft(), r.bottomLeft());
                painter.setPen(lo);
                painter.drawLine(r.bottomLeft(), r.bottomRight());
                painter.drawLine(r.topRight(), r.bottomRight());
                r.adjust(1, 1, -1, -1);
            }
        };
        bevel(p->BevelOuter());
        bevel(p->BevelInner());
        std::string cap = p->Caption();
        if (!cap.empty()) {
            painter.setPen(isEnabled() ? vcl::ColorToQColor(p->Font()->Color()) : QColor(128, 128, 128));
            int align = p->Alignment() == 0 ? Qt::AlignLeft : p->Alignment() == 1 ? Qt::AlignRight : Qt::AlignHCenter;
            painter.drawText(r, align | Qt::AlignVCenter, QString::fromStdString(cap));
        }
        const TMandatoryMark& m = p->Mark();
        if (m.Show && p->Parent()) {
            QColor c = vcl::ColorToQColor(p->Enabled() ? m.Color : vcl::clGray);
            painter.setBrush(c);
            painter.setPen(QColor(0, 0, 0));
            int R = p->Width() - 5, T = 1;
            QPolygon tri;
            tri << QPoint(R - m.Width, T) << QPoint(R, T) << QPoint(R, T + m.Height) << QPoint(R - m.Width, T);
            painter.drawPolygon(tri);
        }
    }
    Te3CustomPanel* Owner;
};
}  // namespace

TClassInfo& Te3CustomPanel::StaticClass() {
    static TClassInfo info("Te3CustomPanel", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& Te3Panel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3Panel", &Te3CustomPanel::StaticClass(), [](TComponent* o) { return new Te3Panel(o); });
        vcl::TPropBuilder<Te3Panel>(c)
            .Str("Caption", [](Te3Panel& x) { return x.Caption(); }, [](Te3Panel& x, const std::string& v) { x.SetCaption(v); })
            .Enum("BevelOuter", kBevelNames, [](Te3Panel& x) { return x.BevelOuter(); }, [](Te3Panel& x, int64_t v) { x.SetBevelOuter(static_cast<int>(v)); })
            .Enum("BevelInner", kBevelNames, [](Te3Panel& x) { return x.BevelInner(); }, [](Te3Panel& x, int64_t v) { x.SetBevelInner(static_cast<int>(v)); })
            .Int("BevelWidth", [](Te3Panel& x) { return x.BevelWidth(); }, [](Te3Panel& x, int64_t v) { x.SetBevelWidth(static_cast<int>(v)); })
            .Enum("Alignment", kAlignmentNames, [](Te3Panel& x) { return x.Alignment(); }, [](Te3Panel& x, int64_t v) { x.SetAlignment(static_cast<int>(v)); })
            .Bool("MnShow", [](Te3Panel& x) { return x.Mark().Show; }, [](Te3Panel& x, bool v) { x.Mark().Show = v; x.Repaint(); })
            .Int("MnWidth", [](Te3Panel& x) { return x.Mark().Width; }, [](Te3Panel& x, int64_t v) { x.Mark().Width = static_cast<int>(v); x.Repaint(); })
            .Int("MnHeight", [](Te3Panel& x) { return x.Mark().Height; }, [](Te3Panel& x, int64_t v) { x.Mark().Height = static_cast<int>(v); x.Repaint(); })
            .Color("MnColor", [](Te3Panel& x) { return x.Mark().Color; }, [](Te3Panel& x, int64_t v) { x.Mark().Color = static_cast<vcl::TColor>(v); x.Repaint(); });
        return c;
    }();
    return info;
}

TClassInfo& Te3_Panel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Panel", &Te3Panel::StaticClass(), [](TComponent* o) { return new Te3_Panel(o); });
        vcl::TPropBuilder<Te3_Panel>(c)
            .Bool("LockedEdit", [](Te3_Panel& x) { return x.LockedEdit(); }, [](Te3_Panel& x, bool v) { x.SetLockedEdit(v); })
            .Bool("Enabling", [](Te3_Panel& x) { return x.Enabling(); }, nullptr)
            .Bool("_SetFocus", [](Te3_Panel&) { return false; }, [](Te3_Panel& x, bool) { x.SetFocus(); })
            .Ev("OnClick", "TNotifyEvent")
            .Ev("OnDblClick", "TNotifyEvent")
            .Ev("OnEnter", "TNotifyEvent")
            .Ev("OnExit", "TNotifyEvent")
            .Ev("OnResize", "TNotifyEvent")
            .Ev("OnMouseDown", "TMouseEvent")
            .Ev("OnMouseUp", "TMouseEvent")
            .Ev("OnMouseMove", "TMouseMoveEvent");
        return c;
    }();
    return info;
}

Te3CustomPanel::Te3CustomPanel(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 185;
    FHeight = 41;
}

const TClassInfo& Te3CustomPanel::PublishedClass() const { return Te3Panel::StaticClass(); }

QWidget* Te3CustomPanel::CreatePeer(QWidget* parentWidget) { return new TPanelPeer(parentWidget, this); }

void Te3CustomPanel::SetCaption(const std::string& c) {
    FCaption = c;
    Repaint();
}

bool Te3CustomPanel::SkipChild(TControl* c) const {
    // The code field of a code-and-text combo box follows its combo box, not the panel.
    if (!c || !c->Owner()) return false;
    return c->ClassType().InheritsFrom("Te3CustomEdit") && c->Owner()->ClassType().InheritsFrom("Te3CustomCComboBox");
}

void Te3CustomPanel::SetEnabled(bool v) {
    if (!Parent()) {
        TCustomControl::SetEnabled(v);
        return;
    }
    FEnabling = true;
    try {
        bool passing = ParentIsPassing(*this);
        if (!passing) FEnabledWish = v;
        if (v) {
            bool allowed = !(ParentPublishesEnabling(*this) && (!Parent()->Enabled() || !FEnabledWish));
            if (!allowed) {
                FEnabling = false;
                return;
            }
        }
        TCustomControl::SetEnabled(v);
        for (TControl* ch : std::vector<TControl*>(ControlList()))
            if (!SkipChild(ch)) ch->SetEnabled(v);
    } catch (...) {
        FEnabling = false;
        throw;
    }
    FEnabling = false;
}

void Te3CustomPanel::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FEnabling = true;
    try {
        PassToChildren(*this, "LockedEdit", v, [this](TControl* c) { return SkipChild(c); });
    } catch (...) {
        FEnabling = false;
        throw;
    }
    FLockedEdit = v;
    FEnabling = false;
}

}  // namespace e3
