// What a screen reader meets in the controls, read through Qt's accessibility interfaces on the
// offscreen platform: questions answered by keys alone, the page bar as a tab list, grids with
// every shown column, ticks as checkable cells and a row's values, the menu bar's letters, a
// message read once.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "E3TestEnv.h"
#include "e3Accessible.h"
#include "e3Accessible_p.h"
#include "e3DLDrawGrid.h"
#include "e3Label.h"
#include "e3Locale.h"
#include "e3Menus.h"
#include "e3MessageBox.h"
#include "e3NavigationBar.h"
#include "e3Panel.h"
#include "e3SpeedButton.h"

using namespace e3;

namespace {

QAccessibleInterface* Iface(vcl::TControl& c) {
    return QAccessible::queryAccessibleInterface(c.Peer());
}

// Sends a key to the widget that has the keyboard focus, as the keyboard does.
void KeyToFocus(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(target, &up);
}

// Shows each question as the program shows it and answers it with keys alone.
class KeyDriver : public vcl::TQtModalDriver {
public:
    std::function<void(TMessageForm&)> Act;
    int MessageBox(vcl::TMessageBoxRequest& req) override { return ExecuteButtonMessage(req); }
    int RunModal(vcl::TCustomForm& form) override {
        form.Show();
        QApplication::setActiveWindow(form.Peer());
        QApplication::processEvents();
        if (auto* box = vcl::As<TMessageForm>(&form); Act && box) Act(*box);
        form.Hide();
        return form.ModalResult();
    }
};

struct Questions : ::testing::Test {
    KeyDriver Driver;
    void SetUp() override {
        InstallAccessibility();
        vcl::SetModalDriver(&Driver);
    }
    void TearDown() override { vcl::SetModalDriver(nullptr); }
};

// A question's safe answer in either language, and the one Esc gives.
struct TQuestionCase {
    std::vector<std::string> Buttons;
    int Safe;
};
const TQuestionCase kQuestions[] = {
    {{"Yes", "No"}, 1},                 // the backup deletion
    {{"Sim", "N\u00e3o"}, 1},           // the same in Portuguese
    {{"Yes", "Cancel"}, 1},             // a session ended, a lock removed, a restore
    {{"Sim", "Cancelar"}, 1},
    {{"&Yes", "&No", "&Cancel"}, 2},    // the cancel button first
    {{"&Sim", "&N\u00e3o", "&Cancelar"}, 2},
};

TEST_F(Questions, EscapeGivesTheSafeAnswerAndTheFocusStartsOnIt) {
    const std::string text = "Are you sure you want to delete this backup file now?";
    for (const TQuestionCase& q : kQuestions) {
        const std::string what = q.Buttons.front() + "/" + q.Buttons.back();
        Driver.Act = [&](TMessageForm& f) {
            auto* safe = vcl::As<Te3_SpeedButton>(f.FindComponent("Button" + std::to_string(q.Safe)));
            ASSERT_NE(safe, nullptr);
            EXPECT_EQ(QApplication::focusWidget(), safe->Peer()) << what;
            KeyToFocus(Qt::Key_Escape);
        };
        EXPECT_EQ(ShowButtonMessage("Question", text, q.Buttons), q.Safe) << what << ": Escape";
        // Return on the button that has the focus when the question opens.
        Driver.Act = [](TMessageForm&) { KeyToFocus(Qt::Key_Return); };
        EXPECT_EQ(ShowButtonMessage("Question", text, q.Buttons), q.Safe) << what << ": Return";
    }
    // A message with one button: Escape closes it with that button.
    Driver.Act = [](TMessageForm&) { KeyToFocus(Qt::Key_Escape); };
    EXPECT_EQ(ShowButtonMessage("Information", "Backup complete", {"Ok"}), 0);
}

TEST_F(Questions, TheTextIsReadOnce) {
    const QString text = QStringLiteral("Are you sure you want to disconnect the selected user session?");
    int heard = -1;
    Driver.Act = [&](TMessageForm& f) {
        heard = 0;
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* i) {
            if (!i || i->state().invisible) return;
            for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description})
                if (i->text(t).contains(text)) ++heard;
            for (int k = 0; k < i->childCount(); ++k) walk(i->child(k));
        };
        QAccessibleInterface* box = Iface(f);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->role(), QAccessible::AlertMessage);
        // Named by its title; its text is its one label.
        EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Question"));
        EXPECT_EQ(box->text(QAccessible::Description), QString());
        walk(box);
        KeyToFocus(Qt::Key_Escape);
    };
    ShowButtonMessage("Question", text.toStdString(), {"Yes", "Cancel"});
    EXPECT_EQ(heard, 1);
}

// ---- the page bar ---------------------------------------------------------------------------

struct PageBar : ::testing::Test {
    e3test::TFormFixture F;
    Te3_NavigationBar* Bar = nullptr;
    void SetUp() override {
        InstallAccessibility();
        Bar = F.Make<Te3_NavigationBar>();
        Bar->SetBounds(0, 0, 400, 24);
        for (const char* page : {"Services", "Backup", "Export", "Import"}) Bar->AddButton(page, 1);
        F.Form->Show();
        QApplication::setActiveWindow(F.Form->Peer());
        QApplication::processEvents();
    }
};

TEST_F(PageBar, IsATabListOfItsPagesInScreenOrderNamedAfterTheCurrentPage) {
    QAccessibleInterface* list = Iface(*Bar);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    ASSERT_GE(list->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* tab = list->child(i);
        ASSERT_NE(tab, nullptr) << i;
        EXPECT_EQ(tab->role(), QAccessible::PageTab) << i;
        EXPECT_EQ(tab->text(QAccessible::Name).toStdString(),
                  Bar->GetItem(i)->MainButton()->Caption());
        EXPECT_EQ(list->indexOfChild(tab), i);
        EXPECT_EQ(tab->parent()->object(), Bar->Peer());
    }
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Services"));
    Bar->Peer()->setFocus();
    ASSERT_TRUE(Bar->HasKeyboardFocus());
    // Right turns the page: the new page's tab is the selected and focused one.
    KeyToFocus(Qt::Key_Right);
    ASSERT_EQ(Bar->CurrentGroup(), 1);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Backup"));
    for (int i = 0; i < 4; ++i) {
        const QAccessible::State s = list->child(i)->state();
        EXPECT_EQ(bool(s.selected), i == 1) << i;
        EXPECT_EQ(bool(s.focused), i == 1) << i;
    }
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), QStringLiteral("Backup"));
    // Without the focus the current tab is selected only.
    F.Form->Peer()->setFocus();
    EXPECT_FALSE(list->child(1)->state().focused);
    EXPECT_TRUE(list->child(1)->state().selected);
}

// ---- grids ----------------------------------------------------------------------------------

// A grid as the export list is: a tick column of pictures, a picture title, text columns; the
// first column is the grid's fixed one.
struct TickGrid {
    e3test::TFormFixture F;
    Te3_DLDrawGrid* Grid;
    TCustomDGDataList List{nullptr};
    std::vector<bool> Ticked{true, false, false};
    TickGrid() {
        InstallAccessibility();
        Grid = F.Make<Te3_DLDrawGrid>();
        Grid->SetBounds(0, 0, 400, 200);
        Grid->SetColCount(4);
        Grid->SetTitleVisible(true);
        Grid->SetRowCountCmd(3);
        Grid->Columns()->Column(0)->Title()->SetCaption("Checkmark");
        Grid->Columns()->Column(0)->Title()->SetTitleType(csImage);
        Grid->Columns()->Column(0)->SetColumnType(csImage);
        Grid->Columns()->Column(1)->Title()->SetCaption("Reference");
        Grid->Columns()->Column(2)->Title()->SetCaption("errorSmall");
        Grid->Columns()->Column(2)->Title()->SetTitleType(csImage);
        Grid->Columns()->Column(3)->Title()->SetCaption("Host and user");
        List.SetEvent("ONGETDATA", "TDLGetDataEvent",
                      vcl::MakeMethod("TDLGetDataEvent",
                                      TDLGetDataEvent([this](vcl::TObject*, int f, int n, int) {
                                          std::string s;
                                          for (int r = f; r < f + n; ++r)
                                              s += std::string(Ticked[r] ? "Checked" : "Unchecked") +
                                                   ">|<REF-" + std::to_string(r) + ">|<" +
                                                   std::to_string(r) + ">|<host" +
                                                   std::to_string(r) + " / user" +
                                                   std::to_string(r) + ">|<";
                                          List.SetTempData(s);
                                      })));
        Grid->SetDataList(&List);
        F.Form->Show();
        QApplication::processEvents();
        Grid->PrepareView();
    }
};

TEST(GridAccess, EveryShownColumnIsATableColumnWithAHeaderName) {
    TickGrid g;
    ASSERT_EQ(g.Grid->FixedCols(), 1);
    QAccessibleInterface* iface = Iface(*g.Grid);
    ASSERT_NE(iface, nullptr);
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->rowCount(), 3);
    const QStringList headers = {"Checkmark", "Reference", "Error", "Host and user"};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(table->columnDescription(c), headers[c]) << c;
    EXPECT_EQ(ImageMeaning("warningSmall.png"), "Warning");
    EXPECT_EQ(ImageMeaning("Attachment.png"), "Attachment");
}

// A picture title is named in the session's language through the installed word look-up,
// under a key of its own; a word the look-up does not know keeps its English meaning.
TEST(GridAccess, APictureTitleIsNamedByTheSessionsWord) {
    TickGrid g;
    std::vector<std::string> asked;
    SetWordLookup([&](const std::string& key, const std::string& text) {
        asked.push_back(key + "=" + text);
        return key == "e3Accessible.Picture.Checkmark" ? std::string("Selecionado") : std::string();
    });
    QAccessibleTableInterface* table = Iface(*g.Grid)->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnDescription(0), QStringLiteral("Selecionado"));
    EXPECT_EQ(table->columnDescription(1), QStringLiteral("Reference"));
    EXPECT_EQ(table->columnDescription(2), QStringLiteral("Error"));
    SetWordLookup(nullptr);
    EXPECT_EQ(table->columnDescription(0), QStringLiteral("Checkmark"));
    EXPECT_EQ(asked, (std::vector<std::string>{"e3Accessible.Picture.Checkmark=Checkmark",
                                               "e3Accessible.Picture.Error=Error"}));
}

TEST(GridAccess, ATickIsACheckableCellAndARowReadsItsValues) {
    TickGrid g;
    QAccessibleTableInterface* table = Iface(*g.Grid)->tableInterface();
    ASSERT_NE(table, nullptr);
    for (int r = 0; r < 3; ++r) {
        QAccessibleInterface* tick = table->cellAt(r, 0);
        ASSERT_NE(tick, nullptr);
        EXPECT_TRUE(tick->state().checkable) << r;
        EXPECT_EQ(bool(tick->state().checked), bool(g.Ticked[r])) << r;
        // Other cells are no check boxes, but for the one that has the focus (below).
        EXPECT_EQ(bool(table->cellAt(r, 1)->state().checkable), r == g.Grid->Row() - 1) << r;
        EXPECT_FALSE(table->cellAt(r, 3)->state().checkable) << r;
    }
    // A row is read once, cell by cell: each cell reads what it shows and describes nothing;
    // a tick reads its state in the session's words (a reader of this Qt hears no cell's
    // check state), an unticked one too, and no picture's name.
    EXPECT_EQ(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("checked"));
    SetWordLookup([](const std::string& key, const std::string&) {
        return key == "e3Accessible.Tick.Unchecked" ? std::string("não marcado") : std::string();
    });
    EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("não marcado"));
    SetWordLookup(nullptr);
    const QStringList row1 = {"not checked", "REF-1", "1", "host1 / user1"};
    for (int c = 0; c < 4; ++c) {
        QAccessibleInterface* cell = table->cellAt(1, c);
        EXPECT_EQ(cell->text(QAccessible::Name), row1[c]) << c;
        EXPECT_EQ(cell->text(QAccessible::Description), QString()) << c;
    }
    EXPECT_EQ(table->cellAt(1, 1)->text(QAccessible::Value), QStringLiteral("REF-1"));
    // The cell that has the focus (the row's first scrollable one) carries the row's tick.
    g.Grid->Peer()->setFocus();
    for (int r = 0; r < 3; ++r) {
        g.Grid->SetRowCmd(r);
        QAccessibleInterface* focus = Iface(*g.Grid)->focusChild();
        ASSERT_NE(focus, nullptr) << r;
        EXPECT_EQ(table->cellAt(r, 1), focus) << r;
        EXPECT_TRUE(focus->state().checkable) << r;
        EXPECT_EQ(bool(focus->state().checked), bool(g.Ticked[r])) << r;
        EXPECT_FALSE(table->cellAt(r, 3)->state().checkable) << r;
    }
}

// Pictures read by their meaning in the session's language; an empty picture reads nothing;
// a column of pictures without a title is named by the session's word for it, and without
// one it is a margin that is no column of the table.
TEST(GridAccess, APictureCellReadsItsMeaningAndAnEmptyOneNothing) {
    e3test::TFormFixture f;
    InstallAccessibility();
    auto* grid = f.Make<Te3_DLDrawGrid>();
    grid->SetName("sdgStates");
    grid->SetBounds(0, 0, 300, 120);
    grid->SetColCount(3);
    grid->SetTitleVisible(true);
    grid->SetRowCountCmd(2);
    grid->Columns()->Column(0)->SetColumnType(csImage);
    grid->Columns()->Column(1)->Title()->SetCaption("Name");
    grid->Columns()->Column(2)->SetColumnType(csImage);
    TCustomDGDataList list(nullptr);
    list.SetEvent("ONGETDATA", "TDLGetDataEvent",
                  vcl::MakeMethod("TDLGetDataEvent",
                                  TDLGetDataEvent([&](vcl::TObject*, int first, int n, int) {
                                      std::string s;
                                      for (int r = first; r < first + n; ++r)
                                          s += std::string(r == 0 ? "stopped" : "") + ">|<Server" +
                                               std::to_string(r) + ">|<>|<";
                                      list.SetTempData(s);
                                  })));
    grid->SetDataList(&list);
    f.Form->Show();
    QApplication::processEvents();
    grid->PrepareView();
    struct TCase {
        bool Portuguese;
        QString Header, Stopped;
    };
    for (const TCase& c : {TCase{false, "State", "Stopped"}, TCase{true, "Estado", "Parado"}}) {
        SetWordLookup([&](const std::string& key, const std::string& text) -> std::string {
            if (key == "e3Accessible.Column.sdgStates.0") return c.Header.toStdString();
            if (key == "e3Accessible.Picture.Stopped") return c.Stopped.toStdString();
            return c.Portuguese ? std::string() : text;
        });
        QAccessibleTableInterface* table = Iface(*grid)->tableInterface();
        ASSERT_NE(table, nullptr);
        // The margin at the right has neither title nor word.
        ASSERT_EQ(table->columnCount(), 2) << c.Portuguese;
        EXPECT_EQ(table->columnDescription(0), c.Header);
        EXPECT_EQ(table->columnDescription(1), QStringLiteral("Name"));
        EXPECT_EQ(table->cellAt(0, 0)->text(QAccessible::Name), c.Stopped);
        EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name), QString()) << "an empty picture";
        EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Value), QString());
        EXPECT_EQ(table->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("Server1"));
    }
    SetWordLookup(nullptr);
    grid->SetDataList(nullptr);
}

// ---- menus ----------------------------------------------------------------------------------

// Alt and a letter open the menu of that letter, in either language, while the menus of other
// pages are hidden.
TEST(MenuLetters, AHiddenMenuKeepsNoLetter) {
    e3test::TFormFixture f;
    auto* menu = new Te3_MainMenu(f.Form.get());
    std::vector<Te3MenuItem*> items;
    for (const char* caption : {"&File", "&Services", "&Database", "Hi&story", "&Help"}) {
        auto* it = new Te3MenuItem(f.Form.get());
        it->SetCaption(caption);
        auto* sub = new Te3MenuItem(f.Form.get());
        sub->SetCaption("&Refresh");
        it->Add(sub);
        menu->AddMenuItem(it);
        items.push_back(it);
    }
    items[1]->SetVisible(false);  // the page of the services does not show
    f.Form->Show();
    QApplication::processEvents();
    QMenuBar* bar = f.Form->MenuBar();
    ASSERT_NE(bar, nullptr);
    auto mnemonics = [&] {
        QStringList keys;
        for (QAction* a : bar->actions())
            if (a->isVisible()) keys << QKeySequence::mnemonic(a->text()).toString();
        QStringList hidden;
        for (QAction* a : bar->actions())
            if (!a->isVisible() && !QKeySequence::mnemonic(a->text()).isEmpty())
                hidden << a->text();
        return std::make_pair(keys, hidden);
    };
    auto [keys, hidden] = mnemonics();
    EXPECT_EQ(keys, QStringList({"Alt+F", "Alt+D", "Alt+S", "Alt+H"}));
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
    // The captions in Portuguese, the history's page showing and the database's not.
    const char* pt[] = {"&Arquivo", "&Servi\u00e7os", "&Banco de dados", "&Hist\u00f3rico", "A&juda"};
    for (int i = 0; i < 5; ++i) items[i]->SetCaption(pt[i]);
    items[2]->SetVisible(false);
    std::tie(keys, hidden) = mnemonics();
    EXPECT_EQ(keys, QStringList({"Alt+A", "Alt+H", "Alt+J"}));
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
    // A hidden item still reads its caption.
    for (QAction* a : bar->actions()) {
        if (!a->isVisible()) {
            EXPECT_FALSE(a->text().isEmpty());
        }
    }
}

}  // namespace

// ---- a dialog's block of text ---------------------------------------------------------------

// A panel of a dialog that holds labels only (an About window's texts) reads as one text, line
// by line in reading order (labels on one line, a caption and its value, joined), its hidden
// labels left out, with no labels of its own to read again; on a window that is no dialog it
// stays a pane of labels.
TEST(TextBlock, ADialogsPanelOfLabelsReadsAsOneTextLineByLine) {
    InstallAccessibility();
    e3test::TFormFixture f;
    f.Form->SetBorderStyle(3);
    auto* panel = f.Make<Te3_Panel>();
    panel->SetBounds(0, 0, 400, 200);
    auto label = [&](const char* caption, int left, int top, bool visible = true) {
        auto* l = f.Make<Te3_Label>(panel);
        l->SetAutoSize(false);
        l->SetBounds(left, top, 120, 18);
        l->SetCaption(caption);
        l->SetVisible(visible);
    };
    label("Tel:", 8, 50);
    label("+351 21 000 0000", 142, 50);
    label("Versão 1.0", 200, 6);
    label("Server Manager", 8, 4);
    label("Internet:", 8, 70, false);
    label("Portugal", 142, 30);
    f.Form->Show();
    QApplication::processEvents();
    QAccessibleInterface* block = Iface(*panel);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->role(), QAccessible::StaticText);
    EXPECT_EQ(block->text(QAccessible::Name),
              QStringLiteral("Server Manager Versão 1.0\nPortugal\nTel: +351 21 000 0000"));
    EXPECT_EQ(block->childCount(), 0);

    f.Form->SetBorderStyle(2);
    EXPECT_EQ(block->role(), QAccessible::Pane);
    EXPECT_GE(block->childCount(), 5);
}

// An announcement is a notification that stands under the application: a reader says its text
// alone, not the window and the labels around the control that speaks again.
TEST(Announcements, StandUnderTheApplication) {
    InstallAccessibility();
    e3test::TFormFixture f;
    auto* label = f.Make<Te3_Label>();
    label->SetBounds(8, 8, 200, 18);
    f.Form->Show();
    QApplication::processEvents();
    auto* speaker = new QWidget(label->Peer());
    speaker->setAccessibleName(QStringLiteral("Database is being restored..."));
    TAccAnnouncement said(speaker);
    EXPECT_EQ(said.role(), QAccessible::Notification);
    EXPECT_EQ(said.text(QAccessible::Name), QStringLiteral("Database is being restored..."));
    ASSERT_NE(said.parent(), nullptr);
    EXPECT_EQ(said.parent()->role(), QAccessible::Application);
}
