// The text form loader: header or none, nesting, events, parameter lists, tab orders,
// deferred values, malformed input.
#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3Edit.h"
#include "e3Label.h"
#include "e3Panel.h"
#include "e3SpeedButton.h"
#include "g3ClientPaths.h"
#include "g3ClientSender.h"

using namespace e3;
using e3test::BackupForm;
using e3test::ClientTest;

namespace {
// Looks up a component by name under root and casts it to T.
template <class T>
T* Find(vcl::TComponent* root, const char* name) {
    return vcl::As<T>(FindComponentByName(root, name));
}
}  // namespace

// BackupForm(header) gives the same form text with or without its header, and both must load to
// the same form.
TEST_F(ClientTest, LoadsFormWithAndWithoutHeader) {
    for (bool header : {true, false}) {
        auto* form = vcl::As<Te3_ClientForm>(Load(BackupForm(header)));
        ASSERT_NE(form, nullptr) << header;
        EXPECT_EQ(form->Name(), "FormBackup");
        EXPECT_EQ(form->Caption(), "Backup");
        auto* edt = Find<Te3_Edit>(form, "edtDir");
        ASSERT_NE(edt, nullptr);
        // The edit's parent is the panel it was placed in, but its owner is the window, so names
        // resolve from the form.
        EXPECT_EQ(edt->Parent(), Find<Te3_Panel>(form, "pnlTop"));
        EXPECT_EQ(edt->Owner(), form);
        EXPECT_EQ(edt->Text(), "/backup");
        EXPECT_EQ(Find<Te3_Edit>(form, "edtPassword")->PasswordChar(), '*');
        // The text gives the panel no width; 400 comes from its top alignment across the form.
        EXPECT_EQ(Find<Te3_Panel>(form, "pnlTop")->Width(), 400);  // aligned to the top
        // The reference to a control that came later is set at the end.
        EXPECT_EQ(form->ActiveControl(), edt);
        EXPECT_EQ(form->EventMap().Value("FormBackup.spbBackup.OnClick"),
                  "FormBackup_spbBackup_OnClick");
        EXPECT_EQ(form->EventMap().Value("FormBackup.OnShow"), "FormBackup_OnShow");
        // A handler's paths are stored as one value joined by "\r\n".
        EXPECT_EQ(form->ParamLists().Value("FormBackup_spbBackup_OnClick"),
                  "edtDir.Text\r\nlblStatus.Caption");
        // The loaded event entry also attaches a live OnClick handler to the button.
        EXPECT_TRUE(Find<Te3_SpeedButton>(form, "spbBackup")->GetEvent("OnClick"));
        delete form;
    }
}

TEST_F(ClientTest, CursorsAreReadByIdentifier) {
    auto lines = BackupForm();
    auto pos = std::find(lines.begin(), lines.end(), "edtPassword");
    // Inserted right after the name value, so the loader reads them as the edit's next properties.
    lines.insert(pos + 1, {"Cursor", "crHandPoint", "DragCursor", "crNoDrop"});
    pos = std::find(lines.begin(), lines.end(), "lblStatus");
    lines.insert(pos + 1, {"Cursor", "-11", "DragCursor", "crMultiDrag"});
    auto* form = vcl::As<Te3_ClientForm>(Load(lines));
    ASSERT_NE(form, nullptr);
    auto* edt = Find<Te3_Edit>(form, "edtPassword");
    // crHandPoint is read as -21 and crNoDrop as -13; the label's plain "-11" is taken as a number
    // and crMultiDrag as -16.
    EXPECT_EQ(edt->Cursor(), -21);
    EXPECT_EQ(vcl::GetPropText(*edt, "DragCursor"), "-13");
    auto* lbl = Find<Te3_Label>(form, "lblStatus");
    EXPECT_EQ(lbl->Cursor(), -11);
    EXPECT_EQ(vcl::GetPropText(*lbl, "DragCursor"), "-16");
    // No conversion failure was logged for any of the four values.
    EXPECT_EQ(CorbaLog().find("Cann't set value"), std::string::npos) << CorbaLog();
    delete form;
}

TEST_F(ClientTest, TabOrdersEndAsWritten) {
    auto* form = vcl::As<Te3_ClientForm>(Load(BackupForm()));
    ASSERT_NE(form, nullptr);
    // The final tab orders follow the order written in the form text: 0, 1, 2.
    EXPECT_EQ(Find<Te3_Edit>(form, "edtPassword")->TabOrder(), 0);
    EXPECT_EQ(Find<Te3_SpeedButton>(form, "spbBackup")->TabOrder(), 1);
    EXPECT_EQ(Find<Te3_Edit>(form, "edtDir")->TabOrder(), 2);
}

TEST_F(ClientTest, UnknownClassAndBadValueAreSkipped) {
    auto lines = BackupForm();
    // The first block has an unknown class, so x1 is never made. The second block names x1 as its
    // parent and gives Width the text "wide".
    std::vector<std::string> bad = {"[",    "ClassName", "TNoSuchControl", "Parent", "FormBackup",
                                    "Name", "x1",        "Width",          "10",     "]",
                                    "[",    "ClassName", "Te3_Label",      "Parent", "x1",
                                    "Name", "lblOrphan", "Caption",        "Hi",     "Width",
                                    "wide", "]"};
    auto pos = std::find(lines.begin(), lines.end(), "lblStatus");
    // After the closing "]" of lblStatus's block, so the new blocks stand between whole blocks.
    pos = std::find(pos, lines.end(), "]") + 1;
    lines.insert(pos, bad.begin(), bad.end());
    auto* form = vcl::As<Te3_ClientForm>(Load(lines));
    ASSERT_NE(form, nullptr);
    auto* orphan = Find<Te3_Label>(form, "lblOrphan");
    ASSERT_NE(orphan, nullptr);
    // An unknown parent leaves the label with no parent, but the label is still made and gets its
    // caption.
    EXPECT_EQ(orphan->Parent(), nullptr);
    EXPECT_EQ(orphan->Caption(), "Hi");
    EXPECT_NE(ProcessLog().find("unknown class TNoSuchControl"), std::string::npos);
    // A failed value is logged with the property name in upper case.
    EXPECT_NE(CorbaLog().find("Cann't set value wide of property WIDTH"), std::string::npos);
    EXPECT_EQ(form->EventMap().Count(), 3);  // the rest still loads
}

namespace {
// A control whose construction always fails.
struct TBrokenControl {
    static vcl::TClassInfo& StaticClass() {
        static vcl::TClassInfo info("TBrokenControl", &vcl::TComponent::StaticClass(),
                                    [](vcl::TComponent*) -> vcl::TComponent* {
                                        throw std::runtime_error("no peer for this control");
                                    });
        return info;
    }
};
}  // namespace

TEST_F(ClientTest, SkippedClassesAndPropertiesNameTheFormTheObjectAndTheLine) {
    vcl::RegisterClass(TBrokenControl::StaticClass());
    auto lines = BackupForm();
    auto pos = std::find(lines.begin(), lines.end(), "lblStatus");
    pos = std::find(pos, lines.end(), "]") + 1;
    const std::vector<std::string> extra = {"[",
                                            "ClassName",
                                            "TNoSuchControl",
                                            "Parent",
                                            "FormBackup",
                                            "Name",
                                            "x1",
                                            "]",
                                            "[",
                                            "ClassName",
                                            "TBrokenControl",
                                            "Parent",
                                            "FormBackup",
                                            "Name",
                                            "brk1",
                                            "]",
                                            "[",
                                            "ClassName",
                                            "Te3_Label",
                                            "Parent",
                                            "pnlTop",
                                            "Name",
                                            "lblTwin",
                                            "Name",
                                            "lblStatus",
                                            "]"};
    // Index of the first inserted "[", taken before the insert moves pos.
    const size_t at = static_cast<size_t>(pos - lines.begin());
    lines.insert(pos, extra.begin(), extra.end());
    // Lines count from 1: the class name stands two lines after "[", the second "Name" of the
    // label (a name its window holds already) 24 lines after the first "[".
    const std::string unknownLine = std::to_string(at + 3);
    // The second block starts 8 tokens after the first, and its class name is again 2 tokens in,
    // so its line is at + 8 + 3.
    const std::string brokenLine = std::to_string(at + 8 + 3);
    const std::string twinLine = std::to_string(at + 24);
    auto* form = vcl::As<Te3_ClientForm>(Load(lines));
    ASSERT_NE(form, nullptr);
    const std::string log = ProcessLog();
    EXPECT_NE(log.find("Text form: form FormBackup, object x1, line " + unknownLine +
                       ": unknown class TNoSuchControl skipped"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Text form: form FormBackup, object brk1, line " + brokenLine +
                       ": class TBrokenControl could not be created: no peer for this control"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Text form: form FormBackup, object lblTwin, line " + twinLine +
                       ": property NAME skipped: A component named lblStatus already exists"),
              std::string::npos)
        << log;
    // The duplicate name is refused, and the label keeps its first name.
    EXPECT_NE(Find<Te3_Label>(form, "lblTwin"), nullptr);
    EXPECT_EQ(form->EventMap().Count(), 3);  // the rest still loads
    delete form;
    // Unregistered so later tests do not see the class.
    vcl::UnRegisterClass(TBrokenControl::StaticClass());
}

TEST_F(ClientTest, UnpublishedEventIsSkippedAndLoadGoesOn) {
    auto lines = BackupForm();
    auto pos = std::find(lines.begin(), lines.end(), "spbBackup.OnClick");
    // Inserted among the event entries as a triple of key, handler and type; lblStatus has no such
    // event.
    lines.insert(pos,
                 {"lblStatus.OnNoSuchEvent", "FormBackup_lblStatus_OnNoSuchEvent", "TNotifyEvent"});
    auto* form = vcl::As<Te3_ClientForm>(Load(lines));
    ASSERT_NE(form, nullptr);
    // Sections after the events, the parameter lists and tab orders, still load.
    EXPECT_TRUE(form->ParamLists().Has("FormBackup_spbBackup_OnClick"));
    EXPECT_EQ(Find<Te3_Edit>(form, "edtPassword")->TabOrder(), 0);
    EXPECT_NE(ProcessLog().find("OnNoSuchEvent"), std::string::npos);
}

TEST_F(ClientTest, ControlNamedAfterItsWindowGetsTheWindowPrefix) {
    auto lines = BackupForm();
    auto objectsEnd =
        std::find(lines.begin(), lines.end(), "spbBackup.OnClick") - 3;  // "}", ";", "{"
    lines.insert(objectsEnd, {"[", "ClassName", "Te3_Edit", "Parent", "pnlTop", "Name",
                              "edtFormBackupDir", "]"});
    auto pos = std::find(lines.begin(), lines.end(), "spbBackup.OnClick");
    lines.insert(
        pos, {"edtFormBackupDir.OnChange", "FormBackup_edtFormBackupDir_OnChange", "TNotifyEvent"});
    auto* form = vcl::As<Te3_ClientForm>(Load(lines));
    ASSERT_NE(form, nullptr);
    auto* edt = Find<Te3_Edit>(form, "edtFormBackupDir");
    ASSERT_NE(edt, nullptr);
    // Although the control's name contains the window's name, its key still gets the window
    // prefix.
    EXPECT_EQ(form->EventMap().Value("FormBackup.edtFormBackupDir.OnChange"),
              "FormBackup_edtFormBackupDir_OnChange");
    // The sender resolves through the same prefixed key.
    EXPECT_EQ(TClientSender::Create(edt, "edtFormBackupDir.OnChange")->HandlerName,
              "FormBackup_edtFormBackupDir_OnChange");
    delete form;
}

TEST_F(ClientTest, TruncatedFormKeepsWhatWasBuilt) {
    auto lines = BackupForm();
    auto pos = std::find(lines.begin(), lines.end(), "lblStatus");
    // The events section is never reached, so the event map stays empty. The controls built before
    // the cut remain.
    lines.erase(pos + 3, lines.end());  // ends inside the label's block, no "end"
    auto* form = vcl::As<Te3_ClientForm>(Load(lines));
    ASSERT_NE(form, nullptr);
    EXPECT_NE(Find<Te3_Edit>(form, "edtDir"), nullptr);
    EXPECT_NE(Find<Te3_Label>(form, "lblStatus"), nullptr);
    EXPECT_EQ(form->EventMap().Count(), 0);
    // The loader sets the current form while it loads and restores it afterwards, even on
    // truncated input.
    EXPECT_EQ(Client->CurrentForm(), nullptr);  // restored
    EXPECT_EQ(vcl::As<Te3_ClientForm>(Load({})), nullptr);
    // Empty input, or input that ends inside the first block, gives no window.
    EXPECT_EQ(vcl::As<Te3_ClientForm>(Load({"{", "["})), nullptr);
}

TEST_F(ClientTest, FramesNestInPanelsAndHandlerListedTwiceKeepsFirst) {
    // Both parameter list entries share one handler name, and only the first, pnlInner.Width, is
    // kept.
    std::vector<std::string> frame = {"{",
                                      "[",
                                      "ClassName",
                                      "Te3_ClientFrame",
                                      "Parent",
                                      "snil",
                                      "Name",
                                      "FrameOpts",
                                      "Width",
                                      "200",
                                      "]",
                                      "[",
                                      "ClassName",
                                      "Te3_Panel",
                                      "Parent",
                                      "FrameOpts",
                                      "Name",
                                      "pnlOuter",
                                      "Align",
                                      "alClient",
                                      "]",
                                      "[",
                                      "ClassName",
                                      "Te3_Panel",
                                      "Parent",
                                      "pnlOuter",
                                      "Name",
                                      "pnlInner",
                                      "Align",
                                      "alLeft",
                                      "Width",
                                      "50",
                                      "]",
                                      "[",
                                      "ClassName",
                                      "Te3_SpeedButton",
                                      "Parent",
                                      "pnlInner",
                                      "Name",
                                      "spbOpt",
                                      "]",
                                      "}",
                                      ";",
                                      "{",
                                      "spbOpt.OnClick",
                                      "FrameOpts_spbOpt_OnClick",
                                      "TNotifyEvent",
                                      "}",
                                      ";",
                                      "{",
                                      "FrameOpts_spbOpt_OnClick",
                                      "[",
                                      "pnlInner.Width",
                                      "]",
                                      "FrameOpts_spbOpt_OnClick",
                                      "[",
                                      "pnlOuter.Width",
                                      "]",
                                      "}"};
    WriteForm("FrameOpts", frame);
    // OpenFrame loads the text form and registers the frame under the alias Opts1.
    auto* fr = vcl::As<Te3_ClientFrame>(Client->OpenFrame("FrameOpts", "Opts1"));
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(Client->Frames().Find("Opts1"), fr);
    auto* btn = Find<Te3_SpeedButton>(fr, "spbOpt");
    ASSERT_NE(btn, nullptr);
    // Button, inner panel, outer panel, frame: the nesting follows the written parents.
    EXPECT_EQ(btn->Parent()->Parent()->Parent(), fr);
    EXPECT_EQ(fr->EventMap().Value("FrameOpts.spbOpt.OnClick"), "FrameOpts_spbOpt_OnClick");
    EXPECT_EQ(fr->ParamLists().Value("FrameOpts_spbOpt_OnClick"), "pnlInner.Width");
    // Opening it twice gives two frames under the same alias.
    EXPECT_NE(Client->OpenFrame("FrameOpts", "Opts1"), nullptr);
    EXPECT_EQ(Client->Frames().Items.size(), 2u);
    delete Client->Frames().Items[1].second;
    delete fr;
    // Each frame leaves the client's list when it is deleted.
    EXPECT_TRUE(Client->Frames().Items.empty());
}

TEST_F(ClientTest, SecondCopyOfAFrameInAFormKeepsItsOwnControls) {
    std::vector<std::string> frame = {"{",         "[",
                                      "ClassName", "Te3_ClientFrame",
                                      "Parent",    "snil",
                                      "Name",      "FrameOpts",
                                      "]",         "[",
                                      "ClassName", "Te3_Panel",
                                      "Parent",    "FrameOpts",
                                      "Name",      "pnlOuter",
                                      "Align",     "alClient",
                                      "]",         "[",
                                      "ClassName", "Te3_SpeedButton",
                                      "Parent",    "pnlOuter",
                                      "Name",      "spbOpt",
                                      "]",         "}",
                                      ";",         "{",
                                      "}",         ";",
                                      "{",         "}"};
    WriteForm("FrameOpts", frame);
    WriteForm("FormBackup", BackupForm());
    Te3_ClientForm* form = Client->OpenForm("FormBackup", "FormBackup");
    ASSERT_NE(form, nullptr);
    Client->SetCurrentForm(form);
    auto* first = vcl::As<Te3_ClientFrame>(Client->OpenFrame("FrameOpts", "Opts1"));
    ASSERT_NE(first, nullptr);
    // The path "pnlTop" is resolved from the current form, which places the first frame inside the
    // form.
    SetPropertyPath(first, "Parent", first->ClassName(), "pnlTop");
    ASSERT_EQ(first->Parent(), FindComponentByName(form, "pnlTop"));
    auto* second = vcl::As<Te3_ClientFrame>(Client->OpenFrame("FrameOpts", "Opts2"));
    ASSERT_NE(second, nullptr);
    // Both copies hold controls named spbOpt and pnlOuter, and each copy's button must end up in
    // its own copy's panel, not in the first copy's.
    for (Te3_ClientFrame* fr : {first, second}) {
        auto* btn = Find<Te3_SpeedButton>(fr, "spbOpt");
        ASSERT_NE(btn, nullptr);
        EXPECT_EQ(btn->Parent(), FindComponentByName(fr, "pnlOuter"));
        EXPECT_EQ(btn->Parent()->Parent(), fr);
    }
    // Opening frames does not change the current form.
    EXPECT_EQ(Client->CurrentForm(), form);
    delete second;
    delete first;
}

TEST_F(ClientTest, UnscaledFormIgnoresFontSizes) {
    std::vector<std::string> f = {"{",           "[",         "ClassName", "Te3_ClientForm",
                                  "Parent",      "snil",      "Name",      "FormSmall",
                                  "Scaled",      "false",     "Font.Size", "20",
                                  "]",           "[",         "ClassName", "Te3_Label",
                                  "Parent",      "FormSmall", "Name",      "lblA",
                                  "Font.Height", "-11",       "Font.Size", "30",
                                  "]",           "}",         ";",         "{",
                                  "}",           ";",         "{",         "}"};
    auto* form = vcl::As<Te3_ClientForm>(Load(f));
    ASSERT_NE(form, nullptr);
    // With Scaled false, font sizes are ignored: the label keeps Font.Height -11 despite Font.Size
    // 30, and the form does not take size 20.
    EXPECT_EQ(Find<Te3_Label>(form, "lblA")->Font()->Height(), -11);
    EXPECT_NE(form->Font()->Size(), 20);
    // f[9] is the Scaled value. f[7] and f[17] are the window's name and the label's parent,
    // renamed together so the label still finds its window.
    f[9] = "true";
    f[7] = "FormBig";
    f[17] = "FormBig";
    auto* big = vcl::As<Te3_ClientForm>(Load(f));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(Find<Te3_Label>(big, "lblA")->Font()->Size(), 30);
    EXPECT_EQ(big->Font()->Size(), 20);
}

TEST_F(ClientTest, OpenFormUnderAliasMovesEventKeys) {
    WriteForm("FormBackup", BackupForm());
    Te3_ClientForm* f = Client->OpenForm("FormBackup", "FormBackup2");
    ASSERT_NE(f, nullptr);
    // The form takes the alias as its name and keeps the loaded text form's name as its resource
    // name.
    EXPECT_EQ(f->Name(), "FormBackup2");
    EXPECT_EQ(f->ResourceName, "FormBackup");
    EXPECT_EQ(f->EventMap().Value("FormBackup2.spbBackup.OnClick"), "FormBackup_spbBackup_OnClick");
    // Event keys are moved to the alias prefix, while handler names and their parameter lists keep
    // the resource name.
    EXPECT_FALSE(f->EventMap().Has("FormBackup.spbBackup.OnClick"));
    EXPECT_TRUE(f->ParamLists().Has("FormBackup_spbBackup_OnClick"));
    // A missing form gives null, is not added to the client, and shows no message.
    EXPECT_EQ(Client->OpenForm("NoSuchForm", ""), nullptr);
    EXPECT_EQ(Client->Forms().Items.size(), 1u);
    EXPECT_TRUE(Driver.Messages.empty());
}

TEST_F(ClientTest, TabOrderTextsThatAreNoNumbersGoLast) {
    std::vector<TTabOrderEntry> list;
    vcl::TForm parent(nullptr);
    std::vector<Te3_Edit*> edits;
    for (int i = 0; i < 4; ++i) {
        edits.push_back(new Te3_Edit(&parent));
        edits.back()->SetParent(&parent);
    }
    // Entries pair a tab order text with a control. Only "x" is not a number.
    list = {{"x", edits[0]}, {"2", edits[1]}, {"0", edits[2]}, {"1", edits[3]}};
    ApplyTabOrders(list);
    // The numbered ones keep their order; the text that is no number is logged and skipped.
    EXPECT_EQ(edits[2]->TabOrder(), 0);
    EXPECT_LT(edits[3]->TabOrder(), edits[1]->TabOrder());
    EXPECT_NE(CorbaLog().find("Cann't set value x of property TABORDER"), std::string::npos);
}

TEST_F(ClientTest, PageBlocksAreMatchedWithoutCase) {
    // A page block for a parent that takes no pages is read over; the next block loads.
    auto lines = BackupForm();
    auto pos = std::find(lines.begin(), lines.end(), "lblStatus");
    pos = std::find(pos, lines.end(), "]") + 1;
    lines.insert(
        pos, {"[", "ClassName", "tpage", "Parent", "pnlTop", "PageName", "Page1", "Extra", "x", "]",
              "[", "ClassName", "Te3_Label", "Parent", "FormBackup", "Name", "lblAfter", "]"});
    auto* form = vcl::As<Te3_ClientForm>(Load(lines));
    ASSERT_NE(form, nullptr);
    EXPECT_NE(FindComponentByName(form, "lblAfter"), nullptr);
    // No page named Page1 is made, and the next block loads.
    EXPECT_EQ(FindComponentByName(form, "Page1"), nullptr);
}

TEST_F(ClientTest, AbsurdNestingIsCut) {
    std::vector<std::string> l = {
        "{", "[", "ClassName", "Te3_ClientForm", "Parent", "snil", "Name", "FormDeep", "]"};
    std::string parent = "FormDeep";
    // Builds a chain of 400 panels, each one the parent of the next.
    for (int i = 0; i < 400; ++i) {
        std::string name = "p" + std::to_string(i);
        l.insert(l.end(), {"[", "ClassName", "Te3_Panel", "Parent", parent, "Name", name, "]"});
        parent = name;
    }
    l.insert(l.end(), {"}", ";", "{", "}", ";", "{", "}"});
    auto* form = vcl::As<Te3_ClientForm>(Load(l));
    ASSERT_NE(form, nullptr);
    // The loader stops nesting past its limit and logs it, but it still returns the window.
    EXPECT_NE(ProcessLog().find("nested too deep"), std::string::npos);
    delete form;
}

// A value that frees the component being loaded ("_Free", or "Parent._Free" reaching a parent
// or the window) never leaves the loader using it: the rest of the form loads, or, when the
// window itself went, the load ends with nothing.
TEST_F(ClientTest, AComponentFreedByItsOwnValuesIsNotUsedAgain) {
    // control is the value after "Name" whose block gets the lines; formStays says whether a
    // window comes back; gone and kept are names looked up in it.
    struct Case {
        const char* control;  // the block the lines go into, after its name
        std::vector<std::string> lines;
        bool formStays;
        std::vector<const char*> gone, kept;
    } cases[] = {
        {"edtDir",
         {"_Free", "snil", "TabOrder", "3", "Text", "x"},
         true,
         {"edtDir"},
         {"pnlTop", "lblStatus", "spbBackup"}},
        {"edtDir",
         {"TabOrder", "2", "Caption", "y", "_FREE", "1"},
         true,
         {"edtDir"},
         {"pnlTop", "lblStatus"}},
        {"FormBackup", {"_Free", "snil", "Width", "10"}, false, {}, {}},
        {"lblStatus", {"Parent._Free", "snil", "Caption", "z"}, false, {}, {}},
    };
    for (const auto& c : cases) {
        auto lines = BackupForm();
        // Finds the "Name", control pair; the lines go right after it, so they are read as that
        // block's next properties.
        auto pos = std::adjacent_find(
            lines.begin(), lines.end(),
            [&](const auto& a, const auto& b) { return a == "Name" && b == c.control; });
        ASSERT_NE(pos, lines.end());
        lines.insert(pos + 2, c.lines.begin(), c.lines.end());
        vcl::TComponent* built = Load(lines);
        auto* form = vcl::As<Te3_ClientForm>(built);
        EXPECT_EQ(form != nullptr, c.formStays) << c.control << " " << c.lines[0];
        // The current form is restored whether or not the window survived.
        EXPECT_EQ(Client->CurrentForm(), nullptr);
        if (form) {
            for (const char* name : c.gone)
                EXPECT_EQ(FindComponentByName(form, name), nullptr) << name;
            for (const char* name : c.kept)
                EXPECT_NE(FindComponentByName(form, name), nullptr) << name;
            // The events section is still read after a control was freed.
            EXPECT_EQ(form->EventMap().Value("FormBackup.OnShow"), "FormBackup_OnShow");
            delete form;
        } else {
            // When the window went, nothing is left owned by the application.
            EXPECT_EQ(vcl::Application().ComponentCount(), 0) << c.control;
            EXPECT_NE(ProcessLog().find("load ended early: the "), std::string::npos);
        }
    }
    // The log names the freed component and the property, in upper case, that freed it.
    EXPECT_NE(ProcessLog().find("component edtDir was freed by its property _FREE"),
              std::string::npos);
    EXPECT_NE(ProcessLog().find("the window was freed while it was loaded"), std::string::npos);
}

// The window is laid out once, when all of it is read: aligned panels on one side follow the
// places the text form gives them, a panel's border width insets its children, and a child
// anchored to the right of a panel whose size the form leaves to its alignment stays where the
// form puts it (the places are those of the laid-out window).
TEST_F(ClientTest, WindowIsLaidOutOnceFromThePlacesRead) {
    using e3test::Block;
    // Expected layout in a 300 x 200 client area: the alTop panels stack by their Top values,
    // upper at 0 and lower at 20. pnlBar takes the bottom from 162 (200 - 38), and pnlRest fills
    // 50 to 162, a height of 112. A border width of 8 insets pnlInner to 300 - 16 = 284 by 112 -
    // 16 = 96.
    std::vector<std::string> l = {"{"};
    for (auto& b :
         {Block("Te3_ClientForm", "snil", "FormLayout", {"ClientWidth", "300", "ClientHeight", "200"}),
          Block("Te3_Panel", "FormLayout", "pnlLower", {"Align", "alTop", "Top", "40", "Height", "30"}),
          Block("Te3_Panel", "FormLayout", "pnlUpper", {"Align", "alTop", "Top", "10", "Height", "20"}),
          Block("Te3_Panel", "FormLayout", "pnlBar", {"Align", "alBottom", "Height", "38"}),
          Block("Te3_SpeedButton", "pnlBar", "spbRight",
                {"Left", "262", "Top", "5", "Width", "30", "Height", "28", "Anchors",
                 "akTop,akRight"}),
          Block("Te3_Panel", "FormLayout", "pnlRest", {"Align", "alClient", "BorderWidth", "8"}),
          Block("Te3_Panel", "pnlRest", "pnlInner", {"Align", "alClient"}),
          Block("Te3_Label", "pnlInner", "lblInner",
                {"Left", "4", "Top", "4", "Width", "200", "Height", "16", "AutoSize", "False"})})
        l.insert(l.end(), b.begin(), b.end());
    l.insert(l.end(), {"}", ";", "{", "}", ";", "{", "}"});
    std::unique_ptr<vcl::TComponent> built(Load(l));
    auto* form = vcl::As<Te3_ClientForm>(built.get());
    ASSERT_NE(form, nullptr);
    auto bounds = [&](const char* name) {
        auto* c = Find<vcl::TControl>(form, name);
        return c ? QRect(c->Left(), c->Top(), c->Width(), c->Height()) : QRect();
    };
    EXPECT_EQ(bounds("pnlUpper"), QRect(0, 0, 300, 20));
    EXPECT_EQ(bounds("pnlLower"), QRect(0, 20, 300, 30));
    EXPECT_EQ(bounds("pnlBar"), QRect(0, 162, 300, 38));
    // The right-anchored button keeps its written Left of 262 in pnlBar.
    EXPECT_EQ(bounds("spbRight"), QRect(262, 5, 30, 28));
    EXPECT_EQ(bounds("pnlRest"), QRect(0, 50, 300, 112));
    EXPECT_EQ(bounds("pnlInner"), QRect(8, 8, 284, 96));
    EXPECT_EQ(bounds("lblInner"), QRect(4, 4, 200, 16));
    // The label sits at 4,4 in pnlInner, at 8,8 in pnlRest, which starts at 0,50, giving 12,62 in
    // the form.
    EXPECT_EQ(Find<vcl::TControl>(form, "lblInner")->Peer()->mapTo(form->Peer(), QPoint(0, 0)),
              QPoint(12, 62));
    // Alignment is enabled again once the load is over.
    EXPECT_FALSE(Find<vcl::TWinControl>(form, "pnlInner")->AlignDisabled());
    // Loaded, the window lays out as it is resized, and the anchored button follows.
    form->SetClientWidth(350);
    EXPECT_EQ(bounds("pnlUpper"), QRect(0, 0, 350, 20));
    EXPECT_EQ(bounds("spbRight"), QRect(312, 5, 30, 28));
    EXPECT_EQ(bounds("pnlInner"), QRect(8, 8, 334, 96));
}

// A "Parent" that would put a window or a frame inside a component it owns (directly, or through
// a panel placed in such a one) would close a loop that every look-up of a name goes round for
// ever: it is refused and logged with the window, the object and the line, whether the value is
// set at once (through a child's "Parent.Parent") or at the end of the load (a reference to a
// later block); the rest of the window loads and every name look-up ends.
TEST_F(ClientTest, AParentThatWouldCloseALoopIsRefused) {
    using e3test::Block;
    // what labels the case. windowProps and labelProps go into the window's block and lblA's
    // block. path is the refused property as logged, in upper case.
    struct Case {
        const char* what;
        const char* cls;  // of the window
        std::vector<std::string> windowProps;
        std::vector<std::string> labelProps;
        const char* objectLogged;  // the block whose line is named
        const char* path;
    } cases[] = {
        {"a child sets its window's parent",
         "Te3_ClientForm",
         {},
         {"Parent.Parent", "pnlLoose"},
         "lblA",
         "PARENT.PARENT"},
        {"through a panel placed in an owned one",
         "Te3_ClientForm",
         {},
         {"Parent.Parent", "pnlIn"},
         "lblA",
         "PARENT.PARENT"},
        {"the window names a later panel",
         "Te3_ClientForm",
         {"Parent", "pnlIn"},
         {},
         "FormLoop",
         "PARENT"},
        {"a frame names a later panel",
         "Te3_ClientFrame",
         {"Parent", "pnlLoose"},
         {},
         "FormLoop",
         "PARENT"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> l = {"{"};
        for (auto& b : {Block(c.cls, "snil", "FormLoop", c.windowProps),
                        Block("Te3_Panel", "snil", "pnlLoose", {}),
                        Block("Te3_Panel", "pnlLoose", "pnlIn", {}),
                        Block("Te3_Label", "FormLoop", "lblA", c.labelProps),
                        Block("Te3_Label", "FormLoop", "lblB", {"Caption", "after"})})
            l.insert(l.end(), b.begin(), b.end());
        // An entry for the missing control "nosuch" forces a name look-up through the whole
        // window, which must end.
        l.insert(l.end(),
                 {"}", ";", "{", "lblB.OnClick", "FormLoop_lblB_OnClick", "TNotifyEvent",
                  "nosuch.OnClick", "FormLoop_nosuch_OnClick", "TNotifyEvent", "}", ";", "{", "}"});
        // The line of the path: in the named object's block, after its name.
        auto block = std::adjacent_find(l.begin(), l.end(), [&](const auto& a, const auto& b) {
            return a == "Name" && b == c.objectLogged;
        });
        // The key right after the name value is at index + 2; counted from 1, that is index + 3.
        const std::string line = std::to_string(block - l.begin() + 3);
        vcl::TComponent* built = Load(l);
        auto* window = vcl::As<vcl::TWinControl>(built);
        ASSERT_NE(window, nullptr) << c.what;
        // The refused Parent leaves the window with no parent.
        EXPECT_EQ(window->Parent(), nullptr) << c.what;
        // The look-up ends and finds nothing, so no loop was closed.
        EXPECT_EQ(FindClientComponent(window, "nosuch"), nullptr) << c.what;
        ASSERT_NE(Find<Te3_Label>(window, "lblB"), nullptr) << c.what;
        // A block after the refused value still loads with its caption.
        EXPECT_EQ(Find<Te3_Label>(window, "lblB")->Caption(), "after") << c.what;
        const std::string log = ProcessLog();
        EXPECT_NE(
            log.find("Text form: form FormLoop, object " + std::string(c.objectLogged) + ", line " +
                     line + ": property " + c.path + " skipped: A control cannot be placed in pnl"),
            std::string::npos)
            << c.what << "\n"
            << log;
        EXPECT_NE(log.find(", which belongs to it"), std::string::npos) << c.what;
        delete built;
    }
}

// A value that frees the window while one of its components is read stops the load there: the
// window is never asked for its name again, and the log names it as it was.
TEST_F(ClientTest, AWindowFreedByAChildsValueEndsTheLoadNamingIt) {
    auto lines = BackupForm();
    auto pos = std::adjacent_find(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return a == "Name" && b == "lblStatus";
    });
    ASSERT_NE(pos, lines.end());
    // The line of the first inserted key, counted from 1: the name value is at index + 1 and the
    // key right after it at index + 2.
    const std::string line = std::to_string(pos - lines.begin() + 3);
    // Once the window is freed, the Caption and Parent.Name values are never applied.
    lines.insert(pos + 2, {"Parent._Free", "snil", "Caption", "z", "Parent.Name", "x"});
    // No window comes back, and the application owns nothing.
    EXPECT_EQ(Load(lines), nullptr);
    EXPECT_EQ(vcl::Application().ComponentCount(), 0);
    EXPECT_EQ(Client->CurrentForm(), nullptr);
    // The log gives the window's name as it was before it was freed, along with the object, the
    // line and the property in upper case.
    EXPECT_NE(
        ProcessLog().find("load ended early: form FormBackup, object lblStatus, line " + line +
                          ": the window was freed while it was loaded, by the property "
                          "PARENT._FREE"),
        std::string::npos)
        << ProcessLog();
}
