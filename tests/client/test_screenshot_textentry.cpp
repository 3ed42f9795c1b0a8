// One window holding every text-entry control of the library (edits of several kinds, the
// registration-number edit, both combo boxes, the memo, the Unicode label and edit, the tree
// view), loaded from a text form and rendered offscreen to a PNG kept as a test artefact.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3ComboBox.h"
#include "e3Edit.h"
#include "e3Memo.h"
#include "e3RegNoEdit.h"
#include "e3TreeView.h"
#include "e3Unicode.h"
#include "g3ClientPaths.h"
#include "u3Base64.h"

namespace {

using e3test::Block;

// Puts each label at Left 8 and 3 pixels below its row's top, beside the control at Left 120. For
// example, Label("lblName", 8, "Name") gives Top "11" for the row whose edit has Top 8.
std::vector<std::string> Label(const std::string& name, int top, const std::string& caption) {
    return Block("Te3_Label", "FormEntry", name,
                 {"Left", "8", "Top", std::to_string(top + 3), "Width", "110", "Caption", caption});
}

std::vector<std::string> TextEntryForm() {
    // The Unicode label's caption is given as UTF-8 text encoded in Base64.
    const std::string cyrillic = u3::EncodeStringBase64(
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80");
    // Rows run down the left side 28 pixels apart, from Top 8 to 296, and the tree view fills the
    // right side.
    std::vector<std::vector<std::string>> blocks = {
        Block("Te3_ClientForm", "snil", "FormEntry",
              {"Caption", "Text entry", "Width", "560", "Height", "420"}),
        Label("lblName", 8, "Name"),
        Block(
            "Te3_Edit", "FormEntry", "edtName",
            {"Left", "120", "Top", "8", "Width", "180", "Text", "Administrator", "MnShow", "True"}),
        Label("lblAmount", 36, "Amount"),
        Block("Te3_Edit", "FormEntry", "edtAmount",
              {"Left", "120", "Top", "36", "Width", "180", "EditType", "etFloat", "IntegerPlaces",
               "6", "Alignment", "taRightJustify", "Text", "1234.5"}),
        Label("lblDate", 64, "Date"),
        Block("Te3_Edit", "FormEntry", "edtDate",
              {"Left", "120", "Top", "64", "Width", "180", "EditMask", "99.99.9999;1;_"}),
        Label("lblRegNo", 92, "Identity number"),
        Block("Te3_RegNoEdit", "FormEntry", "rneId",
              {"Left", "120", "Top", "92", "Width", "180", "InputMode", "rnmESDNI", "MnShow",
               "True"}),
        Label("lblTitle", 120, "Title"),
        Block("Te3_ComboBox", "FormEntry", "cbxTitle",
              {"Left", "120", "Top", "120", "Width", "180", "Style", "csDropDown", "ItemsString",
               "Mr.||Ms.||Dr.", "MnShow", "True"}),
        Label("lblCountry", 148, "Country"),
        Block("Te3_CComboBox", "FormEntry", "ccbCountry",
              {"Left", "120", "Top", "148", "Width", "180", "ItemsString",
               "at<|>Austria||be<|>Belgium||fr<|>France", "MnShow", "True"}),
        Label("lblNotes", 176, "Notes"),
        Block(
            "Te3_Memo", "FormEntry", "memNotes",
            {"Left", "120", "Top", "176", "Width", "180", "Height", "80", "Lines",
             "First line of the notes||Second line", "ScrollBars", "ssVertical", "MnShow", "True"}),
        Block("Te3_UnicodeLabel", "FormEntry", "ulbGreeting",
              {"Left", "8", "Top", "268", "Width", "292", "Height", "18", "UnicodeCaption",
               cyrillic}),
        Label("lblGreek", 296, "Unicode edit"),
        Block("Te3_UnicodeEdit", "FormEntry", "uedGreek",
              {"Left", "120", "Top", "296", "Width", "180", "Text",
               "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1"}),
        Block("Te3_TreeView", "FormEntry", "tvFolders",
              {"Left", "316", "Top", "8", "Width", "232", "Height", "312"}),
    };
    // Same line layout as AllControlsForm: the component section, then two empty sections.
    std::vector<std::string> l = {"{"};
    for (const auto& b : blocks) l.insert(l.end(), b.begin(), b.end());
    l.insert(l.end(), {"}", ";", "{", "}", ";", "{", "}"});
    return l;
}

}  // namespace

using e3test::ClientTest;

TEST_F(ClientTest, ScreenshotOfEveryTextEntryControl) {
    auto* form = vcl::As<e3::Te3_ClientForm>(Load(TextEntryForm()));
    ASSERT_NE(form, nullptr);
    auto find = [form](const char* name) { return e3::FindClientComponent(form, name); };
    ASSERT_NE(vcl::As<e3::Te3_Edit>(find("edtName")), nullptr);
    ASSERT_NE(vcl::As<e3::Te3_RegNoEdit>(find("rneId")), nullptr);
    ASSERT_NE(vcl::As<e3::Te3_Memo>(find("memNotes")), nullptr);
    ASSERT_NE(vcl::As<e3::Te3_UnicodeEdit>(find("uedGreek")), nullptr);
    auto* amount = vcl::As<e3::Te3_Edit>(find("edtAmount"));
    ASSERT_NE(amount, nullptr);
    // The float edit reformats its text from its float settings; the result is not checked.
    amount->FormatFloatText();
    auto* date = vcl::As<e3::Te3_Edit>(find("edtDate"));
    ASSERT_NE(date, nullptr);
    // The text matches the edit mask's layout and reads back unchanged as EditText.
    date->SetText("12.05.2026");
    EXPECT_EQ(date->EditText(), "12.05.2026");
    auto* regno = vcl::As<e3::Te3_RegNoEdit>(find("rneId"));
    // Before any entry, the edit in rnmESDNI mode shows "0-T".
    EXPECT_EQ(regno->Text(), "0-T");
    regno->SetText("12345678-Z");
    auto* title = vcl::As<e3::Te3_ComboBox>(find("cbxTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Count(), 3);
    // The lower-case value still selects "Ms.", so the item lookup ignores case.
    e3::SetPropertyPath(form, "cbxTitle._Text", "Te3_ClientForm", "ms.");
    EXPECT_EQ(title->Text(), "Ms.");
    auto* country = vcl::As<e3::Te3_CComboBox>(find("ccbCountry"));
    ASSERT_NE(country, nullptr);
    // One code for each "code<|>text" item.
    EXPECT_EQ(country->Codes().size(), 3u);
    // "BE" selects the item coded "be", so codes match regardless of case.
    e3::SetPropertyPath(form, "ccbCountry.Code", "Te3_ClientForm", "BE");
    EXPECT_EQ(country->Text(), "Belgium");
    auto* tree = vcl::As<e3::Te3_TreeView>(find("tvFolders"));
    ASSERT_NE(tree, nullptr);
    // The server fills the tree node by node, as its replies do.
    e3::SetPropertyPath(form, "tvFolders._ShowImages", "Te3_ClientForm", "1<|>");
    // In each value the second field is the node's id, as FindNode shows later, and the third its
    // text. The first field is either 0 or the id of a node added earlier. Six values give six
    // nodes.
    for (const char* value : {"0<|>1<|>Filings<|>", "1<|>2<|>Patents<|>", "1<|>3<|>Trade marks<|>",
                              "2<|>4<|>2026<|>", "0<|>5<|>Archive<|>", "5<|>6<|>2025<|>"})
        e3::SetPropertyPath(form, "tvFolders._AddChild", "Te3_ClientForm", value);
    e3::SetPropertyPath(form, "tvFolders._BoldRoots", "Te3_ClientForm", "1");
    e3::SetPropertyPath(form, "tvFolders._GrayNodes", "Te3_ClientForm", "3");
    EXPECT_EQ(tree->NodeCount(), 6);
    // Node 2 is selected, and nodes 1 and 2 are expanded so their children show in the picture.
    e3::SetPropertyPath(form, "tvFolders._SelectNode", "Te3_ClientForm", "2");
    tree->Expand(tree->FindNode(1));
    tree->Expand(tree->FindNode(2));
    auto* label = vcl::As<e3::Te3_UnicodeLabel>(find("ulbGreeting"));
    ASSERT_NE(label, nullptr);
    // The caption decoded from Base64 must not be empty.
    EXPECT_FALSE(label->Caption().empty());

    form->SetVisible(true);
    QCoreApplication::processEvents();
    QPixmap shot = form->Peer()->grab();
    ASSERT_FALSE(shot.isNull());
    // Sizes in device-independent pixels: the same on a screen scaled to 200%.
    EXPECT_EQ(shot.deviceIndependentSize().toSize().width(), 560);
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    std::string file = std::string(E3_TEST_ARTEFACT_DIR) + "/TextEntry" +
                       (shot.devicePixelRatio() == 1.0 ? "" : "@2x") + ".png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG"));
    // Reading the file back checks that the saved PNG has the grabbed size.
    EXPECT_EQ(QImage(QString::fromStdString(file)).size(), shot.size());
    form->SetVisible(false);
}

// The text-entry controls' own events reach the server with their values and take the reply.
TEST_F(ClientTest, TextEntryEventsReachTheServer) {
    // A minimal init message is enough to start the session before the handlers are registered.
    g3::TMemoryTextStream init("{\r\n;\r\n}");
    Session->ExecuteEvent("Client.OnClientInit", &init);
    std::vector<std::string> calls;
    Session->RegisterProcedure("FormReg_rneNo_OnInvalidRegNo", [&](g3::TServerUser& s) {
        calls.push_back("invalid " + std::to_string(s.GetInputInteger("Error")) + " " +
                        (s.GetInputBoolean("PreviosValue") ? "1" : "0"));
        s.SetOutput("PreviosValue", false);
    });
    Session->RegisterProcedure("FormReg_tvTree_OnChangeNode", [&](g3::TServerUser& s) {
        calls.push_back("node " + std::to_string(s.GetInputInteger("ID")));
    });
    Session->RegisterProcedure("FormReg_tvTree_OnEditedNode", [&](g3::TServerUser& s) {
        calls.push_back("edited " + s.GetInputString("Text"));
        s.SetOutput("Text", std::string("Renamed"));
    });
    std::vector<std::string> l = {"{"};
    for (const auto& b :
         {Block("Te3_ClientForm", "snil", "FormReg", {"Width", "300", "Height", "200"}),
          Block("Te3_RegNoEdit", "FormReg", "rneNo", {"InputMode", "rnmESAN"}),
          Block("Te3_TreeView", "FormReg", "tvTree", {"Top", "40"})})
        l.insert(l.end(), b.begin(), b.end());
    // The second section binds the three events, one triple each. The parameter section is empty,
    // so the handlers read only what each event sends by itself.
    l.insert(l.end(), {"}", ";", "{", "rneNo.OnInvalidRegNo", "FormReg_rneNo_OnInvalidRegNo",
                       "TNotifyEvent", "tvTree.OnChangeNode", "FormReg_tvTree_OnChangeNode",
                       "TNotifyEvent", "tvTree.OnEditedNode", "FormReg_tvTree_OnEditedNode",
                       "TNotifyEvent", "}", ";", "{", "}"});
    WriteForm("FormReg", l);
    e3::Te3_ClientForm* form = Client->OpenForm("FormReg", "FormReg");
    ASSERT_NE(form, nullptr);
    Client->SetCurrentForm(form);
    auto* regno = vcl::As<e3::Te3_RegNoEdit>(e3::FindClientComponent(form, "rneNo"));
    ASSERT_NE(regno, nullptr);
    regno->SetText("123456788.X");
    // Leaving the edit runs the check of the typed number. The handler receives Error 2 and
    // PreviosValue true, and replies with PreviosValue false.
    regno->DoExit();
    // The reply kept what the user typed, with the check part reset.
    EXPECT_EQ(regno->Text(), "123456788.0");
    auto* tree = vcl::As<e3::Te3_TreeView>(e3::FindClientComponent(form, "tvTree"));
    ASSERT_NE(tree, nullptr);
    e3::SetPropertyPath(form, "tvTree._AddChild", "Te3_ClientForm", "0<|>7<|>Folder<|>");
    // Selecting node 7 fires OnChangeNode with its id.
    e3::SetPropertyPath(form, "tvTree._SelectNode", "Te3_ClientForm", "7");
    e3::SetPropertyPath(form, "tvTree._EditText", "Te3_ClientForm", "");
    // _EditText starts editing the selected node. EndEdit sends the typed text, and the reply's
    // Text becomes the node's text.
    tree->EndEdit("Typed");
    EXPECT_EQ(tree->FindNode(7)->Text, "Renamed");
    // The three handlers were called once each, in the order of the actions above.
    EXPECT_EQ(calls, (std::vector<std::string>{"invalid 2 1", "node 7", "edited Typed"}));
}
