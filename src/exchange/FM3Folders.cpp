// The folder tree mirror, the database folder tree and the folder chooser.
#include "FM3Folders.h"

#include <cstdio>
#include <set>

#include "LibOptions.h"
#include "d3Database.h"

namespace tool {

// ---------------------------------------------------------------- nodes

Te3_TreeNodeServer* Te3_TreeNodeServer::Child(int index) const {
    return index >= 0 && index < ChildCount() ? Children[static_cast<size_t>(index)].get()
                                              : nullptr;
}

// Climbs the Parent links to the root and returns it as a tree view, or null when that root is not
// a tree view, as for a node that was never added through a tree.
Te3_TreeViewServer* Te3_TreeNodeServer::Tree() {
    Te3_TreeNodeServer* n = this;
    while (n->Parent) n = n->Parent;
    return dynamic_cast<Te3_TreeViewServer*>(n);
}

// Adds the child to the server mirror before sending it to the client, so the client's parent ID
// and the new node ID match the mirror; an ID of kAutoID draws the next number from the tree's
// NextID counter, while any other ID, such as a folder UID, is used as given.
Te3_TreeNodeServer* Te3_TreeNodeServer::AddChild(const std::string& text,
                                                 const std::string& imageName, int id) {
    Te3_TreeViewServer* tree = Tree();
    if (!tree) throw std::logic_error("A tree node outside a tree");
    const int nodeID = id == kAutoID ? tree->NextID++ : id;
    Children.push_back(std::make_unique<Te3_TreeNodeServer>(text, this, nodeID));
    try {
        g3::TServerUser& s = tree->Session;
        s.SetOutput(
            tree->TreeName + "._AddChild",
            std::to_string(ID) + "<|>" + std::to_string(nodeID) + "<|>" + text + "<|>" + imageName);
        // Only the root's first child is selected on the client; in LoadFolders that is the
        // default folder 50003, added before any database row.
        if (this == tree && ChildCount() == 1)
            s.SetOutput(tree->TreeName + "._SelectNode", std::to_string(nodeID));
    } catch (...) {
        // A failed output removes the child again, so the mirror never holds a node the client was
        // not told about.
        Children.pop_back();
        throw;
    }
    return Children.back().get();
}

// ---------------------------------------------------------------- tree

Te3_TreeViewServer::Te3_TreeViewServer(g3::TServerUser& session, const std::string& treeName)
    : Te3_TreeNodeServer("ROOT", nullptr, 0), TreeName(treeName), Session(session) {}

// An empty tree name means there is no client control, so nothing is sent, registered or loaded;
// images are shown and events bound before Load fills the tree.
void Te3_TreeViewServer::Start() {
    if (TreeName.empty()) return;
    Session.SetOutput(TreeName + "._ShowImages", "1<|>1");
    RegisterEvents();
    Load();
}

// Depth-first search that includes the root (ID 0); children are pushed in reverse so the first
// child is popped first, and the first node found with the ID is returned.
Te3_TreeNodeServer* Te3_TreeViewServer::FindNode(int id) {
    // Iterative, so that no depth of tree can exhaust the stack.
    std::vector<Te3_TreeNodeServer*> stack{this};
    while (!stack.empty()) {
        Te3_TreeNodeServer* n = stack.back();
        stack.pop_back();
        if (n->ID == id) return n;
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

// Binds each client event to a procedure named after the tree and the event, e.g.
// tvMove.OnChangeNode calls tvMove_OnChangeNode.
void Te3_TreeViewServer::RegisterEvents() {
    const std::string& t = TreeName;
    for (const char* ev :
         {"OnChangeNode", "OnCancelEdit", "OnEditedNode", "OnEditingNode", "OnEnter"})
        Session.SetOutput(t + "." + ev, t + "_" + ev);
    Session.RegisterProcedure(t + "_OnChangeNode", &Te3_TreeViewServer::OnChangeNode, this);
    Session.RegisterProcedure(t + "_OnCancelEdit", &Te3_TreeViewServer::OnCancelEdit, this);
    Session.RegisterProcedure(t + "_OnEditedNode", &Te3_TreeViewServer::OnEditedNode, this);
    Session.RegisterProcedure(t + "_OnEnter", &Te3_TreeViewServer::OnEnter, this);
    Session.RegisterProcedure(t + "_OnEditingNode", &Te3_TreeViewServer::OnEditingNode, this);
}

void Te3_TreeViewServer::OnChangeNode(g3::TServerUser& s) {
    // An ID missing from the mirror leaves Selected null, which BtnOKOnClick turns into folder 0.
    Selected = FindNode(s.GetInputInteger("ID"));
}

void Te3_TreeViewServer::OnEditedNode(g3::TServerUser& s) {
    // Renames only a node the mirror knows; an unknown ID is ignored.
    if (Te3_TreeNodeServer* n = FindNode(s.GetInputInteger("ID")))
        n->Text = s.GetInputString("Text");
}

// ---------------------------------------------------------------- folders

TDBFolderTree::TDBFolderTree(TExchangeSession& x, const std::string& treeName)
    : Te3_TreeViewServer(x.Session, treeName), FX(x) {
    // The tree loads as soon as it is built, so a new TDBFolderTree already holds its folders.
    Start();
}

void TDBFolderTree::LoadFolders() {
    Session.SetOutput(TreeName + ".RowSelect", true);
    AddChild(FX.DefaultFolderName(), "Folder", 50003);
    // Without a database the tree holds only the default folder.
    if (!FX.Db) return;
    auto q = FX.Db->NewQuery();
    std::string sql =
        "SELECT UID, UIDParent, UName FROM EUsers WHERE (UType = 6) AND (UID>50010 OR UID<50000)";
    // User 10001, or a database without rights, sees every folder of type 6; others see only
    // folders they have permission on or inherit through their groups.
    if (FX.UserID != 10001 && FX.Db->RightsEnabled()) {
        sql +=
            " AND (UID IN (SELECT UID FROM UPerm WHERE UID_OBJ = 209 AND UID_OWNER = :UserID) "
            "OR UID IN (SELECT DISTINCT ui.UID FROM uinherit ui JOIN u_p_groups_parent(:UserID) "
            "folders ON folders.id_parent = ui.uidp))";
    }
    sql += " ORDER BY UIDPARENT, UName";
    q->SetSQLText(sql);
    // The parameter exists only when the rights clause was added, so it is bound only then.
    if (q->FindParam("UserID")) q->ParamByName("UserID").SetValue(FX.UserID);
    q->Open();
    struct TRow {
        int UID, Parent;
        std::string Name;
    };
    std::vector<TRow> waiting;
    for (; !q->Eof(); q->Next())
        waiting.push_back(
            {q->Fields(0).AsInteger(), q->Fields(1).AsInteger(), q->Fields(2).AsString()});
    // A folder whose parent comes later is placed in a later pass; rows that never find their
    // parent (cycles, hidden or fixed parents) stay out when a pass places nothing.
    bool placed = true;
    // Example: a row whose parent is 50003 is placed in the first pass; a row whose parent only
    // appears in that pass is placed in the second; a pass that places nothing ends the loop.
    while (placed && !waiting.empty()) {
        placed = false;
        std::vector<TRow> later;
        for (TRow& r : waiting) {
            Te3_TreeNodeServer* parent = FindNode(r.Parent);
            // A row whose UID is already in the tree is dropped, neither placed nor kept for a
            // later pass.
            if (parent && !FindNode(r.UID)) {
                parent->AddChild(r.Name, "Folder", r.UID);
                placed = true;
            } else if (!parent) {
                later.push_back(std::move(r));
            }
        }
        waiting.swap(later);
    }
    SortFolders();
}

void TDBFolderTree::SortFolders() {
    // Six integers with separators fit well within 96 bytes, so snprintf never truncates here.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d||%d||%d||%d||%d||%d", 50002, 50003, -1, 50004, 50000, 50001);
    Session.SetOutput(TreeName + "._SortFolders", std::string(buf));
}

// ---------------------------------------------------------------- chooser

TFormFolders::TFormFolders(TExchangeOf of) : FOf(std::move(of)) {
    RegisterEvent("FMFrmFolders_OnCreate", &TFormFolders::OnCreate, this);
    RegisterEvent("FMFrmFolders_OnDestroy", &TFormFolders::OnDestroy, this);
    RegisterEvent("FMFrmFolders_OnShow", &TFormFolders::OnShow, this);
    // Events with nothing to do on the server still get a handler, an empty one.
    RegisterEvent("FMFrmFolders_OnClose", [](g3::TServerUser&) {});
    RegisterEvent("FMFrmFolders_OnCloseQuery", [](g3::TServerUser&) {});
    RegisterEvent("FMFrmFolders_btnOK_OnClick", &TFormFolders::BtnOKOnClick, this);
    RegisterEvent("FMFrmFolders_btnCancel_OnClick", [](g3::TServerUser&) {});
}

void TFormFolders::OnCreate(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    // The old tree is freed before the new one is built and registers procedures under the same
    // names.
    x.FolderTree.reset();
    x.FolderTree = std::make_unique<TDBFolderTree>(x, "tvMove");
}

void TFormFolders::OnDestroy(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    // The handlers the tree registered stay until a new tree replaces them; they must not
    // reach the freed tree.
    if (x.FolderTree) {
        // The name is copied, since the tree is reset after the loop.
        const std::string t = x.FolderTree->TreeName;
        for (const char* ev :
             {"_OnChangeNode", "_OnCancelEdit", "_OnEditedNode", "_OnEnter", "_OnEditingNode"})
            s.UnregisterProcedure(t + ev);
    }
    x.FolderTree.reset();
}

void TFormFolders::OnShow(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    s.SetOutput("tvMove.HideSelection", false);
    s.SetOutput("tvMove.ReadOnly", true);
    s.SetOutput("tvMove._SetFocus", "");
    const int id = x.Settings.ImportDestFolderID;
    // The saved destination is selected only if it is not 0 and is present in the loaded tree.
    if (id != 0 && x.FolderTree && x.FolderTree->FindNode(id))
        s.SetOutput("tvMove._SelectNode", std::to_string(id));
}

void TFormFolders::BtnOKOnClick(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    // With no tree or no selection the destination becomes 0, which OnShow then leaves unselected.
    x.Settings.ImportDestFolderID =
        x.FolderTree && x.FolderTree->Selected ? x.FolderTree->Selected->ID : 0;
}

}  // namespace tool
