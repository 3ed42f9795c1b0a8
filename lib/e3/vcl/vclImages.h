// Bitmaps and pictures held by controls.
#pragma once

#include <QPixmap>

#include "vclClasses.h"

namespace vcl {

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

}  // namespace vcl
