// The progress dialog's window: centred on the screen, in front, without title-bar buttons, and
// a close from the title bar cancels the run.
#include <gtest/gtest.h>

#include <QCloseEvent>

#include "E3TestEnv.h"
#include "e3FormGauge.h"

using namespace e3;

namespace {

TEST(FormGaugeWindow, CentredOnTopWithoutTitleBarButtons) {
    TFormGauge g(nullptr);
    g.Show();
    const Qt::WindowFlags f = g.Peer()->windowFlags();
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(f & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowSystemMenuHint);
    EXPECT_EQ(g.Left(), (vcl::ScreenWidth() - g.Width()) / 2);
    EXPECT_EQ(g.Top(), (vcl::ScreenHeight() - g.Height()) / 2);
    g.Hide();
}

// The gauge as the dialog lays it out.
TEST(FormGaugeWindow, GaugeLayout) {
    TFormGauge g(nullptr);
    Te3_Gauge* bar = g.ProgressBar();
    EXPECT_EQ(bar->BoxCount(), 98);
    EXPECT_EQ(bar->BoxWidth(), 5);
    EXPECT_EQ(bar->BoxColor(), 12937777);
    EXPECT_EQ(bar->Color(), 14215660);
    EXPECT_EQ(bar->Progress(), 0);
    EXPECT_EQ(bar->TextFont()->Name(), "MS Sans Serif");
    EXPECT_EQ(bar->TextFont()->Height(), -11);
    EXPECT_EQ(g.ClientWidth(), 508);
    EXPECT_EQ(g.ClientHeight(), 343);
    // Everything the dialog publishes can only be set.
    for (const char* name : {"_Execute", "_Show", "_ShowModal", "_Resize", "Cancel", "MaxValue",
                             "MinValue", "Progress"}) {
        const vcl::TPropInfo* p = vcl::GetPropInfo(g, name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_TRUE(p->HasSetter()) << name;
        EXPECT_FALSE(p->HasGetter()) << name;
    }
}

TEST(FormGaugeWindow, TitleBarCloseCancelsTheRun) {
    TFormGauge g(nullptr);
    g.ProgressBar()->SetMaxValue(10);
    g.Show();
    int steps = 0;
    g.OnProgress = [&](vcl::TObject*) {
        ++steps;
        g.ProgressBar()->SetProgress(steps);
        if (steps == 2) {
            QCloseEvent close;  // what the window manager sends for the title bar's close
            QApplication::sendEvent(g.Peer(), &close);
        }
    };
    bool cancelAtEnd = false;
    g.OnMaxValue = [&](vcl::TObject*) { cancelAtEnd = g.Cancel(); };
    g.RunProgressLoop();
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(cancelAtEnd);
    EXPECT_FALSE(g.Visible());
}

}  // namespace
