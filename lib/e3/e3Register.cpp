// Registration of the control library's classes by name, each with its translatable
// properties: the class table that the controls answer from and that the client hands to the
// engine.
#include <mutex>

#include "e3CheckBox.h"
#include "e3CheckLists.h"
#include "e3Collection.h"
#include "e3ColorSpeedButton.h"
#include "e3ComboBox.h"
#include "e3Common.h"
#include "e3DLDrawGrid.h"
#include "e3DateEdit.h"
#include "e3Edit.h"
#include "e3FormGauge.h"
#include "e3Gauge.h"
#include "e3GroupBox.h"
#include "e3Label.h"
#include "e3Memo.h"
#include "e3Menus.h"
#include "e3MessageBox.h"
#include "e3NavigationBar.h"
#include "e3Notebook.h"
#include "e3PageControl.h"
#include "e3Panel.h"
#include "e3ProgressLabel.h"
#include "e3RegNoEdit.h"
#include "e3Simple.h"
#include "e3SpeedButton.h"
#include "e3Splitter.h"
#include "e3TreeView.h"
#include "e3Unicode.h"
#include "vclForms.h"
#include "vclImages.h"
#include "vclPeer.h"

namespace e3 {

// Runs its body once per process through std::call_once, and any later or concurrent call waits
// for that first run before returning. It registers ancestor names first, then the vcl classes,
// then every control class with its property list, and finally the message windows and the context
// menu handler.
void RegisterControlClasses() {
    static std::once_flag once;
    // The lambda holds all registration work, so a second call to RegisterControlClasses never
    // registers anything twice.
    std::call_once(once, [] {
        // The class library's own ancestors, so that ancestry tests by name work.
        RegisterPlainClass("TComponent", "TPersistent");
        // Each plain class is registered by name with its ancestor's name. TComponent, TControl,
        // TWinControl and TCustomControl form one chain down from TPersistent.
        RegisterPlainClass("TControl", "TComponent");
        RegisterPlainClass("TWinControl", "TControl");
        RegisterPlainClass("TCustomControl", "TWinControl");
        // Only the two form names pass a third argument of true.
        RegisterPlainClass("TCustomForm", "TWinControl", true);
        RegisterPlainClass("TForm", "TCustomForm", true);
        // Text forms name menu items "TMenuItem" (the factory makes a Te3MenuItem).
        RegisterPlainClass("TMenuItem", "TComponent");
        // The behaviour bases of the edits, so that their ancestry is known by name.
        RegisterPlainClass("TAlignEdit", "TWinControl");
        // These ancestors are named as strings. Te3CustomEdit is not registered in this block; it
        // appears in the class table below.
        RegisterPlainClass("TRegNoEdit", "Te3CustomEdit");
        RegisterPlainClass("TCustomLangDateEdit", "Te3CustomEdit");
        RegisterPlainClass("TLangDateEdit", "TCustomLangDateEdit");
        // These three vcl classes are registered from their own class info, without a property
        // list.
        vcl::RegisterClass(vcl::TForm::StaticClass());
        vcl::RegisterClass(vcl::TAction::StaticClass());
        vcl::RegisterClass(vcl::TImageList::StaticClass());

        // Each entry pairs a class's info with a space-separated, upper-case list of property
        // names. Cls is a reference, bound to the object that each StaticClass returns; those
        // objects are function-local statics that outlive this table. Some lists are empty and
        // some carry leading and trailing spaces; all of them are passed on exactly as written.
        // The menu item entry uses TMenuItemClass() rather than a StaticClass member.
        const struct {
            const TClassInfo& Cls;
            const char* List;
        } classes[] = {
            {Te3CustomPanel::StaticClass(), "CAPTION HINT"},
            {Te3Panel::StaticClass(), "CAPTION HINT"},
            {Te3_Panel::StaticClass(), "CAPTION HINT"},
            {Te3CustomLabel::StaticClass(), "CAPTION HINT"},
            {Te3Label::StaticClass(), "CAPTION HINT"},
            {Te3_Label::StaticClass(), "CAPTION HINT"},
            {Te3CustomEdit::StaticClass(), "HINT"},
            {Te3Edit::StaticClass(), "HINT"},
            {Te3_Edit::StaticClass(), "HINT"},
            {Te3CustomDateEdit::StaticClass(), "HINT"},
            {Te3DateEdit::StaticClass(), "HINT"},
            {Te3_DateEdit::StaticClass(), "HINT"},
            {Te3CustomSpeedButton::StaticClass(), "CAPTION HINT"},
            {Te3SpeedButton::StaticClass(), "CAPTION HINT"},
            {Te3_SpeedButton::StaticClass(), "CAPTION HINT"},
            {Te3CustomGroupBox::StaticClass(), "CAPTION HINT"},
            {Te3GroupBox::StaticClass(), "CAPTION HINT"},
            {Te3_GroupBox::StaticClass(), "CAPTION HINT"},
            {Te3CustomScrollBox::StaticClass(), "HINT"},
            {Te3ScrollBox::StaticClass(), "HINT"},
            {Te3_ScrollBox::StaticClass(), "HINT"},
            {Te3CustomSplitterPanel::StaticClass(), "CAPTION HINT"},
            {Te3SplitterPanel::StaticClass(), "CAPTION HINT"},
            {Te3_SplitterPanel::StaticClass(), "CAPTION HINT"},
            {Te3TabSheet::StaticClass(), "CAPTION HINT"},
            {Te3_TabSheet::StaticClass(), "CAPTION HINT"},
            {Te3CustomPageControl::StaticClass(), "HINT"},
            {Te3PageControl::StaticClass(), "HINT"},
            {Te3_PageControl::StaticClass(), "HINT"},
            {Te3CustomNotebook::StaticClass(), "HINT"},
            {Te3Notebook::StaticClass(), "HINT"},
            {Te3_Notebook::StaticClass(), "HINT"},
            {TPage::StaticClass(), ""},
            {Te3CustomImage::StaticClass(), "HINT"},
            {Te3Image::StaticClass(), "HINT"},
            {Te3_Image::StaticClass(), "HINT"},
            {Te3CustomBevel::StaticClass(), "HINT"},
            {Te3Bevel::StaticClass(), "HINT"},
            {Te3_Bevel::StaticClass(), "HINT"},
            {Te3CustomListBox::StaticClass(), "HINT"},
            {Te3ListBox::StaticClass(), "HINT"},
            {Te3_ListBox::StaticClass(), "HINT"},
            {Te3CustomHeaderControl::StaticClass(), "HINT"},
            {Te3HeaderControl::StaticClass(), "HINT"},
            {Te3_HeaderControl::StaticClass(), "HINT"},
            {Te3CustomRadioGroup::StaticClass(), "HINT"},
            {Te3RadioGroup::StaticClass(), "HINT"},
            {Te3_RadioGroup::StaticClass(), "HINT"},
            {Te3CustomCheckBox::StaticClass(), "CAPTION HINT"},
            {Te3CheckBox::StaticClass(), "CAPTION HINT"},
            {Te3_CheckBox::StaticClass(), "CAPTION HINT"},
            {Te3CustomRadioButton::StaticClass(), "CAPTION HINT"},
            {Te3RadioButton::StaticClass(), "CAPTION HINT"},
            {Te3_RadioButton::StaticClass(), "CAPTION HINT"},
            {Te3_NonCyclicRadioButton::StaticClass(), "CAPTION HINT"},
            {Te3GlyphButton::StaticClass(), ""},
            {Te3CustomColorSpeedButton::StaticClass(), ""},
            {Te3ColorSpeedButton::StaticClass(), ""},
            {Te3CustomNavigationBar::StaticClass(), "HINT"},
            {Te3NavigationBar::StaticClass(), "HINT"},
            {Te3_NavigationBar::StaticClass(), "HINT"},
            {Te3CustomGauge::StaticClass(), "HINT"},
            {Te3Gauge::StaticClass(), "HINT"},
            {Te3_Gauge::StaticClass(), "HINT"},
            {Te3ProgressLabel::StaticClass(), "CAPTION HINT"},
            {Te3_ProgressLabel::StaticClass(), "CAPTION HINT"},
            {TMenuItemClass(), "CAPTION HINT"},
            {Te3MenuItem::StaticClass(), "CAPTION HINT"},
            {TOutLookItem::StaticClass(), ""},
            {Te3CustomMainMenu::StaticClass(), ""},
            {Te3MainMenu::StaticClass(), ""},
            {Te3_MainMenu::StaticClass(), ""},
            {TMainMenu::StaticClass(), ""},
            {Te3CustomPopupMenu::StaticClass(), "CAPTION HINT"},
            {Te3PopupMenu::StaticClass(), "CAPTION HINT"},
            {Te3_PopupMenu::StaticClass(), "CAPTION HINT"},
            {Te3CustomRegNoEdit::StaticClass(), "HINT"},
            {Te3RegNoEdit::StaticClass(), "HINT"},
            {Te3_RegNoEdit::StaticClass(), "HINT"},
            {Te3CustomMemo::StaticClass(), "CAPTION HINT"},
            {Te3Memo::StaticClass(), "CAPTION HINT"},
            {Te3_Memo::StaticClass(), "CAPTION HINT"},
            {Te3CustomComboBox::StaticClass(), "CAPTION HINT ITEMSSTRING"},
            {Te3ComboBox::StaticClass(), "CAPTION HINT ITEMSSTRING"},
            {Te3_ComboBox::StaticClass(), "CAPTION HINT ITEMSSTRING"},
            {Te3CustomCComboBox::StaticClass(), "CAPTION HINT ITEMSSTRING"},
            {Te3CComboBox::StaticClass(), "CAPTION HINT ITEMSSTRING"},
            {Te3_CComboBox::StaticClass(), "CAPTION HINT ITEMSSTRING"},
            {Te3CustomUnicodeLabel::StaticClass(), " UNICODECAPTION HINT "},
            {Te3UnicodeLabel::StaticClass(), " UNICODECAPTION HINT "},
            {Te3_UnicodeLabel::StaticClass(), " UNICODECAPTION HINT "},
            {Te3CustomUnicodeEdit::StaticClass(), " TEXT HINT "},
            {Te3UnicodeEdit::StaticClass(), " TEXT HINT "},
            {Te3_UnicodeEdit::StaticClass(), " TEXT HINT "},
            {Te3CustomTreeView::StaticClass(), "HINT"},
            {Te3TreeView::StaticClass(), "HINT"},
            {Te3_TreeView::StaticClass(), "HINT"},
            {Te3DrawGrid::StaticClass(), "HINT"},
            {Te3CustomDLDrawGrid::StaticClass(), "HINT"},
            {Te3DLDrawGrid::StaticClass(), "HINT"},
            {Te3_DLDrawGrid::StaticClass(), "HINT"},
            {Te3CustomCheckListBox::StaticClass(), "HINT"},
            {Te3CheckListBox::StaticClass(), "HINT"},
            {Te3_CheckListBox::StaticClass(), "HINT"},
            {Te3CustomCheckScrollBox::StaticClass(), "HINT"},
            {Te3CheckScrollBox::StaticClass(), "HINT"},
            {Te3_CheckScrollBox::StaticClass(), "HINT"},
            {Te3_ScrollCheckBox::StaticClass(), "CAPTION HINT"},
            {Te3BaseCollection::StaticClass(), "HINT"},
            {Te3CustomCollection::StaticClass(), "HINT"},
            {Te3Collection::StaticClass(), "HINT"},
            {Te3_Collection::StaticClass(), "HINT"},
            {Te3_CollSpeedButton::StaticClass(), "CAPTION HINT"},
            {Te3CustomDBGrid::StaticClass(), "HINT"},
            {Te3DBGrid::StaticClass(), "HINT"},
            {Te3_DBGrid::StaticClass(), "HINT"},
        };
        // Registers the entries in table order, each with its list.
        for (const auto& c : classes) RegisterControlClass(c.Cls, c.List);
        // TFormGauge is registered outside the table because it takes a third argument of true,
        // and the table's entries have no field for it.
        RegisterControlClass(TFormGauge::StaticClass(), "", true);
        // The message windows are registered only after every control class above.
        RegisterMessageWindows();
        // The handler passes the control and the x, y position straight to OpenContextMenu and
        // returns whatever that call returns.
        vcl::SetContextMenuHandler(
            [](vcl::TControl* c, int x, int y) { return OpenContextMenu(c, x, y); });
    });
}

}  // namespace e3
