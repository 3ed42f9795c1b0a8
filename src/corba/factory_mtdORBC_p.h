// The ORB and the bind request of the factory client, for the benchmarks that set the bare
// omniORB stub beside the client.
#pragma once

#include <omniORB4/CORBA.h>

#include <string>

namespace tool {

// The process-wide ORB, initialised with OrbSettings() at the first call.
CORBA::ORB_ptr Orb();
// One "_bind" request for the repository id at a corbaloc location (AddressToCorbaloc); a nil
// reference when the server does not answer with one.
CORBA::Object_ptr BindOnce(CORBA::ORB_ptr orb, const std::string& corbaloc,
                           const std::string& repositoryId);

}  // namespace tool
