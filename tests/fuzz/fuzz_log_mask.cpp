// Fuzz target: masking the secrets of an event message or reply before it is logged. The text is
// read as the session reads a message; every item whose name (or, for "Client._SetVariable", whose
// variable) holds a secret must read "*****" from the masked text, and masking changes nothing
// else: the same lines with the same line ends, the same item names.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "g3Message.h"
#include "g3Serv.h"
#include "g3Stream.h"
#include "u3StrLib.h"
#include "u3Text.h"

namespace {

// The items the reader gets through before the text ends or fails it.
std::vector<std::pair<std::string, std::string>> ReadItems(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> items;
    g3::TMemoryTextStream stream(text);
    try {
        g3::TMessageReader reader(stream);
        while (reader.More()) {
            std::string name = reader.ReadName();
            std::string value = reader.ReadValue();
            items.emplace_back(std::move(name), std::move(value));
            reader.SkipSeparator();
        }
    } catch (const std::exception&) {
    }
    return items;
}

bool HoldsSecret(const std::string& name, const std::string& value) {
    if (g3::IsSecretName(name)) return true;
    return u3::SameText(u3::Trim(name), "Client._SetVariable") &&
           g3::IsSecretName(u3::GetField(value, 0, "<|>"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string masked = g3::MaskMessageText(text);
    const auto before = u3::SplitLinesKeepingEnds(text);
    const auto after = u3::SplitLinesKeepingEnds(masked);
    fuzzsupport::Check(before.size() == after.size(), "masking keeps the number of lines", text);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string& a = before[i];
        const std::string& b = after[i];
        const std::size_t endA = a.find_first_of("\r\n");
        const std::size_t endB = b.find_first_of("\r\n");
        const std::string lineEndA = endA == std::string::npos ? std::string() : a.substr(endA);
        const std::string lineEndB = endB == std::string::npos ? std::string() : b.substr(endB);
        fuzzsupport::Check(lineEndA == lineEndB, "masking keeps every line end", text);
        fuzzsupport::Check(a == b || b.substr(0, endB) == "*****",
                           "a changed line is the mask only", text);
    }
    const auto items = ReadItems(text);
    const auto maskedItems = ReadItems(masked);
    fuzzsupport::Check(maskedItems.size() >= items.size(), "the masked text reads as far", text);
    for (std::size_t i = 0; i < items.size(); ++i) {
        fuzzsupport::Check(maskedItems[i].first == items[i].first, "item names stay", text);
        if (HoldsSecret(items[i].first, items[i].second))
            fuzzsupport::Check(maskedItems[i].second == "*****", "a secret value is masked",
                               text);
    }
    return 0;
}
