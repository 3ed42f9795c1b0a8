// The compact cross-reference table.
#include "g3PDFXRef.h"

#include <algorithm>
#include <limits>

namespace e3 {

void TPDFXRef::BeginSection() {
    FSectionBegin = FEntries.size();
    FTableEnd = SIZE_MAX;
    FTableSorted = true;
}

void TPDFXRef::Reserve(size_t more) {
    // Grown by half at least: a chain of many sections copies each entry a bounded number of
    // times.
    const size_t want = FEntries.size() + more;
    if (want > FEntries.capacity())
        FEntries.reserve(std::max(want, FEntries.capacity() + FEntries.capacity() / 2));
}

void TPDFXRef::AddAny(int64_t number, TKind kind, int64_t field2, int64_t field3,
                      bool fromStream) {
    if (number < 0 || number > std::numeric_limits<int32_t>::max()) return;
    if (fromStream) {
        auto begin = FEntries.begin() + static_cast<ptrdiff_t>(FSectionBegin);
        if (FTableEnd == SIZE_MAX) {
            FTableEnd = FEntries.size();
            // The table's subsections may come in any order: sorted once (entries of one number
            // keep their order), they are searched for each of the stream's entries.
            if (!FTableSorted)
                std::stable_sort(begin, FEntries.end(), [](const TEntry& a, const TEntry& b) {
                    return a.Number() < b.Number();
                });
        }
        auto end = FEntries.begin() + static_cast<ptrdiff_t>(FTableEnd);
        {
            auto it = std::lower_bound(begin, end, number, [](const TEntry& e, int64_t n) {
                return e.Number() < n;
            });
            if (it != end && it->Number() == number && it->Kind() == TKind::Free)
                *it = TEntry(number, TKind::Dropped, 0, 0);
        }
    } else if (FEntries.size() > FSectionBegin && FEntries.back().Number() >= number) {
        FTableSorted = false;
    }
    if (!FEntries.empty() && FEntries.back().Number() >= number) FSorted = false;
    FEntries.emplace_back(number, kind, field2, field3);
}

void TPDFXRef::Finish() {
    if (FSorted) {
        // One entry for each number already: only the dropped ones go.
        std::erase_if(FEntries, [](const TEntry& e) { return e.Kind() == TKind::Dropped; });
        FSectionBegin = FEntries.size();
        return;
    }
    // The newest of the entries of one number comes first, and stays first.
    std::stable_sort(FEntries.begin(), FEntries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Number() < b.Number(); });
    size_t kept = 0;
    for (size_t i = 0; i < FEntries.size();) {
        size_t j = i;
        size_t win = SIZE_MAX;
        for (; j < FEntries.size() && FEntries[j].Number() == FEntries[i].Number(); ++j)
            if (win == SIZE_MAX && FEntries[j].Kind() != TKind::Dropped) win = j;
        if (win != SIZE_MAX) FEntries[kept++] = FEntries[win];
        i = j;
    }
    FEntries.erase(FEntries.begin() + static_cast<ptrdiff_t>(kept), FEntries.end());
    FSorted = true;
    FSectionBegin = FEntries.size();
}

void TPDFXRef::Clear() {
    FEntries.clear();
    FSorted = true;
    FSectionBegin = 0;
    FTableEnd = SIZE_MAX;
}

const TPDFXRef::TEntry* TPDFXRef::Find(int64_t number) const {
    auto it = std::lower_bound(FEntries.begin(), FEntries.end(), number,
                               [](const TEntry& e, int64_t n) { return e.Number() < n; });
    return it != FEntries.end() && it->Number() == number ? &*it : nullptr;
}

}  // namespace e3
