// The functions of libcrypto that SHA-1 and the PKCS#7 check use, taken from the library when
// the first of them needs it (or when the program asks for it beforehand): the program does not
// load libcrypto at its start.
#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>

#include "u3LoadedLibrary.h"

namespace u3 {

struct TCryptoLibrary {
    TLoadedLibrary Lib;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_MD_CTX_reset) EVP_MD_CTX_reset;
    decltype(&::EVP_sha1) EVP_sha1;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
    decltype(&::OPENSSL_cleanse) OPENSSL_cleanse;
    decltype(&::OPENSSL_init_crypto) OPENSSL_init_crypto;
    decltype(&::ERR_print_errors_fp) ERR_print_errors_fp;
    decltype(&::ERR_clear_error) ERR_clear_error;
    decltype(&::d2i_PKCS7_fp) d2i_PKCS7_fp;
    decltype(&::PKCS7_free) PKCS7_free;
    decltype(&::PKCS7_verify) PKCS7_verify;
    decltype(&::BIO_new) BIO_new;
    decltype(&::BIO_s_mem) BIO_s_mem;
    decltype(&::BIO_read) BIO_read;
    decltype(&::BIO_free) BIO_free;

    TCryptoLibrary();
};

// The library, loaded at the first call (on any thread) and kept; check Lib.Loaded().
const TCryptoLibrary& CryptoLibrary();

}  // namespace u3
