#include "g3EventList.h"

#include "e3ClientForm.h"
#include "g3KeyNames.h"
#include "vclForms.h"

namespace e3 {

using vcl::MakeMethod;
using vcl::TObject;

namespace {
TEventList* gEventList = nullptr;

const char* const kNotifyEvents[] = {
    "OnCreate", "OnClick", "OnClickCheck", "OnDblClick", "OnStartDrag", "OnEnter", "OnDropDown",
    "OnResize", "OnPosChanged", "OnPageChanged", "OnDeactivate", "OnDestroy", "OnHide", "OnPaint",
    "OnCloseGrid", "OnPopup", "OnTimer", "OnChangeColSize", "OnMinValue", "OnSelect",
};

std::string NameOf(TObject* sender) {
    if (auto c = vcl::As<vcl::TComponent>(sender)) return c->Name();
    return {};
}

vcl::TComponent* AsComponent(TObject* sender) { return vcl::As<vcl::TComponent>(sender); }

// Result read-back of the Boolean kind: true exactly for "1" (trimmed).
bool ResultBoolean(const std::string& v) { return vcl::Trim(v) == "1"; }
}  // namespace

int ResultInteger(const std::string& text) {
    int64_t v = 0;
    std::string t = text;
    if (!vcl::TryStrToInt64(t, v) || t.find_first_of(" \t") != std::string::npos || v < INT32_MIN || v > INT32_MAX)
        throw vcl::EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int>(v);
}

TEventList* EventList() { return gEventList; }
void SetEventList(TEventList* e) { gEventList = e; }

TClassInfo& TEventList::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TEventList", &vcl::TComponent::StaticClass());
        vcl::TPropBuilder<TEventList> b(c);
        for (const char* n : kNotifyEvents) b.Ev(n, "TNotifyEvent");
        b.Ev("OnShow", "TNotifyEvent")
            .Ev("OnChange", "TNotifyEvent")
            .Ev("OnExit", "TNotifyEvent")
            .Ev("OnActivate", "TNotifyEvent")
            .Ev("OnKeyDown", "TKeyEvent")
            .Ev("OnKeyUp", "TKeyEvent")
            .Ev("OnKeyPress", "TKeyPressEvent")
            .Ev("OnMouseDown", "TMouseEvent")
            .Ev("OnMouseUp", "TMouseEvent")
            .Ev("OnMouseMove", "TMouseMoveEvent")
            .Ev("OnClose", "TCloseEvent")
            .Ev("OnCloseQuery", "TCloseQueryEvent")
            .Ev("OnContextPopup", "TContextPopupEvent")
            .Ev("OnCanResize", "TCanResizeEvent");
        return c;
    }();
    return info;
}

TEventList::TEventList(TComponent* owner) : vcl::TComponent(owner) {
    for (const char* n : kNotifyEvents) {
        std::string ev = n;
        SetEvent(ev, "TNotifyEvent", MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this, ev](TObject* s) { Notify(s, ev); }), this));
    }
    SetEvent("OnShow", "TNotifyEvent", MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](TObject* s) {
        vcl::TDispatchScope scope;
        auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + ".OnShow");
        sender->BuildMessage();
        sender->AddString("Resolution", std::to_string(vcl::ScreenWidth()) + "x" + std::to_string(vcl::ScreenHeight()));
        sender->SendEvent();
    }), this));
    SetEvent("OnChange", "TNotifyEvent", MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](TObject* s) { Gated(s, "OnChange"); }), this));
    SetEvent("OnExit", "TNotifyEvent", MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](TObject* s) { Gated(s, "OnExit"); }), this));
    SetEvent("OnActivate", "TNotifyEvent", MakeMethod("TNotifyEvent", vcl::TNotifyEvent([](TObject* s) {
        vcl::TDispatchScope scope;
        if (auto f = vcl::As<Te3_ClientForm>(s))
            if (Client()) Client()->SetCurrentForm(f);
        auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + ".OnActivate");
        sender->BuildMessage();
        sender->SendEvent();
    }), this));
    SetEvent("OnKeyDown", "TKeyEvent", MakeMethod("TKeyEvent", vcl::TKeyEvent([this](TObject* s, uint16_t& k, vcl::TShiftState sh) { KeyUpDown(s, k, sh, "OnKeyDown"); }), this));
    SetEvent("OnKeyUp", "TKeyEvent", MakeMethod("TKeyEvent", vcl::TKeyEvent([this](TObject* s, uint16_t& k, vcl::TShiftState sh) { KeyUpDown(s, k, sh, "OnKeyUp"); }), this));
    SetEvent("OnKeyPress", "TKeyPressEvent", MakeMethod("TKeyPressEvent", vcl::TKeyPressEvent([](TObject* s, char& key) {
        vcl::TDispatchScope scope;
        if (key == 13) key = 1;
        auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + ".OnKeyPress");
        sender->BuildMessage();
        sender->AddString("Key", std::string(1, key));
        sender->SendEvent();
        if (sender->HasResult("Key")) {
            std::string v = sender->Result("Key");
            key = v.empty() ? '\0' : v[0];
        }
    }), this));
    auto mouse = [](const char* ev) {
        return vcl::TMouseEvent([ev](TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
            vcl::TDispatchScope scope;
            auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + "." + ev);
            sender->BuildMessage();
            sender->AddInteger("Button", b);
            sender->AddInteger("Shift", sh);
            sender->AddInteger("X", x);
            sender->AddInteger("Y", y);
            sender->SendEvent();
        });
    };
    SetEvent("OnMouseDown", "TMouseEvent", MakeMethod("TMouseEvent", mouse("OnMouseDown"), this));
    SetEvent("OnMouseUp", "TMouseEvent", MakeMethod("TMouseEvent", mouse("OnMouseUp"), this));
    SetEvent("OnMouseMove", "TMouseMoveEvent", MakeMethod("TMouseMoveEvent", vcl::TMouseMoveEvent([](TObject* s, vcl::TShiftState sh, int x, int y) {
        vcl::TDispatchScope scope;
        auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + ".OnMouseMove");
        sender->BuildMessage();
        sender->AddInteger("Shift", sh);
        sender->AddInteger("X", x);
        sender->AddInteger("Y", y);
        sender->SendEvent();
    }), this));
    SetEvent("OnClose", "TCloseEvent", MakeMethod("TCloseEvent", vcl::TCloseEvent([](TObject* s, vcl::TCloseAction& action) {
        vcl::TDispatchScope scope;
        auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + ".OnClose");
        sender->BuildMessage();
        sender->AddInteger("Action", action);
        sender->SendEvent();
        if (sender->HasResult("Action")) action = static_cast<vcl::TCloseAction>(ResultInteger(sender->Result("Action")));
    }), this));
    SetEvent("OnCloseQuery", "TCloseQueryEvent", MakeMethod("TCloseQueryEvent", vcl::TCloseQueryEvent([](TObject* s, bool& canClose) {
        vcl::TDispatchScope scope;
        vcl::Application().ProcessMessages();
        auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + ".OnCloseQuery");
        sender->BuildMessage();
        sender->AddBoolean("CanClose", canClose);
        sender->SendEvent();
        if (sender->HasResult("CanClose")) canClose = ResultBoolean(sender->Result("CanClose"));
    }), this));
    SetEvent("OnContextPopup", "TContextPopupEvent", MakeMethod("TContextPopupEvent", vcl::TContextPopupEvent([](TObject* s, int x, int y, bool& handled) {
        vcl::TDispatchScope scope;
        auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + ".OnContextPopup");
        sender->BuildMessage();
        sender->AddInteger("MousePos.X", x);
        sender->AddInteger("MousePos.Y", y);
        sender->AddBoolean("Handled", handled);
        sender->SendEvent();
        if (sender->HasResult("Handled")) handled = ResultBoolean(sender->Result("Handled"));
    }), this));
    SetEvent("OnCanResize", "TCanResizeEvent", MakeMethod("TCanResizeEvent", vcl::TCanResizeEvent([](TObject* s, int& w, int& h, bool& resize) {
        vcl::TDispatchScope scope;
        auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + ".OnCanResize");
        sender->BuildMessage();
        sender->AddInteger("NewWidth", w);
        sender->AddInteger("NewHeight", h);
        sender->AddBoolean("Resize", resize);
        sender->SendEvent();
        if (sender->HasResult("NewWidth")) w = ResultInteger(sender->Result("NewWidth"));
        if (sender->HasResult("NewHeight")) h = ResultInteger(sender->Result("NewHeight"));
        if (sender->HasResult("Resize")) resize = ResultBoolean(sender->Result("Resize"));
    }), this));
}

void TEventList::Notify(TObject* sender, const std::string& event) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::Create(AsComponent(sender), NameOf(sender) + "." + event);
    s->BuildMessage();
    s->SendEvent();
}

void TEventList::Gated(TObject* sender, const std::string& event) {
    if (!FGate) return;
    vcl::TDispatchScope scope;
    auto s = TClientSender::Create(AsComponent(sender), NameOf(sender) + "." + event);
    FGate = false;
    try {
        s->BuildMessage();
        s->SendEvent();
    } catch (...) {
        FGate = true;
        throw;
    }
    FGate = true;
}

void TEventList::KeyUpDown(TObject* sender, uint16_t& key, vcl::TShiftState shift, const char* event) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::Create(AsComponent(sender), NameOf(sender) + "." + event);
    std::string shortCut;
    if (s->ClientFormSender) {
        auto form = vcl::As<Te3_ClientForm>(sender);
        if (form && !form->KeyFilter.empty() && !ShortCutName(form->KeyFilter, key, shift, shortCut)) return;
    }
    s->BuildMessage();
    s->AddString("ShortCut", shortCut);
    s->AddInteger("Key", key);
    s->AddInteger("Shift", shift);
    s->SendEvent();
    if (s->HasResult("Key")) key = static_cast<uint16_t>(ResultInteger(s->Result("Key")));
}

// ---- callbacks and engine events -----------------------------------------------------------

void TEventList::SendCallbackResult(const std::string& callback, const std::string& result) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateForCallback(callback);
    s->BuildMessage();
    s->AddString("ModalResult", result);
    s->SendEvent();
}

void TEventList::SendModalResult(const std::string& callback, int result) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateForCurrentForm(callback);
    s->BuildMessage();
    s->AddInteger("ModalResult", result);
    s->SendEvent();
}

void TEventList::SendCheckResult(const std::string& callback, int result, bool checked) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateForCurrentForm(callback);
    s->BuildMessage();
    s->AddInteger("ModalResult", result);
    s->AddBoolean("Checked", checked);
    s->SendEvent();
}

void TEventList::SendFilesResult(const std::string& callback, bool confirmed, const std::string& files, int filterIndex, int64_t totalSize) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateForCurrentForm(callback);
    s->BuildMessage();
    s->AddBoolean("ModalResult", confirmed);
    s->AddString("Files", files);
    s->AddInteger("FilterIndex", filterIndex);
    s->AddInteger("FileSize", totalSize);
    s->SendEvent();
}

void TEventList::SendDirectoryResult(const std::string& callback, bool confirmed, const std::string& directory) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateForCurrentForm(callback);
    s->BuildMessage();
    s->AddBoolean("ModalResult", confirmed);
    s->AddString("Directory", directory);
    s->SendEvent();
}

void TEventList::SendFilesSize(const std::string& callback, int64_t totalSize) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateForCurrentForm(callback);
    s->BuildMessage();
    s->AddInteger("FilesSize", totalSize);
    s->SendEvent();
}

std::string TEventList::GetDictionaryWord(const std::string& key, const std::string& defaultText) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateNamed("Client.OnDictionaryWord");
    s->BuildMessage();
    s->AddString("Unilang", key);
    s->AddString("Unitext", defaultText);
    s->SendEvent();
    if (s->HasResult("LangText")) return vcl::Trim(s->Result("LangText"));
    return defaultText;
}

void TEventList::SendClientMessage(const std::string& nameEngine, const std::string& uid, int localId,
                                   const std::string& mid, const std::string& mstring, const std::string& mtype) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateNamed("Client.OnMessage");
    s->BuildMessage();
    s->AddString("NameEngine", nameEngine);
    s->AddString("UID", uid);
    s->AddInteger("LocalID", localId);
    s->AddString("MID", mid);
    s->AddString("MString", mstring);
    s->AddString("MType", mtype);
    s->SendEvent();
}

void TEventList::ActivateClientForm(TObject* sender) {
    if (auto f = vcl::As<Te3_ClientForm>(sender))
        if (Client()) Client()->SetCurrentForm(f);
}

}  // namespace e3
