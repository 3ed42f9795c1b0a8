// One window holding every kind of control of the library, loaded from a text form and
// rendered offscreen to a PNG kept as a test artefact.
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3Gauge.h"
#include "e3Menus.h"
#include "e3NavigationBar.h"
#include "e3ProgressLabel.h"
#include "g3ClientPaths.h"

namespace {

using e3test::Block;

// Builds the text form as lines: "{", each component's block, then "}". Every block names a class,
// a parent that appears earlier, a name and property pairs. After ";" follow two empty "{ }"
// sections, which in MenuItemClickAndPopupReachTheServer hold event bindings and per-handler
// parameter lists. Properties such as ControlFirst or ActivePage may name components whose blocks
// come later.
std::vector<std::string> AllControlsForm() {
    std::vector<std::vector<std::string>> blocks = {
        Block("Te3_ClientForm", "snil", "FormAll",
              {"Caption", "All controls", "Width", "640", "Height", "480"}),
        Block("Te3_MainMenu", "FormAll", "mnuMain", {}),
        Block("TMenuItem", "mnuMain", "mniFile", {"Caption", "&File"}),
        Block("TMenuItem", "mniFile", "mniExit", {"Caption", "E&xit"}),
        Block("Te3_PopupMenu", "FormAll", "pmView", {}),
        Block("TMenuItem", "pmView", "mniSmall", {"Caption", "Small icons"}),
        // The navigation bar's buttons stand side by side like tabs across the window's top.
        Block("Te3_NavigationBar", "FormAll", "nvbMain", {"Align", "alTop", "Height", "24"}),
        Block("Te3_Panel", "FormAll", "pnlTop",
              {"Align", "alTop", "Height", "40", "Caption", "snil"}),
        Block("Te3_Label", "pnlTop", "lblTitle",
              {"Left", "8", "Top", "12", "Caption", "Every control"}),
        Block("Te3_Edit", "pnlTop", "edtName",
              {"Left", "120", "Top", "8", "Width", "150", "Text", "Some text"}),
        Block("Te3_SpeedButton", "pnlTop", "spbView",
              {"Left", "280", "Top", "8", "Width", "90", "Height", "24", "Caption", "View",
               "DropDownMenu", "pmView"}),
        Block("Te3_GroupBox", "FormAll", "gbxOptions",
              {"Left", "10", "Top", "72", "Width", "220", "Height", "120", "Caption", "Options"}),
        Block("Te3_CheckBox", "gbxOptions", "chkZip",
              {"Left", "8", "Top", "20", "Width", "150", "Height", "20", "Caption",
               "Zip the backup", "Checked", "True"}),
        Block(
            "Te3_RadioButton", "gbxOptions", "rbDemo",
            {"Left", "8", "Top", "44", "Width", "150", "Height", "20", "Caption", "Demo database"}),
        Block("Te3_RadioGroup", "gbxOptions", "rgKind",
              {"Left", "8", "Top", "66", "Width", "200", "Height", "48", "Caption", "Kind", "Items",
               "Full||Partial"}),
        Block("Te3_ListBox", "FormAll", "lbxFiles",
              {"Left", "240", "Top", "72", "Width", "130", "Height", "120", "Items",
               "one.fbk||two.fbk"}),
        Block("Te3_ScrollBox", "FormAll", "sbxNotes",
              {"Left", "380", "Top", "72", "Width", "250", "Height", "120"}),
        Block("Te3_Image", "sbxNotes", "imgLogo",
              {"Left", "4", "Top", "4", "Width", "32", "Height", "32"}),
        Block("Te3_Bevel", "FormAll", "bvlLine",
              {"Left", "10", "Top", "198", "Width", "620", "Height", "2", "Shape", "bsTopLine"}),
        Block("Te3_HeaderControl", "FormAll", "hdrCols",
              {"Align", "alNone", "Left", "10", "Top", "204", "Width", "620", "Height", "20"}),
        Block("Te3_SplitterPanel", "FormAll", "splMain",
              {"Left", "10", "Top", "228", "Width", "620", "Height", "80", "SplitterStyle",
               "stVertical", "ControlFirst", "pnlLeft", "ControlSecond", "pnlRight"}),
        Block("Te3_Panel", "splMain", "pnlLeft", {"Width", "200", "Caption", "Left"}),
        Block("Te3_Panel", "splMain", "pnlRight", {"Caption", "Right"}),
        Block("Te3_PageControl", "FormAll", "pgcPages",
              {"Left", "10", "Top", "314", "Width", "370", "Height", "100", "ActivePage", "tsOne"}),
        Block("Te3_TabSheet", "pgcPages", "tsOne",
              {"PageControl", "pgcPages", "PageIndex", "0", "Caption", "General"}),
        Block("Te3_TabSheet", "pgcPages", "tsTwo",
              {"PageControl", "pgcPages", "PageIndex", "1", "Caption", "Advanced"}),
        Block("Te3_Notebook", "FormAll", "nbkSteps",
              {"Left", "390", "Top", "314", "Width", "240", "Height", "100", "PageIndex", "1"}),
        Block("TPage", "nbkSteps", "pgStep1", {}),
        Block("Te3_ProgressLabel", "pgStep1", "plbWork",
              {"Left", "8", "Top", "8", "Width", "200", "Height", "20", "Caption", "Working"}),
        Block("Te3_Gauge", "FormAll", "ggeProgress",
              {"Left", "10", "Top", "424", "Width", "620", "Height", "24", "MaxValue", "100",
               "Progress", "40", "ShowText", "True"}),
    };
    std::vector<std::string> l = {"{"};
    for (const auto& b : blocks) l.insert(l.end(), b.begin(), b.end());
    // The closing brace of the component section, then the two empty sections, each introduced by
    // ";".
    l.insert(l.end(), {"}", ";", "{", "}", ";", "{", "}"});
    return l;
}

}  // namespace

using e3test::ClientTest;

// Every listed component must be findable by name after loading. The main menu must become the
// form's menu, with mniExit found through the menu's items under mniFile.
TEST_F(ClientTest, ScreenshotOfEveryControl) {
    auto* form = vcl::As<e3::Te3_ClientForm>(Load(AllControlsForm()));
    ASSERT_NE(form, nullptr);
    for (const char* name :
         {"mnuMain",  "mniFile",  "mniExit",    "pmView",  "lblTitle",   "edtName",
          "spbView",  "nvbMain",  "gbxOptions", "chkZip",  "rbDemo",     "rgKind",
          "lbxFiles", "sbxNotes", "imgLogo",    "bvlLine", "hdrCols",    "splMain",
          "pgcPages", "tsTwo",    "nbkSteps",   "plbWork", "ggeProgress"})
        EXPECT_NE(e3::FindClientComponent(form, name), nullptr) << name;
    auto* menu = vcl::As<e3::Te3_MainMenu>(e3::FindClientComponent(form, "mnuMain"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(form->Menu(), menu);
    EXPECT_EQ(menu->Items()->Find("mniExit")->Parent()->Name(), "mniFile");
    // The navigation bar starts empty in the text form; three buttons are added through the same
    // property path a reply would use.
    for (const char* caption : {"Servers", "Backup", "Export"})
        e3::SetPropertyPath(form, "nvbMain._AddButton", "Te3_ClientForm",
                            std::string(caption) + "<|>1");
    // The bar's buttons stand side by side, each wide enough for its (bold when selected)
    // caption and as high as the bar.
    auto* bar = vcl::As<e3::Te3CustomNavigationBar>(e3::FindClientComponent(form, "nvbMain"));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GroupCount(), 3);
    // Each button's width is compared with its caption measured in bold, so it fits whether or not
    // it is selected. Each Left is greater than the previous one's, which keeps the buttons in
    // order from left to right.
    for (int i = 0; i < 3; ++i) {
        e3::Te3ColorSpeedButton* b = bar->GetItem(i)->MainButton();
        QFont font = b->Font()->ToQFont();
        font.setBold(true);
        EXPECT_GE(b->Width(),
                  QFontMetrics(font).horizontalAdvance(QString::fromStdString(b->Caption())))
            << b->Caption();
        EXPECT_GE(b->Height(), bar->Height());
        if (i > 0) {
            EXPECT_GT(b->Left(), bar->GetItem(i - 1)->MainButton()->Left());
        }
    }
    // Header sections are added after loading, one of them long enough to be cut in the picture.
    for (const char* section : {"Name", "Size", "A long section caption that is cut"})
        e3::SetPropertyPath(form, "hdrCols._SectionsAdd", "Te3_ClientForm", section);
    auto* gauge = vcl::As<e3::Te3_Gauge>(e3::FindClientComponent(form, "ggeProgress"));
    ASSERT_NE(gauge, nullptr);
    // The gauge keeps the Progress given in the text form.
    EXPECT_EQ(gauge->Progress(), 40);

    // Events are processed after showing, so the widget is laid out and painted before it is
    // grabbed.
    form->SetVisible(true);
    QCoreApplication::processEvents();
    QPixmap shot = form->Peer()->grab();
    ASSERT_FALSE(shot.isNull());
    // Sizes in device-independent pixels: the same on a screen scaled to 200%.
    const QSize size = shot.deviceIndependentSize().toSize();
    const qreal dpr = shot.devicePixelRatio();
    EXPECT_EQ(size.width(), 640);
    // The main menu's bar sits above the client area, which keeps its size.
    ASSERT_GT(form->MenuBarHeight(), 0);
    // The height includes the menu bar, while ClientHeight stays at the text form's 480.
    EXPECT_EQ(size.height(), 480 + form->MenuBarHeight());
    EXPECT_EQ(form->ClientHeight(), 480);
    // The gauge's first box shows in the window.
    QImage img = shot.toImage();
    // The sample point is 3 pixels inside the gauge's top-left corner. The gauge's Top is relative
    // to the client area, so the menu bar height is added, and the sum is scaled by dpr to pixels
    // of the image. With a 20-pixel bar at dpr 1 the point is (13, 447); at dpr 2 it is (26, 894).
    EXPECT_EQ(img.pixelColor(static_cast<int>((gauge->Left() + 3) * dpr),
                             static_cast<int>((form->MenuBarHeight() + gauge->Top() + 3) * dpr))
                  .rgb(),
              vcl::ColorToQColor(gauge->BoxColor()).rgb());
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    // A ratio other than 1 gives a separate "@2x" file name, so shots at the two scales do not
    // overwrite each other.
    std::string file =
        std::string(E3_TEST_ARTEFACT_DIR) + "/AllControls" + (dpr == 1.0 ? "" : "@2x") + ".png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG"));
    // Reading the file back checks that the saved PNG has the grabbed size.
    EXPECT_EQ(QImage(QString::fromStdString(file)).size(), shot.size());
    form->SetVisible(false);
}

// A minimal init message is enough to start the session before the handlers are registered.
TEST_F(ClientTest, MenuItemClickAndPopupReachTheServer) {
    g3::TMemoryTextStream init("{\r\n;\r\n}");
    Session->ExecuteEvent("Client.OnClientInit", &init);
    std::vector<std::string> calls;
    Session->RegisterProcedure("FormAll_mniExit_OnClick", [&](g3::TServerUser& s) {
        calls.push_back("exit " + s.GetInputString("edtName.Text"));
    });
    Session->RegisterProcedure("FormAll_pmView_OnPopup",
                               [&](g3::TServerUser&) { calls.push_back("popup"); });
    std::vector<std::string> l = {"{"};
    for (const auto& b :
         {Block("Te3_ClientForm", "snil", "FormAll", {"Width", "300", "Height", "200"}),
          Block("Te3_Edit", "FormAll", "edtName", {"Text", "Ana"}),
          Block("Te3_MainMenu", "FormAll", "mnuMain", {}),
          Block("TMenuItem", "mnuMain", "mniFile", {"Caption", "&File"}),
          Block("TMenuItem", "mniFile", "mniExit", {"Caption", "E&xit", "ShortCut", "32883"}),
          Block("Te3_PopupMenu", "FormAll", "pmView", {})})
        l.insert(l.end(), b.begin(), b.end());
    // The second section binds each event path to a handler with its event type, in triples. The
    // third lists, for FormAll_mniExit_OnClick, the parameters between "[" and "]", so the exit
    // handler receives edtName.Text, "Ana".
    l.insert(l.end(), {"}", ";", "{", "mniExit.OnClick", "FormAll_mniExit_OnClick", "TNotifyEvent",
                       "pmView.OnPopup", "FormAll_pmView_OnPopup", "TNotifyEvent", "}", ";", "{",
                       "FormAll_mniExit_OnClick", "[", "edtName.Text", "]", "}"});
    WriteForm("FormAll", l);
    e3::Te3_ClientForm* form = Client->OpenForm("FormAll", "FormAll");
    ASSERT_NE(form, nullptr);
    Client->SetCurrentForm(form);
    auto* exit = vcl::As<e3::Te3MenuItem>(e3::FindClientComponent(form, "mniExit"));
    ASSERT_NE(exit, nullptr);
    // The numeric ShortCut from the text form is kept as the same number.
    EXPECT_EQ(exit->ShortCut, 32883);
    exit->Click();
    auto* pm = vcl::As<e3::Te3_PopupMenu>(e3::FindClientComponent(form, "pmView"));
    ASSERT_NE(pm, nullptr);
    // The popup is shown through the _Popup property path, which fires its OnPopup. The calls
    // vector must list the click before the popup.
    e3::SetPropertyPath(form, "pmView._Popup", "Te3_ClientForm", "5<|>5");
    EXPECT_EQ(calls, (std::vector<std::string>{"exit Ana", "popup"}));
}
