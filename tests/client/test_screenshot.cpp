// A loaded window rendered offscreen to a PNG, kept as a test artefact.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "ClientTestEnv.h"
#include "TextForms.h"

using e3test::ClientTest;

TEST_F(ClientTest, ScreenshotOfLoadedWindow) {
    auto* form = vcl::As<e3::Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    form->SetVisible(true);
    QCoreApplication::processEvents();
    QPixmap shot = form->Peer()->grab();
    ASSERT_FALSE(shot.isNull());
    // Sizes in device-independent pixels: the same on a screen scaled to 200%.
    EXPECT_EQ(shot.deviceIndependentSize().toSize(), QSize(400, 300));
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    std::string file = std::string(E3_TEST_ARTEFACT_DIR) + "/FormBackup" +
                       (shot.devicePixelRatio() == 1.0 ? "" : "@2x") + ".png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG"));
    QImage back(QString::fromStdString(file));
    EXPECT_EQ(back.size(), shot.size());
    form->SetVisible(false);
}
