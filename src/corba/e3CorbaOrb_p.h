// The ORB side of the factory client, as the factory client (factory_mtdORBC.cpp) calls it: one
// table of functions. The ORB side is a module of its own (e3corba), loaded with omniORB when a
// factory is first bound, so that a run that never speaks to a plug-in server does not load
// omniORB at its start. A program that links the ORB side itself (the stand-in server, the CORBA
// tests and benchmarks) uses it in place.
#pragma once

#include <cstdint>
#include <string>

#include "factory_mtdORBC.h"

namespace tool {

struct TCorbaOrbApi {
    // Binds to the factory at the corbaloc location once (the ORB made with `settings` at the
    // first call); an opaque handle of the factory, null when there is none.
    void* (*Bind)(const TOrbSettings& settings, const std::string& corbaloc,
                  const std::string& repositoryId);
    void (*Release)(void* factory);
    // The factory's calls: true with the answer, or false with the CORBA exception described.
    bool (*GetServerUsersInfo)(void* factory, std::string& answer, std::string& error);
    bool (*GetUserLog)(void* factory, const std::string& userId, std::string& answer,
                       std::string& error);
    bool (*TerminateUser)(void* factory, const std::string& userId, std::string& answer,
                          std::string& error);
    // The running ORB's time-outs (nothing before the ORB is made).
    void (*SetTimeouts)(std::uint32_t connectTimeoutMs, std::uint32_t callTimeoutMs);
};

}  // namespace tool

// The ORB side's table; defined where the ORB side is linked (and exported by the module).
extern "C" const tool::TCorbaOrbApi* e3CorbaOrbApi();
