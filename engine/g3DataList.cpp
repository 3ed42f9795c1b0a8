/*
 * Serves data-list grids shown by the client. The session lists each grid under a case-insensitive
 * name, tells the client to create a grid client and binds its six events to handler names.
 * HandleEvent reads an event's inputs from the session and calls the list's own steps. GetData
 * builds a page of cells through DrawCell and sends it as the list's TempData output. Each list
 * keeps fRegisteredWith, a back pointer to the session that lists it; the session's add, remove,
 * forget and release steps keep it in step, so a destroyed list takes itself out of that session.
 */
#include "g3DataList.h"

#include <algorithm>

#include "g3ClientConsts.h"
#include "g3Serv.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Text.h"

namespace g3 {

namespace {
// Order and spelling matter: AddDGDataListServer binds each name here to a handler
// "DLS_<grid>_<event>".
constexpr const char* kGridEvents[] = {"OnInitGrid", "OnCloseGrid",  "OnGetData",
                                       "OnSort",     "OnDLDblClick", "OnSaveParams"};
// Most columns a width report may name.
constexpr std::int32_t kMaxColumns = 10'000;
}  // namespace

TDGDataListServer::TDGDataListServer(TServerUser& session) : fSession(session) {}

// Unlisting here keeps the session from holding a pointer to a destroyed list.
TDGDataListServer::~TDGDataListServer() {
    if (fRegisteredWith) fRegisteredWith->ForgetDataList(*this);
}

// Cells are "text^^span^^font^^background", where -1 means unset. Only numbers up to the last set
// one are written, and unset ones before it become " ". For example, span -1, font 5, background
// -1 gives "text^^ ^^5".
std::string TDGDataListServer::FormatCell(const std::string& text, int span, int fontColor,
                                          int backgroundColor) {
    std::string cell = text.empty() ? std::string(" ") : text;
    const int numbers[3] = {span, fontColor, backgroundColor};
    // An empty text is sent as " ".
    int last = backgroundColor != -1 ? 3 : fontColor != -1 ? 2 : span != -1 ? 1 : 0;
    for (int k = 0; k < last; ++k) {
        cell += "^^";
        cell += numbers[k] == -1 ? std::string(" ") : std::to_string(numbers[k]);
    }
    return cell;
}

void TDGDataListServer::GetData(std::int32_t firstRow, std::int32_t rowCount,
                                std::int32_t colCount) {
    // The row count is kept in 64 bits so that rows * colCount below cannot overflow.
    std::int64_t rows = rowCount;
    if (firstRow < 0 || rowCount < 0 || colCount < 0) {
        u3::LogErrorIn("TDGDataListServer.GetData", "Rows " + std::to_string(firstRow) + " + " +
                                                        std::to_string(rowCount) + " of " +
                                                        std::to_string(colCount) +
                                                        " columns out of range in grid " + fName);
        // Bad input still sends a page, which is empty.
        rows = 0;
    } else {
        std::int32_t known = RowCount();
        // A known count clips the page to the rows that exist. For example, 100 rows with firstRow
        // 95 and rowCount 10 gives 5 rows, and firstRow 120 gives 0.
        if (known >= 0)
            rows = std::max<std::int64_t>(
                0, std::min<std::int64_t>(rows, known - std::int64_t(firstRow)));
        // Too many cells cut whole rows so the page stays within kMaxPageCells.
        if (colCount > 0 && rows * colCount > kMaxPageCells) {
            u3::LogErrorIn("TDGDataListServer.GetData",
                           "Page of " + std::to_string(rows) + " rows cut in grid " + fName);
            rows = kMaxPageCells / colCount;
        }
    }
    std::string page;
    if (rows > 0 && colCount > 0) page.reserve(static_cast<std::size_t>(rows * colCount) * 16);
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::int32_t row = static_cast<std::int32_t>(firstRow + r);
        for (std::int32_t col = 0; col < colCount; ++col) {
            int span = -1, font = -1, background = -1;
            std::string text;
            DrawCell(col, row, span, font, background, text);
            page += FormatCell(text, span, font, background);
            // Every cell, the last included, ends with ">|<".
            page += ">|<";
        }
    }
    // Line breaks inside cell text become the value line break "<|>".
    if (page.find("\r\n") != std::string::npos) page = u3::ReplaceAll(page, "\r\n", "<|>");
    fSession.SetOutput(fName + "." + client::PropTempData, page);
}

void TDGDataListServer::SetEmptyGrid(bool flag) {
    fEmptyGrid = flag;
    fSession.SetOutput(fName + "." + client::PropEmptyGrid, flag ? "true" : "false");
}

void TDGDataListServer::SetEmptyStr(const std::string& text) {
    fEmptyStr = text;
    fSession.SetOutput(fName + "." + client::PropEmptyStr, text);
}

void TDGDataListServer::RefreshData(std::int32_t firstRow, std::int32_t count) {
    fSession.SetOutput(fName + "." + client::PropRefreshData, TVariant{firstRow, count});
}

void TDGDataListServer::SetColumnWidth(std::int32_t column, std::int32_t width) {
    // Out-of-range columns are dropped. Growing the vector fills the skipped columns with 0, so
    // column 4 on an empty list gives five widths.
    if (column < 0 || column >= kMaxColumns) return;
    if (static_cast<std::size_t>(column) >= fColumnWidths.size())
        fColumnWidths.resize(static_cast<std::size_t>(column) + 1, 0);
    fColumnWidths[static_cast<std::size_t>(column)] = width;
}

// The grid event is found by where it stands in this text (both upper-cased): a name that is
// the start of one of the six events and stands at that event's position is that event.
namespace {
constexpr const char* kGridEventText =
    "OnInitGrid OnCloseGrid OnGetData OnSort OnDLDblClickOnSaveParams";
constexpr std::size_t kPosInitGrid = 1, kPosCloseGrid = 12, kPosGetData = 24, kPosSort = 34,
                      kPosDblClick = 41, kPosSaveParams = 53;
}  // namespace

void TDGDataListServer::HandleEvent(const std::string& gridEvent) {
    TServerUser& s = fSession;
    // Needed because an empty name would be found at 0 and be taken as OnInitGrid.
    if (gridEvent.empty()) return;
    const std::size_t found = u3::UpperCase(kGridEventText).find(u3::UpperCase(gridEvent));
    // A miss maps to position 0, so an unknown event does nothing. "OnSort" is found at index 33,
    // giving position 34.
    const std::size_t position = found == std::string::npos ? 0 : found + 1;
    if (position == kPosInitGrid) {
        fTable = s.GetInputString(client::InTable);
        InitGrid();
    } else if (position == kPosCloseGrid) {
        CloseGrid();
    } else if (position == kPosGetData) {
        std::int32_t first = s.GetInputInteger(client::InBeginRow);
        std::int32_t count = s.GetInputInteger(client::InCount);
        std::int32_t cols = s.GetInputInteger(client::InCol);
        GetData(first, count, cols);
    } else if (position == kPosSort) {
        std::int32_t col = s.GetInputInteger(client::InCol);
        std::string sortType = s.GetInputString(client::InSortType);
        // An empty sort type counts as 'A'. The Sort output is set only when Sort returns true.
        if (Sort(col, sortType.empty() ? 'A' : sortType[0])) s.SetOutput(client::OutSort, true);
    } else if (position == kPosDblClick) {
        std::int32_t col = s.GetInputInteger(client::InCol);
        std::int32_t row = s.GetInputInteger(client::InRow);
        DblClick(col, row);
    } else if (position == kPosSaveParams) {
        std::string widths = s.GetInputString(client::InColumnsWidth);
        if (!widths.empty()) {
            // The widths come as "count,w0,w1,...". For example, "3,80,120,60" sets columns 0 to
            // 2. A missing or bad field counts as 0.
            int n = u3::StrToIntDef(u3::GetField(widths, 0, ","), 0);
            n = std::min(n, kMaxColumns);
            for (int i = 0; i < n; ++i)
                SetColumnWidth(i, u3::StrToIntDef(u3::GetField(widths, i + 1, ","), 0));
        }
        // This runs even when no widths came.
        SaveParams();
    }
}

// ---- session side ----

void TServerUser::AddDGDataListServer(const std::string& name, TDGDataListServer* dataList) {
    // A list listed by another session is first taken out of that session's list.
    if (!dataList) return;
    if (dataList->fRegisteredWith && dataList->fRegisteredWith != this)
        dataList->fRegisteredWith->ForgetDataList(*dataList);
    dataList->SetName(name);
    // A name registered again means the later list.
    auto same = std::find_if(fDataLists.begin(), fDataLists.end(),
                             [&](const auto& entry) { return u3::SameText(entry.first, name); });
    if (same != fDataLists.end()) {
        TDGDataListServer* earlier = same->second;
        *same = {name, dataList};
        // The list that was replaced loses its back pointer only if no other name still lists it.
        if (earlier != dataList) ReleaseDataList(*earlier);
    } else {
        fDataLists.emplace_back(name, dataList);
    }
    dataList->fRegisteredWith = this;
    // These outputs tell the client to create the grid client. For example, "Grid1.OnGetData" is
    // bound to "DLS_Grid1_OnGetData".
    SetOutput(client::Create, TVariant{client::DataListClientClass, client::kNil, name});
    for (const char* ev : kGridEvents)
        SetOutput(name + "." + ev, std::string(client::GridEventPrefix) + name + "_" + ev);
}

void TServerUser::RemoveDGDataListServer(const std::string& name) {
    try {
        // Only the first match is removed.
        for (auto it = fDataLists.begin(); it != fDataLists.end(); ++it)
            if (u3::SameText(it->first, name)) {
                TDGDataListServer* removed = it->second;
                fDataLists.erase(it);
                ReleaseDataList(*removed);
                break;
            }
        // The free is sent to the client even when no list had the name.
        SetOutput(name + "." + client::PropFree, "");
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerUser.RemoveDGDataListServer", e.what());
    }
}

void TServerUser::ForgetDataList(TDGDataListServer& dataList) {
    // This drops every name that points to the list, not just one.
    std::erase_if(fDataLists, [&](const auto& entry) { return entry.second == &dataList; });
    dataList.fRegisteredWith = nullptr;
}

void TServerUser::ReleaseDataList(TDGDataListServer& dataList) {
    const bool listed = std::any_of(fDataLists.begin(), fDataLists.end(),
                                    [&](const auto& entry) { return entry.second == &dataList; });
    // A list still listed under another name keeps its session.
    if (!listed) dataList.fRegisteredWith = nullptr;
}

TDGDataListServer* TServerUser::FindDataList(const std::string& name) const {
    // The name match ignores case, and the first match wins.
    for (const auto& [n, list] : fDataLists)
        if (u3::SameText(n, name)) return list;
    return nullptr;
}

}  // namespace g3
