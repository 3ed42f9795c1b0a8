// Test main of the end-to-end tests: the offscreen platform unless another is set.
#include <gtest/gtest.h>

#include "e3ProgramRegister.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    vcl::DefaultToOffscreen();
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
