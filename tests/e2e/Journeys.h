// An administrator's journeys through the running program, shared by the runner on Qt's
// offscreen platform and the runner under a real X server: each starts the program on a demo
// installation, logs in, works through the main window with the tour helpers' input (Qt events
// or X input, whichever is installed), ends the program, and checks what it did in the
// database and the files. Every window and page is saved as a screenshot in each state reached.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "PageJourneys.h"
#include "TourDriver.h"

namespace e2e {

struct TJourneyRun {
    std::string Root;   // the demo installation (made by make-demo)
    std::string Shots;  // where this run's screenshots go
    std::string Password = "demo-admin";
    // The installation's stand-in servers and peers (the journeys through the servers' pages).
    e3::journeys::TDemoInstallation* Demo = nullptr;
};

// Makes a demo installation in the folder with the make-demo program (or, without `make`, takes
// the one made there), its stand-in servers on free ports; Made() is false when it fails.
std::unique_ptr<e3::journeys::TDemoInstallation> MakeDemo(const std::string& folder,
                                                          const std::string& password,
                                                          bool make = true);

// Runs the program: the login window is answered with the run's password (on the demo
// database when `demo`), `work` runs in the main window, and File > Close ends the program.
// Message boxes are real ones, answered by the driver's queued answers. Returns the exit code.
int RunLoggedIn(const TJourneyRun& run, tour::TScriptedDriver& driver,
                const std::function<void(vcl::TCustomForm&)>& work, bool demo = false);

// Saves a picture of the window as "<name>.png" in the run's screenshot folder.
void Shot(const TJourneyRun& run, vcl::TControl& window, const std::string& name);

// 1: two stand-in servers started, one as a service and one as an application; their states
// and session counts on the services page and at the servers; the application stopped; a
// server deactivated and activated again. Leaves the service running.
void ServersJourney(const TJourneyRun& run);
// 2: the running server's sessions listed, a session's log read, the other session ended (gone
// from the server).
void SessionsJourney(const TJourneyRun& run);
// 3: a record lock removed (gone from lockinfo, its session still alive at the server); then
// the service stopped.
void RecordLockJourney(const TJourneyRun& run);
// 6: two applications exported, one imported into another folder, one archived (deleted only
// once its ZIP was written and verified).
void ExchangeJourney(const TJourneyRun& run);
// 4: back up the production database, restore it, refuse a renamed backup, delete a backup;
// empty the demo database keeping users, groups and folders; the log window shows each step.
void BackupJourney(const TJourneyRun& run);
// 5: a server's journal and the whole journal shown and exported as CSV.
void HistoryJourney(const TJourneyRun& run);
// 7: directories, live-update, mail and proxy settings and designated states changed; kept in
// the files and shown again after a restart.
void SettingsJourney(const TJourneyRun& run);
// 8: the session's language switched where the tool offers it (the suite's default language)
// and the windows seen translated; then switched back.
void LanguageJourney(const TJourneyRun& run);

}  // namespace e2e
