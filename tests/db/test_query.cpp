// Queries, query by example and update scripts.
#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "DbTestUtil.h"
#include "d3Database.h"

using namespace d3;

namespace {

// Values written and read as text keep '.' as the decimal separator under a comma locale (the
// user's, once Qt has started).
TEST(Values, NumbersAsTextIgnoreTheUsersLocale) {
    // Switches the process to a locale with a decimal comma for this scope; the test is skipped if
    // no such locale exists.
    testsupport::CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma could be set";
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.5"}, {0.1, "0.1"}, {-2.25, "-2.25"}, {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(FloatText(value), text);
        EXPECT_EQ(Value(value).AsString(), text);
        EXPECT_EQ(Value(text).AsFloat(), value) << text;
    }
    // Surrounding spaces are accepted, but a comma decimal or empty text throws EDatabase instead
    // of reading as zero.
    EXPECT_EQ(Value(" 1.5 ").AsFloat(), 1.5);
    EXPECT_THROW(Value("1,5").AsFloat(), EDatabase);
    EXPECT_THROW(Value("").AsFloat(), EDatabase);
}

// One case: the statement, the condition to add, and the exact expected text, spacing included.
struct WhereCase {
    const char* statement;
    const char* condition;
    const char* expected;
};

class AddWhereConditionTest : public ::testing::TestWithParam<WhereCase> {};

TEST_P(AddWhereConditionTest, InsertsTheCondition) {
    EXPECT_EQ(AddWhereCondition(GetParam().statement, GetParam().condition), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddWhereConditionTest,
    ::testing::Values(
        WhereCase{"SELECT * FROM T ORDER BY A", "(B = :F_B)",
                  "SELECT * FROM T WHERE (B = :F_B)  ORDER BY A"},
        WhereCase{"SELECT * FROM T WHERE A = 1", "(B = :F_B)",
                  "SELECT * FROM T WHERE A = 1 AND (B = :F_B) "},
        WhereCase{"SELECT * FROM T", "(B = 1)", "SELECT * FROM T WHERE (B = 1) "},
        WhereCase{"SELECT A FROM T UNION SELECT A FROM U", "(A = 1)",
                  "SELECT A FROM T WHERE (A = 1) "},
        WhereCase{
            "SELECT A FROM T WHERE A IN (SELECT X FROM U WHERE Y = 2) ORDER BY A", "(B = 1)",
            "SELECT A FROM T WHERE A IN (SELECT X FROM U WHERE Y = 2)  AND (B = 1) ORDER BY A"},
        WhereCase{"select a from t where b = 'order by' group by a", "(c = 1)",
                  "select a from t where b = 'order by'  AND (c = 1) group by a"}));

TEST(CountStatementTest, CountsWhenTheStatementAllowsIt) {
    // The select list is replaced by COUNT (*) and the FROM part is kept. DISTINCT, ORDER BY or
    // GROUP BY make the result empty, meaning no count statement can be built. A subquery in the
    // select list does not hide the outer FROM.
    EXPECT_EQ(MakeCountStatement("SELECT a, b FROM T WHERE x = :X"),
              "SELECT COUNT (*)  FROM T WHERE x = :X");
    EXPECT_EQ(MakeCountStatement("SELECT DISTINCT a FROM T"), "");
    EXPECT_EQ(MakeCountStatement("SELECT a FROM T ORDER BY a"), "");
    EXPECT_EQ(MakeCountStatement("SELECT a, COUNT(*) FROM T GROUP BY a"), "");
    EXPECT_EQ(MakeCountStatement("SELECT (SELECT MAX(x) FROM U), a FROM T"),
              "SELECT COUNT (*)  FROM T");
}

TEST(ColumnExpressionTest, FindsAliasesAndQualifiedNames) {
    const std::string s = "SELECT T.ID, UPPER(T.N) AS NAME, T.A || ',' || T.B ab, COUNT(*) FROM T";
    // An alias after AS or without AS gives its expression. A bare name matches a qualified column
    // case-insensitively ("id" gives T.ID). An unknown name, or a statement that is not a SELECT,
    // returns the name unchanged.
    EXPECT_EQ(ColumnExpression(s, "NAME"), "UPPER(T.N)");
    EXPECT_EQ(ColumnExpression(s, "id"), "T.ID");
    EXPECT_EQ(ColumnExpression(s, "AB"), "T.A || ',' || T.B");
    EXPECT_EQ(ColumnExpression(s, "OTHER"), "OTHER");
    EXPECT_EQ(ColumnExpression("DELETE FROM T", "X"), "X");
}

TEST(SplitStatementsTest, CutsAtSemicolonsOutsideQuotes) {
    // The semicolon inside 'x;y' does not split the statement, and each piece keeps its own
    // terminating ';'.
    auto s = SplitStatements("INSERT INTO A VALUES ('x;y');\nINSERT INTO B VALUES (1);");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], "INSERT INTO A VALUES ('x;y');");
    // A lone ";" still yields one statement.
    EXPECT_EQ(SplitStatements(";").size(), 1u);
}

// Five contacts, named N1 to N5: odd ids (1, 3, 5) live in Lisboa, even ids (2, 4) in Porto.
class FullQueryTest : public d3test::ConnectedDbTest {
protected:
    void SetUp() override {
        d3test::ConnectedDbTest::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(db.ExecSQL(
                "INSERT INTO CONTACT (ID_CONTACT, CNAME, CCITY) VALUES (:I, :N, :C)",
                {{"I", i}, {"N", "N" + std::to_string(i)}, {"C", i % 2 ? "Lisboa" : "Porto"}}));
    }
};

// The plain select is counted with a COUNT statement. DISTINCT and ORDER BY cannot be turned into
// one, so their rows are fetched and counted instead: 2 cities and 5 names.
TEST_F(FullQueryTest, CountRecordsUsesCountOrFetchesAll) {
    auto q = db.NewFullQuery();
    q->SetSelectSQL({"SELECT c.ID_CONTACT, c.CNAME FROM CONTACT c WHERE c.CCITY = :CITY"});
    q->ParamByName("CITY").SetValue("Lisboa");
    EXPECT_EQ(q->CountRecords(), 3);
    q->SetSelectSQL({"SELECT DISTINCT CCITY FROM CONTACT"});
    EXPECT_EQ(q->CountRecords(), 2);
    q->SetSelectSQL({"SELECT CNAME FROM CONTACT ORDER BY CNAME"});
    EXPECT_EQ(q->CountRecords(), 5);
    q->SetSelectSQL({"SELECT CNAME FROM CONTACT WHERE 1 = 0"});
    EXPECT_EQ(q->CountRecords(), 0);
}

TEST_F(FullQueryTest, SearchNarrowsByTypedValuesAndCancelRestores) {
    auto q = db.NewFullQuery();
    q->SetSelectSQL(
        {"SELECT c.ID_CONTACT, c.CNAME AS NAME, c.CCITY FROM CONTACT c ORDER BY c.ID_CONTACT"});
    q->Open();
    q->StartSearch();
    // Search states as this test uses them: 0 not searching, 1 entering values, 2 search applied.
    EXPECT_EQ(q->SearchState(), 1);
    q->FieldByName("CCITY").SetValue("Porto");
    q->FieldByName("NAME").SetValue("N4");
    // The WHERE uses the alias NAME's expression c.CNAME and parameters named F_<field>, listed in
    // select-list order, not the order the values were typed. Porto and N4 leave only contact 4.
    q->ApplySearch();
    EXPECT_EQ(q->SearchState(), 2);
    EXPECT_NE(q->SQLText().find("WHERE (c.CNAME = :F_NAME AND c.CCITY = :F_CCITY)"),
              std::string::npos);
    q->Last();
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName("ID_CONTACT").AsInteger(), 4);
    // Cancelling restores the unfiltered statement, so all five rows come back.
    q->CancelSearch();
    EXPECT_EQ(q->SearchState(), 0);
    q->Last();
    EXPECT_EQ(q->RecordCount(), 5);
}

TEST_F(FullQueryTest, SearchWithoutValuesEndsSearchModeAndDefaultsAreNotCriteria) {
    auto q = db.NewFullQuery();
    q->SetSelectSQL({"SELECT ID_CONTACT, CCITY FROM CONTACT"});
    q->Open();
    // A default value prefills the field on StartSearch but is listed as prefilled and not used as
    // a criterion.
    q->FieldByName("CCITY").DefaultValue = Value("Lisboa");
    q->StartSearch();
    EXPECT_EQ(q->PrefilledFields(), std::vector<std::string>{"CCITY"});
    // With no typed value, applying ends search mode instead of filtering.
    q->ApplySearch();  // the default alone is no criterion
    EXPECT_EQ(q->SearchState(), 0);
    q->Last();
    EXPECT_EQ(q->RecordCount(), 5);
}

TEST_F(FullQueryTest, UpdateScriptsRunPerStatementWithNewAndOldValues) {
    auto q = db.NewFullQuery();
    q->SetSelectSQL({"SELECT ID_CONTACT, CNAME FROM CONTACT ORDER BY ID_CONTACT"});
    q->InsertSQL() = {
        "INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (:ID_CONTACT, :CNAME);",
        "INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (:ID_CONTACT + 100, 'copy;of');"};
    q->ModifySQL() = {
        "UPDATE CONTACT SET ID_CONTACT = :ID_CONTACT, CNAME = :CNAME WHERE ID_CONTACT = "
        ":OLD_ID_CONTACT"};
    q->DeleteSQL() = {"DELETE FROM CONTACT WHERE ID_CONTACT = :OLD_ID_CONTACT"};
    db.StartTransaction();
    q->Open();
    q->Insert();
    q->FieldByName("ID_CONTACT").SetValue(9);
    q->FieldByName("CNAME").SetValue("nine");
    q->Post();
    EXPECT_EQ(q->UpdateObject().LastStatementCount(), 2);
    EXPECT_EQ(q->UpdateObject().StatementText(TFullUpdateSQL::ukInsert), "INSERT");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT WHERE ID_CONTACT IN (9, 109)"), 2);

    q->Close();
    q->Open();  // contact 1 first
    q->Edit();
    q->FieldByName("ID_CONTACT").SetValue(50);
    q->FieldByName("ID_CONTACT").SetValue(51);
    // Two changes in one edit still keep the value read from the database as the old value.
    EXPECT_EQ(q->OldValue("ID_CONTACT").AsInteger(), 1);
    q->Post();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT WHERE ID_CONTACT = 51"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT WHERE ID_CONTACT = 1"), 0);
    // After Post, the posted value becomes the old value for the next edit.
    EXPECT_EQ(q->OldValue("ID_CONTACT").AsInteger(), 51);

    q->DeleteSQL() = {"DELETE FROM CONTACT WHERE ID_CONTACT = -5"};  // matches no row: no error
    q->Delete();
    // A script made only of a separator runs zero statements, and Delete does not fail.
    q->DeleteSQL() = {";"};
    q->Delete();
    EXPECT_EQ(q->UpdateObject().LastStatementCount(), 0);
    db.Commit();
}

TEST_F(FullQueryTest, APostedRecordIsRefreshedFromTheDatabase) {
    auto q = db.NewFullQuery();
    q->SetSelectSQL({"SELECT ID_CONTACT, CNAME, CCITY FROM CONTACT WHERE 1 = 0"});
    q->InsertSQL() = {
        "INSERT INTO CONTACT (ID_CONTACT, CNAME, CCITY) VALUES (:ID_CONTACT, UPPER(:CNAME), "
        "'Faro')"};
    // Read after the insert, this statement overwrites the fields with what the database stored:
    // UPPER turns "lower" into LOWER, and CCITY comes from the literal 'Faro'.
    q->RefreshSQL() = {"SELECT CNAME, CCITY FROM CONTACT WHERE ID_CONTACT = :ID_CONTACT"};
    db.StartTransaction();
    q->Insert();
    q->FieldByName("ID_CONTACT").SetValue(20);
    q->FieldByName("CNAME").SetValue("lower");
    q->Post();
    EXPECT_EQ(q->FieldByName("CNAME").AsString(), "LOWER");
    EXPECT_EQ(q->FieldByName("CCITY").AsString(), "Faro");
    // Rolled back so that the inserted contact does not reach other checks.
    db.Rollback();
}

TEST_F(FullQueryTest, FetchesForwardOnlyWithOneRowInMemory) {
    auto q = db.NewQuery();
    // Forward-only fetching keeps one row at a time, so the loop reads with Eof/Next instead of
    // RecordCount.
    q->UniDirectional = true;
    q->SetSQLText("SELECT ID_CONTACT FROM CONTACT ORDER BY ID_CONTACT");
    q->Open();
    int sum = 0, n = 0;
    while (!q->Eof()) {
        sum += q->Fields(0).AsInteger();
        ++n;
        q->Next();
    }
    EXPECT_EQ(n, 5);
    // Ids 1 to 5 sum to 15.
    EXPECT_EQ(sum, 15);
    // Unknown field or parameter names throw EDatabase instead of returning a placeholder.
    EXPECT_THROW(q->FieldByName("NOPE"), EDatabase);
    EXPECT_THROW(q->ParamByName("NOPE"), EDatabase);
}

}  // namespace
