// The units of the PDF reader on their own: the object scan of the file, the compact
// cross-reference table and the stream decoder.
#include <gtest/gtest.h>
#include <zlib.h>

#include "PdfBuilder.h"
#include "g3PDFDocument.h"
#include "TestSupport.h"
#include "g3PDFFile.h"
#include "g3PDFStreams.h"
#include "g3PDFXRef.h"

using e3::TInflater;
using e3::TPDFFile;
using e3::TPDFXRef;
using Kind = e3::TPDFXRef::TKind;

namespace {

class PdfReaderTest : public ::testing::Test {
protected:
    testsupport::TempDir Dir{"e3pdfreader"};
    std::string Write(const std::string& bytes, const std::string& name = "a.pdf") {
        std::string path = Dir / name;
        testsupport::WriteAll(path, bytes);
        return path;
    }
};

TEST_F(PdfReaderTest, HeadersCutByTheScansBlockBorderAreWhole) {
    // "16011 0 obj" placed so that the scan's block border falls at each of its characters.
    const std::string header = "16011 0 obj";
    for (size_t cut = 0; cut <= header.size(); ++cut) {
        std::string text = "%PDF-1.4\n";
        text += std::string(TPDFFile::BufferSize - text.size() - cut - 1, ' ') + "\n";
        const size_t at = text.size();
        text += header + "\n<< /Type /Font >>\nendobj\n";
        TPDFFile file(Write(text));
        ASSERT_EQ(file.Objects.size(), 1u) << cut;
        EXPECT_EQ(file.Objects[0].Number, 16011) << cut;
        EXPECT_EQ(file.Objects[0].Offset, static_cast<int64_t>(at)) << cut;
        EXPECT_TRUE(file.ObjectAt(static_cast<int64_t>(at))) << cut;
        EXPECT_TRUE(file.Objects[0].Has(e3::TPDFObject::MarkFont)) << cut;
    }
}

TEST_F(PdfReaderTest, CrossReferenceRanksItsSections) {
    TPDFXRef x;
    // Newest section: a table listing 3 and 5 (free), its stream placing 5 in a stream.
    x.BeginSection();
    x.Add(5, Kind::Free, 0, 1);
    x.Add(3, Kind::InUse, 300, 0);
    x.Add(5, Kind::Compressed, 10, 2, true);
    // An older section gives 1, 3 and 5 again.
    x.BeginSection();
    x.Add(1, Kind::InUse, 100, 0);
    x.Add(3, Kind::InUse, 333, 0);
    x.Add(5, Kind::InUse, 555, 0);
    x.Add(-1, Kind::InUse, 1, 0);           // outside the numbers
    x.Add(int64_t(1) << 32, Kind::InUse, 1, 0);
    x.Finish();
    ASSERT_EQ(x.Size(), 3u);
    EXPECT_EQ(x.Find(1)->Offset(), 100);
    EXPECT_EQ(x.Find(3)->Offset(), 300);
    ASSERT_TRUE(x.Find(5)->Compressed());
    EXPECT_EQ(x.Find(5)->Stream(), 10);
    EXPECT_EQ(x.Find(5)->Index(), 2);
    EXPECT_FALSE(x.Find(2));
    // Offsets beyond 4 GiB survive the packing; larger ones stop at the field's end.
    TPDFXRef big;
    big.BeginSection();
    big.Add(1, Kind::InUse, (int64_t(1) << 40) + 7, 65535);
    big.Add(2, Kind::InUse, int64_t(1) << 50, 0);
    big.Finish();
    EXPECT_EQ(big.Find(1)->Offset(), (int64_t(1) << 40) + 7);
    EXPECT_EQ(big.Find(1)->Index(), 65535);
    EXPECT_EQ(big.Find(2)->Offset(), TPDFXRef::TEntry::kField2Max);
    EXPECT_EQ(sizeof(TPDFXRef::TEntry), 12u);
}

TEST_F(PdfReaderTest, InflaterReusesItsStateAndKeepsItsCaps) {
    const std::string data(200000, 'x');
    const std::string z = attachtest::Deflate(data);
    const std::string text = "pad " + z + " and the rest of the file";
    TPDFFile file(Write(text), TPDFFile::NoScan);
    TInflater inflater;
    e3::TByteBuffer out;
    for (int round = 0; round < 3; ++round) {
        int64_t left = 2 * file.FileSize();
        EXPECT_EQ(inflater.Inflate(file, 4, 1 << 20, left, out, 0), TInflater::TResult::Done);
        EXPECT_EQ(out.View(), data);
        // Only what zlib took is charged: the compressed data (without the checksum that closes
        // it, which is not read) and nothing after it.
        EXPECT_EQ(2 * file.FileSize() - left, static_cast<int64_t>(z.size()) - 4) << round;
    }
    int64_t left = 2 * file.FileSize();
    EXPECT_EQ(inflater.Inflate(file, 4, 199999, left, out, 0), TInflater::TResult::OverCap);
    left = 2 * file.FileSize();
    EXPECT_EQ(inflater.Inflate(file, 4, 200000, left, out, 0), TInflater::TResult::Done);
    left = 10;
    EXPECT_EQ(inflater.Inflate(file, 4, 1 << 20, left, out, 0), TInflater::TResult::InputCap);
    left = 2 * file.FileSize();
    EXPECT_EQ(inflater.Inflate(file, 0, 1 << 20, left, out, 0), TInflater::TResult::Damaged);
    // Cut short: the data ends before the stream does.
    TPDFFile cut(Write(text.substr(0, 4 + z.size() / 2)), TPDFFile::NoScan);
    left = 2 * cut.FileSize();
    EXPECT_EQ(inflater.Inflate(cut, 4, 1 << 20, left, out, 0), TInflater::TResult::Damaged);
}

TEST_F(PdfReaderTest, StreamsDecodedWholeEndAsZlibEndsThem) {
    // Each stream decoded twice: once given its length (whole first, zlib where that cannot
    // finish) and once without (zlib alone). Both say the same, make the same bytes and charge
    // the same input; `whole` is whether the first one finished whole.
    std::string text = "%PDF-1.5\n";
    std::string plain;
    for (int i = 0; plain.size() < 300000; ++i)
        plain += "<< /Type /Annot /Subtype /Link /Rect [" + std::to_string(i % 577) + " 10 20 " +
                 std::to_string(i * 7 % 1000) + "] >>\n";
    const std::string z = attachtest::Deflate(plain);
    const int64_t at = static_cast<int64_t>(text.size());
    text += z + "\nendstream\n";
    // Half of the text, then a stored block whose length and its complement disagree.
    std::string damaged = "%PDF-1.5\n";
    {
        z_stream d{};
        ASSERT_EQ(deflateInit(&d, Z_DEFAULT_COMPRESSION), Z_OK);
        std::string half(plain.size(), '\0');
        d.next_in = reinterpret_cast<Bytef*>(plain.data());
        d.avail_in = static_cast<uInt>(plain.size() / 2);
        d.next_out = reinterpret_cast<Bytef*>(half.data());
        d.avail_out = static_cast<uInt>(half.size());
        ASSERT_EQ(deflate(&d, Z_FULL_FLUSH), Z_OK);
        half.resize(half.size() - d.avail_out);
        deflateEnd(&d);
        damaged += half + std::string("\x00\x10\x00\x10\x00", 5) + "more\nendstream\n";
    }
    const std::string cut = text.substr(0, static_cast<size_t>(at) + z.size() / 3);
    const std::string runs = attachtest::Deflate(std::string(400000, 'x'));
    const std::string runsText = "%PDF-1.5\n" + runs + "\nendstream\n";
    const int64_t size = static_cast<int64_t>(plain.size()), length = static_cast<int64_t>(z.size());
    struct {
        const char* Name;
        const std::string& Text;
        int64_t Length, Cap, Left, Expect;
        TInflater::TResult Result;
        bool Whole;
    } cases[] = {
        {"sound", text, length, 1 << 20, 1 << 22, 0, TInflater::TResult::Done, true},
        {"length short: zlib reads on", text, length / 2, 1 << 20, 1 << 22, 0,
         TInflater::TResult::Done, false},
        {"length past the end", text, length * 4, 1 << 20, 1 << 22, 0, TInflater::TResult::Done,
         true},
        {"exactly at the cap", text, length, size, 1 << 22, 0, TInflater::TResult::Done, true},
        {"a byte past the cap", text, length, size - 1, 1 << 22, 0, TInflater::TResult::OverCap,
         false},
        {"damaged", damaged, length, 1 << 20, 1 << 22, 0, TInflater::TResult::Damaged, false},
        {"damaged, in a large room", damaged, length, 1 << 20, 1 << 22, 1 << 20,
         TInflater::TResult::Damaged, false},
        {"cut short", cut, length, 1 << 20, 1 << 22, 0, TInflater::TResult::Damaged, false},
        {"input cap", text, length, 1 << 20, length / 2, 0, TInflater::TResult::InputCap, false},
        // 400,000 bytes from a few hundred: more than the room the length gives (16 times it),
        // so zlib, growing its room, decodes it.
        {"beyond the room", runsText, static_cast<int64_t>(runs.size()), 1 << 20, 1 << 22, 0,
         TInflater::TResult::Done, false},
        {"the room expected", runsText, static_cast<int64_t>(runs.size()), 1 << 20, 1 << 22,
         400000, TInflater::TResult::Done, true},
    };
    for (const auto& c : cases) {
        TPDFFile file(Write(c.Text), TPDFFile::NoScan);
        TInflater whole, streaming;
        e3::TByteBuffer a, b;
        int64_t leftA = c.Left, leftB = c.Left;
        EXPECT_EQ(whole.Inflate(file, at, c.Cap, leftA, a, c.Length, c.Expect), c.Result) << c.Name;
        EXPECT_EQ(whole.WholeStreams(), c.Whole ? 1 : 0) << c.Name;
        EXPECT_EQ(streaming.Inflate(file, at, c.Cap, leftB, b, 0, c.Expect), c.Result) << c.Name;
        EXPECT_EQ(streaming.WholeStreams(), 0) << c.Name;
        EXPECT_EQ(leftA, leftB) << c.Name;
        EXPECT_TRUE(a.View() == b.View()) << c.Name << ": " << a.Size() << " and " << b.Size();
        if (c.Result == TInflater::TResult::Done && &c.Text != &runsText) {
            EXPECT_TRUE(a.View() == plain) << c.Name;
        }
        // A damaged stream made all that came before the damage, whatever its room.
        if (&c.Text == &damaged) {
            EXPECT_TRUE(a.View() == std::string_view(plain).substr(0, plain.size() / 2)) << c.Name;
        }
    }
    // Tries that do not finish are bounded: once their room adds up to the bound, every stream
    // goes to zlib alone, with the same outcome.
    TPDFFile sound(Write(text, "sound.pdf"), TPDFFile::NoScan);
    TPDFFile bad(Write(damaged, "damaged.pdf"), TPDFFile::NoScan);
    TInflater inflater;
    e3::TByteBuffer out;
    const int64_t cap = 8 << 20;
    for (int64_t k = 0; k < TInflater::MaxWholeWaste / cap; ++k) {
        int64_t left = 1 << 22;
        EXPECT_EQ(inflater.Inflate(bad, at, cap, left, out, length, cap), TInflater::TResult::Damaged);
    }
    int64_t left = 1 << 22;
    EXPECT_EQ(inflater.Inflate(sound, at, cap, left, out, length, cap), TInflater::TResult::Done);
    EXPECT_TRUE(out.View() == plain);
    EXPECT_EQ(inflater.WholeStreams(), 0);
    // What zlib took: the two header bytes and the deflate data, not the checksum after it.
    EXPECT_EQ(left, (1 << 22) - (length - 4));
}

TEST_F(PdfReaderTest, MarksOfATextAreFoundWhereverTheyStand) {
    // Each word at every place of a text's first 48 bytes: at each step of the scan's search,
    // across them and in the bytes after the last whole step; the words cut short, or with
    // something before them that makes them another word, mark nothing.
    using e3::TPDFObject;
    struct {
        const char* Words;
        uint8_t Marks;
        bool Linearized;
        bool FileSpec;
    } cases[] = {
        {"/Type /Font", TPDFObject::MarkFont, false, false},
        {"/FontFile2 9 0 R", TPDFObject::MarkFont | TPDFObject::MarkFontFile, false, false},
        {"/Type /Catalog", TPDFObject::MarkCatalog, false, false},
        {"/Type /ObjStm", TPDFObject::MarkObjStm, false, false},
        {"/Type /XRef", TPDFObject::MarkXRef, false, false},
        {"/Linearized 1", 0, true, false},
        {"/Type /FileSpec", 0, false, true},
        {"/TYPE/FILESPEC", 0, false, true},
        {"/Type/filespec", 0, false, true},
        {"/Fon /Catalo /ObjSt /FontFil", TPDFObject::MarkFont, false, false},
        {"/XLinearized 1 /Type /FileSpe", 0, false, false},
        {"(Font) % Catalog\n", TPDFObject::MarkFont | TPDFObject::MarkCatalog, false, false},
    };
    for (const auto& c : cases) {
        for (size_t pad = 0; pad < 48; ++pad) {
            const std::string text = "%PDF-1.4\n1 0 obj\n<<" + std::string(pad, ' ') + c.Words +
                                     " >>\nendobj\n";
            TPDFFile file(Write(text));
            ASSERT_EQ(file.Objects.size(), 1u) << c.Words << pad;
            const TPDFObject& o = file.Objects[0];
            EXPECT_EQ(o.Marks, c.Marks) << c.Words << " " << pad;
            EXPECT_EQ(o.Linearized, c.Linearized) << c.Words << " " << pad;
            EXPECT_EQ(o.FileSpec, c.FileSpec) << c.Words << " " << pad;
        }
    }
}

TEST_F(PdfReaderTest, TrailersAreNotedBetweenObjectsOnly) {
    // "trailer" at the start of a line between objects (after an object whose endobj is
    // missing, too), never inside a string, a dictionary or stream data, nor as part of a word.
    const std::string text =
        "%PDF-1.4\n1 0 obj\n<< /T (a\ntrailer\n) /D <<\ntrailer\n>> >>\nendobj\n"
        "2 0 obj\n<< /Length 9 >>\nstream\ntrailer\n\nendstream\nendobj\n"
        "trailers\n3 0 obj\n<< /Type /Pages >>\ntrailer\n<< /Root 1 0 R >>\n"
        "  trailer<< /Root 3 0 R >>\n";
    TPDFFile file(Write(text));
    const int64_t first = static_cast<int64_t>(text.find("trailer\n<< /Root")),
                  second = static_cast<int64_t>(text.find("trailer<<"));
    EXPECT_EQ(file.Trailers, (std::vector<int64_t>{first, second}));
    // The page tree's text ends where the trailer begins: its endobj is missing.
    ASSERT_EQ(file.Objects.size(), 3u);
    EXPECT_EQ(file.Objects[2].Number, 3);
    EXPECT_EQ(file.Objects[2].TextTo, first);
}

TEST(PdfSyntaxTest, DictionariesThatClose) {
    using e3::pdf::DictionaryCloses;
    struct {
        const char* Text;
        bool Closes;
    } cases[] = {
        {"<< /A 1 >>", true},
        {"  << /A (x) /B << /C [1 2] >> >> trailing", true},
        {"<< /A (a \\) b) >>", true},
        {"<< /A (a (nested) b) /B <41> >>", true},
        {"<< /A 1 % >>\n>>", true},
        {"<< /A (never closed >>", false},
        {"<< /A << /B 1 >>", false},
        {"<< /A [1 2 >>", false},  // an array left open: the dictionary's end is in it
        {"<< /A <414", false},
        {"/A 1 >>", false},
        {"(x) << >>", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DictionaryCloses(c.Text), c.Closes) << c.Text;
}

TEST_F(PdfReaderTest, ObjectsAreFoundByOffsetInAnyOrderOfAsking) {
    std::string text = "%PDF-1.4\n";
    std::vector<int64_t> offsets;
    for (int n = 1; n <= 20; ++n) {
        offsets.push_back(static_cast<int64_t>(text.size()));
        text += std::to_string(n) + " 0 obj\n<< >>\nendobj\n";
    }
    TPDFFile file(Write(text));
    ASSERT_EQ(file.Objects.size(), 20u);
    // Rising, falling, repeated, and offsets that lead to no header, one after the other.
    std::vector<int64_t> asked = offsets;
    asked.insert(asked.end(), offsets.rbegin(), offsets.rend());
    for (int64_t o : {offsets[3], offsets[3], offsets[3] + 1, int64_t(0), offsets[19] + 5,
                      offsets[0], offsets[10], int64_t(-1), offsets[11], offsets[12]})
        asked.push_back(o);
    size_t hint = 0;
    for (int64_t o : asked) EXPECT_EQ(file.ObjectAt(o, hint), file.ObjectAt(o)) << o;
}

TEST_F(PdfReaderTest, TableEntriesReadTheSameInEveryShape) {
    // The same five objects listed by tables whose entries are written as writers write them,
    // and in shapes no writer should use but readers take: each leads to the same objects.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Arial >>", "<< /Length 0 >>"};
    std::string objects = "%PDF-1.4\n";
    std::vector<size_t> at;
    for (size_t i = 0; i < bodies.size(); ++i) {
        at.push_back(objects.size());
        objects += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    auto ten = [](size_t v) {
        std::string d = std::to_string(v);
        return std::string(10 - d.size(), '0') + d;
    };
    const std::vector<std::pair<std::string, std::string>> shapes = {
        {" 00000 n \n", " 65535 f \n"},   // blank and LF
        {" 00000 n\r\n", " 65535 f\r\n"}, // CR LF
        {" 00000 n \r", " 65535 f \r"},   // blank and CR
        {" 0 n\n", " 65535 f\n"},         // a short generation
        {"  00000  n  \n", " 65535  f \n"},
    };
    for (const auto& [inUse, free] : shapes) {
        std::string text = objects;
        const size_t xref = text.size();
        text += "xref\n0 6\n" + ten(0) + free;
        for (size_t offset : at) text += ten(offset) + inUse;
        text += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
                "\n%%EOF\n";
        e3::TPDFDocument doc(Write(text));
        EXPECT_EQ(doc.GetPageCount(), 1) << inUse;
        EXPECT_EQ(doc.XRef.Size(), 6u) << inUse;
        EXPECT_FALSE(doc.Rebuilt) << inUse;
        for (size_t i = 0; i < at.size(); ++i) {
            const auto* e = doc.XRef.Find(static_cast<int64_t>(i + 1));
            ASSERT_TRUE(e) << inUse << i;
            EXPECT_TRUE(e->InUse()) << inUse << i;
            EXPECT_EQ(e->Offset(), static_cast<int64_t>(at[i])) << inUse << i;
        }
        EXPECT_FALSE(doc.XRef.Find(0)->InUse()) << inUse;
        EXPECT_FALSE(doc.AllFontsEmbedded()) << inUse;
    }
}

}  // namespace
