// Collections: indexed lists of persistent items ("Columns[3].Width").
#pragma once

#include <memory>
#include <vector>

#include "vclClasses.h"

namespace vcl {

class TCollection;

class TCollectionItem : public TPersistent {
    VCL_CLASS(TCollectionItem)
public:
    explicit TCollectionItem(TCollection* c) : FCollection(c) {}
    TCollection* Collection() const { return FCollection; }
    int Index() const;

private:
    TCollection* FCollection;
};

class TCollection : public TPersistent {
    VCL_CLASS(TCollection)
public:
    using TItemFactory = std::function<std::unique_ptr<TCollectionItem>(TCollection*)>;
    explicit TCollection(TItemFactory f) : FFactory(std::move(f)) {}
    int Count() const { return static_cast<int>(FItems.size()); }
    TCollectionItem* Items(int i) const {
        return i >= 0 && i < Count() ? FItems[static_cast<size_t>(i)].get() : nullptr;
    }
    TCollectionItem* Add();
    void Clear() { FItems.clear(); }
    void Delete(int i);
    // Whether a path index past the end adds items up to it (data-list columns do).
    virtual bool GrowsOnIndex() const { return false; }

private:
    TItemFactory FFactory;
    std::vector<std::unique_ptr<TCollectionItem>> FItems;
};

}  // namespace vcl
