/*
 * Implements TStringList, a vector of text/object pairs with optional ordering, name=value access,
 * line and delimited text forms, and file input and output. Mutations go through Changing and
 * Changed, which fire OnChanging and OnChange only while no BeginUpdate is pending. The bulk
 * operations wrap their work in BeginUpdate/EndUpdate, so a single OnChange follows at the end. A
 * sorted list places items through Find's binary search and refuses positional Put and Insert. An
 * owning list deletes an object when its item is deleted, its object is replaced, or the list is
 * cleared or destroyed.
 */
#include "u3Classes.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "u3Exception.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace u3 {

TStringList::~TStringList() {
    if (FOwnsObjects) {
        for (auto& it : FItems) delete it.obj;
    }
}

void TStringList::Changing() {
    // Both notifications stay silent while an update is pending; EndUpdate later fires only
    // OnChange, never OnChanging.
    if (FUpdateCount == 0 && OnChanging) OnChanging(*this);
}

void TStringList::Changed() {
    if (FUpdateCount == 0 && OnChange) OnChange(*this);
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::Get(int index) const {
    CheckIndex(index);
    return FItems[static_cast<std::size_t>(index)].s;
}

void TStringList::Put(int index, const std::string& s) {
    if (FSorted) throw EListError("Operation not allowed on sorted list");
    CheckIndex(index);
    Changing();
    FItems[static_cast<std::size_t>(index)].s = s;
    Changed();
}

TObject* TStringList::Objects(int index) const {
    CheckIndex(index);
    return FItems[static_cast<std::size_t>(index)].obj;
}

void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    auto& it = FItems[static_cast<std::size_t>(index)];
    // Putting back the same object keeps it alive; only a different old object is freed, and only
    // when the list owns it.
    if (FOwnsObjects && it.obj != object) delete it.obj;
    it.obj = object;
    Changed();
}

int TStringList::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

int TStringList::AddObject(const std::string& s, TObject* object) {
    int index;
    // An unsorted list appends. A sorted list asks Find for the matching or insert position, and
    // only a duplicate reaches the switch.
    if (!FSorted) {
        index = Count();
    } else if (Find(s, index)) {
        switch (FDuplicates) {
            case TDuplicates::dupIgnore:
                // The object is not taken: an owning list frees it so that nothing leaks.
                if (FOwnsObjects && object && object != FItems[static_cast<std::size_t>(index)].obj)
                    delete object;
                return index;
            case TDuplicates::dupError:
                // An owned object handed in with a refused duplicate is freed before raising, so
                // the call consumes the object either way.
                if (FOwnsObjects) delete object;
                throw EListError("String list does not allow duplicates");
            case TDuplicates::dupAccept:
                // The new item goes at the position Find gave, which with dupAccept is before the
                // first equal item.
                break;
        }
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
    Changing();
    FItems.insert(FItems.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Insert(int index, const std::string& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
    if (FSorted) throw EListError("Operation not allowed on sorted list");
    // Unlike CheckIndex, this accepts index == Count, so InsertObject can append.
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    InsertItem(index, s, object);
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    // The object is read before erase, because erasing shifts the items; it is deleted only after
    // it has left the vector.
    TObject* obj = FItems[static_cast<std::size_t>(index)].obj;
    FItems.erase(FItems.begin() + index);
    if (FOwnsObjects) delete obj;
    Changed();
}

void TStringList::Clear() {
    if (FItems.empty()) return;
    Changing();
    // The items move to a local vector first, so the list is already empty while owned objects are
    // deleted.
    std::vector<Item> old;
    old.swap(FItems);
    if (FOwnsObjects) {
        for (auto& it : old) delete it.obj;
    }
    Changed();
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(FItems[static_cast<std::size_t>(index1)], FItems[static_cast<std::size_t>(index2)]);
    Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return FCaseSensitive ? CompareStr(a, b) : CompareText(a, b);
}

bool TStringList::Find(const std::string& s, int& index) const {
    // Binary search that leaves l on the first item not less than s, which is the insert position
    // when nothing matches. On a match without dupAccept, setting l = i ends the loop there. With
    // dupAccept it keeps halving to the left. Example: items a,b,b,c and s=b: i=1 is equal, so
    // h=0; i=0 is less, so l=1; index becomes 1, the first b.
    int l = 0, h = Count() - 1;
    bool found = false;
    while (l <= h) {
        const int i = (l + h) >> 1;
        const int c = CompareStrings(FItems[static_cast<std::size_t>(i)].s, s);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != TDuplicates::dupAccept) l = i;
            }
        }
    }
    index = l;
    return found;
}

int TStringList::IndexOf(const std::string& s) const {
    if (FSorted) {
        int i;
        return Find(s, i) ? i : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[static_cast<std::size_t>(i)].s, s) == 0) return i;
    return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = FItems[static_cast<std::size_t>(i)].s;
        // Only the first separator splits a line, so "a=b=c" has name "a" and value "b=c"; a line
        // without a separator never matches.
        const std::size_t p = s.find(FSep);
        if (p != std::string::npos && CompareStrings(std::string_view(s).substr(0, p), name) == 0)
            return i;
    }
    return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<std::size_t>(i)].obj == object) return i;
    return -1;
}

void TStringList::AddStrings(const TStringList& other) {
    BeginUpdate();
    try {
        // With a sorted target each text is placed through AddObject, so the Duplicates setting
        // applies to every incoming item.
        for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.Objects(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStringList::AddStrings(const std::vector<std::string>& lines) {
    BeginUpdate();
    try {
        for (const auto& s : lines) Add(s);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStringList::Assign(const TStringList& other) {
    if (&other == this) return;
    BeginUpdate();
    // Clear runs inside the update, so its notification folds into EndUpdate's single Changed. It
    // deletes this list's objects under the ownership setting in force before the copy.
    Clear();
    FSorted = other.FSorted;
    FCaseSensitive = other.FCaseSensitive;
    FDuplicates = other.FDuplicates;
    FSep = other.FSep;
    FItems = other.FItems;
    // An owning list never takes objects that another list still holds.
    if (FOwnsObjects)
        for (auto& it : FItems) it.obj = nullptr;
    EndUpdate();
}

std::string TStringList::Names(int index) const {
    const std::string& s = Get(index);
    const std::size_t p = s.find(FSep);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& s = Get(index);
    const std::size_t p = s.find(FSep);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStringList::SetValueFromIndex(int index, const std::string& value) {
    // The name comes from the current line, so a line without a separator becomes "=value" with an
    // empty name.
    const std::string name = Names(index);
    const std::string line = name + FSep + value;
    // A sorted list cannot Put, so the line is removed and re-added in order. Clearing the object
    // slot first keeps Delete from freeing the object that moves to the new line.
    if (FSorted) {
        TObject* obj = Objects(index);
        FItems[static_cast<std::size_t>(index)].obj = nullptr;
        Delete(index);
        AddObject(line, obj);
    } else {
        Put(index, line);
    }
}

std::string TStringList::Values(std::string_view name) const {
    const int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, const std::string& value) {
    const int i = IndexOfName(name);
    // An empty value removes the line instead of storing "name="; when the name is missing,
    // nothing happens.
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    const std::string line = std::string(name) + FSep + value;
    if (i < 0) {
        Add(line);
    } else if (FSorted) {
        // This is the same move as in SetValueFromIndex: detach the object, delete the old line,
        // and place the new one in order.
        TObject* obj = FItems[static_cast<std::size_t>(i)].obj;
        FItems[static_cast<std::size_t>(i)].obj = nullptr;
        Delete(i);
        AddObject(line, obj);
    } else {
        Put(i, line);
    }
}

// Hoare-style quicksort on item indices with the middle item as pivot. Because compare reads the
// list by index, p follows the pivot item whenever a swap moves it. The left part is sorted by
// recursion and the loop continues with the right part.
void TStringList::QuickSort(int l, int r, const TStringListSortCompare& compare) {
    while (l < r) {
        int i = l, j = r, p = (l + r) >> 1;
        do {
            while (compare(*this, i, p) < 0) ++i;
            while (compare(*this, j, p) > 0) --j;
            if (i <= j) {
                if (i != j) {
                    std::swap(FItems[static_cast<std::size_t>(i)],
                              FItems[static_cast<std::size_t>(j)]);
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) QuickSort(l, j, compare);
        l = i;
    }
}

void TStringList::Sort() {
    if (Count() < 2) return;
    Changing();
    // stable_sort keeps equal items in their present order, which CustomSort's quicksort does not
    // guarantee.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.s, b.s) < 0; });
    Changed();
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    if (Count() < 2 || !compare) return;
    Changing();
    QuickSort(0, Count() - 1, compare);
    Changed();
}

void TStringList::SetSorted(bool sorted) {
    if (FSorted == sorted) return;
    // Turning sorting on sorts first, because Find and AddObject rely on the order; turning it off
    // leaves the order as it is.
    if (sorted) Sort();
    FSorted = sorted;
}

void TStringList::SetCaseSensitive(bool value) {
    if (FCaseSensitive == value) return;
    FCaseSensitive = value;
    // The list is resorted because the order under the new comparison may differ.
    if (FSorted) Sort();
}

std::string TStringList::Text() const {
    std::string r;
    for (const auto& it : FItems) {
        r += it.s;
        // Every item, including the last, gets CR LF, so an empty list gives an empty text and a
        // single empty item gives just CR LF.
        r += "\r\n";
    }
    return r;
}

void TStringList::SetText(std::string_view text) {
    BeginUpdate();
    Clear();
    try {
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t j = i;
            while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
            Add(std::string(text.substr(i, j - i)));
            if (j < text.size() && text[j] == '\r') ++j;
            if (j < text.size() && text[j] == '\n') ++j;
            i = j;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStringList::DelimitedText(char delimiter) const {
    std::string r;
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = FItems[static_cast<std::size_t>(i)].s;
        if (i) r += delimiter;
        // A lone empty item is quoted so SetDelimitedText gives it back instead of an empty list.
        // The delimiter, quotes and characters at or below space force quoting, and quotes inside
        // are doubled; for example, a and b"c with ',' give a,"b""c".
        bool quote = s.empty() && Count() == 1;
        for (char c : s)
            if (c == delimiter || c == '"' || static_cast<unsigned char>(c) <= ' ') quote = true;
        if (quote) {
            r += '"';
            for (char c : s) {
                if (c == '"') r += '"';
                r += c;
            }
            r += '"';
        } else {
            r += s;
        }
    }
    return r;
}

void TStringList::SetDelimitedText(std::string_view text, char delimiter) {
    BeginUpdate();
    Clear();
    try {
        std::size_t i = 0;
        // Blanks are control characters and spaces, except the delimiter itself when it is one of
        // them.
        auto skipBlanks = [&] {
            while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ' &&
                   text[i] != delimiter)
                ++i;
        };
        skipBlanks();
        while (i < text.size()) {
            std::string item;
            // Inside quotes every character is kept, including the delimiter and blanks, and a
            // doubled quote gives one quote; an unclosed quote runs to the end of the text.
            if (text[i] == '"') {
                ++i;
                while (i < text.size()) {
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            item += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item += text[i++];
                }
            } else {
                while (i < text.size() && text[i] != delimiter &&
                       static_cast<unsigned char>(text[i]) > ' ')
                    item += text[i++];
            }
            Add(item);
            skipBlanks();
            // A delimiter with nothing after it still yields a trailing empty item: "a, b," gives
            // a, b and an empty item.
            if (i < text.size() && text[i] == delimiter) {
                ++i;
                skipBlanks();
                if (i >= text.size()) Add(std::string());
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStringList::LoadFromFile(const std::string& path) {
    std::string content;
    if (!ReadFileText(path, content)) throw EFileError("Cannot open file \"" + path + "\"");
    std::string_view v(content);
    // A leading UTF-8 byte order mark is dropped before the text is split into lines.
    if (v.size() >= 3 && v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
    SetText(v);
}

void TStringList::SaveToFile(const std::string& path) const {
    if (!WriteFileText(path, Text())) throw EFileError("Cannot create file \"" + path + "\"");
}

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> r;
    r.reserve(FItems.size());
    for (const auto& it : FItems) r.push_back(it.s);
    return r;
}

}  // namespace u3
