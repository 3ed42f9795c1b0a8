// The progress dialog run against a real engine session: the server creates it, sets its
// limits and step handlers and starts it; the steps and the end event come back as events.
#include <QMetaObject>

#include "ClientTestEnv.h"
#include "e3FormGauge.h"
#include "e3SpeedButton.h"
#include "g3ClientSender.h"

using namespace e3;

namespace {

// Fixture whose "start" procedure plays the server: it creates the gauge, hides every panel except
// the progress box, sets the limits to StartAt and 10, binds OnProgress to "step" and OnMaxValue
// to "done", and executes it. Log records the order of the events that come back.
class Gauge : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        InitSession();
        Session->RegisterProcedure("start", [this](g3::TServerUser& s) {
            // The create value is class, an empty field and the name, separated by "<|>".
            s.SetOutput("Client._Create", std::string("TFormGauge<|><|>FormGauge"));
            s.SetOutput("FormGauge.pnlOK.Visible", false);
            s.SetOutput("FormGauge.pnlTop.Visible", false);
            s.SetOutput("FormGauge.pnlMain.Visible", false);
            s.SetOutput("FormGauge._Resize", std::string("1"));
            s.SetOutput("FormGauge.gbxProgress.Caption", std::string("Exporting"));
            s.SetOutput("FormGauge.Progress", StartAt);
            s.SetOutput("FormGauge.MaxValue", 10);
            s.SetOutput("FormGauge.OnProgress", std::string("step"));
            s.SetOutput("FormGauge.OnMaxValue", std::string("done"));
            s.SetOutput("FormGauge._Execute", std::string("1"));
        });
        // start never binds OnMinValue, yet every expected log begins with "min", so the tests
        // expect the gauge to raise it under this default name.
        Session->RegisterProcedure("FormGauge_OnMinValue",
                                   [this](g3::TServerUser&) { Log.push_back("min"); });
        // By default each step advances Progress by one from StartAt. OnStep replaces that when a
        // test sets it.
        Session->RegisterProcedure("step", [this](g3::TServerUser& s) {
            ++Steps;
            Log.push_back("step");
            if (OnStep)
                OnStep(s);
            else
                s.SetOutput("FormGauge.Progress", StartAt + Steps);
        });
        // Records Cancel, then captures the gauge and its visibility before this reply hides and
        // frees it.
        Session->RegisterProcedure("done", [this](g3::TServerUser& s) {
            Log.push_back(std::string("done ") + (s.GetInputBoolean("Cancel") ? "1" : "0"));
            GaugeAtEnd = vcl::As<TFormGauge>(Client->FreeComponents().Find("FormGauge"));
            if (GaugeAtEnd) VisibleAtEnd = GaugeAtEnd->Visible();
            s.SetOutput("FormGauge.Visible", false);
            s.SetOutput("FormGauge._Free", std::string("1"));
        });
    }
    // Feeds a reply whose Client._Callback calls "start", so the whole dialog runs inside
    // ApplyReply. FlushReleased then frees the released gauge, which is why Find returns null
    // afterwards.
    void Run() {
        std::string text = "{\r\n;\r\nClient._Callback\r\nstart\r\n;\r\n}";
        g3::TMemoryTextStream reply(text);
        auto s = TClientSender::CreateNamed("x");
        s->ApplyReply(reply);
        vcl::FlushReleased();
    }
    int StartAt = 0;
    int Steps = 0;
    std::vector<std::string> Log;
    std::function<void(g3::TServerUser&)> OnStep;
    TFormGauge* GaugeAtEnd = nullptr;
    bool VisibleAtEnd = false;
};

// Builds "min", then steps copies of "step", then the end entry; for example Expected(2, "done 1")
// gives min, step, step, done 1.
std::vector<std::string> Expected(int steps, const char* end) {
    std::vector<std::string> v = {"min"};
    for (int i = 0; i < steps; ++i) v.push_back("step");
    v.push_back(end);
    return v;
}

}  // namespace

// From 0 to a maximum of 10, one step each, ten steps end the run without cancel.
TEST_F(Gauge, RunsTenStepsThenEndsAndFreesItself) {
    Run();
    EXPECT_EQ(Log, Expected(10, "done 0"));
    ASSERT_NE(GaugeAtEnd, nullptr);
    EXPECT_EQ(Client->FreeComponents().Find("FormGauge"),
              nullptr);  // freed from its own end handler
}

TEST_F(Gauge, DialogShowsOnlyTheProgressBoxAfterResize) {
    OnStep = [this](g3::TServerUser& s) {
        auto* g = vcl::As<TFormGauge>(Client->FreeComponents().Find("FormGauge"));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->ClientHeight(), 22 + 41);  // bottom panel and group box
        EXPECT_EQ(g->ProgressBar()->MaxValue(), 10);
        // Jumping to the maximum at the first step ends the run after one step.
        s.SetOutput("FormGauge.Progress", 10);
    };
    Run();
    EXPECT_EQ(Log, Expected(1, "done 0"));
}

TEST_F(Gauge, StartingFullRaisesOnlyStartAndEnd) {
    // Starting at the maximum of 10 ends the run with no step at all.
    StartAt = 10;
    Run();
    EXPECT_EQ(Log, Expected(0, "done 0"));
}

TEST_F(Gauge, CancelFromAReplyEndsBeforeTheNextStep) {
    // Each step sets Progress to the step count. The third step also sets Cancel, so done reports
    // 1 after three steps.
    OnStep = [this](g3::TServerUser& s) {
        s.SetOutput("FormGauge.Progress", Steps);
        if (Steps == 3) s.SetOutput("FormGauge.Cancel", true);
    };
    Run();
    EXPECT_EQ(Log, Expected(3, "done 1"));
}

TEST_F(Gauge, CancelButtonEndsTheRunAfterTheStepUnderWay) {
    // The click is queued at step 2 and runs only once the dialog processes its messages, after
    // step 2 has returned. The run then ends cancelled with two steps logged.
    OnStep = [this](g3::TServerUser& s) {
        s.SetOutput("FormGauge.Progress", Steps);
        if (Steps == 2) {
            // The user's click waits in the queue until the dialog processes its messages.
            auto* g = vcl::As<TFormGauge>(Client->FreeComponents().Find("FormGauge"));
            g->Show();
            Te3_SpeedButton* b = g->CancelButton();
            QMetaObject::invokeMethod(
                b->Peer(),
                [g, b] {
                    g->Peer()->activateWindow();  // the user's click goes to the active window
                    QCoreApplication::processEvents();
                    e3test::UserClick(b);
                },
                Qt::QueuedConnection);
        }
    };
    Run();
    EXPECT_EQ(Log, Expected(2, "done 1"));
    EXPECT_FALSE(VisibleAtEnd);  // the click closed the dialog
}

TEST_F(Gauge, StepThatDoesNotAdvanceEndsTheRun) {
    struct Case {
        const char* Name;
        int Value;
    } cases[] = {{"unchanged", 0}, {"above the maximum", 11}};
    for (const auto& c : cases) {
        Log.clear();
        Steps = 0;
        int value = c.Value;
        // value is captured by copy, so the step handler does not depend on the loop variable.
        OnStep = [value](g3::TServerUser& s) { s.SetOutput("FormGauge.Progress", value); };
        Run();
        EXPECT_EQ(Log, Expected(1, "done 1")) << c.Name;
    }
}

// Replaces the default step with one that also asks the client to copy a missing file. The
// exception leaves Run, but "done 1" is logged first.
TEST_F(Gauge, FailingStepEndsTheRunAndIsReported) {
    Session->RegisterProcedure("step", [this](g3::TServerUser& s) {
        ++Steps;
        Log.push_back("step");
        s.SetOutput("FormGauge.Progress", Steps);
        s.SetOutput("Client._CopyFile",
                    Root + "/missing<|>" + Root + "/target<|>");  // raises on the client
    });
    EXPECT_THROW(Run(), std::exception);
    EXPECT_EQ(Log, Expected(1, "done 1"));
}
