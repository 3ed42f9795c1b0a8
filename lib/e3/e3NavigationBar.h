// Navigation bar: the page switcher of a window. One main button per group; in the navigator
// style the buttons stand side by side like tabs over a gradient, in the buttons-pane style
// they are stacked at the top, and in the outlook-pane style they are group headers around an
// inner panel of explorer buttons.
#pragma once

#include <QPointer>
#include <functional>

#include "e3ColorSpeedButton.h"
#include "e3Panel.h"

namespace e3 {

enum TLookBarStyle { lbsNavigator = 0, lbsButtonsPane, lbsOutlookPane };
enum TAutoWidthStyle { awsProportional = 0, awsEqual, awsCaptionWidth };

// Where the bar finds images by name (the client's image cache); may return nullptr.
using TNavigationImageLookup = std::function<vcl::TBitmap*(const std::string& name)>;
void SetNavigationImageLookup(TNavigationImageLookup lookup);

class Te3CustomNavigationBar;

// The caption label of an explorer button; presses on it go to its button.
class TRxLabel2 : public vcl::TControl {
    VCL_CLASS(TRxLabel2)
public:
    explicit TRxLabel2(TComponent* owner);
    Te3ColorSpeedButton* Button() const { return FButton; }
    void SetButton(Te3ColorSpeedButton* b) { FButton = b; }
    int ShadowSize() const { return FShadowSize; }
    void SetShadowSize(int v) {
        FShadowSize = v;
        Repaint();
    }
    vcl::TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(vcl::TColor c) {
        FShadowColor = c;
        Repaint();
    }
    void SetCaption(const std::string& c) override;
    // A left-button press: the button is pressed at its origin and clicked.
    void Press();
    bool PeerEvent(QEvent* e) override;
    void Notification(TComponent* c, vcl::TOperation op) override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    Te3ColorSpeedButton* FButton = nullptr;
    int FShadowSize = 0;
    vcl::TColor FShadowColor = vcl::clBlack;
};

// One group of the bar: its main button, its separator and its explorer buttons.
class TOutLookItem : public vcl::TPersistent {
    VCL_CLASS(TOutLookItem)
public:
    Te3ColorSpeedButton* MainButton() const { return FMainButton; }
    std::vector<Te3ColorSpeedButton*> ExplorerButtons;
    std::vector<TRxLabel2*> Labels;
    std::vector<std::pair<std::string, vcl::TBitmap>> SmallImages;
    std::vector<std::pair<std::string, vcl::TBitmap>> LargeImages;
    int WidthShare = 0;
    int ScrollPos = 0;
    int GroupTop = 0;
    int SeparatorWidth = 0;
    Te3Panel* Separator = nullptr;

private:
    friend class Te3CustomNavigationBar;
    Te3ColorSpeedButton* FMainButton = nullptr;
};

class Te3CustomNavigationBar : public vcl::TCustomControl,
                               public Ie3Translatable,
                               public IIndexedItems {
    VCL_CLASS(Te3CustomNavigationBar)
public:
    explicit Te3CustomNavigationBar(TComponent* owner);
    ~Te3CustomNavigationBar() override;

    int GroupCount() const { return static_cast<int>(FGroups.size()); }
    // The group at `index`; raises the list's index error outside the groups.
    TOutLookItem* GetItem(int index) const;
    vcl::TPersistent* IndexedItem(int index) override { return GetItem(index); }
    int CurrentGroup() const { return FCurrent; }
    Te3ColorSpeedButton* BoldButton() const { return FBoldButton; }

    void InsertButton(int index, const std::string& caption, int width);
    void AddButton(const std::string& caption, int width) {
        InsertButton(GroupCount(), caption, width);
    }
    void DeleteButton(int index);
    void ClearButtons();
    void ClickButton(int index);
    void AddExplorerButton(int group, const std::string& caption, const vcl::TBitmap* large,
                           const vcl::TBitmap* small);
    void SetButtonGlyph(int index, const vcl::TBitmap* glyph);
    void SetExplorerButtonGlyph(int group, int button, const vcl::TBitmap* glyph);
    // The navigator width layout (by AutoWidthStyle).
    void NavigatorWidthLayout();
    void Arrange();

    int Style() const { return FStyle; }
    void SetStyle(int v);
    int AutoWidthStyle() const { return FAutoWidthStyle; }
    void SetAutoWidthStyle(int v);
    int HeightButtons() const { return FHeightButtons; }
    void SetHeightButtons(int v);
    vcl::TColor SelectedColor() const { return FSelectedColor; }
    void SetSelectedColor(vcl::TColor c);
    bool SmallIcons() const { return FSmallIcons; }
    void SetSmallIcons(bool v);
    void SetEnabled(bool v) override;
    void SetCaption(const std::string& c) override {
        FCaption = c;
        Repaint();
    }

    // The panel's frame settings; Style sets them, a text form may set them after it.
    int BevelInner() const { return FBevelInner; }
    void SetBevelInner(int v) { SetFrame(FBevelInner, v); }
    int BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(int v) { SetFrame(FBevelOuter, v); }
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int v) { SetFrame(FBevelWidth, v); }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int v) { SetFrame(FBorderWidth, v); }
    int BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(int v) { SetFrame(FBorderStyle, v); }
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) { SetFrame(FCtl3D, v); }
    int MainButtonHeight() const { return FMainHeight; }
    int RowHeight() const { return FRowHeight; }
    int LabelHeight() const { return FLabelHeight; }
    int TotalMainHeight() const;
    Te3Panel* InnerPanel() const { return FInner; }
    Te3ColorSpeedButton* UpButton() const { return FUpButton; }
    Te3ColorSpeedButton* DownButton() const { return FDownButton; }
    bool SmallIconChecked() const { return FSmallIcons; }
    bool LargeIconChecked() const { return !FSmallIcons; }

    void ScrollUp();
    void ScrollDown();
    // The view menu ("Small Icon", "Large Icon"), the bar's popup menu once it holds explorer
    // buttons; opened at a screen point through the modal driver.
    bool HasViewMenu() const { return FViewMenu; }
    void ShowViewMenu(int screenX, int screenY);
    bool PeerEvent(QEvent* e) override;
    void PaintTo(class QPainter& p);
    void Notification(TComponent* c, vcl::TOperation op) override;
    const TClassInfo& PublishedClass() const override;

    // Keys, as a tab bar takes them: the bar is one stop of the tab order and its current
    // group the focused tab; Left/Up and Right/Down choose the previous and next group, Home
    // and End the first and last, Ctrl+PageUp and Ctrl+PageDown the previous and next.
    void KeyDown(uint16_t& key, vcl::TShiftState shift) override;
    bool DialogKey(uint16_t key, vcl::TShiftState shift) override;
    // Makes group `n` the current one as a click on its main button does (its page event is
    // raised); false when there is no such group or it is the current one already.
    bool SelectGroup(int n);
    // Whether the bar or one of its main buttons holds the keyboard focus.
    bool HasKeyboardFocus() const;

protected:
    // Places (or scrolls) its children itself.
    bool ArrangesChildren() const override { return true; }
    QWidget* CreatePeer(QWidget* parentWidget) override;
    void BoundsChanged() override;

private:
    template <class T>
    void SetFrame(T& field, T v) {
        if (field == v) return;
        field = v;
        Repaint();
    }
    void Raise(int n, int e);
    bool MoveByKey(uint16_t key, vcl::TShiftState shift);
    // Places the focus frame over the current main button while the bar has the focus.
    void UpdateFocusFrame();
    void MainButtonClick(Te3ColorSpeedButton* b);
    void ExplorerRelease(Te3ColorSpeedButton* b);
    void ScrollInner(int dy);
    void PlaceScrollButtons();
    void Stretch();
    void Resize();
    void FreeGroup(TOutLookItem* g);
    int TextWidth(const std::string& s, int64_t style) const;

    vcl::TColor FSelectedColor = clBtnHighlight;
    vcl::TColor FEnabledFontColor = vcl::clWindowText;
    vcl::TColor FDisabledFontColor = vcl::clGrayText;
    int FHeightButtons = 18;
    bool FLabelColorsPending = true;
    bool FSmallIcons = false;
    std::vector<std::unique_ptr<TOutLookItem>> FGroups;
    int FLabelHeight = 0;
    int FMainHeight = 0;
    int FRowHeight = 0;
    int FScrollOffset = 0;
    Te3Panel* FInner = nullptr;
    int FCurrent = 0;
    Te3ColorSpeedButton* FUpButton = nullptr;
    Te3ColorSpeedButton* FDownButton = nullptr;
    int FStyle = lbsNavigator;
    Te3ColorSpeedButton* FBoldButton = nullptr;
    int FAutoWidthStyle = awsProportional;
    int FLastHeight = 0, FLastWidth = 0;
    int FBevelInner = 0, FBevelOuter = 0, FBevelWidth = 1, FBorderWidth = 1, FBorderStyle = 1;
    bool FCtl3D = false;
    bool FViewMenu = false;
    QPointer<QWidget> FFocusFrame;  // child of the peer, drawn above the buttons
};

class Te3NavigationBar : public Te3CustomNavigationBar {
    VCL_CLASS(Te3NavigationBar)
public:
    explicit Te3NavigationBar(TComponent* owner) : Te3CustomNavigationBar(owner) {}
};

class Te3_NavigationBar : public Te3NavigationBar {
    VCL_CLASS(Te3_NavigationBar)
public:
    explicit Te3_NavigationBar(TComponent* owner) : Te3NavigationBar(owner) {}
    // The pseudo-properties: one text each, arguments separated by "<|>".
    void CommandAddButton(const std::string& v);
    void CommandInsertButton(const std::string& v);
    void CommandDeleteButton(const std::string& v);
    void CommandClickLookBar(const std::string& v);
    void CommandSetButtonGlyph(const std::string& v);
    void CommandAddExplorerButton(const std::string& v);
    void CommandSetExplorerButtonGlyph(const std::string& v);
};

}  // namespace e3
