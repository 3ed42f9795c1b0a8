/*
 * Implements a panel that splits its area between two child controls with a draggable bar between
 * them. The panel owns a hidden bar control that holds the two controls, with free notifications
 * so that a destroyed control, or the bar itself, clears the pointer to it. ApplyStyle aligns the
 * first control, the bar and the second control to the left or top side and re-parents the bar so
 * that it follows the first control in the child order. Dragging the bar resizes the first
 * control, and resizing the panel clamps that size again to the limits.
 */
#include "e3Splitter.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include "e3Containers.h"

#include "vclPeer.h"

namespace e3 {

namespace {
// Published names for SplitterStyle, indexed by the style value stored in the panel.
const std::vector<std::string>& kStyleNames() {
    static const std::vector<std::string> v = {"stNone", "stVertical", "stHorizontal"};
    return v;
}

// The bar's widget paints three black 2×2 grip dots at the points that GripDots returns.
class TBarPeer : public QWidget {
public:
    TBarPeer(QWidget* parent, TDotRxSplitter* owner) : QWidget(parent), Owner(owner) {
        setAutoFillBackground(true);
    }
    void paintEvent(QPaintEvent*) override {
        // Skips painting when the widget no longer belongs to Owner, so a stale peer never reads
        // the bar's geometry.
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        for (auto [x, y] : Owner->GripDots()) p.fillRect(x, y, 2, 2, QColor(0, 0, 0));
    }
    TDotRxSplitter* Owner;
};
}  // namespace

// ---- the bar ------------------------------------------------------------------------------

TClassInfo& TDotRxSplitter::StaticClass() {
    static TClassInfo info("TDotRxSplitter", &vcl::TCustomControl::StaticClass());
    return info;
}

TDotRxSplitter::TDotRxSplitter(TComponent* owner) : vcl::TCustomControl(owner) {}

QWidget* TDotRxSplitter::CreatePeer(QWidget* parentWidget) {
    return new TBarPeer(parentWidget, this);
}

// Moves the free notification from the old control to the new one, so that Notification can clear
// the pointer when the control is destroyed.
void TDotRxSplitter::SetControlFirst(TControl* c) {
    if (FFirst) FFirst->RemoveFreeNotification(this);
    FFirst = c;
    if (c) c->FreeNotification(this);
}

void TDotRxSplitter::SetControlSecond(TControl* c) {
    if (FSecond) FSecond->RemoveFreeNotification(this);
    FSecond = c;
    if (c) c->FreeNotification(this);
}

void TDotRxSplitter::Notification(TComponent* c, vcl::TOperation op) {
    TCustomControl::Notification(c, op);
    if (op != vcl::TOperation::opRemove) return;
    if (c == FFirst) FFirst = nullptr;
    if (c == FSecond) FSecond = nullptr;
}

// Centres three dots on the bar. For a 6×40 vertical bar, w=3 and h=20 give (2,16), (2,19) and
// (2,22), stacked down the bar. A horizontal bar gets them side by side instead. It returns no
// dots outside a panel or with style stNone.
std::vector<std::pair<int, int>> TDotRxSplitter::GripDots() const {
    auto* panel = vcl::As<Te3CustomSplitterPanel>(Parent());
    if (!panel || panel->SplitterStyle() == stNone) return {};
    int w = ClientWidth() / 2, h = ClientHeight() / 2;
    if (panel->SplitterStyle() == stVertical)
        return {{w - 1, h - 4}, {w - 1, h - 1}, {w - 1, h + 2}};
    return {{w - 4, h - 1}, {w - 1, h - 1}, {w + 2, h - 1}};
}

// Without a parent panel or a first control, the bar behaves like a plain control and starts no
// drag.
bool TDotRxSplitter::PeerEvent(QEvent* e) {
    auto* panel = vcl::As<Te3CustomSplitterPanel>(Parent());
    if (!panel || !FFirst) return vcl::DefaultPeerEvent(this, e);
    bool vertical = panel->SplitterStyle() == stVertical;
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton) break;
            FDragging = true;
            QPoint g = me->globalPosition().toPoint();
            // The start is taken in global coordinates because the bar itself moves while the
            // first control resizes, so a local position would drift.
            FDragStart = vertical ? g.x() : g.y();
            FStartSize = vertical ? FFirst->Width() : FFirst->Height();
            return true;
        }
        case QEvent::MouseMove: {
            if (!FDragging) break;
            auto* me = static_cast<QMouseEvent*>(e);
            QPoint g = me->globalPosition().toPoint();
            // The new size is the start size plus the mouse travel along the split axis.
            int size = FStartSize + (vertical ? g.x() : g.y()) - FDragStart;
            // Room is the panel's client extent minus the bar's own thickness. The bool factors
            // pick either the width or the height.
            int room = (vertical ? panel->ClientWidth() : panel->ClientHeight()) -
                       Width() * vertical - Height() * !vertical;
            // Clamps the size to [TopLeftLimit, room - BottomRightLimit], and the lower limit wins
            // when the two cross. With a 300-wide panel, a 5-wide bar and limits of 20 and 30,
            // room is 295 and a drag to 280 gives 265.
            size = std::max(FTopLeftLimit, std::min(size, room - FBottomRightLimit));
            vcl::Guarded([&] {
                if (vertical)
                    FFirst->SetWidth(size);
                else
                    FFirst->SetHeight(size);
            });
            return true;
        }
        // Any button release ends the drag, not only the left one.
        case QEvent::MouseButtonRelease:
            FDragging = false;
            return true;
        default:
            break;
    }
    return vcl::DefaultPeerEvent(this, e);
}

// ---- the panel ----------------------------------------------------------------------------

TClassInfo& Te3CustomSplitterPanel::StaticClass() {
    static TClassInfo info("Te3CustomSplitterPanel", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& Te3SplitterPanel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3SplitterPanel", &Te3CustomSplitterPanel::StaticClass(),
                     [](TComponent* o) { return new Te3SplitterPanel(o); });
        using S = Te3SplitterPanel;
        vcl::TPropBuilder<S>(c)
            .Object(
                "ControlFirst",
                [](S& x) { return static_cast<vcl::TPersistent*>(x.ControlFirst()); },
                [](S& x, vcl::TPersistent* v) { x.SetControlFirst(vcl::As<TControl>(v)); })
            .Object(
                "ControlSecond",
                [](S& x) { return static_cast<vcl::TPersistent*>(x.ControlSecond()); },
                [](S& x, vcl::TPersistent* v) { x.SetControlSecond(vcl::As<TControl>(v)); })
            .Int("SplitterThickNess", &S::SplitterThickNess, &S::SetSplitterThickNess)
            .Enum("SplitterStyle", kStyleNames(), &S::SplitterStyle, &S::SetSplitterStyle)
            .Int("TopLeftLimit", &S::TopLeftLimit, &S::SetTopLeftLimit)
            .Int("BottomRightLimit", &S::BottomRightLimit, &S::SetBottomRightLimit)
            .Str("Caption", &S::Caption, &S::SetCaption);
        PublishStandard(c, "FullRepaint Locked");
        return c;
    }();
    return info;
}

TClassInfo& Te3_SplitterPanel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_SplitterPanel", &Te3SplitterPanel::StaticClass(),
                     [](TComponent* o) { return new Te3_SplitterPanel(o); });
        using S = Te3_SplitterPanel;
        vcl::TPropBuilder<S> b(c);
        b.Int("BorderWidth", &S::BorderWidth, &S::SetBorderWidth)
            .Bool("_SetFocus", &S::SetFocusValue, [](S& x, bool) { x.SetFocus(); });
        PublishEvents(b, {"OnCanResize", "OnClick",       "OnConstrainedResize", "OnContextPopup",
                          "OnDockDrop",  "OnDockOver",    "OnDblClick",          "OnDragDrop",
                          "OnDragOver",  "OnEndDock",     "OnEndDrag",           "OnEnter",
                          "OnExit",      "OnGetSiteInfo", "OnMouseDown",         "OnMouseMove",
                          "OnMouseUp",   "OnResize",      "OnStartDock",         "OnStartDrag",
                          "OnUnDock"});
        PublishStandard(
            c,
            "Alignment AutoSize BevelInner BevelOuter BevelWidth BiDiMode BorderStyle Constraints "
            "Ctl3D "
            "UseDockManager DockSite DragCursor DragKind DragMode ImeMode Parent ParentBiDiMode "
            "ParentBackground ParentCtl3D ParentShowHint",
            {{"BevelOuter", vcl::TPropKind::Enum, BevelNames(), 0},
             {"Ctl3D", vcl::TPropKind::Boolean, {}, 0}});
        return c;
    }();
    return info;
}

// Defaults to 185×41. The bar starts hidden and stays hidden until ApplyStyle finds a style and
// both controls. The free notification lets Notification drop FBar if the bar is destroyed first.
Te3CustomSplitterPanel::Te3CustomSplitterPanel(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 185;
    FHeight = 41;
    FBar = new TDotRxSplitter(this);
    FBar->SetAlign(vcl::alTop);
    FBar->SetVisible(false);
    FBar->SetParent(this);
    FBar->FreeNotification(this);
}

Te3CustomSplitterPanel::~Te3CustomSplitterPanel() {
    BeginDestroy();
}

const TClassInfo& Te3CustomSplitterPanel::PublishedClass() const {
    return Te3SplitterPanel::StaticClass();
}

QWidget* Te3CustomSplitterPanel::CreatePeer(QWidget* parentWidget) {
    auto* f = new QFrame(parentWidget);
    f->setAutoFillBackground(true);
    return f;
}

// After the bar goes away, FBar is null and every method that checks it does nothing.
void Te3CustomSplitterPanel::Notification(TComponent* c, vcl::TOperation op) {
    TCustomControl::Notification(c, op);
    if (op == vcl::TOperation::opRemove && c == FBar) FBar = nullptr;
}

// A null control only clears that slot, without restyling. A non-null control is taken only when
// it is a direct child of this panel, otherwise the slot keeps its old control. ApplyStyle still
// runs in both cases.
void Te3CustomSplitterPanel::SetBarControl(TControl* c, bool first) {
    if (!FBar) return;
    if (!c) {
        first ? FBar->SetControlFirst(nullptr) : FBar->SetControlSecond(nullptr);
        return;
    }
    if (c->Parent() == this) first ? FBar->SetControlFirst(c) : FBar->SetControlSecond(c);
    ApplyStyle();
}

void Te3CustomSplitterPanel::SetControlFirst(TControl* c) {
    SetBarControl(c, true);
}
void Te3CustomSplitterPanel::SetControlSecond(TControl* c) {
    SetBarControl(c, false);
}

void Te3CustomSplitterPanel::SetSplitterThickNess(int v) {
    FThickness = v;
    ApplyStyle();
}

void Te3CustomSplitterPanel::SetSplitterStyle(int v) {
    FStyle = v;
    ApplyStyle();
}

// Hides the bar first, so with stNone or a missing control it stays hidden and the children keep
// their current alignment.
void Te3CustomSplitterPanel::ApplyStyle() {
    if (!FBar) return;
    FBar->SetVisible(false);
    TControl* first = FBar->ControlFirst();
    TControl* second = FBar->ControlSecond();
    if (FStyle == stNone || !first || !second) return;
    try {
        // Moved far away and aligned again, the bar lands after the first control.
        FBar->SetAlign(vcl::alNone);
        FBar->SetBounds(1000, 1000, FBar->Width(), FBar->Height());
        // Our alignment follows the child order: the bar goes after the first control.
        FBar->SetParent(nullptr);
        FBar->SetParent(this);
        // Vertical style puts the first control and the bar on the left and lets the second
        // control fill the rest. The horizontal branch does the same along the top.
        if (FStyle == stVertical) {
            first->SetAlign(vcl::alLeft);
            FBar->SetAlign(vcl::alLeft);
            second->SetAlign(vcl::alClient);
            FBar->SetCursor(-9);  // crSizeWE
            FBar->SetVisible(true);
            FBar->SetWidth(FThickness);
        } else {
            first->SetAlign(vcl::alTop);
            FBar->SetAlign(vcl::alTop);
            second->SetAlign(vcl::alClient);
            FBar->SetCursor(-7);  // crSizeNS
            FBar->SetVisible(true);
            FBar->SetHeight(FThickness);
        }
        // Sets the Qt cursor on the peer directly when one already exists, alongside the control's
        // own cursor.
        if (QWidget* w = FBar->PeerIfAny())
            w->setCursor(FStyle == stVertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        AlignControls();
    } catch (...) {
    }
}

// Only a change of size re-clamps the first control, not a move.
void Te3CustomSplitterPanel::SetBounds(int l, int t, int w, int h) {
    int oldW = Width(), oldH = Height();
    TCustomControl::SetBounds(l, t, w, h);
    if (oldW != Width() || oldH != Height()) ApplyLimits();
}

// Acts only while the first control is still aligned the way the style sets it, so a layout
// changed by hand is left alone.
void Te3CustomSplitterPanel::ApplyLimits() {
    if (!FBar) return;
    TControl* first = FBar->ControlFirst();
    if (!first || !FBar->ControlSecond()) return;
    bool vertical = FStyle == stVertical && first->Align() == vcl::alLeft;
    bool horizontal = FStyle == stHorizontal && first->Align() == vcl::alTop;
    if (!vertical && !horizontal) return;
    // The bounds come from the bar's limits, less the border width; the upper bound also loses the
    // bar's thickness.
    int lo = FBar->TopLeftLimit() - FBorderWidth;
    int hi = (vertical ? Width() : Height()) - FBar->BottomRightLimit() - FBorderWidth - FThickness;
    int size = vertical ? first->Width() : first->Height();
    int want = size;
    // With width 300, limits 20 and 30, border 0 and thickness 5, lo is 20 and hi is 265, so 280
    // shrinks to 265. When hi falls below lo, the size becomes lo.
    if (size <= lo)
        want = lo;
    else if (size > hi)
        want = std::max(hi, lo);
    if (want == size) return;
    if (vertical)
        first->SetWidth(want);
    else
        first->SetHeight(want);
}

}  // namespace e3
