/*
 * Implements TItemSession, an in-memory dictionary table made of columns (languages), rows (one
 * TLanguageItem per entry) and, for each column, a word list whose entries point back to their
 * row. Each row keeps in Positions one slot per column, holding the index of its word in that
 * column's list or -1 for an empty cell. So every insertion into or deletion from a sorted list
 * must shift the slots of the other rows; ShiftPositions does this, and CheckInvariants spells out
 * the full set of rules. FindWord translates by finding a word in the source list, following its
 * row and reading the target slot. The file also keeps the process-wide command line that turns on
 * debug logging.
 */
#include "g3LangItemSession.h"

#include <algorithm>
#include <mutex>

#include "g3LangDebug.h"
#include "g3LangUtil.h"

namespace g3 {

namespace {

// A format for LangMessage whose %s takes the column name, caption or "Number n" that the caller
// passes.
const char* const kNotRegistered = "Language \"%s\" is not registered.";

std::mutex& CommandLineLock() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& CommandLineStore() {
    static std::vector<std::string> v;
    return v;
}

// A complete integer: blanks, optional sign, decimal digits or hexadecimal digits after "$",
// "x", "X", "0x" or "0X", nothing after; the value must fit in 32 bits (decimal: a signed
// 32-bit value, hexadecimal: any 32-bit pattern).
bool IsCompleteInteger(std::string_view s) {
    // Examples: " -0x1F" and "$ff" are accepted; "2147483648" is rejected but "-2147483648" is
    // accepted; "0xFFFFFFFF" is accepted; "$", "12a" and "1 " are rejected.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size()) return false;
    bool hex = false;
    // A lone "$", "x" or "X" starts the hex digits at once; "0x" needs the zero followed by the x,
    // so a plain "0" stays decimal.
    if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
        hex = true;
        ++i;
    } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= s.size()) return false;
    unsigned long long v = 0;
    std::size_t digits = 0;
    for (; i < s.size(); ++i, ++digits) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
        // Checked after each digit, so v never gets near the 64-bit limit, however long the input
        // is.
        if (v > 0xFFFFFFFFull) return false;
    }
    // The decimal range depends on the sign: the negative side has room for 2147483648, the
    // positive side only up to 2147483647.
    if (!hex && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    return digits > 0;
}

}  // namespace

void SetLangCommandLine(const std::vector<std::string>& parameters) {
    std::lock_guard<std::mutex> g(CommandLineLock());
    // The parameters are copied under the lock. Sessions read "-MLDEBUG" when they are built, so
    // this has to run before any TItemSession is created for that switch to take effect.
    CommandLineStore() = parameters;
}

const std::vector<std::string>& LangCommandLine() {
    return CommandLineStore();
}

bool LangCommandLineHas(std::string_view upperCaseSwitch) {
    std::lock_guard<std::mutex> g(CommandLineLock());
    for (const std::string& p : CommandLineStore())
        if (lang::Upper(p) == upperCaseSwitch) return true;
    return false;
}

// ---- creation --------------------------------------------------------------------------------

TItemSession::TItemSession() {
    DebugLog = LangCommandLineHas("-MLDEBUG");
    SetSortedWords(true);
}

TItemSession::~TItemSession() = default;

int TItemSession::Col(const TLanguage& column) const {
    // Tries the cached Index first, and only if the name stored there matches (ignoring case).
    // Otherwise it searches by name, so a TLanguage copy with a stale Index still finds its
    // column.
    int n = fLanguages.Count();
    if (column.Index >= 0 && column.Index < n &&
        u3::SameText(fLanguages[column.Index]->Name, column.Name))
        return column.Index;
    return fLanguages.IndexOf(column.Name);
}

void TItemSession::CheckRegistered(const TLanguage& column,
                                   const std::string& nameInMessage) const {
    // Callers choose which text goes in the message: most pass Name, the editing calls pass
    // Caption.
    if (Col(column) < 0) throw ELangException(LangMessage(kNotRegistered, nameInMessage));
}

// ---- queries ---------------------------------------------------------------------------------

std::string TItemSession::WordAt(int position, const TLanguage& column) const {
    CheckRegistered(column, column.Name);
    return WordList(Col(column)).GetWord(position);
}

std::string TItemSession::RowWord(int rowNumber, const TLanguage& column) const {
    CheckRegistered(column, column.Name);
    TLanguageItem* row = RowAt(rowNumber);
    if (!row) throw ELangException("List index out of bounds (" + std::to_string(rowNumber) + ")");
    return row->WordAtColumn(Col(column));
}

int TItemSession::WordCount(const TLanguage& column) const {
    CheckRegistered(column, column.Name);
    return WordList(Col(column)).Count();
}

int TItemSession::IndexOfWord(std::string_view word, const TLanguage& column) const {
    int c = Col(column);
    if (c < 0) return -1;
    return WordList(c).IndexOf(word);
}

TLanguageItem* TItemSession::FindRow(std::string_view word, const TLanguage& column) const {
    CheckRegistered(column, column.Caption);
    int p = IndexOfWord(word, column);
    // IndexOfWord already resolved the column, so Col is looked up a second time here only to
    // reach the same list.
    return p < 0 ? nullptr : WordList(Col(column)).At(p).Row;
}

TLanguageItem* TItemSession::RowOfWord(int position, const TLanguage& column) const {
    int c = Col(column);
    // Unlike FindRow, this one gives nullptr for an unknown column or a bad position instead of
    // raising.
    if (c < 0 || position < 0 || position >= WordList(c).Count()) return nullptr;
    return WordList(c).At(position).Row;
}

TLanguageItem* TItemSession::RowAt(int rowNumber) const {
    if (rowNumber < 0 || rowNumber >= RowCount()) return nullptr;
    return fRows[static_cast<std::size_t>(rowNumber)].get();
}

int TItemSession::IndexOfRow(const TLanguageItem* row) const {
    for (std::size_t i = 0; i < fRows.size(); ++i)
        if (fRows[i].get() == row) return static_cast<int>(i);
    return -1;
}

void TItemSession::SetSortedWords(bool on) {
    // Nothing happens when the mode already matches. Turning it on re-sorts every non-empty list
    // with the case-insensitive CompareText.
    if (on == fSortedWords) return;
    fSortedWords = on;
    for (auto& list : fWordLists) {
        list->Sorted = on;
        if (on && list->Count() > 0)
            list->QuickSort(0, list->Count() - 1, [](std::string_view a, std::string_view b) {
                return u3::CompareText(a, b);
            });
    }
}

// ---- columns ---------------------------------------------------------------------------------

void TItemSession::RecomputeIndices() {
    // Language and remark columns are counted apart, and hidden columns get -1. E.g. [A, remark R,
    // hidden B, C] gives A 0, R 0, B -1, C 1.
    int lang = 0, remark = 0;
    for (int i = 0; i < fLanguages.Count(); ++i) {
        TLanguage* l = fLanguages[i];
        l->Index = i;
        if (!l->Visible)
            l->VisiblePosition = -1;
        else if (l->Remark)
            l->VisiblePosition = remark++;
        else
            l->VisiblePosition = lang++;
    }
}

TLanguage* TItemSession::AddLanguage(std::unique_ptr<TLanguage> column) {
    // A null column or a name that is already registered gives nullptr, and nothing changes.
    if (!column || fLanguages.Contains(column->Name)) return nullptr;
    return InsertLanguage(fLanguages.Count(), std::move(column));
}

TLanguage* TItemSession::InsertLanguage(int position, std::unique_ptr<TLanguage> column) {
    if (!column || fLanguages.Contains(column->Name)) return nullptr;
    if (position < 0 || position > fLanguages.Count()) return nullptr;
    TLanguage* result = column.get();
    fLanguages.Insert(position, std::move(column));
    // The new column starts with an empty list, and every row gets a -1 slot at the same position,
    // so the slots of the later columns move along with their lists.
    auto list = std::make_unique<TOneLangList>(this);
    list->Sorted = fSortedWords;
    fWordLists.insert(fWordLists.begin() + position, std::move(list));
    for (auto& row : fRows) row->Positions.insert(row->Positions.begin() + position, -1);
    RecomputeIndices();
    Modified = true;
    return result;
}

void TItemSession::DeleteLanguage(const TLanguage& column) {
    CheckRegistered(column, column.Caption);
    const int c = Col(column);
    std::vector<std::unique_ptr<TLanguageItem>> kept;
    kept.reserve(fRows.size());
    for (auto& row : fRows) {
        // Clears the deleted column's slot first, so any then tests only the other columns. A row
        // whose only word was in this column is left empty and is dropped entirely; the others
        // lose that slot.
        row->Positions[static_cast<std::size_t>(c)] = -1;
        bool any =
            std::any_of(row->Positions.begin(), row->Positions.end(), [](int p) { return p >= 0; });
        if (any) {
            row->Positions.erase(row->Positions.begin() + c);
            kept.push_back(std::move(row));
        }
    }
    fRows = std::move(kept);
    fWordLists.erase(fWordLists.begin() + c);
    fLanguages.Delete(c);
    RecomputeIndices();
    Modified = true;
}

void TItemSession::ExchangeLanguages(int a, int b) {
    if (a == b) return;
    if (a < 0 || a >= ColumnCount())
        throw ELangException(LangMessage(kNotRegistered, "Number " + std::to_string(a)));
    if (b < 0 || b >= ColumnCount())
        throw ELangException(LangMessage(kNotRegistered, "Number " + std::to_string(b)));
    // Row slots, columns and word lists are swapped together, so each slot keeps indexing the list
    // it belongs to.
    for (auto& row : fRows)
        std::swap(row->Positions[static_cast<std::size_t>(a)],
                  row->Positions[static_cast<std::size_t>(b)]);
    fLanguages.Exchange(a, b);
    std::swap(fWordLists[static_cast<std::size_t>(a)], fWordLists[static_cast<std::size_t>(b)]);
    RecomputeIndices();
    Modified = true;
}

void TItemSession::ModifyLanguage(const TLanguage& column, const TLanguage& source) {
    CheckRegistered(column, column.Caption);
    const int c = Col(column);
    int other = fLanguages.IndexOf(source.Name);
    // Renaming a column to its own name is allowed; only a clash with another column raises.
    if (other >= 0 && other != c)
        throw ELangException("Language \"" + source.Name + "\" is already registered.");
    TLanguage* l = fLanguages[c];
    l->Name = source.Name;
    l->Tag = source.Tag;
    l->Caption = source.Caption;
    l->Visible = source.Visible;
    l->Remark = source.Remark;
    l->UserFlag = source.UserFlag;
    // Visible and Remark may have changed, which moves the visible positions of every column.
    RecomputeIndices();
    l->SetFlagImage(source.GetFlagImage());
    Modified = true;
}

// ---- look-up ---------------------------------------------------------------------------------

std::string TItemSession::FindWord(const ILangComponent* owner, const ILangComponent* component,
                                   std::string_view word, TStatusTranslate& status,
                                   const TLanguage& source, const TLanguage& target) {
    // Status starts at stNo, so a number returned just below keeps stNo even though it comes back
    // unchanged.
    status = TStatusTranslate::stNo;
    CheckRegistered(source, source.Name);
    CheckRegistered(target, target.Name);
    std::string result(word);
    if (IsCompleteInteger(word)) return result;
    const int s = Col(source), t = Col(target);
    // An empty word, or the same column on both sides, counts as translated and comes back as it
    // is.
    if (word.empty() || s == t) {
        status = TStatusTranslate::stOk;
        return result;
    }
    std::string w(word);
    int p = WordList(s).IndexOf(w);
    std::string suffix;
    // On a miss, one trailing space or punctuation mark is cut and the look-up repeated; e.g.
    // "Save:" is looked up as "Save", and ":" is put back onto the translation.
    if (p < 0 && PunctuationRetry && !w.empty()) {
        char last = w.back();
        if (last == ' ' || last == '!' || last == ',' || last == '.' || last == ':' ||
            last == ';' || last == '?') {
            suffix.assign(1, last);
            w.pop_back();
            p = WordList(s).IndexOf(w);
        }
    }
    if (p < 0 && DebugLog && !w.empty()) LogMiss(owner, component, *fLanguages[s], w, suffix);
    if (p >= 0) {
        TLanguageItem* row = WordList(s).At(p).Row;
        int q = row ? row->PositionAt(t) : -1;
        // A row with no word in the target column leaves the result as the original word, with
        // status stNo.
        if (q >= 0 && q < WordList(t).Count()) {
            status = TStatusTranslate::stOk;
            result = WordList(t).At(q).Word + suffix;
            // The result can only be empty when the target cell is empty and no suffix was cut, so
            // w equals the original word here; an empty translation counts as a miss.
            if (result.empty()) {
                result = w;
                status = TStatusTranslate::stNo;
            }
        }
    }
    return result;
}

void TItemSession::LogMiss(const ILangComponent* owner, const ILangComponent* component,
                           const TLanguage& source, const std::string& word,
                           const std::string& suffix) {
    // The key is the source tag plus the word without its suffix, so each missing word is logged
    // once, whatever punctuation it came with.
    const std::string key = source.Tag + ">" + word;
    if (DebugLineLogged(key)) return;
    std::vector<std::string> lines;
    for (int i = 0; i < fLanguages.Count(); ++i)
        lines.push_back(fLanguages[i]->Tag + ">" + word + suffix);
    lines.push_back("-ParentObject:>" + ((owner && !owner->IsApplication())
                                             ? owner->ComponentName()
                                             : std::string("Unknown")));
    lines.push_back("-ClassObject:>" +
                    (component ? component->ComponentClassName() : std::string("Nil")));
    lines.push_back("-ObjectName:>" +
                    (component ? component->ComponentName() : std::string("Nil")));
    std::string prop = PropertyBeingTranslated();
    lines.push_back("-PropertyName:>" + (prop.empty() ? std::string("Unknown") : prop));
    lines.push_back("-Items:>Unknown");
    lines.push_back(std::string());
    WriteDebugBlock(key, lines);
}

// ---- rows ------------------------------------------------------------------------------------

void TItemSession::ShiftPositions(int column, int from, int delta, const TLanguageItem* except) {
    // E.g. after inserting at position 3, rows pointing at 3, 4 and up move to 4, 5 and up; the
    // new row is skipped because its own slot is set by the caller.
    const std::size_t c = static_cast<std::size_t>(column);
    for (auto& row : fRows) {
        if (row.get() == except) continue;
        int& p = row->Positions[c];
        if (p >= from) p += delta;
    }
}

TLanguageItem* TItemSession::AddRow(const TLanguageWord& words) {
    // A row with only empty words is not added and gives nullptr; a row of the wrong width raises
    // before anything changes.
    if (words.empty() ||
        std::all_of(words.begin(), words.end(), [](const std::string& w) { return w.empty(); }))
        return nullptr;
    if (static_cast<int>(words.size()) != ColumnCount())
        throw ELangException("Word not found. Operation aborted.");
    auto row = std::make_unique<TLanguageItem>(this);
    row->Fill(ColumnCount());
    TLanguageItem* r = row.get();
    for (int i = 0; i < ColumnCount(); ++i) {
        const std::string& w = words[static_cast<std::size_t>(i)];
        if (w.empty()) continue;
        TOneLangList& list = WordList(i);
        int p = list.AddObject(w, r);
        // In a sorted list AddObject can place the word before existing ones, so the later rows'
        // slots in this column must move up by one.
        if (fSortedWords && list.Sorted) ShiftPositions(i, p, 1, r);
        r->Positions[static_cast<std::size_t>(i)] = p;
    }
    fRows.push_back(std::move(row));
    Modified = true;
    return r;
}

void TItemSession::AddRows(const std::vector<TLanguageWord>& rows) {
    // Every row is checked first, so a wrong width raises before any row is added.
    for (const TLanguageWord& w : rows) {
        bool empty = w.empty() || std::all_of(w.begin(), w.end(),
                                              [](const std::string& s) { return s.empty(); });
        if (!empty && static_cast<int>(w.size()) != ColumnCount())
            throw ELangException("Word not found. Operation aborted.");
    }
    // The merge below needs every list sorted and actually in order; otherwise rows are added one
    // at a time through AddRow.
    bool fast = fSortedWords;
    for (int i = 0; i < ColumnCount() && fast; ++i)
        fast = WordList(i).Sorted && WordList(i).IsOrdered();
    if (!fast) {
        for (const TLanguageWord& w : rows) AddRow(w);
        return;
    }
    std::vector<TLanguageItem*> added;
    for (const TLanguageWord& w : rows) {
        if (w.empty() ||
            std::all_of(w.begin(), w.end(), [](const std::string& s) { return s.empty(); }))
            continue;
        auto row = std::make_unique<TLanguageItem>(this);
        row->Fill(ColumnCount());
        added.push_back(row.get());
        fRows.push_back(std::move(row));
    }
    if (added.empty()) return;
    for (int c = 0; c < ColumnCount(); ++c) {
        struct NewWord {
            const std::string* Word;
            TLanguageItem* Row;
            std::size_t Seq;
        };
        std::vector<NewWord> fresh;
        // k counts only the non-empty rows, in the same order they were pushed into added, so
        // added[k] is the row that owns word.
        std::size_t k = 0;
        for (const TLanguageWord& w : rows) {
            if (w.empty() ||
                std::all_of(w.begin(), w.end(), [](const std::string& s) { return s.empty(); }))
                continue;
            const std::string& word = w[static_cast<std::size_t>(c)];
            if (!word.empty()) fresh.push_back({&word, added[k], k});
            ++k;
        }
        if (fresh.empty()) continue;
        // One by one, a new word goes before its equals: later rows first, old words last.
        std::sort(fresh.begin(), fresh.end(), [](const NewWord& a, const NewWord& b) {
            int cmp = a.Word->compare(*b.Word);
            // Same words are ordered from later rows to earlier ones. E.g. old list [a, c] plus
            // new rows r0 "c" and r1 "c" merges as a, c(r1), c(r0), old c, the same order AddRow
            // would give one insert at a time.
            return cmp != 0 ? cmp < 0 : a.Seq > b.Seq;
        });
        TOneLangList& list = WordList(c);
        std::vector<TOneLangList::Entry> merged;
        merged.reserve(static_cast<std::size_t>(list.Count()) + fresh.size());
        int old = 0;
        for (const NewWord& n : fresh) {
            // Only old words strictly smaller go first, so each new word lands before any old word
            // equal to it.
            while (old < list.Count() && list.At(old).Word < *n.Word)
                merged.push_back(std::move(list.At(old++)));
            merged.push_back({*n.Word, n.Row});
        }
        while (old < list.Count()) merged.push_back(std::move(list.At(old++)));
        list.Clear();
        // The list is rebuilt in merged order, and every row's slot in this column is rewritten,
        // old rows included, because their positions have moved.
        for (std::size_t p = 0; p < merged.size(); ++p) {
            list.Append(merged[p].Word, merged[p].Row);
            if (merged[p].Row)
                merged[p].Row->Positions[static_cast<std::size_t>(c)] = static_cast<int>(p);
        }
    }
    Modified = true;
}

void TItemSession::RemoveWordOfRow(TLanguageItem* row, int column) {
    const std::size_t c = static_cast<std::size_t>(column);
    int p = row->Positions[c];
    // An empty cell has nothing to remove.
    if (p < 0) return;
    WordList(column).Delete(p);
    // Words after p move down by one, e.g. slots 5 and 6 become 4 and 5; the row itself is skipped
    // because its slot is cleared next.
    ShiftPositions(column, p + 1, -1, row);
    row->Positions[c] = -1;
}

void TItemSession::DeleteRow(int rowNumber) {
    TLanguageItem* row = RowAt(rowNumber);
    if (!row) throw ELangException("List index out of bounds (" + std::to_string(rowNumber) + ")");
    // The words go first, while the row is still listed; erasing it then moves every later row
    // number down by one.
    for (int c = 0; c < ColumnCount(); ++c) RemoveWordOfRow(row, c);
    fRows.erase(fRows.begin() + rowNumber);
    Modified = true;
}

void TItemSession::DeleteRowOfWord(int position, const TLanguage& column) {
    CheckRegistered(column, column.Caption);
    const TOneLangList& list = WordList(Col(column));
    list.GetWord(position);  // raises outside the list
    int r = IndexOfRow(list.At(position).Row);
    if (r < 0)
        throw ELangException(
            LangMessage("Element with index \"%s\" not found.", std::to_string(position)));
    DeleteRow(r);
}

void TItemSession::DeleteRowsWithWord(std::string_view word, const TLanguage& column) {
    CheckRegistered(column, column.Caption);
    const int c = Col(column);
    int pos = 0;
    while (WordList(c).Find(word, pos)) DeleteRowOfWord(pos, column);
    Modified = true;
}

TLanguageItem* TItemSession::ReplaceRowsWithWord(std::string_view word, const TLanguage& column,
                                                 const TLanguageWord& words) {
    DeleteRowsWithWord(word, column);
    // The new row is appended at the end, so its row number differs from the deleted one. Words
    // that are all empty leave only the deletion done, and give nullptr.
    return AddRow(words);
}

TLanguageItem* TItemSession::ReplaceRow(int rowNumber, const TLanguageWord& words) {
    DeleteRow(rowNumber);
    return AddRow(words);
}

void TItemSession::DeleteCell(int rowNumber, int columnPosition) {
    // A -1 row or column is ignored quietly rather than raising.
    if (rowNumber == -1 || columnPosition == -1) return;
    TLanguageItem* row = RowAt(rowNumber);
    if (!row) throw ELangException("List index out of bounds (" + std::to_string(rowNumber) + ")");
    if (row->PositionAt(columnPosition) < 0) return;
    RemoveWordOfRow(row, columnPosition);
    Modified = true;
}

void TItemSession::InsertCell(int rowNumber, int columnPosition, std::string_view word) {
    TLanguageItem* row = RowAt(rowNumber);
    if (!row) throw ELangException("List index out of bounds (" + std::to_string(rowNumber) + ")");
    // A cell that already holds a word is left unchanged; SetCell empties it first so the new word
    // can go in.
    if (row->PositionAt(columnPosition) >= 0) return;
    TOneLangList& list = WordList(columnPosition);
    int p = list.AddObject(word, row);
    // The slots shift whenever this list is sorted, whatever the session-wide fSortedWords says.
    if (list.Sorted) ShiftPositions(columnPosition, p, 1, row);
    row->Positions[static_cast<std::size_t>(columnPosition)] = p;
    Modified = true;
}

void TItemSession::SetCell(int rowNumber, int columnPosition, std::string_view word) {
    DeleteCell(rowNumber, columnPosition);
    // The word is removed and inserted again, so in a sorted list it moves to its new place and
    // the other slots are adjusted twice.
    InsertCell(rowNumber, columnPosition, word);
}

void TItemSession::ClearItems() {
    // Drops every row but keeps the columns and their emptied lists; ClearAll removes the columns
    // as well.
    fRows.clear();
    for (auto& list : fWordLists) list->Clear();
}

void TItemSession::ClearAll() {
    ClearItems();
    fWordLists.clear();
    fLanguages.Clear();
}

void TItemSession::CheckInvariants() const {
    // The rules every edit must keep: one list per column, each Index equal to its position,
    // column names unique ignoring case, each row with one slot per column, each slot -1 or a
    // valid position, each word pointing back to its row, and each word used by exactly one row.
    const int n = ColumnCount();
    if (static_cast<int>(fWordLists.size()) != n)
        throw ELangException("word lists and columns differ");
    for (int c = 0; c < n; ++c) {
        if (fLanguages[c]->Index != c)
            throw ELangException("column index differs from its position");
        for (int d = c + 1; d < n; ++d)
            if (u3::SameText(fLanguages[c]->Name, fLanguages[d]->Name))
                throw ELangException("duplicate column name");
    }
    std::vector<std::vector<int>> seen(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c)
        seen[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(WordList(c).Count()), 0);
    for (const auto& row : fRows) {
        if (static_cast<int>(row->Positions.size()) != n)
            throw ELangException("row slots differ from columns");
        for (int c = 0; c < n; ++c) {
            int p = row->Positions[static_cast<std::size_t>(c)];
            if (p < -1 || p >= WordList(c).Count())
                throw ELangException("row position outside its word list");
            if (p >= 0) {
                if (WordList(c).At(p).Row != row.get())
                    throw ELangException("word does not refer to its row");
                ++seen[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)];
            }
        }
    }
    for (int c = 0; c < n; ++c)
        for (int v : seen[static_cast<std::size_t>(c)])
            if (v != 1) throw ELangException("word referred to by no row or by several");
}

}  // namespace g3
