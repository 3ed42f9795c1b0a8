/*
 * Verifies DER PKCS#7 signed files with OpenSSL and, if asked, writes their signed content to a
 * file. Failures go through CryptoError, which records a process-wide flag and message under
 * g_mutex and then reports as the shared TCryptoErrorSettings say: callback, log file, exception.
 * VerifyPKCS7File clears the flag at its start and reads it at its end, so with raising off,
 * CryptoFailed and CryptoLastError describe the latest verification.
 */
#include "u3Crypto.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3Utils.h"

namespace u3 {

namespace {

// Guards g_failed and g_lastError, and the copy of g_settings taken in CryptoError.
std::mutex g_mutex;
TCryptoErrorSettings g_settings;
bool g_failed = false;
std::string g_lastError;

// Largest piece copied from the content buffer at a time.
constexpr int kCopyChunk = 163840;

// Copies the buffer into a temporary file beside the target and renames it
// over the target, so the target is never left half written.
bool WriteContent(BIO* bio, const std::string& contentPath) {
    try {
        TReplaceOptions o;
        o.Link = TLinkRule::Replace;
        TFileReplacer out(contentPath, o);
        // BIO_read on the drained memory BIO returns 0 or less, which ends the loop.
        std::unique_ptr<char[]> buf(new char[kCopyChunk]);
        for (;;) {
            int n = BIO_read(bio, buf.get(), kCopyChunk);
            if (n <= 0) break;
            out.Write(buf.get(), static_cast<size_t>(n));
        }
        out.Commit();
        return true;
    } catch (const EFileError&) {
        return false;
    }
}

}  // namespace

TCryptoErrorSettings& CryptoErrorSettings() {
    return g_settings;
}

bool CryptoFailed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_failed;
}

std::string CryptoLastError() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lastError;
}

void CryptoError(const std::string& message) {
    TCryptoErrorSettings s;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Settings are copied under the lock and used after it is released, so the callback may
        // call CryptoFailed or CryptoLastError without deadlocking on the non-recursive mutex.
        s = g_settings;
        g_failed = true;
        g_lastError = message;
    }
    if (s.callback) s.callback(message);
    if (s.errorLog) {
        ERR_load_crypto_strings();
        // Opened with "w" in the working directory, so each report overwrites the previous log.
        if (FILE* f = std::fopen("Crypto.log", "w")) {
            ERR_print_errors_fp(f);
            std::fclose(f);
        }
    }
    // Empties the error queue so stale entries do not reach later reports.
    ERR_clear_error();
    if (s.raise) throw ECryptoError(message);
}

bool VerifyPKCS7File(const std::string& signedPath, const std::string& contentPath,
                     bool writeContent) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_failed = false;
        g_lastError.clear();
    }
    OpenSSL_add_all_algorithms();

    // DER is binary: read the file as bytes.
    PKCS7* p7 = nullptr;
    if (FILE* f = std::fopen(signedPath.c_str(), "rb")) {
        p7 = d2i_PKCS7_fp(f, nullptr);
        std::fclose(f);
    }
    if (!p7) {
        CryptoError("Error loading the PKCS7 object from a file " + signedPath);
        return false;
    }
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7Guard(p7, &PKCS7_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(writeContent ? BIO_new(BIO_s_mem()) : nullptr,
                                                  &BIO_free);
    if (writeContent && !out) {
        CryptoError("Error signature in the PKCS7 file " + signedPath);
        return false;
    }
    // PKCS7_NOVERIFY skips the signer certificate chain check, and PKCS7_BINARY keeps the content
    // bytes untranslated. A null out only verifies.
    if (PKCS7_verify(p7, nullptr, nullptr, nullptr, out.get(), PKCS7_NOVERIFY | PKCS7_BINARY) !=
        1) {
        CryptoError("Error signature in the PKCS7 file " + signedPath);
        return false;
    }
    if (writeContent && !WriteContent(out.get(), contentPath)) {
        CryptoError("Error writing the content file " + contentPath);
        return false;
    }
    // With raising off, a failure has already returned false above; this also reports a flag set
    // since the reset.
    return !CryptoFailed();
}

}  // namespace u3
