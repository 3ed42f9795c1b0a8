// The history journal the suite's servers write into the forms database: its rows for one
// procedure or for all, their grid, their CSV export, and the server list of the history page
// with its extra row for all servers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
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

// The grid source "HistoryDataList". The journal stays in the database: a refresh reads the
// first rows of its form code there, and the grid's pages are read as they are asked for, a
// window of rows around them at a time, in the order of the journal's key (keyset paging from
// the nearest row whose key is known). Memory does not grow with the journal.
//
// The first rows show before the journal is counted: a refresh that finds more rows than its
// first window gives the grid the rows it has read as its size and counts the journal on a
// connection and thread of its own. Any page the grid asks for afterwards (also one of no rows,
// which the grid asks for while it waits) brings the count along once it has arrived; a page of
// rows past the grid's last row (the grid's End, or Down at its last row) has the count taken at
// once, on the page's own connection when it has not arrived yet. A count that is no longer
// wanted (a refresh, the count taken on the page's connection, the list's end) is cancelled in
// the engine, and its connection closed.
class THistoryDataList : public g3::TDGDataListServer {
public:
    // The list holds on to the session's database connection while it lives.
    THistoryDataList(g3::TServerUser& session, std::shared_ptr<d3::TLocalDataSet> connection);
    // Cancels a count under way and waits for its thread, which then ends at once.
    ~THistoryDataList() override;

    void InitGrid() override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;
    // Reads the rows asked for and a margin below them in one go, then sends them all.
    void GetData(std::int32_t firstRow, std::int32_t rowCount, std::int32_t colCount) override;
    std::int32_t RowCount() const override { return FCount; }

    // Shows the journal rows of the form code (all of them for a negative one): notes the last
    // key, so that rows written later join only at the next refresh, and reads the first rows.
    void Refresh(std::int32_t formCode);
    // Writes the rows of the last refresh, streamed from the database; false on any failure.
    bool ExportToCsv(std::int32_t formCode, const std::string& fileName);

    // The rows of the list; while the count is pending, those known so far.
    int Count() const { return FCount; }
    // Whether the journal is still being counted.
    bool CountPending() const { return FCountPending; }
    // The row (read when it is not in the window); null outside the list.
    const THistoryItem* Item(std::int32_t row);

    // Rows read in one window at most, and the distance between the rows whose keys are kept.
    static constexpr std::int32_t kMaxWindowRows = 512;
    static constexpr std::int32_t kKeyStep = 256;
    // Rows a refresh reads before the grid shows them: a journal of fewer has its count.
    static constexpr std::int32_t kFirstRows = 128;
    // The rows read from the database since the list was made (for tests and benchmarks).
    std::int64_t RowsRead() const { return FRowsRead; }
    // For tests: counts started while set wait in the engine for the rows that other
    // transactions changed and have not committed (d3::FbTransaction::WaitForWriters), so that
    // a test that keeps a journal row changed holds the count in the middle of its pass, and the
    // grid waits for its size, for as long as it wants.
    void CountsWaitForWriters(bool wait);

private:
    struct TWindowRow {
        std::int64_t Key = 0;
        THistoryItem Item;
    };
    struct TCountJob;
    // Reads rows first .. first + count - 1 (within the list) into the window; `fromEnd` allows
    // reading them backward from a later row.
    void LoadWindow(std::int32_t first, std::int32_t count, bool fromEnd = true);
    void ClearRows();
    // The grid's size and whether it is final, sent to the grid.
    void SendRowCount();
    // Takes the count of the journal as the list's size (the rows are then all known).
    void ApplyCount(std::int64_t count);
    // Ends the wait for the count: the running job's when it has arrived, else counted here;
    // the grid is sent its size.
    void SettleCount();
    // Gives up the running count job: cancels its count (its thread is joined once it has
    // ended).
    void RetireCount();
    void JoinEndedCounts(bool all);

    std::shared_ptr<d3::TLocalDataSet> FConnection;
    std::int32_t FFormCode = -1;
    std::int32_t FCount = 0;
    bool FCountPending = false;
    bool FPendingShown = false;  // what the grid was last told of the wait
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
    bool FCountsWaitForWriters = false;
    std::shared_ptr<TCountJob> FCountJob;
    // Jobs given up whose threads have not been joined yet.
    std::vector<std::pair<std::shared_ptr<TCountJob>, std::thread>> FRetired;
    std::thread FCountThread;
};

// The grid source "HistoryServiceDataList": the servers, then one row for all of them.
class THistoryServiceDataList : public TServiceDataList {
public:
    explicit THistoryServiceDataList(g3::TServerUser& session);

    void InitGrid() override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;
    void AddAllPluginsRow() override;
    bool FollowsServers() const override { return false; }
};

}  // namespace tool
