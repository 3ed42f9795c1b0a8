// The bridge between a control and its Qt peer widget.
#pragma once

#include <QApplication>
#include <functional>

namespace vcl {

class TControl;

// Links a peer widget to its control (event filter plus a back pointer).
void AttachBridge(QWidget* w, TControl* c);
void DetachBridge(QWidget* w);
// The control of a peer widget, or nullptr.
TControl* ControlOfWidget(const QObject* w);
// The control whose peer is `w` or the nearest ancestor widget of it.
TControl* NearestControl(const QObject* w);
// The standard handling of a peer's event for a control: mouse, keys, focus, resize.
bool DefaultPeerEvent(TControl* c, QEvent* e);
// Opens the context menu of a control at a point of its own (the menus unit installs it);
// true when a menu was opened, so the widget's own menu stays closed.
void SetContextMenuHandler(std::function<bool(TControl* c, int x, int y)> handler);

// The application class of programs and tests built on this library: it remembers the
// original receiver of input events, so that an event that Qt passes on to parent widgets
// raises the control's event only once, and it keeps every exception out of Qt's dispatch.
// Creating it registers the font substitutes (RegisterFontSubstitutes).
class TQApplication : public QApplication {
public:
    TQApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* e) override;
};

// The first receiver of the input event being dispatched now, or nullptr.
QObject* CurrentInputReceiver();

}  // namespace vcl
