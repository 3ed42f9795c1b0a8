// Spreadsheet workbooks (.xlsx) for the exchange of tables with spreadsheet programs: a writer of
// one worksheet (libxlsxwriter) and a reader of a workbook's first worksheet (minizip and libxml2).
//
// The reader is meant for files from anywhere: every part is read with a cap on its unpacked size,
// no network access or external entity is ever loaded, and cell references that do not parse are
// skipped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "u3Exception.h"

namespace u3 {

class EWorkbookError : public Exception {
public:
    using Exception::Exception;
};

// The look of a cell's text.
struct TCellFont {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    std::uint32_t Rgb = 0;  // 0xRRGGBB
};

// One worksheet being built; rows and columns count from 1, as in the spreadsheet.
class TWorkbookWriter {
public:
    // Sets the text of cell (row, column); a cell set twice keeps the last text. Raises
    // EWorkbookError, naming the text, when it cannot be stored (CellTextFault).
    void SetCell(int row, int column, const std::string& text, const TCellFont* font = nullptr);
    // Sizes every column to its widest text.
    void AutoFitColumns();
    // Writes the workbook with one worksheet to `fileName`, replacing the file atomically, once
    // the workbook made reads back with every text as it was set. Raises EWorkbookError when the
    // workbook cannot be made, written or read back.
    void SaveAs(const std::string& fileName) const;

private:
    struct TCell {
        std::string Text;
        bool HasFont = false;
        TCellFont Font;
    };
    std::map<std::pair<int, int>, TCell> FCells;
    std::map<int, double> FWidths;
};

// The first worksheet of a workbook as text cells.
class TWorksheet {
public:
    // Reads the first worksheet of `fileName`. Raises EWorkbookError when the file is missing,
    // unreadable or no workbook.
    static TWorksheet LoadFirstSheet(const std::string& fileName);

    // The used range: the smallest block holding every cell that has a value (0 when empty).
    int FirstRow() const { return FFirstRow; }
    int FirstColumn() const { return FFirstColumn; }
    int RowCount() const { return FRowCount; }
    int ColumnCount() const { return FColumnCount; }
    // The text of cell (row, column), counting from 1; empty for a cell without a value.
    std::string Cell(int row, int column) const;

    // Parses a worksheet part and its shared strings (tests, fuzzing).
    static TWorksheet FromParts(const std::string& sheetXml, const std::string& sharedStringsXml);

private:
    std::map<std::pair<int, int>, std::string> FCells;
    int FFirstRow = 0, FFirstColumn = 0, FRowCount = 0, FColumnCount = 0;
};

// A cell holds at most this many characters (code points of the text as the user sees it).
inline constexpr std::size_t kMaxCellCharacters = 32'767;

// Why `text` cannot be a cell's text: it is no UTF-8, or longer than a cell holds; empty when
// it can.
std::string CellTextFault(std::string_view text);

// A cell's text as the workbook stores it: a character XML cannot carry (a control character
// other than tab and line feed, a NUL, U+FFFE, U+FFFF) becomes the escape "_xHHHH_" of its code,
// and an underscore that would be read with what follows it as such an escape is itself escaped
// ("_x005F_"), so that every text comes back as it was. DecodeCellText reads both forms back, as
// spreadsheet programs do. The text must be UTF-8 (CellTextFault).
std::string EncodeCellText(std::string_view text);
std::string DecodeCellText(std::string_view text);

// "B12" -> row 12, column 2. False when the text is no cell reference.
bool ParseCellReference(const std::string& reference, int& row, int& column);

}  // namespace u3
