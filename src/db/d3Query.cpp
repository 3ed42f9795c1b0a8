/*
 * Rewrites SQL text and runs it as client-side datasets. A small tokenizer marks keywords and
 * parenthesis depth, so AddWhereCondition, MakeCountStatement and ColumnExpression can edit a
 * statement's top level without touching subqueries, quoted text or comments. TCustomLocalQuery
 * prepares a statement on a transaction and binds named parameters by position. It fetches rows on
 * demand into a cache, or keeps only the current row when UniDirectional, and holds one record in
 * Insert or Edit state until Post or Cancel. TFullDataSet hooks Post and Delete to run
 * TFullUpdateSQL scripts and a refresh query. It also does query by example: StartSearch opens a
 * blank record, ApplySearch turns the changed fields into a WHERE condition, and CancelSearch
 * restores the original select.
 */
#include "d3Query.h"

#include <algorithm>

#include "u3Text.h"

namespace d3 {

namespace {

using u3::Trim;

// Shared null returned by reference from CurrentValue when there is no record or column; a
// reference to a local would dangle, so it lives at namespace scope.
const Value kNull;

// ---- SQL tokens ----

enum class Kw {
    // None marks every non-keyword token; GroupBy, OrderBy and ForUpdate each stand for two words
    // merged into one token.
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

// A token spans the half-open byte range [Start, End) of the statement; Keyword is set only on
// word tokens, in Tokenize's second pass.
struct Token {
    size_t Start = 0;
    size_t End = 0;
    int Depth = 0;  // parenthesis depth at the token
    Kw Keyword = Kw::None;
    bool IsWord = false;
};

// Because '.' and ':' are word characters, "t.col" and ":param" are single words, and a qualified
// name like "t.from" is never read as FROM; bytes from 0x80 up keep multi-byte UTF-8 letters
// inside their word.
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
        // Every byte up to the space character, tabs and newlines included, only separates tokens.
        if (static_cast<unsigned char>(c) <= ' ') {
            ++i;
            continue;
        }
        Token t;
        t.Start = i;
        // Depth is recorded before this token changes it, so a '(' carries the depth outside it.
        t.Depth = depth;
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < s.size()) {
                if (s[j] == c) {
                    // A doubled quote character is an escaped quote, not the end; an unterminated
                    // quote runs to the end of the statement.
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
            // A line comment stops before its newline; without one it runs to the end.
            t.End = j == std::string::npos ? s.size() : j;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t j = s.find("*/", i + 2);
            // An unclosed block comment runs to the end of the statement.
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
                // An unmatched ')' leaves depth at 0; after the decrement the ')' gets the same
                // outer depth as its '('.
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
            // Only the very next token counts, and it must be a word, so a comment between GROUP
            // and BY leaves GROUP a plain word.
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
                // The merged token spans both words and the BY token is skipped, so "ORDER  BY"
                // becomes one OrderBy token.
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

// Every keyword except DISTINCT ends the clause before it; the text helpers below scan with this
// to find where FROM and WHERE stop.
bool IsClause(Kw k) {
    return k != Kw::None && k != Kw::Distinct;
}

}  // namespace

// ---------------------------------------------------------------- SQL text helpers

std::string AddWhereCondition(const std::string& statement, const std::string& condition) {
    // Adds condition to the top-level WHERE, or inserts a WHERE after the FROM part; top-level
    // UNION parts are left out of the result.
    const std::vector<Token> tokens = Tokenize(statement);
    size_t k = 0;
    // To the top-level FROM.
    while (k < tokens.size() && !(tokens[k].Depth == 0 && tokens[k].Keyword == Kw::From)) ++k;
    size_t n = statement.size();
    size_t clauseAt = tokens.size();
    // Without a top-level FROM, n stays at the statement's end and the WHERE is appended there.
    if (k < tokens.size()) {
        // The FROM part runs to the next top-level clause keyword; SELECT does not count as one.
        ++k;
        while (k < tokens.size() && !(tokens[k].Depth == 0 && IsClause(tokens[k].Keyword) &&
                                      tokens[k].Keyword != Kw::Select))
            ++k;
        clauseAt = k;
        // n is the end of the last token before that clause, so the whitespace before the clause
        // stays after the inserted text.
        if (k < tokens.size()) n = k > 0 ? tokens[k - 1].End : tokens[k].Start;
    }
    size_t whereEnd = n;
    size_t next = clauseAt;
    // An existing WHERE is kept as text up to the start of the next top-level clause and is
    // extended with AND.
    if (clauseAt < tokens.size() && tokens[clauseAt].Keyword == Kw::Where) {
        next = clauseAt + 1;
        while (next < tokens.size() &&
               !(tokens[next].Depth == 0 && IsClause(tokens[next].Keyword) &&
                 tokens[next].Keyword != Kw::Select))
            ++next;
        whereEnd = next < tokens.size() ? tokens[next].Start : statement.size();
    }
    std::string w = statement.substr(n, whereEnd - n);
    // For "SELECT a FROM t ORDER BY a" and condition c, ORDER BY ends the FROM part, n is 15
    // (after "t") and w is empty, giving "SELECT a FROM t WHERE c  ORDER BY a".
    std::string newWhere =
        Trim(w).empty() ? " WHERE " + condition + " " : w + " AND " + condition + " ";
    // The rest, without a top-level UNION part.
    size_t restEnd = statement.size();
    // The search starts after the WHERE, or after the clause that ended FROM; the text is cut at
    // the end of the token before UNION, never before whereEnd.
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
    // Replaces the select list of the first SELECT with COUNT (*); an empty result tells the
    // caller the statement cannot be counted this way.
    const std::vector<Token> tokens = Tokenize(statement);
    size_t k = 0;
    while (k < tokens.size() && tokens[k].Keyword != Kw::Select) ++k;
    if (k >= tokens.size()) return {};
    // That SELECT may sit inside parentheses; only tokens at its own depth are checked for
    // DISTINCT and FROM.
    int depth = tokens[k].Depth;
    size_t sel = k;
    ++k;
    for (; k < tokens.size(); ++k) {
        if (tokens[k].Depth != depth) continue;
        if (tokens[k].Keyword == Kw::Distinct) return {};
        if (tokens[k].Keyword == Kw::From) break;
    }
    // No FROM, or FROM right after SELECT with an empty select list, gives no count form.
    if (k >= tokens.size() || k == sel + 1) return {};
    // GROUP BY, HAVING, UNION or ORDER BY anywhere after the FROM, even inside a subquery, refuses
    // the rewrite.
    for (size_t j = k + 1; j < tokens.size(); ++j) {
        Kw kw = tokens[j].Keyword;
        if (kw == Kw::GroupBy || kw == Kw::Having || kw == Kw::Union || kw == Kw::OrderBy)
            return {};
    }
    size_t from = tokens[sel].End;
    size_t to = tokens[k - 1].End;
    // E.g. "SELECT a, b FROM t WHERE x = 1" keeps "SELECT", swaps " a, b" for " COUNT (*) " and
    // gives "SELECT COUNT (*)  FROM t WHERE x = 1".
    return statement.substr(0, from) + " COUNT (*) " + statement.substr(to);
}

std::string ColumnExpression(const std::string& statement, const std::string& fieldName) {
    // Finds the select-list item whose output name matches fieldName, ignoring case, and returns
    // its expression; fieldName itself comes back when there is no top-level SELECT ... FROM list
    // or no item matches.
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
    // Only single quotes toggle quoting here; commas inside parentheses, such as function
    // arguments, do not split items.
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
        // A lone word is named by the part after its first dot ("t.ID" is ID); an item of several
        // words is named by its last word.
        if (clean.size() == 1) {
            size_t dot = clean[0].find('.');
            name = dot == std::string::npos ? clean[0] : clean[0].substr(dot + 1);
        } else {
            name = clean.back();
        }
        if (!u3::SameText(name, fieldName)) continue;
        // A lone word comes back whole, qualifier included.
        if (clean.size() == 1) return clean[0];
        clean.pop_back();
        // E.g. for "UPPER(t.name) AS NAME" the alias NAME is dropped, then AS, leaving
        // "UPPER(t.name)"; AS goes only when another word would remain.
        if (clean.size() > 1 && u3::SameText(clean.back(), "AS")) clean.pop_back();
        std::string r;
        for (size_t i = 0; i < clean.size(); ++i) r += (i ? " " : "") + clean[i];
        return Trim(r);
    }
    return fieldName;
}

// Cuts a script after each ';' outside single quotes and keeps the ';' with its statement; text
// after the last ';' becomes a final piece, so "a;b" gives "a;" and "b". A doubled quote toggles
// twice and leaves the state unchanged.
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

TField::TField(TCustomLocalQuery* ds, int index, const FbColumn& col) : FDs(ds), FIndex(index) {
    FieldName = col.Name;
    DataType = col.Kind;
    Fixed = col.Fixed;
    // Required mirrors the column's NOT NULL; TFullDataSet clears it after opening.
    Required = !col.Nullable;
    // String gets its character length as Size and one more as DataSize, Blob and Memo get Size 8
    // and DataSize 0, other listed kinds a fixed DataSize; unlisted kinds keep the defaults.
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

// Reads through the owning query, so the value follows the current record or, while editing, the
// edit buffer.
const Value& TField::AsValue() const {
    return FDs->CurrentValue(FIndex);
}

// Writes only into the query's edit buffer; SetFieldValue throws outside Insert or Edit state.
void TField::SetValue(const Value& v) {
    FDs->SetFieldValue(FIndex, v);
}

// ---------------------------------------------------------------- plain query

TCustomLocalQuery::TCustomLocalQuery(TLocalDataSet* db) : FDb(db) {
    // A query always starts with a database and registers with it; the destructor unregisters only
    // if Orphan has not cleared FDb.
    if (!FDb) throw EDatabase("A query needs a database connection");
    FDb->RegisterQuery(this);
}

TCustomLocalQuery::~TCustomLocalQuery() {
    // Any exception from Close is swallowed so the destructor never throws and still unregisters.
    try {
        Close();
    } catch (...) {
    }
    if (FDb) FDb->UnregisterQuery(this);
}

void TCustomLocalQuery::BindTransaction() {
    if (!FDb) throw EDatabase("The query has no database connection");
    FbTransaction* def = &FDb->DefaultTransaction();
    FbTransaction* edit = &FDb->EditTransaction();
    // A transaction that is neither the database's default nor its edit transaction is kept as
    // set; otherwise the edit transaction wins while active, else the default. This is decided
    // again on each call.
    if (FTr && FTr != def && FTr != edit) return;
    if (edit->Active())
        FTr = edit;
    else
        FTr = def;
}

void TCustomLocalQuery::SetSQL(const std::vector<std::string>& lines) {
    Close();
    // SetSQL always closes; identical non-empty text keeps the prepared statement and the
    // parameter values.
    if (lines == FSql && !FSql.empty()) return;  // same text: keep the prepared statement
    FSql = lines;
    FStmt.reset();
    ParsedSql p = ParseParameters(SQLText());
    FParsedText = p.Text;
    FParamOrder = p.Names;
    std::vector<TParam> old;
    // Parameters are rebuilt with one per name, ignoring case, and take the value of any old
    // parameter of that name. FParamOrder keeps every occurrence in order, duplicates included,
    // for ApplyParams.
    old.swap(FParams);
    for (const std::string& n : p.Names) {
        if (FindParam(n)) continue;
        TParam np;
        np.Name = n;
        for (const TParam& o : old)
            if (u3::SameText(o.Name, n)) np.Val = o.Val;
        FParams.push_back(np);
    }
}

void TCustomLocalQuery::AddSQL(const std::string& line) {
    // Appending goes through SetSQL, so it closes the query and parses the whole text again.
    std::vector<std::string> lines = FSql;
    lines.push_back(line);
    SetSQL(lines);
}

std::string TCustomLocalQuery::SQLText() const {
    std::string r;
    for (size_t i = 0; i < FSql.size(); ++i) {
        if (i) r += "\n";
        r += FSql[i];
    }
    return r;
}

TParam* TCustomLocalQuery::FindParam(const std::string& name) {
    for (TParam& p : FParams)
        if (u3::SameText(p.Name, name)) return &p;
    return nullptr;
}

TParam& TCustomLocalQuery::ParamByName(const std::string& name) {
    TParam* p = FindParam(name);
    if (!p) throw EDatabase("Parameter '" + name + "' not found");
    return *p;
}

void TCustomLocalQuery::Prepare() {
    // Binding, opening the database and starting the transaction happen on every call, even when
    // the statement is already prepared; empty text throws before a statement object is made.
    BindTransaction();
    FDb->Open();
    if (!FTr->Active()) FTr->Start();
    if (FStmt && FStmt->Prepared()) return;
    if (Trim(FParsedText).empty()) throw EDatabase("SQL statement is empty");
    FStmt = std::make_unique<FbStatement>(FDb->Attachment());
    FStmt->Prepare(*FTr, FParsedText);
}

void TCustomLocalQuery::ApplyParams() {
    // Values are set by position: the i-th occurrence gets the value of the parameter with that
    // name, so a name used twice is set twice. A name without a parameter sends null, and names
    // beyond the statement's parameter count are ignored.
    for (size_t i = 0; i < FParamOrder.size() && i < FStmt->Parameters().size(); ++i) {
        TParam* p = FindParam(FParamOrder[i]);
        FStmt->SetParam(i, p ? p->Val : Value());
    }
}

void TCustomLocalQuery::Open() {
    // Opening an open query does nothing.
    if (Active()) return;
    DoBeforeOpen();
    if (BeforeOpen) BeforeOpen(*this);
    Prepare();
    ApplyParams();
    // Statements without a result set are rejected here; ExecSQL runs those.
    if (!FStmt->IsSelect()) throw EDatabase("The statement returns no rows");
    FStmt->Execute(*FTr);
    CreateFields();
    FRows.clear();
    FCurrent.clear();
    FFetchedCount = 0;
    FAllFetched = false;
    FState = State::Browse;
    FBof = true;
    // The first row is fetched at once so Eof is known right after Open; an empty result leaves
    // RecNo at -1.
    FEof = !FetchOne();
    FRecNo = FEof ? -1 : 0;
    DoAfterOpen();
}

void TCustomLocalQuery::DoAfterOpen() {
    if (AfterOpen) AfterOpen(*this);
}

void TCustomLocalQuery::CreateFields() {
    FFields.clear();
    const auto& cols = FStmt->Columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        FbColumn c = cols[i];
        // Duplicate names get a suffix, as the data-access layer names them.
        std::string base = c.Name;
        int n = 0;
        auto taken = [&](const std::string& name) {
            for (auto& f : FFields)
                if (u3::SameText(f->FieldName, name)) return true;
            return false;
        };
        while (taken(c.Name)) c.Name = base + "_" + std::to_string(++n);
        FFields.push_back(std::make_unique<TField>(this, static_cast<int>(i), c));
    }
}

bool TCustomLocalQuery::FetchOne() {
    // Once the cursor has reported its end, FAllFetched blocks further fetches until the next Open
    // resets it.
    if (FAllFetched || !FStmt) return false;
    std::vector<Value> row;
    if (!FStmt->Fetch(row)) {
        FAllFetched = true;
        return false;
    }
    ++FFetchedCount;
    // UniDirectional keeps only the latest row; otherwise rows are appended to the cache that
    // RecNo indexes.
    if (UniDirectional)
        FCurrent = std::move(row);
    else
        FRows.push_back(std::move(row));
    return true;
}

void TCustomLocalQuery::Orphan() {
    // With FDb cleared, a later Open throws in BindTransaction and the destructor skips
    // unregistering.
    Unprepare();
    FTr = nullptr;
    FDb = nullptr;
}

void TCustomLocalQuery::Unprepare() {
    Close();
    FStmt.reset();
}

void TCustomLocalQuery::Close() {
    // A pending insert or edit is discarded; the prepared statement survives Close and only its
    // cursor is closed.
    if (FState == State::Insert || FState == State::Edit) CancelQuietly();
    if (FStmt) FStmt->CloseCursor();
    FRows.clear();
    FCurrent.clear();
    FFields.clear();
    FFetchedCount = 0;
    FRecNo = -1;
    FEof = FBof = true;
    FState = State::Inactive;
}

void TCustomLocalQuery::ExecSQL() {
    Close();
    Prepare();
    ApplyParams();
    FStmt->Execute(*FTr);
    // Rows affected are taken only for non-select statements; the cursor is closed in both cases.
    FRowsAffected = FStmt->IsSelect() ? 0 : FStmt->RowsAffected();
    FStmt->CloseCursor();
}

void TCustomLocalQuery::First() {
    if (!Active()) throw EDatabase("Dataset not open");
    if (UniDirectional) {
        // A uni-directional query can return to its first row only while it has fetched no more
        // than that row.
        if (FFetchedCount > 1)
            throw EDatabase("Operation not allowed on a uni-directional data set");
        return;
    }
    // A pending edit or insert is posted first; if Post throws, the position is unchanged.
    if (FState != State::Browse) Post();
    FBof = true;
    FRecNo = FRows.empty() ? -1 : 0;
    FEof = FRows.empty();
}

void TCustomLocalQuery::Next() {
    if (!Active()) throw EDatabase("Dataset not open");
    if (FState != State::Browse) Post();
    FBof = false;
    if (UniDirectional) {
        if (!FetchOne())
            FEof = true;
        else
            ++FRecNo;
        return;
    }
    // Moves within the cache when it can, else fetches one more row; at the end RecNo stays on the
    // last row and only Eof is set.
    if (FRecNo + 1 < static_cast<int>(FRows.size()) || FetchOne()) {
        ++FRecNo;
    } else {
        FEof = true;
    }
}

void TCustomLocalQuery::Last() {
    if (!Active()) throw EDatabase("Dataset not open");
    if (FState != State::Browse) Post();
    // Fetches every remaining row; a uni-directional query keeps only the last one in FCurrent,
    // with RecNo at the fetched count minus one.
    while (FetchOne()) {
    }
    if (UniDirectional) {
        FRecNo = FFetchedCount - 1;
        FEof = true;
        return;
    }
    FRecNo = static_cast<int>(FRows.size()) - 1;
    FEof = FRows.empty();
    FBof = FRows.empty();
}

int TCustomLocalQuery::RecordCount() const {
    // Counts rows fetched so far, not the rows in the result; a full count needs Last first, as
    // CountRecords does.
    return UniDirectional ? FFetchedCount : static_cast<int>(FRows.size());
}

bool TCustomLocalQuery::IsEmpty() const {
    // A pending insert makes a buffered query non-empty even with no cached rows.
    return UniDirectional ? FFetchedCount == 0 : FRows.empty() && FState != State::Insert;
}

TField* TCustomLocalQuery::FindField(const std::string& name) {
    for (auto& f : FFields)
        if (u3::SameText(f->FieldName, name)) return f.get();
    return nullptr;
}

TField& TCustomLocalQuery::FieldByName(const std::string& name) {
    TField* f = FindField(name);
    if (!f) throw EDatabase("Field '" + name + "' not found");
    return *f;
}

const Value& TCustomLocalQuery::CurrentValue(int index) const {
    auto i = static_cast<size_t>(index);
    // During Insert or Edit every field reads the edit buffer; no current row, or an index past
    // the row, yields the shared null.
    if (FState == State::Insert || FState == State::Edit)
        return i < FEditBuf.size() ? FEditBuf[i] : kNull;
    if (UniDirectional)
        return (!FEof || FFetchedCount > 0) && i < FCurrent.size() ? FCurrent[i] : kNull;
    if (FRecNo < 0 || FRecNo >= static_cast<int>(FRows.size())) return kNull;
    const auto& row = FRows[static_cast<size_t>(FRecNo)];
    return i < row.size() ? row[i] : kNull;
}

void TCustomLocalQuery::SetFieldValue(int index, const Value& v) {
    if (FState != State::Insert && FState != State::Edit)
        throw EDatabase("Dataset not in edit or insert mode");
    auto i = static_cast<size_t>(index);
    if (i >= FEditBuf.size()) throw EDatabase("Field index out of range");
    // DoFieldChange gets the previous value after the assignment, so a subclass can record it.
    Value before = FEditBuf[i];
    FEditBuf[i] = v;
    DoFieldChange(index, before);
}

void TCustomLocalQuery::InsertBlank(bool fireEvents) {
    if (!Active()) Open();
    // A pending edit is posted first; the uni-directional check comes only after Open and Post.
    if (FState != State::Browse) Post();
    if (UniDirectional) throw EDatabase("Operation not allowed on a uni-directional data set");
    FEditBuf.assign(FFields.size(), Value());
    // State becomes Insert before defaults are applied, because SetFieldValue refuses other
    // states; each default goes through DoFieldChange like a user edit.
    FState = State::Insert;
    for (auto& f : FFields)
        if (!f->DefaultValue.IsNull()) SetFieldValue(f->Index(), f->DefaultValue);
    if (fireEvents && OnNewRecord) OnNewRecord(*this);
}

void TCustomLocalQuery::Insert() {
    InsertBlank(true);
}

void TCustomLocalQuery::Edit() {
    if (!Active()) throw EDatabase("Dataset not open");
    if (FState == State::Edit || FState == State::Insert) return;
    if (UniDirectional || FRecNo < 0 || FRecNo >= static_cast<int>(FRows.size()))
        throw EDatabase("Cannot edit: no current record");
    // Edit works on a copy of the current row; the cached row changes only on Post.
    FEditBuf = FRows[static_cast<size_t>(FRecNo)];
    FState = State::Edit;
}

void TCustomLocalQuery::Post() {
    if (FState != State::Insert && FState != State::Edit) return;
    bool inserting = FState == State::Insert;
    // DoPost runs before any state change, so if it throws the record stays in Insert or Edit with
    // its buffer intact, and DoPost can still change fields through SetFieldValue.
    DoPost(inserting);
    // With CachePostedRecords off, a posted insert is not shown in the cache and RecNo stays where
    // it was.
    if (inserting && !CachePostedRecords) {
        // Written to the database; not kept here.
    } else if (inserting) {
        // The new row goes in at the current position, before the current row, and becomes
        // current; with no current row it is appended.
        size_t pos = FRecNo < 0 ? FRows.size() : static_cast<size_t>(FRecNo);
        if (pos > FRows.size()) pos = FRows.size();
        FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(pos), FEditBuf);
        FRecNo = static_cast<int>(pos);
    } else {
        FRows[static_cast<size_t>(FRecNo)] = FEditBuf;
    }
    FEditBuf.clear();
    FState = State::Browse;
    FEof = false;
    DoEndEdit();
}

void TCustomLocalQuery::Cancel() {
    if (FState != State::Insert && FState != State::Edit) return;
    FEditBuf.clear();
    FState = State::Browse;
    DoEndEdit();
}

// Unlike Cancel, clears the buffer and runs DoEndEdit whatever the state.
void TCustomLocalQuery::CancelQuietly() {
    FEditBuf.clear();
    if (FState == State::Insert || FState == State::Edit) FState = State::Browse;
    DoEndEdit();
}

void TCustomLocalQuery::Delete() {
    if (!Active()) throw EDatabase("Dataset not open");
    // Deleting an unposted insert only cancels it; a pending edit is cancelled and then the row
    // itself is deleted.
    if (FState == State::Insert) {
        Cancel();
        return;
    }
    if (FState == State::Edit) Cancel();
    if (UniDirectional || FRecNo < 0 || FRecNo >= static_cast<int>(FRows.size()))
        throw EDatabase("Cannot delete: no current record");
    // DoDelete runs before the row leaves the cache, so a failing delete keeps it.
    DoDelete();
    FRows.erase(FRows.begin() + FRecNo);
    // E.g. with 3 cached rows and RecNo 2, erasing leaves 2; if a further fetch brings a row it
    // becomes row 2, else RecNo falls back to 1. An empty cache gives RecNo -1 and Eof.
    if (FRecNo >= static_cast<int>(FRows.size())) FetchOne();
    if (FRecNo >= static_cast<int>(FRows.size())) FRecNo = static_cast<int>(FRows.size()) - 1;
    FEof = FRows.empty();
    DoEndEdit();
}

// ---------------------------------------------------------------- update scripts

void TFullUpdateSQL::Apply(TFullDataSet& ds, Kind kind) {
    // Runs the script of one kind statement by statement through a query kept per kind; FLastCount
    // counts the statements executed, and an empty script runs nothing.
    FLastCount = 0;
    std::string script;
    for (size_t i = 0; i < Scripts[kind].size(); ++i) {
        if (i) script += "\n";
        script += Scripts[kind][i];
    }
    script = Trim(script);
    if (script.empty()) return;
    // While running, FText[kind] holds the current statement; this guard puts back the three
    // labels when Apply ends, normally or by exception.
    struct Reset {
        std::string* t;
        ~Reset() {
            t[0] = "MODIFY";
            t[1] = "INSERT";
            t[2] = "DELETE";
        }
    } reset{FText};
    if (!FQueries[kind]) FQueries[kind] = std::make_unique<TLocalQuery>(ds.Database());
    TLocalQuery& q = *FQueries[kind];
    // The update query runs in the dataset's transaction.
    q.SetTransaction(ds.Transaction());
    for (const std::string& stmt : SplitStatements(script)) {
        FText[kind] = stmt;
        // Empty pieces and a lone ';' are skipped.
        if (Trim(stmt) == ";" || Trim(stmt).empty()) continue;
        q.SetSQLText(stmt);
        // External parameters are filled first, so a parameter named after a field is then
        // overwritten by that field's current value.
        if (ds.OnExternalParams) ds.OnExternalParams(ds, q);
        for (TParam& p : q.Params()) {
            if (TField* f = ds.FindField(p.Name)) {
                p.Val = f->AsValue();
            } else if (p.Name.size() > 4 && u3::SameText(p.Name.substr(0, 4), "OLD_")) {
                // OLD_X takes OldValue(X) only when field X exists; a parameter matching neither
                // rule is left as it is.
                if (ds.FindField(p.Name.substr(4))) p.Val = ds.OldValue(p.Name.substr(4));
            }
        }
        q.ExecSQL();
        ++FLastCount;
    }
}

// ---------------------------------------------------------------- query by example

TFullDataSet::TFullDataSet(TLocalDataSet* db) : TCustomLocalQuery(db) {}

void TFullDataSet::SetSelectSQL(const std::vector<std::string>& lines) {
    FSelectSQL = lines;
    FRemembered.clear();
    // While a search is in progress on an open dataset the running text is left alone;
    // CancelSearch later switches back to FSelectSQL.
    if (!(FSearchState != 0 && Active())) SetSQL(lines);
}

void TFullDataSet::DoBeforeOpen() {
    // The transaction is chosen before the BeforeOpen event fires.
    BindTransaction();
}

void TFullDataSet::DoAfterOpen() {
    // The parameter values of this open are remembered so the search methods can restore them
    // after changing the text; Required is cleared on every field.
    FRemembered = Params();
    for (int i = 0; i < FieldCount(); ++i) Fields(i).Required = false;
    TCustomLocalQuery::DoAfterOpen();
}

void TFullDataSet::SetRememberedParams() {
    for (const TParam& r : FRemembered)
        if (TParam* p = FindParam(r.Name)) p->Val = r.Val;
}

void TFullDataSet::DoFieldChange(int index, const Value& before) {
    std::string key = UpperAscii(Fields(index).FieldName);
    // Only the value from before the first change of each field is kept, keyed by upper-cased
    // name; later changes don't overwrite it.
    if (!FOldValues.count(key)) FOldValues[key] = before;
}

Value TFullDataSet::OldValue(const std::string& fieldName) {
    TField* f = FindField(fieldName);
    if (!f) return Value();
    auto it = FOldValues.find(UpperAscii(f->FieldName));
    if (it != FOldValues.end()) return it->second;
    // Without a recorded change the current value counts as the old one; an unknown field gives
    // null.
    return f->AsValue();
}

void TFullDataSet::DoPost(bool inserting) {
    // The matching update script runs first; then the refresh SQL, if any, reads the record back.
    FUpdate.Apply(*this, inserting ? TFullUpdateSQL::ukInsert : TFullUpdateSQL::ukModify);
    std::string text;
    for (size_t i = 0; i < FRefreshSQL.size(); ++i) text += (i ? "\n" : "") + FRefreshSQL[i];
    if (Trim(text).empty()) return;
    TLocalQuery q(Database());
    q.SetTransaction(Transaction());
    q.SetSQLText(text);
    for (TParam& p : q.Params()) {
        if (TField* f = FindField(p.Name))
            p.Val = f->AsValue();
        else if (p.Name.size() > 4 && u3::SameText(p.Name.substr(0, 4), "OLD_") &&
                 FindField(p.Name.substr(4)))
            p.Val = OldValue(p.Name.substr(4));
    }
    // Refreshed columns are written through SetFieldValue while Post still holds Insert or Edit
    // state, so Post stores them in the cache; columns without a same-named field are ignored, and
    // no row leaves the record unchanged.
    q.Open();
    if (q.Eof()) return;
    for (int i = 0; i < q.FieldCount(); ++i)
        if (TField* f = FindField(q.Fields(i).FieldName))
            SetFieldValue(f->Index(), q.Fields(i).AsValue());
}

void TFullDataSet::DoDelete() {
    FUpdate.Apply(*this, TFullUpdateSQL::ukDelete);
}

void TFullDataSet::StartSearch() {
    FSearchState = 1;
    FPrefilled.clear();
    FCriteria.clear();
    if (!Active()) Open();
    // OnNewRecord is switched off for the blank search record and restored even when InsertBlank
    // throws.
    auto saved = OnNewRecord;
    OnNewRecord = nullptr;
    try {
        InsertBlank(false);
    } catch (...) {
        OnNewRecord = saved;
        throw;
    }
    OnNewRecord = saved;
    // A field whose value now differs from its old value was filled by a default during
    // InsertBlank; it is noted so ApplySearch does not treat it as a criterion. Blobs are skipped.
    for (int i = 0; i < FieldCount(); ++i) {
        TField& f = Fields(i);
        if (f.DataType == FieldKind::Blob) continue;
        if (!(f.AsValue() == OldValue(f.FieldName))) FPrefilled.push_back(f.FieldName);
    }
}

void TFullDataSet::ApplySearch() {
    // Criteria are built only once per search: each non-blob field the user changed, other than
    // prefilled ones, becomes a criterion with parameter F_ plus its name and the field's value.
    if (FCriteria.empty()) {
        for (int i = 0; i < FieldCount(); ++i) {
            TField& f = Fields(i);
            if (f.DataType == FieldKind::Blob) continue;
            if (f.AsValue() == OldValue(f.FieldName)) continue;
            bool pre = std::any_of(FPrefilled.begin(), FPrefilled.end(), [&](const std::string& n) {
                return u3::SameText(n, f.FieldName);
            });
            if (pre) continue;
            FCriteria.push_back({f.FieldName, "F_" + f.FieldName, f.AsValue()});
        }
    }
    std::string cond;
    for (const Criterion& c : FCriteria) {
        if (!cond.empty()) cond += " AND ";
        // E.g. a changed NAME whose select item is "t.name" gives "t.name = :F_NAME"; several
        // criteria join with AND, and the whole is wrapped in parentheses.
        cond += GetColumnExpression(c.FieldName) + " = :F_" + c.FieldName;
    }
    // With nothing to search for, the search record is dropped and the original select is
    // reopened.
    if (cond.empty()) {
        CancelQuietly();
        CancelSearch();
        return;
    }
    cond = "(" + cond + ")";
    std::string base;
    for (size_t i = 0; i < FSelectSQL.size(); ++i) base += (i ? "\n" : "") + FSelectSQL[i];
    CancelQuietly();
    Close();
    // The remembered values are held across the text change and copied into the new parameters;
    // criterion values then fill the F_ parameters before Open.
    std::vector<TParam> keep = FRemembered;
    SetSQLText(AddWhereCondition(base, cond));
    FRemembered = keep;
    SetRememberedParams();
    for (const Criterion& c : FCriteria)
        if (TParam* p = FindParam(c.ParamName)) p->Val = c.Val;
    Open();
    // FSearchState is 1 while the search record is filled and 2 once the filtered result is open;
    // CancelSearch sets 0.
    FSearchState = 2;
}

void TFullDataSet::CancelSearch() {
    FPrefilled.clear();
    FCriteria.clear();
    Close();
    std::vector<TParam> keep = FRemembered;
    // Restores the unfiltered select; the remembered parameter values survive and are applied
    // again before reopening.
    SetSQL(FSelectSQL);
    FSearchState = 0;
    FRemembered = keep;
    SetRememberedParams();
    Open();
}

std::string TFullDataSet::GetColumnExpression(const std::string& fieldName) {
    std::string text = SQLText();
    // Expressions come from the unfiltered select when one is set, so an applied search does not
    // change them.
    if (!FSelectSQL.empty()) {
        text.clear();
        for (size_t i = 0; i < FSelectSQL.size(); ++i) text += (i ? "\n" : "") + FSelectSQL[i];
    }
    return ColumnExpression(text, fieldName);
}

int TFullDataSet::CountRecords() {
    const std::string own = SQLText();
    // COUNT (*) is tried first; an empty count text means the statement itself is run instead.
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
        // Two or more rows after Next mean more than one row came back, so all rows are fetched
        // and counted.
        if (q.RecordCount() >= 2) {
            q.Last();
            return q.RecordCount();
        }
        // A single row of the count form holds the count in its first column; the statement
        // itself, with at most one row, gives 0 or 1.
        if (countForm) {
            q.First();
            return q.Fields(0).AsInteger();
        }
        return q.RecordCount();
    } catch (const EDatabase&) {
        // If the first attempt fails with a database error, the statement itself is run and all
        // its rows are counted; an error there propagates.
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
