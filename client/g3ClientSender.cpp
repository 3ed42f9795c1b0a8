/*
 * Builds, sends and answers one engine event. The Create factories pick the handler name and its
 * parameter paths from the event map of the sender's client form, frame, plain form, data list or
 * current form. BuildMessage writes the sender name, client information for two handlers, and one
 * item per parameter path read from the named component. SendEvent closes the message, calls the
 * session's IExecuteEvent under a wait cursor and passes a non-empty reply to ApplyReply.
 * ApplyReply stores plain results, sets properties and rebinds events, and StoreEventBinding
 * writes the new handlers into the maps the factories read.
 */
#include "g3ClientSender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <QCoreApplication>
#include <climits>
#include <cstdlib>

#include "System.h"
#include "e3ClientForm.h"
#include "g3ClientConsts.h"
#include "g3ClientPaths.h"
#include "g3EndSignals.h"
#include "g3EventList.h"
#include "g3Message.h"
#include "g3TextForm.h"
#include "u3Logger.h"
#include "u3StrLib.h"

namespace e3 {

using vcl::SameText;
using vcl::UpperCase;

namespace {

// Splits on CR, LF or CRLF, taking a CRLF as one break: "a\r\nb" gives {"a","b"}, "a\n\nb" keeps
// an empty middle line, and a trailing break adds no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return out;
}

// Walks the owner chain starting at c itself and stops at the first form found: a client form is
// returned, while any other form is only reported through plainForm and null is returned.
Te3_ClientForm* FindOwnerClientForm(TComponent* c, vcl::TCustomForm** plainForm) {
    for (TComponent* o = c; o; o = o->Owner()) {
        if (auto f = vcl::As<vcl::TCustomForm>(o)) {
            if (auto cf = vcl::As<Te3_ClientForm>(f)) return cf;
            if (plainForm) *plainForm = f;
            return nullptr;
        }
    }
    return nullptr;
}

// The first client frame in the owner chain, c itself included; null when there is none.
Te3_ClientFrame* FindOwnerClientFrame(TComponent* c) {
    for (TComponent* o = c; o; o = o->Owner())
        if (auto f = vcl::As<Te3_ClientFrame>(o)) return f;
    return nullptr;
}

// Folder of the running executable with its trailing slash; readlink writes no terminator, so its
// byte count gives the length, and a failed read yields an empty string.
std::string ProgramDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string p(buf, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

}  // namespace

std::string HostIPAddress() {
    // The first IPv4 address of the machine's host name, as the session resolves its own.
    char host[256] = {};
    // One byte of the zeroed buffer is kept free so the name stays terminated even if gethostname
    // truncates it.
    if (gethostname(host, sizeof host - 1) != 0) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return {};  // unresolved: empty address
    char text[INET_ADDRSTRLEN] = {};
    // The AF_INET hint restricts results to IPv4, so the address is a sockaddr_in.
    auto* sin = reinterpret_cast<sockaddr_in*>(res->ai_addr);
    inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
    freeaddrinfo(res);
    return text;
}

namespace {
// Calls one ISystem text getter through a member pointer; any exception gives an empty string, so
// the client information pairs are still written.
std::string SystemText(std::string (platform::ISystem::*fn)()) {
    try {
        return (platform::System().*fn)();
    } catch (...) {
        return {};
    }
}
}  // namespace

// ---- construction ----------------------------------------------------------------------------

void TClientSender::SetSenderNameFrom(const std::string& eventName) {
    // The sender name is the event name up to the first "." or "[": "btnOk.OnClick" gives "btnOk",
    // and a name with neither gives an empty sender name.
    size_t sep = FirstPathSeparator(eventName);
    SenderName = sep == std::string::npos ? std::string() : eventName.substr(0, sep);
}

void TClientSender::SetParameterList(const std::string& text) {
    // Each line is one parameter path; blank lines are kept here and skipped by BuildMessage.
    ParameterList = SplitLines(text);
}

std::unique_ptr<TClientSender> TClientSender::Create(TComponent* sender,
                                                     const std::string& eventName) {
    std::unique_ptr<TClientSender> s(new TClientSender());
    // Every sender made by Create has the class "TForm".
    s->SenderClass = "TForm";
    s->EventName = eventName;
    s->SetSenderNameFrom(eventName);
    TClient* client = Client();
    // A client form that raised the event itself looks up the bare event name in its own map.
    if (auto form = vcl::As<Te3_ClientForm>(sender)) {
        s->ClientFormSender = true;
        s->FWindow = form;
        s->HandlerName = form->EventMap().Value(eventName);
        if (form->ParamLists().Has(s->HandlerName))
            s->SetParameterList(form->ParamLists().Value(s->HandlerName));
        return s;
    }
    vcl::TCustomForm* plain = nullptr;
    // Otherwise the nearest owning form decides: a client form prefixes its name, so
    // "btnOk.OnClick" in "frmMain" is looked up as "frmMain.btnOk.OnClick".
    Te3_ClientForm* cf = FindOwnerClientForm(sender, &plain);
    if (cf) {
        s->EventName = cf->Name() + "." + eventName;
        s->FWindow = cf;
        s->HandlerName = cf->EventMap().Value(s->EventName);
        if (cf->ParamLists().Has(s->HandlerName))
            s->SetParameterList(cf->ParamLists().Value(s->HandlerName));
        return s;
    }
    // Under a plain form, a missing entry in the client's plain map gives a handler named after
    // the event with dots replaced by underscores ("btnOk.OnClick" becomes "btnOk_OnClick") and no
    // parameter list.
    if (plain) {
        if (client && client->PlainEventMap().Has(eventName)) {
            s->HandlerName = client->PlainEventMap().Value(eventName);
            if (client->PlainParamLists().Has(s->HandlerName))
                s->SetParameterList(client->PlainParamLists().Value(s->HandlerName));
        } else {
            s->HandlerName = u3::ReplaceAll(eventName, ".", "_");
        }
        return s;
    }
    if (Te3_ClientFrame* fr = FindOwnerClientFrame(sender)) {
        // The frame prefixes its name only for a control inside it, not for an event of the frame
        // itself.
        if (fr != sender) s->EventName = fr->Name() + "." + eventName;
        s->FWindow = fr;
        s->HandlerName = fr->EventMap().Value(s->EventName);
        if (fr->ParamLists().Has(s->HandlerName))
            s->SetParameterList(fr->ParamLists().Value(s->HandlerName));
        return s;
    }
    // With no owning window the current form's map is used but FWindow stays null; with no current
    // form either, HandlerName stays empty, so BuildMessage and SendEvent do nothing.
    if (client && client->CurrentForm()) {
        Te3_ClientForm* f = client->CurrentForm();
        s->EventName = f->Name() + "." + eventName;
        s->HandlerName = f->EventMap().Value(s->EventName);
        if (f->ParamLists().Has(s->HandlerName))
            s->SetParameterList(f->ParamLists().Value(s->HandlerName));
    }
    return s;
}

std::unique_ptr<TClientSender> TClientSender::CreateForDataList(IEventMapOwner& list,
                                                                const std::string& eventName) {
    std::unique_ptr<TClientSender> s(new TClientSender());
    s->SenderClass = g3::client::DataListClientClass;
    s->EventName = eventName;
    s->SetSenderNameFrom(eventName);
    // A data list's map is keyed by the bare event name.
    s->HandlerName = list.EventMap().Value(eventName);
    if (list.ParamLists().Has(s->HandlerName))
        s->SetParameterList(list.ParamLists().Value(s->HandlerName));
    return s;
}

std::unique_ptr<TClientSender> TClientSender::CreateNamed(const std::string& eventName) {
    std::unique_ptr<TClientSender> s(new TClientSender());
    s->SenderClass = "TClient";
    s->EventName = eventName;
    // The event name is the handler name itself, with no parameter list.
    s->HandlerName = eventName;
    s->SenderName = "Client";
    return s;
}

std::unique_ptr<TClientSender> TClientSender::CreateForCurrentForm(const std::string& callback) {
    std::unique_ptr<TClientSender> s(new TClientSender());
    s->EventName = callback;
    s->SetSenderNameFrom(callback);
    TClient* client = Client();
    Te3_ClientForm* f = client ? client->CurrentForm() : nullptr;
    // With no current form the callback name is used as the handler name unchanged; SenderClass is
    // left empty by this factory.
    if (!f) {
        s->HandlerName = callback;
        return s;
    }
    s->HandlerName = f->EventMap().Value(callback);
    if (f->ParamLists().Has(s->HandlerName))
        s->SetParameterList(f->ParamLists().Value(s->HandlerName));
    return s;
}

std::unique_ptr<TClientSender> TClientSender::CreateForCallback(const std::string& callback) {
    auto s = CreateForCurrentForm(callback);
    TClient* client = Client();
    Te3_ClientForm* f = client ? client->CurrentForm() : nullptr;
    const std::string& h = s->HandlerName;
    // The current form's own list was taken above; otherwise any frame's, then any form's (also
    // while no form is current, as between the login window and the main window).
    if (!client || (f && f->ParamLists().Has(h))) return s;
    // Frames are searched before forms, each in its container's order, and the first list that has
    // the handler supplies the parameters.
    for (const auto& fr : client->Frames().Items)
        if (TNameValueList* lists = WindowParamLists(fr.second); lists && lists->Has(h)) {
            s->SetParameterList(lists->Value(h));
            return s;
        }
    for (const auto& fo : client->Forms().Items)
        if (fo.second->ParamLists().Has(h)) {
            s->SetParameterList(fo.second->ParamLists().Value(h));
            return s;
        }
    return s;
}

// ---- the message -------------------------------------------------------------------------------

void TClientSender::BuildMessage() {
    // With no handler the message stays empty, and SendEvent sends nothing.
    if (HandlerName.empty()) return;
    g3::TMessageWriter writer(Message);
    writer.OpenEvent(SenderName);
    // Only these two handlers get the client information pairs, written ahead of the parameter
    // items.
    if (SameText(HandlerName, g3::client::OnClientInit) ||
        SameText(HandlerName, g3::client::PMSCommandHandler)) {
        writer.AddString(g3::client::InIPAddress, HostIPAddress());
        writer.AddString(g3::client::InWinUserName, SystemText(&platform::ISystem::UserName));
        writer.AddString(g3::client::InWinDomainName, SystemText(&platform::ISystem::UserDomain));
        writer.AddString(g3::client::InClientVersion, "1.0.0.0");
        writer.AddString(g3::client::InLocalDir, ProgramDir());
    }
    TClient* client = Client();
    TComponent* root = client ? static_cast<TComponent*>(client->CurrentForm()) : nullptr;
    std::string lastName;
    TComponent* last = nullptr;
    bool first = true;
    // Each non-blank line becomes one item named by the line: "edtName.Text" reads property "Text"
    // of component "edtName", a bare "edtName" gives an empty path, and "0" is written when no
    // such component is found.
    for (const std::string& line : ParameterList) {
        if (vcl::Trim(line).empty()) continue;
        writer.BeginItem(line);
        size_t sep = FirstPathSeparator(line);
        std::string compName = sep == std::string::npos ? line : line.substr(0, sep);
        std::string path = sep == std::string::npos ? std::string() : line.substr(sep + 1);
        // The lookup is reused while consecutive lines name the same component
        // (case-insensitively), so "edt1.Text" then "edt1.Left" resolve once; a failed lookup is
        // tried again on every line.
        if (first || !last || !SameText(compName, lastName)) {
            // The event's own window first: another open window (another copy of the same
            // form or frame, say) may hold controls of the same names.
            last = FWindow && vcl::Trim(compName) != "" ? FindComponentByName(FWindow, compName)
                                                        : nullptr;
            // Falls back to a search from the current form, or from a null root when there is no
            // client.
            if (!last) last = FindClientComponent(root, compName);
            lastName = compName;
            first = false;
        }
        if (last)
            WritePropertyValue(last->ClassName(), path, last, Message);
        else
            Message.WriteString("0");
        writer.EndItem();
    }
}

// Each Add call wraps Message in a fresh writer; call these after BuildMessage and before
// SendEvent, which closes the message.
void TClientSender::AddString(const std::string& name, const std::string& value) {
    g3::TMessageWriter(Message).AddString(name, value);
}

void TClientSender::AddInteger(const std::string& name, int64_t value) {
    g3::TMessageWriter(Message).AddInteger(name, value);
}

void TClientSender::AddBoolean(const std::string& name, bool value) {
    g3::TMessageWriter(Message).AddBoolean(name, value);
}

void TClientSender::SendEvent() {
    TClient* client = Client();
    if (!client) return;
    // The message is closed even when the event is not sent afterwards.
    g3::TMessageWriter(Message).Close();
    // "NIL", in any letter case, is a handler that makes no session call.
    if (HandlerName.empty() || SameText(HandlerName, "NIL")) return;
    g3::TServerUser* session = client->Session();
    if (!session) return;
    // Pending window work (repaints, posted closes) runs before the session handles the event;
    // user input waits for the event's end.
    if (WindowWorkFirst && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (WaitCursor) g3::BeginWaitCursor();
    std::string reply;
    try {
        const TSessionEventScope busy;
        reply = session->IExecuteEvent(0, SenderName, SenderClass, HandlerName,
                                       g3::JoinedText(Message));
    } catch (...) {
        // The wait cursor is ended before a session exception propagates, just as it is on the
        // normal path.
        if (WaitCursor) g3::EndWaitCursor();
        throw;
    }
    if (WaitCursor) g3::EndWaitCursor();
    // An empty reply has nothing to apply.
    if (reply.empty()) return;
    g3::TMemoryTextStream stream(reply);
    ApplyReply(stream);
}

// ---- the reply ---------------------------------------------------------------------------------

void StoreEventBinding(TComponent* component, const std::string& target,
                       const std::string& handler) {
    // The first match decides where the binding goes: an event-map owner, a client frame or a
    // client form keys it by the bare target; a plain form writes to the client's plain map; a
    // control in a frame or the current form prefixes the window name; otherwise nothing is
    // stored.
    TClient* client = Client();
    if (auto dl = dynamic_cast<IEventMapOwner*>(component)) {
        dl->EventMap().Put(target, handler);
        return;
    }
    // The exact class name is compared, so a class derived from Te3_ClientFrame falls through to
    // the later branches.
    if (component && component->ClassType().Name() == "Te3_ClientFrame") {
        static_cast<Te3_ClientFrame*>(component)->EventMap().Put(target, handler);
        return;
    }
    if (auto form = vcl::As<vcl::TCustomForm>(component)) {
        if (auto cf = vcl::As<Te3_ClientForm>(form))
            cf->EventMap().Put(target, handler);
        else if (client)
            client->PlainEventMap().Put(target, handler);
        return;
    }
    if (Te3_ClientFrame* fr = FindOwnerClientFrame(component)) {
        fr->EventMap().Put(fr->Name() + "." + target, handler);
        return;
    }
    if (client && client->CurrentForm())
        client->CurrentForm()->EventMap().Put(client->CurrentForm()->Name() + "." + target,
                                              handler);
}

namespace {
// The images a reply names for pictures ("<component>.Picture" items), in order.
std::vector<std::string> ReplyPictureNames(const g3::TMemoryTextStream& reply) {
    static const std::string kPicture = ".PICTURE";
    std::vector<std::string> names;
    try {
        g3::TMemoryTextStream copy(reply);
        g3::TMessageReader reader(copy);
        while (reader.More()) {
            const std::string target = UpperCase(reader.ReadName());
            // Matches targets ending in ".PICTURE" with at least one character before it; targets
            // are uppercased, so "imgLogo.Picture" matches.
            if (target.size() > kPicture.size() &&
                target.compare(target.size() - kPicture.size(), kPicture.size(), kPicture) == 0) {
                // "@name" may stand for a client variable's value, known only when applied.
                std::string name = reader.ReadValue();
                if (!name.empty() && name[0] != '@') names.push_back(std::move(name));
            }
            reader.SkipItem();
        }
    } catch (...) {
        // A reply that does not read to its end: ApplyReply says so; nothing is read ahead.
    }
    return names;
}
}  // namespace

void TClientSender::ApplyReply(g3::TMemoryTextStream& reply) {
    TClient* client = Client();
    // The pictures the reply names are read beside the items before them.
    if (client) client->PrefetchImages(ReplyPictureNames(reply));
    g3::TMessageReader reader(reply);
    TComponent* comp = nullptr;
    std::string compName;
    bool haveComp = false;
    // Watch the remembered component: an item may free it.
    struct TWatch : vcl::TComponent {
        TWatch() : vcl::TComponent(nullptr) {}
        TComponent* Watched = nullptr;
        void Notification(TComponent* c, vcl::TOperation op) override {
            if (op == vcl::TOperation::opRemove && c == Watched) Watched = nullptr;
        }
    } watch;
    auto remember = [&](TComponent* c) {
        if (watch.Watched) watch.Watched->RemoveFreeNotification(&watch);
        watch.Watched = c;
        if (c) c->FreeNotification(&watch);
    };
    try {
        while (reader.More()) {
            std::string target = UpperCase(reader.ReadName());
            // An item that shows a modal window resets the wait cursor first.
            if (target.find(".SHOWMODAL") != std::string::npos) g3::ResetWaitCursor();
            size_t sep = FirstPathSeparator(target);
            // An item with no "." or "[" is a plain result, stored under its uppercased name for
            // HasResult and Result.
            if (sep == std::string::npos) {
                std::string value = reader.ReadValue();
                Results.Add(target, value);
            } else {
                std::string name = target.substr(0, sep);
                std::string path = target.substr(sep + 1);
                // The component is resolved again when the name changes or the watched component
                // is gone; resolution always starts at the current form, not at FWindow.
                if (!haveComp || name != compName || !watch.Watched || watch.Watched != comp) {
                    comp = FindClientComponent(
                        client ? static_cast<TComponent*>(client->CurrentForm()) : nullptr, name);
                    compName = name;
                    haveComp = true;
                    remember(comp);
                }
                // An unknown component is logged and its item skipped; because nothing is then
                // watched, the next item with the same name looks it up again.
                if (!comp) {
                    u3::AppLogger().Log(1,
                                        "Reply item for an unknown component skipped: " + target);
                } else {
                    // "@name" stands for a client variable's value.
                    if (client && reply.GetPosition() < reply.Count()) {
                        std::string& line = reply.Lines()[static_cast<size_t>(reply.GetPosition())];
                        if (line.size() > 1 && line[0] == '@' &&
                            client->Variables().Exists(line.substr(1)))
                            line = client->Variables().GetVariable(line.substr(1));
                    }
                    // Any target containing ".ON" is treated as an event: its value is a handler
                    // name, the property is bound and the target-to-handler pair is stored.
                    if (target.find(".ON") == std::string::npos) {
                        std::string value = reader.ReadValue();
                        SetPropertyPath(comp, path, comp->ClassName(), value);
                    } else {
                        std::string handler = reader.ReadValue();
                        BindEventProperty(comp->ClassName(), path, comp);
                        StoreEventBinding(comp, target, handler);
                    }
                    // A path of "_FREE" or one ending in "._FREE" counts as freeing the component;
                    // uppercasing makes "pnl1._Free" match.
                    bool freed =
                        path == "_FREE" ||
                        (path.size() > 6 && path.compare(path.size() - 6, 6, "._FREE") == 0);
                    if (!watch.Watched || freed) {
                        // The item freed the component: the next item resolves its name again.
                        comp = nullptr;
                        haveComp = false;
                    }
                }
            }
            reader.SkipItem();
        }
        reader.Close();
    } catch (...) {
        // The free notification is removed before rethrowing, since watch is destroyed when this
        // scope ends while the component may live on.
        remember(nullptr);
        throw;
    }
    remember(nullptr);
}

}  // namespace e3
