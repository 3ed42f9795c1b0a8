// The history page: the servers with their all-servers row, the journal of one procedure or of
// all, and the CSV export of what is shown.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "BackupTestEnv.h"
#include "LogCapture.h"
#include "RowHold.h"
#include "g3Paths.h"

using namespace bktest;

namespace {

// Splits CSV text (";" separated, quoted fields with doubled quotes, CR LF row ends) into rows.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    rows.pop_back();
    return rows;
}

}  // namespace

TEST_F(BackupPagesTest, HistoryPageListsAndExportsTheJournal) {
    const auto alpha = AddServer("Alpha");
    u3::WriteIniString(alpha.Ini, "General", "Application Name", "Alpha/One");
    u3::WriteIniString(alpha.Ini, "General", "Localize", "3");
    u3::WriteIniString(alpha.Ini, "General", "FormType", "1");
    auto& fake = Pages();
    Exec(
        Production,
        {"INSERT INTO EUSERS (UID, UNAME, UFIRSTNAME, ULASTNAME) VALUES (60001, 'a', 'Ann', 'Lee')",
         "INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, UID, JNDATE, JNTYPE, JNDESCRIPTION) "
         "VALUES (1, 301, 60001, '12.12.2026 10:11:12', 0, 'head' || ASCII_CHAR(13) || "
         "ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10) || 'a;b \"c\"' || ASCII_CHAR(13) "
         "|| ASCII_CHAR(10) || 'second' || ASCII_CHAR(10) || 'half')",
         "INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, UID, JNDATE, JNTYPE, JNDESCRIPTION) "
         "VALUES (2, 502, 99999, '13.12.2026 08:00:00', 1, 'plain')"});
    ASSERT_TRUE(Database->Connect());
    fake.Raise("FormHistory_Init");
    EXPECT_EQ(fake.Properties["spbHistoryExport.Glyph"], "export");
    fake.Raise("DLS_HistoryDataList_OnInitGrid", {{"Table", "sdgHistoryList"}});

    // The refresh lists the server and the all-servers row, then shows the selected row.
    fake.Raise("FormUserHistory_spbHistoryRefresh_OnClick", {{"sdgHistoryServicesList._Row", "0"}});
    ASSERT_EQ(HistoryServers->Count(), 2);
    EXPECT_EQ(HistoryServers->Server(1)->ApplicationName, "all Plugins");
    EXPECT_EQ(HistoryServers->Server(1)->FormCode(), -1);
    fake.Raise("FormUserHistory_sdgHistoryServicesList_OnDLClick",
               {{"sdgHistoryServicesList._Row", "0"}});
    ASSERT_EQ(Journal->Count(), 1);
    // A journal shorter than the first rows read is counted with them: the grid never waits.
    EXPECT_FALSE(Journal->CountPending());
    EXPECT_EQ(fake.Properties.count("HistoryDataList.RowCountPending"), 0u);
    // First and last name joined by one blank, on screen and in the file.
    EXPECT_EQ(Journal->Item(0)->UserName, "Ann Lee");
    EXPECT_EQ(Journal->Item(0)->Operation, "Logged in");
    EXPECT_EQ(fake.Properties["sdgHistoryList._RowCount"], "1");

    // The export of a server row: its name made a plain file name, in the data folder.
    std::filesystem::create_directories(Root + "/data");
    fake.Raise("FormUserHistory_spbHistoryExport_OnClick", {{"sdgHistoryServicesList._Row", "0"}});
    // The message names the file written.
    EXPECT_EQ(LastMessage(), "Export complete: " + g3::GetDataDir() + "Alpha_One.csv");
    const auto rows = ReadCsv(testsupport::ReadAll(Root + "/data/Alpha_One.csv"));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_EQ(rows[0][0], "12.12.2026 10:11:12");
    EXPECT_EQ(rows[0][1], "Ann Lee");
    EXPECT_EQ(rows[0][2], "Logged in");
    EXPECT_EQ(rows[0][3], "a;b \"c\" second\nhalf");

    // All servers: every row, the unknown user empty, an ordinary row written as it stands.
    fake.Raise("FormUserHistory_sdgHistoryServicesList_OnDLClick",
               {{"sdgHistoryServicesList._Row", "1"}});
    ASSERT_EQ(Journal->Count(), 2);
    fake.Raise("FormUserHistory_spbHistoryExport_OnClick", {{"sdgHistoryServicesList._Row", "1"}});
    // A one-line description ends its line without a blank.
    EXPECT_THAT(testsupport::ReadAll(Root + "/data/all plugins.csv"),
                ::testing::HasSubstr("13.12.2026 08:00:00;;Logged out;plain\r\n"));
    // Rows outside the list do nothing; a missing folder fails the export.
    const std::size_t shown = fake.Messages.size();
    fake.Raise("FormUserHistory_spbHistoryExport_OnClick", {{"sdgHistoryServicesList._Row", "-1"}});
    EXPECT_EQ(fake.Messages.size(), shown);
    std::filesystem::remove_all(Root + "/data");
    fake.Raise("FormUserHistory_spbHistoryExport_OnClick", {{"sdgHistoryServicesList._Row", "1"}});
    EXPECT_EQ(LastMessage(), "Export failed: " + g3::GetDataDir() + "all plugins.csv");
}

// A journal text that a spreadsheet would run as a formula is exported as text.
TEST(HistoryNames, CsvFieldsNeverStartAFormula) {
    const std::pair<const char*, const char*> fields[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1+2", "\"'+1+2\""},
        {"-5", "\"'-5\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tcmd", "\"'\tcmd\""},
        {"\r=1", "\"'\r=1\""},
        {"=a;b", "\"'=a;b\""},
        {"a=b", "a=b"},
        {" =x", " =x"},
        {"'quoted", "'quoted"},
        {"", ""},
    };
    for (const auto& [in, out] : fields) EXPECT_EQ(tool::CsvField(in), out) << in;
}

TEST(HistoryNames, PlainFileNamesAndCsvFields) {
    const std::pair<const char*, const char*> names[] = {{"Alpha.csv", "Alpha.csv"},
                                                         {"../x.csv", ".._x.csv"},
                                                         {"a\\b:c.csv", "a_b_c.csv"},
                                                         {"..", "_.."},
                                                         {"", "_"},
                                                         {"tab\t.csv", "tab_.csv"}};
    for (const auto& [in, out] : names) EXPECT_EQ(tool::PlainFileName(in), out) << in;
    EXPECT_EQ(tool::CsvField("plain text"), "plain text");
    EXPECT_EQ(tool::CsvField("a;b"), "\"a;b\"");
    EXPECT_EQ(tool::CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(tool::CsvField("two\nlines"), "\"two\nlines\"");
    tool::THistoryItem item("u", 7, "a\r\n\r\n\r\nb", 0);
    EXPECT_EQ(item.Description, "\r\nb");
    EXPECT_EQ(item.Operation, "7");
}

namespace {

// A journal of `rows` rows written in falling key order: the row written i-th from the end has
// the key 3i + 1, the form code 300 + i mod 3 and the description "entry <key>" after its head.
std::string JournalOf(int rows) {
    return "EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(rows) +
           "; BEGIN WHILE (I > 0) DO BEGIN I = I - 1; "
           "INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, UID, JNDATE, JNTYPE, JNDESCRIPTION) "
           "VALUES (3 * :I + 1, 300 + MOD(:I, 3), 60002, '12.12.2026 10:00:00', MOD(:I, 2), "
           "'head' || ASCII_CHAR(13) || ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10) || "
           "'entry ' || CAST(3 * :I + 1 AS INTEGER)); END END";
}

// Runs a block of procedural SQL (whose ":I" are its variables, no parameters) on its own
// connection.
void RunBlock(const std::string& path, const std::string& block) {
    d3::TLocalDataSet db;
    db.DatabaseName = path;
    ASSERT_TRUE(db.Connect());
    db.StartTransaction();
    d3::FbStatement statement(db.Attachment());
    statement.Prepare(db.EditTransaction(), block);
    statement.Execute(db.EditTransaction());
    statement.Free();
    db.Commit();
    db.Disconnect();
}

// The journal row with the key 4 (row 1 of all plug-ins, row 0 of the form code 301 in JournalOf)
// held changed: a count that waits for writers stops there, inside the engine, until let go.
std::unique_ptr<testsupport::TRowHold> HoldJournalRow(const std::string& database) {
    return std::make_unique<testsupport::TRowHold>(
        database, "UPDATE JOURNAL SET JNTYPE = JNTYPE WHERE ID_JOURNAL = 4");
}

// Asks again every few milliseconds until `done` holds; false if it never does (a bound only
// long enough to turn a hang into a failure).
bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Asks for rows past the grid's last row, as the grid does for End while the count is pending:
// the count is then taken at once.
void AskPastLastRow(g3test::TFakeClient& fake, int rows, int count = 1) {
    fake.Raise("DLS_HistoryDataList_OnGetData",
               {{"BeginRow", std::to_string(rows)}, {"Count", std::to_string(count)}, {"Col", "4"}});
}

// The rows of a page: its cells, four a row.
std::vector<std::vector<std::string>> PageRows(const std::string& page) {
    std::vector<std::vector<std::string>> rows;
    const int cells = u3::GetFieldCount(page, ">|<");
    for (int c = 0; c + 1 < cells; ++c) {
        if (c % 4 == 0) rows.emplace_back();
        rows.back().push_back(u3::GetField(page, c, ">|<"));
    }
    return rows;
}

}  // namespace

// The journal stays in the database: a refresh only counts it, and each page the grid asks for is
// read from the nearest row whose key is known (forward, or backward from the end where the
// descending indexes are there), in the order of the key; an older database without those
// indexes reads the same rows forward.
TEST_F(BackupPagesTest, HistoryPagesAreReadFromTheDatabaseInKeyOrder) {
    constexpr int kRows = 1300;
    auto& fake = Pages();
    Exec(Production, {"INSERT INTO EUSERS (UID, UNAME, UFIRSTNAME, ULASTNAME) VALUES (60002, "
                      "'ada', 'Ada', 'Admin')"});
    RunBlock(Production, JournalOf(kRows));
    ASSERT_TRUE(Database->Connect());
    fake.Raise("FormHistory_Init");
    fake.Raise("DLS_HistoryDataList_OnInitGrid", {{"Table", "sdgHistoryList"}});
    struct TPage {
        int First, Count;
    };
    // In this order on one list: the start, the next page, a jump to the middle, back up a page,
    // the end, a page up from it, a jump before a known key, the start again.
    const TPage pages[] = {{0, 40},   {40, 40},  {700, 30}, {675, 25},
                           {430, 30}, {1270, 30}, {1250, 20}, {300, 10}, {0, 5}};
    const struct {
        int FormCode, Count, KeyStep, KeyStart;  // row r has the key KeyStep * r + KeyStart
    } filters[] = {{-1, kRows, 3, 1}, {301, kRows / 3, 9, 4}};
    for (const bool indexed : {true, false}) {
        if (!indexed)
            Exec(Production, {"DROP INDEX JOURNAL_ID_DESC", "DROP INDEX JOURNAL_LOCALIZE_DESC",
                              "DROP INDEX JOURNAL_LOCALIZE"});
        for (const auto& f : filters) {
            SCOPED_TRACE(::testing::Message() << "indexed " << indexed << " form " << f.FormCode);
            Journal->Refresh(f.FormCode);
            if (Journal->CountPending()) AskPastLastRow(fake, Journal->Count());
            ASSERT_EQ(Journal->Count(), f.Count);
            std::int64_t read = Journal->RowsRead();
            for (const TPage& p : pages) {
                if (p.First >= f.Count) continue;
                fake.Raise("DLS_HistoryDataList_OnGetData", {{"BeginRow", std::to_string(p.First)},
                                                             {"Count", std::to_string(p.Count)},
                                                             {"Col", "4"}});
                const auto rows = PageRows(fake.Properties["HistoryDataList.TempData"]);
                // The rows asked for, and at most a margin more below them.
                EXPECT_GE(rows.size(), static_cast<std::size_t>(
                                           std::min(p.Count, f.Count - p.First)));
                EXPECT_LE(rows.size(), static_cast<std::size_t>(p.Count + 128));
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const int row = p.First + static_cast<int>(i);
                    ASSERT_EQ(rows[i].size(), 4u);
                    EXPECT_EQ(rows[i][3], "entry " + std::to_string(f.KeyStep * row + f.KeyStart))
                        << "row " << row;
                }
                EXPECT_EQ(rows[0][0], "12.12.2026 10:00:00");
                EXPECT_EQ(rows[0][1], "Ada Admin");
                // Only a window about the page is read.
                EXPECT_LE(Journal->RowsRead() - read, tool::THistoryDataList::kMaxWindowRows)
                    << "page at " << p.First;
                read = Journal->RowsRead();
            }
        }
    }
}

// Rows written after a refresh join at the next one; rows gone since leave blank cells. The
// export writes the rows of the refresh, streamed from the database, in the grid's order.
TEST_F(BackupPagesTest, HistoryKeepsTheRowsOfItsRefreshAndExportsThem) {
    constexpr int kRows = 600;
    auto& fake = Pages();
    RunBlock(Production, JournalOf(kRows));
    ASSERT_TRUE(Database->Connect());
    fake.Raise("FormHistory_Init");
    fake.Raise("DLS_HistoryDataList_OnInitGrid", {{"Table", "sdgHistoryList"}});
    Journal->Refresh(302);
    ASSERT_TRUE(Journal->CountPending());
    Exec(Production, {"INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, JNTYPE, JNDESCRIPTION) "
                      "VALUES (5000, 302, 1, 'later')"});
    // The export needs no count: every row of the refresh, also while it is being counted.
    const std::string file = Root + "/journal.csv";
    ASSERT_TRUE(Journal->ExportToCsv(302, file));
    const auto lines = ReadCsv(testsupport::ReadAll(file));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRows / 3));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 4u);
        EXPECT_EQ(lines[i][3], "entry " + std::to_string(9 * i + 7)) << i;
        EXPECT_EQ(lines[i][2], i % 2 ? "Logged out" : "Logged in") << i;
    }
    AskPastLastRow(fake, Journal->Count());
    ASSERT_EQ(Journal->Count(), kRows / 3);
    EXPECT_EQ(Journal->Item(kRows / 3), nullptr);

    // The journal emptied behind the list: the rows it counted are blank, nothing breaks.
    Exec(Production, {"DELETE FROM JOURNAL WHERE ID_JOURNAL > 300"});
    fake.Raise("DLS_HistoryDataList_OnGetData",
               {{"BeginRow", "150"}, {"Count", "30"}, {"Col", "4"}});
    const auto rows = PageRows(fake.Properties["HistoryDataList.TempData"]);
    ASSERT_EQ(rows.size(), 50u);  // the 30 rows asked for and the rest of the list below them
    for (const auto& row : rows) EXPECT_EQ(row[3], " ");
    EXPECT_EQ(Journal->Item(0)->Description, "entry 7");

    // The next refresh counts what is there now.
    Journal->Refresh(302);
    EXPECT_EQ(Journal->Count(), 33);
    ASSERT_TRUE(Journal->ExportToCsv(302, file));
    EXPECT_EQ(ReadCsv(testsupport::ReadAll(file)).size(), 33u);
}

// A journal longer than the first rows read shows them before it is counted: the grid is given
// the rows read as its size and told that it waits; the count runs beside the page and comes
// with the next page the grid asks for (or the empty request it makes while it waits), without
// the rows written since the refresh. Rows past the last row have the count taken at once. The
// counts here wait in the engine, at a journal row the test holds changed, until it lets go.
TEST_F(BackupPagesTest, HistoryShowsItsFirstRowsBeforeTheJournalIsCounted) {
    constexpr int kRows = 900;
    auto& fake = Pages();
    RunBlock(Production, JournalOf(kRows));
    ASSERT_TRUE(Database->Connect());
    fake.Raise("FormHistory_Init");
    fake.Raise("DLS_HistoryDataList_OnInitGrid", {{"Table", "sdgHistoryList"}});
    constexpr int kFirst = tool::THistoryDataList::kFirstRows;
    const struct {
        int FormCode, Count, KeyStep, KeyStart;  // row r has the key KeyStep * r + KeyStart
    } filters[] = {{-1, kRows, 3, 1}, {301, kRows / 3, 9, 4}};
    // The entry shown in row `row` of a page, and what it should be.
    const auto entryAt = [&](int first, int row) {
        const auto rows = PageRows(fake.Properties["HistoryDataList.TempData"]);
        const std::size_t i = static_cast<std::size_t>(row - first);
        return i < rows.size() && rows[i].size() == 4 ? rows[i][3] : std::string("(none)");
    };
    int later = 100000;
    // The refresh as the page makes it, inside an event of the session.
    int formCode = -1;
    Client().Session.RegisterProcedure("Test_Refresh",
                                       [&](g3::TServerUser&) { Journal->Refresh(formCode); });
    const auto refresh = [&](int code) {
        formCode = code;
        fake.Raise("Test_Refresh");
    };
    Journal->CountsWaitForWriters(true);
    for (const auto& f : filters) {
        SCOPED_TRACE(::testing::Message() << "form " << f.FormCode);
        const auto entry = [&](int row) {
            return "entry " + std::to_string(f.KeyStep * row + f.KeyStart);
        };
        // The count waits while the test holds it: the first rows are the grid's size.
        auto held = HoldJournalRow(Production);
        refresh(f.FormCode);
        ASSERT_TRUE(Journal->CountPending());
        EXPECT_EQ(Journal->Count(), kFirst);
        EXPECT_EQ(fake.Properties["sdgHistoryList._RowCount"], std::to_string(kFirst));
        EXPECT_EQ(fake.Properties["HistoryDataList.RowCountPending"], "true");
        // Rows written now come after the last key of the refresh: not counted, not shown.
        Exec(Production, {"INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, JNTYPE, JNDESCRIPTION) "
                          "VALUES (" + std::to_string(++later) + ", 301, 1, 'later')"});
        // The first screen and the rows down to the last known one, all from the window read.
        const std::int64_t read = Journal->RowsRead();
        for (const int first : {0, 40, kFirst - 30}) {
            AskPastLastRow(fake, first, 30);
            for (int row = first; row < first + 30; ++row)
                ASSERT_EQ(entryAt(first, row), entry(row)) << "row " << row;
        }
        EXPECT_EQ(Journal->RowsRead(), read);
        // While it waits the grid asks for no rows past its last one: nothing changes.
        AskPastLastRow(fake, kFirst, 0);
        EXPECT_TRUE(Journal->CountPending());
        EXPECT_EQ(fake.Properties["sdgHistoryList._RowCount"], std::to_string(kFirst));
        EXPECT_EQ(fake.Properties["HistoryDataList.RowCountPending"], "true");

        // Let go, the count arrives with one of those requests.
        held->LetGo();
        for (int tries = 0; Journal->CountPending() && tries < 600'000; ++tries) {
            AskPastLastRow(fake, kFirst, 0);
            if (Journal->CountPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(Journal->CountPending());
        EXPECT_EQ(Journal->Count(), f.Count);
        EXPECT_EQ(fake.Properties["sdgHistoryList._RowCount"], std::to_string(f.Count));
        EXPECT_EQ(fake.Properties["HistoryDataList.RowCountPending"], "false");
        Exec(Production, {"DELETE FROM JOURNAL WHERE ID_JOURNAL > 90000"});
        // The last rows now, read backward from the end.
        AskPastLastRow(fake, f.Count - 20, 20);
        for (int row = f.Count - 20; row < f.Count; ++row)
            ASSERT_EQ(entryAt(f.Count - 20, row), entry(row)) << "row " << row;

        // Held again: rows past the last row (the grid's End) have the journal counted at once.
        held = HoldJournalRow(Production);
        refresh(f.FormCode);
        ASSERT_TRUE(Journal->CountPending());
        AskPastLastRow(fake, kFirst, 10);
        EXPECT_FALSE(Journal->CountPending());
        EXPECT_EQ(fake.Properties["sdgHistoryList._RowCount"], std::to_string(f.Count));
        EXPECT_EQ(fake.Properties["HistoryDataList.RowCountPending"], "false");
        for (int row = kFirst; row < kFirst + 10; ++row)
            ASSERT_EQ(entryAt(kFirst, row), entry(row)) << "row " << row;
    }
}

// A count no longer wanted is cancelled inside the engine: one held at a journal row in the
// middle of its pass ends at a refresh, and at the page's end, without the hold being let go;
// its connection is closed, the journal is as it was, and the cancel is neither shown nor
// logged.
TEST_F(BackupPagesTest, HistoryCancelsTheCountsItGivesUp) {
    testsupport::TempDir logDir;
    testsupport::LogCapture log(logDir);
    auto& fake = Pages();
    RunBlock(Production, JournalOf(900));
    ASSERT_TRUE(Database->Connect());
    fake.Raise("FormHistory_Init");
    fake.Raise("DLS_HistoryDataList_OnInitGrid", {{"Table", "sdgHistoryList"}});
    const std::string journal =
        "SELECT COUNT(*) + SUM(ID_JOURNAL) + SUM(JNTYPE) + SUM(ID_LOCALIZE) FROM JOURNAL";
    const int before = Count(Production, journal);
    const std::size_t shown = fake.Messages.size();

    auto held = HoldJournalRow(Production);
    // The page's connection and the hold's.
    const int connections = testsupport::UserConnections(Production);
    Journal->CountsWaitForWriters(true);
    // One count of the journal stands at the held row, on a connection of its own.
    const auto counting = [&] {
        return Eventually([&] {
            return testsupport::StatementsRunning(Production, "COUNT(*)") == 1 &&
                   testsupport::UserConnections(Production) == connections + 1;
        });
    };
    for (const int formCode : {-1, 301, -1}) {
        SCOPED_TRACE(::testing::Message() << "form " << formCode);
        // Each refresh cancels the count before it; that one's connection goes.
        Journal->Refresh(formCode);
        ASSERT_TRUE(Journal->CountPending());
        ASSERT_TRUE(counting());
    }
    // The page goes while its count stands at the hold.
    Journal.reset();
    EXPECT_EQ(testsupport::UserConnections(Production), connections);
    EXPECT_EQ(testsupport::StatementsRunning(Production, "COUNT(*)"), 0);
    held->LetGo();
    EXPECT_EQ(Count(Production, journal), before);
    EXPECT_EQ(fake.Messages.size(), shown);
    EXPECT_THAT(u3::LowerCase(log.Text()), ::testing::Not(::testing::HasSubstr("cancel")));
}

// A history CSV file is the installation's group's to read and nobody else's, whatever the umask
// (022 gives others' read), a new one and one written over.
TEST_F(BackupPagesTest, AHistoryCsvFileIsReadableByTheGroupOnly) {
    auto& fake = Pages();
    ASSERT_TRUE(Database->Connect());
    fake.Raise("FormHistory_Init");
    fake.Raise("DLS_HistoryDataList_OnInitGrid", {{"Table", "sdgHistoryList"}});
    Journal->Refresh(302);
    const std::string made = Root + "/made.csv", old = Root + "/old.csv";
    testsupport::WriteAll(old, "");
    ::chmod(old.c_str(), 0644);
    const mode_t mask = ::umask(022);
    const bool written = Journal->ExportToCsv(302, made) && Journal->ExportToCsv(302, old);
    ::umask(mask);
    ASSERT_TRUE(written);
    for (const std::string& file : {made, old}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << file;
    }
}
