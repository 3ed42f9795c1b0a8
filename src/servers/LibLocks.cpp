// Record locks of the forms database and their grid.
#include "LibLocks.h"

#include <stdexcept>

#include "GridColumns.h"
#include "LibGridSort.h"
#include "LibServices.h"
#include "d3Database.h"
#include "g3Paths.h"
#include "g3Serv.h"
#include "u3Utils.h"

namespace tool {

// The first line is skipped, and the second line's text before '=' is the session id, after it the
// ini path. Example: "X\r\nU=P\r\n\r\nINFO" gives UserID "U", EngineIniPath "P", UserInfo "INFO".
// Without a line break, or with no '=' in the second line, both fields get the whole remaining
// text; for "ABC" that is "BC". UserInfo is what follows the first blank line, or the whole
// attribute if there is none.
void SplitLockAttr(const std::string& attr, Te3LockInfo& lock) {
    const std::size_t firstBreak = attr.find("\r\n");
    const std::string rest = firstBreak != std::string::npos ? attr.substr(firstBreak + 2)
                                                             : attr.substr(attr.empty() ? 0 : 1);
    const std::size_t lineEnd = rest.find("\r\n");
    const std::string line = lineEnd != std::string::npos ? rest.substr(0, lineEnd) : std::string();
    const std::size_t eq = line.find('=');
    if (lineEnd != std::string::npos && eq != std::string::npos) {
        lock.UserID = line.substr(0, eq);
        lock.EngineIniPath = line.substr(eq + 1);
    } else {
        lock.UserID = rest;
        lock.EngineIniPath = rest;
    }
    const std::size_t blank = attr.find("\r\n\r\n");
    lock.UserInfo = blank != std::string::npos ? attr.substr(blank + 4) : attr;
}

TLockDataList::TLockDataList(g3::TServerUser& session, std::shared_ptr<d3::TLocalDataSet> database)
    : TDGDataListServer(session), fDatabase(std::move(database)) {}

// Appends without clearing, so a second call doubles the rows; Refresh clears first.
void TLockDataList::ReadLocks() {
    auto query = fDatabase->NewQuery();
    query->SetSQLText("SELECT * FROM lockinfo");
    query->Open();
    for (; !query->Eof(); query->Next()) {
        auto lock = std::make_unique<Te3LockInfo>();
        SplitLockAttr(query->FieldByName("LI_ATTR").AsString(), *lock);
        lock->TableName = query->FieldByName("LI_NAME").AsString();
        lock->RecordId = query->FieldByName("ID_LOCKINFO").AsString();
        fLocks.push_back(std::move(lock));
    }
    query->Close();
}

// A lock with an empty ini path keeps an empty port and application name, so its address ends
// after "inet:localhost:". It is also given the file manager's factory id.
void TLockDataList::Refresh() {
    fLocks.clear();
    ReadLocks();
    for (auto& lock : fLocks) {
        std::string port, application;
        if (!lock->EngineIniPath.empty()) {
            const std::string ini = g3::NativePath(lock->EngineIniPath);
            port = u3::ReadIniString(ini, g3::ini::General, g3::ini::CorbaPort, "");
            application = u3::ReadIniString(ini, g3::ini::General, g3::ini::ApplicationName, "");
        }
        lock->EngineAddress = "inet:localhost:" + port;
        lock->ApplicationName = application;
        lock->FactoryRepositoryId =
            lock->EngineIniPath.empty() ? kFileManagerFactoryId : kPluginFactoryId;
    }
    const bool empty = fLocks.empty();
    SetEmptyGrid(empty);
    // With no locks the grid is still told it has one row, beside SetEmptyGrid(true).
    Session().SetOutput(Table() + "._RowCount", empty ? 1 : Count());
    Session().SetOutput(Table() + "._SortColType", "");
}

// The row is matched by both its record id and its table name. The result is whatever ExecSQL
// returns.
bool TLockDataList::DeleteLock() {
    if (!IsRow(fSelectedRow))
        throw std::out_of_range("No lock in row " + std::to_string(fSelectedRow));
    const Te3LockInfo& lock = *fLocks[static_cast<std::size_t>(fSelectedRow)];
    return fDatabase->ExecSQL("DELETE FROM lockinfo WHERE id_lockinfo = :ID AND li_name = :NAME",
                              {{"ID", lock.RecordId}, {"NAME", lock.TableName}});
}

namespace {
using R = Te3LockInfo;
// The order of these entries must match DrawCell's case numbers 0 to 4, since Sort indexes this
// table by the same column number. The session id and record id sort through ByNumber, the rest
// through ByText.
const TGridColumn<TRecordOrder<R>> kLockColumns[] = {
    {140, "Nome do Formulário", {gpFixedWidth}, ByText<R, &R::ApplicationName>},
    {60, "Sessão ID", {gpCentred, gpFixedWidth}, ByNumber<R, &R::UserID>},
    {100, "Tabela", {gpFixedWidth}, ByText<R, &R::TableName>},
    {50, "Registro", {gpCentred, gpFixedWidth}, ByNumber<R, &R::RecordId>},
    {200, "Informação do usuário", {}, ByText<R, &R::UserInfo>},
};
}  // namespace

void TLockDataList::InitGrid() {
    TDGDataListServer::InitGrid();
    ApplyRecordGrid(Session(), Table(), kLockColumns);
}

void TLockDataList::DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                             int& backgroundColor, std::string& text) {
    TDGDataListServer::DrawCell(column, row, span, fontColor, backgroundColor, text);
    // Rows outside fLocks, such as the single row of an empty grid, keep the text set by the base
    // class.
    if (!IsRow(row)) return;
    const Te3LockInfo& lock = *fLocks[static_cast<std::size_t>(row)];
    switch (column) {
        case 0:
            text = lock.ApplicationName;
            break;
        case 1:
            text = lock.UserID;
            break;
        case 2:
            text = lock.TableName;
            break;
        case 3:
            text = lock.RecordId;
            break;
        case 4:
            text = lock.UserInfo;
            break;
        default:
            break;
    }
}

// True when either the base class or SortByColumn reports a sort. All rows are redrawn and the
// size is refreshed even when nothing moved.
bool TLockDataList::Sort(std::int32_t column, char direction) {
    bool result = TDGDataListServer::Sort(column, direction);
    if (SortByColumn(fLocks, kLockColumns, column, direction)) result = true;
    RefreshData(0, -1);
    Session().SetOutput(Table() + "._ReDrawSize", "");
    return result;
}

}  // namespace tool
