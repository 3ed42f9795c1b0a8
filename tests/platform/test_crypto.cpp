// Signed receipts: PKCS#7 files made here with OpenSSL, checked and unpacked.
#include <gtest/gtest.h>

#include <filesystem>

#include "LogCapture.h"
#include "SignedData.h"
#include "u3Crypto.h"

using namespace u3;

namespace {

std::string Content(size_t size) {
    std::string s(size, '\0');
    // Multiplying by 131 and adding i/7 runs through all 256 byte values. For example, i = 7 gives
    // 917 + 1 = 918, and 918 & 0xFF = 150.
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);  // all byte values, CR and LF too
    return s;
}

// Each test gets a fresh signer and an empty temporary folder.
class Crypto : public ::testing::Test {
protected:
    testsupport::TSigner signer;
    testsupport::TempDir dir;
    // Restores the default error settings so that a test turning off raising, or installing a
    // callback, does not affect later tests.
    void TearDown() override { CryptoErrorSettings() = TCryptoErrorSettings(); }
};

}  // namespace

TEST_F(Crypto, GoodReceiptGivesExactContentAlsoBeyondOneCopyChunk) {
    // The sizes are 1, 163840 (160 KiB), one byte more, and 400000. They cover a single byte, an
    // exact 160 KiB, one byte past it, and several times that.
    for (size_t size : {size_t(1), size_t(163840), size_t(163841), size_t(400000)}) {
        const std::string content = Content(size);
        testsupport::WriteAll(dir / "receipt.rpt", signer.Sign(content));
        // The last argument true asks for the signed content to be written to the .rcp path. The
        // content must come back byte for byte, CR and LF included.
        ASSERT_TRUE(VerifyPKCS7File(dir / "receipt.rpt", dir / "receipt.rcp", true)) << size;
        EXPECT_EQ(testsupport::ReadAll(dir / "receipt.rcp"), content) << size;
    }
}

TEST_F(Crypto, ContentReplacesAnExistingFileAndLeavesNoTemporaryFiles) {
    testsupport::WriteAll(dir / "receipt.rcp", std::string(1000000, 'x'));
    testsupport::WriteAll(dir / "receipt.rpt", signer.Sign("short"));
    ASSERT_TRUE(VerifyPKCS7File(dir / "receipt.rpt", dir / "receipt.rcp", true));
    EXPECT_EQ(testsupport::ReadAll(dir / "receipt.rcp"), "short");
    int files = 0;
    // Only the receipt and the content file may remain, so the million-byte file was replaced and
    // no temporary file was left.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST_F(Crypto, WithoutWritingNoFileIsMade) {
    testsupport::WriteAll(dir / "receipt.rpt", signer.Sign("abc"));
    // With false the signature is still checked, but no content file is created.
    EXPECT_TRUE(VerifyPKCS7File(dir / "receipt.rpt", dir / "receipt.rcp", false));
    EXPECT_FALSE(std::filesystem::exists(dir / "receipt.rcp"));
}

TEST_F(Crypto, TamperedReceiptRaisesTheSignatureError) {
    const std::string content = "the signed receipt content " + std::string(100, 'A');
    std::string der = signer.Sign(content);
    // The signed data holds the content in clear, so it can be found and changed inside the DER
    // bytes.
    const size_t at = der.find(content);
    ASSERT_NE(at, std::string::npos);
    // Flipping the low bit of the sixth content byte leaves the structure loadable but breaks the
    // signature. The result is the signature error, not the loading error.
    der[at + 5] ^= 0x01;
    testsupport::WriteAll(dir / "bad.rpt", der);
    try {
        VerifyPKCS7File(dir / "bad.rpt", dir / "bad.rcp", true);
        FAIL() << "no error";
    } catch (const ECryptoError& e) {
        EXPECT_EQ(std::string(e.what()), "Error signature in the PKCS7 file " + (dir / "bad.rpt"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.rcp"));
}

TEST_F(Crypto, NonPkcs7AndMissingFilesRaiseTheLoadingError) {
    testsupport::WriteAll(dir / "plain.rpt", "this is not DER at all");
    testsupport::WriteAll(dir / "empty.rpt", "");
    // The first 40 bytes of a valid receipt form a cut DER structure. Like plain text, an empty
    // file and a missing file, it fails at loading.
    testsupport::WriteAll(dir / "cut.rpt", signer.Sign("abc").substr(0, 40));
    for (const char* name : {"plain.rpt", "empty.rpt", "cut.rpt", "missing.rpt"}) {
        try {
            VerifyPKCS7File(dir / name, dir / "out.rcp", true);
            FAIL() << name;
        } catch (const ECryptoError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Error loading the PKCS7 object from a file " + (dir / name));
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "out.rcp"));
    }
}

TEST_F(Crypto, WithoutRaisingTheFailureIsKeptAndTheCallbackHearsIt) {
    std::string heard;
    // With raising off, failures are reported by the return value and the last error, and the
    // callback receives the same message.
    CryptoErrorSettings().raise = false;
    CryptoErrorSettings().callback = [&](const std::string& m) { heard = m; };
    testsupport::WriteAll(dir / "plain.rpt", "junk");
    EXPECT_FALSE(VerifyPKCS7File(dir / "plain.rpt", dir / "out.rcp", true));
    EXPECT_TRUE(CryptoFailed());
    EXPECT_EQ(CryptoLastError(),
              "Error loading the PKCS7 object from a file " + (dir / "plain.rpt"));
    EXPECT_EQ(heard, CryptoLastError());
    testsupport::WriteAll(dir / "good.rpt", signer.Sign("ok"));
    // A later success clears the failed flag, so CryptoFailed reflects only the last call.
    EXPECT_TRUE(VerifyPKCS7File(dir / "good.rpt", dir / "out.rcp", true));
    EXPECT_FALSE(CryptoFailed());
}

// The signature is good, but the content cannot be written. The call raises instead of returning
// success.
TEST_F(Crypto, UnwritableContentPathIsAFailureNotASuccess) {
    testsupport::WriteAll(dir / "good.rpt", signer.Sign("ok"));
    EXPECT_THROW(VerifyPKCS7File(dir / "good.rpt", dir / "no/such/folder/out.rcp", true),
                 ECryptoError);
}
