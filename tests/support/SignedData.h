// PKCS#7 signed data for the tests of receipts: a fresh self-signed certificate and its key sign
// whatever content a test hands over. Suites that include it link OpenSSL::Crypto.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstddef>
#include <string>

namespace testsupport {

// An RSA key of `bits` and a certificate for the common name `commonName`, valid for an hour.
class TSigner {
public:
    explicit TSigner(const std::string& commonName = "Receipts", int bits = 2048) {
        FKey = EVP_RSA_gen(static_cast<unsigned>(bits));
        FCert = X509_new();
        X509_set_version(FCert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(FCert), 1);
        X509_gmtime_adj(X509_getm_notBefore(FCert), 0);
        X509_gmtime_adj(X509_getm_notAfter(FCert), 3600);
        X509_set_pubkey(FCert, FKey);
        X509_NAME* name = X509_get_subject_name(FCert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0);
        X509_set_issuer_name(FCert, name);
        X509_sign(FCert, FKey, EVP_sha256());
    }
    ~TSigner() {
        X509_free(FCert);
        EVP_PKEY_free(FKey);
    }
    TSigner(const TSigner&) = delete;
    TSigner& operator=(const TSigner&) = delete;

    // DER of a PKCS#7 signed-data structure holding `content`.
    std::string Sign(const std::string& content) const {
        BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
        PKCS7* p7 = PKCS7_sign(FCert, FKey, nullptr, in, PKCS7_BINARY);
        BIO_free(in);
        unsigned char* der = nullptr;
        const int len = i2d_PKCS7(p7, &der);
        std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
        OPENSSL_free(der);
        PKCS7_free(p7);
        return out;
    }

private:
    EVP_PKEY* FKey = nullptr;
    X509* FCert = nullptr;
};

// `content` signed once with a certificate of its own.
inline std::string SignedReceipt(const std::string& content,
                                 const std::string& commonName = "Receipts", int bits = 2048) {
    return TSigner(commonName, bits).Sign(content);
}

}  // namespace testsupport
