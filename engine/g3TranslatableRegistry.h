// Which properties of which control classes hold translatable text.
//
// The server half translates text forms before they go to the client; it must know, for a
// class name met in a form, which of its properties carry user-visible text and which class it
// descends from. The engine holds no control classes: the client hands it the control library's
// class table at start (RegisterClientClasses), and the engine only reads it. Without a client
// the table is empty and every class name is unknown. Class names are registered as the text forms
// name them ("Te3_Label") together with their parent class ("Te3Label"), so that ancestry tests by
// name (`InheritsFromClassName`) work without the classes themselves.
#pragma once

#include <string>
#include <vector>

#include "g3Exception.h"

namespace g3 {

// Raised for a class name that nobody registered (the class library's "class not found").
class EClassNotFound : public EEngineError {
public:
    explicit EClassNotFound(const std::string& className);
    const std::string& ClassName() const { return fClassName; }

private:
    std::string fClassName;
};

// A class that answers the translatable-property question itself (the controls of the control
// library): `translatableProperties` is the upper-case text in which an upper-cased property
// name is sought, e.g. "CAPTION HINT" or "CAPTION HINT ITEMSSTRING" ("" = nothing translatable).
// `parentClassName` is empty for a root class. `isFormOrFrame` marks window and frame classes
// (their descendants inherit the mark). Registering a name again replaces its entry.
void RegisterTranslatableClass(const std::string& className, const std::string& parentClassName,
                               const std::string& translatableProperties,
                               bool isFormOrFrame = false);

// A class that does not answer the question itself (a menu item, a non-visual component): it
// answers as its nearest ancestor that does; without such an ancestor only descendants of
// "TMenuItem" have translatable properties ("CAPTION HINT").
void RegisterPlainClass(const std::string& className, const std::string& parentClassName,
                        bool isFormOrFrame = false);

// True when the class was registered (name compared without regard to case).
bool IsClassRegistered(const std::string& className);

// True when `className` or one of its registered ancestors has exactly the name `ancestorName`
// (case-sensitive). An unregistered class has no ancestors: only its own name is compared.
// False for an empty class name.
bool InheritsFromClassName(const std::string& className, const std::string& ancestorName);

// True when the class (or an ancestor) was registered as a form or frame class, or descends from
// "TCustomForm" or "TCustomFrame". Unregistered classes answer false.
bool IsFormOrFrameClass(const std::string& className);

// Whether property `propertyName` of class `className` holds translatable text. Raises
// EClassNotFound for a class nobody registered.
bool IsTranslatable(const std::string& className, const std::string& propertyName);

// The registered class names, in registration order (diagnostics and tests).
std::vector<std::string> RegisteredClassNames();

// Empties the table (tests; module end).
void ClearTranslatableRegistry();

}  // namespace g3
