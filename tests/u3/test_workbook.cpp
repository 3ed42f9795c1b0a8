// Workbook cell texts: every text a cell can hold comes back as it was through a written
// workbook, and a text it cannot hold is refused by name before anything is written.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "u3TestUtil.h"
#include "u3Workbook.h"
#include "u3Zip.h"

namespace {

using namespace std::string_literals;

// Pieces that meet at the edges of what the stored form escapes: escape-looking texts, the
// characters written as escapes, the ones that are not, and characters of every UTF-8 length.
const std::vector<std::string> kPieces = {
    "_x0041", "_x0041_", "_x005F_", "_xD800_", "_xfffe", "_", "x", "0041", "A",
    "\r", "\0"s, "\x01", "\x1F", "\t", "\n", "\x7F", "\xC3\xA9", "\xE2\x82\xAC",
    "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEF\xBF\xBD", "\xF0\x90\x80\x80", " ",
};

// `count` times `c`, then `tail`.
std::string Repeated(std::size_t count, char c, const char* tail = "") {
    std::string text(count, c);
    text.append(tail);
    return text;
}

// Every text of one or two pieces, then longer texts drawn from the pieces (fixed seed).
std::vector<std::string> GeneratedTexts() {
    std::vector<std::string> texts;
    for (const std::string& a : kPieces) {
        texts.push_back(a);
        for (const std::string& b : kPieces) texts.push_back(a + b);
    }
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1), length(3, 12);
    for (int i = 0; i < 1500; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text += kPieces[piece(random)];
        texts.push_back(text);
    }
    return texts;
}

TEST(WorkbookTextTest, StoredFormReadsBackAsTheText) {
    for (const std::string& text : GeneratedTexts()) {
        ASSERT_EQ(u3::CellTextFault(text), "");
        const std::string stored = u3::EncodeCellText(text);
        EXPECT_EQ(u3::DecodeCellText(stored), text) << stored;
        // Nothing XML cannot carry is left in the stored form.
        for (const char c : stored)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') << stored;
        EXPECT_EQ(stored.find("\xEF\xBF\xBE"), std::string::npos) << stored;
        EXPECT_EQ(stored.find("\xEF\xBF\xBF"), std::string::npos) << stored;
    }
    EXPECT_EQ(u3::EncodeCellText("_x0041\r"), "_x005F_x0041_x000D_");
    EXPECT_EQ(u3::EncodeCellText("_x0041 "), "_x0041 ");  // not read as an escape: left alone
}

TEST(WorkbookTextTest, EveryTextComesBackThroughAWorkbook) {
    u3test::TempDir tmp;
    const std::string file = tmp.path() + "/texts.xlsx";
    const std::vector<std::string> texts = GeneratedTexts();
    u3::TWorkbookWriter book;
    for (std::size_t i = 0; i < texts.size(); ++i)
        book.SetCell(static_cast<int>(i / 8) + 1, static_cast<int>(i % 8) + 1, texts[i]);
    book.AutoFitColumns();
    book.SaveAs(file);
    const u3::TWorksheet sheet = u3::TWorksheet::LoadFirstSheet(file);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(sheet.Cell(static_cast<int>(i / 8) + 1, static_cast<int>(i % 8) + 1), texts[i])
            << i << ": " << u3::EncodeCellText(texts[i]);
}

TEST(WorkbookTextTest, TheLengthLimitCountsTheCharactersShown) {
    u3test::TempDir tmp;
    const std::string file = tmp.path() + "/long.xlsx";
    static_assert(u3::kMaxCellCharacters == 32767);
    std::vector<std::string> fitting;
    fitting.push_back(Repeated(32761, 'a', "\r"));
    fitting.push_back(std::string(4682, '\r'));
    fitting.push_back(std::string(32767, '\x01'));
    fitting.push_back(std::string(32767, 'b'));
    fitting.push_back(Repeated(32766, 'c', "\t"));
    fitting.emplace_back();
    for (int i = 0; i < 32767; ++i) fitting.back() += "\xC3\xA9";
    // Characters the workbook holds as escapes of its own count once each: a NUL, and a text
    // that reads as an escape (its underscore is escaped), also many of them and twice over.
    fitting.push_back(Repeated(32766, 'd') + '\0');
    fitting.push_back(Repeated(32760, 'e', "_x0041_"));
    fitting.push_back(std::string(32767, '\0'));
    fitting.emplace_back();
    for (int i = 0; i < 32767 / 7; ++i) fitting.back() += "_x005F_";
    fitting.push_back(fitting.back());
    u3::TWorkbookWriter book;
    for (std::size_t i = 0; i < fitting.size(); ++i) {
        EXPECT_EQ(u3::CellTextFault(fitting[i]), "") << i;
        book.SetCell(static_cast<int>(i) + 1, 1, fitting[i]);
    }
    book.SaveAs(file);
    const u3::TWorksheet sheet = u3::TWorksheet::LoadFirstSheet(file);
    for (std::size_t i = 0; i < fitting.size(); ++i)
        EXPECT_EQ(sheet.Cell(static_cast<int>(i) + 1, 1), fitting[i]) << i;
}

TEST(WorkbookTextTest, TextsACellCannotHoldAreRefusedByName) {
    struct Case {
        std::string Text;
        std::string Fault;
    };
    const Case cases[] = {
        {std::string(32768, 'a'), "longer than the 32,767 characters"},
        {Repeated(32766, 'a', "\r\n"), "longer than the 32,767 characters"},
        {Repeated(32767, 'a') + '\0', "longer than the 32,767 characters"},
        {Repeated(32761, 'a', "_x0041_"), "longer than the 32,767 characters"},
        {"caf\xE9", "no UTF-8"},
        {"\xC0\xAF", "no UTF-8"},          // an overlong form
        {"\xED\xA0\x80", "no UTF-8"},      // a surrogate half
        {"\xF4\x90\x80\x80", "no UTF-8"},  // beyond U+10FFFF
        {"cut \xE2\x82", "no UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 20));
        EXPECT_NE(u3::CellTextFault(c.Text).find(c.Fault), std::string::npos)
            << u3::CellTextFault(c.Text);
        u3::TWorkbookWriter book;
        try {
            book.SetCell(1, 1, c.Text);
            ADD_FAILURE() << "not refused";
        } catch (const u3::EWorkbookError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Text.substr(0, 20)), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Fault), std::string::npos) << e.what();
        }
    }
}

}  // namespace
