// Component names and property paths: how the client resolves "<Component>" names and walks
// paths such as "Font.Size" or "Columns[3].Width", converting values from and to text.
#pragma once

#include <string>

#include "g3Stream.h"
#include "vclClasses.h"

namespace e3 {

using TComponent = vcl::TComponent;
using TPersistent = vcl::TPersistent;

// Position (0-based) of the first "." or "[", std::string::npos when neither occurs.
size_t FirstPathSeparator(const std::string& path);
// The text between the first "[" and the first "]".
std::string BracketIndexText(const std::string& segment);

TComponent* FindComponentByName(TComponent* root, const std::string& name);
TComponent* FindClientComponent(TComponent* root, const std::string& name);

// Sets the value (text) along the path. A value the property cannot take is logged to the
// remote-call log and skipped; other failures raise.
void SetPropertyPath(TPersistent* obj, const std::string& path, const std::string& className,
                     const std::string& value);
// Reads the value along the path as text; empty when nothing was read.
std::string GetPropertyPath(const std::string& className, const std::string& path,
                            TPersistent* obj);
void WritePropertyValue(const std::string& className, const std::string& path, TPersistent* obj,
                        g3::TMemoryTextStream& stream);

// Removes a component from the client's lists and frees it (later, when one of our events is
// still on the stack).
void FreeClientComponent(TComponent* c);

// The log line of a value that could not be set.
std::string CannotSetValueLine(const std::string& value, const std::string& path, TPersistent* obj);

}  // namespace e3
