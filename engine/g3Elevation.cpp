/*
 * Reports whether the platform distinguishes raised rights and whether this process runs with
 * them; any exception from the platform query counts as false.
 */
#include "g3Elevation.h"

#include "System.h"

namespace g3 {

bool IsWindowsVistaOrLater() {
    try {
        return platform::System().ElevationKnown();
    } catch (...) {
        return false;
    }
}

bool IsProcessElevated() {
    if (!IsWindowsVistaOrLater()) return false;
    try {
        return platform::System().IsElevated();
    } catch (...) {
        return false;
    }
}

}  // namespace g3
