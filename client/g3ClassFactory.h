// The component factory: builds a component from a class name of a text form or a command.
#pragma once

#include <string>

#include "vclClasses.h"

namespace e3 {

// The new component, or nullptr for an unknown class or a failing constructor; for a failing
// constructor `failure` (when given) receives the exception's message.
vcl::TComponent* CreateComponentByClassName(const std::string& className, vcl::TComponent* owner,
                                            std::string* failure = nullptr);
// The name the factory looks up for a class name ("Te3Edit" -> "Te3_Edit").
std::string MapClassName(const std::string& className);

}  // namespace e3
