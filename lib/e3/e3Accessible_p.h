// The interfaces of the control families (private to the accessibility unit and its tests).
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <string>

namespace vcl {
class TControl;
}

namespace e3 {

class Te3CustomDLDrawGrid;
class Te3GlyphButton;

// What every interface of a control shares: the control behind the peer, its name (the
// caption or the label that names it), its description (the hint) and the states Qt's widget
// interface works out, with the control's own enabled state.
class TAccControl : public QAccessibleWidget {
public:
    TAccControl(QWidget* w, QAccessible::Role role);
    vcl::TControl* Control() const;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override;
};

// A button of the library (speed buttons, colour buttons): a push button, a toggle button
// when it belongs to a group, a page tab when it is a main button of a navigation bar.
class TAccButton : public TAccControl {
public:
    TAccButton(QWidget* w, QAccessible::Role role) : TAccControl(w, role) {}
    Te3GlyphButton* Button() const;
    // A page tab while it is a main button of a navigation bar (it becomes one after its
    // widget was made).
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString& action) const override;
};

// A navigation bar: a page tab list, as Qt's tab bar is read. It is named after the current
// page; its children are its page tabs (the main buttons) in the order of the pages, before
// anything else it holds.
class TAccPageBar : public TAccControl {
public:
    explicit TAccPageBar(QWidget* w) : TAccControl(w, QAccessible::PageTabList) {}
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    // The tab of the current page, or nullptr.
    QAccessibleInterface* CurrentTab() const;

private:
    QList<QWidget*> Children() const;
};

// A radio button of the library (its widget does not take part in Qt's exclusive groups: the
// control keeps its group itself).
class TAccRadio : public TAccControl {
public:
    explicit TAccRadio(QWidget* w) : TAccControl(w, QAccessible::RadioButton) {}
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
};

// A label: static text whose name is what it shows.
class TAccLabel : public TAccControl {
public:
    explicit TAccLabel(QWidget* w) : TAccControl(w, QAccessible::StaticText) {}
    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override;
};

// A form: a window, a dialog, or an alert for a message box (named by its title).
class TAccForm : public TAccControl {
public:
    TAccForm(QWidget* w, QAccessible::Role role) : TAccControl(w, role) {}
    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
};

// The gauge: a progress bar with its value.
class TAccGauge : public TAccControl, public QAccessibleValueInterface {
public:
    explicit TAccGauge(QWidget* w) : TAccControl(w, QAccessible::ProgressBar) {}
    void* interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override { return 0; }
};

// A notice a window shows (a QLabel marked by SpeakAsAlert): an alert that reads its text.
class TAccNotice : public QAccessibleWidget {
public:
    explicit TAccNotice(QWidget* w) : QAccessibleWidget(w, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override;
};

// An announcement (Announce): a notification that a screen reader reads out as it shows. It
// stands under the application, not under the window or control that speaks through it: a
// reader says the text alone, where it would say the window and the labels around it again with
// every announcement (and after a job, which holds the program up, it reads them so).
class TAccAnnouncement : public QAccessibleWidget {
public:
    explicit TAccAnnouncement(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}
    QAccessibleInterface* parent() const override;
};

// A panel: a pane, or a window's status line, whose name is the texts of the labels on it, or
// a dialog's block of text (labels only), read as one static text of its labels' lines with no
// children of its own.
class TAccPanel : public TAccControl {
public:
    explicit TAccPanel(QWidget* w) : TAccControl(w, QAccessible::Pane) {}
    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    bool TextBlock() const;
};

class TAccGridCell;

// A data-list grid as a table: its data rows and shown columns, a column header per column,
// the cells named by their header and reading their text from the grid's cache (rows on screen
// are fetched as the grid fetches them for painting), the current row or the ticked rows as
// the selection.
class TAccGrid : public TAccControl, public QAccessibleTableInterface {
public:
    explicit TAccGrid(QWidget* w) : TAccControl(w, QAccessible::Table) {}
    ~TAccGrid() override;
    Te3CustomDLDrawGrid* Grid() const;
    void* interface_cast(QAccessible::InterfaceType t) override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    // The data column shown at table column `column`, or -1.
    int DataColumn(int column) const;
    // Whether the grid's column at position `pos` is a table column.
    bool Exposed(int pos) const;
    // The name of data column `dc`'s header.
    QString HeaderName(int dc) const;
    // The grid row of table row `row`.
    int GridRow(int row) const;
    // The text of a cell, fetched as painting fetches it when its row is on screen.
    QString CellText(int row, int column) const;
    // The header cell of a column (row -1) or a data cell.
    QAccessibleInterface* Cell(int row, int column) const;
    // Whether the cell shows a tick (the picture "Checked" or "Unchecked" of a picture
    // column), and whether it is ticked.
    bool CheckCell(int row, int column, bool& checked) const;
    // Whether the row shows a tick, and whether it is ticked.
    bool RowTick(int row, bool& checked) const;
    // Whether the cell is the grid's current cell (the one that has the focus while the grid
    // has it).
    bool IsFocusCell(int row, int column) const;
    // The texts of the row's shown text columns, in the order shown.
    QString RowText(int row) const;
    // What a cell shows as it is read: its text, what its picture means in the session's
    // language, nothing for an empty picture, a tick's state in the session's words.
    QString ShownText(int row, int column) const;
    // Tells which tick of the current row changed since the row was last seen.
    void CheckStatesChanged();
    // Tells what changed in the row the user is on since it was last seen while the grid
    // showed: the row gone from a shorter list, or (with `valuesToo`) the values it shows now.
    void RowValuesChanged(bool valuesToo);
    // Forgets every cell and header (the rows or columns changed).
    void Reset();
    // Forgets the row last seen (the grid hid).
    void Forget();

private:
    mutable QHash<quint64, QAccessible::Id> FCells;
    // The current row and the ticks it showed when last seen (by table column).
    int FTickRow = -1;
    QHash<int, bool> FTicks;
    // The current row as last seen while the grid showed: its place, the text that names it
    // (its first text), what each column showed, and the number of rows.
    struct TRowSeen {
        bool Valid = false;
        int Row = -1, Rows = 0;
        QString Key;
        QStringList Texts;
        QStringList Pictures;  // the picture each column shows (its name), or nothing
    };
    TRowSeen FSeen;
    TRowSeen CurrentRowSeen() const;
    // The first text of a row (its name as a user scans it).
    QString RowKey(int row) const;
    // What each column of a row shows, as it is read.
    QStringList RowTexts(int row) const;
};

// A cell or a column header of a grid.
class TAccGridCell : public QAccessibleInterface,
                     public QAccessibleTableCellInterface,
                     public QAccessibleTextInterface {
public:
    TAccGridCell(TAccGrid* grid, int row, int column) : FGrid(grid), FRow(row), FColumn(column) {}
    void* interface_cast(QAccessible::InterfaceType t) override;
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    // Table cell.
    int columnExtent() const override { return 1; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    int columnIndex() const override { return FColumn; }
    int rowExtent() const override { return 1; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int rowIndex() const override { return FRow; }
    bool isSelected() const override;
    QAccessibleInterface* table() const override { return FGrid; }

    // Text (read only).
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = *end = 0;
        return QString();
    }

private:
    QString Content() const;
    TAccGrid* FGrid;
    int FRow, FColumn;  // FRow -1: the column header
};

// The factory Qt asks for the interface of every object (installed by InstallAccessibility).
QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object);

}  // namespace e3
