// Test main of the suites that drive pages on real databases: one Firebird lock folder for the
// process, the offscreen platform on the tests' screen unless another is set, then the Qt
// application and the client's classes.
#include <gtest/gtest.h>

#include "EngineLock.h"
#include "OffscreenScreen.h"
#include "e3ClientForm.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    testsupport::TEngineLockFolder lock;
    testsupport::UseOffscreenScreen();
    vcl::TQApplication app(argc, argv);
    e3::RegisterClientClasses();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
