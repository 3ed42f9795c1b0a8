// Fuzz target: the field splitters and the replacing helpers on any text and delimiter.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "u3StrLib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input's three parts are the text, the delimiter and the replacement.
    auto parts = fuzzsupport::SplitParts(data, size, 3);
    const std::string& text = parts[0];
    const std::string& delimiter = parts[1];
    const std::string& replacement = parts[2];
    const int count = u3::GetFieldCount(text, delimiter);
    fuzzsupport::Check(count >= 0, "field count");
    std::string joined;
    // Index -1 and index count lie outside the fields, so each getter gets one out-of-range call;
    // the loop stops at 64.
    for (int i = -1; i <= count && i < 64; ++i) {
        std::string field = u3::GetField(text, i, delimiter);
        // The delimiter goes before every field but the first: fields "a" and "b" with "," give
        // "a,b".
        if (i >= 0 && i < count) joined += (i ? delimiter : std::string()) + field;
        (void)u3::GetPipeField(text, i, "def");
    }
    // The round trip is checked only when the loop covered every field.
    if (!delimiter.empty() && count > 0 && count < 64)
        fuzzsupport::Check(joined == text, "fields joined give the text", text);
    std::string a = u3::ReplaceAll(text, delimiter, replacement);
    std::string b = u3::ReplaceAllFast(text, delimiter, replacement);
    std::string c = u3::ReplaceAllGrow(text, delimiter, replacement);
    fuzzsupport::Check(a == b && b == c, "the three replacers agree", text);
    return 0;
}
