/*
 * Implements the in-memory dictionary model: message patterns, column copying with the flag size
 * limit, the case-insensitive column list, row positions and the per-column word lists. A row's
 * Positions index into each column's word list, and each word-list entry points back to its row,
 * so ExchangeItems updates both sides and QuickSort moves entries only through it. Each word list
 * caches whether it is in ascending byte order: appends and unsorted adds turn Ordered into
 * Unknown, deletes turn Unordered into Unknown, and IsOrdered rescans only when Unknown. IndexOf
 * then picks either binary search or a linear scan.
 */
#include "g3LangModel.h"

#include <algorithm>
#include <cstdio>

#include "g3LangItemSession.h"
#include "g3LangUtil.h"

namespace g3 {

// Only the first "%s" is replaced, e.g. ("Language \"%s\" is not registered.", "Dutch:") gives
// "Language \"Dutch:\" is not registered."; a pattern without "%s" comes back unchanged.
std::string LangMessage(const char* pattern, std::string_view argument) {
    std::string p(pattern);
    std::size_t at = p.find("%s");
    if (at == std::string::npos) return p;
    return p.substr(0, at) + std::string(argument) + p.substr(at + 2);
}

// ---- TLanguage -------------------------------------------------------------------------------

void TLanguage::SetFlagImage(const TFlagImage& image) {
    if (&image == &fFlag) return;
    fFlag.Picture = image.Picture;
    fFlag.Transparent = image.Transparent;
    fFlag.Stream = image.Stream;
    // Sizes are capped at 32; when either one was cut, the kept Stream no longer matches the
    // picture and is cleared, e.g. 48x20 becomes 32x20 with an empty Stream.
    fFlag.Width = std::min(image.Width, 32);
    fFlag.Height = std::min(image.Height, 32);
    if (fFlag.Width != image.Width || fFlag.Height != image.Height) fFlag.Stream.clear();
}

// ColumnWidth and UserFlag keep their values; the flag goes through SetFlagImage so the 32 by 32
// cap applies.
void TLanguage::Assign(const TLanguage& source) {
    if (&source == this) return;
    Name = source.Name;
    Tag = source.Tag;
    Caption = source.Caption;
    Visible = source.Visible;
    Remark = source.Remark;
    Index = source.Index;
    VisiblePosition = source.VisiblePosition;
    SetFlagImage(source.GetFlagImage());
}

// ---- TLanguageList ---------------------------------------------------------------------------

int TLanguageList::IndexOf(std::string_view name) const {
    // Linear scan with u3::SameText; the first name equal without regard to case wins, and -1
    // means not registered.
    for (std::size_t i = 0; i < fItems.size(); ++i)
        if (u3::SameText(fItems[i]->Name, name)) return static_cast<int>(i);
    return -1;
}

TLanguage* TLanguageList::FindLanguage(std::string_view name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : fItems[static_cast<std::size_t>(i)].get();
}

void TLanguageList::Add(std::unique_ptr<TLanguage> language) {
    fItems.push_back(std::move(language));
}

void TLanguageList::Insert(int position, std::unique_ptr<TLanguage> language) {
    // Insert and Delete do not check the position, so it must lie within the list (0..Count() for
    // Insert); Exchange goes through at() and throws std::out_of_range instead.
    fItems.insert(fItems.begin() + position, std::move(language));
}

void TLanguageList::Delete(int position) {
    fItems.erase(fItems.begin() + position);
}

void TLanguageList::Exchange(int a, int b) {
    std::swap(fItems.at(a), fItems.at(b));
}

// ---- TLanguageItem ---------------------------------------------------------------------------

int TLanguageItem::PositionAt(int i) const {
    // Bounds are checked against this row's own Positions, not against the session's column count.
    if (i < 0 || i >= static_cast<int>(Positions.size()))
        throw ELangException("List index out of bounds (" + std::to_string(i) + ")");
    return Positions[static_cast<std::size_t>(i)];
}

void TLanguageItem::SetPositionAt(int i, int p) {
    if (i < 0 || i >= static_cast<int>(Positions.size()))
        throw ELangException("List index out of bounds (" + std::to_string(i) + ")");
    int& slot = Positions[static_cast<std::size_t>(i)];
    if (slot != p) slot = p;
}

// The column is looked up by name in the row's own session rather than by column.Index, so a
// TLanguage with the same name from another list still finds the word.
std::string TLanguageItem::WordOf(const TLanguage& column) const {
    if (!Session) return std::string();
    int c = Session->GetLanguages().IndexOf(column.Name);
    if (c < 0) return std::string();
    return WordAtColumn(c);
}

std::string TLanguageItem::WordAtColumn(int i) const {
    // Empty for a row without a session, an index outside the row's Positions or the session's
    // columns, a negative position (no word in that column) or a position past the word list.
    if (!Session || i < 0 || i >= static_cast<int>(Positions.size()) || i >= Session->ColumnCount())
        return std::string();
    int p = Positions[static_cast<std::size_t>(i)];
    if (p < 0) return std::string();
    const TOneLangList& list = Session->WordList(i);
    if (p >= list.Count()) return std::string();
    return list.At(p).Word;
}

// ---- TOneLangList ----------------------------------------------------------------------------

bool TOneLangList::Find(std::string_view word, int& position) const {
    // Lower-bound binary search with u3::CompareStr: an equal word moves hi left, so lo ends at
    // the first equal word. For a,b,b,c and "b", mid 1 matches (hi=0), then mid 0 is less (lo=1),
    // giving position 1 and true.
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = u3::CompareStr(fEntries[static_cast<std::size_t>(mid)].Word, word);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    position = lo;
    return found;
}

// With Sorted the word goes in front of any equal words. Later entries shift up one place, but the
// Positions of their rows are not changed here.
int TOneLangList::AddObject(std::string_view word, TLanguageItem* row) {
    int pos = Count();
    if (Sorted) Find(word, pos);
    fEntries.insert(fEntries.begin() + pos, Entry{std::string(word), row});
    if (!Sorted && fOrderState == OrderState::Ordered) fOrderState = OrderState::Unknown;
    return pos;
}

// The stored order is not checked, so an Ordered list becomes Unknown and is rescanned when next
// needed.
void TOneLangList::Append(std::string_view word, TLanguageItem* row) {
    fEntries.push_back(Entry{std::string(word), row});
    if (fOrderState == OrderState::Ordered) fOrderState = OrderState::Unknown;
}

void TOneLangList::Delete(int position) {
    if (position < 0 || position >= Count())
        throw ELangException(
            LangMessage("Element with index \"%s\" not found.", std::to_string(position)));
    fEntries.erase(fEntries.begin() + position);
    // Removing an entry cannot break ascending order, but it can restore it, so only Unordered
    // becomes Unknown.
    if (fOrderState == OrderState::Unordered) fOrderState = OrderState::Unknown;
}

bool TOneLangList::IsOrdered() const {
    if (fOrderState == OrderState::Unknown) {
        bool ordered = true;
        // The scan compares neighbours with std::string byte order. The cached state is mutable so
        // that const look-ups can fill it in.
        for (std::size_t i = 1; i < fEntries.size() && ordered; ++i)
            if (fEntries[i - 1].Word > fEntries[i].Word) ordered = false;
        fOrderState = ordered ? OrderState::Ordered : OrderState::Unordered;
    }
    return fOrderState == OrderState::Ordered;
}

int TOneLangList::IndexOf(std::string_view word) const {
    if (IsOrdered()) {
        // In ascending order the first equal word from the start is the binary search's answer.
        int pos = 0;
        return Find(word, pos) ? pos : -1;
    }
    // For a list not in order, a linear scan returns the first exact match.
    for (std::size_t i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].Word == word) return static_cast<int>(i);
    return -1;
}

const std::string& TOneLangList::GetWord(int position) const {
    if (position < 0 || position >= Count())
        throw ELangException(
            LangMessage("Element with index \"%s\" not found.", std::to_string(position)));
    return fEntries[static_cast<std::size_t>(position)].Word;
}

void TOneLangList::ExchangeItems(int a, int b) {
    // The message names a and, only when a is valid, b.
    if (a < 0 || b < 0 || a >= Count() || b >= Count())
        throw ELangException(LangMessage("Element with index \"%s\" not found.",
                                         std::to_string(a < 0 || a >= Count() ? a : b)));
    if (a == b) return;
    int column = -1;
    // The list finds its own column by identity among the session's word lists. Without a session,
    // or when it is not one of them, it raises "Language not found".
    if (Session) {
        for (int i = 0; i < Session->ColumnCount(); ++i)
            if (&Session->WordList(i) == this) column = i;
    }
    if (column < 0) throw ELangException("Language not found");
    Entry& ea = fEntries[static_cast<std::size_t>(a)];
    Entry& eb = fEntries[static_cast<std::size_t>(b)];
    // Each row is given its entry's new index before the swap, so the entry moving from a to b
    // makes its row hold b.
    if (ea.Row) ea.Row->SetPositionAt(column, b);
    if (eb.Row) eb.Row->SetPositionAt(column, a);
    std::swap(ea, eb);
    fOrderState = OrderState::Unknown;
}

void TOneLangList::QuickSort(int low, int high,
                             int (*compare)(std::string_view, std::string_view)) {
    while (low < high) {
        int i = low, j = high;
        // The pivot word is copied because ExchangeItems moves entries during the partition.
        // Example: c,a,b takes pivot "a", swaps 0 and 1 into a,c,b, then sorts c,b into a,b,c.
        std::string pivot = fEntries[static_cast<std::size_t>(low + (high - low) / 2)].Word;
        do {
            while (compare(fEntries[static_cast<std::size_t>(i)].Word, pivot) < 0) ++i;
            while (compare(fEntries[static_cast<std::size_t>(j)].Word, pivot) > 0) --j;
            if (i <= j) {
                if (i != j) ExchangeItems(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurse into the smaller half, loop over the larger one (bounded stack).
        if (j - low < high - i) {
            if (low < j) QuickSort(low, j, compare);
            low = i;
        } else {
            if (i < high) QuickSort(i, high, compare);
            high = j;
        }
    }
}

}  // namespace g3
