// Resources held in the program: text forms ("<NAME>_TFM"), images ("<name>_png") and other
// raw data, registered by name at start (the build embeds them, the program registers them with
// one call per embedded set) or by tests.
// Names compare without regard to case.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace g3 {

// Registers (or replaces) a resource.
void RegisterResource(const std::string& name, std::string bytes);
void UnregisterResource(const std::string& name);
// The bytes of a resource; false when there is none.
bool LoadProgramResource(const std::string& name, std::string& bytes);
// Writes the resource to the stream at its position. Resources live only in this program: a
// non-empty module file answers false.
bool LoadResourceToStream(const std::string& moduleFile, const std::string& name,
                          std::ostream& stream);
// The resource read as text lines, each ended by CR LF; false when there is none.
bool LoadResourceToString(const std::string& name, std::string& text);
std::vector<std::string> ResourceNames();

}  // namespace g3

// Declares the registration of the files that g3_embed_resources(<target> ...) holds in the
// program: `g3::embedded::<target>()` registers them (a second call does nothing). Used at
// namespace level by the start-up code that makes the call.
#define G3_EMBEDDED_RESOURCES(target) \
    namespace g3::embedded {          \
    void target();                    \
    }
