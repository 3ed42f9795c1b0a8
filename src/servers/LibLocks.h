// The record locks that the suite's servers keep in the table lockinfo: reading them, finding
// the server of each, deleting one, and the grid source of the record-lock page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "factory_mtdORBC.h"
#include "g3DataList.h"

namespace d3 {
class TLocalDataSet;
}

namespace tool {

class Te3LockInfo : public Te3BaseUserInfo, public Te3SessionServer {
public:
    std::string ClassName() const override { return "Te3LockInfo"; }
    std::string EngineIniPath;
    std::string RecordId;   // ID_LOCKINFO
    std::string TableName;  // LI_NAME
};

using Te3LockList = std::vector<std::unique_ptr<Te3LockInfo>>;

// Fills the session id, the engine ini path and the user info of a lock from its LI_ATTR.
void SplitLockAttr(const std::string& attr, Te3LockInfo& lock);

class TLockDataList : public g3::TDGDataListServer {
public:
    // The list holds on to the session's database connection while it lives.
    TLockDataList(g3::TServerUser& session, std::shared_ptr<d3::TLocalDataSet> database);

    void InitGrid() override;
    bool Sort(std::int32_t column, char direction) override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;

    // Appends every row of lockinfo; raises when the table cannot be read.
    void ReadLocks();
    // Reads the locks again and completes each with its server's address, name and factory id.
    void Refresh();
    // Deletes the row of the selected lock; false when the statement failed. Raises for a
    // selected row outside the records.
    bool DeleteLock();

    Te3LockList& Locks() { return fLocks; }
    int Count() const { return static_cast<int>(fLocks.size()); }
    bool IsRow(std::int32_t row) const { return row >= 0 && row < Count(); }
    std::int32_t SelectedRow() const { return fSelectedRow; }
    void SetSelectedRow(std::int32_t row) { fSelectedRow = row; }

private:
    std::shared_ptr<d3::TLocalDataSet> fDatabase;
    Te3LockList fLocks;
    std::int32_t fSelectedRow = -1;
};

}  // namespace tool
