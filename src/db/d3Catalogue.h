// The table catalogue of the forms database: tables known by program name, with their
// statements valid on a work date.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3Database.h"

namespace d3 {

class TFQDataBase;

class TFQTable {
public:
    explicit TFQTable(TFQDataBase* owner) : owner_(owner) {}
    ~TFQTable();

    int TableID = 0;
    int LocalizeID = 0;
    std::string Name;
    std::string ProgramName;
    std::string Code;  // at most 8 characters
    char Kind = '\0';
    char Maintenance = '\0';
    int StatementID = 0;
    int RelationID = 0;
    bool IntegerCode = false;
    bool MultiLang = false;
    char EditMode = '\0';

    // Opens the table's data set from its catalogue statements; raises when the table has no
    // statement row.
    void Open();
    TFullQuery* DataSet() { return dataSet_.get(); }

private:
    TFQDataBase* owner_;
    std::unique_ptr<TFullQuery> dataSet_;
};

class TFQDataBase {
public:
    // workDate: days since 30.12.1899; a negative value means today.
    TFQDataBase(TLocalDataSet* connection, double workDate = -1);
    ~TFQDataBase();

    TFQTable* TableByName(const std::string& programName);
    double WorkDate() const { return workDate_; }
    TLocalDataSet* Connection() const { return db_; }
    const std::vector<std::string>& ProgramNames() const { return names_; }
    TFullQuery* StatementsQuery() { return statements_.get(); }
    // Catalogue searches run so far.
    int SearchCount() const { return searches_; }

    static double Today();

private:
    void LoadCatalogue();

    TLocalDataSet* db_;
    double workDate_;
    std::vector<std::string> names_;
    std::map<std::string, std::unique_ptr<TFQTable>> cache_;  // upper-cased program name
    std::vector<std::string> notFound_;
    std::unique_ptr<TFullQuery> tables_;
    std::unique_ptr<TFullQuery> statements_;
    int searches_ = 0;
};

}  // namespace d3
