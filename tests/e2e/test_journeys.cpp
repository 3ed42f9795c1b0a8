// The administrator's journeys through the main window (backup page, history, settings and
// language), run by each runner in turn on one demo installation: the offscreen runner with Qt
// events, the X runner with input through the X server. Screenshots of every window and page go
// to artefacts/screens/<runner>, beside the other runners' (index.html shows them side by side).
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "JourneyRunner.h"
#include "Journeys.h"
#include "TestSupport.h"

namespace {

class Journeys : public e2e::TDemoSuite<Journeys> {
protected:
    // Only this run's pictures stay in the runner's folder.
    static void SetUpTestSuite() {
        MakeSuiteDemo("e3journeys", std::string(E3_E2E_SHOTS_DIR) + "/" + e2e::Runner().Name);
    }
};

}  // namespace

// In this order: the journal first (the backup journey restores and empties databases); the
// servers, their sessions and record locks in turn (one leaves a server running for the next);
// the settings last (they move the backup, export and import directories).
TEST_F(Journeys, HistoryShownAndExportedAsCsv) {
    e2e::HistoryJourney(Run);
}

TEST_F(Journeys, LanguageSwitchedAndWindowsTranslated) {
    e2e::LanguageJourney(Run);
}

TEST_F(Journeys, ServersStartedAsServiceAndApplicationStoppedAndDeactivated) {
    e2e::ServersJourney(Run);
}

TEST_F(Journeys, SessionLogReadAndSessionEnded) {
    e2e::SessionsJourney(Run);
}

TEST_F(Journeys, RecordLockRemovedSessionKept) {
    e2e::RecordLockJourney(Run);
}

TEST_F(Journeys, ApplicationsExportedImportedAndArchived) {
    e2e::ExchangeJourney(Run);
}

TEST_F(Journeys, BackupRestoreRefuseDeleteAndEmpty) {
    e2e::BackupJourney(Run);
}

TEST_F(Journeys, SettingsKeptAcrossRestart) {
    e2e::SettingsJourney(Run);
}

// Last: what every journey (in English and, in the language journey, in Portuguese) left in the
// installation's logs holds no line of a handler asking for an input its event does not send,
// and none of a reply to a component without a name.
TEST_F(Journeys, TheLogsHoldNoMissingInputAndNoNamelessReply) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(Run.Root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".log") continue;
        const std::string text = testsupport::ReadAll(it->path().string());
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            if (line.find("Could not found INPUT parameter") != std::string::npos ||
                line.find("unknown component skipped: .") != std::string::npos)
                found.push_back(it->path().filename().string() + ": " + line);
            at = end + 1;
        }
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}
