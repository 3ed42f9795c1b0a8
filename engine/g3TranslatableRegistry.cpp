/*
 * Keeps a process-wide, mutex-guarded table of class entries keyed case-insensitively by name.
 * Each entry holds the parent name, whether the class answers the translatable question itself,
 * the upper-cased property text and a form-or-frame mark. The register functions fill an entry,
 * and Put inserts it or replaces one of the same name. The queries walk the parent chain through
 * WalkChain under the same lock. IsTranslatable answers from the nearest answering entry of the
 * chain, falling back to a fixed rule for menu items.
 */
#include "g3TranslatableRegistry.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "g3LangUtil.h"

namespace g3 {

EClassNotFound::EClassNotFound(const std::string& className)
    : EEngineError("Class " + className + " not found"), fClassName(className) {}

namespace {

struct ClassEntry {
    std::string Name;
    std::string Parent;
    bool Answers = false;  // answers the translatable-property question itself
    std::string Properties;
    bool FormOrFrame = false;
    // Number of the first registration of this name; it lets RegisteredClassNames restore
    // registration order.
    std::size_t Order = 0;
};

struct Registry {
    std::mutex Lock;
    std::map<std::string, ClassEntry, lang::CaseInsensitiveLess> Classes;
    std::size_t NextOrder = 0;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

void Put(ClassEntry e) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.Lock);
    // A re-registered name keeps its first Order. Erasing before emplacing also replaces the
    // stored key, so registering "tlabel" after "TLabel" leaves the new spelling.
    auto it = r.Classes.find(e.Name);
    if (it != r.Classes.end()) {
        e.Order = it->second.Order;
        r.Classes.erase(it);
    } else {
        e.Order = r.NextOrder++;
    }
    std::string key = e.Name;
    r.Classes.emplace(key, std::move(e));
}

// Walks the chain from `className` upwards; `visit` returns true to stop. Cycles and very long
// chains end the walk.
template <class F>
void WalkChain(Registry& r, const std::string& className, F visit) {
    std::string name = className;
    // The depth cap of 256 ends cycles such as A→B→A. Each step visits the registered spelling of
    // the name.
    for (int depth = 0; depth < 256 && !name.empty(); ++depth) {
        auto it = r.Classes.find(name);
        if (it == r.Classes.end()) {
            // A name missing from the table is still visited once, with a null entry, and ends the
            // walk. With A registered under parent B and B unregistered, the visits are A, then B
            // with null.
            visit(name, nullptr);
            return;
        }
        if (visit(it->second.Name, &it->second)) return;
        name = it->second.Parent;
    }
}

}  // namespace

void RegisterTranslatableClass(const std::string& className, const std::string& parentClassName,
                               const std::string& translatableProperties, bool isFormOrFrame) {
    ClassEntry e;
    e.Name = className;
    e.Parent = parentClassName;
    e.Answers = true;
    e.Properties = lang::Upper(translatableProperties);
    e.FormOrFrame = isFormOrFrame;
    Put(std::move(e));
}

void RegisterPlainClass(const std::string& className, const std::string& parentClassName,
                        bool isFormOrFrame) {
    ClassEntry e;
    e.Name = className;
    e.Parent = parentClassName;
    e.FormOrFrame = isFormOrFrame;
    Put(std::move(e));
}

bool IsClassRegistered(const std::string& className) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.Lock);
    return r.Classes.count(className) != 0;
}

bool InheritsFromClassName(const std::string& className, const std::string& ancestorName) {
    if (className.empty()) return false;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.Lock);
    bool found = false;
    // The class itself counts as its own ancestor. Each step compares case-sensitively against the
    // registered spelling.
    WalkChain(r, className, [&](const std::string& name, const ClassEntry*) {
        if (name == ancestorName) found = true;
        return found;
    });
    return found;
}

bool IsFormOrFrameClass(const std::string& className) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.Lock);
    if (r.Classes.count(className) == 0) return false;
    bool found = false;
    WalkChain(r, className, [&](const std::string& name, const ClassEntry* e) {
        // The two fixed names match even when that ancestor is itself unregistered, because the
        // null visit still passes its name.
        if ((e && e->FormOrFrame) || name == "TCustomForm" || name == "TCustomFrame") found = true;
        return found;
    });
    return found;
}

bool IsTranslatable(const std::string& className, const std::string& propertyName) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.Lock);
    auto it = r.Classes.find(className);
    if (it == r.Classes.end()) throw EClassNotFound(className);
    const std::string prop = lang::Upper(propertyName);
    // A class answers through the nearest class of its chain that answers the question itself
    // (a descendant inherits the answer); otherwise only menu items have translatable texts.
    const ClassEntry* answering = nullptr;
    bool menuItem = false;
    // The walk starts from the stored spelling and stops at the first answering entry. The
    // menu-item flag only counts entries below it, and it is used only when no entry answers.
    WalkChain(r, it->second.Name, [&](const std::string& name, const ClassEntry* e) {
        if (e && e->Answers) {
            answering = e;
            return true;
        }
        if (name == "TMenuItem") menuItem = true;
        return false;
    });
    if (answering) {
        if (prop.empty()) return false;
        // A blank-framed list (" TEXT HINT ") matches whole names only.
        const std::string& list = answering->Properties;
        // In a blank-framed list only whole names match: " CAPTION HINT " finds "CAPTION" but not
        // "CAP". An unframed "CAPTION HINT" finds "CAP" as a substring.
        if (!list.empty() && list.front() == ' ')
            return list.find(" " + prop + " ") != std::string::npos;
        return list.find(prop) != std::string::npos;
    }
    // The fallback is a substring test as well, so "CAPTION", "HINT" and parts of them answer
    // true; an empty property answers false.
    return menuItem && !prop.empty() && std::string("CAPTION HINT").find(prop) != std::string::npos;
}

std::vector<std::string> RegisteredClassNames() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.Lock);
    std::vector<std::pair<std::size_t, std::string>> v;
    for (auto& [k, e] : r.Classes) v.emplace_back(e.Order, e.Name);
    // The map is ordered case-insensitively by name, so the pairs are sorted by Order to give
    // registration order.
    std::sort(v.begin(), v.end());
    std::vector<std::string> out;
    for (auto& p : v) out.push_back(p.second);
    return out;
}

void ClearTranslatableRegistry() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.Lock);
    r.Classes.clear();
    // NextOrder is reset so later registrations number from zero again.
    r.NextOrder = 0;
}

}  // namespace g3
