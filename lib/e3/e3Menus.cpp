/*
 * Builds menus as trees of Te3MenuItem: each main or popup menu owns a root item whose FRootOf
 * points back to it, so any item finds its menu by walking its parents. A main menu is mirrored
 * into a QMenuBar, where AddMenuItems creates a QAction or QMenu per item and attaches it, and
 * UpdateAction copies the item's state into that action. Clicks reach items through a weak handle
 * that the item's destructor empties. Adding, removing or reordering items reports ItemsChanged up
 * the tree, and the main menu then asks its form to rebuild through MenuChanged. Popup menus
 * flatten their visible leaves into captions and let the modal driver pick one.
 */
#include "e3Menus.h"

#include <QAction>
#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>

#include "vclForms.h"
#include "vclKeys.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// Shared by every menu and empty until SetMenuImageLookup is called, so callers test it before
// calling.
TMenuImageLookup& ImageLookup() {
    static TMenuImageLookup l;
    return l;
}

// The text is trimmed and must be a whole 64-bit integer, narrowed to int; e.g. " 12 " gives 12,
// while "" or "1x" throw EConvertError.
int StrictInt(const std::string& text) {
    int64_t v = 0;
    if (!vcl::TryStrToInt64(vcl::Trim(text), v) || vcl::Trim(text).empty())
        throw vcl::EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int>(v);
}

// Hidden items and "-" separators are skipped along with all their sub-items. Only leaves become
// choices, and their captions carry the path, e.g. "File > Open".
void CollectVisible(Te3MenuItem* parent, const std::string& prefix,
                    std::vector<std::string>& captions, std::vector<Te3MenuItem*>& items) {
    for (int i = 0; i < parent->Count(); ++i) {
        Te3MenuItem* it = parent->Items(i);
        if (!it->Visible() || it->Caption() == "-") continue;
        std::string caption = prefix.empty() ? it->Caption() : prefix + " > " + it->Caption();
        if (it->Count() > 0) {
            CollectVisible(it, caption, captions, items);
        } else {
            captions.push_back(caption);
            items.push_back(it);
        }
    }
}

}  // namespace

void SetMenuImageLookup(TMenuImageLookup lookup) {
    ImageLookup() = std::move(lookup);
}

bool OpenContextMenu(vcl::TControl* c, int x, int y) {
    if (!c) return false;
    bool handled = false;
    // A handler that sets handled replaces the default menu entirely.
    if (auto h = c->EventHandler<vcl::TContextPopupEvent>("ONCONTEXTPOPUP")) {
        vcl::TContextPopupEvent fn = *h;
        fn(c, x, y, handled);
        if (handled) return true;
    }
    // A control without a menu of its own passes the request on to its parent.
    for (vcl::TControl* p = c; p; p = p->Parent()) {
        auto* menu = dynamic_cast<Te3CustomPopupMenu*>(p->PopupMenu());
        if (!menu) continue;
        if (!menu->AutoPopup()) return false;
        QPoint g(x, y);
        // The point is mapped through c's own widget, because x and y are in c's coordinates and
        // not in those of the control owning the menu.
        if (QWidget* w = c->PeerIfAny()) g = w->mapToGlobal(g);
        menu->PopupAt(g.x(), g.y());
        return true;
    }
    return false;
}

vcl::TBitmap* LookupClientImage(const std::string& name) {
    return ImageLookup() ? ImageLookup()(name) : nullptr;
}

// ---- menu item ---------------------------------------------------------------------------------

TClassInfo& TMenuItemClass() {
    static TClassInfo info("TMenuItem", &vcl::TComponent::StaticClass());
    return info;
}

TClassInfo& Te3MenuItem::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3MenuItem", &TMenuItemClass(),
                     [](TComponent* o) { return new Te3MenuItem(o); });
        using M = Te3MenuItem;
        // Caption, Hint, Enabled, Visible, Checked and the bitmap reach the attached action
        // through their setters, while ImageIndex and GroupIndex are only stored. Count and Parent
        // are read-only.
        vcl::TPropBuilder<M>(c)
            .Str("Caption", &M::Caption, &M::SetCaption)
            .Str("Hint", &M::Hint, &M::SetHint)
            .Bool("Enabled", &M::Enabled, &M::SetEnabled)
            .Bool("Visible", &M::Visible, &M::SetVisible)
            .Bool("Checked", &M::Checked, &M::SetChecked)
            .Object(
                "Bitmap", [](M& x) { return static_cast<vcl::TPersistent*>(x.Bitmap()); },
                [](M& x, vcl::TPersistent* v) { x.SetBitmapImage(vcl::As<vcl::TBitmap>(v)); })
            .Int("Count", &M::Count, nullptr)
            .Int("MenuIndex", &M::MenuIndex, &M::SetMenuIndex)
            .Object(
                "Parent", [](M& x) { return static_cast<vcl::TPersistent*>(x.Parent()); }, nullptr)
            .Int(
                "ShortCut", [](M& x) { return x.ShortCut; },
                [](M& x, int64_t v) {
                    x.ShortCut = v;
                    x.UpdateAction();
                })
            .Int(
                "ImageIndex", [](M& x) { return x.ImageIndex; },
                [](M& x, int64_t v) { x.ImageIndex = static_cast<int>(v); })
            .Int(
                "GroupIndex", [](M& x) { return x.GroupIndex; },
                [](M& x, int64_t v) { x.GroupIndex = static_cast<int>(v); })
            .Bool(
                "RadioItem", [](M& x) { return x.RadioItem; },
                [](M& x, bool v) {
                    x.RadioItem = v;
                    x.UpdateAction();
                })
            .Bool(
                "Default", [](M& x) { return x.Default; },
                [](M& x, bool v) {
                    x.Default = v;
                    x.UpdateAction();
                })
            .Bool(
                "AutoCheck", [](M& x) { return x.AutoCheck; },
                [](M& x, bool v) {
                    x.AutoCheck = v;
                    x.UpdateAction();
                })
            .Str("_Clear", nullptr, [](M& x, const std::string&) { x.Clear(); })
            .Ev("OnClick", "TNotifyEvent");
        return c;
    }();
    return info;
}

Te3MenuItem::Te3MenuItem(TComponent* owner) : vcl::TComponent(owner) {}

Te3MenuItem::~Te3MenuItem() {
    *FSelf = nullptr;  // a menu-bar action that outlives the item finds nothing to click
    // Child items are detached but not deleted, and their free notifications are dropped so they
    // no longer call back into this item.
    if (FParent) FParent->Remove(this);
    for (Te3MenuItem* it : FItems) {
        it->FParent = nullptr;
        it->RemoveFreeNotification(this);
    }
}

void Te3MenuItem::SetCaption(const std::string& c) {
    FCaption = c;
    UpdateAction();
}

void Te3MenuItem::SetHint(const std::string& h) {
    FHint = h;
    UpdateAction();
}

void Te3MenuItem::SetEnabled(bool v) {
    FEnabled = v;
    UpdateAction();
}

void Te3MenuItem::SetVisible(bool v) {
    FVisible = v;
    UpdateAction();
}

void Te3MenuItem::SetChecked(bool v) {
    FChecked = v;
    UpdateAction();
}

void Te3MenuItem::SetBitmapImage(const vcl::TBitmap* b) {
    FBitmap.Assign(b);
    // A newly assigned bitmap starts without a transparency mask.
    FTransparent = false;
    UpdateAction();
}

void Te3MenuItem::MakeBitmapTransparent() {
    // The bottom-left pixel's colour becomes transparent across the whole picture.
    if (FBitmap.Empty()) return;
    QImage img = FBitmap.Pixmap.toImage();
    QPixmap pm = FBitmap.Pixmap;
    pm.setMask(QBitmap::fromImage(
        img.createMaskFromColor(img.pixel(0, img.height() - 1), Qt::MaskInColor)));
    FBitmap.Pixmap = pm;
    FTransparent = true;
    UpdateAction();
}

namespace {
// The key sequence of a shortcut value: the virtual key in the low byte, Shift 0x2000,
// Ctrl 0x4000, Alt 0x8000.
QKeySequence ShortCutKeys(int64_t sc) {
    // Non-positive values and keys with no Qt equivalent give an empty sequence, which clears the
    // shortcut. Example: 0x6000 plus a key in the low byte gives Ctrl+Shift+key; other high bits
    // are ignored.
    if (sc <= 0) return {};
    int key = vcl::VirtualKeyToQtKey(static_cast<uint16_t>(sc & 0xFF));
    if (key == Qt::Key_unknown) return {};
    Qt::KeyboardModifiers mods;
    if (sc & 0x2000) mods |= Qt::ShiftModifier;
    if (sc & 0x4000) mods |= Qt::ControlModifier;
    if (sc & 0x8000) mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}
}  // namespace

void Te3MenuItem::UpdateAction() {
    QAction* a = FAction.data();
    // Does nothing until AttachAction has given the item an action; separators take only their
    // visibility.
    if (!a) return;
    a->setVisible(FVisible);
    if (a->isSeparator()) return;
    // A hidden item keeps no accelerator: Alt and its letter open the item that shows it.
    a->setText(FVisible ? QString::fromStdString(FCaption)
                        : QString::fromStdString(WithoutAccel(FCaption))
                              .replace(QLatin1Char('&'), QStringLiteral("&&")));
    a->setEnabled(FEnabled);
    // Checked, AutoCheck or RadioItem each make the action checkable.
    a->setCheckable(FChecked || AutoCheck || RadioItem);
    a->setChecked(FChecked);
    // Items that open a sub-menu get no shortcut.
    if (!a->menu()) a->setShortcut(ShortCutKeys(ShortCut));
    // Every new icon is a change, and a menu bar closes the menu it is opening when that menu's
    // entry changes (opening a sub-menu updates its item): the icon is set only when the picture
    // is another.
    const qint64 picture = FBitmap.Empty() ? 0 : FBitmap.Pixmap.cacheKey();
    if (picture != FActionPicture) {
        a->setIcon(FBitmap.Empty() ? QIcon() : QIcon(FBitmap.Pixmap));
        FActionPicture = picture;
    }
    a->setStatusTip(QString::fromStdString(FHint));
    a->setToolTip(QString::fromStdString(FHint));
    QFont f = a->font();
    // Default items are shown in bold.
    f.setBold(Default);
    a->setFont(f);
}

// Null when the top of the tree is not the root item of a menu, e.g. a detached item or a menu
// being destroyed.
Te3MenuBase* Te3MenuItem::Menu() const {
    const Te3MenuItem* root = this;
    while (root->FParent) root = root->FParent;
    return root->FRootOf;
}

void Te3MenuItem::ItemsChanged() {
    if (Te3MenuBase* m = Menu()) m->ItemsChanged();
}

void Te3MenuItem::Add(Te3MenuItem* item) {
    // Refuses null, the item itself and any of its ancestors, which keeps the tree acyclic. An
    // item moved from another parent is removed there first.
    if (!item || item == this) return;
    for (Te3MenuItem* p = this; p; p = p->FParent)
        if (p == item) return;  // no cycles
    if (item->FParent) item->FParent->Remove(item);
    item->FParent = this;
    FItems.push_back(item);
    // When the child is destroyed, Notification unlinks it.
    item->FreeNotification(this);
    ItemsChanged();
}

void Te3MenuItem::Remove(Te3MenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
    item->RemoveFreeNotification(this);
    ItemsChanged();
}

// Removes from the end; during event dispatch, deletion is deferred through ReleaseComponent.
void Te3MenuItem::Clear() {
    while (!FItems.empty()) {
        Te3MenuItem* it = FItems.back();
        Remove(it);
        if (vcl::DispatchDepth() > 0)
            vcl::ReleaseComponent(it);  // an item's own click may be on the stack
        else
            delete it;
    }
}

int Te3MenuItem::MenuIndex() const {
    // -1 for a root or detached item.
    if (!FParent) return -1;
    auto& s = FParent->FItems;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Te3MenuItem::SetMenuIndex(int index) {
    if (!FParent) return;
    auto& s = FParent->FItems;
    s.erase(std::find(s.begin(), s.end(), this));
    // The index is clamped after the item is taken out, so with three siblings SetMenuIndex(10)
    // makes it the last.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
    FParent->ItemsChanged();
}

Te3MenuItem* Te3MenuItem::Find(const std::string& name) {
    // Depth-first and case-insensitive, checking the item itself before its children; unnamed
    // items never match.
    if (!Name().empty() && vcl::SameText(Name(), name)) return this;
    for (Te3MenuItem* it : FItems)
        if (Te3MenuItem* f = it->Find(name)) return f;
    return nullptr;
}

void Te3MenuItem::Click() {
    // AutoCheck flips the check before the handler runs, so the handler sees the new state;
    // disabled items do nothing.
    if (FEnabled && AutoCheck) FChecked = !FChecked;
    if (FEnabled)
        vcl::Guarded([this] {
            if (auto h = EventHandler<vcl::TNotifyEvent>("ONCLICK")) {
                vcl::TNotifyEvent fn = *h;
                fn(this);
            }
        });
}

void Te3MenuItem::AddMenuItem(vcl::TComponent* item) {
    Add(vcl::As<Te3MenuItem>(item));
}

void Te3MenuItem::Notification(TComponent* c, vcl::TOperation op) {
    vcl::TComponent::Notification(c, op);
    if (op != vcl::TOperation::opRemove) return;
    auto it = std::find(FItems.begin(), FItems.end(), c);
    if (it != FItems.end()) {
        (*it)->FParent = nullptr;
        FItems.erase(it);
        ItemsChanged();
    }
}

// ---- menus -------------------------------------------------------------------------------------

TClassInfo& Te3MenuBase::StaticClass() {
    static TClassInfo info("Te3MenuBase", &vcl::TComponent::StaticClass());
    return info;
}

Te3MenuBase::Te3MenuBase(TComponent* owner)
    : vcl::TComponent(owner), FItems(std::make_unique<Te3MenuItem>(nullptr)) {
    FItems->FRootOf = this;
}

Te3MenuBase::~Te3MenuBase() {
    // Cleared so that Menu() finds no menu while the tree is being torn down.
    FItems->FRootOf = nullptr;
}

void Te3MenuBase::AddMenuItem(vcl::TComponent* item) {
    FItems->Add(vcl::As<Te3MenuItem>(item));
}

TClassInfo& Te3CustomMainMenu::StaticClass() {
    static TClassInfo info("Te3CustomMainMenu", &Te3MenuBase::StaticClass());
    return info;
}

TClassInfo& TMainMenu::StaticClass() {
    static TClassInfo info("TMainMenu", &Te3CustomMainMenu::StaticClass(),
                           [](TComponent* o) { return new TMainMenu(o); });
    return info;
}

TClassInfo& Te3MainMenu::StaticClass() {
    static TClassInfo info("Te3MainMenu", &Te3CustomMainMenu::StaticClass(),
                           [](TComponent* o) { return new Te3MainMenu(o); });
    return info;
}

TClassInfo& Te3_MainMenu::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_MainMenu", &Te3MainMenu::StaticClass(),
                     [](TComponent* o) { return new Te3_MainMenu(o); });
        using M = Te3_MainMenu;
        vcl::TPropBuilder<M>(c)
            .Str("_Clear", nullptr, [](M& x, const std::string&) { x.Clear(); })
            .Str("_ItemImage", nullptr, &M::ItemImage);
        return c;
    }();
    return info;
}

Te3CustomMainMenu::Te3CustomMainMenu(TComponent* owner) : Te3MenuBase(owner) {
    // Becomes the owning form's menu only if the form has none yet.
    if (auto form = vcl::As<vcl::TCustomForm>(owner); form && !form->Menu()) form->SetMenu(this);
}

const TClassInfo& Te3CustomMainMenu::PublishedClass() const {
    return Te3MainMenu::StaticClass();
}

void Te3CustomMainMenu::ItemImage(const std::string& value) {
    // Argument 0 names the item and argument 1 the image; an unknown item or a blank image name
    // leaves everything unchanged.
    Te3MenuItem* item = Items()->Find(PseudoArg(value, 0));
    if (!item) return;
    std::string image = PseudoArg(value, 1);
    if (vcl::Trim(image).empty()) return;
    vcl::TBitmap* found = ImageLookup() ? ImageLookup()(image) : nullptr;
    item->SetBitmapImage(found);
    item->MakeBitmapTransparent();
}

namespace {

// A click on a menu-bar entry: the form may refuse menu commands (its active control holds
// an invalid value); the item may be gone by the time the action runs.
void RunMenuClick(const std::weak_ptr<Te3MenuItem*>& weak) {
    auto self = weak.lock();
    Te3MenuItem* item = self ? *self : nullptr;
    if (!item) return;
    bool allow = true;
    // The owning form's AllowCommand is asked first, and a refusal drops the click.
    if (Te3MenuBase* menu = item->Menu())
        if (auto* form = vcl::As<vcl::TCustomForm>(menu->Owner()))
            vcl::Guarded([&] { allow = form->AllowCommand(nullptr); });
    if (!allow) return;
    item->Click();
    // The handler may have destroyed the item, so the shared cell is checked before it is touched
    // again.
    if (*self) item->UpdateAction();  // an item that checks itself shows it
}

// Every action and sub-menu gets holder as its Qt parent, and only the top level is built with
// inBar set, so separators survive in sub-menus.
void AddMenuItems(QWidget& target, Te3MenuItem* parent, QWidget& holder, bool inBar) {
    for (int i = 0; i < parent->Count(); ++i) {
        Te3MenuItem* it = parent->Items(i);
        std::weak_ptr<Te3MenuItem*> weak = it->Handle();
        QAction* a = nullptr;
        if (it->Caption() == "-") {
            if (inBar) continue;  // a bar has no separators
            a = new QAction(&holder);
            a->setSeparator(true);
        } else if (it->Count() > 0) {
            auto* sub = new QMenu(&holder);
            AddMenuItems(*sub, it, holder, false);
            // Opening a sub-menu is a click on its item (the item may set up its sub-items).
            QObject::connect(sub, &QMenu::aboutToShow, sub, [weak] { RunMenuClick(weak); });
            a = sub->menuAction();
        } else {
            a = new QAction(&holder);
            QObject::connect(a, &QAction::triggered, a, [weak] { RunMenuClick(weak); });
        }
        it->AttachAction(a);
        target.addAction(a);
    }
}

}  // namespace

void Te3CustomMainMenu::FillMenuBar(QMenuBar& bar, QWidget& holder) {
    // Stored so that ItemsChanged can find the form showing the bar.
    FBar = &bar;
    AddMenuItems(bar, Items(), holder, true);
}

void Te3CustomMainMenu::ItemsChanged() {
    // The form is told only while this menu is still its menu; changes are ignored during
    // destruction or before the bar is filled.
    if (Destroying() || !FBar) return;
    if (auto* form = dynamic_cast<vcl::TCustomForm*>(vcl::NearestControl(FBar.data()));
        form && form->Menu() == this)
        form->MenuChanged();
}

TClassInfo& Te3CustomPopupMenu::StaticClass() {
    static TClassInfo info("Te3CustomPopupMenu", &Te3MenuBase::StaticClass());
    return info;
}

TClassInfo& Te3PopupMenu::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3PopupMenu", &Te3CustomPopupMenu::StaticClass(),
                     [](TComponent* o) { return new Te3PopupMenu(o); });
        using M = Te3PopupMenu;
        static const std::vector<std::string> align = {"paLeft", "paRight", "paCenter"};
        vcl::TPropBuilder<M>(c)
            .Bool("AutoPopup", &M::AutoPopup, &M::SetAutoPopup)
            .Enum("Alignment", align, &M::MenuAlignment, &M::SetMenuAlignment)
            .Ev("OnPopup", "TNotifyEvent");
        return c;
    }();
    return info;
}

TClassInfo& Te3_PopupMenu::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_PopupMenu", &Te3PopupMenu::StaticClass(),
                     [](TComponent* o) { return new Te3_PopupMenu(o); });
        using M = Te3_PopupMenu;
        vcl::TPropBuilder<M>(c)
            .Str("_Clear", nullptr, [](M& x, const std::string&) { x.Clear(); })
            .Str("_Popup", nullptr, &M::PopupCommand);
        return c;
    }();
    return info;
}

const TClassInfo& Te3CustomPopupMenu::PublishedClass() const {
    return Te3PopupMenu::StaticClass();
}

void Te3CustomPopupMenu::PopupAt(int screenX, int screenY) {
    FLastX = screenX;
    FLastY = screenY;
    // OnPopup runs before the items are collected, so the handler can still change them; with no
    // visible leaves nothing appears.
    if (auto h = EventHandler<vcl::TNotifyEvent>("ONPOPUP")) {
        vcl::TNotifyEvent fn = *h;
        fn(this);
    }
    std::vector<std::string> captions;
    std::vector<Te3MenuItem*> items;
    CollectVisible(Items(), "", captions, items);
    if (items.empty()) return;
    int chosen = vcl::ModalDriver().PopupMenu(captions, screenX, screenY);
    // An out-of-range choice, such as a negative one, clicks nothing.
    if (chosen >= 0 && chosen < static_cast<int>(items.size()))
        items[static_cast<size_t>(chosen)]->Click();
}

void Te3CustomPopupMenu::PopupCommand(const std::string& value) {
    // Both coordinates must be strict integers or EConvertError is thrown before anything opens.
    int x = StrictInt(PseudoArg(value, 0));
    int y = StrictInt(PseudoArg(value, 1));
    // The point is in the owner's client coordinates; an owner that is no control gives none
    // to take them from, and the point is used as it is.
    if (auto ctl = vcl::As<vcl::TControl>(Owner())) {
        QPoint g(x, y);
        if (QWidget* w = ctl->Peer()) g = w->mapToGlobal(g);
        x = g.x();
        y = g.y();
    }
    PopupAt(x, y);
}

}  // namespace e3
