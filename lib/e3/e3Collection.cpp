// Collection editor, its toolbar buttons, and the data grid.
#include "e3Collection.h"

#include <QMouseEvent>
#include <algorithm>

#include "vclPeer.h"

namespace e3 {

namespace {
// Returns the names of the menu positions; a position's value is its index in this list. The
// function-local static builds the list once, on first use, and the property table reads it.
const std::vector<std::string>& MenuPosNames() {
    static const std::vector<std::string> n = {"dmpBottom", "dmpRight"};
    return n;
}
// Returns the names of the collection styles, in the order of their values. SetStyle gives the
// grid a fixed row only for the value 1, the second name here.
const std::vector<std::string>& CollStyleNames() {
    static const std::vector<std::string> n = {"csONL", "csTable"};
    return n;
}

// The class library's text-to-shortcut conversion: modifiers joined by "+" and a key name.
int64_t TextToShortCut(const std::string& text) {
    // Modifier bits are ORed in as each known prefix is read. Example: "Ctrl+Shift+F5" takes the
    // CTRL and SHIFT bits, leaves "F5" and returns VK_F1 + 4 with both bits set.
    int64_t mods = 0;
    std::string rest = text;
    for (;;) {
        size_t p = rest.find('+');
        // Stops at the last segment or at a trailing "+", so "Ctrl+" keeps all of "Ctrl+" as the
        // key name, which matches nothing and yields 0.
        if (p == std::string::npos || p + 1 >= rest.size()) break;
        std::string m = u3::UpperCase(rest.substr(0, p));
        if (m == "CTRL")
            mods |= 0x4000;
        else if (m == "SHIFT")
            mods |= 0x2000;
        else if (m == "ALT")
            mods |= 0x8000;
        else
            break;
        // An unknown prefix stops the loop early, so "Foo+A" keeps the whole text as the key name
        // and the result is 0.
        rest = rest.substr(p + 1);
    }
    std::string k = u3::UpperCase(rest);
    int64_t key = 0;
    // A single letter or digit is its own key code. A lone "F" lands here too and means the
    // letter, not a function key.
    if (k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9')))
        key = k[0];
    else if (k == "INS")
        key = vcl::VK_INSERT;
    else if (k == "DEL")
        key = vcl::VK_DELETE;
    else if (k == "ENTER")
        key = vcl::VK_RETURN;
    else if (k.size() >= 2 && k[0] == 'F') {
        // "F0" or "F25" falls outside 1..24 and leaves key at 0. Anything atoi cannot read also
        // gives 0.
        int n = std::atoi(k.c_str() + 1);
        if (n >= 1 && n <= 24) key = vcl::VK_F1 + n - 1;
    }
    // No key means no shortcut, so any modifiers read are dropped rather than returned alone.
    return key ? (key | mods) : 0;
}
}  // namespace

// ---- toolbar button -------------------------------------------------------------------------

TClassInfo& Te3_CollSpeedButton::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_CollSpeedButton", &Te3_SpeedButton::StaticClass(),
                     [](TComponent* o) { return new Te3_CollSpeedButton(o); });
        using B = Te3_CollSpeedButton;
        // The "OnClick" entry reads as false and has no setter, so a form cannot set it. Clicks
        // are wired by the editor instead.
        vcl::TPropBuilder<B>(c)
            .Str("FunctionName", &B::FunctionName, &B::SetFunctionName)
            .Str("GlyphName", &B::GlyphName, &B::SetGlyphName)
            .Bool(
                "OnClick", [](B&) { return false; }, nullptr);
        return c;
    }();
    return info;
}

Te3_CollSpeedButton::Te3_CollSpeedButton(TComponent* owner) : Te3_SpeedButton(owner) {}

const TClassInfo& Te3_CollSpeedButton::PublishedClass() const {
    return Te3_CollSpeedButton::StaticClass();
}

// The button sits either straight on an editor or on the editor's toolbar panel. The editor
// creates and owns that panel, so the panel's owner is the editor.
Te3BaseCollection* Te3_CollSpeedButton::Editor() const {
    vcl::TWinControl* p = Parent();
    if (!p) return nullptr;
    if (auto* e = vcl::As<Te3BaseCollection>(p)) return e;
    if (vcl::As<Te3Panel>(p)) return vcl::As<Te3BaseCollection>(p->Owner());
    return nullptr;
}

void Te3_CollSpeedButton::DoSetName(const std::string& name) {
    // The button is always named after its editor and its function; other names are ignored.
    if (FNaming) Te3_SpeedButton::DoSetName(name);
}

// The name is built from the editor's name and the function name. For example, editor "Coll1" and
// function "New" give "Coll1New".
void Te3_CollSpeedButton::NameAnew() {
    Te3BaseCollection* e = Editor();
    // An editor without a name gives its buttons none (they would clash with another's).
    if (FFunctionName.empty() || !e || e->Name().empty()) return;
    // The flag lets DoSetName through only for the duration of this SetName call.
    TFlagScope scope(FNaming);
    SetName(e->Name() + FFunctionName);
}

void Te3_CollSpeedButton::SetFunctionName(const std::string& v) {
    // The old value is kept because renaming can throw, for example on a name clash. Restoring it
    // keeps the function name and the component name in step.
    std::string old = FFunctionName;
    FFunctionName = v;
    try {
        NameAnew();
    } catch (...) {
        FFunctionName = old;
        throw;
    }
}

void Te3_CollSpeedButton::SetGlyphName(const std::string& v) {
    // The glyph changes only when a program bitmap of that name exists. The name is stored either
    // way.
    if (!v.empty())
        if (const vcl::TBitmap* b = ProgramBitmap(v)) SetGlyph(b);
    FGlyphName = v;
}

void Te3_CollSpeedButton::SetParent(vcl::TWinControl* parent) {
    // Leaving the old editor's list before the parent changes matters: Editor() is worked out from
    // the current parent, so afterwards it would find the new editor instead.
    if (Te3BaseCollection* old = Editor()) old->LeaveButton(this);
    Te3_SpeedButton::SetParent(parent);
    if (Te3BaseCollection* now = Editor()) now->JoinButton(this);
    NameAnew();
}

// A button read from a text form straight onto a Te3Collection gets the editor's click handler
// here. It is then moved onto the toolbar panel, and SetParent makes it join the editor's list.
void Te3_CollSpeedButton::Loaded() {
    Te3_SpeedButton::Loaded();
    if (auto* e = vcl::As<Te3Collection>(Parent())) {
        SetEvent(
            "ONCLICK", "TNotifyEvent",
            vcl::MakeMethod("TNotifyEvent",
                            vcl::TNotifyEvent([e](vcl::TObject* s) { e->ButtonClick(s); }), e));
        SetParent(e->ToolbarPanel());
    }
}

void Te3_CollSpeedButton::ApplyWidthRule() {
    // A drop-down mark needs both MarkDropDown() and a drop-down menu. Otherwise the button is 30
    // wide.
    SetWidth(MarkDropDown() && DropDownMenu() ? 39 : 30);
}

void Te3_CollSpeedButton::SetVisible(bool v) {
    // The visibility is compared before the base call changes it, so reordering runs only on a
    // real change.
    bool changed = v != Visible();
    Te3_SpeedButton::SetVisible(v);
    if (changed) KeepOrder();
}

// The buttons are left-aligned, so Left decides their order. A visible button is moved just in
// front of any hidden one at its left, and a hidden one just past any visible one at its right.
// Example: visible at 60 and hidden at 30 moves this button to 29.
void Te3_CollSpeedButton::KeepOrder() {
    Te3BaseCollection* e = Editor();
    // FOrdering makes a pass started while another one runs do nothing.
    if (!e || FOrdering) return;
    TFlagScope scope(FOrdering);
    for (Te3_SpeedButton* other : e->Buttons()) {
        if (other == this) continue;
        if (Visible() && !other->Visible() && Left() > other->Left())
            SetLeft(other->Left() - 1);
        else if (!Visible() && other->Visible() && Left() < other->Left())
            SetLeft(other->Left() + 1);
    }
}

// ---- the editor -----------------------------------------------------------------------------

TClassInfo& Te3BaseCollection::StaticClass() {
    static TClassInfo info("Te3BaseCollection", &Te3CustomPanel::StaticClass());
    return info;
}

TClassInfo& Te3CustomCollection::StaticClass() {
    static TClassInfo info("Te3CustomCollection", &Te3BaseCollection::StaticClass());
    return info;
}

TClassInfo& Te3Collection::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3Collection", &Te3CustomCollection::StaticClass(),
                     [](TComponent* o) { return new Te3Collection(o); });
        using C = Te3Collection;
        vcl::TPropBuilder<C>(c)
            .Color(
                "Color", [](C& x) { return x.DrawGrid()->Color(); },
                [](C& x, int64_t v) { x.DrawGrid()->SetColor(static_cast<vcl::TColor>(v)); })
            .Color(
                "ColorTwo", [](C& x) { return x.DrawGrid()->SecondColor(); },
                [](C& x, int64_t v) { x.DrawGrid()->SetSecondColor(static_cast<vcl::TColor>(v)); })
            .Bool(
                "TwoColors", [](C& x) { return x.DrawGrid()->TwoColors(); },
                [](C& x, bool v) { x.DrawGrid()->SetTwoColors(v); })
            .Str("Caption", &C::Caption, &C::SetCaption)
            .Enum("Style", CollStyleNames(), &C::Style, &C::SetStyle)
            .Bool("ButtonCaptions", &C::ButtonCaptions, &C::SetButtonCaptions);
        return c;
    }();
    return info;
}

TClassInfo& Te3_Collection::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Collection", &Te3Collection::StaticClass(),
                     [](TComponent* o) { return new Te3_Collection(o); });
        using C = Te3_Collection;
        vcl::TPropBuilder<C> b(c);
        // GridWidth and GridAlign are the left panel's width and alignment, because the toolbar
        // and grid both sit inside that panel.
        b.Int(
             "GridWidth", [](C& x) { return x.LeftPanel()->Width(); },
             [](C& x, int64_t v) { x.LeftPanel()->SetWidth(static_cast<int>(v)); })
            .Enum(
                "GridAlign", vcl::AlignNames(),
                [](C& x) { return static_cast<int64_t>(x.LeftPanel()->Align()); },
                [](C& x, int64_t v) { x.LeftPanel()->SetAlign(static_cast<vcl::TAlign>(v)); })
            .Int(
                "GridDefaultRowHeight", [](C& x) { return x.DrawGrid()->DefaultRowHeight(); },
                [](C& x, int64_t v) { x.DrawGrid()->SetDefaultRowHeight(static_cast<int>(v)); })
            .Object(
                "DrawGrid", [](C& x) { return static_cast<vcl::TPersistent*>(x.DrawGrid()); },
                nullptr)
            .Int(
                "LeftPanelTabOrder", [](C& x) { return x.LeftPanel()->TabOrder(); },
                [](C& x, int64_t v) {
                    // The setters leave the value alone when it is already equal, so an unchanged
                    // value never reaches the panel's own setter.
                    if (x.LeftPanel()->TabOrder() != v)
                        x.LeftPanel()->SetTabOrder(static_cast<int>(v));
                })
            .Bool(
                "LeftPanelTabStop", [](C& x) { return x.LeftPanel()->TabStop(); },
                [](C& x, bool v) {
                    if (x.LeftPanel()->TabStop() != v) x.LeftPanel()->SetTabStop(v);
                })
            .Bool("LockedEdit", &C::LockedEdit, &C::SetLockedEdit)
            .Enum("MenuPosition", MenuPosNames(), &C::MenuPosition, &C::SetMenuPosition)
            .Ev("OnCollButtonClick", "TCollButtonClickEvent")
            .Str("_NewButtonMenuAddItem", nullptr,
                 [](C& x, const std::string& v) { x.AddButtonMenuItem("New", v); })
            .Str("_NewButtonMenuClear", nullptr,
                 [](C& x, const std::string&) { x.ClearButtonMenu("New"); })
            .Bool("_SetFocus", &C::SetFocusValue, &C::SetFocusCommand);
        PublishEvents(b, {"OnCanResize", "OnClick",       "OnConstrainedResize", "OnContextPopup",
                          "OnDockDrop",  "OnDockOver",    "OnDblClick",          "OnDragDrop",
                          "OnDragOver",  "OnEndDock",     "OnEndDrag",           "OnEnter",
                          "OnExit",      "OnGetSiteInfo", "OnMouseDown",         "OnMouseMove",
                          "OnMouseUp",   "OnResize",      "OnStartDock",         "OnStartDrag",
                          "OnUnDock"});
        PublishStandard(c,
                        "AutoSize BevelInner BevelOuter BevelWidth BiDiMode BorderWidth "
                        "BorderStyle Constraints ParentCtl3D Ctl3D UseDockManager DockSite "
                        "DragCursor DragKind DragMode ImeMode Parent ParentBiDiMode "
                        "ParentBackground ParentColor ParentFont ParentShowHint");
        return c;
    }();
    return info;
}

Te3BaseCollection::Te3BaseCollection(TComponent* owner) : Te3CustomPanel(owner) {
    // The constructor only creates the inner controls. They get parents later, in SetParent, once
    // the editor itself has one.
    SetBevelOuter(0);
    SetCaption("");
    // Default size of the editor is 448 by 240.
    FWidth = 448;
    FHeight = 240;
    FLeftPanel = new Te3_Panel(this);
    FLeftPanel->SetAlign(vcl::alLeft);
    FLeftPanel->SetWidth(180);
    FLeftPanel->SetBevelOuter(0);
    FLeftPanel->SetBorderStyle(1);
    FLeftPanel->SetCaption("");
    FToolbar = new Te3_Panel(this);
    FToolbar->SetAlign(vcl::alTop);
    FToolbar->SetBevelOuter(0);
    FToolbar->SetCaption("");
    // The toolbar is 29 high. The one-pixel bevel aligned to its bottom draws a rule between the
    // toolbar and the grid.
    FToolbar->SetHeight(29);
    auto* rule = new Te3_Bevel(this);
    rule->SetAlign(vcl::alBottom);
    rule->SetHeight(1);
    FRule = rule;
    FGrid = new Te3_DLDrawGrid(this);
    FGrid->SetAlign(vcl::alClient);
    FGrid->SetAnchors(vcl::akLeft | vcl::akTop | vcl::akRight | vcl::akBottom);
    // Row selection is added to the grid's existing options, so any options already set are kept.
    FGrid->SetOptions(FGrid->Options() | goRowSelect);
    FGrid->SetBorderStyle(0);
    FGrid->SetColCount(1);
    // Two rows and no fixed row is the csONL layout. SetStyle adds a fixed row for the table
    // style.
    FGrid->SetRowCount(2);
    FGrid->SetFixedRows(0);
    FGrid->SetFixedCols(0);
    FGrid->SetDefaultDrawing(false);
    FGrid->SetAdjustRows(false);
    FGrid->SetTabStop(true);
}

Te3BaseCollection::~Te3BaseCollection() {
    BeginDestroy();
}

void Te3BaseCollection::BeforeDestruction() {
    // The grid goes first, then the toolbar buttons.
    if (FGrid) {
        // FGrid is cleared before the delete, so the removal notification finds nothing left to
        // clear.
        Te3_DLDrawGrid* g = FGrid;
        FGrid = nullptr;
        delete g;
    }
    std::vector<Te3_SpeedButton*> buttons;
    // The list is swapped out before deleting. Each deletion's Notification, or LeaveButton, then
    // changes an empty FButtons instead of the vector being walked.
    buttons.swap(FButtons);
    for (Te3_SpeedButton* b : buttons) delete b;
    Te3CustomPanel::BeforeDestruction();
}

const TClassInfo& Te3BaseCollection::PublishedClass() const {
    // Every editor class publishes the property table of Te3Collection unless a subclass overrides
    // this.
    return Te3Collection::StaticClass();
}

void Te3BaseCollection::SetParent(vcl::TWinControl* parent) {
    Te3CustomPanel::SetParent(parent);
    // Wiring happens once: later reparenting, a null parent and an editor being destroyed all skip
    // it.
    if (!parent || FWired || Destroying()) return;
    // The inner controls get their windows once the editor has a parent of its own.
    FWired = true;
    // Tab order puts the toolbar first and the grid second inside the left panel.
    FLeftPanel->SetParent(this);
    FLeftPanel->SetTabOrder(0);
    FToolbar->SetParent(FLeftPanel);
    FToolbar->SetTabOrder(0);
    FRule->SetParent(FToolbar);
    FGrid->SetParent(FLeftPanel);
    FGrid->SetTabOrder(1);
    // Buttons added before wiring joined the list without a parent, and they get the toolbar now.
    // Each one's SetParent then calls JoinButton again, which ignores the duplicate, and names the
    // button.
    for (Te3_SpeedButton* b : FButtons)
        if (!b->Parent()) b->SetParent(FToolbar);
}

void Te3BaseCollection::Loaded() {
    Te3CustomPanel::Loaded();
    // The text form lists the toolbar buttons of its own.
    ClearButtons();
}

// The list is swapped out first for the same reason as in BeforeDestruction: deleting a button
// notifies the editor, which would otherwise change the list being walked.
void Te3BaseCollection::ClearButtons() {
    std::vector<Te3_SpeedButton*> buttons;
    buttons.swap(FButtons);
    for (Te3_SpeedButton* b : buttons) delete b;
}

void Te3BaseCollection::Notification(TComponent* c, vcl::TOperation op) {
    Te3CustomPanel::Notification(c, op);
    if (op == vcl::TOperation::opRemove) {
        // Buttons registered in JoinButton for free notification drop out of the list here when
        // they are deleted elsewhere.
        std::erase_if(FButtons,
                      [c](Te3_SpeedButton* b) { return static_cast<TComponent*>(b) == c; });
        if (c == FGrid) FGrid = nullptr;
    }
}

void Te3BaseCollection::DoSetName(const std::string& name) {
    // Button names contain the editor's name, so every collection button is renamed after the
    // editor is.
    Te3CustomPanel::DoSetName(name);
    for (Te3_SpeedButton* b : FButtons)
        if (auto* cb = vcl::As<Te3_CollSpeedButton>(b)) cb->NameAnew();
}

Te3_SpeedButton* Te3BaseCollection::Button(int i) const {
    // An out-of-range index gives null rather than failing.
    return i >= 0 && i < ButtonCount() ? FButtons[static_cast<size_t>(i)] : nullptr;
}

int Te3BaseCollection::IndexOfButton(const TComponent* b) const {
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i] == b) return static_cast<int>(i);
    return -1;
}

void Te3BaseCollection::JoinButton(Te3_SpeedButton* b) {
    // A button already listed is not added twice. SetParent can join a button that AddButton has
    // already joined.
    if (IndexOfButton(b) >= 0) return;
    FButtons.push_back(b);
    b->FreeNotification(this);
}

void Te3BaseCollection::LeaveButton(Te3_SpeedButton* b) {
    // Removing a button not in the list changes nothing.
    std::erase(FButtons, b);
}

Te3_CollSpeedButton* Te3BaseCollection::AddButton(const std::string& functionName,
                                                  const std::string& glyphName) {
    // The button is owned by the editor's owner, not by the editor. It reaches the editor's list
    // through JoinButton, directly or via SetParent.
    auto* b = new Te3_CollSpeedButton(Owner());
    try {
        b->SetFunctionName(functionName);
    } catch (...) {
        // If the function name is refused, the half-built button is deleted before the error goes
        // on.
        delete b;
        throw;
    }
    b->SetEvent(
        "ONCLICK", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent",
                        vcl::TNotifyEvent([this](vcl::TObject* s) { ButtonClick(s); }), this));
    b->SetFlat(true);
    b->SetAlign(vcl::alLeft);
    b->SetCaption("");
    b->ApplyWidthRule();
    // Each new button starts after the existing ones. With two buttons 30 wide, the third gets
    // Left 60.
    b->SetLeft(ButtonCount() * b->Width());
    b->SetSpacing(2);
    b->SetGlyphName(glyphName);
    b->SetGroupIndex(0);
    b->SetAllowAllUp(false);
    b->SetMenuPosition(FMenuPosition);
    // Before wiring the toolbar has no parent, so the button only joins the list, and the editor's
    // SetParent parents it later.
    if (FWired) {
        b->SetParent(FToolbar);
    } else {
        JoinButton(b);
    }
    // This names the button once it is parented. An unparented button has no editor and stays
    // unnamed for now.
    b->NameAnew();
    return b;
}

Te3_CollSpeedButton* Te3BaseCollection::FindButton(const std::string& functionName) const {
    for (Te3_SpeedButton* b : FButtons)
        if (auto* cb = vcl::As<Te3_CollSpeedButton>(b);
            cb && vcl::SameText(cb->FunctionName(), functionName))
            return cb;
    return nullptr;
}

// args holds caption, image name and shortcut text at PseudoArg indexes 0, 1 and 2.
void Te3BaseCollection::AddButtonMenuItem(const std::string& functionName,
                                          const std::string& args) {
    Te3_CollSpeedButton* b = FindButton(functionName);
    if (!b) return;
    auto* menu = vcl::As<Te3CustomPopupMenu>(b->DropDownMenu());
    // The first item creates the button's menu, owned by the button. The width is then re-applied
    // so the button can widen for the drop-down mark.
    if (!menu) {
        menu = new Te3_PopupMenu(b);
        b->SetDropDownMenu(menu);
        b->ApplyWidthRule();
    }
    // The popup handler is set again on every call. Opening the menu raises the button's event
    // with item index -1.
    menu->SetEvent(
        "ONPOPUP", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent",
                        vcl::TNotifyEvent([this](vcl::TObject* s) { ButtonClick(s); }), this));
    auto* item = new Te3MenuItem(menu);
    item->SetCaption(PseudoArg(args, 0));
    std::string shortcut = PseudoArg(args, 2);
    // An empty shortcut text leaves the item's ShortCut unset.
    if (!shortcut.empty()) item->ShortCut = TextToShortCut(shortcut);
    std::string image = PseudoArg(args, 1);
    auto it = std::find(FMenuImageNames.begin(), FMenuImageNames.end(), image);
    // The image index is the name's position in FMenuImageNames, or -1 when it is not there.
    item->ImageIndex =
        it == FMenuImageNames.end() ? -1 : static_cast<int>(it - FMenuImageNames.begin());
    menu->AddMenuItem(item);
    int index = menu->Items()->Count() - 1;
    // The item's name holds the editor name, the function and the item's index. For example,
    // "Coll1", "New" and the first item give "mniColl1New0".
    item->SetName("mni" + Name() + functionName + std::to_string(index));
    item->SetEvent(
        "ONCLICK", "TNotifyEvent",
        vcl::MakeMethod("TNotifyEvent",
                        vcl::TNotifyEvent([this](vcl::TObject* s) { ButtonClick(s); }), this));
}

void Te3BaseCollection::ClearButtonMenu(const std::string& functionName) {
    Te3_CollSpeedButton* b = FindButton(functionName);
    // A missing button or menu makes this do nothing.
    if (!b || !b->DropDownMenu()) return;
    TComponent* menu = b->DropDownMenu();
    // The button's menu is cleared before the menu is deleted, so the button is never left holding
    // a deleted menu.
    b->SetDropDownMenu(nullptr);
    delete menu;
}

// Each of the three sender kinds is traced back to its button. A button or a whole menu reports
// item index -1, and a menu item reports its position in the menu.
void Te3BaseCollection::ButtonClick(vcl::TObject* sender) {
    if (auto* b = vcl::As<Te3SpeedButton>(sender)) {
        DoCollButtonClick(b, -1);
        return;
    }
    if (auto* item = vcl::As<Te3MenuItem>(sender)) {
        auto* menu = vcl::As<Te3CustomPopupMenu>(item->Owner());
        // The lookup depends on the ownership set up in AddButtonMenuItem: item owned by menu, and
        // menu owned by button.
        if (!menu) throw vcl::EVclError("Can't find menu for AMenuItem");
        auto* b = vcl::As<Te3SpeedButton>(menu->Owner());
        if (!b) throw vcl::EVclError("Owner class of AMenuItem is not Te3SpeedButton");
        int index = -1;
        // The scan runs to the end, so if an item appeared twice the last index would win.
        for (int i = 0; i < menu->Items()->Count(); ++i)
            if (menu->Items()->Items(i) == item) index = i;
        DoCollButtonClick(b, index);
        return;
    }
    if (auto* menu = vcl::As<Te3CustomPopupMenu>(sender)) {
        DoCollButtonClick(vcl::As<Te3SpeedButton>(menu->Owner()), -1);
        return;
    }
    // Any other sender is an error. A null sender is reported as "nil".
    throw vcl::EVclError("Wrong sender classname " +
                         (sender ? sender->ClassName() : std::string("nil")));
}

void Te3BaseCollection::DoCollButtonClick(Te3SpeedButton* button, int menuItemIndex) {
    // Without a handler set under "ONCOLLBUTTONCLICK", a click does nothing.
    auto h = EventHandler<TCollButtonClickEvent>("ONCOLLBUTTONCLICK");
    if (!h) return;
    auto* cb = vcl::As<Te3_CollSpeedButton>(button);
    TCollButtonClickEvent fn = *h;
    // A button that is not a collection button reports an empty function name. The button index is
    // its position in the editor's list.
    fn(this, cb ? cb->FunctionName() : std::string(), IndexOfButton(button), menuItemIndex);
}

void Te3BaseCollection::CollectionKey(uint16_t key, vcl::TShiftState) {
    Te3_CollSpeedButton* b = nullptr;
    // Insert and the numeric-pad Add key act as the "New" button, and Delete acts as "Delete".
    // Other keys and missing buttons do nothing.
    if (key == vcl::VK_INSERT || key == vcl::VK_ADD)
        b = FindButton("New");
    else if (key == vcl::VK_DELETE)
        b = FindButton("Delete");
    if (!b) return;
    b->Click();
    // After the click, any drop-down menu opens just under the button. The point is mapped to
    // screen coordinates only when a peer widget exists.
    if (auto* menu = dynamic_cast<IDropDownMenu*>(b->DropDownMenu())) {
        QPoint p(b->Left(), b->Top() + b->Height());
        if (QWidget* w = PeerIfAny()) p = w->mapToGlobal(p);
        menu->PopupAt(p.x(), p.y());
    }
}

void Te3BaseCollection::SetMenuPosition(int v) {
    // An unchanged value is not passed on to the buttons again.
    if (v == FMenuPosition) return;
    FMenuPosition = v;
    for (Te3_SpeedButton* b : FButtons) b->SetMenuPosition(v);
}

void Te3BaseCollection::SetStyle(int v) {
    FStyle = v;
    // Style 1 (csTable) gives the grid one fixed header row. Any other value gives none.
    FGrid->SetFixedRows(v == 1 ? 1 : 0);
}

void Te3BaseCollection::SetLockedEdit(bool v) {
    Te3CustomPanel::SetLockedEdit(v);
    // Before the inner controls have a parent the panel reaches none of them.
    if (!FWired) {
        FGrid->SetLockedEdit(v);
        for (Te3_SpeedButton* b : FButtons) b->SetLockedEdit(v);
    }
}

Te3CustomCollection::Te3CustomCollection(TComponent* owner) : Te3BaseCollection(owner) {
    // Every custom collection starts with "New" and "Delete". Loaded clears them when a text form
    // is read, because the form lists its buttons itself.
    AddButton("New", "NEW");
    AddButton("Delete", "DELETE");
}

// ---- data grid ------------------------------------------------------------------------------

TClassInfo& Te3CustomDBGrid::StaticClass() {
    static TClassInfo info("Te3CustomDBGrid", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& Te3DBGrid::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3DBGrid", &Te3CustomDBGrid::StaticClass(),
                     [](TComponent* o) { return new Te3DBGrid(o); });
        using G = Te3DBGrid;
        vcl::TPropBuilder<G> b(c);
        b.Bool("ScaleCol", &G::ScaleCol, &G::SetScaleCol).Ev("OnBeforeMouseDown", "TNotifyEvent");
        PublishEvents(
            b, {"OnCellClick", "OnColEnter", "OnColExit", "OnColumnMoved", "OnDrawColumnCell",
                "OnDblClick", "OnEditButtonClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress",
                "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnTitleClick"});
        return c;
    }();
    return info;
}

TClassInfo& Te3_DBGrid::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_DBGrid", &Te3DBGrid::StaticClass(),
                     [](TComponent* o) { return new Te3_DBGrid(o); });
        PublishStandard(c,
                        "BiDiMode BorderStyle Constraints Ctl3D DragCursor DragKind DragMode "
                        "ImeMode Parent ParentBiDiMode ParentCtl3D ParentShowHint",
                        {{"BorderStyle", vcl::TPropKind::Enum, BorderStyleNames(), 1},
                         {"Ctl3D", vcl::TPropKind::Boolean, {}, 0},
                         {"ParentCtl3D", vcl::TPropKind::Boolean, {}, 0}});
        return c;
    }();
    return info;
}

Te3CustomDBGrid::Te3CustomDBGrid(TComponent* owner) : vcl::TCustomControl(owner) {
    // Default size of the grid is 320 by 120.
    FWidth = 320;
    FHeight = 120;
    SetColor(vcl::clWindow);
    SetTabStop(true);
}

const TClassInfo& Te3CustomDBGrid::PublishedClass() const {
    return Te3DBGrid::StaticClass();
}

void Te3CustomDBGrid::SetScaleCol(bool v) {
    FScaleCol = v;
    // Turning scaling on rescales at once. Turning it off leaves the current widths.
    if (v) ScaleColumns();
}

void Te3CustomDBGrid::BoundsChanged() {
    TCustomControl::BoundsChanged();
    // The columns are rescaled on every size change while ScaleCol is on, and the grid is always
    // repainted.
    if (FScaleCol) ScaleColumns();
    Repaint();
}

void Te3CustomDBGrid::ScaleColumns() {
    // HasDataSet returns false, so as shown this always returns here and the widths are unchanged.
    if (!HasDataSet() || FWidths.empty()) return;
    const int n = static_cast<int>(FWidths.size());
    // A column with no visibility entry counts as visible.
    auto visible = [this](size_t i) { return i >= FVisible.size() || FVisible[i]; };
    int64_t s = 0;
    for (size_t i = 0; i < FWidths.size(); ++i)
        if (visible(i)) s += FWidths[i];
    // A zero total is replaced by 1 so the division below cannot divide by zero.
    if (s == 0) s = 1;
    // The columns share the client width minus one pixel per column and one more.
    const int a = ClientWidth() - n - 1;
    int t = 0;
    // Every visible column but the last is scaled in proportion. The last gets whatever remains,
    // absorbing the rounding. Example: widths {100,100,200} at client width 404 give a = 400, and
    // the widths stay {100,100,200}.
    for (size_t i = 0; i + 1 < FWidths.size(); ++i)
        if (visible(i)) {
            FWidths[i] = static_cast<int>(int64_t(FWidths[i]) * a / s);
            t += FWidths[i];
        }
    FWidths.back() = a - t;
}

void Te3CustomDBGrid::FitColumn(int col, int w) {
    // This returns unchanged without a data set or for a column index out of range.
    if (!HasDataSet() || col < 0 || col >= static_cast<int>(FWidths.size())) return;
    const int n = static_cast<int>(FWidths.size());
    auto visible = [this](size_t i) { return i >= FVisible.size() || FVisible[i]; };
    int64_t s = 0;
    for (size_t i = 0; i < FWidths.size(); ++i)
        if (static_cast<int>(i) != col && visible(i)) s += FWidths[i];
    if (s == 0) s = 1;
    // The fitted column's width comes off the shared width only when that column is visible. The
    // other visible columns split what is left in proportion.
    const int a = ClientWidth() - (visible(static_cast<size_t>(col)) ? w : 0) - n - 1;
    int t = 0;
    for (size_t i = 0; i + 1 < FWidths.size(); ++i)
        if (static_cast<int>(i) != col && visible(i)) {
            FWidths[i] = static_cast<int>(int64_t(FWidths[i]) * a / s);
            t += FWidths[i];
        }
    // The fixed width is written last, so when the fitted column is the last one it overrides the
    // remainder. Example: {100,100,200}, column 0 fitted to 150 at client width 404, gives s =
    // 300, a = 250 and widths {150,83,167}.
    FWidths.back() = a - t;
    FWidths[static_cast<size_t>(col)] = w;
}

void Te3CustomDBGrid::GridMouseDown(vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    // The before-mouse-down event fires ahead of the control's own handling, for every press.
    FireNotify("ONBEFOREMOUSEDOWN");
    // Without a data set there is no column to measure; the press goes on as a single click.
    s &= ~vcl::ssDouble;
    TControl::MouseDown(b, s, x, y);
}

bool Te3CustomDBGrid::PeerEvent(QEvent* e) {
    // Presses and double-clicks both go through GridMouseDown, which treats a double-click as a
    // single click. The event is then reported as handled.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(e);
        GridMouseDown(vcl::MouseButtonOf(me->button()),
                      vcl::ShiftStateOf(me->modifiers(), me->buttons(),
                                        e->type() == QEvent::MouseButtonDblClick),
                      static_cast<int>(me->position().x()), static_cast<int>(me->position().y()));
        return true;
    }
    // Every other event gets the library's default peer handling.
    return vcl::DefaultPeerEvent(this, e);
}

}  // namespace e3
