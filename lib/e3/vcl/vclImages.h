// Bitmaps and pictures held by controls, and the image list that tab rows, headers and trees
// draw their images from.
#pragma once

#include <QImage>
#include <QPixmap>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "vclClasses.h"
#include "vclGraphics.h"

class QPainter;

namespace vcl {

// A picture read from bytes in the format named (e.g. "PNG"): only that format's reader is
// asked, so that reading never loads the other formats' plug-ins to probe the bytes. Null when
// the bytes are not a picture of that format.
QImage ReadImage(const void* data, size_t size, const char* format);

class TBitmap : public TPersistent {
    VCL_CLASS(TBitmap)
public:
    TBitmap() = default;
    explicit TBitmap(QPixmap p) : Pixmap(std::move(p)) {}
    int Width() const { return Pixmap.width(); }
    int Height() const { return Pixmap.height(); }
    bool Empty() const { return Pixmap.isNull(); }
    void Assign(const TBitmap* other) { Pixmap = other ? other->Pixmap : QPixmap(); }
    QPixmap Pixmap;
};

// A list of images of one size (Width x Height, 16 x 16 when new). A bitmap added is cut into
// as many images as its width holds (at least one); each is cut or padded to the list's size,
// never scaled. With a mask colour, the pixels of that colour become transparent (clDefault:
// the colour of the bitmap's bottom-left pixel); `Masked` false draws every image opaque on
// `BkColor`. Changing the size empties the list. Users hear of every change.
class TImageList : public TComponent {
    VCL_CLASS(TImageList)
public:
    explicit TImageList(TComponent* owner);
    ~TImageList() override;

    static constexpr int kMaxSide = 1024;
    int Width() const { return FWidth; }
    // A size below 1 or above kMaxSide is refused (the current one stays).
    void SetWidth(int v);
    int Height() const { return FHeight; }
    void SetHeight(int v);
    int Count() const { return static_cast<int>(FImages.size()); }
    bool Masked() const { return FMasked; }
    void SetMasked(bool v);
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor v);

    // Adds the images of `image`; the set (non-black) pixels of `mask` are transparent, and
    // without a mask the bitmap's own transparency is kept. The index of the first image
    // added, -1 for an empty bitmap.
    int Add(const TBitmap* image, const TBitmap* mask = nullptr);
    // As Add, with the pixels of `maskColor` transparent (clNone: none).
    int AddMasked(const TBitmap* image, TColor maskColor);
    // The client's image of that name (through the image look-up), -1 when there is none.
    int AddNamed(const std::string& name, TColor maskColor = clNone);
    // The command behind "_AddImage" ("name" or "name<|>mask colour"); it reads back the
    // value last given, so that a text form's line is not taken for one to apply again.
    void AddImageCommand(const std::string& value);
    const std::string& LastAddedImage() const { return FLastAdded; }
    void Delete(int index);
    void Clear();

    // Image `index` as it is drawn (transparent where masked, on BkColor when not Masked);
    // a null pixmap outside the list.
    QPixmap Image(int index) const;
    // Copies image `index` into `bitmap`; false outside the list.
    bool GetBitmap(int index, TBitmap* bitmap) const;
    // Draws image `index` with its top-left corner at (x, y); greyed when not enabled.
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;

    // Users of the list (controls that show its images) are told of each change.
    void RegisterChanges(const void* user, std::function<void()> changed);
    void UnRegisterChanges(const void* user);

private:
    void Change();
    void AddPieces(const QImage& source);
    int FWidth = 16;
    int FHeight = 16;
    bool FMasked = true;
    TColor FBkColor = clNone;
    std::vector<QPixmap> FImages;
    std::vector<std::pair<const void*, std::function<void()>>> FUsers;
    std::string FLastAdded;  // the value last given to _AddImage, read back as given
};

// A control's link to the image list it draws from (`list`, its field): the old list stops
// telling `user` of anything, the new one tells it of each change (`changed`) and of its
// destruction (the user's Notification). False, with nothing done, when `images` is the list
// already.
bool AttachImageList(TImageList*& list, TImageList* images, TComponent* user,
                     std::function<void()> changed);
// Undoes the link as the user goes; `list` becomes null.
void DetachImageList(TImageList*& list, TComponent* user);

// How an image list finds an image by name (the client's image look-up); none by default.
using TImageLookup = std::function<TBitmap*(const std::string& name)>;
void SetImageLookup(TImageLookup lookup);
TBitmap* LookupImage(const std::string& name);

}  // namespace vcl
