// Fuzz target: Base64 decoding of any text (also into one reused buffer, against the plain
// reading of the rules), and encoding that decodes back to the same bytes.
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "u3Base64.h"

namespace {

// The decoder's rules read plainly: characters below code 31 dropped, a length that is no
// multiple of four refused, characters outside the alphabet worth nothing, '=' in the third or
// fourth place of a group ending that group's bytes.
std::optional<std::string> PlainDecode(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string kept;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 31) kept += c;
    if (kept.size() % 4 != 0) return std::nullopt;
    auto val = [](char c) -> std::uint32_t {
        const size_t at = alphabet.find(c);
        return at == std::string::npos ? 0 : static_cast<std::uint32_t>(at);
    };
    std::string out;
    for (size_t i = 0; i < kept.size(); i += 4) {
        const std::uint32_t v = (val(kept[i]) << 18) | (val(kept[i + 1]) << 12) |
                                (val(kept[i + 2]) << 6) | val(kept[i + 3]);
        out += static_cast<char>(v >> 16);
        if (kept[i + 2] == '=') continue;
        out += static_cast<char>(v >> 8);
        if (kept[i + 3] == '=') continue;
        out += static_cast<char>(v);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        std::string decoded = u3::DecodeBase64String(input);
        (void)decoded;
    } catch (const std::exception&) {
    }
    static const u3::TDecoderMIME decoder;
    static std::string buffer;  // kept from input to input, as the session list keeps it
    const std::optional<std::string> plain = PlainDecode(input);
    const bool read = decoder.DecodeInto(input, buffer);
    fuzzsupport::Check(read == plain.has_value(), "decoded where the plain rules decode");
    fuzzsupport::Check(read ? buffer == *plain : buffer.empty(), "the plain rules' bytes");
    const std::string encoded = u3::EncodeStringBase64(input);
    fuzzsupport::Check(encoded.size() == (size + 2) / 3 * 4, "encoded length");
    fuzzsupport::Check(u3::DecodeBase64String(encoded) == input, "encode then decode");
    return 0;
}
