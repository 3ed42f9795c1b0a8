// Dock sites of the class library laid out by the program's dock tree, with their caption
// bars and splitters on the site's peer.
#include "g3DockSite.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <unordered_map>

#include "vclForms.h"
#include "vclGraphics.h"

namespace e3 {

namespace {

// Where the last press on a caption bar happened (screen coordinates): a drag starts there.
QPoint& LastGrabberPress() {
    // Shared by all grabbers: each press stores its screen point here and DockBeginDrag reads it,
    // so a drag starts at the latest press.
    static QPoint p;
    return p;
}

// Reads a published property through the class info. An integer is narrowed to int and a bool
// gives 1 or 0. A missing property, one without a getter, or one of any other type gives def.
int IntProp(vcl::TPersistent& o, const char* name, int def) {
    const vcl::TPropInfo* p = o.ClassType().FindProp(name);
    if (!p || !p->HasGetter()) return def;
    vcl::TPropValue v = p->Get(o);
    if (auto* i = std::get_if<int64_t>(&v)) return static_cast<int>(*i);
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return def;
}

// Presents a control to Tg3DockTree as an IDockClient. The tree works only on these adapters, and
// each one holds a reference to its control.
class TDockClientAdapter : public IDockClient {
public:
    explicit TDockClientAdapter(vcl::TControl& c) : C(c) {}
    vcl::TControl& C;
    std::string DockName() const override { return C.Name(); }
    std::string DockCaption() const override { return C.Caption(); }
    bool DockVisible() const override { return C.Visible(); }
    TDockRect DockBounds() const override {
        // Right and bottom are corners one past the control: Left 10 and Width 100 give Right 110.
        // SetDockBounds turns them back into width and height.
        return {C.Left(), C.Top(), C.Left() + C.Width(), C.Top() + C.Height()};
    }
    void SetDockBounds(const TDockRect& r) override {
        C.SetBounds(r.Left, r.Top, r.Width(), r.Height());
    }
    TDockOrientation DockOrientation() const override {
        return static_cast<TDockOrientation>(vcl::DockOrientation(C));
    }
    void SetDockOrientation(TDockOrientation o) override {
        vcl::SetDockOrientation(C, static_cast<int>(o));
    }
    int UndockWidth() const override { return vcl::UndockWidth(C); }
    int UndockHeight() const override { return vcl::UndockHeight(C); }
    int DockWidth() const override {
        // Only classes inheriting from Te3ClientForm report their published DockWidth; every other
        // control reports 0.
        return C.ClassType().InheritsFrom("Te3ClientForm") ? IntProp(C, "DockWidth", 0) : 0;
    }
    bool IsDockForm() const override { return vcl::As<vcl::TCustomForm>(&C) != nullptr; }
    void DockFocus() override {
        if (auto* w = vcl::As<vcl::TWinControl>(&C); w && w->CanFocus()) w->SetFocus();
    }
    bool DockDragsAutomatically() const override {
        // Both published properties must read 1. A control lacking either one reads it as 0 and so
        // does not drag automatically.
        return IntProp(C, "DragKind", 0) == 1 && IntProp(C, "DragMode", 0) == 1;
    }
    void DockBeginDrag() override {
        vcl::BeginDockDrag(C, LastGrabberPress().x(), LastGrabberPress().y());
    }
    void DockCloseOrHide() override {
        // A form is closed, so its own close handling runs; any other control is only hidden.
        if (auto* f = vcl::As<vcl::TCustomForm>(&C))
            f->Close();
        else
            C.Hide();
    }
    void DockFloat() override {
        int l = C.Left(), t = C.Top();
        vcl::ManualFloat(C, {l, t, l + vcl::UndockWidth(C), t + vcl::UndockHeight(C)});
    }
};

class TDockTreeManager;

// The caption bar (grabber) above one docked control.
class TGrabber : public QWidget {
public:
    // Created as a child of the site's peer, so its geometry uses the peer's coordinates, the same
    // ones as the tree's frames.
    TGrabber(QWidget* parent, TDockTreeManager& m, vcl::TControl& c)
        : QWidget(parent), M(m), C(&c) {
        setMouseTracking(true);
    }
    TDockTreeManager& M;
    vcl::TControl* C;
    TDockRect Frame;  // in site coordinates
protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// Splitter handling on the site's own peer.
class TSiteFilter : public QObject {
public:
    explicit TSiteFilter(TDockTreeManager& m) : M(m) {}
    TDockTreeManager& M;
    bool eventFilter(QObject* o, QEvent* e) override;
};

class TDockTreeManager : public vcl::IDockManager, public IDockSiteHost {
public:
    // The manager is both the site's dock manager and the tree's host. The site calls the
    // IDockManager methods, and the tree calls back through IDockSiteHost.
    explicit TDockTreeManager(vcl::TWinControl& site) : Site(site), Filter(*this) {
        // Tree is assigned only after the other members exist. Should the tree call back during
        // its construction, SyncGrabbers sees no tree and returns.
        Tree = std::make_unique<Tg3DockTree>(*this);
    }
    ~TDockTreeManager() override {
        // Grabbers are Qt children of the peer, so Qt deletes them later. Entries whose widget the
        // peer already deleted hold null pointers and are skipped.
        for (auto& [c, g] : Grabbers)
            if (g) g->deleteLater();
        // Filter is a member and dies with the manager, so it is taken off the peer it was
        // installed on.
        if (FilteredPeer) FilteredPeer->removeEventFilter(&Filter);
    }
    vcl::TWinControl& Site;
    std::unique_ptr<Tg3DockTree> Tree;
    std::unordered_map<vcl::TControl*, std::unique_ptr<TDockClientAdapter>> Adapters;
    std::unordered_map<vcl::TControl*, QPointer<TGrabber>> Grabbers;
    TSiteFilter Filter;
    QPointer<QWidget> FilteredPeer;
    QPointer<QWidget> SplitBar;  // the moving splitter bar

    void ShowSplitBar() {
        TDockRect r = Tree->SizingBar();
        // Without a peer, or when the sizing bar is empty, the bar is removed instead.
        if (!FilteredPeer || r.Width() <= 0 || r.Height() <= 0) return HideSplitBar();
        if (!SplitBar) {
            SplitBar = new QWidget(FilteredPeer);
            // The bar ignores the mouse, so the peer, and with it the event filter, keeps
            // receiving the moves of the drag.
            SplitBar->setAttribute(Qt::WA_TransparentForMouseEvents);
            SplitBar->setAutoFillBackground(true);
            QPalette pal = SplitBar->palette();
            pal.setBrush(QPalette::Window, QBrush(Qt::darkGray, Qt::Dense4Pattern));
            SplitBar->setPalette(pal);
        }
        SplitBar->setGeometry(r.Left, r.Top, r.Width(), r.Height());
        SplitBar->show();
        SplitBar->raise();
    }
    void HideSplitBar() {
        if (SplitBar) SplitBar->deleteLater();
        // Cleared at once, so the next ShowSplitBar creates a new bar instead of reusing the one
        // pending deletion.
        SplitBar = nullptr;
    }

    TDockClientAdapter* Adapter(vcl::TControl* c) {
        if (!c) return nullptr;
        // operator[] inserts an empty slot, which is filled on first use. A null control returns
        // null, so a missing drop target passes through as null.
        auto& a = Adapters[c];
        if (!a) a = std::make_unique<TDockClientAdapter>(*c);
        return a.get();
    }

    // IDockManager
    void InsertControl(vcl::TControl& c, vcl::TAlign side, vcl::TControl* drop) override {
        Tree->InsertControl(*Adapter(&c), side, Adapter(drop));
        SyncGrabbers();
    }
    void RemoveControl(vcl::TControl& c) override {
        // The tree drops its reference before the adapter it points to is freed. A control without
        // an adapter is ignored.
        if (auto it = Adapters.find(&c); it != Adapters.end()) {
            Tree->RemoveControl(*it->second);
            Adapters.erase(it);
        }
        SyncGrabbers();
    }
    void ResetBounds(bool force) override {
        Tree->ResetBounds(force);
        SyncGrabbers();
    }
    void VisibilityChanged(vcl::TControl& c, bool visible) override {
        Tree->VisibilityChanged(*Adapter(&c), visible);
        SyncGrabbers();
    }
    vcl::TRect PositionDockRect(vcl::TControl& c, vcl::TControl* drop, vcl::TAlign side) override {
        TDockRect r = Tree->PositionDockRect(Adapter(&c), Adapter(drop), side);
        return {r.Left, r.Top, r.Right, r.Bottom};
    }
    std::string SaveToStream() override { return Tree->SaveToStream(); }
    void LoadFromStream(std::string_view bytes) override {
        Tree->LoadFromStream(bytes);
        SyncGrabbers();
    }
    void PaintSite() override { SyncGrabbers(); }

    // IDockSiteHost
    TDockRect AdjustedClientRect() const override {
        return {0, 0, Site.ClientWidth(), Site.ClientHeight()};
    }
    int SiteAlign() const override { return Site.Align(); }
    bool SiteAutoSize() const override { return IntProp(Site, "AutoSize", 0) != 0; }
    bool SiteLoading() const override { return Site.Loading(); }
    std::vector<IDockClient*> DockClients() const override {
        std::vector<IDockClient*> out;
        for (vcl::TControl* c : vcl::DockClients(Site))
            out.push_back(const_cast<TDockTreeManager*>(this)->Adapter(c));
        return out;
    }
    IDockClient* ReloadDockedControl(const std::string& name) override {
        // The name is looked up among the site owner's components first, then the application's.
        // The site itself is never returned.
        vcl::TComponent* found = Site.Owner() ? Site.Owner()->FindComponent(name) : nullptr;
        if (!found) found = vcl::Application().FindComponent(name);
        auto* c = vcl::As<vcl::TControl>(found);
        return c && c != &Site ? Adapter(c) : nullptr;
    }
    void AttachDockClient(IDockClient& client, bool visible) override {
        vcl::TControl& c = static_cast<TDockClientAdapter&>(client).C;
        vcl::AttachDockClient(Site, c);
        c.SetVisible(visible);
    }
    bool ControlAtPos(int x, int y, IDockClient*& docked) const override {
        docked = nullptr;
        const auto& list = Site.ControlList();
        // The list is searched from its end, so a later control wins where controls overlap. The
        // test is half-open: x runs from Left up to Left + Width - 1.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            vcl::TControl* c = *it;
            if (!c->Visible()) continue;
            if (x >= c->Left() && x < c->Left() + c->Width() && y >= c->Top() &&
                y < c->Top() + c->Height()) {
                // Any visible control that is hit returns true, but docked is set only when that
                // control is docked in this site.
                if (vcl::HostDockSite(*c) == &Site)
                    docked = const_cast<TDockTreeManager*>(this)->Adapter(c);
                return true;
            }
        }
        return false;
    }
    void InvalidateSite() override { SyncGrabbers(); }

    // One caption bar per visible docked control, above it.
    void SyncGrabbers() {
        if (!Tree) return;  // still being made
        QWidget* peer = Site.PeerIfAny();
        // The filter and mouse tracking are installed once per peer. Tracking lets the filter see
        // moves without a pressed button, which the splitter cursor needs.
        if (peer && FilteredPeer != peer) {
            peer->installEventFilter(&Filter);
            peer->setMouseTracking(true);
            FilteredPeer = peer;
        }
        std::unordered_map<vcl::TControl*, TDockRect> frames;
        for (auto& [client, frame] : Tree->FrameRects())
            frames[&static_cast<TDockClientAdapter*>(client)->C] = frame;
        for (auto it = Grabbers.begin(); it != Grabbers.end();) {
            // A grabber is removed when its control no longer has a frame or Qt has already
            // deleted its widget.
            if (!frames.count(it->first) || !it->second) {
                if (it->second) {
                    it->second->hide();
                    it->second->deleteLater();
                }
                it = Grabbers.erase(it);
            } else {
                ++it;
            }
        }
        // Without a peer, stale grabbers are still removed, but no new one is created.
        if (!peer) return;
        for (auto& [c, frame] : frames) {
            QPointer<TGrabber>& g = Grabbers[c];
            if (!g) g = new TGrabber(peer, *this, *c);
            g->Frame = frame;
            // The grabber covers the top strip of the frame, GrabberSize high, in peer
            // coordinates.
            g->setGeometry(frame.Left, frame.Top, frame.Width(), Tree->GrabberSize());
            g->setToolTip(QString::fromStdString(c->Caption()));
            g->show();
            g->raise();
            g->update();
        }
    }
};

void TGrabber::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool form = vcl::As<vcl::TCustomForm>(C) != nullptr;
    // Painting uses the grabber's own coordinates, starting at (0, 0) and as wide as its frame.
    TDockRect local{0, 0, Frame.Width(), M.Tree->GrabberSize()};
    PaintDockFrame(p, local, M.Tree->GrabbersOnTop(), form, C->Caption(), font());
}

void TGrabber::mousePressEvent(QMouseEvent* e) {
    LastGrabberPress() = e->globalPosition().toPoint();
    // The tree works in site coordinates, so the grabber's position is added: a press at (5, 3) in
    // a grabber at (20, 40) reaches the tree as (25, 43).
    QPoint s = e->position().toPoint() + pos();
    vcl::Guarded([&] { M.Tree->MouseDown(s.x(), s.y()); });
}
void TGrabber::mouseReleaseEvent(QMouseEvent* e) {
    QPoint s = e->position().toPoint() + pos();
    vcl::Guarded([&] { M.Tree->MouseUp(s.x(), s.y()); });
}
void TGrabber::mouseDoubleClickEvent(QMouseEvent* e) {
    QPoint s = e->position().toPoint() + pos();
    vcl::Guarded([&] { M.Tree->DblClick(s.x(), s.y()); });
}

// Returning true keeps the event from the peer. Only splitter use is consumed; resize events
// always pass on.
bool TSiteFilter::eventFilter(QObject*, QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            QPoint p = me->position().toPoint();
            bool used = false;
            vcl::Guarded([&] {
                if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
                    // A left press is taken only over a splitter, where CursorAt is nonzero, and
                    // only when the tree's MouseDown accepts it.
                    used = M.Tree->CursorAt(p.x(), p.y()) != 0 && M.Tree->MouseDown(p.x(), p.y());
                    if (M.Tree->Sizing()) M.ShowSplitBar();
                } else if (e->type() == QEvent::MouseMove) {
                    // While sizing, the tree follows the mouse and the bar moves to the new sizing
                    // rectangle.
                    if (M.Tree->Sizing()) {
                        M.Tree->MouseMove(p.x(), p.y());
                        M.ShowSplitBar();
                        used = true;
                    } else if (M.FilteredPeer) {
                        int cursor = M.Tree->CursorAt(p.x(), p.y());
                        if (cursor)
                            M.FilteredPeer->setCursor(cursor == 1 ? Qt::SplitVCursor
                                                                  : Qt::SplitHCursor);
                        else
                            M.FilteredPeer->unsetCursor();
                    }
                } else if (M.Tree->Sizing()) {
                    // Any other press or release while sizing ends the sizing. The bar goes first,
                    // then the tree applies the new size, and then the grabbers are placed on the
                    // new frames.
                    M.HideSplitBar();
                    M.Tree->MouseUp(p.x(), p.y());
                    M.SyncGrabbers();
                    used = true;
                }
            });
            return used;
        }
        case QEvent::Resize:
            // A resize of the peer makes the tree lay out again without forcing it, and the event
            // still reaches the peer.
            vcl::Guarded([&] { M.ResetBounds(false); });
            return false;
        default:
            return false;
    }
}

}  // namespace

// Each site given the default dock manager gets its own TDockTreeManager.
void InstallDockTree() {
    vcl::SetDefaultDockTreeClass([](vcl::TWinControl& site) -> std::unique_ptr<vcl::IDockManager> {
        return std::make_unique<TDockTreeManager>(site);
    });
}

Tg3CustomDockTree* DockTreeOf(vcl::TWinControl& site) {
    // Null when the site has no manager or has a manager of another class.
    auto* m = dynamic_cast<TDockTreeManager*>(vcl::DockManagerOf(site));
    return m ? m->Tree.get() : nullptr;
}

IDockClient* DockClientOf(vcl::TWinControl& site, vcl::TControl& control) {
    auto* m = dynamic_cast<TDockTreeManager*>(vcl::DockManagerOf(site));
    return m ? m->Adapter(&control) : nullptr;
}

void PaintGripLine(QPainter& p, const TDockRect& r) {
    // Raised: light along the top and left edges, dark along the bottom and right ones (the
    // rectangle's edges are its outer pixels).
    p.setPen(vcl::ColorToQColor(vcl::clBtnHighlight));
    p.drawLine(r.Left, r.Top, r.Right, r.Top);
    p.drawLine(r.Left, r.Top, r.Left, r.Bottom);
    p.setPen(vcl::ColorToQColor(vcl::clBtnShadow));
    p.drawLine(r.Left, r.Bottom, r.Right, r.Bottom);
    p.drawLine(r.Right, r.Top, r.Right, r.Bottom);
}

namespace {

// A small caption button: face, frame and its glyph.
void PaintCaptionButton(QPainter& p, const TDockRect& r, bool restore) {
    // The glyph is inset by a quarter of the width: a 12-wide button gives m 3 and a glyph area
    // from (3, 3) to (8, 8). restore draws a box; otherwise a cross is drawn.
    QRect q(r.Left, r.Top, r.Width(), r.Height());
    p.fillRect(q, vcl::ColorToQColor(vcl::clBtnFace));
    p.setPen(vcl::ColorToQColor(vcl::clBtnHighlight));
    p.drawLine(q.topLeft(), q.topRight());
    p.drawLine(q.topLeft(), q.bottomLeft());
    p.setPen(vcl::ColorToQColor(vcl::clBtnShadow));
    p.drawLine(q.bottomLeft(), q.bottomRight());
    p.drawLine(q.topRight(), q.bottomRight());
    p.setPen(QPen(Qt::black, 1));
    const int m = q.width() / 4;
    QRect g = q.adjusted(m, m, -m, -m);
    if (restore) {
        p.drawRect(g.adjusted(0, 1, -1, -1));
    } else {
        p.drawLine(g.topLeft(), g.bottomRight());
        p.drawLine(g.topRight(), g.bottomLeft());
    }
}

}  // namespace

void PaintDockFrame(QPainter& p, const TDockRect& frame, bool grabbersOnTop, bool form,
                    const std::string& caption, const QFont& font) {
    // Non-form controls get grip lines and a close button only. Forms get a caption gradient, the
    // first caption line in bold, and restore and close buttons.
    const TDockFrameLayout l = DockFrameLayout(frame, grabbersOnTop, form);
    if (!form) {
        for (const TDockRect& g : l.GripLines) PaintGripLine(p, g);
        PaintCaptionButton(p, l.Close, false);
        return;
    }
    // Packs red into the low byte with green and blue above it, the same order in which the band
    // colours are unpacked below.
    auto rgb = [](vcl::TColor c) {
        QColor q = vcl::ColorToQColor(c);
        return static_cast<uint32_t>(q.red() | q.green() << 8 | q.blue() << 16);
    };
    for (const TGradientBand& b :
         GradientBands(frame, rgb(vcl::clActiveCaption), 0xF0CAA6, false, false, 255))
        p.fillRect(b.Rect.Left, b.Rect.Top, b.Rect.Width(), b.Rect.Height(),
                   QColor(b.Color & 0xFF, (b.Color >> 8) & 0xFF, (b.Color >> 16) & 0xFF));
    QFont f = font;
    f.setBold(true);
    p.setFont(f);
    p.setPen(vcl::ColorToQColor(vcl::clCaptionText));
    // The caption's top left corner at (left + 3, top + 3), over the gradient.
    p.drawText(QRect(l.CaptionX, l.CaptionY, std::max(0, l.Restore.Left - l.CaptionX - 2),
                     std::max(0, frame.Bottom - l.CaptionY)),
               Qt::AlignTop | Qt::AlignLeft, QString::fromStdString(caption).section('\n', 0, 0));
    PaintCaptionButton(p, l.Restore, true);
    PaintCaptionButton(p, l.Close, false);
}

}  // namespace e3
