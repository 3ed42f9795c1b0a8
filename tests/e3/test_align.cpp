// Aligned children: their order along a side, the border kept free around them, and the
// layout held back while a window is built.
#include <gtest/gtest.h>

#include "E3TestEnv.h"
#include "e3Panel.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

using e3::Te3_Panel;
using e3test::TFormFixture;

namespace {

// The edge along the side (Top for alTop and alBottom, Left for alLeft and alRight).
int Edge(const vcl::TControl& c, vcl::TAlign side) {
    return side == vcl::alTop || side == vcl::alBottom ? c.Top() : c.Left();
}

// Where the control in place `i` from the side (0 = at the side) starts, for 20-pixel controls.
int Slot(const vcl::TWinControl& parent, vcl::TAlign side, int i) {
    switch (side) {
        case vcl::alTop:
        case vcl::alLeft:
            return 20 * i;
        case vcl::alBottom:
            return parent.ClientHeight() - 20 * (i + 1);
        default:
            return parent.ClientWidth() - 20 * (i + 1);
    }
}

void MoveAlongSide(vcl::TControl& c, vcl::TAlign side, int edge) {
    if (side == vcl::alTop || side == vcl::alBottom)
        c.SetTop(edge);
    else
        c.SetLeft(edge);
}

}  // namespace

TEST(Align, SameSideFollowsThePlaceAlongTheSideNotCreationOrder) {
    struct TCase {
        vcl::TAlign Side;
        int Outward;  // one pixel further out than the first control, along the side
    };
    const TCase cases[] = {
        {vcl::alTop, -1}, {vcl::alBottom, 1}, {vcl::alLeft, -1}, {vcl::alRight, 1}};
    for (const TCase& c : cases) {
        for (bool tie : {false, true}) {
            TFormFixture f;
            Te3_Panel* p[3];
            for (Te3_Panel*& x : p) {
                x = f.Make<Te3_Panel>();
                // Each new one starts beyond those already placed.
                x->SetBounds(0, 0, 20, 20);
                MoveAlongSide(*x, c.Side, -1000 * c.Outward);
                x->SetAlign(c.Side);
            }
            // Created in order: placed in order.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Edge(*p[i], c.Side), Slot(*f.Form, c.Side, i)) << c.Side << " " << i;
            // The last one moved beyond the first goes to the side; moved onto the first's
            // place it ties, and the earlier creation comes first.
            MoveAlongSide(*p[2], c.Side, Edge(*p[0], c.Side) + (tie ? 0 : c.Outward));
            const Te3_Panel* want[3] = {p[2], p[0], p[1]};
            if (tie) {
                want[0] = p[0];
                want[1] = p[2];
            }
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Edge(*want[i], c.Side), Slot(*f.Form, c.Side, i))
                    << "side " << c.Side << " tie " << tie << " place " << i;
            // Laying out again keeps the order.
            f.Form->AlignControls();
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Edge(*want[i], c.Side), Slot(*f.Form, c.Side, i));
        }
    }
}

TEST(Align, PanelBorderWidthInsetsTheAlignedChildren) {
    TFormFixture f;
    auto* panel = f.Make<Te3_Panel>();
    panel->SetBounds(10, 10, 200, 100);
    panel->SetBorderWidth(5);
    auto* top = f.Make<Te3_Panel>(panel);
    top->SetBounds(0, 0, 30, 20);
    top->SetAlign(vcl::alTop);
    auto* client = f.Make<Te3_Panel>(panel);
    client->SetAlign(vcl::alClient);
    auto bounds = [](const vcl::TControl& c) {
        return QRect(c.Left(), c.Top(), c.Width(), c.Height());
    };
    EXPECT_EQ(bounds(*top), QRect(5, 5, 190, 20));
    EXPECT_EQ(bounds(*client), QRect(5, 25, 190, 70));
    // A changed border lays the children out again.
    panel->SetBorderWidth(8);
    EXPECT_EQ(bounds(*top), QRect(8, 8, 184, 20));
    EXPECT_EQ(bounds(*client), QRect(8, 28, 184, 64));
    panel->SetBorderWidth(0);
    EXPECT_EQ(bounds(*top), QRect(0, 0, 200, 20));
    EXPECT_EQ(bounds(*client), QRect(0, 20, 200, 80));
    // The peers sit where the controls say.
    EXPECT_EQ(client->Peer()->geometry(), QRect(0, 20, 200, 80));
}

TEST(Align, HeldLayoutIsMadeOnceAtTheLastReleaseFromThePlacesGiven) {
    TFormFixture f;
    auto* panel = f.Make<Te3_Panel>();
    panel->SetBounds(0, 0, 100, 50);
    panel->DisableAlign();
    panel->DisableAlign();
    auto bounds = [](const vcl::TControl& c) {
        return QRect(c.Left(), c.Top(), c.Width(), c.Height());
    };
    // Made in the opposite order of their places along the top.
    auto* lower = f.Make<Te3_Panel>(panel);
    lower->SetBounds(0, 30, 10, 20);
    lower->SetAlign(vcl::alTop);
    auto* upper = f.Make<Te3_Panel>(panel);
    upper->SetBounds(0, 10, 10, 15);
    upper->SetAlign(vcl::alTop);
    auto* anchored = f.Make<Te3_Panel>(panel);
    anchored->SetBounds(150, 30, 40, 10);
    anchored->SetAnchors(vcl::akTop | vcl::akRight);
    // Held: nothing is laid out, and growing to the size the places were given for moves no
    // anchored child.
    panel->SetBounds(0, 0, 200, 80);
    EXPECT_TRUE(panel->AlignDisabled());
    EXPECT_EQ(bounds(*lower), QRect(0, 30, 10, 20));
    EXPECT_EQ(bounds(*upper), QRect(0, 10, 10, 15));
    EXPECT_EQ(bounds(*anchored), QRect(150, 30, 40, 10));
    panel->EnableAlign();  // still held once
    EXPECT_EQ(bounds(*lower), QRect(0, 30, 10, 20));
    panel->EnableAlign();
    EXPECT_FALSE(panel->AlignDisabled());
    EXPECT_EQ(bounds(*upper), QRect(0, 0, 200, 15));
    EXPECT_EQ(bounds(*lower), QRect(0, 15, 200, 20));
    EXPECT_EQ(bounds(*anchored), QRect(150, 30, 40, 10));
    // Released, a resize moves the anchored child again; a release too many does nothing.
    panel->SetWidth(220);
    EXPECT_EQ(bounds(*anchored), QRect(170, 30, 40, 10));
    panel->EnableAlign();
    EXPECT_FALSE(panel->AlignDisabled());
    EXPECT_EQ(bounds(*upper), QRect(0, 0, 220, 15));
}

TEST(Align, FormBorderWidthInsetsTheAlignedChildren) {
    TFormFixture f;
    f.Form->SetBorderWidth(6);
    auto* top = f.Make<Te3_Panel>();
    top->SetBounds(0, 0, 30, 20);
    top->SetAlign(vcl::alTop);
    EXPECT_EQ(top->Width(), 400 - 12);
    // The child's origin is the form's client origin, inside the border.
    QWidget* formPeer = f.Form->Peer();
    EXPECT_EQ(top->Peer()->mapTo(formPeer, QPoint(0, 0)), QPoint(6, 6));
}

// A form smaller than what its controls need lays them out in an area of that need and scrolls
// it; one with room lays them out in its client area. What a child needs: its size where it does
// not stretch, the gaps its anchors hold, and what the controls inside a stretched container
// need; a control that places its children itself counts by its constraints only.
TEST(Align, AFormScrollsWhatItsControlsNeedBeyondItsRoom) {
    TFormFixture f;
    vcl::TForm& form = *f.Form;
    ASSERT_TRUE(form.AutoScroll());
    auto* top = f.Make<Te3_Panel>();
    top->SetBounds(0, 0, 400, 40);
    top->SetAlign(vcl::alTop);
    auto* edit = f.Make<Te3_Panel>(top);  // stretched by its anchors, 10 from either edge
    edit->SetBounds(10, 5, 380, 30);
    edit->SetAnchors(vcl::akLeft | vcl::akTop | vcl::akRight);
    auto* fixedRight = f.Make<Te3_Panel>(top);  // held 4 from the right edge
    fixedRight->SetBounds(300, 5, 96, 30);
    fixedRight->SetAnchors(vcl::akTop | vcl::akRight);
    auto* box = f.Make<Te3_Panel>();  // a fixed place below the band
    box->SetBounds(8, 60, 350, 300);
    auto* client = f.Make<Te3_Panel>();
    client->SetAlign(vcl::alClient);

    // The box reaches 8 + 350 across and 60 + 300 down; the band needs 10 + 10 (the stretched
    // panel needs nothing itself) and 96 + 4.
    EXPECT_EQ(form.ChildrenNeed(), QSize(358, 360));
    form.Show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QScrollArea* area = form.ScrollArea();
    ASSERT_NE(area, nullptr);
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_EQ(form.LayoutSize(), QSize(form.ClientWidth() - bar, 360));  // taller than 300
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_EQ(client->Height(), 360 - 40);

    // Narrower than the band's right panel and the box: both bars; the stretched panel keeps
    // its gaps, the right panel its distance from the edge.
    form.SetBounds(0, 0, 200, 150);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(form.LayoutSize(), QSize(358, 360));
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_EQ(edit->Width(), 358 - 20);
    EXPECT_EQ(fixedRight->Left() + fixedRight->Width(), 358 - 4);

    // Room again: the client area is the layout area and no bar shows.
    form.SetBounds(0, 0, 600, 500);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(form.LayoutSize(), QSize(form.ClientWidth(), form.ClientHeight()));
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(edit->Width(), 600 - 20);

    // A child that grows later asks for more once the events have run.
    box->SetHeight(700);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(form.LayoutSize().height(), 760);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
}
