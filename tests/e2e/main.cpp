// Test main of the end-to-end tests: the offscreen platform on the tests' screen unless another
// is set (the processes the tests start inherit it), and one engine lock folder for the whole
// process. The embedded engine keeps the folder it started with for the process's life, so no
// test may give it one that goes with the test: this one lives as long as the engine, and the
// installations, tours and programs the tests start inherit it. Run as "--hold <installation>",
// the program holds the installation's production database as an instance of the tool does,
// over the lock folder it inherits, until its input ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "d3Database.h"

#include "EngineLock.h"
#include "OffscreenScreen.h"
#include "e3ProgramRegister.h"
#include "vclPeer.h"

namespace {

// Connected, its transaction having written the database, it says "held"; "no connection" when it cannot connect.
int HoldDatabase(const std::string& root) {
    d3::PrepareEmbeddedEngine({});
    d3::DatabaseSettings::Get().LoadAccount(root + "/config/e3admin.conf");
    d3::TLocalDataSet db;
    db.DatabaseName = root + "/data/db/forms.fdb";
    // Its transaction open, as a session's is.
    if (!db.Connect()) {
        std::cout << "no connection" << std::endl;
        return 1;
    }
    db.StartTransaction();
    if (!db.ExecSQL("UPDATE PATAPPL SET APPLSEQNO = APPLSEQNO")) {
        std::cout << "no connection" << std::endl;
        return 1;
    }
    std::cout << "held" << std::endl;
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    db.Rollback();
    db.Disconnect();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--hold") return HoldDatabase(argv[2]);
    testsupport::UseOffscreenScreen();
    testsupport::TEngineLockFolder lock("e3e2e_fblock");
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
