/*
 * Turns encoded image bytes into QImages and keeps image lists. Names resolve to bitmaps through
 * one process-wide lookup function that the embedding code installs. A TImageList cuts each added
 * bitmap into tiles of its Width×Height and turns masked pixels fully transparent. After every
 * change it tells each registered user and then its OnChange handler. AttachImageList and
 * DetachImageList switch a user's list pointer, its free notification and its change registration
 * together.
 */
#include "vclImages.h"

#include <QApplication>
#include <QBitmap>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <limits>

#include "u3StrLib.h"
#include "vclControls.h"

namespace vcl {

// Null data and sizes beyond int's range give a null QImage, as does any open or decode failure.
// fromRawData wraps the bytes without copying, so `data` must stay valid until the read ends.
QImage ReadImage(const void* data, size_t size, const char* format) {
    if (!data || size > static_cast<size_t>(std::numeric_limits<int>::max())) return QImage();
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data),
                                               static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    QImageReader reader(&buffer, format);
    // Asked with a format and detection on, the reader would load every format plug-in to
    // ask each whether it reads that format.
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image)) return QImage();
    return image;
}

TClassInfo& TBitmap::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TBitmap", &TPersistent::StaticClass());
        TPropBuilder<TBitmap>(c)
            .Int("Width", &TBitmap::Width, nullptr)
            .Int("Height", &TBitmap::Height, nullptr);
        return c;
    }();
    return info;
}

// ---- image look-up --------------------------------------------------------------------------

namespace {
// A function-local static, so the lookup exists from first use whatever the order of static
// initialisation.
TImageLookup& Lookup() {
    static TImageLookup lookup;
    return lookup;
}

// A colour given as text ("clWhite", "$00FF00FF", a number); clNone when empty or unknown.
TColor ColorArg(const std::string& text) {
    // The text is parsed as a Color property would be; any exception from the parse yields clNone
    // instead of propagating.
    if (Trim(text).empty()) return clNone;
    TPropInfo p;
    p.Kind = TPropKind::Color;
    try {
        return static_cast<TColor>(PropAsInt(TextToPropValue(p, Trim(text))));
    } catch (...) {
        return clNone;
    }
}
}  // namespace

void SetImageLookup(TImageLookup lookup) {
    Lookup() = std::move(lookup);
}

TBitmap* LookupImage(const std::string& name) {
    // While no lookup is installed, every name resolves to nullptr.
    return Lookup() ? Lookup()(name) : nullptr;
}

// ---- image list -----------------------------------------------------------------------------

TClassInfo& TImageList::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TImageList", &TComponent::StaticClass(),
                     [](TComponent* o) { return new TImageList(o); });
        using L = TImageList;
        // _AddImage and _Clear act as commands. _AddImage reads back the last value written.
        // _Clear always reads false, and writing any value to it empties the list.
        TPropBuilder<L>(c)
            .Int("Width", &L::Width, &L::SetWidth)
            .Int("Height", &L::Height, &L::SetHeight)
            .Bool("Masked", &L::Masked, &L::SetMasked)
            .Color("BkColor", &L::BkColor, &L::SetBkColor)
            .Int("Count", &L::Count, nullptr)
            // "name" or "name<|>mask colour": the client's image of that name is added.
            .Str("_AddImage", &L::LastAddedImage, &L::AddImageCommand)
            .Bool(
                "_Clear", [](L&) { return false; }, [](L& x, bool) { x.Clear(); })
            .Ev("OnChange", "TNotifyEvent");
        return c;
    }();
    return info;
}

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

TImageList::~TImageList() {
    // Users are dropped without being told.
    FUsers.clear();
}

void TImageList::SetWidth(int v) {
    // Unchanged values and values outside 1..kMaxSide are ignored. A new size drops every image,
    // since each was cut to the old size.
    if (v == FWidth || v < 1 || v > kMaxSide) return;
    FWidth = v;
    FImages.clear();
    Change();
}

void TImageList::SetHeight(int v) {
    if (v == FHeight || v < 1 || v > kMaxSide) return;
    FHeight = v;
    FImages.clear();
    Change();
}

void TImageList::SetMasked(bool v) {
    if (v == FMasked) return;
    FMasked = v;
    Change();
}

void TImageList::SetBkColor(TColor v) {
    if (v == FBkColor) return;
    FBkColor = v;
    Change();
}

void TImageList::AddPieces(const QImage& source) {
    // One image per Width pixels of the bitmap, at least one; each cut or padded (with
    // transparent pixels) to the list's size.
    const int pieces = std::max(1, source.width() / FWidth);
    // For example, a 48-pixel-wide source with Width 16 gives three pieces. A 10-pixel-wide one
    // gives max(1, 0) = 1 piece padded on the right. Rows below Height are cut off.
    for (int i = 0; i < pieces; ++i) {
        QImage piece(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied);
        piece.fill(Qt::transparent);
        QPainter p(&piece);
        // Source mode copies each pixel, alpha included, over the transparent fill instead of
        // blending.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), source, QRect(i * FWidth, 0, FWidth, FHeight));
        p.end();
        FImages.push_back(QPixmap::fromImage(piece));
    }
}

int TImageList::Add(const TBitmap* image, const TBitmap* mask) {
    // Null or empty bitmaps add nothing and give -1.
    if (!image || image->Empty()) return -1;
    QImage src = image->Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Any non-black mask pixel makes the matching image pixel fully transparent. Only the area
    // both images cover is examined.
    if (mask && !mask->Empty()) {
        const QImage m = mask->Pixmap.toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < std::min(src.height(), m.height()); ++y)
            for (int x = 0; x < std::min(src.width(), m.width()); ++x)
                if ((m.pixel(x, y) & 0xFFFFFF) != 0) src.setPixel(x, y, 0);
    }
    // The index of the first new piece is returned, so a caller adding a strip knows where its
    // pieces start.
    const int first = Count();
    AddPieces(src);
    Change();
    return first;
}

int TImageList::AddMasked(const TBitmap* image, TColor maskColor) {
    if (!image || image->Empty()) return -1;
    QImage src = image->Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    if (maskColor != clNone && src.width() > 0 && src.height() > 0) {
        // clDefault takes the bottom-left pixel's colour as the key. Alpha is masked off on both
        // sides, so clFuchsia becomes key 0xFF00FF and matches every 0xFF00FF pixel.
        QRgb key = maskColor == clDefault ? src.pixel(0, src.height() - 1)
                                          : ColorToQColor(maskColor).rgb();
        key &= 0xFFFFFF;
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x)
                if ((src.pixel(x, y) & 0xFFFFFF) == key) src.setPixel(x, y, 0);
    }
    const int first = Count();
    AddPieces(src);
    Change();
    return first;
}

int TImageList::AddNamed(const std::string& name, TColor maskColor) {
    if (name.empty()) return -1;
    TBitmap* bmp = LookupImage(name);
    if (!bmp) return -1;
    return AddMasked(bmp, maskColor);
}

void TImageList::AddImageCommand(const std::string& value) {
    FLastAdded = value;
    // For example, "open<|>clWhite" adds the image named "open" with its white pixels made
    // transparent. The raw value is kept so the property reads back what was written.
    AddNamed(Trim(u3::GetField(value, 0, "<|>")), ColorArg(u3::GetField(value, 1, "<|>")));
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    FImages.erase(FImages.begin() + index);
    Change();
}

void TImageList::Clear() {
    FImages.clear();
    Change();
}

QPixmap TImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return {};
    const QPixmap& pix = FImages[static_cast<size_t>(index)];
    // A masked list hands out the tile with its transparency.
    if (FMasked) return pix;
    // Unmasked: the image stands on the background colour (white when none is given).
    QPixmap opaque(pix.size());
    // When BkColor is clNone or clDefault, the colour is invalid and white is used.
    const QColor bk = ColorToQColor(FBkColor);
    opaque.fill(bk.isValid() ? bk : QColor(255, 255, 255));
    QPainter p(&opaque);
    p.drawPixmap(0, 0, pix);
    return opaque;
}

bool TImageList::GetBitmap(int index, TBitmap* bitmap) const {
    if (!bitmap || index < 0 || index >= Count()) return false;
    bitmap->Pixmap = Image(index);
    return true;
}

void TImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const {
    QPixmap pix = Image(index);
    if (pix.isNull()) return;
    // The disabled look needs a widget application's style; without one the image is drawn as if
    // enabled.
    if (!enabled && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyleOption opt;
        pix = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pix, &opt);
    }
    painter.drawPixmap(x, y, pix);
}

void TImageList::RegisterChanges(const void* user, std::function<void()> changed) {
    // Registering a user again replaces its callback rather than adding a second one.
    UnRegisterChanges(user);
    FUsers.emplace_back(user, std::move(changed));
}

void TImageList::UnRegisterChanges(const void* user) {
    FUsers.erase(std::remove_if(FUsers.begin(), FUsers.end(),
                                [user](const auto& u) { return u.first == user; }),
                 FUsers.end());
}

bool AttachImageList(TImageList*& list, TImageList* images, TComponent* user,
                     std::function<void()> changed) {
    // The same list returns false and touches nothing; true means the pointer changed. The free
    // notification lets the user hear when the list is freed.
    if (images == list) return false;
    DetachImageList(list, user);
    list = images;
    if (list) {
        list->FreeNotification(user);
        list->RegisterChanges(user, std::move(changed));
    }
    return true;
}

void DetachImageList(TImageList*& list, TComponent* user) {
    if (!list) return;
    list->UnRegisterChanges(user);
    list->RemoveFreeNotification(user);
    list = nullptr;
}

void TImageList::Change() {
    // A user may leave (or another one come) while being told: each user registered at the
    // start is told once, when it is still registered.
    std::vector<const void*> keys;
    // The keys are copied first because callbacks may register or unregister users, which would
    // invalidate iterators over FUsers.
    for (const auto& u : FUsers) keys.push_back(u.first);
    for (const void* key : keys) {
        auto it = std::find_if(FUsers.begin(), FUsers.end(),
                               [key](const auto& u) { return u.first == key; });
        // Users removed by an earlier callback, and users with an empty callback, are skipped.
        if (it == FUsers.end() || !it->second) continue;
        // The callback runs from a copy, so a user that unregisters itself does not destroy the
        // function while it runs.
        std::function<void()> fn = it->second;
        fn();
    }
    // After the users, the OnChange event fires with the list as sender.
    if (auto h = EventHandler<TNotifyEvent>("ONCHANGE")) {
        TNotifyEvent fn = *h;
        fn(this);
    }
}

}  // namespace vcl
