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

}  // namespace
