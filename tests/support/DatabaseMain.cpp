// Test main of the suites on real databases: one Firebird lock folder for the process.
#include <gtest/gtest.h>

#include "EngineLock.h"

int main(int argc, char** argv) {
    testsupport::TEngineLockFolder lock;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
