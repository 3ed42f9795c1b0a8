#include "e3Containers.h"

namespace e3 {

void ContainerSetEnabled(TWinControl& self, bool v, bool& wish, bool& enabling,
                         const std::function<void(bool)>& applySelf, const TSkipChild& skip, bool ownEnabling) {
    if (!self.Parent()) {
        applySelf(v);
        return;
    }
    bool dummy = false;
    TFlagScope scope(ownEnabling ? enabling : dummy);
    if (!ParentIsPassing(self)) wish = v;
    if (v && ParentPublishesEnabling(self) && (!self.Parent()->Enabled() || !wish)) return;
    applySelf(v);
    for (TControl* ch : std::vector<TControl*>(self.ControlList())) {
        if (skip && skip(ch)) continue;
        ch->SetEnabled(v);
    }
}

void ContainerSetLockedEdit(TWinControl& self, bool v, bool& locked, bool& enabling, bool compare,
                            const TSkipChild& skip) {
    if (compare && v == locked) return;
    TFlagScope scope(enabling);
    PassToChildren(self, "LockedEdit", v, skip);
    locked = v;
}

}  // namespace e3

namespace e3 {

const char* EventTypeOf(const std::string& eventName) {
    static const struct {
        const char* Name;
        const char* Type;
    } kinds[] = {
        {"OnKeyDown", "TKeyEvent"},          {"OnKeyUp", "TKeyEvent"},
        {"OnKeyPress", "TKeyPressEvent"},    {"OnMouseDown", "TMouseEvent"},
        {"OnMouseUp", "TMouseEvent"},        {"OnMouseMove", "TMouseMoveEvent"},
        {"OnContextPopup", "TContextPopupEvent"}, {"OnCanResize", "TCanResizeEvent"},
        {"OnDragDrop", "TDragDropEvent"},    {"OnDragOver", "TDragOverEvent"},
        {"OnEndDrag", "TEndDragEvent"},      {"OnEndDock", "TEndDragEvent"},
        {"OnDockDrop", "TDragDropEvent"},    {"OnDockOver", "TDragOverEvent"},
        {"OnUnDock", "TUnDockEvent"},        {"OnProgress", "TProgressEvent"},
        {"OnClickLookBar", "TClickLookBarEvent"}, {"OnConstrainedResize", "TConstrainedResizeEvent"},
        {"OnChanging", "TTabChangingEvent"}, {"OnSectionClick", "TSectionClickEvent"},
    };
    for (const auto& k : kinds)
        if (vcl::SameText(k.Name, eventName)) return k.Type;
    return "TNotifyEvent";
}

}  // namespace e3
