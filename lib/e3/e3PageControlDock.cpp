// Docking into a page control: a docked client gets a sheet of its own, which goes when the
// client leaves; its tab drags it elsewhere and a double click on the tab floats it.
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include "e3PageControl.h"
#include "vclDocking.h"
#include "vclForms.h"

namespace e3 {

bool Te3CustomPageControl::CustomDockDrop(TControl& client, vcl::TAlign) {
    // A client that has its sheet here already is refused.
    if (auto* own = vcl::As<Te3TabSheet>(client.Parent()); own && own->PageControl() == this)
        return false;
    auto* sheet = new Te3TabSheet(this);
    try {
        if (vcl::As<vcl::TCustomForm>(&client)) {
            std::string caption = client.Caption();
            sheet->SetCaption(caption.substr(0, caption.find_first_of("\r\n")));
        }
        sheet->SetPageControl(this);
        client.SetParent(sheet);
        client.SetAlign(vcl::alClient);
        sheet->SetTabVisible(client.Visible());
        if (client.Visible()) SetActivePage(sheet);
        HookDockTabs();
    } catch (...) {
        if (client.Parent() == sheet) client.SetParent(nullptr);
        delete sheet;
        throw;
    }
    return true;
}

namespace {
// A left press on the tab of a docked client starts dragging the client (tab style only).
class TDockTabPress : public QObject {
public:
    TDockTabPress(QTabBar* bar, Te3CustomPageControl* pc) : QObject(bar), Bar(bar), Pc(pc) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != Bar || e->type() != QEvent::MouseButtonPress) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton || Pc->TabBar() != Bar) return false;
        vcl::Guarded([&] {
            const vcl::TPropInfo* style = Pc->ClassType().FindProp("Style");
            if (style && style->HasGetter() && vcl::PropAsInt(style->Get(*Pc)) != 0) return;
            Te3TabSheet* sheet = Pc->SheetOfTab(Bar->tabAt(me->position().toPoint()));
            if (!sheet || sheet->ControlCount() == 0) return;
            TControl* client = sheet->Controls(0);
            if (vcl::HostDockSite(*client) != Pc) return;
            const QPoint g = me->globalPosition().toPoint();
            vcl::BeginDockDrag(*client, g.x(), g.y());
        });
        return false;
    }
    QTabBar* Bar;
    Te3CustomPageControl* Pc;
};
}  // namespace

// A double click on the tab of a docked client floats the client (once the click is over).
void Te3CustomPageControl::HookDockTabs() {
    if (!FTabBar || FTabBar->property("e3DockTabs").toBool()) return;
    FTabBar->setProperty("e3DockTabs", true);
    FTabBar->installEventFilter(new TDockTabPress(FTabBar, this));
    QObject::connect(FTabBar, &QTabBar::tabBarDoubleClicked, FTabBar, [this](int tab) {
        Te3TabSheet* sheet = SheetOfTab(tab);
        if (!sheet || sheet->ControlCount() == 0) return;
        TControl* client = sheet->Controls(0);
        if (vcl::HostDockSite(*client) != this) return;
        QPointer<QTabBar> bar = FTabBar;
        QTimer::singleShot(0, FTabBar, [this, bar, client] {
            if (!bar) return;
            vcl::Guarded([&] {
                // The client may have left meanwhile.
                for (TControl* c : vcl::DockClients(*this))
                    if (c == client) {
                        int l = c->Left(), t = c->Top();
                        vcl::ManualFloat(
                            *c, {l, t, l + vcl::UndockWidth(*c), t + vcl::UndockHeight(*c)});
                        return;
                    }
            });
        });
    });
}

void Te3CustomPageControl::CustomUnDock(TControl& client) {
    client.SetAlign(vcl::alNone);
    auto* sheet = vcl::As<Te3TabSheet>(client.Parent());
    if (!sheet || sheet->PageControl() != this) return;
    client.SetParent(nullptr);
    if (FDestroyingPages || Destroying()) return;
    // The next page is chosen as by Ctrl+Tab (asking OnChanging, telling OnChange); then the
    // emptied sheet goes.
    SelectNextPage(true);
    delete sheet;
}

}  // namespace e3
