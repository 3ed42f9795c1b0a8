// The properties and events that the text-form label kinds (Te3_Label, Te3_UnicodeLabel)
// publish over their parents: one list for both.
#pragma once

#include <string>
#include <vector>

#include "e3Containers.h"
#include "e3Label.h"

namespace e3 {

// TTextLayout as text forms name it.
inline const std::vector<std::string>& TextLayoutNames() {
    // Listed in enum order, so each name's index is its TTextLayout value.
    static const std::vector<std::string> v = {"tlTop", "tlCenter", "tlBottom"};
    return v;
}

// Publishes the same properties, events and standard names for any label type L that has these
// accessors.
template <class L>
void PublishFormLabel(vcl::TClassInfo& c) {
    vcl::TPropBuilder<L> b(c);
    // Layout is published under both "Layout" and "LabelLayout", bound to the same getter and
    // setter, so a form may use either name.
    b.Enum("Alignment", AlignmentNames(), &L::Alignment, &L::SetAlignment)
        .Bool("AutoSize", &L::AutoSize, &L::SetAutoSize)
        .Object(
            "FocusControl", [](L& x) { return static_cast<vcl::TPersistent*>(x.FocusControl()); },
            [](L& x, vcl::TPersistent* v) { x.SetFocusControl(vcl::As<vcl::TComponent>(v)); })
        .Bool("ShowAccelChar", &L::ShowAccelChar, &L::SetShowAccelChar)
        .Enum("Layout", TextLayoutNames(), &L::Layout, &L::SetLayout)
        .Enum("LabelLayout", TextLayoutNames(), &L::Layout, &L::SetLayout);
    PublishEvents(b, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver",
                      "OnEndDock", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                      "OnMouseEnter", "OnMouseLeave", "OnStartDock", "OnStartDrag"});
    // The standard properties are given as one space-separated list.
    PublishStandard(c,
                    "BiDiMode Constraints DragCursor DragKind DragMode Parent ParentBiDiMode "
                    "ParentShowHint");
}

}  // namespace e3
