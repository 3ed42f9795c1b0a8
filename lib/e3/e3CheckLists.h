// Check list box (a list whose items carry a check box and an id) and check scroll box (check
// boxes laid out in columns inside a scrolling area, with a limit on how many may be checked).
#pragma once

#include <string>
#include <vector>

#include "e3CheckBox.h"
#include "e3GroupBox.h"
#include "vclImages.h"

class QListWidget;
class QMouseEvent;

namespace e3 {

// ---- check list box -----------------------------------------------------------------------

// The list styles of the class library's list box.
enum TListBoxStyle {
    lbStandard = 0,
    lbOwnerDrawFixed,
    lbOwnerDrawVariable,
    lbVirtual,
    lbVirtualOwnerDraw
};

struct TCheckListItem {
    std::string Caption;
    int32_t ID = 0;
    int State = cbUnchecked;
};

class Te3CustomCheckListBox : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomCheckListBox)
public:
    // Width of the check column in front of every item.
    static constexpr int kCheckColumn = 15;

    explicit Te3CustomCheckListBox(TComponent* owner);

    int Count() const { return static_cast<int>(FItems.size()); }
    const TCheckListItem& Item(int i) const;
    void AddItem(const std::string& caption, int32_t id);
    void Clear();
    std::string ItemsText() const;
    void SetItemsText(const std::string& text);
    bool Checked(int i) const;
    void SetChecked(int i, bool v);
    int State(int i) const;
    void SetState(int i, int s);
    int32_t ID(int i) const;
    void SetID(int i, int32_t id);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int v);
    // Items go to their place in the order of their captions (without regard to case);
    // turning it on sorts the items there, each with its id and state.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool v);
    // More than 0: the items flow top to bottom into that many columns of the client width,
    // then on into further columns reached by scrolling sideways.
    int Columns() const { return FColumns; }
    void SetColumns(int v);
    // The height of the rows: the text height of the font with the standard style, else the
    // own setting (values below 1 are ignored).
    int ItemHeight() const;
    void SetItemHeight(int v);
    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle s);
    // A click on the check cell or the space bar: the next state, then OnClickCheck.
    void ToggleItem(int i);

    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool v) { FAllowGrayed = v; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    vcl::TColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(vcl::TColor c);
    vcl::TColor HeaderBackgroundColor() const { return FHeaderBackgroundColor; }
    void SetHeaderBackgroundColor(vcl::TColor c);
    vcl::TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(vcl::TColor c);
    vcl::TColor EnabledColor() const { return FEnabledColor; }
    int ImageWidth() const { return FImageWidth; }
    void SetImageWidth(int v) { FImageWidth = v; }
    void SetImageName(const std::string& name);
    const vcl::TBitmap* Image() const { return FImage; }
    bool EnabledWish() const { return FEnabledWish; }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    void SetEnabled(bool v) override;

    // The engine's read-outs and commands.
    std::string CheckedPositionsText() const;
    void SetCheckedPositionsText(const std::string& v);
    std::string CheckedIDsText() const;
    void SetCheckedIDsText(const std::string& v);
    int SelectedID() const;
    void SetSelectedID(int id);
    int SelectedState() const;
    void SetSelectedState(int v);
    void AddStringID(const std::string& v);

    void UpdatePeer() override;
    bool PeerEvent(QEvent* e) override;
    // A mouse press at a point of the list's viewport.
    void PressAt(int x, int y);
    // A press, release or double click on the rows, after the list's own handling: the mouse
    // events, then (for a left press) the check cell.
    void RowMouseEvent(QMouseEvent* e);
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    void BoundsChanged() override;
    void FontChanged() override;

private:
    void CheckIndex(int i) const;
    void SyncItem(int i);
    // The rows and columns of the list window.
    void ApplyLayout();
    std::vector<TCheckListItem> FItems;
    int FItemIndex = -1;
    bool FAllowGrayed = false;
    bool FFlat = true;
    bool FEnabledWish = true;
    bool FLockedEdit = false;
    vcl::TColor FHeaderColor = vcl::clInfoText;
    vcl::TColor FHeaderBackgroundColor = vcl::clInfoBk;
    vcl::TColor FDisabledColor = vcl::clBtnFace;
    vcl::TColor FEnabledColor = vcl::clWindow;
    int FImageWidth = 0;
    const vcl::TBitmap* FImage = nullptr;
    bool FReadOnly = false;
    bool FSyncing = false;
    bool FSorted = false;
    int FColumns = 0;
    int FItemHeight = 16;
    TListBoxStyle FStyle = lbOwnerDrawVariable;
};

class Te3CheckListBox : public Te3CustomCheckListBox {
    VCL_CLASS(Te3CheckListBox)
public:
    explicit Te3CheckListBox(TComponent* owner) : Te3CustomCheckListBox(owner) {}
};

class Te3_CheckListBox : public Te3CheckListBox {
    VCL_CLASS(Te3_CheckListBox)
public:
    explicit Te3_CheckListBox(TComponent* owner) : Te3CheckListBox(owner) {}
};

// ---- check scroll box -----------------------------------------------------------------------

// An item of the check scroll box: a check box the user cannot toggle while it is locked.
class Te3_ScrollCheckBox : public Te3_CheckBox {
    VCL_CLASS(Te3_ScrollCheckBox)
public:
    explicit Te3_ScrollCheckBox(TComponent* owner) : Te3_CheckBox(owner) {}
    bool Locked() const { return FLocked; }
    void SetLocked(bool v) { FLocked = v; }
    bool PeerEvent(QEvent* e) override;
    const TClassInfo& PublishedClass() const override;

private:
    bool FLocked = false;
};

class Te3CustomCheckScrollBox : public Te3CustomScrollBox {
    VCL_CLASS(Te3CustomCheckScrollBox)
public:
    explicit Te3CustomCheckScrollBox(TComponent* owner);
    ~Te3CustomCheckScrollBox() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::vector<std::string>& Items() const { return FItems; }
    void SetItems(const std::vector<std::string>& items);
    std::string ItemsString() const;
    void SetItemsString(const std::string& text);
    Te3_ScrollCheckBox* ItemBox(int i) const;
    std::string CheckedItemsText() const;
    void SetCheckedItemsText(const std::string& text);
    int Columns() const { return FColumns; }
    void SetColumns(int v);
    int ItemHeight() const { return FAutoAlignment ? 18 : FItemHeight; }
    void SetItemHeight(int v);
    int ItemWidth() const { return FAutoAlignment ? 120 : FItemWidth; }
    void SetItemWidth(int v);
    bool AutoAlignment() const { return FAutoAlignment; }
    void SetAutoAlignment(bool v);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    int MaxChecked() const { return FMaxChecked; }
    void SetMaxChecked(int v);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int v);
    void SetLockedEdit(bool v) override;
    void SetEnabled(bool v) override;
    void SetParent(vcl::TWinControl* parent) override;
    // Lays the items out in columns.
    void LayoutItems();
    int ClientWidth() const override;
    int ClientHeight() const override;
    // The area that holds the item boxes (at least the client area).
    QRect InnerRect() const { return FInnerRect; }
    const TClassInfo& PublishedClass() const override;

protected:
    void BoundsChanged() override;

private:
    int CheckedCount() const;
    void UpdateLocks(int checked);
    void ItemClicked(vcl::TObject* sender);
    void SetQuietly(int i, bool checked);
    Te3_ScrollCheckBox* MakeBox(int i);
    void FreeBoxes();
    std::vector<std::string> FItems;
    std::vector<Te3_ScrollCheckBox*> FBoxes;
    int FColumns = 1;
    int FItemHeight = 18;
    int FItemWidth = 120;
    bool FAutoAlignment = true;
    bool FSorted = false;
    bool FReadOnly = false;
    int FMaxChecked = 0;
    int FItemIndex = 0;
    QRect FInnerRect;
    bool FLayingOut = false;
    int FBarWidth = 0;
    // One layout of the items; the bottom of the first column.
    int LayoutPass();
};

class Te3CheckScrollBox : public Te3CustomCheckScrollBox {
    VCL_CLASS(Te3CheckScrollBox)
public:
    explicit Te3CheckScrollBox(TComponent* owner) : Te3CustomCheckScrollBox(owner) {}
};

class Te3_CheckScrollBox : public Te3CheckScrollBox {
    VCL_CLASS(Te3_CheckScrollBox)
public:
    explicit Te3_CheckScrollBox(TComponent* owner) : Te3CheckScrollBox(owner) {}
};

}  // namespace e3
