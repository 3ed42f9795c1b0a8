// Every stand-in server of a demo installation starts as the tool starts it (its program with
// the suite's switches), listens on the port the tool reads for it and answers the factory the
// tool binds there.
#include <gtest/gtest.h>

#include "LibServices.h"
#include "NetSupport.h"
#include "PageJourneys.h"
#include "Processes.h"
#include "TestSupport.h"
#include "factory_mtdORBC.h"

TEST(MakeDemo, EveryServerStartsAndAnswersTheTool) {
    testsupport::TempDir tmp("e3demo");
    e3::journeys::TDemoInstallation demo(E3_MAKE_DEMO, tmp / "demo", "servers-S\u00e9cret");
    ASSERT_TRUE(demo.Made());
    for (const char* key : {"patent", "trademark", "design", "fm"}) {
        SCOPED_TRACE(key);
        const std::string exe = demo.ServerExe(key);
        const int port = demo.Port(key);
        ASSERT_GT(port, 0);
        const std::uint32_t pid = platform::Processes().Start(exe, {"/a", "/q"});
        ASSERT_NE(pid, 0u);
        // Ends at once when it lacks a setting; listens when it runs.
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return testsupport::Accepts(port) || !platform::Processes().IsRunning(pid); },
            30000));
        ASSERT_TRUE(platform::Processes().IsRunning(pid));
        ASSERT_TRUE(testsupport::Accepts(port));
        tool::TmtdORBFactory factory(tool::GetFactoryRepositoryId(tool::kNoVersion, exe),
                                     "inet:localhost:" + std::to_string(port));
        EXPECT_TRUE(factory.HasFactory()) << factory.RepositoryId();
    }
}
