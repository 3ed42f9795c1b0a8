// The columns of a data-list grid declared as data, one row a column: its width, its title, the
// key its rows are sorted by and the properties that say how its cells and title are drawn, each
// sent as the grid is told it; and the functions that send such a declaration to the grid on the
// client.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace g3 {
class TServerUser;
class TDGDataListServer;
}

namespace tool {

// A value as a column is told it: a number, a text or a truth value. `Stem` stands for the
// column's caption once more, without its file extension (a title that names an image).
struct TGridValue {
    enum TKind : unsigned char { None, Number, Text, Truth, Stem };
    TKind Kind = None;
    int Int = 0;
    const char* Str = nullptr;

    constexpr TGridValue() = default;
    constexpr TGridValue(int value) : Kind(Number), Int(value) {}
    constexpr TGridValue(const char* value) : Kind(Text), Str(value) {}
    constexpr TGridValue(bool value) : Kind(Truth), Int(value ? 1 : 0) {}
    static constexpr TGridValue CaptionStem() {
        TGridValue v;
        v.Kind = Stem;
        return v;
    }
};

// One property of a column: its name under "<table>.Columns[<i>]." and its value.
struct TGridProp {
    const char* Name = nullptr;
    TGridValue Value;
};

// The properties the grids set, in the forms they send them.
inline constexpr TGridProp gpFixedWidth{"FixedWidth", true};  // keeps its width when scaled
inline constexpr TGridProp gpCentred{"Alignment", "taCenter"};
inline constexpr TGridProp gpVertCentred{"VertAlign", "vaCenter"};
inline constexpr TGridProp gpImageCells{"ColumnType", "csImage"};  // the cells name images
inline constexpr TGridProp gpInvertImage{"ImageInvert", true};     // inverted on the selected row
// The column tells the rows apart (a reference, a file name): the grid gives it the width of its
// widest value where the other columns have room, and shows a value it cuts whole on hover.
inline constexpr TGridProp gpShowWhole{"ShowWhole", true};
// The same told by number: 2 an image (cells or title), 0 a text title, 2 centred across,
// 1 centred up and down.
inline constexpr TGridProp gpImageCellsNo{"ColumnType", 2};
inline constexpr TGridProp gpImageTitleNo{"Title.TitleType", 2};
inline constexpr TGridProp gpTextTitleNo{"Title.TitleType", 0};
inline constexpr TGridProp gpCentredNo{"Alignment", 2};
inline constexpr TGridProp gpVertCentredNo{"VertAlign", 1};

// A column's rows are not sorted by a key of this table.
struct TNoSortKey {
    constexpr explicit operator bool() const { return false; }
};

inline constexpr std::size_t kMaxColumnProps = 6;
using TGridProps = std::array<TGridProp, kMaxColumnProps>;

// One column. A grid's columns are a constant array of these beside the grid's code. Sent in
// this order: ".Width" (when given), ".Title.Caption" (when there is one), the properties in
// the order written; `Late` properties follow once every column has been sent.
template <class Key = TNoSortKey>
struct TGridColumn {
    TGridValue Width{};
    // The caption; with TitleKey, the dictionary's default text for it. Null: no caption is
    // sent and the grid keeps the one it has.
    const char* Title = nullptr;
    TGridProps Props{};
    // What the rows are sorted by when the column's title is clicked (a comparison of two
    // records, or the name of a field of the query); empty: a click sorts nothing.
    Key SortKey{};
    // The dictionary key through which the caption is translated; null: Title as written.
    const char* TitleKey = nullptr;
    TGridProps Late{};
};

// The parts of ApplyGridColumns that do not depend on the key.
void SendGridColumnCount(g3::TServerUser& session, const std::string& table, std::size_t count);
void SendGridColumn(g3::TServerUser& session, const std::string& table, std::size_t index,
                    const TGridValue& width, const char* title, const char* titleKey,
                    const TGridProps& props, const std::string* caption);
void SendGridColumnProps(g3::TServerUser& session, const std::string& table, std::size_t index,
                         const TGridProps& props, const std::string* caption);

// Sends "<table>.ColCount" and then each column's properties, in order. A caption in
// `captions` (by column, where given) replaces the declared title of its column.
template <class Key>
void ApplyGridColumns(g3::TServerUser& session, const std::string& table,
                      std::span<const TGridColumn<Key>> columns,
                      std::span<const std::string> captions = {}) {
    auto caption = [&](std::size_t i) { return i < captions.size() ? &captions[i] : nullptr; };
    SendGridColumnCount(session, table, columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TGridColumn<Key>& c = columns[i];
        SendGridColumn(session, table, i, c.Width, c.Title, c.TitleKey, c.Props, caption(i));
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
        SendGridColumnProps(session, table, i, columns[i].Late, caption(i));
}

template <class Key, std::size_t N>
void ApplyGridColumns(g3::TServerUser& session, const std::string& table,
                      const TGridColumn<Key> (&columns)[N],
                      std::span<const std::string> captions = {}) {
    ApplyGridColumns(session, table, std::span<const TGridColumn<Key>>(columns), captions);
}

// The columns of a list of records: whole rows selected, no cell lines, titles shown (with
// `showHint`, cell hints too).
void BeginRecordGrid(g3::TServerUser& session, const std::string& table);
void EndRecordGrid(g3::TServerUser& session, const std::string& table, bool showHint);

template <class Key, std::size_t N>
void ApplyRecordGrid(g3::TServerUser& session, const std::string& table,
                     const TGridColumn<Key> (&columns)[N], bool showHint = false) {
    BeginRecordGrid(session, table);
    ApplyGridColumns(session, table, columns);
    EndRecordGrid(session, table, showHint);
}

// Serves `list` under `name` to the grid `grid` of the session's window; an empty list says so
// in the session's language.
void ServeDataList(g3::TServerUser& session, const std::string& name, g3::TDGDataListServer& list,
                   const std::string& grid);

}  // namespace tool
