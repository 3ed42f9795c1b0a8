// Resources held in the program: text forms ("<NAME>_TFM"), images ("<name>_png") and other
// raw data, registered by name at start-up (the build embeds them) or by tests.
// Names compare without regard to case.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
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

// Registers the resources of a static table at load time:
//   static const g3::TResourceRegistration reg{"FMFOLDERS_TFM", data};
struct TResourceRegistration {
    TResourceRegistration(const char* name, std::string_view bytes);
};

}  // namespace g3
