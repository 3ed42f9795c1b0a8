// The shared container rules: a container passes its enabled state and its read-only lock
// down to its direct children, with its own Enabling flag set for the length of the pass.
#pragma once

#include <functional>
#include <initializer_list>

#include "e3Common.h"

namespace e3 {

// System colours the class library's table has no name for.
constexpr vcl::TColor clBtnHighlight = vcl::clSystemColor | 20;
constexpr vcl::TColor cl3DLight = vcl::clSystemColor | 22;

using TSkipChild = std::function<bool(TControl*)>;

// The enabled writer of a container. `self` is the container, `applySelf` sets its own
// effective state through the class library. `enabling` is its Enabling flag, `wish` its
// EnabledWish. Children get Enabled := v in child order unless `skip` says otherwise.
// With `ownEnabling` false the container has no Enabling flag to raise (page control).
void ContainerSetEnabled(TWinControl& self, bool v, bool& wish, bool& enabling,
                         const std::function<void(bool)>& applySelf, const TSkipChild& skip = {},
                         bool ownEnabling = true);

// The LockedEdit writer of a container: with `compare` a value equal to `locked` does nothing;
// otherwise every direct child that publishes "LockedEdit" gets it by name while `enabling`
// is set, then the value is stored.
void ContainerSetLockedEdit(TWinControl& self, bool v, bool& locked, bool& enabling, bool compare,
                            const TSkipChild& skip = {});

// Gives the focus of the container's form to the container's first control in tab order
// (its children and theirs, depth first) that stops the tab key and can take the focus.
// False when there is no such control or no form.
bool SelectFirstControl(TWinControl& container);

// Whether the focused control of the control's form lies inside `container` (or is it).
bool FormFocusInside(const TWinControl& container);

// Restores a flag on every way out of a scope.
struct TFlagScope {
    bool& Flag;
    explicit TFlagScope(bool& f) : Flag(f) { Flag = true; }
    ~TFlagScope() { Flag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;
};

// The points of the mandatory mark: (r - w, t), (r, t), (r, t + h).
struct TMarkTriangle {
    int X1, Y1, X2, Y2, X3, Y3;
};
inline TMarkTriangle MarkTriangle(int r, int t, int w, int h) {
    return {r - w, t, r, t, r, t + h};
}

}  // namespace e3

namespace e3 {

// The event kind of a standard event name ("OnMouseDown" -> "TMouseEvent"); "TNotifyEvent"
// for names not listed.
const char* EventTypeOf(const std::string& eventName);

// Enumeration names shared by several controls.
const std::vector<std::string>& BevelNames();
const std::vector<std::string>& AlignmentNames();
const std::vector<std::string>& BorderStyleNames();

// Publishes the named events on a class, each with its standard kind.
template <class C>
void PublishEvents(vcl::TPropBuilder<C>& b, std::initializer_list<const char*> names) {
    for (const char* n : names) b.Ev(n, EventTypeOf(n));
}

}  // namespace e3

namespace e3 {

// A setting of the class library that a text-form class publishes with a value of its own
// default; the value is kept per control and read back as set.
struct TStoredSetting {
    const char* Name;
    vcl::TPropKind Kind;
    std::vector<std::string> Names;  // Enum and Set members
    int64_t Default = 0;
};

// Publishes on `cls` each of the space-separated standard names that the class (with its
// ancestors) does not publish yet: "Parent" sets the control's parent; "Constraints",
// "Action" and "Images" read as no object; the remaining names are stored settings with the
// class library's defaults. `own` overrides or adds settings whose names or defaults differ
// by class ("Style", "BorderStyle", the bevels...).
void PublishStandard(vcl::TClassInfo& cls, const std::string& names,
                     std::initializer_list<TStoredSetting> own = {});

}  // namespace e3
