// What the controls tell an assistive technology (a screen reader) about their changes.
#pragma once

#include <functional>

namespace vcl {

class TControl;

// Tells an assistive technology that `what` (a QAccessible::Event: NameChanged,
// DescriptionChanged, ValueChanged, StateChanged, TableModelChanged, Focus...) changed on the
// control. Nothing happens while none listens or before the control has a peer; a peer that
// meets its control is announced as ObjectCreated. The accessibility unit installs the
// notifier; without one the peer gets the plain event.
void NotifyAccessible(TControl* c, int what);
void SetAccessibleNotifier(std::function<void(TControl* c, int what)> notifier);

}  // namespace vcl
