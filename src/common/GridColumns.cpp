// Sending the declared columns of a data-list grid to the client.
#include "GridColumns.h"

#include "g3Serv.h"

namespace tool {

void ApplyGridColumns(g3::TServerUser& session, const std::string& table,
                      std::span<const TGridColumn> columns, std::span<const std::string> captions) {
    session.SetOutput(table + ".ColCount", static_cast<int>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TGridColumn& c = columns[i];
        const std::string col = table + ".Columns[" + std::to_string(i) + "]";
        session.SetOutput(col + ".Width", c.Width);
        if (i < captions.size())
            session.SetOutput(col + ".Title.Caption", captions[i]);
        else if (c.Title && c.TitleKey)
            session.SetOutput(col + ".Title.Caption", session.DictionaryWord(c.TitleKey, c.Title));
        else if (c.Title)
            session.SetOutput(col + ".Title.Caption", c.Title);
        if (c.Flags & gcImageTitle)
            session.SetOutput(col + ".Title.TitleType", "csImage");
        else if (c.Flags & gcTextTitle)
            session.SetOutput(col + ".Title.TitleType", "csString");
        if (c.Flags & gcFixedWidth) session.SetOutput(col + ".FixedWidth", true);
        // An image column centres its cells on its own: the type goes before the alignment.
        if (c.Flags & gcImage) session.SetOutput(col + ".ColumnType", "csImage");
        if (c.Flags & gcInvertImage) session.SetOutput(col + ".ImageInvert", true);
        if (c.Flags & gcCentred) session.SetOutput(col + ".Alignment", "taCenter");
        if (c.Flags & gcVertCentred) session.SetOutput(col + ".VertAlign", "vaCenter");
    }
}

void ApplyRecordGrid(g3::TServerUser& session, const std::string& table,
                     std::span<const TGridColumn> columns) {
    session.SetOutput(table + ".DrawLines", false);
    session.SetOutput(table + ".RowSelect", true);
    ApplyGridColumns(session, table, columns);
    session.SetOutput(table + "._RedrawSize", "");
    session.SetOutput(table + ".TitleVisible", true);
}

}  // namespace tool
