// Every text form of the installation loads into a window or frame (unknown classes are only
// logged, a load that ends early is a failure).
#include <filesystem>

#include "ClientTestEnv.h"
#include "e3DLDrawGrid.h"
#include "e3GroupBox.h"
#include "g3ClientPaths.h"

using e3test::ClientTest;

TEST_F(ClientTest, EveryInstalledTextFormLoads) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(E3_RESOURCE_DIR) / "config" / "tfm";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) GTEST_SKIP() << "no text forms yet";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".tfm") continue;
        ++count;
        std::string before = ProcessLog();
        g3::TMemoryTextStream s(e3test::ReadAll(entry.path().string()));
        std::unique_ptr<vcl::TComponent> built(e3::LoadTextForm(s));
        EXPECT_NE(built, nullptr) << entry.path();
        std::string added = ProcessLog().substr(before.size());
        EXPECT_EQ(added.find("load ended early"), std::string::npos) << entry.path() << "\n"
                                                                     << added;
    }
    if (count == 0) GTEST_SKIP() << "no text forms yet";
}

// The group boxes of the installed forms hold their children as the forms place them: below
// the caption, which stands on the frame's top line, and inside the frame.
TEST_F(ClientTest, GroupBoxesOfTheInstalledFormsHoldTheirChildrenBelowTheCaption) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(E3_RESOURCE_DIR) / "config" / "tfm";
    int boxes = 0;
    for (const char* name : {"FrmEmptyDB", "FrmSettings", "FrmLog"}) {
        g3::TMemoryTextStream s(e3test::ReadAll((dir / (std::string(name) + ".tfm")).string()));
        std::unique_ptr<vcl::TComponent> built(e3::LoadTextForm(s));
        ASSERT_NE(built, nullptr) << name;
        for (int i = 0; i < built->ComponentCount(); ++i) {
            auto* box = vcl::As<e3::Te3CustomGroupBox>(built->Components(i));
            if (!box) continue;
            ++boxes;
            const std::string where = std::string(name) + "." + box->Name();
            const QFont font = box->Font()->ToQFont();
            const QRect all(0, 0, box->Width(), box->Height());
            const QRect caption =
                e3::GroupCaptionRect(all, font, QString::fromStdString(box->Caption()));
            const QRect frame = e3::GroupFrameRect(all, font);
            EXPECT_LT(caption.top(), frame.top()) << where;
            EXPECT_GT(caption.bottom(), frame.top()) << where;
            EXPECT_LT(caption.right(), frame.right()) << where;
            for (vcl::TControl* c : box->ControlList()) {
                if (!c->Visible()) continue;
                const QRect r(c->Left(), c->Top(), c->Width(), c->Height());
                EXPECT_TRUE(box->AlignRect().contains(r)) << where << "." << c->Name();
                EXPECT_FALSE(r.intersects(caption)) << where << "." << c->Name();
            }
        }
    }
    EXPECT_EQ(boxes, 6);
}

// The lists whose text cells can be cut show a cut cell's whole text as a hint: their forms
// build them with hints on, as the servers' list is built.
TEST_F(ClientTest, ListsWhoseCellsCanBeCutShowTheirHints) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(E3_RESOURCE_DIR) / "config" / "tfm";
    const struct {
        const char* Form;
        const char* Grid;
    } lists[] = {{"FrmServices", "sdgServicesList"},
                 {"FMExportsXml", "BrowseGrid"},
                 {"FrmImport", "grdImportBrowse"},
                 {"FrmUserHistory", "sdgHistoryServicesList"},
                 {"FrmUserHistory", "sdgHistoryList"}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.Grid);
        g3::TMemoryTextStream s(e3test::ReadAll((dir / (std::string(l.Form) + ".tfm")).string()));
        std::unique_ptr<vcl::TComponent> built(e3::LoadTextForm(s));
        ASSERT_NE(built, nullptr);
        auto* grid = vcl::As<e3::Te3CustomDLDrawGrid>(e3::FindComponentByName(built.get(), l.Grid));
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(grid->ShowHint());
    }
}
