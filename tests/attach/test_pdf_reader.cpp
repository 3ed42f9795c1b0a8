// The units of the PDF reader on their own: the object scan of the file, the compact
// cross-reference table and the stream decoder.
#include <gtest/gtest.h>

#include "PdfBuilder.h"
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
    std::string Write(const std::string& bytes) {
        std::string path = Dir / "a.pdf";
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

}  // namespace
