// The editable draw grid (rows and columns, fixed rows and columns, selection, sizing and moving
// columns by border drag, cell geometry) and the data-list grid built on it, which shows the
// rows of a data list with titles, sorting, multi-row selection, cell editors and its own
// painting.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStaticText>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "e3Containers.h"
#include "e3DataList.h"
#include "vclImages.h"

class QPaintDevice;
class QPainter;
class QPixmap;

namespace e3 {

using TDrawCellEvent =
    std::function<void(vcl::TObject* sender, int col, int row, const QRect& rect, int state)>;

// The grid asks for the text of a cell's in-place editor (and its edit mask).
using TGetEditEvent =
    std::function<void(vcl::TObject* sender, int col, int row, std::string& value)>;
using TEditLimitEvent = std::function<void(vcl::TObject* sender, int& maxLength)>;

// The in-place editor's styles: a plain line, a line with an ellipsis button, a line with a
// button that drops a pick list down.
enum TEditStyle { esSimple = 0, esEllipsis, esPickList };

// The owner's answers for a cell's in-place editor: its style, its alignment, its pick list.
using TGetEditStyleEvent =
    std::function<void(vcl::TObject* sender, int col, int row, TEditStyle& style)>;
using TGetEditAlignEvent =
    std::function<void(vcl::TObject* sender, int col, int row, TDLAlignment& alignment)>;
using TGetPicklistEvent =
    std::function<void(vcl::TObject* sender, int col, int row, std::vector<std::string>& pickList)>;

class Te3DrawGrid;
class TRxInplaceEdit;

// The drop-down list of the in-place editor's pick-list style: at most eight rows, and an
// incremental search over the typed characters. A frameless tool window without a parent that
// stays on top and shows without taking the activation: the focus stays in the editor, which
// hands it its keys.
class TPopupListbox : public QListWidget {
public:
    static constexpr int kMaxRows = 8;
    static constexpr int kItemHeight = 11;
    static constexpr int64_t kSearchPause = 4000;  // milliseconds
    static constexpr size_t kMaxSearch = 32;
    explicit TPopupListbox(TRxInplaceEdit* editor = nullptr);
    std::vector<std::string> Items;
    int ItemIndex = -1;
    // Milliseconds of the clock the search pause is measured on (a steady clock unless set).
    std::function<int64_t()> Clock;
    const std::string& SearchText() const { return FSearch; }
    // A printable character typed at `nowMs`: the first item that starts with the search text
    // (without regard to case) is selected.
    void KeyTyped(char ch, int64_t nowMs);
    // The same for one character given in UTF-8.
    void KeyTyped(const std::string& ch, int64_t nowMs);
    // Backspace and Esc start the search anew.
    void ClearSearch() {
        FSearch.clear();
        FSearchChars = 0;
    }
    int VisibleRows() const { return std::min<int>(static_cast<int>(Items.size()), kMaxRows); }
    int ListHeight() const { return VisibleRows() * kItemHeight + 4; }
    bool ShowsScrollBar() const { return static_cast<int>(Items.size()) > kMaxRows; }
    // The list's width for a client width: the widest item when it is wider, and room for the
    // scroll bar when not every item fits.
    int ListWidth(int clientWidth, const QFontMetrics& fm, int scrollBarWidth) const;
    // Where the list opens for an editor (screen coordinates): below it, or above it when it
    // would leave the screen at the bottom.
    QPoint DropPosition(const QRect& editor, int screenHeight) const;
    // The rows of the list window made from `Items`, the current one at `ItemIndex`.
    void LoadItems();
    // The selected item's text, empty when none is.
    std::string SelectedText() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    friend class TRxInplaceEdit;
    void ShowItemIndex();
    TRxInplaceEdit* FEditor;
    // The editor's button press was handed to the list: moves select, the release closes.
    bool FHandedPress = false;
    std::string FSearch;
    size_t FSearchChars = 0;
    int64_t FLastKey = 0;
};

// The grid's in-place editor: a line edit that, in the ellipsis and pick-list styles, shows a
// button as wide as a vertical scroll bar at its right end.
class TRxInplaceEdit : public QLineEdit {
public:
    TRxInplaceEdit(QWidget* parent, Te3DrawGrid* grid);
    ~TRxInplaceEdit() override;
    TDLAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TDLAlignment a);
    TEditStyle EditStyle() const { return FEditStyle; }
    void SetEditStyle(TEditStyle s);
    int ButtonWidth() const { return FButtonWidth; }
    // The button's rectangle (empty in the simple style) and the text area beside it.
    QRect ButtonRect() const;
    QRect EditRect() const;
    // The pick list (made the first time the pick-list style is set) and the list in use.
    TPopupListbox* PickList() const { return FPickList.get(); }
    TPopupListbox* ActiveList() const { return FActiveList; }
    bool ListVisible() const { return FListVisible; }
    bool Tracking() const { return FTracking; }
    bool Pressed() const { return FPressed; }
    // Drops the pick list down; closes it, taking the selected item when `accept` is on.
    void DropDown();
    void CloseUp(bool accept);
    // The text changed (by typing or by taking an item of the list).
    void Changed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Te3DrawGrid* LiveGrid() const;
    void UpdateMargins();
    void TrackButton(const QPoint& pos);
    void StopTracking();
    Te3DrawGrid* FGrid;
    TDLAlignment FAlignment = taLeftJustify;
    int FButtonWidth;
    std::unique_ptr<TPopupListbox> FPickList;
    TPopupListbox* FActiveList = nullptr;
    TEditStyle FEditStyle = esSimple;
    bool FListVisible = false;
    bool FTracking = false;
    bool FPressed = false;
};

// Grid options, as the class library numbers them.
enum TGridOption : int {
    goFixedVertLine = 1 << 0,
    goFixedHorzLine = 1 << 1,
    goVertLine = 1 << 2,
    goHorzLine = 1 << 3,
    goRangeSelect = 1 << 4,
    goDrawFocusSelected = 1 << 5,
    goRowSizing = 1 << 6,
    goColSizing = 1 << 7,
    goRowMoving = 1 << 8,
    goColMoving = 1 << 9,
    goEditing = 1 << 10,
    goTabs = 1 << 11,
    goRowSelect = 1 << 12,
    goAlwaysShowEditor = 1 << 13,
    goThumbTracking = 1 << 14,
};
const std::vector<std::string>& GridOptionNames();

// Draw state bits of one cell.
enum TGridDrawState : int { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
enum TGridState { gsNormal = 0, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
enum TGridScrollBars { gsbNone = 0, gsbHorizontal, gsbVertical, gsbBoth };

// The font and brush that cells paint with, over the painter of the paint in progress (none
// while a column is measured).
struct TGridCanvas {
    QPainter* Painter = nullptr;
    QFont Font;
    vcl::TColor FontColor = vcl::clWindowText;
    vcl::TColor BrushColor = vcl::clWindow;
    int64_t FontStyle = 0;
    QFont ActualFont() const;
    // The metrics of the font as it renders on a paint device (the font alone without one).
    QFontMetrics Metrics(const QPaintDevice* device) const;
    int TextWidth(const std::string& s) const;
    int TextHeight(const std::string& s) const;
    void FillRect(const QRect& r) const;
};

struct TGridCoord {
    int X = 0;
    int Y = 0;
    bool operator==(const TGridCoord&) const = default;
};

class Te3DrawGrid : public vcl::TCustomControl, public Ie3Translatable {
    VCL_CLASS(Te3DrawGrid)
public:
    static constexpr int kScrollBarSize = 17;

    explicit Te3DrawGrid(TComponent* owner);
    ~Te3DrawGrid() override;

    // ---- structure ----
    int ColCount() const { return static_cast<int>(FColWidths.size()); }
    virtual void SetColCount(int v);
    int RowCount() const { return static_cast<int>(FRowHeights.size()); }
    virtual void SetRowCount(int v);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int v);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int v);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int v);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int v);
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int v);
    int ColWidth(int col) const;
    void SetColWidth(int col, int w);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int h);
    // Sets a row height without any notification or repaint (the layout pass).
    void StoreRowHeight(int row, int h);
    int Options() const { return FOptions; }
    virtual void SetOptions(int v);
    bool HasOption(int o) const { return (FOptions & o) != 0; }
    vcl::TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(vcl::TColor c);
    int ScrollBars() const { return FScrollBars; }
    void SetScrollBars(int v);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool v) { FDefaultDrawing = v; }
    int BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(int v);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) { FCtl3D = v; }
    // The in-place editor (with the editing option on).
    void ShowEditor();
    // Hides the editor; its text is written back to the cell unless `write` is off.
    void HideEditor(bool write);
    bool EditorShowing() const;
    QWidget* InplaceEditor() const { return FInplace; }
    void EditorKey(int qtKey, Qt::KeyboardModifiers mods);
    // The owner's answers for the editor of a cell (OnGetEditStyle, OnGetEditAlign,
    // OnGetPicklist) and the editor's ellipsis button (OnEditButtonClick).
    virtual TEditStyle GetEditStyle(int col, int row);
    virtual TDLAlignment GetEditAlign(int col, int row);
    virtual void GetPickList(int col, int row, std::vector<std::string>& pickList);
    virtual void EditButtonClick();
    // The editor's text changed (OnEditChange).
    virtual void EditChanged();
    // Whether the editor's text may change (a taken pick-list item is written to it).
    virtual bool CanEditModify() const { return HasOption(goEditing); }
    TGridCoord EditCell() const { return FEditCell; }
    bool FixedButtons() const { return FFixedButtons; }
    void SetFixedButtons(bool v) { FFixedButtons = v; }
    // The fixed cell whose button is being pressed with the mouse.
    bool TrackingButton() const { return FTracking; }
    bool ButtonPressed() const { return FPressed; }
    bool ButtonsSwapped() const { return FSwapped; }
    TGridCoord PressedCell() const { return FPressedCell; }

    // ---- position ----
    int Col() const { return FCurrent.X; }
    void SetCol(int v);
    int Row() const { return FCurrent.Y; }
    void SetRow(int v);
    int TopRow() const { return FTopRow; }
    void SetTopRow(int v);
    int LeftCol() const { return FLeftCol; }
    void SetLeftCol(int v);
    int VisibleColCount() const;
    int VisibleRowCount() const;
    TGridState GridState() const { return FGridState; }
    void SetGridState(TGridState s) { FGridState = s; }
    // The class library's selection: the rectangle from the anchor to the current cell.
    QRect Selection() const;
    // Moves the current cell (asks SelectCell first), then raises the click.
    void FocusCell(int col, int row, bool moveAnchor);
    void MoveCurrent(int col, int row, bool moveAnchor, bool show);

    // ---- geometry (client coordinates) ----
    int ClientWidth() const override;
    int ClientHeight() const override;
    int VertLineWidth() const;
    int HorzLineWidth() const;
    int FixedWidthPx() const;
    int FixedHeightPx() const;
    // The cell's rectangle when it is on screen, an empty rectangle otherwise.
    QRect CellRect(int col, int row) const;
    // The current cell in the peer's coordinates (past the border), cut to the cells' area: of
    // the first column shown when the current column is scrolled away in a grid that selects
    // whole rows; empty when the current row is not shown.
    QRect CurrentCellRect() const;
    // The cell under a point; -1 for a coordinate outside the cells.
    void MouseToCell(int x, int y, int& col, int& row) const;
    TGridCoord MouseCoord(int x, int y) const;
    // The column whose right border lies under x within the fixed rows, or -1.
    int SizingColumnAt(int x, int y) const;
    bool IsActiveControl() const;

    // ---- painting and input ----
    // Paints the client area (client coordinates) onto the painter.
    virtual void PaintClient(QPainter& p);
    TGridCanvas& Canvas() { return FCanvas; }
    virtual void Invalidate() { Repaint(); }
    void InvalidateCell(int, int) { Invalidate(); }
    void InvalidateRow(int) { Invalidate(); }
    // Set while the peer's paint event runs: painting then asks the server for nothing.
    bool InPaintEvent() const { return FInPaintEvent; }
    void SetInPaintEvent(bool v) { FInPaintEvent = v; }
    // Mouse and keys in client coordinates, as the peer delivers them.
    virtual void GridMouseDown(vcl::TMouseButton b, vcl::TShiftState s, int x, int y);
    virtual void GridMouseMove(vcl::TShiftState s, int x, int y);
    virtual void GridMouseUp(vcl::TMouseButton b, vcl::TShiftState s, int x, int y);
    virtual void GridKeyDown(uint16_t& key, vcl::TShiftState s);
    // The user took the vertical scroll bar to its end (its thumb dragged there, or the trough,
    // an arrow or the wheel over the bar moved it there); the grid has scrolled already.
    virtual void ScrollBarAtEnd() {}
    // The mouse left the grid.
    virtual void MouseLeft() {}
    bool PeerEvent(QEvent* e) override;
    void UpdatePeer() override;
    void UpdateScrollBars();
    void Click() override;
    void DblClick() override;

    // ---- Ie3Translatable ----
    const TClassInfo& PublishedClass() const override;

protected:
    // Places (or scrolls) its children itself.
    bool ArrangesChildren() const override { return true; }
    QWidget* CreatePeer(QWidget* parentWidget) override;
    void BoundsChanged() override;
    // The vertical scroll bar came or went: the client area is narrower or wider.
    virtual void ClientWidthChanged() {}
    // Whether the current cell may move to the cell; raises OnSelectCell.
    virtual bool SelectCell(int col, int row);
    // Column widths or row heights changed (the sizing events); a tracked fixed-cell button
    // stops.
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void TopLeftChanged();
    // Ends the tracking of a fixed-cell button: the pressed state is cleared and the mouse let
    // go.
    void StopTracking();
    virtual void ColumnMoved(int from, int to);
    // Draws one cell the class library's way (OnDrawCell).
    virtual void DrawCell(int col, int row, const QRect& rect, int state);
    // Class library's mouse-down (after the editable grid's own rules).
    void LibraryMouseDown(vcl::TMouseButton b, vcl::TShiftState s, int x, int y);
    void LibraryMouseUp(vcl::TMouseButton b, vcl::TShiftState s, int x, int y);
    int MaxTopRow() const;
    int MaxLeftCol() const;
    bool NeedsVertBar() const;
    bool NeedsHorzBar() const;
    // The border the grid paints around its client area.
    int BorderSize() const { return FBorderStyle == 1 ? 2 : 0; }

    TGridCanvas FCanvas;
    TGridCoord FCurrent{1, 1};
    TGridCoord FAnchor{1, 1};
    TGridState FGridState = gsNormal;
    int FSizingIndex = -1;
    int FSizingPos = 0;
    int FMoveIndex = 0;
    int FMovePos = 0;

private:
    void ClampInView();
    std::vector<int> FColWidths;
    std::vector<int> FRowHeights;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 18;
    int FGridLineWidth = 1;
    int FOptions = 0;
    vcl::TColor FFixedColor = vcl::clBtnFace;
    int FScrollBars = gsbBoth;
    bool FVertBarNeeded = false;  // as last told (ClientWidthChanged)
    bool FDefaultDrawing = true;
    int FBorderStyle = 1;
    bool FCtl3D = true;
    bool FFixedButtons = false;
    int FTopRow = 1;
    int FLeftCol = 1;
    bool FSyncingBars = false;
    bool FTracking = false;
    bool FNoUpdate = false;
    QWidget* FInplace = nullptr;
    TGridCoord FEditCell{-1, -1};
    bool FPressed = false;
    TGridCoord FPressedCell{-1, -1};
    // A right-button press on a fixed cell handled as a left-button press.
    bool FSwapped = false;
    bool MayActAsButton(TGridCoord c);
    void TrackButton(int x, int y);
    bool FInPaintEvent = false;
};

class Te3CustomDLDrawGrid : public Te3DrawGrid {
    VCL_CLASS(Te3CustomDLDrawGrid)
public:
    static constexpr vcl::TColor kSecondColor = 15986408;
    static constexpr vcl::TColor kWatermarkColor = 15380656;

    explicit Te3CustomDLDrawGrid(TComponent* owner);
    ~Te3CustomDLDrawGrid() override;

    TDLColumns* Columns() const { return FColumns.get(); }
    TDLColumn* Column(int dataCol) const { return FColumns->Existing(dataCol); }
    bool LockedEdit() const { return FLockedEdit; }
    void SetLockedEdit(bool v);
    bool ScaleCol() const { return FScaleCol; }
    void SetScaleCol(bool v);
    bool DrawLines() const { return FDrawLines; }
    void SetDrawLines(bool v);
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool v) { FRowSelect = v; }
    bool RangeSelect() const { return FRangeSelect; }
    void SetRangeSelect(bool v);
    bool ColMoving() const { return FColMoving; }
    void SetColMoving(bool v);
    TCustomDGDataList* DataList() const { return FDataList; }
    void SetDataList(TCustomDGDataList* list);
    // Columns added later get their own entries in the column map.
    void SetColCount(int v) override;
    bool TitleVisible() const { return FTitleVisible; }
    void SetTitleVisible(bool v);
    int TitleHeight() const { return FTitleHeight; }
    void SetTitleHeight(int v);
    bool TwoColors() const { return FTwoColors; }
    void SetTwoColors(bool v) { FTwoColors = v && HasOption(goRowSelect); }
    void ForceTwoColors(bool v) { FTwoColors = v; }
    bool AdjustRows() const { return FAdjustRows; }
    void SetAdjustRows(bool v) { FAdjustRows = v; }
    vcl::TColor SecondColor() const { return FSecondColor; }
    void SetSecondColor(vcl::TColor c) {
        FSecondColor = c;
        Invalidate();
    }
    bool Indicator() const { return FIndicator; }
    void SetIndicator(bool v) {
        FIndicator = v;
        Invalidate();
    }
    int SortCol() const { return FSortCol; }
    char SortType() const { return FSortType; }
    int ColumnMap(int displayPos) const;
    int HitRow() const { return FMouseCoord.Y; }
    TGridCoord MouseDownCell() const { return FMouseDownCell; }
    // The column under the mouse pointer; while a left press is handled, the pressed column.
    int MouseColNow() const;
    int MouseColStore() const { return FMouseColStore; }
    void SetMouseColStore(int v) { FMouseColStore = v; }
    int EditorRow() const { return FEditorRow; }
    int EditorCol() const { return FEditorCol; }
    const std::vector<int>& SelectedRows() const { return FSelectedRows; }
    bool RowSelected(int gridRow) const;
    QRect RangeRect() const { return FRange; }
    bool WatermarkOn() const { return FWatermarkOn; }
    const std::string& WatermarkText() const { return FWatermarkText; }
    int WatermarkAngle() const { return FWatermarkAngle; }
    const std::string& HintText() const { return FHintText; }
    bool HintShown() const { return FHintShown; }
    // The hint window (made on first use) and the screen rectangle it was last shown in.
    QWidget* HintWindow() const { return FHintWindow.data(); }
    QRect HintRect() const { return FHintRect; }
    bool Measuring() const { return FMeasuring; }
    int MeasuredWidth() const { return FMeasuredWidth; }

    // Commands and read-outs.
    int DataRowOf(int gridRow) const { return FTitleVisible ? gridRow - 1 : gridRow; }
    int RowCmd() const { return DataRowOf(Row()); }
    void SetRowCmd(int v);
    void SetColCmd(int v);
    int RowCountCmd() const { return DataRowOf(RowCount()); }
    void SetRowCountCmd(int v) { SetRowCount(FTitleVisible ? v + 1 : v); }
    std::string RowSelectListText() const;
    std::string RangeSelectRectText() const;
    std::string WidthDataText() const;
    void SortColTypeCommand(const std::string& v);
    void ShowEditorCommand(const std::string& v);
    void ShowStringCommand(const std::string& v);
    void ReDrawSizeCommand();
    void ClearSelect();
    void SelectAll();

    // Behaviour.
    void ShowCellEditor(int col, int row, bool force);
    void EditorEntered(TWinControl* editor);
    void EditorExited(TWinControl* editor);
    void EditorKeyDown(TWinControl* editor, uint16_t& key);
    void SortByColumn(int dataCol);
    // Fits a column to its widest text.
    void FitColumn(int col);
    // Scaling of the columns to the client width (all, or around the sized column).
    void ScaleColumns();
    void ScaleAround(int sized);
    // The width column `c` needs to show the widest of its cached values whole (0 for a column
    // without ShowWhole or without values).
    int WholeWidth(int c);
    // The width column `c` needs to show the widest of its cached text values whole, whatever
    // its marks (0 for a column of images or without values).
    int ValuesWidth(int c);
    // The width column `c` needs to show its text title on one line (0 without a text title).
    int TitleWidth(int c);
    void RememberWidths();
    const std::vector<int>& BaseWidths() const { return FBaseWidths; }
    // Data row of the cell `GetCellText` of the cell interface reads.
    bool GetCellText(int col, int gridRow, std::string& text, std::string& secondText);

    // Painting.
    void PaintClient(QPainter& p) override;
    // The layout pass: fetches the rows on screen that are not cached, then works out the row
    // heights; it runs before painting, never inside a paint event.
    void PrepareView();
    void Invalidate() override;
    // Asks the data list for the rows on screen that it has not cached.
    void EnsureVisibleRows();
    int RowHeightNeeded(int gridRow);
    // The pieces the cell painter of the data list uses.
    void DrawTextCell(const std::string& text, QRect rect, int alignment, int vertAlign,
                      bool wordWrap, int dataCol, int gridRow, bool title);
    void DrawImageCell(const vcl::TBitmap* bmp, const QRect& rect, int alignment, int vertAlign,
                       bool invert);
    vcl::TBitmap* GetImage(vcl::TObject* sender, const std::string& name);
    void DrawSortArrow(int dataCol, int gridRow, const QRect& rect);
    std::string ShortenTextWithEllipsis(const std::string& text, const QRect& rect,
                                        int where) const;
    // The lines a word-wrapped cell of `rect` shows of `text`: the text laid out at its words;
    // where it does not fit (a word wider than the cell, more lines than the cell holds) the
    // last line shown ends in an ellipsis. `cut` tells whether it fitted.
    std::vector<std::string> WrappedCellLines(const std::string& text, const QRect& rect,
                                              int vertAlign, bool& cut) const;
    void DrawSpanningCell(int dataCol, int span, int startCol, const std::string& text,
                          const QRect& rect);
    bool ActiveInForm() const { return IsActiveControl(); }
    // The grid's font as the paint in progress uses it.
    const QFont& PaintFont() const { return FPaintFont; }

    // Input.
    void GridMouseDown(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) override;
    void GridMouseMove(vcl::TShiftState s, int x, int y) override;
    void GridMouseUp(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) override;
    void GridKeyDown(uint16_t& key, vcl::TShiftState s) override;
    void ScrollBarAtEnd() override;
    void MouseLeft() override { HideHint(); }
    void Click() override;
    void Notification(TComponent* c, vcl::TOperation op) override;
    // The list is going away (told by the list itself).
    void DataListGone(TCustomDGDataList* list);

protected:
    bool SelectCell(int col, int row) override;
    void BoundsChanged() override;
    void ClientWidthChanged() override;
    void DrawCell(int col, int row, const QRect& rect, int state) override;
    void BeforeDestruction() override;

private:
    void AddSelected(int row);
    void RemoveSelected(int row);
    void SelectRange(int from, int to);
    void PaintRun(QPainter& p, int startCol, int startRow, int stopX, int stopY, int startX,
                  int startY, vcl::TColor color, int baseState);
    void PaintTitle(int dataCol, const QRect& rect);
    void ShowCellHint(int x, int y);
    void HideHint();
    void DrawIndicator(QPainter& p, int gridRow);
    void DrawWatermark(QPainter& p);
    bool IsEmptyGrid() const;

    std::unique_ptr<TDLColumns> FColumns;
    bool FLockedEdit = false;
    bool FScaleCol = true;
    bool FDrawLines = true;
    bool FRowSelect = false;
    bool FRangeSelect = false;
    bool FColMoving = false;
    std::vector<int> FBaseWidths;
    // What the ShowWhole columns needed when the columns were last scaled, by column.
    std::vector<int> FWholeWidths;
    // Whether the columns were last scaled with no row at hand.
    bool FScaledWithoutValues = false;
    // Whether the columns were scaled to the client width once (by ScaleCol or _RedrawSize):
    // titles shown after that are measured into the widths again.
    bool FColumnsScaled = false;
    // Takes room for the ShowWhole columns among `scalable` from the other scalable columns,
    // then for the text titles from the columns wider than their titles and values need.
    void GiveWholeColumnsRoom(const std::vector<int>& scalable);
    TCustomDGDataList* FDataList = nullptr;
    std::vector<int> FColumnMap;
    int FShiftDirection = 0;
    int FSortCol = -1;
    char FSortType = 'N';
    bool FMeasuring = false;
    int FMeasuredWidth = 0;
    bool FTitleVisible = false;
    int FTitleHeight = 18;
    int FEditorRow = 0;
    int FEditorCol = 0;
    bool FTwoColors = false;
    bool FAdjustRows = true;
    vcl::TColor FSecondColor = kSecondColor;
    TGridCoord FMouseCoord{0, 0};
    TGridCoord FMouseDownCell{0, 0};
    bool FPressing = false;  // a left press is being handled (MouseCol reads its column)
    TGridCoord FHintCell{0, 0};
    std::string FHintText;
    bool FHintShown = false;
    QPointer<QWidget> FHintWindow;  // a child of the grid's window, which may go first
    QRect FHintRect;
    bool FClickConsumed = false;
    bool FWatermarkOn = false;
    std::string FWatermarkText;
    int FWatermarkAngle = 0;
    bool FIndicator = false;
    int FMouseColStore = 0;
    std::vector<int> FSelectedRows;
    std::unordered_set<int> FSelectedSet;
    void ClearSelected();
    QRect FRange{QPoint(-1, -1), QPoint(-1, -1)};
    int FLastMouseX = -1, FLastMouseY = -1;
    bool FSizedByDouble = false;
    bool FScaling = false;
    bool FLayoutPending = false;
    bool FRowsEnsured = false;
    QFont FPaintFont;
    // Laid-out texts and their widths, for the font they were measured in: a page painted again
    // shapes no text again.
    struct TTextCache;
    std::unique_ptr<TTextCache> FTextCache;
    TTextCache& TextCache(const QFont& font) const;
    void LayoutRows();
    // The display position that shows a data column.
    int DisplayPosOf(int dataCol) const;
};

class Te3DLDrawGrid : public Te3CustomDLDrawGrid {
    VCL_CLASS(Te3DLDrawGrid)
public:
    explicit Te3DLDrawGrid(TComponent* owner) : Te3CustomDLDrawGrid(owner) {}
};

class Te3_DLDrawGrid : public Te3DLDrawGrid {
    VCL_CLASS(Te3_DLDrawGrid)
public:
    explicit Te3_DLDrawGrid(TComponent* owner) : Te3DLDrawGrid(owner) {}
};

// The library's bitmap of that name (LibraryImagePng), or nullptr.
const vcl::TBitmap* ProgramBitmap(const std::string& name);

}  // namespace e3
