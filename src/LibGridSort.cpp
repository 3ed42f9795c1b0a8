// The comparisons of the sorted grids and the column tables of the sessions and record locks.
#include "LibGridSort.h"

#include <cmath>

#include "LibDBBackup.h"
#include "LibLocks.h"
#include "factory_mtdORBC.h"
#include "u3Convert.h"
#include "u3Text.h"

namespace tool {

int CompareTextKeys(const std::string& a, const std::string& b) {
    return u3::CompareText(a, b);
}

// Both texts must parse as 64-bit integers, otherwise EAbort leaves the sort. "9" against "10"
// gives -1, where a text comparison would put "10" first.
int CompareIntStrings(const std::string& a, const std::string& b) {
    std::int64_t x = 0, y = 0;
    if (!u3::TryStrToInt64(a, x) || !u3::TryStrToInt64(b, y)) throw EAbort();
    return x < y ? -1 : x > y ? 1 : 0;
}

// Only the whole part counts, so 45000.25 and 45000.75 compare equal (0) and records of one day
// keep no order by time.
int CompareDays(double a, double b) {
    const double x = std::trunc(a), y = std::trunc(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// The column number picks the key: 0 application, 1 user ID as a number, 2 user info. Any other
// column returns false and leaves the list as it is. The direction goes to SortRecords unchanged.
bool SortUserRecords(std::vector<Te3UserInfo*>& list, std::int32_t column, char direction) {
    using R = const Te3UserInfo&;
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

// Five columns: application, user ID, table, record ID and user info. The IDs are compared as
// numbers, and any other column returns false without sorting.
bool SortLockRecords(std::vector<std::unique_ptr<Te3LockInfo>>& list, std::int32_t column,
                     char direction) {
    using R = const Te3LockInfo&;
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

bool SortBackupRecords(std::vector<std::unique_ptr<TBackupInfo>>& list, std::int32_t column,
                       char direction) {
    using R = const TBackupInfo&;
    switch (column) {
        case 0:
            SortRecords(
                list,
                [](R a, R b) {
                    // The one-character Kind is wrapped in a string so it goes through the same
                    // text comparison as the other keys.
                    return CompareTextKeys(std::string(1, a.Kind), std::string(1, b.Kind));
                },
                direction);
            return true;
        case 1:
            SortRecords(
                list, [](R a, R b) { return CompareTextKeys(a.FileName, b.FileName); }, direction);
            return true;
        case 2:
            // The backups are ordered by day only, through CompareDays.
            SortRecords(
                list, [](R a, R b) { return CompareDays(a.Date, b.Date); }, direction);
            return true;
        default:
            return false;
    }
}

}  // namespace tool
