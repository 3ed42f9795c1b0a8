/*
 * Loads, once per instance, the program names of the catalogue's tables that are valid on the work
 * date, and keeps two full queries: one over the tables and one over their statements. TableByName
 * answers from an upper-cased cache. Otherwise it refuses names it has already missed or that are
 * not in the loaded list, and only then searches the tables query and builds a TFQTable from the
 * row it finds. TFQTable::Open searches the statements query by table ID, loads the four
 * statements into the table's own data set and opens it. The destructor closes the data set of
 * every cached table.
 */
#include "d3Catalogue.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "d3Query.h"

namespace d3 {

namespace {

// An empty field gives '\0', so a single-letter flag with no text reads as unset.
char FirstChar(const Value& v) {
    std::string s = v.AsString();
    return s.empty() ? '\0' : s[0];
}

}  // namespace

// Gives whole local days with no time part, encoded by EncodeDateDays.
double TFQDataBase::Today() {
    time_t t = time(nullptr);
    struct tm lt;
    localtime_r(&t, &lt);
    return EncodeDateDays(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
}

// A negative date means today. Any other date is floored, so 45000.75 becomes 45000 and the
// validity comparisons are made at midnight.
TFQDataBase::TFQDataBase(TLocalDataSet* connection, double workDate)
    : FDb(connection), FWorkDate(workDate < 0 ? Today() : std::floor(workDate)) {
    LoadCatalogue();
}

TFQDataBase::~TFQDataBase() {
    for (auto& [name, table] : FCache)
        if (table->DataSet()) table->DataSet()->Close();
    FCache.clear();
}

void TFQDataBase::LoadCatalogue() {
    // Without a connection, or when tables are already cached, it returns at once. FTables and
    // FStatements then stay null, so TableByName gives nullptr and TFQTable::Open raises.
    if (!FDb || !FDb->Connect()) return;
    if (!FCache.empty()) return;
    Value date{DateTimeValue{FWorkDate}};
    FTables = FDb->NewFullQuery();
    FStatements = FDb->NewFullQuery();
    if (!FTables || !FStatements) return;
    FTables->SetSelectSQL(
        {" SELECT tn.id_tablename, tn.id_localize, qs.tnlargename as tnname,   tn.tnsmallname as "
         "tnprgname, "
         "tn.tnsmallname as tncode,   tn.tntype, qs.tnmaintenance, qs.tnintegercode, "
         "qs.tnmultilang, qs.tnedit, "
         "qs.id_fq,   tn.id_relatname, tn.tnsmallname, qs.tnlargename, qs.tnviewdata, qs.dateb, "
         "qs.datee  FROM "
         "tablename3 tn  JOIN querystatement qs ON qs.id_tablename = tn.id_tablename  WHERE "
         "(qs.dateb <= :workdate "
         "AND qs.datee > :work_date) AND tn.id_tablename <> -1  ORDER BY tn.id_tablename"});
    // The tables statement uses the same date under two parameter names, so both must be set.
    FTables->ParamByName("workdate").SetValue(date);
    FTables->ParamByName("work_date").SetValue(date);
    FStatements->SetSelectSQL(
        {"SELECT q.id_fq, q.id_tablename, q.fqselect,  q.fqupdate, q.fqinsert, q.fqdelete, "
         "q.dateb, q.datee  FROM "
         "querystatement q  WHERE q.dateb <= :workdate AND q.datee > :workdate AND q.id_fq <> -1  "
         "ORDER BY "
         "q.id_tablename "});
    FStatements->ParamByName("workdate").SetValue(date);
    FTables->Open();
    while (!FTables->Eof()) {
        const Value& v = FTables->FieldByName("TNPRGNAME").AsValue();
        // Only non-empty program names are kept. TableByName accepts no other names.
        if (!v.IsNull() && !v.AsString().empty()) FNames.push_back(v.AsString());
        FTables->Next();
    }
    FTables->Close();
}

TFQTable* TFQDataBase::TableByName(const std::string& programName) {
    // The cache key is the name upper-cased by UpperAscii, while the lists of names are compared
    // with u3::SameText.
    std::string key = UpperAscii(programName);
    auto it = FCache.find(key);
    if (it != FCache.end()) return it->second.get();
    for (const auto& n : FNotFound)
        if (u3::SameText(n, programName)) return nullptr;
    bool known = false;
    for (const auto& n : FNames) known = known || u3::SameText(n, programName);
    // A name outside the loaded list never reaches the database, so FSearches counts only the
    // searches that actually ran.
    if (!known || !FTables) return nullptr;
    ++FSearches;
    FTables->StartSearch();
    FTables->FieldByName("tnprgname").SetValue(programName);
    FTables->ApplySearch();
    TFQTable* result = nullptr;
    if (FTables->Eof()) {
        // The miss is remembered, so a second call with this name returns nullptr without
        // searching.
        FNotFound.push_back(programName);
    } else {
        try {
            auto t = std::make_unique<TFQTable>(this);
            t->TableID = FTables->FieldByName("ID_TABLENAME").AsInteger();
            t->LocalizeID = FTables->FieldByName("ID_LOCALIZE").AsInteger();
            t->Name = FTables->FieldByName("TNNAME").AsString();
            t->ProgramName = FTables->FieldByName("TNPRGNAME").AsString();
            t->Code = FTables->FieldByName("TNCODE").AsString().substr(0, 8);
            t->Kind = FirstChar(FTables->FieldByName("TNTYPE").AsValue());
            t->Maintenance = FirstChar(FTables->FieldByName("TNMAINTENANCE").AsValue());
            t->StatementID = FTables->FieldByName("ID_FQ").AsInteger();
            t->RelationID = FTables->FieldByName("ID_RELATNAME").AsInteger();
            // Each of these flags is true only for the exact text "1".
            t->IntegerCode = FTables->FieldByName("TNINTEGERCODE").AsString() == "1";
            t->MultiLang = FTables->FieldByName("TNMULTILANG").AsString() == "1";
            t->EditMode = FirstChar(FTables->FieldByName("TNEDIT").AsValue());
            result = t.get();
            FCache[key] = std::move(t);
        } catch (const EDatabase&) {
            result = nullptr;
        }
    }
    // The query is closed on every path: found, missing or failed.
    FTables->Close();
    return result;
}

TFQTable::~TFQTable() = default;

void TFQTable::Open() {
    TLocalDataSet* db = FOwner->Connection();
    if (FDataSet) {
        FDataSet->Close();
    } else {
        FDataSet = db->NewFullQuery();
        if (!FDataSet) throw EDatabase("Cannot create a query");
    }
    // All four statements are cleared first, so a reused data set keeps nothing from its previous
    // table when the new row's fields are empty.
    FDataSet->SetSelectSQL({});
    FDataSet->ModifySQL().clear();
    FDataSet->InsertSQL().clear();
    FDataSet->DeleteSQL().clear();
    TFullQuery* st = FOwner->StatementsQuery();
    if (!st) throw EDatabase("The catalogue is not loaded");
    st->StartSearch();
    st->FieldByName("ID_TABLENAME").SetValue(TableID);
    st->ApplySearch();
    // The search is by TableID, not by StatementID.
    if (st->Eof()) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "Can't find SQL statement for table ID = %d", TableID);
        throw EDatabase(buf);
    }
    std::string select = st->FieldByName("FQSELECT").AsString();
    FDataSet->ModifySQL() = {st->FieldByName("FQUPDATE").AsString()};
    FDataSet->InsertSQL() = {st->FieldByName("FQINSERT").AsString()};
    FDataSet->DeleteSQL() = {st->FieldByName("FQDELETE").AsString()};
    // A blank select leaves the data set unopened, although its modify, insert and delete
    // statements are already set.
    if (select.find_first_not_of(" \t\r\n") == std::string::npos) return;
    FDataSet->SetSelectSQL({select});
    // The hook captures the work date by value. Without the parameter the hook is reset to null,
    // so a hook from an earlier open cannot stay behind.
    if (FDataSet->FindParam("DateMaintenance")) {
        double date = FOwner->WorkDate();
        FDataSet->BeforeOpen = [date](TCustomLocalQuery& q) {
            for (TParam& p : q.Params())
                if (u3::SameText(p.Name, "DateMaintenance")) p.SetValue(DateTimeValue{date});
        };
    } else {
        FDataSet->BeforeOpen = nullptr;
    }
    FDataSet->Open();
}

}  // namespace d3
