// Event chains as the client runs them: callbacks nest, the progress dialog steps the server,
// modal windows and message boxes answer with "ModalResult".
#include <gtest/gtest.h>

#include "EngineTestEnv.h"
#include "g3ClientConsts.h"

using namespace g3test;

namespace {

// A long job cut into steps: the log window starts it with a callback so that the label is
// painted first, then the progress dialog drives one item per round trip.
class TJobForm : public g3::TServerForm {
public:
    int Items = 5;
    int Done = 0;
    std::vector<std::string> Trace;
    std::string FinalCancel;

    TJobForm() {
        RegisterEvent("FormJob_spbStart_OnClick", [this](g3::TServerUser& u) {
            Trace.push_back("start");
            u.SetOutput("FormJob.lblInfo.Caption", "Working...");
            u.SetOutput(g3::client::Callback, g3::TVariant{"FormJob_Run", 0});
        });
        RegisterEvent("FormJob_Run", [this](g3::TServerUser& u) {
            Trace.push_back("run " + u.GetInputString("ModalResult"));
            u.SetOutput(g3::client::Create, g3::TVariant{"TFormGauge", "", "FormGauge"});
            u.SetOutput("FormGauge.OnMinValue", "FormJob_Min");
            u.SetOutput("FormGauge.OnProgress", "FormJob_Step");
            u.SetOutput("FormGauge.OnMaxValue", "FormJob_Max");
            u.SetOutput("FormGauge.MaxValue", Items);
            u.SetOutput("FormGauge.Progress", 0);
            u.SetOutput("FormGauge._Execute", "");
        });
        RegisterEvent("FormJob_Min", [this](g3::TServerUser&) { Trace.push_back("min"); });
        RegisterEvent("FormJob_Step", [this](g3::TServerUser& u) {
            ++Done;
            Trace.push_back("step " + std::to_string(Done));
            u.SetOutput("FormGauge.Progress", Done);
        });
        RegisterEvent("FormJob_Max", [this](g3::TServerUser& u) {
            FinalCancel = u.GetInputString("Cancel");
            Trace.push_back("max");
            u.SetOutput("FormGauge._Free", "");
            u.ShowMessage("FormJob.Done", "Done", "Finished", "0", "&Ok,&Cancel", "FormJob_Answer",
                          0);
        });
        RegisterEvent("FormJob_Answer", [this](g3::TServerUser& u) {
            Trace.push_back("answer " + u.GetInputString("ModalResult"));
            u.SetOutput("FormJob._ShowModal", "FormJob_Closed");
        });
        RegisterEvent("FormJob_Closed", [this](g3::TServerUser& u) {
            Trace.push_back("closed " + u.GetInputString("ModalResult"));
            u.SetOutput("Result", "@LastResult");
        });
    }
};

}  // namespace

using ChainTest = EngineTest;

TEST_F(ChainTest, CallbackProgressChainAndFollowUps) {
    StartApp();
    TJobForm* form = App->AddForm<TJobForm>("FormJob");
    TFakeClient& c = Ready();
    c.MessageAnswers = {1};
    c.ModalAnswers = {2};
    c.Variables.SetVariable("LastResult", "", "42");
    c.Raise("FormJob_spbStart_OnClick");
    EXPECT_EQ(form->Trace,
              (std::vector<std::string>{"start", "run 0", "min", "step 1", "step 2", "step 3",
                                        "step 4", "step 5", "max", "answer 1", "closed 2"}));
    EXPECT_EQ(form->FinalCancel, "0");
    EXPECT_EQ(c.Properties["FormJob.lblInfo.Caption"], "Working...");
    EXPECT_EQ(c.Results["Result"], "42");
    EXPECT_EQ(c.Created["FormGauge"], "TFormGauge");
}

TEST_F(ChainTest, CancelledProgressEndsWithCancel) {
    StartApp();
    TJobForm* form = App->AddForm<TJobForm>("FormJob");
    TFakeClient& c = Ready();
    c.CancelGaugeAfter = 2;
    c.Raise("FormJob_Run");
    EXPECT_EQ(form->Done, 2);
    EXPECT_EQ(form->FinalCancel, "1");
}
