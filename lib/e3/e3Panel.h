// Panel: a container with a caption, bevels, the enabled pass-down and the read-only lock.
#pragma once

#include "e3Common.h"

namespace e3 {

class Te3CustomPanel : public vcl::TCustomControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomPanel)
public:
    explicit Te3CustomPanel(TComponent* owner);
    void SetCaption(const std::string& c) override;
    int BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(int v) { FBevelOuter = v; Repaint(); }
    int BevelInner() const { return FBevelInner; }
    void SetBevelInner(int v) { FBevelInner = v; Repaint(); }
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int v) { FBevelWidth = v; Repaint(); }
    int Alignment() const { return FAlignment; }
    void SetAlignment(int v) { FAlignment = v; Repaint(); }

    // The enabled rule of containers: passes the state down while Enabling is set.
    void SetEnabled(bool v) override;
    bool EnabledWish() const { return FEnabledWish; }
    bool Enabling() const { return FEnabling; }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    TMandatoryMark& Mark() { return FMark; }

    bool ClicksOnMouseUp() const override { return true; }
    bool PropertyIsTranslatable(const std::string& name) const override { return NameInList(name, "CAPTION HINT"); }
    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
    // Whether a child is left alone when the state is passed down.
    virtual bool SkipChild(TControl* c) const;

private:
    int FBevelOuter = 2;  // bvRaised
    int FBevelInner = 0;
    int FBevelWidth = 1;
    int FAlignment = 2;  // taCenter
    bool FEnabledWish = true;
    bool FEnabling = false;
    bool FLockedEdit = false;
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
