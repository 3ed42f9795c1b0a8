#include "g3TextForm.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_set>

#include "e3ClientForm.h"
#include "g3ClassFactory.h"
#include "g3ClientPaths.h"
#include "g3EventList.h"
#include "u3Logger.h"
#include "vclForms.h"

namespace e3 {

using vcl::SameText;
using vcl::UpperCase;

namespace {

void Skip(g3::TMemoryTextStream& s) {
    s.ReadBegin();
}

void Log(const std::string& text) {
    u3::AppLogger().Log(1, "Text form: " + text);
}

// Where a text form line stands: the window, the object and the line (counted from 1).
std::string Where(const std::string& windowName, const std::string& objectName, int line) {
    return "form " + (windowName.empty() ? std::string("(unnamed)") : windowName) + ", object " +
           (objectName.empty() ? std::string("(unnamed)") : objectName) + ", line " +
           std::to_string(line) + ": ";
}

int LineNumber(const g3::TMemoryTextStream& s) {
    return s.GetPosition() + 1;
}

// Deeper nesting than any window needs is refused, so that no walk of the tree runs out of stack.
constexpr int kMaxNesting = 200;

// Told when a component it watches is freed: a property value may free a component (its own
// "_Free", a command that runs a nested event, ...) while the loader still holds it.
struct TGoneWatch : vcl::TComponent {
    TGoneWatch() : vcl::TComponent(nullptr) {}
    std::unordered_set<TComponent*> Gone;
    std::function<void(TComponent*)> OnGone;
    void Watch(TComponent* c) {
        if (!c) return;
        Gone.erase(c);  // a new component may take the place of a freed one
        c->FreeNotification(this);
    }
    bool IsGone(TComponent* c) const { return Gone.count(c) > 0; }
    void Notification(TComponent* c, vcl::TOperation op) override {
        if (op != vcl::TOperation::opRemove) return;
        Gone.insert(c);
        if (c == LastParent) LastParent = nullptr;
        HeldAlign.erase(std::remove_if(HeldAlign.begin(), HeldAlign.end(),
                                       [c](vcl::TWinControl* w) {
                                           return static_cast<TComponent*>(w) == c;
                                       }),
                        HeldAlign.end());
        if (OnGone) OnGone(c);
    }
    // Holds the layout of a container built here until the whole window is read.
    void HoldAlign(vcl::TWinControl* w) {
        w->DisableAlign();
        HeldAlign.push_back(w);
    }
    // Lays the held containers out, parents before their children (the order they were
    // built in), each once, from the places and sizes read.
    void ReleaseAlign() {
        std::vector<vcl::TWinControl*> held;
        held.swap(HeldAlign);
        for (vcl::TWinControl* w : held)
            if (!IsGone(w)) w->EnableAlign();  // one may be freed by an earlier one's layout
    }
    std::vector<vcl::TWinControl*> HeldAlign;
    // The parent found for the previous block: siblings follow one another, so the next block
    // mostly names the same parent and needs no search of the window.
    TComponent* LastParent = nullptr;
    TComponent* LastParentRoot = nullptr;
};

void ApplyWatchedProperty(const std::string& className, const std::string& path,
                          TComponent* component, std::vector<TTabOrderEntry>* tabOrders,
                          std::vector<TDeferredEntry>* deferred, bool applyFontSize,
                          g3::TMemoryTextStream& stream, const TGoneWatch& watch);

TComponent* ReadTextFormObject(g3::TMemoryTextStream& stream, TComponent*& component,
                               std::vector<TTabOrderEntry>& tabs,
                               std::vector<TDeferredEntry>& deferred, TComponent* ownerWindow,
                               TGoneWatch& watch) {
    component = nullptr;
    TClient* client = Client();
    Skip(stream);         // "["
    stream.ReadString();  // "ClassName"
    const int classLine = LineNumber(stream);
    std::string className = stream.ReadString();
    std::string key = stream.ReadString();
    bool applyFontSize = true;
    if (auto f = vcl::As<vcl::TCustomForm>(ownerWindow)) applyFontSize = f->Scaled();
    TComponent* parent = nullptr;
    std::string keyValue;
    if (SameText(key, "Parent")) {
        std::string parentName = stream.ReadString();
        // Names are found first in the window being built: a frame loaded while a form is
        // current (perhaps one holding another copy of the same frame) keeps its own parents.
        TComponent* currentForm =
            client ? static_cast<TComponent*>(client->CurrentForm()) : nullptr;
        TComponent* root = ownerWindow ? ownerWindow : currentForm;
        if (watch.LastParent && watch.LastParentRoot == root &&
            SameText(watch.LastParent->Name(), parentName)) {
            parent = watch.LastParent;
        } else {
            parent = FindClientComponent(root, parentName);
            if (!parent && ownerWindow && currentForm != ownerWindow)
                parent = FindClientComponent(currentForm, parentName);
            if (parent && parent != root) {
                watch.Watch(parent);
                watch.LastParent = parent;
                watch.LastParentRoot = root;
            }
        }
    } else {
        try {
            keyValue = stream.ReadString();
        } catch (...) {
        }
    }
    if (SameText(className, "TPage")) {
        stream.ReadString();
        std::string pageName = stream.ReadString();
        if (auto pages = dynamic_cast<IPagedControl*>(parent)) pages->AddPage(pageName);
        while (!stream.IsToken("]")) stream.ReadString();
        Skip(stream);
        return nullptr;
    }
    std::string upper = UpperCase(className);
    if (upper == "TE3_MAINMENU" || upper == "TE3_POPUPMENU")
        parent = client ? client->CurrentForm() : nullptr;
    TComponent* created = nullptr;
    std::string createFailure;
    if (upper == "TE3_CLIENTFRAME") {
        created = new Te3_ClientFrame(ownerWindow);
    } else if (upper == "TE3_CLIENTFORM") {
        // The window of the text form joins the application's forms when its load is over, so
        // that it takes its text-form name even while another open copy holds that name
        // (opened under an alias): its event keys are made from that name.
        auto* f = new Te3_ClientForm(ownerWindow ? &vcl::Application() : nullptr);
        vcl::Application().RegisterForm(f);
        created = f;
    } else {
        created = CreateComponentByClassName(className, ownerWindow, &createFailure);
    }
    if (created) {
        watch.Watch(created);
        created->SetLoading(true);
        if (auto w = vcl::As<vcl::TWinControl>(created)) watch.HoldAlign(w);
        if (upper == "TE3_POPUPMENU" && SameText(key, "Name") && !keyValue.empty())
            created->SetName(keyValue);
        if (auto ctl = vcl::As<vcl::TControl>(created))
            if (auto p = vcl::As<vcl::TWinControl>(parent)) {
                int depth = 0;
                for (vcl::TWinControl* q = p; q; q = q->Parent()) ++depth;
                if (depth < kMaxNesting)
                    ctl->SetParent(p);
                else
                    Log(Where(ownerWindow ? ownerWindow->Name() : std::string(), std::string(),
                              classLine) +
                        "control " + className + " nested too deep; left without parent");
            }
        // Grids that show images ask the client's image cache through the event list.
        if (const vcl::TPropInfo* img = vcl::GetPropInfo(*created, "OnGetImage");
            img && img->Kind == vcl::TPropKind::Event && EventList())
            if (img->HasSetter())
                img->Set(*created, vcl::TPropValue(EventList()->Forwarder("OnGetImage")));
        if (auto item = dynamic_cast<IMenuItemHost*>(parent)) item->AddMenuItem(created);
    }
    component = created;
    const bool skipped = !created;
    std::string skippedName;  // the name a skipped object's block gives it
    // The names the messages give, kept up to date while their components live: a value may
    // free this component or the whole window, and a freed one is never asked again.
    std::string objectName = created ? created->Name() : std::string();
    std::string ownerName = ownerWindow ? ownerWindow->Name() : std::string();
    auto windowName = [&] {
        if (ownerWindow) {
            if (!watch.IsGone(ownerWindow)) ownerName = ownerWindow->Name();
            return ownerName;
        }
        return skipped ? skippedName : objectName;
    };
    while (!stream.IsToken("]")) {
        const int pathLine = LineNumber(stream);
        std::string path = UpperCase(stream.ReadString());
        if (!created) {
            std::string value = stream.ReadString();
            if (skipped && path == "NAME") skippedName = value;
            continue;
        }
        int before = stream.GetPosition();
        objectName = created->Name();
        std::string failure;
        try {
            ApplyWatchedProperty(className, path, created, &tabs, &deferred, applyFontSize, stream,
                                 watch);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        const bool gone = watch.IsGone(created);
        if (!gone) objectName = created->Name();
        if (!failure.empty())
            Log(Where(windowName(), objectName, pathLine) + "property " + path +
                " skipped: " + failure);
        if (stream.GetPosition() == before)
            stream.ReadString();  // the value line is consumed in every case
        if (ownerWindow && watch.IsGone(ownerWindow))
            throw std::runtime_error(Where(ownerName, objectName, pathLine) +
                                     "the window was freed while it was loaded, by the property " +
                                     path);
        if (gone) {
            // Freed by that value: the rest of its lines are read and dropped.
            Log(Where(windowName(), objectName, pathLine) + "component " + objectName +
                " was freed by its property " + path + "; the rest of its properties skipped");
            created = nullptr;
            component = nullptr;
        }
    }
    if (skipped) {
        if (createFailure.empty())
            Log(Where(windowName(), skippedName, classLine) + "unknown class " + className +
                " skipped");
        else
            Log(Where(windowName(), skippedName, classLine) + "class " + className +
                " could not be created: " + createFailure + "; skipped");
    }
    Skip(stream);  // "]"
    if (created) created->Loaded();
    return created;
}

void ReadEventBinding(TComponent* window, g3::TMemoryTextStream& stream,
                      const std::string& windowName, TNameValueList& eventMap) {
    const int keyLine = LineNumber(stream);
    std::string eventKey = stream.ReadString();
    std::string handler = stream.ReadString();
    stream.ReadString();  // type
    // A key that already names the window starts with "<Window>."; a component whose name
    // merely contains the window's name ("edtFormBackupDir") still gets the prefix.
    std::string prefix = UpperCase(windowName) + ".";
    std::string fullKey = UpperCase(eventKey).compare(0, prefix.size(), prefix) == 0
                              ? eventKey
                              : windowName + "." + eventKey;
    if (!eventMap.Has(eventKey) && !eventMap.Has(fullKey)) eventMap.Add(fullKey, handler);
    size_t sep = FirstPathSeparator(eventKey);
    if (sep == std::string::npos) return;
    std::string compName = eventKey.substr(0, sep);
    std::string eventName = eventKey.substr(sep + 1);
    TComponent* comp = FindClientComponent(window, compName);
    if (comp && !BindEventProperty(comp->ClassName(), eventName, comp))
        Log(Where(windowName, compName, keyLine) + "event " + eventKey +
            " is not published by the event list; skipped");
}

void ReadHandlerParams(g3::TMemoryTextStream& stream, TNameValueList& params) {
    std::string handler = stream.ReadString();
    Skip(stream);  // "["
    std::string paths;
    bool first = true;
    while (!stream.IsToken("]")) {
        std::string p = stream.ReadString();
        if (!first) paths += "\r\n";
        paths += p;
        first = false;
    }
    Skip(stream);
    if (!params.Has(handler)) params.Add(handler, paths);
}

}  // namespace

bool BindEventProperty(const std::string& className, const std::string& eventName,
                       TComponent* component) {
    (void)className;
    TEventList* list = EventList();
    if (!component || !list) return false;
    // Walk the path: "Sub.OnX" continues in the object property "Sub".
    vcl::TPersistent* cur = component;
    std::string rest = eventName;
    while (true) {
        size_t dot = rest.find('.');
        if (dot == std::string::npos) break;
        std::string segment = rest.substr(0, dot);
        rest = rest.substr(dot + 1);
        const vcl::TPropInfo* p = vcl::GetPropInfo(*cur, segment);
        if (!p && (vcl::As<vcl::TCustomForm>(cur) || vcl::As<Te3ClientFrame>(cur))) {
            // On a window a segment that is no property names one of its components, as in
            // "FormBackup.spbBackup.OnClick" of a reply.
            cur = FindClientComponent(vcl::As<TComponent>(cur), segment);
            if (!cur) return false;
            continue;
        }
        if (!p || p->Kind != vcl::TPropKind::Object || !p->HasGetter()) return false;
        cur = vcl::PropAsObject(p->Get(*cur));
        if (!cur) return false;
    }
    const vcl::TPropInfo* forwarder = vcl::GetPropInfo(*list, rest);
    if (!forwarder || forwarder->Kind != vcl::TPropKind::Event) return false;
    const vcl::TPropInfo* target = vcl::GetPropInfo(*cur, rest);
    if (!target || target->Kind != vcl::TPropKind::Event || !target->HasSetter())
        return true;  // nothing to bind here
    target->Set(*cur, forwarder->Get(*list));
    return true;
}

namespace {

// ApplyLoadedProperty with a watch that already watches the component (the loader's own).
void ApplyWatchedProperty(const std::string& className, const std::string& path,
                          TComponent* component, std::vector<TTabOrderEntry>* tabOrders,
                          std::vector<TDeferredEntry>* deferred, bool applyFontSize,
                          g3::TMemoryTextStream& stream, const TGoneWatch& watch) {
    const int pathLine = LineNumber(stream) - 1;
    std::string value = stream.ReadString();
    if (!component) return;
    if (path == "FONT.SIZE") {
        if (vcl::As<vcl::TCustomForm>(component)) {
            if (deferred)
                deferred->push_back({path, value, component, pathLine});
            else
                SetPropertyPath(component, path, className, value);
        } else if (applyFontSize) {
            SetPropertyPath(component, path, className, value);
        }
        return;
    }
    std::exception_ptr failure;
    try {
        SetPropertyPath(component, path, className, value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (watch.IsGone(component)) {
        // The value freed the component: nothing of it is read back or kept.
        if (failure) std::rethrow_exception(failure);
        return;
    }
    if (SameText(path, "TABORDER") && tabOrders) {
        tabOrders->push_back({value, component});
    } else if (deferred) {
        std::string back;
        try {
            back = GetPropertyPath(className, path, component);
        } catch (...) {
        }
        if (back != value || std::string(" PAGEINDEX ").find(UpperCase(path)) != std::string::npos)
            deferred->push_back({path, value, component, failure ? 0 : pathLine});
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void ApplyLoadedProperty(const std::string& className, const std::string& path,
                         TComponent* component, std::vector<TTabOrderEntry>* tabOrders,
                         std::vector<TDeferredEntry>* deferred, bool applyFontSize,
                         g3::TMemoryTextStream& stream) {
    TGoneWatch watch;
    watch.Watch(component);
    ApplyWatchedProperty(className, path, component, tabOrders, deferred, applyFontSize, stream,
                         watch);
    if (component && !watch.IsGone(component)) component->RemoveFreeNotification(&watch);
}

void ApplyTabOrders(std::vector<TTabOrderEntry>& list) {
    // Integers in numeric order; a text that is no integer sorts after them, in reading order
    // (a strict weak ordering, unlike treating it as equal to everything).
    auto key = [](const TTabOrderEntry& e) {
        int64_t v = 0;
        bool isInt = vcl::TryStrToInt64(e.Value, v);
        return std::pair<int, int64_t>(isInt ? 0 : 1, isInt ? v : 0);
    };
    std::stable_sort(
        list.begin(), list.end(),
        [&](const TTabOrderEntry& a, const TTabOrderEntry& b) { return key(a) < key(b); });
    // Setting one may free another (a nested event): freed ones are skipped.
    TGoneWatch watch;
    for (const auto& e : list) watch.Watch(e.Component);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (watch.IsGone(it->Component)) continue;
        try {
            SetPropertyPath(it->Component, "TABORDER", it->Component->ClassName(), it->Value);
        } catch (...) {
        }
    }
    for (const auto& e : list)
        if (!watch.IsGone(e.Component)) e.Component->RemoveFreeNotification(&watch);
}

void ApplyDeferredProperties(std::vector<TDeferredEntry>& list, const std::string& windowName) {
    TGoneWatch watch;
    for (const auto& e : list) watch.Watch(e.Component);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (watch.IsGone(it->Component)) continue;
        if (it->Path == "FONT.SIZE")
            if (auto f = vcl::As<vcl::TCustomForm>(it->Component))
                if (!f->Scaled()) continue;
        const std::string name = it->Component->Name();
        std::string failure;
        try {
            SetPropertyPath(it->Component, it->Path, it->Component->ClassName(), it->Value);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        if (!failure.empty() && it->Line > 0)
            Log(Where(windowName, name, it->Line) + "property " + it->Path +
                " skipped: " + failure);
    }
    for (const auto& e : list)
        if (!watch.IsGone(e.Component)) e.Component->RemoveFreeNotification(&watch);
}

TComponent* LoadTextForm(g3::TMemoryTextStream& stream) {
    TClient* client = Client();
    Te3_ClientForm* savedForm = client ? client->CurrentForm() : nullptr;
    Te3_ClientFrame* savedFrame = client ? client->CurrentFrame() : nullptr;
    // The remembered form and frame may be freed while loading.
    struct TWatch : vcl::TComponent {
        TWatch() : vcl::TComponent(nullptr) {}
        std::vector<TComponent*> Gone;
        void Notification(TComponent* c, vcl::TOperation op) override {
            if (op == vcl::TOperation::opRemove) Gone.push_back(c);
        }
    } watch;
    if (savedForm) savedForm->FreeNotification(&watch);
    if (savedFrame) savedFrame->FreeNotification(&watch);

    std::vector<TTabOrderEntry> tabs;
    std::vector<TDeferredEntry> deferred;
    TComponent* result = nullptr;
    TComponent* first = nullptr;
    struct TResultWatch : vcl::TComponent {
        TResultWatch() : vcl::TComponent(nullptr) {}
        std::vector<TComponent*> Gone;
        void Notification(TComponent* c, vcl::TOperation op) override {
            if (op == vcl::TOperation::opRemove) Gone.push_back(c);
        }
    } resultWatch;
    // Every component built here is watched; entries of one that is freed are dropped.
    TGoneWatch built;
    built.OnGone = [&](TComponent* c) {
        tabs.erase(std::remove_if(tabs.begin(), tabs.end(),
                                  [c](const TTabOrderEntry& e) { return e.Component == c; }),
                   tabs.end());
        deferred.erase(std::remove_if(deferred.begin(), deferred.end(),
                                      [c](const TDeferredEntry& e) { return e.Component == c; }),
                       deferred.end());
    };
    try {
        stream.Seek(0, 0);
        Skip(stream);  // "{"
        if (!stream.IsToken("[")) {
            while (!stream.IsToken("}")) stream.ReadString();
            Skip(stream);  // "}"
            Skip(stream);  // ";"
            Skip(stream);  // "{"
        }
        ReadTextFormObject(stream, first, tabs, deferred, nullptr, built);
        if (first) first->FreeNotification(&resultWatch);
        if (auto f = vcl::As<Te3_ClientForm>(first)) {
            if (client) client->SetCurrentForm(f);
            result = f;
        } else if (auto fr = vcl::As<Te3_ClientFrame>(first)) {
            if (client) client->SetCurrentFrame(fr);
            result = fr;
        } else if (first) {
            // Nothing could own what follows; the first object is dropped below.
            throw std::runtime_error("the first object " + first->Name() + " is no form or frame");
        } else {
            throw std::runtime_error("the first object was not built");
        }
        while (!stream.IsToken("}")) {
            TComponent* c = nullptr;
            ReadTextFormObject(stream, c, tabs, deferred, result, built);
            if (result && built.IsGone(result))
                throw std::runtime_error("the window was freed while it was loaded");
        }
        // Laid out before the events are bound: no resize reaches the server while loading.
        built.ReleaseAlign();
        Skip(stream);
        Skip(stream);  // ";"
        Skip(stream);  // "{"
        TNameValueList* events = nullptr;
        TNameValueList* params = nullptr;
        std::string windowName;
        if (auto f = vcl::As<Te3_ClientForm>(result)) {
            events = &f->EventMap();
            params = &f->ParamLists();
            windowName = f->Name();
        } else if (auto fr = vcl::As<Te3_ClientFrame>(result)) {
            events = &fr->EventMap();
            params = &fr->ParamLists();
            windowName = fr->Name();
        }
        TNameValueList scratchEvents, scratchParams;
        if (!events) {
            events = &scratchEvents;
            params = &scratchParams;
        }
        while (!stream.IsToken("}")) ReadEventBinding(result, stream, windowName, *events);
        Skip(stream);
        Skip(stream);  // ";"
        Skip(stream);  // "{"
        while (!stream.IsToken("}")) ReadHandlerParams(stream, *params);
        Skip(stream);
        ApplyTabOrders(tabs);
        ApplyDeferredProperties(deferred, windowName);
    } catch (const std::exception& e) {
        Log(std::string("load ended early: ") + e.what());
    } catch (...) {
        Log("load ended early");
    }
    built.ReleaseAlign();  // a load ended early lays out what it built
    bool firstGone = std::find(resultWatch.Gone.begin(), resultWatch.Gone.end(), first) !=
                     resultWatch.Gone.end();
    if (first && !firstGone) first->RemoveFreeNotification(&resultWatch);
    if (auto f = vcl::As<Te3_ClientForm>(firstGone ? nullptr : first); f && !f->Owner())
        vcl::Application().InsertComponent(f);
    if (first && !firstGone && !result && !vcl::As<Te3_ClientForm>(first) &&
        !vcl::As<Te3_ClientFrame>(first) && !first->Owner()) {
        delete first;
        first = nullptr;
    }
    for (TComponent* g : resultWatch.Gone)
        if (g == result) result = nullptr;
    const bool formGone =
        std::find(watch.Gone.begin(), watch.Gone.end(), savedForm) != watch.Gone.end();
    const bool frameGone =
        std::find(watch.Gone.begin(), watch.Gone.end(), savedFrame) != watch.Gone.end();
    if (client) {
        client->SetCurrentForm(formGone ? nullptr : savedForm);
        client->SetCurrentFrame(frameGone ? nullptr : savedFrame);
    }
    // A freed one has dropped the watch already.
    if (savedForm && !formGone) savedForm->RemoveFreeNotification(&watch);
    if (savedFrame && !frameGone) savedFrame->RemoveFreeNotification(&watch);
    return result;
}

}  // namespace e3
