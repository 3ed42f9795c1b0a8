// Image lists in text forms: a list filled from the client's images, named by a page control
// and a header control whether its block comes before or after theirs.
#include <QImage>
#include <QPainter>

#include "ClientTestEnv.h"
#include "e3PageControl.h"
#include "e3Simple.h"
#include "g3ClientPaths.h"
#include "vclImages.h"

using namespace e3;
using e3test::ClientTest;

namespace {

std::vector<std::string> Block(const std::string& cls, const std::string& parent,
                               const std::string& name, std::vector<std::string> props) {
    std::vector<std::string> l = {"[", "ClassName", cls, "Parent", parent, "Name", name};
    l.insert(l.end(), props.begin(), props.end());
    l.push_back("]");
    return l;
}

// A form with a page control of two sheets and a header control that both show the images of
// one list, whose block stands first or last.
std::vector<std::string> ImagesForm(bool listFirst) {
    std::vector<std::vector<std::string>> blocks;
    blocks.push_back(
        Block("Te3_ClientForm", "snil", "FormImages", {"Width", "400", "Height", "300"}));
    const auto list = Block("TImageList", "FormImages", "ilTabs",
                            {"Width", "16", "Height", "16", "_AddImage", "tabs<|>clFuchsia",
                             "_AddImage", "nosuchimage"});
    if (listFirst) blocks.push_back(list);
    blocks.push_back(
        Block("Te3_HeaderControl", "FormImages", "hdrCols",
              {"Images", "ilTabs", "_SectionsAdd", "Name", "Sections[0].ImageIndex", "1"}));
    blocks.push_back(Block("Te3_PageControl", "FormImages", "pgcPages",
                           {"Align", "alClient", "Images", "ilTabs", "ActivePage", "tsTwo"}));
    blocks.push_back(
        Block("Te3_TabSheet", "pgcPages", "tsOne",
              {"PageControl", "pgcPages", "PageIndex", "0", "Caption", "One", "ImageIndex", "2"}));
    blocks.push_back(
        Block("Te3_TabSheet", "pgcPages", "tsTwo",
              {"PageControl", "pgcPages", "PageIndex", "1", "Caption", "Two", "ImageIndex", "0"}));
    if (!listFirst) blocks.push_back(list);
    std::vector<std::string> lines = {"{", "Version", "0.80", "}", ";", "{"};
    for (const auto& b : blocks) lines.insert(lines.end(), b.begin(), b.end());
    lines.insert(lines.end(), {"}", ";", "{", "}", ";", "{", "}"});
    return lines;
}

QRgb Pixel(const QPixmap& p, int x, int y) {
    return p.toImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

}  // namespace

TEST_F(ClientTest, ImageListsServeTheirControlsWhereverTheirBlockStands) {
    // Three 16 x 16 images side by side: red, green, blue, each with a fuchsia corner.
    QImage strip(48, 16, QImage::Format_RGB32);
    {
        QPainter p(&strip);
        p.fillRect(0, 0, 16, 16, Qt::red);
        p.fillRect(16, 0, 16, 16, Qt::green);
        p.fillRect(32, 0, 16, 16, Qt::blue);
    }
    for (int i = 0; i < 3; ++i) strip.setPixel(i * 16, 0, qRgb(255, 0, 255));
    ASSERT_TRUE(strip.save(QString::fromStdString(Root + "/config/img/tabs.png"), "PNG"));

    for (bool listFirst : {true, false}) {
        SCOPED_TRACE(listFirst ? "list first" : "list last");
        auto* form = vcl::As<Te3_ClientForm>(Load(ImagesForm(listFirst)));
        ASSERT_NE(form, nullptr);
        auto* list = vcl::As<vcl::TImageList>(FindComponentByName(form, "ilTabs"));
        auto* pages = vcl::As<Te3_PageControl>(FindComponentByName(form, "pgcPages"));
        auto* header = vcl::As<Te3_HeaderControl>(FindComponentByName(form, "hdrCols"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(pages, nullptr);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(list->Owner(), form);
        EXPECT_EQ(list->Count(), 3);  // the unknown image adds none
        EXPECT_EQ(qAlpha(Pixel(list->Image(0), 0, 0)), 0);
        EXPECT_EQ(pages->Images(), list);
        EXPECT_EQ(header->Images(), list);
        EXPECT_EQ(pages->ActivePage()->Name(), "tsTwo");
        EXPECT_EQ(Pixel(pages->TabImage(0), 8, 8), qRgb(0, 0, 255));
        EXPECT_EQ(Pixel(pages->TabImage(1), 8, 8), qRgb(255, 0, 0));
        EXPECT_EQ(Pixel(header->SectionImage(0), 8, 8), qRgb(0, 255, 0));
        EXPECT_EQ(GetPropertyPath("Te3_PageControl", "Images", pages), "ilTabs");
        // A name that finds no list leaves the control without one.
        SetPropertyPath(pages, "IMAGES", "Te3_PageControl", "ilNowhere");
        EXPECT_EQ(pages->Images(), nullptr);
        EXPECT_TRUE(pages->TabImage(0).isNull());
        delete form;
    }
}
