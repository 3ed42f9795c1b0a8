// Test main of the kill suite. Run as "--writer <name> <folder> <fd>" the program is the child
// that one test starts and kills, as "--job <kind> <installation> <database> <rounds> <ready fd>
// <go fd>" one of two jobs run side by side, as "--sandbox <test>" the start of one test in a
// sandbox with a stand-in database server; otherwise it runs the tests. Each child gets an
// engine lock folder of its own (the engine's shared state does not survive a process killed
// inside it); the database files themselves the engine opens for one process at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "CrashWriters.h"
#include "SideBySide.h"
#include "EngineLock.h"

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--writer") == 0)
        return crashtest::RunChild(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 8 && std::strcmp(argv[1], "--job") == 0)
        return crashtest::RunJobChild(argv[2], argv[3], argv[4], std::atoi(argv[5]),
                                      std::atoi(argv[6]), std::atoi(argv[7]));
    if (argc == 3 && std::strcmp(argv[1], "--sandbox") == 0)
        return crashtest::RunSandbox(argv[2]);
    testsupport::TEngineLockFolder lock("e3crash_fblock");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
