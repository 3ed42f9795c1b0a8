// The translation dictionary in memory: columns (languages or remark columns), rows, and one
// sorted word list per column. A row holds, per column, the position of its word in that
// column's word list (-1 for none); every word points back to its row.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "g3Exception.h"

namespace g3 {

class TItemSession;
class TLanguageItem;

// The one exception class of the translation engine.
class ELangException : public EEngineError {
public:
    explicit ELangException(const std::string& message, std::string detail = std::string())
        : EEngineError(message), fDetail(std::move(detail)) {}
    // What exactly was wrong (for the log), when known.
    const std::string& Detail() const { return fDetail; }

private:
    std::string fDetail;
};

// "Language "%s" is not registered." and friends.
std::string LangMessage(const char* pattern, std::string_view argument);

enum class TStatusTranslate { stOk = 0, stNo = 1, stOther = 2 };

// What the translation engine needs to know of an object whose texts it translates (the owner
// and the component of a look-up; both may be absent).
class ILangComponent {
public:
    virtual ~ILangComponent() = default;
    virtual std::string ComponentName() const = 0;
    virtual std::string ComponentClassName() const = 0;
    // True for the application object (named "Unknown" in diagnostics).
    virtual bool IsApplication() const { return false; }
};

// The flag picture of a column: at most 32 by 32; the picture bytes are opaque. `Stream` keeps
// the stored form as it was read, so that an unchanged flag is written back byte for byte.
struct TFlagImage {
    int Width = 32;
    int Height = 32;
    bool Transparent = false;
    std::string Picture;
    std::string Stream;
};

// One column.
class TLanguage {
public:
    std::string Name;     // "English:"
    std::string Tag;      // prefix in text exchange and diagnostics
    std::string Caption;  // display name
    int Index = 0;
    bool Visible = false;
    bool Remark = false;
    int VisiblePosition = 0;
    int ColumnWidth = 140;
    bool UserFlag = false;

    const TFlagImage& GetFlagImage() const { return fFlag; }
    TFlagImage& FlagImage() { return fFlag; }
    // Copies the picture of `image` and limits the size to 32 by 32.
    void SetFlagImage(const TFlagImage& image);
    // Copies Name, Tag, Caption, Visible, Remark, Index, VisiblePosition and the flag picture
    // (not ColumnWidth and UserFlag).
    void Assign(const TLanguage& source);

private:
    TFlagImage fFlag;
};

// The columns of a session, owning them; names compare without regard to case.
class TLanguageList {
public:
    int Count() const { return static_cast<int>(fItems.size()); }
    TLanguage* operator[](int i) const { return fItems.at(static_cast<std::size_t>(i)).get(); }
    int IndexOf(std::string_view name) const;
    TLanguage* FindLanguage(std::string_view name) const;
    bool Contains(std::string_view name) const { return IndexOf(name) >= 0; }
    bool IsValidPosition(int position) const { return position < Count(); }

    void Add(std::unique_ptr<TLanguage> language);
    void Insert(int position, std::unique_ptr<TLanguage> language);
    void Delete(int position);
    void Exchange(int a, int b);
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TLanguage>> fItems;
};

using TIndexList = std::vector<int>;

// One row.
class TLanguageItem {
public:
    explicit TLanguageItem(TItemSession* session) : Session(session) {}

    TItemSession* Session;
    TIndexList Positions;

    void Fill(int n) {
        Positions.insert(Positions.end(), static_cast<std::size_t>(n < 0 ? 0 : n), -1);
    }
    int PositionFor(const TLanguage& column) const { return PositionAt(column.Index); }
    // Raises ELangException for an index outside the list.
    int PositionAt(int i) const;
    void SetPosition(const TLanguage& column, int p) { SetPositionAt(column.Index, p); }
    void SetPositionAt(int i, int p);
    // The row's word in the session's column of that name; empty when none.
    std::string WordOf(const TLanguage& column) const;
    std::string WordAtColumn(int i) const;
};

// The word list of one column: words in ascending byte order, duplicates allowed, each with the
// row that holds it.
class TOneLangList {
public:
    struct Entry {
        std::string Word;
        TLanguageItem* Row = nullptr;
    };

    explicit TOneLangList(TItemSession* session) : Session(session) {}

    TItemSession* Session;
    bool Sorted = true;

    int Count() const { return static_cast<int>(fEntries.size()); }
    const Entry& At(int i) const { return fEntries[static_cast<std::size_t>(i)]; }
    Entry& At(int i) { return fEntries[static_cast<std::size_t>(i)]; }

    // Sorted insert (at the first word not less than `word`) when Sorted, else at the end.
    int Add(std::string_view word) { return AddObject(word, nullptr); }
    int AddObject(std::string_view word, TLanguageItem* row);
    // Appends without searching (loaders: the stored order is trusted).
    void Append(std::string_view word, TLanguageItem* row);
    void Delete(int position);
    void Clear() {
        fEntries.clear();
        fOrderState = OrderState::Ordered;
    }

    // First position whose word equals `word` exactly (byte-wise), or -1.
    int IndexOf(std::string_view word) const;
    // Binary search: position of the first word not less than `word`; true when equal.
    bool Find(std::string_view word, int& position) const;
    // Raises 'Element with index "%s" not found.' outside the list.
    const std::string& GetWord(int position) const;
    // Swaps two entries and the positions their rows hold for this column.
    void ExchangeItems(int a, int b);
    // In-place quicksort through ExchangeItems (rows keep pointing at their words).
    void QuickSort(int low, int high, int (*compare)(std::string_view, std::string_view));
    // Whether the words are in ascending byte order (then look-ups use binary search).
    bool IsOrdered() const;

private:
    enum class OrderState { Ordered, Unordered, Unknown };
    std::vector<Entry> fEntries;
    mutable OrderState fOrderState = OrderState::Ordered;
};

// A row in transit: one text per column, in column order.
class TLanguageWord : public std::vector<std::string> {
public:
    using std::vector<std::string>::vector;
    void Fill(int n) { assign(static_cast<std::size_t>(n < 0 ? 0 : n), std::string()); }
};

}  // namespace g3
