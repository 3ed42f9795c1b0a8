// Sessions of the running plug-in servers and the cleaning of their logs.
#include "LibUsers.h"

#include "GridColumns.h"
#include "LibGridSort.h"
#include "LibServices.h"
#include "g3Serv.h"
#include "u3Logger.h"
#include "u3StrLib.h"

namespace tool {

namespace {

// A header is a line holding either marker with its surrounding blanks; CleanLog also drops the
// line above each header and the lines that follow it.
bool IsBlockHeader(const std::string& line) {
    return line.find(" Output parameters ") != std::string::npos ||
           line.find(" Input parameters ") != std::string::npos;
}

// Throws ECleanLogError, whose message ends with the given phrase, when the log is already too
// short, so a cut-off block stops the cleaning rather than erasing past the end.
void EraseAt(std::vector<std::string>& lines, std::size_t at, const char* what) {
    if (at >= lines.size()) throw ECleanLogError(std::string("The log ends ") + what);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// Example: ["a", "--", " Input parameters x", "", "{", "k=1", "}", "", "b"] becomes ["a", "b"].
// First "--" is erased. The third line after it then starts with '{', so lines are erased up to
// the one holding '}'. That line and the one after it go last.
void CleanLog(std::vector<std::string>& lines) {
    std::size_t i = 0;
    while (i < lines.size()) {
        if (!IsBlockHeader(lines[i])) {
            ++i;
            continue;
        }
        if (i == 0) throw ECleanLogError("The log begins with a parameter block header");
        // Erasing the line above moves the header to p = i - 1, and every later step works at p.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i - 1));
        const std::size_t p = i - 1;
        // The line two after the header decides the shape: a block opening with '{' there, or else
        // a fixed three lines (the header and two more).
        if (p + 2 >= lines.size()) throw ECleanLogError("The log ends after a parameter header");
        if (!lines[p + 2].empty() && lines[p + 2][0] == '{') {
            while (true) {
                if (p >= lines.size())
                    throw ECleanLogError("The log ends inside a parameter block");
                // The header itself is tested first, so a header holding '}' ends the loop at
                // once.
                if (lines[p].find('}') != std::string::npos) break;
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p));
            }
            EraseAt(lines, p, "inside a parameter block");
            EraseAt(lines, p, "right after a parameter block");
            // Scanning resumes at the first line kept, which may itself be a header.
            i = p;
        } else {
            // Without a block, the header and the two lines after it are erased. Scanning then
            // resumes one line past the first line kept, so that line is not tested as a header.
            for (int k = 0; k < 3; ++k) EraseAt(lines, p, "after a parameter header");
            i = p + 1;
        }
    }
}

TUsersDataList::TUsersDataList(g3::TServerUser& session) : TDGDataListServer(session) {}

void TUsersDataList::Refresh() {
    Read();
    // With no sessions the grid is marked empty but still reported as having one row.
    const bool empty = fUsers.Count() == 0;
    SetEmptyGrid(empty);
    Session().SetOutput(Table() + "._RowCount", empty ? 1 : fUsers.Count());
    Session().SetOutput(Table() + "._SortColType", "");
}

void TUsersDataList::Read() {
    // Each pass starts from empty lists, so both the sessions and the unread names reflect only
    // this pass.
    fUsers.Clear();
    fUnreadServers.clear();
    u3::TStringList serverList;
    ReadServerList(serverList);
    Te3ServerList servers;
    BuildServerList(servers, serverList, false);
    for (const auto& server : servers) {
        // Stopped servers are skipped without a log entry and are not listed as unread.
        if (server->RunState == kRunStopped) continue;
        try {
            // The repository id is chosen from the server's executable version and path.
            TmtdORBFactory factory(GetFactoryRepositoryId(server->ExeVersion, server->ExePath),
                                   server->FactoryAddress());
            if (!factory.HasFactory())
                throw ECorbaError("the server's factory is not bound at " +
                                  server->FactoryAddress());
            factory.GetServerUsersInfo(fUsers, server->ApplicationName);
        } catch (const std::exception& e) {
            // A failing server is logged and recorded by name, and the loop goes on with the rest,
            // so a partial list can be shown next to UnreadServers.
            fUnreadServers.push_back(server->ApplicationName);
            u3::LogError("TUsersDataList.Refresh", server->ApplicationName + ": " + e.what());
        }
    }
}

std::string TUsersDataList::GetUserLog(std::int32_t row) {
    if (!IsRow(row)) return {};
    try {
        // Any failure, including one in the remote call, comes back as the returned text, so a
        // caller cannot tell a log from an error message.
        const Te3UserInfo& user = fUsers.Items(row);
        TmtdORBFactory factory(user.FactoryRepositoryId, user.EngineAddress);
        return factory.GetUserLog(user.UserID);
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string TUsersDataList::TerminateUser(std::int32_t row) {
    try {
        // As in GetUserLog, a failure is returned as text in place of the server's answer.
        const Te3UserInfo& user = fUsers.Items(row);
        TmtdORBFactory factory(user.FactoryRepositoryId, user.EngineAddress);
        return factory.TerminateUser(user.UserID);
    } catch (const std::exception& e) {
        return e.what();
    }
}

namespace {
using R = Te3UserInfo;
// The application name is the holding server's, which the record refers to.
const std::string& ApplicationNameOf(const R& user) {
    return user.ApplicationName;
}
// The column order matches the cases of DrawCell. The fourth column is given no record order.
const TGridColumn<TRecordOrder<R>> kUserColumns[] = {
    {110, "Nome do Formulário", {gpFixedWidth}, ByText<R, &ApplicationNameOf>},
    {60, "Sessão ID", {gpCentred, gpFixedWidth}, ByNumber<R, &R::UserID>},
    {100, "Informação do usuário", {}, ByText<R, &R::UserInfo>},
    {50, "Status", {gpFixedWidth}},
};
}  // namespace

void TUsersDataList::InitGrid() {
    TDGDataListServer::InitGrid();
    ApplyRecordGrid(Session(), Table(), kUserColumns, true);
}

void TUsersDataList::DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                              int& backgroundColor, std::string& text) {
    // The base class draws first; the cases below then overwrite the text for data rows only.
    TDGDataListServer::DrawCell(column, row, span, fontColor, backgroundColor, text);
    if (!IsRow(row)) return;
    const Te3UserInfo& user = fUsers.Items(row);
    switch (column) {
        case 0:
            text = user.ApplicationName;
            break;
        case 1:
            text = user.UserID;
            break;
        case 2:
            text = user.UserInfo;
            break;
        case 3:
            // The state a server reports by default is shown in the session's language; other
            // states as the server words them.
            text = user.ConnState == "Active"
                       ? Session().DictionaryWord("LibUsers.DrawCell.Active", "Active")
                       : user.ConnState;
            break;
        default:
            break;
    }
}

bool TUsersDataList::Sort(std::int32_t column, char direction) {
    // True when either the base class or the record sort reports a sort. Either way the grid is
    // redrawn from row 0, and the client is asked to call back the double-click handler.
    bool result = TDGDataListServer::Sort(column, direction);
    if (SortByColumn(fUsers.Records(), kUserColumns, column, direction)) result = true;
    RefreshData(0, -1);
    Session().SetOutput(Table() + "._ReDrawSize", "");
    Session().SetOutput("Client._Callback", "FormApplUsers_sdgApplUsers_OnDLClick");
    return result;
}

}  // namespace tool
