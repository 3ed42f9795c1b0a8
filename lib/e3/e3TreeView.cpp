/*
 * Keeps its own tree of nodes (ID, text, parent, children, expanded flag, image indexes) and
 * mirrors it into a QTreeWidget peer, whose items store each node's address so widget events can
 * find their node again. Text pseudo-properties published on Te3_TreeView edit that model, and
 * each edit calls Rebuild, which groups a run of changes into one RebuildNow on the next
 * event-loop turn; RebuildNow clears and recreates every item. Widget signals for the current
 * item, expanding, collapsing and closing the editor go back through Select, Expand, Collapse and
 * CancelEdit. While such a signal is handled, FInPeerSignal turns any immediate rebuild into a
 * deferred one, and while a rebuild runs, FRebuilding makes the handlers ignore the signals the
 * rebuild itself causes. Events are raised through named handler slots by RaiseTyped, passing node
 * IDs rather than node objects.
 */
#include "e3TreeView.h"

#include <QBitmap>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "e3Containers.h"
#include "e3Events.h"
#include "e3Locale.h"
#include "e3Menus.h"
#include "e3Viewport_p.h"
#include "u3StrLib.h"
#include "vclImages.h"
#include "vclPeer.h"

namespace e3 {

// Counts the ancestors by following Parent upward, so a root is 0 and a root's grandchild is 2.
int TTreeNode::Level() const {
    int l = 0;
    for (const TTreeNode* p = Parent; p; p = p->Parent) ++l;
    return l;
}

// Lets code outside the class map a peer item back to its node through NodeOf.
class TTreePeerAccess {
public:
    static TTreeNode* NodeOf(Te3CustomTreeView* t, QTreeWidgetItem* i) { return t->NodeOf(i); }
};

namespace {

// The item data role under which RebuildNow stores each node's address as a quintptr; ItemOf and
// NodeOf read it back.
constexpr int kNodeIDRole = Qt::UserRole + 1;

// Unlike the ReadInt32Def calls elsewhere, which fall back to a default, text that ReadInt32
// rejects raises EConvertError with the text quoted.
int StrictInt(const std::string& text) {
    int v = 0;
    if (!ReadInt32(text, v))
        throw vcl::EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

// "||" counts as a line break as well, then the text is split on CR or LF and empty pieces are
// dropped, so "3||5\r\n7" gives {"3","5","7"}. Because the loop runs while i <= size, the piece
// after the last separator is read, and i = j + 1 then passes the end.
std::vector<std::string> SplitList(const std::string& value) {
    std::string v = u3::ReplaceAll(value, "||", "\n");
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= v.size()) {
        size_t j = v.find_first_of("\r\n", i);
        if (j == std::string::npos) j = v.size();
        std::string e = v.substr(i, j - i);
        if (!e.empty()) out.push_back(e);
        i = j + 1;
    }
    return out;
}

// Decodes the embedded PNG and makes white transparent; if decoding fails, the null pixmap is
// returned without a mask.
QPixmap LoadArrow(bool down) {
    std::string_view png = TreeArrowPng(down);
    QPixmap p = QPixmap::fromImage(vcl::ReadImage(png.data(), png.size(), "PNG"));
    if (!p.isNull()) p.setMask(p.createMaskFromColor(Qt::white));
    return p;
}

// Limits the line editor to MaxTextLen when that is positive, and routes the edited text to the
// control instead of the model.
class TTreeDelegate : public QStyledItemDelegate {
public:
    TTreeDelegate(QObject* parent, Te3CustomTreeView* owner)
        : QStyledItemDelegate(parent), Owner(owner) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                          const QModelIndex& i) const override {
        QWidget* e = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto* le = qobject_cast<QLineEdit*>(e); le && Owner->MaxTextLen() > 0)
            le->setMaxLength(Owner->MaxTextLen());
        return e;
    }
    // The text is copied and EndEdit runs on the next event-loop turn. Because the peer is the
    // context object, the call is dropped if the peer is destroyed first.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        auto* le = qobject_cast<QLineEdit*>(editor);
        if (!le) return;
        std::string text = le->text().toStdString();
        Te3CustomTreeView* t = Owner;
        // The tree rebuilds its items once the view has closed the editor.
        QTimer::singleShot(0, t->PeerIfAny(),
                           [t, text] { vcl::Guarded([t, text] { t->EndEdit(text); }); });
    }
    // The control this delegate reports to; set once by CreatePeer.
    Te3CustomTreeView* Owner;
};

class TTreePeer : public QTreeWidget {
public:
    TTreePeer(QWidget* parent, Te3CustomTreeView* owner) : QTreeWidget(parent), Owner(owner) {}
    void dragMoveEvent(QDragMoveEvent* e) override {
        // Forwards only while this widget still maps to Owner. The position is turned into widget
        // coordinates because NodeIDAt maps widget coordinates back into the viewport.
        if (vcl::ControlOfWidget(this) == Owner) {
            QPoint p = viewport()->mapTo(this, e->position().toPoint());
            vcl::Guarded([this, p] { Owner->DragOverAt(p.x(), p.y()); });
        }
        QTreeWidget::dragMoveEvent(e);
    }
    // The tree's own arrows stand in each node's icon: the style's branch indicators beside them
    // would give every nested node with children a second arrow.
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override {
        // When arrows are off, the style's branch indicators are drawn as usual.
        if (Owner && Owner->ArrowsShown()) return;
        QTreeWidget::drawBranches(painter, rect, index);
    }
    Te3CustomTreeView* Owner;
};

// Raises an event only when a handler is assigned to the slot; the handler is copied out of the
// slot and the copy is called.
template <class F>
void RaiseTyped(Te3CustomTreeView& t, const char* slot, const std::function<void(const F&)>& call) {
    if (auto h = t.EventHandler<F>(slot)) {
        F fn = *h;
        call(fn);
    }
}

}  // namespace

// ---- class information -------------------------------------------------------------------------

TClassInfo& Te3CustomTreeView::StaticClass() {
    // Registered without a factory or properties; custom tree views publish through Te3TreeView's
    // info (see PublishedClass).
    static TClassInfo info("Te3CustomTreeView", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3TreeView::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3TreeView", &Te3CustomTreeView::StaticClass(),
                     [](TComponent* o) { return new Te3TreeView(o); });
        using T = Te3TreeView;
        // Each standard entry carries its kind, value names for enums and sets, and a default,
        // e.g. Indent 19 and ShowButtons 1.
        vcl::TPropBuilder<T>(c).Bool("RightClickSelect", &T::RightClickSelect,
                                     &T::SetRightClickSelect);
        PublishStandard(
            c,
            "AutoExpand ChangeDelay HideSelection HotTrack Images Indent MultiSelect "
            "MultiSelectStyle ReadOnly RowSelect ShowButtons ShowLines ShowRoot "
            "SortType StateImages",
            {{"AutoExpand", vcl::TPropKind::Boolean, {}, 0},
             {"ChangeDelay", vcl::TPropKind::Integer, {}, 0},
             {"HideSelection", vcl::TPropKind::Boolean, {}, 1},
             {"HotTrack", vcl::TPropKind::Boolean, {}, 0},
             {"Indent", vcl::TPropKind::Integer, {}, 19},
             {"MultiSelect", vcl::TPropKind::Boolean, {}, 0},
             {"MultiSelectStyle",
              vcl::TPropKind::Set,
              {"msControlSelect", "msShiftSelect", "msVisibleOnly", "msSiblingOnly"},
              1},
             {"ReadOnly", vcl::TPropKind::Boolean, {}, 0},
             {"RowSelect", vcl::TPropKind::Boolean, {}, 0},
             {"ShowButtons", vcl::TPropKind::Boolean, {}, 1},
             {"ShowLines", vcl::TPropKind::Boolean, {}, 1},
             {"ShowRoot", vcl::TPropKind::Boolean, {}, 1},
             {"SortType", vcl::TPropKind::Enum, {"stNone", "stData", "stText", "stBoth"}, 0},
             {"StateImages", vcl::TPropKind::Object, {}, 0}});
        return c;
    }();
    return info;
}

TClassInfo& Te3_TreeView::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_TreeView", &Te3TreeView::StaticClass(),
                     [](TComponent* o) { return new Te3_TreeView(o); });
        using T = Te3_TreeView;
        vcl::TPropBuilder<T> b(c);
        // Registers a write-only text property whose setter forwards the value to the given
        // Te3CustomTreeView member.
        auto text = [&b](const char* name, void (Te3CustomTreeView::*fn)(const std::string&)) {
            b.Str(name, nullptr, [fn](T& x, const std::string& v) { (x.*fn)(v); });
        };
        text("_AddChild", &Te3CustomTreeView::AddChild);
        text("_SetNodeText", &Te3CustomTreeView::SetNodeText);
        text("_SelNodeText", &Te3CustomTreeView::SetSelNodeText);
        text("_Image", &Te3CustomTreeView::SetImage);
        text("_SelectNode", &Te3CustomTreeView::SelectNode);
        text("_Delete", &Te3CustomTreeView::DeleteNode);
        text("_EditText", &Te3CustomTreeView::EditText);
        text("_ShowImages", &Te3CustomTreeView::ShowImages);
        text("_ImageWidth", &Te3CustomTreeView::SetImageWidth);
        text("_ImageHeight", &Te3CustomTreeView::SetImageHeight);
        text("_SortFolders", &Te3CustomTreeView::SortFolders);
        text("_BoldRoots", &Te3CustomTreeView::SetBoldRoots);
        text("_GrayNodes", &Te3CustomTreeView::SetGrayNodes);
        text("_CanCollapse", &Te3CustomTreeView::SetCanCollapse);
        text("_PreventEmpty", &Te3CustomTreeView::SetPreventEmpty);
        text("_MaxTextLen", &Te3CustomTreeView::SetMaxTextLen);
        // The only readable pseudo-property: DragOverAt updates it while a drag moves over the
        // tree.
        b.Str("_DragNodeID", &T::DragNodeIDText, &T::SetDragNodeID)
            // Every pseudo-property of the tree is text; these ignore their value.
            .Str("_Clear", nullptr, [](T& x, const std::string&) { x.Clear(); })
            .Str("_FullExpand", nullptr, [](T& x, const std::string&) { x.FullExpand(); })
            .Str("_FullCollapse", nullptr, [](T& x, const std::string&) { x.FullCollapse(); })
            .Str("_SetFocus", nullptr, [](T& x, const std::string&) { x.SetFocus(); })
            .Bool("IsIconClick", &T::IsIconClick, nullptr)
            // The nodes as text: one a line in index order, indented by a tab per level.
            .Str(
                "Items",
                [](T& x) {
                    std::string r;
                    // AllNodes yields parents before their children, so a root "A" with child "B"
                    // gives "A\r\n\tB\r\n".
                    for (TTreeNode* n : x.AllNodes())
                        r += std::string(static_cast<size_t>(n->Level()), '\t') + n->Text + "\r\n";
                    return r;
                },
                nullptr);
        // Second names share one handler slot with the first.
        auto shared = [&b](const char* name, const char* slot, const char* type) {
            // The slot and type names are copied into strings that the getter and setter lambdas
            // capture by value.
            std::string s = slot, t = type;
            b.Event(
                name, type, [s](T& x) { return x.GetEvent(s); },
                [s, t](T& x, const vcl::TMethod& m) { x.SetEvent(s, t, m); });
        };
        // OnChange and OnChangeNode read and write the same ONCHANGENODE slot, so assigning either
        // one replaces the other.
        shared("OnChange", "ONCHANGENODE", "TNodeEvent");
        shared("OnChangeNode", "ONCHANGENODE", "TNodeEvent");
        shared("OnChanging", "ONCHANGINGNODE", "TNodeAllowEvent");
        shared("OnChangingNode", "ONCHANGINGNODE", "TNodeAllowEvent");
        shared("OnEdited", "ONEDITEDNODE", "TNodeEditedEvent");
        shared("OnEditedNode", "ONEDITEDNODE", "TNodeEditedEvent");
        shared("OnEditing", "ONEDITINGNODE", "TNodeEvent");
        shared("OnEditingNode", "ONEDITINGNODE", "TNodeEvent");
        b.Ev("OnCollapsed", "TNodeEvent")
            .Ev("OnExpanded", "TNodeEvent")
            .Ev("OnCancelEdit", "TNodeEvent")
            .Ev("OnCollapsing", "TNodeAllowEvent")
            .Ev("OnExpanding", "TNodeAllowEvent");
        PublishEvents(b, {"OnAddition",
                          "OnAdvancedCustomDraw",
                          "OnAdvancedCustomDrawItem",
                          "OnClick",
                          "OnCompare",
                          "OnContextPopup",
                          "OnCreateNodeClass",
                          "OnCustomDraw",
                          "OnCustomDrawItem",
                          "OnDblClick",
                          "OnDeletion",
                          "OnDragDrop",
                          "OnDragOver",
                          "OnEndDock",
                          "OnEndDrag",
                          "OnEnter",
                          "OnExit",
                          "OnGetImageIndex",
                          "OnGetSelectedIndex",
                          "OnKeyDown",
                          "OnKeyPress",
                          "OnKeyUp",
                          "OnMouseDown",
                          "OnMouseMove",
                          "OnMouseUp",
                          "OnStartDock",
                          "OnStartDrag"});
        // BorderStyle defaults to entry 1 of BorderStyleNames and ToolTips to true.
        PublishStandard(c,
                        "BevelEdges BevelInner BevelOuter BevelKind BevelWidth BiDiMode "
                        "BorderStyle BorderWidth Ctl3D Constraints DragKind DragCursor DragMode "
                        "ImeMode Parent ParentBiDiMode ParentColor ParentCtl3D ParentFont "
                        "ParentShowHint ToolTips",
                        {{"BorderStyle", vcl::TPropKind::Enum, BorderStyleNames(), 1},
                         {"ToolTips", vcl::TPropKind::Boolean, {}, 1}});
        return c;
    }();
    return info;
}

// ---- construction ------------------------------------------------------------------------------

Te3CustomTreeView::Te3CustomTreeView(TComponent* owner) : vcl::TWinControl(owner) {
    // Default size is 121 by 97, with the window color as background.
    FWidth = 121;
    FHeight = 97;
    SetTabStop(true);
    vcl::TControl::SetColor(vcl::clWindow);
}

Te3CustomTreeView::~Te3CustomTreeView() {
    BeginDestroy();
}

// A custom tree view reports Te3TreeView's class info as the one it publishes.
const TClassInfo& Te3CustomTreeView::PublishedClass() const {
    return Te3TreeView::StaticClass();
}

QWidget* Te3CustomTreeView::CreatePeer(QWidget* parentWidget) {
    auto* t = new TTreePeer(parentWidget, this);
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setItemDelegate(new TTreeDelegate(t, this));
    // Editing never starts from clicks or keys; only EditText opens the editor, through editItem.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Presses on the rows: the arrows, icon clicks, right-click selection and the mouse events.
    new TViewportInput(t, this);
    // Rows are handled by TViewportInput. The guard drops signals from a widget now owned by
    // another control and those caused by RebuildNow clearing and refilling the items.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                     [this, t](QTreeWidgetItem* cur, QTreeWidgetItem*) {
                         if (vcl::ControlOfWidget(t) != this || FRebuilding) return;
                         // Set for the handler's duration so any RebuildNow reached from Select
                         // defers instead of clearing the widget inside its own signal.
                         TFlagScope inSignal(FInPeerSignal);
                         vcl::Guarded([this, cur] { Select(NodeOf(cur)); });
                     });
    QObject::connect(t, &QTreeWidget::itemExpanded, t, [this, t](QTreeWidgetItem* i) {
        if (vcl::ControlOfWidget(t) != this || FRebuilding) return;
        TFlagScope inSignal(FInPeerSignal);
        vcl::Guarded([this, i] {
            // The Expanded check skips nodes the model already shows open. If ONEXPANDING refuses,
            // Expand's Rebuild puts the widget item back to collapsed.
            if (TTreeNode* n = NodeOf(i); n && !n->Expanded) Expand(n);
        });
    });
    QObject::connect(t, &QTreeWidget::itemCollapsed, t, [this, t](QTreeWidgetItem* i) {
        if (vcl::ControlOfWidget(t) != this || FRebuilding) return;
        TFlagScope inSignal(FInPeerSignal);
        vcl::Guarded([this, i] {
            TTreeNode* n = NodeOf(i);
            // Collapse reports false when refused or when collapsing is off without rebuilding
            // itself, so the rebuild here reopens the widget item.
            if (n && n->Expanded && !Collapse(n)) Rebuild();
        });
    });
    QObject::connect(t->itemDelegate(), &QAbstractItemDelegate::closeEditor, t,
                     [this, t](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                         if (vcl::ControlOfWidget(t) != this) return;
                         // RevertModelCache is the cancel path (e.g. Escape). A commit goes
                         // through the delegate's setModelData to EndEdit instead, so only cancels
                         // are handled here, on the next turn.
                         if (hint == QAbstractItemDelegate::RevertModelCache)
                             QTimer::singleShot(0, t,
                                                [this] { vcl::Guarded([this] { CancelEdit(); }); });
                     });
    return t;
}

// After the peer is (re)made, the items are built at once instead of waiting for the deferred
// rebuild.
void Te3CustomTreeView::UpdatePeer() {
    TWinControl::UpdatePeer();
    RebuildNow();
}

// ---- nodes -------------------------------------------------------------------------------------

std::vector<TTreeNode*> Te3CustomTreeView::AllNodes() const {
    // Depth-first and in stored order: each node comes before its children. FindNode, NodeOf,
    // Items and the full expand/collapse all walk this list, so each call costs a pass over every
    // node.
    std::vector<TTreeNode*> out;
    std::function<void(const std::vector<std::unique_ptr<TTreeNode>>&)> walk =
        [&](const std::vector<std::unique_ptr<TTreeNode>>& level) {
            for (const auto& n : level) {
                out.push_back(n.get());
                walk(n->Children);
            }
        };
    walk(FRoots);
    return out;
}

// Returns the first node in that order with the ID; AddChild does not check for duplicates, so
// later nodes with the same ID are not found. If no node matches, it returns null.
TTreeNode* Te3CustomTreeView::FindNode(int id) const {
    for (TTreeNode* n : AllNodes())
        if (n->ID == id) return n;
    return nullptr;
}

void Te3CustomTreeView::UpdateArrow(TTreeNode* n) {
    if (!n || !FArrowsShown) return;
    // 1 means expanded with children, 2 collapsed with children, 3 leaf; ComposedIcon draws the
    // down or right arrow only for 1 and 2. With arrows off, StateIndex is left as it is.
    n->StateIndex = n->HasChildren() ? (n->Expanded ? 1 : 2) : 3;
}

// Images are cached by name, with FImageNames and FImages kept index for index: the first new name
// gets 0, the next 1. A blank name, or a missing or empty bitmap, gives -1 and is not cached, so
// it is looked up again next time.
int Te3CustomTreeView::ImageIndexOf(const std::string& name) {
    for (size_t i = 0; i < FImageNames.size(); ++i)
        if (FImageNames[i] == name) return static_cast<int>(i);
    if (u3::Trim(name).empty()) return -1;
    vcl::TBitmap* bmp = LookupClientImage(name);
    if (!bmp || bmp->Empty()) return -1;
    // Cut or padded to the image size, not scaled; white is transparent.
    QPixmap p(FImageWidth, FImageHeight);
    p.fill(Qt::white);
    {
        QPainter painter(&p);
        painter.drawPixmap(0, 0, bmp->Pixmap);
    }
    // Every white pixel becomes transparent, including the padding added when the bitmap is
    // smaller than the image size.
    p.setMask(p.createMaskFromColor(Qt::white));
    FImageNames.push_back(name);
    FImages.push_back(p);
    return static_cast<int>(FImages.size()) - 1;
}

// Any index outside the cache, -1 included, gives a shared null pixmap, which ComposedIcon skips.
const QPixmap& Te3CustomTreeView::NodeImage(int index) const {
    static const QPixmap none;
    return index >= 0 && index < static_cast<int>(FImages.size())
               ? FImages[static_cast<size_t>(index)]
               : none;
}

void Te3CustomTreeView::AddChild(const std::string& value) {
    // Arguments are parent ID, new ID, text and image name. Malformed IDs throw through StrictInt
    // before anything is added.
    const int parentID = StrictInt(PseudoArg(value, 0));
    const int id = StrictInt(PseudoArg(value, 1));
    auto node = std::make_unique<TTreeNode>();
    node->ID = id;
    node->Text = PseudoArg(value, 2);
    node->ImageIndex = node->SelectedIndex = ImageIndexOf(PseudoArg(value, 3));
    // A parent ID that matches no node (such as -1) makes the new node a root. It is appended at
    // the end of its level and not sorted in.
    TTreeNode* parent = FindNode(parentID);
    TTreeNode* raw = node.get();
    node->Parent = parent;
    (parent ? parent->Children : FRoots).push_back(std::move(node));
    UpdateArrow(raw);
    // The parent's arrow is recomputed because it may have just gained its first child.
    UpdateArrow(parent);
    Rebuild();
}

void Te3CustomTreeView::SetNodeText(const std::string& value) {
    // Unreadable IDs become -1, so the call is quietly ignored unless some node has ID -1.
    if (TTreeNode* n = FindNode(ReadInt32Def(PseudoArg(value, 0), -1))) {
        n->Text = PseudoArg(value, 1);
        Rebuild();
    }
}

// Does nothing when no node is selected.
void Te3CustomTreeView::SetSelNodeText(const std::string& value) {
    if (FSelected) {
        FSelected->Text = PseudoArg(value, 0);
        Rebuild();
    }
}

void Te3CustomTreeView::SetImage(const std::string& value) {
    if (TTreeNode* n = FindNode(ReadInt32Def(PseudoArg(value, 0), -1))) {
        // Normal and selected images are set to the same index.
        n->ImageIndex = n->SelectedIndex = ImageIndexOf(PseudoArg(value, 1));
        Rebuild();
    }
}

namespace {
// The node of an argument: the selected one when empty, else the one with that ID.
TTreeNode* ByArgument(const Te3CustomTreeView& t, const std::string& arg) {
    if (arg.empty()) return t.Selected();
    // Non-numeric text throws; an unknown ID gives null, which callers treat as nothing to do.
    return t.FindNode(StrictInt(arg));
}
}  // namespace

void Te3CustomTreeView::RaiseChange(TTreeNode* n) {
    // No change is raised while Clear runs or for a null node; the handler receives the ID, not
    // the node.
    if (FClearing || !n) return;
    const int id = n->ID;
    RaiseTyped<TNodeEvent>(*this, "ONCHANGENODE", [this, id](const TNodeEvent& f) { f(this, id); });
}

// Selecting the node already selected does nothing. Only a non-null target outside Clear asks
// ONCHANGINGNODE; a refusal rebuilds so the widget's current item returns to FSelected. Moving the
// selection to null cannot be refused.
void Te3CustomTreeView::Select(TTreeNode* node) {
    if (node == FSelected) return;
    if (node && !FClearing) {
        bool allow = true;
        const int id = node->ID;
        RaiseTyped<TNodeAllowEvent>(
            *this, "ONCHANGINGNODE",
            [this, id, &allow](const TNodeAllowEvent& f) { f(this, id, allow); });
        if (!allow) {
            Rebuild();
            return;
        }
    }
    FSelected = node;
    Rebuild();
    RaiseChange(node);
}

void Te3CustomTreeView::SelectNode(const std::string& value) {
    TTreeNode* n = ByArgument(*this, PseudoArg(value, 0));
    if (!n) return;
    // Unlike Select, asking for the node already selected still raises the change event.
    if (n == FSelected)
        RaiseChange(n);
    else
        Select(n);
}

// The subtree is collected before erasing, because erasing the owning pointer frees every
// descendant. That leaves FSelected or FEditing pointing into it unless they are cleared first. No
// event is raised, and the parent's arrow is recomputed since it may have lost its last child.
void Te3CustomTreeView::DeleteNodeObject(TTreeNode* n) {
    std::vector<TTreeNode*> gone;
    std::function<void(TTreeNode*)> collect = [&](TTreeNode* x) {
        gone.push_back(x);
        for (auto& c : x->Children) collect(c.get());
    };
    collect(n);
    if (std::find(gone.begin(), gone.end(), FSelected) != gone.end()) FSelected = nullptr;
    if (std::find(gone.begin(), gone.end(), FEditing) != gone.end()) FEditing = nullptr;
    TTreeNode* parent = n->Parent;
    auto& level = parent ? parent->Children : FRoots;
    level.erase(std::remove_if(level.begin(), level.end(),
                               [n](const std::unique_ptr<TTreeNode>& p) { return p.get() == n; }),
                level.end());
    UpdateArrow(parent);
}

void Te3CustomTreeView::DeleteNode(const std::string& value) {
    // An empty argument deletes the selected node and its subtree.
    TTreeNode* n = ByArgument(*this, PseudoArg(value, 0));
    if (!n) return;
    DeleteNodeObject(n);
    Rebuild();
}

void Te3CustomTreeView::EditText(const std::string& value) {
    // Only one edit at a time. The node is selected first, and the edit stops if the change was
    // refused.
    if (FEditing) return;
    TTreeNode* n = ByArgument(*this, PseudoArg(value, 0));
    if (!n) return;
    Select(n);
    if (FSelected != n) return;
    FEditing = n;
    const int id = n->ID;
    RaiseTyped<TNodeEvent>(*this, "ONEDITINGNODE",
                           [this, id](const TNodeEvent& f) { f(this, id); });
    if (auto* t = dynamic_cast<QTreeWidget*>(PeerIfAny())) {
        // Builds the items at once so ItemOf finds an item for the node; a rebuild left pending
        // would clear the editor right after it opened.
        RebuildNow();
        if (QTreeWidgetItem* item = ItemOf(n)) t->editItem(item);
    }
}

// FEditing is cleared before anything else, so a second commit or cancel for the same edit is
// ignored.
void Te3CustomTreeView::EndEdit(const std::string& text) {
    TTreeNode* n = FEditing;
    if (!n) return;
    FEditing = nullptr;
    QString q = QString::fromStdString(text);
    // The cut counts QString code units, the same unit as the line editor's setMaxLength. With
    // PreventEmpty on, surrounding spaces are trimmed.
    if (FMaxTextLen > 0 && q.size() > FMaxTextLen) q.truncate(FMaxTextLen);
    std::string t = q.toStdString();
    if (FPreventEmpty) t = u3::TrimSpaces(t);
    n->Text = t;
    const int id = n->ID;
    RaiseTyped<TNodeEditedEvent>(*this, "ONEDITEDNODE",
                                 [this, id, &t](const TNodeEditedEvent& f) { f(this, id, t); });
    // Text is written again after the handler only if the node with that ID is still the same
    // object.
    if (TTreeNode* still = FindNode(id); still == n) n->Text = t;
    Rebuild();
}

// The node keeps its old text; only ONCANCELEDIT is raised, with its ID.
void Te3CustomTreeView::CancelEdit() {
    TTreeNode* n = FEditing;
    if (!n) return;
    FEditing = nullptr;
    const int id = n->ID;
    RaiseTyped<TNodeEvent>(*this, "ONCANCELEDIT", [this, id](const TNodeEvent& f) { f(this, id); });
    Rebuild();
}

void Te3CustomTreeView::Clear() {
    // FClearing stays set until the call returns, so no change event is raised while nodes are
    // dropped.
    TFlagScope clearing(FClearing);
    FRoots.clear();
    FSelected = nullptr;
    FEditing = nullptr;
    Rebuild();
}

// ONEXPANDING can refuse; the rebuild then undoes an expansion the widget already shows.
// ONEXPANDED comes after the model is updated and the rebuild is scheduled.
void Te3CustomTreeView::Expand(TTreeNode* node) {
    if (!node || node->Expanded) return;
    bool allow = true;
    const int id = node->ID;
    RaiseTyped<TNodeAllowEvent>(
        *this, "ONEXPANDING", [this, id, &allow](const TNodeAllowEvent& f) { f(this, id, allow); });
    if (!allow) {
        Rebuild();
        return;
    }
    node->Expanded = true;
    UpdateArrow(node);
    Rebuild();
    RaiseTyped<TNodeEvent>(*this, "ONEXPANDED", [this, id](const TNodeEvent& f) { f(this, id); });
}

bool Te3CustomTreeView::Collapse(TTreeNode* node) {
    // Returns true when there is nothing to collapse, and false when ONCOLLAPSING refuses or
    // CanCollapse is off. ONCOLLAPSING is asked even when collapsing is off.
    if (!node || !node->Expanded) return true;
    bool allow = true;
    const int id = node->ID;
    RaiseTyped<TNodeAllowEvent>(
        *this, "ONCOLLAPSING",
        [this, id, &allow](const TNodeAllowEvent& f) { f(this, id, allow); });
    if (!allow || !FCanCollapse) return false;
    node->Expanded = false;
    UpdateArrow(node);
    Rebuild();
    RaiseTyped<TNodeEvent>(*this, "ONCOLLAPSED", [this, id](const TNodeEvent& f) { f(this, id); });
    return true;
}

void Te3CustomTreeView::FullExpand() {
    // The node list is taken once before expanding, so nested folders inside collapsed ones open
    // too; each Expand still asks its handler.
    for (TTreeNode* n : AllNodes())
        if (n->HasChildren()) Expand(n);
}

void Te3CustomTreeView::FullCollapse() {
    for (TTreeNode* n : AllNodes())
        if (n->HasChildren()) Collapse(n);
}

void Te3CustomTreeView::ShowImages(const std::string& value) {
    // Any non-empty argument counts as on, so "0" turns arrows on. The arrow pixmaps are loaded
    // the first time arrows are enabled.
    FArrowsShown = !PseudoArg(value, 0).empty();
    FNodeImagesShown = !PseudoArg(value, 1).empty();
    if (FArrowsShown && FArrowDown.isNull()) {
        FArrowDown = LoadArrow(true);
        FArrowRight = LoadArrow(false);
    }
    Rebuild();
}

void Te3CustomTreeView::SetImageWidth(const std::string& value) {
    // Unreadable text keeps the current width and the minimum is 1. The image cache is emptied so
    // later lookups draw images at the new size.
    FImageWidth = std::max(1, ReadInt32Def(PseudoArg(value, 0), FImageWidth));
    FImages.clear();
    FImageNames.clear();
    Rebuild();
}

void Te3CustomTreeView::SetImageHeight(const std::string& value) {
    FImageHeight = std::max(1, ReadInt32Def(PseudoArg(value, 0), FImageHeight));
    FImages.clear();
    FImageNames.clear();
    Rebuild();
}

// Compares text in a locale-aware way. With a sort order, each node ranks by the position of its
// ID there; unlisted nodes take the position of "-1", or -1 if that is missing too. For
// {"5","-1","2"}, node 5 comes first, then the others by text, then node 2.
int Te3CustomTreeView::CompareNodes(const TTreeNode* a, const TTreeNode* b) const {
    int r = QString::localeAwareCompare(QString::fromStdString(a->Text),
                                        QString::fromStdString(b->Text));
    if (FSortOrder.empty()) return r;
    auto rank = [this](const TTreeNode* n) {
        auto pos = [this](const std::string& s) {
            auto it = std::find(FSortOrder.begin(), FSortOrder.end(), s);
            return it == FSortOrder.end() ? -1 : static_cast<int>(it - FSortOrder.begin());
        };
        int p = pos(std::to_string(n->ID));
        return p >= 0 ? p : pos("-1");
    };
    int ra = rank(a), rb = rank(b);
    return ra != rb ? ra - rb : r;
}

void Te3CustomTreeView::SortLevel(std::vector<std::unique_ptr<TTreeNode>>& level) {
    // Stable, so nodes of equal rank and text keep their order; each level is sorted on its own,
    // down the whole tree.
    std::stable_sort(
        level.begin(), level.end(),
        [this](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
            return CompareNodes(a.get(), b.get()) < 0;
        });
    for (auto& n : level) SortLevel(n->Children);
}

void Te3CustomTreeView::SortFolders(const std::string& value) {
    // Sorts once, now. Nodes added later are appended unsorted until SortFolders is called again.
    FSortOrder = SplitList(value);
    SortLevel(FRoots);
    Rebuild();
}

void Te3CustomTreeView::SetBoldRoots(const std::string& value) {
    int v = ReadInt32Def(value, 0);
    // 1 makes roots bold, 2 makes roots and their children bold and gray; anything else,
    // unreadable text included, becomes 0.
    FBoldMode = v >= 0 && v <= 2 ? v : 0;
    Rebuild();
}

void Te3CustomTreeView::SetGrayNodes(const std::string& value) {
    FGrayNodes = SplitList(value);
    Rebuild();
}

void Te3CustomTreeView::SetMaxTextLen(const std::string& value) {
    // Negative or unreadable values become 0, meaning no limit. It applies to editors created from
    // then on.
    FMaxTextLen = std::max(0, ReadInt32Def(value, 0));
}

void Te3CustomTreeView::SetDragNodeID(const std::string& value) {
    // Unreadable text sets -1, the same value NodeIDAt reports for no node.
    FDragNodeID = ReadInt32Def(value, -1);
}

bool Te3CustomTreeView::NodeBold(const TTreeNode* n) const {
    if (FBoldMode == 1) return n->Level() == 0;
    if (FBoldMode == 2) return n->Level() <= 1;
    return false;
}

// The selected node is never gray. In bold mode 2, levels 0 and 1 are gray and the gray list is
// ignored; otherwise IDs are matched as decimal text, so "12" matches node 12.
bool Te3CustomTreeView::NodeGray(const TTreeNode* n) const {
    if (n == FSelected) return false;
    if (FBoldMode == 2) return n->Level() <= 1;
    return std::find(FGrayNodes.begin(), FGrayNodes.end(), std::to_string(n->ID)) !=
           FGrayNodes.end();
}

// ---- the window ---------------------------------------------------------------------------------

QPixmap Te3CustomTreeView::ComposedIcon(const TTreeNode* n) const {
    const bool arrow = FArrowsShown;
    const bool image = FNodeImagesShown;
    if (!arrow && !image) return QPixmap();
    // A 16-pixel arrow slot comes first, then the image, each centered vertically. With arrows and
    // a 24 by 20 image, the icon is 40 by 20, with the arrow at y 2. A leaf leaves its arrow slot
    // blank so texts line up.
    int w = (arrow ? 16 : 0) + (image ? FImageWidth : 0);
    int h = std::max(arrow ? 16 : 0, image ? FImageHeight : 0);
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    if (arrow && (n->StateIndex == 1 || n->StateIndex == 2))
        painter.drawPixmap(0, (h - 16) / 2, n->StateIndex == 1 ? FArrowDown : FArrowRight);
    if (image) {
        int idx = n == FSelected ? n->SelectedIndex : n->ImageIndex;
        const QPixmap& img = NodeImage(idx);
        if (!img.isNull()) painter.drawPixmap(arrow ? 16 : 0, (h - FImageHeight) / 2, img);
    }
    return p;
}

QTreeWidgetItem* Te3CustomTreeView::ItemOf(const TTreeNode* n) const {
    // Linear scan over every item, comparing stored addresses.
    auto* t = dynamic_cast<QTreeWidget*>(PeerIfAny());
    if (!t || !n) return nullptr;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if ((*it)->data(0, kNodeIDRole).value<quintptr>() == reinterpret_cast<quintptr>(n))
            return *it;
    return nullptr;
}

TTreeNode* Te3CustomTreeView::NodeOf(QTreeWidgetItem* item) const {
    // The stored address is only trusted if it still belongs to a live node, so an item left over
    // for a deleted node gives null.
    if (!item) return nullptr;
    auto p = reinterpret_cast<TTreeNode*>(item->data(0, kNodeIDRole).value<quintptr>());
    for (TTreeNode* n : AllNodes())
        if (n == p) return n;
    return nullptr;
}

void Te3CustomTreeView::Rebuild() {
    // Changes come in runs (a folder tree is filled node by node): the window's items are
    // rebuilt once, when the run is over.
    QWidget* w = PeerIfAny();
    // Without a peer nothing is scheduled; UpdatePeer builds from the model when the peer appears.
    // The peer is the timer's context, so a destroyed peer drops the call.
    if (!w || FRebuildPending) return;
    FRebuildPending = true;
    QTimer::singleShot(0, w, [this] {
        FRebuildPending = false;
        vcl::Guarded([this] { RebuildNow(); });
    });
}

void Te3CustomTreeView::RebuildNow() {
    auto* t = dynamic_cast<QTreeWidget*>(PeerIfAny());
    if (!t) return;
    // Clearing the widget inside one of its own signals is avoided by deferring to the next turn.
    if (FInPeerSignal) {
        Rebuild();
        return;
    }
    // Keeps the signal handlers from treating the clear, the new current item and item expansion
    // as user actions.
    TFlagScope rebuilding(FRebuilding);
    // The platform's root decoration is hidden whenever custom icons are drawn, since the arrows
    // then stand in for it.
    t->setRootIsDecorated(!(FArrowsShown || FNodeImagesShown));
    t->clear();
    int iconW = (FArrowsShown ? 16 : 0) + (FNodeImagesShown ? FImageWidth : 0);
    int iconH = std::max(FArrowsShown ? 16 : 0, FNodeImagesShown ? FImageHeight : 0);
    if (iconW > 0) t->setIconSize(QSize(iconW, iconH));
    QTreeWidgetItem* current = nullptr;
    std::function<void(QTreeWidgetItem*, const std::vector<std::unique_ptr<TTreeNode>>&)> add =
        [&](QTreeWidgetItem* parent, const std::vector<std::unique_ptr<TTreeNode>>& level) {
            for (const auto& n : level) {
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
                item->setText(0, QString::fromStdString(n->Text));
                item->setData(0, kNodeIDRole,
                              QVariant::fromValue(reinterpret_cast<quintptr>(n.get())));
                item->setFlags(item->flags() | Qt::ItemIsEditable);
                QPixmap icon = ComposedIcon(n.get());
                if (!icon.isNull()) item->setIcon(0, QIcon(icon));
                // Each item gets the control's font, bold per NodeBold.
                QFont f = Font()->ToQFont();
                f.setBold(NodeBold(n.get()));
                item->setFont(0, f);
                // Gray is 128,128,128. Black is set only when bold mode or a gray list is in use;
                // otherwise the style's color stays.
                if (NodeGray(n.get()))
                    item->setForeground(0, QColor(128, 128, 128));
                else if (FBoldMode != 0 || !FGrayNodes.empty())
                    item->setForeground(0, QColor(0, 0, 0));
                if (n.get() == FSelected) current = item;
                add(item, n->Children);
                // Expanded state is set after the children exist under the item.
                item->setExpanded(n->Expanded);
            }
        };
    add(nullptr, FRoots);
    if (current) t->setCurrentItem(current);
}

// x and y are peer-widget coordinates, mapped into the viewport. It returns -1 without a peer or
// over empty space.
int Te3CustomTreeView::NodeIDAt(int x, int y) const {
    auto* t = dynamic_cast<QTreeWidget*>(PeerIfAny());
    if (!t) return -1;
    QPoint vp = t->viewport()->mapFrom(t, QPoint(x, y));
    TTreeNode* n = const_cast<Te3CustomTreeView*>(this)->NodeOf(t->itemAt(vp));
    return n ? n->ID : -1;
}

// Records the hovered node's ID so _DragNodeID reads it during the drag.
void Te3CustomTreeView::DragOverAt(int x, int y) {
    FDragNodeID = NodeIDAt(x, y);
}

bool Te3CustomTreeView::PeerEvent(QEvent* e) {
    // Hit tests run before the base handling, so handlers see IsIconClick for this press.
    if (e->type() == QEvent::MouseButtonPress) {
        auto* t = dynamic_cast<QTreeWidget*>(PeerIfAny());
        auto* me = static_cast<QMouseEvent*>(e);
        FIsIconClick = false;
        if (t) {
            QPoint vp = t->viewport()->mapFrom(t, me->position().toPoint());
            QTreeWidgetItem* item = t->itemAt(vp);
            if (item) {
                QRect r = t->visualItemRect(item);
                // Icons start 2 pixels into the row. With arrows and a 16-wide image on a row
                // starting at 20, the arrow spans 22 to 37 and the image 38 to 53.
                int iconLeft = r.left() + 2;
                int arrowW = FArrowsShown ? 16 : 0;
                int imgW = FNodeImagesShown ? FImageWidth : 0;
                FIsIconClick =
                    imgW > 0 && vp.x() >= iconLeft + arrowW && vp.x() < iconLeft + arrowW + imgW;
                TTreeNode* n = NodeOf(item);
                // The arrow stands in for the platform's expand button.
                if (n && FArrowsShown && n->HasChildren() && vp.x() >= iconLeft &&
                    vp.x() < iconLeft + arrowW && me->button() == Qt::LeftButton) {
                    // A left press on the arrow of a node with children toggles it through
                    // Collapse or Expand, so the handlers can refuse.
                    n->Expanded ? (void)Collapse(n) : Expand(n);
                }
                if (n && me->button() == Qt::RightButton && FRightClickSelect) Select(n);
            }
        }
    }
    // The base control's handling runs after the tree's own, and a release also repaints the
    // control.
    bool r = TWinControl::PeerEvent(e);
    if (e->type() == QEvent::MouseButtonRelease) Repaint();
    return r;
}

}  // namespace e3
