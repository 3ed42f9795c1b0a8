// The Edit-menu takeover of client forms, with a small menu of our own.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3Edit.h"
#include "e3SpeedButton.h"
#include "g3ClientPaths.h"

using namespace e3;

namespace {

// Menu item that is also its own item list. Add creates each child with this item's owner, not
// with the item itself, so the form frees the whole menu. Items only lists the children.
class TTestMenuItem : public vcl::TComponent, public IMenuItemList {
    VCL_CLASS(TTestMenuItem)
public:
    explicit TTestMenuItem(vcl::TComponent* owner) : vcl::TComponent(owner) {}
    int MenuItemCount() const override { return static_cast<int>(Items.size()); }
    // at() throws std::out_of_range for a bad index instead of reading past the end.
    vcl::TComponent* MenuItemAt(int i) const override { return Items.at(static_cast<size_t>(i)); }
    TTestMenuItem* Add(const std::string& name) {
        auto* i = new TTestMenuItem(Owner());
        i->SetName(name);
        Items.push_back(i);
        return i;
    }
    void Click() {
        // Runs the OnClick handler only when one has been assigned; an item with no handler does
        // nothing.
        if (auto h = EventHandler<vcl::TNotifyEvent>("ONCLICK")) (*h)(this);
    }
    std::vector<vcl::TComponent*> Items;
    bool Visible = true, Enabled = true;
};

// Publishes Visible, Enabled and OnClick so the form can read and set them by name on each item it
// takes over.
vcl::TClassInfo& TTestMenuItem::StaticClass() {
    static vcl::TClassInfo info = [] {
        vcl::TClassInfo c("TTestMenuItem", &vcl::TComponent::StaticClass());
        vcl::TPropBuilder<TTestMenuItem>(c)
            .Bool(
                "Visible", [](TTestMenuItem& x) { return x.Visible; },
                [](TTestMenuItem& x, bool v) { x.Visible = v; })
            .Bool(
                "Enabled", [](TTestMenuItem& x) { return x.Enabled; },
                [](TTestMenuItem& x, bool v) { x.Enabled = v; })
            .Ev("OnClick", "TNotifyEvent");
        return c;
    }();
    return info;
}

// Fixture menu mnuMain > mniEdit with seven items in the order undo, redo, cut, copy, paste,
// delete, select; Item(i) follows that order.
class EditMenu : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Form = vcl::As<Te3_ClientForm>(Load(e3test::BackupForm()));
        ASSERT_NE(Form, nullptr);
        Menu = new TTestMenuItem(Form);
        Menu->SetName("mnuMain");
        Edit = Menu->Add("mniEdit");
        for (const char* n :
             {"mniUndo", "mniRedo", "mniCut", "mniCopy", "mniPaste", "mniDelete", "mniSelect"})
            Items.push_back(static_cast<TTestMenuItem*>(Edit)->Add(n));
        // The Edit item's own click handler only counts ServerAsked, so the tests can see that the
        // click still reaches it after the takeover.
        Edit->SetEvent("OnClick", "TNotifyEvent",
                       vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](vcl::TObject*) {
                                           ++ServerAsked;
                                       })));
        // Items[3] is Copy. Its own handler counts OwnCopy, which shows whether a click reached
        // the item's handler or was taken over by the form.
        Items[3]->SetEvent("OnClick", "TNotifyEvent",
                           vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](vcl::TObject*) {
                                               ++OwnCopy;
                                           })));
        Form->SetMenu(Menu);
        Dir = vcl::As<Te3_Edit>(FindComponentByName(Form, "edtDir"));
        Line = dynamic_cast<QLineEdit*>(Dir->Peer());
        // Writing 0 here leaves MenuEditVisible false, as FormCommandsTakeDefaults shows; the
        // second test relies on that.
        SetPropertyPath(Form, "_OverrideMenuEdit", "Te3_ClientForm", "0");
    }
    TTestMenuItem* Item(int i) {
        return static_cast<TTestMenuItem*>(Items[static_cast<size_t>(i)]);
    }
    Te3_ClientForm* Form = nullptr;
    TTestMenuItem* Menu = nullptr;
    TTestMenuItem* Edit = nullptr;
    std::vector<TTestMenuItem*> Items;
    Te3_Edit* Dir = nullptr;
    QLineEdit* Line = nullptr;
    int ServerAsked = 0, OwnCopy = 0;
};

}  // namespace

// With the edit focused, characters 1 to 4 selected and text on the clipboard, undo and redo are
// disabled and the other five items are enabled.
TEST_F(EditMenu, EditContextEnablesByState) {
    ASSERT_EQ(Form->EditMenu(), Edit);
    Form->ControlFocused(Dir);
    Line->setSelection(1, 4);
    QGuiApplication::clipboard()->setText("pasted");
    Edit->Click();
    EXPECT_EQ(ServerAsked, 1);
    bool expected[] = {false, false, true, true,
                       true,  true,  true};  // undo, redo, cut, copy, paste, delete, select
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(Item(i)->Visible) << i;
        EXPECT_EQ(Item(i)->Enabled, expected[i]) << i;
    }
    // Select all, delete and paste act on the focused line edit. OwnCopy stays 0 because none of
    // these clicks reach the items' own handlers.
    Item(6)->Click();  // select all
    EXPECT_EQ(Line->selectedText(), Line->text());
    Item(5)->Click();  // delete
    EXPECT_EQ(Dir->Text(), "");
    Item(4)->Click();  // paste
    EXPECT_EQ(Dir->Text(), "pasted");
    EXPECT_EQ(OwnCopy, 0);
    // A read-only edit still allows copying its selection, but cut and paste are disabled.
    Dir->SetReadOnly(true);
    Line->selectAll();
    Edit->Click();
    EXPECT_FALSE(Item(2)->Enabled);  // cut
    EXPECT_TRUE(Item(3)->Enabled);   // copy
    EXPECT_FALSE(Item(4)->Enabled);  // paste
}

// Once the focus leaves the edit, the taken-over items are hidden and disabled, and Copy's click
// reaches its own handler again.
TEST_F(EditMenu, OutsideAnEditItemsKeepTheirOwnHandlers) {
    auto* btn = vcl::As<vcl::TWinControl>(FindComponentByName(Form, "spbBackup"));
    Form->ControlFocused(Dir);
    Edit->Click();  // takes the items over once
    Form->ControlFocused(btn);
    Edit->Click();
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(Item(i)->Visible) << i;  // MenuEditVisible is false
        EXPECT_FALSE(Item(i)->Enabled) << i;
    }
    Item(3)->Click();
    EXPECT_EQ(OwnCopy, 1);
    // With MenuEditVisible set to 1, the next Edit click shows the items again.
    SetPropertyPath(Form, "_MenuEditVisible", "Te3_ClientForm", "1");
    Edit->Click();
    EXPECT_TRUE(Item(0)->Visible);
}
