// The history journal's rows, grids and CSV export.
#include "LibHistory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "GridColumns.h"
#include "LibDBBackup.h"
#include "d3Database.h"
#include "g3Serv.h"
#include "u3FileReplace.h"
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
                           const std::string& description, double date) {
    Assign(userName, journalType, description, date);
}

void THistoryItem::Assign(const std::string& userName, std::uint8_t journalType,
                          const std::string& description, double date) {
    Date = date;
    UserName = userName;
    Operation = JournalTypeName(journalType);
    const std::size_t blank = description.find(kBlankLine);
    if (blank == std::string::npos)
        Description = description;
    else
        Description.assign(description, blank + 4);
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

std::string CsvLine(const THistoryItem& item) {
    // The description's first two lines, joined by a blank when there is a second.
    const std::string second = LineOf(item.Description, 1);
    const std::string info =
        LineOf(item.Description, 0) + (second.empty() ? std::string() : " " + second);
    return CsvField(ShortDateTimeText(item.Date)) + ";" + CsvField(item.UserName) + ";" +
           CsvField(item.Operation) + ";" + CsvField(info) + "\r\n";
}

// ---------------------------------------------------------------- journal rows

namespace {
constexpr std::int64_t kNoKey = INT64_MIN;
// Rows read below the rows a page asks for (and above them when the grid scrolls up).
constexpr std::int32_t kMinMargin = 16, kMaxMargin = 128;
// The CSV export writes in pieces of about this size.
constexpr std::size_t kCsvPiece = 64 * 1024;

// The descending indexes by which rows near the end are read from the end (without them the
// database would sort the journal for every such window, so an older database reads forward).
constexpr const char* kKeyDescending = "JOURNAL_ID_DESC";
constexpr const char* kFormKeyDescending = "JOURNAL_LOCALIZE_DESC";

// The journal's rows with their key. The order is the key's: the order in which the servers
// wrote them.
void SelectJournal(d3::TLocalQuery& query, std::int32_t formCode) {
    query.SetSQL(
        {" SELECT jn.ID_JOURNAL, "
         "TRIM(COALESCE(users.ufirstname, '') || ' ' || COALESCE(users.ulastname, '')) "
         "as username, jn.jndate, jn.jntype, jn.jndescription ",
         " FROM JOURNAL jn ", " LEFT JOIN EUSERS users ON users.uid = jn.uid "});
    if (formCode >= 0) {
        query.AddSQL(" WHERE jn.ID_LOCALIZE = :ID_LOCALIZE ");
        query.ParamByName("ID_LOCALIZE").SetValue(d3::Value(formCode));
    }
}

// Adds a condition to the statement SelectJournal began.
void AndWhere(d3::TLocalQuery& query, std::int32_t formCode, const std::string& condition) {
    query.AddSQL((formCode >= 0 ? " AND " : " WHERE ") + condition);
}

void ReadItem(d3::TLocalQuery& query, THistoryItem& item) {
    item.Assign(query.Fields(1).AsString(), static_cast<std::uint8_t>(query.Fields(3).AsInteger()),
                query.Fields(4).AsString(), query.Fields(2).AsDateTime());
}

// A value over the journal's rows of the form code ("COUNT(*)", "MAX(...)"), of those up to the
// last key when `upToLastKey`; 0 for none.
std::int64_t JournalValue(d3::TLocalQuery& query, std::int32_t formCode, const char* value,
                          const std::int64_t* upToLastKey = nullptr) {
    query.SetSQLText(std::string(" SELECT ") + value + " FROM JOURNAL jn ");
    if (formCode >= 0) {
        query.AddSQL(" WHERE jn.ID_LOCALIZE = :ID_LOCALIZE ");
        query.ParamByName("ID_LOCALIZE").SetValue(d3::Value(formCode));
    }
    if (upToLastKey) {
        // Not through the key's index: the rows are passed over once anyway.
        AndWhere(query, formCode, " jn.ID_JOURNAL + 0 <= :LAST_KEY ");
        query.ParamByName("LAST_KEY").SetValue(d3::Value(*upToLastKey));
    }
    query.Open();
    const d3::Value v = query.Eof() ? d3::Value() : query.Fields(0).AsValue();
    query.Close();
    return v.IsNull() ? std::int64_t(0) : v.AsInt64();
}

// The journal's rows of the form code up to the last key of a refresh, for a database with the
// descending indexes (the last key through them costs nothing, the count is a pass over the
// rows). A last key the same before and after a plain count belongs to it (keys only grow);
// while rows keep coming, the rows up to the last key are counted instead.
std::int64_t CountJournal(d3::TLocalDataSet& db, std::int32_t formCode, std::int64_t lastKey) {
    std::unique_ptr<d3::TLocalQuery> query = db.NewQuery();
    if (JournalValue(*query, formCode, "MAX(jn.ID_JOURNAL)") == lastKey) {
        const std::int64_t counted = JournalValue(*query, formCode, "COUNT(*)");
        if (JournalValue(*query, formCode, "MAX(jn.ID_JOURNAL)") == lastKey) return counted;
    }
    return JournalValue(*query, formCode, "COUNT(*)", &lastKey);
}
}  // namespace

// A count of the journal on a connection and thread of its own. The list gives it up when it
// refreshes or goes: a count under way is then cancelled in the engine, from the thread that
// gives it up, and its thread closes its connection and ends at once; the list joins it once it
// has ended.
struct THistoryDataList::TCountJob {
    std::mutex Lock;
    std::condition_variable Changed;
    bool GivenUp = false;
    bool WaitForWriters = false;  // set before the thread starts
    // The count's attachment while the count runs in it.
    d3::FbAttachment* Counting = nullptr;
    std::int64_t Count = -1;  // the rows, -1 when they were not counted
    std::atomic<bool> Ended{false};

    static void Run(const std::shared_ptr<TCountJob>& job, const std::string& database,
                    std::int32_t formCode, std::int64_t lastKey) {
        std::int64_t count = -1;
        try {
            d3::TLocalDataSet db;
            db.DatabaseName = database;
            if (db.Connect()) {
                if (job->WaitForWriters) db.DefaultTransaction().WaitForWriters();
                if (job->StartCounting(db.Attachment())) {
                    try {
                        count = CountJournal(db, formCode, lastKey);
                    } catch (...) {
                        // Cancelled, or failed: the page counts on its own connection when it
                        // still wants the count, and a failure is reported there.
                        count = -1;
                    }
                    job->StopCounting();
                }
                // A cancel that came as the count ended is not for the close.
                db.Attachment().DisableCancel();
            }
            db.Disconnect();
        } catch (...) {
            count = -1;
        }
        std::lock_guard<std::mutex> lock(job->Lock);
        job->Count = count;
        job->Ended = true;
    }

    // False when the count was given up before it began.
    bool StartCounting(d3::FbAttachment& attachment) {
        std::lock_guard<std::mutex> lock(Lock);
        if (GivenUp) return false;
        Counting = &attachment;
        return true;
    }
    void StopCounting() {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Counting = nullptr;
        }
        Changed.notify_all();
    }
    // The count under way fails at the engine's next point of rescheduling; one not begun yet
    // does not begin. Between two calls of the count the engine has nothing to cancel: the
    // cancel is then made again until the next call has it, or the count has ended.
    void GiveUp() {
        std::unique_lock<std::mutex> lock(Lock);
        GivenUp = true;
        while (Counting && !Counting->CancelOperation())
            Changed.wait_for(lock, std::chrono::milliseconds(1));
    }
};

THistoryDataList::THistoryDataList(g3::TServerUser& session,
                                   std::shared_ptr<d3::TLocalDataSet> connection)
    : TDGDataListServer(session), FConnection(std::move(connection)) {}

THistoryDataList::~THistoryDataList() {
    RetireCount();
    JoinEndedCounts(true);
}

void THistoryDataList::CountsWaitForWriters(bool wait) {
    FCountsWaitForWriters = wait;
}

void THistoryDataList::RetireCount() {
    if (!FCountJob) return;
    FCountJob->GiveUp();
    FRetired.emplace_back(std::move(FCountJob), std::move(FCountThread));
    FCountJob.reset();
}

void THistoryDataList::JoinEndedCounts(bool all) {
    for (auto it = FRetired.begin(); it != FRetired.end();) {
        if (!all && !it->first->Ended) {
            ++it;
            continue;
        }
        if (it->second.joinable()) it->second.join();
        it = FRetired.erase(it);
    }
}

void THistoryDataList::SendRowCount() {
    const bool empty = FCount == 0;
    SetEmptyGrid(empty);
    Session().SetOutput(Table() + "._RowCount", empty ? 1 : FCount);
    // Only a grid that waits, or waited, for its size is told whether it does.
    if (FCountPending || FPendingShown) {
        Session().SetOutput(Name() + ".RowCountPending", FCountPending ? "true" : "false");
        FPendingShown = FCountPending;
    }
}

void THistoryDataList::ApplyCount(std::int64_t count) {
    const std::int32_t known = FCount;
    FCount = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, INT32_MAX - 1));
    FCountPending = false;
    // Rows found missing while reading stay so; otherwise every counted row may be read.
    FMissingFrom = FMissingFrom >= known ? FCount : std::min(FMissingFrom, FCount);
    FKeys.resize(static_cast<std::size_t>(FCount / kKeyStep) + 1, kNoKey);
    const std::int32_t windowEnd = FWindowFirst + static_cast<std::int32_t>(FWindow.size());
    if (windowEnd > FCount)
        FWindow.resize(static_cast<std::size_t>(std::max(0, FCount - FWindowFirst)));
}

void THistoryDataList::SettleCount() {
    std::int64_t count = -1;
    if (FCountJob && FCountJob->Ended) {
        std::lock_guard<std::mutex> lock(FCountJob->Lock);
        count = FCountJob->Count;
    }
    RetireCount();
    JoinEndedCounts(false);
    if (count < 0) {
        try {
            count = CountJournal(*FConnection, FFormCode, FLastKey);
        } catch (...) {
            // The rows known so far stay the list's size; the failure goes on to be logged.
            ApplyCount(FCount);
            SendRowCount();
            throw;
        }
    }
    ApplyCount(count);
    SendRowCount();
}

void THistoryDataList::ClearRows() {
    FCount = 0;
    FCountPending = false;
    FLastKey = 0;
    FFromEnd = false;
    FWindowFirst = 0;
    FWindow.clear();
    FWindow.shrink_to_fit();
    FKeys.clear();
    FKeys.shrink_to_fit();
    FMissingFrom = 0;
}

const THistoryItem* THistoryDataList::Item(std::int32_t row) {
    if (row < 0 || row >= std::min(FCount, FMissingFrom)) return nullptr;
    const auto inWindow = [&] {
        return row >= FWindowFirst && row - FWindowFirst < static_cast<std::int32_t>(FWindow.size());
    };
    if (!inWindow()) LoadWindow(row, kMaxWindowRows);
    return inWindow() ? &FWindow[static_cast<std::size_t>(row - FWindowFirst)].Item : nullptr;
}

void THistoryDataList::Refresh(std::int32_t formCode) {
    RetireCount();
    JoinEndedCounts(false);
    ClearRows();
    FFormCode = formCode;
    // The grid always shows what the list holds: after a failed read, an empty list with its
    // empty text, not the rows of the last refresh left blank. The error goes on to be logged.
    struct TShowRows {
        THistoryDataList& List;
        ~TShowRows() { List.SendRowCount(); }
    } show{*this};
    try {
        std::unique_ptr<d3::TLocalQuery> query = FConnection->NewQuery();
        query->SetSQL({" SELECT COUNT(*) FROM RDB$INDICES ",
                       " WHERE RDB$RELATION_NAME = :RELATION AND RDB$INDEX_NAME = :NAME ",
                       " AND RDB$INDEX_TYPE = 1 AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0 "});
        query->ParamByName("RELATION").SetValue(d3::Value("JOURNAL"));
        query->ParamByName("NAME").SetValue(
            d3::Value(formCode >= 0 ? kFormKeyDescending : kKeyDescending));
        query->Open();
        const bool fromEnd = !query->Eof() && query->Fields(0).AsInteger() > 0;
        query->Close();

        if (!fromEnd) {
            // Without the descending index the last key is a pass over the rows as well: the
            // count and the last key in that one pass, before the first rows show.
            query->SetSQLText(" SELECT COUNT(*), MAX(jn.ID_JOURNAL) FROM JOURNAL jn ");
            if (formCode >= 0) {
                query->AddSQL(" WHERE jn.ID_LOCALIZE = :ID_LOCALIZE ");
                query->ParamByName("ID_LOCALIZE").SetValue(d3::Value(formCode));
            }
            query->Open();
            const auto field = [&](int i) {
                const d3::Value v = query->Eof() ? d3::Value() : query->Fields(i).AsValue();
                return v.IsNull() ? std::int64_t(0) : v.AsInt64();
            };
            const std::int64_t count = field(0);
            FLastKey = field(1);
            query->Close();
            ApplyCount(count);
            return;
        }

        // The last key costs nothing; the first rows are read up to it. A journal that has no
        // more rows than those is counted with them, a longer one beside the page.
        FLastKey = JournalValue(*query, formCode, "MAX(jn.ID_JOURNAL)");
        FFromEnd = true;
        FCount = kFirstRows;
        FCountPending = true;
        FMissingFrom = FCount;
        FKeys.assign(static_cast<std::size_t>(FCount / kKeyStep) + 1, kNoKey);
        LoadWindow(0, kFirstRows, false);
        if (FMissingFrom < kFirstRows) {
            ApplyCount(FMissingFrom);
            return;
        }
        auto job = std::make_shared<TCountJob>();
        job->WaitForWriters = FCountsWaitForWriters;
        try {
            FCountThread = std::thread(&TCountJob::Run, job, FConnection->DatabaseName, formCode,
                                       FLastKey);
            FCountJob = std::move(job);
        } catch (const std::system_error&) {
            ApplyCount(CountJournal(*FConnection, formCode, FLastKey));  // no thread to be had
        }
    } catch (...) {
        RetireCount();
        ClearRows();
        throw;
    }
}

void THistoryDataList::LoadWindow(std::int32_t first, std::int32_t count, bool fromEnd) {
    first = std::max(first, 0);
    count = std::min({count, kMaxWindowRows, FCount - first});
    if (count <= 0) return;
    const std::int32_t last = first + count - 1;
    const std::int32_t windowEnd = FWindowFirst + static_cast<std::int32_t>(FWindow.size());

    // Forward from the nearest row at or before the first whose key is known (-1: the start),
    // or backward from the nearest at or after the last one (the last row's key is known):
    // whichever passes over fewer rows.
    std::int32_t from = -1;
    std::int64_t fromKey = kNoKey;
    if (!FWindow.empty() && first >= FWindowFirst) {
        from = std::min(first, windowEnd - 1);
        fromKey = FWindow[static_cast<std::size_t>(from - FWindowFirst)].Key;
    }
    for (std::int32_t k = first / kKeyStep; k >= 0 && k * kKeyStep > from; --k)
        if (FKeys[static_cast<std::size_t>(k)] != kNoKey) {
            from = k * kKeyStep;
            fromKey = FKeys[static_cast<std::size_t>(k)];
            break;
        }
    std::int32_t to = FCount - 1;
    std::int64_t toKey = FLastKey;
    if (!FWindow.empty() && last < windowEnd && std::max(last, FWindowFirst) < to) {
        to = std::max(last, FWindowFirst);
        toKey = FWindow[static_cast<std::size_t>(to - FWindowFirst)].Key;
    }
    for (std::int32_t k = (last + kKeyStep - 1) / kKeyStep;
         k * kKeyStep < to && static_cast<std::size_t>(k) < FKeys.size(); ++k)
        if (FKeys[static_cast<std::size_t>(k)] != kNoKey) {
            to = k * kKeyStep;
            toKey = FKeys[static_cast<std::size_t>(k)];
            break;
        }
    // While the journal is counted the last row's place is not known: forward only.
    const bool backward =
        fromEnd && FFromEnd && !FCountPending && to - last < first - std::max(from, 0);

    std::unique_ptr<d3::TLocalQuery> query = FConnection->NewQuery();
    SelectJournal(*query, FFormCode);
    std::int64_t skip;
    if (backward) {
        AndWhere(*query, FFormCode, " jn.ID_JOURNAL <= :FROM_KEY ");
        query->ParamByName("FROM_KEY").SetValue(d3::Value(toKey));
        query->AddSQL(" ORDER BY jn.ID_JOURNAL DESC ");
        skip = to - last;
    } else {
        // Rows written since the refresh stay out (their keys are larger); not through an index
        // of the key, which would mark every row up to it before the first is read.
        AndWhere(*query, FFormCode, " jn.ID_JOURNAL + 0 <= :LAST_KEY ");
        query->ParamByName("LAST_KEY").SetValue(d3::Value(FLastKey));
        if (from >= 0) {
            query->AddSQL(" AND jn.ID_JOURNAL >= :FROM_KEY ");
            query->ParamByName("FROM_KEY").SetValue(d3::Value(fromKey));
        }
        query->AddSQL(" ORDER BY jn.ID_JOURNAL ");
        skip = first - std::max(from, 0);
    }
    query->AddSQL(" ROWS :ROW_FROM TO :ROW_TO ");
    query->ParamByName("ROW_FROM").SetValue(d3::Value(skip + 1));
    query->ParamByName("ROW_TO").SetValue(d3::Value(skip + count));
    query->UniDirectional = true;

    FWindow.resize(static_cast<std::size_t>(count));
    std::int32_t got = 0;
    try {
        query->Open();
        for (; !query->Eof() && got < count; query->Next(), ++got) {
            TWindowRow& row = FWindow[static_cast<std::size_t>(backward ? count - 1 - got : got)];
            row.Key = query->Fields(0).AsValue().AsInt64();
            ReadItem(*query, row.Item);
        }
        query->Close();
    } catch (...) {
        FWindow.clear();
        throw;
    }
    FRowsRead += got;
    if (backward && got < count) {
        // The journal lost rows since the refresh: where they were is known only forward.
        FWindow.clear();
        LoadWindow(first, count, false);
        return;
    }
    FWindow.resize(static_cast<std::size_t>(got));
    FWindowFirst = first;
    if (got < count) FMissingFrom = std::min(FMissingFrom, first + got);
    for (std::size_t i = 0; i < FWindow.size(); ++i) {
        const std::int32_t row = FWindowFirst + static_cast<std::int32_t>(i);
        if (row % kKeyStep == 0) FKeys[static_cast<std::size_t>(row / kKeyStep)] = FWindow[i].Key;
    }
}

void THistoryDataList::GetData(std::int32_t firstRow, std::int32_t rowCount,
                               std::int32_t colCount) {
    // A count that has arrived comes with any page; rows past the last row need it at once.
    if (FCountPending && ((rowCount > 0 && firstRow >= FCount) || (FCountJob && FCountJob->Ended)))
        SettleCount();
    if (firstRow < 0 || rowCount <= 0 || colCount <= 0 || firstRow >= FCount) {
        TDGDataListServer::GetData(firstRow, rowCount, colCount);
        return;
    }
    const std::int32_t margin = std::clamp(rowCount, kMinMargin, kMaxMargin);
    const std::int32_t windowEnd = FWindowFirst + static_cast<std::int32_t>(FWindow.size());
    // Scrolling up: the margin is read above the rows asked for, where the next page will be;
    // otherwise below them, and sent with them (the grid keeps every row it is sent).
    const bool up = !FWindow.empty() && firstRow < FWindowFirst &&
                    std::int64_t(firstRow) + rowCount >= std::int64_t(FWindowFirst) - margin;
    const std::int32_t rows =
        up ? rowCount
           : static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(rowCount) + margin,
                                                              FCount - firstRow));
    const std::int32_t from = up ? std::max(0, firstRow - margin) : firstRow;
    const std::int64_t end = std::min<std::int64_t>(std::int64_t(firstRow) + rows, FCount);
    if (FWindow.empty() || firstRow < FWindowFirst || end > windowEnd)
        LoadWindow(from, static_cast<std::int32_t>(std::min<std::int64_t>(end - from,
                                                                          kMaxWindowRows)));
    TDGDataListServer::GetData(firstRow, rows, colCount);
}

namespace {
const TGridColumn<> kHistoryColumns[] = {
    // A date and time on one line: the grid widens the column to its widest value.
    {140, "Data/Hora", {gpFixedWidth, gpShowWhole}},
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

bool THistoryDataList::ExportToCsv(std::int32_t, const std::string& fileName) {
    try {
        u3::TReplaceOptions options;
        options.Link = u3::TLinkRule::Follow;
        options.Private = true;  // the journal is the installation's group's to read
        u3::TFileReplacer file(fileName, options);
        if (FCount > 0) {
            // The rows of the last refresh, in the grid's order; rows written since come after
            // its last key.
            std::unique_ptr<d3::TLocalQuery> query = FConnection->NewQuery();
            SelectJournal(*query, FFormCode);
            AndWhere(*query, FFormCode, " jn.ID_JOURNAL + 0 <= :LAST_KEY ");
            query->ParamByName("LAST_KEY").SetValue(d3::Value(FLastKey));
            query->AddSQL(" ORDER BY jn.ID_JOURNAL ");
            query->UniDirectional = true;
            std::string piece;
            piece.reserve(kCsvPiece + 4096);
            THistoryItem item;
            query->Open();
            for (; !query->Eof(); query->Next()) {
                ReadItem(*query, item);
                piece += CsvLine(item);
                if (piece.size() >= kCsvPiece) {
                    file.Write(piece);
                    piece.clear();
                }
            }
            query->Close();
            file.Write(piece);
        }
        file.Commit();
        return true;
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
