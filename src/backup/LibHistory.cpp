// The history journal's rows, grids and CSV export.
#include "LibHistory.h"

#include <algorithm>

#include "GridColumns.h"
#include "LibDBBackup.h"
#include "d3Database.h"
#include "g3Serv.h"
#include "u3Utils.h"

namespace tool {

namespace {
constexpr const char* kBlankLine = "\r\n\r\n";

// The n-th line of a text split at CR LF; empty when it has fewer lines.
std::string LineOf(const std::string& text, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return {};
        at = end + 2;
    }
    const std::size_t end = text.find("\r\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}
}  // namespace

std::string JournalTypeName(int journalType) {
    if (journalType == 0) return "Logged in";
    if (journalType == 1) return "Logged out";
    return std::to_string(journalType);
}

THistoryItem::THistoryItem(const std::string& userName, std::uint8_t journalType,
                           const std::string& description, double date)
    : Date(date), UserName(userName), Operation(JournalTypeName(journalType)) {
    const std::size_t blank = description.find(kBlankLine);
    Description = blank == std::string::npos ? description : description.substr(blank + 4);
}

std::string CsvField(const std::string& text) {
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) !=
                                              std::string_view::npos;
    if (!formula && text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string quoted = formula ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string PlainFileName(const std::string& name) {
    std::string plain;
    for (unsigned char c : name)
        plain += (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
                     ? '_'
                     : static_cast<char>(c);
    if (plain.find_first_not_of('.') == std::string::npos) plain = "_" + plain;
    return plain;
}

// ---------------------------------------------------------------- journal rows

THistoryDataList::THistoryDataList(g3::TServerUser& session,
                                   std::shared_ptr<d3::TLocalDataSet> connection)
    : TDGDataListServer(session), FConnection(std::move(connection)) {}

THistoryItem* THistoryDataList::Item(std::int32_t row) const {
    if (row < 0 || row >= static_cast<std::int32_t>(FItems.size())) return nullptr;
    return FItems[static_cast<std::size_t>(row)].get();
}

void THistoryDataList::Refresh(std::int32_t formCode) {
    FItems.clear();
    std::unique_ptr<d3::TLocalQuery> query = FConnection->NewQuery();
    query->SetSQL(
        {" SELECT TRIM(COALESCE(users.ufirstname, '') || ' ' || COALESCE(users.ulastname, '')) "
         "as username, jn.jndate, jn.jntype, jn.jndescription ",
         " FROM JOURNAL jn ", " LEFT JOIN EUSERS users ON users.uid = jn.uid "});
    if (formCode >= 0) {
        query->AddSQL(" WHERE ID_LOCALIZE = :ID_LOCALIZE ");
        query->ParamByName("ID_LOCALIZE").SetValue(d3::Value(formCode));
    }
    // The grid always shows what the list holds: after a failed read, an empty list with its
    // empty text, not the rows of the last refresh left blank. The error goes on to be logged.
    struct TShowRows {
        THistoryDataList& List;
        ~TShowRows() {
            const bool empty = List.FItems.empty();
            List.SetEmptyGrid(empty);
            List.Session().SetOutput(List.Table() + "._RowCount", empty ? 1 : List.Count());
        }
    } show{*this};
    try {
        query->Open();
        for (; !query->Eof(); query->Next())
            FItems.push_back(std::make_unique<THistoryItem>(
                query->FieldByName("username").AsString(),
                static_cast<std::uint8_t>(query->FieldByName("jntype").AsInteger()),
                query->FieldByName("jndescription").AsString(),
                query->FieldByName("jndate").AsDateTime()));
        query->Close();
    } catch (...) {
        FItems.clear();
        throw;
    }
}

namespace {
const TGridColumn<> kHistoryColumns[] = {
    // A date and time on one line.
    {140, "Data/Hora", {gpFixedWidth}},
    {100, "Usuário", {gpFixedWidth}},
    {60, "Operação", {gpFixedWidth}},
    {120, "Informação"},
};
}  // namespace

void THistoryDataList::InitGrid() {
    TDGDataListServer::InitGrid();
    ApplyRecordGrid(Session(), Table(), kHistoryColumns);
}

void THistoryDataList::DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                                int& backgroundColor, std::string& text) {
    TDGDataListServer::DrawCell(column, row, span, fontColor, backgroundColor, text);
    const THistoryItem* item = Item(row);
    if (!item) return;
    switch (column) {
        case 0:
            text = ShortDateTimeText(item->Date);
            break;
        case 1:
            text = item->UserName;
            break;
        case 2:
            // The journal keeps the type's fixed name; the grid shows it in the session's
            // language (the CSV export keeps the fixed name).
            if (item->Operation == JournalTypeName(0))
                text = Session().DictionaryWord("LibHistory.DrawCell.LoggedIn", item->Operation);
            else if (item->Operation == JournalTypeName(1))
                text = Session().DictionaryWord("LibHistory.DrawCell.LoggedOut", item->Operation);
            else
                text = item->Operation;
            break;
        case 3:
            text = item->Description;
            break;
        default:
            break;
    }
}

std::string THistoryDataList::CsvText() const {
    std::string text;
    for (const auto& item : FItems) {
        // The description's first two lines, joined by a blank when there is a second.
        const std::string second = LineOf(item->Description, 1);
        const std::string info =
            LineOf(item->Description, 0) + (second.empty() ? std::string() : " " + second);
        text += CsvField(ShortDateTimeText(item->Date)) + ";" + CsvField(item->UserName) + ";" +
                CsvField(item->Operation) + ";" + CsvField(info) + "\r\n";
    }
    return text;
}

bool THistoryDataList::ExportToCsv(std::int32_t, const std::string& fileName) {
    try {
        return u3::WriteFileText(fileName, CsvText());
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------- servers

THistoryServiceDataList::THistoryServiceDataList(g3::TServerUser& session)
    : TServiceDataList(session) {}

namespace {
const TGridColumn<> kHistoryServiceColumns[] = {
    {20, "", {gpFixedWidth, gpImageCells, gpInvertImage, gpCentred, gpVertCentred}},
    {60, "Nome do Formulário"},
    {kStatusColumnWidth, "Status", {gpFixedWidth, gpCentred}},
};
}  // namespace

void THistoryServiceDataList::InitGrid() {
    ApplyRecordGrid(Session(), Table(), kHistoryServiceColumns);
}

void THistoryServiceDataList::DrawCell(std::int32_t column, std::int32_t row, int&, int&, int&,
                                       std::string& text) {
    const Te3ServerInfo* server = Server(row);
    if (!server) return;
    if (row == Count() - 1) {
        text = column == 1 ? server->ApplicationName : std::string();
        return;
    }
    static const char* const kStateImages[] = {"stopped", "appl", "service", "both"};
    switch (column) {
        case 0:
            text = kStateImages[std::min<int>(server->RunState, 3)];
            break;
        case 1:
            text = server->ApplicationName;
            break;
        case 2:
            text = server->RunState != kRunStopped
                       ? Session().DictionaryWord("LibServices.DrawCell.Running", "Running")
                       : Session().DictionaryWord("LibServices.DrawCell.Stopped", "Stopped");
            break;
        default:
            break;
    }
}

void THistoryServiceDataList::AddAllPluginsRow() {
    auto all = std::make_unique<Te3ServerInfo>();
    all->ApplicationName =
        Session().DictionaryWord("LibHistory.EverythingApplicationName", "all Plugins");
    all->Localize = 0;
    all->FormType = -1;
    Servers().push_back(std::move(all));
}

}  // namespace tool
