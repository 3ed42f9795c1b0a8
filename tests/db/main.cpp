// Test main of the database suite: every test process gets its own Firebird lock folder
// before the client library starts, so that parallel test processes never share one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DbTestUtil.h"
#include "d3Schema.h"

int main(int argc, char** argv) {
    static std::string lockDir = d3test::MakeTempDir("fblock");
    unsetenv("FIREBIRD_LOCK");
    d3::PrepareEmbeddedEngine(lockDir);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    d3test::RemoveTree(lockDir);
    return rc;
}
