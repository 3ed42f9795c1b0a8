// "Form.210", package file names, the pruning of an application folder and the safe unpacking
// of archives that came from outside.
#include <gtest/gtest.h>

#include <filesystem>

#include "LibExchange.h"
#include "LibForm210.h"
#include "TestSupport.h"
#include "u3Convert.h"
#include "u3Utils.h"
#include "u3Zip.h"

using namespace tool;

namespace {

class Form210Test : public ::testing::Test {
protected:
    // Dir keeps its trailing slash, so Write, Has and the calls under test can append bare file
    // names straight to it.
    void SetUp() override { Dir = testsupport::MakeTempDir("form210") + "/"; }
    void TearDown() override { testsupport::RemoveTree(Dir); }
    // The content defaults to "x" because most tests here only care whether a file exists, not
    // what it holds.
    void Write(const std::string& name, const std::string& text = "x") {
        testsupport::WriteAll(Dir + name, text);
    }
    bool Has(const std::string& name) { return u3::FileExists(Dir + name); }
    std::string Dir;
};

TEST_F(Form210Test, RoundTripKeepsEveryField) {
    TPlugin210Data d;
    // Ref carries '/', '<', '&' and '>', which the XML writer must escape; Lang is empty and must
    // still be written as an attribute (checked below); the applicant name is non-ASCII.
    d.Ref = "A/1 <&>";
    d.Lang = "";
    d.ApplicantLegal = "João Ñandú";
    d.Localize = 3;
    d.FormTyp = 12;
    d.Attach = 4;
    d.AppStatus = 'S';
    // FormatCompactDate gives YYYYMMDD, so 5 March 2024 becomes "20240305", and ParseCompactDate
    // turns it back at the end.
    d.LastSaved = FormatCompactDate(u3::EncodeDate(2024, 3, 5));
    EXPECT_EQ(d.LastSaved, "20240305");
    WriteForm210(Dir + "Form.210", d);
    const std::string text = testsupport::ReadAll(Dir + "Form.210");
    EXPECT_NE(text.find("<plugin-data>"), std::string::npos);
    EXPECT_LT(text.find("Ref="), text.find("LastSaved="));
    EXPECT_NE(text.find("Lang=\"\""), std::string::npos);
    TPlugin210Data r;
    ASSERT_TRUE(ReadForm210(Dir + "Form.210", r));
    EXPECT_EQ(r.Ref, d.Ref);
    EXPECT_EQ(r.ApplicantLegal, d.ApplicantLegal);
    EXPECT_EQ(r.Localize, 3);
    EXPECT_EQ(r.FormTyp, 12);
    EXPECT_EQ(r.Attach, 4);
    EXPECT_EQ(r.AppStatus, 'S');
    EXPECT_EQ(ParseCompactDate(r.LastSaved), u3::EncodeDate(2024, 3, 5));
}

// Three files are refused with EForm210Error: a non-numeric Localize, an empty AppStatus, and a
// plugin-data element with no form-data. Text that is not XML makes ReadForm210 return false
// instead. Either way the record keeps its old Ref, so a failed read fills no field.
TEST_F(Form210Test, CorruptFilesAreRefusedOrLeaveTheRecord) {
    struct Case {
        const char* Text;
        bool Throws;
    } cases[] = {
        {"<plugin-data><form-data Localize=\"x\" FormTyp=\"1\" Attach=\"0\" AppStatus=\"F\"/>"
         "</plugin-data>",
         true},
        {"<plugin-data><form-data Localize=\"1\" FormTyp=\"1\" Attach=\"0\" AppStatus=\"\"/>"
         "</plugin-data>",
         true},
        {"<plugin-data/>", true},
        {"not xml at all <<<", false},
    };
    for (const Case& c : cases) {
        Write("Form.210", c.Text);
        TPlugin210Data r;
        r.Ref = "kept";
        if (c.Throws) {
            EXPECT_THROW(ReadForm210(Dir + "Form.210", r), EForm210Error) << c.Text;
        } else {
            EXPECT_FALSE(ReadForm210(Dir + "Form.210", r));
        }
        EXPECT_EQ(r.Ref, "kept");
    }
    // Month 13 makes the date invalid, and invalid or empty text both parse to 0.
    EXPECT_EQ(ParseCompactDate("20241341"), 0);
    EXPECT_EQ(ParseCompactDate(""), 0);
}

// The root's file attribute (root.pdf) and the empty one on e are skipped, and one.pdf, met again
// on c, is listed once. That leaves 2 names in document order.
TEST_F(Form210Test, PackageNamesInDocumentOrderOnceWithoutTheRootAttribute) {
    Write("x-pkda.xml",
          "<d file=\"root.pdf\"><a file=\"one.pdf\"><b file=\"two.pdf\"/></a><c file=\"one.pdf\"/>"
          "<e file=\"\"/></d>");
    auto names = GetPackageFileNames(Dir);
    ASSERT_EQ(names->Count(), 2);
    EXPECT_EQ((*names)[0], "one.pdf");
    EXPECT_EQ((*names)[1], "two.pdf");
}

// Kept: the file the package names, the pdf, dat, TIFF and jpeg files whatever the case of their
// extensions, and internal.xml. Removed: both package descriptors, the .txt and the .ezf.
TEST_F(Form210Test, PruningKeepsThePackageAndTheFixedNames) {
    Write("x-pkda.xml", "<d><a file=\"one.pdf\"/></d>");
    Write("x-pkgh.xml");
    Write("one.pdf");
    Write("receipt.PDF");
    Write("receipt.dat");
    Write("scan.TIFF");
    Write("photo.jpeg");
    Write("internal.xml");
    Write("extra.txt");
    Write("Form.ezf");
    CleanApplicationFolder(Dir, true, true, true, 3);
    for (const char* kept :
         {"one.pdf", "receipt.PDF", "receipt.dat", "scan.TIFF", "photo.jpeg", "internal.xml"})
        EXPECT_TRUE(Has(kept)) << kept;
    for (const char* gone : {"x-pkda.xml", "x-pkgh.xml", "extra.txt", "Form.ezf"})
        EXPECT_FALSE(Has(gone)) << gone;
    Write("scan.TIFF");
    // With 2 instead of 3 as the last argument, a TIFF file is no longer kept.
    CleanApplicationFolder(Dir, true, true, true, 2);
    EXPECT_FALSE(Has("scan.TIFF"));
}

// A missing file is not created. An existing one gets its formstatus replaced (F becomes C) and an
// attachcount of 3 written.
TEST_F(Form210Test, InternalStateIsRewrittenOnlyWhenPresent) {
    WriteInternalXmlState(Dir + "internal.xml", 'C', 3);
    EXPECT_FALSE(Has("internal.xml"));
    Write("internal.xml", "<s><formstatus>F</formstatus></s>");
    WriteInternalXmlState(Dir + "internal.xml", 'C', 3);
    const std::string t = testsupport::ReadAll(Dir + "internal.xml");
    EXPECT_NE(t.find("<formstatus>C</formstatus>"), std::string::npos);
    EXPECT_NE(t.find("<attachcount>3</attachcount>"), std::string::npos);
}

TEST_F(Form210Test, UnsafeNamesAndBombsAreRefusedAndNothingLeavesTheFolder) {
    const std::string out = Dir + "out/";
    std::filesystem::create_directories(out);
    // The names are a parent step, an absolute path, a backslash traversal and a drive-relative
    // name. The whole archive is refused even though "good.txt" comes first.
    for (const char* bad : {"../evil.txt", "/tmp/evil.txt", "a\\..\\..\\evil.txt", "C:evil.txt"}) {
        {
            u3::TZipWriter w(Dir + "slip.zip");
            w.AddData("good.txt", "fine");
            w.AddData(bad, "evil");
            w.Close();
        }
        EXPECT_THROW(UnpackArchive(Dir + "slip.zip", out), u3::EZipError) << bad;
        // Dir is the parent of out, where "../evil.txt" would have landed.
        EXPECT_FALSE(Has("evil.txt"));
    }
    // Stored folders are dropped: the file lands in the chosen folder under its bare name.
    {
        u3::TZipWriter w(Dir + "folders.zip");
        w.AddData("sub/dir/inner.txt", "inner");
        w.Close();
    }
    // The return value lists the names written, here only the bare "inner.txt".
    EXPECT_EQ(UnpackArchive(Dir + "folders.zip", out), std::vector<std::string>{"inner.txt"});
    EXPECT_TRUE(u3::FileExists(out + "inner.txt"));

    // Get hands out shared limits that later tests also read, so they are saved here and restored
    // after the two limit cases.
    TUnpackLimits saved = TUnpackLimits::Get();
    // The entry limit is 1,048,576 bytes and the archive limit 3,145,728. The 4 MiB of zeros
    // compresses small but would expand past the entry limit, so it is refused and no partial
    // zeros.bin is left behind.
    TUnpackLimits::Get().MaxEntryBytes = 1 << 20;
    TUnpackLimits::Get().MaxArchiveBytes = 3 << 20;
    {
        u3::TZipWriter w(Dir + "bomb.zip");
        w.AddData("zeros.bin", std::string(4 << 20, '\0'));
        w.Close();
    }
    EXPECT_THROW(UnpackArchive(Dir + "bomb.zip", out), u3::EZipError);
    EXPECT_FALSE(u3::FileExists(out + "zeros.bin"));
    {
        // Each 1,000,000-byte entry is under the entry limit, but together they make 4,000,000
        // bytes, over the 3,145,728-byte archive total.
        u3::TZipWriter w(Dir + "many.zip");
        for (int i = 0; i < 4; ++i)
            w.AddData("part" + std::to_string(i) + ".bin", std::string(1000000, '\0'));
        w.Close();
    }
    EXPECT_THROW(UnpackArchive(Dir + "many.zip", out), u3::EZipError);
    TUnpackLimits::Get() = saved;
    // A damaged archive.
    Write("broken.zip", "PK\x03\x04 this is no archive");
    EXPECT_THROW(UnpackArchive(Dir + "broken.zip", out), u3::EZipError);
}

}  // namespace

#include "g3Resources.h"

TEST(HeldForms, TheExportFrameAndTheFolderChooserAreInTheProgram) {
    // Each form resource must load and begin with "{\r\nVersion\r\n"; rfind with position 0 tests
    // for a prefix.
    for (const char* name : {"FMEXPORTSXML_TFM", "FMFOLDERS_TFM"}) {
        std::string bytes;
        ASSERT_TRUE(g3::LoadProgramResource(name, bytes)) << name;
        EXPECT_EQ(bytes.rfind("{\r\nVersion\r\n", 0), 0u) << name;
    }
}
