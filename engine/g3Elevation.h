// Whether the system knows raised rights, and whether this process has them.
#pragma once

namespace g3 {

// True when the system distinguishes raised rights (always here).
bool IsWindowsVistaOrLater();
// False unless IsWindowsVistaOrLater; then whether this process runs with raised rights.
bool IsProcessElevated();

}  // namespace g3
