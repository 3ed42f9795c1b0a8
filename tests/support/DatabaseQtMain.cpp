// Test main of the suites that drive pages on real databases: one Firebird lock folder for the
// process, the offscreen platform unless another is set, then the Qt application.
#include <gtest/gtest.h>

#include "EngineLock.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    testsupport::TEngineLockFolder lock;
    vcl::DefaultToOffscreen();
    vcl::TQApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
