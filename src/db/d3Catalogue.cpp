#include "d3Catalogue.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "d3Query.h"

namespace d3 {

namespace {

char FirstChar(const Value& v) {
    std::string s = v.AsString();
    return s.empty() ? '\0' : s[0];
}

}  // namespace

double TFQDataBase::Today() {
    time_t t = time(nullptr);
    struct tm lt;
    localtime_r(&t, &lt);
    return EncodeDateDays(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
}

TFQDataBase::TFQDataBase(TLocalDataSet* connection, double workDate)
    : db_(connection), workDate_(workDate < 0 ? Today() : std::floor(workDate)) {
    LoadCatalogue();
}

TFQDataBase::~TFQDataBase() {
    for (auto& [name, table] : cache_)
        if (table->DataSet()) table->DataSet()->Close();
    cache_.clear();
}

void TFQDataBase::LoadCatalogue() {
    if (!db_ || !db_->Connect()) return;
    if (!cache_.empty()) return;
    Value date{DateTimeValue{workDate_}};
    tables_ = db_->NewFullQuery();
    statements_ = db_->NewFullQuery();
    if (!tables_ || !statements_) return;
    tables_->SetSelectSQL(
        {" SELECT tn.id_tablename, tn.id_localize, qs.tnlargename as tnname,   tn.tnsmallname as "
         "tnprgname, "
         "tn.tnsmallname as tncode,   tn.tntype, qs.tnmaintenance, qs.tnintegercode, "
         "qs.tnmultilang, qs.tnedit, "
         "qs.id_fq,   tn.id_relatname, tn.tnsmallname, qs.tnlargename, qs.tnviewdata, qs.dateb, "
         "qs.datee  FROM "
         "tablename3 tn  JOIN querystatement qs ON qs.id_tablename = tn.id_tablename  WHERE "
         "(qs.dateb <= :workdate "
         "AND qs.datee > :work_date) AND tn.id_tablename <> -1  ORDER BY tn.id_tablename"});
    tables_->ParamByName("workdate").SetValue(date);
    tables_->ParamByName("work_date").SetValue(date);
    statements_->SetSelectSQL(
        {"SELECT q.id_fq, q.id_tablename, q.fqselect,  q.fqupdate, q.fqinsert, q.fqdelete, "
         "q.dateb, q.datee  FROM "
         "querystatement q  WHERE q.dateb <= :workdate AND q.datee > :workdate AND q.id_fq <> -1  "
         "ORDER BY "
         "q.id_tablename "});
    statements_->ParamByName("workdate").SetValue(date);
    tables_->Open();
    while (!tables_->Eof()) {
        const Value& v = tables_->FieldByName("TNPRGNAME").AsValue();
        if (!v.IsNull() && !v.AsString().empty()) names_.push_back(v.AsString());
        tables_->Next();
    }
    tables_->Close();
}

TFQTable* TFQDataBase::TableByName(const std::string& programName) {
    std::string key = UpperAscii(programName);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second.get();
    for (const auto& n : notFound_)
        if (SameText(n, programName)) return nullptr;
    bool known = false;
    for (const auto& n : names_) known = known || SameText(n, programName);
    if (!known || !tables_) return nullptr;
    ++searches_;
    tables_->StartSearch();
    tables_->FieldByName("tnprgname").SetValue(programName);
    tables_->ApplySearch();
    TFQTable* result = nullptr;
    if (tables_->Eof()) {
        notFound_.push_back(programName);
    } else {
        try {
            auto t = std::make_unique<TFQTable>(this);
            t->TableID = tables_->FieldByName("ID_TABLENAME").AsInteger();
            t->LocalizeID = tables_->FieldByName("ID_LOCALIZE").AsInteger();
            t->Name = tables_->FieldByName("TNNAME").AsString();
            t->ProgramName = tables_->FieldByName("TNPRGNAME").AsString();
            t->Code = tables_->FieldByName("TNCODE").AsString().substr(0, 8);
            t->Kind = FirstChar(tables_->FieldByName("TNTYPE").AsValue());
            t->Maintenance = FirstChar(tables_->FieldByName("TNMAINTENANCE").AsValue());
            t->StatementID = tables_->FieldByName("ID_FQ").AsInteger();
            t->RelationID = tables_->FieldByName("ID_RELATNAME").AsInteger();
            t->IntegerCode = tables_->FieldByName("TNINTEGERCODE").AsString() == "1";
            t->MultiLang = tables_->FieldByName("TNMULTILANG").AsString() == "1";
            t->EditMode = FirstChar(tables_->FieldByName("TNEDIT").AsValue());
            result = t.get();
            cache_[key] = std::move(t);
        } catch (const EDatabase&) {
            result = nullptr;
        }
    }
    tables_->Close();
    return result;
}

TFQTable::~TFQTable() = default;

void TFQTable::Open() {
    TLocalDataSet* db = owner_->Connection();
    if (dataSet_) {
        dataSet_->Close();
    } else {
        dataSet_ = db->NewFullQuery();
        if (!dataSet_) throw EDatabase("Cannot create a query");
    }
    dataSet_->SetSelectSQL({});
    dataSet_->ModifySQL().clear();
    dataSet_->InsertSQL().clear();
    dataSet_->DeleteSQL().clear();
    TFullQuery* st = owner_->StatementsQuery();
    if (!st) throw EDatabase("The catalogue is not loaded");
    st->StartSearch();
    st->FieldByName("ID_TABLENAME").SetValue(TableID);
    st->ApplySearch();
    if (st->Eof()) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "Can't find SQL statement for table ID = %d", TableID);
        throw EDatabase(buf);
    }
    std::string select = st->FieldByName("FQSELECT").AsString();
    dataSet_->ModifySQL() = {st->FieldByName("FQUPDATE").AsString()};
    dataSet_->InsertSQL() = {st->FieldByName("FQINSERT").AsString()};
    dataSet_->DeleteSQL() = {st->FieldByName("FQDELETE").AsString()};
    if (select.find_first_not_of(" \t\r\n") == std::string::npos) return;
    dataSet_->SetSelectSQL({select});
    if (dataSet_->FindParam("DateMaintenance")) {
        double date = owner_->WorkDate();
        dataSet_->BeforeOpen = [date](TCustomLocalQuery& q) {
            for (TParam& p : q.Params())
                if (SameText(p.Name, "DateMaintenance")) p.SetValue(DateTimeValue{date});
        };
    } else {
        dataSet_->BeforeOpen = nullptr;
    }
    dataSet_->Open();
}

}  // namespace d3
