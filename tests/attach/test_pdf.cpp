// The PDF reader and the Annex F check of PDF attachments on files written by the tests.
#include <gtest/gtest.h>

#include <random>

#include "PdfBuilder.h"
#include "TestSupport.h"
#include "g3PDF.h"

using attachtest::TPdfBuilder;
using e3::CheckPDFAnnexF;
using e3::TPDFDocument;

namespace {

const std::string kVersionReason =
    "The PDF file you tried to attach does not comply with Annex F standard. It must be Adobe "
    "PDF version 1.1 or higher.";
const std::string kPagesReason = "Unknown number of pages in PDF file. File is rejected.";
const std::string kSizeReason =
    "The PDF file you tried to attach does not comply with Annex F standard. PDF pages format "
    "does not comply with format A4.";
const std::string kFileSpecReason =
    "The PDF file you tried to attach does not comply with Annex F standard. It appears to "
    "contain embedded OLE objects.";
const std::string kFontsReason =
    "The PDF file you tried to attach does not comply with Annex F standard. Some fonts used in "
    "it have not been embedded.";

class PdfTest : public ::testing::Test {
protected:
    testsupport::TempDir Dir{"e3pdf"};
    std::string Write(const std::string& bytes, const std::string& name = "a.pdf") {
        std::string path = Dir / name;
        testsupport::WriteAll(path, bytes);
        return path;
    }
    // The check's verdict and reason.
    std::pair<bool, std::string> Check(const std::string& bytes) {
        std::string reason;
        bool ok = CheckPDFAnnexF(Write(bytes), reason);
        return {ok, reason};
    }
};

TEST_F(PdfTest, VersionsFromTheHeader) {
    struct {
        const char* Version;
        bool Passes;
    } cases[] = {{"1.0", false}, {"1.1", true},  {"1.4", true}, {"1.7", true},
                 {"2.0", true},  {"x.y", false}, {"0.9", false}};
    for (const auto& c : cases) {
        auto [ok, reason] = Check(TPdfBuilder::OnePage("[0 0 595 842]", c.Version).Text());
        EXPECT_EQ(ok, c.Passes) << c.Version;
        EXPECT_EQ(reason, c.Passes ? "" : kVersionReason) << c.Version;
    }
}

TEST_F(PdfTest, PageSizes) {
    struct {
        const char* Box;
        bool Passes;
    } cases[] = {
        {"[0 0 595 842]", true},         // A4: 2099 x 2970 tenths of a millimetre
        {"[0 0 612 792]", true},         // Letter
        {"[0 0 612 1008]", false},       // Legal: 2159 x 3556
        {"[0 0 842 595]", true},         // A4 turned
        {"[0 0 595,28 841,89]", true},   // comma as decimal point
        {"[0 0 595.28 841.89]", true},   //
        {"[0 0 644 842]", false},        // 2272 wide: just over 227 mm
        {"[0 0 643 884]", true},         // 2268 x 3119
        {"[100 100 695 942]", true},     // a box that does not start at 0: x2 - x1 by y2 - y1
        {"[ 0 0 612 1008 ]", false},     // blanks inside the brackets
        {"[0\n0\n612\n1008]", false},    // line breaks between the numbers
        {"[-306 -504 306 504]", false},  // Legal centred on the origin
    };
    for (const auto& c : cases) {
        auto [ok, reason] = Check(TPdfBuilder::OnePage(c.Box).Text());
        EXPECT_EQ(ok, c.Passes) << c.Box;
        EXPECT_EQ(reason, c.Passes ? "" : kSizeReason) << c.Box;
    }
}

TEST_F(PdfTest, OversizedBoxInTheLastBlockAndAcrossBlockBorders) {
    for (size_t pad : {size_t(0), size_t(4090), size_t(4093), size_t(8190), size_t(20000)}) {
        TPdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
            .Obj(3, "<< /Type /Page /MediaBox [0 0 595 842] >>")
            .Raw(std::string(pad, ' '))
            .Obj(4, "<< /Type /Page /MediaBox [0 0 612 1008] >>")
            .Table("/Size 5 /Root 1 0 R");
        auto [ok, reason] = Check(b.Text());
        EXPECT_FALSE(ok) << pad;
        EXPECT_EQ(reason, kSizeReason) << pad;
    }
}

TEST_F(PdfTest, NewestTableWinsAlongPrev) {
    TPdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /MediaBox [0 0 595 842] >>")
        .Table("/Size 4 /Root 1 0 R");
    {
        TPDFDocument doc(Write(b.Text()));
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.Root, "1 0 R");
    }
    // An update replaces the page tree and the catalogue; the old objects stay in the file.
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R] /Count 3 >>")
        .Obj(5, "<< /Type /Catalog /Pages 2 0 R >>")
        .Table("/Size 6 /Root 5 0 R");
    TPDFDocument doc(Write(b.Text()));
    EXPECT_EQ(doc.Root, "5 0 R");
    EXPECT_EQ(doc.GetPageCount(), 3);
    // Older tables only fill what the newest does not list.
    ASSERT_TRUE(doc.XRefEntries.count(3));
    EXPECT_EQ(std::stoll(doc.XRefEntries.at(2).substr(0, 10)),
              static_cast<long long>(b.Text().rfind("2 0 obj")));
    EXPECT_EQ(std::stoll(doc.XRefEntries.at(3).substr(0, 10)),
              static_cast<long long>(b.Text().find("3 0 obj")));
    // The superseded object 2 is no longer among the scanned objects.
    int pages = 0;
    for (const auto& o : doc.File.Objects) pages += o.Number == 2;
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(Check(b.Text()).first);
}

TEST_F(PdfTest, PrevChainsThatLoopOrPointAnywhereEnd) {
    std::string base = TPdfBuilder::OnePage("[0 0 595 842]").Text();
    size_t xref = base.find("xref\n");
    for (std::string prev :
         std::vector<std::string>{std::to_string(xref), "0", "-5", "99999999999", "abc", "1e9"}) {
        std::string text = base;
        size_t t = text.find("/Root 1 0 R");
        text.insert(t, "/Prev " + prev + " ");
        TPDFDocument doc(Write(text));
        EXPECT_EQ(doc.GetPageCount(), 1) << prev;
    }
}

TEST_F(PdfTest, Fonts) {
    using Objs = std::vector<std::pair<int, std::string>>;
    const std::string arial =
        "<< /Type /Font /Subtype /TrueType /BaseFont /Arial "
        "/FontDescriptor 6 0 R >>";
    const std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /Arial "
        "/DescendantFonts [8 0 R] >>";
    const std::string cid =
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial "
        "/FontDescriptor 6 0 R >>";
    const std::string embedded = "<< /Type /FontDescriptor /FontName /Arial /FontFile2 7 0 R >>";
    const std::string bare = "<< /Type /FontDescriptor /FontName /Arial >>";
    struct {
        const char* Name;
        Objs Objects;
        bool Passes;
    } cases[] = {
        {"no fonts", {}, true},
        {"Helvetica without descriptor",
         {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
         true},
        {"Times-Bold", {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>"}}, true},
        {"Arial without font file", {{5, arial}, {6, bare}}, false},
        {"Arial embedded", {{5, arial}, {6, embedded}}, true},
        {"composite, descendant embedded", {{5, type0}, {8, cid}, {6, embedded}}, true},
        {"composite, descendant not embedded", {{5, type0}, {8, cid}, {6, bare}}, false},
    };
    for (const auto& c : cases) {
        TPdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /MediaBox [0 0 595 842] >>");
        for (const auto& [n, body] : c.Objects) b.Obj(n, body);
        b.Table("/Size 9 /Root 1 0 R");
        auto [ok, reason] = Check(b.Text());
        EXPECT_EQ(ok, c.Passes) << c.Name;
        EXPECT_EQ(reason, c.Passes ? "" : kFontsReason) << c.Name;
    }
    // The font list names each font once, embedded ones marked.
    TPdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(5, arial).Obj(6, embedded);
    b.Obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>").Table("/Root 1 0 R");
    TPDFDocument doc(Write(b.Text()));
    std::vector<std::string> fonts;
    EXPECT_EQ(doc.GetFonts(fonts), 2);
    EXPECT_EQ(fonts, (std::vector<std::string>{"Embeded; Arial; TrueType", "Courier; Type1"}));
}

TEST_F(PdfTest, FileSpecifications) {
    TPdfBuilder spaced;
    spaced.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Obj(4, "<< /Type /FileSpec /F (a.doc) >>")
        .Table("/Size 5 /Root 1 0 R");
    auto [ok, reason] = Check(spaced.Text());
    EXPECT_FALSE(ok);
    EXPECT_EQ(reason, kFileSpecReason);

    TPdfBuilder lower;
    lower.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Obj(4, "<< /type /filespec /F (a.doc) >>")
        .Table("/Size 5 /Root 1 0 R");
    EXPECT_EQ(Check(lower.Text()).second, kFileSpecReason);

    TPdfBuilder joined;
    joined.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Obj(4, "<< /Type/FileSpec /F (a.doc) >>")
        .Table("/Size 5 /Root 1 0 R");
    // A page count of 0 counts as known.
    EXPECT_EQ(Check(joined.Text()), std::make_pair(true, std::string()));
}

TEST_F(PdfTest, CrossReferenceStreamLeavesOnlyTheLinearizedCount) {
    std::string head = "%PDF-1.5\n";
    std::string lin = "1 0 obj\n<< /Linearized 1 /N 2 /L 999 >>\nendobj\n";
    std::string body = "2 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n";
    std::string xs = "9 0 obj\n<< /Type /XRef /Size 10 >>\nstream\nxx\nendstream\nendobj\n";
    std::string withLin = head + lin + body;
    std::string text = withLin + xs + "startxref\n" + std::to_string(withLin.size()) + "\n%%EOF\n";
    TPDFDocument doc(Write(text));
    EXPECT_TRUE(doc.XRefEntries.empty());
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_TRUE(Check(text).first);

    std::string noLin = head + body;
    std::string text2 = noLin + xs + "startxref\n" + std::to_string(noLin.size()) + "\n%%EOF\n";
    EXPECT_EQ(Check(text2), std::make_pair(false, kPagesReason));
}

TEST_F(PdfTest, NotAPdfAndTinyFiles) {
    EXPECT_EQ(Check("PK\3\4 not a pdf at all, just some bytes"),
              std::make_pair(false, std::string()));
    EXPECT_EQ(Check(""), std::make_pair(false, std::string()));
    std::string reason;
    EXPECT_FALSE(CheckPDFAnnexF(Dir / "missing.pdf", reason));
    EXPECT_EQ(reason, "");
    // Thirty bytes or less: no search for "startxref" (no table, no page count).
    std::string tiny = "%PDF-1.4\nstartxref\n0\n%%EOF\n";
    ASSERT_LE(tiny.size(), 30u);
    TPDFDocument doc(Write(tiny));
    EXPECT_EQ(doc.StartXRef, -1);
    EXPECT_EQ(Check(tiny), std::make_pair(false, kPagesReason));
}

TEST_F(PdfTest, StartXRefFoundBehindTrailingBytes) {
    std::string good = TPdfBuilder::OnePage("[0 0 595 842]").Text();
    for (std::string tail : {std::string(), std::string("\r\n\r\n"), std::string(5000, ' '),
                             std::string(40000, 'x') + "\n", std::string("\0\0\0", 3)}) {
        TPDFDocument doc(Write(good + tail));
        EXPECT_EQ(doc.StartXRef, static_cast<int64_t>(good.find("xref\n"))) << tail.size();
        EXPECT_EQ(doc.GetPageCount(), 1) << tail.size();
    }
    // CR line ends and blanks after the keyword.
    std::string cr = good;
    for (char& c : cr)
        if (c == '\n') c = '\r';
    size_t k = cr.rfind("startxref");
    cr.insert(k + 9, "   ");
    TPDFDocument doc(Write(cr));
    EXPECT_EQ(doc.GetPageCount(), 1);
}

TEST_F(PdfTest, DictionaryValues) {
    EXPECT_EQ(TPDFDocument::GetValue("/Pages 3 0 R /Type /Catalog", "Pages", ""), "3 0 R");
    EXPECT_EQ(TPDFDocument::GetValue("/BaseFont /Helvetica-Bold", "BaseFont", ""),
              "Helvetica-Bold");
    EXPECT_EQ(TPDFDocument::GetValue("/Count 7>>", "Count", ""), "7");
    EXPECT_EQ(TPDFDocument::GetValue("/Type /Page", "Count", ""), "");
    EXPECT_TRUE(TPDFDocument::IsValue("/Type /Font /Subtype /Type1", "Type", "Font"));
    EXPECT_TRUE(TPDFDocument::IsValue("/Type/Font", "Type", "Font"));
    EXPECT_FALSE(TPDFDocument::IsValue("/Type /FontDescriptor", "Type", "Font"));
    // A name at the very end leaves nothing to read: the look-up is abandoned.
    EXPECT_THROW(TPDFDocument::GetValue("/Root", "Root", ""), e3::EPDFError);
}

TEST_F(PdfTest, TruncatedAndDamagedFilesGiveAVerdict) {
    std::string good = TPdfBuilder::OnePage("[0 0 595 842]").Text();
    for (size_t n = 0; n <= good.size(); ++n) {
        std::string reason;
        CheckPDFAnnexF(Write(good.substr(0, n)), reason);
    }
    std::mt19937 rng(12);
    for (int round = 0; round < 300; ++round) {
        std::string t = good;
        for (int k = 0; k < 4; ++k) t[rng() % t.size()] = static_cast<char>(rng());
        std::string reason;
        CheckPDFAnnexF(Write(t), reason);
    }
    // Counts and offsets far beyond the file.
    for (const char* table : {"xref\n0 2000000000\n", "xref\n2147483647 5\n",
                              "xref\n9223372036854775807 1\n", "xref\n-1 3\n", "xref\n0 -3\n"}) {
        std::string t = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
        size_t x = t.size();
        t += table;
        t += "0000000009 00000 n \ntrailer\n<< /Root 1 0 R >>\nstartxref\n" + std::to_string(x) +
             "\n%%EOF\n";
        std::string reason;
        EXPECT_FALSE(CheckPDFAnnexF(Write(t), reason)) << table;
    }
}

TEST_F(PdfTest, ObjectScanKeysAndOffsets) {
    std::string t =
        "%PDF-1.4\n  12 0 obj\r\n<< /A 1\r\n/B 2 >>\r\nendobj\n7 0 obj\n<< /S 1 >>\n"
        "stream\nabc 5 0 obj endstream\nendobj\nx obj endobj\n";
    TPDFDocument doc(Write(t));
    ASSERT_GE(doc.File.Objects.size(), 2u);
    EXPECT_EQ(doc.File.Objects[0].Number, 12);
    EXPECT_EQ(doc.File.Objects[0].Key, "  12 0");
    EXPECT_EQ(doc.File.Objects[0].Offset, static_cast<int64_t>(t.find("12 0 obj")));
    EXPECT_EQ(doc.File.ObjectText(doc.File.Objects[0]), "/A 1  /B 2");
    EXPECT_EQ(doc.File.Objects[1].Number, 7);
    EXPECT_EQ(doc.File.ObjectText(doc.File.Objects[1]), "/S 1");
    EXPECT_EQ(doc.File.Version, "1.4");
}

}  // namespace
