// The small class library under the control library: objects with published properties,
// components with owner and name, a class registry by name.
//
// Qt's property system cannot express what text forms and engine replies need
// (case-insensitive names, sub-objects, sets by name, typed event properties,
// pseudo-properties), so every class keeps its own table of published properties here.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "u3Text.h"

namespace vcl {

// ---- errors ---------------------------------------------------------------------------

class EVclError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A text that cannot be converted to a property's type.
class EConvertError : public EVclError {
public:
    using EVclError::EVclError;
};
// A property name that a class does not publish.
class EPropertyError : public EVclError {
public:
    using EVclError::EVclError;
};

// ---- text helpers (ASCII case folding) -------------------------------------------------

// u3's helpers, under the names the class library and its users call them by.
inline std::string LowerCase(std::string_view text) {
    return u3::LowerCase(text);
}
inline bool SameText(std::string_view a, std::string_view b) {
    return u3::SameText(a, b);
}
inline std::string Trim(std::string_view text) {
    return u3::Trim(text);
}
inline std::string UpperCase(std::string_view text) {
    return u3::UpperCase(text);
}
// Integer with optional sign, decimal or hexadecimal ("$1F", "0x1F"), surrounding blanks
// allowed; false when not one. Unlike u3::TryStrToInt64 (decimal only), hex is accepted.
bool TryStrToInt64(const std::string& s, int64_t& out);
int64_t StrToInt64(const std::string& s);  // raises EConvertError

// ---- published properties --------------------------------------------------------------

class TPersistent;
class TComponent;

// A bound event: the typed handler (a std::function of the event kind's signature) and the
// name of that kind ("TNotifyEvent", "TKeyEvent" ...). An empty method is "not bound".
struct TMethod {
    std::string Type;
    std::any Fn;
    const void* Tag =
        nullptr;  // identifies the handler's origin, compared by owners that swap handlers
    explicit operator bool() const { return Fn.has_value(); }
};

enum class TPropKind {
    Integer,
    Int64,
    Boolean,
    Char,
    Enum,
    Set,
    Float,
    String,
    Color,
    Object,
    Event,
    Cursor,   // an integer that text also gives by the cursor's identifier ("crHandPoint")
    WideChar  // a character that text gives by its code or as itself, and that reads as itself
};

using TPropValue =
    std::variant<std::monostate, int64_t, bool, double, std::string, TPersistent*, TMethod>;

struct TPropInfo {
    std::string Name;
    TPropKind Kind = TPropKind::String;
    std::vector<std::string> EnumNames;           // Enum: ordinal -> name; Set: bit -> member name
    std::string EventType;                        // Event: the kind's name
    std::function<TPropValue(TPersistent&)> Get;  // empty: write-only
    std::function<void(TPersistent&, const TPropValue&)> Set;  // empty: read-only
    bool HasGetter() const { return static_cast<bool>(Get); }
    bool HasSetter() const { return static_cast<bool>(Set); }
};

// Run-time class information: name, parent class, published properties, factory.
class TClassInfo {
public:
    using TFactory = std::function<TComponent*(TComponent* owner)>;

    TClassInfo(std::string name, const TClassInfo* parent, TFactory factory = {});
    const std::string& Name() const { return FName; }
    const TClassInfo* Parent() const { return FParent; }
    const TFactory& Factory() const { return FFactory; }
    void SetFactory(TFactory f) { FFactory = std::move(f); }

    // Adds (or replaces, by name) a property of this class.
    TPropInfo& AddProp(TPropInfo info);
    // Looks a property up in this class and its ancestors, case-insensitively.
    const TPropInfo* FindProp(const std::string& name) const;
    // Every published property, ancestors first.
    std::vector<const TPropInfo*> AllProps() const;
    bool InheritsFrom(const TClassInfo& other) const;
    bool InheritsFrom(const std::string& className) const;

private:
    std::string FName;
    const TClassInfo* FParent;
    TFactory FFactory;
    std::vector<std::unique_ptr<TPropInfo>> FProps;
    std::unordered_map<std::string, const TPropInfo*> FIndex;  // upper-cased own names
};

// Declares the static class information of a class and its virtual accessor.
#define VCL_CLASS(Cls)                                    \
public:                                                   \
    static ::vcl::TClassInfo& StaticClass();              \
    const ::vcl::TClassInfo& ClassType() const override { \
        return StaticClass();                             \
    }

class TPersistent {
public:
    virtual ~TPersistent() = default;
    static TClassInfo& StaticClass();
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    const std::string& ClassName() const { return ClassType().Name(); }
    bool InheritsFrom(const TClassInfo& c) const { return ClassType().InheritsFrom(c); }
    template <class T>
    bool Is() const {
        return ClassType().InheritsFrom(T::StaticClass());
    }
};

template <class T>
T* As(TPersistent* p) {
    return p && p->Is<T>() ? static_cast<T*>(p) : nullptr;
}

// Process-wide class registry by name (case-insensitive).
void RegisterClass(const TClassInfo& cls);
void UnRegisterClass(const TClassInfo& cls);
const TClassInfo* FindClass(const std::string& name);
// Every registered class, sorted by name.
std::vector<const TClassInfo*> RegisteredClasses();

// Text conversion of property values, as text forms and replies write them.
std::string PropValueToText(const TPropInfo& p, const TPropValue& v);
// Converts the text for the property; raises EConvertError when it cannot.
TPropValue TextToPropValue(const TPropInfo& p, const std::string& text);
// The code of the first character of a UTF-8 text (a byte that starts no valid sequence counts
// for itself); 0 for the empty text.
int64_t FirstCharCode(const std::string& text);

// The class library's cursor identifiers ("crDefault" 0, "crArrow" -2 ... "crSizeAll" -22):
// the number of an identifier (compared without case; false for an unknown one) and the
// identifier of a number (empty for a number that has none).
bool IdentToCursor(const std::string& ident, int64_t& cursor);
std::string CursorToIdent(int64_t cursor);

// Convenience access by name on an object (raises EPropertyError for an unknown name).
const TPropInfo* GetPropInfo(const TPersistent& obj, const std::string& name);
TPropValue GetPropValue(TPersistent& obj, const std::string& name);
void SetPropValue(TPersistent& obj, const std::string& name, const TPropValue& v);
std::string GetPropText(TPersistent& obj, const std::string& name);
void SetPropText(TPersistent& obj, const std::string& name, const std::string& text);

// Value helpers: conversions that raise EConvertError on a wrong alternative.
int64_t PropAsInt(const TPropValue& v);
bool PropAsBool(const TPropValue& v);
double PropAsFloat(const TPropValue& v);
std::string PropAsString(const TPropValue& v);
TPersistent* PropAsObject(const TPropValue& v);
const TMethod& PropAsMethod(const TPropValue& v);

// Typed property declaration on a class C (derived from TPersistent). A getter or setter is a
// callable taking the object (a lambda) or, where it only forwards, a member-function pointer of C
// or of one of its bases: `&C::WordWrap, &C::SetWordWrap`. A setter's argument converts from the
// kind's value type as in a call (an Enum's int64_t to an int parameter). A read-only or write-only
// property passes nullptr for the missing half.
template <class C>
class TPropBuilder {
public:
    explicit TPropBuilder(TClassInfo& cls) : FCls(cls) {}

    template <class G, class S>
    TPropBuilder& Int(const std::string& name, G get, S set) {
        return Add(name, TPropKind::Integer, {}, Wrap<int64_t>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsInt(v); }));
    }
    template <class G, class S>
    TPropBuilder& Color(const std::string& name, G get, S set) {
        return Add(name, TPropKind::Color, {}, Wrap<int64_t>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsInt(v); }));
    }
    // A cursor: an integer that text sets by number or by identifier.
    template <class G, class S>
    TPropBuilder& Cursor(const std::string& name, G get, S set) {
        return Add(name, TPropKind::Cursor, {}, Wrap<int64_t>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsInt(v); }));
    }
    template <class G, class S>
    TPropBuilder& Bool(const std::string& name, G get, S set) {
        return Add(name, TPropKind::Boolean, {}, Wrap<bool>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsBool(v); }));
    }
    template <class G, class S>
    TPropBuilder& Float(const std::string& name, G get, S set) {
        return Add(name, TPropKind::Float, {}, Wrap<double>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsFloat(v); }));
    }
    template <class G, class S>
    TPropBuilder& Str(const std::string& name, G get, S set) {
        return Add(name, TPropKind::String, {}, Wrap<std::string>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsString(v); }));
    }
    template <class G, class S>
    TPropBuilder& Char(const std::string& name, G get, S set) {
        return Add(name, TPropKind::Char, {}, Wrap<int64_t>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsInt(v); }));
    }
    template <class G, class S>
    TPropBuilder& WideChar(const std::string& name, G get, S set) {
        return Add(name, TPropKind::WideChar, {}, Wrap<int64_t>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsInt(v); }));
    }
    template <class G, class S>
    TPropBuilder& Enum(const std::string& name, std::vector<std::string> names, G get, S set) {
        return Add(name, TPropKind::Enum, std::move(names), Wrap<int64_t>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsInt(v); }));
    }
    template <class G, class S>
    TPropBuilder& Set(const std::string& name, std::vector<std::string> names, G get, S set) {
        return Add(name, TPropKind::Set, std::move(names), Wrap<int64_t>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsInt(v); }));
    }
    template <class G, class S>
    TPropBuilder& Object(const std::string& name, G get, S set) {
        return Add(name, TPropKind::Object, {}, Wrap<TPersistent*>(get),
                   WrapSet(set, [](const TPropValue& v) { return PropAsObject(v); }));
    }
    // An event property kept in the component's event slots (C derives from TComponent).
    TPropBuilder& Ev(const std::string& name, const std::string& eventType) {
        std::string key = UpperCase(name);
        TPropInfo& p = AddRaw(
            name, TPropKind::Event, {},
            [key](TPersistent& o) -> TPropValue { return static_cast<C&>(o).GetEvent(key); },
            [key, eventType](TPersistent& o, const TPropValue& v) {
                static_cast<C&>(o).SetEvent(key, eventType, PropAsMethod(v));
            });
        p.EventType = eventType;
        return *this;
    }
    // An event property; get/set exchange the bound TMethod.
    template <class G, class S>
    TPropBuilder& Event(const std::string& name, const std::string& eventType, G get, S set) {
        TPropInfo& p = AddRaw(name, TPropKind::Event, {}, Wrap<TMethod>(get),
                              WrapSet(set, [](const TPropValue& v) { return PropAsMethod(v); }));
        p.EventType = eventType;
        return *this;
    }

private:
    template <class R, class G>
    static std::function<TPropValue(TPersistent&)> Wrap(G get) {
        if constexpr (std::is_same_v<G, std::nullptr_t>) {
            return {};
        } else {
            return [get](TPersistent& o) -> TPropValue {
                return TPropValue(static_cast<R>(std::invoke(get, static_cast<C&>(o))));
            };
        }
    }
    template <class S, class Conv>
    static std::function<void(TPersistent&, const TPropValue&)> WrapSet(S set, Conv conv) {
        if constexpr (std::is_same_v<S, std::nullptr_t>) {
            return {};
        } else {
            return [set, conv](TPersistent& o, const TPropValue& v) {
                std::invoke(set, static_cast<C&>(o), conv(v));
            };
        }
    }
    TPropInfo& AddRaw(const std::string& name, TPropKind kind, std::vector<std::string> names,
                      std::function<TPropValue(TPersistent&)> get,
                      std::function<void(TPersistent&, const TPropValue&)> set) {
        TPropInfo p;
        p.Name = name;
        p.Kind = kind;
        p.EnumNames = std::move(names);
        p.Get = std::move(get);
        p.Set = std::move(set);
        return FCls.AddProp(std::move(p));
    }
    TPropBuilder& Add(const std::string& name, TPropKind kind, std::vector<std::string> names,
                      std::function<TPropValue(TPersistent&)> get,
                      std::function<void(TPersistent&, const TPropValue&)> set) {
        AddRaw(name, kind, std::move(names), std::move(get), std::move(set));
        return *this;
    }
    TClassInfo& FCls;
};

// ---- components ------------------------------------------------------------------------

enum class TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned { csLoading = 1, csDestroying = 2, csDesigning = 4 };

class TComponent : public TPersistent {
    VCL_CLASS(TComponent)
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return FName; }
    // Renames; raises EVclError when a sibling of the same owner has the name already.
    void SetName(const std::string& name);
    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int i) const { return FComponents.at(static_cast<size_t>(i)); }
    const std::vector<TComponent*>& ComponentList() const { return FComponents; }
    TComponent* FindComponent(const std::string& name) const;
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    int64_t Tag() const { return FTag; }
    void SetTag(int64_t t) { FTag = t; }

    unsigned ComponentState() const { return FState; }
    bool Loading() const { return FState & csLoading; }
    bool Destroying() const { return FState & csDestroying; }
    void SetLoading(bool on) { on ? FState |= csLoading : FState &= ~csLoading; }
    void SetDesigning(bool on) { on ? FState |= csDesigning : FState &= ~csDesigning; }

    // Asks `c` to report this component's destruction through Notification.
    void FreeNotification(TComponent* c);
    void RemoveFreeNotification(TComponent* c);
    virtual void Notification(TComponent* c, TOperation op);
    // Called once the text-form loader has set every property.
    virtual void Loaded() { SetLoading(false); }

    // Event properties are kept by name; an event property's getter and setter use these.
    TMethod GetEvent(const std::string& name) const;
    // Binds (or, with an empty method, unbinds) an event; raises EConvertError when the
    // method's kind differs from `type`.
    void SetEvent(const std::string& name, const std::string& type, const TMethod& m);
    // The bound handler of an event as its typed function, or nullptr.
    template <class F>
    const F* EventHandler(const std::string& upperName) const {
        auto it = FEvents.find(upperName);
        if (it == FEvents.end()) return nullptr;
        return std::any_cast<F>(&it->second.Fn);
    }

protected:
    virtual void DoSetName(const std::string& name) { FName = name; }
    // First stage of destruction, while the object is still whole: derived classes that
    // override it must call the inherited one. Called by the most derived destructor via
    // BeginDestroy(), or by ~TComponent when nothing earlier did.
    virtual void BeforeDestruction();
    void BeginDestroy();

private:
    std::string FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    std::unordered_map<std::string, TMethod> FEvents;  // upper-cased event name -> handler
    int64_t FTag = 0;
    unsigned FState = 0;
    bool FDestroyBegun = false;
};

}  // namespace vcl
