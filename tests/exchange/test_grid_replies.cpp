// What the export and import pages tell their grids when a grid asks for its columns: the reply
// read as the client reads it, entry by entry and in order.
#include <gtest/gtest.h>

#include <algorithm>

#include "ExchangeTestEnv.h"

namespace xtest {
namespace {

using TEntries = std::vector<std::string>;

// The entries of the reply addressed to the grid, "<name>=<value>" each (the grid's name left
// out), in order.
TEntries GridEntries(const std::string& reply, const std::string& grid) {
    TEntries out;
    for (const auto& [target, value] : g3test::ParseReply(reply))
        if (target.rfind(grid + ".", 0) == 0)
            out.push_back(target.substr(grid.size()) + "=" + value);
    return out;
}

// The entries from ".ColCount" on, up to the first that is no column's.
TEntries ColumnEntries(const TEntries& entries) {
    TEntries out;
    bool in = false;
    for (const std::string& e : entries) {
        if (e.rfind(".ColCount=", 0) == 0)
            in = true;
        else if (in && e.rfind(".Columns[", 0) != 0)
            break;
        if (in) out.push_back(e);
    }
    return out;
}

class GridRepliesTest : public ExchangeTest {};

// The application list of the export page: each narrow column's caption twice, first as written
// and then without its extension, its title type and alignment by number; then the first
// column's type and vertical alignment.
TEST_F(GridRepliesTest, ExportListTellsItsColumnsAsBefore) {
    Fake().Raise("FormExportsXml_OnCreate");
    const std::string reply =
        Fake().Raise("DLS_SelectedGridList_OnInitGrid", {{"Table", "BrowseGrid"}});
    const TEntries expected{
        ".ColCount=10",
        ".Columns[0].Width=1",
        ".Columns[0].Title.Caption=Checkmark",
        ".Columns[0].Title.Caption=Checkmark",
        ".Columns[0].Title.TitleType=2",
        ".Columns[0].Alignment=2",
        ".Columns[1].Width=3",
        ".Columns[1].Title.Caption=Última Alteração",
        ".Columns[2].Width=3",
        ".Columns[2].Title.Caption=Cod. Referência",
        ".Columns[2].ShowWhole=1",
        ".Columns[3].Width=8",
        ".Columns[3].Title.Caption=Descrição",
        ".Columns[4].Width=1",
        ".Columns[4].Title.Caption=errorSmall.png",
        ".Columns[4].Title.Caption=errorSmall",
        ".Columns[4].Title.TitleType=2",
        ".Columns[4].Alignment=2",
        ".Columns[5].Width=1",
        ".Columns[5].Title.Caption=warningSmall.png",
        ".Columns[5].Title.Caption=warningSmall",
        ".Columns[5].Title.TitleType=2",
        ".Columns[5].Alignment=2",
        ".Columns[6].Width=1",
        ".Columns[6].Title.Caption=infoSmall.png",
        ".Columns[6].Title.Caption=infoSmall",
        ".Columns[6].Title.TitleType=2",
        ".Columns[6].Alignment=2",
        ".Columns[7].Width=3",
        ".Columns[7].Title.Caption=Tipo",
        ".Columns[8].Width=1",
        ".Columns[8].Title.Caption=Attachment.png",
        ".Columns[8].Title.Caption=Attachment",
        ".Columns[8].Title.TitleType=2",
        ".Columns[8].Alignment=2",
        ".Columns[9].Width=5",
        ".Columns[9].Title.Caption=Status",
        ".Columns[0].ColumnType=2",
        ".Columns[0].VertAlign=1",
    };
    const TEntries entries = GridEntries(reply, "BrowseGrid");
    EXPECT_EQ(ColumnEntries(entries), expected);
    // Lines off and titles shown before the columns; the sizes computed after them.
    ASSERT_GE(entries.size(), expected.size() + 3);
    const auto count = std::find(entries.begin(), entries.end(), ".ColCount=10");
    ASSERT_NE(count, entries.end());
    EXPECT_NE(std::find(entries.begin(), count, ".DrawLines=0"), count);
    EXPECT_NE(std::find(entries.begin(), count, ".TitleVisible=1"), count);
    EXPECT_NE(std::find(count, entries.end(), "._ReDrawSize=1"), entries.end());
}

// The folder lists of the two pages and the import page's application list.
TEST_F(GridRepliesTest, FolderAndImportListsTellTheirColumnsAsBefore) {
    struct TCase {
        const char* Form;     // shown first, registers the lists
        const char* Handler;  // the grid's request
        const char* Grid;
        TEntries Expected;
    };
    const TCase cases[] = {
        {"FormExportsXml_OnCreate",
         "DLS_ExportGridList_OnInitGrid",
         "ListGrid",
         {".RowSelect=0", ".ColCount=4", ".Columns[0].Width=2", ".Columns[1].Width=4",
          ".Columns[2].Width=1", ".Columns[3].Width=30", ".Columns[0].ColumnType=2",
          ".Columns[1].ColumnType=2", ".Columns[2].ColumnType=2", "._RowCount=6",
          "._ReDrawSize=1"}},
        {"FormImport_Init",
         "DLS_ImportGridList_OnInitGrid",
         "grdImportList",
         {".RowSelect=0", ".ColCount=4", ".Columns[0].Width=2", ".Columns[0].ColumnType=2",
          ".Columns[1].ColumnType=2", ".Columns[1].Width=4", ".Columns[2].Width=1",
          ".Columns[2].ColumnType=2", ".Columns[3].Width=30", "._RowCount=6", "._ReDrawSize=1"}},
        {"FormImport_Init",
         "DLS_ImportSelectedGridList_OnInitGrid",
         "grdImportBrowse",
         {".RowSelect=0",
          ".ColCount=5",
          ".Columns[0].Width=2",
          ".Columns[0].Title.Caption=Checkmark",
          ".Columns[0].Title.TitleType=2",
          ".Columns[0].Alignment=taCenter",
          ".Columns[0].ColumnType=2",
          ".Columns[0].VertAlign=vaCenter",
          ".Columns[1].Width=5",
          ".Columns[1].Title.Caption=LastSaved",
          ".Columns[1].Title.TitleType=0",
          ".Columns[2].Width=10",
          ".Columns[2].Title.Caption=Reference",
          ".Columns[2].Title.TitleType=0",
          ".Columns[2].ShowWhole=1",
          ".Columns[3].Width=20",
          ".Columns[3].Title.Caption=Type",
          ".Columns[3].Title.TitleType=0",
          ".Columns[4].Width=2",
          ".Columns[4].Title.Caption=Attachment",
          ".Columns[4].Title.TitleType=2",
          ".Columns[4].Alignment=taCenter",
          "._RowCount=1",
          "._ReDrawSize=1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Handler);
        Fake().Raise(c.Form);
        const std::string reply = Fake().Raise(c.Handler, {{"Table", c.Grid}});
        EXPECT_EQ(GridEntries(reply, c.Grid), c.Expected);
    }
}

}  // namespace
}  // namespace xtest
