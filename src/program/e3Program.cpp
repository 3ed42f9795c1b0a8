// The administration program: installation set-up, application module, start-up block.
#include "e3Program.h"

#include <cstdio>
#include <cstdlib>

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

// The end of the engine in a process that ends: an attach still under way is broken off, the
// engine's threads end and its files in the lock folder go, so that nothing of it runs while the
// process's static clean-up unloads it. A connecting worker the session left behind has then
// closed its database and ends at once.
void EndDatabaseEngine(int rc) {
    const bool down = d3::ShutdownEngine(10000);
    if (down && tool::WaitForConnectWorkers(10000)) return;
    // The engine does not end: the process ends without its static clean-up rather than pull
    // the engine from under its threads. The logs are written line by line, so nothing is lost.
    u3::LogError("RunProgram", "The database engine did not end; the process ends without it");
    std::fflush(nullptr);
    std::_Exit(rc);
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, bool processEndsAfter) {
    PrepareInstallation();
    g3::InstallTranslationEngine(args);
    int rc = 1;
    try {
        tool::CreateApplicationModule(processEndsAfter);
        // The database engine loads and the database opens on a thread of their own while the
        // windows are built; the login window takes the connection when it needs it.
        tool::Session()->BeginConnect();
        rc = e3::ProgramMain(*tool::Session(), args);
    } catch (const std::exception& e) {
        u3::LogError("RunProgram", e.what());
    }
    tool::FreeApplicationModule();
    if (processEndsAfter) EndDatabaseEngine(rc);
    return rc;
}

}  // namespace e3admin
