/*
 * Checks the u3 conversion and text helpers by their results: day-number dates with their
 * decoding, parsing and formatting, 64-bit and 32-bit integer parsing, float text that keeps '.'
 * under any locale, Windows-1252 and UTF-16 conversion to UTF-8, and case-insensitive comparison
 * and hashing. Each test calls the functions directly and compares them with fixed expected
 * values, so a changed format or rounding rule shows up here first. Only the locale test changes
 * process state, through a CommaLocale held for its own span, and it skips itself when no such
 * locale can be set.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "CommaLocale.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3Text.h"

using namespace u3;

namespace {

TEST(Convert, DatesRoundTrip) {
    // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2; days before day 0
    // are negative.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2005, 1, 1), 38353.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
    // Each sample must decode and encode back to the same number. By the count above, 59, 60 and
    // 61 are 27 and 28 February and 1 March 1900, so a 29 February 1900 would break the round
    // trip.
    for (TDateTime d : {-693593.0, -1.0, 0.0, 1.0, 38353.0, 59.0, 60.0, 61.0, 2958465.0}) {
        int y, m, dd;
        DecodeDate(d, y, m, dd);
        EXPECT_EQ(EncodeDate(y, m, dd), d) << d;
    }
    // 2009 has no 29 February and year 0 is below the range, so both calls throw instead of
    // returning a day number.
    EXPECT_THROW(EncodeDate(2009, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    const TDateTime dt = EncodeDateTime(2009, 3, 4, 13, 5, 9, 7);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}),
              (std::vector<int>{2009, 3, 4, 13, 5, 9, 7}));
    // 'zzz' gives milliseconds in three digits and 'nn' gives minutes; quoted text is copied as it
    // stands, and single letters drop the leading zero.
    EXPECT_EQ(FormatDateTime("dd-mm-yyyy hh:nn:ss.zzz", dt), "04-03-2009 13:05:09.007");
    EXPECT_EQ(FormatDateTime("d.m.yy 'at' h", dt), "4.3.09 at 13");
    EXPECT_EQ(DateTimeToStr(dt), "04.03.2009 13:05:09");
    // The count starts at 1 on Sunday, so Wednesday gives 4.
    EXPECT_EQ(DayOfWeek(EncodeDate(2009, 3, 4)), 4);  // a Wednesday
    // 23:59:59.9996 rounds into the next day instead of printing 24:00.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", EncodeDate(2009, 3, 4) + 0.99999999999),
              "05.03.2009 00:00:00.000");
}

TEST(Convert, OutlandishDatesDecodeWithoutOverflow) {
    // Values far outside any calendar must still decode to a month from 1 to 12 and a day from 1
    // to 31, and must format to some text instead of overflowing an integer.
    for (TDateTime d : {1e300, -1e300, 1e18, -4e12}) {
        int y, m, dd;
        DecodeDate(d, y, m, dd);
        EXPECT_TRUE(m >= 1 && m <= 12 && dd >= 1 && dd <= 31) << d;
        EXPECT_FALSE(FormatDateTime("dd.mm.yyyy", d).empty());
    }
}

TEST(Convert, ParseDateTime) {
    TDateTime dt;
    // Parsing takes day.month.year, with an optional time whose milliseconds follow a dot.
    ASSERT_TRUE(TryStrToDateTime("4.3.2009 13:05:09.007", dt));
    EXPECT_EQ(FormatDateTime("dd-mm-yyyy hh:nn:ss.zzz", dt), "04-03-2009 13:05:09.007");
    ASSERT_TRUE(TryStrToDateTime("30.12.1899", dt));
    EXPECT_EQ(dt, 0.0);
    // Out-of-range fields (31 February, hour 25) and a date without a year fail instead of rolling
    // over; StrToDateTime throws where TryStrToDateTime returns false.
    EXPECT_FALSE(TryStrToDateTime("31.2.2009", dt));
    EXPECT_FALSE(TryStrToDateTime("1.1.2009 25:00", dt));
    EXPECT_FALSE(TryStrToDateTime("1.1", dt));
    EXPECT_THROW(StrToDateTime("x"), EConvertError);
}

TEST(Convert, IntegersStay64Bit) {
    EXPECT_EQ(IntToStr(INT64_C(9000000000)), "9000000000");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    // Surrounding spaces are accepted, and so is a leading '+'.
    EXPECT_EQ(StrToInt64(" 9000000000 "), INT64_C(9000000000));
    EXPECT_EQ(StrToInt64Def("+12", 0), 12);
    // Twenty digits overflow even 64 bits, so the default comes back.
    EXPECT_EQ(StrToInt64Def("99999999999999999999", -1), -1);
    // 9000000000 is beyond what the 32-bit parser accepts, so it falls back to the default, as
    // trailing letters, an empty string or two signs do.
    EXPECT_EQ(StrToIntDef("9000000000", -1), -1);
    EXPECT_EQ(StrToIntDef("12a", -1), -1);
    EXPECT_EQ(StrToIntDef("", -1), -1);
    EXPECT_EQ(StrToIntDef("+-1", 7), 7);
    EXPECT_THROW(StrToInt("x"), EConvertError);
}

TEST(Convert, Floats) {
    double v;
    EXPECT_TRUE(TryStrToFloat("1.5e3", v));
    EXPECT_EQ(v, 1500.0);
    EXPECT_TRUE(TryStrToFloat(" -.5 ", v));
    EXPECT_EQ(v, -0.5);
    // Only plain decimal text is taken: no infinity name, no comma separator, no hex prefix.
    EXPECT_FALSE(TryStrToFloat("inf", v));
    EXPECT_FALSE(TryStrToFloat("1,5", v));
    EXPECT_FALSE(TryStrToFloat("0x10", v));
    // Up to 15 significant digits are written plainly. 1234567890123456 has 16, so the result
    // switches to an exponent, with the mantissa rounded to 15 digits and ending in 46E15.
    EXPECT_EQ(FloatToStr(123456789012345.0), "123456789012345");
    EXPECT_EQ(FloatToStr(1234567890123456.0), "1.23456789012346E15");
    EXPECT_EQ(FloatToStr(0), "0");
}

// Under a locale with a decimal comma (as once Qt has started in a Portuguese session) numbers
// are still written and read with '.': what the tool writes, it reads back.
TEST(Convert, FloatsIgnoreTheUsersLocale) {
    testsupport::CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma could be set";
    // printf with %.1f shows whether the C locale really uses a comma; without that the test would
    // prove nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");  // the locale is really in force
    // FloatToStr writes an upper-case E with no plus sign and no leading zeros in the exponent,
    // and each text must parse back to the exact value.
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.5"}, {-0.25, "-0.25"}, {1e20, "1E20"}, {1.5e-7, "1.5E-7"}, {1234.5678, "1234.5678"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(FloatToStr(value), text);
        double back = 0;
        EXPECT_TRUE(TryStrToFloat(text, back)) << text;
        EXPECT_EQ(back, value) << text;
        EXPECT_EQ(StrToFloat(FloatToStr(value)), value) << text;
    }
    // RoundTripFloatText writes as many digits as reading back needs, so 0.1 + 0.2 shows 17
    // significant digits; its exponent form differs from FloatToStr's.
    const std::pair<double, const char*> roundTrip[] = {
        {0.1, "0.1"}, {0.1 + 0.2, "0.30000000000000004"}, {-2.5, "-2.5"}, {1e300, "1e+300"}};
    for (const auto& [value, text] : roundTrip) EXPECT_EQ(RoundTripFloatText(value), text);
    double v = 0;
    EXPECT_FALSE(TryStrToFloat("1,5", v));
}

TEST(Convert, Windows1252) {
    // The nine bytes are given with their length. Converting to UTF-8 and back must give the same
    // bytes.
    const std::string cp("\x80 \xE4\xF6\xFC \x9F \x81", 9);
    const std::string utf8 = Cp1252ToUtf8(cp);
    EXPECT_EQ(utf8, "\xE2\x82\xAC \xC3\xA4\xC3\xB6\xC3\xBC \xC5\xB8 \xC2\x81");
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToCp1252(utf8), cp);
    // Each character the code page cannot hold, and each broken byte, becomes one '?', which is
    // why the overlong two-byte form gives two.
    EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD x"), "? x");  // outside the code page
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");            // cut sequence
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");         // overlong form
    EXPECT_FALSE(IsValidUtf8("\xFF"));
}

TEST(Convert, Utf16) {
    struct Case {
        std::string le, utf8;
    };
    // Input bytes are little-endian pairs. A lone or cut surrogate becomes the same three-byte
    // replacement and an odd last byte is dropped, so every result stays valid UTF-8.
    const Case cases[] = {
        {std::string("A\0\xE4\0", 4), "A\xC3\xA4"},
        {std::string("\xAC\x20", 2), "\xE2\x82\xAC"},
        {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},  // surrogate pair
        {std::string("\x3D\xD8x\0", 4), "\xEF\xBF\xBDx"},          // high one alone
        {std::string("\x00\xDEx\0", 4), "\xEF\xBF\xBDx"},          // low one alone
        {std::string("\x3D\xD8", 2), "\xEF\xBF\xBD"},              // cut at the end
        {std::string("a\0b", 3), "a"},                             // odd last byte
        {std::string(), std::string()},
    };
    for (const Case& c : cases) {
        const std::string got = Utf16LeToUtf8(c.le);
        EXPECT_EQ(got, c.utf8);
        EXPECT_TRUE(IsValidUtf8(got));
    }
    EXPECT_EQ(Utf16ToUtf8(u"\u00E4\U0001F600"), "\xC3\xA4\xF0\x9F\x98\x80");
}

TEST(Text, CaseInsensitiveHelpers) {
    EXPECT_TRUE(SameText("Form.Edit", "FORM.edit"));
    EXPECT_FALSE(SameText("a", "ab"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    // Only ASCII letters change case; the bytes of the two-byte character pass through unchanged.
    EXPECT_EQ(UpperCase("a\xC3\xA4z"), "A\xC3\xA4Z");
    EXPECT_EQ(LowerCase("ABC"), "abc");
    EXPECT_TRUE(StartsText("client.", "Client.OnInit"));
    EXPECT_TRUE(EndsText(".LOG", "x.log"));
    // Positions count from 1: "On" starts at the eighth character. Pos from position 3 skips the
    // first 'b' and finds the one at 4.
    EXPECT_EQ(PosText("ON", "Client.OnInit"), 8u);
    EXPECT_EQ(Pos("b", "abcb", 3), 4u);
    EXPECT_EQ(Trim(" \t x \r\n"), "x");
    EXPECT_EQ(TrimView(" \t x y\r\n"), "x y");
    EXPECT_EQ(TrimView(" \t "), "");
    EXPECT_EQ(TextHash()("AbC"), TextHash()("aBc"));
    // FNV-1a of the published test vectors: the same in every process that shares names by it.
    static_assert(Fnv1a64("") == 0xcbf29ce484222325ull);
    EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ull);
    // TextHash is the FNV-1a hash of the upper-cased text, so names that differ only in case hash
    // alike.
    EXPECT_EQ(TextHash()("foobar"), static_cast<std::size_t>(Fnv1a64("FOOBAR")));
}

}  // namespace
