// The server end of a data-list grid: builds pages of cells when the client grid asks for rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace g3 {

class TServerUser;

class TDGDataListServer {
public:
    explicit TDGDataListServer(TServerUser& session);
    // Leaves the registry of the session that lists it.
    virtual ~TDGDataListServer();
    TDGDataListServer(const TDGDataListServer&) = delete;
    TDGDataListServer& operator=(const TDGDataListServer&) = delete;

    // Builds the page of rows first .. first + rows - 1 and columns 0 .. cols - 1 and queues it
    // as "<name>.TempData".
    virtual void GetData(std::int32_t firstRow, std::int32_t rowCount, std::int32_t colCount);
    virtual void InitGrid() {}
    virtual void CloseGrid() {}
    // Called after ColumnWidths was updated from the client.
    virtual void SaveParams() {}
    // Sorts by the column ('A'scending / 'D'escending); true when the sort was done.
    virtual bool Sort(std::int32_t /*column*/, char /*direction*/) { return false; }
    virtual void DblClick(std::int32_t /*column*/, std::int32_t /*row*/) {}
    // One cell: the text, and span / font colour / background colour (-1 = not set).
    virtual void DrawCell(std::int32_t /*column*/, std::int32_t /*row*/, int& /*span*/,
                          int& /*fontColor*/, int& /*backgroundColor*/, std::string& /*text*/) {}
    // Number of data rows when known (pages are limited to it), -1 when unknown.
    virtual std::int32_t RowCount() const { return -1; }

    void SetEmptyGrid(bool flag);
    void SetEmptyStr(const std::string& text);
    void RefreshData(std::int32_t firstRow, std::int32_t count);
    void SetColumnWidth(std::int32_t column, std::int32_t width);

    // Handles a grid event ("OnInitGrid", "OnCloseGrid", "OnGetData", "OnSort", "OnDLDblClick",
    // "OnSaveParams", matched whole without regard to case); others are ignored.
    void HandleEvent(const std::string& gridEvent);

    bool EmptyGrid() const { return fEmptyGrid; }
    const std::string& EmptyStr() const { return fEmptyStr; }
    std::vector<std::int32_t>& ColumnWidths() { return fColumnWidths; }
    const std::vector<std::int32_t>& ColumnWidths() const { return fColumnWidths; }
    TServerUser& Session() const { return fSession; }
    const std::string& Name() const { return fName; }
    void SetName(const std::string& name) { fName = name; }
    const std::string& Table() const { return fTable; }

    // The text of one cell in the page format (text, then "^^"-separated numbers).
    static std::string FormatCell(const std::string& text, int span, int fontColor,
                                  int backgroundColor);

    // Largest number of cells of one page.
    static constexpr std::int64_t kMaxPageCells = 4'000'000;

private:
    friend class TServerUser;
    // The session whose registry lists this list; null while none does.
    TServerUser* fRegisteredWith = nullptr;
    bool fEmptyGrid = false;
    std::string fEmptyStr;
    std::vector<std::int32_t> fColumnWidths;
    TServerUser& fSession;
    std::string fName;
    std::string fTable;
};

}  // namespace g3
