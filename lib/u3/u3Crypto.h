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
bool VerifyPKCS7File(const std::string& signedPath, const std::string& contentPath,
                     bool writeContent);

}  // namespace u3
