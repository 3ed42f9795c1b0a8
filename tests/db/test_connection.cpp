// The access layer, the schema loader and the session's connection on real embedded databases.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "DbTestUtil.h"
#include "LogCapture.h"
#include "RowHold.h"
#include "d3Database.h"
#include "d3Schema.h"

using namespace d3;

namespace {

// Every test below uses the db, tdb and Count it inherits; counts such as the nine EUSERS rows
// come from the database this fixture starts from.
class ConnectionTest : public d3test::ConnectedDbTest {};

// Each named parameter becomes a ? in order, and a name used twice is listed twice (A, b_2, A).
// Names may hold digits and underscores. A colon inside a quoted string, a block comment, or a
// line comment up to its newline stays as text and adds no name.
TEST(ParseParametersTest, NamesBecomePositionalOutsideQuotesAndComments) {
    ParsedSql p = ParseParameters(
        "SELECT ':x', a FROM t /* :c */ WHERE a = :A AND b=:b_2 -- :d\n AND c = :A");
    EXPECT_EQ(p.Text, "SELECT ':x', a FROM t /* :c */ WHERE a = ? AND b=? -- :d\n AND c = ?");
    EXPECT_EQ(p.Names, (std::vector<std::string>{"A", "b_2", "A"}));
}

// Statements split on the current terminator, and any trailing terminator is stripped. Semicolons
// inside a block comment, a line comment or a quoted string do not split. SET TERM switches the
// terminator to ^, so the procedure body keeps its inner EXIT; whole. The SET TERM lines
// themselves yield no statement, which leaves four: CREATE TABLE, INSERT, CREATE PROCEDURE and
// SELECT.
TEST(SplitScriptTest, HonoursTerminatorChangesQuotesAndComments) {
    auto s = SplitScript(
        "/* c; */ CREATE TABLE A (X INTEGER);\n-- x;\nINSERT INTO A VALUES ('a;b');\n"
        "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^\nSET TERM ; ^\nSELECT 1 FROM A;");
    // The size is asserted first so that the indexed checks below stay in range.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1], "INSERT INTO A VALUES ('a;b')");
    EXPECT_EQ(s[2], "CREATE PROCEDURE P AS BEGIN EXIT; END");
    EXPECT_EQ(s[3], "SELECT 1 FROM A");
}

// A file already at the target is refused and keeps its bytes. A script that fails on its second
// statement, a duplicate table, removes the file it had begun.
TEST(SchemaTest, RefusesAnExistingFileAndRemovesAHalfMadeOne) {
    std::string dir = d3test::MakeTempDir("schema");
    std::string path = dir + "/x.fdb";
    d3test::WriteFile(path, "keep");
    EXPECT_THROW(CreateFormsDatabase(path, "U", "P"), EDatabase);
    EXPECT_EQ(d3test::ReadFile(path), "keep");
    std::string bad = dir + "/bad.fdb";
    EXPECT_THROW(CreateDatabaseFromScript(
                     bad, "CREATE TABLE A (X INTEGER); CREATE TABLE A (X INTEGER);", "U", "P"),
                 EDatabase);
    EXPECT_FALSE(d3test::FileExists(bad));
    d3test::RemoveTree(dir);
}

TEST_F(ConnectionTest, LocalFileTriesLocalhostFirstThenTheBarePath) {
    // The suites keep to the embedded engine: the bare path alone.
    ASSERT_EQ(db.LastConnectTries(), std::vector<std::string>{tdb.Path()});
    // Where the local server may be asked and none answers, the TCP attempt fails and the bare
    // path opens embedded.
    const std::string saved = std::getenv("E3ADMIN_EMBEDDED_ONLY");
    ::unsetenv("E3ADMIN_EMBEDDED_ONLY");
    // A second data set on the same file, opened while the variable is unset so that the localhost
    // try is allowed.
    TLocalDataSet other;
    other.DatabaseName = tdb.Path();
    db.Disconnect();
    const bool connected = other.Connect();
    ::setenv("E3ADMIN_EMBEDDED_ONLY", saved.c_str(), 1);
    // A single try means localhost answered, so the two-step path cannot be observed on this
    // machine.
    if (other.LastConnectTries().size() == 1) GTEST_SKIP() << "a Firebird server runs here";
    ASSERT_EQ(other.LastConnectTries().size(), 2u);
    EXPECT_EQ(other.LastConnectTries()[0], "localhost:" + tdb.Path());
    EXPECT_EQ(other.LastConnectTries()[1], tdb.Path());
    EXPECT_TRUE(connected);
    EXPECT_TRUE(other.Connected());
}

// Under the suites' embedded-only rule, both tries go to the bare path. A missing file makes
// Connect answer false instead of throwing, and ConnectedOnce stays false.
TEST(ConnectionFailTest, MissingDatabaseAnswersFalseAfterTwoTries) {
    std::string dir = d3test::MakeTempDir("missing");
    TLocalDataSet db;
    db.DatabaseName = dir + "/none.fdb";
    EXPECT_FALSE(db.Connect());
    EXPECT_FALSE(db.ConnectedOnce);
    ASSERT_EQ(db.LastConnectTries().size(), 2u);
    EXPECT_EQ(db.LastConnectTries()[0], db.DatabaseName);
    EXPECT_EQ(db.LastConnectTries()[1], db.DatabaseName);
    d3test::RemoveTree(dir);
}

// Connect after Disconnect reports success without opening anything: Connected stays false until a
// query needs the connection.
TEST_F(ConnectionTest, ConnectAfterDisconnectAnswersTrueAndStaysClosed) {
    db.Disconnect();
    EXPECT_FALSE(db.Connected());
    EXPECT_TRUE(db.Connect());
    EXPECT_FALSE(db.Connected());
    // A query opens the closed connection again.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EUSERS"), 9);
    EXPECT_TRUE(db.Connected());
}

// A query on a closed connection opens whatever DatabaseName holds at that moment. The row written
// to the first database is therefore absent from the second (0) and present again after switching
// back (1).
TEST_F(ConnectionTest, AQueryAfterANameChangeOnAClosedConnectionOpensTheNewDatabase) {
    std::string other = tdb.MakeAnother("demo.fdb");
    ASSERT_TRUE(
        db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (1, 'only in the first')"));
    db.Disconnect();
    db.DatabaseName = other;  // a database switch while closed
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 0);
    // The connection is closed again first, so the next query reopens under the restored name.
    db.Disconnect();
    db.DatabaseName = tdb.Path();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 1);
}

// With ConnectedOnce cleared, Connect runs on a connection a query already opened. The equal
// counts before and after show that the connection is kept, not torn down.
TEST_F(ConnectionTest, ConnectOnAConnectionThatAQueryOpenedKeepsItUsable) {
    db.Disconnect();
    db.ConnectedOnce = false;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EUSERS"), 9);  // the query opens the connection
    EXPECT_TRUE(db.Connect());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EUSERS"), 9);
    ASSERT_TRUE(
        db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (1, 'only in the first')"));
    // Open on the first database while the name moves to another one: Connect goes there.
    std::string other = tdb.MakeAnother("other.fdb");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 1);
    // ConnectedOnce is cleared again and the name moved while the connection is open. Connect then
    // goes to the other database, which has 0 rows and accepts writes.
    db.ConnectedOnce = false;
    db.DatabaseName = other;
    EXPECT_TRUE(db.Connect());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 0);
    EXPECT_TRUE(db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (2, 'second')"));
}

// Default carries read and Edit does not. NewQuery binds a query to Default outside a transaction
// and to Edit inside one.
TEST_F(ConnectionTest, TransactionsCarryTheirParametersAndQueriesBindByTheRule) {
    EXPECT_EQ(db.DefaultTransaction().Name(), "Default");
    EXPECT_EQ(db.DefaultTransaction().ParameterNames(),
              (std::vector<std::string>{"read_committed", "rec_version", "nowait", "read"}));
    EXPECT_EQ(db.EditTransaction().ParameterNames(),
              (std::vector<std::string>{"read_committed", "rec_version", "nowait"}));
    auto q = db.NewQuery();
    EXPECT_EQ(q->Transaction(), &db.DefaultTransaction());
    db.StartTransaction();
    EXPECT_TRUE(db.InTransaction());
    auto q2 = db.NewQuery();
    EXPECT_EQ(q2->Transaction(), &db.EditTransaction());
    // A write inside the Edit transaction is seen by a query bound to it...
    auto ins = db.NewQuery();
    ins->SetSQLText("INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (:ID, :N)");
    // The lookup finds :ID although it is asked for as id, so parameter names match regardless of
    // case.
    ins->ParamByName("id").SetValue(1);
    ins->ParamByName("N").SetValue("Zoë");
    ins->ExecSQL();
    EXPECT_EQ(ins->RowsAffected(), 1);
    // The count sees the uncommitted row, so it reads within the Edit transaction.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 1);
    db.Rollback();
    // ...and gone after the rollback; the old query goes back to Default when it reopens.
    q->SetSQLText("SELECT COUNT(*) FROM CONTACT");
    // Reopening after the rollback binds q to Default again, and it sees 0 rows.
    q->Open();
    EXPECT_EQ(q->Transaction(), &db.DefaultTransaction());
    EXPECT_EQ(q->Fields(0).AsInteger(), 0);
}

// The engine keeps a page cache of 256 pages for a database it opens for the tool, whatever its
// own default, so that a scan of a large table leaves no more than that resident.
TEST_F(ConnectionTest, TheEmbeddedEngineKeepsASmallPageCache) {
    std::unique_ptr<TLocalQuery> q = db.NewQuery();
    q->SetSQLText("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE");
    q->Open();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Fields(0).AsInteger(), 256);
    q->Close();
}

// Default carries read, so a write through it throws EDatabase; ExecSQL below answers with a bool
// instead.
TEST_F(ConnectionTest, DefaultTransactionIsReadOnly) {
    auto q = db.NewQuery();
    q->SetSQLText("INSERT INTO CONTACT (ID_CONTACT) VALUES (5)");
    EXPECT_THROW(q->ExecSQL(), EDatabase);
}

TEST_F(ConnectionTest, ExecSqlCommitsOnItsOwnAndLeavesACallersTransactionAlone) {
    // Outside a transaction, ExecSQL commits its own statement and leaves no transaction open.
    EXPECT_TRUE(db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT) VALUES (1)"));
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 1);

    db.StartTransaction();
    EXPECT_TRUE(db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT) VALUES (2)"));
    // The duplicate key answers false but leaves the caller's transaction open with row 2 in it.
    // The rollback therefore undoes only row 2, leaving 1.
    EXPECT_FALSE(db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT) VALUES (2)"));  // duplicate key
    EXPECT_TRUE(db.InTransaction());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 2);
    db.Rollback();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 1);

    // A failing statement outside a transaction also leaves none open.
    EXPECT_FALSE(db.ExecSQL("INSERT INTO NOSUCHTABLE VALUES (1)"));
    EXPECT_FALSE(db.InTransaction());
    // Parameters can be given as a list of name and value pairs.
    EXPECT_TRUE(db.ExecSQL("DELETE FROM CONTACT WHERE ID_CONTACT = :ID", {{"ID", 1}}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 0);
}

// A failed statement says in the log why it failed and which it was, never a parameter's value.
TEST_F(ConnectionTest, FailedStatementSaysWhyInTheLog) {
    testsupport::TempDir logDir("d3log");
    testsupport::LogCapture log(logDir);
    EXPECT_TRUE(db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (:ID, :N)",
                           {{"ID", 1}, {"N", "first"}}));
    // ID 1 again, so the primary key rejects it. The text bound to N must not reach the log.
    EXPECT_FALSE(db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (:ID, :N)",
                            {{"ID", 1}, {"N", "s3cret value"}}));
    EXPECT_FALSE(db.ExecSQL("INSERT INTO NOSUCHTABLE VALUES (1)"));
    const std::string text = log.Text();
    EXPECT_NE(text.find("TLocalDataSet.ExecSQL"), std::string::npos) << text;
    // The statement is logged as written, with :ID and :N, which keeps bound values out of the
    // text.
    EXPECT_NE(text.find("Statement: INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (:ID, :N)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("PRIMARY"), std::string::npos) << text;  // the server's reason
    EXPECT_NE(text.find("NOSUCHTABLE"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret value"), std::string::npos) << text;
}

// Each call steps the value by one. An unknown generator, or a name carrying more SQL, answers -1
// instead of throwing.
TEST_F(ConnectionTest, GeneratorsAnswerNextValueOrMinusOne) {
    int a = db.NextGeneratorValue("Forms");
    EXPECT_GT(a, 0);
    EXPECT_EQ(db.NextGeneratorValue("Forms"), a + 1);
    EXPECT_GT(db.NextGeneratorValue("PatAppl"), 0);
    EXPECT_EQ(db.NextGeneratorValue("Backup"), -1);
    EXPECT_EQ(db.NextGeneratorValue("Forms,1) FROM rdb$database; --"), -1);
}

// Both switches start off in the test database. Clearing UDISABLED and UADMIN on the UID 0 row
// turns both on, and with no UID 0 row both read off again.
TEST_F(ConnectionTest, LoginAndRightsSwitchesComeFromUidZero) {
    EXPECT_FALSE(db.LoginEnabled());
    EXPECT_FALSE(db.RightsEnabled());
    ASSERT_TRUE(db.ExecSQL("UPDATE EUSERS SET UDISABLED = 0, UADMIN = 0 WHERE UID = 0"));
    EXPECT_TRUE(db.LoginEnabled());
    EXPECT_TRUE(db.RightsEnabled());
    ASSERT_TRUE(db.ExecSQL("DELETE FROM EUSERS WHERE UID = 0"));
    EXPECT_FALSE(db.LoginEnabled());
    EXPECT_FALSE(db.RightsEnabled());
}

TEST_F(ConnectionTest, ValuesRoundTripThroughParametersAndBlobs) {
    db.StartTransaction();
    auto q = db.NewQuery();
    q->SetSQLText(
        "INSERT INTO DIRECTORY (FORMID, FILEID, FILENAME, FILEDATE, FILESIZE) VALUES (:F, 0, :N, "
        ":D, :S)");
    // The PATAPPL and FORMS rows go in through ExecSQL within the same open transaction, before q
    // runs its insert for form 7.
    ASSERT_TRUE(db.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO) VALUES (1)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO FORMS (FORMID, APPLSEQNO) VALUES (7, 1)"));
    q->ParamByName("F").SetValue(7);
    q->ParamByName("N").SetValue("名前.txt");
    // The day number plus 0.5 is noon, read back below as 12:00:00.
    q->ParamByName("D").SetValue(DateTimeValue{EncodeDateDays(2024, 2, 29) + 0.5});
    // An empty Value binds NULL, checked below with IsNull.
    q->ParamByName("S").SetValue(Value());
    q->ExecSQL();
    // 100000 bytes of i*7 modulo 256, zero bytes included, so the blob must come back byte for
    // byte, not as a C string.
    std::string blob(100000, '\0');
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(
        db.ExecSQL("INSERT INTO FAT (FORMID, FILEID, CLUSTERNO, CLUSTERDATA) VALUES (7, 0, 0, :B)",
                   {{"B", blob}}));
    // The commit makes the rows visible to r, which opens on Default outside a transaction.
    db.Commit();
    auto r = db.NewQuery();
    r->SetSQLText(
        "SELECT d.FILENAME, d.FILEDATE, d.FILESIZE, f.CLUSTERDATA FROM DIRECTORY d JOIN FAT f ON "
        "f.FORMID = d.FORMID");
    r->Open();
    ASSERT_FALSE(r->Eof());
    // The field lookup ignores case, as filename shows.
    EXPECT_EQ(r->FieldByName("filename").AsString(), "名前.txt");
    EXPECT_EQ(r->FieldByName("FILEDATE").AsString(), "29.02.2024 12:00:00");
    EXPECT_EQ(r->FieldByName("FILEDATE").DataType, FieldKind::DateTime);
    EXPECT_TRUE(r->FieldByName("FILESIZE").IsNull());
    EXPECT_EQ(r->FieldByName("CLUSTERDATA").AsString(), blob);
    EXPECT_EQ(r->FieldByName("CLUSTERDATA").DataType, FieldKind::Blob);
    // One DIRECTORY row joins one FAT row, so there is exactly one result row.
    r->Next();
    EXPECT_TRUE(r->Eof());
}

// U 60002 inherits from G1 60000, which inherits from G2 60001. Walking the parents therefore
// yields two rows.
TEST_F(ConnectionTest, FoldersProcedureWalksParentGroups) {
    ASSERT_TRUE(db.ExecSQL("INSERT INTO EUSERS (UID, UNAME, UTYPE) VALUES (60000, 'G1', 3)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO EUSERS (UID, UNAME, UTYPE) VALUES (60001, 'G2', 3)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO EUSERS (UID, UNAME, UTYPE) VALUES (60002, 'U', 4)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO UINHERIT (UID, UIDP) VALUES (60002, 60000)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO UINHERIT (UID, UIDP) VALUES (60000, 60001)"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM u_p_groups_parent(60002)"), 2);
}

}  // namespace

namespace {

// A cancel from another thread ends the call the attachment runs, here a count that waits in the
// engine for a row another transaction changed: the call fails as cancelled, and the connection
// goes on. With no call under way a cancel cancels nothing.
TEST_F(ConnectionTest, ACancelFromAnotherThreadEndsTheCallUnderWay) {
    ASSERT_TRUE(db.ExecSQL("INSERT INTO CONTACT (ID_CONTACT, CNAME) VALUES (1, 'held')"));
    // With no call under way there is nothing to cancel, so the answer is false.
    EXPECT_FALSE(db.Attachment().CancelOperation());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 1);

    // Another connection updates row 1 without committing, so a reader that waits on locks blocks
    // on that row.
    testsupport::TRowHold held(tdb.Path(), "UPDATE CONTACT SET CNAME = CNAME WHERE ID_CONTACT = 1");
    TLocalDataSet reader;
    reader.DatabaseName = tdb.Path();
    ASSERT_TRUE(reader.Connect());
    // The reader's Default switches to no_rec_version and wait, as checked next. The count then
    // waits for the lock instead of reading the last committed version or failing at once.
    reader.DefaultTransaction().WaitForWriters();
    EXPECT_EQ(reader.DefaultTransaction().ParameterNames(),
              (std::vector<std::string>{"read_committed", "no_rec_version", "wait", "read"}));
    // Cancelled again until the count is in the engine to take it.
    std::thread canceller([&] {
        while (!reader.Attachment().CancelOperation())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    try {
        testsupport::Count(reader, "SELECT COUNT(*) FROM CONTACT");
        // This line is reached only if the count returned instead of throwing.
        ADD_FAILURE() << "the count was not cancelled";
    } catch (const EDatabase& e) {
        EXPECT_TRUE(IsCancelledError(e)) << e.what();
    }
    canceller.join();
    // An EDatabase whose message merely says cancelled is not taken for a cancel, so the check
    // rests on more than the wording.
    EXPECT_FALSE(IsCancelledError(EDatabase("operation was cancelled")));
    held.LetGo();
    // Once the row is released, the same reader counts again, so the connection survived the
    // cancel.
    EXPECT_EQ(testsupport::Count(reader, "SELECT COUNT(*) FROM CONTACT"), 1);
    EXPECT_FALSE(reader.Attachment().CancelOperation());
    reader.Attachment().DisableCancel();
    reader.Disconnect();
    // After the reader disconnects, one user connection remains on the file.
    EXPECT_EQ(testsupport::UserConnections(tdb.Path()), 1);
}

// The defaults apply first, and a missing file leaves them as they are. A file that names only
// UserName changes only that, and the password keeps its default.
TEST(DatabaseSettingsTest, AccountComesFromTheStartupConfigurationWithDefaults) {
    DatabaseSettings s;
    EXPECT_EQ(s.UserName, "LRXGZK");
    EXPECT_EQ(s.Password, "quillbark");
    std::string dir = d3test::MakeTempDir("conf");
    s.LoadAccount(dir + "/missing.conf");
    EXPECT_EQ(s.UserName, "LRXGZK");
    d3test::WriteFile(dir + "/tool.conf", "[Database]\nUserName=OTHER\n");
    s.LoadAccount(dir + "/tool.conf");
    EXPECT_EQ(s.UserName, "OTHER");
    EXPECT_EQ(s.Password, "quillbark");
    d3test::RemoveTree(dir);
}

// Destroying the data set while its query is open leaves the query inactive. Reopening it then
// throws EDatabase.
TEST(OrphanQueryTest, AQueryOutlivingItsConnectionFailsCleanly) {
    d3test::TempDb tdb;
    auto db = std::make_unique<TLocalDataSet>();
    db->DatabaseName = tdb.Path();
    ASSERT_TRUE(db->Connect());
    auto q = db->NewQuery();
    q->SetSQLText("SELECT COUNT(*) FROM EUSERS");
    q->Open();
    db.reset();
    EXPECT_FALSE(q->Active());
    EXPECT_THROW(q->Open(), EDatabase);
}

}  // namespace
