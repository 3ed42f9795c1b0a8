// What the runner of the journeys tells the shared tests: its name (which names its screenshot
// folder) and, when it cannot run here, why.
#pragma once

#include <string>

namespace e2e {

struct TRunner {
    std::string Name;        // "offscreen-100", "x11-200"...
    std::string SkipReason;  // empty when the runner can run
};
TRunner& Runner();

// The runner's name from its platform and the scale factor the process runs at.
std::string RunnerName(const std::string& platform);

}  // namespace e2e
