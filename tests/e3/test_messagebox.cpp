// The message dialog under right-to-left reading: its text sits HM from the right edge of the
// final client area, right-aligned (kept as artefacts/MessageDialogRtl.png).
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>

#include "E3TestEnv.h"
#include "e3Label.h"
#include "e3MessageBox.h"

using namespace e3;

namespace {

TEST(MessageDialogRtl, LabelKeepsTheMarginFromTheRightEdge) {
    std::unique_ptr<TMessageForm> ltr(
        CreateButtonMessageForm("Delete the backup?", {"&Yes", "&No"}, nullptr));
    // The left-to-right label's offset from the left edge is the margin HM, measured rather than
    // hard-coded.
    const int margin = ltr->MessageLabel()->Left();  // HM
    // The direction is application-wide, so it is set only while the second dialog is built and
    // restored at once.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    std::unique_ptr<TMessageForm> rtl(
        CreateButtonMessageForm("Delete the backup?", {"&Yes", "&No"}, nullptr));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Te3_Label* label = rtl->MessageLabel();
    // Right margin = client width minus the label's right edge; equal to HM means the placement is
    // mirrored.
    EXPECT_EQ(rtl->ClientWidth() - (label->Left() + label->Width()), margin);
    EXPECT_EQ(label->Alignment(), 1);  // taRightJustify
    EXPECT_EQ(vcl::GetPropText(*label, "BiDiMode"), "bdRightToLeft");
    EXPECT_EQ(vcl::GetPropText(*ltr->MessageLabel(), "BiDiMode"), "bdLeftToRight");
    // Laid out and painted without appearing on screen, so the grab works.
    rtl->Peer()->setAttribute(Qt::WA_DontShowOnScreen);
    rtl->Show();
    QApplication::processEvents();
    QImage shot = rtl->Peer()->grab().toImage();
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    shot.save(QString::fromStdString(std::string(E3_TEST_ARTEFACT_DIR) + "/MessageDialogRtl.png"));
    rtl->Hide();
}

}  // namespace
