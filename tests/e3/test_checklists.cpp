// Check list box, check scroll box and collection editor through their pseudo-properties and
// events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>

#include "E3TestEnv.h"
#include "e3CheckLists.h"
#include "e3Collection.h"

using namespace e3;
using vcl::GetPropText;
using vcl::SetPropText;

namespace {

// Sends a left-button press and then a release straight to the control's peer widget, without
// going through the event loop, at a point 8 pixels in from the left edge and halfway down.
void UserClick(vcl::TControl* c) {
    QWidget* w = c->Peer();
    QPointF p(8, w->height() / 2.0);
    // The global position comes from mapToGlobal on the same local point, so the local and global
    // coordinates of the event agree.
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    // The release reports no buttons still held, because the left button is now up.
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

}  // namespace

// ---- check list box -----------------------------------------------------------------------

TEST(CheckListBox, IdsAndPositions) {
    e3test::TFormFixture f;
    auto* l = f.Make<Te3_CheckListBox>();
    std::vector<std::string> log;
    e3test::Record(*l, "OnClickCheck", log, "check");
    // "_AddStringID" takes "id<|>caption" and splits only at the first separator, so the third add
    // gets id 12 and the caption "Twelve<|>and more".
    SetPropText(*l, "_AddStringID", "7<|>Seven");
    SetPropText(*l, "_AddString", "Zero");
    SetPropText(*l, "_AddStringID", "12<|>Twelve<|>and more");
    EXPECT_EQ(l->Item(2).Caption, "Twelve<|>and more");
    // CheckedItems works by id and _CheckedItems by position; id 7 is the item at position 0.
    SetPropText(*l, "CheckedItems", "7");
    EXPECT_TRUE(l->Checked(0));
    EXPECT_EQ(GetPropText(*l, "CheckedItems"), "7");
    // Position 1 is "Zero", whose id is 0, so the id list still reads only "7" although two items
    // are checked.
    SetPropText(*l, "_CheckedItems", "0,1");
    EXPECT_EQ(GetPropText(*l, "CheckedItems"), "7");  // id 0 is never listed
    EXPECT_EQ(GetPropText(*l, "_CheckedItems"), "0,1");
    // With ids 7 and 12 checked, the id list reads back as written, and the same items sit at
    // positions 0 and 2.
    SetPropText(*l, "CheckedItems", "7, 12");
    EXPECT_EQ(GetPropText(*l, "CheckedItems"), "7, 12");
    EXPECT_EQ(GetPropText(*l, "_CheckedItems"), "0,2");
    EXPECT_TRUE(log.empty());  // the engine's changes raise nothing
    // No selection: -1 and 0 rather than an error.
    EXPECT_EQ(GetPropText(*l, "SelectedID"), "-1");
    EXPECT_EQ(GetPropText(*l, "SelectedState"), "0");
    // SelectedID selects by id: id 12 is at position 2, and SelectedState then reads that item's
    // state, 1 for checked.
    SetPropText(*l, "SelectedID", "12");
    EXPECT_EQ(l->ItemIndex(), 2);
    EXPECT_EQ(GetPropText(*l, "SelectedState"), "1");
    SetPropText(*l, "SelectedState", "0");
    EXPECT_FALSE(l->Checked(2));
    // An unknown id leaves the selection where it was.
    SetPropText(*l, "SelectedID", "99");
    EXPECT_EQ(l->ItemIndex(), 2);
    // A bad value is refused whole.
    SetPropText(*l, "_CheckedItems", "1");
    EXPECT_THROW(SetPropText(*l, "_CheckedItems", "0,x"), vcl::EConvertError);
    EXPECT_THROW(SetPropText(*l, "_CheckedItems", "0,9"), vcl::EVclError);
    EXPECT_EQ(GetPropText(*l, "_CheckedItems"), "1");
    // Outside the command's form: id -1, the value as caption.
    SetPropText(*l, "_AddStringID", "plain");
    EXPECT_EQ(l->ID(3), -1);
    EXPECT_EQ(l->Item(3).Caption, "plain");
    SetPropText(*l, "_Clear", "");
    EXPECT_EQ(l->Count(), 0);
    EXPECT_EQ(GetPropText(*l, "_CheckedItems"), "");
}

TEST(CheckListBox, UserTogglesCycleAndReadOnlyRefuses) {
    e3test::TFormFixture f;
    auto* l = f.Make<Te3_CheckListBox>();
    std::vector<std::string> log;
    e3test::Record(*l, "OnClickCheck", log, "check");
    SetPropText(*l, "_AddString", "a");
    SetPropText(*l, "_AddString", "b");
    l->SetAllowGrayed(true);
    // The peer is fetched before the presses, so the widget is there when PressAt runs.
    l->Peer();
    // With AllowGrayed a press on the check cell steps through unchecked, grayed, checked and back
    // to unchecked. Each step raises OnClickCheck, which is why three entries are logged.
    l->PressAt(4, 4);  // in the check cell of item 0
    EXPECT_EQ(l->State(0), cbGrayed);
    EXPECT_EQ(GetPropText(*l, "_CheckedItems"), "");  // grayed is not checked
    l->PressAt(4, 4);
    EXPECT_EQ(l->State(0), cbChecked);
    l->PressAt(4, 4);
    EXPECT_EQ(l->State(0), cbUnchecked);
    EXPECT_EQ(log.size(), 3u);
    l->PressAt(80, 4);  // on the caption: selects only
    EXPECT_EQ(l->State(0), cbUnchecked);
    // ReadOnly refuses presses only. The property write below still checks the item, and like
    // every engine change it logs nothing, so the count stays at 3.
    l->SetReadOnly(true);
    l->PressAt(4, 4);
    EXPECT_EQ(l->State(0), cbUnchecked);
    SetPropText(*l, "_CheckedItems", "0");
    EXPECT_TRUE(l->Checked(0));
    EXPECT_EQ(log.size(), 3u);
}

// A press on a row: the list selects it (OnClick), then the mouse-down, then the check cell.
TEST(CheckListBox, PressOnARowSelectsRaisesTheMouseDownAndToggles) {
    e3test::TFormFixture f;
    auto* l = f.Make<Te3_CheckListBox>();
    l->SetBounds(10, 10, 150, 100);
    std::vector<std::string> log;
    e3test::Record(*l, "OnClick", log, "click");
    e3test::Record(*l, "OnClickCheck", log, "check");
    // The mouse-down handler is bound through SetEvent with a wrapped method, and it logs "down"
    // to the same list as the other two events, so their order can be compared.
    l->SetEvent(
        "OnMouseDown", "TMouseEvent",
        vcl::MakeMethod("TMouseEvent",
                        vcl::TMouseEvent([&log](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState,
                                                int, int) { log.push_back("down"); })));
    SetPropText(*l, "_AddString", "a");
    SetPropText(*l, "_AddString", "b");
    f.Form->Show();
    QApplication::processEvents();
    // Item views take mouse input on their viewport, so the presses go there and not to the list
    // widget itself.
    auto* list = dynamic_cast<QListWidget*>(l->Peer());
    ASSERT_NE(list, nullptr);
    QWidget* vp = list->viewport();
    // Presses at a pixel offset x from the row's left edge, on its vertical centre, so x=4 lands
    // in the check cell and x=80 on the caption.
    auto press = [&](int row, int x) {
        QRect r = list->visualItemRect(list->item(row));
        QPointF p(r.left() + x, r.center().y());
        QMouseEvent down(QEvent::MouseButtonPress, p, vp->mapToGlobal(p), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, p, vp->mapToGlobal(p), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &up);
    };
    press(1, 4);  // the check cell of the second item
    EXPECT_EQ(log, (std::vector<std::string>{"click", "down", "check"}));
    EXPECT_EQ(l->ItemIndex(), 1);
    EXPECT_TRUE(l->Checked(1));
    log.clear();
    press(0, 80);  // the caption of the first: selects only
    EXPECT_EQ(log, (std::vector<std::string>{"click", "down"}));
    EXPECT_EQ(GetPropText(*l, "_ItemIndex"), "0");
    EXPECT_FALSE(l->Checked(0));
    log.clear();
    // Selection made from code raises no OnClick.
    l->SetItemIndex(1);  // the engine's selection is no click
    EXPECT_TRUE(log.empty());
    f.Form->Hide();
}

// Sorted: items go to their place by caption without regard to case, each keeping its id and
// state when the list is sorted; positions then count in the sorted order.
TEST(CheckListBox, SortedOrdersTheItemsWithTheirIdsAndStates) {
    e3test::TFormFixture f;
    auto* l = f.Make<Te3_CheckListBox>();
    SetPropText(*l, "_AddStringID", "3<|>pear");
    SetPropText(*l, "_AddStringID", "1<|>Apple");
    SetPropText(*l, "_AddStringID", "2<|>fig");
    // Position 0 is "pear" and position 2 is "fig" before sorting. After sorting they move to
    // positions 2 and 1, keeping ids 3 and 2.
    SetPropText(*l, "_CheckedItems", "0");  // pear
    l->SetItemIndex(2);                     // fig
    SetPropText(*l, "Sorted", "True");
    EXPECT_EQ(GetPropText(*l, "Sorted"), "True");
    EXPECT_EQ(l->ItemsText(), "Apple\r\nfig\r\npear\r\n");
    EXPECT_EQ(GetPropText(*l, "CheckedItems"), "3");
    EXPECT_EQ(GetPropText(*l, "_CheckedItems"), "2");
    EXPECT_EQ(l->ItemIndex(), 1);
    EXPECT_EQ(GetPropText(*l, "SelectedID"), "2");
    struct {
        const char* Added;
        int At;
    } cases[] = {{"0<|>banana", 1}, {"0<|>APPLE", 1}, {"9<|>zebra", 5}, {"0<|>", 0}};
    for (const auto& c : cases) {
        SetPropText(*l, "_AddStringID", c.Added);
        const std::string caption = std::string(c.Added).substr(4);
        EXPECT_EQ(l->Item(c.At).Caption, caption) << c.Added;
    }
    // The window shows the same order.
    auto* list = dynamic_cast<QListWidget*>(l->Peer());
    for (int i = 0; i < l->Count(); ++i)
        EXPECT_EQ(list->item(i)->text().toStdString(), l->Item(i).Caption);
    // "zebra" is last, so "pear" is second from the end, and its check mark has moved with it.
    ASSERT_EQ(l->Item(l->Count() - 2).Caption, "pear");
    EXPECT_EQ(list->item(l->Count() - 2)->checkState(), Qt::Checked);  // still checked
    // With Sorted off, new items are appended at the end.
    SetPropText(*l, "Sorted", "False");
    SetPropText(*l, "_AddString", "aaa");
    EXPECT_EQ(l->Item(l->Count() - 1).Caption, "aaa");
}

// Columns: the items run top to bottom, then on into the next column, each column a share of
// the client width; what does not fit is reached by scrolling sideways.
TEST(CheckListBox, ColumnsFlowTopToBottomThenSideways) {
    e3test::TFormFixture f;
    auto* l = f.Make<Te3_CheckListBox>();
    l->SetBounds(10, 10, 200, 80);
    for (int i = 0; i < 12; ++i) SetPropText(*l, "_AddString", "item " + std::to_string(i));
    SetPropText(*l, "ItemHeight", "20");
    SetPropText(*l, "Columns", "2");
    EXPECT_EQ(GetPropText(*l, "Columns"), "2");
    f.Form->Show();
    QApplication::processEvents();
    auto* list = dynamic_cast<QListWidget*>(l->Peer());
    list->doItemsLayout();
    // Each column takes half of the viewport width, and a column holds as many 20-pixel rows as
    // fit. For example, with 3 rows per column item 7 sits in column 7/3=2, row 7%3=1.
    const int width = list->maximumViewportSize().width() / 2;
    const int perColumn = list->viewport()->height() / 20;
    ASSERT_GT(perColumn, 0);
    const QRect first = list->visualItemRect(list->item(0));
    for (int i = 0; i < 12; ++i) {
        const QRect r = list->visualItemRect(list->item(i));
        EXPECT_EQ(r.left() - first.left(), (i / perColumn) * width) << i;
        EXPECT_EQ(r.top() - first.top(), (i % perColumn) * 20) << i;
        EXPECT_EQ(r.height(), 20) << i;
    }
    // The columns flow sideways, so only the horizontal bar has a range.
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
    // A press on the check cell of an item in the second column checks that item.
    const QRect r = list->visualItemRect(list->item(perColumn));
    const QPointF p(r.left() + 4, r.center().y());
    QMouseEvent down(QEvent::MouseButtonPress, p, list->viewport()->mapToGlobal(p), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &down);
    EXPECT_TRUE(l->Checked(perColumn));
    // Back to one column: the list scrolls up and down again.
    SetPropText(*l, "Columns", "0");
    list->doItemsLayout();
    EXPECT_EQ(list->visualItemRect(list->item(5)).left(), first.left());
    f.Form->Hide();
}

// ItemHeight: the owner-drawn styles give the rows their setting; the standard style takes the
// height of a line of text in the control's font, whatever is set.
TEST(CheckListBox, ItemHeightByStyle) {
    struct {
        const char* Style;
        bool Own;
    } cases[] = {{"lbOwnerDrawVariable", true},
                 {"lbOwnerDrawFixed", true},
                 {"lbVirtualOwnerDraw", true},
                 {"lbStandard", false}};
    for (const auto& c : cases) {
        e3test::TFormFixture f;
        auto* l = f.Make<Te3_CheckListBox>();
        SetPropText(*l, "_AddString", "one");
        SetPropText(*l, "Style", c.Style);
        EXPECT_EQ(GetPropText(*l, "Style"), c.Style);
        SetPropText(*l, "ItemHeight", "30");
        // A negative height is ignored and 30 stays.
        SetPropText(*l, "ItemHeight", "-1");  // ignored
        auto* list = dynamic_cast<QListWidget*>(l->Peer());
        // The standard style's expected height is a text line of the control's font, measured the
        // same way.
        const int text = QFontMetrics(l->Font()->ToQFont()).height();
        const int expected = c.Own ? 30 : text;
        EXPECT_EQ(l->ItemHeight(), expected) << c.Style;
        EXPECT_EQ(list->sizeHintForRow(0), expected) << c.Style;
        if (!c.Own) {
            // For the standard style a larger font raises the row height at once.
            l->Font()->SetSize(20);
            const int bigger = QFontMetrics(l->Font()->ToQFont()).height();
            EXPECT_GT(bigger, text);
            EXPECT_EQ(l->ItemHeight(), bigger);
            EXPECT_EQ(list->sizeHintForRow(0), bigger);
        }
    }
    // A fresh list box reports an ItemHeight of 16.
    e3test::TFormFixture f;
    EXPECT_EQ(GetPropText(*f.Make<Te3_CheckListBox>(), "ItemHeight"), "16");
}

// ---- check scroll box ----------------------------------------------------------------------

TEST(CheckScrollBox, ItemsRunDownTheColumns) {
    e3test::TFormFixture f;
    auto* b = f.Make<Te3_CheckScrollBox>();
    // Seven items in three columns run down the columns as 3, 2 and 2 items, as the left and top
    // checks below show.
    SetPropText(*b, "ItemsString", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng");
    SetPropText(*b, "Columns", "3");
    ASSERT_EQ(b->Count(), 7);
    // Each item box is named "chk" followed by its index.
    EXPECT_EQ(b->ItemBox(0)->Name(), "chk0");
    auto left = [b](int i) { return b->ItemBox(i)->Left(); };
    auto top = [b](int i) { return b->ItemBox(i)->Top(); };
    EXPECT_EQ(left(0), 5);
    EXPECT_EQ(left(1), left(0));
    EXPECT_EQ(left(2), left(0));
    EXPECT_EQ(left(3), left(4));
    EXPECT_GT(left(3), left(0));
    EXPECT_EQ(left(5), left(6));
    EXPECT_GT(left(5), left(3));
    EXPECT_EQ(top(3), top(0));
    EXPECT_EQ(top(5), top(0));
    EXPECT_EQ(top(4), top(1));
    EXPECT_GT(top(2), top(1));
    // Boxes start 5 pixels in and keep 5 pixels apart. For example, a client width of 200 gives
    // (195)/3-5 = 60 per box, so the second column starts at 70 = w+10.
    int w = (b->ClientWidth() - 5) / 3 - 5;
    EXPECT_EQ(b->ItemBox(0)->Width(), w);
    EXPECT_EQ(left(3), w + 10);
    // Fewer than one column counts as one.
    SetPropText(*b, "Columns", "0");
    EXPECT_EQ(b->Columns(), 1);
    EXPECT_EQ(left(6), 5);
    // With AutoAlignment the sizes are the automatic ones.
    SetPropText(*b, "ItemWidth", "300");
    EXPECT_EQ(GetPropText(*b, "ItemWidth"), "120");
    SetPropText(*b, "ItemsString", "");
    EXPECT_EQ(b->Count(), 0);
    EXPECT_EQ(GetPropText(*b, "CheckedItems"), "");
}

TEST(CheckScrollBox, MaxCheckedLocksAndCheckedItemsRoundTrips) {
    e3test::TFormFixture f;
    f.Form->SetVisible(true);
    auto* b = f.Make<Te3_CheckScrollBox>();
    std::vector<std::string> log;
    e3test::Record(*b, "OnClickCheck", log, "check");
    SetPropText(*b, "ItemsString", "a\r\nb\r\nc\r\nd\r\ne");
    // Once two boxes are checked, the unchecked ones become locked, and user clicks on them do
    // nothing.
    SetPropText(*b, "MaxChecked", "2");
    UserClick(b->ItemBox(0));
    UserClick(b->ItemBox(1));
    ASSERT_TRUE(b->ItemBox(0)->Checked());
    ASSERT_TRUE(b->ItemBox(1)->Checked());
    EXPECT_EQ(log.size(), 2u);
    // ItemIndex follows the box clicked last.
    EXPECT_EQ(b->ItemIndex(), 1);
    EXPECT_TRUE(b->ItemBox(2)->Locked());
    UserClick(b->ItemBox(2));  // locked: nothing happens
    EXPECT_FALSE(b->ItemBox(2)->Checked());
    EXPECT_EQ(log.size(), 2u);
    // Writing back what was read keeps the locks.
    std::string read = GetPropText(*b, "CheckedItems");
    // A checked box reads as -1 and an unchecked one as 0, one line per item.
    EXPECT_EQ(read, "-1\r\n-1\r\n0\r\n0\r\n0");
    SetPropText(*b, "CheckedItems", read);
    EXPECT_TRUE(b->ItemBox(2)->Locked());
    // Unchecking brings the count below MaxChecked, so the locks are released.
    UserClick(b->ItemBox(1));  // unchecking frees the others
    EXPECT_FALSE(b->ItemBox(2)->Locked());
    // Lines for the first items only; the rest keep their states; no event.
    log.clear();
    SetPropText(*b, "MaxChecked", "0");
    b->ItemBox(4)->SetChecked(true);
    log.clear();
    // Before this write, boxes 0 and 4 are checked. "1" and "true" both check and "0" unchecks the
    // first three; boxes 3 and 4 keep 0 and -1, giving -1,0,-1,0,-1.
    SetPropText(*b, "CheckedItems", "1\r\n0\r\ntrue");
    EXPECT_EQ(GetPropText(*b, "CheckedItems"), "-1\r\n0\r\n-1\r\n0\r\n-1");
    EXPECT_TRUE(log.empty());
    f.Form->SetVisible(false);
}

TEST(CheckScrollBox, SortedSortsOnceAndItemIndexIgnoresNegatives) {
    e3test::TFormFixture f;
    auto* b = f.Make<Te3_CheckScrollBox>();
    SetPropText(*b, "ItemsString", "pear\r\napple\r\nfig");
    b->ItemBox(0)->SetChecked(true);
    // "1" is accepted for Sorted. "pear" moves from position 0 to position 2 together with its
    // checked box.
    SetPropText(*b, "Sorted", "1");
    EXPECT_EQ(b->Items()[0], "apple");
    EXPECT_TRUE(b->ItemBox(2)->Checked());  // the box moved with its text
    // A negative ItemIndex is ignored, while 9 is kept even though there are only three items.
    SetPropText(*b, "ItemIndex", "-3");
    EXPECT_EQ(b->ItemIndex(), 0);
    SetPropText(*b, "ItemIndex", "9");
    EXPECT_EQ(b->ItemIndex(), 9);
}

// ---- collection editor ----------------------------------------------------------------------

namespace {
// Builds a form with a collection editor named "colRole" and records each button click as
// "function,button,item". The handler captures this, so the fixture must stay where it was built.
struct TCollFixture {
    e3test::TFormFixture F;
    Te3_Collection* Coll;
    std::vector<std::string> Clicks;
    TCollFixture() {
        Coll = F.Make<Te3_Collection>();
        Coll->SetName("colRole");
        Coll->SetEvent(
            "ONCOLLBUTTONCLICK", "TCollButtonClickEvent",
            vcl::MakeMethod("TCollButtonClickEvent",
                            TCollButtonClickEvent(
                                [this](vcl::TObject*, const std::string& fn, int button, int item) {
                                    Clicks.push_back(fn + "," + std::to_string(button) + "," +
                                                     std::to_string(item));
                                })));
    }
};
}  // namespace

TEST(Collection, DefaultToolbarAndKeys) {
    TCollFixture c;
    ASSERT_EQ(c.Coll->ButtonCount(), 2);
    // FindButton matches the function without regard to case. Buttons are named as the editor's
    // name plus the function.
    auto* add = c.Coll->FindButton("new");
    auto* del = c.Coll->FindButton("Delete");
    ASSERT_TRUE(add && del);
    EXPECT_EQ(add->Name(), "colRoleNew");
    EXPECT_EQ(del->Name(), "colRoleDelete");
    EXPECT_EQ(add->Width(), 30);
    EXPECT_TRUE(add->Flat());
    EXPECT_EQ(c.Coll->ToolbarPanel()->Height(), 29);
    EXPECT_FALSE(add->Glyph()->Empty());
    EXPECT_EQ(GetPropText(*add, "OnClick"), "False");
    add->Click();
    // A toolbar button press reports button 0 and item -1.
    EXPECT_EQ(c.Clicks.back(), "New,0,-1");
    // Insert raises New and Delete raises Delete with button 1. VK_ADD adds a fourth click, while
    // F1 adds none.
    c.Coll->CollectionKey(vcl::VK_INSERT, 0);
    EXPECT_EQ(c.Clicks.back(), "New,0,-1");
    c.Coll->CollectionKey(vcl::VK_DELETE, 0);
    EXPECT_EQ(c.Clicks.back(), "Delete,1,-1");
    c.Coll->CollectionKey(vcl::VK_ADD, 0);
    EXPECT_EQ(c.Clicks.size(), 4u);
    c.Coll->CollectionKey(vcl::VK_F1, 0);
    EXPECT_EQ(c.Clicks.size(), 4u);
    // Renaming the editor renames its buttons; a name from outside is ignored.
    c.Coll->SetName("colUser");
    EXPECT_EQ(add->Name(), "colUserNew");
    add->SetName("other");
    EXPECT_EQ(add->Name(), "colUserNew");
    // Calling ButtonClick with the editor itself as sender throws.
    EXPECT_THROW(c.Coll->ButtonClick(c.Coll), vcl::EVclError);
    SetPropText(*c.Coll, "ButtonCaptions", "1");
    EXPECT_EQ(add->Caption(), "");
    // The grid is reached through the editor.
    EXPECT_EQ(vcl::GetPropValue(*c.Coll, "DrawGrid").index(), 5u);
    // The table style gives the grid one fixed row.
    SetPropText(*c.Coll, "Style", "csTable");
    EXPECT_EQ(c.Coll->DrawGrid()->FixedRows(), 1);
}

TEST(Collection, NewButtonMenu) {
    TCollFixture c;
    // The item takes "caption<|>image<|>shortcut". The empty image field gives ImageIndex -1, and
    // the New button widens from 30 to 39 to make room for its drop-down.
    SetPropText(*c.Coll, "_NewButtonMenuAddItem", "Add role<|><|>Ctrl+N");
    auto* add = c.Coll->FindButton("New");
    EXPECT_EQ(add->Width(), 39);
    auto* menu = vcl::As<Te3CustomPopupMenu>(add->DropDownMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items()->Count(), 1);
    Te3MenuItem* item = menu->Items()->Items(0);
    // Menu items are named "mni" plus the editor name, the function and the item index; clicking
    // one reports that index as the item.
    EXPECT_EQ(item->Name(), "mnicolRoleNew0");
    EXPECT_EQ(item->ImageIndex, -1);
    EXPECT_NE(item->ShortCut, 0);
    item->Click();
    EXPECT_EQ(c.Clicks.back(), "New,0,0");
    SetPropText(*c.Coll, "_NewButtonMenuClear", "");
    // Clearing removes the menu, but the button keeps its 39-pixel width.
    EXPECT_EQ(add->DropDownMenu(), nullptr);
    EXPECT_EQ(add->Width(), 39);
}

TEST(Collection, HiddenButtonMovesBehindAndLockReachesTheGrid) {
    TCollFixture c;
    auto* third = c.Coll->AddButton("Edit", "NEW");
    EXPECT_EQ(third->Name(), "colRoleEdit");
    EXPECT_EQ(c.Coll->ButtonCount(), 3);
    auto* first = c.Coll->FindButton("New");
    // A hidden button moves behind the visible ones in the toolbar.
    first->SetVisible(false);
    EXPECT_GT(first->Left(), third->Left());
    // LockedEdit reaches the grid and disables the Delete button.
    SetPropText(*c.Coll, "LockedEdit", "1");
    EXPECT_TRUE(c.Coll->DrawGrid()->LockedEdit());
    EXPECT_FALSE(c.Coll->FindButton("Delete")->Enabled());
}

// ---- data grid ------------------------------------------------------------------------------

TEST(DataGrid, FrameAtConstructionAndNoScalingWithoutADataSet) {
    e3test::TFormFixture f;
    auto* g = f.Make<Te3_DBGrid>();
    struct Case {
        const char* Prop;
        const char* Value;
    } cases[] = {{"BorderStyle", "bsSingle"},
                 {"Ctl3D", "False"},
                 {"ParentCtl3D", "False"},
                 {"ScaleCol", "False"}};
    for (const Case& c : cases) EXPECT_EQ(GetPropText(*g, c.Prop), c.Value) << c.Prop;
    // Without a data set, turning ScaleCol on leaves the column widths unchanged. A double click
    // raises OnBeforeMouseDown but does not change them either.
    g->ColumnWidths() = {100, 100, 50};
    g->SetBounds(0, 0, 508, 100);
    SetPropText(*g, "ScaleCol", "True");
    EXPECT_EQ(g->ColumnWidths(), (std::vector<int>{100, 100, 50}));
    std::vector<std::string> log;
    e3test::Record(*g, "OnBeforeMouseDown", log, "before");
    e3test::SendMouse(*g, QEvent::MouseButtonDblClick, 10, 10);
    EXPECT_EQ(log, std::vector<std::string>{"before"});
    EXPECT_EQ(g->ColumnWidths(), (std::vector<int>{100, 100, 50}));
}
