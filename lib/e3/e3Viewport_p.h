// Mouse input on the rows of a scrolling list or tree: Qt delivers it to the view's viewport,
// past the control's own event handling. The filter hands each press, release and double click
// to the control as if it had come to the view itself (in the view's coordinates), and lets the
// view go on with its own handling (selection). Context-menu requests need no help: the
// viewport passes them on to the view.
#pragma once

#include <QAbstractScrollArea>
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
        if (!FView || obj != FView->viewport() || vcl::ControlOfWidget(FView) != FOwner)
            return false;
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                auto* me = static_cast<QMouseEvent*>(e);
                const QPointF at = FView->viewport()->mapTo(FView, me->position().toPoint());
                QMouseEvent copy(e->type(), at, me->globalPosition(), me->button(), me->buttons(),
                                 me->modifiers());
                vcl::Guarded([&] { FOwner->PeerEvent(&copy); });
                return false;
            }
            default:
                return false;
        }
    }

private:
    QPointer<QAbstractScrollArea> FView;
    vcl::TControl* FOwner;
};

}  // namespace e3
