// The event list: one component whose published event properties forward every control
// event named in a text form to the engine, and the callback operations of the commands.
#pragma once

#include <string>

#include "g3ClientSender.h"
#include "vclControls.h"

namespace e3 {

class TEventList : public vcl::TComponent {
    VCL_CLASS(TEventList)
public:
    explicit TEventList(TComponent* owner);

    // The forwarder of an event kind by name (an empty method when none is published).
    vcl::TMethod Forwarder(const std::string& eventName) const { return GetEvent(eventName); }

    void SendCallbackResult(const std::string& callback, const std::string& result);
    void SendModalResult(const std::string& callback, int result);
    // The outcome of a file copy: "ModalResult" 1, or -1 with the reason as kInErrorText.
    void SendFileResult(const std::string& callback, const std::string& error);
    static constexpr const char* kInErrorText = "ErrorText";
    void SendCheckResult(const std::string& callback, int result, bool checked);
    void SendFilesResult(const std::string& callback, bool confirmed, const std::string& files,
                         int filterIndex, int64_t totalSize);
    void SendDirectoryResult(const std::string& callback, bool confirmed,
                             const std::string& directory);
    void SendFilesSize(const std::string& callback, int64_t totalSize);
    std::string GetDictionaryWord(const std::string& key, const std::string& defaultText);
    void SendClientMessage(const std::string& nameEngine, const std::string& uid, int localId,
                           const std::string& mid, const std::string& mstring,
                           const std::string& mtype);
    void ActivateClientForm(vcl::TObject* sender);

    bool Gate() const { return FGate; }

private:
    void Notify(vcl::TObject* sender, const std::string& event);
    void Gated(vcl::TObject* sender, const std::string& event);
    void KeyUpDown(vcl::TObject* sender, uint16_t& key, vcl::TShiftState shift, const char* event);
    bool FGate = true;
};

TEventList* EventList();
void SetEventList(TEventList* e);

// Integer result conversion of the forwarders (strict; raises on a non-integer).
int ResultInteger(const std::string& text);

// The pressed character (Latin-1, as the controls hand it over) as the UTF-8 text of the
// "Key" pair, and back: an empty text swallows the key; a character beyond Latin-1 leaves it.
std::string KeyCharText(char key);
void KeyCharFromText(const std::string& text, char& key);

}  // namespace e3
