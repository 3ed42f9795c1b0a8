// Action links: a linked control takes the action's caption, hint, enabled and visible state
// and executes it when clicked; grouped speed buttons take Down from the action's Checked;
// radio buttons uncheck the auto-checking action of the sibling they uncheck.
#include <gtest/gtest.h>

#include "E3TestEnv.h"
#include "e3CheckBox.h"
#include "e3SpeedButton.h"
#include "vclClasses.h"

using namespace e3;

namespace {

TEST(ActionLink, ControlFollowsAndExecutesItsAction) {
    e3test::TFormFixture f;
    auto* action = new vcl::TAction(f.Form.get());
    action->SetCaption("&Refresh");
    action->SetHint("Reads the list again");
    int executed = 0;
    action->SetEvent(
        "OnExecute", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) { ++executed; })));
    auto* b = f.Make<Te3_SpeedButton>();
    b->SetAction(action);
    EXPECT_EQ(b->Caption(), "&Refresh");
    EXPECT_EQ(b->Hint(), "Reads the list again");
    EXPECT_EQ(std::get<vcl::TPersistent*>(vcl::GetPropValue(*b, "Action")), action);
    action->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    action->SetEnabled(true);
    b->ClickCommand();
    EXPECT_EQ(executed, 1);
    // An OnClick of its own wins over the action.
    std::vector<std::string> log;
    e3test::Record(*b, "OnClick", log, "own");
    b->ClickCommand();
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(log, std::vector<std::string>{"own"});
    delete action;  // the link goes with it
    EXPECT_EQ(b->Action(), nullptr);
}

TEST(ActionLink, GroupedSpeedButtonTakesDownFromChecked) {
    e3test::TFormFixture f;
    auto* action = new vcl::TAction(f.Form.get());
    auto* b = f.Make<Te3_SpeedButton>();
    b->SetGroupIndex(1);
    b->SetAllowAllUp(true);
    b->SetAction(action);
    action->SetChecked(true);
    EXPECT_TRUE(b->Down());
    action->SetChecked(false);
    EXPECT_FALSE(b->Down());
    auto* plain = f.Make<Te3_SpeedButton>();  // ungrouped: never down
    plain->SetAction(action);
    action->SetChecked(true);
    EXPECT_FALSE(plain->Down());
}

TEST(ActionLink, RadioButtonUnchecksTheSiblingsAutoCheckAction) {
    e3test::TFormFixture f;
    auto* action = new vcl::TAction(f.Form.get());
    action->SetAutoCheck(true);
    action->SetChecked(true);
    auto* first = f.Make<Te3_RadioButton>();
    first->SetAction(action);
    first->SetChecked(true);
    auto* second = f.Make<Te3_RadioButton>();
    second->SetChecked(true);
    EXPECT_FALSE(first->Checked());
    EXPECT_FALSE(action->Checked());
}

}  // namespace
