// Who else is connected to a database, as the engine's monitoring tables know it.
#pragma once

#include <string>
#include <vector>

namespace d3 {

// One connection to a database from another place than the asking one.
struct TConnectionOwner {
    long long Pid = 0;     // the process (on `Host`), 0 when unknown
    std::string Process;   // its program, empty when unknown
    std::string Account;   // the system account it runs as, else the database user
    std::string Host;      // the machine it runs on
};

// The connections to `path` other than the asking one and the engine's own, one entry a process
// (the local server first, as every connection; the embedded engine where none answers).
// Raises EDatabase when the database cannot be opened.
std::vector<TConnectionOwner> OtherConnections(const std::string& path, const std::string& user,
                                               const std::string& password);

// "e3admin (process 1234, account ana, host ws7)".
std::string DescribeConnectionOwner(const TConnectionOwner& owner);

}  // namespace d3
