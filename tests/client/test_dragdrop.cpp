// Drag and drop through the engine: a label the engine makes drag automatically is dragged onto
// an edit with the mouse; the drag events bound to handlers reach the engine with their pairs,
// and the engine's "Accept" decides the drop.
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3Edit.h"
#include "e3Label.h"
#include "g3ClientPaths.h"
#include "vclDragDrop.h"

using namespace e3;

namespace {

// Fixture that opens the backup form through the engine session, binds the drag handlers with an
// engine reply and records each handler call in Calls. TearDown cancels any drag still running, so
// a test that fails partway leaves no drag behind for the next one.
class DragDropTest : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // InitSession runs before anything that uses Session, such as the procedure registrations
        // made through On.
        InitSession();
        WriteForm("FormBackup", e3test::BackupForm());
        Form = Client->OpenForm("FormBackup", "FormBackup");
        ASSERT_NE(Form, nullptr);
        Edit = vcl::As<Te3_Edit>(FindComponentByName(Form, "edtDir"));
        Label = vcl::As<Te3_Label>(FindComponentByName(Form, "lblStatus"));
        ASSERT_TRUE(Edit && Label);
        Client->SetCurrentForm(Form);
        // The engine binds the drag events and lets the label drag.
        e3test::ApplyReply({{"FormBackup.lblStatus.DragMode", "dmAutomatic"},
                            {"FormBackup.lblStatus.OnStartDrag", "H_Start"},
                            {"FormBackup.lblStatus.OnEndDrag", "H_End"},
                            {"FormBackup.edtDir.OnDragOver", "H_Over"},
                            {"FormBackup.edtDir.OnDragDrop", "H_Drop"}});
        // H_Start returns an empty string, so On records it as the bare name "H_Start".
        On("H_Start", [](g3::TServerUser&) { return std::string(); });
        // H_Over writes its Accept output from AcceptOver and then echoes the inputs. The echoed
        // Accept is the input pair, which is 1 in both expected lists. Only the output differs
        // between the cases, and it decides the cursor and the drop.
        On("H_Over", [this](g3::TServerUser& s) {
            s.SetOutput("Accept", AcceptOver);
            return s.GetInputString("Source") + " " + s.GetInputString("State") + " " +
                   s.GetInputString("X") + "," + s.GetInputString("Y") + " " +
                   s.GetInputString("Accept");
        });
        On("H_Drop", [](g3::TServerUser& s) {
            return s.GetInputString("Source") + " " + s.GetInputString("X") + "," +
                   s.GetInputString("Y");
        });
        // The target is bracketed so that a refused drop shows its empty target as "[]", as in
        // "H_End [] 0,0".
        On("H_End", [](g3::TServerUser& s) {
            return "[" + s.GetInputString("Target") + "] " + s.GetInputString("X") + "," +
                   s.GetInputString("Y");
        });
        // The form is shown and its events are processed so that the peers have their on-screen
        // positions before Mouse maps points to global coordinates.
        Form->Show();
        QApplication::processEvents();
    }
    void TearDown() override {
        vcl::CancelDrag();
        ClientTest::TearDown();
    }
    // Wraps fn in a session procedure. The procedure appends the handler name alone when fn
    // returns an empty string, and otherwise appends the name, a space and fn's result.
    void On(const std::string& handler, std::function<std::string(g3::TServerUser&)> fn) {
        Session->RegisterProcedure(handler, [this, handler, fn](g3::TServerUser& s) {
            const std::string seen = fn(s);
            Calls.push_back(seen.empty() ? handler : handler + " " + seen);
        });
    }
    // The mouse, as the user moves it, reaching the label (which holds it after the press).
    void Mouse(QEvent::Type t, vcl::TControl& over, QPoint at, Qt::MouseButtons held) {
        // Every event is sent to the label's peer, even while the pointer is over the edit. The
        // point is given in the coordinates of over, mapped to global coordinates and then mapped
        // back into the label's coordinates.
        QWidget* label = Label->Peer();
        const QPoint global = over.Peer()->mapToGlobal(at);
        // The real cursor is moved as well, so code that reads QCursor's position sees the same
        // point as the event.
        QCursor::setPos(global);
        // The event's button is NoButton for a move and LeftButton for a press or release. held
        // gives the buttons still down after the event: LeftButton for the press and move,
        // NoButton for the release.
        QMouseEvent e(t, QPointF(label->mapFromGlobal(global)), QPointF(global),
                      t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    }
    Te3_ClientForm* Form = nullptr;
    Te3_Edit* Edit = nullptr;
    Te3_Label* Label = nullptr;
    bool AcceptOver = true;
    std::vector<std::string> Calls;
};

}  // namespace

// Each case runs press, move and release. Accept changes only the cursor, whether H_Drop runs, and
// what H_End receives: the edit and 7,9 when the drop is accepted, an empty target and 0,0 when it
// is refused.
TEST_F(DragDropTest, TheEngineHearsTheDragAndAcceptsTheDrop) {
    struct {
        bool Accept;
        std::vector<std::string> Calls;
    } cases[] = {
        {true,
         {"H_Start", "H_Over lblStatus 0 7,9 1", "H_Over lblStatus 2 7,9 1",
          "H_Over lblStatus 1 7,9 1", "H_Drop lblStatus 7,9", "H_End [edtDir] 7,9"}},
        {false,
         {"H_Start", "H_Over lblStatus 0 7,9 1", "H_Over lblStatus 2 7,9 1",
          "H_Over lblStatus 1 7,9 1", "H_End [] 0,0"}},
    };
    for (const auto& c : cases) {
        Calls.clear();
        AcceptOver = c.Accept;
        // The press at 3,3 on the label starts the automatic drag, so the label becomes the drag
        // control.
        Mouse(QEvent::MouseButtonPress, *Label, {3, 3}, Qt::LeftButton);
        EXPECT_EQ(vcl::DragControl(), Label);
        // Moving to 7,9 inside the edit makes the edit the target, and H_Over reports 7,9 in the
        // edit's coordinates.
        Mouse(QEvent::MouseMove, *Edit, {7, 9}, Qt::LeftButton);
        EXPECT_EQ(vcl::DragTarget(), Edit);
        EXPECT_EQ(QApplication::overrideCursor()->shape(),
                  c.Accept ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        // The release ends the drag in both cases, so no drag control is left afterwards.
        Mouse(QEvent::MouseButtonRelease, *Edit, {7, 9}, Qt::NoButton);
        EXPECT_EQ(Calls, c.Calls) << c.Accept;
        EXPECT_EQ(vcl::DragControl(), nullptr);
    }
}
