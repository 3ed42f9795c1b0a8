// Accessibility of the controls: what a screen reader (over AT-SPI, through Qt's bridge) reads
// and operates. One factory, installed once at start, makes the interface of each control's
// peer widget; the interfaces ask the control for role, name, description, state, value and
// actions every time, and the controls tell the assistive technology what changed
// (vcl::NotifyAccessible). Controls that wrap a Qt widget keep Qt's own interface; the
// factory gives those widgets the name of the label that names them.
#pragma once

#include <string>

class QWidget;

namespace vcl {
class TControl;
}

namespace e3 {

// Installs the factory and the library's notifier; a second call does nothing.
void InstallAccessibility();

// Makes a plain widget (a notice label laid over a window) read as an alert: whenever it shows,
// its text is announced (Announce). Call it before the widget is shown.
void SpeakAsAlert(QWidget* w);

// Tells a screen reader `text` at once, whatever has the focus: the window that `w` lies on
// shows a notification of that text, which the screen reader reads out. Nothing happens while
// none listens, while the window is hidden or where the text is empty.
void Announce(QWidget* w, const std::string& text);

// The name a screen reader reads for a control: its caption (without the accelerator mark);
// for a field, the label whose focus control it is, else the label beside it or above it,
// else the caption of the group box around it; where that leaves nothing, the short part of
// its hint.
std::string AccessibleName(const vcl::TControl& c);

// The label that names a field (its focus control, or the label beside or above it), or
// nullptr.
vcl::TControl* NamingLabel(const vcl::TControl& field);

}  // namespace e3
