// Check box and radio button: the grayed toggle order of the class library, and the visible
// effect of WordWrap and VertAlignment (kept as artefacts/CheckBoxLayout.png).
#include <gtest/gtest.h>

#include <QDir>

#include "E3TestEnv.h"
#include "e3CheckBox.h"

using namespace e3;

namespace {

TEST(CheckBoxToggle, GrayedComesBetweenUncheckedAndChecked) {
    struct Case {
        bool AllowGrayed;
        std::vector<int> States;
    } cases[] = {{true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
                 {false, {cbChecked, cbUnchecked, cbChecked}}};
    for (const Case& c : cases) {
        e3test::TFormFixture f;
        auto* box = f.Make<Te3_CheckBox>();
        box->SetAllowGrayed(c.AllowGrayed);
        std::vector<int> seen;
        for (size_t i = 0; i < c.States.size(); ++i) {
            box->UserToggle();
            seen.push_back(box->State());
        }
        EXPECT_EQ(seen, c.States) << c.AllowGrayed;
    }
}

// Rows of an image that hold dark (text or frame) pixels.
std::vector<int> DarkRows(const QImage& img, int fromX) {
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        for (int x = fromX; x < img.width(); ++x)
            if (img.pixelColor(x, y).lightness() < 80) {
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST(CheckBoxLayout, WordWrapAndVerticalAlignmentShow) {
    e3test::TFormFixture f;
    f.Form->SetBounds(0, 0, 420, 200);
    const std::string caption = "Keep the backup files of the last seven days";
    auto make = [&](int left, bool wrap, int vert) {
        auto* b = f.Make<Te3_CheckBox>();
        b->SetCaption(caption);
        b->SetBounds(left, 10, 120, 60);
        b->SetWordWrap(wrap);
        b->SetVertAlignment(vert);
        return b;
    };
    auto* plain = make(10, false, vaCenter);
    auto* wrapped = make(140, true, vaCenter);
    auto* top = make(270, true, vaTop);
    auto* radio = f.Make<Te3_RadioButton>();
    radio->SetCaption(caption);
    radio->SetBounds(10, 100, 120, 60);
    radio->SetWordWrap(true);
    radio->SetVertAlignment(vaBottom);
    f.Form->Peer()->setAttribute(Qt::WA_DontShowOnScreen);
    f.Form->Show();
    QApplication::processEvents();
    const int textX = 22;  // right of the indicator
    // One line of text without WordWrap, several with it.
    const std::vector<int> one = DarkRows(e3test::Render(*plain), textX);
    const std::vector<int> many = DarkRows(e3test::Render(*wrapped), textX);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(many.empty());
    EXPECT_GT(many.back() - many.front(), 2 * (one.back() - one.front()));
    // Top: text begins near the top; bottom: text ends near the bottom.
    const std::vector<int> upper = DarkRows(e3test::Render(*top), textX);
    ASSERT_FALSE(upper.empty());
    EXPECT_LT(upper.front(), 6);
    const std::vector<int> lower = DarkRows(e3test::Render(*radio), textX);
    ASSERT_FALSE(lower.empty());
    EXPECT_GT(lower.back(), 60 - 8);
    QImage shot = f.Form->Peer()->grab().toImage();
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    shot.save(QString::fromStdString(std::string(E3_TEST_ARTEFACT_DIR) + "/CheckBoxLayout" +
                                     (shot.devicePixelRatio() == 1.0 ? "" : "@2x") + ".png"));
    f.Form->Hide();
}

}  // namespace
