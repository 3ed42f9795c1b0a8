/*
 * Implements the group box and the scroll box, plus the group-frame drawing that other QGroupBox
 * peers can share. The group box's peer is a QGroupBox whose painting is replaced by
 * PaintGroupFrame, with its title kept equal to Caption by UpdatePeer, while AlignRect keeps
 * aligned children clear of the caption band and the frame. The scroll box's peer is a QScrollArea
 * whose inner content widget holds the children; it is resized after each peer update and bounds
 * change to reach the furthest visible child. Both boxes pass their enabled state and read-only
 * lock to shared container helpers, and class-info records register each class chain and its
 * published properties.
 */
#include "e3GroupBox.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include "e3Containers.h"

#include "vclAccessible.h"
#include "vclPeer.h"

namespace e3 {

namespace {
// The order matches TScrollStyle, so a published name's index is the value SetScrollBars receives.
const std::vector<std::string>& kScrollNames() {
    static const std::vector<std::string> v = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
    return v;
}
// Room the group frame takes on each side of the area its aligned children share.
constexpr int kFrameSide = 2;

// The group box's widget: the Qt group box (title, mnemonic) painted as the class library
// paints its group frame.
class TGroupFramePeer : public QGroupBox {
public:
    explicit TGroupFramePeer(QWidget* parent) : QGroupBox(parent) {}

protected:
    // Replaces QGroupBox's own painting; Qt still supplies the title, font, palette and enabled
    // state.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A control with no readable Ctl3D gets the etched frame, and any text other than "False"
        // also counts as 3D.
        bool ctl3D = true;
        if (vcl::TControl* c = vcl::ControlOfWidget(this))
            if (const vcl::TPropInfo* info = vcl::GetPropInfo(*c, "Ctl3D");
                info && info->HasGetter())
                ctl3D = vcl::GetPropText(*c, "Ctl3D") != "False";
        PaintGroupFrame(p, rect(), font(), title(), palette(), isEnabled(), ctl3D);
    }
};
}  // namespace

// With a parent, Qt deletes the widget along with it.
QGroupBox* NewGroupFramePeer(QWidget* parent) {
    return new TGroupFramePeer(parent);
}

QRect GroupFrameRect(const QRect& box, const QFont& font) {
    const int h = QFontMetrics(font).height();
    // The top line runs half a line down, less one: a font 16 pixels high puts it 7 pixels below
    // the box's top and takes 7 off the height.
    return QRect(box.left(), box.top() + h / 2 - 1, box.width(), box.height() - (h / 2 - 1));
}

QRect GroupCaptionRect(const QRect& box, const QFont& font, const QString& caption) {
    // No caption gives an empty rectangle, which PaintGroupFrame takes as no text to draw.
    if (caption.isEmpty()) return {};
    const QFontMetrics m(font);
    // Measured with the mnemonic flag, so the width is that of the text as drawn, without the
    // ampersand.
    const int w = m.size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption).width();
    return QRect(box.left() + 8, box.top(), w, m.height());
}

void PaintGroupFrame(QPainter& p, const QRect& box, const QFont& font, const QString& caption,
                     const QPalette& palette, bool enabled, bool ctl3D) {
    const QRect frame = GroupFrameRect(box, font);
    // One-pixel lines as filled rectangles: sharp at every scale.
    auto outline = [&p](const QRect& r, const QColor& c) {
        // Empty or inverted rectangles draw nothing.
        if (r.width() <= 0 || r.height() <= 0) return;
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
        // QRect::bottom() and right() are the last row and column inside the rectangle, so all
        // four lines stay within it.
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
    };
    if (ctl3D) {
        // Etched: the light line one pixel right of and below the dark one.
        outline(frame.adjusted(1, 1, 0, 0), vcl::ColorToQColor(vcl::clBtnHighlight));
        // The shadow outline is drawn second, so it covers the light one where they cross near the
        // top-right and bottom-left corners.
        outline(frame.adjusted(0, 0, -1, -1), vcl::ColorToQColor(vcl::clBtnShadow));
    } else {
        outline(frame, vcl::ColorToQColor(vcl::clWindowFrame));
    }
    const QRect text = GroupCaptionRect(box, font, caption);
    if (text.isEmpty()) return;
    // The caption stands on the top line, over the box's own colour.
    p.fillRect(text, palette.color(QPalette::Window));
    p.setFont(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (enabled) {
        // The active text colour is taken whatever the window's state, so the caption's colour
        // does not follow window activation.
        p.setPen(palette.color(QPalette::Active, QPalette::WindowText));
        p.drawText(text, flags, caption);
    } else {
        // Disabled, the caption is drawn twice: highlight one pixel right and down, then shadow
        // over it, which gives the embossed look.
        p.setPen(vcl::ColorToQColor(vcl::clBtnHighlight));
        p.drawText(text.translated(1, 1), flags, caption);
        p.setPen(vcl::ColorToQColor(vcl::clBtnShadow));
        p.drawText(text, flags, caption);
    }
}

// ---- group box ----------------------------------------------------------------------------

TClassInfo& Te3CustomGroupBox::StaticClass() {
    // Registers only the name and base class: no factory and no properties of its own.
    static TClassInfo info("Te3CustomGroupBox", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& Te3GroupBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3GroupBox", &Te3CustomGroupBox::StaticClass(),
                     [](TComponent* o) { return new Te3GroupBox(o); });
        vcl::TPropBuilder<Te3GroupBox>(c).Str("Caption", &Te3GroupBox::Caption,
                                              &Te3GroupBox::SetCaption);
        return c;
    }();
    return info;
}

TClassInfo& Te3_GroupBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_GroupBox", &Te3GroupBox::StaticClass(),
                     [](TComponent* o) { return new Te3_GroupBox(o); });
        using G = Te3_GroupBox;
        vcl::TPropBuilder<G> b(c);
        // Writing _SetFocus, with either value, gives the box the focus; Enabling has no setter,
        // so it is read-only.
        b.Bool("LockedEdit", &G::LockedEdit, &G::SetLockedEdit)
            .Bool("_SetFocus", &G::SetFocusValue, [](G& x, bool) { x.SetFocus(); })
            .Bool("Enabling", &G::Enabling, nullptr);
        PublishEvents(b, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDockDrop",
                          "OnDockOver", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit",
                          "OnGetSiteInfo", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock",
                          "OnStartDrag", "OnUnDock"});
        PublishStandard(
            c,
            "BiDiMode Constraints Ctl3D DockSite DragCursor DragKind DragMode ImeMode Parent "
            "ParentBackground ParentBiDiMode ParentCtl3D ParentShowHint");
        return c;
    }();
    return info;
}

// Default size 185 × 105.
Te3CustomGroupBox::Te3CustomGroupBox(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 185;
    FHeight = 105;
}

const TClassInfo& Te3CustomGroupBox::PublishedClass() const {
    // Property lookups on any group box use Te3GroupBox's set.
    return Te3GroupBox::StaticClass();
}

QWidget* Te3CustomGroupBox::CreatePeer(QWidget* parentWidget) {
    // The peer paints from the control's state at paint time; only the title is pushed to it, by
    // UpdatePeer.
    return NewGroupFramePeer(parentWidget);
}

QRect Te3CustomGroupBox::AlignRect() const {
    // Below the caption (one line of the box's font), inside the etched frame's two pixels.
    const int band = QFontMetrics(Font()->ToQFont()).height();
    // The max(0, …) keeps a box smaller than its frame and band from giving a negative size.
    return QRect(kFrameSide, band + kFrameSide, std::max(0, Width() - 2 * kFrameSide),
                 std::max(0, Height() - band - 2 * kFrameSide));
}

void Te3CustomGroupBox::FontChanged() {
    TCustomControl::FontChanged();
    // The band's height follows the font, so aligned children are placed again after a font
    // change.
    AlignControls();
}

void Te3CustomGroupBox::SetCaption(const std::string& c) {
    // There is no equality check: every call refreshes the peer's title and announces a name
    // change to accessibility clients.
    FCaption = c;
    UpdatePeer();
    vcl::NotifyAccessible(this, QAccessible::NameChanged);
}

void Te3CustomGroupBox::UpdatePeer() {
    TCustomControl::UpdatePeer();
    // Without a group-box peer only FCaption is kept.
    if (auto* g = dynamic_cast<QGroupBox*>(PeerIfAny()))
        g->setTitle(QString::fromStdString(FCaption));
}

void Te3CustomGroupBox::SetEnabled(bool v) {
    // The base setter is passed as a lambda qualified with TCustomControl, so the helper can set
    // the control's state without coming back into this override.
    ContainerSetEnabled(*this, v, FEnabledWish, FEnabling,
                        [this](bool s) { TCustomControl::SetEnabled(s); });
}

void Te3CustomGroupBox::SetLockedEdit(bool v) {
    ContainerSetLockedEdit(*this, v, FLockedEdit, FEnabling, true);
}

// ---- scroll box ---------------------------------------------------------------------------

TClassInfo& Te3CustomScrollBox::StaticClass() {
    static TClassInfo info("Te3CustomScrollBox", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& Te3ScrollBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3ScrollBox", &Te3CustomScrollBox::StaticClass(),
                     [](TComponent* o) { return new Te3ScrollBox(o); });
        using S = Te3ScrollBox;
        vcl::TPropBuilder<S>(c)
            .Bool("AutoScroll", &S::AutoScroll, &S::SetAutoScroll)
            .Bool("Ctl3D", &S::Ctl3D, &S::SetCtl3D);
        return c;
    }();
    return info;
}

TClassInfo& Te3_ScrollBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_ScrollBox", &Te3ScrollBox::StaticClass(),
                     [](TComponent* o) { return new Te3_ScrollBox(o); });
        using S = Te3_ScrollBox;
        vcl::TPropBuilder<S> b(c);
        // BorderStyle and ScrollBars are published by name; the stored values are the indexes of
        // those names.
        b.Enum("BorderStyle", BorderStyleNames(), &S::BorderStyle, &S::SetBorderStyle)
            .Enum("ScrollBars", kScrollNames(), &S::ScrollBars, &S::SetScrollBars)
            .Bool("LockedEdit", &S::LockedEdit, &S::SetLockedEdit)
            .Bool("_SetFocus", &S::SetFocusValue, [](S& x, bool) { x.SetFocus(); })
            .Bool("Enabling", &S::Enabling, nullptr);
        PublishEvents(b, {"OnCanResize", "OnClick",       "OnConstrainedResize", "OnContextPopup",
                          "OnDblClick",  "OnDockDrop",    "OnDockOver",          "OnDragDrop",
                          "OnDragOver",  "OnEndDock",     "OnEndDrag",           "OnEnter",
                          "OnExit",      "OnGetSiteInfo", "OnMouseDown",         "OnMouseMove",
                          "OnMouseUp",   "OnMouseWheel",  "OnMouseWheelDown",    "OnMouseWheelUp",
                          "OnResize",    "OnStartDock",   "OnStartDrag",         "OnUnDock"});
        PublishStandard(
            c,
            "AutoSize BevelEdges BevelInner BevelOuter BevelKind BevelWidth BiDiMode Constraints "
            "DockSite DragCursor DragKind DragMode ImeMode Parent ParentBiDiMode ParentBackground "
            "ParentCtl3D ParentShowHint",
            {{"BevelInner", vcl::TPropKind::Enum, BevelNames(), 2},
             {"BevelOuter", vcl::TPropKind::Enum, BevelNames(), 1}});
        return c;
    }();
    return info;
}

// Default size 185 × 41.
Te3CustomScrollBox::Te3CustomScrollBox(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 185;
    FHeight = 41;
}

const TClassInfo& Te3CustomScrollBox::PublishedClass() const {
    return Te3ScrollBox::StaticClass();
}

QWidget* Te3CustomScrollBox::CreatePeer(QWidget* parentWidget) {
    auto* area = new QScrollArea(parentWidget);
    // The box is no stop of the focus chain: the controls in it are.
    area->setFocusPolicy(Qt::NoFocus);
    // The children's widgets are placed on this content widget; setWidget makes the scroll area
    // its owner, so it is deleted with the area.
    FContent = new QWidget;
    area->setWidget(FContent);
    // The content is not resized with the view; UpdateContentSize sets its size, so the bars
    // follow the children.
    area->setWidgetResizable(false);
    return area;
}

QWidget* Te3CustomScrollBox::ChildContainer() {
    // Creates the peer first if needed, so FContent is set before it is returned.
    Peer();
    return FContent;
}

void Te3CustomScrollBox::UpdatePeer() {
    TCustomControl::UpdatePeer();
    auto* area = dynamic_cast<QScrollArea*>(PeerIfAny());
    if (!area) return;
    // Border style 1 gives a frame; it is sunken only when Ctl3D is on as well.
    area->setFrameShape(FBorderStyle == 1 ? QFrame::StyledPanel : QFrame::NoFrame);
    area->setFrameShadow(FBorderStyle == 1 && FCtl3D ? QFrame::Sunken : QFrame::Plain);
    // With AutoScroll off both bars are off whatever ScrollBars holds; with it on, the policies
    // last set by SetScrollBars apply.
    area->setHorizontalScrollBarPolicy(FAutoScroll ? FHPolicy : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(FAutoScroll ? FVPolicy : Qt::ScrollBarAlwaysOff);
    // A new frame changes the viewport's size, so the content is sized again.
    UpdateContentSize();
}

void Te3CustomScrollBox::BoundsChanged() {
    TCustomControl::BoundsChanged();
    // A resized box has a new viewport, so the content size is worked out again.
    UpdateContentSize();
}

void Te3CustomScrollBox::UpdateContentSize() {
    // Nothing to size until CreatePeer has made the content widget.
    if (!FContent) return;
    // The content fills the view inside the frame and reaches as far as the children do, so
    // that the scroll bars show only when a child stands beyond the view.
    auto* area = dynamic_cast<QScrollArea*>(PeerIfAny());
    // Without a scroll-area peer the client size is taken as the view.
    QSize view = area ? area->maximumViewportSize() : QSize(ClientWidth(), ClientHeight());
    int w = view.width(), h = view.height();
    for (TControl* c : ControlList()) {
        // Hidden children do not widen the content. Example: a 181 × 37 view and a visible child
        // at left 150, 60 wide, give content 210 wide, so a horizontal bar may show.
        if (!c->Visible()) continue;
        w = std::max(w, c->Left() + c->Width());
        h = std::max(h, c->Top() + c->Height());
    }
    FContent->resize(w, h);
}

void Te3CustomScrollBox::SetBorderStyle(int v) {
    // These setters have no equality check; each call reapplies every peer setting.
    FBorderStyle = v;
    UpdatePeer();
}

void Te3CustomScrollBox::SetCtl3D(bool v) {
    FCtl3D = v;
    UpdatePeer();
}

void Te3CustomScrollBox::SetAutoScroll(bool v) {
    FAutoScroll = v;
    UpdatePeer();
}

void Te3CustomScrollBox::SetScrollBars(int v) {
    // An equal value returns at once, leaving the policies as they are.
    if (v == FScrollBars) return;
    FScrollBars = v;
    // ssBoth switches both bars on for good; ssVertical turns only the vertical bar on, and ssNone
    // turns both off.
    FHPolicy = (v == ssHorizontal || v == ssBoth) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    FVPolicy = (v == ssVertical || v == ssBoth) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    UpdatePeer();
}

void Te3CustomScrollBox::SetEnabled(bool v) {
    // As in the group box, the base setter goes through a qualified lambda so the helper does not
    // re-enter this override.
    ContainerSetEnabled(*this, v, FEnabledWish, FEnabling,
                        [this](bool s) { TCustomControl::SetEnabled(s); });
}

void Te3CustomScrollBox::SetLockedEdit(bool v) {
    ContainerSetLockedEdit(*this, v, FLockedEdit, FEnabling, true);
}

}  // namespace e3
