// Emptying a database by keep bits, and the table catalogue.
#include <gtest/gtest.h>

#include "DbTestUtil.h"
#include "d3Catalogue.h"
#include "d3Database.h"
#include "d3EmptyDB.h"

using namespace d3;

namespace {

using testsupport::Count;

// One run of EmptyDatabase: options are the keep bits passed to it, and the other fields are what
// must remain afterwards.
struct EmptyCase {
    int options;
    int contacts;
    // Only users whose UID is above 50011 count, the same bound the users statement deletes by.
    int users;
    const char* statuses;  // remaining statuses, sorted
};

class EmptyDatabaseTest : public ::testing::TestWithParam<EmptyCase> {};

// The seed gives eight applications with statuses A, B, F, S, R, T, X and an empty one, each with
// a form of the same id, plus application 100 with a null status and no form, one contact and one
// user above the bound. The connection is closed before EmptyDatabase is given the file's path.
TEST_P(EmptyDatabaseTest, KeepsWhatTheBitsSay) {
    d3test::TempDb tdb;
    {
        TLocalDataSet db;
        db.DatabaseName = tdb.Path();
        ASSERT_TRUE(db.Connect());
        int id = 1;
        for (const char* s : {"A", "B", "F", "S", "R", "T", "X", ""}) {
            ASSERT_TRUE(db.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO, APPSTATUS) VALUES (:I, :S)",
                                   {{"I", id}, {"S", s}}));
            ASSERT_TRUE(
                db.ExecSQL("INSERT INTO FORMS (FORMID, APPLSEQNO) VALUES (:I, :I)", {{"I", id}}));
            ++id;
        }
        // Row 100 checks the separate IS NULL statement: in SQL, NOT (APPSTATUS IN (...)) is
        // unknown for a null status, so that filter alone would keep the row.
        ASSERT_TRUE(db.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO) VALUES (100)"));
        ASSERT_TRUE(db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT) VALUES (1)"));
        ASSERT_TRUE(db.ExecSQL("INSERT INTO EUSERS (UID, UNAME) VALUES (60000, 'u')"));
        db.Disconnect();
    }
    const DatabaseSettings& s = DatabaseSettings::Get();
    EXPECT_TRUE(EmptyDatabase(tdb.Path(), s.UserName, s.Password, GetParam().options));
    TLocalDataSet db;
    db.DatabaseName = tdb.Path();
    ASSERT_TRUE(db.Connect());
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM CONTACT"), GetParam().contacts);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM EUSERS WHERE UID > 50011"), GetParam().users);
    auto q = db.NewQuery();
    // Sorting by ORDER BY lets the survivors be compared as one string, so options 8 | 4, keeping
    // F, R and S, yields "ABFRS".
    q->SetSQLText("SELECT APPSTATUS FROM PATAPPL ORDER BY APPSTATUS");
    q->Open();
    std::string statuses;
    while (!q->Eof()) {
        statuses += q->Fields(0).AsString();
        q->Next();
    }
    EXPECT_EQ(statuses, GetParam().statuses);
    // Forms of deleted applications went with them.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM FORMS"), static_cast<int>(statuses.size()));
}

// A and B survive every case. Traced: 0 keeps only them and deletes the contact and the user; 2
// adds T alone; 8 | 4 adds F, R and S and keeps the contact but not the user; 15 keeps F, R, S, T,
// the contact and the user.
INSTANTIATE_TEST_SUITE_P(Bits, EmptyDatabaseTest,
                         ::testing::Values(EmptyCase{0, 0, 0, "AB"}, EmptyCase{15, 1, 1, "ABFRST"},
                                           EmptyCase{2, 0, 0, "ABT"},
                                           EmptyCase{8 | 4, 1, 0, "ABFRS"}));

// A 10000-byte file that is no database and a path to no file both end in EDatabase rather than a
// false result.
TEST(EmptyDatabaseFailTest, NoDatabaseRaises) {
    std::string dir = d3test::MakeTempDir("empty");
    d3test::WriteFile(dir + "/junk.fdb", std::string(10000, 'j'));
    EXPECT_THROW(EmptyDatabase(dir + "/junk.fdb", "U", "P", 0), EDatabase);
    EXPECT_THROW(EmptyDatabase(dir + "/none.fdb", "U", "P", 0), EDatabase);
    d3test::RemoveTree(dir);
}

// With 0 the contacts statement comes first. With 15 the status statement sits at index 1, one
// place earlier, and its IN list has grown by F, S, R and T in that order.
TEST(EmptyDatabaseStatementsTest, ListsGrowWithTheBits) {
    EXPECT_EQ(EmptyDatabaseStatements(0),
              (std::vector<std::string>{"DELETE FROM CONTACT",
                                        "DELETE FROM PATAPPL WHERE APPSTATUS IS NULL",
                                        "DELETE FROM PATAPPL WHERE NOT (APPSTATUS IN ('A', 'B'))",
                                        "DELETE FROM EUSERS WHERE UID > 50011"}));
    EXPECT_EQ(EmptyDatabaseStatements(15)[1],
              "DELETE FROM PATAPPL WHERE NOT (APPSTATUS IN ('A', 'B', 'F', 'S', 'R', 'T'))");
}

class CatalogueTest : public d3test::ConnectedDbTest {};

// Lookups ignore case and come from a cache: the lower-case lookup returns the same pointer
// without a second search, and an unknown name returns null while SearchCount stays at 1.
TEST_F(CatalogueTest, DesignatedStatesOpenOnTheWorkDateAndLookUpsAreCached) {
    TFQDataBase cat(&db);
    TFQTable* t = cat.TableByName("KYVDesStates");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TableID, 101);
    EXPECT_EQ(t->Kind, 'C');
    EXPECT_TRUE(t->MultiLang);
    EXPECT_EQ(cat.TableByName("kyvdesstates"), t);
    EXPECT_EQ(cat.SearchCount(), 1);
    EXPECT_EQ(cat.TableByName("Nothing"), nullptr);
    EXPECT_EQ(cat.SearchCount(), 1);
    // Opening fills the table's data set from its select, here 20 designated states, among them
    // code PT named Portugal.
    t->Open();
    TFullQuery* ds = t->DataSet();
    ASSERT_NE(ds, nullptr);
    int n = 0;
    bool sawPT = false;
    while (!ds->Eof()) {
        sawPT = sawPT || (ds->FieldByName("code").AsString() == "PT" &&
                          ds->FieldByName("name").AsString() == "Portugal");
        ++n;
        ds->Next();
    }
    EXPECT_EQ(n, 20);
    EXPECT_TRUE(sawPT);
}

// With day 2030-06-01, table 200's statement ends on that day and table 201's begins on it. The
// catalogue built for that day finds 201 but not 200, so a start date counts as valid and an end
// date does not.
TEST_F(CatalogueTest, ValidityBoundsAndMissingStatements) {
    double day = EncodeDateDays(2030, 6, 1);
    ASSERT_TRUE(
        db.ExecSQL("INSERT INTO TABLENAME3 (ID_TABLENAME, TNSMALLNAME) VALUES (200, 'Ending')"));
    ASSERT_TRUE(
        db.ExecSQL("INSERT INTO QUERYSTATEMENT (ID_FQ, ID_TABLENAME, DATEB, DATEE) VALUES (200, "
                   "200, '01.01.2000', :D)",
                   {{"D", DateTimeValue{day}}}));
    ASSERT_TRUE(
        db.ExecSQL("INSERT INTO TABLENAME3 (ID_TABLENAME, TNSMALLNAME) VALUES (201, 'Starting')"));
    ASSERT_TRUE(
        db.ExecSQL("INSERT INTO QUERYSTATEMENT (ID_FQ, ID_TABLENAME, DATEB, DATEE) VALUES (201, "
                   "201, :D, '01.01.2100')",
                   {{"D", DateTimeValue{day}}}));
    TFQDataBase cat(&db, day);
    EXPECT_EQ(cat.TableByName("Ending"), nullptr);
    TFQTable* t = cat.TableByName("Starting");
    ASSERT_NE(t, nullptr);
    // Its statement row has no select text: the data set stays closed.
    t->Open();
    EXPECT_FALSE(t->DataSet()->Active());
    // Once no statement row is left, Open throws EDatabase instead of leaving the data set closed.
    ASSERT_TRUE(db.ExecSQL("DELETE FROM QUERYSTATEMENT WHERE ID_FQ = 201"));
    EXPECT_THROW(t->Open(), EDatabase);
}

// The path names no file and nothing connects, so the catalogue is empty and a lookup gives null
// rather than throwing.
TEST(CatalogueFailTest, NoConnectionGivesAnEmptyCatalogue) {
    std::string dir = d3test::MakeTempDir("cat");
    TLocalDataSet db;
    db.DatabaseName = dir + "/none.fdb";
    TFQDataBase cat(&db);
    EXPECT_EQ(cat.TableByName("KYVDesStates"), nullptr);
    d3test::RemoveTree(dir);
}

}  // namespace
