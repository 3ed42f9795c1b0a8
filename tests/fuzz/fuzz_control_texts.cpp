// Fuzz target: the texts the controls take from the server half and from the person typing: a
// grid row cut into cells and each cell into its fields, numbers, registration numbers of every
// kind, and a Unicode caption's Base64 and UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

#include "FuzzSupport.h"
#include "e3DataList.h"
#include "e3Locale.h"
#include "e3RegNo.h"
#include "e3Unicode.h"
#include "u3Base64.h"

// The whole input is read in several ways at once. Each check names the rule it holds, and some
// pass the input along with it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::string_view cell : e3::SplitRowCells(text)) {
        std::string first, second;
        int span = 0, font = -1, background = -1;
        // span starts at 0, so the next check passes only if ParseDLCell sets a span of one or
        // more; font and background start at -1.
        e3::ParseDLCell(cell, first, span, font, background, second);
        fuzzsupport::Check(span >= 1, "a cell spans one column or more");
        // CellSpan on the raw cell must give the same span that ParseDLCell wrote.
        fuzzsupport::Check(e3::CellSpan(cell) == span, "the span read alone is the cell's",
                           std::string(cell));
    }
    int i32 = 0;
    std::int64_t i64 = 0;
    long double real = 0;
    (void)e3::ReadCellInteger(text, i32);
    // Texts containing '$' are left out of the 32/64-bit comparison; for any other text read as a
    // 32-bit value, the 64-bit read must succeed with the same value.
    if (e3::ReadInt32(text, i32) && text.find('$') == std::string::npos)
        fuzzsupport::Check(e3::ReadInt64(text, i64) && i64 == i32, "32 and 64 bits agree", text);
    (void)e3::ReadFloat(text, size ? static_cast<char>(data[0] | 0x20) : '.', real);
    // Every registration mode from 0 up to kRegNoModeCount - 1 is tried on the same text.
    for (int mode = 0; mode < e3::kRegNoModeCount; ++mode) {
        const auto split = e3::SplitRegNo(text, static_cast<e3::TRegNoMode>(mode));
        // Whatever the input length, the number part and the check part stay at 20 characters or
        // fewer.
        fuzzsupport::Check(split.Number.size() <= 20 && split.Check.size() <= 20,
                           "the parts of a registration number are capped", text);
        (void)e3::ValidateRegNo(text, static_cast<e3::TRegNoMode>(mode));
    }
    QString wide;
    if (e3::DecodeUtf8Strict(text, wide)) {
        const std::string bytes = wide.toUtf8().toStdString();
        // A leading UTF-8 byte order mark is cut before the comparison, so the decoded characters
        // must not include it.
        const std::string bare = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
        fuzzsupport::Check(bytes == bare, "valid UTF-8 decodes to its own characters", text);
    }
    std::string decoded;
    // For example, a strict 8-character text decoding to 4 bytes re-encodes to (4 + 2) / 3 * 4 = 8
    // characters.
    if (e3::DecodeBase64Strict(text, decoded))
        fuzzsupport::Check(u3::EncodeStringBase64(decoded).size() == text.size(),
                           "strict Base64 is as long as the encoding of its bytes", text);
    return 0;
}
