// Panel: a container with a caption, bevels, the enabled pass-down, the read-only lock, the
// mandatory mark, a size grip on command and the height rule of a dock site.
#pragma once

#include "e3Containers.h"
#include "vclDocking.h"

namespace e3 {

class Te3_Panel;

class Te3CustomPanel : public vcl::TCustomControl,
                       public Ie3Translatable,
                       public vcl::IDockSiteEvents {
    VCL_CLASS(Te3CustomPanel)
public:
    explicit Te3CustomPanel(TComponent* owner);
    void SetCaption(const std::string& c) override;
    int BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(int v) {
        FBevelOuter = v;
        Repaint();
    }
    int BevelInner() const { return FBevelInner; }
    void SetBevelInner(int v) {
        FBevelInner = v;
        Repaint();
    }
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int v) {
        FBevelWidth = v;
        Repaint();
    }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int v) {
        FBorderWidth = v;
        Repaint();
        AlignControls();
    }
    int BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(int v) {
        FBorderStyle = v;
        Repaint();
    }
    int Alignment() const { return FAlignment; }
    void SetAlignment(int v) {
        FAlignment = v;
        Repaint();
    }
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) {
        FCtl3D = v;
        Repaint();
    }
    bool ParentCtl3D() const { return FParentCtl3D; }
    void SetParentCtl3D(bool v) { FParentCtl3D = v; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool v) { FLocked = v; }
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool v) { FFullRepaint = v; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    bool DockSite() const { return FDockSite; }
    void SetDockSite(bool v) { FDockSite = v; }
    bool UseDockManager() const { return FUseDockManager; }
    void SetUseDockManager(bool v) { FUseDockManager = v; }

    // The enabled rule of containers: passes the state down while Enabling is set.
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool Enabling() const { return FEnabling; }
    bool LockedEdit() const { return FLockedEdit; }
    virtual void SetLockedEdit(bool v);
    TMandatoryMark& Mark() { return FMark; }
    const TMandatoryMark& Mark() const { return FMark; }
    // The corners of the mandatory mark in the panel's coordinates.
    TMarkTriangle MarkPoints() const;

    // Commands.
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool v);
    Te3_Panel* SizeGripPanel() const { return FSizeGripPanel; }
    bool SetFocusValue() const { return FSetFocus; }
    void SetFocusCommand(bool v);
    void BringToFront();
    void Change();

    // Dock-site height rule: called after a client was docked into the panel and after one
    // left it.
    void DockDropped(TControl* client, int clientUndockHeight);
    void Undocked(TControl* client);
    // A docked client is about to be shown (grow to its undock height) or hidden.
    void GrowForDock(TControl* client, int clientUndockHeight);
    void ShrinkAfterUndock(TControl* client) { Undocked(client); }
    void AfterDockDrop(TControl& client) override {
        DockDropped(&client, vcl::UndockHeight(client));
    }
    void AfterUnDock(TControl& client) override { Undocked(&client); }
    int HeightBeforeDocking() const { return FHeightBeforeDock; }

    // The aligned children share the area inside the border width.
    QRect AlignRect() const override;
    bool ClicksOnMouseUp() const override { return true; }
    const TClassInfo& PublishedClass() const override;
    void Notification(TComponent* c, vcl::TOperation op) override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    // Whether a child is left alone when the state is passed down.
    virtual bool SkipChild(TControl* c) const;

private:
    int FBevelOuter = 2;  // bvRaised
    int FBevelInner = 0;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    int FBorderStyle = 0;
    int FAlignment = 2;  // taCenter
    bool FCtl3D = true;
    bool FParentCtl3D = true;
    bool FLocked = false;
    bool FFullRepaint = true;
    bool FAutoSize = false;
    bool FDockSite = false;
    bool FUseDockManager = false;
    bool FEnabledWish = true;
    bool FEnabling = false;
    bool FLockedEdit = false;
    bool FSetFocus = false;
    bool FSizeGrip = false;
    Te3_Panel* FSizeGripPanel = nullptr;
    int FHeightBeforeDock = -1;
    TMandatoryMark FMark;
};

class Te3Panel : public Te3CustomPanel {
    VCL_CLASS(Te3Panel)
public:
    explicit Te3Panel(TComponent* owner) : Te3CustomPanel(owner) {}
};

class Te3_Panel : public Te3Panel {
    VCL_CLASS(Te3_Panel)
public:
    explicit Te3_Panel(TComponent* owner) : Te3Panel(owner) {}
};

}  // namespace e3
