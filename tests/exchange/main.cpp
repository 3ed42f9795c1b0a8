// Test main of the exchange pages: one Firebird lock folder for this process, made before the
// first database call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "d3Schema.h"
#include "g3Resources.h"

G3_EMBEDDED_RESOURCES(tool_forms)

int main(int argc, char** argv) {
    static std::string lockDir = testsupport::MakeTempDir("fblock");
    unsetenv("FIREBIRD_LOCK");
    d3::PrepareEmbeddedEngine(lockDir);
    g3::embedded::tool_forms();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    testsupport::RemoveTree(lockDir);
    return rc;
}
