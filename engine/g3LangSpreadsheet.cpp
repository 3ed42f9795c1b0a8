// Spreadsheet exchange of a dictionary: the first worksheet of a workbook holds one header per
// column (the column's name) and one row per dictionary row. The workbook file is written and
// read here directly; no spreadsheet program is needed.
#include <optional>
#include <string>
#include <vector>

#include "g3LangDialogs.h"
#include "g3LangItemSession.h"
#include "g3LangUtil.h"
#include "u3Logger.h"
#include "u3Workbook.h"

namespace g3 {

namespace {
constexpr std::uint32_t kHeaderBlue = 0x000080;  // red 0, green 0, blue 128
const char* const kKeyHeader = "UniLang:";
const char* const kDuplicatesQuestion =
    "Press \"Yes\" if you want to override translations of the existing records with the same "
    "ones, press \"No\" if you want to add duplicate records or press \"Cancel\" to ignore "
    "duplicate records.";
// The refused words a message names at most.
constexpr std::size_t kRefusedShown = 10;

// A refused word as a message names it: quoted, cut after 60 characters, bytes that are no
// UTF-8 and control characters shown by their codes.
std::string RefusedWord(const std::string& word, const std::string& fault) {
    // Counts characters, not bytes. A lead byte gives the UTF-8 length: 1 below 0x80, 2 for C2–DF,
    // 3 for E0–EF, 4 for F0–F4, and 0 otherwise. A sequence is kept only when it fits and
    // u3::CellTextFault accepts it on its own.
    std::string shown;
    std::size_t i = 0;
    for (std::size_t characters = 0; i < word.size() && characters < 60; ++characters) {
        const auto c = static_cast<unsigned char>(word[i]);
        std::size_t length = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3
                                          : c >= 0xF0 && c < 0xF5 ? 4 : 0;
        if (length > 1 && (i + length > word.size() ||
                           !u3::CellTextFault(word.substr(i, length)).empty()))
            length = 0;
        // A rejected byte, a control character or DEL is shown as \x and two hex digits (0x1B
        // gives \x1B), and only that one byte is consumed.
        if (length == 0 || c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            shown += std::string("\\x") + hex[c >> 4] + hex[c & 0x0F];
            ++i;
        } else {
            shown.append(word, i, length);
            i += length;
        }
    }
    // "..." marks bytes left over after 60 characters.
    if (i < word.size()) shown += "...";
    return "\"" + shown + "\" (" + fault + ")";
}
}  // namespace

void TItemSession::ExportToExcel(const std::string& fileName) {
    u3::TWorkbookWriter book;
    // Words a cell cannot hold are left out, the rest is written, and the user is told which.
    std::vector<std::string> refused;
    // Instead of writing a refused word, the lambda records it with its fault, so one bad word
    // does not stop the export.
    const auto set = [&](int row, int column, const std::string& word, const u3::TCellFont* font) {
        if (const std::string fault = u3::CellTextFault(word); !fault.empty())
            refused.push_back(RefusedWord(word, fault));
        else
            book.SetCell(row, column, word, font);
    };
    try {
        u3::TCellFont header;
        header.Bold = header.Italic = header.Underline = true;
        header.Rgb = kHeaderBlue;
        // Row 1 holds the column names in bold, italic, underlined blue. Dictionary row r goes to
        // sheet row r+2 and column c to sheet column c+1, and only cells that hold a word are
        // written.
        for (int i = 0; i < ColumnCount(); ++i) set(1, i + 1, fLanguages[i]->Name, &header);
        for (std::size_t r = 0; r < fRows.size(); ++r)
            for (int c = 0; c < ColumnCount(); ++c)
                if (fRows[r]->PositionAt(c) >= 0)
                    set(static_cast<int>(r) + 2, c + 1, fRows[r]->WordAtColumn(c), nullptr);
        book.AutoFitColumns();
        book.SaveAs(fileName);
    } catch (const std::exception& e) {
        ShowLangError("TItemSession.ExportToExcel", e.what());
        return;
    }
    if (refused.empty()) return;
    // At most ten refused words are listed. With 12 the text reads "written without 12 words a
    // cell cannot hold:", then ten lines, then "... and 2 more".
    std::string text = "The workbook " + fileName + " is written without " +
                       std::to_string(refused.size()) +
                       (refused.size() == 1 ? " word" : " words") + " a cell cannot hold:";
    for (std::size_t i = 0; i < refused.size() && i < kRefusedShown; ++i)
        text += "\n" + refused[i];
    if (refused.size() > kRefusedShown)
        text += "\n... and " + std::to_string(refused.size() - kRefusedShown) + " more";
    ShowLangError("TItemSession.ExportToExcel", text);
}

// A file that cannot be opened as a workbook raises ELangException to the caller. Any later
// std::exception is only logged, and the rows added so far stay.
void TItemSession::ImportFromExcel(const std::string& fileName) {
    std::optional<u3::TWorksheet> sheet;
    try {
        sheet = u3::TWorksheet::LoadFirstSheet(fileName);
    } catch (const u3::EWorkbookError& e) {
        throw ELangException(e.what());
    }
    try {
        const int columns = sheet->ColumnCount();
        const int rows = sheet->RowCount();
        // Indexed by 1-based sheet column (slot 0 unused), holding the session column index or -1.
        std::vector<int> positions(static_cast<std::size_t>(std::max(columns, 0)) + 1, -1);
        const TLanguage* keyColumn = nullptr;
        int keySheetColumn = -1;
        for (int c = 1; c <= columns; ++c) {
            const std::string header = sheet->Cell(1, c);
            // Unknown headers become new visible, non-remark columns with the header as name and
            // caption and the tag "-<header>:>".
            if (!fLanguages.Contains(header)) {
                auto column = std::make_unique<TLanguage>();
                column->Name = header;
                column->Caption = header;
                column->Tag = "-" + header + ":>";
                column->Remark = false;
                column->Visible = true;
                AddLanguage(std::move(column));
            }
            const int position = fLanguages.IndexOf(header);
            positions[static_cast<std::size_t>(c)] = position;
            // The key column's header equals "UniLang:" without regard to case; when several
            // headers match, the last one wins.
            if (position >= 0 && lang::Upper(header) == lang::Upper(kKeyHeader)) {
                keyColumn = fLanguages[position];
                keySheetColumn = c;
            }
        }
        bool override = false, skipDuplicates = false;
        // The question is asked only when a key column exists and the session already holds rows.
        // Yes replaces the rows holding the key, No adds duplicates, and Cancel skips sheet rows
        // whose key is already present.
        if (keyColumn && RowCount() > 0) {
            switch (AskLang("Question", kDuplicatesQuestion)) {
                case TLangAnswer::Yes:
                    override = true;
                    break;
                case TLangAnswer::Cancel:
                    skipDuplicates = true;
                    break;
                case TLangAnswer::No:
                    break;
            }
        }
        // Data starts at sheet row 2, below the headers.
        for (int r = 2; r <= rows; ++r) {
            const std::string key = sheet->Cell(r, keySheetColumn);
            // FindRow searches the whole session, so it also sees rows added earlier in this same
            // import.
            if (skipDuplicates && FindRow(key, *keyColumn)) continue;
            TLanguageWord words;
            // Sized after any new columns were added; session columns missing from the sheet stay
            // empty.
            words.Fill(ColumnCount());
            for (int c = 1; c <= columns; ++c) {
                const int position = positions[static_cast<std::size_t>(c)];
                if (position >= 0) words[static_cast<std::size_t>(position)] = sheet->Cell(r, c);
            }
            if (override)
                ReplaceRowsWithWord(key, *keyColumn, words);
            else
                AddRow(words);
        }
    } catch (const std::exception& e) {
        // The import ends here; the rows imported so far stay.
        u3::LogError("TItemSession.ImportFromExcel", e.what());
    }
}

}  // namespace g3
