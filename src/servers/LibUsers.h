// The sessions that the running plug-in servers hold: the grid source of the sessions page,
// a session's log and its termination, and the removal of parameter blocks from a log.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "factory_mtdORBC.h"
#include "g3DataList.h"

namespace tool {

// A log whose parameter blocks cannot be removed (a header on the first line, a header or a
// block that runs to the end of the log).
class ECleanLogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Removes the parameter blocks from a log held as lines; raises ECleanLogError (and leaves the
// lines partly cleaned) when the log does not have the expected shape.
void CleanLog(std::vector<std::string>& lines);

class TUsersDataList : public g3::TDGDataListServer {
public:
    explicit TUsersDataList(g3::TServerUser& session);

    void InitGrid() override;
    bool Sort(std::int32_t column, char direction) override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;

    // Rebuilds the records from all running servers.
    void Refresh();
    // Reads the sessions of the running servers, as Refresh does, without telling a grid.
    void Read();
    // The log of the session in that row, or the error's message; empty for a row outside.
    std::string GetUserLog(std::int32_t row);
    // The server's answer to ending the session in that row, or the error's message (also for a
    // row that is not in the list).
    std::string TerminateUser(std::int32_t row);

    Te3ServerUsersInfo& Users() { return fUsers; }
    int Count() const { return fUsers.Count(); }
    bool IsRow(std::int32_t row) const { return row >= 0 && row < fUsers.Count(); }
    std::int32_t SelectedRow() const { return fSelectedRow; }
    void SetSelectedRow(std::int32_t row) { fSelectedRow = row; }
    // Application names of the running servers whose sessions could not be read at the last
    // refresh.
    const std::vector<std::string>& UnreadServers() const { return fUnreadServers; }

private:
    Te3ServerUsersInfo fUsers;
    std::int32_t fSelectedRow = -1;
    std::vector<std::string> fUnreadServers;
};

}  // namespace tool
