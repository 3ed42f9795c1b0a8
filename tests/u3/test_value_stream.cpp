/*
 * Tests a tagged byte encoding of values, where each value is one tag byte followed by its data.
 * Integers take the narrowest of three widths that holds them, and text takes a short, long or
 * UTF-8 form depending on its length and on whether it fits the Windows-1252 code page. The reader
 * always hands text back as UTF-8, and it reports any error through the virtual Fail, which a
 * subclass turns into an exception that names the read position.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "u3ValueStream.h"

using namespace u3;

namespace {

// Turns each failure into a runtime_error ending in " @" and the read position FPos, so tests can
// check both the message and where reading stopped.
class TestReader : public TValueBytesReader {
public:
    using TValueBytesReader::TValueBytesReader;
    [[noreturn]] void Fail(const std::string& what) const override {
        throw std::runtime_error(what + " @" + std::to_string(FPos));
    }
};

// Reads one text or one integer and returns the failure message, or "no failure" when the read
// succeeds.
std::string Failure(const std::string& bytes, bool text) {
    TestReader r(bytes);
    try {
        if (text)
            r.Text();
        else
            r.Integer();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no failure";
}

TEST(ValueStream, IntegersTakeTheSmallestTagAndReadBack) {
    struct Case {
        int value;
        unsigned char tag;
        std::size_t size;
    };
    // Size is the tag plus 1, 2 or 4 bytes: 127 fits one byte, 128 needs two, and 32768 needs
    // four.
    const Case cases[] = {{0, vaInt8, 2},
                          {-128, vaInt8, 2},
                          {127, vaInt8, 2},
                          {128, vaInt16, 3},
                          {-32768, vaInt16, 3},
                          {32768, vaInt32, 5},
                          {-2147483647 - 1, vaInt32, 5},
                          {2147483647, vaInt32, 5}};
    for (const Case& c : cases) {
        std::string out;
        PutValueInteger(out, c.value);
        ASSERT_EQ(out.size(), c.size) << c.value;
        EXPECT_EQ(static_cast<unsigned char>(out[0]), c.tag) << c.value;
        TestReader r(out);
        EXPECT_EQ(r.Integer(), c.value);
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(ValueStream, TextKeepsWindows1252WhenItCanAndReadsBackAsUtf8) {
    struct Case {
        std::string text;
        unsigned char tag;
    };
    // 300 characters exceed the one-byte length of the short form, so the long form is used.
    const Case cases[] = {{"", vaString},
                          {"plain", vaString},
                          {"\xE2\x82\xAC \xC3\xA4", vaString},  // euro sign and a-umlaut fit
                          {std::string(300, 'x'), vaLString},
                          {"\xE4\xB8\xAD", vaUTF8String}};  // outside the code page
    for (const Case& c : cases) {
        std::string out;
        PutValueText(out, c.text);
        EXPECT_EQ(static_cast<unsigned char>(out[0]), c.tag);
        TestReader r(out);
        EXPECT_EQ(r.Text(), c.text);
        EXPECT_TRUE(r.AtEnd());
    }
    // The reader keeps a view: the bytes must outlive it.
    const std::string wideBytes("\x12\x02\0\0\0A\0\xAC\x20", 9);
    TestReader wide(wideBytes);
    EXPECT_EQ(wide.Text(), "A\xE2\x82\xAC");
}

TEST(ValueStream, LengthsBeyondTheDataAndWrongTagsFail) {
    // A length that runs past the data is reported after the length has been read, at position 2
    // or 5.
    EXPECT_EQ(Failure("", true), "unexpected end of data @0");
    EXPECT_EQ(Failure("\x06\x05"
                      "abc",
                      true),
              "length 5 beyond the end of data @2");
    EXPECT_EQ(Failure(std::string("\x0C\xFF\xFF\xFF\xFF", 5), true),
              "length 4294967295 beyond the end of data @5");
    // The unit count is checked against the bytes left before anything is read.
    EXPECT_EQ(Failure(std::string("\x12\xFF\xFF\xFF\x7F"
                                  "ab",
                                  7),
                      true),
              "wide text longer than the data left @5");
    EXPECT_EQ(Failure("\x02", false), "unexpected end of data @1");
    // A wrong tag fails at position 0, before the tag is taken.
    EXPECT_EQ(Failure("\x06\x01x", false), "integer expected, tag 6 @0");
    EXPECT_EQ(Failure("\x02\x01", true), "text expected, tag 2 @0");
}

}  // namespace
