// Mouse input on the rows of a scrolling list or tree: Qt delivers it to the view's viewport,
// past the control's own event handling. The filter lets the view do its own work first (the
// selection, with the events that follow it), then hands each press, release and double click
// to the control as if it had come to the view itself (in the view's coordinates), as the
// class library runs a control's mouse handling after the platform's. Asked to, it also
// tracks the mouse over the viewport and raises the control's mouse moves (with or without a
// button held). Context-menu requests need no help: the viewport passes them on to the view.
#pragma once

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

#include "vclControls.h"
#include "vclDragDrop.h"
#include "vclKeys.h"
#include "vclPeer.h"

namespace e3 {

class TViewportInput : public QObject {
public:
    TViewportInput(QAbstractScrollArea* view, vcl::TControl* owner, bool moves = false)
        : QObject(view), FView(view), FOwner(owner), FMoves(moves) {
        view->viewport()->installEventFilter(this);
        if (moves) view->viewport()->setMouseTracking(true);
    }

    bool eventFilter(QObject* obj, QEvent* e) override {
        // What the viewport leaves to its parent while it handles an event goes no further:
        // the control has the event from here.
        if (FInView && obj == FView && IsMouse(e->type())) return true;
        QAbstractScrollArea* view = View();
        if (FInView || !view || obj != view->viewport() || vcl::ControlOfWidget(view) != FOwner)
            return false;
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                auto* me = static_cast<QMouseEvent*>(e);
                if (e->type() != QEvent::MouseButtonRelease && me->button() == Qt::LeftButton &&
                    vcl::AutoDrags(*FOwner)) {
                    // Dragged automatically: the rows take no press.
                    const QPoint p = me->globalPosition().toPoint();
                    vcl::Guarded([&] { vcl::BeginDragAt(*FOwner, true, -1, p.x(), p.y()); });
                    return true;
                }
                QMouseEvent copy(e->type(), view->viewport()->mapTo(view, me->position().toPoint()),
                                 me->globalPosition(), me->button(), me->buttons(),
                                 me->modifiers());
                if (!InView(obj, e)) return true;
                if (vcl::ControlOfWidget(View()) != FOwner) return true;
                vcl::Guarded([&] { FOwner->PeerEvent(&copy); });
                return true;
            }
            case QEvent::MouseMove: {
                if (!FMoves) return false;
                auto* me = static_cast<QMouseEvent*>(e);
                const QPoint at = view->viewport()->mapTo(view, me->position().toPoint());
                const vcl::TShiftState shift = vcl::ShiftStateOf(me->modifiers(), me->buttons());
                if (!InView(obj, e)) return true;
                if (vcl::ControlOfWidget(View()) != FOwner) return true;
                vcl::Guarded([&] { FOwner->MouseMove(shift, at.x(), at.y()); });
                return true;
            }
            default:
                return false;
        }
    }

private:
    static bool IsMouse(QEvent::Type t) {
        return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
               t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove;
    }
    // The view while it is whole; nullptr once it is gone or while it is being destroyed: its
    // viewport still has events (a hide, a leave) after the scroll area's own destructor has
    // run, when the object is a scroll area no longer. Only the meta-object is asked, which
    // answers for the part of the object still standing.
    QAbstractScrollArea* View() const { return qobject_cast<QAbstractScrollArea*>(FView.data()); }

    // The view's own handling of the event; false when the helper went with it.
    bool InView(QObject* obj, QEvent* e) {
        QPointer<TViewportInput> self(this);
        QPointer<QObject> view(FView);
        FInView = true;
        view->installEventFilter(this);
        QCoreApplication::sendEvent(obj, e);
        if (!self) return false;
        if (view) view->removeEventFilter(this);
        FInView = false;
        return true;
    }

    QPointer<QObject> FView;
    vcl::TControl* FOwner;
    bool FMoves = false;
    bool FInView = false;
};

}  // namespace e3
