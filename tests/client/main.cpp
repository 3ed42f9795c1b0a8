// Test main: the offscreen platform on the tests' screen unless another is set, then the Qt
// application.
#include <gtest/gtest.h>

#include "OffscreenScreen.h"
#include "e3ClientForm.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    testsupport::UseOffscreenScreen();
    vcl::TQApplication app(argc, argv);
    e3::RegisterClientClasses();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
