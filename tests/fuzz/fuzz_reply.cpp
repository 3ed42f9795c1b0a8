// Fuzz target: the client applying any reply text to a window built from a small text form.
#include <cstdint>
#include <string>

#include "ClientFuzzEnv.h"
#include "g3ClientSender.h"
#include "g3TextForm.h"
#include "u3Text.h"

namespace {

const char* const kForm =
    "{\r\n[\r\nClassName\r\nTe3_ClientForm\r\nName\r\nFormFuzz\r\nCaption\r\nFuzz\r\n]\r\n"
    "[\r\nClassName\r\nTe3_Edit\r\nParent\r\nFormFuzz\r\nName\r\nedtName\r\n]\r\n"
    "[\r\nClassName\r\nTe3_Panel\r\nParent\r\nFormFuzz\r\nName\r\npnlMain\r\n]\r\n"
    "[\r\nClassName\r\nTe3_Label\r\nParent\r\npnlMain\r\nName\r\nlblText\r\n]\r\n"
    "}\r\n;\r\n{\r\n}\r\n;\r\n{\r\n}\r\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzclient::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g3::TMemoryTextStream form(kForm);
    e3::LoadTextForm(form);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Commands that touch this machine's files or start programs are not fuzzed here.
    for (const char* command : {"ReceiveFile", "StartURL", "ForceDirectories"})
        if (u3::PosText(command, text) > 0) return 0;
    g3::TMemoryTextStream reply(text);
    auto sender = e3::TClientSender::CreateNamed("FormFuzz");
    try {
        sender->ApplyReply(reply);
    } catch (const std::exception&) {
    }
    sender.reset();
    fuzzclient::FreeWindows();
    return 0;
}
