// Splitter panel: two child controls side by side or one above the other, with a draggable
// bar between them that keeps a minimum room on either side.
#pragma once

#include "e3Containers.h"

namespace e3 {

enum TSplitterStyle { stNone = 0, stVertical, stHorizontal };

class Te3CustomSplitterPanel;

// The bar: moves while dragged, resizes the first control, draws three grip dots.
class TDotRxSplitter : public vcl::TCustomControl {
    VCL_CLASS(TDotRxSplitter)
public:
    explicit TDotRxSplitter(TComponent* owner);
    TControl* ControlFirst() const { return FFirst; }
    TControl* ControlSecond() const { return FSecond; }
    void SetControlFirst(TControl* c);
    void SetControlSecond(TControl* c);
    int TopLeftLimit() const { return FTopLeftLimit; }
    void SetTopLeftLimit(int v) { FTopLeftLimit = v; }
    int BottomRightLimit() const { return FBottomRightLimit; }
    void SetBottomRightLimit(int v) { FBottomRightLimit = v; }
    // The three grip squares (x, y of each 2 x 2 square) for the parent's style; empty when
    // the parent is no splitter panel with a direction.
    std::vector<std::pair<int, int>> GripDots() const;
    bool PeerEvent(QEvent* e) override;
    void Notification(TComponent* c, vcl::TOperation op) override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    TControl* FFirst = nullptr;
    TControl* FSecond = nullptr;
    int FTopLeftLimit = 20;
    int FBottomRightLimit = 20;
    bool FDragging = false;
    int FDragStart = 0;
    int FStartSize = 0;
};

class Te3CustomSplitterPanel : public vcl::TCustomControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomSplitterPanel)
public:
    explicit Te3CustomSplitterPanel(TComponent* owner);
    ~Te3CustomSplitterPanel() override;
    TControl* ControlFirst() const { return FBar ? FBar->ControlFirst() : nullptr; }
    TControl* ControlSecond() const { return FBar ? FBar->ControlSecond() : nullptr; }
    void SetControlFirst(TControl* c);
    void SetControlSecond(TControl* c);
    int SplitterThickNess() const { return FThickness; }
    void SetSplitterThickNess(int v);
    int SplitterStyle() const { return FStyle; }
    void SetSplitterStyle(int v);
    int TopLeftLimit() const { return FBar ? FBar->TopLeftLimit() : 1; }
    void SetTopLeftLimit(int v) {
        if (FBar) FBar->SetTopLeftLimit(v);
    }
    int BottomRightLimit() const { return FBar ? FBar->BottomRightLimit() : 1; }
    void SetBottomRightLimit(int v) {
        if (FBar) FBar->SetBottomRightLimit(v);
    }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int v) { FBorderWidth = v; }
    TDotRxSplitter* Bar() const { return FBar; }
    bool SetFocusValue() const { return FSetFocus; }
    // Keeps both sides at least at their limits (after every resize).
    virtual void ApplyLimits();
    void SetBounds(int l, int t, int w, int h) override;
    void Notification(TComponent* c, vcl::TOperation op) override;
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    void ApplyStyle();
    void SetBarControl(TControl* c, bool first);
    int FThickness = 3;
    int FStyle = stNone;
    int FBorderWidth = 0;
    bool FSetFocus = false;
    TDotRxSplitter* FBar = nullptr;
};

class Te3SplitterPanel : public Te3CustomSplitterPanel {
    VCL_CLASS(Te3SplitterPanel)
public:
    explicit Te3SplitterPanel(TComponent* owner) : Te3CustomSplitterPanel(owner) {}
};

class Te3_SplitterPanel : public Te3SplitterPanel {
    VCL_CLASS(Te3_SplitterPanel)
public:
    explicit Te3_SplitterPanel(TComponent* owner) : Te3SplitterPanel(owner) {}
};

}  // namespace e3
