// The dock tree: lays out the controls docked into a dock site as a tree of zones split top to
// bottom or left to right, with a grabber bar above each control, splitters between zones, a
// hit test, the drop rectangle and the layout stream. The tree is a pure structure: it reaches
// the site and its docked controls only through the two small interfaces below.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace e3 {

struct TDockRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TDockRect&) const = default;
};

enum class TDockOrientation : uint8_t { doNoOrient = 0, doHorizontal = 1, doVertical = 2 };

// The class library's alignment values, used as dock sides.
enum TDockSide {
    dsNone = 0,
    dsTop = 1,
    dsBottom = 2,
    dsLeft = 3,
    dsRight = 4,
    dsClient = 5,
    dsCustom = 6
};

// Hit-test codes.
enum THitCode { htNowhere = 0, htClient = 1, htCaption = 2, htBorder = 18, htClose = 20 };

class EDockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A control docked into a site, as the tree sees it.
class IDockClient {
public:
    virtual ~IDockClient() = default;
    virtual std::string DockName() const = 0;
    virtual std::string DockCaption() const { return {}; }
    virtual bool DockVisible() const = 0;
    // Bounds in the site's client coordinates.
    virtual TDockRect DockBounds() const = 0;
    virtual void SetDockBounds(const TDockRect& r) = 0;
    virtual TDockOrientation DockOrientation() const = 0;
    virtual void SetDockOrientation(TDockOrientation o) = 0;
    virtual int UndockWidth() const = 0;
    virtual int UndockHeight() const = 0;
    // A client form's DockWidth (0 for every other control).
    virtual int DockWidth() const { return 0; }
    virtual bool IsDockForm() const { return false; }
    // Actions the tree's mouse handling asks for.
    virtual void DockFocus() {}
    virtual bool DockDragsAutomatically() const { return false; }
    virtual void DockBeginDrag() {}
    virtual void DockCloseOrHide() {}
    virtual void DockFloat() {}
};

// The dock site, as the tree sees it.
class IDockSiteHost {
public:
    virtual ~IDockSiteHost() = default;
    // The client rectangle as the site adjusts it for its docked controls.
    virtual TDockRect AdjustedClientRect() const = 0;
    // The site's alignment (a TDockSide value).
    virtual int SiteAlign() const = 0;
    virtual bool SiteAutoSize() const { return false; }
    virtual bool SiteLoading() const { return false; }
    virtual std::vector<IDockClient*> DockClients() const = 0;
    // The control of that name that may be docked here again, or nullptr.
    virtual IDockClient* ReloadDockedControl(const std::string& name) = 0;
    // Makes the control one of the site's dock clients without laying it out (loading).
    virtual void AttachDockClient(IDockClient& client, bool visible) = 0;
    // The topmost visible control of the site at the point; `docked` is set when it is a
    // control docked here. False when no control is there.
    virtual bool ControlAtPos(int x, int y, IDockClient*& docked) const = 0;
    virtual void InvalidateSite() {}
};

class Tg3CustomDockTree;

class Tg3DockZone {
public:
    explicit Tg3DockZone(Tg3CustomDockTree& tree) : Tree(&tree) {}
    IDockClient* ChildControl = nullptr;
    Tg3DockZone* FirstChild = nullptr;
    Tg3DockZone* NextSibling = nullptr;
    TDockOrientation Orientation = TDockOrientation::doNoOrient;
    Tg3DockZone* Parent = nullptr;
    Tg3DockZone* PrevSibling = nullptr;
    Tg3CustomDockTree* Tree;
    int Limit = 0;    // the stored far edge
    int OldSize = 0;  // the size remembered while the control is hidden

    bool Visible() const;
    // The far edge read as a value: a hidden zone with an orientation takes no room.
    int ZoneLimit() const;
    int LimitBegin() const;
    int LimitSize() const { return ZoneLimit() - LimitBegin(); }
    int Top() const { return TopLeft(TDockOrientation::doHorizontal); }
    int Left() const { return TopLeft(TDockOrientation::doVertical); }
    int Height() const { return HeightWidth(TDockOrientation::doHorizontal); }
    int Width() const { return HeightWidth(TDockOrientation::doVertical); }
    int ChildCount() const;
    int VisibleChildCount() const;
    Tg3DockZone* NextVisible() const;
    Tg3DockZone* PrevVisible() const;
    Tg3DockZone* FirstVisibleChild() const;

private:
    int TopLeft(TDockOrientation o) const;
    int HeightWidth(TDockOrientation o) const;
};

class Tg3CustomDockTree {
public:
    static constexpr int kVersion = 0x40000;
    explicit Tg3CustomDockTree(IDockSiteHost& site, bool grabbersAlwaysOnTop = false);
    virtual ~Tg3CustomDockTree();
    Tg3CustomDockTree(const Tg3CustomDockTree&) = delete;
    Tg3CustomDockTree& operator=(const Tg3CustomDockTree&) = delete;

    // The operations of the dock-manager contract.
    virtual void AdjustDockRect(IDockClient& client, TDockRect& r) const;
    virtual void InsertControl(IDockClient& client, int side, IDockClient* dropControl);
    void RemoveControl(IDockClient& client);
    void ResetBounds(bool force);
    // The docked control under the point (site client coordinates) and its hit code.
    IDockClient* HitTest(int x, int y, int& code) const;
    // Where a control dragged over the site would go, in site client coordinates.
    virtual TDockRect PositionDockRect(IDockClient* client, IDockClient* dropControl,
                                       int side) const;
    std::string SaveToStream() const;
    void LoadFromStream(std::string_view bytes);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // The site's messages.
    // Cursor over the point: 0 none, 1 the split cursor for zones stacked top to bottom,
    // 2 for zones side by side.
    int CursorAt(int x, int y) const;
    virtual bool MouseDown(int x, int y, bool doubleClickQueued = false);
    void MouseMove(int x, int y);
    bool MouseUp(int x, int y);
    bool DblClick(int x, int y);
    // The hint of the point: false when the tree gives none; an empty text over a splitter.
    bool HintAt(int x, int y, std::string& text, TDockRect& area) const;
    // A docked control was shown or hidden (or shown for the first time).
    void VisibilityChanged(IDockClient& client, bool visible);

    // Painting: the frame rectangle of each visible docked control.
    std::vector<std::pair<IDockClient*, TDockRect>> FrameRects() const;

    // Facts for the site and the tests.
    Tg3DockZone* TopZone() const { return FTopZone; }
    Tg3DockZone* FindControlZone(const IDockClient* c) const;
    int TopXYLimit() const { return FTopXYLimit; }
    int BorderWidth() const { return FBorderWidth; }
    int GrabberSize() const { return FGrabberSize; }
    bool GrabbersOnTop() const { return FGrabbersOnTop; }
    int UpdateCount() const { return FUpdateCount; }
    bool Sizing() const { return FSizingZone != nullptr; }
    int SizingPos() const { return FSizePos; }
    Tg3DockZone* SizingZone() const { return FSizingZone; }
    // The moving splitter bar while a splitter is dragged (empty otherwise).
    TDockRect SizingBar() const;
    IDockSiteHost& Site() const { return FSite; }
    // Zone positioning, as the tree lays its controls out.
    void UpdateZone(Tg3DockZone* zone);
    void ResetChildren(Tg3DockZone* zone);

protected:
    Tg3DockZone* InternalHitTest(int x, int y, int& code) const;
    void InsertSibling(Tg3DockZone* zone, Tg3DockZone* sibling, bool last);
    void InsertNewParent(Tg3DockZone* zone, Tg3DockZone* sibling, TDockOrientation o, bool last);
    void RemoveZone(Tg3DockZone* zone);
    void UpdateAll(Tg3DockZone* from = nullptr);
    void SetNewBounds(Tg3DockZone* from);
    int NextLimit(const Tg3DockZone* zone) const;
    void ShowZone(Tg3DockZone* zone);
    void HideZone(Tg3DockZone* zone);
    void FreeZones(Tg3DockZone* zone);
    // Every zone from `from` on: itself, its next siblings and all their descendants.
    template <class F>
    void ForEachAt(Tg3DockZone* from, F fn) const;

    int FBorderWidth = 4;
    int FGrabberSize = 18;
    bool FGrabbersOnTop = true;
    IDockSiteHost& FSite;
    TDockRect FOldRect;
    Tg3DockZone* FReplacementZone = nullptr;
    Tg3DockZone* FSizingZone = nullptr;
    int FSizePos = 0;
    Tg3DockZone* FTopZone = nullptr;
    int FTopXYLimit = 0;
    int FUpdateCount = 0;
};

// The tree the program uses: grabbers always on top, docked forms drawn with a caption bar and
// restore and close buttons, controls docked side by side only.
class Tg3DockTree : public Tg3CustomDockTree {
public:
    explicit Tg3DockTree(IDockSiteHost& site) : Tg3CustomDockTree(site, true) {}
    void AdjustDockRect(IDockClient& client, TDockRect& r) const override;
    void InsertControl(IDockClient& client, int side, IDockClient* dropControl) override;
    TDockRect PositionDockRect(IDockClient* client, IDockClient* dropControl,
                               int side) const override;
    bool MouseDown(int x, int y, bool doubleClickQueued = false) override;
};

// What a dock frame shows: the close (and, for docked forms, restore) button and the grip
// lines of a grabber, in site client coordinates.
struct TDockFrameLayout {
    bool FormCaption = false;  // a caption bar with the form's caption
    TDockRect Close;
    TDockRect Restore;  // empty unless FormCaption
    int CaptionX = 0, CaptionY = 0;
    std::vector<TDockRect> GripLines;
};
TDockFrameLayout DockFrameLayout(const TDockRect& frame, bool grabbersOnTop, bool form);

// One band of a gradient fill: its rectangle and colour (0xBBGGRR).
struct TGradientBand {
    TDockRect Rect;
    uint32_t Color;
};
// Bands of a gradient from `start` to `end` colour, left to right (`vertical` false) or top to
// bottom; `reverse` swaps the colours.
std::vector<TGradientBand> GradientBands(const TDockRect& r, uint32_t start, uint32_t end,
                                         bool vertical, bool reverse, int bands);

}  // namespace e3
