// Test main of the application tests: the embedded database engine gets a lock folder of this
// process before the first database call.
#include <gtest/gtest.h>

#include "AppTestEnv.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    apptest::PrepareDatabaseEngine();
    return RUN_ALL_TESTS();
}
