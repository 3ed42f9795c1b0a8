// The client's window commands (information and progress-information windows, announcements)
// and the hooks through which controls reach the client: images by name, the progress
// dialog's forwarders and the session's words for what the controls say themselves.
#include <algorithm>
#include <any>

#include "e3Accessible.h"
#include "e3ClientForm.h"
#include "e3FormGauge.h"
#include "e3Label.h"
#include "e3Locale.h"
#include "e3Menus.h"
#include "e3MessageBox.h"
#include "e3NavigationBar.h"
#include "g3Client.h"
#include "g3ClientPaths.h"
#include "g3EventList.h"
#include "g3Serv.h"
#include "vclImages.h"

namespace e3 {

TFormMessage* TClient::EnsureInfoWindow() {
    if (!FInfoWindow) {
        FInfoWindow = new TFormMessage(this);
        FInfoWindow->FreeNotification(this);
    }
    return FInfoWindow;
}

TFormProgressInfo* TClient::EnsureProgressWindow() {
    if (!FProgressWindow) {
        FProgressWindow = new TFormProgressInfo(nullptr);
        FProgressWindow->FreeNotification(this);
    }
    return FProgressWindow;
}

namespace {
TClient* gHooked = nullptr;

struct TShownLabel {
    int Left, Top, Height;
    std::string Text;
};

// A label's text as it shows (without its accelerator mark).
std::string LabelText(Te3CustomLabel& label) {
    std::string text = label.DisplayText().empty() ? label.Caption() : label.DisplayText();
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return vcl::Trim(text);
}

// The visible labels inside `parent`, placed relative to the control the walk began at.
void CollectShownLabels(vcl::TWinControl& parent, int left, int top,
                        std::vector<TShownLabel>& out) {
    for (vcl::TControl* c : parent.ControlList()) {
        if (!c->Visible()) continue;
        if (auto* label = vcl::As<Te3CustomLabel>(c)) {
            if (std::string text = LabelText(*label); !text.empty())
                out.push_back({left + c->Left(), top + c->Top(), c->Height(), std::move(text)});
        } else if (auto* w = vcl::As<vcl::TWinControl>(c)) {
            CollectShownLabels(*w, left + c->Left(), top + c->Top(), out);
        }
    }
}

// What a control shows, as it is read: a label's text, or the texts of the labels a box or
// window shows, line by line from the top and each line from the left.
std::string ShownText(vcl::TControl& c) {
    if (auto* label = vcl::As<Te3CustomLabel>(&c)) return LabelText(*label);
    std::vector<TShownLabel> labels;
    if (auto* w = vcl::As<vcl::TWinControl>(&c)) CollectShownLabels(*w, 0, 0, labels);
    std::stable_sort(labels.begin(), labels.end(),
                     [](const TShownLabel& a, const TShownLabel& b) { return a.Top < b.Top; });
    // A label whose middle lies within the first label of a line belongs to that line.
    std::vector<std::vector<TShownLabel>> lines;
    for (const TShownLabel& l : labels) {
        if (lines.empty() ||
            l.Top + l.Height / 2 >= lines.back().front().Top + lines.back().front().Height)
            lines.emplace_back();
        lines.back().push_back(l);
    }
    std::string out;
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const TShownLabel& a, const TShownLabel& b) {
            return a.Left < b.Left;
        });
        if (!out.empty()) out += std::string(".:!?").find(out.back()) == std::string::npos ? ". " : " ";
        for (std::size_t i = 0; i < line.size(); ++i) out += (i ? " " : "") + line[i].Text;
    }
    return out;
}
}  // namespace

void InstallClientWindows(TClient& client) {
    gHooked = &client;
    TClient::RegisterCommand("_ShowInfoMessage", [](TClient& c, const std::string& v) {
        TFormMessage* w =
            ShowInfoMessageForm(c.EnsureInfoWindow(), PseudoArg(v, 0), PseudoArg(v, 1));
        w->Show();
        vcl::Application().ProcessMessages();
    });
    TClient::RegisterCommand("_HideInfoMessage", [](TClient& c, const std::string&) {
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
    // Tells a screen reader what an action changed: "<control><|><text>", through the window of
    // the control named (the current window when it names none); without a text, what the
    // control shows (the texts of the labels of a box or window, in reading order).
    TClient::RegisterCommand("_Announce", [](TClient& c, const std::string& v) {
        vcl::TControl* control =
            vcl::As<vcl::TControl>(FindClientComponent(c.CurrentForm(), PseudoArg(v, 0)));
        if (!control) control = c.CurrentForm();
        if (!control || !control->PeerIfAny()) return;
        const std::string text = PseudoArg(v, 1).empty() ? ShownText(*control) : PseudoArg(v, 1);
        Announce(control->PeerIfAny(), text);
    });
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
    SetFormGaugeForwarders([](const std::string& name) -> vcl::TNotifyEvent {
        TEventList* e = EventList();
        if (!e) return {};
        vcl::TMethod m = e->Forwarder(name);
        if (auto* fn = std::any_cast<vcl::TNotifyEvent>(&m.Fn)) return *fn;
        return {};
    });
}

void UninstallClientWindows(TClient& client) {
    if (gHooked != &client) return;
    gHooked = nullptr;
    SetNavigationImageLookup(nullptr);
    SetMenuImageLookup(nullptr);
    vcl::SetImageLookup(nullptr);
    SetWordLookup(nullptr);
    SetFormGaugeForwarders(nullptr);
}

}  // namespace e3
