#include "d3Query.h"

#include <algorithm>

#include "u3Text.h"

namespace d3 {

namespace {

using u3::Trim;

const Value kNull;

// ---- SQL tokens ----

enum class Kw {
    None,
    Select,
    From,
    Where,
    GroupBy,
    Having,
    Union,
    Plan,
    OrderBy,
    ForUpdate,
    Distinct
};

struct Token {
    size_t Start = 0;
    size_t End = 0;
    int Depth = 0;  // parenthesis depth at the token
    Kw Keyword = Kw::None;
    bool IsWord = false;
};

bool WordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Reads the statement as tokens. Quoted texts and comments are single tokens and never
// keywords; "GROUP BY", "ORDER BY" and "FOR UPDATE" are one keyword each. Subqueries are
// recognised by their parentheses.
std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    int depth = 0;
    while (i < s.size()) {
        char c = s[i];
        if (static_cast<unsigned char>(c) <= ' ') {
            ++i;
            continue;
        }
        Token t;
        t.Start = i;
        t.Depth = depth;
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < s.size()) {
                if (s[j] == c) {
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            t.End = j < s.size() ? j + 1 : j;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            size_t j = s.find('\n', i);
            t.End = j == std::string::npos ? s.size() : j;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t j = s.find("*/", i + 2);
            t.End = j == std::string::npos ? s.size() : j + 2;
        } else if (WordChar(c)) {
            size_t j = i;
            while (j < s.size() && WordChar(s[j])) ++j;
            t.End = j;
            t.IsWord = true;
        } else {
            t.End = i + 1;
            if (c == '(') ++depth;
            if (c == ')') {
                if (depth > 0) --depth;
                t.Depth = depth;
            }
        }
        i = t.End;
        out.push_back(t);
    }
    // Keywords, joining the two-word ones.
    std::vector<Token> merged;
    for (size_t k = 0; k < out.size(); ++k) {
        Token t = out[k];
        if (t.IsWord) {
            std::string w = UpperAscii(s.substr(t.Start, t.End - t.Start));
            auto nextIs = [&](const char* word) {
                return k + 1 < out.size() && out[k + 1].IsWord &&
                       UpperAscii(s.substr(out[k + 1].Start, out[k + 1].End - out[k + 1].Start)) ==
                           word;
            };
            if (w == "SELECT")
                t.Keyword = Kw::Select;
            else if (w == "FROM")
                t.Keyword = Kw::From;
            else if (w == "WHERE")
                t.Keyword = Kw::Where;
            else if (w == "HAVING")
                t.Keyword = Kw::Having;
            else if (w == "UNION")
                t.Keyword = Kw::Union;
            else if (w == "PLAN")
                t.Keyword = Kw::Plan;
            else if (w == "DISTINCT")
                t.Keyword = Kw::Distinct;
            else if (w == "GROUP" && nextIs("BY")) {
                t.Keyword = Kw::GroupBy;
                t.End = out[++k].End;
            } else if (w == "ORDER" && nextIs("BY")) {
                t.Keyword = Kw::OrderBy;
                t.End = out[++k].End;
            } else if (w == "FOR" && nextIs("UPDATE")) {
                t.Keyword = Kw::ForUpdate;
                t.End = out[++k].End;
            }
        }
        merged.push_back(t);
    }
    return merged;
}

bool IsClause(Kw k) {
    return k != Kw::None && k != Kw::Distinct;
}

}  // namespace

// ---------------------------------------------------------------- SQL text helpers

std::string AddWhereCondition(const std::string& statement, const std::string& condition) {
    const std::vector<Token> tokens = Tokenize(statement);
    size_t k = 0;
    // To the top-level FROM.
    while (k < tokens.size() && !(tokens[k].Depth == 0 && tokens[k].Keyword == Kw::From)) ++k;
    size_t n = statement.size();
    size_t clauseAt = tokens.size();
    if (k < tokens.size()) {
        ++k;
        while (k < tokens.size() && !(tokens[k].Depth == 0 && IsClause(tokens[k].Keyword) &&
                                      tokens[k].Keyword != Kw::Select))
            ++k;
        clauseAt = k;
        if (k < tokens.size()) n = k > 0 ? tokens[k - 1].End : tokens[k].Start;
    }
    size_t whereEnd = n;
    size_t next = clauseAt;
    if (clauseAt < tokens.size() && tokens[clauseAt].Keyword == Kw::Where) {
        next = clauseAt + 1;
        while (next < tokens.size() &&
               !(tokens[next].Depth == 0 && IsClause(tokens[next].Keyword) &&
                 tokens[next].Keyword != Kw::Select))
            ++next;
        whereEnd = next < tokens.size() ? tokens[next].Start : statement.size();
    }
    std::string w = statement.substr(n, whereEnd - n);
    std::string newWhere =
        Trim(w).empty() ? " WHERE " + condition + " " : w + " AND " + condition + " ";
    // The rest, without a top-level UNION part.
    size_t restEnd = statement.size();
    for (size_t u = next; u < tokens.size(); ++u) {
        if (tokens[u].Depth == 0 && tokens[u].Keyword == Kw::Union) {
            restEnd = u > 0 ? tokens[u - 1].End : tokens[u].Start;
            if (restEnd < whereEnd) restEnd = whereEnd;
            break;
        }
    }
    return statement.substr(0, n) + newWhere + statement.substr(whereEnd, restEnd - whereEnd);
}

std::string MakeCountStatement(const std::string& statement) {
    const std::vector<Token> tokens = Tokenize(statement);
    size_t k = 0;
    while (k < tokens.size() && tokens[k].Keyword != Kw::Select) ++k;
    if (k >= tokens.size()) return {};
    int depth = tokens[k].Depth;
    size_t sel = k;
    ++k;
    for (; k < tokens.size(); ++k) {
        if (tokens[k].Depth != depth) continue;
        if (tokens[k].Keyword == Kw::Distinct) return {};
        if (tokens[k].Keyword == Kw::From) break;
    }
    if (k >= tokens.size() || k == sel + 1) return {};
    for (size_t j = k + 1; j < tokens.size(); ++j) {
        Kw kw = tokens[j].Keyword;
        if (kw == Kw::GroupBy || kw == Kw::Having || kw == Kw::Union || kw == Kw::OrderBy)
            return {};
    }
    size_t from = tokens[sel].End;
    size_t to = tokens[k - 1].End;
    return statement.substr(0, from) + " COUNT (*) " + statement.substr(to);
}

std::string ColumnExpression(const std::string& statement, const std::string& fieldName) {
    const std::vector<Token> tokens = Tokenize(statement);
    size_t k = 0;
    while (k < tokens.size() && !(tokens[k].Depth == 0 && tokens[k].Keyword == Kw::Select)) ++k;
    if (k >= tokens.size()) return fieldName;
    size_t f = k + 1;
    while (f < tokens.size() && !(tokens[f].Depth == 0 && tokens[f].Keyword == Kw::From)) ++f;
    if (f >= tokens.size()) return fieldName;
    std::string list = Trim(statement.substr(tokens[k].End, tokens[f].Start - tokens[k].End));
    if (list.empty()) return fieldName;
    // Items at commas outside quotes and parentheses.
    std::vector<std::string> items;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (char c : list) {
        if (c == '\'') quoted = !quoted;
        if (!quoted) {
            if (c == '(') ++depth;
            if (c == ')' && depth > 0) --depth;
            if (c == ',' && depth == 0) {
                items.push_back(cur);
                cur.clear();
                continue;
            }
        }
        cur += c;
    }
    items.push_back(cur);
    for (const std::string& raw : items) {
        std::string item = Trim(raw);
        std::vector<std::string> words;
        size_t p = 0;
        while (p <= item.size()) {
            size_t q = item.find(' ', p);
            if (q == std::string::npos) q = item.size();
            words.push_back(item.substr(p, q - p));
            p = q + 1;
        }
        while (!words.empty() && words.back().empty()) words.pop_back();
        // Words of other white space count as separators too.
        std::vector<std::string> clean;
        for (auto& w : words) {
            std::string t = Trim(w);
            if (!t.empty()) clean.push_back(t);
        }
        if (clean.empty()) continue;
        std::string name;
        if (clean.size() == 1) {
            size_t dot = clean[0].find('.');
            name = dot == std::string::npos ? clean[0] : clean[0].substr(dot + 1);
        } else {
            name = clean.back();
        }
        if (!SameText(name, fieldName)) continue;
        if (clean.size() == 1) return clean[0];
        clean.pop_back();
        if (clean.size() > 1 && SameText(clean.back(), "AS")) clean.pop_back();
        std::string r;
        for (size_t i = 0; i < clean.size(); ++i) r += (i ? " " : "") + clean[i];
        return Trim(r);
    }
    return fieldName;
}

std::vector<std::string> SplitStatements(const std::string& script) {
    std::vector<std::string> out;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\'') quoted = !quoted;
        if (script[i] == ';' && !quoted) {
            out.push_back(script.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < script.size()) out.push_back(script.substr(start));
    return out;
}

// ---------------------------------------------------------------- fields

TField::TField(TCustomLocalQuery* ds, int index, const FbColumn& col) : ds_(ds), index_(index) {
    FieldName = col.Name;
    DataType = col.Kind;
    Fixed = col.Fixed;
    Required = !col.Nullable;
    switch (col.Kind) {
        case FieldKind::String:
            Size = col.CharLength;
            DataSize = col.CharLength + 1;
            break;
        case FieldKind::SmallInt:
            DataSize = 2;
            break;
        case FieldKind::Integer:
            DataSize = 4;
            break;
        case FieldKind::LargeInt:
            DataSize = 8;
            break;
        case FieldKind::Float:
            DataSize = 8;
            break;
        case FieldKind::Date:
        case FieldKind::Time:
            DataSize = 4;
            break;
        case FieldKind::DateTime:
            DataSize = 8;
            break;
        case FieldKind::Boolean:
            DataSize = 2;
            break;
        case FieldKind::Blob:
        case FieldKind::Memo:
            Size = 8;
            DataSize = 0;
            break;
        default:
            break;
    }
}

const Value& TField::AsValue() const {
    return ds_->CurrentValue(index_);
}

void TField::SetValue(const Value& v) {
    ds_->SetFieldValue(index_, v);
}

// ---------------------------------------------------------------- plain query

TCustomLocalQuery::TCustomLocalQuery(TLocalDataSet* db) : db_(db) {
    if (!db_) throw EDatabase("A query needs a database connection");
    db_->RegisterQuery(this);
}

TCustomLocalQuery::~TCustomLocalQuery() {
    try {
        Close();
    } catch (...) {
    }
    if (db_) db_->UnregisterQuery(this);
}

void TCustomLocalQuery::BindTransaction() {
    if (!db_) throw EDatabase("The query has no database connection");
    FbTransaction* def = &db_->DefaultTransaction();
    FbTransaction* edit = &db_->EditTransaction();
    if (tr_ && tr_ != def && tr_ != edit) return;
    if (edit->Active())
        tr_ = edit;
    else
        tr_ = def;
}

void TCustomLocalQuery::SetSQL(const std::vector<std::string>& lines) {
    Close();
    if (lines == sql_ && !sql_.empty()) return;  // same text: keep the prepared statement
    sql_ = lines;
    stmt_.reset();
    ParsedSql p = ParseParameters(SQLText());
    parsedText_ = p.Text;
    paramOrder_ = p.Names;
    std::vector<TParam> old;
    old.swap(params_);
    for (const std::string& n : p.Names) {
        if (FindParam(n)) continue;
        TParam np;
        np.Name = n;
        for (const TParam& o : old)
            if (SameText(o.Name, n)) np.Val = o.Val;
        params_.push_back(np);
    }
}

void TCustomLocalQuery::AddSQL(const std::string& line) {
    std::vector<std::string> lines = sql_;
    lines.push_back(line);
    SetSQL(lines);
}

std::string TCustomLocalQuery::SQLText() const {
    std::string r;
    for (size_t i = 0; i < sql_.size(); ++i) {
        if (i) r += "\n";
        r += sql_[i];
    }
    return r;
}

TParam* TCustomLocalQuery::FindParam(const std::string& name) {
    for (TParam& p : params_)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

TParam& TCustomLocalQuery::ParamByName(const std::string& name) {
    TParam* p = FindParam(name);
    if (!p) throw EDatabase("Parameter '" + name + "' not found");
    return *p;
}

void TCustomLocalQuery::Prepare() {
    BindTransaction();
    db_->Open();
    if (!tr_->Active()) tr_->Start();
    if (stmt_ && stmt_->Prepared()) return;
    if (Trim(parsedText_).empty()) throw EDatabase("SQL statement is empty");
    stmt_ = std::make_unique<FbStatement>(db_->Attachment());
    stmt_->Prepare(*tr_, parsedText_);
}

void TCustomLocalQuery::ApplyParams() {
    for (size_t i = 0; i < paramOrder_.size() && i < stmt_->Parameters().size(); ++i) {
        TParam* p = FindParam(paramOrder_[i]);
        stmt_->SetParam(i, p ? p->Val : Value());
    }
}

void TCustomLocalQuery::Open() {
    if (Active()) return;
    DoBeforeOpen();
    if (BeforeOpen) BeforeOpen(*this);
    Prepare();
    ApplyParams();
    if (!stmt_->IsSelect()) throw EDatabase("The statement returns no rows");
    stmt_->Execute(*tr_);
    CreateFields();
    rows_.clear();
    current_.clear();
    fetchedCount_ = 0;
    allFetched_ = false;
    state_ = State::Browse;
    bof_ = true;
    eof_ = !FetchOne();
    recNo_ = eof_ ? -1 : 0;
    DoAfterOpen();
}

void TCustomLocalQuery::DoAfterOpen() {
    if (AfterOpen) AfterOpen(*this);
}

void TCustomLocalQuery::CreateFields() {
    fields_.clear();
    const auto& cols = stmt_->Columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        FbColumn c = cols[i];
        // Duplicate names get a suffix, as the data-access layer names them.
        std::string base = c.Name;
        int n = 0;
        auto taken = [&](const std::string& name) {
            for (auto& f : fields_)
                if (SameText(f->FieldName, name)) return true;
            return false;
        };
        while (taken(c.Name)) c.Name = base + "_" + std::to_string(++n);
        fields_.push_back(std::make_unique<TField>(this, static_cast<int>(i), c));
    }
}

bool TCustomLocalQuery::FetchOne() {
    if (allFetched_ || !stmt_) return false;
    std::vector<Value> row;
    if (!stmt_->Fetch(row)) {
        allFetched_ = true;
        return false;
    }
    ++fetchedCount_;
    if (UniDirectional)
        current_ = std::move(row);
    else
        rows_.push_back(std::move(row));
    return true;
}

void TCustomLocalQuery::Orphan() {
    Unprepare();
    tr_ = nullptr;
    db_ = nullptr;
}

void TCustomLocalQuery::Unprepare() {
    Close();
    stmt_.reset();
}

void TCustomLocalQuery::Close() {
    if (state_ == State::Insert || state_ == State::Edit) CancelQuietly();
    if (stmt_) stmt_->CloseCursor();
    rows_.clear();
    current_.clear();
    fields_.clear();
    fetchedCount_ = 0;
    recNo_ = -1;
    eof_ = bof_ = true;
    state_ = State::Inactive;
}

void TCustomLocalQuery::ExecSQL() {
    Close();
    Prepare();
    ApplyParams();
    stmt_->Execute(*tr_);
    rowsAffected_ = stmt_->IsSelect() ? 0 : stmt_->RowsAffected();
    stmt_->CloseCursor();
}

void TCustomLocalQuery::First() {
    if (!Active()) throw EDatabase("Dataset not open");
    if (UniDirectional) {
        if (fetchedCount_ > 1)
            throw EDatabase("Operation not allowed on a uni-directional data set");
        return;
    }
    if (state_ != State::Browse) Post();
    bof_ = true;
    recNo_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void TCustomLocalQuery::Next() {
    if (!Active()) throw EDatabase("Dataset not open");
    if (state_ != State::Browse) Post();
    bof_ = false;
    if (UniDirectional) {
        if (!FetchOne())
            eof_ = true;
        else
            ++recNo_;
        return;
    }
    if (recNo_ + 1 < static_cast<int>(rows_.size()) || FetchOne()) {
        ++recNo_;
    } else {
        eof_ = true;
    }
}

void TCustomLocalQuery::Last() {
    if (!Active()) throw EDatabase("Dataset not open");
    if (state_ != State::Browse) Post();
    while (FetchOne()) {
    }
    if (UniDirectional) {
        recNo_ = fetchedCount_ - 1;
        eof_ = true;
        return;
    }
    recNo_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.empty();
    bof_ = rows_.empty();
}

int TCustomLocalQuery::RecordCount() const {
    return UniDirectional ? fetchedCount_ : static_cast<int>(rows_.size());
}

bool TCustomLocalQuery::IsEmpty() const {
    return UniDirectional ? fetchedCount_ == 0 : rows_.empty() && state_ != State::Insert;
}

TField* TCustomLocalQuery::FindField(const std::string& name) {
    for (auto& f : fields_)
        if (SameText(f->FieldName, name)) return f.get();
    return nullptr;
}

TField& TCustomLocalQuery::FieldByName(const std::string& name) {
    TField* f = FindField(name);
    if (!f) throw EDatabase("Field '" + name + "' not found");
    return *f;
}

const Value& TCustomLocalQuery::CurrentValue(int index) const {
    auto i = static_cast<size_t>(index);
    if (state_ == State::Insert || state_ == State::Edit)
        return i < editBuf_.size() ? editBuf_[i] : kNull;
    if (UniDirectional)
        return (!eof_ || fetchedCount_ > 0) && i < current_.size() ? current_[i] : kNull;
    if (recNo_ < 0 || recNo_ >= static_cast<int>(rows_.size())) return kNull;
    const auto& row = rows_[static_cast<size_t>(recNo_)];
    return i < row.size() ? row[i] : kNull;
}

void TCustomLocalQuery::SetFieldValue(int index, const Value& v) {
    if (state_ != State::Insert && state_ != State::Edit)
        throw EDatabase("Dataset not in edit or insert mode");
    auto i = static_cast<size_t>(index);
    if (i >= editBuf_.size()) throw EDatabase("Field index out of range");
    Value before = editBuf_[i];
    editBuf_[i] = v;
    DoFieldChange(index, before);
}

void TCustomLocalQuery::InsertBlank(bool fireEvents) {
    if (!Active()) Open();
    if (state_ != State::Browse) Post();
    if (UniDirectional) throw EDatabase("Operation not allowed on a uni-directional data set");
    editBuf_.assign(fields_.size(), Value());
    state_ = State::Insert;
    for (auto& f : fields_)
        if (!f->DefaultValue.IsNull()) SetFieldValue(f->Index(), f->DefaultValue);
    if (fireEvents && OnNewRecord) OnNewRecord(*this);
}

void TCustomLocalQuery::Insert() {
    InsertBlank(true);
}

void TCustomLocalQuery::Edit() {
    if (!Active()) throw EDatabase("Dataset not open");
    if (state_ == State::Edit || state_ == State::Insert) return;
    if (UniDirectional || recNo_ < 0 || recNo_ >= static_cast<int>(rows_.size()))
        throw EDatabase("Cannot edit: no current record");
    editBuf_ = rows_[static_cast<size_t>(recNo_)];
    state_ = State::Edit;
}

void TCustomLocalQuery::Post() {
    if (state_ != State::Insert && state_ != State::Edit) return;
    bool inserting = state_ == State::Insert;
    DoPost(inserting);
    if (inserting && !CachePostedRecords) {
        // Written to the database; not kept here.
    } else if (inserting) {
        size_t pos = recNo_ < 0 ? rows_.size() : static_cast<size_t>(recNo_);
        if (pos > rows_.size()) pos = rows_.size();
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(pos), editBuf_);
        recNo_ = static_cast<int>(pos);
    } else {
        rows_[static_cast<size_t>(recNo_)] = editBuf_;
    }
    editBuf_.clear();
    state_ = State::Browse;
    eof_ = false;
    DoEndEdit();
}

void TCustomLocalQuery::Cancel() {
    if (state_ != State::Insert && state_ != State::Edit) return;
    editBuf_.clear();
    state_ = State::Browse;
    DoEndEdit();
}

void TCustomLocalQuery::CancelQuietly() {
    editBuf_.clear();
    if (state_ == State::Insert || state_ == State::Edit) state_ = State::Browse;
    DoEndEdit();
}

void TCustomLocalQuery::Delete() {
    if (!Active()) throw EDatabase("Dataset not open");
    if (state_ == State::Insert) {
        Cancel();
        return;
    }
    if (state_ == State::Edit) Cancel();
    if (UniDirectional || recNo_ < 0 || recNo_ >= static_cast<int>(rows_.size()))
        throw EDatabase("Cannot delete: no current record");
    DoDelete();
    rows_.erase(rows_.begin() + recNo_);
    if (recNo_ >= static_cast<int>(rows_.size())) FetchOne();
    if (recNo_ >= static_cast<int>(rows_.size())) recNo_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.empty();
    DoEndEdit();
}

// ---------------------------------------------------------------- update scripts

void TFullUpdateSQL::Apply(TFullDataSet& ds, Kind kind) {
    lastCount_ = 0;
    std::string script;
    for (size_t i = 0; i < Scripts[kind].size(); ++i) {
        if (i) script += "\n";
        script += Scripts[kind][i];
    }
    script = Trim(script);
    if (script.empty()) return;
    struct Reset {
        std::string* t;
        ~Reset() {
            t[0] = "MODIFY";
            t[1] = "INSERT";
            t[2] = "DELETE";
        }
    } reset{text_};
    if (!queries_[kind]) queries_[kind] = std::make_unique<TLocalQuery>(ds.Database());
    TLocalQuery& q = *queries_[kind];
    q.SetTransaction(ds.Transaction());
    for (const std::string& stmt : SplitStatements(script)) {
        text_[kind] = stmt;
        if (Trim(stmt) == ";" || Trim(stmt).empty()) continue;
        q.SetSQLText(stmt);
        if (ds.OnExternalParams) ds.OnExternalParams(ds, q);
        for (TParam& p : q.Params()) {
            if (TField* f = ds.FindField(p.Name)) {
                p.Val = f->AsValue();
            } else if (p.Name.size() > 4 && SameText(p.Name.substr(0, 4), "OLD_")) {
                if (ds.FindField(p.Name.substr(4))) p.Val = ds.OldValue(p.Name.substr(4));
            }
        }
        q.ExecSQL();
        ++lastCount_;
    }
}

// ---------------------------------------------------------------- query by example

TFullDataSet::TFullDataSet(TLocalDataSet* db) : TCustomLocalQuery(db) {}

void TFullDataSet::SetSelectSQL(const std::vector<std::string>& lines) {
    selectSQL_ = lines;
    remembered_.clear();
    if (!(searchState_ != 0 && Active())) SetSQL(lines);
}

void TFullDataSet::DoBeforeOpen() {
    BindTransaction();
}

void TFullDataSet::DoAfterOpen() {
    remembered_ = Params();
    for (int i = 0; i < FieldCount(); ++i) Fields(i).Required = false;
    TCustomLocalQuery::DoAfterOpen();
}

void TFullDataSet::SetRememberedParams() {
    for (const TParam& r : remembered_)
        if (TParam* p = FindParam(r.Name)) p->Val = r.Val;
}

void TFullDataSet::DoFieldChange(int index, const Value& before) {
    std::string key = UpperAscii(Fields(index).FieldName);
    if (!oldValues_.count(key)) oldValues_[key] = before;
}

Value TFullDataSet::OldValue(const std::string& fieldName) {
    TField* f = FindField(fieldName);
    if (!f) return Value();
    auto it = oldValues_.find(UpperAscii(f->FieldName));
    if (it != oldValues_.end()) return it->second;
    return f->AsValue();
}

void TFullDataSet::DoPost(bool inserting) {
    update_.Apply(*this, inserting ? TFullUpdateSQL::ukInsert : TFullUpdateSQL::ukModify);
    std::string text;
    for (size_t i = 0; i < refreshSQL_.size(); ++i) text += (i ? "\n" : "") + refreshSQL_[i];
    if (Trim(text).empty()) return;
    TLocalQuery q(Database());
    q.SetTransaction(Transaction());
    q.SetSQLText(text);
    for (TParam& p : q.Params()) {
        if (TField* f = FindField(p.Name))
            p.Val = f->AsValue();
        else if (p.Name.size() > 4 && SameText(p.Name.substr(0, 4), "OLD_") &&
                 FindField(p.Name.substr(4)))
            p.Val = OldValue(p.Name.substr(4));
    }
    q.Open();
    if (q.Eof()) return;
    for (int i = 0; i < q.FieldCount(); ++i)
        if (TField* f = FindField(q.Fields(i).FieldName))
            SetFieldValue(f->Index(), q.Fields(i).AsValue());
}

void TFullDataSet::DoDelete() {
    update_.Apply(*this, TFullUpdateSQL::ukDelete);
}

void TFullDataSet::StartSearch() {
    searchState_ = 1;
    prefilled_.clear();
    criteria_.clear();
    if (!Active()) Open();
    auto saved = OnNewRecord;
    OnNewRecord = nullptr;
    try {
        InsertBlank(false);
    } catch (...) {
        OnNewRecord = saved;
        throw;
    }
    OnNewRecord = saved;
    for (int i = 0; i < FieldCount(); ++i) {
        TField& f = Fields(i);
        if (f.DataType == FieldKind::Blob) continue;
        if (!(f.AsValue() == OldValue(f.FieldName))) prefilled_.push_back(f.FieldName);
    }
}

void TFullDataSet::ApplySearch() {
    if (criteria_.empty()) {
        for (int i = 0; i < FieldCount(); ++i) {
            TField& f = Fields(i);
            if (f.DataType == FieldKind::Blob) continue;
            if (f.AsValue() == OldValue(f.FieldName)) continue;
            bool pre = std::any_of(prefilled_.begin(), prefilled_.end(),
                                   [&](const std::string& n) { return SameText(n, f.FieldName); });
            if (pre) continue;
            criteria_.push_back({f.FieldName, "F_" + f.FieldName, f.AsValue()});
        }
    }
    std::string cond;
    for (const Criterion& c : criteria_) {
        if (!cond.empty()) cond += " AND ";
        cond += GetColumnExpression(c.FieldName) + " = :F_" + c.FieldName;
    }
    if (cond.empty()) {
        CancelQuietly();
        CancelSearch();
        return;
    }
    cond = "(" + cond + ")";
    std::string base;
    for (size_t i = 0; i < selectSQL_.size(); ++i) base += (i ? "\n" : "") + selectSQL_[i];
    CancelQuietly();
    Close();
    std::vector<TParam> keep = remembered_;
    SetSQLText(AddWhereCondition(base, cond));
    remembered_ = keep;
    SetRememberedParams();
    for (const Criterion& c : criteria_)
        if (TParam* p = FindParam(c.ParamName)) p->Val = c.Val;
    Open();
    searchState_ = 2;
}

void TFullDataSet::CancelSearch() {
    prefilled_.clear();
    criteria_.clear();
    Close();
    std::vector<TParam> keep = remembered_;
    SetSQL(selectSQL_);
    searchState_ = 0;
    remembered_ = keep;
    SetRememberedParams();
    Open();
}

std::string TFullDataSet::GetColumnExpression(const std::string& fieldName) {
    std::string text = SQLText();
    if (!selectSQL_.empty()) {
        text.clear();
        for (size_t i = 0; i < selectSQL_.size(); ++i) text += (i ? "\n" : "") + selectSQL_[i];
    }
    return ColumnExpression(text, fieldName);
}

int TFullDataSet::CountRecords() {
    const std::string own = SQLText();
    std::string countText = MakeCountStatement(own);
    bool countForm = !countText.empty();
    TLocalQuery q(Database());
    q.SetTransaction(Transaction());
    try {
        q.SetSQLText(countForm ? countText : own);
        for (TParam& p : q.Params())
            if (TParam* mine = FindParam(p.Name)) p.Val = mine->Val;
        q.Open();
        q.Next();
        if (q.RecordCount() >= 2) {
            q.Last();
            return q.RecordCount();
        }
        if (countForm) {
            q.First();
            return q.Fields(0).AsInteger();
        }
        return q.RecordCount();
    } catch (const EDatabase&) {
        q.Close();
        q.SetSQLText(own);
        for (TParam& p : q.Params())
            if (TParam* mine = FindParam(p.Name)) p.Val = mine->Val;
        q.Open();
        q.Last();
        return q.RecordCount();
    }
}

}  // namespace d3
