// The history page: the servers with their all-servers row, the journal of one procedure or of
// all, and the CSV export of what is shown.
#include <gmock/gmock.h>

#include "BackupTestEnv.h"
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
