// The columns of a data-list grid declared as data (width, title, how the cells and the title
// are drawn), and the functions that send such a declaration to the grid on the client.
#pragma once

#include <span>
#include <string>

namespace g3 {
class TServerUser;
}

namespace tool {

// How a column is drawn besides its width and title; combined with '|'. What a flag does not
// name is left to the grid as it stands.
enum TGridColumnFlags : unsigned {
    gcFixedWidth = 1u << 0,   // keeps its width when the grid scales its columns
    gcImage = 1u << 1,        // the cells name images ("csImage")
    gcInvertImage = 1u << 2,  // the images drawn inverted on the selected row
    gcCentred = 1u << 3,      // the cells centred across ("taCenter")
    gcVertCentred = 1u << 4,  // the cells centred up and down ("vaCenter")
    gcImageTitle = 1u << 5,   // the title names an image ("csImage")
    gcTextTitle = 1u << 6,    // the title is text ("csString"), set so explicitly
};

// One column. A grid's columns are a constant array of these beside the grid's code.
struct TGridColumn {
    int Width = 0;
    // The caption; with TitleKey, the dictionary's default text for it. Null: no caption is
    // sent and the grid keeps the one it has.
    const char* Title = nullptr;
    unsigned Flags = 0;
    // The dictionary key through which the caption is translated; null: Title as written.
    const char* TitleKey = nullptr;
};

// Sends "<table>.ColCount" and then each column's properties, in order. A caption in
// `captions` (by column, where given) replaces the declared title of its column.
void ApplyGridColumns(g3::TServerUser& session, const std::string& table,
                      std::span<const TGridColumn> columns,
                      std::span<const std::string> captions = {});

// The columns of a list of records: whole rows selected, no cell lines, titles shown.
void ApplyRecordGrid(g3::TServerUser& session, const std::string& table,
                     std::span<const TGridColumn> columns);

}  // namespace tool
