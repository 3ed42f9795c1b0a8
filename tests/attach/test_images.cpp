// The Annex F checks of TIFF and JPEG attachments on files written by the tests.
#include <gtest/gtest.h>

#include <random>

#include "ImageFiles.h"
#include "TestSupport.h"
#include "g3AnnexF.h"

using attachtest::MakeJpeg;
using attachtest::MakeTiff;
using attachtest::TTiffSpec;

namespace {

// Each test gets its own temporary folder; Write puts bytes there under a name and returns the
// path, so reusing a name overwrites the previous file and each check sees only the bytes just
// written.
class ImageCheckTest : public ::testing::Test {
protected:
    testsupport::TempDir Dir{"e3img"};
    std::string Write(const std::string& bytes, const std::string& name) {
        std::string path = Dir / name;
        testsupport::WriteAll(path, bytes);
        return path;
    }
};

// The pixel counts and resolutions give the sizes in the case names: 1800 x 2700 at 300 dpi is 6 x
// 9 inches, or 152.4 x 228.6 mm, and passes, while 2100 x 3300 is 177.8 x 279.4 mm and fails.
TEST_F(ImageCheckTest, TiffTable) {
    using R = std::pair<uint32_t, uint32_t>;
    struct {
        const char* Name;
        TTiffSpec Spec;
        bool Passes;
    } cases[] = {
        {"G4, no unit tag, 300 dpi, 152.4 x 228.6 mm", {1800, 2700, 4, {}}, true},
        {"same at 177.8 x 279.4 mm", {2100, 3300, 4, {}}, false},
        {"turned", {2700, 1800, 4, {}}, true},
        {"unit inch", {1800, 2700, 4, 2}, true},
        {"200 dpi", {1000, 1500, 4, 2, R{200, 1}, R{200, 1}}, true},
        {"400 dpi", {2000, 3000, 4, 2, R{400, 1}, R{400, 1}}, true},
        {"301 dpi inch", {100, 100, 4, 2, R{301, 1}, R{301, 1}}, false},
        {"300.5 dpi inch", {100, 100, 4, 2, R{601, 2}, R{601, 2}}, false},
        {"x 300, y 200", {100, 100, 4, 2, R{300, 1}, R{200, 1}}, true},
        {"centimetre, any resolution, fits", {1000, 1500, 4, 3, R{77, 1}, R{77, 1}}, true},
        {"centimetre, too large", {1400, 2000, 4, 3, R{77, 1}, R{77, 1}}, false},
        {"exactly 170 x 200 mm fits neither way", {1700, 2000, 4, 3, R{100, 1}, R{100, 1}}, false},
        {"no unit (1)", {1800, 2700, 4, 1}, false},
        {"unknown unit 7", {1800, 2700, 4, 7}, false},
        {"resolution 0 per centimetre", {1800, 2700, 4, 3, R{0, 1}, R{0, 1}}, false},
        {"no resolution tags", {1800, 2700, 4, 3, std::nullopt, std::nullopt}, false},
        {"not G4 (LZW)", {1800, 2700, 5, {}}, false},
        {"uncompressed", {1800, 2700, 1, {}}, false},
    };
    // Every case reuses one file name, and the streamed name labels any failing case.
    for (const auto& c : cases)
        EXPECT_EQ(e3::CheckTIFFAnnexF(Write(MakeTiff(c.Spec), "scan.tif")), c.Passes) << c.Name;
}

TEST_F(ImageCheckTest, DamagedTiffsFail) {
    std::string good = MakeTiff({});
    ASSERT_TRUE(e3::CheckTIFFAnnexF(Write(good, "a.tif")));
    EXPECT_FALSE(e3::CheckTIFFAnnexF(Dir / "missing.tif"));
    // Cuts are capped at 60 bytes, so every prefix length from 0 to 60 in steps of 3 is tried, the
    // capped ones repeatedly, and each must fail, starting with the empty file.
    for (size_t n = 0; n < good.size(); n += 3)
        EXPECT_FALSE(e3::CheckTIFFAnnexF(Write(good.substr(0, std::min<size_t>(n, 60)), "t.tif")));
    // The fixed seed makes the 200 one-byte changes the same on every run; only that the check
    // returns is required.
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        std::string t = good;
        t[rng() % t.size()] = static_cast<char>(rng());
        e3::CheckTIFFAnnexF(Write(t, "r.tif"));  // a verdict, whatever it is
    }
}

TEST_F(ImageCheckTest, JpegTable) {
    std::string baseline = MakeJpeg(64, 48);
    std::string progressive = MakeJpeg(40, 30, true);
    struct {
        const char* Name;
        std::string Bytes;
        bool Passes;
    } cases[] = {
        {"baseline", baseline, true},
        {"progressive", progressive, true},
        {"truncated", baseline.substr(0, baseline.size() / 2), false},
        {"header only", baseline.substr(0, 200), false},
        {"empty", "", false},
        {"text", "this is not a picture", false},
        {"PNG signature", "\x89PNG\r\n\x1a\n", false},
    };
    // Every case is written to one file name in turn, so each check sees only that case's bytes.
    for (const auto& c : cases)
        EXPECT_EQ(e3::CheckJPEGAnnexF(Write(c.Bytes, "photo.jpg")), c.Passes) << c.Name;
    EXPECT_FALSE(e3::CheckJPEGAnnexF(Dir / "missing.jpg"));
}

TEST_F(ImageCheckTest, DamagedJpegsGiveAVerdict) {
    std::string good = MakeJpeg(32, 32);
    // Three bytes are changed per round with a fixed seed; the verdict is not checked.
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i) {
        std::string t = good;
        for (int k = 0; k < 3; ++k) t[rng() % t.size()] = static_cast<char>(rng());
        e3::CheckJPEGAnnexF(Write(t, "r.jpg"));
    }
    // Prefixes grow 7 bytes at a time from the empty file and stay shorter than the whole JPEG, so
    // each is cut and must fail.
    for (size_t n = 0; n < good.size(); n += 7)
        EXPECT_FALSE(e3::CheckJPEGAnnexF(Write(good.substr(0, n), "t.jpg"))) << n;
}

}  // namespace
