// The export, import, settings and designated-states pages in the main window of the real
// program on a demo installation, driven through their buttons: one application exported to a
// ZIP and imported back into another folder (rows and stored files equal), settings and
// designated states saved and read back after a restart; screenshots of each state.
#include <QAccessible>
#include <QAccessibleInterface>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "DLExport.h"
#include "FrmTools.h"
#include "GUIUser.h"
#include "PageJourneys.h"
#include "TestSupport.h"
#include "e3Common.h"
#include "e3DLDrawGrid.h"
#include "u3Utils.h"

namespace {

const char* const kPassword = "pages-S\u00e9cret";

e3::journeys::TShots Shots() {
    return {std::string(E3_TEST_ARTEFACT_DIR) + "/pages", {}};
}

// Every session log of the installation, joined.
std::string SessionLogs(const std::string& root) {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root + "/log", ec))
        if (e.path().extension() == ".log") all += testsupport::ReadAll(e.path().string());
    return all;
}

// The lines of `log` past its first `from` characters that the installation's own log level
// (2) would keep.
std::string KeptLines(const std::string& log, size_t from) {
    std::string kept;
    size_t at = std::min(from, log.size());
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (line.find(" L1 ") != std::string::npos || line.find(" L2 ") != std::string::npos)
            kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

int PageIndex(const std::string& frame) {
    for (int i = 0; i < tool::kToolsPageCount; ++i)
        if (frame == tool::ToolsPage(i).Frame) return i;
    return -1;
}

// The header names a screen reader reads for the grid's columns whose title is a picture, in
// column order.
std::vector<std::string> PictureHeaders(vcl::TControl* control) {
    std::vector<std::string> out;
    auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(control);
    QAccessibleInterface* iface =
        grid ? QAccessible::queryAccessibleInterface(grid->Peer()) : nullptr;
    QAccessibleTableInterface* table = iface ? iface->tableInterface() : nullptr;
    if (!table) return out;
    // The table's columns are the columns the grid shows, in their order.
    int column = 0;
    for (int pos = 0; pos < grid->ColCount(); ++pos) {
        e3::TDLColumn* col = grid->Column(grid->ColumnMap(pos));
        if ((col && !col->Visible()) || grid->ColWidth(pos) <= 0) continue;
        if (col && col->Title()->TitleType() == e3::csImage)
            out.push_back(table->columnDescription(column).toStdString());
        ++column;
    }
    return out;
}

}  // namespace

// A demo installation whose export list can show (its layout needs the date edit).
class ExportPages : public ::testing::Test {
protected:
    void SetUp() override {
        e3::RegisterControlClasses();
        if (!vcl::FindClass("Te3_DateEdit"))
            GTEST_SKIP() << "the export list's layout needs the date edit, not in this build";
        ASSERT_TRUE(FDemo.Made());
    }
    testsupport::TempDir FTmp{"e3pages"};
    e3::journeys::TDemoInstallation FDemo{E3_MAKE_DEMO, FTmp / "demo", kPassword};
};

// Pressing check boxes (an application's in the export list, the settings page's automatic
// check) writes no line the installation's log level keeps (the run logs every message).
TEST_F(ExportPages, CheckBoxPressesWriteNoLogLine) {
    tour::TScriptedDriver driver;
    bool pressed = false;
    const int rc = e3::journeys::RunWithMainWindow(FDemo, driver, [&](vcl::TCustomForm& main) {
        const int exportPage = PageIndex("FormExport"), settingsPage = PageIndex("FormSettings");
        ASSERT_GE(exportPage, 0);
        ASSERT_GE(settingsPage, 0);
        e3::journeys::ShowPage(main, exportPage);
        auto* browse = vcl::As<vcl::TControl>(tour::Find(&main, "BrowseGrid"));
        ASSERT_NE(browse, nullptr);
        auto& selected = *tool::Session()->Exchange().Selected;
        const std::string before = SessionLogs(FDemo.Root());
        for (int row : {0, 1, 0, 1}) {
            const int count = selected.Checked.Count();
            e3::journeys::ClickGridCell(browse, 0, row);
            EXPECT_TRUE(e3::journeys::WaitUntil([&] { return selected.Checked.Count() != count; }))
                << row;
        }
        EXPECT_EQ(selected.Checked.Count(), 0);
        std::string after = SessionLogs(FDemo.Root());
        EXPECT_EQ(KeptLines(after, before.size()), "")
            << "written on the export list's check boxes";

        e3::journeys::ShowPage(main, settingsPage);
        auto* automatic = vcl::As<vcl::TControl>(tour::Find(&main, "chkCheckEnable"));
        ASSERT_NE(automatic, nullptr);
        const std::string settled = SessionLogs(FDemo.Root());
        tour::Click(automatic);
        tour::Click(automatic);
        tour::Settle();
        after = SessionLogs(FDemo.Root());
        EXPECT_EQ(KeptLines(after, settled.size()), "")
            << "written on the settings page's check box";
        pressed = true;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(pressed);
}

TEST_F(ExportPages, ExportOneApplicationAndImportItBackIntoAnotherFolder) {
    tour::TScriptedDriver driver;
    const auto shots = Shots();
    bool walked = false;
    const int rc = e3::journeys::RunWithMainWindow(FDemo, driver, [&](vcl::TCustomForm& main) {
        const std::string zip = e3::journeys::ExportJourney(main, FDemo, driver, shots);
        if (zip.empty()) return;
        e3::journeys::ImportSettingsJourney(main, FDemo, driver, shots);
        e3::journeys::ImportJourney(main, FDemo, driver, shots);
        walked = true;
    });
    EXPECT_EQ(rc, 0);
    std::string seen;
    for (const auto& w : driver.Shown) seen += w + " ";
    for (const auto& m : driver.Messages) seen += "[" + m.Text + "] ";
    EXPECT_TRUE(walked) << seen << FDemo.SessionLogFrom("Executed procedure", 400);
}

// Every application of the demo installation travels: each one checked with its check box and
// exported (a package procedure's as its package, the design procedure's as its rows), then every
// archive imported back. The demo's history journal carries times of day.
TEST_F(ExportPages, EveryDemoApplicationExportsAndImportsBack) {
    const std::vector<std::string> references = {"PT-2026-0001", "PT-2026-0002", "PT-2026-0003",
                                                 "PT-2026-0004", "TM-2026-0011", "TM-2026-0012",
                                                 "DS-2026-0021", "PT-2025-0907", "DS-2026-0022"};
    tour::TScriptedDriver driver;
    const e3::journeys::TShots shots{std::string(E3_TEST_ARTEFACT_DIR) + "/pages-all", {}};
    int midnight = -1, journal = -1;
    std::vector<std::string> zips;
    const int rc = e3::journeys::RunWithMainWindow(FDemo, driver, [&](vcl::TCustomForm& main) {
        auto q = tool::Session()->Connection().NewQuery();
        q->SetSQLText(
            "SELECT COUNT(*), SUM(CASE WHEN EXTRACT(HOUR FROM JNDATE) = 0 AND EXTRACT(MINUTE "
            "FROM JNDATE) = 0 THEN 1 ELSE 0 END) FROM JOURNAL");
        q->Open();
        journal = q->Fields(0).AsInteger();
        midnight = q->Fields(1).AsInteger();
        zips = e3::journeys::ExportApplicationsJourney(main, FDemo, driver, shots, references);
        if (zips.size() != references.size()) return;
        e3::journeys::ImportSettingsJourney(main, FDemo, driver, shots);
        e3::journeys::ImportAllJourney(main, FDemo, driver, shots, references);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(zips.size(), references.size());
    EXPECT_GT(journal, 0);
    EXPECT_EQ(midnight, 0);
}

// The export and import lists' picture columns (the tick, error, warning, information and
// attachment columns) are read by their names in the session's language.
TEST_F(ExportPages, PictureColumnsAreReadInTheSessionsLanguage) {
    struct Case {
        const char* Lang;
        std::vector<std::string> Export, Import;
    } cases[] = {
        {"pt",
         {"Selecionado", "Erro", "Aviso", "Informa\u00e7\u00e3o", "Anexos"},
         {"Selecionado", "Anexos"}},
        {"en",
         {"Selected", "Error", "Warning", "Information", "Attachments"},
         {"Selected", "Attachments"}},
    };
    const std::string suite = FDemo.Root() + "/suite/suite.ini";
    for (const Case& c : cases) {
        u3::WriteIniString(suite, "General", "Default Language", c.Lang);
        tour::TScriptedDriver driver;
        bool read = false;
        const int rc = e3::journeys::RunWithMainWindow(FDemo, driver, [&](vcl::TCustomForm& main) {
            e3::journeys::ShowPage(main, PageIndex("FormExport"));
            EXPECT_EQ(PictureHeaders(vcl::As<vcl::TControl>(tour::Find(&main, "BrowseGrid"))),
                      c.Export)
                << c.Lang;
            e3::journeys::ShowPage(main, PageIndex("FormImport"));
            EXPECT_EQ(PictureHeaders(vcl::As<vcl::TControl>(tour::Find(&main, "grdImportBrowse"))),
                      c.Import)
                << c.Lang;
            read = true;
        });
        EXPECT_EQ(rc, 0) << c.Lang;
        EXPECT_TRUE(read) << c.Lang;
    }
    u3::WriteIniString(suite, "General", "Default Language", "en");
}

TEST(Pages, SettingsAndDesignatedStatesSurviveARestart) {
    testsupport::TempDir tmp("e3pages");
    e3::journeys::TDemoInstallation demo(E3_MAKE_DEMO, tmp / "demo", kPassword);
    ASSERT_TRUE(demo.Made());
    const auto shots = Shots();
    {
        tour::TScriptedDriver driver;
        EXPECT_EQ(e3::journeys::RunWithMainWindow(demo, driver,
                                                  [&](vcl::TCustomForm& main) {
                                                      e3::journeys::SettingsJourney(main, demo,
                                                                                    driver, shots);
                                                  }),
                  0);
    }
    tour::TScriptedDriver driver;
    EXPECT_EQ(e3::journeys::RunWithMainWindow(demo, driver,
                                              [&](vcl::TCustomForm& main) {
                                                  e3::journeys::SettingsReadBackJourney(
                                                      main, demo, driver, shots);
                                              }),
              0);
}

// The export page's "Apply Filter" button reloads the list with the dates typed: switching the
// filter on reloads nothing, each press of the button applies the dates shown.
TEST_F(ExportPages, ApplyFilterButtonAppliesTheDates) {
    tour::TScriptedDriver driver;
    bool pressed = false;
    const int rc = e3::journeys::RunWithMainWindow(FDemo, driver, [&](vcl::TCustomForm& main) {
        e3::journeys::ShowPage(main, PageIndex("FormExport"));
        auto ctl = [&](const char* name) {
            return vcl::As<vcl::TControl>(tour::Find(&main, name));
        };
        auto* enable = ctl("chbEnableFilter");
        auto* apply = ctl("spbApplyFilter");
        auto* start = ctl("dedtStart");
        auto* end = ctl("dedtEndDate");
        ASSERT_TRUE(enable && apply && start && end);
        auto& selected = *tool::Session()->Exchange().Selected;
        const size_t all = selected.Rows().size();
        ASSERT_GT(all, 0u);
        EXPECT_FALSE(apply->Enabled());
        tour::Click(enable);
        ASSERT_TRUE(apply->Enabled());
        vcl::SetPropText(*start, "DateString", "01.01.1990");
        vcl::SetPropText(*end, "DateString", "02.01.1990");
        EXPECT_EQ(selected.Rows().size(), all);
        tour::Click(apply);
        EXPECT_TRUE(e3::journeys::WaitUntil([&] { return selected.Rows().empty(); }))
            << selected.Rows().size() << " rows after the filter";
        vcl::SetPropText(*end, "DateString", "31.12.2099");
        tour::Click(apply);
        EXPECT_TRUE(e3::journeys::WaitUntil([&] { return selected.Rows().size() == all; }))
            << selected.Rows().size() << " of " << all << " rows after the filter";
        pressed = true;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(pressed);
}
