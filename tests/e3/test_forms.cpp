// Form placement by Position, as the class library means its values, and windows fitted to their
// screen when shown.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "E3TestEnv.h"
#include "vclForms.h"

namespace {

TEST(FormPosition, EachValuePlacesTheFormAsTheClassLibraryDoes) {
    vcl::TForm main(nullptr);
    vcl::Application().SetMainForm(&main);
    main.SetBounds(100, 50, 600, 400);
    main.Show();
    const int sw = vcl::ScreenWidth(), sh = vcl::ScreenHeight();
    ASSERT_GT(sw, 0);
    struct Case {
        vcl::TPosition Position;
        bool OwnedByMain;
        int Left, Top;
    };
    const Case cases[] = {
        {vcl::poDesigned, false, 7, 9},
        {vcl::poScreenCenter, false, (sw - 200) / 2, (sh - 100) / 2},
        {vcl::poDesktopCenter, false, (sw - 200) / 2, (sh - 100) / 2},
        {vcl::poMainFormCenter, false, 100 + 200, 50 + 150},
        {vcl::poOwnerFormCenter, true, 100 + 200, 50 + 150},
        {vcl::poOwnerFormCenter, false, 100 + 200, 50 + 150},  // no owner form: the main form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Position));
        vcl::TForm f(c.OwnedByMain ? &main : nullptr);
        f.SetBounds(7, 9, 200, 100);
        f.SetPosition(c.Position);
        f.Show();
        EXPECT_EQ(f.Left(), c.Left);
        EXPECT_EQ(f.Top(), c.Top);
        f.Hide();
    }
    // The main form itself, centred on the main form, goes to the middle of the screen.
    main.Hide();
    main.SetPosition(vcl::poMainFormCenter);
    main.Show();
    EXPECT_EQ(main.Left(), (sw - 600) / 2);
    main.Hide();
    vcl::Application().SetMainForm(nullptr);
}

// A window larger than its screen's available area shrinks to it when shown, its whole frame on
// the screen; a window that fits keeps its place and size exactly. Runs on the tests' screen and,
// as e3.fit.small, on a screen of 1600x1000.
TEST(FormFit, ALargerWindowShrinksToTheScreenAndOneThatFitsStaysAsItIs) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    {
        vcl::TForm large(nullptr);
        const int width = area.width() + 300, height = area.height() + 200;
        large.SetBounds(area.left() + 40, area.top() + 30, width, height);
        large.Show();
        const QRect frame = large.Peer()->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " on " << area.width() << "x" << area.height();
        EXPECT_LT(large.Width(), width);
        EXPECT_LT(large.Height(), height);
        // The window system's frame is all that is taken off beyond the screen.
        EXPECT_EQ(frame.width(), area.width());
        EXPECT_EQ(frame.height(), area.height());
        EXPECT_EQ(large.Peer()->size(), QSize(large.Width(), large.Height()));
        large.Hide();
    }
    {
        vcl::TForm fits(nullptr);
        fits.SetBounds(area.left() + 120, area.top() + 80, 640, 400);
        fits.Show();
        EXPECT_EQ(fits.Left(), area.left() + 120);
        EXPECT_EQ(fits.Top(), area.top() + 80);
        EXPECT_EQ(fits.Width(), 640);
        EXPECT_EQ(fits.Height(), 400);
        EXPECT_EQ(fits.Peer()->size(), QSize(640, 400));
        fits.Hide();
    }
}

}  // namespace
