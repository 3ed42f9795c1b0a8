/*
 * Tests the string helpers: field splitting on a delimiter, three ReplaceAll variants,
 * dot-separated dates, numbers with a comma or a dot as decimal separator, line-break handling,
 * identifier making and small search routines. Table-driven suites feed each case to one test
 * body, and PrintTo overloads make a failing case readable in the output. Fields are counted from
 * 0 while LastPos and NextSemicolonOutsideQuotes give 1-based positions with 0 for not found.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "u3Convert.h"
#include "u3Exception.h"
#include "u3StrLib.h"
#include "u3TestUtil.h"

using namespace u3;

namespace {

// One GetField case: the text, the zero-based field number, the delimiter and the expected field.
struct FieldCase {
    const char* text;
    int n;
    const char* delimiter;
    const char* expected;
};

// Lets gtest print a failing case as its text, field number and delimiter instead of raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" n=" << c.n << " delimiter=\"" << c.delimiter << '"';
}

class GetFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(GetFieldTest, Field) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(GetField(c.text, c.n, c.delimiter), c.expected)
        << "text=" << c.text << " n=" << c.n << " delimiter=" << c.delimiter;
}

// A trailing delimiter leaves an empty last field, a number past the end or below 0 gives "", and
// an empty delimiter gives ""; in "a|||b" the first "||" starts at the first bar, so field 1 is
// "|b".
INSTANTIATE_TEST_SUITE_P(
    Table, GetFieldTest,
    ::testing::Values(FieldCase{"one<|>two<|>", 0, "<|>", "one"},
                      FieldCase{"one<|>two<|>", 1, "<|>", "two"},
                      FieldCase{"one<|>two<|>", 2, "<|>", ""},
                      FieldCase{"one<|>two<|>", 3, "<|>", ""},
                      FieldCase{"plain", 0, "<|>", "plain"}, FieldCase{"", 0, "<|>", ""},
                      FieldCase{"a<|>b", -1, "<|>", ""},
                      // A "<" right before the delimiter does not hide it.
                      FieldCase{"a<<|>b", 0, "<|>", "a<"}, FieldCase{"a<<|>b", 1, "<|>", "b"},
                      // A text ending with the start of a delimiter keeps its last field.
                      FieldCase{"word<|", 0, "<|>", "word<|"},
                      FieldCase{"x<|>word<", 1, "<|>", "word<"}, FieldCase{"<|><|>", 1, "<|>", ""},
                      FieldCase{"1.2.2009", 2, ".", "2009"}, FieldCase{"a||b||c", 2, "||", "c"},
                      FieldCase{"a|||b", 1, "||", "|b"}, FieldCase{"abc", 0, "", ""}),
    [](const auto& info) { return std::to_string(info.index); });

// An empty text has no fields, while a trailing delimiter counts one more, empty, field:
// "one<|>two<|>" has 3.
TEST(StrLib, GetFieldCount) {
    EXPECT_EQ(GetFieldCount("", "<|>"), 0);
    EXPECT_EQ(GetFieldCount("one<|>two<|>", "<|>"), 3);
    EXPECT_EQ(GetFieldCount("word<|", "<|>"), 1);
    EXPECT_EQ(GetFieldCount("a<<|>b", "<|>"), 2);
    EXPECT_EQ(GetFieldCount("abc", "."), 1);
}

// The default comes back only for an empty text or a field number past the last field; a negative
// number or a field that exists but is empty gives "".
TEST(StrLib, GetPipeField) {
    EXPECT_EQ(GetPipeField("a<|>b", 2, "dflt"), "dflt");
    EXPECT_EQ(GetPipeField("a<|>b", 1, "dflt"), "b");
    EXPECT_EQ(GetPipeField("", 0, "dflt"), "dflt");
    EXPECT_EQ(GetPipeField("a<|>b", -1, "dflt"), "");
    EXPECT_EQ(GetPipeField("a<|>", 1, "dflt"), "");
}

struct ReplaceCase {
    const char* text;
    const char* oldText;
    const char* newText;
    const char* expected;
};

// Shows CR and LF as visible escapes so the printed cases stay on one line.
std::string Escaped(const char* s) {
    std::string r;
    for (; *s; ++s) {
        if (*s == '\r')
            r += "\\r";
        else if (*s == '\n')
            r += "\\n";
        else
            r += *s;
    }
    return r;
}

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << '"' << Escaped(c.text) << "\" \"" << c.oldText << "\" -> \"" << Escaped(c.newText)
        << '"';
}

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

// The three variants must give the same result for every case.
TEST_P(ReplaceAllTest, AllThreeAgree) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText), c.expected);
    EXPECT_EQ(ReplaceAllFast(c.text, c.oldText, c.newText), c.expected);
    EXPECT_EQ(ReplaceAllGrow(c.text, c.oldText, c.newText), c.expected);
}

// Matches are taken left to right without overlap and are case-sensitive, so "aaa" gives "ba";
// inserted text is not searched again, and an empty search text leaves the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"aaa", "aa", "b", "ba"},
                      ReplaceCase{"a||b||", "||", "\r\n", "a\r\nb\r\n"},
                      ReplaceCase{"abc", "", "x", "abc"}, ReplaceCase{"", "a", "b", ""},
                      ReplaceCase{"AbA", "a", "x", "AbA"}, ReplaceCase{"xyxy", "xy", "ab", "abab"},
                      ReplaceCase{"aaaa", "aa", "aa", "aaaa"}, ReplaceCase{"a.b.c", ".", "", "abc"},
                      ReplaceCase{"ab", "ab", "abab", "abab"}),
    [](const auto& info) { return std::to_string(info.index); });

// Dates are day.month.year with one or two digit parts; the date value 0 prints as the epoch day,
// and an impossible day, blank text or non-digits give 0 while a real leap day is accepted.
TEST(StrLib, DotDates) {
    EXPECT_EQ(DateToDotText(EncodeDate(2009, 3, 5)), "05.03.2009");
    EXPECT_EQ(DateToDotText(0), "30.12.1899");
    EXPECT_EQ(DotTextToDate("05.03.2009"), EncodeDate(2009, 3, 5));
    EXPECT_EQ(DotTextToDate("5.3.2009"), EncodeDate(2009, 3, 5));
    EXPECT_EQ(DotTextToDate("31.02.2009"), 0);
    EXPECT_EQ(DotTextToDate("   "), 0);
    EXPECT_EQ(DotTextToDate("xx.03.2009"), 0);
    EXPECT_EQ(DotTextToDate("29.02.2008"), EncodeDate(2008, 2, 29));
}

// A comma is read as the decimal point and empty text as 0, but a text with both separators
// raises; output uses at most 15 significant digits and switches to an E exponent for very large
// or very small values.
TEST(StrLib, Numbers) {
    EXPECT_EQ(NormalizeDecimal("1,5"), "1.5");
    EXPECT_DOUBLE_EQ(TextToFloat("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(TextToFloat("-2.25"), -2.25);
    EXPECT_DOUBLE_EQ(TextToFloat(""), 0.0);
    EXPECT_THROW(TextToFloat("abc"), EConvertError);
    EXPECT_THROW(TextToFloat("1,234.5"), EConvertError);
    EXPECT_EQ(FloatToDotText(1.5), "1.5");
    EXPECT_EQ(FloatToDotText(100), "100");
    EXPECT_EQ(FloatToDotText(0.1), "0.1");
    EXPECT_EQ(FloatToDotText(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(FloatToDotText(1e20), "1E20");
    EXPECT_EQ(FloatToDotText(-0.00001), "-1E-5");
}

TEST(StrLib, SmallRoutines) {
    // LastPos gives the 1-based start of the last match, here 4 for the second "ab".
    EXPECT_EQ(LastPos("ab", "abcab"), 4u);
    EXPECT_EQ(LastPos("x", "abc"), 0u);
    // The search looks only at matches that start at or before the given position: from 3 it finds
    // the one at 1, from 0 it finds none.
    EXPECT_EQ(LastPosEx("ab", "abcab", 3), 1u);
    EXPECT_EQ(LastPosEx("ab", "abcab", 4), 4u);
    EXPECT_EQ(LastPosEx("ab", "abcab", 0), 0u);
    // With true the comparison is case-sensitive, so "B" is not found; IndexOfChar answers from 0.
    EXPECT_EQ(IndexOfStr("B", {"a", "b"}, true), -1);
    EXPECT_EQ(IndexOfStr("B", {"a", "b"}, false), 1);
    EXPECT_EQ(IndexOfChar('c', "abc"), 2);
    EXPECT_EQ(IndexOfChar('z', "abc"), -1);
    EXPECT_EQ(TrimSpaces("  a   b  c "), "a b c");
    EXPECT_EQ(SpacesToUnderscores("two words"), "two_words");
    EXPECT_EQ(SpacesToUnderscores("word"), "_word");
    EXPECT_EQ(BoolToText(true), "true");
    EXPECT_EQ(VariantToText(false), "false");
    EXPECT_EQ(VariantToText(std::int64_t{5000000000}), "5000000000");
    EXPECT_EQ(VariantToText(std::variant<std::monostate, bool, std::string>(true)), "true");
    std::string lb = "a\nb\r\nc\n";
    ExpandLineBreaks(lb);
    EXPECT_EQ(lb, "a\r\nb\r\nc\r\n");
    // Every line of CrLfLines output ends in CRLF, a lone CR or LF included, and empty text stays
    // empty.
    for (const auto& [in, out] :
         std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                          {"a", "a\r\n"},
                                                          {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
                                                          {"\n\r\n\r", "\r\n\r\n\r\n"},
                                                          {"x\n\ny\r\n", "x\r\n\r\ny\r\n"}})
        EXPECT_EQ(CrLfLines(in), out) << in;
    using Lines = std::vector<std::string>;
    // A break at the very end adds no empty line, while "\n\r" holds two empty lines.
    for (const auto& [in, out] :
         std::vector<std::pair<std::string, Lines>>{{"", {}},
                                                    {"a", {"a"}},
                                                    {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
                                                    {"a\n\nb\r\n", {"a", "", "b"}},
                                                    {"\n\r", {"", ""}}})
        EXPECT_EQ(SplitLines(in), out) << in;
    for (const auto& [in, out] : std::vector<std::pair<std::string, Lines>>{
             {"", {}},
             {"a", {"a"}},
             {"a\r\nb\rc\nd", {"a\r\n", "b\r", "c\n", "d"}},
             {"\r\r\n\n\r", {"\r", "\r\n", "\n", "\r"}}})
        EXPECT_EQ(SplitLinesKeepingEnds(in), out) << in;
    EXPECT_EQ(ToIdentifier("a b-c9"), "a_b_c9");
    EXPECT_EQ(ExtractNamePart("C:\\dir/x\\file.txt"), "file.txt");
    EXPECT_EQ(ExtractPathPart("C:\\dir\\file.txt"), "C:\\dir\\");
    EXPECT_EQ(ExtractPathPart("file"), "");
    EXPECT_EQ(TextBetween("<a>", "</a>", "x<a>in</a>y"), "in");
    EXPECT_EQ(TextBetween("<a>", "</a>", "</a>x<a>tail"), "tail");
    EXPECT_EQ(TextBetween("<a>", "</b>", "x<a>in</a>y"), "");
    // The result is 1-based: the semicolon at index 1 gives 2, and a semicolon inside single
    // quotes is skipped.
    EXPECT_EQ(NextSemicolonOutsideQuotes("a;b", 0), 2u);
    EXPECT_EQ(NextSemicolonOutsideQuotes("'a;b';c", 0), 6u);
    EXPECT_EQ(NextSemicolonOutsideQuotes("a;b;c", 2), 4u);
    EXPECT_EQ(NextSemicolonOutsideQuotes("abc", 0), 0u);
}

// Names that clash once turned into identifiers get numbered suffixes starting at _001.
TEST(StrLib, MakeUniqueIdentifiers) {
    TStringList l;
    l.Add("a b");
    l.Add("a-b");
    l.Add("c");
    MakeUniqueIdentifiers(l);
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"a_b", "a_b_001", "c"}));

    // A later line that already has the form (in another case) keeps it; earlier ones move aside.
    TStringList m;
    m.Add("a b");
    m.Add("a-b");
    m.Add("A_B");
    MakeUniqueIdentifiers(m);
    EXPECT_EQ(m.ToVector(), (std::vector<std::string>{"a_b_001", "a_b_002", "A_B"}));
}

// Reading stops at the first line break, keeps at most 4096 characters, and a missing file gives
// "".
TEST(StrLib, ReadFirstLine) {
    u3test::TempDir dir;
    u3test::WriteFile(dir / "f.txt", "first\r\nsecond\n");
    EXPECT_EQ(ReadFirstLine(dir / "f.txt"), "first");
    u3test::WriteFile(dir / "long.txt", std::string(5000, 'x'));
    EXPECT_EQ(ReadFirstLine(dir / "long.txt").size(), 4096u);
    EXPECT_EQ(ReadFirstLine(dir / "missing.txt"), "");
}

}  // namespace
