// The one registration call of a program built from the administration program's parts (the
// program, the tour, the journeys, the start-up benchmark): the files held in the executable
// and every class that text forms and commands name. Made once at start, before anything is
// built by name; a second call does nothing. Only programs that link the embedded files
// (e3program_resources, tool_forms) include this header.
#pragma once

#include <system_error>
#include <thread>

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

// The same for a program's main, before StartProgram: the classes are registered on a thread of
// their own while the program goes on with its start (the session, the database's opening).
// Whatever needs a class first waits for them (RegisterClientClasses runs once, and a call
// while it runs waits for its end): RunProgram does, before anything is built.
inline void BeginRegisterProgramParts() {
    g3::embedded::e3program_resources();
    g3::embedded::tool_forms();
    try {
        std::thread([] { e3::RegisterClientClasses(); }).detach();
    } catch (const std::system_error&) {
        e3::RegisterClientClasses();  // no thread to be had
    }
}

}  // namespace e3admin
