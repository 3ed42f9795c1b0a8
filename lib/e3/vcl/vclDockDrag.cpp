// Dragging a docked control by its caption bar or its tab: the drop rectangle follows the mouse
// over dock sites (or shows the control's own window elsewhere), and the release docks the
// control there or floats it.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>
#include <algorithm>

#include "vclDocking.h"
#include "vclDragDrop.h"
#include "vclForms.h"
#include "vclPeer.h"

namespace vcl {

namespace {

// The caption bar that a dock tree draws above each docked control belongs to it.
constexpr int kGrabberSize = 18;

// Whether `c` is `root` or lies inside it.
bool IsWithin(const TControl* c, const TControl* root) {
    for (; c; c = c->Parent())
        if (c == root) return true;
    return false;
}

// The control under a screen point, in any visible window but the rubber band.
TControl* ControlAt(const QPoint& p, const QWidget* skip) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == skip || !top->isVisible() || !top->geometry().contains(p)) continue;
        QWidget* w = top->childAt(top->mapFromGlobal(p));
        if (TControl* c = NearestControl(w ? w : top)) return c;
    }
    return nullptr;
}

QRect ScreenRectOf(QWidget* peer, const TRect& r) {
    const QPoint o = peer ? peer->mapToGlobal(QPoint(0, 0)) : QPoint();
    return QRect(o.x() + r.Left, o.y() + r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

class TDockDrag : public QObject {
public:
    TDockDrag(TControl& c, const QPoint& start) : Control(&c), Start(start) {
        if (QWidget* w = c.PeerIfAny()) {
            Peer = w;
            Offset = start - w->mapToGlobal(QPoint(0, 0));
        }
        qApp->installEventFilter(this);
    }
    ~TDockDrag() override {
        qApp->removeEventFilter(this);
        delete Band;
    }
    bool eventFilter(QObject*, QEvent* e) override;
    void Move(const QPoint& p);
    void Drop();
    void EndDock(const QPoint& p);

    TControl* Control;
    QPointer<QWidget> Peer;  // the drag ends when the control's window goes
    QPoint Start, Offset;
    bool Started = false;
    TDockTarget Target;
    QRubberBand* Band = nullptr;
};

TDockDrag*& Current() {
    static TDockDrag* d = nullptr;
    return d;
}

void EndDrag() {
    TDockDrag* d = Current();
    Current() = nullptr;
    if (!d) return;
    qApp->removeEventFilter(d);
    if (d->Band) d->Band->hide();
    d->deleteLater();  // it may be inside its own event filter
}

bool TDockDrag::eventFilter(QObject*, QEvent* e) {
    if (Current() != this) return false;
    if (!Peer) {
        EndDrag();
        return false;
    }
    switch (e->type()) {
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            if (!Started &&
                !PastDragThreshold(Start.x(), Start.y(), p.x(), p.y(), kDefaultDragThreshold))
                return false;
            if (!Started) {
                Started = true;
                Guarded([&] { Control->FireNotify("ONSTARTDOCK"); });
            }
            if (Current() != this || !Peer) return true;  // the handler ended the drag
            Guarded([&] { Move(p); });
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return Started;
            const bool started = Started;
            if (started) {
                const QPoint p = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
                Guarded([&] {
                    Move(p);
                    Drop();
                });
                EndDrag();
                Guarded([&] { EndDock(p); });
                return true;
            }
            EndDrag();
            return false;
        }
        case QEvent::KeyPress: {
            if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape || !Started) return false;
            Target = TDockTarget{};
            EndDrag();
            const QPoint p = Start;
            Guarded([&] { EndDock(p); });
            return true;
        }
        default:
            return false;
    }
}

void TDockDrag::Move(const QPoint& p) {
    Target = FindDockTarget(*Control, p.x(), p.y());
    if (!Target.Site) {
        // Elsewhere the control floats at its own size, held where it was grabbed.
        const QPoint tl = p - Offset;
        Target.ScreenRect = {tl.x(), tl.y(), tl.x() + UndockWidth(*Control),
                             tl.y() + UndockHeight(*Control)};
    }
    if (!Band) Band = new QRubberBand(QRubberBand::Rectangle);
    const TRect& r = Target.ScreenRect;
    Band->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    Band->setVisible(!Target.Unchanged);
}

void TDockDrag::EndDock(const QPoint& p) {
    // OnEndDock: the site docked into (none when floated or cancelled), at the point in its
    // coordinates (screen coordinates without a site).
    using TEndDock = std::function<void(TObject*, TObject*, int, int)>;
    if (!Peer) return;
    const TEndDock* h = Control->EventHandler<TEndDock>("ONENDDOCK");
    if (!h) return;
    TEndDock fn = *h;
    TWinControl* site = Target.Unchanged ? nullptr : Target.Site;
    QPoint at = p;
    if (site && site->PeerIfAny()) at = site->PeerIfAny()->mapFromGlobal(p);
    fn(Control, site, at.x(), at.y());
}

void TDockDrag::Drop() {
    if (Target.Unchanged) return;
    TControl& c = *Control;
    if (!Target.Site) {
        ManualFloat(c, Target.ScreenRect);
        if (c.Parent() == nullptr) c.SetVisible(true);
        return;
    }
    if (HostDockSite(c) == Target.Site) {
        // Moved inside its own site: the manager places it anew.
        if (IDockManager* m = DockManagerOf(*Target.Site)) {
            m->InsertControl(c, Target.Side, Target.DropControl);
            DockSiteResized(*Target.Site);
            m->PaintSite();
        }
        return;
    }
    ManualDock(c, Target.Site, Target.DropControl, Target.Side);
}

}  // namespace

TDockTarget FindDockTarget(TControl& dragged, int screenX, int screenY) {
    TDockTarget t;
    const QPoint p(screenX, screenY);
    const QWidget* band = Current() ? Current()->Band : nullptr;
    TWinControl* site = nullptr;
    for (TControl* c = ControlAt(p, band); c; c = c->Parent()) {
        auto* w = As<TWinControl>(c);
        if (w && IsDockSite(*w) && !IsWithin(w, &dragged)) {
            site = w;
            break;
        }
    }
    if (!site || !site->PeerIfAny()) return t;
    t.Site = site;
    QWidget* peer = site->PeerIfAny();
    const QPoint local = peer->mapFromGlobal(p);
    // The docked control under the point (its caption bar included).
    QRect area(0, 0, site->Width(), site->Height());
    const int grabber = UsesDockManager(*site) ? kGrabberSize : 0;
    for (TControl* d : DockClients(*site)) {
        if (!d->Visible()) continue;
        QRect r(d->Left(), d->Top() - grabber, d->Width(), d->Height() + grabber);
        if (!r.contains(local)) continue;
        t.DropControl = d;
        area = r;
        break;
    }
    if (t.DropControl == &dragged) {
        t.Unchanged = true;
        t.DropControl = nullptr;
        return t;
    }
    // The side nearest to the point.
    const int dl = local.x() - area.left(), dr = area.right() - local.x();
    const int dt = local.y() - area.top(), db = area.bottom() - local.y();
    const int m = std::min({dl, dr, dt, db});
    t.Side = m == dl ? alLeft : m == dr ? alRight : m == dt ? alTop : alBottom;
    const TRect r = DockDropRect(*site, dragged, t.DropControl, t.Side);
    const QRect q = ScreenRectOf(peer, r);
    t.ScreenRect = {q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
    return t;
}

void BeginDockDrag(TControl& c, int screenX, int screenY) {
    EndDrag();
    if (!HostDockSite(c)) return;
    Current() = new TDockDrag(c, QPoint(screenX, screenY));
}

TControl* DockDragControl() {
    TDockDrag* d = Current();
    return d && d->Started && d->Peer ? d->Control : nullptr;
}

TRect DockDragRect() {
    TDockDrag* d = Current();
    return d && d->Started ? d->Target.ScreenRect : TRect{};
}

void CancelDockDrag() {
    EndDrag();
}

}  // namespace vcl
