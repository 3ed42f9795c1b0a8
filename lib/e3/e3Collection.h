// Collection editor: a toolbar of small glyph buttons ("New", "Delete" and those a text form
// adds) above a data-list grid; every button and menu item raises one event naming the button's
// function, and the server does the work. Also the data grid of the library.
#pragma once

#include <string>
#include <vector>

#include "e3DLDrawGrid.h"
#include "e3Menus.h"
#include "e3Panel.h"
#include "e3Simple.h"
#include "e3SpeedButton.h"

namespace e3 {

class Te3BaseCollection;

class Te3_CollSpeedButton : public Te3_SpeedButton {
    VCL_CLASS(Te3_CollSpeedButton)
public:
    explicit Te3_CollSpeedButton(TComponent* owner);
    const std::string& FunctionName() const { return FFunctionName; }
    void SetFunctionName(const std::string& v);
    const std::string& GlyphName() const { return FGlyphName; }
    void SetGlyphName(const std::string& v);
    void SetParent(vcl::TWinControl* parent) override;
    void SetVisible(bool v) override;
    void Loaded() override;
    // Names the button after its editor and its function.
    void NameAnew();
    // The editor whose toolbar the button is on (its parent, or the owner of its parent panel).
    Te3BaseCollection* Editor() const;
    // The width rule: 39 with a drop-down mark, else 30.
    void ApplyWidthRule();
    const TClassInfo& PublishedClass() const override;

protected:
    void DoSetName(const std::string& name) override;

private:
    void KeepOrder();
    std::string FFunctionName;
    std::string FGlyphName;
    bool FNaming = false;
    bool FOrdering = false;
};

class Te3BaseCollection : public Te3CustomPanel, public ICollectionKeyTarget {
    VCL_CLASS(Te3BaseCollection)
public:
    explicit Te3BaseCollection(TComponent* owner);
    ~Te3BaseCollection() override;

    Te3_Panel* LeftPanel() const { return FLeftPanel; }
    Te3_Panel* ToolbarPanel() const { return FToolbar; }
    Te3_DLDrawGrid* DrawGrid() const { return FGrid; }
    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    Te3_SpeedButton* Button(int i) const;
    int IndexOfButton(const TComponent* b) const;
    Te3_CollSpeedButton* AddButton(const std::string& functionName, const std::string& glyphName);
    Te3_CollSpeedButton* FindButton(const std::string& functionName) const;
    void AddButtonMenuItem(const std::string& functionName, const std::string& args);
    void ClearButtonMenu(const std::string& functionName);
    void ClearButtons();
    // The click handler of every toolbar button, drop-down menu item and drop-down menu.
    void ButtonClick(vcl::TObject* sender);
    virtual void DoCollButtonClick(Te3SpeedButton* button, int menuItemIndex);
    void CollectionKey(uint16_t key, vcl::TShiftState shift) override;
    // Button list membership, kept by the toolbar buttons themselves.
    void JoinButton(Te3_SpeedButton* b);
    void LeaveButton(Te3_SpeedButton* b);
    const std::vector<Te3_SpeedButton*>& Buttons() const { return FButtons; }

    int MenuPosition() const { return FMenuPosition; }
    void SetMenuPosition(int v);
    int Style() const { return FStyle; }
    void SetStyle(int v);
    bool ButtonCaptions() const { return FButtonCaptions; }
    void SetButtonCaptions(bool v) { FButtonCaptions = v; }
    void SetLockedEdit(bool v) override;
    void SetParent(vcl::TWinControl* parent) override;
    void Loaded() override;
    void Notification(TComponent* c, vcl::TOperation op) override;
    const TClassInfo& PublishedClass() const override;

protected:
    void DoSetName(const std::string& name) override;
    void BeforeDestruction() override;

private:
    Te3_Panel* FLeftPanel = nullptr;
    vcl::TControl* FRule = nullptr;
    Te3_Panel* FToolbar = nullptr;
    Te3_DLDrawGrid* FGrid = nullptr;
    std::vector<Te3_SpeedButton*> FButtons;
    int FMenuPosition = dmpBottom;
    int FStyle = 0;  // csONL
    std::vector<std::string> FMenuImageNames;
    bool FButtonCaptions = false;
    bool FWired = false;
};

class Te3CustomCollection : public Te3BaseCollection {
    VCL_CLASS(Te3CustomCollection)
public:
    explicit Te3CustomCollection(TComponent* owner);
};

class Te3Collection : public Te3CustomCollection {
    VCL_CLASS(Te3Collection)
public:
    explicit Te3Collection(TComponent* owner) : Te3CustomCollection(owner) {}
};

class Te3_Collection : public Te3Collection {
    VCL_CLASS(Te3_Collection)
public:
    explicit Te3_Collection(TComponent* owner) : Te3Collection(owner) {}
};

// ---- data grid ------------------------------------------------------------------------------

// The data-aware grid: no window of the program shows a data set, so scaling and fitting find
// no data set and leave the widths alone; the events and settings are kept.
class Te3CustomDBGrid : public vcl::TCustomControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomDBGrid)
public:
    explicit Te3CustomDBGrid(TComponent* owner);
    bool ScaleCol() const { return FScaleCol; }
    void SetScaleCol(bool v);
    bool HasDataSet() const { return false; }
    bool Measuring() const { return FMeasuring; }
    int MeasuredWidth() const { return FMeasuredWidth; }
    // Column widths of the grid's columns (the data set's fields).
    std::vector<int>& ColumnWidths() { return FWidths; }
    std::vector<bool>& ColumnVisible() { return FVisible; }
    // Scales the columns to the client width (only with a data set).
    void ScaleColumns();
    void FitColumn(int col, int width);
    // The mouse-down rules before the grid's own.
    void GridMouseDown(vcl::TMouseButton b, vcl::TShiftState s, int x, int y);
    bool PeerEvent(QEvent* e) override;
    const TClassInfo& PublishedClass() const override;

protected:
    // Places (or scrolls) its children itself.
    bool ArrangesChildren() const override { return true; }
    void BoundsChanged() override;

private:
    bool FScaleCol = false;
    bool FMeasuring = false;
    int FMeasuredWidth = 0;
    std::vector<int> FWidths;
    std::vector<bool> FVisible;
};

class Te3DBGrid : public Te3CustomDBGrid {
    VCL_CLASS(Te3DBGrid)
public:
    explicit Te3DBGrid(TComponent* owner) : Te3CustomDBGrid(owner) {}
};

class Te3_DBGrid : public Te3DBGrid {
    VCL_CLASS(Te3_DBGrid)
public:
    explicit Te3_DBGrid(TComponent* owner) : Te3DBGrid(owner) {}
};

}  // namespace e3
