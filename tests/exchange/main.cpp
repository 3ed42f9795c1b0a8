// Test main of the exchange pages: one Firebird lock folder for this process, made before the
// first database call, and the forms the program holds (the export frame, the folder chooser).
#include <gtest/gtest.h>

#include "EngineLock.h"
#include "g3Resources.h"

G3_EMBEDDED_RESOURCES(tool_forms)

int main(int argc, char** argv) {
    testsupport::TEngineLockFolder lock;
    g3::embedded::tool_forms();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
