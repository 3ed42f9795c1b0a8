// An idle window does no work: once a control is painted, its painting asks for no further
// paint. A control that did would keep the program busy and flood a screen reader with events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "E3TestEnv.h"

using namespace e3;

namespace {

// Counts the paint events of every widget of the application.
class TPaintCount : public QObject {
public:
    TPaintCount() { qApp->installEventFilter(this); }
    ~TPaintCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType()) ++Paints;
        return false;
    }
    int Paints = 0;
};

// Delivers the window's queued repaint requests and nothing else (no timers, no input), and
// returns how many paint events that gave.
int PaintQueued(QWidget* window, TPaintCount& count) {
    count.Paints = 0;
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    return count.Paints;
}

}  // namespace

// Every creatable control class, alone on a shown form: after the form has painted what was
// queued, a further round of queued repaints paints nothing.
TEST(Idle, APaintedControlQueuesNoFurtherPaint) {
    int checked = 0;
    for (const vcl::TClassInfo* cls : vcl::RegisteredClasses()) {
        if (!cls->Factory() || !cls->InheritsFrom(vcl::TControl::StaticClass())) continue;
        if (cls->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
        SCOPED_TRACE(cls->Name());
        vcl::TForm form(nullptr);
        form.SetBounds(0, 0, 400, 300);
        vcl::TComponent* comp = nullptr;
        ASSERT_NO_THROW(comp = cls->Factory()(&form));
        auto* ctl = vcl::As<vcl::TControl>(comp);
        ASSERT_NE(ctl, nullptr);
        ctl->SetParent(&form);
        if (ctl->Width() == 0 || ctl->Height() == 0) ctl->SetBounds(0, 0, 120, 60);
        form.Show();
        QApplication::processEvents();
        QWidget* window = form.Peer()->window();
        TPaintCount count;
        PaintQueued(window, count);  // what showing left queued
        EXPECT_EQ(PaintQueued(window, count), 0);
        ++checked;
    }
    EXPECT_GT(checked, 20);
}
