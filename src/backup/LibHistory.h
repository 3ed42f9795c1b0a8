// The history journal the suite's servers write into the forms database: its rows for one
// procedure or for all, their grid, their CSV export, and the server list of the history page
// with its extra row for all servers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LibServices.h"
#include "g3DataList.h"

namespace d3 {
class TLocalDataSet;
}

namespace tool {

// One journal row.
class THistoryItem {
public:
    THistoryItem() = default;
    THistoryItem(const std::string& userName, std::uint8_t journalType,
                 const std::string& description, double date);
    // Takes the values of another journal row (the window reuses its rows).
    void Assign(const std::string& userName, std::uint8_t journalType,
                const std::string& description, double date);

    double Date = 0;
    std::string UserName;
    std::string Operation;    // "Logged in", "Logged out"
    std::string Description;  // from after the first empty line on (all of it when none)
};

// The name of a journal type: 0 "Logged in", 1 "Logged out", else the number.
std::string JournalTypeName(int journalType);
// One CSV field: as it stands, or quoted (quotes doubled) when it holds ';', a quote or a line
// break. A text a spreadsheet would take for a formula (one beginning with '=', '+', '-', '@', a
// tab or a CR) gets a single quote in front and is quoted, so that it is shown as text; every
// column of the journal is text, so a number such as "-5" is treated the same.
std::string CsvField(const std::string& text);
// One line of the CSV export (CR LF at its end): date and time, user, operation and the first two
// lines of the description joined by a blank.
std::string CsvLine(const THistoryItem& item);
// A name usable as a file name in a folder of ours: separators, control characters and ':' become
// '_', and a name of dots only gets a '_' in front.
std::string PlainFileName(const std::string& name);

// The grid source "HistoryDataList". The journal stays in the database: a refresh counts the
// rows of its form code there, and the grid's pages are read as they are asked for, a window of
// rows around them at a time, in the order of the journal's key (keyset paging from the nearest
// row whose key is known). Memory does not grow with the journal.
class THistoryDataList : public g3::TDGDataListServer {
public:
    // The list holds on to the session's database connection while it lives.
    THistoryDataList(g3::TServerUser& session, std::shared_ptr<d3::TLocalDataSet> connection);

    void InitGrid() override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;
    // Reads the rows asked for and a margin below them in one go, then sends them all.
    void GetData(std::int32_t firstRow, std::int32_t rowCount, std::int32_t colCount) override;
    std::int32_t RowCount() const override { return FCount; }

    // Shows the journal rows of the form code (all of them for a negative one): counts them and
    // notes the last key, so that rows written later join only at the next refresh.
    void Refresh(std::int32_t formCode);
    // Writes the rows of the last refresh, streamed from the database; false on any failure.
    bool ExportToCsv(std::int32_t formCode, const std::string& fileName);

    int Count() const { return FCount; }
    // The row (read when it is not in the window); null outside the list.
    const THistoryItem* Item(std::int32_t row);

    // Rows read in one window at most, and the distance between the rows whose keys are kept.
    static constexpr std::int32_t kMaxWindowRows = 512;
    static constexpr std::int32_t kKeyStep = 256;
    // The rows read from the database since the list was made (for tests and benchmarks).
    std::int64_t RowsRead() const { return FRowsRead; }

private:
    struct TWindowRow {
        std::int64_t Key = 0;
        THistoryItem Item;
    };
    // Reads rows first .. first + count - 1 (within the list) into the window; `fromEnd` allows
    // reading them backward from a later row.
    void LoadWindow(std::int32_t first, std::int32_t count, bool fromEnd = true);
    void ClearRows();

    std::shared_ptr<d3::TLocalDataSet> FConnection;
    std::int32_t FFormCode = -1;
    std::int32_t FCount = 0;
    std::int64_t FLastKey = 0;  // the key of the last row of the refresh
    // Descending indexes on the key are there: a window near the end is read from the end.
    bool FFromEnd = false;
    std::int32_t FWindowFirst = 0;
    std::vector<TWindowRow> FWindow;
    // The key of every kKeyStep-th row once read (kNoKey until then).
    std::vector<std::int64_t> FKeys;
    // Rows from here on were not found when read (the journal shrank since the refresh).
    std::int32_t FMissingFrom = 0;
    std::int64_t FRowsRead = 0;
};

// The grid source "HistoryServiceDataList": the servers, then one row for all of them.
class THistoryServiceDataList : public TServiceDataList {
public:
    explicit THistoryServiceDataList(g3::TServerUser& session);

    void InitGrid() override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;
    void AddAllPluginsRow() override;
};

}  // namespace tool
