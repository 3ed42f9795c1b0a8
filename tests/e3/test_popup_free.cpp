// A control forgets a popup menu that is freed before it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>

#include "E3TestEnv.h"
#include "e3Menus.h"
#include "e3Panel.h"

using namespace e3;

namespace {

// Stands in for the popup step: it counts each request and returns -1 without opening anything, so
// no real menu blocks the test.
class CountingDriver : public vcl::TQtModalDriver {
public:
    int Popups = 0;
    int PopupMenu(const std::vector<std::string>&, int, int) override {
        ++Popups;
        return -1;
    }
};

}  // namespace

TEST(PopupMenuLifetime, FreedMenuIsDroppedByTheControlsThatNamedIt) {
    // Declared before the fixture, so it is destroyed after the form.
    CountingDriver driver;
    vcl::SetModalDriver(&driver);
    e3test::TFormFixture F;
    auto* panel = F.Make<Te3_Panel>();
    panel->SetBounds(10, 10, 100, 50);
    auto* popup = new Te3_PopupMenu(F.Form.get());
    auto* item = new Te3MenuItem(F.Form.get());
    item->SetCaption("A");
    popup->AddMenuItem(item);
    panel->SetPopupMenu(popup);
    // Panel and form both name the same popup, so freeing it must clear two references.
    F.Form->SetPopupMenu(popup);
    F.Form->Show();
    auto rightClick = [&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 4),
                            panel->Peer()->mapToGlobal(QPoint(3, 4)));
        QApplication::sendEvent(panel->Peer(), &e);
    };
    rightClick();
    // One right-click reaches the driver exactly once, proving the popup is wired before it is
    // freed.
    EXPECT_EQ(driver.Popups, 1);

    delete popup;
    EXPECT_EQ(panel->PopupMenu(), nullptr);
    EXPECT_EQ(F.Form->PopupMenu(), nullptr);
    rightClick();  // nothing left to open, and nothing freed is touched
    EXPECT_EQ(driver.Popups, 1);
    // The driver is global state; reset it so later tests do not reach this local object.
    vcl::SetModalDriver(nullptr);
}
