// Fuzz target: a session's event entry on any sender, class, handler name and message text.
// The input's parts are separated by "\n--\n" lines: sender, sender class, event name, message.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzServerApp.h"
#include "FuzzSupport.h"
#include "g3Serv.h"
#include "u3Logger.h"
#include "u3Utils.h"

namespace {

std::unique_ptr<g3::TServerApplication> gApp;
std::unique_ptr<g3::TServerUser> gSession;

void Cleanup() {
    gSession.reset();
    g3::SetServerApplication(nullptr);
    gApp.reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gApp = fuzzsupport::StartServerApplication();
    gSession = std::make_unique<g3::TServerUser>();
    gSession->Logger().SetLevel(0);
    gSession->RegisterProcedure("Fuzz_Handler", [](g3::TServerUser& u) {
        u.SetOutput("Form.Label.Caption", g3::TVariant(u.GetInputString("Edit.Text")));
        u.SetOutput("Client._Callback", g3::TVariant{std::string("Fuzz_Other"), std::string("1")});
    });
    std::atexit(Cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!gSession) return 0;
    auto parts = fuzzsupport::SplitParts(data, size, 4);
    const std::string event = parts[2].empty() ? std::string("Fuzz_Handler") : parts[2];
    std::string reply = gSession->IExecuteEvent(1, parts[0], parts[1], event, parts[3]);
    fuzzsupport::Check(!reply.empty(), "an event call always answers");
    return 0;
}
