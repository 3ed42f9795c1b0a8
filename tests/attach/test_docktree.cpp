// The dock tree as a pure structure: division of zones, insertion and removal, hit tests,
// splitters, hiding and showing, and the layout stream.
#include <gtest/gtest.h>

#include <random>

#include "DockFakes.h"

using attachtest::TFakeClient;
using attachtest::TFakeSite;
using e3::TDockRect;
using e3::Tg3DockTree;

namespace {

// Four little-endian bytes, the form in which the expected streams below spell out each integer.
std::string Int32(int32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    return s;
}

// The site is 500 by 300, and a form's caption takes the top 18 pixels. A second form splits the
// site at 250, and A ends 4 pixels short of that.
TEST(DockTree, FirstFormFillsTheSiteBelowItsCaptionSecondGoesRight) {
    TFakeSite site;
    Tg3DockTree tree(site);
    auto& a = site.Make("FormA");
    auto& b = site.Make("FormB");
    site.Dock(tree, a, e3::dsTop);
    EXPECT_EQ(a.Bounds, (TDockRect{0, 18, 500, 300}));
    site.Dock(tree, b, e3::dsBottom);
    EXPECT_EQ(tree.TopZone()->Orientation, e3::TDockOrientation::doVertical);
    EXPECT_EQ(a.Bounds, (TDockRect{0, 18, 246, 300}));  // less the 4-pixel splitter
    EXPECT_EQ(b.Bounds, (TDockRect{250, 18, 500, 300}));
    EXPECT_EQ(b.Orientation, e3::TDockOrientation::doVertical);
}

// site.Dock still attaches these controls to the site, but the tree leaves them out of every zone.
TEST(DockTree, SideNoneOrClientIsNotInserted) {
    TFakeSite site;
    Tg3DockTree tree(site);
    for (int side : {e3::dsNone, e3::dsClient, e3::dsCustom}) {
        auto& c = site.Make("F" + std::to_string(side));
        site.Dock(tree, c, side);
        EXPECT_EQ(tree.FindControlZone(&c), nullptr) << side;
    }
    EXPECT_EQ(tree.TopZone()->FirstChild, nullptr);
}

// A's DockWidth of 100 sets its limit. B and C share the remaining 400 pixels, giving limits 300
// and 500, and each control ends 4 pixels before its limit.
TEST(DockTree, DockWidthsAreKeptWhenTheZoneIsDivided) {
    TFakeSite site;
    Tg3DockTree tree(site);
    auto& a = site.Make("A", 100);
    auto& b = site.Make("B");
    auto& c = site.Make("C");
    site.Dock(tree, a, e3::dsLeft);
    site.Dock(tree, b, e3::dsRight);
    site.Dock(tree, c, e3::dsRight);
    auto* z = tree.TopZone()->FirstChild;
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Limit, 100);
    EXPECT_EQ(z->NextSibling->Limit, 300);
    EXPECT_EQ(z->NextSibling->NextSibling->Limit, 500);
    EXPECT_EQ(a.Bounds, (TDockRect{0, 18, 96, 300}));
    EXPECT_EQ(b.Bounds, (TDockRect{100, 18, 296, 300}));
    EXPECT_EQ(c.Bounds, (TDockRect{300, 18, 500, 300}));
}

// B's 130 is not used, because the last zone always extends to the site's edge.
TEST(DockTree, EveryZoneWithAFixedWidthShareNothing) {
    TFakeSite site;
    Tg3DockTree tree(site);
    auto& a = site.Make("A", 120);
    auto& b = site.Make("B", 130);
    site.Dock(tree, a, e3::dsLeft);
    site.Dock(tree, b, e3::dsRight);
    EXPECT_EQ(tree.TopZone()->FirstChild->Limit, 120);
    EXPECT_EQ(tree.TopZone()->FirstChild->NextSibling->Limit, 500);  // the last reaches the end
}

// Dropping C onto B's bottom side turns B's zone into a horizontal split that holds B and C.
TEST(DockTree, NestedSplitsUnderTheCustomTree) {
    TFakeSite site;
    e3::Tg3CustomDockTree tree(site);
    auto& a = site.Make("A");
    auto& b = site.Make("B");
    auto& c = site.Make("C");
    site.Dock(tree, a, e3::dsLeft);
    site.Dock(tree, b, e3::dsRight);
    site.Dock(tree, c, e3::dsBottom, &b);  // below B: B's zone is split top to bottom
    auto* right = tree.FindControlZone(&b)->Parent;
    EXPECT_EQ(right->Orientation, e3::TDockOrientation::doHorizontal);
    EXPECT_EQ(b.Bounds.Left, 250);
    EXPECT_EQ(c.Bounds.Left, 250);
    EXPECT_LT(b.Bounds.Bottom, c.Bounds.Top);
    // Removing B leaves C alone in the right half, as a leaf of the old split zone.
    tree.RemoveControl(b);
    EXPECT_EQ(tree.FindControlZone(&c), right);
    EXPECT_EQ(right->FirstChild, nullptr);
    tree.RemoveControl(a);
    EXPECT_EQ(tree.TopZone()->FirstChild, right);
    tree.RemoveControl(c);
    EXPECT_EQ(tree.TopZone()->FirstChild, nullptr);
    tree.RemoveControl(c);  // not docked: nothing happens
}

// A spans 0 to 246 with its limit at 250. The point (240, 5) lies in the last 15 pixels of the
// caption, and x = 248 falls in the 4-pixel splitter, which belongs to A as its border.
TEST(DockTree, HitTestsOnCaptionsSplittersAndControls) {
    TFakeSite site;
    Tg3DockTree tree(site);
    auto& a = site.Make("A");
    auto& b = site.Make("B");
    site.Dock(tree, a, e3::dsLeft);
    site.Dock(tree, b, e3::dsRight);
    int code;
    EXPECT_EQ(tree.HitTest(100, 100, code), &a);
    EXPECT_EQ(code, e3::htClient);
    EXPECT_EQ(tree.HitTest(100, 5, code), &a);
    EXPECT_EQ(code, e3::htCaption);
    EXPECT_EQ(tree.HitTest(240, 5, code), &a);  // the last 15 pixels: close
    EXPECT_EQ(code, e3::htClose);
    EXPECT_EQ(tree.HitTest(248, 100, code), &a);  // within the border before A's limit
    EXPECT_EQ(code, e3::htBorder);
    EXPECT_EQ(tree.CursorAt(248, 100), 2);
    std::string hint;
    TDockRect area;
    EXPECT_TRUE(tree.HintAt(100, 5, hint, area));
    EXPECT_EQ(hint, "Caption of A");
    EXPECT_EQ(area.Top, 0);
    // Over the splitter the hint is found but it is empty.
    EXPECT_TRUE(tree.HintAt(248, 100, hint, area));
    EXPECT_EQ(hint, "");
}

// A alone fills the site, so its right edge is at 500.
TEST(DockTree, CaptionClicksFloatOrClose) {
    TFakeSite site;
    Tg3DockTree tree(site);
    auto& a = site.Make("A");
    site.Dock(tree, a, e3::dsLeft);
    // 20 pixels from the right edge: the restore button floats the form.
    EXPECT_TRUE(tree.MouseDown(a.Bounds.Right - 20, 5));
    EXPECT_EQ(a.Floated, 1);
    // 10 pixels from the edge: the close button.
    tree.MouseDown(a.Bounds.Right - 10, 5);
    EXPECT_TRUE(tree.MouseUp(a.Bounds.Right - 10, 5));
    EXPECT_EQ(a.Closed, 1);
    EXPECT_EQ(a.Floated, 1);
    // Elsewhere on the caption: focus; a double click floats.
    tree.MouseDown(50, 5);
    EXPECT_EQ(a.Focused, 1);
    EXPECT_TRUE(tree.DblClick(50, 5));
    EXPECT_EQ(a.Floated, 2);
}

// The drag is clamped 18 pixels from each edge, so it stays between 18 and 482. Released at 300,
// the limit becomes 302, A ends at 298 and B starts at 302.
TEST(DockTree, SplitterStopsEighteenPixelsShort) {
    TFakeSite site;
    Tg3DockTree tree(site);
    auto& a = site.Make("A");
    auto& b = site.Make("B");
    site.Dock(tree, a, e3::dsLeft);
    site.Dock(tree, b, e3::dsRight);
    ASSERT_TRUE(tree.MouseDown(248, 100));
    ASSERT_TRUE(tree.Sizing());
    tree.MouseMove(3, 100);
    EXPECT_EQ(tree.SizingPos(), 18);
    tree.MouseMove(499, 100);
    EXPECT_EQ(tree.SizingPos(), 500 - 18);
    tree.MouseMove(300, 100);
    EXPECT_TRUE(tree.MouseUp(300, 100));
    EXPECT_EQ(tree.TopZone()->FirstChild->Limit, 302);
    EXPECT_EQ(a.Bounds.Right, 298);
    EXPECT_EQ(b.Bounds.Left, 302);
}

// A's zone ends at 250, and B and C split the remaining 250 pixels.
TEST(DockTree, HidingAndShowingRestoresTheSize) {
    TFakeSite site;
    Tg3DockTree tree(site);
    auto& a = site.Make("A");
    auto& b = site.Make("B");
    auto& c = site.Make("C");
    site.Dock(tree, a, e3::dsLeft);
    site.Dock(tree, b, e3::dsRight);
    site.Dock(tree, c, e3::dsRight);
    TDockRect before = c.Bounds;
    c.Visible = false;
    tree.VisibilityChanged(c, false);
    // While C is hidden, B extends to the site's edge.
    EXPECT_EQ(b.Bounds.Right, 500);  // B grows over C
    c.Visible = true;
    tree.VisibilityChanged(c, true);
    EXPECT_EQ(c.Bounds, before);
    // Once C is shown again, B once more ends 4 pixels before C.
    EXPECT_EQ(b.Bounds.Right, before.Left - 4);
}

// With nothing docked, a drop covers the whole client rectangle. Once A fills the site, the top
// and bottom sides give its left and right halves at full height, caption included.
TEST(DockTree, DropRectangles) {
    TFakeSite site;
    Tg3DockTree tree(site);
    auto& a = site.Make("A");
    auto& b = site.Make("B");
    auto& x = site.Make("X");
    EXPECT_EQ(tree.PositionDockRect(&x, nullptr, e3::dsTop), site.Client);
    site.Dock(tree, a, e3::dsLeft);
    EXPECT_EQ(tree.PositionDockRect(&x, nullptr, e3::dsTop), (TDockRect{0, 0, 250, 300}));
    EXPECT_EQ(tree.PositionDockRect(&x, nullptr, e3::dsBottom), (TDockRect{250, 0, 500, 300}));
    site.Dock(tree, b, e3::dsRight);
    TDockRect r = tree.PositionDockRect(&x, &b, e3::dsRight);
    // A drop on B's right side covers B's right half.
    EXPECT_EQ(r.Left, b.Bounds.Left + b.Bounds.Width() / 2);
    EXPECT_EQ(r.Right, b.Bounds.Right);
}

TEST(DockTree, StreamOfAnEmptySite) {
    TFakeSite site;
    Tg3DockTree tree(site);
    // The expected bytes are laid out exactly, with each integer built by Int32.
    std::string expected = Int32(0x40000) + Int32(0) + Int32(0) + Int32(0) + std::string(1, '\0') +
                           Int32(0) + Int32(0) + Int32(-1);
    EXPECT_EQ(tree.SaveToStream(), expected);
}

TEST(DockTree, StreamRoundTrip) {
    TFakeSite site;
    e3::Tg3CustomDockTree tree(site);
    auto& a = site.Make("A");
    auto& b = site.Make("B");
    auto& c = site.Make("C");
    auto& h = site.Make("Hidden");
    site.Dock(tree, a, e3::dsLeft);
    site.Dock(tree, b, e3::dsRight);
    site.Dock(tree, c, e3::dsBottom, &b);
    h.Visible = false;
    // Hidden is attached to the site but never docked into the tree, and it is still written to
    // the stream.
    site.AttachDockClient(h, false);
    std::string saved = tree.SaveToStream();
    std::vector<TDockRect> bounds{a.Bounds, b.Bounds, c.Bounds};

    TFakeSite other;
    // The bounds are cleared, so matching bounds after loading can only come from the stream.
    for (const char* n : {"A", "B", "C", "Hidden"}) other.Make(n).Bounds = {};
    e3::Tg3CustomDockTree loaded(other);
    loaded.LoadFromStream(saved);
    EXPECT_EQ(loaded.SaveToStream(), saved);
    EXPECT_EQ(other.Clients.size(), 4u);
    EXPECT_FALSE(other.ReloadDockedControl("Hidden")->DockVisible());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            static_cast<TFakeClient*>(other.ReloadDockedControl(std::string(1, "ABC"[i])))->Bounds,
            bounds[size_t(i)])
            << i;
    // Zones whose controls are missing are dropped.
    TFakeSite partial;
    // Only A exists in this site, so loading must skip the zones of the other controls and still
    // place A.
    partial.Make("A");
    e3::Tg3CustomDockTree t2(partial);
    t2.LoadFromStream(saved);
    EXPECT_NE(t2.FindControlZone(partial.ReloadDockedControl("A")), nullptr);
}

TEST(DockTree, SavingANamelessControlFails) {
    TFakeSite site;
    Tg3DockTree tree(site);
    // A control with an empty name docks without complaint, but saving throws EDockError.
    auto& a = site.Make("");
    site.Dock(tree, a, e3::dsLeft);
    try {
        tree.SaveToStream();
        FAIL();
    } catch (const e3::EDockError& e) {
        EXPECT_STREQ(e.what(), "Docked control must have a name");
    }
}

TEST(DockTree, StreamsCutAnywhereOrDamagedLoadSafely) {
    TFakeSite site;
    e3::Tg3CustomDockTree tree(site);
    for (const char* n : {"A", "B", "C"}) site.Dock(tree, site.Make(n), e3::dsRight);
    std::string saved = tree.SaveToStream();
    // Every prefix is loaded, from empty to the whole stream, and each load is followed by a
    // layout and a save.
    for (size_t n = 0; n <= saved.size(); ++n) {
        TFakeSite s2;
        for (const char* name : {"A", "B", "C"}) s2.Make(name);
        e3::Tg3CustomDockTree t(s2);
        t.LoadFromStream(std::string_view(saved).substr(0, n));
        t.ResetBounds(true);
        t.SaveToStream();
    }
    // Name lengths beyond the bytes left, negative levels, climbs above the top zone.
    std::vector<std::string> bad = {
        Int32(0x40000) + Int32(1) + Int32(0x7FFFFFFF) + "A",
        Int32(0x40000) + Int32(0) + Int32(0) + Int32(0) + "\1" + Int32(0) + Int32(-5) + "x",
        Int32(0x40000) + Int32(0) + Int32(0) + Int32(3) + "\1" + Int32(0) + Int32(0) + Int32(-1),
        Int32(0x40000) + Int32(0) + Int32(0) + Int32(0) + "\1" + Int32(0) + Int32(0) + Int32(1) +
            "\2" + Int32(5) + Int32(1) + "A" + Int32(-3) + "\0" + Int32(0) + Int32(0) + Int32(-1),
    };
    // A fixed seed keeps the 300 mutated streams the same on every run. Each stream has three
    // random bytes overwritten.
    std::mt19937 rng(9);
    for (int i = 0; i < 300; ++i) {
        std::string t = saved;
        for (int k = 0; k < 3; ++k) t[rng() % t.size()] = static_cast<char>(rng());
        bad.push_back(t);
    }
    // After each load, hit testing, layout and removing every attached control must all finish.
    for (const auto& b : bad) {
        TFakeSite s2;
        for (const char* name : {"A", "B", "C"}) s2.Make(name);
        e3::Tg3CustomDockTree t(s2);
        t.LoadFromStream(b);
        int code;
        t.HitTest(10, 10, code);
        t.ResetBounds(true);
        for (auto* c : s2.Clients) t.RemoveControl(*c);
    }
}

TEST(DockTree, RemovingOneOfTwoGivesTheOtherTheSite) {
    TFakeSite site;
    Tg3DockTree tree(site);
    auto& a = site.Make("A");
    auto& b = site.Make("B");
    site.Dock(tree, a, e3::dsLeft);
    site.Dock(tree, b, e3::dsRight);
    tree.RemoveControl(a);
    EXPECT_EQ(tree.TopZone()->FirstChild->ChildControl, &b);
    // The control that remains takes the whole site below its caption, and the removed control's
    // orientation is reset.
    EXPECT_EQ(b.Bounds, (TDockRect{0, 18, 500, 300}));
    EXPECT_EQ(a.Orientation, e3::TDockOrientation::doNoOrient);
}

TEST(DockTree, GradientBandsAndFrames) {
    // A width of 10 in bands of 3 gives bands at 0, 3 and 6, plus a 1-pixel remainder at 9. The
    // blue channel runs 0, 127.5 (rounded to 0x80) and 255.
    auto bands = e3::GradientBands({0, 0, 10, 4}, 0x000000, 0x0000FF, false, false, 3);
    ASSERT_EQ(bands.size(), 4u);  // three bands of 3 pixels, then the remainder
    EXPECT_EQ(bands[0].Color, 0x000000u);
    EXPECT_EQ(bands[1].Color, 0x000080u);  // 127.5 rounded
    EXPECT_EQ(bands[2].Color, 0x0000FFu);
    EXPECT_EQ(bands[3].Rect, (TDockRect{9, 0, 10, 4}));
    // A zero width yields no bands, and a band size of 1 over a width of 5 yields a single band.
    EXPECT_TRUE(e3::GradientBands({0, 0, 0, 4}, 1, 2, false, false, 255).empty());
    EXPECT_EQ(e3::GradientBands({0, 0, 5, 5}, 1, 2, false, false, 1).size(), 1u);
    // In a 200-pixel frame, the close button sits at 183 to 197 and the restore button just left
    // of it, at 168 to 182.
    auto l = e3::DockFrameLayout({0, 0, 200, 100}, true, true);
    EXPECT_EQ(l.Close, (TDockRect{183, 2, 197, 16}));
    EXPECT_EQ(l.Restore, (TDockRect{168, 2, 182, 16}));
    // With the last argument false, the close button spans 183 to 199 by 1 to 17, and two grip
    // lines are returned.
    auto g = e3::DockFrameLayout({0, 0, 200, 100}, true, false);
    EXPECT_EQ(g.Close, (TDockRect{183, 1, 199, 17}));
    ASSERT_EQ(g.GripLines.size(), 2u);
    EXPECT_EQ(g.GripLines[0], (TDockRect{2, 3, 180, 5}));
}

}  // namespace
