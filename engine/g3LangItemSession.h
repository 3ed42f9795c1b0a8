// One open translation dictionary: columns, rows, word lists, look-up, loading and saving
// (".lgf"), editing and text exchange.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "g3LangModel.h"

namespace g3 {

// Reads the "-MLDEBUG" switch from the process's command line (set by the start-up code).
void SetLangCommandLine(const std::vector<std::string>& parameters);
const std::vector<std::string>& LangCommandLine();
bool LangCommandLineHas(std::string_view upperCaseSwitch);

class TItemSession {
public:
    TItemSession();
    virtual ~TItemSession();
    TItemSession(const TItemSession&) = delete;
    TItemSession& operator=(const TItemSession&) = delete;

    bool Modified = false;
    bool PunctuationRetry = false;
    bool DebugLog = false;

    // ---- queries ----
    std::string WordAt(int position, const TLanguage& column) const;
    std::string RowWord(int rowNumber, const TLanguage& column) const;
    int WordCount(const TLanguage& column) const;
    int RowCount() const { return static_cast<int>(fRows.size()); }
    int ColumnCount() const { return fLanguages.Count(); }
    const TLanguageList& GetLanguages() const { return fLanguages; }
    TLanguageList& Languages() { return fLanguages; }
    TOneLangList& WordList(int column) { return *fWordLists.at(static_cast<std::size_t>(column)); }
    const TOneLangList& WordList(int column) const {
        return *fWordLists.at(static_cast<std::size_t>(column));
    }
    int IndexOfWord(std::string_view word, const TLanguage& column) const;
    TLanguageItem* FindRow(std::string_view word, const TLanguage& column) const;
    TLanguageItem* RowOfWord(int position, const TLanguage& column) const;
    TLanguageItem* RowAt(int rowNumber) const;
    int IndexOfRow(const TLanguageItem* row) const;
    bool SortedWords() const { return fSortedWords; }
    void SetSortedWords(bool on);

    // ---- columns ----
    // Takes ownership; a name already registered leaves the session unchanged (and frees it).
    TLanguage* AddLanguage(std::unique_ptr<TLanguage> column);
    TLanguage* InsertLanguage(int position, std::unique_ptr<TLanguage> column);
    void ModifyLanguage(const TLanguage& column, const TLanguage& source);
    void DeleteLanguage(const TLanguage& column);
    void ExchangeLanguages(int a, int b);

    // ---- look-up ----
    std::string FindWord(const ILangComponent* owner, const ILangComponent* component,
                         std::string_view word, TStatusTranslate& status, const TLanguage& source,
                         const TLanguage& target);

    // ---- rows ----
    TLanguageItem* AddRow(const TLanguageWord& words);
    // Adds many rows at once; the result equals adding them one by one with AddRow.
    void AddRows(const std::vector<TLanguageWord>& rows);
    void DeleteRowsWithWord(std::string_view word, const TLanguage& column);
    void DeleteRowOfWord(int position, const TLanguage& column);
    void DeleteRow(int rowNumber);
    TLanguageItem* ReplaceRowsWithWord(std::string_view word, const TLanguage& column,
                                       const TLanguageWord& words);
    TLanguageItem* ReplaceRow(int rowNumber, const TLanguageWord& words);
    void DeleteCell(int rowNumber, int columnPosition);
    void InsertCell(int rowNumber, int columnPosition, std::string_view word);
    void SetCell(int rowNumber, int columnPosition, std::string_view word);
    void ClearItems();
    void ClearAll();

    // ---- editing, search, exchange ----
    void CountUse(int rowNumber);
    void ReplaceWordRow(int position, const TLanguage& column, const TLanguageWord& words);
    TLanguageItem* UpdateRemarks(int rowNumber, const TLanguageWord& words);
    void ClearRemarks(int rowNumber);
    void DeleteRemarksOfWord(int position, const TLanguage& column);
    int SearchRow(std::string_view text, bool ownOrder, bool anyColumn, const TLanguage* listColumn,
                  const TLanguage* column) const;
    void DuplicatesReport(std::vector<std::string>& report) const;
    // Kind 1 text, 2 spreadsheet, 3 wide ".lgf"; others text.
    void Export(const std::string& fileName, int kind);
    // Kind 1 or 2 text, 3 spreadsheet; others nothing.
    void Import(const std::string& fileName, int kind);
    // The text exchange: records of "<Tag>><word>" lines, each record ended by an empty line.
    // Failures are shown in the error box (g3LangDialogs.h), logged and reported by the result.
    bool ExportToText(const std::string& fileName);
    bool ExportColumnToText(const std::string& fileName, const TLanguage& column);
    bool ImportFromText(const std::string& fileName);
    // The exchange lines of the whole session / the reading of such lines.
    std::vector<std::string> TextExchangeLines() const;
    void ImportTextLines(const std::vector<std::string>& lines);
    // Spreadsheet exchange through the first worksheet of a workbook file (.xlsx). Export leaves
    // out the words a cell cannot hold and writes the rest; the words left out and any failure
    // go to the error box (ShowLangError). Import raises ELangException when the file cannot be opened as a
    // workbook and otherwise ends silently on a failure, keeping the rows imported so far.
    void ExportToExcel(const std::string& fileName);
    void ImportFromExcel(const std::string& fileName);

    // ---- ".lgf" streams and files ----
    void SaveToStream(std::string& out) const;
    void SaveToStreamWide(std::string& out) const;
    void LoadFromStream(std::string_view data);
    void LoadAllFromStream(std::string_view data);
    void LoadLanguagesFromStream(std::string_view data, const std::vector<int>& positions);
    void LoadNamedLanguagesFromStream(std::string_view data, const std::vector<std::string>& names);
    void SaveToFile(const std::string& fileName);
    void SaveToFileWide(const std::string& fileName);
    bool LoadFromFile(const std::string& fileName);
    bool LoadAllFromFile(const std::string& fileName);
    bool LoadLanguagesFromFile(const std::string& fileName, const std::vector<int>& positions);
    bool LoadNamedLanguagesFromFile(const std::string& fileName,
                                    const std::vector<std::string>& names);

    // Checks every invariant (tests, after loading); raises ELangException naming the fault.
    void CheckInvariants() const;

private:
    friend class TLGFReader;
    int Col(const TLanguage& column) const;
    void CheckRegistered(const TLanguage& column, const std::string& nameInMessage) const;
    void RecomputeIndices();
    void ShiftPositions(int column, int from, int delta, const TLanguageItem* except);
    void RemoveWordOfRow(TLanguageItem* row, int column);
    void LogMiss(const ILangComponent* owner, const ILangComponent* component,
                 const TLanguage& source, const std::string& word, const std::string& suffix);
    enum class LoadMode { NoRemarks, All, Positions, Names };
    void LoadStream(std::string_view data, LoadMode mode, const std::vector<int>& positions,
                    const std::vector<std::string>& names);
    bool LoadFile(const std::string& fileName, LoadMode mode, const std::vector<int>& positions,
                  const std::vector<std::string>& names);
    void SaveFile(const std::string& fileName, bool wide);
    void WriteStream(std::string& out, bool wide) const;

    TLanguageList fLanguages;
    std::vector<std::unique_ptr<TOneLangList>> fWordLists;
    std::vector<std::unique_ptr<TLanguageItem>> fRows;
    bool fSortedWords = false;
};

// Resolves a dictionary file name: a path with a folder that exists stays; else the file name
// next to the executable; else the bare file name in the current folder. False when none exists.
bool FindDictionaryFile(std::string& fileName);

// The backup name of a file: "app.lgf" -> "app.~lgf"; without extension "name.~".
std::string DictionaryBackupName(const std::string& fileName);

// Replaces target with data (crash-safe), keeping the previous target under the name backup;
// a link at target is replaced, never written through. Raises ELangException.
void WriteWithBackup(const std::string& target, const std::string& backup, std::string_view data);

// Writes one text value in the ".lgf" tag encoding (tag 6 or 12 in Windows-1252; a text that
// Windows-1252 cannot hold goes as UTF-8 with tag 20).
void WriteLGFString(std::string& out, std::string_view text);
void WriteLGFInteger(std::string& out, int value);

}  // namespace g3
