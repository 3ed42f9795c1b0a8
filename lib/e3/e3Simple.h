// Simple controls of the library: image, bevel, list box, header control and radio group.
#pragma once

#include <QRect>

#include "e3Containers.h"
#include "vclCollections.h"
#include "vclImages.h"

class QListWidget;
class QButtonGroup;

namespace e3 {

// ---- image --------------------------------------------------------------------------------

// Where a picture of size (w, h) is drawn in a client area (cw, ch).
QRect ImageDestRect(int w, int h, int cw, int ch, bool stretch, bool proportional, bool center);

// Shows the bitmap held in FPicture. Setting Center, Stretch, Proportional, Transparent or
// AutoSize stores the flag and then calls PictureChanged, even when the value is unchanged.
// SetIncrementalDisplay only stores its flag.
class Te3CustomImage : public vcl::TControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomImage)
public:
    explicit Te3CustomImage(TComponent* owner);
    // Gives the member bitmap itself. A change made through this pointer does not pass through
    // PictureChanged, unlike SetPicture and the layout setters.
    vcl::TBitmap* Picture() { return &FPicture; }
    void SetPicture(const vcl::TBitmap* b);
    bool Center() const { return FCenter; }
    void SetCenter(bool v) {
        FCenter = v;
        PictureChanged();
    }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool v) {
        FStretch = v;
        PictureChanged();
    }
    bool Proportional() const { return FProportional; }
    void SetProportional(bool v) {
        FProportional = v;
        PictureChanged();
    }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) {
        FTransparent = v;
        PictureChanged();
    }
    bool IncrementalDisplay() const { return FIncrementalDisplay; }
    void SetIncrementalDisplay(bool v) { FIncrementalDisplay = v; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) {
        FAutoSize = v;
        PictureChanged();
    }
    QRect DestRect() const;
    bool ClicksOnMouseUp() const override { return true; }
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    void PictureChanged();
    // Held by value, so the picture lives and dies with the control.
    vcl::TBitmap FPicture;
    bool FCenter = false, FStretch = false, FProportional = false, FTransparent = false,
         FIncrementalDisplay = false;
    bool FAutoSize = false;
};
// Adds nothing but a constructor that forwards to Te3CustomImage. It has its own VCL_CLASS line,
// as Te3_Image below does.
class Te3Image : public Te3CustomImage {
    VCL_CLASS(Te3Image)
public:
    explicit Te3Image(TComponent* owner) : Te3CustomImage(owner) {}
};
class Te3_Image : public Te3Image {
    VCL_CLASS(Te3_Image)
public:
    explicit Te3_Image(TComponent* owner) : Te3Image(owner) {}
};

// ---- bevel --------------------------------------------------------------------------------

enum TBevelShape { bsBox = 0, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
// Both enums start at 0 and are kept as plain ints in FShape and FStyle. As a result bsBox and
// bsLowered share the value 0.
enum TBevelStyle { bsLowered = 0, bsRaised };

// Draws a box, frame, single line or spacer in one of two styles. Each setter goes through
// SetVisual, so a change always ends in a repaint.
class Te3CustomBevel : public vcl::TControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomBevel)
public:
    explicit Te3CustomBevel(TComponent* owner);
    int Shape() const { return FShape; }
    void SetShape(int v) { SetVisual(FShape, v); }
    int Style() const { return FStyle; }
    void SetStyle(int v) { SetVisual(FStyle, v); }
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) { SetVisual(FCtl3D, v); }
    vcl::TColor Frame2DColor() const { return FFrame2DColor; }
    void SetFrame2DColor(vcl::TColor v) { SetVisual(FFrame2DColor, v); }
    // Counts the visual changes that took effect since construction; it is never reset. Setting a
    // property to the value it already has leaves the count as it is.
    int Repaints() const { return FRepaints; }
    void PaintTo(class QPainter& p) const;
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    // Ignores a value equal to the current one; otherwise it stores it, counts the change and
    // repaints. For example, SetShape(bsFrame) on a new bevel moves FShape from 0 to 1 and
    // FRepaints from 0 to 1. Calling it again returns at the equality check.
    template <class T>
    void SetVisual(T& f, T v) {
        if (f == v) return;
        f = v;
        ++FRepaints;
        Repaint();
    }
    // Neither this field nor FStyle is checked against the enum range, since SetShape and SetStyle
    // take any int.
    int FShape = bsBox;
    int FStyle = bsLowered;
    bool FCtl3D = false;
    vcl::TColor FFrame2DColor = vcl::clBlack;
    int FRepaints = 0;
};
class Te3Bevel : public Te3CustomBevel {
    VCL_CLASS(Te3Bevel)
public:
    explicit Te3Bevel(TComponent* owner) : Te3CustomBevel(owner) {}
};
class Te3_Bevel : public Te3Bevel {
    VCL_CLASS(Te3_Bevel)
public:
    explicit Te3_Bevel(TComponent* owner) : Te3Bevel(owner) {}
};

// ---- list box -----------------------------------------------------------------------------

class Te3CustomListBox : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomListBox)
public:
    explicit Te3CustomListBox(TComponent* owner);
    // Returns a copy of the list, so changing the result leaves the control's items as they are.
    // Change them through AddItem or SetItemsText.
    std::vector<std::string> Items() const { return FItems; }
    std::string ItemsText() const;
    void SetItemsText(const std::string& text);
    void AddItem(const std::string& s);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int v);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool v);
    bool MultiSelect() const { return FMultiSelect; }
    // Stores the flag and pushes it to the peer each time, even when it is unchanged.
    void SetMultiSelect(bool v) {
        FMultiSelect = v;
        UpdatePeer();
    }
    void SetEnabled(bool v) override;
    void Loaded() override;
    bool EnabledWish() const { return FEnabledWish; }
    // The colour defaults are clBtnFace for disabled and clWindow for enabled. Only the disabled
    // colour has a setter.
    vcl::TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(vcl::TColor c);
    vcl::TColor EnabledColor() const { return FEnabledColor; }
    void UpdatePeer() override;
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    std::vector<std::string> FItems;
    // Starts at -1, before any item is chosen.
    int FItemIndex = -1;
    bool FSorted = false;
    bool FMultiSelect = false;
    bool FEnabledWish = true;
    vcl::TColor FDisabledColor = vcl::clBtnFace;
    vcl::TColor FEnabledColor = vcl::clWindow;
    bool FSyncing = false;
};
class Te3ListBox : public Te3CustomListBox {
    VCL_CLASS(Te3ListBox)
public:
    explicit Te3ListBox(TComponent* owner) : Te3CustomListBox(owner) {}
};
class Te3_ListBox : public Te3ListBox {
    VCL_CLASS(Te3_ListBox)
public:
    explicit Te3_ListBox(TComponent* owner) : Te3ListBox(owner) {}
};

// ---- header control -----------------------------------------------------------------------

struct THeaderSection {
    std::string Text;
    // Starting width in pixels. MinWidth 0 and MaxWidth 10000 are the bounds that
    // THeaderSectionItem keeps it within.
    int Width = 50;
    int MinWidth = 0;
    int MaxWidth = 10000;
    bool AllowClick = true;
    // Index into the header's Images list; it starts at -1.
    int ImageIndex = -1;
};

// Declared ahead so that THeaderSections can point back at its header.
class Te3CustomHeaderControl;

// One section of the header's "Sections" collection ("Sections[1].Width"). The width stays
// within MinWidth and MaxWidth; a change repaints the header.
class THeaderSectionItem : public vcl::TCollectionItem {
    VCL_CLASS(THeaderSectionItem)
public:
    using vcl::TCollectionItem::TCollectionItem;
    // Gives read-only access to the section's values. Changes go through the setters below.
    const THeaderSection& Data() const { return FData; }
    void SetText(const std::string& t);
    void SetWidth(int w);
    void SetMinWidth(int w);
    void SetMaxWidth(int w);
    // Stores the flag directly, without calling Changed as the other setters can.
    void SetAllowClick(bool v) { FData.AllowClick = v; }
    void SetImageIndex(int i);

private:
    void Changed();
    THeaderSection FData;
};

// Collection of THeaderSectionItem that remembers its header control, so an item can reach the
// control through Owner(). The pointer is not owned.
class THeaderSections : public vcl::TCollection {
public:
    explicit THeaderSections(Te3CustomHeaderControl* owner);
    Te3CustomHeaderControl* Owner() const { return FOwner; }

private:
    Te3CustomHeaderControl* FOwner;
};

class Te3CustomHeaderControl : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomHeaderControl)
public:
    explicit Te3CustomHeaderControl(TComponent* owner);
    // The sections as they stand now.
    std::vector<THeaderSection> Sections() const;
    // The live collection, as opposed to Sections(), which returns a copy of the section values.
    THeaderSections* SectionList() { return &FSections; }
    void AddSection(const std::string& text, int minWidth);
    void ClearSections();
    // The section under x, -1 when none.
    int SectionAt(int x) const;
    // The text a section shows: its caption, ending in an ellipsis when wider than the
    // section less the style's margins.
    std::string SectionDisplayText(int i) const;
    static int TextMargin();
    void SectionClick(int index);
    // The list the sections take their images from (by their ImageIndex); none by default.
    vcl::TImageList* Images() const { return FImages; }
    void SetImages(vcl::TImageList* images);
    // The image section i shows, null without one.
    QPixmap SectionImage(int i) const;
    void Notification(TComponent* c, vcl::TOperation op) override;
    ~Te3CustomHeaderControl() override;
    bool PeerEvent(QEvent* e) override;
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    // Held by value, so the sections are created and destroyed with the control.
    THeaderSections FSections;
    // Not owned by the control; it is null until SetImages is called.
    vcl::TImageList* FImages = nullptr;
};
class Te3HeaderControl : public Te3CustomHeaderControl {
    VCL_CLASS(Te3HeaderControl)
public:
    explicit Te3HeaderControl(TComponent* owner) : Te3CustomHeaderControl(owner) {}
};
class Te3_HeaderControl : public Te3HeaderControl {
    VCL_CLASS(Te3_HeaderControl)
public:
    explicit Te3_HeaderControl(TComponent* owner) : Te3HeaderControl(owner) {}
};

// ---- radio group --------------------------------------------------------------------------

class Te3CustomRadioGroup : public vcl::TWinControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomRadioGroup)
public:
    explicit Te3CustomRadioGroup(TComponent* owner);
    // Returns a reference rather than a copy, unlike the list box. It stays valid only until the
    // items are set again.
    const std::vector<std::string>& Items() const { return FItems; }
    // One item a line, each line ended by a line break.
    std::string ItemsString() const;
    void SetItemsString(const std::string& text);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int v);
    int Columns() const { return FColumns; }
    void SetColumns(int v);
    void SetCaption(const std::string& c) override;
    void UpdatePeer() override;
    // Where item i stands: the items fill equal rows, column by column, below the caption
    // band and inside the frame.
    QRect ItemRect(int i) const;
    const TClassInfo& PublishedClass() const override;

protected:
    // Places (or scrolls) its children itself.
    bool ArrangesChildren() const override { return true; }
    QWidget* CreatePeer(QWidget* parentWidget) override;
    void BoundsChanged() override;
    void FontChanged() override;

private:
    void RebuildButtons();
    void ArrangeButtons();
    std::vector<std::string> FItems;
    // Starts at -1, before any item is chosen.
    int FItemIndex = -1;
    // Items fill the columns one after another, as ItemRect describes; there is one column by
    // default.
    int FColumns = 1;
    bool FSyncing = false;
};
class Te3RadioGroup : public Te3CustomRadioGroup {
    VCL_CLASS(Te3RadioGroup)
public:
    explicit Te3RadioGroup(TComponent* owner) : Te3CustomRadioGroup(owner) {}
};
class Te3_RadioGroup : public Te3RadioGroup {
    VCL_CLASS(Te3_RadioGroup)
public:
    explicit Te3_RadioGroup(TComponent* owner) : Te3RadioGroup(owner) {}
};

// Splits a list text into its lines: CR LF, LF, CR and "||" all separate entries; a final
// separator does not make an empty entry.
std::vector<std::string> SplitListText(const std::string& text);

}  // namespace e3
