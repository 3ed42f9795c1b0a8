// Every text-form class answers for the properties, commands and events it publishes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vclClasses.h"

namespace e3 {
// Only declared here, in namespace e3; the test calls it before every class lookup so the names
// searched for below are registered.
void RegisterControlClasses();
}

namespace {

// One case of the parameterised test: a class name and the names it must answer for. Both fields
// point at string literals with static storage, so the copies that ValuesIn makes stay valid for
// the whole run.
struct TPublished {
    // The class as listed, either without the underscore (Te3Panel) or with it (Te3_Panel), or
    // with another prefix such as TFormGauge; the lookup below turns it into a registered class.
    // It also names the test case, so it must be unique across the table.
    const char* Class;
    // Names separated by single spaces; properties, names starting with an underscore and names
    // starting with On are mixed in one string and all checked the same way. Long lists are split
    // into adjacent literals that the compiler joins, so each piece but the last must end in a
    // space: a missing space fuses two names, e.g. "Glyph" and "GrayedInactive" into
    // "GlyphGrayedInactive", which is then reported as absent.
    const char* Names;
};

// Each of the 51 entries becomes its own test case. Pairs such as Te3Panel and Te3_Panel both
// resolve to the class Te3_Panel whenever that class is registered, so the two lists are checked
// against the same class. A name may appear twice, as _SetFocus does for Te3_RadioGroup; it is
// looked up twice and, if absent, reported twice.
const TPublished kPublished[] = {
    {"Te3Gauge", "Visible Align Enabled Parent ParentColor ParentShowHint PopupMenu ShowHint"},
    {"Te3SpeedButton",
     "AllowAllUp AllowTimer GroupIndex Down DropDownMenu MenuPosition Caption Enabled Flat Font "
     "Glyph "
     "GrayedInactive InitPause Layout GlyphLayout Margin MarkDropDown ModalResult NumGlyphs "
     "RepeatInterval Spacing Style TabOrder TabStop Transparent WordWrap Visible"},
    {"Te3_SpeedButton",
     "_Click _SetFocus Align Action Anchors BiDiMode Constraints Ctl3D DragKind ParentBiDiMode "
     "Alignment DragCursor DragMode ImeMode Parent ParentFont ParentShowHint PopupMenu ShowHint "
     "LockedEdit OnMouseEnter OnMouseLeave OnClick OnDblClick OnDragDrop OnDragOver OnEndDrag "
     "OnMouseDown OnMouseMove OnMouseUp OnStartDrag OnEndDock OnStartDock"},
    {"Te3ColorSpeedButton",
     "Action Anchors BiDiMode Constraints DragKind ParentBiDiMode Alignment AllowAllUp AllowTimer "
     "GroupIndex Down DropDownMenu MenuPosition Caption DragCursor DragMode Enabled Flat Font "
     "Glyph "
     "GrayedInactive InitPause Layout Margin MarkDropDown ModalResult NumGlyphs ParentFont "
     "ParentShowHint RepeatInterval ShowHint Spacing Style TabOrder Transparent WordWrap Visible "
     "OnMouseEnter OnMouseLeave OnClick OnDblClick OnDragDrop OnDragOver OnEndDrag OnMouseDown "
     "OnMouseMove OnMouseUp OnStartDrag OnEndDock OnStartDock Color PressedColor"},
    {"Te3NavigationBar",
     "HeightButtons SelectedColor Caption Color Enabled FullRepaint Font Locked SmallIcons "
     "TabOrder "
     "TabStop Visible"},
    {"Te3_NavigationBar",
     "_AddButton _InsertButton _DeleteButton _ClearButtons _ClickLookBar _ButtonClickN "
     "_SetButtonGlyph _AddHExplorerButton _SetExplorerButtonGlyph _ReDrawSize _SetFocus "
     "OnClickLookBar Style AutoWidthStyle Align Alignment Anchors BevelInner BevelOuter BevelWidth "
     "BiDiMode BorderWidth BorderStyle Constraints Ctl3D UseDockManager DockSite DragCursor "
     "DragKind "
     "DragMode ImeMode Parent ParentBiDiMode ParentColor ParentFont ParentShowHint PopupMenu "
     "ShowHint "
     "OnCanResize OnClick OnConstrainedResize OnContextPopup OnDockDrop OnDockOver OnDblClick "
     "OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit OnGetSiteInfo OnMouseDown "
     "OnMouseMove "
     "OnMouseUp OnResize OnStartDock OnStartDrag OnUnDock"},
    {"Te3Panel",
     "Alignment Caption Color BevelInner BevelOuter Enabled FullRepaint Font Locked TabOrder "
     "TabStop "
     "Visible MnShow MnWidth MnHeight MnColor"},
    {"Te3_Panel",
     "Align Anchors AutoSize BevelWidth BiDiMode BorderWidth BorderStyle Constraints ParentCtl3D "
     "Ctl3D UseDockManager DockSite DragCursor DragKind DragMode ImeMode Parent Enabling "
     "ParentBiDiMode ParentBackground ParentColor ParentFont ParentShowHint PopupMenu ShowHint "
     "_Change _SetFocus _SizeGrip _BringToFront LockedEdit OnCanResize OnClick OnConstrainedResize "
     "OnContextPopup OnDockDrop OnDockOver OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag "
     "OnEnter OnExit OnGetSiteInfo OnMouseDown OnMouseMove OnMouseUp OnResize OnStartDock "
     "OnStartDrag "
     "OnUnDock OnChange"},
    {"Te3SplitterPanel",
     "ControlFirst ControlSecond SplitterThickNess SplitterStyle TopLeftLimit BottomRightLimit "
     "Caption Color Enabled FullRepaint Font Locked TabOrder TabStop Visible"},
    {"Te3_SplitterPanel",
     "Align Alignment Anchors AutoSize BevelInner BevelOuter BevelWidth BiDiMode BorderWidth "
     "BorderStyle Constraints Ctl3D UseDockManager DockSite DragCursor DragKind DragMode ImeMode "
     "Parent ParentBiDiMode ParentBackground ParentColor ParentCtl3D ParentFont ParentShowHint "
     "PopupMenu ShowHint _SetFocus OnCanResize OnClick OnConstrainedResize OnContextPopup "
     "OnDockDrop "
     "OnDockOver OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit OnGetSiteInfo "
     "OnMouseDown OnMouseMove OnMouseUp OnResize OnStartDock OnStartDrag OnUnDock"},
    {"Te3TabSheet",
     "Align Caption Ctl3d Enabled Font Height HelpContext Hint ImeMode Left Name PageControl "
     "PageIndex Parent PopupMenu TabOrder TabVisible Top Visible Width _SetFocus OnContextPopup "
     "OnDragDrop OnDragOver OnEndDrag OnMouseDown OnMouseMove OnMouseUp OnStartDrag OnEnter OnExit "
     "OnResize OnHide OnShow"},
    {"Te3_TabSheet",
     "BorderWidth Constraints DragMode Highlighted ImageIndex ParentFont ParentShowHint ShowHint "
     "LockedEdit Enabling"},
    {"Te3PageControl",
     "ActivePage ActivePageIndex Enabled Font HotTrack Images MultiLine PageCount RaggedRight "
     "ScrollOpposite Style TabHeight TabIndex TabOrder TabPosition TabStop TabWidth Visible"},
    {"Te3_PageControl",
     "Align Anchors BiDiMode Constraints DockSite DragCursor DragKind DragMode Ctl3d ImeMode "
     "OwnerDraw Parent ParentBiDiMode ParentFont ParentShowHint PopupMenu ShowHint LockedEdit "
     "_SetFocus OnChange OnChanging OnContextPopup OnDockDrop OnDockOver OnDragDrop OnDragOver "
     "OnDrawTab OnEndDock OnEndDrag OnEnter OnExit OnGetImageIndex OnGetSiteInfo OnMouseDown "
     "OnMouseMove OnMouseUp OnResize OnStartDock OnStartDrag OnUnDock"},
    {"Te3Notebook", "ActivePage Color Font Enabled PageIndex Pages TabOrder TabStop Visible"},
    {"Te3_Notebook",
     "Align Anchors Ctl3D DragCursor DragKind DragMode Constraints ImeMode Parent ParentColor "
     "ParentCtl3D ParentFont ParentShowHint PopupMenu ShowHint _SetFocus OnClick OnContextPopup "
     "OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit OnMouseDown OnMouseMove "
     "OnMouseUp OnPageChanged OnStartDock OnStartDrag"},
    {"Te3GroupBox", "Caption Color Enabled Font TabOrder TabStop Visible"},
    {"Te3_GroupBox",
     "Align Anchors BiDiMode Constraints Ctl3D DockSite DragCursor DragKind DragMode ImeMode "
     "Parent "
     "ParentBackground ParentBiDiMode ParentColor ParentCtl3D ParentFont ParentShowHint PopupMenu "
     "ShowHint LockedEdit _SetFocus Enabling OnClick OnContextPopup OnDblClick OnDragDrop "
     "OnDockDrop "
     "OnDockOver OnDragOver OnEndDock OnEndDrag OnEnter OnExit OnGetSiteInfo OnMouseDown "
     "OnMouseMove "
     "OnMouseUp OnStartDock OnStartDrag OnUnDock"},
    {"Te3ScrollBox", "AutoScroll Color Enabled Ctl3D Font TabOrder TabStop Visible"},
    {"Te3_ScrollBox",
     "Align Anchors AutoSize BevelEdges BevelInner BevelOuter BevelKind BevelWidth BiDiMode "
     "BorderStyle ScrollBars Constraints DockSite DragCursor DragKind DragMode ImeMode Parent "
     "ParentBiDiMode ParentBackground ParentColor ParentCtl3D ParentFont ParentShowHint PopupMenu "
     "ShowHint LockedEdit _SetFocus Enabling OnCanResize OnClick OnConstrainedResize "
     "OnContextPopup "
     "OnDblClick OnDockDrop OnDockOver OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit "
     "OnGetSiteInfo OnMouseDown OnMouseMove OnMouseUp OnMouseWheel OnMouseWheelDown OnMouseWheelUp "
     "OnResize OnStartDock OnStartDrag OnUnDock"},
    {"Te3Label",
     "Caption Color Font Transparent Visible WordWrap Align Alignment Anchors AutoSize BiDiMode "
     "Constraints DragCursor DragKind DragMode Enabled FocusControl Parent ParentBiDiMode "
     "ParentColor "
     "ParentFont ParentShowHint PopupMenu ShowAccelChar ShowHint Layout LabelLayout OnClick "
     "OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag OnMouseDown OnMouseMove "
     "OnMouseUp OnMouseEnter OnMouseLeave OnStartDock OnStartDrag"},
    {"Te3Image",
     "Center Enabled IncrementalDisplay Picture Proportional Stretch Transparent Visible Align "
     "Anchors AutoSize Constraints DragCursor DragKind DragMode Parent ParentShowHint PopupMenu "
     "ShowHint OnClick OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag "
     "OnMouseDown OnMouseMove OnMouseUp OnProgress OnStartDock OnStartDrag"},
    {"Te3Bevel",
     "Ctl3D Frame2DColor Shape Style Visible Align Anchors Constraints Enabled Name Parent "
     "ParentShowHint PopupMenu ShowHint"},
    {"Te3ListBox",
     "AutoComplete BevelKind Color Columns Enabled ExtendedSelect Font ItemHeight ItemIndex Items "
     "MultiSelect Sorted TabOrder TabStop Visible DisabledColor Style Align Anchors BevelEdges "
     "BevelInner BevelOuter BiDiMode BorderStyle Constraints Ctl3D DragCursor DragKind DragMode "
     "ImeMode ImeName IntegralHeight Parent ParentBiDiMode ParentColor ParentCtl3D ParentFont "
     "ParentShowHint PopupMenu ScrollWidth ShowHint TabWidth _SetFocus OnClick OnDblClick "
     "OnDrawItem "
     "OnMeasureItem OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnData OnDataFind OnDataObject"},
    {"Te3HeaderControl",
     "_SetFocus _SectionsAdd _SectionsClear Enabled Font FullDrag HotTrack Images Style TabOrder "
     "Visible Align Anchors BiDiMode BorderWidth Ctl3D Constraints DragReorder OnContextPopup "
     "OnCreateSectionClass OnDragDrop OnDragOver OnEndDock OnEndDrag OnMouseDown OnMouseMove "
     "OnMouseUp OnResize OnDrawSection OnSectionClick OnSectionResize OnSectionTrack OnSectionDrag "
     "OnSectionEndDrag OnStartDock OnStartDrag"},
    {"Te3RadioGroup",
     "Caption Color Columns Enabled Font ItemIndex Items TabOrder TabStop Visible ItemsString"},
    {"Te3_RadioGroup",
     "_SetFocus _SetFocus OnClick OnContextPopup OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter "
     "OnExit OnStartDock OnStartDrag"},
    {"Te3CheckBox",
     "WordWrap Height VertAlignment Alignment AllowGrayed Caption Checked Color Enabled Font "
     "ReadOnly "
     "State TabOrder TabStop Visible Action Align Anchors BiDiMode Constraints Ctl3D DragCursor "
     "DragKind DragMode ImeMode Parent ParentBiDiMode ParentColor ParentCtl3D ParentFont "
     "ParentShowHint PopupMenu ShowHint LockedEdit _SetFocus OnClick OnChange OnContextPopup "
     "OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp "
     "OnMouseDown OnMouseMove OnMouseUp OnStartDock OnStartDrag"},
    {"Te3RadioButton",
     "Alignment Height VertAlignment Wordwrap Caption Checked Color Enabled Font TabOrder TabStop "
     "Visible Align Action Anchors BiDiMode Constraints Ctl3D DragCursor DragKind DragMode ImeMode "
     "Parent ParentBiDiMode ParentColor ParentCtl3D ParentFont ParentShowHint PopupMenu ShowHint "
     "LockedEdit _SetFocus OnClick OnChange OnContextPopup OnDblClick OnDragDrop OnDragOver "
     "OnEndDock "
     "OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp "
     "OnStartDock OnStartDrag"},
    {"TFormGauge", "_Execute _Show _ShowModal _Resize Cancel MaxValue MinValue Progress"},
    {"Te3_ProgressLabel", "MaxDotCount Interval ShowProgress Caption"},
    {"Te3Edit",
     "AutoSelect AutoSize CharCase Color EnumerationChar EditMask EditText Enabled Font "
     "HideSelection MaxLength PasswordChar ReadOnly TabOrder TabStop Text Visible MaxValue "
     "MinValue Align Alignment EditType IntegerPlaces DecimalPlaces MnShow MnWidth MnHeight "
     "MnColor DisabledColor SaveText"},
    {"Te3_Edit",
     "Anchors BevelEdges BevelInner BevelKind BevelOuter BiDiMode BorderStyle Constraints Ctl3D "
     "DragCursor DragKind DragMode ImeMode ImeName Modified OEMConvert Parent ParentBiDiMode "
     "ParentColor ParentCtl3D ParentFont ParentShowHint PopupMenu SelLength SelStart SelText "
     "ShowHint _SetFocus _SelectAll AllEvents LockedEdit StrFloat OnChange OnClick "
     "OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit "
     "OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp OnStartDock OnStartDrag"},
    {"Te3RegNoEdit",
     "Color Verify Enabled Font Height Left RegNoLength TabOrder TabStop Top Visible Width Text "
     "MnShow MnWidth MnHeight MnColor SaveText"},
    {"Te3_RegNoEdit",
     "Align Cursor Ctl3d DragCursor DragMode HelpContext Hint ImeMode InputMode MaxLengthInc "
     "Parent ParentColor ParentShowHint PopupMenu ShowHint VisibleCheckDigit Tag LockedEdit "
     "_SetFocus _SelectAll OnExit OnEnter OnInvalidRegNo OnMouseDown OnMouseMove OnMouseUp"},
    {"Te3DateEdit",
     "AutoSelect AutoSize CalendarHints CheckOnExit ClickKey Color DialogTitle DefaultToday "
     "DirectInput EditMask EditText Enabled Font GlyphKind Glyph ButtonWidth HideSelection "
     "MaxLength NumGlyphs PopupAlign PopupColor PopupMenu ReadOnly CalendarStyle StartOfWeek "
     "Weekends WeekendColor YearDigits TabOrder TabStop Text Visible Date DisabledColor"},
    {"Te3_DateEdit",
     "Align BlanksChar BorderStyle ButtonHint Ctl3D DragCursor DragMode ImeMode ImeName "
     "Modified Parent ParentColor ParentCtl3D ParentFont ParentShowHint ShowHint SelLength "
     "SelStart SelText LockedEdit _Date DateString _SetFocus _SelectAll _PopupFontSize "
     "Language DefaultFormat ErrMsg LastDay MnShow MnWidth MnHeight MnColor OnAcceptDate "
     "OnButtonClick OnChange OnClick OnDblClick OnDragDrop OnDragOver OnEndDrag OnEnter OnExit "
     "OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp OnStartDrag"},
    {"Te3ComboBox",
     "AutoComplete AutoDropDown AutoCloseUp AutoHint Style CharCase Color Enabled Font "
     "ItemHeight ItemIndex Items MaxLength Sorted TabOrder TabStop Text Visible DisabledColor "
     "MnShow MnWidth MnHeight MnColor"},
    {"Te3_ComboBox",
     "Align BevelEdges BevelInner BevelKind BevelOuter Anchors BiDiMode Constraints Ctl3D "
     "DragCursor DragKind DragMode DropDownCount DroppedDown ImeMode ImeName Parent "
     "ParentBiDiMode ParentColor ParentCtl3D ParentFont ParentShowHint PopupMenu ShowHint "
     "_SetFocus _Clear _SetDroppedWidth _Items _FontList _FontName _Text LockedEdit ItemsString "
     "OnChange OnClick OnCloseUp OnContextPopup OnDblClick OnDragDrop OnDragOver OnDrawItem "
     "OnDropDown OnEndDock OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnMeasureItem "
     "OnSelect OnStartDock OnStartDrag"},
    {"Te3CComboBox",
     "AutoHint Code CodeAlignment CodeWidth CodeLength French Left Top Width Height Items "
     "TabStop TabOrder Text Visible VisibleCode Enabled Sorted Font MnShow MnWidth MnHeight "
     "MnColor DisabledColor"},
    {"Te3_CComboBox",
     "Align Ctl3D DroppedDown HelpContext ImeMode Parent Tag Hint ShowHint ParentBiDiMode "
     "ParentColor ParentCtl3D ParentShowHint ParentFont PopupMenu _SetFocus _Items "
     "_SetDroppedWidth LockedEdit ItemsString Color OnKeyDown OnKeyUp OnKeyPress OnChange "
     "OnMouseDown OnMouseMove OnMouseUp OnEnter OnExit"},
    {"Te3Memo",
     "Alignment Color Enabled Font HideSelection Lines MaxLength Modified ReadOnly ScrollBars "
     "TabOrder TabStop Text Visible WantReturns WantTabs WordWrap MnShow MnWidth MnHeight "
     "MnColor DisabledColor"},
    {"Te3_Memo",
     "Align Anchors BevelEdges BevelInner BevelKind BevelOuter BiDiMode BorderStyle Constraints "
     "Ctl3D DragCursor DragKind DragMode ImeMode ImeName OEMConvert Parent ParentBiDiMode "
     "ParentColor ParentCtl3D ParentFont ParentShowHint PopupMenu SelLength SelStart SelText "
     "ShowHint LockedEdit _Text LinesString _SetFocus _SelectAll OnChange OnClick "
     "OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit "
     "OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp OnStartDock OnStartDrag"},
    {"Te3UnicodeLabel",
     "UnicodeCaption Color Font Transparent Visible WordWrap Align Alignment Anchors AutoSize "
     "BiDiMode Constraints DragCursor DragKind DragMode Enabled FocusControl Parent "
     "ParentBiDiMode ParentColor ParentFont ParentShowHint PopupMenu ShowAccelChar ShowHint "
     "Layout LabelLayout OnClick OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock "
     "OnEndDrag OnMouseDown OnMouseMove OnMouseUp OnMouseEnter OnMouseLeave OnStartDock "
     "OnStartDrag"},
    {"Te3CheckListBox",
     "AllowGrayed AutoComplete Color Columns DisabledColor Enabled Flat Font HeaderColor "
     "HeaderBackgroundColor IntegralHeight ItemHeight ItemIndex Items Sorted Style TabOrder "
     "TabStop TabWidth Visible ReadOnly OnClickCheck Align Anchors BevelEdges BevelInner "
     "BevelOuter BevelKind BevelWidth BiDiMode BorderStyle Constraints Ctl3D DragCursor "
     "DragKind DragMode ImeMode ImeName Parent ParentBiDiMode ParentColor ParentCtl3D "
     "ParentFont ParentShowHint PopupMenu ShowHint LockedEdit _AddString _AddStringID _Clear "
     "_CheckedItems _ItemIndex _SetFocus CheckedItems SelectedID SelectedState Image ImageWidth "
     "OnClick OnContextPopup OnData OnDataFind OnDataObject OnDblClick OnDragDrop OnDragOver "
     "OnDrawItem OnEndDock OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnMeasureItem "
     "OnMouseDown OnMouseMove OnMouseUp OnStartDock OnStartDrag"},
    {"Te3Collection",
     "Color ColorTwo TwoColors Caption Style TabOrder TabStop ButtonCaptions Align Anchors "
     "AutoSize BevelInner BevelOuter BevelWidth BiDiMode BorderWidth BorderStyle Constraints "
     "ParentCtl3D Ctl3D UseDockManager DockSite DragCursor DragKind DragMode ImeMode Parent "
     "ParentBiDiMode ParentBackground ParentColor ParentFont ParentShowHint PopupMenu ShowHint "
     "Visible GridWidth GridAlign GridDefaultRowHeight DrawGrid LeftPanelTabOrder "
     "LeftPanelTabStop LockedEdit MenuPosition OnCollButtonClick OnCanResize OnClick "
     "OnConstrainedResize OnContextPopup OnDockDrop OnDockOver OnDblClick OnDragDrop OnDragOver "
     "OnEndDock OnEndDrag OnEnter OnExit OnGetSiteInfo OnMouseDown OnMouseMove OnMouseUp "
     "OnResize OnStartDock OnStartDrag OnUnDock _NewButtonMenuAddItem _NewButtonMenuClear "
     "_SetFocus"},
    {"Te3_CollSpeedButton",
     "FunctionName GlyphName OnClick AllowAllUp AllowTimer GroupIndex Down DropDownMenu "
     "MenuPosition Caption Flat Glyph Layout GlyphLayout Margin NumGlyphs Spacing LockedEdit "
     "_Click _SetFocus"},
    {"Te3DBGrid", "ScaleCol OnBeforeMouseDown"},
    {"Te3_UnicodeEdit",
     "Anchors AutoSelect AutoSize BevelEdges BevelInner BevelKind BevelOuter BiDiMode "
     "BorderStyle CharCase Color Constraints Ctl3D DragCursor DragKind DragMode Enabled Font "
     "HideSelection ImeMode ImeName MaxLength OEMConvert ParentBiDiMode ParentColor ParentCtl3D "
     "ParentFont ParentShowHint PasswordChar PopupMenu ReadOnly ShowHint TabOrder TabStop Text "
     "Visible OnChange OnClick OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock "
     "OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp "
     "OnStartDock OnStartDrag"},
    {"Te3TreeView",
     "AutoExpand ChangeDelay Color Enabled Font HideSelection HotTrack Images Indent "
     "MultiSelect MultiSelectStyle ReadOnly RightClickSelect RowSelect ShowButtons ShowLines "
     "ShowRoot SortType StateImages TabOrder TabStop Visible"},
    {"Te3_TreeView",
     "Align Anchors BevelEdges BevelInner BevelOuter BevelKind BevelWidth BiDiMode BorderStyle "
     "BorderWidth Ctl3D Constraints DragKind DragCursor DragMode ImeMode Parent ParentBiDiMode "
     "ParentColor ParentCtl3D ParentFont ParentShowHint PopupMenu ShowHint ToolTips Items "
     "IsIconClick _AddChild _SetNodeText _SelNodeText _Image _SelectNode _Delete _EditText "
     "_Clear _FullExpand _FullCollapse _SetFocus _ShowImages _ImageWidth _ImageHeight "
     "_SortFolders _BoldRoots _GrayNodes _CanCollapse _PreventEmpty _MaxTextLen _DragNodeID "
     "OnAddition OnAdvancedCustomDraw OnAdvancedCustomDrawItem OnChange OnChanging OnClick "
     "OnCollapsed OnCollapsing OnCancelEdit OnChangeNode OnChangingNode OnCompare "
     "OnContextPopup OnCreateNodeClass OnCustomDraw OnCustomDrawItem OnDblClick OnDeletion "
     "OnDragDrop OnDragOver OnEdited OnEditedNode OnEditing OnEditingNode OnEndDock OnEndDrag "
     "OnEnter OnExit OnExpanding OnExpanded OnGetImageIndex OnGetSelectedIndex OnKeyDown "
     "OnKeyPress OnKeyUp OnMouseDown OnMouseMove OnMouseUp OnStartDock OnStartDrag"},
};

// No state of its own; the fixture only carries the TPublished parameter that GetParam returns.
class Published : public ::testing::TestWithParam<TPublished> {};

// Passes only when every listed name is found on the resolved class; all absent names are gathered
// into one failure message rather than stopping at the first.
TEST_P(Published, EveryNameIsFound) {
    // Called in each case rather than once for the suite, so a case run alone still finds the
    // classes it looks up.
    e3::RegisterControlClasses();
    // A reference to gtest's copy of the table entry, valid for the duration of the test body.
    const TPublished& p = GetParam();
    // Copied into std::string for substr below; every Class in the table is longer than three
    // characters, which substr(3) needs or it throws std::out_of_range.
    const std::string cls = p.Class;
    // The text-form class inherits what its published class shows.
    const vcl::TClassInfo* c = vcl::FindClass("Te3_" + cls.substr(3));
    // The first lookup replaces the first three characters with "Te3_": Te3Gauge asks for
    // Te3_Gauge, Te3_Panel asks for Te3__Panel and TFormGauge asks for Te3_rmGauge. When that
    // gives null, the name exactly as listed is looked up instead, which covers entries that
    // already carry the underscore or another prefix.
    if (!c) c = vcl::FindClass(cls);
    // Stops the case when neither name resolves, since c is dereferenced below and a null would
    // crash instead of failing.
    ASSERT_NE(c, nullptr) << cls;
    // Each absent name is appended with a leading space: with two absent names Foo and Bar the
    // result is " Foo Bar". An empty string therefore means every name was found.
    std::string missing;
    // Copied so that find and substr can be used; the table keeps only const char*.
    std::string names = p.Names;
    // Start of the current name; after each name it moves one past the space that ended it.
    size_t i = 0;
    // Worked trace on "Visible Align" (13 characters): i=0 finds the space at 7, takes "Visible",
    // i becomes 8; the next find returns npos, so j=13, takes "Align", i becomes 14 and the loop
    // ends.
    while (i < names.size()) {
        size_t j = names.find(' ', i);
        // The last name has no space after it; taking the string's end as its end keeps it from
        // being dropped.
        if (j == std::string::npos) j = names.size();
        std::string n = names.substr(i, j - i);
        // Two spaces in a row, or a leading or trailing space, yield an empty piece, which is
        // skipped rather than reported. FindProp is asked about every kind of name in the list,
        // including the underscore commands and the On events.
        if (!n.empty() && !c->FindProp(n)) missing += " " + n;
        // One past the space; when j was the string's size, i exceeds the size and the loop stops.
        i = j + 1;
    }
    // Names the class actually found, which may differ from the listed one, e.g. Te3_Gauge for the
    // entry Te3Gauge, followed by the collected absent names.
    EXPECT_EQ(missing, "") << c->Name();
}

// Each case is named by its Class string, so a failure report reads as
// Classes/Published.EveryNameIsFound/ followed by the class name instead of a bare index; gtest
// refuses two cases with the same name, so Class values must not repeat.
INSTANTIATE_TEST_SUITE_P(Classes, Published, ::testing::ValuesIn(kPublished),
                         [](const auto& info) { return std::string(info.param.Class); });

}  // namespace
