// The client's window commands (information and progress-information windows) and the hooks
// through which controls reach the client: images by name, the progress dialog's forwarders
// and the session's words for what the controls say themselves.
#include <any>

#include "e3FormGauge.h"
#include "e3Locale.h"
#include "e3Menus.h"
#include "e3MessageBox.h"
#include "e3NavigationBar.h"
#include "g3Client.h"
#include "g3EventList.h"
#include "g3Serv.h"
#include "vclImages.h"

namespace e3 {

// Creates the information window on first use, owned by the client, and registers the client for
// its free notification so that the client is told when the window is destroyed.
TFormMessage* TClient::EnsureInfoWindow() {
    if (!FInfoWindow) {
        FInfoWindow = new TFormMessage(this);
        FInfoWindow->FreeNotification(this);
    }
    return FInfoWindow;
}

// Unlike the information window, the progress window has no owner; only the free notification ties
// it to the client.
TFormProgressInfo* TClient::EnsureProgressWindow() {
    if (!FProgressWindow) {
        FProgressWindow = new TFormProgressInfo(nullptr);
        FProgressWindow->FreeNotification(this);
    }
    return FProgressWindow;
}

namespace {
// The client the hooks below reach. The lambdas read it when they are called rather than capturing
// it, so once UninstallClientWindows clears it, image look-ups give null and word look-ups give
// back the given text.
TClient* gHooked = nullptr;
}  // namespace

void InstallClientWindows(TClient& client) {
    gHooked = &client;
    // PseudoArg splits the command's value into positional arguments: 0 and 1 here, and 0 to 2 for
    // the progress window.
    TClient::RegisterCommand("_ShowInfoMessage", [](TClient& c, const std::string& v) {
        TFormMessage* w =
            ShowInfoMessageForm(c.EnsureInfoWindow(), PseudoArg(v, 0), PseudoArg(v, 1));
        w->Show();
        // Runs pending messages so that the window can paint before the command returns and the
        // rest of the reply is applied.
        vcl::Application().ProcessMessages();
    });
    TClient::RegisterCommand("_HideInfoMessage", [](TClient& c, const std::string&) {
        // Hides the window only if it was ever created; a hide command never creates one.
        if (c.InfoWindow()) c.InfoWindow()->Hide();
    });
    TClient::RegisterCommand("_ShowProgressInfo", [](TClient& c, const std::string& v) {
        TFormProgressInfo* w = ShowProgressInfoForm(c.EnsureProgressWindow(), PseudoArg(v, 0),
                                                    PseudoArg(v, 1), PseudoArg(v, 2));
        w->Show();
        vcl::Application().ProcessMessages();
    });
    TClient::RegisterCommand("_HideProgressInfo", [](TClient& c, const std::string&) {
        if (c.ProgressWindow()) c.ProgressWindow()->Hide();
    });
    // One look-up serves the navigation bar, the menus and the controls' images.
    auto image = [](const std::string& name) -> vcl::TBitmap* {
        return gHooked ? gHooked->GetImage(name) : nullptr;
    };
    SetNavigationImageLookup(image);
    SetMenuImageLookup(image);
    vcl::SetImageLookup(image);
    SetWordLookup([](const std::string& key, const std::string& text) {
        g3::TServerUser* session = gHooked ? gHooked->Session() : nullptr;
        return session ? session->DictionaryWord(key, text) : text;
    });
    // Gives an empty event when there is no event list or when the named forwarder does not hold a
    // TNotifyEvent; the pointer form of any_cast yields null on a type mismatch.
    SetFormGaugeForwarders([](const std::string& name) -> vcl::TNotifyEvent {
        TEventList* e = EventList();
        if (!e) return {};
        vcl::TMethod m = e->Forwarder(name);
        if (auto* fn = std::any_cast<vcl::TNotifyEvent>(&m.Fn)) return *fn;
        return {};
    });
}

void UninstallClientWindows(TClient& client) {
    // Only the client that installed the hooks can remove them; a call for any other client leaves
    // them in place.
    if (gHooked != &client) return;
    gHooked = nullptr;
    SetNavigationImageLookup(nullptr);
    SetMenuImageLookup(nullptr);
    vcl::SetImageLookup(nullptr);
    SetWordLookup(nullptr);
    SetFormGaugeForwarders(nullptr);
}

}  // namespace e3
