// The server application of a fuzz target that runs sessions: an installation of its own in the
// target's temporary folder, its log there and silent.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "g3Serv.h"
#include "u3Logger.h"
#include "u3Utils.h"

namespace fuzzsupport {

inline std::unique_ptr<g3::TServerApplication> StartServerApplication() {
    const std::string& root = TempFolder();
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::create_directories(root + "/config");
    u3::SetExeFileName(root + "/bin/e3admin");
    u3::AppLogger().SetFileName(root + "/bin/e3admin_ext.log");
    u3::AppLogger().SetLevel(0);
    auto app = std::make_unique<g3::TServerApplication>();
    g3::SetServerApplication(app.get());
    return app;
}

}  // namespace fuzzsupport
