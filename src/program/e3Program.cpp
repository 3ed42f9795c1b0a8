// The administration program: installation set-up, application module, start-up block.
#include "e3Program.h"

#include <dlfcn.h>
#include <link.h>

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
#include "e3ClientForm.h"
#include "g3Paths.h"
#include "g3ProgramMain.h"
#include "g3TranslatorEngine.h"
#include "u3Logger.h"
#include "u3Utils.h"

namespace e3admin {

void PrepareEnvironment() {
    u3::AppLogger().SetFileName(u3::ChangeFileExt(u3::GetExeFileName(), "_ext.log"));
    u3::AppLogger().SetLevel(2);
    // One lock folder for every process of this installation that opens its databases.
    d3::PrepareEmbeddedEngine(g3::GetDataDir() + "firebird-lock");
}

void PrepareInstallation() {
    PrepareEnvironment();
    const std::string config = g3::GetConfigFileName();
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

// Every library the process has loaded (the database engine and its plug-ins among them) stays
// mapped until the process ends. The engine's shutdown would otherwise unload it, which runs its
// static clean-up: every block of its memory pools is given back to the system one at a time,
// each a change of the address space that every processor must take note of, most of the
// shutdown's time once the engine's files are closed and worth nothing in a process that ends.
// Only for an engine that has loaded and has nothing under way: its shutdown then closes its
// databases and removes its files in the lock folder itself (an engine still loading when it is
// shut down leaves its trace files to that clean-up).
void KeepLoadedLibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    // The handles are kept: each holds its library as well.
    for (const std::string& name : names)
        (void)dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// The process's exit once the database engine has ended completely (its threads ended, its
// databases closed, its files in the lock folder gone): what the static clean-up still does is
// give memory back and unload libraries, which the system does at once as the process ends. The
// standard streams are flushed (the logs are written line by line) and the process ends without
// it. The first of the exit handlers registered before it: those registered after (what the
// program's main made after the run) have run.
void EndWithoutStaticCleanUp(int status, void*) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// The end of the database engine in a process that ends, once the session is gone. A database the
// session left opening (its connecting worker still running) is let finish first and closes
// itself, so that the engine's shutdown has no connection to break off (an opening that has not
// ended within half the bound is broken off); then the engine shuts down: its threads end and its
// files in the lock folder go, so that nothing of it runs while the process ends.
void EndDatabaseEngine(int rc) {
    if (tool::ConnectWorkersRunning() > 0)
        u3::AppLogger().Log(2, "The database engine ends once the database being opened has "
                               "closed");
    const bool opened = tool::WaitForConnectWorkers(kEndBoundMs / 2);
    if (opened) KeepLoadedLibraries();
    const bool down = d3::ShutdownEngine(kEndBoundMs);
    if (down && opened) {
        // Nothing of the engine is left but its memory.
        (void)::on_exit(&EndWithoutStaticCleanUp, nullptr);
        return;
    }
    // The shutdown broke the opening off: its worker has closed its database and ends now. The
    // engine's files its shutdown did not reach (an engine still loading then) go when its
    // library is unloaded, with the process's static clean-up.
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
    // The classes that text forms name, registered beside the start when the program's main
    // began them there (BeginRegisterProgramParts): waited for here, before anything is built.
    e3::RegisterClientClasses();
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
