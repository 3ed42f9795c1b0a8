// libcrypto, loaded at its first use.
#include "u3CryptoLibrary_p.h"

#include "u3Crypto.h"

namespace u3 {

// Opens the library named by E3_CRYPTO_SONAME through Lib, then applies U3_TAKE_FUNCTION to each
// listed libcrypto function.
TCryptoLibrary::TCryptoLibrary() : Lib(E3_CRYPTO_SONAME) {
    U3_TAKE_FUNCTION(Lib, EVP_MD_CTX_new);
    U3_TAKE_FUNCTION(Lib, EVP_MD_CTX_free);
    U3_TAKE_FUNCTION(Lib, EVP_MD_CTX_reset);
    U3_TAKE_FUNCTION(Lib, EVP_sha1);
    U3_TAKE_FUNCTION(Lib, EVP_DigestInit_ex);
    U3_TAKE_FUNCTION(Lib, EVP_DigestUpdate);
    U3_TAKE_FUNCTION(Lib, EVP_DigestFinal_ex);
    U3_TAKE_FUNCTION(Lib, OPENSSL_cleanse);
    U3_TAKE_FUNCTION(Lib, OPENSSL_init_crypto);
    U3_TAKE_FUNCTION(Lib, ERR_print_errors_fp);
    U3_TAKE_FUNCTION(Lib, ERR_clear_error);
    U3_TAKE_FUNCTION(Lib, d2i_PKCS7_fp);
    U3_TAKE_FUNCTION(Lib, PKCS7_free);
    U3_TAKE_FUNCTION(Lib, PKCS7_verify);
    U3_TAKE_FUNCTION(Lib, BIO_new);
    U3_TAKE_FUNCTION(Lib, BIO_s_mem);
    U3_TAKE_FUNCTION(Lib, BIO_read);
    U3_TAKE_FUNCTION(Lib, BIO_free);
}

const TCryptoLibrary& CryptoLibrary() {
    // A function-local static is built only on the first call, and C++ makes that initialization
    // thread-safe, so the library is opened once.
    static const TCryptoLibrary library;
    return library;
}

std::string LoadCryptoLibrary() {
    // Triggers that first load and answers whatever Lib.Error() reports for it.
    return CryptoLibrary().Lib.Error();
}

}  // namespace u3
