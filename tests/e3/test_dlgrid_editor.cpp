// The grid's in-place editor styles on real widgets: the ellipsis button, the drop-down pick
// list (its size, its place on the screen, its incremental search, its keys and its mouse), the
// alignment the owner gives, and a picture of each style (kept as artefacts/inplace/*.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include "E3TestEnv.h"
#include "e3DLDrawGrid.h"

using namespace e3;

namespace {

// Sends a synthetic mouse event straight to the widget and handles it before returning. The global
// position comes from the widget's own mapping. A release reports no buttons held, because the
// button is already up; every other type reports `held`.
void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton b = Qt::LeftButton,
           Qt::MouseButtons held = Qt::LeftButton) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), b,
                  type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A press and a release at one point with no move between, so the widget sees a click that never
// left its place.
void Click(QWidget* w, QPoint pos) {
    Mouse(w, QEvent::MouseButtonPress, pos);
    Mouse(w, QEvent::MouseButtonRelease, pos);
}

// Sends the press and then the release synchronously. `text` rides on both, so a widget that reads
// the typed character from the event sees it.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Works only for lowercase letters: the key code is the offset from Key_A. For example, 'b' gives
// Key_B with the text "b".
void Type(QWidget* w, char ch) {
    Key(w, Qt::Key_A + (ch - 'a'), Qt::NoModifier, QString(QChar(ch)));
}

// A grid in a shown form whose cell (1,1) opens an editor of the given style, with a pick list
// of the given items, and that logs its editor events.
struct TEditGrid {
    // Owns the form that the grid is made on, so the grid lives as long as this fixture.
    e3test::TFormFixture F;
    Te3_DLDrawGrid* Grid;
    // Read by the edit-style handler each time the grid asks, so setting it after construction
    // changes the next editor opened.
    TEditStyle Style = esSimple;
    TDLAlignment Align = taLeftJustify;
    // Handed out on every pick-list request. Changing it between two drops (as the pick-list test
    // does) gives the second drop the new items.
    std::vector<std::string> Items;
    // The cell text the editor loads. "Bulgaria" is item 2 of Countries, so an opened list selects
    // row 2.
    std::string Text = "Bulgaria";
    // Tags appended by the event handlers in the order the events fire, such as "picklist 1,1",
    // "change", "cancel" or "ellipsis".
    std::vector<std::string> Log;

    // The handlers capture `this`, so a TEditGrid must stay at its address while the grid lives;
    // it is never copied or moved in these tests.
    explicit TEditGrid(TEditStyle style, QPoint formAt = QPoint(40, 40)) : Style(style) {
        F.Form->SetBounds(formAt.x(), formAt.y(), 400, 200);
        Grid = F.Make<Te3_DLDrawGrid>();
        Grid->SetBounds(0, 0, 380, 180);
        // Column 1 is the edited column, and its 120 pixels set the editor's width.
        Grid->SetColWidth(1, 120);
        // Without goEditing the grid shows no in-place editor.
        Grid->SetOptions(Grid->Options() | goEditing);
        Grid->SetEvent("ONGETEDITSTYLE", "TGetEditStyleEvent",
                       vcl::MakeMethod("TGetEditStyleEvent",
                                       TGetEditStyleEvent([this](vcl::TObject*, int, int,
                                                                 TEditStyle& s) { s = Style; })));
        Grid->SetEvent("ONGETEDITALIGN", "TGetEditAlignEvent",
                       vcl::MakeMethod("TGetEditAlignEvent",
                                       TGetEditAlignEvent([this](vcl::TObject*, int, int,
                                                                 TDLAlignment& a) { a = Align; })));
        // Each request logs the asking cell. The editor cell is (1,1), so one drop logs "picklist
        // 1,1".
        Grid->SetEvent(
            "ONGETPICKLIST", "TGetPicklistEvent",
            vcl::MakeMethod(
                "TGetPicklistEvent",
                TGetPicklistEvent([this](vcl::TObject*, int c, int r, std::vector<std::string>& l) {
                    l = Items;
                    Log.push_back("picklist " + std::to_string(c) + "," + std::to_string(r));
                })));
        Grid->SetEvent(
            "ONGETEDITTEXT", "TGetEditEvent",
            vcl::MakeMethod("TGetEditEvent", TGetEditEvent([this](vcl::TObject*, int, int,
                                                                  std::string& v) { v = Text; })));
        // Record appends the given tag to Log whenever the named event fires.
        e3test::Record(*Grid, "OnEditButtonClick", Log, "ellipsis");
        e3test::Record(*Grid, "OnEditChange", Log, "change");
        e3test::Record(*Grid, "OnCancelEdit", Log, "cancel");
        F.Form->Show();
        // Put where asked once shown (a window that shows is fitted onto its screen): near the
        // screen's bottom the form may hang below it, as a user may drag it.
        F.Form->SetBounds(formAt.x(), formAt.y(), 400, 200);
        // Makes the grid the form's active control so the editor it opens can take the focus.
        F.Form->SetActiveControl(Grid);
    }
    // Focuses cell (1,1) and shows its editor. Returns null when the editor is not a
    // TRxInplaceEdit, which the tests catch with ASSERT_TRUE. Activating its window lets focus and
    // key handling run as for a window the user clicked.
    TRxInplaceEdit* Open() {
        Grid->FocusCell(1, 1, true);
        Grid->ShowEditor();
        auto* ed = dynamic_cast<TRxInplaceEdit*>(Grid->InplaceEditor());
        if (ed) ed->activateWindow();
        return ed;
    }
};

// Returns the first n names, at most 20. The order matters to the search test: "Abkhazia" and "Abu
// Dhabi" come after "Austria", so "ab" lands on row 3 and not row 0.
std::vector<std::string> Countries(int n) {
    static const char* names[] = {"Austria", "Belgium", "Bulgaria", "Abkhazia",  "Abu Dhabi",
                                  "Croatia", "Cyprus",  "Czechia",  "Denmark",   "Estonia",
                                  "Finland", "France",  "Germany",  "Greece",    "Hungary",
                                  "Ireland", "Italy",   "Latvia",   "Lithuania", "Luxembourg"};
    std::vector<std::string> v;
    for (int i = 0; i < n && i < 20; ++i) v.push_back(names[i]);
    return v;
}

QPoint ButtonCentre(TRxInplaceEdit* ed) {
    return ed->ButtonRect().center();
}

// Writes the image to E3_TEST_ARTEFACT_DIR/inplace/<name>.png, creating the folder first if
// needed.
void SaveShot(const QImage& img, const std::string& name) {
    const std::string dir = std::string(E3_TEST_ARTEFACT_DIR) + "/inplace";
    QDir().mkpath(QString::fromStdString(dir));
    img.save(QString::fromStdString(dir + "/" + name + ".png"));
}

}  // namespace

TEST(DLInplaceStyles, EachStyleHasItsButtonTextAreaAndAlignment) {
    // The scroll-bar extent is the width expected of the editor's button.
    const int sb = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    struct Case {
        const char* name;
        TEditStyle style;
        TDLAlignment align;
        Qt::Alignment qt;
    } cases[] = {
        {"Simple", esSimple, taLeftJustify, Qt::AlignLeft},
        {"Ellipsis", esEllipsis, taRightJustify, Qt::AlignRight},
        {"PickList", esPickList, taCenter, Qt::AlignHCenter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh grid and form for each case, so no editor state carries over.
        TEditGrid g(c.style);
        g.Align = c.align;
        TRxInplaceEdit* ed = g.Open();
        ASSERT_TRUE(ed);
        EXPECT_EQ(ed->EditStyle(), c.style);
        EXPECT_EQ(ed->Alignment(), c.align);
        // Tested with & because the editor's Qt alignment may carry vertical flags besides the
        // horizontal one.
        EXPECT_TRUE(ed->alignment() & c.qt);
        EXPECT_EQ(ed->text().toStdString(), "Bulgaria");
        // Loading the text raised no change.
        EXPECT_TRUE(std::find(g.Log.begin(), g.Log.end(), "change") == g.Log.end());
        if (c.style == esSimple) {
            EXPECT_TRUE(ed->ButtonRect().isEmpty());
            EXPECT_EQ(ed->EditRect(), ed->rect());
        } else {
            // The button fills the right edge at full height. For example, with an editor 120 wide
            // and sb 16 it is QRect(104, 0, 16, height).
            EXPECT_EQ(ed->ButtonRect(), QRect(ed->width() - sb, 0, sb, ed->height()));
            EXPECT_EQ(ed->EditRect().left(), 2);
            EXPECT_EQ(ed->EditRect().top(), 2);
            // right()+1 is the exclusive right edge, so the text area keeps a 2-pixel gap before
            // the button, as it does at the left and top.
            EXPECT_EQ(ed->EditRect().right() + 1, ed->width() - sb - 2);
            EXPECT_EQ(ed->cursor().shape(), Qt::IBeamCursor);
            // A move with no button held over the button turns the I-beam into an arrow.
            Mouse(ed, QEvent::MouseMove, ButtonCentre(ed), Qt::NoButton, Qt::NoButton);
            EXPECT_EQ(ed->cursor().shape(), Qt::ArrowCursor);
        }
        EXPECT_EQ(ed->PickList() != nullptr, c.style == esPickList);
        const QImage shot = ed->grab().toImage();
        SaveShot(shot, c.name);
        if (c.style == esEllipsis) {
            // Three black 2-by-2 dots in the middle of the raised button.
            const int x = ed->ButtonRect().left() + ed->ButtonRect().width() / 2 - 1;
            const int y = ed->ButtonRect().top() + ed->ButtonRect().height() / 2 - 1;
            for (int dx : {-4, 0, 4})
                EXPECT_EQ(e3test::PixelAt(shot, x + dx + 1, y + 1), QColor(Qt::black)) << dx;
            EXPECT_NE(e3test::PixelAt(shot, x + 2, y), QColor(Qt::black));
        }
    }
}

TEST(DLInplaceStyles, AnOpenPickListOfTwentyShowsEightRowsAndAScrollBar) {
    TEditGrid g(esPickList);
    g.Items = Countries(20);
    TRxInplaceEdit* ed = g.Open();
    ASSERT_TRUE(ed);
    // A click on the button drops the list, asking for its items exactly once.
    Click(ed, ButtonCentre(ed));
    ASSERT_TRUE(ed->ListVisible());
    TPopupListbox* list = ed->ActiveList();
    ASSERT_TRUE(list && list->isVisible());
    EXPECT_EQ(g.Log, std::vector<std::string>({"picklist 1,1"}));
    // Eight rows of 11 pixels plus a 4-pixel frame give 92 pixels; the viewport gets the 88 that
    // fit whole rows.
    EXPECT_EQ(list->height(), 8 * 11 + 4);
    EXPECT_EQ(list->viewport()->height(), 8 * 11);  // whole rows only
    EXPECT_EQ(list->count(), 20);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // At least as wide as the editor and its button together.
    EXPECT_GE(list->width(), ed->width() + ed->ButtonWidth());
    // Below the editor, at its left edge; the editor's text is the selected item.
    EXPECT_EQ(list->pos(), ed->mapToGlobal(QPoint(0, ed->height())));
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->SelectedText(), "Bulgaria");
    // A tool window on top that takes neither the activation nor the focus.
    EXPECT_TRUE(list->windowFlags() & Qt::Tool);
    EXPECT_TRUE(list->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(list->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(list->testAttribute(Qt::WA_ShowWithoutActivating));
    // With no parent the list is a top-level window of its own, which lets it reach outside the
    // form.
    EXPECT_EQ(list->parentWidget(), nullptr);
    EXPECT_FALSE(list->hasFocus());
    // Composite picture: the editor on top and the list below it, on white where the two widths
    // differ.
    QImage open(list->width(), ed->height() + list->height(), QImage::Format_ARGB32);
    open.fill(Qt::white);
    {
        QPainter p(&open);
        p.drawImage(0, 0, ed->grab().toImage());
        p.drawImage(0, ed->height(), list->grab().toImage());
    }
    SaveShot(open, "PickListOpen");
    // A press on the button closes the open list again without taking anything.
    Mouse(ed, QEvent::MouseButtonPress, ButtonCentre(ed));
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_FALSE(list->isVisible());
    Mouse(ed, QEvent::MouseButtonRelease, ButtonCentre(ed));
    EXPECT_EQ(ed->text().toStdString(), "Bulgaria");
    // Three items: three rows, no scroll bar, the editor's width.
    g.Items = Countries(3);
    Click(ed, ButtonCentre(ed));
    // 3 × 11 + 4 = 37 pixels, with no scroll bar needed.
    EXPECT_EQ(list->height(), 3 * 11 + 4);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list->width(), ed->width());
    // Closes the list so the grid is left in a plain state.
    Key(ed, Qt::Key_Escape);
}

TEST(DLInplaceStyles, NearTheScreenBottomTheListOpensAboveTheEditor) {
    QScreen* sc = QGuiApplication::primaryScreen();
    ASSERT_TRUE(sc);
    const int bottom = sc->geometry().bottom();
    // The form starts 60 pixels above the screen's bottom, so there is no room below the editor
    // for a full list.
    TEditGrid g(esPickList, QPoint(40, bottom - 60));
    g.Items = Countries(20);
    TRxInplaceEdit* ed = g.Open();
    ASSERT_TRUE(ed);
    const QPoint top = ed->mapToGlobal(QPoint(0, 0));
    // Precondition of the case: a list dropped below would end past the screen, since bottom+1 is
    // the screen's exclusive lower edge.
    ASSERT_GT(top.y() + ed->height() + 8 * 11 + 4, bottom + 1);
    // Alt+Down drops the list from the keyboard, and Alt+Up below closes it.
    Key(ed, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(ed->ListVisible());
    TPopupListbox* list = ed->ActiveList();
    // Opened above the editor: its bottom edge meets the editor's top.
    EXPECT_EQ(list->pos(), QPoint(top.x(), top.y() - list->height()));
    Key(ed, Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(ed->ListVisible());
}

TEST(DLInplaceStyles, TypingSearchesTheOpenListAndAPauseStartsANewSearch) {
    TEditGrid g(esPickList);
    g.Items = Countries(20);
    TRxInplaceEdit* ed = g.Open();
    ASSERT_TRUE(ed);
    Key(ed, Qt::Key_Down, Qt::AltModifier);
    TPopupListbox* list = ed->ActiveList();
    ASSERT_TRUE(list && ed->ListVisible());
    // A fake clock drives the search's pause. The steps below show that a gap of 4000 keeps the
    // search going and 4001 starts it anew.
    int64_t now = 100000;
    list->Clock = [&now] { return now; };
    // The keys go to the list through the editor, which keeps its text meanwhile.
    Type(ed, 'a');
    EXPECT_EQ(list->currentRow(), 0);
    now += 300;
    // "ab" skips Austria and finds Abkhazia, row 3.
    Type(ed, 'b');
    EXPECT_EQ(list->SearchText(), "ab");
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(ed->text().toStdString(), "Bulgaria");
    // Past the pause the typed 'b' starts a new search, which finds Belgium, row 1.
    now += 4001;
    Type(ed, 'b');
    EXPECT_EQ(list->SearchText(), "b");
    EXPECT_EQ(list->currentRow(), 1);
    // Within the pause the search goes on; Backspace starts it anew.
    now += 4000;
    Type(ed, 'u');
    EXPECT_EQ(list->SearchText(), "bu");
    EXPECT_EQ(list->currentRow(), 2);
    Key(ed, Qt::Key_Backspace);
    EXPECT_EQ(list->SearchText(), "");
    // After Backspace, "f" finds Finland, row 10.
    Type(ed, 'f');
    EXPECT_EQ(list->currentRow(), 10);
    // The arrow keys move in the list too.
    Key(ed, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 11);
    // Enter takes the item, closes the list and leaves the editor open.
    g.Log.clear();
    Key(ed, Qt::Key_Return);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_TRUE(g.Grid->EditorShowing());
    EXPECT_EQ(ed->text().toStdString(), "France");
    EXPECT_EQ(g.Log, std::vector<std::string>({"change"}));
    // Esc closes the list without taking anything; the next Esc cancels the editor.
    Key(ed, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(list->SelectedText(), "France");
    // 'c' moves the selection to Croatia, which the following Escape must not take.
    Type(ed, 'c');
    g.Log.clear();
    Key(ed, Qt::Key_Escape);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_TRUE(g.Grid->EditorShowing());
    EXPECT_EQ(ed->text().toStdString(), "France");
    EXPECT_TRUE(g.Log.empty());
    // With the list closed, Escape now cancels the editor itself.
    Key(ed, Qt::Key_Escape);
    EXPECT_FALSE(g.Grid->EditorShowing());
    EXPECT_EQ(g.Log, std::vector<std::string>({"cancel"}));
}

TEST(DLInplaceStyles, TheMouseTakesAnItemOnlyWhenReleasedInTheList) {
    TEditGrid g(esPickList);
    g.Items = Countries(20);
    TRxInplaceEdit* ed = g.Open();
    ASSERT_TRUE(ed);
    // Pressed on the button and dragged onto the list: the release there takes the item.
    Mouse(ed, QEvent::MouseButtonPress, ButtonCentre(ed));
    TPopupListbox* list = ed->ActiveList();
    ASSERT_TRUE(list && ed->ListVisible());
    EXPECT_TRUE(ed->Pressed());
    // Scrolled to the top so that row 4 is on screen and its rectangle is valid.
    list->scrollToTop();
    const QRect row4 = list->visualItemRect(list->item(4));
    const QPoint inList = list->viewport()->mapToGlobal(row4.center());
    // The drag reaching the list hands the mouse over, so the editor stops tracking.
    Mouse(ed, QEvent::MouseMove, ed->mapFromGlobal(inList), Qt::NoButton);
    EXPECT_FALSE(ed->Tracking());
    // Hovering with no button held selects the row under the pointer.
    Mouse(list->viewport(), QEvent::MouseMove, row4.center(), Qt::NoButton);
    EXPECT_EQ(list->currentRow(), 4);
    // The release over row 4 takes "Abu Dhabi".
    Mouse(list->viewport(), QEvent::MouseButtonRelease, row4.center());
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(ed->text().toStdString(), "Abu Dhabi");
    // A click on an item takes it.
    Click(ed, ButtonCentre(ed));
    ASSERT_TRUE(ed->ListVisible());
    const QRect row1 = list->visualItemRect(list->item(1));
    Click(list->viewport(), row1.center());
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(ed->text().toStdString(), "Belgium");
    // Released outside the list: closed, nothing taken.
    Click(ed, ButtonCentre(ed));
    ASSERT_TRUE(ed->ListVisible());
    // Pressed on row 0 but released at (-20, -20), outside the viewport.
    Mouse(list->viewport(), QEvent::MouseButtonPress, list->visualItemRect(list->item(0)).center());
    Mouse(list->viewport(), QEvent::MouseButtonRelease, QPoint(-20, -20));
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(ed->text().toStdString(), "Belgium");
    // A press on another control closes the list without taking anything.
    Click(ed, ButtonCentre(ed));
    ASSERT_TRUE(ed->ListVisible());
    // Moves the selection so that a wrongly taken item would change the text away from "Belgium".
    Key(ed, Qt::Key_Down);
    // A press on the grid's own widget at (5, 150), outside the editor.
    Mouse(g.Grid->Peer(), QEvent::MouseButtonPress, QPoint(5, 150));
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(ed->text().toStdString(), "Belgium");
    // So does losing the focus.
    Click(ed, ButtonCentre(ed));
    ASSERT_TRUE(ed->ListVisible());
    Key(ed, Qt::Key_Down);
    // The focus loss is sent directly, with no real focus change.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(ed, &out);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(ed->text().toStdString(), "Belgium");
}

TEST(DLInplaceStyles, TheEllipsisClicksByMouseAndByCtrlEnter) {
    TEditGrid g(esEllipsis);
    TRxInplaceEdit* ed = g.Open();
    ASSERT_TRUE(ed);
    // `clicks` is the number of "ellipsis" events each step must raise.
    struct Step {
        const char* what;
        std::function<void()> act;
        int clicks;
    } steps[] = {
        {"click on the button", [&] { Click(ed, ButtonCentre(ed)); }, 1},
        {"released off the button",
         [&] {
             Mouse(ed, QEvent::MouseButtonPress, ButtonCentre(ed));
             EXPECT_TRUE(ed->Pressed());
             // Dragging off the button drops its pressed look, so the release there clicks
             // nothing.
             Mouse(ed, QEvent::MouseMove, QPoint(3, 3));
             EXPECT_FALSE(ed->Pressed());
             Mouse(ed, QEvent::MouseButtonRelease, QPoint(3, 3));
         },
         0},
        {"click on the text", [&] { Click(ed, QPoint(5, ed->height() / 2)); }, 0},
        {"right click on the button",
         [&] {
             // The right button neither presses nor clicks the button.
             Mouse(ed, QEvent::MouseButtonPress, ButtonCentre(ed), Qt::RightButton,
                   Qt::RightButton);
             Mouse(ed, QEvent::MouseButtonRelease, ButtonCentre(ed), Qt::RightButton);
         },
         0},
        {"double click on the button: the second press is ignored",
         [&] {
             // The click raises one event; the double-click's second press is ignored, so the
             // total stays 1.
             Click(ed, ButtonCentre(ed));
             Mouse(ed, QEvent::MouseButtonDblClick, ButtonCentre(ed));
             EXPECT_FALSE(ed->Pressed());
             Mouse(ed, QEvent::MouseButtonRelease, ButtonCentre(ed));
         },
         1},
        {"Ctrl+Enter", [&] { Key(ed, Qt::Key_Return, Qt::ControlModifier); }, 1},
    };
    // Each step starts from an empty log and must leave the editor open with its text untouched.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        g.Log.clear();
        s.act();
        EXPECT_EQ(std::count(g.Log.begin(), g.Log.end(), "ellipsis"), s.clicks);
        EXPECT_FALSE(ed->Tracking());
        EXPECT_TRUE(g.Grid->EditorShowing());
        EXPECT_EQ(ed->text().toStdString(), "Bulgaria");
    }
    // A pressed button is drawn flat with its dots one pixel down and right.
    Mouse(ed, QEvent::MouseButtonPress, ButtonCentre(ed));
    SaveShot(ed->grab().toImage(), "EllipsisPressed");
    Mouse(ed, QEvent::MouseButtonRelease, ButtonCentre(ed));
    // Plain Enter ends the editing as before.
    Key(ed, Qt::Key_Return);
    EXPECT_FALSE(g.Grid->EditorShowing());
}
