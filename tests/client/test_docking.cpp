// Docking client forms into panels and page controls of the main window through their
// _ManualDock and _ManualFloat commands, laid out by the program's dock tree.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>

#include "ClientTestEnv.h"
#include "e3Events.h"
#include "e3PageControl.h"
#include "e3Panel.h"
#include "g3ClientPaths.h"
#include "g3DockSite.h"
#include "vclDocking.h"

namespace {

using e3::Te3_ClientForm;

// Each test starts with an empty main window named "FormTools" that holds a dock panel and a page
// control. Tests create floating forms and dock them by writing the "_ManualDock" text property,
// which takes a site name, optionally followed by "<|>" and a number.
class Docking : public e3test::ClientTest {
protected:
    // The dock tree is installed before any control exists, so the panel created below already
    // lays out its clients through the tree. The main window is registered as the application's
    // main form so names can be looked up in it.
    void SetUp() override {
        ClientTest::SetUp();
        e3::InstallDockTree();
        Main = new Te3_ClientForm(&vcl::Application());
        Main->SetName("FormTools");
        Main->SetCaption("Tools");
        vcl::Application().SetMainForm(Main);
        Main->SetBounds(0, 0, 640, 480);
        Panel = new e3::Te3_Panel(Main);
        Panel->SetName("pnlDock");
        Panel->SetParent(Main);
        // The panel starts 600 wide and 100 high at the top of the main window. Docking resizes
        // it, and undocking returns it to these 100 pixels.
        Panel->SetBounds(0, 0, 600, 100);
        // Both dock flags are set, so the panel takes dropped clients and manages them through the
        // dock tree. The page control gets neither flag.
        Panel->SetDockSite(true);
        Panel->SetUseDockManager(true);
        Pages = new e3::Te3_PageControl(Main);
        Pages->SetName("pcDock");
        Pages->SetParent(Main);
        // The page control sits below the panel, 600 by 200, and keeps that size throughout.
        Pages->SetBounds(0, 250, 600, 200);
    }
    // Makes a visible floating form at (50, 50) with the given size, owned by the application
    // rather than the main window. It stays outside the main window until a test docks it.
    Te3_ClientForm* Form(const std::string& name, const std::string& caption, int w, int h) {
        auto* f = new Te3_ClientForm(&vcl::Application());
        f->SetName(name);
        f->SetCaption(caption);
        f->SetBounds(50, 50, w, h);
        f->SetVisible(true);
        return f;
    }
    // Returns left, top, width and height in that order, not a right and bottom edge as in TRect.
    // The expected vectors below compare against these four values.
    static std::vector<int> Box(const vcl::TControl& c) {
        return {c.Left(), c.Top(), c.Width(), c.Height()};
    }
    Te3_ClientForm* Main = nullptr;
    e3::Te3_Panel* Panel = nullptr;
    e3::Te3_PageControl* Pages = nullptr;
};

TEST_F(Docking, TwoFormsSideBySideInAPanelThatGrows) {
    auto* a = Form("FormA", "Sessions", 300, 200);
    auto* b = Form("FormB", "Locks", 300, 150);
    // The form is found by its name in the main window, then made the panel's child and docked
    // client.
    vcl::SetPropText(*a, "_ManualDock", "pnlDock<|>1");  // top: becomes left
    EXPECT_EQ(vcl::HostDockSite(*a), Panel);
    EXPECT_EQ(a->Parent(), Panel);
    EXPECT_EQ(Panel->Height(), 200);  // grown to the form's undock height
    EXPECT_EQ(Panel->HeightBeforeDocking(), 100);
    // The docked form fills the panel's full 600 width. It starts at y 18 because an 18 pixel
    // caption bar sits above it, which leaves 200 - 18 = 182 for its height.
    EXPECT_EQ(Box(*a), (std::vector<int>{0, 18, 600, 182}));
    // The site name is written in capitals here, yet the dock still finds "pnlDock", so the name
    // lookup ignores case.
    vcl::SetPropText(*b, "_ManualDock", "PNLDOCK<|>2");  // bottom: becomes right
    // The two clients split the 600 pixels. The first is 296 wide, the second starts at 300, and
    // the 4 pixel gap between 296 and 300 is the splitter that a later test drags.
    EXPECT_EQ(Box(*a), (std::vector<int>{0, 18, 296, 182}));
    EXPECT_EQ(Box(*b), (std::vector<int>{300, 18, 300, 182}));
    e3::Tg3CustomDockTree* tree = e3::DockTreeOf(*Panel);
    ASSERT_NE(tree, nullptr);
    // Both forms sit as two children of the tree's top zone, one beside the other.
    EXPECT_EQ(tree->TopZone()->ChildCount(), 2);

    Main->SetVisible(true);
    vcl::Application().ProcessMessages();
    // The screenshot is saved only as a test artefact. Nothing below checks its pixels.
    QPixmap shot = Main->Peer()->grab();
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    EXPECT_TRUE(shot.save(QString(E3_TEST_ARTEFACT_DIR) + "/DockedForms.png", "PNG"));

    // Floating one form gives the other the whole panel; floating both restores the height.
    vcl::SetPropText(*b, "_ManualFloat", "10<|>20");
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(Box(*b),
              (std::vector<int>{10, 20, 300 + 205 - 10, 182 + 396 - 20}));  // its docked size
    // With the other client gone, the remaining form takes back the whole 600 pixel width. The
    // panel keeps its grown height of 200.
    EXPECT_EQ(Box(*a), (std::vector<int>{0, 18, 600, 182}));
    EXPECT_EQ(Panel->Height(), 200);
    // An empty "_ManualFloat" text floats the form without a position. It keeps its docked size
    // and appears at the point checked next.
    vcl::SetPropText(*a, "_ManualFloat", "");
    EXPECT_EQ(Box(*a), (std::vector<int>{205, 396, 600, 182}));
    // The last client has left, so the panel drops back to the 100 pixels recorded in
    // HeightBeforeDocking.
    EXPECT_EQ(Panel->Height(), 100);
    EXPECT_TRUE(vcl::DockClients(*Panel).empty());
}

TEST_F(Docking, ClientAlignmentDocksWithoutAZone) {
    auto* a = Form("FormA", "Sessions", 300, 200);
    // A site name with no "<|>" part docks the form as a client of the panel, but gives it no zone
    // in the dock tree, as the next check shows.
    vcl::SetPropText(*a, "_ManualDock", "pnlDock");
    EXPECT_EQ(vcl::HostDockSite(*a), Panel);
    EXPECT_EQ(e3::DockTreeOf(*Panel)->FindControlZone(e3::DockClientOf(*Panel, *a)), nullptr);
    // A name the main window does not have: the form stays floating.
    auto* b = Form("FormB", "Locks", 300, 150);
    // The lookup fails quietly: no exception is thrown, and the form keeps no parent and no host.
    vcl::SetPropText(*b, "_ManualDock", "nothing<|>3");
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(vcl::HostDockSite(*b), nullptr);
}

// A form cannot be docked into a panel that it owns itself (one its text form placed in the main
// window): that would put it inside itself. The dock is refused before anything changes, and
// names are still found.
TEST_F(Docking, AFormIsNotDockedIntoAPanelItOwns) {
    auto* a = Form("FormA", "Sessions", 300, 200);
    // This panel is owned by FormA but parented to the main window. Docking FormA into it would
    // make the form its own ancestor.
    auto* own = new e3::Te3_Panel(a);
    own->SetName("pnlOwn");
    own->SetParent(Main);
    own->SetDockSite(true);
    own->SetUseDockManager(true);
    // The refusal comes as an EVclError. The checks that follow show that the parent, the host and
    // the panel's client list are all unchanged.
    EXPECT_THROW(vcl::SetPropText(*a, "_ManualDock", "pnlOwn<|>3"), vcl::EVclError);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(vcl::HostDockSite(*a), nullptr);
    EXPECT_TRUE(vcl::DockClients(*own).empty());
    // An unknown name gives nullptr rather than an error.
    EXPECT_EQ(e3::FindClientComponent(Main, "nosuch"), nullptr);
    vcl::SetPropText(*a, "_ManualDock", "pnlDock<|>3");  // elsewhere it docks
    EXPECT_EQ(vcl::HostDockSite(*a), Panel);
}

TEST_F(Docking, HidingAndShowingADockedForm) {
    auto* a = Form("FormA", "Sessions", 300, 200);
    auto* b = Form("FormB", "Locks", 300, 150);
    vcl::SetPropText(*a, "_ManualDock", "pnlDock<|>3");
    vcl::SetPropText(*b, "_ManualDock", "pnlDock<|>4");
    // The second client's box is kept so the test can check that showing it again restores the
    // same place.
    std::vector<int> before = Box(*b);
    b->SetVisible(false);
    // Hiding a client frees its part of the panel. The remaining client then spans the full 600
    // pixels.
    EXPECT_EQ(a->Width(), 600);  // the neighbour grows over it
    b->SetVisible(true);
    EXPECT_EQ(Box(*b), before);
    a->SetVisible(false);
    b->SetVisible(false);
    // Once no visible client is left, the panel shrinks to its height from before docking, even
    // though both forms are still docked.
    EXPECT_EQ(Panel->Height(), 100);  // the last visible client left
    a->SetVisible(true);
    // Showing one client again makes the panel grow back to 200.
    EXPECT_EQ(Panel->Height(), 200);
}

TEST_F(Docking, CaptionBarClicksFloatAndClose) {
    auto* a = Form("FormA", "Sessions", 300, 200);
    vcl::SetPropText(*a, "_ManualDock", "pnlDock<|>3");
    e3::Tg3CustomDockTree* tree = e3::DockTreeOf(*Panel);
    // The point is 10 pixels from the client's right edge at y 5, inside the 18 pixel caption bar.
    // There the press and release hit the close button, which hides the form but leaves it docked.
    tree->MouseDown(a->Left() + a->Width() - 10, 5);
    tree->MouseUp(a->Left() + a->Width() - 10, 5);
    vcl::Application().ProcessMessages();
    EXPECT_FALSE(a->Visible());  // closed
    a->SetVisible(true);
    // Closing by the button kept the form's parent, so showing it puts it back in the panel.
    ASSERT_EQ(a->Parent(), Panel);
    // At 20 pixels from the right edge is the other button. A press alone, without a release,
    // already floats the form.
    tree->MouseDown(a->Left() + a->Width() - 20, 5);  // restore button: floats
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(vcl::HostDockSite(*a), nullptr);
}

TEST_F(Docking, PageControlGivesEachClientASheet) {
    // The caption has two lines. The tab shows only the text before the line break, as the check
    // on the first page's caption proves.
    auto* a = Form("FormA", "Sessions\r\nsecond line", 300, 200);
    auto* b = Form("FormB", "Locks", 300, 150);
    vcl::SetPropText(*a, "_ManualDock", "pcDock");
    vcl::SetPropText(*b, "_ManualDock", "pcDock");
    ASSERT_EQ(Pages->PageCount(), 2);
    EXPECT_EQ(Pages->Pages(0)->Caption(), "Sessions");
    // Each dock adds a new sheet and makes it active, so the form docked last is the one on show.
    EXPECT_EQ(Pages->ActivePage(), Pages->Pages(1));
    EXPECT_EQ(a->Align(), vcl::alClient);
    b->SetCaption("Record locks");
    // A caption change on a docked form follows it to its tab text.
    EXPECT_EQ(Pages->TabText(1), "Record locks");
    b->SetVisible(false);
    // Hiding the form hides its tab, but the sheet stays, so the page count does not fall until a
    // client floats.
    EXPECT_FALSE(Pages->Pages(1)->TabVisible());
    vcl::SetPropText(*a, "_ManualFloat", "");
    EXPECT_EQ(Pages->PageCount(), 1);
    EXPECT_EQ(a->Parent(), nullptr);
    // Floating removes the form's sheet and resets its alignment from alClient back to alNone.
    EXPECT_EQ(a->Align(), vcl::alNone);
    // A double click on a docked client's tab floats it.
    b->SetVisible(true);
    auto* bar = Pages->Peer()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // The tab bar's double-click signal is emitted directly instead of sending mouse events. The
    // page control reacts to this signal by floating the client on that tab.
    emit bar->tabBarDoubleClicked(0);
    vcl::Application().ProcessMessages();
    EXPECT_EQ(vcl::HostDockSite(*b), nullptr);
    EXPECT_EQ(Pages->PageCount(), 0);
}

TEST_F(Docking, DockDropAndARefusedUndock) {
    std::vector<std::string> seen;
    // The handler writes "<site> got <source>" for each drop, so the test can check which site
    // received which form.
    vcl::TMethod drop{"TDragDropEvent",
                      e3::TDragDropEvent([&](vcl::TObject* s, vcl::TObject* src, int, int) {
                          seen.push_back(static_cast<vcl::TComponent*>(s)->Name() + " got " +
                                         static_cast<vcl::TComponent*>(src)->Name());
                      })};
    Panel->SetEvent("OnDockDrop", "TDragDropEvent", drop);
    bool allow = false;
    // The handler answers every undock request with the current value of allow, which the test
    // flips from false to true.
    vcl::TMethod undock{
        "TUnDockEvent",
        e3::TUnDockEvent([&](vcl::TObject*, vcl::TObject*, vcl::TObject*, bool& a) { a = allow; })};
    Panel->SetEvent("OnUnDock", "TUnDockEvent", undock);
    auto* a = Form("FormA", "Sessions", 300, 200);
    vcl::SetPropText(*a, "_ManualDock", "pnlDock<|>3");
    // The drop event fires once, with the panel as sender and the form as source.
    EXPECT_EQ(seen, (std::vector<std::string>{"pnlDock got FormA"}));
    EXPECT_EQ(Panel->Height(), 200);
    // The undock is refused: the form stays docked, yet the panel goes back to its height.
    vcl::SetPropText(*a, "_ManualFloat", "");
    EXPECT_EQ(vcl::HostDockSite(*a), Panel);
    // The panel's height drops back to 100 even though the undock was refused.
    EXPECT_EQ(Panel->Height(), 100);
    allow = true;
    vcl::SetPropText(*a, "_ManualFloat", "");
    EXPECT_EQ(vcl::HostDockSite(*a), nullptr);
}

TEST_F(Docking, DropRectanglesAndTheSplitterOnThePanel) {
    auto* a = Form("FormA", "Sessions", 300, 200);
    auto* b = Form("FormB", "Locks", 300, 150);
    auto* x = Form("FormX", "Dragged", 100, 100);
    // Against the empty page control, the drop rectangle covers its whole 600 by 200 area,
    // whatever alignment is asked for.
    EXPECT_EQ(vcl::DockDropRect(*Pages, *x, nullptr, vcl::alLeft), (vcl::TRect{0, 0, 600, 200}));
    vcl::SetPropText(*a, "_ManualDock", "pnlDock<|>3");
    // With one client in the panel, a drop to the left of the panel takes its left half: 0 to 300
    // of 600, over the full 200 height.
    EXPECT_EQ(vcl::DockDropRect(*Panel, *x, nullptr, vcl::alLeft), (vcl::TRect{0, 0, 300, 200}));
    vcl::SetPropText(*b, "_ManualDock", "pnlDock<|>4");
    // Relative to the second form, which spans 300 to 600, a drop on its right gives the right
    // half: 450 to 600. It starts at 18, below the caption bar.
    EXPECT_EQ(vcl::DockDropRect(*Panel, *x, b, vcl::alRight), (vcl::TRect{450, 18, 600, 200}));
    // A drag on the splitter between the two forms, through the panel's peer.
    Main->SetVisible(true);
    QWidget* peer = Panel->Peer();
    // Sends a left-button mouse event to the panel's widget at row 100, with the global position
    // worked out from the widget. The buttons argument is the set held down after the event.
    auto send = [&](QEvent::Type t, int px, Qt::MouseButtons buttons) {
        QMouseEvent e(t, QPointF(px, 100), peer->mapToGlobal(QPointF(px, 100)), Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(peer, &e);
    };
    // x 298 lies in the 4 pixel gap between 296 and 300, so the press starts sizing instead of a
    // drag.
    send(QEvent::MouseButtonPress, 298, Qt::LeftButton);
    ASSERT_TRUE(e3::DockTreeOf(*Panel)->Sizing());
    send(QEvent::MouseMove, 400, Qt::LeftButton);
    // The sizing bar is the 4 pixel splitter centred on the mouse: 400 - 2 to 400 + 2, over the
    // panel's full 200 height.
    EXPECT_EQ(e3::DockTreeOf(*Panel)->SizingBar(), (e3::TDockRect{398, 0, 402, 200}));
    send(QEvent::MouseButtonRelease, 400, Qt::NoButton);
    EXPECT_FALSE(e3::DockTreeOf(*Panel)->Sizing());
    // On release, the first form ends at the bar's left edge of 398 and the second starts at its
    // right edge of 402.
    EXPECT_EQ(a->Width(), 398);
    EXPECT_EQ(b->Left(), 402);
}

TEST_F(Docking, LayoutStreamOfAPanel) {
    auto* a = Form("FormA", "Sessions", 300, 200);
    auto* b = Form("FormB", "Locks", 300, 150);
    vcl::SetPropText(*a, "_ManualDock", "pnlDock<|>3");
    vcl::SetPropText(*b, "_ManualDock", "pnlDock<|>4");
    // Saving the layout, loading it back and saving it again must give the same text. Loading must
    // also leave the clients where they were.
    std::string saved = vcl::DockManagerOf(*Panel)->SaveToStream();
    vcl::DockManagerOf(*Panel)->LoadFromStream(saved);
    EXPECT_EQ(vcl::DockManagerOf(*Panel)->SaveToStream(), saved);
    EXPECT_EQ(Box(*b), (std::vector<int>{300, 18, 300, 182}));
}

// Mouse events as the user makes them, at a point of a widget (global coordinates follow).
void SendMouse(QWidget* w, QEvent::Type t, QPoint at, Qt::MouseButtons buttons) {
    // Only the held buttons vary. The button that caused the event is always the left one, and the
    // global point is taken from the widget's own mapping.
    QMouseEvent e(t, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
// The caption bar above a docked control.
QWidget* GrabberOf(vcl::TWinControl& site, vcl::TControl& c) {
    // The caption bar takes the 18 pixels above a docked control. Top - 9 is its middle row, and
    // Left + 20 is a point inside it. For a form at top 18, this probes y 9 of the site.
    return site.Peer()->childAt(c.Left() + 20, c.Top() - 9);
}

TEST_F(Docking, DraggingADockedFormByItsCaptionBar) {
    auto* a = Form("FormA", "Sessions", 300, 200);
    auto* b = Form("FormB", "Locks", 300, 150);
    vcl::SetPropText(*a, "_ManualDock", "pnlDock<|>3");
    vcl::SetPropText(*b, "_ManualDock", "pnlDock<|>4");
    Main->SetVisible(true);
    vcl::Application().ProcessMessages();
    QWidget* site = Panel->Peer();
    // Without DragKind dkDock and DragMode dmAutomatic a caption bar drags nothing.
    QWidget* grabber = GrabberOf(*Panel, *a);
    ASSERT_NE(grabber, nullptr);
    ASSERT_NE(grabber, site);
    SendMouse(grabber, QEvent::MouseButtonPress, {20, 9}, Qt::LeftButton);
    SendMouse(site, QEvent::MouseMove, {500, 100}, Qt::LeftButton);
    // Moving far across the site still starts no drag while the form lacks the two drag properties
    // set next.
    EXPECT_EQ(vcl::DockDragControl(), nullptr);
    SendMouse(site, QEvent::MouseButtonRelease, {500, 100}, Qt::NoButton);
    vcl::SetPropText(*a, "DragKind", "dkDock");
    vcl::SetPropText(*a, "DragMode", "dmAutomatic");
    std::vector<std::string> events;
    a->SetEvent("OnStartDock", "TNotifyEvent",
                vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) {
                                    events.push_back("start");
                                })));
    a->SetEvent(
        "OnEndDock", "TEndDragEvent",
        vcl::MakeMethod("TEndDragEvent",
                        e3::TEndDragEvent([&](vcl::TObject*, vcl::TObject* t, int x, int y) {
                            auto* c = static_cast<vcl::TComponent*>(t);
                            events.push_back("end " + (c ? c->Name() : std::string("-")) + " " +
                                             std::to_string(x) + "," + std::to_string(y));
                        })));

    // A press and release without moving is a click: nothing is dragged.
    SendMouse(grabber, QEvent::MouseButtonPress, {20, 9}, Qt::LeftButton);
    // A move of only 2 pixels each way still counts as a click, so no dragged control is set and
    // the layout stays unchanged.
    SendMouse(site, QEvent::MouseMove, {22, 11}, Qt::LeftButton);
    EXPECT_EQ(vcl::DockDragControl(), nullptr);
    SendMouse(site, QEvent::MouseButtonRelease, {22, 11}, Qt::NoButton);
    EXPECT_EQ(Box(*a), (std::vector<int>{0, 18, 296, 182}));

    // Over the right edge of the other form: the drop rectangle is its right half, and the
    // release puts the dragged form there.
    grabber = GrabberOf(*Panel, *a);
    SendMouse(grabber, QEvent::MouseButtonPress, {20, 9}, Qt::LeftButton);
    // x 590 lies inside the second form, which spans 300 to 600, near its right edge.
    SendMouse(site, QEvent::MouseMove, {590, 100}, Qt::LeftButton);
    EXPECT_EQ(vcl::DockDragControl(), a);
    const QPoint o = site->mapToGlobal(QPoint(0, 0));
    // The drag rectangle is in global coordinates. It is the same right half, 450 to 600 and 18 to
    // 200, as in the drop rectangle test, shifted by the site's screen origin.
    EXPECT_EQ(vcl::DockDragRect(), (vcl::TRect{o.x() + 450, o.y() + 18, o.x() + 600, o.y() + 200}));
    vcl::Application().ProcessMessages();
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    // The whole screen is grabbed while the drag is under way, as an artefact only.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString(E3_TEST_ARTEFACT_DIR) + "/DockDrag.png", "PNG"));
    SendMouse(site, QEvent::MouseButtonRelease, {590, 100}, Qt::NoButton);
    vcl::Application().ProcessMessages();
    EXPECT_EQ(vcl::HostDockSite(*a), Panel);
    EXPECT_LT(b->Left(), a->Left());
    // The end event reports the panel as target and the release point in the site's coordinates.
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end pnlDock 590,100"}));
    // The form was moved within the same panel, so the top zone still holds exactly two children.
    EXPECT_EQ(e3::DockTreeOf(*Panel)->TopZone()->ChildCount(), 2);

    // Escape cancels a drag.
    grabber = GrabberOf(*Panel, *a);
    ASSERT_NE(grabber, nullptr);
    const std::vector<int> before = Box(*a);
    SendMouse(grabber, QEvent::MouseButtonPress, {20, 9}, Qt::LeftButton);
    SendMouse(site, QEvent::MouseMove, {10, 100}, Qt::LeftButton);
    ASSERT_EQ(vcl::DockDragControl(), a);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape goes to the site while the button is still down. The later release then ends the drag
    // with no target.
    QCoreApplication::sendEvent(site, &esc);
    SendMouse(site, QEvent::MouseButtonRelease, {10, 100}, Qt::NoButton);
    vcl::Application().ProcessMessages();
    EXPECT_EQ(vcl::DockDragControl(), nullptr);
    EXPECT_EQ(Box(*a), before);
    // A cancelled drag still fires the end event, with "-" in place of a target name.
    EXPECT_EQ(events.back().substr(0, 6), "end - ");

    // Dropped where no dock site is, the form floats there at its own size.
    QWidget* main = Main->Peer();
    grabber = GrabberOf(*Panel, *a);
    SendMouse(grabber, QEvent::MouseButtonPress, {20, 9}, Qt::LeftButton);
    SendMouse(main, QEvent::MouseMove, {100, 180}, Qt::LeftButton);
    // The move and release both go to the main window's own widget, outside any dock site.
    SendMouse(main, QEvent::MouseButtonRelease, {120, 200}, Qt::NoButton);
    vcl::Application().ProcessMessages();
    EXPECT_EQ(vcl::HostDockSite(*a), nullptr);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a->Width(), 300);
    EXPECT_EQ(a->Height(), 200);
    const QPoint m = main->mapToGlobal(QPoint(120, 200));
    // The floating form is placed so that the grab point, 20 pixels in from its left edge, lands
    // on the release point.
    EXPECT_EQ(a->Left(), m.x() - 20);
    EXPECT_EQ(a->Top(), m.y() + 9);  // grabbed 9 pixels above the form's top
    // With the dragged form gone, the other client fills the panel's full width.
    EXPECT_EQ(Box(*b), (std::vector<int>{0, 18, 600, 182}));
}

TEST_F(Docking, DraggingADockedClientByItsTab) {
    auto* a = Form("FormA", "Sessions", 300, 200);
    vcl::SetPropText(*a, "_ManualDock", "pcDock");
    Main->SetVisible(true);
    vcl::Application().ProcessMessages();
    auto* bar = Pages->Peer()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // The press lands on the middle of the first tab, the only one there.
    const QPoint tab = bar->tabRect(0).center();
    SendMouse(bar, QEvent::MouseButtonPress, tab, Qt::LeftButton);
    // The point (300, 50) is inside the panel, which is 600 by 100 at this time.
    SendMouse(Panel->Peer(), QEvent::MouseMove, {300, 50}, Qt::LeftButton);
    EXPECT_EQ(vcl::DockDragControl(), a);
    SendMouse(Panel->Peer(), QEvent::MouseButtonRelease, {300, 50}, Qt::NoButton);
    vcl::Application().ProcessMessages();
    EXPECT_EQ(vcl::HostDockSite(*a), Panel);
    EXPECT_EQ(a->Parent(), Panel);
    // Moving the client from the page control to the panel removes its sheet.
    EXPECT_EQ(Pages->PageCount(), 0);
    // With buttons for tabs a press drags nothing.
    vcl::SetPropText(*a, "_ManualDock", "pcDock");
    // With the tsButtons style, a press on a tab does not start a dock drag, as the checks below
    // show.
    vcl::SetPropText(*Pages, "Style", "tsButtons");
    vcl::Application().ProcessMessages();
    // The tab bar is looked up again after the style change rather than reusing the earlier
    // pointer.
    bar = Pages->Peer()->findChild<QTabBar*>();
    SendMouse(bar, QEvent::MouseButtonPress, bar->tabRect(0).center(), Qt::LeftButton);
    SendMouse(Panel->Peer(), QEvent::MouseMove, {300, 50}, Qt::LeftButton);
    EXPECT_EQ(vcl::DockDragControl(), nullptr);
    SendMouse(Panel->Peer(), QEvent::MouseButtonRelease, {300, 50}, Qt::NoButton);
    // With no drag, the release over the panel leaves the form in the page control.
    EXPECT_EQ(vcl::HostDockSite(*a), Pages);
}

}  // namespace

namespace {

// A dock frame painted on a plain background: which pixels each grip line colours.
TEST(DockFrame, GripLinesAreRaisedFrames) {
    // Magenta as background sets apart every pixel the painter does not touch.
    const QColor back(255, 0, 255);
    const QRgb light = vcl::ColorToQColor(vcl::clBtnHighlight).rgb();
    const QRgb dark = vcl::ColorToQColor(vcl::clBtnShadow).rgb();
    struct {
        e3::TDockRect Frame;
        bool OnTop;
        // Each case gives the frame, whether its grip runs along the top or down the side, and the
        // expected outer rectangle of the first grip line.
        e3::TDockRect Line;  // the first grip line, outer pixels
    } cases[] = {
        {{0, 0, 200, 18}, true, {2, 3, 180, 5}},
        {{10, 20, 210, 38}, true, {12, 23, 190, 25}},
        {{0, 0, 18, 100}, false, {3, 19, 5, 98}},
    };
    for (const auto& c : cases) {
        // The image is larger than every frame, so the pixels past each line's end lie inside it.
        QImage img(240, 140, QImage::Format_RGB32);
        img.fill(back);
        {
            QPainter p(&img);
            // The painter is scoped in its own block so it finishes before the pixels are read.
            e3::PaintDockFrame(p, c.Frame, c.OnTop, false, "", QFont());
        }
        const e3::TDockRect& g = c.Line;
        // For the first case the line spans (2,3) to (180,5), so the checks read (91,3) and (2,4)
        // for light and (91,5) and (180,4) for dark.
        const int mx = (g.Left + g.Right) / 2, my = (g.Top + g.Bottom) / 2;
        EXPECT_EQ(img.pixel(mx, g.Top), light) << g.Left << "," << g.Top;
        EXPECT_EQ(img.pixel(g.Left, my), light);
        EXPECT_EQ(img.pixel(mx, g.Bottom), dark);
        EXPECT_EQ(img.pixel(g.Right, my), dark);
        EXPECT_EQ(img.pixel(g.Left + 1, g.Top + 1), back.rgb());  // the line's inside
        // Nothing beyond the line's far end.
        EXPECT_EQ(c.OnTop ? img.pixel(g.Right + 1, my) : img.pixel(mx, g.Bottom + 1), back.rgb());
        // The second line three pixels further along.
        if (c.OnTop) {
            // In the first case the second line's top is (91,6), light, and its bottom is (91,8),
            // dark.
            EXPECT_EQ(img.pixel(mx, g.Top + 3), light);
            EXPECT_EQ(img.pixel(mx, g.Bottom + 3), dark);
        } else {
            // In the vertical case the lines stand side by side, so the offset of 3 is along x
            // instead of y.
            EXPECT_EQ(img.pixel(g.Left + 3, my), light);
            EXPECT_EQ(img.pixel(g.Right + 3, my), dark);
        }
    }
}

// A docked form's bar: the gradient starts in the active-caption colour at its left edge.
TEST(DockFrame, FormBarStartsInTheCaptionColour) {
    QImage img(200, 18, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    {
        QPainter p(&img);
        // The fourth argument is true here, unlike the grip test above, and the pixels checked are
        // those of the bar's gradient and close button.
        e3::PaintDockFrame(p, {0, 0, 200, 18}, true, true, "", QFont());
    }
    // (0, 17) is the bottom-left pixel of the 18 pixel high bar.
    EXPECT_EQ(img.pixel(0, 17), vcl::ColorToQColor(vcl::clActiveCaption).rgb());
    EXPECT_EQ(img.pixel(199, 0), QColor(0xA6, 0xCA, 0xF0).rgb());  // and ends in the gradient one
    // The close button's face at (right - 17, top + 2), 14 x 14.
    EXPECT_EQ(img.pixel(183 + 2, 2 + 12), vcl::ColorToQColor(vcl::clBtnFace).rgb());
}

}  // namespace
