// The client half for the fuzz targets that build windows: the offscreen Qt application (on the
// tests' screen), an engine session, the client object and event list, and a modal driver that
// answers at once.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OffscreenScreen.h"
#include "e3ClientForm.h"
#include "g3Client.h"
#include "g3EventList.h"
#include "g3Serv.h"
#include "u3Logger.h"
#include "u3Utils.h"
#include "vclDismissingDriver.h"
#include "vclForms.h"
#include "vclPeer.h"

namespace fuzzclient {

struct TEnv {
    std::string Root;
    // Kept for the whole run: Qt's own statics go before a late destruction could finish.
    vcl::TQApplication* QtApp = nullptr;
    std::unique_ptr<g3::TServerApplication> App;
    std::unique_ptr<g3::TServerUser> Session;
    vcl::TDismissingModalDriver Driver;
    e3::TClient* Client = nullptr;
    e3::TEventList* Events = nullptr;
};

inline TEnv& Env() {
    static TEnv env;
    return env;
}

// Everything a load or a reply may leave behind goes before the next input.
inline void FreeWindows() {
    while (vcl::Application().ComponentCount() > 0) delete vcl::Application().Components(0);
    vcl::FlushReleased();
    // Components made without an owner outlive the client; they go with the input.
    if (e3::TClient* c = Env().Client)
        while (!c->FreeComponents().Items.empty()) delete c->FreeComponents().Items.back().second;
}

inline void Setup() {
    TEnv& e = Env();
    std::string t = (std::filesystem::temp_directory_path() / "e3fuzz.XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    e.Root = t;
    std::filesystem::create_directories(e.Root + "/bin");
    std::filesystem::create_directories(e.Root + "/config/tfm");
    std::filesystem::create_directories(e.Root + "/config/img");
    u3::SetExeFileName(e.Root + "/bin/e3admin");
    u3::AppLogger().SetFileName(e.Root + "/bin/e3admin_ext.log");
    u3::AppLogger().SetLevel(0);
    testsupport::UseOffscreenScreen();
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char* argv[] = {arg0, nullptr};
    e.QtApp = new vcl::TQApplication(argc, argv);
    e.App = std::make_unique<g3::TServerApplication>();
    g3::SetServerApplication(e.App.get());
    e.Session = std::make_unique<g3::TServerUser>();
    e.Session->Logger().SetLevel(0);
    vcl::SetModalDriver(&e.Driver);
    e.Client = new e3::TClient("KYVGUIEngine", e.Session.get());
    e3::SetClient(e.Client);
    e.Events = new e3::TEventList(nullptr);
    e3::SetEventList(e.Events);
    std::atexit([] {
        TEnv& env = Env();
        FreeWindows();
        e3::SetClient(nullptr);
        delete env.Client;
        e3::SetEventList(nullptr);
        delete env.Events;
        vcl::SetModalDriver(nullptr);
        env.Session.reset();
        g3::SetServerApplication(nullptr);
        env.App.reset();
        std::error_code ec;
        std::filesystem::remove_all(env.Root, ec);
    });
}

}  // namespace fuzzclient
