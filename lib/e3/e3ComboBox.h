// Combo box: the drop-down choice field with the item list given as one text (ItemsString),
// the hint that follows the text, the lock and enabled rules, the mandatory mark and the
// engine's commands; and the code-and-text combo box, whose entries join a code and a text and
// whose small code field left of the list selects an entry by its code.
#pragma once

#include <QString>
#include <array>
#include <vector>

#include "e3Common.h"
#include "e3Edit.h"

class QComboBox;
class QKeyEvent;

namespace e3 {

class Te3_Edit;

enum TComboBoxStyle {
    csDropDown = 0,
    csSimple,
    csDropDownList,
    csOwnerDrawFixed,
    csOwnerDrawVariable
};

// The lines of a text (CR LF, LF or CR), without the empty line after a final break.
std::vector<std::string> SplitLines(const std::string& text);
// The installed font names without Webdings and Wingdings, sorted without regard to case.
std::vector<std::string> InstalledFontNames();

class Te3CustomComboBox : public vcl::TWinControl, public Ie3Translatable, public ITextSelector {
    VCL_CLASS(Te3CustomComboBox)
public:
    explicit Te3CustomComboBox(TComponent* owner);

    // ---- items ----
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::vector<std::string>& Items() const { return FItems; }
    std::string Item(int i) const;
    // Adds at the end, or at the sorted place when Sorted; the index of the new item.
    int AddItem(const std::string& s);
    void InsertItem(int index, const std::string& s);
    // Index of the first item whose whole text equals `s` without regard to case, or -1.
    int IndexOf(const std::string& s) const;
    void SetItems(const std::vector<std::string>& items);
    std::string ItemsText() const;
    virtual void Clear();
    int ItemIndex() const { return FItemIndex; }
    virtual void SetItemIndex(int i);
    virtual std::string Text() const;
    virtual void SetText(const std::string& t);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool v);

    // ---- the engine's commands ----
    virtual std::string ItemsCommand() const;
    virtual void SetItemsCommand(const std::string& value);
    std::string FontListCommand() const;
    void SetFontListCommand(const std::string&);
    void SetDroppedWidthCommand(const std::string& value);
    int DroppedWidth() const { return FDroppedWidth; }
    void SelectTextCommand(const std::string& value);
    const std::string& ItemsString() const { return FItemsString; }
    void SetItemsString(const std::string& v);

    // ---- settings ----
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle s);
    int MaxLength() const { return FMaxLength; }
    // The most characters the user can type into the edit part; 0 means no limit.
    void SetMaxLength(int v);
    bool AutoHint() const { return FAutoHint; }
    void SetAutoHint(bool v) { FAutoHint = v; }
    bool Ctl3D() const { return FCtl3D; }
    virtual void SetCtl3D(bool v);
    int BevelKind() const { return FBevelKind; }
    void SetBevelKind(int v) { FBevelKind = v; }
    // The list is open.
    bool DroppedDown() const;
    void SetDroppedDown(bool v);
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int v) { FDropDownCount = v; }
    // The case that the edit part turns typed and set text into.
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase c);
    bool AutoComplete() const { return FAutoComplete; }
    void SetAutoComplete(bool v) { FAutoComplete = v; }
    // Typing a character drops the list down (with AutoComplete).
    bool AutoDropDown() const { return FAutoDropDown; }
    void SetAutoDropDown(bool v) { FAutoDropDown = v; }
    // Choosing an item with the keys in the open list closes it.
    bool AutoCloseUp() const { return FAutoCloseUp; }
    void SetAutoCloseUp(bool v) { FAutoCloseUp = v; }
    // The height of the list's rows: the own setting for the owner-drawn styles, else what the
    // list shows for its font. Values below 1 are ignored.
    int ItemHeight() const;
    void SetItemHeight(int v);
    // The list opens (OnDropDown) and closes (OnCloseUp).
    virtual void DropDown();
    virtual void CloseUp();
    // A key pressed in the open list; true when the control dealt with it.
    bool ListKey(QKeyEvent* e);

    // ---- shared rules ----
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    vcl::TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(vcl::TColor c);
    bool LockedEdit() const { return FLockedEdit; }
    virtual void SetLockedEdit(bool v);
    TMandatoryMark& Mark() { return FMark; }
    const TMandatoryMark& Mark() const { return FMark; }
    std::array<int, 6> MarkPoints() const;
    void Loaded() override;

    bool SelectsByText() const override;
    void SelectText(const std::string& text) override { SelectTextCommand(text); }
    const TClassInfo& PublishedClass() const override;
    void UpdatePeer() override;
    bool PeerEvent(QEvent* e) override;
    void KeyDown(uint16_t& key, vcl::TShiftState shift) override;
    void KeyPress(char& key) override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    QComboBox* Combo() const;
    // The text in the case CharCase asks for (edit styles only).
    std::string CaseOf(const std::string& t) const;
    bool HasEdit() const { return FStyle == csDropDown || FStyle == csSimple; }
    bool OwnerDrawn() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }
    // The user picked item i from the list.
    virtual void ItemPicked(int i);
    // The text changed (typed, picked or set); the hint follows it when AutoHint is set.
    void Changed();
    void SyncPeer();
    void SetItemIndexDirect(int i);
    std::vector<std::string> FItems;
    int FItemIndex = -1;

private:
    std::string FText;
    bool FSorted = false;
    TComboBoxStyle FStyle = csDropDown;
    int FMaxLength = 0;
    bool FAutoHint = false;
    bool FCtl3D = true;
    int FBevelKind = 0;
    int FDropDownCount = 8;
    int FDroppedWidth = 0;
    std::string FItemsString;
    bool FEnabledWish = true;
    bool FLockedEdit = false;
    vcl::TColor FEnabledColor = vcl::clWindow;
    vcl::TColor FDisabledColor = vcl::clBtnFace;
    TMandatoryMark FMark;
    bool FSyncing = false;
    TEditCharCase FCharCase = ecNormal;
    bool FAutoComplete = true;
    bool FAutoDropDown = false;
    bool FAutoCloseUp = false;
    int FItemHeight = 16;
    bool FInListKey = false;
};

class Te3ComboBox : public Te3CustomComboBox {
    VCL_CLASS(Te3ComboBox)
public:
    explicit Te3ComboBox(TComponent* owner) : Te3CustomComboBox(owner) {}
};

class Te3_ComboBox : public Te3ComboBox {
    VCL_CLASS(Te3_ComboBox)
public:
    explicit Te3_ComboBox(TComponent* owner) : Te3ComboBox(owner) {}
};

// ---- the code-and-text combo box -------------------------------------------------------------

enum class TSortedType : unsigned char { stNone = 0, stCode, stText };

// The accent fold of French: â æ -> a, ç -> c, è é -> e, î -> i, ô -> o, û -> u, over every
// character of the text.
std::string FrenchFold(const std::string& text);

class Te3CustomCComboBox : public Te3CustomComboBox {
    VCL_CLASS(Te3CustomCComboBox)
public:
    explicit Te3CustomCComboBox(TComponent* owner);
    ~Te3CustomCComboBox() override;

    Te3_Edit* CodeEdit() const { return FCodeEdit; }
    const std::vector<std::string>& Codes() const { return FCodes; }
    std::string Code() const;
    virtual void SetCode(const std::string& code);
    std::string Text() const override;
    void SetText(const std::string& t) override;
    void SetItemIndex(int i) override;
    void Clear() override;
    std::string ItemsCommand() const override;
    void SetItemsCommand(const std::string& value) override;
    TSortedType SortedType() const { return FSortedType; }
    void SetSortedType(TSortedType t);
    bool French() const { return FFrench; }
    void SetFrench(bool v);
    bool VisibleCode() const { return FVisibleCode; }
    void SetVisibleCode(bool v);
    int CodeWidth() const { return FCodeWidth; }
    void SetCodeWidth(int w);
    int CodeLength() const;
    void SetCodeLength(int n);
    int CodeAlignment() const;
    void SetCodeAlignment(int a);
    // The whole control: the list and the code field left of it.
    int OuterLeft() const;
    int OuterWidth() const;
    void SetOuterLeft(int v);
    void SetOuterWidth(int v);
    int CodeOffset() const { return FVisibleCode ? FCodeWidth : 0; }
    // The writer of TabOrder: the code field stays just before the list.
    void SetTabOrderWithCode(int order);

    void SetParent(vcl::TWinControl* parent) override;
    void SetBounds(int l, int t, int w, int h) override;
    void SetVisible(bool v) override;
    void SetEnabled(bool v) override;
    void SetLockedEdit(bool v) override;
    void SetCtl3D(bool v) override;
    void Loaded() override;
    void Notification(TComponent* c, vcl::TOperation op) override;
    void KeyDown(uint16_t& key, vcl::TShiftState shift) override;
    bool SelectsByText() const override { return true; }
    void SelectText(const std::string& text) override { SetText(text); }
    const TClassInfo& PublishedClass() const override;

    // The operations the code field's events are bound to.
    virtual void CodeChanged();
    virtual void CodeExit();

protected:
    void ItemPicked(int i) override;
    void FontChanged() override;

private:
    void Sort();
    void PlaceCode();
    void PutCodeBeforeInTabOrder();
    int IndexOfCode(const std::string& code) const;
    Te3_Edit* FCodeEdit = nullptr;
    bool FFrench = false;
    int FOuterLeft = 0;
    int FOuterWidth = 185;
    bool FVisibleCode = true;
    bool FCodeUpdate = false;
    TSortedType FSortedType = TSortedType::stNone;
    bool FPlacing = false;
    int FCodeWidth = 50;
    std::vector<std::string> FCodes;
};

class Te3CComboBox : public Te3CustomCComboBox {
    VCL_CLASS(Te3CComboBox)
public:
    explicit Te3CComboBox(TComponent* owner) : Te3CustomCComboBox(owner) {}
};

class Te3_CComboBox : public Te3CComboBox {
    VCL_CLASS(Te3_CComboBox)
public:
    explicit Te3_CComboBox(TComponent* owner) : Te3CComboBox(owner) {}
};

}  // namespace e3
