// Thin access layer over the Firebird client library (ISC API): attachments, transactions,
// statements with positional parameters, blobs and fetched values.
// Every other unit of the database layer goes through this one.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "d3DatabaseUse.h"
#include "u3Text.h"

namespace d3 {

// Base of every exception raised by the database layer.
class EDatabase : public std::runtime_error {
public:
    explicit EDatabase(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A failure reported by the Firebird client, with its codes. Where the tool knows the failure
// (a file another engine holds, no room, the engine's internal check), its message is the tool's
// own words in the session's language and the engine's text is kept apart (and logged).
class EFirebirdError : public EDatabase {
public:
    EFirebirdError(const std::string& message, long sqlCode, long gdsCode, int systemError = 0,
                   std::string engineText = {})
        : EDatabase(message), SqlCode(sqlCode), GdsCode(gdsCode), SystemError(systemError),
          EngineText(std::move(engineText)) {}
    long SqlCode;
    long GdsCode;
    int SystemError;  // the system's error number the engine reports with it (0: none)
    // The engine's own lines, where the message says the failure in the tool's words; empty
    // where the message is the engine's text.
    std::string EngineText;
};

// Whether the failure is the file system's lack of room (or of the account's quota) where the
// engine writes a database.
bool IsNoRoomError(const std::exception& e);

// Another process has the database open that a job needs alone.
class EDatabaseInUse : public EDatabase {
public:
    explicit EDatabaseInUse(const std::string& path)
        : EDatabase("Another process has the database " + path + " open"), Path(path) {}
    std::string Path;
};

// Raises the failure a status vector of the client library reports (its ISC_STATUS array, an
// array of intptr_t), with its SQL and error codes. A failure the tool knows by its error codes
// (a file whose lock another engine holds, no room where the engine writes, the engine's
// internal consistency check, a file it cannot use) is said in the tool's words alone; its
// engine's text goes to the log and EngineText. Any other says every message the status holds,
// one a line, after "<context>: " when a context is given.
[[noreturn]] void RaiseFirebirdStatus(const std::intptr_t* status, const std::string& context = {});

// The file of an engine's message that it could not open a file because another engine holds
// the file's lock ("I/O error during "lock" operation for file "F"", "Database already opened
// with engine instance, incompatible with current"); empty for any other message.
std::string LockedFileOf(const std::string& message);
// The same of a failure: the file whose lock another engine holds, by the failure's error codes
// (the engine's text where it has only that); empty for any other failure.
std::string LockedFileOf(const std::exception& e);

// A date and time as days since 30.12.1899 with the time as fraction of a day.
struct DateTimeValue {
    double Days = 0.0;
    bool operator==(const DateTimeValue&) const = default;
};

// One value travelling to or from the database. Text and blob contents are byte strings
// (UTF-8 for text).
class Value {
public:
    using Data = std::variant<std::monostate, std::int64_t, double, std::string, DateTimeValue>;
    Value() = default;
    Value(std::int64_t v) : FData(v) {}
    Value(int v) : FData(static_cast<std::int64_t>(v)) {}
    Value(double v) : FData(v) {}
    Value(std::string v) : FData(std::move(v)) {}
    Value(const char* v) : FData(std::string(v)) {}
    Value(DateTimeValue v) : FData(v) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(FData); }
    bool IsInteger() const { return std::holds_alternative<std::int64_t>(FData); }
    bool IsFloat() const { return std::holds_alternative<double>(FData); }
    bool IsText() const { return std::holds_alternative<std::string>(FData); }
    bool IsDateTime() const { return std::holds_alternative<DateTimeValue>(FData); }

    // Conversions; a null converts to 0, 0.0 or an empty text. A text that is no number
    // raises EDatabase.
    std::string AsString() const;
    std::int64_t AsInt64() const;
    int AsInteger() const { return static_cast<int>(AsInt64()); }
    double AsFloat() const;
    double AsDateTime() const;

    const Data& Raw() const { return FData; }
    bool operator==(const Value& other) const { return FData == other.FData; }

private:
    Data FData;
};

// Locale-free text of a number and of a date ("dd.mm.yyyy" or "dd.mm.yyyy hh:nn:ss").
std::string FloatText(double v);
std::string DateTimeText(double days);
// Calendar helpers on the days-since-30.12.1899 scale.
double EncodeDateDays(int year, int month, int day);
void DecodeDateDays(double days, int& year, int& month, int& day);

// Whether the local server is tried at all: E3ADMIN_EMBEDDED_ONLY=1 in the environment keeps every
// database on the embedded engine (the test suites, on a machine whose own server must not see
// their scratch databases).
bool LocalServerAllowed();

// True for the failure of a call that a cancel ended (FbAttachment::CancelOperation).
bool IsCancelledError(const std::exception& e);

// True for the failure "no server answers" (nothing listens where the server should).
bool IsNoServerError(const std::exception& e);

// Folds ASCII letters to upper case; names compare without regard to case through it.
inline std::string UpperAscii(std::string_view s) {
    return u3::UpperCase(s);
}

// Column kinds as the data sets see them.
enum class FieldKind {
    Unknown,
    String,  // VARCHAR, or CHAR when Fixed
    SmallInt,
    Integer,
    LargeInt,
    Float,
    Date,
    Time,
    DateTime,
    Blob,
    Memo,
    Boolean,
};

struct FbColumn {
    std::string Name;      // alias as the server names it
    std::string Relation;  // table, empty for expressions
    short SqlType = 0;     // without the nullable bit
    short SubType = 0;
    short Scale = 0;
    short Length = 0;  // bytes
    bool Nullable = true;
    bool Fixed = false;  // CHAR
    FieldKind Kind = FieldKind::Unknown;
    int CharLength = 0;  // characters of a text column
};

// ":Name" parameters of a statement turned into positional "?"; quotes and comments are
// left alone. Names keep their spelling; the same name may occur more than once.
struct ParsedSql {
    std::string Text;
    std::vector<std::string> Names;
};
ParsedSql ParseParameters(std::string_view sql);

class FbTransaction;

// One attachment to a database.
class FbAttachment {
public:
    FbAttachment() = default;
    ~FbAttachment();
    FbAttachment(const FbAttachment&) = delete;
    FbAttachment& operator=(const FbAttachment&) = delete;

    // Attaches with SQL dialect 1 and UTF8 as the connection character set.
    void Attach(const std::string& name, const std::string& user, const std::string& password);
    // Detaches; open statements are dropped by the server.
    void Detach() noexcept;
    bool Attached() const { return FHandle != 0; }
    unsigned int* Handle() { return &FHandle; }

    // The local server first ("localhost:" + path), and only where no server answers the
    // embedded engine on the bare path. Any other failure of the server (a wrong account, a
    // database in use or shut down) is raised as it is: opening the file in a second engine
    // behind the server's back would be worse. `tries` receives each name tried.
    void AttachLocal(const std::string& path, const std::string& user, const std::string& password,
                     std::vector<std::string>* tries = nullptr);

    // Asks the engine, from another thread, to end the call this attachment runs now: the call
    // fails with "operation was cancelled" at the engine's next point of rescheduling (a wait
    // for a lock included). False when no call of the attachment was under way, so that nothing
    // was cancelled. The caller makes sure that the attachment is not detached meanwhile.
    bool CancelOperation() noexcept;
    // Lets a cancel that arrived after the work it was meant for go unheeded: the next calls
    // (a rollback, the detach) are not cancelled.
    void DisableCancel() noexcept;

    // Makes a new, empty dialect-1 database with UTF8 as its default character set.
    static void Create(const std::string& name, const std::string& user,
                       const std::string& password, int pageSize = 16384);

private:
    unsigned int FHandle = 0;
    // The mark of a database file the embedded engine has open for this attachment.
    TDatabaseUse FUse;
};

// A transaction with a fixed list of parameters.
class FbTransaction {
public:
    enum class Kind { ReadCommittedRead, ReadCommittedWrite };
    FbTransaction(FbAttachment& db, Kind kind, std::string name)
        : FDb(&db), FKind(kind), FName(std::move(name)) {}
    ~FbTransaction();
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    void Start();
    // The next Start reserves `table` for protected write: until this transaction ends no other
    // one writes the table, and the start waits up to `waitSeconds` for those that write it.
    void ReserveForWrite(const std::string& table, int waitSeconds);
    // From the next Start on, the transaction reads only rows whose writers have committed and
    // waits for the writers of the others (no_rec_version, wait): a test holds such a reader
    // inside the engine, in the middle of its statement, for as long as it keeps a row changed.
    void WaitForWriters() { FWaitForWriters = true; }
    void Commit();
    void Rollback();
    // Rolls back, swallowing errors (for clean-up paths).
    void RollbackQuietly() noexcept;
    bool Active() const { return FHandle != 0; }
    const std::string& Name() const { return FName; }
    Kind TransactionKind() const { return FKind; }
    // The parameters in their order, as names ("read_committed", ...).
    std::vector<std::string> ParameterNames() const;
    FbAttachment& Attachment() { return *FDb; }
    unsigned int* Handle() { return &FHandle; }
    // Forget the handle without talking to the server (after the attachment went away).
    void Drop() { FHandle = 0; }

private:
    FbAttachment* FDb;
    Kind FKind;
    std::string FName;
    unsigned int FHandle = 0;
    std::string FReserved;  // the table the next Start reserves, if any
    int FWaitSeconds = 0;
    bool FWaitForWriters = false;
};

// One prepared statement. Values are bound by position; a select keeps its cursor open until
// the last row was fetched or CloseCursor is called.
class FbStatement {
public:
    explicit FbStatement(FbAttachment& db);
    ~FbStatement();
    FbStatement(const FbStatement&) = delete;
    FbStatement& operator=(const FbStatement&) = delete;

    void Prepare(FbTransaction& tr, const std::string& sql);
    bool Prepared() const { return FHandle != 0; }
    bool IsSelect() const { return FIsSelect; }
    const std::vector<FbColumn>& Columns() const { return FColumns; }
    const std::vector<FbColumn>& Parameters() const { return FParams; }
    void SetParam(size_t index, const Value& v);

    void Execute(FbTransaction& tr);
    // Next row into 'row'; false at the end (the cursor is closed then). Blobs are read whole.
    bool Fetch(std::vector<Value>& row);
    void CloseCursor() noexcept;
    // Rows changed by the last insert, update or delete.
    long RowsAffected();
    void Free() noexcept;

private:
    struct Buffer;
    FbAttachment* FDb;
    FbTransaction* FTr = nullptr;
    unsigned int FHandle = 0;
    bool FIsSelect = false;
    bool FCursorOpen = false;
    std::vector<FbColumn> FColumns;
    std::vector<FbColumn> FParams;
    std::unique_ptr<Buffer> FIn;
    std::unique_ptr<Buffer> FOut;
    std::vector<Value> FParamValues;
};

// Runs one statement without parameters (used by the schema loader and the emptying).
void ExecuteImmediate(FbAttachment& db, FbTransaction& tr, const std::string& sql);

}  // namespace d3
