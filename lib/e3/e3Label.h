// Label: a caption on its parent, clickable, enabled-aware, optionally shortened with "..."
// to fit its width.
#pragma once

#include <functional>

#include "e3Containers.h"

namespace e3 {

enum TTextLayout { tlTop = 0, tlCenter, tlBottom };

// The caption shortened so that it fits `width`: characters are removed at the start
// (taLeftJustify), the end (taRightJustify) or in the middle (taCenter) and "..." put in
// their place. `textWidth` measures a text. Empty when nothing fits.
std::string ShortenCaption(const std::string& caption, int width, int deleteAlign,
                           const std::function<int(const std::string&)>& textWidth);

class Te3CustomLabel : public vcl::TControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomLabel)
public:
    explicit Te3CustomLabel(TComponent* owner);
    void SetCaption(const std::string& c) override;
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    int Alignment() const { return FAlignment; }
    void SetAlignment(int a) {
        FAlignment = a;
        Repaint();
    }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool w) {
        FWordWrap = w;
        AdjustBounds();
        Repaint();
    }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool a) {
        FAutoSize = a;
        AdjustBounds();
        Repaint();
    }
    // With AutoSize, sizes the label to its caption (a right-justified label keeps its right
    // edge; a word-wrapped one its width limit).
    void AdjustBounds();
    void Loaded() override;
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool t) {
        FTransparent = t;
        UpdatePeer();
    }
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool v) {
        FShowAccelChar = v;
        Repaint();
    }
    int Layout() const { return FLayout; }
    void SetLayout(int v) {
        FLayout = v;
        Repaint();
    }
    bool Scale() const { return FScale; }
    void SetScale(bool v) {
        FScale = v;
        Repaint();
    }
    int DeleteAlign() const { return FDeleteAlign; }
    void SetDeleteAlign(int v) {
        FDeleteAlign = v;
        Repaint();
    }
    TComponent* FocusControl() const { return FFocusControl; }
    // Kept until the control is freed elsewhere.
    void SetFocusControl(TComponent* c);
    void Notification(TComponent* c, vcl::TOperation op) override;
    // The text the label draws now (the caption, shortened when Scale asks for it).
    std::string DisplayText() const;
    // How often the caption was written to the window (a repeated caption is not).
    int CaptionWrites() const { return FCaptionWrites; }
    bool ClicksOnMouseUp() const override { return true; }
    // The caption's accelerator focuses FocusControl (with ShowAccelChar, when enabled).
    bool DialogChar(uint16_t key) override;
    void UpdatePeer() override;
    bool PeerEvent(QEvent* e) override;
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    bool PeerPaintsFromControl() const override;
    void FontChanged() override;

private:
    bool FEnabledWish = true;
    int FAlignment = 0;
    bool FWordWrap = false;
    bool FAutoSize = false;
    bool FTransparent = false;
    bool FShowAccelChar = true;
    int FLayout = tlCenter;
    bool FScale = false;
    int FDeleteAlign = 1;  // taRightJustify
    int FCaptionWrites = 0;
    TComponent* FFocusControl = nullptr;
};

class Te3Label : public Te3CustomLabel {
    VCL_CLASS(Te3Label)
public:
    explicit Te3Label(TComponent* owner) : Te3CustomLabel(owner) {}
};

class Te3_Label : public Te3Label {
    VCL_CLASS(Te3_Label)
public:
    explicit Te3_Label(TComponent* owner) : Te3Label(owner) {}
};

}  // namespace e3
