// Page control: Ctrl+Tab from a control on a page, the order of a page change (the focus
// leaves the old page first, OnHide still sees the old page), sheets following their form's
// showing, and the tab-image event.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "E3TestEnv.h"
#include "e3ClientForm.h"
#include "e3Events.h"
#include "e3PageControl.h"
#include "e3Panel.h"
#include "e3Simple.h"
#include "vclDocking.h"

#include <QPainter>
#include <QTabBar>

using namespace e3;

namespace {

// A control that may refuse to be left (a field holding an invalid value).
class TFieldStub : public vcl::TWinControl, public IValidatingControl {
public:
    explicit TFieldStub(TComponent* owner) : vcl::TWinControl(owner) { SetTabStop(true); }
    bool ValidateBeforeLeave() override { return Valid; }
    bool Valid = true;
};

struct PageChange : ::testing::Test {
    std::unique_ptr<Te3_ClientForm> Form = std::make_unique<Te3_ClientForm>(nullptr);
    Te3_PageControl* Pc = nullptr;
    std::vector<Te3_TabSheet*> Sheets;
    std::vector<TFieldStub*> Fields;
    std::vector<std::string> Log;
    void SetUp() override {
        Form->SetBounds(0, 0, 400, 300);
        Pc = new Te3_PageControl(Form.get());
        Pc->SetParent(Form.get());
        for (int i = 0; i < 3; ++i) {
            auto* s = new Te3_TabSheet(Form.get());
            s->SetCaption("S" + std::to_string(i));
            s->SetPageControl(Pc);
            auto* f = new TFieldStub(Form.get());
            f->SetParent(s);
            f->SetBounds(8, 8, 80, 20);
            Sheets.push_back(s);
            Fields.push_back(f);
        }
        Pc->SetEvent("OnChange", "TNotifyEvent",
                     vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](vcl::TObject*) {
                                         Log.push_back("change");
                                     })));
    }
    void CtrlTab(vcl::TControl& c, bool shift) {
        QKeyEvent e(QEvent::KeyPress, shift ? Qt::Key_Backtab : Qt::Key_Tab,
                    shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        QApplication::sendEvent(c.Peer(), &e);
    }
};

TEST_F(PageChange, CtrlTabFromAControlOnAPageChangesThePage) {
    Form->Show();
    Fields[0]->SetFocus();
    CtrlTab(*Fields[0], false);
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
    EXPECT_EQ(Form->ActiveControl(), Fields[1]);  // the new page's first control
    CtrlTab(*Fields[1], true);
    CtrlTab(*Fields[0], true);  // wraps to the last page
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    EXPECT_EQ(Log, (std::vector<std::string>{"change", "change", "change"}));
    // OnChanging answering false keeps the page; the key is consumed either way.
    Pc->SetEvent(
        "OnChanging", "TTabChangingEvent",
        vcl::MakeMethod("TTabChangingEvent",
                        TTabChangingEvent([](vcl::TObject*, bool& allow) { allow = false; })));
    CtrlTab(*Fields[2], false);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    EXPECT_EQ(Log.size(), 3u);
    Form->Hide();
}

TEST_F(PageChange, OldPageHidesBeforeTheNewOneBecomesActive) {
    Form->Show();  // sheets tell of showing only on a form that is seen
    Te3TabSheet* seenByHide = nullptr;
    Te3TabSheet* seenByShow = nullptr;
    Sheets[0]->SetEvent("OnHide", "TNotifyEvent",
                        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) {
                                            seenByHide = Pc->ActivePage();
                                        })));
    Sheets[1]->SetEvent("OnShow", "TNotifyEvent",
                        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&](vcl::TObject*) {
                                            seenByShow = Pc->ActivePage();
                                        })));
    Pc->SetActivePage(Sheets[1]);
    EXPECT_EQ(seenByShow, Sheets[0]);
    EXPECT_EQ(seenByHide, Sheets[0]);
    EXPECT_EQ(Pc->ActivePage(), Sheets[1]);
    Form->Hide();
}

TEST_F(PageChange, AControlThatMayNotBeLeftKeepsItsPage) {
    Form->SetActiveControl(Fields[0]);
    Fields[0]->Valid = false;
    Pc->SetActivePage(Sheets[2]);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    EXPECT_EQ(Pc->TabIndex(), 0);
    EXPECT_TRUE(Sheets[0]->Visible());
    EXPECT_FALSE(Sheets[2]->Visible());
    Fields[0]->Valid = true;
    Pc->SetActivePage(Sheets[2]);
    EXPECT_EQ(Pc->ActivePage(), Sheets[2]);
    EXPECT_EQ(Form->ActiveControl(), Fields[2]);  // the focus went along to the new page
}

TEST_F(PageChange, SheetsFollowTheirFormsShowing) {
    e3test::Record(*Sheets[0], "OnShow", Log, "show0");
    e3test::Record(*Sheets[0], "OnHide", Log, "hide0");
    e3test::Record(*Sheets[1], "OnShow", Log, "show1");  // not the active page: stays silent
    Form->Show();
    Form->Hide();
    EXPECT_EQ(Log, (std::vector<std::string>{"show0", "hide0"}));
}

TEST_F(PageChange, TabImagesComeFromOnGetImageIndexWhenBound) {
    Sheets[1]->SetImageIndex(7);
    EXPECT_EQ(Pc->GetImageIndex(1), 7);
    Pc->SetEvent("OnGetImageIndex", "TTabGetImageEvent",
                 vcl::MakeMethod("TTabGetImageEvent",
                                 TTabGetImageEvent([](vcl::TObject*, int tab, int& image) {
                                     if (tab == 1) image = 42;
                                 })));
    EXPECT_EQ(Pc->GetImageIndex(1), 42);
    EXPECT_EQ(Pc->GetImageIndex(2), 2);  // unchanged answer: the tab's own index
}

TEST_F(PageChange, ARefusedChangeSelectsTheOldTabAgain) {
    Form->Show();
    Form->SetActiveControl(Fields[0]);
    Fields[0]->Valid = false;
    QTabBar* bar = Pc->TabBar();
    ASSERT_NE(bar, nullptr);
    // By assignment, by the user's choice and by a click on the tab row: the page stays, and
    // its tab is the selected one again.
    Pc->SetTabIndex(2);
    EXPECT_EQ(Pc->TabIndex(), 0);
    Pc->UserSelectTab(1);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    EXPECT_EQ(Pc->TabIndex(), 0);
    bar->setCurrentIndex(2);
    EXPECT_EQ(Pc->ActivePage(), Sheets[0]);
    EXPECT_EQ(Pc->TabIndex(), 0);
    EXPECT_EQ(bar->currentIndex(), 0);
    EXPECT_TRUE(Sheets[0]->Visible());
    EXPECT_FALSE(Sheets[1]->Visible() || Sheets[2]->Visible());
    EXPECT_EQ(Form->ActiveControl(), Fields[0]);
    Form->Hide();
}

TEST_F(PageChange, SheetsTellOfShowingOnlyWhileTheyAreSeen) {
    for (int i = 0; i < 3; ++i) {
        e3test::Record(*Sheets[i], "OnShow", Log, "show" + std::to_string(i));
        e3test::Record(*Sheets[i], "OnHide", Log, "hide" + std::to_string(i));
    }
    Pc->SetActivePage(Sheets[2]);  // the form is not shown: nothing is seen to change
    Pc->SetActivePage(Sheets[0]);
    EXPECT_TRUE(Log.empty());
    Form->Show();
    Pc->SetActivePage(Sheets[1]);
    Pc->SetVisible(false);
    Pc->SetActivePage(Sheets[2]);  // hidden with its page control
    Pc->SetVisible(true);
    Form->Hide();
    EXPECT_EQ(Log,
              (std::vector<std::string>{"show0", "show1", "hide0", "hide1", "show2", "hide2"}));
}

TEST_F(PageChange, TheFirstControlOfANestedContainerTakesTheFocus) {
    auto* sheet = new Te3_TabSheet(Form.get());
    sheet->SetPageControl(Pc);
    auto* panel = new Te3_Panel(Form.get());
    panel->SetParent(sheet);
    auto* inner = new TFieldStub(Form.get());
    inner->SetParent(panel);
    Form->Show();
    Form->SetActiveControl(Fields[0]);
    Pc->SetActivePage(sheet);
    EXPECT_EQ(Form->ActiveControl(), inner);
    Form->Hide();
}

// ---- tab and section images ----------------------------------------------------------------

// A bitmap of `n` images side by side, image i filled with colour i of the list; the top-left
// pixel of every image is fuchsia.
vcl::TBitmap Strip(int side, const std::vector<QColor>& colours) {
    QImage img(side * static_cast<int>(colours.size()), side, QImage::Format_RGB32);
    for (size_t i = 0; i < colours.size(); ++i) {
        QPainter p(&img);
        p.fillRect(static_cast<int>(i) * side, 0, side, side, colours[i]);
        p.end();
        img.setPixel(static_cast<int>(i) * side, 0, qRgb(255, 0, 255));
    }
    return vcl::TBitmap(QPixmap::fromImage(img));
}

QRgb PixelOf(const QPixmap& p, int x, int y) {
    return p.toImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

TEST(ImageList, BitmapsAreCutIntoImagesOfTheListsSize) {
    vcl::TImageList list(nullptr);
    EXPECT_EQ(list.Width(), 16);
    EXPECT_EQ(list.Height(), 16);
    EXPECT_TRUE(list.Masked());
    int changes = 0;
    list.RegisterChanges(&changes, [&] { ++changes; });
    vcl::TBitmap three = Strip(16, {Qt::red, Qt::green, Qt::blue});
    EXPECT_EQ(list.AddMasked(&three, vcl::clFuchsia), 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(qAlpha(PixelOf(list.Image(1), 0, 0)), 0);  // the mask colour is transparent
    EXPECT_EQ(PixelOf(list.Image(1), 5, 5), qRgb(0, 255, 0));
    vcl::TBitmap small = Strip(8, {Qt::red});  // padded, not scaled
    EXPECT_EQ(list.Add(&small), 3);
    EXPECT_EQ(list.Image(3).size(), QSize(16, 16));
    EXPECT_EQ(PixelOf(list.Image(3), 0, 0), qRgb(255, 0, 255));  // no mask: kept
    EXPECT_EQ(qAlpha(PixelOf(list.Image(3), 12, 12)), 0);
    EXPECT_TRUE(list.Image(4).isNull());
    EXPECT_TRUE(list.Image(-1).isNull());
    list.Delete(7);  // outside the list: nothing
    EXPECT_EQ(list.Count(), 4);
    // Unmasked, an image stands on the background colour.
    list.SetBkColor(vcl::clBlue);
    list.SetMasked(false);
    EXPECT_EQ(PixelOf(list.Image(1), 0, 0), qRgb(0, 0, 255));
    // A new size empties the list; a size below 1 is refused.
    list.SetWidth(0);
    EXPECT_EQ(list.Count(), 4);
    list.SetHeight(24);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(changes, 5);  // two adds, background, mask, size
    list.UnRegisterChanges(&changes);
    list.Clear();
    EXPECT_EQ(changes, 5);
}

TEST(ImageList, ImagesAreAddedByNameWithTheirMaskColour) {
    vcl::TBitmap strip = Strip(16, {Qt::red, Qt::green});
    vcl::SetImageLookup(
        [&](const std::string& name) { return name == "arrows" ? &strip : nullptr; });
    vcl::TImageList list(nullptr);
    vcl::SetPropText(list, "_AddImage", "arrows<|>clFuchsia");
    vcl::SetPropText(list, "_AddImage", "unknown");
    vcl::SetPropText(list, "_AddImage", "arrows");
    vcl::SetImageLookup(nullptr);
    EXPECT_EQ(vcl::GetPropText(list, "_AddImage"), "arrows");  // read back as given
    EXPECT_EQ(vcl::GetPropText(list, "Count"), "4");
    EXPECT_EQ(qAlpha(PixelOf(list.Image(0), 0, 0)), 0);
    EXPECT_EQ(PixelOf(list.Image(2), 0, 0), qRgb(255, 0, 255));
    vcl::SetPropText(list, "_Clear", "1");
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(PageChange, TabsShowTheImagesOfTheirList) {
    auto* list = new vcl::TImageList(Form.get());
    list->SetName("ilTabs");
    vcl::TBitmap strip = Strip(16, {Qt::red, Qt::green, Qt::blue});
    list->AddMasked(&strip, vcl::clFuchsia);
    for (int i = 0; i < 3; ++i) Sheets[static_cast<size_t>(i)]->SetImageIndex(2 - i);
    Sheets[2]->SetImageIndex(5);  // beyond the list: no image
    Form->Show();
    const int plainRow = Pc->TabRowHeight();
    EXPECT_TRUE(Pc->TabImage(0).isNull());  // no list yet
    Pc->SetImages(list);
    EXPECT_EQ(vcl::GetPropText(*Pc, "Images"), "ilTabs");
    EXPECT_EQ(PixelOf(Pc->TabImage(0), 5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(PixelOf(Pc->TabImage(1), 5, 5), qRgb(0, 255, 0));
    EXPECT_TRUE(Pc->TabImage(2).isNull());
    EXPECT_FALSE(Pc->TabBar()->tabIcon(0).isNull());
    EXPECT_TRUE(Pc->TabBar()->tabIcon(2).isNull());
    // The event answers first; an image index rewrites its tab.
    Pc->SetEvent(
        "OnGetImageIndex", "TTabGetImageEvent",
        vcl::MakeMethod("TTabGetImageEvent",
                        TTabGetImageEvent([](vcl::TObject*, int, int& image) { image = 0; })));
    Sheets[2]->SetImageIndex(6);
    EXPECT_FALSE(Pc->TabBar()->tabIcon(2).isNull());
    EXPECT_EQ(PixelOf(Pc->TabImage(2), 5, 5), qRgb(255, 0, 0));
    // Taller images make the row of tabs taller; a changed list reaches the tabs.
    list->SetHeight(40);
    EXPECT_GT(Pc->TabRowHeight(), plainRow);
    EXPECT_TRUE(Pc->TabBar()->tabIcon(0).isNull());
    // A freed list leaves no reference behind.
    delete list;
    EXPECT_EQ(Pc->Images(), nullptr);
    EXPECT_EQ(Pc->TabRowHeight(), plainRow);
    Form->Hide();
}

TEST(HeaderImages, SectionsShowTheImagesOfTheirList) {
    e3test::TFormFixture f;
    auto* h = f.Make<Te3_HeaderControl>();
    auto* list = new vcl::TImageList(f.Form.get());
    list->SetName("ilHeader");
    vcl::TBitmap strip = Strip(16, {Qt::red, Qt::green});
    list->Add(&strip);
    h->AddSection("Name of the document as it was filed", 0);
    h->AddSection("Size", 0);
    auto section = [&](int i) {
        return static_cast<THeaderSectionItem*>(h->SectionList()->Items(i));
    };
    vcl::SetPropText(*section(0), "Width", "120");
    vcl::SetPropText(*section(0), "ImageIndex", "1");
    vcl::SetPropText(*section(1), "ImageIndex", "0");
    const std::string plain = h->SectionDisplayText(0);
    EXPECT_TRUE(h->SectionImage(0).isNull());  // no list yet
    h->SetImages(list);
    EXPECT_EQ(vcl::GetPropText(*h, "Images"), "ilHeader");
    EXPECT_EQ(PixelOf(h->SectionImage(0), 5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(PixelOf(h->SectionImage(1), 5, 5), qRgb(255, 0, 0));
    vcl::SetPropText(*section(1), "ImageIndex", "-1");
    EXPECT_TRUE(h->SectionImage(1).isNull());
    // The image takes room before the text.
    EXPECT_LT(h->SectionDisplayText(0).size(), plain.size());
    f.Form->Show();
    const QImage shot = e3test::Render(*h);
    const int margin = Te3CustomHeaderControl::TextMargin();
    EXPECT_EQ(shot.pixelColor(margin + 5, h->Height() / 2).rgb(), qRgb(0, 255, 0));
    f.Form->Hide();
    delete list;
    EXPECT_EQ(h->Images(), nullptr);
    EXPECT_TRUE(h->SectionImage(0).isNull());
}

TEST(PageControlDock, AClientLeavingChoosesTheNextPageAsCtrlTabDoes) {
    e3test::TFormFixture f;
    auto* pc = f.Make<Te3_PageControl>();
    std::vector<std::unique_ptr<vcl::TForm>> clients;
    for (const char* caption : {"Sessions", "Locks", "Users"}) {
        clients.push_back(std::make_unique<vcl::TForm>(nullptr));
        clients.back()->SetCaption(caption);
        clients.back()->SetBounds(0, 0, 200, 100);
        clients.back()->SetVisible(true);
        vcl::ManualDock(*clients.back(), pc, nullptr, vcl::alClient);
    }
    ASSERT_EQ(pc->PageCount(), 3);
    pc->SetActivePageIndex(1);
    std::vector<std::string> log;
    bool allow = true;
    pc->SetEvent(
        "OnChanging", "TTabChangingEvent",
        vcl::MakeMethod("TTabChangingEvent", TTabChangingEvent([&](vcl::TObject*, bool& a) {
                            log.push_back("changing");
                            a = allow;
                        })));
    e3test::Record(*pc, "OnChange", log, "change");
    Te3TabSheet* third = pc->Pages(2);
    vcl::ManualFloat(*clients[1], {0, 0, 200, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "change"}));
    EXPECT_EQ(pc->PageCount(), 2);
    EXPECT_EQ(pc->ActivePage(), third);
    // Refused by OnChanging, the page stays until its emptied sheet goes.
    allow = false;
    log.clear();
    pc->SetActivePageIndex(0);
    vcl::ManualFloat(*clients[0], {0, 0, 200, 100});
    EXPECT_EQ(log, std::vector<std::string>{"changing"});
    EXPECT_EQ(pc->PageCount(), 1);
    EXPECT_EQ(pc->ActivePage(), third);
    for (auto& c : clients) c->SetVisible(false);
}

}  // namespace
