// Test main of the kill suite. Run as "--writer <name> <folder> <fd>" the program is the child
// that one test starts and kills, as "--job <kind> <installation> <database> <rounds> <ready fd>
// <go fd>" one of two jobs run side by side, as "--peer <installation> <database> <engine>
// <command fd> <reply fd>" one of several instances on one database, as "--engine-settings" a
// start that makes its engine's settings and ends, as "--sandbox <test>" the start of one test in a
// sandbox with a stand-in database server; otherwise it runs the tests. Most children get an
// engine lock folder of their own (a process killed inside the engine may leave the shared state
// of its folder stalled); engines of different lock folders open a database file one process at
// a time (the second is refused until the first has closed it).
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
    if (argc == 7 && std::strcmp(argv[1], "--peer") == 0)
        return crashtest::RunPeerChild(argv[2], argv[3], argv[4], std::atoi(argv[5]),
                                       std::atoi(argv[6]));
    if (argc == 2 && std::strcmp(argv[1], "--engine-settings") == 0)
        return crashtest::RunSettingsChild();
    if (argc == 3 && std::strcmp(argv[1], "--sandbox") == 0)
        return crashtest::RunSandbox(argv[2]);
    testsupport::TEngineLockFolder lock("e3crash_fblock");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
