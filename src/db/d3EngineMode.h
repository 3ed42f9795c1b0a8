// The embedded engine's shared mode: several processes of the installation open one database.
#pragma once

#include <string>
#include <vector>

namespace d3 {

// Points the engine of this process at a configuration of its own (the system's, in the shared
// mode), unless the environment names one already (FIREBIRD), which child processes inherit.
// Must run before the process's first call of the database client library; failures are
// logged and leave the system's configuration.
void UseSharedEngine();

// The text of that configuration: the system's firebird.conf (in `systemConf`, when
// `present` names it) included, and the shared mode.
std::string SharedEngineConfiguration(const std::string& systemConf,
                                      const std::vector<std::string>& present);

}  // namespace d3
