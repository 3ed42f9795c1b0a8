// Test main of the application tests: the embedded database engine gets a lock folder of this
// process before the first database call. Run as "--login-window <installation>" the program is
// an instance of the tool at its login window beside a test (its lock folder inherited).
#include <gtest/gtest.h>

#include <cstring>

#include "AppTestEnv.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--login-window") == 0) {
        apptest::PrepareDatabaseEngine();
        return apptest::RunLoginWindowChild(argv[2]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    apptest::PrepareDatabaseEngine();
    return RUN_ALL_TESTS();
}
