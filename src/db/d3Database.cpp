/*
 * Owns one attachment and two transactions on it: Default, read-committed and read-only, and Edit,
 * read-committed and writable. Connect chooses the platform name under ConnectionLock and records
 * in FPlatformFor the configured name it came from. Open, run before statements, attaches again
 * with that platform name, or repeats the choice when DatabaseName has changed since. Queries
 * register with the connection, so that Disconnect can unprepare them and the destructor can
 * orphan them. ExecSQL runs a statement in an Edit transaction of its own when the caller holds
 * none.
 */
#include "d3Database.h"

#include <sys/stat.h>

#include "u3Logger.h"
#include "u3Utils.h"

#include "d3Query.h"

namespace d3 {

namespace {

// Only an existing regular file counts. Empty names, directories and aliases fall to the other
// branch.
bool IsLocalFile(const std::string& name) {
    struct stat sb;
    return !name.empty() && ::stat(name.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// Accepts 1 to 27 letters, digits, '_' or '$' that do not start with a digit. "ORDERS_1" passes;
// "1ORDERS" and "ORD ERS" fail. With the "GEN_" prefix the generator name stays within 31
// characters.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 27) return false;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '$';
        if (!ok) return false;
    }
    return !(s[0] >= '0' && s[0] <= '9');
}

}  // namespace

// A function-local static: one instance per process, built at the first call.
DatabaseSettings& DatabaseSettings::Get() {
    static DatabaseSettings settings;
    return settings;
}

void DatabaseSettings::LoadAccount(const std::string& configFile) {
    u3::TIniFile ini(configFile);
    UserName = ini.ReadString("Database", "UserName", UserName);
    Password = ini.ReadString("Database", "Password", Password);
}

std::mutex& ConnectionLock() {
    static std::mutex lock;
    return lock;
}

// Both transactions are built on FAttachment, which is declared before them and so already exists
// when they are constructed.
TLocalDataSet::TLocalDataSet()
    : FDefault(FAttachment, FbTransaction::Kind::ReadCommittedRead, "Default"),
      FEdit(FAttachment, FbTransaction::Kind::ReadCommittedWrite, "Edit") {}

TLocalDataSet::~TLocalDataSet() {
    // The loop runs over a copy of the set, so it stays valid if a query unregisters itself during
    // the call.
    for (TCustomLocalQuery* q : std::set<TCustomLocalQuery*>(FQueries)) q->Orphan();
    FQueries.clear();
    FDefault.RollbackQuietly();
    FEdit.RollbackQuietly();
    FAttachment.Detach();
}

bool TLocalDataSet::Connect() {
    std::lock_guard<std::mutex> guard(ConnectionLock());
    // Once set, this returns true at once, so a later change of DatabaseName is not seen here
    // until the flag is cleared.
    if (ConnectedOnce) return true;
    if (FAttachment.Attached()) {
        // A query opened the connection before: on the same database it stays as it is;
        // otherwise it is closed cleanly (queries, transactions) before the new name is opened.
        if (FPlatformFor == DatabaseName) {
            ConnectedOnce = true;
            return true;
        }
        CloseQueries();
        FDefault.RollbackQuietly();
        FEdit.RollbackQuietly();
        FAttachment.Detach();
    }
    const DatabaseSettings& s = DatabaseSettings::Get();
    // Cleared on each attempt, so the tries and the error describe only this attempt.
    FTries.clear();
    FConnectError.clear();
    FPlatformFor = DatabaseName;
    try {
        if (IsLocalFile(DatabaseName))
            FAttachment.AttachLocal(DatabaseName, s.UserName, s.Password, &FTries);
        else {
            // A name that is no file here (an alias, a missing file): its platform name is the
            // name itself, tried again as the bare name.
            try {
                FTries.push_back(DatabaseName);
                FAttachment.Attach(DatabaseName, s.UserName, s.Password);
            } catch (const EDatabase&) {
                FTries.push_back(DatabaseName);
                FAttachment.Attach(DatabaseName, s.UserName, s.Password);
            }
        }
    } catch (const EDatabase& e) {
        // The failure is kept for LastConnectError and reported by the return value, not raised.
        FConnectError = e.what();
        // A later query must not open the database of an earlier connect under this name.
        FPlatformName.clear();
        return false;
    }
    // The last name tried is the one that attached.
    FPlatformName = FTries.back();
    ConnectedOnce = true;
    return true;
}

void TLocalDataSet::Disconnect() {
    std::lock_guard<std::mutex> guard(ConnectionLock());
    CloseQueries();
    FDefault.RollbackQuietly();
    FEdit.RollbackQuietly();
    FAttachment.Detach();
}

void TLocalDataSet::CloseQueries() {
    for (TCustomLocalQuery* q : std::set<TCustomLocalQuery*>(FQueries)) {
        try {
            // Errors are swallowed, so one failing query stops neither the others nor the
            // disconnect.
            q->Unprepare();
        } catch (...) {
        }
    }
}

void TLocalDataSet::Open() {
    if (FAttachment.Attached()) return;
    const DatabaseSettings& s = DatabaseSettings::Get();
    if (FPlatformName.empty() || FPlatformFor != DatabaseName) {
        // Never connected, or the name was changed while the connection was closed (a database
        // switch): the name is taken by the same rule as Connect, never the previous database.
        FPlatformFor = DatabaseName;
        if (IsLocalFile(DatabaseName)) {
            std::vector<std::string> tries;
            FAttachment.AttachLocal(DatabaseName, s.UserName, s.Password, &tries);
            // The name that attached is the last one tried, as in Connect.
            FPlatformName = tries.back();
            return;
        }
        FPlatformName = DatabaseName;
    }
    FAttachment.Attach(FPlatformName, s.UserName, s.Password);
}

void TLocalDataSet::StartTransaction() {
    // A nested call does nothing; the caller's transaction carries on.
    if (FEdit.Active()) return;
    Open();
    FEdit.Start();
}

void TLocalDataSet::StartTransactionReserving(const std::string& table, int waitSeconds) {
    // The reservation can only be given when the transaction starts, so an Edit transaction that
    // is already active is refused.
    if (FEdit.Active()) throw EDatabase("A transaction runs already; " + table + " is not reserved");
    Open();
    FEdit.ReserveForWrite(table, waitSeconds);
    FEdit.Start();
}

void TLocalDataSet::Commit() {
    if (FEdit.Active()) FEdit.Commit();
}

void TLocalDataSet::Rollback() {
    if (FEdit.Active()) FEdit.Rollback();
}

FbTransaction& TLocalDataSet::BoundTransaction() {
    // The binding rule: the active Edit transaction, else Default, started here.
    if (FEdit.Active()) return FEdit;
    Open();
    FDefault.Start();
    return FDefault;
}

std::unique_ptr<TLocalQuery> TLocalDataSet::NewQuery() {
    auto q = std::make_unique<TLocalQuery>(this);
    q->BindTransaction();
    return q;
}

std::unique_ptr<TFullQuery> TLocalDataSet::NewFullQuery() {
    try {
        auto q = std::make_unique<TFullQuery>(this);
        q->BindTransaction();
        return q;
    } catch (...) {
        // Any failure gives null, so callers such as TFQDataBase must check for it.
        return nullptr;
    }
}

bool TLocalDataSet::ExecSQL(const std::string& sql) {
    return ExecSQL(sql, {});
}

bool TLocalDataSet::ExecSQL(const std::string& sql, const ParamList& params) {
    bool started = false;
    try {
        // `started` marks that this call owns the transaction; only then is it committed or rolled
        // back.
        if (!FEdit.Active()) {
            StartTransaction();
            started = true;
        }
        auto q = NewQuery();
        q->SetSQLText(sql);
        for (const auto& [name, value] : params) q->ParamByName(name).SetValue(value);
        q->ExecSQL();
        q.reset();
        if (started) Commit();
        return true;
    } catch (const std::exception& e) {
        // The statement's text holds no values (they are parameters), so it may be logged.
        u3::LogError("TLocalDataSet.ExecSQL", std::string(e.what()) + "\r\nStatement: " + sql);
        // Only a transaction this call started is rolled back; the caller's stays active.
        if (started) FEdit.RollbackQuietly();
        return false;
    } catch (...) {
        u3::LogError("TLocalDataSet.ExecSQL", "unknown exception\r\nStatement: " + sql);
        if (started) FEdit.RollbackQuietly();
        return false;
    }
}

bool TLocalDataSet::FirstColumnIsZero(const std::string& sql) {
    auto q = NewQuery();
    q->SetSQLText(sql);
    q->Open();
    // No column or no row gives an empty string, so the result is true only when the first column
    // of the first row reads "0".
    std::string v = q->FieldCount() > 0 && !q->Eof() ? q->Fields(0).AsString() : std::string();
    q->Close();
    return v == "0";
}

bool TLocalDataSet::LoginEnabled() {
    return FirstColumnIsZero("SELECT UDISABLED FROM EUSERS WHERE UID = 0 ");
}

bool TLocalDataSet::RightsEnabled() {
    return FirstColumnIsZero("SELECT UADMIN FROM EUSERS WHERE UID = 0 ");
}

int TLocalDataSet::NextGeneratorValue(const std::string& table) {
    // The table name becomes part of an identifier; anything but a plain name is refused.
    if (!IsIdentifier(table)) return -1;
    try {
        auto q = NewQuery();
        q->SetSQLText("SELECT GEN_ID(GEN_" + table + ",1) FROM rdb$database");
        q->Open();
        // No row, a failure and a refused name all give the same -1.
        if (q->Eof()) return -1;
        return q->Fields(0).AsInteger();
    } catch (...) {
        return -1;
    }
}

}  // namespace d3
