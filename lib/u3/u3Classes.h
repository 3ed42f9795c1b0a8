// The root object and the string list every module builds on.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace u3 {

// Root of the objects that string lists and object lists hold.
class TObject {
public:
    virtual ~TObject() = default;
    // The class's name, e.g. "TLanguageItem"; subclasses that are checked by name override it.
    virtual std::string ClassName() const { return "TObject"; }
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Compares the items at two indices of a list: <0, 0, >0.
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

// An ordered list of texts, each with an optional object. Names and values are the parts of a
// "name=value" line. Comparison ignores ASCII case unless CaseSensitive is set. A sorted list keeps
// its items in order and finds them by halving. When OwnsObjects is set, objects are deleted when
// their item is deleted or replaced, or with the list.
// Every index is checked: out of range raises EListError "List index out of bounds (<n>)".
class TStringList : public TObject {
public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
    ~TStringList() override;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    std::string ClassName() const override { return "TStringList"; }

    int Count() const { return static_cast<int>(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    const std::string& Get(int index) const;
    const std::string& operator[](int index) const { return Get(index); }
    const std::string& Strings(int index) const { return Get(index); }
    // Replaces the text of an item (not allowed on a sorted list: EListError).
    virtual void Put(int index, const std::string& s);
    TObject* Objects(int index) const;
    // Replaces the object of an item; an owned old object is deleted.
    void PutObject(int index, TObject* object);
    // The object of the item, cast (nullptr when of another class).
    template <class T>
    T* ObjectAs(int index) const {
        return dynamic_cast<T*>(Objects(index));
    }

    // Appends (or, when sorted, inserts in order, honouring Duplicates) and answers the index;
    // dupIgnore answers the existing index, dupError raises "String list does not allow
    // duplicates".
    virtual int Add(const std::string& s);
    virtual int AddObject(const std::string& s, TObject* object);
    // Insert at a position; a sorted list refuses ("Operation not allowed on sorted list").
    virtual void Insert(int index, const std::string& s);
    virtual void InsertObject(int index, const std::string& s, TObject* object);
    virtual void Delete(int index);
    virtual void Clear();
    virtual void Exchange(int index1, int index2);
    // Index of an item equal to s (as the list compares). Sorted: by halving; else from the front.
    virtual int IndexOf(const std::string& s) const;
    // Halving search of a sorted list: true when found; index = found position or insert position.
    virtual bool Find(const std::string& s, int& index) const;
    int IndexOfName(std::string_view name) const;
    int IndexOfObject(const TObject* object) const;

    void AddStrings(const TStringList& other);
    void AddStrings(const std::vector<std::string>& lines);
    // Copies texts, object pointers and the settings of the other list; an owning list takes the
    // texts only (its objects stay empty), so that no object is freed twice.
    void Assign(const TStringList& other);

    // name=value access. Names() of a line without separator is empty; Value of a missing name
    // is empty; SetValue with an empty value deletes the line, with a new name appends it.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const std::string& value);
    std::string Values(std::string_view name) const;
    void SetValue(std::string_view name, const std::string& value);
    char NameValueSeparator() const { return FSep; }
    void SetNameValueSeparator(char c) { FSep = c; }

    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& compare);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool sorted);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates d) { FDuplicates = d; }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool own) { FOwnsObjects = own; }

    // All items, each followed by CR LF. SetText splits at CR LF, LF and CR.
    std::string Text() const;
    void SetText(std::string_view text);
    // Items joined by the delimiter; items holding the delimiter, blanks or quotes are quoted with
    // '"'.
    std::string DelimitedText(char delimiter = ',') const;
    void SetDelimitedText(std::string_view text, char delimiter = ',');
    std::string CommaText() const { return DelimitedText(','); }
    void SetCommaText(std::string_view text) { SetDelimitedText(text, ','); }

    // Reads / writes the file as UTF-8 lines (CR LF on writing); raises EFileError on failure.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    std::vector<std::string> ToVector() const;

    // Comparison of two texts as the list compares them.
    virtual int CompareStrings(std::string_view a, std::string_view b) const;

    // Change notification (announced before and after every change); may be empty.
    std::function<void(TStringList&)> OnChanging;
    std::function<void(TStringList&)> OnChange;
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() {
        if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
    }

protected:
    struct Item {
        std::string s;
        TObject* obj = nullptr;
    };
    void Changing();
    void Changed();
    void CheckIndex(int index) const;
    void InsertItem(int index, const std::string& s, TObject* object);
    void QuickSort(int l, int r, const TStringListSortCompare& compare);
    std::vector<Item> FItems;

private:
    bool FSorted = false;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
    char FSep = '=';
    int FUpdateCount = 0;
};

}  // namespace u3
