// Conventions shared by every control of the control library: the translatable-property
// answer, the enabled state that separates a control's own wish from what its container
// imposes, the read-only lock that containers pass down, the mandatory-field mark, and the
// registration of the control classes by name.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "vclControls.h"
#include "vclForms.h"

namespace e3 {

using TClassInfo = vcl::TClassInfo;
using TComponent = vcl::TComponent;
using TControl = vcl::TControl;
using TWinControl = vcl::TWinControl;

// Implemented by every control kind that answers which of its properties hold translatable text.
// The answer comes from the class table (RegisterControlClass): the list registered for the
// object's class, or for its nearest registered ancestor.
class Ie3Translatable {
public:
    virtual ~Ie3Translatable() = default;
    virtual bool PropertyIsTranslatable(const std::string& propertyName) const;
    virtual const TClassInfo& PublishedClass() const = 0;
};

// Objects whose items a property path can index ("Items[2].Caption" on a navigation bar).
class IIndexedItems {
public:
    virtual ~IIndexedItems() = default;
    virtual vcl::TPersistent* IndexedItem(int index) = 0;
};

// Combo boxes whose "Text" selects an item instead of setting free text.
class ITextSelector {
public:
    virtual ~ITextSelector() = default;
    virtual bool SelectsByText() const = 0;
    virtual void SelectText(const std::string& text) = 0;
};

// Controls that take pages by name from text forms (notebooks).
class IPagedControl {
public:
    virtual ~IPagedControl() = default;
    virtual void AddPage(const std::string& pageName) = 0;
};

// Menus and menu items that take a created menu item as a child.
class IMenuItemHost {
public:
    virtual ~IMenuItemHost() = default;
    virtual void AddMenuItem(vcl::TComponent* item) = 0;
};

// Menus and menu items as the client form's Edit-menu takeover walks them: the direct child
// items in order. A menu item publishes "OnClick" (TNotifyEvent), "Visible" and "Enabled".
class IMenuItemList {
public:
    virtual ~IMenuItemList() = default;
    virtual int MenuItemCount() const = 0;
    virtual vcl::TComponent* MenuItemAt(int index) const = 0;
};

// A collection editor that takes Insert, numpad plus and Delete from its form (it presses
// its "New" or "Delete" button); the form hands the key over after the current event.
class ICollectionKeyTarget {
public:
    virtual ~ICollectionKeyTarget() = default;
    virtual void CollectionKey(uint16_t key, vcl::TShiftState shift) = 0;
};

// A control that may refuse to let the focus or a command leave it while its value is invalid
// (the date edit): it shows its message, takes the focus and answers false.
class IValidatingControl {
public:
    virtual ~IValidatingControl() = default;
    virtual bool ValidateBeforeLeave() = 0;
};

// Plain substring test of the upper-cased name in the kind's list ("CAPTION HINT").
bool NameInList(const std::string& propertyName, const char* list);
// Whole-name test against a blank-framed list (" TEXT HINT ").
bool NameInFramedList(const std::string& propertyName, const char* framedList);

// The answer for any component: its own when it implements Ie3Translatable, "CAPTION HINT"
// for menu items, false otherwise.
bool IsTranslatableProperty(TComponent* c, const std::string& propertyName);

// A caption as it is shown: "&x" underlines x and the mark is not drawn, "&&" is one "&".
std::string WithoutAccel(const std::string& caption);

// True when the parent publishes a Boolean "Enabling" that reads true.
bool ParentIsPassing(const TControl& c);
// True when the parent publishes "Enabling" at all.
bool ParentPublishesEnabling(const TControl& c);

// The enabled rule of an enabled-aware control. `wish` is its EnabledWish; `lockBlocks`
// marks kinds whose LockedEdit also holds enabling back. `apply` sets the effective state.
void ApplyEnabledRule(TControl& c, bool v, bool& wish, bool lockBlocks, bool locked,
                      const std::function<void(bool)>& apply);

// Sets a Boolean published property by name on every direct child that publishes it.
void PassToChildren(TWinControl& parent, const char* propName, bool value,
                    const std::function<bool(TControl*)>& skip = {});

// Registers every control class of the library by name and fills the class table below. Called
// once at start by whoever builds controls (the client's registration calls it); a second call
// does nothing.
void RegisterControlClasses();

// One row of the class table: what the server side's translation must know of a class that a
// text form may name, without the class itself.
struct TTranslatableClass {
    std::string Name;    // as text forms name it ("Te3_Label")
    std::string Parent;  // "" for a root class
    // True when the class answers the translatable-property question from its own list (the
    // controls); false for a class that answers as its nearest ancestor that does (menu items,
    // the class library's ancestors).
    bool Answers = false;
    // The upper-case text in which an upper-cased property name is sought ("CAPTION HINT");
    // a blank-framed list (" TEXT HINT ") matches whole names only; "" = nothing translatable.
    std::string Properties;
    bool FormOrFrame = false;  // window and frame classes (descendants inherit the mark)
};

// Adds a class to the class registry and to the class table with its translatable properties:
// the one place where a class's list is declared. Registering a name again replaces its row.
void RegisterControlClass(const TClassInfo& cls, const std::string& translatableList,
                          bool formOrFrame = false);
// Adds a name to the class table only (an ancestor known by name, a name text forms use for
// another class): it answers as its nearest ancestor that has a list.
void RegisterPlainClass(const std::string& className, const std::string& parentClassName,
                        bool formOrFrame = false);
// The class table in registration order: the client hands it to the engine at start.
std::vector<TTranslatableClass> TranslatableClasses();
// The answer of the class table for a property of `cls`: the list of `cls` or of its nearest
// ancestor with a list; false when none has one.
bool ClassPropertyIsTranslatable(const TClassInfo& cls, const std::string& propertyName);

// The three properties of the mandatory-field mark and the disabled colour, kept by the kinds
// that publish them.
struct TMandatoryMark {
    bool Show = false;
    int Width = 5;
    int Height = 5;
    vcl::TColor Color = vcl::clRed;
};

// Paints the mandatory mark of `owner` on `surface` as the triangle `points` (x0 y0 x1 y1 x2 y2),
// grey while the owner is disabled; nothing when the mark is off or the owner has no parent.
void PaintMandatoryMark(QWidget& surface, const TMandatoryMark& mark, const vcl::TControl& owner,
                        const std::array<int, 6>& points);

// Publishes the mandatory mark's settings (MnShow, MnWidth, MnHeight, MnColor) of a class whose
// Mark() is a TMandatoryMark; a change repaints the control.
template <class C>
vcl::TPropBuilder<C>& PublishMandatoryMark(vcl::TPropBuilder<C>& b) {
    return b
        .Bool(
            "MnShow", [](C& x) { return x.Mark().Show; },
            [](C& x, bool v) {
                x.Mark().Show = v;
                x.Repaint();
            })
        .Int(
            "MnWidth", [](C& x) { return x.Mark().Width; },
            [](C& x, int64_t v) {
                x.Mark().Width = static_cast<int>(v);
                x.Repaint();
            })
        .Int(
            "MnHeight", [](C& x) { return x.Mark().Height; },
            [](C& x, int64_t v) {
                x.Mark().Height = static_cast<int>(v);
                x.Repaint();
            })
        .Color(
            "MnColor", [](C& x) { return x.Mark().Color; },
            [](C& x, int64_t v) {
                x.Mark().Color = static_cast<vcl::TColor>(v);
                x.Repaint();
            });
}

// The PNG bytes of a bitmap held in the library ("ASC", "DESC", "RIGHT", "NEW", "DELETE";
// name compared without regard to case); empty for any other name.
std::string_view LibraryImagePng(const std::string& name);
// The names of the bitmaps held in the library.
std::vector<std::string> LibraryImageNames();

// Splits a pseudo-property value at "<|>" (0-based; a missing argument reads empty, a negative
// index reads the first).
std::string PseudoArg(const std::string& value, int index);
// The argument as an integer (decimal or hexadecimal); raises vcl::EConvertError when it is none.
int PseudoIntArg(const std::string& value, int index);

}  // namespace e3
