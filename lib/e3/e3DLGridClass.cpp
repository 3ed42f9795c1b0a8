// The published properties, commands and events of the data-list grid.
#include "e3DLDrawGrid.h"
#include "vclDragDrop.h"

namespace e3 {

namespace {
// Kept in a function-local static, so the list is built once on first call and the reference
// handed to the ScrollBars property below stays valid for the rest of the program.
const std::vector<std::string>& ScrollBarNames() {
    static const std::vector<std::string> n = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
    return n;
}
}  // namespace

// The class record is built once, on first call, by the lambda below and then shared. Its parent
// is Te3CustomDLDrawGrid's record, which is built first because it is asked for while this one is
// made. Its factory makes a new grid owned by the component passed in.
TClassInfo& Te3DLDrawGrid::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3DLDrawGrid", &Te3CustomDLDrawGrid::StaticClass(),
                     [](TComponent* o) { return new Te3DLDrawGrid(o); });
        using G = Te3DLDrawGrid;
        // Each entry ties a published name to a getter of the grid and, where one is given, a
        // setter. VisibleColCount, VisibleRowCount and the Columns object are given nullptr in
        // place of a setter.
        vcl::TPropBuilder<G>(c)
            .Bool("AdjustRows", &G::AdjustRows, &G::SetAdjustRows)
            .Int("ColCount", &G::ColCount,
                 [](G& x, int64_t v) {
                     // The value is clamped while still 64-bit, so an out-of-range number cannot
                     // wrap in the cast to int: 50000 becomes 10000 and -3 becomes 0.
                     x.SetColCount(static_cast<int>(std::clamp<int64_t>(v, 0, 10000)));
                 })
            .Bool("ColMoving", &G::ColMoving, &G::SetColMoving)
            .Object(
                "Columns", [](G& x) { return static_cast<vcl::TPersistent*>(x.Columns()); },
                nullptr)
            .Int("DefaultColWidth", &G::DefaultColWidth, &G::SetDefaultColWidth)
            .Bool("DrawLines", &G::DrawLines, &G::SetDrawLines)
            .Color("FixedColor", &G::FixedColor, &G::SetFixedColor)
            .Int("FixedCols", &G::FixedCols, &G::SetFixedCols)
            .Int("FixedRows", &G::FixedRows, &G::SetFixedRows)
            .Int("GridLineWidth", &G::GridLineWidth, &G::SetGridLineWidth)
            .Bool("Indicator", &G::Indicator, &G::SetIndicator)
            .Bool("RangeSelect", &G::RangeSelect, &G::SetRangeSelect)
            .Bool("RowSelect", &G::RowSelect, &G::SetRowSelect)
            .Bool("ScaleCol", &G::ScaleCol, &G::SetScaleCol)
            .Enum("ScrollBars", ScrollBarNames(), &G::ScrollBars, &G::SetScrollBars)
            .Int("VisibleColCount", &G::VisibleColCount, nullptr)
            .Int("VisibleRowCount", &G::VisibleRowCount, nullptr)
            .Int("DefaultRowHeight", &G::DefaultRowHeight, &G::SetDefaultRowHeight)
            .Set("Options", GridOptionNames(), &G::Options, &G::SetOptions)
            .Bool("FixedButtons", &G::FixedButtons, &G::SetFixedButtons)
            .Bool("TitleVisible", &G::TitleVisible, &G::SetTitleVisible)
            .Int("TitleHeight", &G::TitleHeight, &G::SetTitleHeight)
            .Bool("TwoColors", &G::TwoColors, &G::SetTwoColors);
        return c;
    }();
    return info;
}

// Built once in the same way, with Te3DLDrawGrid's record as parent and a factory that makes a
// Te3_DLDrawGrid.
TClassInfo& Te3_DLDrawGrid::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_DLDrawGrid", &Te3DLDrawGrid::StaticClass(),
                     [](TComponent* o) { return new Te3_DLDrawGrid(o); });
        using G = Te3_DLDrawGrid;
        // The builder is kept in a variable because the event names further down are handed to it
        // through PublishEvents after the chain ends.
        vcl::TPropBuilder<G> b(c);
        // Names starting with an underscore act as commands: most have no getter, and writing a
        // string to them runs a grid action, where _BeginDrag passes true only for the value "1".
        // _HitRow and _WidthData discard what is written. IniStorage always reads as null and
        // ignores writes. DataList binds the object written after passing it through
        // vcl::As<TCustomDGDataList>.
        b.Object(
             "DataList", [](G& x) { return static_cast<vcl::TPersistent*>(x.DataList()); },
             [](G& x, vcl::TPersistent* v) { x.SetDataList(vcl::As<TCustomDGDataList>(v)); })
            .Bool("LockedEdit", &G::LockedEdit, &G::SetLockedEdit)
            .Bool("DefaultDrawing", &G::DefaultDrawing, &G::SetDefaultDrawing)
            .Enum("BorderStyle", BorderStyleNames(), &G::BorderStyle, &G::SetBorderStyle)
            .Int("MouseCol", &G::MouseColNow, &G::SetMouseColStore)
            .Str("RangeSelectRect", &G::RangeSelectRectText, nullptr)
            .Str("RowSelectList", &G::RowSelectListText, nullptr)
            .Object(
                "IniStorage", [](G&) { return static_cast<vcl::TPersistent*>(nullptr); },
                [](G&, vcl::TPersistent*) {})
            .Int("_Row", &G::RowCmd, &G::SetRowCmd)
            .Int("_Col", &G::Col, &G::SetColCmd)
            .Int("_RowCount", &G::RowCountCmd,
                 [](G& x, int64_t v) {
                     // Clamped as with ColCount but to 0..10,000,000 before narrowing, so writing
                     // 20,000,000 sets 10,000,000 rows.
                     x.SetRowCountCmd(static_cast<int>(std::clamp<int64_t>(v, 0, 10'000'000)));
                 })
            .Int("_HitRow", &G::HitRow, [](G&, int64_t) {})
            .Str("_WidthData", &G::WidthDataText, [](G&, const std::string&) {})
            .Str("_SortColType", nullptr, &G::SortColTypeCommand)
            .Str("_ShowEditor", nullptr, &G::ShowEditorCommand)
            .Str("_ShowString", nullptr, &G::ShowStringCommand)
            .Str("_ReDrawSize", nullptr, [](G& x, const std::string&) { x.ReDrawSizeCommand(); })
            .Str("_ClearSelect", nullptr, [](G& x, const std::string&) { x.ClearSelect(); })
            .Str("_SelectAll", nullptr, [](G& x, const std::string&) { x.SelectAll(); })
            .Str("_Click", nullptr, [](G& x, const std::string&) { x.Click(); })
            .Str("_BeginDrag", nullptr,
                 [](G& x, const std::string& v) { vcl::BeginDrag(x, v == "1"); })
            .Str("_SetFocus", nullptr, [](G& x, const std::string&) { x.SetFocus(); })
            .Ev("OnColumnMoved", "TMovedEvent")
            .Ev("OnRowMoved", "TMovedEvent")
            .Ev("OnDrawCell", "TDrawCellEvent")
            .Ev("OnSelectCell", "TSelectCellEvent")
            .Ev("OnDLClick", "TDLCellEvent")
            .Ev("OnGetImage", "TGetImageEvent")
            .Ev("OnBeginEditorClick", "TEditorClickEvent")
            .Ev("OnEndEditorClick", "TEditorClickEvent")
            .Ev("OnFixedCellClick", "TFixedCellClickEvent")
            .Ev("OnGetEditText", "TGetEditEvent")
            .Ev("OnGetEditMask", "TGetEditEvent")
            .Ev("OnSetEditText", "TSetEditEvent")
            .Ev("OnShowEditor", "TShowEditorEvent")
            .Ev("OnGetEditLimit", "TEditLimitEvent")
            .Ev("OnCheckButton", "TCheckButtonEvent");
        // These common control events are added through the same builder b, not as one Ev entry
        // each, and no event type name is given for them here.
        PublishEvents(b,
                      {"OnContextPopup",    "OnDblClick",     "OnDragDrop",       "OnDragOver",
                       "OnEndDock",         "OnEndDrag",      "OnEnter",          "OnExit",
                       "OnKeyDown",         "OnKeyPress",     "OnKeyUp",          "OnMouseDown",
                       "OnMouseMove",       "OnMouseUp",      "OnMouseWheelDown", "OnMouseWheelUp",
                       "OnStartDock",       "OnStartDrag",    "OnTopLeftChanged", "OnAcceptEditKey",
                       "OnCancelEdit",      "OnChangeFocus",  "OnColumnSized",    "OnRowSized",
                       "OnEditChange",      "OnGetEditAlign", "OnGetEditStyle",   "OnGetPicklist",
                       "OnEditButtonClick", "OnChangeColSize"});
        // The standard properties are given as one space-separated string and registered on the
        // class record c directly, not through the builder.
        PublishStandard(c,
                        "BiDiMode Constraints Ctl3D DragCursor DragKind DragMode ImeMode Parent "
                        "ParentBiDiMode ParentCtl3D ParentShowHint");
        // The finished record is copied into the function-local static, so this lambda runs only
        // once.
        return c;
    }();
    return info;
}

}  // namespace e3
