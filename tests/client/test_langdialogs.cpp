// The dictionary operations' boxes shown by the client.
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include "ClientTestEnv.h"
#include "e3Edit.h"
#include "e3SpeedButton.h"
#include "g3ClientLangDialogs.h"
#include "g3DebugWordDialog.h"

namespace {
using e3test::ClientTest;

// AskYesNoCancel turns the index of the pressed button into an answer: 0 is Yes, 1 is No, 2 is
// Cancel. -1, a box closed without a button, is also Cancel. Every ask records one message in
// Driver.Messages, so the four asks leave four entries before ShowError adds the fifth.
TEST_F(ClientTest, DictionaryQuestionAndErrorUseTheClientsMessageBoxes) {
    e3::TClientLangDialogs dialogs;
    const std::pair<int, g3::TLangAnswer> cases[] = {{0, g3::TLangAnswer::Yes},
                                                     {1, g3::TLangAnswer::No},
                                                     {2, g3::TLangAnswer::Cancel},
                                                     {-1, g3::TLangAnswer::Cancel}};
    for (const auto& [pressed, answer] : cases) {
        // The init-capture copies this row's index, so each round's handler answers with its own
        // button.
        Driver.OnMessage = [pressed = pressed](vcl::TMessageBoxRequest&) { return pressed; };
        EXPECT_EQ(dialogs.AskYesNoCancel("Question", "Override?"), answer) << pressed;
    }
    ASSERT_EQ(Driver.Messages.size(), 4u);
    EXPECT_EQ(Driver.Messages[0].Title, "Question");
    EXPECT_EQ(Driver.Messages[0].Text, "Override?");
    // Yes and No carry a mnemonic ampersand; Cancel has none.
    EXPECT_EQ(Driver.Messages[0].Buttons, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));

    dialogs.ShowError("Cannot read file x.txt");
    ASSERT_EQ(Driver.Messages.size(), 5u);
    EXPECT_EQ(Driver.Messages[4].Text, "Cannot read file x.txt");
    EXPECT_EQ(Driver.Messages[4].Buttons, std::vector<std::string>{"OK"});
}

}  // namespace

namespace {

// ShowDebugWord shows the debug word form through Driver.OnModal with one edit per language
// column, each filled from words. On Ok the typed texts are copied back into words.
TEST_F(ClientTest, DebugWordDialogTakesTheTypedWords) {
    e3::TClientLangDialogs dialogs;
    int shown = 0;
    Driver.OnModal = [&shown](vcl::TCustomForm& form) -> int {
        auto& d = dynamic_cast<e3::TfrmDebugWordML&>(form);
        ++shown;
        d.SetVisible(true);  // shows the lines
        QCoreApplication::processEvents();
        EXPECT_EQ(d.Caption(), "Debug:TButton(btnSave).Caption");
        EXPECT_EQ(d.ClientWidth(), 610);
        // With three columns the form is three rows of 40 plus the button height and 8. The three
        // buttons sit centred with 4-pixel gaps: for a button width of 75, Left is (610 - 233) / 2
        // = 188.
        EXPECT_EQ(d.ClientHeight(), 3 * 40 + d.bbnOk->Height() + 8);
        EXPECT_EQ(d.bbnOk->Top(), d.ClientHeight() - d.bbnOk->Height() - 4);
        EXPECT_EQ(d.bbnOk->Left(), (610 - (3 * d.bbnOk->Width() + 8)) / 2);
        // IgnoreAll is the third button, two widths and two gaps to the right of Ok.
        EXPECT_EQ(d.bbnIgnoreAll->Left(), d.bbnOk->Left() + 2 * (d.bbnOk->Width() + 4));
        e3::Te3_Edit* third = d.EditAt(2);
        if (!third) {
            ADD_FAILURE() << "no edit for the third column";
            return vcl::mrCancel;
        }
        EXPECT_EQ(third->Text(), "Save");
        EXPECT_EQ(third->Parent()->Name(), "pnl2");
        // The third column's panel sits at 2 × 40 = 80.
        EXPECT_EQ(third->Parent()->Top(), 80);
        EXPECT_FALSE(d.bbnOk->Enabled());  // nothing typed yet
        // The edit's enter handler is called as focus would call it, before the text changes.
        d.edt1Enter(third);
        third->SetText("Salvar");
        EXPECT_TRUE(d.bbnOk->Enabled());
        QDir().mkpath(E3_TEST_ARTEFACT_DIR);
        // The shown form is saved as an image in the artefact directory; its result is not
        // checked.
        d.Peer()->grab().save(QString(E3_TEST_ARTEFACT_DIR) + "/frmDebugWordML.png", "PNG");
        d.bbnOk->Click();
        return d.ModalResult();
    };
    std::vector<std::string> words{"Save", "Save", "Save"};
    EXPECT_EQ(dialogs.ShowDebugWord("Debug:TButton(btnSave).Caption",
                                    {"Unilang", "English", "Portuguese"}, words),
              g3::TDebugWordResult::Ok);
    // Only the third column was edited, so only the third word changes.
    EXPECT_EQ(words, (std::vector<std::string>{"Save", "Save", "Salvar"}));
    EXPECT_EQ(shown, 1);

    // Ignore all and Cancel leave the words as they were.
    const std::pair<int, g3::TDebugWordResult> closes[] = {
        {e3::mrAll, g3::TDebugWordResult::IgnoreAll},
        {vcl::mrCancel, g3::TDebugWordResult::Cancel}};
    // Here the handler returns a modal result directly. mrAll maps to IgnoreAll and mrCancel to
    // Cancel, and neither writes back into the words.
    for (const auto& [result, expected] : closes) {
        Driver.OnModal = [r = result](vcl::TCustomForm&) { return r; };
        std::vector<std::string> same{"Save"};
        EXPECT_EQ(dialogs.ShowDebugWord("Debug:", {"Unilang"}, same), expected);
        EXPECT_EQ(same, std::vector<std::string>{"Save"});
    }
}

}  // namespace
