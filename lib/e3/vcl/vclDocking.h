// The class library's docking: dock sites with an optional dock manager, docked clients with
// their undock sizes and dock orientation, ManualDock and ManualFloat, and the drop rectangle
// of a site. The state lives beside the controls; a site's dock manager is made by the default
// dock-tree class the program installs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vclControls.h"

namespace vcl {

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

// The dock-manager contract: the operations through which the class library asks a site's
// dock manager to lay its docked controls out.
class IDockManager {
public:
    virtual ~IDockManager() = default;
    virtual void InsertControl(TControl& client, TAlign side, TControl* dropControl) = 0;
    virtual void RemoveControl(TControl& client) = 0;
    virtual void ResetBounds(bool force) = 0;
    // A docked control was shown or hidden.
    virtual void VisibilityChanged(TControl& client, bool visible) = 0;
    // Where a dragged control would go, in the site's client coordinates.
    virtual TRect PositionDockRect(TControl& client, TControl* dropControl, TAlign side) = 0;
    virtual std::string SaveToStream() = 0;
    virtual void LoadFromStream(std::string_view bytes) = 0;
    // The site's peer was painted or received a mouse event; true when the manager used it.
    virtual void PaintSite() {}
};

using TDockTreeFactory = std::function<std::unique_ptr<IDockManager>(TWinControl& site)>;
// The dock-tree class made for every site whose DockSite and UseDockManager are true.
void SetDefaultDockTreeClass(TDockTreeFactory factory);

// A site that takes docked clients in a way of its own (a page control gives each a sheet).
class ICustomDockSite {
public:
    virtual ~ICustomDockSite() = default;
    // Docks the client; false refuses it.
    virtual bool CustomDockDrop(TControl& client, TAlign side) = 0;
    virtual void CustomUnDock(TControl& client) = 0;
};

// What a site does after the class library's dock drop and undock (the panel's height rule).
class IDockSiteEvents {
public:
    virtual ~IDockSiteEvents() = default;
    virtual void AfterDockDrop(TControl& client) = 0;
    virtual void AfterUnDock(TControl& client) = 0;
};

// DockSite and UseDockManager, read through the published properties of the site.
bool IsDockSite(TWinControl& site);
bool UsesDockManager(TWinControl& site);
// The site's dock manager, made on first use (nullptr when the site has none).
IDockManager* DockManagerOf(TWinControl& site);
TWinControl* HostDockSite(const TControl& c);
std::vector<TControl*> DockClients(const TWinControl& site);
int UndockWidth(const TControl& c);
int UndockHeight(const TControl& c);
// 0 none, 1 horizontal, 2 vertical.
int DockOrientation(const TControl& c);
void SetDockOrientation(TControl& c, int orientation);

// Docks the control into the target (none: floats it) on a side, beside the drop control.
void ManualDock(TControl& c, TWinControl* target, TControl* dropControl, TAlign side);
// Undocks the control into its own window with that screen rectangle.
void ManualFloat(TControl& c, const TRect& r);
// A dock site changed its size: its manager lays the docked controls out again.
void DockSiteResized(TWinControl& site);
// Called when a control's visibility changed: a docked control tells its site's manager.
void DockClientVisibilityChanged(TControl& c);
// The rectangle a site shows while a control is dragged over it (site client coordinates).
TRect DockDropRect(TWinControl& site, TControl& client, TControl* dropControl, TAlign side);
// Makes the control a dock client of the site without laying it out (layouts being loaded).
void AttachDockClient(TWinControl& site, TControl& client);

// ---- dragging a docked control (by its caption bar or its tab) ----------------------------

// Where a dragged control would go with the mouse at a screen point: the dock site under the
// point (none: the control floats), the docked control there and the side nearest to the point,
// and the rectangle shown (screen coordinates). `Unchanged` when the point is over the control
// itself.
struct TDockTarget {
    TWinControl* Site = nullptr;
    TControl* DropControl = nullptr;
    TAlign Side = alNone;
    TRect ScreenRect;
    bool Unchanged = false;
};
TDockTarget FindDockTarget(TControl& dragged, int screenX, int screenY);
// Starts dragging a docked control from a mouse press at a screen point: once the mouse has
// moved by the drag threshold the drop rectangle follows it; releasing the button docks the
// control where the rectangle shows or floats it there; Escape cancels. A release before the
// threshold is an ordinary click.
void BeginDockDrag(TControl& c, int screenX, int screenY);
// The control being dragged once the threshold is passed, else nullptr.
TControl* DockDragControl();
// The rectangle shown while dragging (screen coordinates), empty when none.
TRect DockDragRect();
void CancelDockDrag();

}  // namespace vcl
