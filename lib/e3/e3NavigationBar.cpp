/*
 * Implements a navigation bar of main (group) buttons in three styles: lbsNavigator lays them out
 * left to right with separator panels between them, while lbsButtonsPane and the remaining style
 * stack them vertically above or around an inner panel that holds each group's explorer buttons
 * and labels. FGroups owns one TOutLookItem record per group. InsertButton and AddExplorerButton
 * fill it; NavigatorWidthLayout and Stretch size the horizontal buttons, and Arrange and
 * PlaceScrollButtons position the vertical ones. MainButtonClick, ClickButton and the arrow keys
 * select a group: they scroll the inner panel to that group's band, re-arrange and report through
 * Raise. Te3_NavigationBar exposes the same operations as write-only string properties, whose
 * arguments are split by field index.
 */
#include "e3NavigationBar.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include "e3Containers.h"

#include "e3Events.h"
#include "vclForms.h"
#include "vclAccessible.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// Function-local static holding the lookup installed by SetNavigationImageLookup; it stays empty
// until then.
TNavigationImageLookup& ImageLookup() {
    static TNavigationImageLookup lookup;
    return lookup;
}

// Returns null for an empty name, when no lookup is installed, or when the lookup throws, so
// callers fall back to a drawn strip or pass a null glyph.
vcl::TBitmap* LookupImage(const std::string& name) {
    if (name.empty() || !ImageLookup()) return nullptr;
    try {
        return ImageLookup()(name);
    } catch (...) {
        return nullptr;
    }
}

// Three 18 x 18 arrow images side by side (up, disabled, down) for a scroll button whose
// bitmap the program does not hold.
vcl::TBitmap ArrowStrip(bool up) {
    // 54 is three 18-pixel frames. The middle frame is grey, and the third is shifted one pixel
    // right and down so the arrow looks pressed; SetNumGlyphs(3) in the constructor matches this
    // layout.
    QPixmap strip(54, 18);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int i = 0; i < 3; ++i) {
        QColor c = i == 1 ? QColor(128, 128, 128) : QColor(0, 0, 0);
        // Example: for the third frame (i = 2), ox = 37 and oy = 1.
        int ox = i * 18 + (i == 2 ? 1 : 0), oy = i == 2 ? 1 : 0;
        QPolygon tri;
        if (up)
            tri << QPoint(ox + 5, oy + 11) << QPoint(ox + 13, oy + 11) << QPoint(ox + 9, oy + 6);
        else
            tri << QPoint(ox + 5, oy + 7) << QPoint(ox + 13, oy + 7) << QPoint(ox + 9, oy + 12);
        p.setPen(c);
        p.setBrush(c);
        p.drawPolygon(tri);
    }
    p.end();
    return vcl::TBitmap(strip);
}

// Shared by GetItem, SetButtonGlyph and SetExplorerButtonGlyph; the message carries the offending
// index.
[[noreturn]] void ListIndexError(int index) {
    throw vcl::EVclError("List index out of bounds (" + std::to_string(index) + ")");
}

// Round to the nearest integer, halves to even.
int RoundEven(double v) {
    // std::nearbyint follows the current floating-point rounding mode; in the default mode 2.5
    // gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

// Names published for the Style enum property.
const std::vector<std::string>& kStyleNames() {
    static const std::vector<std::string> v = {"lbsNavigator", "lbsButtonsPane", "lbsOutlookPane"};
    return v;
}
// Names published for the AutoWidthStyle enum property.
const std::vector<std::string>& kWidthNames() {
    static const std::vector<std::string> v = {"awsProportional", "awsEqual", "awsCaptionWidth"};
    return v;
}

// Qt widget of the bar. It paints only while the control layer still maps this widget to Owner, so
// a widget no longer bound to the bar draws nothing.
class TBarPeer : public QWidget {
public:
    TBarPeer(QWidget* parent, Te3CustomNavigationBar* owner) : QWidget(parent), Owner(owner) {}
    void paintEvent(QPaintEvent*) override {
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        Owner->PaintTo(p);
    }
    Te3CustomNavigationBar* Owner;
};

// The focus frame of the bar: a dotted rectangle inside the current main button, above the
// buttons (which paint over the bar), letting the mouse through.
class TFocusFramePeer : public QWidget {
public:
    // The mouse passes through to the button beneath, no background is filled so only the dotted
    // line shows, and the frame never takes focus away from the bar.
    explicit TFocusFramePeer(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("e3FocusFrame"));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPen pen(palette().color(QPalette::WindowText));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        // Shrinking by one pixel keeps the right and bottom lines inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Draws the label's caption: first the shadow, offset by ShadowSize in both directions, then the
// text in the font colour on top.
class TLabelPeer : public QWidget {
public:
    TLabelPeer(QWidget* parent, TRxLabel2* owner) : QWidget(parent), Owner(owner) {}
    void paintEvent(QPaintEvent*) override {
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        p.setFont(Owner->Font()->ToQFont());
        QString text = QString::fromStdString(Owner->Caption());
        if (Owner->ShadowSize() > 0) {
            p.setPen(vcl::ColorToQColor(Owner->ShadowColor()));
            p.drawText(rect().translated(Owner->ShadowSize(), Owner->ShadowSize()),
                       Qt::AlignLeft | Qt::AlignTop, text);
        }
        p.setPen(vcl::ColorToQColor(Owner->Font()->Color()));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text);
    }
    TRxLabel2* Owner;
};

// The inner panel: its context menu is the bar's.
class TInnerPanel : public Te3Panel {
public:
    // Forwards the context menu to the bar only once the bar has a view menu (set by
    // AddExplorerButton); until then the panel handles the event itself.
    TInnerPanel(TComponent* owner, Te3CustomNavigationBar* bar) : Te3Panel(owner), Bar(bar) {}
    bool PeerEvent(QEvent* e) override {
        if (e->type() == QEvent::ContextMenu && Bar->HasViewMenu()) return Bar->PeerEvent(e);
        return Te3Panel::PeerEvent(e);
    }
    Te3CustomNavigationBar* Bar;
};

}  // namespace

// Replaces the lookup used for scroll-button images and for every image name passed to the
// commands.
void SetNavigationImageLookup(TNavigationImageLookup lookup) {
    ImageLookup() = std::move(lookup);
}

// ---- TRxLabel2 ------------------------------------------------------------------------------

TClassInfo& TRxLabel2::StaticClass() {
    static TClassInfo info("TRxLabel2", &vcl::TControl::StaticClass());
    return info;
}

// The default 40 x 13 size holds only until SetCaption sizes the label to its text.
TRxLabel2::TRxLabel2(TComponent* owner) : vcl::TControl(owner) {
    FWidth = 40;
    FHeight = 13;
}

QWidget* TRxLabel2::CreatePeer(QWidget* parentWidget) {
    return new TLabelPeer(parentWidget, this);
}

// Left and top stay the same; width is the text advance plus 2 and height is the font height.
// Example: a caption 60 pixels wide gives a 62-pixel label.
void TRxLabel2::SetCaption(const std::string& c) {
    FCaption = c;
    QFontMetrics fm(Font()->ToQFont());
    SetBounds(Left(), Top(), fm.horizontalAdvance(QString::fromStdString(c)) + 2, fm.height());
    Repaint();
}

// Clears FButton when the linked button is destroyed, so Press and the Enter/Leave forwarding
// never reach a freed button; AddExplorerButton registers this with b->FreeNotification(l).
void TRxLabel2::Notification(TComponent* c, vcl::TOperation op) {
    TControl::Notification(c, op);
    if (op == vcl::TOperation::opRemove && c == FButton) FButton = nullptr;
}

// Plays a full click on the linked button (down, Click, up), so clicking the label acts like
// clicking the button.
void TRxLabel2::Press() {
    if (!FButton) return;
    Te3ColorSpeedButton* b = FButton;
    b->MouseDown(vcl::mbLeft, 0, 0, 0);
    b->Click();
    // The button holds the mouse after the press, so the release reaches it.
    b->MouseUp(vcl::mbLeft, 0, 0, 0);
}

// A left press runs Press inside vcl::Guarded and is consumed; the matching left release is
// consumed too. Enter and Leave update the button's hover state and return false, skipping the
// default handling.
bool TRxLabel2::PeerEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                vcl::Guarded([this] { Press(); });
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) return true;
            break;
        case QEvent::Enter:
            if (FButton) FButton->MouseEntered();
            return false;
        case QEvent::Leave:
            if (FButton) FButton->MouseLeft();
            return false;
        default:
            break;
    }
    return vcl::DefaultPeerEvent(this, e);
}

// ---- TOutLookItem ---------------------------------------------------------------------------

TClassInfo& TOutLookItem::StaticClass() {
    // Publishes MainButton as a read-only object property; the setter is null.
    static TClassInfo info = [] {
        TClassInfo c("TOutLookItem", &vcl::TPersistent::StaticClass());
        vcl::TPropBuilder<TOutLookItem>(c).Object(
            "MainButton",
            [](TOutLookItem& x) { return static_cast<vcl::TPersistent*>(x.MainButton()); },
            nullptr);
        return c;
    }();
    return info;
}

// ---- the bar --------------------------------------------------------------------------------

TClassInfo& Te3CustomNavigationBar::StaticClass() {
    static TClassInfo info("Te3CustomNavigationBar", &vcl::TCustomControl::StaticClass());
    return info;
}

TClassInfo& Te3NavigationBar::StaticClass() {
    static TClassInfo info = [] {
        // Registers the class with a factory and the bar's main properties;
        // Te3CustomNavigationBar::PublishedClass also answers with this class.
        TClassInfo c("Te3NavigationBar", &Te3CustomNavigationBar::StaticClass(),
                     [](TComponent* o) { return new Te3NavigationBar(o); });
        using N = Te3NavigationBar;
        vcl::TPropBuilder<N>(c)
            .Int("HeightButtons", &N::HeightButtons, &N::SetHeightButtons)
            .Color("SelectedColor", &N::SelectedColor, &N::SetSelectedColor)
            .Str("Caption", &N::Caption, &N::SetCaption)
            .Bool("SmallIcons", &N::SmallIcons, &N::SetSmallIcons);
        PublishStandard(c, "FullRepaint Locked");
        return c;
    }();
    return info;
}

TClassInfo& Te3_NavigationBar::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_NavigationBar", &Te3NavigationBar::StaticClass(),
                     [](TComponent* o) { return new Te3_NavigationBar(o); });
        using N = Te3_NavigationBar;
        // Besides ordinary properties, the underscore-named ones act as commands. Their getters
        // return an empty value, and writing them runs an action; for example, writing 2 to
        // "_ButtonClickN" calls ClickButton(2).
        vcl::TPropBuilder<N> b(c);
        b.Enum("Style", kStyleNames(), &N::Style, &N::SetStyle)
            .Enum("BevelInner", BevelNames(), &N::BevelInner, &N::SetBevelInner)
            .Enum("BevelOuter", BevelNames(), &N::BevelOuter, &N::SetBevelOuter)
            .Int("BevelWidth", &N::BevelWidth, &N::SetBevelWidth)
            .Int("BorderWidth", &N::BorderWidth, &N::SetBorderWidth)
            .Enum("BorderStyle", BorderStyleNames(), &N::BorderStyle, &N::SetBorderStyle)
            .Bool("Ctl3D", &N::Ctl3D, &N::SetCtl3D)
            .Enum("AutoWidthStyle", kWidthNames(), &N::AutoWidthStyle, &N::SetAutoWidthStyle)
            .Str(
                "_AddButton", [](N&) { return std::string(); }, &N::CommandAddButton)
            .Str(
                "_InsertButton", [](N&) { return std::string(); }, &N::CommandInsertButton)
            .Str(
                "_DeleteButton", [](N&) { return std::string(); }, &N::CommandDeleteButton)
            .Bool(
                "_ClearButtons", [](N&) { return false; }, [](N& x, bool) { x.ClearButtons(); })
            .Str(
                "_ClickLookBar", [](N&) { return std::string(); }, &N::CommandClickLookBar)
            .Int(
                "_ButtonClickN", [](N&) { return 0; }, &N::ClickButton)
            .Str(
                "_SetButtonGlyph", [](N&) { return std::string(); }, &N::CommandSetButtonGlyph)
            .Str(
                "_AddHExplorerButton", [](N&) { return std::string(); },
                &N::CommandAddExplorerButton)
            .Str(
                "_SetExplorerButtonGlyph", [](N&) { return std::string(); },
                &N::CommandSetExplorerButtonGlyph)
            .Str(
                "_ReDrawSize", [](N&) { return std::string(); },
                [](N& x, const std::string&) { x.NavigatorWidthLayout(); })
            .Bool(
                "_SetFocus", [](N&) { return false; }, [](N& x, bool) { x.SetFocus(); });
        PublishEvents(b, {"OnClickLookBar", "OnCanResize", "OnClick",       "OnConstrainedResize",
                          "OnContextPopup", "OnDockDrop",  "OnDockOver",    "OnDblClick",
                          "OnDragDrop",     "OnDragOver",  "OnEndDock",     "OnEndDrag",
                          "OnEnter",        "OnExit",      "OnGetSiteInfo", "OnMouseDown",
                          "OnMouseMove",    "OnMouseUp",   "OnResize",      "OnStartDock",
                          "OnStartDrag",    "OnUnDock"});
        PublishStandard(c,
                        "Alignment BevelInner BevelOuter BevelWidth BiDiMode BorderWidth "
                        "BorderStyle Constraints "
                        "Ctl3D UseDockManager DockSite DragCursor DragKind DragMode ImeMode Parent "
                        "ParentBiDiMode "
                        "ParentShowHint");
        return c;
    }();
    return info;
}

// Builds the inner panel and two hidden scroll buttons inside it. Each is registered with
// FreeNotification, so Notification nulls the matching pointer when it is destroyed.
Te3CustomNavigationBar::Te3CustomNavigationBar(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 185;
    FHeight = 41;
    SetTabStop(true);
    Font()->SetName("FM Sans Serif");
    Font()->SetSize(9);
    SetParentFont(true);
    // The panel is owned by the bar and also told about it, so it can forward context menus.
    FInner = new TInnerPanel(this, this);
    FInner->SetBevelOuter(0);
    FInner->SetBevelInner(0);
    FInner->SetParentColor(true);
    FInner->SetBounds(0, 0, FWidth, FHeight);
    FInner->SetParent(this);
    FInner->FreeNotification(this);
    // Both buttons start at x = inner width - 23 (162 for the default width of 185) and y = 5;
    // PlaceScrollButtons later moves the down button lower and sets visibility.
    auto makeScroll = [this](const char* name, const char* image, bool up) {
        auto* b = new Te3ColorSpeedButton(this);
        b->SetName(name);
        b->SetBounds(FInner->Width() - 18 - 5, 5, 18, 18);
        b->SetVisible(false);
        // Uses the named image when the lookup finds one, otherwise the drawn three-frame arrow
        // strip.
        if (vcl::TBitmap* bmp = LookupImage(image)) {
            b->SetGlyph(bmp);
        } else {
            vcl::TBitmap strip = ArrowStrip(up);
            b->SetGlyph(&strip);
        }
        b->SetNumGlyphs(3);
        b->SetParent(FInner);
        b->SetEvent("OnClick", "TNotifyEvent",
                    vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this, up](vcl::TObject*) {
                                        up ? ScrollUp() : ScrollDown();
                                    })));
        b->FreeNotification(this);
        return b;
    };
    FUpButton = makeScroll("BtnUp", "up_", true);
    FDownButton = makeScroll("BtnDown", "down_", false);
    // Records the starting size so Resize acts only on real changes.
    FLastHeight = FHeight;
    FLastWidth = FWidth;
}

Te3CustomNavigationBar::~Te3CustomNavigationBar() {
    BeginDestroy();
    FGroups.clear();
}

const TClassInfo& Te3CustomNavigationBar::PublishedClass() const {
    return Te3NavigationBar::StaticClass();
}

// StrongFocus lets the bar take focus by tab and by click; HasKeyboardFocus and the arrow keys
// depend on this.
QWidget* Te3CustomNavigationBar::CreatePeer(QWidget* parentWidget) {
    auto* w = new TBarPeer(parentWidget, this);
    w->setFocusPolicy(Qt::StrongFocus);
    return w;
}

// Each removal nulls the matching pointer, so later layout and painting skip the destroyed part
// instead of touching it.
void Te3CustomNavigationBar::Notification(TComponent* c, vcl::TOperation op) {
    TCustomControl::Notification(c, op);
    if (op != vcl::TOperation::opRemove) return;
    if (c == FInner) FInner = nullptr;
    if (c == FUpButton) FUpButton = nullptr;
    if (c == FDownButton) FDownButton = nullptr;
    if (c == FBoldButton) FBoldButton = nullptr;
}

// An out-of-range index throws through ListIndexError, so callers never receive null for a bad
// index.
TOutLookItem* Te3CustomNavigationBar::GetItem(int index) const {
    if (index < 0 || index >= GroupCount()) ListIndexError(index);
    return FGroups[static_cast<size_t>(index)].get();
}

// In lbsButtonsPane each group takes its gap plus FMainHeight, and the extra 1 is the top margin
// Arrange starts from. Example: 3 groups, gap 4, height 25 gives 3 * 29 + 1 = 88. Other styles
// take count * FMainHeight.
int Te3CustomNavigationBar::TotalMainHeight() const {
    if (FStyle == lbsButtonsPane) {
        int sum = 0;
        for (const auto& g : FGroups) sum += g->SeparatorWidth + FMainHeight;
        return sum + 1;
    }
    return GroupCount() * FMainHeight;
}

// Measures on a copy of the bar's font with the given style, so the bar's own font stays
// unchanged.
int Te3CustomNavigationBar::TextWidth(const std::string& s, int64_t style) const {
    vcl::TFont f;
    f.Assign(*Font());
    f.SetStyle(style);
    return QFontMetrics(f.ToQFont()).horizontalAdvance(QString::fromStdString(s));
}

// A negative index does nothing; an index past the end appends. Builds the group record and its
// main button, styled according to FStyle.
void Te3CustomNavigationBar::InsertButton(int index, const std::string& caption, int width) {
    if (index < 0) return;
    auto g = std::make_unique<TOutLookItem>();
    bool first = FGroups.empty();
    auto* b = new Te3ColorSpeedButton(this);
    b->SetCaption(caption);
    b->SetColor(Color());
    b->SetGrayedInactive(true);
    b->SetPressedColor(FSelectedColor);
    // Navigator buttons are two pixels taller than the bar and sit at top -1, which pushes their
    // edges past the bar's border; the other styles use FHeightButtons.
    b->SetHeight(FStyle == lbsNavigator ? Height() + 2 : FHeightButtons);
    b->SetSpacing(4);
    b->SetMargin(-1);
    b->SetLayout(blGlyphLeft);
    b->Font()->SetColor(Enabled() ? FEnabledFontColor : FDisabledFontColor);
    if (FStyle == lbsNavigator) {
        b->SetFlat(true);
        b->SetTransparent(true);
        b->SetTop(-1);
        // In the navigator style `width` is the width of the separator panel after the button; in
        // lbsButtonsPane it is the vertical gap below the button, used by TotalMainHeight and
        // Arrange.
        g->SeparatorWidth = width;
        auto* sep = new Te3Panel(this);
        sep->SetBounds(sep->Left(), -1, width, Height() + 2);
        sep->SetBevelInner(0);
        sep->SetBevelOuter(0);
        sep->SetBevelWidth(1);
        sep->SetBorderStyle(1);
        sep->SetCtl3D(false);
        sep->SetParent(this);
        g->Separator = sep;
        // Main buttons in these two styles share GroupIndex 1; the remaining style leaves it at 0,
        // so no button starts down there.
        b->SetGroupIndex(1);
        b->SetGrayedInactive(false);
        b->SetMarkDropDown(false);
    } else if (FStyle == lbsButtonsPane) {
        g->SeparatorWidth = width;
        b->SetBounds(1, b->Top(), Width() - 2, b->Height());
        b->SetGroupIndex(1);
        b->SetGrayedInactive(false);
        b->SetMarkDropDown(false);
    } else {
        b->SetBounds(0, b->Top(), Width(), b->Height());
    }
    b->SetParent(this);
    // Only the first group's button starts down, and only in styles that gave it a group index.
    if (first && b->GroupIndex() != 0) b->SetDown(true);
    b->SetEvent("OnClick", "TNotifyEvent",
                vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this, b](vcl::TObject*) {
                                    MainButtonClick(b);
                                })));
    g->FMainButton = b;
    // Bold follows the down button: the previously bold one loses fsBold first.
    if (b->Down()) {
        if (FBoldButton) FBoldButton->Font()->SetStyle(FBoldButton->Font()->Style() & ~vcl::fsBold);
        b->Font()->SetStyle(b->Font()->Style() | vcl::fsBold);
        FBoldButton = b;
    }
    b->FreeNotification(this);
    if (index > GroupCount()) index = GroupCount();
    FGroups.insert(FGroups.begin() + index, std::move(g));
    // Shrinks the inner panel to the height left below the main buttons. TotalMainHeight still
    // reads the FMainHeight set before this button.
    if (FInner)
        FInner->SetBounds(FInner->Left(), FInner->Top(), Width(), Height() - TotalMainHeight());
    FMainHeight = b->Height();
    // Lowers the button's widget below its siblings, lays out all widths, and collapses the inner
    // panel to 0 x 0, since this style has no content area.
    if (FStyle == lbsNavigator) {
        if (QWidget* w = b->PeerIfAny()) w->lower();
        NavigatorWidthLayout();
        if (FInner) FInner->SetBounds(FInner->Left(), FInner->Top(), 0, 0);
    }
    Arrange();
}

// place puts each button one pixel left of x and two pixels wider than w, so its border overlaps
// its neighbours. The separator starts at x + w, and the next button starts after the separator.
// Proportional style measures "W" + caption + "W" plus glyph and spacing, then Stretch rescales to
// the bar's width. Equal style gives Width / count each, e.g. 185 / 3 = 61.
void Te3CustomNavigationBar::NavigatorWidthLayout() {
    if (FStyle != lbsNavigator || FGroups.empty()) return;
    int x = 0;
    auto place = [&](TOutLookItem& g, int w) {
        Te3ColorSpeedButton* b = g.MainButton();
        b->SetBounds(x - 1, b->Top(), w + 2, b->Height());
        if (g.Separator) g.Separator->SetLeft(x + w);
        x += w + g.SeparatorWidth;
    };
    switch (FAutoWidthStyle) {
        case awsProportional:
            for (auto& g : FGroups) {
                Te3ColorSpeedButton* b = g->MainButton();
                int w = TextWidth("W" + b->Caption() + "W", 0) + b->Glyph()->Width() + b->Spacing();
                place(*g, w);
            }
            Stretch();
            break;
        case awsEqual: {
            int w = Width() / GroupCount();
            for (auto& g : FGroups) place(*g, w);
            Stretch();
            break;
        }
        default:
            // Caption-width style measures the caption in the button's own style (bold included)
            // plus spacing and 22, and does not stretch, so the buttons need not fill the bar.
            for (auto& g : FGroups) {
                Te3ColorSpeedButton* b = g->MainButton();
                int w = TextWidth(b->Caption(), b->Font()->Style()) + b->Spacing() + 22;
                place(*g, w);
            }
            break;
    }
}

// Gives each group except the last a per-mille share of the buttons' natural total, and stores it
// in WidthShare for Resize; the last button takes what is left. Example: natural parts 60 and 40
// (gap 4), bar 200: share 601, width round(120.2) - 4 + 2 = 118, placed at -1. The separator goes
// at 116, the next x is 120, and the last width is 200 - 120 + 3 = 83.
void Te3CustomNavigationBar::Stretch() {
    if (FStyle != lbsNavigator || FGroups.empty()) return;
    long total = 0;
    for (auto& g : FGroups) total += g->MainButton()->Width() - 2 + g->SeparatorWidth;
    int x = 0;
    for (size_t i = 0; i < FGroups.size(); ++i) {
        TOutLookItem& g = *FGroups[i];
        Te3ColorSpeedButton* b = g.MainButton();
        int w;
        if (i + 1 == FGroups.size()) {
            w = Width() - x + 3;
        } else {
            long part = b->Width() - 2 + g.SeparatorWidth;
            // The +1 keeps every share positive; with a zero total every share is 1.
            g.WidthShare = total > 0 ? static_cast<int>(part * 1000 / total) + 1 : 1;
            w = RoundEven(static_cast<double>(g.WidthShare) * Width() / 1000.0) - g.SeparatorWidth +
                2;
        }
        b->SetBounds(x - 1, b->Top(), w, b->Height());
        int sepLeft = b->Left() + b->Width() - 1;
        int sepWidth = g.SeparatorWidth;
        if (g.Separator) {
            g.Separator->SetLeft(sepLeft);
            sepWidth = g.Separator->Width();
        }
        x = sepLeft + sepWidth;
        // Lowering each button keeps the separators, which overlap its last pixel, painted on top.
        if (QWidget* wgt = b->PeerIfAny()) wgt->lower();
    }
}

// In the navigator style, reapplies the stored WidthShare values without measuring again, and sets
// heights to Height() + 1. It skips the work when the size is unchanged or in caption-width style;
// these early returns leave the stored size as it was.
void Te3CustomNavigationBar::Resize() {
    if (FStyle == lbsNavigator && !FGroups.empty()) {
        if (Width() == FLastWidth && Height() == FLastHeight) return;
        if (FAutoWidthStyle == awsCaptionWidth) return;
        int x = 0;
        for (size_t i = 0; i < FGroups.size(); ++i) {
            TOutLookItem& g = *FGroups[i];
            Te3ColorSpeedButton* b = g.MainButton();
            int w = i + 1 == FGroups.size()
                        ? Width() - x + 3
                        : RoundEven(static_cast<double>(g.WidthShare) * Width() / 1000.0) -
                              g.SeparatorWidth + 2;
            b->SetBounds(x - 1, b->Top(), w, Height() + 1);
            int sepLeft = b->Left() + b->Width() - 1;
            int sepWidth = g.SeparatorWidth;
            if (g.Separator) {
                g.Separator->SetBounds(sepLeft, g.Separator->Top(), g.Separator->Width(),
                                       Height() + 2);
                sepWidth = g.Separator->Width();
            }
            x = sepLeft + sepWidth;
        }
    } else {
        // Other styles: the inner panel takes the remaining height, and on a width change every
        // main button, explorer button and label is resized or recentred.
        if (Height() != FLastHeight && FInner) {
            FInner->SetHeight(Height() - TotalMainHeight());
            if (!FGroups.empty()) Arrange();
        }
        if (Width() != FLastWidth) {
            if (FInner) FInner->SetWidth(Width());
            for (auto& g : FGroups)
                g->MainButton()->SetWidth(FStyle == lbsButtonsPane ? Width() - 2 : Width());
            if (!FSmallIcons && FInner) {
                for (auto& g : FGroups) {
                    // In large-icon mode the 40-pixel explorer buttons and their labels are
                    // centred in the inner panel.
                    for (auto* e : g->ExplorerButtons) e->SetLeft((FInner->Width() - 40) / 2);
                    for (auto* l : g->Labels) l->SetLeft((FInner->Width() - l->Width()) / 2);
                }
            }
            if (!FGroups.empty()) Arrange();
        }
    }
    FLastHeight = Height();
    FLastWidth = Width();
}

void Te3CustomNavigationBar::BoundsChanged() {
    TCustomControl::BoundsChanged();
    Resize();
}

// lbsButtonsPane stacks the buttons from y = 1 with their gaps. The remaining style keeps groups
// up to FCurrent at the top and the rest at the bottom. Example: 4 groups of 25 in a 300-pixel bar
// with FCurrent 1 gives tops 0, 25, 250, 275, and the inner panel top is 50.
void Te3CustomNavigationBar::Arrange() {
    if (FGroups.empty() || FStyle == lbsNavigator || !FInner) return;
    Te3ColorSpeedButton* ref = nullptr;
    int n = GroupCount();
    if (FStyle == lbsButtonsPane) {
        int top = 1;
        for (auto& g : FGroups) {
            g->MainButton()->SetTop(top);
            top += g->SeparatorWidth + FMainHeight;
        }
        ref = FGroups.back()->MainButton();
    } else {
        for (int i = 0; i < n; ++i) {
            Te3ColorSpeedButton* b = FGroups[static_cast<size_t>(i)]->MainButton();
            b->SetTop(i <= FCurrent ? i * FMainHeight : Height() - (n - i) * FMainHeight);
        }
        // std::min keeps the reference index inside the list even if FCurrent has run past it.
        ref = GetItem(std::min(FCurrent, n - 1))->MainButton();
    }
    FInner->SetTop(ref->Top() + FMainHeight);
    PlaceScrollButtons();
}

// The up button sits at the top right, and the down button sits FMainHeight + 5 above the inner
// panel's bottom. Example: inner height 200, row 54, 5 buttons, ScrollPos 1 gives (5 - 1) * 54 =
// 216 > 200, so the down button shows.
void Te3CustomNavigationBar::PlaceScrollButtons() {
    if (!FInner) return;
    if (FUpButton)
        FUpButton->SetBounds(Width() - FUpButton->Width() - 5, 5, FUpButton->Width(),
                             FUpButton->Height());
    if (FDownButton)
        FDownButton->SetBounds(Width() - FDownButton->Width() - 5,
                               FInner->Height() - FMainHeight - 5, FDownButton->Width(),
                               FDownButton->Height());
    if (FCurrent < 0 || FCurrent >= GroupCount()) return;
    TOutLookItem* g = GetItem(FCurrent);
    if (FUpButton) FUpButton->SetVisible(g->ScrollPos > 0);
    if (FDownButton)
        FDownButton->SetVisible(FInner->Height() <
                                (static_cast<int>(g->ExplorerButtons.size()) - g->ScrollPos) *
                                    FRowHeight);
}

// Moves every child of the inner panel, including the scroll buttons, so each caller repositions
// those afterwards through PlaceScrollButtons or Arrange. Iterating over a copy of the list guards
// against it changing during SetTop. FScrollOffset accumulates the total shift.
void Te3CustomNavigationBar::ScrollInner(int dy) {
    if (!FInner || dy == 0) return;
    for (TControl* c : std::vector<TControl*>(FInner->ControlList())) c->SetTop(c->Top() + dy);
    FScrollOffset += dy;
}

// Moves the content down by FLabelHeight + 41 pixels and records one row less of scrolling for the
// current group.
void Te3CustomNavigationBar::ScrollUp() {
    if (FCurrent < 0 || FCurrent >= GroupCount()) return;
    ScrollInner(FLabelHeight + 41);
    GetItem(FCurrent)->ScrollPos -= 1;
    PlaceScrollButtons();
}

void Te3CustomNavigationBar::ScrollDown() {
    if (FCurrent < 0 || FCurrent >= GroupCount()) return;
    ScrollInner(-(FLabelHeight + 41));
    GetItem(FCurrent)->ScrollPos += 1;
    PlaceScrollButtons();
}

void Te3CustomNavigationBar::Raise(int n, int e) {
    if (n >= 0 && n < GroupCount()) {
        if (FBoldButton) FBoldButton->Font()->SetStyle(FBoldButton->Font()->Style() & ~vcl::fsBold);
        Te3ColorSpeedButton* b = GetItem(n)->MainButton();
        b->Font()->SetStyle(b->Font()->Style() | vcl::fsBold);
        FBoldButton = b;
        if (FAutoWidthStyle == awsCaptionWidth) NavigatorWidthLayout();
    }
    if (auto h = EventHandler<TClickLookBarEvent>("ONCLICKLOOKBAR")) {
        TClickLookBarEvent fn = *h;
        fn(this, n, e);
    }
}

// The last matching index wins, and a button not found in FGroups is ignored. The dy first cancels
// all earlier scrolling (-FScrollOffset), then lifts the group's 2000-pixel band and its scrolled
// rows out of view. Example: GroupTop 4000, ScrollPos 1, row 54 and earlier offset -2000 give dy =
// -2054. The group's first button lands at -53 and its second at 1.
void Te3CustomNavigationBar::MainButtonClick(Te3ColorSpeedButton* b) {
    int index = -1;
    for (int i = 0; i < GroupCount(); ++i)
        if (FGroups[static_cast<size_t>(i)]->MainButton() == b) index = i;
    if (index < 0) return;
    FCurrent = index;
    TOutLookItem* g = GetItem(index);
    ScrollInner(-FScrollOffset - g->ScrollPos * FRowHeight - g->GroupTop);
    Arrange();
    // The bar takes the focus, as a tab bar does, so that the arrow keys go on from here.
    try {
        if (CanFocus()) SetFocus();
    } catch (...) {
    }
    // A screen reader hears the new page's tab, as a tab bar tells it: before the page is
    // raised, whose controls then tell their own changes (a reader that takes them first says
    // the tab late, and not at all once the user has gone on to the next page).
    vcl::NotifyAccessible(this, QAccessible::Selection);
    Raise(index, -1);
    UpdateFocusFrame();
}

// GetItem throws before any state changes. Unlike MainButtonClick, this does not move the focus.
void Te3CustomNavigationBar::ClickButton(int n) {
    TOutLookItem* g = GetItem(n);  // the index error leaves the current group as it was
    FCurrent = n;
    if (FStyle == lbsButtonsPane || FStyle == lbsNavigator) g->MainButton()->SetDown(true);
    ScrollInner(-FScrollOffset - g->ScrollPos * FRowHeight - g->GroupTop);
    Arrange();
    vcl::NotifyAccessible(this, QAccessible::Selection);
    Raise(n, -1);
    UpdateFocusFrame();
}

// Refuses an out-of-range index, the current group, a disabled bar or a disabled or missing
// button; the result tells whether the selection moved.
bool Te3CustomNavigationBar::SelectGroup(int n) {
    if (n < 0 || n >= GroupCount() || n == FCurrent || !Enabled()) return false;
    Te3ColorSpeedButton* b = GetItem(n)->MainButton();
    if (!b || !b->Enabled()) return false;
    ClickButton(n);
    return true;
}

// True when focus is on the bar's own widget or on any main button's widget.
bool Te3CustomNavigationBar::HasKeyboardFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    if (focus == PeerIfAny()) return true;
    for (const auto& g : FGroups)
        if (g->MainButton() && focus == g->MainButton()->PeerIfAny()) return true;
    return false;
}

// Only Shift, Alt and Ctrl count as modifiers. Plain arrows, Home and End move, and
// Ctrl+PageUp/PageDown step through groups. Example: Left on group 0 gives -1, clamped to 0 =
// FCurrent, so SelectGroup refuses, yet the key is still reported as handled.
bool Te3CustomNavigationBar::MoveByKey(uint16_t key, vcl::TShiftState shift) {
    const int mods = shift & (vcl::ssShift | vcl::ssAlt | vcl::ssCtrl);
    if (GroupCount() == 0) return false;
    int to = -1;
    if (mods == 0) {
        switch (key) {
            case vcl::VK_LEFT:
            case vcl::VK_UP:
                to = FCurrent - 1;
                break;
            case vcl::VK_RIGHT:
            case vcl::VK_DOWN:
                to = FCurrent + 1;
                break;
            case vcl::VK_HOME:
                to = 0;
                break;
            case vcl::VK_END:
                to = GroupCount() - 1;
                break;
            default:
                return false;
        }
    } else if (mods == vcl::ssCtrl && (key == vcl::VK_PRIOR || key == vcl::VK_NEXT)) {
        to = FCurrent + (key == vcl::VK_NEXT ? 1 : -1);
    } else {
        return false;
    }
    // At either end the key is taken and nothing moves, as in a tab bar.
    SelectGroup(std::clamp(to, 0, GroupCount() - 1));
    return true;
}

void Te3CustomNavigationBar::KeyDown(uint16_t& key, vcl::TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    // Setting key to 0 marks it as consumed, so it goes no further.
    if (key != 0 && MoveByKey(key, shift)) key = 0;
}

// Keys arrive here from a focused main button, since clicking one focuses it rather than the bar.
bool Te3CustomNavigationBar::DialogKey(uint16_t key, vcl::TShiftState shift) {
    // Keys that reach the bar from one of its main buttons (a click focuses a button).
    return HasKeyboardFocus() && MoveByKey(key, shift);
}

// Hides the frame when there is no current button, its widget is hidden, or the focus is
// elsewhere. Otherwise the frame is created once as a child of the bar's widget and set 3 pixels
// inside the current button, clipped to 2 pixels inside the bar.
void Te3CustomNavigationBar::UpdateFocusFrame() {
    QWidget* peer = PeerIfAny();
    if (!peer) return;
    Te3ColorSpeedButton* b =
        FCurrent >= 0 && FCurrent < GroupCount() ? GetItem(FCurrent)->MainButton() : nullptr;
    QWidget* bw = b ? b->PeerIfAny() : nullptr;
    const bool show = bw && bw->isVisible() && HasKeyboardFocus();
    if (!show) {
        if (FFocusFrame) FFocusFrame->hide();
        return;
    }
    if (!FFocusFrame) FFocusFrame = new TFocusFramePeer(peer);
    const QRect r(bw->mapTo(peer, QPoint(0, 0)), bw->size());
    // Example: a button at (-1, -1) sized 80 x 43 in a 185 x 41 bar gives (2, 2, 74 x 37), clipped
    // against (2, 2, 181 x 37), leaving 74 x 37.
    FFocusFrame->setGeometry(r.adjusted(3, 3, -3, -3) & peer->rect().adjusted(2, 2, -2, -2));
    // Raising keeps the frame above the buttons, which would otherwise paint over it.
    FFocusFrame->raise();
    FFocusFrame->show();
    FFocusFrame->update();
}

// Reports the current group and the released button's position in it, or -1 when that group does
// not list the button.
void Te3CustomNavigationBar::ExplorerRelease(Te3ColorSpeedButton* b) {
    if (FCurrent < 0 || FCurrent >= GroupCount()) return;
    const auto& list = GetItem(FCurrent)->ExplorerButtons;
    auto it = std::find(list.begin(), list.end(), b);
    Raise(FCurrent, it == list.end() ? -1 : static_cast<int>(it - list.begin()));
}

// Clears FBoldButton before deleting, so no pointer to the freed button remains, and nulls the
// record's pointers before each delete.
void Te3CustomNavigationBar::FreeGroup(TOutLookItem* g) {
    Te3ColorSpeedButton* b = g->MainButton();
    if (b == FBoldButton) FBoldButton = nullptr;
    g->FMainButton = nullptr;
    delete b;
    Te3Panel* sep = g->Separator;
    g->Separator = nullptr;
    delete sep;
}

// An out-of-range index does nothing. After deleting, it re-lays the row and, if any group is
// left, always selects group 0.
void Te3CustomNavigationBar::DeleteButton(int index) {
    if (index < 0 || index >= GroupCount()) return;
    FreeGroup(FGroups[static_cast<size_t>(index)].get());
    FGroups.erase(FGroups.begin() + index);
    NavigatorWidthLayout();
    Repaint();
    if (FCurrent >= GroupCount()) FCurrent = 0;
    if (!FGroups.empty()) ClickButton(0);
}

// Frees every main button and separator, empties the list and resets the selection to 0.
void Te3CustomNavigationBar::ClearButtons() {
    for (auto& g : FGroups) FreeGroup(g.get());
    FGroups.clear();
    FCurrent = 0;
    FBoldButton = nullptr;
    Repaint();
}

// GetItem throws for a bad group. Each group's buttons occupy their own band starting at group *
// 2000, one FRowHeight per row: a 40 x 40 button centred in the panel with its label beneath. The
// first button also turns on the view menu.
void Te3CustomNavigationBar::AddExplorerButton(int group, const std::string& caption,
                                               const vcl::TBitmap* large,
                                               const vcl::TBitmap* small) {
    TOutLookItem* g = GetItem(group);
    if (!FInner) return;
    FViewMenu = true;
    int count = static_cast<int>(g->ExplorerButtons.size());
    auto* b = new Te3ColorSpeedButton(FInner);
    b->SetGlyph(large);
    b->SetGrayedInactive(false);
    b->SetTransparent(true);
    b->SetFlat(true);
    b->SetBounds((FInner->Width() - 40) / 2, count * FRowHeight + group * 2000 + 1, 40, 40);
    b->SetParent(FInner);
    b->SetEvent("OnMouseUp", "TMouseEvent",
                vcl::MakeMethod(
                    "TMouseEvent",
                    vcl::TMouseEvent([this, b](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState,
                                               int, int) { ExplorerRelease(b); })));
    auto* l = new TRxLabel2(FInner);
    l->SetButton(b);
    // Lets the label learn of the button's destruction and drop its link.
    b->FreeNotification(l);
    l->SetCaption(caption);
    l->SetBounds((FInner->Width() - l->Width()) / 2,
                 group * 2000 + count * FRowHeight + 1 + b->Height(), l->Width(), l->Height());
    l->Font()->SetColor(vcl::clWhite);
    l->SetShadowSize(0);
    l->SetParentFont(true);
    l->SetParent(FInner);
    g->ExplorerButtons.push_back(b);
    g->Labels.push_back(l);
    // Both images are kept so SetSmallIcons can switch glyphs later; the first element of each
    // pair is the group index as text.
    g->SmallImages.emplace_back(std::to_string(group), small ? *small : vcl::TBitmap());
    g->LargeImages.emplace_back(std::to_string(group), large ? *large : vcl::TBitmap());
    // Row height follows the label: a font height of -11 gives a label height of 11 and rows of 52
    // pixels.
    FLabelHeight = -l->Font()->Height();
    FRowHeight = FLabelHeight + 41;
    // The first button of a group fixes the band top that selection scrolls to.
    if (count == 0) g->GroupTop = group * 2000;
    // Keeps the scroll buttons above the newly added button and label.
    if (FUpButton)
        if (QWidget* w = FUpButton->PeerIfAny()) w->raise();
    if (FDownButton)
        if (QWidget* w = FDownButton->PeerIfAny()) w->raise();
}

// A negative index throws, while an index past the end is silently ignored.
void Te3CustomNavigationBar::SetButtonGlyph(int index, const vcl::TBitmap* glyph) {
    if (index < 0) ListIndexError(index);
    if (index > GroupCount() - 1) return;
    GetItem(index)->MainButton()->SetGlyph(glyph);
}

void Te3CustomNavigationBar::SetExplorerButtonGlyph(int group, int button,
                                                    const vcl::TBitmap* glyph) {
    TOutLookItem* g = GetItem(group);
    // An out-of-range button index throws, just as a bad group index does in GetItem.
    if (button < 0 || button >= static_cast<int>(g->ExplorerButtons.size())) ListIndexError(button);
    g->ExplorerButtons[static_cast<size_t>(button)]->SetGlyph(glyph);
}

// Rows become label height + 18 (small) or + 41 (large). Each group is placed at (gi - FCurrent) *
// 2000, so the current group starts at 0. Small icons are 18 x 18 at the left with the label
// beside them; large icons are 40 x 40 centred with the label at 41. Example: label 11 in small
// mode gives row 29; button 2 sits at 59 with its label at 62.
void Te3CustomNavigationBar::SetSmallIcons(bool v) {
    FSmallIcons = v;
    FRowHeight = FLabelHeight + (v ? 18 : 41);
    for (int gi = 0; gi < GroupCount(); ++gi) {
        TOutLookItem& g = *FGroups[static_cast<size_t>(gi)];
        for (size_t j = 0; j < g.ExplorerButtons.size(); ++j) {
            int base = (gi - FCurrent) * 2000 + FRowHeight * static_cast<int>(j);
            Te3ColorSpeedButton* b = g.ExplorerButtons[j];
            TRxLabel2* l = j < g.Labels.size() ? g.Labels[j] : nullptr;
            if (v) {
                b->SetBounds(1, base + 1, 18, 18);
                if (j < g.SmallImages.size()) b->SetGlyph(&g.SmallImages[j].second);
                if (l)
                    l->SetBounds(21, base + 1 + (18 - FLabelHeight) / 2, l->Width(), l->Height());
            } else {
                int innerW = FInner ? FInner->Width() : Width();
                b->SetBounds((innerW - 40) / 2, base + 1, 40, 40);
                if (j < g.LargeImages.size()) b->SetGlyph(&g.LargeImages[j].second);
                if (l) l->SetBounds((innerW - l->Width()) / 2, base + 41, l->Width(), l->Height());
            }
        }
    }
    if (!FGroups.empty()) Arrange();
}

void Te3CustomNavigationBar::ShowViewMenu(int screenX, int screenY) {
    // The popup returns the chosen index; any other value, such as a dismissed menu, changes
    // nothing.
    int chosen = vcl::ModalDriver().PopupMenu({"Small Icon", "Large Icon"}, screenX, screenY);
    if (chosen == 0)
        SetSmallIcons(true);
    else if (chosen == 1)
        SetSmallIcons(false);
}

bool Te3CustomNavigationBar::PeerEvent(QEvent* e) {
    // Focus changes and resizes refresh the focus frame, and gaining focus is announced to
    // accessibility clients.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut ||
        e->type() == QEvent::Resize)
        UpdateFocusFrame();
    if (e->type() == QEvent::FocusIn) vcl::NotifyAccessible(this, QAccessible::Focus);
    // The view menu is shown only once explorer buttons exist; the event is consumed so the
    // default menu handling does not run.
    if (e->type() == QEvent::ContextMenu && FViewMenu) {
        QPoint g = static_cast<QContextMenuEvent*>(e)->globalPos();
        vcl::Guarded([&] { ShowViewMenu(g.x(), g.y()); });
        return true;
    }
    return vcl::DefaultPeerEvent(this, e);
}

void Te3CustomNavigationBar::SetStyle(int v) {
    // Ignored once groups exist, because their buttons were built for the old style.
    if (!FGroups.empty()) return;
    if (v == lbsNavigator) {
        FBevelInner = 0;
        FBevelOuter = 0;
    }
    FBevelWidth = 1;
    FBorderWidth = 1;
    FBorderStyle = v == lbsNavigator ? 1 : 0;
    FCtl3D = v != lbsNavigator;
    // Switching into lbsNavigator ends with a lowered inner bevel, while setting lbsNavigator
    // again leaves the inner bevel at 0 from the earlier assignment.
    if (v != FStyle && v == lbsNavigator) FBevelInner = 1;  // bvLowered
    FStyle = v;
    Repaint();
}

void Te3CustomNavigationBar::SetAutoWidthStyle(int v) {
    if (v == FAutoWidthStyle) return;
    FAutoWidthStyle = v;
    if (FStyle == lbsNavigator) NavigatorWidthLayout();
}

void Te3CustomNavigationBar::SetHeightButtons(int v) {
    // Non-positive heights are ignored; otherwise all main buttons and FMainHeight follow before
    // re-arranging.
    if (v <= 0) return;
    for (auto& g : FGroups) g->MainButton()->SetHeight(v);
    FHeightButtons = v;
    FMainHeight = v;
    Arrange();
}

void Te3CustomNavigationBar::SetSelectedColor(vcl::TColor c) {
    FSelectedColor = c;
    for (auto& g : FGroups) g->MainButton()->SetPressedColor(c);
    Repaint();
}

// Main button font colours change before the base enables or disables the bar.
void Te3CustomNavigationBar::SetEnabled(bool v) {
    for (auto& g : FGroups) {
        g->MainButton()->Font()->SetColor(v ? FEnabledFontColor : FDisabledFontColor);
        g->MainButton()->Repaint();
    }
    TCustomControl::SetEnabled(v);
}

void Te3CustomNavigationBar::PaintTo(QPainter& p) {
    // While FLabelColorsPending is set, the first paint gives every label a one-pixel shadow:
    // black text with a white shadow in lbsButtonsPane, white with black otherwise.
    if (FLabelColorsPending) {
        FLabelColorsPending = false;
        for (auto& g : FGroups)
            for (TRxLabel2* l : g->Labels) {
                l->SetShadowSize(1);
                l->Font()->SetColor(FStyle == lbsButtonsPane ? vcl::clBlack : vcl::clWhite);
                l->SetShadowColor(FStyle == lbsButtonsPane ? vcl::clWhite : vcl::clBlack);
            }
    }
    // The panel: background, its single border outside the client area, bevels and caption.
    QRect r(0, 0, Width(), Height());
    p.fillRect(r, vcl::ColorToQColor(Color()));
    // The single border is a black rectangle, and the rest is drawn one pixel inside it.
    if (FBorderStyle == 1) {
        p.setPen(QColor(0, 0, 0));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    const QRect client = r;
    // A lowered bevel swaps the colours so the dark edge is top-left; it draws at least one line,
    // and each line shrinks r by one pixel.
    auto bevel = [&](int kind) {
        if (kind != 1 && kind != 2) return;  // bvLowered, bvRaised
        QColor hi(255, 255, 255), lo(128, 128, 128);
        if (kind == 1) std::swap(hi, lo);
        for (int i = 0; i < std::max(1, FBevelWidth); ++i) {
            p.setPen(hi);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(lo);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
            r.adjust(1, 1, -1, -1);
        }
    };
    bevel(FBevelOuter);
    r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    bevel(FBevelInner);
    if (!FCaption.empty()) {
        // Alignment is read through the property system: 0 is left, 1 is right, anything else is
        // centred.
        const vcl::TPropValue a = vcl::GetPropValue(*this, "Alignment");
        const int64_t align = vcl::PropAsInt(a);
        p.setFont(Font()->ToQFont());
        p.setPen(Enabled() ? vcl::ColorToQColor(Font()->Color()) : QColor(128, 128, 128));
        p.drawText(r,
                   (align == 0   ? Qt::AlignLeft
                    : align == 1 ? Qt::AlignRight
                                 : Qt::AlignHCenter) |
                       Qt::AlignVCenter,
                   QString::fromStdString(FCaption));
    }
    if (FStyle != lbsNavigator) return;
    // Over the client area: the gradient down to three quarters of the height, then Color.
    int gradientBottom = std::min(static_cast<int>(Height() * 0.75), client.bottom() + 1);
    QColor top = vcl::ColorToQColor(FSelectedColor), bottom = vcl::ColorToQColor(Color());
    const int span = gradientBottom - client.top();
    // 255 bands from the selected colour down to the bar's colour.
    for (int i = 0; i < 255 && span > 0; ++i) {
        int y0 = client.top() + span * i / 255, y1 = client.top() + span * (i + 1) / 255;
        if (y1 <= y0) continue;
        QColor c(top.red() + (bottom.red() - top.red()) * i / 255,
                 top.green() + (bottom.green() - top.green()) * i / 255,
                 top.blue() + (bottom.blue() - top.blue()) * i / 255);
        p.fillRect(QRect(client.left(), y0, client.width(), y1 - y0), c);
    }
    // Rows below the gradient take the bar's Color.
    p.fillRect(QRect(client.left(), std::max(client.top(), gradientBottom), client.width(),
                     client.bottom() + 1 - std::max(client.top(), gradientBottom)),
               bottom);
    // The down button stays opaque to show its pressed colour; the others turn transparent over
    // the gradient.
    for (auto& g : FGroups) g->MainButton()->SetTransparent(!g->MainButton()->Down());
}

// ---- commands -------------------------------------------------------------------------------

void Te3_NavigationBar::CommandAddButton(const std::string& v) {
    // Field 0 is the caption and field 1 the width.
    int width = PseudoIntArg(v, 1);
    AddButton(PseudoArg(v, 0), width);
}

void Te3_NavigationBar::CommandInsertButton(const std::string& v) {
    // Fields: index, caption, width.
    int index = PseudoIntArg(v, 0);
    int width = PseudoIntArg(v, 2);
    InsertButton(index, PseudoArg(v, 1), width);
}

void Te3_NavigationBar::CommandDeleteButton(const std::string& v) {
    DeleteButton(PseudoIntArg(v, 0));
}

void Te3_NavigationBar::CommandClickLookBar(const std::string& v) {
    ClickButton(PseudoIntArg(v, 0));
}

void Te3_NavigationBar::CommandSetButtonGlyph(const std::string& v) {
    // Field 0 is the index and field 1 an image name; a name the lookup does not know gives a null
    // glyph.
    int index = PseudoIntArg(v, 0);
    SetButtonGlyph(index, LookupImage(PseudoArg(v, 1)));
}

void Te3_NavigationBar::CommandAddExplorerButton(const std::string& v) {
    // Fields: group, caption, large image name, small image name.
    int group = PseudoIntArg(v, 0);
    AddExplorerButton(group, PseudoArg(v, 1), LookupImage(PseudoArg(v, 2)),
                      LookupImage(PseudoArg(v, 3)));
}

void Te3_NavigationBar::CommandSetExplorerButtonGlyph(const std::string& v) {
    // The image name comes first here, before group and button; a blank name does nothing.
    std::string image = PseudoArg(v, 0);
    int group = PseudoIntArg(v, 1);
    int button = PseudoIntArg(v, 2);
    if (vcl::Trim(image).empty()) return;
    SetExplorerButtonGlyph(group, button, LookupImage(vcl::Trim(image)));
}

}  // namespace e3
