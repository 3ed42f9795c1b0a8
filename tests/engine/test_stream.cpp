/*
 * Checks the value stream that keeps one value per CRLF-terminated line, in both directions. On
 * writing, each line break inside a string becomes "||", and an empty string or an empty list
 * becomes "snil"; reading reverses this. Further tests cover line-based seeking, overwriting after
 * a rewind, copying decoded values between streams, the wait-cursor counter with its hook, and the
 * text form of variants.
 */
#include <gtest/gtest.h>

#include "g3Exception.h"
#include "g3Stream.h"
#include "g3Variant.h"

using g3::TMemoryTextStream;

// The pair \r\n, a lone \r and a lone \n each become one "||", so "x\ry\nz" is written as
// "x||y||z". Booleans are written as 1 and 0. WriteBegin and WriteEnd add the "{" and "}" lines
// around the values.
TEST(ValueStream, WritesOneValueALine) {
    TMemoryTextStream s;
    s.WriteBegin();
    s.WriteString("a\r\nb");
    s.WriteString("");
    s.WriteString("x\ry\nz");
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    s.WriteInteger(-5);
    s.WriteInteger(5000000000LL);
    s.WriteStrings({"one", "two"});
    s.WriteStrings({});
    s.WriteEnd();
    EXPECT_EQ(
        s.Text(),
        "{\r\na||b\r\nsnil\r\nx||y||z\r\n1\r\n0\r\n-5\r\n5000000000\r\none||two\r\nsnil\r\n}\r\n");
}

TEST(ValueStream, ReadsBackWithItsEdges) {
    // The values are read in order: two strings, a third string, two booleans, two lists and an
    // integer. Numbers and booleans are trimmed, so " 1 " and " 42 " still parse, but strings are
    // not.
    TMemoryTextStream s("a||b\r\nsnil\r\n snil\r\n 1 \r\ntrue\r\none||two\r\nsnil\r\n 42 \r\n");
    EXPECT_EQ(s.ReadString(), "a\r\nb");
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.ReadString(), " snil");  // not trimmed, so not the empty marker
    EXPECT_TRUE(s.ReadBoolean());
    // Only the digit form counts as true, so the word "true" reads as false.
    EXPECT_FALSE(s.ReadBoolean());
    std::vector<std::string> list;
    s.ReadStrings(list);
    EXPECT_EQ(list, (std::vector<std::string>{"one", "two"}));
    // The same vector is reused here, and reading "snil" leaves it empty rather than adding to it.
    s.ReadStrings(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(s.ReadInteger(), 42);
    EXPECT_THROW(s.ReadString(), g3::EStreamError);  // past the last line
}

// A failed ReadInteger does not advance the stream, so the position stays 0 and the bad line must
// be skipped with an explicit Seek(1, 0).
TEST(ValueStream, NonNumericIntegerRaisesAndStays) {
    TMemoryTextStream s("12a\r\n7\r\n");
    EXPECT_THROW(s.ReadInteger(), g3::EStreamError);
    EXPECT_EQ(s.GetPosition(), 0);
    s.Seek(1, 0);
    EXPECT_EQ(s.ReadInteger(), 7);
}

// Each case uses three lines. Origin 0 counts from the start and is clamped to Count, so 5 gives
// 3. Origin 2 counts back from the end, so 1 gives 3-1=2 and 9 clamps to 0. Origin 1 is relative,
// so 1+1=2 and 2+5 clamps to 3. An unknown origin such as 7 leaves the position at 1.
TEST(ValueStream, SeekTable) {
    struct Case {
        int start, offset, origin, expected;
    } cases[] = {{0, 5, 0, 3}, {0, 1, 2, 2}, {0, 9, 2, 0},
                 {1, 0, 7, 1}, {1, 1, 1, 2}, {2, 5, 1, 3}};
    for (const auto& c : cases) {
        TMemoryTextStream s("a\r\nb\r\nc\r\n");
        s.Seek(c.start, 0);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << "/" << c.origin;
    }
}

TEST(ValueStream, WriteAfterRewindOverwrites) {
    TMemoryTextStream s("a\r\nb\r\n");
    // A write at position 0 replaces the line there instead of inserting before it. After Seek(0,
    // 2), which is the end (2-0=2), the next write appends a third line.
    s.Seek(0, 0);
    s.WriteString("z");
    EXPECT_EQ(s.Text(), "z\r\nb\r\n");
    s.Seek(0, 2);
    s.WriteString("c");
    EXPECT_EQ(s.Count(), 3);
}

TEST(ValueStream, AppendFromCopiesDecodedValues) {
    TMemoryTextStream src("a||b\r\nsnil\r\n");
    TMemoryTextStream dst("x\r\n");
    // The copied values arrive decoded: the destination line holds "a\r\nb", not "a||b", and
    // "snil" becomes an empty string.
    EXPECT_EQ(dst.AppendFrom(src, 2), 0);
    ASSERT_EQ(dst.Count(), 3);
    EXPECT_EQ(dst.Lines()[1], "a\r\nb");
    EXPECT_EQ(dst.Lines()[2], "");
}

TEST(ValueStream, IsEndAndIsToken) {
    TMemoryTextStream s(" } \r\n");
    // IsEnd and IsToken trim the line, so " } " matches "}". At position 1 there is no line left,
    // and that does not count as an end marker.
    EXPECT_TRUE(s.IsEnd());
    EXPECT_TRUE(s.IsToken("}"));
    EXPECT_FALSE(s.IsToken("{"));
    s.Seek(1, 0);
    EXPECT_FALSE(s.IsEnd());  // past the end is no end marker
}

TEST(WaitCursor, CountsAndNeverDropsBelowZero) {
    std::vector<bool> calls;
    const auto before = g3::SetWaitCursorHook([&](bool busy) { calls.push_back(busy); });
    // Resetting first zeroes any count left over from earlier tests. The hook fires on every Begin
    // and on every End that lowers the count; the third End finds the count at 0, so it neither
    // calls the hook nor goes below zero.
    g3::ResetWaitCursor();
    g3::BeginWaitCursor();
    g3::BeginWaitCursor();
    g3::EndWaitCursor();
    EXPECT_EQ(g3::WaitCursorCount(), 1);
    g3::EndWaitCursor();
    g3::EndWaitCursor();
    EXPECT_EQ(g3::WaitCursorCount(), 0);
    EXPECT_EQ(calls, (std::vector<bool>{true, true, false, false}));
    // The hook handed back is the one set: a watcher can wrap the program's own and put it back.
    auto mine = g3::SetWaitCursorHook(before);
    // SetWaitCursorHook returns the hook it replaces. Putting `before` back therefore hands over
    // the test's own lambda, which still records into `calls`.
    ASSERT_TRUE(mine);
    mine(true);
    EXPECT_EQ(calls.back(), true);
    EXPECT_EQ(calls.size(), 5u);
}

TEST(Variant, GeneralTextConversion) {
    EXPECT_EQ(g3::TVariant(5000000000LL).ToText(), "5000000000");
    // A boolean alone is shown as "True", but inside a list, as in the last case, false appears as
    // "0". List members are joined with "<|>", and an empty variant gives "".
    EXPECT_EQ(g3::TVariant(true).ToText(), "True");
    EXPECT_EQ(g3::TVariant(2.5).ToText(), "2.5");
    EXPECT_EQ(g3::TVariant().ToText(), "");
    EXPECT_EQ((g3::TVariant{1, "x", false}).ToText(), "1<|>x<|>0");
}

TEST(Variant, AcceptsEveryIntegerWidth) {
    std::size_t size = 7;
    std::uint64_t big = 1ULL << 40;
    // Variants accept size_t, uint64_t and string_view directly; 1<<40 keeps all its digits.
    EXPECT_EQ(g3::TVariant(size).AsInt64(), 7);
    EXPECT_EQ(g3::TVariant(big).ToText(), "1099511627776");
    EXPECT_EQ(g3::TVariant(std::string_view("sv")).AsText(), "sv");
}
