// Fuzz target: the session-list text that a plug-in server answers, split and parsed.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "factory_mtdORBC.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)tool::SplitUserInfoItems(text);
    tool::Te3ServerUsersInfo list;
    // The last three arguments are applied to every parsed record, so the loop below expects each
    // record's ApplicationName to be "App" whatever the text holds.
    tool::ParseServerUsersInfo(list, text, "App", "IDL:FPluginGUIEngineFactory:3.0",
                               "inet:localhost:1");
    for (int i = 0; i < list.Count(); ++i) {
        const tool::Te3UserInfo& u = list.Items(i);
        fuzzsupport::Check(u.ApplicationName == "App", "each record names its server");
    }
    (void)tool::AddressToCorbaloc(text);
    return 0;
}
