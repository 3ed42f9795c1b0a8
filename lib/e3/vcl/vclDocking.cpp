// Docking state beside the controls, ManualDock and ManualFloat.
#include "vclDocking.h"

#include <algorithm>
#include <unordered_map>

#include "vclForms.h"

namespace vcl {

namespace {

// There is one entry per control that any docking call touched, keyed by address in States(). Host
// is set on clients, while Clients and Manager are set on sites. A nested site can use both
// halves.
struct TDockState {
    TWinControl* Host = nullptr;
    // A value of -1 means no size has been recorded, so UndockWidth and UndockHeight return the
    // control's current Width and Height instead.
    int UndockWidth = -1, UndockHeight = -1;
    int Orientation = 0;
    std::vector<TControl*> Clients;  // for sites
    std::unique_ptr<IDockManager> Manager;
    // Set once the free notification is registered, so that each control registers only once.
    bool Watched = false;
};

// Forgets the docking state of a control when it goes.
class TDockWatch : public TComponent {
public:
    TDockWatch() : TComponent(nullptr) {}
    void Notification(TComponent* c, TOperation op) override;
};

// Entries are created only by State and erased only by TDockWatch::Notification when the component
// is removed.
std::unordered_map<const TComponent*, TDockState>& States() {
    static std::unordered_map<const TComponent*, TDockState> s;
    return s;
}
TDockWatch& Watch() {
    static TDockWatch* w = new TDockWatch;  // lives as long as the process
    return *w;
}
TDockTreeFactory& Factory() {
    static TDockTreeFactory f;
    return f;
}

// operator[] creates the entry, so even a read through State adds an entry and a free
// notification. The read-only queries below use FindState so that they create nothing.
TDockState& State(const TControl& c) {
    TDockState& s = States()[&c];
    if (!s.Watched) {
        s.Watched = true;
        const_cast<TControl&>(c).FreeNotification(&Watch());
    }
    return s;
}
const TDockState* FindState(const TControl& c) {
    auto it = States().find(&c);
    return it == States().end() ? nullptr : &it->second;
}

void TDockWatch::Notification(TComponent* c, TOperation op) {
    if (op != TOperation::opRemove) return;
    auto it = States().find(c);
    if (it == States().end()) return;
    // The entry is moved out and erased before the manager is destroyed and the host is updated.
    // Any lookup of c made during those steps therefore finds no entry.
    TDockState s = std::move(it->second);
    States().erase(it);
    // A site that goes drops its manager; a client that goes leaves its site's list.
    s.Manager.reset();
    if (s.Host) {
        auto h = States().find(s.Host);
        if (h != States().end()) {
            std::erase(h->second.Clients, static_cast<TControl*>(c));
            if (h->second.Manager) h->second.Manager->RemoveControl(*static_cast<TControl*>(c));
        }
    }
    // The clients of a site that goes lose their Host, but their parent is left as it was.
    for (TControl* client : s.Clients) {
        auto cl = States().find(client);
        if (cl != States().end()) cl->second.Host = nullptr;
    }
}

// Returns false when the site's class has no readable Boolean property with that name.
bool BoolProp(TWinControl& site, const char* name) {
    const TPropInfo* p = site.ClassType().FindProp(name);
    if (!p || p->Kind != TPropKind::Boolean || !p->HasGetter()) return false;
    return PropAsBool(p->Get(site));
}

// The site's undock: OnUnDock may refuse it; a site's own rule runs whatever the answer.
bool Undock(TControl& c, TWinControl* newTarget) {
    TDockState& s = State(c);
    TWinControl* host = s.Host;
    if (!host) return true;
    bool allow = true;
    using TUnDock = std::function<void(TObject*, TObject*, TObject*, bool&)>;
    if (const TUnDock* h = host->EventHandler<TUnDock>("ONUNDOCK"))
        (*h)(host, &c, newTarget, allow);
    if (allow) {
        TDockState& hs = State(*host);
        // The custom undock runs first, then the manager removes the client, then the client
        // leaves the site's list.
        if (auto* custom = dynamic_cast<ICustomDockSite*>(host)) custom->CustomUnDock(c);
        if (hs.Manager) hs.Manager->RemoveControl(c);
        std::erase(hs.Clients, &c);
        s.Host = nullptr;
        s.Orientation = 0;
    }
    if (auto* events = dynamic_cast<IDockSiteEvents*>(host)) events->AfterUnDock(c);
    DockSiteResized(*host);
    return allow;
}

}  // namespace

void SetDefaultDockTreeClass(TDockTreeFactory factory) {
    Factory() = std::move(factory);
}

bool IsDockSite(TWinControl& site) {
    return BoolProp(site, "DockSite");
}
bool UsesDockManager(TWinControl& site) {
    return BoolProp(site, "UseDockManager");
}

// The manager is made lazily, only when a factory is installed and both properties are true. If
// not, the result is nullptr and the next call tries again. Once made, the manager is kept.
IDockManager* DockManagerOf(TWinControl& site) {
    TDockState& s = State(site);
    if (!s.Manager && Factory() && IsDockSite(site) && UsesDockManager(site))
        s.Manager = Factory()(site);
    return s.Manager.get();
}

TWinControl* HostDockSite(const TControl& c) {
    const TDockState* s = FindState(c);
    return s ? s->Host : nullptr;
}

std::vector<TControl*> DockClients(const TWinControl& site) {
    const TDockState* s = FindState(site);
    return s ? s->Clients : std::vector<TControl*>{};
}

int UndockWidth(const TControl& c) {
    const TDockState* s = FindState(c);
    // For example, a control never docked from floating has UndockWidth -1 (or no entry at all),
    // so its current Width is returned.
    return s && s->UndockWidth >= 0 ? s->UndockWidth : c.Width();
}
int UndockHeight(const TControl& c) {
    const TDockState* s = FindState(c);
    return s && s->UndockHeight >= 0 ? s->UndockHeight : c.Height();
}
int DockOrientation(const TControl& c) {
    const TDockState* s = FindState(c);
    return s ? s->Orientation : 0;
}
void SetDockOrientation(TControl& c, int orientation) {
    State(c).Orientation = orientation;
}

// Unlike ManualDock, this records no undock size, leaves Align alone and calls no manager, handler
// or site events.
void AttachDockClient(TWinControl& site, TControl& client) {
    TDockState& s = State(client);
    if (s.Host == &site) return;
    client.CheckNewParent(&site);  // refused before anything changes
    // If OnUnDock refuses, the client stays with its previous host.
    if (s.Host && !Undock(client, &site)) return;
    s.Host = &site;
    TDockState& hs = State(site);
    hs.Clients.push_back(&client);
    if (client.Parent() != &site) client.SetParent(&site);
}

void ManualDock(TControl& c, TWinControl* target, TControl* dropControl, TAlign side) {
    TDockState& s = State(c);
    if (!target) {
        // No site: the control floats where it is, at its undocked size.
        ManualFloat(c, {c.Left(), c.Top(), c.Left() + UndockWidth(c), c.Top() + UndockHeight(c)});
        return;
    }
    // Docking into the current host does nothing, so a different side or drop control is ignored.
    if (s.Host == target) return;
    c.CheckNewParent(target);  // refused before anything changes
    // The size the control had floating is what it takes back when undocked.
    if (!s.Host) {
        // Sizes are recorded only when the control leaves the floating state. Moving it from one
        // site to another keeps the size it had while floating.
        s.UndockWidth = c.Width();
        s.UndockHeight = c.Height();
    }
    if (!Undock(c, target)) return;
    if (auto* custom = dynamic_cast<ICustomDockSite*>(target)) {
        // Undock has already run at this point, so a refusal leaves the control without a host.
        if (!custom->CustomDockDrop(c, side)) return;
        s.Host = target;
        State(*target).Clients.push_back(&c);
    } else {
        // The manager is made before the control joins, or it would count it as docked.
        IDockManager* m = DockManagerOf(*target);
        s.Host = target;
        State(*target).Clients.push_back(&c);
        c.SetParent(target);
        if (m) {
            // With a manager, Align is cleared and the manager places the control. Without one,
            // the side becomes the control's Align; for example, alLeft lines it up along the
            // site's left edge.
            c.SetAlign(alNone);
            m->InsertControl(c, side, dropControl);
        } else {
            c.SetAlign(side);
        }
    }
    using TDockDrop = std::function<void(TObject*, TObject*, int, int)>;
    if (const TDockDrop* h = target->EventHandler<TDockDrop>("ONDOCKDROP"))
        (*h)(target, &c, c.Left(), c.Top());
    if (auto* events = dynamic_cast<IDockSiteEvents*>(target)) events->AfterDockDrop(c);
    DockSiteResized(*target);
}

void ManualFloat(TControl& c, const TRect& r) {
    // When OnUnDock refuses, the control stays docked and keeps its bounds.
    if (!Undock(c, nullptr)) return;
    TDockState& s = State(c);
    s.Orientation = 0;
    if (c.Parent()) c.SetParent(nullptr);
    c.SetAlign(alNone);
    // Right and Bottom are exclusive. For example, {10, 20, 110, 70} gives a control at 10,20 that
    // is 100 wide and 50 high.
    c.SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void DockSiteResized(TWinControl& site) {
    const TDockState* s = FindState(site);
    // Uses FindState, so this never creates a manager. Only a site whose manager already exists
    // lays out again.
    if (s && s->Manager) s->Manager->ResetBounds(false);
}

void DockClientVisibilityChanged(TControl& c) {
    const TDockState* s = FindState(c);
    if (!s || !s->Host) return;
    // Unlike DockSiteResized, this may create the host's manager through DockManagerOf.
    if (IDockManager* m = DockManagerOf(*s->Host)) m->VisibilityChanged(c, c.Visible());
}

TRect DockDropRect(TWinControl& site, TControl& client, TControl* dropControl, TAlign side) {
    if (IDockManager* m = DockManagerOf(site))
        return m->PositionDockRect(client, dropControl, side);
    // A site without a manager (a page control) offers its whole window.
    return {0, 0, site.Width(), site.Height()};
}

}  // namespace vcl
