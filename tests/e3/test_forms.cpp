// Form placement by Position, as the class library means its values.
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

}  // namespace
