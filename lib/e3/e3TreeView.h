// Tree view: a hierarchy that the server drives node by node through pseudo-properties naming
// nodes by integer ID; node images fetched by name, arrow state images, bold and grey levels or
// nodes, limits and clean-up of edited node text, and a sort by an ID order list.
#pragma once

#include <QPixmap>
#include <memory>
#include <vector>

#include "e3Common.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace e3 {

// The arrow bitmaps held in the library (PNG data).
std::string_view TreeArrowPng(bool down);

struct TTreeNode {
    int ID = 0;
    std::string Text;
    int ImageIndex = -1;
    int SelectedIndex = -1;
    int StateIndex = -1;
    bool Expanded = false;
    TTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> Children;
    int Level() const;
    bool HasChildren() const { return !Children.empty(); }
};

class Te3CustomTreeView : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomTreeView)
public:
    explicit Te3CustomTreeView(TComponent* owner);
    ~Te3CustomTreeView() override;

    // ---- nodes ----
    const std::vector<std::unique_ptr<TTreeNode>>& Roots() const { return FRoots; }
    // The first node in index order (depth first, parents before children) with that ID.
    TTreeNode* FindNode(int id) const;
    // Every node in index order.
    std::vector<TTreeNode*> AllNodes() const;
    int NodeCount() const { return static_cast<int>(AllNodes().size()); }
    TTreeNode* Selected() const { return FSelected; }
    // Selects a node (nullptr: none), raising OnChanging and OnChange as a user change does.
    void Select(TTreeNode* node);
    void Expand(TTreeNode* node);
    // False when collapsing is refused.
    bool Collapse(TTreeNode* node);
    TTreeNode* Editing() const { return FEditing; }
    // The end of an edit of the node's text, with the edited text.
    void EndEdit(const std::string& text);
    void CancelEdit();

    // ---- the pseudo-properties ----
    void AddChild(const std::string& value);
    void SetNodeText(const std::string& value);
    void SetSelNodeText(const std::string& value);
    void SetImage(const std::string& value);
    void SelectNode(const std::string& value);
    void DeleteNode(const std::string& value);
    void EditText(const std::string& value);
    void Clear();
    void FullExpand();
    void FullCollapse();
    void ShowImages(const std::string& value);
    void SetImageWidth(const std::string& value);
    void SetImageHeight(const std::string& value);
    void SortFolders(const std::string& value);
    void SetBoldRoots(const std::string& value);
    void SetGrayNodes(const std::string& value);
    void SetCanCollapse(const std::string& value) { FCanCollapse = value != "0"; }
    void SetPreventEmpty(const std::string& value) { FPreventEmpty = value == "1"; }
    void SetMaxTextLen(const std::string& value);
    std::string DragNodeIDText() const { return std::to_string(FDragNodeID); }
    void SetDragNodeID(const std::string& value);

    // ---- state ----
    bool ArrowsShown() const { return FArrowsShown; }
    bool NodeImagesShown() const { return FNodeImagesShown; }
    int ImageWidth() const { return FImageWidth; }
    int ImageHeight() const { return FImageHeight; }
    const std::vector<std::string>& ImageNames() const { return FImageNames; }
    const QPixmap& NodeImage(int index) const;
    int BoldMode() const { return FBoldMode; }
    bool CanCollapse() const { return FCanCollapse; }
    bool PreventEmpty() const { return FPreventEmpty; }
    int MaxTextLen() const { return FMaxTextLen; }
    int DragNodeID() const { return FDragNodeID; }
    bool IsIconClick() const { return FIsIconClick; }
    bool RightClickSelect() const { return FRightClickSelect; }
    void SetRightClickSelect(bool v) { FRightClickSelect = v; }
    // How a node is drawn: bold, grey.
    bool NodeBold(const TTreeNode* n) const;
    bool NodeGray(const TTreeNode* n) const;
    // The image index for a name (fetched through the client's images on first use).
    int ImageIndexOf(const std::string& name);
    // The comparison of two nodes by the sort order list, then by text.
    int CompareNodes(const TTreeNode* a, const TTreeNode* b) const;
    // The ID of the node at a point of the window, -1 when none (drag-over records it).
    int NodeIDAt(int x, int y) const;
    void DragOverAt(int x, int y);

    void UpdatePeer() override;
    bool PeerEvent(QEvent* e) override;
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    friend class TTreePeerAccess;
    void UpdateArrow(TTreeNode* n);
    void DeleteNodeObject(TTreeNode* n);
    void SortLevel(std::vector<std::unique_ptr<TTreeNode>>& level);
    void RaiseChange(TTreeNode* n);
    void Rebuild();
    void RebuildNow();
    QTreeWidgetItem* ItemOf(const TTreeNode* n) const;
    TTreeNode* NodeOf(QTreeWidgetItem* item) const;
    QPixmap ComposedIcon(const TTreeNode* n) const;

    std::vector<std::unique_ptr<TTreeNode>> FRoots;
    TTreeNode* FSelected = nullptr;
    TTreeNode* FEditing = nullptr;
    std::vector<QPixmap> FImages;
    std::vector<std::string> FImageNames;
    QPixmap FArrowDown, FArrowRight;
    std::vector<std::string> FSortOrder;
    std::vector<std::string> FGrayNodes;
    bool FCanCollapse = true;
    int FMaxTextLen = 0;
    int FBoldMode = 0;
    bool FPreventEmpty = false;
    int FDragNodeID = 0;
    bool FIsIconClick = false;
    bool FArrowsShown = false;
    bool FNodeImagesShown = false;
    int FImageWidth = 20, FImageHeight = 20;
    bool FRightClickSelect = false;
    bool FClearing = false;
    bool FRebuilding = false;
    bool FInPeerSignal = false;
    bool FRebuildPending = false;
};

class Te3TreeView : public Te3CustomTreeView {
    VCL_CLASS(Te3TreeView)
public:
    explicit Te3TreeView(TComponent* owner) : Te3CustomTreeView(owner) {}
};

class Te3_TreeView : public Te3TreeView {
    VCL_CLASS(Te3_TreeView)
public:
    explicit Te3_TreeView(TComponent* owner) : Te3TreeView(owner) {}
};

}  // namespace e3
