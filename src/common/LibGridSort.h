// The comparisons with which the grids of sessions, record locks, backups and imports sort their
// rows, and the sort of an owning list of records by one of them. The sorts of the lists are
// templates over their record types, which they read by member name: the unit stands below the
// lists whose records it orders.
#pragma once

#include <cstdint>
#include <functional>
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

// Sessions grid: column 0 application name (text), 1 session id (number), 2 user info (text).
// False for a column without a comparison (the order stays).
template <class P>
bool SortUserRecords(std::vector<P>& list, std::int32_t column, char direction) {
    using R = const typename std::pointer_traits<P>::element_type&;
    switch (column) {
        case 0:
            SortRecords(
                list,
                [](R a, R b) { return CompareTextKeys(a.ApplicationName, b.ApplicationName); },
                direction);
            return true;
        case 1:
            SortRecords(
                list, [](R a, R b) { return CompareIntStrings(a.UserID, b.UserID); }, direction);
            return true;
        case 2:
            SortRecords(
                list, [](R a, R b) { return CompareTextKeys(a.UserInfo, b.UserInfo); }, direction);
            return true;
        default:
            return false;
    }
}

// Record-lock grid: 0 application name (text), 1 session id (number), 2 table name (text),
// 3 record id (number), 4 user info (text).
template <class P>
bool SortLockRecords(std::vector<P>& list, std::int32_t column, char direction) {
    using R = const typename std::pointer_traits<P>::element_type&;
    switch (column) {
        case 0:
            SortRecords(
                list,
                [](R a, R b) { return CompareTextKeys(a.ApplicationName, b.ApplicationName); },
                direction);
            return true;
        case 1:
            SortRecords(
                list, [](R a, R b) { return CompareIntStrings(a.UserID, b.UserID); }, direction);
            return true;
        case 2:
            SortRecords(
                list, [](R a, R b) { return CompareTextKeys(a.TableName, b.TableName); },
                direction);
            return true;
        case 3:
            SortRecords(
                list, [](R a, R b) { return CompareIntStrings(a.RecordId, b.RecordId); },
                direction);
            return true;
        case 4:
            SortRecords(
                list, [](R a, R b) { return CompareTextKeys(a.UserInfo, b.UserInfo); }, direction);
            return true;
        default:
            return false;
    }
}

// Backup grid: 0 kind as a one-character text (text), 1 file name (text), 2 date (day).
template <class P>
bool SortBackupRecords(std::vector<P>& list, std::int32_t column, char direction) {
    using R = const typename std::pointer_traits<P>::element_type&;
    switch (column) {
        case 0:
            SortRecords(
                list,
                [](R a, R b) {
                    return CompareTextKeys(std::string(1, a.Kind), std::string(1, b.Kind));
                },
                direction);
            return true;
        case 1:
            SortRecords(
                list, [](R a, R b) { return CompareTextKeys(a.FileName, b.FileName); }, direction);
            return true;
        case 2:
            SortRecords(
                list, [](R a, R b) { return CompareDays(a.Date, b.Date); }, direction);
            return true;
        default:
            return false;
    }
}

// Import list: 1 last-saved date value (day), 2 reference (text), 3 type (text), 4 attachment
// count (number). The record has the members LastSaved (date value), Reference, Type and
// AttachmentCount (texts).
template <class P>
bool SortImportRecords(std::vector<P>& list, std::int32_t column, char direction) {
    using R = const typename std::pointer_traits<P>::element_type&;
    switch (column) {
        case 1:
            SortRecords(
                list, [](R a, R b) { return CompareDays(a.LastSaved, b.LastSaved); }, direction);
            return true;
        case 2:
            SortRecords(
                list, [](R a, R b) { return CompareTextKeys(a.Reference, b.Reference); },
                direction);
            return true;
        case 3:
            SortRecords(
                list, [](R a, R b) { return CompareTextKeys(a.Type, b.Type); }, direction);
            return true;
        case 4:
            SortRecords(
                list,
                [](R a, R b) { return CompareIntStrings(a.AttachmentCount, b.AttachmentCount); },
                direction);
            return true;
        default:
            return false;
    }
}

}  // namespace tool
