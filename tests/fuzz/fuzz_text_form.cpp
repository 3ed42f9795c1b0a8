// Fuzz target: the text-form loader building a window or frame from any lines.
#include <cstdint>
#include <string>

#include "ClientFuzzEnv.h"
#include "g3TextForm.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzclient::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    g3::TMemoryTextStream stream(text);
    vcl::TComponent* built = e3::LoadTextForm(stream);
    (void)built;
    fuzzclient::FreeWindows();
    return 0;
}
