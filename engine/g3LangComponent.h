// Component translation: which published text properties of which component classes carry
// user-visible text (a process-wide registry, filled at start), and the translation of a
// component's properties between two languages through the translation component.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "g3LangModel.h"

namespace g3 {

// A component as component translation sees it.
class ITranslatableComponent : public ILangComponent {
public:
    enum class TPropertyKind { Text, Strings, Other };
    struct TPropertyInfo {
        std::string Name;
        TPropertyKind Kind = TPropertyKind::Other;
        bool Readable = true;
        bool Writable = true;
    };
    // Its own class name first, then each ancestor's.
    virtual std::vector<std::string> ClassChain() const = 0;
    virtual ITranslatableComponent* Owner() const = 0;
    virtual std::vector<ITranslatableComponent*> OwnedComponents() const = 0;
    // Published properties in the order of the class's type information.
    virtual std::vector<TPropertyInfo> PublishedProperties() const = 0;
    virtual std::string GetText(const std::string& property) const = 0;
    virtual void SetText(const std::string& property, const std::string& value) = 0;
    // A string-list property; nullptr-like failure: raise ELangException "Property is not
    // TStrings".
    virtual std::vector<std::string> GetStrings(const std::string& property) const = 0;
    virtual void SetStringAt(const std::string& property, int index, const std::string& value) = 0;
};

struct TRegObj {
    std::string ClassName;
    std::vector<std::string> Properties;  // compared without regard to case
};

// The registry: entries in look-up order, each under its class name in upper case.
class TRegStringList {
public:
    // `classChain` is the class's own name followed by its ancestors'.
    void RegisterClassProperties(const std::vector<std::string>& classChain,
                                 const std::vector<std::string>& names);
    // The first entry whose class the object's class is or descends from; -1 when none.
    int FindRegistryEntry(const std::vector<std::string>& classChain) const;
    int Count() const { return static_cast<int>(fEntries.size()); }
    const std::string& Name(int i) const { return fEntries.at(static_cast<std::size_t>(i)).first; }
    const TRegObj& Entry(int i) const { return fEntries.at(static_cast<std::size_t>(i)).second; }
    void Clear() { fEntries.clear(); }

private:
    std::vector<std::pair<std::string, TRegObj>> fEntries;
};

// The process-wide registry (filled with RegisterTranslatableClasses on first use).
TRegStringList& ComponentRegistry();
// The standard registrations of the class library's controls.
void RegisterTranslatableClasses(TRegStringList& registry);

}  // namespace g3
