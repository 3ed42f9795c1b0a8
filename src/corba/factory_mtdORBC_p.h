// The ORB and the bind request of the factory client, for the benchmarks that set the bare
// omniORB stub beside the client (they link the ORB side, e3admin::corba_orb).
#pragma once

#include <omniORB4/CORBA.h>

#include <string>

#include "factory_mtdORBC.h"

namespace tool {

// The process-wide ORB, initialised with `settings` at the first call.
CORBA::ORB_ptr Orb(const TOrbSettings& settings);
// The process-wide ORB, initialised with OrbSettings() at the first call.
inline CORBA::ORB_ptr Orb() {
    return Orb(OrbSettings());
}
// One "_bind" request for the repository id at a corbaloc location (AddressToCorbaloc); a nil
// reference when the server does not answer with one.
CORBA::Object_ptr BindOnce(CORBA::ORB_ptr orb, const std::string& corbaloc,
                           const std::string& repositoryId);

}  // namespace tool
