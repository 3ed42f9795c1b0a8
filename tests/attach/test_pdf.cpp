// The PDF reader and the Annex F check of PDF attachments on files written by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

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

// Object 7 of the documents whose descriptors name "/FontFile2 7 0 R": a stream, as a font
// file is.
const std::string kFontFile = "<< /Length 4 >>\nstream\nabcd\nendstream";

// The text with its linearization dictionary's "/L 000000" set to the text's length.
std::string WithLength(std::string text) {
    size_t p = text.find("/L 000000");
    if (p != std::string::npos) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%06zu", text.size());
        text.replace(p + 3, 6, digits);
    }
    return text;
}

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
    ASSERT_TRUE(doc.XRef.Count(3));
    EXPECT_EQ(doc.XRef.Find(2)->Offset(), static_cast<long long>(b.Text().rfind("2 0 obj")));
    EXPECT_EQ(doc.XRef.Find(3)->Offset(),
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
    const std::string missing = "<< /Type /FontDescriptor /FontName /Arial /FontFile2 77 0 R >>";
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
        // The descriptor names its font file by key and reference: embedded, whether or not the
        // file has that object.
        {"Arial, its font file not in the file", {{5, arial}, {6, missing}}, true},
        {"composite, its descendant's font file not in the file",
         {{5, type0}, {8, cid}, {6, missing}}, true},
    };
    for (const auto& c : cases) {
        TPdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /MediaBox [0 0 595 842] >>")
            .Obj(7, kFontFile);
        for (const auto& [n, body] : c.Objects) b.Obj(n, body);
        b.Table("/Size 9 /Root 1 0 R");
        auto [ok, reason] = Check(b.Text());
        EXPECT_EQ(ok, c.Passes) << c.Name;
        EXPECT_EQ(reason, c.Passes ? "" : kFontsReason) << c.Name;
    }
    // The font list names each font once, embedded ones marked.
    TPdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(5, arial).Obj(6, embedded).Obj(7, kFontFile);
    b.Obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>").Table("/Root 1 0 R");
    TPDFDocument doc(Write(b.Text()));
    std::vector<std::string> fonts;
    EXPECT_EQ(doc.GetFonts(fonts), 2);
    EXPECT_EQ(fonts, (std::vector<std::string>{"Embeded; Arial; TrueType", "Courier; Type1"}));
    // The same for a font file the file does not have, and a composite font's descendant.
    TPdfBuilder lost;
    lost.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(5, type0).Obj(8, cid).Obj(6, missing);
    lost.Table("/Root 1 0 R");
    TPDFDocument lostDoc(Write(lost.Text()));
    EXPECT_EQ(lostDoc.GetFonts(fonts), 2);
    EXPECT_EQ(fonts, (std::vector<std::string>{"Embeded; Arial; Type0", "Embeded; Arial; CIDFontType2"}));
}

TEST_F(PdfTest, FilespecMarksOfAttachedFiles) {
    TPdfBuilder spaced;
    spaced.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(4, "<< /Type /FileSpec /F (a.doc) >>")
        .Table("/Size 5 /Root 1 0 R");
    auto [ok, reason] = Check(spaced.Text());
    EXPECT_FALSE(ok);
    EXPECT_EQ(reason, kFileSpecReason);

    TPdfBuilder lower;
    lower.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(4, "<< /type /filespec /F (a.doc) >>")
        .Table("/Size 5 /Root 1 0 R");
    EXPECT_EQ(Check(lower.Text()).second, kFileSpecReason);

    TPdfBuilder joined;
    joined.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(4, "<< /Type/FileSpec /F (a.doc) >>")
        .Table("/Size 5 /Root 1 0 R");
    EXPECT_EQ(Check(joined.Text()), std::make_pair(false, kFileSpecReason));
}

TEST_F(PdfTest, CrossReferenceStreamLeavesOnlyTheLinearizedCount) {
    // The stream does not decode and the objects give no page tree: the count comes only from
    // the linearization dictionary, and only while the file has the length it says.
    std::string head = "%PDF-1.5\n";
    std::string lin = "1 0 obj\n<< /Linearized 1 /N 2 /L 000000 >>\nendobj\n";
    std::string body = "2 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n";
    std::string xs = "9 0 obj\n<< /Type /XRef /Size 10 >>\nstream\nxx\nendstream\nendobj\n";
    std::string withLin = head + lin + body;
    std::string text =
        WithLength(withLin + xs + "startxref\n" + std::to_string(withLin.size()) + "\n%%EOF\n");
    TPDFDocument doc(Write(text));
    EXPECT_FALSE(doc.TablesRead);
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_TRUE(Check(text).first);

    std::string noLin = head + body;
    std::string text2 = noLin + xs + "startxref\n" + std::to_string(noLin.size()) + "\n%%EOF\n";
    EXPECT_EQ(Check(text2), std::make_pair(false, kPagesReason));
    // Cut short, or grown, the file is no longer the linearized file the dictionary describes.
    EXPECT_EQ(Check(text.substr(0, text.size() - 7)), std::make_pair(false, kPagesReason));
    EXPECT_EQ(Check(text + "% more\n"), std::make_pair(false, kPagesReason));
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
    // Names are read with their escapes; strings, comments and escapes of delimiters are not.
    struct {
        const char* Text;
        const char* Names;
    } escapes[] = {
        {"/Type /F#6fnt /Media#42ox [0 0 1 1]", "/Type /Font /MediaBox [0 0 1 1]"},
        {"/F#6Fnt", "/Font"},
        {"/A#20B /C#2fD /E#23F /G#00", "/A#20B /C#2fD /E#23F /G#00"},
        {"/T (a #46 b) <41> % /F#6fnt\n/X#41", "/T (a #46 b) <41> % /F#6fnt\n/XA"},
        {"/F#6 /F#", "/F#6 /F#"},
    };
    for (const auto& c : escapes) {
        std::string text = c.Text;
        e3::pdf::DecodeNames(text);
        EXPECT_EQ(text, c.Names) << c.Text;
    }
}

TEST_F(PdfTest, StreamDictionariesReadOnceGiveWhatEachLookUpGives) {
    const std::vector<std::string> dicts = {
        "<< /Type /ObjStm /N 100 /First 833 /Length 2057 /Filter /FlateDecode >>",
        " /Length 12 0 R /Filter [/FlateDecode] /DecodeParms << /Predictor 12 /Columns 5 >> ",
        "<</Type/XRef/W[1 3 1]/Index[0 5 10 2]/Size 12/Root 1 0 R/ID[<ab><cd>]/Prev 99>>",
        "<< /Length 5 % /Filter /None\n /Filter /FlateDecode /N (a /First 1) /First 4 >>",
        "<< /N 1 /N 2 /Length 7 0 /Type /ObjStm >> /First 3",
        "<< /Length 1 2 3 R /Nested << /Length 9 >> /Arr [ /Length 8 ] /Last",
        "", "<<", ">>", "/Length", "<< 12 /Length 3 >>",
    };
    const std::vector<std::string> keys = {"Type", "N", "First", "Length", "Filter",
                                           "DecodeParms", "W", "Index", "Size", "Root",
                                           "ID", "Prev", "Nested", "Arr", "Last", "Missing"};
    for (const std::string& d : dicts) {
        e3::pdf::TDictIndex index;
        index.Read(d);
        for (const std::string& k : keys) {
            EXPECT_EQ(index.Value(d, k), e3::pdf::DictValue(d, k)) << d << " " << k;
            EXPECT_EQ(index.Int(d, k, -7), e3::pdf::DictInt(d, k, -7)) << d << " " << k;
        }
    }
    e3::pdf::TDictIndex index;
    const std::string d = dicts[0];
    index.Read(d);
    EXPECT_EQ(index.Value(d, "Filter"), "/FlateDecode");
    EXPECT_EQ(index.Int(d, "First", -1), 833);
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
    EXPECT_EQ(doc.File.Key(doc.File.Objects[0]), "  12 0");
    EXPECT_EQ(doc.File.Objects[0].Offset, static_cast<int64_t>(t.find("12 0 obj")));
    EXPECT_EQ(doc.File.ObjectText(doc.File.Objects[0]), "/A 1  /B 2");
    EXPECT_EQ(doc.File.Objects[1].Number, 7);
    EXPECT_EQ(doc.File.ObjectText(doc.File.Objects[1]), "/S 1");
    EXPECT_EQ(doc.File.Version, "1.4");
}

// ---------------------------------------------------------------- compressed sections

using Objs = std::vector<std::pair<int, std::string>>;

size_t CompressedCount(const TPDFDocument& doc) {
    const auto& e = doc.XRef.Entries();
    return static_cast<size_t>(std::count_if(e.begin(), e.end(), [](const auto& x) { return x.Compressed(); }));
}

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
// Packed objects for object streams: a Legal page (3 0 obj) and a TrueType font whose descriptor
// is 6 0 obj.
const std::string kLegalPage = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 1008]>>";
const std::string kArialFont =
    "<</Type/Font/Subtype/TrueType/BaseFont/Arial/FontDescriptor 6 0 R>>";
std::string Page(const std::string& box) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " >>";
}
const std::string kArial =
    "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor 6 0 R >>";
const std::string kBareDescriptor = "<< /Type /FontDescriptor /FontName /Arial >>";
const std::string kEmbeddedDescriptor =
    "<< /Type /FontDescriptor /FontName /Arial /FontFile2 7 0 R >>";
const std::string kFileSpec = "<< /Type /Filespec /F (a.doc) /EF << /F 8 0 R >> >>";

// A PDF 1.5 document whose catalogue, page tree, page and extra objects sit in object stream
// 10, listed by cross-reference stream 11 (no linearization object).
std::string CompressedDocument(const std::string& box, const Objs& extra = {},
                               bool predictor = false, const std::string& linearized = "") {
    TPdfBuilder b("1.5");
    if (!linearized.empty()) b.Obj(20, linearized);
    Objs objects = {{1, kCatalog}, {2, kPages}, {3, Page(box)}};
    objects.insert(objects.end(), extra.begin(), extra.end());
    b.ObjStm(10, objects);
    if (!extra.empty()) b.Obj(7, kFontFile);
    b.XRefStream(11, "/Root 1 0 R", predictor);
    return b.Text();
}

// The first bytes of object n's stream data set to zero: the zlib header no longer reads.
std::string DamageStream(std::string text, int n) {
    size_t obj = text.find("\n" + std::to_string(n) + " 0 obj");
    size_t data = text.find("stream\n", obj) + 7;
    text[data] = '\0';
    text[data + 1] = '\0';
    return text;
}

// Rows of a cross-reference stream with /W [1 4 2].
std::string XRefRow(int type, uint64_t f2, int f3) {
    std::string r(1, static_cast<char>(type));
    for (int k = 3; k >= 0; --k) r.push_back(static_cast<char>((f2 >> (8 * k)) & 0xFF));
    r.push_back(static_cast<char>((f3 >> 8) & 0xFF));
    r.push_back(static_cast<char>(f3 & 0xFF));
    return r;
}

// The text with a cross-reference stream (object 99, rows of /W [1 4 2] for the subsections
// of `index`, /Root 1 0 R) and startxref appended.
std::string WithXRefStream(const std::string& text, const std::string& index,
                           const std::string& rows) {
    std::string z = attachtest::Deflate(rows);
    return text + "99 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index +
           "] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(z.size()) +
           " >>\nstream\n" + z + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(text.size()) + "\n%%EOF\n";
}

class PdfStreamTest : public PdfTest {
protected:
    std::vector<std::string> Log;
    std::pair<bool, std::string> CheckLogged(const std::string& bytes) {
        std::string reason;
        Log.clear();
        bool ok = CheckPDFAnnexF(Write(bytes), reason, {},
                                 [&](const std::string& m) { Log.push_back(m); });
        return {ok, reason};
    }
    bool Logged(const std::string& part) const {
        for (const auto& l : Log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PdfStreamTest, CrossReferenceStreamsAreJudgedLikeTables) {
    struct {
        const char* Name;
        std::string Text;
        std::pair<bool, std::string> Verdict;
    } cases[] = {
        {"A4 in an object stream", CompressedDocument("[0 0 595 842]"), {true, ""}},
        {"rows under PNG predictors", CompressedDocument("[0 0 595 842]", {}, true), {true, ""}},
        {"Legal in an object stream", CompressedDocument("[0 0 612 1008]"), {false, kSizeReason}},
        {"objects outside streams",
         TPdfBuilder("1.5")
             .Obj(1, kCatalog)
             .Obj(2, kPages)
             .Obj(3, Page("[0 0 595 842]"))
             .XRefStream(4, "/Root 1 0 R")
             .Text(),
         {true, ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckLogged(c.Text), c.Verdict) << c.Name;
        EXPECT_TRUE(Log.empty()) << c.Name << ": " << (Log.empty() ? "" : Log[0]);
    }
    TPDFDocument doc(Write(CompressedDocument("[0 0 595 842]", {}, true)));
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.Root, "1 0 R");
    EXPECT_EQ(CompressedCount(doc), 3u);
    ASSERT_TRUE(doc.XRef.Find(3) && doc.XRef.Find(3)->Compressed());
    EXPECT_EQ(doc.XRef.Find(3)->Stream(), 10);
    EXPECT_EQ(doc.XRef.Find(3)->Index(), 2);
    EXPECT_EQ(doc.XRef.Find(10)->Offset(),
              static_cast<long long>(doc.File.Objects[0].Offset));
    EXPECT_EQ(doc.ObjectTextByRef("2 0 R"), "/Type /Pages /Kids [3 0 R] /Count 1");
}

TEST_F(PdfStreamTest, FontsAndFileSpecsInObjectStreamsAreSeen) {
    const std::string lin = "<< /Linearized 1 /N 1 /L 9999 >>";
    struct {
        const char* Name;
        Objs Extra;
        std::pair<bool, std::string> Verdict;
    } cases[] = {
        {"font not embedded", {{5, kArial}, {6, kBareDescriptor}}, {false, kFontsReason}},
        {"font embedded", {{5, kArial}, {6, kEmbeddedDescriptor}}, {true, ""}},
        {"standard font",
         {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}},
         {true, ""}},
        {"attached file", {{4, kFileSpec}}, {false, kFileSpecReason}},
    };
    for (const auto& c : cases)
        for (const std::string& l : {lin, std::string()})
            EXPECT_EQ(Check(CompressedDocument("[0 0 595 842]", c.Extra, false, l)), c.Verdict)
                << c.Name << (l.empty() ? "" : ", linearized");
}

TEST_F(PdfStreamTest, HybridFileReadsBothKindsOfSection) {
    for (const auto& [font, verdict] :
         std::vector<std::pair<std::string, std::pair<bool, std::string>>>{
             {kArial, {false, kFontsReason}},
             {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", {true, ""}}}) {
        TPdfBuilder b("1.5");
        b.Obj(1, kCatalog).Obj(2, kPages).Obj(6, kBareDescriptor);
        b.ObjStm(10, {{3, Page("[0 0 595 842]")}, {5, font}})
            .HybridTable(11, "/Size 12 /Root 1 0 R");
        TPDFDocument doc(Write(b.Text()));
        EXPECT_EQ(doc.GetPageCount(), 1);
        // The stream fills what the table of its own section gives as free.
        ASSERT_TRUE(doc.XRef.Find(3));
        EXPECT_TRUE(doc.XRef.Find(3)->Compressed());
        EXPECT_EQ(doc.ObjectTextByRef("3 0 R"),
                  "/Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]");
        EXPECT_EQ(Check(b.Text()), verdict);
    }
}

TEST_F(PdfStreamTest, PrevChainsRunThroughStreamsAndTables) {
    // Stream, then a stream that replaces the page tree from a new object stream.
    TPdfBuilder ss("1.5");
    ss.ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}})
        .XRefStream(11, "/Root 1 0 R")
        .ObjStm(12, {{2, "<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R] /Count 3 >>"}})
        .XRefStream(13, "/Root 1 0 R");
    // Stream, then a table that replaces it with a plain object.
    TPdfBuilder st("1.5");
    st.ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}})
        .XRefStream(11, "/Root 1 0 R")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>")
        .Table("/Size 12 /Root 1 0 R");
    // Table, then a stream.
    TPdfBuilder ts("1.5");
    ts.Obj(1, kCatalog)
        .Obj(2, kPages)
        .Obj(3, Page("[0 0 595 842]"))
        .Table("/Size 4 /Root 1 0 R")
        .ObjStm(10, {{2, "<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R 3 0 R] /Count 4 >>"}})
        .XRefStream(11, "/Root 1 0 R");
    for (const auto& [b, count] :
         std::vector<std::pair<TPdfBuilder, int>>{{ss, 3}, {st, 2}, {ts, 4}}) {
        TPDFDocument doc(Write(b.Text()));
        EXPECT_EQ(doc.GetPageCount(), count);
        EXPECT_EQ(doc.ObjectTextByRef("3 0 R"), "/Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]")
            << count;
        EXPECT_TRUE(Check(b.Text()).first) << count;
    }
    // A stream whose /Prev names itself, or a table that names it back, ends the chain.
    std::string self = CompressedDocument("[0 0 595 842]");
    size_t x = self.rfind("11 0 obj");
    std::string loop = self;
    loop.insert(loop.find("/Root 1 0 R", x), "/Prev " + std::to_string(x) + " ");
    EXPECT_EQ(TPDFDocument(Write(loop)).GetPageCount(), 1);
}

TEST_F(PdfStreamTest, DamagedStreamsAreLoggedAndTheFileJudgedOnWhatWasRead) {
    const std::string lin = "<< /Linearized 1 /N 2 /L 9999 >>";
    // A cross-reference stream that does not decode: the cross-reference is rebuilt from the
    // objects, as readers do, and the object stream among them gives the page tree.
    std::string noLin = DamageStream(CompressedDocument("[0 0 595 842]"), 11);
    EXPECT_EQ(CheckLogged(noLin), std::make_pair(true, std::string()));
    EXPECT_TRUE(Logged("cross-reference stream at offset")) << (Log.empty() ? "" : Log[0]);
    EXPECT_TRUE(Logged("damaged compressed data"));
    std::string withLin = DamageStream(CompressedDocument("[0 0 595 842]", {}, false, lin), 11);
    TPDFDocument doc(Write(withLin));
    EXPECT_FALSE(doc.TablesRead);
    EXPECT_TRUE(doc.Rebuilt);
    EXPECT_EQ(doc.GetPageCount(), 1);
    // An object stream that does not decode: its objects are missing.
    EXPECT_EQ(CheckLogged(DamageStream(CompressedDocument("[0 0 595 842]"), 10)),
              std::make_pair(false, kPagesReason));
    EXPECT_TRUE(Logged("PDF object stream 10 at offset"));
    // A filter the reader does not decode.
    std::string lzw = CompressedDocument("[0 0 595 842]");
    lzw.replace(lzw.find("/FlateDecode"), 12, "/LZWDecode  ");
    EXPECT_EQ(CheckLogged(lzw), std::make_pair(false, kPagesReason));
    EXPECT_TRUE(Logged("filter /LZWDecode not read"));
    // Cut short inside the stream.
    std::string cut = CompressedDocument("[0 0 595 842]");
    cut.resize(cut.find("stream\n", cut.find("\n10 0 obj")) + 12);
    EXPECT_FALSE(Check(cut).first);
}

TEST_F(PdfStreamTest, DecompressionBombsStopAtTheCaps) {
    // One stream decoding past its cap.
    TPdfBuilder one("1.5");
    one.ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}},
               std::string(TPDFDocument::MaxStreamDecoded, ' '))
        .XRefStream(11, "/Root 1 0 R");
    EXPECT_LT(one.Text().size(), 64u << 10);
    EXPECT_EQ(CheckLogged(one.Text()), std::make_pair(false, kPagesReason));
    EXPECT_TRUE(Logged("decodes to more than " + std::to_string(TPDFDocument::MaxStreamDecoded)));
    // Streams each under the cap that together pass the file's cap: the last ones stay shut.
    TPdfBuilder many("1.5");
    const int64_t each = TPDFDocument::MaxStreamDecoded - 4096;
    const int streams = static_cast<int>(TPDFDocument::MaxFileDecoded / each) + 1;
    for (int k = 0; k < streams; ++k)
        many.ObjStm(10 + k, {{30 + k, "<< /Filler true >>"}}, std::string(each, ' '));
    many.ObjStm(10 + streams, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}})
        .XRefStream(9, "/Root 1 0 R");
    EXPECT_EQ(CheckLogged(many.Text()), std::make_pair(false, kPagesReason));
    EXPECT_TRUE(Logged("decode to more than " + std::to_string(TPDFDocument::MaxFileDecoded)));
    // More objects than a stream may hold.
    EXPECT_EQ(CheckLogged(TPdfBuilder("1.5")
                              .ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}},
                                      "", TPDFDocument::MaxObjectsPerStream + 1)
                              .XRefStream(11, "/Root 1 0 R")
                              .Text()),
              std::make_pair(false, kPagesReason));
    EXPECT_TRUE(Logged("more than " + std::to_string(TPDFDocument::MaxObjectsPerStream)));
    // A cross-reference stream listing far more objects than the file can hold: the entries
    // stop at the cap that the file's size sets.
    std::string rows;
    const int64_t listed = TPDFDocument::MinStreamEntries + 20000;
    for (int64_t k = 0; k < listed; ++k) rows += std::string("\2\0\0\0\12\0\0", 7);
    std::string z = attachtest::Deflate(rows);
    std::string head = TPdfBuilder("1.5")
                           .ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}})
                           .Text();
    std::string flood = head + "99 0 obj\n<< /Type /XRef /W [1 4 2] /Index [100 " +
                        std::to_string(listed) + "] /Root 1 0 R /Filter /FlateDecode >>\nstream\n" +
                        z + "\nendstream\nendobj\nstartxref\n" + std::to_string(head.size()) +
                        "\n%%EOF\n";
    // Its page tree is found where readers find it: the cross-reference names none of the
    // objects, so it is rebuilt from them.
    EXPECT_EQ(CheckLogged(flood), std::make_pair(true, std::string()));
    EXPECT_TRUE(Logged("entries in the file's cross-reference streams"));
    TPDFDocument floodDoc(Write(flood));
    EXPECT_TRUE(floodDoc.Rebuilt);
    EXPECT_EQ(floodDoc.StreamEntries(),
              TPDFDocument::MinStreamEntries +
                  static_cast<int64_t>(flood.size()) / TPDFDocument::BytesPerEntry);
    // An object stream said to lie in an object stream is not opened; the catalogue in it is
    // then reached through the rebuilt cross-reference, which places the stream in the file.
    TPdfBuilder nested("1.5");
    nested.ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}})
        .ObjStm(12, {{10, "<< /Type /ObjStm /N 0 /First 0 >>"}})
        .XRefStream(11, "/Root 1 0 R");
    EXPECT_EQ(CheckLogged(nested.Text()), std::make_pair(true, std::string()));
    EXPECT_TRUE(Logged("object stream 10 lies in an object stream itself"));
}

TEST_F(PdfTest, MarksInLongObjectTextsAcrossScanBlocks) {
    // The /Filespec and /Linearized marks are found wherever the scan's blocks cut
    // a long object text, and the text is read again whole.
    for (size_t pad :
         {size_t(32700), size_t(32755), size_t(32760), size_t(65530), size_t(100000)}) {
        TPdfBuilder b;
        b.Obj(1, kCatalog)
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(4, "<< /Pad (" + std::string(pad, 'a') + ") /Type\n/FileSpec >>")
            .Table("/Size 5 /Root 1 0 R");
        EXPECT_EQ(Check(b.Text()), std::make_pair(false, kFileSpecReason)) << pad;
        std::string t = WithLength("%PDF-1.4\n1 0 obj\n<< /N 3 /Pad (" + std::string(pad, 'b') +
                                   ") /Linearized 1 /L 000000 >>\nendobj\n");
        TPDFDocument doc(Write(t));
        EXPECT_EQ(doc.GetPageCount(), 3) << pad;
        ASSERT_EQ(doc.File.Objects.size(), 1u);
        EXPECT_EQ(doc.File.ObjectText(doc.File.Objects[0]).size(), pad + 36) << pad;
    }
}

// ---------------------------------------------------------------- what real files hold

TEST_F(PdfTest, FileSpecNamesAsPdfReadsThem) {
    struct {
        const char* Dict;
        bool Attachment;
    } cases[] = {
        {"<< /Type /FileSpec /F (a.doc) >>", true},
        {"<</Type/Filespec/F(a.doc)/EF<</F 8 0 R>>>>", true},
        {"<< /Type\n/FileSpec >>", true},
        {"<< /Type\r\n\t/FileSpec >>", true},
        {"<< /Type % a comment\n/FileSpec >>", true},
        {"<< /TYPE/FILESPEC >>", true},
        {"<< /Type /Annot /Subtype /FileAttachment /FS << /Type/Filespec /F (a.doc) >> >>", true},
        {"<< /Title (/Type /FileSpec) /Type /Annot >>", false},
        {"<< /Title (a \\) /Type /FileSpec) >>", false},
        {"<< /Title (nested (/Type) /FileSpec) >>", false},
        {"<< /Note <2F54797065> /Type /Annot >> % /Type /FileSpec", false},
        {"<< /Type /FileSpecial >>", false},
        {"<< /Type /Annot /FileSpec 3 >>", false},
        {"<< /Type (x) /FileSpec 3 >>", false},
        // Names with escapes, Filespec dictionaries by their /EF, file attachment annotations.
        {"<< /Type /F#69le#53pec >>", true},
        {"<< /Type /File#20Spec >>", false},
        {"<< /Type /F#69lespe >>", false},
        {"<< /F (a.doc) /EF << /F 8 0 R >> >>", true},
        {"<< /F (a.doc) /#45F 8 0 R >>", true},
        {"<< /EFF /StdCF /Title (/EF << >>) >>", false},
        {"<< /Type /Annot /Subtype /FileAttachment /FS (a.doc) >>", true},
        {"<< /Type /Annot /Subtype /Text /Contents (/Subtype /FileAttachment) >>", false},
    };
    for (const auto& c : cases) {
        const std::pair<bool, std::string> verdict = c.Attachment
                                                         ? std::make_pair(false, kFileSpecReason)
                                                         : std::make_pair(true, std::string());
        TPdfBuilder plain;
        plain.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(4, c.Dict)
            .Table("/Size 5 /Root 1 0 R");
        EXPECT_EQ(Check(plain.Text()), verdict) << c.Dict;
        TPdfBuilder packed("1.5");
        packed
            .ObjStm(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {4, c.Dict}})
            .XRefStream(11, "/Root 1 0 R");
        EXPECT_EQ(Check(packed.Text()), verdict) << c.Dict << " in an object stream";
    }
}

TEST_F(PdfStreamTest, ManySmallObjectStreamsAreAllRead) {
    // Each stream is charged what zlib takes of it: a file of many small streams, its page tree
    // in the last one, reads every one of them.
    for (int streams : {40, 120}) {
        TPdfBuilder b("1.5");
        for (int k = 0; k < streams; ++k)
            b.ObjStm(100 + k, {{1000 + k,
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
                                "/Widths [" +
                                    std::string(300, '1') + "] >>"}});
        b.ObjStm(100 + streams, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}})
            .XRefStream(99, "/Root 1 0 R");
        EXPECT_EQ(CheckLogged(b.Text()), std::make_pair(true, std::string())) << streams;
        EXPECT_TRUE(Log.empty()) << streams << ": "
                                 << (Log.empty() ? "" : Log[0] + " / " + Log.back());
        TPDFDocument doc(Write(b.Text()));
        EXPECT_EQ(doc.GetPageCount(), 1) << streams;
        std::vector<std::string> fonts;
        EXPECT_EQ(doc.GetFonts(fonts), streams);
    }
}

TEST_F(PdfStreamTest, TheLogNamesTheCapThatStoppedAStream) {
    // Streams whose stored blocks run past the end of the file: zlib takes everything up to the
    // end for each. The first two read the file twice over and are damaged; the third is stopped
    // by the cap on compressed input, which is no damage.
    std::string rest = std::string(20000, ' ') + "\n";
    std::string unending = std::string("\x78\x01\x00\xff\xff\x00\x00", 7);
    TPdfBuilder b("1.5");
    for (int k = 0; k < 3; ++k)
        b.Obj(10 + k, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length 9 >>\nstream\n" +
                          unending + "\nendstream");
    b.Raw(rest);
    // The page tree's stream is read first (streams go by number).
    b.ObjStm(9, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}});
    std::string text = b.Text();
    // Objects 20 to 22 are said to lie in the three unending streams.
    std::string rows;
    auto row = [](int type, int f2, int f3) {
        return std::string{static_cast<char>(type),
                           0,
                           0,
                           static_cast<char>(f2 >> 8),
                           static_cast<char>(f2 & 0xFF),
                           0,
                           static_cast<char>(f3)};
    };
    std::string index;
    for (int k = 0; k < 3; ++k) {
        size_t off = text.find("\n" + std::to_string(10 + k) + " 0 obj") + 1;
        ASSERT_LT(off, 65536u);
        rows += row(1, static_cast<int>(off), 0) + row(2, 10 + k, 0);
        index += std::to_string(10 + k) + " 1 " + std::to_string(20 + k) + " 1 ";
    }
    size_t s9 = text.find("\n9 0 obj") + 1;
    ASSERT_LT(s9, 65536u);
    rows += row(1, static_cast<int>(s9), 0);
    index += "9 1 ";
    for (int k = 0; k < 3; ++k) rows += row(2, 9, k);
    index += "1 3";
    text = WithXRefStream(text, index, rows);
    EXPECT_EQ(CheckLogged(text), std::make_pair(true, std::string()));
    ASSERT_EQ(Log.size(), 3u);
    EXPECT_NE(Log[0].find("object stream 10 at offset"), std::string::npos) << Log[0];
    EXPECT_NE(Log[0].find("damaged compressed data"), std::string::npos) << Log[0];
    EXPECT_NE(Log[1].find("damaged compressed data"), std::string::npos) << Log[1];
    EXPECT_NE(Log[2].find("object stream 12 at offset"), std::string::npos) << Log[2];
    EXPECT_NE(Log[2].find("read more than twice over (the file's cap)"), std::string::npos)
        << Log[2];
    EXPECT_EQ(Log[2].find("damaged"), std::string::npos) << Log[2];
}

TEST_F(PdfStreamTest, ObjectStreamHeadersOfEveryNumberLength) {
    // Numbers and offsets of one to ten digits in an object stream's header, each read to the
    // object it names (short ones eight bytes at once, long ones a digit at a time).
    const std::vector<int> numbers = {7,      42,      123,       4567,       89012,
                                      345678, 9012345, 23456789, 123456789, 2000000000};
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Arial >>";
    std::string body = kCatalog + "\n" + kPages + "\n";
    std::vector<std::pair<int, size_t>> header = {{1, 0}, {2, kCatalog.size() + 1}};
    header.emplace_back(3, body.size());
    body += Page("[0 0 595 842]") + "\n";
    for (size_t k = 0; k < numbers.size(); ++k) {
        // Offsets of every length up to seven digits.
        size_t at = std::max(body.size(), k < 7 ? static_cast<size_t>(std::pow(10, k)) : 0);
        body.resize(at, ' ');
        header.emplace_back(numbers[k], body.size());
        body += font + "\n";
    }
    TPdfBuilder b("1.5");
    b.ObjStmData(10, header, body).XRefStream(11, "/Root 1 0 R");
    TPDFDocument doc(Write(b.Text()));
    EXPECT_EQ(doc.GetPageCount(), 1);
    std::vector<int64_t> found;
    for (const auto& [number, facts] : doc.FontEntries) found.push_back(number);
    EXPECT_EQ(found, std::vector<int64_t>(numbers.begin(), numbers.end()));
    EXPECT_EQ(CheckLogged(b.Text()), std::make_pair(false, kFontsReason));
}

TEST_F(PdfStreamTest, ObjectsSharingAnOffsetShareOneText) {
    // Every object of the stream listed at one offset, the data padded far beyond the object
    // there: the stream's text is held once and each object reads only its own dictionary.
    const int objects = 400;
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    std::vector<std::pair<int, size_t>> header;
    for (int k = 0; k < objects; ++k) header.emplace_back(100 + k, 0);
    const std::string body = font + std::string(TPDFDocument::MaxStreamDecoded / 4, ' ') + kPages;
    header.emplace_back(2, body.size() - kPages.size());
    TPdfBuilder b("1.5");
    b.ObjStmData(10, header, body)
        .ObjStm(12, {{1, kCatalog}, {3, Page("[0 0 595 842]")}})
        .XRefStream(11, "/Root 1 0 R");
    const std::string path = Write(b.Text());
    ASSERT_LT(b.Text().size(), 16u << 10);
    TPDFDocument doc(path);
    EXPECT_EQ(doc.GetPageCount(), 1);
    std::vector<std::string> fonts;
    EXPECT_EQ(doc.GetFonts(fonts), objects);
    EXPECT_EQ(fonts.front(), "Helvetica; Type1");
    EXPECT_TRUE(doc.AllFontsEmbedded());
    EXPECT_EQ(doc.ObjectTextByRef("150 0 R"), "/Type /Font /Subtype /Type1 /BaseFont /Helvetica");
    // What the reader held never passed twice what the file may make it hold.
    EXPECT_GE(doc.PeakHeldBytes(), static_cast<int64_t>(body.size()));
    EXPECT_LE(doc.PeakHeldBytes(), 2 * TPDFDocument::MemoryBudget(b.Text().size()));
    EXPECT_EQ(Check(b.Text()), std::make_pair(true, std::string()));
}

TEST_F(PdfStreamTest, WordsAtTheEdgesOfPackedObjectsAreSeen) {
    // The objects packed with nothing between them, listed last to first, the one the rule
    // looks for at the very start or the very end of the data: each word the rules look for is
    // found in the object that holds it whole, and in no other.
    const std::string a4 = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>";
    const std::string bare = "<</Type/FontDescriptor/FontName/Arial>>";
    const std::string embedded = "<</Type/FontDescriptor/FontName/Arial/FontFile2 7 0 R>>";
    struct {
        const char* Name;
        Objs Objects;  // in the order of the data
        std::pair<bool, std::string> Verdict;
    } cases[] = {
        {"attached file first", {{4, "<</TYPE/FILESPEC>>"}, {1, kCatalog}, {2, kPages}, {3, a4}},
         {false, kFileSpecReason}},
        {"attached file last", {{1, kCatalog}, {2, kPages}, {3, a4}, {4, "<</type/filespec>>"}},
         {false, kFileSpecReason}},
        {"name cut between two objects",
         {{1, kCatalog}, {2, kPages}, {3, a4}, {4, "<</Type/FileS"}, {5, "pec>>"}},
         {true, ""}},
        {"Legal box last", {{1, kCatalog}, {2, kPages}, {3, kLegalPage}}, {false, kSizeReason}},
        {"Legal box first", {{3, kLegalPage}, {1, kCatalog}, {2, kPages}}, {false, kSizeReason}},
        {"catalogue last", {{2, kPages}, {3, a4}, {1, "<</Pages 2 0 R/Type/Catalog>>"}},
         {true, ""}},
        {"font file last", {{1, kCatalog}, {2, kPages}, {3, a4}, {5, kArialFont}, {6, embedded}},
         {true, ""}},
        {"font file first", {{6, embedded}, {5, kArialFont}, {1, kCatalog}, {2, kPages}, {3, a4}},
         {true, ""}},
        {"no font file", {{5, kArialFont}, {6, bare}, {1, kCatalog}, {2, kPages}, {3, a4}},
         {false, kFontsReason}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, size_t>> header;
        std::string body;
        for (const auto& [number, text] : c.Objects) {
            header.emplace_back(number, body.size());
            body += text;
        }
        std::reverse(header.begin(), header.end());
        for (bool compress : {true, false}) {
            TPdfBuilder b("1.5");
            b.Obj(7, kFontFile).ObjStmData(10, header, body, -1, compress).XRefStream(11, "/Root 1 0 R");
            EXPECT_EQ(Check(b.Text()), c.Verdict) << c.Name << (compress ? "" : ", not compressed");
        }
    }
}

TEST_F(PdfStreamTest, WordsAtEveryPlaceOfTheDataAreSeen) {
    // The data is searched many bytes a step for the first two letters of each word: an object
    // put after text of every length from 0 to 70 bytes brings each word to every place of a
    // step and across from one step to the next.
    struct {
        const char* Name;
        Objs Objects;  // after the text that moves them
        std::pair<bool, std::string> Verdict;
    } cases[] = {
        {"Legal box", {{1, kCatalog}, {2, kPages}, {3, kLegalPage}}, {false, kSizeReason}},
        {"attached file", {{4, "<</tYpE/fIlEsPeC>>"}, {1, kCatalog}, {2, kPages}}, {false, kFileSpecReason}},
        {"font without its file", {{5, kArialFont}, {6, "<</Type/FontDescriptor>>"}, {1, kCatalog}, {2, kPages}},
         {false, kFontsReason}},
        {"catalogue", {{2, kPages}, {1, "<</Pages 2 0 R/Type/Catalog>>"}}, {true, ""}},
        {"first letters only", {{1, kCatalog}, {2, kPages}, {7, "<</Fo/Me/Ca/Sp/sP/Fon/MediaBo/Catalo/spe>>"}},
         {true, ""}},
    };
    for (const auto& c : cases)
        for (size_t lead = 0; lead <= 70; ++lead) {
            Objs objects = {{9, "(" + std::string(lead, 'x') + ")"}};
            objects.insert(objects.end(), c.Objects.begin(), c.Objects.end());
            TPdfBuilder b("1.5");
            b.ObjStm(10, objects).XRefStream(11, "/Root 1 0 R");
            EXPECT_EQ(Check(b.Text()), c.Verdict) << c.Name << ", " << lead << " bytes before";
        }
}

TEST_F(PdfStreamTest, ObjectStreamsAroundTheReadBufferAreDecoded) {
    // A stream's header and data are read through the file's line buffer while they fit in it:
    // a first object stream whose compressed data is shorter than the buffer, as long, or
    // longer, puts the second one's header and data before, across and after the buffer's end.
    // The second holds a Legal page, which fails the check only when it was decoded.
    uint32_t state = 12345;
    auto noise = [&](size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) {
            state = state * 1103515245u + 12345u;
            text.push_back(static_cast<char>('a' + (state >> 16) % 16));
        }
        return text;
    };
    const std::string chunk = noise(200000);
    std::set<size_t> lengths;
    for (size_t n : {size_t(100), size_t(20000), size_t(120000)})
        lengths.insert(n);
    for (size_t n = 60000; n <= 68000; n += 250) lengths.insert(n);
    std::set<size_t> compressed;
    for (size_t n : lengths) {
        TPdfBuilder b("1.5");
        b.ObjStm(10, {{8, "(" + chunk.substr(0, n) + ")"}});
        compressed.insert(b.Text().size());
        b.ObjStm(12, {{1, kCatalog}, {2, kPages}, {3, kLegalPage}}).XRefStream(11, "/Root 1 0 R");
        EXPECT_EQ(Check(b.Text()), std::make_pair(false, kSizeReason)) << n << " bytes of text";
        TPDFDocument doc(Write(b.Text()));
        EXPECT_EQ(doc.GetPageCount(), 1) << n;
        EXPECT_TRUE(doc.Notes.empty()) << n << ": " << doc.Notes.front();
    }
    // The first stream's data was shorter and longer than the buffer.
    EXPECT_LT(*compressed.begin(), size_t(e3::TPDFFile::BufferSize));
    EXPECT_GT(*compressed.rbegin(), size_t(e3::TPDFFile::BufferSize) + 1024);
}

TEST_F(PdfStreamTest, PlainObjectStreamIsAContainer) {
    // An object stream written without compression holds its fonts' dictionaries as plain text,
    // the descriptor before its font: the stream object itself is no font.
    for (const auto& [descriptor, verdict] :
         std::vector<std::pair<std::string, std::pair<bool, std::string>>>{
             {kEmbeddedDescriptor, {true, ""}}, {kBareDescriptor, {false, kFontsReason}}}) {
        TPdfBuilder b("1.5");
        b.Obj(7, kFontFile)
            .ObjStm(
             10,
             {{6, descriptor}, {5, kArial}, {1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}},
             "", -1, false)
            .XRefStream(11, "/Root 1 0 R");
        EXPECT_EQ(CheckLogged(b.Text()), verdict) << descriptor;
        EXPECT_TRUE(Log.empty()) << (Log.empty() ? "" : Log[0]);
        TPDFDocument doc(Write(b.Text()));
        std::vector<std::string> fonts;
        EXPECT_EQ(doc.GetFonts(fonts), 1) << descriptor;
    }
}

// ---------------------------------------------------------------- cost linear in the file

std::string FontNaming(int descriptor) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor " +
           std::to_string(descriptor) + " 0 R >>";
}

TEST_F(PdfStreamTest, ManyDescriptorsOfOneTextAreReadOnce) {
    // A thousand fonts, each naming a descriptor of its own number, and every one of those
    // numbers at one offset of an object stream whose text is 4 MB long: the text is looked
    // through once, not once for each number.
    const int fonts = 1000;
    for (bool embedded : {true, false}) {
        const std::string descriptor = "<< /Type /FontDescriptor /FontName /Arial /Pad (" +
                                       std::string(4u << 20, 'a') + ")" +
                                       (embedded ? " /FontFile2 7 0 R" : "") + " >>";
        Objs fontObjects;
        std::vector<std::pair<int, size_t>> atOne;
        for (int k = 0; k < fonts; ++k) {
            fontObjects.emplace_back(1000 + k, FontNaming(5000 + k));
            atOne.emplace_back(5000 + k, 0);
        }
        TPdfBuilder b("1.5");
        b.Obj(7, kFontFile)
            .ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}})
            .ObjStm(12, fontObjects)
            .ObjStmData(14, atOne, descriptor)
            .XRefStream(11, "/Root 1 0 R");
        ASSERT_LT(b.Text().size(), 64u << 10);
        EXPECT_EQ(CheckLogged(b.Text()),
                  embedded ? std::make_pair(true, std::string()) : std::make_pair(false, kFontsReason));
        EXPECT_TRUE(Log.empty()) << (Log.empty() ? "" : Log[0]);
        TPDFDocument doc(Write(b.Text()));
        std::vector<std::string> list;
        ASSERT_EQ(doc.GetFonts(list), fonts);
        EXPECT_EQ(list.front().rfind("Embeded; ", 0) == 0, embedded) << list.front();
        EXPECT_EQ(list.back().rfind("Embeded; ", 0) == 0, embedded) << list.back();
    }
}

TEST_F(PdfStreamTest, ManyDescriptorsAtOnePlainObjectAreReadOnce) {
    // Twenty thousand fonts, each naming a descriptor of its own number, and the
    // cross-reference putting every one of those numbers at one plain object of 1 MB.
    const int fonts = 20000;
    for (bool embedded : {true, false}) {
        Objs fontObjects;
        for (int k = 0; k < fonts; ++k) fontObjects.emplace_back(1000 + k, FontNaming(30000 + k));
        TPdfBuilder b("1.5");
        b.Obj(7, kFontFile).Obj(9, "<< /Type /FontDescriptor /FontName /Arial /Pad (" + std::string(1u << 20, 'a') +
                     ")" + (embedded ? " /FontFile2 7 0 R" : "") + " >>")
            .ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}})
            .ObjStm(12, fontObjects);
        std::string text = b.Text();
        auto at = [&](int n) { return text.find("\n" + std::to_string(n) + " 0 obj") + 1; };
        std::string rows = XRefRow(1, at(7), 0) + XRefRow(1, at(9), 0) + XRefRow(1, at(10), 0) +
                           XRefRow(1, at(12), 0);
        std::string index = "7 1 9 2 12 1 1 3 1000 " + std::to_string(fonts) + " 30000 " +
                            std::to_string(fonts);
        for (int k = 0; k < 3; ++k) rows += XRefRow(2, 10, k);
        for (int k = 0; k < fonts; ++k) rows += XRefRow(2, 12, k);
        for (int k = 0; k < fonts; ++k) rows += XRefRow(1, at(9), 0);
        text = WithXRefStream(text, index, rows);
        EXPECT_EQ(CheckLogged(text), embedded ? std::make_pair(true, std::string())
                                               : std::make_pair(false, kFontsReason));
        EXPECT_TRUE(Log.empty()) << (Log.empty() ? "" : Log[0]);
        TPDFDocument doc(Write(text));
        EXPECT_FALSE(doc.Rebuilt);
        std::vector<std::string> list;
        ASSERT_EQ(doc.GetFonts(list), fonts);
        EXPECT_EQ(list.back().rfind("Embeded; ", 0) == 0, embedded) << list.back();
    }
}

// ---------------------------------------------------------------- damaged files

// Every offset of the classic tables moved by `by` bytes.
std::string ShiftOffsets(std::string text, long long by) {
    for (size_t x = text.find("\nxref\n"); x != std::string::npos;
         x = text.find("\nxref\n", x + 1)) {
        const size_t end = std::min(text.find("trailer", x), text.size());
        for (size_t p = x + 1; p < end; p = text.find('\n', p) + 1) {
            if (p + 18 <= end && text[p + 10] == ' ' && text[p + 17] == 'n') {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%010lld",
                              std::stoll(text.substr(p, 10)) + by);
                text.replace(p, 10, digits);
            }
        }
    }
    return text;
}

TEST_F(PdfStreamTest, DamagedCrossReferencesAreRebuiltFromTheObjects) {
    auto plain = [](const std::string& font) {
        TPdfBuilder b;
        b.Obj(1, kCatalog)
            .Obj(2, kPages)
            .Obj(3, Page("[0 0 595 842]"))
            .Obj(5, font)
            .Obj(6, kBareDescriptor)
            .Table("/Size 7 /Root 1 0 R");
        return b.Text();
    };
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string good = plain(helvetica), arial = plain(kArial);
    const std::string packed = CompressedDocument("[0 0 595 842]");
    const std::string packedArial =
        CompressedDocument("[0 0 595 842]", {{5, kArial}, {6, kBareDescriptor}});
    auto startxrefTo = [](std::string text, const std::string& value) {
        size_t k = text.rfind("startxref\n") + 10;
        text.replace(k, text.find('\n', k) - k, value);
        return text;
    };
    auto cutAfter = [](const std::string& text, const std::string& mark) {
        return text.substr(0, text.rfind(mark) + mark.size());
    };
    const std::pair<bool, std::string> pass{true, ""};
    struct {
        const char* Name;
        std::string Text;
        std::pair<bool, std::string> Verdict;
        bool Rebuilt;
    } cases[] = {
        {"sound", good, pass, false},
        {"offsets shifted", ShiftOffsets(good, 7), pass, true},
        {"offsets shifted back", ShiftOffsets(good, -3), pass, true},
        {"offsets shifted, font not embedded", ShiftOffsets(arial, 7), {false, kFontsReason}, true},
        {"startxref into an object", startxrefTo(good, "40"), pass, true},
        {"startxref past the end", startxrefTo(good, "99999999"), pass, true},
        {"startxref not a number", startxrefTo(good, "x12"), pass, true},
        {"startxref wrong, font not embedded", startxrefTo(arial, "40"), {false, kFontsReason},
         true},
        // Cut before the trailer: no /Root anywhere. pdfinfo and qpdf refuse these (mutool
        // takes the catalogue it finds): no page count.
        {"cut after the last object", cutAfter(good, "endobj\n"), {false, kPagesReason}, true},
        {"cut inside the table", good.substr(0, good.find("xref\n") + 30), {false, kPagesReason},
         true},
        {"cut before the page tree", good.substr(0, good.find("2 0 obj")), {false, kPagesReason},
         true},
        {"object streams, startxref wrong", startxrefTo(packed, "12"), pass, true},
        {"object streams, cut after them", cutAfter(packed, "endstream\nendobj\n").substr(
                                               0, packed.find("11 0 obj")),
         {false, kPagesReason}, true},
        {"object streams, font not embedded, cut",
         packedArial.substr(0, packedArial.find("11 0 obj")), {false, kPagesReason}, true},
        {"no catalogue anywhere",
         TPdfBuilder().Obj(2, kPages).Obj(3, Page("[0 0 595 842]")).Text(),
         {false, kPagesReason}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckLogged(c.Text), c.Verdict) << c.Name;
        TPDFDocument doc(Write(c.Text));
        EXPECT_EQ(doc.Rebuilt, c.Rebuilt) << c.Name;
    }
}

TEST_F(PdfStreamTest, EncryptedObjectStreamsAreNamedSo) {
    TPdfBuilder b("1.5");
    b.Obj(5, "<< /Filter /Standard /V 2 /R 3 /O (x) /U (y) /P -4 >>")
        .ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}})
        .XRefStream(11, "/Root 1 0 R /Encrypt 5 0 R");
    EXPECT_EQ(CheckLogged(b.Text()), std::make_pair(false, kPagesReason));
    EXPECT_TRUE(Logged("PDF object stream 10 at offset")) << (Log.empty() ? "" : Log[0]);
    EXPECT_TRUE(Logged("the file is encrypted")) << (Log.empty() ? "" : Log[0]);
    EXPECT_FALSE(Logged("damaged compressed data"));
}

// ---------------------------------------------------------------- comments, headers, references

// A document as qpdf writes it in its QDF form: a comment naming the original object before
// every object (its word "object" holds " obj"), stream lengths in objects of their own, and,
// with `attached`, a file kept in the document.
std::string QdfDocument(const std::string& box, bool attached = false) {
    TPdfBuilder b;
    b.Raw("%QDF-1.0\n\n");
    auto obj = [&](int n, const std::string& body) {
        b.Raw("%% Original object ID: " + std::to_string(n + 40) + " 0\n").Obj(n, body).Raw("\n");
    };
    obj(1, std::string("<<\n  /Pages 2 0 R\n  /Type /Catalog\n") +
               (attached ? "  /Names << /EmbeddedFiles << /Names [ (a.doc) 8 0 R ] >> >>\n" : "") +
               ">>");
    obj(2, "<<\n  /Count 1\n  /Kids [\n    3 0 R\n  ]\n  /Type /Pages\n>>");
    b.Raw("%% Page 1\n");
    obj(3, "<<\n  /Contents 4 0 R\n  /MediaBox " + box +
               "\n  /Parent 2 0 R\n  /Resources << /Font << /F1 6 0 R >> >>\n  /Type /Page\n>>");
    b.Raw("%% Contents for page 1\n");
    const std::string content = "BT /F1 12 Tf 72 720 Td (100% sure: endobj 9 0 obj) Tj ET\n";
    obj(4, "<<\n  /Length 5 0 R\n>>\nstream\n" + content + "endstream");
    obj(5, std::to_string(content.size()));
    obj(6, "<<\n  /BaseFont /Helvetica\n  /Subtype /Type1\n  /Type /Font\n>>");
    if (attached) {
        obj(7, "<<\n  /Type /EmbeddedFile\n  /Length 9 0 R\n>>\nstream\nhello\nendstream");
        obj(8, "<<\n  /EF << /F 7 0 R >>\n  /F (a.doc)\n  /Type /Filespec\n>>");
        obj(9, "6");
    }
    b.Table("/Size " + std::string(attached ? "10" : "7") + " /Root 1 0 R");
    return b.Text();
}

TEST_F(PdfTest, QdfFormIsReadLikeAnyOther) {
    struct {
        const char* Name;
        std::string Text;
        std::pair<bool, std::string> Verdict;
    } cases[] = {
        {"A4", QdfDocument("[ 0 0 595 842 ]"), {true, ""}},
        {"A4 with a file attached", QdfDocument("[ 0 0 595 842 ]", true), {false, kFileSpecReason}},
        {"Legal", QdfDocument("[\n    0\n    0\n    612\n    1008\n  ]"), {false, kSizeReason}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.Text), c.Verdict) << c.Name;
        TPDFDocument doc(Write(c.Text));
        EXPECT_FALSE(doc.Rebuilt) << c.Name;
        EXPECT_EQ(doc.GetPageCount(), 1) << c.Name;
        // Only the objects themselves: no comment, no string is taken for a header.
        std::vector<int> numbers;
        for (const auto& o : doc.File.Objects) numbers.push_back(o.Number);
        EXPECT_EQ(numbers.front(), 1) << c.Name;
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), -1), 0) << c.Name;
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 9), c.Name[2] == ' ' ? 1 : 0)
            << c.Name;
        EXPECT_EQ(doc.ObjectTextByRef("2 0 R"), "/Count 1   /Kids [     3 0 R   ]   /Type /Pages")
            << c.Name;
    }
}

TEST_F(PdfTest, ObjectHeadersAsPdfReadsThem) {
    struct {
        const char* Name;
        std::string Body;  // after the file's header line
        std::vector<int> Numbers;
    } cases[] = {
        {"plain", "1 0 obj\n<< >>\nendobj\n2 0 obj << >> endobj\n", {1, 2}},
        {"line breaks and tabs", "1\r\n0\tobj<< >>endobj\n", {1}},
        {"comment before", "% 7 0 obj\n%% Original object ID: 3 0\n1 0 obj << >> endobj\n", {1}},
        {"word joined before", "x1 0 obj << >> endobj\n", {}},
        {"word joined after", "1 0 objx << >> endobj\n", {}},
        {"delimiter after", "1 0 obj<< >>endobj 2 0 obj[1]endobj 3 0 obj(s)endobj\n", {1, 2, 3}},
        {"no generation", "1 obj << >> endobj\n", {}},
        {"header in a string", "1 0 obj << /T (a\n2 0 obj) >> endobj\n", {1}},
        {"header in a comment of a text", "1 0 obj << % 2 0 obj\n>> endobj\n", {1}},
        {"end markers in strings and comments",
         "1 0 obj << /T (endobj stream) % endobj stream\n/U 1 >> endobj\n2 0 obj << >> endobj\n",
         {1, 2}},
        {"no endobj before the next header", "1 0 obj << /A 1 >>\n2 0 obj << /B 2 >> endobj\n",
         {1, 2}},
        {"stream data", "1 0 obj << /Length 9 >> stream\n%( 0 obj\n\nendstream endobj 2 0 obj 5 endobj\n",
         {1, 2}},
        {"header in stream data of the length written",
         "1 0 obj << /Length 16 >> stream\n\n9 0 obj << >> x\nendstream endobj\n", {1}},
        {"header in stream data of a wrong length",
         "1 0 obj << /Length 3 >> stream\n\n9 0 obj << >> x\nendstream endobj\n", {1, 9}},
        {"header inside a dictionary", "1 0 obj << /ZZ (a\\\\) 3 0 obj << /A 1 >> endobj /B 2 >> endobj\n",
         {1}},
        {"header at a line start inside a dictionary",
         "1 0 obj <<\n3 0 obj << >> endobj\n/B 2 >> endobj\n2 0 obj << >> endobj\n", {1, 2}},
        {"header not at a line start", "1 0 obj << >> endobj % x\nx 2 0 obj << >> endobj\n", {1}},
        {"string never closed, endobj starting a line",
         "1 0 obj << /T (abc\\) >>\nendobj\n2 0 obj << /T (x >>\n  endobj\n3 0 obj << >> endobj\n",
         {1, 2, 3}},
        {"long headers",
         std::string(70, '0') + "1 0 obj << >> endobj\n2 0" + std::string(62, ' ') +
             "obj << >> endobj\n3\n\n0\r\n" + std::string(3000, ' ') + "obj << >> endobj\n",
         {1, 2, 3}},
    };
    for (const auto& c : cases) {
        TPDFDocument doc(Write("%PDF-1.4\n" + c.Body));
        std::vector<int> numbers;
        for (const auto& o : doc.File.Objects) numbers.push_back(o.Number);
        EXPECT_EQ(numbers, c.Numbers) << c.Name;
    }
    // The text of an object without endobj ends where the next header begins.
    TPDFDocument doc(Write("%PDF-1.4\n1 0 obj << /A 1 >>\n2 0 obj << /B 2 >> endobj\n"));
    ASSERT_EQ(doc.File.Objects.size(), 2u);
    EXPECT_EQ(doc.File.ObjectText(doc.File.Objects[0]), "/A 1");
    // Comments in a dictionary are white space to the look-ups.
    TPdfBuilder b;
    b.Obj(1, "<< /Type /Catalog % the catalogue\n/Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Count % three pages\n3 /Kids [] >>")
        .Table("/Size 3 /Root 1 0 R % the root\n");
    EXPECT_EQ(TPDFDocument(Write(b.Text())).GetPageCount(), 3);
}

// ---------------------------------------------------------------- shapes the readers read

// A document of the objects in the order given, listed by one table.
std::string Plain(const Objs& objects, const std::vector<std::pair<int, std::string>>& headers = {}) {
    TPdfBuilder b;
    for (const auto& [n, body] : objects) {
        std::string header;
        for (const auto& h : headers)
            if (h.first == n) header = h.second;
        b.Obj(n, body, header);
    }
    b.Table("/Size 20 /Root 1 0 R");
    return b.Text();
}

TEST_F(PdfStreamTest, ShapesAreReadAsReadersReadThem) {
    // What pdfinfo, qpdf and mutool answer for each: they read the first ones normally (one
    // A4 page, fonts embedded), and measure the Legal page of the last ones at 612 x 1008 pt.
    const std::string a4 = Page("[0 0 595 842]");
    const std::string unclosed = "<< /Title (never closed >>", escaped = "<< /Title (abc\\) >>";
    const std::vector<std::pair<int, std::string>> longHeaders = {
        {1, std::string(70, '0') + "1 0 obj"}, {2, "2 0" + std::string(62, ' ') + "obj"}};
    TPdfBuilder packed("1.5");
    packed.Obj(1, kCatalog)
        .Obj(2, kPages)
        .ObjStm(10, {{3, kLegalPage}}, "", -1, true, "/ZZ (a\\\\) 3 0 obj << /Type /Page >> endobj")
        .XRefStream(11, "/Root 1 0 R");
    const std::string byReference = Plain({{1, kCatalog},
                                            {2, kPages},
                                            {3, Page("12 0 R")},
                                            {12, "[0 0 612 1008]"},
                                            {4, "<< /ZZ (a\\\\) 12 0 obj [0 0 595 842] endobj >>"}});
    const std::pair<bool, std::string> pass{true, ""};
    struct {
        const char* Name;
        std::string Text;
        std::pair<bool, std::string> Verdict;
    } cases[] = {
        {"string never closed before the page tree",
         Plain({{4, unclosed}, {1, kCatalog}, {2, kPages}, {3, a4}}), pass},
        {"escaped parenthesis before the page tree",
         Plain({{4, escaped}, {1, kCatalog}, {2, kPages}, {3, a4}}), pass},
        {"string never closed between a font and its file",
         Plain({{1, kCatalog}, {2, kPages}, {3, a4}, {5, kArial}, {4, escaped}, {6, kEmbeddedDescriptor}, {7, kFontFile}}),
         pass},
        {"long headers", Plain({{1, kCatalog}, {2, kPages}, {3, a4}}, longHeaders), pass},
        {"header inside an object stream's dictionary", packed.Text(), {false, kSizeReason}},
        {"header inside a dictionary, box by reference", byReference, {false, kSizeReason}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckLogged(c.Text), c.Verdict) << c.Name;
        EXPECT_TRUE(Log.empty()) << c.Name << ": " << (Log.empty() ? "" : Log[0]);
        // Believed where the cross-reference is sound: no scan.
        TPDFDocument doc(Write(c.Text));
        EXPECT_FALSE(doc.Rebuilt) << c.Name;
        EXPECT_FALSE(doc.File.Scanned()) << c.Name;
        // The same with every offset of the table moved: the file is scanned as readers
        // repair it, and answered the same.
        if (c.Text.find("\nxref\n") == std::string::npos) continue;
        const std::string moved = ShiftOffsets(c.Text, 5);
        EXPECT_EQ(Check(moved), c.Verdict) << c.Name << ", repaired";
        EXPECT_TRUE(TPDFDocument(Write(moved)).Rebuilt) << c.Name;
    }
}

TEST_F(PdfStreamTest, PagesWhoseBoxCouldNotBeReadFail) {
    // The page tree in the file, the page (or its box) in an object stream that does not
    // decode: the page is there, its box is not read.
    TPdfBuilder page("1.5");
    page.Obj(1, kCatalog).Obj(2, kPages).ObjStm(10, {{3, Page("[0 0 595 842]")}}).XRefStream(
        11, "/Root 1 0 R");
    TPdfBuilder box("1.5");
    box.Obj(1, kCatalog).Obj(2, kPages).Obj(3, Page("12 0 R")).ObjStm(10, {{12, "[0 0 595 842]"}}).XRefStream(
        11, "/Root 1 0 R");
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"page", page.Text()}, {"box", box.Text()}}) {
        EXPECT_EQ(CheckLogged(text), std::make_pair(true, std::string())) << name;
        EXPECT_EQ(CheckLogged(DamageStream(text, 10)), std::make_pair(false, kSizeReason)) << name;
        EXPECT_TRUE(Logged("damaged compressed data")) << name;
    }
}

// ---------------------------------------------------------------- encryption

TEST_F(PdfTest, EncryptionDictionariesThatCannotBeValidAreDamage) {
    // A file encrypted with the standard handler: its objects' dictionaries are plain, its
    // strings not. Of the damaged ones, pdfinfo, qpdf and mutool refuse each (two of them at
    // least); the others they open where the passwords are right.
    auto bytes = [](size_t n, char c = 'a') { return "(" + std::string(n, c) + ")"; };
    const std::string hex64 = "<" + std::string(64, 'A') + ">";
    // 32 bytes whose high half was written again as UTF-8: 48 bytes.
    std::string reencoded = "(";
    for (int k = 0; k < 16; ++k) reencoded += "a\xC3\xA9";
    reencoded += ")";
    const std::string escapes = "(" + std::string(26, 'a') + "\\(\\)\\\\\\n\\101\\7)";
    // Revision 6 as qpdf 11 writes it for the empty user password (qpdf --encrypt "" owner 256):
    // its /U and /UE open the file, /Perms shows the key right. All three readers open it; with
    // /U's first byte changed none does ("Incorrect password"); with /UE's first byte changed
    // they show the page count but cannot decrypt the file (qpdf warns of /Perms).
    const std::string r6U =
        "<12ebee46aec444ce4b72a29cbb36f5c228e3483e654d5788957695c500fa502a3327bb764241c2ce72c414342"
        "de37069>";
    const std::string r6UE = "<be2016b92caf15db01a1399c6544c644a2497372bf3bbe5fb123d790ced12b78>";
    const std::string r6OE = "<ee389351181b8b2ca5399cfb4f7c563600f129f46ae29d5b1626119e6b3171ac>";
    const std::string r6Perms = " /Perms <efc6d91418bc1b22d73e128788a721f7>";
    const std::string r6 = " /U " + r6U + " /OE " + r6OE + " /UE " + r6UE + r6Perms;
    std::string r6Reencoded = r6U;  // its byte 0xEB written again as UTF-8: 49 bytes
    // Revisions 2 and 3 the same (qpdf --static-id --allow-weak-crypto --encrypt "" owner 40,
    // and 128 --use-aes=n), the file's /ID the one qpdf gives for --static-id: all three
    // readers open them; with another /ID, none does.
    const std::string id = "<31415926535897932384626433832795>";
    const std::string r2 =
        "/O <c92422687facee686e373f10b5c7d04738053152f7e2ee30e11c69ec442576ab> /U "
        "<b3d9fa366906ef42f354c6deb74c59075eaf334eb7c04356ba0d7f3dd8b51d0a>";
    const std::string r3O = "<566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5>";
    const std::string r3U = "<e21cc3d13b0faa9934db7d20f11e333e0122456a91bae5134273a6db134c87c4>";
    // /O in octal escapes, its bytes the same.
    std::string r3OEscaped = "(";
    for (size_t k = 1; k + 1 < r3O.size(); k += 2) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", std::stoi(r3O.substr(k, 2), nullptr, 16));
        r3OEscaped += octal;
    }
    r3OEscaped += ")";
    r6Reencoded.replace(1, 4, "12c3ab");
    struct {
        const char* Name;
        std::string Dict;
        bool Damaged;
    } cases[] = {
        {"revision 3", "/R 3 /Length 128 /O " + r3O + " /U " + r3U, false},
        {"revision 3 with escapes", "/R 3 /Length 128 /O " + r3OEscaped + " /U " + r3U, false},
        {"revision 3, /U short (readers pad it)",
         "/R 3 /Length 128 /O " + r3O + " /U " + r3U.substr(0, 33) + ">", false},
        {"revision 2", "/R 2 " + r2, false},
        // The lengths right, the strings not: no reader opens these with the empty password.
        {"revision 3 of another password", "/R 3 /O " + bytes(32) + " /U " + bytes(32), true},
        {"revision 3 of another password, in hexadecimal", "/R 3 /O " + hex64 + " /U " + hex64, true},
        {"revision 3 of another password, with escapes", "/R 3 /O " + escapes + " /U " + bytes(32), true},
        {"revision 3, its key of another length", "/R 3 /O " + r3O + " /U " + r3U, true},
        {"revision 2, /O short", "/R 2 /O " + bytes(20) + " /U " + bytes(32), true},
        // Measured on files encrypted with the empty password, /O or /U cut or grown: all three
        // refuse revision 2's /U of 16 or 31 bytes and revision 3's of 1 to 15, and all three
        // open revision 6's /O of 32.
        {"revision 2, /U of 31", "/R 2 /O " + bytes(32) + " /U " + bytes(31), true},
        {"revision 2, /U of 16", "/R 2 /O " + bytes(32) + " /U " + bytes(16), true},
        {"revision 4, /U of 15", "/R 4 /O " + bytes(32) + " /U " + bytes(15), true},
        {"revision 3, /U of 1", "/R 3 /O " + bytes(32) + " /U " + bytes(1), true},
        {"revision 6, /O of 32", "/R 6 /O " + bytes(32) + r6, false},
        {"revision 3, /O re-encoded", "/R 3 /O " + reencoded + " /U " + bytes(32), true},
        {"revision 4, /U too long", "/R 4 /O " + bytes(32) + " /U " + bytes(33), true},
        {"revision 3, no /U", "/R 3 /O " + bytes(32), true},
        {"revision 3, /U no string", "/R 3 /O " + bytes(32) + " /U 5", true},
        // Readers read this dictionary as none: the file is not encrypted to them.
        {"revision 3, a string that never ends", "/R 3 /O (" + std::string(31, 'a') + "() /U " + bytes(32), false},
        {"revision 6", "/R 6 /O " + bytes(48) + r6, false},
        {"revision 6, longer (readers cut it)", "/R 6 /O " + bytes(127) + r6, false},
        {"revision 6, /U re-encoded", "/R 6 /O " + bytes(48) + " /U " + r6Reencoded + " /OE " + r6OE + " /UE " + r6UE + r6Perms, true},
        {"revision 6, /U of another password", "/R 6 /O " + bytes(48) + " /U " + bytes(48) + " /OE " + r6OE + " /UE " + r6UE + r6Perms, true},
        {"revision 6, /UE wrong", "/R 6 /O " + bytes(48) + " /U " + r6U + " /OE " + r6OE + " /UE " + bytes(32) + r6Perms, true},
        {"revision 6, /O short", "/R 6 /O " + bytes(47) + " /U " + bytes(48) + " /OE " + bytes(32) + " /UE " + bytes(32), true},
        {"revision 6, /UE short", "/R 6 /O " + bytes(48) + " /U " + bytes(48) + " /OE " + bytes(32) + " /UE " + bytes(31), true},
        {"revision 6, /UE long", "/R 6 /O " + bytes(48) + " /U " + bytes(48) + " /OE " + bytes(32) + " /UE " + bytes(33), true},
        {"revision 6, no /OE", "/R 6 /O " + bytes(48) + " /U " + bytes(48) + " /UE " + bytes(32), true},
        {"revision 5, /U short", "/R 5 /O " + bytes(48) + " /U " + bytes(32), true},
        {"another handler", "/R 3 /O " + bytes(3), false},
    };
    for (const auto& c : cases) {
        const std::string filter = std::string(c.Name) == "another handler" ? "/Adobe.PubSec" : "/Standard";
        TPdfBuilder b;
        b.Obj(1, kCatalog)
            .Obj(2, kPages)
            .Obj(3, Page("[0 0 595 842]"))
            .Obj(4, "<< /Filter " + filter + " /V 2 " + c.Dict + " /P -4 >>")
            .Table("/Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [" + id + " " + id + "]");
        // The table believed, and rebuilt from the objects (startxref pointing nowhere): the
        // encryption dictionary is found through the trailer either way.
        std::string rebuilt = b.Text();
        const size_t k = rebuilt.rfind("startxref\n") + 10;
        rebuilt.replace(k, rebuilt.find('\n', k) - k, "999999");
        for (const bool rebuild : {false, true}) {
            const std::string& text = rebuild ? rebuilt : b.Text();
            TPDFDocument doc(Write(text));
            EXPECT_EQ(doc.Rebuilt, rebuild) << c.Name;
            EXPECT_EQ(doc.Encrypt, "4 0 R") << c.Name << rebuild;
            EXPECT_EQ(doc.Damaged, c.Damaged) << c.Name << rebuild;
            EXPECT_EQ(Check(text), c.Damaged ? std::make_pair(false, kPagesReason)
                                             : std::make_pair(true, std::string()))
                << c.Name << rebuild;
        }
    }
    // A cross-reference stream's dictionary is the trailer a rebuilding finds too.
    for (const size_t u : {size_t(32), size_t(31)}) {
        TPdfBuilder b("1.5");
        b.Obj(1, kCatalog)
            .Obj(2, kPages)
            .Obj(3, Page("[0 0 595 842]"))
            .Obj(4, "<< /Filter /Standard /V 1 /R 2 " +
                        (u == 32 ? r2 : "/O " + bytes(32) + " /U " + bytes(u)) + " /P -4 >>")
            .XRefStream(5, "/Root 1 0 R /Encrypt 4 0 R /ID [" + id + " " + id + "]");
        std::string rebuilt = b.Text();
        const size_t k = rebuilt.rfind("startxref\n") + 10;
        rebuilt.replace(k, rebuilt.find('\n', k) - k, "999999");
        TPDFDocument doc(Write(rebuilt));
        EXPECT_TRUE(doc.Rebuilt) << u;
        EXPECT_EQ(doc.Encrypt, "4 0 R") << u;
        EXPECT_EQ(doc.Damaged, u != 32) << u;
    }
}

// A one-page document whose page box, page count or descendant fonts lie in objects of their
// own, after a stream whose data holds a "]" and a "[".
std::string ByReference(const std::string& box, const std::string& count = "1",
                        const std::string& fonts = "") {
    TPdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count " + count + " >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox 12 0 R /Contents 4 0 R" + fonts + " >>")
        .Obj(4, "<< /Length 10 >>\nstream\nx]y[0 0 1]\nendstream")
        .Obj(12, box)
        .Obj(13, "[0 0 612 1008]")
        .Obj(14, "1")
        .Obj(15, "[16 0 R]")
        .Obj(16, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /FontDescriptor 17 0 R >>")
        .Obj(17, "<< /Type /FontDescriptor /FontName /Arial /FontFile2 4 0 R >>")
        .Obj(18, "<< /Type /FontDescriptor /FontName /Arial >>")
        .Obj(19, "0")
        .Table("/Size 20 /Root 1 0 R");
    return b.Text();
}

TEST_F(PdfStreamTest, ValuesGivenByReferenceAreFollowed) {
    const std::string type0 =
        " /Resources << /Font << /F1 20 0 R >> >> >>\nendobj\n20 0 obj\n<< /Type /Font "
        "/Subtype /Type0 /BaseFont /Arial /DescendantFonts 15 0 R";
    struct {
        const char* Name;
        std::string Text;
        std::pair<bool, std::string> Verdict;
    } cases[] = {
        {"A4 box", ByReference("[0 0 595 842]"), {true, ""}},
        {"Legal box", ByReference("[0 0 612 1008]"), {false, kSizeReason}},
        {"Legal box through two references", ByReference("13 0 R"), {false, kSizeReason}},
        {"box object that is none", ByReference("(no box)"), {true, ""}},
        {"box references that loop", ByReference("12 0 R"), {true, ""}},
        {"count by reference", ByReference("[0 0 595 842]", "14 0 R"), {true, ""}},
        {"count of no pages by reference",
         ByReference("[0 0 595 842]", "19 0 R"), {false, kPagesReason}},
        {"descendant fonts by reference", ByReference("[0 0 595 842]", "1", type0), {true, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Check(c.Text), c.Verdict) << c.Name;
    // A reference to an object the file does not have gives no box.
    std::string missing = ByReference("[0 0 612 1008]");
    missing.replace(missing.find("/MediaBox 12 0 R"), 16, "/MediaBox 99 0 R");
    EXPECT_EQ(Check(missing), std::make_pair(true, std::string()));
    std::string bare = ByReference("[0 0 595 842]", "1", type0);
    bare.replace(bare.find("/FontDescriptor 17 0 R"), 22, "/FontDescriptor 18 0 R");
    EXPECT_EQ(Check(bare), std::make_pair(false, kFontsReason));
    // A box by reference from an object stream, to a plain object and to one in the stream.
    for (const auto& [box, verdict] : std::vector<std::pair<std::string, bool>>{
             {"[0 0 595 842]", true}, {"[0 0 612 1008]", false}}) {
        TPdfBuilder plain("1.5");
        plain.Obj(12, box)
            .ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("12 0 R")}})
            .XRefStream(11, "/Root 1 0 R");
        EXPECT_EQ(Check(plain.Text()).first, verdict) << box;
        TPdfBuilder packed("1.5");
        packed.ObjStm(10, {{1, kCatalog}, {2, kPages}, {3, Page("12 0 R")}, {12, box}})
            .XRefStream(11, "/Root 1 0 R");
        EXPECT_EQ(Check(packed.Text()).first, verdict) << box << " in the stream";
    }
    // A stream whose length lies in an object of its own: an object stream without a filter,
    // its data long enough for a length of four digits (as long as "9 0 R").
    const Objs objects = {{1, kCatalog}, {2, kPages}, {3, Page("[0 0 595 842]")}};
    const std::string padding(1000, ' ');
    std::string first = TPdfBuilder("1.5").ObjStm(10, objects, padding, -1, false).Text();
    const size_t l = first.find("/Length ") + 8;
    const std::string length = first.substr(l, first.find(' ', l) - l);
    ASSERT_EQ(length.size(), 4u);
    TPdfBuilder b("1.5");
    b.Obj(9, length).ObjStm(10, objects, padding, -1, false).XRefStream(11, "/Root 1 0 R");
    std::string text = b.Text();
    const size_t at = text.find("/Length " + length + " >>");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 15, "/Length 9 0 R>>");
    EXPECT_EQ(CheckLogged(text), std::make_pair(true, std::string()));
    EXPECT_TRUE(Log.empty()) << (Log.empty() ? "" : Log[0]);
}

TEST_F(PdfTest, DocumentsOfNoPagesHaveNoKnownCount) {
    for (const std::string count : {"0", "-3", "2"}) {
        TPdfBuilder b;
        b.Obj(1, kCatalog).Obj(2, "<< /Type /Pages /Kids [] /Count " + count + " >>").Table(
            "/Size 3 /Root 1 0 R");
        EXPECT_EQ(Check(b.Text()),
                  count == "2" ? std::make_pair(true, std::string())
                               : std::make_pair(false, kPagesReason))
            << count;
    }
}

TEST_F(PdfTest, EveryFailureOfAPdfSaysWhy) {
    // Fonts whose facts cannot be read: a descriptor the cross-reference does not give (lost in
    // a file rebuilt from its objects, or missing from its table), descendants that are no
    // references, a font dictionary cut short.
    const std::string lost =
        "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor 66 0 R >>";
    struct {
        const char* Name;
        std::string Font;
        bool Rebuild;
    } cases[] = {
        {"descriptor lost, table", lost, false},
        {"descriptor lost, rebuilt", lost, true},
        {"descendants no references",
         "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /DescendantFonts [x y R] >>", false},
        {"name at the end", "<< /Type /Font /Subtype /Type1 /BaseFont", false},
    };
    for (const auto& c : cases) {
        TPdfBuilder b;
        b.Obj(1, kCatalog).Obj(2, kPages).Obj(3, Page("[0 0 595 842]")).Obj(5, c.Font).Table(
            "/Size 6 /Root 1 0 R");
        std::string text = c.Rebuild ? ShiftOffsets(b.Text(), 3) : b.Text();
        EXPECT_EQ(Check(text), std::make_pair(false, kFontsReason)) << c.Name;
        EXPECT_EQ(TPDFDocument(Write(text)).Rebuilt, c.Rebuild) << c.Name;
    }
    // Any bytes that begin as a PDF and fail, fail with a reason.
    std::mt19937 rng(51);
    const std::string good = QdfDocument("[0 0 595 842]", true);
    for (int round = 0; round < 200; ++round) {
        std::string t = good;
        for (int k = 0; k < 3; ++k) t[9 + rng() % (t.size() - 9)] = static_cast<char>(rng());
        std::string reason;
        if (!CheckPDFAnnexF(Write(t), reason)) EXPECT_NE(reason, "") << round;
    }
}

// ---------------------------------------------------------------- damage beside the readers

// A stream object of the data, its /Length right.
std::string StreamOf(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The text with its startxref pointing nowhere: the cross-reference is rebuilt from the objects.
std::string StartXRefLost(std::string text) {
    const size_t k = text.rfind("startxref\n") + 10;
    text.replace(k, text.find('\n', k) - k, "999999");
    return text;
}

TEST_F(PdfStreamTest, DamagedShapesAreJudgedAsTheReadersJudgeThem) {
    // Each shape with its table believed and rebuilt (startxref pointing nowhere), beside what
    // pdfinfo (with pdffonts and pdfdetach), qpdf (its JSON and --list-attachments) and mutool
    // answer, in the check's terms; where they differ, the note says so.
    const std::pair<bool, std::string> pass{true, ""}, pages{false, kPagesReason},
        fonts{false, kFontsReason}, attached{false, kFileSpecReason};
    const std::string a4 = Page("[0 0 595 842]");
    const std::string fontPage =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R "
        ">> >> /Contents 4 0 R >>";
    auto descriptor = [](const std::string& keys) {
        return "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /ItalicAngle 0 /Ascent 900 "
               "/Descent -200 /CapHeight 700 /StemV 80 /FontBBox [0 0 1000 1000] " + keys + ">>";
    };
    // A page showing text in font 5, whose descriptor is 6 and font file (if any) 7.
    auto withFont = [&](const std::string& font, const std::string& desc, const std::string& file) {
        Objs o = {{1, kCatalog}, {2, kPages}, {3, fontPage},
                  {4, StreamOf("BT /F1 12 Tf 10 10 Td (Hi) Tj ET")}, {5, font}, {6, desc}};
        if (!file.empty()) o.emplace_back(7, file);
        return o;
    };
    const std::string fontFile = StreamOf("abcd");
    // A catalogue with the name dictionary given.
    auto namesTree = [&](const std::string& tree, Objs more) {
        Objs o = {{1, "<< /Type /Catalog /Pages 2 0 R /Names " + tree + " >>"}, {2, kPages}, {3, a4}};
        o.insert(o.end(), more.begin(), more.end());
        return o;
    };
    const std::string swallowedSpec = "<< /Desc (x /Type /Filespec /F (a.txt) /EF << /F 9 0 R >> >>";
    const std::string embeddedFile = StreamOf("hello");
    struct {
        const char* Name;
        Objs Objects;
        std::pair<bool, std::string> Verdict;
        const char* Root = "1 0 R";
    } cases[] = {
        // The trailer names the catalogue: one in a stream's data, or another object, is none.
        {"catalogue inside a stream's data",
         {{1, kCatalog}, {2, kPages}, {3, a4},
          {4, StreamOf("9 0 obj\n<< /Type /Catalog /Pages 8 0 R >>\nendobj\n")}},
         pass},
        {"a second catalogue",
         {{1, kCatalog}, {2, kPages}, {3, a4}, {9, "<< /Type /Catalog /Pages 8 0 R >>"},
          {8, "<< /Type /Pages /Kids [] /Count 0 >>"}},
         pass},
        // pdfinfo refuses it, qpdf and mutool count no pages.
        {"trailer's /Root names a page", {{1, kCatalog}, {2, kPages}, {3, a4}}, pages, "3 0 R"},
        // Fonts: the font file key read as a key, naming a stream.
        {"font file", withFont(kArial, descriptor("/FontFile2 7 0 R "), fontFile), pass},
        {"font file 3",
         withFont(kArial, descriptor("/FontFile3 7 0 R "),
                  "<< /Length 4 /Subtype /OpenType >>\nstream\nabcd\nendstream"),
         pass},
        {"font file key inside a string",
         withFont(kArial, descriptor("/X (/FontFile2 7 0 R) "), fontFile), fonts},
        {"font file key in a nested dictionary",
         withFont(kArial, descriptor("/X << /FontFile2 7 0 R >> "), fontFile), fonts},
        {"descriptor swallowed by its /FontName",
         withFont(kArial, "<< /Type /FontDescriptor /FontName (Arial /Flags 32 /FontFile2 7 0 R >>",
                  fontFile),
         fonts},
        // A descriptor that names its font file by key and reference: pdffonts lists the font
        // as embedded ("emb yes") without opening the file, and so does the font list.
        {"font file no stream",
         withFont(kArial, descriptor("/FontFile2 7 0 R "), "<< /Length 4 >>"), pass},
        {"font file missing", withFont(kArial, descriptor("/FontFile2 9 0 R "), ""), pass},
        {"font file's dictionary swallowed",
         withFont(kArial, descriptor("/FontFile2 7 0 R "),
                  "<< /Length 4 /Length1 (4 >>\nstream\nabcd\nendstream"),
         pass},
        // pdffonts lists the font as not embedded; to qpdf and mutool it is no font.
        {"font's /BaseFont swallows its descriptor",
         withFont("<< /Type /Font /Subtype /TrueType /BaseFont (Arial /FontDescriptor 6 0 R >>",
                  descriptor("/FontFile2 7 0 R "), fontFile),
         fonts},
        // Attachments: pdfdetach and qpdf list what the name tree holds, whatever its
        // /Filespec dictionary holds.
        {"file-entry dictionary swallowed",
         namesTree("<< /EmbeddedFiles << /Names [(a.txt) 8 0 R] >> >>",
                   {{8, swallowedSpec}, {9, embeddedFile}}),
         attached},
        {"file-entry dictionary swallowed, tree by /Kids",
         namesTree("10 0 R", {{10, "<< /EmbeddedFiles 11 0 R >>"},
                              {11, "<< /Kids [12 0 R] >>"},
                              {12, "<< /Limits [(a.txt) (a.txt)] /Names [(a.txt) 8 0 R] >>"},
                              {8, swallowedSpec},
                              {9, embeddedFile}}),
         attached},
        {"file-entry dictionary without /Type",
         namesTree("<< /EmbeddedFiles << /Names [(a.txt) 8 0 R] >> >>",
                   {{8, "<< /F (a.txt) /EF << /F 9 0 R >> >>"}, {9, embeddedFile}}),
         attached},
        {"empty name tree", namesTree("<< /EmbeddedFiles << /Names [] >> >>", {}), pass},
        // Dictionaries that do not close give nothing.
        {"catalogue swallowed",
         {{1, "<< /Type /Catalog /Lang (en /Pages 2 0 R >>"}, {2, kPages}, {3, a4}}, pages},
        {"page tree swallowed",
         {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R] /X (y /Count 1 >>"}, {3, a4}}, pages},
        {"a /Count inside a string",
         {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R] /X (/Count 1) /Count 1 >>"}, {3, a4}},
         pass},
    };
    for (const auto& c : cases) {
        TPdfBuilder b;
        for (const auto& [n, body] : c.Objects) b.Obj(n, body);
        b.Table("/Size 20 /Root " + std::string(c.Root));
        EXPECT_EQ(CheckLogged(b.Text()), c.Verdict) << c.Name;
        const std::string rebuilt = StartXRefLost(b.Text());
        EXPECT_EQ(CheckLogged(rebuilt), c.Verdict) << c.Name << ", rebuilt";
        EXPECT_TRUE(TPDFDocument(Write(rebuilt)).Rebuilt) << c.Name;
    }

    // Trailers a rebuilt file finds: the last that reads whole and whose /Root is there.
    TPdfBuilder b;
    b.Obj(1, kCatalog).Obj(2, kPages).Obj(3, a4).Table("/Size 4 /Root 1 0 R");
    const std::string one = StartXRefLost(b.Text());
    // An update whose catalogue names a page tree of two pages.
    auto updated = [&](const std::string& root) {
        TPdfBuilder u = b;
        u.Obj(9, "<< /Type /Catalog /Pages 10 0 R >>")
            .Obj(10, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>")
            .Table("/Size 11 /Root " + root);
        return StartXRefLost(u.Text());
    };
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct {
        const char* Name;
        std::string Text;
        std::pair<bool, std::string> Verdict;
        int Count;
    } trailers[] = {
        // pdfinfo and qpdf find no /Root (mutool takes the catalogue it finds).
        {"trailer destroyed", replaced(one, "trailer", "trai!er"), pages, -1},
        {"trailer without /Root", replaced(one, "/Root", "/Rxxt"), pages, -1},
        {"trailer's dictionary inside a string", replaced(one, "trailer\n<<", "trailer\n(<<"), pages,
         -1},
        // pdfinfo and mutool read the keys before the end of the file (qpdf refuses it).
        {"trailer cut by the end of the file", one.substr(0, one.find("/Size 4 /Root 1 0 R") + 19),
         pass, 1},
        // pdfinfo and mutool count two pages, qpdf one.
        {"two trailers", updated("9 0 R"), pass, 2},
        // All three count one page: the newer trailer's /Root is not there.
        {"newer trailer's /Root missing", updated("77 0 R"), pass, 1},
    };
    for (const auto& t : trailers) {
        EXPECT_EQ(CheckLogged(t.Text), t.Verdict) << t.Name;
        TPDFDocument doc(Write(t.Text));
        EXPECT_TRUE(doc.Rebuilt) << t.Name;
        EXPECT_EQ(doc.RootLost, t.Count == -1) << t.Name;
        EXPECT_EQ(doc.GetPageCount(), t.Count) << t.Name;
    }
}

// Small files made by real writers (cairo, qpdf, the tests' builder) and then damaged, kept
// under tests/fixtures/pdf, on which pdfinfo, qpdf and mutool agree: each gets their verdict.
TEST_F(PdfStreamTest, DamagedFilesAreJudgedAsTheReadersJudgeThem) {
    struct {
        const char* File;
        std::pair<bool, std::string> Verdict;
    } cases[] = {
        // /U re-encoded as UTF-8 and startxref pointing nowhere: no reader opens it; the
        // encryption dictionary is found through the rebuilt file's trailer.
        {"encryption_u_reencoded_startxref_lost.pdf", {false, kPagesReason}},
        // qpdf's revision-2 file whose /O and /U were re-encoded as literal strings.
        {"encryption_r2_strings_reencoded.pdf", {false, kPagesReason}},
        // A revision-3 file re-encoded whole as UTF-8: its offsets and strings changed.
        {"encryption_r3_file_reencoded.pdf", {false, kPagesReason}},
        // "trailer" destroyed and startxref pointing nowhere: no /Root.
        {"trailer_destroyed.pdf", {false, kPagesReason}},
        // A file keeping both kinds of section, cut before its cross-reference stream.
        {"cut_before_trailer.pdf", {false, kPagesReason}},
        // cairo's descriptor whose /FontName string swallows its /FontFile2: pdffonts says the
        // font is not embedded.
        {"descriptor_swallowed.pdf", {false, kFontsReason}},
        // qpdf's attachment whose file-entry dictionary a string swallowed, startxref lost:
        // pdfdetach and qpdf still list it through the catalogue's /EmbeddedFiles.
        {"attachment_spec_swallowed.pdf", {false, kFileSpecReason}},
        // The page tree's endobj missing before the table, startxref lost: one A4 page.
        {"endobj_missing_before_table.pdf", {true, ""}},
        // qpdf's revision-6 file (the empty user password) with one byte of /Perms changed: all
        // three open it (qpdf warns of /Perms); its streams decrypt with the key /UE gives.
        {"encryption_r6_perms_wrong.pdf", {true, ""}},
        // The same with one byte of /UE changed: pdfinfo and mutool show the page count, qpdf
        // fails to decrypt the streams; /Perms and the streams show the key wrong.
        {"encryption_r6_ue_wrong.pdf", {false, kPagesReason}},
    };
    for (const auto& c : cases) {
        std::string reason;
        const bool ok = CheckPDFAnnexF(std::string(E3_PDF_FIXTURES) + "/" + c.File, reason);
        EXPECT_EQ(std::make_pair(ok, reason), c.Verdict) << c.File;
    }
}

// Files written as an attacker would, each valid or damaged in one way, beside what pdfinfo
// (with pdffonts and pdfdetach), qpdf --check and mutool answer, in the check's terms. With
// E3_PDF_CASES naming a folder, each is written there (its name, "_" for every character other
// than a letter or digit, and ".pdf"), for the readers.
TEST_F(PdfStreamTest, FilesWrittenAsAnAttackerWouldGetTheReadersVerdict) {
    const std::pair<bool, std::string> pass{true, ""}, pages{false, kPagesReason},
        size{false, kSizeReason}, fonts{false, kFontsReason}, attached{false, kFileSpecReason};
    const std::string a4 = Page("[0 0 595 842]");
    // A page whose resources name font 5 (descriptor 6), and whose content shows text in it.
    auto fontPage = [](const std::string& resources) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources " + resources +
               " /Contents 4 0 R >>";
    };
    const std::string content = StreamOf("BT /F1 12 Tf 10 10 Td (Hi) Tj ET");
    const std::string untypedArial =
        "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 72 /LastChar 105 /FontDescriptor 6 0 R >>";
    const std::string arialDescriptor =
        "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /ItalicAngle 0 /Ascent 900 /Descent "
        "-200 /CapHeight 700 /StemV 80 /FontBBox [0 0 1000 1000] >>";
    const std::string embeddedFile = StreamOf("hello");
    const std::string type1Arial =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Arial /FirstChar 72 /LastChar 105 /FontDescriptor 6 0 R >>";
    auto arialDescriptorWith = [&](const std::string& keys) {
        return arialDescriptor.substr(0, arialDescriptor.size() - 2) + keys + " >>";
    };
    // A page with one annotation (object 4) and the annotation's other objects.
    auto annotated = [&](const std::string& annotation, Objs more) {
        Objs o = {{1, kCatalog}, {2, kPages},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R] >>"},
                  {4, annotation}};
        o.insert(o.end(), more.begin(), more.end());
        return o;
    };
    auto attachment = [](const std::string& fs) {
        return "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS " + fs + " >>";
    };
    auto plain = [](const Objs& objects, const std::string& trailer = "/Size 20 /Root 1 0 R") {
        TPdfBuilder b;
        for (const auto& [n, body] : objects) b.Obj(n, body);
        b.Table(trailer);
        return b.Text();
    };
    // The objects in object stream 10 (the numbers of `plainOnes` outside it), listed by
    // cross-reference stream 11.
    auto packed = [](const Objs& objects, const std::set<int>& plainOnes = {}) {
        TPdfBuilder b("1.5");
        Objs inStream;
        for (const auto& [n, body] : objects) {
            if (plainOnes.count(n))
                b.Obj(n, body);
            else
                inStream.emplace_back(n, body);
        }
        b.ObjStm(10, inStream).XRefStream(11, "/Root 1 0 R");
        return b.Text();
    };
    // An encryption dictionary no reader opens: revision 3, /U of 5 bytes.
    const std::string badEncryption =
        "<< /Filter /Standard /V 2 /R 3 /O (" + std::string(32, 'a') + ") /U (bbbbb) /P -4 >>";
    auto updated = [&](const std::string& olderTrailer, const std::string& newerTrailer) {
        TPdfBuilder b;
        b.Obj(1, kCatalog).Obj(2, kPages).Obj(3, a4).Obj(4, badEncryption).Table(olderTrailer);
        b.Obj(2, kPages).Table(newerTrailer);
        return b.Text();
    };
    struct {
        const char* Name;
        std::string Text;
        std::pair<bool, std::string> Verdict;
    } cases[] = {
        // 1. Boxes whose numbers are references: all three read 612 x 1008 (Legal), qpdf
        // --check clean.
        {"box numbers by reference",
         plain({{1, kCatalog}, {2, kPages}, {3, Page("[0 0 8 0 R 9 0 R]")}, {8, "612"}, {9, "1008"}}),
         size},
        {"box by reference, its numbers by reference",
         plain({{1, kCatalog}, {2, kPages}, {3, Page("12 0 R")}, {12, "[0 0 8 0 R 9 0 R]"},
                {8, "612"}, {9, "1008"}}),
         size},
        {"box numbers by reference, in an object stream",
         packed({{1, kCatalog}, {2, kPages}, {3, Page("[0 0 8 0 R 9 0 R]")}, {8, "612"}, {9, "1008"}}),
         size},
        // A reference of a negative generation is null to all three: a box that is none, and
        // the page Letter.
        {"box number by a reference of generation -1",
         plain({{1, kCatalog}, {2, kPages}, {3, Page("[0 0 8 0 R 9 -1 R]")}, {8, "612"}, {9, "1008"}}),
         pass},
        // The same with 595 and 842: A4 to all three.
        {"A4 box numbers by reference",
         plain({{1, kCatalog}, {2, kPages}, {3, Page("[0 0 8 0 R 9 0 R]")}, {8, "595"}, {9, "842"}}),
         pass},
        // 2. Names with #xx escapes. pdfinfo, qpdf and mutool: a Legal page.
        {"escaped /MediaBox",
         plain({{1, kCatalog}, {2, kPages},
                {3, "<< /Type /Page /Parent 2 0 R /Media#42ox [0 0 612 1008] >>"}}),
         size},
        {"escaped /MediaBox, in an object stream",
         packed({{1, kCatalog}, {2, kPages},
                 {3, "<< /Type /Page /Parent 2 0 R /Media#42ox [0 0 612 1008] >>"}}),
         size},
        // The trailer's /Encrypt escaped: "Incorrect password" (pdfinfo), "invalid password"
        // (qpdf), "cannot authenticate password" (mutool).
        {"escaped /Encrypt",
         plain({{1, kCatalog}, {2, kPages}, {3, a4}, {4, badEncryption}},
               "/Size 5 /Root 1 0 R /Encr#79pt 4 0 R /ID [<00> <00>]"),
         pages},
        // pdfdetach and qpdf --list-attachments list a.txt.
        {"escaped /EmbeddedFiles",
         plain({{1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedF#69les << /Names [(a.txt) "
                    "8 0 R] >> >> >>"},
                {2, kPages}, {3, a4}, {8, "<< /F (a.txt) /UF (a.txt) >>"}}),
         attached},
        // In no name tree, pdfdetach lists none; any object that declares itself a Filespec
        // dictionary is refused, escaped or not.
        {"escaped /Filespec",
         plain({{1, kCatalog}, {2, kPages}, {3, a4}, {8, "<< /Type /F#69lespec /F (a.txt) >>"}}),
         attached},
        // pdffonts: Arial, TrueType, "emb no"; qpdf clean.
        {"escaped /Font",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content}, {5, "<< /Type /F#6fnt /Subtype /TrueType /BaseFont /Arial >>"}}),
         fonts},
        {"escaped /Font, in an object stream",
         packed({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                 {4, content}, {5, "<< /Type /F#6fnt /Subtype /TrueType /BaseFont /Arial >>"}},
                {4}),
         fonts},
        // pdffonts: "emb yes".
        {"escaped /FontFile2",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content}, {5, kArial},
                {6, "<< /Type /FontDescriptor /FontName /Arial /F#6fntFile2 7 0 R >>"},
                {7, StreamOf("abcd")}}),
         pass},
        // 3. File attachment annotations: pdfdetach lists a.txt for each (qpdf lists none: it
        // reads the name tree only).
        {"annotation's Filespec dictionary without /Type",
         plain(annotated(attachment("8 0 R"), {{8, "<< /F (a.txt) /EF << /F 9 0 R >> >>"}, {9, embeddedFile}})),
         attached},
        {"annotation's Filespec dictionary direct",
         plain(annotated(attachment("<< /F (a.txt) /EF << /F 9 0 R >> >>"), {{9, embeddedFile}})),
         attached},
        {"annotation's Filespec dictionary in an object stream",
         packed(annotated(attachment("8 0 R"), {{8, "<< /F (a.txt) /EF << /F 9 0 R >> >>"}, {9, embeddedFile}}),
                {9}),
         attached},
        {"annotation's Filespec dictionary a string", plain(annotated(attachment("(a.txt)"), {})),
         attached},
        // 4. /Encrypt across updates: the newest trailer has none, an older one names a bad
        // one. All three open it (one A4 page); with startxref lost, none does.
        {"older trailer's /Encrypt", updated("/Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<00> <00>]", "/Size 5 /Root 1 0 R /ID [<00> <00>]"), pass},
        {"older trailer's /Encrypt, rebuilt",
         StartXRefLost(updated("/Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<00> <00>]", "/Size 5 /Root 1 0 R /ID [<00> <00>]")),
         pages},
        // 5. A count the file cannot hold: pdfinfo refuses it, mutool does not end.
        {"count of 2147483647",
         plain({{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>"}, {3, a4}}),
         pages},
        // 6. Fonts without /Type /Font, found by the resources that use them: pdffonts lists
        // Arial, TrueType, "emb no" for each; qpdf clean.
        {"font without /Type",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content}, {5, untypedArial}, {6, arialDescriptor}}),
         fonts},
        {"font without /Type, its dictionary by reference",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font 12 0 R >>")}, {4, content},
                {5, untypedArial}, {6, arialDescriptor}, {12, "<< /F1 5 0 R >>"}}),
         fonts},
        {"font without /Type, in an object stream",
         packed({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                 {4, content}, {5, untypedArial}, {6, arialDescriptor}},
                {4}),
         fonts},
        {"font without /Type in a form",
         plain({{1, kCatalog}, {2, kPages},
                {3, fontPage("<< /XObject << /X1 13 0 R >> >>")},
                {4, StreamOf("/X1 Do")},
                {13, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font "
                     "<< /F1 5 0 R >> >> /Length 32 >>\nstream\nBT /F1 12 Tf 10 10 Td (Hi) Tj ET\nendstream"},
                {5, untypedArial}, {6, arialDescriptor}}),
         fonts},
        {"font without /Type in an annotation's appearance",
         plain(annotated("<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 100] /DA (/F1 12 Tf) "
                         "/AP << /N 13 0 R >> >>",
                         {{13, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources "
                               "<< /Font << /F1 5 0 R >> >> /Length 32 >>\nstream\nBT /F1 12 Tf "
                               "10 10 Td (Hi) Tj ET\nendstream"},
                          {5, untypedArial}, {6, arialDescriptor}})),
         fonts},
        // pdffonts: Arial, CID TrueType, "emb yes".
        {"embedded descendant font without /Type",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content},
                {5, "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
                    "/DescendantFonts [8 0 R] >>"},
                {8, "<< /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry "
                    "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R >>"},
                {6, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontFile2 7 0 R >>"},
                {7, StreamOf("abcd")}}),
         pass},
        // 8. A Type 1 font's file is read for its encoding: pdffonts lists Arial, Type 1, "emb
        // no" where the object named is missing or no stream, whichever key names it, and "emb
        // yes" where it is a stream (its data unread). A TrueType font's is not read (above).
        {"Type 1 font file missing",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content}, {5, type1Arial}, {6, arialDescriptorWith("/FontFile 40 0 R")}}),
         fonts},
        {"Type 1 font file no stream",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content}, {5, type1Arial}, {6, arialDescriptorWith("/FontFile 7 0 R")},
                {7, "<< /Length 4 >>"}}),
         fonts},
        {"MMType1 font's /FontFile2 missing",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content}, {5, "<< /Type /Font /Subtype /MMType1 /BaseFont /Arial /FontDescriptor 6 0 R >>"},
                {6, arialDescriptorWith("/FontFile2 40 0 R")}}),
         fonts},
        {"Type 1 font file in an object stream",
         packed({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                 {4, content}, {5, type1Arial}, {6, arialDescriptorWith("/FontFile3 7 0 R")},
                 {7, "<< /Length 4 /Subtype /Type1C >>"}},
                {4}),
         fonts},
        {"Type 1 font file named with another generation",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content}, {5, type1Arial}, {6, arialDescriptorWith("/FontFile 7 1 R")},
                {7, StreamOf("abcd")}}),
         fonts},
        {"Type 1 font file a stream",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content}, {5, type1Arial}, {6, arialDescriptorWith("/FontFile 7 0 R")},
                {7, StreamOf("abcd")}}),
         pass},
        // "0 0 R" is null to pdffonts and qpdf: Arial, TrueType, "emb no".
        {"font file named as object 0",
         plain({{1, kCatalog}, {2, kPages}, {3, fontPage("<< /Font << /F1 5 0 R >> >>")},
                {4, content}, {5, kArial}, {6, arialDescriptorWith("/FontFile2 0 0 R")}}),
         fonts},
        // 3. A FileAttachment annotation without /FS attaches nothing: pdfdetach lists no file.
        {"annotation without /FS",
         plain(annotated("<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] >>", {})),
         pass},
    };
    const char* out = std::getenv("E3_PDF_CASES");
    for (const auto& c : cases) {
        EXPECT_EQ(CheckLogged(c.Text), c.Verdict) << c.Name;
        std::string file = c.Name;
        for (char& ch : file)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        if (out) testsupport::WriteAll(std::string(out) + "/" + file + ".pdf", c.Text);
    }
}

TEST_F(PdfTest, TwoThousandSectionsAreAllRead) {
    for (bool streams : {false, true}) {
        // Each section gives the page tree again with one page more and three fonts of its own.
        const std::string text = TPdfBuilder::ManySections(2000, streams, 3).Text();
        TPDFDocument doc(Write(text));
        EXPECT_FALSE(doc.Rebuilt) << streams;
        EXPECT_EQ(doc.GetPageCount(), 2000) << streams;
        // The oldest section's objects and the newest's are all there.
        ASSERT_TRUE(doc.XRef.Find(3)) << streams;
        ASSERT_TRUE(doc.XRef.Find(10 + 3 * 2000 + 2)) << streams;
        ASSERT_TRUE(doc.XRef.Find(16)) << streams;
        EXPECT_FALSE(doc.XRef.Find(15)) << streams;
        std::vector<std::string> fonts;
        EXPECT_EQ(doc.GetFonts(fonts), 3 * 1999) << streams;
        EXPECT_EQ(Check(text), std::make_pair(true, std::string())) << streams;
    }
}

}  // namespace
