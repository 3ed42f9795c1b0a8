/*
 * Registers class info for collection items and collections, with Count as a read-only property,
 * and finds an item's position by scanning its collection (-1 when detached or absent).
 */
#include "vclCollections.h"

namespace vcl {

TClassInfo& TCollectionItem::StaticClass() {
    static TClassInfo info("TCollectionItem", &TPersistent::StaticClass());
    return info;
}

TClassInfo& TCollection::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TCollection", &TPersistent::StaticClass());
        TPropBuilder<TCollection>(c).Int("Count", &TCollection::Count, nullptr);
        return c;
    }();
    return info;
}

int TCollectionItem::Index() const {
    if (!FCollection) return -1;
    for (int i = 0; i < FCollection->Count(); ++i)
        if (FCollection->Items(i) == this) return i;
    return -1;
}

TCollectionItem* TCollection::Add() {
    // The factory, when given, decides the item's concrete type; otherwise a plain item is made,
    // each pointing back to this collection.
    FItems.push_back(FFactory ? FFactory(this) : std::make_unique<TCollectionItem>(this));
    return FItems.back().get();
}

void TCollection::Delete(int i) {
    if (i >= 0 && i < Count()) FItems.erase(FItems.begin() + i);
}

}  // namespace vcl
