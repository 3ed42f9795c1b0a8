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
    THistoryItem(const std::string& userName, std::uint8_t journalType,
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
// A name usable as a file name in a folder of ours: separators, control characters and ':' become
// '_', and a name of dots only gets a '_' in front.
std::string PlainFileName(const std::string& name);

// The grid source "HistoryDataList".
class THistoryDataList : public g3::TDGDataListServer {
public:
    // The list holds on to the session's database connection while it lives.
    THistoryDataList(g3::TServerUser& session, std::shared_ptr<d3::TLocalDataSet> connection);

    void InitGrid() override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;

    // Reads the journal rows of the form code (all of them for a negative one).
    void Refresh(std::int32_t formCode);
    // Writes the rows of the last refresh; false on any failure.
    bool ExportToCsv(std::int32_t formCode, const std::string& fileName);
    // The CSV text of the rows.
    std::string CsvText() const;

    std::vector<std::unique_ptr<THistoryItem>>& Items() { return FItems; }
    int Count() const { return static_cast<int>(FItems.size()); }
    THistoryItem* Item(std::int32_t row) const;

private:
    std::shared_ptr<d3::TLocalDataSet> FConnection;
    std::vector<std::unique_ptr<THistoryItem>> FItems;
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
