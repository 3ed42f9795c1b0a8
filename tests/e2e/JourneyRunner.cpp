// The runner's facts shared by the journeys' tests; see JourneyRunner.h.
#include "JourneyRunner.h"

#include <cstdlib>

namespace e2e {

TRunner& Runner() {
    static TRunner r;
    return r;
}

std::string RunnerName(const std::string& platform) {
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    const double f = scale && *scale ? std::atof(scale) : 1.0;
    return platform + "-" + std::to_string(static_cast<int>(f * 100 + 0.5));
}

}  // namespace e2e
