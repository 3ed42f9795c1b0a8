// The dock tree's zones, layout, mouse handling and layout stream.
#include "g3DockTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace e3 {

using O = TDockOrientation;

namespace {

// LoadFromStream counts each record that reads in full against this limit, including records it
// later drops for a missing or repeated control, and the record that would be number 4097 ends the
// load with the tree built so far.
constexpr int kMaxLoadedZones = 4096;  // layouts are a handful of zones; streams are outside input
// A record whose level is above 64 ends the load; a level more than one deeper than the previous
// record is cut to one deeper, so nesting never exceeds the levels the records claim.
constexpr int kMaxLoadedDepth = 64;
// Limits are pixel positions; a stream's values are kept within this range so that the layout
// arithmetic cannot overflow.
constexpr int kMaxCoordinate = 1 << 20;
// Takes 64-bit input so that sums such as a start plus a dock width can be formed before
// narrowing; e.g. 3,000,000 becomes 1,048,576 and -5,000,000 becomes -1,048,576.
int ClampCoordinate(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, -kMaxCoordinate, kMaxCoordinate));
}

// Top and bottom drops stack zones across horizontal borders, left and right drops across vertical
// ones. InsertControl compares the result with the target's parent orientation to choose between
// adding a sibling and wrapping the target in a new parent. Every other side gives doNoOrient.
TDockOrientation SideOrientation(int side) {
    switch (side) {
        case dsTop:
        case dsBottom:
            return O::doHorizontal;
        case dsLeft:
        case dsRight:
            return O::doVertical;
        default:
            return O::doNoOrient;
    }
}
// Bottom and right put the new zone after the target (or after the last top-level child); top and
// left put it before.
bool SideMakesLast(int side) {
    return side == dsBottom || side == dsRight;
}
// The half of a rectangle on a dock side; the whole rectangle for any other side.
TDockRect HalfOnSide(TDockRect r, int side) {
    // Width()/2 and Height()/2 truncate: a rectangle from 0 to 101 splits at 50, so the right half
    // is 51 wide and the left 50.
    switch (side) {
        case dsLeft:
            r.Right = r.Left + r.Width() / 2;
            break;
        case dsRight:
            r.Left = r.Left + r.Width() / 2;
            break;
        case dsTop:
            r.Bottom = r.Top + r.Height() / 2;
            break;
        case dsBottom:
            r.Top = r.Top + r.Height() / 2;
            break;
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------- zones

bool Tg3DockZone::Visible() const {
    // A leaf follows its control's DockVisible; a split zone is visible while any child is,
    // checked through FirstVisibleChild, so hiding the last visible control of a branch also hides
    // each ancestor that has no other visible child.
    if (ChildControl) return ChildControl->DockVisible();
    return FirstVisibleChild() != nullptr;
}

// Once the parent (or, for a zone without a parent, the zone itself) has an orientation, a hidden
// zone reports its start as its limit: it takes no space, and the next sibling, whose start is
// this value, begins where the hidden zone would have begun. Without an orientation the stored
// Limit is returned as is.
int Tg3DockZone::ZoneLimit() const {
    bool orientationSet =
        Parent ? Parent->Orientation != O::doNoOrient : Orientation != O::doNoOrient;
    if (orientationSet && !Visible()) return LimitBegin();
    return Limit;
}

// The start on the axis the parent splits: the top edge under a horizontal parent, the left edge
// under a vertical one, and 0 when that orientation is doNoOrient.
int Tg3DockZone::LimitBegin() const {
    const Tg3DockZone* check = Parent ? Parent : this;
    if (check->Orientation == O::doHorizontal) return Top();
    if (check->Orientation == O::doVertical) return Left();
    return 0;
}

// Walks up from this zone until a level has a previous sibling under a parent split along o; that
// sibling's effective limit is where this zone starts. E.g. the second child of a vertical parent
// starts at the first child's ZoneLimit. If no level qualifies below the top zone, the site's
// adjusted client edge is the start.
int Tg3DockZone::TopLeft(TDockOrientation o) const {
    for (const Tg3DockZone* z = this; z && z != Tree->TopZone() && z->Parent; z = z->Parent)
        if (z->PrevSibling && z->Parent->Orientation == o) return z->PrevSibling->ZoneLimit();
    TDockRect r = Tree->Site().AdjustedClientRect();
    return o == O::doHorizontal ? r.Top : r.Left;
}

// The top zone, or a control that is the only visible child directly under it, spans the site's
// adjusted client rectangle.
int Tg3DockZone::HeightWidth(TDockOrientation o) const {
    const Tg3DockZone* top = Tree->TopZone();
    if (this == top || (Parent == top && ChildControl && top->VisibleChildCount() == 1)) {
        TDockRect r = Tree->Site().AdjustedClientRect();
        return o == O::doHorizontal ? r.Height() : r.Width();
    }
    // Otherwise the extent comes from the first level whose parent splits along o, as limit minus
    // start; a hidden zone thus measures zero.
    for (const Tg3DockZone* z = this; z && z != top && z->Parent; z = z->Parent)
        if (z->Parent->Orientation == o) return z->ZoneLimit() - z->LimitBegin();
    // With no such level the top zone's extents apply: FTopXYLimit is the extent along the top
    // zone's split axis and the top zone's Limit the extent across it, as ResetBounds sets them (a
    // horizontal top gets Limit = client width, FTopXYLimit = client height).
    return top->Orientation == o ? Tree->TopXYLimit() : top->ZoneLimit();
}

// Counts every child, hidden ones included; RemoveZone chooses how to collapse the tree from this
// count.
int Tg3DockZone::ChildCount() const {
    int n = 0;
    for (auto* c = FirstChild; c; c = c->NextSibling) ++n;
    return n;
}

// Adds the bool returned by Visible, so each visible child counts once.
int Tg3DockZone::VisibleChildCount() const {
    int n = 0;
    for (auto* c = FirstChild; c; c = c->NextSibling) n += c->Visible();
    return n;
}

// These scans skip hidden siblings; each call is linear in the siblings it passes, and Visible may
// itself walk down into a split zone's children.
Tg3DockZone* Tg3DockZone::NextVisible() const {
    for (auto* z = NextSibling; z; z = z->NextSibling)
        if (z->Visible()) return z;
    return nullptr;
}

Tg3DockZone* Tg3DockZone::PrevVisible() const {
    for (auto* z = PrevSibling; z; z = z->PrevSibling)
        if (z->Visible()) return z;
    return nullptr;
}

Tg3DockZone* Tg3DockZone::FirstVisibleChild() const {
    for (auto* z = FirstChild; z; z = z->NextSibling)
        if (z->Visible()) return z;
    return nullptr;
}

// ---------------------------------------------------------------- the tree

template <class F>
void Tg3CustomDockTree::ForEachAt(Tg3DockZone* from, F fn) const {
    // An explicit stack keeps call depth fixed however deep or long the tree. From `from` it
    // visits `from`'s later siblings and all their descendants too, not only its subtree, and a
    // sibling is popped before the children of the zone that pushed it;
    // UpdateAll(parent->FirstChild) relies on this to cover a whole sibling list.
    std::vector<Tg3DockZone*> stack;
    if (from) stack.push_back(from);
    while (!stack.empty()) {
        Tg3DockZone* z = stack.back();
        stack.pop_back();
        fn(z);
        if (z->FirstChild) stack.push_back(z->FirstChild);
        if (z->NextSibling) stack.push_back(z->NextSibling);
    }
}

Tg3CustomDockTree::Tg3CustomDockTree(IDockSiteHost& site, bool grabbersAlwaysOnTop) : FSite(site) {
    // Grabbers sit on top when asked, or for any site alignment other than top or bottom.
    FGrabbersOnTop =
        grabbersAlwaysOnTop || (site.SiteAlign() != dsTop && site.SiteAlign() != dsBottom);
    // The top zone lasts as long as the tree, except when RemoveZone or InsertNewParent swaps in
    // another zone as top; it holds no control, only the first split's orientation.
    FTopZone = new Tg3DockZone(*this);
    // While the update count is raised UpdateZone returns at once, so each initial control is
    // placed only once, at the EndUpdate below.
    BeginUpdate();
    // A constructor that throws runs no destructor, so the count is lowered and the zones built so
    // far are freed here before the exception continues.
    try {
        for (IDockClient* c : site.DockClients())
            if (c) InsertControl(*c, dsLeft, nullptr);
        // Spreads the initial controls over the top zone's extent; this does nothing while the top
        // zone has no orientation.
        ResetChildren(FTopZone);
    } catch (...) {
        EndUpdate();
        FreeZones(FTopZone);
        throw;
    }
    EndUpdate();
}

Tg3CustomDockTree::~Tg3CustomDockTree() {
    FreeZones(FTopZone);
}

// Collects the subtree first and deletes afterwards, so no zone's links are read after it is
// freed; a null zone is ignored.
void Tg3CustomDockTree::FreeZones(Tg3DockZone* zone) {
    if (!zone) return;
    // The zone and its descendants; its siblings are not touched.
    std::vector<Tg3DockZone*> stack{zone};
    std::vector<Tg3DockZone*> all;
    while (!stack.empty()) {
        Tg3DockZone* z = stack.back();
        stack.pop_back();
        all.push_back(z);
        for (auto* c = z->FirstChild; c; c = c->NextSibling) stack.push_back(c);
    }
    for (auto* z : all) {
        // FReplacementZone and FSizingZone are cleared when they point into the freed subtree, so
        // neither field is left pointing at a deleted zone.
        if (z == FReplacementZone) FReplacementZone = nullptr;
        if (z == FSizingZone) FSizingZone = nullptr;
        delete z;
    }
}

// Extra calls are clamped at zero, and every call that leaves the count at zero lays out all zones
// and repaints the site, so an unbalanced EndUpdate still triggers a full layout.
void Tg3CustomDockTree::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0) {
        UpdateAll();
        FSite.InvalidateSite();
    }
}

void Tg3CustomDockTree::AdjustDockRect(IDockClient&, TDockRect& r) const {
    // The grabber strip is taken from the top for sites not aligned top or bottom and from the
    // left for the rest; this matches FGrabbersOnTop only when grabbersAlwaysOnTop was false.
    int align = FSite.SiteAlign();
    if (align != dsTop && align != dsBottom)
        r.Top += FGrabberSize;
    else
        r.Left += FGrabberSize;
}

Tg3DockZone* Tg3CustomDockTree::FindControlZone(const IDockClient* c) const {
    // Null gives null. The walk visits every zone without stopping early; the first match in visit
    // order is kept.
    if (!c) return nullptr;
    Tg3DockZone* found = nullptr;
    ForEachAt(FTopZone, [&](Tg3DockZone* z) {
        if (!found && z->ChildControl == c) found = z;
    });
    return found;
}

void Tg3CustomDockTree::UpdateZone(Tg3DockZone* z) {
    // Returns during an update and for zones without a control or parent or with a hidden control;
    // otherwise the zone's geometry becomes the control's bounds.
    if (!z || !z->ChildControl || !z->Parent || FUpdateCount > 0 || !z->ChildControl->DockVisible())
        return;
    IDockClient& c = *z->ChildControl;
    c.SetDockOrientation(z->Parent->Orientation);
    int w = z->Width(), h = z->Height();
    // A border is taken from the extent across the parent's split when the parent or any ancestor
    // above it has a later visible sibling.
    bool parentNotLast = false;
    for (auto* p = z->Parent; p; p = p->Parent)
        if (p->NextVisible()) {
            parentNotLast = true;
            break;
        }
    if (parentNotLast) (z->Parent->Orientation == O::doHorizontal ? w : h) -= FBorderWidth;
    // The extent along the split loses a border when a visible sibling follows, or when a nested
    // zone ends before the far edge of the whole layout on that axis (FTopXYLimit when its parent
    // splits like the top zone, the top zone's limit otherwise); a zone reaching the far edge
    // keeps its full size.
    bool shortened =
        z->NextVisible() ||
        (z->Parent != FTopZone &&
         ((z->Parent->Orientation == FTopZone->Orientation && z->ZoneLimit() < FTopXYLimit) ||
          (z->Parent->Orientation != FTopZone->Orientation &&
           z->ZoneLimit() < FTopZone->ZoneLimit())));
    if (shortened) (z->Parent->Orientation == O::doHorizontal ? h : w) -= FBorderWidth;
    int left = z->Left(), top = z->Top();
    // The rectangle is built from the zone's left and top plus the reduced sizes, and the grabber
    // strip is then removed by AdjustDockRect.
    TDockRect r{left, top, left + w, top + h};
    AdjustDockRect(c, r);
    c.SetDockBounds(r);
}

void Tg3CustomDockTree::UpdateAll(Tg3DockZone* from) {
    // Null means the whole tree; otherwise `from`, its later siblings and all their subtrees, as
    // ForEachAt walks them.
    ForEachAt(from ? from : FTopZone, [this](Tg3DockZone* z) { UpdateZone(z); });
}

void Tg3CustomDockTree::ResetChildren(Tg3DockZone* zone) {
    // Zones without an orientation have no axis to split and are left alone.
    if (!zone || zone->Orientation == O::doNoOrient) return;
    // Controls with a positive DockWidth get that many pixels, the other visible children share
    // what remains equally, and a visible child that is last in the sibling list runs to the
    // zone's end. E.g. begin 0, size 300, children with dock widths 100, 0 and 0: fixed 100,
    // shared 2, share 100, so the limits become 100, 200 and 300.
    std::vector<Tg3DockZone*> visible;
    for (auto* c = zone->FirstChild; c; c = c->NextSibling)
        if (c->Visible()) visible.push_back(c);
    // With no visible child there is nothing to place.
    if (visible.empty()) return;
    const bool horizontal = zone->Orientation == O::doHorizontal;
    const int size = horizontal ? zone->Height() : zone->Width();
    const int begin = horizontal ? zone->Top() : zone->Left();
    auto dockWidth = [](Tg3DockZone* c) {
        int dw = c->ChildControl ? c->ChildControl->DockWidth() : 0;
        return std::min(dw, kMaxCoordinate);
    };
    // 64-bit sums, since many dock widths, each up to kMaxCoordinate, could exceed int.
    int64_t fixed = 0, shared = 0;
    for (auto* c : visible) {
        int dw = dockWidth(c);
        dw > 0 ? fixed += dw : ++shared;
    }
    // Room short of the fixed widths gives a share of zero; e.g. size 150 with fixed widths of 200
    // gives 0, so unsized children get no space.
    int share = shared > 0 ? static_cast<int>(std::max<int64_t>(0, (size - fixed) / shared)) : 0;
    for (auto* c : visible) {
        int dw = dockWidth(c);
        // LimitBegin reads the previous sibling's limit written just before, which is why the loop
        // must run front to back.
        c->Limit = ClampCoordinate(c->NextSibling ? int64_t(c->LimitBegin()) + (dw > 0 ? dw : share)
                                                  : int64_t(begin) + size);
        // Each child is placed at once, and its own children are re-laid from their stored limits
        // without being re-spread.
        UpdateZone(c);
        if (c->FirstChild) UpdateAll(c->FirstChild);
    }
}

void Tg3CustomDockTree::InsertControl(IDockClient& client, int side, IDockClient* dropControl) {
    // A hidden control is not docked; VisibilityChanged inserts it once it is shown.
    if (!client.DockVisible()) return;
    // A pending replacement zone takes the control in its place and keeps its geometry, whatever
    // the side.
    if (FReplacementZone) {
        FReplacementZone->ChildControl = &client;
        UpdateZone(FReplacementZone);
    } else if (!FTopZone->FirstChild) {
        TDockRect r = FSite.AdjustedClientRect();
        int w = r.Width(), h = r.Height();
        // For an auto-sizing site a zero width or height comes from the control's undocked size.
        if (FSite.SiteAutoSize()) {
            if (w == 0) w = client.UndockWidth();
            if (h == 0) h = client.UndockHeight();
        }
        r = {r.Left, r.Top, r.Left + w, r.Top + h};
        AdjustDockRect(client, r);
        client.SetDockBounds(r);
        auto* me = new Tg3DockZone(*this);
        FTopZone->FirstChild = me;
        me->Parent = FTopZone;
        me->ChildControl = &client;
    } else {
        // Sides without a direction dock to the right.
        if (side == dsClient || side == dsNone || side == dsCustom) side = dsRight;
        // A control already docked loses its old zone first; that removal can reshape the tree, so
        // the drop target's zone is looked up only afterwards.
        if (Tg3DockZone* old = FindControlZone(&client)) RemoveZone(old);
        Tg3DockZone* sibling = FindControlZone(dropControl);
        TDockOrientation wanted = SideOrientation(side);
        // With a single top-level child the top zone takes the wanted orientation now; its Limit
        // gets that child's extent across the split and FTopXYLimit its extent along it.
        if (FTopZone->ChildCount() == 1) {
            FTopZone->Orientation = wanted;
            Tg3DockZone* only = FTopZone->FirstChild;
            if (wanted == O::doHorizontal) {
                FTopZone->Limit = only->Width();
                FTopXYLimit = only->Height();
            } else {
                FTopZone->Limit = only->Height();
                FTopXYLimit = only->Width();
            }
        }
        auto* me = new Tg3DockZone(*this);
        me->ChildControl = &client;
        // A drop onto a control compares with that control's parent orientation; otherwise with
        // the top zone's.
        TDockOrientation current = sibling ? sibling->Parent->Orientation : FTopZone->Orientation;
        // Reached when the top zone's only child was this control's own zone and its removal
        // emptied the tree.
        if (!FTopZone->FirstChild) {
            // The only zone was the control's own: the tree is empty again.
            FTopZone->FirstChild = me;
            me->Parent = FTopZone;
            FTopZone->Orientation = O::doNoOrient;
            UpdateZone(me);
        } else if (wanted == current) {
            InsertSibling(me, sibling, SideMakesLast(side));
        } else {
            InsertNewParent(me, sibling, wanted, SideMakesLast(side));
        }
    }
    FSite.InvalidateSite();
}

void Tg3CustomDockTree::InsertSibling(Tg3DockZone* zone, Tg3DockZone* sibling, bool last) {
    // Without a target the zone goes before the top zone's first child or after its last; the
    // caller ensures the top zone has a child here.
    if (!sibling) {
        sibling = FTopZone->FirstChild;
        if (last)
            while (sibling->NextSibling) sibling = sibling->NextSibling;
    }
    zone->Parent = sibling->Parent;
    if (last) {
        zone->PrevSibling = sibling;
        zone->NextSibling = sibling->NextSibling;
        if (zone->NextSibling) zone->NextSibling->PrevSibling = zone;
        sibling->NextSibling = zone;
    } else {
        zone->NextSibling = sibling;
        zone->PrevSibling = sibling->PrevSibling;
        if (zone->PrevSibling)
            zone->PrevSibling->NextSibling = zone;
        else
            sibling->Parent->FirstChild = zone;
        sibling->PrevSibling = zone;
    }
    // The parent's children are re-spread by DockWidth and equal shares, so their earlier
    // proportions are not kept.
    ResetChildren(zone->Parent);
}

void Tg3CustomDockTree::InsertNewParent(Tg3DockZone* zone, Tg3DockZone* sibling, TDockOrientation o,
                                        bool last) {
    // With a target, np takes the target's place and limit in its sibling list, and the target and
    // the new zone become np's two children in side order; without one, np becomes the new top
    // zone over the whole old tree.
    auto* np = new Tg3DockZone(*this);
    np->Orientation = o;
    if (!sibling) {
        // The new zone and the old tree become the two children of a new top zone; the old
        // tree's limits in that direction are squeezed into one half.
        np->Limit = FTopXYLimit;
        FTopXYLimit = FTopZone->Limit;
        Tg3DockZone* old = FTopZone;
        old->Parent = np;
        zone->Parent = np;
        if (last) {
            np->FirstChild = old;
            old->NextSibling = zone;
            zone->PrevSibling = old;
        } else {
            np->FirstChild = zone;
            zone->NextSibling = old;
            old->PrevSibling = zone;
        }
        FTopZone = np;
        // Each limit on the new axis is halved, halves rounding away from zero, so the old tree
        // fits the first half; the old top zone itself, now under np, is halved too.
        auto scale = [&](Tg3DockZone* z) {
            if (z->Parent && z->Parent->Orientation == o)
                z->Limit = static_cast<int>(std::lround(z->Limit * 0.5));
        };
        ForEachAt(np->FirstChild, scale);
        // When the new zone leads, every limit on the axis except its own is shifted by half so
        // the old tree takes the second half, and the new zone ends at the midpoint; placed last,
        // it ends at the far edge. E.g. FTopXYLimit 600: an old limit of 600 becomes 300, then 600
        // again after the shift.
        int half = FTopXYLimit / 2;
        if (last) {
            zone->Limit = FTopXYLimit;
        } else {
            ForEachAt(np->FirstChild, [&](Tg3DockZone* z) {
                if (z != zone && z->Parent && z->Parent->Orientation == o) z->Limit += half;
            });
            zone->Limit = half;
        }
    } else {
        np->Limit = sibling->Limit;
        np->Parent = sibling->Parent;
        np->PrevSibling = sibling->PrevSibling;
        if (np->PrevSibling) np->PrevSibling->NextSibling = np;
        np->NextSibling = sibling->NextSibling;
        if (np->NextSibling) np->NextSibling->PrevSibling = np;
        if (np->Parent->FirstChild == sibling) np->Parent->FirstChild = np;
        zone->Parent = np;
        sibling->Parent = np;
        if (last) {
            np->FirstChild = sibling;
            sibling->PrevSibling = nullptr;
            sibling->NextSibling = zone;
            zone->PrevSibling = sibling;
            zone->NextSibling = nullptr;
        } else {
            np->FirstChild = zone;
            sibling->PrevSibling = zone;
            sibling->NextSibling = nullptr;
            zone->NextSibling = sibling;
            zone->PrevSibling = nullptr;
        }
        // The target and the new zone share np's extent by DockWidth and equal shares.
        ResetChildren(np);
    }
    // The whole tree is laid out again, since the new parent can move every zone below it.
    UpdateAll();
}

void Tg3CustomDockTree::RemoveControl(IDockClient& client) {
    Tg3DockZone* z = FindControlZone(&client);
    // A control held by the replacement zone only empties that slot, so the zone stays for the
    // next control; any other control loses its zone and its orientation.
    if (!z) return;
    if (z == FReplacementZone) {
        z->ChildControl = nullptr;
    } else {
        RemoveZone(z);
        client.SetDockOrientation(O::doNoOrient);
    }
    FSite.InvalidateSite();
}

void Tg3CustomDockTree::RemoveZone(Tg3DockZone* zone) {
    static const std::string kError = "Error removing control from dock tree";
    // Null or control-less zones throw EDockError with the shared message.
    if (!zone) throw EDockError(kError + " - Dock zone not found");
    if (!zone->ChildControl) throw EDockError(kError + " - Dock zone has no control");
    Tg3DockZone* parent = zone->Parent;
    // A zone without a parent only loses its control.
    if (!parent) {
        zone->ChildControl = nullptr;
        return;
    }
    int count = parent->ChildCount();
    // The parent's only child goes; the top zone then has no orientation again.
    if (count <= 1) {
        parent->FirstChild = nullptr;
        if (parent == FTopZone) FTopZone->Orientation = O::doNoOrient;
    } else if (count == 2) {
        Tg3DockZone* sibling = zone->PrevSibling ? zone->PrevSibling : zone->NextSibling;
        // A leaf sibling under the top zone becomes its only child spanning the top's LimitSize;
        // under another parent, the parent turns into a leaf holding the sibling's control and the
        // sibling zone is freed, with the replacement pointer moved to the parent.
        if (sibling->ChildControl) {
            if (parent == FTopZone) {
                FTopZone->FirstChild = sibling;
                sibling->PrevSibling = sibling->NextSibling = nullptr;
                sibling->Limit = FTopZone->LimitSize();
                UpdateZone(sibling);
            } else {
                parent->Orientation = O::doNoOrient;
                parent->ChildControl = sibling->ChildControl;
                parent->FirstChild = nullptr;
                if (sibling == FReplacementZone) FReplacementZone = parent;
                parent->FirstChild = nullptr;
                FreeZones(sibling);
            }
            UpdateAll(parent);
        } else if (parent == FTopZone) {
            sibling->Limit = FTopXYLimit;
            FTopXYLimit = FTopZone->Limit;
            sibling->NextSibling = sibling->PrevSibling = sibling->Parent = nullptr;
            FTopZone->FirstChild = nullptr;
            // The pointers are cleared before the old top zone is deleted so neither is left
            // pointing at it.
            if (FSizingZone == FTopZone) FSizingZone = nullptr;
            if (FReplacementZone == FTopZone) FReplacementZone = nullptr;
            delete FTopZone;
            FTopZone = sibling;
            UpdateAll();
        } else {
            // The sibling's children take the parent's place inside the grandparent.
            Tg3DockZone* grand = parent->Parent;
            Tg3DockZone* first = sibling->FirstChild;
            // The sibling's children are spliced one by one into the grandparent where the parent
            // was, each getting grand as parent.
            if (!first) {
                // A split zone without children: nothing to move up.
                parent->FirstChild = nullptr;
                zone->PrevSibling = zone->NextSibling = nullptr;
                FreeZones(sibling);
            } else {
                first->PrevSibling = parent->PrevSibling;
                if (!first->PrevSibling)
                    grand->FirstChild = first;
                else
                    first->PrevSibling->NextSibling = first;
                Tg3DockZone* lastChild = first;
                lastChild->Parent = grand;
                while (lastChild->NextSibling) {
                    lastChild = lastChild->NextSibling;
                    lastChild->Parent = grand;
                }
                lastChild->NextSibling = parent->NextSibling;
                if (lastChild->NextSibling) lastChild->NextSibling->PrevSibling = lastChild;
                // Child lists are cleared and plain delete is used so only the two zones
                // themselves go; their former children now live under grand.
                sibling->FirstChild = nullptr;
                parent->FirstChild = nullptr;
                if (parent == FSizingZone || sibling == FSizingZone) FSizingZone = nullptr;
                if (parent == FReplacementZone || sibling == FReplacementZone)
                    FReplacementZone = nullptr;
                delete parent;
                delete sibling;
                UpdateAll(grand->FirstChild);
            }
        }
    } else {
        // With three or more children the zone is unlinked: a first zone's next sibling becomes
        // first and starts at the old start, otherwise the previous sibling takes over the zone's
        // limit and so its space.
        if (!zone->PrevSibling) {
            parent->FirstChild = zone->NextSibling;
            zone->NextSibling->PrevSibling = nullptr;
            UpdateZone(zone->NextSibling);
        } else {
            zone->PrevSibling->NextSibling = zone->NextSibling;
            if (zone->NextSibling) zone->NextSibling->PrevSibling = zone->PrevSibling;
            zone->PrevSibling->Limit = zone->Limit;
            UpdateZone(zone->PrevSibling);
        }
        UpdateAll(parent->FirstChild);
    }
    // FreeZones follows children and their sibling links, so the zone's own sibling links are
    // cleared first to keep its neighbours from being freed.
    zone->NextSibling = zone->PrevSibling = nullptr;
    FreeZones(zone);
}

void Tg3CustomDockTree::SetNewBounds(Tg3DockZone* from) {
    // Null means the top zone's first child; an empty tree has nothing to stretch.
    if (!from) from = FTopZone->FirstChild;
    if (!from) return;
    std::vector<Tg3DockZone*> stack{from};
    while (!stack.empty()) {
        Tg3DockZone* z = stack.back();
        stack.pop_back();
        // Only the last visible zone of each sibling list moves, to the top zone's FTopXYLimit at
        // top level or to the grandparent's limit deeper down; inner borders keep their pixel
        // positions.
        if (z != FTopZone && z->Visible() && !z->NextVisible() && z->Parent) {
            if (z->Parent == FTopZone)
                z->Limit = FTopXYLimit;
            else if (z->Parent->Parent)
                z->Limit = z->Parent->Parent->ZoneLimit();
        }
        if (z->NextSibling) stack.push_back(z->NextSibling);
        if (z->FirstChild) stack.push_back(z->FirstChild);
    }
}

void Tg3CustomDockTree::ResetBounds(bool force) {
    // Nothing changes while the site loads or when no client is visible; unless forced, also when
    // the client rectangle equals the one last applied.
    if (FSite.SiteLoading() || !FTopZone) return;
    bool anyVisible = false;
    for (IDockClient* c : FSite.DockClients()) anyVisible |= c && c->DockVisible();
    if (!anyVisible) return;
    TDockRect r = FSite.AdjustedClientRect();
    if (!force && r == FOldRect) return;
    FOldRect = r;
    // The client rectangle is mapped onto the extents by orientation; a top zone without
    // orientation keeps them as they are.
    if (FTopZone->Orientation == O::doHorizontal) {
        FTopZone->Limit = r.Width();
        FTopXYLimit = r.Height();
    } else if (FTopZone->Orientation == O::doVertical) {
        FTopZone->Limit = r.Height();
        FTopXYLimit = r.Width();
    }
    SetNewBounds(nullptr);
    // The new edges are applied to the controls only outside an update.
    if (FUpdateCount == 0) UpdateAll();
}

Tg3DockZone* Tg3CustomDockTree::InternalHitTest(int x, int y, int& code) const {
    code = htNowhere;
    IDockClient* docked = nullptr;
    // Any control at the point counts; a docked one gives a client hit, and a control with no zone
    // gives null with htNowhere.
    bool any = FSite.ControlAtPos(x, y, docked);
    if (any && docked) {
        Tg3DockZone* z = FindControlZone(docked);
        if (z) code = htClient;
        return z;
    }
    // A control that is not docked blocks the border and grabber search.
    if (any || !FTopZone->FirstVisibleChild()) return nullptr;
    std::vector<Tg3DockZone*> stack{FTopZone->FirstVisibleChild()};
    while (!stack.empty()) {
        Tg3DockZone* z = stack.back();
        stack.pop_back();
        O po = z->Parent ? z->Parent->Orientation : O::doNoOrient;
        // The border band lies within FBorderWidth before the zone's limit on its parent's axis,
        // ends included; e.g. limit 200 and border width 4 give y from 196 to 200.
        if (po == O::doHorizontal && y <= z->Limit && y >= z->Limit - FBorderWidth) {
            code = htBorder;
            return z;
        }
        if (po == O::doVertical && x <= z->Limit && x >= z->Limit - FBorderWidth) {
            code = htBorder;
            return z;
        }
        if (z->ChildControl) {
            int top = z->Top(), left = z->Left();
            TDockRect b = z->ChildControl->DockBounds();
            if (FGrabbersOnTop) {
                if (y >= top && y <= top + FGrabberSize && x >= left && x <= left + z->Width()) {
                    // Points past 15 pixels before the control's right edge hit the close button;
                    // e.g. right edge 300 makes x of 286 and up htClose.
                    code = x > b.Right - 15 ? htClose : htCaption;
                    return z;
                }
            } else if (x >= left && x <= left + FGrabberSize && y >= top &&
                       y <= top + z->Height()) {
                // Side grabbers put the close button at the top: y less than 15 below the
                // control's top edge is htClose.
                code = y < b.Top + 15 ? htClose : htCaption;
                return z;
            }
        }
        // Next visible siblings before children.
        if (Tg3DockZone* c = z->FirstVisibleChild()) stack.push_back(c);
        if (Tg3DockZone* n = z->NextVisible()) stack.push_back(n);
    }
    return nullptr;
}

IDockClient* Tg3CustomDockTree::HitTest(int x, int y, int& code) const {
    Tg3DockZone* z = InternalHitTest(x, y, code);
    // The code is set even when no zone is found.
    return z ? z->ChildControl : nullptr;
}

TDockRect Tg3CustomDockTree::PositionDockRect(IDockClient*, IDockClient* dropControl,
                                              int side) const {
    // The preview is half of the drop control's bounds when it is docked and at least two clients
    // are visible, half of the site's client rectangle with one visible, and all of it with none.
    int visible = 0;
    for (IDockClient* c : FSite.DockClients()) visible += c && c->DockVisible();
    if (dropControl && dropControl->DockOrientation() != O::doNoOrient && visible >= 2)
        return HalfOnSide(dropControl->DockBounds(), side);
    const TDockRect r = FSite.AdjustedClientRect();
    return visible >= 1 ? HalfOnSide(r, side) : r;
}

int Tg3CustomDockTree::CursorAt(int x, int y) const {
    int code;
    Tg3DockZone* z = InternalHitTest(x, y, code);
    // 0 away from a border, 1 over a border between children of a horizontal parent, 2 for any
    // other parent.
    if (!z || code != htBorder || !z->Parent) return 0;
    return z->Parent->Orientation == O::doHorizontal ? 1 : 2;
}

bool Tg3CustomDockTree::MouseDown(int x, int y, bool doubleClickQueued) {
    int code;
    Tg3DockZone* z = InternalHitTest(x, y, code);
    if (!z) return false;
    // A border press starts sizing: the zone and the coordinate along its parent's axis are kept
    // for MouseMove, SizingBar and MouseUp.
    if (code == htBorder) {
        FSizingZone = z;
        FSizePos = z->Parent && z->Parent->Orientation == O::doHorizontal ? y : x;
        return true;
    }
    if (code == htCaption && z->ChildControl) {
        // Focus waits while a double click is queued, since that click floats the control instead.
        if (!doubleClickQueued) z->ChildControl->DockFocus();
        if (z->ChildControl->DockDragsAutomatically()) z->ChildControl->DockBeginDrag();
        return true;
    }
    return false;
}

int Tg3CustomDockTree::NextLimit(const Tg3DockZone* zone) const {
    // The next sibling's limit, or for a last zone its limit plus LimitSize, lowered to the
    // nearest greater limit of any zone under a parent of the same orientation whose control, if
    // any, is visible; e.g. own 200, next 400 and such a zone at 320 elsewhere give 320.
    int result =
        zone->NextSibling ? zone->NextSibling->ZoneLimit() : zone->ZoneLimit() + zone->LimitSize();
    const O po = zone->Parent ? zone->Parent->Orientation : O::doNoOrient;
    const int own = zone->ZoneLimit();
    ForEachAt(FTopZone->FirstChild, [&](Tg3DockZone* z) {
        if (z != zone && z->Parent && z->Parent->Orientation == po && z->ZoneLimit() > own &&
            (!z->ChildControl || z->ChildControl->DockVisible()))
            result = std::min(result, z->ZoneLimit());
    });
    return result;
}

void Tg3CustomDockTree::MouseMove(int x, int y) {
    // Only a drag begun on a border moves anything.
    if (!FSizingZone) return;
    bool horizontal = FSizingZone->Parent && FSizingZone->Parent->Orientation == O::doHorizontal;
    int pos = horizontal ? y : x;
    int low = (horizontal ? FSizingZone->Top() : FSizingZone->Left()) + FGrabberSize;
    int high = NextLimit(FSizingZone) - FGrabberSize;
    // The position stays between the zone's start plus FGrabberSize and the next limit minus
    // FGrabberSize; the high bound is applied last, so it wins when the range is inverted.
    if (pos <= low) pos = low;
    if (pos >= high) pos = high;
    FSizePos = pos;
}

TDockRect Tg3CustomDockTree::SizingBar() const {
    // An empty rectangle when no border is being dragged.
    if (!FSizingZone || !FSizingZone->Parent) return {};
    const Tg3DockZone* z = FSizingZone;
    int half = FBorderWidth / 2;
    if (z->Parent->Orientation == O::doHorizontal)
        return {z->Left(), FSizePos - half, z->Left() + z->Width(), FSizePos - half + FBorderWidth};
    return {FSizePos - half, z->Top(), FSizePos - half + FBorderWidth, z->Top() + z->Height()};
}

bool Tg3CustomDockTree::MouseUp(int x, int y) {
    if (FSizingZone) {
        Tg3DockZone* z = FSizingZone;
        FSizingZone = nullptr;
        // The limit becomes FSizePos plus half a border, so the border band, which ends at the
        // limit, covers the bar when FBorderWidth is even; the parent's last zones are then
        // stretched to their edges and laid out.
        z->Limit = FSizePos + FBorderWidth / 2;
        SetNewBounds(z->Parent);
        UpdateAll(z->Parent);
        return true;
    }
    int code;
    Tg3DockZone* z = InternalHitTest(x, y, code);
    // Without a drag, a release over a close button closes or hides the control.
    if (z && code == htClose && z->ChildControl) {
        z->ChildControl->DockCloseOrHide();
        return true;
    }
    return false;
}

bool Tg3CustomDockTree::DblClick(int x, int y) {
    int code;
    Tg3DockZone* z = InternalHitTest(x, y, code);
    if (!z || code != htCaption || !z->ChildControl) return false;
    // A caption double click floats the control and drops any sizing in progress.
    FSizingZone = nullptr;
    z->ChildControl->DockFloat();
    return true;
}

bool Tg3CustomDockTree::HintAt(int x, int y, std::string& text, TDockRect& area) const {
    int code;
    Tg3DockZone* z = InternalHitTest(x, y, code);
    if (!z) return false;
    // A border gives an empty text but still counts as a hint.
    if (code == htBorder) {
        text.clear();
        return true;
    }
    if ((code == htCaption || code == htClose) && z->ChildControl) {
        text = z->ChildControl->DockCaption();
        // The area is taken from the control's frame rectangle and left untouched when none
        // matches.
        for (const auto& [c, r] : FrameRects())
            if (c == z->ChildControl) area = r;
        return true;
    }
    return false;
}

void Tg3CustomDockTree::HideZone(Tg3DockZone* zone) {
    if (!zone->Parent) return;
    // The zone still reads as visible to its neighbours until its control says otherwise, so
    // its size is taken from the stored limit.
    zone->OldSize = zone->Limit - zone->LimitBegin();
    // The previous visible sibling takes the zone's limit and grows over the freed space; for a
    // first zone the next sibling starts earlier instead, because the hidden zone's ZoneLimit
    // collapses to its start.
    if (Tg3DockZone* prev = zone->PrevVisible()) prev->Limit = zone->Limit;
    UpdateAll(zone->Parent->FirstChild);
}

void Tg3CustomDockTree::ShowZone(Tg3DockZone* zone) {
    Tg3DockZone* parent = zone->Parent;
    if (!parent) return;
    const int minimum = FGrabberSize + FBorderWidth + 14;  // 36
    Tg3DockZone* prev = zone->PrevVisible();
    Tg3DockZone* next = zone->NextVisible();
    // The old size is taken back from the previous visible sibling if that leaves it at least the
    // minimum; e.g. LimitSize 300 and OldSize 100 leave 200, so the sibling's limit moves back by
    // 100.
    if (zone->OldSize > 0 && prev && prev->LimitSize() - zone->OldSize >= minimum) {
        prev->Limit -= zone->OldSize;
    } else if (zone->OldSize > 0 && !prev && next && next->ZoneLimit() - zone->OldSize >= minimum) {
        zone->Limit = zone->LimitBegin() + zone->OldSize;
    } else {
        ResetChildren(parent);
    }
    // Cleared so a later show without a preceding hide does not reuse a stale size.
    zone->OldSize = 0;
    UpdateAll(parent->FirstChild);
}

void Tg3CustomDockTree::VisibilityChanged(IDockClient& client, bool visible) {
    Tg3DockZone* z = FindControlZone(&client);
    if (!z) {
        // Hiding a control that has no zone changes nothing.
        if (!visible) return;
        // Shown for the first time: beside the docked control at its top-left corner.
        TDockRect me = client.DockBounds();
        IDockClient* at = nullptr;
        // Of the docked visible clients containing the control's top-left corner, the last in site
        // order is used.
        for (IDockClient* c : FSite.DockClients())
            if (c && c != &client && c->DockVisible() && FindControlZone(c) &&
                c->DockBounds().Contains(me.Left, me.Top))
                at = c;
        int side = dsRight;
        if (at) {
            TDockRect o = at->DockBounds();
            // E.g. bounds 0,0,200,50 over a control at 0,0,200,300: the tops match, its bottom is
            // above and its right reaches the other's, so dsTop; a control starting in the other's
            // lower half gets dsBottom, and dsRight is the default.
            if (me.Top <= o.Top && me.Bottom < o.Bottom && me.Right >= o.Right)
                side = dsTop;
            else if (me.Left <= o.Left && me.Right < o.Right && me.Bottom >= o.Bottom)
                side = dsLeft;
            else if (me.Top >= o.Top + o.Height() / 2)
                side = dsBottom;
        }
        InsertControl(client, side, at);
        return;
    }
    if (visible) {
        // A parent that had no other visible child comes back first.
        std::vector<Tg3DockZone*> chain;
        // Ancestors that would be visible only through this control are collected upward, stopping
        // at the first with another visible child, then shown outermost first so each has its
        // space before its child is sized.
        for (auto* p = z->Parent; p && p != FTopZone; p = p->Parent) {
            int others = 0;
            for (auto* c = p->FirstChild; c; c = c->NextSibling)
                if (c != z && c->Visible()) ++others;
            if (others) break;
            chain.push_back(p);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) ShowZone(*it);
        ShowZone(z);
    } else {
        HideZone(z);
    }
    FSite.InvalidateSite();
}

std::vector<std::pair<IDockClient*, TDockRect>> Tg3CustomDockTree::FrameRects() const {
    std::vector<std::pair<IDockClient*, TDockRect>> out;
    for (IDockClient* c : FSite.DockClients()) {
        // Only docked visible controls have frames.
        if (!c || !c->DockVisible() || !FindControlZone(c)) continue;
        TDockRect b = c->DockBounds();
        TDockRect a = b;
        AdjustDockRect(*c, a);
        TDockRect f;
        // The frame mirrors the adjusted rectangle across the bounds on the left and top: with a
        // grabber strip of g on top, f.Top = b.Top - g, reaching back over the strip, while f.Left
        // stays b.Left.
        f.Left = 2 * b.Left - a.Left;
        f.Top = 2 * b.Top - a.Top;
        f.Right = a.Right - 2 * (b.Width() - (a.Right - f.Left));
        f.Bottom = a.Bottom - 2 * (b.Height() - (a.Bottom - f.Top));
        out.emplace_back(c, f);
    }
    return out;
}

// ---------------------------------------------------------------- the layout stream

namespace {

// Little-endian two's complement; -1 becomes four 0xFF bytes.
void PutInt(std::string& out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(u >> (8 * i)));
}
// A 4-byte length, then the raw bytes with no terminator.
void PutName(std::string& out, const std::string& name) {
    PutInt(out, static_cast<int32_t>(name.size()));
    out += name;
}

// Reads little-endian fields; every length is checked against the bytes left.
struct TReader {
    std::string_view Bytes;
    size_t Pos = 0;
    bool Int(int32_t& v) {
        // Pos never passes the end, so the remainder cannot wrap and no sum with Pos is formed.
        if (Bytes.size() - Pos < 4) return false;
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<uint32_t>(static_cast<unsigned char>(Bytes[Pos + i])) << (8 * i);
        Pos += 4;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool Byte(uint8_t& b) {
        if (Pos >= Bytes.size()) return false;
        b = static_cast<uint8_t>(Bytes[Pos++]);
        return true;
    }
    bool Name(std::string& s) {
        int32_t len;
        // The length field is consumed even when the length is negative or longer than what is
        // left, so the read fails there.
        if (!Int(len) || len < 0 || static_cast<size_t>(len) > Bytes.size() - Pos) return false;
        s.assign(Bytes.substr(Pos, static_cast<size_t>(len)));
        Pos += static_cast<size_t>(len);
        return true;
    }
};

}  // namespace

std::string Tg3CustomDockTree::SaveToStream() const {
    // Version, hidden count, the hidden clients' names, FTopXYLimit, then one record per zone
    // (level, orientation byte, limit, name), and -1 to end.
    std::string out;
    PutInt(out, kVersion);
    std::vector<std::string> hidden;
    for (IDockClient* c : FSite.DockClients())
        if (c && !c->DockVisible() && !c->DockName().empty()) hidden.push_back(c->DockName());
    PutInt(out, static_cast<int32_t>(hidden.size()));
    for (const auto& n : hidden) PutName(out, n);
    PutInt(out, FTopXYLimit);
    // Pre-order: a zone, its children one level deeper, then its next sibling.
    std::vector<std::pair<Tg3DockZone*, int>> stack{{FTopZone, 0}};
    while (!stack.empty()) {
        auto [z, level] = stack.back();
        stack.pop_back();
        std::string name;
        if (z->ChildControl) {
            name = z->ChildControl->DockName();
            // A docked control without a name cannot be saved, and the whole save throws.
            if (name.empty()) throw EDockError("Docked control must have a name");
        }
        PutInt(out, level);
        // One byte; the loader maps values above 2 to doNoOrient.
        out.push_back(static_cast<char>(z->Orientation));
        PutInt(out, z->Limit);
        PutName(out, name);
        // The top zone's own siblings are never followed; the first child is pushed last, so a
        // zone's children are written before its next sibling.
        if (z->NextSibling && z != FTopZone) stack.emplace_back(z->NextSibling, level);
        if (z->FirstChild) stack.emplace_back(z->FirstChild, level + 1);
    }
    // The end mark that LoadFromStream stops on.
    PutInt(out, -1);
    return out;
}

void Tg3CustomDockTree::LoadFromStream(std::string_view bytes) {
    // The whole tree is replaced; FreeZones also clears the sizing and replacement pointers into
    // it.
    FreeZones(FTopZone);
    FTopZone = new Tg3DockZone(*this);
    FSizingZone = FReplacementZone = nullptr;
    BeginUpdate();
    try {
        TReader in{bytes};
        int32_t version, hiddenCount;
        // Hidden clients are reattached as not visible; the first unreadable name ends that list.
        if (in.Int(version) && in.Int(hiddenCount)) {
            std::string name;
            for (int32_t i = 0; i < hiddenCount && in.Name(name); ++i) {
                if (name.empty()) continue;
                if (IDockClient* c = FSite.ReloadDockedControl(name))
                    FSite.AttachDockClient(*c, false);
            }
        }
        int32_t cross = 0;
        // A stream without this field leaves FTopXYLimit as it was.
        if (in.Int(cross)) FTopXYLimit = ClampCoordinate(cross);
        Tg3DockZone* last = nullptr;
        int lastLevel = 0, zones = 0;
        for (;;) {
            int32_t level;
            uint8_t orient;
            int32_t limit;
            std::string name;
            // A stream cut before its end mark gives no further records.
            if (!in.Int(level) || level == -1) break;
            if (!in.Byte(orient) || !in.Int(limit) || !in.Name(name)) break;
            // Records that cannot belong to a tree end it.
            if (level < 0 || level > kMaxLoadedDepth || ++zones > kMaxLoadedZones) break;
            // The first record must be level 0 and no later record may be.
            if (!last && level != 0) break;
            if (last && level == 0) break;
            // A record climbing back up must land below the top zone; e.g. last at level 3 and a
            // record at level 1 climb two parents, and that zone must itself have a parent.
            if (last && level < lastLevel) {
                int up = lastLevel - level;
                Tg3DockZone* a = last;
                for (int k = 0; k < up && a; ++k) a = a->Parent;
                if (!a || !a->Parent) break;
            }
            // A dropped record leaves last and lastLevel unchanged, so the next record is placed
            // against the previous kept zone.
            IDockClient* client = nullptr;
            // A name on the level-0 record is ignored, since the top zone holds no control.
            if (!name.empty() && level > 0) {
                client = FSite.ReloadDockedControl(name);
                // A control that cannot be found, or that a zone holds already, drops the zone.
                if (!client || FindControlZone(client)) continue;
            }
            Tg3DockZone* z;
            if (level == 0) {
                z = FTopZone;
            } else {
                z = new Tg3DockZone(*this);
                if (level == lastLevel) {
                    last->NextSibling = z;
                    z->PrevSibling = last;
                    z->Parent = last->Parent;
                } else if (level > lastLevel) {
                    last->FirstChild = z;
                    z->Parent = last;
                    // A jump of several levels counts as one, making the zone the last zone's
                    // first child.
                    level = lastLevel + 1;
                } else {
                    Tg3DockZone* a = last;
                    // The climb checked before the record was accepted guarantees each parent step
                    // here.
                    for (int k = 0; k < lastLevel - level; ++k) a = a->Parent;
                    a->NextSibling = z;
                    z->PrevSibling = a;
                    z->Parent = a->Parent;
                }
            }
            z->Orientation = orient <= 2 ? static_cast<TDockOrientation>(orient) : O::doNoOrient;
            // Limits are clamped so later layout arithmetic stays within int.
            z->Limit = ClampCoordinate(limit);
            if (client) {
                // The control is attached with its current visibility before the zone takes it.
                FSite.AttachDockClient(*client, client->DockVisible());
                z->ChildControl = client;
            }
            lastLevel = level;
            last = z;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    // Lowering the count lays out the rebuilt tree and repaints the site.
    EndUpdate();
}

// ---------------------------------------------------------------- the program's tree

void Tg3DockTree::AdjustDockRect(IDockClient&, TDockRect& r) const {
    // This tree always keeps the grabber strip at the top, whatever the site's alignment.
    r.Top += FGrabberSize;
}

void Tg3DockTree::InsertControl(IDockClient& client, int side, IDockClient* dropControl) {
    // Without a pending replacement, top and bottom become left and right and other sides are
    // refused, so only left and right drops reach the base class and every split it makes is
    // vertical.
    if (!FReplacementZone) {
        if (side == dsTop)
            side = dsLeft;
        else if (side == dsBottom)
            side = dsRight;
        else if (side != dsLeft && side != dsRight)
            return;
    }
    Tg3CustomDockTree::InsertControl(client, side, dropControl);
}

TDockRect Tg3DockTree::PositionDockRect(IDockClient*, IDockClient* dropControl, int side) const {
    int visible = 0;
    for (IDockClient* c : FSite.DockClients()) visible += c && c->DockVisible();
    // Always a left or right half: on a docked drop control bottom and right give its right half
    // and all other sides its left; on the client rectangle top and left give the left half and
    // all others the right. E.g. left 0, width 200 splits at 100.
    bool rightHalf = side == dsBottom || side == dsRight;
    if (dropControl && dropControl->DockOrientation() != O::doNoOrient && visible >= 2) {
        TDockRect r = dropControl->DockBounds();
        int mid = r.Left + r.Width() / 2;
        rightHalf ? r.Left = mid : r.Right = mid;
        return r;
    }
    TDockRect r = FSite.AdjustedClientRect();
    if (visible >= 1) {
        int mid = r.Left + r.Width() / 2;
        (side == dsTop || side == dsLeft) ? r.Right = mid : r.Left = mid;
    }
    return r;
}

bool Tg3DockTree::MouseDown(int x, int y, bool doubleClickQueued) {
    int code;
    Tg3DockZone* z = InternalHitTest(x, y, code);
    // A press on a form's caption more than 30 pixels past its left edge less its width, that is
    // within 30 pixels of its right edge, is treated as a double click and floats the form.
    if (z && code == htCaption && z->ChildControl && z->ChildControl->IsDockForm()) {
        TDockRect b = z->ChildControl->DockBounds();
        // The restore button drawn there floats the form.
        if (x > b.Left + b.Width() - 30) return DblClick(x, y);
    }
    return Tg3CustomDockTree::MouseDown(x, y, doubleClickQueued);
}

// ---------------------------------------------------------------- painting helpers

TDockFrameLayout DockFrameLayout(const TDockRect& f, bool grabbersOnTop, bool form) {
    // Fixed pixel offsets from the frame: a form gets caption text at 3,3 and 14-pixel restore and
    // close boxes starting 32 and 17 pixels left of the right edge; other frames get a 16-pixel
    // close box and two 2-pixel grip lines, along the top or down the left side.
    TDockFrameLayout l;
    if (form) {
        l.FormCaption = true;
        l.CaptionX = f.Left + 3;
        l.CaptionY = f.Top + 3;
        // E.g. a right edge of 300 puts the restore box at x 268 to 282 and the close box at 283
        // to 297.
        l.Restore = {f.Right - 32, f.Top + 2, f.Right - 32 + 14, f.Top + 2 + 14};
        l.Close = {f.Right - 17, f.Top + 2, f.Right - 17 + 14, f.Top + 2 + 14};
        return l;
    }
    if (grabbersOnTop) {
        l.Close = {f.Right - 17, f.Top + 1, f.Right - 17 + 16, f.Top + 1 + 16};
        l.GripLines = {{f.Left + 2, f.Top + 3, f.Right - 20, f.Top + 5},
                       {f.Left + 2, f.Top + 6, f.Right - 20, f.Top + 8}};
    } else {
        l.Close = {f.Left + 1, f.Top + 1, f.Left + 1 + 16, f.Top + 1 + 16};
        l.GripLines = {{f.Left + 3, f.Top + 19, f.Left + 5, f.Bottom - 2},
                       {f.Left + 6, f.Top + 19, f.Left + 8, f.Bottom - 2}};
    }
    return l;
}

std::vector<TGradientBand> GradientBands(const TDockRect& r, uint32_t start, uint32_t end,
                                         bool vertical, bool reverse, int bands) {
    std::vector<TGradientBand> out;
    // An empty or inverted rectangle gives no bands.
    if (r.Width() <= 0 || r.Height() <= 0) return out;
    if (reverse) std::swap(start, end);
    // Fewer than two bands give one rectangle in the start colour, taken after any swap.
    if (bands < 2) {
        out.push_back({r, start});
        return out;
    }
    const int extent = vertical ? r.Height() : r.Width();
    // Bands are clamped to 2 up to the extent so each band is at least a pixel wide when the
    // extent allows; with an extent of 1, n is 2 and band 0, so only the end-colour remainder is
    // produced.
    int n = std::clamp(bands, 2, std::max(2, extent));
    int band = extent / n;
    // Each 8-bit channel at bits 0, 8 and 16 is interpolated at i/(n-1) and rounded; e.g. 0 to 255
    // over three bands gives 0, 128 and 255. Band colours carry no bits above 23.
    auto channel = [&](int shift, int i) {
        int s = (start >> shift) & 0xFF, e = (end >> shift) & 0xFF;
        return static_cast<uint32_t>(std::lround(s + (e - s) * static_cast<double>(i) / (n - 1)))
               << shift;
    };
    if (band > 0)
        for (int i = 0; i < n; ++i) {
            TDockRect b = r;
            if (vertical) {
                b.Top = r.Top + i * band;
                b.Bottom = b.Top + band;
            } else {
                b.Left = r.Left + i * band;
                b.Right = b.Left + band;
            }
            out.push_back({b, channel(0, i) | channel(8, i) | channel(16, i)});
        }
    // Pixels left over by the integer division go into one last band in the end colour at the far
    // edge; e.g. width 10 in 3 bands gives bands of 3 and a 1-pixel remainder.
    int rest = extent - band * n;
    if (rest > 0) {
        TDockRect b = r;
        (vertical ? b.Top : b.Left) = (vertical ? r.Bottom : r.Right) - rest;
        out.push_back({b, end});
    }
    return out;
}

}  // namespace e3
