// Sending the declared columns of a data-list grid to the client.
#include "GridColumns.h"

#include "g3DataList.h"
#include "g3Serv.h"
#include "u3Utils.h"

namespace tool {

namespace {

// Sends a data-list grid's column setup to the client as outputs named after the grid's table,
// with each column addressed as "table.Columns[i]". SendGridColumn sends a column's width, its
// title and then its properties. The title is resolved once and also handed to every property
// whose value derives from it. SendValue picks the output's type from each value's declared kind.
// BeginRecordGrid and EndRecordGrid bracket a grid shown as whole-row records, and ServeDataList
// registers a list with the session and points the grid at it.
std::string ColumnName(const std::string& table, std::size_t index) {
    return table + ".Columns[" + std::to_string(index) + "]";
}

// Sends one value in the form it is declared in.
void SendValue(g3::TServerUser& session, const std::string& name, const TGridValue& value,
               const std::string* caption) {
    // A None value sends nothing, so the client keeps whatever it had.
    switch (value.Kind) {
        case TGridValue::Number:
            session.SetOutput(name, value.Int);
            break;
        case TGridValue::Text:
            // A null Str is sent as an empty text rather than skipped.
            session.SetOutput(name, std::string(value.Str ? value.Str : ""));
            break;
        case TGridValue::Truth:
            session.SetOutput(name, value.Int != 0);
            break;
        case TGridValue::Stem:
            // A Stem value is taken from the column's caption with its extension changed to empty,
            // or is empty when there is no caption.
            session.SetOutput(name, u3::ChangeFileExt(caption ? *caption : std::string(), ""));
            break;
        case TGridValue::None:
            break;
    }
}

}  // namespace

void SendGridColumnCount(g3::TServerUser& session, const std::string& table, std::size_t count) {
    session.SetOutput(table + ".ColCount", static_cast<int>(count));
}

void SendGridColumn(g3::TServerUser& session, const std::string& table, std::size_t index,
                    const TGridValue& width, const char* title, const char* titleKey,
                    const TGridProps& props, const std::string* caption) {
    const std::string col = ColumnName(table, index);
    SendValue(session, col + ".Width", width, caption);
    std::string shown;
    // An explicit caption wins; a title with a key is looked up in the session's dictionary, with
    // the title as its default.
    if (caption)
        shown = *caption;
    else if (title && titleKey)
        shown = session.DictionaryWord(titleKey, title);
    else if (title)
        shown = title;
    // Without caption or title no title is sent and the properties get a null caption, so their
    // Stem values send an empty text.
    if (caption || title) session.SetOutput(col + ".Title.Caption", shown);
    SendGridColumnProps(session, table, index, props, caption || title ? &shown : nullptr);
}

void SendGridColumnProps(g3::TServerUser& session, const std::string& table, std::size_t index,
                         const TGridProps& props, const std::string* caption) {
    const std::string col = ColumnName(table, index);
    // Entries without a name are skipped.
    for (const TGridProp& p : props)
        if (p.Name) SendValue(session, col + "." + p.Name, p.Value, caption);
}

void BeginRecordGrid(g3::TServerUser& session, const std::string& table) {
    session.SetOutput(table + ".DrawLines", false);
    session.SetOutput(table + ".RowSelect", true);
}

void EndRecordGrid(g3::TServerUser& session, const std::string& table, bool showHint) {
    session.SetOutput(table + "._RedrawSize", "");
    if (showHint) session.SetOutput(table + ".ShowHint", "True");
    session.SetOutput(table + ".TitleVisible", true);
}

void ServeDataList(g3::TServerUser& session, const std::string& name, g3::TDGDataListServer& list,
                   const std::string& grid) {
    session.AddDGDataListServer(name, &list);
    list.SetEmptyStr(
        session.DictionaryWord("DataList.EmptyStr", "There are no items to show in this view"));
    session.SetOutput(grid + ".DataList", name);
}

}  // namespace tool
