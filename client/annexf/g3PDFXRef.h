// The cross-reference of a PDF file as one compact table: for each object number the entry
// that places it (free, at an offset of the file, or at an index of an object stream), 16 bytes
// an entry in one sorted vector. Sections are added newest first; where several give a number,
// the newest wins, except that a file keeping both kinds of section lets the stream of a section
// fill what that section's table gives as free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace e3 {

class TPDFXRef {
public:
    // Dropped: a table's free entry that the stream of its section replaces.
    enum class TKind : uint8_t { Free = 0, InUse = 1, Compressed = 2, Dropped = 3 };
    // 12 bytes: the number, and the kind, the second field (44 bits) and the third (18 bits)
    // packed in two words.
    class TEntry {
    public:
        TEntry(int64_t number, TKind kind, int64_t field2, int64_t field3) {
            const int64_t f2 = field2 < 0 ? 0 : field2 > kField2Max ? kField2Max : field2;
            const int64_t f3 = field3 < 0 ? 0 : field3 > kField3Max ? kField3Max : field3;
            FNumber = static_cast<int32_t>(number);
            FLow = static_cast<uint32_t>(f2 & 0xFFFFFFFF);
            FHigh = (static_cast<uint32_t>(kind) << 30) | (static_cast<uint32_t>(f2 >> 32) << 18) |
                    static_cast<uint32_t>(f3);
        }
        int64_t Number() const { return FNumber; }
        TKind Kind() const { return static_cast<TKind>(FHigh >> 30); }
        bool InUse() const { return Kind() == TKind::InUse; }
        bool Compressed() const { return Kind() == TKind::Compressed; }
        // Free and in-use entries: the offset written; compressed ones: the object stream.
        int64_t Offset() const { return (static_cast<int64_t>((FHigh >> 18) & 0xFFF) << 32) | FLow; }
        int64_t Stream() const { return Offset(); }
        // Free and in-use entries: the generation; compressed ones: the index in the stream.
        int64_t Index() const { return FHigh & kField3Max; }
        static constexpr int64_t kField2Max = (int64_t(1) << 44) - 1;
        static constexpr uint32_t kField3Max = (uint32_t(1) << 18) - 1;

    private:
        int32_t FNumber;
        uint32_t FLow;   // the second field's low 32 bits
        uint32_t FHigh;  // the kind (2 bits), the second field's high 12, the third field (18)
    };

    // The next section: every entry added from here on is older than those added before.
    void BeginSection();
    // An entry of the current section; `fromStream` for a stream that adds to the section's
    // table (a trailer's /XRefStm). Numbers outside 0..2^31-1 are not taken.
    void Add(int64_t number, TKind kind, int64_t field2, int64_t field3, bool fromStream = false) {
        // Numbers rising within a section, as writers list them: nothing to note.
        if (!fromStream && number >= 0 && number <= INT32_MAX &&
            (FEntries.empty() || FEntries.back().Number() < number)) {
            FEntries.emplace_back(number, kind, field2, field3);
            return;
        }
        AddAny(number, kind, field2, field3, fromStream);
    }
    // Room for that many more entries.
    void Reserve(size_t more);
    // Keeps one entry for each number, as the sections rank them; what was added becomes the table.
    // Until then the table is not to be asked.
    void Finish();
    void Clear();

    // The entry of the number; null when no section gives it.
    const TEntry* Find(int64_t number) const;
    // The same, looked for first at the entry `hint` names and just after it (numbers asked in
    // rising order cost no search); `hint` is set to the entry found.
    const TEntry* Find(int64_t number, size_t& hint) const {
        for (size_t i = hint; i < FEntries.size() && i < hint + 2; ++i)
            if (FEntries[i].Number() == number) return &FEntries[hint = i];
        const TEntry* e = Find(number);
        if (e) hint = Index(e);
        return e;
    }
    // Sorted by number, one for each.
    const std::vector<TEntry>& Entries() const { return FEntries; }
    size_t Index(const TEntry* entry) const { return static_cast<size_t>(entry - FEntries.data()); }
    bool Empty() const { return FEntries.empty(); }
    size_t Size() const { return FEntries.size(); }
    size_t Count(int64_t number) const { return Find(number) ? 1 : 0; }

private:
    void AddAny(int64_t number, TKind kind, int64_t field2, int64_t field3, bool fromStream);
    // Entries as added (newest section first) until Finish, then sorted, one for each number.
    std::vector<TEntry> FEntries;
    bool FSorted = true;        // numbers rise strictly through FEntries
    size_t FSectionBegin = 0;   // where the current section's entries begin
    size_t FTableEnd = SIZE_MAX;  // where its table's end (its stream's entries begin)
    bool FTableSorted = true;   // its table's numbers rise
};

}  // namespace e3
