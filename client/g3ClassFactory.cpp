/*
 * Turns a class name from a text form or a command into a live component. The name is rewritten to
 * its registered spelling, looked up among the control and client classes, and built by that
 * class's factory. A constructor exception gives nullptr, and its message goes to `failure` when
 * given.
 */
#include "g3ClassFactory.h"

#include "e3ClientForm.h"
#include "e3Common.h"

namespace e3 {

std::string MapClassName(const std::string& className) {
    std::string name = className;
    std::string up = vcl::UpperCase(name);
    if (up.size() >= 3 && up.compare(0, 3, "TE3") == 0 && up.compare(0, 4, "TE3_") != 0 &&
        up != "TE3TABSHEET")
        name = "Te3_" + name.substr(3);
    if (vcl::SameText(name, "TMenuItem")) name = "Te3MenuItem";
    return name;
}

vcl::TComponent* CreateComponentByClassName(const std::string& className, vcl::TComponent* owner,
                                            std::string* failure) {
    RegisterControlClasses();
    RegisterClientClasses();
    const vcl::TClassInfo* cls = vcl::FindClass(MapClassName(className));
    if (!cls || !cls->Factory()) return nullptr;  // "Class name %s not found.": nil, nothing shown
    try {
        return cls->Factory()(owner);
    } catch (const std::exception& e) {
        if (failure) *failure = e.what();
    } catch (...) {
        if (failure) *failure = "unknown exception";
    }
    return nullptr;
}

}  // namespace e3
