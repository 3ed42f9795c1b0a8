// The link to an optional outside GUI host. No such host exists on this platform: the
// factory finds none and the client goes on without it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace e3 {

// What the sink answers the host: success, or the failure of an unexpected exception.
inline constexpr long kHostOk = 0;
inline constexpr long kHostUnexpected = static_cast<long>(0x8000FFFFL);

// Receives the host's messages (the event sink the client registers).
class IGUICOMClientEvents {
public:
    virtual ~IGUICOMClientEvents() = default;
    virtual long OnHostMessage(const std::string& nameEngine, const std::string& uid, int localId,
                               const std::string& mid, const std::string& mstring,
                               const std::string& mtype) = 0;
};

class IGUICOMClient {
public:
    virtual ~IGUICOMClient() = default;
    virtual int Advise(const std::string& engineName, int value,
                       std::shared_ptr<IGUICOMClientEvents> sink) = 0;
    virtual void PassMessage(const std::string& a0, const std::string& a1, int a2,
                             const std::string& a3, const std::string& a4,
                             const std::string& a5) = 0;
    virtual void Unadvise(int cookie) = 0;
};

// Creates the host: nullptr here unless a test installed a factory.
std::unique_ptr<IGUICOMClient> CoGUICOMClient();
void SetGUICOMClientFactory(std::function<std::unique_ptr<IGUICOMClient>()> factory);

// The sink: each host message becomes one "Client.OnMessage" event. A failure is reported
// like any failure of an event and answered with kHostUnexpected; the client goes on.
class TGUIClientAdvise : public IGUICOMClientEvents {
public:
    long OnHostMessage(const std::string& nameEngine, const std::string& uid, int localId,
                       const std::string& mid, const std::string& mstring,
                       const std::string& mtype) override;
};

}  // namespace e3
