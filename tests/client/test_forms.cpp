// Client forms and frames: renaming, form commands, frame activation and lock, owners.
#include <QApplication>
#include <QKeyEvent>

#include <optional>

#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3Collection.h"
#include "e3Edit.h"
#include "e3Label.h"
#include "e3Panel.h"
#include "g3ClientPaths.h"

using namespace e3;
using e3test::ClientTest;

// Only keys whose first dotted part matches the old name, case-insensitively as "formmain" shows,
// are renamed. FormMainX stays unchanged, and the values keep their old procedure names.
TEST(ClientForms, RenameMovesOnlyKeysOfTheOldName) {
    TNameValueList map;
    map.Add("FormMain.btnOK.OnClick", "FormMain_btnOK_OnClick");
    map.Add("FormMainX.btnOK.OnClick", "FormMainX_btnOK_OnClick");
    map.Add("formmain.OnShow", "FormMain_OnShow");
    RenameEventKeys(map, "FormMain", "FormMain2");
    EXPECT_EQ(map.Items[0].first, "FormMain2.btnOK.OnClick");
    EXPECT_EQ(map.Items[0].second, "FormMain_btnOK_OnClick");
    EXPECT_EQ(map.Items[1].first, "FormMainX.btnOK.OnClick");
    EXPECT_EQ(map.Items[2].first, "FormMain2.OnShow");
}

// Form commands written through property paths on the loaded backup form.
TEST_F(ClientTest, FormCommandsTakeDefaults) {
    auto* form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    auto set = [&](const char* path, const char* value) {
        SetPropertyPath(form, path, form->ClassName(), value);
    };
    set("_MenuEditVisible", "true");
    // "true" is not accepted as true; only "1" turns MenuEditVisible on below.
    EXPECT_FALSE(form->MenuEditVisible);
    set("_MenuEditVisible", "1");
    EXPECT_TRUE(form->MenuEditVisible);
    set("_OverrideMenuEdit", "0");
    EXPECT_FALSE(form->MenuEditVisible);
    set("_ManualFloat", "");
    // An empty _ManualFloat leaves the form at its loaded 205, 396, 400.
    EXPECT_EQ(form->Left(), 205);
    EXPECT_EQ(form->Top(), 396);
    EXPECT_EQ(form->Width(), 400);
    set("_ManualFloat", "10<|>20");
    // "10<|>20" moves the form to 10,20 and keeps its right edge: the width becomes 400 + 205 - 10
    // = 595.
    EXPECT_EQ(form->Left(), 10);
    EXPECT_EQ(form->Top(), 20);
    EXPECT_EQ(form->Width(), 400 + 205 - 10);
    set("_KeyFilter", "F5\r\nEscape");
    // The key filter text is kept as given, line breaks included.
    EXPECT_EQ(form->KeyFilter, "F5\r\nEscape");
    set("_BringToFront", "1");
    // What the client form publishes beyond the standard form: read-only state, then settings.
    struct Access {
        const char* Name;
        bool Get, Set;
    } published[] = {{"Active", true, false},       {"ActiveMDIChild", true, false},
                     {"ClientHandle", true, false}, {"MDIChildCount", true, false},
                     {"Floating", true, false},     {"DockManager", true, true},
                     {"TileMode", true, true},      {"ModalResult", true, true},
                     {"DockWidth", true, true},     {"ResizeDock", true, true}};
    // Each extra published property must match the listed getter and setter access exactly.
    for (const auto& a : published) {
        const vcl::TPropInfo* p = vcl::GetPropInfo(*form, a.Name);
        ASSERT_NE(p, nullptr) << a.Name;
        EXPECT_EQ(p->HasGetter(), a.Get) << a.Name;
        EXPECT_EQ(p->HasSetter(), a.Set) << a.Name;
    }
    // Property paths read DockWidth as "0" and ResizeDock as lowercase "false".
    EXPECT_EQ(GetPropertyPath(form->ClassName(), "DockWidth", form), "0");
    EXPECT_EQ(GetPropertyPath(form->ClassName(), "ResizeDock", form), "false");
    // The form commands can only be written.
    for (const char* command :
         {"_ShowModal", "_Show", "_Close", "_KeyFilter", "_OverrideMenuEdit", "_MenuEditVisible",
          "_ManualFloat", "_ManualDock", "_BringToFront"}) {
        const vcl::TPropInfo* p = vcl::GetPropInfo(*form, command);
        ASSERT_NE(p, nullptr) << command;
        EXPECT_TRUE(p->HasSetter()) << command;
        EXPECT_FALSE(p->HasGetter()) << command;
    }
}

// SetFontAndCharset reaches the owned label and edit and the form itself. An empty name keeps the
// current font name but still applies the new charset, here 1.
TEST_F(ClientTest, FontSubstitutionReachesOwnedControls) {
    auto* form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    form->SetFontAndCharset("DejaVu Sans", 204);
    auto* lbl = vcl::As<Te3_Label>(FindComponentByName(form, "lblStatus"));
    auto* edt = vcl::As<Te3_Edit>(FindComponentByName(form, "edtDir"));
    EXPECT_EQ(lbl->Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(edt->Font()->Charset(), 204);
    EXPECT_EQ(form->Font()->Name(), "DejaVu Sans");
    form->SetFontAndCharset("", 1);
    EXPECT_EQ(edt->Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(edt->Font()->Charset(), 1);
}

// Builds a frame with one edit placed directly on it and one inside a panel on it, and records the
// frame's activate and deactivate events.
TEST_F(ClientTest, FrameActivationAndLock) {
    auto* form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    auto* frame = new Te3_ClientFrame(nullptr);
    frame->SetName("FrameA");
    auto* edt = new Te3_Edit(frame);
    edt->SetParent(frame);
    auto* inner = new Te3_Panel(frame);
    inner->SetParent(frame);
    auto* deep = new Te3_Edit(frame);
    deep->SetParent(inner);
    std::vector<std::string> events;
    frame->SetEvent("OnActivate", "TNotifyEvent",
                    vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) {
                                        events.push_back("activate");
                                    })));
    frame->SetEvent("OnDeActivate", "TNotifyEvent",
                    vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) {
                                        events.push_back("deactivate");
                                    })));
    auto* panel = vcl::As<vcl::TWinControl>(FindComponentByName(form, "pnlTop"));
    Client->SetCurrentForm(form);
    // "pnlTop" is looked up in the current form, which is why SetCurrentForm comes first. Placing
    // the frame fires activate once; repeating the same parent fires nothing; "snil" detaches it
    // and fires deactivate.
    SetPropertyPath(frame, "Parent", "Te3_ClientFrame", "pnlTop");
    EXPECT_EQ(frame->Parent(), panel);
    SetPropertyPath(frame, "Parent", "Te3_ClientFrame", "pnlTop");  // same parent: nothing
    SetPropertyPath(frame, "Parent", "Te3_ClientFrame", "snil");
    EXPECT_EQ(frame->Parent(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"activate", "deactivate"}));
    // Locking makes both edits read-only, the inner one through its panel, and Enabling turns
    // false.
    frame->SetLockedEdit(true);
    EXPECT_TRUE(edt->ReadOnly());
    EXPECT_TRUE(deep->ReadOnly());  // passed on by the panel
    EXPECT_FALSE(frame->Enabling());
    // GetOwnerFormOrFrame returns the nearest frame for the inner edit and the form for a control
    // owned by the form.
    EXPECT_EQ(GetOwnerFormOrFrame(deep), frame);
    EXPECT_EQ(GetOwnerFormOrFrame(FindComponentByName(form, "pnlTop")), form);
    // The frame has no owner, so the test frees it itself.
    delete frame;
}

// Freeing a placed frame through the form's "FrameA._FREE" path, both outside and inside a
// dispatch scope, fires deactivate once and removes it from Frames at once. The form lookup is
// checked only after pending events are processed.
TEST_F(ClientTest, FreeingAPlacedFrameReportsItsLeaving) {
    auto* form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    Client->SetCurrentForm(form);
    for (bool insideEvent : {false, true}) {
        auto* frame = new Te3_ClientFrame(nullptr);
        frame->SetName("FrameA");
        Client->Frames().Add("FrameA", frame);
        // Registers Client for the free notice on the frame.
        frame->FreeNotification(Client);
        std::vector<std::string> events;
        frame->SetEvent("OnDeActivate", "TNotifyEvent",
                        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) {
                                            events.push_back("deactivate");
                                        })));
        SetPropertyPath(frame, "Parent", "Te3_ClientFrame", "pnlTop");
        {
            // The optional lets the same code run with and without a dispatch scope open.
            std::optional<vcl::TDispatchScope> scope;
            if (insideEvent) scope.emplace();
            SetPropertyPath(form, "FrameA._FREE", "Te3_ClientForm", "1");
        }
        EXPECT_EQ(events, std::vector<std::string>{"deactivate"}) << insideEvent;
        EXPECT_EQ(Client->Frames().Find("FrameA"), nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(FindClientComponent(form, "FrameA"), nullptr);
    }
    delete form;
}

// Ctrl+Tab from edtA1 in pnlA moves focus to edtB1 in pnlB, skipping edtA2 in the same panel.
TEST_F(ClientTest, CtrlTabLeavesTheGroupOfTheFocusedControl) {
    std::vector<std::string> lines = {"{",         "[",        "ClassName", "Te3_ClientForm",
                                      "Parent",    "snil",     "Name",      "FormJump",
                                      "Width",     "300",      "Height",    "200",
                                      "]",         "[",        "ClassName", "Te3_Panel",
                                      "Parent",    "FormJump", "Name",      "pnlA",
                                      "Align",     "alTop",    "Height",    "80",
                                      "]",         "[",        "ClassName", "Te3_Edit",
                                      "Parent",    "pnlA",     "Name",      "edtA1",
                                      "Top",       "5",        "]",         "[",
                                      "ClassName", "Te3_Edit", "Parent",    "pnlA",
                                      "Name",      "edtA2",    "Top",       "35",
                                      "]",         "[",        "ClassName", "Te3_Panel",
                                      "Parent",    "FormJump", "Name",      "pnlB",
                                      "Align",     "alClient", "]",         "[",
                                      "ClassName", "Te3_Edit", "Parent",    "pnlB",
                                      "Name",      "edtB1",    "Top",       "5",
                                      "]",         "}",        ";",         "{",
                                      "}",         ";",        "{",         "}"};
    auto* form = vcl::As<Te3_ClientForm>(Load(lines));
    ASSERT_NE(form, nullptr);
    form->SetVisible(true);
    QApplication::setActiveWindow(form->Peer());
    auto* a1 = vcl::As<Te3_Edit>(FindComponentByName(form, "edtA1"));
    auto* b1 = vcl::As<Te3_Edit>(FindComponentByName(form, "edtB1"));
    a1->SetFocus();
    QCoreApplication::processEvents();
    // Without real keyboard focus the key event cannot be checked, so the test is skipped.
    if (QApplication::focusWidget() != a1->Peer())
        GTEST_SKIP() << "no keyboard focus on this platform";
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QCoreApplication::sendEvent(a1->Peer(), &ctrlTab);
    EXPECT_EQ(QApplication::focusWidget(), b1->Peer());
    form->SetVisible(false);
}

namespace {
// A collection editor as the control library will build it: takes its keys from the form.
class TFakeCollection : public vcl::TCustomControl, public ICollectionKeyTarget {
    VCL_CLASS(TFakeCollection)
public:
    explicit TFakeCollection(vcl::TComponent* o) : vcl::TCustomControl(o) {}
    // Records each key code the form hands over.
    void CollectionKey(uint16_t key, vcl::TShiftState) override { Keys.push_back(key); }
    std::vector<int> Keys;
};
// The intermediate class info is named "Te3CustomCollection", so an edit placed inside counts as
// inside a collection editor.
vcl::TClassInfo& TFakeCollection::StaticClass() {
    static vcl::TClassInfo base("Te3CustomCollection", &vcl::TCustomControl::StaticClass());
    static vcl::TClassInfo info("TFakeCollection", &base);
    return info;
}
}  // namespace

// Insert and keypad plus are handed to the collection as 45 and 107, but only after pending events
// are processed. Delete stays with the edit.
TEST_F(ClientTest, CollectionKeysGoToTheFocusedEditor) {
    auto* form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    auto* coll = new TFakeCollection(form);
    coll->SetParent(form);
    auto* edt = new Te3_Edit(form);
    edt->SetParent(coll);
    edt->SetText("abc");
    form->ControlFocused(edt);
    auto send = [&](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(edt->Peer(), &e);
    };
    send(Qt::Key_Insert, Qt::NoModifier);
    send(Qt::Key_Plus, Qt::KeypadModifier);
    send(Qt::Key_Delete, Qt::NoModifier);  // not on the editor's grid: the edit keeps it
    EXPECT_TRUE(coll->Keys.empty());       // handed over after the event
    QCoreApplication::processEvents();
    EXPECT_EQ(coll->Keys, (std::vector<int>{45, 107}));
}

// A shortcut of the "New" button's drop-down menu works anywhere inside the collection editor.
TEST_F(ClientTest, CollectionMenuShortCutsClickTheirItem) {
    // Two "New" menu items are added by text: caption, an empty field and a shortcut. They are
    // named mnicolRolesNew0 and mnicolRolesNew1 in that order.
    auto* form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    auto* coll = new Te3_Collection(form);
    coll->SetName("colRoles");
    coll->SetParent(form);
    SetPropertyPath(coll, "_NewButtonMenuAddItem", coll->ClassName(), "Role<|><|>Ctrl+R");
    SetPropertyPath(coll, "_NewButtonMenuAddItem", coll->ClassName(), "Group<|><|>Ctrl+G");
    std::vector<std::string> clicked;
    for (const char* name : {"mnicolRolesNew0", "mnicolRolesNew1"}) {
        vcl::TComponent* item = FindComponentByName(coll, name);
        ASSERT_NE(item, nullptr) << name;
        item->SetEvent(
            "OnClick", "TNotifyEvent",
            vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&clicked](vcl::TObject* s) {
                                clicked.push_back(static_cast<vcl::TComponent*>(s)->Name());
                            })));
    }
    vcl::TWinControl* grid = coll->DrawGrid();
    form->ControlFocused(grid);
    auto send = [&](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(grid->Peer(), &e);
    };
    // Ctrl+G clicks the second item, a plain R clicks nothing, and Ctrl+R clicks the first.
    send(Qt::Key_G, Qt::ControlModifier);
    send(Qt::Key_R, Qt::NoModifier);  // not the shortcut
    send(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(clicked, (std::vector<std::string>{"mnicolRolesNew1", "mnicolRolesNew0"}));
}

namespace {
// Validating edit whose answer is Valid; Asked counts how often it was asked.
class TFakeDateEdit : public Te3_Edit, public IValidatingControl {
public:
    explicit TFakeDateEdit(vcl::TComponent* o) : Te3_Edit(o) {}
    bool ValidateBeforeLeave() override {
        ++Asked;
        return Valid;
    }
    bool Valid = false;
    int Asked = 0;
};
}  // namespace

// While the focused date edit is invalid, Close leaves the form visible and a button click is not
// delivered. Once it is valid, both go through.
TEST_F(ClientTest, InvalidActiveControlHoldsCloseAndClicks) {
    auto* form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    auto* date = new TFakeDateEdit(form);
    date->SetParent(form);
    form->ControlFocused(date);
    auto* btn = vcl::As<vcl::TControl>(FindComponentByName(form, "spbBackup"));
    int clicks = 0;
    btn->SetEvent(
        "OnClick", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) { ++clicks; })));
    form->SetVisible(true);
    form->Close();
    EXPECT_TRUE(form->Visible());
    e3test::UserClick(btn);
    EXPECT_EQ(clicks, 0);
    date->Valid = true;
    e3test::UserClick(btn);
    EXPECT_EQ(clicks, 1);
    form->Close();
    EXPECT_FALSE(form->Visible());
}

// Defaults are compared with SameText because the text case can differ, for example "False" here
// and "false" through a property path. TileMode can be set; ClientHandle has no setter.
TEST(ClientForms, MdiAndDockPropertiesArePublishedWithTheirDefaults) {
    Te3_ClientForm f(nullptr);
    struct Case {
        const char* Name;
        const char* Value;
    } cases[] = {{"ClientHandle", "0"},  {"MDIChildCount", "0"},  {"TileMode", "tbHorizontal"},
                 {"DockWidth", "0"},     {"ResizeDock", "False"}, {"Floating", "True"},
                 {"ActiveMDIChild", ""}, {"DockManager", ""}};
    for (const Case& c : cases) {
        ASSERT_NE(vcl::GetPropInfo(f, c.Name), nullptr) << c.Name;
        EXPECT_TRUE(vcl::SameText(vcl::GetPropText(f, c.Name), c.Value))
            << c.Name << ": " << vcl::GetPropText(f, c.Name);
    }
    vcl::SetPropText(f, "TileMode", "tbVertical");
    EXPECT_EQ(vcl::GetPropText(f, "TileMode"), "tbVertical");
    EXPECT_FALSE(vcl::GetPropInfo(f, "ClientHandle")->HasSetter());
}

// The client object's settings: their access and their values at start.
TEST_F(ClientTest, ClientSettingsArePublishedWithTheirDefaults) {
    struct Case {
        const char* Name;
        bool Get;
        const char* Default;
    } cases[] = {{"Language", true, ""},         {"TempDirForServer", true, nullptr},
                 {"FontSubstitution", true, ""}, {"LangCharSet", true, "1"},
                 {"CADir", false, nullptr},      {"_Title", false, nullptr}};
    // Every setting has a setter, while getters vary by case. A null default is skipped because
    // that value is checked separately or not at all.
    for (const auto& c : cases) {
        const vcl::TPropInfo* p = vcl::GetPropInfo(*Client, c.Name);
        ASSERT_NE(p, nullptr) << c.Name;
        EXPECT_TRUE(p->HasSetter()) << c.Name;
        EXPECT_EQ(p->HasGetter(), c.Get) << c.Name;
        if (c.Default) {
            EXPECT_EQ(GetPropertyPath("TClient", c.Name, Client), c.Default) << c.Name;
        }
    }
    // The server temp directory defaults to the work directory plus "/Server".
    EXPECT_EQ(GetPropertyPath("TClient", "TempDirForServer", Client),
              Client->WorkDir() + "/Server");
    SetPropertyPath(Client, "CADir", "TClient", "/etc/certs");  // accepted, nothing happens
    // At start AdviseCookie is -1 and HostInteger is 0, even after CADir has been written.
    EXPECT_EQ(Client->AdviseCookie, -1);
    EXPECT_EQ(Client->HostInteger, 0);
}

// ClientUserInfo is published with neither getter nor setter. The record takes the user name from
// USERNAME and the domain from UserDomain, and leaves IPAddress empty. Both variables are removed
// afterwards.
TEST_F(ClientTest, ClientUserInfoIsPublishedAndComesFromTheEnvironment) {
    const vcl::TPropInfo* p = vcl::GetPropInfo(*Client, "ClientUserInfo");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->HasGetter());  // a record: no property path reads it
    EXPECT_FALSE(p->HasSetter());
    setenv("USERNAME", "alice", 1);
    setenv("UserDomain", "FILING", 1);
    g3::TClientUserInfo info = Client->ClientUserInfo();
    EXPECT_EQ(info.UserName, "alice");
    EXPECT_EQ(info.DomainName, "FILING");
    EXPECT_EQ(info.IPAddress, "");
    unsetenv("USERNAME");
    unsetenv("UserDomain");
}

namespace {
// A plain memo of the edit family, as the input-method rule sees one.
class TPlainMemo : public vcl::TWinControl {
    VCL_CLASS(TPlainMemo)
public:
    explicit TPlainMemo(TComponent* owner) : vcl::TWinControl(owner) {}
};
// TPlainMemo derives straight from TWinControl, not from the library's edit, so it is treated as a
// plain edit.
vcl::TClassInfo& TPlainMemo::StaticClass() {
    static vcl::TClassInfo info("TPlainMemo", &vcl::TWinControl::StaticClass());
    return info;
}
}  // namespace

// With charsets 128 and 134 and QT_IM_MODULE set to ibus, the plain memo opens the input method.
// The library's edit is disabled, the panel reads imDisable but takes the name, and the form keeps
// imDontCare.
TEST_F(ClientTest, FarEasternCharsetsOpenTheInputMethodOfPlainEditsOnly) {
    auto* form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    auto* edt = vcl::As<Te3_Edit>(FindComponentByName(form, "edtDir"));
    ASSERT_NE(edt, nullptr);
    auto* memo = new TPlainMemo(form);
    memo->SetParent(form);
    auto* panel = new Te3_Panel(form);
    panel->SetParent(form);
    setenv("QT_IM_MODULE", "ibus", 1);
    for (int charset : {128, 134}) {
        form->SetFontAndCharset("", charset);
        EXPECT_EQ(memo->ImeMode(), 2) << charset;  // imOpen
        EXPECT_EQ(memo->ImeName(), "ibus");
        EXPECT_EQ(edt->ImeMode(), 0);  // imDisable: the library's own edit
        EXPECT_EQ(vcl::GetPropText(*panel, "ImeMode"), "imDisable");
        EXPECT_EQ(panel->ImeName(), "ibus");
        EXPECT_EQ(form->ImeMode(), 3);  // the form itself keeps imDontCare
        EXPECT_FALSE(memo->Peer()->inputMethodHints() & Qt::ImhLatinOnly);
    }
    unsetenv("QT_IM_MODULE");
    // Back at charset 1 with the variable unset, the memo's input method is disabled and limited
    // to Latin input, but its name stays.
    form->SetFontAndCharset("", 1);
    EXPECT_EQ(memo->ImeMode(), 0);       // imDisable
    EXPECT_EQ(memo->ImeName(), "ibus");  // the name stays
    EXPECT_TRUE(memo->Peer()->inputMethodHints() & Qt::ImhLatinOnly);
    // ImeMode can still be set by text afterwards: imOpen reads back as 2.
    vcl::SetPropText(*panel, "ImeMode", "imOpen");
    EXPECT_EQ(panel->ImeMode(), 2);
}
