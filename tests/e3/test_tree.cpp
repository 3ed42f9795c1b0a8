// Tree view: nodes driven by ID through the pseudo-properties, arrows, sorting by an ID list,
// clearing without change events, collapse refusal, the clean-up of edited text, drawing
// modes and named images.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTreeWidget>

#include "E3TestEnv.h"
#include "e3Menus.h"
#include "e3TreeView.h"

namespace e3 {
namespace {

using e3test::TFormFixture;

// Shorthand for writing a property by its text.
void Set(Te3_TreeView& t, const char* prop, const std::string& value) {
    vcl::SetPropText(t, prop, value);
}

// IDs of the top-level nodes, in the order Roots holds them.
std::vector<int> RootIDs(const Te3_TreeView& t) {
    std::vector<int> ids;
    for (const auto& n : t.Roots()) ids.push_back(n->ID);
    return ids;
}

TEST(TreeView, AddChildAndArrows) {
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    // The first "<|>" field of _ShowImages turns the tree's arrows on. StateIndex then holds the
    // arrow: 3 for none, 2 for collapsed (right arrow) and 1 for expanded, as the checks below
    // show.
    Set(*t, "_ShowImages", "1<|>");
    // The _AddChild fields are the parent ID, the new node's ID, its text and its image name;
    // parent 0 makes a root.
    Set(*t, "_AddChild", "0<|>1<|>Root<|>");
    ASSERT_EQ(t->Roots().size(), 1u);
    TTreeNode* root = t->FindNode(1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->StateIndex, 3);
    Set(*t, "_AddChild", "1<|>2<|>Child<|>");
    TTreeNode* child = t->FindNode(2);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Parent, root);
    EXPECT_EQ(root->StateIndex, 2);   // collapsed: right arrow
    EXPECT_EQ(child->StateIndex, 3);  // no arrow
    Set(*t, "_FullExpand", "");
    EXPECT_EQ(root->StateIndex, 1);
    // A parent that does not exist gives a root; bad IDs change nothing.
    Set(*t, "_AddChild", "77<|>3<|>Orphan<|>");
    EXPECT_EQ(t->Roots().size(), 2u);
    // A non-numeric parent or an empty new ID throws EConvertError and adds nothing, so the count
    // stays at 3.
    EXPECT_THROW(Set(*t, "_AddChild", "x<|>4<|>Bad<|>"), vcl::EConvertError);
    EXPECT_THROW(Set(*t, "_AddChild", "1<|><|>Bad<|>"), vcl::EConvertError);
    EXPECT_EQ(t->NodeCount(), 3);
    EXPECT_THROW(Set(*t, "_Delete", "abc"), vcl::EConvertError);
    // An unknown numeric ID is ignored, unlike a non-numeric one.
    Set(*t, "_Delete", "999");
    Set(*t, "_Delete", "2");
    // Deleting the only child leaves the root without children, so its arrow goes (3).
    EXPECT_EQ(root->StateIndex, 3);
    EXPECT_EQ(t->NodeCount(), 2);
    // The arrow bitmaps are in the library.
    QPixmap down;
    // TreeArrowPng(true) returns PNG bytes, which decode to a 16 by 16 pixmap.
    EXPECT_TRUE(down.loadFromData(reinterpret_cast<const uchar*>(TreeArrowPng(true).data()),
                                  static_cast<uint>(TreeArrowPng(true).size()), "PNG"));
    EXPECT_EQ(down.size(), QSize(16, 16));
}

TEST(TreeView, DuplicateIDsNameTheFirstNode) {
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    Set(*t, "_AddChild", "0<|>5<|>first<|>");
    Set(*t, "_AddChild", "0<|>5<|>second<|>");
    // ID 5 names two nodes. _SetNodeText takes the first one added, and the second keeps its text.
    Set(*t, "_SetNodeText", "5<|>renamed");
    EXPECT_EQ(t->Roots()[0]->Text, "renamed");
    EXPECT_EQ(t->Roots()[1]->Text, "second");
    Set(*t, "_SetNodeText", "bad<|>x");  // reads as -1: no node
    EXPECT_EQ(t->Roots()[0]->Text, "renamed");
}

TEST(TreeView, SortByTheIDList) {
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    Set(*t, "_AddChild", "0<|>50000<|>A<|>");
    Set(*t, "_AddChild", "0<|>50001<|>C<|>");
    Set(*t, "_AddChild", "0<|>50002<|>B<|>");
    Set(*t, "_AddChild", "0<|>50003<|>Z<|>");
    // Before sorting: A (50000), C (50001), B (50002), Z (50003). 50003, listed before -1, comes
    // first; 50000, listed after it, comes last; the unlisted C and B fall between in text order
    // B, C.
    Set(*t, "_SortFolders", "50003||-1||50000");
    EXPECT_EQ(RootIDs(*t), (std::vector<int>{50003, 50002, 50001, 50000}));
    // Only 50000 is listed, without -1. It goes last, and the others come in text order B, C, Z.
    Set(*t, "_SortFolders", "50000");
    EXPECT_EQ(RootIDs(*t), (std::vector<int>{50002, 50001, 50003, 50000}));
}

TEST(TreeView, ClearRaisesNoChangeAndKeepsTheHandler) {
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    std::vector<int> changes;
    // Registered as "ONCHANGENODE" in upper case; the handler then also reads back as OnChange.
    t->SetEvent("ONCHANGENODE", "TNodeEvent",
                vcl::MakeMethod("TNodeEvent",
                                TNodeEvent([&](vcl::TObject*, int id) { changes.push_back(id); })));
    // OnChange and OnChangeNode are one slot.
    EXPECT_TRUE(static_cast<bool>(vcl::PropAsMethod(vcl::GetPropValue(*t, "OnChange"))));
    Set(*t, "_AddChild", "0<|>1<|>one<|>");
    Set(*t, "_SelectNode", "1");
    Set(*t, "_SelectNode", "1");  // already selected: raised again
    EXPECT_EQ(changes, (std::vector<int>{1, 1}));
    // Clear empties the tree without raising the handler, so the count stays at 2.
    Set(*t, "_Clear", "");
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(t->NodeCount(), 0);
    Set(*t, "_AddChild", "0<|>2<|>two<|>");
    // The handler stays attached through the clear: selecting a new node raises it with 2.
    Set(*t, "_SelectNode", "2");
    EXPECT_EQ(changes.back(), 2);
}

TEST(TreeView, CanCollapse) {
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    Set(*t, "_AddChild", "0<|>1<|>root<|>");
    Set(*t, "_AddChild", "1<|>2<|>child<|>");
    Set(*t, "_FullExpand", "");
    // With "0", the full collapse leaves the expanded root expanded.
    Set(*t, "_CanCollapse", "0");
    Set(*t, "_FullCollapse", "");
    EXPECT_TRUE(t->FindNode(1)->Expanded);
    // With "false", the same collapse goes through.
    Set(*t, "_CanCollapse", "false");
    Set(*t, "_FullCollapse", "");
    EXPECT_FALSE(t->FindNode(1)->Expanded);
}

TEST(TreeView, EditedTextIsCutAndTrimmed) {
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    Set(*t, "_AddChild", "0<|>1<|>old<|>");
    // _MaxTextLen 10 cuts edited text; _PreventEmpty is set as well.
    Set(*t, "_MaxTextLen", "10");
    Set(*t, "_PreventEmpty", "1");
    std::string seen;
    t->SetEvent("ONEDITEDNODE", "TNodeEditedEvent",
                vcl::MakeMethod("TNodeEditedEvent",
                                TNodeEditedEvent([&](vcl::TObject*, int, std::string& text) {
                                    // The handler sees the cleaned text and can change it; its "!"
                                    // is kept in the node.
                                    seen = text;
                                    text += "!";
                                })));
    // _EditText with an ID starts editing that node.
    Set(*t, "_EditText", "1");
    ASSERT_EQ(t->Editing(), t->FindNode(1));
    // The text has 14 characters: two spaces and 12 letters. It is cut to 10 first, giving "
    // abcdefgh", then trimmed to "abcdefgh". Trimming first would have kept 10 letters.
    t->EndEdit("  abcdefghijkl");
    EXPECT_EQ(seen, "abcdefgh");
    EXPECT_EQ(t->FindNode(1)->Text, "abcdefgh!");
    // Ending the edit clears Editing.
    EXPECT_EQ(t->Editing(), nullptr);
    // A cancelled edit raises OnCancelEdit and changes nothing.
    std::vector<int> cancelled;
    t->SetEvent("ONCANCELEDIT", "TNodeEvent",
                vcl::MakeMethod("TNodeEvent", TNodeEvent([&](vcl::TObject*, int id) {
                                    cancelled.push_back(id);
                                })));
    Set(*t, "_EditText", "");
    // Cancelling reports node 1 to OnCancelEdit and leaves its text as it was.
    t->CancelEdit();
    EXPECT_EQ(cancelled, std::vector<int>{1});
    EXPECT_EQ(t->FindNode(1)->Text, "abcdefgh!");
}

TEST(TreeView, BoldAndGrayModes) {
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    Set(*t, "_AddChild", "0<|>1<|>root<|>");
    Set(*t, "_AddChild", "1<|>2<|>child<|>");
    Set(*t, "_AddChild", "2<|>3<|>grandchild<|>");
    // In mode 2 the root is bold, the child gray and the grandchild not bold.
    Set(*t, "_BoldRoots", "2");
    Set(*t, "_SelectNode", "1");
    TTreeNode* root = t->FindNode(1);
    EXPECT_TRUE(t->NodeBold(root));
    EXPECT_FALSE(t->NodeGray(root));  // selected: selection colours
    EXPECT_TRUE(t->NodeGray(t->FindNode(2)));
    EXPECT_FALSE(t->NodeBold(t->FindNode(3)));
    Set(*t, "_BoldRoots", "7");  // a bad value reads as 0
    EXPECT_EQ(t->BoldMode(), 0);
    // Listed IDs are grayed, so node 2, not listed, no longer is; the unknown ID 9 is skipped.
    Set(*t, "_GrayNodes", "3||9");
    EXPECT_TRUE(t->NodeGray(t->FindNode(3)));
    EXPECT_FALSE(t->NodeGray(t->FindNode(2)));
    // A non-numeric drag ID reads back as -1.
    Set(*t, "_DragNodeID", "x");
    EXPECT_EQ(vcl::GetPropText(*t, "_DragNodeID"), "-1");
}

TEST(TreeView, NamedImagesAreFetchedOnceAndCutToSize) {
    int fetched = 0;
    // A 24 by 24 blue bitmap, served for "folder"; every call to the lookup is counted.
    vcl::TBitmap wide(QPixmap(24, 24));
    wide.Pixmap.fill(Qt::blue);
    // The lookup captures fetched and wide by reference. It is reset at the end of the test,
    // before both go out of scope.
    SetMenuImageLookup([&](const std::string& name) -> vcl::TBitmap* {
        ++fetched;
        return name == "folder" ? &wide : nullptr;
    });
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    // The second field of _ShowImages turns named images on.
    Set(*t, "_ShowImages", "<|>1");
    Set(*t, "_AddChild", "0<|>1<|>a<|>folder");
    Set(*t, "_AddChild", "0<|>2<|>b<|>folder");
    Set(*t, "_AddChild", "0<|>3<|>c<|>missing");
    Set(*t, "_AddChild", "0<|>4<|>d<|>  ");
    // Two fetches: "folder" once, though two nodes name it, and "missing" once. The blank name "
    // " is not looked up.
    EXPECT_EQ(fetched, 2);
    EXPECT_EQ(t->FindNode(1)->ImageIndex, 0);
    // A name the lookup returns null for, or a blank name, gives image index -1.
    EXPECT_EQ(t->FindNode(3)->ImageIndex, -1);
    EXPECT_EQ(t->FindNode(4)->ImageIndex, -1);
    // The 24-pixel bitmap is cut to 20 wide.
    EXPECT_EQ(t->NodeImage(0).width(), 20);
    Set(*t, "_ImageWidth", "16");
    Set(*t, "_Image", "1<|>folder");
    // After the width change, setting the image fetches "folder" again (3) and cuts it to 16.
    EXPECT_EQ(fetched, 3);
    EXPECT_EQ(t->NodeImage(t->FindNode(1)->ImageIndex).width(), 16);
    Set(*t, "_ImageWidth", "wide");  // a bad value keeps the width
    EXPECT_EQ(t->ImageWidth(), 16);
    SetMenuImageLookup(nullptr);
}

// Presses on the rows (the tree's viewport) reach the tree: the arrow expands and collapses, a
// press on a node's image is an icon click, and a right press selects with RightClickSelect.
TEST(TreeView, PressesOnTheRowsReachTheTree) {
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    t->SetBounds(0, 0, 200, 150);
    std::vector<std::string> log;
    t->SetEvent(
        "OnMouseDown", "TMouseEvent",
        vcl::MakeMethod("TMouseEvent",
                        vcl::TMouseEvent([&log](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState,
                                                int, int) { log.push_back("down"); })));
    // Arrows and images are both on. The press offsets below put the arrow in the first pixels of
    // a row and the image past 16 pixels.
    Set(*t, "_ShowImages", "1<|>1");
    Set(*t, "_AddChild", "0<|>1<|>root<|>");
    Set(*t, "_AddChild", "1<|>2<|>child<|>");
    Set(*t, "_AddChild", "0<|>3<|>other<|>");
    // The form is shown and events processed so visualItemRect returns laid-out rows.
    f.Form->Show();
    QApplication::processEvents();
    auto* tree = dynamic_cast<QTreeWidget*>(t->Peer());
    ASSERT_NE(tree, nullptr);
    QWidget* vp = tree->viewport();
    // Presses and releases at the row's left + 2 + dx on its vertical centre, then lets queued
    // events run.
    auto pressRow = [&](int row, int dx, Qt::MouseButton b) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        QRect r = tree->visualItemRect(item);
        QPointF p(r.left() + 2 + dx, r.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, p, vp->mapToGlobal(p), b, b, Qt::NoModifier);
        QApplication::sendEvent(vp, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, vp->mapToGlobal(p), b, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(vp, &release);
        QApplication::processEvents();
    };
    pressRow(0, 4, Qt::LeftButton);  // on the arrow of the collapsed root
    EXPECT_TRUE(t->FindNode(1)->Expanded);
    EXPECT_FALSE(t->IsIconClick());
    // The press on the arrow raises one mouse-down and is not an icon click.
    EXPECT_EQ(log, std::vector<std::string>{"down"});
    // Below the rows: one mouse-down as well.
    const QPointF below(30, vp->height() - 3);
    QMouseEvent pressBelow(QEvent::MouseButtonPress, below, vp->mapToGlobal(below), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &pressBelow);
    QMouseEvent releaseBelow(QEvent::MouseButtonRelease, below, vp->mapToGlobal(below),
                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &releaseBelow);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "down"}));
    // dx of 21 is past the 16-pixel arrow, on the image.
    pressRow(0, 16 + 5, Qt::LeftButton);  // on the node's image
    EXPECT_TRUE(t->IsIconClick());
    vcl::SetPropText(*t, "RightClickSelect", "True");
    // topLevelItem(1) is the second root, ID 3, whatever rows the expanded child adds.
    pressRow(1, 30, Qt::RightButton);  // the second root
    ASSERT_NE(t->Selected(), nullptr);
    EXPECT_EQ(t->Selected()->ID, 3);
    // A context-menu request on the rows is the tree's, in the tree's coordinates.
    std::vector<QPoint> popups;
    t->SetEvent("OnContextPopup", "TContextPopupEvent",
                vcl::MakeMethod(
                    "TContextPopupEvent",
                    vcl::TContextPopupEvent([&popups](vcl::TObject*, int x, int y, bool& handled) {
                        popups.emplace_back(x, y);
                        // Marks the request as handled.
                        handled = true;
                    })));
    const QPoint at(30, 10);
    // Sent at (30, 10) in viewport coordinates.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, vp->mapToGlobal(at));
    QApplication::sendEvent(vp, &menu);
    // The handler receives the point mapped into the tree widget's coordinates, not the
    // viewport's.
    EXPECT_EQ(popups, std::vector<QPoint>{vp->mapTo(tree, at)});
    f.Form->Hide();
}

// With its own arrows shown, a nested node with children shows one arrow, its own: nothing of
// the style's branch indicators is drawn in the indentation beside it.
TEST(TreeView, NestedNodesShowOnlyTheTreesOwnArrow) {
    TFormFixture f;
    auto* t = f.Make<Te3_TreeView>();
    t->SetBounds(0, 0, 200, 150);
    // Arrows on, images off.
    Set(*t, "_ShowImages", "1<|>");
    Set(*t, "_AddChild", "0<|>1<|>root<|>");
    Set(*t, "_AddChild", "1<|>2<|>child<|>");
    Set(*t, "_AddChild", "2<|>3<|>grandchild<|>");
    // Everything is expanded, so the child, which has a grandchild, is an expanded nested node.
    Set(*t, "_FullExpand", "");
    f.Form->Show();
    QApplication::processEvents();
    auto* tree = dynamic_cast<QTreeWidget*>(t->Peer());
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* child = tree->topLevelItem(0)->child(0);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->isExpanded());
    const QRect row = tree->visualItemRect(child);
    ASSERT_GT(row.left(), 4);  // indented
    const QImage shot = tree->viewport()->grab().toImage();
    // The reference colour is taken at x = 0 on the child row's centre line.
    const QRgb base = shot.pixel(0, row.center().y());
    int marked = 0;
    // Counts the pixels in the indentation left of the row that differ from the reference,
    // skipping the row's top and bottom lines and the column next to the row. Any drawn branch
    // indicator would be counted.
    for (int y = row.top() + 1; y < row.bottom(); ++y)
        for (int x = 0; x < row.left() - 1; ++x)
            if (shot.pixel(x, y) != base) ++marked;
    EXPECT_EQ(marked, 0);
    f.Form->Hide();
}

}  // namespace
}  // namespace e3
