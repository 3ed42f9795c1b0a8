// Group box and scroll box: plain containers that pass their enabled state and their
// read-only lock down to their children.
#pragma once

#include "e3Containers.h"

class QGroupBox;
class QPainter;
class QScrollArea;

namespace e3 {

// The class library's group frame in a box `box`: the frame's top line runs through the middle
// of the caption's line (at half the font's height, less one), the caption stands on it 8
// pixels in, over the box's colour, so that the line is broken behind the text. Etched (a
// shadow line and a light one) when ctl3D, else one window-frame line. A disabled caption is
// embossed.
void PaintGroupFrame(QPainter& p, const QRect& box, const QFont& font, const QString& caption,
                     const QPalette& palette, bool enabled, bool ctl3D);
// Where PaintGroupFrame puts the frame (its outer edge) and the caption.
QRect GroupFrameRect(const QRect& box, const QFont& font);
QRect GroupCaptionRect(const QRect& box, const QFont& font, const QString& caption);
// A Qt group box (its title and mnemonic kept) that paints itself with PaintGroupFrame: the
// widget of the group box and of the radio group.
QGroupBox* NewGroupFramePeer(QWidget* parent);

class Te3CustomGroupBox : public vcl::TCustomControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomGroupBox)
public:
    explicit Te3CustomGroupBox(TComponent* owner);
    void SetCaption(const std::string& c) override;
    void UpdatePeer() override;
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool Enabling() const { return FEnabling; }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    bool SetFocusValue() const { return FSetFocus; }
    // Children are placed from the box's outer corner, as the text forms measure them;
    // aligned children share the area below the caption band and inside the frame.
    QRect AlignRect() const override;
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    void FontChanged() override;

private:
    bool FSetFocus = false;
    bool FLockedEdit = false;
    bool FEnabling = false;
    bool FEnabledWish = true;
};

class Te3GroupBox : public Te3CustomGroupBox {
    VCL_CLASS(Te3GroupBox)
public:
    explicit Te3GroupBox(TComponent* owner) : Te3CustomGroupBox(owner) {}
};

class Te3_GroupBox : public Te3GroupBox {
    VCL_CLASS(Te3_GroupBox)
public:
    explicit Te3_GroupBox(TComponent* owner) : Te3GroupBox(owner) {}
};

enum TScrollStyle { ssNone = 0, ssHorizontal, ssVertical, ssBoth };

class Te3CustomScrollBox : public vcl::TCustomControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomScrollBox)
public:
    explicit Te3CustomScrollBox(TComponent* owner);
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool Enabling() const { return FEnabling; }
    bool LockedEdit() const { return FLockedEdit; }
    virtual void SetLockedEdit(bool v);
    int BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(int v);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v);
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool v);
    int ScrollBars() const { return FScrollBars; }
    void SetScrollBars(int v);
    bool SetFocusValue() const { return FSetFocus; }
    // Whether the peer's scroll bars may show (as needed) or are switched off.
    Qt::ScrollBarPolicy HorizontalPolicy() const { return FHPolicy; }
    Qt::ScrollBarPolicy VerticalPolicy() const { return FVPolicy; }
    void UpdatePeer() override;
    const TClassInfo& PublishedClass() const override;

protected:
    // Places (or scrolls) its children itself.
    bool ArrangesChildren() const override { return true; }
    QWidget* CreatePeer(QWidget* parentWidget) override;
    QWidget* ChildContainer() override;
    void BoundsChanged() override;

private:
    void UpdateContentSize();
    int FBorderStyle = 1;  // bsSingle
    bool FCtl3D = true;
    bool FSetFocus = false;
    bool FLockedEdit = false;
    bool FEnabledWish = true;
    bool FEnabling = false;
    bool FAutoScroll = true;
    int FScrollBars = ssNone;
    Qt::ScrollBarPolicy FHPolicy = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy FVPolicy = Qt::ScrollBarAsNeeded;
    QWidget* FContent = nullptr;
};

class Te3ScrollBox : public Te3CustomScrollBox {
    VCL_CLASS(Te3ScrollBox)
public:
    explicit Te3ScrollBox(TComponent* owner) : Te3CustomScrollBox(owner) {}
};

class Te3_ScrollBox : public Te3ScrollBox {
    VCL_CLASS(Te3_ScrollBox)
public:
    explicit Te3_ScrollBox(TComponent* owner) : Te3ScrollBox(owner) {}
};

}  // namespace e3
