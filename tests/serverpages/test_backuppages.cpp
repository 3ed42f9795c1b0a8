// The backup page, its log window, the emptying dialog and the history page built by the client
// from their text forms, driven through their buttons against real databases; screenshots kept
// as artefacts.
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <filesystem>
#include <map>

#include "DatabaseSupport.h"
#include "FrmBackup.h"
#include "FrmEmptyDB.h"
#include "FrmHistory.h"
#include "FrmLog.h"
#include "PageTestEnv.h"
#include "RowHold.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "e3DLDrawGrid.h"
#include "g3ClientPaths.h"

namespace {

namespace fs = std::filesystem;

class BackupPagesClientTest : public e3test::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        CopyLayouts({"FrmBackup", "FrmLog", "FrmEmptyDB", "FrmUserHistory"});
        Saved = d3::DatabaseSettings::Get();
        Database = Root + "/prod.fdb";
        d3::CreateFormsDatabase(Database, Saved.UserName, Saved.Password);
        d3::DatabaseSettings::Get().ProductionDatabaseName = Database;
        d3::DatabaseSettings::Get().DemoDatabaseName = Root + "/demo.fdb";
        Connection.DatabaseName = Database;
        fs::create_directories(Root + "/backup");
        Backups = std::make_unique<tool::TBackupDataList>(*Session, Root + "/backup");
        State.Backups = Backups;
        State.Connection = SharedConnection;
        State.BackupDirectory = [this] { return Root + "/backup"; };
        State.LocalDir = [this] { return Session->TempDir(); };
        auto stateOf = [this](g3::TServerUser&) { return &State; };
        App->AddForm<tool::TFormBackup>("FormBackup", stateOf);
        App->AddForm<tool::TFormLog>("FormLog", stateOf);
        EmptyForm = App->AddForm<tool::TFormEmptyDB>("FormEmptyDB", stateOf);
        Servers = std::make_unique<tool::THistoryServiceDataList>(*Session);
        Journal = std::make_unique<tool::THistoryDataList>(*Session, SharedConnection);
        App->AddForm<tool::TFormHistory>("FormHistory", [this](g3::TServerUser&) {
            return tool::THistoryLists{Servers.get(), Journal.get()};
        });
        RegisterHostOpen();
        InitSession();
        WriteForm("FormHost", e3test::PageHostForm("Backup", "660", "360"));
    }
    void TearDown() override {
        tool::SetSuiteServerSource(nullptr);
        Journal.reset();
        Servers.reset();
        Backups.reset();
        Connection.Disconnect();
        d3::DatabaseSettings::Get() = Saved;
        PageTest::TearDown();
    }

    int Count(const std::string& sql) { return testsupport::Count(Database, sql); }

    d3::DatabaseSettings Saved;
    std::string Database;
    std::shared_ptr<d3::TLocalDataSet> SharedConnection = std::make_shared<d3::TLocalDataSet>();
    d3::TLocalDataSet& Connection = *SharedConnection;
    tool::TBackupSession State;
    std::shared_ptr<tool::TBackupDataList> Backups;
    std::unique_ptr<tool::THistoryServiceDataList> Servers;
    std::unique_ptr<tool::THistoryDataList> Journal;
    tool::TFormEmptyDB* EmptyForm = nullptr;
};

}  // namespace

TEST_F(BackupPagesClientTest, BackupThroughTheLogWindowThenEmptyTheDatabase) {
    vcl::TComponent* page =
        OpenPage({"FrmBackup", "FormBackup", "FormBackup_Init", "FormBackup_spbRefresh_OnClick"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    auto* backup = Button(page, "spbBackup");
    auto* restore = Button(page, "spbRestore");
    auto* empty = Button(page, "spbEmptyDatabase");
    ASSERT_TRUE(backup && restore && empty);
    EXPECT_FALSE(restore->Enabled());
    Shot(Host, "FormBackup");

    // The log window: the session's database (production) offered; Start runs the backup under
    // the busy pointer; the window stays open, points to Close and has Close focused.
    bool started = false;
    vcl::TCustomForm* log = nullptr;
    int pointerDuringWork = 0;
    tool::SetSuiteServerSource([&] {  // asked while the work runs
        pointerDuringWork = log ? log->Cursor() : 0;
        return tool::TStoppedServerList{};
    });
    // How a run ended is said once, after Close; the window's label points to Close.
    const std::string outcome = "Close the window to see the result.";
    std::string shot = "FormLog_backup_done";
    Driver.OnModal = [&](vcl::TCustomForm& form) {
        auto* start = Button(&form, "spbStart");
        auto* close = Button(&form, "spbClose");
        EXPECT_TRUE(start && close);
        if (!start || !close) return vcl::mrCancel;
        log = &form;
        form.SetVisible(true);  // as its modal loop shows it
        EXPECT_EQ(vcl::GetPropText(*e3::FindComponentByName(&form, "rbProd"), "Checked"), "True");
        Shot(&form, "FormLog");
        pointerDuringWork = 0;
        e3test::UserClick(start);
        started = true;
        EXPECT_EQ(vcl::CursorToIdent(pointerDuringWork), "crHourGlass");
        EXPECT_EQ(vcl::CursorToIdent(form.Cursor()), "crDefault");
        // A finished backup leaves Start for another run; a finished restore does not, so that
        // its result waits for Close.
        EXPECT_EQ(start->Enabled(), shot == "FormLog_backup_done");
        EXPECT_EQ(vcl::GetPropText(*e3::FindComponentByName(&form, "lblInfo"), "Caption"), outcome);
        EXPECT_TRUE(close->Focused());
        Shot(&form, shot);
        form.SetVisible(false);
        Host->Peer()->activateWindow();  // as the end of a modal loop gives the focus back
        QCoreApplication::processEvents();
        log = nullptr;
        return vcl::mrOk;
    };
    e3test::UserClick(backup);
    ASSERT_TRUE(started);
    ASSERT_FALSE(Driver.Messages.empty()) << ProcessLog();
    EXPECT_EQ(Driver.Messages.back().Text, "Backup complete");
    ASSERT_EQ(Backups->Count(), 1);
    EXPECT_EQ(Backups->Item(0)->Kind, 'P');
    EXPECT_TRUE(restore->Enabled());

    // Restore of that production backup: the overwrite question answered "Yes".
    ASSERT_TRUE(Connection.Connect());
    ASSERT_TRUE(Connection.ExecSQL("INSERT INTO CONTACT (ID_CONTACT) VALUES (7)"));
    Connection.Disconnect();
    Driver.OnMessage = [](vcl::TMessageBoxRequest&) { return 0; };
    started = false;
    shot = "FormLog_restore_done";
    e3test::UserClick(restore);
    ASSERT_TRUE(started) << ProcessLog();
    EXPECT_EQ(Driver.Messages.back().Text,
              "Restoring of \"" + Database + "\" is done successfully");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 0);

    // The emptying dialog: OK, "Yes" to the question, the chain runs to its end.
    ASSERT_TRUE(Connection.Connect());
    ASSERT_TRUE(Connection.ExecSQL("INSERT INTO CONTACT (ID_CONTACT) VALUES (1)"));
    Connection.Disconnect();
    bool emptied = false;
    // Each step of the chain runs with the progress window on screen: one is kept as a picture.
    int steps = 0;
    Session->RegisterProcedure("case_InsertUpdate", [&](g3::TServerUser& s) {
        if (++steps == 2) {
            auto* gauge = vcl::As<vcl::TControl>(Client->FreeComponents().Find("FormGauge"));
            EXPECT_NE(gauge, nullptr);
            if (gauge) Shot(gauge, "FormGauge_emptying");
        }
        EmptyForm->InsertUpdate(s);
    });
    Driver.OnModal = [&](vcl::TCustomForm& form) {
        auto* ok = Button(&form, "sbtnOk");
        EXPECT_NE(ok, nullptr);
        if (!ok) return vcl::mrCancel;
        Shot(&form, "FormEmptyDB");
        e3test::UserClick(ok);
        emptied = true;
        return vcl::mrOk;
    };
    e3test::UserClick(empty);
    ASSERT_TRUE(emptied);
    EXPECT_EQ(steps, 4);  // the first step runs inside the OK handler itself
    EXPECT_EQ(Driver.Messages.back().Text, "Emptying of production database is done successfully.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 0);
}

TEST_F(BackupPagesClientTest, HistoryPageOpensWithItsButtons) {
    vcl::TComponent* page = OpenPage({"FrmUserHistory", "FormHistory", "FormHistory_Init",
                                      "FormUserHistory_spbHistoryRefresh_OnClick"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    ASSERT_TRUE(Button(page, "spbHistoryRefresh") && Button(page, "spbHistoryExport"));
    // Without a suite configuration only the all-servers row is listed, and its journal shown.
    ASSERT_EQ(Servers->Count(), 1);
    EXPECT_EQ(Journal->Count(), 0);
    Shot(Host, "FormHistory");
}

namespace {

// A key pressed and let go on a grid.
void GridKey(e3::Te3CustomDLDrawGrid* grid, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(grid->Peer(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(grid->Peer(), &release);
    QCoreApplication::processEvents();
}

// A part of a scroll bar where its style places it now (the thumb, the trough below it).
QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

// The left mouse button pressed, moved with and let go over a widget, as the user does.
void Mouse(QWidget* w, QEvent::Type type, QPoint pos) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The journal's description shown in a data row of the history grid.
std::string EntryShown(e3::Te3CustomDLDrawGrid* grid, int dataRow) {
    std::string text, second;
    grid->GetCellText(3, dataRow + grid->FixedRows(), text, second);
    return text;
}

}  // namespace

// A long journal: the first rows show at once, while the journal is counted beside the page
// (held here, in the engine, as long as the test wants). Every row shown is the row of its place;
// Ctrl+End, Down at the last row, and the scroll bar's thumb dragged or paged to its end reach
// the rows past the provisional size; the count, once let go, comes while the page waits and
// sets the grid's size without the rows shown being read again.
TEST_F(BackupPagesClientTest, HistoryGridShowsItsFirstRowsBeforeTheJournalIsCounted) {
    constexpr int kRows = 700;
    constexpr int kFirst = tool::THistoryDataList::kFirstRows;
    {
        // Row r has the key 3r + 1 and shows "entry <key>".
        ASSERT_TRUE(Connection.Connect());
        Connection.StartTransaction();
        d3::FbStatement block(Connection.Attachment());
        block.Prepare(Connection.EditTransaction(),
                      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                          std::to_string(kRows) +
                          ") DO BEGIN INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, JNDATE, JNTYPE, "
                          "JNDESCRIPTION) VALUES (3 * :I + 1, 301, '12.12.2026 10:00:00', 0, "
                          "'entry ' || CAST(3 * :I + 1 AS INTEGER)); I = I + 1; END END");
        block.Execute(Connection.EditTransaction());
        block.Free();
        Connection.Commit();
    }
    const auto entry = [](int row) { return "entry " + std::to_string(3 * row + 1); };
    // The counts stand at the first row, changed by a transaction the test keeps open.
    Journal->CountsWaitForWriters(true);
    auto held = std::make_unique<testsupport::TRowHold>(
        Database, "UPDATE JOURNAL SET JNTYPE = JNTYPE WHERE ID_JOURNAL = 1");
    vcl::TComponent* page = OpenPage({"FrmUserHistory", "FormHistory", "FormHistory_Init",
                                      "FormUserHistory_spbHistoryRefresh_OnClick"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(e3::FindComponentByName(page, "sdgHistoryList"));
    ASSERT_TRUE(grid && grid->DataList());
    e3::TCustomDGDataList* list = grid->DataList();
    QCoreApplication::processEvents();

    // The first rows, each in its place; the size is the rows read, and the grid waits.
    ASSERT_TRUE(list->RowCountPending());
    EXPECT_EQ(grid->RowCountCmd(), kFirst);
    for (int row = 0; row < grid->VisibleRowCount(); ++row) EXPECT_EQ(EntryShown(grid, row), entry(row));
    // The count waits while the page asks (as many times as it likes).
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, e3::TCustomDGDataList::kRowCountPollMs);
    }
    EXPECT_TRUE(list->RowCountPending());

    // Ctrl+End reaches the last row of the journal.
    grid->SetFocus();
    GridKey(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(list->RowCountPending());
    EXPECT_EQ(grid->RowCountCmd(), kRows);
    EXPECT_EQ(grid->RowCmd(), kRows - 1);
    EXPECT_EQ(EntryShown(grid, kRows - 1), entry(kRows - 1));
    EXPECT_EQ(EntryShown(grid, kRows - 2), entry(kRows - 2));

    // Down at the last row of the first ones goes on into the journal.
    e3test::UserClick(Button(page, "spbHistoryRefresh"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->RowCountPending());
    ASSERT_EQ(grid->RowCountCmd(), kFirst);
    grid->SetRowCmd(kFirst - 1);
    GridKey(grid, Qt::Key_Down);
    EXPECT_EQ(grid->RowCountCmd(), kRows);
    EXPECT_EQ(grid->RowCmd(), kFirst);
    EXPECT_EQ(EntryShown(grid, kFirst), entry(kFirst));

    // The scroll bar's thumb dragged to its end, and the trough clicked below the thumb until it
    // is there: the rows shown are the journal's last ones, the current row stays.
    auto* bar = grid->Peer()->findChild<QScrollBar*>();
    ASSERT_TRUE(bar && bar->orientation() == Qt::Vertical);
    for (const bool drag : {true, false}) {
        SCOPED_TRACE(drag ? "dragged" : "paged");
        e3test::UserClick(Button(page, "spbHistoryRefresh"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(list->RowCountPending());
        ASSERT_EQ(grid->RowCountCmd(), kFirst);
        grid->SetTopRow(grid->FixedRows());
        ASSERT_TRUE(bar->isVisible());
        ASSERT_LT(bar->value(), bar->maximum());
        const int current = grid->RowCmd();
        if (drag) {
            const QPoint thumb = ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
            Mouse(bar, QEvent::MouseButtonPress, thumb);
            // Half way down the first rows are all there is.
            Mouse(bar, QEvent::MouseMove, {thumb.x(), bar->height() / 2});
            EXPECT_TRUE(list->RowCountPending());
            Mouse(bar, QEvent::MouseMove, {thumb.x(), bar->height() - 1});
            Mouse(bar, QEvent::MouseButtonRelease, {thumb.x(), bar->height() - 1});
        } else {
            for (int clicks = 0; list->RowCountPending() && clicks < kFirst; ++clicks) {
                // Short of the end the grid still waits for its count.
                ASSERT_LT(bar->value(), bar->maximum());
                const QPoint trough = ScrollBarPart(bar, QStyle::SC_ScrollBarAddPage).center();
                Mouse(bar, QEvent::MouseButtonPress, trough);
                Mouse(bar, QEvent::MouseButtonRelease, trough);
            }
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->RowCountPending());
        EXPECT_EQ(grid->RowCountCmd(), kRows);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(grid->RowCmd(), current);
        const int top = grid->TopRow() - grid->FixedRows();
        EXPECT_EQ(top + grid->VisibleRowCount(), kRows);
        EXPECT_EQ(EntryShown(grid, top), entry(top));
        EXPECT_EQ(EntryShown(grid, kRows - 1), entry(kRows - 1));
        if (drag) Shot(Host, "FormHistoryDraggedToTheEnd");
    }

    // Refreshed again and the count let go: it arrives while the page waits and only sets the
    // size; the rows on screen stay as they were read.
    e3test::UserClick(Button(page, "spbHistoryRefresh"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->RowCountPending());
    ASSERT_EQ(grid->RowCountCmd(), kFirst);
    GridKey(grid, Qt::Key_Home, Qt::ControlModifier);
    std::map<int, std::string> shown;
    list->ForEachCachedRow([&](int row) { shown[row] = list->CachedRow(row); });
    for (int row = 0; row < grid->VisibleRowCount(); ++row) ASSERT_EQ(shown.count(row), 1u) << row;
    const std::int64_t read = Journal->RowsRead();
    held->LetGo();
    QElapsedTimer waited;
    waited.start();
    while (list->RowCountPending() && waited.elapsed() < 300'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, e3::TCustomDGDataList::kRowCountPollMs);
    ASSERT_FALSE(list->RowCountPending());
    EXPECT_EQ(grid->RowCountCmd(), kRows);
    EXPECT_EQ(Journal->RowsRead(), read);
    for (const auto& [row, text] : shown) ASSERT_EQ(list->CachedRow(row), text) << row;
    EXPECT_EQ(grid->RowCmd(), 0);
    Shot(Host, "FormHistoryCounted");
}

// Logged in to the demo database, the emptying dialog offers the demo database: OK and "Yes"
// empty that one, and the production database keeps its rows.
TEST_F(BackupPagesClientTest, TheEmptyingDialogOffersTheSessionsDatabase) {
    const std::string demo = d3::DatabaseSettings::Get().DemoDatabaseName;
    d3::CreateFormsDatabase(demo, Saved.UserName, Saved.Password);
    for (const std::string& db : {Database, demo}) {
        d3::TLocalDataSet writer;
        writer.DatabaseName = db;
        ASSERT_TRUE(writer.Connect());
        ASSERT_TRUE(writer.ExecSQL("INSERT INTO CONTACT (ID_CONTACT) VALUES (1)"));
        writer.Disconnect();
    }
    Connection.DatabaseName = demo;  // the session works on the demo database
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    vcl::TComponent* page =
        OpenPage({"FrmBackup", "FormBackup", "FormBackup_Init", "FormBackup_spbRefresh_OnClick"});
    ASSERT_NE(page, nullptr) << ProcessLog();
    std::string offered;
    Driver.OnModal = [&](vcl::TCustomForm& form) {
        auto* ok = Button(&form, "sbtnOk");
        EXPECT_NE(ok, nullptr);
        if (!ok) return vcl::mrCancel;
        for (const char* radio : {"rbtneVUK", "rbtneDemo"})
            if (vcl::GetPropText(*e3::FindComponentByName(&form, radio), "Checked") == "True")
                offered += radio;
        Shot(&form, "FormEmptyDB_demo_session");
        e3test::UserClick(ok);
        return vcl::mrOk;
    };
    std::string question;
    Driver.OnMessage = [&](vcl::TMessageBoxRequest& req) {
        if (question.empty()) question = req.Text;
        return 0;  // "Yes"
    };
    e3test::UserClick(Button(page, "spbEmptyDatabase"));
    EXPECT_EQ(offered, "rbtneDemo");
    EXPECT_EQ(question, "Are you sure you want to empty the demo database?");
    ASSERT_FALSE(Driver.Messages.empty());
    EXPECT_EQ(Driver.Messages.back().Text, "Emptying of demo database is done successfully.");
    EXPECT_EQ(testsupport::Count(demo, "SELECT COUNT(*) FROM CONTACT"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTACT"), 1);
}
