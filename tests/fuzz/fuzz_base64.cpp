// Fuzz target: Base64 decoding of any text, and encoding that decodes back to the same bytes.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "u3Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        std::string decoded = u3::DecodeBase64String(input);
        (void)decoded;
    } catch (const std::exception&) {
    }
    const std::string encoded = u3::EncodeStringBase64(input);
    fuzzsupport::Check(encoded.size() == (size + 2) / 3 * 4, "encoded length");
    fuzzsupport::Check(u3::DecodeBase64String(encoded) == input, "encode then decode");
    return 0;
}
