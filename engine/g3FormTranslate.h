// Translation of the forms sent to the client: every property that the control class declares
// translatable gets the text of the session's language, looked up under the key made of the
// component path and the property name ("FormMain.pnlTop.btnOk.Caption"). Translated forms are
// cached per target language, source language and form name.
#pragma once

#include <functional>
#include <string>

namespace g3 {

// A text form translated from `sourceLanguage` into `language`; `cacheName` names it in the
// cache (the form's path or resource name). Raises for a form that cannot be read or a class
// that nobody registered (g3TranslatableRegistry.h).
std::string TranslateTextFormFor(int language, int sourceLanguage, const std::string& formText,
                                 const std::string& cacheName);

// Walks a text form: every property value goes to `visit` (class name as written in the form,
// property name, key "<path>.<object>.<property>", value) and its answer is written back;
// `isFormClass` tells which classes start a new form path. Answers the rewritten form; raises
// for a form cut short inside an object.
using TFormPropertyVisitor =
    std::function<std::string(const std::string& className, const std::string& property,
                              const std::string& key, const std::string& value)>;
std::string WalkTextForm(const std::string& formText, const TFormPropertyVisitor& visit,
                         const std::function<bool(const std::string&)>& isFormClass);

// The item keys of a combo box's item list: for each item, key + "." + n + "_" with the item's
// text (after its code).
void ForEachItemKey(
    const std::string& key, const std::string& value,
    const std::function<void(const std::string& itemKey, const std::string& text)>& visit);

// A combo box's item list (items separated by CR LF, each possibly starting with a code ended by
// "<|>"): each item text is looked up under key + "." + item number + "_".
std::string TranslateItemsString(int language, int sourceLanguage, const std::string& key,
                                 const std::string& value);

// An XML form translated the same way (classes of elements from "ui-classes.xml" in
// `configDir`); any failure answers the text unchanged.
std::string TranslateXMLFormFor(int language, int sourceLanguage, const std::string& xmlText,
                                const std::string& cacheName, const std::string& configDir);

// Cache maintenance (tests, language reloads).
void ClearFormCaches();
int TextFormCacheCount();
int XMLFormCacheCount();
// Forgets the element-to-class map read from "ui-classes.xml".
void ClearXMLClassMap();

}  // namespace g3
