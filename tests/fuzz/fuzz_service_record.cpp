// Fuzz target: a service's record and pid file in the service folder, read as the service list
// reads them. The input's parts are separated by "\n--\n" lines: record, pid file. A record
// that reads is written back and reads again to the same service.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "PlatformError.h"
#include "Services.h"

namespace {

std::shared_ptr<platform::IServices> gServices;

void Cleanup() {
    gServices.reset();
}

bool Same(const platform::ServiceConfig& a, const platform::ServiceConfig& b) {
    if (a.failureActions.actions.size() != b.failureActions.actions.size()) return false;
    for (std::size_t i = 0; i < a.failureActions.actions.size(); ++i)
        if (a.failureActions.actions[i].type != b.failureActions.actions[i].type ||
            a.failureActions.actions[i].delayMs != b.failureActions.actions[i].delayMs)
            return false;
    return a.name == b.name && a.displayName == b.displayName && a.binaryPath == b.binaryPath &&
           a.args == b.args && a.startType == b.startType &&
           a.delayedAutoStart == b.delayedAutoStart && a.dependencies == b.dependencies &&
           a.failureActions.resetPeriodSec == b.failureActions.resetPeriodSec &&
           a.failureActions.rebootMessage == b.failureActions.rebootMessage &&
           a.failureActions.command == b.failureActions.command;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gServices = platform::MakePosixServices(fuzzsupport::TempFolder());
    std::atexit(Cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::SplitParts(data, size, 2);
    const std::string& root = fuzzsupport::TempFolder();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root))
        std::filesystem::remove(e.path(), ec);
    fuzzsupport::WriteFile(root + "/fuzz.service", parts[0]);
    fuzzsupport::WriteFile(root + "/fuzz.pid", parts[1]);
    try {
        (void)gServices->ProcessId("fuzz");
        (void)gServices->State("fuzz");
        platform::ServiceConfig c = gServices->Query("fuzz");
        c.name = "fuzz";
        gServices->Change(c);
        fuzzsupport::Check(Same(gServices->Query("fuzz"), c), "a record reads back as written",
                           parts[0]);
    } catch (const platform::PlatformError&) {
    }
    (void)gServices->Names();
    return 0;
}
