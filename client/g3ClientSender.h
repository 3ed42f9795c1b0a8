// One engine event of the client: finds the handler and its parameter paths, writes the
// event message, calls the session and applies the reply.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "g3Client.h"
#include "g3Stream.h"

namespace e3 {

// Owners of an event map and handler parameter lists other than forms and frames (the
// data-list grid client).
class IEventMapOwner {
public:
    virtual ~IEventMapOwner() = default;
    virtual TNameValueList& EventMap() = 0;
    virtual TNameValueList& ParamLists() = 0;
};

class TClientSender {
public:
    virtual ~TClientSender() = default;

    static std::unique_ptr<TClientSender> Create(TComponent* sender, const std::string& eventName);
    static std::unique_ptr<TClientSender> CreateForDataList(IEventMapOwner& list,
                                                            const std::string& eventName);
    static std::unique_ptr<TClientSender> CreateNamed(const std::string& eventName);
    static std::unique_ptr<TClientSender> CreateForCurrentForm(const std::string& callback);
    static std::unique_ptr<TClientSender> CreateForCallback(const std::string& callback);

    void SetParameterList(const std::string& text);
    void BuildMessage();
    // Pairs appended after BuildMessage: name, value, ";".
    void AddString(const std::string& name, const std::string& value);
    void AddInteger(const std::string& name, int64_t value);
    void AddBoolean(const std::string& name, bool value);
    void SendEvent();
    virtual void ApplyReply(g3::TMemoryTextStream& reply);

    bool HasResult(const std::string& name) const { return Results.Has(name); }
    std::string Result(const std::string& name) const { return Results.Value(name); }

    TNameValueList Results;
    g3::TMemoryTextStream Message;
    std::vector<std::string> ParameterList;
    std::string EventName;
    std::string HandlerName;
    std::string SenderName;
    std::string SenderClass;
    bool ClientFormSender = false;
    bool WaitCursor = true;
    // Whether the window work pending (repaints, posted closes) runs before the event is sent.
    // Not for a request the event loop's own timer makes: the loop has just done that work, and
    // reading the window system's queue there sets aside input that the window then sees only
    // with the window system's next event.
    bool WindowWorkFirst = true;

private:
    TClientSender() = default;
    void SetSenderNameFrom(const std::string& eventName);
    // The window (client form or frame) a control event belongs to: its parameter paths are
    // looked up there first. None for callbacks and engine events (the current form).
    TComponent* FWindow = nullptr;
};

// Looks up the event map entry for a target after re-binding (the map the sender consults).
void StoreEventBinding(TComponent* component, const std::string& target,
                       const std::string& handler);

// The client information pairs: host address, user, domain, version, program folder.
std::string HostIPAddress();

}  // namespace e3
