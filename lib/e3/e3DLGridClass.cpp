// The published properties, commands and events of the data-list grid.
#include "e3DLDrawGrid.h"

namespace e3 {

namespace {
const std::vector<std::string>& ScrollBarNames() {
    static const std::vector<std::string> n = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
    return n;
}
}  // namespace

TClassInfo& Te3DLDrawGrid::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3DLDrawGrid", &Te3CustomDLDrawGrid::StaticClass(),
                     [](TComponent* o) { return new Te3DLDrawGrid(o); });
        using G = Te3DLDrawGrid;
        vcl::TPropBuilder<G>(c)
            .Bool(
                "AdjustRows", [](G& x) { return x.AdjustRows(); },
                [](G& x, bool v) { x.SetAdjustRows(v); })
            .Int(
                "ColCount", [](G& x) { return x.ColCount(); },
                [](G& x, int64_t v) {
                    x.SetColCount(static_cast<int>(std::clamp<int64_t>(v, 0, 10000)));
                })
            .Bool(
                "ColMoving", [](G& x) { return x.ColMoving(); },
                [](G& x, bool v) { x.SetColMoving(v); })
            .Object(
                "Columns", [](G& x) { return static_cast<vcl::TPersistent*>(x.Columns()); },
                nullptr)
            .Int(
                "DefaultColWidth", [](G& x) { return x.DefaultColWidth(); },
                [](G& x, int64_t v) { x.SetDefaultColWidth(static_cast<int>(v)); })
            .Bool(
                "DrawLines", [](G& x) { return x.DrawLines(); },
                [](G& x, bool v) { x.SetDrawLines(v); })
            .Color(
                "FixedColor", [](G& x) { return x.FixedColor(); },
                [](G& x, int64_t v) { x.SetFixedColor(static_cast<vcl::TColor>(v)); })
            .Int(
                "FixedCols", [](G& x) { return x.FixedCols(); },
                [](G& x, int64_t v) { x.SetFixedCols(static_cast<int>(v)); })
            .Int(
                "FixedRows", [](G& x) { return x.FixedRows(); },
                [](G& x, int64_t v) { x.SetFixedRows(static_cast<int>(v)); })
            .Int(
                "GridLineWidth", [](G& x) { return x.GridLineWidth(); },
                [](G& x, int64_t v) { x.SetGridLineWidth(static_cast<int>(v)); })
            .Bool(
                "Indicator", [](G& x) { return x.Indicator(); },
                [](G& x, bool v) { x.SetIndicator(v); })
            .Bool(
                "RangeSelect", [](G& x) { return x.RangeSelect(); },
                [](G& x, bool v) { x.SetRangeSelect(v); })
            .Bool(
                "RowSelect", [](G& x) { return x.RowSelect(); },
                [](G& x, bool v) { x.SetRowSelect(v); })
            .Bool(
                "ScaleCol", [](G& x) { return x.ScaleCol(); },
                [](G& x, bool v) { x.SetScaleCol(v); })
            .Enum(
                "ScrollBars", ScrollBarNames(), [](G& x) { return x.ScrollBars(); },
                [](G& x, int64_t v) { x.SetScrollBars(static_cast<int>(v)); })
            .Int(
                "VisibleColCount", [](G& x) { return x.VisibleColCount(); }, nullptr)
            .Int(
                "VisibleRowCount", [](G& x) { return x.VisibleRowCount(); }, nullptr)
            .Int(
                "DefaultRowHeight", [](G& x) { return x.DefaultRowHeight(); },
                [](G& x, int64_t v) { x.SetDefaultRowHeight(static_cast<int>(v)); })
            .Set(
                "Options", GridOptionNames(), [](G& x) { return x.Options(); },
                [](G& x, int64_t v) { x.SetOptions(static_cast<int>(v)); })
            .Bool(
                "FixedButtons", [](G& x) { return x.FixedButtons(); },
                [](G& x, bool v) { x.SetFixedButtons(v); })
            .Bool(
                "TitleVisible", [](G& x) { return x.TitleVisible(); },
                [](G& x, bool v) { x.SetTitleVisible(v); })
            .Int(
                "TitleHeight", [](G& x) { return x.TitleHeight(); },
                [](G& x, int64_t v) { x.SetTitleHeight(static_cast<int>(v)); })
            .Bool(
                "TwoColors", [](G& x) { return x.TwoColors(); },
                [](G& x, bool v) { x.SetTwoColors(v); });
        return c;
    }();
    return info;
}

TClassInfo& Te3_DLDrawGrid::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_DLDrawGrid", &Te3DLDrawGrid::StaticClass(),
                     [](TComponent* o) { return new Te3_DLDrawGrid(o); });
        using G = Te3_DLDrawGrid;
        vcl::TPropBuilder<G> b(c);
        b.Object(
             "DataList", [](G& x) { return static_cast<vcl::TPersistent*>(x.DataList()); },
             [](G& x, vcl::TPersistent* v) { x.SetDataList(vcl::As<TCustomDGDataList>(v)); })
            .Bool(
                "LockedEdit", [](G& x) { return x.LockedEdit(); },
                [](G& x, bool v) { x.SetLockedEdit(v); })
            .Bool(
                "DefaultDrawing", [](G& x) { return x.DefaultDrawing(); },
                [](G& x, bool v) { x.SetDefaultDrawing(v); })
            .Enum(
                "BorderStyle", BorderStyleNames(), [](G& x) { return x.BorderStyle(); },
                [](G& x, int64_t v) { x.SetBorderStyle(static_cast<int>(v)); })
            .Int(
                "MouseCol", [](G& x) { return x.MouseColNow(); },
                [](G& x, int64_t v) { x.SetMouseColStore(static_cast<int>(v)); })
            .Str(
                "RangeSelectRect", [](G& x) { return x.RangeSelectRectText(); }, nullptr)
            .Str(
                "RowSelectList", [](G& x) { return x.RowSelectListText(); }, nullptr)
            .Object(
                "IniStorage", [](G&) { return static_cast<vcl::TPersistent*>(nullptr); },
                [](G&, vcl::TPersistent*) {})
            .Int(
                "_Row", [](G& x) { return x.RowCmd(); },
                [](G& x, int64_t v) { x.SetRowCmd(static_cast<int>(v)); })
            .Int(
                "_Col", [](G& x) { return x.Col(); },
                [](G& x, int64_t v) { x.SetColCmd(static_cast<int>(v)); })
            .Int(
                "_RowCount", [](G& x) { return x.RowCountCmd(); },
                [](G& x, int64_t v) {
                    x.SetRowCountCmd(static_cast<int>(std::clamp<int64_t>(v, 0, 10'000'000)));
                })
            .Int(
                "_HitRow", [](G& x) { return x.HitRow(); }, [](G&, int64_t) {})
            .Str(
                "_WidthData", [](G& x) { return x.WidthDataText(); }, [](G&, const std::string&) {})
            .Str("_SortColType", nullptr,
                 [](G& x, const std::string& v) { x.SortColTypeCommand(v); })
            .Str("_ShowEditor", nullptr, [](G& x, const std::string& v) { x.ShowEditorCommand(v); })
            .Str("_ShowString", nullptr, [](G& x, const std::string& v) { x.ShowStringCommand(v); })
            .Str("_ReDrawSize", nullptr, [](G& x, const std::string&) { x.ReDrawSizeCommand(); })
            .Str("_ClearSelect", nullptr, [](G& x, const std::string&) { x.ClearSelect(); })
            .Str("_SelectAll", nullptr, [](G& x, const std::string&) { x.SelectAll(); })
            .Str("_Click", nullptr, [](G& x, const std::string&) { x.Click(); })
            .Str("_BeginDrag", nullptr, [](G&, const std::string&) {})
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
        PublishEvents(b,
                      {"OnContextPopup",    "OnDblClick",     "OnDragDrop",       "OnDragOver",
                       "OnEndDock",         "OnEndDrag",      "OnEnter",          "OnExit",
                       "OnKeyDown",         "OnKeyPress",     "OnKeyUp",          "OnMouseDown",
                       "OnMouseMove",       "OnMouseUp",      "OnMouseWheelDown", "OnMouseWheelUp",
                       "OnStartDock",       "OnStartDrag",    "OnTopLeftChanged", "OnAcceptEditKey",
                       "OnCancelEdit",      "OnChangeFocus",  "OnColumnSized",    "OnRowSized",
                       "OnEditChange",      "OnGetEditAlign", "OnGetEditStyle",   "OnGetPicklist",
                       "OnEditButtonClick", "OnChangeColSize"});
        PublishStandard(c,
                        "BiDiMode Constraints Ctl3D DragCursor DragKind DragMode ImeMode Parent "
                        "ParentBiDiMode ParentCtl3D ParentShowHint");
        return c;
    }();
    return info;
}

}  // namespace e3
