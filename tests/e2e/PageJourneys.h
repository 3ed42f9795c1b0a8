// Journeys through the pages of the main window on a demo installation: each one drives a page
// through its buttons with real Qt input and checks every step in the database, the files and
// the stand-in plug-in servers (run as real processes), saving a screenshot of each state. Plain
// functions, so that any runner (offscreen here, a real X server elsewhere) can call them from
// its own tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TourDriver.h"
#include "vclForms.h"

namespace e3::journeys {

// A demo installation made by make-demo for journeys: the stand-in servers' CORBA ports moved to
// free ones (so that installations of parallel runs never meet), and every server that still
// runs at the end stopped (by SIGTERM to its process, never killed).
class TDemoInstallation {
public:
    // Makes the installation in `root` with make-demo (`makeDemo` is its path; empty: takes the
    // installation made there).
    TDemoInstallation(const std::string& makeDemo, const std::string& root,
                      const std::string& password);
    ~TDemoInstallation();
    TDemoInstallation(const TDemoInstallation&) = delete;
    TDemoInstallation& operator=(const TDemoInstallation&) = delete;

    bool Made() const { return FMade; }
    const std::string& Root() const { return FRoot; }
    const std::string& Password() const { return FPassword; }
    // A stand-in server of the demo by its key ("patent", "trademark", "design", "fm").
    std::string ServerExe(const std::string& key) const;
    std::string ServerIni(const std::string& key) const;
    int Port(const std::string& key) const;
    // The ids of the sessions the server reports, in its order; empty when it does not answer.
    std::vector<std::string> PeerSessions(const std::string& key) const;
    // The service registry of the installation.
    std::string ServiceStateDir() const { return FRoot + "/data/services"; }
    void StopAllServers() const;
    // The session logs from the last line that holds `marker` on, at most `bytes` of them (for
    // failure messages).
    std::string SessionLogFrom(const std::string& marker, size_t bytes = 3000) const;

private:
    std::string FRoot;
    std::string FPassword;
    bool FMade = false;
};

// Where the screenshots go, and how they are taken (a runner may take them its own way).
struct TShots {
    std::string Dir;
    std::function<bool(vcl::TControl& window, const std::string& file)> Take;
    // Saves "<Dir>/<name>.png"; false when it could not be written.
    bool Save(vcl::TControl& window, const std::string& name) const;
};

// The main window's script: `work`, then File > Close, whatever the work met.
std::function<void(vcl::TCustomForm&)> MainWindowScript(
    std::function<void(vcl::TCustomForm&)> work);
// Runs the program installed in `root`, its windows answered by the driver; a window that
// stayed open after its script had run is a failure. Returns the exit code.
int RunDriven(const std::string& root, tour::TScriptedDriver& driver);
// One run of the program: the login answered with the installation's password, then `inMain`
// runs inside the main window's modal loop and closes it at its end. Further windows get
// their scripts through `driver.Scripts` before the run. Returns the program's exit code.
int RunWithMainWindow(TDemoInstallation& demo, tour::TScriptedDriver& driver,
                      const std::function<void(vcl::TCustomForm& main)>& inMain);

// Where the runner can see the screen's pointer (a real X server): runs the action and answers
// whether the busy pointer showed meanwhile. Empty elsewhere.
std::function<bool(const std::function<void()>& act)>& BusyPointerProbe();

// Clicks a control that starts a job which blocks the window (`job` names it); where the runner
// sees the screen's pointer, the busy pointer shows meanwhile.
void ClickBusy(vcl::TControl* control, const std::string& job);

// Lets the program run until `state` holds (a generous bound, never a measured time: a step
// checks the state it waits for); the last answer of `state`.
bool WaitUntil(const std::function<bool()>& state);

// Shows page `index` of the main window through its navigation button.
void ShowPage(vcl::TCustomForm& main, int index);
// The caption of the navigation bar's button `index`; empty when there is none.
std::string PageButtonCaption(vcl::TCustomForm& main, int index);
// The column titles of a data-list grid, in column order.
std::vector<std::string> GridTitles(vcl::TControl* grid);
// A left click in the middle of a grid's cell (column and data row, 0-based, below the title).
void ClickGridCell(vcl::TControl* grid, int column, int dataRow);
// The text of a grid's cell (data row 0-based), as the grid paints it.
std::string GridCell(vcl::TControl* grid, int column, int dataRow);
// The data row whose cell in `column` reads `text`; -1 when none.
int FindGridRow(vcl::TControl* grid, int column, const std::string& text);

// ---- the journeys ----------------------------------------------------------------------------
// Each starts on any page of a logged-in main window and leaves the installation as it says.

// Services page: starts the trademark server as an application and the patent server as a
// service, counts their sessions, stops the trademark server, deactivates and activates the
// design server. Leaves the patent server running (as a service).
void ServicesJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                     const TShots& shots);
// Sessions page (the patent server running): lists its sessions, reads a session's log, ends
// the other session (gone from the peer).
void SessionsJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                     const TShots& shots);
// Record-lock page: removes one lock (gone from lockinfo, its session still alive at the peer).
void LocksJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                  const TShots& shots);
// Services page again: stops the patent server's service.
void StopServiceJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                        const TShots& shots);

// Export page: the embedded export list shows its rows inside the page; checks the design
// application and exports it (ZIP written, its entries checked). Returns the ZIP's path.
std::string ExportJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                          const TShots& shots);
// Export page: checks the applications of the references, each with a click on its row and on
// its check mark, and exports them; each ZIP holds its application, which stays in the database.
// Returns the ZIPs' paths in the references' order (empty when the export did not run).
std::vector<std::string> ExportApplicationsJourney(vcl::TCustomForm& main, TDemoInstallation& demo,
                                                   tour::TScriptedDriver& d, const TShots& shots,
                                                   const std::vector<std::string>& references);
// Export page with "Delete items after archiving": first with a folder in the ZIP's place (the
// archive cannot be put there: the application and its files stay), then with the place free
// (the ZIP written and verified, then the application deleted with its files).
void ArchiveJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                    const TShots& shots, const std::string& reference);
// Settings page: chooses "Clients N-Z" as the import destination through the folder dialog and
// types the export folder as the import folder. The driver's script for the folder dialog is
// installed by the journey.
void ImportSettingsJourney(vcl::TCustomForm& main, TDemoInstallation& demo,
                           tour::TScriptedDriver& d, const TShots& shots);
// Import page: the exported application, still in the database, is not imported again (the
// message says so); once removed it is imported into the chosen folder as it was (every column
// and stored file).
void ImportJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                   const TShots& shots);
// Import page listing `archivesListed` archives: all but the reference's unchecked; the import
// is refused while the application is in the database, and once it is removed brings it back
// into the chosen folder as it was (every column and stored file).
void ImportOneJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                      const TShots& shots, const std::string& reference, size_t archivesListed);
// Import page listing the archives of the references and nothing else, all checked by the
// folder choice: the applications are removed from the database as archiving does, then all
// imported into the chosen folder; each comes back as it was (every column and stored file).
void ImportAllJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                      const TShots& shots, const std::vector<std::string>& references);
// Settings and designated states: types proxy and live-update values, checks two states.
void SettingsJourney(vcl::TCustomForm& main, TDemoInstallation& demo, tour::TScriptedDriver& d,
                     const TShots& shots);
// After a restart: the settings page and the designated states show what was saved.
void SettingsReadBackJourney(vcl::TCustomForm& main, TDemoInstallation& demo,
                             tour::TScriptedDriver& d, const TShots& shots);

}  // namespace e3::journeys
