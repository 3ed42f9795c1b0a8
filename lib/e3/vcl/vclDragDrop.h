// The class library's drag and drop between controls: a control starts being dragged (at once,
// or once the mouse has moved by the drag threshold), the control under the mouse is asked
// whether it accepts the dragged one (OnDragOver, entering, moving and leaving), the release
// drops it there when accepted (OnDragDrop), and the dragged control learns where it ended
// (OnEndDrag). Escape cancels; the mouse pointer shows the drag cursor or the no-drop cursor.
#pragma once

#include <cstdlib>

#include "vclControls.h"

namespace vcl {

// The state that OnDragOver reports.
enum TDragState { dsDragEnter = 0, dsDragLeave = 1, dsDragMove = 2 };

// The mouse moves this far (in either direction) before a drag that is not immediate begins.
constexpr int kDefaultDragThreshold = 5;
// Whether the mouse at (x, y) has left the square of `threshold` pixels round where it was
// pressed (px, py): dragging and docking begin then.
inline bool PastDragThreshold(int px, int py, int x, int y, int threshold) {
    return std::abs(x - px) >= threshold || std::abs(y - py) >= threshold;
}

// Starts dragging `c` from the mouse pointer's position: OnStartDrag runs at once; immediate,
// the drag begins there, else once the mouse has moved `threshold` pixels away (a negative
// threshold takes the default). A release before that ends the drag without a target and lets
// the release through to the control.
void BeginDrag(TControl& c, bool immediate, int threshold = -1);
// The same from a screen point (the press that started it).
void BeginDragAt(TControl& c, bool immediate, int threshold, int screenX, int screenY);
// The control being dragged (also before the threshold is passed), or nullptr.
TControl* DragControl();
// Whether the drag has begun (past the threshold, or immediate).
bool DragActive();
// The control the mouse is over during the drag, or nullptr.
TControl* DragTarget();
// Ends a drag without a drop, as Escape does.
void CancelDrag();
// Whether a left press on `c` starts dragging it: DragMode automatic with DragKind drag.
bool AutoDrags(TControl& c);

}  // namespace vcl
