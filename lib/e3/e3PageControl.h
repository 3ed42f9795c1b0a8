// Page control and tab sheets: one of several pages shown under a row of tabs; the lock and
// the enabled state reach the sheets and, through them, their controls.
#pragma once

#include "e3Containers.h"
#include "vclDocking.h"
#include "vclImages.h"

class QTabBar;

namespace e3 {

class Te3CustomPageControl;

class Te3TabSheet : public vcl::TCustomControl, public Ie3Translatable {
    VCL_CLASS(Te3TabSheet)
public:
    explicit Te3TabSheet(TComponent* owner);
    ~Te3TabSheet() override;

    Te3CustomPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(Te3CustomPageControl* pc);
    int PageIndex() const;
    void SetPageIndex(int v);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool v);
    bool TabShowing() const { return FTabShowing; }
    // Position of the sheet's tab, -1 without one.
    int TabIndex() const;
    bool Highlighted() const { return FHighlighted; }
    void SetHighlighted(bool v);
    void SetCaption(const std::string& c) override;
    void SetVisible(bool v) override;
    // The sheet's form was shown or hidden: OnShow / OnHide.
    void ShowingChanged(bool showing) override;
    // Whether the sheet is seen now: it and its parents are visible, up to a form that is
    // shown. A sheet raises OnShow and OnHide only when this changes.
    bool Showing() const;
    // A sheet placed on a page control joins it.
    void SetParent(TWinControl* parent) override;

    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool Enabling() const { return FEnabling; }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    bool SetFocusValue() const { return FSetFocus; }

    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    friend class Te3CustomPageControl;
    void UpdateTabShowing();
    int FImageIndex = 0;
    Te3CustomPageControl* FPageControl = nullptr;
    bool FEnabling = false;
    bool FEnabledWish = true;
    bool FLockedEdit = false;
    bool FTabVisible = true;
    bool FTabShowing = false;
    bool FHighlighted = false;
    bool FSetFocus = false;
};

class Te3_TabSheet : public Te3TabSheet {
    VCL_CLASS(Te3_TabSheet)
public:
    explicit Te3_TabSheet(TComponent* owner) : Te3TabSheet(owner) {}
};

class Te3CustomPageControl : public vcl::TCustomControl,
                             public Ie3Translatable,
                             public vcl::ICustomDockSite {
    VCL_CLASS(Te3CustomPageControl)
public:
    explicit Te3CustomPageControl(TComponent* owner);
    ~Te3CustomPageControl() override;

    int PageCount() const { return static_cast<int>(FPages.size()); }
    Te3TabSheet* Pages(int i) const {
        return i >= 0 && i < PageCount() ? FPages[static_cast<size_t>(i)] : nullptr;
    }
    Te3TabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(Te3TabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int v);
    int TabIndex() const { return FTabIndex; }
    void SetTabIndex(int v);
    int TabCount() const { return static_cast<int>(FTabs.size()); }
    std::string TabText(int t) const;
    // The image of tab t: OnGetImageIndex answers when bound.
    int GetImageIndex(int t) const;
    // The list the tabs take their images from; none by default.
    vcl::TImageList* Images() const { return FImages; }
    void SetImages(vcl::TImageList* images);
    // The image tab t shows: its image of the list, null without one.
    QPixmap TabImage(int t) const;
    Te3TabSheet* SheetOfTab(int t) const {
        return t >= 0 && t < TabCount() ? FTabs[static_cast<size_t>(t)] : nullptr;
    }
    // The next or previous sheet with a visible tab, wrapping at the ends (Ctrl+Tab).
    Te3TabSheet* FindNextPage(Te3TabSheet* cur, bool forward) const;
    // A change of page made by the user: asks OnChanging, then changes and raises OnChange.
    bool UserSelectTab(int t);
    void SelectNextPage(bool forward);

    void SetEnabled(bool v) override;
    // Shown or hidden, the page control tells its active sheet whether it shows now.
    void SetVisible(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    void Loaded() override;
    void Notification(TComponent* c, vcl::TOperation op) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    bool PeerEvent(QEvent* e) override;
    // Ctrl+Tab and Ctrl+Shift+Tab from a control inside the page control change the page.
    bool DialogKey(uint16_t key, vcl::TShiftState shift) override;
    const TClassInfo& PublishedClass() const override;

    // The row of tabs: its height (TabHeight when set, else the style's for the font) and
    // the width its tabs take (each as wide as its caption).
    int TabRowHeight() const;
    int TabBarWidth() const;
    // The frame around the pages, as a tab widget draws it under its tabs.
    QRect PageFrameRect() const;
    QTabBar* TabBar() const { return FTabBar; }
    static constexpr int kPageInset = 2;

    // Docking: each docked client gets a sheet of its own.
    bool CustomDockDrop(TControl& client, vcl::TAlign side) override;
    void CustomUnDock(TControl& client) override;
    void HookDockTabs();

protected:
    // Places (or scrolls) its children itself.
    bool ArrangesChildren() const override { return true; }
    QWidget* CreatePeer(QWidget* parentWidget) override;
    QWidget* ChildContainer() override;
    void BoundsChanged() override;
    void UpdatePeer() override;
    void FontChanged() override;

private:
    friend class Te3TabSheet;
    void InsertPage(Te3TabSheet* s);
    void RemovePage(Te3TabSheet* s);
    void MovePage(Te3TabSheet* s, int to);
    void InsertTab(Te3TabSheet* s);
    void DeleteTab(Te3TabSheet* s);
    void UpdateActivePage();
    void ImagesChanged();
    void SyncTabBar();
    void LayoutPeer();
    bool AllowChange();

    std::vector<Te3TabSheet*> FPages;
    std::vector<Te3TabSheet*> FTabs;  // the sheets that have a tab, in tab order
    Te3TabSheet* FActivePage = nullptr;
    int FTabIndex = -1;
    bool FLockedEdit = false;
    bool FEnabledWish = true;
    bool FInActiveChange = false;
    bool FSyncing = false;
    bool FDestroyingPages = false;
    QTabBar* FTabBar = nullptr;
    QWidget* FArea = nullptr;
    vcl::TImageList* FImages = nullptr;
};

class Te3PageControl : public Te3CustomPageControl {
    VCL_CLASS(Te3PageControl)
public:
    explicit Te3PageControl(TComponent* owner) : Te3CustomPageControl(owner) {}
};

class Te3_PageControl : public Te3PageControl {
    VCL_CLASS(Te3_PageControl)
public:
    explicit Te3_PageControl(TComponent* owner) : Te3PageControl(owner) {}
};

}  // namespace e3
