// Mouse input on the rows of a scrolling list or tree: Qt delivers it to the view's viewport,
// past the control's own event handling. The filter lets the view do its own work first (the
// selection, with the events that follow it), then hands each press, release and double click
// to the control as if it had come to the view itself (in the view's coordinates), as the
// class library runs a control's mouse handling after the platform's. Context-menu requests
// need no help: the viewport passes them on to the view.
#pragma once

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

#include "vclPeer.h"

namespace e3 {

class TViewportInput : public QObject {
public:
    TViewportInput(QAbstractScrollArea* view, vcl::TControl* owner)
        : QObject(view), FView(view), FOwner(owner) {
        view->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* obj, QEvent* e) override {
        if (FInView || !FView || obj != FView->viewport() || vcl::ControlOfWidget(FView) != FOwner)
            return false;
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                auto* me = static_cast<QMouseEvent*>(e);
                QMouseEvent copy(
                    e->type(), FView->viewport()->mapTo(FView, me->position().toPoint()),
                    me->globalPosition(), me->button(), me->buttons(), me->modifiers());
                QPointer<TViewportInput> self(this);
                FInView = true;
                QCoreApplication::sendEvent(obj, e);
                if (!self) return true;
                FInView = false;
                if (!FView || vcl::ControlOfWidget(FView) != FOwner) return true;
                vcl::Guarded([&] { FOwner->PeerEvent(&copy); });
                return true;
            }
            default:
                return false;
        }
    }

private:
    QPointer<QAbstractScrollArea> FView;
    vcl::TControl* FOwner;
    bool FInView = false;
};

}  // namespace e3
