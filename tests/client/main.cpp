// Test main: the offscreen platform unless another is set, then the Qt application.
#include <gtest/gtest.h>

#include "e3ClientForm.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    vcl::DefaultToOffscreen();
    vcl::TQApplication app(argc, argv);
    e3::RegisterClientClasses();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
