// The folder tree: a server-side mirror of a client tree view, the tree of the folders the
// session's user may see, and the dialog that chooses the destination of imported applications.
#pragma once

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "LibExchange.h"
#include "g3Serv.h"

namespace tool {

class Te3_TreeViewServer;

class Te3_TreeNodeServer {
public:
    Te3_TreeNodeServer(std::string text, Te3_TreeNodeServer* parent, int id)
        : ID(id), Text(std::move(text)), Parent(parent) {}
    virtual ~Te3_TreeNodeServer() = default;
    Te3_TreeNodeServer(const Te3_TreeNodeServer&) = delete;
    Te3_TreeNodeServer& operator=(const Te3_TreeNodeServer&) = delete;

    static constexpr int kAutoID = INT_MAX;
    // Adds a child and sends it to the client tree; kAutoID takes the tree's next id.
    virtual Te3_TreeNodeServer* AddChild(const std::string& text, const std::string& imageName,
                                         int id);
    int ChildCount() const { return static_cast<int>(Children.size()); }
    Te3_TreeNodeServer* Child(int index) const;
    Te3_TreeViewServer* Tree();

    int ID;
    std::string Text;
    Te3_TreeNodeServer* Parent;
    std::vector<std::unique_ptr<Te3_TreeNodeServer>> Children;
};

class Te3_TreeViewServer : public Te3_TreeNodeServer {
public:
    Te3_TreeViewServer(g3::TServerUser& session, const std::string& treeName);
    // The node with the id: this node first, then the children in order, depth first.
    Te3_TreeNodeServer* FindNode(int id);

    virtual void OnChangeNode(g3::TServerUser& s);
    virtual void OnCancelEdit(g3::TServerUser&) {}
    virtual void OnEditedNode(g3::TServerUser& s);
    virtual void OnEditingNode(g3::TServerUser&) {}
    virtual void OnEnter(g3::TServerUser&) {}
    virtual void Load() {}
    virtual void RegisterEvents();

    int NextID = 1;
    std::string TreeName;
    Te3_TreeNodeServer* Selected = nullptr;
    g3::TServerUser& Session;

protected:
    // Runs the constructor's work (events and Load) once the derived object exists.
    void Start();
};

class TDBFolderTree : public Te3_TreeViewServer {
public:
    // Loads at once.
    TDBFolderTree(TExchangeSession& x, const std::string& treeName);
    void Load() override { LoadFolders(); }
    void LoadFolders();
    virtual void SortFolders();

private:
    TExchangeSession& FX;
};

class TFormFolders : public g3::TServerForm {
public:
    explicit TFormFolders(TExchangeOf of);
    void OnCreate(g3::TServerUser& s);
    void OnDestroy(g3::TServerUser& s);
    void OnShow(g3::TServerUser& s);
    void BtnOKOnClick(g3::TServerUser& s);

private:
    TExchangeOf FOf;
};

}  // namespace tool
