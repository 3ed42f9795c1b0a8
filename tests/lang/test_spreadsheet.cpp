// Spreadsheet exchange of dictionaries: the workbook written, read back and merged into a session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LangTestEnv.h"
#include "g3LangDialogs.h"
#include "u3Workbook.h"
#include "u3Zip.h"

namespace {

using langtest::MakeSession;
using langtest::TFakeDialogs;
using ::testing::ElementsAre;

// Each test writes its workbooks into the temporary directory Dir.
class SpreadsheetTest : public langtest::TempDirTest {};

std::string ZipEntry(const std::string& zipFile, const std::string& name) {
    std::string out;
    // An entry is read with a size limit of 64 << 20 bytes, which is 64 MiB.
    u3::TZipReader(zipFile).Read(name, out, 64 << 20);
    return out;
}

// Each row is flattened to its words joined by "|" in column order, so {"K1", "one"} becomes
// "K1|one". This lets two sessions be compared as lists of strings.
std::vector<std::string> Rows(const g3::TItemSession& s) {
    std::vector<std::string> rows;
    for (int r = 0; r < s.RowCount(); ++r) {
        std::string line;
        for (int c = 0; c < s.ColumnCount(); ++c)
            line += (c ? "|" : "") + s.RowWord(r, *s.GetLanguages()[c]);
        rows.push_back(line);
    }
    return rows;
}

TEST_F(SpreadsheetTest, RoundTripKeepsColumnsRowsAndAccents) {
    auto s = MakeSession({"UniLang:", "English:", "Français:"}, {{"KEY1", "Create", "Créer"},
                                                                 {"KEY2", "Euro € sign", ""},
                                                                 {"KEY3", "Line", "Ligne « x »"}});
    const std::string file = Dir + "dict.xlsx";
    // Export(file, 2) and Import(file, 3) are compared below with ExportToExcel/ImportFromExcel,
    // so the same spreadsheet layout is checked on both paths.
    s->Export(file, 2);
    ASSERT_TRUE(u3::FileExists(file));

    // The header row carries the column names in bold, italic, underlined dark blue.
    const std::string styles = ZipEntry(file, "xl/styles.xml");
    EXPECT_NE(styles.find("<b/>"), std::string::npos);
    EXPECT_NE(styles.find("<i/>"), std::string::npos);
    EXPECT_NE(styles.find("<u/>"), std::string::npos);
    EXPECT_NE(styles.find("FF000080"), std::string::npos);

    const u3::TWorksheet sheet = u3::TWorksheet::LoadFirstSheet(file);
    // Four rows are one header row plus the three words. Cell indexes start at 1 for both row and
    // column.
    EXPECT_EQ(sheet.RowCount(), 4);
    EXPECT_EQ(sheet.ColumnCount(), 3);
    EXPECT_EQ(sheet.Cell(1, 3), "Français:");
    // Row 3 is KEY2, whose French text is empty, so the cell is empty.
    EXPECT_EQ(sheet.Cell(3, 3), "");

    g3::TItemSession back;
    back.Import(file, 3);
    ASSERT_EQ(back.ColumnCount(), 3);
    EXPECT_EQ(back.GetLanguages()[2]->Name, "Français:");
    EXPECT_EQ(back.GetLanguages()[2]->Caption, "Français:");
    // The tag is built as "-" + name + ":>", so "Français:" gives "-Français::>".
    EXPECT_EQ(back.GetLanguages()[2]->Tag, "-Français::>");
    EXPECT_EQ(Rows(back), Rows(*s));
    back.CheckInvariants();
}

TEST_F(SpreadsheetTest, ControlCharactersAndEscapeLikeTextsComeBackAsTheyWere) {
    using namespace std::string_literals;
    // The "s" suffix keeps "before\0after" whole; without it the string would stop at the NUL. The
    // "_x…_" texts look like the sheet's own escapes and must come back literally, not decoded.
    const std::vector<std::string> words = {
        "line one\r\nline two",  "bell\x07 and escape\x1B", "before\0after"s,
        "tab\tand\nnewline",      "_x000D_ as written",       "_x005F_x0041_",
        "__x0041__ and _x12_",    "del\x7F end",              "\r"};
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < words.size(); ++i)
        rows.push_back({"K" + std::to_string(i), words[i]});
    auto s = MakeSession({"UniLang:", "English:"}, rows);
    const std::string file = Dir + "controls.xlsx";
    s->ExportToExcel(file);
    // What a spreadsheet program reads: no raw control character in the sheet's XML.
    const std::string strings = ZipEntry(file, "xl/sharedStrings.xml");
    // A carriage return reaches the sheet's XML only as the escape "_x000D_".
    EXPECT_EQ(strings.find('\r'), std::string::npos);
    EXPECT_NE(strings.find("_x000D_"), std::string::npos);

    g3::TItemSession back;
    back.ImportFromExcel(file);
    ASSERT_EQ(back.RowCount(), static_cast<int>(words.size()));
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(back.RowWord(static_cast<int>(i), *back.GetLanguages()[1]), words[i]) << i;
}

TEST(WorksheetTest, EscapesOfSpreadsheetProgramsAreDecoded) {
    // The namespace is the standard one of spreadsheet parts.
    const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const std::string shared = "<sst" + ns +
                               "><si><t>a_x000D_b_x0009_c</t></si><si><t>_x005F_x000D_</t></si>"
                               "<si><t>_x00e9_ _xD800_ _x00G0_</t></si></sst>";
    const std::string sheet = "<worksheet" + ns +
                              R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>)"
                              R"(<c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>)"
                              R"(<c r="D1" t="inlineStr"><is><t>x_x0000_y</t></is></c>)"
                              R"(</row></sheetData></worksheet>)";
    const u3::TWorksheet ws = u3::TWorksheet::FromParts(sheet, shared);
    // "_x000D_" decodes to CR and "_x0009_" decodes to tab.
    EXPECT_EQ(ws.Cell(1, 1), "a\rb\tc");
    // "_x005F_" stands for the underscore itself, so "_x005F_x000D_" reads back as the literal
    // "_x000D_".
    EXPECT_EQ(ws.Cell(1, 2), "_x000D_");
    // "_x00e9_" becomes é in UTF-8 (C3 A9). The lone surrogate D800 and the non-hex "00G0" are
    // left as written.
    EXPECT_EQ(ws.Cell(1, 3), "\xC3\xA9 _xD800_ _x00G0_");
    // An inline string is decoded the same way, and the NUL stays inside the cell.
    EXPECT_EQ(ws.Cell(1, 4), std::string("x\0y", 3));
}

TEST_F(SpreadsheetTest, ExistingKeysFollowTheAnswer) {
    const std::string file = Dir + "in.xlsx";
    // The file holds K1 with a new text and K3, a key the session has not seen.
    MakeSession({"UniLang:", "English:"}, {{"K1", "new one"}, {"K3", "three"}})
        ->ExportToExcel(file);
    struct Case {
        g3::TLangAnswer Answer;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {g3::TLangAnswer::Yes, {"K2|two", "K1|new one", "K3|three"}},
        {g3::TLangAnswer::No, {"K1|one", "K2|two", "K1|new one", "K3|three"}},
        {g3::TLangAnswer::Cancel, {"K1|one", "K2|two", "K3|three"}},
    };
    for (const Case& c : cases) {
        // Each answer is traced by number, so a failure says which case it came from.
        SCOPED_TRACE(static_cast<int>(c.Answer));
        TFakeDialogs dialogs(c.Answer);
        auto s = MakeSession({"UniLang:", "English:"}, {{"K1", "one"}, {"K2", "two"}});
        s->ImportFromExcel(file);
        // The user is asked exactly once per import.
        ASSERT_EQ(dialogs.Questions.size(), 1u);
        EXPECT_THAT(dialogs.Questions[0], ::testing::StartsWith("Question|Press \"Yes\" if"));
        std::vector<std::string> rows = Rows(*s);
        std::vector<std::string> expected = c.Expected;
        // Both lists are sorted because the merge's row order differs from case to case.
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
        s->CheckInvariants();
    }
    // An empty session is not asked.
    TFakeDialogs dialogs(g3::TLangAnswer::Cancel);
    // A session with no rows has nothing to clash with. It takes both rows and asks no question,
    // even with the answer set to Cancel.
    g3::TItemSession empty;
    empty.ImportFromExcel(file);
    EXPECT_TRUE(dialogs.Questions.empty());
    EXPECT_EQ(empty.RowCount(), 2);
}

TEST_F(SpreadsheetTest, FilesThatAreNoWorkbookReachTheCaller) {
    u3::WriteFileText(Dir + "plain.xlsx", "just text");
    // A missing file, a file that is not a zip, and a directory must each throw.
    const std::string files[] = {Dir + "missing.xlsx", Dir + "plain.xlsx", Dir};
    for (const std::string& f : files) {
        g3::TItemSession s;
        EXPECT_THROW(s.ImportFromExcel(f), g3::ELangException) << f;
        // A failed import leaves the session without columns.
        EXPECT_EQ(s.ColumnCount(), 0);
    }
    // A workbook that cannot be saved is not raised to the caller: the user is told.
    TFakeDialogs dialogs;
    auto s = MakeSession({"UniLang:"}, {{"K"}});
    // An export to a folder that does not exist does not throw; one error naming the path goes to
    // the dialogs.
    EXPECT_NO_THROW(s->ExportToExcel(Dir + "no/such/folder/x.xlsx"));
    EXPECT_FALSE(u3::FileExists(Dir + "no/such/folder/x.xlsx"));
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_NE(dialogs.Errors[0].find("no/such/folder"), std::string::npos) << dialogs.Errors[0];
}

TEST_F(SpreadsheetTest, WordsACellCannotHoldAreLeftOutByNameAndTheRestIsWritten) {
    using namespace std::string_literals;
    TFakeDialogs dialogs;
    // 32768 characters is one more than a spreadsheet cell can hold (32767).
    const std::string tooLong(32768, 'L');
    // K1 is not valid UTF-8 and K3 is too long; both are named in the single error. K2 is an
    // unfinished escape, K4 a UTF-8 noncharacter and K5 a lone NUL; these three are written as
    // they are.
    auto s = MakeSession({"UniLang:", "English:"}, {{"K1", "caf\xE9 latin-1"},
                                                    {"K2", "_x0041\r"},
                                                    {"K3", tooLong},
                                                    {"K4", "non\xEF\xBF\xBE-character"},
                                                    {"K5", "\0"s}});
    const std::string file = Dir + "some.xlsx";
    s->ExportToExcel(file);
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    const std::string& message = dialogs.Errors[0];
    EXPECT_NE(message.find("without 2 words"), std::string::npos) << message;
    EXPECT_NE(message.find("\"caf\\xE9 latin-1\" (it is no UTF-8 text)"), std::string::npos)
        << message;
    // A word too long to quote is cut to its first 60 characters, followed by "...".
    EXPECT_NE(message.find("\"" + std::string(60, 'L') + "...\" (it is longer"),
              std::string::npos)
        << message;

    g3::TItemSession back;
    back.ImportFromExcel(file);
    // Rows whose words were left out are still written, with an empty cell.
    EXPECT_THAT(Rows(back), ElementsAre("K1|", "K2|_x0041\r", "K3|",
                                        "K4|non\xEF\xBF\xBE-character", "K5|\0"s));
}

TEST_F(SpreadsheetTest, TextExchangeErrorsGoToTheErrorBox) {
    TFakeDialogs dialogs(g3::TLangAnswer::Cancel);
    g3::TItemSession s;
    // ImportFromText reports failure by returning false and shows the file's name in the error
    // box, instead of throwing.
    EXPECT_FALSE(s.ImportFromText(Dir + "missing.txt"));
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_NE(dialogs.Errors[0].find("missing.txt"), std::string::npos);
}

TEST(WorksheetTest, ReadsEveryKindOfCell) {
    // The second string item is rich text with two runs, which read as "ri" + "ch". Its phonetic
    // part (rPh) is skipped.
    const std::string shared =
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<si><t>plain</t></si><si><r><t>ri</t></r><r><rPr><b/></rPr><t>ch</t></r>)"
        R"(<rPh><t>skip</t></rPh></si></sst>)";
    const std::string sheet =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<sheetData><row r="2"><c r="B2" t="s"><v>0</v></c><c t="s"><v>1</v></c>)"
        R"(<c r="E2" t="inlineStr"><is><t>inline &amp; more</t></is></c></row>)"
        R"(<row><c r="B3"><v>42</v></c><c r="C3" t="b"><v>1</v></c><c r="D3" t="s"><v>9</v></c>)"
        R"(<c r="D3x"><v>bad</v></c><c r="F3" t="str"><v>formula</v></c><c r="G3"/></row>)"
        R"(</sheetData></worksheet>)";
    const u3::TWorksheet ws = u3::TWorksheet::FromParts(sheet, shared);
    EXPECT_EQ(ws.Cell(2, 2), "plain");
    EXPECT_EQ(ws.Cell(2, 3), "rich");
    EXPECT_EQ(ws.Cell(2, 5), "inline & more");
    EXPECT_EQ(ws.Cell(3, 2), "42");
    EXPECT_EQ(ws.Cell(3, 3), "TRUE");
    // Shared index 9 is beyond the two strings, so the cell reads empty instead of throwing.
    EXPECT_EQ(ws.Cell(3, 4), "");  // shared index out of range
    EXPECT_EQ(ws.Cell(3, 6), "formula");
    EXPECT_EQ(ws.FirstRow(), 2);
    EXPECT_EQ(ws.FirstColumn(), 2);
    EXPECT_EQ(ws.RowCount(), 2);
    // Columns B to F give 5. The empty cell G3 does not widen the range, and neither does the
    // malformed "D3x".
    EXPECT_EQ(ws.ColumnCount(), 5);
    // Text that is not XML throws, while a worksheet without sheetData is simply empty.
    EXPECT_THROW(u3::TWorksheet::FromParts("<not xml", ""), u3::EWorkbookError);
    EXPECT_EQ(u3::TWorksheet::FromParts("<worksheet/>", "").RowCount(), 0);
}

TEST_F(SpreadsheetTest, PartsWithADocumentTypeAreRefused) {
    // Five levels of ten entities: each reading of the cell would give 300 kB of text.
    std::string entities = R"(<!ENTITY a0 "lol">)";
    for (int i = 1; i <= 5; ++i) {
        entities += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) entities += "&a" + std::to_string(i - 1) + ";";
        entities += "\">";
    }
    const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [" + entities +
                             "]><worksheet" + ns +
                             R"(><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&a5;</t>)"
                             R"(</is></c></row></sheetData></worksheet>)";
    const std::string external =
        R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY x SYSTEM "file:///etc/passwd">]><sst)" +
        ns + "><si><t>&x;</t></si></sst>";
    const std::string plainSheet = "<worksheet" + ns +
                                   R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>)"
                                   R"(</row></sheetData></worksheet>)";
    // Each part with a document type declaration is refused before any entity is expanded. The
    // same holds when the entities sit in the shared strings or the DOCTYPE declares nothing.
    EXPECT_THROW(u3::TWorksheet::FromParts(bomb, ""), u3::EWorkbookError);
    EXPECT_THROW(u3::TWorksheet::FromParts(plainSheet, external), u3::EWorkbookError);
    EXPECT_THROW(u3::TWorksheet::FromParts("<!DOCTYPE worksheet><worksheet/>", ""),
                 u3::EWorkbookError);
    // The same inside a workbook file.
    {
        // The sheet part is wrapped in a minimal workbook, so the refusal is also checked when the
        // sheet is read from a file.
        u3::TZipWriter zip(Dir + "bomb.xlsx");
        zip.AddData("xl/workbook.xml",
                    "<workbook" + ns + "><sheets><sheet name=\"S\"/></sheets></workbook>");
        zip.AddData("xl/worksheets/sheet1.xml", bomb);
        zip.Close();
    }
    try {
        u3::TWorksheet::LoadFirstSheet(Dir + "bomb.xlsx");
        ADD_FAILURE() << "the part was read";
    } catch (const u3::EWorkbookError& e) {
        // The error says the part was refused for its document type.
        EXPECT_NE(std::string(e.what()).find("document type"), std::string::npos) << e.what();
    }
}

TEST(WorksheetTest, CellReferences) {
    struct Case {
        const char* Text;
        bool Ok;
        int Row, Column;
    };
    // Columns count in base 26 with A = 1, so AA = 27 and XFD = 24·676 + 6·26 + 4 = 16384. That is
    // the last column, and 1048576 is the last row; one past either is refused. Lower-case
    // letters, row 0, letters after digits, missing digits and too many letters are refused as
    // well.
    const Case cases[] = {{"A1", true, 1, 1},     {"Z9", true, 9, 26},
                          {"AA10", true, 10, 27}, {"XFD1048576", true, 1048576, 16384},
                          {"XFE1", false, 0, 0},  {"A1048577", false, 0, 0},
                          {"A0", false, 0, 0},    {"1A", false, 0, 0},
                          {"a1", false, 0, 0},    {"", false, 0, 0},
                          {"A", false, 0, 0},     {"AAAAAAAAAAAAAAA1", false, 0, 0}};
    for (const Case& c : cases) {
        // row and column are checked only when parsing succeeds.
        int row = 0, column = 0;
        EXPECT_EQ(u3::ParseCellReference(c.Text, row, column), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(row, c.Row) << c.Text;
            EXPECT_EQ(column, c.Column) << c.Text;
        }
    }
}

}  // namespace
