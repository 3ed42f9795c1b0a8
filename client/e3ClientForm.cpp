/*
 * Implements the program's client forms and frames on the component library: key handling
 * (tab-group jumps, navigation-bar paging, dialog Enter and Escape, keys for collection editors),
 * visibility and caption changes that keep a docking panel or tab sheet in step, and the published
 * properties and underscore commands that scripts set by name. Te3_ClientForm can also take over
 * an Edit menu. HookEditMenu finds mniEdit and its items and watches them with free notifications.
 * EditMenuClick then points each item's OnClick at EditItemClick while the active control is a
 * text edit, and puts the saved handlers back otherwise. Work that must wait for the current event
 * is queued on the Qt event loop behind a QPointer guard, and RegisterClientClasses registers all
 * these classes once.
 */
#include "e3ClientForm.h"
#include "g3DataListClient.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <cstring>
#include <functional>
#include <mutex>

#include "e3Collection.h"
#include "e3Containers.h"
#include "e3Menus.h"
#include "e3NavigationBar.h"
#include "e3PageControl.h"
#include "e3Panel.h"
#include "e3SpeedButton.h"
#include "g3Dialog.h"
#include "g3EventList.h"
#include "g3Resources.h"
#include "g3TranslatableRegistry.h"
#include "u3StrLib.h"
#include "vclDocking.h"
#include "vclPeer.h"

namespace e3 {

using vcl::TPropBuilder;

// Event-map keys start with the owner's name and a dot. On a rename, each key whose upper-cased
// form starts with the old name in upper case gets the new name in front of its rest. Example:
// renaming "Form1" to "Main" turns "FORM1.OnClick" into "Main.OnClick". An empty old name, or one
// equal to the new name, leaves the map as is.
void RenameEventKeys(TNameValueList& map, const std::string& oldName, const std::string& newName) {
    if (oldName.empty() || oldName == newName) return;
    std::string prefix = vcl::UpperCase(oldName) + ".";
    for (auto& e : map.Items) {
        if (vcl::UpperCase(e.first).compare(0, prefix.size(), prefix) == 0)
            e.first = newName + e.first.substr(oldName.size());
    }
}

// ---- forms -------------------------------------------------------------------------------------

TClassInfo& Te3MenuForm::StaticClass() {
    static TClassInfo info("Te3MenuForm", &vcl::TForm::StaticClass());
    return info;
}

// The menu form's class info names TForm as its parent, but it publishes itself under
// Te3ClientForm's class.
const TClassInfo& Te3MenuForm::PublishedClass() const {
    return Te3ClientForm::StaticClass();
}

namespace {
// The shortcut value of a key: the virtual key, Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
int64_t ShortCutOf(uint16_t key, vcl::TShiftState shift) {
    // Example: Ctrl+Shift+S, key 0x53, gives 0x53 | 0x2000 | 0x4000 = 0x6053.
    int64_t sc = key;
    if (shift & vcl::ssShift) sc |= 0x2000;
    if (shift & vcl::ssCtrl) sc |= 0x4000;
    if (shift & vcl::ssAlt) sc |= 0x8000;
    return sc;
}

// Clicks the first item of a menu (searched through its submenus) whose shortcut is `sc`.
bool MenuShortCut(vcl::TComponent* menu, int64_t sc) {
    // Only components that expose IMenuItemList are searched. The walk is depth first, each item
    // is tested before its own subitems, and it stops at the first click.
    auto* list = dynamic_cast<IMenuItemList*>(menu);
    if (!list) return false;
    for (int i = 0; i < list->MenuItemCount(); ++i) {
        auto* item = vcl::As<Te3MenuItem>(list->MenuItemAt(i));
        if (!item) continue;
        if (item->ShortCut == sc) {
            item->Click();
            return true;
        }
        if (MenuShortCut(item, sc)) return true;
    }
    return false;
}
}  // namespace

bool Te3MenuForm::WantChildKey(vcl::TControl* child, uint16_t key, vcl::TShiftState shift) {
    // The search for a collection editor starts at the active control, or at the child when the
    // form has none, and climbs the parent chain to the nearest Te3CustomCollection.
    vcl::TControl* active = ActiveControl() ? static_cast<vcl::TControl*>(ActiveControl()) : child;
    vcl::TControl* editor = nullptr;
    for (vcl::TControl* c = active; c; c = c->Parent())
        if (c->ClassType().InheritsFrom("Te3CustomCollection")) {
            editor = c;
            break;
        }
    auto* target = dynamic_cast<ICollectionKeyTarget*>(editor);
    if (!target) return false;
    // The drop-down menu of the editor's "New" button sees the key as a shortcut first.
    if (auto* coll = vcl::As<Te3BaseCollection>(editor))
        if (Te3_CollSpeedButton* b = coll->FindButton("New"))
            if (b->DropDownMenu()) MenuShortCut(b->DropDownMenu(), ShortCutOf(key, shift));
    // Only Delete on a data-list grid, Insert and the keypad plus are taken. The shortcut pass
    // above runs for any key, and its outcome does not decide the result.
    bool onGrid = active && active->ClassType().InheritsFrom("Te3CustomDLDrawGrid");
    if (!((key == vcl::VK_DELETE && onGrid) || key == vcl::VK_INSERT || key == vcl::VK_ADD))
        return false;
    // Handed over after the current event, like a posted message.
    QWidget* w = editor->PeerIfAny();
    if (!w) return false;
    // The guard drops the queued call if the widget is destroyed before it runs. The target is
    // found again from the widget, not from the captured editor pointer.
    QPointer<QWidget> guard(w);
    QMetaObject::invokeMethod(
        w,
        [guard, key, shift] {
            if (!guard) return;
            if (auto* t = dynamic_cast<ICollectionKeyTarget*>(vcl::ControlOfWidget(guard.data())))
                vcl::Guarded([t, key, shift] { t->CollectionKey(key, shift); });
        },
        Qt::QueuedConnection);
    // True tells the caller the key is taken now, although the editor sees it only after the
    // current event.
    return true;
}

TClassInfo& Te3ClientForm::StaticClass() {
    static TClassInfo info("Te3ClientForm", &Te3MenuForm::StaticClass(),
                           [](TComponent* o) { return new Te3ClientForm(o); });
    return info;
}

Te3ClientForm::Te3ClientForm(TComponent* owner) : Te3MenuForm(owner) {
    // Key preview lets the form see keys before its focused control does.
    SetKeyPreview(true);
}

void Te3ClientForm::DoSetName(const std::string& name) {
    // The old name is read before the base rename so that the event keys can be moved from it.
    std::string old = Name();
    Te3MenuForm::DoSetName(name);
    RenameEventKeys(FEventMap, old, name);
}

void Te3ClientForm::SetVisible(bool v) {
    // The parent panel is resized before the base call, while Visible() still gives the old state:
    // it shrinks when the form is hidden and grows by the undock height when the form is shown.
    bool changing = v != Visible();
    if (changing) {
        if (auto* panel = vcl::As<Te3CustomPanel>(Parent())) {
            if (Visible())
                panel->ShrinkAfterUndock(this);
            else
                panel->GrowForDock(this, vcl::UndockHeight(*this));
        }
    }
    Te3MenuForm::SetVisible(v);
    // When the visibility did not change nothing more happens. Otherwise the dock site is relaid,
    // a hosting tab sheet shows or hides its tab, and the docking layer is told.
    if (!changing) return;
    if (Parent()) vcl::DockSiteResized(*Parent());
    if (auto* sheet = vcl::As<Te3TabSheet>(Parent()); sheet && vcl::HostDockSite(*this))
        sheet->SetTabVisible(v);
    vcl::DockClientVisibilityChanged(*this);
}

void Te3ClientForm::SetCaption(const std::string& c) {
    Te3MenuForm::SetCaption(c);
    // A tab sheet shows only the caption's first line, e.g. "Orders\r\nOpen" gives "Orders". A
    // visible docked form then has its site repainted so that the frame's caption is redrawn.
    if (auto* sheet = vcl::As<Te3TabSheet>(Parent()); sheet && vcl::HostDockSite(*this))
        sheet->SetCaption(c.substr(0, c.find_first_of("\r\n")));
    if (Parent() && Visible())
        if (vcl::IDockManager* m = vcl::DockManagerOf(*Parent())) m->PaintSite();
}

bool Te3ClientForm::CloseQuery() {
    // The form becomes the client's current form before validation runs. An active control that
    // fails its leave validation stops the close before the base query is asked.
    if (TClient* c = Client()) c->SetCurrentForm(vcl::As<Te3_ClientForm>(this));
    if (auto* v = dynamic_cast<IValidatingControl*>(ActiveControl()))
        if (!v->ValidateBeforeLeave()) return false;
    return Te3MenuForm::CloseQuery();
}

bool Te3ClientForm::AllowCommand(vcl::TControl* source) {
    // A command from outside the active control goes ahead only if that control passes its leave
    // validation. Having no active control, a source that is the active control or lies inside it,
    // or an active control without validation, all allow the command.
    vcl::TWinControl* active = ActiveControl();
    if (!active || source == active) return true;
    // A click inside the active control itself (its button, for example) is its own business.
    for (vcl::TControl* c = source; c; c = c->Parent())
        if (c == active) return true;
    auto* v = dynamic_cast<IValidatingControl*>(active);
    return !v || v->ValidateBeforeLeave();
}

namespace {
// The first showing navigation bar of a window (its page switcher), or nullptr.
e3::Te3CustomNavigationBar* ShowingNavigationBar(const vcl::TWinControl& root) {
    // The search is depth first in control-list order. A hidden control is skipped together with
    // everything under it.
    for (vcl::TControl* c : root.ControlList()) {
        if (!c->Visible()) continue;
        if (auto* bar = dynamic_cast<e3::Te3CustomNavigationBar*>(c)) return bar;
        if (auto* w = vcl::As<vcl::TWinControl>(c))
            if (auto* bar = ShowingNavigationBar(*w)) return bar;
    }
    return nullptr;
}

void CollectButtons(const vcl::TWinControl& root, std::vector<e3::Te3CustomSpeedButton*>& out) {
    // The walk follows the tab list. A visible speed button is collected and not searched inside,
    // while other visible windowed controls are searched.
    for (vcl::TWinControl* c : root.TabList()) {
        if (!c->Visible()) continue;
        if (auto* b = dynamic_cast<e3::Te3CustomSpeedButton*>(c))
            out.push_back(b);
        else
            CollectButtons(*c, out);
    }
}

// The buttons of a dialog that answer Enter and Escape (as a dialog's default and cancel
// buttons do): Enter the first button of the tab order; Escape the button that closes as
// cancelled, else the one button that closes the window at all (an OK-only dialog).
e3::Te3CustomSpeedButton* DialogButton(const vcl::TWinControl& form, bool cancel) {
    std::vector<e3::Te3CustomSpeedButton*> all;
    CollectButtons(form, all);
    std::vector<e3::Te3CustomSpeedButton*> buttons;
    for (auto* b : all)
        if (b->CanFocus()) buttons.push_back(b);
    // Enter answers the first focusable button in tab order.
    if (!cancel) return buttons.empty() ? nullptr : buttons.front();
    e3::Te3CustomSpeedButton* closing = nullptr;
    int closers = 0;
    for (auto* b : buttons) {
        // A cancel button wins at once. Otherwise Escape answers only when exactly one button
        // closes the window. Example: an OK button alone answers; OK with Retry, or no closing
        // button, answers nothing.
        if (b->ModalResult() == vcl::mrCancel) return b;
        if (b->ModalResult() != vcl::mrNone) {
            closing = b;
            ++closers;
        }
    }
    return closers == 1 ? closing : nullptr;
}

// Whether Enter in this control may press the dialog's default button: a field or a choice,
// not a control that takes Enter for itself (a grid, a list, a memo) nor a button.
bool EnterPressesDefault(const vcl::TControl* source) {
    // A control without a peer widget never presses the default button.
    const QWidget* w = source ? source->PeerIfAny() : nullptr;
    return w && (w->inherits("QLineEdit") || w->inherits("QComboBox") ||
                 w->inherits("QAbstractSpinBox") || w->inherits("QCheckBox") ||
                 w->inherits("QRadioButton") || w->inherits("QDateTimeEdit"));
}
}  // namespace

bool Te3ClientForm::KeyDownHook(vcl::TControl* source, uint16_t key, vcl::TShiftState shift) {
    // Only Shift, Alt and Ctrl count in the comparisons below; every other flag of the shift state
    // is masked off.
    int mods = shift & (vcl::ssShift | vcl::ssAlt | vcl::ssCtrl);
    if (key == vcl::VK_TAB && (mods == vcl::ssCtrl || mods == (vcl::ssCtrl | vcl::ssShift))) {
        // Ctrl+Tab jumps forward and Ctrl+Shift+Tab jumps back.
        JumpTabGroup(mods == vcl::ssCtrl);
        return true;
    }
    // Ctrl+PageDown and Ctrl+PageUp turn the pages of the window's navigation bar from
    // anywhere in the window, as in a tabbed window; the focus goes to the new page's tab
    // wherever it was (on a page, on the window's Help button), so that the page turned is
    // heard and the arrows go on from there.
    if ((key == vcl::VK_NEXT || key == vcl::VK_PRIOR) && mods == vcl::ssCtrl)
        if (auto* bar = ShowingNavigationBar(*this)) {
            // The page index is one past or one before the current one; handling the ends of the
            // range is up to SelectGroup.
            bar->SelectGroup(bar->CurrentGroup() + (key == vcl::VK_NEXT ? 1 : -1));
            if (!bar->HasKeyboardFocus() && bar->CanFocus()) bar->SetFocus();
            return true;
        }
    // In a dialog, Enter and Escape answer its default and cancel buttons; a window that takes
    // its keys itself (key preview with a key handler) and one its keys closed already are
    // left alone.
    if ((key == vcl::VK_RETURN || key == vcl::VK_ESCAPE) && mods == 0 && Modal() &&
        ModalResult() == vcl::mrNone &&
        !(KeyPreview() && EventHandler<vcl::TKeyEvent>("ONKEYDOWN"))) {
        const bool cancel = key == vcl::VK_ESCAPE;
        // Enter presses the default button only from a field or choice control. From anywhere else
        // the key goes on as usual.
        if (!cancel && !EnterPressesDefault(source)) return false;
        if (auto* b = DialogButton(*this, cancel)) {
            b->Click();
            return true;
        }
    }
    return false;
}

void Te3ClientForm::JumpTabGroup(bool forward) {
    // When focus is not on the active control's own peer, it moves just one step along the focus
    // chain. It starts from the focused widget, or from the form's peer when nothing has focus.
    QWidget* focus = QApplication::focusWidget();
    vcl::TWinControl* active = ActiveControl();
    if (!active || !focus || !active->PeerIfAny() || focus != active->PeerIfAny()) {
        if (QWidget* p = PeerIfAny()) {
            QWidget* next =
                forward ? (focus ? focus->nextInFocusChain() : p->nextInFocusChain())
                        : (focus ? focus->previousInFocusChain() : p->previousInFocusChain());
            if (next) next->setFocus(Qt::TabFocusReason);
        }
        return;
    }
    QWidget* start = active->PeerIfAny();
    QWidget* parentWidget = start->parentWidget();
    QWidget* w = start;
    // The counter bounds the walk in case the chain never returns to its start. Coming back to the
    // start, or reaching null, ends the walk without moving focus.
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) return;
        if (w->window() != start->window()) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible()) continue;
        // The first tab-focusable, enabled, visible widget of the same window with a different
        // parent widget gets the focus. This leaves the group of siblings that the active control
        // belongs to.
        if (w->parentWidget() != parentWidget) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

namespace {
// The values given to SetImeMode: the input method is off, or it is opened.
enum { imDisable = 0, imOpen = 2 };

bool ClassChainHas(const vcl::TComponent& c, const std::function<bool(const std::string&)>& test) {
    // Each class of the component's chain is tested by its upper-cased name, starting with its own
    // class and going up through its parents.
    for (const vcl::TClassInfo* k = &c.ClassType(); k; k = k->Parent())
        if (test(vcl::UpperCase(k->Name()))) return true;
    return false;
}

// Whether a control takes Far-Eastern input: a plain edit of the edit family (memos and the
// Unicode edit included; not the control library's own edit and not a masked edit, the date
// edit among them), or a combo box whose text is typed (drop-down or simple style).
bool TakesOpenInput(const vcl::TComponent& c) {
    auto endsWith = [](const std::string& s, const char* tail) {
        const size_t n = std::strlen(tail);
        return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
    };
    // The exclusions must come before the broad MEMO or ...EDIT test, which would accept them too.
    // A chain holding TE3_EDIT, or a name containing DATEEDIT, gives false even though it ends in
    // EDIT.
    if (ClassChainHas(c, [](const std::string& n) { return n == "TE3_EDIT"; })) return false;
    if (ClassChainHas(c, [](const std::string& n) {
            return n.find("MASKEDIT") != std::string::npos ||
                   n.find("DATEEDIT") != std::string::npos;
        }))
        return false;
    if (ClassChainHas(c, [&](const std::string& n) {
            return n.find("MEMO") != std::string::npos || endsWith(n, "EDIT");
        }))
        return true;
    if (ClassChainHas(
            c, [](const std::string& n) { return n.find("COMBOBOX") != std::string::npos; })) {
        const vcl::TPropInfo* style = c.ClassType().FindProp("Style");
        // A combo box without a readable Style counts as typed. Otherwise only csDropDown and
        // csSimple count, so a style without typing gives false.
        if (!style || !style->HasGetter()) return true;  // a combo box types its text by default
        const std::string s = vcl::GetPropText(const_cast<vcl::TComponent&>(c), "Style");
        return vcl::SameText(s, "csDropDown") || vcl::SameText(s, "csSimple");
    }
    return false;
}

// The system's input method, where the platform names one.
std::string DefaultInputMethod() {
    // An unset variable gives an empty name.
    return qEnvironmentVariable("QT_IM_MODULE").toStdString();
}

void ApplyInputMethod(vcl::TControl& w, int charset) {
    const bool farEast = charset == 128 || charset == 134;  // Shift-JIS, GB 2312
    if (farEast) w.SetImeName(DefaultInputMethod());        // otherwise the name stays
    // Any other charset disables the input method. The two far-east charsets open it only on
    // controls that take typed text.
    w.SetImeMode(farEast && TakesOpenInput(w) ? imOpen : imDisable);
}

void ApplyFontAndCharset(vcl::TComponent* c, const std::string& fontName, int charset) {
    // A windowed control gets the charset before the font name, other controls get it after. An
    // empty font name keeps the current name.
    if (auto w = vcl::As<vcl::TWinControl>(c)) {
        w->Font()->SetCharset(charset);
        if (!fontName.empty()) w->Font()->SetName(fontName);
    } else if (auto g = vcl::As<vcl::TControl>(c)) {
        if (!fontName.empty()) g->Font()->SetName(fontName);
        g->Font()->SetCharset(charset);
    }
    // The loop runs over a copy of the owned list and recurses into every owned component,
    // controls or not.
    for (vcl::TComponent* owned : std::vector<vcl::TComponent*>(c->ComponentList())) {
        ApplyFontAndCharset(owned, fontName, charset);
        // Owned windowed controls (not the form itself) get their input method.
        if (auto w = vcl::As<vcl::TWinControl>(owned); w && !vcl::As<vcl::TCustomForm>(owned))
            ApplyInputMethod(*w, charset);
    }
}
}  // namespace

void Te3ClientForm::SetFontAndCharset(const std::string& fontName, int charset) {
    ApplyFontAndCharset(this, fontName, charset);
}

TClassInfo& Te3_ClientForm::StaticClass() {
    // The class is built once, on first use. Apart from the drag settings it adds read-only state,
    // MDI properties that always read empty, and write-only names starting with an underscore that
    // run a command when set.
    static TClassInfo info = [] {
        TClassInfo c("Te3_ClientForm", &Te3ClientForm::StaticClass(),
                     [](TComponent* o) { return new Te3_ClientForm(o); });
        TPropBuilder<Te3_ClientForm>(c)
            .Bool(
                "Active",
                [](Te3_ClientForm& f) { return f.PeerIfAny() && f.PeerIfAny()->isActiveWindow(); },
                nullptr)
            .Bool(
                "Floating", [](Te3_ClientForm& f) { return f.Parent() == nullptr; }, nullptr)
            // The window a form opened as a frame sits in (none for a window of its own).
            .Object(
                "Parent",
                [](Te3_ClientForm& f) { return static_cast<vcl::TPersistent*>(f.Parent()); },
                [](Te3_ClientForm& f, vcl::TPersistent* v) {
                    f.SetParent(vcl::As<vcl::TWinControl>(v));
                })
            // The MDI settings: the client forms are never MDI frames, so there is no MDI
            // client window and no child.
            .Object(
                "ActiveMDIChild", [](Te3_ClientForm&) -> vcl::TPersistent* { return nullptr; },
                nullptr)
            .Int(
                "ClientHandle", [](Te3_ClientForm&) -> int64_t { return 0; }, nullptr)
            .Int(
                "MDIChildCount", [](Te3_ClientForm&) -> int64_t { return 0; }, nullptr)
            .Enum(
                "TileMode", {"tbHorizontal", "tbVertical"},
                [](Te3_ClientForm& f) { return f.TileMode; },
                [](Te3_ClientForm& f, int64_t v) { f.TileMode = static_cast<int>(v); })
            // The form is no dock site of its own: it has no dock manager.
            .Object(
                "DockManager", [](Te3_ClientForm&) -> vcl::TPersistent* { return nullptr; },
                [](Te3_ClientForm&, vcl::TPersistent*) {})
            .Int(
                "DockWidth", [](Te3_ClientForm& f) { return f.DockWidth; },
                [](Te3_ClientForm& f, int64_t v) { f.DockWidth = static_cast<int>(v); })
            .Bool(
                "ResizeDock", [](Te3_ClientForm& f) { return f.ResizeDock; },
                [](Te3_ClientForm& f, bool v) { f.ResizeDock = v; })
            .Str("_ShowModal", nullptr, &Te3_ClientForm::CmdShowModal)
            .Str("_Show", nullptr, [](Te3_ClientForm& f, const std::string&) { f.CmdShow(); })
            .Str("_Close", nullptr, [](Te3_ClientForm& f, const std::string&) { f.CmdClose(); })
            .Str("_KeyFilter", nullptr,
                 [](Te3_ClientForm& f, const std::string& v) { f.KeyFilter = v; })
            .Str("_MenuEditVisible", nullptr,
                 [](Te3_ClientForm& f, const std::string& v) { f.MenuEditVisible = v == "1"; })
            .Str("_OverrideMenuEdit", nullptr,
                 [](Te3_ClientForm& f, const std::string& v) {
                     // _OverrideMenuEdit sets the same flag as _MenuEditVisible and then hooks the
                     // Edit menu. HookEditMenu returns at once if a menu is already hooked.
                     f.MenuEditVisible = v == "1";
                     f.HookEditMenu();
                 })
            .Str("_ManualFloat", nullptr,
                 [](Te3_ClientForm& f, const std::string& v) {
                     // Each field is one pseudo-argument of the value, and a missing or
                     // non-numeric one takes its default. Example: with fields 10 and 20 given and
                     // a form 300 by 200, the rectangle is {10, 20, 505, 596}, because the
                     // defaults for right and bottom do not use the left and top given.
                     auto field = [&](int i, int def) {
                         int64_t n;
                         return vcl::TryStrToInt64(PseudoArg(v, i), n) ? static_cast<int>(n) : def;
                     };
                     int l = field(0, 205), t = field(1, 396);
                     int r = field(2, f.Width() + 205), b = field(3, f.Height() + 396);
                     vcl::ManualFloat(f, {l, t, r, b});
                 })
            .Str("_ManualDock", nullptr,
                 [](Te3_ClientForm& f, const std::string& v) {
                     // Argument 0 names a child control of the main form to dock into. With no
                     // main form, or no such windowed child, the target stays nullptr.
                     vcl::TCustomForm* main = vcl::Application().MainForm();
                     vcl::TWinControl* target = nullptr;
                     if (main)
                         target =
                             vcl::As<vcl::TWinControl>(main->FindChildControl(PseudoArg(v, 0)));
                     // Argument 1 is the alignment, 0 to 6. A missing, non-numeric or out-of-range
                     // value becomes 5, the client alignment.
                     int64_t align = 5;
                     if (!vcl::TryStrToInt64(PseudoArg(v, 1), align) || align < 0 || align > 6)
                         align = 5;
                     vcl::ManualDock(f, target, nullptr, static_cast<vcl::TAlign>(align));
                 })
            .Bool("_BringToFront", nullptr, [](Te3_ClientForm& f, bool) { f.BringToFront(); });
        // The standard form's drag settings: a docked form with dkDock and dmAutomatic is
        // dragged by its caption bar.
        PublishStandard(c, "DragKind DragMode");
        return c;
    }();
    return info;
}

// The client's current form is switched to this form during the modal show and put back
// afterwards, whether ShowModal returns or throws. The local TWatch gets a free notification if
// the remembered form is destroyed meanwhile, so a destroyed form is never restored.
void Te3_ClientForm::CmdShowModal(const std::string& callback) {
    TClient* client = Client();
    Te3_ClientForm* remembered = client ? client->CurrentForm() : nullptr;
    // The remembered form may go away while this one is open.
    struct TWatch : vcl::TComponent {
        TWatch() : vcl::TComponent(nullptr) {}
        bool Gone = false;
        vcl::TComponent* W = nullptr;
        void Notification(vcl::TComponent* c, vcl::TOperation op) override {
            if (op == vcl::TOperation::opRemove && c == W) Gone = true;
        }
    } watch;
    watch.W = remembered;
    if (remembered) remembered->FreeNotification(&watch);
    // restore runs on both paths. It drops the free notification only while the remembered form
    // still exists.
    auto restore = [&] {
        if (client) client->SetCurrentForm(watch.Gone ? nullptr : remembered);
        if (remembered && !watch.Gone) remembered->RemoveFreeNotification(&watch);
    };
    try {
        if (client) client->SetCurrentForm(this);
        if (client) SetFontAndCharset(client->FontSubstitution, client->LangCharSet);
        if (vcl::Application().MainForm() == this) vcl::Application().SetTitle(Caption());
        int result = ShowModal();
        // Pending messages are handled before the current form is switched back and the callback
        // is sent.
        vcl::Application().ProcessMessages();
        // The switch back comes before the callback only when the client has more than one form;
        // in that case the callback's event-map entry goes on the remembered form.
        if (client && client->Forms().Items.size() > 1)
            client->SetCurrentForm(watch.Gone ? nullptr : remembered);
        if (!callback.empty()) {
            Te3_ClientForm* cur = client ? client->CurrentForm() : nullptr;
            // A missing callback name is added to the current form's event map with itself as the
            // value, then the modal result is sent under that name.
            if (cur && !cur->EventMap().Has(callback)) cur->EventMap().Add(callback, callback);
            if (TEventList* el = EventList()) el->SendModalResult(callback, result);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void Te3_ClientForm::CmdShow() {
    SetVisible(true);
    // Processing messages lets the form show before the command returns.
    vcl::Application().ProcessMessages();
}

void Te3_ClientForm::CmdClose() {
    // Closes later, through the normal close path, once the current reply has been applied.
    QWidget* p = PeerIfAny();
    if (!p) {
        Close();
        return;
    }
    // If the widget is gone when the queued call runs, nothing is closed; the form is looked up
    // again from the widget.
    QPointer<QWidget> guard(p);
    QMetaObject::invokeMethod(
        p,
        [guard] {
            if (!guard) return;
            if (auto f = vcl::As<vcl::TCustomForm>(vcl::ControlOfWidget(guard.data())))
                vcl::Guarded([f] { f->Close(); });
        },
        Qt::QueuedConnection);
}

// ---- the Edit-menu takeover --------------------------------------------------------------------

namespace {
// FEditItems[i] and ItemEnabled(i, ...) read position i as the ei constant of that index, so the
// order here must follow those constants.
const char* const kEditItemNames[] = {"mniUndo",  "mniRedo",   "mniCut",   "mniCopy",
                                      "mniPaste", "mniDelete", "mniSelect"};
// Marks the handlers the takeover installs, so that they are not remembered as an item's own.
const int kEditItemTag = 0;

// Only the menu's direct items are searched, and names are compared without case.
vcl::TComponent* FindMenuChild(vcl::TComponent* parent, const std::string& name) {
    auto* list = dynamic_cast<IMenuItemList*>(parent);
    if (!list) return nullptr;
    for (int i = 0; i < list->MenuItemCount(); ++i)
        if (vcl::TComponent* c = list->MenuItemAt(i); c && vcl::SameText(c->Name(), name)) return c;
    return nullptr;
}

void SetBoolProp(vcl::TComponent* c, const char* name, bool v) {
    // A missing or read-only property is left alone.
    if (const vcl::TPropInfo* p = vcl::GetPropInfo(*c, name); p && p->HasSetter())
        p->Set(*c, vcl::TPropValue(v));
}

// The edit window of the active control in an edit context, or nullptr.
QWidget* EditWindowOf(vcl::TWinControl* active) {
    if (!active) return nullptr;
    if (active->PopupMenu())
        return nullptr;  // an edit with a popup menu of its own is not taken over
    QWidget* w = active->PeerIfAny();
    if (!w) return nullptr;
    // Only plain line edits and text edits count, and the check is made on the control's own peer
    // widget.
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w))
        return w;
    // A tree view whose node text is being edited: its in-place editor has the focus.
    if (QWidget* f = QApplication::focusWidget();
        f && f != w && w->isAncestorOf(f) && qobject_cast<QLineEdit*>(f))
        return f;
    return nullptr;
}

// Undo is offered while the edit is modified and can undo; redo is offered while it can undo but
// is unmodified. The two items take turns over the one undo step, as EditItemClick does. Select is
// offered unless the whole text is already selected.
bool ItemEnabled(int item, QWidget* w) {
    bool clipboardText =
        QGuiApplication::clipboard() && !QGuiApplication::clipboard()->text().isEmpty();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        bool sel = e->hasSelectedText();
        switch (item) {
            case Te3_ClientForm::eiUndo:
                return e->isUndoAvailable() && e->isModified();
            case Te3_ClientForm::eiRedo:
                return e->isUndoAvailable() && !e->isModified();
            case Te3_ClientForm::eiCut:
            case Te3_ClientForm::eiDelete:
                return sel && !e->isReadOnly();
            case Te3_ClientForm::eiCopy:
                return sel;
            case Te3_ClientForm::eiPaste:
                return clipboardText && !e->isReadOnly();
            case Te3_ClientForm::eiSelect:
                return e->text() != e->selectedText();
            default:
                return false;
        }
    }
    QTextEdit* t = qobject_cast<QTextEdit*>(w);
    QPlainTextEdit* p = qobject_cast<QPlainTextEdit*>(w);
    if (!t && !p) return false;
    QTextDocument* doc = t ? t->document() : p->document();
    QTextCursor cur = t ? t->textCursor() : p->textCursor();
    bool ro = t ? t->isReadOnly() : p->isReadOnly();
    bool sel = cur.hasSelection();
    switch (item) {
        case Te3_ClientForm::eiUndo:
            return doc->isUndoAvailable() && doc->isModified();
        case Te3_ClientForm::eiRedo:
            return doc->isUndoAvailable() && !doc->isModified();
        case Te3_ClientForm::eiCut:
        case Te3_ClientForm::eiDelete:
            return sel && !ro;
        case Te3_ClientForm::eiCopy:
            return sel;
        case Te3_ClientForm::eiPaste:
            return clipboardText && !ro;
        case Te3_ClientForm::eiSelect:
            // Only the lengths are compared, not the texts.
            return cur.selectedText().size() != doc->toPlainText().size();
        default:
            return false;
    }
}
}  // namespace

Te3_ClientForm::~Te3_ClientForm() {
    BeginDestroy();  // OnDestroy and free notifications see the whole client form
    // The form stops watching the components it still holds; entries already cleared are nullptr.
    for (TComponent* c : FEditItems)
        if (c) c->RemoveFreeNotification(this);
    if (FMniEdit) FMniEdit->RemoveFreeNotification(this);
}

void Te3_ClientForm::Watch(TComponent* c) {
    if (c) c->FreeNotification(this);
}

void Te3_ClientForm::Notification(TComponent* c, vcl::TOperation op) {
    Te3ClientForm::Notification(c, op);
    if (op != vcl::TOperation::opRemove) return;
    // A destroyed Edit menu or item is forgotten, so later passes skip it. Once FMniEdit is
    // cleared, HookEditMenu may hook a menu again.
    if (c == FMniEdit) FMniEdit = nullptr;
    for (auto& item : FEditItems)
        if (item == c) item = nullptr;
}

void Te3_ClientForm::HookEditMenu() {
    // After a hook succeeds, FMniEdit is set and later calls return at once. The menu's own
    // OnClick is saved and replaced by EditMenuClick, whose method carries kEditItemTag's address.
    // Items that are not found stay nullptr, and Watch ignores them.
    if (FMniEdit) return;
    TComponent* menu = Menu();
    if (!menu) return;
    TComponent* edit = FindMenuChild(menu, "mniEdit");
    if (!edit) return;  // a later call tries again
    FMniEdit = edit;
    Watch(edit);
    FSavedEditClick = edit->GetEvent("OnClick");
    edit->SetEvent("OnClick", "TNotifyEvent",
                   vcl::MakeMethod("TNotifyEvent",
                                   vcl::TNotifyEvent([this](vcl::TObject* s) { EditMenuClick(s); }),
                                   &kEditItemTag));
    for (int i = 0; i < eiCount; ++i) {
        FEditItems[i] = FindMenuChild(edit, kEditItemNames[i]);
        Watch(FEditItems[i]);
    }
}

// Runs each time the Edit menu is clicked. First every item is set visible or hidden by
// MenuEditVisible and disabled. Then the menu's saved handler runs and may change them. If the
// active control has an edit window, each item is then shown, enabled by ItemEnabled and routed to
// EditItemClick; otherwise it gets back its saved handler.
void Te3_ClientForm::EditMenuClick(vcl::TObject* sender) {
    for (TComponent* item : FEditItems) {
        if (!item) continue;
        SetBoolProp(item, "Visible", MenuEditVisible);
        SetBoolProp(item, "Enabled", false);
    }
    if (FSavedEditClick)
        if (auto fn = std::any_cast<vcl::TNotifyEvent>(&FSavedEditClick.Fn)) (*fn)(sender);
    QWidget* w = EditWindowOf(ActiveControl());
    for (int i = 0; i < eiCount; ++i) {
        TComponent* item = FEditItems[i];
        if (!item) continue;
        vcl::TMethod current = item->GetEvent("OnClick");
        // A handler without kEditItemTag's address is the item's own and is remembered. The
        // takeover's own handler is never saved over it.
        if (current.Tag != &kEditItemTag) FSavedItemClicks[i] = current;
        if (w) {
            item->SetEvent(
                "OnClick", "TNotifyEvent",
                vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this, item](vcl::TObject*) {
                                    EditItemClick(item);
                                }),
                                &kEditItemTag));
            SetBoolProp(item, "Visible", true);
            SetBoolProp(item, "Enabled", ItemEnabled(i, w));
        } else {
            item->SetEvent("OnClick", "TNotifyEvent", FSavedItemClicks[i]);
        }
    }
}

void Te3_ClientForm::EditItemClick(vcl::TComponent* item) {
    // The edit window is looked up again at click time. An item not found among FEditItems leaves
    // which at -1, and nothing is done.
    QWidget* w = EditWindowOf(ActiveControl());
    if (!w || !item) return;
    int which = -1;
    for (int i = 0; i < eiCount; ++i)
        if (FEditItems[i] == item) which = i;
    auto* e = qobject_cast<QLineEdit*>(w);
    QTextEdit* t = qobject_cast<QTextEdit*>(w);
    QPlainTextEdit* p = qobject_cast<QPlainTextEdit*>(w);
    switch (which) {
        case eiUndo:
        case eiRedo: {
            // The edit's single-level undo serves as redo: the two items take turns.
            if (e) {
                bool modified = e->isModified();
                e->undo();
                // The modified flag is flipped only when a redo item exists. Example: in a
                // modified edit, undo leaves the flag false, so Redo is offered next; Redo undoes
                // again and sets it true, so Undo is offered.
                if (FEditItems[eiRedo]) e->setModified(!modified);
            } else {
                QTextDocument* doc = t ? t->document() : p->document();
                bool modified = doc->isModified();
                // A text edit undoes while it is modified or when nothing waits to be redone, and
                // redoes otherwise.
                if (modified || !doc->isRedoAvailable())
                    doc->undo();
                else
                    doc->redo();
                if (FEditItems[eiRedo]) doc->setModified(!modified);
            }
            break;
        }
        case eiCut:
            // One of e, t and p is non-null here, because EditWindowOf returns only a line edit, a
            // text edit or a plain text edit.
            e ? e->cut() : t ? t->cut() : p->cut();
            break;
        case eiCopy:
            e ? e->copy() : t ? t->copy() : p->copy();
            break;
        case eiPaste:
            e ? e->paste() : t ? t->paste() : p->paste();
            break;
        case eiDelete:
            // A line edit's del removes the selection, or the character after the cursor when
            // nothing is selected. For text edits, the selection is removed through a copy of the
            // cursor, which edits the document.
            if (e)
                e->del();
            else
                (t ? t->textCursor() : p->textCursor()).removeSelectedText();
            break;
        case eiSelect:
            e ? e->selectAll() : t ? t->selectAll() : p->selectAll();
            break;
        default:
            break;
    }
}

// ---- frames ------------------------------------------------------------------------------------

TClassInfo& Te3ClientFrame::StaticClass() {
    static TClassInfo info("Te3ClientFrame", &vcl::TWinControl::StaticClass(),
                           [](TComponent* o) { return new Te3ClientFrame(o); });
    return info;
}

const TClassInfo& Te3ClientFrame::PublishedClass() const {
    return Te3ClientFrame::StaticClass();
}

Te3ClientFrame::Te3ClientFrame(TComponent* owner) : vcl::TWinControl(owner) {
    // A new frame starts at 320 by 240.
    FWidth = 320;
    FHeight = 240;
    // A page given less room than its controls need scrolls.
    SetAutoScroll(true);
}

void Te3ClientFrame::DoSetName(const std::string& name) {
    std::string old = Name();
    vcl::TWinControl::DoSetName(name);
    // Event keys follow a rename only outside loading.
    if (!Loading()) RenameEventKeys(FEventMap, old, name);
}

void Te3ClientFrame::SetParent(vcl::TWinControl* parent) {
    // Setting the same parent again fires nothing.
    if (parent == Parent()) return;
    CheckNewParent(parent);  // a place refused fires nothing
    // Getting a parent fires OnActivate before the parent is set. Losing it first fires OnExit on
    // the parent form's active edit, memo or date edit, then OnDeActivate, also before the base
    // SetParent.
    if (parent) {
        FireNotify("ONACTIVATE");
    } else {
        vcl::TCustomForm* form = ParentForm();
        if (form) {
            vcl::TWinControl* active = form->ActiveControl();
            if (active && (active->ClassType().InheritsFrom("Te3_Edit") ||
                           active->ClassType().InheritsFrom("Te3_Memo") ||
                           active->ClassType().InheritsFrom("Te3_DateEdit")))
                active->FireNotify("ONEXIT");
        }
        FireNotify("ONDEACTIVATE");
    }
    vcl::TWinControl::SetParent(parent);
}

TClassInfo& Te3_ClientFrame::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_ClientFrame", &Te3ClientFrame::StaticClass(),
                     [](TComponent* o) { return new Te3_ClientFrame(o); });
        // Enabling can only be read; it is true only while SetLockedEdit passes the value to the
        // children.
        TPropBuilder<Te3_ClientFrame>(c)
            .Object(
                "Parent",
                [](Te3_ClientFrame& f) { return static_cast<vcl::TPersistent*>(f.Parent()); },
                [](Te3_ClientFrame& f, vcl::TPersistent* v) {
                    f.SetParent(vcl::As<vcl::TWinControl>(v));
                })
            .Bool("LockedEdit", &Te3_ClientFrame::LockedEdit, &Te3_ClientFrame::SetLockedEdit)
            .Bool("Enabling", &Te3_ClientFrame::Enabling, nullptr)
            .Ev("OnActivate", "TNotifyEvent")
            .Ev("OnDeActivate", "TNotifyEvent")
            .Ev("OnResize", "TNotifyEvent")
            .Ev("OnClick", "TNotifyEvent");
        return c;
    }();
    return info;
}

// FEnabling is cleared even when PassToChildren throws. FLockedEdit takes the new value only after
// every child has taken it.
void Te3_ClientFrame::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FEnabling = true;
    try {
        PassToChildren(*this, "LockedEdit", v);
    } catch (...) {
        FEnabling = false;
        throw;
    }
    FLockedEdit = v;
    FEnabling = false;
}

TComponent* GetOwnerFormOrFrame(TComponent* control) {
    // The order is: the control itself if it is a form or frame, then its owner if that is one,
    // then the nearest form or frame among its parents. Failing all of these, the owner is
    // returned, which may be neither or nullptr.
    auto isFF = [](TComponent* c) {
        return vcl::As<vcl::TCustomForm>(c) || vcl::As<Te3ClientFrame>(c);
    };
    if (!control || isFF(control)) return control;
    if (control->Owner() && isFF(control->Owner())) return control->Owner();
    if (auto ctl = vcl::As<vcl::TControl>(control))
        for (vcl::TWinControl* p = ctl->Parent(); p; p = p->Parent())
            if (isFF(p)) return p;
    return control->Owner();
}

TNameValueList* WindowEventMap(TComponent* window) {
    // Only client forms and client frames have an event map; any other window, or nullptr, gives
    // nullptr.
    if (auto* f = vcl::As<Te3ClientForm>(window)) return &f->EventMap();
    if (auto* fr = vcl::As<Te3ClientFrame>(window)) return &fr->EventMap();
    return nullptr;
}

TNameValueList* WindowParamLists(TComponent* window) {
    // As with the event map, only client forms and frames give their parameter lists.
    if (auto* f = vcl::As<Te3ClientForm>(window)) return &f->ParamLists();
    if (auto* fr = vcl::As<Te3ClientFrame>(window)) return &fr->ParamLists();
    return nullptr;
}

void RegisterClientClasses() {
    // call_once makes repeated or concurrent calls register only once. The control and data-list
    // classes are registered before the client classes.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterControlClasses();
        RegisterDataListClient();
        RegisterControlClass(Te3MenuForm::StaticClass(), "CAPTION HINT", true);
        RegisterControlClass(Te3ClientForm::StaticClass(), "CAPTION HINT", true);
        RegisterControlClass(Te3_ClientForm::StaticClass(), "CAPTION HINT", true);
        RegisterControlClass(Te3ClientFrame::StaticClass(), "CAPTION HINT", true);
        RegisterControlClass(Te3_ClientFrame::StaticClass(), "CAPTION HINT", true);
        RegisterDialogClasses();
        // The library's bitmaps are the program's too: the engine delivers them by name.
        for (const std::string& name : LibraryImageNames())
            g3::RegisterResource(name + "_png", std::string(LibraryImagePng(name)));
        // The server half translates text forms by the same table.
        for (const TTranslatableClass& c : TranslatableClasses()) {
            // Classes marked Answers are registered with their translatable properties; the rest
            // are registered as plain classes.
            if (c.Answers)
                g3::RegisterTranslatableClass(c.Name, c.Parent, c.Properties, c.FormOrFrame);
            else
                g3::RegisterPlainClass(c.Name, c.Parent, c.FormOrFrame);
        }
    });
}

}  // namespace e3
