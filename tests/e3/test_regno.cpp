// Registration-number checks: every kind with a valid number, a wrong check character and a
// wrong length; the e-mail rules; the check-digit helpers.
#include <gtest/gtest.h>

#include "e3RegNo.h"

namespace e3 {
namespace {

struct TRegNoCase {
    TRegNoMode Mode;
    const char* Text;
    bool Valid;
};

class RegNoTable : public ::testing::TestWithParam<TRegNoCase> {};

// The failure message names the kind through RegNoModeName and adds the text, so a failing row of
// the table can be told from the others.
TEST_P(RegNoTable, Validates) {
    const TRegNoCase& c = GetParam();
    EXPECT_EQ(ValidateRegNo(c.Text, c.Mode), c.Valid) << RegNoModeName(c.Mode) << " " << c.Text;
}

// Each kind gets one valid number, then rows that change a single thing: the check character, the
// case of a letter, the length or the separator. rnmCDS takes a plain positive integer ("42") as
// well as a number with a check part, but rejects 0 and negatives. Lower-case check letters fail
// for rnmESAN and rnmESDNI. An empty text passes for rnmEMAIL but fails for rnmOther.
const TRegNoCase kRegNoCases[] = {
    {rnmNone, "7992739871.3", true},
    {rnmNone, "7992739871.4", false},
    {rnmNone, ".3", false},
    {rnmNone, "7992739871.", false},
    {rnmNone, "79927398713", false},
    {rnmCDS, "42", true},
    {rnmCDS, "0", false},
    {rnmCDS, "-5", false},
    {rnmCDS, "7992739871.3", true},
    {rnmCDS, "7992739871.1", false},
    {rnmESAN, "123456789.X", true},
    {rnmESAN, "123456789.x", false},
    {rnmESAN, "000000011.6", true},
    {rnmESAN, "000000011.7", false},
    {rnmESAN, "00000011.6", false},
    {rnmESAC, "1234.4", true},
    {rnmESAC, "1234.5", false},
    {rnmESAC, "1234.X", false},
    {rnmESAC, "12345.4", false},
    {rnmESDNI, "12345678-Z", true},
    {rnmESDNI, "12345678-z", false},
    {rnmESDNI, "12345678-T", false},
    {rnmESDNI, "12345678901-Z", false},
    {rnmESPBC, "12345678927", true},
    {rnmESPBC, "12345678928", false},
    {rnmESPBC, "1234567892X", false},
    {rnmESPBC, "1234567892", false},
    // A weighted sum that is a multiple of 100 has the check digits "00".
    {rnmESPBC, "00000002600", true},
    {rnmUKAN, "12345678.2", true},
    {rnmUKAN, "12345678.3", false},
    {rnmUKAN, "1234567.2", false},
    {rnmSEAN, "1234567-4", true},
    {rnmSEAN, "1234567-5", false},
    {rnmSEAN, "123456-4", false},
    {rnmBRCPF, "12345678909", true},
    {rnmBRCPF, "12345678908", false},
    {rnmBRCPF, "11111111111", false},
    {rnmBRCPF, "123456789090", false},
    {rnmBRCNPJ, "11222333000181", true},
    {rnmBRCNPJ, "11222333000182", false},
    {rnmBRCNPJ, "1122233300018", false},
    {rnmBRORVIPI, "12345679", true},
    {rnmBRORVIPI, "12345678", false},
    {rnmBRORVIPI, "123456790", false},
    {rnmBRORVIBR, "1234567890123", true},
    {rnmBRORVIBR, "1234567890124", false},
    {rnmBRORVIBR, "123456789012", false},
    {rnmBRORVIGRU, "123456789010", true},
    {rnmBRORVIGRU, "123456789011", false},
    {rnmBRORVIGRU, "", false},
    {rnmBRORVIGRU, "12345678901", false},
    {rnmEMAIL, "", true},
    {rnmEMAIL, "anna@example.org", true},
    {rnmEMAIL, "anna@", false},
    {rnmOther, "0", true},
    {rnmOther, "2147483647", true},
    {rnmOther, "", false},
    {rnmOther, "abc", false},
    {rnmOther, "-1", false},
};

// Every row of kRegNoCases becomes its own test instance under the prefix Kinds.
INSTANTIATE_TEST_SUITE_P(Kinds, RegNoTable, ::testing::ValuesIn(kRegNoCases));

struct TMailCase {
    const char* Text;
    bool Valid;
};

class EmailRules : public ::testing::TestWithParam<TMailCase> {};

// IsValidEmail is called directly here, apart from the rnmEMAIL rows that go through
// ValidateRegNo.
TEST_P(EmailRules, Validates) {
    EXPECT_EQ(IsValidEmail(GetParam().Text), GetParam().Valid) << GetParam().Text;
}

// The empty address counts as valid. The failing rows cover empty or doubled dots, a leading
// hyphen or dot, punctuation just before the "@", a second "@", a space, a domain with no dot, and
// non-ASCII bytes in either part.
const TMailCase kMailCases[] = {
    {"", true},
    {"first.last@example.org", true},
    // Domains beginning with "com" and sub-addresses with "+" are ordinary addresses.
    {"anna@company.org", true},
    {"anna@com.br", true},
    {"anna+filings@example.org", true},
    {"anna@.example.org", false},
    {"anna@example..org", false},
    {"-anna@example.org", false},
    {".anna@example.org", false},
    {"anna_@example.org", false},
    {"anna@-example.org", false},
    {"anna@ex@ample.org", false},
    {"anna@example.org.", false},
    {"anna example@example.org", false},
    {"anna@exampleorg", false},
    {"@example.org", false},
    {"anna.@example.org", false},
    {"anna#x@example.org", false},
    {"anna\xC3\xA7@example.org", false},
    {"anna@example.org\xC2\xB0", false},
};

INSTANTIATE_TEST_SUITE_P(Addresses, EmailRules, ::testing::ValuesIn(kMailCases));

// The default text differs per kind, and for rnmBRCPF it is a one-character string holding a NUL,
// not "0".
TEST(RegNo, KindTables) {
    EXPECT_EQ(DefaultRegNoText(rnmNone), "0.0");
    EXPECT_EQ(DefaultRegNoText(rnmESDNI), "0-T");
    EXPECT_EQ(DefaultRegNoText(rnmSEAN), "0-0");
    EXPECT_EQ(DefaultRegNoText(rnmESPBC), "0");
    EXPECT_EQ(DefaultRegNoText(rnmOther), "0");
    EXPECT_EQ(DefaultRegNoText(rnmBRCPF), std::string(1, '\0'));
    EXPECT_EQ(RegNoSeparator(rnmBRORVIBR), '.');
    EXPECT_EQ(RegNoSeparator(rnmEMAIL), '\0');
    // DNILetterIndex gives the position of a letter in the check-letter table; a lower-case letter
    // is not found and gives -1.
    EXPECT_EQ(DNILetterIndex('T'), 0);
    EXPECT_EQ(DNILetterIndex('E'), 22);
    EXPECT_EQ(DNILetterIndex('t'), -1);
    // An empty string counts as all digits, because there is no character to fail the test.
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("1a"));
    // Unknown kinds and arbitrary bytes never raise.
    EXPECT_FALSE(ValidateRegNo("12", static_cast<TRegNoMode>(200)));
    // The length 3 is passed explicitly so that the embedded NUL and the byte after it stay in the
    // string instead of ending it.
    EXPECT_FALSE(ValidateRegNo(std::string("\xFF\x00\x80", 3), rnmESDNI));
}

TEST(RegNo, ModuloElevenDigits) {
    // The published CPF check digits of 123.456.789-09.
    EXPECT_EQ(Mod11DigitGrowing("123456789", 9), 0);
    // The second CPF digit is taken over ten characters, which include the first check digit 0,
    // and gives 9; together they form "09".
    EXPECT_EQ(Mod11DigitGrowing("1234567890", 10), 9);
    // For "11222333000181", twelve digits give the first check digit 8, and those thirteen digits
    // give the second, 1.
    EXPECT_EQ(Mod11DigitCyclic("112223330001", 12), 8);
    EXPECT_EQ(Mod11DigitCyclic("1122233300018", 13), 1);
    // n beyond the text uses what there is.
    EXPECT_EQ(Mod11DigitCyclic("1", 50), Mod11DigitCyclic("1", 1));
}

TEST(RegNo, SplitParts) {
    // SeparatorPos is counted from 1: the "-" is the ninth character of "12345678-Z".
    TRegNoSplit s = SplitRegNo("12345678-Z", rnmESDNI);
    EXPECT_TRUE(s.Valid);
    EXPECT_EQ(s.Number, "12345678");
    EXPECT_EQ(s.Check, "Z");
    EXPECT_EQ(s.SeparatorPos, 9);
    // A CPF has no separator, so the last two digits make up the check part.
    s = SplitRegNo("12345678909", rnmBRCPF);
    EXPECT_EQ(s.Number, "123456789");
    EXPECT_EQ(s.Check, "09");
    // Length reports 20 for a 24-digit input, so it is not simply the length of the text.
    s = SplitRegNo("123456789012345678901234", rnmNone);
    EXPECT_EQ(s.Length, 20);
}

}  // namespace
}  // namespace e3
