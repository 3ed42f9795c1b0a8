// Signed receipts: verification of a PKCS#7 signed file and extraction of its
// signed content.
#pragma once

#include <functional>
#include <string>

#include "u3Exception.h"

namespace u3 {

class ECryptoError : public Exception {
public:
    using Exception::Exception;
};

// How CryptoError reports a failure (process-wide).
struct TCryptoErrorSettings {
    std::function<void(const std::string&)> callback;  // called first when set
    bool errorLog = false;  // write OpenSSL's error queue to "Crypto.log"
    bool raise = true;      // raise ECryptoError with the message
};
TCryptoErrorSettings& CryptoErrorSettings();
// Failure flag and message kept when a failure is not raised.
bool CryptoFailed();
std::string CryptoLastError();

// Reports a cryptographic failure as the settings say.
void CryptoError(const std::string& message);

// True when the file holds a DER PKCS#7 structure whose signature verifies
// against the certificates inside it (the signers are not checked against a
// trust store). With writeContent, the signed content is written to
// contentPath (replacing it; written completely or not at all).
// Where the cryptographic library cannot be loaded, the failure is reported (CryptoError) with
// the library's name and the loader's reason.
bool VerifyPKCS7File(const std::string& signedPath, const std::string& contentPath,
                     bool writeContent);

// The cryptographic library (libcrypto, for SHA-1 and PKCS#7) loads at its first use; this
// loads it beforehand, on whatever thread calls it, so that the first digest does not wait for
// the loader. Returns why it could not be loaded, empty when it is there.
std::string LoadCryptoLibrary();

}  // namespace u3
