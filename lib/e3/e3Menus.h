// Menus of windows built from text forms: menu items that expose their position and can be
// emptied from a reply, a main menu whose items can be emptied and given images, and a popup
// menu that can be emptied and opened at a point (also as a speed button's drop-down menu).
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "e3Common.h"
#include "e3SpeedButton.h"
#include "vclForms.h"
#include "vclImages.h"

class QAction;
class QMenuBar;
class QWidget;

namespace e3 {

class Te3MenuBase;

// The class library's plain menu item, the ancestor of Te3MenuItem in the class registry.
// Nothing is created under this name: the factory maps "TMenuItem" to Te3MenuItem.
vcl::TClassInfo& TMenuItemClass();

class Te3MenuItem : public vcl::TComponent, public IMenuItemHost, public IMenuItemList {
    VCL_CLASS(Te3MenuItem)
public:
    explicit Te3MenuItem(TComponent* owner);
    ~Te3MenuItem() override;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& c);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& h);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    // Further standard settings, kept for text forms and replies.
    int64_t ShortCut = 0;
    int ImageIndex = -1;
    int GroupIndex = 0;
    bool RadioItem = false;
    bool Default = false;
    bool AutoCheck = false;
    vcl::TBitmap* Bitmap() { return &FBitmap; }
    bool BitmapTransparent() const { return FTransparent; }
    void SetBitmapImage(const vcl::TBitmap* b);
    // Makes the bitmap transparent: the colour of its bottom-left pixel shows what lies behind.
    void MakeBitmapTransparent();

    // The action that shows this item in a form's menu bar (null when none shows it).
    QAction* Action() const { return FAction.data(); }
    void AttachAction(QAction* a) {
        FAction = a;
        FActionPicture = 0;  // a new action shows no icon yet
        UpdateAction();
    }
    // Empty once the item is freed; lets a menu-bar action that outlives it do nothing.
    std::weak_ptr<Te3MenuItem*> Handle() const { return FSelf; }
    // Puts the item's caption, state, shortcut and image on its action again (after a change
    // made through a field such as ShortCut).
    void UpdateAction();
    // The menu whose item tree holds this item (null for a loose item).
    Te3MenuBase* Menu() const;

    // Sub-items.
    int Count() const { return static_cast<int>(FItems.size()); }
    Te3MenuItem* Items(int i) const { return FItems.at(static_cast<size_t>(i)); }
    Te3MenuItem* Parent() const { return FParent; }
    void Add(Te3MenuItem* item);
    void Remove(Te3MenuItem* item);
    // Removes and frees every sub-item.
    void Clear();
    // Position among the siblings; setting it moves the item.
    int MenuIndex() const;
    void SetMenuIndex(int index);
    // Depth-first, pre-order search by name (this item first).
    Te3MenuItem* Find(const std::string& name);
    // Raises OnClick when the item is enabled.
    void Click();

    void AddMenuItem(vcl::TComponent* item) override;
    int MenuItemCount() const override { return Count(); }
    vcl::TComponent* MenuItemAt(int index) const override { return Items(index); }
    void Notification(TComponent* c, vcl::TOperation op) override;

private:
    friend class Te3MenuBase;
    friend class Te3CustomMainMenu;
    // The item tree below this item changed (items added, removed or moved).
    void ItemsChanged();
    std::string FCaption, FHint;
    bool FEnabled = true, FVisible = true, FChecked = false, FTransparent = false;
    vcl::TBitmap FBitmap;
    Te3MenuItem* FParent = nullptr;
    std::vector<Te3MenuItem*> FItems;
    Te3MenuBase* FRootOf = nullptr;  // set on the root item of a menu
    QPointer<QAction> FAction;
    qint64 FActionPicture = 0;  // the cache key of the picture the action shows, 0 for none
    std::shared_ptr<Te3MenuItem*> FSelf = std::make_shared<Te3MenuItem*>(this);
};

// What main and popup menus share: the root item that holds the items.
class Te3MenuBase : public vcl::TComponent, public IMenuItemHost, public IMenuItemList {
    VCL_CLASS(Te3MenuBase)
public:
    explicit Te3MenuBase(TComponent* owner);
    ~Te3MenuBase() override;
    Te3MenuItem* Items() const { return FItems.get(); }
    void AddMenuItem(vcl::TComponent* item) override;
    int MenuItemCount() const override { return FItems->Count(); }
    vcl::TComponent* MenuItemAt(int index) const override { return FItems->Items(index); }
    // Removes and frees all items.
    void Clear() { FItems->Clear(); }
    // The item tree changed (items added, removed or moved).
    virtual void ItemsChanged() {}

private:
    std::unique_ptr<Te3MenuItem> FItems;
};

class Te3CustomMainMenu : public Te3MenuBase, public Ie3Translatable, public vcl::IFormMenu {
    VCL_CLASS(Te3CustomMainMenu)
public:
    // The first main menu a window owns becomes the window's menu and shows as its menu bar.
    explicit Te3CustomMainMenu(TComponent* owner);
    // Visible items become the bar's entries, sub-items open as sub-menus; a click runs the
    // item's OnClick (when the form allows a menu command), opening a sub-menu runs its
    // parent item's OnClick first.
    void FillMenuBar(QMenuBar& bar, QWidget& holder) override;
    void ItemsChanged() override;
    const TClassInfo& PublishedClass() const override;
    // "<item name><|><image name>": the item met first (depth-first) takes a transparent copy
    // of the client's image of that name, or an empty bitmap when there is none.
    void ItemImage(const std::string& value);

private:
    QPointer<QMenuBar> FBar;  // the bar that shows the menu now
};

class Te3MainMenu : public Te3CustomMainMenu {
    VCL_CLASS(Te3MainMenu)
public:
    explicit Te3MainMenu(TComponent* owner) : Te3CustomMainMenu(owner) {}
};

class Te3_MainMenu : public Te3MainMenu {
    VCL_CLASS(Te3_MainMenu)
public:
    explicit Te3_MainMenu(TComponent* owner) : Te3MainMenu(owner) {}
};

// The class library's plain main menu, created under its own name "TMainMenu": a main menu
// without the control library's commands.
class TMainMenu : public Te3CustomMainMenu {
    VCL_CLASS(TMainMenu)
public:
    explicit TMainMenu(TComponent* owner) : Te3CustomMainMenu(owner) {}
};

class Te3CustomPopupMenu : public Te3MenuBase, public Ie3Translatable, public IDropDownMenu {
    VCL_CLASS(Te3CustomPopupMenu)
public:
    explicit Te3CustomPopupMenu(TComponent* owner) : Te3MenuBase(owner) {}
    const TClassInfo& PublishedClass() const override;

    bool AutoPopup() const override { return FAutoPopup; }
    void SetAutoPopup(bool v) { FAutoPopup = v; }
    int MenuAlignment() const override { return FAlignment; }
    void SetMenuAlignment(int a) { FAlignment = a; }
    // Offers the visible items (sub-items as "Parent > Child") through the modal driver and
    // clicks the chosen one. Raises OnPopup first.
    void PopupAt(int screenX, int screenY) override;
    // "<x><|><y>" in the client coordinates of the owner control; raises on a non-integer field.
    void PopupCommand(const std::string& value);
    // Where the last popup opened (screen coordinates).
    int LastPopupX() const { return FLastX; }
    int LastPopupY() const { return FLastY; }

private:
    bool FAutoPopup = true;
    int FAlignment = 0;
    int FLastX = 0, FLastY = 0;
};

class Te3PopupMenu : public Te3CustomPopupMenu {
    VCL_CLASS(Te3PopupMenu)
public:
    explicit Te3PopupMenu(TComponent* owner) : Te3CustomPopupMenu(owner) {}
};

class Te3_PopupMenu : public Te3PopupMenu {
    VCL_CLASS(Te3_PopupMenu)
public:
    explicit Te3_PopupMenu(TComponent* owner) : Te3PopupMenu(owner) {}
};

// Where menus find images by name (the client's image cache); may return nullptr.
using TMenuImageLookup = std::function<vcl::TBitmap*(const std::string& name)>;
void SetMenuImageLookup(TMenuImageLookup lookup);
// A right click on a control: OnContextPopup first, then the first popup menu met from the
// control up through its parents opens at the point (when it pops up automatically).
bool OpenContextMenu(vcl::TControl* c, int x, int y);
// The client's image of that name through the installed look-up, or nullptr.
vcl::TBitmap* LookupClientImage(const std::string& name);

}  // namespace e3
