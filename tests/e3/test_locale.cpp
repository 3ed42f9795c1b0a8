// The control library's strict number reader and its injectable format settings.
#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "e3Locale.h"

namespace e3 {
namespace {

// Each row gives a text, whether ReadInt64 accepts it, and the value it reads. Leading blanks and
// a sign are allowed, and "$" marks hexadecimal, so "$1F" reads 1*16+15 = 31 and "-$10" reads -16.
// A trailing blank, a decimal point or a "0x" prefix makes the text fail.
TEST(NumberReader, Integers) {
    struct {
        const char* Text;
        bool Ok;
        int64_t Value;
    } cases[] = {
        {"42", true, 42},
        {"  -7", true, -7},
        {"+5", true, 5},
        {"$1F", true, 31},
        {"-$10", true, -16},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"12 ", false, 0},
        {"1.0", false, 0},
        {"0x10", false, 0},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"-9223372036854775808", true, INT64_MIN},
    };
    for (const auto& c : cases) {
        int64_t v = 0;
        // The text is streamed with each failure so that the failing row is named.
        EXPECT_EQ(ReadInt64(c.Text, v), c.Ok) << c.Text;
        // The value is compared only on success; after a refusal v is not checked.
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
    int v = 0;
    EXPECT_TRUE(ReadInt32("2147483647", v));
    // 2147483648 is one past the 32-bit maximum, so ReadInt32 refuses it in decimal.
    EXPECT_FALSE(ReadInt32("2147483648", v));
    // The hexadecimal form is read as the full 32-bit pattern, so eight F digits come back as -1
    // rather than overflowing.
    EXPECT_TRUE(ReadInt32("$FFFFFFFF", v));
    EXPECT_EQ(v, -1);
    // ReadInt32Def gives back its second argument when the text is not a number.
    EXPECT_EQ(ReadInt32Def("x", -3), -3);
    // Only bare digits pass: leading zeros are fine, but a blank, a sign or an empty text fails,
    // and so does a digit string too large to read.
    EXPECT_TRUE(IsPlainNonNegativeInteger("0012"));
    EXPECT_FALSE(IsPlainNonNegativeInteger(" 12"));
    EXPECT_FALSE(IsPlainNonNegativeInteger("+12"));
    EXPECT_FALSE(IsPlainNonNegativeInteger(""));
    EXPECT_FALSE(IsPlainNonNegativeInteger("99999999999999999999"));
}

// ReadFloat is given its decimal separator, and only that character counts, so "1,5" fails when
// the separator is '.'. Surrounding blanks are allowed, and so is a missing side of the point
// ("1." and ".5"). A lone point or sign, an exponent without digits, inf, nan, hex floats, a
// second point, an inner blank and an exponent beyond range all fail.
TEST(NumberReader, FloatsAreStrict) {
    struct {
        const char* Text;
        char Dec;
        bool Ok;
        double Value;
    } cases[] = {
        {"1.5", '.', true, 1.5},  {" -2,25 ", ',', true, -2.25}, {"1,5", '.', false, 0},
        {"1.", '.', true, 1},     {".5", '.', true, 0.5},        {".", '.', false, 0},
        {"-", '.', false, 0},     {"1e3", '.', true, 1000},      {"1e", '.', false, 0},
        {"inf", '.', false, 0},   {"nan", '.', false, 0},        {"0x1p3", '.', false, 0},
        {"1.2.3", '.', false, 0}, {"1 000", '.', false, 0},      {"1e99999", '.', false, 0},
    };
    for (const auto& c : cases) {
        // The result is read into a long double and compared as a double.
        long double v = 0;
        EXPECT_EQ(ReadFloat(c.Text, c.Dec, v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_DOUBLE_EQ(static_cast<double>(v), c.Value) << c.Text;
        }
    }
}

TEST(NumberFormat, FixedAndGeneral) {
    EXPECT_EQ(FormatFixed(1.5, 2, ','), "1,50");
    // Rounded to two places, -0.001 comes out as "0.00" without a minus sign.
    EXPECT_EQ(FormatFixed(-0.001, 2, '.'), "0.00");
    EXPECT_EQ(FormatFixed(10, 0, '.'), "10");
    EXPECT_EQ(FormatGeneral(2.25, ','), "2,25");
    EXPECT_EQ(FormatGeneral(100, '.'), "100");
    // FormatGeneral switches to exponent form for 1e20 but writes 100 plainly.
    EXPECT_EQ(FormatGeneral(1e20, '.'), "1E+20");
}

// The separators are the control's own: the C locale (the user's once Qt has started) changes
// nothing.
TEST(NumberFormat, TheUsersLocalePlaysNoPart) {
    // CommaLocale sets a process locale whose decimal mark is a comma. Each call below must still
    // give the same result as under the C locale, because the separator is always passed in.
    testsupport::CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma could be set";
    long double v = 0;
    EXPECT_TRUE(ReadFloat("1.5", '.', v));
    EXPECT_DOUBLE_EQ(static_cast<double>(v), 1.5);
    EXPECT_TRUE(ReadFloat("-2,25", ',', v));
    EXPECT_DOUBLE_EQ(static_cast<double>(v), -2.25);
    EXPECT_EQ(FormatFixed(1.5, 2, '.'), "1.50");
    EXPECT_EQ(FormatFixed(1.5, 2, ','), "1,50");
    EXPECT_EQ(FormatGeneral(2.25, '.'), "2.25");
    EXPECT_EQ(FormatGeneral(1e20, '.'), "1E+20");
}

// While TFormatSettingsScope is alive it replaces what FormatSettings returns, and the earlier
// settings come back when it ends.
TEST(FormatSettings, ScopePinsAndRestores) {
    const TFormatSettings before = FormatSettings();
    {
        TFormatSettingsScope pin(',', '.');
        EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
        EXPECT_EQ(FormatSettings().ThousandSeparator, '.');
    }
    EXPECT_EQ(FormatSettings().DecimalSeparator, before.DecimalSeparator);
    // The whole-struct form of the scope also carries month names; a multi-byte UTF-8 name is
    // stored and read back byte for byte.
    TFormatSettings german;
    german.DecimalSeparator = ',';
    german.LongMonthNames[2] = "M\xC3\xA4rz";
    // This pin lasts to the end of the test body, so the settings are restored before any later
    // test runs.
    TFormatSettingsScope pin(german);
    EXPECT_EQ(FormatSettings().LongMonthNames[2], "M\xC3\xA4rz");
}

}  // namespace
}  // namespace e3
