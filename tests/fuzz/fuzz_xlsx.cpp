// Fuzz target: the first-worksheet reader of workbooks. An input that starts like a ZIP archive
// is read as a workbook file; any other is a worksheet part and, after a "\n--\n" line, its
// shared strings. A workbook is read or refused with EWorkbookError, and no cell holds more text
// than the parts it came from (no entity expands). The same input read as a cell's text comes back
// as it was through its stored form, when a cell can hold it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "u3Workbook.h"
#include "u3XMLParser.h"

namespace {

void CheckCells(const u3::TWorksheet& sheet, std::size_t partBytes) {
    fuzzsupport::Check(sheet.RowCount() >= 0 && sheet.ColumnCount() >= 0, "sizes are counts");
    for (int r = 0; r < std::min(sheet.RowCount(), 64); ++r)
        for (int c = 0; c < std::min(sheet.ColumnCount(), 64); ++c) {
            const std::string cell = sheet.Cell(sheet.FirstRow() + r, sheet.FirstColumn() + c);
            fuzzsupport::Check(cell.size() <= partBytes, "a cell holds no more than its parts",
                               cell.substr(0, 200));
        }
}

// The stored form of `text` read back from a shared-strings part as the writer makes it.
void CheckRoundTrip(const std::string& text) {
    if (!u3::CellTextFault(text).empty()) return;
    const std::string stored = u3::EncodeCellText(text);
    fuzzsupport::Check(u3::DecodeCellText(stored) == text, "a text comes back as it was", stored);
    // Escaped as the writers escape it (">" too: "]]>" may not stand in a text).
    const std::string xml = u3::XMLEscape(stored);
    const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const u3::TWorksheet sheet = u3::TWorksheet::FromParts(
        "<worksheet" + ns + R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row>)" +
            "</sheetData></worksheet>",
        "<sst" + ns + R"(><si><t xml:space="preserve">)" + xml + "</t></si></sst>");
    fuzzsupport::Check(sheet.Cell(1, 1) == text, "a stored text reads back as it was", stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        const std::string file = fuzzsupport::TempFolder() + "/in.xlsx";
        fuzzsupport::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
        try {
            // The parts of a small archive may unpack to more than it holds: allow for that.
            CheckCells(u3::TWorksheet::LoadFirstSheet(file), size * 1100);
        } catch (const u3::EWorkbookError&) {
        }
        return 0;
    }
    CheckRoundTrip(std::string(reinterpret_cast<const char*>(data), size));
    const auto parts = fuzzsupport::SplitParts(data, size, 2);
    try {
        CheckCells(u3::TWorksheet::FromParts(parts[0], parts[1]), size);
    } catch (const u3::EWorkbookError&) {
    }
    return 0;
}
