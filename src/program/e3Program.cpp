// The administration program: installation set-up, application module, start-up block.
#include "e3Program.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "GUIUser.h"
#include "LibDBJobScope.h"
#include "Services.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "g3Paths.h"
#include "g3ProgramMain.h"
#include "g3TranslatorEngine.h"
#include "u3Logger.h"
#include "u3Utils.h"

namespace e3admin {

void PrepareInstallation() {
    u3::AppLogger().SetFileName(u3::ChangeFileExt(u3::GetExeFileName(), "_ext.log"));
    u3::AppLogger().SetLevel(2);
    const std::string config = g3::GetConfigFileName();
    // One lock folder for every process of this installation that opens its databases.
    d3::PrepareEmbeddedEngine(g3::GetDataDir() + "firebird-lock");
    tool::ShareJobFilesWithGroup();
    d3::DatabaseSettings::Get().LoadAccount(config);
    // The service registry of the plug-in servers lives with the installation unless the
    // environment names another one.
    const char* env = std::getenv("E3_SERVICE_DIR");
    if (!env || !*env)
        platform::SetServiceStateDir(g3::NativePath(u3::ReadIniString(
            config, "Location", "ServiceStateDir", g3::GetDataDir() + "services")));
}

namespace {

// How long the end of a process may take from the moment its windows are gone: the session's
// end, the database engine's shutdown and the connecting worker's end together.
constexpr int kEndBoundMs = 10000;

// Ends the process when its end has not finished within the bound (an engine that waits for ever
// for a process killed inside it, a session end that hangs in the database): the log says so and
// the process exits without what is left. Armed once the run is over; disarmed when it goes,
// without waiting for its thread, which ends on its own once woken.
class TEndWatchdog {
public:
    explicit TEndWatchdog(int ms) : FState(std::make_shared<TState>()) {
        try {
            std::thread([state = FState, ms] { state->Watch(ms); }).detach();
        } catch (const std::system_error& e) {
            u3::LogError("RunProgram", std::string("no watch over the end: ") + e.what());
        }
    }
    ~TEndWatchdog() {
        {
            std::lock_guard<std::mutex> g(FState->Lock);
            FState->Disarmed = true;
        }
        FState->Wake.notify_all();
    }
    TEndWatchdog(const TEndWatchdog&) = delete;
    TEndWatchdog& operator=(const TEndWatchdog&) = delete;
    // The exit code the process ends with (the run's, once known; 0 before).
    void SetExitCode(int rc) { FState->ExitCode = rc; }

private:
    struct TState {
        std::mutex Lock;
        std::condition_variable Wake;
        bool Disarmed = false;
        std::atomic<int> ExitCode{0};

        void Watch(int ms) {
            std::unique_lock<std::mutex> g(Lock);
            if (Wake.wait_for(g, std::chrono::milliseconds(ms), [this] { return Disarmed; }))
                return;
            u3::LogError("RunProgram", "The end of the program did not finish within " +
                                           std::to_string(ms / 1000) +
                                           " s; the process ends without the rest of it");
            std::fflush(nullptr);
            std::_Exit(ExitCode.load());
        }
    };
    std::shared_ptr<TState> FState;
};

// The end of the engine in a process that ends: an attach still under way is broken off, the
// engine's threads end and its files in the lock folder go, so that nothing of it runs while the
// process ends. A connecting worker the session left behind has then closed its database and ends
// at once.
void EndDatabaseEngine(int rc) {
    const bool down = d3::ShutdownEngine(kEndBoundMs);
    if (down && tool::WaitForConnectWorkers(kEndBoundMs)) return;
    // The engine does not end: the process ends without its static clean-up rather than pull
    // the engine from under its threads. The logs are written line by line, so nothing is lost.
    u3::LogError("RunProgram", "The database engine did not end; the process ends without it");
    std::fflush(nullptr);
    std::_Exit(rc);
}

// What StartProgram began for the run that follows.
struct TStart {
    bool Begun = false;
    std::string Failure;  // why the application module could not be made
};

TStart& Start() {
    static TStart start;
    return start;
}

}  // namespace

void StartProgram(const std::vector<std::string>& args, bool processEndsAfter) {
    TStart& start = Start();
    if (start.Begun) return;
    PrepareInstallation();
    g3::InstallTranslationEngine(args);
    start.Begun = true;
    start.Failure.clear();
    try {
        tool::CreateApplicationModule(processEndsAfter);
        // The database engine loads and the database opens on a thread of their own while the
        // windows are built; the login window takes the connection when it needs it.
        tool::Session()->BeginConnect();
    } catch (const std::exception& e) {
        start.Failure = e.what();
    }
}

int RunProgram(const std::vector<std::string>& args, bool processEndsAfter) {
    StartProgram(args, processEndsAfter);
    TStart& start = Start();
    start.Begun = false;  // a next run in this process starts again
    int rc = 1;
    std::unique_ptr<TEndWatchdog> watchdog;
    const auto endBegins = [&] {
        if (processEndsAfter && !watchdog) watchdog = std::make_unique<TEndWatchdog>(kEndBoundMs);
    };
    try {
        if (!start.Failure.empty()) throw std::runtime_error(start.Failure);
        rc = e3::ProgramMain(*tool::Session(), args, endBegins);
    } catch (const std::exception& e) {
        u3::LogError("RunProgram", e.what());
    }
    endBegins();
    if (watchdog) watchdog->SetExitCode(rc);
    tool::FreeApplicationModule();
    if (processEndsAfter) EndDatabaseEngine(rc);
    return rc;
}

}  // namespace e3admin
