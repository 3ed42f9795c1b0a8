// Dragging a control onto another: the drag object follows the mouse through an application
// event filter (as the class library's drag capture does), asks the control under the mouse
// with OnDragOver and drops on release where the last answer accepted.
#include "vclDragDrop.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <functional>

#include "vclPeer.h"

namespace vcl {

namespace {

// The handler kinds of the drag events (as the event list binds them).
using TDragOverHandler =
    std::function<void(TObject* sender, TObject* source, int x, int y, int state, bool& accept)>;
using TDragDropHandler = std::function<void(TObject* sender, TObject* source, int x, int y)>;
using TEndDragHandler = std::function<void(TObject* sender, TObject* target, int x, int y)>;

constexpr int crDrag = -12;
constexpr int crNoDrop = -13;

// An integer or enumeration property of the control, or `def` when its class has none.
int PropInt(TControl& c, const char* name, int def) {
    const TPropInfo* p = c.ClassType().FindProp(name);
    if (!p || !p->HasGetter()) return def;
    return static_cast<int>(PropAsInt(p->Get(c)));
}

// The control under a screen point; a disabled control leaves it to its parent.
TControl* ControlAt(const QPoint& p) {
    QWidget* w = QApplication::widgetAt(p);
    TControl* c = w ? NearestControl(w) : nullptr;
    while (c && !c->Enabled()) c = c->Parent();
    return c;
}

class TDrag : public QObject {
public:
    TDrag(TControl& source, const QPoint& start, int threshold)
        : Source(&source),
          SourcePeer(source.PeerIfAny()),
          Start(start),
          Pos(start),
          Threshold(threshold < 0 ? kDefaultDragThreshold : threshold) {}
    ~TDrag() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* obj, QEvent* e) override;
    bool SourceAlive() const { return SourcePeer && ControlOfWidget(SourcePeer) == Source; }
    bool TargetAlive() const {
        return Target && TargetPeer && NearestControl(TargetPeer) == Target;
    }
    // The target's answer for a state, at the current point.
    bool Over(TDragState state);
    void DragTo(const QPoint& p);
    void Done(bool drop);
    // The dragged control went: the drag ends with nobody to tell.
    void Abandon();
    void ShowCursor(int cursor);

    TControl* Source;
    QPointer<QWidget> SourcePeer;
    QPoint Start, Pos;
    int Threshold;
    bool Active = false;
    bool Accepted = false;
    bool Busy = false;  // a handler runs: further moves wait for it
    bool CursorShown = false;
    TControl* Target = nullptr;
    QPointer<QWidget> TargetPeer;
};

TDrag*& Current() {
    static TDrag* d = nullptr;
    return d;
}

bool TDrag::Over(TDragState state) {
    if (!TargetAlive()) return false;
    const auto* h = Target->EventHandler<TDragOverHandler>("ONDRAGOVER");
    if (!h) return false;
    TDragOverHandler fn = *h;
    const QPoint at = TargetPeer->mapFromGlobal(Pos);
    TObject* source = SourceAlive() ? Source : nullptr;
    bool accept = true;
    Busy = true;
    const bool ok = Guarded([&] { fn(Target, source, at.x(), at.y(), state, accept); });
    Busy = false;
    return ok && accept;
}

void TDrag::ShowCursor(int cursor) {
    const QCursor shape(CursorShapeOf(cursor));
    if (CursorShown) {
        QApplication::changeOverrideCursor(shape);
    } else {
        QApplication::setOverrideCursor(shape);
        CursorShown = true;
    }
}

void TDrag::DragTo(const QPoint& p) {
    Pos = p;
    if (!Active) {
        if (!PastDragThreshold(Start.x(), Start.y(), p.x(), p.y(), Threshold)) return;
        Active = true;
    }
    TControl* t = ControlAt(p);
    if (t != Target || !TargetAlive()) {
        if (TargetAlive()) Over(dsDragLeave);
        if (Current() != this || !SourceAlive()) return;  // a handler ended the drag
        Target = t;
        TargetPeer = t ? t->PeerIfAny() : nullptr;
        if (!TargetPeer && t) TargetPeer = QApplication::widgetAt(p);
        Over(dsDragEnter);
        if (Current() != this || !SourceAlive()) return;
    }
    Accepted = Over(dsDragMove);
    if (Current() != this || !SourceAlive()) return;
    ShowCursor(Accepted ? PropInt(*Source, "DragCursor", crDrag) : crNoDrop);
}

void TDrag::Done(bool drop) {
    if (Current() != this) return;
    Current() = nullptr;
    qApp->removeEventFilter(this);
    if (CursorShown) QApplication::restoreOverrideCursor();
    CursorShown = false;
    // The target hears the drag leave; its answer then decides the drop.
    bool accepted = false;
    QPoint at(0, 0);
    TControl* target = nullptr;
    if (Active && TargetAlive()) {
        at = TargetPeer->mapFromGlobal(Pos);
        target = Target;
        accepted = Over(dsDragLeave) && drop && TargetAlive();
    }
    if (accepted) {
        if (const auto* h = target->EventHandler<TDragDropHandler>("ONDRAGDROP")) {
            TDragDropHandler fn = *h;
            TObject* source = SourceAlive() ? Source : nullptr;
            Guarded([&] { fn(target, source, at.x(), at.y()); });
        }
    }
    if (!accepted) {
        target = nullptr;
        at = QPoint(0, 0);
    } else if (!TargetAlive()) {
        target = nullptr;  // the drop freed it
    }
    if (SourceAlive()) {
        if (const auto* h = Source->EventHandler<TEndDragHandler>("ONENDDRAG")) {
            TEndDragHandler fn = *h;
            Guarded([&] { fn(Source, target, at.x(), at.y()); });
        }
    }
    deleteLater();  // it may be inside its own event filter
}

void TDrag::Abandon() {
    if (Current() != this) return;
    Current() = nullptr;
    qApp->removeEventFilter(this);
    if (CursorShown) QApplication::restoreOverrideCursor();
    CursorShown = false;
    deleteLater();
}

// The drag in progress; one whose control went is ended first.
TDrag* Live() {
    TDrag* d = Current();
    if (d && !d->SourceAlive()) {
        d->Abandon();
        return nullptr;
    }
    return d;
}

bool TDrag::eventFilter(QObject* obj, QEvent* e) {
    if (Current() != this || !obj->isWidgetType()) return false;
    if (!SourceAlive()) {
        Abandon();
        return false;
    }
    switch (e->type()) {
        case QEvent::MouseMove:
            if (!Busy) DragTo(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return Active;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton) return Active;
            if (!Active) {
                // Released before the drag began: no target, and the control has its release.
                Done(false);
                return false;
            }
            const QPoint p = me->globalPosition().toPoint();
            if (p != Pos && !Busy) DragTo(p);
            Done(true);
            return true;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return Active;
            Done(false);
            return true;
        default:
            return false;
    }
}

}  // namespace

void BeginDrag(TControl& c, bool immediate, int threshold) {
    const QPoint p = QCursor::pos();
    BeginDragAt(c, immediate, threshold, p.x(), p.y());
}

void BeginDragAt(TControl& c, bool immediate, int threshold, int screenX, int screenY) {
    if (Live() || !c.PeerIfAny()) return;  // one drag at a time, of a control on screen
    auto* d = new TDrag(c, QPoint(screenX, screenY), threshold);
    Current() = d;
    qApp->installEventFilter(d);
    c.FireNotify("ONSTARTDRAG");
    if (Current() != d) return;  // the handler ended it
    if (immediate) {
        d->Active = true;
        d->DragTo(d->Start);
    }
}

TControl* DragControl() {
    TDrag* d = Live();
    return d ? d->Source : nullptr;
}

bool DragActive() {
    TDrag* d = Live();
    return d && d->Active;
}

TControl* DragTarget() {
    TDrag* d = Live();
    return d && d->TargetAlive() ? d->Target : nullptr;
}

void CancelDrag() {
    if (TDrag* d = Live()) d->Done(false);
}

bool AutoDrags(TControl& c) {
    if (c.ComponentState() & csDesigning) return false;
    return PropInt(c, "DragMode", 0) == 1 && PropInt(c, "DragKind", 0) == 0;
}

}  // namespace vcl
