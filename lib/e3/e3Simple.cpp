/*
 * Implements five simple controls: an image, a bevel, a list box, a header control and a radio
 * group. Each has a class info chain of Custom, published and underscore classes, built once in
 * function-local statics that declare properties, events and standard properties. Each control
 * makes a Qt peer in CreatePeer. The peers paint or react only while vcl::ControlOfWidget still
 * maps them to their owner. The list box and radio group push their state into the peer in
 * UpdatePeer or RebuildButtons, with FSyncing set so the signals this causes are ignored.
 * SplitListText turns the text form of a list into items for both of those controls.
 */
#include "e3Simple.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>
#include "e3Containers.h"
#include "e3GroupBox.h"

#include "e3Events.h"
#include "e3Viewport_p.h"
#include "vclPeer.h"

namespace e3 {

// Splits text into items at CR, LF, CRLF or "||". Every break emits the current line, even an
// empty one, so "a\r\n\r\nb" gives "a", "", "b". A final break adds no empty item, so "a\r\n"
// gives just "a", and empty text gives no items. A lone '|' stays in the text: "|||" gives "" and
// then "|".
std::vector<std::string> SplitListText(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    // Records whether any character has been taken since the last break, so that text ending in a
    // break does not push a final empty item.
    bool pending = false;
    for (size_t k = 0; k < text.size(); ++k) {
        char ch = text[k];
        if (ch == '\r' || ch == '\n') {
            out.push_back(line);
            line.clear();
            pending = false;
            // CRLF counts as one break. "\n\r" counts as two breaks, because only a CR followed by
            // LF skips the next character.
            if (ch == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
        } else if (ch == '|' && k + 1 < text.size() && text[k + 1] == '|') {
            out.push_back(line);
            line.clear();
            pending = false;
            // Skips the second '|' of the pair.
            ++k;
        } else {
            line += ch;
            pending = true;
        }
    }
    if (pending) out.push_back(line);
    return out;
}

namespace {

// A generic peer that paints by calling Owner->PaintTo. It paints nothing once the widget no
// longer maps to Owner.
template <class C>
class TPaintPeer : public QWidget {
public:
    TPaintPeer(QWidget* parent, C* owner) : QWidget(parent), Owner(owner) {}
    void paintEvent(QPaintEvent*) override {
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        Owner->PaintTo(p);
    }
    C* Owner;
};

// Built on first use and shared by every registration of the Shape property.
const std::vector<std::string>& kShapeNames() {
    static const std::vector<std::string> v = {
        "bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"};
    return v;
}
const std::vector<std::string>& kBevelStyleNames() {
    static const std::vector<std::string> v = {"bsLowered", "bsRaised"};
    return v;
}

}  // namespace

// ---- image --------------------------------------------------------------------------------

QRect ImageDestRect(int w, int h, int cw, int ch, bool stretch, bool proportional, bool center) {
    // Scales the image to the client area when stretch is set. With proportional alone, it scales
    // only when the image is larger than the client area, so small images keep their size. For
    // example, a 50x200 image in a 100x100 client with proportional set gives r = 0.25, h = 100
    // and w = 25; with center set, the rect moves right by 37. When proportional is set but a
    // dimension is zero, the image fills the whole client area.
    if (stretch || (proportional && (w > cw || h > ch))) {
        if (proportional && w > 0 && h > 0) {
            double r = static_cast<double>(w) / h;
            // A wide image first takes the full width. A 200x100 image in a 100x100 client becomes
            // 100x50, and centring moves it down by 25. If the height would still overflow, the
            // image fits to the height instead. A square image takes the else branch.
            if (w > h) {
                w = cw;
                h = static_cast<int>(cw / r);
                if (h > ch) {
                    h = ch;
                    w = static_cast<int>(ch * r);
                }
            } else {
                h = ch;
                w = static_cast<int>(ch * r);
                if (w > cw) {
                    w = cw;
                    h = static_cast<int>(cw / r);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    QRect r(0, 0, w, h);
    // Centring uses integer halves. An unscaled image larger than the client area gets negative
    // offsets.
    if (center) r.translate((cw - w) / 2, (ch - h) / 2);
    return r;
}

// Carries only a name and a parent; the properties and the factory are on Te3Image.
TClassInfo& Te3CustomImage::StaticClass() {
    static TClassInfo info("Te3CustomImage", &vcl::TControl::StaticClass());
    return info;
}

TClassInfo& Te3Image::StaticClass() {
    // The lambda runs on the first call only. The Picture getter upcasts to TPersistent, and the
    // setter narrows the value back with vcl::As<vcl::TBitmap> before calling SetPicture.
    static TClassInfo info = [] {
        TClassInfo c("Te3Image", &Te3CustomImage::StaticClass(),
                     [](TComponent* o) { return new Te3Image(o); });
        using I = Te3Image;
        vcl::TPropBuilder<I>(c)
            .Bool("Center", &I::Center, &I::SetCenter)
            .Bool("IncrementalDisplay", &I::IncrementalDisplay, &I::SetIncrementalDisplay)
            .Object(
                "Picture", [](I& x) { return static_cast<vcl::TPersistent*>(x.Picture()); },
                [](I& x, vcl::TPersistent* v) { x.SetPicture(vcl::As<vcl::TBitmap>(v)); })
            .Bool("Proportional", &I::Proportional, &I::SetProportional)
            .Bool("Stretch", &I::Stretch, &I::SetStretch)
            .Bool("Transparent", &I::Transparent, &I::SetTransparent);
        return c;
    }();
    return info;
}

TClassInfo& Te3_Image::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Image", &Te3Image::StaticClass(),
                     [](TComponent* o) { return new Te3_Image(o); });
        using I = Te3_Image;
        // The underscore class adds AutoSize, its events and the standard properties on top of
        // Te3Image's.
        vcl::TPropBuilder<I> b(c);
        b.Bool("AutoSize", &I::AutoSize, &I::SetAutoSize);
        PublishEvents(b, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver",
                          "OnEndDock", "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                          "OnProgress", "OnStartDock", "OnStartDrag"});
        PublishStandard(c, "Constraints DragCursor DragKind DragMode Parent ParentShowHint");
        return c;
    }();
    return info;
}

// A new image starts at 105x105.
Te3CustomImage::Te3CustomImage(TComponent* owner) : vcl::TControl(owner) {
    FWidth = 105;
    FHeight = 105;
}

// Answers with Te3Image's class info instead of the Custom class's own.
const TClassInfo& Te3CustomImage::PublishedClass() const {
    return Te3Image::StaticClass();
}

namespace {
class TImagePeer : public QWidget {
public:
    TImagePeer(QWidget* parent, Te3CustomImage* owner) : QWidget(parent), Owner(owner) {}
    void paintEvent(QPaintEvent*) override {
        // Nothing is drawn for an empty picture. Otherwise the pixmap is drawn into DestRect, so
        // the rect decides its size and place.
        if (vcl::ControlOfWidget(this) != Owner || Owner->Picture()->Empty()) return;
        QPainter p(this);
        p.drawPixmap(Owner->DestRect(), Owner->Picture()->Pixmap);
    }
    Te3CustomImage* Owner;
};
}  // namespace

QWidget* Te3CustomImage::CreatePeer(QWidget* parentWidget) {
    return new TImagePeer(parentWidget, this);
}

// Works from the client size, not the outer bounds.
QRect Te3CustomImage::DestRect() const {
    return ImageDestRect(FPicture.Width(), FPicture.Height(), ClientWidth(), ClientHeight(),
                         FStretch, FProportional, FCenter);
}

void Te3CustomImage::SetPicture(const vcl::TBitmap* b) {
    FPicture.Assign(b);
    // PictureChanged applies AutoSize and repaints after every assignment.
    PictureChanged();
}

void Te3CustomImage::PictureChanged() {
    // AutoSize takes effect only for a picture with both sides greater than zero.
    if (FAutoSize && FPicture.Width() > 0 && FPicture.Height() > 0) {
        int w = Width(), h = Height();
        vcl::TAlign a = Align();
        // Only the sides that the alignment leaves free are resized. With alTop, a 64x32 picture
        // keeps the current width and sets the height to 32. Other alignments, such as client
        // alignment, change neither side.
        if (a == vcl::alNone || a == vcl::alLeft || a == vcl::alRight) w = FPicture.Width();
        if (a == vcl::alNone || a == vcl::alTop || a == vcl::alBottom) h = FPicture.Height();
        SetBounds(Left(), Top(), w, h);
    }
    // Repaints whether or not the size changed.
    Repaint();
}

// ---- bevel --------------------------------------------------------------------------------

TClassInfo& Te3CustomBevel::StaticClass() {
    // Carries only a name and a parent; the properties are on Te3Bevel.
    static TClassInfo info("Te3CustomBevel", &vcl::TControl::StaticClass());
    return info;
}

TClassInfo& Te3Bevel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3Bevel", &Te3CustomBevel::StaticClass(),
                     [](TComponent* o) { return new Te3Bevel(o); });
        using B = Te3Bevel;
        vcl::TPropBuilder<B>(c)
            .Bool("Ctl3D", &B::Ctl3D, &B::SetCtl3D)
            .Color("Frame2DColor", &B::Frame2DColor, &B::SetFrame2DColor)
            .Enum("Shape", kShapeNames(), &B::Shape, &B::SetShape)
            .Enum("Style", kBevelStyleNames(), &B::Style, &B::SetStyle);
        return c;
    }();
    return info;
}

TClassInfo& Te3_Bevel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Bevel", &Te3Bevel::StaticClass(),
                     [](TComponent* o) { return new Te3_Bevel(o); });
        // The underscore class publishes Name as a string property, plus a short standard set.
        vcl::TPropBuilder<Te3_Bevel>(c).Str("Name", &Te3_Bevel::Name, &Te3_Bevel::SetName);
        PublishStandard(c, "Constraints Parent ParentShowHint");
        return c;
    }();
    return info;
}

Te3CustomBevel::Te3CustomBevel(TComponent* owner) : vcl::TControl(owner) {
    // A new bevel starts at 50x50.
    FWidth = 50;
    FHeight = 50;
}

const TClassInfo& Te3CustomBevel::PublishedClass() const {
    return Te3Bevel::StaticClass();
}

QWidget* Te3CustomBevel::CreatePeer(QWidget* parentWidget) {
    auto* w = new TPaintPeer<Te3CustomBevel>(parentWidget, this);
    // The bevel never takes mouse events, so clicks reach whatever lies under it.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

void Te3CustomBevel::PaintTo(QPainter& p) const {
    const int W = Width(), H = Height();
    // Lines end one pixel before their end point.
    auto line = [&p](int x1, int y1, int x2, int y2) {
        if (x1 == x2 && y1 == y2) return;
        int dx = x2 > x1 ? -1 : x2 < x1 ? 1 : 0, dy = y2 > y1 ? -1 : y2 < y1 ? 1 : 0;
        p.drawLine(x1, y1, x2 + dx, y2 + dy);
    };
    // Without Ctl3D, a single pen of Frame2DColor is used. Box and frame draw the same rectangle,
    // and bsSpacer falls through to draw nothing.
    if (!FCtl3D) {
        p.setPen(QPen(vcl::ColorToQColor(FFrame2DColor), 1, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        switch (FShape) {
            case bsBox:
            case bsFrame:
                p.drawRect(0, 0, W - 1, H - 1);
                break;
            case bsTopLine:
                line(0, 0, W, 0);
                break;
            case bsBottomLine:
                line(0, H - 1, W - 1, H - 1);
                break;
            case bsLeftLine:
                line(0, 0, 0, H);
                break;
            case bsRightLine:
                line(W - 1, 0, W - 1, H - 1);
                break;
            default:
                break;
        }
        return;
    }
    // For a lowered bevel, grey takes the top and left edges and white the bottom and right.
    // Raised swaps the two colours.
    QColor hi(255, 255, 255), lo(128, 128, 128);
    if (FStyle == bsRaised) std::swap(hi, lo);
    switch (FShape) {
        case bsBox:
            p.setPen(lo);
            line(0, 0, W, 0);
            line(0, 0, 0, H);
            p.setPen(hi);
            line(0, H - 1, W, H - 1);
            line(W - 1, 0, W - 1, H);
            break;
        case bsFrame:
            p.setPen(lo);
            // The frame is two rectangles one pixel apart: grey at the origin, white offset by
            // one.
            p.drawRect(0, 0, W - 2, H - 2);
            p.setPen(hi);
            p.drawRect(1, 1, W - 2, H - 2);
            break;
        case bsTopLine:
            p.setPen(lo);
            line(0, 0, W, 0);
            p.setPen(hi);
            line(0, 1, W, 1);
            break;
        case bsBottomLine:
            p.setPen(lo);
            line(0, H - 2, W, H - 2);
            p.setPen(hi);
            line(0, H - 1, W, H - 1);
            break;
        case bsLeftLine:
            p.setPen(lo);
            line(0, 0, 0, H);
            p.setPen(hi);
            line(1, 0, 1, H);
            break;
        case bsRightLine:
            p.setPen(lo);
            line(W - 2, 0, W - 2, H);
            p.setPen(hi);
            line(W - 1, 0, W - 1, H);
            break;
        // bsSpacer and any other value draw nothing.
        default:
            break;
    }
}

// ---- list box -----------------------------------------------------------------------------

TClassInfo& Te3CustomListBox::StaticClass() {
    // Carries only a name and a parent; the published class is Te3ListBox.
    static TClassInfo info("Te3CustomListBox", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3ListBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3ListBox", &Te3CustomListBox::StaticClass(),
                     [](TComponent* o) { return new Te3ListBox(o); });
        using L = Te3ListBox;
        // Items is published as a single string, through ItemsText and SetItemsText.
        vcl::TPropBuilder<L>(c)
            .Int("ItemIndex", &L::ItemIndex, &L::SetItemIndex)
            .Str("Items", &L::ItemsText, &L::SetItemsText)
            .Bool("MultiSelect", &L::MultiSelect, &L::SetMultiSelect)
            .Bool("Sorted", &L::Sorted, &L::SetSorted)
            .Color("DisabledColor", &L::DisabledColor, &L::SetDisabledColor);
        PublishStandard(c, "AutoComplete BevelKind Columns ExtendedSelect ItemHeight");
        return c;
    }();
    return info;
}

TClassInfo& Te3_ListBox::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_ListBox", &Te3ListBox::StaticClass(),
                     [](TComponent* o) { return new Te3_ListBox(o); });
        using L = Te3_ListBox;
        vcl::TPropBuilder<L> b(c);
        // A pseudo-property: reading it always gives false, and writing any value calls SetFocus.
        b.Bool(
            "_SetFocus", [](L&) { return false; }, [](L& x, bool) { x.SetFocus(); });
        PublishEvents(
            b, {"OnClick",     "OnDblClick",  "OnDrawItem",     "OnMeasureItem", "OnEnter",
                "OnExit",      "OnKeyDown",   "OnKeyPress",     "OnKeyUp",       "OnMouseDown",
                "OnMouseMove", "OnMouseUp",   "OnContextPopup", "OnDragDrop",    "OnDragOver",
                "OnEndDock",   "OnEndDrag",   "OnStartDock",    "OnStartDrag",   "OnData",
                "OnDataFind",  "OnDataObject"});
        PublishStandard(
            c,
            "Style BevelEdges BevelInner BevelOuter BiDiMode BorderStyle Constraints Ctl3D "
            "DragCursor "
            "DragKind DragMode ImeMode ImeName IntegralHeight Parent ParentBiDiMode ParentCtl3D "
            "ParentShowHint ScrollWidth TabWidth",
            {{"Style",
              vcl::TPropKind::Enum,
              {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual",
               "lbVirtualOwnerDraw"},
              0},
             {"BevelInner", vcl::TPropKind::Enum, BevelNames(), 2},
             {"BevelOuter", vcl::TPropKind::Enum, BevelNames(), 1},
             {"BorderStyle", vcl::TPropKind::Enum, BorderStyleNames(), 1}});
        return c;
    }();
    return info;
}

// A new list box is 121x97, is a tab stop and uses the window colour.
Te3CustomListBox::Te3CustomListBox(TComponent* owner) : vcl::TWinControl(owner) {
    FWidth = 121;
    FHeight = 97;
    SetTabStop(true);
    TControl::SetColor(vcl::clWindow);
    // Captures that first colour. SetEnabled restores it when the box is enabled.
    FEnabledColor = Color();
}

const TClassInfo& Te3CustomListBox::PublishedClass() const {
    return Te3ListBox::StaticClass();
}

QWidget* Te3CustomListBox::CreatePeer(QWidget* parentWidget) {
    auto* l = new QListWidget(parentWidget);
    // Presses and double clicks on the rows raise the mouse events after the selection.
    new TViewportInput(l, this);
    // The item index follows the selection, not the current row: taking the focus makes a
    // row current (for its focus frame) without selecting it, and that is no click.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this, l] {
        // FSyncing hides the changes that UpdatePeer's own clear, addItem and setCurrentRow cause.
        if (FSyncing || vcl::ControlOfWidget(l) != this) return;
        const auto selected = l->selectedItems();
        // With several rows selected, the index is the row of the first item that selectedItems
        // returns. With none selected, it is -1.
        const int row = selected.isEmpty() ? -1 : l->row(selected.first());
        // When the index does not change, Click is not raised. Clearing the selection sets -1
        // without a Click.
        if (row == FItemIndex) return;
        FItemIndex = row;
        if (row >= 0) vcl::Guarded([this] { Click(); });
    });
    return l;
}

// Rebuilds the whole list from FItems on every call.
void Te3CustomListBox::UpdatePeer() {
    TWinControl::UpdatePeer();
    auto* l = dynamic_cast<QListWidget*>(PeerIfAny());
    if (!l) return;
    FSyncing = true;
    l->clear();
    for (const auto& s : FItems) l->addItem(QString::fromStdString(s));
    l->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection
                                     : QAbstractItemView::SingleSelection);
    // An index outside the items clears the selection. During a load this can happen, because
    // SetItemIndex does not check the range then.
    if (FItemIndex >= 0 && FItemIndex < l->count())
        l->setCurrentRow(FItemIndex, QItemSelectionModel::ClearAndSelect);
    else
        l->clearSelection();
    QPalette pal = l->palette();
    // The widget's base colour follows Color().
    pal.setColor(QPalette::Base, vcl::ColorToQColor(Color()));
    l->setPalette(pal);
    FSyncing = false;
}

// Puts CRLF after every item, so SplitListText gives the items back. For example, "a" and ""
// become "a\r\n\r\n" and return as "a" and "".
std::string Te3CustomListBox::ItemsText() const {
    std::string s;
    for (const auto& i : FItems) s += i + "\r\n";
    return s;
}

void Te3CustomListBox::SetItemsText(const std::string& text) {
    std::vector<std::string> items = SplitListText(text);
    // The new items are sorted before the comparison, because FItems is stored sorted when Sorted
    // is set.
    if (FSorted) std::sort(items.begin(), items.end());
    // The same items again (a text form's values are applied a second time once the whole
    // form exists) keep the item index.
    if (items == FItems) return;
    FItems = std::move(items);
    // A text form may name the item index before the items: it is kept until the load ends.
    if (!Loading()) FItemIndex = -1;
    UpdatePeer();
}

void Te3CustomListBox::Loaded() {
    TWinControl::Loaded();
    // At the end of a load, an index outside the items becomes -1.
    if (FItemIndex >= static_cast<int>(FItems.size()) || FItemIndex < -1) FItemIndex = -1;
    UpdatePeer();
}

void Te3CustomListBox::AddItem(const std::string& s) {
    FItems.push_back(s);
    // The whole list is re-sorted after each addition.
    if (FSorted) std::sort(FItems.begin(), FItems.end());
    UpdatePeer();
}

void Te3CustomListBox::SetItemIndex(int v) {
    // While loading, only negative values are folded to -1. Outside a load, any value outside the
    // items also becomes -1.
    if (Loading())
        FItemIndex = v < 0 ? -1 : v;  // checked against the items when the load ends
    else
        FItemIndex = v >= 0 && v < static_cast<int>(FItems.size()) ? v : -1;
    UpdatePeer();
}

void Te3CustomListBox::SetSorted(bool v) {
    FSorted = v;
    // Turning Sorted off keeps the present order.
    if (v) std::sort(FItems.begin(), FItems.end());
    UpdatePeer();
}

void Te3CustomListBox::SetDisabledColor(vcl::TColor c) {
    FDisabledColor = c;
    // The new colour shows at once only while the box is disabled.
    if (!Enabled()) TControl::SetColor(c);
}

void Te3CustomListBox::SetEnabled(bool v) {
    // The callback receives the state to apply. Disabling outside a load switches to
    // FDisabledColor, and disabling during a load keeps the current colour.
    ApplyEnabledRule(*this, v, FEnabledWish, false, false, [this](bool s) {
        // The list box never records a later colour: enabling restores its first colour.
        if (!s && !Loading()) TControl::SetColor(FDisabledColor);
        if (s) TControl::SetColor(FEnabledColor);
        TWinControl::SetEnabled(s);
    });
}

// ---- header control -----------------------------------------------------------------------

TClassInfo& Te3CustomHeaderControl::StaticClass() {
    // Carries only a name and a parent; the published class is Te3HeaderControl.
    static TClassInfo info("Te3CustomHeaderControl", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3HeaderControl::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3HeaderControl", &Te3CustomHeaderControl::StaticClass(),
                     [](TComponent* o) { return new Te3HeaderControl(o); });
        // Sections is read-only, since its setter is null. Images is narrowed with
        // vcl::As<vcl::TImageList> before SetImages.
        vcl::TPropBuilder<Te3HeaderControl>(c)
            .Object(
                "Sections",
                [](Te3HeaderControl& x) { return static_cast<vcl::TPersistent*>(x.SectionList()); },
                nullptr)
            .Object(
                "Images",
                [](Te3HeaderControl& x) { return static_cast<vcl::TPersistent*>(x.Images()); },
                [](Te3HeaderControl& x, vcl::TPersistent* v) {
                    x.SetImages(vcl::As<vcl::TImageList>(v));
                });
        return c;
    }();
    return info;
}

TClassInfo& Te3_HeaderControl::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_HeaderControl", &Te3HeaderControl::StaticClass(),
                     [](TComponent* o) { return new Te3_HeaderControl(o); });
        using H = Te3_HeaderControl;
        vcl::TPropBuilder<H> b(c);
        // Three pseudo-properties. _SetFocus focuses the control on write. _SectionsAdd adds a
        // section named by PseudoArg(v, 0) with a minimum width of 150. _SectionsClear removes
        // every section. Reading gives false or an empty string.
        b.Bool(
             "_SetFocus", [](H&) { return false; }, [](H& x, bool) { x.SetFocus(); })
            .Str(
                "_SectionsAdd", [](H&) { return std::string(); },
                [](H& x, const std::string& v) { x.AddSection(PseudoArg(v, 0), 150); })
            .Bool(
                "_SectionsClear", [](H&) { return false; }, [](H& x, bool) { x.ClearSections(); });
        PublishEvents(
            b, {"OnContextPopup", "OnCreateSectionClass", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize", "OnDrawSection",
                "OnSectionClick", "OnSectionResize", "OnSectionTrack", "OnSectionDrag",
                "OnSectionEndDrag", "OnStartDock", "OnStartDrag"});
        PublishStandard(
            c,
            "FullDrag HotTrack Images Style BiDiMode BorderWidth Ctl3D Constraints DragReorder "
            "DragCursor DragKind DragMode Parent ParentBiDiMode ParentFont ParentShowHint ShowHint "
            "PopupMenu",
            {{"Style", vcl::TPropKind::Enum, {"hsButtons", "hsFlat"}, 0}});
        return c;
    }();
    return info;
}

TClassInfo& THeaderSectionItem::StaticClass() {
    static TClassInfo info = [] {
        // Registered under the name "THeaderSection". Each getter reads the item's data, and each
        // setter goes through the item so the owner repaints.
        TClassInfo c("THeaderSection", &vcl::TCollectionItem::StaticClass());
        using S = THeaderSectionItem;
        vcl::TPropBuilder<S>(c)
            .Bool(
                "AllowClick", [](S& x) { return x.Data().AllowClick; }, &S::SetAllowClick)
            .Int(
                "ImageIndex", [](S& x) { return x.Data().ImageIndex; }, &S::SetImageIndex)
            .Int(
                "MaxWidth", [](S& x) { return x.Data().MaxWidth; }, &S::SetMaxWidth)
            .Int(
                "MinWidth", [](S& x) { return x.Data().MinWidth; }, &S::SetMinWidth)
            .Str(
                "Text", [](S& x) { return x.Data().Text; }, &S::SetText)
            .Int(
                "Width", [](S& x) { return x.Data().Width; }, &S::SetWidth);
        return c;
    }();
    return info;
}

void THeaderSectionItem::Changed() {
    // Repaints only an item that belongs to a THeaderSections with an owner.
    if (auto* list = dynamic_cast<THeaderSections*>(Collection()))
        if (list->Owner()) list->Owner()->Repaint();
}

void THeaderSectionItem::SetText(const std::string& t) {
    FData.Text = t;
    Changed();
}

void THeaderSectionItem::SetWidth(int w) {
    // Clamps the width into the minimum and maximum. With 10 and 100, a value of 150 becomes 100
    // and a value of 5 becomes 10.
    w = std::min(std::max(w, FData.MinWidth), FData.MaxWidth);
    FData.Width = w;
    Changed();
}

void THeaderSectionItem::SetMinWidth(int w) {
    // A negative minimum becomes 0. A minimum above the maximum raises the maximum to match, so
    // the maximum is never below the minimum.
    w = std::max(w, 0);
    if (w > FData.MaxWidth) FData.MaxWidth = w;
    FData.MinWidth = w;
    // Re-clamps the current width. With a maximum of 100, SetMinWidth(150) makes both limits 150
    // and the width at least 150.
    SetWidth(FData.Width);
}

void THeaderSectionItem::SetMaxWidth(int w) {
    // The maximum cannot drop below the minimum.
    w = std::max(w, FData.MinWidth);
    FData.MaxWidth = w;
    SetWidth(FData.Width);
}

void THeaderSectionItem::SetImageIndex(int i) {
    FData.ImageIndex = i;
    Changed();
}

// The collection makes a THeaderSectionItem for each new item. FOwner is the header that Changed
// repaints.
THeaderSections::THeaderSections(Te3CustomHeaderControl* owner)
    : vcl::TCollection([](vcl::TCollection* c) { return std::make_unique<THeaderSectionItem>(c); }),
      FOwner(owner) {}

// Returns copies of each section's data. Items that are not THeaderSectionItem are skipped.
std::vector<THeaderSection> Te3CustomHeaderControl::Sections() const {
    std::vector<THeaderSection> v;
    for (int i = 0; i < FSections.Count(); ++i)
        if (auto* s = dynamic_cast<THeaderSectionItem*>(FSections.Items(i))) v.push_back(s->Data());
    return v;
}

Te3CustomHeaderControl::Te3CustomHeaderControl(TComponent* owner)
    : vcl::TWinControl(owner), FSections(this) {
    FWidth = 185;
    FHeight = 17;
    // A new header is 185x17 and is aligned to the top.
    SetAlign(vcl::alTop);
}

Te3CustomHeaderControl::~Te3CustomHeaderControl() {
    // Detaches from the image list before the header goes away.
    vcl::DetachImageList(FImages, this);
}

const TClassInfo& Te3CustomHeaderControl::PublishedClass() const {
    return Te3HeaderControl::StaticClass();
}

void Te3CustomHeaderControl::SetImages(vcl::TImageList* images) {
    // The callback passed to AttachImageList repaints the header. The header also repaints at once
    // when that call returns true.
    if (vcl::AttachImageList(FImages, images, this, [this] { Repaint(); })) Repaint();
}

void Te3CustomHeaderControl::Notification(TComponent* c, vcl::TOperation op) {
    vcl::TWinControl::Notification(c, op);
    // When the image list is removed, the header drops its pointer and repaints, but not while it
    // is being destroyed itself.
    if (op == vcl::TOperation::opRemove && c == FImages) {
        FImages = nullptr;
        if (!Destroying()) Repaint();
    }
}

QPixmap Te3CustomHeaderControl::SectionImage(int i) const {
    auto* item = dynamic_cast<THeaderSectionItem*>(FSections.Items(i));
    // Gives an empty pixmap when there is no image list or the index is not a section item.
    if (!FImages || !item) return {};
    return FImages->Image(item->Data().ImageIndex);
}

namespace {
class THeaderPeer : public QWidget {
public:
    THeaderPeer(QWidget* parent, Te3CustomHeaderControl* owner) : QWidget(parent), Owner(owner) {}
    void paintEvent(QPaintEvent*) override {
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        QStyle* st = style();
        const std::vector<THeaderSection> sections = Owner->Sections();
        // Each section is a header element of the style, its text cut with an ellipsis; the
        // rest of the bar is drawn as an empty section.
        int x = 0;
        // The loop runs one step past the last section to draw the filler. With a width of 300 and
        // sections of 100 and 120, the filler is 80 wide at x = 220.
        for (size_t i = 0; i <= sections.size(); ++i) {
            const bool filler = i == sections.size();
            const int w = filler ? width() - x : sections[i].Width;
            // A section or filler with no width stops the loop. A header narrower than its
            // sections therefore gets no filler.
            if (w <= 0) break;
            QStyleOptionHeader opt;
            opt.initFrom(this);
            opt.rect = QRect(x, 0, w, height());
            opt.orientation = Qt::Horizontal;
            opt.section = static_cast<int>(i);
            // With two or more sections, both the last section and the filler are End. With one
            // section or none, every element is OnlyOneSection.
            opt.position = sections.size() <= 1       ? QStyleOptionHeader::OnlyOneSection
                           : i == 0                   ? QStyleOptionHeader::Beginning
                           : i + 1 >= sections.size() ? QStyleOptionHeader::End
                                                      : QStyleOptionHeader::Middle;
            opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            st->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
            if (!filler) {
                const int margin = Te3CustomHeaderControl::TextMargin();
                opt.rect = opt.rect.adjusted(margin, 0, -margin, 0);
                // The section's image stands before its text, centred in the height.
                const QPixmap image = Owner->SectionImage(static_cast<int>(i));
                if (!image.isNull()) {
                    QRect area = opt.rect;
                    p.save();
                    p.setClipRect(area);
                    // The image is drawn at the left of the text area, clipped to it. The text
                    // then starts after the image's width plus a margin.
                    Owner->Images()->Draw(p, area.left(), (height() - image.height()) / 2,
                                          sections[i].ImageIndex, Owner->Enabled());
                    p.restore();
                    opt.rect.setLeft(opt.rect.left() + image.width() + margin);
                }
                // The text is shortened by SectionDisplayText so that it fits the section.
                opt.text = QString::fromStdString(Owner->SectionDisplayText(static_cast<int>(i)));
                st->drawControl(QStyle::CE_HeaderLabel, &opt, &p, this);
            }
            x += w;
        }
    }
    Te3CustomHeaderControl* Owner;
};
}  // namespace

QWidget* Te3CustomHeaderControl::CreatePeer(QWidget* parentWidget) {
    return new THeaderPeer(parentWidget, this);
}

int Te3CustomHeaderControl::TextMargin() {
    // Gives 4 when there is no QApplication, since qobject_cast of a null or non-GUI instance
    // yields null.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 4;  // no GUI yet
    return QApplication::style()->pixelMetric(QStyle::PM_HeaderMargin);
}

std::string Te3CustomHeaderControl::SectionDisplayText(int i) const {
    auto* item = dynamic_cast<THeaderSectionItem*>(FSections.Items(i));
    if (!item) return {};
    const THeaderSection& s = item->Data();
    QFontMetrics fm(Font()->ToQFont());
    // An image before the text takes its width and a margin of the room.
    const QPixmap image = SectionImage(i);
    // Measures with the control's font. The text gets the section width minus a margin on each
    // side and any image room, but never less than 0. A section 150 wide with a margin of 4 and no
    // image leaves 142 pixels.
    const int imageRoom = image.isNull() ? 0 : image.width() + TextMargin();
    return fm
        .elidedText(QString::fromStdString(s.Text), Qt::ElideRight,
                    std::max(0, s.Width - 2 * TextMargin() - imageRoom))
        .toStdString();
}

void Te3CustomHeaderControl::AddSection(const std::string& text, int minWidth) {
    auto* s = static_cast<THeaderSectionItem*>(FSections.Add());
    s->SetText(text);
    // Setting the minimum after the text widens the section to at least minWidth.
    s->SetMinWidth(minWidth);
}

void Te3CustomHeaderControl::ClearSections() {
    FSections.Clear();
    Repaint();
}

// Each section covers the range from its left edge up to, but not including, its right edge. A
// negative x or an x past the last section gives -1.
int Te3CustomHeaderControl::SectionAt(int x) const {
    int left = 0;
    const std::vector<THeaderSection> sections = Sections();
    for (size_t i = 0; i < sections.size(); ++i) {
        if (x >= left && x < left + sections[i].Width) return static_cast<int>(i);
        left += sections[i].Width;
    }
    return -1;
}

void Te3CustomHeaderControl::SectionClick(int index) {
    // A section that does not allow clicks reports none.
    const std::vector<THeaderSection> sections = Sections();
    // Indexes outside the sections are still passed on to the handler.
    if (index >= 0 && index < static_cast<int>(sections.size()) &&
        !sections[static_cast<size_t>(index)].AllowClick)
        return;
    // The handler is looked up under the name "ONSECTIONCLICK", and a copy is called with this
    // control and the index.
    if (auto h = EventHandler<TSectionClickEvent>("ONSECTIONCLICK")) {
        TSectionClickEvent fn = *h;
        fn(this, index);
    }
}

bool Te3CustomHeaderControl::PeerEvent(QEvent* e) {
    // A left-button release over a section raises SectionClick. Every event, release or not, then
    // goes on to DefaultPeerEvent.
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        int i = SectionAt(static_cast<int>(me->position().x()));
        if (me->button() == Qt::LeftButton && i >= 0) vcl::Guarded([&] { SectionClick(i); });
    }
    return vcl::DefaultPeerEvent(this, e);
}

// ---- radio group --------------------------------------------------------------------------

TClassInfo& Te3CustomRadioGroup::StaticClass() {
    // Carries only a name and a parent; the published class is Te3RadioGroup.
    static TClassInfo info("Te3CustomRadioGroup", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3RadioGroup::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3RadioGroup", &Te3CustomRadioGroup::StaticClass(),
                     [](TComponent* o) { return new Te3RadioGroup(o); });
        using R = Te3RadioGroup;
        // Items and ItemsString are two names for the same accessors.
        vcl::TPropBuilder<R>(c)
            .Str("Caption", &R::Caption, &R::SetCaption)
            .Int("Columns", &R::Columns, &R::SetColumns)
            .Int("ItemIndex", &R::ItemIndex, &R::SetItemIndex)
            .Str("Items", &R::ItemsString, &R::SetItemsString)
            .Str("ItemsString", &R::ItemsString, &R::SetItemsString);
        return c;
    }();
    return info;
}

TClassInfo& Te3_RadioGroup::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_RadioGroup", &Te3RadioGroup::StaticClass(),
                     [](TComponent* o) { return new Te3_RadioGroup(o); });
        using R = Te3_RadioGroup;
        vcl::TPropBuilder<R> b(c);
        b.Bool(
            "_SetFocus", [](R&) { return false; }, [](R& x, bool) { x.SetFocus(); });
        PublishEvents(b, {"OnClick", "OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock",
                          "OnEndDrag", "OnEnter", "OnExit", "OnStartDock", "OnStartDrag"});
        PublishStandard(
            c,
            "Align Anchors BiDiMode Constraints Ctl3D DragCursor DragKind DragMode Parent "
            "ParentBackground ParentBiDiMode ParentColor ParentCtl3D ParentFont ParentShowHint "
            "PopupMenu ShowHint");
        return c;
    }();
    return info;
}

Te3CustomRadioGroup::Te3CustomRadioGroup(TComponent* owner) : vcl::TWinControl(owner) {
    // A new radio group is 185x105 and is a tab stop.
    FWidth = 185;
    FHeight = 105;
    SetTabStop(true);
}

const TClassInfo& Te3CustomRadioGroup::PublishedClass() const {
    return Te3RadioGroup::StaticClass();
}

QWidget* Te3CustomRadioGroup::CreatePeer(QWidget* parentWidget) {
    // ArrangeButtons, RebuildButtons and UpdatePeer act only when this peer is a QGroupBox.
    return NewGroupFramePeer(parentWidget);
}

QRect Te3CustomRadioGroup::ItemRect(int i) const {
    const int n = static_cast<int>(FItems.size());
    if (i < 0 || i >= n) return {};
    // As the class library arranges its buttons: below the caption's line, 8 pixels in, the
    // rows sharing the height left (the rest split above and below), column by column.
    const int h = QFontMetrics(Font()->ToQFont()).height();
    // Relies on FColumns being at least 1, which SetColumns keeps. With 5 items, 2 columns, a font
    // height of 13 and a size of 185x105: 3 rows per column, buttons 87 wide and 29 high, top at
    // 14. Item 4 lands at (95, 43).
    const int perColumn = std::max(1, (n + FColumns - 1) / FColumns);
    const int buttonWidth = std::max(0, (Width() - 10) / FColumns);
    const int rows = std::max(0, Height() - h - 5);
    const int buttonHeight = rows / perColumn;
    const int top = h + 1 + (rows % perColumn) / 2;
    return QRect((i / perColumn) * buttonWidth + 8, top + (i % perColumn) * buttonHeight,
                 buttonWidth, buttonHeight);
}

void Te3CustomRadioGroup::BoundsChanged() {
    // Buttons are laid out again after every size change.
    TWinControl::BoundsChanged();
    ArrangeButtons();
}

void Te3CustomRadioGroup::FontChanged() {
    // Buttons are laid out again after every font change.
    TWinControl::FontChanged();
    ArrangeButtons();
}

void Te3CustomRadioGroup::ArrangeButtons() {
    auto* g = dynamic_cast<QGroupBox*>(PeerIfAny());
    if (!g) return;
    // Buttons are matched to items by child order, which RebuildButtons creates item by item.
    const auto buttons = g->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        QRadioButton* b = buttons[i];
        b->setFont(Font()->ToQFont());
        b->setGeometry(ItemRect(i));
    }
}

std::string Te3CustomRadioGroup::ItemsString() const {
    std::string s;
    // Uses the same CRLF-after-each-item form as the list box, so SplitListText round-trips it.
    for (const auto& i : FItems) s += i + "\r\n";
    return s;
}

void Te3CustomRadioGroup::SetItemsString(const std::string& text) {
    FItems = SplitListText(text);
    // An index beyond the new items becomes -1.
    if (FItemIndex >= static_cast<int>(FItems.size())) FItemIndex = -1;
    RebuildButtons();
}

void Te3CustomRadioGroup::SetItemIndex(int v) {
    FItemIndex = v >= 0 && v < static_cast<int>(FItems.size()) ? v : -1;
    RebuildButtons();
}

void Te3CustomRadioGroup::SetColumns(int v) {
    // Columns are kept between 1 and 16, so 0 becomes 1 and 20 becomes 16.
    FColumns = std::max(1, std::min(v, 16));
    RebuildButtons();
}

void Te3CustomRadioGroup::SetCaption(const std::string& c) {
    FCaption = c;
    // UpdatePeer sets the title and also rebuilds the buttons.
    UpdatePeer();
}

void Te3CustomRadioGroup::UpdatePeer() {
    TWinControl::UpdatePeer();
    if (auto* g = dynamic_cast<QGroupBox*>(PeerIfAny()))
        g->setTitle(QString::fromStdString(FCaption));
    RebuildButtons();
}

void Te3CustomRadioGroup::RebuildButtons() {
    auto* g = dynamic_cast<QGroupBox*>(PeerIfAny());
    if (!g) return;
    // FSyncing keeps setChecked on the new buttons from raising Click.
    FSyncing = true;
    // Every button is deleted and made again from FItems.
    for (QRadioButton* b : g->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) delete b;
    int n = static_cast<int>(FItems.size());
    for (int i = 0; i < n; ++i) {
        auto* b = new QRadioButton(QString::fromStdString(FItems[static_cast<size_t>(i)]), g);
        // Auto-exclusive buttons that share the group box as parent uncheck each other.
        b->setAutoExclusive(true);
        b->setChecked(i == FItemIndex);
        b->setGeometry(ItemRect(i));
        b->show();
        // toggled fires both when a button is checked and when it is unchecked. Only checking
        // counts, and each lambda keeps its own item number.
        QObject::connect(b, &QRadioButton::toggled, g, [this, g, i](bool on) {
            if (FSyncing || !on || vcl::ControlOfWidget(g) != this) return;
            FItemIndex = i;
            vcl::Guarded([this] { Click(); });
        });
    }
    FSyncing = false;
}

}  // namespace e3
