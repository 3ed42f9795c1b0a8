// The compact cross-reference table.
#include "g3PDFXRef.h"

#include <algorithm>
#include <limits>

namespace e3 {

TPDFXRef::TEntry::TEntry(int64_t number, TKind kind, int64_t field2, int64_t field3)
    : FNumber(static_cast<int32_t>(number)),
      FPacked((static_cast<uint32_t>(kind) << 30) |
              static_cast<uint32_t>(std::clamp<int64_t>(field3, 0, kField3Mask))),
      FField2(field2) {}

void TPDFXRef::BeginSection() {
    ++FSection;
}

void TPDFXRef::Add(int64_t number, TKind kind, int64_t field2, int64_t field3, bool fromStream) {
    if (number < 0 || number > std::numeric_limits<int32_t>::max()) return;
    const uint32_t seq = static_cast<uint32_t>(FStaged.size() & 0x7FFFFFFF);
    FStaged.push_back({TEntry(number, kind, field2, field3), FSection,
                       seq | (fromStream ? 0x80000000u : 0u)});
}

void TPDFXRef::Finish() {
    if (FStaged.empty()) return;
    // What an earlier Finish kept was added before everything staged since: it ranks first.
    for (const TEntry& e : FEntries) FStaged.push_back({e, 0, 0});
    FEntries.clear();
    FEntries.shrink_to_fit();
    std::sort(FStaged.begin(), FStaged.end(), [](const TStaged& a, const TStaged& b) {
        if (a.Entry.Number() != b.Entry.Number()) return a.Entry.Number() < b.Entry.Number();
        if (a.Section != b.Section) return a.Section < b.Section;
        return (a.Seq & 0x7FFFFFFF) < (b.Seq & 0x7FFFFFFF);
    });
    size_t kept = 0;
    for (size_t i = 0; i < FStaged.size();) {
        size_t j = i;
        while (j < FStaged.size() && FStaged[j].Entry.Number() == FStaged[i].Entry.Number()) ++j;
        size_t win = i;
        // The table of a section gives the object as free; the stream of that section places it.
        for (size_t k = i + 1; k < j && FStaged[i].Entry.Kind() == TKind::Free &&
                               !FStaged[i].FromStream() && FStaged[k].Section == FStaged[i].Section;
             ++k)
            if (FStaged[k].FromStream()) {
                win = k;
                break;
            }
        FStaged[kept++] = FStaged[win];
        i = j;
    }
    FEntries.reserve(kept);
    for (size_t i = 0; i < kept; ++i) FEntries.push_back(FStaged[i].Entry);
    FStaged.clear();
    FStaged.shrink_to_fit();
}

void TPDFXRef::Clear() {
    FEntries.clear();
    FStaged.clear();
    FSection = 1;
}

const TPDFXRef::TEntry* TPDFXRef::Find(int64_t number) const {
    auto it = std::lower_bound(FEntries.begin(), FEntries.end(), number,
                               [](const TEntry& e, int64_t n) { return e.Number() < n; });
    return it != FEntries.end() && it->Number() == number ? &*it : nullptr;
}

}  // namespace e3
