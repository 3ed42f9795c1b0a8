#include "e3ClientForm.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <mutex>

#include "g3EventList.h"
#include "u3StrLib.h"
#include "vclPeer.h"

namespace e3 {

using vcl::TPropBuilder;

void RenameEventKeys(TNameValueList& map, const std::string& oldName, const std::string& newName) {
    if (oldName.empty() || oldName == newName) return;
    std::string prefix = vcl::UpperCase(oldName) + ".";
    for (auto& e : map.Items) {
        if (vcl::UpperCase(e.first).compare(0, prefix.size(), prefix) == 0)
            e.first = newName + e.first.substr(oldName.size());
    }
}

// ---- forms -------------------------------------------------------------------------------------

TClassInfo& Te3MenuForm::StaticClass() {
    static TClassInfo info("Te3MenuForm", &vcl::TForm::StaticClass());
    return info;
}

const TClassInfo& Te3MenuForm::PublishedClass() const { return Te3ClientForm::StaticClass(); }

TClassInfo& Te3ClientForm::StaticClass() {
    static TClassInfo info("Te3ClientForm", &Te3MenuForm::StaticClass(), [](TComponent* o) { return new Te3ClientForm(o); });
    return info;
}

Te3ClientForm::Te3ClientForm(TComponent* owner) : Te3MenuForm(owner) { SetKeyPreview(true); }

void Te3ClientForm::DoSetName(const std::string& name) {
    std::string old = Name();
    Te3MenuForm::DoSetName(name);
    RenameEventKeys(FEventMap, old, name);
}

bool Te3ClientForm::CloseQuery() {
    if (TClient* c = Client()) c->SetCurrentForm(vcl::As<Te3_ClientForm>(this));
    return Te3MenuForm::CloseQuery();
}

bool Te3ClientForm::KeyDownHook(vcl::TControl* source, uint16_t key, vcl::TShiftState shift) {
    (void)source;
    int mods = shift & (vcl::ssShift | vcl::ssAlt | vcl::ssCtrl);
    if (key == vcl::VK_TAB && (mods == vcl::ssCtrl || mods == (vcl::ssCtrl | vcl::ssShift))) {
        JumpTabGroup(mods == vcl::ssCtrl);
        return true;
    }
    return false;
}

void Te3ClientForm::JumpTabGroup(bool forward) {
    QWidget* focus = QApplication::focusWidget();
    vcl::TWinControl* active = ActiveControl();
    if (!active || !focus || !active->PeerIfAny() || focus != active->PeerIfAny()) {
        if (QWidget* p = PeerIfAny()) {
            QWidget* next = forward ? (focus ? focus->nextInFocusChain() : p->nextInFocusChain())
                                    : (focus ? focus->previousInFocusChain() : p->previousInFocusChain());
            if (next) next->setFocus(Qt::TabFocusReason);
        }
        return;
    }
    QWidget* start = active->PeerIfAny();
    QWidget* parentWidget = start->parentWidget();
    QWidget* w = start;
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) return;
        if (w->window() != start->window()) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible()) continue;
        if (w->parentWidget() != parentWidget) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

namespace {
void ApplyFontAndCharset(vcl::TComponent* c, const std::string& fontName, int charset) {
    if (auto w = vcl::As<vcl::TWinControl>(c)) {
        w->Font()->SetCharset(charset);
        if (!fontName.empty()) w->Font()->SetName(fontName);
    } else if (auto g = vcl::As<vcl::TControl>(c)) {
        if (!fontName.empty()) g->Font()->SetName(fontName);
        g->Font()->SetCharset(charset);
    }
    for (vcl::TComponent* owned : std::vector<vcl::TComponent*>(c->ComponentList())) ApplyFontAndCharset(owned, fontName, charset);
}
}  // namespace

void Te3ClientForm::SetFontAndCharset(const std::string& fontName, int charset) { ApplyFontAndCharset(this, fontName, charset); }

TClassInfo& Te3_ClientForm::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_ClientForm", &Te3ClientForm::StaticClass(), [](TComponent* o) { return new Te3_ClientForm(o); });
        TPropBuilder<Te3_ClientForm>(c)
            .Bool("Active", [](Te3_ClientForm& f) { return f.PeerIfAny() && f.PeerIfAny()->isActiveWindow(); }, nullptr)
            .Bool("Floating", [](Te3_ClientForm& f) { return f.Parent() == nullptr; }, nullptr)
            .Int("DockWidth", [](Te3_ClientForm& f) { return f.DockWidth; }, [](Te3_ClientForm& f, int64_t v) { f.DockWidth = static_cast<int>(v); })
            .Bool("ResizeDock", [](Te3_ClientForm& f) { return f.ResizeDock; }, [](Te3_ClientForm& f, bool v) { f.ResizeDock = v; })
            .Str("_ShowModal", nullptr, [](Te3_ClientForm& f, const std::string& v) { f.CmdShowModal(v); })
            .Str("_Show", nullptr, [](Te3_ClientForm& f, const std::string&) { f.CmdShow(); })
            .Str("_Close", nullptr, [](Te3_ClientForm& f, const std::string&) { f.CmdClose(); })
            .Str("_KeyFilter", nullptr, [](Te3_ClientForm& f, const std::string& v) { f.KeyFilter = v; })
            .Str("_MenuEditVisible", nullptr, [](Te3_ClientForm& f, const std::string& v) { f.MenuEditVisible = v == "1"; })
            .Str("_OverrideMenuEdit", nullptr, [](Te3_ClientForm& f, const std::string& v) { f.MenuEditVisible = v == "1"; })
            .Str("_ManualFloat", nullptr, [](Te3_ClientForm& f, const std::string& v) {
                auto field = [&](int i, int def) {
                    int64_t n;
                    return vcl::TryStrToInt64(PseudoArg(v, i), n) ? static_cast<int>(n) : def;
                };
                int l = field(0, 205), t = field(1, 396);
                int r = field(2, f.Width() + 205), b = field(3, f.Height() + 396);
                f.SetParent(nullptr);
                f.SetBounds(l, t, r - l, b - t);
            })
            .Str("_ManualDock", nullptr, [](Te3_ClientForm& f, const std::string& v) {
                vcl::TCustomForm* main = vcl::Application().MainForm();
                vcl::TWinControl* target = nullptr;
                if (main) target = vcl::As<vcl::TWinControl>(main->FindChildControl(PseudoArg(v, 0)));
                int64_t align = 5;
                if (!vcl::TryStrToInt64(PseudoArg(v, 1), align)) align = 5;
                if (target) {
                    f.SetParent(target);
                    f.SetAlign(static_cast<vcl::TAlign>(align >= 0 && align <= 6 ? align : 5));
                    f.SetVisible(true);
                }
            })
            .Bool("_BringToFront", [](Te3_ClientForm&) { return false; }, [](Te3_ClientForm& f, bool) { f.BringToFront(); });
        return c;
    }();
    return info;
}

void Te3_ClientForm::CmdShowModal(const std::string& callback) {
    TClient* client = Client();
    Te3_ClientForm* remembered = client ? client->CurrentForm() : nullptr;
    // The remembered form may go away while this one is open.
    struct TWatch : vcl::TComponent {
        TWatch() : vcl::TComponent(nullptr) {}
        bool Gone = false;
        vcl::TComponent* W = nullptr;
        void Notification(vcl::TComponent* c, vcl::TOperation op) override {
            if (op == vcl::TOperation::opRemove && c == W) Gone = true;
        }
    } watch;
    watch.W = remembered;
    if (remembered) remembered->FreeNotification(&watch);
    auto restore = [&] {
        if (client) client->SetCurrentForm(watch.Gone ? nullptr : remembered);
        if (remembered && !watch.Gone) remembered->RemoveFreeNotification(&watch);
    };
    try {
        if (client) client->SetCurrentForm(this);
        if (client) SetFontAndCharset(client->FontSubstitution, client->LangCharSet);
        if (vcl::Application().MainForm() == this) vcl::Application().SetTitle(Caption());
        int result = ShowModal();
        vcl::Application().ProcessMessages();
        if (client && client->Forms().Items.size() > 1) client->SetCurrentForm(watch.Gone ? nullptr : remembered);
        if (!callback.empty()) {
            Te3_ClientForm* cur = client ? client->CurrentForm() : nullptr;
            if (cur && !cur->EventMap().Has(callback)) cur->EventMap().Add(callback, callback);
            if (TEventList* el = EventList()) el->SendModalResult(callback, result);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void Te3_ClientForm::CmdShow() {
    SetVisible(true);
    vcl::Application().ProcessMessages();
}

void Te3_ClientForm::CmdClose() {
    // Closes later, through the normal close path, once the current reply has been applied.
    QWidget* p = PeerIfAny();
    if (!p) {
        Close();
        return;
    }
    QPointer<QWidget> guard(p);
    QMetaObject::invokeMethod(
        p,
        [guard] {
            if (!guard) return;
            if (auto f = vcl::As<vcl::TCustomForm>(vcl::ControlOfWidget(guard.data()))) vcl::Guarded([f] { f->Close(); });
        },
        Qt::QueuedConnection);
}

// ---- frames ------------------------------------------------------------------------------------

TClassInfo& Te3ClientFrame::StaticClass() {
    static TClassInfo info("Te3ClientFrame", &vcl::TWinControl::StaticClass(), [](TComponent* o) { return new Te3ClientFrame(o); });
    return info;
}

const TClassInfo& Te3ClientFrame::PublishedClass() const { return Te3ClientFrame::StaticClass(); }

Te3ClientFrame::Te3ClientFrame(TComponent* owner) : vcl::TWinControl(owner) {
    FWidth = 320;
    FHeight = 240;
}

void Te3ClientFrame::DoSetName(const std::string& name) {
    std::string old = Name();
    vcl::TWinControl::DoSetName(name);
    if (!Loading()) RenameEventKeys(FEventMap, old, name);
}

void Te3ClientFrame::SetParent(vcl::TWinControl* parent) {
    if (parent == Parent()) return;
    if (parent) {
        FireNotify("ONACTIVATE");
    } else {
        vcl::TCustomForm* form = ParentForm();
        if (form) {
            vcl::TWinControl* active = form->ActiveControl();
            if (active && (active->ClassType().InheritsFrom("Te3_Edit") || active->ClassType().InheritsFrom("Te3_Memo") ||
                           active->ClassType().InheritsFrom("Te3_DateEdit")))
                active->FireNotify("ONEXIT");
        }
        FireNotify("ONDEACTIVATE");
    }
    vcl::TWinControl::SetParent(parent);
}

TClassInfo& Te3_ClientFrame::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_ClientFrame", &Te3ClientFrame::StaticClass(), [](TComponent* o) { return new Te3_ClientFrame(o); });
        TPropBuilder<Te3_ClientFrame>(c)
            .Object("Parent", [](Te3_ClientFrame& f) { return static_cast<vcl::TPersistent*>(f.Parent()); },
                    [](Te3_ClientFrame& f, vcl::TPersistent* v) { f.SetParent(vcl::As<vcl::TWinControl>(v)); })
            .Bool("LockedEdit", [](Te3_ClientFrame& f) { return f.LockedEdit(); }, [](Te3_ClientFrame& f, bool v) { f.SetLockedEdit(v); })
            .Bool("Enabling", [](Te3_ClientFrame& f) { return f.Enabling(); }, nullptr)
            .Ev("OnActivate", "TNotifyEvent")
            .Ev("OnDeActivate", "TNotifyEvent")
            .Ev("OnResize", "TNotifyEvent")
            .Ev("OnClick", "TNotifyEvent");
        return c;
    }();
    return info;
}

void Te3_ClientFrame::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FEnabling = true;
    try {
        PassToChildren(*this, "LockedEdit", v);
    } catch (...) {
        FEnabling = false;
        throw;
    }
    FLockedEdit = v;
    FEnabling = false;
}

TComponent* GetOwnerFormOrFrame(TComponent* control) {
    auto isFF = [](TComponent* c) { return vcl::As<vcl::TCustomForm>(c) || vcl::As<Te3ClientFrame>(c); };
    if (!control || isFF(control)) return control;
    if (control->Owner() && isFF(control->Owner())) return control->Owner();
    if (auto ctl = vcl::As<vcl::TControl>(control))
        for (vcl::TWinControl* p = ctl->Parent(); p; p = p->Parent())
            if (isFF(p)) return p;
    return control->Owner();
}

void RegisterClientClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterControlClasses();
        RegisterControlClass(Te3MenuForm::StaticClass(), "CAPTION HINT", true);
        RegisterControlClass(Te3ClientForm::StaticClass(), "CAPTION HINT", true);
        RegisterControlClass(Te3_ClientForm::StaticClass(), "CAPTION HINT", true);
        RegisterControlClass(Te3ClientFrame::StaticClass(), "CAPTION HINT", true);
        RegisterControlClass(Te3_ClientFrame::StaticClass(), "CAPTION HINT", true);
    });
}

namespace {
const bool kRegistered = [] {
    RegisterClientClasses();
    return true;
}();
}  // namespace

}  // namespace e3
