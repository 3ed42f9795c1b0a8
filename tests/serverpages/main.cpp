// Test main: a Firebird lock folder of its own, the offscreen platform unless another is set,
// then the Qt application.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "d3Schema.h"
#include "e3ClientForm.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    // One Firebird lock folder for this process, made before the first database call.
    static std::string lockDir = testsupport::MakeTempDir("fblock");
    unsetenv("FIREBIRD_LOCK");
    d3::PrepareEmbeddedEngine(lockDir);
    vcl::DefaultToOffscreen();
    vcl::TQApplication app(argc, argv);
    e3::RegisterClientClasses();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    testsupport::RemoveTree(lockDir);
    return rc;
}
