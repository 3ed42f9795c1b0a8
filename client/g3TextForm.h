// Text forms: the loader that builds a window or frame from a text form's lines.
#pragma once

#include <string>
#include <vector>

#include "g3Stream.h"
#include "vclClasses.h"

namespace e3 {

using TComponent = vcl::TComponent;

struct TTabOrderEntry {
    std::string Value;
    TComponent* Component;
};
struct TDeferredEntry {
    std::string Path;
    std::string Value;
    TComponent* Component;
    // The text form line of the property, named when the value fails at the end of the load;
    // 0 when its failure was told already or it comes from no text form.
    int Line = 0;
};

// Builds the window or frame; nullptr when the first block is neither (or nothing loaded).
TComponent* LoadTextForm(g3::TMemoryTextStream& stream);

void ApplyLoadedProperty(const std::string& className, const std::string& path,
                         TComponent* component, std::vector<TTabOrderEntry>* tabOrders,
                         std::vector<TDeferredEntry>* deferred, bool applyFontSize,
                         g3::TMemoryTextStream& stream);
// Binds the component's event property (walked as a path) to the event list's forwarder of
// the same name. Returns false (and logs) when the event list publishes no such event.
bool BindEventProperty(const std::string& className, const std::string& eventName,
                       TComponent* component);
void ApplyTabOrders(std::vector<TTabOrderEntry>& list);
// Failures of entries with a line are logged with the window's name, the object and the line.
void ApplyDeferredProperties(std::vector<TDeferredEntry>& list,
                             const std::string& windowName = std::string());

}  // namespace e3
