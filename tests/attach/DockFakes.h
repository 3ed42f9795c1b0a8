// A dock site and docked controls for the dock tree's tests and fuzzer: plain objects with
// bounds, names and visibility.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "g3DockTree.h"

namespace attachtest {

struct TFakeClient : e3::IDockClient {
    std::string Name;
    bool Visible = true;
    e3::TDockRect Bounds{0, 0, 200, 150};
    e3::TDockOrientation Orientation = e3::TDockOrientation::doNoOrient;
    int Width = 0;  // DockWidth
    bool Form = true;
    // DockFloat, DockCloseOrHide and DockFocus only bump these counters, which lets a test count
    // how often the tree asked for each action.
    int Floated = 0, Closed = 0, Focused = 0;
    explicit TFakeClient(std::string name, int dockWidth = 0)
        : Name(std::move(name)), Width(dockWidth) {}
    std::string DockName() const override { return Name; }
    std::string DockCaption() const override { return "Caption of " + Name; }
    bool DockVisible() const override { return Visible; }
    e3::TDockRect DockBounds() const override { return Bounds; }
    void SetDockBounds(const e3::TDockRect& r) override { Bounds = r; }
    e3::TDockOrientation DockOrientation() const override { return Orientation; }
    void SetDockOrientation(e3::TDockOrientation o) override { Orientation = o; }
    // These sizes are fixed and do not follow Bounds.
    int UndockWidth() const override { return 200; }
    int UndockHeight() const override { return 150; }
    int DockWidth() const override { return Width; }
    bool IsDockForm() const override { return Form; }
    void DockFocus() override { ++Focused; }
    void DockCloseOrHide() override { ++Closed; }
    void DockFloat() override { ++Floated; }
};

struct TFakeSite : e3::IDockSiteHost {
    // The 500 by 300 rectangle that AdjustedClientRect returns; the expected bounds in the tests
    // are worked out from it.
    e3::TDockRect Client{0, 0, 500, 300};
    int Align = e3::dsNone;
    std::vector<TFakeClient*> Clients;               // docked here, in dock order
    std::vector<std::unique_ptr<TFakeClient>> Pool;  // every control that exists
    // Pool owns each control through a unique_ptr, so the returned reference stays valid when the
    // vector grows.
    TFakeClient& Make(const std::string& name, int dockWidth = 0) {
        Pool.push_back(std::make_unique<TFakeClient>(name, dockWidth));
        return *Pool.back();
    }
    e3::TDockRect AdjustedClientRect() const override { return Client; }
    int SiteAlign() const override { return Align; }
    std::vector<e3::IDockClient*> DockClients() const override {
        return {Clients.begin(), Clients.end()};
    }
    // Searches Pool rather than Clients, so a control that exists but is not docked here can still
    // be found by name. It returns the first control with that name, or null.
    e3::IDockClient* ReloadDockedControl(const std::string& name) override {
        for (auto& c : Pool)
            if (c->Name == name) return c.get();
        return nullptr;
    }
    // A second attach of the same control only updates its visibility, so Clients never holds
    // duplicates.
    void AttachDockClient(e3::IDockClient& c, bool visible) override {
        auto* f = static_cast<TFakeClient*>(&c);
        f->Visible = visible;
        for (auto* x : Clients)
            if (x == f) return;
        Clients.push_back(f);
    }
    // Walks Clients from the last docked control back, so where visible controls overlap the later
    // one wins. Hidden controls are skipped, and docked stays null on a miss.
    bool ControlAtPos(int x, int y, e3::IDockClient*& docked) const override {
        docked = nullptr;
        for (auto it = Clients.rbegin(); it != Clients.rend(); ++it)
            if ((*it)->Visible && (*it)->Bounds.Contains(x, y)) {
                docked = *it;
                return true;
            }
        return false;
    }
    // Docks as the class library does: the control joins the site, then the tree places it.
    void Dock(e3::Tg3CustomDockTree& tree, TFakeClient& c, int side, TFakeClient* drop = nullptr) {
        // The control's current visibility is passed along, so docking never shows or hides it.
        AttachDockClient(c, c.Visible);
        tree.InsertControl(c, side, drop);
    }
};

}  // namespace attachtest
