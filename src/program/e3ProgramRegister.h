// The one registration call of a program built from the administration program's parts (the
// program, the tour, the journeys, the start-up benchmark): the files held in the executable
// and every class that text forms and commands name. Made once at start, before anything is
// built by name; a second call does nothing. Only programs that link the embedded files
// (e3program_resources, tool_forms) include this header.
#pragma once

#include "e3ClientForm.h"
#include "g3Resources.h"

G3_EMBEDDED_RESOURCES(e3program_resources)
G3_EMBEDDED_RESOURCES(tool_forms)

namespace e3admin {

inline void RegisterProgramParts() {
    g3::embedded::e3program_resources();
    g3::embedded::tool_forms();
    e3::RegisterClientClasses();
}

}  // namespace e3admin
