/*
 * Applies a container's enabled state and read-only lock to the container and its direct children,
 * finds and focuses a container's first control in tab order, maps standard event names to their
 * event kinds, and publishes standard property names on a class info. A published setting that the
 * class library offers no accessor for is kept in one store shared by the whole program, keyed by
 * object and by upper-cased name. Its getter reads the stored value back, or the setting's default
 * while nothing is stored. The store asks for a free notification on the first setting a component
 * gets, so the component's entries are dropped when it is removed. PublishStandard skips any name
 * the class already publishes, so calling it after a class's own properties are added keeps those.
 */
#include "e3Containers.h"

#include <map>
#include <unordered_map>

#include "vclForms.h"

namespace e3 {

void ContainerSetEnabled(TWinControl& self, bool v, bool& wish, bool& enabling,
                         const std::function<void(bool)>& applySelf, const TSkipChild& skip,
                         bool ownEnabling) {
    // A control without a parent only takes the value itself: no wish is recorded and no child is
    // touched.
    if (!self.Parent()) {
        applySelf(v);
        return;
    }
    // With ownEnabling false the scope raises this local instead, so the same code path serves a
    // container that has no Enabling flag.
    bool dummy = false;
    TFlagScope scope(ownEnabling ? enabling : dummy);
    // The wish is the user's own value, so it is recorded only when the call does not come from a
    // parent passing its state down.
    if (!ParentIsPassing(self)) wish = v;
    // Turning on is refused while the parent publishes an Enabling flag and either the parent is
    // itself disabled or the user's wish is off. For example, a parent that is disabled and
    // re-enables its children leaves a child whose wish is false disabled. The scope still resets
    // the flag on this return.
    if (v && ParentPublishesEnabling(self) && (!self.Parent()->Enabled() || !wish)) return;
    applySelf(v);
    // Iterates over a copy of the child list, so a child's SetEnabled that adds or removes
    // controls does not disturb the loop.
    for (TControl* ch : std::vector<TControl*>(self.ControlList())) {
        if (skip && skip(ch)) continue;
        ch->SetEnabled(v);
    }
}

namespace {
// Whether a control may take the focus of its form: it and its parents up to the form are
// visible and enabled (the form's own state does not count).
bool CanFocusInForm(const vcl::TControl* c, const vcl::TCustomForm* form) {
    // Walks up from the control to the form and stops at the first parent that is hidden or
    // disabled.
    for (; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    // False also when the chain of parents ends without reaching the form, for example for a
    // control on another form.
    return c == form;
}

// Depth first in tab order: each control is tried before its own children. A control that is not a
// tab stop still has its children searched. A child of a hidden control fails CanFocusInForm,
// because that check walks through the hidden parent.
vcl::TWinControl* FirstInTabOrder(const TWinControl& root, const vcl::TCustomForm* form) {
    for (TWinControl* c : root.TabList()) {
        if (c->TabStop() && CanFocusInForm(c, form)) return c;
        // Returns the first hit inside a child's subtree before moving on to that child's next
        // sibling.
        if (TWinControl* inner = FirstInTabOrder(*c, form)) return inner;
    }
    return nullptr;
}
}  // namespace

// Only sets the form's active control, so it does nothing while the container has no parent form.
bool SelectFirstControl(TWinControl& container) {
    vcl::TCustomForm* form = container.ParentForm();
    if (!form) return false;
    TWinControl* first = FirstInTabOrder(container, form);
    if (!first) return false;
    form->SetActiveControl(first);
    return true;
}

// Walks from the form's active control up through its parents, so true when the focus is on the
// container itself or on any control nested inside it.
bool FormFocusInside(const TWinControl& container) {
    vcl::TCustomForm* form = container.ParentForm();
    if (!form) return false;
    for (const vcl::TControl* c = form->ActiveControl(); c; c = c->Parent())
        if (c == &container) return true;
    return false;
}

// Every child is told while the Enabling flag is up, and the new value is stored only after all of
// them have it. A child that reads the container's lock during the pass therefore still sees the
// old value.
void ContainerSetLockedEdit(TWinControl& self, bool v, bool& locked, bool& enabling, bool compare,
                            const TSkipChild& skip) {
    // With compare false an equal value is passed down again, which re-applies the lock to the
    // children.
    if (compare && v == locked) return;
    TFlagScope scope(enabling);
    PassToChildren(self, "LockedEdit", v, skip);
    locked = v;
}

}  // namespace e3

namespace e3 {

// A linear, case-insensitive lookup: "onmousedown" also gives "TMouseEvent". The first matching
// entry wins.
const char* EventTypeOf(const std::string& eventName) {
    static const struct {
        const char* Name;
        const char* Type;
    } kinds[] = {
        {"OnKeyDown", "TKeyEvent"},
        {"OnKeyUp", "TKeyEvent"},
        {"OnKeyPress", "TKeyPressEvent"},
        {"OnMouseDown", "TMouseEvent"},
        {"OnMouseUp", "TMouseEvent"},
        {"OnMouseMove", "TMouseMoveEvent"},
        {"OnContextPopup", "TContextPopupEvent"},
        {"OnCanResize", "TCanResizeEvent"},
        {"OnDragDrop", "TDragDropEvent"},
        {"OnDragOver", "TDragOverEvent"},
        {"OnEndDrag", "TEndDragEvent"},
        {"OnEndDock", "TEndDragEvent"},
        {"OnDockDrop", "TDragDropEvent"},
        {"OnDockOver", "TDragOverEvent"},
        {"OnUnDock", "TUnDockEvent"},
        {"OnProgress", "TProgressEvent"},
        {"OnClickLookBar", "TClickLookBarEvent"},
        {"OnConstrainedResize", "TConstrainedResizeEvent"},
        {"OnChanging", "TTabChangingEvent"},
        {"OnSectionClick", "TSectionClickEvent"},
    };
    for (const auto& k : kinds)
        if (vcl::SameText(k.Name, eventName)) return k.Type;
    // Any name not in the table, including "OnClick" and unknown names, gets the plain notify
    // kind.
    return "TNotifyEvent";
}

}  // namespace e3

namespace e3 {

namespace {

// The stored settings of every control that has had one set; an entry leaves with its control.
class TSettingStore : public vcl::TComponent {
public:
    // Created without an owner, so nothing frees it; Instance keeps it for the whole run.
    TSettingStore() : vcl::TComponent(nullptr) {}
    static TSettingStore& Instance() {
        static TSettingStore* store = new TSettingStore();  // outlives every control
        return *store;
    }
    // Returns a pointer into the map entry. Any later Put or Notification may invalidate it, so
    // callers copy the value at once, as the getter in AddStored does.
    const vcl::TPropValue* Find(const vcl::TPersistent* obj, const std::string& name) const {
        auto it = FValues.find(obj);
        if (it == FValues.end()) return nullptr;
        auto v = it->second.find(name);
        return v == it->second.end() ? nullptr : &v->second;
    }
    // Only the first setting stored for an object sets up the free notification. Later settings
    // just add to or overwrite the object's map.
    void Put(vcl::TPersistent& obj, const std::string& name, const vcl::TPropValue& value) {
        auto it = FValues.find(&obj);
        if (it == FValues.end()) {
            // Only components can report their removal. Any other persistent object keeps its
            // entry.
            if (auto* c = vcl::As<vcl::TComponent>(&obj)) c->FreeNotification(this);
            it = FValues.emplace(&obj, std::map<std::string, vcl::TPropValue>()).first;
        }
        it->second[name] = value;
    }
    void Notification(vcl::TComponent* c, vcl::TOperation op) override {
        vcl::TComponent::Notification(c, op);
        // Drops every setting of the removed component in one step. An operation other than
        // removal leaves the store unchanged.
        if (op == vcl::TOperation::opRemove) FValues.erase(c);
    }

private:
    // Keyed by object address, with an ordered map per object from upper-cased setting name to
    // value.
    std::unordered_map<const vcl::TPersistent*, std::map<std::string, vcl::TPropValue>> FValues;
};

using vcl::TPropKind;

// The table of standard settings and the class library's defaults for them. Default is the enum
// index, the set mask, the integer, or 0 or 1 for a boolean. A class can override any row through
// PublishStandard's own list.
const std::vector<TStoredSetting>& CommonSettings() {
    static const std::vector<TStoredSetting> list = {
        {"BiDiMode",
         TPropKind::Enum,
         {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"},
         0},
        {"DragKind", TPropKind::Enum, {"dkDrag", "dkDock"}, 0},
        {"DragMode", TPropKind::Enum, {"dmManual", "dmAutomatic"}, 0},
        {"DragCursor", TPropKind::Cursor, {}, -12},  // crDrag
        {"ImeMode",
         TPropKind::Enum,
         {"imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha", "imHira",
          "imSKata", "imKata", "imChinese", "imSHanguel", "imHanguel"},
         3},
        {"ImeName", TPropKind::String, {}, 0},
        {"HelpContext", TPropKind::Integer, {}, 0},
        {"Ctl3D", TPropKind::Boolean, {}, 1},
        {"ParentCtl3D", TPropKind::Boolean, {}, 1},
        {"ParentShowHint", TPropKind::Boolean, {}, 1},
        {"ParentBiDiMode", TPropKind::Boolean, {}, 1},
        {"ParentBackground", TPropKind::Boolean, {}, 1},
        {"UseDockManager", TPropKind::Boolean, {}, 0},
        {"DockSite", TPropKind::Boolean, {}, 0},
        {"AutoSize", TPropKind::Boolean, {}, 0},
        {"FullRepaint", TPropKind::Boolean, {}, 1},
        {"Locked", TPropKind::Boolean, {}, 0},
        {"OwnerDraw", TPropKind::Boolean, {}, 0},
        {"HotTrack", TPropKind::Boolean, {}, 0},
        {"MultiLine", TPropKind::Boolean, {}, 0},
        {"RaggedRight", TPropKind::Boolean, {}, 0},
        {"ScrollOpposite", TPropKind::Boolean, {}, 0},
        {"TabHeight", TPropKind::Integer, {}, 0},
        {"TabWidth", TPropKind::Integer, {}, 0},
        {"TabPosition", TPropKind::Enum, {"tpTop", "tpBottom", "tpLeft", "tpRight"}, 0},
        {"FullDrag", TPropKind::Boolean, {}, 1},
        {"DragReorder", TPropKind::Boolean, {}, 0},
        {"AutoComplete", TPropKind::Boolean, {}, 1},
        {"ExtendedSelect", TPropKind::Boolean, {}, 1},
        {"IntegralHeight", TPropKind::Boolean, {}, 0},
        {"ScrollWidth", TPropKind::Integer, {}, 0},
        {"ItemHeight", TPropKind::Integer, {}, 16},
        {"Columns", TPropKind::Integer, {}, 0},
        {"BevelKind", TPropKind::Enum, {"bkNone", "bkTile", "bkSoft", "bkFlat"}, 0},
        {"BevelEdges", TPropKind::Set, {"beLeft", "beTop", "beRight", "beBottom"}, 15},
        {"BevelInner", TPropKind::Enum, BevelNames(), 0},
        {"BevelOuter", TPropKind::Enum, BevelNames(), 2},
        {"BevelWidth", TPropKind::Integer, {}, 1},
        {"BorderWidth", TPropKind::Integer, {}, 0},
        {"BorderStyle", TPropKind::Enum, BorderStyleNames(), 0},
        {"Alignment", TPropKind::Enum, AlignmentNames(), 2},
    };
    return list;
}

// The Default field turns into a value of the setting's own kind. For example, Ctl3D with 1 gives
// true, ItemHeight with 16 gives the integer 16, and a String setting gives an empty string
// whatever its Default is.
vcl::TPropValue DefaultValue(const TStoredSetting& s) {
    switch (s.Kind) {
        case TPropKind::Boolean:
            return s.Default != 0;
        case TPropKind::String:
            return std::string();
        default:
            return s.Default;
    }
}

// Publishes one stored setting. The getter and setter capture the upper-cased key and the default
// by value, so they do not depend on the TStoredSetting outliving this call.
void AddStored(vcl::TClassInfo& cls, const TStoredSetting& s) {
    vcl::TPropInfo p;
    p.Name = s.Name;
    p.Kind = s.Kind;
    p.EnumNames = s.Names;
    // Upper-casing the key makes "Ctl3d" and "CTL3D" share one stored value.
    std::string key = vcl::UpperCase(s.Name);
    vcl::TPropValue def = DefaultValue(s);
    // An unset setting reads as the default. This getter never writes to the store.
    p.Get = [key, def](vcl::TPersistent& o) {
        const vcl::TPropValue* v = TSettingStore::Instance().Find(&o, key);
        return v ? *v : def;
    };
    p.Set = [key, def](vcl::TPersistent& o, const vcl::TPropValue& v) {
        // Kept in the kind of the default.
        vcl::TPropValue value;
        // The kind of the default decides the conversion. For example, writing the integer 0 to
        // Ctl3D stores false, and writing true to an Enum setting stores the integer that
        // PropAsInt gives for it.
        if (std::holds_alternative<bool>(def))
            value = vcl::PropAsBool(v);
        else if (std::holds_alternative<std::string>(def))
            value = vcl::PropAsString(v);
        else
            value = vcl::PropAsInt(v);
        TSettingStore::Instance().Put(o, key, value);
    };
    cls.AddProp(std::move(p));
}

}  // namespace

// Publishes each standard name from a space-separated list.
void PublishStandard(vcl::TClassInfo& cls, const std::string& names,
                     std::initializer_list<TStoredSetting> own) {
    size_t i = 0;
    // Splits on single spaces. "Parent  Ctl3d" gives "Parent", an empty name that is skipped, then
    // "Ctl3d". A trailing space ends the loop without adding a name.
    while (i < names.size()) {
        size_t j = names.find(' ', i);
        if (j == std::string::npos) j = names.size();
        std::string name = names.substr(i, j - i);
        i = j + 1;
        // A name the class or an ancestor already publishes is left alone, so a class's own
        // property always wins over the standard one.
        if (name.empty() || cls.FindProp(name)) continue;
        // Parent is handled live: the setter reparents only when the value holds an object. A
        // value that names a non-container object passes the result of As, which can be null.
        if (vcl::SameText(name, "Parent")) {
            vcl::TPropInfo p;
            p.Name = "Parent";
            p.Kind = TPropKind::Object;
            p.Get = [](vcl::TPersistent& o) -> vcl::TPropValue {
                auto* c = vcl::As<TControl>(&o);
                return static_cast<vcl::TPersistent*>(c ? c->Parent() : nullptr);
            };
            p.Set = [](vcl::TPersistent& o, const vcl::TPropValue& v) {
                auto* c = vcl::As<TControl>(&o);
                auto* const* obj = std::get_if<vcl::TPersistent*>(&v);
                if (c && obj) c->SetParent(vcl::As<TWinControl>(*obj));
            };
            cls.AddProp(std::move(p));
            continue;
        }
        // Constraints is published read-only, with no setter, and reads the control's own
        // constraints object.
        if (vcl::SameText(name, "Constraints")) {
            vcl::TPropInfo p;
            p.Name = name;
            p.Kind = TPropKind::Object;
            p.Get = [](vcl::TPersistent& o) -> vcl::TPropValue {
                auto* c = vcl::As<TControl>(&o);
                return static_cast<vcl::TPersistent*>(c ? c->Constraints() : nullptr);
            };
            cls.AddProp(std::move(p));
            continue;
        }
        if (vcl::SameText(name, "ImeMode")) {
            vcl::TPropInfo p;
            p.Name = name;
            p.Kind = TPropKind::Enum;
            p.EnumNames = {"imDisable", "imClose",   "imOpen",     "imDontCare",
                           "imSAlpha",  "imAlpha",   "imHira",     "imSKata",
                           "imKata",    "imChinese", "imSHanguel", "imHanguel"};
            p.Get = [](vcl::TPersistent& o) -> vcl::TPropValue {
                auto* c = vcl::As<TControl>(&o);
                // Without a control behind the object, ImeMode reads 3, the same index as the
                // common table's default for it.
                return static_cast<int64_t>(c ? c->ImeMode() : 3);
            };
            p.Set = [](vcl::TPersistent& o, const vcl::TPropValue& v) {
                if (auto* c = vcl::As<TControl>(&o))
                    c->SetImeMode(static_cast<int>(vcl::PropAsInt(v)));
            };
            cls.AddProp(std::move(p));
            continue;
        }
        if (vcl::SameText(name, "ImeName")) {
            vcl::TPropInfo p;
            p.Name = name;
            p.Kind = TPropKind::String;
            p.Get = [](vcl::TPersistent& o) -> vcl::TPropValue {
                auto* c = vcl::As<TControl>(&o);
                return c ? c->ImeName() : std::string();
            };
            p.Set = [](vcl::TPersistent& o, const vcl::TPropValue& v) {
                if (auto* c = vcl::As<TControl>(&o)) c->SetImeName(vcl::PropAsString(v));
            };
            cls.AddProp(std::move(p));
            continue;
        }
        // Setting Action to a value that holds no object, or an object that is not an action,
        // clears the control's action.
        if (vcl::SameText(name, "Action")) {
            vcl::TPropInfo p;
            p.Name = name;
            p.Kind = TPropKind::Object;
            p.Get = [](vcl::TPersistent& o) -> vcl::TPropValue {
                auto* c = vcl::As<TControl>(&o);
                return static_cast<vcl::TPersistent*>(c ? c->Action() : nullptr);
            };
            p.Set = [](vcl::TPersistent& o, const vcl::TPropValue& v) {
                auto* c = vcl::As<TControl>(&o);
                auto* const* obj = std::get_if<vcl::TPersistent*>(&v);
                if (c) c->SetAction(obj ? vcl::As<vcl::TAction>(*obj) : nullptr);
            };
            cls.AddProp(std::move(p));
            continue;
        }
        // Images always reads as no object and has no setter.
        if (vcl::SameText(name, "Images")) {
            vcl::TPropInfo p;
            p.Name = name;
            p.Kind = TPropKind::Object;
            p.Get = [](vcl::TPersistent&) -> vcl::TPropValue {
                return static_cast<vcl::TPersistent*>(nullptr);
            };
            cls.AddProp(std::move(p));
            continue;
        }
        // The class's own list is searched first, and the last match in it wins. The common table
        // is searched only when the own list has no row for the name.
        const TStoredSetting* found = nullptr;
        for (const TStoredSetting& s : own)
            if (vcl::SameText(s.Name, name)) found = &s;
        if (!found)
            for (const TStoredSetting& s : CommonSettings())
                if (vcl::SameText(s.Name, name)) found = &s;
        if (found) {
            // A copy of the row is renamed to the class's spelling, so the published property
            // keeps the spelling the class uses while the lookup stays case-insensitive.
            TStoredSetting s = *found;
            std::string spelled = name;  // as the class spells it ("Ctl3d")
            s.Name = spelled.c_str();
            AddStored(cls, s);
        }
    }
}

}  // namespace e3
