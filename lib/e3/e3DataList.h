// The client end of a data-list grid: the row cache filled from the server's pages, the cell
// format, the structural events passed to the server, and the column settings of the grid.
#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "e3Common.h"
#include "e3Events.h"
#include "vclCollections.h"

class QRect;
class QTimer;

namespace e3 {

class Te3CustomDLDrawGrid;

enum TDLColumnType { csString = 0, csBoolean, csImage };
// Horizontal alignment in the class library's order.
enum TDLAlignment { taLeftJustify = 0, taRightJustify, taCenter };
// Vertical alignment of cell contents.
enum TDLVertAlign { vaTopJustify = 0, vaCenterJustify, vaBottomJustify };

const std::vector<std::string>& DLColumnTypeNames();
const std::vector<std::string>& DLVertAlignNames();

// The page separators of the wire.
inline constexpr std::string_view kCellEnd = ">|<";
inline constexpr std::string_view kFieldSep = "^^";
inline constexpr std::string_view kLineBreak = "<|>";

// The class library's integer reader: leading blanks, a sign, decimal or "$" hexadecimal, and
// nothing after the number; false when the text is no 32-bit number.
bool ReadCellInteger(std::string_view text, int& value);

// Cuts one cell into its fields. The span is preset to 1; the colours and the second text keep
// the caller's values unless the cell sets them.
void ParseDLCell(std::string_view cell, std::string& text, int& span, int& fontColor,
                 int& backgroundColor, std::string& secondText);

// The number of columns a cell covers (its span field, as ParseDLCell reads it).
int CellSpan(std::string_view cell);

// A cached row cut into its cells; each cell is a view into the row text.
std::vector<std::string_view> SplitRowCells(std::string_view row);

class TDLColumnTitle;
class TDLColumns;

class TDLColumn : public vcl::TCollectionItem {
    VCL_CLASS(TDLColumn)
public:
    explicit TDLColumn(vcl::TCollection* c);
    ~TDLColumn() override;
    TDLColumnTitle* Title() const { return FTitle; }
    int Alignment() const { return FAlignment; }
    void SetAlignment(int v) { FAlignment = v; }
    int DeleteAlign() const { return FDeleteAlign; }
    void SetDeleteAlign(int v) { FDeleteAlign = v; }
    int64_t FontStyle() const { return FFontStyle; }
    void SetFontStyle(int64_t v) { FFontStyle = v; }
    int VertAlign() const { return FVertAlign; }
    void SetVertAlign(int v) { FVertAlign = v; }
    bool ReadOnly() const { return FReadOnly; }
    // Refused while the grid is locked.
    void SetReadOnly(bool v);
    // Sets the read-only state whatever the lock (the grid's lock itself).
    void ForceReadOnly(bool v) { FReadOnly = v; }
    vcl::TColor Color() const { return FColor; }
    void SetColor(vcl::TColor c) { FColor = c; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    TWinControl* Editor() const { return FEditor; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool ImageInvert() const { return FImageInvert; }
    void SetImageInvert(bool v) { FImageInvert = v; }
    bool FixedWidth() const { return FFixedWidth; }
    void SetFixedWidth(bool v) { FFixedWidth = v; }
    // The column tells the rows apart (a reference, a name): scaling never makes it narrower
    // than its widest value while the other columns can give room, and a value cut anyway
    // shows whole under the mouse.
    bool ShowWhole() const { return FShowWhole; }
    void SetShowWhole(bool v);
    const std::string& ClassEditor() const { return FClassEditor; }
    // Stores the text and creates the editor when there is none yet.
    void SetClassEditor(const std::string& v);
    int ColumnType() const { return FColumnType; }
    void SetColumnType(int v);
    int Width() const;
    void SetWidth(int v);
    Te3CustomDLDrawGrid* Grid() const;
    // The editor went away with its owner.
    void EditorGone() { FEditor = nullptr; }

private:
    TDLColumnTitle* FTitle = nullptr;
    int FAlignment = taLeftJustify;
    int FDeleteAlign = taRightJustify;
    int64_t FFontStyle = 0;
    int FVertAlign = vaTopJustify;
    bool FReadOnly = true;
    vcl::TColor FColor = vcl::clWindow;
    bool FWordWrap = true;
    TWinControl* FEditor = nullptr;
    bool FVisible = true;
    bool FImageInvert = false;
    bool FFixedWidth = false;
    bool FShowWhole = false;
    std::string FClassEditor;
    int FColumnType = csString;
};

class TDLColumnTitle : public vcl::TComponent {
    VCL_CLASS(TDLColumnTitle)
public:
    explicit TDLColumnTitle(TDLColumn* column);
    TDLColumn* Column() const { return FColumn; }
    int TitleType() const { return FTitleType; }
    void SetTitleType(int v);
    int Alignment() const { return FAlignment; }
    void SetAlignment(int v) { FAlignment = v; }
    int VertAlign() const { return FVertAlign; }
    void SetVertAlign(int v) { FVertAlign = v; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);
    vcl::TColor Color() const { return FColor; }
    void SetColor(vcl::TColor c) { FColor = c; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);

private:
    TDLColumn* FColumn;
    int FTitleType = csString;
    int FAlignment = taCenter;
    int FVertAlign = vaCenterJustify;
    std::string FCaption;
    vcl::TColor FColor = vcl::clBtnFace;
    bool FWordWrap = false;
};

class TDLColumns : public vcl::TCollection {
    VCL_CLASS(TDLColumns)
public:
    explicit TDLColumns(Te3CustomDLDrawGrid* grid);
    Te3CustomDLDrawGrid* Grid() const { return FGrid; }
    bool GrowsOnIndex() const override { return true; }
    // The column at i, adding columns up to it; nullptr for a negative index.
    TDLColumn* Column(int i);
    // The column at i when it exists, else nullptr (painting never grows the collection).
    TDLColumn* Existing(int i) const { return static_cast<TDLColumn*>(Items(i)); }

private:
    Te3CustomDLDrawGrid* FGrid;
};

// The data list: caches the rows of the bound grid as the server pages them.
class TCustomDGDataList : public vcl::TComponent, public IDataListEvents {
    VCL_CLASS(TCustomDGDataList)
public:
    static constexpr const char* kDefaultEmptyStr = "Não há itens para serem mostrados";

    explicit TCustomDGDataList(TComponent* owner);
    ~TCustomDGDataList() override;

    bool EmptyGrid() const { return FEmptyGrid; }
    void SetEmptyGrid(bool v);
    const std::string& EmptyStr() const { return FEmptyStr; }
    void SetEmptyStr(const std::string& v);
    const std::string& TempData() const { return FTempData; }
    void SetTempData(const std::string& v) { FTempData = v; }
    Te3CustomDLDrawGrid* DrawGrid() const { return FDrawGrid; }
    // Set by the grid when it binds or unbinds the list.
    void SetDrawGrid(Te3CustomDLDrawGrid* g) { FDrawGrid = g; }
    const std::string& EngineName() const { return FEngineName; }
    void SetEngineName(const std::string& n) { FEngineName = n; }
    // The grid's row count is provisional (the rows the server has read so far) while the
    // server counts the rows: the list then asks, every kRowCountPollMs, for no rows past the
    // grid's last row, a request the server answers with the count once it has it.
    bool RowCountPending() const { return FRowCountPending; }
    void SetRowCountPending(bool v);
    static constexpr int kRowCountPollMs = 100;
    // Asks for the row past the grid's last row while the count is provisional: the server
    // then counts at once and answers with the count (a key that goes to the end needs it).
    void SettleRowCount();

    virtual void InitGrid();
    virtual void CloseGrid();
    virtual void SaveParams();
    // The cell covering `col` in the cached row (empty when not cached) and its start column.
    virtual void GetCellText(int col, int row, int& startCol, std::string& cell);
    virtual void FetchRows(int firstRow, int count);
    virtual void EnsureRows(int firstRow, int count);
    virtual bool Sort(int col, char sortType);
    virtual void DblClick(vcl::TObject* sender);
    // The cell painter of the bound grid.
    virtual void DrawCell(int col, int row, const QRect& rect, int state);
    void InvalidateRows(int firstRow, int count);
    // "_RefreshData": first row and count joined by "<|>".
    void RefreshDataCommand(const std::string& value);

    // The row cache.
    bool RowCached(int row) const;
    const std::string& CachedRow(int row) const;
    int CachedRowCount() const { return FCachedCount; }
    // Calls `fn` with each cached data row, in order.
    void ForEachCachedRow(const std::function<void(int row)>& fn) const;
    // Bytes of the cached row texts.
    size_t CachedBytes() const;
    // Bytes the cache takes in memory (texts, their buffers and the index).
    size_t CacheMemory() const;

    // IDataListEvents
    std::string DataListName() const override { return FEngineName; }
    std::string BoundGridName() const override;
    std::string ColumnsWidthText() const override;
    bool TitleVisible() const override;

    void Notification(TComponent* c, vcl::TOperation op) override;

protected:
    void BeforeDestruction() override;

private:
    void StoreRow(int row, std::string text);
    void DropRow(int row);
    // Asks the server for the rows and caches every whole row of its page.
    void RequestRows(int first, int count, int cols);
    void PollRowCount();
    bool FEmptyGrid = false;
    bool FRowCountPending = false;
    bool FRequesting = false;  // a request to the server is under way
    std::unique_ptr<QTimer> FPollTimer;
    // Indexed by data row in blocks of kBlockRows, a block made when a row of it is first cached;
    // an empty text is "not cached".
    static constexpr int kBlockShift = 10;
    static constexpr int kBlockRows = 1 << kBlockShift;
    std::vector<std::unique_ptr<std::vector<std::string>>> FBlocks;
    std::string* Slot(int row) const;
    int FCachedCount = 0;
    std::string FEmptyStr = kDefaultEmptyStr;
    std::string FTempData;
    std::string FEngineName;
    Te3CustomDLDrawGrid* FDrawGrid = nullptr;
};

}  // namespace e3
