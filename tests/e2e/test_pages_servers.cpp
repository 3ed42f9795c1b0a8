// The services, sessions and record-lock pages in the main window of the real program on a demo
// installation, driven through their buttons: stand-in servers started and stopped as
// applications and as services, a session's log read and another session ended at its server,
// a record lock removed from the database; screenshots of each state.
#include <gtest/gtest.h>

#include "PageJourneys.h"
#include "TestSupport.h"

namespace {

const char* const kPassword = "pages-S\u00e9cret";

e3::journeys::TShots Shots() {
    return {std::string(E3_TEST_ARTEFACT_DIR) + "/pages", {}};
}

}  // namespace

TEST(Pages, ServicesSessionsAndLocksThroughTheirButtons) {
    testsupport::TempDir tmp("e3pages");
    e3::journeys::TDemoInstallation demo(E3_MAKE_DEMO, tmp / "demo", kPassword);
    ASSERT_TRUE(demo.Made());
    tour::TScriptedDriver driver;
    const auto shots = Shots();
    bool walked = false;
    const int rc = e3::journeys::RunWithMainWindow(demo, driver, [&](vcl::TCustomForm& main) {
        e3::journeys::ServicesJourney(main, demo, driver, shots);
        e3::journeys::SessionsJourney(main, demo, driver, shots);
        e3::journeys::LocksJourney(main, demo, driver, shots);
        e3::journeys::StopServiceJourney(main, demo, driver, shots);
        walked = true;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(walked);
    EXPECT_EQ(driver.Shown, (std::vector<std::string>{"FMFrmAccess", "FormTools"}));
}
