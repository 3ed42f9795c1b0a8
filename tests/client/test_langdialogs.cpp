// The dictionary operations' boxes shown by the client.
#include "ClientTestEnv.h"
#include "g3ClientLangDialogs.h"

namespace {
using e3test::ClientTest;

TEST_F(ClientTest, DictionaryQuestionAndErrorUseTheClientsMessageBoxes) {
    e3::TClientLangDialogs dialogs;
    const std::pair<int, g3::TLangAnswer> cases[] = {{0, g3::TLangAnswer::Yes},
                                                     {1, g3::TLangAnswer::No},
                                                     {2, g3::TLangAnswer::Cancel},
                                                     {-1, g3::TLangAnswer::Cancel}};
    for (const auto& [pressed, answer] : cases) {
        Driver.OnMessage = [pressed = pressed](vcl::TMessageBoxRequest&) { return pressed; };
        EXPECT_EQ(dialogs.AskYesNoCancel("Question", "Override?"), answer) << pressed;
    }
    ASSERT_EQ(Driver.Messages.size(), 4u);
    EXPECT_EQ(Driver.Messages[0].Title, "Question");
    EXPECT_EQ(Driver.Messages[0].Text, "Override?");
    EXPECT_EQ(Driver.Messages[0].Buttons, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));

    dialogs.ShowError("Cannot read file x.txt");
    ASSERT_EQ(Driver.Messages.size(), 5u);
    EXPECT_EQ(Driver.Messages[4].Text, "Cannot read file x.txt");
    EXPECT_EQ(Driver.Messages[4].Buttons, std::vector<std::string>{"OK"});
}

}  // namespace
