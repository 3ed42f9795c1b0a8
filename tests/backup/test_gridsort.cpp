// A list sorted by the keys of its column table: by day, text and number, a column without a key
// or outside the table leaves the order, and a number column holding a non-number stops the sort
// where it stands.
#include <gtest/gtest.h>

#include "GridColumns.h"
#include "LibGridSort.h"

namespace {

struct TImportRow {
    double LastSaved = 0;
    std::string Reference, Type, AttachmentCount;
};

using R = TImportRow;
const tool::TGridColumn<tool::TRecordOrder<R>> kColumns[] = {
    {2, "Checkmark"},
    {5, "LastSaved", {}, tool::ByDay<R, &R::LastSaved>},
    {10, "Reference", {}, tool::ByText<R, &R::Reference>},
    {20, "Type", {}, tool::ByText<R, &R::Type>},
    {2, "Attachment", {}, tool::ByNumber<R, &R::AttachmentCount>},
};

std::vector<std::unique_ptr<TImportRow>> Rows(
    std::initializer_list<std::tuple<double, const char*, const char*, const char*>> rows) {
    std::vector<std::unique_ptr<TImportRow>> list;
    for (const auto& [day, ref, type, count] : rows)
        list.push_back(std::make_unique<TImportRow>(TImportRow{day, ref, type, count}));
    return list;
}

std::string Refs(const std::vector<std::unique_ptr<TImportRow>>& list) {
    std::string s;
    for (const auto& r : list) s += r->Reference;
    return s;
}

}  // namespace

TEST(ColumnTableSort, ColumnsAndDirections) {
    struct Case {
        int column;
        char direction;
        const char* order;
        bool sorted;
    } cases[] = {
        {1, 'A', "cab", true},   {1, 'D', "bac", true},  {2, 'A', "abc", true},
        {2, 'D', "cba", true},   {3, 'A', "bca", true},  {4, 'A', "cab", true},
        {4, 'D', "bac", true},   {0, 'A', "abc", false}, {5, 'A', "abc", false},
        {-1, 'A', "abc", false},
    };
    for (const auto& c : cases) {
        auto list =
            Rows({{46000.9, "a", "Z", "10"}, {46001.1, "b", "x", "20"}, {45999.5, "c", "Y", "9"}});
        EXPECT_EQ(tool::SortByColumn(list, kColumns, c.column, c.direction), c.sorted) << c.column;
        EXPECT_EQ(Refs(list), c.order) << c.column << c.direction;
    }
    auto list = Rows({{0, "a", "", "1"}, {0, "b", "", "x"}});
    EXPECT_THROW(tool::SortByColumn(list, kColumns, 4, 'A'), tool::EAbort);
}
