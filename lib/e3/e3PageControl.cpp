/*
 * Implements a page control: a row of tabs over a stack of tab sheets, with one sheet shown at a
 * time. A Te3TabSheet joins a Te3CustomPageControl through SetPageControl or SetParent. The
 * control keeps FPages, all sheets in page order, and FTabs, the sheets whose tab shows, in that
 * same order; FTabIndex indexes FTabs. Sheet setters call InsertTab, DeleteTab or SyncTabBar, and
 * tab changes go through UpdateActivePage to SetActivePage, which moves the focus, shows and hides
 * sheets, and ends in SetTabIndex. The QTabBar is rebuilt from FTabs in SyncTabBar under the
 * FSyncing flag, and user clicks pass through UserSelectTab, which asks OnChanging and fires
 * OnChange.
 */
#include "e3PageControl.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <algorithm>
#include "e3Containers.h"

#include "e3Events.h"
#include "vclForms.h"
#include "vclPeer.h"

namespace e3 {

namespace {
// Sets a flag for a scope and puts the previous value back, also on failure.
struct TSaveFlag {
    bool& Flag;
    bool Old;
    // Sets the flag on construction and restores the earlier value in the destructor, so nested
    // guards on one flag leave it true until the outermost guard ends.
    explicit TSaveFlag(bool& f) : Flag(f), Old(f) { Flag = true; }
    ~TSaveFlag() { Flag = Old; }
};

// The height of a row of tabs in the style, for a font and the height of the tabs' images
// (0 without images), as a tab bar measures its tabs.
int StyleTabHeight(const QFont& font, int imageHeight) {
    // Without a QApplication no style can be asked, so the height is at least 21 or the image
    // height plus 6; for example, 16-pixel images give 22.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::max(21, imageHeight + 6);  // no GUI yet
    QStyle* st = QApplication::style();
    QFontMetrics fm(font);
    QStyleOptionTab opt;
    opt.shape = QTabBar::RoundedNorth;
    opt.text = QStringLiteral("Xg");
    opt.fontMetrics = fm;
    const int hframe = st->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, nullptr);
    const int vframe = st->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, nullptr);
    // Builds the contents like a tab's: text plus horizontal space, and the taller of font or
    // image plus vertical space; the style adds its own margins, and only the height is kept.
    const QSize contents(fm.horizontalAdvance(opt.text) + hframe,
                         std::max(fm.height(), imageHeight) + vframe);
    return st->sizeFromContents(QStyle::CT_TabBarTab, &opt, contents, nullptr).height();
}

// The page control's window: the pages' frame as a tab widget draws it, below the tabs.
class TPageControlPeer : public QWidget {
public:
    TPageControlPeer(QWidget* parent, Te3CustomPageControl* owner)
        : QWidget(parent), Owner(owner) {}
    void paintEvent(QPaintEvent*) override {
        // Paints nothing once the widget is no longer mapped to its owner control, so Owner is not
        // used then.
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        QStyleOptionTabWidgetFrame opt;
        opt.initFrom(this);
        // The frame starts below the tab row, minus the style's overlap, as computed by
        // PageFrameRect.
        opt.rect = Owner->PageFrameRect();
        opt.shape = QTabBar::RoundedNorth;
        opt.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        // The tab row's size and top-left place are passed so the style draws the frame against
        // the tabs.
        opt.tabBarSize = QSize(Owner->TabBarWidth(), Owner->TabRowHeight());
        opt.tabBarRect = QRect(0, 0, opt.tabBarSize.width(), opt.tabBarSize.height());
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
    }
    Te3CustomPageControl* Owner;
};
}  // namespace

// ---- sheets ---------------------------------------------------------------------------------

TClassInfo& Te3TabSheet::StaticClass() {
    // Built once on first call as a function-local static; the creator lambda lets streaming make
    // a sheet by class name.
    static TClassInfo info = [] {
        TClassInfo c("Te3TabSheet", &vcl::TCustomControl::StaticClass(),
                     [](TComponent* o) { return new Te3TabSheet(o); });
        using S = Te3TabSheet;
        vcl::TPropBuilder<S> b(c);
        // Setting PageControl or Parent both end in SetPageControl, so either property attaches
        // the sheet to a control.
        b.Str("Caption", &S::Caption, &S::SetCaption)
            .Object(
                "PageControl", [](S& x) { return static_cast<vcl::TPersistent*>(x.PageControl()); },
                [](S& x, vcl::TPersistent* v) {
                    x.SetPageControl(vcl::As<Te3CustomPageControl>(v));
                })
            .Int("PageIndex", &S::PageIndex, &S::SetPageIndex)
            .Object(
                "Parent", [](S& x) { return static_cast<vcl::TPersistent*>(x.Parent()); },
                [](S& x, vcl::TPersistent* v) { x.SetParent(vcl::As<TWinControl>(v)); })
            .Bool("TabVisible", &S::TabVisible, &S::SetTabVisible)
            .Bool("_SetFocus", &S::SetFocusValue, [](S& x, bool) { x.SetFocus(); });
        // Published under these names; the sheet fires them with upper-case keys such as "ONSHOW".
        PublishEvents(b, {"OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown",
                          "OnMouseMove", "OnMouseUp", "OnStartDrag", "OnEnter", "OnExit",
                          "OnResize", "OnHide", "OnShow"});
        PublishStandard(c, "Ctl3d HelpContext ImeMode");
        return c;
    }();
    return info;
}

TClassInfo& Te3_TabSheet::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_TabSheet", &Te3TabSheet::StaticClass(),
                     [](TComponent* o) { return new Te3_TabSheet(o); });
        using S = Te3_TabSheet;
        // Enabling gets no setter, so it is published as read-only.
        vcl::TPropBuilder<S>(c)
            .Bool("Highlighted", &S::Highlighted, &S::SetHighlighted)
            .Int("ImageIndex", &S::ImageIndex, &S::SetImageIndex)
            .Bool("LockedEdit", &S::LockedEdit, &S::SetLockedEdit)
            .Bool("Enabling", &S::Enabling, nullptr);
        PublishStandard(c, "BorderWidth Constraints DragMode ParentShowHint");
        return c;
    }();
    return info;
}

Te3TabSheet::Te3TabSheet(TComponent* owner) : vcl::TCustomControl(owner) {
    // Sheets fill the page area and start hidden; FVisible is set directly, so no OnShow or OnHide
    // fires, and only SetActivePage shows a sheet.
    SetAlign(vcl::alClient);
    FVisible = false;
}

Te3TabSheet::~Te3TabSheet() {
    BeginDestroy();
    // Detaching lets the control drop the sheet's tab and activate the next page whose tab is
    // visible.
    if (FPageControl) FPageControl->RemovePage(this);
}

const TClassInfo& Te3TabSheet::PublishedClass() const {
    return Te3TabSheet::StaticClass();
}

QWidget* Te3TabSheet::CreatePeer(QWidget* parentWidget) {
    auto* w = new QWidget(parentWidget);
    // The background is filled, so a sheet covers the frame and any sheets stacked below it.
    w->setAutoFillBackground(true);
    return w;
}

void Te3TabSheet::SetPageControl(Te3CustomPageControl* pc) {
    // The order is: leave the old control first (RemovePage clears FPageControl), then parent,
    // then insert, which adds a tab if TabVisible holds.
    if (pc == FPageControl) return;
    if (FPageControl) FPageControl->RemovePage(this);
    // FPageControl is assigned before SetParent, so the override below sees pc == FPageControl and
    // does not call back here.
    FPageControl = pc;
    if (pc) {
        SetParent(pc);
        pc->InsertPage(this);
    }
}

void Te3TabSheet::SetParent(TWinControl* parent) {
    TCustomControl::SetParent(parent);
    // Parenting to a page control attaches the sheet; any other parent leaves FPageControl
    // unchanged.
    if (auto pc = vcl::As<Te3CustomPageControl>(parent); pc && pc != FPageControl)
        SetPageControl(pc);
}

int Te3TabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    const auto& l = FPageControl->FPages;
    auto it = std::find(l.begin(), l.end(), this);
    // The result is the position in FPages, or -1 when the sheet is not attached.
    return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void Te3TabSheet::SetPageIndex(int v) {
    if (!FPageControl) return;
    int last = FPageControl->PageCount() - 1;
    // The valid range is 0 to PageCount-1; with 3 pages, 3 throws "...between 0 and 2".
    if (v < 0 || v > last) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "%d is an invalid PageIndex value.  PageIndex must be between 0 and %d", v,
                      last);
        throw vcl::EVclError(msg);
    }
    // After MovePage erases the sheet, the list has last entries, so inserting at any v up to last
    // is in range.
    FPageControl->MovePage(this, v);
}

// Only earlier sheets with a showing tab are counted; with pages A (tab hidden), B, C, sheet C has
// tab index 1 but page index 2.
int Te3TabSheet::TabIndex() const {
    if (!FPageControl || !FTabShowing) return -1;
    int t = 0;
    for (Te3TabSheet* s : FPageControl->FPages) {
        if (s == this) return t;
        if (s->FTabShowing) ++t;
    }
    return -1;
}

void Te3TabSheet::UpdateTabShowing() {
    bool showing = FPageControl && FTabVisible;
    // FTabShowing mirrors membership in FTabs, since InsertTab and DeleteTab set it, so they are
    // called only when it must change.
    if (showing == FTabShowing) return;
    if (showing)
        FPageControl->InsertTab(this);
    else
        FPageControl->DeleteTab(this);
}

void Te3TabSheet::SetTabVisible(bool v) {
    if (v == FTabVisible) return;
    FTabVisible = v;
    UpdateTabShowing();
}

void Te3TabSheet::SetImageIndex(int v) {
    FImageIndex = v;
    // The whole tab bar is rewritten, but only when this sheet has a tab.
    if (FPageControl && FTabShowing) FPageControl->SyncTabBar();
}

void Te3TabSheet::SetCaption(const std::string& c) {
    FCaption = c;
    if (FPageControl && FTabShowing) FPageControl->SyncTabBar();
}

void Te3TabSheet::SetHighlighted(bool v) {
    FHighlighted = v;
    // This is skipped while loading; Loaded re-applies each sheet's value afterward.
    if (!Loading() && FPageControl) FPageControl->SyncTabBar();
}

namespace {
// Whether a control is seen: it and its parents are visible up to a form that is shown.
bool ControlShowing(const vcl::TControl* c) {
    // Walks up the parent chain; any hidden control, or a top control that is not a form, means
    // the control is not seen.
    for (; c; c = c->Parent()) {
        if (!c->Visible()) return false;
        if (!c->Parent()) return dynamic_cast<const vcl::TCustomForm*>(c) != nullptr;
    }
    return false;
}
}  // namespace

bool Te3TabSheet::Showing() const {
    return ControlShowing(this);
}

void Te3TabSheet::SetVisible(bool v) {
    if (v == Visible()) return;
    // Showing is taken before and after, so a sheet hidden inside an invisible control fires
    // nothing.
    const bool before = Showing();
    TCustomControl::SetVisible(v);
    // Only a sheet that starts or stops being seen tells so; a failing handler is reported
    // and does not leave the sheet.
    if (Showing() != before) vcl::Guarded([&] { FireNotify(v ? "ONSHOW" : "ONHIDE"); });
}

// Called by the page control when its own visibility changes whether the active sheet is seen.
void Te3TabSheet::ShowingChanged(bool showing) {
    vcl::Guarded([&] { FireNotify(showing ? "ONSHOW" : "ONHIDE"); });
}

void Te3TabSheet::SetEnabled(bool v) {
    ContainerSetEnabled(*this, v, FEnabledWish, FEnabling,
                        [this](bool s) { TCustomControl::SetEnabled(s); });
    // Refreshes the tab's enabled state, which SyncTabBar copies from Enabled().
    if (FPageControl) FPageControl->SyncTabBar();
}

void Te3TabSheet::SetLockedEdit(bool v) {
    ContainerSetLockedEdit(*this, v, FLockedEdit, FEnabling, false);
}

// ---- page control -----------------------------------------------------------------------------

TClassInfo& Te3CustomPageControl::StaticClass() {
    // No creator is given, so this class is not made by name; PublishedClass reports
    // Te3PageControl's info instead.
    static TClassInfo info("Te3CustomPageControl", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& Te3PageControl::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3PageControl", &Te3CustomPageControl::StaticClass(),
                     [](TComponent* o) { return new Te3PageControl(o); });
        using P = Te3PageControl;
        vcl::TPropBuilder<P>(c)
            .Object(
                "ActivePage", [](P& x) { return static_cast<vcl::TPersistent*>(x.ActivePage()); },
                [](P& x, vcl::TPersistent* v) { x.SetActivePage(vcl::As<Te3TabSheet>(v)); })
            .Int("ActivePageIndex", &P::ActivePageIndex, &P::SetActivePageIndex)
            .Int("PageCount", &P::PageCount, nullptr)
            .Int("TabIndex", &P::TabIndex, &P::SetTabIndex)
            .Object(
                "Images", [](P& x) { return static_cast<vcl::TPersistent*>(x.Images()); },
                [](P& x, vcl::TPersistent* v) { x.SetImages(vcl::As<vcl::TImageList>(v)); });
        PublishStandard(
            c,
            "HotTrack Images MultiLine RaggedRight ScrollOpposite Style TabHeight TabPosition "
            "TabWidth",
            {{"Style", vcl::TPropKind::Enum, {"tsTabs", "tsButtons", "tsFlatButtons"}, 0}});
        return c;
    }();
    return info;
}

TClassInfo& Te3_PageControl::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_PageControl", &Te3PageControl::StaticClass(),
                     [](TComponent* o) { return new Te3_PageControl(o); });
        using P = Te3_PageControl;
        vcl::TPropBuilder<P> b(c);
        b.Bool("LockedEdit", &P::LockedEdit, &P::SetLockedEdit)
            .Str(
                "_SetFocus", [](P&) { return std::string(); },
                [](P& x, const std::string&) { x.SetFocus(); });
        PublishEvents(b,
                      {"OnChange",   "OnChanging", "OnContextPopup", "OnDockDrop",  "OnDockOver",
                       "OnDragDrop", "OnDragOver", "OnDrawTab",      "OnEndDock",   "OnEndDrag",
                       "OnEnter",    "OnExit",     "OnGetSiteInfo",  "OnMouseDown", "OnMouseMove",
                       "OnMouseUp",  "OnResize",   "OnStartDock",    "OnStartDrag", "OnUnDock"});
        // OnGetImageIndex has its own event type; GetImageIndex calls it to choose a tab's image.
        b.Ev("OnGetImageIndex", "TTabGetImageEvent");
        PublishStandard(c,
                        "BiDiMode Constraints DockSite DragCursor DragKind DragMode Ctl3d ImeMode "
                        "OwnerDraw Parent "
                        "ParentBiDiMode ParentShowHint");
        return c;
    }();
    return info;
}

Te3CustomPageControl::Te3CustomPageControl(TComponent* owner) : vcl::TCustomControl(owner) {
    // These are the default bounds before any streamed values apply.
    FWidth = 289;
    FHeight = 193;
    SetTabStop(true);
}

Te3CustomPageControl::~Te3CustomPageControl() {
    BeginDestroy();
    // The image list is detached first; clearing the sheets' back pointers makes their destructors
    // skip RemovePage.
    vcl::DetachImageList(FImages, this);
    // The sheets go with their parent; they must not come back to a half-destroyed control.
    for (Te3TabSheet* s : FPages) s->FPageControl = nullptr;
    FPages.clear();
    FTabs.clear();
    FActivePage = nullptr;
}

const TClassInfo& Te3CustomPageControl::PublishedClass() const {
    return Te3PageControl::StaticClass();
}

QWidget* Te3CustomPageControl::CreatePeer(QWidget* parentWidget) {
    auto* root = new TPageControlPeer(parentWidget, this);
    // The peer has three parts: root paints the frame, the tab bar sits at the top, and FArea
    // holds the sheets' widgets.
    FTabBar = new QTabBar(root);
    // Tabs as wide as their captions; the pages' frame below them is the tab row's base.
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    FTabBar->setUsesScrollButtons(true);
    FArea = new QWidget(root);
    // Signals are ignored while SyncTabBar sets the bar, or once root is not this control's; the
    // SyncTabBar afterward resets the bar to FTabIndex, so a refused change snaps back.
    QObject::connect(FTabBar, &QTabBar::currentChanged, root, [this, root](int i) {
        if (FSyncing || vcl::ControlOfWidget(root) != this) return;
        vcl::Guarded([&] { UserSelectTab(i); });
        SyncTabBar();
    });
    return root;
}

QWidget* Te3CustomPageControl::ChildContainer() {
    // Peer() creates the widgets if needed, so FArea exists before it is returned.
    Peer();
    return FArea;
}

void Te3CustomPageControl::UpdatePeer() {
    TCustomControl::UpdatePeer();
    LayoutPeer();
    SyncTabBar();
}

void Te3CustomPageControl::BoundsChanged() {
    TCustomControl::BoundsChanged();
    LayoutPeer();
}

void Te3CustomPageControl::LayoutPeer() {
    if (!FTabBar || !FArea) return;
    // The tab bar is as wide as its tabs; the area is inset by kPageInset on each side below the
    // tab row.
    FTabBar->setGeometry(0, 0, TabBarWidth(), TabRowHeight());
    FArea->setGeometry(kPageInset, TabRowHeight() + kPageInset, ClientWidth(), ClientHeight());
    if (QWidget* root = PeerIfAny()) root->update();
}

void Te3CustomPageControl::FontChanged() {
    TCustomControl::FontChanged();
    LayoutPeer();
    AlignControls();
}

int Te3CustomPageControl::TabRowHeight() const {
    // A published TabHeight above 0 wins, capped at 1000; the const_cast is needed because Get
    // takes a non-const object.
    if (const vcl::TPropInfo* info = ClassType().FindProp("TabHeight"); info && info->HasGetter()) {
        const int64_t h = vcl::PropAsInt(info->Get(const_cast<Te3CustomPageControl&>(*this)));
        if (h > 0) return static_cast<int>(std::min<int64_t>(h, 1000));
    }
    // Otherwise the style measures a tab with the image list's height, so icons fit.
    return StyleTabHeight(Font()->ToQFont(), FImages ? FImages->Height() : 0);
}

int Te3CustomPageControl::TabBarWidth() const {
    if (!FTabBar || FTabBar->count() == 0) return 0;
    // Capped at the control's width; the bar's scroll buttons handle tabs that overflow.
    return std::min(Width(), FTabBar->sizeHint().width());
}

QRect Te3CustomPageControl::PageFrameRect() const {
    const int overlap = qobject_cast<QApplication*>(QCoreApplication::instance())
                            ? QApplication::style()->pixelMetric(QStyle::PM_TabBarBaseOverlap)
                            : 0;
    // The frame's top is pulled up by the style's overlap; a 24-pixel row with overlap 2 starts
    // the frame at y=22.
    const int top = std::max(0, TabRowHeight() - overlap);
    return QRect(0, top, Width(), std::max(0, Height() - top));
}

int Te3CustomPageControl::ClientWidth() const {
    return std::max(0, Width() - 2 * kPageInset);
}
int Te3CustomPageControl::ClientHeight() const {
    // The tab row and the inset on both sides are subtracted, never going below zero.
    return std::max(0, Height() - TabRowHeight() - 2 * kPageInset);
}

std::string Te3CustomPageControl::TabText(int t) const {
    Te3TabSheet* s = SheetOfTab(t);
    return s ? s->Caption() : std::string();
}

int Te3CustomPageControl::GetImageIndex(int t) const {
    // A handler receives the tab index with image preset to it, and its value is used as is.
    if (auto h = EventHandler<TTabGetImageEvent>("ONGETIMAGEINDEX")) {
        TTabGetImageEvent fn = *h;
        int image = t;
        fn(const_cast<Te3CustomPageControl*>(this), t, image);
        return image;
    }
    // Without a handler, hidden-tab pages before the tab are counted to find its page. For pages A
    // (hidden), B, C and t=1, hidden=1, so pos=2 gives C; out-of-range positions give image 0.
    int visible = 0, hidden = 0;
    for (Te3TabSheet* s : FPages) {
        if (visible == t + 1) break;
        if (s->TabVisible())
            ++visible;
        else
            ++hidden;
    }
    int pos = t + hidden;
    return pos >= 0 && pos < PageCount() ? FPages[static_cast<size_t>(pos)]->ImageIndex() : 0;
}

void Te3CustomPageControl::SetImages(vcl::TImageList* images) {
    // ImagesChanged runs now when AttachImageList returns true, and is also passed as the list's
    // callback.
    if (vcl::AttachImageList(FImages, images, this, [this] { ImagesChanged(); })) ImagesChanged();
}

void Te3CustomPageControl::ImagesChanged() {
    // The tab row's height follows the images' height.
    SyncTabBar();
    // Realigning is needed because the tab row's new height changes the area left for sheets.
    AlignControls();
}

void Te3CustomPageControl::Notification(TComponent* c, vcl::TOperation op) {
    TCustomControl::Notification(c, op);
    // When the image list is freed, the pointer is dropped, and the row is not refreshed while
    // this control is being destroyed.
    if (op == vcl::TOperation::opRemove && c == FImages) {
        FImages = nullptr;
        if (!Destroying()) ImagesChanged();
    }
}

QPixmap Te3CustomPageControl::TabImage(int t) const {
    if (!FImages || t < 0 || t >= TabCount()) return {};
    return FImages->Image(GetImageIndex(t));
}

void Te3CustomPageControl::SyncTabBar() {
    if (!FTabBar) return;
    TSaveFlag guard(FSyncing);
    while (FTabBar->count() > TabCount()) FTabBar->removeTab(FTabBar->count() - 1);
    while (FTabBar->count() < TabCount()) FTabBar->addTab(QString());
    if (FImages) FTabBar->setIconSize(QSize(FImages->Width(), FImages->Height()));
    for (int t = 0; t < TabCount(); ++t) {
        Te3TabSheet* s = FTabs[static_cast<size_t>(t)];
        FTabBar->setTabText(t, QString::fromStdString(s->Caption()));
        const QPixmap image = TabImage(t);
        FTabBar->setTabIcon(t, image.isNull() ? QIcon() : QIcon(image));
        FTabBar->setTabEnabled(t, s->Enabled());
        FTabBar->setTabTextColor(t, s->Highlighted() ? QColor(0, 0, 255) : QColor());
    }
    // With -1 this clears the selection; the currentChanged it raises is ignored because of
    // FSyncing.
    FTabBar->setCurrentIndex(FTabIndex);
    LayoutPeer();
}

void Te3CustomPageControl::InsertPage(Te3TabSheet* s) {
    // A repeated insert does not duplicate the sheet; UpdateTabShowing still adds its tab if
    // needed.
    if (std::find(FPages.begin(), FPages.end(), s) == FPages.end()) FPages.push_back(s);
    s->UpdateTabShowing();
}

void Te3CustomPageControl::RemovePage(Te3TabSheet* s) {
    // The next page is searched before removal, from the sheet's own place; when it is the only
    // page with a visible tab, the search returns the sheet itself, so no page becomes active.
    Te3TabSheet* next = FindNextPage(s, true);
    if (s->FTabShowing) DeleteTab(s);
    s->FPageControl = nullptr;
    FPages.erase(std::remove(FPages.begin(), FPages.end(), s), FPages.end());
    if (FActivePage == s) FActivePage = nullptr;
    // While destroying, no new page is activated.
    if (Destroying()) return;
    SetActivePage(next == s ? nullptr : next);
}

void Te3CustomPageControl::MovePage(Te3TabSheet* s, int to) {
    auto it = std::find(FPages.begin(), FPages.end(), s);
    if (it == FPages.end()) return;
    FPages.erase(it);
    FPages.insert(FPages.begin() + to, s);
    // A sheet without a tab leaves the tab order unchanged.
    if (!s->FTabShowing) return;
    // FTabs is rebuilt in page order, and the selection follows the sheet: with tabs A B C and B
    // selected, moving C first gives C A B and index 2.
    Te3TabSheet* selected = SheetOfTab(FTabIndex);
    FTabs.clear();
    for (Te3TabSheet* p : FPages)
        if (p->FTabShowing) FTabs.push_back(p);
    auto sel = std::find(FTabs.begin(), FTabs.end(), selected);
    FTabIndex = sel == FTabs.end() ? -1 : static_cast<int>(sel - FTabs.begin());
    SyncTabBar();
}

void Te3CustomPageControl::InsertTab(Te3TabSheet* s) {
    // t counts the showing tabs of earlier pages, keeping FTabs in page order.
    int t = 0;
    for (Te3TabSheet* p : FPages) {
        if (p == s) break;
        if (p->FTabShowing) ++t;
    }
    FTabs.insert(FTabs.begin() + t, s);
    s->FTabShowing = true;
    // The tab row selects its first tab, and keeps the selected tab selected.
    if (FTabIndex < 0 && TabCount() == 1)
        FTabIndex = 0;
    else if (FTabIndex >= 0 && t <= FTabIndex)
        ++FTabIndex;
    SyncTabBar();
    // Activates the sheet of the resulting FTabIndex.
    UpdateActivePage();
}

void Te3CustomPageControl::DeleteTab(Te3TabSheet* s) {
    auto it = std::find(FTabs.begin(), FTabs.end(), s);
    // The flag is cleared even when the sheet has no tab.
    s->FTabShowing = false;
    if (it == FTabs.end()) return;
    int t = static_cast<int>(it - FTabs.begin());
    FTabs.erase(it);
    // Removing the active or selected tab selects the tab now at that place, or else the last one:
    // deleting tab 2 of 3 gives 1, and deleting the only tab gives -1. Deleting a tab before the
    // selection shifts it left.
    if (s == FActivePage || t == FTabIndex)
        FTabIndex = t < TabCount() ? t : TabCount() - 1;
    else if (t < FTabIndex)
        --FTabIndex;
    SyncTabBar();
    UpdateActivePage();
}

void Te3CustomPageControl::UpdateActivePage() {
    SetActivePage(FTabIndex >= 0 ? SheetOfTab(FTabIndex) : nullptr);
}

namespace {
// Whether a control may take the focus of its form: it and its parents up to the form are
// visible and enabled (the form's own state does not count).
bool CanFocusInForm(vcl::TControl* c, vcl::TCustomForm* form) {
    for (; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    // False when the chain ends without reaching the form, that is, when the control is outside
    // it.
    return c == form;
}
}  // namespace

void Te3CustomPageControl::SetActivePage(Te3TabSheet* page) {
    // Sheets of other controls are ignored, and nullptr shows no page; FInActiveChange keeps the
    // SetTabIndex at the end from calling back here.
    if (page && page->FPageControl != this) return;
    TSaveFlag guard(FInActiveChange);
    if (page != FActivePage) {
        Te3TabSheet* old = FActivePage;
        vcl::TCustomForm* form = ParentForm();
        const bool inOld = old && form && FormFocusInside(*old);
        if (inOld) {
            // The focus first leaves the old page's control; a control that may not be left
            // (it holds an invalid value) keeps its page.
            if (form->ActiveControl() != old && form->AllowCommand(old))
                form->SetActiveControl(old);
            if (form->ActiveControl() != old) {
                // The bar snaps back to the old page's tab, and nothing else changes.
                FTabIndex = old->TabIndex();
                SyncTabBar();
                return;
            }
        }
        if (page) {
            // Raised so the new page's widget lies above the other sheets; the new page is shown
            // before the old one is hidden.
            if (QWidget* w = page->PeerIfAny()) w->raise();
            page->SetVisible(true);
        }
        if (inOld) {
            // The focus goes to the new page if it can take it, or else to the page control.
            if (page && CanFocusInForm(page, form))
                form->SetActiveControl(page);
            else
                form->SetActiveControl(this);
        }
        if (old) old->SetVisible(false);
        FActivePage = page;
        // The new page's first control takes the focus.
        if (page && form && form->ActiveControl() == page) SelectFirstControl(*page);
    }
    // This also runs when the page is unchanged, re-syncing FTabIndex with the active page.
    SetTabIndex(FActivePage ? FActivePage->TabIndex() : -1);
}

int Te3CustomPageControl::ActivePageIndex() const {
    return FActivePage ? FActivePage->PageIndex() : -1;
}

void Te3CustomPageControl::SetActivePageIndex(int v) {
    // An out-of-range index leaves no page active.
    SetActivePage(v >= 0 && v < PageCount() ? FPages[static_cast<size_t>(v)] : nullptr);
}

void Te3CustomPageControl::SetTabIndex(int v) {
    // FTabIndex holds v only as a tab position in range, or -1.
    FTabIndex = v >= 0 && v < TabCount() ? v : -1;
    SyncTabBar();
    if (FInActiveChange) return;
    // Taken as a page position: a page whose tab is hidden is not activated.
    if (v >= 0 && v < PageCount() && FPages[static_cast<size_t>(v)]->TabVisible())
        SetActivePage(FPages[static_cast<size_t>(v)]);
}

// Searches circularly from cur, skipping pages whose tab is hidden; an absent cur starts at the
// first page going forward or the last going back. It returns cur when cur is the only match, and
// nullptr when none match.
Te3TabSheet* Te3CustomPageControl::FindNextPage(Te3TabSheet* cur, bool forward) const {
    int n = PageCount();
    if (n == 0) return nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), cur);
    int start = it == FPages.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - FPages.begin());
    int i = start;
    do {
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        Te3TabSheet* p = FPages[static_cast<size_t>(i)];
        if (p->TabVisible()) return p;
    } while (i != start);
    return nullptr;
}

bool Te3CustomPageControl::AllowChange() {
    // Starts as true, and an OnChanging handler may set it to false.
    bool allow = true;
    if (auto h = EventHandler<TTabChangingEvent>("ONCHANGING")) {
        TTabChangingEvent fn = *h;
        fn(this, allow);
    }
    return allow;
}

bool Te3CustomPageControl::UserSelectTab(int t) {
    // The same tab or an out-of-range tab changes nothing and fires no events.
    if (t == FTabIndex || t < 0 || t >= TabCount()) return false;
    if (!AllowChange()) return false;
    FTabIndex = t;
    UpdateActivePage();
    FireNotify("ONCHANGE");
    return true;
}

void Te3CustomPageControl::SelectNextPage(bool forward) {
    Te3TabSheet* p = FindNextPage(FActivePage, forward);
    // Does nothing when the next page is the current one, that is, when only one page has a
    // visible tab.
    if (!p || p == FActivePage || !AllowChange()) return;
    SetActivePage(p);
    FireNotify("ONCHANGE");
}

bool Te3CustomPageControl::PeerEvent(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Ctrl+Tab goes forward; Ctrl+Shift+Tab or Backtab goes back; the key is consumed. Other
        // events take the default path.
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) &&
            (ke->modifiers() & Qt::ControlModifier)) {
            bool back = ke->key() == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier);
            vcl::Guarded([&] { SelectNextPage(!back); });
            return true;
        }
    }
    return vcl::DefaultPeerEvent(this, e);
}

bool Te3CustomPageControl::DialogKey(uint16_t key, vcl::TShiftState shift) {
    const int mods = shift & (vcl::ssShift | vcl::ssAlt | vcl::ssCtrl);
    // Only exactly Ctrl or Ctrl+Shift is accepted; any combination with Alt is left alone.
    if (key != vcl::VK_TAB || (mods != vcl::ssCtrl && mods != (vcl::ssCtrl | vcl::ssShift)))
        return false;
    SelectNextPage(mods == vcl::ssCtrl);
    return true;
}

void Te3CustomPageControl::SetEnabled(bool v) {
    // The container rule without an Enabling of its own; the sheets get the value in page
    // order.
    if (!Parent()) {
        TCustomControl::SetEnabled(v);
        return;
    }
    // FEnabledWish is updated unless ParentIsPassing holds.
    if (!ParentIsPassing(*this)) FEnabledWish = v;
    // Enabling is refused when ParentPublishesEnabling holds and either the parent is disabled or
    // the recorded wish is false.
    if (v && ParentPublishesEnabling(*this) && (!Parent()->Enabled() || !FEnabledWish)) return;
    TCustomControl::SetEnabled(v);
    // A copy of FPages is iterated, so sheets that change the list do not break the loop.
    for (Te3TabSheet* s : std::vector<Te3TabSheet*>(FPages)) s->SetEnabled(v);
}

void Te3CustomPageControl::SetVisible(bool v) {
    if (v == Visible()) return;
    // Only the active sheet can be seen, so only it is told, and only when its showing really
    // flips.
    const bool before = FActivePage && FActivePage->Showing();
    TCustomControl::SetVisible(v);
    if (FActivePage && FActivePage->Showing() != before) FActivePage->ShowingChanged(!before);
}

void Te3CustomPageControl::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    FLockedEdit = v;
    // A copy is iterated here too; each sheet applies its own LockedEdit rule.
    for (Te3TabSheet* s : std::vector<Te3TabSheet*>(FPages)) s->SetLockedEdit(v);
}

void Te3CustomPageControl::Loaded() {
    TCustomControl::Loaded();
    // Re-applies each highlight, since SetHighlighted skipped SyncTabBar while loading.
    for (Te3TabSheet* s : FPages) s->SetHighlighted(s->Highlighted());
}

}  // namespace e3
