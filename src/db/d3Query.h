// Queries on the session's connection: the plain query, the editable query-by-example data
// set with its update scripts, and the SQL text helpers they use.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3Database.h"
#include "d3Firebird.h"

namespace d3 {

class TCustomLocalQuery;

// One column of the current row.
class TField {
public:
    TField(TCustomLocalQuery* ds, int index, const FbColumn& col);

    std::string FieldName;
    FieldKind DataType = FieldKind::Unknown;
    int Size = 0;        // characters of a text field
    int DataSize = 0;    // bytes of the native form
    bool Fixed = false;  // fixed-length text
    bool Required = false;
    // Applied through the field's setter when a record is inserted.
    Value DefaultValue;
    int Index() const { return FIndex; }

    bool IsBlob() const { return DataType == FieldKind::Blob || DataType == FieldKind::Memo; }
    bool IsNull() const { return AsValue().IsNull(); }
    const Value& AsValue() const;
    std::string AsString() const { return AsValue().AsString(); }
    int AsInteger() const { return AsValue().AsInteger(); }
    double AsFloat() const { return AsValue().AsFloat(); }
    double AsDateTime() const { return AsValue().AsDateTime(); }
    // Needs the data set in insert or edit state.
    void SetValue(const Value& v);
    void Clear() { SetValue(Value()); }

private:
    TCustomLocalQuery* FDs;
    int FIndex;
};

class TParam {
public:
    std::string Name;
    Value Val;
    void SetValue(const Value& v) { Val = v; }
    bool IsNull() const { return Val.IsNull(); }
};

class TCustomLocalQuery {
public:
    enum class State { Inactive, Browse, Insert, Edit };

    explicit TCustomLocalQuery(TLocalDataSet* db);
    virtual ~TCustomLocalQuery();
    TCustomLocalQuery(const TCustomLocalQuery&) = delete;
    TCustomLocalQuery& operator=(const TCustomLocalQuery&) = delete;

    TLocalDataSet* Database() const { return FDb; }
    // A transaction other than the connection's two stays bound; otherwise the binding rule.
    void SetTransaction(FbTransaction* tr) { FTr = tr; }
    FbTransaction* Transaction() const { return FTr; }
    void BindTransaction();

    // The statement as lines; ":Name" parameters. Changing it closes the query and rebuilds the
    // parameter list (values of parameters of the same name are kept).
    const std::vector<std::string>& SQL() const { return FSql; }
    void SetSQL(const std::vector<std::string>& lines);
    void SetSQLText(const std::string& text) { SetSQL({text}); }
    void AddSQL(const std::string& line);
    std::string SQLText() const;

    std::vector<TParam>& Params() { return FParams; }
    TParam* FindParam(const std::string& name);
    TParam& ParamByName(const std::string& name);

    // Reading only forward keeps just the current row in memory.
    bool UniDirectional = false;
    // When false, posted records are written to the database but not kept in the data set
    // (for bulk inserts).
    bool CachePostedRecords = true;

    void Open();
    void Close();
    // Closes and drops the prepared statement (the connection is going away).
    void Unprepare();
    // The connection object itself is going away: the query is left without one.
    void Orphan();
    bool Active() const { return FState != State::Inactive; }
    State DataSetState() const { return FState; }
    void ExecSQL();
    long RowsAffected() const { return FRowsAffected; }

    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Next();
    void Last();
    // Rows fetched so far (after Last: all rows).
    int RecordCount() const;
    int RecNo() const { return FRecNo; }
    bool IsEmpty() const;

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField& Fields(int i) { return *FFields.at(static_cast<size_t>(i)); }
    TField* FindField(const std::string& name);
    TField& FieldByName(const std::string& name);

    void Insert();
    void Append() { Insert(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Events; the search switches some of them off while it inserts its blank record.
    std::function<void(TCustomLocalQuery&)> OnNewRecord;
    std::function<void(TCustomLocalQuery&)> AfterOpen;
    // Raised before every opening, after the transaction is bound; may set parameters.
    std::function<void(TCustomLocalQuery&)> BeforeOpen;

    // Access used by TField.
    const Value& CurrentValue(int index) const;
    void SetFieldValue(int index, const Value& v);

protected:
    virtual void DoBeforeOpen() {}
    virtual void DoAfterOpen();
    virtual void DoPost(bool inserting) {}
    virtual void DoDelete() {}
    virtual void DoFieldChange(int index, const Value& before) {}
    virtual void DoEndEdit() {}
    void InsertBlank(bool fireEvents);
    void CancelQuietly();

private:
    bool FetchOne();
    void CreateFields();
    void Prepare();
    void ApplyParams();

    TLocalDataSet* FDb;
    FbTransaction* FTr = nullptr;
    std::vector<std::string> FSql;
    std::vector<TParam> FParams;
    std::vector<std::string> FParamOrder;
    std::string FParsedText;
    std::unique_ptr<FbStatement> FStmt;
    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<std::vector<Value>> FRows;
    std::vector<Value> FCurrent;  // uni-directional
    std::vector<Value> FEditBuf;
    int FRecNo = -1;
    int FFetchedCount = 0;
    bool FEof = true;
    bool FBof = true;
    bool FAllFetched = false;
    long FRowsAffected = 0;
    State FState = State::Inactive;
    bool FInsertAtEnd = false;
};

class TLocalQuery : public TCustomLocalQuery {
public:
    using TCustomLocalQuery::TCustomLocalQuery;
};

class TFullDataSet;

// The three statement scripts of an editable data set: modify, insert, delete.
class TFullUpdateSQL {
public:
    enum Kind { ukModify = 0, ukInsert = 1, ukDelete = 2 };
    std::vector<std::string> Scripts[3];
    // Runs the script of one kind for the current record of the data set.
    void Apply(TFullDataSet& ds, Kind kind);
    // The statement text each kind holds between runs: "MODIFY", "INSERT", "DELETE".
    std::string StatementText(Kind kind) const { return FText[kind]; }
    // Statements run by the last Apply (for inspection).
    int LastStatementCount() const { return FLastCount; }

private:
    std::string FText[3] = {"MODIFY", "INSERT", "DELETE"};
    std::unique_ptr<TLocalQuery> FQueries[3];
    int FLastCount = 0;
};

class TFullDataSet : public TCustomLocalQuery {
public:
    explicit TFullDataSet(TLocalDataSet* db);

    const std::vector<std::string>& SelectSQL() const { return FSelectSQL; }
    void SetSelectSQL(const std::vector<std::string>& lines);
    void SetSelectSQLText(const std::string& text) { SetSelectSQL({text}); }
    std::vector<std::string>& ModifySQL() { return FUpdate.Scripts[TFullUpdateSQL::ukModify]; }
    std::vector<std::string>& InsertSQL() { return FUpdate.Scripts[TFullUpdateSQL::ukInsert]; }
    std::vector<std::string>& DeleteSQL() { return FUpdate.Scripts[TFullUpdateSQL::ukDelete]; }
    TFullUpdateSQL& UpdateObject() { return FUpdate; }
    // Re-reads a record after it was posted (parameters as in the update scripts); the first
    // row's columns replace the record's fields of the same names. Empty: no refresh.
    std::vector<std::string>& RefreshSQL() { return FRefreshSQL; }
    std::function<void(TFullDataSet&, TLocalQuery&)> OnExternalParams;

    // 0 none, 1 entering values, 2 search applied.
    int SearchState() const { return FSearchState; }
    void StartSearch();
    void ApplySearch();
    void CancelSearch();
    int CountRecords();
    std::string GetColumnExpression(const std::string& fieldName);

    // Old value: the kept value when the field changed in the current edit or insert, else the
    // current value.
    Value OldValue(const std::string& fieldName);
    const std::vector<std::string>& PrefilledFields() const { return FPrefilled; }

protected:
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoPost(bool inserting) override;
    void DoDelete() override;
    void DoFieldChange(int index, const Value& before) override;
    void DoEndEdit() override { FOldValues.clear(); }

private:
    struct Criterion {
        std::string FieldName;
        std::string ParamName;
        Value Val;
    };
    void SetRememberedParams();

    std::vector<std::string> FSelectSQL;
    std::vector<std::string> FRefreshSQL;
    TFullUpdateSQL FUpdate;
    int FSearchState = 0;
    std::vector<std::string> FPrefilled;
    std::vector<Criterion> FCriteria;
    std::vector<TParam> FRemembered;
    std::map<std::string, Value> FOldValues;  // upper-cased field name
};

class TFullQuery : public TFullDataSet {
public:
    using TFullDataSet::TFullDataSet;
};

// Adds condition C to the WHERE clause of SELECT text S (a top-level UNION part is dropped).
std::string AddWhereCondition(const std::string& statement, const std::string& condition);
// The statement with its select list replaced by a count, or empty when the statement does
// not allow it (DISTINCT, GROUP BY, HAVING, UNION, ORDER BY).
std::string MakeCountStatement(const std::string& statement);
// The select-list expression of a field of a statement.
std::string ColumnExpression(const std::string& statement, const std::string& fieldName);
// Splits a script at ';' outside single quotes; each part keeps its ';'.
std::vector<std::string> SplitStatements(const std::string& script);

}  // namespace d3
