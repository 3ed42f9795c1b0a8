// Speed button: a windowed glyph-and-caption button with group (radio) behaviour, a held-down
// state, auto-repeat, a flat look, a drop-down menu reference and the read-only lock.
#pragma once

#include <memory>

#include "e3Containers.h"
#include "vclImages.h"

class QKeyEvent;
class QTimer;

namespace e3 {

enum TButtonStyle { bsAutoDetect = 0, bsWin31, bsNew };
enum TButtonLayout { blGlyphLeft = 0, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TDropDownMenuPos { dmpBottom = 0, dmpRight };
// Visual state of a glyph button.
enum TGlyphButtonState { gbsUp = 0, gbsDisabled, gbsDown, gbsExclusive, gbsInactive };

// A popup menu that a button can open as its drop-down menu.
class IDropDownMenu {
public:
    virtual ~IDropDownMenu() = default;
    // Opens the menu at a screen point and returns when it has closed.
    virtual void PopupAt(int screenX, int screenY) = 0;
    virtual bool AutoPopup() const = 0;
    // 0 left, 1 right, 2 centre.
    virtual int MenuAlignment() const = 0;
};

// What the speed button and the colour speed button share: the glyph, the layout, the group
// behaviour, press and release tracking, auto-repeat and Click with the modal result.
class Te3GlyphButton : public vcl::TCustomControl {
    VCL_CLASS(Te3GlyphButton)
public:
    explicit Te3GlyphButton(TComponent* owner);
    ~Te3GlyphButton() override;

    void SetCaption(const std::string& c) override;
    vcl::TBitmap* Glyph() { return &FGlyph; }
    void SetGlyph(const vcl::TBitmap* b);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int v);
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);
    bool Down() const { return FDown; }
    void SetDown(bool v);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool v);
    int Style() const { return FStyle; }
    void SetStyle(int v) { SetVisual(FStyle, v); }
    int Layout() const { return FLayout; }
    void SetLayout(int v) { SetVisual(FLayout, v); }
    int Spacing() const { return FSpacing; }
    void SetSpacing(int v) { SetVisual(FSpacing, v); }
    int Margin() const { return FMargin; }
    void SetMargin(int v) {
        if (v >= -1) SetVisual(FMargin, v);
    }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int v) { FModalResult = v; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) { SetVisual(FTransparent, v); }
    bool MarkDropDown() const { return FMarkDropDown; }
    void SetMarkDropDown(bool v) { SetVisual(FMarkDropDown, v); }
    bool GrayedInactive() const { return FGrayedInactive; }
    void SetGrayedInactive(bool v) { SetVisual(FGrayedInactive, v); }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v) { SetVisual(FWordWrap, v); }
    int Alignment() const { return FAlignment; }
    void SetAlignment(int v) { SetVisual(FAlignment, v); }
    TComponent* DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(TComponent* m);
    int MenuPosition() const { return FMenuPosition; }
    void SetMenuPosition(int v) { FMenuPosition = v; }
    bool AllowTimer() const { return FAllowTimer; }
    void SetAllowTimer(bool v);
    int InitPause() const { return FInitPause; }
    void SetInitPause(int v) { FInitPause = static_cast<uint16_t>(v); }
    int RepeatInterval() const { return FRepeatInterval; }
    void SetRepeatInterval(int v) { FRepeatInterval = static_cast<uint16_t>(v); }
    bool MouseInside() const { return FMouseInside; }
    TGlyphButtonState State() const { return FState; }
    bool RepeatTimerActive() const;

    // Click: the parent form takes the button's modal result, then OnClick fires.
    void Click() override;
    // The group notification sent to the siblings when Down or the group changed.
    void NotifyGroup();
    // The drop-down point in the button's coordinates.
    void DropDownPoint(int& x, int& y) const;

    // Mouse handling, also called by the peer's events.
    virtual void PressAt(vcl::TMouseButton b, vcl::TShiftState s, int x, int y, bool secondPress);
    void MoveTo(int x, int y);
    void ReleaseAt(vcl::TMouseButton b, vcl::TShiftState s, int x, int y);
    // The mouse entering the button (the caption label of an explorer button passes it on).
    virtual void MouseEntered();
    void MouseLeft();
    // The caption's accelerator clicks an enabled, visible button whose parent is showing.
    bool DialogChar(uint16_t key) override;
    void SetVisible(bool v) override;

    bool PeerEvent(QEvent* e) override;
    void UpdatePeer() override;
    void Notification(TComponent* c, vcl::TOperation op) override;
    // A grouped button takes Down from its action's Checked (not when only filling in defaults
    // while it is Down already).
    void ActionChanged(bool checkDefaults) override;
    // Paints the whole button.
    void PaintTo(class QPainter& p);

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    bool PeerPaintsFromControl() const override;
    // Whether `other` answers this button's group notification.
    virtual bool IsGroupPeer(const TControl* other) const = 0;
    // Background of the button and of its held-down state.
    virtual vcl::TColor FaceColor() const = 0;
    virtual bool TakesFocusOnPress() const = 0;
    virtual bool DrawsFocusFrame() const = 0;
    virtual void FillExclusive(QPainter& p, const QRect& r) = 0;
    // Whether the second press of a double click is tracked like a first one.
    virtual bool TracksSecondPress() const { return false; }
    // Whether a failure of the drop-down menu ends the press quietly (else it passes on).
    virtual bool SwallowsMenuFailure() const { return true; }
    // Receives another button's group notification.
    void ButtonPressed(int groupIndex, Te3GlyphButton* sender);
    bool InsideClient(int x, int y) const {
        return x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
    }
    void Invalidate() { Repaint(); }
    template <class T>
    void SetVisual(T& field, T v) {
        if (field == v) return;
        field = v;
        Invalidate();
    }
    void UpdateTracking();
    // Raises the button without the setter's rules (the focus keeps the held-down look so).
    void ClearDownDirectly() { FDown = false; }
    void OpenDropDown(int x, int y);

    TGlyphButtonState FState = gbsUp;
    bool FDragging = false;
    bool FMouseInside = false;
    bool FMenuTracking = false;
    // Set from a drop-down menu's close to the next turn of the event loop: the click that
    // closed the menu must not press the button again.
    bool FSwallowPress = false;

private:
    void RepeatTick();
    vcl::TBitmap FGlyph;
    int FNumGlyphs = 1;
    int FGroupIndex = 0;
    int FStyle = bsAutoDetect;
    bool FDown = false;
    bool FFlat = false;
    bool FAllowAllUp = false;
    int FLayout = blGlyphTop;
    int FSpacing = -3;
    int FMargin = -1;
    int FModalResult = 0;
    bool FTransparent = false;
    bool FMarkDropDown = true;
    TComponent* FDropDownMenu = nullptr;
    int FMenuPosition = dmpBottom;
    bool FGrayedInactive = true;
    bool FWordWrap = false;
    int FAlignment = 2;  // taCenter
    bool FAllowTimer = false;
    uint16_t FInitPause = 500;
    uint16_t FRepeatInterval = 100;
    std::unique_ptr<QTimer> FRepeatTimer;
};

class Te3CustomSpeedButton : public Te3GlyphButton, public Ie3Translatable {
    VCL_CLASS(Te3CustomSpeedButton)
public:
    explicit Te3CustomSpeedButton(TComponent* owner);
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    // `_Click`: clicks only an enabled, visible button.
    void ClickCommand();
    bool CanFocus() const override;
    void SetFocus() override;
    bool PeerEvent(QEvent* e) override;
    const TClassInfo& PublishedClass() const override;

protected:
    bool IsGroupPeer(const TControl* other) const override;
    vcl::TColor FaceColor() const override { return vcl::clBtnFace; }
    bool TakesFocusOnPress() const override { return true; }
    bool DrawsFocusFrame() const override { return !Flat(); }
    void FillExclusive(QPainter& p, const QRect& r) override;

private:
    // Enter, or Space let go: the drop-down menu when there is one, then Click; a grouped
    // button stays down and the button keeps the focus.
    void PressByKey();
    static bool IsSpace(const QKeyEvent& ke);
    bool FEnabledWish = true;
    bool FLockedEdit = false;
    // Space went down on the focused button and has not been let go.
    bool FSpaceHeld = false;
};

class Te3SpeedButton : public Te3CustomSpeedButton {
    VCL_CLASS(Te3SpeedButton)
public:
    explicit Te3SpeedButton(TComponent* owner) : Te3CustomSpeedButton(owner) {}
};

class Te3_SpeedButton : public Te3SpeedButton {
    VCL_CLASS(Te3_SpeedButton)
public:
    explicit Te3_SpeedButton(TComponent* owner) : Te3SpeedButton(owner) {}
};

}  // namespace e3
