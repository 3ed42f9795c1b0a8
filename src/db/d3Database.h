// The session's connection to the forms database: two named transactions, query factories,
// single statements, generators, and the process-wide settings of the database layer.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "d3Firebird.h"

namespace d3 {

class TCustomLocalQuery;
class TLocalQuery;
class TFullQuery;

// Process-wide settings of the database layer. The account is a setting of the start-up
// configuration; it is never written to a log.
struct DatabaseSettings {
    std::string ProductionDatabaseName = "Dorv";
    std::string DemoDatabaseName = "Dorv_d";
    std::string LiveUpdateClient = "LUClient.exe";
    std::string UserName = "LRXGZK";
    std::string Password = "quillbark";
    // Cluster size of the in-database file store.
    int ChunkSize = 262144;

    static DatabaseSettings& Get();
    // Reads [Database] "UserName" and "Password" of the start-up configuration file; keys that
    // are missing keep their current values.
    void LoadAccount(const std::string& configFile);
};

// Named parameter values for statements run through the connection.
using ParamList = std::vector<std::pair<std::string, Value>>;

class TLocalDataSet {
public:
    TLocalDataSet();
    ~TLocalDataSet();
    TLocalDataSet(const TLocalDataSet&) = delete;
    TLocalDataSet& operator=(const TLocalDataSet&) = delete;

    // The configured name: a local file, an alias, or "server:path".
    std::string DatabaseName;
    // Set by the first successful Connect; cleared only by a database switch.
    bool ConnectedOnce = false;

    // Connects under the process-wide lock: "localhost:" + name first when the name is a local
    // file, then the name itself. Never raises.
    bool Connect();
    // Closes the connection (and every open query of it) under the lock.
    void Disconnect();
    bool Connected() const { return FAttachment.Attached(); }
    // Opens the platform connection with the platform name of the last Connect, or with the
    // configured name when that changed since; raises on failure (what the data-access layer
    // does before a query opens on a closed connection).
    void Open();
    // The name given to the client library at the last attempt, and all names tried by the
    // last Connect in order.
    const std::string& PlatformName() const { return FPlatformName; }
    const std::vector<std::string>& LastConnectTries() const { return FTries; }
    // Why the last Connect failed (the client library's message); empty after a success.
    const std::string& LastConnectError() const { return FConnectError; }

    void StartTransaction();
    // Starts the edit transaction reserving `table` for protected write (FbTransaction::
    // ReserveForWrite): what the transaction reads of the table then stays true until it ends.
    // Raises EDatabase when the table stays written by others for `waitSeconds`.
    void StartTransactionReserving(const std::string& table, int waitSeconds);
    void Commit();
    void Rollback();
    bool InTransaction() const { return FEdit.Active(); }

    FbTransaction& DefaultTransaction() { return FDefault; }
    FbTransaction& EditTransaction() { return FEdit; }
    FbAttachment& Attachment() { return FAttachment; }
    // The transaction a query takes by the binding rule; started when needed.
    FbTransaction& BoundTransaction();

    std::unique_ptr<TLocalQuery> NewQuery();
    // Null when binding fails.
    std::unique_ptr<TFullQuery> NewFullQuery();

    // Runs one statement, in a transaction of its own unless the caller holds the Edit
    // transaction. False on any error, whose reason and statement (never the parameters'
    // values) go to the process log; a caller's transaction is left as it is.
    bool ExecSQL(const std::string& sql);
    bool ExecSQL(const std::string& sql, const ParamList& params);

    bool LoginEnabled();
    bool RightsEnabled();
    // Next value of generator "GEN_" + table; -1 on any failure.
    int NextGeneratorValue(const std::string& table);

    // Queries register themselves so that a disconnect closes them.
    void RegisterQuery(TCustomLocalQuery* q) { FQueries.insert(q); }
    void UnregisterQuery(TCustomLocalQuery* q) { FQueries.erase(q); }

private:
    bool FirstColumnIsZero(const std::string& sql);
    void CloseQueries();

    FbAttachment FAttachment;
    FbTransaction FDefault;
    FbTransaction FEdit;
    std::string FPlatformName;
    std::string FPlatformFor;  // the configured name FPlatformName was taken from
    std::vector<std::string> FTries;
    std::string FConnectError;
    std::set<TCustomLocalQuery*> FQueries;
};

// The process-wide lock that serialises connecting and disconnecting.
std::mutex& ConnectionLock();

}  // namespace d3

#include "d3Query.h"
