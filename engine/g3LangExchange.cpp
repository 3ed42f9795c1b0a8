// Dictionary editing helpers: remark columns, use counter, prefix search, duplicates report and
// the text exchange (the spreadsheet exchange is in g3LangSpreadsheet.cpp).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "g3LangDialogs.h"
#include "g3LangItemSession.h"
#include "g3LangUtil.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace g3 {

namespace {

// Compares the first upperText.size() characters of the uppercased word with upperText, so
// upperText must already be uppercased. A word shorter than the prefix never matches, and an empty
// prefix matches every word.
bool StartsUpper(std::string_view word, const std::string& upperText) {
    std::string w = lang::Upper(word);
    return w.compare(0, upperText.size(), upperText) == 0;
}

// Writes the lines (CR LF) with the backup rule of dictionary files.
void WriteLinesWithBackup(const std::string& fileName, const std::vector<std::string>& lines) {
    // A file name without a directory is written beside the executable. The backup keeps the same
    // directory and inserts "~" after the last dot, e.g. "words.txt" gets the backup "words.~txt".
    std::string dir = u3::ExtractFilePath(fileName);
    if (dir.empty()) dir = u3::ExtractFilePath(u3::GetExeFileName());
    const std::string target = dir + u3::ExtractFileName(fileName);
    const std::string backup = dir + DictionaryBackupName(fileName);
    std::string text;
    // Every line, the last one included, ends with CR LF, so an empty string in lines becomes a
    // blank line in the file.
    for (const std::string& l : lines) {
        text += l;
        text += "\r\n";
    }
    WriteWithBackup(target, backup, text);
}

}  // namespace

// Adds one to the number in the "STATISTICS" column of the row: an empty cell becomes "1" and "41"
// becomes "42". Without that column, only the row number is checked.
void TItemSession::CountUse(int rowNumber) {
    TLanguageItem* row = RowAt(rowNumber);
    int c = fLanguages.IndexOf("STATISTICS");
    if (c < 0) {
        if (!row)
            throw ELangException("List index out of bounds (" + std::to_string(rowNumber) + ")");
        return;
    }
    if (!row) throw ELangException("List index out of bounds (" + std::to_string(rowNumber) + ")");
    std::string w = row->WordAtColumn(c);
    long long value = 1;
    // The whole cell must parse as an integer. For "4x", stoll stops after one character, so used
    // is 1 against a size of 2 and the exception is thrown. An out-of-range value makes stoll
    // throw, which leads to the same message.
    if (row->PositionAt(c) >= 0) {
        std::size_t used = 0;
        try {
            value = std::stoll(w, &used) + 1;
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != w.size())
            throw ELangException("'" + w + "' is not a valid integer value");
    }
    SetCell(rowNumber, c, std::to_string(value));
}

// Removes the row holding the word at position in the column's word list and adds a new row built
// from words, so the replacement does not keep the old row index.
void TItemSession::ReplaceWordRow(int position, const TLanguage& column,
                                  const TLanguageWord& words) {
    DeleteRowOfWord(position, column);
    AddRow(words);
    Modified = true;
}

// Checks first that words carries a non-empty value for at least one remark column, so a call with
// none throws before the row is looked up or changed.
TLanguageItem* TItemSession::UpdateRemarks(int rowNumber, const TLanguageWord& words) {
    bool any = false;
    for (int i = 0; i < ColumnCount() && i < static_cast<int>(words.size()); ++i)
        if (fLanguages[i]->Remark && !words[static_cast<std::size_t>(i)].empty()) any = true;
    if (!any) throw ELangException("Remark not found. Operation aborted.");
    TLanguageItem* row = RowAt(rowNumber);
    if (!row) throw ELangException("List index out of bounds (" + std::to_string(rowNumber) + ")");
    // Only remark columns are touched: an empty or absent word deletes the cell and any other word
    // overwrites it. The non-remark words of the row stay as they are.
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!fLanguages[i]->Remark) continue;
        const std::string w =
            i < static_cast<int>(words.size()) ? words[static_cast<std::size_t>(i)] : std::string();
        if (w.empty())
            DeleteCell(rowNumber, i);
        else
            SetCell(rowNumber, i, w);
    }
    Modified = true;
    return row;
}

void TItemSession::ClearRemarks(int rowNumber) {
    TLanguageItem* row = RowAt(rowNumber);
    if (!row) throw ELangException("List index out of bounds (" + std::to_string(rowNumber) + ")");
    for (int i = 0; i < ColumnCount(); ++i)
        if (fLanguages[i]->Remark) RemoveWordOfRow(row, i);
    Modified = true;
}

// The column must be registered. The row is found through the word at position in that column's
// word list, and all of its remark cells are cleared.
void TItemSession::DeleteRemarksOfWord(int position, const TLanguage& column) {
    if (Col(column) < 0)
        throw ELangException(LangMessage("Remark \"%s\" is not registered.", column.Caption));
    TLanguageItem* row = RowOfWord(position, column);
    if (!row)
        throw ELangException(
            LangMessage("Element with index \"%s\" not found.", std::to_string(position)));
    ClearRemarks(IndexOfRow(row));
}

// Finds the first word that starts with text, ignoring case. With ownOrder the word lists are
// walked in their own order and a row index is returned; anyColumn makes it try every column in
// turn. Otherwise rows are visited in the order of listColumn's word list and the position in that
// list is returned. -1 means no match or an unregistered column.
int TItemSession::SearchRow(std::string_view text, bool ownOrder, bool anyColumn,
                            const TLanguage* listColumn, const TLanguage* column) const {
    const std::string up = lang::Upper(text);
    if (ownOrder && anyColumn) {
        for (int c = 0; c < ColumnCount(); ++c) {
            const TOneLangList& list = WordList(c);
            for (int i = 0; i < list.Count(); ++i)
                if (StartsUpper(list.At(i).Word, up)) return IndexOfRow(list.At(i).Row);
        }
        return -1;
    }
    if (ownOrder) {
        int c = column ? Col(*column) : -1;
        if (c < 0) return -1;
        const TOneLangList& list = WordList(c);
        for (int i = 0; i < list.Count(); ++i)
            if (StartsUpper(list.At(i).Word, up)) return IndexOfRow(list.At(i).Row);
        return -1;
    }
    int lc = listColumn ? Col(*listColumn) : -1;
    if (lc < 0) return -1;
    int cc = column ? Col(*column) : -1;
    const TOneLangList& list = WordList(lc);
    // Here a row matches if its word in column starts with the text, or with anyColumn if any of
    // its filled words does. Cells with a negative position are empty and skipped.
    for (int i = 0; i < list.Count(); ++i) {
        const TLanguageItem* row = list.At(i).Row;
        if (!row) continue;
        bool match = false;
        if (anyColumn) {
            for (int c = 0; c < ColumnCount() && !match; ++c)
                if (row->Positions[static_cast<std::size_t>(c)] >= 0 &&
                    StartsUpper(row->WordAtColumn(c), up))
                    match = true;
        } else if (cc >= 0 && row->Positions[static_cast<std::size_t>(cc)] >= 0) {
            match = StartsUpper(row->WordAtColumn(cc), up);
        }
        if (match) return i;
    }
    return -1;
}

// Appends to report, for each non-remark column with repeated words, the column caption followed
// by one "  word:count" line per repeated word. Columns without repeats leave nothing behind.
void TItemSession::DuplicatesReport(std::vector<std::string>& report) const {
    for (int c = 0; c < ColumnCount(); ++c) {
        if (fLanguages[c]->Remark) continue;
        // A placeholder for the caption is added before the counts so that the caption comes
        // first. It is filled in or erased once the column has been scanned.
        report.emplace_back();
        const std::size_t header = report.size() - 1;
        bool any = false;
        const TOneLangList& list = WordList(c);
        int i = 0;
        // Counts runs of adjacent equal words: for the list a, a, b, c, c, c this adds "  a:2" and
        // "  c:3".
        while (i < list.Count()) {
            int j = i + 1;
            while (j < list.Count() && list.At(j).Word == list.At(i).Word) ++j;
            if (j - i >= 2) {
                report.push_back("  " + list.At(i).Word + ":" + std::to_string(j - i));
                any = true;
            }
            i = j;
        }
        if (any)
            report[header] = fLanguages[c]->Caption;
        else
            report.erase(report.begin() + static_cast<std::ptrdiff_t>(header));
    }
}

// Kind 2 goes to the spreadsheet, kind 3 to a wide dictionary file, and any other value to the
// text exchange format.
void TItemSession::Export(const std::string& fileName, int kind) {
    switch (kind) {
        case 2:
            ExportToExcel(fileName);
            break;
        case 3:
            SaveToFileWide(fileName);
            break;
        default:
            ExportToText(fileName);
            break;
    }
}

// Kinds 1 and 2 read the text exchange format and kind 3 reads the spreadsheet; any other kind
// does nothing.
void TItemSession::Import(const std::string& fileName, int kind) {
    switch (kind) {
        case 1:
        case 2:
            ImportFromText(fileName);
            break;
        case 3:
            ImportFromExcel(fileName);
            break;
        default:
            break;
    }
}

// Produces one "Tag>word" line per filled cell of each row, then an empty line closing the row, in
// row order. A row with no filled cells gives only the empty line.
std::vector<std::string> TItemSession::TextExchangeLines() const {
    std::vector<std::string> lines;
    for (const auto& row : fRows) {
        for (int c = 0; c < ColumnCount(); ++c)
            if (row->Positions[static_cast<std::size_t>(c)] >= 0)
                lines.push_back(fLanguages[c]->Tag + ">" + row->WordAtColumn(c));
        lines.emplace_back();
    }
    return lines;
}

// Errors are shown through ShowLangError and reported as false instead of propagating.
bool TItemSession::ExportToText(const std::string& fileName) {
    try {
        WriteLinesWithBackup(fileName, TextExchangeLines());
        return true;
    } catch (const std::exception& e) {
        ShowLangError("TItemSession.ExportToText", e.what());
        return false;
    }
}

// Writes rows in the order of the given column's word list, each as a "Tag>word" line for every
// column (empty cells give "Tag>"), then an empty line. The registration check sits outside the
// try, so whatever it throws reaches the caller.
bool TItemSession::ExportColumnToText(const std::string& fileName, const TLanguage& column) {
    CheckRegistered(column, column.Caption);
    try {
        std::vector<std::string> lines;
        const TOneLangList& list = WordList(Col(column));
        for (int i = 0; i < list.Count(); ++i) {
            const TLanguageItem* row = list.At(i).Row;
            for (int c = 0; c < ColumnCount(); ++c)
                lines.push_back(fLanguages[c]->Tag + ">" +
                                (row ? row->WordAtColumn(c) : std::string()));
            lines.emplace_back();
        }
        WriteLinesWithBackup(fileName, lines);
        return true;
    } catch (const std::exception& e) {
        ShowLangError("TItemSession.ExportColumnToText", e.what());
        return false;
    }
}

// Reads blocks of "Tag>word" lines, separated by empty lines, into rows. A block where no line
// gives a non-empty word adds no row.
void TItemSession::ImportTextLines(const std::vector<std::string>& lines) {
    std::size_t i = 0;
    while (i < lines.size()) {
        TLanguageWord words;
        // words has one slot per column. The loop after it skips lines that are blank after
        // trimming, but only before a block; inside a block, only a truly empty line ends it.
        words.Fill(ColumnCount());
        while (i < lines.size() && u3::Trim(lines[i]).empty()) ++i;
        bool any = false;
        while (i < lines.size() && !lines[i].empty()) {
            const std::string& line = lines[i];
            int found = -1;
            std::size_t at = std::string::npos;
            // The first column whose tag occurs anywhere in the line claims it, and the word
            // starts one character past the tag, skipping the ">" after it. A later line for the
            // same column overwrites the earlier word.
            for (int c = 0; c < ColumnCount(); ++c) {
                const std::string& tag = fLanguages[c]->Tag;
                if (tag.empty()) continue;
                at = line.find(tag);
                if (at != std::string::npos) {
                    found = c;
                    break;
                }
            }
            if (found >= 0) {
                std::size_t from = at + fLanguages[found]->Tag.size() + 1;
                std::string rest = from < line.size() ? line.substr(from) : std::string();
                if (!rest.empty()) {
                    words[static_cast<std::size_t>(found)] = rest;
                    any = true;
                }
                ++i;
                continue;
            }
            // An unknown tag before ">" becomes a new visible, non-remark column named by the tag
            // without its first and last character, e.g. "[EN]" gives "EN". words grows by one
            // slot to match ColumnCount, and the same line is read again to fill that slot.
            std::size_t gt = line.find('>');
            if (gt != std::string::npos && gt >= 1) {
                std::string tag = line.substr(0, gt);
                auto column = std::make_unique<TLanguage>();
                column->Tag = tag;
                column->Name = tag.size() >= 2 ? tag.substr(1, tag.size() - 2) : std::string();
                column->Caption = column->Name;
                column->Remark = false;
                column->Visible = true;
                if (!column->Name.empty() && AddLanguage(std::move(column))) {
                    words.emplace_back();
                    continue;  // the same line again
                }
            }
            ++i;  // a line that cannot be attached is skipped
        }
        if (any) AddRow(words);
        // Steps past the empty line that closed the block.
        if (i < lines.size()) ++i;
    }
}

// The file is read whole and split into lines; failures are shown through ShowLangError and
// reported as false.
bool TItemSession::ImportFromText(const std::string& fileName) {
    try {
        std::string text;
        if (!u3::ReadFileText(fileName, text)) throw ELangException("Cannot read file " + fileName);
        ImportTextLines(u3::SplitLines(text));
        return true;
    } catch (const std::exception& e) {
        ShowLangError("TItemSession.ImportFromText", e.what());
        return false;
    }
}

}  // namespace g3
