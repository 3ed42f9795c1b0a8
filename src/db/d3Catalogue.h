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
    explicit TFQTable(TFQDataBase* owner) : FOwner(owner) {}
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
    TFullQuery* DataSet() { return FDataSet.get(); }

private:
    TFQDataBase* FOwner;
    std::unique_ptr<TFullQuery> FDataSet;
};

class TFQDataBase {
public:
    // workDate: days since 30.12.1899; a negative value means today.
    TFQDataBase(TLocalDataSet* connection, double workDate = -1);
    ~TFQDataBase();

    TFQTable* TableByName(const std::string& programName);
    double WorkDate() const { return FWorkDate; }
    TLocalDataSet* Connection() const { return FDb; }
    const std::vector<std::string>& ProgramNames() const { return FNames; }
    TFullQuery* StatementsQuery() { return FStatements.get(); }
    // Catalogue searches run so far.
    int SearchCount() const { return FSearches; }

    static double Today();

private:
    void LoadCatalogue();

    TLocalDataSet* FDb;
    double FWorkDate;
    std::vector<std::string> FNames;
    std::map<std::string, std::unique_ptr<TFQTable>> FCache;  // upper-cased program name
    std::vector<std::string> FNotFound;
    std::unique_ptr<TFullQuery> FTables;
    std::unique_ptr<TFullQuery> FStatements;
    int FSearches = 0;
};

}  // namespace d3
