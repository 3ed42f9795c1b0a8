/*
 * Checks the u3 SHA-1 and Base64 code against known digests and encodings and against its own edge
 * cases. SHA-1 is tested on strings, on a context fed in pieces and reused after finishing, and on
 * files whose sizes sit at the edges of the read block. Base64 is tested with a parameterised
 * table of pairs, then for the lenient decoder, its error message, DecodeInto's reuse of an output
 * string, and encoding from streams and files. Files come from a u3test::TempDir, which is removed
 * with its contents at the end of each test.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "u3Base64.h"
#include "u3Exception.h"
#include "u3SHA1.h"
#include "u3TestUtil.h"

using namespace u3;

namespace {

// Puts raw digest bytes in the colon-separated, upper-case form the expected values use.
std::string Hex(const std::string& raw) {
    return BytesToColonHex(raw);
}

TEST(SHA1, KnownVectors) {
    EXPECT_EQ(Hex(SHA1OfString("")), "DA:39:A3:EE:5E:6B:4B:0D:32:55:BF:EF:95:60:18:90:AF:D8:07:09");
    EXPECT_EQ(Hex(SHA1OfString("abc")),
              "A9:99:3E:36:47:06:81:6A:BA:3E:25:71:78:50:C2:6C:9C:D0:D8:9D");
    EXPECT_EQ(Hex(SHA1OfString("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84:98:3E:44:1C:3B:D2:6E:BA:AE:4A:A1:F9:51:29:E5:E5:46:70:F1");
    EXPECT_EQ(SHA1OfString("abc").size(), 20u);
    // Incremental updates and re-use after Final.
    TSHA1Context ctx;
    std::uint8_t d[20];
    const std::string million(1000000, 'a');
    // A million 'a's fed in ten parts of 100000 must hash as one message; SHA1Init then resets the
    // same context for a new one.
    for (int i = 0; i < 10; ++i) SHA1Update(ctx, million.data() + i * 100000, 100000);
    SHA1Final(ctx, d);
    EXPECT_EQ(BytesToColonHex(d, 20),
              "34:AA:97:3C:D4:C4:DA:A4:F6:1E:EB:2B:DB:AD:27:31:65:34:01:6F");
    SHA1Init(ctx);
    SHA1Update(ctx, "abc", 3);
    SHA1Final(ctx, d);
    EXPECT_EQ(BytesToColonHex(d, 20), Hex(SHA1OfString("abc")));
}

TEST(SHA1, ColonHex) {
    EXPECT_EQ(BytesToColonHex("", 0), "");
    EXPECT_EQ(BytesToColonHex("\x0a", 1), "0A");
    EXPECT_EQ(BytesToColonHex(std::string("\x0a\x1b\xff", 3)), "0A:1B:FF");
    // Twenty bytes give 40 hex digits and 19 colons, 59 characters in all.
    EXPECT_EQ(Hex(SHA1OfString("x")).size(), 59u);
}

TEST(SHA1, Files) {
    u3test::TempDir dir;
    u3test::WriteFile(dir / "empty", "");
    EXPECT_EQ(SHA1OfFileHex(dir / "empty"), Hex(SHA1OfString("")));
    // Exact multiples of the read block and one byte more.
    for (std::size_t size : {std::size_t{8124}, std::size_t{8124 * 3}, std::size_t{8125}}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7);
        u3test::WriteFile(dir / "f", content);
        EXPECT_EQ(SHA1OfFileHex(dir / "f"), Hex(SHA1OfString(content))) << size;
    }
    // A missing path and a folder both give an empty string instead of throwing.
    EXPECT_EQ(SHA1OfFileHex(dir / "missing"), "");
    EXPECT_EQ(SHA1OfFileHex(dir.path()), "");
}

struct B64Case {
    const char* plain;
    const char* encoded;
};

// Lets gtest show a failing case by its plain text; the test names themselves are the case indexes
// given by the generator below.
void PrintTo(const B64Case& c, std::ostream* os) {
    *os << '"' << c.plain << '"';
}

class Base64Vectors : public ::testing::TestWithParam<B64Case> {};

TEST_P(Base64Vectors, RoundTrip) {
    const B64Case& c = GetParam();
    EXPECT_EQ(EncodeStringBase64(c.plain), c.encoded);
    EXPECT_EQ(DecodeBase64String(c.encoded), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors,
                         ::testing::Values(B64Case{"", ""}, B64Case{"f", "Zg=="},
                                           B64Case{"fo", "Zm8="}, B64Case{"foo", "Zm9v"},
                                           B64Case{"foob", "Zm9vYg=="},
                                           B64Case{"fooba", "Zm9vYmE="},
                                           B64Case{"foobar", "Zm9vYmFy"}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(Base64, LenientDecoderAndErrors) {
    // Line breaks and tabs are skipped, so wrapped text decodes.
    EXPECT_EQ(DecodeBase64String("Zm9v\r\nYmFy\r\n"), "foobar");
    EXPECT_EQ(DecodeBase64String("Zm9v\tYmFy"), "foobar");
    // Five, six or seven characters cannot form whole groups of four, so each throws.
    EXPECT_THROW(DecodeBase64String("Zm9vY"), EBase64Error);
    EXPECT_THROW(DecodeBase64String("Zm9vYm"), EBase64Error);
    EXPECT_THROW(DecodeBase64String("Zm9vYmF"), EBase64Error);
    // The message is only checked if "abc" throws.
    try {
        DecodeBase64String("abc");
    } catch (const EBase64Error& e) {
        EXPECT_STREQ(e.what(), "Uneven size in DecodeToStream.");
    }
    // '=' in third place gives one byte, even with no '=' after it.
    EXPECT_EQ(DecodeBase64String("Zg=A"), "f");
    // Any byte at all decodes without reading outside the table.
    std::string all;
    // Bytes 32 to 255 are 224 characters, already a multiple of four, so the resize keeps them
    // all. None may throw or read outside the decoding table.
    for (int i = 32; i < 256; ++i) all += static_cast<char>(i);
    all.resize(all.size() / 4 * 4);
    EXPECT_NO_THROW(DecodeBase64String(all));
    // Binary round trip.
    std::string bin;
    for (int i = 0; i < 256; ++i) bin += static_cast<char>(i);
    EXPECT_EQ(DecodeBase64String(EncodeStringBase64(bin)), bin);
}

TEST(Base64, DecodeIntoGivesWhatDecodeBytesGivesInOneBuffer) {
    const TDecoderMIME decoder;
    // The output starts longer than any result, so DecodeInto must replace it rather than append
    // to it or leave a tail.
    std::string out = std::string(100, 'x');  // a longer text left from before
    for (const char* text :
         {"", "Zm9vYmFy", "Zm9vYm\r\nFy", "\x01Zm9v\tYmFy\x1e", "Zg==Zm8=", "Zg=AZm9v",
          "Zm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFy", "@@@@", "\x7f\x80\xff="}) {
        ASSERT_TRUE(decoder.DecodeInto(text, out)) << text;
        EXPECT_EQ(out, decoder.DecodeBytes(text)) << text;
    }
    EXPECT_EQ(out.size(), 2u);  // '=' in fourth place: two bytes
    // Skipped characters do not count, so these leave 5, 7, 6 and 5 significant characters. Each
    // fails and leaves the output empty.
    for (const char* uneven : {"Zm9vY", "Zm9vYmF", "Zm9v\r\nYm", "Zm9v\x01Y"}) {
        out = "left";
        EXPECT_FALSE(decoder.DecodeInto(uneven, out)) << uneven;
        EXPECT_EQ(out, "") << uneven;
    }
}

TEST(Base64, StreamsAndFiles) {
    std::istringstream in("xxfoobar");
    // EncodeStreamBase64 starts at the stream's current position, so the two skipped bytes are not
    // encoded.
    in.seekg(2);
    EXPECT_EQ(EncodeStreamBase64(in), "Zm9vYmFy");
    std::istringstream in2("foobar");
    TEncoderMIME enc;
    std::string out;
    // Encode takes a byte count, and three bytes make one group of four. The second call, asking
    // for two more bytes, throws.
    enc.Encode(in2, 3, out);
    EXPECT_EQ(out, "Zm9v");
    EXPECT_THROW(enc.Encode(in2, 2, out), EBase64Error);
    std::ostringstream os;
    DecodeBase64ToStream("Zm9v", os);
    EXPECT_EQ(os.str(), "foo");
    u3test::TempDir dir;
    u3test::WriteFile(dir / "f.bin", "foobar");
    EXPECT_EQ(EncodeFileBase64(dir / "f.bin"), "Zm9vYmFy");
    u3test::WriteFile(dir / "empty", "");
    // An empty file and a missing one both give an empty string.
    EXPECT_EQ(EncodeFileBase64(dir / "empty"), "");
    EXPECT_EQ(EncodeFileBase64(dir / "missing"), "");
}

}  // namespace
