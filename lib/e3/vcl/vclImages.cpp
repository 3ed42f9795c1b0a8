#include "vclImages.h"

namespace vcl {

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

}  // namespace vcl
