// Test main of the end-to-end tests: the offscreen platform on the tests' screen unless another
// is set (the processes the tests start inherit it), and one engine lock folder for the whole
// process. The embedded engine keeps the folder it started with for the process's life, so no
// test may give it one that goes with the test: this one lives as long as the engine, and the
// installations, tours and programs the tests start inherit it.
#include <gtest/gtest.h>

#include "EngineLock.h"
#include "OffscreenScreen.h"
#include "e3ProgramRegister.h"
#include "vclPeer.h"

int main(int argc, char** argv) {
    testsupport::UseOffscreenScreen();
    testsupport::TEngineLockFolder lock("e3e2e_fblock");
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
