/*
 * Paints and configures the panel, publishes its properties, and applies the height rule of a dock
 * site. TPanelPeer draws the border, the bevels, the caption and the mandatory mark from the
 * owner's fields, and the setters call Repaint to show a change. The size-grip command builds a
 * right-aligned inner panel that holds a QSizeGrip and watches it through FreeNotification. When
 * clients dock, DockDropped, GrowForDock and Undocked grow the panel and shrink it back. A client
 * form with ResizeDock set grows and shrinks by the same amount.
 */
#include "e3Panel.h"

#include <QAccessible>
#include <QFrame>
#include <QPainter>
#include <QSizeGrip>
#include "e3Containers.h"

#include "vclPeer.h"
#include "vclAccessible.h"

namespace e3 {

const std::vector<std::string>& BevelNames() {
    static const std::vector<std::string> n = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
    return n;
}
const std::vector<std::string>& AlignmentNames() {
    static const std::vector<std::string> n = {"taLeftJustify", "taRightJustify", "taCenter"};
    return n;
}
const std::vector<std::string>& BorderStyleNames() {
    static const std::vector<std::string> n = {"bsNone", "bsSingle"};
    return n;
}

namespace {

class TPanelPeer : public QFrame {
public:
    TPanelPeer(QWidget* parent, Te3CustomPanel* owner) : QFrame(parent), Owner(owner) {
        setAutoFillBackground(true);
    }
    // Draws from the outside in: the single border, the outer bevel, the border width, the inner
    // bevel, then the caption in the rectangle that is left, and the mark on top.
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        Te3CustomPanel* p = Owner;
        // Draws nothing more unless the widget still maps to its owner panel.
        if (!p || vcl::ControlOfWidget(this) != p) return;
        QPainter painter(this);
        QRect r = rect();
        auto bevel = [&](int kind) {
            // Kind 1 is bvLowered and kind 2 is bvRaised, so a lowered bevel swaps the colours to
            // put gray on the top and left. bvNone and bvSpace draw nothing.
            if (kind == 1 || kind == 2) {
                QColor hi(255, 255, 255), lo(128, 128, 128);
                if (kind == 1) std::swap(hi, lo);
                // Each pass draws one ring and shrinks r by a pixel on every side. A BevelWidth of
                // 0 or less still draws one ring. On a 185x41 panel with width 1, r becomes 183x39
                // at (1,1).
                for (int i = 0; i < std::max(1, p->BevelWidth()); ++i) {
                    painter.setPen(hi);
                    painter.drawLine(r.topLeft(), r.topRight());
                    painter.drawLine(r.topLeft(), r.bottomLeft());
                    painter.setPen(lo);
                    painter.drawLine(r.bottomLeft(), r.bottomRight());
                    painter.drawLine(r.topRight(), r.bottomRight());
                    r.adjust(1, 1, -1, -1);
                }
            }
        };
        // BorderStyle 1 is bsSingle: a black one-pixel frame that takes a pixel off each side
        // before the bevels.
        if (p->BorderStyle() == 1) {
            painter.setPen(QColor(0, 0, 0));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            r.adjust(1, 1, -1, -1);
        }
        bevel(p->BevelOuter());
        r.adjust(p->BorderWidth(), p->BorderWidth(), -p->BorderWidth(), -p->BorderWidth());
        bevel(p->BevelInner());
        std::string cap = p->Caption();
        if (!cap.empty()) {
            painter.setPen(isEnabled() ? vcl::ColorToQColor(p->Font()->Color())
                                       : QColor(128, 128, 128));
            // Uses the order of AlignmentNames: 0 is left, 1 is right, and any other value
            // centres.
            int align = p->Alignment() == 0   ? Qt::AlignLeft
                        : p->Alignment() == 1 ? Qt::AlignRight
                                              : Qt::AlignHCenter;
            painter.drawText(r, align | Qt::AlignVCenter, QString::fromStdString(cap));
        }
        const TMandatoryMark& m = p->Mark();
        // The mark is drawn only on a panel that has a parent. A disabled panel fills it gray
        // instead of the mark colour.
        if (m.Show && p->Parent()) {
            // A fresh pen and brush: the outline keeps the canvas default, black.
            painter.setBrush(vcl::ColorToQColor(p->Enabled() ? m.Color : vcl::clGray));
            painter.setPen(QColor(0, 0, 0));
            TMarkTriangle t = p->MarkPoints();
            // Repeats the first corner so the outline closes.
            QPolygon tri;
            tri << QPoint(t.X1, t.Y1) << QPoint(t.X2, t.Y2) << QPoint(t.X3, t.Y3)
                << QPoint(t.X1, t.Y1);
            painter.drawPolygon(tri);
        }
    }
    Te3CustomPanel* Owner;
};

// The grip inside the size-grip panel.
class TSizeGripControl : public vcl::TControl {
public:
    explicit TSizeGripControl(TComponent* owner) : vcl::TControl(owner) {}

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override { return new QSizeGrip(parentWidget); }
};

}  // namespace

// Te3CustomPanel publishes no properties of its own. Te3Panel and Te3_Panel add theirs on top of
// it.
TClassInfo& Te3CustomPanel::StaticClass() {
    static TClassInfo info("Te3CustomPanel", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& Te3Panel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3Panel", &Te3CustomPanel::StaticClass(),
                     [](TComponent* o) { return new Te3Panel(o); });
        using P = Te3Panel;
        PublishMandatoryMark(
            vcl::TPropBuilder<P>(c)
                .Enum("Alignment", AlignmentNames(), &P::Alignment, &P::SetAlignment)
                .Str("Caption", &P::Caption, &P::SetCaption)
                .Enum("BevelInner", BevelNames(), &P::BevelInner, &P::SetBevelInner)
                .Enum("BevelOuter", BevelNames(), &P::BevelOuter, &P::SetBevelOuter)
                .Bool("FullRepaint", &P::FullRepaint, &P::SetFullRepaint)
                .Bool("Locked", &P::Locked, &P::SetLocked));
        return c;
    }();
    return info;
}

TClassInfo& Te3_Panel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Panel", &Te3Panel::StaticClass(),
                     [](TComponent* o) { return new Te3_Panel(o); });
        using P = Te3_Panel;
        vcl::TPropBuilder<P> b(c);
        b.Bool("AutoSize", &P::AutoSize, &P::SetAutoSize)
            .Int("BevelWidth", &P::BevelWidth, &P::SetBevelWidth)
            .Int("BorderWidth", &P::BorderWidth, &P::SetBorderWidth)
            .Enum("BorderStyle", BorderStyleNames(), &P::BorderStyle, &P::SetBorderStyle)
            .Bool("ParentCtl3D", &P::ParentCtl3D, &P::SetParentCtl3D)
            .Bool("Ctl3D", &P::Ctl3D, &P::SetCtl3D)
            .Bool("UseDockManager", &P::UseDockManager, &P::SetUseDockManager)
            .Bool("DockSite", &P::DockSite, &P::SetDockSite)
            .Object(
                "Parent", [](P& x) { return static_cast<vcl::TPersistent*>(x.Parent()); },
                [](P& x, vcl::TPersistent* v) { x.SetParent(vcl::As<TWinControl>(v)); })
            .Bool("Enabling", &P::Enabling, nullptr)
            .Str(
                "_Change", [](P&) { return std::string(); },
                [](P& x, const std::string&) { x.Change(); })
            .Bool("_SetFocus", &P::SetFocusValue, &P::SetFocusCommand)
            .Bool("_SizeGrip", &P::SizeGrip, &P::SetSizeGrip)
            .Bool(
                "_BringToFront", [](P&) { return false; }, [](P& x, bool) { x.BringToFront(); })
            .Bool("LockedEdit", &P::LockedEdit, &P::SetLockedEdit);
        PublishEvents(b, {"OnCanResize", "OnClick",       "OnConstrainedResize", "OnContextPopup",
                          "OnDockDrop",  "OnDockOver",    "OnDblClick",          "OnDragDrop",
                          "OnDragOver",  "OnEndDock",     "OnEndDrag",           "OnEnter",
                          "OnExit",      "OnGetSiteInfo", "OnMouseDown",         "OnMouseMove",
                          "OnMouseUp",   "OnResize",      "OnStartDock",         "OnStartDrag",
                          "OnUnDock",    "OnChange"});
        PublishStandard(c,
                        "BiDiMode Constraints DragCursor DragKind DragMode ImeMode ParentBiDiMode "
                        "ParentBackground "
                        "ParentShowHint");
        return c;
    }();
    return info;
}

// Every panel starts at 185x41.
Te3CustomPanel::Te3CustomPanel(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 185;
    FHeight = 41;
}

// A panel class that does not override this is described by Te3Panel's class info.
const TClassInfo& Te3CustomPanel::PublishedClass() const {
    return Te3Panel::StaticClass();
}

QWidget* Te3CustomPanel::CreatePeer(QWidget* parentWidget) {
    return new TPanelPeer(parentWidget, this);
}

void Te3CustomPanel::SetCaption(const std::string& c) {
    FCaption = c;
    Repaint();
    // Screen readers hear the new name, because a panel's caption is its accessible name.
    vcl::NotifyAccessible(this, QAccessible::NameChanged);
}

QRect Te3CustomPanel::AlignRect() const {
    // The border width is kept free; the bevels and the single border are painted under the
    // aligned children (a tool bar's buttons and the size grip reach the panel's edges).
    const int b = std::max(0, FBorderWidth);
    // With BorderWidth 3 and a 185x41 client, the result is (3,3) sized 179x35. A negative border
    // width counts as 0, and the size never goes below 0.
    return QRect(b, b, std::max(0, ClientWidth() - 2 * b), std::max(0, ClientHeight() - 2 * b));
}

TMarkTriangle Te3CustomPanel::MarkPoints() const {
    // The mark's corner point is five pixels in from the right edge and one pixel down. With a
    // width of 185 that point is x 180.
    return MarkTriangle(Width() - 5, 1, FMark.Width, FMark.Height);
}

bool Te3CustomPanel::SkipChild(TControl* c) const {
    // The code field of a code-and-text combo box follows its combo box, not the panel.
    if (!c || !c->Owner()) return false;
    return c->ClassType().InheritsFrom("Te3CustomEdit") &&
           c->Owner()->ClassType().InheritsFrom("Te3CustomCComboBox");
}

void Te3CustomPanel::SetEnabled(bool v) {
    // The base SetEnabled gets the panel's own state, and SkipChild keeps the code fields of
    // code-and-text combo boxes out of the pass-down.
    ContainerSetEnabled(
        *this, v, FEnabledWish, FEnabling, [this](bool s) { TCustomControl::SetEnabled(s); },
        [this](TControl* c) { return SkipChild(c); });
}

void Te3CustomPanel::SetLockedEdit(bool v) {
    ContainerSetLockedEdit(*this, v, FLockedEdit, FEnabling, true,
                           [this](TControl* c) { return SkipChild(c); });
}

void Te3CustomPanel::SetFocusCommand(bool v) {
    (void)v;  // the stored value is never changed by the command
    SetFocus();
}

void Te3CustomPanel::BringToFront() {
    // A panel with no peer yet has nothing to raise.
    if (QWidget* w = PeerIfAny()) w->raise();
}

void Te3CustomPanel::Change() {
    FireNotify("ONCHANGE");
}

void Te3CustomPanel::SetSizeGrip(bool v) {
    // An unchanged value is ignored, so repeating the command never builds a second grip panel.
    if (v == FSizeGrip) return;
    FSizeGrip = v;
    if (v) {
        if (FSizeGripPanel) return;
        // The grip panel is owned by this panel, so it is destroyed with it. It has no bevel, is
        // 20 pixels wide and is aligned to the right edge.
        auto* sub = new Te3_Panel(this);
        sub->SetBevelOuter(0);
        sub->SetWidth(20);
        sub->SetAlign(vcl::alRight);
        sub->SetParent(this);
        auto* grip = new TSizeGripControl(sub);
        // The grip sticks out of its panel by one pixel on the left and right, three at the top
        // and one at the bottom. With a 20-pixel panel it is 22 wide. Its four anchors make it
        // follow the panel's size.
        grip->SetBounds(-1, -3, sub->Width() + 2, sub->Height() + 4);
        grip->SetAnchors(vcl::akLeft | vcl::akTop | vcl::akRight | vcl::akBottom);
        grip->SetParent(sub);
        FSizeGripPanel = sub;
        // If the grip panel is freed elsewhere, Notification learns of it and clears the pointer.
        sub->FreeNotification(this);
    } else if (FSizeGripPanel) {
        Te3_Panel* sub = FSizeGripPanel;
        // The pointer is cleared before the delete, so the remove notification finds nothing left
        // to clear.
        FSizeGripPanel = nullptr;
        delete sub;
    }
}

void Te3CustomPanel::Notification(TComponent* c, vcl::TOperation op) {
    TCustomControl::Notification(c, op);
    // After this, turning the grip off or on again never touches a freed panel.
    if (op == vcl::TOperation::opRemove && c == FSizeGripPanel) FSizeGripPanel = nullptr;
}

namespace {
// The client form that owns the panel, or nullptr when the panel lies in a frame or on a
// window of another kind: only client forms with ResizeDock set follow the dock site.
TControl* ResizableOwnerForm(const TControl& panel) {
    for (TWinControl* p = panel.Parent(); p; p = p->Parent()) {
        if (p->ClassType().InheritsFrom("Te3ClientFrame")) return nullptr;
        if (vcl::As<vcl::TCustomForm>(p)) {
            if (!p->ClassType().InheritsFrom("Te3ClientForm")) return nullptr;
            const vcl::TPropInfo* info = vcl::GetPropInfo(*p, "ResizeDock");
            // ResizeDock is read through the form's published property info. A form whose property
            // is missing, is not boolean or has no getter counts as off.
            if (!info || info->Kind != vcl::TPropKind::Boolean || !info->HasGetter())
                return nullptr;
            return vcl::PropAsBool(info->Get(*p)) ? p : nullptr;
        }
    }
    return nullptr;
}
}  // namespace

void Te3CustomPanel::DockDropped(TControl* client, int clientUndockHeight) {
    // Only the first docking records the height, since -1 means not recorded. Later dockings keep
    // the height from before any client arrived.
    if (FHeightBeforeDock == -1) FHeightBeforeDock = Height();
    GrowForDock(client, clientUndockHeight);
}

void Te3CustomPanel::GrowForDock(TControl* client, int clientUndockHeight) {
    if (!client) return;
    int h0 = Height();
    // The panel only grows. When it grows, a resizable owner form grows by the same amount: a
    // 41-pixel panel taking a client with undock height 200 becomes 200, and a 500-pixel form
    // becomes 659.
    if (clientUndockHeight > Height()) SetHeight(clientUndockHeight);
    if (TControl* form = ResizableOwnerForm(*this)) form->SetHeight(form->Height() + Height() - h0);
}

void Te3CustomPanel::Undocked(TControl* client) {
    // The leaving client itself is ignored. While any other child is visible, the panel keeps its
    // height.
    for (TControl* c : ControlList())
        if (c != client && c->Visible()) return;
    // Nothing was ever docked here: there is no height to go back to.
    if (FHeightBeforeDock < 0) return;
    // The form is changed first, by the difference measured against the current panel height. In
    // the example above, a 659 form goes back to 500 and the panel goes back to 41.
    if (TControl* form = ResizableOwnerForm(*this))
        form->SetHeight(form->Height() + FHeightBeforeDock - Height());
    SetHeight(FHeightBeforeDock);
}

}  // namespace e3
