#include "g3ClientPaths.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "e3ClientForm.h"
#include "e3SpeedButton.h"
#include "g3Client.h"
#include "g3EventList.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "vclCollections.h"
#include "vclForms.h"

namespace e3 {

using vcl::SameText;
using vcl::TPropInfo;
using vcl::TPropKind;
using vcl::TPropValue;
using vcl::UpperCase;

size_t FirstPathSeparator(const std::string& path) {
    return path.find_first_of(".[");
}

std::string BracketIndexText(const std::string& segment) {
    size_t b = segment.find('[');
    if (b == std::string::npos) return {};
    size_t e = segment.find(']', b + 1);
    if (e == std::string::npos) return {};
    return segment.substr(b + 1, e - b - 1);
}

// ---- names ---------------------------------------------------------------------------------

TComponent* FindComponentByName(TComponent* root, const std::string& name) {
    if (!root) return nullptr;
    if (SameText(root->Name(), name)) return root;
    for (TComponent* c : root->ComponentList())
        if (TComponent* r = FindComponentByName(c, name)) return r;
    if (auto w = vcl::As<vcl::TWinControl>(root))
        for (vcl::TControl* c : w->ControlList())
            if (TComponent* r = FindComponentByName(c, name)) return r;
    return nullptr;
}

namespace {
void CachePut(TClient* client, const std::string& name, const std::string& frameName) {
    auto& cache = client->NameCache();
    std::string key = UpperCase(name);
    for (auto& e : cache)
        if (e.first == key) return;  // existing entries are kept
    cache.emplace_back(key, frameName);
}
}  // namespace

TComponent* FindClientComponent(TComponent* root, const std::string& name) {
    std::string t = vcl::Trim(name);
    if (t.empty() || SameText(t, "NIL")) return nullptr;
    if (TComponent* c = FindComponentByName(root, name)) return c;
    TClient* client = Client();
    if (SameText(name, "Client") && client) return client;
    if (!client) return nullptr;
    if (TComponent* c = client->FreeComponents().Find(name)) return c;
    if (TComponent* c = client->Forms().Find(name)) return c;
    if (TComponent* c = client->Frames().Find(name)) return c;

    // Frames: the name cache first, else the current frame, else every open frame.
    std::string key = UpperCase(name);
    for (const auto& e : client->NameCache()) {
        if (e.first != key) continue;
        if (vcl::TWinControl* f = client->Frames().Find(e.second)) {
            if (TComponent* c = FindComponentByName(f, name)) return c;
            goto forms;
        }
        break;
    }
    if (Te3_ClientFrame* cur = client->CurrentFrame()) {
        if (TComponent* c = FindComponentByName(cur, name)) {
            CachePut(client, name, cur->Name());
            return c;
        }
    }
    for (const auto& f : client->Frames().Items) {
        if (f.second == client->CurrentFrame()) continue;
        if (TComponent* c = FindComponentByName(f.second, name)) {
            CachePut(client, name, f.second->Name());
            return c;
        }
    }
forms:
    for (const auto& f : client->Forms().Items)
        if (TComponent* c = FindComponentByName(f.second, name)) return c;
    return nullptr;
}

// ---- values --------------------------------------------------------------------------------

std::string CannotSetValueLine(const std::string& value, const std::string& path,
                               TPersistent* obj) {
    const std::string date = u3::DateToStr(u3::Clock().Now());
    std::string objName;
    if (auto c = vcl::As<vcl::TControl>(obj)) objName = c->Name();
    return std::string(date) + ": Cann't set value " + value + " of property " + path +
           " for object " + objName;
}

namespace {

// The conversion of a text for a property, as replies and text forms write values.
TPropValue ConvertForProperty(const TPropInfo& p, const std::string& value) {
    switch (p.Kind) {
        case TPropKind::Boolean: {
            std::string t = value == "0" ? "false" : value == "1" ? "true" : vcl::LowerCase(value);
            if (t == "true") return true;
            if (t == "false") return false;
            throw vcl::EConvertError("Invalid property value");
        }
        case TPropKind::Char:
        case TPropKind::WideChar: {
            int64_t i;
            if (vcl::TryStrToInt64(value, i) && (i <= 0 || i >= 32)) return i;
            return vcl::FirstCharCode(value);
        }
        case TPropKind::Enum:
        case TPropKind::Set: {
            int64_t i;
            if (value.empty()) return int64_t(0);
            if (vcl::TryStrToInt64(value, i)) {
                // An ordinal the property does not have would reach the control as a value it
                // cannot handle: refused like any other value that does not convert.
                size_t n = std::min<size_t>(p.EnumNames.size(), 62);
                if (!p.EnumNames.empty()) {
                    bool ok = p.Kind == TPropKind::Enum
                                  ? (i >= 0 && static_cast<size_t>(i) < p.EnumNames.size())
                                  : (i >= 0 && i < (int64_t(1) << n));
                    if (!ok) throw vcl::EConvertError("Invalid property value");
                }
                return i;
            }
            return vcl::TextToPropValue(p, value);
        }
        case TPropKind::Float: {
            try {
                return vcl::PropAsFloat(TPropValue(value));
            } catch (const vcl::EConvertError&) {
                return 0.0;
            }
        }
        default:
            return vcl::TextToPropValue(p, value);
    }
}

std::string RenderProperty(const TPropInfo& p, const TPropValue& v) {
    if (p.Kind == TPropKind::Boolean) return vcl::PropAsBool(v) ? "true" : "false";
    return vcl::PropValueToText(p, v);
}

bool IsFormClassName(const std::string& upperCls) {
    return upperCls == "TE3_CLIENTFORM" || upperCls == "TE3_CLIENTFRAME";
}

// One step of an index "[n]" into a collection (adding items where the collection grows).
TPersistent* IndexStep(TPersistent* cur, const std::string& remainder, std::string& rest) {
    std::string idxText = BracketIndexText(remainder);
    int64_t idx = -1;
    if (!vcl::TryStrToInt64(idxText, idx)) idx = -1;
    size_t close = remainder.find(']');
    size_t dot = remainder.find('.', close == std::string::npos ? 0 : close);
    rest = dot == std::string::npos ? std::string() : remainder.substr(dot + 1);
    if (idx < 0 || idx > 4096)
        return nullptr;  // no window has more items; a bad index grows nothing
    if (auto coll = vcl::As<vcl::TCollection>(cur)) {
        if (coll->GrowsOnIndex())
            while (coll->Count() <= idx) coll->Add();
        return coll->Items(static_cast<int>(idx));
    }
    if (auto idxr = dynamic_cast<IIndexedItems*>(cur))
        return idxr->IndexedItem(static_cast<int>(idx));
    return nullptr;
}

bool IsFormObject(TPersistent* o) {
    return vcl::As<vcl::TCustomForm>(o) != nullptr;
}

// The leading step of a property path and what follows it: an index "[n]" keeps its bracket,
// a dotted rest loses the dot.
std::pair<std::string, std::string> SplitPathStep(const std::string& rest) {
    size_t sep = FirstPathSeparator(rest);
    std::string remainder;
    if (sep != std::string::npos)
        remainder = rest[sep] == '[' ? rest.substr(sep) : rest.substr(sep + 1);
    return {rest.substr(0, sep), std::move(remainder)};
}

// The published property a step names on cur. A form that publishes no such property is
// walked as a client form from here on (the step may name one of its components).
const TPropInfo* StepProperty(TPersistent* cur, const std::string& segment, std::string& cls) {
    const TPropInfo* p = segment.empty() ? nullptr : vcl::GetPropInfo(*cur, segment);
    if (!p && IsFormObject(cur)) cls = "TE3_CLIENTFORM";
    return p;
}

// Steps into what a name that is no published property stands for: a component of a client
// form or frame, or an item "[n]" of an indexed object. False when there is nothing to enter.
bool StepBeyondProperty(TPersistent*& cur, std::string& cls, std::string& rest,
                        const std::string& segment, const std::string& remainder) {
    if (IsFormClassName(cls) && !segment.empty()) {
        TComponent* c = FindClientComponent(vcl::As<TComponent>(cur), segment);
        if (!c) return false;
        cur = c;
        cls = UpperCase(c->ClassName());
        rest = remainder;
        return true;
    }
    if (!remainder.empty() && remainder[0] == '[') {
        std::string after;
        cur = IndexStep(cur, remainder, after);
        if (cur) cls = UpperCase(cur->ClassName());
        rest = after;
        return true;
    }
    return false;
}

}  // namespace

void SetPropertyPath(TPersistent* obj, const std::string& path, const std::string& className,
                     const std::string& value) {
    // One published property of a plain kind, the common case, needs no walk.
    if (obj && FirstPathSeparator(path) == std::string::npos && !SameText(path, "_FREE") &&
        !SameText(path, "TEXT")) {
        const TPropInfo* p = vcl::GetPropInfo(*obj, path);
        if (p && p->Kind != TPropKind::Object) {
            if (p->Kind == TPropKind::Event || !p->HasSetter()) return;
            try {
                p->Set(*obj, ConvertForProperty(*p, value));
            } catch (const vcl::EConvertError&) {
                u3::WriteCorbaLog(CannotSetValueLine(value, path, obj));
            }
            return;
        }
    }
    std::string rest = UpperCase(path);
    std::string cls = UpperCase(className);
    TPersistent* cur = obj;
    TClient* client = Client();
    try {
        while (cur && !rest.empty()) {
            auto [segment, remainder] = SplitPathStep(rest);
            const TPropInfo* p = StepProperty(cur, segment, cls);
            if (p) {
                if (p->Kind == TPropKind::Object) {
                    if (segment == "PARENT" && cls == "TE3_CLIENTFRAME" && client)
                        client->SetCurrentFrame(vcl::As<Te3_ClientFrame>(cur));
                    TPersistent* held = p->HasGetter() ? vcl::PropAsObject(p->Get(*cur)) : nullptr;
                    if (held && !remainder.empty()) {
                        cur = held;
                        cls = UpperCase(held->ClassName());
                        rest = remainder;
                        continue;
                    }
                    if (held && (segment == "GLYPH" || segment == "PICTURE")) {
                        vcl::TBitmap* bmp = client ? client->GetImage(value) : nullptr;
                        if (bmp && p->HasSetter()) {
                            try {
                                p->Set(*cur, TPropValue(static_cast<TPersistent*>(bmp)));
                            } catch (...) {
                                if (segment == "GLYPH") throw;
                            }
                        }
                        return;
                    }
                    TComponent* target = FindClientComponent(
                        client ? static_cast<TComponent*>(client->CurrentForm()) : nullptr, value);
                    if (p->HasSetter()) p->Set(*cur, TPropValue(static_cast<TPersistent*>(target)));
                    return;
                }
                if (p->Kind == TPropKind::Event || !p->HasSetter()) return;
                if (segment == "_FREE") {
                    if (auto c = vcl::As<TComponent>(cur)) FreeClientComponent(c);
                    return;
                }
                TPropValue v = ConvertForProperty(*p, value);
                if (segment == "TEXT" && cur->ClassType().InheritsFrom("Te3ComboBox")) {
                    if (auto sel = dynamic_cast<ITextSelector*>(cur)) {
                        if (sel->SelectsByText()) {
                            sel->SelectText(value);
                            return;
                        }
                    }
                }
                p->Set(*cur, v);
                return;
            }
            // Not a published property.
            if (segment == "_FREE") {
                if (auto c = vcl::As<TComponent>(cur)) FreeClientComponent(c);
                return;
            }
            if (StepBeyondProperty(cur, cls, rest, segment, remainder)) continue;
            return;
        }
    } catch (const vcl::EConvertError&) {
        u3::WriteCorbaLog(CannotSetValueLine(value, path, obj));
    }
}

std::string GetPropertyPath(const std::string& className, const std::string& path,
                            TPersistent* obj) {
    // One published property, the common case, needs no walk.
    if (obj && !path.empty() && FirstPathSeparator(path) == std::string::npos) {
        if (const TPropInfo* p = vcl::GetPropInfo(*obj, path)) {
            if (!p->HasGetter() || p->Kind == TPropKind::Event) return {};
            if (p->Kind == TPropKind::Object)
                return RenderProperty(*p, TPropValue(vcl::PropAsObject(p->Get(*obj))));
            return RenderProperty(*p, p->Get(*obj));
        }
    }
    std::string rest = path;
    std::string cls = UpperCase(className);
    TPersistent* cur = obj;
    while (cur && !rest.empty()) {
        auto [segment, remainder] = SplitPathStep(rest);
        const TPropInfo* p = StepProperty(cur, segment, cls);
        if (p) {
            if (!p->HasGetter() || p->Kind == TPropKind::Event) return {};
            if (p->Kind == TPropKind::Object) {
                TPersistent* held = vcl::PropAsObject(p->Get(*cur));
                if (remainder.empty()) return RenderProperty(*p, TPropValue(held));
                if (!held) return {};
                if (remainder[0] == '[') {
                    std::string after;
                    cur = IndexStep(held, remainder, after);
                    rest = after;
                } else {
                    cur = held;
                    rest = remainder;
                }
                if (cur) cls = UpperCase(cur->ClassName());
                continue;
            }
            if (!remainder.empty()) return {};
            return RenderProperty(*p, p->Get(*cur));
        }
        if (StepBeyondProperty(cur, cls, rest, segment, remainder)) continue;
        return {};
    }
    return {};
}

void WritePropertyValue(const std::string& className, const std::string& path, TPersistent* obj,
                        g3::TMemoryTextStream& stream) {
    stream.WriteString(GetPropertyPath(className, path, obj));
}

void FreeClientComponent(TComponent* c) {
    if (!c || c->Destroying()) return;
    TClient* client = Client();
    // The client object and the event list live as long as the program: a reply cannot free
    // them ("Client._Free") while it is being applied by them.
    if (c == client || c == EventList()) {
        u3::AppLogger().Log(1, "Client: " + c->Name() + " cannot be freed by a reply; skipped");
        return;
    }
    if (client) {
        if (auto f = vcl::As<Te3_ClientForm>(c)) {
            client->Forms().RemoveObject(f);
            if (client->CurrentForm() == f) client->SetCurrentForm(nullptr);
        }
        client->Frames().RemoveObject(c);  // a frame, or a form opened as one
        if (auto fr = vcl::As<Te3_ClientFrame>(c))
            if (client->CurrentFrame() == fr) client->SetCurrentFrame(nullptr);
        client->FreeComponents().RemoveObject(c);
    }
    // A frame that sits in a window is taken out of it first, as its destruction would, so
    // that the window's active edit and the frame report their leaving whichever way it goes.
    if (auto fr = vcl::As<Te3ClientFrame>(c); fr && fr->Parent()) {
        struct TWatch : vcl::TComponent {
            TWatch() : vcl::TComponent(nullptr) {}
            bool Gone = false;
            void Notification(TComponent*, vcl::TOperation op) override {
                Gone |= op == vcl::TOperation::opRemove;
            }
        } watch;
        fr->FreeNotification(&watch);
        fr->SetParent(nullptr);
        if (watch.Gone) return;  // freed by what its leaving set off
        fr->RemoveFreeNotification(&watch);
    }
    // A form whose modal loop is running is still used by that loop and by whoever showed it.
    auto* form = vcl::As<vcl::TCustomForm>(c);
    if (vcl::DispatchDepth() == 0 && !(form && form->Modal())) {
        delete c;
        return;
    }
    // One of our events is still on the stack (perhaps this component's own), or the form's
    // modal loop runs: take the component out of every tree now, free it once that has returned.
    if (auto ctl = vcl::As<vcl::TControl>(c)) {
        ctl->SetVisible(false);
        ctl->SetParent(nullptr);
    }
    if (c->Owner()) c->Owner()->RemoveComponent(c);
    vcl::ReleaseComponent(c);
}

}  // namespace e3
