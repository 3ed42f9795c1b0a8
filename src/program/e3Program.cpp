// The administration program: installation set-up, application module, start-up block.
#include "e3Program.h"

#include <cstdio>
#include <cstdlib>

#include "GUIUser.h"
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
    d3::DatabaseSettings::Get().LoadAccount(config);
    // The service registry of the plug-in servers lives with the installation unless the
    // environment names another one.
    const char* env = std::getenv("E3_SERVICE_DIR");
    if (!env || !*env)
        platform::SetServiceStateDir(g3::NativePath(u3::ReadIniString(
            config, "Location", "ServiceStateDir", g3::GetDataDir() + "services")));
}

int RunProgram(const std::vector<std::string>& args, bool processEndsAfter) {
    PrepareInstallation();
    g3::InstallTranslationEngine(args);
    int rc = 1;
    try {
        tool::CreateApplicationModule(processEndsAfter);
        rc = e3::ProgramMain(*tool::Session(), args);
    } catch (const std::exception& e) {
        u3::LogError("RunProgram", e.what());
    }
    tool::FreeApplicationModule();
    if (processEndsAfter && tool::ConnectWorkersRunning() > 0) {
        // The engine still loads for a session that is gone; its clean-up at exit would run
        // beside it. The logs are written line by line, so nothing is lost.
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}

}  // namespace e3admin
