// The main menu shown as a form's menu bar: entries, state kept in step with the items,
// clicks, sub-menus, menus opened and run by keys, and the client area below the bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTest>
#include <QWindow>

#include "E3TestEnv.h"
#include "e3Edit.h"
#include "e3Menus.h"
#include "e3Panel.h"
#include "vclImages.h"

using namespace e3;

namespace {

// A form that may refuse menu commands.
class TRefusingForm : public vcl::TForm {
public:
    TRefusingForm() : vcl::TForm(nullptr) {}
    bool AllowCommand(vcl::TControl* source) override { return source != nullptr || Allow; }
    bool Allow = true;
};

struct MenuBarTest : ::testing::Test {
    std::unique_ptr<TRefusingForm> Form = std::make_unique<TRefusingForm>();
    std::vector<std::string> Log;
    void SetUp() override { Form->SetBounds(0, 0, 400, 300); }
    void TearDown() override { SetMenuImageLookup(nullptr); }
    Te3MenuItem* Item(vcl::TComponent* parent, const std::string& name,
                      const std::string& caption) {
        auto* it = new Te3MenuItem(Form.get());
        it->SetName(name);
        it->SetCaption(caption);
        dynamic_cast<IMenuItemHost*>(parent)->AddMenuItem(it);
        e3test::Record(*it, "OnClick", Log, name);
        return it;
    }
    QMenuBar* Bar() { return Form->MenuBar(); }
    QList<QAction*> BarActions() { return Bar() ? Bar()->actions() : QList<QAction*>(); }
};

QStringList Texts(const QList<QAction*>& actions) {
    QStringList t;
    for (QAction* a : actions) t << (a->isSeparator() ? QString("-") : a->text());
    return t;
}

}  // namespace

TEST_F(MenuBarTest, BarSitsAboveTheClientAreaWhichKeepsItsLayout) {
    auto* panel = new Te3_Panel(Form.get());
    panel->SetParent(Form.get());
    panel->SetAlign(vcl::alClient);
    auto* corner = new Te3_Panel(Form.get());
    corner->SetParent(Form.get());
    corner->SetBounds(300, 250, 90, 40);
    corner->SetAnchors(vcl::akRight | vcl::akBottom);
    Form->Peer();

    auto* menu = new Te3_MainMenu(Form.get());
    ASSERT_EQ(Form->Menu(), menu);
    const int bar = Form->MenuBarHeight();
    ASSERT_GT(bar, 0);
    EXPECT_EQ(Form->Height(), 300 + bar);  // the client area keeps its size
    EXPECT_EQ(Form->ClientHeight(), 300);
    EXPECT_EQ(panel->Height(), 300);
    EXPECT_EQ(corner->Top(), 250);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(Bar()->geometry(), QRect(0, 0, 400, bar));
    EXPECT_EQ(panel->Peer()->mapTo(Form->Peer(), QPoint(0, 0)), QPoint(0, bar));

    // Anchors follow the client area when the form is resized.
    Form->SetClientHeight(320);
    EXPECT_EQ(Form->Height(), 320 + bar);
    EXPECT_EQ(corner->Top(), 270);
    EXPECT_EQ(panel->Height(), 320);

    // Without the menu the bar goes and the client area still keeps its size.
    delete menu;
    EXPECT_EQ(Form->Menu(), nullptr);
    EXPECT_EQ(Form->MenuBarHeight(), 0);
    EXPECT_EQ(Form->Height(), 320);
    EXPECT_EQ(panel->Peer()->mapTo(Form->Peer(), QPoint(0, 0)), QPoint(0, 0));
    EXPECT_FALSE(Bar() && Bar()->isVisibleTo(Form->Peer()));
}

TEST_F(MenuBarTest, EntriesFollowTheItems) {
    auto* menu = new Te3_MainMenu(Form.get());
    auto* file = Item(menu, "mniFile", "&File");
    auto* open = Item(file, "mniOpen", "&Open");
    open->ShortCut = 0x4000 | 'O';
    Item(file, "mniSep", "-");
    auto* exitItem = Item(file, "mniExit", "E&xit");
    exitItem->SetEnabled(false);
    auto* hidden = Item(file, "mniHidden", "Hidden");
    hidden->SetVisible(false);
    auto* help = Item(menu, "mniHelp", "&Help");
    EXPECT_EQ(Bar(), nullptr);  // no peer yet: the bar is made with it
    Form->Peer();
    ASSERT_NE(Bar(), nullptr);

    ASSERT_EQ(Texts(BarActions()), QStringList({"&File", "&Help"}));
    QMenu* sub = BarActions()[0]->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(BarActions()[1]->menu(), nullptr);
    ASSERT_EQ(Texts(sub->actions()), QStringList({"&Open", "-", "E&xit", "Hidden"}));
    EXPECT_FALSE(sub->actions()[2]->isEnabled());
    EXPECT_FALSE(sub->actions()[3]->isVisible());
    EXPECT_EQ(open->Action(), sub->actions()[0]);
    EXPECT_EQ(help->Action(), BarActions()[1]);

    // The shortcut set before the bar was made, and one set through a property path.
    EXPECT_EQ(open->Action()->shortcut(), QKeySequence("Ctrl+O"));
    vcl::SetPropText(*open, "ShortCut", std::to_string(0x2000 | 0x8000 | vcl::VK_F1));
    EXPECT_EQ(open->Action()->shortcut(), QKeySequence("Shift+Alt+F1"));
    vcl::SetPropText(*open, "ShortCut", "0");
    EXPECT_TRUE(open->Action()->shortcut().isEmpty());

    // State changes show at once, without a new bar.
    QAction* action = exitItem->Action();
    exitItem->SetEnabled(true);
    exitItem->SetCaption("&Quit");
    hidden->SetVisible(true);
    exitItem->SetChecked(true);
    EXPECT_EQ(exitItem->Action(), action);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(action->text(), "&Quit");
    EXPECT_TRUE(action->isChecked());
    EXPECT_TRUE(hidden->Action()->isVisible());
    file->SetEnabled(false);
    EXPECT_FALSE(BarActions()[0]->isEnabled());

    // Images: given through _ItemImage, emptied by an unknown name.
    vcl::TBitmap img(QPixmap(16, 16));
    img.Pixmap.fill(Qt::blue);
    SetMenuImageLookup([&](const std::string& n) { return n == "open" ? &img : nullptr; });
    vcl::SetPropText(*menu, "_ItemImage", "MNIOPEN<|>open");
    EXPECT_FALSE(open->Action()->icon().isNull());
    EXPECT_TRUE(open->BitmapTransparent());
    vcl::SetPropText(*menu, "_ItemImage", "mniOpen<|>nothing");
    EXPECT_TRUE(open->Action()->icon().isNull());

    // Structure: moved, cleared and added items show in the bar.
    help->SetMenuIndex(0);
    EXPECT_EQ(Texts(BarActions()), QStringList({"&Help", "&File"}));
    vcl::SetPropText(*menu, "_Clear", "");
    EXPECT_TRUE(BarActions().isEmpty());
    EXPECT_GT(Form->MenuBarHeight(), 0);  // an empty bar stays
    Item(menu, "mniNew", "&New");
    EXPECT_EQ(Texts(BarActions()), QStringList({"&New"}));
    QApplication::processEvents();
}

TEST_F(MenuBarTest, ClicksRunTheItemsEvents) {
    auto* menu = new Te3_MainMenu(Form.get());
    auto* edit = Item(menu, "mniEdit", "&Edit");
    auto* copy = Item(edit, "mniCopy", "&Copy");
    auto* wrap = Item(edit, "mniWrap", "&Wrap");
    wrap->AutoCheck = true;
    auto* top = Item(menu, "mniAbout", "&About");
    Form->Peer();

    copy->Action()->trigger();
    top->Action()->trigger();
    // Opening a sub-menu is a click on its item.
    emit edit->Action()->menu()->aboutToShow();
    EXPECT_EQ(Log, (std::vector<std::string>{"mniCopy", "mniAbout", "mniEdit"}));

    wrap->Action()->trigger();
    EXPECT_TRUE(wrap->Checked());
    EXPECT_TRUE(wrap->Action()->isChecked());
    wrap->Action()->trigger();
    EXPECT_FALSE(wrap->Checked());
    EXPECT_FALSE(wrap->Action()->isChecked());

    // A disabled item and a form that refuses menu commands run nothing.
    Log.clear();
    copy->SetEnabled(false);
    copy->Action()->trigger();
    copy->Click();
    Form->Allow = false;
    top->Action()->trigger();
    EXPECT_TRUE(Log.empty());
    Form->Allow = true;

    // An item whose click empties the menu (as a reply may): nothing runs on freed items.
    top->SetEvent("OnClick", "TNotifyEvent",
                  vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([menu](vcl::TObject*) {
                                      vcl::TDispatchScope scope;  // as during a round trip
                                      menu->Clear();
                                  })));
    QAction* stale = top->Action();
    stale->trigger();
    vcl::FlushReleased();
    EXPECT_TRUE(BarActions().isEmpty());
    QApplication::processEvents();
}

// Keys as a window system gives them (through the window's shortcuts): Alt and a menu's letter,
// or Alt alone and Down, open the menu, which stays open while opening it clicks its item; the
// item's letter runs its command, and the focus is back on the field that had it.
TEST_F(MenuBarTest, MenuOpenedByKeysStaysOpenAndItsCommandGivesTheFocusBack) {
    auto* edit = new Te3_Edit(Form.get());
    edit->SetParent(Form.get());
    edit->SetBounds(10, 10, 100, 21);
    auto* menu = new Te3_MainMenu(Form.get());
    auto* file = Item(menu, "mniFile", "&File");
    Item(file, "mniRefresh", "&Refresh");
    Item(Item(menu, "mniHelp", "&Help"), "mniAbout", "&About");
    Form->Show();
    QWindow* window = Form->Peer()->windowHandle();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (bool altAlone : {false, true}) {
        const char* how = altAlone ? "Alt, Down" : "Alt+F";
        Log.clear();
        edit->SetFocus();
        ASSERT_EQ(QApplication::focusWidget(), edit->Peer()) << how;
        if (altAlone) {
            QTest::keyClick(window, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyClick(window, Qt::Key_Down);
        } else {
            QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
        }
        EXPECT_EQ(QApplication::activePopupWidget(), file->Action()->menu()) << how;
        QTest::keyClick(window, Qt::Key_R);
        EXPECT_EQ(Log, (std::vector<std::string>{"mniFile", "mniRefresh"})) << how;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << how;
        EXPECT_EQ(QApplication::focusWidget(), edit->Peer()) << how;
    }
    Form->Hide();
}

TEST_F(MenuBarTest, FormMousePositionsAreInTheClientArea) {
    std::vector<int> ys;
    Form->SetEvent(
        "OnMouseDown", "TMouseEvent",
        vcl::MakeMethod("TMouseEvent",
                        vcl::TMouseEvent([&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState,
                                             int, int y) { ys.push_back(y); })));
    Form->Peer();
    e3test::SendMouse(*Form, QEvent::MouseButtonPress, 10, 5);
    new Te3_MainMenu(Form.get());
    const int bar = Form->MenuBarHeight();
    e3test::SendMouse(*Form, QEvent::MouseButtonPress, 10, bar + 5);
    EXPECT_EQ(ys, (std::vector<int>{5, 5}));
}

// The overflow button every menu bar has shows the style's own icon (made when first drawn),
// the same pixels as the style without the application's deferral.
TEST(MenuBarIcon, OverflowIconIsTheStylesOwn) {
    QMenuBar bar;
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    for (QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon deferred = QApplication::style()->standardIcon(which);
        const QIcon own = proxy->baseStyle()->standardIcon(which);
        ASSERT_FALSE(own.isNull());
        EXPECT_FALSE(deferred.isNull());
        EXPECT_EQ(deferred.availableSizes(), own.availableSizes());
        for (const QSize size : {QSize(16, 16), QSize(32, 32)})
            for (const qreal scale : {1.0, 2.0})
                EXPECT_EQ(deferred.pixmap(size, scale).toImage(), own.pixmap(size, scale).toImage())
                    << which << " " << size.width() << " at " << scale;
    }
}

// Pictures read in the format named: the format's pixels, or null for bytes of another format
// or none.
TEST(ReadImage, ReadsOnlyTheFormatNamed) {
    QImage picture(5, 3, QImage::Format_ARGB32);
    picture.fill(QColor(10, 20, 30, 128));
    picture.setPixelColor(4, 2, QColor(200, 100, 0, 255));
    const auto encode = [&](const char* format) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        picture.save(&out, format);
        return bytes;
    };
    const QByteArray png = encode("PNG"), bmp = encode("BMP");
    const QImage read = vcl::ReadImage(png.constData(), static_cast<size_t>(png.size()), "PNG");
    EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), picture);
    const struct {
        QByteArray Bytes;
        const char* Format;
    } refused[] = {{bmp, "PNG"}, {png, "BMP"}, {png.left(png.size() / 2), "PNG"},
                   {QByteArray("not a picture"), "PNG"}, {QByteArray(), "PNG"}};
    for (const auto& c : refused)
        EXPECT_TRUE(vcl::ReadImage(c.Bytes.constData(), static_cast<size_t>(c.Bytes.size()),
                                   c.Format).isNull())
            << c.Format << " " << c.Bytes.size();
    EXPECT_TRUE(vcl::ReadImage(nullptr, 0, "PNG").isNull());
}
