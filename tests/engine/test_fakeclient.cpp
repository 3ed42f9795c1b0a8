// Event chains as the client runs them: callbacks nest, the progress dialog steps the server,
// modal windows and message boxes answer with "ModalResult".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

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

// The stand-in client copies a file it receives as the client does (u3::CopyDeliveredFile): into
// a folder under the file's own name, into a folder it makes, with the file's date and time, and
// through the crash-safe replacer (nothing beside the copy).
TEST_F(ChainTest, ReceivedFilesAreCopiedAsTheClientCopiesThem) {
    StartApp();
    TFakeClient& c = Ready();
    const std::string source = Root + "/export.zip";
    testsupport::WriteAll(source, "zip bytes");
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
    std::filesystem::last_write_time(source, stamp);
    std::filesystem::create_directories(Root + "/target");
    std::vector<std::string> answers;
    Session().RegisterProcedure("F_Answer", [&](g3::TServerUser& u) {
        answers.push_back(u.GetInputString("ModalResult"));
    });
    const std::vector<std::string> targets = {Root + "/target", Root + "/made/on/the/way/copy.zip",
                                              Root + "/target/export.zip"};
    std::size_t next = 0;
    Session().RegisterProcedure("F_Send", [&](g3::TServerUser& u) {
        u.SetOutput(g3::client::ReceiveFile, g3::TVariant{targets[next++], source, "F_Answer"});
    });
    for (std::size_t i = 0; i < targets.size(); ++i) c.Raise("F_Send");
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "1", "1"}));
    for (const std::string& copy : {Root + "/target/export.zip", Root + "/made/on/the/way/copy.zip"}) {
        EXPECT_EQ(testsupport::ReadAll(copy), "zip bytes") << copy;
        EXPECT_EQ(std::filesystem::last_write_time(copy), stamp) << copy;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root + "/target"),
                            std::filesystem::directory_iterator()),
              1);
}
