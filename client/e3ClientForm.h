// Client forms and frames: the windows and frames built from text forms, with their event
// maps, handler parameter lists and the form commands that replies send.
#pragma once

#include <string>

#include "e3Common.h"
#include "g3Client.h"

namespace e3 {

// A form with the Edit-menu takeover and the collection keys.
class Te3MenuForm : public vcl::TForm, public Ie3Translatable {
    VCL_CLASS(Te3MenuForm)
public:
    explicit Te3MenuForm(TComponent* owner) : vcl::TForm(owner) {}
    const TClassInfo& PublishedClass() const override;
    // Insert, numpad plus and (on its grid) Delete go to the collection editor holding the focus.
    bool WantChildKey(vcl::TControl* child, uint16_t key, vcl::TShiftState shift) override;
    bool MenuEditVisible = false;
};

class Te3ClientForm : public Te3MenuForm {
    VCL_CLASS(Te3ClientForm)
public:
    explicit Te3ClientForm(TComponent* owner);
    TNameValueList& EventMap() { return FEventMap; }
    TNameValueList& ParamLists() { return FParamLists; }
    std::string Alias;
    std::string ResourceName;
    std::string KeyFilter;
    int DockWidth = 0;
    bool ResizeDock = false;
    std::string GetResourceName() const { return ResourceName; }
    bool CloseQuery() override;
    // The docking hooks: a panel it is docked into follows its visibility, the dock tree and
    // a page control's tab follow its visibility and caption.
    void SetVisible(bool v) override;
    void SetCaption(const std::string& c) override;
    // Refuses commands of other controls while the active control holds an invalid value.
    bool AllowCommand(vcl::TControl* source) override;
    bool KeyDownHook(vcl::TControl* source, uint16_t key, vcl::TShiftState shift) override;
    void JumpTabGroup(bool forward);
    // Puts the font name (when not empty) and the charset on the form and on every component
    // it owns, recursively.
    void SetFontAndCharset(const std::string& fontName, int charset);

protected:
    void DoSetName(const std::string& name) override;

private:
    TNameValueList FEventMap;
    TNameValueList FParamLists;
};

class Te3_ClientForm : public Te3ClientForm {
    VCL_CLASS(Te3_ClientForm)
public:
    explicit Te3_ClientForm(TComponent* owner) : Te3ClientForm(owner) {}
    ~Te3_ClientForm() override;
    int TileMode = 0;  // tbHorizontal
    // Form commands.
    void CmdShowModal(const std::string& callback);
    void CmdShow();
    void CmdClose();

    // The Edit-menu takeover: the main menu's "mniEdit" and its seven standard items work on
    // the focused edit.
    void HookEditMenu();
    void EditMenuClick(vcl::TObject* sender);
    void EditItemClick(vcl::TComponent* item);
    void Notification(TComponent* c, vcl::TOperation op) override;
    enum TEditItem { eiUndo, eiRedo, eiCut, eiCopy, eiPaste, eiDelete, eiSelect, eiCount };
    TComponent* EditItem(int i) const { return FEditItems[i]; }
    TComponent* EditMenu() const { return FMniEdit; }

private:
    void Watch(TComponent* c);
    TComponent* FMniEdit = nullptr;
    vcl::TMethod FSavedEditClick;
    TComponent* FEditItems[eiCount] = {};
    vcl::TMethod FSavedItemClicks[eiCount];
};

class Te3ClientFrame : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3ClientFrame)
public:
    explicit Te3ClientFrame(TComponent* owner);
    TNameValueList& EventMap() { return FEventMap; }
    TNameValueList& ParamLists() { return FParamLists; }
    bool LockedEdit() const { return FLockedEdit; }
    bool Enabling() const { return FEnabling; }
    void SetParent(vcl::TWinControl* parent) override;
    const TClassInfo& PublishedClass() const override;

protected:
    void DoSetName(const std::string& name) override;
    bool FLockedEdit = false;
    bool FEnabling = false;

private:
    TNameValueList FEventMap;
    TNameValueList FParamLists;
};

class Te3_ClientFrame : public Te3ClientFrame {
    VCL_CLASS(Te3_ClientFrame)
public:
    explicit Te3_ClientFrame(TComponent* owner) : Te3ClientFrame(owner) {}
    void SetLockedEdit(bool v);
};

// Moves every event-map key that begins with "<old>." to the new name.
void RenameEventKeys(TNameValueList& map, const std::string& oldName, const std::string& newName);

// The form or frame a control belongs to, or nullptr.
TComponent* GetOwnerFormOrFrame(TComponent* control);

// The event map and the handler parameter lists of a client form or frame; nullptr for any
// other component.
TNameValueList* WindowEventMap(TComponent* window);
TNameValueList* WindowParamLists(TComponent* window);

// Registers every class the client builds by name (the control library's, the client's forms,
// frames, dialogs and data list) and hands their table of translatable properties to the
// engine. The one registration call of a program with a client, made once at start; a second
// call does nothing.
void RegisterClientClasses();

}  // namespace e3
