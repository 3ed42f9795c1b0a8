// Drag and drop between controls with the mouse: the data-list grid's _BeginDrag (at once or
// after the threshold), a control that drags automatically, OnStartDrag, OnDragOver over the
// control under the mouse, OnDragDrop where accepted, OnEndDrag on the dragged control, Escape
// and the drag cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

#include "E3TestEnv.h"
#include "e3DLDrawGrid.h"
#include "e3Edit.h"
#include "e3Events.h"
#include "e3Label.h"
#include "e3Panel.h"
#include "vclDragDrop.h"

namespace e3 {
namespace {

std::string NameOf(vcl::TObject* o) {
    auto* c = dynamic_cast<vcl::TComponent*>(o);
    return c ? c->Name() : std::string("-");
}

// A grid to drag from, a panel that accepts it, an edit that refuses it and a label that is
// not asked (no handler), each logging its drag events.
struct TDragScene {
    e3test::TFormFixture F;
    Te3_DLDrawGrid* Grid;
    Te3_Panel* Panel;
    Te3_Edit* Edit;
    Te3_Label* Label;
    std::vector<std::string> Log;

    TDragScene() {
        Grid = F.Make<Te3_DLDrawGrid>();
        Grid->SetName("grdList");
        Grid->SetBounds(10, 10, 150, 100);
        Panel = F.Make<Te3_Panel>();
        Panel->SetName("pnlTarget");
        Panel->SetBounds(200, 10, 150, 100);
        Edit = F.Make<Te3_Edit>();
        Edit->SetName("edtNo");
        Edit->SetBounds(200, 150, 150, 21);
        Label = F.Make<Te3_Label>();
        Label->SetName("lblNone");
        Label->SetBounds(10, 150, 100, 20);
        Grid->SetEvent("OnStartDrag", "TNotifyEvent",
                       vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](vcl::TObject* s) {
                                           Log.push_back("start " + NameOf(s));
                                       })));
        Grid->SetEvent(
            "OnEndDrag", "TEndDragEvent",
            vcl::MakeMethod("TEndDragEvent",
                            TEndDragEvent([this](vcl::TObject* s, vcl::TObject* t, int x, int y) {
                                Log.push_back("end " + NameOf(s) + " " + NameOf(t) + " " +
                                              std::to_string(x) + "," + std::to_string(y));
                            })));
        Over(*Panel, true);
        Over(*Edit, false);
        Panel->SetEvent(
            "OnDragDrop", "TDragDropEvent",
            vcl::MakeMethod(
                "TDragDropEvent",
                TDragDropEvent([this](vcl::TObject* s, vcl::TObject* src, int x, int y) {
                    Log.push_back("drop " + NameOf(s) + " " + NameOf(src) + " " +
                                  std::to_string(x) + "," + std::to_string(y));
                })));
        F.Form->Show();
        QApplication::processEvents();
    }
    ~TDragScene() {
        vcl::CancelDrag();
        F.Form->Hide();
    }
    void Over(vcl::TControl& c, bool accept) {
        c.SetEvent(
            "OnDragOver", "TDragOverEvent",
            vcl::MakeMethod(
                "TDragOverEvent", TDragOverEvent([this, accept](vcl::TObject* s, vcl::TObject* src,
                                                                int x, int y, int state, bool& a) {
                    static const char* const kStates[] = {"enter", "leave", "move"};
                    EXPECT_TRUE(a);  // preset
                    Log.push_back("over " + NameOf(s) + " " + NameOf(src) + " " + kStates[state] +
                                  " " + std::to_string(x) + "," + std::to_string(y));
                    a = accept;
                })));
    }
    // The mouse as the user moves it: the pointer goes there, then the event reaches the
    // widget the mouse is over (or the one holding it).
    void Mouse(vcl::TControl& c, QEvent::Type t, QPoint at, Qt::MouseButton b = Qt::LeftButton,
               Qt::MouseButtons held = Qt::LeftButton) {
        QWidget* w = c.Peer();
        const QPointF global = w->mapToGlobal(QPointF(at));
        QCursor::setPos(global.toPoint());
        QMouseEvent e(t, QPointF(at), global, b, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A move with the button held, sent to the grid (which holds the mouse after the press)
    // at a point of another control.
    void MoveOver(vcl::TControl& c, QPoint at) {
        QWidget* grid = Grid->Peer();
        const QPoint global = c.Peer()->mapToGlobal(at);
        QCursor::setPos(global);
        QMouseEvent e(QEvent::MouseMove, QPointF(grid->mapFromGlobal(global)), QPointF(global),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &e);
    }
    void ReleaseOver(vcl::TControl& c, QPoint at) {
        QWidget* grid = Grid->Peer();
        const QPoint global = c.Peer()->mapToGlobal(at);
        QCursor::setPos(global);
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(grid->mapFromGlobal(global)),
                      QPointF(global), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &e);
    }
    Qt::CursorShape Cursor() const {
        const QCursor* c = QApplication::overrideCursor();
        return c ? c->shape() : Qt::ArrowCursor;
    }
    // The engine's reply to the grid's mouse-down: start dragging.
    void BeginDragOnPress(const char* value) {
        Grid->SetEvent(
            "OnMouseDown", "TMouseEvent",
            vcl::MakeMethod("TMouseEvent",
                            vcl::TMouseEvent([this, value](vcl::TObject*, vcl::TMouseButton,
                                                           vcl::TShiftState, int, int) {
                                Log.push_back("down");
                                vcl::SetPropText(*Grid, "_BeginDrag", value);
                            })));
    }
};

// _BeginDrag "0": the drag begins once the mouse has moved by the threshold; the panel under
// the mouse hears it enter, move and leave, takes the drop, and the grid learns where it ended.
TEST(DragDrop, GridDraggedOntoAnAcceptingPanel) {
    TDragScene s;
    s.BeginDragOnPress("0");
    s.Mouse(*s.Grid, QEvent::MouseButtonPress, {40, 40});
    EXPECT_EQ(s.Log, (std::vector<std::string>{"down", "start grdList"}));
    EXPECT_EQ(vcl::DragControl(), s.Grid);
    EXPECT_FALSE(vcl::DragActive());
    s.MoveOver(*s.Grid, {43, 42});  // within the threshold
    EXPECT_FALSE(vcl::DragActive());
    EXPECT_EQ(s.Log.size(), 2u);
    s.Log.clear();
    s.MoveOver(*s.Panel, {20, 30});
    EXPECT_TRUE(vcl::DragActive());
    EXPECT_EQ(vcl::DragTarget(), s.Panel);
    EXPECT_EQ(s.Log, (std::vector<std::string>{"over pnlTarget grdList enter 20,30",
                                               "over pnlTarget grdList move 20,30"}));
    EXPECT_EQ(s.Cursor(), Qt::DragMoveCursor);
    s.Log.clear();
    s.MoveOver(*s.Panel, {25, 31});
    EXPECT_EQ(s.Log, (std::vector<std::string>{"over pnlTarget grdList move 25,31"}));
    s.Log.clear();
    s.ReleaseOver(*s.Panel, {25, 31});
    EXPECT_EQ(s.Log, (std::vector<std::string>{"over pnlTarget grdList leave 25,31",
                                               "drop pnlTarget grdList 25,31",
                                               "end grdList pnlTarget 25,31"}));
    EXPECT_EQ(vcl::DragControl(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The pointer over an accepting control is the dragged control's DragCursor.
TEST(DragDrop, TheDragCursorIsTheDraggedControls) {
    struct {
        const char* Cursor;
        Qt::CursorShape Shape;
    } cases[] = {{"-12", Qt::DragMoveCursor},
                 {"-16", Qt::DragCopyCursor},
                 {"-21", Qt::PointingHandCursor},
                 {"0", Qt::ArrowCursor}};
    for (const auto& c : cases) {
        TDragScene s;
        vcl::SetPropText(*s.Grid, "DragCursor", c.Cursor);
        s.BeginDragOnPress("1");
        s.Mouse(*s.Grid, QEvent::MouseButtonPress, {40, 40});
        s.MoveOver(*s.Panel, {5, 5});
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), c.Shape) << c.Cursor;
        s.MoveOver(*s.Edit, {5, 5});
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor) << c.Cursor;
    }
}

// How a drag ends: over a control that refuses it, over one without a handler, by Escape, or
// by a release before the threshold (which then reaches the grid as its own mouse-up).
TEST(DragDrop, EndsWithoutADropWhereNotAccepted) {
    enum TEnd { ReleaseOverEdit, ReleaseOverLabel, Escape, ReleaseBeforeThreshold };
    struct {
        TEnd End;
        std::vector<std::string> Log;
        Qt::CursorShape Shown;
    } cases[] = {
        {ReleaseOverEdit,
         {"over edtNo grdList enter 5,6", "over edtNo grdList move 5,6",
          "over edtNo grdList leave 5,6", "end grdList - 0,0"},
         Qt::ForbiddenCursor},
        {ReleaseOverLabel, {"end grdList - 0,0"}, Qt::ForbiddenCursor},
        {Escape,
         {"over pnlTarget grdList enter 5,6", "over pnlTarget grdList move 5,6",
          "over pnlTarget grdList leave 5,6", "end grdList - 0,0"},
         Qt::DragMoveCursor},
        {ReleaseBeforeThreshold, {"end grdList - 0,0", "up"}, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        TDragScene s;
        s.BeginDragOnPress("0");
        s.Grid->SetEvent(
            "OnMouseUp", "TMouseEvent",
            vcl::MakeMethod("TMouseEvent", vcl::TMouseEvent([&s](vcl::TObject*, vcl::TMouseButton,
                                                                 vcl::TShiftState, int,
                                                                 int) { s.Log.push_back("up"); })));
        s.Mouse(*s.Grid, QEvent::MouseButtonPress, {40, 40});
        s.Log.clear();
        vcl::TControl* over = c.End == ReleaseOverEdit    ? static_cast<vcl::TControl*>(s.Edit)
                              : c.End == ReleaseOverLabel ? static_cast<vcl::TControl*>(s.Label)
                                                          : static_cast<vcl::TControl*>(s.Panel);
        if (c.End == ReleaseBeforeThreshold) {
            s.MoveOver(*s.Grid, {41, 41});
            EXPECT_EQ(s.Cursor(), c.Shown);
            s.ReleaseOver(*s.Grid, {41, 41});
        } else {
            s.MoveOver(*over, {5, 6});
            EXPECT_EQ(s.Cursor(), c.Shown) << c.End;
            if (c.End == Escape) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(s.Grid->Peer(), &esc);
                EXPECT_EQ(vcl::DragControl(), nullptr);
                // The release that follows is the grid's own again.
                s.ReleaseOver(*over, {5, 6});
                ASSERT_FALSE(s.Log.empty());
                EXPECT_EQ(s.Log.back(), "up");
                s.Log.pop_back();
            } else {
                s.ReleaseOver(*over, {5, 6});
            }
        }
        EXPECT_EQ(s.Log, c.Log) << c.End;
        EXPECT_EQ(vcl::DragControl(), nullptr) << c.End;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.End;
    }
}

// _BeginDrag "1" starts at once, over the grid itself; other values wait for the threshold.
TEST(DragDrop, BeginDragAtOnceOrAfterTheThreshold) {
    struct {
        const char* Value;
        bool Active;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {" 1", false}};
    for (const auto& c : cases) {
        TDragScene s;
        s.Over(*s.Grid, true);
        s.BeginDragOnPress(c.Value);
        s.Mouse(*s.Grid, QEvent::MouseButtonPress, {40, 40});
        EXPECT_EQ(vcl::DragActive(), c.Active) << c.Value;
        if (c.Active) {
            EXPECT_EQ(vcl::DragTarget(), s.Grid);
            EXPECT_EQ(s.Log, (std::vector<std::string>{"down", "start grdList",
                                                       "over grdList grdList enter 40,40",
                                                       "over grdList grdList move 40,40"}));
        } else {
            EXPECT_EQ(s.Log, (std::vector<std::string>{"down", "start grdList"})) << c.Value;
        }
        vcl::CancelDrag();
    }
}

// DragMode automatic (with DragKind drag): a left press starts the drag at once and goes no
// further (no OnMouseDown); a manual control only reports the press.
TEST(DragDrop, AutomaticDragModeStartsOnThePress) {
    for (const char* mode : {"dmAutomatic", "dmManual"}) {
        TDragScene s;
        const bool automatic = std::string(mode) == "dmAutomatic";
        vcl::SetPropText(*s.Label, "DragMode", mode);
        s.Label->SetEvent(
            "OnMouseDown", "TMouseEvent",
            vcl::MakeMethod("TMouseEvent", vcl::TMouseEvent([&s](vcl::TObject*, vcl::TMouseButton,
                                                                 vcl::TShiftState, int, int) {
                                s.Log.push_back("label down");
                            })));
        s.Label->SetEvent(
            "OnEndDrag", "TEndDragEvent",
            vcl::MakeMethod("TEndDragEvent",
                            TEndDragEvent([&s](vcl::TObject* src, vcl::TObject* t, int x, int y) {
                                s.Log.push_back("end " + NameOf(src) + " " + NameOf(t) + " " +
                                                std::to_string(x) + "," + std::to_string(y));
                            })));
        s.Mouse(*s.Label, QEvent::MouseButtonPress, {5, 5});
        EXPECT_EQ(vcl::DragActive(), automatic) << mode;
        if (!automatic) {
            EXPECT_EQ(s.Log, (std::vector<std::string>{"label down"}));
            continue;
        }
        EXPECT_TRUE(s.Log.empty());
        QWidget* label = s.Label->Peer();
        const QPoint global = s.Panel->Peer()->mapToGlobal(QPoint(30, 40));
        QCursor::setPos(global);
        QMouseEvent move(QEvent::MouseMove, QPointF(label->mapFromGlobal(global)), QPointF(global),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(label->mapFromGlobal(global)),
                       QPointF(global), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &up);
        EXPECT_EQ(s.Log,
                  (std::vector<std::string>{
                      "over pnlTarget lblNone enter 30,40", "over pnlTarget lblNone move 30,40",
                      "over pnlTarget lblNone leave 30,40", "drop pnlTarget lblNone 30,40",
                      "end lblNone pnlTarget 30,40"}));
    }
}

// A dragged control that goes away ends the drag quietly: no handler of it runs, the cursor
// is the pointer again and the next drag works.
TEST(DragDrop, FreeingTheDraggedControlEndsTheDrag) {
    TDragScene s;
    auto* label = s.F.Make<Te3_Label>();
    label->SetBounds(10, 200, 100, 20);
    vcl::SetPropText(*label, "DragMode", "dmAutomatic");
    s.Mouse(*label, QEvent::MouseButtonPress, {5, 5});
    ASSERT_EQ(vcl::DragControl(), label);
    s.MoveOver(*s.Panel, {10, 10});
    EXPECT_TRUE(vcl::DragActive());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    delete label;
    s.Log.clear();
    s.MoveOver(*s.Panel, {12, 12});
    EXPECT_TRUE(s.Log.empty());
    EXPECT_EQ(vcl::DragControl(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Also when no mouse event came in between.
    auto* other = s.F.Make<Te3_Label>();
    vcl::BeginDrag(*other, true);
    ASSERT_EQ(vcl::DragControl(), other);
    delete other;
    EXPECT_EQ(vcl::DragControl(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    s.BeginDragOnPress("1");
    s.Mouse(*s.Grid, QEvent::MouseButtonPress, {40, 40});
    EXPECT_EQ(vcl::DragControl(), s.Grid);
}

}  // namespace
}  // namespace e3
