// The comparisons with which the grids of sessions, record locks, backups and imports sort their
// rows, and the sort of a list of records by the key its column table gives a column. The keys
// are templates over the lists' record types, which they read by member: the unit stands below
// the lists whose records it orders.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "u3Utils.h"

namespace tool {

// A silent abort: ends the handler that raised it without a message to the user; the engine
// only logs it.
class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

// Text without regard to the case of A to Z (ordinal otherwise).
int CompareTextKeys(const std::string& a, const std::string& b);
// Both texts as integers: the sign of their difference. A text that is not an integer raises
// EAbort.
int CompareIntStrings(const std::string& a, const std::string& b);
// The days of two date values: two moments of the same day are equal, else earlier is smaller.
int CompareDays(double a, double b);

// Sorts the whole list of records (held by pointer, owning or not) with a comparison of two
// records (<0, 0, >0; 'A' or 'a' ascending, any other direction descending). An empty list is
// left alone. A failed comparison (EAbort) leaves the order reached so far and is raised again.
template <class P, class Compare>
void SortRecords(std::vector<P>& list, Compare compare, char direction) {
    if (list.empty()) return;
    u3::QuickSortObjects(
        list, 0, static_cast<int>(list.size()) - 1,
        [&](const P& a, const P& b) { return compare(*a, *b); }, direction);
}

// The comparisons that column tables give as sort keys: two records by a field read with
// `Field` (a member pointer, or a function of the record): as text without regard to case, as
// integers, by day, or as a one-letter text.
template <class R, auto Field>
int ByText(const R& a, const R& b) {
    return CompareTextKeys(std::invoke(Field, a), std::invoke(Field, b));
}
template <class R, auto Field>
int ByNumber(const R& a, const R& b) {
    return CompareIntStrings(std::invoke(Field, a), std::invoke(Field, b));
}
template <class R, auto Field>
int ByDay(const R& a, const R& b) {
    return CompareDays(std::invoke(Field, a), std::invoke(Field, b));
}
template <class R, auto Field>
int ByLetter(const R& a, const R& b) {
    return CompareTextKeys(std::string(1, std::invoke(Field, a)),
                           std::string(1, std::invoke(Field, b)));
}

// The sort key of a column of a list of records R.
template <class R>
using TRecordOrder = int (*)(const R&, const R&);

// Sorts the list by the key its column table (an array of TGridColumn<TRecordOrder<R>>) gives
// the column. False for a column outside the table or without a key (the order stays).
template <class P, class Columns>
bool SortByColumn(std::vector<P>& list, const Columns& columns, std::int32_t column,
                  char direction) {
    if (column < 0 || static_cast<std::size_t>(column) >= std::size(columns)) return false;
    const auto key = columns[static_cast<std::size_t>(column)].SortKey;
    if (!key) return false;
    SortRecords(list, key, direction);
    return true;
}

}  // namespace tool
