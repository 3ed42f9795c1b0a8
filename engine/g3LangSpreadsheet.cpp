// Spreadsheet exchange of a dictionary: the first worksheet of a workbook holds one header per
// column (the column's name) and one row per dictionary row. The workbook file is written and
// read here directly; no spreadsheet program is needed.
#include <optional>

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
}  // namespace

void TItemSession::ExportToExcel(const std::string& fileName) {
    u3::TWorkbookWriter book;
    try {
        u3::TCellFont header;
        header.Bold = header.Italic = header.Underline = true;
        header.Rgb = kHeaderBlue;
        for (int i = 0; i < ColumnCount(); ++i)
            book.SetCell(1, i + 1, fLanguages[i]->Name, &header);
        for (std::size_t r = 0; r < fRows.size(); ++r)
            for (int c = 0; c < ColumnCount(); ++c)
                if (fRows[r]->PositionAt(c) >= 0)
                    book.SetCell(static_cast<int>(r) + 2, c + 1, fRows[r]->WordAtColumn(c));
        book.AutoFitColumns();
        book.SaveAs(fileName);
    } catch (const std::exception& e) {
        // The workbook is dropped unsaved; the caller is not told.
        u3::LogError("TItemSession.ExportToExcel", e.what());
    }
}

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
        std::vector<int> positions(static_cast<std::size_t>(std::max(columns, 0)) + 1, -1);
        const TLanguage* keyColumn = nullptr;
        int keySheetColumn = -1;
        for (int c = 1; c <= columns; ++c) {
            const std::string header = sheet->Cell(1, c);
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
            if (position >= 0 && lang::Upper(header) == lang::Upper(kKeyHeader)) {
                keyColumn = fLanguages[position];
                keySheetColumn = c;
            }
        }
        bool override = false, skipDuplicates = false;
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
        for (int r = 2; r <= rows; ++r) {
            const std::string key = sheet->Cell(r, keySheetColumn);
            if (skipDuplicates && FindRow(key, *keyColumn)) continue;
            TLanguageWord words;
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
