// Helpers for the library's own dialogs that are laid out in code rather than loaded from a
// form file: a named child control placed on its parent, and published properties set by text.
#pragma once

#include <initializer_list>
#include <utility>

#include "vclClasses.h"
#include "vclControls.h"

namespace e3 {

// A new T owned by owner, on parent at the given bounds; named unless name is empty.
template <class T>
T* MakeChild(vcl::TComponent* owner, vcl::TWinControl* parent, const char* name, int l, int t,
             int w, int h) {
    auto* c = new T(owner);
    if (name && *name) c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

// Sets published properties from their text form, in order, as a form file would.
inline void SetProps(vcl::TPersistent* c,
                     std::initializer_list<std::pair<const char*, const char*>> list) {
    for (const auto& [name, value] : list) vcl::SetPropText(*c, name, value);
}

}  // namespace e3
